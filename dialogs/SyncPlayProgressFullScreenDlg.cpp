/*
 * Runs the full-screen bar of synchronous play: a plate with play/pause and exit buttons above a
 * time scale and the members' bar rows, with a pointer at the current position. Init must succeed
 * before the rest is used, since it creates the widgets. SetSyncPlayInfo then takes the
 * recordings, draws the pictures and shows the pointer, and UpdatePlayTime moves it as time
 * passes. The play time kept in m_st lets a resize put the pointer back without waiting for the
 * next update. The buttons change nothing here themselves: one calls the main window, the other
 * emits a signal.
 */
#include "dialogs/SyncPlayProgressFullScreenDlg.h"

#include "playback/CMainWndQuery.h"
#include "playback/CPlayHelper.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/StyleSheets.h"

#include <QBitmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

// With the first line at y = 23, a bar covers y = 3 to 18, which is 16 px, and leaves a gap above
// its separator line.
const SyncRuler::RulerGeometry SyncPlayProgressFullScreenDlg::kGeometry = {
    /*nRulerHeight*/ 25, /*nLabelTop*/ 5, /*nLabelHeight*/ 10, /*nTickTop*/ 13, /*nMinorTickTop*/ 20,
    /*nRowHeight*/ kRowHeight, /*nMinRows*/ 2, /*nFirstLineY*/ 23, /*nBarAbove*/ 20, /*nBarBelow*/ 5};

namespace {

constexpr int kDialogHeight = 115;
const char kPlateImage[] = ":/Resources/tongbubofang_btn_bg_fullscreen.png";
const char kPointerImage[] = ":/Resources/tongbubofang_pointer_fullscreen.png";
const char kPlayImage[] = ":/Resources/zhugongjulan_play_sync_fullscreen_play.png";
const char kPauseImage[] = ":/Resources/zhugongjulan_play_sync_fullscreen_pause.png";
const char kExitImage[] = ":/Resources/zhugongjulan_play_sync_fullscreen_shutdown.png";

} // namespace

SyncPlayProgressFullScreenDlg::SyncPlayProgressFullScreenDlg(QWidget *parent)
    : SyncPlayRulerDlg(parent, kGeometry)
{
    setObjectName(QStringLiteral("SyncPlayProgressFullScreenDlg"));
}

bool SyncPlayProgressFullScreenDlg::SetMainDlg(CMainWndQuery *pMainDlg)
{
    m_pMainDlg = pMainDlg;
    return true;
}

bool SyncPlayProgressFullScreenDlg::Init()
{
    if (!InitUI())
        return false;
    InitConnect();
    InitStyle();

    if (!InitPointer(kPointerImage, QSize(12, 70)))
        return false;

    // Works without a main window too: the state then counts as 0 and the button shows the pause
    // picture.
    UpdatePlayPauseBtn();
    m_pBtnExitSync->SetImage(QString::fromLatin1(kExitImage), false, false);
    m_pBtnExitSync->SetToolTip(LangText("IDS_MainWnd_SyncPlayCancel", QStringLiteral("Cancel Synchronous Play")));
    return true;
}

bool SyncPlayProgressFullScreenDlg::InitUI()
{
    setFixedHeight(kDialogHeight);
    if (!(m_pVerticalLayout = SafeNew<QVBoxLayout>(this)))
        return false;
    m_pVerticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_pVerticalLayout->setSpacing(0);
    m_pVerticalLayout->setContentsMargins(0, 0, 0, 0);

    if (!(m_pTitleBarContainer = SafeNew<QWidget>(this)))
        return false;
    m_pTitleBarContainer->setObjectName(QStringLiteral("m_pTitleBarContainer"));
    m_pTitleBarContainer->setFixedHeight(kTitleBarHeight);
    if (!(m_pTitleBarLayout = SafeNew<QHBoxLayout>(m_pTitleBarContainer)))
        return false;
    m_pTitleBarLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pTitleBarLayout->setSpacing(0);
    m_pTitleBarLayout->setContentsMargins(0, 0, 0, 5);
    if (!(m_pBtnsContainer = SafeNew<QWidget>(m_pTitleBarContainer)))
        return false;
    m_pBtnsContainer->setObjectName(QStringLiteral("m_pBtnsContainer"));
    m_pBtnsContainer->setFixedSize(142, 40);
    if (!(m_pBtnsLayout = SafeNew<QHBoxLayout>(m_pBtnsContainer)))
        return false;
    m_pBtnsLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_pBtnsLayout->setSpacing(0);
    // Of the 142 px, the margins take 45 and the two buttons 52, which leaves 45 for the spacer
    // between them.
    m_pBtnsLayout->setContentsMargins(38, 0, 7, 0);
    if (!(m_pBtnPlayPause = SafeNew<CSkinButton>(m_pBtnsContainer))
        || !(m_pBtnsSpacer = SafeNew<QSpacerItem>(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum))
        || !(m_pBtnExitSync = SafeNew<CSkinButton>(m_pBtnsContainer)))
        return false;
    m_pBtnPlayPause->setObjectName(QStringLiteral("m_pBtnPlayPause"));
    m_pBtnPlayPause->setFixedSize(26, 26);
    // A click must not take the keyboard focus away from the widget that has it.
    m_pBtnPlayPause->setFocusPolicy(Qt::NoFocus);
    m_pBtnExitSync->setObjectName(QStringLiteral("m_pBtnExitSync"));
    m_pBtnExitSync->setFixedSize(26, 26);
    m_pBtnExitSync->setFocusPolicy(Qt::NoFocus);
    m_pBtnsLayout->addWidget(m_pBtnPlayPause);
    // The spacer has no parent of its own; from here on the layout owns and deletes it.
    m_pBtnsLayout->addItem(m_pBtnsSpacer);
    m_pBtnsLayout->addWidget(m_pBtnExitSync);
    m_pTitleBarLayout->addWidget(m_pBtnsContainer, 0, Qt::AlignCenter);
    m_pVerticalLayout->addWidget(m_pTitleBarContainer);

    if (!InitRulerRow())
        return false;
    m_pVerticalLayout->addWidget(m_pScrollAreaRulerContainer);

    // A hidden scroll bar still keeps its range and value, so the code can go on scrolling through
    // it.
    if (!InitBarArea(Qt::ScrollBarAlwaysOff))
        return false;
    m_pScrollAreaTimes->setFixedHeight(45);
    m_pVerticalLayout->addWidget(m_pScrollAreaTimes);
    return true;
}

