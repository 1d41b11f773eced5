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
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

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

// Blocks until each member shows the frame it was sent to (nMs after its recording's start, to
// within a frame), at most kSeekWaitMs in all. A member that has not got there by then is
// resumed all the same.
constexpr int kSeekWaitMs = 1000;

struct SeekTarget
{
    CPlayWnd *pWnd;
    KESTRA_SYSTEM_TIME stStart;   // of its recording
    qint64 nMs;                   // after it
};

void WaitForShown(const std::vector<SeekTarget> &vecTargets)
{
    QElapsedTimer timer;
    timer.start();
    for (const SeekTarget &t : vecTargets) {
        for (;;) {
            KESTRA_SYSTEM_TIME stCur{};
            if (t.pWnd->GetCurGlobalTime(&stCur) && std::llabs(DiffMs(t.stStart, stCur) - t.nMs) < 40)
                break;
            if (timer.elapsed() > kSeekWaitMs) {
                qDebug("CDlgShow::SetSyncPlayPrecent() nSubIndex=%d did not reach its place in time",
                       t.pWnd->GetSubWndIndex());
                return;
            }
            QThread::msleep(2);
        }
    }
}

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

bool CDlgShow::SyncPlay()
{
    if (m_bSyncPlay)
        return SetSyncPlayMode(false);
    return StartSyncPlay();
}

bool CDlgShow::StartSyncPlay()
{
    QStringList lstPaths;
    bool bRefused = false;
    for (const CPlayWnd *pWnd : m_pPlayWnd) {
        if (!pWnd || !IsPlayingOrPaused(pWnd->GetPlayState()))
            continue;
        if (pWnd->GetSourceType() != SOURCE_TYPE_FILE) {
            bRefused = true;
            break;
        }
        lstPaths << pWnd->GetFilePath();
    }
    QList<FileTimeRange> lstRanges;
    // The analysis of every file blocks the user interface while it lasts.
    if (bRefused ||
        !CPlayHelper::GetSyncTimeRange(lstPaths, &m_stEarliestFileRange, &m_stLatestFileRange, lstRanges)) {
        CustomMessageBox::ShowMessage(this, LangText("IDS_Global_Information", "Information"),
                                      LangText("IDS_PlayWnd_FilesHasNoSyncTime",
                                               "Files has no synchronous time, can not play!"),
                                      MsgBox_OK);
        return false;
    }

    if (!m_bSyncPlay) {
        m_bSyncPlay = true;
        emit Sig_UpdateCtrlStatus();
    }
    for (bool &b : m_bSyncWndPlaying)
        b = false;
    for (CPlayWnd *pWnd : m_pPlayWnd)
        if (pWnd && pWnd->GetPlayState() == PLAY_STATE_STOPPED)
            pWnd->Close();
    m_vecSyncWndInfo.clear();

    // The k-th playing or paused window takes the k-th range, also when an earlier one fails.
    QStringList lstFailed;   // file names of the windows that could not rejoin, for the user
    qsizetype k = 0;
    for (int i = 0; i < kMaxWnd && k < lstRanges.size(); ++i) {
        CPlayWnd *pWnd = m_pPlayWnd[i];
        if (!pWnd || !IsPlayingOrPaused(pWnd->GetPlayState()))
            continue;
        const FileTimeRange stRange = lstRanges[k++];
        const QString strPath = pWnd->GetFilePath();
        const QString strKey = pWnd->GetSecretKey();   // Close forgets it
        pWnd->Close();
        if (!pWnd->OpenFile(strPath, strKey)) {
            qDebug("CDlgShow::SyncPlay() OpenFile Fail nSubIndex=%d", i);
            pWnd->Close();
            lstFailed << QFileInfo(strPath).fileName();
            continue;
        }
        if (!pWnd->SetSyncGroup(true)) {
            qDebug("CDlgShow::SyncPlay() SetSyncGroup Fail nSubIndex=%d", i);
            pWnd->Close();
            lstFailed << QFileInfo(strPath).fileName();
            continue;
        }
        m_bSyncWndPlaying[i] = true;
        SyncWndInfo info;
        info.nSubWndIndex = i;
        info.lPort = pWnd->GetPort();
        info.strFilePath = strPath;
        info.stRange = stRange;
        info.nStartSeconds = CPlayHelper::GetTotalSeconds(&stRange.stStart);
        info.nEndSeconds = CPlayHelper::GetTotalSeconds(&stRange.stEnd);
        m_vecSyncWndInfo.push_back(info);
    }

    // Fewer than two rejoined: there is nothing to keep in step, and staying "on" would leave the
    // owner in a mode whose every command is refused. A survivor leaves the group and plays alone.
    const bool bStarted = m_vecSyncWndInfo.size() >= 2;
    if (!bStarted) {
        qDebug("CDlgShow::SyncPlay() %d window(s) joined the group", int(m_vecSyncWndInfo.size()));
        for (const SyncWndInfo &info : m_vecSyncWndInfo) {
            m_pPlayWnd[info.nSubWndIndex]->SetSyncGroup(false);
            m_bSyncWndPlaying[info.nSubWndIndex] = false;
        }
        m_bSyncPlay = false;
    }

    // Only the members start: a window opened but never played stays as it was.
    for (const SyncWndInfo &info : m_vecSyncWndInfo)
        m_pPlayWnd[info.nSubWndIndex]->PlayNotSync(false);
    if (!bStarted)
        m_vecSyncWndInfo.clear();
    emit Sig_UpdateCtrlStatus();
    // Told last, once the grid is in its final state: the box's own event loop may run the
    // owner's timers. File names only (outside text, shown plain by the box).
    if (!lstFailed.isEmpty())
        CustomMessageBox::ShowMessage(this, LangText("IDS_Global_Information", "Information"),
                                      LangText("IDS_Global_OpenFail", "Open Fail") + QStringLiteral(" : ")
                                          + lstFailed.join(QStringLiteral(", ")),
                                      MsgBox_OK);
    return bStarted;
}

