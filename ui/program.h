// The program's windows and their handlers, written against DesktopServices.
#pragma once

#include <string_view>

#include "cipher.h"
#include "desktop_services.h"
#include "window_layout.h"

namespace vlmax {

// The layout of each of the program's three windows.
const WindowLayout& LayoutOf(WindowId window);

// Receives the events of all three windows and runs their handlers.
class Program : public EventSink {
 public:
  Program(DesktopServices& desktop, FileSystem& files);

  void Load(WindowId window) override;
  void Click(WindowId window, std::string_view control) override;

 private:
  DesktopServices& desktop_;
  FileSystem& files_;
  CodeTable codeTable_;
};

}  // namespace vlmax
