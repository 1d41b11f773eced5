/*
 * Fills the client area of the base dialog with sample controls in a two-column grid. Init has the
 * base build its frame first, then adds the controls to m_pClientContainer, and only then styles,
 * connects and labels them. The slider writes its position into the label beside it, and OK shows
 * a message box; the other controls are given no handler here.
 */
#include "app/CSkinPreviewDlg.h"

#include "ui/CCustomSlider.h"
#include "ui/CHotKeyEdit.h"
#include "ui/CSkinButton.h"
#include "ui/CustomMessageBox.h"
#include "ui/LangText.h"
#include "ui/SafeNew.h"
#include "ui/StyledControls.h"
#include "ui/TextLabel.h"

#include <QGridLayout>
#include <QLabel>

CSkinPreviewDlg::CSkinPreviewDlg(QWidget *parent)
    : CustomDialog(parent)
{
}

bool CSkinPreviewDlg::Init()
{
    CustomDialog::InitUI(this);
    // The steps after this one test the pointers they use, because Init goes on even when
    // InitClientUI returns false.
    InitClientUI(m_pClientContainer);
    InitStyle();
    InitConnect();
    CustomDialog::InitText(this);
    InitDlgText();
    resize(460, 300);
    return true;
}

bool CSkinPreviewDlg::InitClientUI(QWidget *pParent)
{
    // A layout constructed with a parent installs itself on that widget, so no setLayout call is
    // needed.
    auto *pLayout = SafeNew<QGridLayout>(pParent);
    if (!pLayout)
        return false;
    pLayout->setContentsMargins(25, 15, 25, 15);
    pLayout->setHorizontalSpacing(12);
    pLayout->setVerticalSpacing(10);

    m_pLabelInfo = SafeNew<TextLabel>(pParent);
    m_pLabelHotKey = SafeNew<TextLabel>(pParent);
    m_pLabelPosition = SafeNew<TextLabel>(pParent);
    m_pHotKeyEdit = SafeNew<CHotKeyEdit>(pParent);
    m_pSlider = SafeNew<CCustomSlider>(pParent);
    auto *pCheck = SafeNew<QCheckBoxEx>(pParent);
    auto *pRadio = SafeNew<QRadioButtonEx>(pParent);
    auto *pCombo = SafeNew<QComboBoxEx>(pParent);
    auto *pEdit = SafeNew<QLineEditEx>(pParent);
    if (!m_pLabelInfo || !m_pLabelHotKey || !m_pLabelPosition || !m_pHotKeyEdit || !m_pSlider || !pCheck || !pRadio
        || !pCombo || !pEdit)
        return false;

    m_pLabelInfo->setWordWrap(true);
    m_pHotKeyEdit->setFixedSize(120, 20);
    // With a range of 0 to 100 the position can be shown as a percentage without conversion: 37
    // reads "37 %".
    m_pSlider->setRange(0, 100);
    pCheck->setChecked(true);
    pRadio->setChecked(true);
    pCombo->addItems({QStringLiteral("1 x 1"), QStringLiteral("2 x 2"), QStringLiteral("3 x 3"), QStringLiteral("4 x 4")});
    pCheck->setText(LangText("IDS_PlaySetDlg_ExitSavePlaylistFiles", QStringLiteral("Save playlist files on exit")));
    pRadio->setText(LangText("IDS_MainWnd_ConCapPicMode_ByTime", QStringLiteral("By time")));
    pEdit->setPlaceholderText(LangText("IDS_Global_URL", QStringLiteral("URL")));

    // The last two numbers are the row and column spans: the information label, the check box and
    // the edit field take both columns, while the other controls sit in pairs.
    pLayout->addWidget(m_pLabelInfo, 0, 0, 1, 2);
    pLayout->addWidget(pCheck, 1, 0, 1, 2);
    pLayout->addWidget(pRadio, 2, 0);
    pLayout->addWidget(pCombo, 2, 1);
    pLayout->addWidget(pEdit, 3, 0, 1, 2);
    pLayout->addWidget(m_pLabelHotKey, 4, 0);
    pLayout->addWidget(m_pHotKeyEdit, 4, 1);
    pLayout->addWidget(m_pLabelPosition, 5, 0);
    pLayout->addWidget(m_pSlider, 5, 1);
    // Row 6 holds no control and takes the spare height, which keeps the rows above together at
    // the top.
    pLayout->setRowStretch(6, 1);
    return true;
}

bool CSkinPreviewDlg::InitStyle()
{
    CustomDialog::InitStyle();
    if (m_pBtnApply)
        m_pBtnApply->setVisible(false);
    const QColor clrField(152, 158, 160);
    for (TextLabel *pLabel : {m_pLabelInfo, m_pLabelHotKey, m_pLabelPosition})
        if (pLabel)
            pLabel->SetTextStyle(clrField, 12, false);
    return true;
}

bool CSkinPreviewDlg::InitConnect()
{
    CustomDialog::InitConnect();
    // The lambda uses the label without testing it, so the connection is made only when both
    // exist. Passing this as the context ends it with the dialog.
    if (m_pSlider && m_pLabelPosition)
        connect(m_pSlider, &CCustomSlider::Sig_ChangeValue, this, [this](int nPos) {
            m_pLabelPosition->setText(QString::number(nPos) + QStringLiteral(" %"));
        });
    return true;
}

bool CSkinPreviewDlg::InitDlgText()
{
    // The base texts go in first, so that the title set below is the one that stays.
    CustomDialog::InitText(this);
    if (m_pLabelTitle)
        m_pLabelTitle->setText(QStringLiteral("Lumivue"));
    if (m_pLabelInfo)
        m_pLabelInfo->setText(LangText("IDS_MainWnd_Ready", QStringLiteral("Ready")));
    if (m_pLabelHotKey)
        m_pLabelHotKey->setText(LangText("IDS_PlaySetDlg_HotKeys", QStringLiteral("Hot Keys")));
    // The label needs a first text here, as the slider writes to it only once Sig_ChangeValue
    // arrives.
    if (m_pLabelPosition)
        m_pLabelPosition->setText(QStringLiteral("0 %"));
    return true;
}

bool CSkinPreviewDlg::On_OK()
{
    // The base On_OK is not called, so this handler does not itself close the dialog.
    CustomMessageBox::ShowMessage(this, LangText("IDS_Global_Information", QStringLiteral("Information")),
                                  LangText("IDS_MainWnd_Ready", QStringLiteral("Ready")), MsgBox_OK);
    return true;
}
