// The conversion dialog's run: a start turns the checked rows into a queue, the queue is
// converted one file at a time while the GUI thread polls the percentage every 10 ms, a file ends
// completed or failed, stop and remove act on the checked rows, and closing stops what runs.
#include "tools/CFormatConvertDlg.h"

#include "tools/CConvertCfgDlg.h"
#include "tools/CTrevaloSession.h"
#include "tools/CheckedHeader.h"
#include "tools/QConvertProgress.h"
#include "ui/CustomMessageBox.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimerEvent>

#include <utility>

namespace {
constexpr int kPollMs = 10;
}

QString CFormatConvertDlg::ClaimOutputPath(const QString &strSrc, const QString &strDst)
{
    // Two recordings of the same name (cameras write the same names into their own folders) must
    // not end in one file, and no output may replace a file that is listed to be converted.
    auto taken = [&](const QString &strPath) {
        const auto it = m_hashOutputOwner.constFind(strPath);
        if (it != m_hashOutputOwner.constEnd())
            return it.value() != strSrc;
        return strPath != strSrc && m_setFiles.contains(strPath);
    };
    QString strOut = strDst;
    if (taken(strOut)) {
        const QString strStem = strDst.left(strDst.size() - 4);   // without ".avi"
        for (int n = 2; taken(strOut); ++n)
            strOut = strStem + QStringLiteral(" (%1).avi").arg(n);
    }
    m_hashOutputOwner.insert(strOut, strSrc);
    return strOut;
}

void CFormatConvertDlg::OnBtnStartClicked()
{
    if (!m_pTableWidget)
        return;
    if (!m_pCfgDlg) {
        m_pCfgDlg = SafeNew<CConvertCfgDlg>(nullptr);
        if (!m_pCfgDlg || !m_pCfgDlg->Init()) {
            SafeDelete(m_pCfgDlg);
            return;
        }
    }
    m_vecSkipped.clear();
    if (m_pTableWidget->rowCount() == 0) {
        ShowInfo(LangText("IDS_AVIConvertDlg_AddFile", QStringLiteral("Please Add The File!")));
        return;
    }

    QString strOutDir;
    bool bInvalidChecked = false;
    bool bConvertibleChecked = false;
    bool bQueued = false;
    for (int i = 0; i < m_pTableWidget->rowCount(); ++i) {
        FORMATCVT_INFO info = RowInfo(i);
        if (!info.pCheckBox || !info.pCheckBox->isChecked())
            continue;
        if (info.nStatus == CVT_STATE_INVALID) {
            bInvalidChecked = true;
            info.pCheckBox->setChecked(false);
            m_vecSkipped.append(info);
            continue;
        }
        bConvertibleChecked = true;
        if (info.nStatus == CVT_STATE_QUEUED && m_bConverting && m_setBatchFiles.contains(info.strSrcPath)) {
            info.pCheckBox->setChecked(false);
            m_vecSkipped.append(info);
            continue;
        }
        // Asked once per start, at the first row that is to be queued.
        if (strOutDir.isEmpty()) {
            if (m_pCfgDlg->exec() != 1) {
                RecheckSkipped();
                return;
            }
            strOutDir = m_pCfgDlg->GetSavePath();
            if (strOutDir.isEmpty()) {
                RecheckSkipped();
                return;
            }
        }
        info.strDstPath = ClaimOutputPath(info.strSrcPath, MakeOutputPath(info.strSrcPath, strOutDir));
        if (info.pStackedWidget)
            info.pStackedWidget->setCurrentIndex(0);
        if (info.pProgress)
            info.pProgress->setValue(0);
        info.nStatus = CVT_STATE_QUEUED;
        SetRowInfo(info);
        SetStatusIcon(info.pStatusLabel, CVT_STATE_QUEUED);
        info.pCheckBox->setChecked(false);
        m_listQueue.append(info);
        m_setBatchFiles.insert(info.strSrcPath);
        bQueued = true;
    }

    if (bQueued || !m_bConverting) {
        if (!m_listQueue.isEmpty())
            StartNextConversion();
        else if (bInvalidChecked)
            ShowInfo(LangText("IDS_AVIConvertDlg_NoneFile", QStringLiteral("Invalid File")));
        else
            ShowInfo(LangText("IDS_Convert_SelFile", QStringLiteral("Please select the path or file.")));
        return;
    }
    if (bConvertibleChecked)
        ShowInfo(LangText("IDS_Convert_Startting", QStringLiteral("It is transcoding")));
    else if (bInvalidChecked)
        ShowInfo(LangText("IDS_AVIConvertDlg_NoneFile", QStringLiteral("Invalid File")));
    else
        ShowInfo(LangText("IDS_Convert_SelFile", QStringLiteral("Please select the path or file.")));
}

