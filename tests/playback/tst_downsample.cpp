// The clip-picture down-sampler: the documented layouts byte for byte (the 704 x 576, 352 x 288,
// 1920 x 1080 and 96 x 64 sources), a table of further fits, the refused arguments, the black bars
// and that nothing is written outside the destination frame.
#include "playback/DownSample.h"

#include <QtTest>

#include <cstdint>
#include <vector>

namespace {

// Where each plane of a packed YV12 frame starts and how wide it is.
struct Plane
{
    size_t nOffset;
    int nWidth;
    int nHeight;
};

Plane PlaneOf(int nW, int nH, int k)
{
    const size_t nY = size_t(nW) * size_t(nH);
    if (k == 0)
        return Plane{0, nW, nH};
    return Plane{nY + (k == 2 ? nY / 4 : 0), nW / 2, nH / 2};
}

// A source whose every byte differs from its neighbours, with each plane patterned differently,
// so that reading a wrong row, column or plane changes the result.
std::vector<uint8_t> MakeSource(int nW, int nH)
{
    std::vector<uint8_t> vec(size_t(nW) * size_t(nH) * 3 / 2);
    for (int k = 0; k < 3; ++k) {
        const Plane pl = PlaneOf(nW, nH, k);
        for (int y = 0; y < pl.nHeight; ++y)
            for (int x = 0; x < pl.nWidth; ++x) {
                const uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ uint32_t(k + 1) * 97u;
                vec[pl.nOffset + size_t(y) * size_t(pl.nWidth) + size_t(x)] = uint8_t((h >> 13) ^ h);
            }
    }
    return vec;
}

constexpr uint8_t kUnwritten = 0xAB;
constexpr size_t kGuard = 64;

// The expected layout of one fit, as the documentation of the layouts states it: bars and picture
// in Y rows (fit by width) or Y columns (fit by height), the same in chroma, and the fixed-point
// step and half-step offset into the source.
struct Layout
{
    bool bByWidth;
    int nBar1, nPic, nBar2;
    int nChromaBar1, nChromaPic, nChromaBar2;
    int nStep, nOff;
};

// Compares every byte of the destination with the layout: black bars, and inside the picture the
// average of the two source bytes the layout names. Returns an empty string or the first mismatch.
QString CheckFrame(const std::vector<uint8_t> &vecSrc, int nSrcW, int nSrcH, const std::vector<uint8_t> &vecDst,
                   int nDstW, int nDstH, const Layout &lay)
{
    for (int k = 0; k < 3; ++k) {
        const Plane ps = PlaneOf(nSrcW, nSrcH, k);
        const Plane pd = PlaneOf(nDstW, nDstH, k);
        const int nBar1 = k == 0 ? lay.nBar1 : lay.nChromaBar1;
        const int nPic = k == 0 ? lay.nPic : lay.nChromaPic;
        const int nBar2 = k == 0 ? lay.nBar2 : lay.nChromaBar2;
        const int nAcross = lay.bByWidth ? pd.nHeight : pd.nWidth;
        if (nBar1 + nPic + nBar2 != nAcross)
            return QString("plane %1: layout %2+%3+%4 does not fill %5").arg(k).arg(nBar1).arg(nPic).arg(nBar2).arg(nAcross);
        const uint8_t byBlack = k == 0 ? 0 : 128;
        for (int y = 0; y < pd.nHeight; ++y)
            for (int x = 0; x < pd.nWidth; ++x) {
                const int nPos = lay.bByWidth ? y : x;
                int nExpected = byBlack;
                if (nPos >= nBar1 && nPos < nBar1 + nPic) {
                    const int i = lay.bByWidth ? y - nBar1 : y;
                    const int j = lay.bByWidth ? x : x - nBar1;
                    const int64_t nRow = lay.nOff + ((int64_t(i) * lay.nStep) >> 10);
                    const int64_t nCol = (int64_t(j) * lay.nStep) >> 10;
                    if (nRow >= ps.nHeight || nCol + lay.nOff >= ps.nWidth)
                        return QString("plane %1 (%2,%3): layout reads outside the source").arg(k).arg(x).arg(y);
                    const uint8_t *pRow = vecSrc.data() + ps.nOffset + size_t(nRow) * size_t(ps.nWidth);
                    nExpected = (pRow[nCol] + pRow[nCol + lay.nOff] + 1) >> 1;
                }
                const int nGot = vecDst[pd.nOffset + size_t(y) * size_t(pd.nWidth) + size_t(x)];
                if (nGot != nExpected)
                    return QString("plane %1 (%2,%3): %4, expected %5").arg(k).arg(x).arg(y).arg(nGot).arg(nExpected);
            }
    }
    const size_t nFrame = size_t(nDstW) * size_t(nDstH) * 3 / 2;
    for (size_t i = nFrame; i < vecDst.size(); ++i)
        if (vecDst[i] != kUnwritten)
            return QString("byte %1 past the frame was written").arg(i - nFrame);
    return QString();
}

int Run(std::vector<uint8_t> *pSrc, int nSrcW, int nSrcH, std::vector<uint8_t> *pDst, int nDstW, int nDstH)
{
    DownSmpParam param;
    param.pSrc = pSrc ? pSrc->data() : nullptr;
    param.nSrcWidth = nSrcW;
    param.nSrcHeight = nSrcH;
    param.pDst = pDst ? pDst->data() : nullptr;
    param.nDstWidth = nDstW;
    param.nDstHeight = nDstH;
    return CORVDS_DownSmpOneFrame(&param);
}

std::vector<uint8_t> MakeDest(int nW, int nH)
{
    const size_t nFrame = nW > 0 && nH > 0 ? size_t(nW) * size_t(nH) * 3 / 2 : 0;
    return std::vector<uint8_t>(nFrame + kGuard, kUnwritten);
}

} // namespace

