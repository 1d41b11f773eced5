// CFileMergeDlg: the rows and the library's merge list, adding from disk and from the playlist,
// removing, moving, the save path and its folder.
#include "tools/CFileMergeDlg.h"

#include "playback/CPlayHelper.h"
#include "tools/CClippraSession.h"
#include "tools/CFileMeasurer.h"
#include "tools/FileRows.h"
#include "tools/QMergeLineEditEx.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSet>
#include <QTableWidget>

#include <algorithm>
#include <limits>

namespace {

using file_rows::RowIcon;

// Paths become bytes for the engine libraries as the platform names files (UTF-8 here).
QByteArray PathBytes(const QString &strPath)
{
    // RemoveRow and BuildMergeList compare paths as these bytes, so a path has to go through here
    // on both sides of a comparison.
    return QFile::encodeName(QDir::toNativeSeparators(strPath));
}

} // namespace

void CFileMergeDlg::ShowInfo(const QString &strText)
{
    file_rows::ShowInfo(this, strText);
}

QString CFileMergeDlg::FormatSize(quint64 nSize)
{
    // The clamp comes before the cast: a value above the signed maximum would otherwise turn
    // negative.
    return file_rows::FormatSize(qint64(std::min<quint64>(nSize, quint64(std::numeric_limits<qint64>::max()))));
}

// Delete, up and down follow bEnable alone. The merge button also needs the measurer to be idle,
// so a call with true can still leave it disabled, and the call has to be repeated once measuring
// ends.
void CFileMergeDlg::SetEditButtonsEnabled(bool bEnable)
{
    for (QWidget *pBtn : {static_cast<QWidget *>(m_pBtnDelFile), static_cast<QWidget *>(m_pBtnDown),
                          static_cast<QWidget *>(m_pBtnUp), static_cast<QWidget *>(m_pBtnMerge)})
        if (pBtn)
            pBtn->setEnabled(bEnable && (pBtn != m_pBtnMerge || !IsMeasuring()));
}

// Reuses an item that RemoveRow took out of the table, or makes a new one; the result is null when
// there is no memory. The caller owns the item until it puts it in the table or back in the pool.
QTableWidgetItem *CFileMergeDlg::TakePooledItem(const QString &strText)
{
    QTableWidgetItem *pItem = m_listItemPool.isEmpty() ? SafeNew<QTableWidgetItem>() : m_listItemPool.takeLast();
    if (pItem) {
        // A pooled name item still carries the record of its old row, with a pointer to a status
        // label that went with that row.
        pItem->setData(Qt::UserRole, QVariant());
        pItem->setText(strText);
    }
    return pItem;
}

// The result is true whatever becomes of the path, even an empty or already listed one, so it says
// nothing about a row being added.
bool CFileMergeDlg::AddFile(QString strPath)
{
    if (!strPath.isEmpty())
        AddFiles(QStringList{strPath});
    return true;
}

void CFileMergeDlg::AddFiles(const QStringList &lstPaths)
{
    if (!m_pTableWidget || !m_pMeasurer)
        return;
    // A path is dropped if it has a row, is still being measured, or came earlier in this same
    // call. With a listed and b being measured, adding a, b, c, c leaves just c.
    QStringList lstNew;
    for (const QString &strPath : lstPaths)
        if (!m_listFiles.contains(strPath) && !m_listMeasuring.contains(strPath) && !lstNew.contains(strPath))
            lstNew << strPath;
    if (lstNew.isEmpty())
        return;
    // Opening a file to measure it reads and probes it: on a worker, the rows come with the result.
    if (!m_pMeasurer->Measure(lstNew)) {
        // Nothing has been noted as being measured at this point, so the same files can be added
        // again later.
        ShowInfo(LangText("IDS_PlayWnd_GetPortFail", QStringLiteral("Get port fail!")));
        return;
    }
    // These paths stay here until On_FilesMeasured takes them out; until then they have no row,
    // and this list is what keeps them from being added twice.
    m_listMeasuring << lstNew;
    SetEditButtonsEnabled(m_pTableWidget->rowCount() > 0);
}

