#include "wizard/TFormatPictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/QtText.h"
#include "engine/formats/TFormat.h"

namespace qm::gui {

QColor TFormatPictures::color(const TFormat& format) {
  // Colours people tend to associate with each family of files; the names
  // are the ones users see, so the table follows the catalogue's wording.
  struct Cor {
    const char* name;
    QColor color;
  };
  static const Cor cores[] = {
      {"Excel", QColor(33, 115, 70)}, {"Word", QColor(43, 87, 154)}, {"PDF", QColor(200, 30, 30)},
      {"CSV", QColor(0, 128, 128)},   {"JSON", QColor(128, 0, 128)}, {"XML", QColor(204, 102, 0)},
      {"HTML", QColor(227, 76, 38)},  {"TXT", QColor(96, 96, 96)},
  };
  const QString nome = toQ(format.name);
  for (const Cor& c : cores)
    if (nome.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return c.color;
  // Another format: a steady, dark enough colour of its own.
  const uint h = qHash(nome);
  return QColor::fromHsv(static_cast<int>(h % 360), 170, 150);
}

QString TFormatPictures::label(const TFormat& format) {
  QString e = toQ(format.extension());
  if (e.startsWith('.')) e.remove(0, 1);
  return e.toUpper();
}

QPixmap TFormatPictures::picture(const TFormat& format, int side) {
  QPixmap pm(side, side);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  const qreal s = side;
  const qreal left = s * 0.16, right = s * 0.84, top = s * 0.04, bottom = s * 0.96;
  const qreal fold = s * 0.22;
  const QColor cor = color(format);

  // The sheet, its top-right corner folded down.
  QPainterPath sheet;
  sheet.moveTo(left, top);
  sheet.lineTo(right - fold, top);
  sheet.lineTo(right, top + fold);
  sheet.lineTo(right, bottom);
  sheet.lineTo(left, bottom);
  sheet.closeSubpath();
  p.setPen(QPen(cor.darker(130), qMax<qreal>(1.0, s / 40)));
  p.setBrush(Qt::white);
  p.drawPath(sheet);

  QPainterPath dobra;
  dobra.moveTo(right - fold, top);
  dobra.lineTo(right - fold, top + fold);
  dobra.lineTo(right, top + fold);
  dobra.closeSubpath();
  p.setBrush(cor.lighter(160));
  p.drawPath(dobra);

  // A few lines of "text" on the sheet.
  p.setPen(QPen(QColor(190, 190, 190), qMax<qreal>(1.0, s / 32)));
  for (int i = 0; i < 3; ++i) {
    const qreal y = top + fold + s * 0.08 + i * s * 0.08;
    p.drawLine(QPointF(left + s * 0.08, y), QPointF(right - s * 0.08, y));
  }

  // The band with the extension, wider than the sheet so it reads as a label.
  const QRectF band(s * 0.04, s * 0.56, s * 0.92, s * 0.30);
  p.setPen(Qt::NoPen);
  p.setBrush(cor);
  p.drawRoundedRect(band, s * 0.05, s * 0.05);

  const QString texto = label(format);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(qMax(6, static_cast<int>(band.height() * 0.72)));
  // Long extensions shrink to fit the band.
  while (f.pixelSize() > 6 && QFontMetricsF(f).horizontalAdvance(texto) > band.width() * 0.9)
    f.setPixelSize(f.pixelSize() - 1);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(band, Qt::AlignCenter, texto);
  return pm;
}

}  // namespace qm::gui
