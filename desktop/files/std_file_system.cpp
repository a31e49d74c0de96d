#include "std_file_system.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace vlmax {
namespace {

KeyFileContent Failure(const std::string& reason) {
  KeyFileContent result;
  // The system's messages are plain ASCII.
  result.reason.assign(reason.begin(), reason.end());
  return result;
}

KeyFileContent Failure(std::errc code) { return Failure(std::make_error_code(code).message()); }

}  // namespace

KeyFileContent StdFileSystem::ReadKeyFile(const UString& name) {
  // The system would see the name cut at its first NUL, and so another file.
  if (name.find(u'\0') != UString::npos) return Failure("The name holds a NUL character");
  if (name.empty()) return Failure(std::errc::no_such_file_or_directory);
  try {
    const std::filesystem::path path(name);

    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error && error != std::errc::no_such_file_or_directory) return Failure(error.message());
    if (std::filesystem::is_directory(status)) return Failure(std::errc::is_a_directory);

    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
      const int cause = errno;
      return cause != 0 ? Failure(std::generic_category().message(cause))
                        : Failure(std::errc::no_such_file_or_directory);
    }
    KeyFileContent result;
    result.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
      const int cause = errno;
      return Failure(std::generic_category().message(cause != 0 ? cause : EIO));
    }
    result.ok = true;
    return result;
  } catch (const std::filesystem::filesystem_error& e) {
    // A name that cannot be turned into the platform's file name, such as one
    // holding an unpaired surrogate.
    return Failure(e.code().message());
  } catch (const std::bad_alloc&) {
    return Failure("The file is too large to be read");
  } catch (const std::length_error&) {
    return Failure("The file is too large to be read");
  }
}

}  // namespace vlmax
