// CLumivueDlg: construction and destruction, Init and UnInit, the saved playlist, the
// configuration file, the connections and the queries that the grid and the dialogs put.
#include "app/CLumivueDlg.h"

#include "app/AutoExpandWnd.h"
#include "app/CPlayWndLayoutMenu.h"
#include "app/CToolsMenu.h"
#include "config/ConfigFileIo.h"
#include "config/ConfigLocation.h"
#include "playback/CDlgShow.h"
#include "playlist/CPlaylist.h"
#include "tools/FileCutWidget.h"
#include "ui/CCustomSlider.h"
#include "ui/CLanguageParser.h"
#include "ui/CSkinButton.h"
#include "ui/CustomMessageBox.h"
#include "ui/LangText.h"
#include "ui/NonModalMessageBox.h"
#include "common/SafeNew.h"
#include "common/WorkerLink.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include <csignal>

void CLumivueDlg::PrepareProcess()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

CLumivueDlg::CLumivueDlg(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
{
    RegisterPlayerTypes();
}

CLumivueDlg::~CLumivueDlg()
{
    // A drop still being looked at on its worker is not listed any more, an entry being checked
    // does not open.
    for (const std::shared_ptr<CWorkerLink<CLumivueDlg>> &pLink : std::as_const(m_lstWorkerLinks))
        pLink->Release();
    m_lstWorkerLinks.clear();
    // The grid and the playlist go while this window is still whole: the grid's windows close
    // their ports in its destructor and the playlist stops its worker in its own, and neither may
    // signal into a window whose own part is already gone. Deleting the grid stops and waits for
    // the capture worker and frees every port; deleting the playlist waits for the thumbnail
    // worker.
    if (m_pDlgShow) {
        disconnect(m_pDlgShow, nullptr, this, nullptr);
        if (m_pPlaylist)
            disconnect(m_pDlgShow, nullptr, m_pPlaylist, nullptr);
        SafeDelete(m_pDlgShow);
    }
    if (m_pPlaylist) {
        disconnect(m_pPlaylist, nullptr, this, nullptr);
        SafeDelete(m_pPlaylist);
    }
}

bool CLumivueDlg::Init()
{
    ReadConfig();
    InitUI();
    setMinimumSize(kMinWidth, kMinHeight);
    setAcceptDrops(true);
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::NoFocus);
    setSizeGripEnabled(true);
    InitMenu();
    InitStyle();
    InitLabelStyle();
    InitConnect();
    ApplyLanguage();
    On_UpdateCtrlsState();
    return true;
}

bool CLumivueDlg::ReadConfig()
{
    const QString strPath = m_strConfigPath.isEmpty() ? ConfigReadPath() : m_strConfigPath;
    qDebug("CLumivueDlg::ReadConfig() %s", qUtf8Printable(strPath));
    // Saves that a kill interrupted left their temporary files beside the settings; nothing else
    // removes them.
    const QString strWritePath = m_strConfigPath.isEmpty() ? ConfigWritePath() : m_strConfigPath;
    if (const int nStale = config_io::RemoveStaleTemporaries(strWritePath))
        qDebug("CLumivueDlg::ReadConfig() removed %d temporary files of interrupted saves", nStale);
    ConfigLoadReport stReport;
    const bool bLoaded = m_ConfigParser.ReadConfig(strPath, &m_stConfigInfo, &stReport);
    m_nStoredKeysNotOpened = stReport.nKeysNotOpened;
    return bLoaded;
}

bool CLumivueDlg::WriteConfig()
{
    const QString strPath = m_strConfigPath.isEmpty() ? ConfigWritePath() : m_strConfigPath;
    qDebug("CLumivueDlg::WriteConfig() %s", qUtf8Printable(strPath));
    return m_ConfigParser.SaveConfigFile(strPath, &m_stConfigInfo);
}

