// CPlayWnd: network streams. One stream client per window; its data callback feeds the port on
// the client's thread (the header opens the stream in the library, the data goes into its
// buffer) and touches no widget. Playback starts on the GUI thread once the header has arrived.
//
// A loss or a header reported by the client arrives queued, possibly after the window has closed
// that stream and opened something else: each carries the open serial it was reported under and
// acts only on that stream.
#include "playback/CPlayWnd.h"

#include "Netrova.h"
#include "playback/DownSample.h"
#include "ui/LangText.h"
#include "ui/NonModalMessageBox.h"

#include <QDebug>
#include <QMutexLocker>

namespace {
constexpr int kThumbWidth = 96;
constexpr int kThumbHeight = 64;
constexpr int kThumbYuvBufSize = 12288;
constexpr int kThumbYuvSize = kThumbWidth * kThumbHeight * 3 / 2;   // 9216
constexpr int kThumbBmpBufSize = 30720;
constexpr unsigned kStreamBufSize = 6144000;
}

bool CPlayWnd::OpenNetStream(QString strUrl, int nTransmitMode, int nPort)
{
    if (!TakePort())
        return false;
    RegisterCallbacks(false);
    if (Kestra_SetStreamOpenMode(m_lPort, KESTRA_STREAM_REALTIME) != 1) {
        qDebug("Kestra_SetStreamOpenMode() STREAME_REALTIME Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
        Kestra_CloseStream(m_lPort);
        return false;
    }
    Kestra_SkipErrorData(m_lPort, 0);
    // The header may arrive before ConnectNetStream returns: its notice must carry this open's serial.
    ++m_nOpenSerial;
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
    if (m_nClientId != -1) {
        NETROVA_Destroy(m_nClientId);
        m_nClientId = -1;
    }
    m_nClientId = NETROVA_Create(strUrl.toUtf8().constData(), 0);
    if (m_nClientId == -1) {
        NonModalMessageBox::ShowMessage(nullptr, LangText("IDS_Global_Information", "Information"),
                                        LangText("IDS_NetStream_CreateConnectFail", "Create Conversation Fail!"));
        NETROVA_Close(m_nClientId);
        NETROVA_Destroy(m_nClientId);
        return false;
    }
    NETROVA_SetTransmitMode(m_nClientId, nTransmitMode, nPort);
    NETROVA_SetMsgCallBack(m_nClientId, &CPlayWnd::NetStreamMsgCallBack, this);
    if (NETROVA_Open(m_nClientId, &CPlayWnd::NetStreamDataCallBack, this) >= 0)
        return true;
    NonModalMessageBox::ShowMessage(nullptr, LangText("IDS_Global_Information", "Information"),
                                    LangText("IDS_NetStream_OpenConnectFail", "Open Conversation Fail!"));
    NETROVA_Close(m_nClientId);
    NETROVA_Destroy(m_nClientId);
    m_nClientId = -1;
    return false;
}

bool CPlayWnd::CloseNetStream()
{
    if (m_nClientId != -1) {
        // Returns only after the client's callbacks have finished: nothing feeds the port after it.
        NETROVA_Close(m_nClientId);
        NETROVA_Destroy(m_nClientId);
        m_nClientId = -1;
    }
    return true;
}

void CPlayWnd::NetStreamDataCallBack(int nClient, int nDataType, char *pBuf, int nLen, void *pUser)
{
    Q_UNUSED(nClient);
    if (pUser)
        static_cast<CPlayWnd *>(pUser)->InputNetStreamData(nDataType, pBuf, nLen);
}

void CPlayWnd::NetStreamMsgCallBack(int nClient, int nMsgType, const char *szContent, int nValue, void *pUser)
{
    Q_UNUSED(nClient);
    Q_UNUSED(nValue);
    if (pUser)
        static_cast<CPlayWnd *>(pUser)->OnNetStreamMsg(nMsgType, szContent);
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

bool CPlayWnd::OnNetStreamMsg(int nMsgType, const char *szContent)
{
    Q_UNUSED(szContent);
    if (nMsgType == 1 || nMsgType == 2)
        emit Sig_NetStreamDisconnect(m_nOpenSerial.load());
    return true;
}

bool CPlayWnd::On_NetStreamDisconnect(quint32 nOpenSerial)
{
    if (nOpenSerial != m_nOpenSerial.load() || m_nSourceType != SOURCE_TYPE_STREAM) {
        qDebug("CPlayWnd::On_NetStreamDisconnect() stale notice ignored m_nSubWndIndex=%d", m_nSubWndIndex);
        return false;
    }
    Close();
    emit Sig_UpdateCtrlStatus();
    NonModalMessageBox::ShowMessage(nullptr, LangText("IDS_Global_Information", "Information"),
                                    LangText("IDS_NetStream_NetStreamDisconnect", "Net Stream Disconnect!"));
    return true;
}

bool CPlayWnd::On_NetStreamHeaderReady(quint32 nOpenSerial)
{
    if (nOpenSerial != m_nOpenSerial.load() || m_nSourceType != SOURCE_TYPE_STREAM) {
        qDebug("CPlayWnd::On_NetStreamHeaderReady() stale notice ignored m_nSubWndIndex=%d", m_nSubWndIndex);
        return false;
    }
    PlayNotSync(true);
    emit Sig_NetStreamStartSound(m_nSubWndIndex);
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
