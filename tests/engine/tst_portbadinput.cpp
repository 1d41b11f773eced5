// Bad input: empty, truncated, bit-flipped, non-media and huge-dimension files either fail to
// open with an error code or play up to the damage and report the end; nothing crashes, hangs or
// leaks (this test also runs under ASan and UBSan).
#include "tests/engine/EngineTestUtil.h"

#include <QFile>
#include <QTest>

using namespace enginetest;

// Each row of the data table gives one file and whether its open has to fail. initTestCase makes
// the clean sources once, the data function derives the damaged copies from them, and the test
// drives a fresh port through open, play, seek, step, reverse and stop. A helper that cannot make
// its file returns an empty path, which the test rejects before it touches a port.
class tst_PortBadInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void OpenOrPlayToDamage_data();
    void OpenOrPlayToDamage();
    void CloseCancelsIndexScan();

private:
    QString Write(const QString &strName, const QByteArray &bytes);
    QString HugeMjpeg();
    QTemporaryDir m_dir;
    // Clean fixture paths keyed by file name, filled by initTestCase and looked up by the damage
    // rows and the close test.
    QMap<QString, QString> m_mapClean;
};

QString tst_PortBadInput::Write(const QString &strName, const QByteArray &bytes)
{
    const QString strPath = m_dir.filePath(strName);
    QFile file(strPath);
    // Empty input passes: writing no bytes returns 0, which equals the size, and an empty file is
    // left behind. The QFile destructor flushes and closes before the caller gets the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return strPath;
}

// A real JPEG whose frame header then claims 65,000 x 65,000 pixels, twice in a row: a raw
// MJPEG stream the probe recognises.
QString tst_PortBadInput::HugeMjpeg()
{
    // One 32 x 32 YV12 picture: 1,024 luma bytes plus 512 chroma bytes, all mid-grey.
    QByteArray yv12(32 * 32 * 3 / 2, char(128));
    const QString strJpeg = m_dir.filePath("tiny.jpeg");
    if (!Kestra_ConvertToJpegFile(yv12.constData(), yv12.size(), 32, 32, KESTRA_T_YV12, strJpeg.toUtf8().constData()))
        return QString();
    QFile file(strJpeg);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray jpeg = file.readAll();
    // FF C0 is the baseline frame header marker. Two length bytes and one precision byte follow
    // it, so the height starts at +5 and the width at +7.
    const int nSof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (nSof < 0)
        return QString();
    // Both fields are big-endian: 0xFD 0xE8 is 253 * 256 + 232 = 65,000. Only the claimed size
    // changes; the coded data is still that of the small picture.
    for (int i : {nSof + 5, nSof + 7}) {   // height, width
        jpeg[i] = char(0xFD);
        jpeg[i + 1] = char(0xE8);
    }
    return Write("huge.mjpeg", jpeg + jpeg);
}

void tst_PortBadInput::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const struct { const char *szName, *szContainer, *szCodec; } aClean[] = {
        {"clean.mp4", "mp4", "h264"}, {"clean.ts", "ts", "h264"}, {"clean.h264", "h264", "h264"},
        {"clean.rec", "rec-ps", "h264"}, {"clean.mkv", "mkv", "mpeg4"}, {"clean.avi", "avi", "mjpeg"},
    };
    for (const auto &c : aClean) {
        fixture::VideoSpec spec;
        spec.strContainer = c.szContainer;
        spec.strCodec = c.szCodec;
        spec.nFrames = 40;
        spec.nGop = 10;
        // MJPEG codes each picture on its own and has no B-frames.
        if (std::string(c.szCodec) == "mjpeg")
            spec.nBFrames = 0;
        const QString strPath = MakeFixture(m_dir, c.szName, spec);
        QVERIFY(!strPath.isEmpty());
        m_mapClean[c.szName] = strPath;
    }
}

