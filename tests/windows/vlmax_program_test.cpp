// VLMax.exe itself, started beside this test program and driven from outside
// as another program would: buttons clicked with BM_CLICK (posted, or sent
// where the test waits for the click to be handled), boxes written with
// WM_SETTEXT and read with WM_GETTEXT, message boxes found by their class and
// title and read by their text control, the clipboard shared between the two.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cipher/cipher.h"
#include "ui/notices.h"
#include "ui/program.h"
#include "text/convert.h"
#include "text/windows1252.h"
#include "desktop/win32/test_message_boxes.h"
#include "desktop/win32/win32_desktop.h"

namespace vlmax {
namespace {

using namespace std::chrono_literals;

const wchar_t* W(const UString& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The program's own words (ui/notices_test.cpp pins them).
const NoticeTexts Says;
std::wstring Said(const UString& text) { return W(text); }

std::wstring Folder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

// Every limit below is that of a quiet machine, multiplied by the whole
// number in VLMAX_TEST_TIME_SCALE (the end-to-end harness sets it from what
// it measures at start), so that a busy machine only takes longer.
int TimeScale() {
  static const int scale = [] {
    const char* set = std::getenv("VLMAX_TEST_TIME_SCALE");
    const int value = set ? std::atoi(set) : 1;
    return value >= 1 ? value : 1;
  }();
  return scale;
}
std::chrono::milliseconds Limit(std::chrono::milliseconds quiet) { return quiet * TimeScale(); }

// How long the program may be busy before it answers a message sent to one
// of its windows.
std::chrono::milliseconds AnswerLimit() { return Limit(30000ms); }

// A message sent to a window of the program, answered however long the
// program is busy first (up to the limit); false when it was not.
bool Ask(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result) {
  return SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_NORMAL,
                             static_cast<UINT>(AnswerLimit().count()), result) != 0;
}

// Waits for the condition to hold, up to the limit.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds quiet = 10000ms) {
  const auto end = std::chrono::steady_clock::now() + Limit(quiet);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A click sent to a button from a thread of its own rather than posted: the
// answer to a sent message comes once the window procedure returns, here once
// the program has handled the click and run the command behind it. A message
// box that the command shows holds the answer back until the box is closed.
class SentClick {
 public:
  explicit SentClick(HWND button) {
    // Left to end by itself (once answered, or at the answer's limit when
    // the program does not answer), as it may outlive the test.
    std::thread([button, handled = handled_] {
      DWORD_PTR result = 0;
      if (Ask(button, BM_CLICK, 0, 0, &result)) *handled = true;
    }).detach();
  }
  bool Handled() const { return *handled_; }

