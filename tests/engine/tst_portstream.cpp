// A port in real-time mode: a stream opened from its header, fed in pieces, shown as it arrives
// (frame indexes rising), bounded input, refused headers and calls a stream has no use for, the
// whole road from the network client over a loopback peer, and a live view fed faster than it
// may decode or show that stays live without ever decoding a picture from half its references.
#include "Netrova.h"
#include "engine/common/RecorderHeader.h"
#include "engine/playback/src/LiveBacklog.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/engine/NetClientGuard.h"
#include "tests/engine/StreamTestPeer.h"

#include <QScopeGuard>
#include <QtTest>

#include <chrono>
#include <thread>

using enginetest::CCallbackLog;
using enginetest::CTestSink;

namespace {

QByteArray TsHeader(uint16_t nSystem = lumivue::RecSystemTs)
{
    lumivue::RecorderHeader hdr;
    hdr.nSystemFormat = nSystem;
    QByteArray ba(lumivue::kRecorderHeaderSize, 0);
    lumivue::WriteRecorderHeader(hdr, reinterpret_cast<uint8_t *>(ba.data()));
    return ba;
}

int OpenStream(int nPort, QByteArray baHeader, unsigned nBuf = 6144000)
{
    KESTRA_STREAM_HEADER hdr{1, int(baHeader.size()), reinterpret_cast<unsigned char *>(baHeader.data())};
    return Kestra_OpenStreamAdvanced(nPort, 1, &hdr, nBuf);
}

bool Rising(const QList<int> &lst)
{
    for (int i = 1; i < lst.size(); ++i)
        if (lst[i] <= lst[i - 1])
            return false;
    return true;
}

// The play window's part, without the window: the client's packets straight into the port.
struct Feeder
{
    int nPort = -1;
    std::atomic<int> nHeaders{0}, nRefused{0}, nMsg{0};
    static void OnData(int, int nType, char *pBuf, int nLen, void *pUser)
    {
        auto *p = static_cast<Feeder *>(pUser);
        if (nType == NETROVA_DATA_HEADER) {
            KESTRA_STREAM_HEADER hdr{1, nLen, reinterpret_cast<unsigned char *>(pBuf)};
            if (Kestra_OpenStreamAdvanced(p->nPort, 1, &hdr, 6144000) == 1)
                ++p->nHeaders;
        } else if (Kestra_InputData(p->nPort, reinterpret_cast<unsigned char *>(pBuf), unsigned(nLen)) != 1) {
            ++p->nRefused;
        }
    }
    static void OnMsg(int, int, const char *, int, void *pUser) { ++static_cast<Feeder *>(pUser)->nMsg; }
};

// The TS bytes cut before each video PES: access unit k with the tables that precede it, as the
// stream client hands them over.
std::vector<std::pair<size_t, size_t>> AccessUnits(const std::vector<uint8_t> &vec)
{
    std::vector<size_t> vecStarts;
    for (size_t n = 0; n + 188 <= vec.size(); n += 188) {
        const uint8_t *p = vec.data() + n;
        if (p[0] != 0x47 || !(p[1] & 0x40))
            continue;
        size_t nPayload = 4;
        if (p[3] & 0x20)
            nPayload += 1 + p[4];
        if (nPayload + 4 <= 188 && p[nPayload] == 0 && p[nPayload + 1] == 0 && p[nPayload + 2] == 1 &&
            (p[nPayload + 3] & 0xf0) == 0xe0)
            vecStarts.push_back(n);
    }
    std::vector<std::pair<size_t, size_t>> vecUnits;
    size_t nFrom = 0;
    for (size_t i = 1; i < vecStarts.size(); ++i) {
        vecUnits.emplace_back(nFrom, vecStarts[i]);
        nFrom = vecStarts[i];
    }
    vecUnits.emplace_back(nFrom, vec.size());
    return vecUnits;
}

// The presentation time of the video PES that starts an access unit (AccessUnits), in 90 kHz;
// -1 for none.
int64_t UnitPts(const std::vector<uint8_t> &vec, std::pair<size_t, size_t> unit)
{
    for (size_t n = unit.first; n + 188 <= unit.second; n += 188) {
        const uint8_t *p = vec.data() + n;
        if (p[0] != 0x47 || !(p[1] & 0x40))
            continue;
        const size_t nPayload = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
        if (nPayload + 14 > 188)
            continue;
        const uint8_t *q = p + nPayload;
        if (q[0] != 0 || q[1] != 0 || q[2] != 1 || (q[3] & 0xf0) != 0xe0 || !(q[7] & 0x80))
            continue;
        return int64_t((q[9] >> 1) & 7) << 30 | int64_t(q[10]) << 22 | int64_t(q[11] >> 1) << 15 |
               int64_t(q[12]) << 7 | int64_t(q[13] >> 1);
    }
    return -1;
}

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What a live view showed and decoded, and how old each picture shown was: the time since the
// access unit holding it was handed to the port.
struct LiveLog
{
    explicit LiveLog(int nFrames) : vecFedAtUs(size_t(nFrames)) {}
    std::atomic<int> nDecodeSleepMs{0}, nDisplaySleepMs{0};
    std::vector<std::atomic<int64_t>> vecFedAtUs;   // by frame number; 0: not handed over yet
    QMutex mutex;
    QList<int> lstDecoded, lstShown, lstAgeMs;
    static void OnDecode(int, char *pBuf, int, KESTRA_FRAME_INFO *pInfo, void *pUser)
    {
        auto *p = static_cast<LiveLog *>(pUser);
        const int nIndex = fixture::ReadFrameIndexY(reinterpret_cast<const uint8_t *>(pBuf), pInfo->nWidth,
                                                    pInfo->nHeight, pInfo->nWidth);
        {
            QMutexLocker lock(&p->mutex);
            p->lstDecoded.append(nIndex);
        }
        // A machine that cannot keep up: the decoding thread is held here.
        std::this_thread::sleep_for(std::chrono::milliseconds(p->nDecodeSleepMs.load()));
    }
    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo)
    {
        auto *p = static_cast<LiveLog *>(pInfo->nUser);
        const int64_t nNowUs = NowUs();
        const int nIndex = fixture::ReadFrameIndexY(reinterpret_cast<const uint8_t *>(pInfo->pBuf), pInfo->nWidth,
                                                    pInfo->nHeight, pInfo->nWidth);
        const int64_t nFedUs = nIndex >= 0 && size_t(nIndex) < p->vecFedAtUs.size() ? p->vecFedAtUs[size_t(nIndex)].load() : 0;
        {
            QMutexLocker lock(&p->mutex);
            p->lstShown.append(nIndex);
            p->lstAgeMs.append(nFedUs > 0 ? int((nNowUs - nFedUs) / 1000) : -1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(p->nDisplaySleepMs.load()));
    }
};

QString Joined(const QList<int> &lst)
{
    QStringList l;
    for (int n : lst)
        l << QString::number(n);
    return l.join(',');
}

} // namespace