void tst_PortBadInput::OpenOrPlayToDamage_data()
{
    QTest::addColumn<QString>("strPath");
    QTest::addColumn<bool>("bMustFail");
    // A positive nFlips selects bit flips and leaves dKeep unused, which is why the flip rows pass
    // 1 for it. With nFlips at 0, dKeep is the share of the file to keep, such as 0.6 for 60%.
    auto damaged = [&](const char *szClean, const QString &strName, double dKeep, int nFlips) {
        const std::string strSrc = m_mapClean.value(szClean).toStdString();
        const std::string strDst = m_dir.filePath(strName).toStdString();
        const bool bOk = nFlips > 0 ? fixture::FlipBits(strSrc, strDst, nFlips, 1234u)
                                    : fixture::Truncate(strSrc, strDst, dKeep);
        return bOk ? QString::fromStdString(strDst) : QString();
    };
    // This path is never created. It is still not empty, so the row gets as far as the open.
    QTest::newRow("missing") << m_dir.filePath("no-such-file.mp4") << true;
    QTest::newRow("zero bytes") << Write("empty.mp4", QByteArray()) << true;
    QTest::newRow("text") << Write("notes.mp4", QByteArray("These are not the frames you are looking for.\n").repeated(200)) << true;
    // Every byte is 0x47, the transport stream sync byte, except bytes 5 to 7, so sync bytes turn
    // up at any packet spacing.
    QTest::newRow("random bytes") << Write("noise.ts", QByteArray(64 * 1024, char(0x47)).replace(5, 3, "abc")) << true;
    QTest::newRow("header only") << Write("header.rec", QByteArray("IMZQ", 4) + QByteArray(36, '\0')) << true;
    // The explicit length of 10 keeps the zero bytes inside the literal. With the 30 zeros after
    // it the header is 40 bytes, as in the row above, but here data follows.
    QTest::newRow("unknown system format")
        << Write("sysfmt.rec", QByteArray("IMZQ\0\0\0\0\x07\0", 10) + QByteArray(30, '\0') + QByteArray(4096, 'x')) << true;
    QTest::newRow("huge dimensions") << HugeMjpeg() << true;
    // From here on false means that either outcome is accepted: the open may refuse the file or
    // play what is left of it.
    QTest::newRow("mp4 truncated to 60%") << damaged("clean.mp4", "trunc60.mp4", 0.6, 0) << false;
    QTest::newRow("mp4 truncated to 5%") << damaged("clean.mp4", "trunc5.mp4", 0.05, 0) << false;
    QTest::newRow("ts truncated to 50%") << damaged("clean.ts", "trunc.ts", 0.5, 0) << false;
    QTest::newRow("raw h264 truncated") << damaged("clean.h264", "trunc.h264", 0.4, 0) << false;
    QTest::newRow("recorder truncated") << damaged("clean.rec", "trunc.rec", 0.5, 0) << false;
    QTest::newRow("mp4 bit-flipped") << damaged("clean.mp4", "flip.mp4", 1, 300) << false;
    QTest::newRow("ts bit-flipped") << damaged("clean.ts", "flip.ts", 1, 300) << false;
    QTest::newRow("raw h264 bit-flipped") << damaged("clean.h264", "flip.h264", 1, 300) << false;
    QTest::newRow("recorder bit-flipped") << damaged("clean.rec", "flip.rec", 1, 300) << false;
    QTest::newRow("mkv bit-flipped") << damaged("clean.mkv", "flip.mkv", 1, 300) << false;
    QTest::newRow("avi mjpeg bit-flipped") << damaged("clean.avi", "flip.avi", 1, 300) << false;
}

void tst_PortBadInput::OpenOrPlayToDamage()
{
    QFETCH(QString, strPath);
    QFETCH(bool, bMustFail);
    QVERIFY(!strPath.isEmpty());
    CCallbackLog log;
    CTestSink sink;
    int nPort = -1;
    // Declared after the log and the sink, so it is destroyed first: when a failed check returns
    // early, the port is freed while both still exist.
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    log.Register(nPort);
    const bool bOpened = Kestra_OpenFile(nPort, strPath.toUtf8().constData());
    if (!bOpened) {
        // Read before the Play below, which fails too and may set an error of its own.
        const unsigned nErr = Kestra_GetLastError(nPort);
        QVERIFY(nErr == KESTRA_ERR_OPEN_FILE || nErr == KESTRA_ERR_FORMAT || nErr == KESTRA_ERR_CODEC ||
                nErr == KESTRA_ERR_DECODE || nErr == KESTRA_ERR_DIMENSION);
        QVERIFY(!Kestra_Play(nPort, sink.Handle()));
        QVERIFY(ports.Free(nPort));
        return;
    }
    QVERIFY2(!bMustFail, "a file that is no playable media opened");
    // Plays up to the damage and reports the end; seeks and steps on what is there stay safe.
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    // Two speed steps shorten the wait for the end of the file.
    QVERIFY(Kestra_Fast(nPort) && Kestra_Fast(nPort));
    QTRY_VERIFY_WITH_TIMEOUT(log.FileEnds() >= 1, 20000);
    // Fails only if index callbacks have come and the index is still not ready; a file that
    // brought no such callback passes.
    QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady() || log.IndexCallbacks() == 0, 100);
    // The results of the seek and the steps are ignored, because the damage decides whether frame
    // 3 or its neighbours can be shown. The calls only have to return.
    Kestra_SetCurrentFrameNum(nPort, 3);
    Kestra_OneByOne(nPort);
    Kestra_OneByOneBack(nPort);
    // Reverse play has to be accepted only once the index is there.
    if (log.IndexReady())
        QVERIFY(Kestra_ReversePlay(nPort));
    QByteArray buf(320 * 240 * 4, '\0');
    unsigned nLen = 0;
    Kestra_GetBMP(nPort, reinterpret_cast<unsigned char *>(buf.data()), unsigned(buf.size()), &nLen);
    QVERIFY(Kestra_Stop(nPort));
    QVERIFY(ports.Free(nPort));
    // Compared last, so that pictures shown by the steps, reverse play and the stop are counted
    // too.
    QCOMPARE(log.BadDisplayRecords(), 0);
}

void tst_PortBadInput::CloseCancelsIndexScan()
{
    // Temporary ports open only to read the file time; the close does not wait for the scan.
    for (int i = 0; i < 10; ++i) {
        int nPort = -1;
        CPortGuard ports;
        QVERIFY(ports.Take(&nPort));
        // A raw H.264 stream carries no index of its own. Nothing here waits for one, so the close
        // follows right behind the open, ten times over.
        QVERIFY(Kestra_OpenFile(nPort, m_mapClean.value("clean.h264").toUtf8().constData()));
        Kestra_GetFileTime(nPort);
        QVERIFY(Kestra_CloseFile(nPort));
        QVERIFY(!Kestra_CloseFile(nPort));   // nothing open any more
        QVERIFY(ports.Free(nPort));
    }
}

QTEST_GUILESS_MAIN(tst_PortBadInput)
#include "tst_portbadinput.moc"