void CFormatConvertDlg::RecheckSkipped()
{
    for (const FORMATCVT_INFO &info : std::as_const(m_vecSkipped))
        if (info.pCheckBox)
            info.pCheckBox->setChecked(true);
}

void CFormatConvertDlg::StartNextConversion()
{
    // A stopped conversion's partial output goes while its stop completes on a worker: nothing
    // starts before that (it may be the same file again, into the same place); the stop's end
    // comes back here. A start under way comes back here when it fails.
    if (!m_pSession || !m_pSession->IsFinished() || m_pSession->IsStopping() || m_pSession->IsStarting())
        return;
    // A file the library refuses never stops the batch: it is marked and the next one is taken.
    for (;;) {
        m_bConverting = true;
        if (m_listQueue.isEmpty()) {
            m_setBatchFiles.clear();
            m_bConverting = false;
            return;
        }
        m_curInfo = m_listQueue.takeFirst();
        // The start tests the space and opens the source: on a worker, the result comes back.
        if (!m_curInfo.strDstPath.isEmpty()
            && m_pSession->StartInBackground(QFile::encodeName(m_curInfo.strSrcPath), QFile::encodeName(m_curInfo.strDstPath),
                                             this, [this](bool bStarted) { On_ConversionStarted(bStarted); }))
            return;
        if (!FailCurrentStart())
            return;
    }
}

void CFormatConvertDlg::On_ConversionStarted(bool bStarted)
{
    // The file was stopped or removed, or the dialog closed, while it started: it goes at once.
    if (std::exchange(m_bDropStart, false)) {
        if (bStarted && m_pSession)
            m_pSession->StopInBackground(this, [this] { StartNextConversion(); });
        StartNextConversion();
        return;
    }
    if (bStarted) {
        if (m_nTimerId < 1)
            m_nTimerId = startTimer(kPollMs, Qt::PreciseTimer);
        return;
    }
    if (FailCurrentStart())
        StartNextConversion();
}

bool CFormatConvertDlg::FailCurrentStart()
{
    const FORMATCVT_INFO infoFailed = m_curInfo;
    MarkCurrentFailed();
    // The space is asked again after the failure: the notice only when the drive still lacks it.
    if (!IsDiskFul(infoFailed.strSrcPath, infoFailed.strDstPath))
        ShowInfo(LangText("IDS_Global_DiskNotEnough", QStringLiteral("No enough space.")));
    return m_pSession && m_pSession->IsFinished();
}

