#include "ui/program.h"

#include <optional>
#include <utility>
#include <variant>

namespace vlmax {

Program::Program(DesktopServices& desktop, FileSystem& files)
    : desktop_(desktop), files_(files), notices_(desktop) {}

void Program::Load(WindowId window) {
  // Only the main window does anything while it loads: the instruction pages
  // are texts and buttons.
  if (window == WindowId::Form1) BuildCodeTable(codeTable_);
}

void Program::Click(WindowId window, std::string_view control) {
  switch (window) {
    case WindowId::Form1:
      if (control == "Command1") notices_.ConfirmExit();
      else if (control == "Command2") GetClipboard();
      else if (control == "Command3") ViewInstructions();
      else if (control == "Command4") GetKey();
      else if (control == "Option1") Encode();
      else if (control == "Option2") Decode();
      break;
    case WindowId::Form2:
      if (control == "Command2") TurnPage(WindowId::Form2, WindowId::Form3);
      else if (control == "Command1") desktop_.UnloadWindow(WindowId::Form2);
      break;
    case WindowId::Form3:
      if (control == "Command2") TurnPage(WindowId::Form3, WindowId::Form2);
      else if (control == "Command1") desktop_.UnloadWindow(WindowId::Form3);
      break;
  }
}

std::optional<Text> Program::ToText(const UString& boxText, BoxName box, OnUnmappable mode,
                                    OptionId option) {
  TextConversion converted = Utf16ToText(desktop_.NormalizeNfc(boxText), mode);
  if (mode == OnUnmappable::Report && !converted.ok()) {
    notices_.ShowUnmappable(box, *converted.unmappable);
    desktop_.DeselectOption(option);
    return std::nullopt;
  }
  return std::move(converted.text);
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
  const std::optional<Inputs> in =
      ReadInputs(option, &Notices::ShowNothingToEncode, OnUnmappable::Report);
  if (!in) return;
  const Text& key = in->key;
  const Text& plain = in->main;

  desktop_.SetPointer(WindowId::Form1, Pointer::Hourglass);
  const Text code = EncodeMessage(codeTable_, plain, key);
  desktop_.SetBoxText(BoxId::Text1, TextToUtf16(code));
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
  const std::optional<Inputs> in =
      ReadInputs(option, &Notices::ShowNothingToDecode, OnUnmappable::Drop);
  if (!in) return;
  const Text& key = in->key;
  const Text& codeText = in->main;

  desktop_.SetPointer(WindowId::Form1, Pointer::Hourglass);
  const DecodeResult result = DecodeMessage(codeText, key);
  if (std::holds_alternative<DecodeFailure>(result)) {
    // Nothing is changed: the code text stays in the box and on the
    // clipboard, so the user can set the right key and decode again. The
    // pointer goes back first, since no message is shown with the hourglass.
    desktop_.SetPointer(WindowId::Form1, Pointer::Default);
    notices_.ShowCannotDecode();
    desktop_.DeselectOption(option);
    return;
  }
  const UString plain = TextToUtf16(std::get<Text>(result));
  desktop_.SetBoxText(BoxId::Text1, plain);
  desktop_.SetPointer(WindowId::Form1, Pointer::Default);

  // The plain text itself, not read back from the box, and marked secret for
  // clipboard managers.
  const bool onClipboard =
      desktop_.ClearClipboard() && desktop_.PutClipboardText(plain, ClipboardSensitivity::Secret);
  Finish(option, onClipboard, &Notices::ShowPlainOnClipboard);
}

void Program::GetClipboard() {
  const std::optional<UString> clipboard = desktop_.ReadClipboardText();
  if (!clipboard) {
    notices_.ShowClipboardBusyNothingChanged();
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
  desktop_.LoadWindow(WindowId::Form2);
  desktop_.ShowWindow(WindowId::Form2);
}

void Program::TurnPage(WindowId from, WindowId to) {
  // The new page is on screen before the old one goes.
  desktop_.LoadWindow(to);
  desktop_.ShowWindow(to);
  desktop_.UnloadWindow(from);
}

}  // namespace vlmax
