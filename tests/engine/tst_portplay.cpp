// Play control and lifetime: the port table, speed limits, stop and replay, file end once, no
// callback after Stop / CloseFile / FreePort returns, sixteen ports at once, sound, motion flow and
// the sync group.
#include "tests/engine/EngineTestUtil.h"

#include <QFile>
#include <QTest>

#include <thread>

using namespace enginetest;

class tst_PortPlay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void PortTable();
    void SpeedLimits();
    void StopAndReplay();
    void FileEndOnce();
    void NoCallbackAfterReturn_data();
    void NoCallbackAfterReturn();
    void SixteenPorts();
    void DropsKeepMoving();
    void ReopenForgetsDrops();
    void SoundOnSeveralPorts();
    void MotionFlowInBetween_data();
    void MotionFlowInBetween();
    void SyncGroupWallClock();
    void DecodeWithoutWindow();
    void PlayFromOpen_data();
    void PlayFromOpen();
    void ThrowBFrames_data();
    void ThrowBFrames();
    void EveryFrameAfterTheSwitch_data();
    void EveryFrameAfterTheSwitch();

private:
    QTemporaryDir m_dir;
    QString m_strShort;    // 30 frames h264 mp4 with audio
    QString m_strLong;     // 250 frames
};

void tst_PortPlay::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.nFrames = 30;
    spec.nGop = 10;
    spec.strAudio = "aac";
    m_strShort = MakeFixture(m_dir, "short.mp4", spec);
    QVERIFY(!m_strShort.isEmpty());
    spec.nFrames = 250;
    spec.nGop = 25;
    m_strLong = MakeFixture(m_dir, "long.mp4", spec);
    QVERIFY(!m_strLong.isEmpty());
}

void tst_PortPlay::PortTable()
{
    QList<int> lstPorts;
    int nPort = -1;
    CPortGuard ports;
    while (ports.Take(&nPort))
        lstPorts.append(nPort);
    QCOMPARE(lstPorts.size(), KESTRA_MAX_PORTS);
    for (int i = 0; i < lstPorts.size(); ++i)
        QCOMPARE(lstPorts[i], i);   // lowest free first
    QCOMPARE(Kestra_GetLastError(-1), unsigned(KESTRA_ERR_NO_PORT));
    QVERIFY(ports.Free(5));
    QVERIFY(ports.Free(9));
    QVERIFY(!ports.Free(5));   // not in use any more
    QCOMPARE(Kestra_GetLastError(5), unsigned(KESTRA_ERR_PORT));
    QVERIFY(!Kestra_Play(5, nullptr));
    QVERIFY(ports.Take(&nPort));
    QCOMPARE(nPort, 5);
    for (int n : lstPorts)
        if (n != 9)
            QVERIFY(ports.Free(n));
    QVERIFY(!ports.Free(-1));
    QVERIFY(!ports.Free(KESTRA_MAX_PORTS));
    // A closed port refuses play control with an order error; CloseFile with nothing open fails.
    QVERIFY(ports.Take(&nPort));
    QVERIFY(!Kestra_Play(nPort, nullptr));
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_ORDER));
    QVERIFY(!Kestra_CloseFile(nPort));
    QVERIFY(Kestra_GetSdkVersion() != 0);
    QVERIFY(ports.Free(nPort));
}

void tst_PortPlay::SpeedLimits()
{
    CCallbackLog log;
    CTestSink sink;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    log.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, m_strLong.toUtf8().constData()));
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    for (int i = 0; i < 4; ++i)
        QVERIFY(Kestra_Fast(nPort));         // 2, 4, 8, 16
    QVERIFY(!Kestra_Fast(nPort));            // beyond 16
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_RANGE));
    for (int i = 0; i < 8; ++i)
        QVERIFY(Kestra_Slow(nPort));         // down to 1/16
    QVERIFY(!Kestra_Slow(nPort));
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_RANGE));
    // Play resets the speed to 1x: four steps up are allowed again.
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    for (int i = 0; i < 4; ++i)
        QVERIFY(Kestra_Fast(nPort));
    QVERIFY(!Kestra_Fast(nPort));
    // ReversePlay resets it too.
    QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 10000);
    QVERIFY(Kestra_ReversePlay(nPort));
    QVERIFY(Kestra_Fast(nPort));
    QVERIFY(ports.Free(nPort));
}

