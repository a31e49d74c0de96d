#include "program.h"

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

std::optional<Text> Program::ReadKey(OptionId option) {
  const TextConversion key =
      Utf16ToText(desktop_.NormalizeNfc(desktop_.ReadBoxText(BoxId::Text2)), OnUnmappable::Report);
  if (!key.ok()) {
    notices_.ShowUnmappable(BoxName::Key, *key.unmappable);
    desktop_.DeselectOption(option);
    return std::nullopt;
  }
  return key.text;
}

std::optional<Text> Program::ReadMainText(OptionId option, OnUnmappable mode) {
  TextConversion main =
      Utf16ToText(desktop_.NormalizeNfc(desktop_.ReadBoxText(BoxId::Text1)), mode);
  if (mode == OnUnmappable::Report && !main.ok()) {
    notices_.ShowUnmappable(BoxName::MainText, *main.unmappable);
    desktop_.DeselectOption(option);
    return std::nullopt;
  }
  return std::move(main.text);
}

bool Program::ReplaceClipboard(const UString& text, ClipboardSensitivity sensitivity) {
  return desktop_.ClearClipboard() && desktop_.PutClipboardText(text, sensitivity);
}

void Program::Encode() {
  constexpr OptionId option = OptionId::Option1;
  if (desktop_.ReadBoxText(BoxId::Text2).empty()) {
    notices_.ShowNoKey();
    desktop_.DeselectOption(option);
    return;
  }
  if (desktop_.ReadBoxText(BoxId::Text1).empty()) {
    notices_.ShowNothingToEncode();
    desktop_.DeselectOption(option);
    return;
  }
  const std::optional<Text> key = ReadKey(option);
  if (!key) return;
  const std::optional<Text> plain = ReadMainText(option, OnUnmappable::Report);
  if (!plain) return;

  desktop_.SetPointer(WindowId::Form1, Pointer::Hourglass);
  const Text code = EncodeMessage(codeTable_, *plain, *key);
  desktop_.SetBoxText(BoxId::Text1, TextToUtf16(code));
  desktop_.SetPointer(WindowId::Form1, Pointer::Default);

  const bool onClipboard =
      ReplaceClipboard(desktop_.ReadBoxText(BoxId::Text1), ClipboardSensitivity::Ordinary);
  desktop_.DeselectOption(option);
  if (onClipboard) {
    notices_.ShowCodeOnClipboard();
  } else {
    notices_.ShowClipboardBusyResultInBox();
  }
}

void Program::Decode() {
  constexpr OptionId option = OptionId::Option2;
  if (desktop_.ReadBoxText(BoxId::Text2).empty()) {
    notices_.ShowNoKey();
    desktop_.DeselectOption(option);
    return;
  }
  if (desktop_.ReadBoxText(BoxId::Text1).empty()) {
    notices_.ShowNothingToDecode();
    desktop_.DeselectOption(option);
    return;
  }
  const std::optional<Text> key = ReadKey(option);
  if (!key) return;
  // A character without a byte cannot be part of a code: it is dropped like
  // every other character that is no code character.
  const std::optional<Text> codeText = ReadMainText(option, OnUnmappable::Drop);

  desktop_.SetPointer(WindowId::Form1, Pointer::Hourglass);
  const DecodeResult result = DecodeMessage(*codeText, *key);
  if (std::holds_alternative<DecodeFailure>(result)) {
    // The code text stays in the box and on the clipboard, so the user can
    // set the right key and decode again. The pointer goes back first: no
    // message is ever shown with the hourglass.
    desktop_.SetPointer(WindowId::Form1, Pointer::Default);
    notices_.ShowCannotDecode();
    desktop_.DeselectOption(option);
    return;
  }
  const UString plain = TextToUtf16(std::get<Text>(result));
  desktop_.SetBoxText(BoxId::Text1, plain);
  desktop_.SetPointer(WindowId::Form1, Pointer::Default);

  const bool onClipboard = ReplaceClipboard(plain, ClipboardSensitivity::Secret);
  desktop_.DeselectOption(option);
  if (onClipboard) {
    notices_.ShowPlainOnClipboard();
  } else {
    notices_.ShowClipboardBusyResultInBox();
  }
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
  const KeyFileContent content = files_.ReadKeyFile(fileName);
  if (!content.ok) {
    notices_.ShowKeyFileUnreadable(fileName, content.reason);
    desktop_.GiveFocus(BoxId::Text3);
    return;
  }
  // One character for each byte, nothing converted.
  desktop_.SetBoxText(BoxId::Text2, TextToUtf16(content.bytes));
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
