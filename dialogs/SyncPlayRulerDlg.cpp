/*
 * Builds the shared scale row, bar area and pointer of a sync-play ruler, and converts between
 * wall-clock times and x positions on it. The Init functions create the widgets, TakeSyncPlayInfo
 * fills m_st with the members, their bars and the widths, and DrawTimeRuler paints both pictures
 * from m_st. Zooming and refitting change only the numbers in m_st, so a drawing has to follow
 * before they show. The bar area's viewport width is the base for the ruler width, so that area
 * must exist and have its size before a session is taken.
 */
#include "dialogs/SyncPlayRulerDlg.h"

#include "playback/CMainWndQuery.h"
#include "playback/CPlayHelper.h"
#include "common/SafeNew.h"
#include "ui/StyleSheets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// The bar picture's place holder before the first session and after each.
constexpr int kEmptyPictureWidth = 20;
constexpr int kEmptyBarsHeight = 20;
// Taken from the scale row's right end, the side on which the bar area keeps its vertical bar.
constexpr int kSpaceWidth = 15;

} // namespace

// No child widgets are made here: the widget pointers stay null until the Init functions have run,
// which is why many methods test them first.
SyncPlayRulerDlg::SyncPlayRulerDlg(QWidget *parent, const SyncRuler::RulerGeometry &geo)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_geo(geo)
{
}

bool SyncPlayRulerDlg::InitRulerRow()
{
    if (!(m_pScrollAreaRulerContainer = SafeNew<QWidget>(this)))
        return false;
    m_pScrollAreaRulerContainer->setObjectName(QStringLiteral("m_pScrollAreaRulerContainer"));
    m_pScrollAreaRulerContainer->setFixedHeight(m_geo.nRulerHeight);
    if (!(m_pRulerContainerLayout = SafeNew<QHBoxLayout>(m_pScrollAreaRulerContainer)))
        return false;
    m_pRulerContainerLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_pRulerContainerLayout->setSpacing(0);
    m_pRulerContainerLayout->setContentsMargins(0, 0, 0, 0);
    if (!(m_pScrollAreaRuler = SafeNew<QScrollArea>(m_pScrollAreaRulerContainer)))
        return false;
    m_pScrollAreaRuler->setObjectName(QStringLiteral("m_pScrollAreaRuler"));
    m_pScrollAreaRuler->setFrameShape(QFrame::NoFrame);
    // Hidden bars still hold a value and a range, so the scale can be scrolled from code while the
    // user gets no bar of its own.
    m_pScrollAreaRuler->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollAreaRuler->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollAreaRuler->setWidgetResizable(false);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // and deletes it.
    if (!(m_pWndTimeRuler = SafeNew<QLabel>()))
        return false;
    m_pWndTimeRuler->setObjectName(QStringLiteral("m_pWndTimeRuler"));
    m_pWndTimeRuler->resize(kEmptyPictureWidth, m_geo.nRulerHeight);
    m_pScrollAreaRuler->setWidget(m_pWndTimeRuler);
    m_pRulerContainerLayout->addWidget(m_pScrollAreaRuler);
    if (!(m_pLabelSpace = SafeNew<QLabel>(m_pScrollAreaRulerContainer)))
        return false;
    m_pLabelSpace->setObjectName(QStringLiteral("m_pLabelSpace"));
    m_pLabelSpace->setFixedWidth(kSpaceWidth);
    m_pRulerContainerLayout->addWidget(m_pLabelSpace);
    return true;
}

bool SyncPlayRulerDlg::InitBarArea(Qt::ScrollBarPolicy ePolicy)
{
    if (!(m_pScrollAreaTimes = SafeNew<QScrollArea>(this)))
        return false;
    m_pScrollAreaTimes->setObjectName(QStringLiteral("m_pScrollAreaTimes"));
    m_pScrollAreaTimes->setFrameShape(QFrame::NoFrame);
    m_pScrollAreaTimes->setHorizontalScrollBarPolicy(ePolicy);
    // Shown even when the rows fit, so the width left for the bars does not change with the number
    // of members.
    m_pScrollAreaTimes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pScrollAreaTimes->setWidgetResizable(false);
    if (!(m_pWndPlayTimes = SafeNew<QLabel>()))
        return false;
    m_pWndPlayTimes->setObjectName(QStringLiteral("m_pWndPlayTimes"));
    m_pWndPlayTimes->resize(kEmptyPictureWidth, kEmptyBarsHeight);
    m_pScrollAreaTimes->setWidget(m_pWndPlayTimes);
    return true;
}

