// The sync group's clock: a group pause, seek and play restarts it at the seek target however
// quickly the calls follow each other; a member whose recording starts later holds its first
// frame until the clock reaches it; a member that fell behind the clock goes straight to the
// keyframe the clock has reached instead of decoding its way there.
//
// Sync pairs number their frames by the wall clock (fixture::MakeSyncPair), so the index a member
// shows tells the moment it shows.
#include "tests/engine/EngineTestUtil.h"

#include <QElapsedTimer>
#include <QTest>

#include <condition_variable>
#include <mutex>

using namespace enginetest;

namespace {

constexpr qint64 kWallStart = 1700000000000;   // 2023-11-14 22:13:20 UTC
constexpr int kFrameMs = 40;                    // 25 fps fixtures

// Two ports in group 0 with callback logs and sinks, freed at the end of the test.
struct Members
{
    CCallbackLog aLog[2];
    CTestSink aSink[2];
    int aPort[2] = {-1, -1};
    ~Members()
    {
        for (int n : aPort)
            if (n >= 0)
                Kestra_FreePort(n);
    }
    bool Open(const QString &strA, const QString &strB)
    {
        const QString astr[2] = {strA, strB};
        for (int i = 0; i < 2; ++i) {
            aPort[i] = OpenPort(astr[i], &aLog[i]);
            if (aPort[i] < 0)
                return false;
        }
        // The index makes every frame number exact.
        if (!QTest::qWaitFor([&] { return aLog[0].IndexReady() && aLog[1].IndexReady(); }, 20000))
            return false;
        return Kestra_SetSycGroup(aPort[0], 0) && Kestra_SetSycGroup(aPort[1], 0);
    }
};

} // namespace

class tst_PortSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void PauseSeekPlay_data();
    void PauseSeekPlay();
    void LaterMemberHoldsFirstFrame();
    void LateMemberJumpsToKeyframe();

private:
    QTemporaryDir m_dir;
    QString m_strOne;              // 10 s, one recording played by both members
    QString m_strPairA, m_strPairB; // B starts 2 s after A
    QString m_strFarA, m_strFarB;  // B starts 8 s after A
};

void tst_PortSync::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.strContainer = "mp4";
    spec.nFrames = 250;
    spec.nGop = 25;
    spec.nWallClockStartMs = kWallStart;
    m_strOne = MakeFixture(m_dir, "one.mp4", spec);
    QVERIFY(!m_strOne.isEmpty());
    std::string strErr;
    m_strPairA = m_dir.filePath("pair_a.mp4");
    m_strPairB = m_dir.filePath("pair_b.mp4");
    QVERIFY2(fixture::MakeSyncPair(m_strPairA.toStdString(), m_strPairB.toStdString(), spec, 2000, &strErr),
             strErr.c_str());
    m_strFarA = m_dir.filePath("far_a.mp4");
    m_strFarB = m_dir.filePath("far_b.mp4");
    QVERIFY2(fixture::MakeSyncPair(m_strFarA.toStdString(), m_strFarB.toStdString(), spec, 8000, &strErr, 50),
             strErr.c_str());
}

void tst_PortSync::PauseSeekPlay_data()
{
    QTest::addColumn<bool>("bPair");       // false: both members play the same recording
    QTest::addColumn<int>("nPlayedTo");    // index both show before the group pause
    QTest::addColumn<int>("nTarget");      // index the group is sent to (as a frame of member A)
    QTest::addColumn<bool>("bInTurn");     // pause all, then seek and play each member in turn
    QTest::newRow("one recording, back to back") << false << 75 << 25 << false;
    QTest::newRow("one recording, seek and play in turn") << false << 75 << 25 << true;
    QTest::newRow("pair, back to back") << true << 100 << 60 << false;
}

