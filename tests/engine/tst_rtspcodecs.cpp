// What cameras and recorders send, over a real RTSP server (GStreamer's, on loopback, started
// here): H.264 and H.265 with B-frames from a file and from a live encoder, MJPEG, and H.264 with
// G.711 A-law, G.711 u-law and AAC sound. The stream client feeds a real-time port as the play
// window does; each stream must show nearly every picture the server sent, in the fixture's order,
// and its sound must reach the port and be played. SDL's disk driver stands in for the sound
// card: what the port plays is read back from its file. Sound the client does not carry (linear
// PCM) is named in its log with its codec.
#include "Netrova.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/support/RtspServer.h"

#include <QFile>
#include <QMutex>
#include <QtTest>

#include <cmath>

using enginetest::CTestSink;

namespace {

constexpr int kWidth = 320, kHeight = 240, kFps = 25;
constexpr int kFrames = 150;   // 6 s
constexpr int kGop = 25;

// The client's packets into the port, play (and sound) once the header opened the stream, and
// what the port shows.
struct Viewer
{
    int nPort = -1;
    KESTRA_RENDER_SINK *pSink = nullptr;
    bool bSound = false;
    unsigned short nVolume = 65535;
    std::atomic<int> nHeaders{0}, nRefused{0}, nEnds{0}, nLosses{0}, nStreamErrors{0};
    std::atomic<int> nAudioIn{0}, nVideoIn{0};
    QMutex mtx;
    QList<int> lstShown;   // the frame number of each picture shown, -1 unreadable

    static void OnData(int, int nType, char *pBuf, int nLen, void *pUser)
    {
        auto *p = static_cast<Viewer *>(pUser);
        if (nType == NETROVA_DATA_HEADER) {
            KESTRA_STREAM_HEADER hdr{1, nLen, reinterpret_cast<unsigned char *>(pBuf)};
            if (Kestra_OpenStreamAdvanced(p->nPort, 1, &hdr, 6144000) == 1 && Kestra_Play(p->nPort, p->pSink) == 1 &&
                (!p->bSound || (Kestra_PlaySoundShare(p->nPort) == 1 && Kestra_SetVolume(p->nPort, p->nVolume) == 1)))
                ++p->nHeaders;
            return;
        }
        if (Kestra_InputData(p->nPort, reinterpret_cast<unsigned char *>(pBuf), unsigned(nLen)) != 1)
            ++p->nRefused;
        else if (nType == NETROVA_DATA_AUDIO)
            ++p->nAudioIn;
        else if (nType == NETROVA_DATA_VIDEO)
            ++p->nVideoIn;
    }
    static void OnMsg(int, int nType, const char *, int, void *pUser)
    {
        auto *p = static_cast<Viewer *>(pUser);
        ++(nType == NETROVA_MSG_STREAM_END ? p->nEnds : p->nLosses);
    }
    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo)
    {
        auto *p = static_cast<Viewer *>(pInfo->nUser);
        const int nIndex = fixture::ReadFrameIndexY(reinterpret_cast<const uint8_t *>(pInfo->pBuf), pInfo->nWidth,
                                                    pInfo->nHeight, pInfo->nWidth);
        QMutexLocker lock(&p->mtx);
        p->lstShown.append(nIndex);
    }
    static void OnStreamError(int, unsigned int, void *pUser) { ++static_cast<Viewer *>(pUser)->nStreamErrors; }
    int Shown()
    {
        QMutexLocker lock(&mtx);
        return int(lstShown.size());
    }
    QList<int> ShownList()
    {
        QMutexLocker lock(&mtx);
        return lstShown;
    }
};

