#pragma once
// Where a window saved in the settings comes back, as plain rules on
// rectangles: the screens of today may be smaller than the one the window
// was saved on, or one of them may be gone (a docking station, a monitor
// unplugged), and a window whose title bar or buttons lie off the screen
// cannot be moved or closed by the user.
//
// A window's saved Left and Top are the position of its frame (title bar
// and borders included), its Width and Height the size of its client area;
// FrameMargins tell how far the frame reaches round the client area.
#include <vector>

#include "platform/widgets/geometry.h"

namespace core {

struct FrameMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const FrameMargins&, const FrameMargins&) = default;
};

// What a window manager's frame is taken to be before the window has been
// shown and its own frame is known: generous, so that a window placed by it
// keeps its bottom edge on the screen under common title bars.
constexpr FrameMargins kAssumedFrameMargins{8, 40, 8, 8};

// The frame rectangle of a window whose frame starts at (left, top) and
// whose client area is width x height.
platform::Rect FrameOf(int left, int top, int width, int height, const FrameMargins& margins);

// The screen (an index into the screens' available areas) a window whose
// frame is `frame` opens on: the one the frame overlaps most; when it meets
// none of them, the one nearest to it; `fallback` when the list is empty or
// the frame is empty.
int ScreenForFrame(const platform::Rect& frame, const std::vector<platform::Rect>& screens, int fallback);

// The frame placed within the available area of a screen: its size reduced
// to fit (but not below minimumSize, the smallest frame the window allows),
// then moved as little as it takes for the whole frame to show. A frame
// that cannot fit even so keeps its top left corner, with the title bar, on
// the screen.
platform::Rect FitFrame(const platform::Rect& frame, const platform::Rect& available,
                        const platform::Size& minimumSize = {});

}  // namespace core
