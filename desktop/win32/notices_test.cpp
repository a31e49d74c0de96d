// The message boxes: modal to the program, with their buttons and answers,
// fitted to their titles and the work area.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "desktop/win32/test_support.h"

namespace vlmax::win32_tests {
namespace {

// --- Message boxes

struct MessageCase {
  // Also the name of the test instance: the suite's name generator returns it, so it must be
  // unique and hold nothing but letters, digits and underscores.
  const char* name;
  Buttons buttons;
  int answer;  // IDOK, IDCANCEL or 0 for the close box
  bool ok;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class MessageBoxTest : public Win32DesktopTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageBoxTest, IsModalToTheProgramWithoutIconAndOkAsDefault) {
  const MessageCase& c = GetParam();
  Open(WindowId::Form2);
  HWND form1 = Form(WindowId::Form1), form2 = Form(WindowId::Form2);
  // Queued before the call, because ShowMessage returns only once the box is gone: AnswerBoxes
  // takes this value from a timer while the box is up.
  answers.push_back(c.answer);
  const int answer =
      desktop_->ShowMessage(u"If you Exit, the Clipboard will be\r\ncleared.", c.buttons, u"VelmiraMax");
  EXPECT_EQ(answer == AnswerOk, c.ok);
  // An assertion that ends the test, since the next line reads the first element.
  ASSERT_EQ(seenBoxes.size(), 1u);
  const SeenBox& box = seenBoxes[0];
  EXPECT_EQ(box.title, L"VelmiraMax");
  EXPECT_EQ(box.text, L"If you Exit, the Clipboard will be\r\ncleared.");
  EXPECT_TRUE(box.ok);
  EXPECT_EQ(box.cancel, c.buttons == Buttons::OkCancel);
  EXPECT_TRUE(box.okIsDefault);
  EXPECT_FALSE(box.icon);
  // It belongs to the active window, the page; the main window is disabled.
  EXPECT_EQ(box.owner, form2);
  // Recorded by Inspect while the box was up. Only visible windows are in the map, so at() throws,
  // and the test fails, if the main window was hidden.
  EXPECT_EQ(box.othersEnabled.at(form1), false);
  // By now the box has closed, and both windows must take input again.
  EXPECT_TRUE(IsWindowEnabled(form1));
  EXPECT_TRUE(IsWindowEnabled(form2));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MessageBoxTest,
    ::testing::Values(MessageCase{"OkAloneAnsweredOk", Buttons::Ok, IDOK, true},
                      MessageCase{"OkCancelAnsweredOk", Buttons::OkCancel, IDOK, true},
                      MessageCase{"OkCancelAnsweredCancel", Buttons::OkCancel, IDCANCEL, false},
                      MessageCase{"OkCancelClosed", Buttons::OkCancel, 0, false}),
    [](const ::testing::TestParamInfo<MessageCase>& param) { return std::string(param.param.name); });

// At the system's DPI: tests/windows/run.sh runs it at 96 and at 144.
TEST_F(Win32DesktopTest, NoticesShowTheirWholeTitleAndFitTheWorkArea) {
  Open(WindowId::Form1);
  HDC screen = GetDC(nullptr);
  SCOPED_TRACE("at " + std::to_string(GetDeviceCaps(screen, LOGPIXELSY)) + " DPI");
  ReleaseDC(nullptr, screen);
  const std::u16string longName(300, u'x');
  for (const std::u16string& prompt :
       {std::u16string(u"There is no Key"), u"The Key file \"" + longName + u".txt\" or \"C:\\" + longName +
                                                u".txt\" cannot be read: File not found"}) {
    SCOPED_TRACE(std::string(prompt.begin(), prompt.begin() + 15));
    seenBoxes.clear();
    answers.push_back(IDOK);
    desktop_->ShowMessage(prompt, Buttons::Ok, u"VelmiraMax");
    ASSERT_EQ(seenBoxes.size(), 1u);
    const SeenBox& box = seenBoxes[0];
    EXPECT_GE(box.frame.right - box.frame.left, box.titleShows) << "the title is cut";
    EXPECT_GE(box.frame.left, box.workArea.left);
    EXPECT_GE(box.frame.top, box.workArea.top);
    EXPECT_LE(box.frame.right, box.workArea.right);
    EXPECT_LE(box.frame.bottom, box.workArea.bottom);
    // The whole text shows, inside the box, above the OK button, which lies
    // inside the box too.
    EXPECT_LE(box.textNeeds.cx, box.textPlace.right - box.textPlace.left);
    EXPECT_LE(box.textNeeds.cy, box.textPlace.bottom - box.textPlace.top);
    EXPECT_GE(box.textPlace.left, box.client.left);
    EXPECT_LE(box.textPlace.right, box.client.right);
    EXPECT_LE(box.textPlace.bottom, box.okPlace.top);
    EXPECT_GE(box.okPlace.left, box.client.left);
    EXPECT_LE(box.okPlace.right, box.client.right);
    EXPECT_LE(box.okPlace.bottom, box.client.bottom);
    // Centred, as the box laid it out, in the width the notice was given.
    EXPECT_NEAR(box.okPlace.left - box.client.left, box.client.right - box.okPlace.right, 1)
        << "OK stands off the centre: " << box.okPlace.left - box.client.left << " px from the left, "
        << box.client.right - box.okPlace.right << " px from the right";
  }
}

}  // namespace
}  // namespace vlmax::win32_tests
