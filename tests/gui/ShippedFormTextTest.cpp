/*
 * Checks the English form_text.txt in the source tree against the windows the program builds.
 * keysOf walks each window's controls, column headers and menus and derives the keys a translation
 * may use, in the form base.control.property, keeping only texts that contain a letter. shipped
 * parses the key=value file. The test fails on any derived key with no non-blank English value,
 * and on any English key that no control produces. Keys are compared without regard to case.
 */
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
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <memory>

#include "app/QtText.h"
#include "app/TdtmPrincipal.h"
#include "app/TfrmPrincipal.h"
#include "app/TfrmSplash.h"
#include "app/i18n/TIdioma.h"
#include "app/ui/TfrmGetValue.h"
#include "app/ui/TfrmMsg.h"
#include "app/ui/TfrmProgresso.h"
#include "files/TfrmInput.h"
#include "files/TfrmOrigemDados.h"
#include "files/TfrmSaida.h"
#include "gui/GuiTest.h"
#include "gui/GuiTestSupport.h"
#include "projects/TfrmProjetoEdit.h"
#include "projects/TfrmProjetos.h"
#include "wizard/TfrmConverterDados.h"

using namespace qm::gui;

namespace {

// Texts with no letter, such as empty strings, numbers or punctuation, need no translation and
// produce no key.
bool hasLetters(const QString& s) {
  for (QChar c : s)
    if (c.isLetter()) return true;
  return false;
}

// Every key a window offers for translation, with its design text.
void keysOf(QWidget* form, std::map<QString, QString>& out) {
  // base is shared by every instance of a window, while the window's own name appears only in its
  // caption key: a window named frmTeste_2 gives frmTeste.frmTeste_2.Caption and
  // frmTeste.btnX.Caption.
  const QString base = TIdioma::baseName(form->objectName());
  auto add = [&](const QString& key, const QString& text) {
    // Assigning with out[key] means a later text for the same key replaces the earlier one.
    if (hasLetters(text)) out[key] = text;
  };
  add(base + "." + form->objectName() + ".Caption", form->windowTitle());
  std::function<void(QWidget*)> walk = [&](QWidget* w) {
    const QString n = w->objectName();
    // Unnamed widgets yield no key but are still walked, so a named label inside an unnamed panel
    // is found.
    if (!n.isEmpty() && w != form) {
      const QString k = base + "." + n;
      // A widget gets at most one Caption, from the first type that matches; Hint and TextHint are
      // added on their own.
      if (auto* l = qobject_cast<QLabel*>(w)) add(k + ".Caption", l->text());
      else if (auto* b = qobject_cast<QAbstractButton*>(w)) add(k + ".Caption", b->text());
      else if (auto* g = qobject_cast<QGroupBox*>(w)) add(k + ".Caption", g->title());
      add(k + ".Hint", w->toolTip());
      if (auto* e = qobject_cast<QLineEdit*>(w)) add(k + ".TextHint", e->placeholderText());
      // QTreeWidget is tested first because it is also a QAbstractItemView; its headers come from
      // headerItem rather than the model.
      if (auto* t = qobject_cast<QTreeWidget*>(w)) {
        for (int c = 0; c < t->columnCount(); ++c)
          add(k + ".Columns[" + QString::number(c) + "].Caption", t->headerItem()->text(c));
      } else if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model()) {
        for (int c = 0; c < v->model()->columnCount(); ++c)
          add(k + ".Columns[" + QString::number(c) + "].Caption",
              v->model()->headerData(c, Qt::Horizontal).toString());
      }
    }
    // Child widgets that are windows of their own are not walked.
    for (QObject* c : w->children())
      if (auto* cw = qobject_cast<QWidget*>(c); cw && !cw->isWindow()) walk(cw);
  };
  walk(form);
  std::function<void(const QString&, const QList<QAction*>&)> menu = [&](const QString& p,
                                                                        const QList<QAction*>& items) {
    for (int i = 0; i < items.size(); ++i) {
      QAction* a = items[i];
      QString n = a->objectName();
      // An unnamed action that opens a submenu takes the submenu's name. Otherwise it takes its
      // position, and separators count as positions: the third action gives MenuItem2.
      if (n.isEmpty() && a->menu()) n = a->menu()->objectName();
      if (n.isEmpty()) n = "MenuItem" + QString::number(i);
      add(p + "." + n + ".Caption", a->text());
      if (a->menu()) menu(p + "." + n, a->menu()->actions());
    }
  };
  // Keys of the menu bar begin with the menu bar's object name, not with the window base.
  if (auto* mw = qobject_cast<QMainWindow*>(form); mw && mw->menuWidget())
    menu(mw->menuWidget()->objectName(), static_cast<QMenuBar*>(mw->menuWidget())->actions());
  // Only popup menus whose parent is neither a menu nor a menu bar start a walk here; submenus are
  // reached through their parent action.
  for (QMenu* m : form->findChildren<QMenu*>())
    if (!qobject_cast<QMenu*>(m->parent()) && !qobject_cast<QMenuBar*>(m->parent())) menu(m->objectName(), m->actions());
}

