// Focus and keys through the event loop, option buttons, the pointer and
// the program's end.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>  // after windows.h, which it needs

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "desktop/win32/test_support.h"

namespace vlmax::win32_tests {
namespace {

// Windows' radio buttons report BN_CLICKED to their window when they get the
// focus while unselected (Wine's do not). While this lives, the option
// buttons do so too, from inside their WM_SETFOCUS as Windows sends it: they
// are asked for BN_SETFOCUS (BS_NOTIFY), which comes from there, and each is
// followed by BN_CLICKED.
class OptionsClickOnFocus {
 public:
  // The window's subclass gets the address of this object as its data, so the object has to stay
  // in place and alive until the destructor has taken the subclass off again.
  OptionsClickOnFocus(HWND window, std::initializer_list<HWND> options) : window_(window), options_(options) {
    for (HWND option : options_) {
      // A button sends BN_SETFOCUS to its parent only with BS_NOTIFY in its style. The bit is
      // added to the current style, so the button's type and tab stop stay as they are.
      SetWindowLongPtrW(option, GWL_STYLE, GetWindowLongPtrW(option, GWL_STYLE) | BS_NOTIFY);
    }
    SetWindowSubclass(window_, Procedure, 0, reinterpret_cast<DWORD_PTR>(this));
  }
  ~OptionsClickOnFocus() {
    // The procedure and the id 0 together name the subclass, so both must match the constructor's.
    // It goes first, so that no message reaches Procedure with a pointer to a destroyed object.
    RemoveWindowSubclass(window_, Procedure, 0);
    for (HWND option : options_) {
      // Clears the bit whether or not the button had it before, so this suits only buttons made
      // without BS_NOTIFY.
      SetWindowLongPtrW(option, GWL_STYLE, GetWindowLongPtrW(option, GWL_STYLE) & ~BS_NOTIFY);
    }
  }
  // A copy would not be the object the subclass points to, yet its destructor would remove that
  // subclass and the style bits while the first object still counts on them.
  OptionsClickOnFocus(const OptionsClickOnFocus&) = delete;
  OptionsClickOnFocus& operator=(const OptionsClickOnFocus&) = delete;

  // The number of clicks made up so far. Tests compare it with the number of focus changes they
  // expect, which shows that the window really was sent the clicks it is meant to ignore.
  int Delivered() const { return delivered_; }

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR data) {
    auto* self = reinterpret_cast<OptionsClickOnFocus*>(data);
    // The window handles the message first, whatever it is, so the made-up click follows a
    // BN_SETFOCUS that is already dealt with. Its result is what the sender gets, with or without
    // a click.
    const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    // Holds the control's handle only for a WM_COMMAND from a control. For other messages the
    // value means something else, and the tests below check the message before they use it.
    HWND from = reinterpret_cast<HWND>(lParam);
    // The high word of wParam is the notification code, the low word the control's id. An option
    // that is already selected gets no click, as only an unselected one reports it on focus.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_SETFOCUS &&
        std::find(self->options_.begin(), self->options_.end(), from) != self->options_.end() &&
        SendMessageW(from, BM_GETCHECK, 0, 0) == BST_UNCHECKED) {
      ++self->delivered_;
      // Goes to the next procedure in the chain, so it does not come back through this one. Only
      // the code changes: for a control with id 7, the high word goes from 6 (BN_SETFOCUS) to 0
      // (BN_CLICKED) and the low word stays 7.
      DefSubclassProc(hwnd, WM_COMMAND, MAKEWPARAM(LOWORD(wParam), BN_CLICKED), lParam);
    }
    return result;
  }

  HWND window_;
  std::vector<HWND> options_;
  int delivered_ = 0;
};

// --- Focus and keys, through the event loop

