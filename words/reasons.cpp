/*
 * Turns a refusal held as a value into English text: the kind picks the wording, and sizes or
 * places are first made into digits and then set into a template by Format. Both public functions
 * keep no state and return a string of their own, so a caller may hold the text after the reason
 * is gone.
 */
#include "words/reasons.h"

#include <string_view>

#include "io/key_file.h"
#include "text/escape.h"
#include "text/unicode.h"
#include "words/format.h"

namespace vlmax {
namespace {

std::string Number(std::uint64_t n) { return std::to_string(n); }

// The views point at string literals, so they stay valid after the return. Other leaves the switch
// and shares the last line with a value that matches no case.
std::string_view NotAFileText(io::NodeKind kind) {
  switch (kind) {
    case io::NodeKind::Directory:
      return "Is a directory";
    case io::NodeKind::NamedPipe:
      return "Is a named pipe (FIFO), not a regular file";
    case io::NodeKind::CharacterDevice:
      return "Is a character device, not a regular file";
    case io::NodeKind::BlockDevice:
      return "Is a block device, not a regular file";
    case io::NodeKind::Socket:
      return "Is a socket, not a regular file";
    case io::NodeKind::Other:
      break;
  }
  return "Is not a regular file";
}

}  // namespace

std::string ReasonText(const io::FileReason& reason) {
  using Kind = io::FileReason::Kind;
  // Shifting right by 20 divides by 1048576, so 16777216 gives 16; a limit that is not a whole
  // number of MiB would be rounded down here.
  const std::string limitMiB = Number(io::KeyFileLimit >> 20);
  const std::string limitBytes = Number(io::KeyFileLimit);
  switch (reason.kind) {
    case Kind::System:
      return reason.system;
    case Kind::NulInName:
      return "The name holds a NUL character";
    case Kind::BrokenName:
      return "The name holds a broken character (half of a surrogate pair)";
    case Kind::NotAFile:
      return std::string(NotAFileText(reason.node));
    case Kind::TooLarge:
      // Format takes views of these strings; the temporaries from Number live until the whole
      // return expression ends, after Format has copied them.
      return Format("Is {1} bytes, more than the {2} MiB ({3} bytes) a key file may hold",
                    {Number(reason.size), limitMiB, limitBytes});
    case Kind::GrewTooLarge:
      return Format("Grew past the {1} MiB ({2} bytes) a key file may hold while it was read",
                    {limitMiB, limitBytes});
    case Kind::Shrank:
      return Format("Shrank from {1} to {2} bytes while it was read",
                    {Number(reason.size), Number(reason.to)});
    case Kind::NonePicked:
      return "no file was picked";
  }
  return reason.system;
}

std::string DescribeUnmappable(const Unmappable& where) {
  const std::string line = Number(where.line);
  const std::string column = Number(where.column);
  // Tested first, so for malformed input the character field is not used and only the place is
  // told.
  if (where.invalidEncoding)
    return Format("an invalid byte sequence at line {1}, column {2}", {line, column});
  const std::string name = CodePointName(where.character);
  if (ShownEscaped(where.character)) return Format("{1} at line {2}, column {3}", {name, line, column});
  std::string character;
  AppendUtf8(character, where.character);
  return Format("'{1}' ({2}) at line {3}, column {4}", {character, name, line, column});
}

}  // namespace vlmax
