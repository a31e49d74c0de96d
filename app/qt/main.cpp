// Velmira Max on Qt: creates the main window, raises its Load, shows it and
// runs the event loop until the program ends.
//
// The program reads nothing at start: no file, setting, command line or
// clipboard. The command line goes to Qt alone (its -platform, -display and
// the like). Only the desktop's light or dark preference is asked for, from
// the desktop portal (desktop/qt/colour_scheme.h).
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "desktop/files/std_file_system.h"
#include "desktop/qt/colour_scheme.h"
#include "desktop/qt/display_check.h"
#include "desktop/qt/qt_desktop.h"
#include "desktop/qt/wayland_end.h"
#include "io/system.h"
#include "ui/program.h"

int main(int argc, char** argv) {
  vlmax::io::TurnOffCoreDumps();
  vlmax::DisplaySettings display = vlmax::DisplaySettingsOf(argc, argv);
  if (const auto platform = vlmax::PlatformToName(display)) {
    setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
    display.platform = platform;
  }
  // Without a display Qt would abort; the user learns which one was tried.
  if (const auto none = vlmax::NoDisplay(display)) {
    std::fprintf(stderr, "vlmax: %s\n", none->c_str());
    return 1;
  }
  // Before Qt takes its own options off the command line.
  const bool lookChosen =
      vlmax::LookChosenByUser(argc, argv, [](const char* name) { return qEnvironmentVariable(name); });
  QApplication application(argc, argv);
  // Lets docks and task bars match the windows to the menu entry vlmax.desktop.
  QGuiApplication::setDesktopFileName(QStringLiteral("vlmax"));

  // The desktop's dark preference, before the first window opens.
  vlmax::DesktopColourScheme colourScheme(lookChosen);
  try {
    vlmax::QtDesktop desktop;
    vlmax::StdFileSystem files;
    vlmax::Program program(desktop, files);
    desktop.Connect(program);
    desktop.Start();
    const int status = desktop.Run();
    vlmax::EndOnWayland(status);
    return status;
  } catch (const std::exception& failure) {
    vlmax::ShowStartFailure(failure);
    return 1;
  }
}
