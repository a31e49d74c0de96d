// Velmira Max on Windows: creates the main window, raises its Load, shows it
// and handles one event at a time until no window is left or the program
// ends.
#include <exception>

#include "desktop/files/std_file_system.h"
#include "desktop/win32/win32_desktop.h"
#include "ui/program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int showCommand) {
  try {
    vlmax::Win32Desktop desktop(instance, showCommand);
    vlmax::StdFileSystem files;
    vlmax::Program program(desktop, files);
    desktop.Connect(program);
    desktop.Start();
    return desktop.Run();
  } catch (const std::exception& failure) {
    vlmax::ShowStartFailure(failure);
    return 1;
  }
}
