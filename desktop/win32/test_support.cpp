/*
 * Runs a real desktop in the test's thread and answers the message boxes it shows. A box is modal
 * and holds up the call that opened it, so a timer set in SetUp looks for it from within the box's
 * own message loop, records it in seenBoxes and posts the next value of answers to it. Tests
 * therefore queue their answers before the call that shows a box, and read seenBoxes after it. A
 * box without a queued answer is closed and fails the test in TearDown. The other functions read
 * windows, feed them keys and make texts to compare.
 */
#include "desktop/win32/test_support.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

namespace vlmax::win32_tests {

// Taken from the front, one for each box: a button's identifier, or 0 to close the box.
std::deque<int> answers;
std::vector<SeenBox> seenBoxes;

namespace {

// The box answered last. It may still be visible at the next tick, before it has handled the
// posted answer, and must not use up a second one.
HWND lastBox = nullptr;

RECT ScreenPlace(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

std::vector<HWND> ThreadWindows() {
  std::vector<HWND> found;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Gives the places in screen coordinates, so that frame, text, button and work area can be
// compared directly.
SeenBox Inspect(HWND box) {
  SeenBox seen;
  // Fills only the base part of seen; the fields of SeenBox itself follow below.
  static_cast<MessageBoxShown&>(seen) = ReadMessageBox(box, std::chrono::seconds(5));
  seen.frame = ScreenPlace(box);
  GetClientRect(box, &seen.client);
  MapWindowPoints(box, nullptr, reinterpret_cast<POINT*>(&seen.client), 2);
  if (HWND ok = GetDlgItem(box, IDOK)) seen.okPlace = ScreenPlace(ok);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor);
  seen.workArea = monitor.rcWork;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  metrics.lfCaptionFont.lfWeight = FW_BOLD;
  HFONT caption = CreateFontIndirectW(&metrics.lfCaptionFont);
  HDC dc = GetDC(box);
  HGDIOBJ previous = SelectObject(dc, caption);
  SIZE title{};
  GetTextExtentPoint32W(dc, seen.title.c_str(), static_cast<int>(seen.title.size()), &title);
  // Title, one caption button and the side borders. With a title of 80 pixels, a button of 36, a
  // frame of 400 and a client area of 384, that is 80 + 36 + 16 = 132.
  seen.titleShows = static_cast<int>(title.cx) + GetSystemMetrics(SM_CXSIZE) +
                    (seen.frame.right - seen.frame.left) - (seen.client.right - seen.client.left);
  if (HWND text = GetDlgItem(box, 0xFFFF)) {
    seen.textPlace = ScreenPlace(text);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
    // DT_CALCRECT draws nothing: it wraps at this width and sets the bottom to the height the text
    // needs.
    RECT needed{0, 0, seen.textPlace.right - seen.textPlace.left, 0};
    DrawTextW(dc, seen.text.c_str(), static_cast<int>(seen.text.size()), &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX);
    seen.textNeeds = {needed.right - needed.left, needed.bottom - needed.top};
  }
  SelectObject(dc, previous);
  ReleaseDC(box, dc);
  DeleteObject(caption);
  // Must be read while the box is up, since its owner is enabled again when it closes.
  for (HWND other : ThreadWindows()) {
    if (other != box && IsWindowVisible(other)) seen.othersEnabled[other] = IsWindowEnabled(other);
  }
  return seen;
}

void CALLBACK AnswerBoxes(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = nullptr;
  for (HWND hwnd : ThreadWindows()) {
    if (ClassOf(hwnd) == L"#32770" && IsWindowVisible(hwnd)) box = hwnd;
  }
  if (!box || box == lastBox) return;
  lastBox = box;
  // Before the answer is posted, while the box is certain to be still there.
  SeenBox seen = Inspect(box);
  int answer = 0;
  if (answers.empty()) {
    seen.unexpected = true;
  } else {
    answer = answers.front();
    answers.pop_front();
  }
  seenBoxes.push_back(seen);
  // Posted, not sent, so that this callback returns before the box begins to close.
  if (answer == 0) {
    PostMessageW(box, WM_CLOSE, 0, 0);
  } else {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
  }
}

}  // namespace

std::string Name(WindowId window) { return std::string(NameOf(window)); }

UString WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, buffer.data(), length + 1);
  return UString(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<std::size_t>(got));
}

