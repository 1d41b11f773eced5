/*
 * Turns packets of the overlay track into timed cues and paints those active at a given time onto
 * a BGRA picture. AddOverlaySample parses a packet and hands the cue to COverlayTrack::Add, which
 * keeps three parallel vectors in step; Active reads them to pick the cues for DrawOverlays.
 * PictureMap converts each shape from decoded-picture to sink coordinates, and CCanvas clips all
 * painting to the picture. Active gives out pointers into the track, so they must be used before
 * the next Add, which may move the cues.
 */
#include "engine/playback/src/Overlay.h"

#include "engine/playback/src/MediaInput.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestra {

using lumivue::OverlayCue;
using lumivue::OverlayKind;
using lumivue::OverlayShape;

namespace {

// The end of an open-ended cue with no later cue yet; it exceeds any real time, so the cue stays
// active until Add shortens it.
constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();

// Order matters: the same shapes listed differently count as different. Times are left to the
// caller.
bool SameShapes(const std::vector<OverlayShape> &a, const std::vector<OverlayShape> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const OverlayShape &x = a[i], &y = b[i];
        if (x.eType != y.eType || x.eKind != y.eKind || x.x != y.x || x.y != y.y || x.w != y.w || x.h != y.h ||
            x.strText != y.strText)
            return false;
    }
    return true;
}

} // namespace

void COverlayTrack::Add(OverlayCue &&cue, bool bOpenEnd)
{
    if (m_vecCues.size() >= kMaxCues)
        return;
    // The first cue starting no earlier than the new one. The scan from here covers only equal
    // starts and leaves it behind them, so cues with the same start keep their order of arrival.
    auto itFirst = std::lower_bound(m_vecCues.begin(), m_vecCues.end(), cue.nStartMs,
                                    [](const OverlayCue &c, int64_t n) { return c.nStartMs < n; });
    auto it = itFirst;
    for (; it != m_vecCues.end() && it->nStartMs == cue.nStartMs; ++it)
        if (SameShapes(it->vecShapes, cue.vecShapes))
            return;
    const size_t i = size_t(it - m_vecCues.begin());
    // Cues may arrive out of order, so a later one can already be here: with cues at 0 (open) and
    // 5000, an open cue at 2000 gets the end 5000, and the cue at 0 is then shortened to 2000.
    if (bOpenEnd)
        cue.nEndMs = i < m_vecCues.size() ? m_vecCues[i].nStartMs : kNoEnd;
    m_vecCues.insert(it, std::move(cue));
    m_vecOpenEnd.insert(m_vecOpenEnd.begin() + ptrdiff_t(i), bOpenEnd);
    // An open-ended cue before this one ends where this one starts.
    if (i > 0 && m_vecOpenEnd[i - 1])
        m_vecCues[i - 1].nEndMs = m_vecCues[i].nStartMs;
    m_vecMaxEnd.resize(m_vecCues.size());
    // The running maximum is rebuilt from the cue before the new one, since that cue's end may
    // just have changed and everything behind it has shifted by one place.
    for (size_t k = i > 0 ? i - 1 : 0; k < m_vecCues.size(); ++k)
        m_vecMaxEnd[k] = std::max(k > 0 ? m_vecMaxEnd[k - 1] : std::numeric_limits<int64_t>::min(), m_vecCues[k].nEndMs);
}

void COverlayTrack::Active(int64_t nMs, std::vector<const OverlayCue *> *pOut) const
{
    pOut->clear();
    auto it = std::upper_bound(m_vecCues.begin(), m_vecCues.end(), nMs,
                               [](int64_t n, const OverlayCue &c) { return n < c.nStartMs; });
    // Walks back from the last cue started by nMs. The running maximum never falls along the
    // vector, so once it is at or below nMs no earlier cue can still be showing. With cues 0-1000,
    // 200-300 and 400-500 at time 600, the maximum stays 1000, so the walk passes the two ended
    // cues and finds the first.
    for (size_t i = size_t(it - m_vecCues.begin()); i > 0 && m_vecMaxEnd[i - 1] > nMs; --i)
        if (m_vecCues[i - 1].nEndMs > nMs && !m_vecCues[i - 1].vecShapes.empty())
            pOut->push_back(&m_vecCues[i - 1]);
    std::reverse(pOut->begin(), pOut->end());
}