class tst_PortStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fedStreamShowsFramesAsTheyArrive();
    void streamHasNoPositionNoSeekNoSpeed();
    void badHeadersAreRefused_data();
    void badHeadersAreRefused();
    void modeAndOrder();
    void fullBufferRefusesInputWithoutWaiting();
    void stopClearsAndPlayGoesOn();
    void clientOverLoopbackPeer();
    void liveViewStaysLive_data();
    void liveViewStaysLive();

private:
    void Feed(const std::vector<uint8_t> &vec, size_t nFrom, size_t nTo);
    QTemporaryDir m_dir;
    std::vector<uint8_t> m_vecTs;
    // 30 s, 25 fps, one-second groups, without and with B-frames.
    static constexpr int kLiveFrames = 750, kLiveGop = 25;
    std::vector<uint8_t> m_vecLive, m_vecLiveB;
    // Taken in init(), freed in cleanup(); a test whose own state the port calls into frees it
    // earlier on a failed check (-1 then).
    int m_nPort = -1;
    // They outlive the port: its threads post and call back until Kestra_FreePort returns.
    std::unique_ptr<CTestSink> m_pSink;
    std::unique_ptr<CCallbackLog> m_pLog;
};

void tst_PortStream::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.strContainer = "ts";
    spec.nFrames = 50;
    const QString strPath = enginetest::MakeFixture(m_dir, "live.ts", spec);
    QVERIFY(!strPath.isEmpty());
    m_vecTs = streamtest::ReadAll(strPath.toStdString());
    QVERIFY(m_vecTs.size() > 188 * 100);
    spec.nFrames = kLiveFrames;
    spec.nGop = kLiveGop;
    spec.nBFrames = 0;
    const QString strLive = enginetest::MakeFixture(m_dir, "camera.ts", spec);
    spec.nBFrames = 2;
    const QString strLiveB = enginetest::MakeFixture(m_dir, "camera-b.ts", spec);
    QVERIFY(!strLive.isEmpty() && !strLiveB.isEmpty());
    m_vecLive = streamtest::ReadAll(strLive.toStdString());
    m_vecLiveB = streamtest::ReadAll(strLiveB.toStdString());
}

