// Runs the built vlmax-cli as scripts do: arguments, standard input, standard
// output, standard error and the exit status.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
  File,        // the file Launch::stdoutPath
  // The reading end of a pipe in which another program left QueuedInPipe,
  // its writing end closed: EBADF. What is left in it is Outcome::leftInPipe.
  ReadingEnd,
};

constexpr std::string_view QueuedInPipe = "queued by another program\n";

constexpr auto Deadline = std::chrono::seconds(20);

// A pseudo-terminal on which the test types and watches what the program
// shows. The program runs in the terminal's foreground under a tiny shell
// (the child of the test), which stops and continues it as a shell with job
// control does, and tells the test when it stopped or ended.
class Terminal {
 public:
  Terminal(int master, int status, int control) : master_(master), status_(status), control_(control) {}

  // Reads what the program shows until text has appeared count times.
  bool WaitFor(std::string_view text, int count = 1) {
    return Until([&] { return Count(seen_, text) >= count; });
  }
  void Type(std::string_view keys) {
    for (std::size_t done = 0; done < keys.size();) {
      const ssize_t n = write(master_, keys.data() + done, keys.size() - done);
      if (n < 0 && errno != EINTR && errno != EAGAIN) {
        ADD_FAILURE() << "typing: " << std::strerror(errno);
        return;
      }
      if (n > 0) done += static_cast<std::size_t>(n);
      if (n < 0) Drain(10);
    }
  }
  // The terminal's settings as the program has left them.
  termios Settings() const {
    termios settings{};
    tcgetattr(master_, &settings);
    return settings;
  }
  bool Echoes() const { return (Settings().c_lflag & ECHO) != 0; }
  void Signal(int sig) {
    if (!Until([&] { return program_ > 0; })) return;
    kill(program_, sig);
  }
  bool WaitUntilStopped() {
    return Until([&] { return Count(reports_, "stopped\n") > stopped_; }) && ++stopped_;
  }
  bool WaitUntilEnded() {
    return Until([&] { return reports_.find("ended ") != std::string::npos; });
  }
  bool EchoesWithin(bool wanted) {
    return Until([&] { return Echoes() == wanted; });
  }
  void Continue() { [[maybe_unused]] const ssize_t n = write(control_, "c", 1); }

  int master() const { return master_; }
  int status() const { return status_; }
  std::string& seen() { return seen_; }
  std::string& reports() { return reports_; }

 private:
  static int Count(const std::string& in, std::string_view text) {
    int n = 0;
    for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size())) ++n;
    return n;
  }
  // Reads the terminal and the shell's reports for up to ms milliseconds.
  void Drain(int ms) {
    pollfd fds[] = {{master_, POLLIN, 0}, {status_, POLLIN, 0}};
    if (poll(fds, 2, ms) <= 0) return;
    char buffer[65536];
    if (fds[0].revents != 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) seen_.append(buffer, static_cast<std::size_t>(n));
    }
    if (fds[1].revents != 0) {
      const ssize_t n = read(status_, buffer, sizeof buffer);
      if (n > 0) reports_.append(buffer, static_cast<std::size_t>(n));
      const std::size_t at = reports_.find("pid ");
      if (program_ == 0 && at != std::string::npos && reports_.find('\n', at) != std::string::npos) {
        program_ = static_cast<pid_t>(std::stol(reports_.substr(at + 4)));
      }
    }
  }
  bool Until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + Deadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Drain(20);
    }
    return true;
  }

  int master_;
  int status_;
  int control_;
  pid_t program_ = 0;
  int stopped_ = 0;
  std::string seen_;
  std::string reports_;
};

struct Launch {
  std::vector<std::string> argv;
  std::string input;
  Output output = Output::Captured;
  std::optional<std::string> stdinPath = std::nullopt;  // standard input from this file instead
  std::optional<std::string> typed = std::nullopt;      // a terminal on which this is typed after the prompt
  // A terminal that the test works with while the program runs.
  std::function<void(Terminal&)> atTerminal = nullptr;
  std::optional<std::string> stdoutPath = std::nullopt;  // for Output::File
  bool appendToOutput = false;                           // opened to add at its end, as ">>" does
  rlim_t fileSizeLimit = RLIM_INFINITY;
  rlim_t addressSpaceLimit = RLIM_INFINITY;  // as "ulimit -v" sets it
  std::vector<std::pair<std::string, std::string>> environment = {};
  // Core files as big as the hard limit allows, in folder.
  bool allowCoreDumps = false;
  std::optional<std::string> folder = std::nullopt;
  // Started in the background of its terminal, as "vlmax-cli encode &" is;
  // Terminal::Continue then brings it to the foreground, as "fg" does.
  bool background = false;
};

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal
  bool coreDumped = false;
  std::string out;
  std::string err;
  std::string terminal;    // what the program wrote to the terminal
  std::string leftInPipe;  // for Output::ReadingEnd
};

// The child's side: standard input, output and error.
void Redirect(const Launch& launch, int in, int out, int err) {
  dup2(launch.stdinPath ? open(launch.stdinPath->c_str(), O_RDONLY) : in, 0);
  switch (launch.output) {
    case Output::Captured:
    case Output::ClosedPipe:
    case Output::ReadingEnd:
      dup2(out, 1);
      break;
    case Output::Full:
      dup2(open("/dev/full", O_WRONLY), 1);
      break;
    case Output::Closed:
      close(1);
      break;
    case Output::File:
      dup2(open(launch.stdoutPath->c_str(), O_WRONLY | O_CREAT | (launch.appendToOutput ? O_APPEND : O_TRUNC),
                0600),
           1);
      break;
  }
  dup2(err, 2);
}

