// Decoding times for video that arrives with presentation times only (RTP): rising strictly,
// never past the presentation time, for the orders encoders send; the reorder depth read from the
// parameter sets of real encoders (x264, x265 through the fixture maker) and from damaged bytes,
// which come from the peer. The peer's bytes are handed over ending at an unmapped page, so a
// read past them stops the test in any build.
#include "engine/netclient/src/DecodeClock.h"
#include "tests/support/MediaFixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

using netrova::CDecodeClock;

namespace {

// Bytes copied to the end of a page whose next page is not mapped.
class CGuardedBytes
{
public:
    explicit CGuardedBytes(const QByteArray &ba)
    {
        const size_t nPage = size_t(sysconf(_SC_PAGESIZE));
        m_nMap = (size_t(ba.size()) + nPage - 1) / nPage * nPage + nPage;
        void *pMap = mmap(nullptr, m_nMap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pMap == MAP_FAILED || mprotect(static_cast<uint8_t *>(pMap) + m_nMap - nPage, nPage, PROT_NONE) != 0)
            qFatal("guard page: %s", std::strerror(errno));
        m_pMap = static_cast<uint8_t *>(pMap);
        m_pData = m_pMap + m_nMap - nPage - size_t(ba.size());
        if (!ba.isEmpty())
            std::memcpy(m_pData, ba.constData(), size_t(ba.size()));
    }
    ~CGuardedBytes() { munmap(m_pMap, m_nMap); }
    CGuardedBytes(const CGuardedBytes &) = delete;
    CGuardedBytes &operator=(const CGuardedBytes &) = delete;
    const uint8_t *Data() const { return m_pData; }

private:
    uint8_t *m_pMap = nullptr;
    uint8_t *m_pData = nullptr;
    size_t m_nMap = 0;
};

int Depth(bool bHevc, const QByteArray &ba)
{
    const CGuardedBytes bytes(ba);
    return bHevc ? netrova::ReorderDepthHevc(bytes.Data(), int(ba.size()))
                 : netrova::ReorderDepthH264(bytes.Data(), int(ba.size()));
}

} // namespace

class tst_DecodeClock : public QObject
{
    Q_OBJECT

private slots:
    void risesAndNeverPassesThePresentation_data();
    void risesAndNeverPassesThePresentation();
    void depthFromTheEncodersParameters_data();
    void depthFromTheEncodersParameters();
    void depthFromMalformedPeerBytes_data();
    void depthFromMalformedPeerBytes();
};

void tst_DecodeClock::risesAndNeverPassesThePresentation_data()
{
    QTest::addColumn<int>("nDepth");
    QTest::addColumn<QList<int>>("lstPts");   // in decoding order, one frame = 10
    QTest::addColumn<bool>("bShifts");        // the depth said is too shallow: the stream moves later
    QTest::newRow("no B-frames") << 0 << QList<int>{0, 10, 20, 30, 40} << false;
    QTest::newRow("2 B-frames") << 2 << QList<int>{0, 30, 10, 20, 60, 40, 50, 90, 70, 80} << false;
    QTest::newRow("pyramid of 3") << 2 << QList<int>{0, 40, 20, 10, 30, 80, 60, 50, 70} << false;
    QTest::newRow("depth assumed deeper") << 4 << QList<int>{0, 30, 10, 20, 60, 40, 50} << false;
    QTest::newRow("depth said 0, 2 B-frames") << 0 << QList<int>{0, 30, 10, 20, 60, 40, 50, 90, 70, 80} << true;
    QTest::newRow("same time twice") << 0 << QList<int>{0, 10, 10, 20} << true;
    QTest::newRow("clock steps back") << 1 << QList<int>{1000, 1010, 1020, 0, 10, 20} << true;
}

