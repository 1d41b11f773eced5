// CLumivueDlg: the six pop-up menus (main, Open, playlist, delete, play mode, play window), their
// texts, and the states they take from the play windows each time they pop; the main and Open
// menus' pops, the language and play-mode switches and the playlist commands.
#include "app/CLumivueDlg.h"

#include "playback/CDlgShow.h"
#include "playback/CPlayHelper.h"
#include "playlist/CPlaylist.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/StyledControls.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QDir>
#include <QFile>

namespace {

// Creates the menu only when the pointer is still null, and makes pParent its owner, so Qt deletes
// the menu with the dialog. The false result on a null pointer is what stops the && chain in
// InitMenu.
bool MakeMenu(QMenu *&pMenu, QWidget *pParent)
{
    if (!pMenu)
        pMenu = SafeNew<QMenuEx>(pParent);
    return pMenu != nullptr;
}

// The policy is set only when the group is created here. A group that already exists keeps the
// policy it has.
bool MakeGroup(QActionGroup *&pGroup, QObject *pParent, QActionGroup::ExclusionPolicy policy)
{
    if (!pGroup && (pGroup = SafeNew<QActionGroup>(pParent)))
        pGroup->setExclusionPolicy(policy);
    return pGroup != nullptr;
}

// An entry of pMenu; grouped entries carry the value their group's slot maps them to.
bool MakeAction(QAction *&pAction, QMenu *pMenu, bool bCheckable = false, QActionGroup *pGroup = nullptr,
                int nValue = 0)
{
    // An action that already exists skips this block: its checkable flag, value and group stay as
    // first set, and the new arguments are ignored. It is then just added to pMenu as well. That
    // is how one QAction appears in several menus, with its text, enabled state and visibility
    // shared by all of them. Its owner remains the first menu.
    if (!pAction) {
        pAction = SafeNew<QAction>(pMenu);
        if (!pAction)
            return false;
        pAction->setCheckable(bCheckable);
        pAction->setData(nValue);
        if (pGroup)
            pGroup->addAction(pAction);
    }
    // Entries are appended, so the order of the MakeAction, addMenu and addSeparator calls in
    // InitMenu is the order the user sees.
    pMenu->addAction(pAction);
    return true;
}

} // namespace

