// The main window: a frameless dialog that owns the play-window grid and the playlist, routes
// every file and stream to a play window through one gate (OpenFileInWnd), carries the play
// commands, the player timer and the play-end policy, dispatches the hot keys, runs full screen,
// keeps the configuration (read once in Init, written once at a normal exit) and opens the
// player dialogs and the file tools.
//
// Everything here runs on the GUI thread. The grid's and the playlist's signals that start on
// the library's or the thumbnail worker's threads arrive queued.
//
// Feature files: CLumivueDlg.cpp (construction, Init, UnInit, the saved playlist, the
// connections, the queries), _UI.cpp (widget tree, styles), _Open.cpp (pickers, the gate, drag
// and drop), _Play.cpp (play commands, the player timer, the play-end policy, synchronous play),
// _HotKeys.cpp (hot keys, full screen, stay on top, window handling), _Menus.cpp, _Texts.cpp
// (control states, texts, language switch), _Commands.cpp (picture, capture, layout),
// _Dialogs.cpp (the player dialogs, the key prompt, the sync-play rulers), _Tools.cpp (the file
// tools and the tools and layout pop-ups).
#pragma once

#include "app/COpenQueue.h"
#include "config/CConfigParser.h"
#include "config/ConfigTypes.h"
#include "playback/CMainWndQuery.h"
#include "playback/PlayerTypes.h"

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QUrl>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class AutoExpandWnd;
class CCustomSlider;
class CDlgShow;
class CPlayerSetDlg;
class CPlaylist;
class CPlayWndLayoutMenu;
class CSkinButton;
class CToolsMenu;
class CWatermarkDlg;
template <class Owner>
class CWorkerLink;
class CWorkerPool;
class FileCutWidget;
class SyncPlayProgressDlg;
class SyncPlayProgressFullScreenDlg;
class QAction;
class QActionGroup;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QPropertyAnimation;
class QSessionManager;
class QShowEvent;
class QTimer;
class QVBoxLayout;
class TextLabel;

class CLumivueDlg : public QDialog, public CMainWndQuery
{
    Q_OBJECT
public:
    static constexpr int kMinWidth = 914;
    static constexpr int kMinHeight = 565;
    // The pickers return one path more than the playlist holds, so that choosing too many meets
    // the full playlist and its notice.
    static constexpr int kMaxPickCount = 201;

    explicit CLumivueDlg(QWidget *parent = nullptr);
    ~CLumivueDlg() override;

    // What the process sets for itself before the toolkit starts (the toolkit writes its caches
    // as it starts): a file-size limit is met like a full disk, the write failing with EFBIG and
    // its writer telling it, instead of SIGXFSZ ending the process with a half-written file and
    // the session's settings unsaved.
    static void PrepareProcess();

    // Where the configuration is read and written; empty (the default) means the program's own
    // location (config/ConfigLocation.h). Set before Init.
    void SetConfigPath(const QString &strPath) { m_strConfigPath = strPath; }

    // ---- Start-up and shutdown (CLumivueDlg.cpp)
    bool Init();
    bool RestorePlaylist();
    // The command line's arguments, after the program's name: each file joins the playlist and
    // the first ones open in the layout's windows; a folder stands for its files, listed as Open
    // Folder lists them.
    bool OpenCommandLine(const QStringList &lstArgs);
    bool UnInit();
    bool ReadConfig();
    bool WriteConfig();
    // Rebuilds the saved playlist from the windows and the playlist, then writes the file; a
    // failed write is told to the user when bTellFailure is set (the exit; not the session's end).
    bool SaveConfiguration(bool bTellFailure = false);
    const CONFIG_INFO &ConfigInfo() const { return m_stConfigInfo; }

    // ---- Queries (CLumivueDlg.cpp)
    int GetSelWndIndex() const override;
    int GetSelWndPlayState() const override;
    bool IsSyncPlay() const override;
    unsigned GetSelWndFileTime() const override;
    unsigned GetSelWndPlayedTime() const override;
    bool SetSelWndPlayTime(unsigned nSeconds) override;
    QString GetSelWndFilePath() const override;
    bool IsFileCutWndVisible() const override;
    bool GetPlaylistFiles(QStringList &lstOut) const override;
    // The selected window opens a file or has its entry checked, or a synchronous start is under
    // way: Stop is offered (CLumivueDlg_Play.cpp).
    bool StopsInBetween() const;

