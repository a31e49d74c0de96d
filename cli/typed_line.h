// The editing of the line that the key is typed on, the same on every
// system: what BackSpace, the kill and word-erase keys and the literal-next
// key do, and the limit. terminal_posix.cpp and terminal_win32.cpp tell what
// each key means on their terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cipher/result.h"
#include "cli/terminal.h"

namespace vlmax::cli {

// What a key does to the line.
enum class LineKey {
  Character,       // added to it
  End,             // ends it
  EraseCharacter,  // the last character goes (a UTF-8 character as a whole)
  EraseLine,       // all of it goes
  EraseWord,       // the last word goes, with the blanks after it
  Literal,         // the next key is a character, whatever it means
};

class TypedLine {
 public:
  explicit TypedLine(std::size_t limit) : limit_(limit) {}

  // Does what a key does, by what it means on the terminal: a Character
  // after Literal, whatever it means. Gives what it did; a Character is for
  // the caller to Add.
  LineKey Take(LineKey meaning);
  // A character typed, in UTF-8; once the line would be longer than the
  // limit, it is dropped, and so is the line at its end.
  void Add(std::string_view character);
  // The line, once it has ended; or that it was too long.
  Result<std::string, TerminalFailure> Finish() &&;

 private:
  std::size_t limit_;
  std::string line_;
  bool literal_ = false;
  bool tooLong_ = false;
};

}  // namespace vlmax::cli
