// One port: an opened file, its play thread, its index thread and its stopper thread.
//
// API calls (any thread) only set command fields under m_mtx and wake the play thread; the play
// thread snapshots them, acts outside the lock and makes every callback. Stop shuts the play
// thread's gates and waits for a callback of the program's under way, not for a picture being
// posted to the sink, nor for the black picture (the stopper thread posts it while the play
// thread is inside a decoder call, after any picture being posted). Close shuts the gates for
// good and waits only for the callbacks and sink calls under way; the stopper thread then joins
// the play and index threads and frees the decoder and the demuxer (which waits for a decoder
// call in flight), while the caller goes on. So no callback runs after Stop returns but the
// sink's, none at all after Close returns, neither waits for decoding, and the next Open of the
// port waits for the teardown of the last.
#pragma once

#include "engine/playback/include/Kestra.h"
#include "engine/playback/src/FileIndex.h"
#include "engine/playback/src/FrameCache.h"
#include "engine/playback/src/MediaReader.h"
#include "engine/playback/src/PlayerBase.h"
#include "engine/playback/src/Renderer.h"
#include "engine/playback/src/Sound.h"
#include "engine/playback/src/SyncGroup.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kestra {

using Clock = std::chrono::steady_clock;

struct Callbacks
{
    KestraDisplayCallBack fnDisplay = nullptr;
    void *pDisplayUser = nullptr;
    KestraDrawCallBack fnDraw = nullptr;
    void *pDrawUser = nullptr;
    KestraDecCallBack fnDec = nullptr;
    void *pDecUser = nullptr;
    KestraFileRefCallBack fnFileRef = nullptr;
    void *pFileRefUser = nullptr;
    KestraFileEndCallBack fnFileEnd = nullptr;
    void *pFileEndUser = nullptr;
    KestraWatermarkCallBack fnWatermark = nullptr;
    void *pWatermarkUser = nullptr;
    KestraEncTypeChangeCallBack fnEncChange = nullptr;
    void *pEncChangeUser = nullptr;
    KestraStreamErrorCallBack fnStreamError = nullptr;
    void *pStreamErrorUser = nullptr;
};

struct Action
{
    enum Kind { SeekFrame, SeekTime, StepFwd, StepBack, Repaint } eKind;
    int64_t nArg = 0;
};

// What the play thread copies out of the command fields on every turn.
struct Snapshot
{
    uint64_t nGen = ~uint64_t(0);
    Run eRun = Run::Stopped;
    bool bReverse = false;
    int nSpeedExp = 0;
    DisplaySettings set;
    KESTRA_RENDER_SINK *pSink = nullptr;
    int nMotionFlow = 0;
    int nThrowB = 0;
    bool bSound = false;
    uint16_t nVolume = 0xFFFF;
    bool bGroup = false;
    Callbacks cb;
};

class CPort : public std::enable_shared_from_this<CPort>, public CPlayerBase
{
public:
    explicit CPort(int nPort);
    ~CPort();

    // Every call returns KESTRA_NOERROR or an error code; the C layer turns it into 1 / 0.
    void SetCallbacks(const Callbacks &cb);
    Callbacks GetCallbacks();
    int SetKey(const char *pKey, int nBits);
    int Open(const char *szPath);
    int Close();
    bool IsOpen();

    int Play(KESTRA_RENDER_SINK *pSink);
    int ReversePlay();
    int Pause(bool bPause);
    int Stop();
    int Speed(int nDelta);
    int Step(bool bForward);
    int SeekFrame(int nFrame);
    int SeekTime(uint32_t nMs);
    int SetThrowB(int n);
    int SetMotionFlow(int n);
    int SetGroup(int nGroup);

    int GetFileTime(uint32_t *pSec);
    int GetTotalFrames(uint32_t *pn);
    int GetPlayedTime(uint32_t *pSec);
    int GetCurrentFrame(uint32_t *pn);
    int GetSystemTime(KESTRA_SYSTEM_TIME *pst);

    std::atomic<uint32_t> m_nLastError{0};

private:
    bool OpenLocked() const override { return m_bOpen; }
    void RepaintLocked() override
    {
        if (m_bOpen)
            m_dqAct.push_back(Action{Action::Repaint, 0});
    }

