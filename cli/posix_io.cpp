/*
 * Moves bytes between descriptors and memory, repeating reads and writes that a signal interrupts
 * and returning other failures as errno values. InputBuffer maps a big regular file or reads into
 * a growing heap block, and its destructor releases whichever it used. The terminal prompt shares
 * its descriptor and saved settings with a signal handler through globals, which hold one terminal
 * at a time, so two prompts must not overlap.
 */
#include "cli/posix_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <climits>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

namespace vlmax::cli {
namespace {

constexpr std::size_t kReadBlock = std::size_t{1} << 20;
constexpr long long kMapFrom = 1 << 20;  // files at least this big are mapped

// The terminal whose echo is off while a key is typed, for the signal
// handler that turns it back on.
volatile int g_terminal = -1;
termios g_terminalSettings{};
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreTerminalAndDie(int sig) {
  if (g_terminal >= 0) {
    tcsetattr(g_terminal, TCSANOW, &g_terminalSettings);
    const char newline = '\n';
    [[maybe_unused]] auto written = write(g_terminal, &newline, 1);
  }
  // The signal is blocked while its handler runs, so the raised one arrives on return and, with
  // the default action back, ends the program as that signal would.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

int WriteString(int fd, std::string_view s) { return WriteAll(fd, {s}); }

}  // namespace

InputBuffer::~InputBuffer() {
  if (mapped_) {
    munmap(data_, size_);
  } else {
    std::free(data_);
  }
}

bool InputBuffer::Map(int fd, long long from, long long end) {
  const long long page = sysconf(_SC_PAGESIZE);
  // A mapping must start on a page boundary. With 4096-byte pages and from = 5000, start is 4096
  // and skip_ becomes 904, which view() leaves out; size_ keeps the full length for munmap.
  const long long start = from / page * page;
  const auto length = static_cast<std::size_t>(end - start);
  void* at = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, start);
  if (at == MAP_FAILED) return false;
  if (lseek(fd, end, SEEK_SET) < 0) {
    munmap(at, length);
    return false;
  }
  madvise(at, length, MADV_SEQUENTIAL);
  data_ = static_cast<char*>(at);
  size_ = length;
  skip_ = static_cast<std::size_t>(from - start);
  mapped_ = true;
  return true;
}

bool InputBuffer::Grow(std::size_t capacity) {
  void* grown = std::realloc(data_, capacity);
  // A failed realloc leaves the old block as it was, so data_ still belongs to this object and the
  // destructor frees it.
  if (grown == nullptr) return false;
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
  return true;
}

int InputBuffer::ReadAll(int fd) {
  // A regular file says how much is coming; one more byte of room lets the
  // read that finds the end do so without growing.
  struct stat st {};
  std::size_t expected = kReadBlock;
  if (data_ == nullptr && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && st.st_size >= at) {
      // When mapping fails, the offset has not moved, so the plain reads below start at the right
      // place.
      if (st.st_size - at >= kMapFrom && Map(fd, at, st.st_size)) return 0;
      expected = static_cast<std::size_t>(st.st_size - at) + 1;
    }
  }
  if (capacity_ - size_ < expected && !Grow(size_ + expected)) return ENOMEM;
  for (;;) {
    // A file may hold more than its size promised, so a full block is not taken for the end:
    // capacity goes to at least 1 MiB, then doubles.
    if (size_ == capacity_ && !Grow(capacity_ < kReadBlock ? kReadBlock : 2 * capacity_)) return ENOMEM;
    const ssize_t n = read(fd, data_ + size_, capacity_ - size_);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    size_ += static_cast<std::size_t>(n);
  }
}

int WriteAll(int fd, std::initializer_list<std::string_view> parts) {
  std::vector<iovec> pending;
  for (auto part : parts) {
    if (!part.empty()) pending.push_back({const_cast<char*>(part.data()), part.size()});
  }
  std::size_t first = 0;
  while (first < pending.size()) {
    // writev refuses more than IOV_MAX pieces in one call; the rest wait for the next round.
    const std::size_t count = std::min<std::size_t>(pending.size() - first, IOV_MAX);
    const ssize_t n = writev(fd, pending.data() + first, static_cast<int>(count));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    auto written = static_cast<std::size_t>(n);
    // A write may stop inside a part. With parts of 5 and 7 bytes and 8 written, the first is
    // passed over, and the second moves on by 3 and keeps 4.
    while (first < pending.size() && written >= pending[first].iov_len) {
      written -= pending[first].iov_len;
      ++first;
    }
    if (written > 0) {
      pending[first].iov_base = static_cast<char*>(pending[first].iov_base) + written;
      pending[first].iov_len -= written;
    }
  }
  return 0;
}

void KeepStandardDescriptorsTaken() {
  // Goes upward, so that every lower descriptor is taken by the time fd is tried.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open() gives the lowest free descriptor, which is fd.
      [[maybe_unused]] int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    }
  }
}

int ReadWholeFile(const std::string& path, std::string& content, const char*& what) {
  what = "open";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  InputBuffer buffer;
  const int error = buffer.ReadAll(fd);
  // Closing is fine before the data is used: a mapping outlives its descriptor, and error already
  // holds the errno.
  close(fd);
  if (error != 0) {
    what = "read";
    return error;
  }
  content.assign(buffer.view());
  return 0;
}

int ReadLineFromTerminal(std::string_view prompt, std::string& line, const char*& what) {
  what = "open /dev/tty";
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  what = "use the terminal";
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    close(fd);
    return error;
  }
  // The settings are stored before g_terminal, since the handler uses them as soon as the
  // descriptor is not negative.
  g_terminalSettings = saved;
  g_terminal = fd;
  std::array<struct sigaction, kEndingSignals.size()> previous{};
  struct sigaction restore {};
  restore.sa_handler = RestoreTerminalAndDie;
  sigemptyset(&restore.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) sigaction(kEndingSignals[i], &restore, &previous[i]);

  // Echo goes off before the prompt appears, so that nothing typed in answer
  // to it is shown.
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // TCSAFLUSH also discards input typed before the prompt, so it cannot become part of the key.
  // From here on a failure only skips steps, and the clean-up below still runs.
  int error = tcsetattr(fd, TCSAFLUSH, &quiet) == 0 ? 0 : errno;
  if (error == 0) {
    what = "write to the terminal";
    error = WriteString(fd, prompt);
  }
  if (error == 0) what = "read from the terminal";
  line.clear();
  bool ended = false;
  while (error == 0 && !ended) {
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0) {
      if (errno != EINTR) error = errno;
    } else if (n == 0 || c == '\n') {
      // End of input ends the line as a line break does, so an empty line can come back with
      // result 0.
      ended = true;
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();

  // Whatever was typed after the key stays for whoever reads next.
  tcsetattr(fd, TCSANOW, &saved);
  // Cleared before the descriptor is closed, so that the handler cannot touch a number that may
  // since name another file.
  g_terminal = -1;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) sigaction(kEndingSignals[i], &previous[i], nullptr);
  // The line break that ended the key was not echoed.
  WriteString(fd, "\n");
  close(fd);
  return error;
}

}  // namespace vlmax::cli