    // ---- Widget tree and styles (CLumivueDlg_UI.cpp)
    bool InitUI();
    bool InitStyle();
    bool InitLabelStyle();

    // ---- Menus (CLumivueDlg_Menus.cpp)
    bool InitMenu();
    bool InitMenuText();
    bool ShowPlayWndRightMenu();
    // Sets the play-window menu's states as a pop-up would, without showing it.
    bool UpdatePlayWndRightMenuState();

    // ---- Control states and texts (CLumivueDlg_Texts.cpp)
    bool UpdateCtrlsText();
    void ApplyLanguage();
    // A translated format filled at its first "%d" only; any other conversion stays as written.
    static QString FillNumberFormat(QString strFormat, int nValue);

    // ---- Pop-ups (CLumivueDlg_Tools.cpp)
    // Where a pop-up of size szPopup opens under a button that covers rcButton (global
    // coordinates) on a screen whose free area is rcAvail: centred under the button, pushed inside
    // the area at the left and right, and above the button when there is no room below it.
    static QPoint PopupPos(const QRect &rcButton, const QSize &szPopup, const QRect &rcAvail);

    // ---- Opening (CLumivueDlg_Open.cpp)
    bool GetOpenFileNames(QStringList &lstOut, int nMaxCount);
    bool GetFolderFiles(QStringList &lstOut, int nMaxCount);
    // Lists the files under a folder as the folder picker does.
    static bool ListFolderFiles(const QString &strDir, QStringList &lstOut, int nMaxCount);
    // Lists the files in the order given and opens the k-th in the k-th window of the layout. One
    // file is listed and handed to its window per turn of the event loop, the first at once
    // (when no earlier list is still going), so that a long list never holds the GUI thread.
    // A later list waits behind an earlier one; an open of another file into a window the list
    // has not reached yet (a later list's too) takes that window from it; clearing the playlist
    // drops what is left of it.
    bool OpenFileList(QStringList lstFiles);
    // Files of a list given to OpenFileList or Add Files, or entries of a drop of several, are
    // still waiting to be listed or opened (they go the same way, one per turn).
    bool IsListOpenPending() const { return !m_OpenQueue.IsEmpty(); }
    bool OpenFileInWnd(int nWnd, OpenInfo *pOpenInfo);
    // A drop whose files are still being looked at on a worker.
    bool IsDropPending() const { return m_OpenQueue.IsDropPending(); }
    // A playlist entry not yet classified, asked to open, whose file is being checked for
    // encryption on a worker (see OpenFileInSelWnd).
    bool IsEntryCheckPending() const { return m_OpenQueue.IsCheckPending(); }
    // The workers that read a file before its open: a drop's looks, the entries' checks (those
    // given up and still running too). The program's end waits for them within the bound of the
    // windows' opens.
    static CWorkerPool &FileLookPool();
    bool ShowGetDecryptKeyDlg(QMap<QString, QString> &mapPathToKey);

    // ---- Playing (CLumivueDlg_Play.cpp)
    bool StopPlayWnd(int nWnd);
    bool RePlayWnd(int nWnd);
    bool UpdateABRepeatMark();
    bool ShowSyncPlayProgress(bool bShow);
    // Restores, then maximises again, when maximised: the work area less the docked ruler.
    void RestoreMaximizedArea();
    int GetPlayMode() const { return m_nPlayMode; }
    void SetPlayMode(int nMode) { m_nPlayMode = nMode; }

    // ---- Hot keys, full screen, window handling (CLumivueDlg_HotKeys.cpp)
    // The index of the first configured hot key that equals the combination, -1 for none.
    int FindHotKey(int nCombo) const;
    static int KeyCombo(const QKeyEvent *pEvent);
    bool InitFullScreenAnimation();
    bool ShowFullScreenStatusBar(bool bShow);
    bool ShowFullScreenCtrlBar(bool bShow);
    bool ShowFullScreenSyncBar(bool bShow);
    bool SetTopMode(int nMode);
    int GetTopMode() const { return m_nTopMode; }
    bool IsFullScreen() const { return m_bFullScreen; }
    bool IsAppMaximized() const { return m_bAppMaximized; }
    bool IsMute() const { return m_bMute; }

