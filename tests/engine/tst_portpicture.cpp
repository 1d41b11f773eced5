// Pictures and display: BMP/JPEG bytes of the frame shown, the stateless converters, and what the
// sink receives under display region, rotation, colour, the draw callback and a size change.
#include "tests/engine/EngineTestUtil.h"

#include <QFile>
#include <QtEndian>
#include <QTest>
#include <QTransform>

#include <thread>

using namespace enginetest;

// Checks the pictures a port delivers by reading the frame number and orientation back out of the
// pixels of generated clips. Most tests call OpenPaused to hold a chosen frame of the 320 x 240
// clip in a test sink, change one display setting, wait for the repaint and read what arrived. The
// converter tests work on plain YV12 bytes instead, either taken from the small clip through the
// display callback or made up to be refused. The clips live in the shared temporary directory and
// must be written by initTestCase first, while each test takes its own port.
class tst_PortPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void SnapshotBytes_data();
    void SnapshotBytes();
    void SnapshotBufferTooSmall();
    void ConvertersFromYv12();
    void ConvertersRefuseBadInput_data();
    void ConvertersRefuseBadInput();
    void Rotation_data();
    void Rotation();
    void DisplayRegionStretched();
    void ColourIdentityAndRepaint();
    void DrawAndSinkSize();

private:
    int OpenPaused(CPortGuard *pPorts, CCallbackLog *pLog, CTestSink *pSink, int nFrame);
    QTemporaryDir m_dir;
    QString m_strFile;
    QString m_strSmall;    // 96 x 64
};

void tst_PortPicture::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    // Frame numbers asked for below must stay under 200; the highest is 170. Both 137 and 170 lie
    // inside a group of 25, not at its start.
    spec.nFrames = 200;
    spec.nGop = 25;
    m_strFile = MakeFixture(m_dir, "pic.mp4", spec);
    // The spec is reused, so whatever is not set again here is the same as in the first clip.
    spec.nWidth = 96;
    spec.nHeight = 64;
    spec.nFrames = 20;
    spec.nGop = 10;
    m_strSmall = MakeFixture(m_dir, "small.mkv", spec);
    // A failure here makes QtTest skip the test functions, so they can rely on both paths.
    QVERIFY(!m_strFile.isEmpty() && !m_strSmall.isEmpty());
}

// Returns a port paused with nFrame both reported by the display callback and present in the sink,
// or -1 with the port freed again. Waiting for both lets callers read the sink at once. The log
// and sink are handed to the port, so callers declare them before the CPortGuard, which is then
// destroyed first.
int tst_PortPicture::OpenPaused(CPortGuard *pPorts, CCallbackLog *pLog, CTestSink *pSink, int nFrame)
{
    int nPort = -1;
    if (!pPorts->Take(&nPort))
        return -1;
    // Registered before the open, so the index callback cannot come before the log listens for it.
    pLog->Register(nPort);
    // The order matters and the chain stops at the first failure: pausing first keeps playback
    // from running past the frame, and the seek by number waits until the index is ready.
    if (!Kestra_OpenFile(nPort, m_strFile.toUtf8().constData()) || !Kestra_Play(nPort, pSink->Handle()) ||
        !Kestra_Pause(nPort, 1) || !testwait::For([&] { return pLog->IndexReady(); }, 10000) ||
        !Kestra_SetCurrentFrameNum(nPort, nFrame) ||
        !testwait::For([&] { return pLog->LastDisplayed() == nFrame && pSink->LastIndex() == nFrame; }, 10000)) {
        pPorts->Free(nPort);
        return -1;
    }
    return nPort;
}

void tst_PortPicture::SnapshotBytes_data()
{
    QTest::addColumn<bool>("bJpeg");
    QTest::newRow("BMP") << false;
    QTest::newRow("JPEG") << true;
}

