// One play window: a widget that holds one port of the playback library, shows a local file (or,
// later, a network stream) in its child label m_pDisplayWnd, keeps its PlayState and SourceType
// and reports to the grid by signals.
//
// Threads: every operation, slot, timer and mouse event runs on the GUI thread. The library calls
// back on its own threads (display, draw, decode, file index, file end, watermark); those callbacks
// only copy values (atomics, or under m_mutexShared) and emit signals, which reach this window's
// slots and the grid queued. No callback touches a widget or the language lookup.
//
// Feature files: CPlayWnd.cpp (ports, opening, state), CPlayWnd_Control.cpp (play control, seeking,
// A-B repeat), CPlayWnd_Picture.cpp (placement, zoom, rotation, colour, overlays, text, sound),
// CPlayWnd_Capture.cpp (snapshots, continuous capture), CPlayWnd_Callbacks.cpp (the library's
// callbacks), CPlayWnd_Stream.cpp (network streams).
#pragma once

#include "common/CWorkerPool.h"
#include "engine/playback/include/Kestra.h"
#include "playback/CConCapThread.h"
#include "playback/PlayerTypes.h"

#include <QMutex>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

class CPlayWndHost;
class CSkinButton;
class CVideoSurface;
template <class Owner>
class CWorkerLink;
class QLabel;
class QSlider;
class QTimer;

class CPlayWnd : public QWidget
{
    Q_OBJECT
public:
    CPlayWnd(int nSubWndIndex, QWidget *parent = nullptr);
    ~CPlayWnd() override;

    bool Init();
    bool SetConCapThread(CConCapThread *pThread);

    // ---- Ports, opening and state (CPlayWnd.cpp)
    // Opens on the calling thread: the file is probed and its decoder opened before it returns.
    bool Open(OpenInfo *pOpenInfo);
    bool OpenFile(QString strPath, QString strKey);
    // As Open, but a local file is opened on a worker: true when the open is under way (or, for a
    // stream, connecting). The window is idle and holds no port until the result is back; a play
    // asked meanwhile starts then. Sig_OpenFinished tells how it ended; a Close or another open
    // before that lets go of it, and nothing of it reaches the window again.
    bool BeginOpen(OpenInfo *pOpenInfo);
    bool BeginOpenFile(QString strPath, QString strKey);
    bool IsFileOpening() const { return m_bFileOpening; }
    // The last open was given up after the bound (Sig_OpenFinished told it failed); until the next.
    bool IsOpenGivenUp() const { return m_bOpenGivenUp; }
    // The busy text shown (opening, connecting) again in the current language.
    void RetranslateBusyText();
    // Opens still running on their workers, abandoned ones included.
    static int FileOpensInFlight();
    // The workers that open the windows' files. The program's end waits for them a while, not
    // for ever.
    static CWorkerPool &OpenPool();
    enum OpenPoolWork {
        kWorkFileOpen,    // a window's open
    };
    // The program's end waits for the opens and the other pools that read a file before its
    // open (the main window's looks, the grid's synchronous-start analysis) within this one
    // bound together, as long as for one pool.
    static CExitBound &FileReadExitBound();
    // An open that has not returned after this long (a file on a network folder that hangs) is
    // given up as failed; its worker is left to finish and frees its port then. The same bound
    // holds for the other work that reads a file (a drop's look, an entry's check, a synchronous
    // start's analysis). Tests shorten it.
    static constexpr int kOpenBoundMs = 20000;
    static void SetOpenBoundMs(int nMs);
    static int OpenBoundMs();
    bool Stop();
    bool Close();
    bool Release();
    bool ResetPlayParam();
    bool SetSecretKey(QString strKey);
    int GetPlayState() const { return m_nPlayState.load(); }
    int GetSourceType() const { return m_nSourceType; }
    int GetPort() const { return m_lPort; }
    QString GetFilePath() const { return m_strFilePath; }
    QString GetSecretKey() const { return m_strSecretKey; }
    bool IsFileRefCreated() const { return m_bFileRefCreated.load(); }
    // The frame size the decoder last reported; 0 x 0 once stopped.
    QSize GetFrameSize() const { return QSize(m_nFrameWidth.load(), m_nFrameHeight.load()); }
    int GetSubWndIndex() const { return m_nSubWndIndex; }
    // Rises with every open and close: a value carried by a queued signal that differs from it
    // belongs to a file that is no longer shown.
    quint32 GetOpenSerial() const { return m_nOpenSerial.load(); }
    CVideoSurface *GetDisplayWnd() const { return m_pDisplayWnd; }

