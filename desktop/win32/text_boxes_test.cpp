// The boxes' texts: set, edited and read back, and long lines shown in
// pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/core/screen_lines.h"
#include "desktop/win32/test_support.h"
#include "desktop/win32/text_boxes.h"

namespace vlmax::win32_tests {
namespace {

using namespace std::string_literals;

// --- Box texts

struct BoxCase {
  const char* name;
  UString set;
  UString shown;  // what the EDIT control holds
};
void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class BoxTextTest : public Win32DesktopTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxTextTest, ReadsBackTheSetTextWithTheUsersEditsInIt) {
  const BoxCase& c = GetParam();
  for (BoxId box : {BoxId::Text1, BoxId::Text2}) {
    HWND hwnd = Control(WindowId::Form1, box == BoxId::Text1 ? ControlId::Text1 : ControlId::Text2);
    desktop_->SetBoxText(box, u"something before");
    desktop_->SetBoxText(box, c.set);
    EXPECT_EQ(desktop_->ReadBoxText(box), c.set);
    EXPECT_EQ(WindowText(hwnd), c.shown);
    // The user types at the caret, which stands at the start: the rest keeps
    // its line breaks and characters as they were set.
    Type(hwnd, u"Z");
    EXPECT_EQ(WindowText(hwnd), u"Z" + c.shown);
    EXPECT_EQ(desktop_->ReadBoxText(box), u"Z" + c.set);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BoxTextTest,
    ::testing::Values(BoxCase{"Plain", u"Hello, world", u"Hello, world"}, BoxCase{"Empty", u"", u""},
                      BoxCase{"LineBreaks", u"one\r\ntwo\r\n", u"one\r\ntwo\r\n"},
                      BoxCase{"LoneLineFeeds", u"one\ntwo\n", u"one\r\ntwo\r\n"},
                      BoxCase{"LoneCarriageReturn", u"one\rtwo", u"one\r\ntwo"},
                      BoxCase{"Nul", UString(u"a\0b", 3), u"a\u2400b"},
                      BoxCase{"CodeText",
                              u"VLMax \u00c7\u00e5\u00c8\u00f3\u00c9 \u00eb\u00c8\u00f1\u00c9\u00e5 ",
                              u"VLMax \u00c7\u00e5\u00c8\u00f3\u00c9 \u00eb\u00c8\u00f1\u00c9\u00e5 "},
                      BoxCase{"OutsideTheBasicPlane", u"\U0001F600 \u00e9", u"\U0001F600 \u00e9"},
                      BoxCase{"LongLine", CodeTextOf(6000, false), CodeTextOf(6000, false)},
                      BoxCase{"LongInMailLines", CodeTextOf(40000, true), CodeTextOf(40000, true)}),
    [](const ::testing::TestParamInfo<BoxCase>& param) { return std::string(param.param.name); });

TEST_F(Win32DesktopTest, ATextChangedFromOutsideIsReadAsShown) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  desktop_->SetBoxText(BoxId::Text1, u"one\ntwo");
  SetWindowTextW(text1, L"from another program");
  EXPECT_EQ(desktop_->ReadBoxText(BoxId::Text1), u"from another program");
}

TEST_F(Win32DesktopTest, EditsKeepTheFormOfTheLineBreaksTheyLeaveAlone) {
  HWND text2 = Control(WindowId::Form1, ControlId::Text2);
  desktop_->SetBoxText(BoxId::Text2, u"one\ntwo\r");
  Type(text2, u"Z\b");
  EXPECT_EQ(desktop_->ReadBoxText(BoxId::Text2), u"one\ntwo\r");
  // A line break typed is CR LF.
  Type(text2, u"new\r");
  EXPECT_EQ(desktop_->ReadBoxText(BoxId::Text2), u"new\r\none\ntwo\r");
}

TEST_F(Win32DesktopTest, UndoTakesASetTextBack) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  SetFocus(text1);
  Type(text1, u"draft");
  desktop_->SetBoxText(BoxId::Text1, u"VLMax \u00c7\u00e5");
  EXPECT_EQ(WindowText(text1), u"VLMax \u00c7\u00e5");
  Type(text1, u"\x1a");  // Ctrl+Z
  EXPECT_EQ(WindowText(text1), u"draft");
  EXPECT_EQ(desktop_->ReadBoxText(BoxId::Text1), u"draft");
}

// --- Long lines in pieces

// Every character one unit wide; nothing joins the one before it.
CharacterWidths UnitWidths() {
  return CharacterWidths([](std::u16string_view) { return 1.0; }, [](char16_t) { return false; });
}

// The length of the longest line of held, a soft break ending a line too.
std::size_t LongestLine(std::u16string_view held) {
  std::size_t longest = 0, length = 0;
  for (char16_t c : held) {
    length = (c == u'\r' || c == u'\n') ? 0 : length + 1;
    longest = std::max(longest, length);
  }
  return longest;
}

