/*
 * Turns refusal values into sentences of the catalogue: a reason's kind, or what is known of a
 * refused character, selects a TextId, TextOf fetches its template, and Format fills any numbered
 * places. The system's own words bypass the catalogue. TextOf is called without an edition here,
 * so the desktop wording is used.
 */
#include "words/reasons.h"

#include <string_view>

#include "io/key_file.h"
#include "text/escape.h"
#include "text/unicode.h"
#include "words/catalogue.h"
#include "words/format.h"

namespace vlmax {
namespace {

std::string Number(std::uint64_t n) { return std::to_string(n); }

TextId NotAFileText(io::NodeKind kind) {
  switch (kind) {
    case io::NodeKind::Directory:
      return TextId::IsDirectory;
    case io::NodeKind::NamedPipe:
      return TextId::IsNamedPipe;
    case io::NodeKind::CharacterDevice:
      return TextId::IsCharacterDevice;
    case io::NodeKind::BlockDevice:
      return TextId::IsBlockDevice;
    case io::NodeKind::Socket:
      return TextId::IsSocket;
    case io::NodeKind::Other:
      break;
  }
  // Other ends up here, as does a value outside the enumeration.
  return TextId::IsNotRegular;
}

}  // namespace

std::string ReasonText(const io::FileReason& reason) {
  using Kind = io::FileReason::Kind;
  // The shift divides by 1048576 and drops the remainder: 1572864 bytes would give "1".
  const std::string limitMiB = Number(io::KeyFileLimit >> 20);
  const std::string limitBytes = Number(io::KeyFileLimit);
  switch (reason.kind) {
    case Kind::System:
      return reason.system;
    case Kind::NulInName:
      return std::string(TextOf(TextId::NulInName));
    case Kind::BrokenName:
      return std::string(TextOf(TextId::BrokenName));
    case Kind::NotAFile:
      return std::string(TextOf(NotAFileText(reason.node)));
    case Kind::TooLarge:
      // Format takes views; the temporary string from Number lives until the whole expression
      // ends, after Format has copied it. The order of the values must match the template's place
      // numbers.
      return Format(TextOf(TextId::TooLarge), {Number(reason.size), limitMiB, limitBytes});
    case Kind::GrewTooLarge:
      return Format(TextOf(TextId::GrewTooLarge), {limitMiB, limitBytes});
    case Kind::Shrank:
      return Format(TextOf(TextId::Shrank), {Number(reason.size), Number(reason.to)});
    case Kind::NonePicked:
      return std::string(TextOf(TextId::NonePicked));
  }
  return reason.system;
}

std::string DescribeUnmappable(const Unmappable& where) {
  const std::string line = Number(where.line);
  const std::string column = Number(where.column);
  // Tested first, so that where.character is not used for malformed input.
  if (where.invalidEncoding) return Format(TextOf(TextId::InvalidSequenceAt), {line, column});
  const std::string name = CodePointName(where.character);
  if (ShownEscaped(where.character)) return Format(TextOf(TextId::EscapedCharacterAt), {name, line, column});
  std::string character;
  AppendUtf8(character, where.character);
  return Format(TextOf(TextId::CharacterAt), {character, name, line, column});
}

}  // namespace vlmax
