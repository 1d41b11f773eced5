// CLumivueDlg: play commands on the selected window, sound, the progress slider, A-B marks,
// locating, the one-second player timer, the play-end policy and synchronous play.
#include "app/CLumivueDlg.h"

#include "dialogs/SyncPlayProgressDlg.h"
#include "dialogs/SyncPlayProgressFullScreenDlg.h"
#include "playback/CDlgShow.h"
#include "playback/CPlayHelper.h"
#include "playback/StreamUrl.h"
#include "playlist/CPlaylist.h"
#include "ui/CCustomSlider.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"

#include <algorithm>
#include "ui/TextLabel.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QScreen>

#include <cmath>

namespace {

// Top of the range shared by the progress position and the volume. On_PlayerTimer scales a
// position to 0..65535, On_SetPlayProgress scales it back to a frame, and On_SetVolume refuses a
// level above it.
constexpr int kSliderMax = 65535;
// Widest name, in pixels of the label's own font, that On_PlayerTimer shows whole. A wider one
// loses its middle, so its beginning and its extension stay readable, and the tool tip holds the
// full text.
constexpr int kNameMaxWidth = 300;

// Hours are not wrapped at 24 and take a third digit when they need it: 3725 gives 01:02:05,
// 360000 gives 100:00:00.
QString HmsText(unsigned nSeconds)
{
    return QString::asprintf("%02u:%02u:%02u", nSeconds / 3600, nSeconds % 3600 / 60, nSeconds % 60);
}

} // namespace

bool CLumivueDlg::On_GoToBegin()
{
    // The order around && matters: the command reaches m_pDlgShow only after SelCommandAllowed()
    // has agreed. A refusal returns false, just as a failed command does. The other short commands
    // below work the same way.
    return SelCommandAllowed() && m_pDlgShow->GoToStart();
}

bool CLumivueDlg::On_GoToEnd()
{
    return SelCommandAllowed() && m_pDlgShow->GoToEnd();
}

bool CLumivueDlg::On_FrameForward()
{
    return SelCommandAllowed() && m_pDlgShow->FrameForward();
}

bool CLumivueDlg::On_FrameBackward()
{
    if (!SelCommandAllowed())
        return false;
    // Stepping back depends on the file index, which stepping forward does not ask for. Until the
    // index is there the user gets a notice instead of a button that seems dead.
    if (!m_pDlgShow->IsSelFileRefCreated()) {
        ShowNotice("IDS_MainWnd_FileRefNotDone", QStringLiteral("Generate file index,please wait..."));
        return false;
    }
    return m_pDlgShow->FrameBackward();
}

bool CLumivueDlg::On_Fast()
{
    return SelCommandAllowed() && m_pDlgShow->Fast();
}

bool CLumivueDlg::On_Slow()
{
    return SelCommandAllowed() && m_pDlgShow->Slow();
}

// The speed is a signed number of steps with 0 as normal, so the way back is the same number of
// opposite steps: at 3 Slow() runs three times, at -2 Fast() runs twice. A window already at
// normal speed returns false.
bool CLumivueDlg::On_RestoreCommonSpeed()
{
    if (!m_pDlgShow)
        return false;
    // Read once, before the loop. Were it read again on each pass, the bound would shrink while i
    // grows: from 4, with one step less each time, the loop would end at 2.
    const int nSpeed = m_pDlgShow->GetPlaySpeed();
    if (nSpeed == 0)
        return false;
    for (int i = 0; i < std::abs(nSpeed); ++i)
        nSpeed > 0 ? m_pDlgShow->Slow() : m_pDlgShow->Fast();
    return true;
}

bool CLumivueDlg::On_ReversePlay()
{
    if (!m_pDlgShow)
        return false;
    if (IsSelNetStreamActive()) {
        ShowNotice("IDS_MainWnd_UnSupportInOpenNetStream", QStringLiteral("The operation is not supported in open net stream."));
        return false;
    }
    const int nState = m_pDlgShow->GetCurPlayState();
    // Reverse play belongs to a single window that is playing or paused; the members of a
    // synchronous group keep their common direction.
    if (m_pDlgShow->IsSyncPlay() || (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED))
        return false;
    if (!m_pDlgShow->IsSelFileRefCreated()) {
        ShowNotice("IDS_MainWnd_FileRefNotDone", QStringLiteral("Generate file index,please wait..."));
        return false;
    }
    // Asks for the opposite of the present direction, so the same command starts and ends reverse
    // play. The controls are refreshed even when the call fails, because they show what m_pDlgShow
    // reports and not what was asked for.
    const bool bResult = m_pDlgShow->BackPlay(!m_pDlgShow->IsSelBackPlay());
    On_UpdateCtrlsState();
    return bResult;
}