bool CFileMergeDlg::IsMeasuring() const
{
    return m_pMeasurer && m_pMeasurer->IsBusy();
}

// Appends a row for each measured file not listed yet, in the order of the results. A row is fully
// prepared before it enters the table, so a failure halfway leaves no partial row.
void CFileMergeDlg::On_FilesMeasured(const QList<MEASURED_FILE> &lstFiles)
{
    if (!m_pTableWidget)
        return;
    int nRow = m_pTableWidget->rowCount();
    for (const MEASURED_FILE &file : lstFiles) {
        m_listMeasuring.removeOne(file.strPath);
        if (m_listFiles.contains(file.strPath))
            continue;
        FILEMERGE_INFO info;
        QLabel *pLabel = SafeNew<QLabel>(this);
        QWidget *pCell = pLabel ? file_rows::CenteredCell(pLabel) : nullptr;
        if (!pCell) {
            // Without a cell the label has no place in the table, so it is given up here and the
            // batch ends.
            SafeDelete(pLabel);
            break;
        }
        // Listed before the items exist; the failure branch below takes this entry back with
        // removeLast, so nothing may be appended in between.
        m_listFiles << file.strPath;
        info.pStatusLabel = pLabel;
        info.szPath = PathBytes(file.strPath);
        info.bValid = file.bOpened;
        // A file that could not be opened still gets a row, with a length of 0 and the invalid
        // icon, and its record keeps it out of the merge.
        info.nTimeLen = file.bOpened ? file.nTimeLen : 0;
        file_rows::SetRowIcon(pLabel, info.bValid ? RowIcon::Ready : RowIcon::Invalid);
        info.llFileSize = quint64(file.llFileSize);
        const QString strNative = QDir::toNativeSeparators(file.strPath);
        // "/rec/cam1.mp4" has its last separator at 4, so the name starts at 5. Without a
        // separator the index is -1 and the whole path is the name.
        const QString strName = strNative.mid(strNative.lastIndexOf(QDir::separator()) + 1);
        QTableWidgetItem *pName = TakePooledItem(strName);
        QTableWidgetItem *pLength = TakePooledItem(QString::number(info.nTimeLen) + QLatin1Char('s'));
        QTableWidgetItem *pSize = TakePooledItem(FormatSize(info.llFileSize));
        // The three items are used together or not at all; those that were made go to the pool, as
        // no table owns them yet.
        if (!pName || !pLength || !pSize) {
            for (QTableWidgetItem *pItem : {pName, pLength, pSize})
                if (pItem)
                    m_listItemPool << pItem;
            m_listFiles.removeLast();
            SafeDelete(pCell);
            break;
        }
        // The name item in column 1 holds the row's record. BuildMergeList, RemoveRow and TakeRow
        // read it from there, so it travels with the item when a row moves.
        pName->setData(Qt::UserRole, QVariant::fromValue(info));
        m_pTableWidget->insertRow(nRow);
        m_pTableWidget->setCellWidget(nRow, 0, pCell);
        m_pTableWidget->setItem(nRow, 1, pName);
        m_pTableWidget->setItem(nRow, 2, pLength);
        m_pTableWidget->setItem(nRow, 3, pSize);
        ++nRow;
    }
    // A batch cut short (no memory for a row) leaves nothing behind as still coming.
    for (const MEASURED_FILE &file : lstFiles)
        m_listMeasuring.removeOne(file.strPath);
    // Repeated now that the results are in, so the merge button can come back if the measurer has
    // finished.
    SetEditButtonsEnabled(m_pTableWidget->rowCount() > 0);
    BuildMergeList();
}

