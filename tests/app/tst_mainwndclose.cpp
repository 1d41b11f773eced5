// Clearing the playlist while its files play in the real main window: the windows close one per
// turn of the event loop, and from the clear on each counts as closed (idle, no file) to the
// grid's queries and commands, so nothing the user sees in the controls or can do waits for the
// closes. What the user does meanwhile (a new open into a window still to be closed, the start
// of synchronous play, the program's exit) meets windows that are closed as far as it can tell.
#include "tests/app/MainWndTestUtil.h"

#include <QStandardPaths>

using namespace mainwndtest;

class tst_MainWndClose : public QObject
{
    Q_OBJECT

    static constexpr int kWnds = 4;
    QTemporaryDir m_dir;
    QStringList m_lstFiles;   // kWnds recordings, and one more to open afterwards
    std::unique_ptr<ModalCloser> m_pCloser;
    std::unique_ptr<CLumivueDlg> m_pDlg;

    CDlgShow *Grid() const { return m_pDlg->DlgShow(); }

    // The windows whose engine port still has a file: what the grid reports is not asked.
    int WndsWithFile() const
    {
        int n = 0;
        for (int k = 0; k < kWnds; ++k)
            if (!Grid()->GetPlayWnd(k)->GetFilePath().isEmpty())
                ++n;
        return n;
    }

    bool OpenAll()
    {
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg = MakeMainWnd(m_dir.filePath(QStringLiteral("close.xml")));
        Grid()->SetPlayWndNum(kWnds);
        m_pCloser->Clear();
        if (!m_pDlg->OpenFileList(m_lstFiles.mid(0, kWnds)) || !WaitListOpens(*m_pDlg))
            return false;
        return testwait::For([&] {
            for (int k = 0; k < kWnds; ++k)
                if (Grid()->GetPlayState(k) != PLAY_STATE_PLAYING)
                    return false;
            return true;
        }, 15000);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        for (int i = 0; i <= kWnds; ++i) {
            // Long enough to be playing still when the list is cleared.
            m_lstFiles << MakeFixture(m_dir, QStringLiteral("c%1.mp4").arg(i), Spec(500));
            QVERIFY(!m_lstFiles.last().isEmpty());
        }
        m_pCloser = std::make_unique<ModalCloser>();
    }
    void cleanupTestCase()
    {
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg.reset();
    }

    void ClearClosesOverTurns_data()
    {
        QTest::addColumn<QString>("strMeanwhile");
        QTest::newRow("nothing") << "";
        QTest::newRow("commands to the windows still to be closed") << "commands";
        QTest::newRow("a new open into a window still to be closed") << "open";
        QTest::newRow("synchronous play started") << "sync";
        QTest::newRow("the program ends") << "exit";
    }
    void ClearClosesOverTurns()
    {
        QFETCH(QString, strMeanwhile);
        QVERIFY(OpenAll());
        QCOMPARE(WndsWithFile(), kWnds);
        QVERIFY(m_pDlg->On_ClearPlaylist());
        // One window closed in the clear's own turn, the others still to be closed...
        QCOMPARE(m_pDlg->Playlist()->count(), 0);
        QVERIFY(Grid()->IsClosePending());
        QCOMPARE(WndsWithFile(), kWnds - 1);
        // ... but all of them closed as far as anyone asking the grid can tell.
        for (int k = 0; k < kWnds; ++k) {
            QCOMPARE(Grid()->GetPlayState(k), int(PLAY_STATE_IDLE));
            QVERIFY(Grid()->GetFilePath(k).isEmpty());
            QVERIFY(!Grid()->IsFileOpening(k));
        }
        QCOMPARE(Grid()->GetCurPlayState(), int(PLAY_STATE_IDLE));
        QVERIFY(Grid()->GetSelFilePath().isEmpty());

        const int nLast = kWnds - 1;   // closed last: still to be closed whatever runs first
        if (strMeanwhile == QLatin1String("commands")) {
            Grid()->On_ChangeSelWnd(nLast);
            QVERIFY(!Grid()->Play(nLast));
            QVERIFY(!Grid()->Stop(nLast));
            QVERIFY(!Grid()->SetWndTimePos(nLast, 1));
            QVERIFY(!Grid()->PlayOrPause());
            QVERIFY(!Grid()->FrameForward());
            QVERIFY(!Grid()->BackPlay(true));
            QVERIFY(!Grid()->GetPlayWnd(nLast)->GetFilePath().isEmpty());
        } else if (strMeanwhile == QLatin1String("open")) {
            OpenInfo stOpen;
            stOpen.FilePath = m_lstFiles.at(kWnds);
            QVERIFY(m_pDlg->OpenFileInWnd(nLast, &stOpen));
        } else if (strMeanwhile == QLatin1String("sync")) {
            // No window plays any more: the start is refused as it is after the closes.
            QVERIFY(!m_pDlg->On_SyncPlay());
            QVERIFY(!Grid()->IsSyncPlay());
            QVERIFY(!Grid()->IsSyncStarting());
        } else if (strMeanwhile == QLatin1String("exit")) {
            // The windows still to be closed close with the grid; nothing of the closes runs after.
            m_pDlg->UnInit();
            m_pDlg.reset();
            QVERIFY(FileWorkDone());
            return;
        }

        QTRY_VERIFY_WITH_TIMEOUT(!Grid()->IsClosePending(), 15000);
        for (int k = 0; k < kWnds; ++k) {
            CPlayWnd *pWnd = Grid()->GetPlayWnd(k);
            if (strMeanwhile == QLatin1String("open") && k == nLast) {
                // The queued close did not reach the file opened after it.
                QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(k), int(PLAY_STATE_PLAYING), 15000);
                QCOMPARE(Grid()->GetFilePath(k), QDir::toNativeSeparators(m_lstFiles.at(kWnds)));
                continue;
            }
            QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_IDLE));
            QVERIFY(pWnd->GetFilePath().isEmpty());
            QCOMPARE(Grid()->GetPlayState(k), int(PLAY_STATE_IDLE));
        }
        QVERIFY(!Grid()->IsSyncPlay());
        QCOMPARE(m_pCloser->Boxes(), 0);
    }
};

QTEST_MAIN(tst_MainWndClose)
#include "tst_mainwndclose.moc"
