// CLumivueDlg: enabled states, selected looks and strips of the controls, the tool tips and the
// status text, and the language switch that re-runs every text step.
#include "app/CLumivueDlg.h"

#include "app/CPlayWndLayoutMenu.h"

#include "dialogs/SyncPlayProgressFullScreenDlg.h"
#include "playback/CDlgShow.h"
#include "playlist/CPlaylist.h"
#include "ui/CCustomSlider.h"
#include "ui/CLanguageParser.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "ui/TextLabel.h"

namespace {

// Has the same shape as the time text On_PlayerTimer writes for 0 seconds, so a label reset here
// looks no different from one reset by the timer.
const QString kNoTime = QStringLiteral("00:00:00");

} // namespace

// Works out the controls anew from the present state, without being told what changed, so a
// command can call it whether it succeeded or not. The texts and the A-B marks are brought along
// at the end and need no call of their own.
bool CLumivueDlg::On_UpdateCtrlsState()
{
    if (!m_pDlgShow)
        return false;
    bool bAnyStream = false;
    const int nOpen = OpenWndCount(&bAnyStream, true);
    const int nSel = m_pDlgShow->GetSelWndIndex();
    const int nSelState = m_pDlgShow->GetPlayState(nSel);
    const bool bActive = nSelState == PLAY_STATE_PLAYING || nSelState == PLAY_STATE_PAUSED;
    // A stream counts only while it is playing or paused. Once it has stopped, the buttons are
    // already held back by bActive.
    const bool bStream = bActive && m_pDlgShow->GetSourceType(nSel) == SOURCE_TYPE_STREAM;
    const bool bSync = m_pDlgShow->IsSyncPlay();
    const bool bCutting = IsFileCutWndVisible();
    const bool bPlayAreaVisible = m_pDlgShow->isVisible();

    if (m_pBtnSyncPlay) {
        // While on it is the way out, whatever is left open.
        m_pBtnSyncPlay->setEnabled(bSync || (!bAnyStream && nOpen >= 2));
        m_pBtnSyncPlay->SetSelected(bSync);
    }
    // Single steps and reverse play act on one window, so synchronous play rules them out. The
    // speed buttons below stay enabled then, whatever the state of the selected window.
    const bool bStep = !bSync && !bStream && bActive;
    if (m_pBtnLastFrame)
        m_pBtnLastFrame->setEnabled(bStep);
    if (m_pBtnNextFrame)
        m_pBtnNextFrame->setEnabled(bStep);
    const bool bSpeed = bSync || (bActive && !bStream);
    if (m_pBtnSlow)
        m_pBtnSlow->setEnabled(bSpeed);
    if (m_pBtnFast)
        m_pBtnFast->setEnabled(bSpeed);
    if (m_pBtnReversePlay) {
        m_pBtnReversePlay->setEnabled(bStep);
        m_pBtnReversePlay->SetSelected(m_pDlgShow->IsSelBackPlay());
    }

    if (m_pBtnMax)
        m_pBtnMax->SetImage(m_bAppMaximized ? QStringLiteral(":/Resources/top_restore.png")
                                            : QStringLiteral(":/Resources/top_max.png"),
                            true);
    if (m_pBtnMute)
        m_pBtnMute->SetImage(m_bMute ? QStringLiteral(":/Resources/zhugongjulan_right_mute.png")
                                     : QStringLiteral(":/Resources/zhugongjulan_right_volume.png"));
    if (m_pBtnTopMode) {
        switch (m_nTopMode) {
        case TOP_MODE_NEVER: m_pBtnTopMode->SetImage(QStringLiteral(":/Resources/dingbugongjulan_front.png")); break;
        case TOP_MODE_PLAYING: m_pBtnTopMode->SetImage(QStringLiteral(":/Resources/dingbugongjulan_front_n.png")); break;
        case TOP_MODE_ALWAYS:
            // The resource's name holds a blank.
            m_pBtnTopMode->SetImage(QStringLiteral(":/Resources/dingbugongjulan_front_ shizhongzhiding.png"));
            break;
        default: break;
        }
        // The top-most mode cannot be changed while in full screen; its picture still shows the
        // chosen mode.
        m_pBtnTopMode->setEnabled(!m_bFullScreen);
    }
    if (m_pBtnFileCut) {
        // Cutting needs a file that is playing or paused, outside full screen, and not a stream.
        // The selected look follows the cut window itself, not the button's last click.
        m_pBtnFileCut->setEnabled(bActive && !m_bFullScreen && !bStream);
        m_pBtnFileCut->SetSelected(bCutting);
    }
    if (m_pBtnLayout) {
        const bool bLayout = IsLayoutChangeAllowed();
        m_pBtnLayout->setEnabled(bLayout);
        // A menu that is already open would go on offering layouts after the change has been ruled
        // out, so it is closed along with the button.
        if (!bLayout && m_pLayoutMenu)
            m_pLayoutMenu->hide();
    }
    if (m_pBtnPartZoom) {
        m_pBtnPartZoom->setEnabled(bActive);
        m_pBtnPartZoom->SetSelected(m_pDlgShow->IsSelPartZoom());
    }
    if (m_pBtnCapPic)
        m_pBtnCapPic->setEnabled(bActive);
    if (m_pBtnConCapPic) {
        m_pBtnConCapPic->setEnabled(bActive);
        m_pBtnConCapPic->SetSelected(m_pDlgShow->IsSelConCapturing());
    }
    if (m_pBtnFullScreen) {
        if (m_bFullScreen) {
            m_pBtnFullScreen->SetImage(QStringLiteral(":/Resources/dingbugongjulan_fullscreen_back.png"));
            // In full screen this button is the way out and is enabled without conditions.
            // Entering asks for a visible play area, at least one open window and no cut in
            // progress.
            m_pBtnFullScreen->setEnabled(true);
        } else {
            m_pBtnFullScreen->SetImage(QStringLiteral(":/Resources/dingbugongjulan_fullscreen.png"));
            m_pBtnFullScreen->setEnabled(!bCutting && bPlayAreaVisible && nOpen >= 1);
        }
        m_pBtnFullScreen->SetSelected(m_bFullScreen);
    }
    if (m_pBtnPlaylist)
        m_pBtnPlaylist->SetImage(m_bPlaylistShown ? QStringLiteral(":/Resources/zhugongjulan_left_playlist_folder.png")
                                                  : QStringLiteral(":/Resources/zhugongjulan_left_playlist_unfolder.png"));

    // Goes by GetCurPlayState(), the same state that On_PlayOrPause and On_Stop test, so the
    // buttons offered here match what those commands will accept.
    switch (m_pDlgShow->GetCurPlayState()) {
    case PLAY_STATE_PLAYING:
        if (m_pBtnPlayOrPause) {
            m_pBtnPlayOrPause->SetImage(QStringLiteral(":/Resources/zhugongjulan_middle_pause.png"));
            // On_PlayOrPause refuses to pause a playing stream, so the button is not offered for
            // one.
            m_pBtnPlayOrPause->setEnabled(m_pDlgShow->GetSourceType(nSel) != SOURCE_TYPE_STREAM);
        }
        if (m_pBtnStop)
            m_pBtnStop->setEnabled(true);
        if (m_pSliderPlayProgress)
            m_pSliderPlayProgress->setEnabled(true);
        break;
    case PLAY_STATE_PAUSED:
        if (m_pBtnPlayOrPause) {
            m_pBtnPlayOrPause->SetImage(QStringLiteral(":/Resources/zhugongjulan_middle_play.png"));
            m_pBtnPlayOrPause->setEnabled(true);
        }
        if (m_pBtnStop)
            m_pBtnStop->setEnabled(true);
        if (m_pSliderPlayProgress)
            m_pSliderPlayProgress->setEnabled(true);
        break;
    case PLAY_STATE_IDLE:
    case PLAY_STATE_STOPPED:
        if (m_pLabelFrame)
            m_pLabelFrame->clear();
        if (m_pLabelPlayedTime)
            m_pLabelPlayedTime->setText(kNoTime);
        if (m_pLabelTotalTime)
            m_pLabelTotalTime->setText(kNoTime);
        if (m_pSliderPlayProgress) {
            m_pSliderPlayProgress->setValue(0);
            // Without a running file there is nothing to move through, and On_SetPlayProgress
            // would refuse the position anyway.
            m_pSliderPlayProgress->setEnabled(false);
        }
        if (m_pBtnPlayOrPause) {
            m_pBtnPlayOrPause->SetImage(QStringLiteral(":/Resources/zhugongjulan_middle_play.png"));
            // Play stays enabled even for an empty window, because On_PlayOrPause can open the
            // entry selected in the playlist.
            m_pBtnPlayOrPause->setEnabled(true);
        }
        if (m_pBtnStop)
            m_pBtnStop->setEnabled(false);
        break;
    default: // opened, not played yet: left as it is
        break;
    }
    // A file still opening, or a synchronous start under way, can be stopped.
    if (m_pBtnStop && StopsInBetween())
        m_pBtnStop->setEnabled(true);

    // The full-screen sync bar's play/pause button follows pauses made here, by hot key or menu.
    if (bSync && m_pSyncPlayFullScreenDlg)
        m_pSyncPlayFullScreenDlg->UpdatePlayPauseBtn();

    UpdateCtrlsText();
    UpdateABRepeatMark();
    m_pDlgShow->UpdateStartPageWnd();
    return true;
}

