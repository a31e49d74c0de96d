// The program's key files on the system's file system, read by io/.
#pragma once

#include "io/key_file.h"
#include "services/desktop_services.h"

namespace vlmax {

class StdFileSystem : public FileSystem {
 public:
  // Reads the whole file, byte for byte, if it is a regular file of at most
  // io::KeyFileLimit bytes; a named pipe, a device, a socket or a directory
  // is refused at once, without waiting. The name is turned into the
  // platform's file name (UTF-8 on Linux, UTF-16 on Windows); a relative
  // name refers to the working folder. A name without a folder that is not
  // found there is looked for in one more place, where the instructions tell
  // the user to keep key files: on Windows beside the program's file, on
  // Linux in the program's data folder (io::DataFolder). The places in a
  // failure are full paths, every place tried.
  Result<std::string, KeyFileUnreadable> ReadKeyFile(const UString& name) override;
};

}  // namespace vlmax
