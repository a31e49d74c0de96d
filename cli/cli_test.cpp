// Runs the built vlmax-cli as scripts do: arguments, standard input, standard
// output, standard error and the exit status.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/ioctl.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cipher/cipher.h"
#include "text/convert.h"
#include "text/windows1252.h"

namespace vlmax {
namespace {

namespace fs = std::filesystem;

enum class Output {
  Captured,    // a pipe that the test reads
  Full,        // /dev/full: every write fails with ENOSPC
  ClosedPipe,  // a pipe whose reading end is closed: EPIPE
  Closed,      // no descriptor 1 at all
};

struct Launch {
  std::vector<std::string> argv;
  std::string input;
  Output output = Output::Captured;
  std::optional<std::string> stdinPath;  // standard input from this file instead
  std::optional<std::string> typed;      // a terminal on which this is typed after the prompt
};

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal
  std::string out;
  std::string err;
  std::string terminal;  // what the program wrote to the terminal
};

// Runs a program in a session of its own, so that it has no controlling
// terminal unless the launch gives it one, feeds its standard input and
// collects what it writes.
Outcome Start(const Launch& launch) {
  signal(SIGPIPE, SIG_IGN);
  // With 0, 1 and 2 taken, no pipe below lands on them.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) open("/dev/null", O_RDWR);
  }
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  int master = -1;
  std::string slave;
  if (launch.typed) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
      return {};
    }
    slave = ptsname(master);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(launch.stdinPath ? open(launch.stdinPath->c_str(), O_RDONLY) : in[0], 0);
    switch (launch.output) {
      case Output::Captured:
      case Output::ClosedPipe:
        dup2(out[1], 1);
        break;
      case Output::Full:
        dup2(open("/dev/full", O_WRONLY), 1);
        break;
      case Output::Closed:
        close(1);
        break;
    }
    dup2(err[1], 2);
    if (!slave.empty()) {
      // The first terminal that a session leader opens becomes its
      // controlling terminal; it stays open for the program as descriptor 3.
      const int tty = open(slave.c_str(), O_RDWR);
      if (tty != 3) {
        dup2(tty, 3);
        close(tty);
      }
    }
    setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> args;
    for (const auto& a : launch.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  int inFd = in[1];
  if (launch.stdinPath || launch.input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
  }
  int outFd = out[0];
  if (launch.output == Output::ClosedPipe) {
    close(outFd);
    outFd = -1;
  }
  int errFd = err[0];

  Outcome run;
  std::size_t written = 0;
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (inFd >= 0 || outFd >= 0 || errFd >= 0 || master >= 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not finish";
      kill(pid, SIGKILL);
      break;
    }
    if (!answered && master >= 0 && run.terminal.find("Key: ") != std::string::npos) {
      // Enter on a terminal sends a carriage return.
      const std::string keys = *launch.typed + "\r";
      if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) ADD_FAILURE() << "typing";
      answered = true;
    }
    std::vector<pollfd> fds;
    for (int fd : {inFd, outFd, errFd, master}) {
      if (fd >= 0) fds.push_back({fd, static_cast<short>(fd == inFd ? POLLOUT : POLLIN), 0});
    }
    if (poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
    for (const auto& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == inFd) {
        const ssize_t n = write(inFd, launch.input.data() + written, launch.input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if ((n < 0 && errno != EAGAIN) || written == launch.input.size()) {
          close(inFd);  // all written, or the program stopped reading
          inFd = -1;
        }
        continue;
      }
      char buffer[65536];
      const ssize_t n = read(p.fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      int& fd = p.fd == outFd ? outFd : p.fd == errFd ? errFd : master;
      std::string& sink = p.fd == outFd ? run.out : p.fd == errFd ? run.err : run.terminal;
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fd);  // the end; for a terminal, EIO once the program has gone
        fd = -1;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

Outcome Cli(std::vector<std::string> args, std::string input = {}, Output output = Output::Captured) {
  args.insert(args.begin(), VLMAX_CLI);
  return Start({args, std::move(input), output, std::nullopt, std::nullopt});
}

// Runs a shell command on input (for the tools a text meets on its way).
std::string Shell(const std::string& command, const std::string& input) {
  const Outcome run = Start({{"/bin/sh", "-c", command}, input, Output::Captured, std::nullopt, std::nullopt});
  EXPECT_EQ(run.status, 0) << command << "\n" << run.err;
  return run.out;
}

Text Encoded(std::string_view plain, std::string_view key) { return EncodeMessage(plain, key); }

Text Latin(std::string_view utf8) {
  auto r = UnicodeToText(utf8, OnUnmappable::Report);
  EXPECT_TRUE(r.ok()) << utf8;
  return r.ok() ? *r : Text();
}

// One line on standard error, and nothing on standard output.
void ExpectOneErrorLine(const Outcome& run, const std::string& context) {
  EXPECT_TRUE(run.out.empty()) << context << ": " << run.out;
  ASSERT_FALSE(run.err.empty()) << context;
  EXPECT_EQ(run.err.back(), '\n') << context;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << context << ": " << run.err;
  EXPECT_TRUE(run.err.starts_with("vlmax-cli: ")) << context << ": " << run.err;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vlmax-cli-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    Write("fox", "fox");
    Write("fox.txt", "not this one");
    Write("unix-key", "line one\nline two\n");
    Write("empty", "");
    fs::create_directory(dir / "folder");
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Path(const std::string& name) const { return (dir / name).string(); }
  std::string Write(const std::string& name, std::string_view content) const {
    std::ofstream(dir / name, std::ios::binary) << content;
    return Path(name);
  }

  fs::path dir;
};

TEST_F(CliTest, EachErrorHasItsStatusAndOneLine) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::vector<std::string> says;  // parts of the message on standard error
    std::optional<std::string> stdinPath = std::nullopt;
  };
  const std::string fox = Path("fox");
  const std::string oddCode = TextToUtf8("VLMax \xC7\xE5\xC8");
  const Case cases[] = {
      {"no such key file", {"encode", "--key-file", Path("missing")}, "Hi", 2,
       {"cannot open key file '" + Path("missing") + "': No such file or directory"}},
      {"key file is a folder", {"decode", "--key-file=" + Path("folder")}, "Hi", 2,
       {"cannot read key file '" + Path("folder") + "': Is a directory"}},
      {"empty key file", {"encode", "--key-file", Path("empty")}, "Hi", 2, {"key file '" + Path("empty") + "' is empty"}},
      {"no key file and no terminal", {"encode"}, "Hi", 2, {"no key", "--key-file", "/dev/tty"}},
      {"a character without a byte", {"encode", "--key-file", fox}, "first line\r\nsome \u2192 here", 2,
       {"'\u2192' (U+2192) at line 2, column 6", "Windows-1252"}},
      {"columns count the composed text", {"encode", "--key-file", fox}, "Cafe\u0301 \u263A", 2,
       {"'\u263A' (U+263A) at line 1, column 6"}},
      {"invalid UTF-8 to encode", {"encode", "--key-file", fox}, "ok\n\xC3(", 2, {"not UTF-8", "line 2, column 1"}},
      {"invalid UTF-8 in a code text", {"decode", "--key-file", fox}, "VLMax \xFF", 2, {"not UTF-8", "line 1, column 7"}},
      {"standard input is a folder", {"encode", "--key-file", fox}, "", 2, {"cannot read standard input: Is a directory"},
       dir.string()},
      {"a letter too many", {"decode", "--key-file", fox}, oddCode, 1, {"cannot be decoded with this key"}},
      {"no command", {"--key-file", fox}, "", 2, {"no command", "--help"}},
      {"unknown command", {"encrypt", "--key-file", fox}, "", 2, {"unknown command 'encrypt'"}},
      {"two commands", {"encode", "decode", "--key-file", fox}, "", 2, {"one command only", "'decode'"}},
      {"unknown option", {"encode", "--frobnicate"}, "", 2, {"Unknown option 'frobnicate'", "--help"}},
      {"key file option without a file", {"encode", "--key-file"}, "", 2, {"Missing value after '--key-file'"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), VLMAX_CLI);
    const Outcome run = Start({argv, c.input, Output::Captured, c.stdinPath, std::nullopt});
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    ExpectOneErrorLine(run, c.name);
    for (const auto& part : c.says) EXPECT_NE(run.err.find(part), std::string::npos) << c.name << ": " << run.err;
  }
}

