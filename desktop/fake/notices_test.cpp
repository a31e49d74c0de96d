/*
 * Pins the exact words, buttons and title of the program's message boxes, and what confirming or
 * cancelling the exit question does. Each test builds a Notices over a RecordingDesktop, calls it
 * and compares the desktop's whole log with the expected calls, so an extra call or a changed
 * order fails as surely as a wrong word. One parameterised test covers the notices with OK alone;
 * separate tests cover the fixed-width title, the texts used without a message box, the exit
 * question and the wording of the web edition. Answers to a box and the state of the clipboard are
 * set on the desktop before the call.
 */
#include "ui/notices.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/fake/recording_desktop.h"

namespace vlmax {
namespace {

// Builds the log line the recording desktop writes for one message box. The title is spelt out
// here instead of being taken from the notices, so a change of title fails these tests.
std::string Message(std::string_view prompt, std::string_view buttons = "Ok") {
  return "ShowMessage(" + Quoted(Utf16(prompt)) + ", " + std::string(buttons) + ", \"VelmiraMax\")";
}

// The line breaks are CR LF inside one literal, since the log comparison covers the breaks as well
// as the words.
const char* const ExitPrompt =
    "If you Exit, the Clipboard will be\r\n"
    "cleared to protect any plain text.\r\n"
    "Click OK to Clear the Clipboard\r\n"
    "and Exit.  Or, click Cancel and\r\n"
    "keep Velmira open until you\r\n"
    "paste the text or code into a\r\n"
    "document.";

// One row of the notice table: how to raise the notice and the prompt it must show, in UTF-8. The
// name becomes the last part of the test's name.
struct NoticeCase {
  const char* name;
  // A std::function called with a Notices& takes both forms in the table: a pointer to a member
  // without parameters, such as &Notices::ShowNoKey, and a lambda that supplies arguments.
  std::function<void(Notices&)> show;
  const char* prompt;
  // GoogleTest finds this function by argument-dependent lookup and prints the name instead of the
  // bytes of the struct.
  friend void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }
};

class NoticeTest : public ::testing::TestWithParam<NoticeCase> {};

// Each notice shows its prompt with OK alone under the 10-character title, and
// goes on in the same way whatever the box was closed with.
TEST_P(NoticeTest, ShowsItsPromptUnderTheTitleWithOkAlone) {
  // Every answer gets a new desktop and a new Notices, so the log compared below holds the calls
  // of one notice alone.
  for (int answer : {AnswerOk, 2, 0}) {
    RecordingDesktop desktop;
    Notices notices(desktop);
    // The text is put there so that a notice which cleared or replaced the clipboard would be seen
    // at the end of the round.
    desktop.SetClipboardFromOutside(u"kept");
    desktop.QueueAnswer(answer);
    GetParam().show(notices);
    // The whole log is compared, so the notice may make one call, the box itself, and no other.
    EXPECT_EQ(desktop.Log(), std::vector<std::string>{Message(GetParam().prompt)});
    // Notices keeps the prompt and title it showed last; both are still readable after the box has
    // closed.
    EXPECT_EQ(notices.NoticePrompt(), Utf16(GetParam().prompt));
    EXPECT_EQ(notices.NoticeTitle(), u"VelmiraMax");
    EXPECT_EQ(desktop.Clipboard(), u"kept");
  }
}

// A character without a byte in Windows-1252. The encoding flag keeps its default, which selects
// the wording that shows the character and its code point.
Unmappable Arrow() {
  Unmappable where;
  where.character = U'→';
  where.line = 2;
  where.column = 5;
  return where;
}

// A place where the text itself is malformed. The flag selects the other wording, which gives the
// line and column but no character, as U+FFFD only stands in for what could not be read.
Unmappable BrokenAt(std::size_t line, std::size_t column) {
  Unmappable where;
  where.character = 0xFFFD;
  where.invalidEncoding = true;
  where.line = line;
  where.column = column;
  return where;
}

// The rows that differ in one argument show what that argument changes: the same arrow in the main
// text and in the key changes only the name of the box. The last argument names each test after
// its row, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Notices, NoticeTest,
    ::testing::Values(
        NoticeCase{"NoKey", &Notices::ShowNoKey, "There is no Key"},
        NoticeCase{"NothingToEncode", &Notices::ShowNothingToEncode, "There is nothing to encode"},
        NoticeCase{"NothingToDecode", &Notices::ShowNothingToDecode, "There is nothing to decode"},
        NoticeCase{"CodeOnClipboard", &Notices::ShowCodeOnClipboard, "The Code is on the Clipboard"},
        NoticeCase{"PlainOnClipboard", &Notices::ShowPlainOnClipboard,
                   "The plain text message is on the Clipboard"},
        NoticeCase{"NothingOnClipboard", &Notices::ShowNothingOnClipboard,
                   "There is nothing on the Clipboard"},
        NoticeCase{"EnterFileName", &Notices::ShowEnterFileName, "Enter a File Name (without the extension)"},
        NoticeCase{"UnmappableInMainText", [](Notices& n) { n.ShowUnmappable(BoxName::MainText, Arrow()); },
                   "The main text box holds a character that the 8-bit character set "
                   "(Windows-1252) has no byte for: '→' (U+2192) at line 2, column 5.\r\n"
                   "Nothing was changed."},
        NoticeCase{"UnmappableInKey", [](Notices& n) { n.ShowUnmappable(BoxName::Key, Arrow()); },
                   "The Encryption Key box holds a character that the 8-bit character set "
                   "(Windows-1252) has no byte for: '→' (U+2192) at line 2, column 5.\r\n"
                   "Nothing was changed."},
        NoticeCase{"BrokenCharacter", [](Notices& n) { n.ShowUnmappable(BoxName::Key, BrokenAt(1, 12)); },
                   "The Encryption Key box holds a broken character at line 1, column 12.\r\n"
                   "Nothing was changed."},
        NoticeCase{"KeyFileUnreadable",
                   [](Notices& n) {
                     // The first member is the list of paths that were tried; a single path is
                     // quoted alone.
                     n.ShowKeyFileUnreadable(
                         {{u"/home/ann/fox.txt"}, io::SystemFailure("No such file or directory")});
                   },
                   "The Key file \"/home/ann/fox.txt\" cannot be read: No such file or directory"},
        NoticeCase{"KeyFileInNoPlace",
                   [](Notices& n) {
                     // Two paths are joined by "or", and the one reason given applies to the pair.
                     n.ShowKeyFileUnreadable(
                         {{u"C:\\Work\\fox.txt", u"C:\\VLMax\\fox.txt"},
                          io::SystemFailure("The system cannot find the file specified")});
                   },
                   "The Key file \"C:\\Work\\fox.txt\" or \"C:\\VLMax\\fox.txt\" cannot be read: "
                   "The system cannot find the file specified"},
        NoticeCase{"KeyFileNameWithALineBreak",
                   [](Notices& n) {
                     // A line break in a file name is shown as the visible characters \r\n, so the
                     // name cannot split the prompt into lines.
                     n.ShowKeyFileUnreadable(
                         {{u"/home/ann/fox\r\n.txt"}, io::SystemFailure("No such file or directory")});
                   },
                   "The Key file \"/home/ann/fox\\r\\n.txt\" cannot be read: No such file or directory"},
        NoticeCase{
            "KeyFileTooLarge",
            [](Notices& n) {
              // The reason is built from the file's size. The limit is 16 * 1024 * 1024 = 16777216
              // bytes, and 20000000 is above it.
              n.ShowKeyFileUnreadable({{u"/home/ann/big.txt"}, io::TooLargeReason(20000000)});
            },
            "The Key file \"/home/ann/big.txt\" cannot be read: Is 20000000 bytes, more than the 16 MiB "
            "(16777216 bytes) a key file may hold"},
        NoticeCase{"KeyFileNotPicked",
                   [](Notices& n) {
                     // This reason has a kind of its own and needs no message from the system.
                     n.ShowKeyFileUnreadable({{u"fox"}, io::ReasonOf(io::FileReason::Kind::NonePicked)});
                   },
                   "The Key file \"fox\" cannot be read: no file was picked"},
        NoticeCase{"CannotDecode", &Notices::ShowCannotDecode,
                   "This code cannot be decoded with this Key.\r\nNothing was changed."},
        NoticeCase{"NoCodeText", &Notices::ShowNoCodeText,
                   "There is no Code in the main text box to decode.\r\nNothing was changed."},
        NoticeCase{"ClipboardBusyResultInBox", &Notices::ShowClipboardBusyResultInBox,
                   "The Clipboard is in use by another program.\r\n"
                   "The result is in the main text box; copy it from there."},
        NoticeCase{"ClipboardBusyNothingChanged", &Notices::ShowClipboardBusyNothingChanged,
                   "The Clipboard is in use by another program.\r\n"
                   "Nothing was changed. Try again."},
        NoticeCase{"ClipboardWithoutText", &Notices::ShowClipboardWithoutText,
                   "There is nothing on the Clipboard\r\nIts owner offered a text but sent none.\r\n"
                   "Nothing was changed."},
        NoticeCase{"ClipboardNotUtf8", [](Notices& n) { n.ShowClipboardNotUtf8(2, 1); },
                   "The text on the Clipboard is not valid UTF-8: an invalid byte sequence at line 2, "
                   "column 1.\r\nNothing was changed."},
        NoticeCase{"ClipboardNotCleared", &Notices::ShowClipboardNotCleared,
                   "The Clipboard is in use by another program and was not cleared.\r\n"
                   "Velmira Max stays open; click Exit to try again."},
        NoticeCase{"TextTooLong", [](Notices& n) { n.ShowTextTooLong(40000000, 33554432); },
                   "The text has 40000000 characters, more than the 33554432 that this page can hold.\r\n"
                   "Nothing was changed."},
        NoticeCase{"CodeTextTooLong", [](Notices& n) { n.ShowCodeTextTooLong(33554433, 33554432); },
                   "The code text would have 33554433 characters, more than the 33554432 that this page can "
                   "hold.\r\nNothing was changed."},
        NoticeCase{"CommandFailed", [](Notices& n) { n.ShowCommandFailed(u""); },
                   "The command could not be finished."},
        NoticeCase{"CommandFailedBecause", [](Notices& n) { n.ShowCommandFailed(u"the disk went away"); },
                   "The command could not be finished: the disk went away"},
        NoticeCase{"OutOfMemory", &Notices::ShowOutOfMemory,
                   "There is not enough memory to finish the command."},
        NoticeCase{"PasteIntoMainText", &Notices::ShowPasteIntoMainText,
                   "The browser does not let this page read the Clipboard.\r\n"
                   "Paste the text into the main text box instead (Ctrl+V, or the box's menu)."}),
    [](const auto& test) { return std::string(test.param.name); });

