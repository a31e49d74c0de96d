// The clipboard: ordinary and secret texts put, read, cleared; the boxes'
// Cut, Copy and Paste; a clipboard that another program holds.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "desktop/win32/test_support.h"
#include "desktop/win32/text_boxes.h"

namespace vlmax::win32_tests {
namespace {

// --- The clipboard

std::optional<std::vector<char>> RawClipboard(UINT format) {
  // An empty optional means that the clipboard did not open or holds nothing in this format, which
  // differs from a format that is present.
  std::optional<std::vector<char>> bytes;
  if (!OpenClipboard(nullptr)) return bytes;
  if (HANDLE data = GetClipboardData(format)) {
    const char* p = static_cast<const char*>(GlobalLock(data));
    // GlobalSize may be larger than the size that was allocated, so callers must accept extra
    // bytes at the end.
    bytes.emplace(p, p + GlobalSize(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return bytes;
}

UString RawClipboardText() {
  auto bytes = RawClipboard(CF_UNICODETEXT);
  // A marker that no test puts on the clipboard, so that a missing text cannot pass for an empty
  // one.
  if (!bytes) return u"<none>";
  // Stops at the terminating null, so the text must have been put with one; padding after it is
  // ignored.
  return UString(reinterpret_cast<const char16_t*>(bytes->data()));
}

void SetRawClipboard(UINT format, const void* data, std::size_t size) {
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  if (format) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(memory), data, size);
    GlobalUnlock(memory);
    // Once the clipboard accepts the memory, the system owns it, so it is not freed here.
    SetClipboardData(format, memory);
  }
  CloseClipboard();
}

bool Marked(const wchar_t* format) {
  // Registering a name again gives the same format number, so this finds the mark that the program
  // registered by that name.
  return IsClipboardFormatAvailable(RegisterClipboardFormatW(format)) != FALSE;
}

const UString CodeText = u"VLMax \u00c7\u00e5\u00c8\u00f3\u00c9 \r\n\u00eb\u00c8\u00f1\u00c9\u00e5 ";

TEST_F(Win32DesktopTest, AnOrdinaryTextIsPutAloneWithNoMarks) {
  ASSERT_TRUE(desktop_->ClearClipboard());
  ASSERT_TRUE(desktop_->PutClipboardText(CodeText, ClipboardSensitivity::Ordinary));
  // Read by the test's own calls first, so that a fault shared by the desktop's writing and
  // reading cannot hide.
  EXPECT_EQ(RawClipboardText(), CodeText);
  EXPECT_FALSE(Marked(ExcludeFromMonitorsFormat));
  EXPECT_FALSE(Marked(IncludeInHistoryFormat));
  EXPECT_FALSE(Marked(UploadToCloudFormat));
  EXPECT_EQ(desktop_->ReadClipboardText(), CodeText);
}

TEST_F(Win32DesktopTest, ASecretTextIsMarkedForMonitorsHistoryAndCloud) {
  const UString plain = u"Gr\u00fc\u00dfe\r\nmeet at noon";
  ASSERT_TRUE(desktop_->ClearClipboard());
  ASSERT_TRUE(desktop_->PutClipboardText(plain, ClipboardSensitivity::Secret));
  EXPECT_EQ(RawClipboardText(), plain);
  EXPECT_TRUE(Marked(ExcludeFromMonitorsFormat));
  for (const wchar_t* format : {IncludeInHistoryFormat, UploadToCloudFormat}) {
    auto bytes = RawClipboard(RegisterClipboardFormatW(format));
    ASSERT_TRUE(bytes && bytes->size() >= sizeof(DWORD));
    // Starts at 1, so that the zero expected below must come from the clipboard.
    DWORD value = 1;
    std::memcpy(&value, bytes->data(), sizeof(value));
    EXPECT_EQ(value, 0u);
  }
  // The next ordinary text carries no marks.
  ASSERT_TRUE(desktop_->PutClipboardText(CodeText, ClipboardSensitivity::Ordinary));
  // PutClipboardText empties the clipboard before it writes, which takes the secret text's marks
  // away with it.
  EXPECT_FALSE(Marked(ExcludeFromMonitorsFormat));
}

TEST_F(Win32DesktopTest, ReadsTheClipboardTextOrNothingAsEmpty) {
  const wchar_t text[] = L"from a mail\r\n\u00c7\u00e5";
  SetRawClipboard(CF_UNICODETEXT, text, sizeof(text));
  EXPECT_EQ(desktop_->ReadClipboardText(), u"from a mail\r\n\u00c7\u00e5");

  // Format 0 only empties the clipboard. It still opens, so the answer is an empty text and not
  // nullopt.
  SetRawClipboard(0, nullptr, 0);
  EXPECT_EQ(desktop_->ReadClipboardText(), u"");

  const DWORD picture = 42;
  SetRawClipboard(RegisterClipboardFormatW(L"VelmiraMaxTests.NotText"), &picture, sizeof(picture));
  EXPECT_EQ(desktop_->ReadClipboardText(), u"");
}

TEST_F(Win32DesktopTest, ClearingEmptiesTheClipboard) {
  ASSERT_TRUE(desktop_->PutClipboardText(CodeText, ClipboardSensitivity::Secret));
  ASSERT_TRUE(desktop_->ClearClipboard());
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(CountClipboardFormats(), 0);
  CloseClipboard();
}

TEST_F(Win32DesktopTest, CutCopyAndPasteCarryALongLineWithoutSoftBreaks) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  const UString text = CodeTextOf(3000, false) + u"\r\nthe end";
  desktop_->SetBoxText(BoxId::Text1, text);
  SetFocus(text1);
  const auto selectAll = [&] { SendMessageW(text1, EM_SETSEL, 0, -1); };
  const auto lines = [&] { return SendMessageW(text1, EM_GETLINECOUNT, 0, 0); };
  const LRESULT shownIn = lines();
  // The long line must really be shown in pieces, or the test would say nothing about soft breaks.
  ASSERT_GT(shownIn, 30);

  // Copying, from the keyboard and from the box's menu: the text.
  selectAll();
  Type(text1, u"\x03");  // Ctrl+C
  EXPECT_EQ(FirstDifference(RawClipboardText(), text), "none");
  // Cleared between the ways of copying, so that the text left by the one before cannot satisfy
  // the next check.
  ASSERT_TRUE(desktop_->ClearClipboard());
  PressWith(text1, VK_INSERT, {VK_CONTROL});
  EXPECT_EQ(FirstDifference(RawClipboardText(), text), "none");
  ASSERT_TRUE(desktop_->ClearClipboard());
  SendMessageW(text1, WM_COPY, 0, 0);
  EXPECT_EQ(FirstDifference(RawClipboardText(), text), "none");
  // A part of it.
  SendMessageW(text1, EM_SETSEL, 0, SendMessageW(text1, EM_LINEINDEX, 2, 0) + 5);
  Type(text1, u"\x03");
  // The selection ends 5 characters into the third shown line, and its position counts the two
  // soft breaks before it. If pieces had 80 characters and a soft break 3, that line would start
  // at 166 and the selection end at 171, which leaves 171 - 6 = 165 characters of the text.
  const std::size_t partLength =
      static_cast<std::size_t>(SendMessageW(text1, EM_LINEINDEX, 2, 0)) + 5 - 2 * SoftBreak.size();
  EXPECT_EQ(FirstDifference(RawClipboardText(), text.substr(0, partLength)), "none");

  // Cutting: the text on the clipboard, the box empty.
  ASSERT_TRUE(desktop_->ClearClipboard());
  selectAll();
  PressWith(text1, VK_DELETE, {VK_SHIFT});
  EXPECT_EQ(FirstDifference(RawClipboardText(), text), "none");
  EXPECT_EQ(WindowText(text1), u"");
  // Pasting it back: shown in pieces as when it was set, read back the same.
  PressWith(text1, VK_INSERT, {VK_SHIFT});
  // The same line count shows that the pasted text was split again.
  EXPECT_EQ(lines(), shownIn);
  EXPECT_EQ(FirstDifference(desktop_->ReadBoxText(BoxId::Text1), text), "none");
  selectAll();
  SendMessageW(text1, WM_CUT, 0, 0);
  Type(text1, u"\x16");  // Ctrl+V
  EXPECT_EQ(lines(), shownIn);
  EXPECT_EQ(FirstDifference(WindowText(text1), text), "none");
}

TEST_F(Win32DesktopTest, AClipboardHeldByAnotherProgramFailsAndChangesNothing) {
  ASSERT_TRUE(desktop_->ClearClipboard());
  ASSERT_TRUE(desktop_->PutClipboardText(CodeText, ClipboardSensitivity::Ordinary));
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    const bool held = OpenClipboard(nullptr) != FALSE;
    // Set even when opening failed, so the test's thread is not kept waiting; the expectations
    // below then fail instead.
    SetEvent(opened);
    WaitForSingleObject(release, 30000);
    if (held) CloseClipboard();
  });
  WaitForSingleObject(opened, 30000);
  // The owner is a window of this process, so it is not asked to answer. Opening is tried 10 times
  // with 9 pauses of 20 ms, about 180 ms, before nullopt comes back.
  EXPECT_EQ(desktop_->ReadClipboardText(), std::nullopt);
  EXPECT_FALSE(desktop_->ClearClipboard());
  EXPECT_FALSE(desktop_->PutClipboardText(u"lost?", ClipboardSensitivity::Secret));
  SetEvent(release);
  // Joined before the last read, so that the holder has surely closed the clipboard.
  holder.join();
  CloseHandle(opened);
  CloseHandle(release);
  // The refused clear and put returned before emptying anything, so the first text is still there.
  EXPECT_EQ(desktop_->ReadClipboardText(), CodeText);
}

}  // namespace
}  // namespace vlmax::win32_tests
