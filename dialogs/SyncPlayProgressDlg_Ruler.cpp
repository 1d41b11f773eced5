/*
 * Turns the recordings of synchronous play into two pictures, the time scale and the bar rows.
 * DayRange widens the recorded span to whole days and ComputeBars expresses each recording as
 * fractions of it. DrawBars multiplies those fractions by the current width, so a zoom needs new
 * pictures but no new fractions. BuildLabels prepares the texts of all four tick modes ahead, and
 * TickModeOfScale picks the mode for a zoom. The functions keep no state between calls: callers
 * hold the results and pass them back in.
 */
#include "dialogs/SyncPlayProgressDlg_Ruler.h"

#include "playback/CPlayHelper.h"

#include <QFont>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace SyncRuler {

namespace {

const QColor kClrRulerBack(13, 34, 42);
const QColor kClrRulerText(105, 110, 113);
const QColor kClrTick(134, 145, 149);
const QColor kClrBarsBack(10, 25, 31);
const QColor kClrRowLine(24, 37, 43);
const QColor kClrBar(78, 183, 205);
const QColor kClrBarSelected(140, 215, 245);

// Minutes between neighbouring labels, indexed by TickMode, so the order must follow that enum.
constexpr int kMinutesPerLabel[TickModeCount] = {60, 30, 10, 5};
// A view keeps the pointer this far inside its edges.
constexpr int kViewMargin = 5;

} // namespace

// Zoom 1 to 3 gives hours, 4 to 11 half hours, 12 to 45 ten minutes, and anything above that five
// minutes.
int TickModeOfScale(int nScale)
{
    if (nScale <= 3)
        return TickHours;
    if (nScale <= 11)
        return Tick30Min;
    if (nScale <= 45)
        return Tick10Min;
    return Tick5Min;
}

RulerState::RulerState()
{
    stEarliestRange = EmptyRange();
    stLatestRange = EmptyRange();
}

// DayRange accepts this pair although start and end are the same instant: it stretches them to
// 00:00:00 and 23:59:59 of that date.
FileTimeRange EmptyRange()
{
    const KESTRA_SYSTEM_TIME st{1998, 1, 1, 0, 0, 0, 0};
    return FileTimeRange{st, st};
}

bool DayRange(const FileTimeRange &stEarliest, const FileTimeRange &stLatest, KESTRA_SYSTEM_TIME *pStart,
              KESTRA_SYSTEM_TIME *pEnd)
{
    if (!pStart || !pEnd)
        return false;
    KESTRA_SYSTEM_TIME stStart = stEarliest.stStart;
    stStart.dwHour = stStart.dwMin = stStart.dwSec = stStart.dwMs = 0;
    KESTRA_SYSTEM_TIME stEnd = stLatest.stEnd;
    stEnd.dwHour = 23;
    stEnd.dwMin = 59;
    stEnd.dwSec = 59;
    stEnd.dwMs = 0;
    // Refuses a latest date before the earliest one. The outputs are written only after this
    // check, so a caller's values survive a failure.
    if (CPlayHelper::DiffSeconds(&stStart, &stEnd) <= 0)
        return false;
    *pStart = stStart;
    *pEnd = stEnd;
    return true;
}

bool ComputeBars(const std::vector<SyncWndInfo> &vecInfo, const FileTimeRange &stEarliest,
                 const FileTimeRange &stLatest, std::vector<std::pair<float, float>> *pBars)
{
    KESTRA_SYSTEM_TIME stDayStart{}, stDayEnd{};
    if (!pBars || !DayRange(stEarliest, stLatest, &stDayStart, &stDayEnd))
        return false;
    // Above zero because DayRange succeeded, so the divisions below are defined. One day counts
    // 86399 seconds, as it ends at 23:59:59.
    const double dSpan = double(CPlayHelper::DiffSeconds(&stDayStart, &stDayEnd));
    std::vector<std::pair<float, float>> vecBars;
    vecBars.reserve(vecInfo.size());
    for (const SyncWndInfo &info : vecInfo) {
        const float fStart = float(double(CPlayHelper::DiffSeconds(&stDayStart, &info.stRange.stStart)) / dSpan);
        // The end is the start plus the recording's length. On a single day, 06:00 to 12:00 gives
        // 21600 / 86399 for both terms, so the bar runs from about 0.25 to 0.5.
        const float fEnd = fStart + float(double(CPlayHelper::DiffSeconds(&info.stRange.stStart, &info.stRange.stEnd)) / dSpan);
        vecBars.emplace_back(fStart, fEnd);
    }
    *pBars = std::move(vecBars);
    return true;
}

