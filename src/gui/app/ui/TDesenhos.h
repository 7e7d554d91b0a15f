#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace qm::gui {

// The program's pictures, drawn rather than shipped: the message icons, the
// language flags, the product mark and the toolbar icons. Drawing keeps the
// pictures sharp at any size and the tree free of binary files.
class TDesenhos {
 public:
  // Icon of a message kind, 1 to 6; a null pixmap for any other kind.
  static QPixmap iconeMensagem(int tipoMSG, int lado = 80);
  // Flag of a language code ("pt-br", "en", "es", "zh-cn").
  static QPixmap bandeira(const QString& codigo, int lado = 105);
  static QPixmap logo(int lado);
  // A round glyph icon for a toolbar button.
  static QIcon iconeBotao(const QString& glifo, const QColor& cor);
};

}  // namespace qm::gui
