// Standard input and standard output of vlmax-cli.exe: Win32 handles behind
// the C library's descriptors, read and written as bytes whatever the
// console's code page, and a console read and written as text (UTF-16) that
// goes in and out as UTF-8.
#include "cli/streams.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "io/key_file_reasons.h"
#include "words/reasons.h"
#include "io/system.h"
#include "text/unicode.h"

namespace vlmax::cli {
namespace {

constexpr std::size_t FileStep = std::size_t{1} << 20;
constexpr std::size_t PipeStep = std::size_t{128} << 10;
// A console is written a few thousand characters at a time: older consoles
// refuse a single write of more than 64 KiB.
constexpr std::size_t ConsoleStep = 8192;

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

Failed<std::string> LastFailure() { return Fail(io::SystemReason(GetLastError())); }

bool SizeOf(HANDLE handle, std::int64_t& size) {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(handle, &length)) return false;
  size = length.QuadPart;
  return true;
}

bool PositionOf(HANDLE handle, std::int64_t& at) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle, zero, &position, FILE_CURRENT)) return false;
  at = position.QuadPart;
  return true;
}

bool IsDirectory(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileInformationByHandle(handle, &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// What a handle to be read is: a regular file says how much it holds from
// its position on.
struct Source {
  bool regular = false;
  bool pipe = false;
  bool console = false;
  std::int64_t offset = 0;
  std::uint64_t expected = 0;
};

Source Examine(HANDLE handle) {
  Source source;
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
      std::int64_t size = 0;
      source.regular = !IsDirectory(handle) && PositionOf(handle, source.offset) && SizeOf(handle, size) &&
                       size >= source.offset;
      if (source.regular) source.expected = static_cast<std::uint64_t>(size - source.offset);
      break;
    }
    case FILE_TYPE_PIPE:
      source.pipe = true;
      break;
    case FILE_TYPE_CHAR:
      source.console = IsConsole(handle);
      break;
    default:
      break;
  }
  return source;
}

// A console read as text: what is typed, in UTF-8. Ctrl+Z at the start of
// a line ends the input, as it does for every console program.
class ConsoleReader {
 public:
  explicit ConsoleReader(HANDLE handle) : handle_(handle) {}

  // Some UTF-8 into bytes (0 at the end), or false with the reason set.
  bool Read(std::string& bytes, std::string& reason) {
    bytes.clear();
    while (bytes.empty() && !ended_) {
      wchar_t units[4096];
      DWORD got = 0;
      if (!ReadConsoleW(handle_, units, static_cast<DWORD>(std::size(units)), &got, nullptr)) {
        reason = io::SystemReason(GetLastError());
        return false;
      }
      // Nothing, after Ctrl+C: its handler ends the program; this is no end
      // of the input, whose part would be taken for the whole.
      if (got == 0) continue;
      std::u16string text = pending_;
      pending_.clear();
      text.append(units, units + got);
      if (const std::size_t end = text.find(u'\x1A'); end != std::u16string::npos) {
        text.resize(end);
        ended_ = true;
      } else if (text.back() >= 0xD800 && text.back() <= 0xDBFF) {
        pending_ = text.back();  // the second half of the pair comes with the next read
        text.pop_back();
      }
      bytes = Utf16ToUtf8(text);
    }
    if (ended_ && bytes.empty() && !pending_.empty()) {
      bytes = Utf16ToUtf8(pending_);
      pending_.clear();
    }
    return true;
  }

 private:
  HANDLE handle_;
  std::u16string pending_;
  bool ended_ = false;
};

// Reads some bytes (0 at the end of the input), -1 with the reason set.
long long ReadSome(HANDLE handle, char* into, std::size_t room, std::string& reason) {
  DWORD got = 0;
  if (!ReadFile(handle, into, static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30)), &got, nullptr)) {
    const DWORD error = GetLastError();
    // The other end of a pipe closed it: the end of the input.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    reason = io::SystemReason(error);
    return -1;
  }
  return got;
}

Result<Done, std::string> WriteBytes(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto step = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), FileStep));
    if (!WriteFile(handle, bytes.data(), step, &written, nullptr)) return LastFailure();
    bytes.remove_prefix(written);
  }
  return Done{};
}

