// Stop, CloseFile and FreePort against work under way: a decode run to a far target (a seek, a
// backward step, the first fill of reverse play) is abandoned instead of finished, the port plays
// normally again after the Stop, the same file opens and plays again at once on the closed or
// freed number, and no callback of any kind (the file-index callback included)
// runs or starts after the call returned, also with many ports opened, played and stopped at once.
#include "tests/engine/EngineTestUtil.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace enginetest;

namespace {

// Callbacks of one port. In slow mode every decoded frame costs kSlowMs (grown by the time
// factor), so a run of hundreds of frames lasts seconds: long enough that a stop that waited for
// it could not be missed, and that a slow or loaded machine's late test thread is not taken for one.
constexpr int kSlowMs = 30;

struct PortWatch
{
    std::atomic<bool> bSlow{false};
    std::atomic<int> nSlowDecodes{0};
    std::atomic<int> nDisplays{0};
    std::atomic<int> nIndex{0};
    std::atomic<int> nLastShown{-1};
    std::atomic<int> nMaxShown{-1};
    // Set when Stop / CloseFile returned: any callback after that is a breach.
    std::atomic<bool> bSilent{false};
    std::atomic<int> nBreaches{0};

    void Check()
    {
        if (bSilent.load())
            nBreaches.fetch_add(1);
    }
    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo)
    {
        auto *p = static_cast<PortWatch *>(pInfo->nUser);
        p->Check();
        const int n = fixture::ReadFrameIndexY(reinterpret_cast<const uint8_t *>(pInfo->pBuf), pInfo->nWidth,
                                               pInfo->nHeight, pInfo->nWidth);
        p->nLastShown = n;
        int nMax = p->nMaxShown.load();
        while (n > nMax && !p->nMaxShown.compare_exchange_weak(nMax, n)) {
        }
        p->nDisplays.fetch_add(1);
    }
    static void OnDecode(int, char *, int, KESTRA_FRAME_INFO *, void *pUser)
    {
        auto *p = static_cast<PortWatch *>(pUser);
        p->Check();
        if (p->bSlow.load()) {
            p->nSlowDecodes.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(testwait::Ms(kSlowMs)));
        }
    }
    static void OnIndex(int, void *pUser)
    {
        auto *p = static_cast<PortWatch *>(pUser);
        p->Check();
        p->nIndex.fetch_add(1);
    }
    static void OnOther(int, void *pUser) { static_cast<PortWatch *>(pUser)->Check(); }
    static void OnDraw(int, KESTRA_PICTURE *, void *pUser) { static_cast<PortWatch *>(pUser)->Check(); }
    void Register(int nPort)
    {
        Kestra_SetDisplayCallBackEx(nPort, &PortWatch::OnDisplay, this);
        Kestra_SetDecCallBackExMend(nPort, &PortWatch::OnDecode, nullptr, 0, this);
        Kestra_SetFileRefCallBack(nPort, &PortWatch::OnIndex, this);
        Kestra_SetFileEndCallback(nPort, &PortWatch::OnOther, this);
        Kestra_RegisterDrawFun(nPort, &PortWatch::OnDraw, this);
    }
};

} // namespace

class tst_PortStop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void StopAbandonsDecodeRun_data();
    void StopAbandonsDecodeRun();
    void NoIndexCallbackAfterStop_data();
    void NoIndexCallbackAfterStop();
    void OpenPlayStopStress();
    void StopAllThenPlayAll();
    void FreeWhileSinksRead();
    void StopLeavesBlackPicture();
    void StopLeavesPictureUnderWay();
    void CloseWaitsForPictureUnderWay_data();
    void CloseWaitsForPictureUnderWay();
    void CloseWhileStopperPostsBlack();
    void NothingDecodes();

private:
    QTemporaryDir m_dir;
    QString m_strLongGop;
    QString m_strLarge;   // 1080p: packing a picture for the display callback, or blending one, takes a while
    QMap<QString, QString> m_mapFiles;
};