 private:
  std::shared_ptr<std::atomic<bool>> handled_ = std::make_shared<std::atomic<bool>>(false);
};

UString Text(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!Ask(hwnd, WM_GETTEXTLENGTH, 0, 0, &length)) return u"<no answer>";
  std::wstring buffer(length + 1, L'\0');
  DWORD_PTR got = 0;
  if (!Ask(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(buffer.data()), &got)) {
    return u"<no answer>";
  }
  return UString(reinterpret_cast<const char16_t*>(buffer.data()), got);
}

void SetText(HWND hwnd, const UString& text) {
  DWORD_PTR result = 0;
  ASSERT_TRUE(Ask(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(W(text)), &result))
      << "the box did not take the text";
}

LRESULT Checked(HWND option) {
  DWORD_PTR result = 0;
  Ask(option, BM_GETCHECK, 0, 0, &result);
  return static_cast<LRESULT>(result);
}

// --- The clipboard, as another program sees it

bool OpenClipboardSoon() {
  return WaitFor([] { return OpenClipboard(nullptr) != FALSE; }, 5000ms);
}

void SetClipboard(const std::optional<UString>& text) {
  ASSERT_TRUE(OpenClipboardSoon());
  EmptyClipboard();
  if (text) {
    const std::size_t size = (text->size() + 1) * sizeof(char16_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(memory), text->c_str(), size);
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
  }
  CloseClipboard();
}

// The clipboard's text; nothing when it holds none.
std::optional<UString> ClipboardText() {
  std::optional<UString> text;
  if (!OpenClipboardSoon()) return u"<clipboard busy>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = UString(static_cast<const char16_t*>(GlobalLock(data)));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

int ClipboardFormats() {
  if (!OpenClipboardSoon()) return -1;
  const int count = CountClipboardFormats();
  CloseClipboard();
  return count;
}

bool MarkedSecret() {
  return IsClipboardFormatAvailable(RegisterClipboardFormatW(ExcludeFromMonitorsFormat)) &&
         IsClipboardFormatAvailable(RegisterClipboardFormatW(IncludeInHistoryFormat)) &&
         IsClipboardFormatAvailable(RegisterClipboardFormatW(UploadToCloudFormat));
}

// Another program that takes the clipboard with a text it would render only
// when asked (delayed rendering), and then answers no message until it is
// ended: GetClipboardData of its text would wait for it forever.
class HungClipboardOwner {
 public:
  HungClipboardOwner() {
    thread_ = std::thread([this] { Run(); });
    WaitForSingleObject(ready_, 10000);
  }
  ~HungClipboardOwner() {
    SetEvent(release_);
    thread_.join();
    CloseHandle(ready_);
    CloseHandle(release_);
  }
  HungClipboardOwner(const HungClipboardOwner&) = delete;
  HungClipboardOwner& operator=(const HungClipboardOwner&) = delete;
  bool Owns() const { return owns_; }

 private:
  void Run() {
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (window && OpenClipboard(window)) {
      EmptyClipboard();
      SetClipboardData(CF_UNICODETEXT, nullptr);
      owns_ = IsClipboardFormatAvailable(CF_UNICODETEXT) && GetClipboardOwner() == window;
      CloseClipboard();
    }
    SetEvent(ready_);
    WaitForSingleObject(release_, INFINITE);
    // What was asked meanwhile gets its answer now: no text.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (window) DestroyWindow(window);
  }

  HANDLE ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool owns_ = false;
  std::thread thread_;
};

UString CodeTextOf(const UString& plain, const UString& key) {
  return TextToUtf16(EncodeMessage(UnicodeToText(plain, OnUnmappable::Report).value(),
                                   UnicodeToText(key, OnUnmappable::Report).value()));
}

using Box = win32_tests::MessageBoxShown;

const UString ExitQuestion = Says.ExitQuestion();

// Errors of CreateProcess that are the system's, not the program's: under a
// busy Wine a start has failed now and then with ERROR_INTERNAL_ERROR.
bool SystemFailed(DWORD error) {
  return error == ERROR_INTERNAL_ERROR || error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
         error == ERROR_NO_SYSTEM_RESOURCES;
}

class VLMaxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring folder = Folder();
    std::wstring command = L"\"" + folder + L"\\VLMax.exe\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // A start that the system failed is tried again after a pause that
    // grows each time, three starts at most; one that the program failed (a
    // file missing or broken) is not, nor is anything after the start.
    constexpr int Attempts = 3;
    for (int attempt = 1;; ++attempt) {
      if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                         &startup, &process_)) {
        break;
      }
      const DWORD error = GetLastError();
      ASSERT_TRUE(SystemFailed(error)) << "cannot start VLMax.exe: error " << error;
      ASSERT_LT(attempt, Attempts) << "cannot start VLMax.exe, the system failed each time: error " << error;
      std::cerr << "VLMax.exe did not start, the system failed (error " << error << "): trying again\n";
      std::this_thread::sleep_for(Limit(250ms) * attempt);
    }
    ASSERT_TRUE(WaitFor([&] { return Window(WindowId::Form1) != nullptr; }, 20000ms))
        << "the main window did not come up";
    WaitForInputIdle(process_.hProcess, 10000);
    form1_ = Window(WindowId::Form1);
  }

  void TearDown() override {
    if (process_.hProcess) {
      if (Running()) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, 10000);
      }
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
  }

  bool Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

  DWORD WaitForExit() {
    if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) return 0xDEAD;
    DWORD status = 0xDEAD;
    GetExitCodeProcess(process_.hProcess, &status);
    return status;
  }

  bool Ours(HWND hwnd) const {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid == process_.dwProcessId;
  }

  // The program's windows of a class, front to back.
  std::vector<HWND> Windows(const wchar_t* className) const {
    struct Search {
      const VLMaxTest* self;
      const wchar_t* className;
      std::vector<HWND> found;
    } search{this, className, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM param) {
          auto* s = reinterpret_cast<Search*>(param);
          if (s->self->Ours(hwnd) && IsWindowVisible(hwnd) && win32_tests::ClassOf(hwnd) == s->className) {
            s->found.push_back(hwnd);
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  HWND Window(WindowId id) const {
    const auto found = Windows(WindowClassName(id));
    return found.empty() ? nullptr : found.front();
  }
  HWND Control(WindowId id, ControlId control) const {
    HWND window = Window(id);
    const auto controlId = ControlIdFor(LayoutOf(id), control);
    return window && controlId ? GetDlgItem(window, *controlId) : nullptr;
  }
  // The control of the window's layout with the designer's name.
  HWND Control(WindowId id, std::string_view name) const {
    for (const ControlLayout& c : LayoutOf(id).controls) {
      if (c.name == name) return Control(id, c.id);
    }
    return nullptr;
  }
  HWND Box1() const { return Control(WindowId::Form1, ControlId::Text1); }
  HWND Box2() const { return Control(WindowId::Form1, ControlId::Text2); }
  HWND Box3() const { return Control(WindowId::Form1, ControlId::Text3); }

  HWND Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    GetGUIThreadInfo(process_.dwThreadId, &info);
    return info.hwndFocus;
  }

  void Click(WindowId id, std::string_view control) {
    HWND hwnd = Control(id, control);
    ASSERT_NE(hwnd, nullptr) << control;
    PostMessageW(hwnd, BM_CLICK, 0, 0);
  }
  // A click whose end the test waits for (ExpectHandledWithoutBox).
  SentClick Send(WindowId id, std::string_view control) {
    HWND hwnd = Control(id, control);
    EXPECT_NE(hwnd, nullptr) << control;
    return SentClick(hwnd);
  }

  HWND FindBox() const {
    HWND box = FindWindowW(L"#32770", W(NoticeTexts::Title()));
    return box && Ours(box) && IsWindowVisible(box) ? box : nullptr;
  }

  // Waits for the program's message box and reads it.
  Box WaitForBox() {
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = FindBox()) != nullptr; })) return Box{};
    return win32_tests::ReadMessageBox(box, AnswerLimit());
  }

  // Presses the box's button and waits for the box to go; what the program
  // does after it is for the test to wait for.
  void Answer(const Box& box, int button) {
    ASSERT_NE(box.hwnd, nullptr);
    PostMessageW(GetDlgItem(box.hwnd, button), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box.hwnd); })) << "the box did not close";
  }

  // Clicks a control and answers the notice it shows with OK.
  std::wstring ClickForNotice(WindowId id, std::string_view control) {
    Click(id, control);
    const Box box = WaitForBox();
    EXPECT_NE(box.hwnd, nullptr) << "no notice after " << control;
    if (!box.hwnd) return L"";
    EXPECT_EQ(box.title, Said(NoticeTexts::Title()));
    EXPECT_TRUE(box.ok);
    EXPECT_FALSE(box.cancel);
    EXPECT_FALSE(box.icon);
    Answer(box, IDOK);
    return box.text;
  }

  // A box that does not come is no state to wait for, but the end of the
  // click is: the program has run the command, and a box that came up on the
  // way would still be holding it.
  void ExpectHandledWithoutBox(const SentClick& click) {
    EXPECT_TRUE(WaitFor([&] { return click.Handled() || FindBox() != nullptr; }, 30000ms))
        << "the program did not finish the click";
    EXPECT_EQ(FindBox(), nullptr) << "a message box came up";
  }

  PROCESS_INFORMATION process_{};
  HWND form1_ = nullptr;
};