void tst_PortPlay::StopAndReplay()
{
    CCallbackLog log;
    CTestSink sink;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    log.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, m_strLong.toUtf8().constData()));
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    QTRY_VERIFY_WITH_TIMEOUT(log.LastDisplayed() >= 5, 10000);
    QCOMPARE(log.Displayed().first(), 0);
    QVERIFY(Kestra_Stop(nPort));
    // The sink turns black (the black picture may come after Stop returned), the position is back
    // at the start, the file stays open.
    const auto bBlack = [&] {
        const QImage img = sink.Last();
        return !img.isNull() && (img.pixel(img.width() / 2, img.height() / 4) & 0xFFFFFF) == 0u;
    };
    QTRY_VERIFY_WITH_TIMEOUT(bBlack(), 10000);
    QCOMPARE(Kestra_GetCurrentFrameNum(nPort), 0u);
    QVERIFY(Kestra_GetFileTime(nPort) > 0);
    unsigned nLen = 0;
    unsigned char aBuf[64];
    QVERIFY(!Kestra_GetBMP(nPort, aBuf, sizeof aBuf, &nLen));   // nothing displayed after Stop
    QVERIFY(!Kestra_Pause(nPort, 1));
    log.Clear();
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    QTRY_VERIFY_WITH_TIMEOUT(log.DisplayCount() >= 3, 10000);
    QCOMPARE(log.Displayed().first(), 0);
    // Pause holds the frame; Play resumes from it.
    QVERIFY(Kestra_Pause(nPort, 1));
    const int nHeld = int(Kestra_GetCurrentFrameNum(nPort));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), nHeld);
    log.Clear();
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    QTRY_VERIFY_WITH_TIMEOUT(log.DisplayCount() >= 2, 10000);
    QCOMPARE(log.Displayed().first(), nHeld + 1);
    QVERIFY(Kestra_CloseFile(nPort));
    QVERIFY(ports.Free(nPort));
}

void tst_PortPlay::FileEndOnce()
{
    CCallbackLog log;
    CTestSink sink;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    log.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, m_strShort.toUtf8().constData()));
    QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 10000);
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    QVERIFY(Kestra_Fast(nPort));
    ENGINE_WAIT_COMPARE(log.FileEnds(), 1);
    QCOMPARE(log.LastDisplayed(), 29);
    QCOMPARE(Kestra_GetCurrentFrameNum(nPort), 29u);
    // Still playing at the end: a seek carries on playing and runs past the end once more.
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 24));
    ENGINE_WAIT_COMPARE(log.FileEnds(), 2);
    // Paused on the last frame, Play does not report the end (the program reports it itself);
    // a seek right after it plays through, and that run ends exactly once.
    QVERIFY(Kestra_Pause(nPort, 1));
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 29));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 29);
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 25));
    ENGINE_WAIT_COMPARE(log.FileEnds(), 3);
    QVERIFY(Kestra_Stop(nPort));
    QCOMPARE(log.FileEnds(), 3);
    // Stop keeps the index: reverse play starts at the last frame.
    log.Clear();
    QVERIFY(Kestra_ReversePlay(nPort));
    ENGINE_WAIT_COMPARE(log.Displayed().value(0, -1), 29);
    QVERIFY(ports.Free(nPort));
}

namespace {
// Callbacks that notice whether they run after the call under test returned.
struct LifetimeProbe
{
    std::atomic<bool> bReturned{false};
    std::atomic<int> nInside{0}, nLate{0}, nCalls{0};
    void Enter()
    {
        nInside.fetch_add(1);
        if (bReturned.load())
            nLate.fetch_add(1);
        nCalls.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));   // widen the window
        nInside.fetch_sub(1);
    }
};
void ProbeDisplay(KESTRA_DISPLAY_INFO *p) { static_cast<LifetimeProbe *>(p->nUser)->Enter(); }
void ProbeDecode(int, char *, int, KESTRA_FRAME_INFO *, void *p) { static_cast<LifetimeProbe *>(p)->Enter(); }
void ProbeDraw(int, KESTRA_PICTURE *, void *p) { static_cast<LifetimeProbe *>(p)->Enter(); }
void ProbeEnd(int, void *p) { static_cast<LifetimeProbe *>(p)->Enter(); }
}

