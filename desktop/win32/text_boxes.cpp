#include "desktop/win32/text_boxes.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>

#include "desktop/core/screen_lines.h"
#include "desktop/win32/win32_text.h"

namespace vlmax {

using win32::Wide;

namespace {

constexpr std::u16string_view SymbolForNull = u"\u2400";
constexpr ShownCharacter ShownOtherwise[] = {{u'\0', SymbolForNull}};
constexpr std::u16string_view LineBreak = u"\r\n";
constexpr UINT_PTR BoxSubclassId = 2;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

bool IsPressed(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// A combining mark or a zero width joiner: it belongs to the character
// before it. The system calls a letter with an accent (é) nonspacing too,
// but a letter; a mark is none.
bool JoinsPrevious(char16_t c) {
  if (c == u'\u200D') return true;
  const wchar_t unit = static_cast<wchar_t>(c);
  WORD type = 0;
  return GetStringTypeW(CT_CTYPE3, &unit, 1, &type) && (type & (C3_NONSPACING | C3_VOWELMARK)) != 0 &&
         (type & C3_ALPHA) == 0;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Words end at blanks, as the boxes break lines (ScreenLineStarts). The
// control's own procedure finds words with the system's line breaking over
// the whole text, anew after every change: with a long text, every key that
// makes a line wrap would take as long as breaking it all.
int CALLBACK WordBreak(LPWSTR line, int at, int length, int code) {
  if (!line || length <= 0) return 0;
  at = std::clamp(at, 0, length);
  switch (code) {
    case WB_ISDELIMITER:
      return at < length && IsBlank(line[at]);
    case WB_LEFT:
      // The start of the word before at.
      if (at > 0) --at;
      while (at > 0 && IsBlank(line[at])) --at;
      while (at > 0 && !IsBlank(line[at - 1])) --at;
      return at;
    case WB_RIGHT:
      // The start of the word after at.
      while (at < length && !IsBlank(line[at])) ++at;
      while (at < length && IsBlank(line[at])) ++at;
      return at;
    default:
      return 0;
  }
}

// The box's text as the control holds it, soft breaks included. Only from
// inside the box's own procedure, which the control's comes after.
UString Held(HWND edit) {
  const LRESULT length = DefSubclassProc(edit, WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0) return UString();
  UString held(static_cast<std::size_t>(length) + 1, u'\0');
  const LRESULT got = DefSubclassProc(edit, WM_GETTEXT, static_cast<WPARAM>(length) + 1,
                                      reinterpret_cast<LPARAM>(held.data()));
  held.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, length)));
  return held;
}

std::size_t SoftBreakCount(std::u16string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find(SoftBreak); at != std::u16string_view::npos;
       at = text.find(SoftBreak, at + SoftBreak.size())) {
    ++count;
  }
  return count;
}

// Copies shown without its soft breaks to target, at most room characters;
// the number copied.
std::size_t CopyWithoutSoftBreaks(std::u16string_view shown, char16_t* target, std::size_t room) {
  std::size_t copied = 0;
  for (std::size_t from = 0; from < shown.size() && copied < room;) {
    const std::size_t at = std::min(shown.find(SoftBreak, from), shown.size());
    const std::size_t count = std::min(at - from, room - copied);
    std::copy_n(shown.data() + from, count, target + copied);
    copied += count;
    from = at + SoftBreak.size();
  }
  return copied;
}

std::pair<std::size_t, std::size_t> Selection(HWND edit) {
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {std::min(start, end), std::max(start, end)};
}

// Replaces the characters from to to with text, as one step of the undo.
void Replace(HWND edit, std::size_t from, std::size_t to, const UString& text) {
  SendMessageW(edit, EM_SETSEL, from, static_cast<LPARAM>(to));
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(text)));
}

bool SoftBreakAt(std::u16string_view text, std::size_t at) {
  return at <= text.size() && text.substr(at, SoftBreak.size()) == SoftBreak;
}

// The text with soft breaks where the box, as it is now, would wrap it.
UString InScreenLines(HWND edit, const UString& shown) {
  // Neither a line longer than LongLine nor a text longer than LongText.
  if (shown.size() <= LongLine) return shown;
  RECT format{};
  SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  HDC dc = GetDC(edit);
  if (!dc) return shown;
  const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0));
  const HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const double average = std::max<double>(metrics.tmAveCharWidth, 1);
  // The control's tab stops stand every 32 dialog units, 8 average
  // characters; a tab takes at most that much.
  const double tab = 8 * average;
  CharacterWidths widths(
      [&](std::u16string_view character) {
        if (character == u"\t") return tab;
        SIZE size{};
        GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(character.data()),
                              static_cast<int>(character.size()), &size);
        return static_cast<double>(size.cx);
      },
      JoinsPrevious);
  // Some room to spare, so that the control never wraps a piece that was
  // measured a little short.
  const double width = std::max<double>(format.right - format.left - 1.5 * average, 8 * average);
  UString held = WithSoftBreaks(shown, width, widths);
  if (previous) SelectObject(dc, previous);
  ReleaseDC(edit, dc);
  return held;
}

