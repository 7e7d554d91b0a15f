#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "core/TIdiomaCaptions.h"
#include "gui/GuiTest.h"

// The build tree is laid out as an installation: the translation folders sit
// beside the programs, where the translators look first.
class LangBesideExecutableTest : public QObject {
  Q_OBJECT
 private slots:
  void translatorsFindTheBuildTreeLangFolder() {
    const QString lang = QCoreApplication::applicationDirPath() + "/lang";
    QVERIFY(QFileInfo(lang + "/en/captions.txt").isFile());
    QCOMPARE(QDir(QString::fromStdString(qm::TIdiomaCaptions::defaultLangRoot().string())).canonicalPath(),
             QDir(lang).canonicalPath());
  }
};
QM_GUI_TEST(LangBesideExecutableTest)
#include "LangBesideExecutableTest.moc"
