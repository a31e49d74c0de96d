// The web edition's desktop: the shared desktop core on the elements of one
// page.
//
// The program's own handlers (ui/) run here unchanged, compiled to
// WebAssembly, on the core that every desktop shares (desktop/core: the start,
// the handler runner and its failure policy, the box-text contract). Every
// platform operation is handed to the page's script (velmira-max.js), which
// owns the elements, the message boxes and the clipboard. Texts cross as
// UTF-16 in the module's memory.
//
// Two platform operations cannot wait in a browser: a message box that blocks
// until it is closed, and reading the clipboard, which asks the user first.
// Every notice ignores its answer, so ShowMessage shows the page's own modal
// box and returns OK at once; the page takes no other input until the user
// has closed it (a question with OK and Cancel, which must wait, goes to the
// browser's own box). "Get Clipboard" and "Get Key" read the clipboard or the
// picked file in the page's script first, and then run their handlers with
// what they got.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "io/key_file.h"
#include "io/key_file_reasons.h"
#include "text/unicode.h"
#include "text/windows1252.h"
#include "desktop/core/desktop_host.h"
#include "desktop/core/layout_plan.h"
#include "services/desktop_services.h"
#include "layouts/layouts.h"
#include "ui/notices.h"
#include "ui/program.h"

// --- The page's side: each forwards to the object the page gave the module.
// A text that the page hands back was allocated with malloc; a null pointer
// means that memory ran out.

// clang-format off
EM_JS(int, JsShowMessage, (const char16_t* prompt, int promptLength, const char16_t* title, int titleLength, int okCancel), {
  return Module.page.showMessage(Module.page.text(prompt, promptLength), Module.page.text(title, titleLength), okCancel !== 0);
});
EM_JS(int, JsClearClipboard, (), { return Module.page.clearClipboard() ? 1 : 0; });
EM_JS(int, JsPutClipboardText, (const char16_t* text, int length), {
  return Module.page.putClipboardText(text, length) ? 1 : 0;
});
EM_JS(char16_t*, JsBoxShows, (int box, int* length), { return Module.page.toModule(Module.page.boxShows(box), length); });
EM_JS(void, JsShowInBox, (int box, const char16_t* text, int length), {
  Module.page.showInBox(box, text, length);
});
EM_JS(void, JsGiveFocus, (int box), { Module.page.giveFocus(box); });
EM_JS(void, JsSetPointer, (int window, int hourglass), { Module.page.setPointer(window, hourglass !== 0); });
EM_JS(void, JsLoadWindow, (int window, const char16_t* layout, int length), {
  Module.page.loadWindow(window, JSON.parse(Module.page.text(layout, length)));
});
EM_JS(void, JsShowWindow, (int window), { Module.page.showWindow(window); });
EM_JS(void, JsUnloadWindow, (int window), { Module.page.unloadWindow(window); });
EM_JS(void, JsCloseEveryWindow, (), { Module.page.closeEveryWindow(); });
// clang-format on

