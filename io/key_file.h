// Reading a key file, the same way in both programs: the whole content, byte
// for byte, of a regular file of at most KeyFileLimit bytes.
//
// Reading never waits: a named pipe, a device, a socket or a directory is
// refused as soon as it is opened, before a byte is read, and a file that
// grows while it is read stops being read at the limit. Memory stays within
// the limit.
#pragma once

#include <cstdint>
#include <string>

#include "cipher/result.h"
#include "io/key_file_reasons.h"

namespace vlmax::io {

// 16 MiB: far more than any key typed or kept in a file, far less than what
// would make the programs stall or run out of memory.
inline constexpr std::uint64_t KeyFileLimit = std::uint64_t{16} << 20;

// A path as the system takes it: bytes on POSIX, UTF-16 on Windows.
#ifdef _WIN32
using NativePath = std::u16string;
#else
using NativePath = std::string;
#endif

enum class KeyFileFailure {
  Missing,     // no file of that name, or a folder on its way is missing
  CannotOpen,  // there, but it cannot be opened (no permission, a name the system refuses, ...)
  NotAFile,    // a directory, a named pipe, a device or a socket: not read at all
  TooLarge,    // more than KeyFileLimit bytes, or it grew past them while it was read
  CannotRead,  // opened, but reading failed, or the file shrank while it was read
};

struct KeyFileError {
  KeyFileFailure failure;
  // The system's own words ("No such file or directory", "Access is denied"),
  // or what the file is instead (a named pipe), or how it was too large.
  FileReason reason;
};

Result<std::string, KeyFileError> ReadKeyFile(const NativePath& path);

// The folder that holds the running program's file, without a separator at
// the end; empty when the system cannot tell.
NativePath ProgramFolder();

// The program's own data folder, where the sample key lies and where a key
// file name without a folder is looked for after the working folder, for a
// program whose file is in programFolder. On Linux, once installed (in the
// install's bin folder, such as /usr/bin) the install's data folder
// (/usr/share/vlmax), under whatever prefix it was installed; otherwise, as
// in a build folder, programFolder itself. On Windows programFolder itself:
// key files lie beside VLMax.exe. Empty when programFolder is.
NativePath DataFolderOf(const NativePath& programFolder);
// The running program's data folder: the one rule that both the key file
// lookup and the first instruction page ask. On Linux, where the system
// cannot tell the program's folder, the folder the build installs its data
// in; never empty there.
NativePath DataFolder();

}  // namespace vlmax::io