void tst_PortPicture::SnapshotBytes()
{
    QFETCH(bool, bJpeg);
    CCallbackLog log;
    // Half the size of the video, so a snapshot taken from the displayed picture would fail the
    // 320 x 240 check below.
    CTestSink sink(160, 120);
    CPortGuard ports;
    const int nPort = OpenPaused(&ports, &log, &sink, 137);
    QVERIFY(nPort >= 0);
    // Full decoded frame, unrotated and uncropped, whatever the display shows.
    QVERIFY(Kestra_SetRotateAngle(nPort, 0, 1));
    QVERIFY(Kestra_SetDisplayRegion(nPort, 0, nullptr, nullptr, 1));
    // 384,000 bytes, well above the 230,454 that the BMP needs.
    QByteArray buf(320 * 240 * 5, '\0');
    unsigned nLen = 0;
    const bool bOk = bJpeg ? Kestra_GetJPEG(nPort, reinterpret_cast<unsigned char *>(buf.data()), unsigned(buf.size()), &nLen)
                           : Kestra_GetBMP(nPort, reinterpret_cast<unsigned char *>(buf.data()), unsigned(buf.size()), &nLen);
    QVERIFY(bOk);
    // Cut to the reported length, so the end marker check below also proves that nLen is exact.
    buf.truncate(int(nLen));
    if (bJpeg) {
        // A JPEG stream starts with FF D8 and ends with FF D9. The casts matter because a plain
        // char may be signed and would then compare as -1.
        QCOMPARE(uchar(buf[0]), uchar(0xFF));
        QCOMPARE(uchar(buf[1]), uchar(0xD8));
        QCOMPARE(uchar(buf[buf.size() - 2]), uchar(0xFF));
        QCOMPARE(uchar(buf[buf.size() - 1]), uchar(0xD9));
    } else {
        QCOMPARE(buf.left(2), QByteArray("BM"));
        // The headers take 14 + 40 bytes. A row is 320 * 3 = 960 bytes, already a multiple of 4,
        // so there is no padding: 54 + 960 * 240 = 230,454.
        QCOMPARE(int(nLen), 54 + 320 * 3 * 240);
        // Fixed offsets in the BMP headers: file size at 2, height at 22, bits per pixel at 28.
        QCOMPARE(qFromLittleEndian<quint32>(buf.constData() + 2), quint32(nLen));
        QCOMPARE(qFromLittleEndian<quint16>(buf.constData() + 28), quint16(24));
        QVERIFY(qFromLittleEndian<qint32>(buf.constData() + 22) > 0);   // bottom-up
    }
    const QImage img = QImage::fromData(buf, bJpeg ? "JPEG" : "BMP");
    QCOMPARE(img.size(), QSize(320, 240));
    QCOMPARE(fixture::ReadFrameIndex(img), 137);
    // The port is set to turn right by 90, so a snapshot of the rotated picture would read 90
    // here.
    QCOMPARE(fixture::ReadRotation(img), 0);
    QVERIFY(ports.Free(nPort));
}

void tst_PortPicture::SnapshotBufferTooSmall()
{
    CCallbackLog log;
    CTestSink sink;
    CPortGuard ports;
    const int nPort = OpenPaused(&ports, &log, &sink, 3);
    QVERIFY(nPort >= 0);
    const int nGiven = 200;   // smaller than either file of a 320 x 240 frame
    for (bool bJpeg : {false, true}) {
        // The buffer is really 4096 bytes longer than the size passed in, so an overrun lands in
        // known filler and shows up in the comparison below.
        QByteArray buf(nGiven + 4096, char(0x5A));
        // A marker that is neither zero nor a likely length: a failed call must leave it alone, so
        // callers cannot learn the needed size from it.
        unsigned nLen = 12345;
        auto *p = reinterpret_cast<unsigned char *>(buf.data());
        const bool bOk = bJpeg ? Kestra_GetJPEG(nPort, p, nGiven, &nLen) : Kestra_GetBMP(nPort, p, nGiven, &nLen);
        QVERIFY(!bOk);
        QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_BUF_SMALL));
        QCOMPARE(nLen, 12345u);
        QCOMPARE(buf.mid(nGiven), QByteArray(4096, char(0x5A)));   // nothing past the size given
    }
    QVERIFY(ports.Free(nPort));
}

namespace {
// The latest picture given to the display callback; each call replaces the one before. The mutex
// lets the test poll it while the callback may be writing.
struct Yv12Grab
{
    QMutex mutex;
    QByteArray bytes;
    int nWidth = 0, nHeight = 0;
};
void GrabYv12(KESTRA_DISPLAY_INFO *p)
{
    auto *g = static_cast<Yv12Grab *>(p->nUser);
    QMutexLocker lock(&g->mutex);
    // This constructor copies the bytes, so they stay valid after the callback has returned.
    g->bytes = QByteArray(p->pBuf, p->nBufLen);
    g->nWidth = p->nWidth;
    g->nHeight = p->nHeight;
}
}