// Tries three things in order. A playing or paused window is toggled; otherwise the playlist
// selection is opened in the selected window; only with nothing selected does a stopped window
// replay its own file. A selected entry therefore wins over the file that was stopped.
bool CLumivueDlg::On_PlayOrPause()
{
    if (!m_pDlgShow)
        return false;
    const int nState = m_pDlgShow->GetCurPlayState();
    if (nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED) {
        if (m_pDlgShow->GetSourceType(m_pDlgShow->GetSelWndIndex()) == SOURCE_TYPE_STREAM)
            return false;
        return m_pDlgShow->PlayOrPause();
    }
    // Tested after the toggle above, so pausing still works in synchronous play while opening
    // another file into a member does not.
    if (m_pDlgShow->IsSyncPlay() || !m_pPlaylist)
        return false;
    const QList<QListWidgetItem *> lstSelected = m_pPlaylist->selectedItems();
    if (!lstSelected.isEmpty()) {
        // The first selected entry whose file exists, else the last one read.
        OpenInfo stOpenInfo;
        for (QListWidgetItem *pItem : lstSelected) {
            // Starts blank for each entry, so nothing read from the one before can linger in it.
            stOpenInfo = OpenInfo();
            m_pPlaylist->GetItemInfoByItem(pItem, &stOpenInfo);
            bool bExist = false;
            if (CPlayHelper::IsFileExist(stOpenInfo.FilePath, &bExist) && bExist)
                break;
        }
        return OpenFileInSelWnd(&stOpenInfo);
    }
    if (nState == PLAY_STATE_STOPPED)
        return RePlayWnd(m_pDlgShow->GetSelWndIndex());
    return false;
}

// Tells whether there is something to call off although the window is not playing yet: a
// synchronous start, a file being opened, or an entry still being checked in m_OpenQueue.
// On_UpdateCtrlsState uses it to keep the stop button enabled where the play state alone would
// disable it.
bool CLumivueDlg::StopsInBetween() const
{
    if (!m_pDlgShow || IsFileCutWndVisible())
        return false;
    const int nSel = m_pDlgShow->GetSelWndIndex();
    return m_pDlgShow->IsSyncStarting() || m_pDlgShow->IsFileOpening(nSel) || m_OpenQueue.IsWndChecking(nSel);
}

bool CLumivueDlg::On_Stop()
{
    // Stopped is the one play state refused here. An idle window gets through, which leaves room
    // to call off an opening or a synchronous start.
    if (IsFileCutWndVisible() || !m_pDlgShow || m_pDlgShow->GetCurPlayState() == PLAY_STATE_STOPPED)
        return false;
    // Must be taken before SyncStop(), which can end the start; the test after that call compares
    // the state before with the state after.
    const bool bSyncStarting = m_pDlgShow->IsSyncStarting();
    // The selected window's entry is still being checked: the file it opens ends stopped.
    const int nSel = m_pDlgShow->GetSelWndIndex();
    if (!m_pDlgShow->IsSyncPlay())
        m_OpenQueue.StopWhenOpen(nSel);
    m_pDlgShow->SyncStop();
    // A start stopped is called off with its members stopped; rulers it put up come down.
    if (bSyncStarting && !m_pDlgShow->IsSyncPlay())
        HideSyncRulers();
    // Still synchronous after the stop, so On_SyncPlay() serves as the off switch: called while
    // the mode is on, it ends it and takes the rulers down itself.
    if (m_pDlgShow->IsSyncPlay())
        On_SyncPlay();
    if (!AnyOpenWnd() && m_bFullScreen)
        On_FullScreen();
    On_UpdateCtrlsState();
    return true;
}

// ---- Sound: only the selected window sounds.

bool CLumivueDlg::On_Mute()
{
    if (!m_pDlgShow)
        return false;
    // Muting leaves the volume slider where it is, so the level to return to is read from the
    // slider and needs no copy of its own.
    m_bMute = !m_bMute;
    const int nSel = m_pDlgShow->GetSelWndIndex();
    if (m_bMute)
        m_pDlgShow->SetVolume(nSel, false, 0);
    else
        m_pDlgShow->SetVolume(nSel, true, m_pSliderSound ? m_pSliderSound->value() : 0);
    On_UpdateCtrlsState();
    return true;
}

bool CLumivueDlg::On_SetVolume(int nPos)
{
    if (IsFileCutWndVisible() || !m_pDlgShow || nPos < 0 || nPos > kSliderMax)
        return false;
    m_pDlgShow->SetVolume(m_pDlgShow->GetSelWndIndex(), true, nPos);
    // The level set above has switched the sound on, so a mute flag no longer holds and is
    // cleared. The controls are refreshed only on that change, not on every move of the slider.
    if (m_bMute) {
        m_bMute = false;
        On_UpdateCtrlsState();
    }
    return true;
}

