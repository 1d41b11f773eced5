/*
 * Builds a frameless pop-up with two buttons side by side and passes each click on as a signal of
 * its own. Init makes the buttons, connects them and loads their pictures; InitText sets tool tips
 * and captions, placing the captions by the buttons' sizes. Losing the focus hides the dialog and
 * keeps its widgets for the next show.
 */
#include "app/CToolsMenu.h"

#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"

#include <QHBoxLayout>

CToolsMenu::CToolsMenu(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint)
{
}

bool CToolsMenu::Init()
{
    if (!InitUI(this))
        return false;
    InitText();
    InitConnect();
    setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    // The strips have no disabled row.
    m_pBtnConvert->SetImage(QStringLiteral(":/Resources/tools_transcoding.png"), true);
    m_pBtnMerge->SetImage(QStringLiteral(":/Resources/tools_combine.png"), true);
    // The caption rectangles depend on the button sizes, so they are worked out again now that the
    // pictures are set.
    return InitText();
}

bool CToolsMenu::InitUI(QWidget *pParent)
{
    if (m_pLayout)
        return true;
    resize(190, 115);
    m_pLayout = SafeNew<QHBoxLayout>(pParent);
    m_pBtnConvert = SafeNew<CSkinButton>(pParent);
    m_pBtnMerge = SafeNew<CSkinButton>(pParent);
    if (!m_pLayout || !m_pBtnConvert || !m_pBtnMerge)
        return false;
    m_pLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    for (CSkinButton *pBtn : {m_pBtnConvert, m_pBtnMerge}) {
        // A button that took the focus on a click would take it from the dialog, and focusOutEvent
        // would hide the menu.
        pBtn->setFocusPolicy(Qt::NoFocus);
        m_pLayout->addWidget(pBtn);
    }
    setFocusPolicy(Qt::ClickFocus);
    return true;
}

bool CToolsMenu::InitText()
{
    if (!m_pBtnConvert || !m_pBtnMerge)
        return false;
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    const QColor clr(88, 88, 88);
    const struct {
        CSkinButton *pBtn;
        QString strText;
    } texts[] = {
        {m_pBtnConvert, LangText("IDS_Global_Convert", QStringLiteral("Convert"))},
        {m_pBtnMerge, LangText("IDS_Global_Merge", QStringLiteral("Merge"))},
    };
    for (const auto &t : texts) {
        t.pBtn->SetToolTip(t.strText);
        // Sizes below 80 by 70 count as 80 by 70, so a button not yet laid out still gets room for
        // its caption: a height of 30 gives 70 - 49 = 21 pixels, a height of 100 gives 51.
        const QRect rcCaption(0, 49, qMax(t.pBtn->width(), 80), qMax(0, qMax(t.pBtn->height(), 70) - 49));
        t.pBtn->SetRectText(t.strText, rcCaption, font, clr, clr, clr, clr);
    }
    return true;
}

bool CToolsMenu::InitConnect()
{
    if (!m_pBtnConvert || !m_pBtnMerge)
        return false;
    connect(m_pBtnConvert, &QPushButton::clicked, this, &CToolsMenu::On_ShowFileConvertDlg);
    connect(m_pBtnMerge, &QPushButton::clicked, this, &CToolsMenu::On_ShowFileMergeDlg);
    return true;
}

bool CToolsMenu::On_ShowFileConvertDlg()
{
    // The false is a fixed argument, not the checked state of the button, which this slot does not
    // take.
    emit Sig_ShowFileConvertDlg(false);
    return true;
}

bool CToolsMenu::On_ShowFileMergeDlg()
{
    emit Sig_ShowFileMergeDlg(false);
    return true;
}

void CToolsMenu::focusOutEvent(QFocusEvent *pEvent)
{
    QDialog::focusOutEvent(pEvent);
    hide();
}
