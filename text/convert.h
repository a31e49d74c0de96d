// A box's or a stream's Unicode text turned into the program's 8-bit Text:
// the one way in, for the window (UTF-16 from its boxes) and for vlmax-cli
// (UTF-8 from its input), so that both take the same characters and name the
// same place for the same refused one.
//
// The text is put in normalization form C first, so that "e" followed by a
// combining acute accent is the one character "é" of Windows-1252, and then
// converted character by character (text/windows1252.h).
//
// Places are lines and columns of the normalized text, counted as
// text/position.h says: lines end after LF, after CR not followed by LF, and
// CR LF is one break; columns count characters of the composed text, what the
// user sees. "e" + U+0301 + "→" names "→" at column 2.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/result.h"
#include "cipher/text.h"
#include "text/position.h"

namespace vlmax {

// Why a text cannot be converted, and where.
struct Unmappable {
  char32_t character = 0;        // the character; U+FFFD for a malformed sequence
  bool invalidEncoding = false;  // the input itself is malformed: broken UTF-8, a lone surrogate
  std::size_t line = 1;          // where, in the normalized text; a malformed
  std::size_t column = 1;        //   sequence counts as one character
  friend bool operator==(const Unmappable&, const Unmappable&) = default;
};

// What to do with a character that Windows-1252 has no byte for.
enum class OnUnmappable {
  Report,  // refuse the text: the first such character is the failure
  Drop,    // leave it out (for code texts, where it cannot be a code character)
};

// The text in NFC as Windows-1252. A malformed input is refused in either mode,
// at its first malformed sequence; with Report, so is a text with a character
// that has no byte, at the first one. Linear in the length of the input.
Result<Text, Unmappable> UnicodeToText(std::u16string_view utf16, OnUnmappable mode);
Result<Text, Unmappable> UnicodeToText(std::string_view utf8, OnUnmappable mode);

// UTF-8 that comes in pieces (a pipe read part by part, a big file taken a
// part at a time), converted piece by piece into the same Text, and refused
// for the same reason at the same line and column, as UnicodeToText gives
// for the whole input, holding only one piece at a time. Every piece but
// the last must end where CutBefore says.
class Utf8Pieces {
 public:
  // Without places (Places::Skipped), the same Text and the same
  // failures, but the line and column of a failure mean nothing: for a
  // caller that finds the place again when it needs it, and that is saved
  // the counting.
  enum class Places { Counted, Skipped };
  explicit Utf8Pieces(OnUnmappable mode, Places places = Places::Counted)
      : mode_(mode), countPlaces_(places == Places::Counted) {}

  // Where utf8 may be cut so that what stands before is a piece: before its
  // last character that has a byte and is not LF (every such character
  // starts a normalization boundary, and CR LF stays together); 0 when it
  // has none.
  static std::size_t CutBefore(std::string_view utf8);

  // The Text of the next piece, into out (what out held is replaced; its
  // memory is used again). Fails at once for a malformed sequence. A
  // character without a byte (with Report) is the failure that Finish gives:
  // from then on the pieces are only checked for malformed sequences, which
  // are refused first, and out stays empty; refused() tells.
  Result<Done, Unmappable> Convert(std::string_view piece, Text& out);
  bool refused() const { return refused_.has_value(); }
  // After the last piece.
  Result<Done, Unmappable> Finish() const;

 private:
  OnUnmappable mode_;
  bool countPlaces_;
  TextPosition place_;  // where the next piece starts
  std::optional<Unmappable> refused_;
};

// Whether utf8 is well-formed and holds characters of Windows-1252 alone,
// so that it converts (in either mode, whole or in pieces) to those
// characters one byte each: found out without converting it, in vector
// steps where the CPU has them, at a fraction of the cost. False for any
// other text, which may still convert (a letter followed by a combining
// accent): UnicodeToText or Utf8Pieces say.
bool HoldsOnlyWindows1252(std::string_view utf8);

}  // namespace vlmax