bool CLumivueDlg::RestorePlaylist()
{
    // Told once, when the window is up; the protected texts stay in the file until the key file
    // comes back or new keys are entered.
    if (m_nStoredKeysNotOpened > 0) {
        NonModalMessageBox::ShowMessage(
            this, LangText("IDS_Global_Information", "Information"),
            LangText("IDS_MainWnd_StoredKeysNotOpened",
                     "%1 saved decryption keys or stream addresses could not be opened: this user's key file "
                     "is missing or was replaced. They are kept and open again when the key file is back.")
                .arg(m_nStoredKeysNotOpened));
        m_nStoredKeysNotOpened = 0;
    }
    if (!m_stConfigInfo.ExitKeepPlaylistFiles || m_stConfigInfo.PlaylistFiles.isEmpty() || !m_pPlaylist || m_bUnInitDone)
        return true;
    // Up to 200 entries: listed one per turn of the event loop like a list of files (a row
    // widget each), ahead of whatever is given after (the command line's files).
    QList<OpenInfo> lstEntries;
    for (auto it = m_stConfigInfo.PlaylistFiles.cbegin(); it != m_stConfigInfo.PlaylistFiles.cend(); ++it) {
        const CONFIG_ITEM_INFO &stItem = it.value();
        OpenInfo stOpenInfo;
        stOpenInfo.MediaType = stItem.MediaType;
        stOpenInfo.FilePath = stItem.FilePath;
        // A refusal (duplicate, wrong type) is silent; the saved seconds stay in the map for the
        // open that resumes them.
        if (stItem.MediaType == MEDIA_TYPE_STREAM) {
            stOpenInfo.TransmitMode = stItem.TransmitMode;
            stOpenInfo.Port = stItem.Port;
        } else {
            stOpenInfo.DecryptKey = stItem.DecryptKey;
            stOpenInfo.IsEncrypt = stItem.IsEncrypt;
        }
        lstEntries << stOpenInfo;
    }
    m_OpenQueue.AddSavedEntries(lstEntries);
    StartListSteps();
    return true;
}

bool CLumivueDlg::OpenCommandLine(const QStringList &lstArgs)
{
    QStringList lstFiles;
    for (const QString &strArg : lstArgs) {
        if (lstFiles.size() >= kMaxPickCount)
            break;
        QStringList lstFolder;
        if (!strArg.contains(QStringLiteral("://")) && QFileInfo(strArg).isDir()) {
            ListFolderFiles(strArg, lstFolder, kMaxPickCount - int(lstFiles.size()));
            lstFiles << lstFolder;
        } else {
            lstFiles << strArg;
        }
    }
    return OpenFileList(lstFiles);
}

