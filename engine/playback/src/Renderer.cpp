/*
 * Turns decoded frames into pictures for display, and holds helpers that blend two frames, pack
 * one as YV12 and allocate large buffers. Render carries a frame through crop, scale to BGRA,
 * rotation, colour matrix and opaque alpha, in that order, while Black fills the same output
 * buffer without a source. Both hand out a pointer into m_vecOut, so a picture lasts only until
 * the next Render or Black on that renderer, or its destruction. The scaler context is kept
 * between calls and rebuilt when sizes, format or filter change. The free functions share no state
 * with the renderer; PackYv12 keeps its scaler in a pointer supplied by the caller.
 */
#include "engine/playback/src/Renderer.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace kestra {

CRenderer::~CRenderer()
{
    // Accepts null, which is what m_pSws holds after a context could not be created.
    sws_freeContext(m_pSws);
}

namespace {

// The region in source (unrotated) coordinates for a region given in rotated coordinates.
KESTRA_RECT RegionInSource(const DisplaySettings &set, int nW, int nH)
{
    // A quarter turn swaps width and height, so the region is clamped against the rotated size
    // before it is mapped back.
    const bool bQuarter = set.nRotate == 0 || set.nRotate == 1;
    const int nRw = bQuarter ? nH : nW, nRh = bQuarter ? nW : nH;
    KESTRA_RECT r{0, 0, nRw, nRh};
    if (set.bRegion) {
        r.left = std::clamp(set.rcRegion.left, 0, nRw);
        r.right = std::clamp(set.rcRegion.right, 0, nRw);
        r.top = std::clamp(set.rcRegion.top, 0, nRh);
        r.bottom = std::clamp(set.rcRegion.bottom, 0, nRh);
        // A region that is inverted, or empty once clamped (wholly outside the picture), falls
        // back to the whole picture instead of failing.
        if (r.right <= r.left || r.bottom <= r.top)
            r = KESTRA_RECT{0, 0, nRw, nRh};
    }
    // Right and bottom are exclusive, so H-1-x' becomes nH - right for the new top. With a
    // 1920x1080 source turned clockwise, region (0, 0, 100, 200) maps to left 0, top 980, right
    // 200, bottom 1080: the source's lower left corner.
    switch (set.nRotate) {
    case 1:   // clockwise: rotated (x', y') shows source (y', H-1-x')
        return KESTRA_RECT{r.top, nH - r.right, r.bottom, nH - r.left};
    case 0:   // counter-clockwise: rotated (x', y') shows source (W-1-y', x')
        return KESTRA_RECT{nW - r.bottom, r.left, nW - r.top, r.right};
    case 2:
        return KESTRA_RECT{nW - r.right, nH - r.bottom, nW - r.left, nH - r.top};
    default:
        return r;
    }
}

// Walks the output and fetches each pixel from its source position, so pIn and pOut must be
// different buffers, both without row padding. Clockwise from 3x2, the output is 2x3 and its pixel
// (0, 0) comes from source (0, 1), the bottom left.
void Rotate(const uint32_t *pIn, int nInW, int nInH, int nRotate, uint32_t *pOut)
{
    const int nOutW = (nRotate == 2) ? nInW : nInH;
    const int nOutH = (nRotate == 2) ? nInH : nInW;
    for (int y = 0; y < nOutH; ++y) {
        uint32_t *pRow = pOut + size_t(y) * size_t(nOutW);
        for (int x = 0; x < nOutW; ++x) {
            int sx, sy;
            if (nRotate == 2) {
                sx = nInW - 1 - x;
                sy = nInH - 1 - y;
            } else if (nRotate == 1) {
                sx = y;
                sy = nInH - 1 - x;
            } else {
                sx = nInW - 1 - y;
                sy = x;
            }
            pRow[x] = pIn[size_t(sy) * size_t(nInW) + size_t(sx)];
        }
    }
}

// Brightness, contrast, saturation and hue, each 0..128 with 64 neutral, as one RGB matrix.
void ApplyColour(uint8_t *pBgra, size_t nPixels, const DisplaySettings &set)
{
    // Neutral 64 gives offset 0, contrast 1, saturation 1 and angle 0, which makes the matrix the
    // identity. Brightness 74 adds 20 levels; hue runs from -180 to +180 degrees.
    const double dOff = (set.nBrightness - 64) * 2.0;
    const double dC = set.nContrast / 64.0;
    const double dS = set.nSaturation / 64.0;
    const double dH = (set.nHue - 64) / 64.0 * M_PI;
    // RGB -> (Y, U=B-Y, V=R-Y); Y' = (Y-128)c + 128 + off; (U', V') = s * rotate(h) * (U, V).
    const double kr = 0.299, kg = 0.587, kb = 0.114;
    // Saturation is folded into the rotation terms, so 0 removes all colour difference and leaves
    // grey.
    const double ch = std::cos(dH) * dS, sh = std::sin(dH) * dS;
    double m[3][3];
    double o[3];
    // Rows: output R, G, B as functions of input R, G, B.
    const double yr = kr * dC, yg = kg * dC, yb = kb * dC;
    // Contrast pivots on mid grey: at setting 128 (c = 2) the constant is -128, so level 128 stays
    // 128 while 100 becomes 72.
    const double y0 = 128.0 - 128.0 * dC + dOff;
    // U = -kr R - kg G + (1-kb) B ; V = (1-kr) R - kg G - kb B
    const double ur = -kr, ug = -kg, ub = 1 - kb, vr = 1 - kr, vg = -kg, vb = -kb;
    const double u2r = ch * ur - sh * vr, u2g = ch * ug - sh * vg, u2b = ch * ub - sh * vb;
    const double v2r = sh * ur + ch * vr, v2g = sh * ug + ch * vg, v2b = sh * ub + ch * vb;
    // R' = Y' + V'; B' = Y' + U'; G' = (Y' - kr R' - kb B') / kg
    for (int i = 0; i < 3; ++i) {
        const double yv[3] = {yr, yg, yb};
        const double uv[3] = {u2r, u2g, u2b};
        const double vv[3] = {v2r, v2g, v2b};
        m[0][i] = yv[i] + vv[i];
        m[2][i] = yv[i] + uv[i];
        // Green is solved from the luma equation, so it must come after rows 0 and 2 of the same
        // column.
        m[1][i] = (yv[i] - kr * m[0][i] - kb * m[2][i]) / kg;
    }
    o[0] = y0;
    o[2] = y0;
    o[1] = (y0 - kr * o[0] - kb * o[2]) / kg;
    // 16.16 fixed point keeps the pixel loop in integers. With settings in 0..128 the sums stay
    // well inside 32 bits; the 32768 added below rounds to nearest.
    int aM[3][3], aO[3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            aM[r][c] = int(std::lround(m[r][c] * 65536.0));
        aO[r] = int(std::lround(o[r] * 65536.0));
    }
    for (size_t i = 0; i < nPixels; ++i) {
        uint8_t *p = pBgra + i * 4;
        const int b = p[0], g = p[1], r = p[2];
        const int nr = (aM[0][0] * r + aM[0][1] * g + aM[0][2] * b + aO[0] + 32768) >> 16;
        const int ng = (aM[1][0] * r + aM[1][1] * g + aM[1][2] * b + aO[1] + 32768) >> 16;
        const int nb = (aM[2][0] * r + aM[2][1] * g + aM[2][2] * b + aO[2] + 32768) >> 16;
        p[0] = uint8_t(std::clamp(nb, 0, 255));
        p[1] = uint8_t(std::clamp(ng, 0, 255));
        p[2] = uint8_t(std::clamp(nr, 0, 255));
    }
}

} // namespace