bool CLumivueDlg::On_NetStreamStartSound(int nWndIndex)
{
    // A stream that starts in another window stays silent, which keeps the rule that only the
    // selected window sounds. A mute set earlier also holds for a stream that begins later.
    if (!m_pDlgShow || nWndIndex != m_pDlgShow->GetSelWndIndex() || m_bMute)
        return false;
    return m_pDlgShow->SetVolume(nWndIndex, true, m_pSliderSound ? m_pSliderSound->value() : 0);
}

bool CLumivueDlg::On_NetStreamOpenFail(int nWndIndex, QString strUrl)
{
    if (!m_pDlgShow || !m_pPlaylist)
        return false;
    // Another window may show the same stream by now: its entry stays as that window made it.
    for (int i = 0; i < CDlgShow::kMaxWnd; ++i)
        if (i != nWndIndex && m_pDlgShow->GetSourceType(i) == SOURCE_TYPE_STREAM && m_pDlgShow->GetFilePath(i) == strUrl)
            return false;
    m_pPlaylist->SetItemState(strUrl, true);
    // The controls describe the selected window, so a failure in another one changes nothing they
    // show.
    if (nWndIndex == m_pDlgShow->GetSelWndIndex())
        On_UpdateCtrlsState();
    return true;
}

bool CLumivueDlg::On_ChangeSelectWnd(int nPlayWndIndex)
{
    if (!m_pDlgShow)
        return false;
    // Every window is silenced first and the new selection switched on afterwards. The other way
    // round, this loop would silence the window just switched on.
    for (int i = 0; i < CDlgShow::kMaxWnd; ++i)
        m_pDlgShow->SetVolume(i, false, 0);
    if (!m_bMute)
        m_pDlgShow->SetVolume(nPlayWndIndex, true, m_pSliderSound ? m_pSliderSound->value() : 0);
    RedrawSyncRulers();
    On_UpdateCtrlsState();
    return true;
}

bool CLumivueDlg::On_FileRefCreated(int nPlayWndIndex)
{
    if (!m_pDlgShow || nPlayWndIndex != m_pDlgShow->GetSelWndIndex())
        return false;
    return On_UpdateCtrlsState();
}

// ---- Progress slider, locating, A-B repeat

bool CLumivueDlg::On_PlayProgressSliderMousePress()
{
    // While this is set, On_PlayerTimer leaves the slider alone, so its update does not pull the
    // handle away from the mouse. The frame and time labels go on changing.
    m_bProgressSliderPressed = true;
    return true;
}

bool CLumivueDlg::On_PlayProgressSliderMouseRelease()
{
    m_bProgressSliderPressed = false;
    return true;
}

bool CLumivueDlg::On_SetPlayProgress(int nPos)
{
    if (!m_pDlgShow)
        return false;
    const int nState = m_pDlgShow->GetCurPlayState();
    if (nState == PLAY_STATE_IDLE || nState == PLAY_STATE_STOPPED)
        return false;
    // The slider's end is the last frame, not the frame count (one past it).
    const int nTotal = m_pDlgShow->GetSelFileTotalFrames();
    // Worked in double because frames times position can pass the range of int. With 1000 frames,
    // position 32768 gives frame 500, and 65535 gives 1000, which the clamp brings down to 999.
    const double dFrame = double(nTotal) * nPos / kSliderMax;
    // The inner max keeps the clamp's bounds in order: with 0 frames the upper bound is 0 and not
    // -1, since std::clamp requires that the upper bound is not below the lower one.
    return m_pDlgShow->SetFramePos(std::clamp(int(dFrame), 0, std::max(nTotal - 1, 0)));
}

// nMode 0 takes nPos as a time and 1 takes it as a frame number; any other value returns false.
bool CLumivueDlg::On_PlayLocate(int nMode, int nPos)
{
    if (!m_pDlgShow)
        return false;
    const int nState = m_pDlgShow->GetCurPlayState();
    if (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED) {
        // A stopped window plays again; an idle or opened one stays as it is.
        m_pDlgShow->PlayOrPause();
        const int nSel = m_pDlgShow->GetSelWndIndex();
        if (m_bMute)
            m_pDlgShow->SetVolume(nSel, false, 0);
        else
            m_pDlgShow->SetVolume(nSel, true, m_pSliderSound ? m_pSliderSound->value() : 0);
    }
    if (nMode == 0)
        return m_pDlgShow->SetTimePos(nPos);
    if (nMode == 1)
        return m_pDlgShow->SetFramePos(nPos);
    return false;
}

