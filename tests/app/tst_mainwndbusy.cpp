// Opening a file, taking a snapshot and measuring the files a tool dialog lists run on workers,
// with the real main window over the real grid and engine. An open held at its start (as on a
// hung network folder) lasts for as long as the test wants: meanwhile the GUI thread handles queued events, the
// window says it is opening and refuses its commands, and whatever ends the open (the file turns
// out empty, another file, a close, the program's end) leaves the window and the grid right. A
// snapshot's result arrives queued; one onto a full disk is reported failed and leaves no file; the
// program may end while one is written.
#include "tests/app/MainWndTestUtil.h"
#include "tests/support/OpenGate.h"
#include "tests/support/TestWait.h"
#include "tools/CFileMeasurer.h"
#include "ui/CustomDialog.h"
#include "ui/StyledControls.h"

#include <QAbstractButton>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mainwndtest;

namespace {

constexpr const char *kKey = "k3y-0f-cam";

// What a tool dialog's table shows, read through either dialog's own row record.
struct ToolRow
{
    QString strName;
    bool bOpened = false;
    quint32 nTimeLen = 0;
};

QList<ToolRow> ToolRows(QWidget *pDlg)
{
    QList<ToolRow> lst;
    QTableWidget *pTable = pDlg->findChild<QTableWidget *>(QStringLiteral("m_pTableWidget"));
    if (!pTable)
        pTable = pDlg->findChild<QTableWidget *>();
    for (int i = 0; pTable && i < pTable->rowCount(); ++i) {
        ToolRow row;
        if (qobject_cast<CFileMergeDlg *>(pDlg)) {
            const FILEMERGE_INFO info = pTable->item(i, 1)->data(Qt::UserRole).value<FILEMERGE_INFO>();
            row.strName = pTable->item(i, 1)->text();
            row.bOpened = info.bValid;
            row.nTimeLen = info.nTimeLen;
        } else {
            const FORMATCVT_INFO info = pTable->item(i, 2)->data(Qt::UserRole).value<FORMATCVT_INFO>();
            row.strName = pTable->item(i, 2)->text();
            row.bOpened = info.nStatus == CVT_STATE_READY;
            row.nTimeLen = info.nTimeLen;
        }
        lst << row;
    }
    return lst;
}

} // namespace