void tst_PortPlay::NoCallbackAfterReturn_data()
{
    QTest::addColumn<QString>("strCall");
    QTest::newRow("Stop") << "Stop";
    QTest::newRow("CloseFile") << "CloseFile";
    QTest::newRow("FreePort") << "FreePort";
}

void tst_PortPlay::NoCallbackAfterReturn()
{
    // After CloseFile and FreePort nothing of the port runs. After Stop no callback runs but the
    // sink's: the picture being posted when Stop was called may still be drawn on (its draw
    // callback) and posted; the sink stays valid after a Stop.
    QFETCH(QString, strCall);
    LifetimeProbe probe, drawProbe;
    CTestSink sink;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    Kestra_SetDisplayCallBackEx(nPort, ProbeDisplay, &probe);
    Kestra_SetDecCallBackExMend(nPort, ProbeDecode, nullptr, 0, &probe);
    Kestra_RegisterDrawFun(nPort, ProbeDraw, &drawProbe);
    Kestra_SetFileEndCallback(nPort, ProbeEnd, &probe);
    QVERIFY(Kestra_OpenFile(nPort, m_strLong.toUtf8().constData()));
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    QVERIFY(Kestra_Fast(nPort));
    QTRY_VERIFY_WITH_TIMEOUT(probe.nCalls.load() > 20, 10000);
    bool bOk = false;
    if (strCall == "Stop")
        bOk = Kestra_Stop(nPort);
    else if (strCall == "CloseFile")
        bOk = Kestra_CloseFile(nPort);
    else
        bOk = ports.Free(nPort);
    QVERIFY(bOk);
    QCOMPARE(probe.nInside.load(), 0);
    probe.bReturned = true;
    drawProbe.bReturned = true;
    const bool bStop = strCall == "Stop";
    if (!bStop)
        QCOMPARE(drawProbe.nInside.load(), 0);
    // Joining the port's threads shows whatever would still have come.
    if (strCall != "FreePort")
        QVERIFY(ports.Free(nPort));
    QCOMPARE(probe.nLate.load(), 0);
    QVERIFY2(drawProbe.nLate.load() <= (bStop ? 1 : 0), qPrintable(QString::number(drawProbe.nLate.load())));
}

void tst_PortPlay::SixteenPorts()
{
    constexpr int kPorts = 16;
    std::vector<std::unique_ptr<CTestSink>> vecSinks;
    std::vector<std::unique_ptr<CCallbackLog>> vecLogs;
    QList<int> lstPorts;
    CPortGuard ports;
    for (int i = 0; i < kPorts; ++i) {
        vecSinks.push_back(std::make_unique<CTestSink>(160, 120));
        vecLogs.push_back(std::make_unique<CCallbackLog>());
        int nPort = -1;
        QVERIFY(ports.Take(&nPort));
        Kestra_SetFileEndCallback(nPort, nullptr, nullptr);
        QVERIFY(Kestra_OpenFile(nPort, m_strLong.toUtf8().constData()));
        QVERIFY(Kestra_Play(nPort, vecSinks.back()->Handle()));
        lstPorts.append(nPort);
    }
    // Every window moves: each sink shows a later frame than its first one.
    for (int i = 0; i < kPorts; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(vecSinks[size_t(i)]->LastIndex() >= 10, 20000);
    for (int nPort : lstPorts)
        QVERIFY(ports.Free(nPort));
}

namespace {
// A sink as slow as a busy GUI: each post takes 30 ms, so at 16x most frames are late.
void SlowSize(void *, int *w, int *h) { *w = 160; *h = 120; }
void SlowPost(void *, const KESTRA_PICTURE *, unsigned) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }
}

void tst_PortPlay::DropsKeepMoving()
{
    // Late frames are dropped and playback still runs forward to the end in order (a dropped
    // frame once sent the reader back to re-decode it, forever).
    KESTRA_RENDER_SINK sink{nullptr, SlowSize, SlowPost};
    CCallbackLog log;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    log.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, m_strLong.toUtf8().constData()));
    QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 10000);
    QVERIFY(Kestra_Play(nPort, &sink));
    for (int i = 0; i < 4; ++i)
        QVERIFY(Kestra_Fast(nPort));
    QTRY_COMPARE_WITH_TIMEOUT(log.FileEnds(), 1, 20000);
    const QList<int> lst = log.Displayed();
    QVERIFY(lst.size() < 250);   // frames were dropped
    for (int i = 1; i < lst.size(); ++i)
        QVERIFY(lst[i] > lst[i - 1]);
    QVERIFY(ports.Free(nPort));
}