Result<Done, std::string> WriteToConsole(HANDLE handle, std::string_view bytes) {
  // 8-bit text (--bytes) is not UTF-8: the console shows it in its own code
  // page, as any program's bytes.
  if (FindMalformed(bytes) != std::string_view::npos) return WriteBytes(handle, bytes);
  const std::u16string text = Utf8ToUtf16(bytes);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t step = std::min(ConsoleStep, text.size() - at);
    // Never half of a surrogate pair.
    if (at + step < text.size() && text[at + step - 1] >= 0xD800 && text[at + step - 1] <= 0xDBFF) --step;
    DWORD written = 0;
    if (!WriteConsoleW(handle, text.data() + at, static_cast<DWORD>(step), &written, nullptr))
      return LastFailure();
    if (written == 0) return Fail(io::SystemReason(ERROR_WRITE_FAULT));
    at += written;
  }
  return Done{};
}

// Under Wine, a handle that a Unix shell's redirection gave the program
// (">" from bash) stands for the shell's descriptor as it is, without a
// name: Wine cannot set its end, nor open it again. Linux opens the same
// file again by the program's own descriptor, /proc/PID/fd/N, where Wine's
// server opens it; PID is the program's ID for Linux, the one listed in
// /proc that the program's own /proc/self/task holds (Wine looks names up
// in the program's process, but its server opens them, so /proc/self
// itself cannot be opened).
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

constexpr wchar_t LinuxProcesses[] = L"\\\\?\\unix\\proc\\";