bool CLumivueDlg::SaveConfiguration(bool bTellFailure)
{
    // Without a kept playlist the entries whose protected texts did not open go too.
    if (!m_stConfigInfo.ExitKeepPlaylistFiles) {
        m_stConfigInfo.KeptItems.clear();
        m_stConfigInfo.KeptDecryptKeys.clear();
    }
    if (m_pPlaylist && m_pDlgShow) {
        ListPendingEntries();
        ConfigItemMap &mapItems = m_stConfigInfo.PlaylistFiles;
        mapItems.clear();
        auto fillFromEntry = [this](const QString &strPath, CONFIG_ITEM_INFO *pItem) {
            const int nRow = m_pPlaylist->IndexOfFile(strPath);
            OpenInfo stEntry;
            if (nRow < 0 || !m_pPlaylist->GetItemInfo(nRow, &stEntry))
                return;
            pItem->MediaType = stEntry.MediaType;
            pItem->FilePath = stEntry.FilePath;
            pItem->IsEncrypt = stEntry.IsEncrypt;
            pItem->DecryptKey = stEntry.DecryptKey;
            pItem->TransmitMode = stEntry.TransmitMode;
            pItem->Port = stEntry.Port;
        };
        if (m_stConfigInfo.KeepPlayProgress) {
            // A later window showing the same path replaces the earlier one's record.
            for (int i = 0; i < CDlgShow::kMaxWnd; ++i) {
                const int nState = m_pDlgShow->GetPlayState(i);
                if (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED)
                    continue;
                CONFIG_ITEM_INFO stItem;
                stItem.FilePath = m_pDlgShow->GetFilePath(i);
                stItem.FilePlayProgress = int(qMin<unsigned>(m_pDlgShow->GetPlayedTime(i), INT_MAX));
                fillFromEntry(stItem.FilePath, &stItem);
                if (!stItem.FilePath.isEmpty())
                    mapItems.insert(stItem.FilePath, stItem);
            }
        }
        if (m_stConfigInfo.ExitKeepPlaylistFiles) {
            for (int nRow = 0; nRow < m_pPlaylist->count(); ++nRow) {
                OpenInfo stEntry;
                if (!m_pPlaylist->GetItemInfo(nRow, &stEntry) || stEntry.FilePath.isEmpty()
                    || mapItems.contains(stEntry.FilePath))
                    continue;
                CONFIG_ITEM_INFO stItem;
                stItem.MediaType = stEntry.MediaType;
                stItem.FilePath = stEntry.FilePath;
                stItem.IsEncrypt = stEntry.IsEncrypt;
                stItem.DecryptKey = stEntry.DecryptKey;
                stItem.TransmitMode = stEntry.TransmitMode;
                stItem.Port = stEntry.Port;
                mapItems.insert(stItem.FilePath, stItem);
            }
        }
    }
    if (WriteConfig())
        return true;
    if (bTellFailure) {
        // The previous file is still whole (the save replaces it only when complete).
        const QString strPath = m_strConfigPath.isEmpty() ? ConfigWritePath() : m_strConfigPath;
        CustomMessageBox::ShowMessage(nullptr, LangText("IDS_Global_Information", "Information"),
                                      LangText("IDS_MainWnd_ConfigSaveFail",
                                               "The settings could not be saved to %1 (the disk may be full or "
                                               "not writable). The settings saved before are kept.")
                                          .arg(QDir::toNativeSeparators(strPath)),
                                      MsgBox_OK);
    }
    return false;
}

bool CLumivueDlg::UnInit()
{
    if (m_bUnInitDone)
        return true;
    m_bUnInitDone = true;
    // The quit signal already saved when the event loop ended through the application; the state
    // it saved is the state now, so the file is written once.
    if (!m_bConfigSavedAtQuit)
        SaveConfiguration(true);
    // A list still being opened opens nothing more (its files were listed for the save).
    m_OpenQueue.ClearSteps();

    // Teardown, each member cleared after its deletion. The timers go first so that nothing
    // fires into the objects deleted after them; the pop-ups and kept dialogs next; the language
    // strings last, once no text step of this window can run any more.
    if (m_pPlayerTimer) {
        m_pPlayerTimer->stop();
        SafeDelete(m_pPlayerTimer);
    }
    // The docked sync-play ruler, the full-screen sync bar, then the settings dialog.
    DeleteKeptDialogs();
    for (QPropertyAnimation **ppAnim : {&m_pAnimStatusBarShow, &m_pAnimStatusBarHide, &m_pAnimCtrlBarShow,
                                        &m_pAnimCtrlBarHide, &m_pAnimSyncBarShow, &m_pAnimSyncBarHide}) {
        if (*ppAnim)
            (*ppAnim)->stop();
        SafeDelete(*ppAnim);
    }
    for (QTimer **ppTimer : {&m_pFullScreenHideTimer, &m_pFullScreenMouseDetectTimer}) {
        if (*ppTimer)
            (*ppTimer)->stop();
        SafeDelete(*ppTimer);
    }
    SafeDelete(m_pToolsMenu);
    SafeDelete(m_pLayoutMenu);
    SafeDelete(m_pLabelRepeatA);
    SafeDelete(m_pLabelRepeatB);
    SafeDelete(m_pAutoExpandWnd);
    // The watermark view and the clip panel stay: they go with their parents.
    CLanguageParser::DestroyInstance();
    return true;
}

