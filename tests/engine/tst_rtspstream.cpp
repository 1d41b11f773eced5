// Camera streams as users meet them: a real RTSP server (GStreamer's, on loopback, started here)
// serving a recording with 10 s groups and a live encoder, over RTSP/TCP, RTSP/UDP and RTSP
// tunnelled over HTTP; the stream client feeds a real-time port as the play window does, and
// each case must show a decoded picture as soon as its first keyframe allows. A server that dies
// or stops answering is reported once, within the time-out.
#include "Netrova.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/engine/NetClientGuard.h"
#include "tests/support/RtspServer.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <thread>

using enginetest::CTestSink;

namespace {

constexpr int kWidth = 320, kHeight = 240, kFps = 25;
constexpr int kFileGop = 250;     // 10 s groups
constexpr int kFileFrames = 300;  // a second keyframe only at 10 s
constexpr int kLiveGop = 50;      // 2 s groups

// The play window's part without the window: the client's packets into the port, play once the
// header opened the stream, and what the port shows and the client reports.
struct Viewer
{
    int nPort = -1;
    KESTRA_RENDER_SINK *pSink = nullptr;
    QElapsedTimer clock;
    std::atomic<int> nHeaders{0}, nRefused{0}, nMsg{0}, nMsgType{0}, nShown{0}, nStreamErrors{0};
    std::atomic<qint64> nFirstShownMs{-1}, nMsgMs{-1}, nFirstDataMs{-1};
    std::atomic<int> nFirstIndex{-2}, nFirstW{0}, nFirstH{0};
    int nVideoLimit = -1;             // video deliveries passed on to the port; -1 all
    std::atomic<int> nVideoIn{0}, nVideoAll{0};
    std::atomic<unsigned> nStreamError{0};

    static void OnData(int, int nType, char *pBuf, int nLen, void *pUser)
    {
        auto *p = static_cast<Viewer *>(pUser);
        if (nType == NETROVA_DATA_HEADER) {
            KESTRA_STREAM_HEADER hdr{1, nLen, reinterpret_cast<unsigned char *>(pBuf)};
            if (Kestra_OpenStreamAdvanced(p->nPort, 1, &hdr, 6144000) == 1 && Kestra_Play(p->nPort, p->pSink) == 1)
                ++p->nHeaders;
            return;
        }
        qint64 nNone = -1;
        p->nFirstDataMs.compare_exchange_strong(nNone, p->clock.elapsed());
        if (nType == NETROVA_DATA_VIDEO)
            ++p->nVideoAll;
        if (nType == NETROVA_DATA_VIDEO && p->nVideoLimit >= 0 && p->nVideoIn.load() >= p->nVideoLimit)
            return;
        if (Kestra_InputData(p->nPort, reinterpret_cast<unsigned char *>(pBuf), unsigned(nLen)) != 1)
            ++p->nRefused;
        else if (nType == NETROVA_DATA_VIDEO)
            ++p->nVideoIn;
    }
    static void OnMsg(int, int nType, const char *, int, void *pUser)
    {
        auto *p = static_cast<Viewer *>(pUser);
        p->nMsgMs = p->clock.elapsed();
        p->nMsgType = nType;
        ++p->nMsg;
    }
    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo)
    {
        auto *p = static_cast<Viewer *>(pInfo->nUser);
        // The first picture's facts are in place before it counts as shown: the test reads them
        // as soon as the count moves.
        if (p->nShown.load() == 0) {
            p->nFirstShownMs = p->clock.elapsed();
            p->nFirstW = pInfo->nWidth;
            p->nFirstH = pInfo->nHeight;
            p->nFirstIndex = fixture::ReadFrameIndexY(reinterpret_cast<const uint8_t *>(pInfo->pBuf), pInfo->nWidth,
                                                      pInfo->nHeight, pInfo->nWidth);
        }
        ++p->nShown;
    }
    static void OnStreamError(int, unsigned int nError, void *pUser)
    {
        auto *p = static_cast<Viewer *>(pUser);
        p->nStreamError = nError;
        ++p->nStreamErrors;
    }
};

