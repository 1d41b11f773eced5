// The start of synchronous play runs on workers while the GUI thread goes on: a recording whose
// time cannot be read yet, or whose window cannot be reopened yet, holds the start for as long
// as the test wants. Meanwhile the event loop runs, the grid counts as in synchronous play and
// refuses what would pull a window from under the start, and whatever ends the start (the file
// turns out unreadable, SyncPlay again, the window closed, the grid destroyed) leaves the grid
// and its windows right, with no result of the start applied late.
//
// The file held is an empty file put in place of a recording's path while its window plays it
// (the window reads the file it opened), its opens held at the start as on a hung network
// folder: before the start, so the analysis waits on it, or once the analysis is in, so the
// window's reopen waits on it.
#include "tests/playback/DlgShowTestUtil.h"
#include "tests/support/OpenGate.h"

#include "ui/CLanguageParser.h"

#include <QDateTime>
#include <QDir>
#include <QSignalSpy>


using namespace dlgshowtest;
using playwndtest::MakeFixture;
using playwndtest::Spec;

namespace {

const QString kNoSyncText = QStringLiteral("Files has no synchronous time, can not play!");

qint64 T0Ms()
{
    return QDateTime(QDate::currentDate(), QTime(10, 0, 0)).toMSecsSinceEpoch();
}


// Puts an empty file whose opens are held in place of strPath (the file moves aside).
bool HeldInPlace(const QString &strPath)
{
    return QFile::rename(strPath, strPath + QStringLiteral(".moved")) && opengate::MakeHeld(strPath);
}

bool RestoreFile(const QString &strPath)
{
    return QFile::remove(strPath) && QFile::rename(strPath + QStringLiteral(".moved"), strPath);
}

// Every worker of the start (and of the windows' opens) has ended.
bool WorkersDone()
{
    return testwait::For([] { return CDlgShow::SyncTimesPool().InFlight() + CPlayWnd::OpenPool().InFlight() == 0; }, 15000);
}

} // namespace

class tst_SyncStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void AnalysisHeld_data();
    void AnalysisHeld();
    void ReopenHeld_data();
    void ReopenHeld();
    void GroupFormed_data();
    void GroupFormed();

private:
    // A grid of four playing A, B and C in windows 0 to 2.
    bool OpenThree();
    // Begins the start and checks what holds while it is held: the event loop runs, the grid
    // counts as in synchronous play and refuses a window's commands and opens.
    void CheckHeld();

    std::unique_ptr<ModalBoxCloser> m_pCloser;
    std::unique_ptr<CDlgShow> m_pGrid;
    QTemporaryDir m_dir;
    QString m_strA, m_strB, m_strC;
};

void tst_SyncStart::initTestCase()
{
    m_pCloser = std::make_unique<ModalBoxCloser>();
    QVERIFY(m_dir.isValid());
    struct { QString *pstr; const char *szName; int nOffsetS; } aFiles[] = {
        {&m_strA, "a.mp4", 0}, {&m_strB, "b.mp4", 2}, {&m_strC, "c.mp4", 4},
    };
    for (auto &f : aFiles) {
        fixture::VideoSpec spec = Spec(250);
        spec.nWallClockStartMs = T0Ms() + qint64(f.nOffsetS) * 1000;
        *f.pstr = MakeFixture(m_dir, f.szName, spec);
        QVERIFY(!f.pstr->isEmpty());
    }
}

void tst_SyncStart::cleanupTestCase()
{
    m_pCloser.reset();
    CLanguageParser::DestroyInstance();
}

void tst_SyncStart::init()
{
    m_pGrid = MakeGrid(4);
}

void tst_SyncStart::cleanup()
{
    // Opens a failed case left held are let go; the file comes back in place of the empty one.
    opengate::ReleaseAll({m_strB});
    m_pGrid.reset();
    QVERIFY(WorkersDone());
    if (QFileInfo::exists(m_strB + QStringLiteral(".moved")))
        QVERIFY(RestoreFile(m_strB));
}

bool tst_SyncStart::OpenThree()
{
    const QStringList lstPaths{m_strA, m_strB, m_strC};
    for (int i = 0; i < lstPaths.size(); ++i) {
        OpenInfo info;
        info.MediaType = MEDIA_TYPE_FILE;
        info.FilePath = lstPaths[i];
        if (!m_pGrid->OpenAndPlay(i, &info))
            return false;
    }
    if (!WaitFileOpens(*m_pGrid))
        return false;
    // The file index is built from the path too: it must be in before the empty file takes B's place.
    return testwait::For([&] {
        for (int i = 0; i < 3; ++i)
            if (ShownIndex(*m_pGrid, i) < 0 || !m_pGrid->GetPlayWnd(i)->IsFileRefCreated())
                return false;
        return true;
    }, 15000);
}

