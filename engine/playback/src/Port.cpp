// The port's API side: every call sets command fields under m_mtx and wakes the play thread.
#include "engine/playback/src/Port.h"

#include "engine/common/Encryption.h"
#include "engine/common/WallClock.h"
#include "engine/playback/src/SyncGroup.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestra {

namespace teardown {
// Teardowns under way (see Close). A process that returns from main right after freeing ports
// waits for them, so that no decoder is being freed while the program's statics go: plain
// atomics, still usable during static destruction.
constinit std::atomic<int> g_nRunning{0};
struct ExitWait
{
    ~ExitWait()
    {
        for (int i = 0; i < 1000 && g_nRunning.load() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};
void Begin()
{
    // Made at the first close, after the engine's own statics (sound, the frame budget), so it
    // is destroyed before them.
    static ExitWait s_wait;
    g_nRunning.fetch_add(1);
}
void End() { g_nRunning.fetch_sub(1); }
} // namespace teardown

namespace {
std::atomic<int> g_nOpenPorts{0};
std::atomic<bool> g_bHoldIndex{false};
// Decoded frames kept per port for backward steps and reverse play.
constexpr size_t kCacheCapBytes = size_t(160) << 20;
}

void HoldIndexScans(bool bHold)
{
    g_bHoldIndex = bHold;
}

bool FrameThreadsPay()
{
    return DecoderThreadsFor(g_nOpenPorts.load(std::memory_order_relaxed)) >= 2;
}

int UsableCores()
{
    // The cores this process may run on (taskset, a container's cpuset), not all the machine's:
    // threads beyond them only queue for the same cores.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

int DecoderThreadsFor(int nOpenPorts)
{
    const int nCores = UsableCores();
    return std::clamp(nCores / std::max(1, nOpenPorts), 1, 16);
}

CPort::CPort(int nPort) : m_nPort(nPort), m_cache(kCacheCapBytes) {}

CPort::~CPort()
{
    Close();
    WaitTornDown();
}

void CPort::WaitTornDown()
{
    {
        lumivue::CMutexLock lock(m_mtx);
        m_cvAck.wait(lock.Native(), [&]() REQUIRES(m_mtx) { return !m_bTearingDown; });
    }
    if (!m_thStopper.joinable())
        return;
    // The stopper thread lets the port go as its very last step: it is gone or about to be.
    if (m_thStopper.get_id() == std::this_thread::get_id())
        m_thStopper.detach();
    else
        m_thStopper.join();
}

void CPort::SetCallbacks(const Callbacks &cb)
{
    lumivue::CMutexLock lock(m_mtx);
    m_cfg.cb = cb;
    Touch();
}

Callbacks CPort::GetCallbacks()
{
    lumivue::CMutexLock lock(m_mtx);
    return m_cfg.cb;
}

int CPort::SetKey(const char *pKey, int nBits)
{
    if (!pKey || nBits != 128)
        return KESTRA_ERR_PARAM;
    lumivue::CMutexLock lock(m_mtx);
    std::memcpy(m_cfg.aKey, pKey, sizeof m_cfg.aKey);
    m_cfg.bHasKey = true;
    return KESTRA_NOERROR;
}

bool CPort::IsOpen()
{
    lumivue::CMutexLock lock(m_mtx);
    return m_cmd.bOpen;
}

int CPort::Open(const char *szPath)
{
    if (!szPath || !*szPath)
        return KESTRA_ERR_PARAM;
    if (OnPlayThread() || std::this_thread::get_id() == m_shared.idIndex.load())
        return KESTRA_ERR_ORDER;
    // An encrypted recording opens only with its key: the key ID derived from the block must be
    // the file's, else the open fails instead of showing garbage. The key set before this open
    // is taken before the implicit close below clears it.
    std::string strKeyHex;
    lumivue::KeyBlock block{};
    bool bHasKey = false;
    {
        lumivue::CMutexLock lock(m_mtx);
        std::memcpy(block.data(), m_cfg.aKey, block.size());
        bHasKey = m_cfg.bHasKey;
    }
    // Where the streams will be probed, the first picture is decoded meanwhile, begun before the
    // last open's close and this demuxer's own open: every file but those of the MP4 family is
    // probed. The decode reads nothing of this port.
    std::unique_ptr<CFirstPicture> pFirst;
    if (!lumivue::StartsLikeIsoMedia(szPath)) {
        pFirst = std::make_unique<CFirstPicture>();
        pFirst->Start(szPath);
    }
    Close();
    WaitTornDown();   // the threads of the last open still use the play-thread state below
    {
        lumivue::CMutexLock lock(m_mtx);
        lumivue::WipeBytes(m_cfg.aKey, sizeof m_cfg.aKey);   // a key applies to the next open only
        m_cfg.bHasKey = false;
    }
    auto pReader = std::make_unique<CMediaReader>();
    std::string strWhy;
    const int nThreads = DecoderThreadsFor(g_nOpenPorts.load() + 1);
    int nErr = pReader->OpenDemuxer(szPath, &strWhy, strKeyHex);
    if (nErr == KESTRA_NOERROR) {
        // An MP4 whose header leaves something to probe; or a file the look at its start took
        // for one to probe that is not (told to stop: the play thread's take ends it).
        if (pReader->WillProbe() && !pFirst) {
            pFirst = std::make_unique<CFirstPicture>();
            pFirst->Start(szPath);
        } else if (!pReader->WillProbe() && pFirst) {
            pFirst->Cancel();
        }
        nErr = pReader->FinishOpen(nThreads, &strWhy);
    }
    if (nErr == KESTRA_ERR_KEY) {
        const bool bRight = bHasKey && lumivue::DeriveKeyId(block) == pReader->Input().FileKeyId();
        if (bRight) {
            strKeyHex = lumivue::KeyToHex(block.data(), block.size());
            pReader = std::make_unique<CMediaReader>();
            nErr = pReader->Open(szPath, nThreads, &strWhy, strKeyHex);
        }
    }
    lumivue::WipeBytes(block.data(), block.size());
    if (nErr != KESTRA_NOERROR) {
        lumivue::WipeBytes(strKeyHex.data(), strKeyHex.size());
        return nErr;
    }
    const CMediaInput &in = pReader->Input();
    {
        lumivue::CMutexLock lock(m_mtx);
        m_file = FileFacts{lumivue::RecordingStartMs(in.Fmt(), in.IsRecorder() ? &in.Header() : nullptr, szPath),
                           in.DurationMs(), in.Fps()};
        m_nPicW = in.VideoStream()->codecpar->width;
        m_nPicH = in.VideoStream()->codecpar->height;
        m_eRun = Run::Stopped;
        // A port still counted among those awaiting a first picture is counted out before the
        // reset forgets it.
        EndAwaitFirstLocked();
        m_cmd = Commands{};
        m_cmd.bOpen = true;
        m_stopper = Stopper{};
        m_shared.bBreak = false;
        Touch();
    }
    // The play thread's state starts fresh; the thread does not run yet.
    pReader->SetBreakFlag(&m_shared.bBreak);
    m_pReader = std::move(pReader);
    m_pFirst = std::move(pFirst);
    m_play = PlayState{};
    m_cache.Clear();
    m_shared.bIndexCancel = false;
    g_nOpenPorts.fetch_add(1);
    m_shared.nSerial.fetch_add(1);
    m_thPlay = std::thread(&CPort::ThreadMain, this);
    m_shared.idPlay = m_thPlay.get_id();
    m_thStopper = std::thread(&CPort::StopperMain, this);
    const std::string strPath(szPath);
    const int nIndexThreads = std::max(1, DecoderThreadsFor(g_nOpenPorts.load()) / 2);
    m_thIndex = std::thread([this, strPath, nIndexThreads, strKeyHex]() mutable {
        m_shared.idIndex = std::this_thread::get_id();
        firstpictures::WaitNone(&m_shared.bIndexCancel, kFirstPictureHold);
        while (g_bHoldIndex.load() && !m_shared.bIndexCancel.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto pIndex = BuildFileIndex(strPath, &m_shared.bIndexCancel, nIndexThreads, strKeyHex);
        lumivue::WipeBytes(strKeyHex.data(), strKeyHex.size());
        if (!pIndex || m_shared.bIndexCancel.load())
            return;
        Callbacks cb;
        {
            lumivue::CMutexLock lock(m_mtx);
            if (m_cmd.bKill)
                return;
            // Reverse play, seeks and steps are refused from now on, not tried and ended.
            if (!pIndex->bDecodes)
                m_cmd.bNothingDecodes = true;
            m_cmd.pIndex = std::move(pIndex);
            m_cmd.bIndexNew = true;
            Touch();
            if (m_cmd.bQuiet) {
                m_cmd.bIndexOwed = true;   // reported by the play thread when the port shows pictures again
                return;
            }
            cb = m_cfg.cb;
            m_cmd.bIndexCbRunning = cb.fnFileRef != nullptr;
        }
        if (!cb.fnFileRef)
            return;
        cb.fnFileRef(m_nPort, cb.pFileRefUser);
        lumivue::CMutexLock lock(m_mtx);
        m_cmd.bIndexCbRunning = false;
        m_cvAck.notify_all();
    });
    m_shared.idIndex = m_thIndex.get_id();
    lumivue::WipeBytes(strKeyHex.data(), strKeyHex.size());
    return KESTRA_NOERROR;
}

int CPort::Close()
{
    if (OnPlayThread() || std::this_thread::get_id() == m_shared.idIndex.load())
        return KESTRA_ERR_ORDER;   // a callback cannot close its own port: it would wait for itself
    lumivue::CMutexLock lock(m_mtx);
    if (!m_cmd.bOpen)
        return KESTRA_ERR_ORDER;
    m_shared.bIndexCancel = true;
    m_cmd.bKill = true;
    m_shared.bBreak = true;   // shut for good: nothing clears it before the next open
    Touch();
    m_cvAck.notify_all();
    m_cvStopper.notify_all();
    // The shut gate lets no callback start; the ones under way end, and so does a black picture
    // the stopper thread is posting. The decoder call in flight is not waited for.
    m_cvAck.wait(lock.Native(), [&]() REQUIRES(m_mtx) {
        return m_shared.nInCallback.load() == 0 && m_shared.nInSink.load() == 0 && !m_cmd.bIndexCbRunning && !m_stopper.bPosting;
    });
    // The number can be taken again at once: nothing of this open stays in the group.
    syncgroup::Leave(m_nPort);
    {
        lumivue::CMutexLock lockPic(m_mtxPic);
        m_pShown.reset();
    }
    m_cmd.bOpen = false;
    m_cmd.bGroup = false;
    EndAwaitFirstLocked();
    lumivue::WipeBytes(m_cfg.aKey, sizeof m_cfg.aKey);
    m_cfg.bHasKey = false;
    m_cmd.nLogical = -1;
    m_cmd.pIndex.reset();
    g_nOpenPorts.fetch_sub(1);
    m_shared.nSerial.fetch_add(1);
    // The rest (joining the threads, freeing the decoder and the demuxer) is the stopper
    // thread's; the port keeps itself alive for it unless it is being destroyed already.
    m_bTearingDown = true;
    m_pSelf = weak_from_this().lock();
    teardown::Begin();
    m_cvStopper.notify_all();
    return KESTRA_NOERROR;
}

void CPort::TearDown()
{
    if (m_pFirst)
        m_pFirst->Cancel();
    if (m_thPlay.joinable())
        m_thPlay.join();
    if (m_thIndex.joinable())
        m_thIndex.join();
    m_shared.idPlay = std::thread::id();
    m_shared.idIndex = std::thread::id();
    m_sound.Close();
    // Every frame of the play state goes with the decoder, a dropped one kept for the end too.
    m_play = PlayState{};
    m_cache.Clear();
    m_pReader.reset();
    m_pFirst.reset();
    sws_freeContext(m_pYv12Sws);
    m_pYv12Sws = nullptr;
    for (PackSlot &slot : m_aPack)
        slot.key = PackedFrame{};
}

bool CPort::PositionQueuedLocked() const
{
    return std::any_of(m_cmd.dqAct.begin(), m_cmd.dqAct.end(), [](const Action &a) { return a.eKind != Action::Repaint; });
}

int CPort::TotalFramesLocked() const
{
    if (m_cmd.pIndex)
        return m_cmd.pIndex->TotalFrames();
    if (m_file.nDurationMs > 0)
        return std::max(1, int(std::llround(double(m_file.nDurationMs) * m_file.dFps / 1000.0)));
    return INT32_MAX;   // unknown (raw stream before its index): no upper bound yet
}

int CPort::Play(KESTRA_RENDER_SINK *pSink)
{
    lumivue::CMutexLock lock(m_mtx);
    if (!m_cmd.bOpen)
        return KESTRA_ERR_ORDER;
    WakeLocked();
    m_pSink = pSink;
    m_eRun = Run::Playing;
    m_cmd.bReverse = false;
    m_cmd.nSpeedExp = 0;
    TellGroupLocked(false, true);
    Touch();
    return KESTRA_NOERROR;
}

int CPort::ReversePlay()
{
    lumivue::CMutexLock lock(m_mtx);
    if (!m_cmd.bOpen)
        return KESTRA_ERR_ORDER;
    if (m_cmd.bNothingDecodes)
        return KESTRA_ERR_DECODE;   // no picture would ever come
    if (!m_cmd.pIndex)
        return KESTRA_ERR_NO_INDEX;
    WakeLocked();
    m_eRun = Run::Playing;
    m_cmd.bReverse = true;
    m_cmd.nSpeedExp = 0;
    TellGroupLocked(false, false);
    Touch();
    return KESTRA_NOERROR;
}

int CPort::Pause(bool bPause)
{
    lumivue::CMutexLock lock(m_mtx);
    if (!m_cmd.bOpen)
        return KESTRA_ERR_ORDER;
    const int nErr = PauseLocked(bPause);
    if (nErr == KESTRA_NOERROR)
        TellGroupLocked(false, false);
    return nErr;
}

int CPort::WaitStopAck(uint64_t nTicket, lumivue::CMutexLock &lock)
{
    if (OnPlayThread())
        return KESTRA_NOERROR;   // from a callback: the thread acts on it when the callback returns
    // The play thread may be inside a decoder call, which can take long on a busy machine: the
    // stopper thread posts the black picture once no callback runs, and the shut gate keeps the
    // play thread from starting one until it has taken the stop.
    m_stopper.nBlackReq = nTicket;
    m_cvStopper.notify_all();
    // Only a callback of the program under way is waited for (the file-index callback too,
    // unless this is it calling): the sink's calls are not. The sink stays valid after a Stop, so
    // the picture being posted (its draw callback and the sink's two calls) and the black picture
    // may reach it after Stop returned, in that order: posting a picture waits for the play or the
    // stopper thread's turn at a core, and a large window's copy takes milliseconds more, which on
    // a busy machine took up to a second. CloseFile and FreePort wait for both.
    const bool bOnIndex = std::this_thread::get_id() == m_shared.idIndex.load();
    m_cvAck.wait(lock.Native(), [&]() REQUIRES(m_mtx) {
        const bool bNoCallback = m_cmd.nStopDone >= nTicket || m_shared.nInCallback.load() == 0;
        return (bNoCallback && (bOnIndex || !m_cmd.bIndexCbRunning)) || m_cmd.bKill;
    });
    return KESTRA_NOERROR;
}

int CPort::Stop()
{
    lumivue::CMutexLock lock(m_mtx);
    if (!m_cmd.bOpen)
        return KESTRA_ERR_ORDER;
    m_eRun = Run::Stopped;
    m_cmd.bReverse = false;
    m_cmd.nSpeedExp = 0;
    m_cfg.nThrowB = 0;
    m_cfg.nMotionFlow = 0;
    m_set.nRotate = -1;
    m_set.bRegion = false;
    m_set.nPrivateFlags = 7;
    m_cmd.dqAct.clear();
    m_cmd.nLogical = -1;
    m_cmd.nShownMs = 0;
    m_cmd.bQuiet = true;
    EndAwaitFirstLocked();
    TellGroupLocked(true, false);
    const uint64_t nTicket = ++m_cmd.nStopReq;
    m_shared.bBreak = true;
    m_shared.nSerial.fetch_add(1);
    Touch();
    {
        // Nothing is shown after Stop, also before the play thread gets to it (Show checks the
        // gate under the same lock).
        lumivue::CMutexLock lockPic(m_mtxPic);
        m_pShown.reset();
    }
    return WaitStopAck(nTicket, lock);
}

int CPort::Speed(int nDelta)
{
    lumivue::CMutexLock lock(m_mtx);
    if (!m_cmd.bOpen)
        return KESTRA_ERR_ORDER;
    const int nNew = m_cmd.nSpeedExp + nDelta;
    if (nNew < -4 || nNew > 4)
        return KESTRA_ERR_RANGE;
    m_cmd.nSpeedExp = nNew;
    TellGroupLocked(false, true);
    Touch();
    return KESTRA_NOERROR;
}

int CPort::Step(bool bForward)
{
    lumivue::CMutexLock lock(m_mtx);
    if (!m_cmd.bOpen)
        return KESTRA_ERR_ORDER;
    if (m_cmd.bNothingDecodes)
        return KESTRA_ERR_DECODE;
    int nTarget = 0;
    if (m_cmd.nLogical >= 0) {
        if (bForward) {
            nTarget = m_cmd.nLogical + 1;
            if (nTarget >= TotalFramesLocked())
                return KESTRA_ERR_RANGE;
        } else {
            if (!m_cmd.pIndex)
                return KESTRA_ERR_NO_INDEX;
            nTarget = m_cmd.nLogical - 1;
            if (nTarget < 0)
                return KESTRA_ERR_RANGE;
        }
    }
    WakeLocked();
    m_cmd.dqAct.push_back(Action{bForward ? Action::StepFwd : Action::StepBack, nTarget});
    m_cmd.nLogical = nTarget;
    m_eRun = Run::Paused;
    m_shared.nSerial.fetch_add(1);
    TellGroupLocked(true, false);
    Touch();
    return KESTRA_NOERROR;
}

int CPort::SeekFrame(int nFrame)
{
    if (nFrame < 0)
        return KESTRA_ERR_PARAM;
    lumivue::CMutexLock lock(m_mtx);
    if (!m_cmd.bOpen)
        return KESTRA_ERR_ORDER;
    if (m_cmd.bNothingDecodes)
        return KESTRA_ERR_DECODE;   // no picture would ever come
    if (nFrame >= TotalFramesLocked())
        return KESTRA_ERR_RANGE;
    WakeLocked();
    m_cmd.dqAct.push_back(Action{Action::SeekFrame, nFrame});
    m_cmd.nLogical = nFrame;
    m_shared.nSerial.fetch_add(1);
    TellGroupLocked(true, false);
    Touch();
    return KESTRA_NOERROR;
}

int CPort::SeekTime(uint32_t nMs)
{
    lumivue::CMutexLock lock(m_mtx);
    if (!m_cmd.bOpen)
        return KESTRA_ERR_ORDER;
    if (m_cmd.bNothingDecodes)
        return KESTRA_ERR_DECODE;
    WakeLocked();
    m_cmd.dqAct.push_back(Action{Action::SeekTime, int64_t(nMs)});
    if (m_cmd.pIndex)
        m_cmd.nLogical = m_cmd.pIndex->FrameAtTime(nMs);
    else
        m_cmd.nLogical = std::min(TotalFramesLocked() - 1, int(double(nMs) * m_file.dFps / 1000.0));
    m_shared.nSerial.fetch_add(1);
    TellGroupLocked(true, false);
    Touch();
    return KESTRA_NOERROR;
}

int CPort::SetThrowB(int n)
{
    if (n < 0 || n > 2)
        return KESTRA_ERR_PARAM;
    lumivue::CMutexLock lock(m_mtx);
    m_cfg.nThrowB = n;
    Touch();
    return KESTRA_NOERROR;
}

int CPort::SetMotionFlow(int n)
{
    if (n < 0 || n > 2)
        return KESTRA_ERR_PARAM;
    lumivue::CMutexLock lock(m_mtx);
    m_cfg.nMotionFlow = n;
    Touch();
    return KESTRA_NOERROR;
}

int CPort::SetGroup(int nGroup)
{
    if (nGroup != 0 && nGroup != -1)
        return KESTRA_ERR_PARAM;
    lumivue::CMutexLock lock(m_mtx);
    if (nGroup == 0) {
        if (!m_cmd.bOpen)
            return KESTRA_ERR_ORDER;
        m_cmd.bGroup = true;
        syncgroup::Join(m_nPort, GroupStateLocked());
    } else {
        syncgroup::Leave(m_nPort);
        m_cmd.bGroup = false;
    }
    Touch();
    return KESTRA_NOERROR;
}

syncgroup::MemberState CPort::GroupStateLocked() const
{
    syncgroup::MemberState st;
    int64_t nMs = 0;
    if (m_cmd.nLogical >= 0 && m_cmd.pIndex)
        nMs = m_cmd.pIndex->vecTimeMs[size_t(std::min(m_cmd.nLogical, m_cmd.pIndex->TotalFrames() - 1))];
    else if (m_cmd.nLogical >= 0)
        nMs = int64_t(double(m_cmd.nLogical) * 1000.0 / m_file.dFps);   // before the index: the estimate
    st.nWallMs = m_file.nStartWallMs + nMs;
    st.bAtEnd = m_cmd.nLogical >= 0 && m_cmd.pIndex && m_cmd.nLogical + 1 >= m_cmd.pIndex->TotalFrames();
    st.bPlaying = m_eRun == Run::Playing && !m_cmd.bReverse;
    st.dRate = std::ldexp(1.0, m_cmd.nSpeedExp);
    return st;
}

void CPort::TellGroupLocked(bool bPlaced, bool bRateChanged)
{
    if (m_cmd.bGroup)
        syncgroup::Set(m_nPort, GroupStateLocked(), bPlaced, bRateChanged);
}

int CPort::GetFileTime(uint32_t *pSec)
{
    lumivue::CMutexLock lock(m_mtx);
    if (!m_cmd.bOpen)
        return KESTRA_ERR_ORDER;
    int64_t nMs = m_file.nDurationMs;
    if (nMs < 0)
        nMs = m_cmd.pIndex ? m_cmd.pIndex->nDurationMs : 0;
    *pSec = uint32_t(std::max<int64_t>(0, nMs) / 1000);
    return KESTRA_NOERROR;
}

int CPort::GetTotalFrames(uint32_t *pn)
{
    lumivue::CMutexLock lock(m_mtx);
    if (!m_cmd.bOpen)
        return KESTRA_ERR_ORDER;
    const int n = TotalFramesLocked();
    *pn = n == INT32_MAX ? 0 : uint32_t(n);
    return KESTRA_NOERROR;
}

int CPort::GetPlayedTime(uint32_t *pSec)
{
    lumivue::CMutexLock lock(m_mtx);
    if (!m_cmd.bOpen)
        return KESTRA_ERR_ORDER;
    int64_t nMs = 0;
    if (m_cmd.nLogical >= 0)
        nMs = m_cmd.pIndex ? m_cmd.pIndex->vecTimeMs[size_t(std::min(m_cmd.nLogical, m_cmd.pIndex->TotalFrames() - 1))] : m_cmd.nShownMs;
    *pSec = uint32_t(std::max<int64_t>(0, nMs) / 1000);
    return KESTRA_NOERROR;
}

int CPort::GetCurrentFrame(uint32_t *pn)
{
    lumivue::CMutexLock lock(m_mtx);
    if (!m_cmd.bOpen)
        return KESTRA_ERR_ORDER;
    *pn = uint32_t(std::max(0, m_cmd.nLogical));
    return KESTRA_NOERROR;
}

int CPort::GetSystemTime(KESTRA_SYSTEM_TIME *pst)
{
    lumivue::CMutexLock lock(m_mtx);
    if (!m_cmd.bOpen)
        return KESTRA_ERR_ORDER;
    int64_t nMs = 0;
    if (m_cmd.nLogical >= 0)
        nMs = m_cmd.pIndex ? m_cmd.pIndex->vecTimeMs[size_t(std::min(m_cmd.nLogical, m_cmd.pIndex->TotalFrames() - 1))] : m_cmd.nShownMs;
    *pst = LocalSystemTime(m_file.nStartWallMs + nMs);
    return KESTRA_NOERROR;
}

} // namespace kestra
