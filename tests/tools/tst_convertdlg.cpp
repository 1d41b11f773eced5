// The conversion dialog's table: files added and measured on a playback port (valid and invalid
// rows, duplicates, the size limit), sizes and output names, select-all through the header,
// removal with item reuse, source folders, and the import from the main window's playlist.
#include "tests/tools/ToolsTestUtil.h"
#include "tools/CheckedHeader.h"

#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QFileDialog>
#include <QTimer>
#include <QtTest>

using namespace toolstest;

namespace {

// The section's left edge in viewport coordinates plus half its width gives the middle of the
// section, also when the header is scrolled. The click goes to the viewport, since a header view
// is a scroll area and takes its mouse events there.
void ClickSection(QHeaderView *pHeader, int nLogical)
{
    const int nX = pHeader->sectionViewportPosition(nLogical) + pHeader->sectionSize(nLogical) / 2;
    QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(nX, pHeader->height() / 2));
}

// The cast gives null for any other header class. The tests call this after Init and use the
// result directly, so they rely on the table having a CheckedHeader by then.
CheckedHeader *Header(CFormatConvertDlg &dlg)
{
    return qobject_cast<CheckedHeader *>(Table(dlg)->horizontalHeader());
}

// Column 2 holds the file name. Reading it from top to bottom lets one comparison check the number
// of rows, their order and their names together.
QStringList Names(CFormatConvertDlg &dlg)
{
    QStringList lst;
    for (int i = 0; i < Table(dlg)->rowCount(); ++i)
        lst << Table(dlg)->item(i, 2)->text();
    return lst;
}

} // namespace

// Each test builds its own dialog, while the fixture files are made once and shared, so a test
// that needs to alter one works on a copy, as SizeLimit does. Qt Test runs initTestCase before the
// tests, and a slot with a _data partner once for each row of that table.
class tst_ConvertDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void AddedRows();
    void Duplicates();
    void AddOffersFilesWithoutExtension();
    void NoPort();
    void SizeLimit_data();
    void SizeLimit();
    void FormatSize_data();
    void FormatSize();
    void OutputNames_data();
    void OutputNames();
    void HeaderSelectsAll();
    void Removal();
    void OpenSourceFolders();
    void Import_data();
    void Import();

private:
    // Removed with its whole content when the test object is destroyed; the paths below all lie
    // inside it.
    QTemporaryDir m_dir;
    QString m_strA, m_strB, m_strC, m_strJunk, m_strMissing;
};

// The frame counts decide the lengths the tests expect: 50 frames show as 2 s and 75 as 3 s, so 25
// frames make one second. The folder two.d has a dot in its name, which must not be taken for the
// start of an extension.
void tst_ConvertDlg::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_strA = m_dir.filePath("one/a.mp4");
    m_strB = m_dir.filePath("one/b.mp4");
    m_strC = m_dir.filePath("two.d/c.mp4");
    QVERIFY(MakeFixture(m_strA, 50));
    QVERIFY(MakeFixture(m_strB, 75));
    QVERIFY(MakeFixture(m_strC, 25));
    // Named like a recording but filled with plain bytes, so it is the content and not the
    // extension that makes its row invalid.
    m_strJunk = m_dir.filePath("one/notes.mp4");
    QFile junk(m_strJunk);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'x'));
    junk.close();
    // Just a path: no file is created here, and none may appear under this name, or the tests of a
    // missing file lose their case.
    m_strMissing = m_dir.filePath("one/gone.mp4");
}