void tst_PortPlay::ReopenForgetsDrops()
{
    // What forward play left out of one file is nothing to the next file opened on the port: it
    // plays from its first frame, one after the other (the last frame dropped in the first file
    // once sent the next file's play on from the frame after it).
    KESTRA_RENDER_SINK slow{nullptr, SlowSize, SlowPost};
    CTestSink sink;
    CCallbackLog log;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    log.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, m_strLong.toUtf8().constData()));
    QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 10000);
    QVERIFY(Kestra_Play(nPort, &slow));
    for (int i = 0; i < 4; ++i)
        QVERIFY(Kestra_Fast(nPort));
    QTRY_COMPARE_WITH_TIMEOUT(log.FileEnds(), 1, 20000);
    QVERIFY(log.Displayed().size() < 250);   // frames were dropped
    log.Clear();
    QVERIFY(Kestra_OpenFile(nPort, m_strLong.toUtf8().constData()));
    QTRY_COMPARE_WITH_TIMEOUT(log.IndexCallbacks(), 2, 10000);
    // At 1/16 no frame comes late enough to be dropped.
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    for (int i = 0; i < 4; ++i)
        QVERIFY(Kestra_Slow(nPort));
    QTRY_VERIFY_WITH_TIMEOUT(log.Displayed().size() >= 3 || log.FileEnds() > 0, 20000);
    const QList<int> lst = log.Displayed();
    QCOMPARE(lst.mid(0, 3), (QList<int>{0, 1, 2}));
    QVERIFY(ports.Free(nPort));
}

void tst_PortPlay::SoundOnSeveralPorts()
{
    // SDL's dummy driver stands in for the sound card; every call succeeds and video goes on.
    CTestSink sinkA, sinkB;
    CPortGuard ports;
    const int nA = ports.Open(m_strLong), nB = ports.Open(m_strLong);
    QVERIFY(nA >= 0 && nB >= 0);
    QVERIFY(Kestra_PlaySoundShare(nA));
    QVERIFY(Kestra_SetVolume(nA, 30000));
    QVERIFY(Kestra_Play(nA, sinkA.Handle()));
    QVERIFY(Kestra_PlaySoundShare(nB));
    QVERIFY(Kestra_SetVolume(nB, 65535));
    QVERIFY(Kestra_Play(nB, sinkB.Handle()));
    QTRY_VERIFY_WITH_TIMEOUT(sinkA.LastIndex() >= 10 && sinkB.LastIndex() >= 10, 20000);
    QVERIFY(Kestra_Fast(nA));   // muted off 1x, still playing
    QVERIFY(Kestra_StopSoundShare(nB));
    const int nFrom = sinkA.LastIndex();
    QTRY_VERIFY_WITH_TIMEOUT(sinkA.LastIndex() > nFrom, 10000);
    QVERIFY(ports.Free(nA));
    QVERIFY(ports.Free(nB));
}

namespace {
// Whether a posted picture is an in-between one: some bar of the index stripe is neither white
// nor black but a mix of the two.
bool IsInBetween(const QImage &img)
{
    if (img.isNull())
        return false;
    for (int i = 0; i < 16; ++i) {
        const QRgb px = img.pixel(int((i + 0.5) * img.width() / 16.0), img.height() / 4);
        const int nLuma = (qRed(px) * 77 + qGreen(px) * 150 + qBlue(px) * 29) >> 8;
        if (nLuma > 70 && nLuma < 185)
            return true;
    }
    return false;
}
class CBlendSink : public CTestSink
{
public:
    std::atomic<int> nInBetween{0};
};
void PostBlendCheck(void *pUser, const KESTRA_PICTURE *p, unsigned)
{
    auto *pSink = static_cast<CBlendSink *>(pUser);
    const QImage img(p->pBgra, p->nWidth, p->nHeight, p->nStride, QImage::Format_ARGB32);
    if (IsInBetween(img))
        pSink->nInBetween.fetch_add(1);
}
void SizeBlend(void *, int *w, int *h) { *w = 320; *h = 240; }
}

void tst_PortPlay::MotionFlowInBetween_data()
{
    QTest::addColumn<int>("nMotionFlow");
    QTest::newRow("motion flow on") << 1;
    QTest::newRow("motion flow off") << 0;
}

