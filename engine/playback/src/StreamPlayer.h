// A port in real-time mode: the stream opened by Kestra_OpenStreamAdvanced and fed by
// Kestra_InputData. Three threads of its own:
// - the demux thread opens the stream through a custom AVIOContext over the stream buffer
//   (MPEG-TS or MPEG-PS, as the header says), then decodes the packets the read thread queues,
//   makes the decode callback and queues the pictures (at most kMaxQueued);
// - the read thread demuxes as the bytes come, while the port plays, into the backlog
//   (CLiveBacklog), which drops whole access units up to a keyframe when the decoder falls
//   behind the newest data; while the port does not play it reads nothing, so the buffer fills
//   and further input is refused (the buffer notes the gap, and video after it waits for a
//   keyframe);
// - the present thread shows the queued pictures at the pace of their timestamps, anchored to
//   the moment the first one arrived (live pacing: a timestamp jump re-anchors; a picture late by
//   more than kLateMs is dropped when a later one is queued and the pace starts anew from a late
//   one with none after it, a full queue drops its older half, and the first picture after the
//   backlog dropped video is shown at once and paced from), and
//   makes the display, draw and watermark callbacks and the posts to the sink.
// A stream has no index, no end, no seeking and no speed: its time and frame getters report 0.
#pragma once

#include "engine/common/RecorderHeader.h"
#include "engine/playback/src/LiveBacklog.h"
#include "engine/playback/src/Port.h"
#include "engine/playback/src/StreamBuffer.h"

#include <functional>

namespace kestra {

class CStreamPlayer : public CPlayerBase
{
public:
    using CallbackSource = std::function<Callbacks()>;
    CStreamPlayer(int nPort, CallbackSource fnCallbacks);
    ~CStreamPlayer();

    // The header must be our recorder media header naming an MPEG-TS or MPEG-PS payload.
    int Open(const uint8_t *pHeader, size_t nLen, size_t nBufSize);
    int Input(const uint8_t *pBuf, size_t nSize);
    // Both threads joined: no callback runs after it returns.
    void Close();
    bool OnOwnThread() const;

    int Play(KESTRA_RENDER_SINK *pSink);
    int Pause(bool bPause);
    int Stop();
    int GetSystemTime(KESTRA_SYSTEM_TIME *pst);

    static constexpr size_t kMaxQueued = 8;
    static constexpr int kLateMs = 300;

private:
    struct Frame
    {
        lumivue::AvFramePtr pFrame;
        int64_t nTimeMs = 0;
        bool bAfterDrop = false;   // the first picture after the backlog dropped video: shown at once
    };
    void DemuxMain();
    void ReadMain();
    // KESTRA_NOERROR, a KESTRA_ERR_* the stream gives up with, or -1 when closed meanwhile.
    int OpenInput();
    void OpenDecoderAhead();
    void GiveUp(int nError);
    void Decoded(AVFrame *pFrame, const Callbacks &cb);
    void PresentMain();
    // Under m_mtx: pacing runs from picture nMs shown at t; picture nMs is the one shown.
    void Anchor(Clock::time_point t, int64_t nMs) REQUIRES(m_mtx);
    // Under m_mtx: picture nMs of this size is the one shown.
    void ShownNow(const AVFrame &frame, int64_t nMs) REQUIRES(m_mtx);
    void Show(Frame &&f, const Callbacks &cb, const DisplaySettings &set, KESTRA_RENDER_SINK *pSink);
    void Render(const AVFrame *pFrame, const Callbacks &cb, const DisplaySettings &set, KESTRA_RENDER_SINK *pSink);
    // A stream player is open from its Open to its Close (the C layer knows it only then).
    bool OpenLocked() const override REQUIRES(m_mtx) { return true; }
    void RepaintLocked() override REQUIRES(m_mtx) { m_bRepaint = true; }
    // A stream has no overlay track.
    bool DrawsOverlays() const override { return false; }