bool BuildLabels(int nDays, QStringList alstLabels[TickModeCount])
{
    if (nDays < 1)
        return false;
    for (int nMode = 0; nMode < TickModeCount; ++nMode) {
        QStringList &lst = alstLabels[nMode];
        lst.clear();
        const int nCount = nDays * 24 * 60 / kMinutesPerLabel[nMode];
        lst.reserve(nCount);
        for (int i = 0; i < nCount; ++i) {
            if (nMode == TickHours) {
                // Hours count on from the first day: a second day continues with 24, 25, ...
                lst << QString::number(i);
            } else {
                // The finer labels are times of day and wrap at each midnight.
                const int nMinuteOfDay = (i * kMinutesPerLabel[nMode]) % (24 * 60);
                // Label 50 of the half-hour mode in a two-day range: 50 x 30 = 1500 minutes, less
                // 1440 leaves 60, so it reads 01:00:00.
                lst << QString::asprintf("%02d:%02d:%02d", nMinuteOfDay / 60, nMinuteOfDay % 60, 0);
            }
        }
    }
    return true;
}

namespace {

// A picture of that size to draw on: the one given when it has the size already (its memory is
// reused: a fresh picture of a ruler's width costs its first touch of every page), else a new one.
QPixmap &Canvas(QPixmap *pPix, int nWidth, int nHeight)
{
    // A reused picture still holds its old pixels and a new one has undefined content, so callers
    // must fill the canvas first.
    if (pPix->width() != nWidth || pPix->height() != nHeight)
        *pPix = QPixmap(nWidth, nHeight);
    return *pPix;
}

} // namespace

void DrawRuler(QPixmap *pPix, int nWidth, const QStringList &lstLabels, int nTickMode, int nDays, const RulerGeometry &geo)
{
    if (!pPix)
        return;
    if (nWidth <= 0) {
        *pPix = QPixmap();
        return;
    }
    QPixmap &pix = Canvas(pPix, nWidth, geo.nRulerHeight);
    pix.fill(kClrRulerBack);
    const int nCount = int(lstLabels.size());
    // Without labels the plain background is the result, and the step below never divides by zero.
    if (nCount == 0)
        return;

    QPainter painter(&pix);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(8);
    painter.setFont(font);
    const QPen penText(kClrRulerText);
    const QPen penTick(kClrTick);
    const float fStep = float(nWidth) / float(nCount);
    const int nBottom = geo.nRulerHeight;

    for (int i = 0; i < nCount; ++i) {
        const float x = float(i) * fStep;
        if (nTickMode == TickHours) {
            // The first label sits a little right of its tick, because centred on x = 0 it would
            // lose half its digit at the left edge.
            const QRect rc = i == 0 ? QRect(-5, geo.nLabelTop, 15, geo.nLabelHeight)
                                    : QRect(int(x - 10.0f), geo.nLabelTop, 20, geo.nLabelHeight);
            painter.setPen(penText);
            painter.drawText(rc, Qt::AlignCenter, lstLabels[i]);
        } else {
            if (i == 0)
                continue;   // the finer scales leave their first mark out
            painter.setPen(penText);
            painter.drawText(QRect(int(x - 30.0f), geo.nLabelTop, 60, geo.nLabelHeight), Qt::AlignCenter, lstLabels[i]);
        }
        painter.setPen(penTick);
        painter.drawLine(QLineF(x, geo.nTickTop, x, nBottom));
        // Four minor ticks split a step into fifths, but only when labels stand more than 40 px
        // apart: 960 px over 24 hours is exactly 40 and gets none, 1200 px gives 50 and a tick
        // every 10 px.
        if (fStep > 40.0f)
            for (int j = 1; j <= 4; ++j) {
                const float xm = x + float(j) * fStep / 5.0f;
                painter.drawLine(QLineF(xm, geo.nMinorTickTop, xm, nBottom));
            }
    }
    // The hour scale closes with the hour count at its right end ("24" for one day).
    if (nTickMode == TickHours) {
        painter.setPen(penText);
        painter.drawText(QRect(int(float(nCount) * fStep - 15.0f), geo.nLabelTop, 20, geo.nLabelHeight), Qt::AlignCenter,
                         QString::number(24 * std::max(1, nDays)));
    }
}

