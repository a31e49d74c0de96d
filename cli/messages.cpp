#include "cli/messages.h"

#include "cli/streams.h"
#include "text/escape.h"
#include "words/reasons.h"

namespace vlmax::cli {
namespace {

// Built by appending: GCC 12 warns wrongly (-Wrestrict, its bug 105329)
// about "'" + string when optimizing for a release.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted.append(EscapeForMessage(text)).append("'");
  return quoted;
}

// What the user typed about the command line, in the words of GNU programs.
std::string OptionFaultText(const OptionFault& fault) {
  switch (fault.kind) {
    case OptionFault::Kind::InvalidShort:
      return "invalid option -- " + Quoted(fault.given);
    case OptionFault::Kind::Unrecognized:
      return "unrecognized option " + Quoted(fault.given);
    case OptionFault::Kind::NoArgumentAllowed:
      return "option " + Quoted(fault.given) + " doesn't allow an argument";
    case OptionFault::Kind::ArgumentRequired:
      return "option " + Quoted(fault.given) + " requires an argument";
    case OptionFault::Kind::MissingCommand:
      return "missing command: encode or decode";
    case OptionFault::Kind::UnknownCommand:
      return "unknown command " + Quoted(fault.given) + ": encode or decode";
    case OptionFault::Kind::ExtraOperand:
      return "extra operand " + Quoted(fault.given);
  }
  return {};
}

}  // namespace

int Complain(int status, const std::string& message) {
  [[maybe_unused]] const auto written = WriteAll(STDERR_FILENO, {"vlmax-cli: ", message, "\n"});
  return status;
}

std::string HelpText() {
  return "Usage: vlmax-cli [options] encode|decode\n"
         "Encodes the message on standard input into a Velmira Max code text, or\n"
         "decodes a code text on standard input back into the message. Standard\n"
         "input and output are UTF-8 unless --bytes is given. Without --key-file\n"
         "the key is typed on the terminal.\n"
         "\n"
         "Options:\n"
         "  -h, --help         Show this help and exit.\n"
         "  --version          Show the version and exit.\n"
         "  --key-file <path>  Use the whole content of the file <path>, byte for byte,\n"
         "                     as the key.\n"
         "  --bytes            Read and write raw 8-bit Windows-1252 text instead of\n"
         "                     UTF-8.\n"
         "\n"
         "Exit status: 0 on success; 1 when the input is no code text, or one\n"
         "that cannot be decoded with the key; 2 for any other error.\n";
}

std::string VersionText() { return "vlmax-cli " VLMAX_VERSION "\n"; }

std::string BadCommandLine(const OptionFault& fault) {
  return OptionFaultText(fault) + ". Try 'vlmax-cli --help'.";
}

std::string CannotUseKeyFile(std::string_view path, const io::KeyFileError& error) {
  const bool opening =
      error.failure == io::KeyFileFailure::Missing || error.failure == io::KeyFileFailure::CannotOpen;
  return std::string(opening ? "cannot open" : "cannot read") + " key file '" + EscapeForMessage(path) +
         "': " + ReasonText(error.reason);
}

std::string EmptyKeyFile(std::string_view path) {
  return "key file '" + EscapeForMessage(path) + "' is empty";
}

std::string TypedKeyTooLong(std::uint64_t limit) {
  return "the key typed on the terminal is longer than the " + std::to_string(limit >> 20) + " MiB (" +
         std::to_string(limit) + " bytes) a key may hold";
}

std::string NoKey(const TerminalFailure& failure) {
  return "no key: give --key-file PATH, or type the key on a terminal (cannot " + failure.what + ": " +
         failure.reason + ")";
}

std::string TypedKeyNotUtf8(std::size_t column) {
  return "the key typed on the terminal is not valid UTF-8 (at column " + std::to_string(column) + ")";
}

std::string TypedKeyWithoutByte(std::size_t column) {
  return "the key typed on the terminal holds a character that has no Windows-1252 byte (at column " +
         std::to_string(column) + ")";
}

std::string TypedKeyEmpty() { return "the key typed on the terminal is empty"; }

std::string CannotRead(const std::string& reason) { return "cannot read standard input: " + reason; }

std::string ChangedWhileRead() {
  return "Changed while it was read: its size, time or content is not what it was when it was checked";
}

std::string CannotConvert(const Unmappable& where) {
  if (where.invalidEncoding)
    return "standard input is not UTF-8: " + DescribeUnmappable(where) + " (use --bytes for 8-bit text)";
  return "standard input holds " + DescribeUnmappable(where) + ", a character that has no Windows-1252 byte";
}

std::string CannotDecode(const DecodeFailure& failure) {
  return failure.noCodeText ? "no code text in the input: neither a code letter nor the tag 'VLMax'"
                            : "the code text cannot be decoded with this key (a wrong key, or a letter lost "
                              "or added on the way)";
}

int FailToDecode(const DecodeFailure& failure) { return Complain(ExitCannotDecode, CannotDecode(failure)); }

std::string TooLongToHold(std::size_t most) {
  return "standard input is longer than the " + std::to_string(most >> 20) + " MiB (" + std::to_string(most) +
         " bytes) that can be kept in memory here until all of it has been checked: give it as a regular "
         "file instead (< FILE), which is read a piece at a time";
}

std::string CannotKeepInFile(std::string_view folder, const std::string& reason) {
  return "cannot keep standard input in a temporary file in '" + EscapeForMessage(folder) + "': " + reason;
}

std::string CannotWrite(const std::string& reason) { return "cannot write standard output: " + reason; }

std::string CannotTakeBack(std::uint64_t unfinished, const std::string& reason) {
  return "cannot cut standard output back to where it ended before: " + reason + "; " +
         (unfinished > 0 ? "its last " + std::to_string(unfinished) + " bytes are" : "its end is") +
         " an unfinished result";
}

std::string NoMemory() { return "not enough memory for this input"; }

std::string TooLongInput() { return "this input is too long"; }

std::string CannotFinish(std::string_view what) {
  return "cannot convert standard input: " + EscapeForMessage(what);
}

std::string UnexpectedFailure() { return "cannot finish: an unexpected failure"; }

}  // namespace vlmax::cli
