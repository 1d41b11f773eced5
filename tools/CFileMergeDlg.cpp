// CFileMergeDlg: the widget tree, its looks and texts, construction and destruction.
#include "tools/CFileMergeDlg.h"

#include "tools/CClippraProThread.h"
#include "tools/CFileMeasurer.h"
#include "tools/CClippraSession.h"
#include "tools/QMergeLineEditEx.h"
#include "tools/SkinMergeButton.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Used by InitStyle as the window colour of the client area; the three colours after it go into
// the SetText calls of InitDlgText.
const QColor kClrClientBackground(218, 223, 226);
const QColor kClrButtonText(193, 196, 200);
const QColor kClrImportText(85, 91, 94);
const QColor kClrMergeDisabled(103, 108, 111);

// Builds a new font on each call, so a caller may change its copy freely. The table headers take
// it in InitClientUI, the captions in InitDlgText.
QFont CaptionFont()
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    return font;
}

} // namespace

CFileMergeDlg::CFileMergeDlg(QWidget *parent)
    : CustomDialog(parent)
{
    // A function-local static, so the type is registered once per process however many dialogs are
    // made.
    static const int s_nMetaType = qRegisterMetaType<FILEMERGE_INFO>("FILEMERGE_INFO");
    Q_UNUSED(s_nMetaType);
}

CFileMergeDlg::~CFileMergeDlg()
{
    // This has to happen in the destructor body: the worker thread has no QObject parent, so the
    // child cleanup that follows would not delete it.
    DestroyClientUI();
}

bool CFileMergeDlg::Init()
{
    // The order matters, and && stops at the first failure. m_pClientContainer is read only after
    // InitUI has returned, and InitConnect needs the widgets, worker and measurer that
    // InitClientUI makes.
    const bool bBuilt = CustomDialog::InitUI(this) && InitClientUI(m_pClientContainer) && InitConnect()
                        && CustomDialog::InitText(this);
    if (!bBuilt) {
        // A partly built tree may already hold the worker, which is released here. The destructor
        // calls DestroyClientUI again, so the method has to cope with a second pass.
        DestroyClientUI();
        return false;
    }
    return InitDlgText();
}

