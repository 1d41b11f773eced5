/*
 * Builds a dialog around a two-column table, with one check box and one path per row, and a header
 * box that mirrors the rows. Init has to succeed first, because it creates the table that
 * SetFileList fills and GetCheckedFileList reads. Each path item carries a FILELIST_INFO with the
 * path and a pointer to its row's box, and the row loops reach the boxes through that item. Checks
 * travel both ways: the header sets the rows through OnClickSetCheck, and a changed row updates
 * the header through OnCheckBoxItemClicked.
 */
#include "tools/QImportFilelist.h"

#include "tools/CheckedHeader.h"
#include "tools/QConvertCheckBoxEx.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableWidget>

namespace {
constexpr int kRoleInfo = Qt::UserRole;   // 32
}

QImportFilelist::QImportFilelist(QWidget *parent)
    : CustomDialog(parent)
{
    static const int s_nType = qRegisterMetaType<FILELIST_INFO>("FILELIST_INFO");
    Q_UNUSED(s_nType);
}

// The rows' boxes are cell widgets of the table: the table, a child of the dialog, frees them.
QImportFilelist::~QImportFilelist() = default;

bool QImportFilelist::Init()
{
    return InitClientUI() && InitDlgText();
}

bool QImportFilelist::InitClientUI()
{
    if (!CustomDialog::InitUI(this) || !m_pClientContainer)
        return false;
    // A widget that already exists is kept, and a failed SafeNew ends the build with false, so
    // Init stops before it sets the texts.
    if (!m_pTableWidget && !(m_pTableWidget = SafeNew<QTableWidget>(0, 2, m_pClientContainer)))
        return false;
    m_pTableWidget->verticalHeader()->setVisible(false);
    m_pTableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pTableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);

    if (!m_pHeader && !(m_pHeader = SafeNew<CheckedHeader>(Qt::Horizontal, m_pTableWidget)))
        return false;
    // Column widths belong to the header view, so this header must be in place before the
    // setColumnWidth calls below; widths set earlier would be lost with the replaced header.
    m_pTableWidget->setHorizontalHeader(m_pHeader);
    m_pHeader->setStretchLastSection(true);
    connect(m_pHeader, &CheckedHeader::toggled, this, &QImportFilelist::OnClickSetCheck);

    m_pTableWidget->setHorizontalHeaderLabels({QString(), LangText("IDS_FileMergeDlg_FileName2", QStringLiteral("File Name"))});
    m_pTableWidget->setColumnWidth(0, 50);
    m_pTableWidget->setColumnWidth(1, 328);

    if (!m_pClientLayout && !(m_pClientLayout = SafeNew<QHBoxLayout>(m_pClientContainer)))
        return false;
    m_pClientLayout->addWidget(m_pTableWidget);
    setFixedSize(400, 500);

    InitConnect();
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pBtnMinimize), static_cast<QWidget *>(m_pBtnMaximize)})
        if (pHidden)
            pHidden->setVisible(false);
    return true;
}

bool QImportFilelist::InitDlgText()
{
    InitStyle();
    if (m_pLabelTitle)
        m_pLabelTitle->setText(LangText("IDS_FileMergeDlg_ImportFilelist", QStringLiteral("Import")));
    if (m_pTableWidget) {
        m_pTableWidget->horizontalHeader()->setFixedHeight(32);
        m_pTableWidget->horizontalHeader()->setStyleSheet(QStringLiteral(
            "QHeaderView::section{border:1px solid #d6d6d6;padding-left:4px;"
            "background-image:url(:/Resources/transcoding_list_bg.png);}"));
        if (QTableWidgetItem *pHead = m_pTableWidget->horizontalHeaderItem(1))
            pHead->setText(LangText("IDS_FileMergeDlg_FileName2", QStringLiteral("File Name")));
    }
    CustomDialog::InitText(this);
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pBtnCancel), static_cast<QWidget *>(m_pBtnApply)})
        if (pHidden)
            pHidden->setVisible(false);
    return true;
}