void tst_PortStream::init()
{
    QCOMPARE(Kestra_GetPort(&m_nPort), 1);
    m_pSink = std::make_unique<CTestSink>();
    m_pLog = std::make_unique<CCallbackLog>();
    m_pLog->Register(m_nPort);
}

void tst_PortStream::cleanup()
{
    if (m_nPort >= 0)
        QCOMPARE(Kestra_FreePort(m_nPort), 1);
    m_nPort = -1;
    m_pLog.reset();
    m_pSink.reset();
}

void tst_PortStream::Feed(const std::vector<uint8_t> &vec, size_t nFrom, size_t nTo)
{
    // Pieces of 7 TS packets, as a network would hand them over.
    for (size_t n = nFrom; n < nTo; n += 188 * 7) {
        const size_t nLen = std::min<size_t>(188 * 7, nTo - n);
        QVERIFY(Kestra_InputData(m_nPort, vec.data() + n, unsigned(nLen)) == 1);
    }
}

void tst_PortStream::fedStreamShowsFramesAsTheyArrive()
{
    CTestSink &sink = *m_pSink;
    CCallbackLog &log = *m_pLog;
    QCOMPARE(Kestra_SetStreamOpenMode(m_nPort, KESTRA_STREAM_REALTIME), 1);
    QCOMPARE(Kestra_Play(m_nPort, sink.Handle()), 0);   // nothing to play before the header
    QCOMPARE(OpenStream(m_nPort, TsHeader()), 1);
    QCOMPARE(Kestra_Play(m_nPort, sink.Handle()), 1);
    // Half the stream first: pictures come up to about there and wait for more.
    const size_t nHalf = m_vecTs.size() / 2 / 188 * 188;
    Feed(m_vecTs, 0, nHalf);
    QTRY_VERIFY_WITH_TIMEOUT(log.DisplayCount() >= 5, 20000);
    Feed(m_vecTs, nHalf, m_vecTs.size());
    QTRY_VERIFY_WITH_TIMEOUT(log.LastDisplayed() >= 40, 20000);
    const QList<int> lst = log.Displayed();
    QVERIFY2(Rising(lst), qPrintable(QString("shown: %1").arg([&] {
        QStringList l; for (int n : lst) l << QString::number(n); return l.join(','); }())));
    QVERIFY(lst.first() <= 2);
    QVERIFY(sink.LastIndex() >= 0);
    QCOMPARE(log.FileEnds(), 0);
    QVERIFY(!log.IndexReady());
    // Every picture shown was decoded first. (Not every frame sent: a machine that falls behind the
    // stream skips to a later keyframe, as live view must.)
    QVERIFY2(log.DecodeCount() >= lst.size(),
             qPrintable(QString("%1 decoded, %2 shown").arg(log.DecodeCount()).arg(lst.size())));
    int nW = 0, nH = 0;
    QCOMPARE(Kestra_GetPictureSize(m_nPort, &nW, &nH), 1);
    QCOMPARE(nW, 320);
    QCOMPARE(nH, 240);
    std::vector<unsigned char> vecBmp(320 * 240 * 3 + 54);
    unsigned nLen = 0;
    QCOMPARE(Kestra_GetBMP(m_nPort, vecBmp.data(), unsigned(vecBmp.size()), &nLen), 1);
    QCOMPARE(Kestra_CloseStream(m_nPort), 1);
    log.Clear();
    QCOMPARE(Kestra_InputData(m_nPort, m_vecTs.data(), 188), 0);
    QCOMPARE(Kestra_GetLastError(m_nPort), unsigned(KESTRA_ERR_ORDER));
    QCOMPARE(log.Any(), 0);   // nothing calls back after the close
}

