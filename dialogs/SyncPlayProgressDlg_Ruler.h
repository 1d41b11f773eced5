// What the docked sync-play ruler and the full-screen sync-play bar share: the day range of
// synchronous play, each member's bar as fractions of it, the tick labels, the two pictures
// (scale and bar rows) drawn at a given width, and the scroll step that keeps the pointer in view.
// The two windows differ only in their sizes (RulerGeometry) and in what floats over the pictures.
//
// The day range runs from the earliest recording's first date at 00:00:00.000 to the latest
// recording's last date at 23:59:59.000; positions are fractions 0..1 of it.
#pragma once

#include "playback/PlayerTypes.h"

#include <QPixmap>
#include <QStringList>

#include <utility>
#include <vector>

class QScrollBar;

namespace SyncRuler {

// The four tick modes and the zoom that selects them.
enum TickMode { TickHours = 0, Tick30Min = 1, Tick10Min = 2, Tick5Min = 3, TickModeCount = 4 };
constexpr int kMinScale = 1;
constexpr int kMaxScale = 50;
constexpr int kMaxRulerWidth = 30000;
int TickModeOfScale(int nScale);

// Where things are drawn in the two pictures.
struct RulerGeometry
{
    int nRulerHeight;       // height of the scale picture
    int nLabelTop;          // tick-label rectangles
    int nLabelHeight;
    int nTickTop;           // major ticks run from here to the bottom
    int nMinorTickTop;      // minor ticks likewise
    int nRowHeight;         // one bar row
    int nMinRows;           // the bar picture has at least this many rows
    int nFirstLineY;        // separator line of row 0; row i's lies nRowHeight x i lower
    int nBarAbove;          // a bar spans from the row's line - nBarAbove ...
    int nBarBelow;          // ... to the line - nBarBelow, both inclusive
};

// The state both windows keep between one SetSyncPlayInfo and the next reset.
struct RulerState
{
    RulerState();

    KESTRA_SYSTEM_TIME stCurPlayTime{};
    FileTimeRange stEarliestRange{};
    FileTimeRange stLatestRange{};
    std::vector<SyncWndInfo> vecSyncWndInfo;
    std::vector<std::pair<float, float>> vecBars;   // start and end of each member's recording
    int nDays = 1;
    int nBaseWidth = 0;
    int nRulerWidth = 0;
    int nRulerScale = 1;
    int nTickMode = TickHours;
    QStringList alstRulerLabels[TickModeCount];
};

// 1998-01-01 00:00:00.000 in all four times: the ranges before the first sync information.
FileTimeRange EmptyRange();

// The day range of the two ranges; false when it is empty or runs backwards.
bool DayRange(const FileTimeRange &stEarliest, const FileTimeRange &stLatest, KESTRA_SYSTEM_TIME *pStart,
              KESTRA_SYSTEM_TIME *pEnd);
// Every member's recording as fractions of the day range; false (nothing written) when the range
// is empty or runs backwards.
bool ComputeBars(const std::vector<SyncWndInfo> &vecInfo, const FileTimeRange &stEarliest,
                 const FileTimeRange &stLatest, std::vector<std::pair<float, float>> *pBars);
// The labels of each tick mode for nDays calendar days; false for nDays below 1.
bool BuildLabels(int nDays, QStringList alstLabels[TickModeCount]);

// Both pictures are drawn into *pPix, whose memory is reused when it has the size already; nobody
// else may hold a copy of it then (a shared picture would be copied first).
// The scale picture, nWidth wide, labels of the current tick mode. A width of 0 gives a null picture.
void DrawRuler(QPixmap *pPix, int nWidth, const QStringList &lstLabels, int nTickMode, int nDays,
               const RulerGeometry &geo);
// The bar rows, the selected window's bar in the lighter colour.
void DrawBars(QPixmap *pPix, int nWidth, const std::vector<SyncWndInfo> &vecInfo,
              const std::vector<std::pair<float, float>> &vecBars, int nSelWndIndex, const RulerGeometry &geo);
// *pPix made ahead as the bar picture of nRows members at nWidth, its memory touched once.
void PrepareCanvas(QPixmap *pPix, int nWidth, int nRows, const RulerGeometry &geo);

// Scrolls so that position X of the ruler (nViewport wide view) stays at least 5 px inside the
// view; returns the scroll value in effect afterwards (as the bar clamped it).
int ScrollToShow(QScrollBar *pBar, int nX, int nViewport);

// The row text of a name label: "  <index + 1>.  <file name>".
QString RowName(const SyncWndInfo &info);

} // namespace SyncRuler