TEST_F(Win32DesktopTest, FocusStartsInFileNameBoxAndTabFollowsTabPlaces) {
  // The round as seen from Text3, where the focus starts: the first Tab leads to Command4, and the
  // ninth comes back to Text3.
  const std::vector<std::string> form1Order = {"Form1 Command4", "Form1 Command2", "Form1 Text1",
                                               "Form1 Option1",  "Form1 Option2",  "Form1 Text2",
                                               "Form1 Command1", "Form1 Command3", "Form1 Text3"};
  std::vector<std::string> reached;
  std::vector<std::function<void()>> steps;
  steps.push_back([&] { EXPECT_EQ(FocusName(), "Form1 Text3"); });
  for (std::size_t i = 0; i < form1Order.size(); ++i) {
    // The key and the look at the focus are separate steps, because the key must pass through the
    // event loop before the focus moves.
    steps.push_back([] { PostKey(GetFocus(), VK_TAB); });
    steps.push_back([&] { reached.push_back(FocusName()); });
  }
  // Each page opens on its first stop, and Tab walks its stops round to it
  // again.
  std::vector<std::string> expected = form1Order;
  std::vector<std::string> loads = {"Form1 Load"};
  for (WindowId page : InstructionPages()) {
    const std::vector<ControlId>& stops = PlanOf(page).tabOrder;
    // Runs one past the last stop, and the remainder wraps that index to the first. With three
    // stops it gives 0, 1, 2, 0: one entry for the page's opening and one for each of three Tabs.
    for (std::size_t i = 0; i <= stops.size(); ++i) {
      expected.push_back(Name(page) + " " + std::string(NameOf(stops[i % stops.size()])));
    }
    loads.push_back(Name(page) + " Load");
    // Takes page by value, since the loop variable is gone when the step runs. The lists caught by
    // reference live to the end of the test.
    steps.push_back([this, page] {
      desktop_->LoadWindow(page);
      desktop_->ShowWindow(page);
    });
    steps.push_back([&] { reached.push_back(FocusName()); });
    for (std::size_t i = 0; i < stops.size(); ++i) {
      steps.push_back([] { PostKey(GetFocus(), VK_TAB); });
      steps.push_back([&] { reached.push_back(FocusName()); });
    }
    steps.push_back([this, page] { desktop_->UnloadWindow(page); });
  }
  // In place before the loop runs and, being declared before the runner, destroyed after it. Only
  // Form1's two options are covered, and the nine Tabs reach each of them once, hence the two
  // deliveries expected below.
  OptionsClickOnFocus clicks(Form(WindowId::Form1), {Control(WindowId::Form1, ControlId::Option1),
                                                     Control(WindowId::Form1, ControlId::Option2)});
  StepRunner runner(*desktop_, std::move(steps));
  EXPECT_EQ(runner.Run(), 0);

  EXPECT_EQ(reached, expected);
  // Reaching an option button with the Tab key does not select it, though
  // the button reports a click.
  EXPECT_EQ(clicks.Delivered(), 2);
  // Only loads are listed: a click event for either option would show up here as an extra entry.
  EXPECT_EQ(sink_.events, loads);
}

TEST_F(Win32DesktopTest, ArrowKeysMoveBetweenTheOptionButtonsAlone) {
  // The label of the key box comes right after the option buttons among the
  // siblings; it starts a group of its own, so the arrows never reach it.
  std::vector<std::string> reached;
  StepRunner runner(*desktop_, {
                                   [&] { SetFocus(Control(WindowId::Form1, ControlId::Option2)); },
                                   [] { PostKey(GetFocus(), VK_DOWN); },
                                   [&] { reached.push_back(FocusName()); },
                                   [] { PostKey(GetFocus(), VK_DOWN); },
                                   [&] { reached.push_back(FocusName()); },
                                   [] { PostKey(GetFocus(), VK_UP); },
                                   [&] { reached.push_back(FocusName()); },
                               });
  EXPECT_EQ(runner.Run(), 0);
  // From Option2, Down wraps round to Option1, Down again goes to Option2, and Up returns to
  // Option1.
  EXPECT_EQ(reached, (std::vector<std::string>{"Form1 Option1", "Form1 Option2", "Form1 Option1"}));
  EXPECT_EQ(sink_.events, std::vector<std::string>{"Form1 Load"});
}

