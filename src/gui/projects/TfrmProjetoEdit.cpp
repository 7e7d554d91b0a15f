/*
 * Modal dialog that loads one project's row when it is built, lets the user change the day, name
 * and description, and writes them back on Salvar. Both the load and the save go through a
 * short-lived TProjectStore over the database passed in. Salvar saves and then accepts; Cancelar
 * rejects and writes nothing. The caller reads the exec() result to decide whether to refresh its
 * view.
 */
#include "projects/TfrmProjetoEdit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "app/i18n/TIdioma.h"
#include "store/TProjectStore.h"

namespace qm::gui {

TfrmProjetoEdit::TfrmProjetoEdit(TDatabase& db, long long idProjeto, QWidget* parent)
    : QDialog(parent), gIdProjeto(idProjeto), FDB(db) {
  setObjectName("frmProjetoEdit");
  setWindowTitle(QString::fromUtf8("Editção de projeto"));
  // The title bar keeps only a close button.
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  resize(520, 360);

  auto* root = new QVBoxLayout(this);
  auto* lbTitulo = new QLabel(QString::fromUtf8("Edição de projeto"), this);
  lbTitulo->setObjectName("lbTitulo");
  QFont tf = lbTitulo->font();
  tf.setPointSize(14);
  tf.setBold(true);
  lbTitulo->setFont(tf);
  root->addWidget(lbTitulo);
  auto* lbSubtitulo = new QLabel(QString::fromUtf8("Defina um nome e descrição para este projeto"), this);
  lbSubtitulo->setObjectName("lbSubtitulo");
  root->addWidget(lbSubtitulo);

  auto* lbData = new QLabel("Data:", this);
  lbData->setObjectName("lbData");
  dtpData = new QDateEdit(QDate::currentDate(), this);
  dtpData->setObjectName("dtpData");
  dtpData->setCalendarPopup(true);
  auto* lbNome = new QLabel("Nome do projeto:", this);
  lbNome->setObjectName("lbNome");
  edtNome = new QLineEdit(this);
  edtNome->setObjectName("edtNome");
  auto* lbDescricao = new QLabel(QString::fromUtf8("Descrição (Só salva e vai embora se tiver pressa)"), this);
  lbDescricao->setObjectName("lbDescricao");
  mmoDescricao = new QPlainTextEdit(this);
  mmoDescricao->setObjectName("mmoDescricao");
  // Each label names its field for a screen reader.
  lbData->setBuddy(dtpData);
  lbNome->setBuddy(edtNome);
  lbDescricao->setBuddy(mmoDescricao);
  root->addWidget(lbData);
  root->addWidget(dtpData, 0, Qt::AlignLeft);
  root->addWidget(lbNome);
  root->addWidget(edtNome);
  root->addWidget(lbDescricao);
  root->addWidget(mmoDescricao, 1);

  auto* bar = new QHBoxLayout;
  btnSalvar = new QPushButton("&Salvar", this);
  btnSalvar->setObjectName("btnSalvar");
  btnCancelar = new QPushButton("&Cancelar", this);
  btnCancelar->setObjectName("btnCancelar");
  // With no auto-default button, Enter in the name field does not press Salvar and close the
  // dialog.
  btnSalvar->setAutoDefault(false);
  btnCancelar->setAutoDefault(false);
  bar->addStretch();
  bar->addWidget(btnSalvar);
  bar->addWidget(btnCancelar);
  root->addLayout(bar);

  // salvar returns nothing, so accept follows it in every case.
  connect(btnSalvar, &QPushButton::clicked, this, [this] {
    salvar();
    accept();
  });
  connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
  TIdioma::IdiomaSetarTextos(this);
  // Loaded after the captions are set; when the row is missing, the fields keep today's date and
  // empty text.
  carregar();
  edtNome->setFocus();
}

bool TfrmProjetoEdit::carregar() {
  const auto row = TProjectStore(FDB).carregarProjeto(gIdProjeto);
  if (!row) return false;
  // Only the first 10 characters, the date part, are parsed; the stored time is dropped.
  const QDate d = QDate::fromString(toQ(row->data_cadastro).left(10), Qt::ISODate);
  // A date that fails to parse leaves the date edit unchanged.
  if (d.isValid()) dtpData->setDate(d);
  edtNome->setText(toQ(row->nome));
  mmoDescricao->setPlainText(toQ(row->descricao));
  return true;
}

void TfrmProjetoEdit::salvar() {
  // The stored form of a registration date, at the start of the chosen day.
  const QString data = dtpData->date().toString("yyyy-MM-dd") + " 00:00:00.000";
  // Keys are column names, and all three are written each time, even when unchanged.
  TProjectStore(FDB).editarProjeto(gIdProjeto, {{"data_cadastro", fromQ(data)},
                                                {"nome", fromQ(edtNome->text())},
                                                {"descricao", fromQ(mmoDescricao->toPlainText())}});
}

}  // namespace qm::gui