// Builds all menus and groups first, then fills the menus from top to bottom. The result is true
// only when every action was made. UpdatePlayWndRightMenuState counts on that, because it uses the
// actions without testing each one. Texts are left to InitMenuText and check marks to the pop
// methods.
bool CLumivueDlg::InitMenu()
{
    // The main menu's pointer marks the menus as built. Running on would append the separators a
    // second time.
    if (m_pMainMenu)
        return true;
    const auto exclusive = QActionGroup::ExclusionPolicy::Exclusive;
    const auto none = QActionGroup::ExclusionPolicy::None;
    bool b = MakeMenu(m_pMainMenu, this) && MakeMenu(m_pOpenMenu, this) && MakeMenu(m_pLanguageMenu, this)
             && MakeMenu(m_pPlaylistRightMenu, this) && MakeMenu(m_pPlaylistDelMenu, this) && MakeMenu(m_pPlayModeMenu, this)
             && MakeMenu(m_pPlayWndRightMenu, this) && MakeMenu(m_pTopMenu, this) && MakeMenu(m_pPlayCtrlMenu, this)
             && MakeMenu(m_pThrowFrameMenu, this) && MakeMenu(m_pMotionFlowMenu, this) && MakeMenu(m_pABRepeatMenu, this)
             && MakeMenu(m_pImageCtrlMenu, this) && MakeMenu(m_pRotateMenu, this) && MakeMenu(m_pIVSMenu, this)
             && MakeMenu(m_pRatioMenu, this) && MakeMenu(m_pPrecentMenu, this) && MakeMenu(m_pLayoutModeMenu, this)
             && MakeGroup(m_pGroupLanguage, this, exclusive) && MakeGroup(m_pGroupPlayMode, this, exclusive)
             && MakeGroup(m_pGroupTopMode, this, exclusive) && MakeGroup(m_pGroupRatio, this, exclusive)
             && MakeGroup(m_pGroupLayout, this, exclusive) && MakeGroup(m_pGroupThrowFrame, this, exclusive)
             && MakeGroup(m_pGroupMotionFlow, this, exclusive) && MakeGroup(m_pGroupRotate, this, exclusive)
             && MakeGroup(m_pGroupPrecent, this, none) && MakeGroup(m_pGroupIVS, this, none);
    // Every menu must exist beyond this point, because the addMenu and addSeparator calls below
    // use the pointers whatever b holds.
    if (!b)
        return false;

    // Main menu: Open, Language, Setting, About.
    b = MakeAction(m_pActOpenFile, m_pOpenMenu) && MakeAction(m_pActOpenFolder, m_pOpenMenu)
        && MakeAction(m_pActOpenURL, m_pOpenMenu);
    // Not tied to b: after a failed action the && chains skip the remaining actions, while
    // submenus and separators are still put in place. Only the returned b tells the caller that
    // entries are lacking.
    m_pMainMenu->addMenu(m_pOpenMenu);
    b = b && MakeAction(m_pActLangEnglish, m_pLanguageMenu, true, m_pGroupLanguage, LANGUAGE_TYPE_ENGLISH)
        && MakeAction(m_pActLangChinese, m_pLanguageMenu, true, m_pGroupLanguage, LANGUAGE_TYPE_CHINESE);
    m_pMainMenu->addMenu(m_pLanguageMenu);
    b = b && MakeAction(m_pActSetting, m_pMainMenu) && MakeAction(m_pActAbout, m_pMainMenu);

    // Playlist context menu, and the delete menu with the same three entries.
    b = b && MakeAction(m_pActPlayOrPause, m_pPlaylistRightMenu);
    m_pPlaylistRightMenu->addSeparator();
    b = b && MakeAction(m_pActDelSelFiles, m_pPlaylistRightMenu) && MakeAction(m_pActRemoveInvalid, m_pPlaylistRightMenu)
        && MakeAction(m_pActClearPlaylist, m_pPlaylistRightMenu);
    m_pPlaylistRightMenu->addSeparator();
    b = b && MakeAction(m_pActOpenFileFolder, m_pPlaylistRightMenu);
    m_pPlaylistRightMenu->addSeparator();
    b = b && MakeAction(m_pActSetKey, m_pPlaylistRightMenu);
    // These three actions exist by now, so this only adds them to a second menu. Hiding one for
    // the playlist menu hides it in the delete menu too, which is why both pop methods set the
    // visibility again before they show anything.
    b = b && MakeAction(m_pActDelSelFiles, m_pPlaylistDelMenu) && MakeAction(m_pActRemoveInvalid, m_pPlaylistDelMenu)
        && MakeAction(m_pActClearPlaylist, m_pPlaylistDelMenu);

    // Play Mode.
    b = b && MakeAction(m_pActSinglePlay, m_pPlayModeMenu, true, m_pGroupPlayMode, PLAY_MODE_SINGLE)
        && MakeAction(m_pActListPlay, m_pPlayModeMenu, true, m_pGroupPlayMode, PLAY_MODE_LIST)
        && MakeAction(m_pActSingleRepeat, m_pPlayModeMenu, true, m_pGroupPlayMode, PLAY_MODE_LOOP_SINGLE)
        && MakeAction(m_pActListRepeat, m_pPlayModeMenu, true, m_pGroupPlayMode, PLAY_MODE_LOOP_LIST);

    // Play-window context menu; it begins with a separator, which a menu does not draw at the top.
    QMenu *pWnd = m_pPlayWndRightMenu;
    pWnd->addSeparator();
    b = b && MakeAction(m_pActFullScreen, pWnd, true);
    pWnd->addSeparator();
    b = b && MakeAction(m_pActTopPlaying, m_pTopMenu, true, m_pGroupTopMode, TOP_MODE_PLAYING)
        && MakeAction(m_pActTopNever, m_pTopMenu, true, m_pGroupTopMode, TOP_MODE_NEVER)
        && MakeAction(m_pActTopAlways, m_pTopMenu, true, m_pGroupTopMode, TOP_MODE_ALWAYS);
    pWnd->addMenu(m_pTopMenu);

    QMenu *pCtrl = m_pPlayCtrlMenu;
    // Play/Pause is the playlist menu's action, reused here. Each of the two menus must therefore
    // set both its visibility and its enabled state at every pop, or it shows what the other one
    // left behind.
    b = b && MakeAction(m_pActPlayOrPause, pCtrl) && MakeAction(m_pActStop, pCtrl);
    pCtrl->addSeparator();
    b = b && MakeAction(m_pActReversePlay, pCtrl, true) && MakeAction(m_pActLocateTime, pCtrl)
        && MakeAction(m_pActLocateFrame, pCtrl) && MakeAction(m_pActNextFrame, pCtrl) && MakeAction(m_pActLastFrame, pCtrl)
        && MakeAction(m_pActFast, pCtrl) && MakeAction(m_pActSlow, pCtrl) && MakeAction(m_pActRestoreSpeed, pCtrl)
        && MakeAction(m_pActGotoStart, pCtrl) && MakeAction(m_pActGotoEnd, pCtrl);
    pCtrl->addSeparator();
    // The value is the number of dropped frames, the same scale GetSelThrowBFrameNum reports when
    // the check mark is set.
    b = b && MakeAction(m_pActThrow0, m_pThrowFrameMenu, true, m_pGroupThrowFrame, 0)
        && MakeAction(m_pActThrow1, m_pThrowFrameMenu, true, m_pGroupThrowFrame, 1)
        && MakeAction(m_pActThrow2, m_pThrowFrameMenu, true, m_pGroupThrowFrame, 2);
    pCtrl->addMenu(m_pThrowFrameMenu);
    b = b && MakeAction(m_pActFlowNo, m_pMotionFlowMenu, true, m_pGroupMotionFlow, 0)
        && MakeAction(m_pActFlowCPU, m_pMotionFlowMenu, true, m_pGroupMotionFlow, 1)
        && MakeAction(m_pActFlowGPU, m_pMotionFlowMenu, true, m_pGroupMotionFlow, 2);
    pCtrl->addMenu(m_pMotionFlowMenu);
    pCtrl->addSeparator();
    b = b && MakeAction(m_pActSetA, m_pABRepeatMenu) && MakeAction(m_pActSetB, m_pABRepeatMenu)
        && MakeAction(m_pActCancelAB, m_pABRepeatMenu);
    pCtrl->addMenu(m_pABRepeatMenu);
    pWnd->addMenu(pCtrl);

    pWnd->addMenu(m_pPlayModeMenu);
    b = b && MakeAction(m_pActMute, pWnd, true);

    // The unrotated entry carries -1 because 0 already stands for a left turn: -1 none, 0 left 90,
    // 1 right 90, 2 half turn. UpdatePlayWndRightMenuState reads GetSelRotateAngle on the same
    // scale.
    b = b && MakeAction(m_pActTurn0, m_pRotateMenu, true, m_pGroupRotate, -1)
        && MakeAction(m_pActTurnLeft90, m_pRotateMenu, true, m_pGroupRotate, 0)
        && MakeAction(m_pActTurnRight90, m_pRotateMenu, true, m_pGroupRotate, 1)
        && MakeAction(m_pActTurn180, m_pRotateMenu, true, m_pGroupRotate, 2);
    m_pImageCtrlMenu->addMenu(m_pRotateMenu);
    m_pImageCtrlMenu->addSeparator();
    b = b && MakeAction(m_pActColorAdjust, m_pImageCtrlMenu);
    m_pImageCtrlMenu->addSeparator();
    b = b && MakeAction(m_pActWatermark, m_pImageCtrlMenu);
    // The values are bits, not indexes, and the group's policy is None, so several entries can be
    // checked at once. For example, 1 and 4 checked together correspond to a mask of 5. A further
    // entry would need 8.
    b = b && MakeAction(m_pActIVSIntel, m_pIVSMenu, true, m_pGroupIVS, 1)
        && MakeAction(m_pActIVSMD, m_pIVSMenu, true, m_pGroupIVS, 2)
        && MakeAction(m_pActIVSPos, m_pIVSMenu, true, m_pGroupIVS, 4);
    m_pImageCtrlMenu->addMenu(m_pIVSMenu);
    pWnd->addMenu(m_pImageCtrlMenu);

    // The values do not follow the menu order: the last entry, Covered window, has 0, which is
    // also the ratio UpdatePlayWndRightMenuState falls back to.
    b = b && MakeAction(m_pActRatioOriginal, m_pRatioMenu, true, m_pGroupRatio, 1)
        && MakeAction(m_pActRatio4_3, m_pRatioMenu, true, m_pGroupRatio, 2)
        && MakeAction(m_pActRatio16_9, m_pRatioMenu, true, m_pGroupRatio, 3)
        && MakeAction(m_pActRatioCovered, m_pRatioMenu, true, m_pGroupRatio, 0);
    pWnd->addMenu(m_pRatioMenu);
    // These are one-time commands, so they are not checkable; the group only gathers them. The
    // values are codes rather than factors: 1 is the original size, 2 double, 3 half and 4 a
    // quarter.
    b = b && MakeAction(m_pActDoubleSize, m_pPrecentMenu, false, m_pGroupPrecent, 2)
        && MakeAction(m_pActNormalSize, m_pPrecentMenu, false, m_pGroupPrecent, 1)
        && MakeAction(m_pActHalfSize, m_pPrecentMenu, false, m_pGroupPrecent, 3)
        && MakeAction(m_pActQuarterSize, m_pPrecentMenu, false, m_pGroupPrecent, 4);
    pWnd->addMenu(m_pPrecentMenu);
    pWnd->addSeparator();
    // The value is the number of windows itself, so it compares directly with GetPlayWndNum.
    b = b && MakeAction(m_pActLayout1, m_pLayoutModeMenu, true, m_pGroupLayout, 1)
        && MakeAction(m_pActLayout4, m_pLayoutModeMenu, true, m_pGroupLayout, 4)
        && MakeAction(m_pActLayout9, m_pLayoutModeMenu, true, m_pGroupLayout, 9)
        && MakeAction(m_pActLayout16, m_pLayoutModeMenu, true, m_pGroupLayout, 16);
    pWnd->addMenu(m_pLayoutModeMenu);
    pWnd->addSeparator();
    b = b && MakeAction(m_pActCapture, pWnd) && MakeAction(m_pActConCapture, pWnd, true)
        && MakeAction(m_pActPartZoom, pWnd, true) && MakeAction(m_pActCut, pWnd);
    pWnd->addSeparator();
    b = b && MakeAction(m_pActConvert, pWnd) && MakeAction(m_pActMerge, pWnd);
    pWnd->addSeparator();
    b = b && MakeAction(m_pActSetting, pWnd) && MakeAction(m_pActFileInfo, pWnd);
    return b;
}