bool SyncPlayProgressFullScreenDlg::InitStyle()
{
    // A plain widget paints a style-sheet background only when asked to.
    m_pBtnsContainer->setAttribute(Qt::WA_StyledBackground, true);
    // The selector matches the object name given in InitUI; if the two differ, the plate loses its
    // background.
    m_pBtnsContainer->setStyleSheet(QStringLiteral("#m_pBtnsContainer{background-image:url(%1);}")
                                        .arg(QString::fromLatin1(kPlateImage)));
    InitRulerStyle();
    return true;
}

// Call it once per set of widgets: Qt keeps duplicate connections, so after a second call each
// click would run its slot twice.
bool SyncPlayProgressFullScreenDlg::InitConnect()
{
    if (!m_pScrollAreaTimes || !m_pBtnPlayPause || !m_pBtnExitSync || !m_pScrollAreaRuler)
        return false;
    QScrollBar *pVBar = m_pScrollAreaTimes->verticalScrollBar();
    connect(pVBar, &QScrollBar::valueChanged, this, &SyncPlayProgressFullScreenDlg::On_VScrollBarValueChange);
    connect(pVBar, &QScrollBar::sliderReleased, this, &SyncPlayProgressFullScreenDlg::On_VScrollBarSliderRelease);
    connect(m_pBtnPlayPause, &QPushButton::clicked, this, &SyncPlayProgressFullScreenDlg::On_PlayOrPause);
    connect(m_pBtnExitSync, &QPushButton::clicked, this, &SyncPlayProgressFullScreenDlg::On_ExitSyncPlay);
    // Keeping the pointer in view scrolls the bars; the scale has to move with them or its hours
    // would stand over the wrong bars.
    QScrollBar *pRulerBar = m_pScrollAreaRuler->horizontalScrollBar();
    connect(m_pScrollAreaTimes->horizontalScrollBar(), &QScrollBar::valueChanged, pRulerBar, &QScrollBar::setValue);
    return true;
}

bool SyncPlayProgressFullScreenDlg::InitText()
{
    return true;
}

bool SyncPlayProgressFullScreenDlg::UpdatePlayPauseBtn()
{
    if (!m_pBtnPlayPause)
        return false;
    const int nState = m_pMainDlg ? m_pMainDlg->GetSelWndPlayState() : 0;
    // The picture and its tool tip name the action a press would take.
    if (nState == 2) {
        m_pBtnPlayPause->SetImage(QString::fromLatin1(kPlayImage), false, false);
        m_pBtnPlayPause->SetToolTip(LangText("IDS_Global_Play", QStringLiteral("Play")));
    } else {
        m_pBtnPlayPause->SetImage(QString::fromLatin1(kPauseImage), false, false);
        m_pBtnPlayPause->SetToolTip(LangText("IDS_Global_Pause", QStringLiteral("Pause")));
    }
    return true;
}

