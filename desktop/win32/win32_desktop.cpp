#include "desktop/win32/win32_desktop.h"

#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>
#include <winnls.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <system_error>
#include <string>
#include <utility>

#include "desktop/core/counted_scope.h"
#include "desktop/core/layout_plan.h"
#include "desktop/core/text_contrast.h"
#include "desktop/core/work_area.h"
#include "desktop/win32/text_boxes.h"
#include "ui/notices.h"

namespace vlmax {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 on Windows");
static_assert(IDOK == AnswerOk);

const wchar_t* Wide(const UString& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

UString FromWide(const wchar_t* text, std::size_t length) {
  return UString(reinterpret_cast<const char16_t*>(text), length);
}

std::wstring WideFromAscii(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

constexpr wchar_t ClipboardOwnerClass[] = L"VelmiraMax.ClipboardOwner";
constexpr const wchar_t* WindowClasses[] = {L"VelmiraMax.Form1", L"VelmiraMax.Form2",
                                            L"VelmiraMax.Form3"};
// The default font of every window: 8 points of MS Sans Serif, the face the
// layouts were drawn for, where the system has it (Windows' own, or Wine's
// outline one), so that every label fits as drawn; elsewhere the system's
// dialog face, MS Shell Dlg, in which the labels grow to their texts.
constexpr char LayoutFace[] = "MS Sans Serif";
constexpr char DialogFace[] = "MS Shell Dlg";
constexpr double DefaultPoints = 8.0;

// Whether the system has a font of the face itself, not one standing in for
// it.
bool HasFace(const char* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  for (std::size_t i = 0; face[i] && i + 1 < LF_FACESIZE; ++i) {
    wanted.lfFaceName[i] = static_cast<wchar_t>(face[i]);
  }
  struct Search {
    const wchar_t* face;
    bool found = false;
  } search{wanted.lfFaceName};
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  EnumFontFamiliesExW(
      screen, &wanted,
      [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) -> int {
        auto* s = reinterpret_cast<Search*>(data);
        s->found = s->found || _wcsicmp(font->lfFaceName, s->face) == 0;
        return s->found ? 0 : 1;
      },
      reinterpret_cast<LPARAM>(&search), 0);
  ReleaseDC(nullptr, screen);
  return search.found;
}

const char* DefaultFace() {
  static const char* const face = HasFace(LayoutFace) ? LayoutFace : DialogFace;
  return face;
}

// A radio button loses WS_TABSTOP when it is unchecked; the option buttons
// stay reachable with the Tab key.
void KeepTabStop(HWND option) {
  const LONG_PTR style = GetWindowLongPtrW(option, GWL_STYLE);
  if ((style & WS_TABSTOP) == 0) SetWindowLongPtrW(option, GWL_STYLE, style | WS_TABSTOP);
}

[[noreturn]] void ThrowLastError(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

int Pixels(int twips, int dpi) { return MulDiv(twips, dpi, 1440); }

// What Windows 10 added for monitors of different DPI, looked up at run time:
// older systems (and Wine) may lack them.
struct DpiFunctions {
  UINT(WINAPI* dpiForWindow)(HWND) = nullptr;
  BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
  BOOL(WINAPI* systemParametersInfoForDpi)(UINT, UINT, PVOID, UINT, UINT) = nullptr;
};

template <typename Function>
Function Lookup(HMODULE module, const char* name) {
  // Through the one function type that a cast may change freely.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const DpiFunctions& Dpis() {
  static const DpiFunctions functions = [] {
    DpiFunctions f;
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
      f.dpiForWindow = Lookup<decltype(f.dpiForWindow)>(user32, "GetDpiForWindow");
      f.adjustWindowRectExForDpi =
          Lookup<decltype(f.adjustWindowRectExForDpi)>(user32, "AdjustWindowRectExForDpi");
      f.systemParametersInfoForDpi =
          Lookup<decltype(f.systemParametersInfoForDpi)>(user32, "SystemParametersInfoForDpi");
    }
    return f;
  }();
  return functions;
}

// The window's frame around the plan's client area, at the layout's place,
// at the DPI given.
RECT FrameOf(const WindowPlan& plan, DWORD style, DWORD exStyle, int dpi) {
  const int left = Pixels(plan.layout->left, dpi), top = Pixels(plan.layout->top, dpi);
  RECT frame{left, top, left + Pixels(plan.width, dpi), top + Pixels(plan.height, dpi)};
  if (Dpis().adjustWindowRectExForDpi) {
    Dpis().adjustWindowRectExForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  }
  return frame;
}

// The frame moved into the work area of the monitor it lies on most (or is
// nearest to), when it does not fit there as it stands.
RECT InWorkArea(const RECT& frame) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &monitor)) return frame;
  const ScreenRect fitted = MoveInto(
      {frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top},
      {monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right - monitor.rcWork.left,
       monitor.rcWork.bottom - monitor.rcWork.top});
  return RECT{fitted.left, fitted.top, fitted.left + fitted.width, fitted.top + fitted.height};
}

bool HighContrastOn() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof(contrast);
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

Rgb RgbOf(COLORREF colour) { return {GetRValue(colour), GetGValue(colour), GetBValue(colour)}; }

// The order in which a window's controls are created, which is the order of
// their siblings: the plan's drawing order, but each label that names a box
// right before its box. Screen readers name an edit box after the label just
// before it; the Tab key skips the labels, so its order stays the plan's.
std::vector<const ControlPlan*> CreationOrder(const WindowPlan& plan) {
  std::vector<const ControlPlan*> order;
  for (const ControlPlan& c : plan.frontToBack) {
    if (c.layout->kind == ControlKind::Label && c.layout->buddy) continue;
    for (const ControlPlan& label : plan.frontToBack) {
      if (label.layout->kind == ControlKind::Label && label.layout->buddy == c.layout->id) {
        order.push_back(&label);
      }
    }
    order.push_back(&c);
  }
  return order;
}