// Touches only titles and texts, never order, check marks or enabled states, so it can be run
// again on menus already built. The main, playlist, delete and play-window menus get no title
// because they are popped on their own and never appear as an entry of another menu.
bool CLumivueDlg::InitMenuText()
{
    // Null entries are skipped, so a partly built set of menus can still be given its texts.
    auto text = [](QAction *pAction, const char *szKey, const char *szDefault) {
        if (pAction)
            pAction->setText(LangText(szKey, QString::fromUtf8(szDefault)));
    };
    auto title = [](QMenu *pMenu, const char *szKey, const char *szDefault) {
        if (pMenu)
            pMenu->setTitle(LangText(szKey, QString::fromUtf8(szDefault)));
    };
    title(m_pOpenMenu, "IDS_Global_Open", "Open");
    title(m_pLanguageMenu, "IDS_MainWnd_Language", "Language");
    title(m_pPlayModeMenu, "IDS_MainWnd_PlayMode", "Play Mode");
    title(m_pTopMenu, "IDS_MainWnd_TopDiaplay", "Display on Top");
    title(m_pPlayCtrlMenu, "IDS_Global_PlayControl", "Play Control");
    title(m_pThrowFrameMenu, "IDS_MainWnd_ThrowFrame", "Throw frame");
    title(m_pMotionFlowMenu, "IDS_MainWnd_MotionFlow", "Motion flow");
    title(m_pABRepeatMenu, "IDS_MainWnd_ABRepeat", "A-B repeat");
    title(m_pImageCtrlMenu, "IDS_PlaySetDlg_ImageControl", "Image Control");
    title(m_pRotateMenu, "IDS_MainWnd_ImgTurn", "Image rotate angle");
    title(m_pIVSMenu, "IDS_Global_IVS", "VCA Info");
    title(m_pRatioMenu, "IDS_MainWnd_WHRatio", "Aspect ratio");
    title(m_pPrecentMenu, "IDS_MainWnd_PlayWndPrecent", "Play windows percent");
    title(m_pLayoutModeMenu, "IDS_PlayWnd_PlayWndLayout", "Layout");

    text(m_pActOpenFile, "IDS_Global_OpenFile", "Open File");
    text(m_pActOpenFolder, "IDS_Global_OpenFolder", "Open Folder");
    text(m_pActOpenURL, "IDS_Global_OpenURL", "Open URL");
    text(m_pActLangEnglish, "IDS_MainWnd_LangEnglish", "English");
    text(m_pActLangChinese, "IDS_MainWnd_LangChinese_SI", "Simplified Chinese");
    text(m_pActSetting, "IDS_Global_Setting", "Setting");
    text(m_pActAbout, "IDS_Global_About", "About");
    // One call serves both the playlist menu and the play control menu, since they hold the same
    // action. A text cannot differ between menus that share an entry.
    text(m_pActPlayOrPause, "IDS_Global_PlayOrPause", "Play/Pause");
    text(m_pActDelSelFiles, "IDS_MainWnd_DelFileInPlaylist", "Delete the Selected File");
    text(m_pActRemoveInvalid, "IDS_MainWnd_RemoveInvalidFiles", "Remove invalid files");
    text(m_pActClearPlaylist, "IDS_MainWnd_ClearPlaylist", "Clear the Playlist");
    text(m_pActOpenFileFolder, "IDS_MainWnd_OpenFolderOfFile", "Open folder of file");
    text(m_pActSetKey, "IDS_MainWnd_SetSecret", "Enter Key");
    text(m_pActSinglePlay, "IDS_MainWnd_SinglePlay", "Single Play");
    text(m_pActListPlay, "IDS_MainWnd_ListPlay", "Playlist Order");
    text(m_pActSingleRepeat, "IDS_MainWnd_SingleRepeat", "Loop Single File");
    text(m_pActListRepeat, "IDS_MainWnd_ListRepeat", "Loop Playlist");
    text(m_pActFullScreen, "IDS_MainWnd_FullScreen", "Full Screen");
    text(m_pActTopPlaying, "IDS_MainWnd_PlayTop", "Only When Playing");
    text(m_pActTopNever, "IDS_MainWnd_NeverTop", "Never");
    text(m_pActTopAlways, "IDS_MainWnd_AlwaysTop", "Always");
    text(m_pActStop, "IDS_Global_Stop", "Stop");
    text(m_pActReversePlay, "IDS_Global_BackPlay", "Reverse Play");
    text(m_pActLocateTime, "IDS_PlaySetDlg_TimeLocate", "Locate Time");
    text(m_pActLocateFrame, "IDS_PlaySetDlg_FrameLocate", "Locate Frame");
    text(m_pActNextFrame, "IDS_Global_NextFrame", "Forward One Frame");
    text(m_pActLastFrame, "IDS_Global_LastFrame", "Backward One Frame");
    text(m_pActFast, "IDS_Global_SpeedUp", "Fast Forward");
    text(m_pActSlow, "IDS_Global_SpeedDown", "Slow Forward");
    text(m_pActRestoreSpeed, "IDS_Global_RestoreCommonSpeed", "Restore Common Speed");
    text(m_pActGotoStart, "IDS_Global_GotoStart", "Back to the Opening");
    text(m_pActGotoEnd, "IDS_Global_GotoEnd", "Go to End");
    text(m_pActThrow0, "IDS_PlaySetDlg_DonotThrowB", "Don't drop frame");
    text(m_pActThrow1, "IDS_PlaySetDlg_ThrowB1", "Drop 1 frame");
    text(m_pActThrow2, "IDS_PlaySetDlg_ThrowB2", "Drop 2 frame");
    text(m_pActFlowNo, "IDS_MainWnd_MotionFlow_No", "No motion flow");
    text(m_pActFlowCPU, "IDS_MainWnd_MotionFlow_CPU", "CPU motion flow");
    text(m_pActFlowGPU, "IDS_MainWnd_MotionFlow_GPU", "GPU motion flow");
    text(m_pActSetA, "IDS_MainWnd_SetABRepeatA", "Set A point");
    text(m_pActSetB, "IDS_MainWnd_SetABRepeatB", "Set B point");
    text(m_pActCancelAB, "IDS_MainWnd_CancelABRepeat", "Cancel A-B repeat");
    text(m_pActMute, "IDS_Global_Mute", "Mute");
    text(m_pActTurn0, "IDS_MainWnd_Turn0", "Turn 0");
    text(m_pActTurnLeft90, "IDS_MainWnd_TurnLeft90", "Turn left 90");
    text(m_pActTurnRight90, "IDS_MainWnd_TurnRight90", "Turn right 90");
    text(m_pActTurn180, "IDS_MainWnd_Turn180", "Turn 180");
    text(m_pActColorAdjust, "IDS_PlaySetDlg_ColorAdjust", "Color Adjustment");
    text(m_pActWatermark, "IDS_Global_Watermark", "Watermark");
    text(m_pActIVSIntel, "IDS_IVS_AnaIntelData", "Intelligent Analysis");
    text(m_pActIVSMD, "IDS_IVS_MD", "Move Detect");
    text(m_pActIVSPos, "IDS_IVS_AddPos", "POS add");
    text(m_pActRatioOriginal, "IDS_MainWnd_WHRatio_Original", "Original size");
    text(m_pActRatio4_3, "IDS_MainWnd_WHRatio_4_3", "4:3");
    text(m_pActRatio16_9, "IDS_MainWnd_WHRatio_16_9", "16:9");
    text(m_pActRatioCovered, "IDS_MainWnd_WHRatio_Covered", "Covered window");
    text(m_pActDoubleSize, "IDS_Global_DoubleSize", "2x");
    text(m_pActNormalSize, "IDS_Global_NormalSize", "Original Size");
    text(m_pActHalfSize, "IDS_Global_HalfSize", "1/2 Size");
    text(m_pActQuarterSize, "IDS_Global_QuarterSize", "1/4 Size");
    text(m_pActLayout1, "IDS_PlayWnd_1PlayWnd", "1 window");
    text(m_pActLayout4, "IDS_PlayWnd_4PlayWnd", "4 window");
    text(m_pActLayout9, "IDS_PlayWnd_9PlayWnd", "9 window");
    text(m_pActLayout16, "IDS_PlayWnd_16PlayWnd", "16 window");
    text(m_pActCapture, "IDS_Global_Capture", "Capture");
    text(m_pActConCapture, "IDS_Global_ContinuousCapture", "Continuous Capture");
    text(m_pActPartZoom, "IDS_Global_Part", "Partial Zoom");
    text(m_pActCut, "IDS_Global_Cut", "Cut");
    text(m_pActConvert, "IDS_Global_Convert", "Convert");
    text(m_pActMerge, "IDS_Global_Merge", "Merge");
    text(m_pActFileInfo, "IDS_Global_FileInfo", "File Information");
    return true;
}

