/*
 * Shows a timeline for synchronized playback: file names at the left, a time ruler with one bar
 * row per window at the right, and a pointer with a time label floating above them. Init has to
 * succeed before the other calls are of use, and SetMainDlg supplies the window that is told about
 * seeks. SetSyncPlayInfo loads a set of windows and UpdatePlayTime then moves the pointer through
 * SetPlayPos. Dragging the pointer previews a time through the same SetPlayPos, and the release
 * reports it to the main window. List, scale and last play time live in m_st, which the drawing
 * and positioning steps read.
 */
#include "dialogs/SyncPlayProgressDlg.h"

#include "playback/CMainWndQuery.h"
#include "playback/CPlayHelper.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/StyleSheets.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>

// kRowHeight is also the divisor in On_VScrollBarValueChange, so the bar rows and the name labels
// stay in step only while both use the same constant.
const SyncRuler::RulerGeometry SyncPlayProgressDlg::kGeometry = {
    /*nRulerHeight*/ 32, /*nLabelTop*/ 5, /*nLabelHeight*/ 17, /*nTickTop*/ 20, /*nMinorTickTop*/ 27,
    /*nRowHeight*/ kRowHeight, /*nMinRows*/ 3, /*nFirstLineY*/ 32, /*nBarAbove*/ 28, /*nBarBelow*/ 5};

namespace {

constexpr int kDialogHeight = 147;
constexpr int kNameWidth = 180;
// SetPlayPos relies on this width through plain numbers: 49 is half of it, and 100 is the width
// plus a 2 px margin. Change them together.
constexpr int kTimeLabelWidth = 98;
constexpr int kTimeLabelHeight = 14;
// The part of the pointer that can be grabbed.
constexpr int kPointerGripHeight = 20;

const char kPointerImage[] = ":/Resources/tongbubofang_pointer_1.png";

} // namespace

// Leaves the dialog without child widgets; Init creates them and can report failure. The object
// name is what the "#SyncPlayProgressDlg" rule in InitStyle matches.
SyncPlayProgressDlg::SyncPlayProgressDlg(QWidget *parent)
    : SyncPlayRulerDlg(parent, kGeometry)
{
    setObjectName(QStringLiteral("SyncPlayProgressDlg"));
}

// A null pointer is refused and leaves the earlier one in place. Until a main window is set,
// UpdatePlayTime returns false, SetSyncPlayInfo does not place the pointer, and a finished drag is
// reported to nobody.
bool SyncPlayProgressDlg::SetMainDlg(CMainWndQuery *pMainDlg)
{
    if (!pMainDlg)
        return false;
    m_pMainDlg = pMainDlg;
    return true;
}

// InitUI comes first because the later steps use its widgets without testing them again. On a
// failure the widgets made so far stay children of the dialog and go with it.
bool SyncPlayProgressDlg::Init()
{
    if (!InitUI())
        return false;
    InitConnect();
    InitText();
    // The slider is connected by now, but the time label and pointer are created further down; the
    // null checks in On_RulerScaleChange cover a valueChanged sent this early.
    m_pSliderRulerScale->setRange(SyncRuler::kMinScale, SyncRuler::kMaxScale);
    m_pSliderRulerScale->setValue(1);
    InitStyle();

    // Time label and pointer float over the layout as the dialog's own children.
    if (!(m_pLabelPlayPosSysTime = SafeNew<QLabel>(this)))
        return false;
    m_pLabelPlayPosSysTime->setObjectName(QStringLiteral("m_pLabelPlayPosSysTime"));
    m_pLabelPlayPosSysTime->setFixedSize(kTimeLabelWidth, kTimeLabelHeight);
    m_pLabelPlayPosSysTime->setAlignment(Qt::AlignCenter);
    m_pLabelPlayPosSysTime->setStyleSheet(
        QStringLiteral("#m_pLabelPlayPosSysTime{background-color:rgb(56, 79, 88);color:rgb(230, 192, 19);}"));
    // The label's width is fixed; where the face draws the widest date and time wider than that, the
    // 10 px text is narrowed (stretch) so both ends stay visible.
    QFont fontTime(QStringLiteral("微软雅黑"));
    fontTime.setPixelSize(10);
    const QString strWidest = QStringLiteral("0000/00/00 00:00:00");
    // Leaves 2 px free on either side of the centred text.
    const int nRoom = kTimeLabelWidth - 4;
    const int nAdvance = QFontMetrics(fontTime).horizontalAdvance(strWidest);
    // With 94 px of room and text 110 px wide, the stretch is 100 * 94 / 110 = 85 percent, rounded
    // down so the text still fits. At 200 px the result would be 47, and the floor of 50 applies.
    if (nAdvance > nRoom)
        fontTime.setStretch(std::max(50, 100 * nRoom / nAdvance));
    m_pLabelPlayPosSysTime->setFont(fontTime);
    if (!InitPointer(kPointerImage, QSize(15, 120)))
        return false;
    m_pLabelPlayPosSysTime->show();
    // SetPlayPos puts the label on rows 1 to 14 and the pointer from row 13 down, so they overlap
    // by two pixels. Raising the label after InitPointer keeps the time on top.
    m_pLabelPlayPosSysTime->raise();
    return true;
}