// Measures texts in a font as a STATIC control with SS_LEFT and SS_NOPREFIX
// draws them. The font's height is in pixels, so any DC measures it alike.
class TextMeasure {
 public:
  explicit TextMeasure(HFONT font) : dc_(GetDC(nullptr)) {
    if (dc_) previous_ = SelectObject(dc_, font);
  }
  ~TextMeasure() {
    if (!dc_) return;
    SelectObject(dc_, previous_);
    ReleaseDC(nullptr, dc_);
  }
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  // The height in pixels of the text broken into lines at the width.
  int Height(const UString& text, int width) const {
    if (!dc_) return 0;
    RECT needed{0, 0, width, 0};
    DrawTextW(dc_, Wide(text), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    return needed.bottom - needed.top;
  }
  // The width in pixels of the text's widest word: the control breaks lines
  // at blanks only.
  int WidestWord(const UString& text) const {
    int widest = 0;
    std::size_t start = 0;
    while (dc_ && start < text.size()) {
      std::size_t end = text.find_first_of(u" \t", start);
      if (end == UString::npos) end = text.size();
      SIZE size{};
      if (end > start && GetTextExtentPoint32W(dc_, Wide(text) + start,
                                               static_cast<int>(end - start), &size)) {
        widest = std::max(widest, static_cast<int>(size.cx));
      }
      start = end + 1;
    }
    return widest;
  }

 private:
  HDC dc_;
  HGDIOBJ previous_ = nullptr;
};

// Pixels as twips, rounded up: never fewer pixels than were measured.
int TwipsOf(int pixels, int dpi) { return (pixels * 1440 + dpi - 1) / dpi; }

// The pixels at the right of a label that its lines leave free. A face may
// draw wider than it measures (Liberation Sans at 8 points under Wine: a line
// measured 438 pixels wide reaches 442), which would cut a line's last
// letter at the label's edge; the lines are broken this much narrower.
int LabelSlack(int width) { return width / 64 + 1; }

// Draws a label's text as a STATIC control with SS_LEFT does, in the colours
// its window gives (WM_CTLCOLORSTATIC), but with its lines broken LabelSlack
// short of its right edge.
LRESULT CALLBACK LabelProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                UINT_PTR subclassId, DWORD_PTR /*data*/) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hwnd, &paint);
    RECT box{};
    GetClientRect(hwnd, &box);
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(hwnd), WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(hwnd)));
    FillRect(dc, &box, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    RECT lines = box;
    lines.right -= LabelSlack(box.right);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &lines,
              DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, previous);
    EndPaint(hwnd, &paint);
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, LabelProcedure, subclassId);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

const wchar_t* WindowClassName(WindowId window) {
  return WindowClasses[static_cast<std::size_t>(window)];
}

std::optional<int> ControlIdFor(const WindowLayout& layout, ControlId control) {
  for (std::size_t i = 0; i < layout.controls.size(); ++i) {
    if (layout.controls[i].id == control) return FirstControlId + static_cast<int>(i);
  }
  return std::nullopt;
}

void ShowStartFailure(const std::exception& failure) {
  // The system's own message (from the C++ library, in the system's code
  // page).
  const std::string what = failure.what();
  std::wstring converted;
  const int length =
      MultiByteToWideChar(CP_ACP, 0, what.data(), static_cast<int>(what.size()), nullptr, 0);
  if (length > 0) {
    converted.assign(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, what.data(), static_cast<int>(what.size()), converted.data(),
                        length);
  }
  const UString message = NoticeTexts::Stopped(FromWide(converted.data(), converted.size()));
  MessageBoxW(nullptr, Wide(message), Wide(NoticeTexts::StoppedTitle()), MB_OK | MB_ICONERROR);
}

PageColours ChoosePageColours(COLORREF windowText, COLORREF window, bool highContrast) {
  // Labels draw in the window text colour, on the window colour of the
  // system; both stand for the theme's pair.
  const TextColours system{RgbOf(window), RgbOf(windowText)};
  // A high-contrast user asks for the system's colours, also where the
  // white of the layout would be readable.
  const TextColours chosen =
      highContrast && ContrastRatio(system.background, system.text) >= MinimumTextContrast
          ? system
          : ColoursOnWhite(ThemeColours{system, system});
  return {RGB(chosen.text.red, chosen.text.green, chosen.text.blue),
          RGB(chosen.background.red, chosen.background.green, chosen.background.blue)};
}

Win32Desktop::Win32Desktop(HINSTANCE instance, int showCommand)
    : DesktopHost(CharactersShownOtherwise()), instance_(instance), showCommand_(showCommand) {
  // What the user copies from a box or pastes into it is an ordinary text.
  boxClipboard_.read = [this] { return ReadClipboardText(); };
  boxClipboard_.put = [this](const UString& text) {
    return PutClipboardText(text, ClipboardSensitivity::Ordinary);
  };
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // For the names that screen readers read (NameForScreenReaders).
  comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

  if (HDC screen = GetDC(nullptr)) {
    dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  if (dpi_ <= 0) dpi_ = 96;

  // Shared: the system keeps them as long as the module is loaded.
  bigIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON),
                                           GetSystemMetrics(SM_CYICON), LR_SHARED));
  smallIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  UpdatePageColours();
  RegisterClasses();
  clipboardOwner_ = CreateWindowExW(0, ClipboardOwnerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, instance_, nullptr);
  if (!clipboardOwner_) ThrowLastError("CreateWindowEx (clipboard owner)");
}