// Builds the tree from top to bottom and returns false at the first allocation that yields null.
// What was built until then stays in the members and is left to Init to clean up. Texts, images
// and the fixed size come later, in InitDlgText.
bool CFileMergeDlg::InitClientUI(QWidget *pParent)
{
    if (!pParent)
        return false;
    // Giving the layout its widget in the constructor installs it there; the nested layouts
    // further down are made without a parent and get one from addLayout.
    if (!(m_pContainerLayout = SafeNew<QVBoxLayout>(pParent)))
        return false;
    m_pContainerLayout->setContentsMargins(1, 0, 1, 0);
    m_pContainerLayout->setSpacing(0);
    if (!(m_pClientWidget = SafeNew<QWidget>(pParent)) || !(m_pBottomWidget = SafeNew<QWidget>(pParent)))
        return false;
    m_pClientWidget->setObjectName(QStringLiteral("m_pClientWidget"));
    m_pBottomWidget->setObjectName(QStringLiteral("m_pBottomWidget"));
    // Stretch 1 against the default 0 gives all spare height to the client area, while the bottom
    // bar keeps the height its button needs.
    m_pContainerLayout->addWidget(m_pClientWidget, 1);
    m_pContainerLayout->addWidget(m_pBottomWidget);
    if (!(m_pBottomLayout = SafeNew<QHBoxLayout>(m_pBottomWidget)) || !(m_pBtnMerge = SafeNew<CSkinButton>(m_pBottomWidget)))
        return false;
    m_pBtnMerge->setObjectName(QStringLiteral("m_pBtnMerge"));
    // The stretch comes before the button and so pushes it to the right edge.
    m_pBottomLayout->addStretch();
    m_pBottomLayout->addWidget(m_pBtnMerge);

    QWidget *pClient = m_pClientWidget;
    if (!(m_pClientLayout = SafeNew<QVBoxLayout>(pClient)))
        return false;
    m_pClientLayout->addSpacing(5);

    if (!(m_pToolLayout = SafeNew<QHBoxLayout>()))
        return false;
    m_pClientLayout->addLayout(m_pToolLayout);
    if (!(m_pBtnAddFile = SafeNew<SkinMergeButton>(pClient)) || !(m_pBtnImportList = SafeNew<CSkinButton>(pClient))
        || !(m_pBtnDelFile = SafeNew<CSkinButton>(pClient)) || !(m_pBtnUp = SafeNew<CSkinButton>(pClient))
        || !(m_pBtnDown = SafeNew<CSkinButton>(pClient)))
        return false;
    m_pBtnAddFile->setObjectName(QStringLiteral("m_pBtnAddFile"));
    m_pBtnImportList->setObjectName(QStringLiteral("m_pBtnImportList"));
    m_pBtnDelFile->setObjectName(QStringLiteral("m_pBtnDelFile"));
    m_pBtnUp->setObjectName(QStringLiteral("m_pBtnUp"));
    m_pBtnDown->setObjectName(QStringLiteral("m_pBtnDown"));
    m_pToolLayout->addWidget(m_pBtnAddFile);
    m_pToolLayout->addWidget(m_pBtnImportList);
    // Splits the bar: adding and importing stay on the left, the three buttons that act on
    // existing rows go to the right.
    m_pToolLayout->addStretch();
    m_pToolLayout->addWidget(m_pBtnDelFile);
    m_pToolLayout->addWidget(m_pBtnUp);
    m_pToolLayout->addWidget(m_pBtnDown);

    if (!(m_pTableWidget = SafeNew<QTableWidget>(pClient)))
        return false;
    m_pTableWidget->setObjectName(QStringLiteral("m_pTableWidget"));
    m_pTableWidget->setColumnCount(4);
    m_pTableWidget->setRowCount(0);
    m_pTableWidget->verticalHeader()->setVisible(false);
    // A click anywhere in a row selects the whole row, and Ctrl or Shift extends the selection to
    // several. A handler that needs a single row must therefore check for it.
    m_pTableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pTableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Status icon, name, length and size. The widths add up to 50 + 270 + 95 + 100 = 515, which
    // leaves 25 of the dialog's fixed 540 pixels for margins and frames; widening a column soon
    // brings up a horizontal scroll bar.
    const int anWidths[4] = {50, 270, 95, 100};
    for (int i = 0; i < 4; ++i)
        m_pTableWidget->setColumnWidth(i, anWidths[i]);
    m_pTableWidget->horizontalHeader()->setFixedHeight(32);
    // The tabs and runs of blanks inside the string are plain white space to the style sheet
    // parser and have no effect.
    m_pTableWidget->horizontalHeader()->setStyleSheet(QStringLiteral(
        "QHeaderView::section {\t\t\t\t\t\tborder: 1px solid #d6d6d6;                        "
        "background-image: url(:/Resources/transcoding_list_bg.png);}"));
    // The header items are created without text, only with their font. InitDlgText looks them up
    // by column and fills in the captions, so all four must exist by then. The table owns them
    // once they are set.
    for (int i = 0; i < 4; ++i) {
        QTableWidgetItem *pHeader = SafeNew<QTableWidgetItem>();
        if (!pHeader)
            return false;
        pHeader->setFont(CaptionFont());
        m_pTableWidget->setHorizontalHeaderItem(i, pHeader);
    }
    m_pClientLayout->addWidget(m_pTableWidget);

    if (!(m_pStatusLayout = SafeNew<QHBoxLayout>()) || !(m_pLabelStatus = SafeNew<TextLabel>(pClient)))
        return false;
    m_pLabelStatus->setObjectName(QStringLiteral("m_pLabelStatus"));
    // Without this a QLabel guesses the format, and a message containing something like <b> would
    // be rendered as markup instead of being shown as written.
    m_pLabelStatus->setTextFormat(Qt::PlainText);
    m_pStatusLayout->addWidget(m_pLabelStatus);
    m_pClientLayout->addLayout(m_pStatusLayout);
    m_pClientLayout->addSpacing(10);

    if (!(m_pLabelOutputSetting = SafeNew<TextLabel>(pClient)))
        return false;
    m_pLabelOutputSetting->setObjectName(QStringLiteral("m_pLabelOutputSetting"));
    // A hidden widget takes no room in its layout, so the caption leaves no gap although it still
    // receives its text in InitDlgText.
    m_pLabelOutputSetting->setVisible(false);
    m_pClientLayout->addWidget(m_pLabelOutputSetting);

    if (!(m_pOutputLayout = SafeNew<QVBoxLayout>()) || !(m_pSaveLayout = SafeNew<QHBoxLayout>())
        || !(m_pLabelFormat = SafeNew<TextLabel>(pClient)) || !(m_pLabelSavePath = SafeNew<TextLabel>(pClient))
        || !(m_pEditSavePath = SafeNew<QMergeLineEditEx>(pClient)) || !(m_pBtnDirSelect = SafeNew<StretchSkinButton>(pClient))
        || !(m_pBtnDirOpen = SafeNew<CSkinButton>(pClient)))
        return false;
    m_pLabelFormat->setObjectName(QStringLiteral("m_pLabelFormat"));
    m_pLabelSavePath->setObjectName(QStringLiteral("m_pLabelSavePath"));
    m_pEditSavePath->setObjectName(QStringLiteral("m_pEditSavePath"));
    m_pBtnDirSelect->setObjectName(QStringLiteral("m_pBtnDirSelect"));
    m_pBtnDirOpen->setObjectName(QStringLiteral("m_pBtnDirOpen"));
    m_pEditSavePath->setReadOnly(true);
    m_pOutputLayout->addWidget(m_pLabelFormat);
    m_pSaveLayout->addWidget(m_pLabelSavePath);
    m_pSaveLayout->addWidget(m_pEditSavePath);
    // Negative spacing takes back part of the gap the layout puts between its items, so the browse
    // button sits close to the path box.
    m_pSaveLayout->addSpacing(-7);
    m_pSaveLayout->addWidget(m_pBtnDirSelect);
    m_pSaveLayout->addSpacing(5);
    m_pSaveLayout->addWidget(m_pBtnDirOpen);
    m_pOutputLayout->addLayout(m_pSaveLayout);
    m_pClientLayout->addLayout(m_pOutputLayout);

    // Created without a parent and not started here; DestroyClientUI is what ends and deletes it.
    if (!(m_pProThread = SafeNew<CClippraProThread>()))
        return false;
    // A child of the dialog, unlike the worker, so Qt deletes it. SizeOfEntry reads sizes from the
    // directory entry, so a file that cannot be opened can still show its size.
    if (!(m_pMeasurer = SafeNew<CFileMeasurer>(CFileMeasurer::SizeOfEntry, this)))
        return false;
    return true;
}

