// The merge dialog's rows over the real playback engine and fixture recordings: the dialog as
// built, files measured into rows (valid and invalid, duplicates skipped, a removed file added
// again), the size texts, removing and moving rows (with their icons), the refusals with their
// messages, the save path (its dialog, a source chosen as output), the import from the playlist,
// the output folder and closing.
#include "MergeDlgTestUtil.h"

#include "tools/QImportFilelist.h"

#include <QHeaderView>
#include <QTemporaryDir>

using namespace cliptest;

class tst_FileMergeDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void AsBuilt();
    void RowsOfAddedFiles();
    void FormatSize_data();
    void FormatSize();
    void RemoveRows_data();
    void RemoveRows();
    void MoveRows_data();
    void MoveRows();
    void MoveRefusals();
    void AddOffersFilesWithoutExtension();
    void SavePath();
    void ImportFromPlaylist_data();
    void ImportFromPlaylist();
    void OpenMissingFolder();
    void CloseRemovesEveryRow();

private:
    QStringList Five() const;
    QTemporaryDir m_dir;
    QMap<QString, QString> m_map;
};

void tst_FileMergeDlg::initTestCase()
{
    av_log_set_level(AV_LOG_ERROR);
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    for (const auto &[strName, nFrames] : {std::pair<QString, int>{"a.mp4", 50}, {"b.mp4", 75}, {"c.mp4", 100},
                                           {"d.mp4", 25}, {"e.mp4", 50}}) {
        spec.nFrames = nFrames;
        const QString strPath = m_dir.filePath(strName);
        std::string strErr;
        QVERIFY2(fixture::MakeVideo(strPath.toStdString(), spec, &strErr), strErr.c_str());
        m_map[strName] = strPath;
    }
    QFile note(m_dir.filePath("note.mp4"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("not a recording");
    m_map["note.mp4"] = note.fileName();
}

QStringList tst_FileMergeDlg::Five() const
{
    return {m_map["a.mp4"], m_map["b.mp4"], m_map["c.mp4"], m_map["d.mp4"], m_map["e.mp4"]};
}

void tst_FileMergeDlg::AsBuilt()
{
    MergeDlg d;
    QCOMPARE(d.pDlg->size(), QSize(540, 540));
    QCOMPARE(d.Child<QLabel>("m_pLabelTitle")->text(), QStringLiteral("Merge"));
    QCOMPARE(d.Table()->columnCount(), 4);
    QStringList lstHeaders;
    for (int i = 0; i < 4; ++i)
        lstHeaders << d.Table()->horizontalHeaderItem(i)->text();
    QCOMPARE(lstHeaders, (QStringList{"Status", "File Name", "File Length", "File Size"}));
    QCOMPARE(d.Table()->horizontalHeader()->height(), 32);
    QVERIFY(d.SavePath()->isReadOnly());
    QVERIFY(!d.Child<QWidget>("m_pLabelOutputSetting")->isVisible());
    QVERIFY(d.LabelTexts().contains(QStringLiteral("Format：      MP4")));
    QVERIFY(d.LabelTexts().contains(QStringLiteral("Save Path：")));
    QVERIFY(d.Status());
    QCOMPARE(d.Status()->text(), QString());
    // Nothing to remove, move or merge yet; adding and importing are open.
    for (const char *sz : {"m_pBtnDelFile", "m_pBtnUp", "m_pBtnDown", "m_pBtnMerge"})
        QVERIFY2(!d.Button(sz)->isEnabled(), sz);
    for (const char *sz : {"m_pBtnAddFile", "m_pBtnImportList", "m_pBtnDirSelect", "m_pBtnDirOpen"})
        QVERIFY2(d.Button(sz)->isEnabled(), sz);
    QCOMPARE(d.Button("m_pBtnAddFile")->size(), QSize(60, 24));
}

// Each file is measured once: one that opens is valid with its length, one that does not gets a
// row of 0 s with the invalid icon; a path already listed is skipped until its row goes.
void tst_FileMergeDlg::RowsOfAddedFiles()
{
    MergeDlg d;
    const QString strMissing = m_dir.filePath("gone.mp4");
    d.pDlg->AddFiles({m_map["a.mp4"], m_map["note.mp4"], m_map["a.mp4"], strMissing});
    QVERIFY(d.Measured());
    QVERIFY(d.pDlg->AddFile(m_map["b.mp4"]));
    QVERIFY(d.Measured());
    QVERIFY(d.pDlg->AddFile(QString()));
    QVERIFY(d.Measured());
    QCOMPARE(d.Names(), (QStringList{"a.mp4", "note.mp4", "gone.mp4", "b.mp4"}));
    QCOMPARE(d.Icons(), (QStringList{"Enable", "Disable", "Disable", "Enable"}));
    QStringList lstLengths, lstSizes;
    for (int i = 0; i < d.Rows(); ++i) {
        lstLengths << d.Table()->item(i, 2)->text();
        lstSizes << d.Table()->item(i, 3)->text();
    }
    QCOMPARE(lstLengths, (QStringList{"2s", "0s", "0s", "3s"}));
    QCOMPARE(lstSizes, (QStringList{CFileMergeDlg::FormatSize(QFileInfo(m_map["a.mp4"]).size()), "15 B", "0 B",
                                    CFileMergeDlg::FormatSize(QFileInfo(m_map["b.mp4"]).size())}));
    const FILEMERGE_INFO info = d.Info(0);
    QVERIFY(info.bValid);
    QCOMPARE(info.nTimeLen, 2u);
    QCOMPARE(info.szPath, QFile::encodeName(m_map["a.mp4"]));
    QVERIFY(!d.Info(1).bValid);
    for (const char *sz : {"m_pBtnDelFile", "m_pBtnUp", "m_pBtnDown", "m_pBtnMerge"})
        QVERIFY2(d.Button(sz)->isEnabled(), sz);

    // Once its row is removed, the file can be added again (at the end).
    d.SelectRows({0});
    d.Click("m_pBtnDelFile");
    d.pDlg->AddFile(m_map["a.mp4"]);
    QVERIFY(d.Measured());
    QCOMPARE(d.Names(), (QStringList{"note.mp4", "gone.mp4", "b.mp4", "a.mp4"}));
    QCOMPARE(d.Icons(), (QStringList{"Disable", "Disable", "Enable", "Enable"}));
}

void tst_FileMergeDlg::FormatSize_data()
{
    QTest::addColumn<quint64>("nSize");
    QTest::addColumn<QString>("strText");
    QTest::newRow("empty") << quint64(0) << "0 B";
    QTest::newRow("just below a KB") << quint64(1023) << "1023 B";
    QTest::newRow("a KB") << quint64(1024) << "1.00 KB";
    QTest::newRow("1.5 KB") << quint64(1536) << "1.50 KB";
    QTest::newRow("a MB") << quint64(1048576) << "1.00 MB";
    QTest::newRow("just below a GB") << quint64(1073741823) << "1024.00 MB";
    QTest::newRow("a GB") << quint64(1073741824) << "1.00 GB";
    QTest::newRow("five billion bytes") << quint64(5000000000ull) << "4.66 GB";
}

void tst_FileMergeDlg::FormatSize()
{
    QFETCH(quint64, nSize);
    QFETCH(QString, strText);
    QCOMPARE(CFileMergeDlg::FormatSize(nSize), strText);
}

void tst_FileMergeDlg::RemoveRows_data()
{
    QTest::addColumn<QList<int>>("lstSelected");
    QTest::addColumn<QStringList>("lstLeft");
    QTest::newRow("first and third") << QList<int>{0, 2} << QStringList{"b.mp4", "d.mp4", "e.mp4"};
    QTest::newRow("third and first, selected in that order") << QList<int>{2, 0} << QStringList{"b.mp4", "d.mp4", "e.mp4"};
    QTest::newRow("the last") << QList<int>{4} << QStringList{"a.mp4", "b.mp4", "c.mp4", "d.mp4"};
    QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4} << QStringList{};
}

// Exactly the selected rows go; an empty table closes remove, move and Start.
void tst_FileMergeDlg::RemoveRows()
{
    QFETCH(QList<int>, lstSelected);
    QFETCH(QStringList, lstLeft);
    MergeDlg d;
    d.pDlg->AddFiles(Five());
    QVERIFY(d.Measured());
    d.SelectRows(lstSelected);
    d.Click("m_pBtnDelFile");
    QCOMPARE(d.Names(), lstLeft);
    QCOMPARE(d.Icons(), QStringList(lstLeft.size(), QStringLiteral("Enable")));
    for (const char *sz : {"m_pBtnDelFile", "m_pBtnUp", "m_pBtnDown", "m_pBtnMerge"})
        QCOMPARE(d.Button(sz)->isEnabled(), !lstLeft.isEmpty());
    // Each row's record knows its place again.
    for (int i = 0; i < d.Rows(); ++i)
        QCOMPARE(d.Info(i).nRow, i);
}

void tst_FileMergeDlg::MoveRows_data()
{
    QTest::addColumn<int>("nRow");
    QTest::addColumn<bool>("bUp");
    QTest::addColumn<QStringList>("lstNames");
    QTest::addColumn<int>("nSelectedAfter");
    const QString a = "a.mp4", b = "b.mp4", n = "note.mp4";
    QTest::newRow("middle up") << 1 << true << QStringList{n, a, b} << 0;
    QTest::newRow("middle down") << 1 << false << QStringList{a, b, n} << 2;
    QTest::newRow("last up") << 2 << true << QStringList{a, b, n} << 1;
    QTest::newRow("first down") << 0 << false << QStringList{n, a, b} << 1;
    QTest::newRow("first up: nothing") << 0 << true << QStringList{a, n, b} << 0;
    QTest::newRow("last down: nothing") << 2 << false << QStringList{a, n, b} << 2;
}

// A moved row takes its icon with it, and stays selected so it can be moved on.
void tst_FileMergeDlg::MoveRows()
{
    QFETCH(int, nRow);
    QFETCH(bool, bUp);
    QFETCH(QStringList, lstNames);
    QFETCH(int, nSelectedAfter);
    MergeDlg d;
    d.pDlg->AddFiles({m_map["a.mp4"], m_map["note.mp4"], m_map["b.mp4"]});
    QVERIFY(d.Measured());
    d.SelectRows({nRow});
    CModalWatcher watcher;
    d.Click(bUp ? "m_pBtnUp" : "m_pBtnDown");
    QCOMPARE(d.Names(), lstNames);
    QStringList lstIcons;
    for (const QString &strName : lstNames)
        lstIcons << (strName == "note.mp4" ? "Disable" : "Enable");
    QCOMPARE(d.Icons(), lstIcons);
    for (int i = 0; i < d.Rows(); ++i) {
        QVERIFY(d.Info(i).pStatusLabel->isVisible());
        QCOMPARE(d.Info(i).nRow, i);
    }
    QCOMPARE(d.Table()->selectionModel()->selectedRows(1).size(), 1);
    QCOMPARE(d.Table()->selectionModel()->selectedRows(1).first().row(), nSelectedAfter);
    QCOMPARE(watcher.m_lstBoxTexts, QStringList());
}

// Moving needs exactly one selected row of several; removing needs a selection.
void tst_FileMergeDlg::MoveRefusals()
{
    MergeDlg d;
    CModalWatcher watcher;
    d.pDlg->AddFile(m_map["a.mp4"]);
    QVERIFY(d.Measured());
    d.SelectRows({0});
    d.Click("m_pBtnUp");
    d.Click("m_pBtnDown");
    QCOMPARE(d.Names(), QStringList{"a.mp4"});
    QCOMPARE(watcher.m_lstBoxTexts, QStringList());

    d.pDlg->AddFiles({m_map["b.mp4"], m_map["c.mp4"]});
    QVERIFY(d.Measured());
    d.SelectRows({});
    d.Click("m_pBtnDown");
    QCOMPARE(watcher.m_lstBoxTexts, QStringList());
    d.SelectRows({0, 1});
    d.Click("m_pBtnDown");
    QTRY_COMPARE(watcher.m_lstBoxTexts, QStringList{"Please select one file to move"});
    QCOMPARE(d.Names(), (QStringList{"a.mp4", "b.mp4", "c.mp4"}));

    watcher.Clear();
    d.SelectRows({});
    d.Click("m_pBtnDelFile");
    QTRY_COMPARE(watcher.m_lstBoxTexts, QStringList{"Please select a file to delete"});
    QCOMPARE(watcher.m_lstBoxTitles, QStringList{"Information"});
    QCOMPARE(d.Rows(), 3);
}

// The Add dialog offers every file: recorders name theirs without an extension too.
void tst_FileMergeDlg::AddOffersFilesWithoutExtension()
{
    MergeDlg d;
    CModalWatcher watcher;
    watcher.m_lstFileAnswers << QString();
    d.Click("m_pBtnAddFile");
    QVERIFY(d.Measured());
    QTRY_COMPARE(watcher.m_lstFileFilters.size(), 1);
    const QString strFilter = watcher.m_lstFileFilters.first();
    const QStringList lstPatterns = strFilter.section('(', 1).section(')', 0, 0).split(' ', Qt::SkipEmptyParts);
    for (const char *sz : {"cam1", "a.mp4", "b.ts"})
        QVERIFY2(QDir::match(lstPatterns, QString::fromLatin1(sz)), qPrintable(strFilter + " misses " + sz));
}

// The output is picked in a save dialog for MP4 files; a valid source chosen as output is taken
// away at the next rebuild of the merge list, so it is never overwritten.
void tst_FileMergeDlg::SavePath()
{
    MergeDlg d;
    d.pDlg->AddFiles({m_map["a.mp4"], m_map["note.mp4"]});
    QVERIFY(d.Measured());
    CModalWatcher watcher;
    const QString strOut = m_dir.filePath("merged.mp4");
    watcher.m_lstFileAnswers << strOut;
    d.Click("m_pBtnDirSelect");
    QCOMPARE(watcher.m_lstFileFilters, QStringList{"Media File (*.mp4)"});
    QCOMPARE(d.SavePath()->text(), strOut);
    d.pDlg->BuildMergeList();
    QCOMPARE(d.SavePath()->text(), strOut);

    // An invalid row is not a source: choosing it as output stays.
    d.SavePath()->setText(m_map["note.mp4"]);
    d.pDlg->BuildMergeList();
    QCOMPARE(d.SavePath()->text(), m_map["note.mp4"]);
    d.SavePath()->setText(m_map["a.mp4"]);
    d.pDlg->BuildMergeList();
    QCOMPARE(d.SavePath()->text(), QString());
    // A cancelled save dialog keeps the box as it is.
    d.SavePath()->setText(strOut);
    d.Click("m_pBtnDirSelect");
    QCOMPARE(d.SavePath()->text(), strOut);
    // A name typed without an extension gets the container's, as a clip's does.
    watcher.m_lstFileAnswers << m_dir.filePath("merged-noext");
    d.Click("m_pBtnDirSelect");
    QCOMPARE(d.SavePath()->text(), m_dir.filePath("merged-noext.mp4"));
}

void tst_FileMergeDlg::ImportFromPlaylist_data()
{
    QTest::addColumn<bool>("bHasPlaylist");
    QTest::addColumn<bool>("bAccept");
    QTest::addColumn<QStringList>("lstBoxes");
    QTest::addColumn<QStringList>("lstNames");
    QTest::newRow("checked files come in") << true << true << QStringList{} << QStringList{"b.mp4", "a.mp4", "c.mp4"};
    QTest::newRow("import cancelled") << true << false << QStringList{} << QStringList{"b.mp4"};
    QTest::newRow("no local file in the playlist")
        << false << true << QStringList{"The playlist has no file"} << QStringList{"b.mp4"};
}

// The import offers the playlist's local files; the ones left checked are added in list order,
// a file already listed once.
void tst_FileMergeDlg::ImportFromPlaylist()
{
    QFETCH(bool, bHasPlaylist);
    QFETCH(bool, bAccept);
    QFETCH(QStringList, lstBoxes);
    QFETCH(QStringList, lstNames);
    MergeDlg d;
    d.pDlg->AddFile(m_map["b.mp4"]);
    QVERIFY(d.Measured());
    d.main.m_bHasPlaylist = bHasPlaylist;
    if (bHasPlaylist)
        d.main.m_lstPlaylist = {m_map["a.mp4"], m_map["b.mp4"], m_map["d.mp4"], m_map["c.mp4"]};
    CModalWatcher watcher;
    int nOffered = -1;
    watcher.m_fnOther = [&](QDialog *pDlg) {
        QTableWidget *pTable = pDlg->findChild<QTableWidget *>();
        nOffered = pTable ? pTable->rowCount() : -1;
        if (pTable && pTable->rowCount() == 4)   // uncheck d.mp4
            pTable->item(2, 1)->data(Qt::UserRole).value<FILELIST_INFO>().pCheckBox->click();
        pDlg->done(bAccept ? 1 : 0);
    };
    d.Click("m_pBtnImportList");
    QVERIFY(d.Measured());
    QCOMPARE(watcher.m_lstBoxTexts, lstBoxes);
    QCOMPARE(nOffered, bHasPlaylist ? 4 : -1);
    QCOMPARE(d.Names(), lstNames);

    // Without the main window there is nothing to import from.
    MergeDlg dAlone(false);
    nOffered = -1;
    dAlone.Click("m_pBtnImportList");
    QCOMPARE(nOffered, -1);
    QCOMPARE(dAlone.Rows(), 0);
}

void tst_FileMergeDlg::OpenMissingFolder()
{
    MergeDlg d;
    CModalWatcher watcher;
    d.SavePath()->setText(m_dir.filePath("no/such/folder/out.mp4"));
    d.Click("m_pBtnDirOpen");
    QTRY_COMPARE(watcher.m_lstBoxTexts, QStringList{"Directory does not exist"});
    watcher.Clear();
    d.SavePath()->clear();
    d.Click("m_pBtnDirOpen");
    QTRY_COMPARE(watcher.m_lstBoxTexts, QStringList{"Directory does not exist"});
}

// Closing removes every row; the dialog can be filled again afterwards.
void tst_FileMergeDlg::CloseRemovesEveryRow()
{
    MergeDlg d;
    d.pDlg->AddFiles(Five());
    QVERIFY(d.Measured());
    QCOMPARE(d.Rows(), 5);
    QVERIFY(d.pDlg->close());
    QCOMPARE(d.Rows(), 0);
    d.pDlg->AddFiles(Five());
    QVERIFY(d.Measured());
    QCOMPARE(d.Rows(), 5);
}

QTEST_MAIN(tst_FileMergeDlg)
#include "tst_filemergedlg.moc"
