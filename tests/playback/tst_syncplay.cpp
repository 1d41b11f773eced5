// Synchronous play in the grid over the real engine: the start and its refusals (no common time,
// a file without a recorded time), the members and their ranges, windows that fail to rejoin,
// playing in step, locating by a fraction of the day range, the position read back, a member's
// file end, the commands refused or spread over the members, and leaving.
//
// The recordings are MP4 files with a creation time, today from 10:00:00 local time:
//   A 10:00:00 + 10 s, B 10:00:02 + 10 s, C 10:00:04 + 6 s, D 10:00:01 + 5 s (25 fps), and
//   E at 10:01:00, which meets none of them. (Overlaps are judged at whole seconds.)
#include "tests/playback/DlgShowTestUtil.h"

#include "engine/tools/EncryptRemux.h"
#include "playback/CPlayHelper.h"
#include "ui/CLanguageParser.h"

#include <QDateTime>
#include <QDir>
#include <QSignalSpy>

#include <cmath>
#include <functional>

using namespace dlgshowtest;
using playwndtest::MakeFixture;
using playwndtest::Spec;

namespace {

constexpr const char *kKey = "Abcdefghijklmnop";
constexpr const char *kWrongKey = "Zbcdefghijklmnop";
const QString kNoSyncText = QStringLiteral("Files has no synchronous time, can not play!");

qint64 T0Ms()
{
    return QDateTime(QDate::currentDate(), QTime(10, 0, 0)).toMSecsSinceEpoch();
}

qint64 ToMs(const KESTRA_SYSTEM_TIME &t)
{
    return QDateTime(QDate(int(t.dwYear), int(t.dwMon), int(t.dwDay)),
                     QTime(int(t.dwHour), int(t.dwMin), int(t.dwSec), int(t.dwMs)))
        .toMSecsSinceEpoch();
}

// The fraction of today's day range (00:00:00 to 23:59:59) at nSeconds after 10:00:00; the half
// second keeps the truncation to whole seconds on the intended one.
double FractionAt(int nSeconds)
{
    return (10 * 3600 + nSeconds + 0.5) / 86399.0;
}

using GridCall = std::function<bool(CDlgShow &)>;

} // namespace

Q_DECLARE_METATYPE(GridCall)

class tst_SyncPlay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void StartRefused_data();
    void StartRefused();
    void StartMembersAndRanges();
    void PlaysInStep();
    void LocateByFraction_data();
    void LocateByFraction();
    void LocateRefused_data();
    void LocateRefused();
    void RefusalsAndGroupCommands_data();
    void RefusalsAndGroupCommands();
    void MemberFileEnd();
    void FailedReopen();
    void NoWindowRejoined();
    void OneWindowRejoined();
    void Leave();

private:
    // Opens each path in the window of its position (empty: none) and plays it.
    bool OpenAll(CDlgShow &grid, const QStringList &lstPaths);
    // A grid of four playing A, B, C and D, switched into synchronous play and paused.
    std::unique_ptr<CDlgShow> MakeSyncGrid();

    // Answers every modal box, so that a start refused by mistake fails a test instead of hanging it.
    std::unique_ptr<ModalBoxCloser> m_pCloser;
    QTemporaryDir m_dir;
    QString m_strA, m_strB, m_strC, m_strD, m_strE, m_strNoTime, m_strEncB;
};

