// The desktop on Qt Widgets: the program's windows built from their layouts,
// message boxes, the clipboard and the pointer.
//
// Needs a QApplication. The program's handlers run through DesktopHost's
// runner from the widgets' signals; after EndProgram no further handler runs
// and the event loop ends with status 0.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "desktop/core/desktop_host.h"
#include "layouts/layouts.h"

class QIcon;
class QRadioButton;

namespace vlmax {

class TextBoxAccess;
class X11Clipboard;
struct FinishedPlan;
struct PlacedControl;

// The program's icon, 16 x 16 and 32 x 32.
QIcon ProgramIcon();

// The DPI at which the windows are laid out: 96 with the font the layouts
// were drawn for, more by the ratio of the desktop's font to that one where
// it is larger (PixelsAt, desktop/core). Needs a QApplication.
int LayoutDpi();

// Tells the user that the program could not start, before it has a window.
void ShowStartFailure(const std::exception& failure);

class QtDesktop final : public DesktopHost {
 public:
  // Sets the program's default font and icon on the application.
  QtDesktop();
  ~QtDesktop() override;
  QtDesktop(const QtDesktop&) = delete;
  QtDesktop& operator=(const QtDesktop&) = delete;

  // The application's event loop; 0 at once when the program has ended
  // while it started. On X11 the program's text on the clipboard outlives
  // its windows: with a clipboard manager that has taken it over, or
  // without one until another program replaces it (Run returns then).
  int Run() override;
  // The top-level widget of a loaded window, or null.
  QWidget* Window(WindowId window) const;

  int ShowMessage(const UString& prompt, Buttons buttons, const UString& title) override;
  std::optional<UString> ReadClipboardText() override;
  Result<UString, ClipboardUnreadable> ReadClipboard() override;
  bool ClearClipboard() override;
  bool PutClipboardText(const UString& text, ClipboardSensitivity sensitivity) override;
  void GiveFocus(BoxId box) override;
  void DeselectOption(OptionId option) override;
  void SetPointer(WindowId window, Pointer pointer) override;
  void LoadWindow(WindowId window) override;
  void ShowWindow(WindowId window) override;
  void UnloadWindow(WindowId window) override;

 private:
  class Form;

  // The window made from its plan.
  void Build(Form& form, const FinishedPlan& plan);
  QWidget* MakeControl(const PlacedControl& placed, const WindowLayout& layout, QWidget* parent);
  void CloseEveryWindow() override;
  UString BoxShows(BoxId box) override;
  void ShowInBox(BoxId box, const UString& text) override;
  bool MayClose() const { return closingByProgram_ || !HandlerRunning(); }
  void Closed(WindowId window, QWidget* form);
  TextBoxAccess* Box(BoxId box) const;
  QRadioButton* Option(OptionId option) const;
  void Uncheck(QRadioButton* option);
  QWidget* MessageParent() const;
#if VLMAX_X11
  // The X clipboard asked directly; null off X11 or without a display.
  X11Clipboard* X11();
#endif
  void KeepClipboard();

  std::array<QPointer<QWidget>, WindowCount> windows_{};  // the loaded windows
  std::vector<QPointer<QWidget>> created_;                // every window made, until deleted
#if VLMAX_X11
  std::unique_ptr<X11Clipboard> x11_;
  bool x11Tried_ = false;
#endif
  bool closingByProgram_ = false;
  bool unchecking_ = false;
  bool hourglass_ = false;
};

}  // namespace vlmax
