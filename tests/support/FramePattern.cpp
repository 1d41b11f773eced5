// The fixture picture and its reader.
//
// Geometry, in sixteenths of the frame's width (u) and height (v):
//   top half    v 0..8    16 bars, bar i at u i..i+1 carries bit 15-i: Y 235 for 1, Y 16 for 0
//   bottom half v 8..16   mid grey (Y 128) with the orientation mark:
//     white block  u 1..4, v 10..14   (bottom-left)
//     black block  u 5..7, v 11..13   (to the right of the white one)
// Everything is read in relative coordinates from the middle of each area, so the reader does not
// care about the scale, the aspect ratio, chroma subsampling, limited or full range, or the
// blurring and ringing that scaling and lossy coding leave near the edges.
#include "tests/support/MediaFixture.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fixture {

namespace {

constexpr uint8_t kWhiteY = 235;
constexpr uint8_t kBlackY = 16;
constexpr uint8_t kGreyY = 128;

// A sampled area reads as white, black or grey only when its mean is clearly on one side of
// mid-grey and it is flat; noise, a blurred edge or a half-covered area reads as none of them.
constexpr double kWhiteMin = 160.0;
constexpr double kBlackMax = 96.0;
constexpr double kFlatMaxStdDev = 40.0;

enum class Tone { White, Black, Grey, None };

struct Rect
{
    double u0, v0, u1, v1;   // upright frame, in sixteenths
};

constexpr Rect kWhiteInner{1.5, 10.5, 3.5, 13.5};
constexpr Rect kBlackInner{5.4, 11.4, 6.6, 12.6};
// The bottom half must be grey away from the mark: right of it, and between it and the bars.
constexpr Rect kGreyRight{8.5, 9.5, 15.5, 15.5};
constexpr Rect kGreyStrip{0.5, 8.4, 7.5, 9.5};

Rect BarCentre(int nBar)
{
    return Rect{nBar + 0.25, 1.6, nBar + 0.75, 6.4};
}

struct LumaView
{
    const uint8_t *pY;
    int nWidth;
    int nHeight;
    int nStride;
};

// Maps an upright-frame rectangle into the picture that was turned nRotation degrees clockwise.
void MapRect(const Rect &r, int nRotation, double *pX0, double *pY0, double *pX1, double *pY1)
{
    const double u0 = r.u0 / 16.0, u1 = r.u1 / 16.0, v0 = r.v0 / 16.0, v1 = r.v1 / 16.0;
    switch (nRotation) {
    case 90:  *pX0 = 1 - v1; *pX1 = 1 - v0; *pY0 = u0;     *pY1 = u1;     break;
    case 180: *pX0 = 1 - u1; *pX1 = 1 - u0; *pY0 = 1 - v1; *pY1 = 1 - v0; break;
    case 270: *pX0 = v0;     *pX1 = v1;     *pY0 = 1 - u1; *pY1 = 1 - u0; break;
    default:  *pX0 = u0;     *pX1 = u1;     *pY0 = v0;     *pY1 = v1;     break;
    }
}

Tone Classify(const LumaView &view, const Rect &r, int nRotation)
{
    double fx0, fy0, fx1, fy1;
    MapRect(r, nRotation, &fx0, &fy0, &fx1, &fy1);
    int x0 = int(std::floor(fx0 * view.nWidth + 0.5));
    int x1 = int(std::floor(fx1 * view.nWidth + 0.5));
    int y0 = int(std::floor(fy0 * view.nHeight + 0.5));
    int y1 = int(std::floor(fy1 * view.nHeight + 0.5));
    if (x1 <= x0)
        x1 = x0 + 1;
    if (y1 <= y0)
        y1 = y0 + 1;
    if (x0 < 0 || y0 < 0 || x1 > view.nWidth || y1 > view.nHeight)
        return Tone::None;

    // At most about 32 x 32 samples per area: enough for the mean and the flatness, and a reader
    // that costs the same on a 1080p sink picture as on a thumbnail (tests read every frame).
    const int nStepX = std::max(1, (x1 - x0) / 32);
    const int nStepY = std::max(1, (y1 - y0) / 32);
    double dSum = 0, dSumSq = 0, n = 0;
    for (int y = y0; y < y1; y += nStepY) {
        const uint8_t *pRow = view.pY + size_t(y) * size_t(view.nStride);
        for (int x = x0; x < x1; x += nStepX) {
            const double d = pRow[x];
            dSum += d;
            dSumSq += d * d;
            n += 1;
        }
    }
    const double dMean = dSum / n;
    const double dVar = dSumSq / n - dMean * dMean;
    if (dVar > kFlatMaxStdDev * kFlatMaxStdDev)
        return Tone::None;
    if (dMean >= kWhiteMin)
        return Tone::White;
    if (dMean <= kBlackMax)
        return Tone::Black;
    return Tone::Grey;
}

// The index when the picture, turned back by nRotation, is a whole upright fixture frame; else -1.
int ReadAt(const LumaView &view, int nRotation)
{
    if (Classify(view, kWhiteInner, nRotation) != Tone::White
        || Classify(view, kBlackInner, nRotation) != Tone::Black
        || Classify(view, kGreyRight, nRotation) != Tone::Grey
        || Classify(view, kGreyStrip, nRotation) != Tone::Grey)
        return -1;
    int nIndex = 0;
    for (int i = 0; i < 16; ++i) {
        const Tone t = Classify(view, BarCentre(i), nRotation);
        if (t == Tone::White)
            nIndex |= 1 << (15 - i);
        else if (t != Tone::Black)
            return -1;
    }
    return nIndex;
}

bool ViewUsable(const LumaView &view)
{
    // Below 16 pixels a bar or the black block is narrower than one pixel.
    return view.pY && view.nWidth >= 16 && view.nHeight >= 16 && view.nStride >= view.nWidth;
}

// Luma of any picture, one byte per pixel, so the QImage and the plane paths share one reader.
QImage ToLuma(const QImage &img)
{
    if (img.isNull())
        return QImage();
    return img.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

namespace {

// The picture has three kinds of row (bars, grey with the mark, plain grey): each is built once
// and copied, since fixtures at 1080p draw a few million pixels per second of video.
void DrawPattern(uint8_t *pY, int nWidth, int nHeight, int nStride, int nIndex, uint8_t nWhite, uint8_t nBlack,
                 uint8_t nGrey)
{
    if (!pY || nWidth <= 0 || nHeight <= 0 || nStride < nWidth)
        return;
    const size_t w = size_t(nWidth);
    std::vector<uint8_t> vecBars(w), vecMarkWhite(w, nGrey), vecMarkBoth(w, nGrey), vecGrey(w, nGrey);
    const auto span = [nWidth](int a) { return size_t((a * nWidth + 15) / 16); };   // first x with x*16 >= a*w
    for (size_t x = 0; x < w; ++x) {
        const int nBar = std::min(15, int(x * 16 / w));
        vecBars[x] = (nIndex >> (15 - nBar)) & 1 ? nWhite : nBlack;
    }
    std::fill(vecMarkWhite.begin() + long(span(1)), vecMarkWhite.begin() + long(span(4)), nWhite);
    vecMarkBoth = vecMarkWhite;
    std::fill(vecMarkBoth.begin() + long(span(5)), vecMarkBoth.begin() + long(span(7)), nBlack);
    const auto inRows = [nHeight](int y, int a, int b) { return y * 16 >= a * nHeight && y * 16 < b * nHeight; };
    for (int y = 0; y < nHeight; ++y) {
        const std::vector<uint8_t> *pRow = &vecGrey;
        if (y * 2 < nHeight)
            pRow = &vecBars;
        else if (inRows(y, 11, 13))
            pRow = &vecMarkBoth;
        else if (inRows(y, 10, 14))
            pRow = &vecMarkWhite;
        std::memcpy(pY + size_t(y) * size_t(nStride), pRow->data(), w);
    }
}

} // namespace

void DrawFrameY(uint8_t *pY, int nWidth, int nHeight, int nStride, int nIndex)
{
    DrawPattern(pY, nWidth, nHeight, nStride, nIndex, kWhiteY, kBlackY, kGreyY);
}

std::vector<uint8_t> MakeFrameYV12(int nIndex, int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0 || nWidth % 2 || nHeight % 2)
        return {};
    std::vector<uint8_t> buf(size_t(nWidth) * size_t(nHeight) * 3 / 2, 128);
    DrawFrameY(buf.data(), nWidth, nHeight, nWidth, nIndex);
    return buf;
}

QImage MakeFrameImage(int nIndex, int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0)
        return QImage();
    // As a decoder's RGB output shows the limited-range frame: 235 -> 255, 16 -> 0, 128 -> 130.
    QImage img(nWidth, nHeight, QImage::Format_Grayscale8);
    DrawPattern(img.bits(), nWidth, nHeight, int(img.bytesPerLine()), nIndex, 255, 0, 130);
    return img.convertToFormat(QImage::Format_RGB32);
}

int ReadFrameIndexY(const uint8_t *pY, int nWidth, int nHeight, int nStride)
{
    const LumaView view{pY, nWidth, nHeight, nStride};
    if (!ViewUsable(view))
        return -1;
    return ReadAt(view, 0);
}

int ReadFrameIndex(const QImage &img)
{
    const QImage imgY = ToLuma(img);
    if (imgY.isNull())
        return -1;
    return ReadFrameIndexY(imgY.constBits(), imgY.width(), imgY.height(), int(imgY.bytesPerLine()));
}

int ReadRotation(const QImage &img)
{
    const QImage imgY = ToLuma(img);
    if (imgY.isNull())
        return -1;
    const LumaView view{imgY.constBits(), imgY.width(), imgY.height(), int(imgY.bytesPerLine())};
    if (!ViewUsable(view))
        return -1;
    for (int nRotation : {0, 90, 180, 270}) {
        if (ReadAt(view, nRotation) >= 0)
            return nRotation;
    }
    return -1;
}

} // namespace fixture
