#include "text/convert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

#include "text/escape.h"
#include "text/latin1_blocks.h"
#include "text/nfc.h"
#include "text/position.h"
#include "text/unicode.h"
#include "text/windows1252.h"

namespace vlmax {
namespace {

// Every character of Windows-1252 is in NFC, never combines with a character
// before it and has combining class 0: a normalization boundary stands in
// front of each. So a text is normalized piece by piece, each piece running
// from the last such character before a character without a byte up to the
// next such character, and what lies between the pieces is normalized already.
// A piece is at least this many code units long, so that a text with many
// characters without a byte costs few calls.
constexpr std::size_t MinPiece = 4096;

inline Decoded Decode(std::string_view in, std::size_t at) { return DecodeUtf8(in, at); }
inline Decoded Decode(std::u16string_view in, std::size_t at) { return DecodeUtf16(in, at); }

// Code units that are ASCII, eight at a time: how many from at on.
inline std::size_t AsciiRun(std::string_view in, std::size_t at, std::size_t limit) {
  std::size_t i = at;
  while (limit - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, in.data() + i, 8);
    if (word & 0x8080808080808080u) break;
    i += 8;
  }
  return i - at;
}
inline std::size_t AsciiRun(std::u16string_view, std::size_t, std::size_t) { return 0; }

template <class Unit>
class Converter {
 public:
  using View = std::basic_string_view<Unit>;

  // With countPlaces, every place is counted even where nothing is to be
  // reported.
  Converter(View in, OnUnmappable mode, bool countPlaces = false, Text reuse = {})
      : in_(in),
        limit_(in.size()),
        stopAtUnmappable_(mode == OnUnmappable::Report),
        countPlaces_(countPlaces || mode == OnUnmappable::Report),
        out_(std::move(reuse)) {}

  // A character without a byte was left out.
  bool dropped() const { return dropped_; }

  Result<Text, Unmappable> Run() {
    out_.resize(limit_);
    std::size_t i = 0;
    while (i < limit_) {
      i = Direct(i);
      if (i == limit_) break;
      if (!Decode(in_, i).valid) {
        Malformed(i);
        break;
      }
      // A malformed input is refused whatever else it holds: before a
      // character without a byte can be reported, the rest is checked, once.
      if (stopAtUnmappable_ && !restChecked_) {
        restChecked_ = true;
        if (const std::size_t m = FindMalformed(in_.substr(i)); m != View::npos) Malformed(i + m);
      }
      if (std::optional<Unmappable> refused = Piece(i)) return Fail(*refused);
      i = pieceEnd_;
    }
    if (malformed_ != View::npos) return Fail(MalformedAt(malformed_));
    out_.resize(written_);
    return std::move(out_);
  }

 private:
  // Converts characters that have a byte, from at on; returns where the first
  // one without a byte or the first malformed sequence starts (or limit_).
  std::size_t Direct(std::size_t at) {
    // The state in locals: the compiler cannot know that the writes through
    // out leave the members alone.
    std::size_t i = at;
    std::size_t w = written_;
    std::size_t last = last_;
    char* const out = out_.data();
    std::size_t nextBlock = i;  // where the vector blocks are tried next
    while (i < limit_) {
      if constexpr (sizeof(Unit) == 1) {
        if (i >= nextBlock) {
          char* o = out + w;
          std::size_t lastStart = 0;
          const std::size_t done = detail::Latin1FromUtf8(
              reinterpret_cast<const unsigned char*>(in_.data() + i), limit_ - i, o, lastStart);
          // The vectors stop before a character they cannot take: it goes
          // one by one, and the vectors go on after it.
          nextBlock = i + done + 1;
          if (done > 0) {
            w = static_cast<std::size_t>(o - out);
            last = i + lastStart;
            i += done;
            continue;
          }
        }
      }
      const char32_t unit = static_cast<std::make_unsigned_t<Unit>>(in_[i]);
      if (unit < 0x80) {
        if (const std::size_t ascii = AsciiRun(in_, i, limit_); ascii > 0) {
          std::memcpy(out + w, in_.data() + i, ascii);
          w += ascii;
          i += ascii;
          last = i - 1;
          continue;
        }
        out[w++] = static_cast<char>(unit);
        last = i++;
        continue;
      }
      if constexpr (sizeof(Unit) == 1) {
        // Two bytes of Latin-1 (every code letter is one): the byte is the
        // code point.
        if ((unit & 0xFE) == 0xC2 && i + 1 < limit_) {
          const unsigned next = static_cast<unsigned char>(in_[i + 1]);
          const unsigned ch = ((unit & 0x1Fu) << 6) | (next & 0x3Fu);
          if ((next & 0xC0) == 0x80 && ch >= 0xA0) {
            out[w++] = static_cast<char>(ch);
            last = i;
            i += 2;
            continue;
          }
        }
      }
      const Decoded d = Decode(in_, i);
      if (!d.valid) break;
      if (d.character >= 0xA0 && d.character <= 0xFF) {  // Latin-1: the byte is the code point
        out[w++] = static_cast<char>(d.character);
      } else if (const std::optional<unsigned char> byte = UnicodeToByte(d.character)) {
        out[w++] = static_cast<char>(*byte);
      } else {
        break;
      }
      last = i;
      i += d.length;
    }
    written_ = w;
    last_ = last;
    return i;
  }

