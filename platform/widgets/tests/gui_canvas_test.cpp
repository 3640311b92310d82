/*
 * Exercises the drawing layer: colour lookup and contrast, a Canvas drawing onto a QImage, clip
 * regions, bitmaps, palettes and drawing at fractional device pixel ratios. Each canvas lives in
 * its own block, and the image is checked with the render helpers only after that block ends.
 * Rectangles are half-open: right and bottom are excluded, so a FillRect of {2, 3, 7, 5} covers
 * columns 2 to 6 and rows 3 to 4. The fixture gives each canvas test a fresh white 40 by 30 image,
 * so any pixel a test did not draw reads as white.
 */
#include "platform/widgets/canvas.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <utility>

#include "platform/widgets/colors.h"
#include "platform/widgets/image.h"
#include "platform/widgets/region.h"
#include "platform/widgets/render.h"
#include "platform/widgets/textcolour.h"

namespace platform {
namespace {

// Rgb keeps red in the low byte, as the check Rgb(1, 2, 3) == 0x030201 below shows.
constexpr Colour kRed = Rgb(255, 0, 0), kBlue = Rgb(0, 0, 255), kWhite = Rgb(255, 255, 255);

class CanvasTest : public ::testing::Test {
 protected:
  // Filled white so that untouched pixels read as the background that the counts and bounds are
  // measured against.
  CanvasTest() : img(40, 30, QImage::Format_ARGB32) { img.fill(Qt::white); }
  QImage img;
};

TEST(Colours, SystemColoursComeFromTheFixedTable) {
  const std::pair<Colour, uint32_t> cases[] = {
      {clWindow, 0xFFFFFF},    {clWindowText, 0x000000}, {clHighlight, 0x0078D7}, {clHighlightText, 0xFFFFFF},
      {clBtnFace, 0xF0F0F0},   {clBtnShadow, 0xA0A0A0},  {clGrayText, 0x6D6D6D},  {clBtnText, 0x000000},
      {clBtnHighlight, 0xFFFFFF}, {cl3DDkShadow, 0x696969}, {cl3DLight, 0xE3E3E3}, {clInfoText, 0x000000},
      {clInfoBk, 0xFFFFE1},
  };
  // The table is written as 0xRRGGBB, but a Colour holds red in its low byte, so each channel is
  // shifted out and compared on its own rather than compared whole.
  for (auto [sys, rrggbb] : cases) {
    const Colour c = ColourToRgb(sys);
    EXPECT_EQ(RedOf(c), int(rrggbb >> 16)) << std::hex << sys;
    EXPECT_EQ(GreenOf(c), int((rrggbb >> 8) & 0xFF)) << std::hex << sys;
    EXPECT_EQ(BlueOf(c), int(rrggbb & 0xFF)) << std::hex << sys;
  }
  // An index beyond the table resolves to black rather than failing.
  EXPECT_EQ(ColourToRgb(SysColour(200)), clBlack);  // unknown index
  EXPECT_EQ(ColourToRgb(0x02000000 | kBlue), kBlue);  // palette-relative flag dropped
  EXPECT_EQ(Rgb(1, 2, 3), 0x030201u);
  EXPECT_EQ(InvertColour(kRed), Rgb(0, 255, 255));
  EXPECT_EQ(FromQColor(ToQColor(clHighlight)), Rgb(0x00, 0x78, 0xD7));
}

TEST(Colours, ContrastAndTheReadableVariantOfAColour) {
  // The ratio runs from 1 for identical colours to 21 for black on white.
  EXPECT_NEAR(ContrastRatio(clBlack, clWhite), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(kRed, kRed), 1.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(Rgb(0x76, 0x76, 0x76), clWhite), 4.54, 0.01);
  const Colour darkWindow = Rgb(0x2b, 0x2b, 0x2b), lightWindow = Rgb(0xef, 0xef, 0xef);
  struct Case {
    const char* what;
    Colour wanted, background;
    bool kept;
  };
  const Case cases[] = {
      {"maroon on a light window: kept", clMaroon, lightWindow, true},
      {"maroon on a dark window: lightened", clMaroon, darkWindow, false},
      {"grey on either: kept", clGray, darkWindow, true},
      {"navy on black: lightened", clNavy, clBlack, false},
      {"yellow on white: darkened", clYellow, clWhite, false},
      {"a system colour on a light window: kept", clWindowText, lightWindow, true},
  };
  // Whatever the case, the result must reach kReadableContrast. It equals the wanted colour only
  // when that colour was already readable. The comparison goes through ColourToRgb so that a
  // system colour such as clWindowText is compared by its resolved RGB.
  for (const Case& c : cases) {
    const Colour got = ReadableOn(c.wanted, c.background);
    EXPECT_GE(ContrastRatio(got, c.background), kReadableContrast) << c.what;
    EXPECT_EQ(got == ColourToRgb(c.wanted), c.kept) << c.what;
  }
  // The variant keeps the colour's hue: maroon stays red.
  const Colour lightMaroon = ReadableOn(clMaroon, darkWindow);
  // Lightening maroon on the dark window must leave red well above green, at least 40 more, so the
  // result is still a red.
  EXPECT_GT(RedOf(lightMaroon), GreenOf(lightMaroon) + 40);
}

TEST(Colours, AChosenTextColourFollowsThePalette) {
  QWidget window;
  QLabel& label = *new QLabel("Busy calculating...", &window);
  // The chosen colour is stored so the label can recompute its shown colour whenever the palette
  // changes.
  SetTextColour(&label, clMaroon);
  EXPECT_EQ(FromQColor(label.palette().color(QPalette::WindowText)), clMaroon);
  const QPalette light = QApplication::palette();
  QPalette dark = light;
  dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
  QApplication::setPalette(dark);
  QApplication::processEvents();   // the palette reaches widgets through posted events
  const Colour shown = FromQColor(label.palette().color(QPalette::WindowText));
  // Under the dark window, maroon is replaced by a readable variant rather than kept.
  EXPECT_NE(shown, clMaroon);
  EXPECT_GE(ContrastRatio(shown, Rgb(0x2b, 0x2b, 0x2b)), kReadableContrast);
  // Restoring the light palette brings back exact maroon, so the chosen colour is remembered and
  // not overwritten. It also leaves the application palette as later tests expect it.
  QApplication::setPalette(light);
  QApplication::processEvents();
  EXPECT_EQ(FromQColor(label.palette().color(QPalette::WindowText)), clMaroon);
}

TEST_F(CanvasTest, FillsAndLinesExcludeTheirFarEdges) {
  {
    Canvas c(&img);
    c.FillRect({2, 3, 7, 5}, kRed);
    c.pen.color = kBlue;
    c.MoveTo(10, 10);
    c.LineTo(20, 10);
    c.MoveTo(30, 2);
    c.LineTo(30, 8);
  }
  // FillRect {2, 3, 7, 5} gives 5 columns by 2 rows, which is the 10 red pixels counted next.
  EXPECT_EQ(BoundsOfColour(img, kRed), (Rect{2, 3, 7, 5}));
  EXPECT_EQ(CountColour(img, kRed), 10);
  // The search areas split at x 25 to tell the two blue lines apart. LineTo leaves out its end
  // point, so the horizontal line ends before x 20 and the vertical one before y 8.
  EXPECT_EQ(BoundsOfColour(img, kBlue, {0, 0, 25, 30}), (Rect{10, 10, 20, 11}));
  EXPECT_EQ(BoundsOfColour(img, kBlue, {25, 0, 40, 30}), (Rect{30, 2, 31, 8}));
}

TEST_F(CanvasTest, RectangleOutlinesStayInsideAndFillTheRest) {
  {
    Canvas c(&img);
    c.pen = {kBlue, 2, PenStyle::Solid};
    c.brush = {kRed, BrushStyle::Solid};
    // A pen 2 wide is drawn inside the box, in columns 5–6 and 13–14 and rows 5–6 and 11–12. The
    // brush fills the rest: 6 columns by 4 rows, which makes 24 red pixels.
    c.Rectangle({5, 5, 15, 13});
  }
  EXPECT_EQ(BoundsOfColour(img, kBlue), (Rect{5, 5, 15, 13}));
  EXPECT_EQ(BoundsOfColour(img, kRed), (Rect{7, 7, 13, 11}));
  EXPECT_EQ(CountColour(img, kRed), 6 * 4);
}

TEST_F(CanvasTest, EllipseFitsItsBoxAndFocusRectToggles) {
  {
    Canvas c(&img);
    c.pen = {kBlue, 1, PenStyle::Solid};
    c.brush = {kRed, BrushStyle::Solid};
    c.Ellipse({4, 4, 24, 20});
  }
  // The ink of the outline and the fill stays inside the ellipse's box, which is excluded at its
  // right and bottom.
  const Rect b = InkBounds(img, kWhite);
  EXPECT_EQ(b, (Rect{4, 4, 24, 20}));
  EXPECT_EQ(ColourAt(img, 14, 12), kRed);
  QImage before = img.copy();
  {
    Canvas c(&img);
    // The focus rectangle inverts every other pixel on its edge. Inverting twice gives back the
    // original, so a second call erases it.
    c.DrawFocusRect({0, 0, 10, 10});
  }
  EXPECT_FALSE(ImagesEqual(before, img));
  EXPECT_EQ(ColourAt(img, 0, 0), clBlack);  // white inverted
  EXPECT_EQ(ColourAt(img, 1, 0), kWhite);   // every other pixel
  {
    Canvas c(&img);
    c.DrawFocusRect({0, 0, 10, 10});  // a second call removes it
  }
  EXPECT_TRUE(ImagesEqual(before, img));
}

TEST_F(CanvasTest, DashedPensLeaveGaps) {
  {
    Canvas c(&img);
    // A transparent background leaves the gaps between dashes white instead of filling them.
    c.bkMode = BkMode::Transparent;
    c.pen = {kBlue, 1, PenStyle::Dot};
    c.MoveTo(0, 1);
    c.LineTo(40, 1);
    c.pen.style = PenStyle::Dash;
    c.MoveTo(0, 3);
    c.LineTo(40, 3);
  }
  // Dot is 3 pixels on and 3 off, so 12 pixels hold 6 blue. Dash is 18 on and 6 off, so 24 pixels
  // hold 18.
  EXPECT_EQ(CountColour(img, kBlue, {0, 1, 12, 2}), 6);  // 3 on, 3 off
  EXPECT_EQ(ColourAt(img, 3, 1), kWhite);
  EXPECT_EQ(CountColour(img, kBlue, {0, 3, 24, 4}), 18);  // 18 on, 6 off
}

TEST_F(CanvasTest, PixelsOriginAndSaveRestore) {
  {
    Canvas c(&img);
    c.SetPixel(1, 1, kRed);
    EXPECT_EQ(c.GetPixel(1, 1), kRed);
    // Save returns a level that Restore takes back, undoing the origin and brush changes made
    // after it.
    const int level = c.Save();
    c.SetWindowOrg(-10, -5);  // logical (0,0) lands on device (10,5)
    c.brush.color = kBlue;
    // A FillRect without a colour uses the brush colour. With the origin moved it lands at device
    // {10, 5, 12, 7}.
    c.FillRect({0, 0, 2, 2});
    // GetPixel reads in logical coordinates too, so (0, 0) reads the pixel just filled.
    EXPECT_EQ(c.GetPixel(0, 0), kBlue);
    c.Restore(level);
    EXPECT_EQ(c.WindowOrg(), (Point{0, 0}));
    // The brush colour returns to white, its value before the Save.
    EXPECT_EQ(c.brush.color, kWhite);
  }
  EXPECT_EQ(BoundsOfColour(img, kBlue), (Rect{10, 5, 12, 7}));
  EXPECT_EQ(ColourAt(img, 1, 1), kRed);
}

TEST_F(CanvasTest, ClippingToRectanglesAndRegions) {
  {
    Canvas c(&img);
    EXPECT_EQ(c.ClipBox(), (Rect{0, 0, 40, 30}));
    c.IntersectClipRect({5, 5, 15, 15});
    EXPECT_EQ(c.ClipBox(), (Rect{5, 5, 15, 15}));
    EXPECT_TRUE(c.PtVisible(5, 5));
    // The clip's right edge is excluded, like any rectangle.
    EXPECT_FALSE(c.PtVisible(15, 5));
    c.FillRect({0, 0, 40, 30}, kRed);
    // The clip is removed first; otherwise the ellipse would only narrow the clip square that is
    // already set.
    c.RemoveClip();
    c.SelectClipRegion(Region::FromEllipse({20, 0, 40, 20}));
    c.FillRect({0, 0, 40, 30}, kBlue);
  }
  EXPECT_EQ(BoundsOfColour(img, kRed), (Rect{5, 5, 15, 15}));
  EXPECT_EQ(BoundsOfColour(img, kBlue), (Rect{20, 0, 40, 20}));
  // The ellipse's box corner lies outside the ellipse, so the fill never reaches it.
  EXPECT_EQ(ColourAt(img, 20, 0), kWhite);  // ellipse corner clipped away
  // What was clipped agrees with the region's own hit test.
  const Region e = Region::FromEllipse({20, 0, 40, 20});
  for (int y = 0; y < 20; ++y)
    for (int x = 20; x < 40; ++x) EXPECT_EQ(ColourAt(img, x, y) == kBlue, e.Contains(x, y)) << x << "," << y;
}

TEST_F(CanvasTest, ClipIsSavedExcludedAndFollowsTheOrigin) {
  {
    Canvas c(&img);
    c.Save();
    c.IntersectClipRect({0, 0, 20, 10});
    c.ExcludeClipRect({5, 0, 10, 10});
    // The clip is 20 by 10 with columns 5 to 9 taken out, leaving 15 columns by 10 rows: the 150
    // red pixels counted below.
    c.FillRect({0, 0, 40, 30}, kRed);
    // Restore with no level undoes the last Save, the clip included.
    c.Restore();
    EXPECT_EQ(c.ClipBox(), (Rect{0, 0, 40, 30}));
    // With an origin the clip is given and read in logical coordinates.
    c.SetWindowOrg(-20, -10);
    c.IntersectClipRegion(Region::FromPolygon({{0, 0}, {10, 0}, {0, 10}}));
    // Pixel centres on the slanted edge fall outside.
    EXPECT_EQ(c.ClipBox(), (Rect{0, 0, 9, 9}));
    c.brush = {kBlue, BrushStyle::Solid};
    c.pen.style = PenStyle::Clear;
    // The square is 20 by 20, far larger than the triangle, so only the clip limits the blue.
    // Device (29, 19) lies beyond the hypotenuse and stays white.
    c.Polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}});
  }
  EXPECT_EQ(CountColour(img, kRed), 15 * 10);
  EXPECT_EQ(ColourAt(img, 7, 5), kWhite);
  EXPECT_EQ(BoundsOfColour(img, kBlue), (Rect{20, 10, 29, 19}));
  EXPECT_EQ(ColourAt(img, 21, 11), kBlue);
  EXPECT_EQ(ColourAt(img, 29, 19), kWhite);  // beyond the triangle's edge
}