// The platform's own box when the program stops outside any handler.
TEST(NoticeTexts, Stopped) {
  // This title is written with a blank and has eleven characters; it does not pass through the
  // ten-character field that the notices' title is kept in.
  EXPECT_EQ(NoticeTexts::StoppedTitle(), u"Velmira Max");
  EXPECT_EQ(NoticeTexts::Stopped(u"cannot open a display"),
            u"Velmira Max has stopped: cannot open a display");
}

// The Linux program's one line on the terminal when it has no display.
TEST(NoticeTexts, NoDisplay) {
  // An absent value reads "is not set", while a value that is present is shown in quotes.
  EXPECT_EQ(NoticeTexts::NoDisplay(std::nullopt, std::nullopt),
            u"cannot open a display (DISPLAY is not set, WAYLAND_DISPLAY is not set)");
  EXPECT_EQ(NoticeTexts::NoDisplay(u":99", std::nullopt),
            u"cannot open a display (DISPLAY=\":99\", WAYLAND_DISPLAY is not set)");
  EXPECT_EQ(NoticeTexts::NoDisplay(std::nullopt, u"wayland-1"),
            u"cannot open a display (DISPLAY is not set, WAYLAND_DISPLAY=\"wayland-1\")");
  // Values are inserted as they stand. The text {2} looks like a placeholder but is not filled in
  // again, and the backslash and the t, two characters in the input, come out as the same two.
  EXPECT_EQ(NoticeTexts::NoDisplay(u"{2}", u"wayland-\\t9"),
            u"cannot open a display (DISPLAY=\"{2}\", WAYLAND_DISPLAY=\"wayland-\\t9\")");
}

