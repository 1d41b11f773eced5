#include "playback/DownSample.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned char kBlackY = 0;
constexpr unsigned char kBlackChroma = 128;

// Offsets are computed in size_t and the fixed-point accumulators in 64 bits: a large source times
// 1024 no longer fits an int.
using Offset = std::ptrdiff_t;

struct Planes
{
    const unsigned char *pSrc[3];
    unsigned char *pDst[3];
};

Planes PlanesOf(const DownSmpParam &p)
{
    const Offset nSrcY = Offset(p.nSrcWidth) * p.nSrcHeight;
    const Offset nDstY = Offset(p.nDstWidth) * p.nDstHeight;
    return Planes{{p.pSrc, p.pSrc + nSrcY, p.pSrc + nSrcY + nSrcY / 4},
                  {p.pDst, p.pDst + nDstY, p.pDst + nDstY + nDstY / 4}};
}

// Scale x is in source pixels per output pixel (at least 1). Output row i reads source row
// off + i * x and output column j averages source columns j * x and j * x + off, where
// off = trunc(x / 2): the two reads lie half a step apart inside one step's span.
void DownSmpScalePlane(unsigned char *pDst, const unsigned char *pSrc, int nOutCols, int nOutRows, int nDstStride,
                       int nSrcStride, float fScale)
{
    const int64_t nStep = int64_t(fScale * 1024.0f);
    const Offset nOff = Offset(fScale * 0.5f);
    const unsigned char *pBase = pSrc + nOff * nSrcStride;
    int64_t nRowAcc = 0;
    for (int i = 0; i < nOutRows; ++i, nRowAcc += nStep) {
        const unsigned char *pRow = pBase + Offset(nRowAcc >> 10) * nSrcStride;
        unsigned char *pOut = pDst + Offset(i) * nDstStride;
        int64_t nColAcc = 0;
        for (int j = 0; j < nOutCols; ++j, nColAcc += nStep) {
            const unsigned char *pPix = pRow + Offset(nColAcc >> 10);
            pOut[j] = static_cast<unsigned char>((unsigned(pPix[0]) + unsigned(pPix[nOff]) + 1u) >> 1);
        }
    }
}

void DownSmpFillRows(unsigned char *pPlane, int nRows, int nWidth, unsigned char byValue)
{
    if (nRows > 0)
        std::memset(pPlane, byValue, size_t(nRows) * size_t(nWidth));
}

void DownSmpFillColumns(unsigned char *pPlane, int nRows, int nStride, int nCols, unsigned char byValue)
{
    if (nCols <= 0)
        return;
    for (int i = 0; i < nRows; ++i)
        std::memset(pPlane + Offset(i) * nStride, byValue, size_t(nCols));
}

// Bars above and below.
void DownSmpFitWidth(const DownSmpParam &p)
{
    const int nSrcW = p.nSrcWidth, nSrcH = p.nSrcHeight, nDstW = p.nDstWidth, nDstH = p.nDstHeight;
    const float fW = float(nSrcW);
    const float fScale = fW / float(nDstW);
    const float fAspect = fW / float(nSrcH);
    // The picture height is divided in double precision, as the clip pictures have always been
    // made: a 1920 x 1080 source gives 53 rows (a single-precision quotient would round to 54).
    int nPicRows = int(double(nDstW) / double(fAspect));
    if (int64_t(nSrcH) * nDstW == int64_t(nDstH) * nSrcW)
        nPicRows = nDstH;
    nPicRows = std::clamp(nPicRows, 0, nDstH);
    const int nTop = int(unsigned(nDstH - nPicRows) >> 1) & ~1;
    const int nRows = nPicRows & ~1;
    const int nBottom = nDstH - nTop - nRows;
    const int nChromaW = nDstW / 2;
    const Planes pl = PlanesOf(p);

    DownSmpFillRows(pl.pDst[0], nTop, nDstW, kBlackY);
    if (nTop > 1) {
        DownSmpFillRows(pl.pDst[1], nTop / 2, nChromaW, kBlackChroma);
        DownSmpFillRows(pl.pDst[2], nTop / 2, nChromaW, kBlackChroma);
    }
    DownSmpScalePlane(pl.pDst[0] + Offset(nTop) * nDstW, pl.pSrc[0], nDstW, nRows, nDstW, nSrcW, fScale);
    for (int k = 1; k <= 2; ++k)
        DownSmpScalePlane(pl.pDst[k] + Offset(nTop / 2) * nChromaW, pl.pSrc[k], nChromaW, nRows / 2, nChromaW,
                          nSrcW / 2, fScale);
    DownSmpFillRows(pl.pDst[0] + Offset(nTop + nRows) * nDstW, nBottom, nDstW, kBlackY);
    for (int k = 1; k <= 2; ++k)
        DownSmpFillRows(pl.pDst[k] + Offset(nDstH / 2 - nBottom / 2) * nChromaW, nBottom / 2, nChromaW,
                        kBlackChroma);
}

