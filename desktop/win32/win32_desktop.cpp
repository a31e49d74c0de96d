#include "desktop/win32/win32_desktop.h"

#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>
#include <winnls.h>

#include <algorithm>
#include <system_error>
#include <string>

#include "desktop/core/counted_scope.h"
#include "desktop/core/layout_plan.h"
#include "desktop/core/work_area.h"
#include "desktop/win32/dpi.h"
#include "desktop/win32/text_boxes.h"
#include "desktop/win32/win32_text.h"

namespace vlmax {

using win32::Dpis;
using win32::FromWide;
using win32::Wide;
using win32::WideFromAscii;

namespace {

static_assert(IDOK == AnswerOk);

constexpr wchar_t ClipboardOwnerClass[] = L"VelmiraMax.ClipboardOwner";

// A radio button loses WS_TABSTOP when it is unchecked; the option buttons
// stay reachable with the Tab key.
void KeepTabStop(HWND option) {
  const LONG_PTR style = GetWindowLongPtrW(option, GWL_STYLE);
  if ((style & WS_TABSTOP) == 0) SetWindowLongPtrW(option, GWL_STYLE, style | WS_TABSTOP);
}

[[noreturn]] void ThrowLastError(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

DWORD WindowStyle(const WindowLayout& layout) {
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_CLIPSIBLINGS;
  if (layout.controlBox) style |= WS_SYSMENU;
  if (layout.minimizeButton) style |= WS_MINIMIZEBOX;
  if (layout.maximizeButton) style |= WS_MAXIMIZEBOX;
  return style;
}
constexpr DWORD WindowExStyle = 0;

// The window's frame around its client area at the DPI given.
ScreenRect FrameAround(const ScreenRect& client, DWORD style, DWORD exStyle, int dpi) {
  RECT frame{client.left, client.top, client.left + client.width, client.top + client.height};
  if (Dpis().adjustWindowRectExForDpi) {
    Dpis().adjustWindowRectExForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  }
  return {frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
}

// The work area of the monitor that the frame lies on most (or is nearest
// to).
std::optional<ScreenRect> WorkAreaOf(const ScreenRect& frame) {
  const RECT on{frame.left, frame.top, frame.left + frame.width, frame.top + frame.height};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromRect(&on, MONITOR_DEFAULTTONEAREST), &monitor)) return std::nullopt;
  return ScreenRect{monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right - monitor.rcWork.left,
                    monitor.rcWork.bottom - monitor.rcWork.top};
}

// The window's plan at the DPI given: its labels measured in their fonts at
// that DPI, its frame in the work area of its monitor. The labels draw '&' as
// itself (SS_NOPREFIX); buttons, option buttons and frames read it.
FinishedPlan PlanAt(WindowId id, int dpi, win32::FontCache& fonts) {
  PlatformTraits platform;
  platform.dpi = dpi;
  platform.labels = win32::LabelMeasureAt(dpi, fonts);
  platform.accessKeys = AccessKeyMarks::ButtonsAndFrames;
  const DWORD style = WindowStyle(LayoutOf(id));
  platform.frameAround = [&](const ScreenRect& client) {
    return FrameAround(client, style, WindowExStyle, dpi);
  };
  platform.workArea = WorkAreaOf;
  return FinishedPlanOf(id, platform);
}

RECT ToRect(const ScreenRect& r) { return RECT{r.left, r.top, r.left + r.width, r.top + r.height}; }

// The order in which a window's controls are created, which is the order of
// their siblings: the plan's drawing order, but each label that names a box
// right before its box. Screen readers name an edit box after the label just
// before it; the Tab key skips the labels, so its order stays the plan's.
std::vector<const PlacedControl*> CreationOrder(const FinishedPlan& plan) {
  std::vector<const PlacedControl*> order;
  for (const PlacedControl& c : plan.frontToBack) {
    if (c.layout->kind == ControlKind::Label && c.layout->buddy) continue;
    for (const PlacedControl& label : plan.frontToBack) {
      if (label.layout->kind == ControlKind::Label && label.layout->buddy == c.layout->id) {
        order.push_back(&label);
      }
    }
    order.push_back(&c);
  }
  return order;
}

}  // namespace

const wchar_t* WindowClassName(WindowId window) {
  static const std::array<std::wstring, WindowCount> names = [] {
    std::array<std::wstring, WindowCount> made;
    for (WindowId id : AllWindows) made[IndexOf(id)] = L"VelmiraMax." + WideFromAscii(NameOf(id));
    return made;
  }();
  return names[IndexOf(window)].c_str();
}

std::optional<int> ControlIdFor(const WindowLayout& layout, ControlId control) {
  for (std::size_t i = 0; i < layout.controls.size(); ++i) {
    if (layout.controls[i].id == control) return FirstControlId + static_cast<int>(i);
  }
  return std::nullopt;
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
  bigIcon_ =
      static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                    GetSystemMetrics(SM_CYICON), LR_SHARED));
  smallIcon_ =
      static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                    GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  UpdatePageColours();
  RegisterClasses();
  clipboardOwner_ =
      CreateWindowExW(0, ClipboardOwnerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_, nullptr);
  if (!clipboardOwner_) ThrowLastError("CreateWindowEx (clipboard owner)");
}

