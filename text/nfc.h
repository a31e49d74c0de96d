// Unicode normalization form C, from the platform: ICU on Linux, the system's
// NormalizeString on Windows, String.prototype.normalize in a browser. The
// build chooses one; text/CMakeLists.txt says which.
#pragma once

#include <string>
#include <string_view>

namespace vlmax {

// utf16 in normalization form C (canonical composition), so that "e" followed
// by U+0301 becomes "é". utf16 must be well-formed (no lone surrogate). Takes
// time linear in the length; throws std::length_error beyond 2^31 - 1 units.
std::u16string NormalizeNfc(std::u16string_view utf16);

}  // namespace vlmax
