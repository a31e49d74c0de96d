#include "desktop/win32/notices.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "desktop/core/work_area.h"
#include "desktop/win32/dpi.h"
#include "desktop/win32/win32_text.h"
#include "ui/notices.h"

namespace vlmax {

void ShowStartFailure(const std::exception& failure) {
  // The system's own message (from the C++ library, in the system's code
  // page).
  const std::string what = failure.what();
  std::wstring converted;
  const int length = MultiByteToWideChar(CP_ACP, 0, what.data(), static_cast<int>(what.size()), nullptr, 0);
  if (length > 0) {
    converted.assign(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, what.data(), static_cast<int>(what.size()), converted.data(), length);
  }
  const UString message = NoticeTexts::Stopped(win32::FromWide(converted.data(), converted.size()));
  MessageBoxW(nullptr, win32::Wide(message), win32::Wide(NoticeTexts::StoppedTitle()), MB_OK | MB_ICONERROR);
}

namespace win32 {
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
  const bool got = Dpis().systemParametersInfoForDpi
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
    shown.resize(
        static_cast<std::size_t>(GetWindowTextW(text, shown.data(), static_cast<int>(shown.size()))));
    RECT needed{0, 0, textWidth, 0};
    if (HDC dc = GetDC(text)) {
      HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
      DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &needed,
                DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX);
      SelectObject(dc, previous);
      ReleaseDC(text, dc);
    }
    taller = std::max(
        0, static_cast<int>(needed.bottom - needed.top) - static_cast<int>(place.bottom - place.top));
    SetWindowPos(text, nullptr, 0, 0, textWidth, place.bottom - place.top + taller,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (wider != 0 || taller != 0) {
    // The buttons: a centred row stays centred, others keep their distance
    // from the right edge; all stay below the text. Wine centres the row in
    // the frame's width, so it stands up to the frame's borders off the
    // centre of the client area; it is centred there.
    RECT client{};
    GetClientRect(box, &client);
    const int borders = natural - static_cast<int>(client.right - client.left);
    std::vector<HWND> buttons;
    RECT row{client.right, 0, client.left, 0};
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t name[16] = {};
      GetClassNameW(child, name, 16);
      // Its style, not IsWindowVisible: the box itself is not shown yet.
      if (_wcsicmp(name, L"Button") != 0 || (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) == 0) continue;
      const RECT place = PlaceInParent(child);
      row.left = std::min(row.left, place.left);
      row.right = std::max(row.right, place.right);
      buttons.push_back(child);
    }
    const int gaps = (row.left - client.left) - (client.right - row.right);
    const bool centred = std::abs(gaps) <= borders + 2;
    const int fittedClient = static_cast<int>(client.right - client.left) + wider;
    const int across = centred ? static_cast<int>(client.left) + (fittedClient - (row.right - row.left)) / 2 -
                                     static_cast<int>(row.left)
                               : wider;
    for (HWND button : buttons) {
      const RECT place = PlaceInParent(button);
      SetWindowPos(button, nullptr, place.left + across, place.top + taller, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  const ScreenRect fitted = MoveInto({frame.left - wider / 2, frame.top - taller / 2, width,
                                      static_cast<int>(frame.bottom - frame.top) + taller},
                                     area);
  SetWindowPos(box, nullptr, fitted.left, fitted.top, fitted.width, fitted.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK NoticeProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR subclassId,
                                 DWORD_PTR /*data*/) {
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

int ShowFittedMessageBox(HWND owner, const wchar_t* text, const wchar_t* title, UINT flags) {
  // Without the hook the box keeps the system's own size.
  noticeFound = false;
  noticeHook = SetWindowsHookExW(WH_CBT, NoticeHook, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(owner, text, title, flags);
  if (noticeHook) UnhookWindowsHookEx(noticeHook);
  noticeHook = nullptr;
  return answer;
}

}  // namespace win32
}  // namespace vlmax