void tst_PortStream::streamHasNoPositionNoSeekNoSpeed()
{
    CTestSink &sink = *m_pSink;
    CCallbackLog &log = *m_pLog;
    QCOMPARE(Kestra_SetStreamOpenMode(m_nPort, KESTRA_STREAM_REALTIME), 1);
    QCOMPARE(OpenStream(m_nPort, TsHeader()), 1);
    QCOMPARE(Kestra_Play(m_nPort, sink.Handle()), 1);
    Feed(m_vecTs, 0, m_vecTs.size());
    // Handed over at once, the stream is two seconds behind: the live view goes to its last
    // group, and plays on to its end.
    QTRY_VERIFY_WITH_TIMEOUT(log.LastDisplayed() >= 40, 20000);
    QCOMPARE(Kestra_GetFileTime(m_nPort), 0u);
    QCOMPARE(Kestra_GetFileTotalFrames(m_nPort), 0u);
    QCOMPARE(Kestra_GetPlayedTime(m_nPort), 0u);
    QCOMPARE(Kestra_GetCurrentFrameNum(m_nPort), 0u);
    for (int r : {Kestra_Fast(m_nPort), Kestra_Slow(m_nPort), Kestra_OneByOne(m_nPort), Kestra_OneByOneBack(m_nPort),
                  Kestra_ReversePlay(m_nPort), Kestra_SetCurrentFrameNum(m_nPort, 3), Kestra_SetPlayedTimeEx(m_nPort, 1000),
                  Kestra_SetSycGroup(m_nPort, 0)}) {
        QCOMPARE(r, 0);
        QCOMPARE(Kestra_GetLastError(m_nPort), unsigned(KESTRA_ERR_NOT_SUPPORTED));
    }
    QCOMPARE(Kestra_Pause(m_nPort, 1), 1);
    QCOMPARE(Kestra_SetColor(m_nPort, 0, 80, 64, 64, 64), 1);
    QCOMPARE(Kestra_PlaySoundShare(m_nPort), 1);
    QCOMPARE(Kestra_Pause(m_nPort, 0), 1);
}

void tst_PortStream::badHeadersAreRefused_data()
{
    QTest::addColumn<QByteArray>("baHeader");
    QByteArray baNoMagic = TsHeader();
    baNoMagic[0] = 'X';
    QTest::newRow("no magic") << baNoMagic;
    QTest::newRow("short") << TsHeader().left(39);
    QTest::newRow("unknown system format") << TsHeader(7);
    QTest::newRow("text") << QByteArray("GET / HTTP/1.0\r\n\r\n....................");
}

void tst_PortStream::badHeadersAreRefused()
{
    QFETCH(QByteArray, baHeader);
    QCOMPARE(Kestra_SetStreamOpenMode(m_nPort, KESTRA_STREAM_REALTIME), 1);
    QCOMPARE(OpenStream(m_nPort, baHeader), 0);
    QCOMPARE(Kestra_GetLastError(m_nPort), unsigned(KESTRA_ERR_FORMAT));
    QCOMPARE(Kestra_InputData(m_nPort, m_vecTs.data(), 188), 0);
    QCOMPARE(OpenStream(m_nPort, TsHeader()), 1);   // a good header after a bad one opens
}