Win32Desktop::~Win32Desktop() {
  destroying_ = true;
  DestroyAllWindows();
  if (clipboardOwner_) DestroyWindow(clipboardOwner_);
  for (auto& [key, font] : fonts_) DeleteObject(font);
  if (pageBrush_) DeleteObject(pageBrush_);
  if (annotations_) annotations_->Release();
  if (comStarted_) CoUninitialize();
}

void Win32Desktop::NameForScreenReaders(HWND control, const std::string& name) {
  // Screen readers name a control after the label right before it; one
  // without a label gets its name through the system's annotations. Where
  // the system has none, the control stays without a name.
  if (!annotations_ && comStarted_) {
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&annotations_)))) {
      annotations_ = nullptr;
      comStarted_ = false;  // not asked again
    }
  }
  if (annotations_) {
    annotations_->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                 PROPID_ACC_NAME, WideFromAscii(name).c_str());
  }
}

void Win32Desktop::ForgetNames(const Window& window) {
  if (!annotations_) return;
  const MSAAPROPID name = PROPID_ACC_NAME;
  for (const Control& c : window.controls) {
    if (!c.layout->accessibleName.empty()) {
      annotations_->ClearHwndProps(c.hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &name,
                                   1);
    }
  }
}

void Win32Desktop::RegisterClasses() {
  auto registerClass = [&](const wchar_t* name, WNDPROC procedure, HBRUSH background) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance_;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = bigIcon_;
    wc.hIconSm = smallIcon_;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      ThrowLastError("RegisterClassEx");
    }
  };
  for (WindowId id : {WindowId::Form1, WindowId::Form2, WindowId::Form3}) {
    // The white pages paint their background themselves, in the colours of
    // the moment (WM_ERASEBKGND).
    const bool white = LayoutOf(id).whiteBackground;
    HBRUSH face = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    registerClass(WindowClassName(id), WindowProcedure, white ? nullptr : face);
  }
  registerClass(ClipboardOwnerClass, DefWindowProcW, nullptr);
}

void Win32Desktop::UpdatePageColours() {
  const PageColours colours = ChoosePageColours(GetSysColor(COLOR_WINDOWTEXT),
                                                GetSysColor(COLOR_WINDOW), HighContrastOn());
  if (pageBrush_ && colours.text == pageColours_.text &&
      colours.background == pageColours_.background) {
    return;
  }
  HBRUSH brush = CreateSolidBrush(colours.background);
  if (!brush) return;  // the pages keep the colours they have
  if (pageBrush_) DeleteObject(pageBrush_);
  pageBrush_ = brush;
  pageColours_ = colours;
  for (const Window& w : windows_) {
    if (w.hwnd && w.layout->whiteBackground) {
      RedrawWindow(w.hwnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
  }
}

HFONT Win32Desktop::FontFor(const std::optional<FontSpec>& spec, int dpi) {
  const std::string face = spec ? spec->face : DefaultFace();
  const double points = spec ? spec->points : DefaultPoints;
  const int weight = spec ? spec->weight : FW_NORMAL;
  const int height = -static_cast<int>(std::lround(points * dpi / 72.0));
  const auto key = std::make_tuple(face, height, weight);
  if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;
  HFONT font = CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, WideFromAscii(face).c_str());
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fonts_.emplace(key, font);
  return font;
}

Win32Desktop::Window* Win32Desktop::FindWindowState(HWND hwnd) {
  if (!hwnd) return nullptr;
  for (Window& w : windows_) {
    if (w.hwnd == hwnd) return &w;
  }
  return nullptr;
}

const Win32Desktop::Control* Win32Desktop::FindControl(const Window& window, HWND hwnd) const {
  for (const Control& c : window.controls) {
    if (c.hwnd == hwnd) return &c;
  }
  return nullptr;
}

HWND Win32Desktop::WindowHandle(WindowId window) const { return StateOf(window).hwnd; }

int Win32Desktop::DpiOf(WindowId window) const {
  const Window& state = StateOf(window);
  return state.hwnd ? state.dpi : 0;
}

HWND Win32Desktop::ControlHandle(WindowId window, ControlId control) const {
  for (const Control& c : StateOf(window).controls) {
    if (c.layout->id == control) return c.hwnd;
  }
  return nullptr;
}

HWND Win32Desktop::BoxHandle(BoxId box) const {
  return ControlHandle(WindowId::Form1, ControlOf(box));
}

HWND Win32Desktop::FirstTabStop(const Window& window) const {
  const std::optional<ControlId> first = PlanOf(window.layout->id).firstFocus;
  return first ? ControlHandle(window.layout->id, *first) : nullptr;
}

bool Win32Desktop::IsMultiLineBox(HWND hwnd) const {
  const Window& form1 = StateOf(WindowId::Form1);
  if (!form1.hwnd) return false;
  const Control* c = FindControl(form1, hwnd);
  return c && c->layout->kind == ControlKind::TextBox && c->layout->multiLine;
}

// Start-up and the event loop.

int Win32Desktop::Run() {
  MSG msg{};
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) break;
    if (got == -1) return 1;
    // A multi-line EDIT closes its window on Escape when the dialog manager
    // handles its keys; the program's windows have no cancel key.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && IsMultiLineBox(msg.hwnd)) {
      continue;
    }
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root && FindWindowState(root) && IsDialogMessageW(root, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

// Windows and their messages.

LRESULT CALLBACK Win32Desktop::WindowProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* window = static_cast<Window*>(create->lpCreateParams);
    window->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window || !window->desktop) return DefWindowProcW(hwnd, message, wParam, lParam);
  return window->desktop->HandleMessage(*window, message, wParam, lParam);
}