// Builds a grid of two columns: title, three name labels and the scale slider on the left, ruler
// and bar area on the right. The object names set here are the selectors InitStyle depends on.
// Returns false at the first allocation that fails.
bool SyncPlayProgressDlg::InitUI()
{
    setFixedHeight(kDialogHeight);
    if (!(m_pGridLayout = SafeNew<QGridLayout>(this)))
        return false;
    m_pGridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_pGridLayout->setSpacing(1);
    m_pGridLayout->setContentsMargins(0, 0, 0, 0);

    if (!(m_pLabelSyncPlayTitle = SafeNew<QLabel>(this)))
        return false;
    m_pLabelSyncPlayTitle->setObjectName(QStringLiteral("m_pLabelSyncPlayTitle"));
    m_pLabelSyncPlayTitle->setFixedSize(kNameWidth, 32);
    m_pLabelSyncPlayTitle->setTextFormat(Qt::PlainText);
    m_pGridLayout->addWidget(m_pLabelSyncPlayTitle, 0, 0);

    if (!InitRulerRow())
        return false;
    m_pGridLayout->addWidget(m_pScrollAreaRulerContainer, 0, 1);

    // Three labels serve a list of any length; ShowNameRows refills them as the bars scroll.
    for (int i = 0; i < 3; ++i) {
        if (!(m_apLabelFileName[i] = SafeNew<QLabel>(this)))
            return false;
        m_apLabelFileName[i]->setObjectName(QStringLiteral("m_pLabelFileName_%1").arg(i));
        m_apLabelFileName[i]->setFixedWidth(kNameWidth);
        // File names are outside text.
        m_apLabelFileName[i]->setTextFormat(Qt::PlainText);
        m_pGridLayout->addWidget(m_apLabelFileName[i], 1 + i, 0);
    }

    if (!InitBarArea(Qt::ScrollBarAlwaysOn))
        return false;
    // Spans grid rows 1 to 4, so the bar area runs beside the three names and the slider row
    // beneath them.
    m_pGridLayout->addWidget(m_pScrollAreaTimes, 1, 1, 4, 1);

    if (!(m_pSliderRulerContainer = SafeNew<QWidget>(this)))
        return false;
    m_pSliderRulerContainer->setObjectName(QStringLiteral("m_pSliderRulerContainer"));
    m_pSliderRulerContainer->setFixedSize(kNameWidth, 15);
    if (!(m_pSliderLayout = SafeNew<QHBoxLayout>(m_pSliderRulerContainer)))
        return false;
    m_pSliderLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pSliderLayout->setSpacing(10);
    m_pSliderLayout->setContentsMargins(10, 0, 10, 0);
    if (!(m_pBtnRulerMinus = SafeNew<CSkinButton>(m_pSliderRulerContainer))
        || !(m_pSliderRulerScale = SafeNew<QSlider>(Qt::Horizontal, m_pSliderRulerContainer))
        || !(m_pBtnRulerPlus = SafeNew<CSkinButton>(m_pSliderRulerContainer)))
        return false;
    m_pBtnRulerMinus->setObjectName(QStringLiteral("m_pBtnRulerMinus"));
    m_pBtnRulerMinus->setFixedSize(8, 8);
    // Without focus, the buttons and the slider cannot take the keyboard away from the widget that
    // has it.
    m_pBtnRulerMinus->setFocusPolicy(Qt::NoFocus);
    m_pSliderRulerScale->setObjectName(QStringLiteral("m_pSliderRulerScale"));
    m_pSliderRulerScale->setFixedSize(120, 15);
    m_pSliderRulerScale->setFocusPolicy(Qt::NoFocus);
    m_pBtnRulerPlus->setObjectName(QStringLiteral("m_pBtnRulerPlus"));
    m_pBtnRulerPlus->setFixedSize(8, 8);
    m_pBtnRulerPlus->setFocusPolicy(Qt::NoFocus);
    m_pSliderLayout->addWidget(m_pBtnRulerMinus);
    m_pSliderLayout->addWidget(m_pSliderRulerScale);
    m_pSliderLayout->addWidget(m_pBtnRulerPlus);
    m_pGridLayout->addWidget(m_pSliderRulerContainer, 4, 0);
    return true;
}

