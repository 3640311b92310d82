/*
 * Paints the program's pictures with QPainter on a transparent 24-pixel square: ActionImage picks
 * a drawing by its enum value, and NavigationImage draws a gradient arrow or reuses the verify
 * picture. The helpers work in fixed pixel coordinates sized for that square, and several pictures
 * share pieces (sheet, tick, curve, badge, cylinder).
 */
#include "workbench/actionimages.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace workbench {

namespace {

// A new QImage's pixels are undefined, so the image is filled transparent first, and whatever a
// drawing leaves unpainted stays see-through.
QImage Blank(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Edge colour shared by the drawings, so their outlines match.
const QColor kOutline(0x2b, 0x3a, 0x55);

// A page whose top-right corner is cut diagonally by fold units; for r = (3.5, 1.5, 15, 20) the
// cut runs from (13.5, 1.5) to (18.5, 6.5).
void Sheet(QPainter& p, const QRectF& r, const QColor& fill) {
  QPainterPath path;
  const qreal fold = 5;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(QPen(kOutline, 1));
  p.setBrush(fill);
  p.drawPath(path);
  // These two crease lines close the cut corner into a small triangle, the turned-down flap.
  p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
  p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// A check mark through the left edge at 55% of r's height, the bottom at 38% of its width, and the
// top-right corner; for r = (9, 12, 12, 9): (9, 16.95), (13.56, 21), (21, 12).
void Tick(QPainter& p, const QRectF& r, const QColor& colour, qreal width) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(r.left(), r.top() + r.height() * 0.55);
  path.lineTo(r.left() + r.width() * 0.38, r.bottom());
  path.lineTo(r.right(), r.top());
  p.drawPath(path);
}

// A few points on a rising curve, for the fit pictures.
void Curve(QPainter& p) {
  p.setPen(QPen(QColor(0x1c, 0x6e, 0x3a), 2));
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(3, 19);
  path.cubicTo(9, 18, 13, 12, 20, 4);
  p.drawPath(path);
  // With the pen off, the dots are filled discs without outline, drawn after the line so they lie
  // over it.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x8a, 0x1c, 0x1c));
  for (QPointF pt : {QPointF(4, 16), QPointF(9, 17), QPointF(13, 11), QPointF(17, 8)}) p.drawEllipse(pt, 1.6, 1.6);
}

// A disc in the bottom-right corner (centre 17.5, radius 5.5, so it spans 12 to 23) with a white
// minus bar; plus adds the upright bar to make a plus sign.
void Badge(QPainter& p, const QColor& colour, bool plus) {
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(colour);
  p.drawEllipse(QPointF(17.5, 17.5), 5.5, 5.5);
  p.setPen(QPen(Qt::white, 2));
  p.drawLine(QPointF(14.5, 17.5), QPointF(20.5, 17.5));
  if (plus) p.drawLine(QPointF(17.5, 14.5), QPointF(17.5, 20.5));
}

void Cylinder(QPainter& p, const QRectF& r, const QColor& fill) {
  // e is the height of the end ellipses; the sides run from e/2 below the top to e/2 above the
  // bottom, meeting the ellipses at their widest points.
  const qreal e = 4;
  p.setPen(QPen(kOutline, 1));
  p.setBrush(fill);
  QPainterPath body;
  body.moveTo(r.left(), r.top() + e / 2);
  body.lineTo(r.left(), r.bottom() - e / 2);
  // arcTo takes degrees: starting at 180 (the left end) and sweeping 180 counter-clockwise traces
  // the lower half of the bottom ellipse.
  body.arcTo(QRectF(r.left(), r.bottom() - e, r.width(), e), 180, 180);
  body.lineTo(r.right(), r.top() + e / 2);
  body.closeSubpath();
  p.drawPath(body);
  // The lid is drawn last, over the body, 30% lighter than the fill.
  p.setBrush(fill.lighter(130));
  p.drawEllipse(QRectF(r.left(), r.top(), r.width(), e));
  // drawArc counts in sixteenths of a degree, hence the factor 16; lower half-arcs at one and two
  // thirds of the height mark the stacked records.
  p.setBrush(Qt::NoBrush);
  for (qreal y : {r.top() + r.height() / 3, r.top() + 2 * r.height() / 3})
    p.drawArc(QRectF(r.left(), y - e / 2, r.width(), e), 180 * 16, 180 * 16);
}

void DrawDisk(QPainter& p) {
  p.setPen(QPen(kOutline, 1));
  p.setBrush(QColor(0x3b, 0x5f, 0xa8));
  p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 2, 2);
  p.setBrush(QColor(0xf4, 0xf4, 0xf0));
  p.drawRect(QRectF(6.5, 2.5, 11, 7));
  p.setBrush(QColor(0x20, 0x2a, 0x3a));
  p.drawRect(QRectF(13.5, 3.5, 2, 5));
  p.setBrush(QColor(0xdd, 0xe4, 0xf0));
  p.drawRect(QRectF(5.5, 13.5, 13, 8));
  p.setPen(QPen(QColor(0x9a, 0xa6, 0xb8), 1));
  p.drawLine(QPointF(7.5, 16.5), QPointF(16.5, 16.5));
  p.drawLine(QPointF(7.5, 19), QPointF(16.5, 19));
}

// The tick's box reaches past the sheet's right edge (21 against 18.5), so the tick overlaps the
// page's bottom-right corner.
void DrawTickedSheet(QPainter& p) {
  Sheet(p, QRectF(3.5, 1.5, 15, 20), QColor(0xfb, 0xfb, 0xf6));
  p.setPen(QPen(QColor(0xa8, 0xb0, 0xbc), 1));
  for (qreal y : {6.5, 9.5, 12.5}) p.drawLine(QPointF(6.5, y), QPointF(15.5, y));
  Tick(p, QRectF(9, 12, 12, 9), QColor(0x1f, 0x8a, 0x3b), 3);
}

void DrawSheetAndCatalog(QPainter& p) {
  Sheet(p, QRectF(1.5, 1.5, 11, 14), QColor(0xfb, 0xfb, 0xf6));
  p.setPen(QPen(QColor(0xa8, 0xb0, 0xbc), 1));
  for (qreal y : {5.5, 8.5, 11.5}) p.drawLine(QPointF(3.5, y), QPointF(9.5, y));
  p.setPen(QPen(kOutline, 1));
  p.setBrush(QColor(0xd9, 0x8c, 0x1f));
  p.drawRect(QRectF(9.5, 9.5, 12, 12));
  p.setBrush(QColor(0x8f, 0x55, 0x0c));
  p.drawRect(QRectF(9.5, 9.5, 3, 12));
  p.setPen(QPen(Qt::white, 1));
  p.drawLine(QPointF(14.5, 13.5), QPointF(19.5, 13.5));
  p.drawLine(QPointF(14.5, 16.5), QPointF(19.5, 16.5));
}

void DrawEnvelope(QPainter& p) {
  p.setPen(QPen(kOutline, 1));
  p.setBrush(QColor(0xf6, 0xf1, 0xe0));
  p.drawRect(QRectF(1.5, 5.5, 21, 14));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(1.5, 5.5), QPointF(12, 13.5));
  p.drawLine(QPointF(22.5, 5.5), QPointF(12, 13.5));
  p.setPen(QPen(QColor(0x3b, 0x5f, 0xa8), 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(15, 21), QPointF(22, 21));
}

void DrawArrowIntoDatabase(QPainter& p) {
  Cylinder(p, QRectF(4.5, 10.5, 15, 12), QColor(0x6f, 0x8f, 0xc9));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1f, 0x8a, 0x3b));
  // Drawn after the cylinder, so the arrow's tip at (12, 13) lies over the lid, whose ellipse
  // spans 10.5 to 14.5.
  QPolygonF arrow({QPointF(9, 1), QPointF(15, 1), QPointF(15, 6), QPointF(19, 6), QPointF(12, 13),
                   QPointF(5, 6), QPointF(9, 6)});
  p.drawPolygon(arrow);
}

