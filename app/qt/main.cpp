// Velmira Max on Qt: creates the main window, raises its Load, shows it and
// runs the event loop until the program ends.
//
// The program reads nothing at start: no file, setting, command line or
// clipboard. The command line goes to Qt alone (its -platform, -display and
// the like).
#include <QApplication>

#include "ui/program.h"
#include "desktop/qt/qt_desktop.h"
#include "desktop/files/std_file_system.h"
#include "io/system.h"

int main(int argc, char** argv) {
  vlmax::io::TurnOffCoreDumps();
  QApplication application(argc, argv);
  // Lets docks and task bars match the windows to the menu entry vlmax.desktop.
  QGuiApplication::setDesktopFileName(QStringLiteral("vlmax"));

  vlmax::QtDesktop desktop(vlmax::LayoutOf);
  vlmax::StdFileSystem files;
  vlmax::Program program(desktop, files);
  desktop.SetEventSink(&program);

  desktop.LoadWindow(vlmax::WindowId::Form1);
  if (desktop.Ending()) return 0;
  // The focus starts in the control with the lowest tab place, the file name box.
  desktop.ShowWindow(vlmax::WindowId::Form1);
  return QApplication::exec();
}