void CLumivueDlg::On_CommitDataRequest(QSessionManager &manager)
{
    Q_UNUSED(manager);
    // The session may end the process without the event loop returning to main; the session may
    // also go on (the user cancels the logout), so the exit still writes its own copy.
    qDebug("CLumivueDlg::On_CommitDataRequest() saving the configuration");
    SaveConfiguration(false);
}

void CLumivueDlg::On_AboutToQuit()
{
    if (m_bUnInitDone || m_bConfigSavedAtQuit)
        return;
    SaveConfiguration(true);
    m_bConfigSavedAtQuit = true;
}

bool CLumivueDlg::On_Exit()
{
    close();
    return true;
}

void CLumivueDlg::closeEvent(QCloseEvent *pEvent)
{
    // The play area and the bars are windows of their own in full screen; they come back first
    // so that closing leaves nothing on the screen.
    if (m_bFullScreen)
        On_FullScreen();
    if (DrainCaptureBeforeExit()) {
        pEvent->ignore();
        return;
    }
    QDialog::closeEvent(pEvent);
}

bool CLumivueDlg::DrainCaptureBeforeExit()
{
    CConCapThread *pThread = m_pDlgShow ? m_pDlgShow->GetConCapThread() : nullptr;
    if (!pThread || !pThread->isRunning())
        return false;
    if (!m_bCaptureDraining) {
        const int nQueued = pThread->QueuedCount();
        if (nQueued <= 0)
            return false;   // the grid's end stops the idle worker at once
        // Every picture the user was told is being taken is written: the worker takes no new
        // one and writes the rest without its pacing (at most its queue), while the window and
        // the notice stay responsive; the close comes again when the worker has ended.
        m_bCaptureDraining = true;
        connect(pThread, &QThread::finished, this, &CLumivueDlg::On_CaptureDrained, Qt::QueuedConnection);
        pThread->Stop();
        NonModalMessageBox::ShowMessage(
            this, LangText("IDS_Global_Information", "Information"),
            LangText("IDS_MainWnd_ConCapSavingAtExit",
                     "Saving %1 pictures of continuous capture; the program ends when they are written.")
                .arg(nQueued));
    }
    return pThread->isRunning();
}

void CLumivueDlg::On_CaptureDrained()
{
    // finished() comes from the worker's last moments: the wait is over at once.
    if (CConCapThread *pThread = m_pDlgShow ? m_pDlgShow->GetConCapThread() : nullptr)
        pThread->wait();
    if (NonModalMessageBox *pNotice = NonModalMessageBox::GetInstance())
        pNotice->hide();
    close();
}

