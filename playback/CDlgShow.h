// The play area: sixteen play windows made at construction and kept for the grid's whole life,
// 1, 4, 9 or 16 of them laid out in a square, the selected one framed, the start page laid over
// the area while nothing plays in the one-window layout, the continuous-capture worker shared by
// all windows, and the state of synchronous play.
//
// The owner issues every play command here, to a window by index (0..15) or to the selected one,
// and hears back by signals. Everything runs on the GUI thread; the windows' signals that start
// on the library's threads arrive queued.
//
// Feature files: CDlgShow.cpp (windows, layout, selection, frames, start page, events),
// CDlgShow_Relay.cpp (queries and commands relayed to the windows), CDlgShow_Sync.cpp
// (synchronous play: leaving, position, seek), CDlgShow_SyncStart.cpp (its start).
#pragma once

#include "playback/CConCapThread.h"
#include "playback/CPlayWndHost.h"
#include "playback/PlayerTypes.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CDlgShowOwner;
class CPlayWnd;
class CWorkerPool;
class QGridLayout;
class QTimer;
class StartPageWnd;

class CDlgShow : public QWidget, public CPlayWndHost
{
    Q_OBJECT
public:
    static constexpr int kMaxWnd = 16;

    explicit CDlgShow(QWidget *parent = nullptr);
    ~CDlgShow() override;

    // ---- Set-up, layout and selection (CDlgShow.cpp)
    bool InitPlayWnds();
    // The owner must implement CDlgShowOwner; false (and no owner) otherwise.
    bool SetMainDlg(QObject *pMainDlg);
    bool SetPlayWndNum(int nNum);
    int GetPlayWndNum() const { return m_nPlayWndNum; }
    bool SwitchMaxSelWnd();
    bool IsMaxSelWnd() const { return m_bMaxSelWnd; }
    bool UpdateLayout();
    bool UpdateStartPageWnd();
    void RetranslateStartPage();
    // The busy texts of the windows (opening, connecting) in the current language.
    void RetranslateWnds();
    void SelectWndByGlobalPos(QPoint ptGlobal);
    int GetSelWndIndex() const override { return m_nSelWndIndex; }
    bool IsSyncPlay() const override { return m_bSyncPlay; }
    // The window of an index, null outside 0..15.
    CPlayWnd *GetPlayWnd(int nIndex) const;
    StartPageWnd *GetStartPageWnd() const { return m_pStartPageWnd; }
    CConCapThread *GetConCapThread() { return &m_ConCapThread; }

    // ---- Queries by index; outside 0..15 the "none" value (CDlgShow_Relay.cpp)
    int GetPlayState(int nIndex) const;
    int GetSourceType(int nIndex) const;
    // The window's stream client is still connecting.
    bool IsNetConnecting(int nIndex) const;
    // The window's file is still opening on its worker (OpenAndPlay); Sig_OpenFinished follows.
    bool IsFileOpening(int nIndex) const;
    // The window's last open did not return within the bound and was given up (a file that hangs).
    bool IsOpenGivenUp(int nIndex) const;
    QString GetFilePath(int nIndex) const;
    unsigned int GetPlayedTime(int nIndex) const;
    unsigned int GetFileTime(int nIndex) const;
    int GetRenderPrivateData(int nIndex) const;
    bool GetDisplayRatio(int nIndex, int *pnMode) const;
    bool GetRatioPictureSize(int nIndex, int *pnWidth, int *pnHeight) const;

    // ---- Queries on the selected window
    QString GetSelFilePath() const;
    unsigned int GetSelPlayedTime() const;
    unsigned int GetSelFileTime() const;
    int GetSelFileTotalFrames() const;
    int GetSelCurrentFrameNum() const;
    int GetSelThrowBFrameNum() const;
    int GetSelMotionFlow() const;
    int GetSelRotateAngle() const;
    bool IsSelConCapturing() const;
    bool IsSelBackPlay() const;
    bool IsSelPartZoom() const;
    bool IsSelFileRefCreated() const;
    bool GetSelWatermarkInfo(WATERMARK_INFO *pInfo) const;
    bool GetSelVideoInfo(VIDEO_INFO *pInfo) const;
    bool GetRepeatA(bool *pbSet, int *pnFrame) const;
    bool GetRepeatB(bool *pbSet, int *pnFrame) const;
    int GetCurPlayState() const;
    int GetPlaySpeed() const;

