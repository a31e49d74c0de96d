// The messages that the benchmarks of the main window encode and decode, the
// same on every desktop, so that their times can be set side by side.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace vlmax::bench {

// A message of exactly n characters: words of Windows-1252 letters, some of
// them accented, in paragraphs of 40 to 400 characters ended by CR LF, or
// all in one line.
inline std::u16string Message(std::size_t n, bool oneLine) {
  static const char16_t letters[] = u"eeeeeeeetttttaaaaoooiiinnnsssrrhhlldcumfpgwybvkxjqzéüßàç";
  std::u16string text;
  text.reserve(n + 16);
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  std::size_t paragraph = 40 + next() % 360;
  while (text.size() < n) {
    if (paragraph == 0 && !oneLine) {
      text += u"\r\n";
      paragraph = 40 + next() % 360;
      continue;
    }
    const std::size_t word = 1 + next() % 9;
    for (std::size_t i = 0; i < word; ++i) text += letters[next() % (std::size(letters) - 1)];
    text += next() % 12 == 0 ? u". " : u" ";
    paragraph -= std::min(paragraph, word + 1);
  }
  text.resize(n);
  return text;
}

// The key that every benchmark encodes with.
inline constexpr char16_t Key[] = u"The quick brown fox jumps over the lazy dog.\r\n";

}  // namespace vlmax::bench