void AddOverlaySample(const CMediaInput &in, const AVPacket *pPkt, COverlayTrack *pTrack)
{
    const AVStream *pSt = in.OverlayStream();
    if (!pSt || pPkt->stream_index != pSt->index || pPkt->pts == AV_NOPTS_VALUE)
        return;
    std::string strText;
    const auto eCodec = pSt->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT ? lumivue::CueCodec::MovText
                                                                         : lumivue::CueCodec::PlainText;
    // A negative size is raised to 0 first, as the conversion to size_t would make it huge.
    if (!lumivue::CueTextFromSample(eCodec, pPkt->data, size_t(std::max(0, pPkt->size)), &strText))
        return;
    OverlayCue cue;
    cue.nStartMs = in.StreamTimeToMs(pSt, pPkt->pts);
    // Without a duration the end is left to Add, which takes it from the next cue's start.
    const bool bOpenEnd = pPkt->duration <= 0;
    if (!bOpenEnd)
        cue.nEndMs = cue.nStartMs + av_rescale_q(pPkt->duration, pSt->time_base, AVRational{1, 1000});
    // A cue without shapes is still added: it ends an open-ended cue before it, while Active
    // leaves it out.
    cue.vecShapes = lumivue::ParseOverlayCue(strText);
    pTrack->Add(std::move(cue), bOpenEnd);
}

// The point is made relative to the crop, turned, then scaled to the sink; quarter turns swap the
// sides it is scaled by. For a 1920x1080 source turned counter-clockwise into a 540x960 sink, the
// corner (0, 0) becomes (0, 1920) and lands at (0, 960), the bottom left.
void PictureMap::Map(double x, double y, double *pX, double *pY) const
{
    const double cw = rcSrc.right - rcSrc.left, ch = rcSrc.bottom - rcSrc.top;
    const double cx = x - rcSrc.left, cy = y - rcSrc.top;
    double rx = cx, ry = cy, rw = cw, rh = ch;
    switch (nRotate) {
    case 0:   // counter-clockwise
        rx = cy;
        ry = cw - cx;
        rw = ch;
        rh = cw;
        break;
    case 1:   // clockwise
        rx = ch - cy;
        ry = cx;
        rw = ch;
        rh = cw;
        break;
    case 2:
        rx = cw - cx;
        ry = ch - cy;
        break;
    default:
        break;
    }
    *pX = rw > 0 ? rx * nSinkW / rw : 0;
    *pY = rh > 0 ? ry * nSinkH / rh : 0;
}

// Uses the sides as they are after rotation, as Map does. An empty source gives 1.0, which avoids
// a division by zero.
double PictureMap::Scale() const
{
    const bool bQuarter = nRotate == 0 || nRotate == 1;
    const double rw = bQuarter ? rcSrc.bottom - rcSrc.top : rcSrc.right - rcSrc.left;
    const double rh = bQuarter ? rcSrc.right - rcSrc.left : rcSrc.bottom - rcSrc.top;
    if (rw <= 0 || rh <= 0)
        return 1.0;
    return std::min(nSinkW / rw, nSinkH / rh);
}

namespace {

struct Bgr
{
    uint8_t b, g, r;
};

constexpr Bgr kMotionColour{0, 0, 255};       // red
constexpr Bgr kAnalysisRect{0, 255, 0};       // green
constexpr Bgr kAnalysisLine{0, 255, 255};     // yellow
constexpr Bgr kTextColour{255, 255, 255};
constexpr Bgr kTextBack{0, 0, 0};
constexpr int kStroke = 2;                    // sink pixels

// Keeps a reference to the picture, which must outlive the canvas.
class CCanvas
{
public:
    explicit CCanvas(const KESTRA_PICTURE &pic) : m_pic(pic) {}