bool CRenderer::Render(const AVFrame *pSrc, const DisplaySettings &set, int nWidth, int nHeight, KESTRA_PICTURE *pOut)
{
    // The size cap keeps the buffer at 1 GiB or less and the row stride within an int.
    if (!pSrc || nWidth <= 0 || nHeight <= 0 || nWidth > 16384 || nHeight > 16384)
        return false;
    const AVPixFmtDescriptor *pDesc = av_pix_fmt_desc_get(AVPixelFormat(pSrc->format));
    // Hardware surfaces have no planes in ordinary memory for swscale to read.
    if (!pDesc || (pDesc->flags & AV_PIX_FMT_FLAG_HWACCEL))
        return false;
    KESTRA_RECT rc = RegionInSource(set, pSrc->width, pSrc->height);
    const uint8_t *aData[4] = {};
    int aLines[4] = {};
    if (pDesc->flags & AV_PIX_FMT_FLAG_PLANAR) {
        // Crop by moving the plane pointers; the origin snaps to the chroma grid.
        const int nSw = pDesc->log2_chroma_w, nSh = pDesc->log2_chroma_h;
        // With 4:2:0, left 101 becomes 100 while right stays, so the crop grows by a pixel rather
        // than shifting chroma against luma.
        rc.left &= ~((1 << nSw) - 1);
        rc.top &= ~((1 << nSh) - 1);
        for (int p = 0; p < 4 && pSrc->data[p]; ++p) {
            const bool bChroma = (p == 1 || p == 2);
            const int nX = bChroma ? rc.left >> nSw : rc.left;
            const int nY = bChroma ? rc.top >> nSh : rc.top;
            aData[p] = pSrc->data[p] + ptrdiff_t(nY) * pSrc->linesize[p] + ptrdiff_t(nX) * pDesc->comp[0].step;
            aLines[p] = pSrc->linesize[p];
        }
    } else {
        // Other formats are scaled whole, and rc is reset so that the map stored below matches
        // what is shown.
        rc = KESTRA_RECT{0, 0, pSrc->width, pSrc->height};
        for (int p = 0; p < 4; ++p) {
            aData[p] = pSrc->data[p];
            aLines[p] = pSrc->linesize[p];
        }
    }
    const int nCw = rc.right - rc.left, nCh = rc.bottom - rc.top;
    if (nCw <= 0 || nCh <= 0)
        return false;
    const bool bQuarter = set.nRotate == 0 || set.nRotate == 1;
    const bool bRotated = set.nRotate >= 0 && set.nRotate <= 2;
    // Size of the scaled picture before rotation: a 480x270 window with a quarter turn is scaled
    // to 270x480, then turned.
    const int nSw = bQuarter ? nHeight : nWidth, nShh = bQuarter ? nWidth : nHeight;
    // Shrinking both ways averages the source's area: as smooth as the bilinear filter widened to
    // the scale, for about two thirds of its work (1080p into a 480x270 window of a grid of
    // sixteen: 0.56 against 0.81 ms a picture, next to some 5 ms of decoding). Enlarging
    // interpolates.
    const int nFlags = nSw < nCw && nShh < nCh ? SWS_AREA : SWS_BILINEAR;
    // Returns the same context while all parameters match, so moving a region of constant size
    // costs no rebuild. On failure the old context is already freed, and the null stored here
    // keeps it from being used again.
    m_pSws = sws_getCachedContext(m_pSws, nCw, nCh, AVPixelFormat(pSrc->format), nSw, nShh, AV_PIX_FMT_BGRA, nFlags,
                                  nullptr, nullptr, nullptr);
    if (!m_pSws)
        return false;
    const size_t nBytes = size_t(nWidth) * size_t(nHeight) * 4;
    // May move the buffer, so an earlier picture can be invalid even if scaling then fails.
    m_vecOut.resize(nBytes);
    uint8_t *pScaleDst = m_vecOut.data();
    if (bRotated) {
        m_vecScaled.resize(nBytes);
        pScaleDst = m_vecScaled.data();
    }
    uint8_t *aDst[4] = {pScaleDst, nullptr, nullptr, nullptr};
    // Rows are packed without padding, as Rotate and the returned stride of nWidth * 4 both
    // require.
    int aDstLines[4] = {nSw * 4, 0, 0, 0};
    if (sws_scale(m_pSws, aData, aLines, 0, nCh, aDst, aDstLines) <= 0)
        return false;
    if (bRotated)
        Rotate(reinterpret_cast<const uint32_t *>(m_vecScaled.data()), nSw, nShh, set.nRotate,
               reinterpret_cast<uint32_t *>(m_vecOut.data()));
    if (!set.IsIdentityColour())
        ApplyColour(m_vecOut.data(), size_t(nWidth) * size_t(nHeight), set);
    // swscale leaves alpha at 255 for opaque sources; make sure of it.
    for (size_t i = 3; i < nBytes; i += 4)
        m_vecOut[i] = 255;
    *pOut = KESTRA_PICTURE{m_vecOut.data(), nWidth * 4, nWidth, nHeight};
    // Written only on success; rc is in source coordinates after snapping, and any rotation
    // outside 0..2 is stored as -1.
    m_map = PictureMap{rc, bRotated ? set.nRotate : -1, nWidth, nHeight};
    return true;
}