    // play thread (PortThread.cpp)
    void ThreadMain();
    void OnIndex(std::shared_ptr<const CFileIndex> pIndex);
    void DoStop(bool bPostBlack);
    void DoAction(const Action &act);
    std::optional<Clock::time_point> PlayTurn();
    std::optional<Clock::time_point> ForwardTurn();
    std::optional<Clock::time_point> ReverseTurn();
    bool WorkPrefetch();
    int DecodeOne(VideoFrame *pOut);
    // What every frame the reader gives out passes through: the position and the decode callback.
    void Decoded(const VideoFrame &f);
    // Forward play's first picture from the decode made while the open probed, when the reader
    // takes it as its own first frame.
    bool TakeFirstPicture(VideoFrame *pOut);
    // Whatever the port does first other than playing forward: that picture is not wanted.
    void DropFirstPicture();
    // The YV12 pack of pFrame for a callback (nullptr when it cannot be made): the display
    // callback reuses the decode callback's pack of the same frame.
    const PictureBytes *PackForCallback(const AVFrame *pFrame);
    // What a decode run to a picture does with the frames before it.
    enum class Before {
        Drop,    // nothing: forward play or a step goes on from the reader
        Cache,   // cached as they come: a backward step or reverse play uses them next
        Fill     // a seek while paused: the picture first, the frames before it cached by a fill
                 // job while idle, which also leaves the reader right after the picture
    };
    // While playing forward nothing is kept (Cache and Fill count as Drop).
    bool ShowExact(int nTarget, Before eBefore);
    bool DecodeForwardTo(int nTarget, Before eBefore);
    // Forward play left the group the cache ends in: its frames are of no more use.
    void ReleaseCacheBehind();
    bool FillBackTo(int nTarget);
    // A backward step or reverse play's start to a frame not cached: decoded to first (the
    // non-reference frames before it skipped, the others cached), the frames skipped filled in
    // afterwards while idle.
    bool ShowBackFirst(int nTarget);
    bool ShowTime(int64_t nMs);
    void Show(VideoFrame &&f, bool bFromPlay);
    void ShowCached(int n);
    // nShowSerial: for a picture of play, the serial Show chose it under (0 for any other).
    void RenderToSink(const AVFrame *pFrame, bool bRepaint, uint32_t nShowSerial = 0);
    void ReportWatermark(const AVFrame *pFrame);
    void Anchor(int64_t nMediaMs);
    Clock::time_point DueOf(int64_t nMediaMs);
    void SchedulePrefetch(int nBelow);
    void FireFileEnd();
    // Forward play's reader is at its end: the last frame if the drop policy left it out (true
    // when it was shown now).
    bool ShowLastFrame();
    void KeepPaceOverJump(int64_t nNextMs);
    // Forward play queues a frame decoded ahead; the first one after the reader's early switch to
    // frame threads starts the pace again if it came late: the switch's wait for the new decoder
    // is the port's own, and counting it left a port behind by it for good, every frame late and
    // dropped but one each quarter second.
    void QueueAhead(VideoFrame &&f);
    void ApplySkip();
    // Playing forward at normal speed or slower outside a sync group: the drop level is shared
    // with every other such port (PortPacing.h).
    bool PacesShared() const;
    void ApplyRunChange();
    // bActionTaken: an action already taken off the queue runs after this call.
    void ApplyIndex(std::shared_ptr<const CFileIndex> pIndex, bool bActionTaken);
    void ReaderMoved();
    // Picks the decoder for a run from a keyframe to the frame nFrames after it (takes effect at
    // the reposition that starts the run).
    void PlanDecodeRun(int nFrames);
    int ForwardNext(VideoFrame *pOut);
    void DeliverAudio(const AVFrame *pFrame);
    int64_t WallOf(int64_t nMediaMs) const { return m_nStartWallMs + nMediaMs; }

