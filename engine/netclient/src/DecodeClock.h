// Decoding times for a video stream that arrives with presentation times only (RTP carries no
// other): the MPEG-TS muxer wants decoding times that rise strictly and never pass the
// presentation time, which a stream with B-frames does not give when each packet's decoding time
// is taken equal to its presentation time.
#pragma once

#include <cstdint>
#include <vector>

namespace netrova {

// How many frames the codec may hold back for reordering, read from the sequence parameter set
// in the stream's out-of-band parameters or in an access unit (Annex B, or avcC / hvcC); -1 when
// no parameter set can be read. H.264 without a stated reorder depth gets the depth its level
// allows at that picture size.
int ReorderDepthH264(const uint8_t *p, int n);
int ReorderDepthHevc(const uint8_t *p, int n);

class CDecodeClock
{
public:
    static constexpr int kMaxDepth = 16;
    // nDepth frames of reordering, nFrameDur one frame in the stream's time base (> 0).
    void Reset(int nDepth, int64_t nFrameDur);
    int Depth() const { return m_nDepth; }
    // The decoding time of the next packet in decoding order. *pPts is its presentation time;
    // when the stream reorders deeper than the depth said, *pPts is moved later so that it does
    // not fall below its decoding time (the caller moves the rest of the stream with it) and the
    // depth grows by one. nGiven: the decoding time the source gave, or INT64_MIN to derive one.
    // Results rise strictly.
    int64_t Next(int64_t *pPts, int64_t nGiven);
    // How often a presentation time had to be moved.
    int Shifts() const { return m_nShifts; }

private:
    int m_nDepth = 0;
    int64_t m_nFrameDur = 1;
    std::vector<int64_t> m_vecTop;   // the depth + 1 largest presentation times so far, ascending
    int64_t m_nLast = INT64_MIN;
    int m_nShifts = 0;
};

} // namespace netrova
