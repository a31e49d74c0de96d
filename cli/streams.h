// Standard input and standard output of vlmax-cli, and what it asks of the
// system at start. One interface; streams_posix.cpp or streams_win32.cpp
// behind it, chosen by the build. Descriptors are those of the C library
// (0, 1 and 2 on both systems). Failures come back as the reason for a
// message, in the system's words where it gave them.
#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cipher/result.h"
#include "io/key_file.h"

#ifndef STDIN_FILENO
#define STDIN_FILENO 0
#define STDOUT_FILENO 1
#define STDERR_FILENO 2
#endif

namespace vlmax::cli {

// Before anything else: core dumps off, descriptors 0, 1 and 2 kept taken
// (see KeepStandardDescriptorsTaken), and a failed write reported instead of
// ending the program (SIGPIPE, SIGXFSZ). On Windows also: no dialog on a
// crash or a missing drive, the standard descriptors in binary mode, and
// Ctrl+C, Ctrl+Break and the console closing end the program with
// STATUS_CONTROL_C_EXIT (see Output::Write).
void PrepareProcess();

// The command line in UTF-8, the program's name first: on POSIX argv as it
// is; on Windows the wide command line, whatever the code page.
std::vector<std::string> ArgumentsOf(int argc, char** argv);

// A path given on the command line, as the system takes it.
io::NativePath NativePathOf(const std::string& path);

// A regular file from its offset on, read a piece at a time into memory
// that is used again for each piece: a file of any size takes the memory of
// one piece. Its offset is left at its end, as reading it would.
class FileInPieces {
 public:
  static Result<FileInPieces, std::string> Open(int fd);
  std::size_t size() const { return size_; }
  // The bytes [at, at + length) of the input, valid until the next Read
  // (which reads only what is new when it asks for more from the same at).
  // Fails when the file no longer holds them (it shrank), or reading fails.
  Result<std::string_view, std::string> Read(std::size_t at, std::size_t length);

 private:
  // The size bytes of the file of fd from start on.
  FileInPieces(int fd, std::int64_t start, std::size_t size) : fd_(fd), start_(start), size_(size) {}
  // Reads some of the bytes [at, at + length) of the input, at least one,
  // to into: the system's part (streams_posix.cpp, streams_win32.cpp).
  // Fails when there are none (the file shrank), or reading fails.
  Result<std::size_t, std::string> ReadSome(std::size_t at, char* into, std::size_t length);

  int fd_ = -1;
  std::int64_t start_ = 0;
  std::size_t size_ = 0;
  std::vector<char> buffer_;
  std::size_t readAt_ = 0;  // what buffer_ holds
  std::size_t readLength_ = 0;
};

// Memory for a lot of text that is written once and read once, not
// cleared. From 2 MiB on, on Linux, it is mapped with a request for huge
// pages, which the system fills with a five-hundredth of the faults;
// otherwise it comes from the heap. Throws std::bad_alloc.
class LargeMemory {
 public:
  explicit LargeMemory(std::size_t size);
  LargeMemory(LargeMemory&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(other.size_), mapped_(other.mapped_) {}
  LargeMemory& operator=(LargeMemory&&) = delete;
  ~LargeMemory();
  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char* data_;
  std::size_t size_;
  bool mapped_ = false;
};

// A file that holds what does not fit in memory, in the folder for
// temporary files ($TMPDIR, else /tmp; on Windows the user's temporary
// folder), that no other program can open and that is gone once it is
// closed, whatever ends the program: on Linux it never has a name
// (O_TMPFILE), elsewhere its name is removed as it is made (on Windows it is
// deleted when closed). Written at its end, read back from any offset.
// Failures say the folder and the system's reason.
class TemporaryFile {
 public:
  static Result<TemporaryFile, std::string> Create();
  TemporaryFile(TemporaryFile&& other) noexcept
      : handle_(std::exchange(other.handle_, Closed)),
        folder_(std::move(other.folder_)),
        size_(other.size_) {}
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile();

