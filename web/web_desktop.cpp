// The web edition's desktop: DesktopServices on the elements of one page.
//
// The program's own handlers (ui/) run here unchanged, compiled to
// WebAssembly; every platform operation is handed to the page's script
// (velmira-max.js), which owns the elements, the message boxes and the
// clipboard. Texts cross as UTF-16 in the module's memory.
//
// Two platform operations cannot wait in a browser: a message box that blocks
// until it is closed, and reading the clipboard, which asks the user first.
// Every notice ignores its answer, so ShowMessage shows the page's own modal
// box and returns OK at once; the page takes no other input until the user
// has closed it (a question with OK and Cancel, which must wait, goes to the
// browser's own box). "Get Clipboard" reads the clipboard in the page's
// script first and runs the handler with the text it got.
#include <emscripten.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cipher/text.h"
#include "desktop/desktop_services.h"
#include "desktop/window_layout.h"
#include "ui/notices.h"
#include "ui/program.h"

// --- The page's side: each forwards to the object the page gave the module.

// clang-format off
EM_JS(int, JsShowMessage, (const char16_t* prompt, int promptLength, const char16_t* title, int titleLength, int okCancel), {
  return Module.page.showMessage(Module.page.text(prompt, promptLength), Module.page.text(title, titleLength), okCancel !== 0);
});
EM_JS(int, JsClearClipboard, (), { return Module.page.clearClipboard() ? 1 : 0; });
EM_JS(int, JsPutClipboardText, (const char16_t* text, int length), {
  return Module.page.putClipboardText(Module.page.text(text, length)) ? 1 : 0;
});
EM_JS(char16_t*, JsReadBoxText, (int box, int* length), { return Module.page.toModule(Module.page.readBoxText(box), length); });
EM_JS(void, JsSetBoxText, (int box, const char16_t* text, int length), {
  Module.page.setBoxText(box, Module.page.text(text, length));
});
EM_JS(void, JsGiveFocus, (int box), { Module.page.giveFocus(box); });
EM_JS(void, JsSetPointer, (int window, int hourglass), { Module.page.setPointer(window, hourglass !== 0); });
EM_JS(void, JsLoadWindow, (int window, const char16_t* layout, int length), {
  Module.page.loadWindow(window, JSON.parse(Module.page.text(layout, length)));
});
EM_JS(void, JsShowWindow, (int window), { Module.page.showWindow(window); });
EM_JS(void, JsUnloadWindow, (int window), { Module.page.unloadWindow(window); });
EM_JS(void, JsEndProgram, (), { Module.page.endProgram(); });
EM_JS(char16_t*, JsNormalizeNfc, (const char16_t* text, int length, int* resultLength), {
  return Module.page.toModule(Module.page.text(text, length).normalize("NFC"), resultLength);
});
// clang-format on

namespace vlmax {
namespace {

int Length(const UString& text) { return static_cast<int>(text.size()); }

// A text the page wrote into the module's memory with malloc; freed here.
UString TakeText(char16_t* text, int length) {
  UString result(text, static_cast<std::size_t>(length));
  std::free(text);
  return result;
}

// --- Layouts as JSON, for the page to build its elements from.

void AppendJsonString(UString& out, std::u16string_view text) {
  out += u'"';
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') {
      out += u'\\';
      out += c;
    } else if (c < 0x20) {
      constexpr char16_t hex[] = u"0123456789abcdef";
      out += u"\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += c;
    }
  }
  out += u'"';
}

void AppendJsonString(UString& out, std::string_view ascii) {
  AppendJsonString(out, UString(ascii.begin(), ascii.end()));
}

template <typename Number>
void AppendJsonNumber(UString& out, Number value) {
  const std::string digits = std::to_string(value);
  out.append(digits.begin(), digits.end());
}

std::string_view KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return "Label";
    case ControlKind::TextBox: return "TextBox";
    case ControlKind::Button: return "Button";
    case ControlKind::Frame: return "Frame";
    case ControlKind::OptionButton: return "OptionButton";
  }
  return "Label";
}

