// Demux and decode for the play thread: decoded video frames in display order, each with its frame
// number, and decoded audio handed to a sink. Owned and used by one play thread only.
//
// Frame identity: where the container's presentation times are trustworthy (MP4/MOV, MKV, TS) a
// frame is known by its pts. Elsewhere (raw streams, AVI, PS) the reader tags every video packet
// with its decode-order ordinal (kOrdBase + ordinal in pts) while it knows where it reads, that is
// from the file start or after a keyframe matched against the index; the decoder carries the tag
// to the frame, and the index maps the ordinal to the frame number.
#pragma once

#include "engine/common/LibavPtr.h"
#include "engine/common/Watermark.h"
#include "engine/playback/src/FileIndex.h"
#include "engine/playback/src/FirstPicture.h"
#include "engine/playback/src/MediaInput.h"
#include "engine/playback/src/VideoDecoder.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace kestra {

struct VideoFrame
{
    lumivue::AvFramePtr pFrame;
    int nDisp = -1;          // frame number (exact with an index, else an estimate)
    int64_t nTimeMs = 0;     // presentation time from the first frame
    bool bExact = false;
};

class CMediaReader
{
public:
    CMediaReader() = default;
    ~CMediaReader();
    CMediaReader(const CMediaReader &) = delete;
    CMediaReader &operator=(const CMediaReader &) = delete;
    int Open(const std::string &strPath, int nThreads, std::string *pstrWhy, const std::string &strKeyHex);
    // The same in two steps (CMediaInput's): a caller can start the first picture's decode
    // (CFirstPicture) between them when the second step probes.
    int OpenDemuxer(const std::string &strPath, std::string *pstrWhy, const std::string &strKeyHex);
    bool WillProbe() const { return m_in.WillProbe(); }
    int FinishOpen(int nThreads, std::string *pstrWhy);
    // Takes the picture CFirstPicture decoded as this reader's first frame when it is the one the
    // reader's own decoder gives first: nothing read yet, the same stream, the picture of the
    // stream's first packet (a keyframe), the probed size and format, and a reorder depth not
    // below the probed one (the decoder gives out pictures in the same order). The reader then
    // decodes from the file start as before and leaves that frame out when it comes again.
    bool AdoptFirstPicture(FirstPictureResult &&res, VideoFrame *pOut);
    const CMediaInput &Input() const { return m_in; }
    void SetIndex(std::shared_ptr<const CFileIndex> pIndex);
    const CFileIndex *Index() const { return m_pIndex.get(); }
    // Frames are tagged by ordinal (not pts) in this file.
    bool UsesOrdinals() const { return !m_bPtsIdentity; }
    // Whether the frame numbers of what comes next are known (false after an approximate seek in
    // an ordinal-tagged file).
    bool PositionKnown() const { return m_bPtsIdentity || m_bOrdKnown; }

    // 1 a frame, 0 end of file, -1 failure (damaged beyond decoding), -2 interrupted (the break
    // flag was set; the reader must be repositioned before it is read again).
    int Next(VideoFrame *pOut);
    // Checked between the packets of Next: set, Next gives up (a stop or close is waiting).
    void SetBreakFlag(const std::atomic<bool> *pBreak) { m_pBreak = pBreak; }
    // Repositions so that the next frames decoded start at the index's keyframe nKeyOrd.
    bool SeekKey(int nKeyOrd);
    // Back to the file start (frame 0 next).
    bool Rewind();
    // Before the index: to the keyframe at or before nMs (approximate frame numbers).
    bool SeekTimeApprox(int64_t nMs);
    // Before the index, where frames are known by their ordinal: back to the latest keyframe read
    // with its ordinal known, the frames from there numbered on from it (false: none was read).
    bool SeekLastKeyRead();