class CShownStream
{
public:
    explicit CShownStream(Viewer *pViewer) : m_pViewer(pViewer) {}
    ~CShownStream() { Close(); }
    bool Open(const QString &strUrl, int nMode)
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
        return m_nClient > 0 && NETROVA_SetTransmitMode(m_nClient, nMode, 0) == 0 &&
               NETROVA_SetTimeout(m_nClient, 5000) == 0 &&
               NETROVA_SetMsgCallBack(m_nClient, &Viewer::OnMsg, m_pViewer) == 0 &&
               NETROVA_Open(m_nClient, &Viewer::OnData, m_pViewer) == NETROVA_NOERROR;
    }
    void Close()
    {
        if (m_nClient > 0)
            NETROVA_Destroy(m_nClient);
        m_nClient = -1;
        if (m_nPort >= 0)
            Kestra_FreePort(m_nPort);   // closes the sound device: its file is complete
        m_nPort = -1;
    }

private:
    Viewer *m_pViewer;
    CTestSink m_sink{kWidth, kHeight};
    int m_nClient = -1;
    int m_nPort = -1;
};

// Milliseconds of tone in what SDL's disk driver wrote (16-bit stereo at 48 kHz): 10 ms blocks
// whose level is well above silence; *pdLevel, when asked, their mean RMS level.
int ToneMs(const QString &strFile, double *pdLevel = nullptr, double dThreshold = 1000.0)
{
    QFile f(strFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray ba = f.readAll();
    const auto *p = reinterpret_cast<const int16_t *>(ba.constData());
    const qsizetype nSamples = ba.size() / 2;
    constexpr qsizetype kBlock = 480 * 2;
    int nMs = 0;
    double dLevels = 0;
    for (qsizetype i = 0; i + kBlock <= nSamples; i += kBlock) {
        double dSum = 0;
        for (qsizetype j = 0; j < kBlock; ++j)
            dSum += double(p[i + j]) * p[i + j];
        const double dRms = std::sqrt(dSum / kBlock);
        if (dRms > dThreshold) {
            nMs += 10;
            dLevels += dRms;
        }
    }
    if (pdLevel)
        *pdLevel = nMs > 0 ? dLevels / (nMs / 10) : 0;
    return nMs;
}

QMutex g_mtxLog;
QStringList g_lstLog;

void OnLog(const char *szLine, void *)
{
    QMutexLocker lock(&g_mtxLog);
    g_lstLog << QString::fromUtf8(szLine);
}

QStringList LogLines(const QString &strPart)
{
    QMutexLocker lock(&g_mtxLog);
    return g_lstLog.filter(strPart);
}

const char *ModeName(int nMode)
{
    return nMode == NETROVA_TRANS_TCP ? "tcp" : nMode == NETROVA_TRANS_UDP ? "udp" : "http";
}

} // namespace

class tst_RtspCodecs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyPictureAndTheSound_data();
    void everyPictureAndTheSound();
    void soundOffIsSilentAndTheVolumeScales();
    void videoNotCarriedIsNamed();

private:
    QString Make(const QString &strName, const QString &strCodec, int nBFrames, const QString &strAudio, int nSampleRate = 0,
                 int nAudioBitRate = 0);
    QTemporaryDir m_dir;
    QString m_strSoundFile;
    fixture::CRtspServer m_server;
};

QString tst_RtspCodecs::Make(const QString &strName, const QString &strCodec, int nBFrames, const QString &strAudio, int nSampleRate,
                             int nAudioBitRate)
{
    fixture::VideoSpec spec;
    spec.strContainer = "mkv";
    spec.strCodec = strCodec.toStdString();
    spec.nWidth = kWidth;
    spec.nHeight = kHeight;
    spec.nFps = kFps;
    spec.nFrames = kFrames;
    spec.nGop = kGop;
    spec.nBFrames = nBFrames;
    spec.strAudio = strAudio.toStdString();
    spec.nSampleRate = nSampleRate;
    spec.nAudioBitRate = nAudioBitRate;
    return enginetest::MakeFixture(m_dir, strName, spec);
}

