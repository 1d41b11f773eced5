// The conversion dialog's build, its table and rows, adding and measuring files, importing from
// the playlist, row selection and the source folders. The run (start, poll, stop, remove, close)
// is in CFormatConvertDlg_Run.cpp.
#include "tools/CFormatConvertDlg.h"

#include "playback/CPlayHelper.h"
#include "tools/CConvertCfgDlg.h"
#include "tools/CFileMeasurer.h"
#include "tools/CTrevaloSession.h"
#include "tools/CheckedHeader.h"
#include "tools/FileRows.h"
#include "tools/QConvertCheckBoxEx.h"
#include "tools/QConvertProgress.h"
#include "ui/CCorvSkinButton.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The role under which a row's FORMATCVT_INFO is kept, in the item of the name column.
constexpr int kRoleInfo = Qt::UserRole;   // 32
// These indexes have to agree with the column count and widths in InitClientUI and with the order
// of the header labels in InitDlgText.
constexpr int kColCheck = 0;
constexpr int kColStatus = 1;
constexpr int kColName = 2;
constexpr int kColTime = 3;
constexpr int kColSize = 4;
constexpr int kColProgress = 5;
// Rows built in one turn of the event loop. The measurer's chunks can arrive several at once (all
// delivered in one pass over the posted events), and each row's widgets cost a couple of
// milliseconds: a few rows, then the loop runs again.
constexpr int kRowsPerTurn = 4;
// Rows of this size or more are never converted: size / 4 above 2^30.
constexpr qint64 kMaxQuarterSize = 1073741824;

int LastSeparator(const QString &strPath)
{
    // Looks for both separators, since a path may still hold "/" where the platform uses another
    // one. The result is -1 when there is none, which FileNameOf relies on.
    return std::max(strPath.lastIndexOf(QLatin1Char('/')), strPath.lastIndexOf(QDir::separator()));
}

} // namespace

CFormatConvertDlg::CFormatConvertDlg(QWidget *parent)
    : CustomDialog(parent)
{
    // A static local is set up once, so the type is registered for the first dialog and not again
    // for later ones.
    static const int s_nType = qRegisterMetaType<FORMATCVT_INFO>("FORMATCVT_INFO");
    Q_UNUSED(s_nType);
}

CFormatConvertDlg::~CFormatConvertDlg()
{
    // Also runs after a failed Init, which has already torn the dialog down once, so
    // DestroyClientUI has to bear a second call.
    DestroyClientUI();
}

// The widgets come first, as InitDlgText writes texts into them. If one cannot be made, what was
// built so far is torn down and false is returned.
bool CFormatConvertDlg::Init()
{
    if (!InitClientUI()) {
        DestroyClientUI();
        return false;
    }
    return InitDlgText();
}