    // ---- The parts of the window (buttons are found by their object names; the labels all carry
    // the name their style sheet selects)
    CDlgShow *DlgShow() const { return m_pDlgShow; }
    CPlaylist *Playlist() const { return m_pPlaylist; }
    TextLabel *LabelListTitle() const { return m_pLabelListTitle; }
    TextLabel *LabelPlayStatus() const { return m_pLabelPlayStatus; }
    TextLabel *LabelFileName() const { return m_pLabelFileName; }
    TextLabel *LabelFrame() const { return m_pLabelFrame; }
    TextLabel *LabelPlayedTime() const { return m_pLabelPlayedTime; }
    TextLabel *LabelTotalTime() const { return m_pLabelTotalTime; }
    CCustomSlider *SliderPlayProgress() const { return m_pSliderPlayProgress; }
    CCustomSlider *SliderSound() const { return m_pSliderSound; }
    QWidget *StatusBar() const { return m_pStatusBarContainer; }
    QWidget *CtrlBar() const { return m_pCtrlBarContainer; }
    QMenu *PlayWndRightMenu() const { return m_pPlayWndRightMenu; }

signals:
    void Sig_ShowAutoExpandWnd(int nFileNum, bool bIsHoverWnd);

public slots:
    bool On_Exit();

    // CLumivueDlg_Open.cpp
    bool On_OpenFiles();
    bool On_OpenFolder();
    bool On_AddFiles();
    bool On_OpenURL();
    // The playlist's double-click and On_PlayOrPause's own request.
    bool On_OpenFileInSelWnd(OpenInfo stOpenInfo);
    bool On_ShowAutoExpandWnd(int nFileNum, bool bIsHoverWnd);

    // CLumivueDlg_Play.cpp
    bool On_GoToBegin();
    bool On_GoToEnd();
    bool On_FrameForward();
    bool On_FrameBackward();
    bool On_Fast();
    bool On_Slow();
    bool On_RestoreCommonSpeed();
    bool On_ReversePlay();
    bool On_PlayOrPause() override;
    bool On_Stop();
    bool On_Mute();
    bool On_SetVolume(int nPos);
    bool On_NetStreamStartSound(int nWndIndex);
    bool On_NetStreamOpenFail(int nWndIndex, QString strUrl);
    // A file a window opened on its worker is open (and playing) or has failed.
    bool On_PlayWndOpenFinished(int nWnd, QString strFilePath, bool bOpened);
    bool On_ChangeSelectWnd(int nPlayWndIndex);
    bool On_FileRefCreated(int nPlayWndIndex);
    bool On_SetPlayProgress(int nPos);
    bool On_PlayProgressSliderMousePress();
    bool On_PlayProgressSliderMouseRelease();
    bool On_PlayLocate(int nMode, int nPos) override;
    bool On_SetABRepeatA();
    bool On_SetABRepeatB();
    bool On_CancelABRepeat();
    bool On_FilePlayEnd(int nPlayWndIndex);
    bool On_PlayerTimer();
    // Turns synchronous play off, or begins its start (or calls off one under way); the rulers
    // are shown when the grid has formed the group, before its members play.
    bool On_SyncPlay();
    bool On_SyncGroupFormed();
    bool On_SyncPlayStartFinished(bool bStarted);
    bool On_SyncPlayLocate(double dPrecent, KESTRA_SYSTEM_TIME stTime) override;

    // CLumivueDlg_HotKeys.cpp
    bool On_KeyPressEvent(QKeyEvent *ev);
    bool On_FullScreen();
    void On_FullScreenMouseDetectTimer();
    void On_FullScreenHideTimer();
    void On_TopLevelChanged();
    bool On_DbClickPlayWnd(int nPlayWndIndex);
    bool On_TopDisplay();
    bool On_SwitchTopMode(QAction *pAction);
    bool On_ShowMinimized();
    bool On_ShowMaximized();
    bool On_DlgShowMousePressEvent(QMouseEvent *ev);
    bool On_DlgShowMouseMoveEvent(QMouseEvent *ev);
    bool On_ShowHidePlaylist();
    bool On_ClosePlaylist();
    bool On_SwitchPlayWndPrecentMode(QAction *pAction);

    // CLumivueDlg_Menus.cpp
    bool On_ShowPlaylistRightMenu(QPoint ptMouseGlobalPos);
    bool On_ShowPlaylistDelMenu();
    bool On_ShowPlayModeMenu();