void tst_RtspCodecs::initTestCase()
{
    QString strWhy;
    if (!fixture::CRtspServer::Available(&strWhy))
        QFAIL(qPrintable(strWhy));
    QVERIFY(m_dir.isValid());
    // Before the first port opens a sound device (SDL reads these once).
    m_strSoundFile = m_dir.filePath("sound.raw");
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(m_strSoundFile));
    const QString strB2 = Make("h264-b2.mkv", "h264", 2, "");
    const QString strHevc = Make("hevc-b3.mkv", "hevc", 3, "");
    const QString strMjpeg = Make("mjpeg.mkv", "mjpeg", 0, "");
    const QString strPcma = Make("h264-pcma.mkv", "h264", 0, "pcm_alaw");
    const QString strPcmu = Make("h264-pcmu.mkv", "h264", 0, "pcm_mulaw");
    // 48 kHz at 64 kbit/s: frames about as long as the MPEG-TS muxer's smallest PES payload (170
    // bytes), many of them shorter.
    const QString strAac = Make("h264-aac.mkv", "h264", 0, "aac", 48000, 64000);
    const QString strL16 = Make("h264-l16.mkv", "h264", 0, "pcm_s16le");
    for (const QString &s : {strB2, strHevc, strMjpeg, strPcma, strPcmu, strAac, strL16})
        QVERIFY(!s.isEmpty());
    // Live encoders take the MJPEG fixture's frames in real time, one encoder per client.
    const QString strLive = QString("width=%1,height=%2,fps=%3,gop=%4,shared=0,frames=%5").arg(kWidth).arg(kHeight).arg(kFps).arg(kGop).arg(strMjpeg);
    QString strErr;
    QVERIFY2(m_server.Start({"--file", "/b2=" + strB2, "--file", "/hevc:h265=" + strHevc, "--file", "/mjpeg:jpeg=" + strMjpeg,
                             "--file", "/pcma:h264+pcma=" + strPcma, "--file", "/pcmu:h264+pcmu=" + strPcmu,
                             "--file", "/aac:h264+aac=" + strAac, "--file", "/l16:h264+l16=" + strL16, "--file", "/sound:none+pcma=" + strPcma, "--live", "/x264:bframes=2," + strLive,
                             "--live", "/x265:codec=h265,bframes=3," + strLive},
                            &strErr),
             qPrintable(strErr));
    NETROVA_SetLogCallBack(OnLog, nullptr);
}

void tst_RtspCodecs::cleanupTestCase()
{
    NETROVA_SetLogCallBack(nullptr, nullptr);
    m_server.Stop();
}

void tst_RtspCodecs::everyPictureAndTheSound_data()
{
    QTest::addColumn<QString>("strMount");
    QTest::addColumn<int>("nMode");
    QTest::addColumn<double>("dAudioMsPerPacket");   // the server's sound packets (frames); 0: no sound carried
    QTest::addColumn<QString>("strNotCarried");    // what the log names as left out
    for (int nMode : {NETROVA_TRANS_TCP, NETROVA_TRANS_UDP, NETROVA_TRANS_HTTP})
        QTest::addRow("h264, 2 B-frames, file, %s", ModeName(nMode)) << "/b2" << nMode << 0.0 << "";
    QTest::newRow("h264, 2 B-frames, live x264") << "/x264" << int(NETROVA_TRANS_TCP) << 0.0 << "";
    QTest::newRow("h265, 3 B-frames, file") << "/hevc" << int(NETROVA_TRANS_TCP) << 0.0 << "";
    QTest::newRow("h265, 3 B-frames, live x265") << "/x265" << int(NETROVA_TRANS_TCP) << 0.0 << "";
    QTest::newRow("mjpeg, tcp") << "/mjpeg" << int(NETROVA_TRANS_TCP) << 0.0 << "";
    QTest::newRow("mjpeg, udp") << "/mjpeg" << int(NETROVA_TRANS_UDP) << 0.0 << "";
    QTest::newRow("h264 + pcma") << "/pcma" << int(NETROVA_TRANS_TCP) << 20.0 << "";   // 20 ms packets, the server's
    QTest::newRow("h264 + pcmu") << "/pcmu" << int(NETROVA_TRANS_TCP) << 20.0 << "";
    QTest::newRow("h264 + aac") << "/aac" << int(NETROVA_TRANS_TCP) << 1024 * 1000 / 48000.0 << "";   // 1024 samples at 48 kHz
    QTest::newRow("h264 + linear PCM, not carried") << "/l16" << int(NETROVA_TRANS_TCP) << 0.0 << "audio pcm_s16be";
}