void tst_PortStop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.nFrames = 250;
    spec.nGop = 250;   // one group: a run to its end decodes every frame of the file
    m_strLongGop = MakeFixture(m_dir, "gop250.mp4", spec);
    QVERIFY(!m_strLongGop.isEmpty());
    fixture::VideoSpec large;
    large.nWidth = 1920;
    large.nHeight = 1080;
    large.nFrames = 40;
    large.nGop = 20;
    m_strLarge = MakeFixture(m_dir, "large.mp4", large);
    QVERIFY(!m_strLarge.isEmpty());
    const struct { const char *szName, *szContainer, *szCodec; int nFrames; } aFiles[] = {
        {"long.avi", "avi", "mjpeg", 250}, {"long.ps", "ps", "mpeg2video", 250},
        {"long.ts", "ts", "h264", 250}, {"long.mp4", "mp4", "h264", 250},
        {"short.avi", "avi", "mjpeg", 25}, {"short.mp4", "mp4", "h264", 25}, {"short.ts", "ts", "h264", 25},
    };
    for (const auto &f : aFiles) {
        fixture::VideoSpec s;
        s.strContainer = f.szContainer;
        s.strCodec = f.szCodec;
        s.nFrames = f.nFrames;
        if (std::string(f.szCodec) == "mjpeg")
            s.nBFrames = 0;
        const QString strPath = MakeFixture(m_dir, f.szName, s);
        QVERIFY(!strPath.isEmpty());
        m_mapFiles[f.szName] = strPath;
    }
}

void tst_PortStop::StopAbandonsDecodeRun_data()
{
    QTest::addColumn<QString>("strRun");
    QTest::addColumn<QString>("strEnd");
    for (const char *szRun : {"seek while paused", "seek while playing", "reverse from stopped", "step back"})
        for (const char *szEnd : {"Stop", "CloseFile", "FreePort"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(szRun, szEnd))) << QString(szRun) << QString(szEnd);
}

void tst_PortStop::StopAbandonsDecodeRun()
{
    QFETCH(QString, strRun);
    QFETCH(QString, strEnd);
    PortWatch w;
    CTestSink sink;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    w.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, m_strLongGop.toUtf8().constData()));
    QTRY_VERIFY_WITH_TIMEOUT(w.nIndex.load() == 1, 15000);
    // The run to come decodes from frame 0 to its target (more than 200 frames): kSlowMs each
    // (grown).
    int nTarget = -1;
    if (strRun == "seek while paused") {
        QVERIFY(Kestra_SetDisplayRegion(nPort, 0, nullptr, sink.Handle(), 0));
        QVERIFY(Kestra_OneByOne(nPort));
        QTRY_COMPARE_WITH_TIMEOUT(w.nLastShown.load(), 0, 15000);
        nTarget = 240;
        w.bSlow = true;
        QVERIFY(Kestra_SetCurrentFrameNum(nPort, nTarget));
    } else if (strRun == "seek while playing") {
        QVERIFY(Kestra_Play(nPort, sink.Handle()));
        QTRY_VERIFY_WITH_TIMEOUT(w.nDisplays.load() >= 1, 15000);
        nTarget = 240;
        w.bSlow = true;
        QVERIFY(Kestra_SetCurrentFrameNum(nPort, nTarget));
    } else if (strRun == "reverse from stopped") {
        QVERIFY(Kestra_SetDisplayRegion(nPort, 0, nullptr, sink.Handle(), 0));
        nTarget = 249;   // the first fill of reverse play decodes the whole group
        w.bSlow = true;
        QVERIFY(Kestra_ReversePlay(nPort));
    } else {
        // Placed by a seek while playing, which keeps no frames: the step back fills the group
        // from frame 0 up to its target.
        QVERIFY(Kestra_Play(nPort, sink.Handle()));
        QVERIFY(Kestra_SetCurrentFrameNum(nPort, 241));
        QTRY_VERIFY_WITH_TIMEOUT(w.nLastShown.load() >= 241, 15000);
        QVERIFY(Kestra_Pause(nPort, 1));
        w.bSlow = true;
        QVERIFY(Kestra_OneByOneBack(nPort));
    }
    QTRY_VERIFY_WITH_TIMEOUT(w.nSlowDecodes.load() >= 3, 15000);
    const bool bFree = strEnd == "FreePort";
    if (strEnd == "Stop")
        QVERIFY(Kestra_Stop(nPort));
    else if (strEnd == "CloseFile")
        QVERIFY(Kestra_CloseFile(nPort));
    else
        QVERIFY(ports.Free(nPort));
    w.bSilent = true;
    const int nAtReturn = w.nSlowDecodes.load();
    // Finishing the run would have taken more than 200 frames of kSlowMs each (grown, like the
    // test thread's lateness between the third decode and the call's return).
    QVERIFY2(nAtReturn < 200, qPrintable(QString("%1 frames decoded before the call returned").arg(nAtReturn)));
    if (strRun != "reverse from stopped" && strRun != "step back")
        QVERIFY(w.nMaxShown.load() < nTarget);
    w.bSlow = false;
    if (strEnd == "Stop") {
        // The abandoned run leaves nothing behind: play starts at frame 0 and goes on.
        w.bSilent = false;
        w.nMaxShown = -1;
        QVERIFY(Kestra_Play(nPort, sink.Handle()));
        QTRY_VERIFY_WITH_TIMEOUT(w.nMaxShown.load() >= 3, 15000);
        QVERIFY(Kestra_Stop(nPort));
        w.bSilent = true;
    }
    if (strEnd != "Stop") {
        // The number is usable at once, for the same file: the teardown of the closed open is
        // never seen, and the reopened file plays from its start.
        PortWatch again;
        CPortGuard portsAgain;   // goes before again, which the port calls back into
        int nAgain = nPort;
        if (bFree)
            QVERIFY(portsAgain.Take(&nAgain));
        else
            portsAgain.Hold(nAgain);
        again.Register(nAgain);
        QVERIFY(Kestra_OpenFile(nAgain, m_strLongGop.toUtf8().constData()));
        QVERIFY(Kestra_Play(nAgain, sink.Handle()));
        QTRY_VERIFY_WITH_TIMEOUT(again.nMaxShown.load() >= 3, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(again.nIndex.load() == 1, 15000);
        QVERIFY(Kestra_ReversePlay(nAgain));
        QVERIFY(Kestra_CloseFile(nAgain));
        again.bSilent = true;
        QVERIFY(portsAgain.Free(nAgain));
        QCOMPARE(again.nBreaches.load(), 0);
    } else {
        QVERIFY(ports.Free(nPort));
    }
    QCOMPARE(w.nBreaches.load(), 0);
}

