// A regular file as input, read in two passes, a piece at a time.
#pragma once

#include <string_view>

#include "cli/streams.h"

namespace vlmax::cli {

// A regular file, in two passes over it, read a piece at a time: the first
// checks it all (CheckFile: every character converts, a code text decodes;
// quick, and made again exactly only when the input is at fault) and notes
// a sum of each piece; the second reads and converts it again piece by
// piece and writes the result as it goes. Between and during the passes,
// the file must stay the one that was checked: the same file, size and time
// of last change before the first pass, after it and after the second; each
// piece there in full and with the sum it had in the first pass, which is
// what notices a change that leaves the size and the time as they were (a
// time only as fine as the file system keeps it, a change made within the
// same tick). Otherwise the program stops with a message, and what it wrote
// to a regular file is cut back. 8-bit text to encode has nothing to
// convert: its first pass only reads it and notes the sums.
//
// What the first pass makes of UTF-8 (the message in 8 bits, or the plain
// text of a code text) is kept when it fits KeptFromAFile and the memory
// the system can spare: the second pass then writes it, converted and
// deciphered once, and only reads the file again for its sums, after
// writing, so that a change made meanwhile is still noticed.
int FromAFile(std::string_view key, bool encode, bool bytes, Output& output);

}  // namespace vlmax::cli
