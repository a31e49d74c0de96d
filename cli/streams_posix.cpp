#include "cli/streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/messages.h"
#include "io/key_file_reasons.h"
#include "words/reasons.h"
#include "io/system.h"

namespace vlmax::cli {
namespace {

constexpr std::size_t FileStep = std::size_t{1} << 20;
// Reads from and writes to a pipe are kept short: the pipe is locked while
// one side copies, and the program on the other side waits for it.
constexpr std::size_t PipeStep = std::size_t{128} << 10;
// A pipe of 1 MiB, the most an ordinary user may ask for, instead of 64 KiB:
// the programs on both sides then take turns far less often.
constexpr int PipeSize = 1 << 20;

#ifdef __linux__
// Parts of at least this size go to a pipe by handing over the pages that
// hold them (see Output::HandOver); smaller ones are copied in: a short
// output is not worth a fresh block of memory.
constexpr std::size_t HandOverFrom = std::size_t{64} << 10;

// Whether the system gives huge pages to memory that asks for them: without
// them, fresh memory for every part would cost more than copying it.
bool HugePagesOn() {
  const int fd = open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char says[128] = {};
  const ssize_t got = io::RetryOnInterrupt([&] { return read(fd, says, sizeof says - 1); });
  close(fd);
  const std::string_view said(says, got > 0 ? static_cast<std::size_t>(got) : 0);
  return said.find("[always]") != std::string_view::npos || said.find("[madvise]") != std::string_view::npos;
}
#endif

void GrowPipe(int fd) {
#ifdef F_SETPIPE_SZ
  const int size = fcntl(fd, F_GETPIPE_SZ);
  if (size >= 0 && size < PipeSize) fcntl(fd, F_SETPIPE_SZ, PipeSize);
#else
  (void)fd;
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

// How much a regular file holds from offset on now, which is what a message
// about its shrinking names (not where reading found it short, which can lie
// well beyond); `otherwise` when the system cannot say.
std::uint64_t HeldFrom(int fd, off_t offset, std::uint64_t otherwise) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return otherwise;
  return status.st_size > offset ? static_cast<std::uint64_t>(status.st_size - offset) : 0;
}

// The regular file that standard output adds to, and where it ended before,
// for the handler of the signals that end the program.
volatile std::sig_atomic_t g_takeBackFd = -1;
off_t g_takeBackTo = 0;

// Cuts the file back to `to` when it is longer: a file that someone else
// cut shorter meanwhile is not filled up again with zeros. (fstat and
// ftruncate are safe in a signal handler.)
void CutBack(int fd, off_t to) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || status.st_size <= to) return;
  [[maybe_unused]] const int cut = ftruncate(fd, to);
}

extern "C" void TakeBackAndEnd(int sig) {
  const int fd = g_takeBackFd;
  if (fd >= 0) CutBack(fd, g_takeBackTo);
  signal(sig, SIG_DFL);
  raise(sig);  // delivered once the handler returns: the program ends as the signal says
}

// The signals that end a program by default and that a user or a system
// sends to stop one.
constexpr int EndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM,
                                 SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

}  // namespace

Output::~Output() {
  if (!watching_) return;
  for (const auto& [sig, before] : replaced_) sigaction(sig, &before, nullptr);
  g_takeBackFd = -1;
}

Result<Done, std::string> Output::TakeBack() {
  if (takeBackTo_ < 0) return Done{};
  // Never longer: a file that someone else made shorter meanwhile stays so.
  struct stat status {};
  if (fstat(fd_, &status) == 0 && status.st_size <= takeBackTo_) return Done{};
  if (ftruncate(fd_, static_cast<off_t>(takeBackTo_)) == 0) return Done{};
  const std::string reason = io::SystemReason(errno);
  const bool longer = fstat(fd_, &status) == 0 && status.st_size > takeBackTo_;
  return Fail(CannotTakeBack(longer ? static_cast<std::uint64_t>(status.st_size - takeBackTo_) : 0, reason));
}