// Limits and environment, then the program.
[[noreturn]] void Exec(const Launch& launch) {
  // The defaults, whatever the test itself does with them.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  const rlimit size{launch.fileSizeLimit, launch.fileSizeLimit};
  setrlimit(RLIMIT_FSIZE, &size);
  const rlimit addressSpace{launch.addressSpaceLimit, launch.addressSpaceLimit};
  if (launch.addressSpaceLimit != RLIM_INFINITY) setrlimit(RLIMIT_AS, &addressSpace);
  if (launch.allowCoreDumps) {
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    setrlimit(RLIMIT_CORE, &core);
  }
  if (launch.folder && chdir(launch.folder->c_str()) != 0) _exit(126);
  setenv("LC_ALL", "C.UTF-8", 1);
  for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> args;
  for (const auto& a : launch.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// The tiny shell: makes the terminal its controlling terminal, runs the
// program in a process group of its own in the terminal's foreground, and
// reports on status: "pid N", "stopped" at each stop (and continues the
// program when the test writes to control), "ended STATUS" at the end.
[[noreturn]] void Shell(const Launch& launch, const std::string& slave, int in, int out, int err, int status,
                        int control) {
  setsid();
  Redirect(launch, in, out, err);
  // The first terminal that a session leader opens becomes its controlling
  // terminal; it stays open for the program as descriptor 3.
  const int tty = open(slave.c_str(), O_RDWR);
  if (tty != 3) {
    dup2(tty, 3);
    close(tty);
  }
  signal(SIGTTOU, SIG_IGN);
  const pid_t program = fork();
  if (program == 0) {
    setpgid(0, 0);
    if (!launch.background) tcsetpgrp(3, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    Exec(launch);
  }
  const auto report = [&](const std::string& line) {
    [[maybe_unused]] const ssize_t n = write(status, line.data(), line.size());
  };
  report("pid " + std::to_string(program) + "\n");
  for (;;) {
    int state = 0;
    if (waitpid(program, &state, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      _exit(125);
    }
    if (WIFSTOPPED(state)) {
      report("stopped\n");
      char c;
      if (read(control, &c, 1) != 1) kill(program, SIGKILL);
      tcsetpgrp(3, program);
      kill(program, SIGCONT);
      continue;
    }
    report("ended " + std::to_string(state) + "\n");
    _exit(WIFEXITED(state) ? WEXITSTATUS(state) : 128 + WTERMSIG(state));
  }
}

// Runs a program, feeds its standard input and collects what it writes.
// Without a terminal it runs in a session of its own, so that it has no
// controlling terminal.
Outcome Start(const Launch& launch) {
  signal(SIGPIPE, SIG_IGN);
  // With 0, 1 and 2 taken, no pipe below lands on them.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) open("/dev/null", O_RDWR);
  }
  int in[2], out[2], err[2], status[2], control[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
      pipe2(status, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  int queued[2] = {-1, -1};
  if (launch.output == Output::ReadingEnd) {
    if (pipe2(queued, O_CLOEXEC) != 0 || write(queued[1], QueuedInPipe.data(), QueuedInPipe.size()) !=
                                             static_cast<ssize_t>(QueuedInPipe.size())) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return {};
    }
    close(queued[1]);
  }
  // What the child gets as its standard output.
  const int childOut = launch.output == Output::ReadingEnd ? queued[0] : out[1];
  const bool withTerminal = launch.typed || launch.atTerminal;
  int master = -1;
  std::string slave;
  if (withTerminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
      return {};
    }
    slave = ptsname(master);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // The test's ends of the pipes, which the shell would otherwise keep
    // open: standard input would never end.
    for (int fd : {in[1], out[0], err[0], status[0], control[1], master}) {
      if (fd >= 0) close(fd);
    }
    if (withTerminal) Shell(launch, slave, in[0], childOut, err[1], status[1], control[0]);
    setsid();
    Redirect(launch, in[0], childOut, err[1]);
    Exec(launch);
  }
  for (int fd : {in[0], out[1], err[1], status[1], control[0]}) close(fd);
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
  int statusFd = withTerminal ? status[0] : -1;
  if (!withTerminal) close(status[0]);

  Outcome run;
  std::optional<Terminal> terminal;
  if (withTerminal) {
    terminal.emplace(master, status[0], control[1]);
    if (launch.typed) {
      EXPECT_TRUE(terminal->WaitFor("Key: ")) << "no prompt: " << terminal->seen();
      // Enter on a terminal sends a carriage return.
      terminal->Type(*launch.typed + "\r");
    } else {
      launch.atTerminal(*terminal);
    }
    run.terminal = terminal->seen();
  }
  std::string reports = terminal ? terminal->reports() : std::string();

  std::size_t written = 0;
  const auto deadline = std::chrono::steady_clock::now() + Deadline;
  while (inFd >= 0 || outFd >= 0 || errFd >= 0 || master >= 0 || statusFd >= 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not finish; on its terminal: " << run.terminal;
      kill(pid, SIGKILL);
      if (terminal) terminal->Signal(SIGKILL);
      break;
    }
    std::vector<pollfd> fds;
    for (int fd : {inFd, outFd, errFd, master, statusFd}) {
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
      int& fd = p.fd == outFd ? outFd : p.fd == errFd ? errFd : p.fd == master ? master : statusFd;
      std::string& sink = p.fd == outFd    ? run.out
                          : p.fd == errFd  ? run.err
                          : p.fd == master ? run.terminal
                                           : reports;
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fd);  // the end; for a terminal, EIO once the program has gone
        fd = -1;
      }
    }
  }
  close(control[1]);
  int state = 0;
  waitpid(pid, &state, 0);
  run.status = WIFEXITED(state) ? WEXITSTATUS(state) : 128 + WTERMSIG(state);
  run.coreDumped = WIFSIGNALED(state) && WCOREDUMP(state);
  if (queued[0] >= 0) {
    fcntl(queued[0], F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = read(queued[0], buffer, sizeof buffer)) > 0;)
      run.leftInPipe.append(buffer, static_cast<std::size_t>(n));
    close(queued[0]);
  }
  if (const std::size_t at = reports.find("ended "); at != std::string::npos) {
    const int programState = std::stoi(reports.substr(at + 6));
    run.coreDumped = WIFSIGNALED(programState) && WCOREDUMP(programState);
  }
  return run;
}

Outcome Cli(std::vector<std::string> args, std::string input = {}, Output output = Output::Captured) {
  args.insert(args.begin(), VLMAX_CLI);
  return Start({args, std::move(input), output, std::nullopt, std::nullopt});
}

// Runs a shell command on input (for the tools a text meets on its way).
std::string Shell(const std::string& command, const std::string& input) {
  const Outcome run =
      Start({{"/bin/sh", "-c", command}, input, Output::Captured, std::nullopt, std::nullopt});
  EXPECT_EQ(run.status, 0) << command << "\n" << run.err;
  return run.out;
}

Text Encoded(std::string_view plain, std::string_view key) { return EncodeMessage(plain, key); }

Text Latin(std::string_view utf8) {
  auto r = UnicodeToText(utf8, OnUnmappable::Report);
  EXPECT_TRUE(r.ok()) << utf8;
  return r.ok() ? *r : Text();
}

// Whether a long output is the one wanted; if not, where it first differs
// (a long text in full would bury the message).
::testing::AssertionResult SameText(const std::string& got, const std::string& wanted) {
  if (got == wanted) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
  return ::testing::AssertionFailure() << "differs from byte " << at << " on, in " << got.size()
                                       << " bytes where " << wanted.size() << " were wanted";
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

  // vlmax-cli encoding what comes through a pipe into the end of output
  // (">>"), every ending signal as the shell leaves it to a program and no
  // core, once its first code text is there after the before bytes; the
  // pipe's write end in feed, to be closed by the caller.
  pid_t EncodingIntoFile(const std::string& output, std::size_t before, int& feed) {
    int in[2];
    if (pipe(in) != 0) {
      ADD_FAILURE() << "no pipe";
      return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      close(in[0]);
      close(in[1]);
      dup2(open(output.c_str(), O_WRONLY | O_APPEND), 1);
      for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGQUIT}) signal(sig, SIG_DFL);
      // SIGQUIT dumps core where a build keeps core dumps; the file is what
      // is looked at, not a core.
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      execl(VLMAX_CLI, VLMAX_CLI, "encode", "--bytes", "--key-file", Path("fox").c_str(), nullptr);
      _exit(127);
    }
    close(in[0]);
    feed = in[1];
    const std::string part(4096, 'm');
    EXPECT_EQ(write(feed, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    const auto deadline = std::chrono::steady_clock::now() + Deadline;
    while (fs::file_size(output) < before + part.size() && std::chrono::steady_clock::now() < deadline) {
      pollfd none{-1, 0, 0};
      poll(&none, 0, 10);
    }
    return pid;
  }
  std::string Write(const std::string& name, std::string_view content) const {
    std::ofstream(dir / name, std::ios::binary) << content;
    return Path(name);
  }

  fs::path dir;
};