bool CRenderer::Black(int nWidth, int nHeight, KESTRA_PICTURE *pOut)
{
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 16384 || nHeight > 16384)
        return false;
    const size_t nBytes = size_t(nWidth) * size_t(nHeight) * 4;
    m_vecOut.assign(nBytes, 0);
    for (size_t i = 3; i < nBytes; i += 4)
        m_vecOut[i] = 255;
    *pOut = KESTRA_PICTURE{m_vecOut.data(), nWidth * 4, nWidth, nHeight};
    return true;
}

// Mixes two frames of equal size and format, with nWeight256 (0 to 256) as the share of pB.
// Samples 100 and 200 at weight 64 give (19200 + 12800 + 128) >> 8 = 125. pDst must be neither
// input, as it is emptied before they are read, and it loses its old content even if the
// allocation fails.
bool BlendFrames(const AVFrame *pA, const AVFrame *pB, int nWeight256, AVFrame *pDst)
{
    if (pA->width != pB->width || pA->height != pB->height || pA->format != pB->format)
        return false;
    const AVPixFmtDescriptor *pDesc = av_pix_fmt_desc_get(AVPixelFormat(pA->format));
    // The loop works on single bytes, so deeper samples are refused.
    if (!pDesc || !(pDesc->flags & AV_PIX_FMT_FLAG_PLANAR) || pDesc->comp[0].depth > 8)
        return false;
    av_frame_unref(pDst);
    pDst->format = pA->format;
    pDst->width = pA->width;
    pDst->height = pA->height;
    if (av_frame_get_buffer(pDst, 0) < 0)
        return false;
    // The weights add up to 256, so the result cannot exceed 255 and needs no clamp.
    const int wa = 256 - nWeight256, wb = nWeight256;
    for (int p = 0; p < 4 && pA->data[p]; ++p) {
        const bool bChroma = (p == 1 || p == 2);
        const int nW = bChroma ? AV_CEIL_RSHIFT(pA->width, pDesc->log2_chroma_w) : pA->width;
        const int nH = bChroma ? AV_CEIL_RSHIFT(pA->height, pDesc->log2_chroma_h) : pA->height;
        for (int y = 0; y < nH; ++y) {
            const uint8_t *a = pA->data[p] + ptrdiff_t(y) * pA->linesize[p];
            const uint8_t *b = pB->data[p] + ptrdiff_t(y) * pB->linesize[p];
            uint8_t *d = pDst->data[p] + ptrdiff_t(y) * pDst->linesize[p];
            for (int x = 0; x < nW; ++x)
                d[x] = uint8_t((a[x] * wa + b[x] * wb + 128) >> 8);
        }
    }
    // Timestamps and other properties come from pA whatever the weight.
    av_frame_copy_props(pDst, pA);
    return true;
}

