// The port's play thread: demux, decode, pace, render, and every callback of the port.
#include "engine/playback/src/Port.h"

#include "engine/playback/src/PortPacing.h"
#include "engine/playback/src/PortTuning.h"
#include "engine/playback/src/SyncGroup.h"

#include <atomic>
#include <cmath>
#include <utility>

namespace kestra {

using namespace tuning;


bool CPort::CountedEnter(std::atomic<int> &nIn)
{
    nIn.fetch_add(1);
    if (!m_shared.bBreak.load())
        return true;
    CountedLeave(nIn);
    return false;
}

void CPort::CountedLeave(std::atomic<int> &nIn)
{
    // The last one out of a port that breaks wakes the stopper (the black picture comes after the
    // picture being posted) and a Stop or Close waiting for the callback or sink call under way.
    if (nIn.fetch_sub(1) == 1 && m_shared.bBreak.load()) {
        lumivue::CMutexLock lock(m_mtx);
        m_cvStopper.notify_all();
        m_cvAck.notify_all();
    }
}

bool CPort::GateEnter()
{
    return CountedEnter(m_shared.nInCallback);
}

void CPort::GateLeave()
{
    CountedLeave(m_shared.nInCallback);
}

bool CPort::SinkEnter()
{
    return CountedEnter(m_shared.nInSink);
}

void CPort::SinkLeave()
{
    CountedLeave(m_shared.nInSink);
}

bool CPort::StopperEnter()
{
    lumivue::CMutexLock lock(m_mtx);
    if (m_cmd.bKill)
        return false;
    m_stopper.bPosting = true;
    return true;
}

void CPort::StopperLeave()
{
    lumivue::CMutexLock lock(m_mtx);
    m_stopper.bPosting = false;
    m_cvAck.notify_all();
}

void CPort::PostBlack(KESTRA_RENDER_SINK *pSink, std::vector<uint8_t> *pBuf, bool bStopper)
{
    auto enter = [&] { return bStopper ? StopperEnter() : SinkEnter(); };
    auto leave = [&] { bStopper ? StopperLeave() : SinkLeave(); };
    if (!pSink || !enter())
        return;
    if (!pSink->fnGetSize || !pSink->fnPostFrame) {
        leave();
        return;
    }
    int nW = 0, nH = 0;
    pSink->fnGetSize(pSink->pUser, &nW, &nH);
    leave();
    if (nW <= 0 || nH <= 0 || nW > 16384 || nH > 16384)
        return;
    // Made outside the gate: a close waits for the program's own calls only (a large window's
    // picture takes milliseconds to fill, and longer when its thread waits for a core).
    const size_t nBytes = size_t(nW) * size_t(nH) * 4;
    pBuf->assign(nBytes, 0);
    for (size_t i = 3; i < nBytes; i += 4)
        (*pBuf)[i] = 255;
    KESTRA_PICTURE pic{pBuf->data(), nW * 4, nW, nH};
    if (!enter())
        return;
    pSink->fnPostFrame(pSink->pUser, &pic, m_shared.nSerial.load());
    leave();
}

void CPort::StopperMain()
{
    {
        lumivue::CMutexLock lock(m_mtx);
        for (;;) {
            m_cvStopper.wait(lock.Native(), [&]() REQUIRES(m_mtx) { return m_cmd.bKill || m_stopper.nBlackReq > m_stopper.nBlackClaimed; });
            if (m_cmd.bKill)
                break;
            const uint64_t nTicket = m_stopper.nBlackReq;
            // Until no callback of the play thread runs and no picture of it is being posted (the
            // gates are shut: none starts), or until the play thread took the stop and claimed the
            // picture itself.
            m_cvStopper.wait(lock.Native(), [&]() REQUIRES(m_mtx) {
                return m_cmd.bKill || m_stopper.nBlackClaimed >= nTicket || (m_shared.nInCallback.load() == 0 && m_shared.nInSink.load() == 0);
            });
            if (m_cmd.bKill)
                break;
            if (m_stopper.nBlackClaimed >= nTicket)
                continue;
            m_stopper.nBlackClaimed = nTicket;
            m_stopper.bBlack = true;
            KESTRA_RENDER_SINK *pSink = m_pSink;
            lock.Unlock();
            PostBlack(pSink, &m_vecStopperBlack, true);
            lock.Lock();
            m_stopper.bBlack = false;
            m_stopper.nBlackDone = std::max(m_stopper.nBlackDone, nTicket);
            m_cvAck.notify_all();
        }
        // Close has returned (or is about to): what is left of the open is this thread's.
        m_cvStopper.wait(lock.Native(), [&]() REQUIRES(m_mtx) { return m_bTearingDown; });
    }
    TearDown();
    std::shared_ptr<CPort> pKeep;
    {
        lumivue::CMutexLock lock(m_mtx);
        m_bTearingDown = false;
        pKeep = std::move(m_pSelf);
        m_cvAck.notify_all();
    }
    // The last touch of the port: when the port table has let it go, it is destroyed here.
    pKeep.reset();
    teardown::End();
}

void CPort::ThreadMain()
{
    m_shared.idPlay = std::this_thread::get_id();
    // When to run a turn without a command: a frame falls due, or there is work; none: wait.
    Clock::time_point tWake = Clock::time_point::max();
    for (;;) {
        std::optional<Action> act;
        bool bStop = false, bPostBlack = false;
        uint64_t nStopTicket = 0;
        std::shared_ptr<const CFileIndex> pNewIndex;
        Callbacks cbOwed;
        bool bIndexOwed = false;
        {
            lumivue::CMutexLock lock(m_mtx);
            auto pred = [&]() REQUIRES(m_mtx) {
                return m_cmd.bKill || m_cmd.nStopReq != m_cmd.nStopDone || !m_cmd.dqAct.empty() || m_nGen != m_play.snap.nGen || m_cmd.bIndexNew;
            };
            // A cache that holds frames looks at its share of the budget now and then while idle.
            if (tWake == Clock::time_point::max() && m_cache.Bytes() > 0)
                tWake = Clock::now() + std::chrono::milliseconds(500);
            if (!pred()) {
                if (tWake == Clock::time_point::max())
                    m_cv.wait(lock.Native(), pred);
                else
                    m_cv.wait_until(lock.Native(), tWake, pred);
            }
            if (m_cmd.bKill)
                break;
            if (m_cmd.nStopReq != m_cmd.nStopDone) {
                bStop = true;
                nStopTicket = m_cmd.nStopReq;
                // The black picture: ours unless the stopper thread has it; if it is posting it
                // now, no callback of ours may overtake it.
                m_cvAck.wait(lock.Native(), [&]() REQUIRES(m_mtx) { return m_cmd.bKill || !m_stopper.bBlack; });
                // Closed while waiting: the close shut the gates for good and may have returned
                // already (the stopper was between the two sink calls of an earlier stop's
                // picture). Taking this stop would open them again and post its black picture
                // to a sink the program has freed.
                if (m_cmd.bKill)
                    break;
                bPostBlack = m_stopper.nBlackClaimed < nStopTicket;
                if (bPostBlack)
                    m_stopper.nBlackClaimed = nStopTicket;
                m_cvStopper.notify_all();
                m_shared.bBreak = false;
            } else if (!m_cmd.dqAct.empty()) {
                act = m_cmd.dqAct.front();
                m_cmd.dqAct.pop_front();
            }
            if (m_cmd.bIndexNew) {
                pNewIndex = m_cmd.pIndex;
                m_cmd.bIndexNew = false;
            }
            if (m_cmd.bIndexOwed && !m_cmd.bQuiet && !bStop) {
                bIndexOwed = true;
                m_cmd.bIndexOwed = false;
                cbOwed = m_cfg.cb;
            }
            if (m_nGen != m_play.snap.nGen) {
                m_play.snap.nGen = m_nGen;
                m_play.snap.eRun = m_eRun;
                m_play.snap.bReverse = m_cmd.bReverse;
                m_play.snap.nSpeedExp = m_cmd.nSpeedExp;
                m_play.snap.set = m_set;
                m_play.snap.pSink = m_pSink;
                m_play.snap.nMotionFlow = m_cfg.nMotionFlow;
                m_play.snap.nThrowB = m_cfg.nThrowB;
                m_play.snap.bSound = m_bSound;
                m_play.snap.nVolume = m_nVolume;
                m_play.snap.bGroup = m_cmd.bGroup;
                m_play.snap.cb = m_cfg.cb;
            }
        }
        if (m_pReader->HasAudio()) {
            if (m_play.snap.bSound)
                m_pReader->SetAudioSink([this](const AVFrame *p) { DeliverAudio(p); });
            else
                m_pReader->SetAudioSink(nullptr);
        }
        // An index that came with a stop is applied after it: the stop's position stands.
        if (pNewIndex && !bStop)
            ApplyIndex(std::move(pNewIndex), act.has_value());
        if (bIndexOwed && cbOwed.fnFileRef && GateEnter()) {
            cbOwed.fnFileRef(m_nPort, cbOwed.pFileRefUser);
            GateLeave();
        }
        if (bStop) {
            DoStop(bPostBlack);
            if (pNewIndex)
                ApplyIndex(std::move(pNewIndex), false);
            {
                lumivue::CMutexLock lock(m_mtx);
                m_cmd.nStopDone = nStopTicket;
                if (bPostBlack)
                    m_stopper.nBlackDone = std::max(m_stopper.nBlackDone, nStopTicket);
                m_cvAck.notify_all();
            }
            // After the acknowledgement: the reader makes no callback, and its flush waits for
            // the frames the decoder's threads still have in flight, which Stop need not. The
            // first picture after a stop comes from the latency decoder, as after an open.
            m_pReader->SetThroughput(false);
            m_pReader->Rewind();
            // Commands given after the Stop returned may be in this turn's snapshot already (Stop
            // need not wait for the thread): the next turn takes them afresh.
            m_play.snap.nGen = ~uint64_t(0);
            tWake = Clock::time_point::max();
            continue;
        }
        ApplyRunChange();
        // Other ports' caches may have started to hold frames: give back what is over this one's share.
        m_cache.Trim(m_play.cur.pFrame ? m_play.cur.nDisp : 0);
        if (act) {
            DoAction(*act);
            if (!m_play.tFirstShown)
                EndAwaitFirst();
            tWake = Clock::now();
            continue;
        }
        tWake = PlayTurn().value_or(Clock::time_point::max());
        if (!m_play.tFirstShown)
            EndAwaitFirst();
        else if (tWake == Clock::time_point::max())
            m_pReader->WarmThroughput();   // idle after a first picture: once per open
    }
    // Leaving: nothing more is called back. The decoder goes here, while Close joins the index
    // thread: freeing it waits for the frames its threads have in flight.
    m_sound.Clear();
    m_cache.Clear();
    m_play.dqAhead.clear();
    m_play.cur = VideoFrame{};
    m_pReader.reset();
}

void CPort::ApplyIndex(std::shared_ptr<const CFileIndex> pIndex, bool bActionTaken)
{
    m_pReader->SetIndex(pIndex);
    const CFileIndex *pIdx = m_pReader->Index();
    if (m_play.cur.pFrame && pIdx->bPtsIdentity) {
        int64_t nTs = m_play.cur.pFrame->pts != AV_NOPTS_VALUE ? m_play.cur.pFrame->pts : m_play.cur.pFrame->best_effort_timestamp;
        const int nDisp = pIdx->DispOfPts(nTs);
        if (nDisp >= 0) {
            m_play.cur.nDisp = nDisp;
            m_play.cur.nTimeMs = pIdx->vecTimeMs[size_t(nDisp)];
            m_play.cur.bExact = true;
        }
    }
    for (auto &f : m_play.dqAhead)
        if (!f.bExact)
            f.nDisp = std::min(f.nDisp, pIdx->TotalFrames() - 1);
    if (!m_pReader->PositionKnown())
        ReaderMoved();
    {
        lumivue::CMutexLock lock(m_mtx);
        if (!bActionTaken && !PositionQueuedLocked() && m_play.cur.pFrame && m_play.cur.nDisp >= 0 && !m_shared.bBreak)
            m_cmd.nLogical = std::min(m_play.cur.nDisp, pIdx->TotalFrames() - 1);
    }
    if (m_play.nPendingFrame) {
        const int n = *m_play.nPendingFrame;
        m_play.nPendingFrame.reset();
        DoAction(Action{Action::SeekFrame, n});
    } else if (m_play.nPendingSeekMs) {
        const int64_t n = *m_play.nPendingSeekMs;
        m_play.nPendingSeekMs.reset();
        DoAction(Action{Action::SeekTime, n});
    }
}

void CPort::ApplyRunChange()
{
    if (m_play.snap.eRun == m_play.eTlRun && m_play.snap.bReverse == m_play.bTlReverse && m_play.snap.nSpeedExp == m_play.nTlSpeedExp)
        return;
    const bool bWasPlaying = m_play.eTlRun == Run::Playing;
    const bool bDirChange = m_play.snap.bReverse != m_play.bTlReverse;
    m_play.eTlRun = m_play.snap.eRun;
    m_play.bTlReverse = m_play.snap.bReverse;
    m_play.nTlSpeedExp = m_play.snap.nSpeedExp;
    m_play.dRate = std::ldexp(1.0, m_play.nTlSpeedExp);
    if (m_play.eTlRun == Run::Playing) {
        if (!bWasPlaying || bDirChange) {
            m_play.bAtEnd = false;
            m_play.tEndDue.reset();
            m_play.bShownSincePlay = false;
            m_play.nDropLevel = 0;
        }
        if (bDirChange)
            m_play.dqAhead.clear();
        Anchor(m_play.cur.pFrame ? m_play.cur.nTimeMs : 0);
        m_play.tGroupStart = m_play.tAnchor;
        m_play.dGroupLateMs = m_play.dGroupFirstLateMs = 0;
    } else {
        m_sound.Clear();
    }
}

void CPort::DoStop(bool bPostBlack)
{
    DropFirstPicture();
    m_play.nDroppedLast = -1;
    m_play.dqAhead.clear();
    m_play.job = Prefetch{};
    m_cache.Clear();
    m_play.cur = VideoFrame{};
    m_play.bAtEnd = m_play.bEndFired = false;
    m_play.tEndDue.reset();
    m_play.nPendingFrame.reset();
    m_play.nPendingSeekMs.reset();
    m_sound.Clear();
    m_play.nReaderLast = -1;
    m_play.bReaderEof = false;
    {
        lumivue::CMutexLock lock(m_mtxPic);
        m_pShown.reset();
    }
    m_play.eTlRun = Run::Stopped;
    m_play.bTlReverse = false;
    m_play.nTlSpeedExp = 0;
    if (bPostBlack) {
        KESTRA_RENDER_SINK *pSink = nullptr;
        {
            lumivue::CMutexLock lock(m_mtx);
            pSink = m_pSink;
        }
        // Inside the sink's gate: a Close waits for it; after a Close it is not posted.
        PostBlack(pSink, &m_vecPlayBlack, false);
    }
}

void CPort::PlanDecodeRun(int nFrames, bool bCut)
{
    m_pReader->SetThroughput(nFrames > (bCut ? kLatencyCutRunFrames : kLatencyRunFrames));
}

void CPort::ReaderMoved()
{
    m_play.nDroppedLast = -1;
    m_play.nReaderLast = -2;
    m_play.bReaderEof = false;
    m_play.dqAhead.clear();
    if (m_play.job.bActive)
        m_play.job.bStarted = false;
}

void CPort::DoAction(const Action &act)
{
    if (act.eKind == Action::Repaint) {
        // The picture on screen again, with the settings and the draw callback of now; playing,
        // sound and pacing go on untouched.
        if (m_play.cur.pFrame)
            RenderToSink(m_play.cur.pFrame.get(), true);
        return;
    }
    DropFirstPicture();
    const CFileIndex *pIdx = m_pReader->Index();
    m_play.bMuteDecode = true;
    m_play.nDroppedLast = -1;
    m_sound.Clear();
    switch (act.eKind) {
    case Action::SeekFrame:
        if (pIdx)
            ShowExact(std::min(int(act.nArg), pIdx->TotalFrames() - 1), Before::Fill);
        else if (m_pReader->UsesOrdinals())
            m_play.nPendingFrame = int(act.nArg);
        else
            ShowTime(int64_t(double(act.nArg) * 1000.0 / m_pReader->Fps()));
        break;
    case Action::SeekTime:
        ShowTime(act.nArg);
        break;
    case Action::StepFwd:
        if (pIdx) {
            if (act.nArg < pIdx->TotalFrames())
                ShowExact(int(act.nArg), Before::Drop);
        } else if (!m_play.dqAhead.empty()) {
            VideoFrame f = std::move(m_play.dqAhead.front());
            m_play.dqAhead.pop_front();
            Show(std::move(f), false);
        } else {
            VideoFrame f;
            if (ForwardNext(&f) == 1)
                Show(std::move(f), false);
        }
        break;
    case Action::StepBack:
        if (pIdx) {
            const int n = int(act.nArg);
            // The fill (or prefetch) under way when it reaches the frame, else straight to it.
            if (!m_cache.Has(n) && m_play.job.bActive && m_play.job.bStarted && n >= m_play.job.nFrom && n <= m_play.job.nTo)
                FillBackTo(n);
            if (m_cache.Has(n))
                ShowCached(n);
            else
                ShowBackFirst(n);
            SchedulePrefetch(n);
        } else if (!m_play.cur.pFrame) {
            VideoFrame f;
            if (ForwardNext(&f) == 1)
                Show(std::move(f), false);
        }
        break;
    case Action::Repaint:
        break;
    }
    m_play.bMuteDecode = false;
    m_play.bAtEnd = false;
    m_play.tEndDue.reset();
    m_play.bEndFired = false;
    if (m_play.eTlRun == Run::Playing) {
        m_play.bShownSincePlay = true;
        Anchor(m_play.cur.pFrame ? m_play.cur.nTimeMs : 0);
    }
}

int CPort::DecodeOne(VideoFrame *pOut)
{
    if (m_pReader->SkipLevel() >= 3 || m_pReader->GroupCut())
        m_play.bKeyOnlySinceShow = true;
    const int r = m_pReader->Next(pOut);
    if (m_pReader->GroupCut())
        m_play.bKeyOnlySinceShow = true;
    if (r != 1) {
        m_play.bReaderEof = true;
        return r;
    }
    Decoded(*pOut);
    return 1;
}

void CPort::Decoded(const VideoFrame &fOut)
{
    m_play.nReaderLast = fOut.nDisp;
    ++m_play.nDecodedEver;
    if (m_play.snap.cb.fnDec && !Breaking()) {
        const AVFrame *f = fOut.pFrame.get();
        // The pack is made outside the gate: only the call itself holds a Stop back.
        const PictureBytes *pYv12 = PackForCallback(f);
        if (pYv12 && GateEnter()) {
            KESTRA_FRAME_INFO info{f->width, f->height, int(fOut.nTimeMs), KESTRA_T_YV12,
                                   int(std::lround(m_pReader->Fps())), uint32_t(std::max(0, fOut.nDisp))};
            char *pBuf = const_cast<char *>(reinterpret_cast<const char *>(pYv12->data()));
            m_play.snap.cb.fnDec(m_nPort, pBuf, int(pYv12->size()), &info, m_play.snap.cb.pDecUser);
            GateLeave();
        }
    }
}

const PictureBytes *CPort::PackForCallback(const AVFrame *pFrame)
{
    // The same frame object over the same picture buffer with the same timestamps: a 1080p pack
    // is a 3 MB copy, and playing with both callbacks would make it twice per frame.
    const PackedFrame key{pFrame, pFrame->data[0], pFrame->pts, pFrame->best_effort_timestamp, pFrame->width,
                          pFrame->height};
    for (const PackSlot &slot : m_aPack)
        if (slot.key.pFrame && slot.key == key)
            return &slot.vecYv12;
    PackSlot &slot = m_aPack[m_nPackNext];
    m_nPackNext = (m_nPackNext + 1) % int(std::size(m_aPack));
    slot.key = PackedFrame{};
    if (!PackYv12(pFrame, &slot.vecYv12, &m_pYv12Sws))
        return nullptr;
    slot.key = key;
    return &slot.vecYv12;
}

int CPort::ForwardNext(VideoFrame *pOut)
{
    const CFileIndex *pIdx = m_pReader->Index();
    // The frame the reader gave last to forward play: queued, dropped by the drop policy, or shown.
    const int nExpected = !m_play.dqAhead.empty() ? m_play.dqAhead.back().nDisp
                                             : std::max(m_play.nDroppedLast, m_play.cur.pFrame ? m_play.cur.nDisp : -1);
    if (pIdx && nExpected >= 0 && m_play.nReaderLast != nExpected) {
        // The reader is elsewhere (after reverse play, a prefetch, a step served from the cache
        // or a seek while paused): put it back right after the frame on screen, or decode on
        // when it stands before it in the same group (a fill after a seek under way).
        const int nNext = nExpected + 1;
        if (nNext >= pIdx->TotalFrames())
            return 0;
        m_pReader->SetSkipLevel(0);
        const bool bOnward = m_play.nReaderLast >= 0 && m_play.nReaderLast < nNext && !m_play.bReaderEof &&
                             pIdx->KeyOrdFor(m_play.nReaderLast) == pIdx->KeyOrdFor(nNext);
        if (!bOnward) {
            PlanDecodeRun(nNext - pIdx->KeyFrameAtOrBefore(nNext));
            m_pReader->SeekKey(pIdx->KeyOrdFor(nNext));
            ReaderMoved();
        }
        for (;;) {
            if (Breaking())
                return 0;
            const int r = DecodeOne(pOut);
            if (r != 1)
                return r;
            if (pOut->nDisp >= nNext)
                return 1;
        }
    }
    if (m_play.bReaderEof)
        return 0;
    for (;;) {
        if (Breaking())
            return 0;
        const int r = DecodeOne(pOut);
        if (r != 1)
            return r;
        if (pOut->nDisp < 0 || (pIdx && pOut->bExact && pOut->nDisp <= nExpected))
            continue;
        return 1;
    }
}

bool CPort::ShowExact(int nTarget, Before eBefore)
{
    m_pReader->SetSkipLevel(0);
    if (m_cache.Has(nTarget)) {
        ShowCached(nTarget);
        return true;
    }
    while (!m_play.dqAhead.empty() && m_play.dqAhead.front().nDisp < nTarget)
        m_play.dqAhead.pop_front();
    if (!m_play.dqAhead.empty() && m_play.dqAhead.front().nDisp == nTarget) {
        VideoFrame f = std::move(m_play.dqAhead.front());
        m_play.dqAhead.pop_front();
        Show(std::move(f), false);
        return true;
    }
    m_play.dqAhead.clear();
    // While playing forward nothing steps back over the frames before the target: they are not
    // kept (sixteen windows seeking would otherwise hold a group of pictures each).
    if (m_play.eTlRun == Run::Playing && !m_play.bTlReverse)
        eBefore = Before::Drop;
    return DecodeForwardTo(nTarget, eBefore);
}

void CPort::ReleaseCacheBehind()
{
    const CFileIndex *pIdx = m_pReader->Index();
    const int nTop = m_cache.Highest();
    if (nTop < 0 || !pIdx || m_play.cur.nDisp < 0 || pIdx->KeyOrdFor(m_play.cur.nDisp) == pIdx->KeyOrdFor(nTop))
        return;
    m_cache.Clear();
    m_play.job = Prefetch{};
}

bool CPort::DecodeForwardTo(int nTarget, Before eBefore)
{
    const CFileIndex *pIdx = m_pReader->Index();
    const int nKeyOrd = pIdx->KeyOrdFor(nTarget);
    // Go on decoding when the reader already stands in the same group before the target, unless
    // a long way is left to go on the latency decoder: frame threads from the keyframe are sooner
    // there.
    const int nKeyDisp = pIdx->KeyFrameAtOrBefore(nTarget);
    const bool bOnward = m_play.nReaderLast >= 0 && m_play.nReaderLast < nTarget && !m_play.bReaderEof &&
                         pIdx->KeyOrdFor(m_play.nReaderLast) == nKeyOrd &&
                         (m_pReader->Throughput() || !m_pReader->CanThroughput() ||
                          nTarget - m_play.nReaderLast <= kLatencyRunFrames ||
                          nTarget - nKeyDisp > kFrameThreadGain * (nTarget - m_play.nReaderLast));
    // Nothing goes on from the reader after a run from the keyframe that keeps what comes before:
    // it reads no packet past the target's own. A member of a group keeps its reader standing
    // after the picture (the group's play follows its seeks at once).
    bool bCut = eBefore != Before::Drop && !bOnward && !(eBefore == Before::Fill && m_play.snap.bGroup);
    const bool bPut = eBefore == Before::Cache || (eBefore == Before::Fill && !bCut);
    if (!bOnward) {
        PlanDecodeRun(nTarget - nKeyDisp, bCut);
        m_pReader->SeekKey(nKeyOrd);
        ReaderMoved();
    }
    VideoFrame best;
    m_pReader->SetSkipBefore(nTarget);
    m_pReader->SetCutAfter(bCut ? nTarget : -1);
    struct Off
    {
        CMediaReader *p;
        ~Off()
        {
            p->SetSkipBefore(-1);
            p->SetCutAfter(-1);
        }
    } off{m_pReader.get()};
    for (;;) {
        if (Breaking())
            return false;   // a stop or close is waiting: nothing of this run is shown
        VideoFrame f;
        const int r = DecodeOne(&f);
        if (r != 1) {
            if (!bCut || !m_pReader->Cut())
                break;
            // The target's packet went in but its picture never came (damaged): once more
            // without the cut, to the next frame that decodes, as any other run.
            bCut = false;
            m_pReader->SetCutAfter(-1);
            m_pReader->SeekKey(nKeyOrd);
            ReaderMoved();
            continue;
        }
        if (f.nDisp < 0)
            continue;
        if (f.nDisp < nTarget) {
            if (bPut)
                m_cache.Put(f.nDisp, f.pFrame.get(), f.nTimeMs, nTarget);
            best = std::move(f);
            continue;
        }
        // The target itself, or the next frame when the target is damaged and never comes.
        const int nShown = f.nDisp;
        Show(std::move(f), false);
        if (bCut) {
            m_play.nReaderLast = -2;   // to be repositioned before anything more is read
            if (eBefore == Before::Fill && !Breaking())
                m_play.job = Prefetch{true, false, nKeyOrd, nKeyDisp, nShown, true};
        }
        return true;
    }
    if (best.pFrame) {
        Show(std::move(best), false);
        return true;
    }
    if (nKeyOrd == 0 && m_play.nDecodedEver == 0 && !Breaking())
        NoteNothingDecodes();
    return false;
}

void CPort::NoteNothingDecodes()
{
    lumivue::CMutexLock lock(m_mtx);
    m_cmd.bNothingDecodes = true;
}

bool CPort::ShowTime(int64_t nMs)
{
    const CFileIndex *pIdx = m_pReader->Index();
    if (pIdx)
        return ShowExact(pIdx->FrameAtTime(nMs), Before::Fill);
    if (m_pReader->UsesOrdinals()) {
        m_play.nPendingSeekMs = nMs;   // frame numbers of this file are known only with its index
        return false;
    }
    m_pReader->SetSkipLevel(0);
    m_pReader->SetThroughput(false);
    m_pReader->SeekTimeApprox(nMs);
    ReaderMoved();
    VideoFrame prev;
    for (;;) {
        if (Breaking())
            return false;
        VideoFrame f;
        if (DecodeOne(&f) != 1)
            break;
        if (f.nTimeMs > nMs && prev.pFrame) {
            m_play.dqAhead.push_back(std::move(f));
            break;
        }
        prev = std::move(f);
        if (prev.nTimeMs > nMs)
            break;
    }
    if (!prev.pFrame)
        return false;
    Show(std::move(prev), false);
    return true;
}

void CPort::ShowCached(int n)
{
    const CachedFrame *c = m_cache.Get(n);
    if (!c)
        return;
    VideoFrame f;
    f.pFrame = lumivue::RefFrame(c->pFrame.get());
    f.nDisp = n;
    f.nTimeMs = c->nTimeMs;
    f.bExact = true;
    if (f.pFrame)
        Show(std::move(f), m_play.eTlRun == Run::Playing);
}

void CPort::Show(VideoFrame &&f, bool bFromPlay)
{
    m_play.cur = std::move(f);
    m_play.fDropped = VideoFrame{};
    // A picture decoded ahead: a group the reader cut after it, on its way to the end, stays cut.
    if (!m_play.bReaderEof)
        m_play.bKeyOnlySinceShow = false;
    if (bFromPlay)
        m_play.bShownSincePlay = true;
    m_play.tLastShow = Clock::now();
    const AVFrame *pFrame = m_play.cur.pFrame.get();
    const CFileIndex *pIdx = m_pReader->Index();
    uint32_t nSerial = 0;
    {
        lumivue::CMutexLock lock(m_mtx);
        if (m_shared.bBreak)
            return;   // a stop is pending: its position and picture stand
        // A seek or step that came after this picture of play was chosen has returned to its
        // caller, which must not see what was on the way before it. The picture of an earlier
        // seek or step still comes, in its order: it answers a call of its own.
        if (bFromPlay && PositionQueuedLocked())
            return;
        nSerial = m_shared.nSerial.load();
        if (!m_play.tFirstShown) {
            m_play.tFirstShown = m_play.tLastShow;
            m_cmd.bShownSinceOpen = true;
            EndAwaitFirstLocked();
        }
        const bool bQueued = PositionQueuedLocked();
        if (!bQueued && m_play.cur.nDisp >= 0)
            m_cmd.nLogical = pIdx ? std::min(m_play.cur.nDisp, pIdx->TotalFrames() - 1) : m_play.cur.nDisp;
        // The group keeps the position a queued seek asked for, not the frame before it.
        if (m_cmd.bGroup && !bQueued)
            syncgroup::Update(m_nPort, WallOf(m_play.cur.nTimeMs), pIdx && m_play.cur.nDisp + 1 >= pIdx->TotalFrames());
        m_cmd.nShownMs = m_play.cur.nTimeMs;
        m_nPicW = pFrame->width;
        m_nPicH = pFrame->height;
    }
    // Seeks and steps bump the serial as they are queued: from then on a picture of play is stale.
    auto current = [&] { return !bFromPlay || m_shared.nSerial.load() == nSerial; };
    {
        lumivue::CMutexLock lock(m_mtxPic);
        if (Breaking() || !current())
            return;
        m_pShown = lumivue::RefFrame(pFrame);
    }
    ReportWatermark(pFrame);
    const PictureBytes *pYv12 = m_play.snap.cb.fnDisplay && !Breaking() ? PackForCallback(pFrame) : nullptr;
    if (pYv12 && GateEnter()) {
        if (current()) {
            char *pBuf = const_cast<char *>(reinterpret_cast<const char *>(pYv12->data()));
            KESTRA_DISPLAY_INFO info{m_nPort, pBuf, int(pYv12->size()),
                                     pFrame->width, pFrame->height, int(m_play.cur.nTimeMs), KESTRA_T_YV12,
                                     m_play.snap.cb.pDisplayUser};
            m_play.snap.cb.fnDisplay(&info);
        }
        GateLeave();
    }
    RenderToSink(pFrame, false, bFromPlay ? nSerial : 0);
}

void CPort::RenderToSink(const AVFrame *pFrame, bool /*bRepaint*/, uint32_t nShowSerial)
{
    // The sink is the program's memory, freed once FreePort or CloseFile has returned: not even
    // its fields are read outside the gate.
    KESTRA_RENDER_SINK *pSink = m_play.snap.pSink;
    if (!pSink || !SinkEnter())
        return;
    if (!pSink->fnGetSize || !pSink->fnPostFrame) {
        SinkLeave();
        return;
    }
    int nW = 0, nH = 0;
    pSink->fnGetSize(pSink->pUser, &nW, &nH);
    SinkLeave();
    // Scaling runs outside the gate: a Stop waits for the program's own calls only.
    KESTRA_PICTURE pic;
    if (Breaking() || !m_renderer.Render(pFrame, m_play.snap.set, nW, nH, &pic))
        return;
    // Overlays of the frame on screen (in-between pictures of motion flow show its cues too).
    if (m_play.snap.set.nPrivateFlags) {
        m_pReader->Overlay().Active(m_play.cur.nTimeMs, &m_play.vecActiveCues);
        if (!m_play.vecActiveCues.empty())
            DrawOverlays(pic, m_play.vecActiveCues, m_play.snap.set.nPrivateFlags, m_renderer.Map());
    }
    if (!SinkEnter())
        return;
    // A picture of play carries the serial it was chosen under and is not posted once a seek or
    // step has been asked for since; the sink drops one that still overtakes it. Others (a seek's,
    // a step's, a repaint) carry the current serial.
    const uint32_t nSerial = nShowSerial ? nShowSerial : m_shared.nSerial.load();
    if (!nShowSerial || m_shared.nSerial.load() == nSerial) {
        if (m_play.snap.cb.fnDraw)
            m_play.snap.cb.fnDraw(m_nPort, &pic, m_play.snap.cb.pDrawUser);
        pSink->fnPostFrame(pSink->pUser, &pic, nSerial);
    }
    SinkLeave();
}

void CPort::ReportWatermark(const AVFrame *pFrame)
{
    lumivue::WatermarkRecord rec;
    if (!m_play.snap.cb.fnWatermark || !FrameWatermark(pFrame, &rec))
        return;
    // A copy for the callback alone: it may keep nothing.
    auto aBytes = lumivue::WatermarkCallbackBytes(rec);
    KESTRA_WATERMARK_INFO info{aBytes.data(), int(aBytes.size()), KESTRA_WATERMARK_RECORD};
    if (!GateEnter())
        return;
    m_play.snap.cb.fnWatermark(m_nPort, &info, m_play.snap.cb.pWatermarkUser);
    GateLeave();
}

void CPort::Anchor(int64_t nMediaMs)
{
    m_play.tAnchor = Clock::now();
    m_play.nAnchorMs = nMediaMs;
}

Clock::time_point CPort::DueOf(int64_t nMediaMs)
{
    Clock::time_point t;
    if (m_play.snap.bGroup && !m_play.bTlReverse && syncgroup::DueFor(WallOf(nMediaMs), &t))
        return t;
    const double dMs = double(m_play.bTlReverse ? m_play.nAnchorMs - nMediaMs : nMediaMs - m_play.nAnchorMs) / m_play.dRate;
    return m_play.tAnchor + std::chrono::microseconds(int64_t(dMs * 1000.0));
}

void CPort::QueueAhead(VideoFrame &&f)
{
    if (m_pReader->TakeSwitched() && !m_play.snap.bGroup && DueOf(f.nTimeMs) < Clock::now())
        Anchor(f.nTimeMs);
    m_play.dqAhead.push_back(std::move(f));
}

void CPort::KeepPaceOverJump(int64_t nNextMs)
{
    // Damaged or restarted timestamps: a step backwards, or forwards by more than a few
    // seconds, is shown one frame interval after the current frame instead of waiting for it.
    if (m_play.snap.bGroup && !m_play.bTlReverse)
        return;
    const int64_t nDur = m_pReader->FrameDurationMs();
    const int64_t nGap = m_play.bTlReverse ? m_play.cur.nTimeMs - nNextMs : nNextMs - m_play.cur.nTimeMs;
    if (nGap >= 0 && nGap <= std::max<int64_t>(10 * nDur, 3000))
        return;
    m_play.tAnchor = m_play.tLastShow + std::chrono::microseconds(int64_t(double(nDur) * 1000.0 / m_play.dRate));
    m_play.nAnchorMs = nNextMs;
}

bool CPort::CatchUpWithGroup()
{
    const CFileIndex *pIdx = m_pReader->Index();
    int64_t nClockWall = 0;
    if (!m_play.snap.bGroup || !pIdx || !m_play.cur.pFrame || m_play.cur.nDisp < 0 || !syncgroup::Now(&nClockWall))
        return false;
    const int nNext = !m_play.dqAhead.empty() && m_play.dqAhead.front().bExact ? m_play.dqAhead.front().nDisp : m_play.cur.nDisp + 1;
    const int nClock = pIdx->FrameAtTime(nClockWall - m_file.nStartWallMs);
    const int nKey = pIdx->KeyFrameAtOrBefore(nClock);
    // Behind by more than the group of pictures the clock is in: decoding every frame up to the
    // clock would only fall further behind (16x is 400 pictures a second), the keyframe is one.
    if (nKey <= nNext || nClock - nNext <= pIdx->GopLength(nKey))
        return false;
    m_play.dqAhead.clear();
    m_pReader->SetThroughput(false);   // one picture is wanted from the keyframe
    m_pReader->SeekKey(pIdx->KeyOrdFor(nKey));
    ReaderMoved();
    for (;;) {
        if (Breaking())
            return false;
        VideoFrame f;
        if (DecodeOne(&f) != 1)
            return false;   // the reader is past its end: the next turn ends play as usual
        if (f.nDisp < nKey)
            continue;
        // Shown however late: it is the nearest the member can be to the clock, and what it
        // cannot show in time after it, the drop policy leaves out.
        Show(std::move(f), true);
        // Keyframes only until one is on time: a member that fell this far behind cannot decode
        // the frames between them at the group's speed.
        m_play.nDropLevel = kKeyOnly;
        m_play.tLastLate = Clock::now();
        return true;
    }
}

bool CPort::HoldForFirstPictures(Clock::time_point tNow)
{
    // A sync group member keeps to the group's clock instead.
    if (!m_play.snap.bGroup && firstpictures::Pending() && m_play.tFirstShown && tNow - *m_play.tFirstShown < kFirstPictureHold) {
        m_play.bHeldForFirst = true;
        return true;
    }
    if (m_play.bHeldForFirst) {
        // Play starts from the picture on screen now, not late by the wait.
        m_play.bHeldForFirst = false;
        Anchor(m_play.cur.nTimeMs);
    }
    return false;
}

void CPort::FireFileEnd()
{
    if (m_play.snap.cb.fnFileEnd && GateEnter()) {
        m_play.snap.cb.fnFileEnd(m_nPort, m_play.snap.cb.pFileEndUser);
        GateLeave();
    }
}

bool CPort::PacesShared() const
{
    return m_play.nTlSpeedExp <= 0 && !m_play.bTlReverse && !m_play.snap.bGroup;
}

void CPort::ApplySkip()
{
    int nLevel = std::max(m_play.snap.nThrowB, m_play.nDropLevel);
    const auto tNow = Clock::now();
    const auto tRecover = std::chrono::duration_cast<std::chrono::milliseconds>(kRecover).count();
    if (SteadyMs(tNow) - g_nLastLateAnyMs.load(std::memory_order_relaxed) < tRecover)
        nLevel = std::max(nLevel, 2);
    if (PacesShared())
        nLevel = std::max(nLevel, pacing::Level(tNow));
    m_pReader->SetSkipLevel(nLevel);
}

bool CPort::ShowLastFrame()
{
    // With the index the reader decodes the last frame at every level and the late rule shows it.
    if (m_pReader->Index() || Breaking())
        return false;
    const bool bDroppedLater = m_play.fDropped.pFrame && m_play.fDropped.nDisp == m_play.nDroppedLast &&
                               (!m_play.cur.pFrame || m_play.fDropped.nTimeMs > m_play.cur.nTimeMs);
    if (!m_play.bKeyOnlySinceShow) {
        // Every frame after the one on screen was decoded: the last one dropped is the last frame.
        if (!bDroppedLater)
            return false;
        VideoFrame f = std::move(m_play.fDropped);
        Show(std::move(f), true);
        return true;
    }
    // A cut group left out the frames after its first reference left out: decode them from the
    // keyframe before the latest frame read (keyframes are never skipped) to the end, and show
    // the last. Files whose frames are known by their time find it by the time; those known by
    // their count go back to the latest keyframe the reader counted, and number on from it.
    const int64_t nFromMs = std::max(m_play.cur.pFrame ? m_play.cur.nTimeMs : 0, bDroppedLater ? m_play.fDropped.nTimeMs : 0);
    const int64_t nShownMs = m_play.cur.pFrame ? m_play.cur.nTimeMs : -1;
    m_play.bKeyOnlySinceShow = false;
    m_play.fDropped = VideoFrame{};
    m_pReader->SetSkipLevel(0);
    m_pReader->SetThroughput(false);
    if (m_pReader->UsesOrdinals() ? !m_pReader->SeekLastKeyRead() : !m_pReader->SeekTimeApprox(nFromMs))
        return false;
    ReaderMoved();
    // The group's sound was heard as it was read.
    const bool bMuted = std::exchange(m_play.bMuteDecode, true);
    VideoFrame last;
    for (;;) {
        if (Breaking())
            break;
        VideoFrame f;
        if (DecodeOne(&f) != 1)
            break;
        if (f.nTimeMs > nShownMs)
            last = std::move(f);
    }
    m_play.bMuteDecode = bMuted;
    if (!last.pFrame || Breaking())
        return false;
    Show(std::move(last), true);
    return true;
}

void CPort::DeliverAudio(const AVFrame *pFrame)
{
    if (Breaking())
        return;
    const bool bAudible = !m_play.bMuteDecode && m_play.eTlRun == Run::Playing && !m_play.bTlReverse && m_play.nTlSpeedExp == 0;
    m_sound.Push(pFrame, bAudible, m_play.snap.nVolume);
}

std::optional<Clock::time_point> CPort::PlayTurn()
{
    if (m_play.eTlRun != Run::Playing) {
        if (m_play.job.bActive && WorkPrefetch())
            return Clock::now();
        return std::nullopt;
    }
    return m_play.bTlReverse ? ReverseTurn() : ForwardTurn();
}

std::optional<Clock::time_point> CPort::ForwardTurn()
{
    const auto tNow = Clock::now();
    if (!m_play.cur.pFrame) {
        if (m_play.nPendingFrame || m_play.nPendingSeekMs)
            return std::nullopt;   // waits for the index
        VideoFrame f;
        if (!TakeFirstPicture(&f) && ForwardNext(&f) != 1) {
            if (Breaking())
                return tNow;
            // Nothing decodable at all (damaged file): report the end once, so the program's
            // play-end policy moves on instead of waiting on a window that never moves.
            if (m_play.nDecodedEver == 0)
                NoteNothingDecodes();
            m_play.bAtEnd = true;
            if (!m_play.bEndFired) {
                m_play.bEndFired = true;
                FireFileEnd();
            }
            return std::nullopt;
        }
        Show(std::move(f), true);
        Anchor(m_play.cur.nTimeMs);
        return tNow;
    }
    const double dIntervalMs = double(m_pReader->FrameDurationMs()) / m_play.dRate;
    if (m_play.bAtEnd) {
        if (m_play.tEndDue && tNow >= *m_play.tEndDue) {
            m_play.tEndDue.reset();
            if (m_play.bShownSincePlay && !m_play.bEndFired) {
                m_play.bEndFired = true;
                FireFileEnd();
            }
        }
        return m_play.tEndDue;
    }
    if (HoldForFirstPictures(tNow))
        return tNow + std::chrono::milliseconds(5);
    ApplySkip();
    // Playing on from the picture shown: frame threads from the next group that allows it, unless
    // the other ports open leave no cores for them. Keyframes only needs no frame threads: a
    // keyframe would come out of them only after as many more keyframes as they are.
    m_pReader->SetThroughput(m_pReader->SkipLevel() < 3 && FrameThreadsPay());
    if (CatchUpWithGroup())
        return tNow;
    if (m_play.dqAhead.empty()) {
        VideoFrame f;
        const int r = ForwardNext(&f);
        if (r == 0 && ShowLastFrame())
            return tNow;
        if (r != 1) {
            if (Breaking())
                return tNow;
            m_play.bAtEnd = true;
            // The end is told after the last picture's own duration, also when it came late.
            const auto tOwn = m_play.tLastShow + std::chrono::microseconds(int64_t(dIntervalMs * 1000.0));
            m_play.tEndDue = std::max(DueOf(m_play.cur.nTimeMs + m_pReader->FrameDurationMs()), tOwn);
            return m_play.tEndDue;
        }
        QueueAhead(std::move(f));
    }
    KeepPaceOverJump(m_play.dqAhead.front().nTimeMs);
    const auto tDue = DueOf(m_play.dqAhead.front().nTimeMs);
    if (tNow >= tDue) {
        const double dLateMs = std::chrono::duration<double, std::milli>(tNow - tDue).count();
        if (m_play.dqAhead.front().pFrame->key_frame) {
            if (PacesShared())
                pacing::GroupEnded(tNow, m_play.tGroupStart, m_play.dGroupLateMs);
            m_play.tGroupStart = tNow;
            m_play.dGroupLateMs = 0;
            m_play.dGroupFirstLateMs = dLateMs;
        }
        m_play.dGroupLateMs = std::max(m_play.dGroupLateMs, dLateMs);
        if (dLateMs > LateLimitMs(dIntervalMs)) {
            m_play.tLastLate = tNow;
            if (m_play.nTlSpeedExp <= 0)
                g_nLastLateAnyMs.store(SteadyMs(tNow), std::memory_order_relaxed);
            if (PacesShared()) {
                // The level all of them share goes up. This port leaves out the rest of the group
                // it reads (one level more, for one group) when it is far behind, or late at all
                // once groups are cut anyway: what it decodes this late is not shown, and the
                // next keyframe is. (While no group is cut, a late frame every 250 ms is better
                // than none until the next keyframe.)
                pacing::Late(tNow, m_play.tGroupStart, dLateMs - m_play.dGroupFirstLateMs > LateLimitMs(dIntervalMs) / 2);
                const bool bKeyQueued = std::any_of(m_play.dqAhead.begin() + 1, m_play.dqAhead.end(),
                                                    [](const VideoFrame &f) { return f.pFrame->key_frame != 0; });
                if ((tNow - tDue > kVeryLate || pacing::Level(tNow) >= 3) && !bKeyQueued) {
                    m_pReader->CutGroup();
                    if (tNow - tDue > kVeryLate)
                        pacing::FarBehind(tNow);
                }
            } else {
                // Non-reference frames go first; keyframes only when that was not enough.
                m_play.nDropLevel = (m_play.nDropLevel >= 2 && tNow - tDue > kVeryLate) ? kKeyOnly : std::max(m_play.nDropLevel, 2);
            }
            // The last frame is shown however late: play ends on it, and the program reads it.
            const CFileIndex *pIdx = m_pReader->Index();
            const bool bLast = pIdx && m_play.dqAhead.front().bExact && m_play.dqAhead.front().nDisp + 1 >= pIdx->TotalFrames();
            if (tNow - m_play.tLastShow < kMaxStill && !bLast) {
                m_play.nDroppedLast = m_play.dqAhead.front().nDisp;
                m_play.fDropped = std::move(m_play.dqAhead.front());
                m_play.dqAhead.pop_front();
                return tNow;
            }
        } else if (m_play.nDropLevel >= 3) {
            // A keyframe on time: try the non-reference level again straight away.
            m_play.nDropLevel = 2;
            m_play.tLastLate = tNow;
        } else if (m_play.nDropLevel > 0 && tNow - m_play.tLastLate > kRecover) {
            m_play.nDropLevel = 0;
            m_play.tLastLate = tNow;
        }
        VideoFrame f = std::move(m_play.dqAhead.front());
        m_play.dqAhead.pop_front();
        Show(std::move(f), true);
        ReleaseCacheBehind();
        return tNow;
    }
    if (m_play.dqAhead.size() < 2 && !m_play.bReaderEof) {
        VideoFrame f;
        if (ForwardNext(&f) == 1)
            QueueAhead(std::move(f));
        return tNow;
    }
    // Motion flow: in slow motion, in-between pictures cross-fade to the next frame.
    if (m_play.snap.nMotionFlow && m_play.dRate < 1.0 && m_play.snap.pSink) {
        if (tNow >= m_play.tNextBlend) {
            const auto tCur = DueOf(m_play.cur.nTimeMs);
            const double dSpan = std::chrono::duration<double>(tDue - tCur).count();
            const double dPos = std::chrono::duration<double>(tNow - tCur).count();
            const int nWeight = dSpan > 0 ? std::clamp(int(dPos / dSpan * 256.0), 0, 256) : 0;
            if (!m_play.pBlend)
                m_play.pBlend = lumivue::MakeFrame();
            if (nWeight > 0 && m_play.pBlend &&
                BlendFrames(m_play.cur.pFrame.get(), m_play.dqAhead.front().pFrame.get(), nWeight, m_play.pBlend.get()))
                RenderToSink(m_play.pBlend.get(), true);
            m_play.tNextBlend = tNow + std::chrono::milliseconds(m_pReader->FrameDurationMs());
        }
        return std::min(tDue, m_play.tNextBlend);
    }
    return tDue;
}

} // namespace kestra
