/*
 * Converts between the program's one-byte text and UTF-8 or UTF-16, and between those two
 * directly. The byte side rests on ByteToUnicode and UnicodeToByte, which read the same table in
 * opposite directions, so a byte survives the round trip. Conversions into bytes decode one
 * character at a time and pass it to a Collector, which maps it, remembers the first that has no
 * byte and says whether to go on. Conversions between UTF-8 and UTF-16 run to the end of their
 * input and put U+FFFD for each broken piece.
 */
#include "cipher/text.h"

#include <array>
#include <cstdio>

namespace vlmax {
namespace {

// Windows-1252 bytes 0x80 to 0x9F. The unassigned bytes keep their C1 value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Builds on one character at a time, tracking line and column for reports.
class Collector {
 public:
  // A character takes at least one input unit and gives at most one byte, so the input length is
  // enough room.
  explicit Collector(OnUnmappable mode, std::size_t reserve) : mode_(mode) { result_.text.reserve(reserve); }

  // Returns false when the conversion has to stop.
  bool Add(char32_t ch, std::size_t offset, bool invalid) {
    std::optional<unsigned char> byte;
    // A broken sequence may leave a partial value in ch that would map to a real byte: a lone C3
    // leaves 3. Skipping the lookup sends it down the no-byte path.
    if (!invalid) byte = UnicodeToByte(ch);
    if (byte) {
      result_.text.push_back(static_cast<char>(*byte));
    } else {
      if (!result_.unmappable) {
        result_.unmappable = Unmappable{invalid ? char32_t{0xFFFD} : ch, invalid, line_, column_, offset};
      }
      // In Report mode the caller gets the whole text or none of it; otherwise the character is
      // left out and the conversion goes on.
      if (mode_ == OnUnmappable::Report) {
        result_.text.clear();
        return false;
      }
    }
    // Moves on only after the character was handled, so a report names its own place and not the
    // next one.
    Advance(ch);
    return true;
  }

  TextConversion Take() { return std::move(result_); }

 private:
  // CR, LF and CR LF each end one line: in CR LF the CR counts it and afterCr_ keeps the LF from
  // counting it again. Columns count characters, not bytes or 16-bit units.
  void Advance(char32_t ch) {
    if (ch == U'\n') {
      if (!afterCr_) ++line_;
      column_ = 1;
      afterCr_ = false;
    } else if (ch == U'\r') {
      ++line_;
      column_ = 1;
      afterCr_ = true;
    } else {
      ++column_;
      afterCr_ = false;
    }
  }

  OnUnmappable mode_;
  TextConversion result_;
  std::size_t line_ = 1;
  std::size_t column_ = 1;
  bool afterCr_ = false;
};

// Writes the shortest form and checks nothing, so callers must replace surrogates first. U+20AC
// takes the third branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

// The character that starts at utf8[i]; moves i past it. A byte sequence that
// is not valid UTF-8 sets invalid and moves i past its first byte, or past the
// bytes that belong to it.
char32_t NextUtf8(std::string_view utf8, std::size_t& i, bool& invalid) {
  const std::size_t n = utf8.size();
  const auto b0 = static_cast<unsigned char>(utf8[i]);
  char32_t ch = 0;
  std::size_t extra = 0;
  char32_t min = 0;
  invalid = false;
  if (b0 < 0x80) {
    ch = b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    // min is the smallest value that needs this many bytes; the check at the end uses it to refuse
    // overlong forms such as E0 80 80.
    ch = b0 & 0x1Fu; extra = 1; min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    ch = b0 & 0x0Fu; extra = 2; min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    ch = b0 & 0x07u; extra = 3; min = 0x10000;
  } else {
    invalid = true;  // a byte that never starts a character
  }
  // The first byte is passed even when invalid, so the callers' loops always move on.
  ++i;
  for (std::size_t k = 0; k < extra && !invalid; ++k) {
    // A byte that does not continue the sequence is not consumed, so it can start the next
    // character: C3 41 is one broken piece, then A.
    if (i >= n || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      invalid = true;
      break;
    }
    ch = (ch << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3Fu);
    ++i;
  }
  // Checked once the bytes are consumed, so ED A0 80, which decodes to the surrogate D800, counts
  // as one broken piece and not three.
  if (!invalid && (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))) invalid = true;
  return ch;
}

}  // namespace