TEST(Regions, PointInRegion) {
  const Region r = Region::FromRect({0, 0, 10, 5});
  EXPECT_TRUE(r.Contains(0, 0));
  EXPECT_TRUE(r.Contains(9, 4));
  // The region's right edge is excluded, as for rectangles.
  EXPECT_FALSE(r.Contains(10, 4));
  const Region e = Region::FromEllipse({0, 0, 10, 10});
  EXPECT_TRUE(e.Contains(5, 5));
  // An ellipse's box corner is outside it, while the middle of its left edge at (0, 5) is inside.
  EXPECT_FALSE(e.Contains(0, 0));
  EXPECT_TRUE(e.Contains(0, 5));
  // A winding polygon: the overlap of a self-crossing star stays inside.
  const Region tri = Region::FromPolygon({{0, 0}, {20, 0}, {0, 20}});
  EXPECT_TRUE(tri.Contains(2, 2));
  EXPECT_FALSE(tri.Contains(15, 15));
  const Region star = Region::FromPolygon({{10, 0}, {16, 20}, {0, 7}, {20, 7}, {4, 20}});
  EXPECT_TRUE(star.Contains(10, 10));  // centre: winding 2, inside by the winding rule
  Region moved = tri;
  moved.Offset(100, 0);
  EXPECT_TRUE(moved.Contains(102, 2));
  // Two points enclose no area, so the region holds nothing, not even its first point.
  EXPECT_FALSE(Region::FromPolygon({{0, 0}, {1, 1}}).Contains(0, 0));
  // The mask is 2 by 2 at (5, 5), read row by row: only its top-left and bottom-right cells are
  // set. Bounds still span the whole mask box.
  const Region m = Region::FromMask(5, 5, 2, 2, {true, false, false, true});
  EXPECT_TRUE(m.Contains(5, 5));
  EXPECT_FALSE(m.Contains(6, 5));
  EXPECT_TRUE(m.Contains(6, 6));
  EXPECT_EQ(m.Bounds(), (Rect{5, 5, 7, 7}));
}