TEST_F(CliTest, AFailedWriteIsAnError) {
  struct Case {
    Output output;
    std::string reason;
  };
  const Case cases[] = {
      {Output::Full, "No space left on device"},
      {Output::ClosedPipe, "Broken pipe"},
      {Output::Closed, "Bad file descriptor"},
  };
  const std::string code = TextToUtf8(Encoded("Hello", "fox"));
  for (const auto& c : cases) {
    for (const auto& [command, input] : {std::pair{"encode", std::string("Hello")}, std::pair{"decode", code}}) {
      const Outcome run = Cli({command, "--key-file", Path("fox")}, input, c.output);
      EXPECT_EQ(run.status, 2) << command << ": " << run.err;
      ExpectOneErrorLine(run, command);
      EXPECT_NE(run.err.find("cannot write standard output: " + c.reason), std::string::npos) << run.err;
    }
  }
}

TEST_F(CliTest, BytesRoundTripEveryByte) {
  Text message, key;
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) message.push_back(static_cast<char>(b));
  }
  for (int b = 255; b >= 0; b -= 3) key.push_back(static_cast<char>(b));
  const std::string keyFile = Write("binary-key", key);

  const Outcome encoded = Cli({"encode", "--bytes", "--key-file", keyFile}, message);
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  EXPECT_EQ(encoded.out, Encoded(message, key) + "\n");
  EXPECT_TRUE(encoded.err.empty());

  const Outcome decoded = Cli({"decode", "--bytes", "--key-file", keyFile}, encoded.out);
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(decoded.out, message);
  EXPECT_TRUE(decoded.err.empty());
}

