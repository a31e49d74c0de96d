// Unicode normalization form C, from the platform: ICU on Linux, the system's
// NormalizeString on Windows, String.prototype.normalize in a browser. The
// build chooses one; text/CMakeLists.txt says which.
#pragma once

#include <string>
#include <string_view>

namespace vlmax {

// utf16 in normalization form C (canonical composition), so that "e" followed
// by U+0301 becomes "é". utf16 must be well-formed (no lone surrogate). Takes
// time linear in the length, for any length; throws std::length_error only
// where the platform cannot go on (a run of 2^30 combining marks with no
// boundary for ICU, 2^31 - 1 units for the system's NormalizeString) and
// std::runtime_error when the platform fails.
std::u16string NormalizeNfc(std::u16string_view utf16);

}  // namespace vlmax