bool SyncPlayRulerDlg::InitPointer(const char *pszImage, const QSize &sizeStandIn)
{
    if (!(m_pLabelPointer = SafeNew<QLabel>(this)))
        return false;
    m_pLabelPointer->setObjectName(QStringLiteral("m_pLabelPointer"));
    const QPixmap pixPointer(QString::fromLatin1(pszImage));
    m_pLabelPointer->setPixmap(pixPointer);
    m_pLabelPointer->setFixedSize(pixPointer.isNull() ? sizeStandIn : pixPointer.size());
    m_pLabelPointer->show();
    // Puts the label above the siblings made so far; a child created later would stack over it, so
    // the pointer comes after the other widgets.
    m_pLabelPointer->raise();
    return true;
}

void SyncPlayRulerDlg::InitRulerStyle()
{
    // Has no effect until both InitRulerRow and InitBarArea have succeeded.
    if (!m_pScrollAreaRuler || !m_pScrollAreaTimes || !m_pLabelSpace)
        return;
    m_pLabelSpace->setStyleSheet(QStringLiteral("#m_pLabelSpace{background-color:rgb(13, 34, 42);}"));
    m_pScrollAreaRuler->setStyleSheet(QStringLiteral("#m_pScrollAreaRuler{background-color:rgb(13, 34, 42);}"));
    m_pScrollAreaTimes->setStyleSheet(QStringLiteral("#m_pScrollAreaTimes{background-color:rgb(10, 25, 31);}"));
    QScrollBar *pVBar = m_pScrollAreaTimes->verticalScrollBar();
    pVBar->setStyleSheet(StyleSheets::VerticalScrollBar());
    pVBar->setValue(0);
    pVBar->setSingleStep(m_geo.nRowHeight);
    pVBar->setPageStep(m_geo.nRowHeight);
}

// The bars are computed into a local first and m_st is written only after that succeeded, so a
// refusal leaves the previous session whole. A null pInfos counts as a session without members,
// not as an error.
bool SyncPlayRulerDlg::TakeSyncPlayInfo(const std::vector<SyncWndInfo> *pInfos, const FileTimeRange *pEarliest,
                                        const FileTimeRange *pLatest)
{
    if (!pEarliest || !pLatest)
        return false;
    const std::vector<SyncWndInfo> vecInfo = pInfos ? *pInfos : std::vector<SyncWndInfo>();
    std::vector<std::pair<float, float>> vecBars;
    if (!SyncRuler::ComputeBars(vecInfo, *pEarliest, *pLatest, &vecBars))
        return false;
    m_st.vecSyncWndInfo = vecInfo;
    m_st.stEarliestRange = *pEarliest;
    m_st.stLatestRange = *pLatest;
    m_st.vecBars = std::move(vecBars);
    // Both end days count: a difference of 0 gives 1 day, a difference of 2 gives 3.
    m_st.nDays = CPlayHelper::DiffDays(&pEarliest->stStart, &pLatest->stEnd) + 1;
    m_st.nBaseWidth = m_st.nRulerWidth = GetViewportWidth();
    m_st.nTickMode = SyncRuler::TickHours;
    m_st.nRulerScale = 1;
    BuildRulerLabels(m_st.nDays);
    return true;
}

