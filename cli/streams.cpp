#include "cli/streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <vector>

#include "io/key_file_reasons.h"
#include "io/system.h"

namespace vlmax::cli {
namespace {

constexpr off_t MapFrom = off_t{1} << 20;  // regular files at least this big are mapped
constexpr std::size_t FileStep = std::size_t{1} << 20;
constexpr std::size_t FirstBlock = std::size_t{1} << 20;  // of memory for input of unknown size
// Reads from and writes to a pipe are kept short: the pipe is locked while
// one side copies, and the program on the other side waits for it.
constexpr std::size_t PipeStep = std::size_t{128} << 10;
// A pipe of 1 MiB, the most an ordinary user may ask for, instead of 64 KiB:
// the programs on both sides then take turns far less often.
constexpr int PipeSize = 1 << 20;

std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

std::size_t RoundUp(std::size_t size, std::size_t page) { return (size + page - 1) / page * page; }

void GrowPipe(int fd) {
#ifdef F_SETPIPE_SZ
  const int size = fcntl(fd, F_GETPIPE_SZ);
  if (size >= 0 && size < PipeSize) fcntl(fd, F_SETPIPE_SZ, PipeSize);
#else
  (void)fd;
#endif
}

// Pages are given their memory before a read fills them: a read from a
// pipe that met fresh pages would take the faults while holding the pipe.
void Prefault(char* at, std::size_t length) {
#ifdef MADV_POPULATE_WRITE
  char* const start = at - reinterpret_cast<std::uintptr_t>(at) % PageSize();
  madvise(start, length + static_cast<std::size_t>(at - start), MADV_POPULATE_WRITE);
#else
  (void)at;
  (void)length;
#endif
}

// Calls transfer() until it does not fail for want of data or room, which
// it does where whoever passed the descriptor on left it non-blocking:
// input and output are waited for as on any other descriptor.
template <class Transfer>
ssize_t WaitingFor(int fd, short event, Transfer&& transfer) {
  for (;;) {
    const ssize_t done = io::RetryOnInterrupt(transfer);
    if (done >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return done;
    pollfd ready{fd, event, 0};
    if (io::RetryOnInterrupt([&] { return poll(&ready, 1, -1); }) < 0) return -1;
  }
}

ssize_t ReadSome(int fd, char* into, std::size_t room) {
  return WaitingFor(fd, POLLIN, [&] { return read(fd, into, room); });
}

// What a descriptor to be read is: a regular file says how much it holds
// from the offset on; a pipe is made bigger.
struct Source {
  bool regular = false;
  bool pipe = false;
  off_t offset = 0;
  std::uint64_t expected = 0;
};

Source Examine(int fd) {
  Source source;
  struct stat status {};
  if (fstat(fd, &status) != 0) return source;
  if (S_ISREG(status.st_mode)) {
    source.offset = lseek(fd, 0, SEEK_CUR);
    source.regular = source.offset >= 0 && status.st_size >= source.offset;
    if (source.regular) source.expected = static_cast<std::uint64_t>(status.st_size - source.offset);
  } else if (S_ISFIFO(status.st_mode)) {
    GrowPipe(fd);
    source.pipe = true;
  }
  return source;
}

// --- The mapped file's guard. A file that is cut short under its mapping
// raises SIGBUS when the lost part is touched. The handler puts zeros in
// place of the lost pages and notes the cut, so that the access goes on and
// StillWhole fails, instead of the program dying without a word.

std::atomic<char*> g_mapping{nullptr};
std::atomic<std::size_t> g_mappingLength{0};
std::size_t g_page = 0;
volatile std::sig_atomic_t g_mappingCut = 0;
struct sigaction g_busBefore {};

extern "C" void OnBusError(int sig, siginfo_t* info, void*) {
  char* const start = g_mapping.load();
  const std::size_t length = g_mappingLength.load();
  char* const at = static_cast<char*>(info->si_addr);
  if (info->si_code == BUS_ADRERR && start != nullptr && at >= start && at < start + length) {
    // mmap is a plain system call, safe in a handler.
    char* const page = start + static_cast<std::size_t>(at - start) / g_page * g_page;
    const std::size_t rest = static_cast<std::size_t>(start + length - page);
    if (mmap(page, rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      g_mappingCut = 1;
      return;
    }
  }
  // Not a cut under the mapping: as if this handler were not there. A
  // fault happens again once the handler returns; a signal that was sent
  // is sent again.
  sigaction(SIGBUS, &g_busBefore, nullptr);
  if (info->si_code <= 0) raise(sig);
}

}  // namespace

WholeInput::~WholeInput() {
  if (data_ == nullptr) return;
  if (mapped_) {
    g_mapping.store(nullptr);
    sigaction(SIGBUS, &g_busBefore, nullptr);
    munmap(data_, size_);
  } else {
    munmap(data_, capacity_);
  }
}

bool WholeInput::Map(int fd, off_t from, off_t end) {
  const auto page = static_cast<off_t>(PageSize());
  const off_t start = from / page * page;
  const auto length = static_cast<std::size_t>(end - start);
  // Not populated at once: the input is taken in pieces, and the pages of
  // each are given back once it is done (Release), so that a file of any
  // size takes the memory of a few pieces.
  void* at = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, start);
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
  fd_ = fd;
  mappedFrom_ = from;
  mappedEnd_ = end;

  g_page = static_cast<std::size_t>(page);
  g_mappingCut = 0;
  g_mappingLength.store(length);
  g_mapping.store(data_);
  struct sigaction guard {};
  guard.sa_sigaction = OnBusError;
  guard.sa_flags = SA_SIGINFO;
  sigemptyset(&guard.sa_mask);
  sigaction(SIGBUS, &guard, &g_busBefore);
  return true;
}

bool WholeInput::Reserve(std::size_t capacity) {
  capacity = RoundUp(capacity, PageSize());
  // Fresh anonymous pages: only those written to take memory, so room for
  // more than arrives costs nothing, and growing moves no bytes.
  void* at = data_ == nullptr ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                              : mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
  if (at == MAP_FAILED) return false;
  data_ = static_cast<char*>(at);
  capacity_ = capacity;
  return true;
}

Result<Done, std::string> WholeInput::ReadAll(int fd) {
  const Source source = Examine(fd);
  const auto end = source.offset + static_cast<off_t>(source.expected);
  if (source.regular && source.expected >= MapFrom && Map(fd, source.offset, end)) return Done{};
  // One byte more than a regular file holds lets the read that finds the
  // end do so without growing.
  if (!Reserve(source.regular ? static_cast<std::size_t>(source.expected) + 1 : FirstBlock)) {
    return Fail(io::SystemReason(ENOMEM));
  }
  for (;;) {
    if (size_ == capacity_ && !Reserve(2 * capacity_)) return Fail(io::SystemReason(ENOMEM));
    const std::size_t room = std::min(capacity_ - size_, source.pipe ? PipeStep : FileStep);
    Prefault(data_ + size_, room);
    const ssize_t got = ReadSome(fd, data_ + size_, room);
    if (got < 0) return Fail(io::SystemReason(errno));
    if (got == 0) break;
    size_ += static_cast<std::size_t>(got);
  }
  if (source.regular && io::CutShort(fd, source.offset, source.expected, size_)) {
    return Fail(io::ShrankReason(source.expected, size_));
  }
  return Done{};
}

void WholeInput::Release(std::size_t from, std::size_t upTo) {
  if (!mapped_) return;
  const std::size_t page = PageSize();
  const std::size_t start = RoundUp(skip_ + from, page);
  const std::size_t end = (skip_ + upTo) / page * page;
  if (end > start) madvise(data_ + start, end - start, MADV_DONTNEED);
}

Result<Done, std::string> WholeInput::StillWhole() const {
  if (!mapped_) return Done{};
  struct stat status {};
  const bool shorter = fstat(fd_, &status) == 0 && status.st_size < mappedEnd_;
  if (g_mappingCut == 0 && !shorter) return Done{};
  const off_t now = shorter ? std::max(status.st_size - mappedFrom_, off_t{0}) : 0;
  return Fail(io::ShrankReason(static_cast<std::uint64_t>(mappedEnd_ - mappedFrom_), static_cast<std::uint64_t>(now)));
}

namespace {

// The regular file that standard output adds to, and where it ended before,
// for the handler of the signals that end the program.
volatile std::sig_atomic_t g_takeBackFd = -1;
off_t g_takeBackTo = 0;

extern "C" void TakeBackAndEnd(int sig) {
  const int fd = g_takeBackFd;
  // ftruncate is safe in a handler.
  if (fd >= 0) {
    [[maybe_unused]] const int cut = ftruncate(fd, g_takeBackTo);
  }
  signal(sig, SIG_DFL);
  raise(sig);  // delivered once the handler returns: the program ends as the signal says
}

// The signals that end a program by default and that a user or a system
// sends to stop one.
constexpr int EndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

}  // namespace

Output::~Output() {
  if (!watching_) return;
  for (const auto& [sig, before] : replaced_) sigaction(sig, &before, nullptr);
  g_takeBackFd = -1;
}

void Output::TakeBack() {
  if (takeBackTo_ >= 0) {
    [[maybe_unused]] const int cut = ftruncate(fd_, takeBackTo_);
  }
}

Output::Output(int fd) : fd_(fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return;
  if (S_ISFIFO(status.st_mode)) {
    GrowPipe(fd);
    pipe_ = true;
  } else if (S_ISREG(status.st_mode)) {
    const int flags = fcntl(fd, F_GETFL);
    const off_t at = flags >= 0 && (flags & O_APPEND) != 0 ? status.st_size : lseek(fd, 0, SEEK_CUR);
    // Only what the program adds at the end is its own to take back.
    if (at >= 0 && at == status.st_size) takeBackTo_ = at;
  }
}

bool IsRegularFile(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<FileState> StateOf(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return std::nullopt;
  return FileState{status.st_dev, status.st_ino, status.st_size, static_cast<long long>(status.st_mtim.tv_sec),
                   status.st_mtim.tv_nsec};
}

bool IsPipe(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

Result<Done, std::string> ReadInPieces(int fd, const std::function<bool(std::string_view)>& take) {
  const Source source = Examine(fd);
  std::vector<char> buffer(source.pipe ? PipeStep : FileStep);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ReadSome(fd, buffer.data(), buffer.size());
    if (got < 0) return Fail(io::SystemReason(errno));
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    if (!take(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return Done{};
  }
  if (source.regular && io::CutShort(fd, source.offset, source.expected, total)) {
    return Fail(io::ShrankReason(source.expected, total));
  }
  return Done{};
}

void KeepStandardDescriptorsTaken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open() gives the lowest free descriptor, which is fd.
      [[maybe_unused]] const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    }
  }
}

Result<Done, std::string> WriteAll(int fd, const std::vector<std::string_view>& parts) {
  std::vector<iovec> pending;
  for (auto part : parts) {
    if (!part.empty()) pending.push_back({const_cast<char*>(part.data()), part.size()});
  }
  std::size_t first = 0;
  while (first < pending.size()) {
    const std::size_t count = std::min<std::size_t>(pending.size() - first, IOV_MAX);
    const ssize_t n = WaitingFor(fd, POLLOUT, [&] { return writev(fd, pending.data() + first, static_cast<int>(count)); });
    if (n < 0) return Fail(io::SystemReason(errno));
    auto written = static_cast<std::size_t>(n);
    while (first < pending.size() && written >= pending[first].iov_len) {
      written -= pending[first].iov_len;
      ++first;
    }
    if (written > 0) {
      pending[first].iov_base = static_cast<char*>(pending[first].iov_base) + written;
      pending[first].iov_len -= written;
    }
  }
  return Done{};
}

Result<Done, std::string> Output::Write(const std::vector<std::string_view>& parts) {
  if (takeBackTo_ >= 0 && !watching_) {
    // Only from here on: while the key is typed, the terminal's own
    // handlers are in place, and they must find the defaults.
    watching_ = true;
    g_takeBackTo = takeBackTo_;
    g_takeBackFd = fd_;
    for (int sig : EndingSignals) {
      struct sigaction before {};
      if (sigaction(sig, nullptr, &before) != 0 || before.sa_handler != SIG_DFL) continue;
      struct sigaction caught {};
      caught.sa_handler = TakeBackAndEnd;
      sigemptyset(&caught.sa_mask);
      for (int other : EndingSignals) sigaddset(&caught.sa_mask, other);
      if (sigaction(sig, &caught, nullptr) == 0) replaced_.push_back({sig, before});
    }
  }
  Result<Done, std::string> written = Done{};
  if (pipe_) {
    for (std::string_view part : parts) {
      for (std::size_t at = 0; written && at < part.size(); at += PipeStep) {
        written = WriteAll(fd_, {part.substr(at, PipeStep)});
      }
    }
  } else {
    written = WriteAll(fd_, parts);
  }
  if (!written) TakeBack();
  return written;
}

}  // namespace vlmax::cli
