// Private-data overlays on the play thread: the cues of the file's overlay track by time, and their
// drawing onto the sink picture (after crop, rotation, colour and scaling, before the draw callback).
// The cue text form is engine/common/OverlayCue.h.
#pragma once

#include "engine/common/OverlayCue.h"
#include "engine/playback/include/Kestra.h"

#include <cstdint>
#include <vector>

struct AVPacket;

namespace kestra {

class CMediaInput;

// Cues sorted by start. Filled by the index scan (every cue of the file) and, before the index
// exists, by the play thread's reader from the packets it passes.
class COverlayTrack
{
public:
    // A cue equal in start and shapes to one held already is not added again (a reader passes the
    // same packets again after a seek back). bOpenEnd: the cue lasts until the next one starts.
    void Add(lumivue::OverlayCue &&cue, bool bOpenEnd);
    // The cues shown at nMs (start <= nMs < end), in start order.
    void Active(int64_t nMs, std::vector<const lumivue::OverlayCue *> *pOut) const;
    size_t Size() const { return m_vecCues.size(); }

    // The most cues one file keeps; later ones are ignored.
    static constexpr size_t kMaxCues = size_t(1) << 18;

private:
    std::vector<lumivue::OverlayCue> m_vecCues;
    std::vector<bool> m_vecOpenEnd;
    std::vector<int64_t> m_vecMaxEnd;    // greatest end among the cues up to each one
};

// Parses one packet of the input's overlay track into *pTrack; damaged samples are skipped.
void AddOverlaySample(const CMediaInput &in, const AVPacket *pPkt, COverlayTrack *pTrack);

// Where a point of the decoded picture lands in the sink picture: the source rectangle the
// renderer cropped (after its snap to the chroma grid), the rotation, and the sink size.
struct PictureMap
{
    KESTRA_RECT rcSrc{0, 0, 0, 0};
    int nRotate = -1;
    int nSinkW = 0, nSinkH = 0;
    void Map(double x, double y, double *pX, double *pY) const;
    // Sink pixels per picture pixel (the smaller of the two directions).
    double Scale() const;
};

// Draws the shapes of the cues whose kind is switched on in nFlags (bits of
// Kestra_RenderPrivateData) onto the picture.
void DrawOverlays(const KESTRA_PICTURE &pic, const std::vector<const lumivue::OverlayCue *> &vecCues, int nFlags,
                  const PictureMap &map);

// The 5 x 7 glyph of a code point: seven rows, bit 4 the leftmost column. Printable ASCII has its
// own; every other code point shows as a hollow box.
const uint8_t *OverlayGlyph(char32_t c);

} // namespace kestra