    // Decoder skipping for the drop policy and ThrowBFrameNum: 0 all, 1 every other non-reference
    // frame, 2 all non-reference frames, 3 to 5 also the reference frames past the first three
    // quarters, half or quarter of each group, tuning::kKeyOnly keyframes only (see PortTuning.h).
    // Where a group is cut, it stays cut up to the next keyframe whatever the level does meanwhile.
    // A group's length is the index's, else that of the last group read whole (none known yet:
    // no cut but keyframes only). With the index, the last frame is decoded at every level and its
    // group at level 2 at most: play ends on it.
    void SetSkipLevel(int nLevel) { m_nSkipLevel = nLevel; }
    // Leaves out the rest of the group being read (not the last one), whatever the level.
    void CutGroup() { m_bCutAsked = true; }
    // The group being read is cut, or is to be.
    bool GroupCut() const { return m_bGroupCut || m_bCutAsked; }
    int SkipLevel() const { return m_nSkipLevel; }
    // Decoding towards a seek target: non-reference frames shown before it are not decoded
    // (-1: off). Needs the index, which names the frame of every packet.
    void SetSkipBefore(int nDisp) { m_nSkipBefore = nDisp; }
    // Decoding for the one picture nDisp (-1: off; needs the index): no packet after that
    // picture's own is read, since none of them is referenced by it (references come before in
    // decode order), and the decoder gives out what it holds at once instead of after as many
    // packets more as it has threads and reorder delay. Next then ends as at the file end: the
    // reader must be repositioned before it is read again (Cut tells that it ended so).
    void SetCutAfter(int nDisp) { m_nCutAfter = nDisp; }
    bool Cut() const { return m_bCut; }
    // Which decoder works: the latency one (one thread: each picture as soon as its packets are
    // in) or the frame-threaded one (more pictures a second, but each comes out only after as
    // many packets as it has threads, and a flush waits for the pictures in flight). Both give the
    // same pictures. The change takes effect at the next reposition, or at a keyframe whose group
    // needs nothing decoded before it (the old decoder gives out its last pictures first).
    void SetThroughput(bool bOn) { m_bWantThroughput = bOn; }
    bool Throughput() const { return m_pDec == &m_decFrame; }
    // Whether there are frame threads to switch to (more than one decoder thread, and the frame-
    // threaded decoder opens).
    bool CanThroughput() const { return m_nThreads > 1 && !m_bFrameFailed; }
    // Forward play that wants frame threads while the latency decoder is early in a group (its
    // keyframe out, at most kEarlySwitchPackets of it read) does not wait for the next keyframe:
    // the reader goes back to the group's keyframe with the frame-threaded decoder and leaves out
    // what it decodes again, up to the frame it gave last (and the sound it handed on). On a busy
    // machine one thread fell ever further behind while its group lasted: a fresh open at 1x
    // showed its first picture, then nothing for most of a second, a fifth of the pictures of a
    // plain decoder with automatic threads in the first three seconds.
    static constexpr int kEarlySwitchPackets = 12;
    // The frame-threaded decoder's threads: one more than the port's share of the cores, as
    // libavcodec chooses for itself (cores + 1): a frame thread waits for the rows of its
    // references that the one before has not decoded yet, and the extra one keeps the cores
    // busy meanwhile. On a busy machine it also keeps the decoder's share of the cores: with as
    // many threads as cores, a run after the open on two loaded cores took 1.03 to 1.14 times a
    // plain libav decoder's (three threads), with one more 0.73 to 0.89.
    int FrameThreads() const { return m_nThreads + 1; }
    // Once the first picture is out and the port has nothing else to do (paused, stopped after a
    // seek or a step), the frame-threaded decoder is opened on a thread of its own and a few
    // copies of the first keyframe run through it, so that its threads, tables and picture
    // buffers exist before its first run: on a loaded machine fresh memory costs more than the
    // decoding, and the first run of a new decoder took two to three times a later one. The first
    // run wanted meanwhile stops that and goes on with what is there. Forward play needs no
    // warm-up: it switches early (above), and copies run beside it only take its cores.
    void WarmThroughput();
    // Called with every decoded audio frame while set; audio is not decoded while unset.
    void SetAudioSink(std::function<void(const AVFrame *)> fn);
    bool HasAudio() const { return m_pAudio != nullptr; }
    // The overlay cues known so far: all of them once the index is set, before it those the
    // reader has passed.
    const COverlayTrack &Overlay() const { return m_pIndex ? m_pIndex->overlay : m_overlay; }
    double Fps() const { return m_in.Fps(); }
    int64_t FrameDurationMs() const;

private:
    void Reset();                // after any reposition
    bool SeekToKey(int nKeyOrd, const IndexPacket &e);
    // Before the index, frames out are numbered by their count: from a keyframe reached by its
    // ordinal, on from that ordinal (a closed group shows as many frames as it has packets).
    void NumberFromKey(int nKeyOrd)
    {
        if (!m_pIndex && !m_bPtsIdentity)
            m_nOutCount = nKeyOrd;
    }
    int ReadPacket();            // 1 a video packet was sent, 0 end, -1 failure
    void Identify(VideoFrame *pOut) const;
    void CarryWatermark(AVFrame *pFrame);
    // A frame out of the decoder: false when it is the adopted first picture decoded again.
    bool TakeOut(lumivue::AvFramePtr &pFrame, VideoFrame *pOut);
    bool MatchesSeekKey(const AVPacket *pPkt);
    // Packets from the first keyframe to the second in the container's own sample table (0: none).
    int FirstGroupLength() const;
    // The decoder asked for, opened on first use (the latency one when the other cannot open).
    CVideoDecoder *WantedDecoder();
    // Waits for the warm-up thread (stopped first), and takes over its decoder.
    void JoinWarm();
    // The early switch (kEarlySwitchPackets): true when the reader went back to the group's
    // keyframe with the frame-threaded decoder.
    bool SwitchEarly();
    // While catching up after an early switch: whether the frame out was given already.
    bool GivenBefore(const AVFrame *pFrame);
public:
    // True once after an early switch, when the first frame of the frame-threaded decoder that
    // was not given before came out: the pace may start again from it.
    bool TakeSwitched() { return std::exchange(m_bSwitched, false); }
private:
    // Whether the group starting at this keyframe packet decodes without anything before it.
    bool GroupStandsAlone(const AVPacket *pPkt, int64_t nOrd) const;