TEST_F(CanvasTest, TextBackgroundFollowsTheBrushOrTheMode) {
  {
    Canvas c(&img);
    c.font.color = clBlack;
    c.brush = {kRed, BrushStyle::Solid};
    // With a solid brush the text cell is filled red, and the cell is exactly one line of the
    // default font high.
    c.TextOut(0, 0, "i");  // opaque: the cell takes the brush colour
    c.brush.style = BrushStyle::Clear;
    // With a clear brush only the glyph is drawn, so no red appears right of x 20.
    c.TextOut(20, 0, "i");
  }
  const int h = GetTextMetrics(Font{}).height;
  EXPECT_GT(CountColour(img, kRed, {0, 0, 20, 30}), 0);
  EXPECT_EQ(BoundsOfColour(img, kRed).bottom, h);
  EXPECT_EQ(CountColour(img, kRed, {20, 0, 40, 30}), 0);
  QImage other(40, 30, QImage::Format_ARGB32);
  other.fill(Qt::white);
  {
    Canvas c(&other);
    const Rect r{0, 0, 30, 20};
    c.bkColor = kBlue;
    // ETO_OPAQUE fills r with bkColor and ETO_CLIPPED cuts the text at r. Blue therefore ends at x
    // 30, and no ink appears past it although the text is wider.
    c.ExtTextOut(2, 2, ETO_OPAQUE | ETO_CLIPPED, &r, u"Wide text here");
  }
  EXPECT_EQ(BoundsOfColour(other, kBlue).right, 30);
  EXPECT_TRUE(InkBounds(other, kWhite, {30, 0, 40, 30}).IsEmpty());  // clipped
}

