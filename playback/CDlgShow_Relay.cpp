// CDlgShow: the queries and commands that the grid passes on to one window (by index or the
// selected one) or, during synchronous play, to every member.
#include "playback/CDlgShow.h"

#include "playback/CPlayWnd.h"

#include <QDebug>
#include <QDir>
#include <QTimer>

#include <cstring>

namespace {

// Looks a window up by index or selection, forwards the call to it, and turns a missing window
// into a fixed "none" value or false. Lookups through LiveWnd make a window whose close is queued
// answer as idle with no file, while OpenAndPlay and the loops over the group read the windows
// directly. During synchronous play the transport commands run over the whole array, and frame
// steps and single-window seeks are refused; a start under way is handled apart, since it has no
// group to command yet. Closing by path shares WndsShowingFile and CloseWndOfFile between two
// routes: all windows in one call, or one window per timer step with the pending mark kept in each
// window.
bool IsPlayingOrPaused(int nState)
{
    return nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED;
}

} // namespace

// ---- Queries by index

int CDlgShow::GetPlayState(int nIndex) const
{
    // Null as well for a window marked by CloseByFilePathsInTurns, so callers read idle from the
    // marking on, before Close has run.
    const CPlayWnd *pWnd = LiveWnd(nIndex);
    return pWnd ? pWnd->GetPlayState() : PLAY_STATE_IDLE;
}

int CDlgShow::GetSourceType(int nIndex) const
{
    const CPlayWnd *pWnd = LiveWnd(nIndex);
    return pWnd ? pWnd->GetSourceType() : SOURCE_TYPE_NONE;
}

bool CDlgShow::IsNetConnecting(int nIndex) const
{
    const CPlayWnd *pWnd = LiveWnd(nIndex);
    return pWnd && pWnd->IsNetConnecting();
}

bool CDlgShow::IsFileOpening(int nIndex) const
{
    const CPlayWnd *pWnd = LiveWnd(nIndex);
    return pWnd && pWnd->IsFileOpening();
}

bool CDlgShow::IsOpenGivenUp(int nIndex) const
{
    const CPlayWnd *pWnd = LiveWnd(nIndex);
    return pWnd && pWnd->IsOpenGivenUp();
}

QString CDlgShow::GetFilePath(int nIndex) const
{
    const CPlayWnd *pWnd = LiveWnd(nIndex);
    return pWnd ? pWnd->GetFilePath() : QString();
}

unsigned int CDlgShow::GetPlayedTime(int nIndex) const
{
    CPlayWnd *pWnd = LiveWnd(nIndex);
    // 0 also stands for "no window", so a caller that must tell this from the start of a file has
    // to ask for the play state too.
    return pWnd ? unsigned(pWnd->GetPlayedTime()) : 0u;
}

unsigned int CDlgShow::GetFileTime(int nIndex) const
{
    CPlayWnd *pWnd = LiveWnd(nIndex);
    return pWnd ? unsigned(pWnd->GetFileTime()) : 0u;
}

int CDlgShow::GetRenderPrivateData(int nIndex) const
{
    const CPlayWnd *pWnd = LiveWnd(nIndex);
    return pWnd ? pWnd->GetRenderPrivateData() : 0;
}

bool CDlgShow::GetDisplayRatio(int nIndex, int *pnMode) const
{
    const CPlayWnd *pWnd = LiveWnd(nIndex);
    // On false *pnMode keeps the caller's value.
    if (!pWnd || !pnMode)
        return false;
    *pnMode = pWnd->GetDisplayRatio();
    return true;
}

bool CDlgShow::GetRatioPictureSize(int nIndex, int *pnWidth, int *pnHeight) const
{
    CPlayWnd *pWnd = LiveWnd(nIndex);
    // The two pointers go to the window as they are; without a live window neither is written.
    return pWnd && pWnd->GetRatioPictureSize(pnWidth, pnHeight);
}

// ---- Queries on the selected window

QString CDlgShow::GetSelFilePath() const
{
    return GetFilePath(m_nSelWndIndex);
}

unsigned int CDlgShow::GetSelPlayedTime() const
{
    return GetPlayedTime(m_nSelWndIndex);
}

unsigned int CDlgShow::GetSelFileTime() const
{
    return GetFileTime(m_nSelWndIndex);
}