void tst_PortStop::NoIndexCallbackAfterStop_data()
{
    QTest::addColumn<QString>("strFile");
    // AVI and PS learn the display order by decoding: the index comes well after the first picture.
    QTest::newRow("avi") << "long.avi";
    QTest::newRow("ps") << "long.ps";
    QTest::newRow("ts") << "long.ts";
    QTest::newRow("mp4") << "long.mp4";
}

void tst_PortStop::NoIndexCallbackAfterStop()
{
    QFETCH(QString, strFile);
    const QByteArray path = m_mapFiles.value(strFile).toUtf8();
    PortWatch w;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    w.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, path.constData()));
    QVERIFY(Kestra_Play(nPort, nullptr));
    QVERIFY(Kestra_Stop(nPort));
    const bool bBeforeIndex = w.nIndex.load() == 0;
    w.bSilent = true;
    // A second port scans the same file: once its index is there, the first one's is too (or
    // nearly), and it must not have been reported while the port is stopped.
    PortWatch other;
    int nOther = -1;
    QVERIFY(ports.Take(&nOther));
    other.Register(nOther);
    QVERIFY(Kestra_OpenFile(nOther, path.constData()));
    QTRY_VERIFY_WITH_TIMEOUT(other.nIndex.load() == 1, 15000);
    QVERIFY(ports.Free(nOther));
    QCOMPARE(w.nBreaches.load(), 0);
    // Playing again reports the index that was built meanwhile: exactly once in all.
    w.bSilent = false;
    QVERIFY(Kestra_Play(nPort, nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(w.nIndex.load(), 1, 15000);
    QVERIFY(Kestra_ReversePlay(nPort));
    QVERIFY(ports.Free(nPort));
    QCOMPARE(w.nIndex.load(), 1);
    if (!bBeforeIndex)
        qInfo("the index of %s was built before the Stop", qPrintable(strFile));
}

void tst_PortStop::OpenPlayStopStress()
{
    // Threads each open, play and stop their own port over and over: after every Stop and every
    // CloseFile no callback of that port may run or start, whatever the index thread is doing.
    constexpr int kThreads = 8, kCycles = 12;
    const QList<QByteArray> lstFiles = {m_mapFiles.value("short.avi").toUtf8(), m_mapFiles.value("short.mp4").toUtf8(),
                                        m_mapFiles.value("short.ts").toUtf8()};
    std::atomic<int> nBreaches{0}, nFailures{0}, nCycles{0};
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < kThreads; ++t) {
        vecThreads.emplace_back([&, t] {
            PortWatch w;
            int nPort = -1;
            CPortGuard ports;
            if (!ports.Take(&nPort)) {
                nFailures.fetch_add(1);
                return;
            }
            w.Register(nPort);
            for (int i = 0; i < kCycles; ++i) {
                const QByteArray &path = lstFiles[(t + i) % lstFiles.size()];
                w.bSilent = false;
                if (!Kestra_OpenFile(nPort, path.constData()) || !Kestra_Play(nPort, nullptr)) {
                    nFailures.fetch_add(1);
                    break;
                }
                // Stop at different moments: at once, after the first picture, after a few.
                const int nWant = i % 3;
                (void)testwait::ForNoEvents([&] { return w.nDisplays.load() >= nWant; }, 15000);
                w.nDisplays = 0;
                Kestra_Stop(nPort);
                w.bSilent = true;
                Kestra_CloseFile(nPort);
                nCycles.fetch_add(1);
            }
            ports.Free(nPort);
            nBreaches.fetch_add(w.nBreaches.load());
        });
    }
    for (auto &th : vecThreads)
        th.join();
    QCOMPARE(nFailures.load(), 0);
    QCOMPARE(nCycles.load(), kThreads * kCycles);
    QCOMPARE(nBreaches.load(), 0);
}