    // CLumivueDlg_Texts.cpp
    bool On_UpdateCtrlsState();

    // CLumivueDlg_Commands.cpp
    bool On_CapPic();
    bool On_ConCapPic();
    bool On_PartZoom();
    bool On_SwitchImgRotate(QAction *pAction);
    bool On_SwitchThrowFrame(QAction *pAction);
    bool On_SwitchMotionFlow(QAction *pAction);
    bool On_ShowIVSInfo(QAction *pAction);
    bool On_SwitchImageScaleMode(QAction *pAction);
    bool On_ChangePlayWndNum(int nWndNum);
    bool On_SwitchLayoutMode(QAction *pAction);

    // CLumivueDlg_Dialogs.cpp
    bool On_ShowPlaySettingDlg();
    bool On_ApplyPlayerSetting();
    bool On_ShowAboutDlg();
    bool On_ShowColorAdjustDlg();
    bool On_AdjustSelWndColor(int nBrightness, int nContrast, int nSaturation, int nHue);
    bool On_ShowTimeLocateDlg();
    bool On_ShowFrameLocateDlg();
    bool On_ShowWatermarkDlg();
    bool On_WatermarkTimer();
    bool On_ShowFileInfoDlg();
    bool On_ShowInputKeyDlg();
    bool On_ShowFileCutDlg();
    bool On_CloseFileCutDlg();
    bool On_ShowFileConvertDlg(bool bAddCurWndPlayFile);
    bool On_ShowFileMergeDlg(bool bAddCurWndPlayFile);
    bool On_RightMenuFileConvertClick();
    bool On_RightMenuFileMergeClick();
    bool On_ShowToolsDlg();
    bool On_ShowSelectMultiWndsDlg();
    bool On_ShowMainMenu();
    bool On_ShowOpenMenu_OpenBtn();
    bool On_PopOpenMenu(QPoint pt);
    bool On_ChangeLanguageCN_EN();
    bool On_SwitchLanguage(QAction *pAction);
    bool On_SwitchPlayMode(QAction *pAction);
    bool On_DelSelFiles();
    bool On_ClearPlaylist();
    bool On_ClearInvalidFiles();
    bool On_OpenCurFileFolder();
    bool On_CloseByFilePath(QString strFilePath);

