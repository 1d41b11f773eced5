/*
 * Builds the start page from child widgets and keeps its pop-up menu in step with clicks, presses
 * and resizes. Init creates the widgets, sets their texts and then connects the buttons; after
 * that the On_ slots and the event handlers go through ShowOpenMenu, which refreshes the texts
 * before it shows or hides the pop-up. A resize can arrive before Init has run, so the child
 * pointers start null and are tested before use.
 */
#include "playback/StartPageWnd.h"

#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

const QColor kPopupTextColor(166, 169, 171);

// A label fixed to its picture's size.
QLabel *MakePictureLabel(QWidget *pParent, const QString &strPath)
{
    QLabel *pLabel = SafeNew<QLabel>(pParent);
    if (!pLabel)
        return nullptr;
    // A picture that fails to load gives a null pixmap of size 0 x 0: the label then takes no
    // room, and the result is still non-null.
    const QPixmap pix(strPath);
    pLabel->setPixmap(pix);
    pLabel->setFixedSize(pix.size());
    return pLabel;
}

} // namespace

StartPageWnd::StartPageWnd(QWidget *parent) : QWidget(parent)
{
}

bool StartPageWnd::Init()
{
    // InitText measures the buttons and connect needs them to exist, so they are built first. Call
    // Init once: InitUI would build a second set of children and overwrite the pointers.
    if (!InitUI())
        return false;
    InitText();
    // Open File reports at once; the pop-up stays as it is (only the other choices close it).
    connect(m_pBtnOpenFile, &CSkinButton::clicked, this, &StartPageWnd::Sig_OpenFiles);
    connect(m_pBtnOpenMenu, &CSkinButton::clicked, this, &StartPageWnd::On_ShowOpenMenu);
    connect(m_pBtnOpenFolder, &CSkinButton::clicked, this, &StartPageWnd::On_OpenFolder);
    connect(m_pBtnOpenURL, &CSkinButton::clicked, this, &StartPageWnd::On_OpenURL);
    return true;
}

bool StartPageWnd::InitUI()
{
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(0, 12, 17));
    setPalette(pal);
    setAutoFillBackground(true);

    if (!(m_pLabelTopLeft = MakePictureLabel(this, ":/Resources/chushihuamian_bg_3.png")))
        return false;
    if (!(m_pLabelTopRight = MakePictureLabel(this, ":/Resources/chushihuamian_bg_2.png")))
        return false;

    if (!(m_pWndMiddle = SafeNew<QWidget>(this)))
        return false;
    const QPixmap pixPanel(":/Resources/chushihuamian_bg_1.png");
    QPalette palPanel = m_pWndMiddle->palette();
    palPanel.setBrush(QPalette::All, QPalette::Window, QBrush(pixPanel));
    m_pWndMiddle->setPalette(palPanel);
    m_pWndMiddle->setAutoFillBackground(true);
    m_pWndMiddle->setFixedSize(520, 328);

    if (!(m_pBtnOpenFile = SafeNew<CSkinButton>(m_pWndMiddle)))
        return false;
    m_pBtnOpenFile->setObjectName("m_pBtnOpenFile");
    m_pBtnOpenFile->SetImage(":/Resources/chushihuamian_btn_open_2.png", true);
    m_pBtnOpenFile->move(171, 268);
    if (!(m_pBtnOpenMenu = SafeNew<CSkinButton>(m_pWndMiddle)))
        return false;
    m_pBtnOpenMenu->setObjectName("m_pBtnOpenMenu");
    m_pBtnOpenMenu->SetImage(":/Resources/chushihuamian_btn_open_2_2.png", true);
    m_pBtnOpenMenu->move(342, 268);

    // A child of the page, not of the panel, which would clip it: the button above it starts at y
    // 268, the pop-up is 64 high and the panel ends at 328.
    if (!(m_pWndPopup = SafeNew<QWidget>(this)))
        return false;
    m_pWndPopup->setObjectName("m_pWndPopup");
    m_pWndPopup->setFixedSize(204, 64);
    auto *pLayout = SafeNew<QVBoxLayout>(m_pWndPopup);
    if (!pLayout)
        return false;
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    if (!(m_pBtnOpenFolder = SafeNew<CSkinButton>(m_pWndPopup)))
        return false;
    m_pBtnOpenFolder->setObjectName("m_pBtnOpenFolder");
    m_pBtnOpenFolder->SetImage(":/Resources/chushihuamian_btn_open_2_3_pop_1.png", true);
    pLayout->addWidget(m_pBtnOpenFolder);
    if (!(m_pBtnOpenURL = SafeNew<CSkinButton>(m_pWndPopup)))
        return false;
    m_pBtnOpenURL->setObjectName("m_pBtnOpenURL");
    m_pBtnOpenURL->SetImage(":/Resources/chushihuamian_btn_open_2_3_pop_2.png", true);
    pLayout->addWidget(m_pBtnOpenURL);
    m_pWndPopup->hide();
    return true;
}

