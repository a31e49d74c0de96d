// The desktop on Qt Widgets: the program's windows built from their layouts,
// message boxes, the clipboard and the pointer.
//
// Needs a QApplication. Every handler of the program runs inside a slot of
// this class, which catches ProgramEnding around it: after EndProgram no
// further handler runs and the event loop ends with status 0.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "desktop/desktop_services.h"
#include "desktop/window_layout.h"

class QIcon;
class QRadioButton;

namespace vlmax {

class TextBoxAccess;

// The program's icon, 16 x 16 and 32 x 32.
QIcon ProgramIcon();

class QtDesktop final : public DesktopServices {
 public:
  using LayoutSource = std::function<const WindowLayout&(WindowId)>;

  // layouts gives the layout of each window; it is asked when the window is
  // loaded. Sets the program's default font on the application.
  explicit QtDesktop(LayoutSource layouts);
  ~QtDesktop() override;
  QtDesktop(const QtDesktop&) = delete;
  QtDesktop& operator=(const QtDesktop&) = delete;

  // Where the events go; without a sink no handler runs.
  void SetEventSink(EventSink* sink) { sink_ = sink; }
  // True once EndProgram has run: the program is over.
  bool Ending() const { return ending_; }
  // The top-level widget of a loaded window, or null.
  QWidget* Window(WindowId window) const;

  int ShowMessage(const UString& prompt, Buttons buttons, const UString& title) override;
  std::optional<UString> ReadClipboardText() override;
  bool ClearClipboard() override;
  bool PutClipboardText(const UString& text, ClipboardSensitivity sensitivity) override;
  UString ReadBoxText(BoxId box) override;
  void SetBoxText(BoxId box, const UString& text) override;
  void GiveFocus(BoxId box) override;
  void DeselectOption(OptionId option) override;
  void SetPointer(WindowId window, Pointer pointer) override;
  void LoadWindow(WindowId window) override;
  void ShowWindow(WindowId window) override;
  void UnloadWindow(WindowId window) override;
  [[noreturn]] void EndProgram() override;
  UString NormalizeNfc(const UString& text) override;

 private:
  class Form;

  void Build(Form& form, const WindowLayout& layout);
  QWidget* MakeControl(const ControlLayout& control, const WindowLayout& layout, QWidget* parent);
  // Runs a handler of the program: one at a time, and none after the end.
  void Raise(const std::function<void(EventSink&)>& event);
  void Recover(const char* what);
  bool MayClose() const { return closingByProgram_ || running_ == 0; }
  void Closed(WindowId window, QWidget* form);
  TextBoxAccess* Box(BoxId box) const;
  QRadioButton* Option(OptionId option) const;
  void Uncheck(QRadioButton* option);
  QWidget* MessageParent() const;

  LayoutSource layouts_;
  EventSink* sink_ = nullptr;
  std::array<QPointer<QWidget>, 3> windows_{};  // the loaded windows
  std::vector<QPointer<QWidget>> created_;  // every window made, until deleted
  int running_ = 0;                         // handlers running
  bool ending_ = false;
  bool closingByProgram_ = false;
  bool unchecking_ = false;
  bool hourglass_ = false;
};

}  // namespace vlmax