    const int m_nPort;
    const CallbackSource m_fnCallbacks;
    lumivue::RecorderHeader m_hdr;
    std::unique_ptr<CStreamBuffer> m_pBuffer;
    std::atomic<bool> m_bCancel{false};

    // m_mtx (CPlayerBase) guards the command and status fields below too; both threads wait on
    // m_cv.
    std::condition_variable m_cvAck;  // Stop waits on it
    bool m_bKill GUARDED_BY(m_mtx) = false;
    bool m_bRepaint GUARDED_BY(m_mtx) = false;
    uint64_t m_nStopReq GUARDED_BY(m_mtx) = 0, m_nStopDone GUARDED_BY(m_mtx) = 0;
    bool m_bFlushDemux GUARDED_BY(m_mtx) = false;      // a stop: the demux thread drops its decoder state
    uint64_t m_nInputGen GUARDED_BY(m_mtx) = 0;        // counts stops: a packet read across one is the old stream's
    bool m_bDecInCallback GUARDED_BY(m_mtx) = false;   // the demux thread is inside the decode callback
    std::deque<Frame> m_dqFrames GUARDED_BY(m_mtx);
    enum class InputState { Opening, Open, Failed } m_eInput GUARDED_BY(m_mtx) = InputState::Opening;
    bool m_bReadEnded GUARDED_BY(m_mtx) = false;       // the read thread met the buffer's close
    bool m_bDecodeEnded GUARDED_BY(m_mtx) = false;     // the demux thread gave up or ended
    CLiveBacklog m_backlog GUARDED_BY(m_mtx);
    int64_t m_nShownMs GUARDED_BY(m_mtx) = 0;
    bool m_bAnchored GUARDED_BY(m_mtx) = false;        // pacing: picture m_nAnchorMs was due at m_tAnchor
    Clock::time_point m_tAnchor GUARDED_BY(m_mtx);
    int64_t m_nAnchorMs GUARDED_BY(m_mtx) = 0, m_nLastShownMs GUARDED_BY(m_mtx) = 0;

    std::atomic<uint32_t> m_nSerial{1};

    std::thread m_thDemux, m_thRead, m_thPresent;
    std::atomic<std::thread::id> m_idDemux{}, m_idRead{}, m_idPresent{};

    // Made by the demux thread before m_eInput is Open; then read by the read thread, whose
    // av_read_frame alone moves the demuxer, and the demux thread only looks at its streams.
    AVIOContext *m_pAvio = nullptr;
    AVFormatContext *m_pFmt = nullptr;

    // demux thread only
    int m_nVideo = -1, m_nAudio = -1;
    AVRational m_tbVideo{1, 90000};   // taken at the open: the demuxer is the read thread's then
    CVideoDecoder m_dec;
    AVCodecID m_eReadyCodec = AV_CODEC_ID_NONE;   // m_dec opened from the header, before the stream
    lumivue::AvCodecCtxPtr m_pAudio;
    CSound m_sound;
    int64_t m_nFirstPts = AV_NOPTS_VALUE;
    int64_t m_nLastMs = 0;
    int m_nFps = 25;
    uint64_t m_nJumpsSeen = 0;
    bool m_bAfterDrop = false;
    bool m_bPictureSeen = false;      // a picture was decoded since the open
    int64_t m_nBytesNoPicture = 0;    // video bytes read before the first picture
    PictureBytes m_vecDecYv12;
    SwsContext *m_pDecSws = nullptr;

    // Showing a picture: the present thread, or the demux thread for the first picture of a
    // run (see Decoded). Taken before m_mtx, never while holding it.
    std::mutex m_mtxShow;
    // under m_mtxShow
    std::optional<Frame> m_cur;
    CRenderer m_renderer;
    PictureBytes m_vecYv12;
    SwsContext *m_pYv12Sws = nullptr;
};

} // namespace kestra
