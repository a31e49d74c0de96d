// vlmax-cli: encodes standard input into a Velmira Max code text, or decodes a
// code text back into the message, for scripts and pipes.
//
// Exit status: 0 on success, 1 when the code text cannot be decoded with the
// key, 2 for every other error. On an error one line goes to standard error
// and nothing to standard output: the result is written only once it is
// complete.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <QtGlobal>

#include <csignal>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

#include "cipher/cipher.h"
#include "cli/posix_io.h"
#include "text/convert.h"
#include "text/windows1252.h"

namespace vlmax::cli {
namespace {

constexpr int kSuccess = 0;
constexpr int kCannotDecode = 1;
constexpr int kError = 2;

constexpr std::string_view kKeyFileOption = "--key-file";

int Fail(int status, const std::string& message) {
  WriteAll(STDERR_FILENO, {"vlmax-cli: ", message, "\n"});
  return status;
}

std::string SystemReason(int error) { return std::strerror(error); }

int WriteOutput(std::initializer_list<std::string_view> parts) {
  if (int error = WriteAll(STDOUT_FILENO, parts); error != 0) {
    return Fail(kError, "cannot write standard output: " + SystemReason(error));
  }
  return kSuccess;
}

// The path exactly as its bytes were given: QCommandLineParser sees the
// arguments as UTF-8, and a file name need not be.
std::string RawKeyFilePath(int argc, char** argv, const QString& parsed) {
  std::optional<std::string> raw;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == kKeyFileOption && i + 1 < argc) {
      raw = argv[++i];
    } else if (arg.starts_with(kKeyFileOption) && arg.size() > kKeyFileOption.size() &&
               arg[kKeyFileOption.size()] == '=') {
      raw = std::string(arg.substr(kKeyFileOption.size() + 1));
    }
  }
  if (raw && QString::fromUtf8(raw->data(), static_cast<qsizetype>(raw->size())) == parsed) return *raw;
  return parsed.toStdString();
}

struct Key {
  Text text;
  std::optional<std::string> error;
};

Key ReadKeyFile(const std::string& path) {
  Key key;
  const char* what = "";
  if (int error = ReadWholeFile(path, key.text, what); error != 0) {
    key.error = "cannot " + std::string(what) + " key file '" + path + "': " + SystemReason(error);
  } else if (key.text.empty()) {
    key.error = "key file '" + path + "' is empty";
  }
  return key;
}

// The key typed on the terminal. Messages about it never show its characters.
Key ReadTypedKey() {
  Key key;
  std::string typed;
  const char* what = "";
  if (int error = ReadLineFromTerminal("Key: ", typed, what); error != 0) {
    key.error = "no key: give --key-file PATH, or type the key on a terminal (cannot " + std::string(what) +
                ": " + SystemReason(error) + ")";
    return key;
  }
  Result<Text, Unmappable> converted = UnicodeToText(typed, OnUnmappable::Report);
  if (!converted) {
    const std::string column = std::to_string(converted.error().column);
    key.error = converted.error().invalidEncoding
                    ? "the key typed on the terminal is not valid UTF-8 (at column " + column + ")"
                    : "the key typed on the terminal holds a character that has no Windows-1252 byte (at column " +
                          column + ")";
  } else if (converted->empty()) {
    key.error = "the key typed on the terminal is empty";
  } else {
    key.text = std::move(*converted);
  }
  return key;
}

// Writes the code text of text under key, and a line feed. Once the text is
// read and converted nothing can fail but the writing, so a long text is
// encoded and written piece by piece, without a second copy of it all.
constexpr std::size_t kPiece = std::size_t{1} << 20;

int WriteCodeText(std::string_view text, std::string_view key, bool bytes) {
  MessageEncoder encoder(key);
  Text code;
  std::size_t at = 0;
  do {
    const std::string_view piece = text.substr(at, kPiece);
    at += piece.size();
    code.clear();
    encoder.Encode(piece, code);
    if (at >= text.size()) {
      encoder.Finish(code);
      code.push_back('\n');
    }
    const int status = bytes ? WriteOutput({code}) : WriteOutput({TextToUtf8(code)});
    if (status != kSuccess) return status;
  } while (at < text.size());
  return kSuccess;
}

struct Options {
  bool encode = true;
  bool bytes = false;
  std::optional<std::string> keyFile;
};