void CopySelection(HWND edit, const BoxClipboard& clipboard) {
  const auto [start, end] = Selection(edit);
  if (start == end) return;
  const UString held = Held(edit);
  if (end > held.size()) return;
  clipboard.put(WithoutSoftBreaks(std::u16string_view(held).substr(start, end - start)));
}

void Paste(HWND edit, const BoxClipboard& clipboard) {
  if (GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY) return;
  const std::optional<UString> text = clipboard.read();
  if (!text || text->empty()) return;
  const UString held = InScreenLines(edit, Displayable(*text, true));
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(held)));
  SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

// Backspace (forward false) or Delete at a soft break, which is no character
// of the text: the character beyond it goes, as in a line that the box
// wrapped itself. False when there is no soft break to step over.
bool DeleteBeyondSoftBreak(HWND edit, bool forward) {
  const auto [caret, end] = Selection(edit);
  if (caret != end) return false;
  const UString held = Held(edit);
  const std::u16string_view text(held);
  if (forward) {
    const std::size_t at = caret + SoftBreak.size();
    if (!SoftBreakAt(text, caret) || at >= text.size() || IsBreak(text[at])) return false;
    const std::size_t units =
        IsHighSurrogate(text[at]) && at + 1 < text.size() && IsLowSurrogate(text[at + 1]) ? 2 : 1;
    Replace(edit, at, at + units, UString());
    SendMessageW(edit, EM_SETSEL, caret, static_cast<LPARAM>(caret));
  } else {
    if (caret < SoftBreak.size() || !SoftBreakAt(text, caret - SoftBreak.size())) return false;
    const std::size_t at = caret - SoftBreak.size();
    if (at == 0 || IsBreak(text[at - 1])) return false;
    const std::size_t units =
        at >= 2 && IsLowSurrogate(text[at - 1]) && IsHighSurrogate(text[at - 2]) ? 2 : 1;
    Replace(edit, at - units, at, UString());
  }
  SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  return true;
}

// Enter beside a soft break: the new line starts there, in place of the
// soft break, not as an empty line before it. False when there is none.
bool BreakInPlaceOfSoftBreak(HWND edit) {
  auto [from, to] = Selection(edit);
  const UString held = Held(edit);
  if (SoftBreakAt(held, to)) {
    to += SoftBreak.size();
  } else if (from >= SoftBreak.size() && SoftBreakAt(held, from - SoftBreak.size())) {
    from -= SoftBreak.size();
  } else {
    return false;
  }
  Replace(edit, from, to, UString(LineBreak));
  SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  return true;
}

