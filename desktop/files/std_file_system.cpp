#include "desktop/files/std_file_system.h"

#include <cerrno>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace vlmax {
namespace {

// A message of the system: UTF-8 where the C library speaks the user's
// language in a UTF-8 locale, else read byte for byte.
UString FromSystem(const std::string& message) {
  UString out;
  for (std::size_t i = 0; i < message.size();) {
    const auto lead = static_cast<unsigned char>(message[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >= 0xC2 && lead < 0xE0) ? 2
                       : (lead >= 0xE0 && lead < 0xF0)                 ? 3
                       : (lead >= 0xF0 && lead < 0xF5)                 ? 4
                                                                       : 0;
    char32_t ch = length == 1 ? lead : length > 1 ? lead & (0x7Fu >> length) : 0;
    for (std::size_t k = 1; length != 0 && k < length; ++k) {
      const unsigned next = i + k < message.size() ? static_cast<unsigned char>(message[i + k]) : 0u;
      if ((next & 0xC0) != 0x80) length = 0;
      ch = (ch << 6) | (next & 0x3Fu);
    }
    if (length == 0 || ch > 0x10FFFF || (ch >= 0xD800 && ch < 0xE000)) {
      // Not UTF-8: one character per byte.
      UString bytes;
      for (char c : message) bytes += static_cast<char16_t>(static_cast<unsigned char>(c));
      return bytes;
    }
    i += length;
    if (ch >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(ch);
    }
  }
  return out;
}

KeyFileContent Failure(const std::string& reason) {
  KeyFileContent result;
  result.reason = FromSystem(reason);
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
