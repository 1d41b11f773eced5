#include "dialogs/SyncPlayProgressFullScreenDlg.h"

#include "playback/CMainWndQuery.h"
#include "playback/CPlayHelper.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "ui/SafeNew.h"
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
    : QDialog(parent, Qt::FramelessWindowHint)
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

    if (!(m_pLabelPointer = SafeNew<QLabel>(this)))
        return false;
    m_pLabelPointer->setObjectName(QStringLiteral("m_pLabelPointer"));
    const QPixmap pixPointer(QString::fromLatin1(kPointerImage));
    m_pLabelPointer->setPixmap(pixPointer);
    m_pLabelPointer->setFixedSize(pixPointer.isNull() ? QSize(12, 70) : pixPointer.size());
    m_pLabelPointer->show();
    m_pLabelPointer->raise();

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
    m_pBtnsLayout->setContentsMargins(38, 0, 7, 0);
    if (!(m_pBtnPlayPause = SafeNew<CSkinButton>(m_pBtnsContainer))
        || !(m_pBtnsSpacer = SafeNew<QSpacerItem>(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum))
        || !(m_pBtnExitSync = SafeNew<CSkinButton>(m_pBtnsContainer)))
        return false;
    m_pBtnPlayPause->setObjectName(QStringLiteral("m_pBtnPlayPause"));
    m_pBtnPlayPause->setFixedSize(26, 26);
    m_pBtnPlayPause->setFocusPolicy(Qt::NoFocus);
    m_pBtnExitSync->setObjectName(QStringLiteral("m_pBtnExitSync"));
    m_pBtnExitSync->setFixedSize(26, 26);
    m_pBtnExitSync->setFocusPolicy(Qt::NoFocus);
    m_pBtnsLayout->addWidget(m_pBtnPlayPause);
    m_pBtnsLayout->addItem(m_pBtnsSpacer);
    m_pBtnsLayout->addWidget(m_pBtnExitSync);
    m_pTitleBarLayout->addWidget(m_pBtnsContainer, 0, Qt::AlignCenter);
    m_pVerticalLayout->addWidget(m_pTitleBarContainer);

    if (!(m_pScrollAreaRulerContainer = SafeNew<QWidget>(this)))
        return false;
    m_pScrollAreaRulerContainer->setObjectName(QStringLiteral("m_pScrollAreaRulerContainer"));
    m_pScrollAreaRulerContainer->setFixedHeight(25);
    if (!(m_pRulerContainerLayout = SafeNew<QHBoxLayout>(m_pScrollAreaRulerContainer)))
        return false;
    m_pRulerContainerLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_pRulerContainerLayout->setSpacing(0);
    m_pRulerContainerLayout->setContentsMargins(0, 0, 0, 0);
    if (!(m_pScrollAreaRuler = SafeNew<QScrollArea>(m_pScrollAreaRulerContainer)))
        return false;
    m_pScrollAreaRuler->setObjectName(QStringLiteral("m_pScrollAreaRuler"));
    m_pScrollAreaRuler->setFrameShape(QFrame::NoFrame);
    m_pScrollAreaRuler->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollAreaRuler->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollAreaRuler->setWidgetResizable(false);
    if (!(m_pWndTimeRuler = SafeNew<QLabel>()))
        return false;
    m_pWndTimeRuler->setObjectName(QStringLiteral("m_pWndTimeRuler"));
    m_pWndTimeRuler->resize(20, 25);
    m_pScrollAreaRuler->setWidget(m_pWndTimeRuler);
    m_pRulerContainerLayout->addWidget(m_pScrollAreaRuler);
    if (!(m_pLabelSpace = SafeNew<QLabel>(m_pScrollAreaRulerContainer)))
        return false;
    m_pLabelSpace->setObjectName(QStringLiteral("m_pLabelSpace"));
    m_pLabelSpace->setFixedWidth(15);
    m_pRulerContainerLayout->addWidget(m_pLabelSpace);
    m_pVerticalLayout->addWidget(m_pScrollAreaRulerContainer);

    if (!(m_pScrollAreaTimes = SafeNew<QScrollArea>(this)))
        return false;
    m_pScrollAreaTimes->setObjectName(QStringLiteral("m_pScrollAreaTimes"));
    m_pScrollAreaTimes->setFrameShape(QFrame::NoFrame);
    m_pScrollAreaTimes->setFixedHeight(45);
    m_pScrollAreaTimes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pScrollAreaTimes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollAreaTimes->setWidgetResizable(false);
    if (!(m_pWndPlayTimes = SafeNew<QLabel>()))
        return false;
    m_pWndPlayTimes->setObjectName(QStringLiteral("m_pWndPlayTimes"));
    m_pWndPlayTimes->resize(20, 20);
    m_pScrollAreaTimes->setWidget(m_pWndPlayTimes);
    m_pVerticalLayout->addWidget(m_pScrollAreaTimes);
    return true;
}

