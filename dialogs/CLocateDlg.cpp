/*
 * Asks for a position in seconds or as a frame number and announces it with a signal.
 * SetLocateInfo stores the mode and the upper bound, and the texts, the validator and the check in
 * On_Locate are all derived from these two. Each press of the button runs On_Locate, which either
 * shows a warning or emits Sig_PlayLocate; neither ends the dialog. Init has to run before
 * SetLocateInfo, since the validator is attached to the input field that Init creates.
 */
#include "dialogs/CLocateDlg.h"

#include "ui/CSkinButton.h"
#include "ui/CustomMessageBox.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/StyledControls.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

constexpr int kModeTime = 0;
// The code compares the mode with this value alone, so another mode number gets the time texts.
constexpr int kModeFrame = 1;

QString InputWarning(int nMode)
{
    return nMode == kModeFrame
        ? LangText("IDS_PlaySetDlg_Warn_InputFrameIndex", QStringLiteral("Please enter a frame number!"))
        : LangText("IDS_PlaySetDlg_Warn_InputTime", QStringLiteral("Please set the time."));
}

} // namespace

CLocateDlg::CLocateDlg(QWidget *parent)
    : CustomDialog(parent)
{
}

// InitDlgText runs here with the starting values, time mode and m_nMax 1, so the range reads 0~0
// until SetLocateInfo brings the real bound.
bool CLocateDlg::Init()
{
    CustomDialog::InitUI(this);
    InitClientUI(m_pClientContainer);
    InitStyle();
    InitConnect();
    InitDlgText();
    return true;
}

bool CLocateDlg::InitClientUI(QWidget *pParent)
{
    if (!pParent || !(m_pClientLayout = SafeNew<QVBoxLayout>(pParent)))
        return false;
    m_pClientLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_pClientLayout->setSpacing(0);
    m_pClientLayout->setContentsMargins(0, 0, 0, 0);

    if (!(m_pEditContainer = SafeNew<QWidget>(pParent)))
        return false;
    m_pEditContainer->setObjectName(QStringLiteral("m_pEditContainer"));
    m_pClientLayout->addWidget(m_pEditContainer);
    if (!(m_pEditLayout = SafeNew<QHBoxLayout>(m_pEditContainer)))
        return false;
    m_pEditLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    if (!(m_pLabelPrompt = SafeNew<TextLabel>(m_pEditContainer)))
        return false;
    m_pEditLayout->addWidget(m_pLabelPrompt);
    if (!(m_pEditInput = SafeNew<QLineEditEx>(m_pEditContainer)))
        return false;
    m_pEditInput->setContextMenuPolicy(Qt::NoContextMenu);
    m_pEditLayout->addWidget(m_pEditInput);
    if (!(m_pLabelRange = SafeNew<TextLabel>(m_pEditContainer)))
        return false;
    m_pEditLayout->addWidget(m_pLabelRange);

    if (!(m_pBtnContainer = SafeNew<QWidget>(pParent)))
        return false;
    m_pBtnContainer->setObjectName(QStringLiteral("m_pBtnContainer"));
    m_pBtnContainer->setFixedHeight(30);
    m_pClientLayout->addWidget(m_pBtnContainer);
    if (!(m_pBtnLayout = SafeNew<QHBoxLayout>(m_pBtnContainer)))
        return false;
    m_pBtnLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pBtnLayout->setSpacing(0);
    m_pBtnLayout->setContentsMargins(0, 0, 0, 0);
    // Two equal expanding spacers keep the button in the middle; the layout owns them once they
    // are added.
    if (!(m_pSpacerLeft = SafeNew<QSpacerItem>(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum)))
        return false;
    m_pBtnLayout->addItem(m_pSpacerLeft);
    if (!(m_pBtnLocate = SafeNew<CSkinButton>(m_pBtnContainer)))
        return false;
    m_pBtnLocate->setObjectName(QStringLiteral("m_pBtnLocate"));
    m_pBtnLocate->setFocusPolicy(Qt::NoFocus);
    m_pBtnLayout->addWidget(m_pBtnLocate);
    if (!(m_pSpacerRight = SafeNew<QSpacerItem>(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum)))
        return false;
    m_pBtnLayout->addItem(m_pSpacerRight);
    return true;
}

bool CLocateDlg::InitStyle()
{
    CustomDialog::InitStyle();
    // The frame's own button row is hidden because this dialog acts through m_pBtnLocate, which
    // leaves it open. The casts give the list one element type.
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pBtnMinimize), static_cast<QWidget *>(m_pBtnMaximize),
                             static_cast<QWidget *>(m_pLabelSpaceLine_2), m_pModalBtnsContainer})
        if (pHidden)
            pHidden->setVisible(false);
    if (m_pBtnLocate)
        m_pBtnLocate->SetImage(QStringLiteral(":/Resources/btns_1.png"), false, false);
    return true;
}

