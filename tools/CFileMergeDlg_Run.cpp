// CFileMergeDlg: a merge run: the checks before a start, the progress poll that marks rows done,
// stopping, the end of a run with its notice, and closing while a merge runs.
#include "tools/CFileMergeDlg.h"

#include "playback/CPlayHelper.h"
#include "tools/CClippraProThread.h"
#include "tools/CClippraSession.h"
#include "tools/FileRows.h"
#include "tools/QMergeLineEditEx.h"
#include "tools/SkinMergeButton.h"
#include "ui/CSkinButton.h"
#include "ui/CustomMessageBox.h"
#include "ui/LangText.h"
#include "ui/TextLabel.h"

#include <QLabel>
#include <QTableWidget>
#include <QTimerEvent>

namespace {

using file_rows::RowIcon;

QString InfoTitle()
{
    return LangText("IDS_Global_Information", QStringLiteral("Information"));
}

} // namespace

int CFileMergeDlg::DoneRowCount(int nPercent, int nValidCount)
{
    if (nValidCount <= 0 || nPercent <= 0)
        return 0;
    // File k (from 0) of n is done at 100 * (k + 1) / n percent. A step of 100 / n, rounded down,
    // runs ahead of the files: with 60 files, 50 % would mark 50 rows done instead of 30.
    return int((qint64(std::min(nPercent, 100)) * nValidCount) / 100);
}

void CFileMergeDlg::OnBtnMergeClicked()
{
    if (m_bMerging) {
        m_bStopping = true;
        if (m_pBtnMerge)
            m_pBtnMerge->setEnabled(false);
        StopMerge();
        return;
    }
    // The rows of files still being measured are not there yet: the merge would go without them.
    if (IsMeasuring())
        return;
    m_bStopping = false;
    if (StartMerge())
        m_bMerging = true;
}

bool CFileMergeDlg::HasEnoughSpace(QString strPath)
{
    quint64 nFree = 0;
    if (!CPlayHelper::GetDiskFreeSpace(strPath, &nFree))
        nFree = 0;
    return m_nTotalSize <= nFree;
}

bool CFileMergeDlg::StartMerge()
{
    BuildMergeList();
    if (!m_pEditSavePath || !m_pProThread || !m_pBtnMerge || !m_pTableWidget)
        return false;
    const QString strSavePath = m_pEditSavePath->text();
    if (strSavePath.isEmpty()) {
        ShowInfo(LangText("IDS_FileMergeDlg_SavePathEmpty", QStringLiteral("The save path can not be empty!")));
        return false;
    }
    if (m_pTableWidget->rowCount() > kMaxMergeRows) {
        ShowInfo(LangText("IDS_FileMergeDlg_MaxMergeFileCount", QStringLiteral("No more file can be merged.")));
        return false;
    }
    if (!CClippraSession::GetInstance())
        return false;
    if (m_nValidCount <= 1) {
        ShowInfo(LangText("IDS_FileMergeDlg_MinMergeValidFileCount",
                          QStringLiteral("There must be at least 2 files to be merged.")));
        return false;
    }
    if (m_bHasInvalid
        && CustomMessageBox::ShowMessage(this, InfoTitle(),
                                         LangText("IDS_FileMergeDlg_InvalidFile",
                                                  QStringLiteral("Invalid file, whether to continue with!")),
                                         MsgBox_OKCancel)
               != 1)
        return false;
    if (!HasEnoughSpace(strSavePath)) {
        ShowInfo(LangText("IDS_Global_DiskNotEnough", QStringLiteral("No enough space.")));
        return false;
    }
    for (QLabel *pIcon : std::as_const(m_listValidIcons))
        file_rows::SetRowIcon(pIcon, RowIcon::Queued);
    EnableControls(false);
    m_pLabelStatus->clear();
    m_pProThread->SetOutputPath(strSavePath);
    m_bRunActive = true;
    // The end of the last run is posted just before its thread returns: a start that came first
    // would find the thread still running and be dropped.
    m_pProThread->wait();
    m_pProThread->start(QThread::InheritPriority);
    if (m_nTimerId <= 0)
        m_nTimerId = startTimer(kProgressPollMs);
    return true;
}

void CFileMergeDlg::EnableControls(bool bEnable)
{
    for (QWidget *pCtrl : {static_cast<QWidget *>(m_pBtnAddFile), static_cast<QWidget *>(m_pBtnImportList),
                           static_cast<QWidget *>(m_pBtnDelFile), static_cast<QWidget *>(m_pBtnUp),
                           static_cast<QWidget *>(m_pBtnDown), static_cast<QWidget *>(m_pBtnDirSelect),
                           static_cast<QWidget *>(m_pBtnDirOpen)})
        if (pCtrl)
            pCtrl->setEnabled(bEnable);
    if (m_pBtnMerge) {
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(10);
        const QColor clrWhite(255, 255, 255);
        m_pBtnMerge->SetText(bEnable ? LangText("IDS_FileMergeDlg_Start", QStringLiteral("Start"))
                                     : LangText("IDS_FileMergeDlg_Stop", QStringLiteral("Stop")),
                             font, clrWhite, clrWhite, clrWhite, QColor(103, 108, 111));
    }
}