// A member is created just when it is still null. DestroyClientUI leaves the client widget, its
// container layout, the measurer, the row timer and the import menu alive, so a later call takes
// those up again.
bool CFormatConvertDlg::InitClientUI()
{
    if (!CustomDialog::InitUI(this) || !m_pClientContainer)
        return false;
    if (!m_pContainerLayout && !(m_pContainerLayout = SafeNew<QVBoxLayout>(m_pClientContainer)))
        return false;
    m_pContainerLayout->setContentsMargins(0, 0, 0, 0);
    if (!m_pClientWidget && !(m_pClientWidget = SafeNew<QWidget>(m_pClientContainer)))
        return false;
    m_pClientWidget->setObjectName(QStringLiteral("m_pClientWidget"));
    m_pClientWidget->setFixedSize(680, 430);
    m_pContainerLayout->addWidget(m_pClientWidget);
    if (!m_pSession && !(m_pSession = SafeNew<CTrevaloSession>()))
        return false;
    if (!m_pMeasurer && !(m_pMeasurer = SafeNew<CFileMeasurer>(CFileMeasurer::SizeIfReadable, this)))
        return false;
    if (!m_pRowTimer && !(m_pRowTimer = SafeNew<QTimer>(this)))
        return false;
    // Fires once per start, at the next turn of the event loop. BuildPendingRows starts it again
    // while rows are left, so the window can repaint and take input between groups.
    m_pRowTimer->setSingleShot(true);
    m_pRowTimer->setInterval(0);

    // Pointers to the members, so that the loop can store the new buttons in them.
    struct { CCorvSkinButton **pp; const char *szName; } aCorv[] = {
        {&m_pBtnAddFile, "m_pBtnAddFile"}, {&m_pBtnStart, "m_pBtnStart"}, {&m_pBtnStop, "m_pBtnStop"},
        {&m_pBtnRemove, "m_pBtnRemove"}, {&m_pBtnOpenDir, "m_pBtnOpenDir"}};
    for (auto &btn : aCorv) {
        if (!*btn.pp && !(*btn.pp = SafeNew<CCorvSkinButton>(m_pClientWidget)))
            return false;
        (*btn.pp)->setObjectName(QLatin1String(btn.szName));
    }
    if (!m_pBtnImport && !(m_pBtnImport = SafeNew<CSkinButton>(m_pClientWidget)))
        return false;
    m_pBtnImport->setObjectName(QStringLiteral("m_pBtnImport"));

    if (!m_pSeparator && !(m_pSeparator = SafeNew<QFrame>(m_pClientWidget)))
        return false;
    m_pSeparator->setFrameShape(QFrame::VLine);
    m_pSeparator->setFrameShadow(QFrame::Sunken);
    m_pSeparator->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_pSeparator->setFixedHeight(20);

    if (!m_pAddLayout && !(m_pAddLayout = SafeNew<QHBoxLayout>()))
        return false;
    m_pAddLayout->addWidget(m_pBtnAddFile);
    m_pAddLayout->addWidget(m_pBtnImport);
    m_pAddLayout->addSpacing(0);
    m_pAddLayout->addWidget(m_pSeparator);
    m_pAddLayout->addSpacing(0);
    if (!m_pToolLayout && !(m_pToolLayout = SafeNew<QHBoxLayout>()))
        return false;
    m_pToolLayout->addLayout(m_pAddLayout);
    for (CCorvSkinButton *pBtn : {m_pBtnStart, m_pBtnStop, m_pBtnRemove, m_pBtnOpenDir})
        m_pToolLayout->addWidget(pBtn);

    if (!m_pTableWidget && !(m_pTableWidget = SafeNew<QTableWidget>(0, 6, m_pClientWidget)))
        return false;
    m_pTableWidget->setObjectName(QStringLiteral("m_pTableWidget"));
    // Rows are chosen by their check boxes, not by the table's selection, which is therefore off.
    m_pTableWidget->setSelectionMode(QAbstractItemView::NoSelection);
    m_pTableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTableWidget->verticalHeader()->setVisible(false);
    if (!m_pHeader && !(m_pHeader = SafeNew<CheckedHeader>(Qt::Horizontal, m_pTableWidget)))
        return false;
    // The header has to be in place before the column widths are set: a table view keeps the
    // widths in its header, and a new one would start with its own.
    m_pTableWidget->setHorizontalHeader(m_pHeader);
    m_pHeader->setStretchLastSection(true);
    // The link from the header to the rows; the way back, from a row's box to the header, is
    // connected in CreateItemCheckBox.
    connect(m_pHeader, &CheckedHeader::toggled, this, &CFormatConvertDlg::OnClickSetCheck);
    // In column order, 660 in all within a width of 680; the last column takes up what is left.
    const int anWidths[] = {30, 50, 220, 90, 90, 180};
    for (int i = 0; i < 6; ++i)
        m_pTableWidget->setColumnWidth(i, anWidths[i]);

    if (!m_pClientLayout && !(m_pClientLayout = SafeNew<QVBoxLayout>(m_pClientWidget)))
        return false;
    m_pClientLayout->addLayout(m_pToolLayout);
    m_pClientLayout->addWidget(m_pTableWidget);
    setFixedSize(680, 460);

    if (!m_pImportMenu && !(m_pImportMenu = SafeNew<QMenu>(this)))
        return false;
    if (!m_pImportAction && !(m_pImportAction = m_pImportMenu->addAction(QString())))
        return false;

    // These belong to the base dialog and may be null, hence the test.
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pBtnMinimize), static_cast<QWidget *>(m_pBtnMaximize),
                             m_pModalBtnsContainer})
        if (pHidden)
            pHidden->setVisible(false);
    InitConnect();

    // The first connection that fails ends the chain, and Init then takes the dialog down rather
    // than show one with a dead button. Measured files come in through On_FilesMeasured, and their
    // rows through the timer.
    const bool bConnected = connect(m_pBtnAddFile, &QPushButton::clicked, this, &CFormatConvertDlg::OnBtnAddFileClicked)
        && connect(m_pBtnImport, &QPushButton::clicked, this, &CFormatConvertDlg::OnBtnAddFromListClicked)
        && connect(m_pBtnStart, &QPushButton::clicked, this, &CFormatConvertDlg::OnBtnStartClicked)
        && connect(m_pBtnStop, &QPushButton::clicked, this, &CFormatConvertDlg::OnBtnStopClicked)
        && connect(m_pBtnRemove, &QPushButton::clicked, this, &CFormatConvertDlg::OnBtnRemoveClicked)
        && connect(m_pBtnOpenDir, &QPushButton::clicked, this, &CFormatConvertDlg::OnBtnOpenDirClicked)
        && connect(m_pImportAction, &QAction::triggered, this, &CFormatConvertDlg::OnImportFileList)
        && connect(m_pMeasurer, &CFileMeasurer::Sig_Measured, this, &CFormatConvertDlg::On_FilesMeasured)
        && connect(m_pRowTimer, &QTimer::timeout, this, &CFormatConvertDlg::BuildPendingRows);
    return bConnected;
}

