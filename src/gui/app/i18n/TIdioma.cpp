/*
 * Keeps the process-wide active language (its code and translation root) behind a mutex, and
 * translates windows from per-language key=value files. IdiomaSetarTextos builds a throwaway
 * TIdioma for the active code and aims it at a window. SetarTextoForm reads that language's
 * form_text.txt into a lower-cased map, then walks the window's widgets, its menus and its column
 * headers. Keys are built from the window's base name and each object name, e.g.
 * "frmPrincipal.btnIniciar.Caption". "pt-br" is the design language, so for it nothing is read.
 */
#include "app/i18n/TIdioma.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <mutex>

#include "app/QtText.h"
#include "app/ui/TAccessibility.h"
#include "core/TIdiomaCaptions.h"

namespace qm::gui {

namespace {

// Until setIdiomaAtivo is first called, rootSet stays false and the default root is
// TIdiomaCaptions' own.
struct Ativo {
  std::mutex mutex;
  QString codigo = "pt-br";
  std::filesystem::path root;
  bool rootSet = false;
};
Ativo& ativo() {
  // A function-local static, built on first use; C++ makes that first construction thread-safe.
  static Ativo a;
  return a;
}

}  // namespace

std::filesystem::path TIdioma::defaultLangRoot() {
  Ativo& a = ativo();
  std::lock_guard lock(a.mutex);
  return a.rootSet ? a.root : TIdiomaCaptions::defaultLangRoot();
}

void TIdioma::setIdiomaAtivo(const QString& codigo, const std::filesystem::path& langRoot) {
  Ativo& a = ativo();
  std::lock_guard lock(a.mutex);
  a.codigo = codigo;
  a.root = langRoot;
  a.rootSet = true;
}

QString TIdioma::idiomaAtivo() {
  Ativo& a = ativo();
  std::lock_guard lock(a.mutex);
  return a.codigo;
}

void TIdioma::IdiomaSetarTextos(QWidget* aForm) {
  if (!aForm) return;
  const QString codigo = idiomaAtivo();
  // Texts in code are already Portuguese, so only another code loads a file; the accessible names
  // below are set in every case.
  if (!codigo.isEmpty() && codigo != "pt-br") {
    // The owner is null, so the target window has to be given explicitly; an invalid code throws
    // from SetIdioma.
    TIdioma idioma(nullptr, defaultLangRoot());
    idioma.SetIdioma(codigo);
    idioma.SetTargetForm(aForm);
    idioma.SetarTextoForm();
  }
  // Controls known only by their tooltip are named by it, in the window's language.
  TAccessibility::nameControls(aForm);
}

QString TIdioma::baseName(const QString& nome) {
  const int us = nome.lastIndexOf('_');
  if (us < 0) return nome;
  // Only digits may follow the last underscore: "frmPrincipal_2" and "frm_" lose the suffix,
  // "frm_a1" stays whole. Copies of the same window therefore share one set of keys.
  for (int i = us + 1; i < nome.size(); ++i)
    if (!nome[i].isDigit()) return nome;
  return nome.left(us);
}

TIdioma::TIdioma(QObject* owner, std::filesystem::path langRoot) : QObject(owner), FLangRoot(std::move(langRoot)) {
  // Only an owner that is a window becomes the target.
  if (auto* w = qobject_cast<QWidget*>(owner); w && w->isWindow()) FTargetForm = w;
  SetIdioma("pt-br");
}

void TIdioma::SetIdioma(const QString& Value) {
  // A code names one folder; anything that could leave "lang" is refused.
  if (Value.isEmpty() || Value == "." || Value == ".." || Value.contains('/') || Value.contains('\\') ||
      Value.contains(QChar(0)))
    throw std::invalid_argument("Invalid language code: " + fromQ(Value));
  FIdioma = Value;
  FLangFolder = FLangRoot / fromQ(Value);
  // Translators find the folder ready for their files; an installed, read-only
  // tree simply keeps what it has.
  std::error_code ec;
  // The error code keeps a failure to create the folder from throwing.
  std::filesystem::create_directories(FLangFolder, ec);
}

QString TIdioma::valor(const QString& chave) const {
  // The map keys are lower-cased when the file is read, so keys match whatever their case.
  const auto it = FValores.constFind(chave.toLower());
  if (it == FValores.cend()) return {};
  // A blank value counts as absent, so the design text stays.
  if (it->trimmed().isEmpty()) return {};
  QString v = *it;
  // "Linha1/#13Linha2" becomes two lines joined by CR LF.
  v.replace("/#13", "\r\n");
  return v;
}

void TIdioma::SetarTextoForm() {
  if (!FTargetForm) return;
  QFile f(pathToQ(FLangFolder / "form_text.txt"));
  // With no target, or no file that opens, the earlier map and texts are left as they were.
  if (!f.exists() || !f.open(QIODevice::ReadOnly)) return;
  QString text = QString::fromUtf8(f.readAll());
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  FValores.clear();
  for (QString line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    const int eq = line.indexOf('=');
    if (eq < 0) continue;
    const QString key = line.left(eq).toLower();
    // The first line with a key wins; the value is everything after the first '=', so
    // "a.b.Caption=x=y" gives "x=y".
    if (!FValores.contains(key)) FValores.insert(key, line.mid(eq + 1));
  }

  QWidget* form = FTargetForm;
  const QString base = baseName(form->objectName());
  // The window itself is named by its own object name, so the main window's title key is
  // "frmPrincipal.frmPrincipal.Caption".
  textosControle(base, form, true);

  if (auto* mw = qobject_cast<QMainWindow*>(form); mw && mw->menuWidget()) {
    if (auto* bar = qobject_cast<QMenuBar*>(mw->menuWidget())) textosMenu(bar->objectName(), bar->actions());
  }
  for (QMenu* menu : form->findChildren<QMenu*>()) {
    // Sub-menus are reached through their parent's items.
    if (qobject_cast<QMenu*>(menu->parent()) || qobject_cast<QMenuBar*>(menu->parent())) continue;
    textosMenu(menu->objectName(), menu->actions());
  }
  colunas(base, form);
}

void TIdioma::textosControle(const QString& base, QWidget* w, bool janela) {
  const QString nome = w->objectName();
  // Widgets without a name are layout plumbing: their named children are
  // still reached, while they themselves have no key.
  if (!nome.isEmpty()) {
    const QString caption = valor(base + "." + nome + ".Caption");
    if (!caption.isEmpty()) {
      // Only the top-level call sets a title; a caption for any other kind of widget than a label,
      // button or group box is ignored.
      if (janela) w->setWindowTitle(caption);
      else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(caption);
      else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(caption);
      else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(caption);
    }
    const QString hint = valor(base + "." + nome + ".Hint");
    if (!hint.isEmpty()) w->setToolTip(hint);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      const QString th = valor(base + "." + nome + ".TextHint");
      if (!th.isEmpty()) e->setPlaceholderText(th);
    }
  }
  for (QObject* c : w->children()) {
    auto* child = qobject_cast<QWidget*>(c);
    // Child windows are skipped; they get their own translation, under their own base name.
    if (!child || child->isWindow()) continue;
    textosControle(base, child, false);
  }
}

