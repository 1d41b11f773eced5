// CPlayWnd: construction, the port, opening a local file, stop, close, release and the state.
#include "playback/CPlayWnd.h"

#include "common/WorkerLink.h"
#include "playback/CPlayHelper.h"
#include "playback/CPlayWndHost.h"
#include "playback/CVideoSurface.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "ui/NonModalMessageBox.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cstring>


void RegisterPlayerTypes()
{
    qRegisterMetaType<OpenInfo>("OpenInfo");
    qRegisterMetaType<Item_FileInfo>("Item_FileInfo");
    qRegisterMetaType<WATERMARK_INFO>("WATERMARK_INFO");
    qRegisterMetaType<VIDEO_INFO>("VIDEO_INFO");
    qRegisterMetaType<PLAY_PROGRESS_INFO>("PLAY_PROGRESS_INFO");
}

namespace {

// Overwrites a key's bytes in a way the compiler keeps.
void WipeKeyBytes(void *p, size_t n)
{
    volatile unsigned char *pv = static_cast<volatile unsigned char *>(p);
    while (n--)
        *pv++ = 0;
}

// The program's end waits for the opens and the snapshots a while but not for ever: an open or a
// write stuck in the file system (a pipe, a network folder that is gone) must not keep the
// process alive.
constexpr int kExitWaitMs = 10000;

std::atomic<int> s_nOpenBoundMs{CPlayWnd::kOpenBoundMs};

} // namespace

// What the open worker and the file-index callback share with the window: the window lets go of
// it when it closes or replaces the file, and after that nothing of this open reaches the window.
// The port goes to the window with the result (handed over). The engine holds a plain pointer to
// it for the file-index callback, so it lives until the port it was registered on is closed: the
// window keeps it while it holds the port, the worker while the port is its own.
struct CPlayWnd::FileOpenLink : CWorkerLink<CPlayWnd>
{
    const int nPort;
    const quint32 nSerial;
    FileOpenLink(CPlayWnd *pOwner, int nPortNum, quint32 nOpenSerial)
        : CWorkerLink(pOwner), nPort(nPortNum), nSerial(nOpenSerial) {}
};

// The file opens in flight (one per window at most plus those abandoned and still running). Made
// on first use, after the engine's own tables, so it is waited for first.
CWorkerPool &CPlayWnd::OpenPool()
{
    static CWorkerPool s_pool(32, FileReadExitBound());
    return s_pool;
}

// One pool did the opens, the looks and the synchronous-start analyses once: split by owner, they
// keep its one wait at the end (a folder that hangs holds them all alike).
CExitBound &CPlayWnd::FileReadExitBound()
{
    static CExitBound s_bound(kExitWaitMs);
    return s_bound;
}

void CPlayWnd::SetOpenBoundMs(int nMs)
{
    s_nOpenBoundMs = nMs > 0 ? nMs : kOpenBoundMs;
}

int CPlayWnd::OpenBoundMs()
{
    return s_nOpenBoundMs.load();
}

// Snapshots being taken and written: a few at a time, the rest wait their turn.
CWorkerPool &CPlayWnd::SnapshotPool()
{
    static CWorkerPool s_pool(4, kExitWaitMs);
    return s_pool;
}

CPlayWnd::CPlayWnd(int nSubWndIndex, QWidget *parent)
    : QWidget(parent), m_nSubWndIndex(nSubWndIndex), m_pSnapshotLink(std::make_shared<CWorkerLink<CPlayWnd>>(this))
{
    RegisterPlayerTypes();
    m_pDlgShow = dynamic_cast<CPlayWndHost *>(parent);
    Init();
    setAcceptDrops(false);
    setMouseTracking(true);
}

CPlayWnd::~CPlayWnd()
{
    // The port goes before the child widgets: its play thread posts into m_pDisplayWnd until
    // Kestra_FreePort returns. A connect still in flight lets go of the window first.
    CloseNetStream();
    Release();
    // A snapshot still being written tells nobody.
    m_pSnapshotLink->Release();
}

