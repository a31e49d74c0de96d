#include "io/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>

#include "io/key_file_reasons.h"
#include "io/key_file_whole.h"
#include "io/system.h"

namespace vlmax::io {
namespace {

NodeKind KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return NodeKind::Directory;
  if (S_ISFIFO(mode)) return NodeKind::NamedPipe;
  if (S_ISCHR(mode)) return NodeKind::CharacterDevice;
  if (S_ISBLK(mode)) return NodeKind::BlockDevice;
  if (S_ISSOCK(mode)) return NodeKind::Socket;
  return NodeKind::Other;
}

}  // namespace

Result<std::string, KeyFileError> ReadKeyFile(const NativePath& path) {
  // The system would see the name cut at its first NUL, and so another file.
  if (path.find('\0') != NativePath::npos)
    return KeyFileFailed(KeyFileFailure::CannotOpen, ReasonOf(FileReason::Kind::NulInName));

  // Without O_NONBLOCK opening a named pipe waits for a writer, without
  // O_NOCTTY a terminal could become the program's controlling terminal.
  // Only a regular file is read, so neither flag matters once it is open.
  const int fd =
      RetryOnInterrupt([&] { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) {
    const int error = errno;
    // A socket, or a device without its driver, cannot be opened at all
    // (ENXIO, "No such device or address"); the user learns what it is.
    struct stat status {};
    if (error == ENXIO && stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      return KeyFileFailed(KeyFileFailure::NotAFile, NotAFileReason(KindOf(status.st_mode)));
    }
    return KeyFileFailed(error == ENOENT ? KeyFileFailure::Missing : KeyFileFailure::CannotOpen,
                         SystemReason(error));
  }
  const Descriptor file(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0) return KeyFileFailed(KeyFileFailure::CannotRead, SystemReason(errno));
  if (!S_ISREG(status.st_mode))
    return KeyFileFailed(KeyFileFailure::NotAFile, NotAFileReason(KindOf(status.st_mode)));
  const auto expected = static_cast<std::uint64_t>(status.st_size);
  return ReadWholeKeyFile(
      expected,
      [&](char* at, std::size_t most) -> Result<std::size_t, std::string> {
        const ssize_t got = RetryOnInterrupt([&] { return read(fd, at, most); });
        if (got < 0) return Fail(SystemReason(errno));
        return static_cast<std::size_t>(got);
      },
      [&](std::size_t size) { return CutShort(fd, 0, expected, size); });
}

NativePath ProgramFolder() {
  // The kernel's own link to the program's file, symbolic links resolved.
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      break;
    }
    path.resize(2 * path.size());
  }
  const std::size_t separator = path.rfind('/');
  if (separator == std::string::npos) return {};
  // The root folder itself keeps its one separator.
  return path.substr(0, std::max<std::size_t>(separator, 1));
}

}  // namespace vlmax::io