void tst_SyncPlay::initTestCase()
{
    m_pCloser = std::make_unique<ModalBoxCloser>();
    QVERIFY(m_dir.isValid());
    struct { QString *pstr; const char *szName; int nOffsetS; int nFrames; } aFiles[] = {
        {&m_strA, "a.mp4", 0, 250}, {&m_strB, "b.mp4", 2, 250}, {&m_strC, "c.mp4", 4, 150},
        {&m_strD, "d.mp4", 1, 125}, {&m_strE, "e.mp4", 60, 50}, {&m_strNoTime, "notime.mp4", -1, 50},
    };
    for (auto &f : aFiles) {
        fixture::VideoSpec spec = Spec(f.nFrames);
        spec.nWallClockStartMs = f.nOffsetS < 0 ? 0 : T0Ms() + qint64(f.nOffsetS) * 1000;
        *f.pstr = MakeFixture(m_dir, f.szName, spec);
        QVERIFY(!f.pstr->isEmpty());
    }
    // Without a recorded time a file's time is its modification time: a day before the others.
    QFile fileNoTime(m_strNoTime);
    QVERIFY(fileNoTime.open(QIODevice::ReadWrite));
    QVERIFY(fileNoTime.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    fileNoTime.close();

    lumivue::KeyBlock block{};
    QCOMPARE(lumivue::KeyBlockFromText(kKey, &block, nullptr), lumivue::EncryptStatus::Ok);
    m_strEncB = m_dir.filePath("b-enc.mp4");
    std::string strErr;
    QVERIFY2(lumivue::EncryptRecording(QFile::encodeName(m_strB).toStdString(),
                                       QFile::encodeName(m_strEncB).toStdString(), block, &strErr) ==
                 lumivue::EncryptStatus::Ok,
             strErr.c_str());
}

void tst_SyncPlay::cleanupTestCase()
{
    m_pCloser.reset();
    CLanguageParser::DestroyInstance();
}

bool tst_SyncPlay::OpenAll(CDlgShow &grid, const QStringList &lstPaths)
{
    for (int i = 0; i < lstPaths.size(); ++i) {
        if (lstPaths[i].isEmpty())
            continue;
        OpenInfo info;
        info.MediaType = MEDIA_TYPE_FILE;
        info.FilePath = lstPaths[i];
        if (lstPaths[i] == m_strEncB)
            info.DecryptKey = kKey;
        if (!grid.OpenAndPlay(i, &info))
            return false;
    }
    // The files open on their workers; synchronous play starts from windows that play.
    return WaitFileOpens(grid);
}

std::unique_ptr<CDlgShow> tst_SyncPlay::MakeSyncGrid()
{
    auto pGrid = MakeGrid(4);
    if (!OpenAll(*pGrid, {m_strA, m_strB, m_strC, m_strD}) || !StartSyncPlay(*pGrid) || !pGrid->Pause())
        return nullptr;
    // Every member knows its frames before a test places it. (A member whose recording starts
    // later than the group's clock shows no picture until the clock reaches it.)
    for (int i = 0; i < 4; ++i)
        if (!testwait::For([&] { return pGrid->GetPlayWnd(i)->IsFileRefCreated(); }, 10000))
            return nullptr;
    return pGrid;
}

void tst_SyncPlay::StartRefused_data()
{
    QTest::addColumn<QStringList>("lstFiles");   // "A", "E", "notime" per window; "" none
    QTest::newRow("disjoint recordings") << QStringList{"A", "E"};
    QTest::newRow("a file without a recorded time") << QStringList{"A", "notime"};
    QTest::newRow("nothing playing") << QStringList{};
}

void tst_SyncPlay::StartRefused()
{
    QFETCH(QStringList, lstFiles);
    QStringList lstPaths;
    for (const QString &s : lstFiles)
        lstPaths << (s == "A" ? m_strA : s == "E" ? m_strE : m_strNoTime);
    auto pGrid = MakeGrid(4);
    QVERIFY(OpenAll(*pGrid, lstPaths));
    QSignalSpy spy(pGrid.get(), &CDlgShow::Sig_UpdateCtrlStatus);
    const int nBoxes = m_pCloser->Boxes();
    // The files are analysed on a worker: with files to read the refusal comes when that ends.
    bool bUnderWay = false;
    QVERIFY(!StartSyncPlay(*pGrid, &bUnderWay));
    QCOMPARE(bUnderWay, !lstPaths.isEmpty());
    QCOMPARE(m_pCloser->Boxes(), nBoxes + 1);
    QVERIFY2(m_pCloser->Texts().endsWith(kNoSyncText), qPrintable(m_pCloser->Texts().join('|')));
    QVERIFY(m_pCloser->Texts().contains("Information"));
    QVERIFY(!pGrid->IsSyncPlay());
    QCOMPARE(spy.count(), 0);
    for (int i = 0; i < lstPaths.size(); ++i) {
        QCOMPARE(pGrid->GetPlayState(i), int(PLAY_STATE_PLAYING));
        QVERIFY(!pGrid->GetPlayWnd(i)->IsSyncGroup());
    }
    std::vector<SyncWndInfo> vec;
    FileTimeRange stE{}, stL{};
    QVERIFY(pGrid->GetSyncPlayInfo(vec, &stE, &stL));
    QVERIFY(vec.empty());
    QCOMPARE(stE.stStart.dwYear, 1998u);   // untouched until a start succeeds
    QCOMPARE(stL.stEnd.dwYear, 1998u);
}

void tst_SyncPlay::StartMembersAndRanges()
{
    auto pGrid = MakeGrid(9);
    QVERIFY(OpenAll(*pGrid, {m_strA, m_strB, m_strC, m_strD, m_strE, m_strA}));
    QVERIFY(pGrid->Stop(4));                         // a stopped window is closed by the start
    QVERIFY(pGrid->GetPlayWnd(5)->Stop());
    OpenInfo info;
    info.MediaType = MEDIA_TYPE_FILE;
    info.FilePath = m_strE;
    QVERIFY(pGrid->GetPlayWnd(6)->Open(&info));      // opened, never played: left as it is
    QSignalSpy spy(pGrid.get(), &CDlgShow::Sig_UpdateCtrlStatus);
    QVERIFY(StartSyncPlay(*pGrid));
    QVERIFY(spy.count() >= 1);
    QVERIFY(pGrid->IsSyncPlay());
    QCOMPARE(pGrid->GetPlayState(4), int(PLAY_STATE_IDLE));
    QCOMPARE(pGrid->GetPlayState(5), int(PLAY_STATE_IDLE));
    QCOMPARE(pGrid->GetPlayState(6), int(PLAY_STATE_OPENED));

    std::vector<SyncWndInfo> vec(1);   // appended to, not cleared
    FileTimeRange stEarliest{}, stLatest{};
    QVERIFY(!pGrid->GetSyncPlayInfo(vec, nullptr, &stLatest));
    QVERIFY(pGrid->GetSyncPlayInfo(vec, &stEarliest, &stLatest));
    QCOMPARE(int(vec.size()), 5);
    const QStringList lstPaths{m_strA, m_strB, m_strC, m_strD};
    for (int i = 0; i < 4; ++i) {
        const SyncWndInfo &w = vec[size_t(i) + 1];
        QCOMPARE(w.nSubWndIndex, i);
        QCOMPARE(w.strFilePath, QDir::toNativeSeparators(lstPaths[i]));
        QCOMPARE(w.lPort, pGrid->GetPlayWnd(i)->GetPort());
        KESTRA_SYSTEM_TIME aRange[2];
        QVERIFY(CPlayHelper::GetFileTimeRange(lstPaths[i], aRange));
        QCOMPARE(ToMs(w.stRange.stStart), ToMs(aRange[0]));
        QCOMPARE(ToMs(w.stRange.stEnd), ToMs(aRange[1]));
        QCOMPARE(w.nStartSeconds, CPlayHelper::GetTotalSeconds(&aRange[0]));
        QCOMPARE(w.nEndSeconds, CPlayHelper::GetTotalSeconds(&aRange[1]));
        QVERIFY(pGrid->GetPlayWnd(i)->IsSyncGroup());
        QVERIFY(pGrid->IsSyncWndPlaying(i));
        QCOMPARE(pGrid->GetPlayState(i), int(PLAY_STATE_PLAYING));
    }
    // A starts first, B ends last.
    QCOMPARE(ToMs(stEarliest.stStart), T0Ms());
    QCOMPARE(ToMs(stLatest.stEnd), T0Ms() + 2000 + 249 * 40);
    QCOMPARE(pGrid->GetCurPlayState(), int(PLAY_STATE_PLAYING));

    // Pause and resume reach every member.
    QVERIFY(pGrid->PlayOrPause());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(pGrid->GetPlayState(i), int(PLAY_STATE_PAUSED));
    QCOMPARE(pGrid->GetCurPlayState(), int(PLAY_STATE_PAUSED));
    QVERIFY(pGrid->PlayOrPause());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(pGrid->GetPlayState(i), int(PLAY_STATE_PLAYING));
}

void tst_SyncPlay::PlaysInStep()
{
    auto pGrid = MakeSyncGrid();
    QVERIFY(pGrid);
    QVERIFY(pGrid->Resume());
    // 10:00:07: D is past its end; A, B and C play on from there together.
    QVERIFY(pGrid->SetSyncPlayPrecent(FractionAt(7)));
    QVERIFY(!pGrid->IsSyncWndPlaying(3));
    // The members resume once each shows its place (from the event loop; at most a second).
    QCOMPARE(pGrid->GetCurPlayState(), int(PLAY_STATE_PLAYING));
    for (int i = 0; i < 3; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(pGrid->GetPlayState(i), int(PLAY_STATE_PLAYING), 15000);
    QCOMPARE(pGrid->GetPlayState(3), int(PLAY_STATE_PAUSED));
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pGrid, 2) >= 100, 10000);   // C a second and more past 10:00:07
    QVERIFY(pGrid->Pause());
    qint64 nMin = LLONG_MAX, nMax = LLONG_MIN;
    for (int i = 0; i < 3; ++i) {
        KESTRA_SYSTEM_TIME st{};
        QVERIFY(pGrid->GetPlayWnd(i)->GetCurGlobalTime(&st));
        nMin = std::min(nMin, ToMs(st));
        nMax = std::max(nMax, ToMs(st));
    }
    QVERIFY2(nMax - nMin <= 40, qPrintable(QString("members %1 ms apart").arg(nMax - nMin)));
    QVERIFY(nMin >= T0Ms() + 8000);
}