void tst_ConvertDlg::AddedRows()
{
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    QCOMPARE(dlg.size(), QSize(680, 460));
    // The order fixes the row numbers used below: 0 is the valid recording, 1 the junk file, 2 the
    // missing one.
    dlg.AddFiles({m_strA, m_strJunk, m_strMissing});
    QVERIFY(Measured(dlg));
    QTableWidget *pTable = Table(dlg);
    QCOMPARE(pTable->rowCount(), 3);
    // Invalid rows come checked as well, so the header mark is on although two of the three rows
    // cannot be converted.
    QVERIFY(Header(dlg)->IsChecked());

    const FORMATCVT_INFO a = Row(dlg, 0);
    QCOMPARE(a.nStatus, int(CVT_STATE_READY));
    QCOMPARE(a.strSrcPath, m_strA);
    QCOMPARE(a.nTimeLen, 2u);
    QCOMPARE(a.llFileSize, QFileInfo(m_strA).size());
    QCOMPARE(pTable->item(0, 2)->text(), QStringLiteral("a.mp4"));
    QCOMPARE(pTable->item(0, 2)->foreground().color(), QColor(0, 0, 0));
    QCOMPARE(pTable->item(0, 3)->text(), QStringLiteral("2s"));
    QCOMPARE(pTable->item(0, 4)->text(), CFormatConvertDlg::FormatSize(a.llFileSize));
    QVERIFY(a.pCheckBox && a.pCheckBox->isChecked());
    QCOMPARE(a.pStatusLabel->toolTip(), QStringLiteral("Enable"));
    // A valid row shows its progress and result through a stacked widget set into column 5. An
    // invalid row has none of these widgets, only a text item in that column, so code handling
    // rows must expect null pointers there.
    QVERIFY(a.pProgress && a.pStackedWidget && a.pResultLabel);
    QCOMPARE(a.pStackedWidget->currentIndex(), 0);
    QCOMPARE(a.pProgress->value(), 0);
    QCOMPARE(pTable->cellWidget(0, 5), a.pStackedWidget);

    // A file that is no media and one that is missing: red, 0 s, the error icon, no progress cell.
    for (int nRow : {1, 2}) {
        const FORMATCVT_INFO bad = Row(dlg, nRow);
        QCOMPARE(bad.nStatus, int(CVT_STATE_INVALID));
        QCOMPARE(pTable->item(nRow, 2)->foreground().color(), QColor(255, 0, 0));
        QCOMPARE(pTable->item(nRow, 3)->text(), QStringLiteral("0s"));
        QCOMPARE(bad.pStatusLabel->toolTip(), QStringLiteral("Disable"));
        QVERIFY(!bad.pProgress && !bad.pStackedWidget && !bad.pResultLabel);
        QCOMPARE(pTable->item(nRow, 5)->text(), QStringLiteral("Invalid File"));
        QCOMPARE(pTable->item(nRow, 5)->foreground().color(), QColor(255, 0, 0));
        QVERIFY(bad.pCheckBox && bad.pCheckBox->isChecked());
    }
    // 5000 bytes / 1024 = 4.8828, shown with two decimals.
    QCOMPARE(pTable->item(1, 4)->text(), QStringLiteral("4.88 KB"));
    // A missing file is listed with size 0 instead of being left out.
    QCOMPARE(pTable->item(2, 4)->text(), QStringLiteral("0 B"));
    QCOMPARE(Names(dlg), (QStringList{"a.mp4", "notes.mp4", "gone.mp4"}));

    // The main window's current file: an empty path adds nothing.
    dlg.AddFile(QString());
    QVERIFY(Measured(dlg));
    QCOMPARE(pTable->rowCount(), 3);
    dlg.AddFile(m_strB);
    QVERIFY(Measured(dlg));
    QCOMPARE(pTable->rowCount(), 4);
    // 75 frames give 3 s. It is row 3 because the empty path before it took no row.
    QCOMPARE(Row(dlg, 3).nTimeLen, 3u);
}

void tst_ConvertDlg::Duplicates()
{
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    // The repeated path is dropped within a single call too, not just against rows listed earlier.
    dlg.AddFiles({m_strA, m_strA, m_strMissing});
    QVERIFY(Measured(dlg));
    // The missing file is already listed as an invalid row, and that is enough to keep it from
    // being added twice. Only b.mp4 is new and goes to the end.
    dlg.AddFiles({m_strMissing, m_strA, m_strB});
    QVERIFY(Measured(dlg));
    QCOMPARE(Names(dlg), (QStringList{"a.mp4", "gone.mp4", "b.mp4"}));
    // Paths are compared as written: another spelling of the same file is another row.
    dlg.AddFile(m_dir.filePath("one/../one/a.mp4"));
    QVERIFY(Measured(dlg));
    QCOMPARE(Table(dlg)->rowCount(), 4);
}