void StartPageWnd::InitText()
{
    if (m_pBtnOpenFile) {
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(12);
        m_pBtnOpenFile->SetText(LangText("IDS_Global_OpenFile", "Open File"), font, Qt::white, Qt::white, Qt::white,
                                Qt::white);
    }
    QFont fontPopup(QStringLiteral("微软雅黑"));
    fontPopup.setPointSize(10);
    const struct { CSkinButton *pBtn; const char *szKey; const char *szDefault; } aItems[] = {
        {m_pBtnOpenFolder, "IDS_Global_OpenFolder", "Open Folder"},
        {m_pBtnOpenURL, "IDS_Global_OpenURL", "Open URL"},
    };
    for (const auto &item : aItems) {
        if (!item.pBtn)
            continue;
        // Moving the left edge keeps the right one, so the text area shrinks: a button 204 wide
        // gets x 15 to 203, 189 pixels.
        QRect rc = item.pBtn->rect();
        rc.setLeft(15);
        item.pBtn->SetRectText(LangText(item.szKey, item.szDefault), rc, fontPopup, kPopupTextColor, kPopupTextColor,
                               kPopupTextColor, kPopupTextColor, Qt::AlignLeft | Qt::AlignVCenter);
    }
}

bool StartPageWnd::UpdatePos()
{
    if (!m_pLabelTopLeft || !m_pLabelTopRight || !m_pWndMiddle)
        return false;
    m_pLabelTopLeft->move(0, 0);
    m_pLabelTopRight->move(width() - m_pLabelTopRight->width() - 1, 0);
    // A page 1000 wide puts the panel at x 240. One narrower than the panel gives a negative x
    // (400 wide: -60), cutting both sides equally.
    m_pWndMiddle->move((width() - m_pWndMiddle->width()) / 2, (height() - m_pWndMiddle->height()) / 2);
    return true;
}

bool StartPageWnd::ShowOpenMenu(bool bShow)
{
    InitText();
    if (!m_pWndPopup)
        return false;
    if (bShow) {
        if (!m_pBtnOpenFile)
            return false;
        // The button sits in the panel and the pop-up in the page, so the point is mapped between
        // them. The extra 1 leaves one free row below the button.
        m_pWndPopup->move(m_pBtnOpenFile->mapTo(this, QPoint(0, m_pBtnOpenFile->height() + 1)));
        m_pWndPopup->show();
        m_pWndPopup->raise();
    } else {
        m_pWndPopup->hide();
    }
    return true;
}

bool StartPageWnd::IsOpenMenuShown() const
{
    return m_pWndPopup && m_pWndPopup->isVisible();
}

bool StartPageWnd::On_ShowOpenMenu()
{
    if (!m_pBtnOpenFile)
        return false;
    ShowOpenMenu(true);
    return true;
}

bool StartPageWnd::On_OpenFolder()
{
    // Hidden before the signal: a directly connected receiver runs inside the emit, and the pop-up
    // would stay open until it returned.
    ShowOpenMenu(false);
    emit Sig_OpenFolder();
    return true;
}

bool StartPageWnd::On_OpenURL()
{
    ShowOpenMenu(false);
    emit Sig_OpenURL();
    return true;
}

// The base handler is not called, so the press stays accepted and does not travel on to the parent
// widget. The event lives only during this call: receivers need a direct connection and must not
// keep the pointer.
void StartPageWnd::mousePressEvent(QMouseEvent *pEvent)
{
    ShowOpenMenu(false);
    emit Sig_MousePressEvent(pEvent);
}

void StartPageWnd::leaveEvent(QEvent *pEvent)
{
    // The pop-up is a child of the page: entering it does not leave the page.
    ShowOpenMenu(false);
    QWidget::leaveEvent(pEvent);
}

void StartPageWnd::resizeEvent(QResizeEvent *pEvent)
{
    QWidget::resizeEvent(pEvent);
    UpdatePos();
    // The pop-up's position was worked out from the panel's old place, so it is closed rather than
    // left behind.
    ShowOpenMenu(false);
}
