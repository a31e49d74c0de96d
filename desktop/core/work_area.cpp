#include "desktop/core/work_area.h"

#include <algorithm>

namespace vlmax {
namespace {

// The start of a span of the length given, moved into [start, start + room):
// the far end first, then the near end, which wins where the span is longer.
int MoveSpan(int at, int length, int start, int room) {
  at = std::min(at, start + room - length);
  return std::max(at, start);
}

}  // namespace

ScreenRect MoveInto(const ScreenRect& frame, const ScreenRect& area) {
  return {MoveSpan(frame.left, frame.width, area.left, area.width),
          MoveSpan(frame.top, frame.height, area.top, area.height), frame.width, frame.height};
}

int TitleBarNeeds(int titleWidth, int lineHeight) { return titleWidth + 6 * lineHeight; }

int NoticeWidth(int natural, int titleBarNeeds, int workAreaWidth) {
  return std::min(std::max(natural, titleBarNeeds), workAreaWidth);
}

}  // namespace vlmax