  // Normalizes and converts the piece around the character without a byte
  // at `at`; gives the failure when it is to be reported.
  std::optional<Unmappable> Piece(std::size_t at) {
    // The character before, converted already, may combine with what follows.
    std::size_t start = at;
    if (last_ != View::npos && last_ >= pieceEnd_) {
      start = last_;
      --written_;
    }
    std::size_t end = at;
    while (end < limit_) {
      const Decoded d = Decode(in_, end);
      if (!d.valid) {
        Malformed(end);
        break;
      }
      if (end - start >= MinPiece && UnicodeToByte(d.character)) break;
      end += d.length;
    }
    if (countPlaces_) CountUpTo(start);

    std::u16string transcoded;
    std::u16string_view piece;
    if constexpr (sizeof(Unit) == 2) {
      piece = in_.substr(start, end - start);
    } else {
      transcoded = Utf8ToUtf16(in_.substr(start, end - start));
      piece = transcoded;
    }
    const std::u16string normalized = NormalizeNfc(piece);
    if (out_.size() < written_ + normalized.size()) out_.resize(written_ + normalized.size());
    for (std::size_t k = 0; k < normalized.size();) {
      const Decoded d = DecodeUtf16(normalized, k);
      k += d.length;
      if (const std::optional<unsigned char> byte = UnicodeToByte(d.character)) {
        out_[written_++] = static_cast<char>(*byte);
      } else if (stopAtUnmappable_) {
        return Unmappable{d.character, false, place_.line(), place_.column()};
      } else {
        dropped_ = true;
      }
      if (countPlaces_) place_.Advance(d.character);
    }
    counted_ = end;
    pieceEnd_ = end;
    last_ = View::npos;
    return std::nullopt;
  }

  // The input is malformed from `at` on: only what comes before it still
  // counts, for the place.
  void Malformed(std::size_t at) {
    malformed_ = at;
    limit_ = at;
    stopAtUnmappable_ = false;
  }

  // The failure for a malformed sequence at `at`. Places are counted on the
  // way when a character without a byte might have been reported; else they
  // are counted now, once more from the start.
  Unmappable MalformedAt(std::size_t at) {
    TextPosition place;
    if (countPlaces_) {
      CountUpTo(at);
      place = place_;
    } else {
      Converter counter(in_.substr(0, at), OnUnmappable::Drop, true);
      (void)counter.Run();
      counter.CountUpTo(at);
      place = counter.place_;
    }
    return Unmappable{0xFFFD, true, place.line(), place.column()};
  }

  // Brings place_ to in_[to], over text that is in NFC already.
  void CountUpTo(std::size_t to) {
    for (std::size_t i = counted_; i < to;) {
      const Decoded d = Decode(in_, i);
      place_.Advance(d.character);
      i += d.length;
    }
    counted_ = to;
  }

