// The file index: every video packet in decode order ("ordinal"), which frame number (display
// order, from 0) each one shows as, the presentation time of every frame number, and the keyframes.
// Built once in the background after an open; immutable afterwards and shared by pointer.
#pragma once

#include "engine/playback/src/Overlay.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kestra {

struct IndexPacket
{
    int64_t nPos;      // byte position the demuxer reported (-1 unknown)
    int64_t nPts;      // as demuxed, video time base (AV_NOPTS_VALUE when missing)
    int64_t nDts;
    bool bKey;
    int nPosOcc;       // how many keyframe packets before this one share its position
    bool bHidden;      // decoded but not shown (outside the MP4 edit list: AV_PKT_FLAG_DISCARD)
};

class CFileIndex
{
public:
    std::vector<IndexPacket> vecPkt;       // by ordinal
    std::vector<int> vecDispOfOrd;         // ordinal -> frame number (-1: never shown, damaged)
    std::vector<int> vecOrdOfDisp;         // frame number -> ordinal
    std::vector<int64_t> vecTimeMs;        // frame number -> ms from the first frame
    std::vector<int> vecKeyOrd;            // ordinals of keyframes, ascending; never empty
    // Frames are known by their demuxed pts (else by the ordinal the reader tags them with).
    bool bPtsIdentity = false;
    std::vector<std::pair<int64_t, int>> vecPtsDisp;   // sorted by pts, when bPtsIdentity
    int64_t nDurationMs = 0;               // last frame's time plus one frame
    // A keyframe of the file gave a picture (the scan decodes keyframes until one does): false
    // for a file whose tables are whole and whose pictures all are not.
    bool bDecodes = true;
    COverlayTrack overlay;                 // every cue of the overlay track (empty: none)

    int TotalFrames() const { return int(vecOrdOfDisp.size()); }
    int DispOfPts(int64_t nPts) const;     // -1 when no frame has that pts
    int FrameAtTime(int64_t nMs) const;    // last frame whose time <= nMs (0 before the first)
    // The keyframe ordinal to decode from so that frame nDisp comes out right.
    int KeyOrdFor(int nDisp) const;
    // Frame number of a keyframe ordinal.
    int DispOfKey(int nKeyOrd) const { return vecDispOfOrd[size_t(nKeyOrd)]; }
    // The frame number decoding starts from for frame nDisp (the keyframe at or before it; 0 when
    // that keyframe is not shown itself).
    int KeyFrameAtOrBefore(int nDisp) const { return std::max(0, DispOfKey(KeyOrdFor(nDisp))); }
    // Frames from the keyframe at frame nKeyDisp to the next keyframe (to the end after the last).
    int GopLength(int nKeyDisp) const;
};

// Scans the file (its own demuxer). Null when cancelled or when the file yields no frame; the
// scan stops soon after *pCancel is set. nThreads caps the decoder when the format needs one to
// learn the display order (raw streams, AVI, PS).
std::shared_ptr<const CFileIndex> BuildFileIndex(const std::string &strPath, const std::atomic<bool> *pCancel,
                                                 int nThreads, const std::string &strKeyHex);

} // namespace kestra
