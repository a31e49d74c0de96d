#include <gtest/gtest.h>

#include "io/key_file.h"

namespace vlmax::io {
namespace {

#ifndef _WIN32
// An installed program keeps its data in its install's data folder, under
// any prefix; one in a build folder beside itself.
TEST(DataFolder, IsTheInstallsDataFolderOrTheProgramsOwn) {
  const struct {
    const char* program;
    const char* data;
  } cases[] = {
      {"/usr/bin", "/usr/share/vlmax"},
      {"/usr/local/bin", "/usr/local/share/vlmax"},
      {"/opt/velmira/bin", "/opt/velmira/share/vlmax"},
      {"/home/ann/velmira/build", "/home/ann/velmira/build"},
      {"/home/ann/binaries", "/home/ann/binaries"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DataFolderOf(c.program), c.data) << c.program;
}
#else
// Key files lie beside VLMax.exe, wherever it is.
TEST(DataFolder, IsTheProgramsFolder) {
  EXPECT_EQ(DataFolderOf(u"C:\\Program Files\\Velmira Max"), u"C:\\Program Files\\Velmira Max");
}
#endif

// This test runs in the build folder, where the data folder is its own.
TEST(DataFolder, OfTheRunningProgramInItsBuildFolderIsItsOwnFolder) {
  ASSERT_FALSE(ProgramFolder().empty());
  EXPECT_EQ(DataFolder(), ProgramFolder());
}

}  // namespace
}  // namespace vlmax::io
