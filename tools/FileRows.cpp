/*
 * Each helper works only on its arguments and keeps no state between calls. Failure shows as a
 * null or empty result, or as a label left untouched. Tips are looked up through LangText when
 * SetRowIcon runs, so a row keeps its old text until that is called again.
 */
#include "tools/FileRows.h"

#include "playback/CMainWndQuery.h"
#include "tools/QImportFilelist.h"
#include "ui/CustomMessageBox.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

#include <iterator>

namespace file_rows {

void SetRowIcon(QLabel *pLabel, RowIcon eIcon)
{
    struct Look
    {
        const char *szPixmap;
        const char *szTipKey;
        const char *szTip;
    };
    // In the order of RowIcon.
    static constexpr Look s_aLooks[] = {
        {":/Resources/combine_waiting.png", "IDS_FileMergeDlg_Enable", "Enable"},
        {":/Resources/combine_error.png", "IDS_FileMergeDlg_Disable", "Disable"},
        {":/Resources/combine_working.png", "IDS_FileMergeDlg_Working", "Waiting"},
        {":/Resources/combine_complete.png", "IDS_FileMergeDlg_Finish", "Completed"},
    };
    // A negative value becomes huge as size_t, so the one upper bound check below rejects both
    // ends; a RowIcon added without its table entry leaves the label unchanged.
    const size_t nLook = size_t(eIcon);
    if (!pLabel || nLook >= std::size(s_aLooks))
        return;
    pLabel->setPixmap(QPixmap(QLatin1String(s_aLooks[nLook].szPixmap)));
    pLabel->setToolTip(LangText(s_aLooks[nLook].szTipKey, QLatin1String(s_aLooks[nLook].szTip)));
}

QWidget *CenteredCell(QWidget *pContent)
{
    QWidget *pCell = SafeNew<QWidget>();
    QHBoxLayout *pLayout = pCell ? SafeNew<QHBoxLayout>(pCell) : nullptr;
    if (!pLayout) {
        SafeDelete(pCell);
        return nullptr;
    }
    pLayout->setContentsMargins(5, 5, 5, 5);
    pLayout->addStretch();
    // The layout makes pCell the parent of pContent, so deleting the cell deletes the content too.
    pLayout->addWidget(pContent);
    pLayout->addStretch();
    return pCell;
}

QString FormatSize(qint64 nSize)
{
    // The unit is chosen before rounding: 1536 gives "1.50 KB", but 1048575 is still below the MB
    // limit and gives "1024.00 KB". A negative size is printed as bytes.
    if (nSize < 1024)
        return QString::asprintf("%lld B", static_cast<long long>(nSize));
    if (nSize < 1048576)
        return QString::asprintf("%.2f KB", double(nSize) / 1024.0);
    if (nSize < 1073741824)
        return QString::asprintf("%.2f MB", double(nSize) / 1048576.0);
    return QString::asprintf("%.2f GB", double(nSize) / 1073741824.0);
}

QStringList PickFromPlaylist(QWidget *pParent, CMainWndQuery *pMain)
{
    QStringList lstPlaylist;
    if (!pMain)
        return lstPlaylist;
    if (!pMain->GetPlaylistFiles(lstPlaylist) || lstPlaylist.isEmpty()) {
        ShowInfo(pParent, LangText("IDS_FileMerge_ImportNone", QStringLiteral("The playlist has no file")));
        return QStringList();
    }
    QImportFilelist dlg(nullptr);
    if (!dlg.Init())
        return QStringList();
    dlg.SetFileList(lstPlaylist);
    // Any result but 1 drops the checks made, and the caller sees the same empty list as after a
    // failed Init.
    if (dlg.exec() != 1)
        return QStringList();
    QStringList lstChecked;
    dlg.GetCheckedFileList(lstChecked);
    return lstChecked;
}

void ShowInfo(QWidget *pParent, const QString &strText)
{
    CustomMessageBox::ShowMessage(pParent, LangText("IDS_Global_Information", QStringLiteral("Information")), strText,
                                  MsgBox_OK);
}

} // namespace file_rows