void tst_DecodeClock::risesAndNeverPassesThePresentation()
{
    QFETCH(int, nDepth);
    QFETCH(QList<int>, lstPts);
    QFETCH(bool, bShifts);
    CDecodeClock clk;
    clk.Reset(nDepth, 10);
    int64_t nOffset = 0, nLast = INT64_MIN;
    for (int nPts : lstPts) {
        int64_t nShown = nPts + nOffset;
        const int64_t nWas = nShown;
        const int64_t nDts = clk.Next(&nShown, INT64_MIN);
        nOffset += nShown - nWas;   // the caller moves the rest of the stream with it
        QVERIFY2(nDts > nLast, qPrintable(QString("%1 after %2").arg(nDts).arg(nLast)));
        QVERIFY2(nDts <= nShown, qPrintable(QString("decoded at %1, shown at %2").arg(nDts).arg(nShown)));
        nLast = nDts;
    }
    QCOMPARE(clk.Shifts() > 0, bShifts);
    // Given decoding times are kept while they rise.
    CDecodeClock given;
    given.Reset(2, 10);
    int64_t nPts = 30;
    QCOMPARE(given.Next(&nPts, 5), int64_t(5));
    QCOMPARE(given.Next(&nPts, 5), int64_t(6));
    QCOMPARE(nPts, int64_t(30));
}

void tst_DecodeClock::depthFromTheEncodersParameters_data()
{
    QTest::addColumn<QString>("strCodec");
    QTest::addColumn<int>("nBFrames");
    QTest::newRow("x264, no B-frames") << "h264" << 0;
    QTest::newRow("x264, 2 B-frames") << "h264" << 2;
    QTest::newRow("x265, no B-frames") << "hevc" << 0;
    QTest::newRow("x265, 3 B-frames") << "hevc" << 3;
}

void tst_DecodeClock::depthFromTheEncodersParameters()
{
    QFETCH(QString, strCodec);
    QFETCH(int, nBFrames);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    fixture::VideoSpec spec;
    spec.strContainer = "mkv";
    spec.strCodec = strCodec.toStdString();
    spec.nBFrames = nBFrames;
    spec.nFrames = 10;
    const std::string strPath = dir.filePath("v.mkv").toStdString();
    std::string strErr;
    QVERIFY2(fixture::MakeVideo(strPath, spec, &strErr), strErr.c_str());
    AVFormatContext *pFmt = nullptr;
    QVERIFY(avformat_open_input(&pFmt, strPath.c_str(), nullptr, nullptr) == 0);
    const AVCodecParameters *pPar = pFmt->streams[0]->codecpar;
    const QByteArray baExtra(reinterpret_cast<const char *>(pPar->extradata), pPar->extradata_size);
    avformat_close_input(&pFmt);
    const bool bHevc = strCodec == "hevc";
    auto depth = [&](const QByteArray &ba) { return Depth(bHevc, ba); };
    const int nDepth = depth(baExtra);
    qInfo("%s with %d B-frames: reorder depth %d", qPrintable(strCodec), nBFrames, nDepth);
    if (nBFrames == 0)
        QCOMPARE(nDepth, 0);
    else
        QVERIFY2(nDepth >= 1 && nDepth <= nBFrames, qPrintable(QString::number(nDepth)));
    // The peer's bytes, cut short and damaged: an answer within bounds, never a read past them.
    for (int n = 0; n < baExtra.size(); ++n) {
        const int nCut = depth(baExtra.left(n));
        QVERIFY(nCut >= -1 && nCut <= CDecodeClock::kMaxDepth);
        QByteArray baBad = baExtra;
        baBad[n] = char(baBad[n] ^ 0xA5);
        const int nBad = depth(baBad);
        QVERIFY(nBad >= -1 && nBad <= CDecodeClock::kMaxDepth);
    }
}

// Records no encoder writes (fuzzing found the first and the last): no depth can be read from them.
void tst_DecodeClock::depthFromMalformedPeerBytes_data()
{
    QTest::addColumn<bool>("bHevc");
    QTest::addColumn<QByteArray>("baPeer");
    QTest::newRow("avcC shorter than its head") << false << QByteArray::fromHex("010b000b");
    QTest::newRow("avcC head of 5 bytes") << false << QByteArray::fromHex("014d400aff");
    QTest::newRow("hvcC shorter than its head") << true << QByteArray::fromHex("01016000000090000000000000");
    // A high-profile SPS whose scaling list steps by about 2^31.
    QTest::newRow("scaling-list step out of range")
        << false << QByteArray::fromHex("014d400affe100166776ffffff009500000000ffffff0095000000000000");
}

void tst_DecodeClock::depthFromMalformedPeerBytes()
{
    QFETCH(bool, bHevc);
    QFETCH(QByteArray, baPeer);
    QCOMPARE(Depth(bHevc, baPeer), -1);
}

QTEST_GUILESS_MAIN(tst_DecodeClock)
#include "tst_decodeclock.moc"
