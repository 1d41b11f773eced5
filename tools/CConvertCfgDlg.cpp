/*
 * Lets the user choose the folder for an AVI conversion in a small dialog with a fixed format.
 * Init first builds the controls and layouts inside the base class's client container, then gives
 * them skins and texts; a failed build is taken down again. Browse is the way a path gets into the
 * read-only edit, Convert copies it to m_strSavePath and accepts only if it is not empty, and
 * Cancel rejects.
 */
#include "tools/CConvertCfgDlg.h"

#include "playback/CPlayHelper.h"
#include "ui/CSkinButton.h"
#include "ui/CustomMessageBox.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/StyledControls.h"
#include "ui/TextLabel.h"

#include <QDir>
#include <QStyle>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CConvertCfgDlg::CConvertCfgDlg(QWidget *parent)
    : CustomDialog(parent)
{
}

CConvertCfgDlg::~CConvertCfgDlg()
{
    // Runs before the base class is torn down, so the controls are deleted while the container
    // that holds them still exists.
    DestroyClientUI();
}

bool CConvertCfgDlg::Init()
{
    if (!InitClientUI()) {
        DestroyClientUI();
        return false;
    }
    return InitDlgText();
}

// Makes each control only while its pointer is null and returns at the first one that fails. What
// was made until then stays in the members, where Init has DestroyClientUI free it.
bool CConvertCfgDlg::InitClientUI()
{
    if (!CustomDialog::InitUI(this) || !m_pClientContainer)
        return false;
    QWidget *pClient = m_pClientContainer;
    if (!m_pLabelFormat && !(m_pLabelFormat = SafeNew<TextLabel>(pClient)))
        return false;
    if (!m_pLabelFormatValue && !(m_pLabelFormatValue = SafeNew<TextLabel>(pClient)))
        return false;
    if (!m_pLabelSavePath && !(m_pLabelSavePath = SafeNew<TextLabel>(pClient)))
        return false;
    if (!m_pEditSavePath && !(m_pEditSavePath = SafeNew<QLineEditEx>(pClient)))
        return false;
    if (!m_pBtnBrowse && !(m_pBtnBrowse = SafeNew<StretchSkinButton>(pClient)))
        return false;
    m_pEditSavePath->setObjectName(QStringLiteral("m_pEditSavePath"));
    m_pBtnBrowse->setObjectName(QStringLiteral("m_pBtnBrowse"));
    // Made without a parent, so it belongs to this class until addRow hands it to the form layout
    // below.
    if (!m_pPathLayout && !(m_pPathLayout = SafeNew<QHBoxLayout>()))
        return false;
    m_pPathLayout->addWidget(m_pEditSavePath);
    // The negative spacing takes 7 pixels off the gap between the path and Browse.
    m_pPathLayout->addSpacing(-7);
    m_pPathLayout->addWidget(m_pBtnBrowse);

    if (!m_pFormLayout && !(m_pFormLayout = SafeNew<QFormLayout>()))
        return false;
    m_pFormLayout->addRow(m_pLabelFormat, m_pLabelFormatValue);
    m_pFormLayout->addRow(m_pLabelSavePath, m_pPathLayout);
    m_pFormLayout->setContentsMargins(20, 0, 0, 0);

    if (!m_pBtnConvert && !(m_pBtnConvert = SafeNew<CSkinButton>(pClient)))
        return false;
    if (!m_pBtnCancel && !(m_pBtnCancel = SafeNew<CSkinButton>(pClient)))
        return false;
    m_pBtnConvert->setObjectName(QStringLiteral("m_pBtnConvert"));
    m_pBtnCancel->setObjectName(QStringLiteral("m_pBtnCfgCancel"));
    if (!m_pBtnLayout && !(m_pBtnLayout = SafeNew<QHBoxLayout>()))
        return false;
    m_pBtnLayout->addStretch();
    m_pBtnLayout->addWidget(m_pBtnConvert);
    m_pBtnLayout->addWidget(m_pBtnCancel);

    // Given the container as parent, this layout is installed on it at once. No return lies
    // between here and the addLayout calls, so a main layout that exists owns the form and button
    // rows; DestroyClientUI relies on that.
    if (!m_pMainLayout && !(m_pMainLayout = SafeNew<QVBoxLayout>(pClient)))
        return false;
    m_pMainLayout->addStretch();
    m_pMainLayout->addLayout(m_pFormLayout);
    m_pMainLayout->addStretch();
    m_pMainLayout->addLayout(m_pBtnLayout);

    setFixedSize(330, 210);
    CustomDialog::InitText(this);
    if (m_pLabelTitle)
        m_pLabelTitle->setText(LangText("IDS_Global_Setting", QStringLiteral("Setting")));
    // Read-only, and shown so: no text cursor, no focus, the read-only frame (chosen with Browse).
    m_pEditSavePath->setReadOnly(true);
    m_pEditSavePath->setFocusPolicy(Qt::NoFocus);
    m_pEditSavePath->setCursor(Qt::ArrowCursor);
    // A style sheet is not matched again by itself when a property such as read-only changes;
    // without this pair the edit could keep the frame of an editable one.
    m_pEditSavePath->style()->unpolish(m_pEditSavePath);
    m_pEditSavePath->style()->polish(m_pEditSavePath);

    // The casts give the list a single element type, which the loop needs. Pointers that are null
    // are skipped.
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pBtnMinimize), static_cast<QWidget *>(m_pBtnMaximize),
                             m_pModalBtnsContainer, static_cast<QWidget *>(m_pLabelSpaceLine_2)})
        if (pHidden)
            pHidden->setVisible(false);
    InitConnect();
    connect(m_pBtnConvert, &QPushButton::clicked, this, &CConvertCfgDlg::OnBtnConvertClicked);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &CConvertCfgDlg::OnBtnCancelClicked);
    connect(m_pBtnBrowse, &QPushButton::clicked, this, &CConvertCfgDlg::OnBtnDirSelClicked);
    return true;
}