class tst_MainWndBusy : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_strFile;
    QString m_strEnc;   // encrypted under kKey
    std::unique_ptr<ModalCloser> m_pCloser;
    std::unique_ptr<CLumivueDlg> m_pDlg;
    QStringList m_lstHeld;

    CDlgShow *Grid() const { return m_pDlg->DlgShow(); }
    CPlaylist *List() const { return m_pDlg->Playlist(); }
    QString ShotDir() const { return m_dir.filePath(QStringLiteral("shots")); }

    bool Fresh()
    {
        CONFIG_INFO stInfo = EnglishConfig();
        stInfo.CapPicFolder = ShotDir();
        stInfo.CapPicSaveType = CAPTURE_PIC_BMP;
        if (!FreshMainWnd(m_pDlg, m_dir.filePath(QStringLiteral("busy.xml")), stInfo, 4))
            return false;
        m_pCloser->Clear();
        return true;
    }

    // An empty file whose opens wait until it is released.
    QString MakeHeld()
    {
        static int s_n = 0;
        const QString strPath = m_dir.filePath(QStringLiteral("held%1.mp4").arg(++s_n));
        if (!opengate::MakeHeld(strPath))
            return QString();
        m_lstHeld << strPath;
        return strPath;
    }

    QString MakeFifo()
    {
        static int s_n = 0;
        const QString strPath = m_dir.filePath(QStringLiteral("pipe%1.mp4").arg(++s_n));
        return ::mkfifo(QFile::encodeName(strPath).constData(), 0600) == 0 ? strPath : QString();
    }

    QLabel *BusyLabel(int nWnd) const
    {
        return Grid()->GetPlayWnd(nWnd)->findChild<QLabel *>(QStringLiteral("m_pLabelConnecting"));
    }

    int ShotCount() const { return int(QDir(ShotDir()).entryList(QDir::Files).size()); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_strFile = MakeFixture(m_dir, QStringLiteral("clip.mp4"), Spec(50));
        fixture::VideoSpec specEnc = Spec(50);
        specEnc.strEncryptKey = kKey;
        m_strEnc = MakeFixture(m_dir, QStringLiteral("locked.mp4"), specEnc);
        QVERIFY(!m_strFile.isEmpty() && !m_strEnc.isEmpty());
        m_pCloser = std::make_unique<ModalCloser>();
        std::signal(SIGXFSZ, SIG_IGN);   // a file-size limit stands for a full disk: write() fails instead
    }
    void cleanupTestCase()
    {
        CloseMainWnd(m_pDlg);
        QTRY_COMPARE_WITH_TIMEOUT(FileWorkInFlight() + CPlayWnd::SnapshotsInFlight(), 0, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(CFileMeasurer::InFlight(), 0, 15000);
    }

    // A test that failed half-way may leave opens of its held files waiting (the thumbnail worker,
    // which the main window's destruction waits for): they are let go.
    void cleanup()
    {
        opengate::ReleaseAll(m_lstHeld);
        CloseMainWnd(m_pDlg);
        QTRY_COMPARE_WITH_TIMEOUT(FileWorkInFlight(), 0, 15000);
    }

    // A pipe, a folder and a device are no recordings, and a pipe without a writer or a device
    // would be read for ever: refused at once (long before the bound), however they come. A
    // dropped pipe or device is listed, its open fails, and its entry is invalid.
    void PipeDroppedIsListedAndRefused_data()
    {
        QTest::addColumn<bool>("bDevice");
        QTest::newRow("a pipe dropped") << false;
        QTest::newRow("a device dropped") << true;
    }
    void PipeDroppedIsListedAndRefused()
    {
        QFETCH(bool, bDevice);
        QVERIFY(Fresh());
        const QString strPipe = bDevice ? QStringLiteral("/dev/zero") : MakeFifo();
        QVERIFY(!strPipe.isEmpty());
        CPlayWnd::SetOpenBoundMs(600000);
        QSignalSpy spyOpened(Grid(), &CDlgShow::Sig_OpenFinished);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(strPipe)});
        const QPoint ptDrop = m_pDlg->mapFromGlobal(Grid()->mapToGlobal(Grid()->rect().center()));
        QDragEnterEvent enter(ptDrop, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_pDlg.get(), &enter);
        QDragMoveEvent move(ptDrop, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_pDlg.get(), &move);
        QDropEvent drop(QPointF(ptDrop), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_pDlg.get(), &drop);
        QTRY_COMPARE_WITH_TIMEOUT(List()->count(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!spyOpened.isEmpty(), 15000);
        QCOMPARE(spyOpened.first().at(1).toString(), strPipe);
        QCOMPARE(spyOpened.first().at(2).toBool(), false);
        QTRY_VERIFY_WITH_TIMEOUT(EntryInfo(*List(), 0).Invalid, 15000);
        QVERIFY(!Grid()->IsFileOpening(Grid()->GetSelWndIndex()));
        // The same by the window's open.
        for (const QString &strPath : {MakeFifo(), m_dir.path(), QStringLiteral("/dev/zero")}) {
            spyOpened.clear();
            OpenInfo st;
            st.FilePath = strPath;
            QVERIFY(m_pDlg->OpenFileInWnd(1, &st));
            QVERIFY(spyOpened.wait(testwait::Ms(15000)));
            QCOMPARE(spyOpened.first().at(2).toBool(), false);
            QCOMPARE(Grid()->GetPlayState(1), int(PLAY_STATE_IDLE));
        }
        // And by the playlist's road: a pipe listed and asked for opens nowhere.
        const QString strListed = MakeFifo();
        QVERIFY(!strListed.isEmpty());
        OpenInfo stAdd;
        stAdd.FilePath = strListed;
        QVERIFY(List()->AddFileItem(&stAdd));
        spyOpened.clear();
        QVERIFY(Grid()->On_ChangeSelWnd(2));
        QVERIFY(List()->On_ItemDoubleClick(List()->item(List()->IndexOfFile(strListed))));
        QTRY_VERIFY_WITH_TIMEOUT(!spyOpened.isEmpty(), 15000);
        QCOMPARE(spyOpened.first().at(0).toInt(), 2);
        QCOMPARE(spyOpened.first().at(2).toBool(), false);
        QCOMPARE(Grid()->GetPlayState(2), int(PLAY_STATE_IDLE));
        CPlayWnd::SetOpenBoundMs(CPlayWnd::kOpenBoundMs);
        // Nothing is left reading the pipes: the main window (which waits for its playlist's
        // thumbnail worker) ends.
        m_pDlg->UnInit();
        m_pDlg.reset();
        QTRY_COMPARE_WITH_TIMEOUT(FileWorkInFlight(), 0, 15000);
    }

    // A file whose open never returns (on a hung network folder) is given up after the bound as a
    // failed open: the window is free, the entry invalid, and the pool still opens other files
    // while the stuck worker waits.
    void OpenThatNeverReturnsIsGivenUp()
    {
        QVERIFY(Fresh());
        const QString strHeld = MakeHeld();
        QVERIFY(!strHeld.isEmpty());
        OpenInfo stHeld;
        stHeld.FilePath = strHeld;
        QVERIFY(List()->AddFileItem(&stHeld));
        const int nThreads = CPlayWnd::OpenPool().MaxThreads();
        CPlayWnd::SetOpenBoundMs(300);
        QSignalSpy spyOpened(Grid(), &CDlgShow::Sig_OpenFinished);
        QVERIFY(m_pDlg->OpenFileInWnd(0, &stHeld));
        QVERIFY(Grid()->IsFileOpening(0));
        QVERIFY(spyOpened.wait(testwait::Ms(15000)));
        CPlayWnd::SetOpenBoundMs(CPlayWnd::kOpenBoundMs);
        QCOMPARE(spyOpened.first().at(1).toString(), strHeld);
        QCOMPARE(spyOpened.first().at(2).toBool(), false);
        QVERIFY(!Grid()->IsFileOpening(0));
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_IDLE));
        QVERIFY(!BusyLabel(0)->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(EntryInfo(*List(), 0).Invalid, 15000);
        // The stuck worker still holds its thread; the pool has one more for the others.
        QVERIFY(CPlayWnd::FileOpensInFlight() >= 1);
        QCOMPARE(CPlayWnd::OpenPool().MaxThreads(), nThreads + 1);
        OpenInfo stFile;
        stFile.FilePath = m_strFile;
        QVERIFY(m_pDlg->OpenFileInWnd(0, &stFile));
        QVERIFY(WaitFileOpens(*Grid()));
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING), 15000);
        // When the stuck open returns at last, nothing of it reaches the window.
        QVERIFY(opengate::Release(strHeld));
        QTRY_COMPARE_WITH_TIMEOUT(CPlayWnd::OpenPool().MaxThreads(), nThreads, 15000);
        QCoreApplication::processEvents();
        QCOMPARE(spyOpened.count(), 2);
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
        QCOMPARE(Grid()->GetFilePath(0), QDir::toNativeSeparators(m_strFile));
    }

    // What else reads a file before its open (a drop's look at whether the library plays it, a
    // playlist entry's check for encryption) is given up after the same bound when the file never
    // answers: the file fails as an open fails (its entry invalid, nothing opening), the stuck
    // worker's thread is lent, and the rest goes on (the drop's next file is listed and plays).
    void LookThatNeverReturnsIsGivenUp_data()
    {
        QTest::addColumn<QString>("strRoad");
        QTest::newRow("a drop's look") << QStringLiteral("drop");
        QTest::newRow("a playlist entry's check") << QStringLiteral("entry");
    }
    void LookThatNeverReturnsIsGivenUp()
    {
        QFETCH(QString, strRoad);
        QVERIFY(Fresh());
        const QString strHeld = MakeHeld();
        QVERIFY(!strHeld.isEmpty());
        const int nThreads = CLumivueDlg::FileLookPool().MaxThreads();
        ModalScript script;
        CPlayWnd::SetOpenBoundMs(300);
        if (strRoad == QLatin1String("drop")) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(strHeld), QUrl::fromLocalFile(m_strFile)});
            const QPoint ptDrop = m_pDlg->mapFromGlobal(Grid()->mapToGlobal(Grid()->rect().center()));
            QDragEnterEvent enter(ptDrop, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_pDlg.get(), &enter);
            QDropEvent drop(QPointF(ptDrop), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_pDlg.get(), &drop);
            QVERIFY(m_pDlg->IsDropPending());
            QTRY_VERIFY_WITH_TIMEOUT(!m_pDlg->IsDropPending(), 15000);
        } else {
            OpenInfo stHeld;
            stHeld.FilePath = strHeld;
            QVERIFY(List()->AddFileItem(&stHeld));
            QVERIFY(Grid()->On_ChangeSelWnd(1));
            QVERIFY(List()->On_ItemDoubleClick(List()->item(0)));
            QVERIFY(m_pDlg->IsEntryCheckPending());
            QTRY_VERIFY_WITH_TIMEOUT(!m_pDlg->IsEntryCheckPending(), 15000);
        }
        CPlayWnd::SetOpenBoundMs(CPlayWnd::kOpenBoundMs);
        QVERIFY(WaitListOpens(*m_pDlg));
        const int nHeld = List()->IndexOfFile(strHeld);
        QCOMPARE(nHeld, 0);
        QVERIFY(EntryInfo(*List(), nHeld).Invalid);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(!Grid()->IsFileOpening(i));
            QVERIFY(Grid()->GetFilePath(i) != QDir::toNativeSeparators(strHeld));
        }
        if (strRoad == QLatin1String("drop")) {
            QCOMPARE(List()->count(), 2);
            QCOMPARE(List()->IndexOfFile(m_strFile), 1);
            QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(1), int(PLAY_STATE_PLAYING), 15000);
            QCOMPARE(Grid()->GetFilePath(1), QDir::toNativeSeparators(m_strFile));
            QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_IDLE));
        } else {
            QCOMPARE(Grid()->GetPlayState(1), int(PLAY_STATE_IDLE));
        }
        QVERIFY(script.Seen().isEmpty());
        // The stuck worker still holds its thread; the pool has one more for the others until
        // it returns.
        QCOMPARE(CLumivueDlg::FileLookPool().MaxThreads(), nThreads + 1);
        opengate::ReleaseAll({strHeld});
        QTRY_COMPARE_WITH_TIMEOUT(CLumivueDlg::FileLookPool().MaxThreads(), nThreads, 15000);
        QCoreApplication::processEvents();
        QVERIFY(EntryInfo(*List(), nHeld).Invalid);
        QVERIFY(script.Seen().isEmpty());
    }

    void OpenRunsOffTheGuiThread_data()
    {
        QTest::addColumn<QString>("strEnd");
        QTest::newRow("the file turns out empty") << QStringLiteral("empty");
        QTest::newRow("another file replaces it") << QStringLiteral("replaced");
        QTest::newRow("its window is closed") << QStringLiteral("closed");
        QTest::newRow("the program ends") << QStringLiteral("exit");
    }
    void OpenRunsOffTheGuiThread()
    {
        QFETCH(QString, strEnd);
        QVERIFY(Fresh());
        const QString strHeld = MakeHeld();
        QVERIFY(!strHeld.isEmpty());
        QSignalSpy spyOpened(Grid(), &CDlgShow::Sig_OpenFinished);
        OpenInfo stHeld;
        stHeld.FilePath = strHeld;
        QVERIFY(m_pDlg->OpenFileInWnd(0, &stHeld));

        // The worker cannot finish before the file is released; the GUI thread is free meanwhile.
        bool bQueuedRan = false;
        QMetaObject::invokeMethod(m_pDlg.get(), [&] { bQueuedRan = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(bQueuedRan, 15000);
        QVERIFY(Grid()->IsFileOpening(0));
        QCOMPARE(spyOpened.count(), 0);
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_IDLE));
        QVERIFY(BusyLabel(0) && BusyLabel(0)->isVisible());
        QCOMPARE(BusyLabel(0)->text(), QStringLiteral("Opening..."));
        // The window holds no port while its file opens: its commands are refused.
        QCOMPARE(Grid()->GetPlayWnd(0)->GetPort(), -1);
        QVERIFY(!Grid()->SetWndTimePos(0, 1));

        if (strEnd == QLatin1String("empty")) {
            QVERIFY(opengate::Release(strHeld));
            QVERIFY(spyOpened.wait(testwait::Ms(15000)));
            QCOMPARE(spyOpened.first().at(0).toInt(), 0);
            QCOMPARE(spyOpened.first().at(1).toString(), strHeld);
            QCOMPARE(spyOpened.first().at(2).toBool(), false);
            QVERIFY(!Grid()->IsFileOpening(0));
            QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_IDLE));
            QVERIFY(!BusyLabel(0)->isVisible());
            // The window takes the next file as ever.
            OpenInfo stFile;
            stFile.FilePath = m_strFile;
            QVERIFY(m_pDlg->OpenFileInWnd(0, &stFile));
            QVERIFY(WaitFileOpens(*Grid()));
            QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
        } else if (strEnd == QLatin1String("replaced")) {
            OpenInfo stFile;
            stFile.FilePath = m_strFile;
            QVERIFY(m_pDlg->OpenFileInWnd(0, &stFile));
            QVERIFY(WaitFileOpens(*Grid()));
            QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
            QCOMPARE(Grid()->GetFilePath(0), m_strFile);
            QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*Grid(), 0) >= 0, 15000);
            // The held open is still under way on its worker; when it ends, nothing of it
            // reaches the window.
            QVERIFY(CPlayWnd::FileOpensInFlight() >= 1);
            QVERIFY(opengate::Release(strHeld));
            QTRY_COMPARE_WITH_TIMEOUT(FileWorkInFlight(), 0, 15000);
            QCoreApplication::processEvents();
            QCOMPARE(spyOpened.count(), 1);
            QCOMPARE(spyOpened.first().at(1).toString(), m_strFile);
            QCOMPARE(spyOpened.first().at(2).toBool(), true);
            QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
            QCOMPARE(Grid()->GetFilePath(0), m_strFile);
        } else if (strEnd == QLatin1String("closed")) {
            // Its entry goes from the playlist (the playlist asks the main window to close it).
            QVERIFY(m_pDlg->On_CloseByFilePath(strHeld));
            QVERIFY(!Grid()->IsFileOpening(0));
            QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_IDLE));
            QVERIFY(Grid()->GetFilePath(0).isEmpty());
            QVERIFY(!BusyLabel(0)->isVisible());
            QVERIFY(opengate::Release(strHeld));
            QTRY_COMPARE_WITH_TIMEOUT(FileWorkInFlight(), 0, 15000);
            QCoreApplication::processEvents();
            QCOMPARE(spyOpened.count(), 0);
            QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_IDLE));
        } else {
            // The main window and its grid go while the file opens; the worker frees its port.
            m_pDlg->UnInit();
            m_pDlg.reset();
            QVERIFY(opengate::Release(strHeld));
            QTRY_COMPARE_WITH_TIMEOUT(FileWorkInFlight(), 0, 15000);
            // The engine took the port back: a fresh window opens and plays.
            QVERIFY(Fresh());
            QVERIFY(m_pDlg->OpenFileList({m_strFile}));
            QVERIFY(WaitListOpens(*m_pDlg));
            QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
        }
    }

    // A drop asks the library whether each file plays by opening it: that too waits on a worker,
    // here one that cannot start before the busy pool lets it.
    void DropLooksOffTheGuiThread()
    {
        QVERIFY(Fresh());
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(m_strFile)});
        CPlayWnd *pWnd = Grid()->GetPlayWnd(0);
        const QPoint ptDrop = m_pDlg->mapFromGlobal(pWnd->mapToGlobal(pWnd->rect().center()));
        {
            PoolHold hold(CLumivueDlg::FileLookPool());
            QVERIFY(hold.IsHeld());
            QDragEnterEvent enter(ptDrop, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_pDlg.get(), &enter);
            QDropEvent drop(QPointF(ptDrop), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_pDlg.get(), &drop);
            bool bQueuedRan = false;
            QMetaObject::invokeMethod(m_pDlg.get(), [&] { bQueuedRan = true; }, Qt::QueuedConnection);
            QTRY_VERIFY_WITH_TIMEOUT(bQueuedRan, 15000);
            QVERIFY(m_pDlg->IsDropPending());
            QCOMPARE(m_pDlg->Playlist()->count(), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_pDlg->IsDropPending(), 15000);
        QCOMPARE(m_pDlg->Playlist()->count(), 1);
        QVERIFY(WaitFileOpens(*Grid()));
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING), 15000);
        QVERIFY(!EntryInfo(*m_pDlg->Playlist(), 0).Invalid);
        m_pDlg->UnInit();
        m_pDlg.reset();
        QTRY_COMPARE_WITH_TIMEOUT(FileWorkInFlight(), 0, 15000);
    }

    // A playlist entry the thumbnail worker has not classified yet is analysed for encryption
    // before it opens: on a worker as well. The held file holds the analysis (and the thumbnail
    // worker, which got to the entry first) until a writer comes.
    void EntryCheckRunsOffTheGuiThread_data()
    {
        QTest::addColumn<QString>("strCase");
        QTest::newRow("the window asked for takes it") << QStringLiteral("answer");
        QTest::newRow("the selection moves meanwhile") << QStringLiteral("selection");
        QTest::newRow("a later request for the window replaces it") << QStringLiteral("replaced");
        QTest::newRow("its entry is removed meanwhile") << QStringLiteral("removed");
        QTest::newRow("the main window goes meanwhile") << QStringLiteral("exit");
    }
    void EntryCheckRunsOffTheGuiThread()
    {
        QFETCH(QString, strCase);
        QVERIFY(Fresh());
        const QString strHeld = MakeHeld();
        QVERIFY(!strHeld.isEmpty());
        for (const QString &strPath : {strHeld, m_strFile}) {
            OpenInfo stAdd;
            stAdd.FilePath = strPath;
            QVERIFY(List()->AddFileItem(&stAdd));
        }
        QVERIFY(Grid()->On_ChangeSelWnd(1));
        QSignalSpy spyOpened(Grid(), &CDlgShow::Sig_OpenFinished);
        QVERIFY(List()->On_ItemDoubleClick(List()->item(0)));
        bool bQueuedRan = false;
        QMetaObject::invokeMethod(m_pDlg.get(), [&] { bQueuedRan = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(bQueuedRan, 15000);
        QVERIFY(m_pDlg->IsEntryCheckPending());
        QVERIFY(!Grid()->IsFileOpening(1));
        QCOMPARE(Grid()->GetPlayState(1), int(PLAY_STATE_IDLE));
        QCOMPARE(spyOpened.count(), 0);

        if (strCase == QLatin1String("selection"))
            QVERIFY(Grid()->On_ChangeSelWnd(2));
        else if (strCase == QLatin1String("removed"))
            QVERIFY(List()->RemoveItem(List()->item(0)));
        if (strCase == QLatin1String("replaced")) {
            // The file after the held one is not classified either (the thumbnail worker waits
            // there): its own check is quick, and it opens in the window.
            QVERIFY(!EntryInfo(*List(), 1).EncryptChecked);
            QVERIFY(List()->On_ItemDoubleClick(List()->item(1)));
            QTRY_VERIFY_WITH_TIMEOUT(!m_pDlg->IsEntryCheckPending(), 15000);
            QVERIFY(WaitFileOpens(*Grid()));
            QCOMPARE(Grid()->GetPlayState(1), int(PLAY_STATE_PLAYING));
            QCOMPARE(Grid()->GetFilePath(1), m_strFile);
        }
        if (strCase == QLatin1String("exit")) {
            opengate::ReleaseAll({strHeld});
            m_pDlg->UnInit();
            m_pDlg.reset();
            QTRY_COMPARE_WITH_TIMEOUT(FileWorkInFlight(), 0, 15000);
            QCoreApplication::processEvents();
            QVERIFY(Fresh());
            return;
        }

        opengate::ReleaseAll({strHeld});
        if (strCase == QLatin1String("answer") || strCase == QLatin1String("selection")) {
            // Back from its check, the held file goes to the window that was selected when it was
            // asked for; the empty file does not open there.
            QVERIFY(spyOpened.wait(testwait::Ms(15000)));
            QCOMPARE(spyOpened.first().at(0).toInt(), 1);
            QCOMPARE(spyOpened.first().at(1).toString(), strHeld);
            QCOMPARE(spyOpened.first().at(2).toBool(), false);
            // The failed open may ask once more whether the file is encrypted (when the thumbnail
            // worker, released with it, has not told yet): that check ends too.
            QTRY_VERIFY_WITH_TIMEOUT(!m_pDlg->IsEntryCheckPending(), 15000);
            for (int k : {0, 2, 3})
                QCOMPARE(Grid()->GetPlayState(k), int(PLAY_STATE_IDLE));
        } else {
            // Nothing of the check reaches a window.
            QTRY_COMPARE_WITH_TIMEOUT(FileWorkInFlight(), 0, 15000);
            QCoreApplication::processEvents();
            QVERIFY(!m_pDlg->IsEntryCheckPending());
            if (strCase == QLatin1String("replaced")) {
                QCOMPARE(spyOpened.count(), 1);
                QCOMPARE(spyOpened.first().at(1).toString(), m_strFile);
                QCOMPARE(Grid()->GetPlayState(1), int(PLAY_STATE_PLAYING));
                QCOMPARE(Grid()->GetFilePath(1), m_strFile);
            } else {
                QCOMPARE(spyOpened.count(), 0);
                QCOMPARE(Grid()->GetPlayState(1), int(PLAY_STATE_IDLE));
                QVERIFY(!Grid()->IsFileOpening(1));
            }
        }
    }

    // Back from its check, an encrypted entry asks for its key and opens with it, a plain one
    // opens; the entry keeps what was found, and its next open neither analyses nor asks again.
    void EntryCheckThenKeyOrOpen_data()
    {
        QTest::addColumn<bool>("bEncrypted");
        QTest::newRow("encrypted: asks for its key") << true;
        QTest::newRow("plain: opens") << false;
    }
    void EntryCheckThenKeyOrOpen()
    {
        QFETCH(bool, bEncrypted);
        QVERIFY(Fresh());
        // The thumbnail worker waits at a held file listed first: the file after it stays unclassified.
        const QString strHeld = MakeHeld();
        QVERIFY(!strHeld.isEmpty());
        const QString strFile = bEncrypted ? m_strEnc : m_strFile;
        for (const QString &strPath : {strHeld, strFile}) {
            OpenInfo stAdd;
            stAdd.FilePath = strPath;
            QVERIFY(List()->AddFileItem(&stAdd));
        }
        QVERIFY(!EntryInfo(*List(), 1).EncryptChecked);
        ModalScript script({[&](QWidget *pTop) {
            for (QLineEditEx *pEdit : pTop->findChildren<QLineEditEx *>())
                pEdit->setText(QString::fromLatin1(kKey));
            auto *pKeyDlg = qobject_cast<CustomDialog *>(pTop);
            QVERIFY(pKeyDlg);
            pKeyDlg->On_OK();
        }});
        QVERIFY(Grid()->On_ChangeSelWnd(2));
        QVERIFY(List()->On_ItemDoubleClick(List()->item(1)));
        // Neither a question nor an open inside the call: the file is analysed on a worker first.
        QVERIFY(m_pDlg->IsEntryCheckPending());
        QVERIFY(script.Seen().isEmpty());
        QVERIFY(!Grid()->IsFileOpening(2));
        QTRY_VERIFY_WITH_TIMEOUT(!m_pDlg->IsEntryCheckPending(), 15000);
        QVERIFY(WaitFileOpens(*Grid()));
        const QStringList lstAsked = bEncrypted ? QStringList{QStringLiteral("CGetDecryptKeyDlg")} : QStringList();
        QCOMPARE(script.Seen(), lstAsked);
        QCOMPARE(Grid()->GetPlayState(2), int(PLAY_STATE_PLAYING));
        QCOMPARE(Grid()->GetFilePath(2), strFile);
        QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*Grid(), 2) >= 0, 15000);
        const Item_FileInfo stEntry = EntryInfo(*List(), 1);
        QVERIFY(stEntry.EncryptChecked);
        QCOMPARE(stEntry.IsEncrypt, bEncrypted);
        QCOMPARE(stEntry.DecryptKey, bEncrypted ? QString::fromLatin1(kKey) : QString());

        // Asked again (the thumbnail worker still waits at the held file): it opens at once.
        QVERIFY(Grid()->On_ChangeSelWnd(3));
        QVERIFY(List()->On_ItemDoubleClick(List()->item(1)));
        QVERIFY(!m_pDlg->IsEntryCheckPending());
        QVERIFY(Grid()->IsFileOpening(3));
        QVERIFY(WaitFileOpens(*Grid()));
        QCOMPARE(script.Seen(), lstAsked);
        QCOMPARE(Grid()->GetPlayState(3), int(PLAY_STATE_PLAYING));
        QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*Grid(), 3) >= 0, 15000);
    }

    // An encrypted file opened by a road other than the playlist's (Open File, the command line:
    // OpenFileList; a drop) is asked for its key as the playlist's road asks, then opens in its
    // window; cancelled, it stays closed and is not asked again. A file locked for want of its key
    // is not broken: its entry is never invalid, and "Remove invalid files" leaves it. The
    // thumbnail worker waits at a held file listed first, so only the open tells the entry.
    void OtherRoadsAskForTheKey_data()
    {
        QTest::addColumn<QString>("strRoad");
        QTest::addColumn<bool>("bGiveKey");
        QTest::newRow("a list, key given: opens") << QStringLiteral("list") << true;
        QTest::newRow("a list, cancelled: stays closed") << QStringLiteral("list") << false;
        QTest::newRow("a drop, key given: opens") << QStringLiteral("drop") << true;
        QTest::newRow("a drop, cancelled: stays closed") << QStringLiteral("drop") << false;
        QTest::newRow("the list's next file, key given: opens") << QStringLiteral("next") << true;
        QTest::newRow("the list's next file, cancelled: stays closed") << QStringLiteral("next") << false;
    }
    void OtherRoadsAskForTheKey()
    {
        QFETCH(QString, strRoad);
        QFETCH(bool, bGiveKey);
        QVERIFY(Fresh());
        const QString strHeld = MakeHeld();
        QVERIFY(!strHeld.isEmpty());
        OpenInfo stHeld;
        stHeld.FilePath = strHeld;
        QVERIFY(List()->AddFileItem(&stHeld));
        ModalScript script({[&](QWidget *pTop) {
            auto *pKeyDlg = qobject_cast<CustomDialog *>(pTop);
            QVERIFY(pKeyDlg);
            if (!bGiveKey) {
                pKeyDlg->reject();
                return;
            }
            for (QLineEditEx *pEdit : pTop->findChildren<QLineEditEx *>())
                pEdit->setText(QString::fromLatin1(kKey));
            pKeyDlg->On_OK();
        }});
        if (strRoad == QLatin1String("list")) {
            QVERIFY(m_pDlg->OpenFileList({m_strEnc}));
        } else if (strRoad == QLatin1String("next")) {
            // The list plays on: the file before the encrypted one ends.
            m_pDlg->SetPlayMode(PLAY_MODE_LIST);
            OpenInfo stFirst;
            stFirst.FilePath = m_strFile;
            QVERIFY(List()->AddFileItem(&stFirst));
            OpenInfo stEnc;
            stEnc.FilePath = m_strEnc;
            QVERIFY(List()->AddFileItem(&stEnc));
            QVERIFY(m_pDlg->OpenFileInWnd(0, &stFirst));
            QVERIFY(WaitFileOpens(*Grid()));
            QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
            QVERIFY(m_pDlg->On_FilePlayEnd(0));
        } else {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(m_strEnc)});
            CPlayWnd *pWnd = Grid()->GetPlayWnd(0);
            const QPoint ptDrop = m_pDlg->mapFromGlobal(pWnd->mapToGlobal(pWnd->rect().center()));
            QDragEnterEvent enter(ptDrop, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_pDlg.get(), &enter);
            QDropEvent drop(QPointF(ptDrop), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_pDlg.get(), &drop);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_pDlg->IsListOpenPending() && !m_pDlg->IsDropPending() && !m_pDlg->IsEntryCheckPending()
                                     && !Grid()->IsFileOpening(0) && !script.Seen().isEmpty(), 15000);
        QVERIFY(WaitFileOpens(*Grid()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_pDlg->IsEntryCheckPending(), 15000);
        QVERIFY(WaitFileOpens(*Grid()));
        QCOMPARE(script.Seen(), QStringList{QStringLiteral("CGetDecryptKeyDlg")});
        const int nRow = List()->IndexOfFile(m_strEnc);
        QVERIFY(nRow >= 0);
        if (bGiveKey) {
            QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
            QCOMPARE(Grid()->GetFilePath(0), m_strEnc);
            QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*Grid(), 0) >= 0, 15000);
            QCOMPARE(EntryInfo(*List(), nRow).DecryptKey, QString::fromLatin1(kKey));
        } else {
            QVERIFY(Grid()->GetPlayState(0) != int(PLAY_STATE_PLAYING));
            QVERIFY(EntryInfo(*List(), nRow).DecryptKey.isEmpty());
        }
        QVERIFY(!EntryInfo(*List(), nRow).Invalid);
        QVERIFY(m_pDlg->On_ClearInvalidFiles());
        QCOMPARE(List()->IndexOfFile(m_strEnc), nRow);
    }

    // A check whose open another open of the window replaced still leaves what it found with the
    // entry, and asks nothing.
    void ReplacedEntryCheckStillClassifies()
    {
        QVERIFY(Fresh());
        const QString strHeld = MakeHeld();
        QVERIFY(!strHeld.isEmpty());
        for (const QString &strPath : {strHeld, m_strEnc}) {
            OpenInfo stAdd;
            stAdd.FilePath = strPath;
            QVERIFY(List()->AddFileItem(&stAdd));
        }
        ModalScript script;
        QVERIFY(Grid()->On_ChangeSelWnd(2));
        QVERIFY(List()->On_ItemDoubleClick(List()->item(1)));
        QVERIFY(m_pDlg->IsEntryCheckPending());
        OpenInfo stOther;
        stOther.FilePath = m_strFile;
        QVERIFY(m_pDlg->OpenFileInWnd(2, &stOther));
        QVERIFY(!m_pDlg->IsEntryCheckPending());
        // The thumbnail worker still waits at the held file: only the check can have classified it.
        QTRY_VERIFY_WITH_TIMEOUT(EntryInfo(*List(), 1).EncryptChecked, 15000);
        QVERIFY(EntryInfo(*List(), 1).IsEncrypt);
        QVERIFY(WaitFileOpens(*Grid()));
        QCOMPARE(Grid()->GetPlayState(2), int(PLAY_STATE_PLAYING));
        QCOMPARE(Grid()->GetFilePath(2), m_strFile);
        QTRY_COMPARE_WITH_TIMEOUT(FileWorkInFlight(), 0, 15000);
        QCoreApplication::processEvents();
        QVERIFY(script.Seen().isEmpty());
    }

    void SnapshotRunsOffTheGuiThread_data()
    {
        QTest::addColumn<QString>("strCase");
        QTest::addColumn<int>("nResult");
        QTest::addColumn<QString>("strText");
        QTest::newRow("room on the disk") << QStringLiteral("room") << 1 << QStringLiteral("Capture succeeded. : ");
        QTest::newRow("the disk fills up during the write") << QStringLiteral("full") << 3
                                                            << QStringLiteral("Failed to write the file.");
        QTest::newRow("the program ends during the write") << QStringLiteral("exit") << -1 << QString();
    }
    void SnapshotRunsOffTheGuiThread()
    {
        QFETCH(QString, strCase);
        QFETCH(int, nResult);
        QFETCH(QString, strText);
        QVERIFY(Fresh());
        QDir(ShotDir()).removeRecursively();
        QVERIFY(QDir().mkpath(ShotDir()));
        QVERIFY(m_pDlg->OpenFileList({m_strFile}));
        QVERIFY(WaitListOpens(*m_pDlg));
        QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*Grid(), 0) >= 0, 15000);
        QVERIFY(m_pDlg->On_PlayOrPause());   // paused: the picture holds still
        CPlayWnd *pWnd = Grid()->GetPlayWnd(0);
        QSignalSpy spyShot(Grid(), &CDlgShow::Sig_CapPicFinished);

        rlimit stOld{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &stOld), 0);
        if (strCase == QLatin1String("full")) {
            rlimit stSmall = stOld;
            stSmall.rlim_cur = 4096;   // a 320x240 BMP is about 230 KB
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &stSmall), 0);
        }
        QVERIFY(m_pDlg->On_CapPic());
        // The result comes back queued: nothing is told before the GUI thread's event loop runs.
        QVERIFY(pWnd->GetInfoText().isEmpty());
        QCOMPARE(spyShot.count(), 0);
        if (strCase == QLatin1String("exit")) {
            m_pDlg->UnInit();
            m_pDlg.reset();
            QTRY_COMPARE_WITH_TIMEOUT(CPlayWnd::SnapshotsInFlight(), 0, 15000);
            // Taken before the window closed, or not at all: never half a picture.
            for (const QString &strName : QDir(ShotDir()).entryList(QDir::Files))
                QVERIFY2(!QImage(QDir(ShotDir()).filePath(strName)).isNull(), qPrintable(strName));
            return;
        }
        const bool bGot = spyShot.wait(testwait::Ms(15000));
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &stOld), 0);
        QVERIFY(bGot);
        QCOMPARE(spyShot.first().at(0).toInt(), 0);
        QCOMPARE(spyShot.first().at(1).toInt(), nResult);
        QVERIFY2(pWnd->GetInfoText().startsWith(strText), qPrintable(pWnd->GetInfoText()));
        if (nResult == 1) {
            const QString strPath = spyShot.first().at(2).toString();
            QCOMPARE(pWnd->GetCapFilePath(), strPath);
            QCOMPARE(pWnd->GetInfoText(), strText + strPath);
            const QImage img(strPath);
            QCOMPARE(img.size(), QSize(320, 240));
            QCOMPARE(fixture::ReadFrameIndex(img), pWnd->GetCurrentFrameNum());
            QCOMPARE(ShotCount(), 1);
        } else {
            QVERIFY(pWnd->GetCapFilePath().isEmpty());
            QCOMPARE(ShotCount(), 0);   // no cut picture left behind
        }
    }

    // A pipe listed in the merge dialog is refused at once (long before the bound); a file that
    // never opens (on a hung network folder) is given up after the bound. Either way its row comes
    // as not opened, the files after it are measured, and Merge is offered again.
    void MergeListWithFileThatNeverOpens_data()
    {
        QTest::addColumn<QString>("strKind");
        QTest::newRow("a pipe: refused at once") << QStringLiteral("pipe");
        QTest::newRow("a device: refused at once") << QStringLiteral("device");
        QTest::newRow("a folder: refused at once") << QStringLiteral("folder");
        QTest::newRow("an open that never returns: given up") << QStringLiteral("held");
    }
    void MergeListWithFileThatNeverOpens()
    {
        QFETCH(QString, strKind);
        QVERIFY(Fresh());
        const bool bHeld = strKind == QLatin1String("held");
        const QString strFolder = m_dir.filePath(QStringLiteral("recordings.mp4"));
        QVERIFY(QDir().mkpath(strFolder));
        const QString strStuck = bHeld ? MakeHeld()
                               : strKind == QLatin1String("pipe")   ? MakeFifo()
                               : strKind == QLatin1String("device") ? QStringLiteral("/dev/zero")
                                                                    : strFolder;
        QVERIFY(!strStuck.isEmpty());
        CFileMeasurer::SetBoundMs(bHeld ? 300 : 600000);
        bool bMeasured = false, bMergeOffered = false, bInFlight = false;
        QList<ToolRow> lstRows;
        ModalScript script({[&](QWidget *pTop) {
            auto *pMerge = qobject_cast<CFileMergeDlg *>(pTop);
            QVERIFY(pMerge);
            pMerge->AddFiles({strStuck, m_strFile});
            bMeasured = testwait::For([&] { return ToolRows(pTop).size() == 2 && !ToolListMeasuring(pTop); }, 15000);
            lstRows = ToolRows(pTop);
            auto *pStart = pMerge->findChild<QAbstractButton *>(QStringLiteral("m_pBtnMerge"));
            bMergeOffered = pStart && pStart->isEnabled();
            bInFlight = CFileMeasurer::InFlight() >= 1;   // the stuck worker, left to finish
            ModalScript::End(pTop);
        }});
        QVERIFY(m_pDlg->On_ShowFileMergeDlg(false));
        CFileMeasurer::SetBoundMs(CFileMeasurer::kBoundMs);
        QVERIFY(bMeasured);
        QCOMPARE(lstRows.size(), 2);
        QCOMPARE(lstRows[0].strName, QFileInfo(strStuck).fileName());
        QVERIFY(!lstRows[0].bOpened);
        QCOMPARE(lstRows[1].strName, QStringLiteral("clip.mp4"));
        QVERIFY(lstRows[1].bOpened);
        QCOMPARE(lstRows[1].nTimeLen, 2u);
        QVERIFY(bMergeOffered);
        if (bHeld) {
            QVERIFY(bInFlight);
            QVERIFY(opengate::Release(strStuck));
        }
        QTRY_COMPARE_WITH_TIMEOUT(CFileMeasurer::InFlight(), 0, 15000);
    }

    // The merge and conversion dialogs open every file they list to measure it (whether it plays,
    // its length): on a worker, while the dialog and the GUI thread go on; the rows come with the
    // result, in the order added. A merge cannot start before its rows are there.
    void ToolListsMeasureOffTheGuiThread_data()
    {
        QTest::addColumn<QString>("strTool");
        QTest::addColumn<QString>("strEnd");
        QTest::newRow("merge, measured") << QStringLiteral("merge") << QStringLiteral("measured");
        QTest::newRow("conversion, measured") << QStringLiteral("convert") << QStringLiteral("measured");
        QTest::newRow("merge, closed while measuring") << QStringLiteral("merge") << QStringLiteral("closed");
        QTest::newRow("conversion, closed while measuring") << QStringLiteral("convert") << QStringLiteral("closed");
    }
    void ToolListsMeasureOffTheGuiThread()
    {
        QFETCH(QString, strTool);
        QFETCH(QString, strEnd);
        QVERIFY(Fresh());
        const QString strHeld = MakeHeld();
        QVERIFY(!strHeld.isEmpty());
        const bool bMerge = strTool == QLatin1String("merge");
        bool bQueuedRan = false, bMeasuringSeen = false, bStartRefused = false, bMeasured = false, bWorkerWaits = false;
        int nRowsMeanwhile = -1;
        QList<ToolRow> lstRows;
        ModalScript script({[&](QWidget *pTop) {
            if (auto *pMerge = qobject_cast<CFileMergeDlg *>(pTop))
                pMerge->AddFiles({strHeld, m_strFile});
            else if (auto *pConvert = qobject_cast<CFormatConvertDlg *>(pTop))
                pConvert->AddFiles({strHeld, m_strFile});
            // The worker cannot finish before the file is released; the GUI thread is free meanwhile.
            QMetaObject::invokeMethod(pTop, [&] { bQueuedRan = true; }, Qt::QueuedConnection);
            (void)testwait::For([&] { return bQueuedRan; }, 15000);
            bMeasuringSeen = ToolListMeasuring(pTop);
            nRowsMeanwhile = int(ToolRows(pTop).size());
            if (auto *pMerge = qobject_cast<CFileMergeDlg *>(pTop)) {
                auto *pStart = pMerge->findChild<QAbstractButton *>(QStringLiteral("m_pBtnMerge"));
                bStartRefused = pStart && !pStart->isEnabled();
                pMerge->OnBtnMergeClicked();   // as if clicked anyway: nothing starts
                bStartRefused = bStartRefused && !pMerge->IsMerging();
            }
            if (strEnd == QLatin1String("closed")) {
                // Closed once the worker waits on the held file: a worker that had not begun yet
                // measures nothing for a list that is gone, and holds nothing.
                bWorkerWaits = testwait::For([&] { return opengate::Waiting(strHeld) >= 1; }, 15000);
                ModalScript::End(pTop);
                return;
            }
            opengate::ReleaseAll({strHeld});
            bMeasured = testwait::For([&] { return !ToolListMeasuring(pTop); }, 15000);
            lstRows = ToolRows(pTop);
            ModalScript::End(pTop);
        }});
        QVERIFY(bMerge ? m_pDlg->On_ShowFileMergeDlg(false) : m_pDlg->On_ShowFileConvertDlg(false));
        QCOMPARE(script.Seen(), QStringList{bMerge ? QStringLiteral("CFileMergeDlg") : QStringLiteral("CFormatConvertDlg")});
        QVERIFY(bQueuedRan);
        QVERIFY(bMeasuringSeen);
        QCOMPARE(nRowsMeanwhile, 0);
        if (bMerge)
            QVERIFY(bStartRefused);
        if (strEnd == QLatin1String("closed")) {
            // The dialog is gone while its worker still waits on the held file; that worker ends on its
            // own, frees its port, and nothing of it reaches anybody.
            QVERIFY(bWorkerWaits);
            QVERIFY(CFileMeasurer::InFlight() >= 1);
            opengate::ReleaseAll({strHeld});
            QTRY_COMPARE_WITH_TIMEOUT(CFileMeasurer::InFlight(), 0, 15000);
            QCoreApplication::processEvents();
            // The main window goes on as ever: its next file opens and plays.
            QVERIFY(m_pDlg->OpenFileList({m_strFile}));
            QVERIFY(WaitFileOpens(*Grid()));
            QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
            return;
        }
        QVERIFY(bMeasured);
        QCOMPARE(lstRows.size(), 2);
        QCOMPARE(lstRows[0].strName, QFileInfo(strHeld).fileName());
        QVERIFY(!lstRows[0].bOpened);
        QCOMPARE(lstRows[0].nTimeLen, 0u);
        QCOMPARE(lstRows[1].strName, QStringLiteral("clip.mp4"));
        QVERIFY(lstRows[1].bOpened);
        QCOMPARE(lstRows[1].nTimeLen, 2u);
    }
};

QTEST_MAIN(tst_MainWndBusy)
#include "tst_mainwndbusy.moc"
