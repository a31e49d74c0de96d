// vlmax-cli: encodes standard input into a Velmira Max code text, or decodes a
// code text back into the message, for scripts and pipes.
//
// Exit status: 0 on success, 1 when the code text cannot be decoded with the
// key, 2 for every other error. On an error one line goes to standard error.
// Nothing goes to standard output before the key and the whole input have
// been read and checked, and a code text has been decoded to its end (8-bit
// input from a pipe, with nothing to check, is encoded as it comes); only a
// failure to write, or an input file cut short while the code text is being
// written, can leave a part of the result behind (and a regular file that
// was written at its end is cut back then).

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <exception>
#include <new>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/cipher.h"
#include "cli/options.h"
#include "cli/streams.h"
#include "cli/terminal.h"
#include "io/key_file.h"
#include "io/system.h"
#include "text/convert.h"
#include "text/escape.h"
#include "text/windows1252.h"

namespace vlmax::cli {
namespace {

constexpr int kSuccess = 0;
constexpr int kCannotDecode = 1;
constexpr int kError = 2;

constexpr std::string_view kKeyFileOption = "--key-file";

int Fail(int status, const std::string& message) {
  [[maybe_unused]] const auto written = WriteAll(STDERR_FILENO, {"vlmax-cli: ", message, "\n"});
  return status;
}

int WriteOutput(Output& output, const std::vector<std::string_view>& parts) {
  if (auto written = output.Write(parts); !written) return Fail(kError, "cannot write standard output: " + written.error());
  return kSuccess;
}

// A file name as it stands in a message: on the one line, whatever it holds.
std::string Shown(std::string_view path) { return EscapeForMessage(path); }

struct Key {
  Text text;
  std::optional<std::string> error;
};

Key ReadKeyFile(const std::string& path) {
  Key key;
  Result<std::string, io::KeyFileError> bytes = io::ReadKeyFile(path);
  if (!bytes) {
    const io::KeyFileFailure failure = bytes.error().failure;
    const bool opening = failure == io::KeyFileFailure::Missing || failure == io::KeyFileFailure::CannotOpen;
    key.error = std::string(opening ? "cannot open" : "cannot read") + " key file '" + Shown(path) +
                "': " + bytes.error().reason;
  } else if (bytes->empty()) {
    key.error = "key file '" + Shown(path) + "' is empty";
  } else {
    key.text = std::move(*bytes);
  }
  return key;
}

// The key typed on the terminal. Messages about it never show its characters.
Key ReadTypedKey() {
  Key key;
  // A key file may hold no more, and neither may a typed key.
  const Result<std::string, TerminalFailure> typed = ReadLineFromTerminal("Key: ", io::KeyFileLimit);
  if (!typed && typed.error().tooLong) {
    key.error = "the key typed on the terminal is longer than the 16 MiB (" + std::to_string(io::KeyFileLimit) +
                " bytes) a key may hold";
    return key;
  }
  if (!typed) {
    key.error = "no key: give --key-file PATH, or type the key on a terminal (cannot " + typed.error().what + ": " +
                typed.error().reason + ")";
    return key;
  }
  Result<Text, Unmappable> converted = UnicodeToText(*typed, OnUnmappable::Report);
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

std::string CannotRead(const std::string& reason) { return "cannot read standard input: " + reason; }

constexpr std::string_view CannotDecode =
    "the code text cannot be decoded with this key (a wrong key, or a letter lost or added on the way)";
constexpr std::string_view NoCodeText = "no code text in the input: neither a code letter nor the tag 'VLMax'";

int FailToDecode(const DecodeFailure& failure) {
  return Fail(kCannotDecode, std::string(failure.noCodeText ? NoCodeText : CannotDecode));
}

// Writes the code text of text under key, and a line feed. Once the text is
// read and converted nothing can fail but the writing, so a long text is
// encoded and written piece by piece, without a second copy of it all. A
// mapped input file cut short reads as zeros where it lost its end: no piece
// made from those is written.
constexpr std::size_t kPiece = std::size_t{1} << 20;

int WriteCodeText(std::string_view text, std::string_view key, bool bytes, const WholeInput& input,
                  Output& output) {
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
    if (auto whole = input.StillWhole(); !whole) return Fail(kError, CannotRead(whole.error()));
    const int status = bytes ? WriteOutput(output, {code}) : WriteOutput(output, {TextToUtf8(code)});
    if (status != kSuccess) return status;
  } while (at < text.size());
  return kSuccess;
}

// The plain text in pieces as they come from the decoder; a piece that holds
// nothing (a code text of blanks, say) is not kept.
class PlainPieces {
 public:
  explicit PlainPieces(std::string_view key) : decoder_(key) {}
  bool Decode(std::string_view codeText) {
    Text& piece = pieces_.emplace_back();
    if (!decoder_.Decode(codeText, piece)) return false;
    if (piece.empty()) pieces_.pop_back();
    return true;
  }
  Result<Done, DecodeFailure> Finish() const { return decoder_.Finish(); }
  int Write(Output& output, bool bytes) const {
    std::vector<Text> utf8;
    std::vector<std::string_view> parts;
    if (!bytes) {
      for (const Text& piece : pieces_) utf8.push_back(TextToUtf8(piece));
    }
    for (const Text& part : bytes ? pieces_ : utf8) parts.push_back(part);
    return WriteOutput(output, parts);
  }

