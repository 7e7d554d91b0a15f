/*
 * Thin wrappers that build a TfrmMsg or TfrmGetValue, run it modally and let a unique_ptr delete
 * it once exec returns, plus two helpers for list displays.
 */
#include "app/ui/MessageDialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ui/TfrmGetValue.h"
#include "app/ui/TfrmMsg.h"

namespace qm::gui {

namespace {
int exibir(const QString& texto, int tipo, int tempoSeg) {
  auto w = std::make_unique<TfrmMsg>();
  w->exibirMensagem(texto, tipo, tempoSeg);
  return w->exec();
}
}  // namespace

void mensagemInformacao(const QString& texto, int tempoSeg) { exibir(texto, TfrmMsg::msgInformacao, tempoSeg); }
void mensagemErro(const QString& texto, int tempoSeg) { exibir(texto, TfrmMsg::msgErro, tempoSeg); }
void mensagemAviso(const QString& texto, int tempoSeg) { exibir(texto, TfrmMsg::msgAviso, tempoSeg); }
int mensagemPergunta(const QString& texto, int tempoSeg) { return exibir(texto, TfrmMsg::msgPergunta, tempoSeg); }

void mensagemDica(const QString& id, const QString& texto, int altura) {
  auto w = std::make_unique<TfrmMsg>();
  if (!w->showTip(id, texto, TfrmMsg::msgDica)) return;
  w->resize(w->width(), altura);
  w->exec();
}

QString obterValor(const QString& titulo, const QString& texto, int altura) {
  auto w = std::make_unique<TfrmGetValue>();
  w->lbtitle->setText(titulo);
  w->mmoValor->setPlainText(texto);
  w->resize(w->width(), altura);
  // The dialog is centred on the primary screen's free area; with no screen it keeps its default
  // place.
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    QRect r = w->frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    w->move(r.topLeft());
  }
  const int r = w->exec();
  return r == QDialog::Accepted ? w->mmoValor->toPlainText() : QString();
}

QString formatarNumero(long long valor) {
  if (valor == 0) return {};
  // The default locale groups thousands: in an English locale 1234567 gives "1,234,567".
  return QLocale().toString(valor);
}

qint64 tamanhoArquivo(const QString& fileName) {
  const QFileInfo info(fileName);
  // A directory also counts as missing and gives -1.
  if (!info.exists() || info.isDir()) return -1;
  // Opened without waiting: a named pipe with no writer would otherwise
  // hold the window up until one came.
  const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // O_CLOEXEC keeps the descriptor from being inherited across exec. A failed open or fstat
  // reports 0, not -1.
  if (fd < 0) return 0;
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  return known ? static_cast<qint64>(st.st_size) : 0;
}

}  // namespace qm::gui