void CFormatConvertDlg::timerEvent(QTimerEvent *pEvent)
{
    if (pEvent->timerId() != m_nTimerId) {
        CustomDialog::timerEvent(pEvent);
        return;
    }
    const QString strFinish = LangText("IDS_FileMergeDlg_Finish", QStringLiteral("Completed"));
    const QString strOpenDir = LangText("IDS_FileMergeDlg_OPENDIR", QStringLiteral("Open Dir"));
    if (!m_pSession)
        return;
    int nPercent = 0;
    if (!m_pSession->GetProgress(&nPercent)) {
        killTimer(m_nTimerId);
        m_nTimerId = 0;
        MarkCurrentFailed();
        StartNextConversion();
        return;
    }
    if (nPercent == 100) {
        killTimer(m_nTimerId);
        m_nTimerId = 0;
        // The library keeps a complete output through the stop.
        m_pSession->StopAndRelease();
    }
    if (m_curInfo.pProgress && m_curInfo.pNameItem) {
        m_curInfo.pProgress->setValue(nPercent);
        if (nPercent == 100) {
            const QString strDir = FolderOf(QDir::toNativeSeparators(m_curInfo.strDstPath));
            int nIndex = m_vecOutputDirs.indexOf(strDir);
            if (nIndex < 0) {
                m_vecOutputDirs.append(strDir);
                nIndex = int(m_vecOutputDirs.size()) - 1;
            }
            if (QLabel *pResult = m_curInfo.pResultLabel) {
                // A row that failed before and now completed must not keep the failure's red.
                pResult->setObjectName(QString());
                pResult->setStyleSheet(QString());
                pResult->setTextFormat(Qt::RichText);
                pResult->setText(QStringLiteral("%1 <a href = %2>%3</a>")
                                     .arg(strFinish.toHtmlEscaped(), QString::number(nIndex), strOpenDir.toHtmlEscaped()));
                pResult->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
                connect(pResult, &QLabel::linkActivated, this, &CFormatConvertDlg::OnLinkOutputDirClicked,
                        Qt::UniqueConnection);
            }
            if (m_curInfo.pStackedWidget)
                m_curInfo.pStackedWidget->setCurrentIndex(1);
            SetStatusIcon(m_curInfo.pStatusLabel, CVT_STATE_DONE);
            const int nRow = m_pTableWidget ? m_pTableWidget->row(m_curInfo.pNameItem) : -1;
            if (nRow >= 0) {
                FORMATCVT_INFO info = RowInfo(nRow);
                info.nStatus = CVT_STATE_DONE;
                SetRowInfo(info);
            }
            m_curInfo.nStatus = CVT_STATE_DONE;
        }
    }
    if (nPercent == 100)
        StartNextConversion();
}