constexpr DWORD Everyone = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring LinuxProcessId() {
  WIN32_FIND_DATAW entry{};
  const HANDLE listing = FindFirstFileW((std::wstring(LinuxProcesses) + L"*").c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return {};
  std::wstring found;
  do {
    const std::wstring name = entry.cFileName;
    if (name.empty() || name.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
    const std::wstring ours = std::wstring(LinuxProcesses) + L"self\\task\\" + name;
    if (GetFileAttributesW(ours.c_str()) != INVALID_FILE_ATTRIBUTES) found = name;
  } while (found.empty() && FindNextFileW(listing, &entry));
  FindClose(listing);
  return found;
}

// /proc/PID/ of the program under Wine; empty when PID is not found.
std::wstring OwnProcess() {
  const std::wstring id = LinuxProcessId();
  return id.empty() ? std::wstring() : std::wstring(LinuxProcesses) + id + L"\\";
}

// Whether two handles are the same file at the same size. FileIdInfo came
// with Windows 8, after the version that the build targets; Wine has it.
bool SameFile(HANDLE one, HANDLE other) {
  const auto FileIdInfoClass = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
  struct FileId {  // FILE_ID_INFO
    ULONGLONG volume;
    BYTE id[16];
  };
  FileId a{};
  FileId b{};
  std::int64_t sizeA = 0;
  std::int64_t sizeB = 0;
  return GetFileInformationByHandleEx(one, FileIdInfoClass, &a, sizeof(a)) &&
         GetFileInformationByHandleEx(other, FileIdInfoClass, &b, sizeof(b)) &&
         std::memcmp(a.id, b.id, sizeof(a.id)) == 0 && SizeOf(one, sizeA) && SizeOf(other, sizeB) &&
         sizeA == sizeB;
}

// The file of the handle (descriptor fd) opened again to set its end, or
// INVALID_HANDLE_VALUE with the last error saying why not: on Windows for a handle
// without the right to (opened to append only); under Wine for one that a
// Unix shell gave.
HANDLE OpenToCut(HANDLE handle, int fd) {
  HANDLE again = ReOpenFile(handle, GENERIC_WRITE, Everyone, 0);
  if (again != INVALID_HANDLE_VALUE || !UnderWine()) return again;
  const DWORD refused = GetLastError();
  const std::wstring own = OwnProcess();
  if (own.empty()) {
    SetLastError(refused);
    return INVALID_HANDLE_VALUE;
  }
  again = CreateFileW((own + L"fd\\" + std::to_wstring(fd)).c_str(), GENERIC_WRITE, Everyone, nullptr,
                      OPEN_EXISTING, 0, nullptr);
  if (again != INVALID_HANDLE_VALUE && !SameFile(handle, again)) {
    CloseHandle(again);
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  return again;
}

// Under Wine, whether the handle is the program's descriptor fd that a Unix
// shell opened to append (">>"): Wine hands it over with its position at
// the start, not at the end where the writes go. Linux says in
// /proc/PID/fdinfo/N.
bool AppendsUnderWine(HANDLE handle, int fd) {
  if (!UnderWine()) return false;
  const std::wstring own = OwnProcess();
  if (own.empty()) return false;
  const std::wstring descriptor = std::to_wstring(fd);
  const HANDLE same = CreateFileW((own + L"fd\\" + descriptor).c_str(), FILE_READ_ATTRIBUTES, Everyone,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (same == INVALID_HANDLE_VALUE) return false;
  const bool ours = SameFile(handle, same);
  CloseHandle(same);
  const HANDLE info = ours ? CreateFileW((own + L"fdinfo\\" + descriptor).c_str(), GENERIC_READ, Everyone,
                                         nullptr, OPEN_EXISTING, 0, nullptr)
                           : INVALID_HANDLE_VALUE;
  if (info == INVALID_HANDLE_VALUE) return false;
  char text[1024] = {};
  DWORD got = 0;
  const bool read = ReadFile(info, text, sizeof(text) - 1, &got, nullptr);
  CloseHandle(info);
  const char* flags = read ? std::strstr(text, "flags:") : nullptr;
  constexpr unsigned long LinuxAppend = 02000;  // O_APPEND
  return flags && (std::strtoul(flags + 6, nullptr, 8) & LinuxAppend) != 0;
}

// Cuts the file of the handle (descriptor fd) back to `to`, where the
// handle is left too. Fails with the line to show.
Result<Done, std::string> CutBack(HANDLE handle, int fd, std::int64_t to) {
  LARGE_INTEGER at{};
  at.QuadPart = to;
  DWORD error = ERROR_SUCCESS;
  if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    // What refused last says why: under Wine, that the handle is invalid
    // says nothing to the user.
    if (const HANDLE writable = OpenToCut(handle, fd); writable != INVALID_HANDLE_VALUE) {
      FILE_END_OF_FILE_INFO end{};
      end.EndOfFile.QuadPart = to;
      error = SetFileInformationByHandle(writable, FileEndOfFileInfo, &end, sizeof(end)) ? ERROR_SUCCESS
                                                                                         : GetLastError();
      CloseHandle(writable);
    } else {
      error = GetLastError();
    }
  }
  if (error == ERROR_SUCCESS) return Done{};
  std::int64_t size = 0;
  const std::uint64_t unfinished =
      SizeOf(handle, size) && size > to ? static_cast<std::uint64_t>(size - to) : 0;
  return Fail(CannotTakeBack(unfinished, io::SystemReason(error)));
}

// The regular file that standard output adds to, and where it ended before,
// for the console's handler of Ctrl+C, Ctrl+Break and the console closing.
// The handler runs in a thread of its own: it takes the lock that every
// write to such a file holds, so that nothing is written after it has cut
// the file back.
SRWLOCK g_writing = SRWLOCK_INIT;
HANDLE g_takeBackHandle = INVALID_HANDLE_VALUE;
int g_takeBackFd = -1;
std::int64_t g_takeBackTo = 0;

// Ends the program as Ctrl+C ends one on Windows, with STATUS_CONTROL_C_EXIT,
// never a success (Wine's own handler ends it with status 0), and with what
// it wrote to a regular file cut back, or a line that says it is not. The
// lock is never let go.
BOOL WINAPI TakeBackAndEnd(DWORD) {
  AcquireSRWLockExclusive(&g_writing);
  if (g_takeBackHandle != INVALID_HANDLE_VALUE) {
    if (auto cut = CutBack(g_takeBackHandle, g_takeBackFd, g_takeBackTo); !cut) {
      [[maybe_unused]] const auto said = WriteAll(STDERR_FILENO, {"vlmax-cli: ", cut.error(), "\n"});
    }
  }
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

void PrepareProcess() {
  // A crash or a drive with no disk ends the program with a status, never
  // with a dialog that waits for a click.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  KeepStandardDescriptorsTaken();
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
  SetConsoleCtrlHandler(TakeBackAndEnd, TRUE);
}

std::vector<std::string> ArgumentsOf(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    const std::wstring_view argument(wide[i]);
    arguments.push_back(Utf16ToUtf8(std::u16string(argument.begin(), argument.end())));
  }
  LocalFree(wide);
  return arguments;
}

io::NativePath NativePathOf(const std::string& path) { return Utf8ToUtf16(path); }

Output::~Output() {
  if (!watching_) return;
  AcquireSRWLockExclusive(&g_writing);
  g_takeBackHandle = INVALID_HANDLE_VALUE;
  ReleaseSRWLockExclusive(&g_writing);
}

Result<Done, std::string> Output::TakeBack() {
  if (takeBackTo_ < 0) return Done{};
  return CutBack(HandleOf(fd_), fd_, takeBackTo_);
}

Result<TemporaryFile, std::string> TemporaryFile::Create() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  if (length == 0 || length > MAX_PATH)
    return Fail(CannotKeepInFile("%TEMP%", io::SystemReason(GetLastError())));
  const std::wstring folder(path, length);
  const std::string shown = Utf16ToUtf8(std::u16string(folder.begin(), folder.end()));
  // A name of its own (the process and a count), made only if it is new,
  // and deleted by the system once the handle is closed, however the
  // program ends.
  static unsigned count = 0;
  for (;;) {
    const std::wstring name = folder + L"vlmax-cli-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++count) + L".tmp";
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return TemporaryFile(handle, shown);
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS || count > 1000)
      return Fail(CannotKeepInFile(shown, io::SystemReason(error)));
  }
}

TemporaryFile::~TemporaryFile() {
  if (handle_ != Closed) CloseHandle(handle_);
}

std::string TemporaryFile::Failure(const std::string& reason) const {
  return CannotKeepInFile(folder_, reason);
}

Result<Done, std::string> TemporaryFile::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(size_ & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(size_ >> 32);
    DWORD n = 0;
    const auto step = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(handle_, bytes.data(), step, &n, &where))
      return Fail(Failure(io::SystemReason(GetLastError())));
    if (n == 0) return Fail(Failure(io::SystemReason(static_cast<unsigned long>(ERROR_DISK_FULL))));
    size_ += n;
    bytes.remove_prefix(n);
  }
  return Done{};
}