// Every playback port taken: the notice, no row, and the file is not counted as listed.
void tst_ConvertDlg::NoPort()
{
    ModalDriver driver;
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    QList<int> lstPorts;
    // The condition itself takes a port on every pass, so the loop needs no step expression and
    // ends at the first call that does not return 1. The taken ports are kept in order to be given
    // back.
    for (int nPort = -1; Kestra_GetPort(&nPort) == 1;)
        lstPorts << nPort;
    QVERIFY(!lstPorts.isEmpty());
    dlg.AddFiles({m_strA, m_strB});
    QVERIFY(Measured(dlg));
    // Given back before the comparisons below, because a failing QCOMPARE leaves the function at
    // once and the later tests would then find no port.
    for (int nPort : lstPorts)
        Kestra_FreePort(nPort);
    QCOMPARE(Table(dlg)->rowCount(), 0);
    // Two files were refused, but the notice appears once for the whole call.
    QCOMPARE(driver.Texts(), QStringList{"Get port fail!"});
    // The same paths again: had the refused files been remembered as listed, the duplicate check
    // would drop them here and no row would appear.
    dlg.AddFiles({m_strA, m_strB});
    QVERIFY(Measured(dlg));
    QCOMPARE(Names(dlg), (QStringList{"a.mp4", "b.mp4"}));
}

// The two sizes enclose the limit: 2^32 bytes is still accepted, four bytes more is not. Both also
// need a 64-bit size, as in 32 bits they would wrap to 0 and 4.
void tst_ConvertDlg::SizeLimit_data()
{
    QTest::addColumn<qint64>("nSize");
    QTest::addColumn<int>("nState");
    QTest::newRow("4 GiB exactly") << qint64(4294967296LL) << int(CVT_STATE_READY);
    QTest::newRow("4 GiB + 4") << qint64(4294967300LL) << int(CVT_STATE_INVALID);
}

// A recording that opens, grown (sparse) to the size: the largest sizes are refused even then.
void tst_ConvertDlg::SizeLimit()
{
    QFETCH(qint64, nSize);
    QFETCH(int, nState);
    // The size is part of the name, so the two data rows use different files; QFile::copy fails if
    // its target already exists.
    const QString strBig = m_dir.filePath(QString("big%1.mp4").arg(nSize));
    QVERIFY(QFile::copy(m_strC, strBig));
    QFile big(strBig);
    // ReadWrite keeps the copied recording, whereas WriteOnly alone would truncate it and leave
    // nothing that opens.
    QVERIFY(big.open(QIODevice::ReadWrite));
    QVERIFY(big.resize(nSize));
    big.close();
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    dlg.AddFile(strBig);
    QVERIFY(Measured(dlg));
    QFile::remove(strBig);
    QCOMPARE(Row(dlg, 0).nStatus, nState);
    QCOMPARE(Row(dlg, 0).llFileSize, nSize);
    // Both sizes round to the same text: 4294967300 / 1073741824 is 4.000000004.
    QCOMPARE(Table(dlg)->item(0, 4)->text(), QStringLiteral("4.00 GB"));
}

void tst_ConvertDlg::FormatSize_data()
{
    QTest::addColumn<qint64>("nSize");
    QTest::addColumn<QString>("strText");
    QTest::newRow("0") << qint64(0) << "0 B";
    // Anything below 1024 is printed as plain bytes, which includes negative numbers.
    QTest::newRow("negative") << qint64(-5) << "-5 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1.00 KB";
    QTest::newRow("1536") << qint64(1536) << "1.50 KB";
    // The unit is chosen before rounding: 1048575 is below 1 MiB, so it is divided by 1024, and
    // 1023.999 rounds up to 1024.00 KB.
    QTest::newRow("1 MiB - 1") << qint64(1048575) << "1024.00 KB";
    QTest::newRow("1 MiB") << qint64(1048576) << "1.00 MB";
    QTest::newRow("1 GiB") << qint64(1073741824) << "1.00 GB";
    // GB is the largest unit, so 5 TiB stays at 5120 GB.
    QTest::newRow("5 TiB") << qint64(5497558138880LL) << "5120.00 GB";
}

void tst_ConvertDlg::FormatSize()
{
    QFETCH(qint64, nSize);
    QFETCH(QString, strText);
    QCOMPARE(CFormatConvertDlg::FormatSize(nSize), strText);
}