void tst_PortPlay::MotionFlowInBetween()
{
    QFETCH(int, nMotionFlow);
    CBlendSink blend;
    KESTRA_RENDER_SINK sink{&blend, SizeBlend, PostBlendCheck};
    CCallbackLog log;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    log.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, m_strLong.toUtf8().constData()));
    QVERIFY(Kestra_MotionFlow(nPort, nMotionFlow));
    QVERIFY(Kestra_Play(nPort, &sink));
    QVERIFY(Kestra_Slow(nPort));
    QVERIFY(Kestra_Slow(nPort));   // 1/4: four pictures per decoded frame with motion flow
    QTRY_VERIFY_WITH_TIMEOUT(log.LastDisplayed() >= 4, 10000);
    QVERIFY(Kestra_Pause(nPort, 1));
    if (nMotionFlow)
        QVERIFY(blend.nInBetween.load() > 0);
    else
        QCOMPARE(blend.nInBetween.load(), 0);
    QVERIFY(ports.Free(nPort));
}

void tst_PortPlay::SyncGroupWallClock()
{
    // Two recordings of overlapping time: B starts 2 s after A. In the group, B holds its first
    // frame until the group clock reaches its start, then both show the same moment.
    const qint64 nStart = 1700000000000;
    fixture::VideoSpec spec;
    spec.strContainer = "rec-ps";
    spec.nFrames = 150;
    spec.nGop = 25;
    spec.nWallClockStartMs = nStart;
    const QString strA = MakeFixture(m_dir, "sync_a.rec", spec);
    spec.nWallClockStartMs = nStart + 2000;
    const QString strB = MakeFixture(m_dir, "sync_b.rec", spec);
    QVERIFY(!strA.isEmpty() && !strB.isEmpty());
    CCallbackLog logA, logB;
    CTestSink sinkA, sinkB;
    int nA = -1, nB = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nA) && ports.Take(&nB));
    logA.Register(nA);
    logB.Register(nB);
    QVERIFY(Kestra_OpenFile(nA, strA.toUtf8().constData()));
    QVERIFY(Kestra_OpenFile(nB, strB.toUtf8().constData()));
    QTRY_VERIFY_WITH_TIMEOUT(logA.IndexReady() && logB.IndexReady(), 10000);
    QVERIFY(Kestra_SetSycGroup(nA, 0));
    QVERIFY(Kestra_SetSycGroup(nB, 0));
    QVERIFY(Kestra_Play(nA, sinkA.Handle()));
    QVERIFY(Kestra_Play(nB, sinkB.Handle()));
    QVERIFY(Kestra_Fast(nA) && Kestra_Fast(nB));
    QTRY_VERIFY_WITH_TIMEOUT(logB.LastDisplayed() >= 10, 20000);
    QVERIFY(Kestra_Pause(nA, 1) && Kestra_Pause(nB, 1));
    // B only moved once A had played past B's start (frame 50 of A).
    const QList<int> lstB = logB.Displayed();
    QVERIFY(lstB.size() >= 2);
    QCOMPARE(lstB.first(), 0);
    KESTRA_SYSTEM_TIME stA{}, stB{};
    QVERIFY(Kestra_GetSystemTime(nA, &stA) && Kestra_GetSystemTime(nB, &stB));
    auto toMs = [](const KESTRA_SYSTEM_TIME &t) {
        return ((qint64(t.dwHour) * 60 + t.dwMin) * 60 + t.dwSec) * 1000 + t.dwMs;
    };
    QVERIFY(int(Kestra_GetCurrentFrameNum(nA)) >= 50);
    QVERIFY2(qAbs(toMs(stA) - toMs(stB)) <= 1000, "group members show the same moment");
    QVERIFY(Kestra_SetSycGroup(nA, -1));
    QVERIFY(!Kestra_SetSycGroup(nA, 3));
    QVERIFY(ports.Free(nA));
    QVERIFY(ports.Free(nB));
}