std::string Arrows(std::size_t count) {
  std::string arrows;
  for (std::size_t i = 0; i < count; ++i) arrows += "\u2192";
  return arrows;
}

TEST_F(CliTest, EachErrorHasItsStatusAndOneLine) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::vector<std::string> says;  // parts of the message on standard error
    std::optional<std::string> stdinPath = std::nullopt;
    rlim_t addressSpaceLimit = RLIM_INFINITY;
  };
  const std::string fox = Path("fox");
  const std::string oddCode = TextToUtf8("VLMax \xC7\xE5\xC8");
  const Case cases[] = {
      {"no such key file",
       {"encode", "--key-file", Path("missing")},
       "Hi",
       2,
       {"cannot open key file '" + Path("missing") + "': No such file or directory"}},
      {"key file is a folder",
       {"decode", "--key-file=" + Path("folder")},
       "Hi",
       2,
       {"cannot read key file '" + Path("folder") + "': Is a directory"}},
      {"empty key file",
       {"encode", "--key-file", Path("empty")},
       "Hi",
       2,
       {"key file '" + Path("empty") + "' is empty"}},
      {"no key file and no terminal", {"encode"}, "Hi", 2, {"no key", "--key-file", "/dev/tty"}},
      {"a character without a byte",
       {"encode", "--key-file", fox},
       "first line\r\nsome \u2192 here",
       2,
       {"'\u2192' (U+2192) at line 2, column 6", "Windows-1252"}},
      {"columns count the composed text",
       {"encode", "--key-file", fox},
       "Cafe\u0301 \u263A",
       2,
       {"'\u263A' (U+263A) at line 1, column 6"}},
      {"invalid UTF-8 to encode",
       {"encode", "--key-file", fox},
       "ok\n\xC3(",
       2,
       {"not UTF-8", "line 2, column 1"}},
      {"invalid UTF-8 in a code text",
       {"decode", "--key-file", fox},
       "VLMax \xFF",
       2,
       {"not UTF-8", "line 1, column 7"}},
      // Longer than a piece, with no place to cut it, through a pipe.
      {"invalid UTF-8 after a long run of arrows",
       {"decode", "--key-file", fox},
       Arrows(1'200'000) + "x\xFF",
       2,
       {"not UTF-8", "line 1, column 1200002"}},
      {"a long run of invalid bytes",
       {"decode", "--key-file", fox},
       std::string(3 << 20, '\xFF'),
       2,
       {"not UTF-8", "line 1, column 1"}},
      // A regular file is checked quickly first, places uncounted, and once
      // more, exactly, for the place of what it finds: beyond the first piece.
      {"a character without a byte beyond the first piece of a file",
       {"encode", "--key-file", fox},
       "",
       2,
       {"'\u2192' (U+2192) at line 120001, column 4"},
       Path("long-letter")},
      {"invalid UTF-8 beyond the first piece of a code text file",
       {"decode", "--key-file", fox},
       "",
       2,
       {"not UTF-8", "line 1, column 800007"},
       Path("long-code")},
      // Kept until it ends, which it never does: the program stops while
      // there is memory to spare (here below "ulimit -v"), and says why.
      {"an endless input to encode",
       {"encode", "--key-file", fox},
       "",
       2,
       {"standard input is longer than the ", " bytes) that can be kept in memory here", "regular file"},
       "/dev/zero",
       rlim_t{512} << 20},
      {"standard input is a folder",
       {"encode", "--key-file", fox},
       "",
       2,
       {"cannot read standard input: Is a directory"},
       dir.string()},
      {"a letter too many", {"decode", "--key-file", fox}, oddCode, 1, {"cannot be decoded with this key"}},
      {"no command",
       {"--key-file", fox},
       "",
       2,
       {"missing command: encode or decode", "Try 'vlmax-cli --help'."}},
      {"unknown command", {"encrypt", "--key-file", fox}, "", 2, {"unknown command 'encrypt'"}},
      {"two commands", {"encode", "decode", "--key-file", fox}, "", 2, {"extra operand 'decode'"}},
      {"unknown option", {"encode", "--frobnicate"}, "", 2, {"unrecognized option '--frobnicate'", "--help"}},
      {"an option cut short", {"--versio"}, "", 2, {"unrecognized option '--versio'"}},
      {"an unknown option with a value", {"encode", "--key=k"}, "", 2, {"unrecognized option '--key'"}},
      {"an unknown short option", {"encode", "-k", fox}, "", 2, {"invalid option -- 'k'"}},
      {"a value for an option without one",
       {"encode", "--bytes=yes"},
       "",
       2,
       {"option '--bytes' doesn't allow an argument"}},
      {"key file option without a file",
       {"encode", "--key-file"},
       "",
       2,
       {"option '--key-file' requires an argument"}},
      {"a command with a line break", {"en\ncode"}, "", 2, {"unknown command 'en\\ncode'"}},
      {"an option with a line break", {"encode", "--fo\nx"}, "", 2, {"unrecognized option '--fo\\nx'"}},
      {"a command with an escape sequence", {"\x1b[31mRED"}, "", 2, {"unknown command '\\x1b[31mRED'"}},
      {"a command that is not UTF-8", {"\xff\xfe"}, "", 2, {"unknown command '\\xff\\xfe'"}},
      {"an operand after --", {"encode", "--key-file", fox, "--", "-x"}, "", 2, {"extra operand '-x'"}},
      {"key file is a named pipe",
       {"encode", "--key-file", Path("fifo")},
       "Hi",
       2,
       {"cannot read key file '" + Path("fifo") + "': Is a named pipe (FIFO), not a regular file"}},
      {"key file is /dev/zero",
       {"encode", "--key-file", "/dev/zero"},
       "Hi",
       2,
       {"cannot read key file '/dev/zero': Is a character device, not a regular file"}},
      {"key file is a socket",
       {"decode", "--key-file", Path("socket")},
       "Hi",
       2,
       {"cannot read key file '" + Path("socket") + "': Is a socket, not a regular file"}},
      {"key file one byte too big",
       {"encode", "--key-file", Path("big")},
       "Hi",
       2,
       {"cannot read key file '" + Path("big") +
        "': Is 16777217 bytes, more than the 16 MiB (16777216 bytes) a key file may hold"}},
      {"a name with a line break and an escape sequence",
       {"encode", "--key-file", "no\nsuch\x1b[31m"},
       "Hi",
       2,
       {"cannot open key file", "No such file or directory"}},
  };
  std::string longLetter;
  for (int line = 0; line < 120'000; ++line) longLetter += "Gr\u00FC\u00DFe \u20AC\r\n";
  Write("long-letter", longLetter + "ab \u2192");
  std::string longCode = "VLMax ";
  for (int pair = 0; pair < 400'000; ++pair) longCode += "\u00C0\u00DF";
  Write("long-code", longCode + "\xFF");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  Write("big", "");
  fs::resize_file(dir / "big", (std::uintmax_t{16} << 20) + 1);  // sparse
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(Path("socket").size(), sizeof address.sun_path);
  Path("socket").copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  for (const auto& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' shadow memory alone is far beyond any such limit.
    if (c.addressSpaceLimit != RLIM_INFINITY) continue;
#endif
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), VLMAX_CLI);
    Launch launch{argv, c.input, Output::Captured, c.stdinPath, std::nullopt};
    launch.addressSpaceLimit = c.addressSpaceLimit;
    const Outcome run = Start(launch);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    ExpectOneErrorLine(run, c.name);
    for (const auto& part : c.says)
      EXPECT_NE(run.err.find(part), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << c.name << ": a raw escape sequence";
  }
  close(listener);
}