void DrawBars(QPixmap *pPix, int nWidth, const std::vector<SyncWndInfo> &vecInfo,
              const std::vector<std::pair<float, float>> &vecBars, int nSelWndIndex, const RulerGeometry &geo)
{
    if (!pPix)
        return;
    if (nWidth <= 0) {
        *pPix = QPixmap();
        return;
    }
    const int nRows = std::max(geo.nMinRows, int(vecInfo.size()));
    QPixmap &pix = Canvas(pPix, nWidth, nRows * geo.nRowHeight);
    pix.fill(kClrBarsBack);
    QPainter painter(&pix);
    for (int i = 0; i < nRows; ++i) {
        const int y = geo.nFirstLineY + geo.nRowHeight * i;
        // Set again for each row, because a rounded bar leaves the painter without a pen.
        painter.setPen(kClrRowLine);
        painter.drawLine(0, y, nWidth, y);
        if (i >= int(vecInfo.size()) || i >= int(vecBars.size()))
            continue;
        const QColor clr = vecInfo[size_t(i)].nSubWndIndex == nSelWndIndex ? kClrBarSelected : kClrBar;
        const int x1 = int(std::ceil(float(nWidth) * vecBars[size_t(i)].first));
        int x2 = int(std::ceil(float(nWidth) * vecBars[size_t(i)].second));
        // A recording shorter than one pixel at this width still shows as a bar 1 px wide.
        if (x2 == x1)
            x2 = x1 + 1;
        const QRect rc(x1, y - geo.nBarAbove, x2 - x1, geo.nBarAbove - geo.nBarBelow + 1);
        if (rc.width() > 4) {
            const qreal dRadius = rc.width() > 12 ? 4.0 : 2.0;
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(Qt::NoPen);
            painter.setBrush(clr);
            painter.drawRoundedRect(QRectF(rc), dRadius, dRadius);
            painter.setRenderHint(QPainter::Antialiasing, false);
        } else {
            painter.fillRect(rc, clr);
        }
    }
}

void PrepareCanvas(QPixmap *pPix, int nWidth, int nRows, const RulerGeometry &geo)
{
    if (!pPix || nWidth <= 0)
        return;
    // Keep this height formula equal to the one in DrawBars; if the sizes differ, DrawBars
    // allocates a new picture instead of reusing this one.
    Canvas(pPix, nWidth, std::max(geo.nMinRows, nRows) * geo.nRowHeight).fill(kClrBarsBack);
}

int ScrollToShow(QScrollBar *pBar, int nX, int nViewport)
{
    if (!pBar)
        return 0;
    const int s = pBar->value();
    if (nX < s - kViewMargin) {
        pBar->setValue(std::max(nX - kViewMargin, pBar->minimum()));
    } else if (nX > s - kViewMargin + nViewport) {
        // Puts the pointer 5 px inside the right edge: an 800 px view and nX = 900 give 105. If
        // that reaches the bar's maximum, the margin is dropped: with a maximum of 100, 900 - 800
        // sets 100.
        const int nTarget = nX - nViewport + kViewMargin;
        pBar->setValue(nTarget < pBar->maximum() ? nTarget : nX - nViewport);
    }
    // The bar clamps to its range: the pointer is placed against what it really shows.
    return pBar->value();
}

QString RowName(const SyncWndInfo &info)
{
    return QString::asprintf("  %d.  ", info.nSubWndIndex + 1) + CPlayHelper::GetFileName(info.strFilePath);
}

} // namespace SyncRuler
