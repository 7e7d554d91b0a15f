/*
 * Checks the output-files window TfrmSaida and the file-list helpers of TListviewFile. It tests
 * the two size-text rules, which files a folder lists and how the list is replaced, cleared or
 * appended to, and when the convert button shows. It also checks the window's size and screen
 * position, that the path column fits, and the fallback to the general output folder when the
 * chosen folder is gone. Tests that touch the home folder use a ScopedHome, so the data and output
 * folders are throwaway ones.
 */
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QTest>

#include "app/QtText.h"
#include "files/TListviewFile.h"
#include "files/TfrmSaida.h"
#include "gui/GuiTest.h"
#include "gui/GuiTestSupport.h"

using namespace qm::gui;

class TfrmSaidaTest : public QObject {
  Q_OBJECT
 private slots:
  void sizeTexts_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<qlonglong>("bytes");
    QTest::addColumn<QString>("run");      // listed by a run
    QTest::addColumn<QString>("projeto");  // listed from the projects window
    const QLocale br(QLocale::Portuguese, QLocale::Brazil), us(QLocale::English, QLocale::UnitedStates);
    // Each row gives bytes, then the run text and the projects-window text. For a run, bytes are
    // rounded to the nearest KB and grouped by locale: 511 gives 0 and 1536 gives 2. For the
    // projects window it is at least 1 KB, otherwise whole KB rounded down, with no grouping: 3071
    // gives 2.
    QTest::newRow("empty") << us << 0LL << "0 KB" << "1 KB";
    QTest::newRow("100 bytes") << us << 100LL << "0 KB" << "1 KB";
    QTest::newRow("511") << us << 511LL << "0 KB" << "1 KB";
    QTest::newRow("512") << us << 512LL << "1 KB" << "1 KB";
    QTest::newRow("1023") << us << 1023LL << "1 KB" << "1 KB";
    QTest::newRow("1536") << us << 1536LL << "2 KB" << "1 KB";
    QTest::newRow("2048") << us << 2048LL << "2 KB" << "2 KB";
    QTest::newRow("3071") << us << 3071LL << "3 KB" << "2 KB";
    // 2,000,000 / 1024 = 1953.125, so both rules give 1953.
    QTest::newRow("2,000,000 us") << us << 2000000LL << "1,953 KB" << "1953 KB";
    QTest::newRow("2.000.000 br") << br << 2000000LL << "1.953 KB" << "1953 KB";
  }
  void sizeTexts() {
    QFETCH(QLocale, locale);
    QFETCH(qlonglong, bytes);
    QFETCH(QString, run);
    QFETCH(QString, projeto);
    const QLocale old;
    QLocale::setDefault(locale);
    const QString got = TfrmSaida::tamanhoTexto(bytes);
    // The old default is restored before the compares, since a failed QCOMPARE returns early.
    QLocale::setDefault(old);
    QCOMPARE(got, run);
    QCOMPARE(TListviewFile::tamanhoKB(bytes), projeto);
  }

  void listsOnlyTheFilesDirectlyInsideTheFolder() {
    qmtest::TempDir dir;
    qmtest::writeFile(dir / "a.CSV", std::string(100, 'x'));
    qmtest::writeFile(dir / "b.txt", std::string(2048, 'x'));
    // The file in the subfolder must not be listed.
    qmtest::writeFile(dir / "sub" / "c.txt", "x");
    TfrmSaida w;
    w.ListFilesFromDirectory(pathToQ(dir.path()));
    QCOMPARE(w.lstFiles->topLevelItemCount(), 2);
    QStringList nomes;
    for (int i = 0; i < 2; ++i) {
      const QTreeWidgetItem* it = w.lstFiles->topLevelItem(i);
      // The columns are name, extension with its case kept, size text, and a path whose file name
      // is the item's own name.
      nomes << it->text(0) + "|" + it->text(1) + "|" + it->text(2) + "|" + QFileInfo(it->text(3)).fileName();
    }
    nomes.sort();
    QCOMPARE(nomes, (QStringList{"a.CSV|.CSV|0 KB|a.CSV", "b.txt|.txt|2 KB|b.txt"}));

    // A missing folder leaves the current list as it is rather than emptying it.
    w.ListFilesFromDirectory(pathToQ(dir / "missing"));  // nothing changes
    QCOMPARE(w.lstFiles->topLevelItemCount(), 2);
    w.ClearListView();
    QCOMPARE(w.lstFiles->topLevelItemCount(), 0);

    // From the projects window: the source list's rule, appended.
    QCOMPARE(TListviewFile::showFiles(w.lstFiles, pathToQ(dir.path())), 2);
    QCOMPARE(TListviewFile::showFiles(w.lstFiles, pathToQ(dir / "missing")), 0);
    QCOMPARE(w.lstFiles->topLevelItemCount(), 2);
  }

  void converterShowsOnlyWithASelection() {
    qmtest::TempDir dir;
    qmtest::writeFile(dir / "a.csv", "x");
    TfrmSaida w;
    w.show();
    w.ListFilesFromDirectory(pathToQ(dir.path()));
    // The convert button is hidden until an item is selected, and hides again when the selection
    // is cleared.
    QVERIFY(!w.btnConverter->isVisible());
    w.lstFiles->topLevelItem(0)->setSelected(true);
    QVERIFY(w.btnConverter->isVisible());
    w.lstFiles->clearSelection();
    QVERIFY(!w.btnConverter->isVisible());
  }

  // The window, frame and all, lies on the screen in its top-right corner,
  // 50 pixels in from the right edge and 50 down from the top.
  void placedAtTheTopRight() {
    TfrmSaida w;
    w.show();
    // The window opens at a fixed 450 by 400 pixels.
    QCOMPARE(w.size(), QSize(450, 400));
    const QRect screen = w.screen()->geometry(), frame = w.frameGeometry();
    QVERIFY(screen.contains(frame));
    QCOMPARE(screen.right() - frame.right(), 50);
    QCOMPARE(frame.top() - screen.top(), 50);
  }

  // Every column shows: the path has room beside the name, the type and
  // the size, and no scroll bar is needed to reach it.
  void thePathColumnCanBeSeen() {
    qmguitest::ScopedHome home;
    const auto pasta = home.dataFolder() / "out" / "1234";
    qmtest::writeFile(pasta / "clientes_table.csv", "x");
    qmtest::writeFile(pasta / "um nome de arquivo bem comprido de uma conversão.xlsx", "y");
    TfrmSaida w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ListFilesFromDirectory(pathToQ(pasta));
    QTreeWidget* l = w.lstFiles;
    QCOMPARE(l->topLevelItemCount(), 2);
    const int inicio = l->header()->sectionViewportPosition(TListviewFile::colCaminho);
    // The path column must start at least 100 pixels before the viewport's right edge.
    QVERIFY2(inicio + 100 <= l->viewport()->width(),
             qPrintable(QString::number(inicio) + " of " + QString::number(l->viewport()->width())));
    QTRY_COMPARE(l->horizontalScrollBar()->maximum(), 0);
    for (int c : {TListviewFile::colTipo, TListviewFile::colTamanho})
      QVERIFY(l->columnWidth(c) >= l->header()->sectionSizeHint(c));
    // Middle eliding keeps both the start and the file name of a long path visible.
    QCOMPARE(l->textElideMode(), Qt::ElideMiddle);
  }

  void aDeletedFolderIsReplacedByTheGeneralOne() {
    qmguitest::ScopedHome home;
    TfrmSaida w;
    // The folder is never created, so clicking btnPasta shows the "A pasta não existe." message
    // and switches to the general output folder.
    w.gPasta = pathToQ(home.root() / "apagada");
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    QTest::mouseClick(w.btnPasta, Qt::LeftButton);
    QCOMPARE(watcher.count(), 1);
    QVERIFY(watcher.texts().first().startsWith(QString::fromUtf8("A pasta não existe.")));
    QCOMPARE(w.gPasta, pathToQ(home.dataFolder() / "out"));
  }
};
QM_GUI_TEST(TfrmSaidaTest)
#include "TfrmSaidaTest.moc"