RECT ScreenClient(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void ExpectClient(HWND hwnd, int left, int top, int width, int height) {
  const RECT r = ScreenClient(hwnd);
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_EQ(r.bottom - r.top, height);
}

// --- The file

TEST(VLMaxFile, CarriesTheIconInEverySizeWindowsAsksForItsVersionAndManifest) {
  const std::wstring path = Folder() + L"\\VLMax.exe";
  HMODULE file = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(file, nullptr);
  HRSRC group = FindResourceW(file, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  // GRPICONDIR: reserved, type, count, then 14-byte entries (a width of 0
  // is 256), each naming its picture's RT_ICON resource.
  const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(file, group)));
  const WORD count = *reinterpret_cast<const WORD*>(dir + 4);
  std::vector<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const BYTE* entry = dir + 6 + 14 * i;
    const int size = entry[0] == 0 ? 256 : entry[0];
    sizes.push_back(size);
    EXPECT_EQ(entry[1], entry[0]) << "square";
    EXPECT_EQ(entry[2], 0) << "no palette";
    EXPECT_EQ(*reinterpret_cast<const WORD*>(entry + 6), 32) << "bits per pixel";
    const WORD id = *reinterpret_cast<const WORD*>(entry + 12);
    HRSRC picture = FindResourceW(file, MAKEINTRESOURCEW(id), RT_ICON);
    ASSERT_NE(picture, nullptr) << size;
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(file, picture)));
    if (size == 256) {
      EXPECT_EQ(std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8), 0) << "the 256-pixel picture is PNG";
    } else {
      // BITMAPINFOHEADER: 32 bits a pixel, alpha included.
      const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
      EXPECT_EQ(header->biWidth, size);
      EXPECT_EQ(header->biBitCount, 32) << size;
    }
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));

  HRSRC manifest = FindResourceW(file, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  const std::string xml(static_cast<const char*>(LockResource(LoadResource(file, manifest))),
                        SizeofResource(file, manifest));
  // Per-monitor DPI, with the older systems' own forms of it.
  EXPECT_NE(xml.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
  EXPECT_NE(xml.find(">true/pm</dpiAware>"), std::string::npos);
  EXPECT_NE(xml.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  FreeLibrary(file);

  DWORD ignored = 0;
  std::vector<char> version(GetFileVersionInfoSizeW(path.c_str(), &ignored));
  ASSERT_FALSE(version.empty());
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
  for (const auto& [key, value] :
       {std::pair{L"ProductName", L"Velmira Max"}, std::pair{L"OriginalFilename", L"VLMax.exe"},
        std::pair{L"CompanyName", L"Velmira Max maintainers"},
        std::pair{L"LegalCopyright", L"Copyright (c) 2026 Velmira Max maintainers. MIT licence."}}) {
    wchar_t* text = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\040904B0\\" + std::wstring(key);
    ASSERT_TRUE(VerQueryValueW(version.data(), query.c_str(), reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(std::wstring(text), value);
  }
}

// --- Start-up

TEST_F(VLMaxTest, StartsWithTheMainWindowAloneAndTheCaretInTheFileNameBox) {
  EXPECT_EQ(Text(form1_), LayoutOf(WindowId::Form1).title);
  ExpectClient(form1_, 215, 232, 553, 350);
  const LONG_PTR style = GetWindowLongPtrW(form1_, GWL_STYLE);
  EXPECT_NE(style & WS_SYSMENU, 0);
  EXPECT_NE(style & WS_MINIMIZEBOX, 0);
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
  for (HWND box : {Box1(), Box2(), Box3()}) EXPECT_EQ(Text(box), u"");
  EXPECT_EQ(Checked(Control(WindowId::Form1, ControlId::Option1)), BST_UNCHECKED);
  EXPECT_EQ(Checked(Control(WindowId::Form1, ControlId::Option2)), BST_UNCHECKED);
  EXPECT_EQ(Focus(), Box3());
  for (WindowId page : InstructionPages()) EXPECT_EQ(Window(page), nullptr) << NameOf(page);
}

// --- Notices for missing input

struct NoticeCase {
  const char* name;
  UString key, mainText, fileName;
  const char* control;
  UString prompt;
  const char* focusAfter;  // the box of Form1 with the caret afterwards, or nullptr
  UString mainTextAfter;
};
void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }

class NoticeTest : public VLMaxTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeTest, ShowsItsPromptAloneUnderTheTitleAndChangesNothing) {
  const NoticeCase& c = GetParam();
  const bool option = std::string_view(c.control).starts_with("Option");
  const bool getClipboard = std::string_view(c.control) == "Command2";
  SetClipboard(getClipboard ? std::nullopt : std::optional<UString>(u"kept on the clipboard"));
  SetText(Box1(), c.mainText);
  SetText(Box2(), c.key);
  SetText(Box3(), c.fileName);

  const SentClick click = Send(WindowId::Form1, c.control);
  const Box box = WaitForBox();
  ASSERT_NE(box.hwnd, nullptr);
  EXPECT_EQ(box.title, Said(NoticeTexts::Title()));
  EXPECT_EQ(box.text, std::wstring(W(c.prompt)));
  EXPECT_TRUE(box.ok);
  EXPECT_FALSE(box.cancel);
  EXPECT_TRUE(box.okIsDefault);
  EXPECT_FALSE(box.icon);
  EXPECT_EQ(box.owner, form1_);
  // A refused command's option button shows selected until the notice is
  // closed.
  if (option) {
    EXPECT_EQ(Checked(Control(WindowId::Form1, c.control)), BST_CHECKED);
  }
  Answer(box, IDOK);

  // The command's last step: the option unselected, or the caret moved; by
  // then the rest is as it will stay.
  if (option) {
    EXPECT_TRUE(WaitFor([&] { return Checked(Control(WindowId::Form1, c.control)) == BST_UNCHECKED; }))
        << "the option stays selected";
  }
  if (c.focusAfter) {
    EXPECT_TRUE(WaitFor([&] { return Focus() == Control(WindowId::Form1, c.focusAfter); }))
        << "the caret is not in " << c.focusAfter;
  }
  EXPECT_EQ(Text(Box1()), c.mainTextAfter);
  EXPECT_EQ(Text(Box2()), c.key);
  EXPECT_EQ(ClipboardText(), getClipboard ? std::nullopt : std::optional<UString>(u"kept on the clipboard"));
  ExpectHandledWithoutBox(click);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, NoticeTest,
    ::testing::Values(
        NoticeCase{"EncodeWithoutKey", u"", u"", u"", "Option1", Says.NoKey(), nullptr, u""},
        NoticeCase{"DecodeWithoutKeyOrText", u"", u"VLMax \u00c7\u00e5", u"", "Option2", Says.NoKey(),
                   nullptr, u"VLMax \u00c7\u00e5"},
        NoticeCase{"EncodeWithoutText", u" ", u"", u"", "Option1", Says.NothingToEncode(), nullptr, u""},
        NoticeCase{"DecodeWithoutText", u"fox", u"", u"", "Option2", Says.NothingToDecode(), nullptr, u""},
        NoticeCase{"GetKeyWithoutFileName", u"typed key", u"", u"", "Command4", Says.EnterFileName(), "Text3",
                   u""},
        NoticeCase{"GetClipboardFromAnEmptyClipboard", u"", u"my message", u"", "Command2",
                   Says.NothingOnClipboard(), "Text1", u""}),
    [](const ::testing::TestParamInfo<NoticeCase>& param) { return std::string(param.param.name); });

// --- Encoding and decoding

TEST_F(VLMaxTest, EncodesIntoTheBoxAndClipboardAndDecodesBack) {
  const UString message = u"Gr\u00fc\u00dfe aus K\u00f6ln,\r\nbis bald!";
  const UString key = u"fox and friends";
  const UString code = CodeTextOf(message, key);
  SetClipboard(u"what was there before");
  SetText(Box1(), message);
  SetText(Box2(), key);

  // By the time the notice is up, the option is unselected and both places
  // hold the result, the plain text marked secret for clipboard managers.
  struct Step {
    const char* option;
    UString notice, result;
    bool secret;
  };
  for (const Step& step : {Step{"Option1", Says.CodeOnClipboard(), code, false},
                           Step{"Option2", Says.PlainOnClipboard(), message, true}}) {
    SCOPED_TRACE(step.option);
    Click(WindowId::Form1, step.option);
    const Box box = WaitForBox();
    EXPECT_EQ(box.text, Said(step.notice));
    EXPECT_EQ(Checked(Control(WindowId::Form1, step.option)), BST_UNCHECKED);
    EXPECT_EQ(Text(Box1()), step.result);
    EXPECT_EQ(ClipboardText(), step.result);
    EXPECT_EQ(MarkedSecret(), step.secret);
    Answer(box, IDOK);
  }
  EXPECT_EQ(Text(Box2()), key);
}

TEST_F(VLMaxTest, ALongMessageInOneLineEncodesDecodesAndCtrlZTakesEachBack) {
  // A message of one line of 40,000 characters, as Get Clipboard brings it,
  // and its code text of about 100,000: both far longer than a line of the
  // box.
  UString message;
  while (message.size() < 40000) message += u"Gr\u00fc\u00dfe aus K\u00f6ln, bis bald! ";
  const UString key = u"fox";
  const UString code = CodeTextOf(message, key);
  SetClipboard(message);
  Click(WindowId::Form1, "Command2");
  ASSERT_TRUE(WaitFor([&] { return Text(Box1()) == message; })) << "Get Clipboard";
  SetText(Box2(), key);

  EXPECT_EQ(ClickForNotice(WindowId::Form1, "Option1"), Said(Says.CodeOnClipboard()));
  EXPECT_TRUE(Text(Box1()) == code) << "the box does not hold the code text";
  EXPECT_TRUE(ClipboardText() == code) << "the clipboard does not hold the code text";
  // Ctrl+Z in the box brings the message back, and it encodes again.
  // A sent message overtakes a posted one: the undo is waited for, not synced.
  PostMessageW(Box1(), WM_CHAR, 0x1A, 1);
  EXPECT_TRUE(WaitFor([&] { return Text(Box1()) == message; })) << "Ctrl+Z after encoding";
  EXPECT_EQ(ClickForNotice(WindowId::Form1, "Option1"), Said(Says.CodeOnClipboard()));
  EXPECT_TRUE(ClipboardText() == code) << "the second code text";

  EXPECT_EQ(ClickForNotice(WindowId::Form1, "Option2"), Said(Says.PlainOnClipboard()));
  EXPECT_TRUE(Text(Box1()) == message) << "the box does not hold the message";
  EXPECT_TRUE(ClipboardText() == message) << "the clipboard does not hold the message";
  PostMessageW(Box1(), WM_CHAR, 0x1A, 1);
  EXPECT_TRUE(WaitFor([&] { return Text(Box1()) == code; })) << "Ctrl+Z after decoding";
}

TEST_F(VLMaxTest, GetClipboardFetchesAReceivedCodeTextThatThenDecodes) {
  const UString message = u"Meet me at the caf\u00e9 at noon.";
  // As a mail program may deliver it: broken into lines, with a greeting.
  UString received = u"Hi,\r\n" + CodeTextOf(message, u"fox") + u"\r\nBye";
  received.insert(30, u"\r\n");
  SetClipboard(received);

  const SentClick get = Send(WindowId::Form1, "Command2");
  ASSERT_TRUE(WaitFor([&] { return Text(Box1()) == received; }));
  ExpectHandledWithoutBox(get);
  EXPECT_TRUE(WaitFor([&] { return Focus() == Box1(); })) << "the caret is not in the main text box";
  EXPECT_EQ(ClipboardText(), received);

  SetText(Box2(), u"fox");
  EXPECT_EQ(ClickForNotice(WindowId::Form1, "Option2"), Said(Says.PlainOnClipboard()));
  EXPECT_EQ(Text(Box1()), message);
}

TEST_F(VLMaxTest, GetClipboardFromAnOwnerThatNeverAnswersChangesNothing) {
  SetText(Box1(), u"kept while the clipboard hangs");
  {
    HungClipboardOwner owner;
    ASSERT_TRUE(owner.Owns());
    // Without a limit of the program's own, no notice would ever come.
    EXPECT_EQ(ClickForNotice(WindowId::Form1, "Command2"), Said(Says.ClipboardBusyNothingChanged()));
    EXPECT_EQ(Text(Box1()), u"kept while the clipboard hangs");
  }
  EXPECT_TRUE(Running());
}

TEST_F(VLMaxTest, ACodeTextThatCannotBeDecodedChangesNothing) {
  const UString code = u"VLMax \u00d6\u00f6\u00d6\u00f6 ";
  SetClipboard(code);
  SetText(Box1(), code);
  SetText(Box2(), u"\u00ff");
  ClickForNotice(WindowId::Form1, "Option2");
  // The option is unselected last.
  EXPECT_TRUE(WaitFor([&] { return Checked(Control(WindowId::Form1, ControlId::Option2)) == BST_UNCHECKED; }))
      << "the option stays selected";
  EXPECT_TRUE(Running());
  EXPECT_EQ(Text(Box1()), code);
  EXPECT_EQ(ClipboardText(), code);
}

// --- Key files

TEST_F(VLMaxTest, GetKeyLoadsTheSampleKeyFileBesideTheProgram) {
  std::ifstream file(std::filesystem::path(Folder()) / "fox.txt", std::ios::binary);
  ASSERT_TRUE(file) << "fox.txt is copied beside VLMax.exe by the build";
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(bytes.empty());
  SetText(Box2(), u"a key typed before");
  SetText(Box3(), u"fox");

  const SentClick get = Send(WindowId::Form1, "Command4");
  ASSERT_TRUE(WaitFor([&] { return Text(Box2()) == TextToUtf16(bytes); }));
  ExpectHandledWithoutBox(get);
  EXPECT_TRUE(WaitFor([&] { return Focus() == Control(WindowId::Form1, ControlId::Command4); }))
      << "the focus is not on Get Key";
}

TEST_F(VLMaxTest, GetKeyNamesAKeyFileThatCannotBeRead) {
  SetText(Box2(), u"a key typed before");
  SetText(Box3(), u"fox.txt");  // looks for fox.txt.txt
  const std::wstring prompt = ClickForNotice(WindowId::Form1, "Command4");
  EXPECT_NE(prompt.find(L"fox.txt.txt"), std::wstring::npos) << prompt;
  EXPECT_EQ(Text(Box2()), u"");
  EXPECT_TRUE(WaitFor([&] { return Focus() == Box3(); })) << "the caret is not in the file name box";
}

// --- The instruction pages

TEST_F(VLMaxTest, PagesOpenTurnAndCloseInFrontWithTheFocusOnClose) {
  Click(WindowId::Form1, "Command3");
  ASSERT_TRUE(WaitFor([&] { return Window(WindowId::Form2) != nullptr; }));
  HWND first = Window(WindowId::Form2);
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == first; })) << "the page is not in front";
  EXPECT_TRUE(WaitFor([&] { return Focus() == Control(WindowId::Form2, ControlId::Command1); }))
      << "the focus is not on Close";
  EXPECT_EQ(Text(first), LayoutOf(WindowId::Form2).title);
  ExpectClient(first, 77, 171, 477, 380);
  EXPECT_EQ(GetWindowLongPtrW(first, GWL_STYLE) & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  // White where no label stands, right of the texts, above the buttons, once
  // the page is on screen.
  const RECT client = ScreenClient(first);
  const auto pixel = [&] {
    HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, client.left + 465, client.top + 5);
    ReleaseDC(nullptr, screen);
    return colour;
  };
  EXPECT_TRUE(WaitFor([&] { return pixel() == RGB(255, 255, 255); }))
      << "the page's background is " << std::hex << pixel();

  // A second "View Instructions" brings the same page to the front. It is
  // in front already: nothing changes there would be to wait for, but once
  // the click is handled no second page has come.
  ExpectHandledWithoutBox(Send(WindowId::Form1, "Command3"));
  EXPECT_EQ(Windows(WindowClassName(WindowId::Form2)), std::vector<HWND>{first});
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == first; })) << "the page is not in front";

  // Next: the second page in the first page's place.
  Click(WindowId::Form2, "Command2");
  ASSERT_TRUE(WaitFor([&] { return Window(WindowId::Form2) == nullptr; }));
  HWND second = Window(WindowId::Form3);
  ASSERT_NE(second, nullptr);
  ExpectClient(second, 77, 171, 478, 380);
  EXPECT_EQ(Focus(), Control(WindowId::Form3, ControlId::Command1));

  // "View Instructions" with the second page open: both, the first in front.
  Click(WindowId::Form1, "Command3");
  ASSERT_TRUE(WaitFor([&] { return Window(WindowId::Form2) != nullptr; }));
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == Window(WindowId::Form2); }))
      << "the first page is not in front";
  EXPECT_EQ(Windows(WindowClassName(WindowId::Form2)).size(), 1u);
  EXPECT_EQ(Windows(WindowClassName(WindowId::Form3)), std::vector<HWND>{second});
  // Closing the first shows the second behind it again.
  Click(WindowId::Form2, "Command1");
  ASSERT_TRUE(WaitFor([&] { return Window(WindowId::Form2) == nullptr; }));
  EXPECT_EQ(Window(WindowId::Form3), second);

  // Back: a new first page, with the focus on Close.
  Click(WindowId::Form3, "Command2");
  ASSERT_TRUE(WaitFor([&] { return Window(WindowId::Form3) == nullptr; }));
  ASSERT_NE(Window(WindowId::Form2), nullptr);
  EXPECT_TRUE(WaitFor([&] { return Focus() == Control(WindowId::Form2, ControlId::Command1); }))
      << "the focus is not on Close";

  const SentClick close = Send(WindowId::Form2, "Command1");
  ASSERT_TRUE(WaitFor([&] { return Window(WindowId::Form2) == nullptr; }));
  EXPECT_EQ(Window(WindowId::Form1), form1_);
  ExpectHandledWithoutBox(close);
}