// Bars left and right.
void DownSmpFitHeight(const DownSmpParam &p)
{
    const int nSrcW = p.nSrcWidth, nSrcH = p.nSrcHeight, nDstW = p.nDstWidth, nDstH = p.nDstHeight;
    const float fH = float(nSrcH);
    const float fScale = fH / float(nDstH);
    const float fAspect = float(nSrcW) / fH;
    const int nPicCols = std::clamp(int(double(fAspect) * double(nDstH)), 0, nDstW);
    const int nLeft = int(unsigned(nDstW - nPicCols) >> 1) & ~1;
    const int nCols = nPicCols & ~1;
    const int nRight = nDstW - nLeft - nCols;
    const int nChromaW = nDstW / 2, nChromaH = nDstH / 2;
    const Planes pl = PlanesOf(p);

    DownSmpFillColumns(pl.pDst[0], nDstH, nDstW, nLeft, kBlackY);
    for (int k = 1; k <= 2; ++k)
        DownSmpFillColumns(pl.pDst[k], nChromaH, nChromaW, nLeft / 2, kBlackChroma);
    DownSmpScalePlane(pl.pDst[0] + nLeft, pl.pSrc[0], nCols, nDstH, nDstW, nSrcW, fScale);
    for (int k = 1; k <= 2; ++k)
        DownSmpScalePlane(pl.pDst[k] + int(unsigned(nDstW - nPicCols) >> 2), pl.pSrc[k], nCols / 2, nChromaH,
                          nChromaW, nSrcW / 2, fScale);
    DownSmpFillColumns(pl.pDst[0] + nLeft + nCols, nDstH, nDstW, nRight, kBlackY);
    for (int k = 1; k <= 2; ++k)
        DownSmpFillColumns(pl.pDst[k] + (nChromaW - nRight / 2), nChromaH, nChromaW, nRight / 2, kBlackChroma);
}

bool SizeOk(int n) { return n > 0 && n % 4 == 0; }

} // namespace

int CORVDS_DownSmpOneFrame(DownSmpParam *pParam)
{
    if (!pParam || !pParam->pSrc || !pParam->pDst)
        return CORVDS_ERROR;
    const DownSmpParam &p = *pParam;
    // A size of 0 passes the multiple-of-4 test but would divide by zero below.
    if (!SizeOk(p.nSrcWidth) || !SizeOk(p.nSrcHeight) || !SizeOk(p.nDstWidth) || !SizeOk(p.nDstHeight))
        return CORVDS_ERROR;
    if (p.nDstWidth > p.nSrcWidth || p.nDstHeight > p.nSrcHeight)
        return CORVDS_ERROR;
    const float fFitW = float(p.nSrcWidth) / float(p.nDstWidth);
    const float fFitH = float(p.nSrcHeight) / float(p.nDstHeight);
    if (fFitH <= fFitW)
        DownSmpFitWidth(p);
    else
        DownSmpFitHeight(p);
    return CORVDS_OK;
}
