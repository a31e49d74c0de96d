/*
 * Checks the fake desktop itself, since tests built on it compare its log lines word for word. The
 * cases cover how texts are quoted, what ending the program leaves behind, the order of message
 * box answers and a clipboard held by another program. Only the EndProgram test connects a program
 * and starts it; the services work without that.
 */
#include "desktop/fake/recording_desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlmax {
namespace {

TEST(Quoted, WritesTextsReadably) {
  // The explicit length 4 keeps the text that begins with a NUL; without it the text would end
  // before its first character.
  const struct {
    UString text;
    std::string logged;
  } cases[] = {
      {u"", "\"\""},
      {u"Line one\r\nsaid \"hi\"\t\\", "\"Line one\\r\\nsaid \\\"hi\\\"\\t\\\\\""},
      {u"VLMax ÇåÈóÉ €😀", "\"VLMax ÇåÈóÉ €😀\""},
      {UString(u"\0\x1F\x7F\u0081", 4), "\"\\u{0000}\\u{001F}\\u{007F}\\u{0081}\""},
      {UString(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00), "\"a\\u{D800}b\\u{DC00}\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.text), c.logged);
  EXPECT_EQ(Utf16(Utf8(u"Grüße €😀")), u"Grüße €😀");
}

// Its handlers make no calls, so the log holds only what the test itself asks for.
class NoProgram : public EventSink {
 public:
  void Load(WindowId) override {}
  void Click(WindowId, ControlId) override {}
  void Failed(std::exception_ptr) override {}
};

TEST(RecordingDesktop, EndProgramClosesEveryWindowAndThrows) {
  RecordingDesktop desktop;
  NoProgram program;
  desktop.Connect(program);
  desktop.Start();
  desktop.LoadWindow(WindowId::Form2);
  desktop.ShowWindow(WindowId::Form2);
  EXPECT_THROW(desktop.EndProgram(), ProgramEnding);
  EXPECT_TRUE(desktop.Ended());
  EXPECT_TRUE(desktop.FrontToBack().empty());
  EXPECT_FALSE(desktop.IsLoaded(WindowId::Form1));
  // Start loads and shows Form1 without a line, and the closing of both windows adds none beyond
  // EndProgram.
  EXPECT_EQ(desktop.Log(),
            (std::vector<std::string>{"LoadWindow(Form2)", "ShowWindow(Form2)", "EndProgram()"}));
}

TEST(RecordingDesktop, MessageBoxesTakeTheQueuedAnswersThenOk) {
  RecordingDesktop desktop;
  desktop.QueueAnswer(2);
  EXPECT_EQ(desktop.ShowMessage(u"a", Buttons::OkCancel, u"T"), 2);
  EXPECT_EQ(desktop.ShowMessage(u"b", Buttons::Ok, u"T"), AnswerOk);
  EXPECT_EQ(desktop.Log(), (std::vector<std::string>{"ShowMessage(\"a\", OkCancel, \"T\")",
                                                     "ShowMessage(\"b\", Ok, \"T\")"}));
}

TEST(RecordingDesktop, AHeldClipboardCannotBeOpened) {
  RecordingDesktop desktop;
  desktop.SetClipboardFromOutside(u"theirs");
  desktop.HoldClipboard(true);
  EXPECT_EQ(desktop.ReadClipboardText(), std::nullopt);
  EXPECT_FALSE(desktop.ClearClipboard());
  EXPECT_FALSE(desktop.PutClipboardText(u"ours", ClipboardSensitivity::Secret));
  EXPECT_EQ(desktop.Clipboard(), u"theirs");
  desktop.HoldClipboard(false);
  EXPECT_TRUE(desktop.ClearClipboard());
  // An emptied clipboard can be opened, so the read gives an empty text, not nothing.
  EXPECT_EQ(desktop.ReadClipboardText(), u"");
}

}  // namespace
}  // namespace vlmax