bool CLumivueDlg::On_SetABRepeatA()
{
    if (!m_pDlgShow || m_pDlgShow->IsSyncPlay())
        return false;
    // The mark is redrawn whether or not the point was accepted, and from what m_pDlgShow reports,
    // so it shows the point really in force. Setting B and cancelling do the same.
    const bool bResult = m_pDlgShow->SetRepeatAPoint();
    UpdateABRepeatMark();
    return bResult;
}

bool CLumivueDlg::On_SetABRepeatB()
{
    if (!m_pDlgShow || m_pDlgShow->IsSyncPlay())
        return false;
    const bool bResult = m_pDlgShow->SetRepeatBPoint();
    UpdateABRepeatMark();
    return bResult;
}

bool CLumivueDlg::On_CancelABRepeat()
{
    if (!m_pDlgShow || m_pDlgShow->IsSyncPlay())
        return false;
    const bool bResult = m_pDlgShow->CancelRepeatAB();
    UpdateABRepeatMark();
    return bResult;
}

// Makes the two marks on first use, then places or hides them according to the repeat points of
// the selected window. On_UpdateCtrlsState calls it too, so the marks follow a change of selection
// and not only the A-B commands.
bool CLumivueDlg::UpdateABRepeatMark()
{
    if (!m_pDlgShow || !m_pSliderPlayProgress || !m_pCtrlBarContainer)
        return false;
    // Takes the pointer by reference so that the member itself is filled. If the label could not
    // be made, the member stays null, place() passes over it, and the next call tries again.
    auto makeMark = [this](QLabel *&pMark, const char *szName, const char *szPicture) {
        if (pMark)
            return;
        pMark = SafeNew<QLabel>(m_pCtrlBarContainer);
        if (!pMark)
            return;
        pMark->setObjectName(QString::fromLatin1(szName));
        const QPixmap pix(QString::fromLatin1(szPicture));
        pMark->setPixmap(pix);
        pMark->setFixedSize(pix.size());
        // Lets mouse events through to what lies beneath; otherwise the slider could not be
        // clicked or grabbed where a mark covers it.
        pMark->setAttribute(Qt::WA_TransparentForMouseEvents);
        pMark->hide();
    };
    makeMark(m_pLabelRepeatA, "m_pLabelRepeatA", ":/Resources/progress_cycle_1.png");
    makeMark(m_pLabelRepeatB, "m_pLabelRepeatB", ":/Resources/progress_cycle_2.png");
    const int nTotal = m_pDlgShow->GetSelFileTotalFrames();
    // The marks are children of the control bar container, not of the slider, so the slider's
    // corner is first turned into the container's coordinates.
    const QPoint ptSlider = m_pSliderPlayProgress->mapTo(m_pCtrlBarContainer, QPoint(0, 0));
    auto place = [&](QLabel *pMark, bool bSet, int nFrame) {
        if (!pMark)
            return;
        if (!bSet || nTotal <= 0) {
            pMark->hide();
            return;
        }
        const float fFraction = float(nFrame) / float(nTotal);
        // With a slider 600 wide at x 20, frame 250 of 1000 puts the mark at 20 + 150 - 10 = 160.
        // The total was checked above, so the division never meets 0.
        pMark->move(ptSlider.x() + int(m_pSliderPlayProgress->width() * fFraction) - 10, ptSlider.y());
        pMark->show();
        pMark->raise();
    };
    bool bSet = false;
    int nFrame = 0;
    if (!m_pDlgShow->GetRepeatA(&bSet, &nFrame))
        bSet = false;
    place(m_pLabelRepeatA, bSet, nFrame);
    // Cleared again so that A's answer cannot stand in for B's.
    bSet = false;
    if (!m_pDlgShow->GetRepeatB(&bSet, &nFrame))
        bSet = false;
    place(m_pLabelRepeatB, bSet, nFrame);
    return true;
}

// ---- Play end

bool CLumivueDlg::StopPlayWnd(int nWnd)
{
    // A window is not stopped alone while synchronous play is on; On_Stop handles that case
    // through SyncStop(). An index outside 0..kMaxWnd - 1 is refused in the same way.
    if (!m_pDlgShow || nWnd < 0 || nWnd >= CDlgShow::kMaxWnd || m_pDlgShow->IsSyncPlay())
        return false;
    const bool bResult = m_pDlgShow->Stop(nWnd);
    if (nWnd == m_pDlgShow->GetSelWndIndex())
        On_UpdateCtrlsState();
    return bResult;
}