// To be run once per dialog: these connections are not unique, so a second call would make each
// click run its slot twice.
bool CFileMergeDlg::InitConnect()
{
    CustomDialog::InitConnect();
    // InitClientUI creates the measurer last and gives up at its first failure, so a measurer that
    // exists means that the other buttons connected below exist too.
    if (!m_pBtnAddFile || !m_pProThread || !m_pMeasurer)
        return false;
    connect(m_pBtnAddFile, &QPushButton::clicked, this, &CFileMergeDlg::OnBtnAddFileClicked);
    connect(m_pBtnImportList, &QPushButton::clicked, this, &CFileMergeDlg::OnBtnImportListClicked);
    connect(m_pBtnDelFile, &QPushButton::clicked, this, &CFileMergeDlg::OnBtnDelFileClicked);
    connect(m_pBtnUp, &QPushButton::clicked, this, &CFileMergeDlg::OnBtnUpClicked);
    connect(m_pBtnDown, &QPushButton::clicked, this, &CFileMergeDlg::OnBtnDownClicked);
    connect(m_pBtnDirSelect, &QPushButton::clicked, this, &CFileMergeDlg::OnBtnDirSelectClicked);
    connect(m_pBtnDirOpen, &QPushButton::clicked, this, &CFileMergeDlg::OnBtnDirOpenClicked);
    connect(m_pBtnMerge, &QPushButton::clicked, this, &CFileMergeDlg::OnBtnMergeClicked);
    // Emitted on the worker thread: delivered queued on the GUI thread.
    connect(m_pProThread, &CClippraProThread::SigMergeFinish, this, &CFileMergeDlg::OnProThreadFinished);
    // The measurer emits this after it has started its next batch, so IsBusy already counts that
    // batch when the slot runs.
    connect(m_pMeasurer, &CFileMeasurer::Sig_Measured, this, &CFileMergeDlg::On_FilesMeasured);
    return true;
}