UString LayoutJson(const WindowLayout& w) {
  UString out = u"{\"name\":";
  AppendJsonString(out, w.name);
  out += u",\"title\":";
  AppendJsonString(out, w.title);
  out += u",\"width\":";
  AppendJsonNumber(out, w.width);
  out += u",\"height\":";
  AppendJsonNumber(out, w.height);
  out += u",\"controls\":[";
  for (std::size_t i = 0; i < w.controls.size(); ++i) {
    const ControlLayout& c = w.controls[i];
    if (i > 0) out += u',';
    out += u"{\"index\":";
    AppendJsonNumber(out, i);
    out += u",\"name\":";
    AppendJsonString(out, c.name);
    out += u",\"kind\":";
    AppendJsonString(out, KindName(c.kind));
    out += u",\"caption\":";
    AppendJsonString(out, std::u16string_view(c.caption));
    for (auto [key, value] : {std::pair{u"left", c.left}, {u"top", c.top}, {u"width", c.width},
                              {u"height", c.height}, {u"tab", c.tabPlace}}) {
      out += u",\"";
      out += key;
      out += u"\":";
      AppendJsonNumber(out, value);
    }
    out += u",\"parent\":";
    AppendJsonString(out, c.parent);
    out += u",\"accessibleName\":";
    AppendJsonString(out, c.accessibleName);
    out += u",\"buddy\":";
    AppendJsonString(out, c.buddy);
    out += u",\"multiLine\":";
    out += c.multiLine ? u"true" : u"false";
    if (c.font) {
      out += u",\"font\":{\"face\":";
      AppendJsonString(out, c.font->face);
      out += u",\"points\":";
      AppendJsonNumber(out, c.font->points);
      out += u",\"weight\":";
      AppendJsonNumber(out, c.font->weight);
      out += u'}';
    }
    out += u'}';
  }
  out += u"]}";
  return out;
}

class WebDesktop final : public DesktopServices {
 public:
  int ShowMessage(const UString& prompt, Buttons buttons, const UString& title) override {
    return JsShowMessage(prompt.data(), Length(prompt), title.data(), Length(title),
                         buttons == Buttons::OkCancel ? 1 : 0);
  }

  // Only the text that "Get Clipboard" read before its handler runs; nothing
  // when the browser did not let the page read it.
  std::optional<UString> ReadClipboardText() override { return clipboardRead_; }
  bool ClearClipboard() override { return JsClearClipboard() != 0; }
  // Browsers have no mark for clipboard managers, so a secret text goes like
  // any other.
  bool PutClipboardText(const UString& text, ClipboardSensitivity) override {
    return JsPutClipboardText(text.data(), Length(text)) != 0;
  }

  UString ReadBoxText(BoxId box) override {
    int length = 0;
    char16_t* text = JsReadBoxText(static_cast<int>(box), &length);
    return TakeText(text, length);
  }
  void SetBoxText(BoxId box, const UString& text) override {
    JsSetBoxText(static_cast<int>(box), text.data(), Length(text));
  }
  void GiveFocus(BoxId box) override { JsGiveFocus(static_cast<int>(box)); }
  // The page's commands are push buttons, which show no selection to undo.
  void DeselectOption(OptionId) override {}
  void SetPointer(WindowId window, Pointer pointer) override {
    JsSetPointer(static_cast<int>(window), pointer == Pointer::Hourglass ? 1 : 0);
  }

  void LoadWindow(WindowId window) override {
    const UString layout = LayoutJson(LayoutOf(window));
    JsLoadWindow(static_cast<int>(window), layout.data(), Length(layout));
  }
  void ShowWindow(WindowId window) override { JsShowWindow(static_cast<int>(window)); }
  void UnloadWindow(WindowId window) override { JsUnloadWindow(static_cast<int>(window)); }
  // A page cannot close the browser's tab: the page empties its boxes and
  // closes its instruction pages, and the module stops here; the page starts
  // a fresh one.
  [[noreturn]] void EndProgram() override {
    JsEndProgram();
    std::abort();
  }

