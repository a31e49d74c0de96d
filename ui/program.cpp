#include "ui/program.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "text/unicode.h"
#include "text/windows1252.h"

namespace vlmax {

Program::Program(DesktopServices& desktop, FileSystem& files, Edition edition)
    : desktop_(desktop), files_(files), notices_(desktop, edition) {}

void Program::Load(WindowId window) {
  // Only the main window does anything while it loads: the instruction pages
  // are texts and buttons.
  if (window == WindowId::Form1) BuildCodeTable(codeTable_);
}

void Program::Click(WindowId window, ControlId control) {
  if (window != WindowId::Form1) {
    ClickOnPage(window, control);
    return;
  }
  struct Handler {
    ControlId control;
    void (*run)(Program& program);
  };
  // Every control event of the main window with a handler; no other event
  // of it runs code.
  static constexpr Handler Handlers[] = {
      {ControlId::Command1, [](Program& p) { p.Exit(); }},
      {ControlId::Command2, [](Program& p) { p.GetClipboard(); }},
      {ControlId::Command3, [](Program& p) { p.ViewInstructions(); }},
      {ControlId::Command4, [](Program& p) { p.GetKey(); }},
      {ControlId::Option1, [](Program& p) { p.Encode(); }},
      {ControlId::Option2, [](Program& p) { p.Decode(); }},
  };
  for (const Handler& handler : Handlers) {
    if (handler.control == control) {
      handler.run(*this);
      return;
    }
  }
}

void Program::Failed(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    notices_.ShowOutOfMemory();
  } catch (const std::exception& e) {
    notices_.ShowCommandFailed(Utf8ToUtf16(e.what()));
  } catch (...) {
    notices_.ShowCommandFailed(UString());
  }
}

void Program::Exit() { notices_.ConfirmExit(); }

std::optional<Text> Program::ToText(const UString& boxText, BoxName box, OnUnmappable mode, OptionId option) {
  Result<Text, Unmappable> converted = UnicodeToText(boxText, mode);
  if (!converted) {
    notices_.ShowUnmappable(box, converted.error());
    desktop_.DeselectOption(option);
    return std::nullopt;
  }
  return std::move(*converted);
}

void Program::Finish(OptionId option, bool onClipboard, void (Notices::*notice)()) {
  desktop_.DeselectOption(option);
  if (onClipboard) {
    (notices_.*notice)();
  } else {
    notices_.ShowClipboardBusyResultInBox();
  }
}

std::optional<Program::Inputs> Program::ReadInputs(OptionId option, void (Notices::*nothing)(),
                                                   OnUnmappable codeTextMode) {
  // The key box is tested first: with both boxes empty only "There is no
  // Key" is shown.
  const UString keyBox = desktop_.ReadBoxText(BoxId::Text2);
  if (keyBox.empty()) {
    notices_.ShowNoKey();
    desktop_.DeselectOption(option);
    return std::nullopt;
  }
  const UString mainBox = desktop_.ReadBoxText(BoxId::Text1);
  if (mainBox.empty()) {
    (notices_.*nothing)();
    desktop_.DeselectOption(option);
    return std::nullopt;
  }
  std::optional<Text> key = ToText(keyBox, BoxName::Key, OnUnmappable::Report, option);
  if (!key) return std::nullopt;
  std::optional<Text> main = ToText(mainBox, BoxName::MainText, codeTextMode, option);
  if (!main) return std::nullopt;
  return Inputs{std::move(*key), std::move(*main)};
}

void Program::Encode() {
  constexpr OptionId option = OptionId::Option1;
  std::optional<Inputs> in = ReadInputs(option, &Notices::ShowNothingToEncode, OnUnmappable::Report);
  if (!in) return;

  desktop_.SetPointer(WindowId::Form1, Pointer::Hourglass);
  {
    // The code text is two and a half times the message, and the box keeps
    // copies of its own: each copy here goes as soon as the next is made,
    // the message as soon as it is encoded.
    UString code;
    {
      const Text codeText = EncodeMessage(in->main, in->key);
      Text().swap(in->main);
      code = TextToUtf16(codeText);
    }
    desktop_.SetBoxText(BoxId::Text1, code);
  }
  desktop_.SetPointer(WindowId::Form1, Pointer::Default);

  // The code text as the box now holds it goes on the clipboard.
  const bool onClipboard =
      desktop_.ClearClipboard() &&
      desktop_.PutClipboardText(desktop_.ReadBoxText(BoxId::Text1), ClipboardSensitivity::Ordinary);
  Finish(option, onClipboard, &Notices::ShowCodeOnClipboard);
}

