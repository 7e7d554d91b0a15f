#pragma once
#include <QString>

class QWidget;

namespace qm::gui {

// What makes a window usable without a mouse and by a screen reader.
class TAccessibility {
 public:
  // Every control of the window that takes the focus and has no accessible
  // name that says something yet (none of its own, no text, no label
  // naming it as its buddy) is named by its tooltip, or else by its
  // placeholder text. Names given
  // so follow the window's texts when it is translated again.
  static void nameControls(QWidget* window);
  // The accessible name a screen reader gets for the widget.
  static QString accessibleName(QWidget* w);
  // Whether a name tells a listener anything: a letter or a digit in it
  // (a button named "✕" does not).
  static bool saysSomething(const QString& name);
  // The tool buttons inside `toolbar` draw a clear frame while they have the
  // keyboard focus, whatever their own look.
  static void markToolbarFocus(QWidget* toolbar);
  // The frame of a focused tool button, for buttons styled on their own.
  static QString focusFrameRule(const QString& selector);
};

}  // namespace qm::gui