void tst_SyncPlay::LocateByFraction_data()
{
    QTest::addColumn<int>("nSeconds");        // after 10:00:00
    QTest::addColumn<QList<int>>("lstFrames");   // A, B, C, D; frames at 25 fps from each start
    QTest::addColumn<QList<bool>>("lstInSet");
    QTest::addColumn<int>("nPosSeconds");     // the position read back: the member furthest behind
    QTest::newRow("10:00:03, before C starts") << 3 << QList<int>{75, 25, 0, 50} << QList<bool>{true, true, true, true} << 3;
    QTest::newRow("10:00:05") << 5 << QList<int>{125, 75, 25, 100} << QList<bool>{true, true, true, true} << 5;
    QTest::newRow("10:00:09, after D ends") << 9 << QList<int>{225, 175, 125, 124} << QList<bool>{true, true, true, false} << 9;
    QTest::newRow("10:00:10, only B left") << 10 << QList<int>{249, 200, 149, 124} << QList<bool>{false, true, false, false} << 10;
}

void tst_SyncPlay::LocateByFraction()
{
    QFETCH(int, nSeconds);
    QFETCH(QList<int>, lstFrames);
    QFETCH(QList<bool>, lstInSet);
    QFETCH(int, nPosSeconds);
    auto pGrid = MakeSyncGrid();
    QVERIFY(pGrid);
    QVERIFY(pGrid->SetSyncPlayPrecent(FractionAt(nSeconds)));
    for (int i = 0; i < 4; ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pGrid, i), lstFrames[i], 15000);
        QCOMPARE(pGrid->GetPlayWnd(i)->GetCurrentFrameNum(), lstFrames[i]);
        QCOMPARE(pGrid->IsSyncWndPlaying(i), lstInSet[i]);
        QCOMPARE(pGrid->GetPlayState(i), int(PLAY_STATE_PAUSED));   // paused before, paused after
    }
    double dPos = -1;
    KESTRA_SYSTEM_TIME stPos{};
    QVERIFY(!pGrid->GetSyncPlayPrecent(nullptr, &stPos));
    QVERIFY(!pGrid->GetSyncPlayPrecent(&dPos, nullptr));
    QVERIFY(pGrid->GetSyncPlayPrecent(&dPos, &stPos));
    QCOMPARE(ToMs(stPos) / 1000, (T0Ms() + nPosSeconds * 1000) / 1000);
    QCOMPARE(dPos, (10 * 3600 + nPosSeconds) / 86399.0);
}

