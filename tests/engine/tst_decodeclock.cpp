// Decoding times for video that arrives with presentation times only (RTP): rising strictly,
// never past the presentation time, for the orders encoders send; the reorder depth read from the
// parameter sets of real encoders (x264, x265 through the fixture maker) and from damaged bytes,
// which come from the peer.
#include "engine/netclient/src/DecodeClock.h"
#include "tests/support/MediaFixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QTemporaryDir>
#include <QtTest>

using netrova::CDecodeClock;

class tst_DecodeClock : public QObject
{
    Q_OBJECT

private slots:
    void risesAndNeverPassesThePresentation_data();
    void risesAndNeverPassesThePresentation();
    void depthFromTheEncodersParameters_data();
    void depthFromTheEncodersParameters();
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
    auto depth = [&](const QByteArray &ba) {
        const auto *p = reinterpret_cast<const uint8_t *>(ba.constData());
        return bHevc ? netrova::ReorderDepthHevc(p, int(ba.size())) : netrova::ReorderDepthH264(p, int(ba.size()));
    };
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

QTEST_GUILESS_MAIN(tst_DecodeClock)
#include "tst_decodeclock.moc"
