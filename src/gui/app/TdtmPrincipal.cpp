/*
 * Holds the start-up services that have no window. The constructor binds the activity log to the
 * main window's memo, builds the shared projects model over the database, and arms a one-second
 * single-shot timer. That timer's slot, inicio, checks the minimum build, opens and compacts the
 * database, reloads the projects, puts the build in the title and emits bancoAberto, in that
 * order. The instance registers itself as the one that instancia returns.
 */
#include "app/TdtmPrincipal.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <cstdlib>

#include "app/QtText.h"
#include "app/TAplicacao.h"
#include "app/TBuildCheck.h"
#include "app/TfrmPrincipal.h"
#include "app/TfrmSplash.h"
#include "app/log/TMemoLogView.h"
#include "app/ui/MessageDialogs.h"
#include "core/TIdiomaCaptions.h"
#include "projects/TProjectsModel.h"

#ifndef QUILLMAR_MIN_BUILD_URL
#define QUILLMAR_MIN_BUILD_URL ""
#endif

namespace qm::gui {

namespace {
TdtmPrincipal* gInstancia = nullptr;
}

TdtmPrincipal* TdtmPrincipal::instancia() { return gInstancia; }

TdtmPrincipal::TdtmPrincipal(TfrmPrincipal* principal) : QObject(principal), FPrincipal(principal) {
  gInstancia = this;
  setObjectName("dtmPrincipal");
  tmInicio = new QTimer(this);
  tmInicio->setObjectName("tmInicio");
  tmInicio->setSingleShot(true);
  tmInicio->setInterval(1000);
  connect(tmInicio, &QTimer::timeout, this, &TdtmPrincipal::inicio);
  tmInicio->start();
  FLogView = new TMemoLogView(principal->mmoLog);
  // The writer is bound to the memo's view before TAplicacao is handed it; the destructor undoes
  // both in the reverse order.
  gLog.bind(FLogView);
  TAplicacao::setLog(&gLog);
  // std::_Exit ends the process at once with status 1, running no destructors or atexit handlers;
  // tests replace this lambda so inicio simply returns.
  encerrar = [] { std::_Exit(1); };
  tbProjetos = new TProjectsModel(FDB, this);
  // Schema messages go both to the log and to a warning box with no parent window.
  FDB.onSchemaMessage = [](const std::string& erro) {
    TAplicacao::logErro(toQ(erro));
    QMessageBox::warning(nullptr, "Quillmar", toQ(erro));
  };
}

TdtmPrincipal::~TdtmPrincipal() {
  TAplicacao::setLog(nullptr);
  gLog.bind(nullptr);
  // Cleared only while it still points here, so a newer instance keeps its registration.
  if (gInstancia == this) gInstancia = nullptr;
}

QUrl TdtmPrincipal::urlBuildMinimo() const {
  QString url = FPrincipal->gConfig.GetValue("urlBuildMinimo").trimmed();
  if (url.isEmpty()) url = QString::fromUtf8(QUILLMAR_MIN_BUILD_URL).trimmed();
  return url.isEmpty() ? QUrl() : QUrl(url);
}

bool TdtmPrincipal::buildOk() {
  const QUrl url = urlBuildMinimo();
  // With no address at all, no request is made and the program runs.
  if (url.isEmpty()) return true;
  const TBuildCheck::TResposta r =
      TBuildCheck(url, connectTimeoutMs, readTimeoutMs).verificar(TfrmPrincipal::kBuild);
  switch (r.resultado) {
    case TBuildCheck::Resultado::permitido:
      return true;
    case TBuildCheck::Resultado::recusado: {
      const QString site = url.scheme() + "://" + url.host() + "/";
      gLog.LogAdd(lcErro, fromQ(toQ(t("Esta versão do programa não pode mais ser usada; a versão mínima é ")) +
                                QString::number(r.buildMinimo)));
      mensagemErro(toQ(t("Esta versão do Quillmar não pode mais ser usada. O site do produto é ")) + site + "\r\n" +
                   toQ(t("basta baixar a versão mais atual pelo site do produto e instalar")));
      return false;
    }
    case TBuildCheck::Resultado::falhou:
      break;
  }
  const QString texto =
      toQ(t("Houve um erro ao verificar se há uma atualização do sistema. Tentaremos novamente em outra oportunidade.")) +
      "\r\n" + r.erro;
  gLog.LogAdd(lcErro, fromQ(texto));
  mensagemErro(texto);
  // A failed check is logged and shown to the user, but it never stops the program; only an
  // explicit refusal does.
  return true;
}

void TdtmPrincipal::reabrirProjetos() {
  try {
    tbProjetos->reopen();
  } catch (const std::exception& e) {
    TAplicacao::mostrarErro(QString::fromUtf8(e.what()));
  }
}

void TdtmPrincipal::inicio() {
  tmInicio->stop();
  // On refusal encerrar runs; the return matters when a test has replaced it with something that
  // comes back.
  if (!buildOk()) {
    encerrar();
    return;
  }
  try {
    FDB.abrirBD();
    // Rebuilding the file gives back the space of deleted rows; the command
    // line never does it, so a shared file is compacted only here.
    if (!FDB.compactar())
      gLog.LogAdd(lcAviso, fromQ(toQ(t("O banco de dados está em uso ou é somente leitura e não foi compactado: ")) +
                                 pathToQ(TDatabase::arquivoBD())));
  } catch (const std::exception& e) {
    // A database that cannot open is reported and start-up stops here: no projects, no build in
    // the title, no bancoAberto.
    TAplicacao::mostrarErro(QString::fromUtf8(e.what()));
    return;
  }
  // reabrirProjetos catches its own errors, so the title and the signal still follow a failed
  // reload.
  reabrirProjetos();
  FPrincipal->mostrarBuild();
  emit bancoAberto();
}

}  // namespace qm::gui