bool CFormatConvertDlg::InitDlgText()
{
    InitStyle();
    CustomDialog::InitText(this);
    if (m_pLabelTitle)
        m_pLabelTitle->setText(LangText("IDS_Global_Convert", QStringLiteral("Convert")));
    if (m_pClientWidget) {
        QPalette pal = m_pClientWidget->palette();
        pal.setColor(QPalette::All, QPalette::Window, QColor(218, 223, 226));
        m_pClientWidget->setPalette(pal);
        // Without this a plain child widget does not paint the window colour set just above.
        m_pClientWidget->setAutoFillBackground(true);
    }
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    const QColor clrCaption(85, 91, 94);
    struct { CCorvSkinButton *pBtn; const char *szIcon; const char *szKey; const char *szDefault; } aCorv[] = {
        {m_pBtnAddFile, ":/Resources/transcoding_add.png", "IDS_FileMergeDlg_AddFile", "Add"},
        {m_pBtnStart, ":/Resources/transcoding_start.png", "IDS_AVIConvertDlg_ConvertStart", "Start Converting"},
        {m_pBtnStop, ":/Resources/transcoding_stop.png", "IDS_AVIConvertDlg_ConvertStop", "Stop Converting"},
        {m_pBtnRemove, ":/Resources/transcoding_remove.png", "IDS_AVIConvertDlg_Remove", "Remove"},
        {m_pBtnOpenDir, ":/Resources/transcoding_open_file_source.png", "IDS_FileMergeDlg_OpenSrcFile",
         "Open source file Folder"}};
    // The table pairs a button with its icon, text key and fallback text; a button that does not
    // exist is passed over.
    for (const auto &btn : aCorv) {
        if (!btn.pBtn)
            continue;
        btn.pBtn->SetBkImage(QStringLiteral(":/Resources/btns_6.png"));
        btn.pBtn->SetImage(QLatin1String(btn.szIcon), false, false);
        btn.pBtn->SetText(LangText(btn.szKey, QLatin1String(btn.szDefault)), clrCaption, font);
    }
    const QString strImport = LangText("IDS_Global_ImportFilelist", QStringLiteral("Import"));
    if (m_pBtnImport) {
        m_pBtnImport->SetImage(QStringLiteral(":/Resources/transcoding_more.png"), true, false);
        m_pBtnImport->setText(strImport);
    }
    if (m_pImportAction)
        m_pImportAction->setText(strImport);
    if (m_pTableWidget) {
        // In column order. The first label is empty, as that column holds the check boxes.
        m_pTableWidget->setHorizontalHeaderLabels(
            {QString(), LangText("IDS_FileMergeDlg_Status", QStringLiteral("Status")),
             LangText("IDS_FileMergeDlg_FileName2", QStringLiteral("File Name")),
             LangText("IDS_FileMergeDlg_FileTimeLen", QStringLiteral("File Length")),
             LangText("IDS_FileInfoDlg_FileSize", QStringLiteral("File Size")),
             LangText("IDS_AVIConvertDlg_Progress", QStringLiteral("Progress"))});
    }
    if (m_pHeader) {
        m_pHeader->setFixedHeight(32);
        m_pHeader->setStyleSheet(QStringLiteral("QHeaderView::section{border:1px solid #d6d6d6;padding-left:4px;"
                                                "background-image:url(:/Resources/transcoding_list_bg.png);}"));
    }
    return true;
}