bool CDlgShow::SetSyncPlayMode(bool bOn)
{
    if (bOn == m_bSyncPlay)
        return true;
    if (bOn)
        return StartSyncPlay();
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
    if (!m_bSyncPlay || !pstTime || !pdPrecent)
        return false;
    KESTRA_SYSTEM_TIME stDayStart, stDayEnd;
    GetDayRange(&stDayStart, &stDayEnd);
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
    if (!m_bSyncPlay || !std::isfinite(dPrecent) || dPrecent < 0.0 || dPrecent > 1.0)
        return false;
    KESTRA_SYSTEM_TIME stDayStart, stDayEnd, stPosTime;
    GetDayRange(&stDayStart, &stDayEnd);
    if (!CPlayHelper::GetGlobalTimeByPrecent(dPrecent, &stPosTime, &stDayStart, &stDayEnd))
        return false;
    if (!CPlayHelper::IsEarlier(&m_stEarliestFileRange.stStart, &stPosTime) ||
        !CPlayHelper::IsEarlier(&stPosTime, &m_stLatestFileRange.stEnd))
        return false;

    const int nPrevState = GetCurPlayState();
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
                vecTargets.push_back({pWnd, info.stRange.stStart, 0});
            m_bSyncWndPlaying[i] = true;
            qDebug("CDlgShow::SetSyncPlayPrecent() GoToStart() nSubIndex=%d, lPort=%d", i, info.lPort);
        } else if (nFromStart > nSpan) {
            if (pWnd->GoToEnd())
                vecTargets.push_back({pWnd, info.stRange.stStart, nSpan});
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
                vecTargets.push_back(
                    {pWnd, info.stRange.stStart, std::llround(double(nFrame) * double(nSpan) / double(nTotal - 1))});
            m_bSyncWndPlaying[i] = true;
            qDebug("CDlgShow::SetSyncPlayPrecent() SetFramePos() nSubIndex=%d, lPort=%d, stPosTime.dwHour=%d, "
                   "stPosTime.dwMin=%d, stPosTime.dwSec=%d",
                   i, info.lPort, int(stPosTime.dwHour), int(stPosTime.dwMin), int(stPosTime.dwSec));
        }
    }
    if (nPrevState == PLAY_STATE_PLAYING) {
        // The group's clock restarts from the members' shown frames when the first of them plays
        // again; a member whose play thread has not yet taken its pause and its seek would
        // restart it from where it stood before (the others would hold or race).
        WaitForShown(vecTargets);
        for (const SyncWndInfo &info : m_vecSyncWndInfo) {
            CPlayWnd *pWnd = GetPlayWnd(info.nSubWndIndex);
            if (pWnd && m_bSyncWndPlaying[info.nSubWndIndex])
                pWnd->PlayNotSync(false);
        }
    }
    return true;
}