void tst_PortPlay::DecodeWithoutWindow()
{
    // The thumbnail path: Play without a sink still decodes and calls back.
    CCallbackLog log;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    log.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, m_strShort.toUtf8().constData()));
    QVERIFY(Kestra_Play(nPort, nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(log.DecodeCount() >= 1, 10000);
    QVERIFY(Kestra_Stop(nPort));
    QCOMPARE(log.BadDisplayRecords(), 0);
    QCOMPARE(log.Draws(), 0);
    QVERIFY(Kestra_CloseFile(nPort));
    QVERIFY(ports.Free(nPort));
}

void tst_PortPlay::PlayFromOpen_data()
{
    QTest::addColumn<QString>("strContainer");
    QTest::addColumn<QString>("strCodec");
    QTest::addColumn<QString>("strAudio");
    QTest::addColumn<bool>("bWaitIndex");
    const struct
    {
        const char *szContainer, *szCodec, *szAudio;
    } aRows[] = {{"mp4", "h264", ""}, {"ts", "h264", ""}, {"ts", "h264", "mp2"}, {"ts", "mpeg2video", ""},
                 {"mkv", "h264", "aac"}, {"rec-ts", "h264", ""}, {"ps", "h264", ""}, {"avi", "mpeg4", ""}};
    for (const auto &r : aRows)
        for (const bool bWait : {false, true})
            QTest::addRow("%s %s%s%s, %s", r.szContainer, r.szCodec, *r.szAudio ? " + " : "", r.szAudio,
                          bWait ? "after the index" : "at once")
                << QString(r.szContainer) << QString(r.szCodec) << QString(r.szAudio) << bWait;
}

void tst_PortPlay::PlayFromOpen()
{
    // Play straight after the open, or once the index is there: frame 0 first, then every frame
    // after it in order to the last, none shown or decoded twice, each decode numbered right
    // (before the index, files without timestamps to go by number their frames by count, an
    // estimate once frames are dropped).
    QFETCH(QString, strContainer);
    QFETCH(QString, strCodec);
    QFETCH(QString, strAudio);
    QFETCH(bool, bWaitIndex);
    fixture::VideoSpec spec;
    spec.strContainer = strContainer.toStdString();
    spec.strCodec = strCodec.toStdString();
    spec.strAudio = strAudio.toStdString();
    spec.nFrames = 30;
    spec.nGop = 10;
    const QString strName = QString("open-%1-%2-%3.%4").arg(strContainer, strCodec, strAudio, strContainer);
    const QString strPath = QFile::exists(m_dir.filePath(strName)) ? m_dir.filePath(strName) : MakeFixture(m_dir, strName, spec);
    QVERIFY(!strPath.isEmpty());
    CCallbackLog log;
    const bool bByCount = strContainer == "ps" || strContainer == "avi";
    if (bWaitIndex || !bByCount)
        log.CheckDecodeNumbers();
    CTestSink sink;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    log.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, strPath.toUtf8().constData()));
    if (bWaitIndex)
        QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 15000);
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    QTRY_COMPARE_WITH_TIMEOUT(log.FileEnds(), 1, 15000);
    const QList<int> lst = log.Displayed();
    QVERIFY(!lst.isEmpty());
    QCOMPARE(lst.first(), 0);
    for (int i = 1; i < lst.size(); ++i)
        QVERIFY2(lst[i] > lst[i - 1], qPrintable(QString("frame %1 after %2").arg(lst[i]).arg(lst[i - 1])));
    QCOMPARE(lst.last(), 29);
    QVERIFY(log.DecodeCount() <= 30);
    QCOMPARE(log.MisnumberedDecodes(), 0);
    QCOMPARE(log.BadDisplayRecords(), 0);
    QCOMPARE(sink.LastIndex(), 29);
    QVERIFY(ports.Free(nPort));
}

void tst_PortPlay::ThrowBFrames_data()
{
    QTest::addColumn<int>("nThrow");
    QTest::newRow("decode all") << 0;
    QTest::newRow("drop non-reference") << 2;
}

