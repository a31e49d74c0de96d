// The handlers of the windows (AllWindows) against the recording desktop: the exact
// calls, in order, and what the user is left with.
#include "ui/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/fake/recording_desktop.h"
#include "ui/notices.h"
#include "text/convert.h"
#include "text/windows1252.h"

namespace vlmax {
namespace {

using Log = std::vector<std::string>;

// The words are Notices' (ui/notices_test.cpp pins them); these tests check
// which notice comes when, with which values.
const NoticeTexts Says;

// The log line of a box with OK alone. Prompt and title come from the same texts the program uses,
// so a change of wording does not fail these tests.
std::string Message(const UString& prompt) {
  return "ShowMessage(" + Quoted(prompt) + ", Ok, " + Quoted(NoticeTexts::Title()) + ")";
}
// The log line of a program's write to a box. Text typed by the user through the desktop is not
// logged, so such a line always stems from a handler.
std::string SetBox(const char* box, const UString& text) {
  return std::string("SetBoxText(") + box + ", " + Quoted(text) + ")";
}
// The mark is the name of the sensitivity the text is put on the clipboard with, Ordinary or
// Secret.
std::string Put(const UString& text, const char* mark) {
  return "PutClipboardText(" + Quoted(text) + ", " + mark + ")";
}

// These constants are built from Says, so they must stay below it: objects at namespace scope are
// initialised in the order of their definitions within a file.
const UString NoKey = Says.NoKey();
const UString CodeOnClipboard = Says.CodeOnClipboard();
const UString PlainOnClipboard = Says.PlainOnClipboard();
const UString CannotDecode = Says.CannotDecode();
const UString BusyResultInBox = Says.ClipboardBusyResultInBox();

// "Hello" under the key "fox".
const UString HelloCode = u"VLMax ÇåÈóÉ ëÈñÉå ";

// Encodes by calling the text functions directly, without windows, so the result is what the
// handlers must arrive at. Both arguments must consist of characters that have a byte in
// Windows-1252, since value() is taken without a check.
UString CodeOf(const UString& message, const UString& key) {
  return TextToUtf16(EncodeMessage(UnicodeToText(message, OnUnmappable::Report).value(),
                                   UnicodeToText(key, OnUnmappable::Report).value()));
}

// Base of the tests that work on a started program. Each test gets its own desktop, file system
// and program, so nothing carries over from one test to the next; a loop inside a test, however,
// shares them between its rounds.
class Form1Test : public ::testing::Test {
 protected:
  // The desktop is connected before it is started, because starting it sends events to the
  // program. The clipboard gets a marker text, so a test can tell an untouched clipboard from a
  // changed one, and the log is emptied last so that it begins with the test's own actions.
  void SetUp() override {
    desktop.Connect(program);
    desktop.Start();
    desktop.SetClipboardFromOutside(u"before");
    desktop.ClearLog();
  }
  // Text2 is the key box and Text1 the main text box. Typing replaces what the box held, so Fill
  // can be called again within a loop.
  void Fill(const UString& key, const UString& main) {
    desktop.Type(BoxId::Text2, key);
    desktop.Type(BoxId::Text1, main);
  }
  // Choosing an option runs its command at once: Option1 encodes and Option2 decodes.
  void Choose(OptionId option) { desktop.ChooseOption(option); }
  void Click(ControlId control) { desktop.Click(WindowId::Form1, control); }
  // Neither option shows selected, the pointer is the default one, and the
  // program runs on.
  void ExpectAtRest() {
    EXPECT_FALSE(desktop.IsSelected(OptionId::Option1));
    EXPECT_FALSE(desktop.IsSelected(OptionId::Option2));
    EXPECT_EQ(desktop.PointerOver(WindowId::Form1), Pointer::Default);
    EXPECT_FALSE(desktop.Ended());
    // No queued answer may be left over: one that is would mean that a box the test expected never
    // appeared.
    EXPECT_EQ(desktop.AnswersLeft(), 0u);
  }