// A file cut short while it is read, at the same point every time: right
// after the first part is read.
TEST_F(CliTest, AFileCutShortWhileItIsReadIsAnError) {
  const std::string big(3 << 20, 'k');
  const Text plain = big.substr(0, 400'000);
  std::string code = TextToUtf8(Encoded(plain, "fox"));
  code.resize(3 << 20, ' ');
  std::string codeBytes = Encoded(plain, "fox");
  codeBytes.resize(3 << 20, ' ');
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string file;  // the one cut to 1 MiB
    bool isInput;
    std::string says;
    std::size_t cutTo = 1 << 20;
  };
  const Case cases[] = {
      {"a key file",
       {"encode", "--bytes", "--key-file", Path("big-key")},
       "big-key",
       false,
       "cannot read key file '" + Path("big-key") +
           "': Shrank from 3145728 to 1048576 bytes while it was read"},
      {"standard input to encode",
       {"encode", "--bytes", "--key-file", Path("fox")},
       "big-input",
       true,
       "cannot read standard input: Shrank from 3145728 to 1048576 bytes while it was read"},
      {"standard input to decode",
       {"decode", "--key-file", Path("fox")},
       "big-code",
       true,
       "cannot read standard input: Shrank from 3145728 to 1048576 bytes while it was read"},
      {"standard input to decode as it comes",
       {"decode", "--bytes", "--key-file", Path("fox")},
       "big-code-bytes",
       true,
       "cannot read standard input: Shrank from 3145728 to 1048576 bytes while it was read"},
      // Found short where the next piece begins: the message names the size.
      {"standard input cut to less than was read",
       {"encode", "--bytes", "--key-file", Path("fox")},
       "big-input",
       true,
       "cannot read standard input: Shrank from 3145728 to 1000 bytes while it was read",
       1000},
  };
  for (const auto& c : cases) {
    Write(c.file, c.file == "big-code" ? code : c.file == "big-code-bytes" ? codeBytes : big);
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), VLMAX_CLI);
    Launch launch{argv, c.isInput ? "" : "Hello", Output::Captured, std::nullopt, std::nullopt};
    if (c.isInput) launch.stdinPath = Path(c.file);
    launch.environment = {{"LD_PRELOAD", VLMAX_CUT_FILE_LIBRARY},
                          {"VLMAX_CUT_FILE", Path(c.file)},
                          {"VLMAX_CUT_TO", std::to_string(c.cutTo)},
                          // The sanitizers' runtime would insist on being loaded first.
                          {"ASAN_OPTIONS", std::string(getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "") +
                                               ":verify_asan_link_order=0"}};
    const Outcome run = Start(launch);
    EXPECT_EQ(run.status, 2) << c.name << ": " << run.err;
    ExpectOneErrorLine(run, c.name);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(fs::file_size(dir / c.file), c.cutTo) << c.name << ": not cut";
  }
}

// A text with no code letter and no tag is not a code text: it does not
// "decode" into nothing with success. The tag alone is the empty message.
TEST_F(CliTest, ATextWithNoCodeIsRefused) {
  struct Case {
    std::string name;
    std::string input;
    int status;
  };
  const Case cases[] = {
      {"a plain message", "hello world\n", 1},
      {"nothing at all", "", 1},
      {"blanks and line breaks", " \t\r\n", 1},
      {"the tag alone", "VLMax \n", 0},
      {"the tag inside a mail", "Hi,\n\n> VLMax\n-- \nAnn\n", 0},
  };
  for (const auto& c : cases) {
    for (const std::string mode : {"", "--bytes"}) {
      std::vector<std::string> args = {"decode", "--key-file", Path("fox")};
      if (!mode.empty()) args.push_back(mode);
      const Outcome run = Cli(args, c.input);
      EXPECT_EQ(run.status, c.status) << c.name << " " << mode << ": " << run.err;
      EXPECT_TRUE(run.out.empty()) << c.name << " " << mode;
      if (c.status != 0) {
        ExpectOneErrorLine(run, c.name);
        EXPECT_NE(run.err.find("no code text in the input"), std::string::npos) << run.err;
      } else {
        EXPECT_TRUE(run.err.empty()) << run.err;
      }
    }
  }
}

