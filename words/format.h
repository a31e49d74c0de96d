// The one way a message is filled in: a whole sentence with numbered places
// ("{1}", "{2}", ...) for what changes, so that a sentence is never put
// together from pieces and another language may put its places in another
// order.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vlmax {

// pattern with every "{n}" replaced by the n-th of values (counted from 1).
// A brace that does not start such a place, or a number past the last value,
// stays as it is.
template <class Char>
std::basic_string<Char> Format(std::basic_string_view<Char> pattern,
                               std::initializer_list<std::basic_string_view<Char>> values) {
  std::basic_string<Char> out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] == Char('{')) {
      std::size_t end = i + 1;
      std::size_t number = 0;
      while (end < pattern.size() && pattern[end] >= Char('0') && pattern[end] <= Char('9') &&
             number < values.size() + 1) {
        number = 10 * number + static_cast<std::size_t>(pattern[end] - Char('0'));
        ++end;
      }
      if (end > i + 1 && end < pattern.size() && pattern[end] == Char('}') && number >= 1 &&
          number <= values.size()) {
        out += values.begin()[number - 1];
        i = end + 1;
        continue;
      }
    }
    out += pattern[i++];
  }
  return out;
}

inline std::string Format(std::string_view pattern, std::initializer_list<std::string_view> values) {
  return Format<char>(pattern, values);
}
inline std::u16string Format(std::u16string_view pattern, std::initializer_list<std::u16string_view> values) {
  return Format<char16_t>(pattern, values);
}

}  // namespace vlmax