void tst_PortStop::StopAllThenPlayAll()
{
    // Windows playing, some seeking far: each is stopped (a Stop may return while its play thread
    // is still in a decoder call), then each plays again from frame 0.
    constexpr int kPorts = 8;
    PortWatch aWatch[kPorts];
    CTestSink aSink[kPorts];
    int anPort[kPorts];
    CPortGuard ports;
    for (int i = 0; i < kPorts; ++i) {
        QVERIFY(ports.Take(&anPort[i]));
        aWatch[i].Register(anPort[i]);
        QVERIFY(Kestra_OpenFile(anPort[i], m_strLongGop.toUtf8().constData()));
    }
    for (int i = 0; i < kPorts; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(aWatch[i].nIndex.load() == 1, 15000);
    for (int nRound = 0; nRound < 3; ++nRound) {
        for (int i = 0; i < kPorts; ++i) {
            aWatch[i].nMaxShown = -1;
            aWatch[i].bSilent = false;
            QVERIFY(Kestra_Play(anPort[i], aSink[i].Handle()));
        }
        for (int i = 0; i < kPorts; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(aWatch[i].nMaxShown.load() >= 2, 15000);
        for (int i = 0; i < kPorts; i += 2)
            QVERIFY(Kestra_SetCurrentFrameNum(anPort[i], 240));
        for (int i = 0; i < kPorts; ++i) {
            QVERIFY(Kestra_Stop(anPort[i]));
            aWatch[i].bSilent = true;
            QCOMPARE(Kestra_GetCurrentFrameNum(anPort[i]), 0u);
        }
    }
    for (int i = 0; i < kPorts; ++i) {
        QVERIFY(ports.Free(anPort[i]));
        QCOMPARE(aWatch[i].nBreaches.load(), 0);
    }
}

void tst_PortStop::FreeWhileSinksRead()
{
    // The program frees each window's sink right after FreePort returned: the engine may not read
    // a sink's fields after that (the sanitizer build reports the read of freed memory). Ports
    // are freed while their play threads render: in slow motion with motion flow (in-between
    // pictures blended, then rendered) and at 1x (each picture packed for the display callback,
    // then rendered), at different moments after the first pictures.
    constexpr int kThreads = 8, kCycles = 8;
    const QByteArray path = m_strLarge.toUtf8();
    std::atomic<int> nFailures{0}, nCycles{0}, nNoPicture{0};
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < kThreads; ++t) {
        vecThreads.emplace_back([&, t] {
            for (int i = 0; i < kCycles; ++i) {
                auto pSink = std::make_unique<CTestSink>(320, 180);
                int nPort = -1;
                if (!Kestra_GetPort(&nPort)) {
                    nFailures.fetch_add(1);
                    return;
                }
                const bool bMotionFlow = (t + i) % 2 != 0;
                Kestra_SetDisplayCallBackEx(nPort, [](KESTRA_DISPLAY_INFO *) {}, nullptr);
                bool bOk = Kestra_OpenFile(nPort, path.constData()) && Kestra_Play(nPort, pSink->Handle());
                if (bOk && bMotionFlow) {
                    bOk = Kestra_MotionFlow(nPort, 1);
                    for (int k = 0; k < 4 && bOk; ++k)
                        bOk = Kestra_Slow(nPort);
                }
                if (!bOk) {
                    nFailures.fetch_add(1);
                    Kestra_FreePort(nPort);
                    return;
                }
                const int nWant = 1 + (t + i) % 4;
                if (!testwait::ForNoEvents([&] { return pSink->Posts() >= nWant; }, 30000))
                    nNoPicture.fetch_add(1);
                // Not right after a post: the play thread is then between pictures.
                std::this_thread::sleep_for(std::chrono::milliseconds((t * 7 + i * 13) % 40));
                if (!Kestra_FreePort(nPort))
                    nFailures.fetch_add(1);
                pSink.reset();
                nCycles.fetch_add(1);
            }
        });
    }
    for (auto &th : vecThreads)
        th.join();
    QCOMPARE(nFailures.load(), 0);
    QCOMPARE(nNoPicture.load(), 0);
    QCOMPARE(nCycles.load(), kThreads * kCycles);
}

namespace {
// A sink whose size query can be held: the picture being posted waits for the test's release (or
// 10 s grown by the time factor), as a play thread waits for its turn at a core on a busy machine.
struct HeldSink
{
    KESTRA_RENDER_SINK sink{this, &HeldSink::GetSize, &HeldSink::Post};
    std::mutex mtx;
    std::condition_variable cv;
    bool bHold = false, bReleased = false, bWaitedOut = false;
    std::atomic<int> nPosts{0};
    std::atomic<bool> bLastBlack{false};
    std::atomic<bool> bInside{false};   // a size query is being held now
    std::atomic<int> nSizeCalls{0};
    std::thread::id idLastCaller;        // under mtx
    static void GetSize(void *pUser, int *w, int *h)
    {
        auto *p = static_cast<HeldSink *>(pUser);
        p->nSizeCalls.fetch_add(1);
        std::unique_lock lock(p->mtx);
        p->idLastCaller = std::this_thread::get_id();
        p->bInside = p->bHold && !p->bReleased;
        if (p->bHold && !p->cv.wait_for(lock, std::chrono::milliseconds(testwait::Ms(10000)), [&] { return p->bReleased; }))
            p->bWaitedOut = true;
        p->bInside = false;
        *w = 64;
        *h = 48;
    }
    static void Post(void *pUser, const KESTRA_PICTURE *pPic, unsigned)
    {
        auto *p = static_cast<HeldSink *>(pUser);
        bool bBlack = true;
        for (int y = 0; y < pPic->nHeight && bBlack; ++y)
            for (int x = 0; x < pPic->nWidth * 4 && bBlack; x += 4)
                bBlack = pPic->pBgra[size_t(y) * size_t(pPic->nStride) + size_t(x)] == 0;
        p->bLastBlack = bBlack;
        p->nPosts.fetch_add(1);
    }
    void Hold()
    {
        std::lock_guard lock(mtx);
        bHold = true;
    }
    void Release()
    {
        std::lock_guard lock(mtx);
        bReleased = true;
        cv.notify_all();
    }
    bool WaitedOut()
    {
        std::lock_guard lock(mtx);
        return bWaitedOut;
    }
    std::thread::id LastCaller()
    {
        std::lock_guard lock(mtx);
        return idLastCaller;
    }
};
} // namespace

void tst_PortStop::StopLeavesBlackPicture()
{
    // Stop waits for no other thread's turn: with no callback under way it returns at once, and
    // the black picture reaches the sink afterwards (here held until the test lets it go).
    HeldSink held;
    PortWatch w;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    w.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, m_mapFiles.value("short.mp4").toUtf8().constData()));
    QVERIFY(Kestra_SetDisplayRegion(nPort, 0, nullptr, &held.sink, 0));
    QVERIFY(Kestra_OneByOne(nPort));
    QTRY_VERIFY_WITH_TIMEOUT(held.nPosts.load() >= 1 && w.nLastShown.load() == 0, 15000);
    // Paused on frame 0: the play thread is idle, no callback runs.
    held.Hold();
    QVERIFY(Kestra_Stop(nPort));
    QVERIFY2(!held.WaitedOut(), "Stop waited for the black picture being posted");
    QCOMPARE(Kestra_GetCurrentFrameNum(nPort), 0u);
    held.Release();
    QTRY_VERIFY_WITH_TIMEOUT(held.nPosts.load() >= 2 && held.bLastBlack.load(), 15000);
    const int nPosts = held.nPosts.load();
    QVERIFY(ports.Free(nPort));
    QCOMPARE(held.nPosts.load(), nPosts);
}