void tst_PortPicture::ConvertersFromYv12()
{
    Yv12Grab grab;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    Kestra_SetDisplayCallBackEx(nPort, GrabYv12, &grab);
    QVERIFY(Kestra_OpenFile(nPort, m_strSmall.toUtf8().constData()));
    // The first step shows frame 0 and the second frame 1, the number waited for below.
    QVERIFY(Kestra_OneByOne(nPort));
    QVERIFY(Kestra_OneByOne(nPort));
    auto grabbedFrame = [&] {
        QMutexLocker lock(&grab.mutex);
        // The width is 0 until the first callback, so the empty buffer is not read and the wait
        // just sees -1.
        return grab.nWidth == 96 ? fixture::ReadFrameIndexY(reinterpret_cast<const uint8_t *>(grab.bytes.constData()),
                                                            96, 64, 96) : -1;
    };
    ENGINE_WAIT_COMPARE(grabbedFrame(), 1);
    QVERIFY(ports.Free(nPort));
    // Read without the lock, which is possible only because the port has been freed and no
    // callback can still write.
    const QByteArray yv12 = grab.bytes;
    // Luma 96 * 64 = 6144 bytes plus two quarter-size chroma planes of 1536 each.
    QCOMPARE(yv12.size(), 9216);
    // The thumbnail case: 96 x 64 into a 30,720-byte buffer, from several threads at once.
    QList<QByteArray> lstOut(4);
    std::vector<std::thread> vecThreads;
    // Successes are counted and checked after the join, since a QVERIFY in a worker would only
    // leave the lambda.
    std::atomic<int> nOk{0};
    for (int t = 0; t < 4; ++t)
        vecThreads.emplace_back([&, t] {
            QByteArray out(30720, '\0');
            int nLen = 0;
            if (Kestra_ConvertToBmp(yv12.constData(), yv12.size(), 96, 64, KESTRA_T_YV12,
                                    reinterpret_cast<unsigned char *>(out.data()), out.size(), &nLen)) {
                out.truncate(nLen);
                lstOut[t] = out;
                nOk.fetch_add(1);
            }
        });
    // No check that could return early may stand between starting and joining: destroying a
    // joinable std::thread ends the program.
    for (auto &th : vecThreads)
        th.join();
    QCOMPARE(nOk.load(), 4);
    // 54 + 96 * 3 * 64 = 18,486; rows of 288 bytes need no padding.
    QCOMPARE(lstOut[0].size(), 18486);
    for (int t = 1; t < 4; ++t)
        QCOMPARE(lstOut[t], lstOut[0]);
    QImage img;
    QVERIFY(img.loadFromData(lstOut[0], "BMP"));
    QCOMPARE(fixture::ReadFrameIndex(img), 1);
    // Files.
    const QString strBmp = m_dir.filePath("cap.bmp"), strJpg = m_dir.filePath("cap.jpeg");
    QVERIFY(Kestra_ConvertToBmpFile(yv12.constData(), yv12.size(), 96, 64, KESTRA_T_YV12, strBmp.toUtf8().constData()));
    QVERIFY(Kestra_ConvertToJpegFile(yv12.constData(), yv12.size(), 96, 64, KESTRA_T_YV12, strJpg.toUtf8().constData()));
    QCOMPARE(fixture::ReadFrameIndex(QImage(strBmp, "BMP")), 1);
    // JPEG is lossy, so the frame number is compared and not the pixels.
    QCOMPARE(fixture::ReadFrameIndex(QImage(strJpg, "JPEG")), 1);
    const QString strNoDir = m_dir.filePath("missing/dir/cap.bmp");
    QVERIFY(!Kestra_ConvertToBmpFile(yv12.constData(), yv12.size(), 96, 64, KESTRA_T_YV12, strNoDir.toUtf8().constData()));
    QVERIFY(!QFile::exists(strNoDir));
}

// Each row breaks one rule and keeps the others. The odd width has 95 * 64 * 3 / 2 = 9120 bytes
// and the zero width has 0, so their sizes agree with the dimensions; 18485 is one less than the
// BMP needs.
void tst_PortPicture::ConvertersRefuseBadInput_data()
{
    QTest::addColumn<int>("nSize");
    QTest::addColumn<int>("nWidth");
    QTest::addColumn<int>("nHeight");
    QTest::addColumn<int>("nType");
    QTest::addColumn<int>("nOutSize");
    QTest::newRow("size not w*h*3/2") << 9215 << 96 << 64 << KESTRA_T_YV12 << 30720;
    QTest::newRow("output one byte short") << 9216 << 96 << 64 << KESTRA_T_YV12 << 18485;
    QTest::newRow("not YV12") << 9216 << 96 << 64 << 1 << 30720;
    QTest::newRow("zero width") << 0 << 0 << 64 << KESTRA_T_YV12 << 30720;
    QTest::newRow("odd width") << 9120 << 95 << 64 << KESTRA_T_YV12 << 30720;
}