    // [x0, x1) x [y0, y1), clipped to the picture.
    void Fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Bgr c) const
    {
        x0 = std::max<int64_t>(x0, 0);
        y0 = std::max<int64_t>(y0, 0);
        x1 = std::min<int64_t>(x1, m_pic.nWidth);
        y1 = std::min<int64_t>(y1, m_pic.nHeight);
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t *p = m_pic.pBgra + ptrdiff_t(y) * m_pic.nStride + ptrdiff_t(x0) * 4;
            for (int64_t x = x0; x < x1; ++x, p += 4) {
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
                p[3] = 255;
            }
        }
    }
    void Outline(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Bgr c) const
    {
        // At 4 pixels or less the opposite borders would touch or overlap, so the whole box is
        // filled.
        if (x1 - x0 <= 2 * kStroke || y1 - y0 <= 2 * kStroke) {
            Fill(x0, y0, x1, y1, c);
            return;
        }
        Fill(x0, y0, x1, y0 + kStroke, c);
        Fill(x0, y1 - kStroke, x1, y1, c);
        // The side bars run between the top and bottom bars, so no pixel is painted twice.
        Fill(x0, y0 + kStroke, x0 + kStroke, y1 - kStroke, c);
        Fill(x1 - kStroke, y0 + kStroke, x1, y1 - kStroke, c);
    }
    // A line kStroke wide: a square brush stepped along the longer axis.
    void Line(double ax, double ay, double bx, double by, Bgr c) const
    {
        // Clipped to the picture first (Liang-Barsky), so the steps depend on the picture size
        // only, however far outside the ends lie.
        double t0 = 0.0, t1 = 1.0;
        const double dx0 = bx - ax, dy0 = by - ay;
        const double aP[4] = {-dx0, dx0, -dy0, dy0};
        // The bounds are widened by the stroke, so a line just outside the edge still shows the
        // part of its brush that reaches in. In a picture 100 wide, a level line from x = -1000 to
        // 1000 is cut to -2 to 102: about 104 steps instead of 2000.
        const double aQ[4] = {ax + kStroke, m_pic.nWidth + kStroke - ax, ay + kStroke, m_pic.nHeight + kStroke - ay};
        for (int k = 0; k < 4; ++k) {
            // Parallel to this edge: the line is either wholly outside it or not limited by it.
            if (aP[k] == 0.0) {
                if (aQ[k] < 0)
                    return;
                continue;
            }
            const double t = aQ[k] / aP[k];
            if (aP[k] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            if (t0 > t1)
                return;
        }
        const double sx = ax + dx0 * t0, sy = ay + dy0 * t0;
        const double dx = dx0 * (t1 - t0), dy = dy0 * (t1 - t0);
        ax = sx;
        ay = sy;
        // Steps are at most one pixel apart on either axis, so the two-pixel brush leaves no gaps.
        // A line of no length still paints one square.
        const int nSteps = int(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
        for (int i = 0; i <= nSteps; ++i) {
            const double t = nSteps > 0 ? double(i) / nSteps : 0.0;
            const int64_t x = std::llround(ax + dx * t) - kStroke / 2, y = std::llround(ay + dy * t) - kStroke / 2;
            Fill(x, y, x + kStroke, y + kStroke, c);
        }
    }
    int Width() const { return m_pic.nWidth; }
    int Height() const { return m_pic.nHeight; }

private:
    const KESTRA_PICTURE &m_pic;
};

void DrawText(const CCanvas &cv, const OverlayShape &sh, const PictureMap &map)
{
    double X = 0, Y = 0;
    map.Map(sh.x, sh.y, &X, &Y);
    // A font pixel is two picture pixels, scaled with the picture; at least one sink pixel.
    const int g = std::max(1, int(std::lround(2.0 * map.Scale())));
    const int64_t x0 = std::llround(X), y0 = std::llround(Y);
    // A cell is five glyph columns and one blank; the box adds a blank column at the left and a
    // blank row above and below the seven glyph rows. Three characters at g = 2 take 38 by 18
    // pixels.
    const int64_t nCell = 6 * int64_t(g);
    const int64_t nW = nCell * int64_t(sh.strText.size()) + g, nH = 9 * int64_t(g);
    if (x0 >= cv.Width() || y0 >= cv.Height() || x0 + nW <= 0 || y0 + nH <= 0)
        return;
    cv.Fill(x0, y0, x0 + nW, y0 + nH, kTextBack);
    for (size_t k = 0; k < sh.strText.size(); ++k) {
        // Cells only move right, so the first one past the edge ends the text, however long it is.
        const int64_t gx = x0 + g + int64_t(k) * nCell;
        if (gx >= cv.Width())
            break;
        const uint8_t *pRows = OverlayGlyph(sh.strText[k]);
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if (pRows[r] & (0x10 >> col))
                    cv.Fill(gx + col * g, y0 + g + r * g, gx + (col + 1) * g, y0 + g + (r + 1) * g, kTextColour);
    }
}

} // namespace

void DrawOverlays(const KESTRA_PICTURE &pic, const std::vector<const OverlayCue *> &vecCues, int nFlags,
                  const PictureMap &map)
{
    if (!pic.pBgra || pic.nWidth <= 0 || pic.nHeight <= 0)
        return;
    const CCanvas cv(pic);
    // Shapes first, text on top of them.
    for (int nPass = 0; nPass < 2; ++nPass) {
        for (const OverlayCue *pCue : vecCues) {
            for (const OverlayShape &sh : pCue->vecShapes) {
                if (!(nFlags & int(sh.eKind)) || (sh.eType == OverlayShape::Text) != (nPass == 1))
                    continue;
                if (sh.eType == OverlayShape::Text) {
                    DrawText(cv, sh, map);
                    continue;
                }
                double ax = 0, ay = 0, bx = 0, by = 0;
                if (sh.eType == OverlayShape::Line) {
                    map.Map(sh.x, sh.y, &ax, &ay);
                    // For a line, w and h hold the second end point, not a size.
                    map.Map(sh.w, sh.h, &bx, &by);
                    cv.Line(ax, ay, bx, by, kAnalysisLine);
                    continue;
                }
                map.Map(sh.x, sh.y, &ax, &ay);
                map.Map(double(sh.x) + sh.w, double(sh.y) + sh.h, &bx, &by);
                // Rotation can swap the mapped corners: turned counter-clockwise, the top left one
                // lands at the bottom left. Sorting them gives Outline its smaller coordinates
                // first.
                cv.Outline(std::llround(std::min(ax, bx)), std::llround(std::min(ay, by)),
                           std::llround(std::max(ax, bx)), std::llround(std::max(ay, by)),
                           sh.eKind == OverlayKind::Motion ? kMotionColour : kAnalysisRect);
            }
        }
    }
}

} // namespace kestra