void tst_PortStream::modeAndOrder()
{
    // File mode (the default) opens no stream.
    QCOMPARE(OpenStream(m_nPort, TsHeader()), 0);
    QCOMPARE(Kestra_GetLastError(m_nPort), unsigned(KESTRA_ERR_ORDER));
    QCOMPARE(Kestra_SetStreamOpenMode(m_nPort, 5), 0);
    QCOMPARE(Kestra_SetStreamOpenMode(m_nPort, KESTRA_STREAM_REALTIME), 1);
    QCOMPARE(Kestra_OpenFile(m_nPort, "/nonexistent.ts"), 0);
    QCOMPARE(Kestra_GetLastError(m_nPort), unsigned(KESTRA_ERR_ORDER));
    QCOMPARE(OpenStream(m_nPort, TsHeader()), 1);
    // A second header (a reconnect's) is refused; the open stream goes on.
    QCOMPARE(OpenStream(m_nPort, TsHeader()), 0);
    QCOMPARE(Kestra_GetLastError(m_nPort), unsigned(KESTRA_ERR_ORDER));
    QCOMPARE(Kestra_SetStreamOpenMode(m_nPort, KESTRA_STREAM_FILE), 0);
    QCOMPARE(Kestra_CloseStream(m_nPort), 1);
    QCOMPARE(Kestra_CloseStream(m_nPort), 0);
    QCOMPARE(Kestra_InputData(m_nPort, nullptr, 10), 0);
    QCOMPARE(Kestra_GetLastError(m_nPort), unsigned(KESTRA_ERR_PARAM));
}

void tst_PortStream::fullBufferRefusesInputWithoutWaiting()
{
    // Not playing: nothing is read past the probe, so the smallest buffer fills.
    QCOMPARE(Kestra_SetStreamOpenMode(m_nPort, KESTRA_STREAM_REALTIME), 1);
    QCOMPARE(OpenStream(m_nPort, TsHeader(), 1), 1);
    // The stream repeated: the demuxer's probe takes its share (about a megabyte), then the
    // buffer fills and input is refused at once.
    const size_t nPackets = m_vecTs.size() / 188;
    size_t nAccepted = 0;
    bool bRefused = false;
    for (size_t i = 0; i < (size_t(16) << 20) / 188 && !bRefused; ++i) {
        if (Kestra_InputData(m_nPort, m_vecTs.data() + (i % nPackets) * 188, 188) == 1)
            ++nAccepted;
        else
            bRefused = true;
    }
    QVERIFY(bRefused);
    QCOMPARE(Kestra_GetLastError(m_nPort), unsigned(KESTRA_ERR_BUF_SMALL));
    QVERIFY(nAccepted > 0);
    QCOMPARE(Kestra_InputData(m_nPort, m_vecTs.data(), 188), 0);
}

void tst_PortStream::stopClearsAndPlayGoesOn()
{
    CTestSink &sink = *m_pSink;
    CCallbackLog &log = *m_pLog;
    QCOMPARE(Kestra_SetStreamOpenMode(m_nPort, KESTRA_STREAM_REALTIME), 1);
    QCOMPARE(OpenStream(m_nPort, TsHeader()), 1);
    QCOMPARE(Kestra_Play(m_nPort, sink.Handle()), 1);
    Feed(m_vecTs, 0, m_vecTs.size() / 2 / 188 * 188);
    QTRY_VERIFY_WITH_TIMEOUT(log.DisplayCount() >= 3, 20000);
    QCOMPARE(Kestra_Stop(m_nPort), 1);
    log.Clear();
    QCOMPARE(log.Any(), 0);
    // A reconnect's stream starts again from its beginning.
    Feed(m_vecTs, 0, m_vecTs.size());
    QCOMPARE(Kestra_Play(m_nPort, sink.Handle()), 1);
    QTRY_VERIFY2_WITH_TIMEOUT(log.LastDisplayed() >= 40,
                              qPrintable(QString("shown after the new play: %1; %2 decoded")
                                             .arg(Joined(log.Displayed())).arg(log.DecodeCount())), 20000);
}