  Result<Done, std::string> Append(std::string_view bytes);
  // Reads exactly length bytes from at into into.
  Result<Done, std::string> Read(std::uint64_t at, char* into, std::size_t length);
  std::uint64_t size() const { return size_; }

 private:
#ifdef _WIN32
  using Handle = void*;
  static constexpr Handle Closed = nullptr;
#else
  using Handle = int;
  static constexpr Handle Closed = -1;
#endif
  TemporaryFile(Handle handle, std::string folder) : handle_(handle), folder_(std::move(folder)) {}
  std::string Failure(const std::string& reason) const;

  Handle handle_;
  std::string folder_;
  std::uint64_t size_ = 0;
};

// How many more bytes of memory the program can take before the system runs
// short: the least of what the system has available, what is left below the
// limits of "ulimit -v" and "ulimit -d" (on Windows the address space), and
// what is left below the memory limits of the control groups the program
// runs in. None when nothing says.
std::optional<std::uint64_t> MemoryToSpare();

// Whether fd is a regular file, which can be read twice.
bool IsRegularFile(int fd);

// What tells one state of a file from another: which file it is, its size
// and the time of its last change.
struct FileState {
  std::uint64_t device;  // on Windows the volume's serial number
  std::uint64_t inode;   //   and the file's index on it
  std::int64_t size;
  long long changedSeconds;
  long changedNanoseconds;
  friend bool operator==(const FileState&, const FileState&) = default;
};
std::optional<FileState> StateOf(int fd);

// Reads fd to its end in pieces of up to 1 MiB, handing each to take as it
// comes, through one buffer that is used again and again: what was read is
// not kept. Stops early, with Done, when take returns false. Fails with the
// reason when reading fails, or when a regular file shrinks while it is read.
Result<Done, std::string> ReadInPieces(int fd, const std::function<bool(std::string_view)>& take);

// Makes sure that descriptors 0, 1 and 2 are open, so that no file opened
// later takes their place. One that was closed is opened on /dev/null (NUL)
// the wrong way round (standard input for writing, the others for reading),
// so that using it still fails.
void KeepStandardDescriptorsTaken();

// Writes all parts to fd, one after the other. On Windows, a console is
// given the UTF-8 as text (in any code page); bytes that are not UTF-8 go to
// it as they are, in the console's code page.
Result<Done, std::string> WriteAll(int fd, const std::vector<std::string_view>& parts);

// Standard output, or any descriptor written to in order.
class Output {
 public:
  // Notes where a regular file ends, so that a failed write can be taken
  // back.
  explicit Output(int fd);

  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  // Ends the watch for signals (see Write); what was written stays.
  ~Output();

  // Writes all parts, one after the other. When a write fails, a regular
  // file that the program was adding to at its end is cut back to where it
  // ended before; what went into a pipe or to a terminal cannot be taken
  // back. From the first write on, a signal that ends the program (SIGTERM,
  // SIGINT, SIGHUP and the like, unless they are ignored; on Windows
  // Ctrl+C, Ctrl+Break and the console closing) cuts such a file back too
  // before the program ends.
  Result<Done, std::string> Write(const std::vector<std::string_view>& parts);

  // After a failure found elsewhere: cuts a regular file back to where it
  // ended before the first write, as a failed write does. Fails, with the
  // line that says so (CannotTakeBack in cli/messages.h), when the file cannot be cut back.
  Result<Done, std::string> TakeBack();

 private:
  int fd_;
  bool pipe_ = false;
  std::int64_t takeBackTo_ = -1;
  bool watching_ = false;
#ifndef _WIN32
  std::vector<std::pair<int, struct sigaction>> replaced_;  // the dispositions before the watch
#endif
#ifdef __linux__
  // Memory whose pages are handed to a pipe, from used_ on not yet handed
  // over (see streams_posix.cpp).
  Result<Done, std::string> HandOver(std::string_view part);
  bool handing_ = false;
  std::optional<LargeMemory> handed_;
  std::size_t used_ = 0;
#endif
};

}  // namespace vlmax::cli