// The rules select by object name, because a style sheet set on a parent also reaches its
// children. InitUI must have run, as the names and widgets come from there.
bool SyncPlayProgressDlg::InitStyle()
{
    setStyleSheet(QStringLiteral("#SyncPlayProgressDlg{background-color:rgb(37, 54, 61);}"));
    m_pSliderRulerContainer->setStyleSheet(
        QStringLiteral("#m_pSliderRulerContainer{background-color:rgb(13, 34, 42);}"));
    InitRulerStyle();
    // The %1 takes the label's object name, so the first file label gets a rule starting
    // "#m_pLabelFileName_0".
    const QString strLabel = QStringLiteral(
        "#%1{background-color:rgb(13, 34, 42);font-family:\"微软雅黑\";font-size:14px;color:rgb(166, 169, 171);}");
    m_pLabelSyncPlayTitle->setStyleSheet(strLabel.arg(m_pLabelSyncPlayTitle->objectName()));
    for (QLabel *pLabel : m_apLabelFileName)
        pLabel->setStyleSheet(strLabel.arg(pLabel->objectName()));
    m_pSliderRulerScale->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{border:1px solid #999999;height:2px;}"
        "QSlider::handle:horizontal{image:url(:/Resources/tongbubofang_point_sel.png);width:10px;margin:-4px 0;}"
        "QSlider::add-page:horizontal{border-image:url(:/Resources/progress_volume_bg.png);}"
        "QSlider::sub-page:horizontal{border-image:url(:/Resources/progress_volume_bg_sel.png);}"));
    m_pScrollAreaTimes->horizontalScrollBar()->setStyleSheet(StyleSheets::HorizontalScrollBar());
    m_pBtnRulerMinus->SetImage(QStringLiteral(":/Resources/tongbubofang_point_pinch.png"), true, true);
    m_pBtnRulerPlus->SetImage(QStringLiteral(":/Resources/tongbubofang_point_spread.png"), true, true);
    return true;
}

// Call it once: a second call would connect the same signals again and run each handler twice per
// change.
bool SyncPlayProgressDlg::InitConnect()
{
    if (!m_pScrollAreaTimes || !m_pSliderRulerScale || !m_pBtnRulerPlus || !m_pBtnRulerMinus)
        return false;
    QScrollBar *pVBar = m_pScrollAreaTimes->verticalScrollBar();
    connect(pVBar, &QScrollBar::valueChanged, this, &SyncPlayProgressDlg::On_VScrollBarValueChange);
    connect(pVBar, &QScrollBar::sliderReleased, this, &SyncPlayProgressDlg::On_VScrollBarSliderRelease);
    connect(m_pScrollAreaTimes->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &SyncPlayProgressDlg::On_HScrollBarValueChange);
    connect(m_pSliderRulerScale, &QSlider::valueChanged, this, &SyncPlayProgressDlg::On_RulerScaleChange);
    connect(m_pBtnRulerPlus, &QPushButton::clicked, this, &SyncPlayProgressDlg::On_RulerScalePlus);
    connect(m_pBtnRulerMinus, &QPushButton::clicked, this, &SyncPlayProgressDlg::On_RulerScaleMinus);
    return true;
}

// The title carries the number of windows, for example "Synchronous Play(3)", so it has to be set
// again whenever the list changes, as SetSyncPlayInfo and ResetSyncPlayInfo do.
bool SyncPlayProgressDlg::InitText()
{
    if (!m_pLabelSyncPlayTitle)
        return false;
    m_pLabelSyncPlayTitle->setText(QStringLiteral("  %1(%2)")
                                       .arg(LangText("IDS_MainWnd_SyncPlay", QStringLiteral("Synchronous Play")))
                                       .arg(m_st.vecSyncWndInfo.size()));
    return true;
}

