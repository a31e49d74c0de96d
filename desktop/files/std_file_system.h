// The program's key files on the system's file system, read by io/.
#pragma once

#include "desktop/services/desktop_services.h"
#include "io/key_file.h"

namespace vlmax {

// The program's own data folder, where the sample key lies, for a program
// whose file is in programFolder: once installed (in the install's bin
// folder, such as /usr/bin) the install's data folder (/usr/share/vlmax);
// otherwise, as in a build folder, programFolder itself. Empty when
// programFolder is. Not used on Windows, where key files lie beside VLMax.exe.
io::NativePath DataFolderOf(const io::NativePath& programFolder);

class StdFileSystem : public FileSystem {
 public:
  // Reads the whole file, byte for byte, if it is a regular file of at most
  // io::KeyFileLimit bytes; a named pipe, a device, a socket or a directory
  // is refused at once, without waiting. The name is turned into the
  // platform's file name (UTF-8 on Linux, UTF-16 on Windows); a relative
  // name refers to the working folder. A name without a folder that is not
  // found there is looked for in one more place, where the instructions tell
  // the user to keep key files: on Windows beside the program's file, on
  // Linux in the program's data folder (DataFolderOf). The places in a
  // failure are full paths, every place tried.
  Result<std::string, KeyFileUnreadable> ReadKeyFile(const UString& name) override;
};

}  // namespace vlmax