void SyncPlayRulerDlg::ClearSyncPlayInfo()
{
    m_st.stEarliestRange = m_st.stLatestRange = SyncRuler::EmptyRange();
    m_st.vecSyncWndInfo.clear();
    m_st.vecBars.clear();
    m_st.nDays = 1;
    m_st.nBaseWidth = m_st.nRulerWidth = GetViewportWidth();
    m_st.nTickMode = SyncRuler::TickHours;
    m_st.nRulerScale = 1;
    BuildRulerLabels(1);
    // The last session's pictures go with it: an empty session must not show its bars.
    if (m_pWndTimeRuler) {
        m_pWndTimeRuler->clear();
        m_pWndTimeRuler->resize(kEmptyPictureWidth, m_geo.nRulerHeight);
    }
    if (m_pWndPlayTimes) {
        m_pWndPlayTimes->clear();
        m_pWndPlayTimes->resize(kEmptyPictureWidth, kEmptyBarsHeight);
    }
}

void SyncPlayRulerDlg::ApplyRulerScale(int nScale)
{
    m_st.nRulerScale = nScale;
    // Multiplied in 64 bits so the product cannot overflow before the cap applies. The base width
    // stays as it is, so zooms do not add up: with a base of 1000, scale 2 and then scale 4 gives
    // 4000, not 8000, if the cap allows it.
    m_st.nRulerWidth = int(std::min<qint64>(qint64(nScale) * m_st.nBaseWidth, SyncRuler::kMaxRulerWidth));
    m_st.nTickMode = SyncRuler::TickModeOfScale(nScale);
}

// At zoom 1 with a ruler of 1000, a view of 1200 sets both widths to 1200, while a view of 800
// changes nothing.
void SyncPlayRulerDlg::FitRulerToView()
{
    const int nViewport = GetViewportWidth();
    if (m_st.nRulerWidth < nViewport)
        m_st.nBaseWidth = m_st.nRulerWidth = nViewport;
}

// Returns false before touching either label, so what they showed stays. The selected window is
// read during the drawing, so a new selection appears only after another call.
bool SyncPlayRulerDlg::DrawTimeRuler()
{
    if (!m_pMainDlg || m_st.vecSyncWndInfo.empty() || !m_pWndTimeRuler || !m_pWndPlayTimes)
        return false;
    const int W = m_st.nRulerWidth;
    // The labels let go of the pictures first: drawn while still shared, they would be copied.
    m_pWndTimeRuler->clear();
    SyncRuler::DrawRuler(&m_pixRuler, W, m_st.alstRulerLabels[m_st.nTickMode], m_st.nTickMode, m_st.nDays, m_geo);
    m_pWndTimeRuler->setPixmap(m_pixRuler);
    // The scroll areas do not resize their widgets, so the label's size sets the scroll range.
    // Both labels get the same width W, so one scroll value means the same time in both.
    m_pWndTimeRuler->resize(std::max(W, 0), m_geo.nRulerHeight);
    m_pWndPlayTimes->clear();
    SyncRuler::DrawBars(&m_pixBars, W, m_st.vecSyncWndInfo, m_st.vecBars, m_pMainDlg->GetSelWndIndex(), m_geo);
    m_pWndPlayTimes->setPixmap(m_pixBars);
    // Few members still fill the minimum number of rows: with a minimum of 4, a row height of 23
    // and 2 members, the label is 92 high.
    const int nRows = std::max(m_geo.nMinRows, int(m_st.vecSyncWndInfo.size()));
    m_pWndPlayTimes->resize(std::max(W, 0), nRows * m_geo.nRowHeight);
    return true;
}

void SyncPlayRulerDlg::PrepareBarsPicture(int nRows)
{
    // Not while a session shows it: the label holds the picture then.
    if (m_st.vecSyncWndInfo.empty())
        SyncRuler::PrepareCanvas(&m_pixBars, GetViewportWidth(), nRows, m_geo);
}

bool SyncPlayRulerDlg::BuildRulerLabels(int nDays)
{
    return SyncRuler::BuildLabels(nDays, m_st.alstRulerLabels);
}

int SyncPlayRulerDlg::GetViewportWidth() const
{
    // Worked out from the area's own size, so it does not depend on whether a horizontal bar
    // happens to be showing.
    return m_pScrollAreaTimes ? std::max(0, m_pScrollAreaTimes->maximumViewportSize().width()) : 0;
}