bool SyncPlayProgressFullScreenDlg::SetSyncPlayInfo(const std::vector<SyncWndInfo> *pInfos,
                                                    const FileTimeRange *pEarliest, const FileTimeRange *pLatest)
{
    if (!pEarliest || !pLatest || !m_pLabelPointer)
        return false;
    // Done before the information is taken, so the window has its shape even when that fails.
    UpdateWindowMask();
    if (!TakeSyncPlayInfo(pInfos, pEarliest, pLatest))
        return false;
    DrawTimeRuler();
    m_pLabelPointer->show();
    if (m_pMainDlg) {
        // The pointer starts at the earliest recording's start, not at the left edge: with a first
        // recording from 08:30, it stands 8.5 hours into the scale, which begins at midnight.
        m_st.stCurPlayTime = m_st.stEarliestRange.stStart;
        SetPlayPos(0, &m_st.stCurPlayTime);
    }
    return true;
}

bool SyncPlayProgressFullScreenDlg::ResetSyncPlayInfo()
{
    if (!m_pLabelPointer)
        return false;
    ClearSyncPlayInfo();
    m_pLabelPointer->hide();
    return true;
}

bool SyncPlayProgressFullScreenDlg::UpdatePlayTime(const KESTRA_SYSTEM_TIME *pTime)
{
    if (!m_pMainDlg || !pTime)
        return false;
    // Stored as well as shown, because resizeEvent places the pointer again from this value.
    m_st.stCurPlayTime = *pTime;
    SetPlayPos(0, pTime);
    // The play state may have changed through the main window's own controls or hot keys.
    UpdatePlayPauseBtn();
    return true;
}

bool SyncPlayProgressFullScreenDlg::SetPlayPos(int nMode, const KESTRA_SYSTEM_TIME *pTime)
{
    Q_UNUSED(nMode);
    if (!pTime || !m_pWndTimeRuler || !m_pLabelPointer || !m_pScrollAreaTimes)
        return false;
    int X = 0;
    if (!RulerXOf(pTime, &X))
        return false;
    // Scroll first, then place the pointer against the resulting scroll value d. For X = 900 and d
    // = 105 it belongs 795 px right of the ruler's left edge, and the label begins 4 px before
    // that.
    const int d = KeepInView(X);
    m_pLabelPointer->move(RulerLeft() + X - d - 4, kTitleBarHeight);
    m_pLabelPointer->update();
    return true;
}

// Cuts the window to the ruler area plus the plate's outline, so the rest of the title strip is
// neither drawn nor takes mouse clicks. Only opacity counts for the mask; the black is never seen.
// The plate is centred here just as the layout centres the button container, and the two must stay
// aligned or the buttons get clipped.
void SyncPlayProgressFullScreenDlg::UpdateWindowMask()
{
    if (width() <= 0 || height() <= 0)
        return;
    QPixmap pixShape(size());
    pixShape.fill(Qt::transparent);
    {
        // The inner block ends the painter before the mask is read from the picture.
        QPainter painter(&pixShape);
        painter.fillRect(QRect(0, kTitleBarHeight, width(), height() - kTitleBarHeight), Qt::black);
        const QPixmap pixPlate(QString::fromLatin1(kPlateImage));
        if (!pixPlate.isNull())
            painter.drawPixmap(width() / 2 - pixPlate.width() / 2, 0, pixPlate);
    }
    setMask(pixShape.mask());
}

bool SyncPlayProgressFullScreenDlg::On_VScrollBarValueChange(int nValue)
{
    if (!m_pScrollAreaTimes)
        return false;
    const QScrollBar *pBar = m_pScrollAreaTimes->verticalScrollBar();
    return nValue >= pBar->minimum() && nValue <= pBar->maximum();
}

bool SyncPlayProgressFullScreenDlg::On_PlayOrPause()
{
    if (!m_pMainDlg || !m_pBtnPlayPause)
        return false;
    m_pMainDlg->On_PlayOrPause();
    // Reads the state back from the main window instead of assuming that the request changed it.
    UpdatePlayPauseBtn();
    return true;
}

bool SyncPlayProgressFullScreenDlg::On_ExitSyncPlay()
{
    if (!m_pMainDlg)
        return false;
    // Only sends the request; the pointer and bars stay until ResetSyncPlayInfo is called. When
    // synchronous play is already off, nothing is emitted and the result is still true.
    if (m_pMainDlg->IsSyncPlay())
        emit Sig_CancelSyncPlay();
    return true;
}

void SyncPlayProgressFullScreenDlg::resizeEvent(QResizeEvent *pEvent)
{
    QDialog::resizeEvent(pEvent);
    // The order matters: the ruler is fitted to the new width first, then the pictures are drawn,
    // and the pointer is placed last because its x depends on the ruler's width.
    FitRulerToView();
    DrawTimeRuler();
    if (m_pMainDlg)
        SetPlayPos(0, &m_st.stCurPlayTime);
    // The mask has a fixed size, so without this a widened window would stay cut to its old shape.
    UpdateWindowMask();
}