void PrepareProcess() {
  io::TurnOffCoreDumps();
  KeepStandardDescriptorsTaken();
  // A closed pipe, or a file grown to the limit of "ulimit -f", is a failed
  // write to report, not a reason to die without a word.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

std::vector<std::string> ArgumentsOf(int argc, char** argv) { return {argv, argv + argc}; }

io::NativePath NativePathOf(const std::string& path) { return path; }

Result<FileInPieces, std::string> FileInPieces::Open(int fd) {
  const Source source = Examine(fd);
  if (!source.regular) return Fail(io::SystemReason(EINVAL));
  // Left at the end, as reading it would.
  if (lseek(fd, source.offset + static_cast<off_t>(source.expected), SEEK_SET) < 0)
    return Fail(io::SystemReason(errno));
  posix_fadvise(fd, source.offset, static_cast<off_t>(source.expected), POSIX_FADV_SEQUENTIAL);
  return FileInPieces(fd, source.offset, static_cast<std::size_t>(source.expected));
}

Result<std::size_t, std::string> FileInPieces::ReadSome(std::size_t at, char* into, std::size_t length) {
  const ssize_t n =
      io::RetryOnInterrupt([&] { return pread(fd_, into, length, start_ + static_cast<off_t>(at)); });
  if (n < 0) return Fail(io::SystemReason(errno));
  if (n == 0) return Fail(ReasonText(io::ShrankReason(size_, HeldFrom(fd_, start_, at))));
  return static_cast<std::size_t>(n);
}

Output::Output(int fd) : fd_(fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return;
  if (S_ISFIFO(status.st_mode)) {
    GrowPipe(fd);
    pipe_ = true;
#ifdef __linux__
    // On a descriptor open only for reading, vmsplice reads the pipe
    // instead: it would take what another program queued there. Writing
    // fails there as it should.
    const int flags = fcntl(fd, F_GETFL);
    handing_ = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && HugePagesOn();
#endif
  } else if (S_ISREG(status.st_mode)) {
    const int flags = fcntl(fd, F_GETFL);
    const off_t at = flags >= 0 && (flags & O_APPEND) != 0 ? status.st_size : lseek(fd, 0, SEEK_CUR);
    // Only what the program adds at the end is its own to take back.
    if (at >= 0 && at == status.st_size) takeBackTo_ = at;
  }
}

LargeMemory::LargeMemory(std::size_t size) : data_(nullptr), size_(size) {
  constexpr std::size_t HugePage = std::size_t{2} << 20;
  if (size < HugePage) {
    data_ = new char[size];
    return;
  }
  // Mapped a huge page longer, then cut to start on a huge page's boundary:
  // only whole huge pages inside the mapping can be given.
  if (size > SIZE_MAX - HugePage) throw std::bad_alloc();
  void* const mapped =
      mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto from = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = (from + HugePage - 1) & ~(std::uintptr_t{HugePage} - 1);
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t end = (start + size + page - 1) & ~(std::uintptr_t{page} - 1);
  if (start > from) munmap(mapped, start - from);
  if (from + size + HugePage > end) munmap(reinterpret_cast<void*>(end), from + size + HugePage - end);
  data_ = reinterpret_cast<char*>(start);
  mapped_ = true;
#ifdef MADV_HUGEPAGE
  madvise(data_, size, MADV_HUGEPAGE);  // only advice: without it, ordinary pages
#endif
}

LargeMemory::~LargeMemory() {
  if (data_ == nullptr) return;
  if (mapped_) {
    munmap(data_, size_);
  } else {
    delete[] data_;
  }
}

namespace {

// A small file of the system's (under /proc or /sys) whole; empty when it
// cannot be read.
std::string SmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = io::RetryOnInterrupt([&] { return read(fd, buffer, sizeof buffer); })) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > (std::size_t{1} << 16)) break;
  }
  close(fd);
  return text;
}