// Seven characters gain three blanks, ten stay as they are, and of eleven the last is lost. The
// empty text becomes ten blanks, so the held value is never empty.
TEST(NoticeTitle, IsPaddedWithBlanksOrCutToTenCharacters) {
  const struct {
    UString assigned, held;
  } cases[] = {
      {u"", u"          "},
      {u"Velmira", u"Velmira   "},
      {u"VelmiraMax", u"VelmiraMax"},
      {u"Velmira Max", u"Velmira Ma"},
  };
  for (const auto& c : cases) {
    FixedWidthText<10> title;
    // The value is assigned to an existing object, since padding and cutting are tested on
    // assignment.
    title = c.assigned;
    EXPECT_EQ(title.Value(), c.held);
  }
}

// No answer is queued: the recording desktop then answers as if OK had been clicked.
TEST(ConfirmExit, OkClearsTheClipboardThenEndsTheProgram) {
  RecordingDesktop desktop;
  Notices notices(desktop);
  desktop.SetClipboardFromOutside(u"plain text");
  // ConfirmExit does not return here. It leaves by ProgramEnding, so nothing after it in a handler
  // runs; the log below shows that the clipboard was cleared before the program was ended.
  EXPECT_THROW(notices.ConfirmExit(), ProgramEnding);
  EXPECT_EQ(desktop.Log(),
            (std::vector<std::string>{Message(ExitPrompt, "OkCancel"), "ClearClipboard()", "EndProgram()"}));
  // std::nullopt means that the clipboard holds no text at all, which differs from holding an
  // empty text.
  EXPECT_EQ(desktop.Clipboard(), std::nullopt);
  EXPECT_EQ(notices.NoticeTitle(), u"VelmiraMax");
}

