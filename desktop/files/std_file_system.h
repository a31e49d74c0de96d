// The key-file reader on the standard library.
#pragma once

#include "desktop/desktop_services.h"

namespace vlmax {

class StdFileSystem : public FileSystem {
 public:
  // Reads the whole file, byte for byte. The name is turned into the
  // platform's file name (UTF-8 on Linux, UTF-16 on Windows); a relative name
  // refers to the working folder. On failure the reason is the system's
  // ("No such file or directory", "Is a directory", "Permission denied",
  // "File name too long", ...).
  KeyFileContent ReadKeyFile(const UString& name) override;
};

}  // namespace vlmax
