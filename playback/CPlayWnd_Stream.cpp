// CPlayWnd: network streams. The stream client is not part of this build yet: opening and
// connecting refuse with a log line, so a stream request fails like an unplayable file and leaves
// the window idle and usable.
//
// The slots below already hold what must stay true once streams come: a loss or a header reported
// by the client arrives queued, possibly after the window has closed that stream and opened
// something else; it acts only on the stream it was reported for.
#include "playback/CPlayWnd.h"

#include "ui/LangText.h"
#include "ui/NonModalMessageBox.h"

#include <QDebug>

bool CPlayWnd::OpenNetStream(QString strUrl, int nTransmitMode, int nPort)
{
    Q_UNUSED(strUrl);
    Q_UNUSED(nTransmitMode);
    Q_UNUSED(nPort);
    qDebug("CPlayWnd::OpenNetStream() network streams are not available yet");
    return false;
}

bool CPlayWnd::ConnectNetStream(QString strUrl, int nTransmitMode, int nPort)
{
    Q_UNUSED(strUrl);
    Q_UNUSED(nTransmitMode);
    Q_UNUSED(nPort);
    qDebug("CPlayWnd::ConnectNetStream() network streams are not available yet");
    return false;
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
