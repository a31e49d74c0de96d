#include "desktop/files/std_file_system.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "text/unicode.h"
#include "io/key_file.h"

namespace vlmax {
namespace {

// Where a relative name is found, for the user to see; the name itself when
// the standard library cannot take it (on Windows, half of a surrogate pair,
// which the system still takes as a file name).
UString FullPath(const io::NativePath& name) {
  std::error_code error;
  std::filesystem::path full;
  try {
    full = std::filesystem::absolute(std::filesystem::path(name), error);
  } catch (const std::filesystem::filesystem_error&) {
    error = std::make_error_code(std::errc::illegal_byte_sequence);
  }
#ifdef _WIN32
  return error ? UString(name) : full.u16string();
#else
  return Utf8ToUtf16(error ? name : full.string());
#endif
}

// The names to try, in order: the name itself and, for a name without a
// folder, the same name beside the program's file (Windows) or in its data
// folder (Linux).
std::vector<io::NativePath> Places(const io::NativePath& name) {
  std::vector<io::NativePath> places{name};
#ifdef _WIN32
  const bool hasFolder = name.find_first_of(u"\\/:") != io::NativePath::npos;
  const io::NativePath separator = u"\\";
#else
  const bool hasFolder = name.find('/') != io::NativePath::npos;
  const io::NativePath separator = "/";
#endif
  const io::NativePath folder = io::DataFolder();
  if (!hasFolder && !folder.empty()) {
    const io::NativePath other = folder + separator + name;
    if (FullPath(other) != FullPath(name)) places.push_back(other);
  }
  return places;
}

}  // namespace

Result<std::string, KeyFileUnreadable> StdFileSystem::ReadKeyFile(const UString& name) {
#ifdef _WIN32
  const io::NativePath native = name;
#else
  // A UTF-16 name with half of a surrogate pair has no UTF-8 file name; the
  // conversion would make it another name.
  const io::NativePath native = Utf16ToUtf8(name);
  if (Utf8ToUtf16(native) != name) {
    return Fail(KeyFileUnreadable{{name}, io::ReasonOf(io::FileReason::Kind::BrokenName)});
  }
#endif
  KeyFileUnreadable unreadable;
  for (const io::NativePath& place : Places(native)) {
    Result<std::string, io::KeyFileError> bytes = io::ReadKeyFile(place);
    if (bytes) return std::move(bytes).value();
    // A file that is there but cannot be read is the one meant: its reason
    // alone is told, not where else it was not found.
    if (bytes.error().failure != io::KeyFileFailure::Missing) unreadable.places.clear();
    unreadable.places.push_back(FullPath(place));
    unreadable.reason = bytes.error().reason;
    if (bytes.error().failure != io::KeyFileFailure::Missing) break;
  }
  return Fail(std::move(unreadable));
}

}  // namespace vlmax