void TIdioma::textosMenu(const QString& prefixo, const QList<QAction*>& itens) {
  for (int i = 0; i < itens.size(); ++i) {
    QAction* a = itens[i];
    QString nome = a->objectName();
    // A menu item's action has no name of its own, so the name of the menu it opens is used.
    if (nome.isEmpty() && a->menu()) nome = a->menu()->objectName();
    if (nome.isEmpty()) nome = "MenuItem" + QString::number(i);
    const QString key = prefixo + "." + nome;
    const QString caption = valor(key + ".Caption");
    if (!caption.isEmpty()) a->setText(caption);
    const QString hint = valor(key + ".Hint");
    if (!hint.isEmpty()) {
      a->setToolTip(hint);
      a->setStatusTip(hint);
    }
    // Sub-menu keys nest under the item's key, e.g. "MainMenu1.Ajuda1.Sobre1.Caption".
    if (a->menu()) textosMenu(key, a->menu()->actions());
  }
}

void TIdioma::colunas(const QString& base, QWidget* w) {
  const QString nome = w->objectName();
  if (!nome.isEmpty()) {
    const QString prefixo = base + "." + nome + ".Columns[";
    if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
      for (int c = 0; c < tree->columnCount(); ++c) {
        const QString v = valor(prefixo + QString::number(c) + "].Caption");
        // Keys count columns from zero: "frmX.tree.Columns[0].Caption" is the first header.
        if (!v.isEmpty()) tree->headerItem()->setText(c, v);
      }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
      QAbstractItemModel* m = view->model();
      for (int c = 0; c < m->columnCount(); ++c) {
        const QString v = valor(prefixo + QString::number(c) + "].Caption");
        // Other views set the header through their model, which may ignore the call.
        if (!v.isEmpty()) m->setHeaderData(c, Qt::Horizontal, v);
      }
    }
  }
  for (QObject* c : w->children()) {
    auto* child = qobject_cast<QWidget*>(c);
    if (child && !child->isWindow()) colunas(base, child);
  }
}

}  // namespace qm::gui