bool SyncPlayProgressFullScreenDlg::InitStyle()
{
    // A plain widget paints a style-sheet background only when asked to.
    m_pBtnsContainer->setAttribute(Qt::WA_StyledBackground, true);
    m_pBtnsContainer->setStyleSheet(QStringLiteral("#m_pBtnsContainer{background-image:url(%1);}")
                                        .arg(QString::fromLatin1(kPlateImage)));
    m_pScrollAreaRuler->setStyleSheet(QStringLiteral("#m_pScrollAreaRuler{background-color:rgb(13, 34, 42);}"));
    m_pScrollAreaTimes->setStyleSheet(QStringLiteral("#m_pScrollAreaTimes{background-color:rgb(10, 25, 31);}"));
    m_pLabelSpace->setStyleSheet(QStringLiteral("#m_pLabelSpace{background-color:rgb(13, 34, 42);}"));
    QScrollBar *pVBar = m_pScrollAreaTimes->verticalScrollBar();
    pVBar->setStyleSheet(StyleSheets::VerticalScrollBar());
    pVBar->setValue(0);
    pVBar->setSingleStep(kRowHeight);
    pVBar->setPageStep(kRowHeight);
    return true;
}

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
    UpdateWindowMask();
    const std::vector<SyncWndInfo> vecInfo = pInfos ? *pInfos : std::vector<SyncWndInfo>();
    std::vector<std::pair<float, float>> vecBars;
    if (!SyncRuler::ComputeBars(vecInfo, *pEarliest, *pLatest, &vecBars))
        return false;
    m_st.vecSyncWndInfo = vecInfo;
    m_st.stEarliestRange = *pEarliest;
    m_st.stLatestRange = *pLatest;
    m_st.vecBars = std::move(vecBars);
    m_st.nDays = CPlayHelper::DiffDays(&pEarliest->stStart, &pLatest->stEnd) + 1;
    m_st.nBaseWidth = m_st.nRulerWidth = GetViewportWidth();
    m_st.nTickMode = SyncRuler::TickHours;
    m_st.nRulerScale = 1;
    BuildRulerLabels(m_st.nDays);
    DrawTimeRuler();
    m_pLabelPointer->show();
    if (m_pMainDlg) {
        m_st.stCurPlayTime = m_st.stEarliestRange.stStart;
        SetPlayPos(0, &m_st.stCurPlayTime);
    }
    return true;
}

bool SyncPlayProgressFullScreenDlg::ResetSyncPlayInfo()
{
    if (!m_pLabelPointer)
        return false;
    m_st.stEarliestRange = m_st.stLatestRange = SyncRuler::EmptyRange();
    m_st.vecSyncWndInfo.clear();
    m_st.vecBars.clear();
    m_st.nDays = 1;
    m_st.nBaseWidth = m_st.nRulerWidth = GetViewportWidth();
    m_st.nTickMode = SyncRuler::TickHours;
    m_st.nRulerScale = 1;
    BuildRulerLabels(1);
    DrawTimeRuler();
    // The last session's pictures go with it.
    if (m_pWndTimeRuler) {
        m_pWndTimeRuler->clear();
        m_pWndTimeRuler->resize(20, 25);
    }
    if (m_pWndPlayTimes) {
        m_pWndPlayTimes->clear();
        m_pWndPlayTimes->resize(20, 20);
    }
    m_pLabelPointer->hide();
    return true;
}

bool SyncPlayProgressFullScreenDlg::UpdatePlayTime(const KESTRA_SYSTEM_TIME *pTime)
{
    if (!m_pMainDlg || !pTime)
        return false;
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
    QScrollBar *pHBar = m_pScrollAreaTimes->horizontalScrollBar();
    if (!pHBar)
        return false;
    KESTRA_SYSTEM_TIME stDayStart{}, stDayEnd{};
    double dPrecent = 0.0;
    if (!SyncRuler::DayRange(m_st.stEarliestRange, m_st.stLatestRange, &stDayStart, &stDayEnd)
        || !CPlayHelper::GetPrecentByGlobalTime(pTime, &dPrecent, &stDayStart, &stDayEnd))
        return false;
    const int X = int(double(m_st.nRulerWidth) * dPrecent);
    const int d = SyncRuler::ScrollToShow(pHBar, X, GetViewportWidth());
    const int R = m_pScrollAreaRuler ? m_pScrollAreaRuler->mapTo(this, QPoint(0, 0)).x() : 0;
    m_pLabelPointer->move(R + X - d - 4, kTitleBarHeight);
    m_pLabelPointer->update();
    return true;
}