void tst_RtspCodecs::everyPictureAndTheSound()
{
    QFETCH(QString, strMount);
    QFETCH(int, nMode);
    QFETCH(double, dAudioMsPerPacket);
    QFETCH(QString, strNotCarried);
    QFile::remove(m_strSoundFile);
    {
        QMutexLocker lock(&g_mtxLog);
        g_lstLog.clear();
    }
    Viewer viewer;
    viewer.bSound = dAudioMsPerPacket > 0;
    CShownStream stream(&viewer);
    QVERIFY(stream.Open(m_server.Url(strMount), nMode));
    // The server ends the stream at the file's end; the port still shows what it holds.
    QTRY_VERIFY_WITH_TIMEOUT(viewer.nEnds.load() + viewer.nLosses.load() > 0, 60000);
    const int nNeeded = (kFrames * 95 + 99) / 100;
    QTRY_VERIFY_WITH_TIMEOUT(viewer.Shown() >= nNeeded, 10000);
    (void)testwait::For([&] { return viewer.Shown() >= kFrames; }, 2000);   // the last ones may still be on their way
    const QList<int> lst = viewer.ShownList();
    qInfo("%s: %lld of %d pictures shown, %d video and %d audio packets handed to the port, %d refused",
          qPrintable(strMount), qlonglong(lst.size()), kFrames, viewer.nVideoIn.load(), viewer.nAudioIn.load(),
          viewer.nRefused.load());
    QVERIFY2(lst.size() >= nNeeded, qPrintable(QString("%1 of %2").arg(lst.size()).arg(kFrames)));
    QCOMPARE(viewer.nEnds.load(), 1);
    QCOMPARE(viewer.nLosses.load(), 0);
    QCOMPARE(viewer.nHeaders.load(), 1);
    QCOMPARE(viewer.nRefused.load(), 0);
    QCOMPARE(viewer.nStreamErrors.load(), 0);
    // The fixture's frame numbers, each once and in order.
    for (int i = 0; i < lst.size(); ++i) {
        QVERIFY2(lst[i] >= 0 && lst[i] < kFrames, qPrintable(QString("picture %1 shows %2 (%3)").arg(i).arg(lst[i]).arg(
                                                                 [&] { QStringList l; for (int n : lst.mid(0, 30)) l << QString::number(n); return l.join(' '); }())));
        if (i > 0)
            QVERIFY2(lst[i] > lst[i - 1], qPrintable(QString("picture %1 shows %2 after %3").arg(i).arg(lst[i]).arg(lst[i - 1])));
    }
    // The connected line says what the peer sent and the client left out, by its codec.
    const QStringList lstConnected = LogLines(QStringLiteral(" connected: "));
    QVERIFY2(lstConnected.size() == 1, qPrintable(lstConnected.join('\n')));
    if (strNotCarried.isEmpty())
        QVERIFY2(!lstConnected.first().contains(QLatin1String("not carried")), qPrintable(lstConnected.first()));
    else
        QVERIFY2(lstConnected.first().endsWith("; not carried: " + strNotCarried), qPrintable(lstConnected.first()));
    // Nothing the camera sent was refused on its way to the port (B-frames included: their
    // decoding times respect the stream's reorder depth); a refusal is told once per stream.
    QVERIFY2(LogLines(QStringLiteral("the MPEG-TS muxer refused a")).isEmpty(), qPrintable(LogLines(QStringLiteral("refused")).join('\n')));
    if (dAudioMsPerPacket == 0) {
        QCOMPARE(viewer.nAudioIn.load(), 0);
        return;
    }
    // Sound: every audio frame is a PES of its own, so the port gets a packet for nearly every one
    // the server sent (the fixture's 6 s in frames of dAudioMsPerPacket, also frames shorter than
    // the MPEG-TS muxer's smallest PES), and the tone plays for nearly all of its 6 s.
    const int nDurationMs = kFrames * 1000 / kFps;
    const int nSent = int(std::ceil(nDurationMs / dAudioMsPerPacket));
    QVERIFY2(viewer.nAudioIn.load() * 100 >= nSent * 95,
             qPrintable(QString("%1 of %2 sound packets").arg(viewer.nAudioIn.load()).arg(nSent)));
    QTRY_VERIFY2_WITH_TIMEOUT(ToneMs(m_strSoundFile) >= nDurationMs * 90 / 100,
                              qPrintable(QString("%1 ms of tone in %2 bytes").arg(ToneMs(m_strSoundFile)).arg(QFileInfo(m_strSoundFile).size())),
                              15000);
    qInfo("%s: %d ms of tone played", qPrintable(strMount), ToneMs(m_strSoundFile));
}