void tst_PortStream::clientOverLoopbackPeer()
{
    streamtest::CStreamPeer peer(streamtest::CStreamPeer::Mode::ServeAll, m_vecTs);
    QVERIFY(peer.Start());
    CTestSink &sink = *m_pSink;
    CCallbackLog &log = *m_pLog;
    QCOMPARE(Kestra_SetStreamOpenMode(m_nPort, KESTRA_STREAM_REALTIME), 1);
    Feeder feeder;
    feeder.nPort = m_nPort;
    const int nId = NETROVA_Create(peer.Url().c_str(), 0);
    // On every way out the client goes first: it calls into feeder, and through it into the port.
    enginetest::CClientGuard client(nId);
    NETROVA_SetMsgCallBack(nId, &Feeder::OnMsg, &feeder);
    QCOMPARE(NETROVA_Open(nId, &Feeder::OnData, &feeder), 0);
    QTRY_COMPARE_WITH_TIMEOUT(feeder.nHeaders.load(), 1, 20000);
    QCOMPARE(Kestra_Play(m_nPort, sink.Handle()), 1);
    QTRY_VERIFY_WITH_TIMEOUT(log.LastDisplayed() >= 40, 20000);
    QVERIFY(Rising(log.Displayed()));
    QTRY_COMPARE_WITH_TIMEOUT(feeder.nMsg.load(), 1, 20000);
    QCOMPARE(feeder.nRefused.load(), 0);
    QCOMPARE(client.Destroy(), 0);
    QCOMPARE(Kestra_CloseStream(m_nPort), 1);
}

void tst_PortStream::liveViewStaysLive_data()
{
    QTest::addColumn<bool>("bBFrames");
    QTest::addColumn<int>("nFrames");          // access units fed, one per 40 ms
    QTest::addColumn<int>("nDecodeSleepMs");   // per decoded picture: 100 (or 70) ms against 40 ms fed
    QTest::addColumn<int>("nDisplaySleepMs");  // per picture shown
    QTest::addColumn<int>("nStallAt");         // the feed stalls before this unit (-1: never) ...
    QTest::addColumn<int>("nStallFrames");     // ... for this many frame times, then hands them over at once
    QTest::addColumn<bool>("bPauseUntilRefused");  // paused at nStallAt, fed until input is refused
    QTest::newRow("decoder held back") << false << 250 << 100 << 0 << -1 << 0 << false;
    // With B-frames a picture comes out after the two that follow it in decoding order: held back
    // 100 ms each, that alone is 300 ms of the bound, and the row sat 40 ms under it on an idle
    // machine; 70 ms each (still far behind the 40 ms feed) leaves the machine its share.
    QTest::newRow("decoder held back, B-frames") << true << 250 << 70 << 0 << -1 << 0 << false;
    QTest::newRow("display held back") << false << 250 << 0 << 100 << -1 << 0 << false;
    QTest::newRow("stall, then a burst") << false << 250 << 0 << 0 << 50 << 75 << false;
    QTest::newRow("paused until input is refused") << false << kLiveFrames << 0 << 0 << 50 << 0 << true;
}