void tst_SyncStart::CheckHeld()
{
    // The GUI thread's own timer keeps ticking while the start is held.
    int nTicks = 0;
    QTimer pulse;
    pulse.setInterval(10);
    connect(&pulse, &QTimer::timeout, this, [&] { ++nTicks; });
    pulse.start();
    QTRY_VERIFY_WITH_TIMEOUT(nTicks >= 10, 15000);
    QVERIFY(m_pGrid->IsSyncStarting());
    QVERIFY(m_pGrid->IsSyncPlay());
    // A window's commands, an open and the group's commands are refused: there is no group yet.
    OpenInfo info;
    info.MediaType = MEDIA_TYPE_FILE;
    info.FilePath = m_strC;
    QVERIFY(!m_pGrid->OpenAndPlay(3, &info));
    QVERIFY(!m_pGrid->Stop(0));
    QVERIFY(!m_pGrid->FrameForward());
    QVERIFY(!m_pGrid->Pause());
    QVERIFY(!m_pGrid->SetSyncPlayPrecent(0.42));
    double dPos = 0;
    KESTRA_SYSTEM_TIME stPos{};
    QVERIFY(!m_pGrid->GetSyncPlayPrecent(&dPos, &stPos));
    QCOMPARE(m_pGrid->GetPlayState(3), int(PLAY_STATE_IDLE));
    QVERIFY(m_pGrid->SetSyncPlayMode(true));   // under way already: nothing more
    QVERIFY(m_pGrid->IsSyncStarting());
}

void tst_SyncStart::AnalysisHeld_data()
{
    QTest::addColumn<QString>("strEnd");
    QTest::newRow("the file turns out unreadable") << QStringLiteral("release");
    QTest::newRow("SyncPlay again calls the start off") << QStringLiteral("again");
    QTest::newRow("the grid is destroyed") << QStringLiteral("destroy");
    QTest::newRow("a stop calls it off with the members stopped") << QStringLiteral("stop");
}

void tst_SyncStart::AnalysisHeld()
{
    QFETCH(QString, strEnd);
    QVERIFY(OpenThree());
    std::array<quint32, 3> anSerial{};
    for (int i = 0; i < 3; ++i)
        anSerial[size_t(i)] = m_pGrid->GetPlayWnd(i)->GetOpenSerial();
    QVERIFY(HeldInPlace(m_strB));
    QSignalSpy spyFinished(m_pGrid.get(), &CDlgShow::Sig_SyncPlayStartFinished);
    QSignalSpy spyCtrl(m_pGrid.get(), &CDlgShow::Sig_UpdateCtrlStatus);
    const int nBoxes = m_pCloser->Boxes();
    QVERIFY(m_pGrid->SyncPlay());
    CheckHeld();
    QCOMPARE(spyFinished.count(), 0);

    if (strEnd == QLatin1String("destroy")) {
        m_pGrid.reset();
        QVERIFY(opengate::Release(m_strB));
        QVERIFY(WorkersDone());
        QCOMPARE(m_pCloser->Boxes(), nBoxes);
        return;
    }
    if (strEnd == QLatin1String("stop")) {
        // The group's stop is the one command taken during the start: none of the windows plays on.
        QVERIFY(m_pGrid->SyncStop());
        QCOMPARE(spyFinished.count(), 1);
        QCOMPARE(spyFinished.at(0).at(0).toBool(), false);
        QVERIFY(!m_pGrid->IsSyncPlay() && !m_pGrid->IsSyncStarting());
        QVERIFY(opengate::Release(m_strB));
        QVERIFY(WorkersDone());
        testwait::Settle(200);
        QCOMPARE(spyFinished.count(), 1);
        QCOMPARE(m_pCloser->Boxes(), nBoxes);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m_pGrid->GetPlayState(i), int(PLAY_STATE_STOPPED));
            QVERIFY(!m_pGrid->GetPlayWnd(i)->IsSyncGroup());
        }
        QVERIFY(m_pGrid->Play(0));
        QTRY_COMPARE_WITH_TIMEOUT(m_pGrid->GetPlayState(0), int(PLAY_STATE_PLAYING), 15000);
        return;
    }
    if (strEnd == QLatin1String("again")) {
        QVERIFY(m_pGrid->SyncPlay());
        QCOMPARE(spyFinished.count(), 1);
        QCOMPARE(spyFinished.at(0).at(0).toBool(), false);
        QVERIFY(!m_pGrid->IsSyncPlay());
        QVERIFY(!m_pGrid->IsSyncStarting());
    }
    QVERIFY(opengate::Release(m_strB));
    QVERIFY(WorkersDone());
    if (strEnd == QLatin1String("release")) {
        QTRY_COMPARE_WITH_TIMEOUT(spyFinished.count(), 1, 15000);
        QCOMPARE(spyFinished.at(0).at(0).toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(m_pCloser->Boxes(), nBoxes + 1, 15000);
        QVERIFY2(m_pCloser->Texts().endsWith(kNoSyncText), qPrintable(m_pCloser->Texts().join('|')));
        QCOMPARE(spyCtrl.count(), 0);   // refused: nothing changed
    } else {
        // The analysis, ended after the start was called off, is applied nowhere.
        testwait::Settle(200);
        QCOMPARE(spyFinished.count(), 1);
        QCOMPARE(m_pCloser->Boxes(), nBoxes);
    }
    QVERIFY(!m_pGrid->IsSyncPlay());
    std::vector<SyncWndInfo> vec;
    FileTimeRange stE{}, stL{};
    QVERIFY(m_pGrid->GetSyncPlayInfo(vec, &stE, &stL));
    QVERIFY(vec.empty());
    QCOMPARE(stE.stStart.dwYear, 1998u);
    // Every window plays on its file as it did, never reopened.
    for (int i = 0; i < 3; ++i) {
        CPlayWnd *pWnd = m_pGrid->GetPlayWnd(i);
        QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING));
        QCOMPARE(pWnd->GetOpenSerial(), anSerial[size_t(i)]);
        QVERIFY(!pWnd->IsSyncGroup());
    }
    QVERIFY(m_pGrid->Stop(0));   // single-window commands again
}