// The number at the start of text (after blanks); none when there is none.
std::optional<std::uint64_t> NumberIn(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t n = 0;
  for (; !text.empty() && text.front() >= '0' && text.front() <= '9'; text.remove_prefix(1)) {
    if (n > (UINT64_MAX - 9) / 10) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(text.front() - '0');
  }
  return n;
}

}  // namespace

Result<TemporaryFile, std::string> TemporaryFile::Create() {
  const char* const tmpdir = std::getenv("TMPDIR");
  std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  int fd = -1;
#ifdef O_TMPFILE
  fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  // A file system without such files, or a system older than them: a named
  // file, its name removed at once.
  const bool unnamed = fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL);
#else
  const bool unnamed = false;
#endif
  if (!unnamed) {
    std::string name = folder + "/vlmax-cli.XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
  }
  if (fd < 0) return Fail(CannotKeepInFile(folder, io::SystemReason(errno)));
  return TemporaryFile(fd, std::move(folder));
}

TemporaryFile::~TemporaryFile() {
  if (handle_ != Closed) close(handle_);
}

std::string TemporaryFile::Failure(const std::string& reason) const {
  return CannotKeepInFile(folder_, reason);
}

Result<Done, std::string> TemporaryFile::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = io::RetryOnInterrupt(
        [&] { return pwrite(handle_, bytes.data(), bytes.size(), static_cast<off_t>(size_)); });
    if (n < 0) return Fail(Failure(io::SystemReason(errno)));
    if (n == 0) return Fail(Failure(io::SystemReason(ENOSPC)));
    size_ += static_cast<std::uint64_t>(n);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Done{};
}

Result<Done, std::string> TemporaryFile::Read(std::uint64_t at, char* into, std::size_t length) {
  while (length > 0) {
    const ssize_t n =
        io::RetryOnInterrupt([&] { return pread(handle_, into, length, static_cast<off_t>(at)); });
    if (n < 0) return Fail(Failure(io::SystemReason(errno)));
    if (n == 0) return Fail(Failure(io::SystemReason(EIO)));
    at += static_cast<std::uint64_t>(n);
    into += n;
    length -= static_cast<std::size_t>(n);
  }
  return Done{};
}