TEST(ConfirmExit, CancelOrTheCloseBoxChangesNothing) {
  // Only AnswerOk may end the program. These three values must all count as a refusal, so that
  // closing the box in some other way never clears the clipboard.
  for (int answer : {2, 0, -1}) {
    RecordingDesktop desktop;
    Notices notices(desktop);
    desktop.SetClipboardFromOutside(u"plain text");
    desktop.QueueAnswer(answer);
    // The call must return normally; a ProgramEnding thrown here would fail the test.
    notices.ConfirmExit();
    EXPECT_EQ(desktop.Log(), std::vector<std::string>{Message(ExitPrompt, "OkCancel")});
    EXPECT_EQ(desktop.Clipboard(), u"plain text");
  }
}

// The user was promised an empty clipboard: when another program holds it,
// the program says so and stays open instead of leaving the text behind.
TEST(ConfirmExit, ClipboardHeldByAnotherProgramKeepsTheProgramOpen) {
  RecordingDesktop desktop;
  Notices notices(desktop);
  desktop.SetClipboardFromOutside(u"plain text");
  // While the clipboard is held, ClearClipboard() is still logged as a call but has no effect. The
  // second box must follow it, and EndProgram() must not appear.
  desktop.HoldClipboard(true);
  EXPECT_NO_THROW(notices.ConfirmExit());
  EXPECT_EQ(desktop.Log(), (std::vector<std::string>{
                               Message(ExitPrompt, "OkCancel"), "ClearClipboard()",
                               Message("The Clipboard is in use by another program and was not cleared.\r\n"
                                       "Velmira Max stays open; click Exit to try again.")}));
  EXPECT_EQ(desktop.Clipboard(), u"plain text");
}

// The web page's Clear asks in its own words, and what it cannot do it says
// as the browser's refusal.
TEST(WebNotices, ClearAsksInTheWebPagesWords) {
  // The edition changes the words only: the buttons, the title and the order of the calls are
  // those of the desktop's exit.
  RecordingDesktop desktop;
  Notices notices(desktop, Edition::Web);
  EXPECT_THROW(notices.ConfirmExit(), ProgramEnding);
  EXPECT_EQ(desktop.Log(),
            (std::vector<std::string>{Message("If you Clear, the Clipboard and the boxes will be\r\n"
                                              "emptied to protect any plain text.\r\n"
                                              "Click OK to Clear.  Or, click Cancel and keep the\r\n"
                                              "text until you paste the text or code into a\r\n"
                                              "document.",
                                              "OkCancel"),
                                      "ClearClipboard()", "EndProgram()"}));
}

// The first three notices have words of their own in this edition, while the one about the length
// limit reads the same in both. One desktop serves all four, so the log also proves their order.
TEST(WebNotices, TheBrowsersRefusalsAndTheLimit) {
  RecordingDesktop desktop;
  Notices notices(desktop, Edition::Web);
  notices.ShowClipboardBusyResultInBox();
  notices.ShowClipboardWithoutText();
  notices.ShowClipboardNotCleared();
  notices.ShowTextTooLong(40000000, 33554432);
  EXPECT_EQ(desktop.Log(), (std::vector<std::string>{
                               Message("The browser did not allow this page to copy to the Clipboard.\r\n"
                                       "The result is in the main text box: click Copy to copy it."),
                               Message("There is nothing on the Clipboard\r\nThe browser gave no text.\r\n"
                                       "Nothing was changed."),
                               Message("The browser did not allow this page to clear the Clipboard.\r\n"
                                       "What was copied last is still on it."),
                               Message("The text has 40000000 characters, more than the 33554432 that this "
                                       "page can hold.\r\nNothing was changed.")}));
}

}  // namespace
}  // namespace vlmax