// One stream shown: a port in real-time mode and a client on the URL.
class CShownStream
{
public:
    explicit CShownStream(Viewer *pViewer) : m_pViewer(pViewer) {}
    ~CShownStream() { Close(); }
    bool Open(const QString &strUrl, int nMode, int nTimeoutMs)
    {
        if (Kestra_GetPort(&m_nPort) != 1)
            return false;
        m_pViewer->nPort = m_nPort;
        m_pViewer->pSink = m_sink.Handle();
        Kestra_SetDisplayCallBackEx(m_nPort, &Viewer::OnDisplay, m_pViewer);
        Kestra_SetStreamErrorCallBack(m_nPort, &Viewer::OnStreamError, m_pViewer);
        if (Kestra_SetStreamOpenMode(m_nPort, KESTRA_STREAM_REALTIME) != 1)
            return false;
        m_nClient = NETROVA_Create(strUrl.toUtf8().constData(), 0);
        if (m_nClient < 0 || NETROVA_SetTransmitMode(m_nClient, nMode, 0) != 0 ||
            NETROVA_SetTimeout(m_nClient, nTimeoutMs) != 0 ||
            NETROVA_SetMsgCallBack(m_nClient, &Viewer::OnMsg, m_pViewer) != 0)
            return false;
        m_pViewer->clock.start();
        return NETROVA_Open(m_nClient, &Viewer::OnData, m_pViewer) == NETROVA_NOERROR;
    }
    void Close()
    {
        if (m_nClient >= 0)
            NETROVA_Destroy(m_nClient);
        m_nClient = -1;
        if (m_nPort >= 0)
            Kestra_FreePort(m_nPort);
        m_nPort = -1;
    }

private:
    Viewer *m_pViewer;
    CTestSink m_sink{kWidth, kHeight};
    int m_nClient = -1;
    int m_nPort = -1;
};

const char *ModeName(int nMode)
{
    return nMode == NETROVA_TRANS_TCP ? "tcp" : nMode == NETROVA_TRANS_UDP ? "udp" : "http";
}

} // namespace

class tst_RtspStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstPictureFromTheFirstKeyframe_data();
    void firstPictureFromTheFirstKeyframe();
    void theFirstKeyframeAloneMakesAPicture();
    void joiningALiveStreamShowsTheNextKeyframe_data();
    void joiningALiveStreamShowsTheNextKeyframe();
    void aStreamThatCannotBeShownIsToldOnce_data();
    void aStreamThatCannotBeShownIsToldOnce();
    void serverGoneIsReportedWithinTheTimeout_data();
    void serverGoneIsReportedWithinTheTimeout();
    void openOnAWorkerReturnsWithinTheTimeout();
    void silenceIsTimedFromTheOpen_data();
    void silenceIsTimedFromTheOpen();
    void passwordsAsTyped_data();
    void passwordsAsTyped();

private:
    QTemporaryDir m_dir;
    QString m_strFile;
    fixture::CRtspServer m_server;   // the file (one pipeline per client); live encoders are per case
};

void tst_RtspStream::initTestCase()
{
    QString strWhy;
    if (!fixture::CRtspServer::Available(&strWhy))
        QFAIL(qPrintable(strWhy));
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.strContainer = "mp4";
    spec.nWidth = kWidth;
    spec.nHeight = kHeight;
    spec.nFps = kFps;
    spec.nFrames = kFileFrames;
    spec.nGop = kFileGop;
    spec.nBFrames = 0;
    m_strFile = enginetest::MakeFixture(m_dir, "group10s.mp4", spec);
    QVERIFY(!m_strFile.isEmpty());
    QString strErr;
    QVERIFY2(m_server.Start({"--file", "/rec=" + m_strFile}, &strErr), qPrintable(strErr));
}

void tst_RtspStream::cleanupTestCase()
{
    m_server.Stop();
}

void tst_RtspStream::firstPictureFromTheFirstKeyframe_data()
{
    QTest::addColumn<int>("nMode");
    QTest::addColumn<QString>("strMount");
    for (int nMode : {NETROVA_TRANS_TCP, NETROVA_TRANS_UDP, NETROVA_TRANS_HTTP}) {
        QTest::addRow("%s, file with 10 s groups", ModeName(nMode)) << nMode << "/rec";
        QTest::addRow("%s, live encoder", ModeName(nMode)) << nMode << "/live";
    }
}