// Sound as for files: nothing is heard while the port's sound is off, and a quarter of the volume
// gives a quarter of the level.
void tst_RtspCodecs::soundOffIsSilentAndTheVolumeScales()
{
    QFile::remove(m_strSoundFile);
    {
        Viewer viewer;   // sound never switched on
        CShownStream stream(&viewer);
        QVERIFY(stream.Open(m_server.Url("/pcma"), NETROVA_TRANS_TCP));
        QTRY_VERIFY_WITH_TIMEOUT(viewer.nAudioIn.load() >= 100, 30000);
        stream.Close();
        QCOMPARE(ToneMs(m_strSoundFile, nullptr, 50.0), 0);
    }
    double adLevel[2] = {};
    const unsigned short anVolume[2] = {65535, 16384};
    for (int i = 0; i < 2; ++i) {
        QFile::remove(m_strSoundFile);
        Viewer viewer;
        viewer.bSound = true;
        viewer.nVolume = anVolume[i];
        CShownStream stream(&viewer);
        QVERIFY(stream.Open(m_server.Url("/pcma"), NETROVA_TRANS_TCP));
        QTRY_VERIFY_WITH_TIMEOUT(ToneMs(m_strSoundFile, nullptr, 200.0) >= 2000, 30000);
        stream.Close();
        ToneMs(m_strSoundFile, &adLevel[i], 200.0);
    }
    const double dRatio = adLevel[1] / adLevel[0];
    qInfo("tone level %.0f at full volume, %.0f at a quarter: %.3f", adLevel[0], adLevel[1], dRatio);
    QVERIFY2(dRatio > 0.2 && dRatio < 0.3, qPrintable(QString::number(dRatio)));
}

// A camera that sends no video we carry is refused, and the log says what it does send: a user
// (or whoever reads the log for them) can tell a microphone alone from a codec set wrongly.
void tst_RtspCodecs::videoNotCarriedIsNamed()
{
    {
        QMutexLocker lock(&g_mtxLog);
        g_lstLog.clear();
    }
    const int nClient = NETROVA_Create(m_server.Url("/sound").toUtf8().constData(), 0);
    QVERIFY(nClient > 0);
    QCOMPARE(NETROVA_SetTimeout(nClient, 5000), 0);
    Viewer viewer;
    QCOMPARE(NETROVA_Open(nClient, &Viewer::OnData, &viewer), int(NETROVA_ERR_STREAM));
    NETROVA_Destroy(nClient);
    const QStringList lstFailed = LogLines(QStringLiteral(" failed: "));
    QVERIFY2(lstFailed.size() == 1, qPrintable(lstFailed.join('\n')));
    QVERIFY2(lstFailed.first().endsWith(QLatin1String("no video stream that can be carried; sent: audio pcm_alaw")),
             qPrintable(lstFailed.first()));
    QCOMPARE(viewer.nHeaders.load(), 0);
}

QTEST_GUILESS_MAIN(tst_RtspCodecs)
#include "tst_rtspcodecs.moc"