void tst_ConvertDlg::OutputNames_data()
{
    QTest::addColumn<QString>("strSrc");
    QTest::addColumn<QString>("strDir");
    QTest::addColumn<QString>("strOut");
    QTest::addColumn<QString>("strName");   // as the table shows it
    QTest::newRow("plain") << "/rec/cam1.mp4" << "/out" << "/out/cam1.avi" << "cam1.mp4";
    QTest::newRow("folder with a trailing separator") << "/rec/cam1.mp4" << "/out/" << "/out/cam1.avi" << "cam1.mp4";
    // The last dot of the whole path is in the folder name. Cutting there would lose the file
    // name, so the extension has to be looked for after the last separator.
    QTest::newRow("dots in folders, none in the name") << "/rec/day.2024.01/cam1" << "/out" << "/out/cam1.avi" << "cam1";
    // Only the last extension is replaced: cam.1.h264 becomes cam.1.avi.
    QTest::newRow("dots in folders and the name") << "/rec.v2/a.b/cam.1.h264" << "/o.d" << "/o.d/cam.1.avi" << "cam.1.h264";
    QTest::newRow("no extension") << "/rec/cam1" << "/out" << "/out/cam1.avi" << "cam1";
    QTest::newRow("unicode") << "/录像/通道 1.mp4" << "/输出" << "/输出/通道 1.avi" << "通道 1.mp4";
    // A leading dot starts the name and not an extension, otherwise the output would be just .avi.
    QTest::newRow("hidden file") << "/rec/.cam1" << "/out" << "/out/.cam1.avi" << ".cam1";
    QTest::newRow("backslash is part of a name here") << "/rec/a\\b.mp4" << "/out" << "/out/a\\b.avi" << "a\\b.mp4";
    QTest::newRow("an AVI source") << "/rec/cam1.avi" << "/out" << "/out/cam1.avi" << "cam1.avi";
    QTest::newRow("relative source") << "cam1.mp4" << "/out" << "/out/cam1.avi" << "cam1.mp4";
    // The root already ends with the separator, so no second one may be added.
    QTest::newRow("into the root") << "/rec/cam1.mp4" << "/" << "/cam1.avi" << "cam1.mp4";
}

void tst_ConvertDlg::OutputNames()
{
    QFETCH(QString, strSrc);
    QFETCH(QString, strDir);
    QFETCH(QString, strOut);
    QFETCH(QString, strName);
    QCOMPARE(CFormatConvertDlg::MakeOutputPath(strSrc, strDir), strOut);
    QCOMPARE(CFormatConvertDlg::FileNameOf(strSrc), strName);
    // The folder a completed row links to.
    QCOMPARE(CFormatConvertDlg::FolderOf(strOut), QDir::cleanPath(strDir));
}

void tst_ConvertDlg::HeaderSelectsAll()
{
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    // The header is clicked at real pixel positions, so the dialog is shown and laid out first.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg, testwait::Ms(5000)));
    dlg.AddFiles({m_strA, m_strB, m_strJunk});
    QVERIFY(Measured(dlg));
    CheckedHeader *pHeader = Header(dlg);
    QVERIFY(pHeader->IsChecked());

    // The rows start checked, so the first click clears them all and the second one below sets
    // them again.
    ClickSection(pHeader, 0);
    for (int i = 0; i < 3; ++i)
        QVERIFY(!Row(dlg, i).pCheckBox->isChecked());
    QVERIFY(!pHeader->IsChecked());

    ClickSection(pHeader, 0);
    for (int i = 0; i < 3; ++i)
        QVERIFY(Row(dlg, i).pCheckBox->isChecked());
    QVERIFY(pHeader->IsChecked());

    // The link works the other way too: one cleared row takes the header mark off, and checking it
    // again makes all rows checked and brings the mark back.
    Row(dlg, 2).pCheckBox->setChecked(false);
    QVERIFY(!pHeader->IsChecked());
    Row(dlg, 2).pCheckBox->setChecked(true);
    QVERIFY(pHeader->IsChecked());

    // Another section is no select-all.
    ClickSection(pHeader, 2);
    QVERIFY(pHeader->IsChecked());
    QVERIFY(Row(dlg, 0).pCheckBox->isChecked());

    // New rows come checked: with an unchecked row above them the mark stays off.
    Row(dlg, 0).pCheckBox->setChecked(false);
    dlg.AddFile(m_strC);
    QVERIFY(Measured(dlg));
    QVERIFY(Row(dlg, 3).pCheckBox->isChecked());
    QVERIFY(!pHeader->IsChecked());
}