// --- Leaving

TEST_F(VLMaxTest, ExitAndCancelChangesNothing) {
  SetClipboard(u"VLMax code kept");
  SetText(Box1(), u"a message");
  const SentClick exitClick = Send(WindowId::Form1, "Command1");
  const Box box = WaitForBox();
  EXPECT_EQ(box.title, Said(NoticeTexts::Title()));
  EXPECT_EQ(box.text, std::wstring(W(ExitQuestion)));
  EXPECT_TRUE(box.ok);
  EXPECT_TRUE(box.cancel);
  EXPECT_TRUE(box.okIsDefault);
  EXPECT_FALSE(box.icon);
  Answer(box, IDCANCEL);
  // Cancel changes nothing there would be to wait for, but the end of Exit.
  ExpectHandledWithoutBox(exitClick);
  EXPECT_TRUE(Running());
  EXPECT_EQ(Window(WindowId::Form1), form1_);
  EXPECT_EQ(Text(Box1()), u"a message");
  EXPECT_EQ(ClipboardText(), u"VLMax code kept");
}

TEST_F(VLMaxTest, ExitAndOkEmptiesTheClipboardAndEndsWithEveryWindow) {
  Click(WindowId::Form1, "Command3");
  ASSERT_TRUE(WaitFor([&] { return Window(WindowId::Form2) != nullptr; }));
  SetClipboard(u"a plain text left behind");
  Click(WindowId::Form1, "Command1");
  const Box box = WaitForBox();
  ASSERT_NE(box.hwnd, nullptr);
  PostMessageW(GetDlgItem(box.hwnd, IDOK), BM_CLICK, 0, 0);
  EXPECT_EQ(WaitForExit(), 0u);
  EXPECT_EQ(Window(WindowId::Form1), nullptr);
  EXPECT_EQ(Window(WindowId::Form2), nullptr);
  EXPECT_EQ(ClipboardFormats(), 0);
}

TEST_F(VLMaxTest, ClosingTheMainWindowAsksNothingAndLeavesTheCodeOnTheClipboard) {
  SetText(Box1(), u"Hello");
  SetText(Box2(), u"fox");
  ClickForNotice(WindowId::Form1, "Option1");
  PostMessageW(form1_, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(WaitForExit(), 0u);
  EXPECT_EQ(ClipboardText(), CodeTextOf(u"Hello", u"fox"));
}

TEST_F(VLMaxTest, WithThePagesOpenTheProgramRunsUntilTheLastPageCloses) {
  Click(WindowId::Form1, "Command3");
  ASSERT_TRUE(WaitFor([&] { return Window(WindowId::Form2) != nullptr; }));
  PostMessageW(form1_, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(form1_); }));
  form1_ = nullptr;
  EXPECT_TRUE(Running());
  Click(WindowId::Form2, "Command2");
  ASSERT_TRUE(WaitFor([&] { return Window(WindowId::Form3) != nullptr; }));
  EXPECT_TRUE(Running());
  Click(WindowId::Form3, "Command1");
  EXPECT_EQ(WaitForExit(), 0u);
}

}  // namespace
}  // namespace vlmax
