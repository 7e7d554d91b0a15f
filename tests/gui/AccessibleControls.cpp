/*
 * Walks every descendant once, keeping those whose top window is `window` and whose focus policy
 * includes Tab. It drops any that forward focus to a proxy or serve as another's proxy, then
 * reports each with no letter or digit in its accessible Name.
 */
#include "gui/AccessibleControls.h"

#include <QAccessible>
#include <QWidget>

namespace qmguitest {

QStringList unnamedControls(QWidget* window) {
  QStringList out;
  if (!window) return out;
  const QList<QWidget*> all = window->findChildren<QWidget*>();
  for (QWidget* w : all) {
    if (w->window() != window || !(w->focusPolicy() & Qt::TabFocus)) continue;
    if (w->focusProxy() && w->focusProxy() != w) continue;  // it hands its focus on
    bool part = false;
    // Each candidate scans all descendants for a proxy pointing at it, so the pass grows with the
    // square of the widget count.
    for (QWidget* other : all)
      if (other != w && other->focusProxy() == w) part = true;
    if (part) continue;
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    const QString name = i ? i->text(QAccessible::Name) : QString();
    bool says = false;
    for (const QChar c : name)
      if (c.isLetterOrNumber()) says = true;
    if (says) continue;
    const QString id = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    out << id + " (\"" + name + "\")";
  }
  return out;
}

}  // namespace qmguitest
