// The port's play thread, backward: reverse play, and the cache of decoded groups that backward
// steps and reverse play are served from (decode the group before the target once, prefetch
// the group before that while the frames are shown).
#include "engine/playback/src/Port.h"

#include "engine/playback/src/PortTuning.h"

namespace kestra {

using namespace tuning;

bool CPort::FillBackTo(int nTarget)
{
    const CFileIndex *pIdx = m_pReader->Index();
    m_pReader->SetSkipLevel(0);
    // A fill under way that reaches the target is carried on, not started again.
    if (m_play.job.bActive && nTarget >= m_play.job.nFrom && nTarget <= m_play.job.nTo) {
        const int nFrom = m_play.job.nFrom, nTo = m_play.job.nTo;
        while (m_play.job.bActive && m_play.job.nFrom == nFrom && m_play.job.nTo == nTo && !m_cache.Has(nTarget) && !Breaking())
            WorkPrefetch();
        if (m_cache.Has(nTarget) || Breaking())
            return m_cache.Has(nTarget);
    }
    m_play.job.bActive = false;
    PlanDecodeRun(nTarget - pIdx->KeyFrameAtOrBefore(nTarget));
    m_pReader->SeekKey(pIdx->KeyOrdFor(nTarget));
    ReaderMoved();
    for (;;) {
        if (Breaking())
            return false;   // a stop or close is waiting
        VideoFrame f;
        if (DecodeOne(&f) != 1)
            break;
        if (f.nDisp < 0)
            continue;
        if (f.nDisp <= nTarget)
            m_cache.Put(f.nDisp, f.pFrame.get(), f.nTimeMs, nTarget);
        if (f.nDisp >= nTarget)
            break;
    }
    return m_cache.Has(nTarget);
}

bool CPort::ShowBackFirst(int nTarget)
{
    const CFileIndex *pIdx = m_pReader->Index();
    m_play.job.bActive = false;
    if (!ShowExact(nTarget, Before::Cache))
        return false;
    const int nKey = pIdx->KeyFrameAtOrBefore(nTarget);
    if (m_cache.RunStartBelow(nTarget) > nKey)
        m_play.job = Prefetch{true, false, pIdx->KeyOrdFor(nTarget), nKey, nTarget - 1, true};
    return true;
}

void CPort::SchedulePrefetch(int nBelow)
{
    const CFileIndex *pIdx = m_pReader->Index();
    if (!pIdx || m_play.job.bActive)
        return;
    const int nLow = m_cache.RunStartBelow(nBelow);
    if (nLow <= 0 || nBelow - nLow > kPrefetchMargin)
        return;
    const int nKeyOrd = pIdx->KeyOrdFor(nLow - 1);
    m_play.job = Prefetch{true, false, nKeyOrd, std::max(0, pIdx->DispOfKey(nKeyOrd)), nLow - 1};
}

bool CPort::WorkPrefetch()
{
    if (!m_play.job.bActive)
        return false;
    if (!m_play.job.bStarted) {
        m_pReader->SetSkipLevel(0);
        PlanDecodeRun(m_play.job.nTo - m_play.job.nFrom);
        m_pReader->SeekKey(m_play.job.nKeyOrd);
        ReaderMoved();
        m_play.job.bStarted = true;
    }
    VideoFrame f;
    const bool bWasMuted = m_play.bMuteDecode;
    m_play.bMuteDecode = true;
    const int r = DecodeOne(&f);
    m_play.bMuteDecode = bWasMuted;
    if (r != 1) {
        m_play.job.bActive = false;
        return false;
    }
    if (f.nDisp >= m_play.job.nFrom && f.nDisp <= m_play.job.nTo)
        m_cache.Put(f.nDisp, f.pFrame.get(), f.nTimeMs, m_play.cur.pFrame ? m_play.cur.nDisp : f.nDisp);
    if (f.nDisp >= m_play.job.nTo) {
        const bool bFill = m_play.job.bFill;
        m_play.job.bActive = false;
        // The group on screen is filled in: the one before it follows when the picture is near
        // the group's start (a paused port has no other turn to start it). Once: a prefetch that
        // the budget cannot keep is not run again until the next step.
        if (bFill && m_play.cur.pFrame && m_play.cur.nDisp >= 0 && (m_play.eTlRun != Run::Playing || m_play.bTlReverse))
            SchedulePrefetch(m_play.cur.nDisp);
    }
    return true;
}

std::optional<Clock::time_point> CPort::ReverseTurn()
{
    DropFirstPicture();
    const CFileIndex *pIdx = m_pReader->Index();
    const auto tNow = Clock::now();
    if (!pIdx)
        return std::nullopt;
    if (!m_play.cur.pFrame) {
        // Reverse after a stop or a fresh open starts at the last frame.
        m_play.bMuteDecode = true;
        const bool bShown = ShowBackFirst(pIdx->TotalFrames() - 1);
        m_play.bMuteDecode = false;
        if (!bShown && !Breaking()) {
            // Nothing decodable at the end: the end is told once, as forward play tells it, and
            // a file that has never given a picture refuses the calls that would wait for one.
            if (m_play.nDecodedEver == 0)
                NoteNothingDecodes();
            m_play.bAtEnd = true;
            if (!m_play.bEndFired) {
                m_play.bEndFired = true;
                FireFileEnd();
            }
            return std::nullopt;
        }
        Anchor(m_play.cur.nTimeMs);
        return tNow;
    }
    if (m_play.bAtEnd) {
        if (m_play.tEndDue && tNow >= *m_play.tEndDue) {
            m_play.tEndDue.reset();
            if (m_play.bShownSincePlay && !m_play.bEndFired) {
                m_play.bEndFired = true;
                FireFileEnd();   // reverse play ran past frame 0
            }
        }
        return m_play.tEndDue;
    }
    const int nTarget = m_play.cur.nDisp - 1;
    if (nTarget < 0) {
        m_play.bAtEnd = true;
        m_play.tEndDue = DueOf(m_play.cur.nTimeMs - m_pReader->FrameDurationMs());
        return m_play.tEndDue;
    }
    if (!m_cache.Has(nTarget)) {
        m_play.bMuteDecode = true;
        FillBackTo(nTarget);
        m_play.bMuteDecode = false;
        if (!m_cache.Has(nTarget)) {
            // Damaged: skip over the frame that cannot be decoded.
            m_play.cur.nDisp = nTarget;
            return tNow;
        }
    }
    const CachedFrame *c = m_cache.Get(nTarget);
    KeepPaceOverJump(c->nTimeMs);
    const auto tDue = DueOf(c->nTimeMs);
    if (tNow >= tDue) {
        const double dIntervalMs = double(m_pReader->FrameDurationMs()) / m_play.dRate;
        const double dLateMs = std::chrono::duration<double, std::milli>(tNow - tDue).count();
        // Frame 0 is shown however late: reverse play ends on it, and the program reads it.
        if (dLateMs > LateLimitMs(dIntervalMs) && tNow - m_play.tLastShow < kMaxStill && nTarget > 0) {
            // Too late to show: move on without rendering.
            m_play.cur.nDisp = nTarget;
            m_play.cur.nTimeMs = c->nTimeMs;
        } else {
            ShowCached(nTarget);
        }
        m_cache.DropAbove(nTarget);
        SchedulePrefetch(nTarget);
        return tNow;
    }
    SchedulePrefetch(m_play.cur.nDisp);
    if (m_play.job.bActive && WorkPrefetch())
        return tNow;
    return tDue;
}

} // namespace kestra