// The server sends the keyframe first (the file from its start; the live encoder starts anew
// for the only client): the picture must come from it, not from a keyframe 10 s later.
void tst_RtspStream::firstPictureFromTheFirstKeyframe()
{
    QFETCH(int, nMode);
    QFETCH(QString, strMount);
    // A fresh live encoder per row: a client alone on the shared one starts from its keyframe.
    fixture::CRtspServer srvLive;
    QString strUrl = m_server.Url(strMount);
    if (strMount == "/live") {
        QString strErr;
        QVERIFY2(srvLive.Start({"--live", QString("/live:width=%1,height=%2,fps=%3,gop=%4")
                                              .arg(kWidth).arg(kHeight).arg(kFps).arg(kFileGop)}, &strErr),
                 qPrintable(strErr));
        strUrl = srvLive.Url(strMount);
    }
    Viewer viewer;
    CShownStream stream(&viewer);
    QVERIFY(stream.Open(strUrl, nMode, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(viewer.nShown.load() >= 5, 15000);
    QCOMPARE(viewer.nHeaders.load(), 1);
    QCOMPARE(viewer.nFirstW.load(), kWidth);
    QCOMPARE(viewer.nFirstH.load(), kHeight);
    qInfo("first picture %lld ms after the open began", viewer.nFirstShownMs.load());
    if (strMount == "/rec")
        QCOMPARE(viewer.nFirstIndex.load(), 0);   // the file's first frame, its first keyframe
    // The next keyframe is 10 s away in both: a picture within a few seconds of the open can only
    // come from the first one. 4 s grown by the time factor for a slow machine, but never as far
    // as 9 s, where the picture could be the next keyframe's.
    const int nBoundMs = std::min(testwait::Ms(4000), 9000);
    QVERIFY2(viewer.nFirstShownMs.load() < nBoundMs,
             qPrintable(QString("%1 ms (bound %2 ms)").arg(viewer.nFirstShownMs.load()).arg(nBoundMs)));
    QCOMPARE(viewer.nStreamErrors.load(), 0);
    QCOMPARE(viewer.nMsg.load(), 0);
}

// The picture of an access unit must not wait for the next one to arrive (a camera's next frame
// is a frame period away, and a stalled stream's never comes): the port gets the first keyframe
// and nothing more of the video, and must still show it.
void tst_RtspStream::theFirstKeyframeAloneMakesAPicture()
{
    Viewer viewer;
    viewer.nVideoLimit = 1;
    CShownStream stream(&viewer);
    QVERIFY(stream.Open(m_server.Url("/rec"), NETROVA_TRANS_TCP, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(viewer.nShown.load() >= 1, 15000);
    QCOMPARE(viewer.nVideoIn.load(), 1);
    QCOMPARE(viewer.nFirstIndex.load(), 0);
    QCOMPARE(viewer.nFirstW.load(), kWidth);
    QCOMPARE(viewer.nStreamErrors.load(), 0);
}

void tst_RtspStream::joiningALiveStreamShowsTheNextKeyframe_data()
{
    QTest::addColumn<int>("nMode");
    QTest::newRow("tcp") << int(NETROVA_TRANS_TCP);
    QTest::newRow("udp") << int(NETROVA_TRANS_UDP);
    QTest::newRow("http") << int(NETROVA_TRANS_HTTP);
}

// A second viewer of the shared live encoder comes in during a group: the port keeps looking
// past the probing of the first packets until the next keyframe brings the picture.
// Each row has a server of its own, and both viewers use the row's transport: GStreamer's RTSP
// server cannot add a client of another lower transport to a shared media that already plays
// (it answers 503 or ends the media for the first viewer, and can abort; plain ffmpeg clients
// meet the same).
void tst_RtspStream::joiningALiveStreamShowsTheNextKeyframe()
{
    QFETCH(int, nMode);
    fixture::CRtspServer srv;
    QString strErr;
    QVERIFY2(srv.Start({"--live", QString("/live:width=%1,height=%2,fps=%3,gop=%4").arg(kWidth).arg(kHeight).arg(kFps).arg(kLiveGop)},
                       &strErr),
             qPrintable(strErr));
    Viewer first;
    CShownStream streamFirst(&first);
    QVERIFY(streamFirst.Open(srv.Url("/live"), nMode, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(first.nShown.load() >= kLiveGop / 2 + 3, 15000);   // into the group

    Viewer second;
    CShownStream streamSecond(&second);
    QVERIFY(streamSecond.Open(srv.Url("/live"), nMode, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(second.nShown.load() >= 5, 15000);
    qInfo("joined in a group: first picture after %lld ms", second.nFirstShownMs.load());
    QCOMPARE(second.nFirstW.load(), kWidth);
    QCOMPARE(second.nFirstH.load(), kHeight);
    // No later than the next keyframe (one group) and 2 s, with 2 s of headroom. The group is the
    // stream's and is not scaled; the rest is the machine's (connect, probe, decode), so it grows
    // with the time factor.
    const int nBoundMs = kLiveGop * 1000 / kFps + testwait::Ms(2000 + 2000);
    QVERIFY2(second.nFirstShownMs.load() < nBoundMs,
             qPrintable(QString("%1 ms (bound %2 ms)").arg(second.nFirstShownMs.load()).arg(nBoundMs)));
    QCOMPARE(second.nStreamErrors.load(), 0);
}

void tst_RtspStream::aStreamThatCannotBeShownIsToldOnce_data()
{
    QTest::addColumn<int>("nMode");
    QTest::newRow("tcp") << int(NETROVA_TRANS_TCP);
    QTest::newRow("udp") << int(NETROVA_TRANS_UDP);
}

// A camera whose pictures the engine does not decode (wider than 8192): the client connects and
// delivers, the port gives up at the first picture and says so once through the stream-error
// callback, shows nothing, and stays quiet while the stream goes on.
void tst_RtspStream::aStreamThatCannotBeShownIsToldOnce()
{
    QFETCH(int, nMode);
    fixture::CRtspServer srv;
    QString strErr;
    QVERIFY2(srv.Start({"--live", "/wide:width=8208,height=64,gop=25"}, &strErr), qPrintable(strErr));
    Viewer viewer;
    CShownStream stream(&viewer);
    QVERIFY(stream.Open(srv.Url("/wide"), nMode, 5000));
    QTRY_COMPARE_WITH_TIMEOUT(viewer.nStreamErrors.load(), 1, 15000);
    QCOMPARE(viewer.nStreamError.load(), unsigned(KESTRA_ERR_DIMENSION));
    // Two more groups of pictures arrive: no second report, no picture.
    const int nAt = viewer.nVideoAll.load();
    QTRY_VERIFY_WITH_TIMEOUT(viewer.nVideoAll.load() >= nAt + 2 * 25, 15000);
    QCOMPARE(viewer.nStreamErrors.load(), 1);
    QCOMPARE(viewer.nShown.load(), 0);
    QCOMPARE(viewer.nHeaders.load(), 1);
    QCOMPARE(viewer.nMsg.load(), 0);   // the connection itself is fine
}

void tst_RtspStream::serverGoneIsReportedWithinTheTimeout_data()
{
    QTest::addColumn<int>("nMode");
    QTest::addColumn<bool>("bFreeze");
    for (int nMode : {NETROVA_TRANS_TCP, NETROVA_TRANS_UDP, NETROVA_TRANS_HTTP}) {
        QTest::addRow("%s, server killed", ModeName(nMode)) << nMode << false;
        QTest::addRow("%s, server frozen", ModeName(nMode)) << nMode << true;
    }
}

void tst_RtspStream::serverGoneIsReportedWithinTheTimeout()
{
    QFETCH(int, nMode);
    QFETCH(bool, bFreeze);
    constexpr int kTimeoutMs = 2000;
    fixture::CRtspServer srv;
    QString strErr;
    QVERIFY2(srv.Start({"--live", QString("/live:width=%1,height=%2,fps=%3,gop=%4").arg(kWidth).arg(kHeight).arg(kFps).arg(kLiveGop)},
                       &strErr),
             qPrintable(strErr));
    Viewer viewer;
    CShownStream stream(&viewer);
    QVERIFY(stream.Open(srv.Url("/live"), nMode, kTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(viewer.nShown.load() >= 5, 15000);
    const qint64 nGoneMs = viewer.clock.elapsed();
    if (bFreeze)
        srv.Freeze();
    else
        srv.Kill();
    QTRY_COMPARE_WITH_TIMEOUT(viewer.nMsg.load(), 1, 15000);
    const int nType = viewer.nMsgType.load();
    QVERIFY(nType == NETROVA_MSG_STREAM_END || nType == NETROVA_MSG_STREAM_LOST);
    if (bFreeze)
        QCOMPARE(nType, int(NETROVA_MSG_STREAM_LOST));   // silence is a loss, never an end
    // Told within the time-out and half a second after the last packet (which came before the
    // server went); one more second of headroom still tells it from twice the time-out. The
    // headroom is the machine's, so it grows with the time factor; the time-out does not.
    const qint64 nAfterMs = viewer.nMsgMs.load() - nGoneMs;
    qInfo("reported %lld ms after the server went (time-out %d ms)", nAfterMs, kTimeoutMs);
    QVERIFY2(nAfterMs <= kTimeoutMs + testwait::Ms(500 + 1000), qPrintable(QString::number(nAfterMs)));
    srv.Stop();
    stream.Close();
    QCOMPARE(viewer.nMsg.load(), 1);   // once, and nothing from the close
}

// The program connects on a worker thread: the open must be safe there and come back within its
// time-out from a server that takes the connection and never answers.
void tst_RtspStream::openOnAWorkerReturnsWithinTheTimeout()
{
    fixture::CRtspServer srv;
    QString strErr;
    QVERIFY2(srv.Start({"--live", "/live"}, &strErr), qPrintable(strErr));
    srv.Freeze();   // the kernel still accepts the connection; nobody answers
    constexpr int kTimeoutMs = 1500;
    for (int nMode : {NETROVA_TRANS_TCP, NETROVA_TRANS_UDP, NETROVA_TRANS_HTTP}) {
        std::atomic<int> nResult{1};
        std::atomic<qint64> nTookMs{-1};
        const int nId = NETROVA_Create(srv.Url("/live").toUtf8().constData(), 0);
        enginetest::CClientGuard client(nId);
        QVERIFY(nId > 0);
        QCOMPARE(NETROVA_SetTransmitMode(nId, nMode, 0), 0);
        QCOMPARE(NETROVA_SetTimeout(nId, kTimeoutMs), 0);
        std::thread th([&] {
            QElapsedTimer t;
            t.start();
            nResult = NETROVA_Open(nId, [](int, int, char *, int, void *) {}, nullptr);
            nTookMs = t.elapsed();
        });
        // On a failed check the open still under way is made to give up (a destroy from another
        // thread does that) and its thread joined before the state it writes goes.
        const auto joinFirst = qScopeGuard([&] {
            if (th.joinable()) {
                client.Destroy();
                th.join();
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(nTookMs.load() >= 0, 15000);
        th.join();
        QCOMPARE(nResult.load(), NETROVA_ERR_TIMEOUT);
        QVERIFY2(nTookMs.load() <= kTimeoutMs + testwait::Ms(1000), qPrintable(QString("%1: %2 ms").arg(ModeName(nMode)).arg(nTookMs.load())));
        QCOMPARE(client.Destroy(), 0);
    }
}

void tst_RtspStream::silenceIsTimedFromTheOpen_data()
{
    QTest::addColumn<int>("nMode");
    QTest::addColumn<int>("nAnswerMs");    // the server's first answer to a connection held back
    QTest::addColumn<int>("nHoldMs");      // its packets held back after the PLAY
    QTest::addColumn<int>("nTimeoutMs");
    for (int nMode : {NETROVA_TRANS_TCP, NETROVA_TRANS_UDP}) {
        // The open succeeds well inside the time-out, the first packet follows at once.
        QTest::addRow("%s, recorder slow to answer", ModeName(nMode)) << nMode << 600 << 0 << 1000;
        // The open ends 1.2 s into the 3 s, the first packet comes 2.2 s after it: past a deadline
        // counted from the connect's start by 0.4 s at least, inside one counted from the open by
        // 0.8 s less the encoder's start.
        QTest::addRow("%s, camera that starts its encoder on PLAY", ModeName(nMode)) << nMode << 1200 << 2200 << 3000;
    }
}

// A recorder slow to answer, or a camera that sends nothing for a while after its PLAY: the
// connect keeps to the time-out, and the silence starts counting when the stream is open, so a
// stream whose first packet comes after the connect's deadline plays and is not reported lost.
// The delays grow with the tests' wait factor, keeping their proportions on a slow machine.
void tst_RtspStream::silenceIsTimedFromTheOpen()
{
    QFETCH(int, nMode);
    QFETCH(int, nAnswerMs);
    QFETCH(int, nHoldMs);
    QFETCH(int, nTimeoutMs);
    const int nAnswer = testwait::Ms(nAnswerMs), nHold = testwait::Ms(nHoldMs), nTimeout = testwait::Ms(nTimeoutMs);
    QStringList lstArgs{"--slow-answer", QString::number(nAnswer), "--live",
                        QString("/live:width=%1,height=%2,fps=%3,gop=%4").arg(kWidth).arg(kHeight).arg(kFps).arg(kLiveGop)};
    if (nHold > 0)
        lstArgs << "--hold-play" << QString::number(nHold);
    fixture::CRtspServer srv;
    QString strErr;
    QVERIFY2(srv.Start(lstArgs, &strErr), qPrintable(strErr));
    Viewer viewer;
    CShownStream stream(&viewer);
    QVERIFY(stream.Open(srv.Url("/live"), nMode, nTimeout));
    const qint64 nOpenMs = viewer.clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(viewer.nShown.load() >= 25 || viewer.nMsg.load() > 0, 15000 + nHoldMs + nTimeoutMs);
    qInfo("open took %lld ms, first packet at %lld ms, first picture at %lld ms (time-out %d ms)", nOpenMs,
          viewer.nFirstDataMs.load(), viewer.nFirstShownMs.load(), nTimeout);
    QVERIFY2(viewer.nMsg.load() == 0, qPrintable(QString("lost %1 ms after the open began").arg(viewer.nMsgMs.load())));
    QCOMPARE(viewer.nFirstW.load(), kWidth);
    // The row's point: the server held its first packet back past a deadline counted from the
    // connect's start (a bound that a slow machine only moves further out).
    if (nHold > 0)
        QVERIFY2(viewer.nFirstDataMs.load() > nTimeout, qPrintable(QString::number(viewer.nFirstDataMs.load())));
}

void tst_RtspStream::passwordsAsTyped_data()
{
    QTest::addColumn<QString>("strPassword");   // the server's, for the user admin
    QTest::addColumn<QString>("strUrl");        // %1: the server's port
    QTest::addColumn<int>("nResult");
    QTest::newRow("'@' and '#' as typed") << "p@ss#1" << "rtsp://admin:p@ss#1@127.0.0.1:%1/rec" << int(NETROVA_NOERROR);
    QTest::newRow("percent-encoded") << "p@ss#1" << "rtsp://admin:p%40ss%231@127.0.0.1:%1/rec" << int(NETROVA_NOERROR);
    QTest::newRow("wrong password") << "p@ss#1" << "rtsp://admin:p@ss#2@127.0.0.1:%1/rec" << int(NETROVA_ERR_AUTH);
    QTest::newRow("no password") << "p@ss#1" << "rtsp://admin@127.0.0.1:%1/rec" << int(NETROVA_ERR_AUTH);
    QTest::newRow("'/' and '?' as typed") << "pa/ss?1" << "rtsp://admin:pa/ss?1@127.0.0.1:%1/rec" << int(NETROVA_NOERROR);
    QTest::newRow("'/', '?', '@' and '#' as typed") << "p/a?s@s#1" << "rtsp://admin:p/a?s@s#1@127.0.0.1:%1/rec"
                                                    << int(NETROVA_NOERROR);
    QTest::newRow("'/' and '?', wrong") << "pa/ss?1" << "rtsp://admin:pa/ss?2@127.0.0.1:%1/rec" << int(NETROVA_ERR_AUTH);
    // The last '@' is the path's: the user information ends at the one before the host.
    QTest::newRow("'@' in the path too") << "p@ss#1" << "rtsp://admin:p@ss#1@127.0.0.1:%1/rec@2" << int(NETROVA_NOERROR);
}

// Users type the password their camera has: the user information is all before the last '@'
// ahead of the host, and a '#', '/' or '?' in it is part of the password, not a fragment, path
// or query.
void tst_RtspStream::passwordsAsTyped()
{
    QFETCH(QString, strPassword);
    QFETCH(QString, strUrl);
    QFETCH(int, nResult);
    fixture::CRtspServer srv;
    QString strErr;
    QVERIFY2(srv.Start({"--auth", "admin:" + strPassword, "--file", "/rec=" + m_strFile, "--file", "/rec@2=" + m_strFile}, &strErr),
             qPrintable(strErr));
    strUrl = strUrl.arg(srv.Port());
    Viewer viewer;
    CShownStream stream(&viewer);
    if (nResult != NETROVA_NOERROR) {
        const int nId = NETROVA_Create(strUrl.toUtf8().constData(), 0);
        enginetest::CClientGuard client(nId);   // an open that should have failed may stream on
        QVERIFY(nId > 0);
        QCOMPARE(NETROVA_Open(nId, [](int, int, char *, int, void *) {}, nullptr), nResult);
        QCOMPARE(client.Destroy(), 0);
        return;
    }
    QVERIFY(stream.Open(strUrl, NETROVA_TRANS_TCP, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(viewer.nShown.load() >= 5, 15000);
    QCOMPARE(viewer.nFirstIndex.load(), 0);
}

QTEST_GUILESS_MAIN(tst_RtspStream)
#include "tst_rtspstream.moc"
