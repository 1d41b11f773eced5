// FileCutWidget: the preview of the chosen range, the cut on the worker thread, stopping it,
// closing the panel, and the result the user is told.
#include "tools/FileCutWidget.h"

#include "playback/CMainWndQuery.h"
#include "playback/CPlayHelper.h"
#include "playback/PlayerTypes.h"
#include "ui/CSkinButton.h"
#include "ui/CustomMessageBox.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTimer>

#include <limits>

namespace {

constexpr int kPreviewIntervalMs = 1000;
constexpr unsigned long kStopRepeatMs = 20;
const QColor kClrPreviewText(193, 196, 200);

QString InfoTitle()
{
    return LangText("IDS_Global_Information", QStringLiteral("Information"));
}

} // namespace

bool FileCutWidget::IsPreviewing() const
{
    return m_pPreviewTimer && m_pPreviewTimer->isActive();
}

void FileCutWidget::SetPreviewCaption(bool bRunning)
{
    if (!m_pBtnPreview)
        return;
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    const QString strText = bRunning ? LangText("IDS_Global_Stop", QStringLiteral("Stop"))
                                     : LangText("IDS_FileCutDlg_Preview", QStringLiteral("Preview"));
    m_pBtnPreview->SetText(strText, font, kClrPreviewText, kClrPreviewText, kClrPreviewText, kClrPreviewText);
}

void FileCutWidget::StopPreviewIfRunning()
{
    if (IsPreviewing())
        On_Preview();
}

bool FileCutWidget::On_Preview()
{
    if (!m_pMainDlg)
        return false;
    if (IsPreviewing()) {
        m_pPreviewTimer->stop();
        if (m_pMainDlg->GetSelWndPlayState() == PLAY_STATE_PLAYING)
            m_pMainDlg->On_PlayOrPause();
        m_pMainDlg->SetSelWndPlayTime(unsigned(m_nBeginSec));
        SetPreviewCaption(false);
        if (m_pBtnPreview)
            m_pBtnPreview->SetSelected(false);
        return true;
    }
    m_pMainDlg->SetSelWndPlayTime(unsigned(m_nBeginSec));
    if (m_pMainDlg->GetSelWndPlayState() == PLAY_STATE_PAUSED)
        m_pMainDlg->On_PlayOrPause();
    if (!m_pPreviewTimer) {
        if (!(m_pPreviewTimer = SafeNew<QTimer>()))
            return false;
        if (!connect(m_pPreviewTimer, &QTimer::timeout, this, &FileCutWidget::On_PreviewTimer)) {
            SafeDelete(m_pPreviewTimer);
            return false;
        }
    }
    m_pPreviewTimer->start(kPreviewIntervalMs);
    SetPreviewCaption(true);
    if (m_pBtnPreview)
        m_pBtnPreview->SetSelected(true);
    return true;
}

bool FileCutWidget::On_PreviewTimer()
{
    if (!m_pMainDlg || !m_pPreviewTimer)
        return false;
    // The timer keeps running after the pause: the button reads "Stop" until the user ends the
    // preview, which sends the window back to begin.
    if (m_pMainDlg->GetSelWndPlayedTime() >= unsigned(m_nEndSec) && m_pMainDlg->GetSelWndPlayState() == PLAY_STATE_PLAYING)
        m_pMainDlg->On_PlayOrPause();
    return true;
}

