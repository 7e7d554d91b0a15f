#pragma once
#include <QString>
#include <QWidget>
#include <string>

#include "core/TFormConfig.h"

namespace qm::gui {

// A window's settings file read from and pushed back into its controls,
// which are found by objectName. The file format is the library's
// TFormConfig; this class knows how each kind of control turns into a value.
class TFormConfigWidgets {
 public:
  void ClearValues() { FValores.ClearValues(); }
  // Stores the value of a named control under its name.
  void SaveControl(QWidget* aControl);
  void SaveValue(const QString& aKey, const QString& AValue);
  QString GetValue(const QString& aKey) const;
  void Commit(const QString& FileName) const;
  // Reads the file and applies every value whose key names a control of
  // AForm (letter case ignored). A missing file changes nothing.
  void LoadConfig(const QString& FileName, QWidget* AForm);

  // The text a control is stored as, and how a stored text is applied.
  static QString valorControle(QWidget* aControl);
  static void aplicarValor(QWidget* aControl, const QString& valor);

  const TFormConfig& valores() const { return FValores; }

 private:
  TFormConfig FValores;
};

}  // namespace qm::gui
