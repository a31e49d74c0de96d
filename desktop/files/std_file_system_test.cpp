#include "desktop/files/std_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vlmax {
namespace {

namespace fs = std::filesystem;

std::string Narrow(const UString& text) { return std::string(text.begin(), text.end()); }

class StdFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("vlmax-files-" + std::to_string(random()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder_ / "locked.txt", fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }
  void Write(const fs::path& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  // The name as a user would type it, with the folder in front.
  UString Name(const std::u16string& file) const { return folder_.u16string() + u"/" + file; }

  fs::path folder_;
  StdFileSystem files_;
};

TEST_F(StdFileSystemTest, ReadsTheWholeFileByteForByte) {
  const struct {
    std::u16string name;
    std::string bytes;
  } cases[] = {
      {u"fox.txt", "The quick brown fox\r\njumps.\r\n"},
      {u"bytes.txt", std::string("\xEF\xBB\xBF\0\x1A\xFF\r\n\n", 9)},
      {u"empty.txt", ""},
      {u"cl\u00E9 \u2192 key.txt", "non-ASCII name"},
      {u" fox.txt", "blank in front"},
  };
  for (const auto& c : cases) {
    Write(fs::path(c.name), c.bytes);
    const KeyFileContent content = files_.ReadKeyFile(Name(c.name));
    EXPECT_TRUE(content.ok) << Narrow(content.reason);
    EXPECT_EQ(content.bytes, c.bytes);
  }
}

TEST_F(StdFileSystemTest, ARelativeNameRefersToTheWorkingFolder) {
  Write("fox.txt", "from the working folder");
  const fs::path before = fs::current_path();
  fs::current_path(folder_);
  const KeyFileContent content = files_.ReadKeyFile(u"fox.txt");
  fs::current_path(before);
  EXPECT_TRUE(content.ok);
  EXPECT_EQ(content.bytes, "from the working folder");
}

TEST_F(StdFileSystemTest, GivesTheSystemsReasonWhenTheFileCannotBeRead) {
  fs::create_directory(folder_ / "folder.txt");
  const struct {
    const char* what;
    UString name;
    std::string reason;  // empty: any reason, the platforms differ
  } cases[] = {
      {"missing", Name(u"missing.txt"), "No such file or directory"},
      {"missing folder", Name(u"nowhere/fox.txt"), "No such file or directory"},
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
    const KeyFileContent content = files_.ReadKeyFile(c.name);
    EXPECT_FALSE(content.ok) << c.what;
    EXPECT_TRUE(content.bytes.empty()) << c.what;
    EXPECT_FALSE(content.reason.empty()) << c.what;
    if (!c.reason.empty()) {
      EXPECT_EQ(Narrow(content.reason), c.reason) << c.what;
    }
  }
}

TEST_F(StdFileSystemTest, NoPermission) {
#ifdef _WIN32
  GTEST_SKIP() << "file permissions of this kind are POSIX only";
#else
  if (geteuid() == 0) {
    GTEST_SKIP() << "running as root, which may read a file whatever its permissions";
  }
  Write("locked.txt", "secret");
  fs::permissions(folder_ / "locked.txt", fs::perms::none);
  const KeyFileContent content = files_.ReadKeyFile(Name(u"locked.txt"));
  EXPECT_FALSE(content.ok);
  EXPECT_EQ(Narrow(content.reason), "Permission denied");
#endif
}

}  // namespace
}  // namespace vlmax
