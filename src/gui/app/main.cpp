// quillmar: the window program.
#include <csignal>

#include "app/TAplicacao.h"
#include "app/TdtmPrincipal.h"
#include "app/TfrmPrincipal.h"
#include "app/TfrmSplash.h"
#include "app/ui/TfrmProgresso.h"

int main(int argc, char** argv) {
  using namespace qm::gui;
  // Past a file-size limit a write fails (EFBIG) and is told like a full
  // disk, instead of the signal ending the program with its files half written.
  std::signal(SIGXFSZ, SIG_IGN);
  TAplicacao app(argc, argv);
  TAplicacao::prepararPrograma();

  TfrmPrincipal frmPrincipal;
  QObject::connect(&frmPrincipal, &TfrmPrincipal::fechado, &app, &QApplication::quit, Qt::QueuedConnection);
  TdtmPrincipal dtmPrincipal(&frmPrincipal);
  auto* frmSplash = new TfrmSplash(&frmPrincipal);
  frmPrincipal.setSplash(frmSplash);
  frmSplash->show();
  TfrmProgresso::instancia();
  frmPrincipal.showMaximized();
  return TAplicacao::exec();
}