LRESULT CALLBACK BoxProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR subclassId,
                              DWORD_PTR data) {
  const BoxClipboard& clipboard = *reinterpret_cast<const BoxClipboard*>(data);
  switch (message) {
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      const std::size_t count = CopyWithoutSoftBreaks(Held(edit), reinterpret_cast<char16_t*>(lParam),
                                                      static_cast<std::size_t>(wParam) - 1);
      reinterpret_cast<wchar_t*>(lParam)[count] = L'\0';
      return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH: {
      const UString held = Held(edit);
      return static_cast<LRESULT>(held.size() - SoftBreak.size() * SoftBreakCount(held));
    }
    case WM_SETTEXT: {
      // Another program's text: its long lines in pieces too. A multi-line
      // EDIT control reports no change by WM_SETTEXT; this box does, as a
      // single-line one does, so that the change is not taken for the
      // program's own text.
      const UString held =
          lParam ? InScreenLines(edit, reinterpret_cast<const char16_t*>(lParam)) : UString();
      const LRESULT result = DefSubclassProc(edit, message, wParam, reinterpret_cast<LPARAM>(Wide(held)));
      SendMessageW(GetParent(edit), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(edit), EN_CHANGE),
                   reinterpret_cast<LPARAM>(edit));
      return result;
    }
    case WM_COPY:
      CopySelection(edit, clipboard);
      return 0;
    case WM_CUT:
      CopySelection(edit, clipboard);
      SendMessageW(edit, WM_CLEAR, 0, 0);
      return 0;
    case WM_PASTE:
      Paste(edit, clipboard);
      return 0;
    case WM_CHAR:
      if (wParam == VK_BACK && !IsPressed(VK_CONTROL) && DeleteBeyondSoftBreak(edit, false)) return 0;
      if ((wParam == u'\r' || wParam == u'\n') && BreakInPlaceOfSoftBreak(edit)) return 0;
      break;
    case WM_KEYDOWN: {
      // The keys that the control handles without a message of its own.
      if (IsPressed(VK_MENU)) break;
      const bool shift = IsPressed(VK_SHIFT), control = IsPressed(VK_CONTROL);
      if (wParam == VK_INSERT && shift != control) {
        if (shift)
          Paste(edit, clipboard);
        else
          CopySelection(edit, clipboard);
        return 0;
      }
      if (wParam == VK_DELETE && !(shift && control)) {
        const auto [start, end] = Selection(edit);
        if (start != end) {
          if (!shift) break;
          SendMessageW(edit, WM_CUT, 0, 0);
          return 0;
        }
        // Shift+Delete deletes the character before the caret.
        if (!control && DeleteBeyondSoftBreak(edit, !shift)) return 0;
      }
      break;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(edit, BoxProcedure, subclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

std::span<const ShownCharacter> CharactersShownOtherwise() { return ShownOtherwise; }

UString Displayable(const UString& text, bool multiLine) {
  UString shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\0') {
      shown += SymbolForNull;
    } else if (multiLine && c == u'\r') {
      shown += LineBreak;
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (multiLine && c == u'\n') {
      shown += LineBreak;
    } else {
      shown += c;
    }
  }
  return shown;
}

CharacterWidths::CharacterWidths(std::function<double(std::u16string_view)> measure,
                                 std::function<bool(char16_t)> joins)
    : measure_(std::move(measure)), joins_(std::move(joins)) {
  latin_.fill(-1);
}

double CharacterWidths::Of(std::u16string_view character) {
  if (character.size() != 1) return measure_(character);
  const char16_t c = character.front();
  if (c < latin_.size()) {
    double& width = latin_[c];
    if (width < 0) width = measure_(character);
    return width;
  }
  auto [found, inserted] = others_.try_emplace(c, 0.0);
  if (inserted) found->second = measure_(character);
  return found->second;
}

UString WithSoftBreaks(std::u16string_view shown, double width, CharacterWidths& widths) {
  const bool everyLine = shown.size() > LongText;
  UString held;
  held.reserve(shown.size() + shown.size() / 16);
  for (std::size_t lineStart = 0;;) {
    const std::size_t found = shown.find(LineBreak, lineStart);
    const std::size_t lineEnd = found == std::u16string_view::npos ? shown.size() : found;
    const std::u16string_view line = shown.substr(lineStart, lineEnd - lineStart);
    if (everyLine || line.size() > LongLine) {
      LineMeasure measure;
      measure.advance = [&](std::size_t at, std::size_t units) { return widths.Of(line.substr(at, units)); };
      measure.joinsPrevious = [&](std::size_t at) { return widths.Joins(line[at]); };
      // The control wraps a line whose blanks at the end do not fit.
      measure.blanksHang = false;
      std::size_t from = 0;
      for (std::size_t start : ScreenLineStarts(line, width, measure)) {
        held.append(line.substr(from, start - from));
        held.append(SoftBreak);
        from = start;
      }
      held.append(line.substr(from));
    } else {
      held.append(line);
    }
    if (found == std::u16string_view::npos) break;
    held.append(LineBreak);
    lineStart = lineEnd + LineBreak.size();
  }
  return held;
}

UString WithoutSoftBreaks(std::u16string_view shown) {
  UString text(shown.size(), u'\0');
  text.resize(CopyWithoutSoftBreaks(shown, text.data(), text.size()));
  return text;
}

void AttachMultiLineBox(HWND edit, const BoxClipboard& clipboard) {
  SetWindowSubclass(edit, BoxProcedure, BoxSubclassId, reinterpret_cast<DWORD_PTR>(&clipboard));
  SendMessageW(edit, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(WordBreak));
}

void ShowInMultiLineBox(HWND edit, const UString& shown) {
  ShowInEditControl(edit, InScreenLines(edit, shown));
}

void ShowInEditControl(HWND edit, const UString& text) {
  // Replacing the selection, not WM_SETTEXT, so that the box's undo can take
  // the replacement back.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(text)));
  SendMessageW(edit, EM_SETSEL, 0, 0);
  SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  UpdateWindow(edit);
}

}  // namespace vlmax
