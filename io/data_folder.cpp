#include <filesystem>

#include "io/key_file.h"

namespace vlmax::io {

NativePath DataFolderOf(const NativePath& programFolder) {
#ifdef _WIN32
  return programFolder;
#else
  // VLMAX_BIN_DIR ("bin") and VLMAX_DATA_FROM_BIN ("../share/vlmax") come
  // from the build's install folders; an install under another prefix finds
  // its data the same way.
  const std::filesystem::path folder(programFolder);
  const std::filesystem::path bin(VLMAX_BIN_DIR);
  if (programFolder.empty() || bin.empty()) return programFolder;
  auto tail = folder.end();
  for (auto part = bin.end(); part != bin.begin();) {
    --part;
    if (part->empty()) continue;  // a separator at the end
    if (tail == folder.begin() || *--tail != *part) return programFolder;
  }
  return (folder / VLMAX_DATA_FROM_BIN).lexically_normal().string();
#endif
}

NativePath DataFolder() {
  // Asked once: the first page and the lookup name the same folder for the
  // whole run.
  static const NativePath folder = [] {
    const NativePath program = ProgramFolder();
#ifndef _WIN32
    // Where the system cannot tell (no /proc): the folder this build
    // installs its data in, as the package does.
    if (program.empty()) return NativePath(VLMAX_DATA_DIR);
#endif
    return DataFolderOf(program);
  }();
  return folder;
}

}  // namespace vlmax::io
