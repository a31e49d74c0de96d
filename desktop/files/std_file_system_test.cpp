/*
 * Tests of reading key files through the real file system. The fixture gives each test a fresh
 * temporary folder, fills it through Write and removes it afterwards. Reads go through ReadAtOnce,
 * which runs them on a second thread, so that one that blocks ends the process instead of hanging
 * it. Tests of names without a folder change the working folder, which the whole process shares,
 * and put it back before their first assertion, since a failed ASSERT leaves the test at once.
 */
#include "desktop/files/std_file_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <random>
#include <string>

#include "text/unicode.h"
#include "io/key_file.h"
#include "words/reasons.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace vlmax {
namespace {

namespace fs = std::filesystem;

// The two overloads turn names and reasons alike into UTF-8, which the assertion messages can
// print.
std::string Narrow(const UString& text) { return Utf16ToUtf8(text); }
std::string Narrow(const io::FileReason& reason) { return ReasonText(reason); }

// The key file's content, or its failure, and never a wait: a key file that
// blocks would freeze the window.
Result<std::string, KeyFileUnreadable> ReadAtOnce(StdFileSystem& files, const UString& name) {
  // The lambda captures by reference, which holds because this function does not return before the
  // read has ended.
  auto reading = std::async(std::launch::async, [&] { return files.ReadKeyFile(name); });
  if (reading.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
    std::cerr << "reading the key file " << Narrow(name) << " blocks\n";
    // A return or an exception would hang here: the destructor of a future from std::async waits
    // for its thread. _Exit ends the process without running destructors.
    std::_Exit(1);
  }
  return reading.get();
}

class StdFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test runs at the same time out of each other's folders.
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("vlmax-files-" + std::to_string(random()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // Few tests make a locked.txt; with an error code, its absence does not throw and the folder
    // is still removed.
    std::error_code ignored;
    fs::permissions(folder_ / "locked.txt", fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }
  void Write(const fs::path& name, const std::string& bytes) {
    // Binary mode keeps Windows from turning \n into \r\n. The stream is a temporary, so the file
    // is closed, and its bytes written, when the statement ends.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  // The name as a user would type it, with the folder in front.
  UString Name(const std::u16string& file) const { return folder_.u16string() + u"/" + file; }
  Result<std::string, KeyFileUnreadable> Read(const UString& name) { return ReadAtOnce(files_, name); }

  fs::path folder_;
  StdFileSystem files_;
};

TEST_F(StdFileSystemTest, ReadsTheWholeFileByteForByte) {
  // The contents are those a text mode or a C string would change: line ends of both kinds, a NUL,
  // the byte 0x1A, an empty file. The length 9 is given because the literal would otherwise end at
  // its NUL. The long file has 3 * 1048576 + 3 = 3145731 bytes, below the limit, and its last
  // three show that the end arrives too.
  const struct {
    std::u16string name;
    std::string bytes;
  } cases[] = {
      {u"fox.txt", "The quick brown fox\r\njumps.\r\n"},
      {u"bytes.txt", std::string("\xEF\xBB\xBF\0\x1A\xFF\r\n\n", 9)},
      {u"empty.txt", ""},
      {u"cl\u00E9 \u2192 key.txt", "non-ASCII name"},
      {u" fox.txt", "blank in front"},
      {u"long.txt", std::string(3 << 20, 'k') + "end"},
  };
  for (const auto& c : cases) {
    Write(fs::path(c.name), c.bytes);
    const auto content = Read(Name(c.name));
    ASSERT_TRUE(content) << Narrow(content.error().reason);
    EXPECT_EQ(*content, c.bytes);
  }
}

TEST_F(StdFileSystemTest, ARelativeNameRefersToTheWorkingFolder) {
  Write("fox.txt", "from the working folder");
  const fs::path before = fs::current_path();
  fs::current_path(folder_);
  const auto content = Read(u"fox.txt");
  const auto missing = Read(u"missing.txt");
  // Back before the assertions, or a failure would leave the process in a folder that TearDown is
  // about to remove.
  fs::current_path(before);
  ASSERT_TRUE(content);
  EXPECT_EQ(*content, "from the working folder");
  // The notice names the folder that was searched.
  ASSERT_FALSE(missing);
  ASSERT_FALSE(missing.error().places.empty());
  // Only the first place is compared, as a name without a folder may have been looked for in a
  // second one.
  EXPECT_EQ(fs::path(missing.error().places[0]), folder_ / "missing.txt");
}

#ifdef _WIN32
// The system's own words for an error.
std::string SystemText(DWORD error) {
  wchar_t text[512] = {};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      error, 0, text, 512, nullptr);
  // When the system has no text, the length is 0 and the result empty. The units are copied one by
  // one, since wchar_t and char16_t are distinct types, though both have 16 bits on Windows.
  return Utf16ToUtf8(std::u16string(text, text + length));
}
#endif

TEST_F(StdFileSystemTest, GivesTheSystemsReasonWhenTheFileCannotBeRead) {
  fs::create_directory(folder_ / "folder.txt");
#ifdef _WIN32
  // Windows tells a missing file from a missing folder on the way to it; Linux has one error for
  // both.
  const std::string missing = SystemText(ERROR_FILE_NOT_FOUND);
  const std::string missingFolder = SystemText(ERROR_PATH_NOT_FOUND);
#else
  const std::string missing = "No such file or directory";
  const std::string missingFolder = missing;
#endif
  // The NUL name needs its length, 8, to keep what follows the NUL. A name of 300 letters and .txt
  // is longer than the 255 that usual file systems allow. On Linux, the half pair is refused
  // before a file is looked for, because the name does not survive the way to UTF-8 and back.
  const struct {
    const char* what;
    UString name;
    std::string reason;  // the start of the reason; empty: any reason, the platforms differ
  } cases[] = {
      {"missing", Name(u"missing.txt"), missing},
      {"missing folder", Name(u"nowhere/fox.txt"), missingFolder},
      {"a folder", Name(u"folder.txt"), "Is a directory"},
#ifdef _WIN32
      {"too long", Name(UString(300, u'k') + u".txt"), ""},
#else
      {"too long", Name(UString(300, u'k') + u".txt"), "File name too long"},
#endif
      {"a NUL", Name(UString(u"fox\0.txt", 8)), "The name holds a NUL character"},
      {"half a surrogate pair", Name(UString(u"fox") + char16_t(0xD800) + u".txt"), ""},
  };
  Write("fox", "must not be read in place of a name cut at its NUL");
  for (const auto& c : cases) {
    const auto content = Read(c.name);
    ASSERT_FALSE(content) << c.what;
    const std::string reason = Narrow(content.error().reason);
    EXPECT_FALSE(reason.empty()) << c.what;
    // Either text may be the longer one: the system's message can end in characters that the
    // reason lacks, and the reason may go on after the expected start. An empty reason would match
    // here, hence the check before.
    EXPECT_TRUE(c.reason.starts_with(reason) || reason.starts_with(c.reason)) << c.what << ": " << reason;
    // Each name has a folder in it, so no second place is tried.
    EXPECT_EQ(content.error().places.size(), 1u) << c.what;
  }
}

// Whatever is not a regular file, and a file too big for a key, is refused
// at once, saying what it is.
TEST_F(StdFileSystemTest, RefusesWhatIsNoKeyFileAtOnce) {
  fs::create_directory(folder_ / "folder.txt");
  const UString big = Name(u"big.txt");
  const UString limit = Name(u"limit.txt");
  // resize_file works only on a file that exists, so both are made empty first.
  Write("big.txt", "");
  Write("limit.txt", "");
  fs::resize_file(folder_ / "big.txt", io::KeyFileLimit + 1);  // sparse: no 16 MiB written
  fs::resize_file(folder_ / "limit.txt", io::KeyFileLimit);
  struct Case {
    const char* what;
    UString name;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"a folder", Name(u"folder.txt"), "Is a directory"},
      {"one byte too big", big,
       "Is 16777217 bytes, more than the 16 MiB (16777216 bytes) a key file may hold"},
  };
#ifdef _WIN32
  // The folder's random name makes the pipe's name unique too, as pipe names are shared by the
  // whole system.
  const UString pipeName = u"\\\\.\\pipe\\vlmax-files-test-" + folder_.filename().u16string();
  HANDLE pipe = CreateNamedPipeW(reinterpret_cast<const wchar_t*>(pipeName.c_str()), PIPE_ACCESS_OUTBOUND,
                                 PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  cases.push_back({"a named pipe", pipeName, "Is a named pipe (FIFO), not a regular file"});
  cases.push_back({"a device", u"NUL", "Is a character device, not a regular file"});
#else
  // Nobody writes to this FIFO, so a plain open for reading would wait for a writer.
  ASSERT_EQ(mkfifo((folder_ / "fifo.txt").c_str(), 0600), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (folder_ / "socket.txt").string();
  // Strictly less leaves room for the closing NUL, which the zeroed address already holds.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  // Reading /dev/zero never comes to an end, and the link shows that the target's kind counts, not
  // the link's.
  fs::create_symlink("/dev/zero", folder_ / "zero.txt");
  cases.push_back({"a named pipe", Name(u"fifo.txt"), "Is a named pipe (FIFO), not a regular file"});
  cases.push_back({"a link to /dev/zero", Name(u"zero.txt"), "Is a character device, not a regular file"});
  // The reason depends on whether the test has a controlling terminal, so only the refusal is
  // checked.
  cases.push_back({"a terminal", u"/dev/tty", ""});
  cases.push_back({"a socket", Name(u"socket.txt"), "Is a socket, not a regular file"});
#endif
  for (const auto& c : cases) {
    const auto content = Read(c.name);
    ASSERT_FALSE(content) << c.what;
    if (!c.reason.empty()) {
      EXPECT_EQ(Narrow(content.error().reason), c.reason) << c.what;
    }
  }
  // The limit itself is allowed.
  const auto atLimit = Read(limit);
  ASSERT_TRUE(atLimit) << Narrow(atLimit.error().reason);
  // Exactly 16777216 bytes are read, while the one byte more above is refused: the limit is
  // inclusive.
  EXPECT_EQ(atLimit->size(), io::KeyFileLimit);
#ifdef _WIN32
  // The pipe exists only while a handle to it is open, so it is closed after the loop has tried
  // it.
  CloseHandle(pipe);
#else
  close(listener);
#endif
}

TEST_F(StdFileSystemTest, NoPermission) {
#ifdef _WIN32
  GTEST_SKIP() << "file permissions of this kind are POSIX only";
#else
  if (geteuid() == 0) {
    GTEST_SKIP() << "running as root, which may read a file whatever its permissions";
  }
  Write("locked.txt", "secret");
  // The owner loses the right to read as well, so the open itself fails.
  fs::permissions(folder_ / "locked.txt", fs::perms::none);
  const auto content = Read(Name(u"locked.txt"));
  ASSERT_FALSE(content);
  EXPECT_EQ(Narrow(content.error().reason), "Permission denied");
#endif
}

#ifndef _WIN32
// The instructions tell the user where key files are looked for: in the
// working folder, then in the program's data folder, which for the program
// in its build folder (as this test is) is the program's own folder.
TEST_F(StdFileSystemTest, ANameWithoutAFolderIsLookedForInTheDataFolder) {
  const fs::path data = io::DataFolder();
  ASSERT_FALSE(data.empty());
  // This file lies outside the test's folder, where TearDown does not reach; the random number
  // keeps it apart from other files, and the test removes it itself.
  const fs::path inData = data / ("vlmax-data-" + folder_.filename().string() + ".txt");
  std::ofstream(inData, std::ios::binary) << "in the data folder";
  const UString name = inData.filename().u16string();
  // Both places hold the name with different contents, so the content read tells which place came
  // first.
  Write(inData.filename(), "in the working folder");
  const fs::path before = fs::current_path();
  fs::current_path(folder_);
  const auto fromWorkingFolder = Read(name);
  // With the first copy gone, the same name must now lead to the second place.
  fs::remove(folder_ / inData.filename());
  const auto fromDataFolder = Read(name);
  fs::remove(inData);
  const auto nowhere = Read(name);
  // The slash makes this a name with a folder, which is tried only where it points.
  const auto withFolder = Read(u"./" + name);
  fs::current_path(before);

  ASSERT_TRUE(fromWorkingFolder);
  EXPECT_EQ(*fromWorkingFolder, "in the working folder");
  ASSERT_TRUE(fromDataFolder);
  EXPECT_EQ(*fromDataFolder, "in the data folder");
  ASSERT_FALSE(nowhere);
  const std::vector<fs::path> places(nowhere.error().places.begin(), nowhere.error().places.end());
  // The places stand in the order they were tried, the working folder first.
  EXPECT_EQ(places, (std::vector<fs::path>{folder_ / name, inData}));
  EXPECT_EQ(Narrow(nowhere.error().reason), "No such file or directory");
  ASSERT_FALSE(withFolder);
  EXPECT_EQ(withFolder.error().places.size(), 1u);
}
#endif

#ifdef _WIN32
// The instructions tell the user to keep key files beside VLMax.exe; the
// program started from elsewhere finds them there too.
TEST_F(StdFileSystemTest, ANameWithoutAFolderIsLookedForBesideTheProgram) {
  const fs::path beside =
      fs::path(io::ProgramFolder()) / ("vlmax-beside-" + folder_.filename().string() + ".txt");
  std::ofstream(beside, std::ios::binary) << "beside the program";
  const UString name = beside.filename().u16string();
  // The same name in both places, to show that the working folder wins.
  Write(beside.filename(), "in the working folder");
  const fs::path before = fs::current_path();
  fs::current_path(folder_);
  const auto fromWorkingFolder = Read(name);
  fs::remove(folder_ / beside.filename());
  const auto fromProgramFolder = Read(name);
  fs::remove(beside);
  const auto nowhere = Read(name);
  // A backslash counts as a folder on Windows, so the program's folder is not tried.
  const auto withFolder = Read(u".\\" + name);
  fs::current_path(before);

  ASSERT_TRUE(fromWorkingFolder);
  EXPECT_EQ(*fromWorkingFolder, "in the working folder");
  ASSERT_TRUE(fromProgramFolder);
  EXPECT_EQ(*fromProgramFolder, "beside the program");
  ASSERT_FALSE(nowhere);
  const std::vector<fs::path> places(nowhere.error().places.begin(), nowhere.error().places.end());
  EXPECT_EQ(places, (std::vector<fs::path>{folder_ / name, beside}));
  // The reason may be just the beginning of the system's text, so the comparison runs this way
  // round.
  EXPECT_TRUE(SystemText(ERROR_FILE_NOT_FOUND).starts_with(Narrow(nowhere.error().reason)));
  ASSERT_FALSE(withFolder);
  EXPECT_EQ(withFolder.error().places.size(), 1u);
}
#endif

}  // namespace
}  // namespace vlmax