void tst_PortSync::PauseSeekPlay()
{
    // The program's group seek: every member paused, sent to the target, played again at once.
    // The clock must restart at the target: a member never shows a frame before the clock
    // reaches it, so it cannot pass the target by more than the time since the play.
    QFETCH(bool, bPair);
    QFETCH(int, nPlayedTo);
    QFETCH(int, nTarget);
    QFETCH(bool, bInTurn);
    Members m;
    QVERIFY(m.Open(bPair ? m_strPairA : m_strOne, bPair ? m_strPairB : m_strOne));
    const int nOffsetB = bPair ? 50 : 0;   // B's frame j shows index j + nOffsetB
    for (int i = 0; i < 2; ++i)
        QVERIFY(Kestra_Play(m.aPort[i], m.aSink[i].Handle()));
    QTRY_VERIFY_WITH_TIMEOUT(m.aLog[0].LastDisplayed() >= nPlayedTo && m.aLog[1].LastDisplayed() >= nPlayedTo, 20000);

    const int aFrame[2] = {nTarget, nTarget - nOffsetB};
    QElapsedTimer timer;
    for (int i = 0; i < 2; ++i)
        QVERIFY(Kestra_Pause(m.aPort[i], 1));
    m.aLog[0].Clear();
    m.aLog[1].Clear();
    if (bInTurn) {
        timer.start();
        for (int i = 0; i < 2; ++i) {
            QVERIFY(Kestra_SetCurrentFrameNum(m.aPort[i], unsigned(aFrame[i])));
            QVERIFY(Kestra_Play(m.aPort[i], m.aSink[i].Handle()));
        }
    } else {
        for (int i = 0; i < 2; ++i)
            QVERIFY(Kestra_SetCurrentFrameNum(m.aPort[i], unsigned(aFrame[i])));
        timer.start();
        for (int i = 0; i < 2; ++i)
            QVERIFY(Kestra_Play(m.aPort[i], m.aSink[i].Handle()));
    }
    // A second of the recording after the target.
    const int nAhead = 25;
    QTRY_VERIFY_WITH_TIMEOUT(m.aLog[0].LastDisplayed() >= nTarget + nAhead &&
                                 m.aLog[1].LastDisplayed() >= nTarget + nAhead, 20000);
    const qint64 nElapsedMs = timer.elapsed();
    for (int i = 0; i < 2; ++i) {
        const QList<int> lst = m.aLog[i].Displayed();
        QVERIFY(!lst.isEmpty());
        QCOMPARE(lst.first(), nTarget);
        QVERIFY2(nElapsedMs >= qint64(nAhead - 2) * kFrameMs,
                 qPrintable(QString("member %1 reached index %2 %3 ms after the play: the clock did not restart at "
                                    "the target").arg(i).arg(nTarget + nAhead).arg(nElapsedMs)));
    }
    // One clock: both show about the same moment.
    QVERIFY(Kestra_Pause(m.aPort[0], 1) && Kestra_Pause(m.aPort[1], 1));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(int(Kestra_GetCurrentFrameNum(m.aPort[0])) -
                                  int(Kestra_GetCurrentFrameNum(m.aPort[1])) - nOffsetB) <= 25, 5000);
}

void tst_PortSync::LaterMemberHoldsFirstFrame()
{
    // B starts 8 s after A: while the clock runs through A's first 8 s, B shows (and holds) its
    // first frame, index 200, rather than nothing.
    Members m;
    QVERIFY(m.Open(m_strFarA, m_strFarB));
    QVERIFY(Kestra_Play(m.aPort[0], m.aSink[0].Handle()));
    QVERIFY(Kestra_Play(m.aPort[1], m.aSink[1].Handle()));
    QTRY_COMPARE_WITH_TIMEOUT(m.aSink[1].LastIndex(), 200, 5000);
    QVERIFY(m.aLog[0].LastDisplayed() < 200);
    const QList<int> lstB = m.aLog[1].Displayed();
    QCOMPARE(lstB, QList<int>{200});
    uint32_t nFrame = Kestra_GetCurrentFrameNum(m.aPort[1]);
    QCOMPARE(nFrame, 0u);
    // Stopped and played again, it holds its first frame again.
    QVERIFY(Kestra_Stop(m.aPort[1]));
    m.aLog[1].Clear();
    QVERIFY(Kestra_Play(m.aPort[1], m.aSink[1].Handle()));
    QTRY_COMPARE_WITH_TIMEOUT(m.aLog[1].Displayed(), QList<int>{200}, 5000);
    QVERIFY(m.aLog[0].LastDisplayed() < 200);
    QCOMPARE(m.aSink[1].LastIndex(), 200);
}