TEST(SoftBreaks, LinesTheBoxWouldWrapAreBrokenWhereItWould) {
  const UString longLine = CodeTextOf(LongLine + 200, false);
  const UString shortLines = u"abc def ghi\r\njkl mno";
  UString longText;
  while (longText.size() <= LongText) longText += shortLines + u"\r\n";
  const struct {
    const char* name;
    UString shown;
    bool broken;
  } cases[] = {
      {"short lines of a short text are the control's", shortLines, false},
      {"a line longer than LongLine", u"first\r\n" + longLine + u"\r\nlast", true},
      {"every line of a text longer than LongText", longText, true},
      {"no line", u"", false},
  };
  for (const auto& c : cases) {
    CharacterWidths widths = UnitWidths();
    const UString held = WithSoftBreaks(c.shown, 8, widths);
    EXPECT_EQ(held.find(SoftBreak) != UString::npos, c.broken) << c.name;
    EXPECT_EQ(WithoutSoftBreaks(held), c.shown) << c.name;
    // Each piece fits the width, its blank included.
    if (c.broken) {
      EXPECT_LE(LongestLine(held), 8u) << c.name;
    }
  }
}

TEST(SoftBreaks, NoTextIsShownWithOne) {
  // A CR before a line break is a line break of its own, not a soft break.
  EXPECT_EQ(Displayable(u"a\r\r\nb", true), u"a\r\n\r\nb");
  EXPECT_EQ(WithoutSoftBreaks(u"a\r\r\nb\r\nc\r\r\n"), u"ab\r\nc");
}

// The lines of the box as the control holds them: where each starts and
// how the control ended it, "soft" (CR CR LF), "hard" (CR LF) or "wrap"
// (it wrapped the line itself).
std::vector<std::string> LineEnds(HWND box) {
  std::vector<std::string> ends;
  const auto lines = static_cast<int>(SendMessageW(box, EM_GETLINECOUNT, 0, 0));
  for (int i = 0; i + 1 < lines; ++i) {
    const auto start = SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
    const auto gap = SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(i) + 1, 0) - start -
                     SendMessageW(box, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    ends.push_back(gap == 3 ? "soft" : gap == 2 ? "hard" : "wrap");
  }
  return ends;
}

// A code text of groups of letters of different widths, as the cipher's
// alphabets give them: capitals and small letters with and without accents.
UString VariedCodeTextOf(std::size_t length) {
  const std::u16string_view letters =
      u"\u00c0\u00c1\u00c2\u00c3\u00c4\u00c5\u00c6\u00c7\u00c8\u00c9\u00ca"
      u"\u00cb\u00cc\u00cd\u00ce\u00cf\u00d0\u00d1\u00d2\u00d3\u00d4\u00d5"
      u"\u00d6\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u00e6\u00e7\u00e8\u00e9"
      u"\u00ea\u00eb\u00ec\u00ed\u00ee\u00ef\u00f0\u00f1\u00f2\u00f3\u00f4"
      u"\u00f5\u00f6\u00f8";
  UString text = u"VLMax ";
  std::uint32_t state = 7;
  while (text.size() < length) {
    for (int i = 0; i < 5; ++i) {
      state = state * 1103515245u + 12345u;
      text += letters[(state >> 8) % letters.size()];
    }
    text += u' ';
  }
  return text;
}

// A line of the box as the control holds it, without its end.
UString LineOf(HWND box, std::size_t line) {
  std::array<wchar_t, 4096> buffer{};
  *reinterpret_cast<WORD*>(buffer.data()) = static_cast<WORD>(buffer.size());
  const LRESULT got = SendMessageW(box, EM_GETLINE, line, reinterpret_cast<LPARAM>(buffer.data()));
  return UString(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<std::size_t>(got));
}

TEST_F(Win32DesktopTest, ALongLineIsShownAsOneLineOfTheBoxPerScreenLine) {
  for (BoxId box : {BoxId::Text1, BoxId::Text2}) {
    HWND hwnd = Control(WindowId::Form1, box == BoxId::Text1 ? ControlId::Text1 : ControlId::Text2);
    const UString code = VariedCodeTextOf(20000) + u"\r\nlast";
    desktop_->SetBoxText(box, code);
    const std::vector<std::string> ends = LineEnds(hwnd);
    ASSERT_GT(ends.size(), 100u);
    // Every piece fits the box: the control wraps none of them.
    EXPECT_EQ(std::count(ends.begin(), ends.end(), "soft"), static_cast<long>(ends.size()) - 1);
    EXPECT_EQ(ends.back(), "hard");
    // Each breaks after a blank, as the box breaks a line of words.
    for (std::size_t i = 0; i < ends.size(); ++i) {
      const UString line = LineOf(hwnd, i);
      ASSERT_FALSE(line.empty()) << "line " << i;
      EXPECT_NE(line.front(), u' ') << "line " << i << " starts with a blank";
      if (ends[i] == "soft") {
        EXPECT_EQ(line.back(), u' ') << "line " << i << " ends in a word";
      }
    }
    // Other programs read the text without the soft breaks.
    EXPECT_EQ(WindowText(hwnd), code);
    EXPECT_EQ(GetWindowTextLengthW(hwnd), static_cast<int>(code.size()));
    // So does another program that sets such a text.
    SetWindowTextW(hwnd, reinterpret_cast<const wchar_t*>(code.c_str()));
    EXPECT_EQ(LineEnds(hwnd), ends);
    EXPECT_EQ(desktop_->ReadBoxText(box), code);
  }
}