void tst_SyncStart::ReopenHeld_data()
{
    QTest::addColumn<QString>("strEnd");
    QTest::newRow("the reopen fails") << QStringLiteral("release");
    QTest::newRow("the held window is closed") << QStringLiteral("close");
    QTest::newRow("SyncPlay again calls the start off") << QStringLiteral("again");
    QTest::newRow("the grid is destroyed") << QStringLiteral("destroy");
}

void tst_SyncStart::ReopenHeld()
{
    QFETCH(QString, strEnd);
    QVERIFY(OpenThree());
    // The held file takes B's place once the analysis is in: the grid tells its controls then, just
    // before it reopens the windows.
    bool bHeld = false;
    auto conn = connect(m_pGrid.get(), &CDlgShow::Sig_UpdateCtrlStatus, this, [&] {
        std::vector<SyncWndInfo> vec;
        FileTimeRange stE{}, stL{};
        if (!bHeld && m_pGrid->GetSyncPlayInfo(vec, &stE, &stL) && stE.stStart.dwYear != 1998u)
            bHeld = HeldInPlace(m_strB);
    });
    QSignalSpy spyFinished(m_pGrid.get(), &CDlgShow::Sig_SyncPlayStartFinished);
    QSignalSpy spyOpen(m_pGrid.get(), &CDlgShow::Sig_OpenFinished);
    const int nBoxes = m_pCloser->Boxes();
    const qsizetype nTexts = m_pCloser->Texts().size();
    QVERIFY(m_pGrid->SyncPlay());
    QTRY_VERIFY_WITH_TIMEOUT(bHeld, 15000);
    disconnect(conn);
    // A and C have rejoined (opened, in the group, not yet playing); B's reopen waits.
    QTRY_VERIFY_WITH_TIMEOUT(m_pGrid->GetPlayWnd(0)->IsSyncGroup() && m_pGrid->GetPlayWnd(2)->IsSyncGroup(), 15000);
    QVERIFY(m_pGrid->IsFileOpening(1));
    CheckHeld();
    QCOMPARE(spyFinished.count(), 0);
    QCOMPARE(m_pGrid->GetPlayState(0), int(PLAY_STATE_OPENED));

    if (strEnd == QLatin1String("destroy")) {
        m_pGrid.reset();
        QVERIFY(opengate::Release(m_strB));
        QVERIFY(WorkersDone());
        QCOMPARE(m_pCloser->Boxes(), nBoxes);
        return;
    }
    if (strEnd == QLatin1String("close")) {
        QVERIFY(m_pGrid->CloseByFilePath(m_strB));
        QTRY_COMPARE_WITH_TIMEOUT(spyFinished.count(), 1, 15000);
        QCOMPARE(spyFinished.at(0).at(0).toBool(), true);
    } else if (strEnd == QLatin1String("again")) {
        QVERIFY(m_pGrid->SyncPlay());
        QCOMPARE(spyFinished.count(), 1);
        QCOMPARE(spyFinished.at(0).at(0).toBool(), false);
        QVERIFY(!m_pGrid->IsSyncPlay());
    }
    QVERIFY(opengate::Release(m_strB));
    QVERIFY(WorkersDone());
    QTRY_COMPARE_WITH_TIMEOUT(spyFinished.count(), 1, 15000);
    QVERIFY(!m_pGrid->IsSyncStarting());

    if (strEnd == QLatin1String("again")) {
        // A and C play alone; B's open, called off from the start, ended as an ordinary open,
        // which the owner hears of (it failed: the file is empty).
        QTRY_COMPARE_WITH_TIMEOUT(spyOpen.count(), 1, 15000);
        QCOMPARE(spyOpen.at(0).at(0).toInt(), 1);
        QCOMPARE(spyOpen.at(0).at(2).toBool(), false);
        for (int i : {0, 2}) {
            QCOMPARE(m_pGrid->GetPlayState(i), int(PLAY_STATE_PLAYING));
            QVERIFY(!m_pGrid->GetPlayWnd(i)->IsSyncGroup());
        }
        QCOMPARE(m_pCloser->Boxes(), nBoxes);
        QVERIFY(m_pGrid->Stop(0));
        return;
    }
    // Started with A and C; B is closed, and named only when its reopen failed.
    QCOMPARE(spyFinished.at(0).at(0).toBool(), true);
    QVERIFY(m_pGrid->IsSyncPlay());
    std::vector<SyncWndInfo> vec;
    FileTimeRange stE{}, stL{};
    QVERIFY(m_pGrid->GetSyncPlayInfo(vec, &stE, &stL));
    QCOMPARE(int(vec.size()), 2);
    QCOMPARE(vec[0].nSubWndIndex, 0);
    QCOMPARE(vec[1].nSubWndIndex, 2);
    QCOMPARE(vec[1].strFilePath, QDir::toNativeSeparators(m_strC));   // window 2 keeps its own file
    for (int i : {0, 2}) {
        QVERIFY(m_pGrid->GetPlayWnd(i)->IsSyncGroup());
        QCOMPARE(m_pGrid->GetPlayState(i), int(PLAY_STATE_PLAYING));
    }
    QCOMPARE(m_pGrid->GetPlayState(1), int(PLAY_STATE_IDLE));
    QVERIFY(!m_pGrid->IsSyncWndPlaying(1));
    QCOMPARE(spyOpen.count(), 0);   // the reopens are the start's own
    if (strEnd == QLatin1String("release")) {
        QTRY_COMPARE_WITH_TIMEOUT(m_pCloser->Boxes(), nBoxes + 1, 15000);
        QVERIFY(m_pCloser->Texts().mid(nTexts).contains(QStringLiteral("Open Fail : b.mp4")));
    } else {
        testwait::Settle(200);
        QCOMPARE(m_pCloser->Boxes(), nBoxes);
    }
    QVERIFY(m_pGrid->SyncPlay());   // off
    QVERIFY(!m_pGrid->IsSyncPlay());
}