LRESULT Win32Desktop::HandleMessage(Window& window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = window.hwnd;
  switch (message) {
    case WM_COMMAND:
      HandleCommand(window, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;

    case WM_CTLCOLORSTATIC:
      if (window.layout->whiteBackground) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, pageColours_.background);
        SetTextColor(dc, pageColours_.text);
        return reinterpret_cast<LRESULT>(pageBrush_);
      }
      break;

    case WM_ERASEBKGND:
      if (window.layout->whiteBackground) {
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, pageBrush_);
        return 1;
      }
      break;

    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
    case WM_SETTINGCHANGE:
      // The colours are the desktop's, for every page at once. Controls
      // hear of new system colours only from their window.
      UpdatePageColours();
      if (message == WM_SYSCOLORCHANGE) {
        for (const Control& c : window.controls) SendMessageW(c.hwnd, message, wParam, lParam);
      }
      break;

    case WM_DPICHANGED: {
      // Moved to a monitor with another DPI, or the DPI changed: laid out
      // anew for it, at the place the system proposes.
      window.dpi = HIWORD(wParam);
      window.plan = FittedPlan(window.layout->id, window.dpi);
      PlaceControls(window);
      const RECT* proposed = reinterpret_cast<const RECT*>(lParam);
      PlaceWindow(window, POINT{proposed->left, proposed->top});
      return 0;
    }

    case DM_GETDEFID: {
      // Enter presses the push button that has the focus, as in a dialog
      // box; with the focus anywhere else there is no default button.
      const Control* focused = FindControl(window, GetFocus());
      if (focused && focused->layout->kind == ControlKind::Button) {
        return MAKELRESULT(focused->id, DC_HASDEFID);
      }
      return 0;
    }

    case WM_SETCURSOR:
      if (window.hourglass) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;

    case WM_ACTIVATE:
      // The window keeps its focused control while another window is active.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd, focus)) window.savedFocus = focus;
      }
      break;

    case WM_SETFOCUS: {
      HWND target = window.savedFocus;
      if (!target || !IsWindow(target) || !IsChild(hwnd, target) || !IsWindowEnabled(target)) {
        target = FirstTabStop(window);
      }
      if (target) SetFocus(target);
      return 0;
    }

    case WM_SYSCOMMAND:
      // Without a maximize button the window cannot be maximized by any
      // other way either.
      if ((wParam & 0xFFF0) == SC_MAXIMIZE && !window.layout->maximizeButton) return 0;
      break;

    case WM_NEXTDLGCTL: {
      // Sent by multi-line boxes for Tab and Shift+Tab, as in a dialog box.
      HWND next = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                 : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
      if (next) {
        if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
          SendMessageW(next, EM_SETSEL, 0, -1);
        }
        SetFocus(next);
      }
      return 0;
    }

    case WM_NCDESTROY: {
      const bool wasForm1 = window.layout && window.layout->id == WindowId::Form1;
      ForgetNames(window);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      window.hwnd = nullptr;
      window.controls.clear();
      window.savedFocus = nullptr;
      window.hourglass = false;
      if (wasForm1) BoxesGone();
      const bool anyLeft = std::any_of(windows_.begin(), windows_.end(),
                                       [](const Window& w) { return w.hwnd != nullptr; });
      if (!anyLeft && !destroying_) PostQuitMessage(0);
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Win32Desktop::HandleCommand(Window& window, int /*id*/, int code, HWND control) {
  const Control* c = FindControl(window, control);
  if (!c) return;  // IDOK and IDCANCEL from the dialog manager: no default buttons here
  const WindowId windowId = window.layout->id;
  switch (c->layout->kind) {
    case ControlKind::Button:
      if (code == BN_CLICKED) RaiseClick(windowId, c->layout->id);
      break;
    case ControlKind::OptionButton:
      // A radio button also reports BN_CLICKED when it gets the focus from
      // the keyboard or back after a message box; only a click or the space
      // bar selects an option button.
      if (code == BN_CLICKED && focusArriving_ == 0) {
        SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
        KeepTabStop(control);
        UpdateWindow(control);
        RaiseClick(windowId, c->layout->id);
      }
      break;
    case ControlKind::TextBox:
      if (code == EN_CHANGE) {
        if (const std::optional<BoxId> box = BoxOf(windowId, c->layout->id)) BoxChanged(*box);
      }
      break;
    default:
      break;
  }
}

LRESULT CALLBACK Win32Desktop::OptionProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam, UINT_PTR subclassId,
                                               DWORD_PTR self) {
  if (message == WM_SETFOCUS) {
    CountedScope arriving(reinterpret_cast<Win32Desktop*>(self)->focusArriving_);
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, OptionProcedure, subclassId);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Win32Desktop::ButtonProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam, UINT_PTR subclassId,
                                               DWORD_PTR /*self*/) {
  // The push button with the focus shows as the default button, the one
  // that Enter presses, as in a dialog box (DM_GETDEFID names it).
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
    const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    SendMessageW(hwnd, BM_SETSTYLE, message == WM_SETFOCUS ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON,
                 TRUE);
    return result;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, ButtonProcedure, subclassId);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