void tst_PortPicture::ConvertersRefuseBadInput()
{
    QFETCH(int, nSize);
    QFETCH(int, nWidth);
    QFETCH(int, nHeight);
    QFETCH(int, nType);
    QFETCH(int, nOutSize);
    // At least one byte, so the zero width row still passes a pointer to real data.
    const QByteArray in(qMax(nSize, 1), char(100));
    QByteArray out(nOutSize + 64, char(0x33));
    // A refused call must not write the length, and the 64 filler bytes after the output must
    // survive too.
    int nLen = -7;
    QVERIFY(!Kestra_ConvertToBmp(in.constData(), nSize, nWidth, nHeight, nType,
                                 reinterpret_cast<unsigned char *>(out.data()), nOutSize, &nLen));
    QCOMPARE(nLen, -7);
    QCOMPARE(out.mid(nOutSize), QByteArray(64, char(0x33)));
}

// nAngle is the value passed to the port, nClockwise the turn expected in the sink: left 90 is the
// same as 270 clockwise.
void tst_PortPicture::Rotation_data()
{
    QTest::addColumn<int>("nAngle");
    QTest::addColumn<int>("nClockwise");
    QTest::newRow("none") << -1 << 0;
    QTest::newRow("left 90") << 0 << 270;
    QTest::newRow("right 90") << 1 << 90;
    QTest::newRow("180") << 2 << 180;
}

void tst_PortPicture::Rotation()
{
    QFETCH(int, nAngle);
    QFETCH(int, nClockwise);
    CCallbackLog log;
    CTestSink sink(320, 240);
    CPortGuard ports;
    const int nPort = OpenPaused(&ports, &log, &sink, 77);
    QVERIFY(nPort >= 0);
    // Counted before the change, so the repaint cannot slip by. In the "none" row the picture
    // looks the same afterwards and only the count shows that it was posted again.
    const int nPosts = sink.Posts();
    QVERIFY(Kestra_SetRotateAngle(nPort, 0, nAngle));
    // A paused picture repaints on the change.
    QTRY_VERIFY_WITH_TIMEOUT(sink.Posts() > nPosts, 15000);
    ENGINE_WAIT_COMPARE(fixture::ReadRotation(sink.Last()), nClockwise);
    // The number is read from an upright picture, so the turn is undone first.
    const QImage upright = sink.Last().transformed(QTransform().rotate(-nClockwise));
    QCOMPARE(fixture::ReadFrameIndex(upright), 77);
    // The region is in rotated coordinates: the whole rotated picture keeps everything.
    const bool bQuarter = nAngle == 0 || nAngle == 1;
    const KESTRA_RECT rcAll{0, 0, bQuarter ? 240 : 320, bQuarter ? 320 : 240};
    QVERIFY(Kestra_SetDisplayRegion(nPort, 0, &rcAll, sink.Handle(), 1));
    ENGINE_WAIT_COMPARE(fixture::ReadRotation(sink.Last()), nClockwise);
    QCOMPARE(fixture::ReadFrameIndex(sink.Last().transformed(QTransform().rotate(-nClockwise))), 77);
    QVERIFY(!Kestra_SetRotateAngle(nPort, 0, 3));
    QVERIFY(ports.Free(nPort));
}

