// Velmira Max on Windows: the main window, its Load, then one event at a time
// until no window is left or the program ends.
#include <exception>
#include <string>

#include "ui/program.h"
#include "desktop/files/std_file_system.h"
#include "desktop/win32/win32_desktop.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
  try {
    vlmax::Win32Desktop desktop(instance, vlmax::LayoutOf);
    vlmax::StdFileSystem files;
    vlmax::Program program(desktop, files);
    desktop.Connect(program);
    desktop.Start(showCommand);
    return desktop.Run();
  } catch (const std::exception& failure) {
    // The system's own message (from the C++ library, in the system's
    // code page).
    const std::string what = failure.what();
    std::wstring message = L"Velmira Max has stopped: ";
    const int length = MultiByteToWideChar(CP_ACP, 0, what.data(), static_cast<int>(what.size()),
                                           nullptr, 0);
    if (length > 0) {
      std::wstring converted(static_cast<std::size_t>(length), L'\0');
      MultiByteToWideChar(CP_ACP, 0, what.data(), static_cast<int>(what.size()),
                          converted.data(), length);
      message += converted;
    }
    MessageBoxW(nullptr, message.c_str(), L"Velmira Max", MB_OK | MB_ICONERROR);
    return 1;
  }
}