    // Session end and the application's quit (CLumivueDlg.cpp): the settings are saved there too,
    // since a session manager may end the process before the event loop returns to main.
    void On_CommitDataRequest(QSessionManager &manager);
    void On_AboutToQuit();

protected:
    void keyPressEvent(QKeyEvent *pEvent) override;
    void closeEvent(QCloseEvent *pEvent) override;
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseMoveEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *pEvent) override;
    void moveEvent(QMoveEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;
    void showEvent(QShowEvent *pEvent) override;
    void dragEnterEvent(QDragEnterEvent *pEvent) override;
    void dragMoveEvent(QDragMoveEvent *pEvent) override;
    void dragLeaveEvent(QDragLeaveEvent *pEvent) override;
    void dropEvent(QDropEvent *pEvent) override;
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    // Close: true while queued pictures of continuous capture are still being written (the
    // close is refused meanwhile and comes again when they are).
    bool DrainCaptureBeforeExit();
    void On_CaptureDrained();
    bool InitConnect();
    bool OpenFileInSelWnd(OpenInfo *pOpenInfo);
    // What follows a successful open of strFilePath in window nWnd (sound, overlays, progress).
    void FinishOpenInWnd(int nWnd, const QString &strFilePath);
    // Play modes 2 and 4: the next entry after strFrom opens in window nWnd, whose strEnded ended.
    void AdvanceList(int nWnd, const QString &strEnded, const QString &strFrom, int nArrivals);
    // A command on the selected window that guards (a), (b) and (c) allow.
    bool SelCommandAllowed();
    bool IsSelNetStreamActive() const;
    // The layout button, its pop-up and the Layout entries follow this one rule.
    bool IsLayoutChangeAllowed() const;
    bool AnyOpenWnd() const;
    // With bShownOnly, only the windows of the layout: synchronous play gathers no window that
    // the user cannot see (one beyond a shrunk layout may play on unseen).
    int OpenWndCount(bool *pbAnyStream = nullptr, bool bShownOnly = false) const;
    // Takes the synchronous-play rulers down, as turning synchronous play off does.
    void HideSyncRulers();
    // Another window than nWnd that plays or is paused shows strPath.
    bool OtherWndShows(int nWnd, const QString &strPath) const;
    void ClearPlayProgress(const QString &strPath);
    void ApplyTopModePlaying();
    void ShowNotice(const char *szKey, const QString &strDefault);
    bool IsDroppable(const QUrl &url) const;
    // A drop waits for a worker to say what its local paths are (the files the library plays, the
    // links that are no recording, each folder's files by name), then is listed and opened
    // (FinishDrop). The position and the layout hint are those of the drop. A path whose look was
    // given up (it did not answer within the bound) is listed as invalid and not opened; the
    // paths after it are looked at by a worker of their own.
    struct DropRequest
    {
        QList<QUrl> lstUrls;
        QPoint ptGlobal;
        bool bOnHint = false;
        QSet<QString> setPlayable;
        QSet<QString> setLinks;
        QHash<QString, QStringList> mapFolders;
        QSet<QString> setGivenUp;
    };
    struct DropLook;
    // The local paths of the drop from nFrom on are looked at on a worker.
    void LookAtDrop(const DropRequest &stDrop, const QStringList &lstLocal, qsizetype nFrom);
    void FinishDrop(const DropRequest &stDrop);
    // The ways back from this window's workers (a drop's look, an entry's check), one per task so
    // that one given up is let go of alone; the window lets go of them when it goes.
    QList<std::shared_ptr<CWorkerLink<CLumivueDlg>>> m_lstWorkerLinks;
    // Runs fnWork on a worker; the function it returns runs on the GUI thread afterwards, unless
    // this window has gone by then. fnWork touches nothing of this window. When nothing is back
    // within the bound of a window's open (a file on a network folder that hangs), fnGivenUp runs
    // instead and the worker is left to finish; the bound starts again each time *pnSteps (the
    // worker's count of files done, when given) moves.
    void RunOnWorker(std::function<std::function<void()>()> fnWork, std::function<void()> fnGivenUp,
                     std::shared_ptr<const std::atomic<int>> pnSteps = nullptr);
    void ArmWorkerBound(const std::weak_ptr<CWorkerLink<CLumivueDlg>> &wpLink, const std::function<void()> &fnGivenUp,
                        const std::shared_ptr<const std::atomic<int>> &pnSteps, int nSteps);
    bool EndWorkerLink(const std::shared_ptr<CWorkerLink<CLumivueDlg>> &pLink);
    // An entry's check that did not answer within the bound: the open fails as a failed open does.
    void On_EntryCheckGivenUp(const COpenQueue::EntryCheck &stCheck);
    // The notice of a request refused while synchronous play or the cut panel is on (the pickers,
    // Open URL, the playlist's request); true when refused.
    bool RefuseOpenRequest();
    // Asks for the key of an encrypted entry; false when cancelled.
    bool AskEntryKey(OpenInfo *pOpenInfo);
    // An open of a listed local file failed without a key: when the file may be encrypted, its
    // encryption is looked at on a worker and its key asked for (then it opens in nWnd). True when
    // that was started.
    bool AskKeyAfterFailedOpen(int nWnd, const QString &strFilePath, const COpenQueue::ListAdvance &stAdvance = {});
    void On_EntryChecked(const COpenQueue::EntryCheck &stCheck);
    bool OpenCheckedEntry(const COpenQueue::EntryCheck &stCheck);
    void TakeUpEntryChecks();
    // The work of OpenFileList, Add Files, a drop of several entries and the saved playlist's
    // restore, and what each window waits for meanwhile.
    COpenQueue m_OpenQueue;
    // OpenFileList's work; without bOpen the files are only listed (Add Files).
    bool QueueFileList(const QStringList &lstFiles, bool bOpen);
    // The first step of a request runs at once unless a step is posted or running.
    void StartListSteps();
    void RunListStep();
    // Synchronous play ends when a window of it shows one of the files about to be closed.
    void EndSyncPlayShowing(const QStringList &lstPaths);
    void RunListFileStep(const COpenQueue::Step &stStep);
    void RunDropStep(const COpenQueue::Step &stStep);
    void QueueListStep();
    bool IsListFull(const COpenQueue::Step &stStep) const;
    // Lists every file still waiting (for a save), without opening any.
    void ListPendingEntries();
    // An entry as requested: a stream's or a file's, with its key.
    void AddRequestEntry(const OpenInfo &stRequest);
    int CountDroppable(const QList<QUrl> &lstUrls) const;
    void HideAutoExpandWnd();
    void PlacePopup(QWidget *pPopup, QWidget *pButton);
    QRect AvailableGeometry() const;
    QRect ScreenGeometry() const;
    void SetBarTopLevel(QWidget *pBar, bool bTopLevel);
    // CLumivueDlg_Dialogs.cpp: the kept dialogs' share of UnInit and of a language switch.
    void DeleteKeptDialogs();
    void RetranslateKeptDialogs();
    // The open-URL dialog: URL, transmit mode and port into the request; false when cancelled or
    // when the dialog cannot be had.
    bool RunInputURLDlg(OpenInfo *pOut);
    // The locate dialog by time (0) or by frame (1) over the selected window.
    bool RunLocateDlg(int nMode);
    // The two sync-play rulers, made ahead once the window first shows (one per idle turn of the
    // event loop), or together on first use if that has not happened yet; false when they cannot
    // be had.
    bool CreateSyncRulers();
    bool CreateDockedSyncRuler();
    bool CreateFullScreenSyncBar();
    void ScheduleSyncRulers();
    static void PrepareSyncRulerShow(QWidget *pRuler);
    void ResetSyncRulers();
    void SetSyncRulersInfo();
    void RedrawSyncRulers();
    void UpdateSyncRulersTime(double dPrecent, const KESTRA_SYSTEM_TIME &stTime);

    // ---- Non-widget members
    QPoint m_ptDragOffset;
    bool m_bDragging = false;
    bool m_bAppMaximized = false;
    QRect m_rcNormalGeometry;
    bool m_bFullScreen = false;
    QPropertyAnimation *m_pAnimStatusBarShow = nullptr;
    QPropertyAnimation *m_pAnimStatusBarHide = nullptr;
    QPropertyAnimation *m_pAnimCtrlBarShow = nullptr;
    QPropertyAnimation *m_pAnimCtrlBarHide = nullptr;
    QPropertyAnimation *m_pAnimSyncBarShow = nullptr;
    QPropertyAnimation *m_pAnimSyncBarHide = nullptr;
    QTimer *m_pFullScreenHideTimer = nullptr;
    QTimer *m_pFullScreenMouseDetectTimer = nullptr;
    bool m_bCursorOnBars = false;
    QLabel *m_pLabelRepeatA = nullptr;
    QLabel *m_pLabelRepeatB = nullptr;
    bool m_bMute = false;
    QString m_strLastOpenDir;
    int m_nPlayMode = PLAY_MODE_SINGLE;
    int m_nTopMode = TOP_MODE_NEVER;
    CPlayerSetDlg *m_pPlayerSetDlg = nullptr;
    CToolsMenu *m_pToolsMenu = nullptr;
    CPlayWndLayoutMenu *m_pLayoutMenu = nullptr;
    CWatermarkDlg *m_pWatermarkDlg = nullptr;
    FileCutWidget *m_pFileCutWidget = nullptr;
    SyncPlayProgressDlg *m_pSyncPlayProgressDlg = nullptr;
    SyncPlayProgressFullScreenDlg *m_pSyncPlayFullScreenDlg = nullptr;
    bool m_bSyncRulersScheduled = false;
    QTimer *m_pPlayerTimer = nullptr;
    CConfigParser m_ConfigParser;
    CONFIG_INFO m_stConfigInfo;
    AutoExpandWnd *m_pAutoExpandWnd = nullptr;
    int m_nBrightness = 64;
    int m_nContrast = 64;
    int m_nSaturation = 64;
    int m_nHue = 64;
    bool m_bPlaylistShown = true;
    bool m_bProgressSliderPressed = false;
    QString m_strConfigPath;
    bool m_bConfigSavedAtQuit = false;
    bool m_bUnInitDone = false;
    bool m_bCaptureDraining = false;   // the exit waits for the capture worker's last pictures
    int m_nStoredKeysNotOpened = 0;   // from ReadConfig, told once by RestorePlaylist

    // ---- Widgets (CLumivueDlg_UI.cpp)
    QVBoxLayout *m_pVLayoutMain = nullptr;
    QWidget *m_pTitleBarContainer = nullptr;
    TextLabel *m_pLabelAppTitle = nullptr;
    CSkinButton *m_pBtnLanguage = nullptr;
    CSkinButton *m_pBtnMainMenu = nullptr;
    CSkinButton *m_pBtnMin = nullptr;
    CSkinButton *m_pBtnMax = nullptr;
    CSkinButton *m_pBtnExit = nullptr;
    QHBoxLayout *m_pHLayoutMainClient = nullptr;
    QWidget *m_pPlaylistCtrlContainer = nullptr;
    QWidget *m_pListTitleContainer = nullptr;
    TextLabel *m_pLabelListTitle = nullptr;
    CSkinButton *m_pBtnPlaylistClose = nullptr;
    CPlaylist *m_pPlaylist = nullptr;
    QLabel *m_pLabelListBottomBorder = nullptr;
    QWidget *m_pListToolBarContainer = nullptr;
    CSkinButton *m_pBtnListAdd = nullptr;
    CSkinButton *m_pBtnListDelete = nullptr;
    CSkinButton *m_pBtnPlayMode = nullptr;
    QWidget *m_pMainWndContainer = nullptr;
    QVBoxLayout *m_pVLayoutMainWnd = nullptr;
    QWidget *m_pStatusBarContainer = nullptr;
    TextLabel *m_pLabelPlayStatus = nullptr;
    TextLabel *m_pLabelFileName = nullptr;
    TextLabel *m_pLabelFrame = nullptr;
    CSkinButton *m_pBtnPartZoom = nullptr;
    CSkinButton *m_pBtnFileCut = nullptr;
    CSkinButton *m_pBtnCapPic = nullptr;
    CSkinButton *m_pBtnConCapPic = nullptr;
    CSkinButton *m_pBtnTopMode = nullptr;
    CSkinButton *m_pBtnFullScreen = nullptr;
    CDlgShow *m_pDlgShow = nullptr;
    QWidget *m_pCtrlBarContainer = nullptr;
    QWidget *m_pProgressBarContainer = nullptr;
    TextLabel *m_pLabelPlayedTime = nullptr;
    CCustomSlider *m_pSliderPlayProgress = nullptr;
    TextLabel *m_pLabelTotalTime = nullptr;
    QWidget *m_pCtrlBtnsContainer = nullptr;
    CSkinButton *m_pBtnPlaylist = nullptr;
    CSkinButton *m_pBtnOpenFiles = nullptr;
    CSkinButton *m_pBtnTools = nullptr;
    CSkinButton *m_pBtnReversePlay = nullptr;
    CSkinButton *m_pBtnSlow = nullptr;
    CSkinButton *m_pBtnLastFrame = nullptr;
    CSkinButton *m_pBtnPlayOrPause = nullptr;
    CSkinButton *m_pBtnStop = nullptr;
    CSkinButton *m_pBtnNextFrame = nullptr;
    CSkinButton *m_pBtnFast = nullptr;
    CSkinButton *m_pBtnSyncPlay = nullptr;
    CSkinButton *m_pBtnMute = nullptr;
    CCustomSlider *m_pSliderSound = nullptr;
    CSkinButton *m_pBtnLayout = nullptr;

    // ---- Menus (CLumivueDlg_Menus.cpp)
    QMenu *m_pMainMenu = nullptr;
    QMenu *m_pOpenMenu = nullptr;
    QMenu *m_pLanguageMenu = nullptr;
    QMenu *m_pPlaylistRightMenu = nullptr;
    QMenu *m_pPlaylistDelMenu = nullptr;
    QMenu *m_pPlayModeMenu = nullptr;
    QMenu *m_pPlayWndRightMenu = nullptr;
    QMenu *m_pTopMenu = nullptr;
    QMenu *m_pPlayCtrlMenu = nullptr;
    QMenu *m_pThrowFrameMenu = nullptr;
    QMenu *m_pMotionFlowMenu = nullptr;
    QMenu *m_pABRepeatMenu = nullptr;
    QMenu *m_pImageCtrlMenu = nullptr;
    QMenu *m_pRotateMenu = nullptr;
    QMenu *m_pIVSMenu = nullptr;
    QMenu *m_pRatioMenu = nullptr;
    QMenu *m_pPrecentMenu = nullptr;
    QMenu *m_pLayoutModeMenu = nullptr;
    QActionGroup *m_pGroupLanguage = nullptr;
    QActionGroup *m_pGroupPlayMode = nullptr;
    QActionGroup *m_pGroupTopMode = nullptr;
    QActionGroup *m_pGroupRatio = nullptr;
    QActionGroup *m_pGroupLayout = nullptr;
    QActionGroup *m_pGroupThrowFrame = nullptr;
    QActionGroup *m_pGroupMotionFlow = nullptr;
    QActionGroup *m_pGroupRotate = nullptr;
    QActionGroup *m_pGroupPrecent = nullptr;
    QActionGroup *m_pGroupIVS = nullptr;
    // Plain entries, by what they trigger.
    QAction *m_pActOpenFile = nullptr;
    QAction *m_pActOpenFolder = nullptr;
    QAction *m_pActOpenURL = nullptr;
    QAction *m_pActLangEnglish = nullptr;
    QAction *m_pActLangChinese = nullptr;
    QAction *m_pActSetting = nullptr;
    QAction *m_pActAbout = nullptr;
    QAction *m_pActPlayOrPause = nullptr;
    QAction *m_pActDelSelFiles = nullptr;
    QAction *m_pActRemoveInvalid = nullptr;
    QAction *m_pActClearPlaylist = nullptr;
    QAction *m_pActOpenFileFolder = nullptr;
    QAction *m_pActSetKey = nullptr;
    QAction *m_pActSinglePlay = nullptr;
    QAction *m_pActListPlay = nullptr;
    QAction *m_pActSingleRepeat = nullptr;
    QAction *m_pActListRepeat = nullptr;
    QAction *m_pActFullScreen = nullptr;
    QAction *m_pActTopPlaying = nullptr;
    QAction *m_pActTopNever = nullptr;
    QAction *m_pActTopAlways = nullptr;
    QAction *m_pActStop = nullptr;
    QAction *m_pActReversePlay = nullptr;
    QAction *m_pActLocateTime = nullptr;
    QAction *m_pActLocateFrame = nullptr;
    QAction *m_pActNextFrame = nullptr;
    QAction *m_pActLastFrame = nullptr;
    QAction *m_pActFast = nullptr;
    QAction *m_pActSlow = nullptr;
    QAction *m_pActRestoreSpeed = nullptr;
    QAction *m_pActGotoStart = nullptr;
    QAction *m_pActGotoEnd = nullptr;
    QAction *m_pActThrow0 = nullptr;
    QAction *m_pActThrow1 = nullptr;
    QAction *m_pActThrow2 = nullptr;
    QAction *m_pActFlowNo = nullptr;
    QAction *m_pActFlowCPU = nullptr;
    QAction *m_pActFlowGPU = nullptr;
    QAction *m_pActSetA = nullptr;
    QAction *m_pActSetB = nullptr;
    QAction *m_pActCancelAB = nullptr;
    QAction *m_pActMute = nullptr;
    QAction *m_pActTurn0 = nullptr;
    QAction *m_pActTurnLeft90 = nullptr;
    QAction *m_pActTurnRight90 = nullptr;
    QAction *m_pActTurn180 = nullptr;
    QAction *m_pActColorAdjust = nullptr;
    QAction *m_pActWatermark = nullptr;
    QAction *m_pActIVSIntel = nullptr;
    QAction *m_pActIVSMD = nullptr;
    QAction *m_pActIVSPos = nullptr;
    QAction *m_pActRatioOriginal = nullptr;
    QAction *m_pActRatio4_3 = nullptr;
    QAction *m_pActRatio16_9 = nullptr;
    QAction *m_pActRatioCovered = nullptr;
    QAction *m_pActDoubleSize = nullptr;
    QAction *m_pActNormalSize = nullptr;
    QAction *m_pActHalfSize = nullptr;
    QAction *m_pActQuarterSize = nullptr;
    QAction *m_pActLayout1 = nullptr;
    QAction *m_pActLayout4 = nullptr;
    QAction *m_pActLayout9 = nullptr;
    QAction *m_pActLayout16 = nullptr;
    QAction *m_pActCapture = nullptr;
    QAction *m_pActConCapture = nullptr;
    QAction *m_pActPartZoom = nullptr;
    QAction *m_pActCut = nullptr;
    QAction *m_pActConvert = nullptr;
    QAction *m_pActMerge = nullptr;
    QAction *m_pActFileInfo = nullptr;
};
