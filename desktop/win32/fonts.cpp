#include "desktop/win32/fonts.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cwchar>

#include "desktop/win32/dpi.h"
#include "desktop/win32/win32_text.h"

namespace vlmax::win32 {
namespace {

// The default font of every window: the layouts' own (DesignFace at
// DesignPoints) where the system has the face (Windows' own, or Wine's
// outline one), so that every label fits as drawn; elsewhere the system's
// dialog face, MS Shell Dlg, in which the labels grow to their texts.
constexpr char DialogFace[] = "MS Shell Dlg";

// Whether the system has a font of the face itself, not one standing in for
// it.
bool HasFace(const char* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  for (std::size_t i = 0; face[i] && i + 1 < LF_FACESIZE; ++i) {
    wanted.lfFaceName[i] = static_cast<wchar_t>(face[i]);
  }
  struct Search {
    const wchar_t* face;
    bool found = false;
  } search{wanted.lfFaceName};
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  EnumFontFamiliesExW(
      screen, &wanted,
      [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) -> int {
        auto* s = reinterpret_cast<Search*>(data);
        s->found = s->found || _wcsicmp(font->lfFaceName, s->face) == 0;
        return s->found ? 0 : 1;
      },
      reinterpret_cast<LPARAM>(&search), 0);
  ReleaseDC(nullptr, screen);
  return search.found;
}

const char* DefaultFace() {
  static const char* const face = HasFace(DesignFace) ? DesignFace : DialogFace;
  return face;
}

// Measures texts in a font as a STATIC control with SS_LEFT and SS_NOPREFIX
// draws them. The font's height is in pixels, so any DC measures it alike.
class TextMeasure {
 public:
  explicit TextMeasure(HFONT font) : dc_(GetDC(nullptr)) {
    if (dc_) previous_ = SelectObject(dc_, font);
  }
  ~TextMeasure() {
    if (!dc_) return;
    SelectObject(dc_, previous_);
    ReleaseDC(nullptr, dc_);
  }
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  // The height in pixels of the text broken into lines at the width.
  int Height(const UString& text, int width) const {
    if (!dc_) return 0;
    RECT needed{0, 0, width, 0};
    DrawTextW(dc_, Wide(text), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    return needed.bottom - needed.top;
  }
  // The width in pixels of the text's widest word: the control breaks lines
  // at blanks only.
  int WidestWord(const UString& text) const {
    int widest = 0;
    std::size_t start = 0;
    while (dc_ && start < text.size()) {
      std::size_t end = text.find_first_of(u" \t", start);
      if (end == UString::npos) end = text.size();
      SIZE size{};
      if (end > start &&
          GetTextExtentPoint32W(dc_, Wide(text) + start, static_cast<int>(end - start), &size)) {
        widest = std::max(widest, static_cast<int>(size.cx));
      }
      start = end + 1;
    }
    return widest;
  }

 private:
  HDC dc_;
  HGDIOBJ previous_ = nullptr;
};

// The pixels at the right of a label that its lines leave free. A face may
// draw wider than it measures (Liberation Sans at 8 points under Wine: a line
// measured 438 pixels wide reaches 442), which would cut a line's last
// letter at the label's edge; the lines are broken this much narrower.
int LabelSlack(int width) { return width / 64 + 1; }

}  // namespace

FontCache::~FontCache() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
}

HFONT FontCache::For(const std::optional<FontSpec>& spec, int dpi) {
  const std::string face = spec ? spec->face : DefaultFace();
  const double points = spec ? spec->points : DesignPoints;
  const int weight = spec ? spec->weight : FW_NORMAL;
  const int height = -static_cast<int>(std::lround(points * dpi / 72.0));
  const auto key = std::make_tuple(face, height, weight);
  if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;
  HFONT font = CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                           WideFromAscii(face).c_str());
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fonts_.emplace(key, font);
  return font;
}

LabelMeasure LabelMeasureAt(int dpi, FontCache& fonts) {
  // As LabelProcedure draws them: the lines LabelSlack short of the edge.
  return {[dpi, &fonts](const ControlLayout& label) {
            const int widest = TextMeasure(fonts.For(label.font, dpi)).WidestWord(label.caption);
            return widest + LabelSlack(widest) + 1;
          },
          [dpi, &fonts](const ControlLayout& label, int width) {
            return TextMeasure(fonts.For(label.font, dpi)).Height(label.caption, width - LabelSlack(width));
          }};
}

LRESULT CALLBACK LabelProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR subclassId,
                                DWORD_PTR /*data*/) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hwnd, &paint);
    RECT box{};
    GetClientRect(hwnd, &box);
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
        GetParent(hwnd), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    FillRect(dc, &box, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    RECT lines = box;
    lines.right -= LabelSlack(box.right);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &lines,
              DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, previous);
    EndPaint(hwnd, &paint);
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, LabelProcedure, subclassId);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace vlmax::win32