void tst_PortStop::StopLeavesPictureUnderWay()
{
    // The sink stays valid after a Stop: a picture being posted when Stop is called (here held in
    // the sink's size query, as a post waits for its thread's turn at a core) is not waited for.
    // It is dropped, and the black picture of the Stop comes after it.
    HeldSink held;
    PortWatch w;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    w.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, m_mapFiles.value("short.mp4").toUtf8().constData()));
    QVERIFY(Kestra_SetDisplayRegion(nPort, 0, nullptr, &held.sink, 0));
    held.Hold();
    QVERIFY(Kestra_OneByOne(nPort));
    QTRY_VERIFY_WITH_TIMEOUT(held.bInside.load(), 15000);
    QVERIFY(Kestra_Stop(nPort));
    QVERIFY2(held.bInside.load() && !held.WaitedOut(), "Stop waited for the picture being posted");
    QCOMPARE(held.nPosts.load(), 0);
    held.Release();
    QTRY_VERIFY_WITH_TIMEOUT(held.nPosts.load() >= 1 && held.bLastBlack.load(), 15000);
    QCOMPARE(held.nPosts.load(), 1);   // the held picture itself was dropped
    // The port plays on after it as after any Stop.
    QVERIFY(Kestra_OneByOne(nPort));
    QTRY_VERIFY_WITH_TIMEOUT(held.nPosts.load() >= 2 && !held.bLastBlack.load() && w.nLastShown.load() == 0, 15000);
    QVERIFY(ports.Free(nPort));
}