TEST(Images, CreatePixelsTransparencyAndDrawing) {
  Bitmap b(4, 3, kRed);
  ASSERT_FALSE(b.IsNull());
  EXPECT_EQ(b.Pixel(3, 2), kRed);
  b.SetPixel(0, 0, kBlue);
  EXPECT_EQ(b.Pixel(0, 0), kBlue);
  // Reading outside the bitmap returns black instead of failing.
  EXPECT_EQ(b.Pixel(9, 9), clBlack);  // outside: nothing read
  EXPECT_FALSE(b.HasTransparency());
  // Pixels of the given colour get alpha 0. Only (0, 0) was blue.
  b.MakeTransparent(kBlue);
  EXPECT_EQ(b.Alpha(0, 0), 0);
  EXPECT_TRUE(b.HasTransparency());
  // The mask is 1 bit deep and transparent where the source had the given colour.
  const Bitmap mask = Bitmap(2, 1, kRed).MaskFromColour(kRed);
  EXPECT_EQ(mask.Alpha(0, 0), 0);
  EXPECT_EQ(mask.BitDepth(), 1);

  EXPECT_TRUE(Bitmap(0, 5).IsNull());
  // A 65536 by 65536 bitmap is refused and comes back null instead of being allocated.
  EXPECT_TRUE(Bitmap(1 << 16, 1 << 16).IsNull());  // refused, not a crash
  Bitmap resized;
  EXPECT_FALSE(resized.SetSize(-1, 4));

  QImage img(20, 20, QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    Canvas c(&img);
    c.Draw(0, 0, b);                        // the transparent pixel keeps white
    c.StretchDraw({10, 10, 18, 16}, Bitmap(4, 3, kBlue));
    // Tiling fills the 20 by 3 strip with red 3 by 3 tiles from origin (1, 17): 60 pixels in all.
    c.Tile({0, 17, 20, 20}, Bitmap(3, 3, kRed), 1, 17);
  }
  EXPECT_EQ(ColourAt(img, 0, 0), kWhite);
  EXPECT_EQ(ColourAt(img, 1, 0), kRed);
  EXPECT_EQ(BoundsOfColour(img, kBlue), (Rect{10, 10, 18, 16}));
  EXPECT_EQ(CountColour(img, kRed, {0, 17, 20, 20}), 60);
  EXPECT_EQ(ScreenDepth(), 24);
  SetScreenDepth(8);
  EXPECT_EQ(ScreenDepth(), 8);
  // The screen depth is global, so it is set back to 24 for later tests.
  SetScreenDepth(24);
}