int CDlgShow::GetSelFileTotalFrames() const
{
    CPlayWnd *pWnd = SelWnd();
    return pWnd ? pWnd->GetFileTotalFrames() : 0;
}

int CDlgShow::GetSelCurrentFrameNum() const
{
    CPlayWnd *pWnd = SelWnd();
    return pWnd ? pWnd->GetCurrentFrameNum() : 0;
}

int CDlgShow::GetSelThrowBFrameNum() const
{
    const CPlayWnd *pWnd = SelWnd();
    // -1 marks that no window answered, as in GetSelRotateAngle; the neighbouring number queries
    // use 0 for this.
    return pWnd ? pWnd->GetThrowBFrameNum() : -1;
}

int CDlgShow::GetSelMotionFlow() const
{
    const CPlayWnd *pWnd = SelWnd();
    return pWnd ? pWnd->GetMotionFlow() : 0;
}

int CDlgShow::GetSelRotateAngle() const
{
    const CPlayWnd *pWnd = SelWnd();
    return pWnd ? pWnd->GetRotateAngle() : -1;
}

bool CDlgShow::IsSelConCapturing() const
{
    const CPlayWnd *pWnd = SelWnd();
    return pWnd && pWnd->IsConCapturing();
}

bool CDlgShow::IsSelBackPlay() const
{
    const CPlayWnd *pWnd = SelWnd();
    return pWnd && pWnd->IsBackPlay();
}

bool CDlgShow::IsSelPartZoom() const
{
    const CPlayWnd *pWnd = SelWnd();
    return pWnd && pWnd->IsPartZoom();
}

bool CDlgShow::IsSelFileRefCreated() const
{
    const CPlayWnd *pWnd = SelWnd();
    return pWnd && pWnd->IsFileRefCreated();
}

bool CDlgShow::GetSelWatermarkInfo(WATERMARK_INFO *pInfo) const
{
    CPlayWnd *pWnd = SelWnd();
    if (!pWnd || !pInfo)
        return false;
    // The window hands out its whole buffer, which is larger than the record it starts with.
    unsigned char byBuf[kWatermarkBufSize];
    // The call is given no size, so the buffer must have the full kWatermarkBufSize. pInfo is
    // written only after success and keeps its old content otherwise.
    if (!pWnd->GetWatermarkInfo(byBuf))
        return false;
    // Takes the leading sizeof(WATERMARK_INFO) bytes and drops the rest. A copy is used rather
    // than a cast because a byte array need not be aligned for the record.
    std::memcpy(pInfo, byBuf, sizeof(WATERMARK_INFO));
    return true;
}

bool CDlgShow::GetSelVideoInfo(VIDEO_INFO *pInfo) const
{
    CPlayWnd *pWnd = SelWnd();
    return pWnd && pInfo && pWnd->GetVideoInfo(pInfo);
}

bool CDlgShow::GetRepeatA(bool *pbSet, int *pnFrame) const
{
    CPlayWnd *pWnd = SelWnd();
    return pWnd && pWnd->GetRepeatA(pbSet, pnFrame);
}

bool CDlgShow::GetRepeatB(bool *pbSet, int *pnFrame) const
{
    CPlayWnd *pWnd = SelWnd();
    return pWnd && pWnd->GetRepeatB(pbSet, pnFrame);
}

// Folds the group into one state: playing outranks paused, and paused outranks stopped. For
// example, paused + playing gives playing, stopped + paused + idle gives paused, and stopped +
// idle gives stopped. Outside synchronous play it is the selected window's own state.
int CDlgShow::GetCurPlayState() const
{
    if (!m_bSyncPlay) {
        const CPlayWnd *pWnd = SelWnd();
        return pWnd ? pWnd->GetPlayState() : PLAY_STATE_IDLE;
    }
    // With no member recorded there is nothing to toggle: idle leads PlayOrPause into its default
    // branch, which does nothing.
    if (m_vecSyncWndInfo.empty())
        return PLAY_STATE_IDLE;
    // Paused for a seek and resuming as soon as the members are in place.
    if (m_bSeekResumePending)
        return PLAY_STATE_PLAYING;
    bool bPaused = false;
    for (const CPlayWnd *pWnd : m_pPlayWnd) {
        if (!pWnd)
            continue;
        if (pWnd->GetPlayState() == PLAY_STATE_PLAYING)
            return PLAY_STATE_PLAYING;
        bPaused = bPaused || pWnd->GetPlayState() == PLAY_STATE_PAUSED;
    }
    return bPaused ? PLAY_STATE_PAUSED : PLAY_STATE_STOPPED;
}