// Reads the selected window and the dialog's own flags once, then writes them into the entries.
// Nothing here is kept up to date between pops, so this has to run right before the menu is shown.
bool CLumivueDlg::UpdatePlayWndRightMenuState()
{
    if (!m_pDlgShow || !m_pPlayWndRightMenu)
        return false;
    const int nSel = m_pDlgShow->GetSelWndIndex();
    const int nSelState = m_pDlgShow->GetPlayState(nSel);
    // A paused window counts as active; in every other state the entries that need a picture are
    // disabled.
    const bool bActive = nSelState == PLAY_STATE_PLAYING || nSelState == PLAY_STATE_PAUSED;
    // True only while the stream is playing or paused. A stopped window whose source is a stream
    // gives false here, so Play/Pause stays enabled for it.
    const bool bStream = bActive && m_pDlgShow->GetSourceType(nSel) == SOURCE_TYPE_STREAM;
    const bool bSync = m_pDlgShow->IsSyncPlay();
    const bool bCutting = IsFileCutWndVisible();
    const bool bAnyOpen = AnyOpenWnd();

    m_pOpenMenu->setEnabled(!bCutting && !bSync);
    // While in full screen the entry stays enabled whatever else is going on, so the user can get
    // out again. Entering it needs a visible grid, at least one open window and no cut window.
    m_pActFullScreen->setEnabled(m_bFullScreen || (!bCutting && m_pDlgShow->isVisible() && bAnyOpen));
    // setChecked raises toggled but not triggered, so setting the marks here does not count as the
    // user choosing an entry. In the exclusive groups, checking one entry clears the others.
    m_pActFullScreen->setChecked(m_bFullScreen);
    (m_nTopMode == TOP_MODE_PLAYING ? m_pActTopPlaying : m_nTopMode == TOP_MODE_ALWAYS ? m_pActTopAlways : m_pActTopNever)
        ->setChecked(true);
    m_pPlayModeMenu->setEnabled(!bSync);
    (m_nPlayMode == PLAY_MODE_LIST          ? m_pActListPlay
     : m_nPlayMode == PLAY_MODE_LOOP_SINGLE ? m_pActSingleRepeat
     : m_nPlayMode == PLAY_MODE_LOOP_LIST   ? m_pActListRepeat
                                            : m_pActSinglePlay)
        ->setChecked(true);
    // A submenu's entry in its parent is its menuAction. Calling setVisible on the QMenu itself
    // would open or close the popup instead.
    m_pLayoutModeMenu->menuAction()->setVisible(!bSync);
    // Any count other than 4, 9 or 16 marks the single-window layout.
    const int nWndNum = m_pDlgShow->GetPlayWndNum();
    (nWndNum == 4 ? m_pActLayout4 : nWndNum == 9 ? m_pActLayout9 : nWndNum == 16 ? m_pActLayout16 : m_pActLayout1)
        ->setChecked(true);

    // The playlist menu hides this shared action unless exactly one local file is selected, so it
    // has to be shown again here.
    m_pActPlayOrPause->setVisible(true);
    m_pActPlayOrPause->setEnabled(!bStream);
    // Stop does not depend on the selected window alone: during synchronous play it is enabled
    // even when that window is idle.
    m_pActStop->setEnabled(bActive || bSync || StopsInBetween());
    // Seeking, single steps, reverse play and A-B repeat need an active file played on its own:
    // neither a stream nor part of synchronous play.
    const bool bLocal = bActive && !bStream && !bSync;
    m_pActReversePlay->setEnabled(bLocal);
    m_pActReversePlay->setChecked(!bSync && !bStream && m_pDlgShow->IsSelBackPlay());
    for (QAction *pAction : {m_pActLocateTime, m_pActLocateFrame, m_pActNextFrame, m_pActLastFrame, m_pActGotoStart,
                             m_pActGotoEnd})
        pAction->setEnabled(bLocal);
    // Speed is looser than seeking, as it is also allowed in synchronous play. With sync on and
    // the selected window stopped, bActive is false but bSync true: these three are enabled while
    // the locate entries above are not.
    for (QAction *pAction : {m_pActFast, m_pActSlow, m_pActRestoreSpeed})
        pAction->setEnabled(!bStream && (bActive || bSync));
    m_pThrowFrameMenu->setEnabled(bActive);
    const int nThrow = m_pDlgShow->GetSelThrowBFrameNum();
    (nThrow == 1 ? m_pActThrow1 : nThrow == 2 ? m_pActThrow2 : m_pActThrow0)->setChecked(true);
    m_pMotionFlowMenu->setEnabled(bActive);
    // Hidden at every pop, although the entry still exists and takes the check mark when the
    // window reports 2.
    m_pActFlowGPU->setVisible(false);
    const int nFlow = m_pDlgShow->GetSelMotionFlow();
    (nFlow == 1 ? m_pActFlowCPU : nFlow == 2 ? m_pActFlowGPU : m_pActFlowNo)->setChecked(true);
    m_pABRepeatMenu->setEnabled(bLocal);
    bool bSetA = false, bSetB = false;
    // Only the two flags matter here. The frame number is a required out parameter, and the second
    // call may overwrite the first one's value.
    int nFrame = 0;
    m_pDlgShow->GetRepeatA(&bSetA, &nFrame);
    m_pDlgShow->GetRepeatB(&bSetB, &nFrame);
    // Cancelling is offered only when both points are set; a lone A or B leaves it disabled.
    m_pActCancelAB->setEnabled(bSetA && bSetB);
    m_pActMute->setChecked(m_bMute);
    m_pImageCtrlMenu->setEnabled(bActive);
    const int nRotate = m_pDlgShow->GetSelRotateAngle();
    (nRotate == 0 ? m_pActTurnLeft90 : nRotate == 1 ? m_pActTurnRight90 : nRotate == 2 ? m_pActTurn180 : m_pActTurn0)
        ->setChecked(true);
    // One bit per overlay, matching the values given in InitMenu. A result of 5 (1 + 4) checks
    // Intelligent Analysis and POS add and clears Move Detect.
    const int nOverlays = m_pDlgShow->GetRenderPrivateData(nSel);
    m_pActIVSIntel->setChecked(nOverlays & 1);
    m_pActIVSMD->setChecked(nOverlays & 2);
    m_pActIVSPos->setChecked(nOverlays & 4);
    // Starts at 0 so that Covered window is marked if the call leaves the value alone.
    int nRatio = 0;
    m_pDlgShow->GetDisplayRatio(nSel, &nRatio);
    (nRatio == 1 ? m_pActRatioOriginal : nRatio == 2 ? m_pActRatio4_3 : nRatio == 3 ? m_pActRatio16_9 : m_pActRatioCovered)
        ->setChecked(true);
    // Resizing to a percentage is offered only when a single picture fills the grid: a one-window
    // layout, or a selected window that is maximised.
    m_pPrecentMenu->menuAction()->setVisible(nWndNum == 1 || m_pDlgShow->IsMaxSelWnd());
    m_pActCapture->setEnabled(bActive);
    m_pActConCapture->setEnabled(bActive);
    m_pActConCapture->setChecked(m_pDlgShow->IsSelConCapturing());
    m_pActPartZoom->setEnabled(bActive);
    m_pActPartZoom->setChecked(m_pDlgShow->IsSelPartZoom());
    m_pActCut->setEnabled(bActive && !bStream && !m_bFullScreen);
    m_pActFileInfo->setEnabled(bActive && !bStream);
    return true;
}