void tst_PortStream::liveViewStaysLive()
{
    QFETCH(bool, bBFrames);
    QFETCH(int, nFrames);
    QFETCH(int, nDecodeSleepMs);
    QFETCH(int, nDisplaySleepMs);
    QFETCH(int, nStallAt);
    QFETCH(int, nStallFrames);
    QFETCH(bool, bPauseUntilRefused);
    const std::vector<uint8_t> &vecTs = bBFrames ? m_vecLiveB : m_vecLive;
    const auto vecUnits = AccessUnits(vecTs);
    QCOMPARE(int(vecUnits.size()), kLiveFrames);
    // The frame number each unit holds (in decoding order, B-frames after their references).
    std::vector<int> vecFrameOfUnit;
    const int64_t nFirstPts = UnitPts(vecTs, vecUnits.front());
    for (const auto &unit : vecUnits) {
        const int64_t nPts = UnitPts(vecTs, unit);
        vecFrameOfUnit.push_back(nPts >= nFirstPts ? int((nPts - nFirstPts + 1800) / 3600) : -1);
    }
    QVERIFY(std::find(vecFrameOfUnit.begin(), vecFrameOfUnit.end(), -1) == vecFrameOfUnit.end());

    LiveLog live(kLiveFrames + 8);
    // The port calls into live from here: a failed check, which returns at once, frees it before
    // live goes (cleanup() comes only after). Quiet once its stream is closed.
    auto freePort = qScopeGuard([this] {
        Kestra_FreePort(m_nPort);
        m_nPort = -1;
    });
    live.nDecodeSleepMs = nDecodeSleepMs;
    live.nDisplaySleepMs = nDisplaySleepMs;
    Kestra_SetDisplayCallBackEx(m_nPort, &LiveLog::OnDisplay, &live);
    Kestra_SetDecCallBackExMend(m_nPort, &LiveLog::OnDecode, nullptr, 0, &live);
    QCOMPARE(Kestra_SetStreamOpenMode(m_nPort, KESTRA_STREAM_REALTIME), 1);
    // The smallest buffer where input is to be refused: a paused port fills it soonest.
    QCOMPARE(OpenStream(m_nPort, TsHeader(), bPauseUntilRefused ? 1 : 6144000), 1);
    QCOMPARE(Kestra_Play(m_nPort, m_pSink->Handle()), 1);

    // A camera: one access unit every 40 ms on a thread of its own.
    std::atomic<int> nRefused{0}, nResumedAt{-1};
    // Unit i into the port; its picture's age counts from here.
    auto feed = [&](int i) {
        live.vecFedAtUs[size_t(vecFrameOfUnit[size_t(i)])] = NowUs();
        const auto [nFrom, nTo] = vecUnits[size_t(i)];
        return Kestra_InputData(m_nPort, vecTs.data() + nFrom, unsigned(nTo - nFrom)) == 1;
    };
    std::thread thFeed([&] {
        using namespace std::chrono;
        auto tNext = steady_clock::now();
        for (int i = 0; i < nFrames; ++i) {
            if (i == nStallAt && bPauseUntilRefused) {
                Kestra_Pause(m_nPort, 1);
                // Fed on while paused until the buffer refuses, and a second more.
                int nAfter = 0;
                for (; i < nFrames - 1 && nAfter < kLiveGop; ++i) {
                    if (!feed(i))
                        ++nRefused;
                    nAfter += nRefused.load() > 0 ? 1 : 0;
                }
                nResumedAt = i;
                Kestra_Pause(m_nPort, 0);
                tNext = steady_clock::now();
            } else if (i == nStallAt) {
                std::this_thread::sleep_until(tNext + milliseconds(40 * nStallFrames));
                for (const int nBurstEnd = std::min(nFrames, i + nStallFrames); i < nBurstEnd; ++i)
                    feed(i);
                nResumedAt = i;
                tNext = steady_clock::now();
            }
            std::this_thread::sleep_until(tNext);
            tNext += milliseconds(40);
            if (!feed(i))
                ++nRefused;
        }
    });
    thFeed.join();
    // The last unit ends only when a next one starts: pictures up to the one before it.
    QTRY_VERIFY_WITH_TIMEOUT([&] { QMutexLocker lock(&live.mutex); return !live.lstShown.isEmpty() &&
                                   live.lstShown.last() >= nFrames - 2 - kLiveGop; }(), 20000);
    QCOMPARE(Kestra_Stop(m_nPort), 1);
    QCOMPARE(Kestra_CloseStream(m_nPort), 1);
    freePort.dismiss();   // nothing calls back any more: cleanup() frees it

    QMutexLocker lock(&live.mutex);
    const QString strWhat = QString("decoded: %1\nshown: %2").arg(Joined(live.lstDecoded), Joined(live.lstShown));
    if (bPauseUntilRefused)
        QVERIFY2(nRefused.load() > 0, "the buffer never filled");
    else
        QCOMPARE(nRefused.load(), 0);
    // Whole access units only: what is decoded runs on frame by frame, and a run after a drop
    // starts at a keyframe (a picture decoded from missing references reads as another index),
    // or, with B-frames, at the reference picture the dropped B-frames came before.
    QVERIFY(live.lstDecoded.size() >= 2 * kLiveGop);
    const int nReorder = bBFrames ? 2 + 1 : 1;
    for (int i = 0; i < live.lstDecoded.size(); ++i) {
        const int n = live.lstDecoded[i];
        QVERIFY2(n >= 0, qPrintable(QString("unreadable picture at %1\n%2").arg(i).arg(strWhat)));
        if (i > 0 && n != live.lstDecoded[i - 1] + 1)
            QVERIFY2(n > live.lstDecoded[i - 1] && (n % kLiveGop == 0 || n - live.lstDecoded[i - 1] <= nReorder),
                     qPrintable(QString("decoded %1 after %2\n%3").arg(n).arg(live.lstDecoded[i - 1]).arg(strWhat)));
    }
    QVERIFY2(Rising(live.lstShown), qPrintable(strWhat));
    // Live: no picture is shown later than the port's bound after its access unit came in, as
    // long as data keeps coming (a stalled feed's or a paused view's held-back pictures are not
    // live: the ones before the feed resumed are left out). Held back like this, a view that never
    // skips ends up 150 frames (6 s) behind.
    // The bound is the backlog's own wait (kMaxBehindMs, the port's rule: not scaled) plus one
    // decode, the wake-ups of the port's threads and the present thread's pacing: the machine's
    // work, which a slow, loaded or sanitized machine stretches, so that part alone grows with
    // the test factor (1 on four idle cores). The decoder held back on purpose is within it.
    constexpr int kOwnWaitMs = int(kestra::CLiveBacklog::kMaxBehindMs);
    const int nBoundMs = kOwnWaitMs + testwait::Ms(int(kestra::CLiveBacklog::kLiveBoundMs) - kOwnWaitMs);
    int nWorstMs = 0, nWorstAt = -1;
    for (int i = 0; i < live.lstShown.size(); ++i) {
        if (nResumedAt.load() >= 0 && live.lstShown[i] < nResumedAt.load())
            continue;
        QVERIFY2(live.lstAgeMs[i] >= 0, qPrintable(QString("picture %1 shown before it was fed\n%2").arg(live.lstShown[i]).arg(strWhat)));
        if (live.lstAgeMs[i] > nWorstMs) {
            nWorstMs = live.lstAgeMs[i];
            nWorstAt = live.lstShown[i];
        }
    }
    qInfo("largest age: %d ms (picture %d; bound %d ms); %lld pictures shown, %lld decoded", nWorstMs, nWorstAt, nBoundMs,
          qlonglong(live.lstShown.size()), qlonglong(live.lstDecoded.size()));
    if (qEnvironmentVariableIsSet("LIVE_TRACE"))
        qInfo("%s\nages: %s", qPrintable(strWhat), qPrintable(Joined(live.lstAgeMs)));
    QVERIFY2(nWorstMs <= nBoundMs, qPrintable(QString("picture %1 shown %2 ms after it came in\n%3\nages: %4")
                                                  .arg(nWorstAt).arg(nWorstMs).arg(strWhat, Joined(live.lstAgeMs))));
}

QTEST_GUILESS_MAIN(tst_PortStream)
#include "tst_portstream.moc"
