/*
 * Gives window tests a private home folder and answers the modal windows a command opens.
 * ScopedHome swaps HOME and XDG_DATA_HOME while it lives and puts them back when destroyed.
 * whenModal and ModalWatcher poll QApplication::activeModalWidget every 10 ms from a QTimer, so
 * they act only while the test runs the event loop, for example inside QTest::qWait or a modal
 * exec. whenModal acts once and gives up after about five seconds. ModalWatcher goes on until it
 * is destroyed, counting windows and collecting their lbMsg text. clickButton, clickOk and
 * answerNextMessage build the actions these watchers run.
 */
#include "gui/GuiTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>

namespace qmguitest {

namespace {
// The last argument 1 makes setenv replace any value already set.
void setVar(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
// With no earlier value the variable is removed, so a variable that was unset before the test is
// unset again, not left empty.
void restoreVar(const char* name, bool had, const std::string& old) {
  if (had) ::setenv(name, old.c_str(), 1);
  else ::unsetenv(name);
}
}  // namespace

ScopedHome::ScopedHome() {
  // The old values are saved before they are overwritten; FHadHome and FHadXdg tell an unset
  // variable apart from an empty one.
  if (const char* h = std::getenv("HOME")) FOldHome = h, FHadHome = true;
  if (const char* x = std::getenv("XDG_DATA_HOME")) FOldXdg = x, FHadXdg = true;
  setVar("HOME", FDir.path().string());
  setVar("XDG_DATA_HOME", (FDir.path() / ".local" / "share").string());
}

ScopedHome::~ScopedHome() {
  restoreVar("HOME", FHadHome, FOldHome);
  restoreVar("XDG_DATA_HOME", FHadXdg, FOldXdg);
}

// The empty last component gives the path a trailing separator.
std::filesystem::path ScopedHome::dataFolder() const { return FDir.path() / ".local" / "share" / "quillmar" / ""; }
std::filesystem::path ScopedHome::trashFiles() const { return FDir.path() / ".local" / "share" / "Trash" / "files"; }

void whenModal(std::function<void(QWidget*)> act, const char* className) {
  auto timer = new QTimer;
  // Held by a shared pointer so the copy captured by the lambda outlives this call.
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  timer->setInterval(10);
  // The timer has no parent and is deleted through deleteLater, either after it acts or once 5000
  // ms pass with no match.
  QObject::connect(timer, &QTimer::timeout, [timer, started, act, className] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->isVisible() && (!className || w->inherits(className))) {
      // The timer is stopped before act runs, so the action runs at most once.
      timer->stop();
      timer->deleteLater();
      act(w);
    } else if (started->elapsed() > 5000) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

ModalWatcher::ModalWatcher(std::function<void(QWidget*)> act)
    : FTimer(new QTimer), FCount(std::make_shared<int>(0)), FTexts(std::make_shared<QStringList>()) {
  FTimer->setInterval(10);
  auto count = FCount;
  auto texts = FTexts;
  // The window handled last, so a window is handed over once even while it
  // takes a moment to close.
  auto last = std::make_shared<QPointer<QWidget>>();
  // last is a QPointer, so it turns null when its window is destroyed, and a later window at the
  // same address is not taken for the old one.
  QObject::connect(FTimer, &QTimer::timeout, [act, count, texts, last] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || *last == w) return;
    *last = w;
    ++*count;
    // Only windows with a QLabel named lbMsg add text, so texts() can hold fewer entries than
    // count().
    if (auto* l = w->findChild<QLabel*>("lbMsg")) texts->append(l->text());
    act(w);
  });
  FTimer->start();
}

ModalWatcher::~ModalWatcher() {
  FTimer->stop();
  delete FTimer;
}

std::function<void(QWidget*)> clickButton(const QString& name) {
  return [name](QWidget* w) {
    // Nothing happens if the button is missing or hidden.
    if (auto* b = w->findChild<QPushButton*>(name); b && b->isVisible()) QTest::mouseClick(b, Qt::LeftButton);
  };
}

std::function<void(QWidget*)> clickOk() { return clickButton("btnOk"); }

QWidget* waitForModal(const char* className, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->isVisible() && w->inherits(className)) return w;
    // qWait runs the event loop, so the window can open and other timers can fire during the wait.
    QTest::qWait(10);
  }
  return nullptr;
}

void answerNextMessage(const QString& buttonName) {
  whenModal([buttonName](QWidget* w) {
    // This action does not check whether the button is visible.
    if (auto* b = w->findChild<QPushButton*>(buttonName)) QTest::mouseClick(b, Qt::LeftButton);
  });
}

}  // namespace qmguitest
