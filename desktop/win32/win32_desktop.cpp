#include "desktop/win32/win32_desktop.h"

#include <commctrl.h>
#include <winnls.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "desktop/core/counted_scope.h"
#include "desktop/core/layout_plan.h"
#include "desktop/win32/text_boxes.h"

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
// The default font of every window, as the system's dialogs use it.
constexpr char DefaultFace[] = "MS Shell Dlg";
constexpr double DefaultPoints = 8.0;

// A radio button loses WS_TABSTOP when it is unchecked; the option buttons
// stay reachable with the Tab key.
void KeepTabStop(HWND option) {
  const LONG_PTR style = GetWindowLongPtrW(option, GWL_STYLE);
  if ((style & WS_TABSTOP) == 0) SetWindowLongPtrW(option, GWL_STYLE, style | WS_TABSTOP);
}

[[noreturn]] void ThrowLastError(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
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
  std::wstring message = L"Velmira Max has stopped: ";
  const int length =
      MultiByteToWideChar(CP_ACP, 0, what.data(), static_cast<int>(what.size()), nullptr, 0);
  if (length > 0) {
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, what.data(), static_cast<int>(what.size()), converted.data(),
                        length);
    message += converted;
  }
  MessageBoxW(nullptr, message.c_str(), L"Velmira Max", MB_OK | MB_ICONERROR);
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
    const bool white = LayoutOf(id).whiteBackground;
    registerClass(WindowClassName(id), WindowProcedure,
                  white ? static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))
                        : reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
  }
  registerClass(ClipboardOwnerClass, DefWindowProcW, nullptr);
}

int Win32Desktop::Pixels(int twips) const { return MulDiv(twips, dpi_, 1440); }

HFONT Win32Desktop::FontFor(const std::optional<FontSpec>& spec) {
  const std::string face = spec ? spec->face : DefaultFace;
  const double points = spec ? spec->points : DefaultPoints;
  const int weight = spec ? spec->weight : FW_NORMAL;
  const int height = -static_cast<int>(std::lround(points * dpi_ / 72.0));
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
        SetBkColor(dc, RGB(255, 255, 255));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
      }
      break;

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

void Win32Desktop::LoadWindow(WindowId id) {
  Window& window = StateOf(id);
  if (window.hwnd) return;
  window.desktop = this;
  window.layout = &LayoutOf(id);
  const WindowLayout& layout = *window.layout;

  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_CLIPSIBLINGS;
  if (layout.controlBox) style |= WS_SYSMENU;
  if (layout.minimizeButton) style |= WS_MINIMIZEBOX;
  if (layout.maximizeButton) style |= WS_MAXIMIZEBOX;
  const DWORD exStyle = 0;
  // The layout gives the client area; the frame goes around it.
  RECT frame{Pixels(layout.left), Pixels(layout.top), Pixels(layout.left) + Pixels(layout.width),
             Pixels(layout.top) + Pixels(layout.height)};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  HWND hwnd = CreateWindowExW(exStyle, WindowClassName(id), Wide(layout.title), style, frame.left,
                              frame.top, frame.right - frame.left, frame.bottom - frame.top,
                              nullptr, nullptr, instance_, &window);
  if (!hwnd) ThrowLastError("CreateWindowEx");
  if (bigIcon_) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  if (smallIcon_) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(std::nullopt)), FALSE);
  CreateControls(window);
  window.savedFocus = FirstTabStop(window);
  RaiseLoad(id);
}

void Win32Desktop::CreateControls(Window& window) {
  const WindowLayout& layout = *window.layout;
  bool previousWasOption = false;
  // Created front to back: the sibling order is the order of drawing (earlier
  // ones lie in front) and of the Tab key.
  for (const ControlPlan& placed : PlanOf(layout.id).frontToBack) {
    const ControlLayout& c = *placed.layout;
    const int left = Pixels(placed.left);
    const int top = Pixels(placed.top);
    const wchar_t* className = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    UString caption = c.caption;
    switch (c.kind) {
      case ControlKind::Label:
        style |= SS_LEFT | SS_NOPREFIX;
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
    HWND hwnd = CreateWindowExW(exStyle, className, Wide(caption), style, left, top,
                                Pixels(c.width), Pixels(c.height), window.hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_,
                                nullptr);
    if (!hwnd) ThrowLastError("CreateWindowEx (control)");
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(c.font)), FALSE);
    if (c.kind == ControlKind::TextBox) SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
    if (c.kind == ControlKind::TextBox && c.multiLine) AttachMultiLineBox(hwnd, boxClipboard_);
    if (c.kind == ControlKind::OptionButton) {
      SetWindowSubclass(hwnd, OptionProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    window.controls.push_back(Control{&c, hwnd, id});
  }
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
  const int answer = MessageBoxW(owner, Wide(Displayable(prompt, false)),
                                 Wide(Displayable(title, false)), flags);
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