    // ---- Network streams (CPlayWnd_Stream.cpp)
    bool OpenNetStream(QString strUrl, int nTransmitMode, int nPort);
    bool ConnectNetStream(QString strUrl, int nTransmitMode, int nPort);
    bool CloseNetStream();
    // The client's thread: a packet for the port, a message about the stream.
    bool InputNetStreamData(int nDataType, char *pBuf, int nLen);
    // nCause: the NETROVA_ERR_* cause of a loss (type 2), 0 for none.
    bool OnNetStreamMsg(int nMsgType, const char *szContent, int nCause = 0);
    int GetNetClientId() const { return m_nClientId; }
    // A stream's client is connecting on a worker: the window waits for its result (queued).
    bool IsNetConnecting() const { return m_pNetLink != nullptr && m_nClientId == -1; }
    // A play asked before the stream's header: it starts when the header has opened the stream.
    bool IsPlayPending() const { return m_bPlayPending; }
    // The grid has this window's close queued for a later turn: it counts as closed to the
    // grid's queries and commands, and any Close (the queued one, or that of a new open into
    // the window) ends the wait, so a queued close never reaches a file opened after it.
    void SetClosePending() { m_bClosePending = true; }
    bool IsClosePending() const { return m_bClosePending; }
    // Connects still running on their workers, abandoned ones included (each ends within the
    // client's time-out).
    static int NetConnectsInFlight();

    // ---- Play control, seeking and A-B repeat (CPlayWnd_Control.cpp)
    bool PlayNotSync(bool bForce);
    bool Pause();
    bool Fast();
    bool Slow();
    bool BackPlay(bool bReverse);
    bool ThrowBFrameNum(int n);
    int GetThrowBFrameNum() const { return m_nThrowBFrameNum; }
    bool FrameForward();
    bool FrameBackward();
    bool GoToStart();
    bool GoToEnd();
    bool SetFramePos(int nFrame);
    bool SetTimePos(int nSeconds);
    // A file playing or paused answers these from its port; otherwise (and for a stream) 0.
    int GetFileTime();
    int GetFileTotalFrames();
    int GetPlayedTime();
    int GetCurrentFrameNum();
    bool HasFilePosition() const;
    bool GetCurGlobalTime(KESTRA_SYSTEM_TIME *pGlobalTime);
    int GetPlaySpeed() const { return m_nPlaySpeed; }
    bool IsBackPlay() const { return m_bBackPlay; }
    bool SetSyncGroup(bool bJoin);
    bool IsSyncGroup() const { return m_bSyncGroup; }
    bool SetRepeatAPoint(unsigned int nFrame);
    bool SetRepeatBPoint(unsigned int nFrame);
    bool GetRepeatA(bool *pbSet, int *pnFrame);
    bool GetRepeatB(bool *pbSet, int *pnFrame);
    bool CancelRepeatAB();