    bool OnPlayThread() const { return std::this_thread::get_id() == m_idPlay.load(); }
    // The play thread calls the program only between GateEnter (true) and GateLeave, and the sink
    // (and the draw callback of the picture it posts) only between SinkEnter and SinkLeave: a
    // pending stop or close shuts both, so Stop returns without waiting for the thread to leave a
    // decoder call; the port's stopper thread posts the black picture meanwhile. Stop waits for
    // the first kind under way, CloseFile and FreePort for both.
    bool GateEnter();
    void GateLeave();
    bool SinkEnter();
    void SinkLeave();
    void StopperMain();
    // Stopper thread, after Close: joins the play and index threads and frees what they used.
    void TearDown();
    // Until the teardown of the last Close has ended (Open, the destructor).
    void WaitTornDown();
    // Posts the black picture of a stop to pSink (play or stopper thread, never both at once): the
    // size asked and the picture posted each inside the sink's gate (the stopper's own form of it
    // for bStopper), the picture made outside it; nothing is posted once the port closes.
    void PostBlack(KESTRA_RENDER_SINK *pSink, std::vector<uint8_t> *pBuf, bool bStopper);
    bool StopperEnter();
    void StopperLeave();
    bool Breaking() const { return m_bBreak.load(std::memory_order_relaxed); }
    int WaitStopAck(uint64_t nTicket, std::unique_lock<std::mutex> &lock);
    // A call that shows pictures again ends the silence of a Stop; before the port's first picture
    // since the open, it counts among the first pictures waited for (firstpictures).
    void WakeLocked()
    {
        m_bQuiet = false;
        if (!m_bShownSinceOpen && !m_bAwaitFirst) {
            m_bAwaitFirst = true;
            firstpictures::Begin();
        }
        m_nAwaitGen = m_nGen + 1;   // every such call touches the port right after
    }
    void EndAwaitFirstLocked()
    {
        if (m_bAwaitFirst)
            firstpictures::End();
        m_bAwaitFirst = false;
    }
    // Play thread, after each turn that acted on the call (its snapshot is as new): the first
    // picture came, or the attempt is over (failed, or waiting for the index).
    void EndAwaitFirst()
    {
        std::lock_guard lock(m_mtx);
        if (m_snap.nGen >= m_nAwaitGen)
            EndAwaitFirstLocked();
    }
    // Play thread: a port that has just shown its first picture plays on once the other ports
    // waiting for theirs have them (at most kFirstPictureHold after its own); true while it waits.
    bool HoldForFirstPictures(Clock::time_point tNow);
    void NoteNothingDecodes();
    int m_nDecodedEver = 0;           // play thread: frames decoded since the open
    int TotalFramesLocked() const;
    // Whether a queued action will move the position (a repaint does not).
    bool PositionQueuedLocked() const;
    // The group hears of every play, pause, stop, speed and position change of a member from the
    // call that makes it (Port.cpp), and of the frames shown from the play thread.
    syncgroup::MemberState GroupStateLocked() const;
    void TellGroupLocked(bool bPlaced, bool bRateChanged);
    // Play thread: a member more than a group of pictures behind the group clock jumps to the
    // keyframe the clock has reached instead of decoding its way there.
    bool CatchUpWithGroup();

    const int m_nPort;
    // m_mtx (CPlayerBase) guards the command and status fields below too; the play thread waits
    // on m_cv.
    std::condition_variable m_cvAck;  // Stop and Close wait on it
    // command fields (the run state, sink, display settings and sound: CPlayerBase)
    bool m_bOpen = false;
    bool m_bKill = false;
    bool m_bReverse = false;
    int m_nSpeedExp = 0;
    std::deque<Action> m_dqAct;
    int m_nMotionFlow = 0;
    int m_nThrowB = 0;
    bool m_bGroup = false;
    Callbacks m_cb;
    uint8_t m_aKey[16] = {};
    bool m_bHasKey = false;
    uint64_t m_nStopReq = 0, m_nStopDone = 0;
    // The black picture of stop ticket n is claimed by one thread and posted once.
    uint64_t m_nBlackReq = 0, m_nBlackClaimed = 0, m_nBlackDone = 0;
    bool m_bStopperPosting = false;   // the stopper thread is inside a sink call
    bool m_bStopperBlack = false;     // ... or between the two of its black picture
    std::condition_variable m_cvStopper;
    std::thread m_thStopper;
    // From Close until the stopper thread has torn the last open down; the port keeps itself
    // alive meanwhile (the port table may have let it go already).
    bool m_bTearingDown = false;
    std::shared_ptr<CPort> m_pSelf;
    std::vector<uint8_t> m_vecStopperBlack;   // stopper thread only
    std::shared_ptr<const CFileIndex> m_pIndex;
    bool m_bIndexNew = false;
    // Stop silences the port until the next call that shows a picture again (play, reverse play,
    // a step or a seek): an index completed in between is reported then, by the play thread.
    bool m_bQuiet = false;
    bool m_bIndexOwed = false;
    bool m_bIndexCbRunning = false;   // the index thread is inside the file-index callback
    // Nothing decodes from the file start (the play thread found it out): seeks and steps fail.
    bool m_bNothingDecodes = false;
    bool m_bShownSinceOpen = false;   // the play thread showed a picture of this open
    bool m_bAwaitFirst = false;       // counted in firstpictures (see WakeLocked)
    uint64_t m_nAwaitGen = 0;
    // status fields (written by the play thread)
    int m_nLogical = -1;              // frame shown, or to be shown by the queued actions; -1 none
    int64_t m_nShownMs = 0;
    // opened-file facts, fixed from Open to Close
    int64_t m_nStartWallMs = 0;
    int64_t m_nDurationMs = -1;
    double m_dFps = 25.0;
    bool m_bOrdinalFile = false;