std::wstring FaceDrawn(HWND control) {
  HDC dc = GetDC(control);
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  std::wstring face;
  // The first call gives only the size, as the names follow the structure in the same block. It is
  // zero for a font that is not an outline font, and GetTextFaceW then gives the name.
  if (const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr)) {
    std::vector<char> metrics(size);
    auto* m = reinterpret_cast<OUTLINETEXTMETRICW*>(metrics.data());
    if (GetOutlineTextMetricsW(dc, size, m)) {
      // otmpFamilyName holds an offset from the start of the block, not a usable pointer.
      face = reinterpret_cast<const wchar_t*>(metrics.data() +
                                              reinterpret_cast<std::uintptr_t>(m->otmpFamilyName));
    }
  }
  if (face.empty()) {
    wchar_t name[LF_FACESIZE] = {};
    if (GetTextFaceW(dc, LF_FACESIZE, name) > 0) face = name;
  }
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return face;
}

RECT PlaceIn(HWND window, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void ExpectRect(const RECT& actual, const RECT& expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Dropped, so that a quit request does not keep the messages behind it from being handled.
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void PostKey(HWND target, WORD key) {
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  // Repeat count 1 in the low word, the scan code from bit 16. The release below also sets bits 30
  // and 31: the key was down, and is going up.
  PostMessageW(target, WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16)));
  PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(1 | (scan << 16) | 0xC0000000u));
}

void Type(HWND box, std::u16string_view text) {
  for (char16_t c : text) SendMessageW(box, WM_CHAR, c, 1);
}

// Changes the key state of this thread only. The keys are sent, not posted, so they are handled
// while the modifiers still count as held.
void PressWith(HWND box, WORD key, std::initializer_list<int> held) {
  std::array<BYTE, 256> state{};
  GetKeyboardState(state.data());
  const std::array<BYTE, 256> before = state;
  // The high bit marks a key as down.
  for (int modifier : held) state[static_cast<std::size_t>(modifier)] = 0x80;
  SetKeyboardState(state.data());
  SendMessageW(box, WM_KEYDOWN, key, 1);
  SendMessageW(box, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  std::array<BYTE, 256> restored = before;
  SetKeyboardState(restored.data());
}

UString CodeTextOf(std::size_t length, bool mailLines) {
  UString text = u"VLMax ";
  while (text.size() < length) text += u"\u00c7\u00e5\u00c8\u00f3\u00c9 ";
  if (!mailLines) return text;
  UString broken;
  // For a length of 100 the text grows in sixes to 102 units, which gives lines of 75 and 27, each
  // with a line break: 106 in all.
  for (std::size_t i = 0; i < text.size(); i += 75) broken += text.substr(i, 75) + u"\r\n";
  return broken;
}

std::string FirstDifference(const UString& got, const UString& expected) {
  // Given both ends, mismatch stops at the shorter text, so a missing tail is reported as "end".
  const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  if (g == got.end() && e == expected.end()) return "none";
  return "at " + std::to_string(g - got.begin()) + " of " + std::to_string(got.size()) + " (expected " +
         std::to_string(expected.size()) +
         "): " + (g == got.end() ? std::string("end") : std::to_string(static_cast<int>(*g))) +
         " instead of " + (e == expected.end() ? std::string("end") : std::to_string(static_cast<int>(*e)));
}

void Win32DesktopTest::SetUp() {
  answers.clear();
  seenBoxes.clear();
  lastBox = nullptr;
  // Set before the desktop starts, so that a box shown during the start is answered too.
  timer_ = SetTimer(nullptr, 0, 10, AnswerBoxes);
  desktop_ = std::make_unique<Win32Desktop>(GetModuleHandleW(nullptr));
  desktop_->Connect(sink_);
  desktop_->Start();
  Pump();
}

void Win32DesktopTest::TearDown() {
  // The timer outlives the desktop, so a box shown while it closes cannot hang the test.
  desktop_.reset();
  KillTimer(nullptr, timer_);
  Pump();
  for (const SeenBox& box : seenBoxes) EXPECT_FALSE(box.unexpected) << "unexpected box";
}

}  // namespace vlmax::win32_tests