    // ---- Commands (CDlgShow_Relay.cpp). Those named single-window commands are refused (false,
    // nothing done) during synchronous play; pause, resume, stop, fast and slow act on all members.
    bool PlayOrPause();
    bool Resume();
    bool Play(int nIndex);
    bool Pause();
    bool Stop(int nIndex);
    bool SyncStop();
    bool OpenAndPlay(int nIndex, OpenInfo *pOpenInfo);
    bool CloseByFilePath(QString strFilePath);
    // Closes every window that shows one of the files, one window per turn of the event loop:
    // closing a playing window waits for its play thread, a few milliseconds each and tens on a
    // loaded machine. From the call on, those windows count as closed to the queries and
    // commands here (idle, no file) and to the start of synchronous play; a new open into one of
    // them takes its place. IsClosePending until the last has closed.
    bool CloseByFilePathsInTurns(const QStringList &lstPaths);
    bool IsClosePending() const;
    bool FrameForward();
    bool FrameBackward();
    bool Fast();
    bool Slow();
    bool SetFramePos(int nFrame);
    bool SetTimePos(int nSeconds);
    bool SetWndTimePos(int nIndex, int nSeconds);
    bool GoToStart();
    bool GoToEnd();
    bool BackPlay(bool bReverse);
    bool SetVolume(int nIndex, bool bSound, int nVolume);
    bool SetColor(int nBrightness, int nContrast, int nSaturation, int nHue);
    bool SetSelThrowBFrameNum(int n);
    bool SetSelMotionFlow(int n);
    bool SetSelRotateAngle(int nAngle);
    bool RenderPrivateData(int nIndex, int nFlag, bool bOn);
    bool SetDisplayRatio(int nIndex, int nMode);
    bool SetDisplaySizeMode(int nIndex, int nMode);
    bool EnableSelPartZoom(bool bEnable);
    // What the user set on a window's picture, which a stop resets: kept across a loop's stop and
    // replay of the same file. Colour is the main window's and applies to every window.
    struct PictureSettings
    {
        int nRotate = -1;
        int nOverlays = 7;
        bool bPartZoom = false;
        int nZoomScale = 0;
        QPoint ptZoomCenter;
    };
    bool GetPictureSettings(int nIndex, PictureSettings *pst) const;
    bool SetPictureSettings(int nIndex, const PictureSettings &st);
    bool SetRepeatAPoint();
    bool SetRepeatBPoint();
    bool CancelRepeatAB();
    int CapturePic(int nPicType, QString strDir);
    int SetConCap(bool bStart, int nMode, int nInterval, int nCount, QString strDir, int nPicType);

