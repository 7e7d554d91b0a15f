/*
 * Draws every picture with QPainter into a transparent square pixmap from blank, so callers get a
 * fixed-size image without image files. messageIcon and buttonIcon share glyphCircle. flag draws
 * each known code inside a 3:2 band centred vertically in the square, and star supplies the
 * polygons for one of the flags.
 */
#include "app/ui/TPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace qm::gui {

namespace {

QPixmap blank(int w, int h) {
  QPixmap pm(w, h);
  pm.fill(Qt::transparent);
  return pm;
}

void glyphCircle(QPainter& p, const QRectF& r, const QColor& color, const QString& glyph) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(r);
  QFont f = p.font();
  f.setBold(true);
  // The glyph is 60% of the circle's height: an 80-pixel message icon has a 72-pixel circle and a
  // 43-pixel font (72 × 0.6 = 43.2, truncated).
  f.setPixelSize(static_cast<int>(r.height() * 0.6));
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, glyph);
}

// Ten points alternate between the outer radius and the inner one (0.382 × outer), starting
// straight up at -π/2 and stepping 36 degrees, which gives a five-pointed star.
QPolygonF star(QPointF c, double outer) {
  QPolygonF poly;
  const double inner = outer * 0.382;
  for (int i = 0; i < 10; ++i) {
    const double a = -M_PI / 2 + i * M_PI / 5;
    const double r = (i % 2) ? inner : outer;
    poly << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
  }
  return poly;
}

}  // namespace

QPixmap TPictures::messageIcon(int tipoMSG, int side) {
  struct Kind {
    QColor color;
    const char* glyph;
  };
  static const Kind kinds[] = {
      {QColor(0, 102, 204), "i"},  {QColor(204, 0, 0), "\u2715"}, {QColor(230, 140, 0), "!"},
      {QColor(15, 96, 113), "?"},  {QColor(0, 140, 70), "\u2605"}, {QColor(110, 110, 110), "?"},
  };
  // Kinds 1 to 6 map to kinds[0] to kinds[5], and the circle keeps a 4-pixel margin.
  if (tipoMSG < 1 || tipoMSG > 6) return {};
  QPixmap pm = blank(side, side);
  QPainter p(&pm);
  const Kind& k = kinds[tipoMSG - 1];
  glyphCircle(p, QRectF(4, 4, side - 8, side - 8), k.color, QString::fromUtf8(k.glyph));
  return pm;
}

QPixmap TPictures::flag(const QString& code, int side) {
  // The height is two thirds in integer arithmetic: side 96 gives h = 64, and the translate moves
  // the flag down (96 − 64) / 2 = 16 pixels.
  const int w = side, h = side * 2 / 3;
  QPixmap pm = blank(side, side);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(0, (side - h) / 2.0);
  const QRectF all(0, 0, w, h);
  if (code == "pt-br") {
    p.fillRect(all, QColor(0, 151, 57));
    QPolygonF losango;
    losango << QPointF(w / 2.0, h * 0.1) << QPointF(w * 0.92, h / 2.0) << QPointF(w / 2.0, h * 0.9)
            << QPointF(w * 0.08, h / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(254, 221, 0));
    p.drawPolygon(losango);
    p.setBrush(QColor(1, 33, 105));
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), h * 0.24, h * 0.24);
  } else if (code == "en") {
    p.fillRect(all, QColor(1, 33, 105));
    // Wide white diagonals go down first with narrower red ones over them, then the white cross
    // and the red cross on top, each layer covering the earlier ones.
    p.setPen(QPen(Qt::white, h * 0.2));
    p.drawLine(QPointF(0, 0), QPointF(w, h));
    p.drawLine(QPointF(w, 0), QPointF(0, h));
    p.setPen(QPen(QColor(200, 16, 46), h * 0.07));
    p.drawLine(QPointF(0, 0), QPointF(w, h));
    p.drawLine(QPointF(w, 0), QPointF(0, h));
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(w * 0.42, 0, w * 0.16, h), Qt::white);
    p.fillRect(QRectF(0, h * 0.38, w, h * 0.24), Qt::white);
    p.fillRect(QRectF(w * 0.45, 0, w * 0.10, h), QColor(200, 16, 46));
    p.fillRect(QRectF(0, h * 0.42, w, h * 0.16), QColor(200, 16, 46));
  } else if (code == "es") {
    p.fillRect(all, QColor(170, 21, 27));
    p.fillRect(QRectF(0, h * 0.25, w, h * 0.5), QColor(241, 191, 0));
  } else if (code == "zh-cn") {
    p.fillRect(all, QColor(238, 28, 37));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 0));
    p.drawPolygon(star(QPointF(w * 0.17, h * 0.25), h * 0.15));
    const QPointF small[] = {{w * 0.33, h * 0.1}, {w * 0.4, h * 0.2}, {w * 0.4, h * 0.35}, {w * 0.33, h * 0.45}};
    for (const QPointF& c : small) p.drawPolygon(star(c, h * 0.05));
  }
  // Every code, an unknown one too, gets the grey frame, and an unknown code leaves the band
  // transparent inside it. The half-pixel inset puts the one-pixel line on whole pixels.
  p.setPen(QPen(QColor(200, 200, 200), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
  return pm;
}

QPixmap TPictures::logo(int side) {
  QPixmap pm = blank(side, side);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(15, 96, 113));
  p.drawRoundedRect(QRectF(0, 0, side, side), side * 0.18, side * 0.18);
  // Three sheets fanned out: many files in, one file out.
  const QColor sheets[] = {QColor(128, 255, 0), QColor(255, 255, 255), QColor(254, 221, 0)};
  for (int i = 0; i < 3; ++i) {
    p.save();
    // Each sheet is rotated by -20, 0 and 20 degrees about a point low in the middle and drawn
    // above that point, so the three fan out upward.
    p.translate(side / 2.0, side * 0.62);
    p.rotate(-20 + i * 20);
    p.setBrush(sheets[i]);
    p.drawRoundedRect(QRectF(-side * 0.14, -side * 0.42, side * 0.28, side * 0.38), side * 0.03, side * 0.03);
    p.restore();
  }
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(side / 4);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, side * 0.66, side, side * 0.3), Qt::AlignCenter, "Q");
  return pm;
}

QIcon TPictures::buttonIcon(const QString& glyph, const QColor& color) {
  QPixmap pm = blank(32, 32);
  QPainter p(&pm);
  // A 28-pixel circle in a 32-pixel pixmap gives a 16-pixel glyph (28 × 0.6 = 16.8, truncated).
  glyphCircle(p, QRectF(2, 2, 28, 28), color, glyph);
  return QIcon(pm);
}

}  // namespace qm::gui
