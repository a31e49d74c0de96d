// The window and vlmax-cli refuse the same character at the same line and
// column: the main window's encode command against the recording desktop, and
// the built vlmax-cli as a process, on the same texts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "desktop/fake/recording_desktop.h"
#include "ui/program.h"

namespace vlmax {
namespace {

namespace fs = std::filesystem;

struct Place {
  std::string line, column;
  friend bool operator==(const Place&, const Place&) = default;
};

// The "line L, column C" of a message; empty when it names none.
Place PlaceIn(const std::string& message) {
  const auto digitsAfter = [&](std::string_view lead, std::size_t from, std::size_t& end) {
    const std::size_t at = message.find(lead, from);
    if (at == std::string::npos) return std::string();
    const std::size_t first = at + lead.size();
    end = message.find_first_not_of("0123456789", first);
    if (end == std::string::npos) end = message.size();
    return message.substr(first, end - first);
  };
  std::size_t end = 0;
  std::string line = digitsAfter("line ", 0, end);
  if (line.empty() || message.compare(end, 2, ", ") != 0) return {};
  std::string column = digitsAfter("column ", end, end);
  if (column.empty()) return {};
  return {line, column};
}

Place WindowPlace(const std::string& utf8) {
  RecordingDesktop desktop;
  FakeFileSystem files;
  Program program(desktop, files);
  desktop.Connect(program);
  desktop.Start();
  desktop.Type(BoxId::Text2, u"fox");
  desktop.Type(BoxId::Text1, Utf16(utf8));
  desktop.ClearLog();
  desktop.ChooseOption(OptionId::Option1);
  for (const std::string& call : desktop.Log()) {
    if (call.starts_with("ShowMessage(")) return PlaceIn(call);
  }
  return {};
}

class RefusalPlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vlmax-places-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "fox", std::ios::binary) << "fox";
  }
  void TearDown() override { fs::remove_all(dir); }

  Place CliPlace(const std::string& utf8) {
    std::ofstream(dir / "input", std::ios::binary) << utf8;
    const std::string command = std::string("'") + VLMAX_CLI + "' encode --key-file '" +
                                (dir / "fox").string() + "' <'" + (dir / "input").string() +
                                "' >/dev/null 2>'" + (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_NE(status, 0) << utf8;
    std::stringstream err;
    err << std::ifstream(dir / "err").rdbuf();
    return PlaceIn(err.str());
  }

  fs::path dir;
};

TEST_F(RefusalPlaces, TheWindowAndTheToolNameTheSamePlace) {
  const struct {
    std::string text;
    Place place;
  } cases[] = {
      {"caf\u00E9 \u2192", {"1", "6"}},   // a composed letter
      {"cafe\u0301 \u2192", {"1", "6"}},  // the same letter decomposed
      {"e\u0301\u2192", {"1", "2"}},
      {"first\r\nsecond \u2192", {"2", "8"}},  // CR LF is one line break
      {"one\rtwo\nthree\r\n\u2192", {"4", "1"}},
      {"Gr\u00FC\u00DFe\r\n\U0001F600", {"2", "1"}},  // an emoji beyond U+FFFF
      {"A\u030A \u212B \U0001F600", {"1", "5"}},
      {"o\u0308\u0304", {"1", "1"}},  // composes into a letter without a byte
  };
  for (const auto& c : cases) {
    const Place window = WindowPlace(c.text);
    EXPECT_EQ(window, c.place) << c.text << ": line " << window.line << ", column " << window.column;
    const Place tool = CliPlace(c.text);
    EXPECT_EQ(tool, window) << c.text << ": line " << tool.line << ", column " << tool.column;
  }
}

}  // namespace
}  // namespace vlmax