TEST(Images, PalettesAreEntriesOnlyAndChangeNoDrawing) {
  const Palette p{{kWhite, kRed, Rgb(0, 0, 200)}};
  // NearestIndex picks the closest entry. An empty palette returns -1.
  EXPECT_EQ(p.NearestIndex(Rgb(250, 10, 10)), 1);
  EXPECT_EQ(p.NearestIndex(kBlue), 2);
  EXPECT_EQ(Palette{}.NearestIndex(kRed), -1);
  QImage a(4, 4, QImage::Format_ARGB32), b(4, 4, QImage::Format_ARGB32);
  a.fill(Qt::white);
  b.fill(Qt::white);
  {
    Canvas c(&a);
    // SelectPalette returns nullptr here and RealizePalette maps nothing, so the fills below must
    // match a canvas that had no palette.
    EXPECT_EQ(c.SelectPalette(&p), nullptr);
    EXPECT_EQ(c.RealizePalette(), 0);
    c.FillRect({0, 0, 2, 2}, Rgb(250, 10, 10));
  }
  {
    Canvas c(&b);
    c.FillRect({0, 0, 2, 2}, Rgb(250, 10, 10));
  }
  EXPECT_TRUE(ImagesEqual(a, b));
}

// Lines, pixels and one-pixel fills drawn on an image of ratio device
// pixels per pixel: the same figure drawn at 100 % and drawn at the ratio.
QImage DrawnAt(double ratio, const std::function<void(Canvas&)>& draw) {
  // The image is sized in device pixels, rounded up, so the 60 by 40 figure fits at any ratio.
  QImage image(static_cast<int>(std::ceil(60 * ratio)), static_cast<int>(std::ceil(40 * ratio)), QImage::Format_ARGB32);
  // The ratio is set before the Canvas is made, so the canvas draws at it.
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  {
    Canvas c(&image);
    draw(c);
  }
  // Back at ratio 1, the checks index device pixels directly.
  image.setDevicePixelRatio(1.0);
  return image;
}