// A regular output file keeps no part of a code text when the work stops
// half-way: an input file cut short after the first part was written, or a
// signal that ends the program while it writes. What was in the file
// before stays.
TEST_F(CliTest, NoPartOfACodeTextStaysInAnOutputFile) {
  const std::string big(3 << 20, 'k');
  Write("big-input", big);
  const std::string before = "kept from before\n";
  const std::string output = Write("out.code", before);
  {
    Launch launch{{VLMAX_CLI, "encode", "--bytes", "--key-file", Path("fox")}, "", Output::File};
    launch.stdinPath = Path("big-input");
    launch.stdoutPath = output;
    launch.appendToOutput = true;
    launch.environment = {{"LD_PRELOAD", VLMAX_CUT_FILE_LIBRARY},
                          {"VLMAX_CUT_FILE", Path("big-input")},
                          {"VLMAX_CUT_TO", std::to_string(1 << 20)},
                          {"VLMAX_CUT_AT_WRITE", "1"},
                          {"ASAN_OPTIONS", std::string(getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "") +
                                               ":verify_asan_link_order=0"}};
    const Outcome run = Start(launch);
    EXPECT_EQ(run.status, 2) << run.err;
    ExpectOneErrorLine(run, "input cut short");
    EXPECT_NE(run.err.find("Shrank from 3145728 to 1048576 bytes"), std::string::npos) << run.err;
    EXPECT_EQ(fs::file_size(dir / "big-input"), 1u << 20) << "not cut";
    std::ifstream in(output, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  }
  // Checked whole in a first pass, then changed or cut short while the
  // second pass writes the result: the second pass notices, and the output
  // file is cut back.
  const Text letter = Latin("Gr\u00FC\u00DFe aus K\u00F6ln \u20AC\r\n");
  Text message;
  while (message.size() < (3u << 20)) message += letter;
  Write("letter", TextToUtf8(message));
  Write("letter.code", TextToUtf8(Encoded(message, "fox")));
  struct Change {
    std::string name;
    std::string command;
    std::string file;
    std::pair<std::string, std::string> how;
    std::string says;
  };
  const Change changes[] = {
      {"a letter changed", "encode", "letter", {"VLMAX_CHANGE_AT_WRITE", "1"}, "Changed while it was read"},
      {"a code text changed",
       "decode",
       "letter.code",
       {"VLMAX_CHANGE_AT_WRITE", "1"},
       "Changed while it was read"},
      {"a code text cut short", "decode", "letter.code", {"VLMAX_CUT_AT_WRITE", "1"}, "Shrank from"},
  };
  for (const auto& c : changes) {
    Write(c.file, c.file == "letter" ? TextToUtf8(message) : TextToUtf8(Encoded(message, "fox")));
    Write("out.code", before);
    Launch launch{{VLMAX_CLI, c.command, "--key-file", Path("fox")}, "", Output::File};
    launch.stdinPath = Path(c.file);
    launch.stdoutPath = output;
    launch.appendToOutput = true;
    launch.environment = {{"LD_PRELOAD", VLMAX_CUT_FILE_LIBRARY},
                          {"VLMAX_CUT_FILE", Path(c.file)},
                          {"VLMAX_CUT_TO", std::to_string(1 << 20)},
                          c.how,
                          {"ASAN_OPTIONS", std::string(getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "") +
                                               ":verify_asan_link_order=0"}};
    const Outcome run = Start(launch);
    EXPECT_EQ(run.status, 2) << c.name << ": " << run.err;
    ExpectOneErrorLine(run, c.name);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    std::ifstream in(output, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before) << c.name;
  }

  // A message that comes through a pipe is encoded as it comes: the code
  // text is in the file when the signal comes.
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    Write("out.code", before);
    int feed = -1;
    const pid_t pid = EncodingIntoFile(output, before.size(), feed);
    ASSERT_GT(pid, 0);
    EXPECT_GT(fs::file_size(output), before.size()) << strsignal(sig) << ": nothing written";
    kill(pid, sig);
    int state = 0;
    waitpid(pid, &state, 0);
    close(feed);
    EXPECT_TRUE(WIFSIGNALED(state) && WTERMSIG(state) == sig) << strsignal(sig);
    std::ifstream kept(output, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), before) << strsignal(sig);
  }
}

