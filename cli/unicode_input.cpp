#include "cli/unicode_input.h"

#include <QByteArrayView>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace vlmax::cli {
namespace {

bool IsAscii(std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080u) return false;
  }
  for (; p != end; ++p) {
    if (static_cast<unsigned char>(*p) & 0x80u) return false;
  }
  return true;
}

// Line and column as the codec counts them: a line ends after LF, and after
// CR when no LF follows; columns count Unicode characters.
struct Place {
  std::size_t line = 1;
  std::size_t column = 1;
  bool afterCr = false;

  void Advance(char32_t ch) {
    if (ch == U'\n') {
      if (!afterCr) ++line;
      column = 1;
      afterCr = false;
    } else if (ch == U'\r') {
      ++line;
      column = 1;
      afterCr = true;
    } else {
      ++column;
      afterCr = false;
    }
  }
};

// Reads the character at utf8[i] of text known to be valid UTF-8 and moves i
// past it.
char32_t NextCodePoint(std::string_view utf8, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(utf8[i++]);
  if (b0 < 0x80) return b0;
  std::size_t extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
  char32_t ch = b0 & (0x3Fu >> extra);
  while (extra-- > 0) ch = (ch << 6) | (static_cast<unsigned char>(utf8[i++]) & 0x3Fu);
  return ch;
}

Unmappable InvalidAt(std::string_view utf8, std::size_t offset) {
  Place place;
  for (std::size_t i = 0; i < offset;) place.Advance(NextCodePoint(utf8, i));
  return Unmappable{0xFFFD, true, place.line, place.column, offset};
}

const std::unordered_set<char32_t>& SecondsOfCompositions() {
  static const std::unordered_set<char32_t> seconds = [] {
    std::unordered_set<char32_t> s;
    for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
      if (QChar::decompositionTag(ch) != QChar::Canonical) continue;
      const auto d = QChar::decomposition(ch).toUcs4();
      if (d.size() >= 2) s.insert(d[1]);
    }
    // Hangul syllables compose by rule: a leading consonant with a vowel, and
    // that pair with a trailing consonant.
    for (char32_t v = 0x1161; v <= 0x1175; ++v) s.insert(v);
    for (char32_t t = 0x11A8; t <= 0x11C2; ++t) s.insert(t);
    return s;
  }();
  return seconds;
}

// Every character as it is; a byte order mark at the start included.
QString FromCodePoints(const std::vector<char32_t>& chars) {
  QString s;
  for (char32_t ch : chars) {
    if (ch >= 0x10000) {
      s.append(QChar(QChar::highSurrogate(ch)));
      s.append(QChar(QChar::lowSurrogate(ch)));
    } else {
      s.append(QChar(static_cast<char16_t>(ch)));
    }
  }
  return s;
}

std::vector<char32_t> ToCodePoints(const QString& s) {
  const QList<uint> ucs4 = s.toUcs4();
  return {ucs4.begin(), ucs4.end()};
}

// The column (and byte offset) in the input of the character that put a
// character without a byte at (line, column) of the normalized text: the
// start of the normalization segment it came from.
void PlaceInInput(std::string_view utf8, Unmappable& where) {
  Place place;
  std::size_t i = 0;
  while (i < utf8.size() && place.line < where.line) {
    place.Advance(NextCodePoint(utf8, i));
  }
  // Normalization never joins a line break with anything, so the line starts
  // a segment and the normalized text has the same lines.
  Place normalized = place;
  std::vector<char32_t> segment;
  while (i < utf8.size()) {
    const std::size_t start = i;
    const std::size_t startColumn = place.column;
    segment.clear();
    segment.push_back(NextCodePoint(utf8, i));
    place.Advance(segment.back());
    while (i < utf8.size()) {
      std::size_t next = i;
      const char32_t ch = NextCodePoint(utf8, next);
      if (StartsNormalizationSegment(ch)) break;
      segment.push_back(ch);
      place.Advance(ch);
      i = next;
    }
    const bool plain = segment.size() == 1 && UnicodeToByte(segment[0]).has_value();
    const std::vector<char32_t> out =
        plain ? segment : ToCodePoints(FromCodePoints(segment).normalized(QString::NormalizationForm_C));
    // As long as normalization left the segment as it was, each character
    // stands where it stood; from the first change on, the characters are
    // those of the letter that starts the segment.
    std::size_t unchanged = 0;
    while (unchanged < out.size() && unchanged < segment.size() && out[unchanged] == segment[unchanged]) ++unchanged;
    for (std::size_t k = 0; k < out.size(); ++k) {
      if (normalized.line == where.line && normalized.column == where.column) {
        where.column = startColumn + (k < unchanged ? k : 0);
        where.offset = start;
        if (k < unchanged) {
          for (std::size_t m = 0; m < k; ++m) where.offset += Utf8Of(segment[m]).size();
        }
        return;
      }
      normalized.Advance(out[k]);
    }
    if (normalized.line > where.line) break;
  }
}

}  // namespace

