// The windows' fonts, and the labels' texts measured and drawn in them: a
// label breaks its lines as its text was measured, so that it shows its
// whole text.
#pragma once

#include <windows.h>  // as vlmax_win32_api configures it

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "desktop/core/layout_plan.h"
#include "layouts/layouts.h"

namespace vlmax::win32 {

// The fonts of the windows, each made once for its face, height and weight;
// they are deleted with the cache.
class FontCache {
 public:
  FontCache() = default;
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // The font that a control's layout asks for, at the DPI; when the layout
  // asks for none, the default font of every window.
  HFONT For(const std::optional<FontSpec>& font, int dpi);

 private:
  std::map<std::tuple<std::string, int, int>, HFONT> fonts_;
};

// What the labels' texts need in their fonts at the DPI, for FinishedPlanOf
// to grow the labels to them (FitLabels).
LabelMeasure LabelMeasureAt(int dpi, FontCache& fonts);

// Draws a label's text as a STATIC control with SS_LEFT does, in the colours
// its window gives (WM_CTLCOLORSTATIC), but with its lines broken as
// LabelMeasureAt measured them. The subclass procedure of every label.
LRESULT CALLBACK LabelProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR subclassId,
                                DWORD_PTR data);

}  // namespace vlmax::win32
