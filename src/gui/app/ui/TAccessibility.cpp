#include "app/ui/TAccessibility.h"

#include <QAccessible>
#include <QLineEdit>
#include <QWidget>

namespace qm::gui {

namespace {
// Marks a name this class gave, so that a new tooltip gives a new name.
constexpr const char* kNamedFromText = "qmNamedFromText";
}  // namespace

bool TAccessibility::saysSomething(const QString& name) {
  for (const QChar c : name)
    if (c.isLetterOrNumber()) return true;
  return false;
}

QString TAccessibility::accessibleName(QWidget* w) {
  if (!w) return {};
  QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
  return i ? i->text(QAccessible::Name).trimmed() : QString();
}

void TAccessibility::nameControls(QWidget* window) {
  if (!window) return;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!(w->focusPolicy() & Qt::TabFocus) || w->window() != window) continue;
    const bool ours = w->property(kNamedFromText).toBool();
    if (!ours && saysSomething(accessibleName(w))) continue;
    QString nome = w->toolTip().trimmed();
    if (nome.isEmpty())
      if (auto* e = qobject_cast<QLineEdit*>(w)) nome = e->placeholderText().trimmed();
    if (nome.isEmpty()) continue;
    w->setAccessibleName(nome);
    w->setProperty(kNamedFromText, true);
  }
}

QString TAccessibility::focusFrameRule(const QString& selector) {
  return selector + ":focus { border: 2px solid rgb(15,96,113); border-radius: 3px; }";
}

void TAccessibility::markToolbarFocus(QWidget* toolbar) {
  if (!toolbar) return;
  // A transparent frame of the same width when not focused keeps the button
  // from moving as the focus comes and goes.
  toolbar->setStyleSheet(toolbar->styleSheet() +
                         "QToolButton { border: 2px solid transparent; border-radius: 3px; padding: 1px 4px; }"
                         "QToolButton:hover { background: rgb(229,241,251); }"
                         "QToolButton:pressed { background: rgb(204,228,247); }" +
                         focusFrameRule("QToolButton"));
}

}  // namespace qm::gui
