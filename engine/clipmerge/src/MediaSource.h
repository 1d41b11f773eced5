// One source recording opened for a clip, a merge or a conversion: the byte source (a recorder
// file's 40-byte header skipped), the demuxer, the chosen video and audio streams and the facts
// that decide how its frames are timed. Opened through the engine's guarded open
// (engine/common/MediaOpen.h), so it reads exactly what the playback library reads.
#pragma once

#include "engine/clipmerge/src/MediaWork.h"
#include "engine/common/MediaOpen.h"

#include <atomic>
#include <deque>
#include <string>

struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace mediawork {

class CMediaSource
{
public:
    CMediaSource();
    ~CMediaSource();
    CMediaSource(const CMediaSource &) = delete;
    CMediaSource &operator=(const CMediaSource &) = delete;

    // pCancel (may be null) makes every read fail at once once it is set.
    Outcome Open(const std::string &strPath, const std::atomic<bool> *pCancel);

    AVFormatContext *Fmt() const;
    AVStream *Video() const;
    AVStream *Audio() const;       // null: none, or one we cannot decode
    int VideoIndex() const { return m_nVideo; }
    int AudioIndex() const { return m_nAudio; }
    const std::string &Path() const { return m_strPath; }

    // Raw elementary streams (H.264/H.265/MPEG video/MJPEG without a container) carry no
    // presentation times: their frames are timed by count and frame rate.
    bool HasTimestamps() const { return m_bTimestamps; }
    // Presentation time of the first video frame (video time base); times are measured from it,
    // as the player measures them.
    int64_t FirstVideoPts() const { return m_nFirstPts; }
    double Fps() const { return m_dFps; }
    int64_t DurationMs() const { return m_nDurationMs; }   // -1 unknown
    // UTC milliseconds of the first frame (engine/common/WallClock.h).
    int64_t WallClockStartMs() const;

    // Next packet of the video or audio stream: Ok, Stopped, Read (broken off), or Range at the end.
    // A source whose pictures lost their times (a TS whose PES starts were lost: the pictures are
    // there, their headers gone) gets them back: the decoding time one frame after the one
    // before, the presentation time the one the frames around it leave free (read ahead a few
    // frames). A sample still encrypted (no key: ciphertext) on any kept stream ends the read as
    // Format, whichever packet it is.
    Outcome ReadPacket(AVPacket *pPkt);
    // Pictures that got made-up times.
    int64_t TimesMadeUp() const { return m_nTimesMadeUp; }
    // Back to the keyframe at or before nPts (video time base); false when the demuxer cannot.
    bool SeekVideo(int64_t nPts);
    bool Rewind();

private:
    Outcome ReadFromDemuxer(AVPacket *pPkt);
    void MakeUpTimes(AVPacket *pPkt);
    void ForgetReadAhead();

    std::string m_strPath;
    lumivue::CGuardedInput m_in;
    const std::atomic<bool> *m_pCancel = nullptr;
    int m_nVideo = -1;
    int m_nAudio = -1;
    bool m_bTimestamps = true;
    int64_t m_nFirstPts = 0;
    double m_dFps = 25.0;
    int64_t m_nDurationMs = -1;
    int64_t m_nFrameTicks = 1;                 // one frame in the video time base
    int64_t m_nMadeDts = INT64_MIN;            // next decoding time made up for a container without them
    std::deque<AVPacket *> m_dqAhead;          // read ahead to learn a picture's lost time; owned
    std::deque<int64_t> m_dqRecentPts;         // presentation times of the last pictures handed out
    int64_t m_nLastVideoDts = INT64_MIN;
    int64_t m_nTimesMadeUp = 0;
};

} // namespace mediawork