namespace vlmax {
namespace {

int Length(const UString& text) { return static_cast<int>(text.size()); }

// A text the page wrote into the module's memory with malloc; freed here.
UString TakeText(char16_t* text, int length) {
  if (text == nullptr) throw std::bad_alloc();
  UString result(text, static_cast<std::size_t>(length));
  std::free(text);
  return result;
}

UString UStringOf(const char16_t* text, int length) {
  return UString(text, static_cast<std::size_t>(length));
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

// The window's plan, for the page to build its elements from: the web
// edition's texts at the layouts' own sizes, the places in pixels giving the
// order in which the page reads its controls; the captions as they are, since
// the page's elements take no access keys.
UString LayoutJson(WindowId window) {
  PlatformTraits platform;
  platform.edition = Edition::Web;
  const FinishedPlan plan = FinishedPlanOf(window, platform);
  const WindowLayout& w = *plan.layout;
  UString out = u"{\"name\":";
  AppendJsonString(out, w.name);
  out += u",\"title\":";
  AppendJsonString(out, w.title);
  out += u",\"firstFocus\":";
  AppendJsonString(out, plan.firstFocus ? NameOf(*plan.firstFocus) : std::string_view());
  out += u",\"controls\":[";
  for (const PlacedControl& placed : plan.frontToBack) {
    const ControlLayout& c = *placed.layout;
    if (&placed != &plan.frontToBack.front()) out += u',';
    out += u"{\"index\":";
    AppendJsonNumber(out, &c - w.controls.data());
    out += u",\"name\":";
    AppendJsonString(out, NameOf(c.id));
    out += u",\"kind\":";
    AppendJsonString(out, NameOf(c.kind));
    out += u",\"caption\":";
    AppendJsonString(out, std::u16string_view(placed.caption));
    for (auto [key, value] : {std::pair{u"left", placed.inClient.left}, {u"top", placed.inClient.top}}) {
      out += u",\"";
      out += key;
      out += u"\":";
      AppendJsonNumber(out, value);
    }
    out += u",\"accessibleName\":";
    AppendJsonString(out, c.accessibleName);
    out += u",\"buddy\":";
    AppendJsonString(out, c.buddy ? NameOf(*c.buddy) : std::string_view());
    if (c.font) {
      out += u",\"font\":{\"points\":";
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

// Key files come through the page's file picker: the one the user picked is
// the file that "Get Key" reads, whatever the name it asks for.
class PickedKeyFile final : public FileSystem {
 public:
  Result<std::string, KeyFileUnreadable> ReadKeyFile(const UString& name) override {
    if (!bytes_) return Fail(KeyFileUnreadable{{name}, reason_});
    return *bytes_;
  }
  void Pick(std::string bytes) { bytes_ = std::move(bytes); }
  // No content, and why.
  void PickNone(io::FileReason reason = NonePicked()) {
    bytes_.reset();
    reason_ = std::move(reason);
  }

 private:
  static io::FileReason NonePicked() { return io::ReasonOf(io::FileReason::Kind::NonePicked); }

  std::optional<std::string> bytes_;
  io::FileReason reason_ = NonePicked();
};

class WebDesktop final : public DesktopHost {
 public:
  // The page has no event loop of its own: the browser's raises the events
  // (through the functions below), so nothing ever waits in Run.
  int Run() override { return 0; }
  void Click(WindowId window, ControlId control) { RaiseClick(window, control); }
  // Every other event of the page's, run as a handler (DesktopHost).
  void Raise(const std::function<void(EventSink&)>& event) { RaiseEvent(event); }
  void Edited(BoxId box) { BoxChanged(box); }

  int ShowMessage(const UString& prompt, Buttons buttons, const UString& title) override {
    return JsShowMessage(prompt.data(), Length(prompt), title.data(), Length(title),
                         buttons == Buttons::OkCancel ? 1 : 0);
  }

  // The text that the page read for "Get Clipboard" before raising its click;
  // at any other time nothing.
  std::optional<UString> ReadClipboardText() override { return clipboardRead_; }
  // An empty text from the browser may be an empty clipboard or one whose
  // text the browser did not read: the main box keeps its text either way.
  Result<UString, ClipboardUnreadable> ReadClipboard() override {
    if (clipboardRead_ && clipboardRead_->empty()) {
      return Fail(ClipboardUnreadable{ClipboardUnreadable::Why::NoText});
    }
    return DesktopHost::ReadClipboard();
  }
  bool ClearClipboard() override { return JsClearClipboard() != 0; }
  // Browsers have no mark for clipboard managers, so a secret text goes like
  // any other.
  bool PutClipboardText(const UString& text, ClipboardSensitivity) override {
    return JsPutClipboardText(text.data(), Length(text)) != 0;
  }

  void GiveFocus(BoxId box) override { JsGiveFocus(static_cast<int>(box)); }
  // The page's commands are push buttons, which show no selection to undo.
  void DeselectOption(OptionId) override {}
  void SetPointer(WindowId window, Pointer pointer) override {
    JsSetPointer(static_cast<int>(window), pointer == Pointer::Hourglass ? 1 : 0);
  }

  void LoadWindow(WindowId window) override {
    if (loaded_[IndexOf(window)]) return;
    const UString layout = LayoutJson(window);
    JsLoadWindow(static_cast<int>(window), layout.data(), Length(layout));
    loaded_[IndexOf(window)] = true;
    RaiseLoad(window);
  }
  void ShowWindow(WindowId window) override { JsShowWindow(static_cast<int>(window)); }
  void UnloadWindow(WindowId window) override {
    if (!loaded_[IndexOf(window)]) return;
    loaded_[IndexOf(window)] = false;
    if (window == WindowId::Form1) BoxesGone();
    JsUnloadWindow(static_cast<int>(window));
  }

  void SetClipboardRead(std::optional<UString> text) { clipboardRead_ = std::move(text); }

 protected:
  // A page cannot close the browser's tab: the page empties its boxes, closes
  // its instruction pages and starts the program afresh.
  void CloseEveryWindow() override {
    loaded_ = {};
    BoxesGone();
    JsCloseEveryWindow();
  }
  UString BoxShows(BoxId box) override {
    int length = 0;
    char16_t* text = JsBoxShows(static_cast<int>(box), &length);
    return TakeText(text, length);
  }
  void ShowInBox(BoxId box, const UString& text) override {
    JsShowInBox(static_cast<int>(box), text.data(), Length(text));
  }

 private:
  std::optional<UString> clipboardRead_;
  std::array<bool, WindowCount> loaded_{};
};

// The File Name box holds a key file's name without its ".txt", as the user
// would type it on the desktop.
UString FileNameBoxText(const UString& fileName) {
  constexpr std::u16string_view extension = u".txt";
  if (fileName.size() > extension.size() && fileName.ends_with(extension)) {
    return fileName.substr(0, fileName.size() - extension.size());
  }
  return fileName;
}

struct WebProgram {
  WebProgram() { desktop.Connect(program); }

  // "Get Key" for the file of that name that the user picked (keyFile holds
  // its content or why there is none): its name goes into the File Name box
  // as part of the same handler. Afterwards no file is picked.
  void GetKey(const UString& fileName) {
    desktop.Raise([&](EventSink& sink) {
      desktop.SetBoxText(BoxId::Text3, FileNameBoxText(fileName));
      sink.Click(WindowId::Form1, ControlId::Command4);
    });
    keyFile.PickNone();
  }

  PickedKeyFile keyFile;
  WebDesktop desktop;
  Program program{desktop, keyFile, Edition::Web};
  Notices notices{desktop, Edition::Web};
};

WebProgram& Instance() {
  static WebProgram instance;
  return instance;
}

}  // namespace
}  // namespace vlmax

using vlmax::BoxId;
using vlmax::ControlId;
using vlmax::WindowId;

extern "C" {

// The program's start, as on every desktop.
EMSCRIPTEN_KEEPALIVE void vlmax_start() { vlmax::Instance().desktop.Start(); }

// A click on the control at index of the window's layout.
EMSCRIPTEN_KEEPALIVE void vlmax_click(int window, int index) {
  if (window < 0 || static_cast<std::size_t>(window) >= vlmax::WindowCount) return;
  const auto id = static_cast<WindowId>(window);
  const vlmax::WindowLayout& layout = vlmax::LayoutOf(id, vlmax::Edition::Web);
  if (index < 0 || static_cast<std::size_t>(index) >= layout.controls.size()) return;
  vlmax::Instance().desktop.Click(id, layout.controls[static_cast<std::size_t>(index)].id);
}

// The user changed the text of a box.
EMSCRIPTEN_KEEPALIVE void vlmax_box_edited(int box) {
  vlmax::Instance().desktop.Edited(static_cast<BoxId>(box));
}

// "Get Clipboard" with the clipboard's text as the page read it.
EMSCRIPTEN_KEEPALIVE void vlmax_get_clipboard(const char16_t* text, int length) {
  vlmax::WebProgram& web = vlmax::Instance();
  web.desktop.SetClipboardRead(vlmax::UStringOf(text, length));
  web.desktop.Click(WindowId::Form1, ControlId::Command2);
  web.desktop.SetClipboardRead(std::nullopt);
}

// The browser does not let the page read the clipboard at all: the user
// pastes into the main text box instead.
EMSCRIPTEN_KEEPALIVE void vlmax_paste_instead() {
  vlmax::WebProgram& web = vlmax::Instance();
  web.desktop.Raise([&](vlmax::EventSink&) {
    web.notices.ShowPasteIntoMainText();
    web.desktop.GiveFocus(BoxId::Text1);
  });
}

// "Get Key" with the key file the user picked: its name goes into the File
// Name box and its whole content, one character for each byte, is what the
// handler reads. When the browser could not read the file, reason says why.
EMSCRIPTEN_KEEPALIVE void vlmax_key_file(const char16_t* name, int nameLength, const char* bytes,
                                         int byteCount, const char16_t* reason, int reasonLength) {
  vlmax::WebProgram& web = vlmax::Instance();
  if (reason != nullptr) {
    // The browser's own words.
    web.keyFile.PickNone(
        vlmax::io::SystemFailure(vlmax::Utf16ToUtf8(vlmax::UStringOf(reason, reasonLength))));
  } else {
    web.keyFile.Pick(std::string(bytes, static_cast<std::size_t>(byteCount)));
  }
  web.GetKey(vlmax::UStringOf(name, nameLength));
}

// A key file's size, before the page reads it: one larger than a key file
// may be is refused as the desktop refuses it, with its name in the File Name
// box, and never read. True when it was refused.
EMSCRIPTEN_KEEPALIVE int vlmax_key_file_refused(const char16_t* name, int nameLength, double size) {
  if (!(size > static_cast<double>(vlmax::io::KeyFileLimit))) return 0;
  vlmax::WebProgram& web = vlmax::Instance();
  web.keyFile.PickNone(vlmax::io::TooLargeReason(static_cast<std::uint64_t>(size)));
  web.GetKey(vlmax::UStringOf(name, nameLength));
  return 1;
}

// The most characters the page lets a box hold, counted as the program reads
// the box (a line break is CR LF, two): a message to encode whose code text
// would be longer, a code text to decode, a clipboard text or a paste that
// is, is refused before any work. So every code text the page makes, it
// can decode.
constexpr double TextLimit = 1 << 25;

EMSCRIPTEN_KEEPALIVE double vlmax_text_limit() { return TextLimit; }

// The length of the box's text as the program reads it, told from what the
// box shows (shownLength, line breaks as CR LF), without moving the text:
// now, or once a paste of added characters has replaced removed ones from
// position at.
EMSCRIPTEN_KEEPALIVE double vlmax_box_length(int box, double shownLength, double at, double removed,
                                             double added) {
  const auto count = [](double n) { return static_cast<std::size_t>(n); };
  return static_cast<double>(vlmax::Instance().desktop.BoxTextLength(
      static_cast<BoxId>(box), count(shownLength), count(at), count(removed), count(added)));
}

// Refuses a text of length characters that is over the limit, or whose code
// text would be (encode); true when it was refused, with its notice. A
// message of n characters has a code text of 6 + 2n + ceil(2n / 5).
EMSCRIPTEN_KEEPALIVE int vlmax_text_refused(double length, int encode) {
  const double code = 6 + 2 * length + std::ceil(2 * length / 5);
  if ((encode ? code : length) <= TextLimit) return 0;
  vlmax::WebProgram& web = vlmax::Instance();
  web.desktop.Raise([&](vlmax::EventSink&) {
    const auto limit = static_cast<std::size_t>(TextLimit);
    if (encode) {
      web.notices.ShowCodeTextTooLong(static_cast<std::size_t>(code), limit);
    } else {
      web.notices.ShowTextTooLong(static_cast<std::size_t>(length), limit);
    }
  });
  return 1;
}

// The page could not write the clipboard after all (the browser refused):
// the result of an encode or decode stays in the main box, or (cleared) the
// clipboard keeps what it held.
EMSCRIPTEN_KEEPALIVE void vlmax_clipboard_refused(int cleared) {
  vlmax::WebProgram& web = vlmax::Instance();
  web.desktop.Raise([&](vlmax::EventSink&) {
    if (cleared) {
      web.notices.ShowClipboardNotCleared();
    } else {
      web.notices.ShowClipboardBusyResultInBox();
    }
  });
}

// The box's text as the program reads it, for the page to hand to the
// worker or to copy; the page frees it.
EMSCRIPTEN_KEEPALIVE char16_t* vlmax_read_box(int box, int* length) {
  const vlmax::UString text = vlmax::Instance().desktop.ReadBoxText(static_cast<BoxId>(box));
  auto* copy = static_cast<char16_t*>(std::malloc(2 * text.size() + 2));
  if (copy == nullptr) return nullptr;
  std::copy(text.begin(), text.end(), copy);
  *length = static_cast<int>(text.size());
  return copy;
}

// The program sets the box's text: what a command run in the worker set.
EMSCRIPTEN_KEEPALIVE void vlmax_set_box(int box, const char16_t* text, int length) {
  vlmax::WebProgram& web = vlmax::Instance();
  web.desktop.Raise([&](vlmax::EventSink&) {
    web.desktop.SetBoxText(static_cast<BoxId>(box), vlmax::UStringOf(text, length));
  });
}

// The page could not even hand a text to the program.
EMSCRIPTEN_KEEPALIVE void vlmax_out_of_memory() {
  vlmax::WebProgram& web = vlmax::Instance();
  web.desktop.Raise([&](vlmax::EventSink&) { web.notices.ShowOutOfMemory(); });
}

}  // extern "C"
