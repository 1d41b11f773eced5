/*
 * Builds a frameless pop-up with four buttons in a row and turns a click into the window count
 * that the button stands for. Init creates the widgets, sets the tool tips, connects the button
 * group and then loads the pictures and captions. Button maps a count to its button; SetCurLayout
 * uses it directly, and the click handler tries each count until the button matches. Losing the
 * focus only hides the dialog, so it can be shown again without another Init.
 */
#include "app/CPlayWndLayoutMenu.h"

#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"

#include <QButtonGroup>
#include <QHBoxLayout>

CPlayWndLayoutMenu::CPlayWndLayoutMenu(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint)
{
}

bool CPlayWndLayoutMenu::Init()
{
    // The picture loop below uses the buttons without testing them, so Init has to stop here when
    // one could not be made.
    if (!InitUI(this))
        return false;
    InitText();
    InitConnect();
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(8);
    const QColor clrNormal(88, 88, 88);
    const QColor clrHot(215, 148, 25);
    const struct {
        CSkinButton *pBtn;
        const char *szStrip;
        const char *szCaption;
    } looks[] = {
        {m_pBtn1, ":/Resources/multiple_screen_1.png", "1x1"},
        {m_pBtn4, ":/Resources/multiple_screen_4.png", "2x2"},
        {m_pBtn9, ":/Resources/multiple_screen_9.png", "3x3"},
        {m_pBtn16, ":/Resources/multiple_screen_16.png", "4x4"},
    };
    for (const auto &l : looks) {
        // The strips have no disabled row.
        l.pBtn->SetImage(QString::fromLatin1(l.szStrip), true);
        // The caption gets what lies below the top 25 pixels: a button 60 high leaves 35, and one
        // lower than 25 gives an empty rectangle instead of a negative height.
        const QRect rcCaption(0, 25, l.pBtn->width(), qMax(0, l.pBtn->height() - 25));
        l.pBtn->SetRectText(QString::fromLatin1(l.szCaption), rcCaption, font, clrNormal, clrHot, clrHot, clrNormal);
    }
    return true;
}

bool CPlayWndLayoutMenu::InitUI(QWidget *pParent)
{
    if (m_pLayout)
        return true;
    resize(210, 60);
    m_pButtonGroup = SafeNew<QButtonGroup>(this);
    m_pLayout = SafeNew<QHBoxLayout>(pParent);
    if (!m_pButtonGroup || !m_pLayout)
        return false;
    m_pLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    // The loop runs over the addresses of the members, so each new button is stored in its own
    // field; the order here is also the order in the row.
    for (CSkinButton **ppBtn : {&m_pBtn1, &m_pBtn4, &m_pBtn9, &m_pBtn16}) {
        *ppBtn = SafeNew<CSkinButton>(pParent);
        if (!*ppBtn)
            return false;
        (*ppBtn)->setFocusPolicy(Qt::NoFocus);
        m_pLayout->addWidget(*ppBtn);
        m_pButtonGroup->addButton(*ppBtn);
    }
    // The dialog itself must be able to hold the focus for focusOutEvent to come. Its buttons
    // refuse the focus, so a click on one does not take it away and hide the menu before the
    // choice is made.
    setFocusPolicy(Qt::ClickFocus);
    return true;
}

bool CPlayWndLayoutMenu::InitText()
{
    if (!m_pBtn1)
        return false;
    m_pBtn1->SetToolTip(LangText("IDS_PlayWnd_1PlayWnd", QStringLiteral("1 window")));
    m_pBtn4->SetToolTip(LangText("IDS_PlayWnd_4PlayWnd", QStringLiteral("4 window")));
    m_pBtn9->SetToolTip(LangText("IDS_PlayWnd_9PlayWnd", QStringLiteral("9 window")));
    m_pBtn16->SetToolTip(LangText("IDS_PlayWnd_16PlayWnd", QStringLiteral("16 window")));
    return true;
}

bool CPlayWndLayoutMenu::InitConnect()
{
    if (!m_pButtonGroup)
        return false;
    connect(m_pButtonGroup, &QButtonGroup::buttonClicked, this, &CPlayWndLayoutMenu::On_ChangePlayWndNum);
    return true;
}

CSkinButton *CPlayWndLayoutMenu::Button(int nWndNum) const
{
    switch (nWndNum) {
    case 1: return m_pBtn1;
    case 4: return m_pBtn4;
    case 9: return m_pBtn9;
    case 16: return m_pBtn16;
    default: return nullptr;
    }
}

bool CPlayWndLayoutMenu::SetCurLayout(int nWndNum)
{
    for (CSkinButton *pBtn : {m_pBtn1, m_pBtn4, m_pBtn9, m_pBtn16})
        if (pBtn)
            pBtn->SetSelected(false);
    if (CSkinButton *pBtn = Button(nWndNum))
        pBtn->SetSelected(true);
    return true;
}

bool CPlayWndLayoutMenu::On_ChangePlayWndNum(QAbstractButton *pBtn)
{
    // The test for null matters before InitUI, when Button returns null for these counts too and a
    // null pBtn would match the first.
    for (int nNum : {1, 4, 9, 16})
        if (pBtn && pBtn == Button(nNum)) {
            emit Sig_ChangePlayWndNum(nNum);
            break;
        }
    return true;
}

void CPlayWndLayoutMenu::focusOutEvent(QFocusEvent *pEvent)
{
    QDialog::focusOutEvent(pEvent);
    hide();
}
