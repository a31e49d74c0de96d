/*
 * Opens a key file through Win32, turns away what is not a regular file, and hands the rest to the
 * shared loop, which reads through two callbacks over the same handle. Name, open, handle type,
 * directory attribute and size are checked in that order, and the first failure decides what is
 * reported. The handle stays open until the loop has returned. The running executable's folder is
 * looked up separately, and is empty on failure.
 */
#include "io/key_file.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>

#include "text/unicode.h"
#include "io/key_file_reasons.h"
#include "io/key_file_whole.h"
#include "io/system.h"

namespace vlmax::io {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { CloseHandle(handle_); }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

Result<std::string, KeyFileError> ReadKeyFile(const NativePath& path) {
  // c_str() would end at the NUL, so CreateFileW would open a file of a shorter name.
  if (path.find(u'\0') != NativePath::npos)
    return KeyFileFailed(KeyFileFailure::CannotOpen, ReasonOf(FileReason::Kind::NulInName));
  const std::wstring name(path.begin(), path.end());
  // Backup semantics open a directory too, so that it can be named as one.
  const HANDLE opened =
      CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return KeyFileFailed(missing ? KeyFileFailure::Missing : KeyFileFailure::CannotOpen, SystemReason(error));
  }
  // Declared only after the open succeeded, so the destructor never gets INVALID_HANDLE_VALUE.
  const Handle file(opened);
  switch (GetFileType(opened)) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_CHAR:
      return KeyFileFailed(KeyFileFailure::NotAFile, NotAFileReason(NodeKind::CharacterDevice));
    case FILE_TYPE_PIPE:
      return KeyFileFailed(KeyFileFailure::NotAFile, NotAFileReason(NodeKind::NamedPipe));
    default:
      return KeyFileFailed(KeyFileFailure::NotAFile, NotAFileReason(NodeKind::Other));
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(opened, &information)) {
    return KeyFileFailed(KeyFileFailure::CannotRead, SystemReason(GetLastError()));
  }
  // A directory passes as FILE_TYPE_DISK above; its attribute tells it apart.
  if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return KeyFileFailed(KeyFileFailure::NotAFile, NotAFileReason(NodeKind::Directory));
  }
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(opened, &length))
    return KeyFileFailed(KeyFileFailure::CannotRead, SystemReason(GetLastError()));
  const auto expected = static_cast<std::uint64_t>(length.QuadPart);
  return ReadWholeKeyFile(
      expected,
      [&](char* at, std::size_t most) -> Result<std::size_t, std::string> {
        DWORD got = 0;
        if (!ReadFile(opened, at, static_cast<DWORD>(most), &got, nullptr)) {
          const DWORD error = GetLastError();
          // End of file reported as an error becomes the 0 that ends the shared loop.
          if (error == ERROR_HANDLE_EOF) return std::size_t{0};
          return Fail(SystemReason(error));
        }
        return std::size_t{got};
      },
      [&](std::size_t size) {
        // With 100 bytes expected and 60 read, a size now of 60 counts as shrunk; one still 100,
        // or a failed query, lets the 60 stand.
        return size < expected && GetFileSizeEx(opened, &length) &&
               static_cast<std::uint64_t>(length.QuadPart) < expected;
      });
}

std::u16string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A truncated path returns the full buffer size, so only a smaller length is complete;
    // otherwise 260 doubles to 520 and the call repeats.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(2 * path.size());
  }
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return {};
  return std::u16string(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(separator));
}

}  // namespace vlmax::io
