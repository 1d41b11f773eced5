// CPlayWnd: the playback library's callbacks. They run on the port's play and index threads: each
// copies values (atomics, or under m_mutexShared for one copy) and emits signals, which reach the
// GUI thread queued. None touches a widget, the language lookup or the library.
#include "playback/CPlayWnd.h"

#include <QMutexLocker>

#include <cstring>

void CPlayWnd::DisplayCallBack(KESTRA_DISPLAY_INFO *pInfo)
{
    if (!pInfo || !pInfo->nUser)
        return;
    auto *pWnd = static_cast<CPlayWnd *>(pInfo->nUser);
    if (pInfo->nWidth != pWnd->m_nFrameWidth.load() || pInfo->nHeight != pWnd->m_nFrameHeight.load()) {
        // A new picture size while zooming: the GUI thread puts the zoom back to the whole picture.
        if (pWnd->m_bPartZoom && pInfo->nWidth != pWnd->m_nFrameWidth.load() &&
            pInfo->nHeight != pWnd->m_nFrameHeight.load())
            pWnd->m_bZoomResetPending = true;
        pWnd->m_nFrameWidth = pInfo->nWidth;
        pWnd->m_nFrameHeight = pInfo->nHeight;
        emit pWnd->Sig_WidthHeightChange();
    }
    if (pWnd->IsConCapturing())
        pWnd->PostConCapData(pInfo);
}

void CPlayWnd::DrawCallBack(int nPort, KESTRA_PICTURE *pDc, void *pUser)
{
    Q_UNUSED(nPort);
    if (pUser)
        static_cast<CPlayWnd *>(pUser)->DrawInfoText(pDc);
}

void CPlayWnd::FileRefCallBack(int nPort, void *pUser)
{
    Q_UNUSED(nPort);
    if (!pUser)
        return;
    auto *pWnd = static_cast<CPlayWnd *>(pUser);
    pWnd->m_bFileRefCreated = true;
    emit pWnd->Sig_FileRefCreated(pWnd->m_nSubWndIndex);   // m_nSubWndIndex never changes
}

void CPlayWnd::WatermarkCallBack(int nPort, KESTRA_WATERMARK_INFO *pInfo, void *pUser)
{
    Q_UNUSED(nPort);
    if (!pUser || !pInfo || !pInfo->pDataBuf || pInfo->nSize < int(sizeof(WATERMARK_INFO)))
        return;
    auto *pWnd = static_cast<CPlayWnd *>(pUser);
    // Field by field from the library's bytes (valid only during this call) into the record.
    const unsigned char *p = pInfo->pDataBuf;
    WATERMARK_INFO st{};
    std::memcpy(&st.dwPackedTime, p, 4);
    std::memcpy(&st.dwSerialNumber, p + 4, 4);
    std::memcpy(st.byMacAddr, p + 8, 6);
    st.byDeviceType = p[14];
    st.byDeviceInfo = p[15];
    st.byChannel = p[16];
    QMutexLocker lock(&pWnd->m_mutexShared);
    std::memcpy(pWnd->m_byWatermark, &st, sizeof st);
}

void CPlayWnd::DecCallBack(int nPort, char *pBuf, int nSize, KESTRA_FRAME_INFO *pFrameInfo, void *pUser)
{
    Q_UNUSED(nPort);
    if (!pUser || !pFrameInfo)
        return;
    auto *pWnd = static_cast<CPlayWnd *>(pUser);
    const int nType = pFrameInfo->nType;
    if (nType != 1 && nType != KESTRA_T_YV12 && nType != 7)
        return;
    if (pWnd->m_nFrameRate.load() != pFrameInfo->nFrameRate)
        pWnd->m_nFrameRate = pFrameInfo->nFrameRate;
    if (nType == KESTRA_T_YV12)
        pWnd->TakeStreamThumbnail(pBuf, nSize, pFrameInfo);
}

void CPlayWnd::FileEndCallBack(int nPort, void *pUser)
{
    Q_UNUSED(nPort);
    if (!pUser)
        return;
    auto *pWnd = static_cast<CPlayWnd *>(pUser);
    // While paused, or while A-B repeat holds the position inside its range, the end means nothing.
    if (pWnd->m_nPlayState.load() != PLAY_STATE_PLAYING || (pWnd->m_bRepeatASet && pWnd->m_bRepeatBSet))
        return;
    emit pWnd->Sig_FileEndReached(pWnd->m_nOpenSerial.load());
}

void CPlayWnd::EncTypeChangeCallBack(int nPort, void *pUser)
{
    Q_UNUSED(nPort);
    Q_UNUSED(pUser);
}

bool CPlayWnd::On_FileEndReached(quint32 nOpenSerial)
{
    // Queued: by now the window may have stopped, or closed and opened another file.
    if (nOpenSerial != m_nOpenSerial.load() || m_nPlayState.load() != PLAY_STATE_PLAYING ||
        (m_bRepeatASet && m_bRepeatBSet))
        return false;
    emit Sig_FileEnd(m_nSubWndIndex);
    return true;
}
