// UTF-8 text coming in through a pipe or a terminal, turned into the
// program's 8-bit Text, and Text written back out as UTF-8.
//
// Input is put in Unicode normalization form C first, so that a decomposed
// "e" with a combining accent counts as the one character "é", and is then
// converted with the program's Windows-1252 codec (text.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/text.h"

namespace vlmax::cli {

struct InputText {
  Text text;
  // Why the input cannot be used (the text is empty then): a byte sequence
  // that is not UTF-8, or, when characters without a byte are reported, the
  // first of them. Lines and columns count in the input as it was given.
  std::optional<Unmappable> problem;
  bool ok() const { return !problem.has_value(); }
};

// NFC, then Windows-1252. Invalid UTF-8 is always a problem; a character that
// has no byte is a problem in Report mode and left out in Drop mode.
InputText Utf8InputToText(std::string_view utf8, OnUnmappable mode);

// The same as the codec's TextToUtf8, by a table.
std::string TextToUtf8Output(std::string_view text);

// The offset of the first byte sequence that is not valid UTF-8, by the same
// rules as the codec's Utf8ToText; nothing when all of it is valid.
std::optional<std::size_t> FirstInvalidUtf8(std::string_view utf8);

// True when ch always starts a new segment in normalization: normalizing a
// text that holds ch gives the normalized text before ch followed by the
// normalized text from ch on. It holds for ch when ch's canonical
// decomposition starts with a character of combining class 0 that never
// stands second in a canonical composition.
bool StartsNormalizationSegment(char32_t ch);

}  // namespace vlmax::cli
