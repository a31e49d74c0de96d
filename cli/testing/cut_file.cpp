// Cuts a file short at the moment a program has mapped it or read its first
// part, so that the tests can shrink a file under vlmax-cli at the same
// point every time. Loaded with
//   LD_PRELOAD=libcut_file.so VLMAX_CUT_FILE=path VLMAX_CUT_TO=bytes
// it stands in front of the C library's mmap, read, pread and the calls that
// write; with VLMAX_CUT_AT_WRITE=1 as well, it cuts the file only once the
// program has written to standard output for the first time; with
// VLMAX_CHANGE_AT_WRITE=1 instead, it then changes one byte in the middle of
// the file, leaving its size as it was.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool g_cut = false;

bool AtWrite() {
  const char* at = std::getenv("VLMAX_CUT_AT_WRITE");
  return at != nullptr && *at == '1';
}

void CutIfItIsTheFile(int fd) {
  const char* path = std::getenv("VLMAX_CUT_FILE");
  const char* to = std::getenv("VLMAX_CUT_TO");
  if (g_cut || path == nullptr || to == nullptr || fd < 0) return;
  struct stat opened {};
  struct stat named {};
  if (fstat(fd, &opened) != 0 || stat(path, &named) != 0) return;
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) return;
  g_cut = true;
  [[maybe_unused]] const int cut = truncate(path, std::atoll(to));
}

}  // namespace

extern "C" void* mmap(void* at, size_t length, int protection, int flags, int fd, off_t offset) {
  using Mmap = void* (*)(void*, size_t, int, int, int, off_t);
  static const auto real = reinterpret_cast<Mmap>(dlsym(RTLD_NEXT, "mmap"));
  void* mapped = real(at, length, protection, flags, fd, offset);
  if (mapped != MAP_FAILED && !AtWrite() && std::getenv("VLMAX_CHANGE_AT_WRITE") == nullptr)
    CutIfItIsTheFile(fd);
  return mapped;
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const auto real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  const ssize_t got = real(fd, buffer, count);
  if (got > 0 && !AtWrite() && std::getenv("VLMAX_CHANGE_AT_WRITE") == nullptr) CutIfItIsTheFile(fd);
  return got;
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  using Pread = ssize_t (*)(int, void*, size_t, off_t);
  static const auto real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
  const ssize_t got = real(fd, buffer, count, offset);
  if (got > 0 && !AtWrite() && std::getenv("VLMAX_CHANGE_AT_WRITE") == nullptr) CutIfItIsTheFile(fd);
  return got;
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  return pread(fd, buffer, count, offset);
}

// The file is found by name here: standard output is not the file.
void CutAfterFirstWrite(int fd, ssize_t wrote) {
  const char* path = std::getenv("VLMAX_CUT_FILE");
  const char* to = std::getenv("VLMAX_CUT_TO");
  const char* change = std::getenv("VLMAX_CHANGE_AT_WRITE");
  const bool changing = change != nullptr && *change == '1';
  if (g_cut || !(AtWrite() || changing) || fd != 1 || wrote <= 0 || path == nullptr) return;
  g_cut = true;
  if (changing) {
    struct stat named {};
    const int file = open(path, O_WRONLY);
    if (file < 0 || stat(path, &named) != 0) return;
    [[maybe_unused]] const ssize_t put = pwrite(file, "X", 1, named.st_size / 2);
    close(file);
    return;
  }
  if (to != nullptr) [[maybe_unused]]
    const int cut = truncate(path, std::atoll(to));
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const auto real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  const ssize_t wrote = real(fd, buffer, count);
  CutAfterFirstWrite(fd, wrote);
  return wrote;
}

extern "C" ssize_t writev(int fd, const struct iovec* parts, int count) {
  using Writev = ssize_t (*)(int, const struct iovec*, int);
  static const auto real = reinterpret_cast<Writev>(dlsym(RTLD_NEXT, "writev"));
  const ssize_t wrote = real(fd, parts, count);
  CutAfterFirstWrite(fd, wrote);
  return wrote;
}

extern "C" ssize_t vmsplice(int fd, const struct iovec* parts, size_t count, unsigned int flags) {
  using Vmsplice = ssize_t (*)(int, const struct iovec*, size_t, unsigned int);
  static const auto real = reinterpret_cast<Vmsplice>(dlsym(RTLD_NEXT, "vmsplice"));
  const ssize_t wrote = real(fd, parts, count, flags);
  CutAfterFirstWrite(fd, wrote);
  return wrote;
}