// Takes down what the dialog built for its rows and buttons. The poll timer is stopped first, so
// no tick can come for rows that are going away.
void CFormatConvertDlg::DestroyClientUI()
{
    if (m_nTimerId > 0) {
        killTimer(m_nTimerId);
        m_nTimerId = 0;
    }
    // Pooled items were taken out of the table, so deleting the table does not free them.
    for (QTableWidgetItem *&pItem : m_listItemPool)
        SafeDelete(pItem);
    m_listItemPool.clear();
    // The header goes with the table that shows it: a view keeps a plain pointer to its header.
    m_pHeader = nullptr;
    SafeDelete(m_pTableWidget);
    // This record may hold pointers to widgets of a row, and those went with the table.
    m_curInfo = FORMATCVT_INFO();
    m_listQueue.clear();
    m_vecSkipped.clear();
    m_listPendingRows.clear();
    // The waiting rows have just been dropped and there is no table to put them in, so a pending
    // shot has nothing left to do.
    if (m_pRowTimer)
        m_pRowTimer->stop();
    for (CCorvSkinButton **pp : {&m_pBtnAddFile, &m_pBtnStart, &m_pBtnStop, &m_pBtnRemove, &m_pBtnOpenDir})
        SafeDelete(*pp);
    SafeDelete(m_pBtnImport);
    SafeDelete(m_pSeparator);
    // The client layout owns the tool row, which owns the add group, once each was added.
    if (m_pClientLayout) {
        // Cleared so that the SafeDelete calls below do not free again what goes with the client
        // layout.
        m_pToolLayout = nullptr;
        m_pAddLayout = nullptr;
    } else if (m_pToolLayout) {
        // With no client layout the tool row is deleted directly, and takes the add group along.
        m_pAddLayout = nullptr;
    }
    SafeDelete(m_pClientLayout);
    SafeDelete(m_pToolLayout);
    SafeDelete(m_pAddLayout);
    if (m_pSession) {
        // The session gives up what it holds before the object itself is deleted.
        m_pSession->Release();
        SafeDelete(m_pSession);
    }
    SafeDelete(m_pCfgDlg);
}

// ---- Rows

FORMATCVT_INFO CFormatConvertDlg::RowInfo(int nRow) const
{
    // Returns a copy, so a change has to go back through SetRowInfo. A row without a name item
    // gives a default record, and callers test the pointers in it before use.
    const QTableWidgetItem *pItem = m_pTableWidget ? m_pTableWidget->item(nRow, kColName) : nullptr;
    return pItem ? pItem->data(kRoleInfo).value<FORMATCVT_INFO>() : FORMATCVT_INFO();
}

void CFormatConvertDlg::SetRowInfo(const FORMATCVT_INFO &info)
{
    // Finds the row through its name item and not by a number, so the record lands in the right
    // row even after other rows were removed.
    if (info.pNameItem)
        info.pNameItem->setData(kRoleInfo, QVariant::fromValue(info));
}

void CFormatConvertDlg::SetStatusIcon(QLabel *pLabel, int nStatus)
{
    using file_rows::RowIcon;
    // A status other than queued, ready or done shows the invalid icon.
    file_rows::SetRowIcon(pLabel, nStatus == CVT_STATE_QUEUED  ? RowIcon::Queued
                                  : nStatus == CVT_STATE_READY ? RowIcon::Ready
                                  : nStatus == CVT_STATE_DONE  ? RowIcon::Done
                                                               : RowIcon::Invalid);
}

QAbstractButton *CFormatConvertDlg::CreateItemCheckBox()
{
    auto *pBox = SafeNew<QConvertCheckBoxEx>(nullptr);
    // A change of any row's box makes the header work out its own state again. The box has no
    // parent yet; BuildRowCells puts it in a cell.
    if (pBox)
        connect(pBox, &QCheckBox::stateChanged, this, &CFormatConvertDlg::OnCheckBoxItemClicked);
    return pBox;
}

