// The words for the reasons that the lower tiers give as values: why a file
// was refused or cut short (io/key_file_reasons.h), and which character of a
// text was refused, and where (text/convert.h).
//
// Both programs say these in the same words, the window program inside its
// notices (ui/notices.h) and vlmax-cli inside its own messages; vlmax-cli
// does not link ui/, so the words live here, below both. Each is a whole
// template of the catalogue (words/catalogue.h) filled by Format
// (words/format.h); UTF-8.
#pragma once

#include <string>

#include "io/key_file_reasons.h"
#include "text/convert.h"

namespace vlmax {

// A sentence without a full stop that begins with a capital letter (the
// system's own words as they are): "Is a directory", "No such file or
// directory".
std::string ReasonText(const io::FileReason& reason);

// The failure on one line: "'→' (U+2192) at line 2, column 5"; an invisible
// or control character by its code point alone ("U+2028 at line 1, column
// 3"); "an invalid byte sequence at ..." when the input is malformed.
std::string DescribeUnmappable(const Unmappable& where);

}  // namespace vlmax