// Rebuilds the library's list and the totals from the table, top to bottom, so the table alone
// decides the merge order. It has to run after a change to the rows; StartMerge runs it once more,
// because the save path may have been edited since.
void CFileMergeDlg::BuildMergeList()
{
    CClippraSession *pSession = CClippraSession::GetInstance();
    if (!m_pTableWidget || !pSession)
        return;
    pSession->ClearMergeList();
    m_nTotalSize = 0;
    m_nValidCount = 0;
    m_bHasInvalid = false;
    m_strOutputPath = m_pEditSavePath ? m_pEditSavePath->text() : QString();
    // Both lists grow in step with m_nValidCount: entry k is the k-th file of the merge. The
    // progress poll relies on this when it marks the first rows done.
    m_listValidItems.clear();
    m_listValidIcons.clear();
    const QByteArray baOutput = PathBytes(m_strOutputPath);
    for (int nRow = 0; nRow < m_pTableWidget->rowCount(); ++nRow) {
        QTableWidgetItem *pName = m_pTableWidget->item(nRow, 1);
        if (!pName)
            continue;
        FILEMERGE_INFO info = pName->data(Qt::UserRole).value<FILEMERGE_INFO>();
        // Moves and removals shift the rows, so the number is renewed. value() gives a copy, which
        // is why the record is written back.
        info.nRow = nRow;
        pName->setData(Qt::UserRole, QVariant::fromValue(info));
        if (!info.bValid) {
            // The row stays in the table but out of the merge; the flag makes StartMerge ask
            // before it goes on without it.
            m_bHasInvalid = true;
            continue;
        }
        // A source may not be overwritten: without a save path the merge refuses to start.
        if (!m_strOutputPath.isEmpty() && baOutput == info.szPath && m_pEditSavePath) {
            m_pEditSavePath->clear();
            m_strOutputPath.clear();
        }
        // The length is in whole seconds and is passed on in thousandths: 90 becomes 90000. The
        // product fits an int up to 2147483 seconds.
        if (pSession->AddToMergeList(info.szPath.constData(), 0, int(info.nTimeLen) * 1000)) {
            // Also clears the mark of an earlier run or refusal, since this file has just been
            // accepted.
            file_rows::SetRowIcon(info.pStatusLabel, RowIcon::Ready);
            m_nTotalSize += info.llFileSize;
            ++m_nValidCount;
            m_listValidItems << pName;
            m_listValidIcons << info.pStatusLabel;
        } else {
            // The record keeps bValid as true, so a file the library refuses now is offered again
            // at the next rebuild.
            file_rows::SetRowIcon(info.pStatusLabel, RowIcon::Invalid);
            m_bHasInvalid = true;
        }
    }
}

// Takes a row out of the table and its path out of m_listFiles. The library's list, the totals and
// m_listValidItems stay as they were, so the caller has to rebuild or clear them afterwards.
void CFileMergeDlg::RemoveRow(int nRow)
{
    if (!m_pTableWidget || nRow < 0 || nRow >= m_pTableWidget->rowCount() || !m_pTableWidget->item(nRow, 1))
        return;
    const FILEMERGE_INFO info = m_pTableWidget->item(nRow, 1)->data(Qt::UserRole).value<FILEMERGE_INFO>();
    // The record holds the path as bytes, so the listed strings are converted for the comparison.
    m_listFiles.removeIf([&](const QString &strListed) { return PathBytes(strListed) == info.szPath; });
    // An item still in the table would be deleted with its row; taken out first, it can serve a
    // later one.
    for (int nCol = 1; nCol <= 3; ++nCol)
        if (QTableWidgetItem *pItem = m_pTableWidget->takeItem(nRow, nCol))
            m_listItemPool << pItem;
    // The label is destroyed with the row's cell, so its pointer must leave the list first.
    m_listValidIcons.removeAll(info.pStatusLabel);
    m_pTableWidget->removeRow(nRow);
}