QTableWidgetItem *CFormatConvertDlg::CreateItem(QString text)
{
    // A pooled item has had its record cleared by RemoveRow but keeps its old alignment, so
    // whoever asks for an item has to set the alignment anew.
    if (!m_listItemPool.isEmpty()) {
        QTableWidgetItem *pItem = m_listItemPool.takeFirst();
        pItem->setText(text);
        return pItem;
    }
    return SafeNew<QTableWidgetItem>(text);
}

// Builds what valid and invalid rows share: check box, status icon, length and size. It must run
// before PutNameItem, because it fills in pointers that the stored record needs.
bool CFormatConvertDlg::BuildRowCells(FORMATCVT_INFO *pInfo, int nRow, bool bValid)
{
    if (!pInfo || !m_pTableWidget)
        return false;
    QAbstractButton *pBox = CreateItemCheckBox();
    QWidget *pBoxCell = pBox ? file_rows::CenteredCell(pBox) : nullptr;
    if (!pBoxCell) {
        delete pBox;
        return false;
    }
    // The signal this sends reaches OnCheckBoxItemClicked before the row has its record, so this
    // box is not counted then. BuildPendingRows therefore updates the header again after the
    // group.
    pBox->setChecked(true);
    m_pTableWidget->setCellWidget(nRow, kColCheck, pBoxCell);

    auto *pStatus = SafeNew<QLabel>(nullptr);
    QWidget *pStatusCell = pStatus ? file_rows::CenteredCell(pStatus) : nullptr;
    if (!pStatusCell) {
        delete pStatus;
        return false;
    }
    SetStatusIcon(pStatus, bValid ? CVT_STATE_READY : CVT_STATE_INVALID);
    m_pTableWidget->setCellWidget(nRow, kColStatus, pStatusCell);

    // The flag decides, not the record: a file that opened but is too large also shows "0s", even
    // though its record has the measured length.
    const QString strTime = bValid ? QString::number(pInfo->nTimeLen) + QLatin1Char('s') : QStringLiteral("0s");
    for (const auto &[nCol, strText] : {std::pair{kColTime, strTime}, std::pair{kColSize, FormatSize(pInfo->llFileSize)}}) {
        // Without memory for a text the cell just stays blank; a missing check box or status icon,
        // by contrast, fails the row.
        if (QTableWidgetItem *pItem = CreateItem(strText)) {
            pItem->setTextAlignment(Qt::AlignCenter);
            m_pTableWidget->setItem(nRow, nCol, pItem);
        }
    }
    // Set at the end, when both widgets are in the table and owned by it.
    pInfo->pCheckBox = pBox;
    pInfo->pStatusLabel = pStatus;
    return true;
}

// The last step of building a row, because it stores a copy of the record. What is changed in
// *pInfo afterwards does not reach the table without SetRowInfo.
bool CFormatConvertDlg::PutNameItem(FORMATCVT_INFO *pInfo, int nRow, const QColor &clrText)
{
    QTableWidgetItem *pName = CreateItem(FileNameOf(QDir::toNativeSeparators(pInfo->strSrcPath)));
    if (!pName)
        return false;
    // The record points back to its own item, so this is set before the copy is made; SetRowInfo
    // depends on it.
    pInfo->pNameItem = pName;
    pName->setData(kRoleInfo, QVariant::fromValue(*pInfo));
    pName->setTextAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    pName->setForeground(clrText);
    m_pTableWidget->setItem(nRow, kColName, pName);
    return true;
}