void tst_SyncPlay::LocateRefused_data()
{
    QTest::addColumn<double>("dPrecent");
    QTest::newRow("no number (a ruler of no width)") << std::nan("");
    QTest::newRow("infinite") << HUGE_VAL;
    QTest::newRow("below 0") << -0.25;
    QTest::newRow("above 1") << 1.5;
    QTest::newRow("09:00, before every recording") << FractionAt(-3600);
    QTest::newRow("10:00:00, the earliest start itself") << FractionAt(0);
    QTest::newRow("11:00, after every recording") << FractionAt(3600);
}

void tst_SyncPlay::LocateRefused()
{
    QFETCH(double, dPrecent);
    auto pGrid = MakeSyncGrid();
    QVERIFY(pGrid);
    QVERIFY(pGrid->SetSyncPlayPrecent(FractionAt(6)));
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pGrid, 0), 150, 15000);
    QVERIFY(!pGrid->SetSyncPlayPrecent(dPrecent));
    testwait::Settle(100);   // a seek, were one wrongly asked for, would show by now
    QCOMPARE(pGrid->GetPlayWnd(0)->GetCurrentFrameNum(), 150);
    QCOMPARE(ShownIndex(*pGrid, 0), 150);
    QVERIFY(pGrid->SyncPlay());   // off
    QVERIFY(!pGrid->SetSyncPlayPrecent(FractionAt(6)));
    double d = 0;
    KESTRA_SYSTEM_TIME st{};
    QVERIFY(!pGrid->GetSyncPlayPrecent(&d, &st));
}