    // ---- Picture, overlays and sound (CPlayWnd_Picture.cpp)
    bool SetDisplayRatio(int nMode);
    int GetDisplayRatio() const { return m_nDisplayRatio; }
    bool GetRatioPictureSize(int *pnWidth, int *pnHeight);
    bool SetDisplaySizeMode(unsigned int nMode);
    int GetDisplaySizeMode() const { return m_nDisplaySizeMode; }
    bool EnablePartZoom(bool bEnable);
    bool IsPartZoom() const { return m_bPartZoom.load(); }
    bool SetDisplayRegion();
    // The region last handed to the library (picture pixels, right and bottom exclusive) and the
    // zoom's centre and scale.
    KESTRA_RECT GetZoomRegion() const { return m_rcZoomRegion; }
    QPoint GetZoomCenter() const { return QPoint(m_nZoomCenterX, m_nZoomCenterY); }
    int GetZoomScale() const { return m_nZoomScale; }
    QWidget *GetPartZoomCtrl() const;
    // Partial zoom on at a scale and centre kept from before a stop (a replay of the same file).
    bool RestorePartZoom(int nScale, QPoint ptCenter);
    bool SetRotateAngle(int nAngle);
    int GetRotateAngle() const { return m_nRotateAngle; }
    bool SetColor(int nBrightness, int nContrast, int nSaturation, int nHue);
    bool RenderPrivateData(int nFlag, bool bOn);
    int GetRenderPrivateData() const { return m_nRenderPrivateFlags; }
    bool SetMotionFlow(int n);
    int GetMotionFlow() const { return m_nMotionFlow; }
    bool GetImageSize(int *pnWidth, int *pnHeight);
    bool GetWatermarkInfo(void *pBuf);
    bool GetVideoInfo(VIDEO_INFO *pInfo);
    bool EnableSound(bool bSound);
    bool SetVolume(bool bSound, int nVolume);
    int GetSoundState() const { return m_nSoundState; }
    // The text drawn on the video now (empty when none).
    QString GetInfoText() const;
    QString GetCapFilePath() const;

    // ---- Snapshots and continuous capture (CPlayWnd_Capture.cpp)
    // The snapshot of the picture shown: 1 when it is under way on its worker (the notice and
    // Sig_CapPicFinished follow), 0 refused (not playing or paused).
    int CapturePic(int nPicType, QString strDir);
    // The snapshot itself (the worker): 1 written, 0 failed, 2 not enough disk space, 3 the file
    // could not be written.
    static int CapPic(int nPort, int nPicType, QString strDir, QString strBaseName, QString *pstrPath);
    // Snapshots still being taken and written.
    static int SnapshotsInFlight();
    int SetConCap(bool bStart, int nMode, int nInterval, int nCount, QString strDir, int nPicType);
    // A capture runs exactly while its job is published; the display thread ends it by taking the
    // job back, so a new capture started meanwhile is never switched off by the old one.
    bool IsConCapturing() const { return m_pConCapJob.load() != nullptr; }
    bool PostConCapData(DisplayFrameInfo *pstDisplayInfo);
    bool ConCapPicFail();

