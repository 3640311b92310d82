/*
 * Canvas draws GDI-style primitives, text and bitmaps through a QPainter: either one it owns on a
 * paint device, or one it is handed along with a paint clip. Coordinates are logical. Each
 * primitive first calls Prepare, which sets the clip (clip_ when set, paintClip_ otherwise) in
 * device terms and then translates by minus the origin. Clip regions are stored already shifted by
 * origin_, so a later change of origin moves the drawing but not the clip. On a fractional pixel
 * ratio, fills and one-pixel lines are snapped to whole device pixels through FillDeviceRect and
 * PlotDeviceRun. Save and Restore keep a stack of the drawing state.
 */
#include "platform/widgets/canvas.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPolygon>

#include <cmath>
#include <cstdlib>

namespace platform {

// The state Save pushes; Restore copies each field back.
struct Canvas::Saved {
  Pen pen;
  Brush brush;
  Font font;
  Colour bkColor;
  BkMode bkMode;
  unsigned textAlign;
  int charExtra;
  Point origin;
  Point penPos;
  std::optional<QRegion> clip;
  int justifyExtra, justifyBreaks;
};

namespace {

// Control characters count as blanks too, so DrawGlyphs draws nothing for them.
bool IsBlank(char16_t u) { return u == u' ' || u == u'\t' || u == 0xA0 || u < 0x20; }

// Cosmetic dash patterns (on, off, on, off, ...) in pixels.
std::vector<int> PatternOf(PenStyle s) {
  // Only one-pixel pens use these patterns; wider pens draw solid.
  switch (s) {
    case PenStyle::Dash: return {18, 6};
    case PenStyle::Dot: return {3, 3};
    case PenStyle::DashDot: return {9, 6, 3, 6};
    case PenStyle::DashDotDot: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

// The ratio of the device a painter finally paints on: a widget rendered
// into an image paints at the image's ratio, not at its screen's.
double RatioOf(QPainter* painter) {
  QPaintEngine* engine = painter->paintEngine();
  // The engine's device, such as an image a widget is rendered into, wins over painter->device();
  // with no device the ratio is 1.
  QPaintDevice* device = engine && engine->paintDevice() ? engine->paintDevice() : painter->device();
  return device ? device->devicePixelRatioF() : 1.0;
}

}  // namespace

Canvas::Canvas(QPaintDevice* device) {
  // painter_ is set in both constructors, so the rest of the code uses a single pointer whoever
  // owns the painter.
  own_ = std::make_unique<QPainter>(device);
  painter_ = own_.get();
  // image_ is kept only for image devices, and GetPixel reads nothing else.
  if (device->devType() == QInternal::Image) image_ = static_cast<QImage*>(device);
  paintClip_ = QRegion(0, 0, device->width(), device->height());
  painter_->setRenderHint(QPainter::Antialiasing, false);
  TakeRatio();
}

Canvas::Canvas(QPainter* painter, const QRegion& paintClip) : painter_(painter) {
  QPaintDevice* device = painter->device();
  if (device && device->devType() == QInternal::Image) image_ = static_cast<QImage*>(device);
  // An empty paintClip stands for the whole device; when there is no device, the empty region is
  // kept as is.
  paintClip_ = paintClip.isEmpty() && device ? QRegion(0, 0, device->width(), device->height()) : paintClip;
  painter_->setRenderHint(QPainter::Antialiasing, false);
  TakeRatio();
}

Canvas::~Canvas() = default;

// Ratio 1.5 sets fractional_, while 2.0 does not.
void Canvas::TakeRatio() {
  ratio_ = RatioOf(painter_);
  // Logical pixels then cover 1 and 2 device pixels in turn.
  fractional_ = std::abs(ratio_ - std::round(ratio_)) > 1e-6;
}

void Canvas::SetTextJustification(int extra, int breakCount) {
  // A breakCount of zero or less turns justification off, whatever extra is.
  justifyExtra_ = breakCount > 0 ? extra : 0;
  justifyBreaks_ = breakCount > 0 ? breakCount : 0;
}

int Canvas::Save() {
  saved_.push_back({pen, brush, font, bkColor, bkMode, textAlign, charExtra, origin_, penPos_, clip_,
                    justifyExtra_, justifyBreaks_});
  // Returns the new depth, 1 for the first Save, which Restore takes as its level.
  return static_cast<int>(saved_.size());
}

void Canvas::Restore(int level) {
  if (saved_.empty()) return;
  // A negative level restores the latest state. Level n restores the state of the n-th Save and
  // drops it along with every later one; level 0, or a level past the top, does nothing. With
  // three Saves, Restore(2) restores the second and leaves one on the stack.
  size_t index = level < 0 ? saved_.size() - 1 : static_cast<size_t>(level - 1);
  if (level == 0 || index >= saved_.size()) return;
  // Copied out first because the resize destroys the entry.
  const Saved s = saved_[index];
  saved_.resize(index);
  pen = s.pen;
  brush = s.brush;
  font = s.font;
  bkColor = s.bkColor;
  bkMode = s.bkMode;
  textAlign = s.textAlign;
  charExtra = s.charExtra;
  origin_ = s.origin;
  penPos_ = s.penPos;
  clip_ = s.clip;
  justifyExtra_ = s.justifyExtra;
  justifyBreaks_ = s.justifyBreaks;
}

// ---------------------------------------------------------------- clipping

QRegion Canvas::DeviceRegion(const Rect& r) const {
  // An empty rectangle gives an empty region: IntersectClipRect then clips everything away, and
  // ExcludeClipRect changes nothing.
  if (r.IsEmpty()) return {};
  return QRegion(r.left - origin_.x, r.top - origin_.y, r.Width(), r.Height());
}

Rect Canvas::ClipBox() const {
  const QRect b = (clip_ ? *clip_ : paintClip_).boundingRect();
  if (b.isEmpty()) return {};
  // Back to logical coordinates by adding the origin.
  return RectOfSize(b.x() + origin_.x, b.y() + origin_.y, b.width(), b.height());
}

// The first clip call starts from paintClip_, so an explicit clip never reaches outside the paint
// area.
void Canvas::IntersectClipRect(const Rect& r) { clip_ = (clip_ ? *clip_ : paintClip_).intersected(DeviceRegion(r)); }

void Canvas::ExcludeClipRect(const Rect& r) { clip_ = (clip_ ? *clip_ : paintClip_).subtracted(DeviceRegion(r)); }

void Canvas::SelectClipRegion(const Region& region) {
  QRegion q = region.ToQRegion();
  q.translate(-origin_.x, -origin_.y);
  // Replaces any earlier clip, but still within paintClip_.
  clip_ = paintClip_.intersected(q);
}

void Canvas::IntersectClipRegion(const Region& region) {
  QRegion q = region.ToQRegion();
  q.translate(-origin_.x, -origin_.y);
  clip_ = (clip_ ? *clip_ : paintClip_).intersected(q);
}

// Drops only the explicit clip; paintClip_ still applies.
void Canvas::RemoveClip() { clip_.reset(); }

bool Canvas::PtVisible(int x, int y) const {
  return (clip_ ? *clip_ : paintClip_).contains(QPoint(x - origin_.x, y - origin_.y));
}

void Canvas::ApplyClip() {
  // The clip is set under the identity transform, so it is taken in device terms; the origin's
  // translation goes on only after it.
  painter_->setWorldTransform(QTransform());
  painter_->setClipRegion(clip_ ? *clip_ : paintClip_);
  painter_->setWorldTransform(QTransform::fromTranslate(-origin_.x, -origin_.y));
}

// The argument is ignored. Resetting the mode and the hints keeps a smoothing hint left by
// DrawPart out of the next drawing.
void Canvas::Prepare(bool) {
  ApplyClip();
  painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter_->setRenderHint(QPainter::Antialiasing, false);
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
}

// --------------------------------------------------------------- primitives

void Canvas::FillRect(const Rect& r) { FillRect(r, brush.color); }

void Canvas::FillRect(const Rect& r, Colour c) {
  if (r.IsEmpty()) return;
  Prepare();
  // Logical edges would land on half device pixels, so fills are snapped.
  if (fractional_) {
    FillDeviceRect(r, ToQColor(c));
    return;
  }
  // On a whole ratio a logical rectangle already covers whole device pixels.
  painter_->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(c));
}

// ------------------------------------------------- fractional pixel ratios

int Canvas::DeviceEdge(int logical) const { return static_cast<int>(std::lround(logical * ratio_)); }

// The first device pixel of a line through the centre of a logical pixel, centred on it. At ratio
// 2.5 (width 3), logical 2 gives floor(6.25) - 1 = 5, covering 5..7.
int Canvas::DeviceStart(int logical) const {
  return static_cast<int>(std::floor((logical + 0.5) * ratio_)) - (LineWidth() - 1) / 2;
}

// Device pixels per logical pixel, rounded, at least 1: ratio 1.5 gives 2, ratio 1.25 gives 1.
int Canvas::LineWidth() const { return std::max(1, static_cast<int>(std::lround(ratio_))); }

// Edges on whole device pixels, so that fills side by side neither overlap
// nor leave gaps; a fill one pixel wide (a border, a rule, a grid line) is
// as wide as a line, wherever it lies.
void Canvas::FillDeviceRect(const Rect& r, const QColor& colour) {
  const Rect d = r.Offset(-origin_.x, -origin_.y);
  // Each edge is rounded on its own, so rectangles that share an edge also share a device
  // boundary. At ratio 1.5, x 0..3 gives 0..5 and x 3..5 gives 5..8.
  int left = DeviceEdge(d.left), right = DeviceEdge(d.right), top = DeviceEdge(d.top), bottom = DeviceEdge(d.bottom);
  // At ratio 1.5 the edges of x 1 alone would be 2..3 (one device pixel) while those of x 2 would
  // be 3..5 (two). DeviceStart gives 2 and width 2 instead.
  if (d.Width() == 1) {
    left = DeviceStart(d.left);
    right = left + LineWidth();
  }
  if (d.Height() == 1) {
    top = DeviceStart(d.top);
    bottom = top + LineWidth();
  }
  painter_->save();
  // A scale of 1/ratio puts the QRect in device pixels.
  painter_->setWorldTransform(QTransform::fromScale(1 / ratio_, 1 / ratio_));
  painter_->fillRect(QRect(left, top, right - left, bottom - top), colour);
  painter_->restore();
}

// A run of a line's pixels (in drawing order, each next to the one before)
// drawn as one device-pixel line from the first pixel to the last, as wide
// as LineWidth across its direction.
void Canvas::PlotDeviceRun(const std::vector<Point>& run, const QColor& colour) {
  if (run.empty()) return;
  const Point a = run.front(), b = run.back();
  const int k = LineWidth();
  auto start = [&](int v, int o) { return DeviceStart(v - o); };
  // Along the line's main direction the run covers its pixels edge to edge.
  auto span = [&](int from, int to, int o, int& first, int& last) {
    // Going forward, the run reaches from the first pixel's near edge to the last pixel's far
    // edge; going backward this is mirrored. Either way it covers the pixels edge to edge.
    if (to >= from) {
      first = DeviceEdge(from - o);
      last = DeviceEdge(to - o + 1) - 1;
    } else {
      first = DeviceEdge(from - o + 1) - 1;
      last = DeviceEdge(to - o);
    }
  };
  // The main axis comes from the logical run. Across it, each end sits at DeviceStart, so the line
  // lines up with one-pixel fills.
  const bool xMajor = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
  int x0, y0, x1, y1;
  if (xMajor) {
    span(a.x, b.x, origin_.x, x0, x1);
    y0 = start(a.y, origin_.y);
    y1 = start(b.y, origin_.y);
  } else {
    span(a.y, b.y, origin_.y, y0, y1);
    x0 = start(a.x, origin_.x);
    x1 = start(b.x, origin_.x);
  }
  // Bresenham over device pixels between the two ends, with k pixels stacked across the main axis
  // at each step.
  QPolygon points;
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy, x = x0, y = y0;
  for (;;) {
    for (int i = 0; i < k; ++i) points << (xMajor ? QPoint(x, y + i) : QPoint(x + i, y));
    if (x == x1 && y == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
  painter_->save();
  painter_->setWorldTransform(QTransform::fromScale(1 / ratio_, 1 / ratio_));
  QPen pen(colour, 0);   // cosmetic: one device pixel per point
  painter_->setPen(pen);
  painter_->drawPoints(points);
  painter_->restore();
}

void Canvas::FrameRect(const Rect& r) {
  if (r.IsEmpty()) return;
  // Four one-pixel edges in the brush colour; the corners are filled twice.
  FillRect({r.left, r.top, r.right, r.top + 1});
  FillRect({r.left, r.bottom - 1, r.right, r.bottom});
  FillRect({r.left, r.top, r.left + 1, r.bottom});
  FillRect({r.right - 1, r.top, r.right, r.bottom});
}

void Canvas::Rectangle(const Rect& r) {
  if (r.IsEmpty()) return;
  if (pen.style == PenStyle::Clear) {
    // No outline: the fill stops one pixel short, as the platform's does.
    if (brush.style != BrushStyle::Clear) FillRect({r.left, r.top, r.right - 1, r.bottom - 1});
    return;
  }
  // A width below 1 counts as 1.
  const int w = std::max(1, pen.width);
  // The fill lies inside the outline, inset by the pen's width on each side.
  if (brush.style != BrushStyle::Clear) FillRect(r.Inflate(-w, -w));
  // Only one-pixel pens draw dashed outlines, through Polyline around the inner corners. PlotLine
  // restarts the pattern for each side.
  const bool patterned = w == 1 && !PatternOf(pen.style).empty();
  if (patterned) {
    std::vector<Point> pts{{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1},
                           {r.left, r.bottom - 1}, {r.left, r.top}};
    Polyline(pts);
    return;
  }
  const Colour c = pen.color;
  // Four solid bands, each w wide, clamped to r, so a pen wider than half the box stays inside it.
  FillRect({r.left, r.top, r.right, std::min(r.bottom, r.top + w)}, c);
  FillRect({r.left, std::max(r.top, r.bottom - w), r.right, r.bottom}, c);
  FillRect({r.left, r.top, std::min(r.right, r.left + w), r.bottom}, c);
  FillRect({std::max(r.left, r.right - w), r.top, r.right, r.bottom}, c);
}

void Canvas::PlotLine(Point a, Point b, bool includeEnd) {
  if (pen.style == PenStyle::Clear) return;
  Prepare();
  // Qt draws wide pens with flat caps; includeEnd and the pattern play no part there.
  if (pen.width > 1) {
    QPen qp(ToQColor(pen.color), pen.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter_->setPen(qp);
    painter_->drawLine(QPoint(a.x, a.y), QPoint(b.x, b.y));
    return;
  }
  // Bresenham, so that the pixels (and the excluded end point) are exact.
  const std::vector<int> pattern = PatternOf(pen.style);
  // Whole ratios: the pixels the pattern draws and those it leaves to the
  // background. Fractional ones: the pixels in drawing order, cut where the
  // pattern turns on or off.
  QPolygon on, off;
  std::vector<std::pair<std::vector<Point>, bool>> runs;
  int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy, x = a.x, y = a.y;
  size_t seg = 0;
  // Pixels left in the current pattern segment.
  int left = pattern.empty() ? 0 : pattern[0];
  for (;;) {
    const bool atEnd = x == b.x && y == b.y;
    // When the end is excluded, LineTo and Polyline leave the last pixel to the next segment.
    if (atEnd && !includeEnd) break;
    const bool drawn = pattern.empty() || seg % 2 == 0;
    if (fractional_) {
      // A new run starts whenever the pixels switch between drawn and left out.
      if (runs.empty() || runs.back().second != drawn) runs.push_back({{}, drawn});
      runs.back().first.push_back({x, y});
    } else if (drawn) {
      on << QPoint(x, y);
    } else {
      off << QPoint(x, y);
    }
    // The pattern counts every pixel, the left-out ones included: with Dot {3, 3}, pixels 0-2 are
    // drawn, 3-5 are left out, and 6-8 are drawn.
    if (!pattern.empty() && --left == 0) {
      seg = (seg + 1) % pattern.size();
      left = pattern[seg];
    }
    if (atEnd) break;
    const int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
  if (fractional_) {
    // Each stretch of the pattern as one continuous device line: single
    // logical points would be squares of 1 and 2 device pixels in turn.
    for (const auto& [run, drawn] : runs) {
      if (drawn) PlotDeviceRun(run, ToQColor(pen.color));
      else if (bkMode == BkMode::Opaque) PlotDeviceRun(run, ToQColor(bkColor));
    }
    return;
  }
  painter_->setPen(QPen(ToQColor(pen.color), 1));
  painter_->drawPoints(on);
  // Left-out pixels take the background colour only in opaque mode; in transparent mode they stay
  // untouched.
  if (!off.isEmpty() && bkMode == BkMode::Opaque) {
    painter_->setPen(QPen(ToQColor(bkColor), 1));
    painter_->drawPoints(off);
  }
}

void Canvas::LineTo(int x, int y) {
  // The pen position moves even when the pen is clear.
  PlotLine(penPos_, {x, y}, false);
  penPos_ = {x, y};
}

void Canvas::Polyline(const std::vector<Point>& points) {
  // Each segment leaves out its end, where the next one starts, so shared corners are drawn once
  // and the final point not at all.
  for (size_t i = 1; i < points.size(); ++i) PlotLine(points[i - 1], points[i], false);
  if (!points.empty()) penPos_ = points.back();
}

void Canvas::Polygon(const std::vector<Point>& points) {
  // Fewer than two points draw nothing.
  if (points.size() < 2) return;
  Prepare();
  QPolygon poly;
  for (const Point& p : points) poly << QPoint(p.x, p.y);
  if (pen.style == PenStyle::Clear)
    painter_->setPen(Qt::NoPen);
  else
    painter_->setPen(QPen(ToQColor(pen.color), std::max(1, pen.width)));
  painter_->setBrush(brush.style == BrushStyle::Clear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush.color)));
  painter_->drawPolygon(poly, Qt::WindingFill);
}

void Canvas::Ellipse(const Rect& box) {
  if (box.IsEmpty()) return;
  Prepare();
  painter_->setBrush(brush.style == BrushStyle::Clear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush.color)));
  if (pen.style == PenStyle::Clear) {
    painter_->setPen(Qt::NoPen);
    painter_->drawEllipse(QRect(box.left, box.top, box.Width(), box.Height()));
  } else {
    painter_->setPen(QPen(ToQColor(pen.color), std::max(1, pen.width)));
    // A stroked box covers its size plus the pen: one less keeps it inside.
    painter_->drawEllipse(QRect(box.left, box.top, box.Width() - 1, box.Height() - 1));
  }
}

void Canvas::DrawFocusRect(const Rect& r) {
  if (r.IsEmpty()) return;
  Prepare();
  // XOR with white flips every other pixel of the frame, so drawing the same rectangle twice
  // restores it.
  painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  auto dot = [&](int x, int y) {
    // Pixels where x + y is even, a checkerboard in logical coordinates.
    if (((x + y) & 1) == 0) painter_->fillRect(QRect(x, y, 1, 1), Qt::white);
  };
  for (int x = r.left; x < r.right; ++x) {
    dot(x, r.top);
    // For a rectangle one pixel high the bottom row is the top row, so it is not flipped a second
    // time.
    if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    dot(r.left, y);
    if (r.right - 1 > r.left) dot(r.right - 1, y);
  }
  painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Canvas::InvertRect(const Rect& r) {
  if (r.IsEmpty()) return;
  Prepare();
  // NotDestination inverts what is there; the fill colour plays no part.
  painter_->setCompositionMode(QPainter::RasterOp_NotDestination);
  painter_->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), Qt::black);
  painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Canvas::SetPixel(int x, int y, Colour c) { FillRect({x, y, x + 1, y + 1}, c); }

Colour Canvas::GetPixel(int x, int y) const {
  // Non-image devices and points outside the image answer black.
  if (!image_) return clBlack;
  // The centre of the logical pixel in device pixels: at ratio 1.5, x 3 gives floor(5.25) = 5.
  const int dx = static_cast<int>(std::floor((x - origin_.x + 0.5) * ratio_)),
            dy = static_cast<int>(std::floor((y - origin_.y + 0.5) * ratio_));
  if (!image_->valid(dx, dy)) return clBlack;
  const QRgb p = image_->pixel(dx, dy);
  return Rgb(qRed(p), qGreen(p), qBlue(p));
}

// r shrinks by one each ring and comes back to the caller inset by the rings drawn; it stops early
// once r is empty.
void Canvas::Frame3D(Rect& r, Colour topLeft, Colour bottomRight, int width) {
  for (int i = 0; i < width && !r.IsEmpty(); ++i) {
    // The top-left colour stops one short of the far corners, which the bottom-right colour
    // covers.
    FillRect({r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillRect({r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    FillRect({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    FillRect({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    r = r.Inflate(-1, -1);
  }
}

// --------------------------------------------------------------------- text

std::vector<int> Canvas::Advances(std::u16string_view text, const int* dx) const {
  std::vector<int> adv;
  // Given widths are used as they are, with no charExtra or justification, and dx must hold
  // text.size() entries.
  if (dx) {
    adv.assign(dx, dx + text.size());
    return adv;
  }
  adv = CharAdvances(font, text);
  int breaksLeft = justifyBreaks_, extraLeft = justifyExtra_;
  for (size_t i = 0; i < adv.size(); ++i) {
    // The second half of a surrogate pair gets no extra, so a pair is widened once.
    if (IsLowSurrogate(text[i]) && i > 0 && IsHighSurrogate(text[i - 1])) continue;
    adv[i] += charExtra;
    if (text[i] == u' ' && breaksLeft > 0) {
      // The remainder goes to the first breaks.
      const int add = extraLeft >= 0 ? (extraLeft + breaksLeft - 1) / breaksLeft : extraLeft / breaksLeft;
      adv[i] += add;
      extraLeft -= add;
      --breaksLeft;
    }
  }
  return adv;
}

Size Canvas::TextExtent(std::u16string_view text) const {
  int w = 0;
  // The width includes spacing and justification; the height comes from the font, not from the
  // text.
  for (int a : Advances(text, nullptr)) w += a;
  return {w, GetTextMetrics(font).height};
}

Size Canvas::TextExtent(std::string_view utf8) const { return TextExtent(Utf8ToUtf16(utf8)); }

void Canvas::DrawGlyphs(int x, int baseline, std::u16string_view text, const std::vector<int>& adv) {
  const QColor colour = ToQColor(font.color);
  // This backend draws each non-blank character as a box one pixel narrower than its advance and
  // as tall as the font.
  if (CurrentFontBackend() == FontBackend::FixedMetric) {
    const TextMetrics tm = GetTextMetrics(font);
    int cx = x;
    for (size_t i = 0; i < text.size(); ++i) {
      const bool low = IsLowSurrogate(text[i]) && i > 0 && IsHighSurrogate(text[i - 1]);
      if (!low && !IsBlank(text[i]) && adv[i] > 1)
        painter_->fillRect(QRect(cx, baseline - tm.ascent, adv[i] - 1, tm.height), colour);
      cx += adv[i];
    }
    return;
  }
  painter_->setFont(ToQFont(font));
  painter_->setPen(colour);
  // Each glyph is scaled about its own starting point, so advances stay unscaled.
  const double xScale = FontHorizontalScale(font);
  int cx = x;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (IsLowSurrogate(u) && i > 0 && IsHighSurrogate(text[i - 1])) {
      cx += adv[i];
      continue;
    }
    if (!IsBlank(u)) {
      // A surrogate pair is drawn as one glyph; its low half is skipped above but still advances
      // the pen.
      QString glyph = (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
                          ? QString::fromUtf16(&text[i], 2)
                          : QString(QChar(u));
      if (xScale != 1.0) {
        painter_->save();
        painter_->translate(cx, baseline);
        painter_->scale(xScale, 1.0);
        painter_->drawText(QPoint(0, 0), glyph);
        painter_->restore();
      } else {
        painter_->drawText(QPoint(cx, baseline), glyph);
      }
    } else if (font.underline || font.strikeOut) {
      // Blanks draw no glyph but keep the line under them unbroken.
      painter_->drawText(QPoint(cx, baseline), QString(QChar(u' ')));
    }
    cx += adv[i];
  }
}

void Canvas::ExtTextOut(int x, int y, unsigned options, const Rect* rect, std::u16string_view text,
                        const int* dx) {
  Prepare(true);
  // Filled before the empty-text return and outside the clip set below.
  if ((options & ETO_OPAQUE) && rect && !rect->IsEmpty())
    painter_->fillRect(QRect(rect->left, rect->top, rect->Width(), rect->Height()), ToQColor(bkColor));
  if (text.empty()) return;
  const std::vector<int> adv = Advances(text, dx);
  int total = 0;
  for (int a : adv) total += a;
  const TextMetrics tm = GetTextMetrics(font);

  painter_->save();
  // Narrows the canvas clip to rect for this text only; the restore undoes it.
  if ((options & ETO_CLIPPED) && rect)
    painter_->setClipRect(QRect(rect->left, rect->top, rect->Width(), rect->Height()), Qt::IntersectClip);
  // Reference point to (0, 0) and the escapement as a rotation about it.
  painter_->translate(x, y);
  // Escapement is in tenths of a degree, and its sign is flipped for Qt's rotation.
  if (font.escapement != 0) painter_->rotate(-font.escapement / 10.0);
  int left = 0;
  // TA_CENTER is tested as a whole mask before TA_RIGHT, so a value holding both bits counts as
  // centred.
  if ((textAlign & TA_CENTER) == TA_CENTER)
    left = -total / 2;
  else if (textAlign & TA_RIGHT)
    left = -total;
  int top = 0;
  // Baseline is tested the same way before bottom; with neither, y is the top of the cell.
  if ((textAlign & TA_BASELINE) == TA_BASELINE)
    top = -tm.ascent;
  else if (textAlign & TA_BOTTOM)
    top = -tm.height;
  // Text wholly outside an explicit clip is not drawn at all: a printed page
  // (and the text layer of a PDF) must not carry lines clipped away.
  if (clip_ && font.escapement == 0) {
    const int pad = tm.height;   // italic overhang and glyphs reaching past their cells
    // The box is in device terms, like clip_; the test applies only to unrotated text.
    const QRect box(x + left - origin_.x - pad, y + top - origin_.y, total + 2 * pad, tm.height);
    if (!clip_->intersects(box)) {
      painter_->restore();
      return;
    }
  }
  // The background covers the text cell in the text's own coordinates, rotation included.
  if (bkMode == BkMode::Opaque) painter_->fillRect(QRect(left, top, total, tm.height), ToQColor(bkColor));
  DrawGlyphs(left, top + tm.ascent, text, adv);
  painter_->restore();
}

void Canvas::TextOut(int x, int y, std::u16string_view text) {
  const BkMode mode = bkMode;
  const Colour bk = bkColor;
  // The background comes from the brush for this call only; bkMode and bkColor are put back
  // afterward.
  bkMode = brush.style == BrushStyle::Clear ? BkMode::Transparent : BkMode::Opaque;
  bkColor = brush.color;
  ExtTextOut(x, y, 0, nullptr, text);
  bkMode = mode;
  bkColor = bk;
  // The pen moves to the text's end on the same y, whatever the alignment.
  penPos_ = {x + TextExtent(text).cx, y};
}

void Canvas::TextOut(int x, int y, std::string_view utf8) { TextOut(x, y, std::u16string_view(Utf8ToUtf16(utf8))); }

void Canvas::TextRect(const Rect& r, int x, int y, std::string_view utf8) {
  const BkMode mode = bkMode;
  const Colour bk = bkColor;
  // The text is always clipped to r; a brush that is not clear also fills r.
  unsigned options = ETO_CLIPPED;
  if (brush.style != BrushStyle::Clear) {
    options |= ETO_OPAQUE;
    bkMode = BkMode::Opaque;
    bkColor = brush.color;
  } else {
    bkMode = BkMode::Transparent;
  }
  ExtTextOut(x, y, options, &r, Utf8ToUtf16(utf8));
  bkMode = mode;
  bkColor = bk;
}

// Returns the height the lines take. With measureOnly it counts lines without drawing.
int Canvas::DrawWrappedText(const Rect& r, std::u16string_view text, bool measureOnly) {
  const int lineHeight = GetTextMetrics(font).height;
  const int width = r.Width();
  int y = r.top;
  size_t pos = 0;
  while (pos < text.size()) {
    // Longest run of whole words that fits; a single long word is cut.
    size_t end = pos, lastBreak = std::u16string_view::npos;
    int w = 0;
    while (end < text.size() && text[end] != u'\n') {
      const int a = CharAdvance(font, text[end]);
      // At least one character goes on each line even if it is wider than r, so the loop always
      // moves on.
      if (w + a > width && end > pos) break;
      if (text[end] == u' ') lastBreak = end;
      w += a;
      ++end;
    }
    size_t next = end;
    // When a line runs full, it breaks at its last blank (not one at its start) and drops that
    // blank; with no such blank, the word is cut. A newline is skipped.
    if (end < text.size() && text[end] != u'\n' && lastBreak != std::u16string_view::npos && lastBreak > pos) {
      end = lastBreak;
      next = lastBreak + 1;
    } else if (end < text.size() && text[end] == u'\n') {
      next = end + 1;
    }
    if (!measureOnly) {
      const BkMode mode = bkMode;
      bkMode = BkMode::Transparent;
      ExtTextOut(r.left, y, ETO_CLIPPED, &r, text.substr(pos, end - pos));
      bkMode = mode;
    }
    y += lineHeight;
    pos = next;
  }
  // "ab\n" gives one line, and "\n\n" gives two.
  return y - r.top;
}

// ------------------------------------------------------------------- images

void Canvas::Draw(int x, int y, const Bitmap& b) {
  if (b.IsNull()) return;
  Prepare();
  painter_->drawImage(QPoint(x, y), b.Image());
}

void Canvas::Copy(int x, int y, const Bitmap& b) {
  if (b.IsNull()) return;
  Prepare();
  // Source mode replaces the pixels, alpha included, instead of blending.
  painter_->setCompositionMode(QPainter::CompositionMode_Source);
  painter_->drawImage(QPoint(x, y), b.Image());
  painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Canvas::DrawPart(const Rect& dest, const Bitmap& b, const Rect& src, bool smooth) {
  if (b.IsNull() || dest.IsEmpty() || src.IsEmpty()) return;
  Prepare();
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  painter_->drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()), b.Image(),
                      QRect(src.left, src.top, src.Width(), src.Height()));
}

void Canvas::StretchDraw(const Rect& dest, const Bitmap& b, bool smooth) {
  DrawPart(dest, b, RectOfSize(0, 0, b.Width(), b.Height()), smooth);
}

void Canvas::Tile(const Rect& r, const Bitmap& b, int originX, int originY) {
  if (b.IsNull() || r.IsEmpty()) return;
  const int w = b.Width(), h = b.Height();
  // First tile at or before the rectangle's near edges.
  auto start = [](int origin, int edge, int size) {
    // The first tile at or before the edge: origin 5, edge 12, size 4 gives 9; origin 21 gives 13,
    // which the loop below brings back to 9.
    int s = origin - ((origin - edge) / size) * size;
    while (s > edge) s -= size;
    return s;
  };
  const int x0 = start(originX, r.left, w), y0 = start(originY, r.top, h);
  // Save and Restore confine the clip to r for the tiles only.
  Save();
  IntersectClipRect(r);
  Prepare();
  for (int y = y0; y < r.bottom; y += h)
    for (int x = x0; x < r.right; x += w) painter_->drawImage(QPoint(x, y), b.Image());
  Restore();
}

}  // namespace platform
