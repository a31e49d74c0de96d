// Input taken in pieces: their size, where a piece of UTF-8 may end, and
// the memory that the result of each is made in.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace vlmax::cli {

// Input is taken in pieces of about this many bytes, and every piece of
// output is made from one: memory holds a few pieces, whatever the size of
// the input.
constexpr std::size_t PieceSize = std::size_t{1} << 20;

// Memory written before it is read, used again for each piece, never
// cleared.
class Scratch {
 public:
  char* Room(std::size_t size) {
    if (size > size_) {
      data_ = std::make_unique_for_overwrite<char[]>(size);
      size_ = size;
    }
    return data_.get();
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

inline std::string_view Between(const char* from, const char* to) {
  return {from, static_cast<std::size_t>(to - from)};
}

// Where a piece of UTF-8 may end, looked for in text from `from` on only
// (what lies before was looked at already, so a long text is not looked
// at again and again): where Utf8Pieces::CutBefore says, or at the end of
// the text when a malformed sequence stands before its last character (the
// conversion stops there anyway); 0 when neither.
std::size_t PieceEnd(std::string_view text, std::size_t from);

// Where UTF-8 may first be cut in text: before its first ASCII character
// other than LF (a character that has a byte, as Utf8Pieces::CutBefore
// asks); npos when it has none.
std::size_t FirstCut(std::string_view text);

}  // namespace vlmax::cli
