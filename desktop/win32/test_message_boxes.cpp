/*
 * Takes a snapshot of an open message box: its title, buttons and owner come from window
 * functions, while what the box or its controls must answer is asked by messages with a time
 * limit, so a busy box costs a bounded wait for each question.
 */
#include "desktop/win32/test_message_boxes.h"

#include <cwchar>

namespace vlmax::win32_tests {

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

MessageBoxShown ReadMessageBox(HWND box, std::chrono::milliseconds answerWithin) {
  const auto ask = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_NORMAL,
                             static_cast<UINT>(answerWithin.count()), &result)) {
      // Zero stands for no answer, so a text that times out reads as empty and an icon as absent.
      return DWORD_PTR{0};
    }
    return result;
  };
  MessageBoxShown shown;
  shown.hwnd = box;
  wchar_t title[1024] = {};
  GetWindowTextW(box, title, 1024);
  shown.title = title;
  if (HWND text = GetDlgItem(box, 0xFFFF)) {
    // One more for the terminating null that WM_GETTEXT writes; the count it returns leaves the
    // null out, and the resize drops it.
    std::wstring buffer(ask(text, WM_GETTEXTLENGTH, 0, 0) + 1, L'\0');
    buffer.resize(ask(text, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data())));
    shown.text = buffer;
  }
  const auto visible = [&](int id) {
    HWND item = GetDlgItem(box, id);
    return item && IsWindowVisible(item);
  };
  shown.ok = visible(IDOK);
  shown.cancel = visible(IDCANCEL);
  const DWORD_PTR defId = ask(box, DM_GETDEFID, 0, 0);
  // The high word says whether there is a default button and the low word which; a timed-out zero
  // fails the first test.
  shown.okIsDefault = HIWORD(defId) == DC_HASDEFID && LOWORD(defId) == IDOK;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if (_wcsicmp(ClassOf(child).c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(child) && ask(child, STM_GETICON, 0, 0) != 0) {
      shown.icon = true;
    }
  }
  shown.owner = GetWindow(box, GW_OWNER);
  return shown;
}

}  // namespace vlmax::win32_tests