Win32Desktop::~Win32Desktop() {
  destroying_ = true;
  DestroyAllWindows();
  if (clipboardOwner_) DestroyWindow(clipboardOwner_);
  if (pageBrush_) DeleteObject(pageBrush_);
  if (annotations_) annotations_->Release();
  if (comStarted_) CoUninitialize();
}

void Win32Desktop::NameForScreenReaders(HWND control, const std::string& name) {
  // Screen readers name a control after the label right before it; one
  // without a label gets its name through the system's annotations. Where
  // the system has none, the control stays without a name.
  if (!annotations_ && comStarted_) {
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&annotations_)))) {
      annotations_ = nullptr;
      comStarted_ = false;  // not asked again
    }
  }
  if (annotations_) {
    annotations_->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                                 WideFromAscii(name).c_str());
  }
}

void Win32Desktop::ForgetNames(const Window& window) {
  if (!annotations_) return;
  const MSAAPROPID name = PROPID_ACC_NAME;
  for (const Control& c : window.controls) {
    if (!c.layout->accessibleName.empty()) {
      annotations_->ClearHwndProps(c.hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &name, 1);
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
  for (WindowId id : AllWindows) {
    // The white pages paint their background themselves, in the colours of
    // the moment (WM_ERASEBKGND).
    const bool white = LayoutOf(id).whiteBackground;
    HBRUSH face = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    registerClass(WindowClassName(id), WindowProcedure, white ? nullptr : face);
  }
  registerClass(ClipboardOwnerClass, DefWindowProcW, nullptr);
}

void Win32Desktop::UpdatePageColours() {
  const PageColours colours =
      ChoosePageColours(GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW), win32::HighContrastOn());
  if (pageBrush_ && colours.text == pageColours_.text && colours.background == pageColours_.background) {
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
  return state.hwnd ? state.plan.dpi : 0;
}

HWND Win32Desktop::ControlHandle(WindowId window, ControlId control) const {
  for (const Control& c : StateOf(window).controls) {
    if (c.layout->id == control) return c.hwnd;
  }
  return nullptr;
}

HWND Win32Desktop::BoxHandle(BoxId box) const { return ControlHandle(WindowId::Form1, ControlOf(box)); }

HWND Win32Desktop::FirstTabStop(const Window& window) const {
  const std::optional<ControlId> first = window.plan.firstFocus;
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

LRESULT CALLBACK Win32Desktop::WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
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
      window.plan = PlanAt(window.layout->id, HIWORD(wParam), fonts_);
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
      HWND next =
          LOWORD(lParam) ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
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
      const bool anyLeft =
          std::any_of(windows_.begin(), windows_.end(), [](const Window& w) { return w.hwnd != nullptr; });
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

LRESULT CALLBACK Win32Desktop::OptionProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                               UINT_PTR subclassId, DWORD_PTR self) {
  if (message == WM_SETFOCUS) {
    CountedScope arriving(reinterpret_cast<Win32Desktop*>(self)->focusArriving_);
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, OptionProcedure, subclassId);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Win32Desktop::ButtonProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                               UINT_PTR subclassId, DWORD_PTR /*self*/) {
  // The push button with the focus shows as the default button, the one
  // that Enter presses, as in a dialog box (DM_GETDEFID names it).
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
    const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    SendMessageW(hwnd, BM_SETSTYLE, message == WM_SETFOCUS ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    return result;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, ButtonProcedure, subclassId);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

void Win32Desktop::LoadWindow(WindowId id) {
  Window& window = StateOf(id);
  if (window.hwnd) return;
  window.desktop = this;
  window.layout = &LayoutOf(id);
  const WindowLayout& layout = *window.layout;

  // Laid out at the system's DPI until the window knows its monitor's.
  window.plan = PlanAt(id, dpi_, fonts_);
  const ScreenRect& frame = window.plan.frame;
  HWND hwnd =
      CreateWindowExW(WindowExStyle, WindowClassName(id), Wide(layout.title), WindowStyle(layout), frame.left,
                      frame.top, frame.width, frame.height, nullptr, nullptr, instance_, &window);
  if (!hwnd) ThrowLastError("CreateWindowEx");
  if (Dpis().dpiForWindow) {
    const int monitorDpi = static_cast<int>(Dpis().dpiForWindow(hwnd));
    if (monitorDpi > 0 && monitorDpi != window.plan.dpi) {
      window.plan = PlanAt(id, monitorDpi, fonts_);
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
  RECT frame = ToRect(window.plan.frame);
  if (topLeft) OffsetRect(&frame, topLeft->x - frame.left, topLeft->y - frame.top);
  SetWindowPos(window.hwnd, nullptr, frame.left, frame.top, frame.right - frame.left,
               frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // Where the frame the system draws is not the one it was asked for (its
  // metrics lag behind the DPI), the window is sized by the difference, so
  // that the client area is the plan's.
  RECT client{};
  GetClientRect(window.hwnd, &client);
  const int wide = window.plan.width - client.right;
  const int high = window.plan.height - client.bottom;
  if (wide != 0 || high != 0) {
    SetWindowPos(window.hwnd, nullptr, 0, 0, frame.right - frame.left + wide, frame.bottom - frame.top + high,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Win32Desktop::CreateControls(Window& window) {
  const WindowLayout& layout = *window.layout;
  bool previousWasOption = false;
  // The sibling order is the order of drawing (earlier ones lie in front,
  // see PlaceControls) and of the Tab key.
  for (const PlacedControl* placed : CreationOrder(window.plan)) {
    const ControlLayout& c = *placed->layout;
    const wchar_t* className = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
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
        break;
      case ControlKind::Button:
        className = L"BUTTON";
        style |= BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP;
        break;
      case ControlKind::OptionButton:
        // Not BS_AUTORADIOBUTTON: the program alone decides when an option
        // shows selected.
        className = L"BUTTON";
        style |= BS_RADIOBUTTON | WS_TABSTOP;
        if (!previousWasOption) style |= WS_GROUP;
        break;
      case ControlKind::Frame:
        className = L"BUTTON";
        style |= BS_GROUPBOX;
        break;
    }
    previousWasOption = c.kind == ControlKind::OptionButton;
    const int id = FirstControlId + static_cast<int>(&c - layout.controls.data());
    // Placed and given their fonts by PlaceControls.
    HWND hwnd = CreateWindowExW(exStyle, className, Wide(placed->caption), style, 0, 0, 0, 0, window.hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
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
    if (c.kind == ControlKind::Label) SetWindowSubclass(hwnd, win32::LabelProcedure, 1, 0);
    window.controls.push_back(Control{&c, hwnd, id});
  }
}

void Win32Desktop::PlaceControls(Window& window) {
  const int dpi = window.plan.dpi;
  SendMessageW(window.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.For(std::nullopt, dpi)), FALSE);
  std::vector<RECT> places;        // in the order of window.controls, the creation order
  std::vector<std::size_t> depth;  // each one's place in the plan's drawing order, front first
  for (const Control& c : window.controls) {
    const PlacedControl& placed = *window.plan.Find(c.layout->id);
    const ScreenRect& place = placed.inClient;
    places.push_back(ToRect(place));
    depth.push_back(static_cast<std::size_t>(&placed - window.plan.frontToBack.data()));
    SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.For(c.layout->font, dpi)), FALSE);
    SetWindowPos(c.hwnd, nullptr, place.left, place.top, place.width, place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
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
        shown = CreateRectRgn(0, 0, places[i].right - places[i].left, places[i].bottom - places[i].top);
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
  const int answer = win32::ShowFittedMessageBox(owner, Wide(Displayable(prompt, false)),
                                                 Wide(Displayable(title, false)), flags);
  for (HWND h : disabled) {
    if (IsWindow(h)) EnableWindow(h, TRUE);
  }
  return answer == IDOK ? AnswerOk : (answer == 0 ? -1 : answer);
}

// The clipboard.

std::optional<UString> Win32Desktop::ReadClipboardText() { return win32::ReadClipboardText(clipboardOwner_); }

bool Win32Desktop::ClearClipboard() { return win32::ClearClipboard(clipboardOwner_); }

bool Win32Desktop::PutClipboardText(const UString& text, ClipboardSensitivity sensitivity) {
  return win32::PutClipboardText(clipboardOwner_, text, sensitivity);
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
  ShowInEditControl(hwnd, Displayable(text, false));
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