    // Free bytes of the file system a capture folder lies on. Tests put a stand-in here to play a
    // full disk; the program keeps CPlayHelper::GetDiskFreeSpace.
    using DiskFreeSpaceFn = bool (*)(QString strPath, quint64 *pnFree);
    static void SetDiskFreeSpaceFn(DiskFreeSpaceFn fn);

signals:
    void Sig_DbClickPlayWnd(int nPlayWndIndex);
    void Sig_LButtonClickPlayWnd(int nPlayWndIndex);
    void Sig_FileEnd(int nPlayWndIndex);
    void Sig_FileRefCreated(int nPlayWndIndex);
    void Sig_WidthHeightChange();
    void Sig_MousePressEvent(QMouseEvent *ev);
    void Sig_MouseMoveEvent(QMouseEvent *ev);
    void Sig_UpdateCtrlStatus();
    void Sig_UpdateThumbnail(QString strFilePath, QImage imgThumbnail, Item_FileInfo stFileInfo);
    void Sig_NetStreamDisconnect(quint32 nOpenSerial, int nCause = 0);
    void Sig_NetStreamStartSound(int nWndIndex);
    void Sig_DelayDisplayInfoTimer(bool bEnable);
    void Sig_NetStreamHeaderReady(quint32 nOpenSerial);
    // The stream strUrl could not be connected, or connected but cannot be shown; the window has
    // closed it.
    void Sig_NetStreamOpenFail(int nWndIndex, QString strUrl);
    // From the library's demux thread: the stream opened as nOpenSerial cannot be shown.
    void Sig_NetStreamError(quint32 nOpenSerial, unsigned int nError);
    // From the library's threads to this window: the end of the file opened as nOpenSerial.
    void Sig_FileEndReached(quint32 nOpenSerial);
    // An open begun by BeginOpenFile has ended: opened (and playing, when a play was asked), or
    // not; strFilePath is the path as it was asked for.
    void Sig_OpenFinished(int nPlayWndIndex, QString strFilePath, bool bOpened);
    // A snapshot taken by CapturePic has been written (nResult 1) or has failed.
    void Sig_CapPicFinished(int nPlayWndIndex, int nResult, QString strPath);

public slots:
    bool On_WidthHeightChange();
    bool On_RepeatABTimer();
    bool On_PartZoomScaleChange(int nValue);
    bool On_PartZoomScalePlus();
    bool On_PartZoomScaleMinus();
    bool On_NetStreamDisconnect(quint32 nOpenSerial, int nCause = 0);
    bool On_DelayDisplayInfoTimer(bool bEnable);
    bool On_NetStreamHeaderReady(quint32 nOpenSerial);
    bool On_NetStreamError(quint32 nOpenSerial, unsigned int nError);
    bool On_FileEndReached(quint32 nOpenSerial);
    // Delivered from the workers (queued): NETROVA_Open's result for connect nConnectSerial,
    // Kestra_OpenFile's for open nFileOpenSerial, a snapshot's (CapPic's codes) taken under
    // nOpenSerial.
    bool On_NetStreamConnected(quint32 nConnectSerial, int nResult);
    bool On_FileOpenDone(quint32 nFileOpenSerial, bool bOpened, unsigned int nError);
    bool On_CapPicDone(quint32 nOpenSerial, int nResult, QString strPath);

protected:
    void timerEvent(QTimerEvent *pEvent) override;
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *pEvent) override;
    void mouseMoveEvent(QMouseEvent *pEvent) override;
    void wheelEvent(QWheelEvent *pEvent) override;
    void paintEvent(QPaintEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;

private:
    // CPlayWnd.cpp
    bool TakePort();
    void RegisterCallbacks(bool bFile);
    bool OpenRequest(OpenInfo *pOpenInfo, bool bFileOnWorker);
    // The steps of a file open before and after Kestra_OpenFile (GUI thread).
    bool PrepareFileOpen(const QString &strPath, const QString &strKey);
    void FinishFileOpen();
    // Lets go of the open in flight: its port is closed and freed by the worker (or here, when
    // the result is already on its way).
    void AbandonFileOpen();
    // The bound ran out with open nFileOpenSerial still under way: it ends as a failed open.
    void GiveUpFileOpen(quint32 nFileOpenSerial);
    void ShowOpening(bool bShow);
    static void FileRefLinkCallBack(int nPort, void *pUser);
    struct FileOpenLink;
    bool IsSyncPlay() const;
    bool IsSelectedWnd() const;
    // CPlayWnd_Picture.cpp
    bool CreatePartZoomCtrl();
    void ShowPartZoomCtrl(bool bShow);
    void PlaceDisplayWnd(int nWidth, int nHeight);
    void SetInfoText(const QString &strText, bool bClickable, const QString &strCapFilePath);
    void RestartInfoTimer();
    void DrawInfoText(KESTRA_PICTURE *pPicture);
    // CPlayWnd_Control.cpp
    void ShowSpeedText();
    // CPlayWnd_Capture.cpp
    void ClickCaptureNotice(const QPoint &pt);
    // Kestra_FreePort, or, while a snapshot worker reads the port, its freeing left to the worker.
    bool FreePortUnlessHeld(int nPort);
    // The port a snapshot worker reads its picture from. A window that closes the port while a
    // worker still holds it leaves the freeing to the last holder, so the number is not handed
    // to another file (whose picture the worker would take) before the worker is done.
    struct SnapshotPort
    {
        const int nPort;
        std::atomic<bool> bFreeWhenDone{false};
        explicit SnapshotPort(int n) : nPort(n) {}
        ~SnapshotPort();
    };
    static CWorkerPool &SnapshotPool();

    // CPlayWnd_Callbacks.cpp: the library's threads
    static void DisplayCallBack(KESTRA_DISPLAY_INFO *pInfo);
    static void DrawCallBack(int nPort, KESTRA_PICTURE *pDc, void *pUser);
    static void FileRefCallBack(int nPort, void *pUser);
    static void WatermarkCallBack(int nPort, KESTRA_WATERMARK_INFO *pInfo, void *pUser);
    static void DecCallBack(int nPort, char *pBuf, int nSize, KESTRA_FRAME_INFO *pFrameInfo, void *pUser);
    static void FileEndCallBack(int nPort, void *pUser);
    static void EncTypeChangeCallBack(int nPort, void *pUser);
    // CPlayWnd_Stream.cpp: the stream client's thread, and the decode thread's stream thumbnail.
    static void NetStreamDataCallBack(int nClient, int nDataType, char *pBuf, int nLen, void *pUser);
    static void NetStreamMsgCallBack(int nClient, int nMsgType, const char *szContent, int nValue, void *pUser);
    static void StreamErrorCallBack(int nPort, unsigned int nError, void *pUser);
    // Closes the stream that failed and tells the user; the grid marks its entry invalid.
    void FailNetStream(const char *szWhy, unsigned int nCode, const QString &strText);
    void TakeStreamThumbnail(const char *pBuf, int nSize, const KESTRA_FRAME_INFO *pFrameInfo);
    // Lets go of the connect in flight: its client is closed by the worker (or here, when the
    // result is already on its way) and none of its callbacks reaches this window again.
    void AbandonNetConnect();
    void ShowConnecting(bool bShow);
    // The label over the picture that says the window is busy (connecting, opening).
    void ShowBusyText(const QString &strText);
    struct NetStreamLink;

    // The continuous capture that the display thread carries out: made by SetConCap on the GUI
    // thread and published whole; after that its counters belong to the display thread.
    struct ConCapJob
    {
        int nMode = 0;
        int nInterval = 0;
        int nMaxCount = 100;
        int nPicType = 1;
        QString strDir;
        ConCapRingPtr pRing;
        int nCount = 0;           // pictures queued so far
        int nFrameCounter = -1;   // frames since the last capture (by frames)
        int nLastStamp = 0;       // stamp of the last captured frame (by time)
        // The folder's free space, asked at most once a second: statvfs on a network folder can
        // take long, and this runs on the display thread for every frame shown.
        qint64 nFreeAskedMs = -1;       // steady-clock milliseconds of the last question; -1 none
        quint64 nFreeBytes = 0;
    };
    static constexpr qint64 kFreeSpaceAskMs = 1000;
    // Display thread: ends pJob unless another capture has replaced it; leaves the notice.
    void EndConCapJob(const std::shared_ptr<ConCapJob> &pJob, int nNotice);

    int m_nSoundState = -1;
    std::atomic<bool> m_bPartZoom{false};
    int m_nZoomCenterX = 0, m_nZoomCenterY = 0;
    int m_nZoomScale = 100;
    int m_nZoomPicHeight = 0, m_nZoomPicWidth = 0;
    bool m_bZoomDragging = false;
    QPoint m_ptLastMouse;
    std::atomic<unsigned int> m_nRepeatAFrame{0};
    std::atomic<bool> m_bRepeatASet{false};
    std::atomic<unsigned int> m_nRepeatBFrame{0};
    std::atomic<bool> m_bRepeatBSet{false};
    QTimer *m_pRepeatABTimer = nullptr;
    QLabel *m_pPartZoomWndContainer = nullptr;
    CSkinButton *m_pBtnPartZoomPlus = nullptr;
    QSlider *m_pSliderPartZoom = nullptr;
    CSkinButton *m_pBtnPartZoomMinus = nullptr;
    int m_nZoomCtrlTimerId = 0;
    CPlayWndHost *m_pDlgShow = nullptr;
    CConCapThread *m_pConCapThread = nullptr;
    int m_lPort = -1;
    int m_nClientId = -1;
    int m_nSourceType = SOURCE_TYPE_NONE;
    QString m_strSecretKey;
    QString m_strFilePath;
    int m_nTransmitMode = 0, m_nNetPort = 0;
    // The client's callbacks reach the window through the link of the connect that made it.
    std::shared_ptr<NetStreamLink> m_pNetLink;
    quint32 m_nConnectSerial = 0;
    bool m_bPlayPending = false;
    bool m_bClosePending = false;
    std::atomic<bool> m_bStreamHeaderIn{false};   // the library has opened this open's stream
    QLabel *m_pLabelConnecting = nullptr;
    // The file open this window made last: the file-index callback reaches the window through it,
    // and while m_bFileOpening its worker holds the port (m_lPort is -1 meanwhile).
    std::shared_ptr<FileOpenLink> m_pFileLink;
    bool m_bFileOpening = false;
    bool m_bOpenGivenUp = false;
    bool m_bStopPending = false;   // a stop came while the file opened: it ends stopped
    quint32 m_nFileOpenSerial = 0;
    QString m_strOpenRequestPath;
    std::atomic<int> m_nPlayState{PLAY_STATE_IDLE};
    const int m_nSubWndIndex;
    unsigned char m_byWatermark[kWatermarkBufSize] = {};
    int m_nPictureWidth = 0, m_nPictureHeight = 0;
    std::shared_ptr<SnapshotPort> m_pSnapshotPort;
    // The snapshot workers' way back to the window; the window lets go of it when destroyed.
    std::shared_ptr<CWorkerLink<CPlayWnd>> m_pSnapshotLink;
    int m_nThrowBFrameNum = 0;
    int m_nMotionFlow = 0;
    int m_nRenderPrivateFlags = 7;
    int m_nPlaySpeed = 0;
    bool m_bSyncGroup = false;
    int m_nConCapMode = 0;
    int m_nConCapInterval = 0;
    int m_nConCapMaxCount = 100;
    QString m_strConCapDir = "C:";
    int m_nConCapPicType = 1;
    ConCapRingPtr m_pConCapRing;
    std::atomic<std::shared_ptr<ConCapJob>> m_pConCapJob;
    std::atomic<bool> m_bBackPlay{false};
    std::atomic<bool> m_bFileRefCreated{false};
    QString m_strInfoText;
    int m_nInfoTimerId = 0;
    std::atomic<int> m_nInfoTextHeight{0};
    std::atomic<bool> m_bInfoTextClickable{false};
    QString m_strCapFilePath;
    CVideoSurface *m_pDisplayWnd = nullptr;
    int m_nDisplayRatio = 1;
    std::atomic<int> m_nRotateAngle{-1};
    // The stream's thumbnail: taken once per open on the decode thread, which alone uses the two
    // buffers; the URL it is sent for is copied under m_mutexShared.
    std::atomic<bool> m_bStreamThumbTaken{true};
    std::vector<unsigned char> m_vecThumbYuvBuf, m_vecThumbBmpBuf;
    QString m_strStreamThumbUrl;
    int m_nDisplaySizeMode = 0;
    std::atomic<int> m_nFrameRate{0};
    std::atomic<int> m_nFrameWidth{0}, m_nFrameHeight{0};
    mutable QMutex m_mutexShared;   // guards m_byWatermark, m_strInfoText, m_strCapFilePath: one copy at a time
    std::atomic<bool> m_bZoomResetPending{false};
    std::atomic<int> m_nPendingNotice{0};   // 0 none, 1 capture completed, 2 no disk space
    std::atomic<quint32> m_nOpenSerial{0};
    KESTRA_RECT m_rcZoomRegion{0, 0, 0, 0};

    static std::atomic<DiskFreeSpaceFn> s_pfnDiskFreeSpace;
};
