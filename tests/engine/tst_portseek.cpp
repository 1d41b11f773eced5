// Exact frames: seeks, steps both ways and reverse play land on the frame asked for, in every
// container and codec the engine opens, across B-frames and group boundaries.
#include "tests/engine/EngineTestUtil.h"

#include "engine/playback/src/PicturePool.h"

#include <QScopeGuard>
#include <QTest>

using namespace enginetest;

class tst_PortSeek : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void SeekExact_data();
    void SeekExact();
    void StepsBothWays_data();
    void StepsBothWays();
    void ReverseOrder_data();
    void ReverseOrder();
    void TimeSeekBeforeIndex();
    void SeeksBackToBack();
    void PausedWorkThenPlay_data();
    void PausedWorkThenPlay();
    void PausedSeekThenOn_data();
    void PausedSeekThenOn();
    void SharedPicturesExact_data();
    void SharedPicturesExact();

private:
    void AddFormatRows();
    int OpenIndexed(CPortGuard *pPorts, const QString &strPath, CCallbackLog *pLog, CTestSink *pSink);
    QTemporaryDir m_dir;
    QMap<QString, QString> m_mapPath;   // row name -> fixture
};

namespace {
struct Format
{
    const char *szRow, *szContainer, *szCodec, *szAudio;
};
// 30 frames, keyframe every 10, two B-frames where the codec has them.
const Format kFormats[] = {
    {"mp4 h264", "mp4", "h264", "aac"},
    {"mov hevc", "mov", "hevc", ""},
    {"mkv mpeg4", "mkv", "mpeg4", "mp3"},
    {"avi h264", "avi", "h264", "pcm_s16le"},
    {"ts h264", "ts", "h264", "mp2"},
    {"ts mpeg2video", "ts", "mpeg2video", ""},
    {"ps h264", "ps", "h264", "mp2"},
    {"ps mpeg2video", "ps", "mpeg2video", ""},
    {"raw h264", "h264", "h264", ""},
    {"raw hevc", "hevc", "hevc", ""},
    {"rec-ps h264", "rec-ps", "h264", "mp2"},
    {"rec-ts h264", "rec-ts", "h264", "aac"},
    {"avi mjpeg", "avi", "mjpeg", ""},
};
constexpr int kFrames = 30;
}

void tst_PortSeek::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const Format &f : kFormats) {
        fixture::VideoSpec spec;
        spec.strContainer = f.szContainer;
        spec.strCodec = f.szCodec;
        spec.strAudio = f.szAudio;
        spec.nFrames = kFrames;
        spec.nGop = f.szCodec == std::string("mjpeg") ? 1 : 10;
        spec.nBFrames = f.szCodec == std::string("mjpeg") ? 0 : 2;
        const QString strPath = MakeFixture(m_dir, QString(f.szRow).replace(' ', '_') + "." + f.szContainer, spec);
        QVERIFY2(!strPath.isEmpty(), f.szRow);
        m_mapPath[f.szRow] = strPath;
    }
}

void tst_PortSeek::cleanupTestCase() {}

void tst_PortSeek::AddFormatRows()
{
    QTest::addColumn<QString>("strPath");
    for (const Format &f : kFormats)
        QTest::newRow(f.szRow) << m_mapPath.value(f.szRow);
}

int tst_PortSeek::OpenIndexed(CPortGuard *pPorts, const QString &strPath, CCallbackLog *pLog, CTestSink *pSink)
{
    int nPort = -1;
    if (!pPorts->Take(&nPort))
        return -1;
    pLog->Register(nPort);
    if (!Kestra_OpenFile(nPort, strPath.toUtf8().constData())) {
        qWarning("open failed: %u", Kestra_GetLastError(nPort));
        pPorts->Free(nPort);
        return -1;
    }
    // Pause right away on frame 0, then wait for the index.
    if (!Kestra_OneByOne(nPort) || !testwait::For([&] { return pLog->IndexReady() && pLog->LastDisplayed() == 0; }, 20000)) {
        qWarning("no index / first frame (displayed %d)", pLog->LastDisplayed());
        pPorts->Free(nPort);
        return -1;
    }
    Q_UNUSED(pSink);
    return nPort;
}

