/*
 * Tests TFormConfigWidgets, which writes the values of named controls to a JSON file in the data
 * folder and applies them back to a window. Form holds one control of each kind with fixed names.
 * The round trip saves one window, commits, and loads the file into a fresh one. Other tests check
 * how a loaded string is applied to each kind of control, that a full path is used as given, that
 * committing keeps keys already loaded, and the errors raised for bad files and empty names.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/QtText.h"
#include "app/ui/TFormConfigWidgets.h"
#include "gui/GuiTest.h"
#include "gui/GuiTestSupport.h"

using qm::gui::TFormConfigWidgets;

namespace {

// A window with one control of every kind the store knows, named as a
// wizard names its controls.
struct Form {
  // The controls are children of w, which deletes them; they are declared after w so that w exists
  // when their initializers run.
  QWidget w;
  QLineEdit* edtNome = new QLineEdit(&w);
  QCheckBox* ckbCabecalho = new QCheckBox(&w);
  QComboBox* cmbFormato = new QComboBox(&w);
  QPlainTextEdit* mmoNotas = new QPlainTextEdit(&w);
  // The three radio buttons share the parent grupo, so Qt's auto-exclusive radio buttons uncheck
  // one another inside it.
  QWidget* grupo = new QWidget(&w);
  QRadioButton* rdbA = new QRadioButton(grupo);
  QRadioButton* rdbB = new QRadioButton(grupo);
  QRadioButton* rdbC = new QRadioButton(grupo);
  QDateEdit* dtpData = new QDateEdit(&w);
  Form() {
    w.setObjectName("frmTeste");
    edtNome->setObjectName("edtNome");
    ckbCabecalho->setObjectName("ckbCabecalho");
    cmbFormato->setObjectName("cmbFormato");
    // Items in mixed case let the combo tests show matching that ignores case.
    cmbFormato->addItems({".xlsx", ".CSV", ".json"});
    mmoNotas->setObjectName("mmoNotas");
    grupo->setObjectName("pnGrupo");
    rdbA->setObjectName("rdbA");
    rdbB->setObjectName("rdbB");
    rdbC->setObjectName("rdbC");
    rdbA->setChecked(true);
    dtpData->setObjectName("dtpData");
    // The fixed date is what the date row expects to remain after a load.
    dtpData->setDate(QDate(2024, 3, 9));
  }
  void saveAll(TFormConfigWidgets& c) {
    for (QWidget* x : std::initializer_list<QWidget*>{edtNome, ckbCabecalho, cmbFormato, mmoNotas, rdbA, rdbB, rdbC, dtpData})
      c.SaveControl(x);
  }
};

std::string fileOf(const qmguitest::ScopedHome& h, const std::string& name) {
  return qmtest::readFile(h.dataFolder() / name);
}

}  // namespace

class TFormConfigWidgetsTest : public QObject {
  Q_OBJECT
 private slots:
  void roundTripThroughRealControls() {
    qmguitest::ScopedHome home;
    Form a;
    a.edtNome->setText(QString::fromUtf8("ação \"x\""));
    a.ckbCabecalho->setChecked(true);
    a.cmbFormato->setCurrentIndex(2);
    a.mmoNotas->setPlainText("linha 1\nlinha 2");
    a.rdbB->setChecked(true);
    TFormConfigWidgets c;
    a.saveAll(c);
    c.Commit("frmTeste.json");

    const std::string file = fileOf(home, "frmTeste.json");
    // The file starts with a byte order mark and '{', and holds no newline, so the whole object
    // sits on one line.
    QVERIFY(file.rfind("\xEF\xBB\xBF{", 0) == 0);
    QVERIFY(file.find('\n') == std::string::npos);
    QVERIFY(file.find("\"edtNome\":\"a\\u00e7\\u00e3o \\\"x\\\"\"") != std::string::npos);
    // The newline in the notes is stored as the two escapes \r\n and comes back as a single
    // newline on load.
    QVERIFY(file.find("\"mmoNotas\":\"linha 1\\r\\nlinha 2\"") != std::string::npos);
    // Insertion order is kept.
    QVERIFY(file.find("edtNome") < file.find("ckbCabecalho"));
    QVERIFY(file.find("rdbC") < file.find("dtpData"));

    Form b;
    // b starts with rdbA checked, so the load has to uncheck it.
    b.rdbA->setChecked(true);
    TFormConfigWidgets d;
    d.LoadConfig("frmTeste.json", &b.w);
    QCOMPARE(b.edtNome->text(), QString::fromUtf8("ação \"x\""));
    QVERIFY(b.ckbCabecalho->isChecked());
    QCOMPARE(b.cmbFormato->currentText(), QString(".json"));
    QCOMPARE(b.mmoNotas->toPlainText(), QString("linha 1\nlinha 2"));
    QVERIFY(!b.rdbA->isChecked());
    QVERIFY(b.rdbB->isChecked());
    QVERIFY(!b.rdbC->isChecked());
    // The date is compared through the stored values, because a load does not set a date control.
    QCOMPARE(d.GetValue("dtpData"), c.GetValue("dtpData"));
    QVERIFY(!d.GetValue("dtpData").isEmpty());
  }

  void valuesAsTheyAreApplied_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("expected");
    // Keys match in any case. A checkbox is checked by True or a nonzero number and unchecked by 0
    // or other text. A combo picks an item ignoring case and keeps its current item when none
    // matches. A radio button is checked only by TRUE in any case, so 1 unchecks the rdbA that
    // Form had checked. A date is never applied.
    QTest::newRow("key case differs") << "EDTNOME" << "abc" << "edtNome" << "abc";
    QTest::newRow("check True") << "ckbCabecalho" << "True" << "ckbCabecalho" << "true";
    QTest::newRow("check number") << "ckbCabecalho" << "2" << "ckbCabecalho" << "true";
    QTest::newRow("check zero") << "ckbCabecalho" << "0" << "ckbCabecalho" << "false";
    QTest::newRow("check unreadable") << "ckbCabecalho" << "sim" << "ckbCabecalho" << "false";
    QTest::newRow("combo case ignored") << "cmbFormato" << ".csv" << "cmbFormato" << ".CSV";
    QTest::newRow("combo no match keeps") << "cmbFormato" << ".pdf" << "cmbFormato" << ".xlsx";
    QTest::newRow("radio TRUE") << "rdbC" << "TRUE" << "rdbC" << "true";
    QTest::newRow("radio other value") << "rdbA" << "1" << "rdbA" << "false";
    QTest::newRow("date not applied") << "dtpData" << "01/01/2000" << "dtpData" << "2024-03-09";
  }
  void valuesAsTheyAreApplied() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, control);
    QFETCH(QString, expected);
    qmguitest::ScopedHome home;
    qmtest::writeFile(home.dataFolder() / "f.json",
                      "{\"" + key.toStdString() + "\":\"" + value.toStdString() + "\"}");
    Form f;
    TFormConfigWidgets c;
    c.LoadConfig("f.json", &f.w);
    QWidget* w = f.w.findChild<QWidget*>(control);
    QString got;
    if (auto* e = qobject_cast<QLineEdit*>(w)) got = e->text();
    else if (auto* k = qobject_cast<QCheckBox*>(w)) got = k->isChecked() ? "true" : "false";
    else if (auto* cb = qobject_cast<QComboBox*>(w)) got = cb->currentText();
    else if (auto* r = qobject_cast<QRadioButton*>(w)) got = r->isChecked() ? "true" : "false";
    else if (auto* d = qobject_cast<QDateEdit*>(w)) got = d->date().toString(Qt::ISODate);
    QCOMPARE(got, expected);
    // Checking rdbC through the file unchecks its siblings in grupo.
    if (control == "rdbC") {
      QVERIFY(!f.rdbA->isChecked());
      QVERIFY(!f.rdbB->isChecked());
    }
  }

  void aFullPathIsNotPrefixedTwice() {
    qmguitest::ScopedHome home;
    TFormConfigWidgets c;
    c.SaveValue("lang", "en");
    const QString full = qm::gui::pathToQ(home.dataFolder() / "frmprincipal.json");
    // The full path is used as given instead of being joined to the data folder again.
    c.Commit(full);
    QCOMPARE(fileOf(home, "frmprincipal.json"), std::string("\xEF\xBB\xBF{\"lang\":\"en\"}"));
    TFormConfigWidgets d;
    d.LoadConfig(full, nullptr);
    QCOMPARE(d.GetValue("lang"), QString("en"));
  }

  void savingOneKeyKeepsTheOthersOfTheFile() {
    qmguitest::ScopedHome home;
    qmtest::writeFile(home.dataFolder() / "frmprincipal.json",
                      "\xEF\xBB\xBF{\"lang\":\"es\",\"edtX\":\"1\",\"urlBuildMinimo\":\"\"}");
    QWidget w;
    TFormConfigWidgets c;
    c.LoadConfig("frmprincipal.json", &w);
    c.SaveValue("lang", "en");
    c.Commit("frmprincipal.json");
    // Keys loaded from the file are kept in their order, and the key saved again moves to the end.
    QCOMPARE(fileOf(home, "frmprincipal.json"),
             std::string("\xEF\xBB\xBF{\"edtX\":\"1\",\"urlBuildMinimo\":\"\",\"lang\":\"en\"}"));
  }

  void badFilesAndNames() {
    qmguitest::ScopedHome home;
    TFormConfigWidgets c;
    c.SaveValue("a", "1");
    QWidget w;
    // A missing file is not an error.
    c.LoadConfig("absent.json", &w);  // nothing to load: the values stay
    QCOMPARE(c.GetValue("a"), QString("1"));
    qmtest::writeFile(home.dataFolder() / "bad.json", "[1,2]");
    // A file whose top level is not an object throws, and the values held before are gone
    // afterwards.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, c.LoadConfig("bad.json", &w));
    QCOMPARE(c.GetValue("a"), QString());
    // An empty file name throws for both Commit and LoadConfig.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, c.Commit(""));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, c.LoadConfig("", &w));
  }
};
QM_GUI_TEST(TFormConfigWidgetsTest)
#include "TFormConfigWidgetsTest.moc"
