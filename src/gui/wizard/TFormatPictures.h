#pragma once
#include <QColor>
#include <QPixmap>

namespace qm {
struct TFormat;
}

namespace qm::gui {

// The wizard's pictures of the output formats, drawn rather than shipped: a
// sheet with a folded corner, a band in the format's colour and its
// extension written on the band. Any format of the catalogue gets one; a
// format without a colour of its own gets one made from its name.
class TFormatPictures {
 public:
  static QPixmap picture(const TFormat& format, int side = 48);
  static QColor color(const TFormat& format);
  // The label written on the band: the extension without its dot, in capitals.
  static QString label(const TFormat& format);
};

}  // namespace qm::gui
