#pragma once
#include <QApplication>
#include <atomic>

namespace qm {
class TMemoLog;
}

namespace qm::gui {

// The application object: an error that escapes a command is caught here,
// written to the activity log in red and shown in the error window; the
// command ends and the program goes on.
class TAplicacao : public QApplication {
  Q_OBJECT
 public:
  TAplicacao(int& argc, char** argv);
  // The program's name and icon. No display name is set: the platform would
  // append it to every window's title ("Projetos — Quillmar").
  static void prepararPrograma();

  bool notify(QObject* receiver, QEvent* event) override;

  // The default error dialog: the log line and the error window.
  static void mostrarErro(const QString& mensagem);
  // A problem that does not stop the command: only the red log line (on
  // standard error while there is no log).
  static void logErro(const QString& mensagem);
  // Where the default error dialog writes its line; null while no log exists.
  static void setLog(TMemoLog* log);

 private:
  static std::atomic<TMemoLog*> FLog;
};

}  // namespace qm::gui
