#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace qm::gui {

// The program's pictures, drawn rather than shipped: the message icons, the
// language flags, the product mark and the toolbar icons. Drawing keeps the
// pictures sharp at any size and the tree free of binary files.
class TPictures {
 public:
  // Icon of a message kind, 1 to 6; a null pixmap for any other kind.
  static QPixmap messageIcon(int tipoMSG, int side = 80);
  // Flag of a language code ("pt-br", "en", "es", "zh-cn").
  static QPixmap flag(const QString& code, int side = 105);
  static QPixmap logo(int side);
  // A round glyph icon for a toolbar button.
  static QIcon buttonIcon(const QString& glyph, const QColor& color);
};

}  // namespace qm::gui