// Starts the window's file again and then gives back what belongs to the window: its sound, if it
// is selected and not muted, its overlays and, for the selected window, its rotation.
bool CLumivueDlg::RePlayWnd(int nWnd)
{
    if (!m_pDlgShow || nWnd < 0 || nWnd >= CDlgShow::kMaxWnd || m_pDlgShow->IsSyncPlay())
        return false;
    const bool bResult = m_pDlgShow->Play(nWnd);
    const bool bSel = nWnd == m_pDlgShow->GetSelWndIndex();
    if (bSel && !m_bMute)
        m_pDlgShow->SetVolume(nWnd, true, m_pSliderSound ? m_pSliderSound->value() : 0);
    else
        m_pDlgShow->SetVolume(nWnd, false, 0);
    // The window gets its own overlays back; rotation is kept per selected window only.
    const int nOverlays = m_pDlgShow->GetRenderPrivateData(nWnd);
    // The value is a set of bits, and each one is switched explicitly, on or off: 5 turns 1 and 4
    // on and 2 off.
    for (int nBit : {1, 2, 4})
        m_pDlgShow->RenderPrivateData(nWnd, nBit, (nOverlays & nBit) != 0);
    if (bSel) {
        // Reads and writes the same angle; the call serves to apply the kept rotation to the
        // replayed window.
        m_pDlgShow->SetSelRotateAngle(m_pDlgShow->GetSelRotateAngle());
        On_UpdateCtrlsState();
    }
    return bResult;
}

// Clears the ended file's progress and then follows m_nPlayMode: a single loop replays, the list
// modes hand over to AdvanceList, and other modes stop the window. In synchronous play the mode is
// passed over and only the steps after the switch run.
bool CLumivueDlg::On_FilePlayEnd(int nPlayWndIndex)
{
    if (!m_pDlgShow || !m_pPlaylist)
        return false;
    if (IsFileCutWndVisible() && nPlayWndIndex == m_pDlgShow->GetSelWndIndex())
        return false;
    // Taken before the window is stopped or given another file, because the list modes need the
    // ended file's path to find their place. Progress is kept by path, so it is cleared only if no
    // other window shows the same file.
    const QString strPath = m_pDlgShow->GetFilePath(nPlayWndIndex);
    if (!OtherWndShows(nPlayWndIndex, strPath))
        ClearPlayProgress(strPath);

    if (!m_pDlgShow->IsSyncPlay()) {
        switch (m_nPlayMode) {
        case PLAY_MODE_LOOP_SINGLE: {
            // The loop goes on with the same file: what the user set on its picture, which the
            // stop resets, is given back to the replayed window.
            CDlgShow::PictureSettings stPicture;
            const bool bKept = m_pDlgShow->GetPictureSettings(nPlayWndIndex, &stPicture);
            StopPlayWnd(nPlayWndIndex);
            RePlayWnd(nPlayWndIndex);
            if (bKept)
                m_pDlgShow->SetPictureSettings(nPlayWndIndex, stPicture);
            m_pDlgShow->SetColor(m_nBrightness, m_nContrast, m_nSaturation, m_nHue);
            if (nPlayWndIndex == m_pDlgShow->GetSelWndIndex())
                On_UpdateCtrlsState();
            break;
        }
        case PLAY_MODE_LIST:
        case PLAY_MODE_LOOP_LIST:
            if (m_pPlaylist->IndexOfFile(strPath) < 0)
                return false;
            AdvanceList(nPlayWndIndex, strPath, strPath, 0);
            break;
        default:
            StopPlayWnd(nPlayWndIndex);
            break;
        }
    }

    if (!m_bFullScreen && m_nTopMode == TOP_MODE_PLAYING)
        ApplyTopModePlaying();
    if (!m_pDlgShow->IsSyncPlay() && m_pBtnSyncPlay) {
        bool bAnyStream = false;
        // Counted after the switch, since a stop or a newly opened file may have changed what is
        // open.
        const int nOpen = OpenWndCount(&bAnyStream, true);
        m_pBtnSyncPlay->setEnabled(nOpen >= 2 && !bAnyStream);
    }
    if (!AnyOpenWnd() && m_bFullScreen)
        On_FullScreen();
    return true;
}