    CMediaInput m_in;
    CVideoDecoder m_decLow;      // opened with the file: the first picture comes from it
    CVideoDecoder m_decFrame;    // frame threads, opened when first wanted
    CVideoDecoder *m_pDec = &m_decLow;
    CVideoDecoder *m_pDrain = nullptr;   // switched away from mid-stream: its last pictures first
    int m_nThreads = 1;
    bool m_bWantThroughput = false;
    bool m_bFrameOpened = false, m_bFrameFailed = false;
    lumivue::AvPacketPtr m_pWarmPkt;    // the first keyframe read, until the warm-up takes it
    bool m_bWarmDone = false;           // started once per open
    std::thread m_thWarm;               // alone on m_decFrame until joined
    std::atomic<bool> m_bWarmStop{false};
    std::atomic<bool> m_bWarmOpened{false};
    lumivue::AvCodecCtxPtr m_pAudio;
    lumivue::AvPacketPtr m_pPkt;
    lumivue::AvFramePtr m_pAudioFrame;
    std::function<void(const AVFrame *)> m_fnAudio;
    std::shared_ptr<const CFileIndex> m_pIndex;
    const std::atomic<bool> *m_pBreak = nullptr;
    bool m_bPtsIdentity = true;
    bool m_bOrdKnown = true;     // m_nNextOrd is the ordinal of the next video packet
    int64_t m_nNextOrd = 0;
    int m_nOutCount = 0;         // frames out since the last rewind (numbers before the index)
    bool m_bPending = false;     // m_pPkt holds a video packet not yet taken by the decoder
    bool m_bReadAny = false;     // a packet was read, or the reader repositioned, since the open
    int64_t m_nAdoptedPts = AV_NOPTS_VALUE;   // the adopted first picture, left out when decoded again
    bool m_bEof = false;
    bool m_bDrained = false;
    bool m_bWaitKey = false;     // after a seek: drop video packets until a keyframe
    int m_nSeekKeyOrd = -1;      // ... and until this one (ordinal files)
    IndexPacket m_seekKey{};     // ... which is this packet
    int m_nSeekKeyOcc = 0;
    // Ordinal files: the latest keyframe read with its ordinal known, and that ordinal (-1 none).
    IndexPacket m_keyRead{};
    int64_t m_nKeyReadOrd = -1;
    int m_nSkipLevel = 0;
    int m_nSkipBefore = -1;
    int m_nCutAfter = -1;
    bool m_bCut = false;         // the packet of m_nCutAfter went in: nothing more is read
    int m_nEffectiveSkip = 0;    // the level in force at the packet read last
    // The group being read: its video packets so far (-1 unknown: read since a reposition, not from
    // its keyframe), its length (0 unknown), whether its reference frames are cut from here on;
    // the length of the last group read whole.
    int m_nGroupPkts = -1;
    int m_nGroupLen = 0;
    bool m_bGroupCut = false;
    bool m_bCutAsked = false;
    int m_nLastGroupLen = 0;
    // The keyframe of the group being read: its time stamp as the decoder carries it (the pts,
    // or the ordinal tag), its ordinal where known, and whether it came out yet.
    int64_t m_nGroupKeyTs = AV_NOPTS_VALUE;
    int64_t m_nGroupKeyOrd = -1;
    bool m_bGroupKeyOut = false;
    int64_t m_nLastOutTs = AV_NOPTS_VALUE;     // the frame given out last: its stamp, number, time
    int m_nLastOutDisp = -1;
    int64_t m_nLastOutMs = 0;
    int64_t m_nLastAudioTs = AV_NOPTS_VALUE;   // the sound packet handed on last
    // After an early switch: frames up to the one with this stamp were given already, sound up
    // to m_nLastAudioTs was handed on, and the first m_nCatchUpPkts video packets are decoded
    // whole (they were before: the frame given last is among them).
    int64_t m_nCatchUpTs = AV_NOPTS_VALUE;
    int m_nCatchUpPkts = 0;
    int m_nCatchUpRead = 0;
    std::deque<VideoFrame> m_dqHeld;           // ... and what the latency decoder held, to give out first
    bool m_bSwitched = false;
    bool m_bSkipToggle = false;
    int m_nDamage = 0;           // consecutive decoder refusals
    COverlayTrack m_overlay;     // cues passed before the index exists
    // The watermark record in force: the last one decoded since the last reposition (a record
    // written once per group holds for the frames after it).
    bool m_bWatermark = false;
    lumivue::WatermarkRecord m_stWatermark;
};

// Our watermark record among the frame's SEI user data (the bitstream's own, or carried on by
// the reader from an earlier frame of the group).
bool FrameWatermark(const AVFrame *pFrame, lumivue::WatermarkRecord *pOut);

constexpr int64_t kOrdBase = int64_t(1) << 60;

} // namespace kestra