// Rows go in at index i counted from 0, so the table is expected to be empty. If an allocation
// fails, the loop ends and the rows finished so far stay.
void QImportFilelist::SetFileList(const QStringList &files)
{
    if (!m_pTableWidget)
        return;
    for (int i = 0; i < files.size(); ++i) {
        const QString strPath = QDir::toNativeSeparators(files.at(i));
        auto *pBox = SafeNew<QConvertCheckBoxEx>(nullptr);
        if (!pBox)
            break;
        m_pTableWidget->insertRow(i);
        connect(pBox, &QCheckBox::stateChanged, this, &QImportFilelist::OnCheckBoxItemClicked);
        // The signal is already connected, so a state change here runs OnCheckBoxItemClicked while
        // the new row has no path item; that slot skips such a row and judges only the earlier
        // ones.
        pBox->setChecked(true);

        auto *pCell = SafeNew<QWidget>(nullptr);
        auto *pCellLayout = pCell ? SafeNew<QHBoxLayout>(pCell) : nullptr;
        if (!pCellLayout) {
            // The box has no parent until addWidget puts it into the cell, so cell and box are
            // deleted separately, and the row just inserted is taken out again.
            delete pCell;
            delete pBox;
            m_pTableWidget->removeRow(i);
            break;
        }
        pCellLayout->addStretch();
        pCellLayout->addWidget(pBox);
        pCellLayout->addStretch();
        pCellLayout->setContentsMargins(5, 5, 5, 5);
        m_pTableWidget->setCellWidget(i, 0, pCell);

        auto *pItem = SafeNew<QTableWidgetItem>(strPath);
        if (!pItem)
            break;
        // The item only borrows the box pointer. The cell widget of the same row owns the box, so
        // the pointer must not be used once that row is gone.
        pItem->setData(kRoleInfo, QVariant::fromValue(FILELIST_INFO{strPath, pBox}));
        m_pTableWidget->setItem(i, 1, pItem);
    }
    if (!files.isEmpty() && m_pHeader)
        m_pHeader->SetChecked(true);
}

// Adds to out without clearing it: with rows a, b and c and only b unchecked, out gains a and c.
void QImportFilelist::GetCheckedFileList(QStringList &out) const
{
    if (!m_pTableWidget)
        return;
    for (int i = 0; i < m_pTableWidget->rowCount(); ++i) {
        const QTableWidgetItem *pItem = m_pTableWidget->item(i, 1);
        if (!pItem)
            continue;
        const FILELIST_INFO info = pItem->data(kRoleInfo).value<FILELIST_INFO>();
        if (info.pCheckBox && info.pCheckBox->isChecked())
            out << info.strFilePath;
    }
}

// Every box that changes state runs OnCheckBoxItemClicked, so the header is recomputed during the
// loop. With three clear rows and bCheck true it is set to false, false and, after the last row,
// true.
void QImportFilelist::OnClickSetCheck(bool bCheck)
{
    if (!m_pTableWidget)
        return;
    for (int i = 0; i < m_pTableWidget->rowCount(); ++i)
        if (const QTableWidgetItem *pItem = m_pTableWidget->item(i, 1))
            if (QAbstractButton *pBox = pItem->data(kRoleInfo).value<FILELIST_INFO>().pCheckBox)
                pBox->setChecked(bCheck);
}

void QImportFilelist::OnCheckBoxItemClicked()
{
    if (!m_pTableWidget || !m_pHeader)
        return;
    // The scan stops at the first clear box. An empty table, or one whose rows have no path item
    // yet, counts as all checked.
    bool bAll = true;
    for (int i = 0; i < m_pTableWidget->rowCount() && bAll; ++i)
        if (const QTableWidgetItem *pItem = m_pTableWidget->item(i, 1))
            if (QAbstractButton *pBox = pItem->data(kRoleInfo).value<FILELIST_INFO>().pCheckBox)
                bAll = pBox->isChecked();
    m_pHeader->SetChecked(bAll);
}
