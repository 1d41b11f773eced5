// Play on a machine that cannot keep up: the decoder is held back (every decoded frame costs the
// decode callback's time on the play thread) or more ports play than there are cores. A port that
// falls behind still ends on its last picture.
#include "tests/engine/EngineTestUtil.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace enginetest;

namespace {

// One port's callbacks; the decode callback sleeps nSlowMs per frame: the decoder is that slow.
struct HeldBack
{
    std::atomic<int> nSlowMs{0};
    std::atomic<int> nLastShown{-1};
    std::atomic<int> nDisplays{0};
    std::atomic<int> nOutOfOrder{0};
    std::atomic<bool> bIndex{false};
    std::atomic<int> nEnds{0};
    std::atomic<int> nShownAtEnd{-2};
    std::atomic<int> nPositionAtEnd{-2};
    int nPort = -1;

    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo)
    {
        auto *p = static_cast<HeldBack *>(pInfo->nUser);
        const int n = fixture::ReadFrameIndexY(reinterpret_cast<const uint8_t *>(pInfo->pBuf), pInfo->nWidth,
                                               pInfo->nHeight, pInfo->nWidth);
        if (n <= p->nLastShown.load())
            p->nOutOfOrder.fetch_add(1);
        p->nLastShown = n;
        p->nDisplays.fetch_add(1);
    }
    static void OnDecode(int, char *, int, KESTRA_FRAME_INFO *, void *pUser)
    {
        const int nMs = static_cast<HeldBack *>(pUser)->nSlowMs.load();
        if (nMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(nMs));
    }
    static void OnIndex(int, void *pUser) { static_cast<HeldBack *>(pUser)->bIndex = true; }
    static void OnEnd(int nPort, void *pUser)
    {
        auto *p = static_cast<HeldBack *>(pUser);
        // What the program reads when it is told of the end.
        p->nShownAtEnd = p->nLastShown.load();
        p->nPositionAtEnd = int(Kestra_GetCurrentFrameNum(nPort));
        p->nEnds.fetch_add(1);
    }
    void Register(int n)
    {
        nPort = n;
        Kestra_SetDisplayCallBackEx(n, &HeldBack::OnDisplay, this);
        Kestra_SetDecCallBackExMend(n, &HeldBack::OnDecode, nullptr, 0, this);
        Kestra_SetFileRefCallBack(n, &HeldBack::OnIndex, this);
        Kestra_SetFileEndCallback(n, &HeldBack::OnEnd, this);
    }
};

} // namespace

class tst_PortLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void EndsOnLastPicture_data();
    void EndsOnLastPicture();

private:
    QTemporaryDir m_dir;
    QString m_strFile;   // 100 frames, a keyframe every 25, two B-frames between references
};

void tst_PortLoad::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.nFrames = 100;
    spec.nGop = 25;
    m_strFile = MakeFixture(m_dir, "behind.mp4", spec);
    QVERIFY(!m_strFile.isEmpty());
}

void tst_PortLoad::EndsOnLastPicture_data()
{
    QTest::addColumn<int>("nSpeedSteps");   // Kestra_Fast calls: 0 = 1x, 4 = 16x
    QTest::addColumn<int>("nSlowMs");       // the decoder's time per frame
    QTest::addColumn<bool>("bWaitIndex");
    // 1x at 150 ms a frame: behind even with the non-reference frames skipped, so play drops to
    // keyframes only; 16x at 20 ms a frame the same, 8 times faster than the frames fall due.
    for (const bool bWait : {true, false}) {
        const char *szIndex = bWait ? "after the index" : "at once";
        QTest::addRow("1x, 150 ms a frame, %s", szIndex) << 0 << 150 << bWait;
        QTest::addRow("16x, 20 ms a frame, %s", szIndex) << 4 << 20 << bWait;
    }
}

void tst_PortLoad::EndsOnLastPicture()
{
    // However far behind, play ends on the last frame: it is shown before the end is told, and
    // the position the program reads then is the last frame's.
    QFETCH(int, nSpeedSteps);
    QFETCH(int, nSlowMs);
    QFETCH(bool, bWaitIndex);
    HeldBack hb;
    CTestSink sink;
    int nPort = -1;
    QVERIFY(Kestra_GetPort(&nPort));
    hb.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, m_strFile.toUtf8().constData()));
    if (bWaitIndex)
        QTRY_VERIFY_WITH_TIMEOUT(hb.bIndex.load(), 15000);
    hb.nSlowMs = nSlowMs;
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    for (int i = 0; i < nSpeedSteps; ++i)
        QVERIFY(Kestra_Fast(nPort));
    QTRY_COMPARE_WITH_TIMEOUT(hb.nEnds.load(), 1, 60000);
    QVERIFY2(hb.nDisplays.load() < 100, "the port was not behind: nothing was left out");
    QCOMPARE(hb.nShownAtEnd.load(), 99);
    QCOMPARE(hb.nPositionAtEnd.load(), 99);
    QCOMPARE(sink.LastIndex(), 99);
    QCOMPARE(hb.nOutOfOrder.load(), 0);
    hb.nSlowMs = 0;
    QVERIFY(Kestra_FreePort(nPort));
}

QTEST_GUILESS_MAIN(tst_PortLoad)
#include "tst_portload.moc"