// popup returns at once and does not wait for a choice, unlike exec. The entries must therefore
// have their states before it is called, and the chosen action reports later through its own
// signal.
bool CLumivueDlg::ShowPlayWndRightMenu()
{
    if (!UpdatePlayWndRightMenuState())
        return false;
    m_pPlayWndRightMenu->popup(QCursor::pos());
    return true;
}

// Fits the menu to the selection by hiding entries that do not apply, rather than greying them.
// The point must be in global screen coordinates, as popup takes it unchanged.
bool CLumivueDlg::On_ShowPlaylistRightMenu(QPoint ptMouseGlobalPos)
{
    if (!m_pPlaylistRightMenu || !m_pPlaylist)
        return false;
    const QList<QListWidgetItem *> lstSelected = m_pPlaylist->selectedItems();
    OpenInfo stOne;
    // The size is tested first because first() must not be called on an empty list. With two or
    // more files selected, or a stream, the result is false and the single-file entries disappear.
    const bool bOneLocal = lstSelected.size() == 1 && m_pPlaylist->GetItemInfoByItem(lstSelected.first(), &stOne)
                           && stOne.MediaType != MEDIA_TYPE_STREAM;
    // The action is shared with the play-window menu, which may have disabled it for a stream.
    m_pActPlayOrPause->setVisible(bOneLocal);
    m_pActPlayOrPause->setEnabled(true);
    m_pActOpenFileFolder->setVisible(bOneLocal);
    m_pActDelSelFiles->setVisible(!lstSelected.isEmpty());
    // One encrypted file in the selection is enough to offer the key entry, so the search stops at
    // the first hit.
    bool bAnyEncrypted = false;
    for (QListWidgetItem *pItem : lstSelected) {
        OpenInfo stInfo;
        if (m_pPlaylist->GetItemInfoByItem(pItem, &stInfo) && stInfo.IsEncrypt) {
            bAnyEncrypted = true;
            break;
        }
    }
    m_pActSetKey->setVisible(bAnyEncrypted);
    m_pActRemoveInvalid->setVisible(true);
    m_pActClearPlaylist->setVisible(true);
    m_pPlaylistRightMenu->popup(ptMouseGlobalPos);
    return true;
}