// A file that others write to as well while the program adds to it (">>"):
// a signal cuts it back to the size it had at the start, which takes what
// they added meanwhile with it, and never makes it longer than it is.
// A file whose message or plain text is too long to keep (here because of
// "ulimit -v") is converted again piece by piece by the second pass: the
// same code text and the same plain text as when the first pass keeps
// them, and a change made while the result is written is noticed there.
TEST_F(CliTest, AFileTooLongToKeepGivesWhatAKeptOneGives) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory alone is far beyond the limit";
#else
  // Half of what is left below 80 MiB is less than the 48 MiB letter and
  // than half its code text.
  constexpr rlim_t Limit = rlim_t{80} << 20;
  const std::string line = "Gr\u00FC\u00DFe aus K\u00F6ln \u20AC\r\n";
  std::string letter;
  letter.reserve((std::size_t{48} << 20) + line.size());
  while (letter.size() < (std::size_t{48} << 20)) letter += line;
  Write("long-letter", letter);
  auto run = [&](const std::string& command, const std::string& from, const std::string& to, rlim_t limit) {
    Launch launch{{VLMAX_CLI, command, "--key-file", Path("fox")}, "", Output::File};
    launch.stdinPath = Path(from);
    launch.stdoutPath = Path(to);
    launch.addressSpaceLimit = limit;
    const Outcome outcome = Start(launch);
    EXPECT_EQ(outcome.status, 0) << command << " " << from << ": " << outcome.err;
    std::ifstream in(Path(to), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string kept = run("encode", "long-letter", "kept.code", RLIM_INFINITY);
  EXPECT_TRUE(SameText(run("encode", "long-letter", "again.code", Limit), kept));
  EXPECT_TRUE(SameText(run("decode", "kept.code", "kept.txt", RLIM_INFINITY), letter));
  EXPECT_TRUE(SameText(run("decode", "kept.code", "again.txt", Limit), letter));

  const std::string before = "kept from before\n";
  for (const auto& [command, file] : {std::pair{"encode", "long-letter"}, std::pair{"decode", "kept.code"}}) {
    Write("out", before);
    Launch launch{{VLMAX_CLI, command, "--key-file", Path("fox")}, "", Output::File};
    launch.stdinPath = Path(file);
    launch.stdoutPath = Path("out");
    launch.appendToOutput = true;
    launch.addressSpaceLimit = Limit;
    launch.environment = {{"LD_PRELOAD", VLMAX_CUT_FILE_LIBRARY},
                          {"VLMAX_CUT_FILE", Path(file)},
                          {"VLMAX_CUT_TO", std::to_string(1 << 20)},
                          {"VLMAX_CHANGE_AT_WRITE", "1"}};
    const Outcome changed = Start(launch);
    EXPECT_EQ(changed.status, 2) << command << ": " << changed.err;
    ExpectOneErrorLine(changed, command);
    EXPECT_NE(changed.err.find("Changed while it was read"), std::string::npos)
        << command << ": " << changed.err;
    std::ifstream in(Path("out"), std::ios::binary);
    EXPECT_TRUE(SameText(std::string(std::istreambuf_iterator<char>(in), {}), before)) << command;
  }
#endif
}

// What a pipe gives beyond what is held in memory goes into a temporary
// file that has no name in its folder ($TMPDIR), so that nothing is left
// there however the program ends: the result is the one a file gives; a
// folder that cannot take the file, or a file that cannot grow, is one
// line and status 2; a signal leaves the folder as empty as it was.
TEST_F(CliTest, ALongInputFromAPipeIsHeldInATemporaryFile) {
  const std::string line = "Gr\u00FC\u00DFe aus K\u00F6ln \u20AC\r\n";
  std::string letter;
  // 48 MiB of UTF-8, 37 MiB of message: beyond what is held in memory.
  letter.reserve((std::size_t{48} << 20) + line.size());
  while (letter.size() < (std::size_t{48} << 20)) letter += line;
  Write("letter", letter);
  const fs::path tmp = dir / "tmp";
  fs::create_directory(tmp);
  const auto emptyFolder = [&] { return fs::is_empty(tmp); };
  auto encode = [&](std::vector<std::pair<std::string, std::string>> environment, rlim_t fileSizeLimit,
                    bool fromPipe) {
    Launch launch{{VLMAX_CLI, "encode", "--key-file", Path("fox")}, fromPipe ? letter : ""};
    if (!fromPipe) launch.stdinPath = Path("letter");
    launch.environment = std::move(environment);
    launch.fileSizeLimit = fileSizeLimit;
    return Start(launch);
  };
  const Outcome fromFile = encode({}, RLIM_INFINITY, false);
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  const Outcome held = encode({{"TMPDIR", tmp.string()}}, RLIM_INFINITY, true);
  EXPECT_EQ(held.status, 0) << held.err;
  EXPECT_TRUE(SameText(held.out, fromFile.out));
  EXPECT_TRUE(emptyFolder());

  const std::string plainFile = Write("not-a-folder", "");
  struct Case {
    std::string name;
    std::string folder;
    rlim_t fileSizeLimit;
    std::string reason;
  };
  const Case cases[] = {
      {"no such folder", (dir / "none").string(), RLIM_INFINITY, "No such file or directory"},
      {"a file, not a folder", plainFile, RLIM_INFINITY, "Not a directory"},
      // "ulimit -f" stands for a full file system: the file cannot grow.
      {"a file that cannot grow", tmp.string(), rlim_t{512} << 10, "File too large"},
  };
  for (const Case& c : cases) {
    const Outcome run = encode({{"TMPDIR", c.folder}}, c.fileSizeLimit, true);
    EXPECT_EQ(run.status, 2) << c.name;
    ExpectOneErrorLine(run, c.name);
    EXPECT_NE(
        run.err.find("cannot keep standard input in a temporary file in '" + c.folder + "': " + c.reason),
        std::string::npos)
        << c.name << ": " << run.err;
    EXPECT_TRUE(emptyFolder()) << c.name;
  }

  // Ended by a signal while the file is in use.
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    dup2(open("/dev/null", O_WRONLY), 1);
    signal(SIGTERM, SIG_DFL);
    setenv("TMPDIR", tmp.c_str(), 1);
    execl(VLMAX_CLI, VLMAX_CLI, "encode", "--key-file", Path("fox").c_str(), nullptr);
    _exit(127);
  }
  close(in[0]);
  const auto holdsATemporaryFile = [&] {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      if (fs::read_symlink(fd.path(), error).string().starts_with(tmp.string())) return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + Deadline;
  for (std::size_t at = 0; !holdsATemporaryFile() && std::chrono::steady_clock::now() < deadline;) {
    if (at < letter.size()) {
      const ssize_t n = write(in[1], letter.data() + at, std::min<std::size_t>(1 << 20, letter.size() - at));
      if (n > 0) at += static_cast<std::size_t>(n);
    } else {
      pollfd none{-1, 0, 0};
      poll(&none, 0, 10);
    }
  }
  EXPECT_TRUE(holdsATemporaryFile());
  EXPECT_TRUE(emptyFolder());
  kill(pid, SIGTERM);
  int state = 0;
  waitpid(pid, &state, 0);
  close(in[1]);
  EXPECT_TRUE(WIFSIGNALED(state) && WTERMSIG(state) == SIGTERM);
  EXPECT_TRUE(emptyFolder());
}

TEST_F(CliTest, ASharedOutputFileIsCutBackToItsSizeAtTheStart) {
  struct Case {
    std::string name;
    std::function<void(const std::string&)> meanwhile;  // by another program, on the file
    std::string left;
  };
  const std::string before = "kept from before\n";
  const Case cases[] = {
      {"another writer added a line",
       [](const std::string& path) { std::ofstream(path, std::ios::app) << "another program's line\n"; },
       before},
      {"another writer emptied it (as copytruncate does)",
       [](const std::string& path) { fs::resize_file(path, 0); }, ""},
  };
  const std::string output = Path("shared.log");
  for (const auto& c : cases) {
    Write("shared.log", before);
    int feed = -1;
    const pid_t pid = EncodingIntoFile(output, before.size(), feed);
    ASSERT_GT(pid, 0);
    EXPECT_GT(fs::file_size(output), before.size()) << c.name << ": nothing written";
    c.meanwhile(output);
    kill(pid, SIGTERM);
    int state = 0;
    waitpid(pid, &state, 0);
    close(feed);
    EXPECT_TRUE(WIFSIGNALED(state) && WTERMSIG(state) == SIGTERM) << c.name;
    std::ifstream kept(output, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.left) << c.name;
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
      {Output::ReadingEnd, "Bad file descriptor"},
  };
  // A long result goes to a pipe in another way than a short one.
  std::string longMessage;
  for (int line = 0; line < 20'000; ++line)
    longMessage += "line " + std::to_string(line) + " of a long one\n";
  const std::string code = TextToUtf8(Encoded("Hello", "fox"));
  const std::string longCode = TextToUtf8(Encoded(longMessage, "fox"));
  for (const auto& c : cases) {
    for (const auto& [command, input] : {std::pair{"encode", std::string("Hello")}, std::pair{"decode", code},
                                         std::pair{"encode", longMessage}, std::pair{"decode", longCode}}) {
      const std::string name = std::string(command) + " " + std::to_string(input.size()) + " bytes";
      const Outcome run = Cli({command, "--key-file", Path("fox")}, input, c.output);
      EXPECT_EQ(run.status, 2) << name << ": " << run.err;
      ExpectOneErrorLine(run, name);
      EXPECT_NE(run.err.find("cannot write standard output: " + c.reason), std::string::npos)
          << name << ": " << run.err;
      if (c.output == Output::ReadingEnd) {
        EXPECT_EQ(run.leftInPipe, QueuedInPipe) << name;
      }
    }
  }
  // Beyond the limit of "ulimit -f" (SIGXFSZ): the code text written so far
  // is taken back from the file.
  const std::string output = Path("limited.code");
  Launch limited{{VLMAX_CLI, "encode", "--key-file", Path("fox")}, std::string(5000, 'a'), Output::File};
  limited.stdoutPath = output;
  limited.fileSizeLimit = 1000;
  const Outcome run = Start(limited);
  EXPECT_EQ(run.status, 2) << run.err;
  ExpectOneErrorLine(run, "file size limit");
  EXPECT_NE(run.err.find("cannot write standard output: File too large"), std::string::npos) << run.err;
  EXPECT_EQ(fs::file_size(output), 0u);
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

// Files read in more than one piece, pipes, an offset into a file, and texts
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
       "{ dd bs=1000 count=1 of=/dev/null 2>/dev/null; " + cli + " {}; cat; } < " + bigFile,
       big.substr(1000)},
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
    const std::string decoded =
        Shell(cli + " decode --bytes --key-file " + keyFile + " < " + Path("code"), "");
    EXPECT_EQ(decoded, big);
  }
}