namespace {
// Serves as threshold, alignment and rounding unit at once: 2 MiB.
constexpr size_t kHugePage = size_t(2) << 20;
} // namespace

// Small blocks come from operator new, larger ones from aligned_alloc, and both throw
// std::bad_alloc on failure. The block must go back through FreePicture with the same nBytes.
void *AllocatePicture(size_t nBytes)
{
    if (nBytes < kHugePage)
        return ::operator new(nBytes);
    // Rounding up would wrap around for sizes this close to SIZE_MAX.
    if (nBytes > SIZE_MAX - kHugePage)
        throw std::bad_alloc();
    // aligned_alloc wants a multiple of the alignment, and whole units keep the advice within this
    // block: 3110400 bytes become 4194304.
    const size_t nRounded = (nBytes + kHugePage - 1) & ~(kHugePage - 1);
    void *p = std::aligned_alloc(kHugePage, nRounded);
    if (!p)
        throw std::bad_alloc();
    madvise(p, nRounded, MADV_HUGEPAGE);   // advice only: without huge pages it stays 4 KB pages
    return p;
}

// Picks the deallocator from nBytes alone, so a size on the other side of the threshold would
// release memory through the wrong one.
void FreePicture(void *p, size_t nBytes) noexcept
{
    if (nBytes < kHugePage)
        ::operator delete(p);
    else
        std::free(p);
}

