// The program's windows and their handlers, written against DesktopServices.
#pragma once

#include <optional>
#include <string_view>

#include "cipher.h"
#include "desktop_services.h"
#include "notices.h"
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
  // Form1
  void Encode();
  void Decode();
  void GetClipboard();
  void GetKey();
  void ViewInstructions();
  // Form2 and Form3: open the other page, then close this one.
  void TurnPage(WindowId from, WindowId to);

  // The box's text in composed form as an 8-bit Text, or nothing when it
  // holds a character without a byte (reported, and the option deselected).
  std::optional<Text> ReadKey(OptionId option);
  std::optional<Text> ReadMainText(OptionId option, OnUnmappable mode);
  // Empties the clipboard and puts text on it; false when another program
  // holds the clipboard.
  bool ReplaceClipboard(const UString& text, ClipboardSensitivity sensitivity);

  DesktopServices& desktop_;
  FileSystem& files_;
  Notices notices_;
  CodeTable codeTable_;
};

}  // namespace vlmax
