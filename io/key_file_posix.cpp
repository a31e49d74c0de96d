#include "io/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "io/key_file_reasons.h"
#include "io/system.h"

namespace vlmax::io {
namespace {

// Read in steps of this size, so that a file that grows is noticed at the
// limit, not after it.
constexpr std::size_t ReadStep = std::size_t{1} << 20;

NodeKind KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return NodeKind::Directory;
  if (S_ISFIFO(mode)) return NodeKind::NamedPipe;
  if (S_ISCHR(mode)) return NodeKind::CharacterDevice;
  if (S_ISBLK(mode)) return NodeKind::BlockDevice;
  if (S_ISSOCK(mode)) return NodeKind::Socket;
  return NodeKind::Other;
}

Failed<KeyFileError> Failure(KeyFileFailure failure, std::string reason) {
  return Fail(KeyFileError{failure, std::move(reason)});
}

}  // namespace

Result<std::string, KeyFileError> ReadKeyFile(const NativePath& path) {
  // The system would see the name cut at its first NUL, and so another file.
  if (path.find('\0') != NativePath::npos) return Failure(KeyFileFailure::CannotOpen, "The name holds a NUL character");

  // Without O_NONBLOCK opening a named pipe waits for a writer, without
  // O_NOCTTY a terminal could become the program's controlling terminal.
  // Only a regular file is read, so neither flag matters once it is open.
  const int fd = RetryOnInterrupt([&] { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) {
    const int error = errno;
    // A socket, or a device without its driver, cannot be opened at all
    // (ENXIO, "No such device or address"); the user learns what it is.
    struct stat status {};
    if (error == ENXIO && stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      return Failure(KeyFileFailure::NotAFile, NotAFileReason(KindOf(status.st_mode)));
    }
    return Failure(error == ENOENT ? KeyFileFailure::Missing : KeyFileFailure::CannotOpen, SystemReason(error));
  }
  const Descriptor file(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0) return Failure(KeyFileFailure::CannotRead, SystemReason(errno));
  if (!S_ISREG(status.st_mode)) return Failure(KeyFileFailure::NotAFile, NotAFileReason(KindOf(status.st_mode)));
  const auto expected = static_cast<std::uint64_t>(status.st_size);
  if (expected > KeyFileLimit) return Failure(KeyFileFailure::TooLarge, TooLargeReason(expected));

  // One byte more than the file holds lets the read that finds the end do so
  // without growing; a file that grows gets room up to one byte past the limit.
  constexpr auto Room = static_cast<std::size_t>(KeyFileLimit) + 1;
  std::string bytes(static_cast<std::size_t>(expected) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) {
      if (size == Room) return Failure(KeyFileFailure::TooLarge, GrewTooLargeReason());
      bytes.resize(std::min(Room, 2 * size));
    }
    const ssize_t got = RetryOnInterrupt(
        [&] { return read(fd, bytes.data() + size, std::min(ReadStep, bytes.size() - size)); });
    if (got < 0) return Failure(KeyFileFailure::CannotRead, SystemReason(errno));
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  if (size > KeyFileLimit) return Failure(KeyFileFailure::TooLarge, GrewTooLargeReason());
  if (CutShort(fd, 0, expected, size)) return Failure(KeyFileFailure::CannotRead, ShrankReason(expected, size));
  bytes.resize(size);
  return bytes;
}

}  // namespace vlmax::io