Q_DECLARE_METATYPE(Layout)

class tst_DownSample : public QObject
{
    Q_OBJECT

private slots:
    void Layouts_data();
    void Layouts();
    void SameSizeIsACopy();
    void UniformPictureInBlackBars();
    void Refused_data();
    void Refused();
    void NullParam();
};

void tst_DownSample::Layouts_data()
{
    QTest::addColumn<int>("nSrcW");
    QTest::addColumn<int>("nSrcH");
    QTest::addColumn<int>("nDstW");
    QTest::addColumn<int>("nDstH");
    QTest::addColumn<Layout>("layout");

    // The documented examples: scale 9 and 4.5 fitted by height, scale 20 fitted by width, a copy.
    QTest::newRow("704x576 by height") << 704 << 576 << 96 << 64 << Layout{false, 8, 78, 10, 4, 39, 5, 9216, 4};
    QTest::newRow("352x288 by height") << 352 << 288 << 96 << 64 << Layout{false, 8, 78, 10, 4, 39, 5, 4608, 2};
    QTest::newRow("1920x1080 by width") << 1920 << 1080 << 96 << 64 << Layout{true, 4, 52, 8, 2, 26, 4, 20480, 10};
    QTest::newRow("96x64 same size") << 96 << 64 << 96 << 64 << Layout{true, 0, 64, 0, 0, 32, 0, 1024, 0};

    // Fit by height: 85.33 picture columns become 84 between even bars of 4 and 8.
    QTest::newRow("320x240 by height") << 320 << 240 << 96 << 64 << Layout{false, 4, 84, 8, 2, 42, 4, 3840, 1};
    // Scale 1.333 has no half-step offset: each output byte averages one source byte with itself.
    QTest::newRow("128x64 by width") << 128 << 64 << 96 << 64 << Layout{true, 8, 48, 8, 4, 24, 4, 1365, 0};
    QTest::newRow("400x100 wide strip") << 400 << 100 << 96 << 64 << Layout{true, 20, 24, 20, 10, 12, 10, 4266, 2};
    QTest::newRow("64x256 tall") << 64 << 256 << 32 << 64 << Layout{false, 8, 16, 8, 4, 8, 4, 4096, 2};
    // 100 is a multiple of 4: accepted. 61.44 picture rows give an odd top bar of 1 row, kept even as none.
    QTest::newRow("100x64 by width") << 100 << 64 << 96 << 64 << Layout{true, 0, 60, 4, 0, 30, 2, 1066, 0};
    // Equal aspect: the whole height, also where the quotient is not exact in binary (16:9).
    QTest::newRow("192x128 equal aspect") << 192 << 128 << 96 << 64 << Layout{true, 0, 64, 0, 0, 32, 0, 2048, 1};
    QTest::newRow("1920x1080 to 64x36 equal aspect")
        << 1920 << 1080 << 64 << 36 << Layout{true, 0, 36, 0, 0, 18, 0, 30720, 15};
    // Smallest sizes.
    QTest::newRow("4x4 same size") << 4 << 4 << 4 << 4 << Layout{true, 0, 4, 0, 0, 2, 0, 1024, 0};
    QTest::newRow("8x8 to 4x4") << 8 << 8 << 4 << 4 << Layout{true, 0, 4, 0, 0, 2, 0, 2048, 1};
    // 2.25 picture rows: no top bar (one row rounds to none), two picture rows, two bar rows.
    QTest::newRow("1920x1080 to 4x4") << 1920 << 1080 << 4 << 4 << Layout{true, 0, 2, 2, 0, 1, 1, 491520, 240};
}

