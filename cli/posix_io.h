// Reading standard input, key files and the terminal, and writing standard
// output, on POSIX file descriptors. Errors come back as errno values.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vlmax::cli {

// Everything read from one file descriptor, in one block of memory. A big
// regular file is mapped instead of read, and its file offset then set to
// its end, as reading it would.
class InputBuffer {
 public:
  InputBuffer() = default;
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;
  ~InputBuffer();

  // Reads up to the end; 0, or the errno of the failure.
  int ReadAll(int fd);
  std::string_view view() const { return {data_ + skip_, size_ - skip_}; }

 private:
  bool Grow(std::size_t capacity);
  bool Map(int fd, long long from, long long end);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t skip_ = 0;     // of a mapping that starts at a page boundary before the file offset
  bool mapped_ = false;
};

// Writes all parts, one after the other; 0, or the errno of the failure.
int WriteAll(int fd, std::initializer_list<std::string_view> parts);

// Makes sure that descriptors 0, 1 and 2 are open, so that no file opened
// later takes their place. One that was closed is opened on /dev/null the
// wrong way round (standard input for writing, the others for reading), so
// that using it still fails.
void KeepStandardDescriptorsTaken();

// The whole content of a file, byte for byte. On failure, `what` says what
// failed ("open" or "read") and the result is the errno.
int ReadWholeFile(const std::string& path, std::string& content, const char*& what);

// Asks for one line on the terminal (/dev/tty) with echo off, and reads it
// without its line break. On failure, `what` says what failed and the result
// is the errno.
int ReadLineFromTerminal(std::string_view prompt, std::string& line, const char*& what);

}  // namespace vlmax::cli