void tst_PortStop::CloseWaitsForPictureUnderWay_data()
{
    QTest::addColumn<bool>("bFree");
    QTest::addColumn<bool>("bStopFirst");
    QTest::newRow("CloseFile") << false << false;
    QTest::newRow("Stop, then CloseFile") << false << true;
    QTest::newRow("FreePort") << true << false;
}

void tst_PortStop::CloseWaitsForPictureUnderWay()
{
    // After CloseFile and FreePort the program may free the sink: a picture being posted when
    // they are called is waited for (also after a Stop that did not wait for it), and no callback
    // of any kind runs once they returned.
    QFETCH(bool, bFree);
    QFETCH(bool, bStopFirst);
    HeldSink held;
    PortWatch w;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    w.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, m_mapFiles.value("short.mp4").toUtf8().constData()));
    QVERIFY(Kestra_Play(nPort, &held.sink));
    QTRY_VERIFY_WITH_TIMEOUT(w.nDisplays.load() >= 2, 15000);
    held.Hold();
    QTRY_VERIFY_WITH_TIMEOUT(held.bInside.load(), 15000);
    if (bStopFirst)
        QVERIFY(Kestra_Stop(nPort));
    std::atomic<bool> bReturned{false};
    std::thread closer([&] {
        if (bFree)
            Kestra_FreePort(nPort);
        else
            Kestra_CloseFile(nPort);
        w.bSilent = true;
        bReturned = true;
    });
    testwait::Settle(300);
    const bool bReturnedWhileHeld = bReturned.load();
    held.Release();
    closer.join();
    QVERIFY2(!bReturnedWhileHeld, "returned while the sink was still being called");
    QVERIFY(!held.WaitedOut());
    const int nPosts = held.nPosts.load();
    testwait::Settle(300);
    QCOMPARE(held.nPosts.load(), nPosts);
    QCOMPARE(w.nBreaches.load(), 0);
    // After FreePort by the closer the guard only lets go of the number.
    const bool bFreedNow = ports.Free(nPort);
    if (!bFree)
        QVERIFY(bFreedNow);
}