bool CLumivueDlg::InitConnect()
{
    const struct {
        CSkinButton *pBtn;
        bool (CLumivueDlg::*pSlot)();
    } buttons[] = {
        {m_pBtnLanguage, &CLumivueDlg::On_ChangeLanguageCN_EN},
        {m_pBtnMainMenu, &CLumivueDlg::On_ShowMainMenu},
        {m_pBtnMin, &CLumivueDlg::On_ShowMinimized},
        {m_pBtnMax, &CLumivueDlg::On_ShowMaximized},
        {m_pBtnExit, &CLumivueDlg::On_Exit},
        {m_pBtnPartZoom, &CLumivueDlg::On_PartZoom},
        {m_pBtnFileCut, &CLumivueDlg::On_ShowFileCutDlg},
        {m_pBtnCapPic, &CLumivueDlg::On_CapPic},
        {m_pBtnConCapPic, &CLumivueDlg::On_ConCapPic},
        {m_pBtnTopMode, &CLumivueDlg::On_TopDisplay},
        {m_pBtnFullScreen, &CLumivueDlg::On_FullScreen},
        {m_pBtnPlaylist, &CLumivueDlg::On_ShowHidePlaylist},
        {m_pBtnLayout, &CLumivueDlg::On_ShowSelectMultiWndsDlg},
        {m_pBtnTools, &CLumivueDlg::On_ShowToolsDlg},
        {m_pBtnOpenFiles, &CLumivueDlg::On_ShowOpenMenu_OpenBtn},
        {m_pBtnPlayOrPause, &CLumivueDlg::On_PlayOrPause},
        {m_pBtnStop, &CLumivueDlg::On_Stop},
        {m_pBtnReversePlay, &CLumivueDlg::On_ReversePlay},
        {m_pBtnSyncPlay, &CLumivueDlg::On_SyncPlay},
        {m_pBtnFast, &CLumivueDlg::On_Fast},
        {m_pBtnSlow, &CLumivueDlg::On_Slow},
        {m_pBtnNextFrame, &CLumivueDlg::On_FrameForward},
        {m_pBtnLastFrame, &CLumivueDlg::On_FrameBackward},
        {m_pBtnMute, &CLumivueDlg::On_Mute},
        {m_pBtnPlaylistClose, &CLumivueDlg::On_ClosePlaylist},
        {m_pBtnListAdd, &CLumivueDlg::On_AddFiles},
        {m_pBtnListDelete, &CLumivueDlg::On_ShowPlaylistDelMenu},
        {m_pBtnPlayMode, &CLumivueDlg::On_ShowPlayModeMenu},
    };
    bool bAll = true;
    for (const auto &b : buttons) {
        if (!b.pBtn) {
            bAll = false;
            continue;
        }
        const auto pSlot = b.pSlot;
        connect(b.pBtn, &QPushButton::clicked, this, [this, pSlot] { (this->*pSlot)(); });
    }

    const struct {
        QAction *pAct;
        bool (CLumivueDlg::*pSlot)();
    } actions[] = {
        {m_pActSetting, &CLumivueDlg::On_ShowPlaySettingDlg},
        {m_pActAbout, &CLumivueDlg::On_ShowAboutDlg},
        {m_pActPartZoom, &CLumivueDlg::On_PartZoom},
        {m_pActCut, &CLumivueDlg::On_ShowFileCutDlg},
        {m_pActConvert, &CLumivueDlg::On_RightMenuFileConvertClick},
        {m_pActMerge, &CLumivueDlg::On_RightMenuFileMergeClick},
        {m_pActCapture, &CLumivueDlg::On_CapPic},
        {m_pActConCapture, &CLumivueDlg::On_ConCapPic},
        {m_pActFullScreen, &CLumivueDlg::On_FullScreen},
        {m_pActOpenFile, &CLumivueDlg::On_OpenFiles},
        {m_pActOpenFolder, &CLumivueDlg::On_OpenFolder},
        {m_pActOpenURL, &CLumivueDlg::On_OpenURL},
        {m_pActPlayOrPause, &CLumivueDlg::On_PlayOrPause},
        {m_pActStop, &CLumivueDlg::On_Stop},
        {m_pActReversePlay, &CLumivueDlg::On_ReversePlay},
        {m_pActFast, &CLumivueDlg::On_Fast},
        {m_pActSlow, &CLumivueDlg::On_Slow},
        {m_pActRestoreSpeed, &CLumivueDlg::On_RestoreCommonSpeed},
        {m_pActNextFrame, &CLumivueDlg::On_FrameForward},
        {m_pActLastFrame, &CLumivueDlg::On_FrameBackward},
        {m_pActGotoStart, &CLumivueDlg::On_GoToBegin},
        {m_pActGotoEnd, &CLumivueDlg::On_GoToEnd},
        {m_pActMute, &CLumivueDlg::On_Mute},
        {m_pActLocateTime, &CLumivueDlg::On_ShowTimeLocateDlg},
        {m_pActLocateFrame, &CLumivueDlg::On_ShowFrameLocateDlg},
        {m_pActSetA, &CLumivueDlg::On_SetABRepeatA},
        {m_pActSetB, &CLumivueDlg::On_SetABRepeatB},
        {m_pActCancelAB, &CLumivueDlg::On_CancelABRepeat},
        {m_pActColorAdjust, &CLumivueDlg::On_ShowColorAdjustDlg},
        {m_pActWatermark, &CLumivueDlg::On_ShowWatermarkDlg},
        {m_pActFileInfo, &CLumivueDlg::On_ShowFileInfoDlg},
        {m_pActDelSelFiles, &CLumivueDlg::On_DelSelFiles},
        {m_pActClearPlaylist, &CLumivueDlg::On_ClearPlaylist},
        {m_pActRemoveInvalid, &CLumivueDlg::On_ClearInvalidFiles},
        {m_pActOpenFileFolder, &CLumivueDlg::On_OpenCurFileFolder},
        {m_pActSetKey, &CLumivueDlg::On_ShowInputKeyDlg},
    };
    for (const auto &a : actions) {
        if (!a.pAct) {
            bAll = false;
            continue;
        }
        const auto pSlot = a.pSlot;
        connect(a.pAct, &QAction::triggered, this, [this, pSlot] { (this->*pSlot)(); });
    }

    const struct {
        QActionGroup *pGroup;
        bool (CLumivueDlg::*pSlot)(QAction *);
    } groups[] = {
        {m_pGroupLanguage, &CLumivueDlg::On_SwitchLanguage},
        {m_pGroupIVS, &CLumivueDlg::On_ShowIVSInfo},
        {m_pGroupThrowFrame, &CLumivueDlg::On_SwitchThrowFrame},
        {m_pGroupMotionFlow, &CLumivueDlg::On_SwitchMotionFlow},
        {m_pGroupRotate, &CLumivueDlg::On_SwitchImgRotate},
        {m_pGroupPlayMode, &CLumivueDlg::On_SwitchPlayMode},
        {m_pGroupPrecent, &CLumivueDlg::On_SwitchPlayWndPrecentMode},
        {m_pGroupTopMode, &CLumivueDlg::On_SwitchTopMode},
        {m_pGroupRatio, &CLumivueDlg::On_SwitchImageScaleMode},
        {m_pGroupLayout, &CLumivueDlg::On_SwitchLayoutMode},
    };
    for (const auto &g : groups) {
        if (!g.pGroup) {
            bAll = false;
            continue;
        }
        connect(g.pGroup, &QActionGroup::triggered, this, g.pSlot);
    }

    if (m_pSliderPlayProgress) {
        connect(m_pSliderPlayProgress, &CCustomSlider::Sig_ChangeValue, this, &CLumivueDlg::On_SetPlayProgress);
        connect(m_pSliderPlayProgress, &CCustomSlider::Sig_MousePress, this, &CLumivueDlg::On_PlayProgressSliderMousePress);
        connect(m_pSliderPlayProgress, &CCustomSlider::Sig_MouseRelease, this,
                &CLumivueDlg::On_PlayProgressSliderMouseRelease);
    }
    if (m_pSliderSound)
        connect(m_pSliderSound, &CCustomSlider::Sig_ChangeValue, this, &CLumivueDlg::On_SetVolume);
    if (m_pPlaylist) {
        connect(m_pPlaylist, &CPlaylist::Sig_OpenFileInSelectedWnd, this, &CLumivueDlg::On_OpenFileInSelWnd);
        connect(m_pPlaylist, &CPlaylist::Sig_ListRButtonDown, this, &CLumivueDlg::On_ShowPlaylistRightMenu);
        connect(m_pPlaylist, &CPlaylist::Sig_CloseFile, this, &CLumivueDlg::On_CloseByFilePath);
    }
    if (m_pDlgShow) {
        connect(m_pDlgShow, &CDlgShow::Sig_FileEnd, this, &CLumivueDlg::On_FilePlayEnd);
        connect(m_pDlgShow, &CDlgShow::Sig_ChangeSelWnd, this, &CLumivueDlg::On_ChangeSelectWnd);
        connect(m_pDlgShow, &CDlgShow::Sig_UpdateCtrlStatus, this, &CLumivueDlg::On_UpdateCtrlsState);
        connect(m_pDlgShow, &CDlgShow::Sig_FileRefCreated, this, &CLumivueDlg::On_FileRefCreated);
        connect(m_pDlgShow, &CDlgShow::Sig_MouseMoveEvent, this, &CLumivueDlg::On_DlgShowMouseMoveEvent);
        connect(m_pDlgShow, &CDlgShow::Sig_MousePressEvent, this, &CLumivueDlg::On_DlgShowMousePressEvent);
        connect(m_pDlgShow, &CDlgShow::Sig_TopLevelChanged, this, &CLumivueDlg::On_TopLevelChanged);
        connect(m_pDlgShow, &CDlgShow::Sig_KeyPressEvent, this, &CLumivueDlg::On_KeyPressEvent);
        if (m_pPlaylist)
            connect(m_pDlgShow, &CDlgShow::Sig_UpdateThumbnail, m_pPlaylist, &CPlaylist::On_UpdateThumbnail);
        connect(m_pDlgShow, &CDlgShow::Sig_DbClickPlayWnd, this, &CLumivueDlg::On_DbClickPlayWnd);
        connect(m_pDlgShow, &CDlgShow::Sig_OpenFiles, this, &CLumivueDlg::On_OpenFiles);
        connect(m_pDlgShow, &CDlgShow::Sig_OpenFolder, this, &CLumivueDlg::On_OpenFolder);
        connect(m_pDlgShow, &CDlgShow::Sig_OpenURL, this, &CLumivueDlg::On_OpenURL);
        connect(m_pDlgShow, &CDlgShow::Sig_NetStreamStartSound, this, &CLumivueDlg::On_NetStreamStartSound);
        connect(m_pDlgShow, &CDlgShow::Sig_NetStreamOpenFail, this, &CLumivueDlg::On_NetStreamOpenFail);
        connect(m_pDlgShow, &CDlgShow::Sig_OpenFinished, this, &CLumivueDlg::On_PlayWndOpenFinished);
        connect(m_pDlgShow, &CDlgShow::Sig_SyncGroupFormed, this, &CLumivueDlg::On_SyncGroupFormed);
        connect(m_pDlgShow, &CDlgShow::Sig_SyncPlayStartFinished, this, &CLumivueDlg::On_SyncPlayStartFinished);
    }
    connect(this, &CLumivueDlg::Sig_ShowAutoExpandWnd, this, &CLumivueDlg::On_ShowAutoExpandWnd);

    if (qApp) {
#ifndef QT_NO_SESSIONMANAGER
        connect(qApp, &QGuiApplication::commitDataRequest, this, &CLumivueDlg::On_CommitDataRequest);
#endif
        connect(qApp, &QCoreApplication::aboutToQuit, this, &CLumivueDlg::On_AboutToQuit);
    }
    return bAll && m_pPlaylist && m_pDlgShow;
}

