// What the streams do alike on every system, over streams_posix.cpp or
// streams_win32.cpp.
#include "cli/streams.h"

#include <algorithm>

namespace vlmax::cli {

Result<std::string_view, std::string> FileInPieces::Read(std::size_t at, std::size_t length) {
  if (buffer_.size() < length) buffer_.resize(length);
  // The same piece made longer: only the new part is read.
  std::size_t got = at == readAt_ ? std::min(readLength_, length) : 0;
  readAt_ = at;
  readLength_ = 0;
  while (got < length) {
    const Result<std::size_t, std::string> n = ReadSome(at + got, buffer_.data() + got, length - got);
    if (!n) return Fail(n.error());
    got += *n;
  }
  readLength_ = length;
  return std::string_view(buffer_.data(), length);
}

}  // namespace vlmax::cli