TEST_F(Win32DesktopTest, EnterInABoxPressesNoButtonAndEscapeNothing) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  HWND text3 = Control(WindowId::Form1, ControlId::Text3);
  StepRunner runner(
      *desktop_,
      {
          [&] {
            // Text3 has the focus from the start, so this step sets none; the next one has to move
            // it to Text1 first.
            PostKey(text3, VK_RETURN);
            PostKey(text3, VK_ESCAPE);
          },
          [&] {
            SetFocus(text1);
            PostKey(text1, VK_ESCAPE);
            PostKey(text1, VK_RETURN);
          },
          [] {},  // the characters of the keys come as messages of their own
          [&] {
            EXPECT_NE(Form(WindowId::Form1), nullptr);
            // Text1 takes Enter as a line break, while Text3 stays empty. Escape leaves no
            // character in either.
            EXPECT_EQ(desktop_->ReadBoxText(BoxId::Text1), u"\r\n");
            EXPECT_EQ(desktop_->ReadBoxText(BoxId::Text3), u"");
            // No button shows as the default while a box has the focus.
            for (ControlId button :
                 {ControlId::Command1, ControlId::Command2, ControlId::Command3, ControlId::Command4}) {
              // The mask keeps only the button's type, so that other style bits, such as
              // WS_TABSTOP, do not disturb the comparison.
              EXPECT_EQ(GetWindowLongPtrW(Control(WindowId::Form1, button), GWL_STYLE) & BS_TYPEMASK,
                        BS_PUSHBUTTON);
            }
          },
      });
  EXPECT_EQ(runner.Run(), 0);
  // The expectations stand inside the steps, so a loop that ended early would skip them unnoticed.
  // The count proves that all four ran.
  EXPECT_EQ(runner.StepsRun(), 4u);
  EXPECT_EQ(sink_.events, std::vector<std::string>{"Form1 Load"});
}

TEST_F(Win32DesktopTest, EnterAndSpacePressTheFocusedButtonEscapeClosesNoPage) {
  sink_.onClick = [&](WindowId window, ControlId control) {
    if (window == WindowId::Form1 && control == ControlId::Command3) {
      desktop_->LoadWindow(WindowId::Form2);
      desktop_->ShowWindow(WindowId::Form2);
    } else if (window == WindowId::Form2 && control == ControlId::Command1) {
      desktop_->UnloadWindow(WindowId::Form2);
    }
  };
  // Reads the style anew at each call, as the default look moves from button to button with the
  // focus.
  auto style = [&](ControlId button) {
    return GetWindowLongPtrW(Control(WindowId::Form1, button), GWL_STYLE) & BS_TYPEMASK;
  };
  StepRunner runner(*desktop_, {
                                   [] { PostKey(GetFocus(), VK_TAB); },
                                   [&] {
                                     // A failed ASSERT leaves only this lambda. The key below it
                                     // is then not posted, but the later steps still run.
                                     ASSERT_EQ(FocusName(), "Form1 Command4");
                                     // The focused button shows as the one that Enter presses.
                                     EXPECT_EQ(style(ControlId::Command4), BS_DEFPUSHBUTTON);
                                     EXPECT_EQ(style(ControlId::Command2), BS_PUSHBUTTON);
                                     PostKey(GetFocus(), VK_RETURN);
                                   },
                                   [] { PostKey(GetFocus(), VK_TAB); },
                                   [&] {
                                     ASSERT_EQ(FocusName(), "Form1 Command2");
                                     EXPECT_EQ(style(ControlId::Command4), BS_PUSHBUTTON);
                                     EXPECT_EQ(style(ControlId::Command2), BS_DEFPUSHBUTTON);
                                     PostKey(GetFocus(), VK_SPACE);
                                   },
                                   [&] { SetFocus(Control(WindowId::Form1, ControlId::Command3)); },
                                   [] { PostKey(GetFocus(), VK_RETURN); },
                                   [&] {
                                     // Enter on Command3 ran the handler above, which opened Form2
                                     // with the focus on its first stop.
                                     ASSERT_EQ(FocusName(), "Form2 Command1");
                                     PostKey(GetFocus(), VK_ESCAPE);
                                   },
                                   [&] {
                                     // Escape: the pages have no cancel button, and the page stays.
                                     EXPECT_TRUE(IsWindowVisible(Form(WindowId::Form2)));
                                     EXPECT_EQ(FocusName(), "Form2 Command1");
                                     PostKey(GetFocus(), VK_RETURN);
                                   },
                                   [&] { EXPECT_EQ(Form(WindowId::Form2), nullptr); },
                               });
  EXPECT_EQ(runner.Run(), 0);
  EXPECT_EQ(runner.StepsRun(), 9u);
  // One entry for each press: Enter, Space and Enter on Form1, then Enter on Form2. The Escape in
  // between adds none.
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"Form1 Load", "Form1 Command4", "Form1 Command2",
                                                    "Form1 Command3", "Form2 Load", "Form2 Command1"}));
}

// --- Option buttons