void tst_SyncPlay::RefusalsAndGroupCommands_data()
{
    QTest::addColumn<GridCall>("call");
    QTest::addColumn<bool>("bResult");
    QTest::addColumn<bool>("bSignal");
    QTest::addColumn<int>("nState");   // of every member afterwards
    auto row = [](const char *sz, GridCall c, bool bResult, bool bSignal, int nState) {
        QTest::newRow(sz) << c << bResult << bSignal << nState;
    };
    const int P = PLAY_STATE_PAUSED;
    row("FrameForward", [](CDlgShow &g) { return g.FrameForward(); }, false, false, P);
    row("FrameBackward", [](CDlgShow &g) { return g.FrameBackward(); }, false, false, P);
    row("SetFramePos", [](CDlgShow &g) { return g.SetFramePos(10); }, false, false, P);
    row("SetTimePos", [](CDlgShow &g) { return g.SetTimePos(1); }, false, false, P);
    row("SetWndTimePos", [](CDlgShow &g) { return g.SetWndTimePos(0, 1); }, false, false, P);
    row("BackPlay", [](CDlgShow &g) { return g.BackPlay(true); }, false, false, P);
    row("Play", [](CDlgShow &g) { return g.Play(0); }, false, false, P);
    row("Stop", [](CDlgShow &g) { return g.Stop(0); }, false, false, P);
    row("OpenAndPlay", [](CDlgShow &g) {
            OpenInfo info; info.MediaType = MEDIA_TYPE_FILE; info.FilePath = g.GetFilePath(1);
            return g.OpenAndPlay(0, &info); }, false, false, P);
    row("GoToStart is skipped", [](CDlgShow &g) { return g.GoToStart(); }, true, true, P);
    row("GoToEnd is skipped", [](CDlgShow &g) { return g.GoToEnd(); }, true, true, P);
    row("Resume plays every member", [](CDlgShow &g) { return g.Resume(); }, true, true, PLAY_STATE_PLAYING);
    row("SyncStop stops every member", [](CDlgShow &g) { return g.SyncStop(); }, true, true, PLAY_STATE_STOPPED);
    row("Fast", [](CDlgShow &g) { return g.Fast() && g.GetPlaySpeed() == 1; }, true, true, P);
}