// The null tests allow a call before the widgets exist; the parts not yet built are then passed
// over.
bool CFileMergeDlg::InitStyle()
{
    CustomDialog::InitStyle();
    // The casts give the list one element type, as the loop needs a common base pointer for
    // widgets of different classes.
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pBtnMinimize), static_cast<QWidget *>(m_pBtnMaximize),
                             static_cast<QWidget *>(m_pModalBtnsContainer), static_cast<QWidget *>(m_pLabelSpaceLine_2)})
        if (pHidden)
            pHidden->setVisible(false);
    if (m_pClientWidget) {
        QPalette pal = m_pClientWidget->palette();
        // QPalette::All covers the active, inactive and disabled groups, so the background keeps
        // its colour when the window loses focus or the area is disabled.
        pal.setColor(QPalette::All, QPalette::Window, kClrClientBackground);
        m_pClientWidget->setPalette(pal);
        // A plain child QWidget does not paint its own background; without this the palette colour
        // would not show.
        m_pClientWidget->setAutoFillBackground(true);
    }
    return true;
}

// Sets everything that does not depend on the rows, and can be run again on a built dialog, even
// during a merge: the merge button's caption follows m_bMerging, and the edit buttons are touched
// only when idle with an empty table.
bool CFileMergeDlg::InitDlgText()
{
    InitStyle();
    CustomDialog::InitText(this);
    if (!m_pTableWidget)
        return false;
    const QFont font = CaptionFont();
    const QColor clrWhite(255, 255, 255);
    const QColor clrBlack(0, 0, 0);
    // Comes after the frame's InitText, so the merge caption is the one that remains in the title.
    if (m_pLabelTitle)
        m_pLabelTitle->setText(LangText("IDS_Global_Merge", QStringLiteral("Merge")));

    m_pBtnAddFile->SetText(LangText("IDS_FileMergeDlg_AddFile", QStringLiteral("Add")), kClrButtonText, font);
    m_pBtnAddFile->SetBackgroundImage(QStringLiteral(":/Resources/btns_2.png"), false, false);
    m_pBtnAddFile->SetIconImage(QStringLiteral(":/Resources/transcoding_add.png"), false, false);
    m_pBtnImportList->SetText(LangText("IDS_Global_ImportFilelist", QStringLiteral("Import")), font, kClrImportText,
                              clrBlack, clrBlack, clrBlack);
    m_pBtnImportList->SetImage(QStringLiteral(":/Resources/BtnTransBkg.png"));
    m_pBtnDelFile->SetImage(QStringLiteral(":/Resources/combine_remove.png"));
    m_pBtnUp->SetImage(QStringLiteral(":/Resources/combine_move_up.png"));
    m_pBtnDown->SetImage(QStringLiteral(":/Resources/combine_move_down.png"));

    const char *aszKeys[4] = {"IDS_FileMergeDlg_Status", "IDS_FileMergeDlg_FileName2", "IDS_FileMergeDlg_FileTimeLen",
                              "IDS_FileInfoDlg_FileSize"};
    const QString astrDefaults[4] = {QStringLiteral("Status"), QStringLiteral("File Name"), QStringLiteral("File Length"),
                                     QStringLiteral("File Size")};
    // Keys and defaults are paired by column index, so both arrays must keep the column order set
    // up in InitClientUI.
    for (int i = 0; i < 4; ++i)
        if (QTableWidgetItem *pHeader = m_pTableWidget->horizontalHeaderItem(i))
            pHeader->setText(LangText(aszKeys[i], astrDefaults[i]));

    m_pLabelOutputSetting->setText(LangText("IDS_FileMergeDlg_OutputSetting", QStringLiteral("Output Setting")));
    m_pLabelFormat->SetTextStyle(clrBlack, 13, false);
    m_pLabelFormat->setFont(font);
    m_pLabelFormat->setText(LangText("IDS_PlaySetDlg_Format", QStringLiteral("Format")) + QStringLiteral("：      MP4"));
    m_pLabelSavePath->SetTextStyle(clrBlack, 13, false);
    m_pLabelSavePath->setText(LangText("IDS_PlaySetDlg_SavePath", QStringLiteral("Save Path：")));
    m_pBtnDirSelect->setFixedWidth(50);
    m_pBtnDirSelect->SetImage(QStringLiteral(":/Resources/btns_5_select.png"));
    m_pBtnDirSelect->setFixedHeight(23);
    m_pBtnDirSelect->SetText(LangText("IDS_Global_Browse", QStringLiteral("Browse")), font, kClrButtonText, kClrButtonText,
                             kClrButtonText, kClrButtonText);
    m_pBtnDirOpen->SetImage(QStringLiteral(":/Resources/btns_2.png"));
    m_pBtnDirOpen->SetText(LangText("IDS_FileMergeDlg_OPENDIR", QStringLiteral("Open Dir")), font, kClrButtonText,
                           kClrButtonText, kClrButtonText, kClrButtonText);
    m_pBtnMerge->SetImage(QStringLiteral(":/Resources/btns_1.png"));
    // Chosen from the state rather than fixed to Start, so that refreshing the texts during a run
    // does not turn a Stop button back into Start.
    const QString strMerge = m_bMerging ? LangText("IDS_FileMergeDlg_Stop", QStringLiteral("Stop"))
                                        : LangText("IDS_FileMergeDlg_Start", QStringLiteral("Start"));
    m_pBtnMerge->SetText(strMerge, font, clrWhite, clrWhite, clrWhite, kClrMergeDisabled);
    m_pLabelStatus->SetTextStyle(QColor(255, 0, 0), 12, false);

    // Fixes minimum and maximum alike, so the user cannot resize the dialog; the column widths
    // count on this width.
    setFixedSize(540, 540);
    // On the first call there are no rows and no merge, so the edit buttons start disabled. With
    // rows present, or while merging, their state is left as it is.
    if (!m_bMerging && m_pTableWidget->rowCount() == 0)
        SetEditButtonsEnabled(false);
    return true;
}