int Run(const Options& options) {
  const Key key = options.keyFile ? ReadKeyFile(*options.keyFile) : ReadTypedKey();
  if (key.error) return Fail(kError, *key.error);

  InputBuffer input;
  if (int error = input.ReadAll(STDIN_FILENO); error != 0) {
    return Fail(kError, "cannot read standard input: " + SystemReason(error));
  }

  Text converted;
  std::string_view text = input.view();
  if (!options.bytes) {
    Result<Text, Unmappable> unicode =
        UnicodeToText(text, options.encode ? OnUnmappable::Report : OnUnmappable::Drop);
    if (!unicode) {
      const Unmappable& where = unicode.error();
      if (where.invalidEncoding) {
        return Fail(kError, "standard input is not UTF-8: " + DescribeUnmappable(where) +
                                " (use --bytes for 8-bit text)");
      }
      return Fail(kError, "standard input holds " + DescribeUnmappable(where) +
                              ", a character that has no Windows-1252 byte");
    }
    converted = std::move(*unicode);
    text = converted;
  }

  if (options.encode) return WriteCodeText(text, key.text, options.bytes);

  const Result<Text, DecodeFailure> plain = DecodeMessage(text, key.text);
  if (!plain) {
    return Fail(kCannotDecode,
                "the code text cannot be decoded with this key (a wrong key, or a letter lost or added on the way)");
  }
  if (options.bytes) return WriteOutput({*plain});
  return WriteOutput({TextToUtf8(*plain)});
}

// Standard error carries exactly one line, and only on an error; the
// library's own diagnostics have no place there.
void DropLibraryMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

int Main(int argc, char** argv) {
  KeepStandardDescriptorsTaken();
  qInstallMessageHandler(DropLibraryMessages);
  // A closed pipe is a failed write to report, not a reason to die quietly.
  std::signal(SIGPIPE, SIG_IGN);

  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("vlmax-cli");
  QCoreApplication::setApplicationVersion(VLMAX_VERSION);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Encodes the message on standard input into a Velmira Max code text, or\n"
      "decodes a code text on standard input back into the message. Standard\n"
      "input and output are UTF-8 unless --bytes is given. Without --key-file\n"
      "the key is typed on the terminal.\n"
      "Exit status: 0 on success, 1 when the code text cannot be decoded with\n"
      "the key, 2 for any other error.");
  const QCommandLineOption help(QStringList{"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version("version", "Show the version and exit.");
  const QCommandLineOption keyFile("key-file", "Use the whole content of the file <path>, byte for byte, as the key.",
                                   "path");
  const QCommandLineOption bytes("bytes", "Read and write raw 8-bit Windows-1252 text instead of UTF-8.");
  parser.addOptions({help, version, keyFile, bytes});
  parser.addPositionalArgument("command", "encode or decode", "encode|decode");

  const std::string tryHelp = " Try 'vlmax-cli --help'.";
  if (!parser.parse(QCoreApplication::arguments())) return Fail(kError, parser.errorText().toStdString() + tryHelp);
  if (parser.isSet(help)) return WriteOutput({parser.helpText().toStdString()});
  if (parser.isSet(version)) return WriteOutput({"vlmax-cli " VLMAX_VERSION "\n"});

  const QStringList commands = parser.positionalArguments();
  if (commands.isEmpty()) return Fail(kError, "no command given: encode or decode." + tryHelp);
  if (commands.size() > 1) return Fail(kError, "one command only, not also '" + commands[1].toStdString() + "'." + tryHelp);
  Options options;
  if (commands[0] == "encode") {
    options.encode = true;
  } else if (commands[0] == "decode") {
    options.encode = false;
  } else {
    return Fail(kError, "unknown command '" + commands[0].toStdString() + "': encode or decode." + tryHelp);
  }
  options.bytes = parser.isSet(bytes);
  if (parser.isSet(keyFile)) options.keyFile = RawKeyFilePath(argc, argv, parser.value(keyFile));

  try {
    return Run(options);
  } catch (const std::bad_alloc&) {
    return Fail(kError, "not enough memory for this input");
  } catch (const std::length_error&) {
    return Fail(kError, "this input is too long");
  }
}

}  // namespace
}  // namespace vlmax::cli

int main(int argc, char** argv) { return vlmax::cli::Main(argc, argv); }