// Adds to the shared cells a stack of two pages, a progress bar on page 0 and a result text on
// page 1, so that one cell can switch between them.
bool CFormatConvertDlg::BuildValidRow(FORMATCVT_INFO *pInfo, int nRow)
{
    if (!BuildRowCells(pInfo, nRow, true))
        return false;
    auto *pStack = SafeNew<QStackedWidget>(nullptr);
    auto *pPage0 = SafeNew<QWidget>(pStack);
    auto *pPage1 = SafeNew<QWidget>(pStack);
    auto *pLayout0 = pPage0 ? SafeNew<QVBoxLayout>(pPage0) : nullptr;
    auto *pLayout1 = pPage1 ? SafeNew<QVBoxLayout>(pPage1) : nullptr;
    auto *pProgress = pPage0 ? SafeNew<QConvertProgress>(pPage0) : nullptr;
    auto *pResult = pPage1 ? SafeNew<QLabel>(pPage1) : nullptr;
    // The pages, their layouts and their contents are children of the stack, so deleting it frees
    // whatever was made.
    if (!pStack || !pLayout0 || !pLayout1 || !pProgress || !pResult) {
        delete pStack;
        return false;
    }
    pProgress->setFixedHeight(16);
    pProgress->setValue(0);
    pLayout0->addWidget(pProgress);
    pLayout0->setContentsMargins(10, 0, 10, 0);
    pResult->setFixedHeight(25);
    pResult->setContentsMargins(0, 0, 0, 0);
    pLayout1->addWidget(pResult);
    pStack->addWidget(pPage0);
    pStack->addWidget(pPage1);
    pStack->setCurrentIndex(0);
    m_pTableWidget->setCellWidget(nRow, kColProgress, pStack);
    // The three pointers go into the record before PutNameItem copies it; otherwise the row's
    // progress and result could not be reached later.
    pInfo->pProgress = pProgress;
    pInfo->pResultLabel = pResult;
    pInfo->pStackedWidget = pStack;
    return PutNameItem(pInfo, nRow, QColor(0, 0, 0));
}

// An invalid row has a red text where a valid one has its stack, and the record's progress, result
// and stack pointers are not filled in here. Its check box works like that of a valid row.
bool CFormatConvertDlg::BuildInvalidRow(FORMATCVT_INFO *pInfo, int nRow)
{
    if (!BuildRowCells(pInfo, nRow, false))
        return false;
    const QColor clrRed(255, 0, 0);
    if (auto *pInvalid = SafeNew<QTableWidgetItem>(LangText("IDS_AVIConvertDlg_NoneFile", QStringLiteral("Invalid File")))) {
        pInvalid->setTextAlignment(Qt::AlignCenter);
        pInvalid->setForeground(clrRed);
        m_pTableWidget->setItem(nRow, kColProgress, pInvalid);
    }
    return PutNameItem(pInfo, nRow, clrRed);
}

// Takes the reusable items into the pool and deletes the rest with the row, including the check
// box and the progress widgets. A caller that needs the record must read it first. The path stays
// in m_setFiles, so the caller also has to take it out there.
void CFormatConvertDlg::RemoveRow(int nRow)
{
    if (!m_pTableWidget || nRow < 0 || nRow >= m_pTableWidget->rowCount())
        return;
    // The progress column is left out: its stack or red text goes with the row, so that red item
    // does not get into the pool.
    for (int nCol : {kColName, kColTime, kColSize, kColStatus}) {
        QTableWidgetItem *pItem = m_pTableWidget->takeItem(nRow, nCol);
        // Rows built here have a widget and no item in the status column, so that column usually
        // ends up here.
        if (!pItem)
            continue;
        if (nCol == kColName) {
            // The name of an invalid row is red, and a reused item would carry the colour over to
            // another column.
            pItem->setForeground(QColor(0, 0, 0));
            // A pooled item may come back in any column: it must not carry the old row's record.
            pItem->setData(kRoleInfo, QVariant());
        }
        if (nCol == kColStatus)
            pItem->setIcon(QIcon());
        m_listItemPool.append(pItem);
    }
    m_pTableWidget->removeRow(nRow);
}

QString CFormatConvertDlg::FormatSize(qint64 size)
{
    return file_rows::FormatSize(size);
}

void CFormatConvertDlg::ShowInfo(QString text)
{
    file_rows::ShowInfo(this, text);
}

bool CFormatConvertDlg::OpenPath(QString path)
{
    // The file manager is started with an argument, never through a shell.
    return CPlayHelper::OpenFolder(path);
}

// ---- Paths

QString CFormatConvertDlg::FileNameOf(const QString &strPath)
{
    // "/rec/a.mp4" has its last separator at 4 and gives "a.mp4". Without a separator the whole
    // text is the name; with one at the end the name is empty.
    return strPath.mid(LastSeparator(strPath) + 1);
}

QString CFormatConvertDlg::FolderOf(const QString &strPath)
{
    // "/rec/a.mp4" gives "/rec"; a bare name has no folder and gives an empty string, which
    // callers have to expect.
    const int nSep = LastSeparator(strPath);
    if (nSep < 0)
        return QString();
    // The root folder keeps its separator: "/a.avi" lies in "/".
    return nSep == 0 ? strPath.left(1) : strPath.left(nSep);
}