TEST_F(Win32DesktopTest, AnOptionShowsSelectedDuringItsClickAndDeselectingRaisesNothing) {
  HWND option1 = Control(WindowId::Form1, ControlId::Option1);
  HWND option2 = Control(WindowId::Form1, ControlId::Option2);
  std::vector<LRESULT> checkDuringClick;
  sink_.onClick = [&](WindowId, ControlId control) {
    // Reads the state before deselecting, so it records what the button shows when the handler is
    // entered.
    checkDuringClick.push_back(
        SendMessageW(control == ControlId::Option1 ? option1 : option2, BM_GETCHECK, 0, 0));
    desktop_->DeselectOption(control == ControlId::Option1 ? OptionId::Option1 : OptionId::Option2);
  };
  SendMessageW(option1, BM_CLICK, 0, 0);
  // The handler deselected the option during the first click, so this one finds it unselected
  // again and must raise a second event.
  SendMessageW(option1, BM_CLICK, 0, 0);
  SendMessageW(option2, BM_CLICK, 0, 0);
  // The focus coming to an option button, as after a message box, selects
  // nothing, though the button reports a click.
  {
    // Both options are unselected by now, which the made-up click requires. The block ends the
    // subclass before the final checks.
    OptionsClickOnFocus clicks(Form(WindowId::Form1), {option1, option2});
    SetFocus(option1);
    SetFocus(option2);
    Pump();
    EXPECT_EQ(clicks.Delivered(), 2);
  }
  EXPECT_EQ(sink_.events,
            (std::vector<std::string>{"Form1 Load", "Form1 Option1", "Form1 Option1", "Form1 Option2"}));
  EXPECT_EQ(checkDuringClick, (std::vector<LRESULT>{BST_CHECKED, BST_CHECKED, BST_CHECKED}));
  for (HWND option : {option1, option2}) {
    EXPECT_EQ(SendMessageW(option, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // With neither option selected, both must still be tab stops; one that lost the style on being
    // deselected would drop out of the Tab order.
    EXPECT_NE(GetWindowLongPtrW(option, GWL_STYLE) & WS_TABSTOP, 0);
  }
}

// --- The pointer

TEST_F(Win32DesktopTest, TheHourglassShowsAtOnceOverTheMainWindow) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  RECT r{};
  GetWindowRect(text1, &r);
  // The middle of the box: edges at 100 and 300 give 200. The pointer must lie over the window for
  // its cursor to be the one shown.
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Pump();
  // With no module given, this returns the system's shared cursor, so handles can be compared and
  // need no freeing.
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  desktop_->SetPointer(WindowId::Form1, Pointer::Hourglass);
  // Nothing is pumped in between, so SetPointer itself has to change the cursor rather than wait
  // for the next mouse move.
  EXPECT_EQ(GetCursor(), wait);
  // It stays while the mouse moves over the window.
  POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // Sends by hand what the system sends on a mouse move: the window under the pointer, with the
  // hit-test code in the low word and the mouse message in the high word.
  SendMessageW(text1, WM_SETCURSOR, reinterpret_cast<WPARAM>(text1),
               MAKELPARAM(SendMessageW(text1, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), wait);
  desktop_->SetPointer(WindowId::Form1, Pointer::Default);
  EXPECT_NE(GetCursor(), wait);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));  // the main text box's own pointer
}

// --- The program's end

TEST_F(Win32DesktopTest, EndProgramClosesEveryWindowAndTheLoopEndsWithZero) {
  bool afterEnd = false;
  sink_.onClick = [&](WindowId, ControlId) {
    desktop_->EndProgram();
    // Must not be reached: EndProgram is expected to leave the handler without returning to it.
    afterEnd = true;
  };
  StepRunner runner(*desktop_,
                    {
                        [&] { Open(WindowId::Form2); },
                        [&] { PostMessageW(Control(WindowId::Form1, ControlId::Command1), BM_CLICK, 0, 0); },
                        [&] { ADD_FAILURE() << "a step ran after the end"; },
                    });
  EXPECT_EQ(runner.Run(), 0);
  // The click is posted, not sent, so the second step finishes and is counted before the program
  // ends. The third must never start.
  EXPECT_EQ(runner.StepsRun(), 2u);
  EXPECT_FALSE(afterEnd);
  EXPECT_TRUE(desktop_->Ended());
  for (WindowId id : AllWindows) EXPECT_EQ(Form(id), nullptr);
}

