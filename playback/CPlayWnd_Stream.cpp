// CPlayWnd: network streams. One stream client per window; its data callback feeds the port on
// the client's thread (the header opens the stream in the library, the data goes into its
// buffer) and touches no widget. Playback starts on the GUI thread once the header has arrived.
//
// A loss or a header reported by the client arrives queued, possibly after the window has closed
// that stream and opened something else: each carries the open serial it was reported under and
// acts only on that stream.
#include "playback/CPlayWnd.h"

#include "Netrova.h"
#include "common/WorkerLink.h"
#include "playback/DownSample.h"
#include "playback/NetStreamText.h"
#include "playback/StreamUrl.h"
#include "ui/LangText.h"
#include "ui/NonModalMessageBox.h"

#include <QDebug>
#include <QLabel>
#include <QMutexLocker>

namespace {
constexpr int kThumbWidth = 96;
constexpr int kThumbHeight = 64;
constexpr int kThumbYuvBufSize = 12288;
constexpr int kThumbYuvSize = kThumbWidth * kThumbHeight * 3 / 2;   // 9216
constexpr int kThumbBmpBufSize = 30720;
constexpr unsigned kStreamBufSize = 6144000;
}

// What the client's callbacks and the connect worker share with the window: the window lets go
// of it when it closes or replaces the stream, and after that nothing of this connect reaches the
// window. A client that connected goes to the window with the result (handed over); one left
// behind is destroyed by whoever holds it last.
struct CPlayWnd::NetStreamLink : CWorkerLink<CPlayWnd>
{
    const int nClientId;
    const quint32 nConnectSerial;
    NetStreamLink(CPlayWnd *pOwner, int nId, quint32 nSerial) : CWorkerLink(pOwner), nClientId(nId), nConnectSerial(nSerial) {}
};

namespace {

// The connects in flight, one per window at most plus those abandoned and still timing out.
// The program's end waits for them all (each ends within the client's time-out), before the
// stream client's own tables go.
CWorkerPool &ConnectPool()
{
    static CWorkerPool s_pool(32, -1);
    return s_pool;
}

} // namespace

int CPlayWnd::NetConnectsInFlight()
{
    return ConnectPool().InFlight();
}