void tst_ConvertDlg::Removal()
{
    ModalDriver driver;
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    dlg.AddFiles({m_strA, m_strB, m_strJunk, m_strC});
    QVERIFY(Measured(dlg));
    CheckOnly(dlg, {1, 2});
    Press(dlg, "m_pBtnRemove");
    QCOMPARE(Names(dlg), (QStringList{"a.mp4", "c.mp4"}));
    // The two rows that stay were unchecked by CheckOnly, so the header mark must be off after the
    // removal.
    QVERIFY(!Header(dlg)->IsChecked());
    QCOMPARE(driver.Texts(), QStringList());

    // Nothing checked: the notice, nothing removed.
    CheckOnly(dlg, {});
    Press(dlg, "m_pBtnRemove");
    QCOMPARE(driver.Texts(), QStringList{"Please select file."});
    QCOMPARE(Table(dlg)->rowCount(), 2);

    // The removed files can be added again; their rows are built from the items taken back.
    dlg.AddFiles({m_strJunk, m_strB});
    QVERIFY(Measured(dlg));
    QCOMPARE(Names(dlg), (QStringList{"a.mp4", "c.mp4", "notes.mp4", "b.mp4"}));
    // One of the removed rows was valid and one invalid, and they come back in the opposite order.
    // A reused item that kept its old colour would show up here or in the next line.
    QCOMPARE(Table(dlg)->item(2, 2)->foreground().color(), QColor(255, 0, 0));
    QCOMPARE(Table(dlg)->item(3, 2)->foreground().color(), QColor(0, 0, 0));
    QCOMPARE(Table(dlg)->item(3, 3)->text(), QStringLiteral("3s"));
    QCOMPARE(Row(dlg, 3).nStatus, int(CVT_STATE_READY));
    QCOMPARE(Row(dlg, 2).nStatus, int(CVT_STATE_INVALID));
    // An item that served in another column before could still carry that column's user data, so
    // these two must come back without any.
    for (int nCol : {3, 4})
        QVERIFY(!Table(dlg)->item(3, nCol)->data(Qt::UserRole).isValid());

    // Stop on rows that are not converting changes nothing.
    CheckOnly(dlg, {0, 2});
    // Rows 0 and 2 are ready and invalid, so there is nothing to stop: state, check box and row
    // count stay as they are.
    Press(dlg, "m_pBtnStop");
    QCOMPARE(Table(dlg)->rowCount(), 4);
    QCOMPARE(Row(dlg, 0).nStatus, int(CVT_STATE_READY));
    QVERIFY(Row(dlg, 0).pCheckBox->isChecked());

    CheckOnly(dlg, {0, 1, 2, 3});
    Press(dlg, "m_pBtnRemove");
    QCOMPARE(Table(dlg)->rowCount(), 0);
    dlg.AddFile(m_strA);
    QVERIFY(Measured(dlg));
    QCOMPARE(Names(dlg), QStringList{"a.mp4"});
}

void tst_ConvertDlg::OpenSourceFolders()
{
    ModalDriver driver;
    FolderCatcher catcher;
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    dlg.AddFiles({m_strA, m_strB, m_strC, m_strMissing});
    QVERIFY(Measured(dlg));
    // Files a and b share a folder, which must be opened once, so three checked rows give two
    // folders.
    CheckOnly(dlg, {0, 1, 2});
    Press(dlg, "m_pBtnOpenDir");
    // Sorted because the order in which the folders are opened is not part of the check.
    QStringList lstOpened = catcher.m_lstOpened;
    lstOpened.sort();
    QCOMPARE(lstOpened, (QStringList{QDir::cleanPath(m_dir.filePath("one")), QDir::cleanPath(m_dir.filePath("two.d"))}));
    QCOMPARE(driver.Texts(), QStringList());

    catcher.m_lstOpened.clear();
    CheckOnly(dlg, {});
    Press(dlg, "m_pBtnOpenDir");
    QCOMPARE(catcher.m_lstOpened, QStringList());
    QCOMPARE(driver.Texts(), QStringList{"Please select file."});
}