// strEnded marks where a full round is complete and strFrom where the search goes on. They are
// equal on the first call and differ when it resumes after a failed opening. nArrivals is carried
// along, so a resumed search cannot go round for ever.
void CLumivueDlg::AdvanceList(int nWnd, const QString &strEnded, const QString &strFrom, int nArrivals)
{
    // Places are looked up by path on each call, since an index would go stale if the list changed
    // while a file was opening. If either entry is gone, the window is stopped.
    const int nCur = m_pPlaylist->IndexOfFile(strEnded);
    const int nFrom = m_pPlaylist->IndexOfFile(strFrom);
    if (nCur < 0 || nFrom < 0) {
        StopPlayWnd(nWnd);
        return;
    }
    // Mode 2 tries every later non-stream entry and stops at the end of the list; mode 4 wraps,
    // tries the ended entry itself once (so a one-entry list replays) and gives up when the
    // search comes back to it a second time. A file that opens on a worker and fails goes on
    // from the entry after it (On_PlayWndOpenFinished).
    for (int k = nFrom + 1;; ++k) {
        // With three entries, entry 2 ended, mode 4 and every opening failing, k wraps to 0, then
        // goes 1, 2 (first arrival, tried), 0, 1, and gives up on reaching 2 again.
        if (k >= m_pPlaylist->count()) {
            if (m_nPlayMode == PLAY_MODE_LIST) {
                StopPlayWnd(nWnd);
                break;
            }
            k = 0;
        }
        // Counted before the stream test below, whose continue would otherwise skip it; a list
        // holding nothing but streams would then never end the loop.
        if (k == nCur) {
            qDebug("On_FilePlayEnd nDstPlayIndex == nCurPlayIndex");
            if (++nArrivals >= 2)
                break;
        }
        OpenInfo stOpenInfo;
        if (!m_pPlaylist->GetItemInfo(k, &stOpenInfo) || stOpenInfo.MediaType == MEDIA_TYPE_STREAM)
            continue;
        if (OpenFileInWnd(nWnd, &stOpenInfo)) {
            // Success may only mean that the opening has begun. The place in the list is then left
            // with m_OpenQueue, so that a later failure can carry on from this entry.
            if (m_pDlgShow->IsFileOpening(nWnd))
                m_OpenQueue.SetAdvance(nWnd, COpenQueue::ListAdvance{true, strEnded, stOpenInfo.FilePath, nArrivals});
            break;
        }
    }
}

// ---- Player timer

bool CLumivueDlg::On_PlayerTimer()
{
    if (!m_pDlgShow)
        return false;
    unsigned nTotal = 0, nPlayed = 0, nPos = 0;
    int nFrames = 0, nCur = 0;
    if (m_pDlgShow->GetSelFileTotalFrames() != 0) {
        nTotal = m_pDlgShow->GetSelFileTime();
        nPlayed = m_pDlgShow->GetSelPlayedTime();
        // A played time beyond the total is not a usable reading and counts as 0; the playlist
        // progress below follows the same rule.
        if (nPlayed > nTotal)
            nPlayed = 0;
        nFrames = m_pDlgShow->GetSelFileTotalFrames();
        nCur = m_pDlgShow->GetSelCurrentFrameNum();
        if (nCur == -1)
            nCur = 0, nPlayed = 0;
        // Time gives the position when the total is known: 30 of 120 seconds is 16383. With a
        // total of 0 the frame number does, measured against the last frame: frame 5 of 11 is
        // 32767. The 64-bit product matters from 65538 seconds on, where 32 bits would overflow.
        if (nTotal != 0)
            nPos = unsigned(quint64(nPlayed) * kSliderMax / nTotal);
        else if (nFrames > 1)
            nPos = unsigned(qint64(qMax(nCur, 0)) * kSliderMax / (nFrames - 1));
        else
            nPos = unsigned(qMax(nCur, 0)) * kSliderMax;
        nPos = qMin<unsigned>(nPos, kSliderMax);
    }

    const int nState = m_pDlgShow->GetCurPlayState();
    if (nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED) {
        if (m_pLabelFrame)
            m_pLabelFrame->setText(QString::asprintf("%d/%d", nCur, nFrames));
        if (m_pLabelPlayedTime)
            m_pLabelPlayedTime->setText(HmsText(nPlayed));
        if (m_pLabelTotalTime)
            m_pLabelTotalTime->setText(HmsText(nTotal));
        if (m_pLabelFileName) {
            const int nSel = m_pDlgShow->GetSelWndIndex();
            QString strName;
            if (m_pDlgShow->GetSourceType(nSel) == SOURCE_TYPE_FILE)
                strName = CPlayHelper::GetFileName(m_pDlgShow->GetFilePath(nSel));
            else if (m_pDlgShow->GetSourceType(nSel) == SOURCE_TYPE_STREAM)
                strName = MaskStreamUrl(m_pDlgShow->GetFilePath(nSel));
            // Applies the label's style before its font is measured; otherwise the width could be
            // judged by a font that the style then replaces.
            m_pLabelFileName->ensurePolished();
            const QFontMetrics fm(m_pLabelFileName->font());
            const QString strShown = fm.horizontalAdvance(strName) > kNameMaxWidth
                                         ? fm.elidedText(strName, Qt::ElideMiddle, kNameMaxWidth)
                                         : strName;
            m_pLabelFileName->setText(strShown);
            m_pLabelFileName->setToolTip(strName);
        }
        if (!m_bProgressSliderPressed && m_pSliderPlayProgress)
            m_pSliderPlayProgress->setValue(int(nPos));
    } else {
        if (m_pLabelFrame)
            m_pLabelFrame->clear();
        if (m_pLabelFileName) {
            m_pLabelFileName->clear();
            m_pLabelFileName->setToolTip(QString());
        }
        if (m_pLabelPlayedTime)
            m_pLabelPlayedTime->setText(HmsText(0));
        if (m_pLabelTotalTime)
            m_pLabelTotalTime->setText(HmsText(0));
        if (m_pSliderPlayProgress)
            m_pSliderPlayProgress->setValue(0);
    }

    if (m_pDlgShow->IsSyncPlay()) {
        double dPrecent = 0;
        KESTRA_SYSTEM_TIME stTime{};
        if (m_pDlgShow->GetSyncPlayPrecent(&dPrecent, &stTime))
            UpdateSyncRulersTime(dPrecent, stTime);
    }

    // Gathered by file path, not by window. Playing and paused windows come first and stopped ones
    // then add blank progress only for paths not yet present. A file stopped in one window and
    // playing in another therefore keeps its playing time, and of two windows playing it the lower
    // index counts.
    PlayProgressMap mapProgress;
    for (int i = 0; i < CDlgShow::kMaxWnd; ++i) {
        const int nWndState = m_pDlgShow->GetPlayState(i);
        if (nWndState != PLAY_STATE_PLAYING && nWndState != PLAY_STATE_PAUSED)
            continue;
        const QString strPath = m_pDlgShow->GetFilePath(i);
        if (strPath.isEmpty() || mapProgress.contains(strPath))
            continue;
        PLAY_PROGRESS_INFO stInfo;
        stInfo.nTotalTime = m_pDlgShow->GetFileTime(i);
        stInfo.nPlayedTime = m_pDlgShow->GetPlayedTime(i);
        if (stInfo.nPlayedTime > stInfo.nTotalTime)
            stInfo.nPlayedTime = 0;
        mapProgress.insert(strPath, stInfo);
    }
    for (int i = 0; i < CDlgShow::kMaxWnd; ++i) {
        if (m_pDlgShow->GetPlayState(i) != PLAY_STATE_STOPPED)
            continue;
        const QString strPath = m_pDlgShow->GetFilePath(i);
        if (!strPath.isEmpty() && !mapProgress.contains(strPath))
            mapProgress.insert(strPath, PLAY_PROGRESS_INFO{});
    }
    if (m_pPlaylist && !mapProgress.isEmpty())
        m_pPlaylist->SetPlayProgress(mapProgress);
    return true;
}

