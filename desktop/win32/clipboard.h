// The clipboard as CF_UNICODETEXT, opened for a window of the program's own,
// with waits of the program's own for a clipboard that another program holds
// and for an owner that does not answer.
#pragma once

#include <windows.h>  // as vlmax_win32_api configures it

#include <optional>

#include "services/desktop_services.h"

namespace vlmax {

// How long a clipboard that another program holds open is waited for.
inline constexpr int ClipboardOpenAttempts = 10;
inline constexpr DWORD ClipboardRetryMilliseconds = 20;
// How long another program that owns the clipboard is given to answer
// before its text is read; one that does not is taken to hold the clipboard.
inline constexpr UINT ClipboardAnswerMilliseconds = 2000;

// The names of the clipboard formats that mark a text as one that clipboard
// monitors, the clipboard history and the cloud clipboard should leave out.
inline constexpr const wchar_t* ExcludeFromMonitorsFormat = L"ExcludeClipboardContentFromMonitorProcessing";
inline constexpr const wchar_t* IncludeInHistoryFormat = L"CanIncludeInClipboardHistory";
inline constexpr const wchar_t* UploadToCloudFormat = L"CanUploadToCloudClipboard";

namespace win32 {

// As DesktopServices has them; owner is the window that opens the clipboard,
// which owns what is put there.
std::optional<UString> ReadClipboardText(HWND owner);
bool ClearClipboard(HWND owner);
bool PutClipboardText(HWND owner, const UString& text, ClipboardSensitivity sensitivity);

}  // namespace win32
}  // namespace vlmax