char32_t ByteToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80u];
  return byte;
}

std::optional<unsigned char> UnicodeToByte(char32_t ch) {
  // Codes 0x80 to 0x9F must go through the table: 0x81 is found there as itself, but 0x80 is not,
  // because that byte means U+20AC.
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<unsigned char>(ch);
  for (unsigned i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == ch) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

std::u16string TextToUtf16(std::string_view text) {
  std::u16string out;
  // Every table value fits 16 bits, so each byte gives exactly one unit.
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out[i] = static_cast<char16_t>(ByteToUnicode(static_cast<unsigned char>(text[i])));
  }
  return out;
}

std::string TextToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      AppendUtf8(out, ByteToUnicode(byte));
    }
  }
  return out;
}

TextConversion Utf16ToText(std::u16string_view unicode, OnUnmappable mode) {
  Collector collector(mode, unicode.size());
  for (std::size_t i = 0; i < unicode.size(); ++i) {
    char32_t ch = unicode[i];
    bool invalid = false;
    std::size_t at = i;
    if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < unicode.size() && unicode[i + 1] >= 0xDC00 &&
        unicode[i + 1] <= 0xDFFF) {
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      ch = 0x10000 + ((ch - 0xD800) << 10) + (unicode[i + 1] - 0xDC00u);
      ++i;
    } else if (ch >= 0xD800 && ch <= 0xDFFF) {
      invalid = true;  // a lone surrogate
    }
    if (!collector.Add(ch, at, invalid)) break;
  }
  return collector.Take();
}

TextConversion Utf8ToText(std::string_view utf8, OnUnmappable mode) {
  Collector collector(mode, utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // Kept before NextUtf8 moves i, so the offset is that of the character's first byte.
    const std::size_t at = i;
    bool invalid = false;
    const char32_t ch = NextUtf8(utf8, i, invalid);
    if (!collector.Add(ch, at, invalid)) break;
  }
  return collector.Take();
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    bool invalid = false;
    char32_t ch = NextUtf8(utf8, i, invalid);
    // Must come before the split below, since an invalid sequence can leave a value above
    // 0x10FFFF, which has no surrogate pair.
    if (invalid) ch = 0xFFFD;
    if (ch >= 0x10000) {
      ch -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (ch >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (ch & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(ch));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t ch = utf16[i];
    if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      ch = 0x10000 + ((ch - 0xD800) << 10) + (utf16[i + 1] - 0xDC00u);
      ++i;
    } else if (ch >= 0xD800 && ch <= 0xDFFF) {
      // A lone surrogate has no valid UTF-8 form, and AppendUtf8 would encode it unchecked.
      ch = 0xFFFD;
    }
    AppendUtf8(out, ch);
  }
  return out;
}

std::string CodePointName(char32_t ch) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ch));
  return buf;
}

std::string Utf8Of(char32_t ch) {
  std::string out;
  AppendUtf8(out, ch);
  return out;
}

std::string DescribeUnmappable(const Unmappable& where) {
  // Built by appending: GCC 12 warns wrongly (-Wrestrict) about chains of
  // operator+ on strings when optimizing.
  std::string what;
  // No character was decoded here, so there is none to quote.
  if (where.invalidEncoding) {
    what.append("an invalid byte sequence");
  } else if (where.character >= 0x20 && where.character != 0x7F &&
             !(where.character >= 0x80 && where.character < 0xA0)) {
    what.append("'").append(Utf8Of(where.character)).append("' (");
    what.append(CodePointName(where.character)).append(")");
  } else {
    // Control characters such as U+0080 are named by code alone, since they would not show between
    // quotes.
    what.append(CodePointName(where.character));
  }
  what.append(" at line ").append(std::to_string(where.line));
  what.append(", column ").append(std::to_string(where.column));
  return what;
}

}  // namespace vlmax
