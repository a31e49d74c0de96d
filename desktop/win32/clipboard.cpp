#include "desktop/win32/clipboard.h"

#include <cstddef>
#include <cstring>

#include "desktop/win32/win32_text.h"

namespace vlmax::win32 {
namespace {

bool OpenClipboardWithRetry(HWND owner) {
  for (int attempt = 0; attempt < ClipboardOpenAttempts; ++attempt) {
    if (attempt > 0) Sleep(ClipboardRetryMilliseconds);
    if (OpenClipboard(owner)) return true;
  }
  return false;
}

bool ClipboardOwnerAnswers() {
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
  return SendMessageTimeoutW(owner, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, ClipboardAnswerMilliseconds,
                             &result) != 0;
}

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

std::optional<UString> ReadClipboardText(HWND owner) {
  if (!ClipboardOwnerAnswers() || !OpenClipboardWithRetry(owner)) return std::nullopt;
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

bool ClearClipboard(HWND owner) {
  if (!OpenClipboardWithRetry(owner)) return false;
  const bool emptied = EmptyClipboard() != FALSE;
  CloseClipboard();
  return emptied;
}

bool PutClipboardText(HWND owner, const UString& text, ClipboardSensitivity sensitivity) {
  if (!OpenClipboardWithRetry(owner)) return false;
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

}  // namespace vlmax::win32
