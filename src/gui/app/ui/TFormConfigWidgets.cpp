/*
 * Converts between widget states and the text values kept in a TFormConfig, keyed by objectName.
 * valorControle and aplicarValor are the two directions of one mapping per control kind.
 * SaveControl and SaveValue fill the config and Commit writes it out. LoadConfig reads a file and
 * pushes each string value into the matching control of a window.
 */
#include "app/ui/TFormConfigWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

#include "app/QtText.h"

namespace qm::gui {

namespace {

const char* boolText(bool b) { return b ? "True" : "False"; }

// "True"/"False" in any letter case, or a number that is not zero.
bool readsAsTrue(const QString& valor) {
  const QString v = valor.trimmed();
  if (v.compare("true", Qt::CaseInsensitive) == 0) return true;
  bool ok = false;
  const long long n = v.toLongLong(&ok);
  // " TRUE " is true after trimming, "2" and "-1" are true and "0" is false; text like "yes" fails
  // to parse and is false.
  return ok && n != 0;
}

// A radio button that Qt keeps exclusive cannot be unchecked directly.
void setRadio(QRadioButton* r, bool on) {
  const bool exclusive = r->autoExclusive();
  r->setAutoExclusive(false);
  r->setChecked(on);
  r->setAutoExclusive(exclusive);
}

QString memoText(const QString& plain) {
  QString s = plain;
  // Memo text is stored with CRLF line ends, and aplicarValor turns them back into "\n".
  return s.replace('\n', "\r\n");
}

}  // namespace

// Checks run in order and the first kind that matches wins; an unknown kind gives an empty text.
QString TFormConfigWidgets::valorControle(QWidget* c) {
  if (auto* e = qobject_cast<QLineEdit*>(c)) return e->text();
  if (auto* k = qobject_cast<QCheckBox*>(c)) return boolText(k->isChecked());
  if (auto* cb = qobject_cast<QComboBox*>(c)) return cb->currentText();
  if (auto* m = qobject_cast<QPlainTextEdit*>(c)) return memoText(m->toPlainText());
  if (auto* m = qobject_cast<QTextEdit*>(c)) return memoText(m->toPlainText());
  if (auto* r = qobject_cast<QRadioButton*>(c)) return boolText(r->isChecked());
  if (auto* d = qobject_cast<QDateEdit*>(c)) return QLocale().toString(d->date(), QLocale::ShortFormat);
  return {};
}

void TFormConfigWidgets::aplicarValor(QWidget* c, const QString& valor) {
  if (auto* e = qobject_cast<QLineEdit*>(c)) {
    e->setText(valor);
  } else if (auto* k = qobject_cast<QCheckBox*>(c)) {
    k->setChecked(readsAsTrue(valor));
  } else if (auto* cb = qobject_cast<QComboBox*>(c)) {
    for (int i = 0; i < cb->count(); ++i) {
      // The first item equal to the value, ignoring case, is selected; with no match the current
      // selection stays.
      if (cb->itemText(i).compare(valor, Qt::CaseInsensitive) == 0) {
        cb->setCurrentIndex(i);
        break;
      }
    }
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(c)) {
    QString v = valor;
    m->setPlainText(v.replace("\r\n", "\n"));
  } else if (auto* m = qobject_cast<QTextEdit*>(c)) {
    QString v = valor;
    m->setPlainText(v.replace("\r\n", "\n"));
  } else if (auto* r = qobject_cast<QRadioButton*>(c)) {
    // Only "true" in any case checks the radio; numbers such as "1" uncheck it, unlike a checkbox.
    // Checking first clears every other radio with the same parent.
    if (valor.compare("true", Qt::CaseInsensitive) == 0) {
      if (QObject* parent = r->parent()) {
        for (QObject* o : parent->children())
          if (auto* irmao = qobject_cast<QRadioButton*>(o); irmao && irmao != r) setRadio(irmao, false);
      }
      setRadio(r, true);
    } else {
      setRadio(r, false);
    }
  }
  // Date pickers are stored for reference only; other controls carry nothing.
}

void TFormConfigWidgets::SaveControl(QWidget* aControl) {
  // Unnamed controls are skipped, because the name is the key.
  if (!aControl || aControl->objectName().isEmpty()) return;
  FValores.SaveValue(fromQ(aControl->objectName()), fromQ(valorControle(aControl)));
}

void TFormConfigWidgets::SaveValue(const QString& aKey, const QString& AValue) {
  FValores.SaveValue(fromQ(aKey), fromQ(AValue));
}

QString TFormConfigWidgets::GetValue(const QString& aKey) const { return toQ(FValores.GetValue(fromQ(aKey))); }

void TFormConfigWidgets::Commit(const QString& FileName) const { FValores.Commit(fromQ(FileName)); }

void TFormConfigWidgets::LoadConfig(const QString& FileName, QWidget* AForm) {
  if (!FValores.LoadFile(fromQ(FileName))) return;
  // With no window given, the active window receives the values; with neither, the file is still
  // loaded into FValores but nothing is applied.
  if (!AForm) AForm = QApplication::activeWindow();
  if (!AForm) return;
  const QList<QWidget*> controles = AForm->findChildren<QWidget*>();
  for (const auto& [key, value] : FValores.values().items()) {
    // Non-string values are skipped. A key such as "edtNome" reaches a control named "EDTNOME",
    // and only the first matching control gets it.
    if (!value.is_string()) continue;
    const QString nome = toQ(key);
    for (QWidget* c : controles) {
      if (c->objectName().compare(nome, Qt::CaseInsensitive) != 0) continue;
      aplicarValor(c, toQ(value.get<std::string>()));
      break;
    }
  }
}

}  // namespace qm::gui
