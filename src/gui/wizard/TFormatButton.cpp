/*
 * Shows an output format as a flat, fixed-size picture button and keeps its accessible name and
 * tool tip in step with that format. setFormat sets the icon, or a transparent square of the same
 * side when the format is null, together with the name; setEmptyName supplies the name used in the
 * null case; event answers tool-tip requests with the catalogue's hint.
 */
#include "wizard/TFormatButton.h"

#include <QHelpEvent>
#include <QToolTip>

#include "app/QtText.h"
#include "engine/formats/TFormatCatalogue.h"
#include "wizard/TFormatPictures.h"

namespace qm::gui {

TFormatButton::TFormatButton(const TFormat* format, int side, QWidget* parent) : QToolButton(parent), FSide(side) {
  setAutoRaise(true);
  setIconSize(QSize(side, side));
  // The 8 extra pixels frame the icon: a side of 48 gives a 56 by 56 button.
  setFixedSize(side + 8, side + 8);
  setCursor(Qt::PointingHandCursor);
  // The format combo is the keyboard's way to the same choice.
  setFocusPolicy(Qt::NoFocus);
  setFormat(format);
}

void TFormatButton::setFormat(const TFormat* format) {
  FFormat = format;
  if (FFormat) {
    setIcon(QIcon(TFormatPictures::picture(*FFormat, FSide)));
  } else {
    // A transparent square of the same side keeps the button's size and layout unchanged while no
    // format is shown.
    QPixmap vazio(FSide, FSide);
    vazio.fill(Qt::transparent);
    setIcon(QIcon(vazio));
  }
  setAccessibleName(FFormat ? hint() : FNomeVazio);
}

void TFormatButton::setEmptyName(const QString& nome) {
  FNomeVazio = nome;
  if (!FFormat) setAccessibleName(FNomeVazio);
}

QString TFormatButton::hint() const { return FFormat ? toQ(TFormatCatalogue::hint(*FFormat)) : QString(); }

bool TFormatButton::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* he = static_cast<QHelpEvent*>(e);
    if (FFormat)
      QToolTip::showText(he->globalPos(), hint(), this);
    else
      QToolTip::hideText();
    // Returning true marks the tool tip handled, so the base class shows nothing of its own.
    return true;
  }
  return QToolButton::event(e);
}

}  // namespace qm::gui