// Filling "Speed * %d" with 4 gives "Speed * 4". The format is taken by value, so the replacement
// works on this function's own copy.
QString CLumivueDlg::FillNumberFormat(QString strFormat, int nValue)
{
    // The format comes from a language file: only its first "%d" is filled, so a translation
    // with another conversion (or none) shows as written instead of reading arguments that were
    // never passed.
    const int nAt = strFormat.indexOf(QStringLiteral("%d"));
    if (nAt >= 0)
        strFormat.replace(nAt, 2, QString::number(nValue));
    return strFormat;
}

// Sets the language button, the tool tips and the status text. It also works without m_pDlgShow:
// the flags then read as off and the state as idle, so ApplyLanguage can call it without a play
// window.
bool CLumivueDlg::UpdateCtrlsText()
{
    if (m_pBtnLanguage) {
        const int nLanguage = m_stConfigInfo.Language;
        // The button names the language in use, so it is shown only for the two languages it has a
        // name for and hidden for any other setting.
        if (nLanguage == LANGUAGE_TYPE_CHINESE || nLanguage == LANGUAGE_TYPE_ENGLISH) {
            const QString strText = nLanguage == LANGUAGE_TYPE_CHINESE
                                        ? LangText("IDS_MainWnd_LangChinese_SI", QStringLiteral("Chinese"))
                                        : LangText("IDS_MainWnd_LangEnglish", QStringLiteral("English"));
            QFont font(QStringLiteral("微软雅黑"));
            font.setPointSize(8);
            const QColor clr(132, 141, 151);
            // The one colour is passed four times, so the text looks the same whichever of the
            // four applies.
            m_pBtnLanguage->SetText(strText, font, clr, clr, clr, clr);
            m_pBtnLanguage->SetToolTip(strText);
            m_pBtnLanguage->show();
        } else {
            m_pBtnLanguage->hide();
        }
    }

    const bool bPartZoom = m_pDlgShow && m_pDlgShow->IsSelPartZoom();
    const bool bConCap = m_pDlgShow && m_pDlgShow->IsSelConCapturing();
    const bool bBackPlay = m_pDlgShow && m_pDlgShow->IsSelBackPlay();
    const bool bSync = IsSyncPlay();
    const int nCurState = m_pDlgShow ? m_pDlgShow->GetCurPlayState() : PLAY_STATE_IDLE;
    // Skips a button that does not exist, so the list below needs no test on each line.
    auto tip = [](CSkinButton *pBtn, const QString &strTip) {
        if (pBtn)
            pBtn->SetToolTip(strTip);
    };
    tip(m_pBtnMainMenu, LangText("IDS_MainWnd_MainMenu", QStringLiteral("Main Menu")));
    tip(m_pBtnMin, LangText("IDS_MainWnd_Minimize", QStringLiteral("Minimize")));
    tip(m_pBtnMax, m_bAppMaximized ? LangText("IDS_MainWnd_RestoreWindow", QStringLiteral("Restore window"))
                                   : LangText("IDS_MainWnd_Maximize", QStringLiteral("Maximize")));
    tip(m_pBtnExit, LangText("IDS_Global_Exit", QStringLiteral("Exit")));
    tip(m_pBtnPlaylistClose, LangText("IDS_MainWnd_HidePlaylist", QStringLiteral("Hide Playlist")));
    tip(m_pBtnListAdd, LangText("IDS_MainWnd_AddFileToPlaylist", QStringLiteral("Add Files")));
    tip(m_pBtnListDelete, LangText("IDS_MainWnd_DelFileInPlaylist", QStringLiteral("Delete Files")));
    tip(m_pBtnPlayMode, LangText("IDS_MainWnd_PlayMode", QStringLiteral("Play Mode")));
    // For a button that switches something on and off, the tip names what a click will do, not how
    // things stand: while the zoom is on it offers to cancel it. Maximise, cut, mute and the other
    // two-way buttons follow the same rule.
    tip(m_pBtnPartZoom, bPartZoom ? LangText("IDS_Global_CancelPart", QStringLiteral("Cancel Partial Zoom"))
                                  : LangText("IDS_Global_Part", QStringLiteral("Partial Zoom")));
    tip(m_pBtnFileCut, IsFileCutWndVisible() ? LangText("IDS_Global_CutCancel", QStringLiteral("Cancel Cut"))
                                             : LangText("IDS_Global_Cut", QStringLiteral("Cut")));
    tip(m_pBtnCapPic, LangText("IDS_Global_Capture", QStringLiteral("Capture")));
    tip(m_pBtnConCapPic, bConCap ? LangText("IDS_Global_ConCapPicCancel", QStringLiteral("Cancel Continuous Capture"))
                                 : LangText("IDS_Global_ContinuousCapture", QStringLiteral("Continuous Capture")));
    // Unlike the two-way buttons, this tip names the mode now in force, as the button's picture
    // does.
    switch (m_nTopMode) {
    case TOP_MODE_NEVER: tip(m_pBtnTopMode, LangText("IDS_MainWnd_NeverTop", QStringLiteral("Never"))); break;
    case TOP_MODE_PLAYING: tip(m_pBtnTopMode, LangText("IDS_MainWnd_PlayTop", QStringLiteral("Only When Playing"))); break;
    case TOP_MODE_ALWAYS: tip(m_pBtnTopMode, LangText("IDS_MainWnd_AlwaysTop", QStringLiteral("Always"))); break;
    default: break;
    }
    tip(m_pBtnFullScreen, m_bFullScreen ? LangText("IDS_MainWnd_FullScreenCancel", QStringLiteral("Cancel Full Screen"))
                                        : LangText("IDS_MainWnd_FullScreen", QStringLiteral("Full Screen")));
    tip(m_pBtnPlaylist, m_bPlaylistShown ? LangText("IDS_MainWnd_HidePlaylist", QStringLiteral("Hide Playlist"))
                                         : LangText("IDS_MainWnd_ShowPlaylist", QStringLiteral("Show Playlist")));
    tip(m_pBtnOpenFiles, LangText("IDS_Global_Open", QStringLiteral("Open")));
    tip(m_pBtnTools, LangText("IDS_Global_ToolBox", QStringLiteral("Toolbox")));
    tip(m_pBtnReversePlay, bBackPlay ? LangText("IDS_MainWnd_CancelBackPlay", QStringLiteral("Cancel Reverse Play"))
                                     : LangText("IDS_MainWnd_StartBackPlay", QStringLiteral("Start Reverse Play")));
    tip(m_pBtnSlow, LangText("IDS_Global_SpeedDown", QStringLiteral("Slow Forward")));
    tip(m_pBtnFast, LangText("IDS_Global_SpeedUp", QStringLiteral("Fast Forward")));
    // Offers a pause only while playing. Paused, stopped and idle windows all read "Play", in step
    // with the picture set in On_UpdateCtrlsState.
    tip(m_pBtnPlayOrPause, nCurState == PLAY_STATE_PLAYING ? LangText("IDS_Global_Pause", QStringLiteral("Pause"))
                                                           : LangText("IDS_Global_Play", QStringLiteral("Play")));
    tip(m_pBtnStop, LangText("IDS_Global_Stop", QStringLiteral("Stop")));
    tip(m_pBtnNextFrame, LangText("IDS_Global_NextFrame", QStringLiteral("Forward One Frame")));
    tip(m_pBtnLastFrame, LangText("IDS_Global_LastFrame", QStringLiteral("Backward One Frame")));
    tip(m_pBtnSyncPlay, bSync ? LangText("IDS_MainWnd_SyncPlayCancel", QStringLiteral("Cancel Synchronous Play"))
                              : LangText("IDS_MainWnd_SyncPlay", QStringLiteral("Synchronous Play")));
    tip(m_pBtnMute, m_bMute ? LangText("IDS_MainWnd_MuteOff", QStringLiteral("Cancel Mute"))
                            : LangText("IDS_MainWnd_MuteOn", QStringLiteral("Mute")));
    tip(m_pBtnLayout, LangText("IDS_PlayWnd_PlayWndLayout", QStringLiteral("Layout")));

    // The status goes from the most definite state to the least: playing, paused, connecting,
    // opening, and "Ready" when none of them holds. Connecting and opening are asked for only when
    // the window is neither playing nor paused.
    if (m_pLabelPlayStatus) {
        QString strStatus;
        if (nCurState == PLAY_STATE_PLAYING) {
            // Each speed step doubles or halves the rate, so the number shown is a power of two: 3
            // gives "Speed * 8" and -2 gives "Speed / 4". The cap of 30 keeps the shift inside a
            // 32-bit int, whose highest positive power of two is 1 << 30.
            const int nSpeed = m_pDlgShow ? m_pDlgShow->GetPlaySpeed() : 0;
            if (nSpeed > 0)
                strStatus = FillNumberFormat(LangText("IDS_MainWnd_SpeedUp", QStringLiteral("Speed * %d")),
                                             1 << qMin(nSpeed, 30));
            else if (nSpeed < 0)
                strStatus = FillNumberFormat(LangText("IDS_MainWnd_SpeedDown", QStringLiteral("Speed / %d")),
                                             1 << qMin(-nSpeed, 30));
            else
                // The one key has two defaults: "Play" on the button, "Playing" here; the
                // language file's text, when there, serves both.
                strStatus = LangText("IDS_Global_Play", QStringLiteral("Playing"));
        } else if (nCurState == PLAY_STATE_PAUSED) {
            strStatus = LangText("IDS_Global_Pause", QStringLiteral("Pause"));
        } else if (m_pDlgShow && m_pDlgShow->IsNetConnecting(m_pDlgShow->GetSelWndIndex())) {
            strStatus = LangText("IDS_NetStream_Connecting", QStringLiteral("Connecting..."));
        } else if (m_pDlgShow && m_pDlgShow->IsFileOpening(m_pDlgShow->GetSelWndIndex())) {
            strStatus = LangText("IDS_PlayWnd_Opening", QStringLiteral("Opening..."));
        } else {
            strStatus = LangText("IDS_MainWnd_Ready", QStringLiteral("Ready"));
        }
        m_pLabelPlayStatus->setText(strStatus);
    }
    return true;
}

