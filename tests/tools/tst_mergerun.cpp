// A merge run of the merge dialog over the real clip library and fixture recordings whose frames
// carry their index: the checks before a start in their order, a merge that joins the rows in
// table order with the rows turning done file by file, the invalid-file question, a merge stopped
// and one abandoned by closing (no box, no file left), failed merges told as failures, and the
// rows a percentage marks done.
#include "MergeDlgTestUtil.h"

#include "playback/CPlayHelper.h"
#include "tests/support/MediaDir.h"

#include <QScopeGuard>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

using namespace cliptest;

namespace {

// While a run goes on, what the rows' icons say at every turn of the event loop.
class CIconRecorder : public QObject
{
public:
    explicit CIconRecorder(const MergeDlg &d)
        : m_d(d)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_d.pDlg->IsRunActive())
                m_lstSeen << m_d.Icons();
        });
        m_timer.start(0);
    }
    QList<QStringList> m_lstSeen;

private:
    const MergeDlg &m_d;
    QTimer m_timer;
};

quint64 g_nInjectedFree = 0;
bool InjectedFree(const QString &, quint64 *pnFree)
{
    *pnFree = g_nInjectedFree;
    return true;
}

} // namespace

class tst_MergeRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void DoneRows_data();
    void DoneRows();
    void StartRefusals_data();
    void StartRefusals();
    void MergeJoinsTheRowsInOrder();
    void DamagedRecordingToldWithItsLoss();
    void InvalidFileQuestion_data();
    void InvalidFileQuestion();
    void StopDuringMerge();
    void CloseDuringMerge_data();
    void CloseDuringMerge();
    void TornDownDuringMerge_data();
    void TornDownDuringMerge();
    void FailedMerge_data();
    void FailedMerge();
    void FreeSpaceBoundary_data();
    void FreeSpaceBoundary();

private:
    // Starts a merge of the long recordings into strOut and waits until the library writes.
    bool StartLongMerge(MergeDlg &d, CModalWatcher &watcher, const QString &strDir);
    fixture::CMediaDir m_media;   // the sources by name, a folder for every output
};