// Shows three consecutive list entries from nFirstRow on. Rows outside the list are blanked,
// tooltip included, so no old name remains: with four entries and nFirstRow 2, the labels show
// entries 2 and 3 and the last one is empty.
void SyncPlayProgressDlg::ShowNameRows(int nFirstRow)
{
    for (int k = 0; k < 3; ++k) {
        QLabel *pLabel = m_apLabelFileName[k];
        if (!pLabel)
            continue;
        const int nRow = nFirstRow + k;
        if (nRow >= 0 && nRow < int(m_st.vecSyncWndInfo.size())) {
            const SyncWndInfo &info = m_st.vecSyncWndInfo[size_t(nRow)];
            pLabel->setText(SyncRuler::RowName(info));
            pLabel->setToolTip(CPlayHelper::GetFileName(info.strFilePath));
        } else {
            pLabel->clear();
            pLabel->setToolTip(QString());
        }
    }
}

// The label and pointer are tested before TakeSyncPlayInfo, so nothing is taken over when they are
// missing. Title, names and ruler are refreshed afterwards because they are drawn from the new
// list.
bool SyncPlayProgressDlg::SetSyncPlayInfo(const std::vector<SyncWndInfo> *pInfos, const FileTimeRange *pEarliest,
                                          const FileTimeRange *pLatest)
{
    if (!m_pLabelPlayPosSysTime || !m_pLabelPointer || !TakeSyncPlayInfo(pInfos, pEarliest, pLatest))
        return false;
    // The slider signals only a real change. Coming from another scale, this runs SetRulerScale
    // and requests centring; already at 1 it does nothing, which is why DrawTimeRuler is still
    // called below.
    if (m_pSliderRulerScale)
        m_pSliderRulerScale->setValue(1);
    InitText();
    ShowNameRows(0);
    DrawTimeRuler();
    m_pLabelPlayPosSysTime->show();
    m_pLabelPointer->show();

    if (m_pMainDlg) {
        // The new set starts at the beginning of its earliest range. The time is stored even
        // during a drag, when the pointer itself is left alone.
        m_st.stCurPlayTime = m_st.stEarliestRange.stStart;
        if (!m_bDragging)
            SetPlayPos(0, &m_st.stCurPlayTime);
    }
    return true;
}

// The list is cleared before the names and title are rewritten, so they come out blank and with
// the count of the emptied list. Hiding the pointer also stops new drags, since mousePressEvent
// wants it visible.
bool SyncPlayProgressDlg::ResetSyncPlayInfo()
{
    if (!m_pLabelPlayPosSysTime || !m_pLabelPointer)
        return false;
    ClearSyncPlayInfo();
    if (m_pSliderRulerScale)
        m_pSliderRulerScale->setValue(1);
    ShowNameRows(0);
    InitText();
    m_pLabelPlayPosSysTime->hide();
    m_pLabelPointer->hide();
    return true;
}

bool SyncPlayProgressDlg::UpdatePlayTime(const KESTRA_SYSTEM_TIME *pTime)
{
    if (!m_pMainDlg || !pTime)
        return false;
    // Stored before the drag test, so a later resize places the pointer by the latest time even if
    // that time arrived during a drag.
    m_st.stCurPlayTime = *pTime;
    // A drag in progress owns the pointer; the position is taken up again when it ends.
    if (m_bDragging)
        return false;
    SetPlayPos(0, pTime);
    return true;
}

