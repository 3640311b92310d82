/*
 * Renders a widget into an ARGB image and probes the pixels, for tests. The probes share Area,
 * which clamps a rectangle to the image (empty meaning the whole image), and two scanners:
 * CountWhere counts the pixels that pass a predicate, and BoundsWhere returns their bounding box.
 * Colour comparisons drop alpha through Plain. DarkPalette builds a fixed dark scheme from literal
 * colours.
 */
#include "platform/widgets/render.h"

#include <QWidget>

#include <climits>

namespace platform {

QImage RenderToImage(QWidget* widget) {
  if (!widget) return {};
  widget->ensurePolished();
  QImage image(widget->size(), QImage::Format_ARGB32);
  if (image.isNull()) return image;
  // Magenta marks pixels the widget never painted; they stay magenta in the result.
  image.fill(Qt::magenta);
  // An empty QRegion renders the whole widget. Only DrawChildren is passed, so render itself does
  // not draw the window background, and unpainted areas keep the magenta.
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

Colour ColourAt(const QImage& image, int x, int y) {
  // Coordinates outside the image give clNone rather than a read past the pixels.
  if (!image.valid(x, y)) return clNone;
  const QRgb p = image.pixel(x, y);
  return Rgb(qRed(p), qGreen(p), qBlue(p));
}

namespace {
Rect Area(const QImage& image, const Rect& r) {
  const Rect all{0, 0, image.width(), image.height()};
  // An empty r means the whole image; otherwise r is cut to the image, so a rectangle partly
  // outside still works.
  return r.IsEmpty() ? all : r.Intersect(all);
}

template <class Pred>
int CountWhere(const QImage& image, const Rect& r, Pred pred) {
  const Rect a = Area(image, r);
  int n = 0;
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x)
      if (pred(image.pixel(x, y))) ++n;
  return n;
}

template <class Pred>
Rect BoundsWhere(const QImage& image, const Rect& r, Pred pred) {
  const Rect a = Area(image, r);
  // The box starts inverted. Each hit widens it with exclusive right and bottom edges, so a single
  // hit at (3,5) gives 3,5,4,6.
  Rect b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  bool any = false;
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x)
      if (pred(image.pixel(x, y))) {
        any = true;
        b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1), std::max(b.bottom, y + 1)};
      }
  // With no hit, an empty Rect is returned instead of the inverted sentinel.
  return any ? b : Rect{};
}

Colour Plain(QRgb p) { return Rgb(qRed(p), qGreen(p), qBlue(p)); }

auto DarkTest(int maxLevel) {
  // All three channels must be at or below maxLevel, and alpha is ignored. With 128, grey
  // (128,128,128) counts but (129,0,0) does not.
  return [maxLevel](QRgb p) { return qRed(p) <= maxLevel && qGreen(p) <= maxLevel && qBlue(p) <= maxLevel; };
}
}  // namespace

int CountColour(const QImage& image, Colour colour, const Rect& r) {
  return CountWhere(image, r, [colour](QRgb p) { return Plain(p) == colour; });
}

Rect BoundsOfColour(const QImage& image, Colour colour, const Rect& r) {
  return BoundsWhere(image, r, [colour](QRgb p) { return Plain(p) == colour; });
}

Rect InkBounds(const QImage& image, Colour background, const Rect& r) {
  return BoundsWhere(image, r, [background](QRgb p) { return Plain(p) != background; });
}

Rect DarkBounds(const QImage& image, const Rect& r, int maxLevel) { return BoundsWhere(image, r, DarkTest(maxLevel)); }

int CountDark(const QImage& image, const Rect& r, int maxLevel) { return CountWhere(image, r, DarkTest(maxLevel)); }

bool ImagesEqual(const QImage& a, const QImage& b, const std::string& diffPath) {
  if (a.size() != b.size()) return false;
  bool equal = true;
  QImage diff(a.size(), QImage::Format_ARGB32);
  diff.fill(Qt::white);
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) {
        equal = false;
        diff.setPixel(x, y, qRgb(255, 0, 0));
      }
  // The diff image is white, with red wherever the pixels differ; it is saved only when there is a
  // difference and a path was given.
  if (!equal && !diffPath.empty()) diff.save(QString::fromStdString(diffPath));
  return equal;
}

QPalette DarkPalette() {
  QPalette p;
  const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe6, 0xe6, 0xe6);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
  p.setColor(QPalette::ToolTipBase, QColor(0x3c, 0x3c, 0x3c));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor(0xff, 0x55, 0x55));
  p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
  p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
  p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
  p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
  p.setColor(QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
  p.setColor(QPalette::Highlight, QColor(0x2f, 0x65, 0xca));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
  p.setColor(QPalette::LinkVisited, QColor(0xc0, 0x8c, 0xff));
  const QColor disabled(0x80, 0x80, 0x80);
  // The disabled text roles get a mid grey, so disabled controls read dimmer than the light text
  // around them.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

}  // namespace platform