// ---- Synchronous play, the main window's side

bool CLumivueDlg::On_SyncPlay()
{
    if (!m_pDlgShow)
        return false;
    bool bAnyStream = false;
    const int nOpen = OpenWndCount(&bAnyStream, true);
    if (bAnyStream) {
        ShowNotice("IDS_MainWnd_UnSupportInOpenNetStream", QStringLiteral("The operation is not supported in open net stream."));
        return false;
    }
    if (m_pDlgShow->IsSyncPlay()) {
        // Also calls off a start still under way.
        m_pDlgShow->SyncPlay();
        HideSyncRulers();
    } else if (nOpen < 2 || !m_pDlgShow->SyncPlay()) {
        return false;
    } else {
        // A start goes on on workers; the rulers show when its group is formed (On_SyncGroupFormed).
        // They are normally made ahead (ScheduleSyncRulers); one still missing is made now, while
        // the files are analysed: the end of the start has the members to play and the rulers to fill.
        CreateSyncRulers();
    }
    On_UpdateCtrlsState();
    return true;
}

// The order matters: the rulers are hidden and emptied before RestoreMaximizedArea() runs, so a
// maximised window can take back the room of the docked one.
void CLumivueDlg::HideSyncRulers()
{
    if (m_bFullScreen) {
        ShowFullScreenSyncBar(false);
        ShowFullScreenCtrlBar(true);
    } else {
        ShowSyncPlayProgress(false);
    }
    ResetSyncRulers();
    RestoreMaximizedArea();
}

// The rulers go up while the members are opened and still: their first paint is done before
// sixteen decoders start and take every core for a while.
bool CLumivueDlg::On_SyncGroupFormed()
{
    // The start runs on workers, so the mode is asked for again here: a group that is no longer
    // wanted must not bring up its rulers.
    if (!m_pDlgShow || !m_pDlgShow->IsSyncPlay())
        return false;
    if (m_bFullScreen) {
        ShowSyncPlayProgress(false);
        ShowFullScreenCtrlBar(false);
        ShowFullScreenSyncBar(true);
    } else {
        ShowSyncPlayProgress(true);
    }
    SetSyncRulersInfo();
    // Comes after the ruler is shown, because the maximised area is worked out less the docked
    // ruler.
    RestoreMaximizedArea();
    return true;
}

