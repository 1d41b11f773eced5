// Starting synchronous play from the real main window while a recording's time, or a window's
// reopen, cannot be read yet: the main window keeps handling events, shows the mode as on (its
// button calls the start off) and refuses what would pull a window from under the start (opens,
// layout changes); the rulers come only with a group formed, before its members play; the user
// calling the start off or ending the program leaves everything right.
//
// An empty file whose opens are held (as on a hung network folder) takes a recording's path
// while its window plays it (the window reads the file it opened): before the start, so the
// analysis waits, or once the analysis is in, so the window's reopen waits.
#include "tests/app/MainWndTestUtil.h"
#include "tests/support/OpenGate.h"

#include "dialogs/SyncPlayProgressDlg.h"
#include "playlist/CPlaylistItem.h"
#include "ui/CSkinButton.h"

#include <QSignalSpy>
#include <QStandardPaths>

#include <array>


using namespace mainwndtest;

class tst_MainWndSyncStart : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_strA, m_strB, m_strC;
    std::unique_ptr<ModalCloser> m_pCloser;
    std::unique_ptr<CLumivueDlg> m_pDlg;

    CDlgShow *Grid() const { return m_pDlg->DlgShow(); }
    QString Moved() const { return m_strB + QStringLiteral(".moved"); }
    SyncPlayProgressDlg *Ruler() const { return m_pDlg->findChild<SyncPlayProgressDlg *>(); }

    bool Fresh()
    {
        if (!FreshMainWnd(m_pDlg, m_dir.filePath(QStringLiteral("syncstart.xml")), EnglishConfig(), 4))
            return false;
        m_pCloser->Clear();
        return true;
    }

    // A, B and C playing in windows 0 to 2, their indexes built and their playlist thumbnails
    // taken: nothing but the start reads B's path from here on.
    bool OpenThree()
    {
        if (!Fresh() || !m_pDlg->OpenFileList({m_strA, m_strB, m_strC}))
            return false;
        return testwait::For([&] {
            if (!WaitFileOpens(*Grid(), 100))
                return false;
            for (int i = 0; i < 3; ++i)
                if (Grid()->GetPlayState(i) != PLAY_STATE_PLAYING || !Grid()->GetPlayWnd(i)->IsFileRefCreated()
                    || !m_pDlg->Playlist()->ItemWidget(i) || m_pDlg->Playlist()->ItemWidget(i)->GetThumbImage().isNull())
                    return false;
            return true;
        }, 20000);
    }

    bool HeldInPlace()
    {
        return QFile::rename(m_strB, Moved()) && opengate::MakeHeld(m_strB);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QVERIFY(MakeSyncThree(m_dir, &m_strA, &m_strB, &m_strC));
        m_pCloser = std::make_unique<ModalCloser>();
    }
    void cleanupTestCase()
    {
        CloseMainWnd(m_pDlg);
        QVERIFY(FileWorkDone());
    }
    // Opens of the held file still waiting (the playlist's thumbnail worker takes an entry again
    // when it opens, and the main window's end waits for that worker) are let go; the file
    // comes back.
    void cleanup()
    {
        {
            opengate::ReleaseAll({m_strB});
            CloseMainWnd(m_pDlg);
            QVERIFY(FileWorkDone());
        }
        if (QFileInfo::exists(Moved()))
            QVERIFY(QFile::remove(m_strB) && QFile::rename(Moved(), m_strB));
    }

    void StartHeld_data()
    {
        QTest::addColumn<bool>("bReopen");   // held in the window's reopen, else in the analysis
        QTest::addColumn<QString>("strEnd");
        QTest::newRow("analysis: the button calls the start off") << false << QStringLiteral("again");
        QTest::newRow("analysis: the program ends") << false << QStringLiteral("exit");
        QTest::newRow("reopen: the button calls the start off") << true << QStringLiteral("again");
        QTest::newRow("reopen: the program ends") << true << QStringLiteral("exit");
        QTest::newRow("reopen: the file turns out unreadable") << true << QStringLiteral("release");
        QTest::newRow("analysis: Stop stops the members") << false << QStringLiteral("stop");
        QTest::newRow("reopen: Stop stops the members") << true << QStringLiteral("stop");
        QTest::newRow("analysis: never returns, given up after the bound") << false << QStringLiteral("bound");
    }
    void StartHeld()
    {
        QFETCH(bool, bReopen);
        QFETCH(QString, strEnd);
        QVERIFY(OpenThree());
        if (!bReopen)
            QVERIFY(HeldInPlace());
        bool bHeld = !bReopen;
        // The analysis is in when the grid takes its ranges and tells the controls, just before
        // it reopens the windows.
        const auto conn = connect(Grid(), &CDlgShow::Sig_UpdateCtrlStatus, this, [&] {
            std::vector<SyncWndInfo> vec;
            FileTimeRange stE{}, stL{};
            if (!bHeld && Grid()->IsSyncStarting() && Grid()->GetSyncPlayInfo(vec, &stE, &stL)
                && stE.stStart.dwYear != 1998u)
                bHeld = HeldInPlace();
        });
        QSignalSpy spyFinished(Grid(), &CDlgShow::Sig_SyncPlayStartFinished);
        if (strEnd == QLatin1String("bound")) {
            // A recording that never answers its analysis: the start fails as one without times
            // does, after the bound, and the windows play on alone; the stuck worker's thread is
            // lent until it returns.
            const int nThreads = CDlgShow::SyncTimesPool().MaxThreads();
            CPlayWnd::SetOpenBoundMs(300);
            QVERIFY(m_pDlg->On_SyncPlay());
            QVERIFY(Grid()->IsSyncStarting());
            QTRY_COMPARE_WITH_TIMEOUT(spyFinished.count(), 1, 15000);
            CPlayWnd::SetOpenBoundMs(CPlayWnd::kOpenBoundMs);
            disconnect(conn);
            QCOMPARE(spyFinished.at(0).at(0).toBool(), false);
            QTRY_COMPARE_WITH_TIMEOUT(m_pCloser->Boxes(), 1, 15000);
            QVERIFY(m_pCloser->Texts().join('|').contains(QStringLiteral("Files has no synchronous time, can not play!")));
            QVERIFY(!m_pDlg->IsSyncPlay() && !Grid()->IsSyncStarting());
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(Grid()->GetPlayState(i), int(PLAY_STATE_PLAYING));
                QVERIFY(!Grid()->GetPlayWnd(i)->IsSyncGroup());
            }
            QCOMPARE(CDlgShow::SyncTimesPool().MaxThreads(), nThreads + 1);
            opengate::ReleaseAll({m_strB});
            QVERIFY(FileWorkDone());
            QTRY_COMPARE_WITH_TIMEOUT(CDlgShow::SyncTimesPool().MaxThreads(), nThreads, 15000);
            QCoreApplication::processEvents();
            QCOMPARE(spyFinished.count(), 1);
            QVERIFY(!Ruler() || !Ruler()->isVisible());
            return;
        }
        QVERIFY(m_pDlg->On_SyncPlay());
        QTRY_VERIFY_WITH_TIMEOUT(bHeld, 15000);
        disconnect(conn);
        if (bReopen)
            QTRY_VERIFY_WITH_TIMEOUT(Grid()->IsFileOpening(1), 15000);

        // Held: the GUI thread handles queued work, the mode shows as on, and the roads that
        // would take a window from the start are closed.
        bool bQueuedRan = false;
        QMetaObject::invokeMethod(m_pDlg.get(), [&] { bQueuedRan = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(bQueuedRan, 15000);
        QVERIFY(Grid()->IsSyncStarting());
        QVERIFY(m_pDlg->IsSyncPlay());
        auto *pBtnSync = m_pDlg->findChild<CSkinButton *>(QStringLiteral("m_pBtnSyncPlay"));
        QVERIFY(pBtnSync && pBtnSync->isEnabled() && pBtnSync->IsSelected());
        QVERIFY(!Ruler() || !Ruler()->isVisible());   // no rulers before the group exists
        OpenInfo stOpen;
        stOpen.FilePath = m_strA;
        QVERIFY(!m_pDlg->OpenFileInWnd(3, &stOpen));
        QCOMPARE(Grid()->GetPlayState(3), int(PLAY_STATE_IDLE));
        QVERIFY(!m_pDlg->On_ChangePlayWndNum(9));
        QCOMPARE(Grid()->GetPlayWndNum(), 4);
        QCOMPARE(spyFinished.count(), 0);

        if (strEnd == QLatin1String("exit")) {
            {
                opengate::ReleaseAll({m_strB});
                m_pDlg->UnInit();
                m_pDlg.reset();
                QVERIFY(FileWorkDone());
            }
            QCOMPARE(m_pCloser->Boxes(), 0);
            // The engine took every port back: a fresh main window opens and plays.
            QVERIFY(QFile::remove(m_strB) && QFile::rename(Moved(), m_strB));
            QVERIFY(OpenThree());
            return;
        }
        if (strEnd == QLatin1String("stop")) {
            // The start is called off and none of its windows plays on, now or once B's
            // reopen (if under way) ends.
            QVERIFY(ClickStop(*m_pDlg));
            QCOMPARE(spyFinished.count(), 1);
            QCOMPARE(spyFinished.at(0).at(0).toBool(), false);
            QVERIFY(!m_pDlg->IsSyncPlay() && !Grid()->IsSyncStarting());
            QVERIFY(!pBtnSync->IsSelected());
            {
                opengate::ReleaseAll({m_strB});
                QVERIFY(FileWorkDone());
                QVERIFY(WaitFileOpens(*Grid()));
            }
            QCoreApplication::processEvents();
            QVERIFY(!Ruler() || !Ruler()->isVisible());
            for (int i : {0, 2}) {
                QCOMPARE(Grid()->GetPlayState(i), int(PLAY_STATE_STOPPED));
                QVERIFY(!Grid()->GetPlayWnd(i)->IsSyncGroup());
            }
            QVERIFY(Grid()->GetPlayState(1) != PLAY_STATE_PLAYING);
            // Play plays the selected one again, alone.
            m_pDlg->Playlist()->clearSelection();
            QVERIFY(Grid()->On_ChangeSelWnd(0) || Grid()->GetSelWndIndex() == 0);
            QVERIFY(m_pDlg->On_PlayOrPause());
            QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING), 15000);
            QCOMPARE(Grid()->GetPlayState(2), int(PLAY_STATE_STOPPED));
            QCOMPARE(m_pCloser->Boxes(), 0);
            return;
        }
        if (strEnd == QLatin1String("again")) {
            QVERIFY(m_pDlg->On_SyncPlay());
            QCOMPARE(spyFinished.count(), 1);
            QVERIFY(!m_pDlg->IsSyncPlay());
            QVERIFY(!pBtnSync->IsSelected());
        }
        opengate::ReleaseAll({m_strB});
        QVERIFY(FileWorkDone());
        QTRY_COMPARE_WITH_TIMEOUT(spyFinished.count(), 1, 15000);
        QVERIFY(!Grid()->IsSyncStarting());
        if (strEnd == QLatin1String("again")) {
            // Nothing of the start is applied after it was called off: no rulers, no message;
            // the windows play alone (B's reopen, if it was under way, ended as an ordinary open).
            QCOMPARE(spyFinished.at(0).at(0).toBool(), false);
            QCoreApplication::processEvents();
            QVERIFY(!m_pDlg->IsSyncPlay());
            QVERIFY(!Ruler() || !Ruler()->isVisible());
            QCOMPARE(m_pCloser->Boxes(), 0);
            for (int i : {0, 2}) {
                QCOMPARE(Grid()->GetPlayState(i), int(PLAY_STATE_PLAYING));
                QVERIFY(!Grid()->GetPlayWnd(i)->IsSyncGroup());
            }
            QVERIFY(m_pDlg->On_ChangePlayWndNum(9));   // the roads are open again
            return;
        }
        // B could not be reopened: A and C play in step, the rulers show, and B is named.
        QCOMPARE(spyFinished.at(0).at(0).toBool(), true);
        QVERIFY(m_pDlg->IsSyncPlay());
        QTRY_VERIFY_WITH_TIMEOUT(Ruler() && Ruler()->isVisible(), 15000);
        QCOMPARE(int(Ruler()->GetRulerState().vecSyncWndInfo.size()), 2);
        QTRY_COMPARE_WITH_TIMEOUT(m_pCloser->Boxes(), 1, 15000);
        QVERIFY(m_pCloser->Texts().join('|').contains(QStringLiteral("Open Fail : b.mp4")));
        QVERIFY(m_pDlg->On_SyncPlay());   // off
        QVERIFY(!Ruler()->isVisible());
    }

    // A member's entry removed while the start runs: its window closes, and the other members
    // start all the same, at whichever step of the start the removal comes. Run several times:
    // the steps' turns fall differently from run to run.
    void RemovalDuringStart_data()
    {
        QTest::addColumn<QString>("strWhen");
        QTest::newRow("at once") << QStringLiteral("now");
        QTest::newRow("when the analysis is in") << QStringLiteral("analysed");
        QTest::newRow("while B reopens") << QStringLiteral("reopening");
        QTest::newRow("once the group is formed") << QStringLiteral("formed");
    }
    void RemovalDuringStart()
    {
        QFETCH(QString, strWhen);
        for (int nRun = 0; nRun < 4; ++nRun) {
            QVERIFY(OpenThree());
            bool bRemoved = false;
            auto removeB = [&] {
                if (bRemoved)
                    return;
                bRemoved = true;
                CPlaylist *pList = m_pDlg->Playlist();
                QVERIFY(pList->RemoveItem(pList->item(pList->IndexOfFile(m_strB))));
            };
            QMetaObject::Connection conn;
            bool bHeld = false;
            if (strWhen == QLatin1String("analysed") || strWhen == QLatin1String("reopening"))
                conn = connect(Grid(), &CDlgShow::Sig_UpdateCtrlStatus, this, [&] {
                    std::vector<SyncWndInfo> vec;
                    FileTimeRange stE{}, stL{};
                    if (!Grid()->IsSyncStarting() || !Grid()->GetSyncPlayInfo(vec, &stE, &stL) || stE.stStart.dwYear == 1998u)
                        return;
                    // B's reopen is held until its entry has gone.
                    if (strWhen == QLatin1String("reopening"))
                        bHeld = bHeld || HeldInPlace();
                    else
                        removeB();
                });
            else if (strWhen == QLatin1String("formed"))
                conn = connect(Grid(), &CDlgShow::Sig_SyncGroupFormed, this, removeB);
            QSignalSpy spyFinished(Grid(), &CDlgShow::Sig_SyncPlayStartFinished);
            QVERIFY(m_pDlg->On_SyncPlay());
            if (strWhen == QLatin1String("now"))
                removeB();
            if (strWhen == QLatin1String("reopening")) {
                QTRY_VERIFY_WITH_TIMEOUT(bHeld && Grid()->IsFileOpening(1), 15000);
                removeB();
                opengate::ReleaseAll({m_strB});
                QTRY_COMPARE_WITH_TIMEOUT(spyFinished.count(), 1, 15000);
                QVERIFY(FileWorkDone());
            }
            QTRY_COMPARE_WITH_TIMEOUT(spyFinished.count(), 1, 15000);
            if (bHeld)
                QVERIFY(QFile::remove(m_strB) && QFile::rename(Moved(), m_strB));
            disconnect(conn);
            QVERIFY2(bRemoved, qPrintable(strWhen));
            QVERIFY(WaitFileOpens(*Grid()));
            QCoreApplication::processEvents();
            QCOMPARE(Grid()->GetPlayState(1), int(PLAY_STATE_IDLE));
            // A and C play, in step: two members are a group.
            for (int i : {0, 2})
                QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(i), int(PLAY_STATE_PLAYING), 15000);
            QVERIFY(spyFinished.at(0).at(0).toBool());
            QVERIFY(m_pDlg->IsSyncPlay());
            QVERIFY(Grid()->GetPlayWnd(0)->IsSyncGroup() && Grid()->GetPlayWnd(2)->IsSyncGroup());
            QCOMPARE(m_pCloser->Boxes(), 0);
            QVERIFY(m_pDlg->On_SyncPlay());
        }
    }

    // The rulers are up, with the group in them, in the turn after the group is formed and
    // before its members play; the button then still calls the start off, rulers and all.
    void RulersBeforePlay_data()
    {
        QTest::addColumn<bool>("bCallOff");
        QTest::newRow("the members play") << false;
        QTest::newRow("the button calls the start off") << true;
    }
    void RulersBeforePlay()
    {
        QFETCH(bool, bCallOff);
        QVERIFY(OpenThree());
        QSignalSpy spyFinished(Grid(), &CDlgShow::Sig_SyncPlayStartFinished);
        struct Seen
        {
            bool bChecked = false;
            bool bRulerUp = false;
            int nRulerMembers = -1;
            int nFinished = -1;
            std::array<int, 3> anState{};
        } seen;
        QObject ctx;   // the connections end with this case
        connect(Grid(), &CDlgShow::Sig_SyncGroupFormed, &ctx, [&] {
            QMetaObject::invokeMethod(&ctx, [&] {
                seen.bChecked = true;
                seen.bRulerUp = Ruler() && Ruler()->isVisible();
                if (Ruler())
                    seen.nRulerMembers = int(Ruler()->GetRulerState().vecSyncWndInfo.size());
                seen.nFinished = int(spyFinished.count());
                for (int i = 0; i < 3; ++i)
                    seen.anState[size_t(i)] = Grid()->GetPlayState(i);
                if (bCallOff)
                    m_pDlg->On_SyncPlay();
            }, Qt::QueuedConnection);
        });
        QVERIFY(m_pDlg->On_SyncPlay());
        QTRY_VERIFY_WITH_TIMEOUT(seen.bChecked, 15000);
        QVERIFY(seen.bRulerUp);
        QCOMPARE(seen.nRulerMembers, 3);
        QCOMPARE(seen.nFinished, 0);
        for (int nState : seen.anState)
            QCOMPARE(nState, int(PLAY_STATE_OPENED));
        QTRY_COMPARE_WITH_TIMEOUT(spyFinished.count(), 1, 15000);
        QCOMPARE(spyFinished.at(0).at(0).toBool(), !bCallOff);
        QCOMPARE(m_pDlg->IsSyncPlay(), !bCallOff);
        QCOMPARE(Ruler()->isVisible(), !bCallOff);
        auto *pBtnSync = m_pDlg->findChild<CSkinButton *>(QStringLiteral("m_pBtnSyncPlay"));
        QVERIFY(pBtnSync);
        QCOMPARE(pBtnSync->IsSelected(), !bCallOff);
        for (int i = 0; i < 3; ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(i), int(PLAY_STATE_PLAYING), 15000);
            QCOMPARE(Grid()->GetPlayWnd(i)->IsSyncGroup(), !bCallOff);
        }
        testwait::Settle(200);
        QCOMPARE(spyFinished.count(), 1);
        QCOMPARE(Ruler()->isVisible(), !bCallOff);
        QCOMPARE(m_pCloser->Boxes(), 0);
        if (!bCallOff)
            QVERIFY(m_pDlg->On_SyncPlay());   // off
        QVERIFY(!Ruler()->isVisible());
    }
};

QTEST_MAIN(tst_MainWndSyncStart)
#include "tst_mainwndsyncstart.moc"