void tst_PortSeek::SeekExact_data()
{
    AddFormatRows();
}

void tst_PortSeek::SeekExact()
{
    QFETCH(QString, strPath);
    CCallbackLog log;
    CTestSink sink;
    CPortGuard ports;
    const int nPort = OpenIndexed(&ports, strPath, &log, &sink);
    QVERIFY(nPort >= 0);
    QCOMPARE(int(Kestra_GetFileTotalFrames(nPort)), kFrames);
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    QVERIFY(Kestra_Pause(nPort, 1));
    // 0, the last frame, B-frames (1, 2), either side of group boundaries, and backwards jumps.
    const int aTargets[] = {kFrames - 1, 0, 2, 9, 10, 11, 1, 19, 20, 13, 29, 5, 21, 0};
    for (int nTarget : aTargets) {
        QVERIFY(Kestra_SetCurrentFrameNum(nPort, nTarget));
        QCOMPARE(int(Kestra_GetCurrentFrameNum(nPort)), nTarget);
        ENGINE_WAIT_COMPARE(log.LastDisplayed(), nTarget);
        ENGINE_WAIT_COMPARE(sink.LastIndex(), nTarget);
    }
    QVERIFY(!Kestra_SetCurrentFrameNum(nPort, kFrames));
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_RANGE));
    QVERIFY(!Kestra_SetCurrentFrameNum(nPort, -1));
    QCOMPARE(log.BadDisplayRecords(), 0);
    QVERIFY(ports.Free(nPort));
}

void tst_PortSeek::StepsBothWays_data()
{
    AddFormatRows();
}

void tst_PortSeek::StepsBothWays()
{
    QFETCH(QString, strPath);
    CCallbackLog log;
    CTestSink sink;
    CPortGuard ports;
    const int nPort = OpenIndexed(&ports, strPath, &log, &sink);
    QVERIFY(nPort >= 0);
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 7));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 7);
    // Forward over the boundary at 10, back over it and over the one at 0 .. 9.
    for (int n = 8; n <= 12; ++n) {
        QVERIFY(Kestra_OneByOne(nPort));
        ENGINE_WAIT_COMPARE(log.LastDisplayed(), n);
    }
    for (int n = 11; n >= 0; --n) {
        QVERIFY(Kestra_OneByOneBack(nPort));
        QCOMPARE(int(Kestra_GetCurrentFrameNum(nPort)), n);
        ENGINE_WAIT_COMPARE(log.LastDisplayed(), n);
    }
    QVERIFY(!Kestra_OneByOneBack(nPort));   // nothing before frame 0
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_RANGE));
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, kFrames - 1));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), kFrames - 1);
    QVERIFY(!Kestra_OneByOne(nPort));       // nothing after the last frame
    QVERIFY(Kestra_OneByOneBack(nPort));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), kFrames - 2);
    QVERIFY(ports.Free(nPort));
}

void tst_PortSeek::ReverseOrder_data()
{
    AddFormatRows();
}

void tst_PortSeek::ReverseOrder()
{
    QFETCH(QString, strPath);
    CCallbackLog log;
    CTestSink sink;
    CPortGuard ports;
    const int nPort = OpenIndexed(&ports, strPath, &log, &sink);
    QVERIFY(nPort >= 0);
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 24));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 24);
    log.Clear();
    QVERIFY(Kestra_ReversePlay(nPort));
    QVERIFY(Kestra_Fast(nPort));   // speed applies in reverse too (and keeps the test short)
    ENGINE_WAIT_COMPARE(log.FileEnds(), 1);
    const QList<int> lst = log.Displayed();
    QVERIFY(!lst.isEmpty());
    QCOMPARE(lst.last(), 0);
    for (int i = 1; i < lst.size(); ++i)
        QVERIFY2(lst[i] < lst[i - 1], qPrintable(QString("order broken at %1").arg(i)));
    QCOMPARE(int(Kestra_GetCurrentFrameNum(nPort)), 0);
    QVERIFY(Kestra_Stop(nPort));
    QVERIFY(ports.Free(nPort));
}

void tst_PortSeek::PausedWorkThenPlay_data()
{
    AddFormatRows();
}

