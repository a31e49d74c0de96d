/*
 * Applies each key's meaning to the line held in memory and returns what the caller must do next:
 * stop, add the character or just read on.
 */
#include "cli/typed_line.h"

#include <utility>

namespace vlmax::cli {

LineKey TypedLine::Take(LineKey meaning) {
  // After Literal, even End or an erase key comes back as Character, once.
  if (literal_) {
    literal_ = false;
    return LineKey::Character;
  }
  switch (meaning) {
    case LineKey::EraseCharacter:
      // A UTF-8 character goes as a whole: its continuation bytes, then its first.
      while (!line_.empty() && (static_cast<unsigned char>(line_.back()) & 0xC0) == 0x80) line_.pop_back();
      if (!line_.empty()) line_.pop_back();
      break;
    case LineKey::EraseLine:
      line_.clear();
      break;
    // "ab cd " becomes "ab ": the blank before the word stays.
    case LineKey::EraseWord:
      while (!line_.empty() && (line_.back() == ' ' || line_.back() == '\t')) line_.pop_back();
      while (!line_.empty() && line_.back() != ' ' && line_.back() != '\t') line_.pop_back();
      break;
    case LineKey::Literal:
      literal_ = true;
      break;
    case LineKey::Character:
    case LineKey::End:
      break;
  }
  return meaning;
}

void TypedLine::Add(std::string_view character) {
  if (line_.size() + character.size() <= limit_) {
    line_ += character;
  } else {
    // Nothing clears this, not even EraseLine, so Finish fails however short the line becomes.
    tooLong_ = true;
  }
}

Result<std::string, TerminalFailure> TypedLine::Finish() && {
  if (tooLong_) return Fail(TerminalFailure{true, TextId::CliUseTerminal, {}});
  return std::move(line_);
}

}  // namespace vlmax::cli