// Places the pointer and label for a time without storing it in m_st, so a drag preview does not
// replace the real play time. nMode has no effect. False when a widget is missing or the time has
// no place on the ruler.
bool SyncPlayProgressDlg::SetPlayPos(int nMode, const KESTRA_SYSTEM_TIME *pTime)
{
    Q_UNUSED(nMode);
    if (!pTime || !m_pWndTimeRuler || !m_pLabelPlayPosSysTime || !m_pLabelPointer || !m_pScrollAreaTimes)
        return false;
    int X = 0;
    if (!RulerXOf(pTime, &X))
        return false;
    // Centring scrolls the view, so it must precede KeepInView, whose result is the scroll offset
    // used below. If RulerXOf fails, the request stays pending for the next call.
    if (m_bReCenter) {
        CentreOn(X);
        m_bReCenter = false;
    }
    const int d = KeepInView(X);
    const int R = RulerLeft();
    m_pLabelPlayPosSysTime->setText(QString::asprintf("%d/%02d/%02d %02d:%02d:%02d", int(pTime->dwYear),
                                                      int(pTime->dwMon), int(pTime->dwDay), int(pTime->dwHour),
                                                      int(pTime->dwMin), int(pTime->dwSec)));
    // X counts from the ruler's start, so adding its left edge and taking off the scroll offset
    // gives dialog coordinates. With R 181, X 500 and d 300 the time lies at 381; the pointer goes
    // to 375 and the label to 332.
    m_pLabelPointer->move(R + X - d - 6, 13);
    int nLabelX = R + X - d - 49;
    // At the right edge the label stops following the pointer: a label at 332 ends at 430, so in a
    // dialog 420 wide it moves back to 320.
    if (nLabelX + m_pLabelPlayPosSysTime->width() > width())
        nLabelX = width() - 100;
    m_pLabelPlayPosSysTime->move(nLabelX, 1);
    m_pLabelPointer->update();
    m_pLabelPlayPosSysTime->update();
    return true;
}

// An unchanged scale succeeds without a redraw. A new one redraws the ruler but leaves the pointer
// where it is; the flag makes the next SetPlayPos centre the view on the play position.
bool SyncPlayProgressDlg::SetRulerScale(int nScale)
{
    if (nScale < SyncRuler::kMinScale || nScale > SyncRuler::kMaxScale)
        return false;
    if (nScale == m_st.nRulerScale)
        return true;
    ApplyRulerScale(nScale);
    const bool bDrawn = DrawTimeRuler();
    m_bReCenter = true;
    return bDrawn;
}

// Passes the scroll one way, from the bars to the ruler, so the two cannot trigger each other
// endlessly. The floating pointer and label are not moved here.
bool SyncPlayProgressDlg::On_HScrollBarValueChange(int nValue)
{
    if (!m_pScrollAreaTimes || !m_pScrollAreaRuler)
        return false;
    const QScrollBar *pBar = m_pScrollAreaTimes->horizontalScrollBar();
    if (nValue < pBar->minimum() || nValue > pBar->maximum())
        return false;
    // The scale follows the bars.
    m_pScrollAreaRuler->horizontalScrollBar()->setValue(nValue);
    return true;
}

bool SyncPlayProgressDlg::On_VScrollBarValueChange(int nValue)
{
    if (!m_pScrollAreaTimes || !m_apLabelFileName[0] || !m_apLabelFileName[1] || !m_apLabelFileName[2])
        return false;
    const QScrollBar *pBar = m_pScrollAreaTimes->verticalScrollBar();
    if (nValue < pBar->minimum() || nValue > pBar->maximum())
        return false;
    // The division rounds down, so a scroll of one and a half rows still names row 1 first.
    ShowNameRows(nValue / kRowHeight);
    return true;
}

// The slider is the one route to the scale: the plus and minus buttons and the resets to 1 set its
// value, and the change arrives here.
bool SyncPlayProgressDlg::On_RulerScaleChange(int nValue)
{
    if (!m_pSliderRulerScale || !m_pLabelPlayPosSysTime || !m_pLabelPointer)
        return false;
    if (nValue < m_pSliderRulerScale->minimum() || nValue > m_pSliderRulerScale->maximum())
        return false;
    SetRulerScale(nValue);
    // The pointer reaches its new place at the next positioning.
    m_pLabelPlayPosSysTime->update();
    m_pLabelPointer->update();
    return true;
}

// Only moves the slider; its valueChanged signal then applies the scale. At the maximum it returns
// false and nothing is redrawn.
bool SyncPlayProgressDlg::On_RulerScalePlus()
{
    if (!m_pSliderRulerScale || m_pSliderRulerScale->value() + 1 > m_pSliderRulerScale->maximum())
        return false;
    m_pSliderRulerScale->setValue(m_pSliderRulerScale->value() + 1);
    return true;
}

bool SyncPlayProgressDlg::On_RulerScaleMinus()
{
    if (!m_pSliderRulerScale || m_pSliderRulerScale->value() - 1 < m_pSliderRulerScale->minimum())
        return false;
    m_pSliderRulerScale->setValue(m_pSliderRulerScale->value() - 1);
    return true;
}