void DrawCompressorWithGauge(QPainter& p) {
  p.setPen(QPen(kOutline, 1));
  p.setBrush(QColor(0x9c, 0xa7, 0xb5));
  p.drawRoundedRect(QRectF(2.5, 8.5, 14, 11), 3, 3);
  p.setBrush(QColor(0x6b, 0x76, 0x85));
  p.drawRect(QRectF(4.5, 19.5, 10, 3));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(17.5, 7.5), 5.5, 5.5);
  p.setPen(QPen(QColor(0xc0, 0x2b, 0x2b), 1.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(17.5, 7.5), QPointF(20.5, 4.5));
}

void DrawQuestionMark(QPainter& p) {
  p.setPen(QPen(kOutline, 1));
  p.setBrush(QColor(0x3b, 0x7d, 0xd8));
  p.drawEllipse(QPointF(12, 12), 10, 10);
  QFont font("DejaVu Sans");
  // A pixel size, not a point size, so the mark's height is fixed within the 24-pixel image.
  font.setPixelSize(15);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, "?");
}

void DrawAction(QPainter& p, TActionImage which) {
  switch (which) {
    case TActionImage::Save:   // save: a disk
      DrawDisk(p);
      break;
    case TActionImage::Verify:   // verify: a sheet with a tick
      DrawTickedSheet(p);
      break;
    case TActionImage::AddFit:   // add fit
      Curve(p);
      Badge(p, QColor(0x1f, 0x8a, 0x3b), true);
      break;
    case TActionImage::RemoveFit:   // remove fit
      Curve(p);
      Badge(p, QColor(0xc0, 0x2b, 0x2b), false);
      break;
    case TActionImage::Build:   // build: a sheet turned into a bound catalog
      DrawSheetAndCatalog(p);
      break;
    case TActionImage::Send:   // send: an envelope
      DrawEnvelope(p);
      break;
    case TActionImage::Install:   // install: an arrow into the database
      DrawArrowIntoDatabase(p);
      break;
    case TActionImage::Try:   // try: a compressor with a gauge needle
      DrawCompressorWithGauge(p);
      break;
    case TActionImage::Help:   // help: a question mark in a circle
      DrawQuestionMark(p);
      break;
    case TActionImage::Database:   // database: a stack of records
      Cylinder(p, QRectF(3.5, 2.5, 17, 19), QColor(0xd9, 0x8c, 0x1f));
      break;
    // Any other value draws nothing, leaving the transparent image from Blank.
    default:
      break;
  }
}

}  // namespace

