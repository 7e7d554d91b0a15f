#include "app/ShellServices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QUrl>
#include <QWidget>

#include "app/QtText.h"
#include "app/TAplicacao.h"
#include "core/TIdiomaCaptions.h"

namespace qm::gui {

namespace {
QUrl urlOf(const QString& s) {
  const QUrl url(s);
  // A path is a file even when it looks like nothing else; only an address
  // with a scheme of its own is passed through as one.
  if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1) return url;
  return QUrl::fromLocalFile(s);
}
}  // namespace

bool abrirComPadrao(const QString& enderecoOuArquivo) {
  if (QDesktopServices::openUrl(urlOf(enderecoOuArquivo))) return true;
  TAplicacao::logErro(toQ(t("Não foi possível abrir ")) + enderecoOuArquivo);
  return false;
}

void OpenExplorer(const QString& path) {
  const QString p = path.trimmed();
  abrirComPadrao(p.isEmpty() ? QDir::homePath() : p);
}

bool novaInstancia() {
  const QString exe = QCoreApplication::applicationFilePath();
  if (QProcess::startDetached(exe, {})) return true;
  TAplicacao::logErro(toQ(t("Não foi possível iniciar outra janela do programa: ")) + exe);
  return false;
}

void showPopMenu(QWidget* botao, QMenu* menu) {
  if (!botao || !menu) return;
  QFont f = menu->font();
  f.setPointSize(10);
  menu->setFont(f);
  menu->popup(botao->mapToGlobal(QPoint(0, botao->height())));
}

}  // namespace qm::gui