  // The order of these members matters. The program is constructed from the desktop and the file
  // system, so both must come before it; they are then also destroyed after it.
  RecordingDesktop desktop;
  FakeFileSystem files;
  Program program{desktop, files};
};

// --- Start-up

TEST(StartUp, LoadBuildsTheCodeTableAndCallsNothing) {
  // Builds its own objects instead of using the fixture, whose SetUp clears the log that this test
  // has to see from the very start.
  RecordingDesktop desktop;
  FakeFileSystem files;
  Program program(desktop, files);
  desktop.Connect(program);
  desktop.Start();
  // An empty log shows that the program itself asks nothing of the desktop at start-up; the window
  // in front and the focus checked below come from the desktop's own start.
  EXPECT_EQ(desktop.Log(), Log{});
  EXPECT_EQ(desktop.FrontToBack(), std::vector<WindowId>{WindowId::Form1});
  EXPECT_EQ(desktop.FocusIn(WindowId::Form1), "Text3");
  EXPECT_TRUE(files.Requests().empty());

  // The first command finds the table built.
  desktop.Type(BoxId::Text2, u"fox");
  // Nothing but the load event has run before this command, so a right code text proves that the
  // table was built then.
  desktop.Type(BoxId::Text1, u"Hello");
  desktop.ChooseOption(OptionId::Option1);
  EXPECT_EQ(desktop.Box(BoxId::Text1), HelloCode);
}

TEST_F(Form1Test, EventsWithoutAHandlerRunNoCode) {
  // The load event goes straight to the program, not through the desktop, so no page is opened and
  // even one call made in response would show in the log.
  for (WindowId page : InstructionPages()) program.Load(page);
  for (ControlId control : {ControlId::Text1, ControlId::Text2, ControlId::Text3, ControlId::Label1,
                            ControlId::Label2, ControlId::Frame1}) {
    Click(control);
  }
  // On a page, only the buttons do anything.
  for (WindowId page : InstructionPages()) {
    for (const ControlLayout& c : LayoutOf(page).controls) {
      // Controls that the layout marks as page buttons are left out, since those have handlers.
      // The click is again sent to the program directly because the pages are not on screen.
      if (c.pageButton == PageButton::None) program.Click(page, c.id);
    }
  }
  EXPECT_EQ(desktop.Log(), Log{});
}

// --- Encode and decode

TEST_F(Form1Test, FinishedEncode) {
  Fill(u"fox", u"Hello");
  Choose(OptionId::Option1);
  // The key is read before the main text, and the hourglass comes only when both have been
  // accepted. The result goes into the box first; the box is then read back, and that text is put
  // on the clipboard, marked Ordinary because it is code. The option is deselected before the
  // notice, so it is already clear while the box is open.
  EXPECT_EQ(desktop.Log(), (Log{"ReadBoxText(Text2)", "ReadBoxText(Text1)", "SetPointer(Form1, Hourglass)",
                                SetBox("Text1", HelloCode), "SetPointer(Form1, Default)", "ClearClipboard()",
                                "ReadBoxText(Text1)", Put(HelloCode, "Ordinary"), "DeselectOption(Option1)",
                                Message(CodeOnClipboard)}));
  EXPECT_EQ(desktop.Box(BoxId::Text1), HelloCode);
  EXPECT_EQ(desktop.Clipboard(), HelloCode);
  EXPECT_EQ(desktop.ClipboardMark(), ClipboardSensitivity::Ordinary);
  ExpectAtRest();
}

TEST_F(Form1Test, FinishedDecode) {
  Fill(u"fox", HelloCode);
  Choose(OptionId::Option2);
  // Unlike an encode, a decode does not read the box back but puts the decoded text itself on the
  // clipboard, marked Secret because it is plain text.
  EXPECT_EQ(desktop.Log(),
            (Log{"ReadBoxText(Text2)", "ReadBoxText(Text1)", "SetPointer(Form1, Hourglass)",
                 SetBox("Text1", u"Hello"), "SetPointer(Form1, Default)", "ClearClipboard()",
                 Put(u"Hello", "Secret"), "DeselectOption(Option2)", Message(PlainOnClipboard)}));
  EXPECT_EQ(desktop.Box(BoxId::Text1), u"Hello");
  EXPECT_EQ(desktop.Clipboard(), u"Hello");
  EXPECT_EQ(desktop.ClipboardMark(), ClipboardSensitivity::Secret);
  ExpectAtRest();
}

// One command that is turned down before any work starts. The log holds every call expected, so it
// also fixes which boxes are read before the refusal.
struct RefusalCase {
  const char* name;
  OptionId option;
  UString key, main;
  Log log;
  friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

// Form1Test already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Refusal : public Form1Test, public ::testing::WithParamInterface<RefusalCase> {};

// A refused command shows its notice, then deselects the option; the pointer,
// the boxes and the clipboard stay as they were.
TEST_P(Refusal, ShowsTheNoticeThenDeselectsAndChangesNothing) {
  const RefusalCase& c = GetParam();
  Fill(c.key, c.main);
  Choose(c.option);
  // The log has neither a pointer change nor a write to a box or the clipboard. The notice comes
  // before the deselection here, the reverse of a finished command.
  EXPECT_EQ(desktop.Log(), c.log);
  EXPECT_EQ(desktop.Box(BoxId::Text2), c.key);
  EXPECT_EQ(desktop.Box(BoxId::Text1), c.main);
  EXPECT_EQ(desktop.Clipboard(), u"before");
  ExpectAtRest();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Refusal,
    ::testing::Values(
        RefusalCase{"EncodeBothEmpty",
                    OptionId::Option1,
                    u"",
                    u"",
                    {"ReadBoxText(Text2)", Message(NoKey), "DeselectOption(Option1)"}},
        RefusalCase{"EncodeNoKey",
                    OptionId::Option1,
                    u"",
                    u"Hello",
                    {"ReadBoxText(Text2)", Message(NoKey), "DeselectOption(Option1)"}},
        RefusalCase{"EncodeNothing",
                    OptionId::Option1,
                    u"fox",
                    u"",
                    {"ReadBoxText(Text2)", "ReadBoxText(Text1)", Message(Says.NothingToEncode()),
                     "DeselectOption(Option1)"}},
        RefusalCase{"DecodeBothEmpty",
                    OptionId::Option2,
                    u"",
                    u"",
                    {"ReadBoxText(Text2)", Message(NoKey), "DeselectOption(Option2)"}},
        RefusalCase{"DecodeNoKey",
                    OptionId::Option2,
                    u"",
                    HelloCode,
                    {"ReadBoxText(Text2)", Message(NoKey), "DeselectOption(Option2)"}},
        RefusalCase{"DecodeNothing",
                    OptionId::Option2,
                    u"fox",
                    u"",
                    {"ReadBoxText(Text2)", "ReadBoxText(Text1)", Message(Says.NothingToDecode()),
                     "DeselectOption(Option2)"}},
        RefusalCase{"EncodeKeyWithoutByte",
                    OptionId::Option1,
                    u"f→x",
                    u"Hello→",
                    {"ReadBoxText(Text2)", "ReadBoxText(Text1)",
                     Message(Says.Unmappable(BoxName::Key, {U'→', false, 1, 2})), "DeselectOption(Option1)"}},
        RefusalCase{
            "EncodeMainTextWithoutByte",
            OptionId::Option1,
            u"fox",
            u"ab\r\ncd→",
            {"ReadBoxText(Text2)", "ReadBoxText(Text1)",
             Message(Says.Unmappable(BoxName::MainText, {U'→', false, 2, 3})), "DeselectOption(Option1)"}},
        RefusalCase{"DecodeKeyWithoutByte",
                    OptionId::Option2,
                    u"\r\n😀",
                    HelloCode,
                    {"ReadBoxText(Text2)", "ReadBoxText(Text1)",
                     Message(Says.Unmappable(BoxName::Key, {U'😀', false, 2, 1})), "DeselectOption(Option2)"}},
        RefusalCase{
            "DecodeKeyWithHalfASurrogatePair",
            OptionId::Option2,
            UString(u"fo") + char16_t(0xD83D),
            HelloCode,
            {"ReadBoxText(Text2)", "ReadBoxText(Text1)",
             Message(Says.Unmappable(BoxName::Key, {0xFFFD, true, 1, 3})), "DeselectOption(Option2)"}}),
    [](const auto& test) { return std::string(test.param.name); });

// A key of one blank is a key and a message of one line break is a message: only an empty box is
// refused. The text with a zero character is given its length, 3, because a plain literal would
// end at the zero.
TEST_F(Form1Test, AKeyOfOneBlankAndAMessageOfOneLineBreakRoundTrip) {
  const struct {
    UString key, message;
  } cases[] = {
      {u" ", u"\r\n"},
      {u"fox\r\n", u"Grüße – 100 €\r\n\"quoted\"\tand ÿ"},
      {u"k", UString(u"a\0b", 3)},
      {u"a longer key than the message", u"short"},
  };
  for (const auto& c : cases) {
    Fill(c.key, c.message);
    Choose(OptionId::Option1);
    // The expected code is computed for each row, since it depends on both the key and the
    // message.
    const UString code = CodeOf(c.message, c.key);
    EXPECT_EQ(desktop.Box(BoxId::Text1), code);
    EXPECT_EQ(desktop.Clipboard(), code);
    // Only the last entry is compared: the log is not cleared between rounds and keeps growing.
    EXPECT_EQ(desktop.Log().back(), Message(CodeOnClipboard));

    // Decodes what the encode left in the box, so the two commands are tested on each other's
    // output with the key box unchanged.
    Choose(OptionId::Option2);
    EXPECT_EQ(desktop.Box(BoxId::Text1), c.message);
    EXPECT_EQ(desktop.Clipboard(), c.message);
    EXPECT_EQ(desktop.ClipboardMark(), ClipboardSensitivity::Secret);
    EXPECT_EQ(desktop.Log().back(), Message(PlainOnClipboard));
    ExpectAtRest();
  }
}

// The code text is itself a valid message: the second encode treats its tag and blanks like other
// characters. One decode takes off one layer and so yields the first code text, not "Hello".
TEST_F(Form1Test, EncodeTwiceThenDecodeGivesTheFirstCodeTextBack) {
  Fill(u"fox", u"Hello");
  Choose(OptionId::Option1);
  Choose(OptionId::Option1);
  EXPECT_EQ(desktop.Box(BoxId::Text1), CodeOf(HelloCode, u"fox"));
  EXPECT_GT(desktop.Box(BoxId::Text1).size(), HelloCode.size());
  Choose(OptionId::Option2);
  EXPECT_EQ(desktop.Box(BoxId::Text1), HelloCode);
  EXPECT_EQ(desktop.Clipboard(), HelloCode);
  ExpectAtRest();
}

// The text begins with the full tag, so it counts as a code text although no code letter follows
// it. The result is the empty text, and the command finishes like any other decode.
TEST_F(Form1Test, DecodingTextWithoutCodeCharactersGivesTheEmptyText) {
  Fill(u"fox", u"VLMax \r\nDear Bob, see you at 10.");
  Choose(OptionId::Option2);
  const Log& log = desktop.Log();
  // The last six calls are the part after the hourglass: the empty result is written to the box
  // and put on the clipboard, and the usual notice follows.
  EXPECT_EQ(Log(log.end() - 6, log.end()),
            (Log{SetBox("Text1", u""), "SetPointer(Form1, Default)", "ClearClipboard()", Put(u"", "Secret"),
                 "DeselectOption(Option2)", Message(PlainOnClipboard)}));
  EXPECT_EQ(desktop.Box(BoxId::Text1), u"");
  // The clipboard holds an empty text here, not std::nullopt: something was put there after it was
  // cleared.
  EXPECT_EQ(desktop.Clipboard(), u"");
  ExpectAtRest();
}

// The program cannot tell a wrong key as long as the codes still decode to some text; the user
// sees the ordinary notice and a wrong message. Encoding that message with the same wrong key
// restores the code text, so nothing is lost by the attempt.
TEST_F(Form1Test, AWrongKeyThatStillDecodesEncodesBackToTheSameCodes) {
  Fill(u"gox", HelloCode);
  Choose(OptionId::Option2);
  EXPECT_EQ(desktop.Log().back(), Message(PlainOnClipboard));
  EXPECT_NE(desktop.Box(BoxId::Text1), u"Hello");
  Choose(OptionId::Option1);
  EXPECT_EQ(desktop.Box(BoxId::Text1), HelloCode);
  EXPECT_EQ(desktop.Clipboard(), HelloCode);
}

// A code text that cannot be decoded with the key leaves the box, the
// clipboard and the program as they were; the user can set the right key and
// decode again.
TEST_F(Form1Test, DecodeFailureChangesNothingAndTheProgramGoesOn) {
  // The code for "Hello" has ten code letters in two groups of five. The first row cuts the last
  // letter and the blank behind it, leaving nine; the second puts one more in front, making
  // eleven. The third keeps all ten but uses a key under which they give no message.
  const struct {
    const char* name;
    UString key, code;
  } cases[] = {
      {"one code character lost", u"fox", HelloCode.substr(0, HelloCode.size() - 2)},
      {"one code character added in front", u"fox", u"À" + HelloCode},
      {"a wrong key", u"ÿÿÿ", HelloCode},
  };
  for (const auto& c : cases) {
    // The rounds share one desktop, so the log must be emptied for each whole-log comparison
    // below.
    desktop.ClearLog();
    Fill(c.key, c.code);
    Choose(OptionId::Option2);
    // The hourglass shows that decoding had begun. The pointer is put back before the notice, and
    // neither the main text box nor the clipboard is written, not even to clear it.
    EXPECT_EQ(desktop.Log(),
              (Log{"ReadBoxText(Text2)", "ReadBoxText(Text1)", "SetPointer(Form1, Hourglass)",
                   "SetPointer(Form1, Default)", Message(CannotDecode), "DeselectOption(Option2)"}))
        << c.name;
    EXPECT_EQ(desktop.Box(BoxId::Text1), c.code) << c.name;
    EXPECT_EQ(desktop.Box(BoxId::Text2), c.key) << c.name;
    EXPECT_EQ(desktop.Clipboard(), u"before") << c.name;
    EXPECT_TRUE(desktop.IsShown(WindowId::Form1));
    ExpectAtRest();
  }
  // The same desktop now decodes with the right key, which shows that the failures left nothing
  // behind.
  Fill(u"fox", HelloCode);
  Choose(OptionId::Option2);
  EXPECT_EQ(desktop.Box(BoxId::Text1), u"Hello");
}

// A plain message, or any text with no code letter and no tag, is refused
// as no code text; the tag alone is the empty message.
TEST_F(Form1Test, DecodeOfATextWithNoCodeChangesNothing) {
  // The second text holds only part of the tag, next to an arrow and a no-break space. The single
  // blank passes the test for an empty box and is turned down only here.
  for (const UString& text : {UString(u"Hello, world"), UString(u"VLMa x \u2192 \u00A0"), UString(u" ")}) {
    desktop.ClearLog();
    Fill(u"fox", text);
    Choose(OptionId::Option2);
    // The calls are those of a failed decode except for the notice: the lack of code is found
    // during the decode itself, after the hourglass is set.
    EXPECT_EQ(desktop.Log(),
              (Log{"ReadBoxText(Text2)", "ReadBoxText(Text1)", "SetPointer(Form1, Hourglass)",
                   "SetPointer(Form1, Default)", Message(Says.NoCodeText()), "DeselectOption(Option2)"}));
    EXPECT_EQ(desktop.Box(BoxId::Text1), text);
    EXPECT_EQ(desktop.Clipboard(), u"before");
    ExpectAtRest();
  }
  Fill(u"fox", u"VLMax ");
  Choose(OptionId::Option2);
  EXPECT_EQ(desktop.Box(BoxId::Text1), u"");
  EXPECT_EQ(desktop.Log().back(), Message(PlainOnClipboard));
}

TEST_F(Form1Test, DecodeDropsCharactersWithoutAByteLikeAnyOtherNonCodeCharacter) {
  // Position 8 lies behind the tag and two code letters, so the inserted line breaks and arrow
  // fall inside the first group of five. An encode refuses an arrow in the main text, but a decode
  // reads only code letters and passes over the rest, such as marks added by a mail program.
  Fill(u"fox", u"→ " + HelloCode.substr(0, 8) + u"\r\n→\r\n" + HelloCode.substr(8) + u" ✓");
  Choose(OptionId::Option2);
  EXPECT_EQ(desktop.Box(BoxId::Text1), u"Hello");
  EXPECT_EQ(desktop.Log().back(), Message(PlainOnClipboard));
}

TEST_F(Form1Test, DecomposedCharactersCountAsComposedOnes) {
  // U+0301 is a combining accent that has no byte of its own. It is joined with the e before it to
  // é, which has one, and this holds for the key as well as for the message.
  Fill(u"cafe\u0301", u"Entre\u0301e");
  Choose(OptionId::Option1);
  EXPECT_EQ(desktop.Box(BoxId::Text1), CodeOf(u"Entrée", u"café"));
  ExpectAtRest();
}

// A busy clipboard does not undo the command: the result is already in the box when the clipboard
// is tried, and the notice sends the user there to copy it.
TEST_F(Form1Test, ClipboardHeldByAnotherProgramLeavesTheResultInTheBox) {
  const struct {
    OptionId option;
    UString main, result;
    const char* deselect;
  } cases[] = {
      {OptionId::Option1, u"Hello", HelloCode, "DeselectOption(Option1)"},
      {OptionId::Option2, HelloCode, u"Hello", "DeselectOption(Option2)"},
  };
  // The hold is set once and lasts for both rounds, so the marker text must survive the two of
  // them.
  desktop.HoldClipboard(true);
  for (const auto& c : cases) {
    Fill(u"fox", c.main);
    Choose(c.option);
    const Log& log = desktop.Log();
    // After the failed ClearClipboard() no PutClipboardText is tried. The option is still
    // deselected before the notice, as in a finished command.
    EXPECT_EQ(Log(log.end() - 5, log.end()), (Log{SetBox("Text1", c.result), "SetPointer(Form1, Default)",
                                                  "ClearClipboard()", c.deselect, Message(BusyResultInBox)}));
    EXPECT_EQ(desktop.Box(BoxId::Text1), c.result);
    EXPECT_EQ(desktop.Clipboard(), u"before");
    ExpectAtRest();
  }
}

// --- Get Clipboard and Get Key

struct GetClipboardCase {
  const char* name;
  // std::nullopt stands for a clipboard without text, which is a different case from a text that
  // exists but cannot be read.
  std::optional<UString> clipboard;
  bool held;
  Log log;
  UString text1;
  // Last and with a default, so that rows with a readable clipboard can leave it out.
  std::optional<ClipboardUnreadable> broken = std::nullopt;
  friend void PrintTo(const GetClipboardCase& c, std::ostream* out) { *out << c.name; }
};

class GetClipboard : public Form1Test, public ::testing::WithParamInterface<GetClipboardCase> {};

TEST_P(GetClipboard, ReplacesTheMainTextAndPutsTheCaretThere) {
  const GetClipboardCase& c = GetParam();
  // This text tells the outcomes apart: it is replaced when the clipboard was read and remains
  // when reading failed.
  desktop.Type(BoxId::Text1, u"message typed before");
  desktop.SetClipboardFromOutside(c.clipboard);
  desktop.HoldClipboard(c.held);
  desktop.BreakClipboard(c.broken);
  Click(ControlId::Command2);
  EXPECT_EQ(desktop.Log(), c.log);
  EXPECT_EQ(desktop.Box(BoxId::Text1), c.text1);
  // Reading must leave the clipboard as it was, whatever the outcome.
  EXPECT_EQ(desktop.Clipboard(), c.clipboard);
  // The focus goes to the main text box in every row, also after a notice.
  EXPECT_EQ(desktop.FocusIn(WindowId::Form1), "Text1");
}

// A clipboard without text counts as read: the box is emptied and then the notice comes. In the
// three rows that fail to read, the box is not written at all. The last row passes the line and
// column of the bad bytes on to the notice.
INSTANTIATE_TEST_SUITE_P(
    Form1, GetClipboard,
    ::testing::Values(
        GetClipboardCase{"Text",
                         HelloCode + u"\r\n",
                         false,
                         {"ReadClipboardText()", SetBox("Text1", HelloCode + u"\r\n"), "ReadBoxText(Text1)",
                          "GiveFocus(Text1)"},
                         HelloCode + u"\r\n"},
        GetClipboardCase{"NoText",
                         std::nullopt,
                         false,
                         {"ReadClipboardText()", SetBox("Text1", u""), "ReadBoxText(Text1)",
                          Message(Says.NothingOnClipboard()), "GiveFocus(Text1)"},
                         u""},
        GetClipboardCase{
            "HeldByAnotherProgram",
            u"unreachable",
            true,
            {"ReadClipboardText()", Message(Says.ClipboardBusyNothingChanged()), "GiveFocus(Text1)"},
            u"message typed before"},
        // The box keeps its text when the owner sends nothing that is a text.
        GetClipboardCase{"NoTextInTheFormatsOffered",
                         u"unreachable",
                         false,
                         {"ReadClipboardText()", Message(Says.ClipboardWithoutText()), "GiveFocus(Text1)"},
                         u"message typed before",
                         ClipboardUnreadable{ClipboardUnreadable::Why::NoText}},
        GetClipboardCase{"BrokenUtf8",
                         u"unreachable",
                         false,
                         {"ReadClipboardText()", Message(Says.ClipboardNotUtf8(2, 1)), "GiveFocus(Text1)"},
                         u"message typed before",
                         ClipboardUnreadable{ClipboardUnreadable::Why::Malformed, 2, 1}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Form1Test, GetClipboardAfterAnEncodeBringsTheCodeTextBackUnchanged) {
  Fill(u"fox", u"Hello");
  Choose(OptionId::Option1);
  // The box is emptied first, so the code text found in it afterwards can only have come from the
  // clipboard.
  desktop.Type(BoxId::Text1, u"");
  Click(ControlId::Command2);
  EXPECT_EQ(desktop.Box(BoxId::Text1), HelloCode);
}

// One click on Get Key: the name typed in Text3, the calls, and what the key box, the file system
// and the focus show afterwards.
struct GetKeyCase {
  const char* name;
  UString text3;
  Log log;
  UString text2;
  // The names asked of the file system, in order. They carry the extension that the program adds
  // to what was typed; an empty list means that no file was looked for.
  std::vector<UString> requests;
  std::string focus;
  friend void PrintTo(const GetKeyCase& c, std::ostream* out) { *out << c.name; }
};

class GetKey : public Form1Test, public ::testing::WithParamInterface<GetKeyCase> {};

TEST_P(GetKey, LoadsTheWholeFileIntoTheKeyBox) {
  const GetKeyCase& c = GetParam();
  files.AddFile(u"fox.txt", "The quick brown fox\r\n");
  // A second file whose name differs from the first only by the blank in front. Were the typed
  // name trimmed, the other file's text would turn up in the key box.
  files.AddFile(u" fox.txt", "blank in front");
  files.AddFile(u"empty.txt", "");
  // The first three bytes are the UTF-8 byte order mark. It is not skipped: a key file is read
  // byte by byte, and each byte becomes one character, here ï, » and ¿. Byte 0x80 becomes the euro
  // sign, and 0x81 becomes U+0081.
  files.AddFile(u"bytes.txt", std::string("\xEF\xBB\xBFkey\x80\x81\0", 8));
  files.AddUnreadable(u"locked.txt", io::SystemFailure("Permission denied"));
  // An old key is in the box, so the rows show when it is given up: as soon as a file name is
  // there, even if the file then cannot be read.
  desktop.Type(BoxId::Text2, u"typed key");
  desktop.Type(BoxId::Text3, c.text3);
  Click(ControlId::Command4);
  EXPECT_EQ(desktop.Log(), c.log);
  EXPECT_EQ(desktop.Box(BoxId::Text2), c.text2);
  EXPECT_EQ(desktop.Box(BoxId::Text3), c.text3);
  EXPECT_EQ(files.Requests(), c.requests);
  EXPECT_EQ(desktop.FocusIn(WindowId::Form1), c.focus);
}

// The key box is emptied before the file is read and filled afterwards, so a successful load
// writes to it twice, also when the file is empty.
Log Loaded(const UString& key) { return {"ReadBoxText(Text3)", SetBox("Text2", u""), SetBox("Text2", key)}; }
// After a failed read the key box stays empty, and the focus returns to the file name so that it
// can be corrected. The old key does not remain in use unnoticed.
Log Unreadable(const UString& file, const std::string& reason) {
  return {"ReadBoxText(Text3)", SetBox("Text2", u""),
          Message(Says.KeyFileUnreadable({{file}, io::SystemFailure(reason)})), "GiveFocus(Text3)"};
}

// Without a file name the command stops before it touches the key box, so the typed key stays. The
// extension is added even where the user typed it: "fox.txt" asks for "fox.txt.txt", which does
// not exist, and the notice names that file.
INSTANTIATE_TEST_SUITE_P(
    Form1, GetKey,
    ::testing::Values(
        GetKeyCase{"NoFileName",
                   u"",
                   {"ReadBoxText(Text3)", Message(Says.EnterFileName()), "GiveFocus(Text3)"},
                   u"typed key",
                   {},
                   "Text3"},
        GetKeyCase{"Fox",
                   u"fox",
                   Loaded(u"The quick brown fox\r\n"),
                   u"The quick brown fox\r\n",
                   {u"fox.txt"},
                   "Text3"},
        GetKeyCase{
            "BlankInFront", u" fox", Loaded(u"blank in front"), u"blank in front", {u" fox.txt"}, "Text3"},
        GetKeyCase{"EmptyFile", u"empty", Loaded(u""), u"", {u"empty.txt"}, "Text3"},
        GetKeyCase{"OneCharacterPerByte",
                   u"bytes",
                   Loaded(UString(u"ï»¿key€\u0081\0", 8)),
                   UString(u"ï»¿key€\u0081\0", 8),
                   {u"bytes.txt"},
                   "Text3"},
        GetKeyCase{"ExtensionTyped",
                   u"fox.txt",
                   Unreadable(u"fox.txt.txt", "No such file or directory"),
                   u"",
                   {u"fox.txt.txt"},
                   "Text3"},
        GetKeyCase{"Unreadable",
                   u"locked",
                   Unreadable(u"locked.txt", "Permission denied"),
                   u"",
                   {u"locked.txt"},
                   "Text3"}),
    [](const auto& test) { return std::string(test.param.name); });

// A key file written with LF (or CR) line breaks is the same key in the key
// box as in the file, also after the user has edited the box elsewhere: the
// code text is the one vlmax-cli gives with that file.
TEST_F(Form1Test, AKeyFromAFileKeepsItsLineBreaksWhenTheUserEditsElsewhere) {
  // Holds both an LF and a CR alone, so that a load which turned all breaks into one kind would
  // give another key.
  const std::string file = "line one\nline two\rend\n";
  // One change as a text box reports it: at a position, so many characters removed and a text put
  // in. Positions count in the text of the box, where each line break is two characters.
  struct Edit {
    std::size_t at;
    std::size_t removed;
    UString typed;
  };
  const struct {
    const char* name;
    // Position 23 is 8 + 2 + 8 + 2 + 3, right behind "end"; position 10 is the start of the second
    // line. The breaks of the file keep their own form, while a break the user types is CR LF.
    std::vector<Edit> edits;  // in the box: u"line one\r\nline two\r\nend\r\n"
    UString key;
  } cases[] = {
      {"typed and deleted", {{4, 0, u"x"}, {4, 1, u""}}, TextToUtf16(file)},
      {"a word typed", {{23, 0, u"!"}}, u"line one\nline two\rend!\n"},
      {"a line typed", {{10, 0, u"new\r\n"}}, u"line one\nnew\r\nline two\rend\n"},
  };
  files.AddFile(u"unix.txt", file);
  for (const auto& c : cases) {
    desktop.Type(BoxId::Text3, u"unix");
    // Loading the file again gives each round a fresh key, without the edits of the round before.
    Click(ControlId::Command4);
    for (const Edit& edit : c.edits) desktop.Edit(BoxId::Text2, edit.at, edit.removed, edit.typed);
    desktop.Type(BoxId::Text1, u"Hello");
    Choose(OptionId::Option1);
    // The box shows every break as CR LF, so it cannot tell which key is in force. The code text
    // can, as it depends on each character of the key.
    EXPECT_EQ(desktop.Clipboard(), CodeOf(u"Hello", c.key)) << c.name;
  }
}

// A failure that no notice foresees, here from the file system: the command
// stops, the desktop comes back to rest, one notice says what happened, and
// the program takes the next command as usual.
TEST_F(Form1Test, AnUnforeseenFailureIsShownAndTheProgramGoesOn) {
  // Three things can be thrown: an error with a text, a lack of memory, which has its own notice,
  // and a value that is no std::exception. The last carries no text, so the notice is the plain
  // sentence without a reason.
  const struct {
    const char* name;
    std::function<void()> fail;
    UString prompt;
  } cases[] = {
      {"error", [] { throw std::runtime_error("the disk went away"); },
       Says.CommandFailed(u"the disk went away")},
      {"memory", [] { throw std::bad_alloc(); }, Says.OutOfMemory()},
      {"not an error", [] { throw 42; }, Says.CommandFailed(u"")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The function runs when the program reads the file, so the exception starts in the middle of
    // the command. Each round replaces the one registered before under the same name.
    files.AddFailing(u"broken.txt", c.fail);
    desktop.Type(BoxId::Text3, u"broken");
    desktop.ClearLog();
    // Taken anew in each round, because the encode at the end of the round before has put a code
    // text on the clipboard.
    const std::optional<UString> clipboard = desktop.Clipboard();
    Click(ControlId::Command4);
    // The clean-up is the same for any command: the pointer is reset and both options are
    // deselected, although this command set neither. The notice comes last, when the window is at
    // rest again. The key box was emptied before the failure and stays empty.
    EXPECT_EQ(desktop.Log(), (Log{"ReadBoxText(Text3)", SetBox("Text2", u""), "SetPointer(Form1, Default)",
                                  "DeselectOption(Option1)", "DeselectOption(Option2)", Message(c.prompt)}));
    ExpectAtRest();
    EXPECT_EQ(desktop.Clipboard(), clipboard);
    // An ordinary encode closes each round, to show that the program still takes commands after
    // the failure.
    Fill(u"fox", u"Hello");
    Choose(OptionId::Option1);
    EXPECT_EQ(desktop.Box(BoxId::Text1), HelloCode);
  }
}

// A backend's own event (the web page's refusal of a text before any
// command) runs as a handler: alone, and under the same failure policy.
TEST_F(Form1Test, ABackendsOwnEventIsAHandlerLikeAClick) {
  Notices notices(desktop);
  int inner = 0;
  // The function runs as if it were a handler, so while it runs the desktop counts as busy. Both
  // attempts inside it are dropped, not queued for later.
  desktop.Happen([&](EventSink&) {
    notices.ShowNoKey();
    desktop.Happen([&](EventSink&) { ++inner; });  // another event meanwhile is dropped
    Click(ControlId::Command4);                    // and so is a click
    // The exception does not reach the test: it meets the same clean-up and notice as one thrown
    // in a command.
    throw std::runtime_error("the page went away");
  });
  // The counter proves that the inner event never ran. The dropped click is proved by the log
  // below, which has no ReadBoxText(Text3).
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(desktop.Log(),
            (Log{Message(Says.NoKey()), "SetPointer(Form1, Default)", "DeselectOption(Option1)",
                 "DeselectOption(Option2)", Message(Says.CommandFailed(u"the page went away"))}));
  ExpectAtRest();
}

// An empty key file loads without a notice of its own. The missing key is reported by the next
// command that needs one.
TEST_F(Form1Test, AnEmptyKeyFileLeavesNoKeyForTheNextCommand) {
  files.AddFile(u"empty.txt", "");
  desktop.Type(BoxId::Text3, u"empty");
  desktop.Type(BoxId::Text1, u"Hello");
  Click(ControlId::Command4);
  desktop.ClearLog();
  Choose(OptionId::Option1);
  EXPECT_EQ(desktop.Log(), (Log{"ReadBoxText(Text2)", Message(NoKey), "DeselectOption(Option1)"}));
}

// --- Exit and the instruction pages

const UString ExitPrompt = Says.ExitQuestion();

TEST_F(Form1Test, ExitCancelledChangesNothingAndConfirmedEndsWithEveryWindow) {
  // Opens the first instruction page, so that the test also covers an exit with a second window on
  // screen.
  Click(ControlId::Command3);
  Fill(u"fox", u"Hello");
  Choose(OptionId::Option1);
  EXPECT_EQ(desktop.Box(BoxId::Text1), HelloCode);  // a page open changes nothing
  desktop.ClearLog();

  // The answer 2 is not OK, so the question is the only call; the clipboard, the box and the page
  // must remain.
  desktop.QueueAnswer(2);
  Click(ControlId::Command1);
  EXPECT_EQ(desktop.Log(),
            (Log{"ShowMessage(" + Quoted(ExitPrompt) + ", OkCancel, " + Quoted(NoticeTexts::Title()) + ")"}));
  EXPECT_EQ(desktop.Clipboard(), HelloCode);
  EXPECT_EQ(desktop.Box(BoxId::Text1), HelloCode);
  EXPECT_TRUE(desktop.IsShown(WindowId::Form2));
  EXPECT_FALSE(desktop.Ended());

  desktop.ClearLog();
  // With no answer queued the desktop answers OK. The click returns normally here: the exception
  // that ends the program stays inside the desktop, which records the end instead.
  Click(ControlId::Command1);
  EXPECT_EQ(desktop.Log(),
            (Log{"ShowMessage(" + Quoted(ExitPrompt) + ", OkCancel, " + Quoted(NoticeTexts::Title()) + ")",
                 "ClearClipboard()", "EndProgram()"}));
  EXPECT_TRUE(desktop.Ended());
  EXPECT_EQ(desktop.Clipboard(), std::nullopt);
  // Ending the program takes every window off the screen, the open instruction page included.
  EXPECT_TRUE(desktop.FrontToBack().empty());
}

// Closing the main window by its frame is not the Exit command: no question is asked and the
// clipboard is not cleared. The program lives on while a page is open and ends when the last
// window closes.
TEST_F(Form1Test, PagesOutliveTheMainWindowClosedThroughItsFrame) {
  Click(ControlId::Command3);
  desktop.CloseByFrame(WindowId::Form1);
  EXPECT_FALSE(desktop.Ended());
  EXPECT_EQ(desktop.Clipboard(), u"before");
  // Turning to the next page and back also works without the main window. The new page is shown
  // before the old one is unloaded, so there is no moment without a window, which would end the
  // program.
  desktop.Click(WindowId::Form2, ControlId::Command2);
  desktop.Click(WindowId::Form3, ControlId::Command2);
  EXPECT_EQ(desktop.FrontToBack(), std::vector<WindowId>{WindowId::Form2});
  EXPECT_FALSE(desktop.Ended());
  desktop.Click(WindowId::Form2, ControlId::Command1);
  EXPECT_TRUE(desktop.Ended());
  EXPECT_EQ(desktop.Clipboard(), u"before");
}

// The buttons of the instructions by the designer's names: "View
// Instructions" opens Form2, its "Next" (Command2) turns to Form3, whose
// "Back" (Command2) turns back; "Close" (Command1) closes each.
TEST_F(Form1Test, TheFirstPageTurnsToTheSecondAndBack) {
  // The steps build on each other, each starting from the pages the one before left open, so their
  // order cannot be changed freely.
  const struct {
    WindowId window;
    ControlId control;
    Log log;
  } steps[] = {
      {WindowId::Form1, ControlId::Command3, {"LoadWindow(Form2)", "ShowWindow(Form2)"}},
      {WindowId::Form2,
       ControlId::Command2,
       {"LoadWindow(Form3)", "ShowWindow(Form3)", "UnloadWindow(Form2)"}},
      {WindowId::Form3,
       ControlId::Command2,
       {"LoadWindow(Form2)", "ShowWindow(Form2)", "UnloadWindow(Form3)"}},
      {WindowId::Form2,
       ControlId::Command2,
       {"LoadWindow(Form3)", "ShowWindow(Form3)", "UnloadWindow(Form2)"}},
      {WindowId::Form3, ControlId::Command1, {"UnloadWindow(Form3)"}},
      {WindowId::Form1, ControlId::Command3, {"LoadWindow(Form2)", "ShowWindow(Form2)"}},
      {WindowId::Form2, ControlId::Command1, {"UnloadWindow(Form2)"}},
  };
  for (const auto& step : steps) {
    // Cleared in each round, so that a step is compared with its own calls alone.
    desktop.ClearLog();
    desktop.Click(step.window, step.control);
    EXPECT_EQ(desktop.Log(), step.log) << NameOf(step.window) << " " << NameOf(step.control);
  }
  EXPECT_EQ(desktop.FrontToBack(), std::vector<WindowId>{WindowId::Form1});
}

// The states of two neighbouring pages of the list, the first one's Next
// turning to the second, the second one's Back to the first; every other
// page closed. For the first two pages these are the four states of the
// instructions: none open, the first page, the second, both.
enum class Pages { None, First, Second, Both };
// View is the button on the main window; the others are buttons on one of the two pages, so they
// can happen only while that page is open.
enum class PageEvent { View, Next, CloseFirst, Back, CloseSecond };

// One change of state for one pair of pages: where it starts, what is clicked and where it must
// end.
struct PageCase {
  std::string name;
  std::size_t first;  // the place of the first of the two in InstructionPages
  Pages before;
  PageEvent event;
  Pages after;
  // Empty where a page is closed: the test then makes no claim about which window comes to the
  // front.
  std::optional<Pages> frontPage;  // the page in front of all windows, focus on "Close"
  friend void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }
};

// The page's button that its layout marks as doing what is asked.
ControlId ButtonOf(WindowId page, PageButton does) {
  // The button is found by its mark in the layout, not by its name, so the tests also hold for
  // pages that name their buttons differently. Where the layout has no such button the pointer is
  // null, and the exception names the page.
  const ControlLayout* button = PageButtonOf(page, does);
  if (!button) throw std::logic_error(std::string(NameOf(page)) + " has no such button");
  return button->id;
}

// Every state and event of the instructions, for each two neighbouring
// pages of the list. "View Instructions" opens the first page of all, so
// its rows are those of the first two pages alone.
std::vector<PageCase> EveryPageCase() {
  // Twelve rows: one event is possible with no page open, three with the first alone, three with
  // the second alone and five with both.
  const struct {
    const char* name;
    Pages before;
    PageEvent event;
    Pages after;
    std::optional<Pages> frontPage;
    bool firstTwoOnly;
  } rows[] = {
      {"NoneView", Pages::None, PageEvent::View, Pages::First, Pages::First, true},
      {"FirstView", Pages::First, PageEvent::View, Pages::First, Pages::First, true},
      {"FirstNext", Pages::First, PageEvent::Next, Pages::Second, Pages::Second, false},
      {"FirstClose", Pages::First, PageEvent::CloseFirst, Pages::None, std::nullopt, false},
      {"SecondView", Pages::Second, PageEvent::View, Pages::Both, Pages::First, true},
      {"SecondBack", Pages::Second, PageEvent::Back, Pages::First, Pages::First, false},
      {"SecondClose", Pages::Second, PageEvent::CloseSecond, Pages::None, std::nullopt, false},
      {"BothView", Pages::Both, PageEvent::View, Pages::Both, Pages::First, true},
      {"BothNext", Pages::Both, PageEvent::Next, Pages::Second, Pages::Second, false},
      {"BothBack", Pages::Both, PageEvent::Back, Pages::First, Pages::First, false},
      {"BothCloseFirst", Pages::Both, PageEvent::CloseFirst, Pages::Second, std::nullopt, false},
      {"BothCloseSecond", Pages::Both, PageEvent::CloseSecond, Pages::First, std::nullopt, false},
  };
  const std::vector<WindowId>& pages = InstructionPages();
  std::vector<PageCase> cases;
  // Written as first + 1 < size because size() - 1 would wrap round for an empty list. Three pages
  // would give two pairs.
  for (std::size_t first = 0; first + 1 < pages.size(); ++first) {
    const std::string two = std::string(NameOf(pages[first])) + std::string(NameOf(pages[first + 1]));
    for (const auto& row : rows) {
      // The four View rows are kept for the first pair, so each later pair adds eight cases. With
      // three pages that makes 12 + 8 = 20.
      if (row.firstTwoOnly && first > 0) continue;
      cases.push_back({two + "_" + row.name, first, row.before, row.event, row.after, row.frontPage});
    }
  }
  return cases;
}

// Drives the pages through the desktop as a user would and works out the expected calls and
// windows from the parameter's pair of pages.
class PageStates : public Form1Test, public ::testing::WithParamInterface<PageCase> {
 protected:
  WindowId First() const { return InstructionPages()[GetParam().first]; }
  WindowId Second() const { return InstructionPages()[GetParam().first + 1]; }
  // Meant for First or Second only: any other value gives the second page.
  WindowId PageOf(Pages which) const { return which == Pages::First ? First() : Second(); }

  // "View Instructions", then Next up to the first of the two.
  void OpenFirst() {
    // The command always opens the first page of the list. For the pair at place 0 no Next
    // follows; for the pair at place 2 two do, each closing the page it turns from.
    Click(ControlId::Command3);
    for (std::size_t i = 0; i < GetParam().first; ++i) {
      const WindowId page = InstructionPages()[i];
      desktop.Click(page, ButtonOf(page, PageButton::Next));
    }
  }
  // Builds the state by clicks alone. Next closes the page it leaves, so both pages are open
  // together only when the first is opened again after turning to the second.
  void Reach(Pages pages) {
    if (pages == Pages::None) return;
    OpenFirst();
    if (pages == Pages::First) return;
    desktop.Click(First(), ButtonOf(First(), PageButton::Next));
    if (pages == Pages::Both) OpenFirst();
  }
  void Raise(PageEvent event) {
    // Covers each event without a default, so that a compiler can warn when a new event is added
    // and forgotten here.
    switch (event) {
      case PageEvent::View:
        return Click(ControlId::Command3);
      case PageEvent::Next:
        return desktop.Click(First(), ButtonOf(First(), PageButton::Next));
      case PageEvent::CloseFirst:
        return desktop.Click(First(), ButtonOf(First(), PageButton::Close));
      case PageEvent::Back:
        return desktop.Click(Second(), ButtonOf(Second(), PageButton::Back));
      case PageEvent::CloseSecond:
        return desktop.Click(Second(), ButtonOf(Second(), PageButton::Close));
    }
  }
  // The calls of the event's handler: a page to turn to is on screen before
  // the one turned from goes.
  Log Expected(PageEvent event) const {
    const auto name = [](WindowId window) { return std::string(NameOf(window)); };
    // The order of a turn: load and show the new page, then unload the old one. The calls are the
    // same when the page turned to is already open.
    const auto turn = [&](WindowId from, WindowId to) {
      return Log{"LoadWindow(" + name(to) + ")", "ShowWindow(" + name(to) + ")",
                 "UnloadWindow(" + name(from) + ")"};
    };
    switch (event) {
      case PageEvent::View:
        // View makes both calls even if the page is on screen already. In the state FirstView
        // starts from, they only bring it to the front.
        return {"LoadWindow(" + name(InstructionPages().front()) + ")",
                "ShowWindow(" + name(InstructionPages().front()) + ")"};
      case PageEvent::Next:
        return turn(First(), Second());
      case PageEvent::CloseFirst:
        return {"UnloadWindow(" + name(First()) + ")"};
      case PageEvent::Back:
        return turn(Second(), First());
      case PageEvent::CloseSecond:
        return {"UnloadWindow(" + name(Second()) + ")"};
    }
    // Reached only by a value outside the enumeration; it gives the function a result on every
    // path.
    return {};
  }
  std::set<WindowId> Shown(Pages pages) const {
    // The main window is in every set because none of these events closes it.
    std::set<WindowId> shown{WindowId::Form1};
    if (pages == Pages::First || pages == Pages::Both) shown.insert(First());
    if (pages == Pages::Second || pages == Pages::Both) shown.insert(Second());
    return shown;
  }
};

TEST_P(PageStates, EachEventLeadsToItsState) {
  const PageCase& c = GetParam();
  Reach(c.before);
  // An ASSERT, not an EXPECT: if the starting state was not reached, the rest of the test would
  // say nothing about the event.
  ASSERT_EQ(std::set<WindowId>(desktop.FrontToBack().begin(), desktop.FrontToBack().end()), Shown(c.before));
  desktop.ClearLog();
  Raise(c.event);
  EXPECT_EQ(desktop.Log(), Expected(c.event));
  const std::vector<WindowId>& order = desktop.FrontToBack();
  // Compared as sets, since the state says which windows are open and not how they are stacked;
  // the window in front is checked on its own below.
  EXPECT_EQ(std::set<WindowId>(order.begin(), order.end()), Shown(c.after));
  for (WindowId page : InstructionPages()) {
    EXPECT_EQ(desktop.IsLoaded(page), desktop.IsShown(page));  // never loaded and hidden
  }
  // After View, Next or Back the page must be in front of all windows with the focus on its Close
  // button.
  if (c.frontPage) {
    const WindowId front = PageOf(*c.frontPage);
    EXPECT_EQ(order.front(), front);
    EXPECT_EQ(desktop.FocusIn(front), NameOf(ButtonOf(front, PageButton::Close)));
  }
  EXPECT_FALSE(desktop.Ended());
}

// The cases are built from the list of pages, so a page added to the list is tested without a
// change here. A name joins the pair and the row, as in Form2Form3_FirstNext.
INSTANTIATE_TEST_SUITE_P(Pages, PageStates, ::testing::ValuesIn(EveryPageCase()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace vlmax