bool CPlayWnd::OpenNetStream(QString strUrl, int nTransmitMode, int nPort)
{
    if (!TakePort())
        return false;
    RegisterCallbacks(false);
    Kestra_SetStreamErrorCallBack(m_lPort, &CPlayWnd::StreamErrorCallBack, this);
    if (Kestra_SetStreamOpenMode(m_lPort, KESTRA_STREAM_REALTIME) != 1) {
        qDebug("Kestra_SetStreamOpenMode() STREAME_REALTIME Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
        Kestra_CloseStream(m_lPort);
        return false;
    }
    Kestra_SkipErrorData(m_lPort, 0);
    // The header may arrive before the connect's result: its notice must carry this open's serial.
    ++m_nOpenSerial;
    m_bStreamHeaderIn = false;
    m_bPlayPending = false;
    {
        QMutexLocker lock(&m_mutexShared);
        m_strStreamThumbUrl = strUrl;
    }
    if (!ConnectNetStream(strUrl, nTransmitMode, nPort)) {
        m_bStreamThumbTaken = true;
        return false;
    }
    m_strFilePath = strUrl;
    m_nTransmitMode = nTransmitMode;
    m_nNetPort = nPort;
    m_bStreamThumbTaken = false;
    m_nPlayState = PLAY_STATE_OPENED;
    m_nSourceType = SOURCE_TYPE_STREAM;
    return true;
}

bool CPlayWnd::ConnectNetStream(QString strUrl, int nTransmitMode, int nPort)
{
    CloseNetStream();
    const int nClientId = NETROVA_Create(strUrl.toUtf8().constData(), 0);
    if (nClientId == -1) {
        NonModalMessageBox::ShowMessage(nullptr, LangText("IDS_Global_Information", "Information"),
                                        LangText("IDS_NetStream_CreateConnectFail", "Create Conversation Fail!"));
        return false;
    }
    auto pLink = std::make_shared<NetStreamLink>(this, nClientId, ++m_nConnectSerial);
    NETROVA_SetTransmitMode(nClientId, nTransmitMode, StreamConnectPort(strUrl, nTransmitMode, nPort));
    NETROVA_SetMsgCallBack(nClientId, &CPlayWnd::NetStreamMsgCallBack, pLink.get());
    m_pNetLink = pLink;
    // The connect waits for the peer (up to the client's time-out, host-name lookup included):
    // never on the GUI thread. The result comes back queued, under this connect's serial.
    pLink->Start(ConnectPool(), 0, [pLink] {
        const int nResult = NETROVA_Open(pLink->nClientId, &CPlayWnd::NetStreamDataCallBack, pLink.get());
        const quint32 nSerial = pLink->nConnectSerial;
        const bool bConnected = nResult >= 0;
        // Failed, or the window moved on while connecting: nobody else will close this client.
        if (!pLink->Post([nSerial, nResult](CPlayWnd *pWnd) { pWnd->On_NetStreamConnected(nSerial, nResult); }, bConnected)
            || !bConnected)
            NETROVA_Destroy(pLink->nClientId);
    });
    ShowConnecting(true);
    return true;
}

bool CPlayWnd::On_NetStreamConnected(quint32 nConnectSerial, int nResult)
{
    if (!m_pNetLink || nConnectSerial != m_nConnectSerial) {
        qDebug("CPlayWnd::On_NetStreamConnected() stale result ignored m_nSubWndIndex=%d", m_nSubWndIndex);
        return false;
    }
    ShowConnecting(false);
    if (nResult >= 0) {
        m_nClientId = m_pNetLink->nClientId;
        emit Sig_UpdateCtrlStatus();
        return true;
    }
    // The worker has destroyed the client.
    m_pNetLink.reset();
    FailNetStream("NETROVA_Open Fail", unsigned(nResult),
                  NetStreamCodeText(nResult, LangText("IDS_NetStream_OpenConnectFail", "Open Conversation Fail!")));
    return true;
}

void CPlayWnd::StreamErrorCallBack(int nPort, unsigned int nError, void *pUser)
{
    Q_UNUSED(nPort);
    auto *pWnd = static_cast<CPlayWnd *>(pUser);
    if (pWnd)
        emit pWnd->Sig_NetStreamError(pWnd->m_nOpenSerial.load(), nError);
}

bool CPlayWnd::On_NetStreamError(quint32 nOpenSerial, unsigned int nError)
{
    // Queued: the window may have moved on (stopped, closed, another open) since.
    if (nOpenSerial != m_nOpenSerial.load() || m_nSourceType != SOURCE_TYPE_STREAM) {
        qDebug("CPlayWnd::On_NetStreamError() stale notice ignored m_nSubWndIndex=%d", m_nSubWndIndex);
        return false;
    }
    // A port's code, not the client's: the stream came, but cannot be shown.
    FailNetStream("the stream cannot be shown", nError, LangText("IDS_NetStream_OpenConnectFail", "Open Conversation Fail!"));
    return true;
}

void CPlayWnd::FailNetStream(const char *szWhy, unsigned int nCode, const QString &strText)
{
    const QString strUrl = m_strFilePath;
    qDebug("CPlayWnd: %s code=0x%x m_nSubWndIndex=%d url=%s", szWhy, nCode, m_nSubWndIndex,
           qPrintable(MaskStreamUrl(strUrl)));
    NonModalMessageBox::ShowMessage(nullptr, LangText("IDS_Global_Information", "Information"), strText);
    Close();
    emit Sig_NetStreamOpenFail(m_nSubWndIndex, strUrl);
    emit Sig_UpdateCtrlStatus();
}

void CPlayWnd::AbandonNetConnect()
{
    if (!m_pNetLink)
        return;
    // Connected, but the result was still queued: the client is this window's to destroy. Outside
    // the link's lock, which the client's receive thread takes until it is joined.
    if (m_pNetLink->Release())
        NETROVA_Destroy(m_pNetLink->nClientId);
    m_pNetLink.reset();
    ++m_nConnectSerial;
    ShowConnecting(false);
}

bool CPlayWnd::CloseNetStream()
{
    if (m_nClientId != -1) {
        // Returns only after the client's callbacks have finished: nothing feeds the port after it.
        NETROVA_Close(m_nClientId);
        NETROVA_Destroy(m_nClientId);
        m_nClientId = -1;
        m_pNetLink.reset();
    }
    AbandonNetConnect();
    return true;
}

void CPlayWnd::ShowConnecting(bool bShow)
{
    if (!bShow) {
        if (m_pLabelConnecting)
            m_pLabelConnecting->hide();
        return;
    }
    ShowBusyText(LangText("IDS_NetStream_Connecting", "Connecting..."));
}

void CPlayWnd::ShowBusyText(const QString &strText)
{
    if (!m_pLabelConnecting) {
        m_pLabelConnecting = SafeNew<QLabel>(this);
        if (!m_pLabelConnecting)
            return;
        m_pLabelConnecting->setObjectName(QStringLiteral("m_pLabelConnecting"));
        m_pLabelConnecting->setTextFormat(Qt::PlainText);
        m_pLabelConnecting->setAlignment(Qt::AlignCenter);
        m_pLabelConnecting->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_pLabelConnecting->setStyleSheet(QStringLiteral("color: rgb(200, 204, 206); background: transparent; font-size: 14px;"));
    }
    m_pLabelConnecting->setText(strText);
    m_pLabelConnecting->setGeometry(rect());
    m_pLabelConnecting->show();
    m_pLabelConnecting->raise();
}

void CPlayWnd::NetStreamDataCallBack(int nClient, int nDataType, char *pBuf, int nLen, void *pUser)
{
    Q_UNUSED(nClient);
    if (auto *pLink = static_cast<NetStreamLink *>(pUser))
        pLink->WithOwner([&](CPlayWnd *pWnd) { pWnd->InputNetStreamData(nDataType, pBuf, nLen); });
}

void CPlayWnd::NetStreamMsgCallBack(int nClient, int nMsgType, const char *szContent, int nValue, void *pUser)
{
    Q_UNUSED(nClient);
    if (auto *pLink = static_cast<NetStreamLink *>(pUser))
        pLink->WithOwner([&](CPlayWnd *pWnd) { pWnd->OnNetStreamMsg(nMsgType, szContent, nValue); });
}

bool CPlayWnd::InputNetStreamData(int nDataType, char *pBuf, int nLen)
{
    // m_lPort does not change while a client is held: Stop closes the client before anything
    // closes the stream or frees the port.
    switch (nDataType) {
    case 0: {
        if (m_lPort == -1)
            return false;
        KESTRA_STREAM_HEADER stHeader{1, nLen, reinterpret_cast<unsigned char *>(pBuf)};
        if (Kestra_OpenStreamAdvanced(m_lPort, 1, &stHeader, kStreamBufSize) != 1) {
            qDebug("CPlayWnd::InputNetStreamData() Kestra_OpenStreamAdvanced Fail GetLastError()=%u",
                   Kestra_GetLastError(m_lPort));
            return false;
        }
        Kestra_SkipErrorData(m_lPort, 0);
        m_bStreamHeaderIn = true;
        emit Sig_NetStreamHeaderReady(m_nOpenSerial.load());
        return true;
    }
    case 1:
    case 2:
    case 3:
        if (Kestra_InputData(m_lPort, reinterpret_cast<const unsigned char *>(pBuf), unsigned(std::max(0, nLen))) != 1) {
            static const char *const s_aszKind[] = {"videoData", "audioData", "textData"};
            qDebug("CPlayWnd::InputNetStreamData() Kestra_InputData %s Fail GetLastError()=%u m_nSubWndIndex=%d",
                   s_aszKind[nDataType - 1], Kestra_GetLastError(m_lPort), m_nSubWndIndex);
            return false;
        }
        return true;
    default:
        return true;
    }
}

bool CPlayWnd::OnNetStreamMsg(int nMsgType, const char *szContent, int nCause)
{
    Q_UNUSED(szContent);
    if (nMsgType == 1 || nMsgType == 2)
        emit Sig_NetStreamDisconnect(m_nOpenSerial.load(), nMsgType == 2 ? nCause : 0);
    return true;
}

bool CPlayWnd::On_NetStreamDisconnect(quint32 nOpenSerial, int nCause)
{
    if (nOpenSerial != m_nOpenSerial.load() || m_nSourceType != SOURCE_TYPE_STREAM) {
        qDebug("CPlayWnd::On_NetStreamDisconnect() stale notice ignored m_nSubWndIndex=%d", m_nSubWndIndex);
        return false;
    }
    qDebug("CPlayWnd: the stream was lost cause=0x%x m_nSubWndIndex=%d url=%s", unsigned(nCause), m_nSubWndIndex,
           qPrintable(MaskStreamUrl(m_strFilePath)));
    Close();
    emit Sig_UpdateCtrlStatus();
    NonModalMessageBox::ShowMessage(nullptr, LangText("IDS_Global_Information", "Information"), NetStreamLossText(nCause));
    return true;
}

bool CPlayWnd::On_NetStreamHeaderReady(quint32 nOpenSerial)
{
    if (nOpenSerial != m_nOpenSerial.load() || m_nSourceType != SOURCE_TYPE_STREAM) {
        qDebug("CPlayWnd::On_NetStreamHeaderReady() stale notice ignored m_nSubWndIndex=%d", m_nSubWndIndex);
        return false;
    }
    // Plays also when the play was asked before the header (the grid plays right after the open).
    m_bPlayPending = false;
    PlayNotSync(true);
    emit Sig_NetStreamStartSound(m_nSubWndIndex);
    emit Sig_UpdateCtrlStatus();
    return true;
}

void CPlayWnd::TakeStreamThumbnail(const char *pBuf, int nSize, const KESTRA_FRAME_INFO *pFrameInfo)
{
    // Once per open; a frame that fails leaves the flag for the next one.
    if (m_bStreamThumbTaken.load() || !pBuf || pFrameInfo->nWidth <= 0 || pFrameInfo->nHeight <= 0 ||
        qint64(nSize) < qint64(pFrameInfo->nWidth) * pFrameInfo->nHeight * 3 / 2)
        return;
    if (m_vecThumbYuvBuf.size() < size_t(kThumbYuvBufSize))
        m_vecThumbYuvBuf.resize(kThumbYuvBufSize);
    DownSmpParam param;
    param.pSrc = reinterpret_cast<const unsigned char *>(pBuf);
    param.nSrcWidth = pFrameInfo->nWidth;
    param.nSrcHeight = pFrameInfo->nHeight;
    param.pDst = m_vecThumbYuvBuf.data();
    param.nDstWidth = kThumbWidth;
    param.nDstHeight = kThumbHeight;
    if (CORVDS_DownSmpOneFrame(&param) != CORVDS_OK)
        return;
    if (m_vecThumbBmpBuf.size() < size_t(kThumbBmpBufSize))
        m_vecThumbBmpBuf.resize(kThumbBmpBufSize);
    int nBmpLen = 0;
    if (Kestra_ConvertToBmp(reinterpret_cast<const char *>(m_vecThumbYuvBuf.data()), kThumbYuvSize, kThumbWidth,
                            kThumbHeight, KESTRA_T_YV12, m_vecThumbBmpBuf.data(), int(m_vecThumbBmpBuf.size()),
                            &nBmpLen) != 1)
        return;
    QImage img;
    if (!img.loadFromData(m_vecThumbBmpBuf.data(), nBmpLen, "BMP"))
        return;
    if (m_bStreamThumbTaken.exchange(true))
        return;
    QString strUrl;
    {
        QMutexLocker lock(&m_mutexShared);
        strUrl = m_strStreamThumbUrl;
    }
    // No record: a stream entry keeps its own (the playlist takes only the picture).
    emit Sig_UpdateThumbnail(strUrl, img, Item_FileInfo());
}
