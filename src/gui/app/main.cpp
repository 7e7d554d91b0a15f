// quillmar: the window program.
#include "app/TAplicacao.h"
#include "app/TdtmPrincipal.h"
#include "app/TfrmPrincipal.h"
#include "app/TfrmSplash.h"
#include "app/ui/TPictures.h"
#include "app/ui/TfrmProgresso.h"

int main(int argc, char** argv) {
  using namespace qm::gui;
  TAplicacao app(argc, argv);
  TAplicacao::setApplicationName("quillmar");
  TAplicacao::setApplicationDisplayName("Quillmar");
  TAplicacao::setWindowIcon(QIcon(TPictures::logo(64)));
  // Closing the main window ends the program even while other windows are open.
  TAplicacao::setQuitOnLastWindowClosed(false);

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