QString CFormatConvertDlg::MakeOutputPath(const QString &strSrc, const QString &strDir)
{
    const QString strName = FileNameOf(QDir::toNativeSeparators(strSrc));
    // A dot that starts the name (a hidden file) is no extension.
    const int nDot = strName.lastIndexOf(QLatin1Char('.'));
    // Just the last extension is replaced: "cam.1.mp4" becomes "cam.1.avi", "cam1" becomes
    // "cam1.avi" and ".cam" becomes ".cam.avi".
    const QString strBase = nDot > 0 ? strName.left(nDot) : strName;
    // An empty result means that no output path can be made, because the name or the folder is
    // missing.
    if (strBase.isEmpty() || strDir.isEmpty())
        return QString();
    return CPlayHelper::JoinPath(strDir, strBase + QStringLiteral(".avi"));
}

// ---- Adding files

void CFormatConvertDlg::AddFile(QString strPath)
{
    if (!strPath.isEmpty())
        AddFiles(QStringList{strPath});
}

void CFormatConvertDlg::AddFiles(const QStringList &files)
{
    if (!m_pTableWidget || !m_pMeasurer)
        return;
    QStringList lstNew;
    for (const QString &strPath : files)
        // Listed before it is measured, so a file that turns out invalid still counts as listed.
        if (!m_setFiles.contains(strPath) && !lstNew.contains(strPath))
            lstNew << strPath;
    // Opening a file to measure it reads and probes it: on a worker, the rows come with the result.
    if (!m_pMeasurer->Measure(lstNew)) {
        // The paths have not been listed yet, so the user can add the same files again.
        ShowInfo(LangText("IDS_PlayWnd_GetPortFail", QStringLiteral("Get port fail!")));
        return;
    }
    // BuildPendingRows skips a path that is not in this set. The insertion is in time, because
    // results are just queued on arrival and their rows are built from the timer.
    for (const QString &strPath : std::as_const(lstNew))
        m_setFiles.insert(strPath);
}

bool CFormatConvertDlg::IsMeasuring() const
{
    // Measured files whose rows are still to come count as measuring: their rows are not there yet.
    return (m_pMeasurer && m_pMeasurer->IsBusy()) || !m_listPendingRows.isEmpty();
}

// Puts the results in line without touching the table. Several chunks that arrive together share
// one start of the timer, and their rows keep the order of arrival.
void CFormatConvertDlg::On_FilesMeasured(const QList<MEASURED_FILE> &lstFiles)
{
    if (!m_pTableWidget || !m_pRowTimer)
        return;
    m_listPendingRows << lstFiles;
    if (!m_pRowTimer->isActive())
        m_pRowTimer->start();
}

// Builds the next few waiting rows. With 10 files waiting it runs three times, for 4, 4 and 2
// rows.
void CFormatConvertDlg::BuildPendingRows()
{
    if (!m_pTableWidget || !m_pRowTimer) {
        m_listPendingRows.clear();
        return;
    }
    const qsizetype nTake = std::min<qsizetype>(kRowsPerTurn, m_listPendingRows.size());
    // The group is copied and removed from the queue first, so the loop works on its own list
    // whatever is added to the queue later.
    const QList<MEASURED_FILE> lstFiles = m_listPendingRows.mid(0, nTake);
    m_listPendingRows.remove(0, nTake);
    // Started before the rows are built, which is harmless: the shot can come no sooner than the
    // next turn of the event loop.
    if (!m_listPendingRows.isEmpty())
        m_pRowTimer->start();
    const int nFirstRow = m_pTableWidget->rowCount();
    int nRow = nFirstRow;
    for (const MEASURED_FILE &file : lstFiles) {
        // Removed from the list meanwhile (the whole list cleared): its row does not come back.
        if (!m_setFiles.contains(file.strPath))
            continue;
        FORMATCVT_INFO info;
        info.strSrcPath = file.strPath;
        info.nStatus = CVT_STATE_INVALID;
        if (file.bOpened) {
            info.nTimeLen = file.nTimeLen;
            info.nStatus = CVT_STATE_READY;
        }
        info.llFileSize = file.llFileSize;
        m_pTableWidget->insertRow(nRow);
        // Checked before bOpened, so a file that is too large is refused even if it opened well.
        // The division drops the remainder: 4294967299 / 4 is 1073741824 and passes, 4294967300 /
        // 4 is one more and does not.
        if (info.llFileSize / 4 > kMaxQuarterSize) {
            info.nStatus = CVT_STATE_INVALID;
            BuildInvalidRow(&info, nRow);
        } else if (file.bOpened) {
            BuildValidRow(&info, nRow);
        } else {
            BuildInvalidRow(&info, nRow);
        }
        // Counted even if a cell could not be made: the row is already in the table, and the next
        // file needs a row of its own.
        ++nRow;
    }
    // Once per group, now that the records are stored and the new boxes can be found. If no row
    // came in, the header stays as it was.
    if (nRow > nFirstRow)
        OnCheckBoxItemClicked();
}

