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
    bool OpenLocked() const override REQUIRES(m_mtx) { return m_cmd.bOpen; }
    void RepaintLocked() override REQUIRES(m_mtx)
    {
        if (m_cmd.bOpen)
            m_cmd.dqAct.push_back(Action{Action::Repaint, 0});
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
    void PlanDecodeRun(int nFrames, bool bCut = false);
    int ForwardNext(VideoFrame *pOut);
    void DeliverAudio(const AVFrame *pFrame);
    int64_t WallOf(int64_t nMediaMs) const { return m_file.nStartWallMs + nMediaMs; }

    bool OnPlayThread() const { return std::this_thread::get_id() == m_shared.idPlay.load(); }
    // The play thread calls the program only between GateEnter (true) and GateLeave, and the sink
    // (and the draw callback of the picture it posts) only between SinkEnter and SinkLeave: a
    // pending stop or close shuts both, so Stop returns without waiting for the thread to leave a
    // decoder call; the port's stopper thread posts the black picture meanwhile. Stop waits for
    // the first kind under way, CloseFile and FreePort for both.
    bool GateEnter();
    void GateLeave();
    bool SinkEnter();
    void SinkLeave();
    // Both gates: the count of the play thread inside, held against the port's break flag.
    bool CountedEnter(std::atomic<int> &nIn);
    void CountedLeave(std::atomic<int> &nIn);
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
    bool Breaking() const { return m_shared.bBreak.load(std::memory_order_relaxed); }
    int WaitStopAck(uint64_t nTicket, lumivue::CMutexLock &lock) REQUIRES(m_mtx);
    // A call that shows pictures again ends the silence of a Stop; before the port's first picture
    // since the open, it counts among the first pictures waited for (firstpictures).
    void WakeLocked() REQUIRES(m_mtx)
    {
        m_cmd.bQuiet = false;
        if (!m_cmd.bShownSinceOpen && !m_cmd.bAwaitFirst) {
            m_cmd.bAwaitFirst = true;
            firstpictures::Begin();
        }
        m_cmd.nAwaitGen = m_nGen + 1;   // every such call touches the port right after
    }
    void EndAwaitFirstLocked() REQUIRES(m_mtx)
    {
        if (m_cmd.bAwaitFirst)
            firstpictures::End();
        m_cmd.bAwaitFirst = false;
    }
    // Play thread, after each turn that acted on the call (its snapshot is as new): the first
    // picture came, or the attempt is over (failed, or waiting for the index).
    void EndAwaitFirst()
    {
        lumivue::CMutexLock lock(m_mtx);
        if (m_play.snap.nGen >= m_cmd.nAwaitGen)
            EndAwaitFirstLocked();
    }
    // Play thread: a port that has just shown its first picture plays on once the other ports
    // waiting for theirs have them (at most kFirstPictureHold after its own); true while it waits.
    bool HoldForFirstPictures(Clock::time_point tNow);
    void NoteNothingDecodes();
    int TotalFramesLocked() const REQUIRES(m_mtx);
    // Whether a queued action will move the position (a repaint does not).
    bool PositionQueuedLocked() const REQUIRES(m_mtx);
    // The group hears of every play, pause, stop, speed and position change of a member from the
    // call that makes it (Port.cpp), and of the frames shown from the play thread.
    syncgroup::MemberState GroupStateLocked() const REQUIRES(m_mtx);
    void TellGroupLocked(bool bPlaced, bool bRateChanged) REQUIRES(m_mtx);
    // Play thread: a member more than a group of pictures behind the group clock jumps to the
    // keyframe the clock has reached instead of decoding its way there.
    bool CatchUpWithGroup();

    const int m_nPort;

    // The port's state by owner. m_mtx (CPlayerBase, with the run state, sink, display settings
    // and sound) guards the groups marked GUARDED_BY, which a clang build with -Wthread-safety
    // checks; the play thread waits on m_cv. Open resets each group of an open as a whole, so
    // that a field added to one starts fresh with every file.

    // Under m_mtx, kept from one open to the next: what the program set on the port, before an
    // open or during one.
    struct Settings
    {
        Callbacks cb;
        int nMotionFlow = 0;
        int nThrowB = 0;
        uint8_t aKey[16] = {};        // for the next open only: Open and Close wipe it
        bool bHasKey = false;
    } m_cfg GUARDED_BY(m_mtx);

    // Under m_mtx, for one open (Open resets it): the commands of the calls and what the play and
    // index threads report back to them.
    struct Commands
    {
        bool bOpen = false;
        bool bKill = false;
        bool bReverse = false;
        int nSpeedExp = 0;
        bool bGroup = false;
        std::deque<Action> dqAct;
        uint64_t nStopReq = 0, nStopDone = 0;
        std::shared_ptr<const CFileIndex> pIndex;
        bool bIndexNew = false;
        // Stop silences the port until the next call that shows a picture again (play, reverse
        // play, a step or a seek): an index completed in between is reported then, by the play
        // thread.
        bool bQuiet = false;
        bool bIndexOwed = false;
        bool bIndexCbRunning = false;  // the index thread is inside the file-index callback
        // Nothing decodes from the file start (the play thread found it out): seeks and steps fail.
        bool bNothingDecodes = false;
        bool bShownSinceOpen = false;  // the play thread showed a picture of this open
        bool bAwaitFirst = false;      // counted in firstpictures (see WakeLocked); a reset must count it out first
        uint64_t nAwaitGen = 0;
        // The position the calls answer with: set by a call that queues a move, and by the play
        // thread as it shows.
        int nLogical = -1;             // frame shown, or to be shown by the queued actions; -1 none
        int64_t nShownMs = 0;
    } m_cmd GUARDED_BY(m_mtx);

    // Under m_mtx, for one open (Open resets it): the black picture of a stop, handed between the
    // play thread and the stopper thread. Stop ticket n's is claimed by one of them and posted once.
    struct Stopper
    {
        uint64_t nBlackReq = 0, nBlackClaimed = 0, nBlackDone = 0;
        bool bPosting = false;         // the stopper thread is inside a sink call
        bool bBlack = false;           // ... or between the two of its black picture
    } m_stopper GUARDED_BY(m_mtx);
    // Under m_mtx, from Close until the stopper thread has torn the last open down; the port keeps
    // itself alive meanwhile (the port table may have let it go already). Open waits for the end
    // of it, so it spans two opens and is not reset by either.
    bool m_bTearingDown GUARDED_BY(m_mtx) = false;
    std::shared_ptr<CPort> m_pSelf GUARDED_BY(m_mtx);
    std::condition_variable m_cvAck;      // Stop and Close wait on it (with m_mtx)
    std::condition_variable m_cvStopper;  // the stopper thread waits on it (with m_mtx)
    std::thread m_thStopper;
    std::vector<uint8_t> m_vecStopperBlack;   // stopper thread only: its black picture's bytes

    // The opened file's facts, fixed from Open to Close: written by Open under m_mtx before the
    // play and index threads start, so the calls read them under m_mtx and the play thread freely.
    struct FileFacts
    {
        int64_t nStartWallMs = 0;
        int64_t nDurationMs = -1;
        double dFps = 25.0;
    } m_file;

    // Shared by the threads without the lock. Not a group Open can reset with `= {}` (atomics do
    // not assign), nor one it should: the serial only rises (a sink drops pictures of an older
    // one), the gate counts are 0 whenever no thread of the port runs, and Open clears the two
    // flags itself.
    struct Shared
    {
        std::atomic<uint32_t> nSerial{1};
        std::atomic<bool> bIndexCancel{false};
        // A stop or close is pending: every decode run of the play thread ends at the next frame
        // instead of running to its target (set by Stop / Close, cleared when the thread takes
        // the stop). Written under m_mtx, where a call's picture must not overtake it (Show).
        std::atomic<bool> bBreak{false};
        std::atomic<int> nInCallback{0};   // play thread inside a callback (see GateEnter)
        std::atomic<int> nInSink{0};       // ... inside a sink call or its draw callback (SinkEnter)
        std::atomic<std::thread::id> idPlay{}, idIndex{};   // set by Open and by each thread itself
    } m_shared;
    std::thread m_thPlay, m_thIndex;

    // What an open holds: moved in by Open, freed by the teardown (the stopper thread, once the
    // play and index threads are joined). The play thread reads them.
    std::unique_ptr<CMediaReader> m_pReader;
    // The first picture decoded while the open probed (null where it did not); set by Open, used
    // by the play thread, cancelled and freed by the teardown.
    std::unique_ptr<CFirstPicture> m_pFirst;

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
    };
    // The play thread's own (and the teardown's, once the play thread is joined): plain values
    // and the frames it holds, reset as a whole by Open and freed as a whole by the teardown.
    struct PlayState
    {
        Snapshot snap;
        Run eTlRun = Run::Stopped;
        bool bTlReverse = false;
        int nTlSpeedExp = 0;
        VideoFrame cur;                  // the frame on screen (pFrame null: none)
        std::deque<VideoFrame> dqAhead;  // decoded, not yet shown (forward)
        int nReaderLast = -1;            // frame number the reader gave last; -1 none yet, -2 unknown
        bool bReaderEof = false;
        int nDecodedEver = 0;            // frames decoded since the open
        int nDroppedLast = -1;           // the last frame forward play read but did not show (drop policy)
        VideoFrame fDropped;             // ... and its picture, until a picture is shown
        bool bKeyOnlySinceShow = false;  // the reader may have cut a group since the last picture shown
        bool bMuteDecode = false;        // decoding to a seek target: its audio is not heard
        Prefetch job;
        Clock::time_point tAnchor;
        int64_t nAnchorMs = 0;
        double dRate = 1.0;
        bool bAtEnd = false;             // playback ran out of frames; waits for the end moment
        std::optional<Clock::time_point> tEndDue;
        bool bEndFired = false;
        bool bShownSincePlay = false;
        std::optional<Clock::time_point> tFirstShown;   // the first picture of this open
        bool bHeldForFirst = false;      // forward play waits for other ports' first pictures
        int nDropLevel = 0;              // this port's own drop level (PortTuning.h); shared: see PacesShared
        Clock::time_point tLastLate, tLastShow;
        Clock::time_point tGroupStart;   // forward play reached the keyframe of the group it shows
        double dGroupLateMs = 0;         // ... its frames were at most this late
        double dGroupFirstLateMs = 0;    // ... and its first one this late
        Clock::time_point tNextBlend;
        lumivue::AvFramePtr pBlend;
        std::optional<int64_t> nPendingSeekMs;   // time seek waiting for the index (ordinal files)
        std::optional<int> nPendingFrame;        // frame seek waiting for the index
        std::vector<const lumivue::OverlayCue *> vecActiveCues;   // into the reader's overlay track
    } m_play;

    // Play thread only, and kept from one open to the next where `= {}` would be wrong: the cache
    // is made with its cap, the renderer and the sound keep their scalers and device, the pack
    // scaler is a plain pointer that the teardown frees.
    CFrameCache m_cache;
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
    // Forward play decodes up to two frames ahead of the one shown: two packs cover it. Their
    // buffers are kept for the next open; their keys the teardown clears (a frame of the next
    // open may come at the same address).
    struct PackSlot
    {
        PackedFrame key;
        PictureBytes vecYv12;
    };
    PackSlot m_aPack[2];
    int m_nPackNext = 0;
    SwsContext *m_pYv12Sws = nullptr;
    std::vector<uint8_t> m_vecPlayBlack;   // the black picture's bytes when the play thread posts it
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

// Tests: while held, the index scans of ports opened meanwhile wait before they scan (a busy
// machine, or a long file, whose index comes after play has reached the end); a close still
// cancels them at once.
void HoldIndexScans(bool bHold);

} // namespace kestra