bool SyncPlayProgressFullScreenDlg::DrawTimeRuler()
{
    if (!m_pMainDlg || m_st.vecSyncWndInfo.empty() || !m_pWndTimeRuler || !m_pWndPlayTimes)
        return false;
    const int W = m_st.nRulerWidth;
    m_pWndTimeRuler->setPixmap(SyncRuler::DrawRuler(W, m_st.alstRulerLabels[m_st.nTickMode], m_st.nTickMode,
                                                    m_st.nDays, kGeometry));
    m_pWndTimeRuler->resize(std::max(W, 0), kGeometry.nRulerHeight);
    m_pWndPlayTimes->setPixmap(
        SyncRuler::DrawBars(W, m_st.vecSyncWndInfo, m_st.vecBars, m_pMainDlg->GetSelWndIndex(), kGeometry));
    const int nRows = std::max(kGeometry.nMinRows, int(m_st.vecSyncWndInfo.size()));
    m_pWndPlayTimes->resize(std::max(W, 0), nRows * kRowHeight);
    return true;
}

bool SyncPlayProgressFullScreenDlg::BuildRulerLabels(int nDays)
{
    return SyncRuler::BuildLabels(nDays, m_st.alstRulerLabels);
}

void SyncPlayProgressFullScreenDlg::UpdateWindowMask()
{
    if (width() <= 0 || height() <= 0)
        return;
    QPixmap pixShape(size());
    pixShape.fill(Qt::transparent);
    {
        QPainter painter(&pixShape);
        painter.fillRect(QRect(0, kTitleBarHeight, width(), height() - kTitleBarHeight), Qt::black);
        const QPixmap pixPlate(QString::fromLatin1(kPlateImage));
        if (!pixPlate.isNull())
            painter.drawPixmap(width() / 2 - pixPlate.width() / 2, 0, pixPlate);
    }
    setMask(pixShape.mask());
}

int SyncPlayProgressFullScreenDlg::GetViewportWidth() const
{
    return m_pScrollAreaTimes ? std::max(0, m_pScrollAreaTimes->maximumViewportSize().width()) : 0;
}

int SyncPlayProgressFullScreenDlg::GetHScrollValue() const
{
    return m_pScrollAreaTimes && m_pScrollAreaTimes->horizontalScrollBar()
               ? m_pScrollAreaTimes->horizontalScrollBar()->value()
               : 0;
}

bool SyncPlayProgressFullScreenDlg::On_VScrollBarValueChange(int nValue)
{
    if (!m_pScrollAreaTimes)
        return false;
    const QScrollBar *pBar = m_pScrollAreaTimes->verticalScrollBar();
    return nValue >= pBar->minimum() && nValue <= pBar->maximum();
}

bool SyncPlayProgressFullScreenDlg::On_VScrollBarSliderRelease()
{
    if (!m_pScrollAreaTimes)
        return false;
    QScrollBar *pBar = m_pScrollAreaTimes->verticalScrollBar();
    pBar->setValue(pBar->value() / kRowHeight * kRowHeight);
    return true;
}

bool SyncPlayProgressFullScreenDlg::On_PlayOrPause()
{
    if (!m_pMainDlg || !m_pBtnPlayPause)
        return false;
    m_pMainDlg->On_PlayOrPause();
    UpdatePlayPauseBtn();
    return true;
}

bool SyncPlayProgressFullScreenDlg::On_ExitSyncPlay()
{
    if (!m_pMainDlg)
        return false;
    if (m_pMainDlg->IsSyncPlay())
        emit Sig_CancelSyncPlay();
    return true;
}

void SyncPlayProgressFullScreenDlg::reject()
{
}

void SyncPlayProgressFullScreenDlg::resizeEvent(QResizeEvent *pEvent)
{
    QDialog::resizeEvent(pEvent);
    const int nViewport = GetViewportWidth();
    if (m_st.nRulerWidth < nViewport)
        m_st.nBaseWidth = m_st.nRulerWidth = nViewport;
    DrawTimeRuler();
    if (m_pMainDlg)
        SetPlayPos(0, &m_st.stCurPlayTime);
    UpdateWindowMask();
}