// ---- Queries

int CLumivueDlg::GetSelWndIndex() const
{
    return m_pDlgShow ? m_pDlgShow->GetSelWndIndex() : 0;
}

int CLumivueDlg::GetSelWndPlayState() const
{
    return m_pDlgShow ? m_pDlgShow->GetCurPlayState() : 0;
}

bool CLumivueDlg::IsSyncPlay() const
{
    return m_pDlgShow && m_pDlgShow->IsSyncPlay();
}

unsigned CLumivueDlg::GetSelWndFileTime() const
{
    return m_pDlgShow ? m_pDlgShow->GetSelFileTime() : 0;
}

unsigned CLumivueDlg::GetSelWndPlayedTime() const
{
    return m_pDlgShow ? m_pDlgShow->GetSelPlayedTime() : 0;
}

bool CLumivueDlg::SetSelWndPlayTime(unsigned nSeconds)
{
    return m_pDlgShow && m_pDlgShow->SetTimePos(int(qMin<unsigned>(nSeconds, INT_MAX)));
}

QString CLumivueDlg::GetSelWndFilePath() const
{
    return m_pDlgShow ? m_pDlgShow->GetSelFilePath() : QString();
}

bool CLumivueDlg::IsFileCutWndVisible() const
{
    return m_pFileCutWidget && m_pFileCutWidget->isVisible();
}