void CFormatConvertDlg::OnBtnAddFileClicked()
{
    if (m_strLastDir.isEmpty())
        m_strLastDir = QDir::currentPath();
    // "*" and not "*.*": recorders often name their files without an extension ("cam1").
    const QStringList files = QFileDialog::getOpenFileNames(this, LangText("IDS_Global_OpenFile", QStringLiteral("Open File")),
                                                            m_strLastDir, QStringLiteral("Media File (*.mp4 *)"));
    // A cancelled dialog keeps the remembered folder; otherwise the next one opens where the first
    // chosen file lies.
    if (!files.isEmpty()) {
        AddFiles(files);
        m_strLastDir = CPlayHelper::GetFileDir(files.first());
    }
    if (m_pBtnAddFile)
        m_pBtnAddFile->update();
}

void CFormatConvertDlg::OnBtnAddFromListClicked()
{
    // The menu opens 16 pixels below the button's top edge. popup() returns at once, and the
    // choice arrives later in OnImportFileList through the menu's action.
    if (m_pImportMenu && m_pBtnImport)
        m_pImportMenu->popup(m_pBtnImport->mapToGlobal(QPoint(0, 16)));
}

void CFormatConvertDlg::OnImportFileList()
{
    // The picked paths go through AddFiles, so those already listed are dropped there.
    const QStringList lstChecked = file_rows::PickFromPlaylist(this, m_pMainDlg);
    if (!lstChecked.isEmpty())
        AddFiles(lstChecked);
}

// ---- Selection and folders

void CFormatConvertDlg::OnClickSetCheck(bool bCheck)
{
    if (!m_pTableWidget)
        return;
    // A box that changes here also sends its own signal, so the header is worked out again while
    // the loop runs. Rows without a box in their record are skipped.
    for (int i = 0; i < m_pTableWidget->rowCount(); ++i)
        if (QAbstractButton *pBox = RowInfo(i).pCheckBox)
            pBox->setChecked(bCheck);
}

void CFormatConvertDlg::OnCheckBoxItemClicked()
{
    if (!m_pTableWidget || !m_pHeader)
        return;
    // One unchecked box is enough to clear the header, and the loop stops there. Rows without a
    // box do not count, and an empty table leaves the header checked.
    bool bAll = true;
    for (int i = 0; i < m_pTableWidget->rowCount() && bAll; ++i)
        if (QAbstractButton *pBox = RowInfo(i).pCheckBox)
            bAll = pBox->isChecked();
    m_pHeader->SetChecked(bAll);
}

void CFormatConvertDlg::OnBtnOpenDirClicked()
{
    if (!m_pTableWidget)
        return;
    // A set, so a folder shared by several checked files opens once: three files in two folders
    // open two windows.
    QSet<QString> setDirs;
    bool bChecked = false;
    for (int i = 0; i < m_pTableWidget->rowCount(); ++i) {
        const FORMATCVT_INFO info = RowInfo(i);
        if (!info.pCheckBox || !info.pCheckBox->isChecked())
            continue;
        // Kept apart from the set of folders: a checked file whose path has no folder part must
        // not bring up the notice that nothing was selected.
        bChecked = true;
        const QString strDir = FolderOf(QDir::toNativeSeparators(info.strSrcPath));
        if (!strDir.isEmpty())
            setDirs.insert(strDir);
    }
    if (!bChecked) {
        ShowInfo(LangText("IDS_Convert_SelFile", QStringLiteral("Please select file.")));
        return;
    }
    for (const QString &strDir : std::as_const(setDirs))
        OpenPath(strDir);
}