// Files big enough to be mapped, pipes, an offset into a file, and texts
// encoded in more than one piece, with keys that do and do not divide them.
TEST_F(CliTest, AnyStandardInputGivesTheWholeCodeText) {
  std::mt19937 rng(3);
  Text big(2'900'000, '\0');
  for (auto& c : big) c = static_cast<char>(rng());
  Text longKey(1'400'011, '\0');
  for (auto& c : longKey) c = static_cast<char>(rng());
  const std::string bigFile = Write("big", big);
  const std::string smallFile = Write("small", big.substr(0, 1000));
  const std::string cli = VLMAX_CLI;
  struct Case {
    std::string name;
    std::string command;  // {} stands for the options
    Text text;
  };
  const Case cases[] = {
      {"a small file", cli + " {} < " + smallFile, big.substr(0, 1000)},
      {"a big file", cli + " {} < " + bigFile, big},
      {"a big file after its first 1000 bytes, which it then leaves read",
       "{ dd bs=1000 count=1 of=/dev/null 2>/dev/null; " + cli + " {}; cat; } < " + bigFile, big.substr(1000)},
      {"a pipe", "cat " + bigFile + " | " + cli + " {}", big},
  };
  for (const std::string& key : {std::string("fox"), longKey}) {
    const std::string keyFile = Write("key", key);
    for (const auto& c : cases) {
      std::string command = c.command;
      command.replace(command.find("{}"), 2, "encode --bytes --key-file " + keyFile);
      const std::string code = Shell(command, "");
      ASSERT_EQ(code, Encoded(c.text, key) + "\n") << c.name;
    }
    Write("code", Encoded(big, key));
    const std::string decoded = Shell(cli + " decode --bytes --key-file " + keyFile + " < " + Path("code"), "");
    EXPECT_EQ(decoded, big);
  }
}