void tst_PortPlay::ThrowBFrames()
{
    // The short file has two B-frames between references: dropping them leaves gaps, in order.
    // A port that falls behind skips the same frames on its own (and for a while after any port
    // of the process fell behind, as the previous case's may have): at a quarter of the speed,
    // once the skips for an earlier case's late pictures are over, a sanitized or loaded machine
    // keeps up, and every gap is asked for.
    QFETCH(int, nThrow);
    CCallbackLog log;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    log.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, m_strShort.toUtf8().constData()));
    QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 10000);
    QVERIFY(Kestra_ThrowBFrameNum(nPort, unsigned(nThrow)));
    QVERIFY(!Kestra_ThrowBFrameNum(nPort, 3));
    QVERIFY2(testwait::For([] { return LateSkipsOver(); }, 10000), "ports still skip for an earlier late picture");
    QVERIFY(Kestra_Play(nPort, nullptr));
    // Play starts at 1x: the quarter of the speed is set after it.
    QVERIFY(Kestra_Slow(nPort));
    QVERIFY(Kestra_Slow(nPort));
    QTRY_COMPARE_WITH_TIMEOUT(log.FileEnds(), 1, 10000);
    const QList<int> lst = log.Displayed();
    for (int i = 1; i < lst.size(); ++i)
        QVERIFY(lst[i] > lst[i - 1]);
    QCOMPARE(lst.last(), 29);
    bool bAll = true;
    for (int n = 0; n < 30; ++n)
        bAll = bAll && lst.contains(n);
    QCOMPARE(bAll, nThrow == 0);
    QVERIFY(ports.Free(nPort));
}

void tst_PortPlay::EveryFrameAfterTheSwitch_data()
{
    QTest::addColumn<QString>("strContainer");
    QTest::addColumn<QString>("strCodec");
    QTest::addColumn<QString>("strAudio");
    QTest::addColumn<int>("nFrom");
    const struct
    {
        const char *szContainer, *szCodec, *szAudio;
    } aRows[] = {{"mp4", "h264", "aac"}, {"ts", "h264", "mp2"}, {"ps", "h264", ""}, {"avi", "mpeg4", ""}};
    for (const auto &r : aRows) {
        QTest::addRow("%s %s, from the open", r.szContainer, r.szCodec)
            << QString(r.szContainer) << QString(r.szCodec) << QString(r.szAudio) << -1;
        QTest::addRow("%s %s, from a seek into the second group", r.szContainer, r.szCodec)
            << QString(r.szContainer) << QString(r.szCodec) << QString(r.szAudio) << 12;
    }
}

void tst_PortPlay::EveryFrameAfterTheSwitch()
{
    // Forward play takes the first pictures of a group from the latency decoder and goes back to
    // the group's keyframe with frame threads (the pictures the latency decoder held are shown
    // while they last): every frame comes once, in order, none left out where the two meet. At a
    // quarter of the speed, once the skips for an earlier case's late pictures are over, no frame
    // is late on any machine (see ThrowBFrames).
    QFETCH(QString, strContainer);
    QFETCH(QString, strCodec);
    QFETCH(QString, strAudio);
    QFETCH(int, nFrom);
    fixture::VideoSpec spec;
    spec.strContainer = strContainer.toStdString();
    spec.strCodec = strCodec.toStdString();
    spec.strAudio = strAudio.toStdString();
    spec.nFrames = 20;
    spec.nGop = 10;
    const QString strName = QString("switch-%1-%2.%3").arg(strContainer, strCodec, strContainer);
    const QString strPath = QFile::exists(m_dir.filePath(strName)) ? m_dir.filePath(strName) : MakeFixture(m_dir, strName, spec);
    QVERIFY(!strPath.isEmpty());
    CCallbackLog log;
    CTestSink sink;
    CPortGuard ports;
    const int nPort = ports.Open(strPath, &log);
    QVERIFY(nPort >= 0);
    if (nFrom >= 0) {
        QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 15000);
        QVERIFY(Kestra_SetCurrentFrameNum(nPort, unsigned(nFrom)));
        QTRY_VERIFY_WITH_TIMEOUT(log.Displayed().contains(nFrom), 15000);
    }
    QVERIFY2(testwait::For([] { return LateSkipsOver(); }, 10000), "ports still skip for an earlier late picture");
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    // Play starts at 1x: the quarter of the speed is set after it.
    QVERIFY(Kestra_Slow(nPort));
    QVERIFY(Kestra_Slow(nPort));
    QTRY_COMPARE_WITH_TIMEOUT(log.FileEnds(), 1, 20000);
    QList<int> lstExpected;
    for (int n = std::max(0, nFrom); n < spec.nFrames; ++n)
        lstExpected.append(n);
    QCOMPARE(log.Displayed(), lstExpected);
    QVERIFY(ports.Free(nPort));
}

QTEST_GUILESS_MAIN(tst_PortPlay)
#include "tst_portplay.moc"