void tst_MergeRun::initTestCase()
{
    av_log_set_level(AV_LOG_ERROR);
    QVERIFY(m_media.IsValid());
    fixture::VideoSpec spec;   // 320x240 H.264, 25 fps, a keyframe every 25 frames
    spec.nFrames = 50;
    m_media.Make("one.mp4", spec);     // indexes 0..49
    spec.nFirstIndex = 100;
    spec.nFrames = 25;
    m_media.Make("two.mp4", spec);     // 100..124
    spec.nFirstIndex = 200;
    spec.nFrames = 50;
    m_media.Make("three.mp4", spec);   // 200..249
    // Long recordings of different sizes and codecs: their merge is encoded and can be stopped.
    fixture::VideoSpec specLong;
    specLong.strCodec = "mpeg4";
    specLong.nFrames = 750;
    m_media.Make("long1.mp4", specLong);
    specLong.nWidth = 352;
    specLong.nHeight = 288;
    specLong.strCodec = "h264";
    m_media.Make("long2.mp4", specLong);
    // A TS recording, and a copy whose clock goes back at two pictures no other one refers to.
    fixture::VideoSpec specTs;
    specTs.strContainer = "ts";
    specTs.nFrames = 100;
    m_media.Make("clean.ts", specTs);
    m_media.Add("damaged.ts");
    QVERIFY(fixture::TsClockGoesBack(m_media.Path("clean.ts").toStdString(), m_media.Path("damaged.ts").toStdString(),
                                     2, 7));
    QFile note(m_media.Add("note.mp4"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("not a recording");
}

void tst_MergeRun::DoneRows_data()
{
    QTest::addColumn<int>("nPercent");
    QTest::addColumn<int>("nFiles");
    QTest::addColumn<int>("nDone");
    QTest::newRow("3 files, start") << 0 << 3 << 0;
    QTest::newRow("3 files, 33 %: the first not yet whole") << 33 << 3 << 0;
    QTest::newRow("3 files, 34 %") << 34 << 3 << 1;
    QTest::newRow("3 files, 67 %") << 67 << 3 << 2;
    QTest::newRow("3 files, 99 %") << 99 << 3 << 2;
    QTest::newRow("3 files, 100 %") << 100 << 3 << 3;
    QTest::newRow("2 files, 50 %") << 50 << 2 << 1;
    QTest::newRow("60 files, 50 %: half of them") << 50 << 60 << 30;
    QTest::newRow("60 files, 99 %") << 99 << 60 << 59;
    QTest::newRow("100 files, 99 %") << 99 << 100 << 99;
    QTest::newRow("no files") << 50 << 0 << 0;
    QTest::newRow("a percentage past 100") << 250 << 3 << 3;
}

// Each file is an equal share of the merge: file k of n is done at 100 (k + 1) / n percent.
void tst_MergeRun::DoneRows()
{
    QFETCH(int, nPercent);
    QFETCH(int, nFiles);
    QFETCH(int, nDone);
    QCOMPARE(CFileMergeDlg::DoneRowCount(nPercent, nFiles), nDone);
}

void tst_MergeRun::StartRefusals_data()
{
    QTest::addColumn<int>("nValid");       // of one.mp4, two.mp4, three.mp4
    QTest::addColumn<int>("nInvalid");     // missing files
    QTest::addColumn<bool>("bSavePath");
    QTest::addColumn<QString>("strText");
    QTest::newRow("no save path") << 3 << 0 << false << "The save path can not be empty!";
    QTest::newRow("101 rows, though few are valid") << 2 << 99 << true << "No more file can be merged.";
    QTest::newRow("100 rows pass the row limit") << 1 << 99 << true << "There must be at least 2 files to be merged.";
    QTest::newRow("one valid, one invalid: no question") << 1 << 1 << true << "There must be at least 2 files to be merged.";
    QTest::newRow("nothing valid") << 0 << 3 << true << "There must be at least 2 files to be merged.";
}

// A refused start says why, starts nothing and writes nothing.
void tst_MergeRun::StartRefusals()
{
    QFETCH(int, nValid);
    QFETCH(int, nInvalid);
    QFETCH(bool, bSavePath);
    QFETCH(QString, strText);
    MergeDlg d;
    const QString strDir = m_media.OutDir();
    QStringList lst =
        QStringList{m_media.Path("one.mp4"), m_media.Path("two.mp4"), m_media.Path("three.mp4")}.mid(0, nValid);
    for (int i = 0; i < nInvalid; ++i)
        lst << strDir + QString("/gone%1.mp4").arg(i);
    d.pDlg->AddFiles(lst);
    QVERIFY(d.Measured());
    QCOMPARE(d.Rows(), nValid + nInvalid);
    if (bSavePath)
        d.SavePath()->setText(strDir + "/out.mp4");
    CModalWatcher watcher;
    d.Click("m_pBtnMerge");
    QTRY_COMPARE(watcher.m_lstBoxTexts, QStringList{strText});
    QCOMPARE(watcher.m_lstBoxTitles, QStringList{"Information"});
    QVERIFY(!d.pDlg->IsMerging());
    QVERIFY(!d.pDlg->IsRunActive());
    QVERIFY(d.Button("m_pBtnAddFile")->isEnabled());
    QCOMPARE(FilesIn(strDir), QStringList());
}

// The merge joins the valid rows in table order; the rows turn done in merge order, the last one
// only when the output is in place; then the user is told.
void tst_MergeRun::MergeJoinsTheRowsInOrder()
{
    MergeDlg d;
    d.pDlg->AddFiles({m_media.Path("one.mp4"), m_media.Path("two.mp4"), m_media.Path("three.mp4")});
    QVERIFY(d.Measured());
    d.SelectRows({0});
    d.Click("m_pBtnDown");   // two, one, three
    QCOMPARE(d.Names(), (QStringList{"two.mp4", "one.mp4", "three.mp4"}));
    const QString strDir = m_media.OutDir();
    const QString strOut = strDir + "/merged.mp4";
    d.SavePath()->setText(strOut);
    CModalWatcher watcher;
    QStringList lstIconsAtBox;
    watcher.m_fnOnBox = [&](const QString &) { lstIconsAtBox = d.Icons(); };
    CIconRecorder recorder(d);
    d.Click("m_pBtnMerge");
    QVERIFY(d.pDlg->IsMerging());
    for (const char *sz : {"m_pBtnAddFile", "m_pBtnImportList", "m_pBtnDelFile", "m_pBtnUp", "m_pBtnDown",
                           "m_pBtnDirSelect", "m_pBtnDirOpen"})
        QVERIFY2(!d.Button(sz)->isEnabled(), sz);
    QVERIFY(d.Button("m_pBtnMerge")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(watcher.m_lstBoxTexts, QStringList{"Merging complete."}, 60000);
    QCOMPARE(lstIconsAtBox, QStringList(3, QStringLiteral("Completed")));
    QTRY_VERIFY(!d.pDlg->IsMerging());
    for (const char *sz : {"m_pBtnAddFile", "m_pBtnImportList", "m_pBtnDelFile", "m_pBtnUp", "m_pBtnDown",
                           "m_pBtnDirSelect", "m_pBtnDirOpen", "m_pBtnMerge"})
        QVERIFY2(d.Button(sz)->isEnabled(), sz);
    QCOMPARE(FilesIn(strDir), QStringList{"merged.mp4"});
    QCOMPARE(DecodeIndexes(strOut), Range(100, 124) + Range(0, 49) + Range(200, 249));

    // Whatever the poll saw while the run went on: rows working or done, the done ones first, the
    // last row never done before the end.
    for (const QStringList &lstSeen : std::as_const(recorder.m_lstSeen)) {
        const int nDone = int(lstSeen.count(QStringLiteral("Completed")));
        QVERIFY2(nDone < 3, qPrintable(lstSeen.join(',')));
        QCOMPARE(lstSeen, QStringList(nDone, "Completed") + QStringList(3 - nDone, "Waiting"));
    }
}

// A merge that could not keep every picture of a damaged recording says how many it lost, never
// a plain "Merging complete."; the others are all there, in order.
void tst_MergeRun::DamagedRecordingToldWithItsLoss()
{
    MergeDlg d;
    d.pDlg->AddFiles({m_media.Path("damaged.ts"), m_media.Path("clean.ts")});
    QVERIFY(d.Measured());
    const QString strDir = m_media.OutDir();
    const QString strOut = strDir + "/merged.mp4";
    d.SavePath()->setText(strOut);
    CModalWatcher watcher;
    d.Click("m_pBtnMerge");
    QTRY_COMPARE_WITH_TIMEOUT(watcher.m_lstBoxTexts.size(), 1, 60000);
    QCOMPARE(watcher.m_lstBoxTexts, QStringList{"The merged file was saved, but 2 frames of the recordings could not be kept "
                                                "(a recording is damaged)."});
    QTRY_VERIFY(!d.pDlg->IsMerging());
    QCOMPARE(FilesIn(strDir), QStringList{"merged.mp4"});
    const QList<int> lstIndex = DecodeIndexes(strOut);
    QCOMPARE(lstIndex.size(), 198);
    QVERIFY(std::is_sorted(lstIndex.begin(), lstIndex.begin() + 98));
    QCOMPARE(lstIndex.mid(98), Range(0, 99));
}

void tst_MergeRun::InvalidFileQuestion_data()
{
    QTest::addColumn<bool>("bContinue");
    QTest::newRow("OK merges the valid rows") << true;
    QTest::newRow("Cancel starts nothing") << false;
}

// With a row left out the user is asked first; the invalid row keeps its icon through the run.
void tst_MergeRun::InvalidFileQuestion()
{
    QFETCH(bool, bContinue);
    MergeDlg d;
    d.pDlg->AddFiles(
        {m_media.Path("one.mp4"), m_media.Path("note.mp4"), m_media.Path("two.mp4"), m_media.Path("three.mp4")});
    QVERIFY(d.Measured());
    const QString strDir = m_media.OutDir();
    const QString strOut = strDir + "/merged.mp4";
    d.SavePath()->setText(strOut);
    CModalWatcher watcher;
    const QString strQuestion = "Invalid file, whether to continue with!";
    watcher.m_mapAnswers[strQuestion] = bContinue;
    d.Click("m_pBtnMerge");
    if (!bContinue) {
        QCOMPARE(watcher.m_lstBoxTexts, QStringList{strQuestion});
        QVERIFY(!d.pDlg->IsMerging());
        QCOMPARE(d.Icons(), (QStringList{"Enable", "Disable", "Enable", "Enable"}));
        QCOMPARE(FilesIn(strDir), QStringList());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(watcher.m_lstBoxTexts, (QStringList{strQuestion, "Merging complete."}), 60000);
    QTRY_VERIFY(!d.pDlg->IsMerging());
    QCOMPARE(d.Icons(), (QStringList{"Completed", "Disable", "Completed", "Completed"}));
    QCOMPARE(DecodeIndexes(strOut), Range(0, 49) + Range(100, 124) + Range(200, 249));
}

bool tst_MergeRun::StartLongMerge(MergeDlg &d, CModalWatcher &watcher, const QString &strDir)
{
    d.pDlg->AddFiles({m_media.Path("long1.mp4"), m_media.Path("long2.mp4"), m_media.Path("one.mp4")});
    if (!d.Measured())
        return false;
    d.SavePath()->setText(strDir + "/merged.mp4");
    d.Click("m_pBtnMerge");
    if (!d.pDlg->IsMerging())
        return false;
    // The library writes under a temporary name beside the output once it has begun.
    return testwait::For([&] { return HasPartFile(strDir) || !watcher.m_lstBoxTexts.isEmpty(); }, 30000)
           && watcher.m_lstBoxTexts.isEmpty();
}

// Stop: the button waits disabled with the stopping text until the run has ended; then Start is
// back, the status line empty, the rows waiting, no box and no file.
void tst_MergeRun::StopDuringMerge()
{
    MergeDlg d;
    const QString strDir = m_media.OutDir();
    CModalWatcher watcher;
    QVERIFY2(StartLongMerge(d, watcher, strDir), "the merge ended before it could be stopped");
    d.Click("m_pBtnMerge");
    QVERIFY(!d.Button("m_pBtnMerge")->isEnabled());
    QCOMPARE(d.Status()->text(), QStringLiteral("It is stopping merging, please wait!"));
    QTRY_VERIFY_WITH_TIMEOUT(!d.pDlg->IsRunActive(), 30000);
    QVERIFY(!d.pDlg->IsMerging());
    QVERIFY(d.Button("m_pBtnMerge")->isEnabled());
    QVERIFY(d.Button("m_pBtnAddFile")->isEnabled());
    QCOMPARE(d.Status()->text(), QString());
    QCOMPARE(d.Icons(), QStringList(3, QStringLiteral("Enable")));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(watcher.m_lstBoxTexts, QStringList());
    QCOMPARE(FilesIn(strDir), QStringList());
    QVERIFY(d.pDlg->isVisible());
}

void tst_MergeRun::CloseDuringMerge_data()
{
    QTest::addColumn<QString>("strHow");
    QTest::addColumn<bool>("bConfirm");
    QTest::newRow("close button, confirmed") << "m_pBtnExit" << true;
    QTest::newRow("close button, cancelled") << "m_pBtnExit" << false;
    QTest::newRow("Escape, confirmed") << "escape" << true;
}

// Closing during a merge asks first; confirmed, the dialog stops the merge and stays, its Start/Stop
// button disabled, until the run has ended, then closes without the completion box.
void tst_MergeRun::CloseDuringMerge()
{
    QFETCH(QString, strHow);
    QFETCH(bool, bConfirm);
    MergeDlg d;
    const QString strDir = m_media.OutDir();
    CModalWatcher watcher;
    const QString strQuestion = "It is Merging File! Do you close Windows!";
    watcher.m_mapAnswers[strQuestion] = bConfirm;
    bool bRunningAtAnswer = false;
    watcher.m_fnOnBox = [&](const QString &) { bRunningAtAnswer = d.pDlg->IsRunActive(); };
    QVERIFY2(StartLongMerge(d, watcher, strDir), "the merge ended before it could be closed");
    if (strHow == "escape")
        QTest::keyClick(d.pDlg, Qt::Key_Escape);
    else
        d.Click(strHow.toLatin1().constData());
    QCOMPARE(watcher.m_lstBoxTexts, QStringList{strQuestion});
    QVERIFY2(bRunningAtAnswer, "the merge ended while the question was open");
    if (!bConfirm) {
        // The merge goes on; stopping it ends the test without a file.
        QVERIFY(d.pDlg->isVisible());
        QVERIFY(d.pDlg->IsMerging());
        d.Click("m_pBtnMerge");
        QTRY_VERIFY_WITH_TIMEOUT(!d.pDlg->IsRunActive(), 30000);
        QVERIFY(d.pDlg->isVisible());
    } else {
        if (d.pDlg->IsRunActive()) {
            QVERIFY(d.pDlg->isVisible());
            QVERIFY(!d.Button("m_pBtnMerge")->isEnabled());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!d.pDlg->isVisible(), 30000);
        QCOMPARE(d.Rows(), 0);
    }
    QCoreApplication::sendPostedEvents();
    QCOMPARE(watcher.m_lstBoxTexts, QStringList{strQuestion});
    QCOMPARE(FilesIn(strDir), QStringList());
}

void tst_MergeRun::TornDownDuringMerge_data()
{
    QTest::addColumn<bool>("bAtOnce");   // before the library has written anything
    QTest::newRow("while the library writes") << false;
    QTest::newRow("right after the start") << true;
}

// The dialog destroyed while a merge runs (the main window going away): the merge is stopped,
// not waited out; nothing of the output is left once the dialog is gone.
void tst_MergeRun::TornDownDuringMerge()
{
    QFETCH(bool, bAtOnce);
    auto *pDlg = new MergeDlg;
    const QString strDir = m_media.OutDir();
    CModalWatcher watcher;
    if (bAtOnce) {
        pDlg->pDlg->AddFiles({m_media.Path("long1.mp4"), m_media.Path("long2.mp4"), m_media.Path("one.mp4")});
        QVERIFY(pDlg->Measured());
        pDlg->SavePath()->setText(strDir + "/merged.mp4");
        pDlg->Click("m_pBtnMerge");
        QVERIFY(pDlg->pDlg->IsRunActive());
    } else {
        QVERIFY2(StartLongMerge(*pDlg, watcher, strDir), "the merge ended before it could be torn down");
    }
    delete pDlg;
    QCOMPARE(FilesIn(strDir), QStringList());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(watcher.m_lstBoxTexts, QStringList());
}

void tst_MergeRun::FailedMerge_data()
{
    QTest::addColumn<QString>("strOut");   // relative to the output folder
    QTest::addColumn<bool>("bFileSizeLimit");
    QTest::addColumn<QString>("strText");
    QTest::newRow("output folder missing") << "no/such/folder/m.mp4" << false << "Fail to write file!";
    QTest::newRow("file size limit reached") << "m.mp4" << true << "No enough space.";
}

// A merge the library could not finish is told as a failure with its reason, never as
// "Merging complete."; no row is done and no file is left.
void tst_MergeRun::FailedMerge()
{
    QFETCH(QString, strOut);
    QFETCH(bool, bFileSizeLimit);
    QFETCH(QString, strText);
    MergeDlg d;
    d.pDlg->AddFiles({m_media.Path("one.mp4"), m_media.Path("three.mp4")});
    QVERIFY(d.Measured());
    const QString strDir = m_media.OutDir();
    d.SavePath()->setText(strDir + "/" + strOut);
    CModalWatcher watcher;
    rlimit stOld{};
    if (bFileSizeLimit) {
        std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &stOld), 0);
        rlimit stSmall = stOld;
        stSmall.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &stSmall), 0);
    }
    d.Click("m_pBtnMerge");
    QTRY_COMPARE_WITH_TIMEOUT(watcher.m_lstBoxTexts.size(), 1, 60000);
    if (bFileSizeLimit)
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &stOld), 0);
    QCOMPARE(watcher.m_lstBoxTexts, QStringList{strText});
    QCOMPARE(watcher.m_lstBoxTitles, QStringList{"Information"});
    QTRY_VERIFY(!d.pDlg->IsMerging());
    QCOMPARE(d.Icons(), QStringList(2, QStringLiteral("Enable")));
    QVERIFY(d.Button("m_pBtnMerge")->isEnabled());
    QVERIFY(d.Button("m_pBtnAddFile")->isEnabled());
    QCOMPARE(FilesIn(strDir), QStringList());
}

