// What both programs ask of the operating system beyond reading key files:
// keeping secrets out of core dumps, and (on POSIX) the one way a system call
// is retried after a signal interrupted it, and the system's words for an
// error number; on Windows, the system's words for an error code.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

namespace vlmax::io {

#ifndef _WIN32

// Turns core dumps off for the rest of the process: a key or a message in
// memory must not end up in a file when the program crashes. Builds made for
// debugging (VLMAX_CORE_DUMPS, or CMake's Debug configuration) keep them.
void TurnOffCoreDumps();

// Calls call() again for as long as it fails with EINTR, so that a signal
// that the program handles never counts as a failure. call returns the
// system call's result: -1 (with errno set) on failure.
template <class Call>
auto RetryOnInterrupt(Call&& call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

// Whether a regular file that held expected bytes from offset on when it was
// first looked at, of which only got could be read, has been cut short since.
// Files such as those under /sys claim a size that their content does not
// have; a file that really was cut short says so when asked again.
bool CutShort(int fd, long long offset, std::uint64_t expected, std::uint64_t got);

// An open descriptor, closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();
  int get() const { return fd_; }

 private:
  int fd_;
};

// The system's words for an errno value, in the language of the C library's
// locale ("No such file or directory").
std::string SystemReason(int error);

#else

// The system's words for a Win32 error code (GetLastError()), in the user's
// language, without the full stop and line break that FormatMessage ends
// them with: "The system cannot find the file specified".
std::string SystemReason(unsigned long error);

#endif

}  // namespace vlmax::io
