#include "core/windowplacement.h"

#include <gtest/gtest.h>

#include <climits>

using core::FitFrame;
using core::FrameMargins;
using core::FrameOf;
using core::ScreenForFrame;
using platform::Rect;
using platform::RectOfSize;

namespace {

TEST(WindowPlacement, FrameReachesRoundTheClientArea) {
  EXPECT_EQ(FrameOf(100, 50, 300, 200, FrameMargins{4, 30, 4, 4}), RectOfSize(100, 50, 308, 234));
  EXPECT_EQ(FrameOf(-20, 0, 10, 10, FrameMargins{}), RectOfSize(-20, 0, 10, 10));
}

// A hand-edited placement at the ends of the int range: the frame stops at
// them, its far edges never wrapping round to the other end.
TEST(WindowPlacement, AFrameAtTheEndsOfTheRangeStopsThere) {
  struct Case {
    const char* what;
    int left, top, width, height;
    Rect expected;
  };
  const Case cases[] = {
      {"left and top at the largest", INT_MAX, INT_MAX, 300, 200, Rect{INT_MAX, INT_MAX, INT_MAX, INT_MAX}},
      {"a little short of the largest", INT_MAX - 100, INT_MAX - 10, 300, 200,
       Rect{INT_MAX - 100, INT_MAX - 10, INT_MAX, INT_MAX}},
      {"left and top at the smallest", INT_MIN, INT_MIN, 300, 200, Rect{INT_MIN, INT_MIN, INT_MIN + 308, INT_MIN + 234}},
      {"the largest size from the smallest corner", INT_MIN, INT_MIN, INT_MAX, INT_MAX,
       Rect{INT_MIN, INT_MIN, -1, -1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameOf(c.left, c.top, c.width, c.height, FrameMargins{4, 30, 4, 4}), c.expected) << c.what;
}

TEST(WindowPlacement, WholeFrameWithinTheAvailableArea) {
  const Rect fullHd = RectOfSize(0, 0, 1920, 1040);      // 1920x1080 less a 40-pixel panel
  const Rect small = RectOfSize(0, 0, 1024, 768);
  const Rect right = RectOfSize(1920, 0, 1280, 1024);    // a second monitor right of the first
  const Rect topPanel = RectOfSize(0, 28, 1024, 740);    // a panel along the top
  struct Case {
    const char* what;
    Rect frame, available, expected;
  };
  const Case cases[] = {
      {"on the screen: unchanged", RectOfSize(100, 80, 700, 500), fullHd, RectOfSize(100, 80, 700, 500)},
      {"touching the edges: unchanged", RectOfSize(0, 0, 1920, 1040), fullHd, RectOfSize(0, 0, 1920, 1040)},
      {"larger than the screen: reduced to its area", RectOfSize(0, 0, 4000, 3000), fullHd, fullHd},
      {"larger and off its corner: reduced and moved", RectOfSize(300, 200, 4000, 3000), small, small},
      {"beyond the screen: moved back whole", RectOfSize(5000, 3000, 600, 400), small,
       RectOfSize(1024 - 600, 768 - 400, 600, 400)},
      {"saved on a large screen, opened on a small one", RectOfSize(1150, 400, 708, 548), small,
       RectOfSize(1024 - 708, 768 - 548, 708, 548)},
      {"title bar above the screen: moved down", RectOfSize(50, -25, 400, 300), small, RectOfSize(50, 0, 400, 300)},
      {"left of the screen: moved right", RectOfSize(-300, 100, 400, 300), small, RectOfSize(0, 100, 400, 300)},
      {"under a top panel: below it", RectOfSize(10, 0, 400, 300), topPanel, RectOfSize(10, 28, 400, 300)},
      {"taller than below a top panel", RectOfSize(10, 0, 400, 900), topPanel, RectOfSize(10, 28, 400, 740)},
      {"on a second monitor: kept there", RectOfSize(2000, 100, 800, 600), right, RectOfSize(2000, 100, 800, 600)},
      {"half off a second monitor: moved onto it", RectOfSize(3000, 900, 800, 600), right,
       RectOfSize(1920 + 1280 - 800, 1024 - 600, 800, 600)},
      {"200 wide, saved at x 5000 on a 1280-wide screen", RectOfSize(5000, 10, 200, 100), RectOfSize(0, 0, 1280, 1024),
       RectOfSize(1080, 10, 200, 100)},
  };
  for (const Case& c : cases) {
    const Rect placed = FitFrame(c.frame, c.available);
    EXPECT_EQ(placed, c.expected) << c.what;
    EXPECT_EQ(placed.Intersect(c.available), placed) << c.what << ": part of the frame off the screen";
  }
}

TEST(WindowPlacement, NeverBelowTheWindowsMinimumAndTheTitleBarStays) {
  const Rect small = RectOfSize(0, 0, 1024, 768);
  // Reduced only down to the minimum the window allows; what cannot fit
  // keeps its top left corner (title bar, system menu) on the screen.
  EXPECT_EQ(FitFrame(RectOfSize(500, 500, 3000, 2000), small, {1200, 500}), RectOfSize(0, 0, 1200, 768));
  EXPECT_EQ(FitFrame(RectOfSize(500, 500, 3000, 2000), small, {600, 900}), RectOfSize(0, 0, 1024, 900));
  // A minimum larger than the frame does not enlarge it.
  EXPECT_EQ(FitFrame(RectOfSize(10, 10, 300, 200), small, {500, 500}), RectOfSize(10, 10, 300, 200));
  // No screen area known: the frame as it was.
  EXPECT_EQ(FitFrame(RectOfSize(5000, 10, 300, 200), Rect{}), RectOfSize(5000, 10, 300, 200));
}

TEST(WindowPlacement, ScreenTheWindowOpensOn) {
  const std::vector<Rect> screens = {RectOfSize(0, 0, 1920, 1080), RectOfSize(1920, 0, 1280, 1024),
                                     RectOfSize(-1024, 200, 1024, 768)};
  struct Case {
    const char* what;
    Rect frame;
    int expected;
  };
  const Case cases[] = {
      {"wholly on the first", RectOfSize(100, 100, 800, 600), 0},
      {"wholly on the second", RectOfSize(2000, 100, 800, 600), 1},
      {"mostly on the second", RectOfSize(1800, 100, 800, 600), 1},
      {"mostly on the first", RectOfSize(1500, 100, 800, 600), 0},
      {"on the one left of the first", RectOfSize(-900, 300, 400, 300), 2},
      {"beyond all, nearest the second", RectOfSize(5000, 3000, 600, 400), 1},
      {"beyond all, nearest the left one", RectOfSize(-4000, 500, 600, 400), 2},
      {"above all, nearest the first", RectOfSize(200, -3000, 600, 400), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenForFrame(c.frame, screens, 0), c.expected) << c.what;
  EXPECT_EQ(ScreenForFrame(RectOfSize(0, 0, 10, 10), {}, 7), 7);
  EXPECT_EQ(ScreenForFrame(Rect{}, screens, 2), 2);
}

// A frame on no screen goes to the nearest one, by the gap between their
// edges (right and bottom lie outside a rectangle): a screen the frame
// touches is at no distance, one a pixel away at one.
TEST(WindowPlacement, TheNearestScreenByTheGapBetweenTheEdges) {
  const Rect frame = RectOfSize(0, 0, 100, 100);
  struct Case {
    const char* what;
    std::vector<Rect> screens;
    int expected;
  };
  const Case cases[] = {
      {"touching one edge before a pixel's gap", {RectOfSize(101, 0, 50, 50), RectOfSize(100, 0, 50, 50)}, 1},
      {"touching at a corner before a pixel's gap", {RectOfSize(0, 101, 50, 50), RectOfSize(100, 100, 50, 50)}, 1},
      {"a pixel's gap before two", {RectOfSize(-52, 0, 50, 50), RectOfSize(0, -51, 50, 50)}, 1},
      // 10 pixels beside against 7 and 7 across a corner (98 against 100):
      // counting an edge pixel in would make it 121 against 128.
      {"a near tie across a corner", {RectOfSize(110, 0, 50, 50), RectOfSize(107, 107, 50, 50)}, 1},
      {"the same near tie the other way round", {RectOfSize(107, 107, 50, 50), RectOfSize(110, 0, 50, 50)}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenForFrame(frame, c.screens, -1), c.expected) << c.what;
}

}  // namespace