QImage ActionImage(TActionImage which) {
  QImage image = Blank(kActionImageSize);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  DrawAction(p, which);
  return image;
}

QImage NavigationImage(TNavigationImage which) {
  QImage image = Blank(kActionImageSize);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (which == TNavigationImage::Verify) {
    DrawAction(p, TActionImage::Verify);
    return image;
  }
  // A vertical gradient over the full 24 pixels, light blue at the top to dark blue at the bottom.
  QLinearGradient fill(0, 0, 0, 24);
  fill.setColorAt(0, QColor(0x6f, 0x9b, 0xe0));
  fill.setColorAt(1, QColor(0x2c, 0x58, 0xa8));
  p.setPen(QPen(kOutline, 1));
  p.setBrush(fill);
  QPolygonF arrow;
  // Next is Previous mirrored about x = 12 (x becomes 24 - x), so every value other than Previous
  // and Verify gets the right-pointing arrow.
  if (which == TNavigationImage::Previous)
    arrow << QPointF(2.5, 12) << QPointF(12.5, 2.5) << QPointF(12.5, 8) << QPointF(21.5, 8) << QPointF(21.5, 16)
          << QPointF(12.5, 16) << QPointF(12.5, 21.5);
  else
    arrow << QPointF(21.5, 12) << QPointF(11.5, 2.5) << QPointF(11.5, 8) << QPointF(2.5, 8) << QPointF(2.5, 16)
          << QPointF(11.5, 16) << QPointF(11.5, 21.5);
  p.drawPolygon(arrow);
  return image;
}

}  // namespace workbench
