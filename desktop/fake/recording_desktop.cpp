#include "desktop/fake/recording_desktop.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "cipher/text.h"

namespace vlmax {
namespace {

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// Calls visit(character, paired) for each character of text; an unpaired
// surrogate is passed alone with paired false.
template <typename Visit>
void ForEachCharacter(const UString& text, Visit visit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      visit(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u), true);
      ++i;
    } else {
      visit(unit, !(unit >= 0xD800 && unit < 0xE000));
    }
  }
}

std::string Hex(char32_t ch) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%04X}", static_cast<unsigned>(ch));
  return buffer;
}

const char* Name(WindowId id) {
  switch (id) {
    case WindowId::Form1: return "Form1";
    case WindowId::Form2: return "Form2";
    case WindowId::Form3: return "Form3";
  }
  return "?";
}
const char* Name(BoxId id) {
  switch (id) {
    case BoxId::Text1: return "Text1";
    case BoxId::Text2: return "Text2";
    case BoxId::Text3: return "Text3";
  }
  return "?";
}
const char* Name(OptionId id) { return id == OptionId::Option1 ? "Option1" : "Option2"; }
const char* Name(Buttons b) { return b == Buttons::Ok ? "Ok" : "OkCancel"; }
const char* Name(Pointer p) { return p == Pointer::Default ? "Default" : "Hourglass"; }
const char* Name(ClipboardSensitivity s) {
  return s == ClipboardSensitivity::Ordinary ? "Ordinary" : "Secret";
}

}  // namespace

UString Utf16(std::string_view utf8) { return Utf8ToUtf16(utf8); }

std::string Utf8(const UString& text) {
  std::string out;
  ForEachCharacter(text, [&](char32_t ch, bool) { AppendUtf8(out, ch); });
  return out;
}

std::string Quoted(const UString& text) {
  std::string out = "\"";
  ForEachCharacter(text, [&](char32_t ch, bool paired) {
    switch (ch) {
      case U'\r': out += "\\r"; return;
      case U'\n': out += "\\n"; return;
      case U'\t': out += "\\t"; return;
      case U'"': out += "\\\""; return;
      case U'\\': out += "\\\\"; return;
      default: break;
    }
    if (!paired || ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0)) {
      out += Hex(ch);
    } else {
      AppendUtf8(out, ch);
    }
  });
  return out + "\"";
}

// --- What the platform and the user do.

void RecordingDesktop::Start(EventSink& program) {
  if (started_) throw std::logic_error("the program has started already");
  started_ = true;
  loaded_[Index(WindowId::Form1)] = true;
  focus_[Index(WindowId::Form1)] = "Text3";
  Run([&] { program.Load(WindowId::Form1); });
  if (!ended_) zOrder_.insert(zOrder_.begin(), WindowId::Form1);
}

void RecordingDesktop::Click(EventSink& program, WindowId window, std::string_view control) {
  RequireRunning();
  if (!IsShown(window)) throw std::logic_error(std::string(Name(window)) + " is not shown");
  Activate(window);
  Run([&] { program.Click(window, control); });
}

void RecordingDesktop::ChooseOption(EventSink& program, OptionId option) {
  RequireRunning();
  if (!IsShown(WindowId::Form1)) throw std::logic_error("Form1 is not shown");
  Activate(WindowId::Form1);
  selected_[Index(option)] = true;
  Run([&] { program.Click(WindowId::Form1, Name(option)); });
}

void RecordingDesktop::Type(BoxId box, const UString& text) {
  RequireRunning();
  boxes_[Index(box)] = text;
}

void RecordingDesktop::CloseByFrame(WindowId window) {
  RequireRunning();
  if (!IsShown(window)) throw std::logic_error(std::string(Name(window)) + " is not shown");
  Unload(window);
  if (std::none_of(loaded_.begin(), loaded_.end(), [](bool b) { return b; })) ended_ = true;
}

void RecordingDesktop::SetClipboardFromOutside(std::optional<UString> text) {
  clipboard_ = std::move(text);
  clipboardMark_ = ClipboardSensitivity::Ordinary;
}

void RecordingDesktop::SetNormalizer(std::function<UString(const UString&)> normalize) {
  normalize_ = std::move(normalize);
}

bool RecordingDesktop::IsLoaded(WindowId window) const { return loaded_[Index(window)]; }

bool RecordingDesktop::IsShown(WindowId window) const {
  return std::find(zOrder_.begin(), zOrder_.end(), window) != zOrder_.end();
}

std::string RecordingDesktop::FocusIn(WindowId window) const { return focus_[Index(window)]; }

void RecordingDesktop::Run(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const ProgramEnding&) {
    ended_ = true;
  }
  if (std::none_of(loaded_.begin(), loaded_.end(), [](bool b) { return b; })) ended_ = true;
}

