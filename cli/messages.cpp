/*
 * Builds each message by choosing a catalogue text and filling its places, so that callers pass
 * facts and get back a finished string. Paths, command-line arguments and exception texts go
 * through EscapeForMessage on the way, and counts through Number. Only Complain and FailToDecode
 * write anything; both return the exit status, so a caller can report and return in one statement.
 */
#include "cli/messages.h"

#include "cli/streams.h"
#include "text/escape.h"
#include "words/catalogue.h"
#include "words/format.h"
#include "words/reasons.h"

namespace vlmax::cli {
namespace {

std::string Number(std::uint64_t n) { return std::to_string(n); }

// A whole line of the catalogue, its places filled in.
std::string Said(TextId text, std::initializer_list<std::string_view> values = {}) {
  // The values may view temporaries, such as the result of Number: these live until the caller's
  // full expression ends, and by then the text is in a string of its own.
  return Format(TextOf(text), values);
}

// What the user typed about the command line, in the words of GNU programs.
TextId OptionFaultText(OptionFault::Kind kind) {
  switch (kind) {
    case OptionFault::Kind::InvalidShort:
      return TextId::CliInvalidShort;
    case OptionFault::Kind::Unrecognized:
      return TextId::CliUnrecognized;
    case OptionFault::Kind::NoArgumentAllowed:
      return TextId::CliNoArgumentAllowed;
    case OptionFault::Kind::ArgumentRequired:
      return TextId::CliArgumentRequired;
    case OptionFault::Kind::MissingCommand:
      return TextId::CliMissingCommand;
    case OptionFault::Kind::UnknownCommand:
      return TextId::CliUnknownCommand;
    case OptionFault::Kind::ExtraOperand:
      // Leaves by the return after the switch, which also gives the function a result for a value
      // outside the enumeration.
      break;
  }
  return TextId::CliExtraOperand;
}

}  // namespace

int Complain(int status, const std::string& message) {
  // If standard error cannot be written there is nowhere left to report it, so the result is
  // dropped and the status stands.
  [[maybe_unused]] const auto written = WriteAll(STDERR_FILENO, {"vlmax-cli: ", message, "\n"});
  return status;
}

std::string HelpText() { return Said(TextId::CliHelp); }

std::string VersionText() { return Said(TextId::CliVersion, {VLMAX_VERSION}); }

std::string BadCommandLine(const OptionFault& fault) {
  return Said(OptionFaultText(fault.kind), {EscapeForMessage(fault.given)});
}

std::string CannotUseKeyFile(std::string_view path, const io::KeyFileError& error) {
  // These two failures come before there is an open file; any other one is worded as a failure to
  // read.
  const bool opening =
      error.failure == io::KeyFileFailure::Missing || error.failure == io::KeyFileFailure::CannotOpen;
  return Said(opening ? TextId::CliCannotOpenKeyFile : TextId::CliCannotReadKeyFile,
              {EscapeForMessage(path), ReasonText(error.reason)});
}

std::string EmptyKeyFile(std::string_view path) {
  return Said(TextId::CliEmptyKeyFile, {EscapeForMessage(path)});
}

std::string TypedKeyTooLong(std::uint64_t limit) {
  // Gives the limit twice, in whole MiB and in bytes: 1048576 becomes "1" and "1048576". The shift
  // rounds down.
  return Said(TextId::CliTypedKeyTooLong, {Number(limit >> 20), Number(limit)});
}

std::string NoKey(const TerminalFailure& failure) {
  // The inner call puts the reason into the text that failure.what selects; the outer one sets
  // that result into the line about the key.
  return Said(TextId::CliNoKey, {Said(failure.what, {failure.reason})});
}

std::string TypedKeyNotUtf8(std::size_t column) { return Said(TextId::CliTypedKeyNotUtf8, {Number(column)}); }

std::string TypedKeyWithoutByte(std::size_t column) {
  return Said(TextId::CliTypedKeyWithoutByte, {Number(column)});
}

std::string TypedKeyEmpty() { return Said(TextId::CliTypedKeyEmpty); }

std::string CannotRead(const std::string& reason) { return Said(TextId::CliCannotRead, {reason}); }

std::string ChangedWhileRead() { return Said(TextId::CliChangedWhileRead); }

std::string CannotConvert(const Unmappable& where) {
  return Said(where.invalidEncoding ? TextId::CliInputNotUtf8 : TextId::CliInputWithoutByte,
              {DescribeUnmappable(where)});
}

std::string CannotDecode(const DecodeFailure& failure) {
  return Said(failure.noCodeText ? TextId::CliNoCodeText : TextId::CliCannotDecode);
}

int FailToDecode(const DecodeFailure& failure) { return Complain(ExitCannotDecode, CannotDecode(failure)); }

std::string TooLongToHold(std::size_t most) {
  return Said(TextId::CliTooLongToHold, {Number(most >> 20), Number(most)});
}

std::string CannotKeepInFile(std::string_view folder, const std::string& reason) {
  return Said(TextId::CliCannotKeepInFile, {EscapeForMessage(folder), reason});
}

std::string CannotWrite(const std::string& reason) { return Said(TextId::CliCannotWrite, {reason}); }

std::string CannotTakeBack(std::uint64_t unfinished, const std::string& reason) {
  // Zero means that the count is unknown, not that nothing was left behind, so this text is given
  // no number.
  if (unfinished == 0) return Said(TextId::CliCannotTakeBackEnd, {reason});
  // The reason comes first here, the reverse of the parameters: values are matched to places by
  // their order.
  return Said(TextId::CliCannotTakeBackBytes, {reason, Number(unfinished)});
}

std::string NoMemory() { return Said(TextId::CliNoMemory); }

std::string TooLongInput() { return Said(TextId::CliTooLongInput); }

std::string CannotFinish(std::string_view what) {
  return Said(TextId::CliCannotFinish, {EscapeForMessage(what)});
}

std::string UnexpectedFailure() { return Said(TextId::CliUnexpectedFailure); }

}  // namespace vlmax::cli