namespace {

DWORD WindowStyle(const WindowLayout& layout) {
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_CLIPSIBLINGS;
  if (layout.controlBox) style |= WS_SYSMENU;
  if (layout.minimizeButton) style |= WS_MINIMIZEBOX;
  if (layout.maximizeButton) style |= WS_MAXIMIZEBOX;
  return style;
}
constexpr DWORD WindowExStyle = 0;

}  // namespace

WindowPlan Win32Desktop::FittedPlan(WindowId id, int dpi) {
  LabelTexts texts;
  // As LabelProcedure draws them: the lines LabelSlack short of the edge.
  texts.widestWord = [&](const ControlPlan& label) {
    const int widest =
        TextMeasure(FontFor(label.layout->font, dpi)).WidestWord(label.layout->caption);
    return TwipsOf(widest + LabelSlack(widest) + 1, dpi);
  };
  texts.height = [&](const ControlPlan& label, int width) {
    const int pixels = Pixels(width, dpi);
    return TwipsOf(TextMeasure(FontFor(label.layout->font, dpi))
                       .Height(label.layout->caption, pixels - LabelSlack(pixels)),
                   dpi);
  };
  if (id == WindowId::Form1) return FitLabels(PlanOf(id), texts);
  // The pages, fitted both and matched, so that turning one keeps its shape.
  WindowPlan form2 = FitLabels(PlanOf(WindowId::Form2), texts);
  WindowPlan form3 = FitLabels(PlanOf(WindowId::Form3), texts);
  MatchPages(form2, form3);
  return id == WindowId::Form2 ? form2 : form3;
}

void Win32Desktop::LoadWindow(WindowId id) {
  Window& window = StateOf(id);
  if (window.hwnd) return;
  window.desktop = this;
  window.layout = &LayoutOf(id);
  const WindowLayout& layout = *window.layout;

  // Laid out at the system's DPI until the window knows its monitor's.
  window.dpi = dpi_;
  window.plan = FittedPlan(id, window.dpi);
  const DWORD style = WindowStyle(layout);
  const RECT frame = InWorkArea(FrameOf(window.plan, style, WindowExStyle, window.dpi));
  HWND hwnd = CreateWindowExW(WindowExStyle, WindowClassName(id), Wide(layout.title), style,
                              frame.left, frame.top, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, instance_, &window);
  if (!hwnd) ThrowLastError("CreateWindowEx");
  if (Dpis().dpiForWindow) {
    const int monitorDpi = static_cast<int>(Dpis().dpiForWindow(hwnd));
    if (monitorDpi > 0 && monitorDpi != window.dpi) {
      window.dpi = monitorDpi;
      window.plan = FittedPlan(id, window.dpi);
      PlaceWindow(window, std::nullopt);
    }
  }
  if (bigIcon_) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  if (smallIcon_) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  CreateControls(window);
  PlaceControls(window);
  window.savedFocus = FirstTabStop(window);
  RaiseLoad(id);
}