TEST_F(Win32DesktopTest, AWordLongerThanTheBoxBreaksBetweenCharactersNotBeforeAMark) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  UString word;
  while (word.size() < 3000) word += u"e\u0301o\U0001F600";
  desktop_->SetBoxText(BoxId::Text1, word);
  const std::vector<std::string> ends = LineEnds(text1);
  ASSERT_GT(ends.size(), 10u);
  for (std::size_t i = 0; i <= ends.size(); ++i) {
    const UString line = LineOf(text1, i);
    ASSERT_FALSE(line.empty()) << "line " << i;
    EXPECT_TRUE(line.front() == u'e' || line.front() == u'o' || line.front() == 0xD83D)
        << "line " << i << " starts inside a character: " << static_cast<int>(line.front());
  }
  EXPECT_EQ(WindowText(text1), word);
}

TEST_F(Win32DesktopTest, WordsEndAtBlanksForWrappingAndTheWordKeys) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  SetFocus(text1);
  // Typed, the line is the control's to wrap: after a blank.
  UString typed;
  while (typed.size() < 300) typed += u"Gr\u00fc\u00dfe aus K\u00f6ln, ";
  Type(text1, typed);
  const std::vector<std::string> ends = LineEnds(text1);
  ASSERT_GE(ends.size(), 2u);
  for (std::size_t i = 0; i < ends.size(); ++i) {
    EXPECT_EQ(ends[i], "wrap");
    EXPECT_EQ(LineOf(text1, i).back(), u' ') << "line " << i;
  }
  // Ctrl+Right and Ctrl+Left go from word to word.
  SendMessageW(text1, EM_SETSEL, 0, 0);
  PressWith(text1, VK_RIGHT, {VK_CONTROL});
  PressWith(text1, VK_RIGHT, {VK_CONTROL});
  DWORD start = 0, end = 0;
  SendMessageW(text1, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end, 10u);  // before "Köln"
  PressWith(text1, VK_LEFT, {VK_CONTROL});
  SendMessageW(text1, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end, 6u);  // before "aus"
}

TEST_F(Win32DesktopTest, KeysBesideASoftBreakWorkOnTheCharactersAroundIt) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  const UString code = CodeTextOf(3000, false);
  desktop_->SetBoxText(BoxId::Text1, code);
  SetFocus(text1);
  const auto lineStart = [&](WPARAM line) { return SendMessageW(text1, EM_LINEINDEX, line, 0); };
  const auto caretAt = [&](LRESULT at) { SendMessageW(text1, EM_SETSEL, static_cast<WPARAM>(at), at); };
  UString expected = code;
  const auto expectText = [&](const char* after) {
    EXPECT_EQ(FirstDifference(WindowText(text1), expected), "none") << after;
    EXPECT_EQ(FirstDifference(desktop_->ReadBoxText(BoxId::Text1), expected), "none") << after;
  };

  // Backspace at the start of the third line: the blank before the soft
  // break goes, not the soft break.
  const LRESULT third = lineStart(2);
  caretAt(third);
  Type(text1, u"\b");
  expected.erase(static_cast<std::size_t>(third) - 2 * SoftBreak.size() - 1, 1);
  expectText("Backspace");
  // Delete at the end of the first line: the character after the soft break.
  const LRESULT firstEnd = SendMessageW(text1, EM_LINELENGTH, 0, 0);
  caretAt(firstEnd);
  PostKey(text1, VK_DELETE);
  Pump();
  expected.erase(static_cast<std::size_t>(firstEnd), 1);
  expectText("Delete");
  // Enter at the end of the fifth line: the new line takes the place of the
  // soft break, so that no empty line stands between the two.
  const std::vector<std::string> before = LineEnds(text1);
  const LRESULT fifthEnd =
      lineStart(4) + SendMessageW(text1, EM_LINELENGTH, static_cast<WPARAM>(lineStart(4)), 0);
  caretAt(fifthEnd);
  Type(text1, u"\r");
  const std::size_t broken = static_cast<std::size_t>(fifthEnd) - 4 * SoftBreak.size();
  expected.insert(broken, u"\r\n");
  expectText("Enter");
  std::vector<std::string> ends = before;
  ends[4] = "hard";
  EXPECT_EQ(LineEnds(text1), ends);
  // Ctrl+Z takes the Enter back, and the soft break with it.
  Type(text1, u"\x1a");
  expected.erase(broken, 2);
  expectText("Ctrl+Z");
  EXPECT_EQ(LineEnds(text1), before);
}

TEST_F(Win32DesktopTest, GiveFocusPutsTheCaretInTheBox) {
  for (BoxId box : {BoxId::Text1, BoxId::Text2, BoxId::Text3}) {
    desktop_->GiveFocus(box);
    EXPECT_EQ(FocusName(), "Form1 Text"s + std::to_string(static_cast<int>(box) + 1));
  }
}

}  // namespace
}  // namespace vlmax::win32_tests
