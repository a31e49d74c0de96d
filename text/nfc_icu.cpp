// NFC by ICU's normalizer2, which works in one pass over the text. ICU counts
// in int32_t, so a long text goes through it in pieces that each start at a
// normalization boundary: each is normalized on its own, with no size that
// can overflow.
#include "text/nfc.h"

#include <unicode/unorm2.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "text/unicode.h"

namespace vlmax {
namespace {

// Units of one call to ICU, far below what an int32_t counts.
constexpr std::size_t Piece = std::size_t{1} << 24;
constexpr std::size_t MostUnits = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / 2;

const UNormalizer2* Nfc() {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("cannot normalize: ") + u_errorName(status));
  return nfc;
}

// Where the piece that starts at `from` ends: at a normalization boundary
// near `from + Piece`, or at the end.
std::size_t PieceEnd(const UNormalizer2* nfc, std::u16string_view utf16, std::size_t from) {
  if (utf16.size() - from <= Piece) return utf16.size();
  // Back from the wanted end to a character with a boundary before it...
  for (std::size_t at = from + Piece; at > from; --at) {
    const Decoded d = DecodeUtf16(utf16, at);
    if (d.valid && unorm2_hasBoundaryBefore(nfc, static_cast<UChar32>(d.character))) {
      return at;
    }
  }
  // ... or, in a run of combining marks as long as a piece, on to the next.
  for (std::size_t at = from + Piece; at < utf16.size(); ++at) {
    if (at - from > MostUnits) throw std::length_error("text too long to normalize");
    const Decoded d = DecodeUtf16(utf16, at);
    if (d.valid && unorm2_hasBoundaryBefore(nfc, static_cast<UChar32>(d.character))) {
      return at;
    }
  }
  if (utf16.size() - from > MostUnits) throw std::length_error("text too long to normalize");
  return utf16.size();
}

void AppendNormalized(const UNormalizer2* nfc, std::u16string_view piece, std::u16string& out) {
  const auto* source = reinterpret_cast<const UChar*>(piece.data());
  const auto length = static_cast<std::int32_t>(piece.size());  // at most MostUnits
  // Composition mostly shortens a text; a few characters grow.
  std::size_t room = piece.size() + 16;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::size_t at = out.size();
    out.resize(at + room);
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t got = unorm2_normalize(nfc, source, length, reinterpret_cast<UChar*>(out.data() + at),
                                              static_cast<std::int32_t>(room), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && got > 0) {
      out.resize(at);
      room = static_cast<std::size_t>(got);
      continue;
    }
    if (U_FAILURE(status)) {
      out.resize(at);
      throw std::runtime_error(std::string("cannot normalize: ") + u_errorName(status));
    }
    out.resize(at + static_cast<std::size_t>(got));
    return;
  }
  throw std::runtime_error("cannot normalize: the result does not fit");
}

}  // namespace

std::u16string NormalizeNfc(std::u16string_view utf16) {
  const UNormalizer2* nfc = Nfc();
  std::u16string out;
  out.reserve(utf16.size());
  for (std::size_t from = 0; from < utf16.size();) {
    const std::size_t end = PieceEnd(nfc, utf16, from);
    AppendNormalized(nfc, utf16.substr(from, end - from), out);
    from = end;
  }
  return out;
}

}  // namespace vlmax