bool CLumivueDlg::On_ShowPlaylistDelMenu()
{
    if (!m_pPlaylistDelMenu || !m_pBtnListDelete || !m_pPlaylist)
        return false;
    m_pActDelSelFiles->setVisible(!m_pPlaylist->selectedItems().isEmpty());
    m_pActRemoveInvalid->setVisible(true);
    m_pActClearPlaylist->setVisible(true);
    // The button's lower left corner, turned into screen coordinates, so the menu drops down
    // directly below it.
    m_pPlaylistDelMenu->popup(m_pBtnListDelete->mapToGlobal(QPoint(0, m_pBtnListDelete->height())));
    return true;
}

// The menu is also a submenu of the play-window menu, and either way in must show the current
// mode. So this repeats the check mark and the synchronous-play rule from
// UpdatePlayWndRightMenuState.
bool CLumivueDlg::On_ShowPlayModeMenu()
{
    if (!m_pBtnPlayMode || !m_pPlayModeMenu)
        return false;
    (m_nPlayMode == PLAY_MODE_LIST          ? m_pActListPlay
     : m_nPlayMode == PLAY_MODE_LOOP_SINGLE ? m_pActSingleRepeat
     : m_nPlayMode == PLAY_MODE_LOOP_LIST   ? m_pActListRepeat
                                            : m_pActSinglePlay)
        ->setChecked(true);
    m_pPlayModeMenu->setEnabled(!IsSyncPlay());
    m_pPlayModeMenu->popup(m_pBtnPlayMode->mapToGlobal(QPoint(0, m_pBtnPlayMode->height())));
    return true;
}

