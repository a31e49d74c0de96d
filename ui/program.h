// The program's windows and their handlers, written against DesktopServices.
#pragma once

#include <optional>

#include "cipher/cipher.h"
#include "layouts/layouts.h"
#include "services/desktop_services.h"
#include "services/event_sink.h"
#include "ui/notices.h"

namespace vlmax {

// Receives the events of every window and runs their handlers.
class Program : public EventSink {
 public:
  Program(DesktopServices& desktop, FileSystem& files, Edition edition = Edition::Desktop);

  void Load(WindowId window) override;
  void Click(WindowId window, ControlId control) override;
  void Failed(std::exception_ptr failure) override;

 private:
  // Form1
  void Exit();
  void Encode();
  void Decode();
  void GetClipboard();
  void GetKey();
  void ViewInstructions();
  // The instruction pages: a click on one of a page's buttons runs what its
  // layout marks it for (PageButton). Next and Back open the page they turn
  // to, then close this one; Close closes this one.
  void ClickOnPage(WindowId page, ControlId control);
  void TurnPage(WindowId from, WindowId to);
  void ClosePage(WindowId page);

  // A box's text as an 8-bit Text, by the text tier's UnicodeToText. A text
  // it refuses (with Report, a character without a byte; in either mode, a
  // broken one) refuses the command: its notice is shown, the option
  // deselected, and nothing is given back.
  std::optional<Text> ToText(const UString& boxText, BoxName box, OnUnmappable mode, OptionId option);
  // The key and the main text of an encode or decode, checked in order: the
  // key box not empty, the main box not empty (else the notice nothing), then
  // both converted (the main text with codeTextMode). A refused command has
  // shown its notice and deselected its option, and gets nothing.
  struct Inputs {
    Text key;
    Text main;
  };
  std::optional<Inputs> ReadInputs(OptionId option, void (Notices::*nothing)(), OnUnmappable codeTextMode);
  // The end of a finished command: the option deselected, then the notice
  // that says where the result is.
  void Finish(OptionId option, bool onClipboard, void (Notices::*notice)());

  DesktopServices& desktop_;
  FileSystem& files_;
  Notices notices_;
  CodeTable codeTable_;
};

}  // namespace vlmax