void tst_PortSeek::PausedWorkThenPlay()
{
    // Paused, pictures come from the decoder set up for latency; play then switches to frame
    // threads at a group boundary. Every picture on both sides of the switch is the frame asked
    // for, and every decoded frame carries its own number.
    QFETCH(QString, strPath);
    CCallbackLog log;
    CTestSink sink;
    CPortGuard ports;
    const int nPort = OpenIndexed(&ports, strPath, &log, &sink);
    QVERIFY(nPort >= 0);
    log.CheckDecodeNumbers();
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 13));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 13);
    QVERIFY(Kestra_OneByOne(nPort));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 14);
    // Back steps from a frame nothing was cached for, and over the boundary at 10.
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 27));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 27);
    for (int n = 26; n >= 18; --n) {
        QVERIFY(Kestra_OneByOneBack(nPort));
        ENGINE_WAIT_COMPARE(log.LastDisplayed(), n);
    }
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 11));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 11);
    QVERIFY(Kestra_OneByOneBack(nPort));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 10);
    QVERIFY(Kestra_OneByOneBack(nPort));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 9);
    log.Clear();
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    ENGINE_WAIT_COMPARE(log.FileEnds(), 1);
    const QList<int> lst = log.Displayed();
    QVERIFY(!lst.isEmpty());
    QCOMPARE(lst.first(), 10);
    QCOMPARE(lst.last(), kFrames - 1);
    for (int i = 1; i < lst.size(); ++i)
        QVERIFY2(lst[i] > lst[i - 1], qPrintable(QString("order broken at %1").arg(i)));
    QCOMPARE(log.MisnumberedDecodes(), 0);
    QCOMPARE(log.BadDisplayRecords(), 0);
    QVERIFY(ports.Free(nPort));
}

void tst_PortSeek::PausedSeekThenOn_data()
{
    AddFormatRows();
}

void tst_PortSeek::PausedSeekThenOn()
{
    // A seek while paused reads nothing past its picture, and the frames before it are filled in
    // afterwards: a step either way and play given at once, before that, go on from the frame
    // on screen.
    QFETCH(QString, strPath);
    CCallbackLog log;
    CTestSink sink;
    CPortGuard ports;
    const int nPort = OpenIndexed(&ports, strPath, &log, &sink);
    QVERIFY(nPort >= 0);
    log.CheckDecodeNumbers();
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 17));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 17);
    QVERIFY(Kestra_OneByOne(nPort));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 18);
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 5));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 5);
    QVERIFY(Kestra_OneByOneBack(nPort));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 4);
    for (int n = 5; n <= 11; ++n) {
        QVERIFY(Kestra_OneByOne(nPort));
        ENGINE_WAIT_COMPARE(log.LastDisplayed(), n);
    }
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 22));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 22);
    log.Clear();
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    ENGINE_WAIT_COMPARE(log.FileEnds(), 1);
    const QList<int> lst = log.Displayed();
    QVERIFY(!lst.isEmpty());
    QCOMPARE(lst.first(), 23);
    QCOMPARE(lst.last(), kFrames - 1);
    for (int i = 1; i < lst.size(); ++i)
        QVERIFY2(lst[i] > lst[i - 1], qPrintable(QString("order broken at %1").arg(i)));
    QCOMPARE(log.MisnumberedDecodes(), 0);
    QCOMPARE(log.BadDisplayRecords(), 0);
    QVERIFY(ports.Free(nPort));
}

void tst_PortSeek::TimeSeekBeforeIndex()
{
    // Straight after the open, before the index: file time and a time seek work.
    fixture::VideoSpec spec;
    spec.nFrames = 75;
    const QString strPath = MakeFixture(m_dir, "timeseek.mp4", spec);
    QVERIFY(!strPath.isEmpty());
    CCallbackLog log;
    CTestSink sink;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    log.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, strPath.toUtf8().constData()));
    QCOMPARE(Kestra_GetFileTime(nPort), 3u);
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    QVERIFY(Kestra_Pause(nPort, 1));
    QVERIFY(Kestra_SetPlayedTimeEx(nPort, 2000));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 50);
    QCOMPARE(Kestra_GetPlayedTime(nPort), 2u);
    QVERIFY(ports.Free(nPort));
}