// ---- Main and Open menus, language, play mode

bool CLumivueDlg::On_ShowMainMenu()
{
    if (!m_pBtnMainMenu || !m_pMainMenu || !m_pOpenMenu)
        return false;
    // Opening files is blocked while the cut window is up or synchronous play runs. The rule is
    // applied at each pop because either state can change between two pops.
    m_pOpenMenu->setEnabled(!IsFileCutWndVisible() && !IsSyncPlay());
    // Any language value other than Chinese marks English.
    if (m_pActLangChinese && m_pActLangEnglish)
        (m_stConfigInfo.Language == LANGUAGE_TYPE_CHINESE ? m_pActLangChinese : m_pActLangEnglish)->setChecked(true);
    m_pMainMenu->popup(m_pBtnMainMenu->mapToGlobal(QPoint(0, m_pBtnMainMenu->height())));
    return true;
}

bool CLumivueDlg::On_ShowOpenMenu_OpenBtn()
{
    if (!m_pBtnOpenFiles)
        return false;
    return On_PopOpenMenu(m_pBtnOpenFiles->mapToGlobal(QPoint(0, m_pBtnOpenFiles->height() + 1)));
}

// Repeats the enabling rule of On_ShowMainMenu, since the Open menu can be popped by itself
// without the main menu having run. The point is in screen coordinates.
bool CLumivueDlg::On_PopOpenMenu(QPoint pt)
{
    if (!m_pOpenMenu)
        return false;
    m_pOpenMenu->setEnabled(!IsFileCutWndVisible() && !IsSyncPlay());
    m_pOpenMenu->popup(pt);
    return true;
}

// Swaps the two languages. A stored value that is neither of them is left as it is, and
// ApplyLanguage still runs.
bool CLumivueDlg::On_ChangeLanguageCN_EN()
{
    if (m_stConfigInfo.Language == LANGUAGE_TYPE_CHINESE)
        m_stConfigInfo.Language = LANGUAGE_TYPE_ENGLISH;
    else if (m_stConfigInfo.Language == LANGUAGE_TYPE_ENGLISH)
        m_stConfigInfo.Language = LANGUAGE_TYPE_CHINESE;
    ApplyLanguage();
    return true;
}

// Accepts only entries of the language group, whose value is the language constant given in
// InitMenu. Choosing the language already in use returns true without applying it again.
bool CLumivueDlg::On_SwitchLanguage(QAction *pAction)
{
    if (!pAction || pAction->actionGroup() != m_pGroupLanguage)
        return false;
    const int nLanguage = pAction->data().toInt();
    if (nLanguage != m_stConfigInfo.Language) {
        // Stored before ApplyLanguage, which takes no argument, in the same order as in
        // On_ChangeLanguageCN_EN.
        m_stConfigInfo.Language = nLanguage;
        ApplyLanguage();
    }
    return true;
}