bool CConvertCfgDlg::InitDlgText()
{
    InitStyle();
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    const QColor clrWhite(255, 255, 255);
    const QColor clrDim(193, 196, 200);
    if (m_pBtnBrowse) {
        m_pBtnBrowse->setFixedWidth(50);
        // SetImage sets the height to one row of the strip and keeps a stretch button's width. The
        // fixed height of 23 therefore comes after it, or the row height would replace it.
        m_pBtnBrowse->SetImage(QStringLiteral(":/Resources/btns_5_select.png"), false, false);
        m_pBtnBrowse->SetText(LangText("IDS_Global_Browse", QStringLiteral("Browse")), font, clrWhite, clrDim, clrDim,
                              clrDim);
        m_pBtnBrowse->setFixedHeight(23);
    }
    if (m_pBtnConvert) {
        // Both flags are false, so the strip is cut into four rows: normal, hover, pressed and
        // disabled.
        m_pBtnConvert->SetImage(QStringLiteral(":/Resources/btns_1.png"), false, false);
        m_pBtnConvert->SetText(LangText("IDS_AVIConvertDlg_Convert", QStringLiteral("Convert")), font, clrWhite,
                               clrWhite, clrWhite, clrWhite);
    }
    if (m_pBtnCancel) {
        m_pBtnCancel->SetImage(QStringLiteral(":/Resources/btns_2.png"), false, false);
        m_pBtnCancel->SetText(LangText("IDS_Global_Cancel", QStringLiteral("Cancel")), font, clrWhite, clrWhite,
                              clrWhite, clrWhite);
    }
    const QColor clrLabel(152, 158, 160);
    if (m_pLabelFormat) {
        m_pLabelFormat->setText(LangText("IDS_PlaySetDlg_Format", QStringLiteral("Format")) + QStringLiteral(" :"));
        m_pLabelFormat->SetTextStyle(clrLabel, 13, false);
    }
    if (m_pLabelFormatValue) {
        m_pLabelFormatValue->setText(LangText("IDS_AVIConvertDlg_StartAvi", QStringLiteral("Standard AVI")));
        m_pLabelFormatValue->SetTextStyle(clrLabel, 13, false);
    }
    if (m_pLabelSavePath) {
        m_pLabelSavePath->setText(LangText("IDS_PlaySetDlg_SavePath", QStringLiteral("Save Path:")));
        m_pLabelSavePath->SetTextStyle(clrLabel, 13, false);
    }
    if (m_pLabelTitle)
        m_pLabelTitle->setText(LangText("IDS_Global_Setting", QStringLiteral("Setting")));
    return true;
}

// Works on a half-built dialog as well as on a complete one, since Init calls it after a failed
// build. Which layouts must be deleted here depends on how far the build came.
void CConvertCfgDlg::DestroyClientUI()
{
    // Widgets before the layouts that arrange them; a layout without a parent widget is ours.
    SafeDelete(m_pLabelFormat);
    SafeDelete(m_pLabelFormatValue);
    SafeDelete(m_pLabelSavePath);
    SafeDelete(m_pEditSavePath);
    SafeDelete(m_pBtnBrowse);
    SafeDelete(m_pBtnConvert);
    SafeDelete(m_pBtnCancel);
    // The main layout owns the form and button rows once they were added to it.
    if (m_pMainLayout) {
        // Deleting the main layout deletes the layouts nested in it, so these pointers are only
        // cleared; deleting them as well would free the same objects twice.
        m_pPathLayout = nullptr;
        m_pFormLayout = nullptr;
        m_pBtnLayout = nullptr;
        SafeDelete(m_pMainLayout);
    } else {
        // The form layout takes over the path row as soon as it exists. If the build stopped at
        // the Convert button, the path pointer is dropped and goes with the form; if it stopped at
        // the form itself, the path row is still ours and is deleted below.
        if (m_pFormLayout)
            m_pPathLayout = nullptr;
        SafeDelete(m_pFormLayout);
        SafeDelete(m_pPathLayout);
        SafeDelete(m_pBtnLayout);
    }
}

void CConvertCfgDlg::OnBtnDirSelClicked()
{
    const QString strDir = CPlayHelper::BrowseFolder(this, LangText("IDS_PlaySetDlg_SavePath", QStringLiteral("Open Folder")),
                                                     QDir::currentPath());
    // An empty result leaves the path chosen earlier in place.
    if (!strDir.isEmpty() && m_pEditSavePath)
        m_pEditSavePath->setText(QDir::toNativeSeparators(strDir));
}

void CConvertCfgDlg::OnBtnConvertClicked()
{
    // Written before the check, so after a refused Convert the member is empty and the dialog
    // stays open behind the message. Separators are made native here too, whatever way the text
    // got into the edit.
    m_strSavePath = m_pEditSavePath ? QDir::toNativeSeparators(m_pEditSavePath->text()) : QString();
    if (!m_strSavePath.isEmpty()) {
        accept();
        return;
    }
    CustomMessageBox::ShowMessage(this, LangText("IDS_Global_Information", QStringLiteral("Information")),
                                  LangText("IDS_FileMergeDlg_SavePathEmpty", QStringLiteral("The save path can not be empty!")),
                                  MsgBox_OK);
}

void CConvertCfgDlg::OnBtnCancelClicked()
{
    // Leaves m_strSavePath as it was, so a caller should read it only after the dialog was
    // accepted.
    reject();
}