void tst_DownSample::Layouts()
{
    QFETCH(int, nSrcW);
    QFETCH(int, nSrcH);
    QFETCH(int, nDstW);
    QFETCH(int, nDstH);
    QFETCH(Layout, layout);

    std::vector<uint8_t> vecSrc = MakeSource(nSrcW, nSrcH);
    std::vector<uint8_t> vecDst = MakeDest(nDstW, nDstH);
    QCOMPARE(Run(&vecSrc, nSrcW, nSrcH, &vecDst, nDstW, nDstH), CORVDS_OK);
    const QString strWhy = CheckFrame(vecSrc, nSrcW, nSrcH, vecDst, nDstW, nDstH, layout);
    QVERIFY2(strWhy.isEmpty(), qPrintable(strWhy));
}

void tst_DownSample::SameSizeIsACopy()
{
    std::vector<uint8_t> vecSrc = MakeSource(96, 64);
    std::vector<uint8_t> vecDst = MakeDest(96, 64);
    QCOMPARE(Run(&vecSrc, 96, 64, &vecDst, 96, 64), CORVDS_OK);
    QVERIFY(std::equal(vecSrc.begin(), vecSrc.end(), vecDst.begin()));
}

// A uniform grey picture stays the same grey, and every byte around it is black, whichever way it
// is fitted and whatever the destination held before.
void tst_DownSample::UniformPictureInBlackBars()
{
    struct Case { int nSrcW, nSrcH, nBarY1, nBarY2, nBarX1, nBarX2; };
    const Case aCases[] = {{1920, 1080, 4, 8, 0, 0}, {704, 576, 0, 0, 8, 10}};
    for (const Case &c : aCases) {
        std::vector<uint8_t> vecSrc(size_t(c.nSrcW) * size_t(c.nSrcH) * 3 / 2);
        const size_t nY = size_t(c.nSrcW) * size_t(c.nSrcH);
        std::fill(vecSrc.begin(), vecSrc.begin() + ptrdiff_t(nY), uint8_t(200));
        std::fill(vecSrc.begin() + ptrdiff_t(nY), vecSrc.begin() + ptrdiff_t(nY + nY / 4), uint8_t(60));
        std::fill(vecSrc.begin() + ptrdiff_t(nY + nY / 4), vecSrc.end(), uint8_t(90));
        std::vector<uint8_t> vecDst(96 * 64 * 3 / 2, uint8_t(77));
        QCOMPARE(Run(&vecSrc, c.nSrcW, c.nSrcH, &vecDst, 96, 64), CORVDS_OK);
        for (int k = 0; k < 3; ++k) {
            const Plane pd = PlaneOf(96, 64, k);
            const int nDiv = k == 0 ? 1 : 2;
            const uint8_t byPicture = k == 0 ? 200 : (k == 1 ? 60 : 90);
            const uint8_t byBar = k == 0 ? 0 : 128;
            for (int y = 0; y < pd.nHeight; ++y)
                for (int x = 0; x < pd.nWidth; ++x) {
                    const bool bBar = y < c.nBarY1 / nDiv || y >= pd.nHeight - c.nBarY2 / nDiv || x < c.nBarX1 / nDiv ||
                                      x >= pd.nWidth - c.nBarX2 / nDiv;
                    const uint8_t byGot = vecDst[pd.nOffset + size_t(y) * size_t(pd.nWidth) + size_t(x)];
                    if (byGot != (bBar ? byBar : byPicture))
                        QFAIL(qPrintable(QString("%1x%2 plane %3 (%4,%5): %6")
                                             .arg(c.nSrcW).arg(c.nSrcH).arg(k).arg(x).arg(y).arg(byGot)));
                }
        }
    }
}