void CFileMergeDlg::OnBtnDelFileClicked()
{
    if (!m_pTableWidget)
        return;
    const QList<QTableWidgetItem *> lstSelected = m_pTableWidget->selectedItems();
    if (lstSelected.isEmpty()) {
        ShowInfo(LangText("IDS_FileMergeDlg_DeleteFile", QStringLiteral("Please select a file to delete")));
        return;
    }
    // A selected row yields an item for each of its text columns, so the row numbers are made
    // unique.
    QList<int> lstRows;
    for (QTableWidgetItem *pItem : lstSelected)
        if (!lstRows.contains(pItem->row()))
            lstRows << pItem->row();
    // From the bottom up, because a removal shifts the rows below it. With rows 1 and 3 chosen,
    // removing 1 first would turn 3 into 2.
    std::sort(lstRows.begin(), lstRows.end(), std::greater<int>());
    for (int nRow : std::as_const(lstRows))
        RemoveRow(nRow);
    if (m_pTableWidget->rowCount() == 0)
        SetEditButtonsEnabled(false);
    BuildMergeList();
}

bool CFileMergeDlg::IsSelectOneItem()
{
    if (!m_pTableWidget)
        return false;
    // A row has three items, in columns 1 to 3; column 0 holds a widget and does not count. So 3
    // selected items mean one row and 6 mean two. No selection is refused silently, several with a
    // notice.
    const int nRows = int(m_pTableWidget->selectedItems().size()) / 3;
    if (nRows == 0)
        return false;
    if (nRows == 1)
        return true;
    ShowInfo(LangText("IDS_FileMerge_SelectOneItem", QStringLiteral("Please select one file to move")));
    return false;
}

// Detaches a row's items and icon without deleting them, ready for PutRow. The row itself remains,
// empty, and the caller has to remove it.
CFileMergeDlg::RowContent CFileMergeDlg::TakeRow(int nRow)
{
    RowContent content;
    for (int nCol = 1; nCol <= 3; ++nCol)
        content.apItems[nCol - 1] = m_pTableWidget->takeItem(nRow, nCol);
    if (content.apItems[0])
        content.pStatusLabel = content.apItems[0]->data(Qt::UserRole).value<FILEMERGE_INFO>().pStatusLabel;
    // The icon moves with its row; the emptied cell widget stays and goes with the emptied row.
    if (content.pStatusLabel)
        content.pStatusLabel->setParent(this);
    return content;
}

// Fills an empty row that already exists with what TakeRow gave. The icon gets a new cell widget,
// because the old one stayed behind in the emptied row.
void CFileMergeDlg::PutRow(int nRow, const RowContent &content)
{
    if (content.pStatusLabel)
        if (QWidget *pCell = file_rows::CenteredCell(content.pStatusLabel)) {
            m_pTableWidget->setCellWidget(nRow, 0, pCell);
            // TakeRow changed the label's parent, and Qt hides a widget when that happens.
            content.pStatusLabel->show();
        }
    for (int nCol = 1; nCol <= 3; ++nCol)
        if (content.apItems[nCol - 1])
            m_pTableWidget->setItem(nRow, nCol, content.apItems[nCol - 1]);
}

void CFileMergeDlg::OnBtnUpClicked()
{
    if (!m_pTableWidget || m_pTableWidget->rowCount() == 1 || !IsSelectOneItem())
        return;
    const int nRow = m_pTableWidget->currentRow();
    if (nRow > 0) {
        // The row above is moved below the chosen one, which itself stays untouched. In A B C with
        // C chosen, B goes to a new row 3, then the emptied row 1 is removed: A C B, with C now at
        // row 1.
        const RowContent content = TakeRow(nRow - 1);
        m_pTableWidget->insertRow(nRow + 1);
        PutRow(nRow + 1, content);
        m_pTableWidget->removeRow(nRow - 1);
        m_pTableWidget->selectRow(nRow - 1);
    }
    BuildMergeList();
}