    // ---- Synchronous play (CDlgShow_Sync.cpp, CDlgShow_SyncStart.cpp)
    // While off, starts: false when refused at once (the message told the user); true when the
    // start is under way: the files are analysed and the windows reopened on workers, and
    // Sig_SyncPlayStartFinished tells how it ended. From then until that signal the grid counts
    // as in synchronous play (IsSyncPlay): single-window commands and opens are refused, the
    // group's commands, position and seek too, and SyncPlay (or SetSyncPlayMode(false)) calls
    // the start off. While on, leaves.
    bool SyncPlay();
    bool SetSyncPlayMode(bool bOn);
    bool IsSyncStarting() const { return m_pSyncStart != nullptr; }
    // The workers that read the recordings' times for a start (one at a time, plus those given up
    // and still running). The program's end waits for them within the bound of the windows' opens.
    static CWorkerPool &SyncTimesPool();
    // Appends the members to vecInfo (not cleared first) and copies both ranges.
    bool GetSyncPlayInfo(std::vector<SyncWndInfo> &vecInfo, FileTimeRange *pEarliest, FileTimeRange *pLatest) const;
    bool GetSyncPlayPrecent(double *pdPrecent, KESTRA_SYSTEM_TIME *pstTime);
    bool SetSyncPlayPrecent(double dPrecent);
    // Whether window nIndex still runs in the synchronous set.
    bool IsSyncWndPlaying(int nIndex) const;

signals:
    void Sig_FileEnd(int nPlayWndIndex);
    void Sig_ChangeSelWnd(int nPlayWndIndex);
    void Sig_UpdateCtrlStatus();
    void Sig_FileRefCreated(int nPlayWndIndex);
    void Sig_MousePressEvent(QMouseEvent *ev);
    void Sig_MouseMoveEvent(QMouseEvent *ev);
    void Sig_KeyPressEvent(QKeyEvent *ev);
    void Sig_DbClickPlayWnd(int nPlayWndIndex);
    void Sig_TopLevelChanged();
    void Sig_UpdateThumbnail(QString strFilePath, QImage imgThumbnail, Item_FileInfo stFileInfo);
    void Sig_OpenFiles();
    void Sig_OpenFolder();
    void Sig_OpenURL();
    void Sig_NetStreamStartSound(int nWndIndex);
    void Sig_NetStreamOpenFail(int nWndIndex, QString strUrl);
    void Sig_OpenFinished(int nPlayWndIndex, QString strFilePath, bool bOpened);
    void Sig_CapPicFinished(int nPlayWndIndex, int nResult, QString strPath);
    // A start of synchronous play that SyncPlay reported under way has ended: on with at least
    // two members, or off (refused, fewer than two rejoined, or called off).
    void Sig_SyncPlayStartFinished(bool bStarted);
    // The start's group is formed (GetSyncPlayInfo has it) and its members play two turns later,
    // when Sig_SyncPlayStartFinished(true) follows; the start can still be called off meanwhile.
    void Sig_SyncGroupFormed();

public slots:
    bool On_ChangeSelWnd(int nPlayWndIndex);
    bool On_DbClickPlayWnd(int nPlayWndIndex);
    bool On_FileEnd(int nPlayWndIndex);
    bool On_MousePressEvent(QMouseEvent *ev);
    bool On_MouseMoveEvent(QMouseEvent *ev);
    bool On_ConCapPicFail(int nSubWndIndex);
    // A window's open has ended: a start's reopen is taken here, any other open told to the owner.
    bool On_PlayWndOpenFinished(int nPlayWndIndex, QString strFilePath, bool bOpened);

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseMoveEvent(QMouseEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;
    void changeEvent(QEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;
    void paintEvent(QPaintEvent *pEvent) override;

private:
    void ConnectSignals();
    CPlayWnd *SelWnd() const { return LiveWnd(m_nSelWndIndex); }
    // A command of the selected window alone: refused in synchronous play, where the group moves
    // together; the controls follow its result.
    bool SelCommandOutsideSync(const std::function<bool(CPlayWnd &)> &fnCommand);
    // The window of an index unless its close is queued (null then, as outside 0..15).
    CPlayWnd *LiveWnd(int nIndex) const;
    // CDlgShow_Relay.cpp: the windows that show the file (or open it), and the close of one.
    std::vector<int> WndsShowingFile(const QString &strFilePath) const;
    void CloseWndOfFile(int nIndex);
    void QueueCloseStep();
    void RunCloseStep();
    // CDlgShow_SyncStart.cpp
    struct SyncStart;
    bool StartSyncPlay();
    // The analysis worker's result: the recordings' time ranges, one per member.
    struct SyncTimes
    {
        bool bOk = false;
        FileTimeRange stEarliest{}, stLatest{};
        QList<FileTimeRange> lstRanges;
    };
    // Delivered from the worker: the time ranges of start nStartSerial are in.
    bool On_SyncTimeRangeDone(quint32 nStartSerial, const SyncTimes &stTimes);
    // Gives the analysis up when it has read no further than nAnalysed recordings within the
    // bound of an open.
    void ArmSyncTimesBound(quint32 nStartSerial, int nAnalysed);
    // The analysis is in: the windows are reopened on workers, one per turn of the event loop.
    void ReopenSyncMembers();
    void ReopenNextSyncMember();
    // Every reopen has ended: the group is formed and its members play two turns later
    // (PlaySyncGroup), or the mode goes off at once.
    void FinishSyncStart();
    void PlaySyncGroup();
    // A window closed while the start was under way.
    void SyncStartWndClosed(int nIndex);
    // Calls the start off: the analysis is let go of, windows still reopening play alone once
    // open, those reopened leave the group and play on.
    // bPlayOn: the windows of the start play on alone; otherwise they are left to the caller.
    void CancelSyncStart(bool bPlayOn = true);
    // A stop during the start: called off, and its members stopped rather than left to play.
    bool StopSyncStart();
    // Lets go of the start's workers: nothing of them reaches the grid again.
    void AbandonSyncStart();
    // CDlgShow_Sync.cpp
    bool GetDayRange(KESTRA_SYSTEM_TIME *pStart, KESTRA_SYSTEM_TIME *pEnd) const;
    void SetSyncWndPlaying(int nIndex, bool bPlaying);
    // After a seek while playing, the members resume once each shows the frame it was sent to
    // (checked by m_pSeekResumeTimer), or after kSeekWaitMs in all. Meanwhile the group counts
    // as playing and its position is the one sought.
    struct SeekTarget
    {
        int nIndex;
        quint32 nOpenSerial;          // of the window's file when it was sent
        KESTRA_SYSTEM_TIME stStart;   // of its recording
        qint64 nMs;                   // after it
    };
    void CheckSeekResume();
    // Forgets a pending resume (the members stay where they are): true when one was pending.
    bool CancelSeekResume();
    bool IsSeekResumePending() const { return m_bSeekResumePending; }

    CPlayWnd *m_pPlayWnd[kMaxWnd] = {};
    int m_nPlayWndNum = 1;
    int m_nSelWndIndex = 0;
    bool m_bMaxSelWnd = false;
    bool m_bSyncPlay = false;
    bool m_bSyncWndPlaying[kMaxWnd] = {};
    std::vector<SyncWndInfo> m_vecSyncWndInfo;
    FileTimeRange m_stEarliestFileRange;
    FileTimeRange m_stLatestFileRange;
    StartPageWnd *m_pStartPageWnd = nullptr;
    QGridLayout *m_pGridLayout = nullptr;
    CDlgShowOwner *m_pMainDlg = nullptr;
    std::shared_ptr<SyncStart> m_pSyncStart;   // the start under way, if any
    quint32 m_nSyncStartSerial = 0;
    bool m_bSeekResumePending = false;
    bool m_bCloseStepQueued = false;
    std::vector<SeekTarget> m_vecSeekTargets;
    KESTRA_SYSTEM_TIME m_stSeekPosTime{};
    QElapsedTimer m_timerSeekResume;
    QTimer *m_pSeekResumeTimer = nullptr;
    CConCapThread m_ConCapThread;
};