bool CLumivueDlg::GetPlaylistFiles(QStringList &lstOut) const
{
    return m_pPlaylist && m_pPlaylist->GetLocalFiles(lstOut);
}

// ---- Helpers the feature files share

void CLumivueDlg::ShowNotice(const char *szKey, const QString &strDefault)
{
    CustomMessageBox::ShowMessage(this, LangText("IDS_Global_Information", QStringLiteral("Information")),
                                  LangText(szKey, strDefault), MsgBox_OK);
}

int CLumivueDlg::OpenWndCount(bool *pbAnyStream, bool bShownOnly) const
{
    int nOpen = 0;
    bool bAnyStream = false;
    const int nWnds = m_pDlgShow && bShownOnly ? std::min(m_pDlgShow->GetPlayWndNum(), int(CDlgShow::kMaxWnd)) : CDlgShow::kMaxWnd;
    for (int i = 0; m_pDlgShow && i < nWnds; ++i) {
        const int nState = m_pDlgShow->GetPlayState(i);
        if (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED)
            continue;
        ++nOpen;
        if (m_pDlgShow->GetSourceType(i) == SOURCE_TYPE_STREAM)
            bAnyStream = true;
    }
    if (pbAnyStream)
        *pbAnyStream = bAnyStream;
    return nOpen;
}

