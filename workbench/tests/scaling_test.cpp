// Pages and plots on a desktop scaled to 150 %: drawn at the screen's
// resolution, as crisp as the editor, with lines of one width throughout;
// compared with the same drawn at 100 % and scaled up, as a bitmap of
// logical pixels stretched onto the screen would show them.
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "htmlview/view/htmlview.h"
#include "pages_helpers.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/render.h"
#include "platform/os/stringlist.h"
#include "reflib_helpers.h"
#include "workbench/reports/pages.h"
#include "workbench/pageview.h"
#include "workbench/reports/plots.h"
#include "workbench/source/sourcefile.h"

namespace {

// The widget painted into an image of ratio device pixels per pixel.
QImage RenderAt(QWidget& widget, double ratio) {
  widget.ensurePolished();
  QImage image(static_cast<int>(std::ceil(widget.width() * ratio)), static_cast<int>(std::ceil(widget.height() * ratio)),
               QImage::Format_ARGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::magenta);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  image.setDevicePixelRatio(1.0);
  return image;
}

// What a bitmap drawn at 100 % looks like stretched to the same size.
QImage Stretched(const QImage& image, const QSize& size, Qt::TransformationMode mode) {
  return image.scaled(size, Qt::IgnoreAspectRatio, mode);
}

int Grey(QRgb p) { return (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114) / 1000; }

// Sharpness: the mean squared difference between neighbouring pixels over
// the area (edges stepping in one pixel score high; the same edge smeared
// over two pixels scores half or less).
double Sharpness(const QImage& image, const QRect& area) {
  double sum = 0;
  long count = 0;
  for (int y = area.top(); y < area.bottom(); ++y)
    for (int x = area.left(); x < area.right(); ++x) {
      const int g = Grey(image.pixel(x, y));
      const int right = Grey(image.pixel(x + 1, y)) - g, down = Grey(image.pixel(x, y + 1)) - g;
      sum += right * right + down * down;
      ++count;
    }
  return count ? sum / count : 0;
}

// Columns of the area holding ink that repeat the column left of them
// exactly: a bitmap stretched by 1.5 repeats every third one.
int RepeatedInkColumns(const QImage& image, const QRect& area, int* inkColumns) {
  int repeated = 0;
  *inkColumns = 0;
  for (int x = area.left() + 1; x <= area.right(); ++x) {
    bool ink = false, same = true;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      const QRgb p = image.pixel(x, y);
      if (Grey(p) < 128) ink = true;
      if ((p & 0xFFFFFF) != (image.pixel(x - 1, y) & 0xFFFFFF)) same = false;
    }
    if (!ink) continue;
    ++*inkColumns;
    if (same) ++repeated;
  }
  return repeated;
}

class ScalingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { reflibfixture::Init(); }
  static void TearDownTestSuite() { reflibfixture::Done(); }
};

TEST_F(ScalingTest, PageAt150PercentIsDrawnAtTheScreensResolution) {
  sourcefixture::TTestSourceFile source;
  pagesfixture::OpenFixture(source, "pages.ini");
  pagesfixture::Select(source, "AX10");
  platform::TStringList lines;
  workbench::BuildModelPage(source.CompData, lines);
  workbench::TPageView view;
  view.resize(640, 420);
  view.LoadLines(lines);

  const QImage at100 = RenderAt(view, 1.0);
  const QImage at150 = RenderAt(view, 1.5);
  ASSERT_EQ(at150.size(), QSize(960, 630));
  // The text of the page (black ink on the white page).
  const platform::Rect ink = platform::DarkBounds(at150);
  ASSERT_FALSE(ink.IsEmpty());
  const QRect area(ink.left, ink.top, ink.Width() - 1, ink.Height() - 1);

  // Sharper than the 100 % drawing smoothly stretched...
  const QImage smooth = Stretched(at100, at150.size(), Qt::SmoothTransformation);
  EXPECT_GT(Sharpness(at150, area), 1.3 * Sharpness(smooth, area));
  // ... and not that drawing's pixels repeated, as a bitmap of logical
  // pixels copied onto the screen is.
  const QImage repeatedPixels = Stretched(at100, at150.size(), Qt::FastTransformation);
  int inkColumns = 0;
  EXPECT_GT(RepeatedInkColumns(repeatedPixels, area, &inkColumns), inkColumns / 4);
  const int repeated = RepeatedInkColumns(at150, area, &inkColumns);
  EXPECT_LT(repeated, inkColumns / 10) << repeated << " of " << inkColumns << " ink columns repeat their neighbour";
}