// The visible part of the ruler in dialog coordinates, the same system as the mouse positions
// tested against it. Without a ruler the rectangle is empty and contains no point, so a drag
// locates nothing.
QRect SyncPlayProgressDlg::RulerAreaRect() const
{
    if (!m_pScrollAreaRuler)
        return QRect();
    return QRect(m_pScrollAreaRuler->mapTo(this, QPoint(0, 0)), m_pScrollAreaRuler->size());
}

// The reverse of the sum in SetPlayPos: with a scroll of 300 and the ruler's left edge at 181, a
// mouse at 381 gives ruler position 500. Callers first check that the point lies inside
// RulerAreaRect.
bool SyncPlayProgressDlg::LocateAt(int nX, double *pdPrecent, KESTRA_SYSTEM_TIME *pTime) const
{
    return PositionAt(GetHScrollValue() + nX - RulerAreaRect().left(), pdPrecent, pTime);
}

void SyncPlayProgressDlg::mousePressEvent(QMouseEvent *pEvent)
{
    if (pEvent->button() == Qt::LeftButton && m_pLabelPointer && m_pLabelPointer->isVisible()) {
        // Only the top 20 px of the 120 px pointer image can be grabbed. Grip and mouse are
        // compared in global coordinates, and the press position is kept the same way for the
        // distance test.
        const QRect rcGrip(m_pLabelPointer->mapToGlobal(QPoint(0, 0)), QSize(m_pLabelPointer->width(), kPointerGripHeight));
        if (rcGrip.contains(pEvent->globalPosition().toPoint())) {
            m_bDragging = true;
            m_ptPressGlobal = pEvent->globalPosition().toPoint();
            m_bDraggedFar = false;
        }
    }
    QDialog::mousePressEvent(pEvent);
}

void SyncPlayProgressDlg::mouseMoveEvent(QMouseEvent *pEvent)
{
    const QPoint pt = pEvent->position().toPoint();
    // Once set, the flag stays for the whole drag, so returning to the starting point still counts
    // as one. With a drag distance of 10, moving 6 right and 4 down is enough.
    if (m_bDragging
        && (pEvent->globalPosition().toPoint() - m_ptPressGlobal).manhattanLength() >= QApplication::startDragDistance())
        m_bDraggedFar = true;
    // Just a preview: the pointer follows the mouse, but the main window hears nothing until the
    // release. Outside the ruler the pointer keeps its last place.
    if (m_bDragging && (pEvent->buttons() & Qt::LeftButton) && RulerAreaRect().contains(pt)) {
        double dPrecent = 0.0;
        KESTRA_SYSTEM_TIME stTime{};
        if (LocateAt(pt.x(), &dPrecent, &stTime))
            SetPlayPos(0, &stTime);
    }
    QDialog::mouseMoveEvent(pEvent);
}

void SyncPlayProgressDlg::mouseReleaseEvent(QMouseEvent *pEvent)
{
    if (m_bDragging) {
        // Cleared before On_SyncPlayLocate, so a position update arriving during that call is no
        // longer turned away by UpdatePlayTime.
        m_bDragging = false;
        const QPoint pt = pEvent->position().toPoint();
        double dPrecent = 0.0;
        KESTRA_SYSTEM_TIME stTime{};
        // A plain click on the grip is no drag: locating there would move every member by up
        // to a pixel's worth of time. Released outside the scale: nothing is located either;
        // the next position update puts the pointer back.
        const bool bDragged = m_bDraggedFar
            || (pEvent->globalPosition().toPoint() - m_ptPressGlobal).manhattanLength() >= QApplication::startDragDistance();
        if (bDragged && RulerAreaRect().contains(pt) && LocateAt(pt.x(), &dPrecent, &stTime)) {
            SetPlayPos(0, &stTime);
            if (m_pMainDlg)
                m_pMainDlg->On_SyncPlayLocate(dPrecent, stTime);
        }
    }
    QDialog::mouseReleaseEvent(pEvent);
}

// The ruler is fitted and redrawn before the pointer is placed, because its position depends on
// the ruler's new size. During a drag the pointer is left to the mouse.
void SyncPlayProgressDlg::resizeEvent(QResizeEvent *pEvent)
{
    QDialog::resizeEvent(pEvent);
    FitRulerToView();
    DrawTimeRuler();
    if (m_pMainDlg && !m_bDragging)
        SetPlayPos(0, &m_st.stCurPlayTime);
}