TEST_F(CliTest, Utf8MessagesRoundTrip) {
  struct Case {
    std::string name;
    std::string input;  // UTF-8
    Text text;          // what it is in Windows-1252
  };
  const Case cases[] = {
      {"accents, euro sign and CR LF line breaks",
       "Gr\u00FC\u00DFe aus K\u00F6ln \u2013 5 \u20AC f\u00FCr \u0152uvres\r\nna\u00EFve caf\u00E9\r\n",
       "Gr\xFC\xDF" "e aus K\xF6ln \x96 5 \x80 f\xFCr \x8Cuvres\r\nna\xEFve caf\xE9\r\n"},
      {"decomposed letters", "Ko\u0308ln A\u030A \u212B", "K\xF6ln \xC5 \xC5"},
      {"control characters and an unassigned byte", std::string("a\0b\u0081\t", 6), std::string("a\0b\x81\t", 5)},
      {"empty", "", ""},
  };
  const std::string keyFile = Path("unix-key");
  for (const auto& c : cases) {
    const Outcome encoded = Cli({"encode", "--key-file", keyFile}, c.input);
    ASSERT_EQ(encoded.status, 0) << c.name << ": " << encoded.err;
    EXPECT_EQ(encoded.out, TextToUtf8(Encoded(c.text, "line one\nline two\n")) + "\n") << c.name;
    const Outcome decoded = Cli({"decode", "--key-file", keyFile}, encoded.out);
    ASSERT_EQ(decoded.status, 0) << c.name << ": " << decoded.err;
    EXPECT_EQ(decoded.out, TextToUtf8(c.text)) << c.name;
    EXPECT_TRUE(encoded.err.empty() && decoded.err.empty()) << c.name;
  }
}

TEST_F(CliTest, AKeyFileIsTheKeyByteForByte) {
  struct Case {
    std::string name;
    std::string content;
  };
  const Case cases[] = {
      {"Unix line ends and a last line break", "line one\nline two\n"},
      {"Windows line ends", "line one\r\nline two\r\n"},
      {"a byte order mark and UTF-8", "\xEF\xBB\xBFk\xC3\xA9y"},
      {"a NUL byte", std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    const Outcome run = Cli({"encode", "--bytes", "--key-file", Write("key", c.content)}, "Attack at dawn");
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, Encoded("Attack at dawn", c.content) + "\n") << c.name;
  }
  // The name is used as given: no ".txt" is added.
  const Outcome run = Cli({"encode", "--bytes", "--key-file", Path("fox")}, "Hello");
  EXPECT_EQ(run.out, Encoded("Hello", "fox") + "\n");
}

TEST_F(CliTest, ALostOrAddedLetterFailsAndHarmlessCharactersDoNot) {
  const Text plain = Latin("Meet me at noon, Caf\u00E9 \u20AC 5");
  const Text code = Encoded(plain, "fox");
  const std::size_t tag = CodeTag.size();
  struct Case {
    std::string name;
    std::string codeText;  // UTF-8
    int status;
  };
  const Case cases[] = {
      {"first letter lost", TextToUtf8(Text(code).erase(tag, 1)), 1},
      {"last letter lost", TextToUtf8(Text(code).erase(code.size() - 2, 1)), 1},
      {"a letter added inside", TextToUtf8(Text(code).insert(tag + 13, "\xD6")), 1},
      {"a letter added in front", TextToUtf8(Text(code).insert(0, "\xE0")), 1},
      {"characters without a byte", "\u2192 " + TextToUtf8(Text(code).insert(tag + 3, " ")) + "\u263A\u00A0\n", 0},
      {"tag and blanks gone", TextToUtf8(Text(code.substr(tag))), 0},
  };
  for (const auto& c : cases) {
    const Outcome run = Cli({"decode", "--key-file", Path("fox")}, c.codeText);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.out, TextToUtf8(plain)) << c.name;
    } else {
      ExpectOneErrorLine(run, c.name);
    }
  }
}