std::optional<std::uint64_t> MemoryToSpare() {
  std::optional<std::uint64_t> spare;
  const auto atMost = [&](std::uint64_t bytes) {
    if (!spare || bytes < *spare) spare = bytes;
  };
  const auto left = [](std::uint64_t limit, std::uint64_t used) { return limit > used ? limit - used : 0; };
  const std::string meminfo = SmallFile("/proc/meminfo");
  if (const std::size_t at = meminfo.find("MemAvailable:"); at != std::string::npos) {
    if (const auto kib = NumberIn(std::string_view(meminfo).substr(at + 13))) atMost(*kib * 1024);
  }
  // Pages mapped in all, and of data and stack.
  const std::string statm = SmallFile("/proc/self/statm");
  std::uint64_t mapped = 0, data = 0;
  if (const auto pages = NumberIn(statm)) {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    mapped = *pages * page;
    std::string_view rest = statm;
    for (int field = 0; field < 5 && !rest.empty(); ++field) {
      const std::size_t blank = rest.find(' ');
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    data = NumberIn(rest).value_or(0) * page;
  }
  for (const auto& [resource, used] : {std::pair{RLIMIT_AS, mapped}, std::pair{RLIMIT_DATA, data}}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      atMost(left(static_cast<std::uint64_t>(limit.rlim_cur), used));
  }
  // The control groups, of version 2 (the line "0::PATH") and of version 1
  // (the line "N:memory:PATH"), and those above them.
  const std::string cgroups = "\n" + SmallFile("/proc/self/cgroup");
  const auto underGroup = [&](std::string_view line, const std::string& root, const char* most,
                              const char* used) {
    const std::size_t at = cgroups.find(line);
    if (at == std::string::npos) return;
    const std::size_t from = at + line.size();
    std::string group = cgroups.substr(from, cgroups.find('\n', from) - from);
    while (group.starts_with('/')) {
      const std::string folder = root + (group == "/" ? std::string() : group);
      if (const auto bytes = NumberIn(SmallFile(folder + most)))
        atMost(left(*bytes, NumberIn(SmallFile(folder + used)).value_or(0)));
      if (group == "/") break;
      group.erase(std::max<std::size_t>(group.rfind('/'), 1));
    }
  };
  underGroup("\n0::", "/sys/fs/cgroup", "/memory.max", "/memory.current");
  underGroup(":memory:", "/sys/fs/cgroup/memory", "/memory.limit_in_bytes", "/memory.usage_in_bytes");
  return spare;
}

bool IsRegularFile(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<FileState> StateOf(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return std::nullopt;
  return FileState{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                   status.st_size, static_cast<long long>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec};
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
    return Fail(ReasonText(io::ShrankReason(source.expected, HeldFrom(fd, source.offset, total))));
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
    const ssize_t n =
        WaitingFor(fd, POLLOUT, [&] { return writev(fd, pending.data() + first, static_cast<int>(count)); });
    if (n < 0) return Fail(io::SystemReason(errno));
    // Nothing written where there was something to write: trying again
    // would only spin.
    if (n == 0) return Fail(io::SystemReason(EIO));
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

// Writes to a pipe a step at a time.
Result<Done, std::string> WriteInSteps(int fd, std::string_view part) {
  for (std::size_t at = 0; at < part.size(); at += PipeStep) {
    if (Result<Done, std::string> written = WriteAll(fd, {part.substr(at, PipeStep)}); !written)
      return written;
  }
  return Done{};
}

#ifdef __linux__
// A part for a pipe, copied into memory of the program's own whose pages are
// then handed to the pipe (vmsplice) rather than copied into it: the reader
// takes the bytes from those pages. A page handed over is never written
// again (what follows starts on a page of its own, and a full block of
// memory is let go, its pages living on in the pipe until they are read),
// so what the reader gets is what was handed over. Huge pages make the
// memory cheap to fill; a pipe that takes no pages is written to as usual.
Result<Done, std::string> Output::HandOver(std::string_view part) {
  constexpr std::size_t Block = std::size_t{2} << 20;
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (std::size_t at = 0; at < part.size();) {
    if (!handed_ || used_ >= handed_->size()) {
      try {
        handed_.emplace(Block);
      } catch (const std::bad_alloc&) {  // no memory to spare: copied in instead
        handed_.reset();
        handing_ = false;
        return WriteInSteps(fd_, part.substr(at));
      }
      used_ = 0;
    }
    const std::size_t n = std::min(part.size() - at, handed_->size() - used_);
    char* const from = handed_->data() + used_;
    std::memcpy(from, part.data() + at, n);
    used_ += (n + page - 1) / page * page;
    for (iovec rest{from, n}; rest.iov_len > 0;) {
      const ssize_t done = WaitingFor(fd_, POLLOUT, [&] { return vmsplice(fd_, &rest, 1, 0); });
      // Taking nothing is no progress to wait for: written as usual instead.
      if (done <= 0) {
        handing_ = false;
        return WriteInSteps(fd_, part.substr(at + n - rest.iov_len));
      }
      rest.iov_base = static_cast<char*>(rest.iov_base) + done;
      rest.iov_len -= static_cast<std::size_t>(done);
    }
    at += n;
  }
  return Done{};
}
#endif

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
    for (std::size_t i = 0; written && i < parts.size(); ++i) {
#ifdef __linux__
      if (handing_ && parts[i].size() >= HandOverFrom) {
        written = HandOver(parts[i]);
        continue;
      }
#endif
      written = WriteInSteps(fd_, parts[i]);
    }
  } else {
    written = WriteAll(fd_, parts);
  }
  if (!written) {
    // Whether it could be cut back, the caller hears from TakeBack.
    [[maybe_unused]] const auto cut = TakeBack();
  }
  return written;
}

}  // namespace vlmax::cli