// The widths of the runs of a colour along a device row (or column)
// between from and to.
std::set<int> RunWidths(const QImage& image, QRgb colour, int fixed, bool alongRow, int from, int to) {
  std::set<int> widths;
  int run = 0;
  for (int i = from; i <= to; ++i) {
    const QRgb p = alongRow ? image.pixel(i, fixed) : image.pixel(fixed, i);
    if ((p & 0xFFFFFF) == (colour & 0xFFFFFF)) ++run;
    else if (run) widths.insert(std::exchange(run, 0));
  }
  if (run) widths.insert(run);
  return widths;
}

// Whether the pixels of the colour inside area form one piece (neighbours
// counted across corners too).
bool OnePiece(const QImage& image, QRgb colour, const QRect& area) {
  std::set<std::pair<int, int>> left;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) left.insert({x, y});
  if (left.empty()) return false;
  std::vector<std::pair<int, int>> todo{*left.begin()};
  left.erase(left.begin());
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const auto it = left.find({x + dx, y + dy});
        if (it == left.end()) continue;
        todo.push_back(*it);
        left.erase(it);
      }
  }
  return left.empty();
}

TEST_F(ScalingTest, PlotAt150PercentHasContinuousLinesOfOneWidth) {
  sourcefixture::TTestSourceFile source;
  workbench::TReportPlots plots(source);
  core::TGraphPanel qPlot, pPlot;
  plots.Attach(qPlot, pPlot);
  qPlot.resize(450, 300);
  pagesfixture::OpenFixture(source, "plots.ini");
  pagesfixture::Select(source, "Coefficients");
  plots.ScaleCoolingPlot();

  const QImage at100 = RenderAt(qPlot, 1.0);
  const QImage at150 = RenderAt(qPlot, 1.5);
  // The plot area (50, 25)-(430, 250) in device pixels, inside its axes.
  const QRect area(76, 38, 566, 336);
  const QRgb grid = qRgb(224, 226, 235);

  // Every grid line as wide as every other: the vertical ones across rows
  // above the curves, the horizontal ones across columns left of them.
  std::set<int> vertical, horizontal;
  for (int y : {45, 50, 55, 60})
    for (int w : RunWidths(at150, grid, y, true, area.left() + 3, area.right() - 3)) vertical.insert(w);
  for (int x : {85, 95, 105})
    for (int w : RunWidths(at150, grid, x, false, area.top() + 3, area.bottom() - 3)) horizontal.insert(w);
  EXPECT_EQ(vertical, std::set<int>{2});
  EXPECT_EQ(horizontal, std::set<int>{2});

  // The first curve (green) in one piece, as at 100 %.
  const QRgb green = qRgb(0, 128, 0);
  EXPECT_TRUE(OnePiece(at100, green, QRect(50, 25, 381, 226)));
  EXPECT_TRUE(OnePiece(at150, green, area.adjusted(-2, -2, 2, 2)));

  // The tick labels are drawn at the screen's resolution too: sharper than
  // the 100 % drawing smoothly stretched.
  const QRect labels(0, area.bottom() + 4, at150.width() - 1, 24);
  EXPECT_GT(Sharpness(at150, labels), 1.3 * Sharpness(Stretched(at100, at150.size(), Qt::SmoothTransformation), labels));
}

}  // namespace