bool CLumivueDlg::AnyOpenWnd() const
{
    return OpenWndCount() > 0;
}

bool CLumivueDlg::OtherWndShows(int nWnd, const QString &strPath) const
{
    for (int i = 0; m_pDlgShow && i < CDlgShow::kMaxWnd; ++i) {
        if (i == nWnd)
            continue;
        const int nState = m_pDlgShow->GetPlayState(i);
        if ((nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED) && m_pDlgShow->GetFilePath(i) == strPath)
            return true;
    }
    return false;
}

void CLumivueDlg::ClearPlayProgress(const QString &strPath)
{
    if (!m_pPlaylist || strPath.isEmpty())
        return;
    PlayProgressMap mapProgress;
    mapProgress.insert(strPath, PLAY_PROGRESS_INFO{});
    m_pPlaylist->SetPlayProgress(mapProgress);
}

bool CLumivueDlg::IsSelNetStreamActive() const
{
    if (!m_pDlgShow)
        return false;
    const int nSel = m_pDlgShow->GetSelWndIndex();
    const int nState = m_pDlgShow->GetPlayState(nSel);
    return (nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED)
           && m_pDlgShow->GetSourceType(nSel) == SOURCE_TYPE_STREAM;
}

bool CLumivueDlg::SelCommandAllowed()
{
    if (!m_pDlgShow || IsFileCutWndVisible())
        return false;
    if (IsSelNetStreamActive()) {
        ShowNotice("IDS_MainWnd_UnSupportInOpenNetStream", QStringLiteral("The operation is not supported in open net stream."));
        return false;
    }
    const int nState = m_pDlgShow->GetCurPlayState();
    return nState != PLAY_STATE_IDLE && nState != PLAY_STATE_STOPPED;
}

void CLumivueDlg::ApplyTopModePlaying()
{
    const bool bWant = AnyOpenWnd();
    const bool bHas = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (bWant == bHas)
        return;
    setWindowFlag(Qt::WindowStaysOnTopHint, bWant);
    // Changing a window's flags hides it.
    show();
}