// For the group, the first playing or paused window by index speaks for all, which fits Fast and
// Slow being sent to every such window. 0 when none is playing or paused.
int CDlgShow::GetPlaySpeed() const
{
    if (!m_bSyncPlay) {
        const CPlayWnd *pWnd = SelWnd();
        return pWnd ? pWnd->GetPlaySpeed() : 0;
    }
    for (const CPlayWnd *pWnd : m_pPlayWnd)
        if (pWnd && IsPlayingOrPaused(pWnd->GetPlayState()))
            return pWnd->GetPlaySpeed();
    return 0;
}

// ---- Commands

bool CDlgShow::PlayOrPause()
{
    // Goes by the combined state, so a toggle while a seek's resume is pending counts as a pause
    // and cancels that resume.
    switch (GetCurPlayState()) {
    case PLAY_STATE_PAUSED:
    case PLAY_STATE_STOPPED:
        return Resume();
    case PLAY_STATE_PLAYING:
        return Pause();
    default:
        return false;
    }
}

// True when at least one window was started. The early return gives true while a seek's resume is
// pending, because play will follow without help, and false for a start that has no pending
// resume; neither case emits the control signal.
bool CDlgShow::Resume()
{
    bool bResult = false;
    // No group yet, or one that resumes by itself once its seek is done.
    if (m_pSyncStart || m_bSeekResumePending)
        return m_bSeekResumePending;
    if (m_bSyncPlay) {
        for (int i = 0; i < kMaxWnd; ++i) {
            CPlayWnd *pWnd = m_pPlayWnd[i];
            // A member that ran to its end had its flag cleared by On_FileEnd and is passed over
            // here.
            if (!pWnd || !m_bSyncWndPlaying[i])
                continue;
            const int nState = pWnd->GetPlayState();
            // PlayNotSync stands last in the condition, so it is called only for a window that is
            // neither idle nor already playing. One member that fails does not keep the others
            // from being tried.
            if (nState != PLAY_STATE_IDLE && nState != PLAY_STATE_PLAYING && pWnd->PlayNotSync(false))
                bResult = true;
        }
    } else {
        CPlayWnd *pWnd = SelWnd();
        if (!pWnd)
            return false;
        const int nState = pWnd->GetPlayState();
        bResult = nState != PLAY_STATE_IDLE && nState != PLAY_STATE_PLAYING && pWnd->PlayNotSync(false);
    }
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

// Unlike Resume this works by index, is refused for the whole of synchronous play and emits no
// control signal; the caller refreshes the controls if it needs to.
bool CDlgShow::Play(int nIndex)
{
    CPlayWnd *pWnd = LiveWnd(nIndex);
    if (m_bSyncPlay || !pWnd)
        return false;
    const int nState = pWnd->GetPlayState();
    return nState != PLAY_STATE_IDLE && nState != PLAY_STATE_PLAYING && pWnd->PlayNotSync(false);
}

bool CDlgShow::Pause()
{
    if (m_pSyncStart)
        return false;
    bool bResult = false;
    // Cancelling a pending resume counts as a successful pause by itself, since the members
    // already stand still and the loop may find none playing. Left pending, the resume would set
    // them going again.
    if (m_bSyncPlay) {
        // The members were paused for the seek: they stay so.
        bResult = CancelSeekResume();
        for (CPlayWnd *pWnd : m_pPlayWnd)
            if (pWnd && pWnd->GetPlayState() == PLAY_STATE_PLAYING && pWnd->Pause())
                bResult = true;
    } else {
        CPlayWnd *pWnd = SelWnd();
        if (!pWnd)
            return false;
        bResult = pWnd->Pause();
    }
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

// Stops one window by index and emits no control signal; the group is stopped through SyncStop.
bool CDlgShow::Stop(int nIndex)
{
    CPlayWnd *pWnd = LiveWnd(nIndex);
    return !m_bSyncPlay && pWnd && pWnd->Stop();
}

// Outside synchronous play this stops the selected window. The windows' own results are not
// collected, so true from the paths below means the stop was passed on; a start under way returns
// the result of StopSyncStart instead.
bool CDlgShow::SyncStop()
{
    if (m_pSyncStart)
        return StopSyncStart();
    if (m_bSyncPlay) {
        // Dropped before the loop, so that no resume is left to start the members again after they
        // have been stopped.
        CancelSeekResume();
        for (CPlayWnd *pWnd : m_pPlayWnd) {
            if (!pWnd) {
                qDebug("CDlgShow::SyncStop() return 1");
                continue;
            }
            const int nState = pWnd->GetPlayState();
            if (nState == PLAY_STATE_IDLE || nState == PLAY_STATE_STOPPED) {
                qDebug("CDlgShow::SyncStop() return 3");
                continue;
            }
            pWnd->Stop();
        }
    } else {
        CPlayWnd *pWnd = SelWnd();
        if (!pWnd)
            return false;
        pWnd->Stop();
    }
    emit Sig_UpdateCtrlStatus();
    return true;
}

// True means that the open was begun and the play request accepted. A file can still fail to open
// after that, which is known only from Sig_OpenFinished. If BeginOpen fails, no play is requested.
bool CDlgShow::OpenAndPlay(int nIndex, OpenInfo *pOpenInfo)
{
    // Also into a window whose close is queued: the open closes what it shows first.
    CPlayWnd *pWnd = GetPlayWnd(nIndex);
    if (m_bSyncPlay || !pWnd || !pOpenInfo)
        return false;
    // A file opens on a worker; its play starts when it is open and Sig_OpenFinished tells the end.
    return pWnd->BeginOpen(pOpenInfo) && pWnd->PlayNotSync(false);
}

// Only gathers indexes and changes nothing, so the callers can close or mark windows without
// disturbing the scan.
std::vector<int> CDlgShow::WndsShowingFile(const QString &strFilePath) const
{
    // The path is compared as given and with native separators: on Windows "D:/rec/a.mp4" also
    // finds a window holding "D:\rec\a.mp4". Both comparisons are exact and case-sensitive.
    const QString strNative = QDir::toNativeSeparators(strFilePath);
    std::vector<int> vecMatch;
    for (int i = 0; i < kMaxWnd; ++i) {
        const CPlayWnd *pWnd = m_pPlayWnd[i];
        // A window already marked has its turn coming: it is not marked again for a path listed
        // twice, nor closed early by CloseByFilePath.
        if (!pWnd || pWnd->IsClosePending())
            continue;
        const int nState = pWnd->GetPlayState();
        // A file still opening goes too: it would otherwise play on after its entry has gone; so
        // does a member of a synchronous start, reopened and waiting for the group to play.
        const bool bMemberWaiting = nState == PLAY_STATE_OPENED && m_pSyncStart && pWnd->IsSyncGroup();
        if (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED && nState != PLAY_STATE_STOPPED
            && !pWnd->IsFileOpening() && !bMemberWaiting)
            continue;
        const QString strPath = pWnd->GetFilePath();
        if (strPath == strFilePath || strPath == strNative)
            vecMatch.push_back(i);
    }
    return vecMatch;
}

// nIndex must name an existing window, as nothing is checked here; the callers take it from scans
// that skip null entries. The window leaves the group before it closes, so the group's commands no
// longer count on it, and a start under way is told only once the close is done.
void CDlgShow::CloseWndOfFile(int nIndex)
{
    if (m_bSyncPlay) {
        m_pPlayWnd[nIndex]->SetSyncGroup(false);
        m_bSyncWndPlaying[nIndex] = false;
    }
    m_pPlayWnd[nIndex]->Close();
    SyncStartWndClosed(nIndex);
}

// Closes every match within this call, so the caller waits for all of them. True even when no
// window shows the file; the signal is sent only if something was closed.
bool CDlgShow::CloseByFilePath(QString strFilePath)
{
    const std::vector<int> vecMatch = WndsShowingFile(strFilePath);
    for (int i : vecMatch)
        CloseWndOfFile(i);
    if (!vecMatch.empty())
        emit Sig_UpdateCtrlStatus();
    return true;
}

bool CDlgShow::CloseByFilePathsInTurns(const QStringList &lstPaths)
{
    bool bAny = false;
    for (const QString &strPath : lstPaths)
        for (int i : WndsShowingFile(strPath)) {
            // Every match is marked before the first close. With windows 0, 2 and 5 showing the
            // files, all three count as closed at once; window 0 closes in this call, 2 and 5 in
            // later timer steps.
            m_pPlayWnd[i]->SetClosePending();
            bAny = true;
        }
    if (!bAny)
        return true;
    // The first goes in this turn: a single window closes as it always did.
    RunCloseStep();
    // When nothing is left, RunCloseStep has already sent the signal, so it is sent here only
    // while closes remain.
    if (IsClosePending())
        emit Sig_UpdateCtrlStatus();   // the others already count as closed
    return true;
}

bool CDlgShow::IsClosePending() const
{
    for (const CPlayWnd *pWnd : m_pPlayWnd)
        if (pWnd && pWnd->IsClosePending())
            return true;
    return false;
}

void CDlgShow::QueueCloseStep()
{
    // At most one step is outstanding. A second batch arriving meanwhile joins the running chain,
    // because each step looks for marks afresh, instead of starting a second chain that would
    // double the pace.
    if (m_bCloseStepQueued)
        return;
    m_bCloseStepQueued = true;
    // A timer of 1 ms: one of 0 is posted as a queued call, and queued calls run back to back
    // before the next timer and input are looked at, which would put the closes in one gap
    // again. Bound to the grid: dropped with it (its windows close as it goes).
    QTimer::singleShot(1, this, [this] {
        // Must be cleared before the step runs: RunCloseStep queues the next one, and with the
        // flag still set QueueCloseStep would return at once and leave the remaining windows open.
        m_bCloseStepQueued = false;
        RunCloseStep();
    });
}

// Closes the marked window with the lowest index, then either queues another step or reports the
// end. A step that finds no mark, for instance because a new open took the window over, closes
// nothing and still sends the signal.
void CDlgShow::RunCloseStep()
{
    for (int i = 0; i < kMaxWnd; ++i) {
        if (m_pPlayWnd[i] && m_pPlayWnd[i]->IsClosePending()) {
            CloseWndOfFile(i);
            break;
        }
    }
    if (IsClosePending())
        QueueCloseStep();
    else
        emit Sig_UpdateCtrlStatus();
}

// Range, null entry and queued close are all settled here, so callers test only the pointer: -1
// and 16 give null just as a marked window does.
CPlayWnd *CDlgShow::LiveWnd(int nIndex) const
{
    CPlayWnd *pWnd = GetPlayWnd(nIndex);
    return pWnd && !pWnd->IsClosePending() ? pWnd : nullptr;
}

// The signal follows a failed command too, so the controls return to the window's real state; a
// refusal sends none. fnCommand runs before this returns and is not kept.
bool CDlgShow::SelCommandOutsideSync(const std::function<bool(CPlayWnd &)> &fnCommand)
{
    CPlayWnd *pWnd = SelWnd();
    if (m_bSyncPlay || !pWnd)
        return false;
    const bool bResult = fnCommand(*pWnd);
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

bool CDlgShow::FrameForward()
{
    return SelCommandOutsideSync([](CPlayWnd &wnd) { return wnd.FrameForward(); });
}

bool CDlgShow::FrameBackward()
{
    return SelCommandOutsideSync([](CPlayWnd &wnd) { return wnd.FrameBackward(); });
}

bool CDlgShow::SetFramePos(int nFrame)
{
    return SelCommandOutsideSync([nFrame](CPlayWnd &wnd) { return wnd.SetFramePos(nFrame); });
}

bool CDlgShow::SetTimePos(int nSeconds)
{
    return SelCommandOutsideSync([nSeconds](CPlayWnd &wnd) { return wnd.SetTimePos(nSeconds); });
}

bool CDlgShow::BackPlay(bool bReverse)
{
    return SelCommandOutsideSync([bReverse](CPlayWnd &wnd) { return wnd.BackPlay(bReverse); });
}

// Acts on playing or paused windows only. In the group each one is tried whatever the others
// return, and a single success makes the result true. Refused during a start, whose group is not
// playing yet.
bool CDlgShow::Fast()
{
    if (m_pSyncStart)
        return false;
    bool bResult = false;
    if (m_bSyncPlay) {
        for (CPlayWnd *pWnd : m_pPlayWnd)
            if (pWnd && IsPlayingOrPaused(pWnd->GetPlayState()) && pWnd->Fast())
                bResult = true;
    } else {
        CPlayWnd *pWnd = SelWnd();
        if (!pWnd)
            return false;
        bResult = IsPlayingOrPaused(pWnd->GetPlayState()) && pWnd->Fast();
    }
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

// Follows the same rules as Fast, so that the group's members keep step in both directions.
bool CDlgShow::Slow()
{
    if (m_pSyncStart)
        return false;
    bool bResult = false;
    if (m_bSyncPlay) {
        for (CPlayWnd *pWnd : m_pPlayWnd)
            if (pWnd && IsPlayingOrPaused(pWnd->GetPlayState()) && pWnd->Slow())
                bResult = true;
    } else {
        CPlayWnd *pWnd = SelWnd();
        if (!pWnd)
            return false;
        bResult = IsPlayingOrPaused(pWnd->GetPlayState()) && pWnd->Slow();
    }
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

// The by-index counterpart of SetTimePos: it leaves the selection alone and emits no control
// signal.
bool CDlgShow::SetWndTimePos(int nIndex, int nSeconds)
{
    CPlayWnd *pWnd = LiveWnd(nIndex);
    return !m_bSyncPlay && pWnd && pWnd->SetTimePos(nSeconds);
}

bool CDlgShow::GoToStart()
{
    CPlayWnd *pWnd = SelWnd();
    if (!pWnd)
        return false;
    // During synchronous play the group's position is set by fraction only: nothing moves.
    const bool bResult = m_bSyncPlay || pWnd->GoToStart();
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

bool CDlgShow::GoToEnd()
{
    CPlayWnd *pWnd = SelWnd();
    if (!pWnd)
        return false;
    // The test of m_bSyncPlay comes first, so in synchronous play the result is true without the
    // window being called, as in GoToStart.
    const bool bResult = m_bSyncPlay || pWnd->GoToEnd();
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

bool CDlgShow::SetVolume(int nIndex, bool bSound, int nVolume)
{
    CPlayWnd *pWnd = LiveWnd(nIndex);
    return pWnd && pWnd->SetVolume(bSound, nVolume);
}

// Idle and stopped windows are skipped and do not count as failures, so the result is true when
// none is open. A window that fails makes it false but does not keep the rest from getting the
// colour.
bool CDlgShow::SetColor(int nBrightness, int nContrast, int nSaturation, int nHue)
{
    bool bResult = true;
    for (CPlayWnd *pWnd : m_pPlayWnd) {
        if (!pWnd)
            continue;
        const int nState = pWnd->GetPlayState();
        if (nState != PLAY_STATE_IDLE && nState != PLAY_STATE_STOPPED &&
            !pWnd->SetColor(nBrightness, nContrast, nSaturation, nHue))
            bResult = false;
    }
    return bResult;
}

bool CDlgShow::SetSelThrowBFrameNum(int n)
{
    CPlayWnd *pWnd = SelWnd();
    return pWnd && pWnd->ThrowBFrameNum(n);
}

bool CDlgShow::SetSelMotionFlow(int n)
{
    CPlayWnd *pWnd = SelWnd();
    return pWnd && pWnd->SetMotionFlow(n);
}

bool CDlgShow::SetSelRotateAngle(int nAngle)
{
    CPlayWnd *pWnd = SelWnd();
    return pWnd && pWnd->SetRotateAngle(nAngle);
}

bool CDlgShow::RenderPrivateData(int nIndex, int nFlag, bool bOn)
{
    CPlayWnd *pWnd = LiveWnd(nIndex);
    if (!pWnd)
        return false;
    // The window's own result is not passed on: true says only that the window was found.
    // SetPictureSettings calls the window directly and does use that result.
    pWnd->RenderPrivateData(nFlag, bOn);
    return true;
}

bool CDlgShow::SetDisplayRatio(int nIndex, int nMode)
{
    CPlayWnd *pWnd = LiveWnd(nIndex);
    return pWnd && pWnd->SetDisplayRatio(nMode);
}

bool CDlgShow::SetDisplaySizeMode(int nIndex, int nMode)
{
    CPlayWnd *pWnd = LiveWnd(nIndex);
    return pWnd && pWnd->SetDisplaySizeMode(unsigned(nMode));
}

bool CDlgShow::EnableSelPartZoom(bool bEnable)
{
    CPlayWnd *pWnd = SelWnd();
    return pWnd && pWnd->EnablePartZoom(bEnable);
}

// To carry the settings over a stop, take them before it, as the stop resets them. *pst is written
// only when the result is true.
bool CDlgShow::GetPictureSettings(int nIndex, PictureSettings *pst) const
{
    const CPlayWnd *pWnd = LiveWnd(nIndex);
    if (!pWnd || !pst)
        return false;
    pst->nRotate = pWnd->GetRotateAngle();
    pst->nOverlays = pWnd->GetRenderPrivateData();
    pst->bPartZoom = pWnd->IsPartZoom();
    pst->nZoomScale = pWnd->GetZoomScale();
    pst->ptZoomCenter = pWnd->GetZoomCenter();
    return true;
}

bool CDlgShow::SetPictureSettings(int nIndex, const PictureSettings &st)
{
    CPlayWnd *pWnd = LiveWnd(nIndex);
    if (!pWnd)
        return false;
    // The rotation first: the zoom's region is given in the picture as turned.
    bool bAll = pWnd->GetRotateAngle() == st.nRotate || pWnd->SetRotateAngle(st.nRotate);
    // Each overlay bit is compared alone and only those that differ are switched: with 7 shown and
    // 5 wanted, just bit 2 is turned off. The call stands before "&& bAll", so later bits are
    // still tried after one has failed.
    for (int nBit : {1, 2, 4})
        if ((pWnd->GetRenderPrivateData() & nBit) != (st.nOverlays & nBit))
            bAll = pWnd->RenderPrivateData(nBit, (st.nOverlays & nBit) != 0) && bAll;
    // Saved settings without a zoom leave the window's zoom as it is; nothing is switched off
    // here.
    if (st.bPartZoom)
        bAll = pWnd->RestorePartZoom(st.nZoomScale, st.ptZoomCenter) && bAll;
    return bAll;
}

// Takes the frame shown at the time of the call as the point, which is why the window has to be
// playing or paused. Synchronous play does not refuse it.
bool CDlgShow::SetRepeatAPoint()
{
    CPlayWnd *pWnd = SelWnd();
    if (!pWnd || !IsPlayingOrPaused(pWnd->GetPlayState()))
        return false;
    return pWnd->SetRepeatAPoint(unsigned(pWnd->GetCurrentFrameNum()));
}

bool CDlgShow::SetRepeatBPoint()
{
    CPlayWnd *pWnd = SelWnd();
    if (!pWnd || !IsPlayingOrPaused(pWnd->GetPlayState()))
        return false;
    return pWnd->SetRepeatBPoint(unsigned(pWnd->GetCurrentFrameNum()));
}

bool CDlgShow::CancelRepeatAB()
{
    CPlayWnd *pWnd = SelWnd();
    return pWnd && pWnd->CancelRepeatAB();
}

int CDlgShow::CapturePic(int nPicType, QString strDir)
{
    CPlayWnd *pWnd = SelWnd();
    return pWnd ? pWnd->CapturePic(nPicType, strDir) : 0;
}

// The worker and the directory are made ready before the window is told, so frames queued from its
// display thread have a running writer and a folder to go to. Without a live selected window the
// result is 0 and neither is touched.
int CDlgShow::SetConCap(bool bStart, int nMode, int nInterval, int nCount, QString strDir, int nPicType)
{
    CPlayWnd *pWnd = SelWnd();
    if (!pWnd)
        return 0;
    // Runs from the first capture until the grid is destroyed.
    if (!m_ConCapThread.isRunning())
        m_ConCapThread.start(QThread::InheritPriority);
    strDir = QDir::toNativeSeparators(strDir);
    QDir dir(strDir);
    // The path "." is taken relative to dir, so this creates the directory itself along with any
    // missing parents.
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    return pWnd->SetConCap(bStart, nMode, nInterval, nCount, strDir, nPicType);
}
