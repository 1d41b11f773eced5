// CDlgShow: synchronous play. The chosen recordings are reopened into group 0 of the playback
// library, whose one clock of recorded wall-clock time paces every member; the grid keeps who
// belongs, reads the common position and places every member at a chosen moment.
//
// Positions are fractions of the day range: from 00:00:00.000 of the day the earliest recording
// starts to 23:59:59.000 of the day the latest one ends.
#include "playback/CDlgShow.h"

#include "playback/CPlayHelper.h"
#include "playback/CPlayWnd.h"
#include "ui/CustomMessageBox.h"
#include "ui/LangText.h"

#include <QDebug>
#include <QTimer>

#include <cmath>
#include <cstdlib>

namespace {

bool IsPlayingOrPaused(int nState)
{
    return nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED;
}

// Milliseconds from a to b.
qint64 DiffMs(const KESTRA_SYSTEM_TIME &a, const KESTRA_SYSTEM_TIME &b)
{
    return CPlayHelper::DiffSeconds(&a, &b) * 1000 + qint64(b.dwMs) - qint64(a.dwMs);
}

// A member that has not shown the frame it was sent to (nMs after its recording's start, to
// within a frame) this long after the seek is resumed all the same.
constexpr int kSeekWaitMs = 1000;
constexpr int kSeekCheckMs = 5;
constexpr qint64 kSeekToleranceMs = 40;

} // namespace

bool CDlgShow::IsSyncWndPlaying(int nIndex) const
{
    return nIndex >= 0 && nIndex < kMaxWnd && m_bSyncWndPlaying[nIndex];
}

void CDlgShow::SetSyncWndPlaying(int nIndex, bool bPlaying)
{
    if (nIndex >= 0 && nIndex < kMaxWnd)
        m_bSyncWndPlaying[nIndex] = bPlaying;
}

bool CDlgShow::SetSyncPlayMode(bool bOn)
{
    if (bOn == m_bSyncPlay)
        return true;
    if (bOn)
        return StartSyncPlay();
    if (m_pSyncStart) {
        // Called off before the group was made: the windows outside the start are left as they are.
        CancelSyncStart();
        m_bSyncPlay = false;
        emit Sig_UpdateCtrlStatus();
        emit Sig_SyncPlayStartFinished(false);
        return true;
    }
    CancelSeekResume();
    m_bSyncPlay = false;
    for (int i = 0; i < kMaxWnd; ++i) {
        CPlayWnd *pWnd = m_pPlayWnd[i];
        m_bSyncWndPlaying[i] = false;
        if (!pWnd)
            continue;
        if (pWnd->IsSyncGroup())
            pWnd->SetSyncGroup(false);
        // Out of the group each window keeps its own pace from where it stands; a paused one
        // plays on too.
        if (IsPlayingOrPaused(pWnd->GetPlayState())) {
            pWnd->Pause();
            pWnd->PlayNotSync(false);
        }
    }
    emit Sig_UpdateCtrlStatus();
    return true;
}

bool CDlgShow::GetSyncPlayInfo(std::vector<SyncWndInfo> &vecInfo, FileTimeRange *pEarliest,
                               FileTimeRange *pLatest) const
{
    if (!pEarliest || !pLatest)
        return false;
    vecInfo.insert(vecInfo.end(), m_vecSyncWndInfo.begin(), m_vecSyncWndInfo.end());
    *pEarliest = m_stEarliestFileRange;
    *pLatest = m_stLatestFileRange;
    return true;
}

bool CDlgShow::GetDayRange(KESTRA_SYSTEM_TIME *pStart, KESTRA_SYSTEM_TIME *pEnd) const
{
    *pStart = m_stEarliestFileRange.stStart;
    pStart->dwHour = pStart->dwMin = pStart->dwSec = pStart->dwMs = 0;
    *pEnd = m_stLatestFileRange.stEnd;
    pEnd->dwHour = 23;
    pEnd->dwMin = 59;
    pEnd->dwSec = 59;
    pEnd->dwMs = 0;
    return true;
}

