// Another program's clipboard text from the bytes it sent, in the encodings
// the desktop receives: a text that cannot be read whole is refused, never
// put into a box in part or with a broken character.
#pragma once

#include <optional>
#include <string_view>

#include "cipher/result.h"
#include "services/desktop_services.h"

namespace vlmax {

// UTF-8 bytes, or where they break: the text tier's one rule, which
// vlmax-cli applies to its input too.
Result<UString, ClipboardUnreadable> TextFromUtf8(std::string_view bytes);

enum class ByteOrder { Little, Big };

// UTF-16 bytes in the order their byte order mark says, the mark no part of
// the text. Without a mark, in the order unmarked when one is given (16-bit
// units that the X server put into this machine's order); when none is, in
// the order in which they decode cleanly, and where both do, the one that
// has more line breaks, tabs and spaces (each of them, read the other way,
// is a character that texts hardly hold: U+0A00, U+0D00, U+0900, U+2000),
// little-endian when that does not tell. A lone surrogate, or a byte left
// over, is no text (NoText).
Result<UString, ClipboardUnreadable> TextFromUtf16(std::string_view bytes, std::optional<ByteOrder> unmarked);

// Latin-1 (ISO 8859-1) bytes, each one character.
UString TextFromLatin1(std::string_view bytes);

}  // namespace vlmax