// The Add dialog offers every file: recorders name theirs without an extension too.
void tst_ConvertDlg::AddOffersFilesWithoutExtension()
{
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    QStringList lstFilters;
    QTimer timer;
    // The call below blocks in the file dialog, so the timer looks for that dialog from within its
    // event loop, notes the filters and rejects it, which lets the call return.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto *pFile = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            lstFilters = pFile->nameFilters();
            pFile->reject();
        }
    });
    timer.start(10);
    dlg.OnBtnAddFileClicked();
    QVERIFY(Measured(dlg));
    QCOMPARE(lstFilters.size(), 1);
    // Takes the patterns from between the brackets and splits them at spaces: a filter such as x
    // (* *.ts) gives * and *.ts. The name cam1 has no dot, so a pattern like *.* would not match
    // it.
    const QStringList lstPatterns = lstFilters.first().section('(', 1).section(')', 0, 0).split(' ', Qt::SkipEmptyParts);
    for (const char *sz : {"cam1", "a.mp4", "b.ts"})
        QVERIFY2(QDir::match(lstPatterns, QString::fromLatin1(sz)), qPrintable(lstFilters.first() + " misses " + sz));
    QCOMPARE(Table(dlg)->rowCount(), 0);
}

void tst_ConvertDlg::Import_data()
{
    QTest::addColumn<bool>("bHasPlaylist");
    QTest::addColumn<bool>("bStreamsOnly");  // the playlist has entries, but no local file
    QTest::addColumn<int>("nUncheck");      // row unchecked in the import dialog; -2 closes it, -1 keeps all
    QTest::addColumn<QStringList>("lstNames");
    QTest::addColumn<QStringList>("lstTexts");
    QTest::newRow("all checked") << true << false << -1 << QStringList{"a.mp4", "b.mp4", "c.mp4"} << QStringList();
    QTest::newRow("one unchecked") << true << false << 1 << QStringList{"a.mp4", "c.mp4"} << QStringList();
    QTest::newRow("closed without OK") << true << false << -2 << QStringList() << QStringList();
    QTest::newRow("empty playlist") << false << false << -1 << QStringList() << QStringList{"The playlist has no file"};
    // Here the playlist exists but its list of local files is left empty, which must lead to the
    // same notice as no playlist.
    QTest::newRow("streams only") << true << true << -1 << QStringList() << QStringList{"The playlist has no file"};
}

// Checked local files of the playlist, picked through the import dialog.
void tst_ConvertDlg::Import()
{
    QFETCH(bool, bHasPlaylist);
    QFETCH(bool, bStreamsOnly);
    QFETCH(int, nUncheck);
    QFETCH(QStringList, lstNames);
    QFETCH(QStringList, lstTexts);

    FakeMainWnd wnd;
    wnd.m_bHasPlaylist = bHasPlaylist;
    if (bHasPlaylist && !bStreamsOnly)
        wnd.m_lstPlaylist = {m_strA, m_strB, m_strC};
    ModalDriver driver;
    bool bShown = false;
    if (nUncheck == -2) {
        driver.AnswerImport([&](QImportFilelist *pImport) {
            bShown = true;
            Press(*pImport, "m_pBtnExit");
        });
    } else {
        // nUncheck is captured by value, the rest by reference; a comparison that fails in here
        // leaves just the lambda, and the checks after the import still run.
        driver.AnswerImport([&, nUncheck](QImportFilelist *pImport) {
            bShown = true;
            auto *pTable = pImport->findChild<QTableWidget *>();
            QCOMPARE(pTable->rowCount(), 3);
            // Column 1 of the import table carries the row's record as user data, and its check
            // box is reached through that.
            if (nUncheck >= 0)
                pTable->item(nUncheck, 1)->data(Qt::UserRole).value<FILELIST_INFO>().pCheckBox->setChecked(false);
            Press(*pImport, "m_pBtnOK");
        });
    }

    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    // Without the main window's queries Import does nothing.
    dlg.OnImportFileList();
    QVERIFY(Measured(dlg));
    // The first import ran before m_pMainDlg was set, so the window must not have been asked yet.
    QCOMPARE(wnd.m_nPlaylistAsked, 0);

    dlg.m_pMainDlg = &wnd;
    dlg.OnImportFileList();
    QVERIFY(Measured(dlg));
    QCOMPARE(wnd.m_nPlaylistAsked, 1);
    // The import dialog may appear only when there is a local file to choose from; otherwise the
    // notice takes its place.
    QCOMPARE(bShown, bHasPlaylist && !bStreamsOnly);
    QCOMPARE(Names(dlg), lstNames);
    QCOMPARE(driver.Texts(), lstTexts);
    for (int i = 0; i < Table(dlg)->rowCount(); ++i)
        QCOMPARE(Row(dlg, i).strSrcPath, QDir::toNativeSeparators(Row(dlg, i).strSrcPath));
}

// Supplies main with the application object the widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_ConvertDlg)
#include "tst_convertdlg.moc"