bool CLumivueDlg::On_SyncPlayStartFinished(bool bStarted)
{
    if (!m_pDlgShow)
        return false;
    // Sound is switched on only for a start that succeeded and has not been ended since. In the
    // other cases refreshing the controls is enough.
    if (bStarted && m_pDlgShow->IsSyncPlay()) {
        const int nSel = m_pDlgShow->GetSelWndIndex();
        if (m_bMute)
            m_pDlgShow->SetVolume(nSel, false, 0);
        else
            m_pDlgShow->SetVolume(nSel, true, m_pSliderSound ? m_pSliderSound->value() : 0);
    }
    On_UpdateCtrlsState();
    return true;
}

void CLumivueDlg::RestoreMaximizedArea()
{
    if (m_bAppMaximized) {
        // Restore, then maximise again: the work area is taken anew, less the docked ruler.
        On_ShowMaximized();
        On_ShowMaximized();
    }
}

// Prepares the slide animations of the full-screen bar and shows or hides the docked ruler. In
// full screen a call with true shows nothing itself, while a call with false hides both rulers.
bool CLumivueDlg::ShowSyncPlayProgress(bool bShow)
{
    if (!m_pCtrlBarContainer)
        return false;
    if (!CreateSyncRulers())
        return false;
    if (m_bFullScreen && m_pSyncPlayFullScreenDlg) {
        // Made once, placed on the screen of every entry.
        const QRect rcScreen = ScreenGeometry();
        const int h = m_pSyncPlayFullScreenDlg->height();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. On a screen of 1080
        // rows from 0, a bar 60 high is shown at y 1020 and hidden at 1080, just below the edge.
        const QRect rcShown(rcScreen.left(), rcScreen.bottom() + 1 - h, rcScreen.width(), h);
        const QRect rcHidden(rcScreen.left(), rcScreen.bottom() + 1, rcScreen.width(), h);
        if (!m_pAnimSyncBarShow && !m_pAnimSyncBarHide) {
            m_pAnimSyncBarShow = SafeNew<QPropertyAnimation>(m_pSyncPlayFullScreenDlg, QByteArray("geometry"));
            m_pAnimSyncBarHide = SafeNew<QPropertyAnimation>(m_pSyncPlayFullScreenDlg, QByteArray("geometry"));
        }
        for (auto [pAnim, rcFrom, rcTo] : {std::tuple{m_pAnimSyncBarShow, rcHidden, rcShown},
                                            std::tuple{m_pAnimSyncBarHide, rcShown, rcHidden}}) {
            // An animation that already has these ends is left alone, so a repeated call does not
            // break off one that is running.
            if (!pAnim || (pAnim->startValue() == QVariant(rcFrom) && pAnim->endValue() == QVariant(rcTo)))
                continue;
            pAnim->stop();
            pAnim->setDuration(250);
            pAnim->setStartValue(rcFrom);
            pAnim->setEndValue(rcTo);
        }
    }
    if (!bShow) {
        if (m_pSyncPlayProgressDlg)
            m_pSyncPlayProgressDlg->hide();
        if (m_pSyncPlayFullScreenDlg)
            m_pSyncPlayFullScreenDlg->hide();
        return true;
    }
    if (m_bFullScreen || !m_pSyncPlayProgressDlg)
        return true;
    m_pSyncPlayProgressDlg->resize(m_pCtrlBarContainer->width(), m_pSyncPlayProgressDlg->height());
    // Placed in screen coordinates directly below the control bar and made as wide as it, so it
    // has to be placed anew each time it is shown.
    m_pSyncPlayProgressDlg->move(m_pCtrlBarContainer->mapToGlobal(QPoint(0, m_pCtrlBarContainer->height())));
    if (m_pSyncPlayFullScreenDlg)
        m_pSyncPlayFullScreenDlg->hide();
    m_pSyncPlayProgressDlg->show();
    return true;
}

// A fraction out of range is refused, not clamped: 0.25 is passed on unchanged and 1.01 returns
// false.
bool CLumivueDlg::On_SyncPlayLocate(double dPrecent, KESTRA_SYSTEM_TIME stTime)
{
    Q_UNUSED(stTime);
    // Only the fraction locates; NaN fails both comparisons and is refused with the rest.
    if (!m_pDlgShow || !(dPrecent >= 0.0 && dPrecent <= 1.0))
        return false;
    return m_pDlgShow->SetSyncPlayPrecent(dPrecent);
}
