/*
 * Turns clipboard bytes into UTF-16 text, whole or not at all. UTF-8 is checked before it is
 * converted. UTF-16 is put together in one byte order, or in both for comparison, and then
 * searched for lone surrogates. Latin-1 cannot fail, as each byte is a character.
 */
#include "desktop/qt/clipboard_bytes.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "text/convert.h"
#include "text/unicode.h"

namespace vlmax {
namespace {

// The bytes 20 AC give U+20AC in big-endian order and U+AC20 in little-endian. An odd last byte
// would be dropped, so the caller refuses odd sizes first.
UString InOrder(std::string_view bytes, ByteOrder order) {
  UString text;
  text.reserve(bytes.size() / 2);
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    text.push_back(
        static_cast<char16_t>(order == ByteOrder::Big ? first << 8 | second : second << 8 | first));
  }
  return text;
}

std::size_t Blanks(const UString& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\t' || c == u' ';
  }));
}

bool Clean(const UString& text) { return FindMalformed(text) == std::u16string_view::npos; }

}  // namespace

Result<UString, ClipboardUnreadable> TextFromUtf8(std::string_view bytes) {
  if (FindMalformed(bytes) == std::string_view::npos) return Utf8ToUtf16(bytes);
  // Run only for its error, which carries the line and column of the break.
  Result<Text, Unmappable> converted = UnicodeToText(bytes, OnUnmappable::Drop);
  ClipboardUnreadable broken{ClipboardUnreadable::Why::Malformed};
  if (!converted) {
    broken.line = converted.error().line;
    broken.column = converted.error().column;
  }
  return Fail(broken);
}

Result<UString, ClipboardUnreadable> TextFromUtf16(std::string_view bytes,
                                                   std::optional<ByteOrder> unmarked) {
  const ClipboardUnreadable unreadable{ClipboardUnreadable::Why::NoText};
  if (bytes.size() % 2 != 0) return Fail(unreadable);
  std::optional<ByteOrder> order = unmarked;
  if (bytes.starts_with("\xFE\xFF")) {
    order = ByteOrder::Big;
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFF\xFE")) {
    order = ByteOrder::Little;
    bytes.remove_prefix(2);
  }
  if (order) {
    UString text = InOrder(bytes, *order);
    if (!Clean(text)) return Fail(unreadable);
    return text;
  }
  UString little = InOrder(bytes, ByteOrder::Little);
  UString big = InOrder(bytes, ByteOrder::Big);
  const bool littleClean = Clean(little), bigClean = Clean(big);
  // For "a b" sent big-endian, little-endian gives U+6100 U+2000 U+6200 with no blanks against
  // one, so big is returned.
  if (littleClean && (!bigClean || Blanks(little) >= Blanks(big))) return little;
  if (bigClean) return big;
  return Fail(unreadable);
}

UString TextFromLatin1(std::string_view bytes) {
  UString text(bytes.size(), u'\0');
  std::transform(bytes.begin(), bytes.end(), text.begin(),
                 [](char b) { return static_cast<char16_t>(static_cast<unsigned char>(b)); });
  return text;
}

}  // namespace vlmax