void Program::Decode() {
  constexpr OptionId option = OptionId::Option2;
  // A character without a byte cannot be part of a code: it is dropped like
  // every other character that is no code character.
  std::optional<Inputs> in = ReadInputs(option, &Notices::ShowNothingToDecode, OnUnmappable::Drop);
  if (!in) return;

  desktop_.SetPointer(WindowId::Form1, Pointer::Hourglass);
  Result<Text, DecodeFailure> result = DecodeMessage(in->main, in->key);
  // The code text stays in the box; the program's copy goes.
  Text().swap(in->main);
  if (!result) {
    // Nothing is changed: the code text stays in the box and on the
    // clipboard, so the user can set the right key and decode again. The
    // pointer goes back first, since no message is shown with the hourglass.
    desktop_.SetPointer(WindowId::Form1, Pointer::Default);
    if (result.error().noCodeText) {
      notices_.ShowNoCodeText();
    } else {
      notices_.ShowCannotDecode();
    }
    desktop_.DeselectOption(option);
    return;
  }
  const UString plain = TextToUtf16(*result);
  Text().swap(*result);
  desktop_.SetBoxText(BoxId::Text1, plain);
  desktop_.SetPointer(WindowId::Form1, Pointer::Default);

  // The plain text itself, not read back from the box, and marked secret for
  // clipboard managers.
  const bool onClipboard =
      desktop_.ClearClipboard() && desktop_.PutClipboardText(plain, ClipboardSensitivity::Secret);
  Finish(option, onClipboard, &Notices::ShowPlainOnClipboard);
}

void Program::GetClipboard() {
  const Result<UString, ClipboardUnreadable> clipboard = desktop_.ReadClipboard();
  if (!clipboard) {
    // The main text box keeps its text: nothing came that could replace it.
    const ClipboardUnreadable& why = clipboard.error();
    switch (why.why) {
      case ClipboardUnreadable::Why::Busy:
        notices_.ShowClipboardBusyNothingChanged();
        break;
      case ClipboardUnreadable::Why::NoText:
        notices_.ShowClipboardWithoutText();
        break;
      case ClipboardUnreadable::Why::Malformed:
        notices_.ShowClipboardNotUtf8(why.line, why.column);
        break;
    }
  } else {
    desktop_.SetBoxText(BoxId::Text1, *clipboard);
    if (desktop_.ReadBoxText(BoxId::Text1).empty()) notices_.ShowNothingOnClipboard();
  }
  desktop_.GiveFocus(BoxId::Text1);
}

void Program::GetKey() {
  const UString name = desktop_.ReadBoxText(BoxId::Text3);
  if (name.empty()) {
    notices_.ShowEnterFileName();
    desktop_.GiveFocus(BoxId::Text3);
    return;
  }
  desktop_.SetBoxText(BoxId::Text2, UString());
  const UString fileName = name + u".txt";
  const Result<std::string, KeyFileUnreadable> content = files_.ReadKeyFile(fileName);
  if (!content) {
    notices_.ShowKeyFileUnreadable(content.error());
    desktop_.GiveFocus(BoxId::Text3);
    return;
  }
  // One character for each byte, nothing converted.
  desktop_.SetBoxText(BoxId::Text2, TextToUtf16(*content));
}

void Program::ViewInstructions() {
  const WindowId first = InstructionPages().front();
  desktop_.LoadWindow(first);
  desktop_.ShowWindow(first);
}

void Program::ClickOnPage(WindowId page, ControlId control) {
  // A page's buttons do what its layout marks them for: Close closes it,
  // Next and Back turn to the page after or before it. No other event of a
  // page runs code.
  const std::vector<WindowId>& pages = InstructionPages();
  const auto at = std::find(pages.begin(), pages.end(), page);
  if (at == pages.end()) return;
  const std::vector<ControlLayout>& controls = LayoutOf(page).controls;
  const auto clicked =
      std::find_if(controls.begin(), controls.end(), [&](const ControlLayout& c) { return c.id == control; });
  if (clicked == controls.end()) return;
  switch (clicked->pageButton) {
    case PageButton::None:
      break;
    case PageButton::Close:
      ClosePage(page);
      break;
    case PageButton::Next:
      if (at + 1 != pages.end()) TurnPage(page, *(at + 1));
      break;
    case PageButton::Back:
      if (at != pages.begin()) TurnPage(page, *(at - 1));
      break;
  }
}

void Program::ClosePage(WindowId page) { desktop_.UnloadWindow(page); }

void Program::TurnPage(WindowId from, WindowId to) {
  // The new page is on screen before the old one goes.
  desktop_.LoadWindow(to);
  desktop_.ShowWindow(to);
  desktop_.UnloadWindow(from);
}

}  // namespace vlmax