// Packs a frame as Y, then V, then U, without row padding. At 1920x1080, V starts at byte 2073600
// and U at 2592000, 3110400 in all. *ppSws is touched only when a conversion is needed; it may be
// replaced, and it stays with the caller to free. pOut is resized even when the result is false.
bool PackYv12(const AVFrame *pSrc, PictureBytes *pOut, SwsContext **ppSws)
{
    const int nW = pSrc->width, nH = pSrc->height;
    const int nCw = nW / 2, nCh = nH / 2;
    const size_t nY = size_t(nW) * size_t(nH), nC = size_t(nCw) * size_t(nCh);
    pOut->resize(nY + 2 * nC);
    uint8_t *pY = pOut->data(), *pV = pY + nY, *pU = pV + nC;
    const uint8_t *aSrc[4] = {pSrc->data[0], pSrc->data[1], pSrc->data[2], nullptr};
    int aLines[4] = {pSrc->linesize[0], pSrc->linesize[1], pSrc->linesize[2], 0};
    std::vector<uint8_t> vecTmp;
    // Both formats share the 4:2:0 plane layout and differ in value range, so either is copied
    // unchanged.
    if (pSrc->format != AV_PIX_FMT_YUV420P && pSrc->format != AV_PIX_FMT_YUVJ420P) {
        *ppSws = sws_getCachedContext(*ppSws, nW, nH, AVPixelFormat(pSrc->format), nW, nH, AV_PIX_FMT_YUV420P,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!*ppSws)
            return false;
        // swscale writes I420 planes (Y, U, V): hand it the YV12 slots with U and V swapped.
        uint8_t *aDst[4] = {pY, pU, pV, nullptr};
        int aDstLines[4] = {nW, nCw, nCw, 0};
        return sws_scale(*ppSws, aSrc, aLines, 0, nH, aDst, aDstLines) > 0;
    }
    // Copied row by row because the frame's line size may include padding.
    for (int y = 0; y < nH; ++y)
        std::memcpy(pY + size_t(y) * nW, aSrc[0] + ptrdiff_t(y) * aLines[0], size_t(nW));
    for (int y = 0; y < nCh; ++y) {
        std::memcpy(pU + size_t(y) * nCw, aSrc[1] + ptrdiff_t(y) * aLines[1], size_t(nCw));
        std::memcpy(pV + size_t(y) * nCw, aSrc[2] + ptrdiff_t(y) * aLines[2], size_t(nCw));
    }
    return true;
}

} // namespace kestra