bool CPlayWnd::Init()
{
    m_pDisplayWnd = SafeNew<CVideoSurface>(this);
    if (!m_pDisplayWnd)
        return false;
    m_pDisplayWnd->setObjectName("m_pDisplayWnd");
    m_pDisplayWnd->setStyleSheet("#m_pDisplayWnd{background-color: rgb(15, 15, 15);}");
    m_pDisplayWnd->setMouseTracking(true);
    // Mouse events belong to the play window (zoom drag, clicks, the grid's selection).
    m_pDisplayWnd->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pDisplayWnd->show();
    connect(this, &CPlayWnd::Sig_WidthHeightChange, this, &CPlayWnd::On_WidthHeightChange);
    connect(this, &CPlayWnd::Sig_NetStreamDisconnect, this, &CPlayWnd::On_NetStreamDisconnect);
    connect(this, &CPlayWnd::Sig_DelayDisplayInfoTimer, this, &CPlayWnd::On_DelayDisplayInfoTimer);
    connect(this, &CPlayWnd::Sig_NetStreamHeaderReady, this, &CPlayWnd::On_NetStreamHeaderReady);
    connect(this, &CPlayWnd::Sig_NetStreamError, this, &CPlayWnd::On_NetStreamError);
    connect(this, &CPlayWnd::Sig_FileEndReached, this, &CPlayWnd::On_FileEndReached);
    setAttribute(Qt::WA_OpaquePaintEvent);
    return true;
}

bool CPlayWnd::SetConCapThread(CConCapThread *pThread)
{
    m_pConCapThread = pThread;
    return true;
}

bool CPlayWnd::IsSyncPlay() const
{
    return m_pDlgShow && m_pDlgShow->IsSyncPlay();
}

bool CPlayWnd::IsSelectedWnd() const
{
    return !m_pDlgShow || m_pDlgShow->GetSelWndIndex() == m_nSubWndIndex;
}

bool CPlayWnd::TakePort()
{
    if (m_lPort != -1)
        return true;
    int nPort = -1;
    if (Kestra_GetPort(&nPort) != 1) {
        qDebug("CPlayWnd::TakePort() Kestra_GetPort Fail dwErr=%u", Kestra_GetLastError(-1));
        NonModalMessageBox::ShowMessage(nullptr, LangText("IDS_Global_Information", "Information"),
                                        LangText("IDS_PlayWnd_GetPortFail", "Get port fail!"));
        return false;
    }
    m_lPort = nPort;
    return true;
}

void CPlayWnd::RegisterCallbacks(bool bFile)
{
    Kestra_SetDisplayCallBackEx(m_lPort, &CPlayWnd::DisplayCallBack, this);
    Kestra_RegisterDrawFun(m_lPort, &CPlayWnd::DrawCallBack, this);
    if (bFile && m_pFileLink)
        Kestra_SetFileRefCallBack(m_lPort, &CPlayWnd::FileRefLinkCallBack, m_pFileLink.get());
    Kestra_SetCheckWatermarkCallBack(m_lPort, &CPlayWnd::WatermarkCallBack, this);
    Kestra_SetDecCallBackExMend(m_lPort, &CPlayWnd::DecCallBack, nullptr, 0, this);
    if (bFile)
        Kestra_SetFileEndCallback(m_lPort, &CPlayWnd::FileEndCallBack, this);
    Kestra_SetEncTypeChangeCallBack(m_lPort, &CPlayWnd::EncTypeChangeCallBack, this);
    // The sink reaches the engine before the first play, so a step or seek on a window that has
    // never played shows its frame.
    Kestra_SetDisplayRegion(m_lPort, 0, nullptr, m_pDisplayWnd->SinkHandle(), 0);
}

bool CPlayWnd::Open(OpenInfo *pOpenInfo)
{
    return OpenRequest(pOpenInfo, false);
}

bool CPlayWnd::BeginOpen(OpenInfo *pOpenInfo)
{
    return OpenRequest(pOpenInfo, true);
}

bool CPlayWnd::OpenRequest(OpenInfo *pOpenInfo, bool bFileOnWorker)
{
    if (!pOpenInfo)
        return false;
    Close();
    auto openFile = [&] {
        return bFileOnWorker ? BeginOpenFile(pOpenInfo->FilePath, pOpenInfo->DecryptKey)
                             : OpenFile(pOpenInfo->FilePath, pOpenInfo->DecryptKey);
    };
    switch (pOpenInfo->MediaType) {
    case MEDIA_TYPE_FILE:
        return openFile();
    case MEDIA_TYPE_STREAM:
        return OpenNetStream(pOpenInfo->FilePath, pOpenInfo->TransmitMode, pOpenInfo->Port);
    default:
        if (pOpenInfo->FilePath.contains("rtsp:", Qt::CaseInsensitive))
            return OpenNetStream(pOpenInfo->FilePath, pOpenInfo->TransmitMode, pOpenInfo->Port);
        return openFile();
    }
}