void tst_SyncPlay::RefusalsAndGroupCommands()
{
    QFETCH(GridCall, call);
    QFETCH(bool, bResult);
    QFETCH(bool, bSignal);
    QFETCH(int, nState);
    auto pGrid = MakeSyncGrid();
    QVERIFY(pGrid);
    QVERIFY(pGrid->SetSyncPlayPrecent(FractionAt(3)));
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pGrid, 0), 75, 15000);
    QSignalSpy spy(pGrid.get(), &CDlgShow::Sig_UpdateCtrlStatus);
    QCOMPARE(call(*pGrid), bResult);
    QCOMPARE(spy.count() > 0, bSignal);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(pGrid->GetPlayState(i), nState);
    if (nState == PLAY_STATE_PAUSED) {
        testwait::Settle(100);   // a step or seek, were one wrongly passed on, would show by now
        QCOMPARE(ShownIndex(*pGrid, 0), 75);
        QCOMPARE(pGrid->GetPlayWnd(0)->GetCurrentFrameNum(), 75);
    }
    for (int i = 0; i < 4; ++i)
        QCOMPARE(pGrid->GetPlayWnd(i)->GetFilePath(), QDir::toNativeSeparators(QStringList{m_strA, m_strB, m_strC, m_strD}[i]));
}

void tst_SyncPlay::MemberFileEnd()
{
    auto pGrid = MakeSyncGrid();
    QVERIFY(pGrid);
    QSignalSpy spyEnd(pGrid.get(), &CDlgShow::Sig_FileEnd);
    // 10:00:05: D has a second left.
    QVERIFY(pGrid->SetSyncPlayPrecent(FractionAt(5)));
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pGrid, 3), 100, 15000);
    QVERIFY(pGrid->Resume());
    QTRY_VERIFY_WITH_TIMEOUT(!pGrid->IsSyncWndPlaying(3), 10000);
    QCOMPARE(spyEnd.count(), 0);   // the owner is not told; the others go on
    for (int i = 0; i < 3; ++i) {
        QVERIFY(pGrid->IsSyncWndPlaying(i));
        QCOMPARE(pGrid->GetPlayState(i), int(PLAY_STATE_PLAYING));
    }
    // A seek into D's file takes it back into the set.
    QVERIFY(pGrid->SetSyncPlayPrecent(FractionAt(2)));
    QVERIFY(pGrid->IsSyncWndPlaying(3));
    QTRY_COMPARE_WITH_TIMEOUT(pGrid->GetPlayState(3), int(PLAY_STATE_PLAYING), 15000);
}

void tst_SyncPlay::FailedReopen()
{
    // Window 1 holds the encrypted B with a key that no longer fits: it cannot be reopened.
    auto pGrid = MakeGrid(4);
    QVERIFY(OpenAll(*pGrid, {m_strA, m_strEncB, m_strC}));
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pGrid, 1) >= 0, 15000);
    pGrid->GetPlayWnd(1)->SetSecretKey(kWrongKey);
    const qsizetype nTexts = m_pCloser->Texts().size();
    QVERIFY(StartSyncPlay(*pGrid));
    std::vector<SyncWndInfo> vec;
    FileTimeRange stE{}, stL{};
    QVERIFY(pGrid->GetSyncPlayInfo(vec, &stE, &stL));
    QCOMPARE(int(vec.size()), 2);
    QCOMPARE(vec[0].nSubWndIndex, 0);
    QCOMPARE(vec[1].nSubWndIndex, 2);
    KESTRA_SYSTEM_TIME aRangeC[2];
    QVERIFY(CPlayHelper::GetFileTimeRange(m_strC, aRangeC));
    QCOMPARE(ToMs(vec[1].stRange.stStart), ToMs(aRangeC[0]));   // window 2 keeps its own file's range
    QCOMPARE(ToMs(vec[1].stRange.stEnd), ToMs(aRangeC[1]));
    QCOMPARE(pGrid->GetPlayState(1), int(PLAY_STATE_IDLE));
    QVERIFY(!pGrid->IsSyncWndPlaying(1));
    QCOMPARE(pGrid->GetPlayState(0), int(PLAY_STATE_PLAYING));
    QCOMPARE(pGrid->GetPlayState(2), int(PLAY_STATE_PLAYING));
    // The file that vanished from its window is named.
    QVERIFY(m_pCloser->Texts().mid(nTexts).contains(QStringLiteral("Open Fail : b-enc.mp4")));
}