TEST_F(Win32DesktopTest, ClosingTheMainWindowLeavesPagesUntilTheLastCloses) {
  sink_.onClick = [&](WindowId window, ControlId control) {
    if (window == WindowId::Form2 && control == ControlId::Command2) {
      // Form1 is already closed at this point, so Form3 is opened before Form2 goes; the other
      // order would leave the program without a window in between.
      desktop_->LoadWindow(WindowId::Form3);
      desktop_->ShowWindow(WindowId::Form3);
      desktop_->UnloadWindow(WindowId::Form2);
    } else if (control == ControlId::Command1) {
      desktop_->UnloadWindow(window);
    }
  };
  StepRunner runner(*desktop_,
                    {
                        [&] { Open(WindowId::Form2); },
                        [&] { PostMessageW(Form(WindowId::Form1), WM_SYSCOMMAND, SC_CLOSE, 0); },
                        [&] {
                          EXPECT_EQ(Form(WindowId::Form1), nullptr);
                          EXPECT_TRUE(IsWindowVisible(Form(WindowId::Form2)));
                          PostMessageW(Control(WindowId::Form2, ControlId::Command2), BM_CLICK, 0, 0);
                        },
                        [&] {
                          EXPECT_EQ(Form(WindowId::Form2), nullptr);
                          ASSERT_NE(Form(WindowId::Form3), nullptr);
                          EXPECT_EQ(FocusName(), "Form3 Command1");
                          PostMessageW(Control(WindowId::Form3, ControlId::Command1), BM_CLICK, 0, 0);
                        },
                        [&] { ADD_FAILURE() << "the program went on without a window"; },
                    });
  EXPECT_EQ(runner.Run(), 0);
  EXPECT_EQ(runner.StepsRun(), 4u);
  // Closing Form1 through its system menu raises no event, so nothing stands for it here.
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"Form1 Load", "Form2 Load", "Form2 Command2",
                                                    "Form3 Load", "Form3 Command1"}));
  // Running out of windows ends the loop with zero too, but it does not count as EndProgram.
  EXPECT_FALSE(desktop_->Ended());
}

TEST_F(Win32DesktopTest, AFailingHandlerIsReportedAndTheProgramGoesOn) {
  HWND option1 = Control(WindowId::Form1, ControlId::Option1);
  sink_.onClick = [&](WindowId, ControlId control) {
    if (control != ControlId::Option1) return;
    // Set and not taken back, because the throw follows. The step below checks that the hourglass
    // is gone all the same.
    desktop_->SetPointer(WindowId::Form1, Pointer::Hourglass);
    throw std::length_error("the text is too long");
  };
  // The program's notice, shown while the failed handler still counts as
  // running.
  LRESULT checkedAtNotice = BST_CHECKED;
  // The state starts as checked, so the test also fails if this is never called. The option must
  // already be deselected when the notice appears.
  sink_.onFailed = [&] {
    checkedAtNotice = SendMessageW(option1, BM_GETCHECK, 0, 0);
    // The answer is supplied before the box is asked for, as nobody is there to press its button.
    answers.push_back(IDOK);
    desktop_->ShowMessage(u"the text is too long", Buttons::Ok, u"VelmiraMax");
  };
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  RECT r{};
  GetWindowRect(text1, &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // Each click is handled, notice and all, before the next step.
  StepRunner runner(*desktop_,
                    {
                        [&] {
                          SendMessageW(option1, BM_CLICK, 0, 0);
                          // Stops the step here if there was no box, since the next line reads the
                          // first one.
                          ASSERT_EQ(seenBoxes.size(), 1u);
                          EXPECT_EQ(seenBoxes[0].text, L"the text is too long");
                          EXPECT_EQ(checkedAtNotice, BST_UNCHECKED);
                          EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
                          EXPECT_NE(Form(WindowId::Form1), nullptr);
                        },
                        [&] { SendMessageW(Control(WindowId::Form1, ControlId::Command3), BM_CLICK, 0, 0); },
                    });
  EXPECT_EQ(runner.Run(), 0);
  EXPECT_EQ(runner.StepsRun(), 2u);
  EXPECT_FALSE(desktop_->Ended());
  // Command3 after the failure shows that later clicks still reach the handler, which returns at
  // once for it.
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"Form1 Load", "Form1 Option1",
                                                    "Failed: the text is too long", "Form1 Command3"}));
}

}  // namespace
}  // namespace vlmax::win32_tests