    std::atomic<uint32_t> m_nSerial{1};
    std::atomic<bool> m_bIndexCancel{false};
    // A stop or close is pending: every decode run of the play thread ends at the next frame
    // instead of running to its target (set by Stop / Close, cleared when the thread takes the stop).
    std::atomic<bool> m_bBreak{false};
    std::atomic<int> m_nInCallback{0};   // play thread inside a callback (see GateEnter)
    std::atomic<int> m_nInSink{0};       // ... inside a sink call or its draw callback (SinkEnter)
    std::thread m_thPlay, m_thIndex;
    std::atomic<std::thread::id> m_idPlay{}, m_idIndex{};   // set by Open and by each thread itself

    // play thread only
    std::unique_ptr<CMediaReader> m_pReader;
    // The first picture decoded while the open probed (null where it did not); set by Open, used
    // by the play thread, cancelled and freed by the teardown.
    std::unique_ptr<CFirstPicture> m_pFirst;
    Snapshot m_snap;
    Run m_eTlRun = Run::Stopped;
    bool m_bTlReverse = false;
    int m_nTlSpeedExp = 0;
    VideoFrame m_cur;                 // the frame on screen (pFrame null: none)
    std::deque<VideoFrame> m_dqAhead; // decoded, not yet shown (forward)
    int m_nReaderLast = -2;           // frame number the reader gave last; -2 unknown
    bool m_bReaderEof = false;
    int m_nDroppedLast = -1;          // the last frame forward play read but did not show (drop policy)
    VideoFrame m_fDropped;            // ... and its picture, until a picture is shown
    bool m_bKeyOnlySinceShow = false; // the reader may have cut a group since the last picture shown
    bool m_bMuteDecode = false;       // decoding to a seek target: its audio is not heard
    CFrameCache m_cache;
    // A decode run in idle turns that caches frames nFrom..nTo: the group before the one on screen
    // (prefetch), or the frames of the group on screen a backward step skipped to get to its
    // frame sooner (bFill).
    struct Prefetch
    {
        bool bActive = false;
        bool bStarted = false;
        int nKeyOrd = 0;
        int nFrom = 0;
        int nTo = 0;
        bool bFill = false;
    } m_job;
    Clock::time_point m_tAnchor;
    int64_t m_nAnchorMs = 0;
    double m_dRate = 1.0;
    bool m_bAtEnd = false;            // playback ran out of frames; waits for the end moment
    std::optional<Clock::time_point> m_tEndDue;
    bool m_bEndFired = false;
    bool m_bShownSincePlay = false;
    std::optional<Clock::time_point> m_tFirstShown;   // the first picture of this open
    bool m_bHeldForFirst = false;     // forward play waits for other ports' first pictures
    int m_nDropLevel = 0;             // this port's own drop level (PortTuning.h); shared: see PacesShared
    Clock::time_point m_tLastLate, m_tLastShow;
    Clock::time_point m_tGroupStart;  // forward play reached the keyframe of the group it shows
    double m_dGroupLateMs = 0;        // ... its frames were at most this late
    double m_dGroupFirstLateMs = 0;   // ... and its first one this late
    Clock::time_point m_tNextBlend;
    lumivue::AvFramePtr m_pBlend;
    std::optional<int64_t> m_nPendingSeekMs;   // time seek waiting for the index (ordinal files)
    std::optional<int> m_nPendingFrame;        // frame seek waiting for the index
    CRenderer m_renderer;
    CSound m_sound;
    struct PackedFrame
    {
        const AVFrame *pFrame = nullptr;
        const uint8_t *pData0 = nullptr;
        int64_t nPts = 0, nBestTs = 0;
        int nWidth = 0, nHeight = 0;
        bool operator==(const PackedFrame &) const = default;
    };
    // Forward play decodes up to two frames ahead of the one shown: two packs cover it.
    struct PackSlot
    {
        PackedFrame key;
        PictureBytes vecYv12;
    };
    PackSlot m_aPack[2];
    int m_nPackNext = 0;
    std::vector<const lumivue::OverlayCue *> m_vecActiveCues;
    SwsContext *m_pYv12Sws = nullptr;
    std::vector<uint8_t> m_vecPlayBlack;
};

// Teardowns that Close left to a port's stopper thread: counted, so that process exit waits for them.
namespace teardown {
void Begin();
void End();
} // namespace teardown

// The cores the process may run on.
int UsableCores();
// Decoder threads for the next open: about cores / open ports, at least 1.
int DecoderThreadsFor(int nOpenPorts);
// Whether frame threads are worth their delay with the ports open now: a port keeps the threads
// it opened with, and the first ports opened of a grid would otherwise keep all the cores' worth
// each (one window of sixteen on frame threads fell far behind the others on a busy machine).
bool FrameThreadsPay();

} // namespace kestra
