#include "app/TAplicacao.h"

#include <QIcon>
#include <cstdio>
#include <exception>

#include "app/QtText.h"
#include "app/ui/MessageDialogs.h"
#include "app/ui/TPictures.h"
#include "core/TMemoLog.h"

namespace qm::gui {

std::atomic<TMemoLog*> TAplicacao::FLog{nullptr};

TAplicacao::TAplicacao(int& argc, char** argv) : QApplication(argc, argv) {}

void TAplicacao::prepararPrograma() {
  setApplicationName("quillmar");
  setWindowIcon(QIcon(TPictures::logo(64)));
  // Closing the main window ends the program even while other windows are open.
  setQuitOnLastWindowClosed(false);
}

void TAplicacao::setLog(TMemoLog* log) { FLog.store(log); }

void TAplicacao::logErro(const QString& mensagem) {
  if (TMemoLog* log = FLog.load()) {
    try {
      log->LogAdd(lcErro, fromQ(mensagem));
      return;
    } catch (const std::exception&) {
      // The log's panel is gone; standard error still gets the line.
    }
  }
  std::fprintf(stderr, "quillmar: %s\n", mensagem.toLocal8Bit().constData());
}

void TAplicacao::mostrarErro(const QString& mensagem) {
  logErro(mensagem);
  mensagemErro(mensagem);
}

bool TAplicacao::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    mostrarErro(QString::fromUtf8(e.what()));
  } catch (...) {
    mostrarErro(QStringLiteral("?"));
  }
  return false;
}

}  // namespace qm::gui