void Win32Desktop::PlaceWindow(Window& window, std::optional<POINT> topLeft) {
  RECT frame = FrameOf(window.plan, WindowStyle(*window.layout), WindowExStyle, window.dpi);
  if (topLeft) {
    OffsetRect(&frame, topLeft->x - frame.left, topLeft->y - frame.top);
  } else {
    frame = InWorkArea(frame);
  }
  SetWindowPos(window.hwnd, nullptr, frame.left, frame.top, frame.right - frame.left,
               frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // Where the frame the system draws is not the one it was asked for (its
  // metrics lag behind the DPI), the window is sized by the difference, so
  // that the client area is the plan's.
  RECT client{};
  GetClientRect(window.hwnd, &client);
  const int wide = Pixels(window.plan.width, window.dpi) - client.right;
  const int high = Pixels(window.plan.height, window.dpi) - client.bottom;
  if (wide != 0 || high != 0) {
    SetWindowPos(window.hwnd, nullptr, 0, 0, frame.right - frame.left + wide,
                 frame.bottom - frame.top + high, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Win32Desktop::CreateControls(Window& window) {
  const WindowLayout& layout = *window.layout;
  bool previousWasOption = false;
  // The sibling order is the order of drawing (earlier ones lie in front,
  // see PlaceControls) and of the Tab key.
  for (const ControlPlan* placed : CreationOrder(window.plan)) {
    const ControlLayout& c = *placed->layout;
    const wchar_t* className = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    UString caption = c.caption;
    switch (c.kind) {
      case ControlKind::Label:
        // Each label begins a group of its own, so that the arrow keys in
        // the option buttons' group never reach the label after them.
        style |= SS_LEFT | SS_NOPREFIX | WS_GROUP;
        break;
      case ControlKind::TextBox:
        className = L"EDIT";
        exStyle = WS_EX_CLIENTEDGE;
        style |= WS_TABSTOP | WS_GROUP;
        style |= c.multiLine ? (ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL) : ES_AUTOHSCROLL;
        if (c.verticalScrollBar) style |= WS_VSCROLL;
        caption.clear();
        break;
      case ControlKind::Button:
        className = L"BUTTON";
        style |= BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP;
        caption = EscapeAccessKeys(caption);
        break;
      case ControlKind::OptionButton:
        // Not BS_AUTORADIOBUTTON: the program alone decides when an option
        // shows selected.
        className = L"BUTTON";
        style |= BS_RADIOBUTTON | WS_TABSTOP;
        if (!previousWasOption) style |= WS_GROUP;
        caption = EscapeAccessKeys(caption);
        break;
      case ControlKind::Frame:
        className = L"BUTTON";
        style |= BS_GROUPBOX;
        caption = EscapeAccessKeys(caption);
        break;
    }
    previousWasOption = c.kind == ControlKind::OptionButton;
    const int id = FirstControlId + static_cast<int>(&c - layout.controls.data());
    // Placed and given their fonts by PlaceControls.
    HWND hwnd = CreateWindowExW(exStyle, className, Wide(caption), style, 0, 0, 0, 0, window.hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_,
                                nullptr);
    if (!hwnd) ThrowLastError("CreateWindowEx (control)");
    if (c.kind == ControlKind::TextBox) SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
    if (c.kind == ControlKind::TextBox && c.multiLine) AttachMultiLineBox(hwnd, boxClipboard_);
    if (!c.accessibleName.empty()) NameForScreenReaders(hwnd, c.accessibleName);
    if (c.kind == ControlKind::OptionButton) {
      SetWindowSubclass(hwnd, OptionProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    if (c.kind == ControlKind::Button) {
      SetWindowSubclass(hwnd, ButtonProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    if (c.kind == ControlKind::Label) SetWindowSubclass(hwnd, LabelProcedure, 1, 0);
    window.controls.push_back(Control{&c, hwnd, id});
  }
}

void Win32Desktop::PlaceControls(Window& window) {
  const int dpi = window.dpi;
  SendMessageW(window.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(std::nullopt, dpi)),
               FALSE);
  std::vector<RECT> places;  // in the order of window.controls, the creation order
  std::vector<std::size_t> depth;  // each one's place in the plan's drawing order, front first
  for (const Control& c : window.controls) {
    const ControlPlan& placed = *window.plan.Find(c.layout->id);
    const int left = Pixels(placed.left, dpi), top = Pixels(placed.top, dpi);
    places.push_back(
        RECT{left, top, left + Pixels(placed.width, dpi), top + Pixels(placed.height, dpi)});
    depth.push_back(static_cast<std::size_t>(&placed - window.plan.frontToBack.data()));
    SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(c.layout->font, dpi)),
                 FALSE);
    SetWindowPos(c.hwnd, nullptr, left, top, places.back().right - left,
                 places.back().bottom - top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Where the creation order put a control in front of one that the plan
  // draws over it (a label before its box), the control is cut away there,
  // so that the plan's drawing order shows.
  for (std::size_t i = 0; i < window.controls.size(); ++i) {
    HRGN shown = nullptr;
    for (std::size_t j = i + 1; j < window.controls.size(); ++j) {
      RECT both{};
      if (depth[j] > depth[i] || !IntersectRect(&both, &places[i], &places[j])) continue;
      if (!shown) {
        shown = CreateRectRgn(0, 0, places[i].right - places[i].left,
                              places[i].bottom - places[i].top);
      }
      OffsetRect(&both, -places[i].left, -places[i].top);
      HRGN cut = CreateRectRgnIndirect(&both);
      if (shown && cut) CombineRgn(shown, shown, cut, RGN_DIFF);
      if (cut) DeleteObject(cut);
    }
    // The system owns a region it was given.
    SetWindowRgn(window.controls[i].hwnd, shown, FALSE);
  }
  RedrawWindow(window.hwnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void Win32Desktop::ShowWindow(WindowId id) {
  HWND hwnd = StateOf(id).hwnd;
  if (!hwnd) return;
  int command = IsIconic(hwnd) ? SW_RESTORE : SW_SHOW;
  if (id == WindowId::Form1 && Starting()) command = showCommand_;
  ::ShowWindow(hwnd, command);
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd);
  SetActiveWindow(hwnd);
  UpdateWindow(hwnd);
}

void Win32Desktop::UnloadWindow(WindowId id) {
  if (HWND hwnd = StateOf(id).hwnd) DestroyWindow(hwnd);
}

void Win32Desktop::DestroyAllWindows() {
  for (Window& w : windows_) {
    if (w.hwnd) DestroyWindow(w.hwnd);
  }
}

void Win32Desktop::CloseEveryWindow() {
  DestroyAllWindows();
  PostQuitMessage(0);
}

// Message boxes.

namespace {

// The text of a message box, as the system creates it.
constexpr int MessageBoxTextId = 0xFFFF;

ScreenRect ScreenRectOf(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// A child window's place in its parent's client area.
RECT PlaceInParent(HWND child) {
  RECT place{};
  GetWindowRect(child, &place);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// The width in pixels that the title bar of the box needs to show its whole
// title (TitleBarNeeds): measured in the system's caption font, bold and at
// least TitleFontMinimumPoints large, since a window manager may draw the
// title (Wine on a Linux desktop) in a face of its own.
int TitleBarNeedsOf(HWND box, int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  const bool got =
      Dpis().systemParametersInfoForDpi
          ? Dpis().systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics,
                                               0, static_cast<UINT>(dpi))
          : SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  if (!got) return 0;
  LOGFONTW face = metrics.lfCaptionFont;
  face.lfWeight = FW_BOLD;
  const int least = -static_cast<int>(std::lround(TitleFontMinimumPoints * dpi / 72.0));
  if (face.lfHeight > least) face.lfHeight = least;
  std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(box, title.data(), static_cast<int>(title.size()))));
  SIZE text{};
  TEXTMETRICW lines{};
  HFONT font = CreateFontIndirectW(&face);
  if (HDC dc = GetDC(box)) {
    HGDIOBJ previous = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &text);
    GetTextMetricsW(dc, &lines);
    SelectObject(dc, previous);
    ReleaseDC(box, dc);
  }
  if (font) DeleteObject(font);
  return TitleBarNeeds(static_cast<int>(text.cx), static_cast<int>(lines.tmHeight));
}

// Fits the system's message box, once it has laid itself out, to the rule
// of notices (NoticeWidth): as wide as its title needs, and no wider than
// the work area, its text wrapped at that width (a word too long for a line,
// such as a long file name, broken where it reaches the edge). What grows
// or shrinks moves the buttons with it; the box keeps its centre, inside the
// work area.
void FitNotice(HWND box) {
  int dpi = Dpis().dpiForWindow ? static_cast<int>(Dpis().dpiForWindow(box)) : 0;
  if (dpi <= 0) {
    // Where the system has no DPI for each window: its own.
    HDC screen = GetDC(nullptr);
    dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
  }
  RECT frame{};
  GetWindowRect(box, &frame);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const ScreenRect area = ScreenRectOf(monitor.rcWork);
  const int natural = frame.right - frame.left;
  const int width = NoticeWidth(natural, TitleBarNeedsOf(box, dpi), area.width);
  const int wider = width - natural;
  int taller = 0;
  HWND text = GetDlgItem(box, MessageBoxTextId);
  if (text && wider < 0) {
    const RECT place = PlaceInParent(text);
    const int textWidth = std::max(1, static_cast<int>(place.right - place.left) + wider);
    // The control breaks a word that is too long for a line, as an EDIT
    // control does.
    SetWindowLongPtrW(text, GWL_STYLE, GetWindowLongPtrW(text, GWL_STYLE) | SS_EDITCONTROL);
    std::wstring shown(static_cast<std::size_t>(GetWindowTextLengthW(text)) + 1, L'\0');
    shown.resize(static_cast<std::size_t>(GetWindowTextW(text, shown.data(), static_cast<int>(shown.size()))));
    RECT needed{0, 0, textWidth, 0};
    if (HDC dc = GetDC(text)) {
      HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
      DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &needed,
                DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX);
      SelectObject(dc, previous);
      ReleaseDC(text, dc);
    }
    taller = std::max(0, static_cast<int>(needed.bottom - needed.top) -
                             static_cast<int>(place.bottom - place.top));
    SetWindowPos(text, nullptr, 0, 0, textWidth, place.bottom - place.top + taller,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (wider != 0 || taller != 0) {
    // The buttons: centred ones stay centred, others keep their distance
    // from the right edge; all stay below the text.
    RECT client{};
    GetClientRect(box, &client);
    std::vector<HWND> buttons;
    RECT row{client.right, 0, client.left, 0};
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t name[16] = {};
      GetClassNameW(child, name, 16);
      if (_wcsicmp(name, L"Button") != 0 || !IsWindowVisible(child)) continue;
      const RECT place = PlaceInParent(child);
      row.left = std::min(row.left, place.left);
      row.right = std::max(row.right, place.right);
      buttons.push_back(child);
    }
    const bool centred = std::abs((row.left - client.left) - (client.right - row.right)) <= 2;
    const int across = centred ? wider / 2 : wider;
    for (HWND button : buttons) {
      const RECT place = PlaceInParent(button);
      SetWindowPos(button, nullptr, place.left + across, place.top + taller, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  const ScreenRect fitted =
      MoveInto({frame.left - wider / 2, frame.top - taller / 2, width,
                static_cast<int>(frame.bottom - frame.top) + taller},
               area);
  SetWindowPos(box, nullptr, fitted.left, fitted.top, fitted.width, fitted.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK NoticeProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                 UINT_PTR subclassId, DWORD_PTR /*data*/) {
  if (message == WM_INITDIALOG) {
    const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    FitNotice(hwnd);
    return result;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, NoticeProcedure, subclassId);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// While a notice is being shown: the hook that finds its box as the system
// creates it, and whether it has.
HHOOK noticeHook = nullptr;
bool noticeFound = false;

LRESULT CALLBACK NoticeHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && !noticeFound) {
    HWND created = reinterpret_cast<HWND>(wParam);
    wchar_t name[16] = {};
    GetClassNameW(created, name, 16);
    if (std::wcscmp(name, L"#32770") == 0) {
      noticeFound = true;
      SetWindowSubclass(created, NoticeProcedure, 1, 0);
    }
  }
  return CallNextHookEx(noticeHook, code, wParam, lParam);
}

}  // namespace

int Win32Desktop::ShowMessage(const UString& prompt, Buttons buttons, const UString& title) {
  // The box belongs to the active window of the program, and every other
  // window of the program is disabled while it is up: modal to the program.
  HWND owner = nullptr;
  if (HWND active = GetActiveWindow(); FindWindowState(active)) owner = active;
  if (!owner) owner = StateOf(WindowId::Form1).hwnd;
  if (!owner) {
    for (const Window& w : windows_) {
      if (w.hwnd) owner = w.hwnd;
    }
  }
  std::vector<HWND> disabled;
  for (const Window& w : windows_) {
    if (w.hwnd && w.hwnd != owner && IsWindowEnabled(w.hwnd)) {
      EnableWindow(w.hwnd, FALSE);
      disabled.push_back(w.hwnd);
    }
  }
  UINT flags = (buttons == Buttons::Ok ? MB_OK : MB_OKCANCEL) | MB_DEFBUTTON1;
  if (!owner) flags |= MB_TASKMODAL;
  // Without the hook the box keeps the system's own size.
  noticeFound = false;
  noticeHook = SetWindowsHookExW(WH_CBT, NoticeHook, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(owner, Wide(Displayable(prompt, false)),
                                 Wide(Displayable(title, false)), flags);
  if (noticeHook) UnhookWindowsHookEx(noticeHook);
  noticeHook = nullptr;
  for (HWND h : disabled) {
    if (IsWindow(h)) EnableWindow(h, TRUE);
  }
  return answer == IDOK ? AnswerOk : (answer == 0 ? -1 : answer);
}

// The clipboard.

bool Win32Desktop::OpenClipboardWithRetry() {
  for (int attempt = 0; attempt < ClipboardOpenAttempts; ++attempt) {
    if (attempt > 0) Sleep(ClipboardRetryMilliseconds);
    if (OpenClipboard(clipboardOwner_)) return true;
  }
  return false;
}

bool Win32Desktop::ClipboardOwnerAnswers() const {
  // A text put there with delayed rendering is made by its owner when it is
  // read: GetClipboardData sends the owner WM_RENDERFORMAT and waits for it
  // with no limit. An owner that does not answer a message in time is taken
  // to be busy before it is asked for its text.
  HWND owner = GetClipboardOwner();
  if (!owner) return true;
  DWORD process = 0;
  GetWindowThreadProcessId(owner, &process);
  if (process == GetCurrentProcessId()) return true;
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(owner, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                             ClipboardAnswerMilliseconds, &result) != 0;
}

std::optional<UString> Win32Desktop::ReadClipboardText() {
  if (!ClipboardOwnerAnswers() || !OpenClipboardWithRetry()) return std::nullopt;
  UString text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      const std::size_t capacity = GlobalSize(data) / sizeof(wchar_t);
      std::size_t length = 0;
      while (length < capacity && chars[length] != L'\0') ++length;
      text = FromWide(chars, length);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

bool Win32Desktop::ClearClipboard() {
  if (!OpenClipboardWithRetry()) return false;
  const bool emptied = EmptyClipboard() != FALSE;
  CloseClipboard();
  return emptied;
}

namespace {

HGLOBAL GlobalCopy(const void* data, std::size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return nullptr;
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(target, data, size);
  GlobalUnlock(memory);
  return memory;
}

// Hands memory to the open clipboard; frees it when the clipboard refuses it.
bool SetData(UINT format, HGLOBAL memory) {
  if (!format || !memory) {
    if (memory) GlobalFree(memory);
    return false;
  }
  if (!SetClipboardData(format, memory)) {
    GlobalFree(memory);
    return false;
  }
  return true;
}

}  // namespace

bool Win32Desktop::PutClipboardText(const UString& text, ClipboardSensitivity sensitivity) {
  if (!OpenClipboardWithRetry()) return false;
  bool ok = EmptyClipboard() != FALSE;
  if (ok) ok = SetData(CF_UNICODETEXT, GlobalCopy(text.c_str(), (text.size() + 1) * sizeof(char16_t)));
  if (ok && sensitivity == ClipboardSensitivity::Secret) {
    // Keeps clipboard monitors, the clipboard history and the cloud
    // clipboard away from a decoded plain text.
    const DWORD no = 0;
    ok = SetData(RegisterClipboardFormatW(ExcludeFromMonitorsFormat), GlobalCopy(&no, sizeof(no))) &&
         SetData(RegisterClipboardFormatW(IncludeInHistoryFormat), GlobalCopy(&no, sizeof(no))) &&
         SetData(RegisterClipboardFormatW(UploadToCloudFormat), GlobalCopy(&no, sizeof(no)));
    // A plain text that cannot be marked is not left on the clipboard.
    if (!ok) EmptyClipboard();
  }
  CloseClipboard();
  return ok;
}

// Text boxes, option buttons, the pointer.

UString Win32Desktop::BoxShows(BoxId box) {
  HWND hwnd = BoxHandle(box);
  if (!hwnd) return UString();
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, buffer.data(), length + 1);
  return FromWide(buffer.data(), static_cast<std::size_t>(std::max(got, 0)));
}

void Win32Desktop::ShowInBox(BoxId box, const UString& text) {
  HWND hwnd = BoxHandle(box);
  if (!hwnd) return;
  if (IsMultiLineBox(hwnd)) {
    ShowInMultiLineBox(hwnd, Displayable(text, true));
    return;
  }
  const UString shown = Displayable(text, false);
  // Replacing the selection, not WM_SETTEXT, so that the box's undo can take
  // the replacement back.
  SendMessageW(hwnd, EM_SETSEL, 0, -1);
  SendMessageW(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(shown)));
  SendMessageW(hwnd, EM_SETSEL, 0, 0);
  SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
  UpdateWindow(hwnd);
}

void Win32Desktop::GiveFocus(BoxId box) {
  HWND hwnd = BoxHandle(box);
  if (!hwnd) return;
  StateOf(WindowId::Form1).savedFocus = hwnd;
  SetFocus(hwnd);
}

void Win32Desktop::DeselectOption(OptionId option) {
  HWND hwnd = ControlHandle(WindowId::Form1, ControlOf(option));
  if (!hwnd) return;
  SendMessageW(hwnd, BM_SETCHECK, BST_UNCHECKED, 0);
  KeepTabStop(hwnd);
  UpdateWindow(hwnd);
}

void Win32Desktop::SetPointer(WindowId id, Pointer pointer) {
  Window& window = StateOf(id);
  if (!window.hwnd) return;
  window.hourglass = pointer == Pointer::Hourglass;
  UpdatePointerUnderCursor(window.hwnd);
}

void Win32Desktop::UpdatePointerUnderCursor(HWND window) {
  // The pointer changes now, not at the next mouse move: the window under
  // it is asked for its pointer as if the mouse had moved.
  POINT at{};
  if (!GetCursorPos(&at)) return;
  HWND under = WindowFromPoint(at);
  if (!under || (under != window && !IsChild(window, under))) return;
  const LPARAM point = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
  const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, point);
  SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
               MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
}

}  // namespace vlmax