void tst_PortPicture::DisplayRegionStretched()
{
    CCallbackLog log;
    CTestSink sink(320, 240);
    const int nFrame = 170;   // low byte 10101010: the right half of the bars alternates
    CPortGuard ports;
    const int nPort = OpenPaused(&ports, &log, &sink, nFrame);
    QVERIFY(nPort >= 0);
    const KESTRA_RECT rcRight{160, 0, 320, 240};
    QVERIFY(Kestra_SetDisplayRegion(nPort, 0, &rcRight, sink.Handle(), 1));
    // The right half (bars 8..15) fills the whole sink: eight bars, each twice as wide.
    auto barWhite = [&](const QImage &img, int nBar) {
        // Samples the middle of a bar, a quarter of the way down: at 320 pixels bar 0 is read at x
        // = 20 and bar 7 at x = 300.
        const QRgb px = img.pixel(int((nBar + 0.5) * img.width() / 8.0), img.height() / 4);
        return qGray(px) > 128;
    };
    // The whole picture would read 170, so an unreadable number means that the cropped one has
    // arrived.
    QTRY_VERIFY_WITH_TIMEOUT(fixture::ReadFrameIndex(sink.Last()) == -1, 15000);
    const QImage img = sink.Last();
    QCOMPARE(img.size(), QSize(320, 240));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(barWhite(img, i), bool((nFrame >> (7 - i)) & 1));
    // Left equals right, so the region has no width and is refused, although it is 10 high.
    const KESTRA_RECT rcEmpty{50, 50, 50, 60};
    QVERIFY(!Kestra_SetDisplayRegion(nPort, 0, &rcEmpty, nullptr, 1));
    QVERIFY(Kestra_SetDisplayRegion(nPort, 0, nullptr, nullptr, 1));   // whole picture again
    ENGINE_WAIT_COMPARE(sink.LastIndex(), nFrame);
    QVERIFY(ports.Free(nPort));
}

void tst_PortPicture::ColourIdentityAndRepaint()
{
    CCallbackLog log;
    CTestSink sink(320, 240);
    CPortGuard ports;
    const int nPort = OpenPaused(&ports, &log, &sink, 42);
    QVERIFY(nPort >= 0);
    // The QImage keeps its own pixels, so later posts do not change this reference.
    const QImage before = sink.Last();
    int nPosts = sink.Posts();
    QVERIFY(Kestra_SetColor(nPort, 0, 100, 64, 64, 64));
    QTRY_VERIFY_WITH_TIMEOUT(sink.Posts() > nPosts, 15000);
    const QImage brighter = sink.Last();
    QVERIFY(qGray(brighter.pixel(300, 200)) > qGray(before.pixel(300, 200)));   // the grey half
    nPosts = sink.Posts();
    QVERIFY(Kestra_SetColor(nPort, 0, 64, 64, 64, 64));
    QTRY_VERIFY_WITH_TIMEOUT(sink.Posts() > nPosts, 15000);
    QCOMPARE(sink.Last(), before);   // exactly the identity
    nPosts = sink.Posts();
    QVERIFY(Kestra_SetColor(nPort, 0, 64, 64, 0, 64));   // no saturation: grey
    QTRY_VERIFY_WITH_TIMEOUT(sink.Posts() > nPosts, 15000);
    const QRgb px = sink.Last().pixel(10, 200);
    QVERIFY(qAbs(qRed(px) - qBlue(px)) <= 2 && qAbs(qRed(px) - qGreen(px)) <= 2);
    QVERIFY(!Kestra_SetColor(nPort, 0, 129, 64, 64, 64));
    // Colour survives Stop.
    QVERIFY(Kestra_SetColor(nPort, 0, 100, 64, 64, 64));
    QVERIFY(Kestra_Stop(nPort));
    log.Clear();
    QVERIFY(Kestra_OneByOne(nPort));
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 0);
    // Frame 0 is compared with the brightened frame 42, which works because the grey area does not
    // depend on the frame. Waiting also rides out the black picture that Stop puts into the sink.
    QTRY_VERIFY_WITH_TIMEOUT(qGray(sink.Last().pixel(300, 200)) == qGray(brighter.pixel(300, 200)), 15000);
    QVERIFY(ports.Free(nPort));
}

void tst_PortPicture::DrawAndSinkSize()
{
    CCallbackLog log;
    CTestSink sink(320, 240);
    CPortGuard ports;
    const int nPort = OpenPaused(&ports, &log, &sink, 9);
    QVERIFY(nPort >= 0);
    // The draw callback paints after the video and before the post.
    QCOMPARE(sink.Last().pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    sink.SetSize(200, 90);
    const int nPosts = sink.Posts();
    // The angle is already "none", so the repaint differs from the last picture only by the new
    // sink size. At 200 x 90 the shape is far from 4:3, so bars or a kept ratio would show.
    QVERIFY(Kestra_SetRotateAngle(nPort, 0, -1));   // any change repaints
    QTRY_VERIFY_WITH_TIMEOUT(sink.Posts() > nPosts, 15000);
    QCOMPARE(sink.Last().size(), QSize(200, 90));    // stretched, no letterbox
    QCOMPARE(sink.LastIndex(), 9);
    QVERIFY(ports.Free(nPort));
}

QTEST_GUILESS_MAIN(tst_PortPicture)
#include "tst_portpicture.moc"
