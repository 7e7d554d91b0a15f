#pragma once
#include <QToolButton>

namespace qm {
struct TFormat;
}

namespace qm::gui {

// A clickable picture of an output format in the wizard. Its hint names the
// format ("Excel (.xlsx)"), the same in every language, so it is told on
// demand rather than stored as a translatable tool tip; screen readers get
// it as the button's accessible name.
class TFormatButton : public QToolButton {
  Q_OBJECT
 public:
  TFormatButton(const TFormat* format, int side, QWidget* parent = nullptr);

  // The format shown; null shows an empty frame.
  const TFormat* format() const { return FFormat; }
  void setFormat(const TFormat* format);
  QString hint() const;
  // The accessible name while no format is shown.
  void setEmptyName(const QString& nome);

 protected:
  bool event(QEvent* e) override;

 private:
  const TFormat* FFormat = nullptr;
  int FSide;
  QString FNomeVazio;
};

}  // namespace qm::gui