// The widths (in device pixels) of the red run across each row (or
// column) that holds red.
std::set<int> RunWidths(const QImage& image, bool alongRows) {
  std::set<int> widths;
  // This counts every red pixel in each row or column, not just one unbroken run. Each distinct
  // nonzero count goes into the set.
  const int outer = alongRows ? image.height() : image.width(), inner = alongRows ? image.width() : image.height();
  for (int i = 0; i < outer; ++i) {
    int n = 0;
    for (int j = 0; j < inner; ++j)
      if (ColourAt(image, alongRows ? j : i, alongRows ? i : j) == kRed) ++n;
    if (n) widths.insert(n);
  }
  return widths;
}

TEST(FractionalRatio, LinesAndThinFillsKeepOneWidthAndStayContinuous) {
  struct Case {
    double ratio;
    // At 1.25 a line is 1 device pixel wide; at 1.5 and 1.75 it is 2.
    int width;   // device pixels of a one-pixel line
  };
  for (const Case c : {Case{1.25, 1}, Case{1.5, 2}, Case{1.75, 2}}) {
    SCOPED_TRACE(c.ratio);
    // Vertical lines at every x: each as wide as the others.
    const QImage vertical = DrawnAt(c.ratio, [](Canvas& k) {
      k.pen.color = kRed;
      for (int x = 2; x < 58; x += 3) {
        k.MoveTo(x, 5);
        k.LineTo(x, 35);
      }
    });
    std::set<int> widths;
    // Three logical rows are scaled to device rows. Only runs that end before the row does are
    // recorded.
    for (int y : {10, 20, 30}) {
      int run = 0;
      for (int x = 0; x < vertical.width(); ++x) {
        if (ColourAt(vertical, x, static_cast<int>(y * c.ratio)) == kRed) ++run;
        else if (run) widths.insert(std::exchange(run, 0));
      }
    }
    EXPECT_EQ(widths, std::set<int>{c.width});
    // One-pixel fills (table rules) at every y: each as high as the others.
    const QImage rules = DrawnAt(c.ratio, [](Canvas& k) {
      // Rules at y 1, 3, …, 37 make 19. Every column through them must hold 19 rules of equal
      // height.
      for (int y = 1; y < 39; y += 2) k.FillRect({5, y, 50, y + 1}, kRed);
    });
    EXPECT_EQ(RunWidths(rules, false), std::set<int>{19 * c.width});
    // A slanting line: one piece, as thick as a line across its direction.
    const QImage slant = DrawnAt(c.ratio, [](Canvas& k) {
      k.pen.color = kRed;
      k.MoveTo(3, 3);
      k.LineTo(55, 30);
    });
    // Every column must hold the same red count, the width of a straight line.
    EXPECT_EQ(RunWidths(slant, false).size(), 1u);
    EXPECT_EQ(*RunWidths(slant, false).begin(), c.width);
    const Rect drawn = BoundsOfColour(slant, kRed);
    EXPECT_LE(drawn.left, static_cast<int>(3 * c.ratio) + 1);
    // LineTo stops before its end point, so the line must reach at least x 54 scaled.
    EXPECT_GE(drawn.right, static_cast<int>(54 * c.ratio));
    // Fills side by side meet without a gap.
    const QImage tiles = DrawnAt(c.ratio, [](Canvas& k) {
      for (int x = 0; x < 60; x += 7) k.FillRect({x, 0, std::min(60, x + 7), 40}, x % 2 ? kRed : kBlue);
    });
    // Red and blue tiles 7 wide cover the whole image; any white pixel would be a seam left by
    // rounding.
    EXPECT_EQ(CountColour(tiles, kWhite), 0);
  }
}

TEST(FractionalRatio, OnlyFractionalRatiosChangeTheDrawing) {
  // At whole ratios (100 %, 200 %) the canvas keeps its old drawing, scaled
  // by the painter; only 125 %, 150 % and the like draw in device pixels.
  const std::pair<double, bool> cases[] = {{1.0, false}, {2.0, false}, {3.0, false}, {1.25, true}, {1.5, true}};
  for (const auto& [ratio, fractional] : cases) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    Canvas c(&image);
    EXPECT_EQ(c.PixelRatio(), ratio);
    // A ratio is fractional only when it is not a whole number.
    EXPECT_EQ(c.FractionalRatio(), fractional) << ratio;
  }
}

}  // namespace
}  // namespace platform