TEST_F(CliTest, Utf8MessagesRoundTrip) {
  struct Case {
    std::string name;
    std::string input;  // UTF-8
    Text text;          // what it is in Windows-1252
  };
  std::vector<Case> cases = {
      {"accents, euro sign and CR LF line breaks",
       "Gr\u00FC\u00DFe aus K\u00F6ln \u2013 5 \u20AC f\u00FCr \u0152uvres\r\nna\u00EFve caf\u00E9\r\n",
       "Gr\xFC\xDF"
       "e aus K\xF6ln \x96 5 \x80 f\xFCr \x8Cuvres\r\nna\xEFve caf\xE9\r\n"},
      {"decomposed letters", "Ko\u0308ln A\u030A \u212B", "K\xF6ln \xC5 \xC5"},
      {"control characters and an unassigned byte", std::string("a\0b\u0081\t", 6),
       std::string("a\0b\x81\t", 5)},
      {"empty", "", ""},
  };
  // Through pipes both ways and long enough to take many pieces of input,
  // and of output many blocks handed to the pipe: all of it, in order.
  Case letter{"a letter of 5 MiB", "", ""};
  while (letter.input.size() < (5u << 20)) {
    letter.input += cases[0].input;
    letter.text += cases[0].text;
  }
  cases.push_back(std::move(letter));
  const std::string keyFile = Path("unix-key");
  for (const auto& c : cases) {
    const Outcome encoded = Cli({"encode", "--key-file", keyFile}, c.input);
    ASSERT_EQ(encoded.status, 0) << c.name << ": " << encoded.err;
    EXPECT_TRUE(SameText(encoded.out, TextToUtf8(Encoded(c.text, "line one\nline two\n")) + "\n")) << c.name;
    const Outcome decoded = Cli({"decode", "--key-file", keyFile}, encoded.out);
    ASSERT_EQ(decoded.status, 0) << c.name << ": " << decoded.err;
    EXPECT_TRUE(SameText(decoded.out, TextToUtf8(c.text))) << c.name;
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
      {"characters without a byte",
       "\u2192 " + TextToUtf8(Text(code).insert(tag + 3, " ")) + "\u263A\u00A0\n", 0},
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
  const std::string fromLatin1 =
      "perl -MEncode -0777 -pe '$_ = encode(\"UTF-8\", decode(\"iso-8859-1\", $_))'";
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
      {"greeting and signature",
       "{ printf 'Hi Bob,\\n\\nhere it is:\\n\\n'; cat; printf '\\n-- \\nAlice\\n'; }"},
  };
  const std::string message =
      "Gr\u00FC\u00DFe aus K\u00F6ln \u2013 5 \u20AC f\u00FCr \u00C6pfel.\r\nWir sehen uns um 10:30 am "
      "Dom.\r\n";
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
    std::string says;  // on standard error, or the key (UTF-8) when it is taken
  };
  const std::string longKey = std::string(100'000, 'k') + "\u00E9";
  const Case cases[] = {
      {"fox", 0, "fox"},
      {"K\u00F6ln \u20AC", 0, "K\u00F6ln \u20AC"},
      {"", 2, "the key typed on the terminal is empty"},
      {"f\u2192x", 2, "no Windows-1252 byte (at column 2)"},
      // Longer than the 4095 characters of the terminal's own line editing.
      {longKey, 0, longKey},
      {"foxx\x7f", 0, "fox"},  // BackSpace
      {"K\u00F6\x7f\x7f"
       "Key",
       0, "Key"},  // BackSpace takes a whole character
      {"wrong\x15"
       "fox",
       0, "fox"},  // Ctrl-U
      {"two words\x17"
       "fox",
       0, "two fox"},           // Ctrl-W
      {"\x16\x7f", 0, "\x7f"},  // Ctrl-V, then DEL as it is
  };
  for (const auto& c : cases) {
    const Outcome run = Start({{VLMAX_CLI, "encode"}, "Hello", Output::Captured, std::nullopt, c.typed});
    const std::string name = c.typed.substr(0, 20);
    EXPECT_EQ(run.status, c.status) << name << ": " << run.err;
    // The prompt, and no echo of what was typed.
    EXPECT_EQ(run.terminal, "Key: \r\n") << name;
    if (c.status == 0) {
      EXPECT_EQ(run.out, TextToUtf8(Encoded("Hello", Latin(c.says))) + "\n") << name;
      EXPECT_TRUE(run.err.empty()) << run.err;
    } else {
      ExpectOneErrorLine(run, name);
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("\u2192"), std::string::npos) << "a message shows the key: " << run.err;
    }
  }
}

// However the program ends while the key is typed, the terminal echoes
// again, and no core file holds what was typed.
TEST_F(CliTest, EchoComesBackWhenASignalEndsTheProgram) {
  for (int sig : {SIGUSR1, SIGALRM, SIGTERM, SIGHUP, SIGQUIT}) {
    Launch launch{{VLMAX_CLI, "encode"}, "Hello", Output::Captured, std::nullopt, std::nullopt};
    launch.allowCoreDumps = true;
    launch.folder = dir.string();
    bool echoedWhileTyping = true;
    bool echoesAfter = false;
    launch.atTerminal = [&](Terminal& terminal) {
      ASSERT_TRUE(terminal.WaitFor("Key: "));
      terminal.Type("half a ke");
      echoedWhileTyping = terminal.Echoes();
      terminal.Signal(sig);
      ASSERT_TRUE(terminal.WaitUntilEnded());
      echoesAfter = terminal.Echoes() && (terminal.Settings().c_lflag & ICANON) != 0;
    };
    const Outcome run = Start(launch);
    EXPECT_EQ(run.status, 128 + sig) << strsignal(sig);
    EXPECT_FALSE(echoedWhileTyping) << strsignal(sig);
    EXPECT_TRUE(echoesAfter) << strsignal(sig);
    EXPECT_TRUE(run.out.empty()) << strsignal(sig);
#ifndef VLMAX_CORE_DUMPS_KEPT
    EXPECT_FALSE(run.coreDumped) << strsignal(sig);
    for (const auto& entry : fs::directory_iterator(dir)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("core")) << entry.path();
    }
#endif
  }
}

#ifdef __linux__
#ifndef VLMAX_CORE_DUMPS_KEPT
// Takes CAP_SYS_PTRACE from this process and from every program it runs.
// The capability lets a process look into any other, dumpable or not: root's
// processes have it, an ordinary user's have nothing to give up here.
void WithoutPtraceCapability() {
  prctl(PR_CAPBSET_DROP, CAP_SYS_PTRACE, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, sets) != 0) return;
  auto& set = sets[CAP_TO_INDEX(CAP_SYS_PTRACE)];
  set.effective &= ~CAP_TO_MASK(CAP_SYS_PTRACE);
  set.permitted &= ~CAP_TO_MASK(CAP_SYS_PTRACE);
  set.inheritable &= ~CAP_TO_MASK(CAP_SYS_PTRACE);
  syscall(SYS_capset, &header, sets);
}