void tst_PortSeek::SeeksBackToBack()
{
    // Commands given faster than the play thread takes them: the last seek wins, whatever the
    // thread was doing (playing, showing an earlier seek, taking the index in).
    fixture::VideoSpec spec;
    spec.nFrames = 75;
    const QString strPath = MakeFixture(m_dir, "backtoback.mp4", spec);
    QVERIFY(!strPath.isEmpty());
    struct Pair { int nFirst, nLast; };
    const Pair aPairs[] = {{30, 0}, {74, 0}, {60, 10}, {10, 60}, {49, 50}};
    for (int nRound = 0; nRound < 8; ++nRound) {
        for (const Pair &pair : aPairs) {
            CCallbackLog log;
            CTestSink sink;
            CPortGuard ports;
            int nPort = -1;
            QVERIFY(ports.Take(&nPort));
            log.Register(nPort);
            QVERIFY(Kestra_OpenFile(nPort, strPath.toUtf8().constData()));
            QVERIFY(Kestra_Play(nPort, sink.Handle()));
            // Odd rounds wait for the index, even ones seek while it is still being built.
            if (nRound % 2)
                QVERIFY(testwait::For([&] { return log.IndexReady(); }, 20000));
            QVERIFY(Kestra_Pause(nPort, 1));
            const qsizetype nBefore = log.Displayed().size();
            QVERIFY(Kestra_SetCurrentFrameNum(nPort, pair.nFirst));
            QVERIFY(Kestra_SetCurrentFrameNum(nPort, pair.nLast));
            QCOMPARE(int(Kestra_GetCurrentFrameNum(nPort)), pair.nLast);
            // Both seeks are shown in their order (the picture of play may come before them);
            // the last one stays.
            auto bothShown = [&] {
                const QList<int> lst = log.Displayed().mid(nBefore);
                const qsizetype nAt = lst.indexOf(pair.nFirst);
                return nAt >= 0 && lst.indexOf(pair.nLast, nAt + 1) > nAt;
            };
            QVERIFY2(testwait::For(bothShown, 20000),
                     qPrintable(QStringLiteral("%1 -> %2, round %3").arg(pair.nFirst).arg(pair.nLast).arg(nRound)));
            QCOMPARE(log.LastDisplayed(), pair.nLast);
            ENGINE_WAIT_COMPARE(sink.LastIndex(), pair.nLast);
            QCOMPARE(int(Kestra_GetCurrentFrameNum(nPort)), pair.nLast);
            QVERIFY(ports.Free(nPort));
        }
    }
}

void tst_PortSeek::SharedPicturesExact_data()
{
    QTest::addColumn<QString>("strContainer");
    QTest::addColumn<QString>("strCodec");
    QTest::newRow("mp4 h264") << "mp4" << "h264";
    QTest::newRow("mov hevc") << "mov" << "hevc";
    QTest::newRow("mkv mpeg4") << "mkv" << "mpeg4";
    QTest::newRow("ts mpeg2video") << "ts" << "mpeg2video";
    QTest::newRow("avi mjpeg") << "avi" << "mjpeg";
}