void tst_DownSample::Refused_data()
{
    QTest::addColumn<int>("nSrcW");
    QTest::addColumn<int>("nSrcH");
    QTest::addColumn<int>("nDstW");
    QTest::addColumn<int>("nDstH");
    QTest::addColumn<bool>("bNullSrc");
    QTest::addColumn<bool>("bNullDst");

    QTest::newRow("source width 98") << 98 << 64 << 96 << 64 << false << false;
    QTest::newRow("source height 66") << 96 << 66 << 96 << 64 << false << false;
    QTest::newRow("destination width 94") << 192 << 128 << 94 << 64 << false << false;
    QTest::newRow("destination height 62") << 192 << 128 << 96 << 62 << false << false;
    QTest::newRow("64x48 source") << 64 << 48 << 96 << 64 << false << false;
    QTest::newRow("destination wider") << 96 << 128 << 128 << 64 << false << false;
    QTest::newRow("destination taller") << 128 << 64 << 96 << 68 << false << false;
    QTest::newRow("null source") << 704 << 576 << 96 << 64 << true << false;
    QTest::newRow("null destination") << 704 << 576 << 96 << 64 << false << true;
    // Zero is a multiple of 4 but no size: the scale would divide by it.
    QTest::newRow("zero destination") << 96 << 64 << 0 << 0 << false << false;
    QTest::newRow("zero destination height") << 96 << 64 << 96 << 0 << false << false;
    QTest::newRow("zero source") << 0 << 0 << 0 << 0 << false << false;
    QTest::newRow("negative destination") << 96 << 64 << -4 << -4 << false << false;
    QTest::newRow("negative source") << -96 << -64 << -96 << -64 << false << false;
}

void tst_DownSample::Refused()
{
    QFETCH(int, nSrcW);
    QFETCH(int, nSrcH);
    QFETCH(int, nDstW);
    QFETCH(int, nDstH);
    QFETCH(bool, bNullSrc);
    QFETCH(bool, bNullDst);

    std::vector<uint8_t> vecSrc = MakeSource(std::max(nSrcW, 0), std::max(nSrcH, 0));
    // Room for a 96 x 64 frame whatever the sizes asked, so that a write would be seen, not crash.
    std::vector<uint8_t> vecDst(96 * 64 * 3 / 2 + kGuard, kUnwritten);
    QCOMPARE(Run(bNullSrc ? nullptr : &vecSrc, nSrcW, nSrcH, bNullDst ? nullptr : &vecDst, nDstW, nDstH),
             int(0x80000000u));
    QVERIFY(std::all_of(vecDst.begin(), vecDst.end(), [](uint8_t b) { return b == kUnwritten; }));
}

void tst_DownSample::NullParam()
{
    QCOMPARE(CORVDS_DownSmpOneFrame(nullptr), CORVDS_ERROR);
}

QTEST_GUILESS_MAIN(tst_DownSample)
#include "tst_downsample.moc"