 private:
  MessageDecoder decoder_;
  std::vector<Text> pieces_;
};

// Encodes 8-bit input from a pipe as it comes, holding none of it: there is
// nothing in it to check, and a pipe only ever ends, so no failure of the
// input can come after a part of the code text is written.
int EncodeAsItComes(std::string_view key, Output& output) {
  MessageEncoder encoder(key);
  Text code;
  int status = kSuccess;
  const Result<Done, std::string> read = ReadInPieces(STDIN_FILENO, [&](std::string_view piece) {
    code.clear();
    encoder.Encode(piece, code);
    status = WriteOutput(output, {code});
    return status == kSuccess;
  });
  if (!read) return Fail(kError, CannotRead(read.error()));
  if (status != kSuccess) return status;
  code.clear();
  encoder.Finish(code);
  code.push_back('\n');
  return WriteOutput(output, {code});
}

// Decodes 8-bit input as it comes, so that only the plain text is held, and
// writes it once the code text has ended and decoded.
int DecodeAsItComes(std::string_view key, Output& output) {
  PlainPieces plain(key);
  bool decodes = true;
  const Result<Done, std::string> read = ReadInPieces(STDIN_FILENO, [&](std::string_view piece) {
    decodes = plain.Decode(piece);
    return decodes;
  });
  if (!read) return Fail(kError, CannotRead(read.error()));
  if (!decodes) return FailToDecode(DecodeFailure{});
  if (auto end = plain.Finish(); !end) return FailToDecode(end.error());
  return plain.Write(output, true);
}

int Run(const Options& options, Output& output) {
  const bool encode = options.command == Command::Encode;
  const Key key = options.keyFile ? ReadKeyFile(*options.keyFile) : ReadTypedKey();
  if (key.error) return Fail(kError, *key.error);

  if (!encode && options.bytes) return DecodeAsItComes(key.text, output);
  if (encode && options.bytes && IsPipe(STDIN_FILENO)) return EncodeAsItComes(key.text, output);

  WholeInput input;
  if (auto read = input.ReadAll(STDIN_FILENO); !read) return Fail(kError, CannotRead(read.error()));

  Text converted;
  std::string_view text = input.view();
  if (!options.bytes) {
    Result<Text, Unmappable> unicode =
        UnicodeToText(text, encode ? OnUnmappable::Report : OnUnmappable::Drop);
    // What was converted from a file cut short is no input at all.
    if (auto whole = input.StillWhole(); !whole) return Fail(kError, CannotRead(whole.error()));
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

  if (encode) return WriteCodeText(text, key.text, options.bytes, input, output);

  PlainPieces plain(key.text);
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    if (!plain.Decode(text.substr(at, kPiece))) return FailToDecode(DecodeFailure{});
  }
  if (auto end = plain.Finish(); !end) return FailToDecode(end.error());
  return plain.Write(output, false);
}

int Main(int argc, char** argv) {
  io::TurnOffCoreDumps();
  KeepStandardDescriptorsTaken();
  // A closed pipe, or a file grown to the limit of "ulimit -f", is a failed
  // write to report, not a reason to die without a word.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  const Result<Options, std::string> parsed = ParseOptions(args);
  if (!parsed) return Fail(kError, parsed.error() + ". Try 'vlmax-cli --help'.");
  const Options& options = *parsed;
  Output output(STDOUT_FILENO);
  if (options.help) return WriteOutput(output, {HelpText()});
  if (options.version) return WriteOutput(output, {"vlmax-cli " VLMAX_VERSION "\n"});

  // Whatever stops the work half-way, a regular file written at its end is
  // cut back to where it ended before: no part of a result stays there.
  int status = kError;
  try {
    status = Run(options, output);
  } catch (const std::bad_alloc&) {
    status = Fail(kError, "not enough memory for this input");
  } catch (const std::length_error&) {
    status = Fail(kError, "this input is too long");
  } catch (const std::exception& e) {
    status = Fail(kError, "cannot convert standard input: " + EscapeForMessage(e.what()));
  } catch (...) {
    status = Fail(kError, "cannot finish: an unexpected failure");
  }
  if (status != kSuccess) output.TakeBack();
  return status;
}

}  // namespace
}  // namespace vlmax::cli

int main(int argc, char** argv) { return vlmax::cli::Main(argc, argv); }