void tst_PortSeek::SharedPicturesExact()
{
    // Every decoder of the process takes its pictures from one pool and gives them back to it,
    // and a picture is handed out again as it is, not cleared (in the sanitizer build it is
    // filled with a pattern instead). Two ports decode from it at once, one in reverse (its cache
    // holds a group while the group before is decoded) and one seeking and stepping through a
    // recording numbered apart; a port opened after the first is freed gets that one's pictures.
    // Every picture shown is the frame asked for.
    QFETCH(QString, strContainer);
    QFETCH(QString, strCodec);
    constexpr int kLen = 60, kOther = 1000;
    const bool bIntra = strCodec == "mjpeg";
    fixture::VideoSpec spec;
    spec.strContainer = strContainer.toStdString();
    spec.strCodec = strCodec.toStdString();
    spec.nFrames = kLen;
    spec.nGop = bIntra ? 1 : 10;
    spec.nBFrames = bIntra ? 0 : 2;
    const QString strTag = strContainer + "_" + strCodec;
    const QString strA = MakeFixture(m_dir, "shared_a_" + strTag + "." + strContainer, spec);
    spec.nFirstIndex = kOther;
    const QString strB = MakeFixture(m_dir, "shared_b_" + strTag + "." + strContainer, spec);
    QVERIFY(!strA.isEmpty() && !strB.isEmpty());

    CCallbackLog logA, logB, logC;
    CTestSink sinkA, sinkB, sinkC;
    CPortGuard ports;
    const int nA = OpenIndexed(&ports, strA, &logA, &sinkA);
    QVERIFY(nA >= 0);
    int nB = -1;
    QVERIFY(ports.Take(&nB));
    logB.Register(nB);
    QVERIFY(Kestra_OpenFile(nB, strB.toUtf8().constData()));
    QVERIFY(Kestra_OneByOne(nB));
    QVERIFY(testwait::For([&] { return logB.IndexReady() && logB.LastDisplayed() == kOther; }, 20000));
    QVERIFY(Kestra_SetDisplayRegion(nA, 0, nullptr, sinkA.Handle(), 0));
    QVERIFY(Kestra_SetDisplayRegion(nB, 0, nullptr, sinkB.Handle(), 0));
    QVERIFY(Kestra_SetCurrentFrameNum(nA, kLen - 1));
    ENGINE_WAIT_COMPARE(logA.LastDisplayed(), kLen - 1);
    logA.Clear();
    QVERIFY(Kestra_ReversePlay(nA));
    for (int n : {37, 3, 58, 21, 10, 49}) {
        QVERIFY(Kestra_SetCurrentFrameNum(nB, n));
        ENGINE_WAIT_COMPARE(logB.LastDisplayed(), kOther + n);
        ENGINE_WAIT_COMPARE(sinkB.LastIndex(), kOther + n);
    }
    for (int n = 48; n >= 38; --n) {
        QVERIFY(Kestra_OneByOneBack(nB));
        ENGINE_WAIT_COMPARE(logB.LastDisplayed(), kOther + n);
    }
    QVERIFY(testwait::For([&] { return logA.FileEnds() == 1; }, 60000));
    const QList<int> lstA = logA.Displayed();
    QVERIFY(!lstA.isEmpty());
    QCOMPARE(lstA.last(), 0);
    for (int i = 1; i < lstA.size(); ++i)
        QVERIFY2(lstA[i] < lstA[i - 1], qPrintable(QString("reverse order broken at %1").arg(i)));
    QVERIFY(ports.Free(nA));

    const uint64_t nReusedBefore = kestra::picturepool::Reused();
    const int nC = OpenIndexed(&ports, strA, &logC, &sinkC);
    QVERIFY(nC >= 0);
    QVERIFY(Kestra_SetDisplayRegion(nC, 0, nullptr, sinkC.Handle(), 0));
    QVERIFY(Kestra_SetCurrentFrameNum(nC, 33));
    ENGINE_WAIT_COMPARE(logC.LastDisplayed(), 33);
    for (int n = 32; n >= 27; --n) {
        QVERIFY(Kestra_OneByOneBack(nC));
        ENGINE_WAIT_COMPARE(logC.LastDisplayed(), n);
        ENGINE_WAIT_COMPARE(sinkC.LastIndex(), n);
    }
    logC.Clear();
    QVERIFY(Kestra_Play(nC, sinkC.Handle()));
    QVERIFY(Kestra_Fast(nC));
    QVERIFY(testwait::For([&] { return logC.FileEnds() == 1; }, 60000));
    const QList<int> lstC = logC.Displayed();
    QVERIFY(!lstC.isEmpty());
    QCOMPARE(lstC.last(), kLen - 1);
    for (int i = 1; i < lstC.size(); ++i)
        QVERIFY2(lstC[i] > lstC[i - 1], qPrintable(QString("order broken at %1").arg(i)));
    // The third port's pictures came from the pool, not from fresh memory.
    QVERIFY(kestra::picturepool::Reused() > nReusedBefore);
    QCOMPARE(logA.BadDisplayRecords() + logB.BadDisplayRecords() + logC.BadDisplayRecords(), 0);
}

QTEST_GUILESS_MAIN(tst_PortSeek)
#include "tst_portseek.moc"