void CFileMergeDlg::OnBtnDownClicked()
{
    if (!m_pTableWidget || m_pTableWidget->rowCount() == 1 || !IsSelectOneItem())
        return;
    const int nRow = m_pTableWidget->currentRow();
    if (nRow >= 0 && nRow + 1 < m_pTableWidget->rowCount()) {
        // The chosen row itself moves here. In A B C with B chosen, B goes to a new row 3 and row
        // 1 is removed: A C B.
        const RowContent content = TakeRow(nRow);
        m_pTableWidget->insertRow(nRow + 2);
        PutRow(nRow + 2, content);
        // Selected before the emptied row goes: the removal then shifts the selection up with its
        // row, to nRow + 1.
        m_pTableWidget->selectRow(nRow + 2);
        m_pTableWidget->removeRow(nRow);
    }
    BuildMergeList();
}

void CFileMergeDlg::OnBtnAddFileClicked()
{
    // "*" and not "*.*": recorders often name their files without an extension ("cam1").
    const QStringList lstFiles = QFileDialog::getOpenFileNames(
        this, LangText("IDS_Global_OpenFile", QStringLiteral("Open File")),
        m_strOpenDir.isEmpty() ? QDir::currentPath() : m_strOpenDir, QStringLiteral("Media File (*.mp4 *)"));
    if (lstFiles.isEmpty())
        return;
    AddFiles(lstFiles);
    m_strOpenDir = CPlayHelper::GetFileDir(lstFiles.first());
}

void CFileMergeDlg::OnBtnImportListClicked()
{
    const QStringList lstChecked = file_rows::PickFromPlaylist(this, m_pMainDlg);
    if (!lstChecked.isEmpty())
        AddFiles(lstChecked);
}

void CFileMergeDlg::OnBtnDirSelectClicked()
{
    QFileDialog dlg(this, LangText("IDS_Global_SaveFile", QStringLiteral("Save File")),
                    m_strSaveDir.isEmpty() ? QDir::currentPath() : m_strSaveDir, QStringLiteral("Media File (*.mp4)"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // The merge writes MP4: a name typed without an extension gets it here (as a clip's does), so
    // the file says what it is and the dialog asks before it replaces a file of that name.
    dlg.setDefaultSuffix(QStringLiteral("mp4"));
    QString strFile;
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        strFile = dlg.selectedFiles().constFirst();
    // A cancelled dialog leaves the earlier save path and the remembered folder as they are.
    if (strFile.isEmpty() || !m_pEditSavePath)
        return;
    m_pEditSavePath->setText(strFile);
    m_strSaveDir = CPlayHelper::GetFileDir(strFile);
}

void CFileMergeDlg::OnBtnDirOpenClicked()
{
    if (!m_pEditSavePath)
        return;
    const QString strPath = m_pEditSavePath->text();
    const int nSlash = int(strPath.lastIndexOf(QLatin1Char('/')));
    // "/rec/out.mp4" gives "/rec". Text without a slash is tried as a folder itself.
    const QString strDir = nSlash < 0 ? strPath : strPath.left(nSlash);
    if (!strDir.isEmpty() && QFileInfo(strDir).isDir())
        CPlayHelper::OpenFolder(strDir);
    else
        ShowInfo(LangText("IDS_FileMergeDlg_DirNotExist", QStringLiteral("Directory does not exist")));
}

void CFileMergeDlg::closeEvent(QCloseEvent *pEvent)
{
    // A close that did not come through the close button (the window system, a program) while a
    // merge runs: the same question and stop, and the dialog closes once the run has ended.
    if (m_bRunActive) {
        // The event is refused now; once the run has ended, OnProThreadFinished calls close() and
        // this method runs again with no run active.
        pEvent->ignore();
        On_Exit();
        return;
    }
    if (m_pTableWidget) {
        const int nRows = m_pTableWidget->rowCount();
        // The first row is removed nRows times, as the rest move up. The count is fixed
        // beforehand, so the loop ends even if RemoveRow turns a row down.
        for (int i = 0; i < nRows; ++i)
            RemoveRow(0);
    }
    // After the removals these lists would point to pooled items and destroyed labels.
    m_listValidItems.clear();
    m_listValidIcons.clear();
    CustomDialog::closeEvent(pEvent);
}