void tst_MergeRun::FreeSpaceBoundary_data()
{
    QTest::addColumn<qint64>("nMargin");   // free space minus the rows' total size
    QTest::addColumn<QString>("strText");
    QTest::newRow("one byte short") << qint64(-1) << "No enough space.";
    QTest::newRow("exactly the total") << qint64(0) << "Merging complete.";
}

// The merge may fill the free space exactly: refused only when the files together are larger.
void tst_MergeRun::FreeSpaceBoundary()
{
    QFETCH(qint64, nMargin);
    QFETCH(QString, strText);
    g_nInjectedFree =
        quint64(QFileInfo(m_media.Path("one.mp4")).size() + QFileInfo(m_media.Path("three.mp4")).size() + nMargin);
    CPlayHelper::SetFreeSpaceProbe(&InjectedFree);
    const auto restore = qScopeGuard([] { CPlayHelper::SetFreeSpaceProbe(nullptr); });
    MergeDlg d;
    d.pDlg->AddFiles({m_media.Path("one.mp4"), m_media.Path("three.mp4")});
    QVERIFY(d.Measured());
    const QString strDir = m_media.OutDir();
    d.SavePath()->setText(strDir + "/m.mp4");
    CModalWatcher watcher;
    d.Click("m_pBtnMerge");
    QTRY_COMPARE_WITH_TIMEOUT(watcher.m_lstBoxTexts.size(), 1, 60000);
    QCOMPARE(watcher.m_lstBoxTexts, QStringList{strText});
    QTRY_VERIFY(!d.pDlg->IsRunActive());
    QCOMPARE(FilesIn(strDir), strText == "Merging complete." ? QStringList{"m.mp4"} : QStringList());
}

QTEST_MAIN(tst_MergeRun)
#include "tst_mergerun.moc"
