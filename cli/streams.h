// Standard input and standard output of vlmax-cli, on POSIX. Failures come
// back as the reason for a message, in the system's words where it gave them.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cipher/result.h"

namespace vlmax::cli {

// Everything read from one file descriptor, in one block of memory. A
// regular file of 1 MiB or more is mapped, not copied, and its file offset
// then set to its end, as reading it would; anything else is read into
// memory that grows as it fills and is never filled ahead.
class WholeInput {
 public:
  WholeInput() = default;
  WholeInput(const WholeInput&) = delete;
  WholeInput& operator=(const WholeInput&) = delete;
  ~WholeInput();

  // Reads fd to its end; once only.
  Result<Done, std::string> ReadAll(int fd);
  std::string_view view() const { return {data_ + skip_, size_ - skip_}; }

  // Done with view()[from, upTo) for now: a mapped file gives back the
  // memory of the pages that lie wholly inside, which are read again from
  // the file should they be needed once more.
  void Release(std::size_t from, std::size_t upTo);

  // Fails when a regular file has been cut short since it was read or
  // mapped: what a mapping lost reads as zeros from then on, and no result
  // may come of it. Ask after using the input and before each part written
  // from it.
  Result<Done, std::string> StillWhole() const;

 private:
  bool Reserve(std::size_t capacity);
  bool Map(int fd, off_t from, off_t end);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t skip_ = 0;  // of a mapping that starts at a page boundary before the file offset
  bool mapped_ = false;
  int fd_ = -1;           // the mapped file, and where it began and ended
  off_t mappedFrom_ = 0;
  off_t mappedEnd_ = 0;
};

// Whether fd is a pipe: input that can only end, never fail part of the way.
bool IsPipe(int fd);
bool IsRegularFile(int fd);

// What tells one state of a file from another: which file it is, its size
// and the time of its last change.
struct FileState {
  dev_t device;
  ino_t inode;
  off_t size;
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
// later takes their place. One that was closed is opened on /dev/null the
// wrong way round (standard input for writing, the others for reading), so
// that using it still fails.
void KeepStandardDescriptorsTaken();

// Writes all parts to fd, one after the other.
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
  // SIGINT, SIGHUP and the like, unless they are ignored) cuts such a file
  // back too before the program ends.
  Result<Done, std::string> Write(const std::vector<std::string_view>& parts);

  // After a failure found elsewhere: cuts a regular file back to where it
  // ended before the first write, as a failed write does.
  void TakeBack();

 private:
  int fd_;
  bool pipe_ = false;
  off_t takeBackTo_ = -1;
  bool watching_ = false;
  std::vector<std::pair<int, struct sigaction>> replaced_;  // the dispositions before the watch
};

}  // namespace vlmax::cli