  UString NormalizeNfc(const UString& text) override {
    int length = 0;
    char16_t* normalized = JsNormalizeNfc(text.data(), Length(text), &length);
    return TakeText(normalized, length);
  }

  void SetClipboardRead(std::optional<UString> text) { clipboardRead_ = std::move(text); }

 private:
  std::optional<UString> clipboardRead_;
};

// Key files come through the page's file picker (see vlmax_key_file), never
// by name.
class NoFileSystem final : public FileSystem {
 public:
  KeyFileContent ReadKeyFile(const UString&) override {
    return KeyFileContent{false, {}, u"the page reads Key files only through its file picker"};
  }
};

struct WebProgram {
  WebDesktop desktop;
  NoFileSystem files;
  Program program{desktop, files};
  Notices notices{desktop};
};

WebProgram& Instance() {
  static WebProgram instance;
  return instance;
}

UString TextOf(const char16_t* text, int length) {
  return UString(text, static_cast<std::size_t>(length));
}

}  // namespace
}  // namespace vlmax

using vlmax::WindowId;

extern "C" {

// The program's start, as the desktop programs do it: the main window is
// loaded (the code table is built while it loads) and shown.
EMSCRIPTEN_KEEPALIVE void vlmax_start() {
  vlmax::WebProgram& web = vlmax::Instance();
  web.desktop.LoadWindow(WindowId::Form1);
  web.program.Load(WindowId::Form1);
  web.desktop.ShowWindow(WindowId::Form1);
}

// A click on the control at index of the window's layout.
EMSCRIPTEN_KEEPALIVE void vlmax_click(int window, int index) {
  const auto id = static_cast<WindowId>(window);
  const vlmax::WindowLayout& layout = vlmax::LayoutOf(id);
  if (index < 0 || static_cast<std::size_t>(index) >= layout.controls.size()) return;
  vlmax::Instance().program.Click(id, layout.controls[static_cast<std::size_t>(index)].name);
}

// "Get Clipboard" (the control at index of Form1's layout) with the
// clipboard's text as the page read it.
EMSCRIPTEN_KEEPALIVE void vlmax_get_clipboard(int index, const char16_t* text, int length) {
  vlmax::WebProgram& web = vlmax::Instance();
  web.desktop.SetClipboardRead(vlmax::TextOf(text, length));
  vlmax_click(static_cast<int>(WindowId::Form1), index);
  web.desktop.SetClipboardRead(std::nullopt);
}

// The page cannot read the clipboard at all: the user pastes into the main
// text box instead.
EMSCRIPTEN_KEEPALIVE void vlmax_paste_instead() {
  vlmax::WebProgram& web = vlmax::Instance();
  web.notices.ShowPasteIntoMainText();
  web.desktop.GiveFocus(vlmax::BoxId::Text1);
}

// The key file the user picked, as "Get Key" reads one: its whole content,
// one character for each byte, nothing converted, in place of the key. When
// the browser could not read it, reason says why and the key stays.
EMSCRIPTEN_KEEPALIVE void vlmax_key_file(const char16_t* name, int nameLength, const char* bytes,
                                         int byteCount, const char16_t* reason, int reasonLength) {
  vlmax::WebProgram& web = vlmax::Instance();
  if (reason != nullptr) {
    web.notices.ShowKeyFileUnreadable(vlmax::TextOf(name, nameLength), vlmax::TextOf(reason, reasonLength));
    return;
  }
  const std::string_view content(bytes, static_cast<std::size_t>(byteCount));
  web.desktop.SetBoxText(vlmax::BoxId::Text2, vlmax::TextToUtf16(content));
}

// The module ran out of memory in the middle of a command; this is the fresh
// module the page started after it.
EMSCRIPTEN_KEEPALIVE void vlmax_out_of_memory() { vlmax::Instance().notices.ShowOutOfMemory(); }

}  // extern "C"