  View in_;
  std::size_t limit_;  // the end, or where the input is found malformed
  std::size_t malformed_ = View::npos;
  bool restChecked_ = false;  // no malformed sequence lies beyond the first piece
  bool stopAtUnmappable_;
  bool countPlaces_;
  bool dropped_ = false;
  Text out_;
  std::size_t written_ = 0;
  std::size_t last_ = View::npos;  // where the last character converted directly starts
  std::size_t pieceEnd_ = 0;       // where the last normalized piece ends
  TextPosition place_;             // the place of in_[counted_]
  std::size_t counted_ = 0;
};

}  // namespace

Result<Text, Unmappable> UnicodeToText(std::u16string_view utf16, OnUnmappable mode) {
  return Converter<char16_t>(utf16, mode).Run();
}

Result<Text, Unmappable> UnicodeToText(std::string_view utf8, OnUnmappable mode) {
  return Converter<char>(utf8, mode).Run();
}

namespace {

// A place counted from the start of a piece, as a place in the whole input.
Unmappable InWhole(const TextPosition& pieceStart, Unmappable where) {
  if (where.line == 1) where.column += pieceStart.column() - 1;
  where.line += pieceStart.line() - 1;
  return where;
}

// Steps over a well-formed piece as its normalized characters.
void AdvanceOverPiece(TextPosition& place, std::string_view utf8) {
  const std::size_t end = std::min(FindMalformed(utf8), utf8.size());
  const std::u16string nfc = NormalizeNfc(Utf8ToUtf16(utf8.substr(0, end)));
  for (std::size_t k = 0; k < nfc.size();) {
    const Decoded d = DecodeUtf16(nfc, k);
    place.Advance(d.character);
    k += d.length;
  }
}

}  // namespace

std::size_t Utf8Pieces::CutBefore(std::string_view utf8) {
  for (std::size_t at = utf8.size(); at-- > 0;) {
    const auto byte = static_cast<unsigned char>(utf8[at]);
    if ((byte & 0xC0) == 0x80) continue;  // inside a character
    if (byte < 0x80) {
      if (byte != '\n') return at;
      continue;
    }
    const Decoded d = DecodeUtf8(utf8, at);
    if (d.valid && UnicodeToByte(d.character)) return at;
  }
  return 0;
}

Result<Done, Unmappable> Utf8Pieces::Convert(std::string_view piece, Text& out) {
  const bool checking = refused_.has_value();
  Converter<char> converter(piece, checking ? OnUnmappable::Drop : mode_, false, std::move(out));
  Result<Text, Unmappable> converted = converter.Run();
  if (!converted) {
    const Unmappable where = InWhole(place_, converted.error());
    out.clear();
    if (where.invalidEncoding) return Fail(where);
    // A character without a byte: reported at the end, unless the rest of
    // the input turns out to be malformed, which is refused first.
    refused_ = where;
    if (countPlaces_) AdvanceOverPiece(place_, piece);
    return Done{};
  }
  out = std::move(*converted);
  if (countPlaces_ && converter.dropped()) {
    AdvanceOverPiece(place_, piece);
  } else if (countPlaces_) {
    place_.AdvanceOver(out);  // the normalized characters, one byte each
  }
  if (checking) out.clear();
  return Done{};
}

Result<Done, Unmappable> Utf8Pieces::Finish() const {
  if (refused_) return Fail(*refused_);
  return Done{};
}

bool HoldsOnlyWindows1252(std::string_view utf8) {
  const auto* const in = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  std::size_t nextBlock = 0;  // where the vector blocks are tried next
  while (i < n) {
    if (i >= nextBlock) {
      i += detail::Windows1252InUtf8(in + i, n - i);
      // They stop before a character they cannot take: it is looked at
      // here, and the blocks go on after it.
      nextBlock = i + 1;
      if (i == n) break;
    }
    if (in[i] < 0x80) {
      i += std::max<std::size_t>(AsciiRun(utf8, i, n), 1);
      continue;
    }
    const Decoded d = DecodeUtf8(utf8, i);
    if (!d.valid || !UnicodeToByte(d.character)) return false;
    i += d.length;
  }
  return true;
}

}  // namespace vlmax