void RecordingDesktop::RequireRunning() const {
  if (!started_) throw std::logic_error("the program has not started");
  if (ended_) throw std::logic_error("the program has ended");
}

void RecordingDesktop::Activate(WindowId window) {
  zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), window), zOrder_.end());
  zOrder_.insert(zOrder_.begin(), window);
}

void RecordingDesktop::Unload(WindowId window) {
  loaded_[Index(window)] = false;
  focus_[Index(window)].clear();
  pointers_[Index(window)] = Pointer::Default;
  zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), window), zOrder_.end());
}

// --- DesktopServices.

int RecordingDesktop::ShowMessage(const UString& prompt, Buttons buttons, const UString& title) {
  log_.push_back("ShowMessage(" + Quoted(prompt) + ", " + Name(buttons) + ", " + Quoted(title) +
                 ")");
  if (answers_.empty()) return AnswerOk;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::optional<UString> RecordingDesktop::ReadClipboardText() {
  log_.push_back("ReadClipboardText()");
  if (clipboardHeld_) return std::nullopt;
  return clipboard_.value_or(UString());
}

bool RecordingDesktop::ClearClipboard() {
  log_.push_back("ClearClipboard()");
  if (clipboardHeld_) return false;
  clipboard_.reset();
  clipboardMark_ = ClipboardSensitivity::Ordinary;
  return true;
}

bool RecordingDesktop::PutClipboardText(const UString& text, ClipboardSensitivity sensitivity) {
  log_.push_back("PutClipboardText(" + Quoted(text) + ", " + Name(sensitivity) + ")");
  if (clipboardHeld_) return false;
  clipboard_ = text;
  clipboardMark_ = sensitivity;
  return true;
}

UString RecordingDesktop::ReadBoxText(BoxId box) {
  log_.push_back(std::string("ReadBoxText(") + Name(box) + ")");
  return boxes_[Index(box)];
}

void RecordingDesktop::SetBoxText(BoxId box, const UString& text) {
  log_.push_back(std::string("SetBoxText(") + Name(box) + ", " + Quoted(text) + ")");
  boxes_[Index(box)] = text;
}

void RecordingDesktop::GiveFocus(BoxId box) {
  log_.push_back(std::string("GiveFocus(") + Name(box) + ")");
  focus_[Index(WindowId::Form1)] = Name(box);
}

void RecordingDesktop::DeselectOption(OptionId option) {
  log_.push_back(std::string("DeselectOption(") + Name(option) + ")");
  selected_[Index(option)] = false;
}

void RecordingDesktop::SetPointer(WindowId window, Pointer pointer) {
  log_.push_back(std::string("SetPointer(") + Name(window) + ", " + Name(pointer) + ")");
  pointers_[Index(window)] = pointer;
}

void RecordingDesktop::LoadWindow(WindowId window) {
  log_.push_back(std::string("LoadWindow(") + Name(window) + ")");
  loaded_[Index(window)] = true;
}

void RecordingDesktop::ShowWindow(WindowId window) {
  log_.push_back(std::string("ShowWindow(") + Name(window) + ")");
  if (!IsLoaded(window)) throw std::logic_error(std::string(Name(window)) + " is not loaded");
  if (!IsShown(window)) {
    // A window shown for the first time has the focus on its first control
    // that takes it: "Close" on the pages.
    focus_[Index(window)] = window == WindowId::Form1 ? "Text3" : "Command1";
  }
  Activate(window);
}

void RecordingDesktop::UnloadWindow(WindowId window) {
  log_.push_back(std::string("UnloadWindow(") + Name(window) + ")");
  Unload(window);
}

void RecordingDesktop::EndProgram() {
  log_.push_back("EndProgram()");
  for (WindowId window : {WindowId::Form1, WindowId::Form2, WindowId::Form3}) Unload(window);
  ended_ = true;
  throw ProgramEnding{};
}

UString RecordingDesktop::NormalizeNfc(const UString& text) {
  log_.push_back("NormalizeNfc(" + Quoted(text) + ")");
  return normalize_ ? normalize_(text) : text;
}

// --- FakeFileSystem.

void FakeFileSystem::AddFile(const UString& name, std::string bytes) { files_.insert_or_assign(name, std::move(bytes)); }

void FakeFileSystem::AddUnreadable(const UString& name, const UString& reason) {
  files_.insert_or_assign(name, Fail(KeyFileUnreadable{{name}, reason}));
}

Result<std::string, KeyFileUnreadable> FakeFileSystem::ReadKeyFile(const UString& name) {
  requests_.push_back(name);
  const auto found = files_.find(name);
  if (found == files_.end()) return Fail(KeyFileUnreadable{{name}, u"No such file or directory"});
  return found->second;
}

}  // namespace vlmax