void CFileMergeDlg::ResetStatusIcons()
{
    for (QLabel *pIcon : std::as_const(m_listValidIcons))
        file_rows::SetRowIcon(pIcon, RowIcon::Ready);
}

void CFileMergeDlg::timerEvent(QTimerEvent *pEvent)
{
    if (pEvent->timerId() != m_nTimerId || m_nTimerId <= 0) {
        CustomDialog::timerEvent(pEvent);
        return;
    }
    CClippraSession *pSession = CClippraSession::GetInstance();
    if (!pSession)
        return;
    // A stop asked before the worker had entered the merge call was not remembered by the
    // library: it is asked again until the run has ended.
    if (m_bRunActive && (m_bStopping || m_bClosing))
        pSession->Stop();
    int nPercent = 0;
    if (!pSession->GetPercent(&nPercent)) {
        killTimer(m_nTimerId);
        m_nTimerId = 0;
        return;
    }
    // The last file is marked only by the end of the run, once the output is in place.
    const int nDone = DoneRowCount(nPercent, m_nValidCount);
    if (nDone < m_listValidIcons.size())
        for (int i = 0; i < nDone; ++i)
            file_rows::SetRowIcon(m_listValidIcons[i], RowIcon::Done);
}

void CFileMergeDlg::StopMerge()
{
    CClippraSession *pSession = CClippraSession::GetInstance();
    if (!pSession)
        return;
    pSession->Stop();
    if (m_pLabelStatus) {
        m_pLabelStatus->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        m_pLabelStatus->setText(LangText("IDS_FileMergeDlg_STOP", QStringLiteral("It is stopping merging, please wait!")));
    }
}

QString CFileMergeDlg::MergeFailText(int nResult) const
{
    switch (nResult) {
    case CLIPPRA_ERR_DISK_FULL:
        return LangText("IDS_Global_DiskNotEnough", QStringLiteral("No enough space."));
    case CLIPPRA_ERR_WRITE:
    case CLIPPRA_ERR_SAME_FILE:
        return LangText("IDS_FileCutDlg_WriteFileFail", QStringLiteral("Fail to write file!"));
    case CLIPPRA_ERR_OPEN_SOURCE:
    case CLIPPRA_ERR_FORMAT:
    case CLIPPRA_ERR_READ:
        return LangText("IDS_FileCutDlg_ReadFileFail", QStringLiteral("Fail to read file!"));
    case CLIPPRA_ERR_MEMORY:
        return LangText("IDS_FileCutDlg_AllocMemFail", QStringLiteral("Fail to request memory!"));
    default:
        return LangText("IDS_FileMergeDlg_MergeFail", QStringLiteral("Merging failed."));
    }
}

void CFileMergeDlg::OnProThreadFinished(bool bState)
{
    m_bRunActive = false;
    EnableControls(true);
    if (m_nTimerId > 0) {
        killTimer(m_nTimerId);
        m_nTimerId = 0;
    }
    if (m_bClosing) {
        close();
        return;
    }
    if (m_bStopping) {
        m_bMerging = false;
        if (m_pBtnMerge)
            m_pBtnMerge->setEnabled(true);
        if (m_pLabelStatus)
            m_pLabelStatus->clear();
        ResetStatusIcons();
        return;
    }
    if (bState) {
        for (QLabel *pIcon : std::as_const(m_listValidIcons))
            file_rows::SetRowIcon(pIcon, RowIcon::Done);
        // A damaged recording may lose pictures that even made-up times could not place: told
        // with the count, never as a plain success.
        int nLost = 0;
        CClippraSession *pSession = CClippraSession::GetInstance();
        if (pSession && pSession->GetLostFrames(&nLost) && nLost > 0)
            ShowInfo(LangText("IDS_FileMergeDlg_MergeSuccLost",
                              QStringLiteral("The merged file was saved, but %1 frames of the recordings could not be "
                                             "kept (a recording is damaged)."))
                         .arg(nLost));
        else
            ShowInfo(LangText("IDS_FileMergeDlg_MergeSucc", QStringLiteral("Merging complete.")));
        m_bMerging = false;
        return;
    }
    // The library has left no output behind: no row is done, and the user is told why.
    m_bMerging = false;
    ResetStatusIcons();
    ShowInfo(MergeFailText(m_pProThread ? m_pProThread->GetResult() : CLIPPRA_ERR_PARAM));
}

bool CFileMergeDlg::On_Exit()
{
    if (m_bClosing)
        return false;
    if (m_bRunActive && !m_bStopping
        && CustomMessageBox::ShowMessage(this, InfoTitle(),
                                         LangText("IDS_FileMerge_OnExit",
                                                  QStringLiteral("It is Merging File! Do you close Windows!")),
                                         MsgBox_OKCancel)
               != 1)
        return false;
    // The run's end may have been delivered while the question was open: then close at once, or
    // the dialog would wait for an end that has already come.
    if (m_bRunActive) {
        if (m_pBtnMerge)
            m_pBtnMerge->setEnabled(false);
        m_bClosing = true;
        StopMerge();
        m_bMerging = false;
        return true;
    }
    close();
    return true;
}

void CFileMergeDlg::reject()
{
    if (m_bRunActive) {
        On_Exit();
        return;
    }
    CustomDialog::reject();
}