bool CDlgShow::GetSyncPlayPrecent(double *pdPrecent, KESTRA_SYSTEM_TIME *pstTime)
{
    if (!m_bSyncPlay || m_pSyncStart || !pstTime || !pdPrecent)
        return false;
    KESTRA_SYSTEM_TIME stDayStart, stDayEnd;
    GetDayRange(&stDayStart, &stDayEnd);
    if (m_bSeekResumePending) {
        // The members are on their way to the moment sought: that is where the group stands.
        double dSought = 0.0;
        if (CPlayHelper::GetPrecentByGlobalTime(&m_stSeekPosTime, &dSought, &stDayStart, &stDayEnd)) {
            *pstTime = m_stSeekPosTime;
            *pdPrecent = dSought;
            return true;
        }
    }
    double dPrecent = 1.0;
    bool bFound = false;
    for (const SyncWndInfo &info : m_vecSyncWndInfo) {
        const int i = info.nSubWndIndex;
        CPlayWnd *pWnd = GetPlayWnd(i);
        if (!pWnd) {
            qDebug("CDlgShow::GetSyncPlayPrecent() m_pPlayWnd[i] == NULL");
            continue;
        }
        if (!IsPlayingOrPaused(pWnd->GetPlayState()) || !m_bSyncWndPlaying[i])
            continue;
        KESTRA_SYSTEM_TIME stCur{};
        if (!pWnd->GetCurGlobalTime(&stCur)) {
            qDebug("!m_pPlayWnd[i]->GetCurGlobalTime()");
            continue;
        }
        double dWnd = 0.0;
        if (!CPlayHelper::GetPrecentByGlobalTime(&stCur, &dWnd, &stDayStart, &stDayEnd)) {
            qDebug("!CPlayHelper::GetPrecentByGlobalTime");
            continue;
        }
        if (dWnd < dPrecent) {
            dPrecent = dWnd;
            *pstTime = stCur;
            bFound = true;
        }
    }
    if (!bFound) {
        // Every member is past its end: the position is the end of the latest recording.
        *pstTime = m_stLatestFileRange.stEnd;
        double dEnd = 1.0;
        if (CPlayHelper::GetPrecentByGlobalTime(pstTime, &dEnd, &stDayStart, &stDayEnd))
            dPrecent = dEnd;
    }
    *pdPrecent = dPrecent;
    return true;
}

bool CDlgShow::SetSyncPlayPrecent(double dPrecent)
{
    // A ruler of no width yields no number at all; such a position is no place to seek to.
    if (!m_bSyncPlay || m_pSyncStart || !std::isfinite(dPrecent) || dPrecent < 0.0 || dPrecent > 1.0)
        return false;
    KESTRA_SYSTEM_TIME stDayStart, stDayEnd, stPosTime;
    GetDayRange(&stDayStart, &stDayEnd);
    if (!CPlayHelper::GetGlobalTimeByPrecent(dPrecent, &stPosTime, &stDayStart, &stDayEnd))
        return false;
    if (!CPlayHelper::IsEarlier(&m_stEarliestFileRange.stStart, &stPosTime) ||
        !CPlayHelper::IsEarlier(&stPosTime, &m_stLatestFileRange.stEnd))
        return false;

    // A resume still pending from the seek before counts as playing (GetCurPlayState); this
    // seek's targets replace that one's.
    const int nPrevState = GetCurPlayState();
    CancelSeekResume();
    std::vector<SeekTarget> vecTargets;
    for (const SyncWndInfo &info : m_vecSyncWndInfo) {
        CPlayWnd *pWnd = GetPlayWnd(info.nSubWndIndex);
        if (pWnd && pWnd->GetPlayState() == PLAY_STATE_PLAYING)
            pWnd->Pause();
    }
    for (const SyncWndInfo &info : m_vecSyncWndInfo) {
        const int i = info.nSubWndIndex;
        CPlayWnd *pWnd = GetPlayWnd(i);
        if (!pWnd || pWnd->GetPlayState() != PLAY_STATE_PAUSED)
            continue;
        // The frame is placed by the millisecond: whole seconds would put each member up to a
        // second (and a short file a good part of its length) away from the chosen moment, each
        // by another amount. The frame shown at a moment is the last one that starts at or
        // before it.
        const qint64 nFromStart = DiffMs(info.stRange.stStart, stPosTime);
        const qint64 nSpan = DiffMs(info.stRange.stStart, info.stRange.stEnd);
        if (nFromStart <= 0) {
            if (pWnd->GoToStart())
                vecTargets.push_back({i, pWnd->GetOpenSerial(), info.stRange.stStart, 0});
            m_bSyncWndPlaying[i] = true;
            qDebug("CDlgShow::SetSyncPlayPrecent() GoToStart() nSubIndex=%d, lPort=%d", i, info.lPort);
        } else if (nFromStart > nSpan) {
            if (pWnd->GoToEnd())
                vecTargets.push_back({i, pWnd->GetOpenSerial(), info.stRange.stStart, nSpan});
            m_bSyncWndPlaying[i] = false;
            qDebug("CDlgShow::SetSyncPlayPrecent() GoToEnd() nSubIndex=%d, lPort=%d", i, info.lPort);
        } else {
            const int nTotal = pWnd->GetFileTotalFrames();
            if (nTotal <= 0 || nSpan <= 0) {
                qDebug("CDlgShow::SetSyncPlayPrecent() CPlayHelper::GetPrecentByGlobalTime() fail");
                continue;
            }
            // Frame times run evenly from the first frame (at the start) to the last (at the end).
            const double dFrame = double(nFromStart) * double(nTotal - 1) / double(nSpan);
            const int nFrame = std::clamp(int(std::floor(dFrame + 1e-6)), 0, nTotal - 1);
            if (pWnd->SetFramePos(nFrame))
                vecTargets.push_back({i, pWnd->GetOpenSerial(), info.stRange.stStart,
                                      std::llround(double(nFrame) * double(nSpan) / double(nTotal - 1))});
            m_bSyncWndPlaying[i] = true;
            qDebug("CDlgShow::SetSyncPlayPrecent() SetFramePos() nSubIndex=%d, lPort=%d, stPosTime.dwHour=%d, "
                   "stPosTime.dwMin=%d, stPosTime.dwSec=%d",
                   i, info.lPort, int(stPosTime.dwHour), int(stPosTime.dwMin), int(stPosTime.dwSec));
        }
    }
    if (nPrevState == PLAY_STATE_PLAYING) {
        // The group's clock restarts from the members' shown frames when the first of them plays
        // again; a member whose play thread has not yet taken its pause and its seek would
        // restart it from where it stood before (the others would hold or race). So the members
        // resume once each shows its frame, checked from the event loop, never waited for here.
        m_vecSeekTargets = std::move(vecTargets);
        m_stSeekPosTime = stPosTime;
        m_bSeekResumePending = true;
        m_timerSeekResume.start();
        CheckSeekResume();
    }
    return true;
}