void tst_PortStop::CloseWhileStopperPostsBlack()
{
    // A window stops its port twice in a row (a stop behind its back, then its own before the
    // close) and frees it while the port's stopper thread is still posting the first stop's black
    // picture. The play thread has taken the second stop meanwhile and waits for that picture to
    // be done: once FreePort returned, it may not post the second black picture, nor ask the
    // sink's size (the program deletes the sink then).
    // The stopper posts a stop's black picture when the play thread does not take the stop first;
    // which of the two does is up to the scheduler, so each try that the play thread won is
    // repeated on a fresh port. Whether the play thread takes the first stop before the second
    // comes is up to it too (about half the tries here): several tries are made.
    const QByteArray path = m_mapFiles.value("short.mp4").toUtf8();
    int nStopperTries = 0;
    for (int nTry = 0; nTry < 80 && nStopperTries < 10; ++nTry) {
        HeldSink held;
        int nPort = -1;
        CPortGuard ports;
        QVERIFY(ports.Take(&nPort));
        QVERIFY(Kestra_OpenFile(nPort, path.constData()));
        QVERIFY(Kestra_SetDisplayRegion(nPort, 0, nullptr, &held.sink, 0));
        QVERIFY(Kestra_OneByOne(nPort));
        QTRY_VERIFY_WITH_TIMEOUT(held.nPosts.load() >= 1, 15000);
        const std::thread::id idPlay = held.LastCaller();   // the step's picture came from the play thread
        held.Hold();
        QVERIFY(Kestra_Stop(nPort));
        // Not a polling wait: the second stop is to come before the play thread looks again.
        const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(testwait::Ms(15000));
        while (!held.bInside.load() && std::chrono::steady_clock::now() < tGiveUp)
            std::this_thread::yield();
        QVERIFY(held.bInside.load());
        if (held.LastCaller() == idPlay) {
            held.Release();
            QVERIFY(ports.Free(nPort));
            continue;
        }
        ++nStopperTries;
        const int nCallsHeld = held.nSizeCalls.load();
        QVERIFY(Kestra_Stop(nPort));
        testwait::Settle(100);   // the play thread takes the second stop and waits for the first's picture
        std::atomic<bool> bReturned{false}, bFreed{false};
        std::thread closer([&] {
            bFreed = ports.Free(nPort);
            bReturned = true;
        });
        testwait::Settle(100);
        const bool bReturnedWhileHeld = bReturned.load();
        held.Release();
        closer.join();
        QVERIFY(bFreed.load());
        QVERIFY2(!bReturnedWhileHeld, "FreePort returned while the stopper was calling the sink");
        testwait::Settle(200);
        QCOMPARE(held.nSizeCalls.load(), nCallsHeld);
        QVERIFY(!held.WaitedOut());
    }
    QVERIFY2(nStopperTries > 0, "the stopper thread never posted a stop's black picture");
}

void tst_PortStop::NothingDecodes()
{
    // An AVI whose every picture has lost its JPEG markers: the container opens, no frame decodes.
    QFile in(m_mapFiles.value("short.avi"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    const int nMovi = bytes.indexOf("movi");
    QVERIFY(nMovi > 0);
    // Start of image, frame header and start of scan: without them no decoder finds a picture.
    int nBroken = 0;
    for (const char *szMarker : {"\xFF\xD8", "\xFF\xC0", "\xFF\xDA"})
        for (int i = bytes.indexOf(szMarker, nMovi); i >= 0; i = bytes.indexOf(szMarker, i + 2)) {
            bytes[i] = 0;
            bytes[i + 1] = 0;
            ++nBroken;
        }
    QVERIFY(nBroken >= 75);
    const QString strPath = m_dir.filePath("nothing.avi");
    QFile out(strPath);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), qint64(bytes.size()));
    out.close();
    CCallbackLog log;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    log.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, strPath.toUtf8().constData()));
    QVERIFY(Kestra_Play(nPort, nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(log.FileEnds(), 1, 15000);
    // No picture will ever come: a seek or a step says so instead of succeeding.
    QVERIFY(!Kestra_SetCurrentFrameNum(nPort, 3));
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_DECODE));
    QVERIFY(!Kestra_OneByOne(nPort));
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_DECODE));
    QCOMPARE(log.DisplayCount(), 0);
    QVERIFY(ports.Free(nPort));
}

QTEST_GUILESS_MAIN(tst_PortStop)
#include "tst_portstop.moc"