void tst_SyncPlay::OneWindowRejoined()
{
    // A alone rejoins: one member is no synchronous play. The start is refused with the failed
    // file named, and A plays on by itself with every command open to it.
    auto pGrid = MakeGrid(4);
    QVERIFY(OpenAll(*pGrid, {m_strA, m_strEncB}));
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pGrid, 1) >= 0, 15000);
    pGrid->GetPlayWnd(1)->SetSecretKey(kWrongKey);
    const int nBoxes = m_pCloser->Boxes();
    const qsizetype nTexts = m_pCloser->Texts().size();
    bool bUnderWay = false;
    QVERIFY(!StartSyncPlay(*pGrid, &bUnderWay));
    QVERIFY(bUnderWay);
    QVERIFY(!pGrid->IsSyncPlay());
    QCOMPARE(m_pCloser->Boxes(), nBoxes + 1);
    QVERIFY(m_pCloser->Texts().mid(nTexts).contains(QStringLiteral("Open Fail : b-enc.mp4")));
    QVERIFY(!pGrid->GetPlayWnd(0)->IsSyncGroup());
    QVERIFY(!pGrid->IsSyncWndPlaying(0));
    QCOMPARE(pGrid->GetPlayState(0), int(PLAY_STATE_PLAYING));
    QCOMPARE(pGrid->GetPlayState(1), int(PLAY_STATE_IDLE));
    QVERIFY(pGrid->Pause());
    QVERIFY(pGrid->FrameForward());   // a single-window command: refused only in synchronous play
}

void tst_SyncPlay::NoWindowRejoined()
{
    auto pGrid = MakeGrid(4);
    QVERIFY(OpenAll(*pGrid, {m_strEncB, m_strEncB}));
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pGrid, 0) >= 0 && ShownIndex(*pGrid, 1) >= 0, 15000);
    pGrid->GetPlayWnd(0)->SetSecretKey(kWrongKey);
    pGrid->GetPlayWnd(1)->SetSecretKey(kWrongKey);
    QSignalSpy spy(pGrid.get(), &CDlgShow::Sig_UpdateCtrlStatus);
    // Reported as a failure, and the grid is not left in a mode where every command is refused.
    QVERIFY(!StartSyncPlay(*pGrid));
    QVERIFY(!pGrid->IsSyncPlay());
    QVERIFY(spy.count() >= 1);   // the windows were closed: the owner refreshes
    QCOMPARE(pGrid->GetPlayState(0), int(PLAY_STATE_IDLE));
    OpenInfo info;
    info.MediaType = MEDIA_TYPE_FILE;
    info.FilePath = m_strA;
    QVERIFY(pGrid->OpenAndPlay(0, &info));
    QVERIFY(WaitFileOpens(*pGrid));   // the file opens on its worker, then plays
    QCOMPARE(pGrid->GetPlayState(0), int(PLAY_STATE_PLAYING));
}

void tst_SyncPlay::Leave()
{
    auto pGrid = MakeSyncGrid();
    QVERIFY(pGrid);
    QVERIFY(pGrid->SetSyncPlayPrecent(FractionAt(3)));
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pGrid, 1), 25, 15000);
    QSignalSpy spy(pGrid.get(), &CDlgShow::Sig_UpdateCtrlStatus);
    QVERIFY(pGrid->SetSyncPlayMode(true));   // already on: nothing
    QCOMPARE(spy.count(), 0);
    QVERIFY(pGrid->SyncPlay());              // off
    QVERIFY(!pGrid->IsSyncPlay());
    QCOMPARE(spy.count(), 1);
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!pGrid->GetPlayWnd(i)->IsSyncGroup());
        QVERIFY(!pGrid->IsSyncWndPlaying(i));
        QCOMPARE(pGrid->GetPlayState(i), int(PLAY_STATE_PLAYING));   // paused members play on
    }
    // Each window goes its own way from where it stood.
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pGrid, 1) > 30, 15000);
    QVERIFY(pGrid->FrameForward());   // single-window commands work again
    std::vector<SyncWndInfo> vec;
    FileTimeRange stE{}, stL{};
    QVERIFY(pGrid->GetSyncPlayInfo(vec, &stE, &stL));
    QCOMPARE(int(vec.size()), 4);     // kept until the next start
    QVERIFY(pGrid->SetSyncPlayMode(false));
}

QTEST_MAIN(tst_SyncPlay)
#include "tst_syncplay.moc"
