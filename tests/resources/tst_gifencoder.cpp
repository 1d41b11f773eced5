// Our GIF writer, read back by the toolkit's GIF reader: pictures must come back pixel for pixel,
// also when the LZW dictionary fills up and restarts and when the palette needs every bit width.
#include "buildtools/skinstrip/GifEncoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTest>

namespace {

// A picture of nColours opaque colours with a transparent border row, noisy enough to make long
// code streams (the seed keeps it the same on every run).
QImage NoisyFrame(QSize size, int nColours, quint32 nSeed)
{
    QRandomGenerator rng(nSeed);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (y == 0) {
                img.setPixel(x, y, 0);
                continue;
            }
            const int n = static_cast<int>(rng.bounded(nColours));
            img.setPixel(x, y, qRgb((n * 37) & 0xFF, (n * 91) & 0xFF, n & 0xFF));
        }
    }
    return img;
}

QList<QImage> Decode(const QByteArray &byGif, int *pnLoops)
{
    QBuffer buffer;
    buffer.setData(byGif);
    QImageReader reader(&buffer, "gif");
    QList<QImage> lstFrames;
    for (QImage img = reader.read(); !img.isNull(); img = reader.read())
        lstFrames.append(img.convertToFormat(QImage::Format_ARGB32));
    *pnLoops = reader.loopCount();
    return lstFrames;
}

} // namespace

class tst_GifEncoder : public QObject
{
    Q_OBJECT

private slots:
    void RoundTrip_data();
    void RoundTrip();
    void BlendsEdgesWithMatte();
    void RefusesUnusableFrames();
};

void tst_GifEncoder::RoundTrip_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("nColours");
    QTest::addColumn<int>("nFrames");
    QTest::newRow("two colours, smallest code size") << QSize(7, 5) << 2 << 1;
    QTest::newRow("spinner size, 12 frames") << QSize(26, 26) << 40 << 12;
    // 255 colours in noise overflow 4096 codes many times: clear codes and 12-bit codes.
    QTest::newRow("full palette, dictionary restarts") << QSize(300, 200) << 255 << 2;
    QTest::newRow("code size just past a power of two") << QSize(64, 64) << 17 << 3;
}

void tst_GifEncoder::RoundTrip()
{
    QFETCH(QSize, size);
    QFETCH(int, nColours);
    QFETCH(int, nFrames);
    QList<QImage> lstFrames;
    for (int i = 0; i < nFrames; ++i)
        lstFrames.append(NoisyFrame(size, nColours, 1000 + i));

    const QByteArray byGif = skin::EncodeGif(lstFrames, 80, QColor(0, 0, 0));
    QVERIFY(byGif.startsWith("GIF89a"));
    int nLoops = 0;
    const QList<QImage> lstDecoded = Decode(byGif, &nLoops);
    QCOMPARE(lstDecoded.size(), nFrames);
    QCOMPARE(nLoops, -1);
    for (int i = 0; i < nFrames; ++i) {
        const QImage imgExpected = lstFrames[i].convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(lstDecoded[i].size(), size);
        // Transparent is transparent whatever colour the reader leaves in it.
        auto same = [](QRgb a, QRgb b) { return a == b || (qAlpha(a) == 0 && qAlpha(b) == 0); };
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (!same(lstDecoded[i].pixel(x, y), imgExpected.pixel(x, y)))
                    QFAIL(qPrintable(QStringLiteral("frame %1 differs at %2,%3: %4 instead of %5").arg(i).arg(x).arg(y)
                                         .arg(lstDecoded[i].pixel(x, y), 8, 16).arg(imgExpected.pixel(x, y), 8, 16)));
    }
}

void tst_GifEncoder::BlendsEdgesWithMatte()
{
    QImage img(3, 1, QImage::Format_ARGB32_Premultiplied);
    img.setPixel(0, 0, qPremultiply(qRgba(255, 255, 255, 128)));   // half-covered edge
    img.setPixel(1, 0, qPremultiply(qRgba(255, 255, 255, 4)));     // all but clear
    img.setPixel(2, 0, qRgb(255, 255, 255));
    int nLoops = 0;
    const QList<QImage> lstDecoded = Decode(skin::EncodeGif({img}, 100, QColor(0, 0, 100)), &nLoops);
    QCOMPARE(lstDecoded.size(), 1);
    const QColor colEdge = lstDecoded[0].pixelColor(0, 0);
    QCOMPARE(colEdge.alpha(), 255);
    QVERIFY2(qAbs(colEdge.red() - 128) <= 2 && qAbs(colEdge.blue() - 178) <= 2, qPrintable(colEdge.name()));
    QCOMPARE(lstDecoded[0].pixelColor(1, 0).alpha(), 0);
    QCOMPARE(lstDecoded[0].pixel(2, 0), qRgb(255, 255, 255));
}

void tst_GifEncoder::RefusesUnusableFrames()
{
    QVERIFY(skin::EncodeGif({}, 80, Qt::black).isEmpty());
    QVERIFY(skin::EncodeGif({QImage()}, 80, Qt::black).isEmpty());
    QImage imgA(4, 4, QImage::Format_ARGB32_Premultiplied);
    QImage imgB(5, 4, QImage::Format_ARGB32_Premultiplied);
    imgA.fill(Qt::red);
    imgB.fill(Qt::red);
    QVERIFY(skin::EncodeGif({imgA, imgB}, 80, Qt::black).isEmpty());
}

QTEST_GUILESS_MAIN(tst_GifEncoder)
#include "tst_gifencoder.moc"