void CFormatConvertDlg::MarkCurrentFailed()
{
    if (!m_curInfo.pNameItem || !m_curInfo.pProgress || !m_pSession)
        return;
    // Stops a conversion that broke off and frees a handle a refused start left; the library
    // removes the partial output.
    m_pSession->StopAndRelease();
    m_curInfo.pProgress->setValue(0);
    SetStatusIcon(m_curInfo.pStatusLabel, CVT_STATE_FAILED);
    m_curInfo.nStatus = CVT_STATE_FAILED;
    const int nRow = m_pTableWidget ? m_pTableWidget->row(m_curInfo.pNameItem) : -1;
    if (nRow >= 0) {
        FORMATCVT_INFO info = RowInfo(nRow);
        info.nStatus = CVT_STATE_FAILED;
        SetRowInfo(info);
    }
    m_curInfo.pNameItem->setForeground(QColor(255, 0, 0));
    if (QLabel *pResult = m_curInfo.pResultLabel) {
        pResult->setTextFormat(Qt::PlainText);
        pResult->setText(LangText("IDS_AVIConvertDlg_ConvertFail", QStringLiteral("Convert fail")));
        pResult->setObjectName(QStringLiteral("RedLabel"));
        pResult->setStyleSheet(QStringLiteral("#RedLabel{color:red;}"));
        pResult->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    if (m_curInfo.pStackedWidget)
        m_curInfo.pStackedWidget->setCurrentIndex(1);
}

void CFormatConvertDlg::OnLinkOutputDirClicked(QString strPath)
{
    bool bOk = false;
    uint nIndex = strPath.toUInt(&bOk);
    if (!bOk)
        nIndex = 0;
    if (nIndex < uint(m_vecOutputDirs.size()))
        OpenPath(m_vecOutputDirs.at(int(nIndex)));
}

void CFormatConvertDlg::OnBtnStopClicked()
{
    StopOrRemove(false);
}

void CFormatConvertDlg::OnBtnRemoveClicked()
{
    StopOrRemove(true);
}

void CFormatConvertDlg::StopOrRemove(bool bRemove)
{
    if (!m_pTableWidget)
        return;
    bool bChecked = false;
    bool bRemoved = false;
    int nRows = m_pTableWidget->rowCount();
    for (int i = 0; i < nRows && i < m_pTableWidget->rowCount();) {
        FORMATCVT_INFO info = RowInfo(i);
        if (!info.pCheckBox || !info.pCheckBox->isChecked()) {
            ++i;
            continue;
        }
        bChecked = true;
        if (info.nStatus == CVT_STATE_QUEUED) {
            SetStatusIcon(info.pStatusLabel, CVT_STATE_READY);
            if (info.pProgress != m_curInfo.pProgress) {
                for (int q = 0; q < m_listQueue.size(); ++q)
                    if (m_listQueue.at(q).pProgress == info.pProgress) {
                        m_listQueue.removeAt(q);
                        break;
                    }
            } else {
                // The file converting now: the library removes its partial output, the batch goes
                // on with the next queued file. The run ends within a picture, which can hold a
                // caller for a few hundred milliseconds: on a worker.
                if (m_nTimerId > 0)
                    killTimer(m_nTimerId);
                m_nTimerId = 0;
                if (m_pSession && m_pSession->IsStarting())
                    m_bDropStart = true;
                if (m_pSession)
                    m_pSession->StopInBackground(this, [this] { StartNextConversion(); });
                m_curInfo.nStatus = CVT_STATE_READY;
                StartNextConversion();
            }
            info = RowInfo(i);
            info.nStatus = CVT_STATE_READY;
            if (info.pProgress)
                info.pProgress->setValue(0);
            info.pCheckBox->setChecked(false);
            SetRowInfo(info);
        }
        if (bRemove) {
            m_setFiles.remove(info.strSrcPath);
            if (m_curInfo.pNameItem == info.pNameItem)
                m_curInfo = FORMATCVT_INFO();
            RemoveRow(i);
            --nRows;
            bRemoved = true;
            continue;
        }
        ++i;
    }
    if (!bChecked)
        ShowInfo(LangText("IDS_Convert_SelFile", QStringLiteral("Please select file.")));
    if (bRemove && bRemoved && m_pHeader)
        m_pHeader->SetChecked(false);
}

bool CFormatConvertDlg::IsDiskFul(QString strSrc, QString strDst)
{
    return CTrevaloSession::HasEnoughSpace(strSrc, strDst);
}

bool CFormatConvertDlg::On_Exit()
{
    if (m_pSession && !m_pSession->IsFinished()) {
        // The poll goes on while the question is open; the file may complete meanwhile.
        const int nAnswer = CustomMessageBox::ShowMessage(
            this, LangText("IDS_Global_Information", QStringLiteral("Information")),
            LangText("IDS_MainWnd_AVIConvertStart", QStringLiteral("It is Converting File! Do you close Windows!")),
            MsgBox_OKCancel);
        if (nAnswer != 1)
            return true;
    }
    close();
    return true;
}

void CFormatConvertDlg::reject()
{
    On_Exit();
}

void CFormatConvertDlg::closeEvent(QCloseEvent *pEvent)
{
    if (m_nTimerId > 0) {
        killTimer(m_nTimerId);
        m_nTimerId = 0;
    }
    // The stop completes on a worker after the dialog has gone (the program's end waits for it).
    if (m_pSession && m_pSession->IsStarting())
        m_bDropStart = true;
    if (m_pSession && !m_pSession->IsFinished())
        m_pSession->StopInBackground(this, {});
    m_setFiles.clear();
    m_listQueue.clear();
    m_setBatchFiles.clear();
    m_bConverting = false;
    m_curInfo = FORMATCVT_INFO();
    if (m_pTableWidget) {
        if (m_pHeader)
            m_pHeader->SetChecked(false);
        for (int n = m_pTableWidget->rowCount(); n > 0; --n)
            RemoveRow(0);
    }
    // Not the dialog's own handler, which would reject and so ask again: hiding ends exec with 0.
    pEvent->accept();
}