bool CPlayWnd::PrepareFileOpen(const QString &strPath, const QString &strKey)
{
    AbandonFileOpen();
    // The link of a file this port still has open is replaced below: no index callback through
    // it may still run (Kestra_CloseFile returns when none does).
    if (m_lPort != -1 && m_pFileLink)
        Kestra_CloseFile(m_lPort);
    if (!TakePort())
        return false;
    m_pFileLink = std::make_shared<FileOpenLink>(this, m_lPort, ++m_nFileOpenSerial);
    RegisterCallbacks(true);
    m_strFilePath = QDir::toNativeSeparators(strPath);
    m_strOpenRequestPath = strPath;
    if (!strKey.isEmpty())
        SetSecretKey(strKey);
    if (Kestra_SetStreamOpenMode(m_lPort, KESTRA_STREAM_FILE) != 1) {
        qDebug("Kestra_SetStreamOpenMode() STREAME_FILE Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
        return false;
    }
    return true;
}

void CPlayWnd::FinishFileOpen()
{
    Kestra_SkipErrorData(m_lPort, 0);
    ++m_nOpenSerial;
    m_nPlayState = PLAY_STATE_OPENED;
    m_nSourceType = SOURCE_TYPE_FILE;
}

bool CPlayWnd::OpenFile(QString strPath, QString strKey)
{
    if (!PrepareFileOpen(strPath, strKey))
        return false;
    const QByteArray baPath = QFile::encodeName(m_strFilePath);
    if (!CPlayHelper::IsRecordingPath(baPath) || Kestra_OpenFile(m_lPort, baPath.constData()) == 0) {
        qDebug("Kestra_OpenFile() Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
        Kestra_CloseFile(m_lPort);
        return false;
    }
    FinishFileOpen();
    return true;
}

int CPlayWnd::FileOpensInFlight()
{
    return OpenPool().InFlight(kWorkFileOpen);
}

bool CPlayWnd::BeginOpenFile(QString strPath, QString strKey)
{
    if (!PrepareFileOpen(strPath, strKey))
        return false;
    // The port is the worker's until its result is back: without a port every command of the
    // window is refused and calls nothing in the library, which is opening the file meanwhile.
    m_lPort = -1;
    m_bFileOpening = true;
    m_bOpenGivenUp = false;
    m_bPlayPending = false;
    m_bStopPending = false;
    ShowOpening(true);
    const QByteArray baPath = QFile::encodeName(m_strFilePath);
    m_pFileLink->Start(OpenPool(), kWorkFileOpen, [pLink = m_pFileLink, baPath] {
        // Only a regular file is read: a pipe or a device would hold the worker for ever, a folder
        // or a socket is no recording; all are refused at once. Asked here, not on the GUI thread:
        // on a network folder that hangs, the question hangs too (the bound ends it).
        const bool bNoFile = !CPlayHelper::IsRecordingPath(baPath);
        const bool bOpened = !bNoFile && Kestra_OpenFile(pLink->nPort, baPath.constData()) == 1;
        const unsigned int nError = bNoFile ? KESTRA_ERR_OPEN_FILE : bOpened ? 0 : Kestra_GetLastError(pLink->nPort);
        const quint32 nSerial = pLink->nSerial;
        // The port goes to the window with the result. The window moved on while the file
        // opened: nobody else will close this port.
        if (!pLink->Post([nSerial, bOpened, nError](CPlayWnd *pWnd) { pWnd->On_FileOpenDone(nSerial, bOpened, nError); }, true))
            Kestra_FreePort(pLink->nPort);
    });
    const quint32 nSerial = m_pFileLink->nSerial;
    // Bound to the window: dropped with it.
    QTimer::singleShot(s_nOpenBoundMs.load(), this, [this, nSerial] { GiveUpFileOpen(nSerial); });
    return true;
}

void CPlayWnd::GiveUpFileOpen(quint32 nFileOpenSerial)
{
    if (!m_bFileOpening || !m_pFileLink || m_pFileLink->nSerial != nFileOpenSerial)
        return;
    // The result on its way ends the open as usual. Otherwise the stuck worker keeps its thread
    // until its open returns, and the others do not wait behind it.
    if (!m_pFileLink->GiveUp())
        return;
    qDebug("CPlayWnd::GiveUpFileOpen() Kestra_OpenFile not back after %d ms m_nSubWndIndex=%d", s_nOpenBoundMs.load(),
           m_nSubWndIndex);
    const QString strRequest = m_strOpenRequestPath;
    AbandonFileOpen();
    m_nPlayState = PLAY_STATE_IDLE;
    m_nSourceType = SOURCE_TYPE_NONE;
    m_bOpenGivenUp = true;
    emit Sig_OpenFinished(m_nSubWndIndex, strRequest, false);
}

bool CPlayWnd::On_FileOpenDone(quint32 nFileOpenSerial, bool bOpened, unsigned int nError)
{
    if (!m_bFileOpening || !m_pFileLink || m_pFileLink->nSerial != nFileOpenSerial) {
        qDebug("CPlayWnd::On_FileOpenDone() stale result ignored m_nSubWndIndex=%d", m_nSubWndIndex);
        return false;
    }
    m_bFileOpening = false;
    ShowOpening(false);
    m_lPort = m_pFileLink->nPort;
    const QString strRequest = m_strOpenRequestPath;
    const bool bPlay = std::exchange(m_bPlayPending, false);
    const bool bStop = std::exchange(m_bStopPending, false);
    if (!bOpened) {
        qDebug("Kestra_OpenFile() Fail GetLastError()=%u", nError);
        Kestra_CloseFile(m_lPort);
        emit Sig_OpenFinished(m_nSubWndIndex, strRequest, false);
        return true;
    }
    FinishFileOpen();
    // A play asked after the stop starts the file from its stopped state.
    if (bStop)
        Stop();
    const bool bResult = !bPlay || PlayNotSync(false);
    emit Sig_OpenFinished(m_nSubWndIndex, strRequest, bResult);
    return true;
}

void CPlayWnd::AbandonFileOpen()
{
    if (!m_bFileOpening || !m_pFileLink)
        return;
    // Opened (or failed), but the result was still queued: the port is this window's to free;
    // both calls return at once. Otherwise the worker frees it when its open returns.
    if (m_pFileLink->Release() && Kestra_FreePort(m_pFileLink->nPort) == 0)
        qDebug("Kestra_FreePort() Fail GetLastError()=%u", Kestra_GetLastError(m_pFileLink->nPort));
    m_pFileLink.reset();
    m_bFileOpening = false;
    m_bPlayPending = false;
    m_bStopPending = false;
    m_strFilePath.clear();
    m_strOpenRequestPath.clear();
    m_strSecretKey.clear();
    ShowOpening(false);
}

void CPlayWnd::FileRefLinkCallBack(int nPort, void *pUser)
{
    if (auto *pLink = static_cast<FileOpenLink *>(pUser))
        pLink->WithOwner([nPort](CPlayWnd *pWnd) { FileRefCallBack(nPort, pWnd); });
}

void CPlayWnd::ShowOpening(bool bShow)
{
    if (!bShow) {
        if (m_pLabelConnecting && !m_pNetLink)
            m_pLabelConnecting->hide();
        return;
    }
    ShowBusyText(LangText("IDS_PlayWnd_Opening", "Opening..."));
}

void CPlayWnd::RetranslateBusyText()
{
    if (!m_pLabelConnecting || m_pLabelConnecting->isHidden())
        return;
    if (IsNetConnecting())
        ShowConnecting(true);
    else if (m_bFileOpening)
        ShowOpening(true);
}

bool CPlayWnd::SetSecretKey(QString strKey)
{
    if (m_lPort == -1 || strKey.size() > 16)
        return false;
    m_strSecretKey = strKey;
    char byBlock[16];
    std::memset(byBlock, 0, sizeof byBlock);
    bool bResult = false;
    if (CPlayHelper::GetKeyBlock(strKey, byBlock))
        bResult = Kestra_SetSecretKey(m_lPort, 1, byBlock, 128) == 1;
    // The block is the key in another form: it does not outlive the call, and is never logged.
    WipeKeyBytes(byBlock, sizeof byBlock);
    if (!bResult)
        qDebug("CPlayWnd::SetSecretKey() Kestra_SetSecretKey Fail dwErr=%u", Kestra_GetLastError(m_lPort));
    return bResult;
}

bool CPlayWnd::Stop()
{
    const int nState = m_nPlayState.load();
    // A stop while the file opens takes back the play asked with it, and the file, once open, is
    // stopped at its start as any stopped file is: a play then starts it.
    if (m_bFileOpening) {
        m_bPlayPending = false;
        m_bStopPending = true;
    }
    if (nState == PLAY_STATE_IDLE || nState == PLAY_STATE_STOPPED)
        return true;
    if (m_lPort == -1) {
        ResetPlayParam();
        m_nPlayState = PLAY_STATE_STOPPED;
        return false;
    }
    // The stream client first: it feeds the port from its own thread until NETROVA_Close returns.
    CloseNetStream();
    m_bPlayPending = false;
    // A file end or a stream's loss queued before this stop belongs to what played before it.
    ++m_nOpenSerial;
    if (Kestra_Stop(m_lPort) == 0)
        qDebug("Kestra_Stop() Fail deError=%u", Kestra_GetLastError(m_lPort));
    // The values go back to their defaults only now: until Kestra_Stop returned, a decode or
    // display callback could still write them (a frame size, a frame rate). The file stays open,
    // and so does its index.
    const bool bFileRef = m_bFileRefCreated.load();
    ResetPlayParam();
    m_bFileRefCreated = bFileRef;
    update();
    m_nPlayState = PLAY_STATE_STOPPED;
    return true;
}

bool CPlayWnd::Close()
{
    m_bClosePending = false;
    m_bOpenGivenUp = false;
    // Also a stopped window may be reconnecting: its client must not feed the next port.
    CloseNetStream();
    // The next file's pictures are no stream's thumbnail.
    m_bStreamThumbTaken = true;
    m_bPlayPending = false;
    m_bStreamHeaderIn = false;
    // An open still under way is let go of: the window is idle at once, the worker frees its port.
    if (m_bFileOpening) {
        AbandonFileOpen();
        m_nPlayState = PLAY_STATE_IDLE;
        m_nSourceType = SOURCE_TYPE_NONE;
        return true;
    }
    if (m_lPort == -1)
        return false;
    Stop();
    if (m_nSourceType == SOURCE_TYPE_FILE && Kestra_CloseFile(m_lPort) == 0)
        qDebug("Kestra_CloseFile() Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
    if (m_nSourceType == SOURCE_TYPE_STREAM && Kestra_CloseStream(m_lPort) == 0)
        qDebug("Kestra_CloseStream() Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
    ++m_nOpenSerial;
    const bool bFreed = FreePortUnlessHeld(m_lPort);
    if (!bFreed)
        qDebug("Kestra_FreePort() Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
    // After the engine's calls, when no callback of the port runs any more: the file's index
    // ("built") must not carry over to the next file, which would then step back and play in
    // reverse without the notice that asks for the index.
    m_bFileRefCreated = false;
    if (m_pFileLink)
        m_pFileLink->Release();
    m_pFileLink.reset();
    m_strFilePath.clear();
    m_bSyncGroup = false;
    m_nSourceType = SOURCE_TYPE_NONE;
    // The next port numbers its pictures from the start: pictures of this one, numbered higher,
    // would otherwise hide every picture of the next file.
    m_pDisplayWnd->Clear();
    if (!bFreed) {
        // The port is given up: the window stays stopped and without a port, never half open.
        m_lPort = -1;
        m_nPlayState = PLAY_STATE_STOPPED;
        return false;
    }
    m_lPort = -1;
    int nPort = -1;
    if (Kestra_GetPort(&nPort) != 1) {
        qDebug("Kestra_GetPort() Fail m_nSubWndIndex=%d", m_nSubWndIndex);
        m_nPlayState = PLAY_STATE_STOPPED;
        return false;
    }
    m_lPort = nPort;
    m_nPlayState = PLAY_STATE_IDLE;
    return true;
}

bool CPlayWnd::ResetPlayParam()
{
    m_nPlaySpeed = 0;
    m_bFileRefCreated = false;
    m_strSecretKey.clear();
    EnablePartZoom(false);
    if (m_bPartZoom) {   // the picture size could not be read: the zoom goes off all the same
        m_bPartZoom = false;
        ShowPartZoomCtrl(false);
    }
    m_pConCapJob.store(nullptr);
    m_bBackPlay = false;
    SetInfoText(QString(), false, QString());
    m_nSoundState = -1;
    m_nFrameWidth = 0;
    m_nFrameHeight = 0;
    m_nFrameRate = 0;
    m_nRenderPrivateFlags = 7;
    m_nThrowBFrameNum = 0;
    m_nMotionFlow = 0;
    m_nRotateAngle = -1;
    m_bRepeatASet = false;
    m_nRepeatAFrame = 0;
    m_bRepeatBSet = false;
    m_nRepeatBFrame = 0;
    if (m_pRepeatABTimer)
        m_pRepeatABTimer->stop();
    QMutexLocker lock(&m_mutexShared);
    std::memset(m_byWatermark, 0, sizeof m_byWatermark);
    return true;
}

bool CPlayWnd::Release()
{
    Close();
    if (m_lPort != -1) {
        if (!FreePortUnlessHeld(m_lPort))
            qDebug("CPlayWnd::Release() Kestra_FreePort Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
        m_lPort = -1;
    }
    m_pConCapJob.store(nullptr);
    m_pConCapRing.reset();   // queued frames keep the ring until they are written
    if (m_pRepeatABTimer) {
        m_pRepeatABTimer->stop();
        SafeDelete(m_pRepeatABTimer);
    }
    if (m_nZoomCtrlTimerId) {
        killTimer(m_nZoomCtrlTimerId);
        m_nZoomCtrlTimerId = 0;
    }
    if (m_pPartZoomWndContainer) {
        SafeDelete(m_pPartZoomWndContainer);   // takes the slider and both buttons with it
        m_pBtnPartZoomPlus = nullptr;
        m_pSliderPartZoom = nullptr;
        m_pBtnPartZoomMinus = nullptr;
    }
    return true;
}

// ---- Mouse and painting

void CPlayWnd::mousePressEvent(QMouseEvent *pEvent)
{
    emit Sig_LButtonClickPlayWnd(m_nSubWndIndex);
    if (pEvent->button() == Qt::LeftButton) {
        if (m_bPartZoom) {
            setCursor(Qt::OpenHandCursor);
            m_ptLastMouse = pEvent->position().toPoint();
            m_bZoomDragging = true;
        }
        ClickCaptureNotice(pEvent->position().toPoint());
    }
    emit Sig_MousePressEvent(pEvent);
}

void CPlayWnd::mouseReleaseEvent(QMouseEvent *pEvent)
{
    Q_UNUSED(pEvent);
    if (m_bZoomDragging) {
        m_bZoomDragging = false;
        setCursor(Qt::ArrowCursor);
    }
}

void CPlayWnd::mouseDoubleClickEvent(QMouseEvent *pEvent)
{
    if (pEvent->button() == Qt::LeftButton)
        emit Sig_DbClickPlayWnd(m_nSubWndIndex);
}

void CPlayWnd::mouseMoveEvent(QMouseEvent *pEvent)
{
    const int nState = m_nPlayState.load();
    if (m_bPartZoom && m_bZoomDragging && (nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED)) {
        const QPoint pt = pEvent->position().toPoint();
        m_nZoomCenterX += m_ptLastMouse.x() - pt.x();
        m_nZoomCenterY += m_ptLastMouse.y() - pt.y();
        SetDisplayRegion();
        m_ptLastMouse = pt;
        ShowPartZoomCtrl(true);
    }
    emit Sig_MouseMoveEvent(pEvent);
}

void CPlayWnd::paintEvent(QPaintEvent *pEvent)
{
    Q_UNUSED(pEvent);
    // Around the display label (any aspect but "fill", and a stopped window) the window is dark.
    if (m_nDisplayRatio != 0 || m_nPlayState.load() == PLAY_STATE_STOPPED) {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(15, 15, 15));
    }
}

void CPlayWnd::timerEvent(QTimerEvent *pEvent)
{
    const int nId = pEvent->timerId();
    if (nId == m_nInfoTimerId && nId != 0) {
        killTimer(m_nInfoTimerId);
        m_nInfoTimerId = 0;
        SetInfoText(QString(), false, QString());
        return;
    }
    if (nId == m_nZoomCtrlTimerId && nId != 0) {
        killTimer(m_nZoomCtrlTimerId);
        m_nZoomCtrlTimerId = 0;
        if (m_pPartZoomWndContainer)
            m_pPartZoomWndContainer->hide();
        return;
    }
    QWidget::timerEvent(pEvent);
}
