#pragma once
// What a screen reader finds in a window: every control a person can reach
// with the keyboard must carry a name that says something.
#include <QStringList>

class QWidget;

namespace qmguitest {

// The controls of `window` (its own widgets, not those of windows it opens)
// that take the focus by Tab and have no accessible name with a letter or a
// digit in it: their object names (or class names), with what the
// accessibility tree calls them. Inner parts of a control that takes the
// focus for them (the edit inside a date field) belong to that control.
QStringList unnamedControls(QWidget* window);

}  // namespace qmguitest