bool FileCutWidget::On_CutBtnClick()
{
    if (m_bCutting) {
        On_Stop();
        return true;
    }
    if (!m_pMainDlg)
        return false;
    StopPreviewIfRunning();
    if (!m_hClipHandle) {
        m_hClipHandle = CLIPPRA_CreateHandle();
        if (!m_hClipHandle) {
            CustomMessageBox::ShowMessage(this, LangText("IDS_Global_Information", QStringLiteral("Initialization failed!")),
                                          LangText("IDS_MainWnd_AVIConvertInfo_4", QStringLiteral("Open Fail")), MsgBox_OK);
            return false;
        }
    }

    QString strDst;
    try {
        QFileDialog dlg(this, LangText("IDS_Global_SaveFile", QStringLiteral("Save File")), QDir::currentPath(),
                        QStringLiteral("Media File (*.mp4 *.264);;ALL File (*.*)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an extension is written as MP4 (the library's choice for it): it
        // gets that extension here, so that the dialog asks before it replaces a file of that name.
        dlg.setDefaultSuffix(QStringLiteral("mp4"));
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            strDst = dlg.selectedFiles().constFirst();
    } catch (...) {
        CustomMessageBox::ShowMessage(this, InfoTitle(), LangText("IDS_Global_OpenFail", QStringLiteral("Open Fail")),
                                      MsgBox_OK);
        return false;
    }
    if (strDst.isEmpty())
        return false;
    m_strSrcPath = m_pMainDlg->GetSelWndFilePath();
    m_strDstPath = strDst;
    if (m_strSrcPath.isEmpty()) {
        // The window lost its file while the save dialog was open: there is nothing to read.
        CustomMessageBox::ShowMessage(this, InfoTitle(), CutResultText(CutResult_ReadFileFail), MsgBox_OK);
        return false;
    }

    // The output is about the clip's share of the source.
    const unsigned nLength = FileLength();
    const float fRatio = nLength > 0 ? float(double(m_nEndSec - m_nBeginSec) / double(nLength)) : 0.0f;
    quint64 nSrcSize = 0;
    CPlayHelper::GetFileSize(m_strSrcPath, &nSrcSize);
    const quint64 nEstimate = quint64(double(nSrcSize) * double(fRatio));
    quint64 nFree = 0;
    if (!CPlayHelper::GetDiskFreeSpace(m_strDstPath, &nFree))
        nFree = 0;
    if (!(nFree > nEstimate)) {
        CustomMessageBox::ShowMessage(this, InfoTitle(), LangText("IDS_Global_DiskNotEnough", QStringLiteral("No enough space.")),
                                      MsgBox_OK);
        return false;
    }

    m_nClipBeginMs = m_nBeginSec * 1000;
    m_nClipEndMs = unsigned(m_nEndSec) >= nLength ? std::numeric_limits<int>::max() : m_nEndSec * 1000;
    if (!m_CutThread.isRunning()) {
        m_CutThread.SetOwner(this);
        m_bExiting = false;
        m_bStopAsked = false;
        m_CutThread.start(QThread::InheritPriority);
    }
    m_bCutting = true;
    ShowCuttingWidget(true);
    return true;
}

void FileCutWidget::StopWorker()
{
    if (!m_CutThread.isRunning())
        return;
    // The library ends a running clip within a packet and removes what it had written; with the
    // clip already returned the stop does nothing and cannot spoil the next cut. A stop that
    // comes before the worker has entered the clip would be lost, so it is repeated until the
    // worker has ended, and the flag keeps a worker that has not yet started the clip from doing so.
    m_bStopAsked = true;
    do {
        if (m_hClipHandle)
            CLIPPRA_Stop(m_hClipHandle);
    } while (!m_CutThread.wait(kStopRepeatMs));
}

bool FileCutWidget::On_Stop()
{
    StopWorker();
    m_bCutting = false;
    ShowCuttingWidget(false);
    return true;
}

bool FileCutWidget::On_Exit()
{
    if (m_pPreviewTimer)
        m_pPreviewTimer->stop();
    m_bExiting = true;
    StopWorker();
    m_bCutting = false;
    ShowCuttingWidget(false);
    emit Sig_Close();
    return true;
}

bool FileCutWidget::CutFile()
{
    if (!m_pMainDlg || !m_hClipHandle || m_strSrcPath.isEmpty() || m_strDstPath.isEmpty())
        return false;
    // The libraries take paths as the platform names files (UTF-8 bytes here).
    const QByteArray baDst = QFile::encodeName(QDir::toNativeSeparators(m_strDstPath));
    const QByteArray baSrc = QFile::encodeName(QDir::toNativeSeparators(m_strSrcPath));
    const int nResult = m_bStopAsked ? CLIPPRA_ERR_STOPPED
                                     : CLIPPRA_Clip(m_hClipHandle, baSrc.constData(), m_nClipBeginMs, m_nClipEndMs,
                                                    baDst.constData());
    if (!m_bExiting) {
        int nErr = CutResultOfClip(nResult);
        int nLost = 0;
        if (nResult == CLIPPRA_OK && CLIPPRA_GetLostFrames(m_hClipHandle, &nLost) == CLIPPRA_OK && nLost > 0) {
            m_nLostFrames = nLost;
            nErr = CutResult_CutSuccLost;
        }
        if (nErr != CutResult_None)
            emit Sig_CutThreadError(nErr);
    }
    emit Sig_CutFinish();
    return true;
}

int FileCutWidget::CutResultOfClip(int nClipResult)
{
    switch (nClipResult) {
    case CLIPPRA_OK:
        return CutResult_CutSucc;
    // Stop is only ever asked for by the user (Stop button, close); nothing failed, and the
    // library has left no output behind.
    case CLIPPRA_ERR_STOPPED:
        return CutResult_None;
    case CLIPPRA_ERR_MEMORY:
        return CutResult_AllocMemFail;
    case CLIPPRA_ERR_OPEN_SOURCE:
    case CLIPPRA_ERR_FORMAT:
    case CLIPPRA_ERR_READ:
        return CutResult_ReadFileFail;
    case CLIPPRA_ERR_WRITE:
    case CLIPPRA_ERR_DISK_FULL:
        return CutResult_WriteFileFail;
    // The chosen output is the recording itself: it cannot be made without destroying the source.
    case CLIPPRA_ERR_SAME_FILE:
        return CutResult_CreateFileFail;
    default:
        return CutResult_CutFail;
    }
}

QString FileCutWidget::CutResultText(int nErr, int nLostFrames)
{
    switch (nErr) {
    case CutResult_CreateFileFail:
        return LangText("IDS_FileCutDlg_CreateFileFail", QStringLiteral("Fail to cut the file!"));
    case CutResult_AllocMemFail:
        return LangText("IDS_FileCutDlg_AllocMemFail", QStringLiteral("Fail to request memory!"));
    case CutResult_ReadFileFail:
        return LangText("IDS_FileCutDlg_ReadFileFail", QStringLiteral("Fail to read file!"));
    case CutResult_WriteFileFail:
        return LangText("IDS_FileCutDlg_WriteFileFail", QStringLiteral("Fail to write file!"));
    case CutResult_CutSucc:
        return LangText("IDS_FileCutDlg_CutSucc", QStringLiteral("Cutting succeeded!"));
    case CutResult_CutSuccLost:
        return LangText("IDS_FileCutDlg_CutSuccLost",
                        QStringLiteral("The clip was saved, but %1 frames of the recording could not be kept "
                                       "(the recording is damaged)."))
            .arg(nLostFrames);
    default:
        return LangText("IDS_FileCutDlg_CutFail", QStringLiteral("Cutting failed!"));
    }
}

bool FileCutWidget::On_CutThreadError(int nErr)
{
    CustomMessageBox::ShowMessage(this, InfoTitle(), CutResultText(nErr, m_nLostFrames.load()), MsgBox_OK);
    return true;
}