void CFileMergeDlg::DestroyClientUI()
{
    // The worker first: a running merge must not outlive the rows whose icons the end of the run
    // would touch. It is stopped, not waited out; the stop is repeated because one that comes
    // before the worker has entered the merge call is not remembered by the library.
    if (m_pProThread) {
        CClippraSession *pSession = CClippraSession::GetInstance();
        // An idle worker makes wait return true at once, and no stop is sent. Otherwise each
        // timeout sends one: a run that ends after 70 ms has been asked at about 20, 40 and 60 ms.
        // Without a session the loop just waits for the run to end. The calling thread is blocked
        // meanwhile.
        while (!m_pProThread->wait(kStopRepeatMs))
            if (pSession)
                pSession->Stop();
    }
    // Only after the wait above, because destroying a QThread that is still running aborts the
    // process.
    SafeDelete(m_pProThread);
    // Qt does not delete a table item that sits in no table, so the pooled ones are deleted by
    // hand. as_const keeps the loop from detaching a shared list.
    for (QTableWidgetItem *pItem : std::as_const(m_listItemPool))
        delete pItem;
    // Emptied so that a second pass through this method finds no dangling pointers to delete.
    m_listItemPool.clear();
    // This list and the next only refer to items and icons owned elsewhere, so they are cleared
    // without deleting anything.
    m_listValidItems.clear();
    m_listValidIcons.clear();
    // The widgets and layouts are children of the client container and go with the dialog.
}