Result<Done, std::string> TemporaryFile::Read(std::uint64_t at, char* into, std::size_t length) {
  while (length > 0) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    const auto step = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
    if (!ReadFile(handle_, into, step, &n, &where)) return Fail(Failure(io::SystemReason(GetLastError())));
    if (n == 0) return Fail(Failure(io::SystemReason(static_cast<unsigned long>(ERROR_HANDLE_EOF))));
    at += n;
    into += n;
    length -= n;
  }
  return Done{};
}

Result<FileInPieces, std::string> FileInPieces::Open(int fd) {
  const HANDLE handle = HandleOf(fd);
  const Source source = Examine(handle);
  if (!source.regular) return Fail(io::SystemReason(ERROR_INVALID_PARAMETER));
  // Left at the end, as reading it would.
  LARGE_INTEGER end{};
  end.QuadPart = source.offset + static_cast<std::int64_t>(source.expected);
  if (!SetFilePointerEx(handle, end, nullptr, FILE_BEGIN)) return LastFailure();
  return FileInPieces(fd, source.offset, static_cast<std::size_t>(source.expected));
}

Result<std::size_t, std::string> FileInPieces::ReadSome(std::size_t at, char* into, std::size_t length) {
  const std::uint64_t from = static_cast<std::uint64_t>(start_) + at;
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(from >> 32);
  DWORD n = 0;
  const auto step = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
  if (!ReadFile(HandleOf(fd_), into, step, &n, &where)) {
    if (GetLastError() != ERROR_HANDLE_EOF) return LastFailure();
    n = 0;
  }
  if (n == 0) return Fail(ReasonText(io::ShrankReason(size_, at)));
  return std::size_t{n};
}