void CDlgShow::CheckSeekResume()
{
    if (!m_bSeekResumePending)
        return;
    const bool bLate = m_timerSeekResume.elapsed() > kSeekWaitMs;
    for (auto it = m_vecSeekTargets.begin(); it != m_vecSeekTargets.end();) {
        CPlayWnd *pWnd = GetPlayWnd(it->nIndex);
        // A window closed or stopped since is not waited for.
        bool bDone = !pWnd || pWnd->GetOpenSerial() != it->nOpenSerial || pWnd->GetPlayState() != PLAY_STATE_PAUSED;
        KESTRA_SYSTEM_TIME stCur{};
        if (!bDone && pWnd->GetCurGlobalTime(&stCur) && std::llabs(DiffMs(it->stStart, stCur) - it->nMs) < kSeekToleranceMs)
            bDone = true;
        if (!bDone && bLate) {
            qDebug("CDlgShow::SetSyncPlayPrecent() nSubIndex=%d did not reach its place in time", it->nIndex);
            bDone = true;
        }
        it = bDone ? m_vecSeekTargets.erase(it) : it + 1;
    }
    if (!m_vecSeekTargets.empty()) {
        if (!m_pSeekResumeTimer) {
            m_pSeekResumeTimer = new QTimer(this);
            m_pSeekResumeTimer->setInterval(kSeekCheckMs);
            connect(m_pSeekResumeTimer, &QTimer::timeout, this, &CDlgShow::CheckSeekResume);
        }
        if (!m_pSeekResumeTimer->isActive())
            m_pSeekResumeTimer->start();
        return;
    }
    CancelSeekResume();
    for (const SyncWndInfo &info : m_vecSyncWndInfo) {
        CPlayWnd *pWnd = GetPlayWnd(info.nSubWndIndex);
        if (pWnd && m_bSyncWndPlaying[info.nSubWndIndex])
            pWnd->PlayNotSync(false);
    }
}

bool CDlgShow::CancelSeekResume()
{
    if (m_pSeekResumeTimer)
        m_pSeekResumeTimer->stop();
    m_vecSeekTargets.clear();
    return std::exchange(m_bSeekResumePending, false);
}