bool CLocateDlg::InitConnect()
{
    CustomDialog::InitConnect();
    if (m_pBtnLocate) {
        connect(m_pBtnLocate, &QPushButton::clicked, this, &CLocateDlg::On_Locate);
        // Return in the field presses it, as in every dialog; the button takes no focus, so it
        // never becomes the default by itself.
        m_pBtnLocate->setDefault(true);
    }
    return true;
}

// The upper number is the last accepted position, one below m_nMax: 3600 in time mode gives
// "(Unit:Second 0~3599)" with the default text.
QString CLocateDlg::RangeText() const
{
    const QString strUnit = m_nMode == kModeFrame
        ? LangText("IDS_MainWnd_Locate_UnitFrameIndex", QStringLiteral("Unit:Frame index"))
        : LangText("IDS_MainWnd_Locate_UnitSecond", QStringLiteral("Unit:Second"));
    return QStringLiteral("(") + strUnit + QStringLiteral(" ") + QString::asprintf("0~%d", m_nMax - 1)
        + QStringLiteral(")");
}

bool CLocateDlg::InitDlgText()
{
    CustomDialog::InitText(this);
    const QColor clrText(152, 158, 160);
    for (TextLabel *pLabel : {m_pLabelPrompt, m_pLabelRange})
        if (pLabel)
            pLabel->SetTextStyle(clrText, 12, false);
    const bool bFrame = m_nMode == kModeFrame;
    if (m_pLabelTitle)
        m_pLabelTitle->setText(bFrame ? LangText("IDS_PlaySetDlg_FrameLocate", QStringLiteral("Locate Frame"))
                                      : LangText("IDS_PlaySetDlg_TimeLocate", QStringLiteral("Locate Time")));
    if (m_pLabelPrompt)
        m_pLabelPrompt->setText(bFrame
                                    ? LangText("IDS_PlaySetDlg_Warn_InputFrameIndex",
                                               QStringLiteral("Please enter a frame number:"))
                                    : LangText("IDS_PlaySetDlg_Warn_InputTime", QStringLiteral("Please set input time:")));
    if (m_pLabelRange)
        m_pLabelRange->setText(RangeText());
    if (m_pBtnLocate) {
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(10);
        const QColor clrWhite(255, 255, 255);
        m_pBtnLocate->SetText(LangText("IDS_Global_OK", QStringLiteral("OK")), font, clrWhite, clrWhite, clrWhite,
                              clrWhite);
    }
    return true;
}

bool CLocateDlg::SetLocateInfo(int nMode, int nMax)
{
    // Mode and bound are stored before InitDlgText, which reads the mode for the title and prompt
    // and both for the range.
    m_nMode = nMode;
    // A file shorter than one second (or one frame) still has position 0.
    m_nMax = std::max(nMax, 1);
    InitDlgText();
    if (m_pEditInput) {
        // The new validator is set before the old one is deleted, so the field does not point at a
        // freed object. If none can be made, the old one stays with its old bound, and On_Locate
        // still checks against m_nMax.
        if (QIntValidator *pValidator = SafeNew<QIntValidator>(0, m_nMax - 1, m_pEditInput)) {
            m_pEditInput->setValidator(pValidator);
            delete m_pValidator;
            m_pValidator = pValidator;
        }
    }
    return true;
}

bool CLocateDlg::On_Locate()
{
    if (!m_pEditInput)
        return false;
    const QString strInput = m_pEditInput->text();
    bool bOk = false;
    // Parsed with the validator's own locale, so the number is read by the same rules that let its
    // characters in. bOk turns false for text that is no number or does not fit an int.
    const int nPos = (m_pValidator ? m_pValidator->locale() : QLocale()).toInt(strInput, &bOk);
    // The validator lets partial numbers stand while typing (3600 against 0~3599 among them), so
    // the range is checked again here: a position past the end is never handed on.
    if (strInput.isEmpty() || !bOk || nPos < 0 || nPos > m_nMax - 1) {
        // An empty field gets only the request to enter a value; other bad input is also told the
        // allowed range.
        QString strText = InputWarning(m_nMode);
        if (!strInput.isEmpty())
            strText += QStringLiteral(" ") + RangeText();
        CustomMessageBox::ShowMessage(this, LangText("IDS_Global_Information", QStringLiteral("Information")), strText,
                                      MsgBox_OK);
        return false;
    }
    // The position goes out in the unit of m_nMode, and the field keeps its text for the next
    // jump.
    emit Sig_PlayLocate(m_nMode, nPos);
    return true;
}