// The errno with which another process of the same user, without
// CAP_SYS_PTRACE, is refused where pid's standard input leads (0 when it is
// told): /proc/PID/fd asks what a debugger attaching asks, among it that the
// process is dumpable.
int RefusalToLookInto(pid_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/0";
  const pid_t looker = fork();
  if (looker == 0) {
    WithoutPtraceCapability();
    char target[4096];
    _exit(readlink(link.c_str(), target, sizeof target) >= 0 ? 0 : errno);
  }
  int state = 0;
  waitpid(looker, &state, 0);
  return WIFEXITED(state) ? WEXITSTATUS(state) : -1;
}
#endif

// What vlmax-cli holds, a key or a message, is out of reach of the user's
// other programs: once it runs, the process is not dumpable, so that no
// debugger of the same user attaches to it and no dump of it is made, also
// where the core limit does not count (a core_pattern that pipes dumps to a
// program).
TEST_F(CliTest, TheRunningProgramIsNotDumpable) {
#ifdef VLMAX_CORE_DUMPS_KEPT
  GTEST_SKIP() << "a build that keeps core dumps";
#else
  // Starts a process that reads the pipe until the test closes it; exec
  // makes it another program (vlmax-cli) first. It is looked into only once
  // it has given up the capability: until then it holds one that the looker
  // lacks, and is refused to it whatever its dumpable flag says.
  const auto startWaiting = [](int in[2], const std::function<void()>& exec) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return pid_t{-1};
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      close(in[0]);
      close(in[1]);
      close(ready[0]);
      WithoutPtraceCapability();
      [[maybe_unused]] const ssize_t told = write(ready[1], "r", 1);
      exec();
      char c;
      while (read(0, &c, 1) > 0) {
      }
      _exit(0);
    }
    close(in[0]);
    close(ready[1]);
    pollfd given{ready[0], POLLIN, 0};
    EXPECT_EQ(poll(&given, 1, static_cast<int>(std::chrono::milliseconds(Deadline).count())), 1)
        << "the process did not give up CAP_SYS_PTRACE";
    close(ready[0]);
    return pid;
  };
  // A process that stays dumpable is seen into: a refusal below is vlmax-cli's
  // doing, not a system that refuses every look.
  int quiet[2];
  ASSERT_EQ(pipe(quiet), 0);
  const pid_t dumpable = startWaiting(quiet, [] {});
  const int refused = RefusalToLookInto(dumpable);
  EXPECT_EQ(refused, 0) << std::strerror(refused);
  close(quiet[1]);
  waitpid(dumpable, nullptr, 0);

  const std::string output = Write("out.code", "");
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  const std::string key = Path("fox");
  const pid_t pid = startWaiting(in, [&] {
    dup2(open(output.c_str(), O_WRONLY | O_APPEND), 1);
    execl(VLMAX_CLI, VLMAX_CLI, "encode", "--bytes", "--key-file", key.c_str(), nullptr);
    _exit(127);
  });
  // Its first code text is written once it has started: the start is over.
  const std::string part(4096, 'm');
  EXPECT_EQ(write(in[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
  const auto deadline = std::chrono::steady_clock::now() + Deadline;
  while (fs::file_size(output) == 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd none{-1, 0, 0};
    poll(&none, 0, 10);
  }
  EXPECT_GT(fs::file_size(output), 0u) << "nothing written";
  EXPECT_EQ(RefusalToLookInto(pid), EACCES);
  close(in[1]);
  int state = 0;
  waitpid(pid, &state, 0);
  EXPECT_TRUE(WIFEXITED(state) && WEXITSTATUS(state) == 0) << state;
#endif
}
#endif

// Ctrl-Z while the key is typed: the shell gets a terminal that echoes, and
// once the program goes on, echo is off again and the key is read whole.
TEST_F(CliTest, EchoComesBackWhileTheProgramIsStopped) {
  Launch launch{{VLMAX_CLI, "encode"}, "Hello", Output::Captured, std::nullopt, std::nullopt};
  bool echoedWhileTyping = true;
  bool echoedWhileStopped = false;
  bool quietAgain = false;
  launch.atTerminal = [&](Terminal& terminal) {
    ASSERT_TRUE(terminal.WaitFor("Key: "));
    terminal.Type("fo");
    echoedWhileTyping = terminal.Echoes();
    terminal.Signal(SIGTSTP);
    ASSERT_TRUE(terminal.WaitUntilStopped());
    echoedWhileStopped = terminal.Echoes() && (terminal.Settings().c_lflag & ICANON) != 0;
    terminal.Continue();
    // The prompt again, to show where the typing goes on.
    ASSERT_TRUE(terminal.WaitFor("Key: ", 2));
    quietAgain = !terminal.Echoes();
    terminal.Type("x\r");
  };
  const Outcome run = Start(launch);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(echoedWhileTyping);
  EXPECT_TRUE(echoedWhileStopped);
  EXPECT_TRUE(quietAgain);
  EXPECT_EQ(run.out, TextToUtf8(Encoded("Hello", "fox")) + "\n");
  EXPECT_EQ(run.terminal, "Key: \r\nKey: \r\n");
}

// Started in the background and brought to the foreground ("fg"), the
// program asks for the key once.
TEST_F(CliTest, ThePromptIsShownOnceAfterFg) {
  Launch launch{{VLMAX_CLI, "encode"}, "Hello", Output::Captured, std::nullopt, std::nullopt};
  launch.background = true;
  launch.atTerminal = [&](Terminal& terminal) {
    // It stops as soon as it would change the terminal's settings.
    ASSERT_TRUE(terminal.WaitUntilStopped());
    terminal.Continue();
    ASSERT_TRUE(terminal.WaitFor("Key: "));
    terminal.Type("fox\r");
  };
  const Outcome run = Start(launch);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, TextToUtf8(Encoded("Hello", "fox")) + "\n");
  EXPECT_EQ(run.terminal, "Key: \r\n");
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
  // As in GNU programs, --help ends the reading where it stands.
  EXPECT_EQ(Cli({"encode", "-h", "--frobnicate"}).out, help.out);
  EXPECT_EQ(Cli({"--help", "extra", "words"}).status, 0);
  // Windows' way of asking, on every system.
  EXPECT_EQ(Cli({"/?"}).out, help.out);
  EXPECT_EQ(Cli({"encode", "/?"}).status, 0);
}

// The key file's name as its bytes were given, whatever they are, with
// "--key-file=" or as the next argument, and "--" before the command.
TEST_F(CliTest, AKeyFileNameIsTakenByteForByte) {
  const std::string name = Write("k\xe9y \xff", "fox");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"encode", "--bytes", "--key-file", name},
        std::vector<std::string>{"--key-file=" + name, "--bytes", "--", "encode"},
        std::vector<std::string>{"--bytes", "encode", "--key-file", name}}) {
    const Outcome run = Cli(args, "Hello");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Encoded("Hello", "fox") + "\n");
  }
}

}  // namespace
}  // namespace vlmax