// What mail programs do to a body on the way, with the tools of a Debian
// system.
TEST_F(CliTest, ACodeTextSurvivesATripThroughMail) {
  const std::string toLatin1 = "perl -MEncode -0777 -pe '$_ = encode(\"iso-8859-1\", decode(\"UTF-8\", $_))'";
  const std::string fromLatin1 = "perl -MEncode -0777 -pe '$_ = encode(\"UTF-8\", decode(\"iso-8859-1\", $_))'";
  const std::string qp = "perl -MMIME::QuotedPrint -0777 -pe '$_ = encode_qp($_)'";
  const std::string unqp = "perl -MMIME::QuotedPrint -0777 -pe '$_ = decode_qp($_)'";
  const std::string nfd = "perl -CSD -MUnicode::Normalize -0777 -pe '$_ = NFD($_)'";
  struct Case {
    std::string name;
    std::string trip;
  };
  const Case cases[] = {
      {"quoted-printable", qp + " | " + unqp},
      {"base64 of a Latin-1 body", toLatin1 + " | base64 | base64 -d | " + fromLatin1},
      {"Latin-1 body re-wrapped at 40", toLatin1 + " | fold -w 40 | " + fromLatin1},
      {"decomposed (NFD)", nfd},
      {"NFD, re-wrapped, quoted-printable", nfd + " | fold -s -w 25 | " + qp + " | " + unqp},
      {"a quoting reply with CR LF", "fold -s -w 30 | sed 's/^/> /' | perl -pe 's/\\n/\\r\\n/'"},
      {"no-break spaces", "perl -CSD -pe 's/ /\\x{A0}/g'"},
      {"greeting and signature", "{ printf 'Hi Bob,\\n\\nhere it is:\\n\\n'; cat; printf '\\n-- \\nAlice\\n'; }"},
  };
  const std::string message =
      "Gr\u00FC\u00DFe aus K\u00F6ln \u2013 5 \u20AC f\u00FCr \u00C6pfel.\r\nWir sehen uns um 10:30 am Dom.\r\n";
  const Outcome encoded = Cli({"encode", "--key-file", Path("unix-key")}, message);
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  for (const auto& c : cases) {
    const std::string arrived = Shell(c.trip, encoded.out);
    const Outcome decoded = Cli({"decode", "--key-file", Path("unix-key")}, arrived);
    EXPECT_EQ(decoded.status, 0) << c.name << ": " << decoded.err;
    EXPECT_EQ(decoded.out, message) << c.name << "\n" << arrived;
  }
  // The decomposed trip really takes the letters apart.
  EXPECT_NE(Shell(nfd, encoded.out), encoded.out);
}

TEST_F(CliTest, TheKeyCanBeTypedOnTheTerminal) {
  struct Case {
    std::string typed;
    int status;
    std::string says;  // on standard error
  };
  const Case cases[] = {
      {"fox", 0, ""},
      {"K\u00F6ln \u20AC", 0, ""},
      {"", 2, "the key typed on the terminal is empty"},
      {"f\u2192x", 2, "no Windows-1252 byte (at column 2)"},
  };
  for (const auto& c : cases) {
    const Outcome run = Start({{VLMAX_CLI, "encode"}, "Hello", Output::Captured, std::nullopt, c.typed});
    EXPECT_EQ(run.status, c.status) << c.typed << ": " << run.err;
    // The prompt, and no echo of what was typed.
    EXPECT_EQ(run.terminal, "Key: \r\n") << c.typed;
    if (c.status == 0) {
      EXPECT_EQ(run.out, TextToUtf8(Encoded("Hello", Latin(c.typed))) + "\n") << c.typed;
      EXPECT_TRUE(run.err.empty()) << run.err;
    } else {
      ExpectOneErrorLine(run, c.typed);
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("\u2192"), std::string::npos) << "a message shows the key: " << run.err;
    }
  }
}

TEST_F(CliTest, HelpAndVersion) {
  const Outcome help = Cli({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* part : {"Usage:", "encode|decode", "--key-file <path>", "--bytes", "--version"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
  }
  EXPECT_TRUE(help.err.empty());
  const Outcome version = Cli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vlmax-cli " VLMAX_VERSION "\n");
  EXPECT_TRUE(version.err.empty());
}

}  // namespace
}  // namespace vlmax