// Loads the strings of the configured language and then runs each text step again, so a change of
// language shows at once in controls that already exist.
void CLumivueDlg::ApplyLanguage()
{
    CLanguageParser *pParser = CLanguageParser::GetInstance();
    // Without a parser nothing is touched, and the texts on screen stay as they are.
    if (!pParser)
        return;
    // Has to come first, since the steps below look their texts up again. A key the language file
    // lacks falls back on the default given in the LangText call.
    pParser->LoadStringFile(m_stConfigInfo.Language);
    // The product name is never translated.
    setWindowTitle(QStringLiteral("Lumivue"));
    if (m_pLabelAppTitle)
        m_pLabelAppTitle->setText(QStringLiteral("Lumivue"));
    if (m_pLabelListTitle)
        m_pLabelListTitle->setText(LangText("IDS_Global_Playlist", QStringLiteral("Playlist")));
    // Goes through the tips and the status as well, because their text depends on both the
    // language and the present state.
    UpdateCtrlsText();
    InitMenuText();
    RetranslateKeptDialogs();
    // The start page and the play windows hold texts of their own, which the steps above do not
    // reach.
    if (m_pDlgShow) {
        m_pDlgShow->RetranslateStartPage();
        m_pDlgShow->RetranslateWnds();
    }
    // The entries already in the list are refreshed in place; the list itself is not loaded again.
    if (m_pPlaylist)
        m_pPlaylist->UpdateAllItemsUI();
}