Output::Output(int fd) : fd_(fd) {
  const HANDLE handle = HandleOf(fd);
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE:
      pipe_ = true;
      break;
    case FILE_TYPE_DISK: {
      // Only what the program adds at the end is its own to take back (">>"
      // in cmd and PowerShell starts there too).
      std::int64_t at = 0;
      std::int64_t size = 0;
      if (!IsDirectory(handle) && PositionOf(handle, at) && SizeOf(handle, size) &&
          (at == size || AppendsUnderWine(handle, fd)))
        takeBackTo_ = size;
      break;
    }
    default:
      break;
  }
}

LargeMemory::LargeMemory(std::size_t size) : data_(new char[size]), size_(size) {}

LargeMemory::~LargeMemory() { delete[] data_; }

std::optional<std::uint64_t> MemoryToSpare() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
}

bool IsRegularFile(int fd) { return Examine(HandleOf(fd)).regular; }

std::optional<FileState> StateOf(int fd) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(HandleOf(fd), &information)) return std::nullopt;
  const std::uint64_t written = (std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                                information.ftLastWriteTime.dwLowDateTime;
  return FileState{
      information.dwVolumeSerialNumber,
      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
      static_cast<std::int64_t>((std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow),
      static_cast<long long>(written / 10'000'000), static_cast<long>(written % 10'000'000 * 100)};
}

Result<Done, std::string> ReadInPieces(int fd, const std::function<bool(std::string_view)>& take) {
  const HANDLE handle = HandleOf(fd);
  const Source source = Examine(handle);
  std::uint64_t total = 0;
  std::string reason;
  if (source.console) {
    ConsoleReader console(handle);
    std::string bytes;
    for (;;) {
      if (!console.Read(bytes, reason)) return Fail(reason);
      if (bytes.empty()) return Done{};
      if (!take(bytes)) return Done{};
    }
  }
  std::vector<char> buffer(source.pipe ? PipeStep : FileStep);
  for (;;) {
    const long long got = ReadSome(handle, buffer.data(), buffer.size(), reason);
    if (got < 0) return Fail(reason);
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    if (!take(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return Done{};
  }
  std::int64_t size = 0;
  if (source.regular && total < source.expected && SizeOf(handle, size) &&
      (size < source.offset || static_cast<std::uint64_t>(size - source.offset) < source.expected)) {
    return Fail(ReasonText(io::ShrankReason(source.expected, total)));
  }
  return Done{};
}

void KeepStandardDescriptorsTaken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) >= 0) continue;
    const int opened = _open("NUL", (fd == 0 ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    if (opened < 0) continue;
    if (opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
  }
}

Result<Done, std::string> WriteAll(int fd, const std::vector<std::string_view>& parts) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return Fail(io::SystemReason(ERROR_INVALID_HANDLE));
  if (IsConsole(handle)) {
    std::string whole;
    for (std::string_view part : parts) whole.append(part);
    return WriteToConsole(handle, whole);
  }
  for (std::string_view part : parts) {
    if (auto written = WriteBytes(handle, part); !written) return written;
  }
  return Done{};
}

Result<Done, std::string> Output::Write(const std::vector<std::string_view>& parts) {
  if (takeBackTo_ >= 0 && !watching_) {
    watching_ = true;
    AcquireSRWLockExclusive(&g_writing);
    g_takeBackHandle = HandleOf(fd_);
    g_takeBackFd = fd_;
    g_takeBackTo = takeBackTo_;
    ReleaseSRWLockExclusive(&g_writing);
  }
  Result<Done, std::string> written = Done{};
  // Only a regular file is cut back, and only its writes, which do not wait
  // for a reader, hold the lock.
  if (watching_) AcquireSRWLockShared(&g_writing);
  if (pipe_) {
    for (std::string_view part : parts) {
      for (std::size_t at = 0; written && at < part.size(); at += PipeStep) {
        written = WriteAll(fd_, {part.substr(at, PipeStep)});
      }
    }
  } else {
    written = WriteAll(fd_, parts);
  }
  if (watching_) ReleaseSRWLockShared(&g_writing);
  if (!written) {
    // Whether it could be cut back, the caller hears from TakeBack.
    [[maybe_unused]] const auto cut = TakeBack();
  }
  return written;
}

}  // namespace vlmax::cli