bool StartsNormalizationSegment(char32_t ch) {
  if (ch > 0x10FFFF) return false;
  char32_t first = ch;
  while (QChar::decompositionTag(first) == QChar::Canonical) {
    first = QChar::decomposition(first).toUcs4().front();
  }
  const auto& seconds = SecondsOfCompositions();
  return QChar::combiningClass(ch) == 0 && QChar::combiningClass(first) == 0 && !seconds.contains(ch) &&
         !seconds.contains(first);
}

std::optional<std::size_t> FirstInvalidUtf8(std::string_view utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if (word & 0x8080808080808080u) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned b0 = s[i];
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra;
    char32_t ch;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      extra = 1; ch = b0 & 0x1Fu; min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      extra = 2; ch = b0 & 0x0Fu; min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      extra = 3; ch = b0 & 0x07u; min = 0x10000;
    } else {
      return i;
    }
    if (n - i <= extra) return i;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0u) != 0x80u) return i;
      ch = (ch << 6) | (s[i + k] & 0x3Fu);
    }
    if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return i;
    i += extra + 1;
  }
  return std::nullopt;
}

InputText Utf8InputToText(std::string_view utf8, OnUnmappable mode) {
  if (IsAscii(utf8)) return {Text(utf8), std::nullopt};

  // Every Windows-1252 character starts a normalization segment and is its
  // own normal form, so a text made only of them is already in NFC, and the
  // codec alone gives the answer.
  auto direct = Utf8ToText(utf8, OnUnmappable::Report);
  if (direct.ok()) return {std::move(direct.text), std::nullopt};
  if (direct.unmappable->invalidEncoding) return {{}, direct.unmappable};
  const std::size_t checkedUpTo = direct.unmappable->offset;
  if (auto bad = FirstInvalidUtf8(utf8.substr(checkedUpTo))) return {{}, InvalidAt(utf8, checkedUpTo + *bad)};

  // A byte order mark is a character like any other: keep it.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
  const QString normalized =
      QString(decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size()))))
          .normalized(QString::NormalizationForm_C);
  auto converted = Utf16ToText(
      std::u16string_view(reinterpret_cast<const char16_t*>(normalized.utf16()), static_cast<std::size_t>(normalized.size())),
      mode);
  if (mode == OnUnmappable::Drop || converted.ok()) return {std::move(converted.text), std::nullopt};
  Unmappable where = *converted.unmappable;
  PlaceInInput(utf8, where);
  return {{}, where};
}

std::string TextToUtf8Output(std::string_view text) {
  struct Entry {
    std::array<char, 4> bytes;
    std::size_t length;
  };
  static const std::array<Entry, 256> table = [] {
    std::array<Entry, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
      const std::string utf8 = TextToUtf8(std::string(1, static_cast<char>(b)));
      t[b].length = utf8.size();
      std::memcpy(t[b].bytes.data(), utf8.data(), utf8.size());
    }
    return t;
  }();
  std::size_t length = 0;
  for (char c : text) length += table[CharCode(c)].length;
  // Three bytes of room behind the end, so that every character can be
  // copied as four bytes.
  std::string out(length + 3, '\0');
  char* w = out.data();
  for (char c : text) {
    const Entry& e = table[CharCode(c)];
    std::memcpy(w, e.bytes.data(), 4);
    w += e.length;
  }
  out.resize(length);
  return out;
}

}  // namespace vlmax::cli