std::map<QString, QString> shipped(const QString& code) {
  std::map<QString, QString> r;
  QFile f(QString(QM_SOURCE_DIR) + "/lang/" + code + "/form_text.txt");
  // A missing file gives an empty map, which the test rejects with QVERIFY(!en.empty()).
  if (!f.open(QIODevice::ReadOnly)) return r;
  QString text = QString::fromUtf8(f.readAll());
  // A leading byte order mark is dropped so that it does not become part of the first key.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  for (QString line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    const int eq = line.indexOf('=');
    // Keys are lowercased. eq > 0 skips lines with no '=' and lines that start with '='. emplace
    // keeps the first value of a repeated key.
    if (eq > 0) r.emplace(line.left(eq).toLower(), line.mid(eq + 1));
  }
  return r;
}

}  // namespace

// The English files that ship with the program translate every text of every
// window, and name only controls that exist.
class ShippedFormTextTest : public QObject {
  Q_OBJECT
 private slots:
  void englishCoversEveryWindowText() {
    qmguitest::ScopedHome home;
    qmtest::writeFile(home.dataFolder() / "frmprincipal.json", "{\"lang\":\"pt-br\"}");
    TfrmPrincipal principal(home.root() / "lang");
    TdtmPrincipal dtm(&principal);
    // The start-up timer is stopped so its work does not run while the windows are inspected.
    dtm.tmInicio->stop();
    dtm.banco().abrirBD();
    std::vector<std::unique_ptr<QWidget>> janelas;
    janelas.emplace_back(new TfrmSplash);
    janelas.emplace_back(new TfrmMsg);
    janelas.emplace_back(new TfrmGetValue);
    janelas.emplace_back(new TfrmProgresso);
    janelas.emplace_back(new TfrmProjetos(&dtm));
    janelas.emplace_back(new TfrmProjetoEdit(dtm.banco(), 0));
    janelas.emplace_back(new TfrmSaida);
    janelas.emplace_back(new TfrmConverterDados);
    janelas.emplace_back(new TfrmOrigemDados);
    janelas.emplace_back(new TfrmInput);
    std::map<QString, QString> keys;
    keysOf(&principal, keys);
    for (auto& j : janelas) keysOf(j.get(), keys);

    const auto en = shipped("en");
    QVERIFY(!en.empty());
    QStringList missing;
    for (const auto& [k, design] : keys) {
      const auto it = en.find(k.toLower());
      // Each missing key is reported in the file's own key=text form, with the design text as the
      // value.
      if (it == en.end() || it->second.trimmed().isEmpty()) missing << k + "=" + design;
    }
    for (const QString& m : missing) qInfo().noquote() << "no English for " + m;
    QVERIFY2(missing.isEmpty(), qPrintable("\n" + missing.join("\n")));
    QStringList stale;
    std::map<QString, QString> lower;
    // The derived keys are lowercased so they can be matched against the lowercased keys of the
    // shipped file.
    for (const auto& [k, v] : keys) lower.emplace(k.toLower(), v);
    for (const auto& [k, v] : en)
      if (!lower.count(k)) stale << k;
    QVERIFY2(stale.isEmpty(), qPrintable("keys of no control:\n" + stale.join("\n")));
  }
};
QM_GUI_TEST(ShippedFormTextTest)
#include "ShippedFormTextTest.moc"
