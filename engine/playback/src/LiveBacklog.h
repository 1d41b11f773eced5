// The demuxed packets of a real-time stream between the thread that reads them and the one that
// decodes them, and the rule that keeps a live view live.
//
// A decoder that cannot keep up (sixteen cameras on a busy machine) would otherwise fall further
// behind with every second. Packets are dropped whole, and only up to a keyframe, so no picture
// is ever decoded from half its references:
// - behind the newest packet by more than kCatchUpMs with a later keyframe queued: everything
//   before the latest queued keyframe goes (about one group behind: the next group is there);
// - the packet about to be decoded waited more than kMaxBehindMs since it was read, with no
//   keyframe queued: video goes until the next keyframe comes (the picture on screen stays a
//   moment rather than showing ever older pictures), as long as data keeps coming. Waited, not
//   behind: a burst after a stall is stream time behind, but a decoder that keeps up eats it at
//   once and the present thread drops the pictures overtaken;
// - after bytes the stream buffer refused (a gap), video goes until the next keyframe;
// - more than kMaxBytes queued: as if behind, so memory stays bounded whatever the decoder does.
// Audio is dropped only with the video before a keyframe jumped to. "Behind" is stream time
// between the newest packet read and the one about to be decoded: the video's decoding times
// made continuous (a restarted or damaged stream's jump counts as one frame).
//
// Bound: the reader reads as the bytes come, so a packet waits at most kMaxBehindMs for the
// decoder; with one decode and the present thread's pacing on top, a picture is shown at most
// kLiveBoundMs after its access unit came in, as long as data keeps coming and one picture
// decodes well within the rest of the bound (the bench's held-back decoder row measures it).
//
// Not thread-safe: the stream player guards it with its mutex.
#pragma once

#include "engine/common/LibavPtr.h"

#include <chrono>
#include <cstdint>
#include <deque>

namespace kestra {

class CLiveBacklog
{
public:
    static constexpr int64_t kCatchUpMs = 200;
    static constexpr int64_t kMaxBehindMs = 500;
    static constexpr int64_t kLiveBoundMs = 1000;
    static constexpr size_t kMaxBytes = size_t(32) << 20;

    void SetVideo(int nStream, AVCodecID eCodec, AVRational tb, int nFps);
    // Takes the packet's reference. bAfterGap: bytes are missing right before it.
    void Push(AVPacket *pPkt, bool bAfterGap);
    // The next packet for the decoder (its reference moved into pOut); false when none is left.
    bool Pop(AVPacket *pOut);
    bool Empty() const { return m_dq.empty(); }
    // A stop: what comes next is another stream.
    void Clear();

    uint64_t DroppedVideo() const { return m_nDroppedVideo; }
    // Counts every drop of video: the picture after one is ahead of the pace it was shown at.
    uint64_t Jumps() const { return m_nJumps; }

    // Whether a video access unit starts a group: the container's flag, or for H.264 / H.265 an
    // IDR or other random-access picture, for intra-only codecs every picture.
    static bool IsKeyUnit(AVCodecID eCodec, const AVPacket &pkt);

private:
    struct Entry
    {
        lumivue::AvPacketPtr pPkt;
        bool bVideo = false;
        bool bKey = false;
        bool bAfterGap = false;   // the first video kept after bytes went missing: a jump when taken
        int64_t nTimeMs = 0;
        std::chrono::steady_clock::time_point tRead;
    };
    int64_t ContinuousMs(const AVPacket &pkt);
    void DropFront(size_t n);
    // Index of the latest queued keyframe after the front; 0 when there is none.
    size_t LatestKey() const;

    std::deque<Entry> m_dq;
    size_t m_nBytes = 0;
    size_t m_nKeysQueued = 0;
    int m_nVideo = -1;
    AVCodecID m_eCodec = AV_CODEC_ID_NONE;
    AVRational m_tb{1, 90000};
    int64_t m_nFrameMs = 40;
    int64_t m_nLastRawMs = INT64_MIN;   // the last video packet's own time
    int64_t m_nTimeMs = 0;              // its continuous time
    int64_t m_nNewestMs = 0;
    std::chrono::steady_clock::time_point m_tNewestRead;
    bool m_bKeySeen = false;            // only a stream whose keyframes are known is dropped from
    bool m_bSkipToKey = false;          // what Pop is doing
    bool m_bGapToKey = false;           // what Push is doing
    bool m_bGapUntold = false;          // ... and the next video kept is the first after a gap
    uint64_t m_nDroppedVideo = 0, m_nJumps = 0;
};

} // namespace kestra