bool CLumivueDlg::On_SwitchPlayMode(QAction *pAction)
{
    if (!pAction || pAction->actionGroup() != m_pGroupPlayMode)
        return false;
    // Only the member changes here; the menus take their check mark from it at their next pop.
    m_nPlayMode = pAction->data().toInt();
    return true;
}

// ---- Playlist commands

bool CLumivueDlg::On_CloseByFilePath(QString strFilePath)
{
    if (!m_pDlgShow)
        return false;
    // Has to come before the close: it looks for the path among the windows, and a window already
    // closed would no longer be found.
    EndSyncPlayShowing({strFilePath});
    return m_pDlgShow->CloseByFilePath(strFilePath);
}

// Ends synchronous play if at least one of the paths is shown in a window; otherwise it goes on
// untouched. The callers must have tested m_pDlgShow, as it is used here without a check.
void CLumivueDlg::EndSyncPlayShowing(const QStringList &lstPaths)
{
    // A start under way loses the window and goes on with the others (the grid takes a member
    // closed during the start out of it): calling it off here left them to play alone, or not
    // at all when their reopen was under way.
    if (!m_pDlgShow->IsSyncPlay() || m_pDlgShow->IsSyncStarting())
        return;
    for (const QString &strPath : lstPaths) {
        // The comparison is exact, so the separators have to agree first: on Windows "C:/v/a.mp4"
        // becomes "C:\v\a.mp4" before it is compared with the window's path.
        const QString strNative = QDir::toNativeSeparators(strPath);
        // Goes through every possible window, not just the number in the current layout.
        for (int i = 0; i < CDlgShow::kMaxWnd; ++i)
            if (m_pDlgShow->GetFilePath(i) == strNative) {
                // Synchronous play ends before its windows close.
                On_SyncPlay();
                // One match is enough. Going on could call On_SyncPlay again for the next path,
                // when synchronous play has already been ended.
                return;
            }
    }
}

// Closes the windows first and removes the rows afterwards, because the paths are read from the
// items. An item without readable info is not closed but is still removed.
bool CLumivueDlg::On_DelSelFiles()
{
    if (!m_pPlaylist || !m_pDlgShow)
        return false;
    const QList<QListWidgetItem *> lstSelected = m_pPlaylist->selectedItems();
    for (QListWidgetItem *pItem : lstSelected) {
        OpenInfo stInfo;
        if (m_pPlaylist->GetItemInfoByItem(pItem, &stInfo))
            On_CloseByFilePath(stInfo.FilePath);
    }
    const bool bResult = m_pPlaylist->RemoveItems(lstSelected);
    // Runs after the removal and whatever its result, so the controls reflect the list as it now
    // stands.
    On_UpdateCtrlsState();
    return bResult;
}

bool CLumivueDlg::On_ClearPlaylist()
{
    if (!m_pPlaylist || !m_pDlgShow)
        return false;
    // Files of a list still being opened are not listed after the list was cleared.
    m_OpenQueue.ClearSteps();
    // All paths are collected before RemoveAll, since they cannot be read from the rows once these
    // are gone.
    QStringList lstPaths;
    for (int nRow = 0; nRow < m_pPlaylist->count(); ++nRow) {
        OpenInfo stInfo;
        if (m_pPlaylist->GetItemInfo(nRow, &stInfo))
            lstPaths << stInfo.FilePath;
    }
    // Called once with the whole list, before any window starts to close, while the paths can
    // still be found in the windows.
    EndSyncPlayShowing(lstPaths);
    // Up to sixteen playing windows: they close over the next turns of the event loop, and
    // count as closed from here on.
    m_pDlgShow->CloseByFilePathsInTurns(lstPaths);
    const bool bResult = m_pPlaylist->RemoveAll();
    On_UpdateCtrlsState();
    return bResult;
}

// Having nothing to remove counts as success and leaves the controls alone. False means a missing
// list or grid, or a removal that failed.
bool CLumivueDlg::On_ClearInvalidFiles()
{
    if (!m_pPlaylist || !m_pDlgShow)
        return false;
    const QList<QListWidgetItem *> lstInvalid = m_pPlaylist->GetInvalidItems();
    if (lstInvalid.isEmpty())
        return true;
    // Removal closes the windows that show them (Sig_CloseFile).
    const bool bResult = m_pPlaylist->RemoveItems(lstInvalid);
    On_UpdateCtrlsState();
    return bResult;
}

bool CLumivueDlg::On_OpenCurFileFolder()
{
    if (!m_pPlaylist || !m_pDlgShow)
        return false;
    const QList<QListWidgetItem *> lstSelected = m_pPlaylist->selectedItems();
    // Checked again although the menu hides this entry for other selections, because first() below
    // needs a non-empty list.
    if (lstSelected.size() != 1)
        return false;
    OpenInfo stInfo;
    if (!m_pPlaylist->GetItemInfoByItem(lstSelected.first(), &stInfo) || stInfo.FilePath.isEmpty())
        return false;
    // The file manager with the file selected, started with an argument list (no shell).
    return CPlayHelper::ShowInFolder(QDir::toNativeSeparators(stInfo.FilePath));
}