namespace {

// A display callback that can hold the play thread, as a member that cannot keep up would.
struct Staller
{
    std::mutex mtx;
    std::condition_variable cv;
    bool bHold = false;
    int nHeldAt = -1;       // index shown when the hold began
    QList<int> lstShown;
    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo)
    {
        auto *p = static_cast<Staller *>(pInfo->nUser);
        const int nIndex = fixture::ReadFrameIndexY(reinterpret_cast<const uint8_t *>(pInfo->pBuf), pInfo->nWidth,
                                                    pInfo->nHeight, pInfo->nWidth);
        std::unique_lock lock(p->mtx);
        p->lstShown.append(nIndex);
        if (p->bHold && p->nHeldAt < 0)
            p->nHeldAt = nIndex;
        p->cv.wait(lock, [p] { return !p->bHold; });
    }
    void Release()
    {
        {
            std::lock_guard lock(mtx);
            bHold = false;
        }
        cv.notify_all();
    }
};

} // namespace

void tst_PortSync::LateMemberJumpsToKeyframe()
{
    // Member B is held for more than two groups while A plays on. Let go, it is far behind the
    // clock: its next picture is the keyframe the clock has reached, not the frame after the one
    // it stopped on.
    Members m;
    QVERIFY(m.Open(m_strOne, m_strOne));
    Staller st;
    QVERIFY(Kestra_SetDisplayCallBackEx(m.aPort[1], &Staller::OnDisplay, &st));
    QVERIFY(Kestra_Play(m.aPort[0], m.aSink[0].Handle()));
    QVERIFY(Kestra_Play(m.aPort[1], m.aSink[1].Handle()));
    QTRY_VERIFY_WITH_TIMEOUT(m.aLog[0].LastDisplayed() >= 10, 20000);
    {
        std::lock_guard lock(st.mtx);
        st.bHold = true;
    }
    QTRY_VERIFY_WITH_TIMEOUT([&] { std::lock_guard lock(st.mtx); return st.nHeldAt >= 0; }(), 10000);
    int nHeldAt = 0;
    {
        std::lock_guard lock(st.mtx);
        nHeldAt = st.nHeldAt;
    }
    const int nGop = 25;
    const bool bPassed = QTest::qWaitFor([&] { return m.aLog[0].LastDisplayed() >= nHeldAt + 2 * nGop + 5; }, 20000);
    st.Release();
    QVERIFY(bPassed);
    QTRY_VERIFY_WITH_TIMEOUT([&] { std::lock_guard lock(st.mtx); return st.lstShown.size() >= 2 && st.lstShown.last() > nHeldAt; }(), 10000);
    int nNext = -1;
    {
        std::lock_guard lock(st.mtx);
        nNext = st.lstShown[st.lstShown.indexOf(nHeldAt) + 1];
    }
    QVERIFY2(nNext % nGop == 0 && nNext >= nHeldAt + nGop,
             qPrintable(QString("held at %1, next shown %2").arg(nHeldAt).arg(nNext)));
    QVERIFY(Kestra_SetDisplayCallBackEx(m.aPort[1], nullptr, nullptr));
}

QTEST_GUILESS_MAIN(tst_PortSync)
#include "tst_portsync.moc"
