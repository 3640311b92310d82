#include "core/windowplacement.h"

#include <algorithm>
#include <climits>

namespace core {

namespace {

long long Area(const platform::Rect& r) {
  return r.IsEmpty() ? 0 : static_cast<long long>(r.Width()) * r.Height();
}

// How far apart two rectangles lie (0 when they meet), squared. Right and
// bottom lie outside a rectangle: the gap is the far one's near edge less
// the near one's far edge.
long long DistanceSquared(const platform::Rect& a, const platform::Rect& b) {
  const long long dx = std::max({0LL, static_cast<long long>(b.left) - a.right,
                                 static_cast<long long>(a.left) - b.right});
  const long long dy = std::max({0LL, static_cast<long long>(b.top) - a.bottom,
                                 static_cast<long long>(a.top) - b.bottom});
  return dx * dx + dy * dy;
}

// One axis: the extent [start, start + size) within [low, high).
void FitAxis(int& start, int& size, int low, int high, int minimum) {
  const int room = std::max(0, high - low);
  size = std::max(std::min(size, room), std::min(minimum, size));
  // Past the far edge first, then the near edge wins: a frame larger than
  // the room keeps its title bar and its left edge on the screen.
  if (static_cast<long long>(start) + size > high) start = high - size;
  if (start < low) start = low;
}

}  // namespace

platform::Rect FrameOf(int left, int top, int width, int height, const FrameMargins& margins) {
  // Stored values edited by hand may lie anywhere in the int range: the far
  // edges stop at its end rather than wrap round.
  const int frameWidth = platform::SaturatedInt(static_cast<long long>(width) + margins.left + margins.right);
  const int frameHeight = platform::SaturatedInt(static_cast<long long>(height) + margins.top + margins.bottom);
  return {left, top, platform::SaturatedAdd(left, frameWidth), platform::SaturatedAdd(top, frameHeight)};
}

int ScreenForFrame(const platform::Rect& frame, const std::vector<platform::Rect>& screens, int fallback) {
  if (screens.empty() || frame.IsEmpty()) return fallback;
  int best = -1;
  long long bestArea = 0;
  for (size_t i = 0; i < screens.size(); ++i) {
    const long long area = Area(frame.Intersect(screens[i]));
    if (area > bestArea) {
      bestArea = area;
      best = static_cast<int>(i);
    }
  }
  if (best >= 0) return best;
  long long nearest = LLONG_MAX;
  for (size_t i = 0; i < screens.size(); ++i) {
    if (screens[i].IsEmpty()) continue;
    const long long d = DistanceSquared(frame, screens[i]);
    if (d < nearest) {
      nearest = d;
      best = static_cast<int>(i);
    }
  }
  return best >= 0 ? best : fallback;
}

platform::Rect FitFrame(const platform::Rect& frame, const platform::Rect& available, const platform::Size& minimumSize) {
  if (available.IsEmpty()) return frame;
  int left = frame.left, top = frame.top, width = std::max(0, frame.Width()), height = std::max(0, frame.Height());
  FitAxis(left, width, available.left, available.right, minimumSize.cx);
  FitAxis(top, height, available.top, available.bottom, minimumSize.cy);
  return platform::RectOfSize(left, top, width, height);
}

}  // namespace core