int SyncPlayRulerDlg::GetHScrollValue() const
{
    return m_pScrollAreaTimes && m_pScrollAreaTimes->horizontalScrollBar()
               ? m_pScrollAreaTimes->horizontalScrollBar()->value()
               : 0;
}

// The time becomes a fraction of the day range, then a pixel, cut down to a whole number: 0.25 on
// a ruler 2400 wide gives 600. On false, pX is left unwritten.
bool SyncPlayRulerDlg::RulerXOf(const KESTRA_SYSTEM_TIME *pTime, int *pX) const
{
    KESTRA_SYSTEM_TIME stDayStart{}, stDayEnd{};
    double dPrecent = 0.0;
    if (!pTime || !SyncRuler::DayRange(m_st.stEarliestRange, m_st.stLatestRange, &stDayStart, &stDayEnd)
        || !CPlayHelper::GetPrecentByGlobalTime(pTime, &dPrecent, &stDayStart, &stDayEnd))
        return false;
    *pX = int(double(m_st.nRulerWidth) * dPrecent);
    return true;
}

// The reverse of RulerXOf, up to its rounding: x 600 on a width of 2400 gives 0.25. Both ends of
// the ruler are accepted, and the two results are written only once everything has succeeded.
bool SyncPlayRulerDlg::PositionAt(int nRulerX, double *pdPrecent, KESTRA_SYSTEM_TIME *pTime) const
{
    // A ruler without width has no positions: dividing by it would give no number at all.
    if (m_st.nRulerWidth <= 0)
        return false;
    const double dPrecent = double(nRulerX) / double(m_st.nRulerWidth);
    if (!std::isfinite(dPrecent) || dPrecent < 0.0 || dPrecent > 1.0)
        return false;
    KESTRA_SYSTEM_TIME stDayStart{}, stDayEnd{}, stTime{};
    if (!SyncRuler::DayRange(m_st.stEarliestRange, m_st.stLatestRange, &stDayStart, &stDayEnd)
        || !CPlayHelper::GetGlobalTimeByPrecent(dPrecent, &stTime, &stDayStart, &stDayEnd))
        return false;
    *pdPrecent = dPrecent;
    *pTime = stTime;
    return true;
}

// Uses the bar area without a test, as CentreOn does, so InitBarArea must have succeeded before
// either is called.
int SyncPlayRulerDlg::KeepInView(int nRulerX)
{
    return SyncRuler::ScrollToShow(m_pScrollAreaTimes->horizontalScrollBar(), nRulerX, GetViewportWidth());
}

void SyncPlayRulerDlg::CentreOn(int nRulerX)
{
    QScrollBar *pHBar = m_pScrollAreaTimes->horizontalScrollBar();
    // With a view 800 wide, x 1500 scrolls to 1100. For x 300 the result is -100, below the bar's
    // minimum of 0, and the bar stays where it was instead of moving to the end.
    const int nCentred = nRulerX - GetViewportWidth() / 2;
    if (nCentred >= pHBar->minimum() && nCentred <= pHBar->maximum())
        pHBar->setValue(nCentred);
}

int SyncPlayRulerDlg::RulerLeft() const
{
    // Maps the scroll area and not the label inside it, so the result does not move with
    // scrolling.
    return m_pScrollAreaRuler ? m_pScrollAreaRuler->mapTo(this, QPoint(0, 0)).x() : 0;
}

// Integer division rounds down to a whole row: with rows 23 high, a release at 50 moves the bar to
// 46.
bool SyncPlayRulerDlg::On_VScrollBarSliderRelease()
{
    if (!m_pScrollAreaTimes)
        return false;
    QScrollBar *pBar = m_pScrollAreaTimes->verticalScrollBar();
    // A row boundary sits at the top of the view.
    pBar->setValue(pBar->value() / m_geo.nRowHeight * m_geo.nRowHeight);
    return true;
}

// QDialog sends both Escape and a close event here. With nothing done the dialog stays visible,
// and QDialog then ignores the close event; hide() and setVisible() still work.
void SyncPlayRulerDlg::reject()
{
}
