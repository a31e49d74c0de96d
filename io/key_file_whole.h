// What the key-file readers of both platforms share once the file is open
// and known to be a regular file: the one loop that reads it whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "cipher/result.h"
#include "io/key_file.h"
#include "io/key_file_reasons.h"

namespace vlmax::io {

inline Failed<KeyFileError> KeyFileFailed(KeyFileFailure failure, FileReason reason) {
  return Fail(KeyFileError{failure, std::move(reason)});
}
// The system's own words for the failure.
inline Failed<KeyFileError> KeyFileFailed(KeyFileFailure failure, std::string systemWords) {
  return KeyFileFailed(failure, SystemFailure(std::move(systemWords)));
}

// Reads a file that the system says holds `expected` bytes. The buffer starts
// one byte larger, so that the read which finds the end needs no room of its
// own; it grows only when the file grows, and never past one byte more than
// KeyFileLimit, so memory stays within the limit whatever the file does
// meanwhile. Reads go in steps of at most 1 MiB, so that growth is noticed at
// the limit and not after it.
//
// readSome(at, most) gives Result<std::size_t, std::string>: the bytes read
// (0 at the end) or the system's reason. shrank(size) tells, after the end,
// whether the file itself is now shorter than `expected`.
template <class ReadSome, class Shrank>
Result<std::string, KeyFileError> ReadWholeKeyFile(std::uint64_t expected, ReadSome readSome, Shrank shrank) {
  if (expected > KeyFileLimit) return KeyFileFailed(KeyFileFailure::TooLarge, TooLargeReason(expected));
  constexpr std::size_t Step = std::size_t{1} << 20;
  constexpr auto Room = static_cast<std::size_t>(KeyFileLimit) + 1;
  std::string bytes(static_cast<std::size_t>(expected) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) {
      if (size == Room) return KeyFileFailed(KeyFileFailure::TooLarge, GrewTooLargeReason());
      bytes.resize(std::min(Room, 2 * size));
    }
    auto got = readSome(bytes.data() + size, std::min(Step, bytes.size() - size));
    if (!got) return KeyFileFailed(KeyFileFailure::CannotRead, got.error());
    if (*got == 0) break;
    size += *got;
  }
  if (size > KeyFileLimit) return KeyFileFailed(KeyFileFailure::TooLarge, GrewTooLargeReason());
  if (shrank(size)) return KeyFileFailed(KeyFileFailure::CannotRead, ShrankReason(expected, size));
  bytes.resize(size);
  return bytes;
}

}  // namespace vlmax::io