void tst_SyncStart::GroupFormed_data()
{
    QTest::addColumn<QString>("strEnd");
    QTest::newRow("the members play") << QStringLiteral("play");
    QTest::newRow("SyncPlay again calls the start off") << QStringLiteral("again");
    QTest::newRow("a member is closed") << QStringLiteral("close");
    QTest::newRow("the grid is destroyed") << QStringLiteral("destroy");
}

// The group is told to the owner (which puts up its rulers) before its members play; what
// happens in the turn between is taken as during the start, and nothing of the start is applied
// twice or late.
void tst_SyncStart::GroupFormed()
{
    QFETCH(QString, strEnd);
    QVERIFY(OpenThree());
    QSignalSpy spyFinished(m_pGrid.get(), &CDlgShow::Sig_SyncPlayStartFinished);
    const int nBoxes = m_pCloser->Boxes();
    struct Seen
    {
        int nFormed = 0;
        int nInfo = -1;
        bool bStarting = false;
        std::array<int, 3> anState{};
        std::array<bool, 3> abGroup{};
        int nFinishedAtAct = -1;
        int nStateAtAct = -1;
    } seen;
    QObject ctx;   // the connections end with this case
    connect(m_pGrid.get(), &CDlgShow::Sig_SyncGroupFormed, &ctx, [&] {
        ++seen.nFormed;
        std::vector<SyncWndInfo> vec;
        FileTimeRange stE{}, stL{};
        if (m_pGrid->GetSyncPlayInfo(vec, &stE, &stL))
            seen.nInfo = int(vec.size());
        seen.bStarting = m_pGrid->IsSyncStarting() && m_pGrid->IsSyncPlay();
        for (int i = 0; i < 3; ++i) {
            seen.anState[size_t(i)] = m_pGrid->GetPlayState(i);
            seen.abGroup[size_t(i)] = m_pGrid->GetPlayWnd(i)->IsSyncGroup();
        }
        // The next turn: the group is formed, its members not yet playing.
        QMetaObject::invokeMethod(&ctx, [&] {
            seen.nFinishedAtAct = int(spyFinished.count());
            seen.nStateAtAct = m_pGrid->GetPlayState(0);
            if (strEnd == QLatin1String("again"))
                m_pGrid->SyncPlay();
            else if (strEnd == QLatin1String("close"))
                m_pGrid->CloseByFilePath(m_strB);
            else if (strEnd == QLatin1String("destroy"))
                m_pGrid.reset();
        }, Qt::QueuedConnection);
    });
    QVERIFY(m_pGrid->SyncPlay());
    QTRY_VERIFY_WITH_TIMEOUT(seen.nFinishedAtAct >= 0, 15000);
    QCOMPARE(seen.nFormed, 1);
    QCOMPARE(seen.nInfo, 3);
    QVERIFY(seen.bStarting);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(seen.anState[size_t(i)], int(PLAY_STATE_OPENED));
        QVERIFY(seen.abGroup[size_t(i)]);
    }
    QCOMPARE(seen.nFinishedAtAct, 0);
    QCOMPARE(seen.nStateAtAct, int(PLAY_STATE_OPENED));

    if (strEnd == QLatin1String("destroy")) {
        QVERIFY(WorkersDone());
        testwait::Settle(200);
        QCOMPARE(m_pCloser->Boxes(), nBoxes);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(spyFinished.count(), 1, 15000);
    QVERIFY(!m_pGrid->IsSyncStarting());
    std::vector<SyncWndInfo> vec;
    FileTimeRange stE{}, stL{};
    QVERIFY(m_pGrid->GetSyncPlayInfo(vec, &stE, &stL));
    if (strEnd == QLatin1String("again")) {
        // Called off: the group is undone, and its members play alone.
        QCOMPARE(spyFinished.at(0).at(0).toBool(), false);
        QVERIFY(!m_pGrid->IsSyncPlay());
        QVERIFY(vec.empty());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!m_pGrid->IsSyncWndPlaying(i));
            QVERIFY(!m_pGrid->GetPlayWnd(i)->IsSyncGroup());
            QTRY_COMPARE_WITH_TIMEOUT(m_pGrid->GetPlayState(i), int(PLAY_STATE_PLAYING), 15000);
        }
    } else {
        // The group plays; a member closed in between has left the set, as after the start.
        QCOMPARE(spyFinished.at(0).at(0).toBool(), true);
        QVERIFY(m_pGrid->IsSyncPlay());
        QCOMPARE(int(vec.size()), 3);
        for (int i = 0; i < 3; ++i) {
            const bool bMember = strEnd != QLatin1String("close") || i != 1;
            QCOMPARE(m_pGrid->IsSyncWndPlaying(i), bMember);
            QCOMPARE(m_pGrid->GetPlayWnd(i)->IsSyncGroup(), bMember);
            QCOMPARE(m_pGrid->GetPlayState(i), int(bMember ? PLAY_STATE_PLAYING : PLAY_STATE_IDLE));
        }
    }
    // Nothing of the start comes late.
    testwait::Settle(200);
    QCOMPARE(spyFinished.count(), 1);
    QCOMPARE(seen.nFormed, 1);
    QCOMPARE(m_pCloser->Boxes(), nBoxes);
    if (m_pGrid->IsSyncPlay())
        QVERIFY(m_pGrid->SyncPlay());   // off
    QVERIFY(!m_pGrid->IsSyncPlay());
}

QTEST_MAIN(tst_SyncStart)
#include "tst_syncstart.moc"
