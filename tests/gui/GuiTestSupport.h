#pragma once
// Helpers of the window tests: a private home and data folder, and answering
// the modal windows a command opens.
#include <QString>
#include <QStringList>
#include <memory>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

#include "support/TestSupport.h"

namespace qmguitest {

// HOME and XDG_DATA_HOME point into a fresh folder for the lifetime of the
// object: the data folder, the settings, the database and the trash of the
// code under test are private to the test.
class ScopedHome {
 public:
  ScopedHome();
  ~ScopedHome();
  std::filesystem::path dataFolder() const;  // .../quillmar/
  std::filesystem::path trashFiles() const;  // where moved-to-trash entries land
  const std::filesystem::path& root() const { return FDir.path(); }

 private:
  qmtest::TempDir FDir;
  std::string FOldHome, FOldXdg;
  bool FHadHome = false, FHadXdg = false;
};

// Runs `act` on the next modal window that opens (within a few seconds);
// returns at once. A check made inside `act` that fails is recorded.
// With a class name, only a window of that class counts (so an act can
// answer the window that its own click opens over another modal one).
void whenModal(std::function<void(QWidget*)> act, const char* className = nullptr);

// The same for as long as the object lives: every modal window that opens
// meanwhile is handed to `act`, and counted.
class ModalWatcher {
 public:
  explicit ModalWatcher(std::function<void(QWidget*)> act);
  ~ModalWatcher();
  ModalWatcher(const ModalWatcher&) = delete;
  ModalWatcher& operator=(const ModalWatcher&) = delete;
  int count() const { return *FCount; }
  QStringList texts() const { return *FTexts; }  // lbMsg of each message window seen

 private:
  class QTimer* FTimer;
  std::shared_ptr<int> FCount;
  std::shared_ptr<QStringList> FTexts;
};

// Answers every message window with its left button ("Ok" / "Sim").
std::function<void(QWidget*)> clickOk();
std::function<void(QWidget*)> clickButton(const QString& name);
// Waits until a modal window of the given class is open; null after the wait.
QWidget* waitForModal(const char* className, int timeoutMs = 5000);

// Closes the next message window by clicking the named button.
void answerNextMessage(const QString& buttonName);

}  // namespace qmguitest
