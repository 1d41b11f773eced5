// The window part that the docked sync-play ruler (SyncPlayProgressDlg) and the full-screen
// sync-play bar (SyncPlayProgressFullScreenDlg) share: the scale row (the scale picture in a
// scroll area that follows the bars, and the 15 px space beside it), the bar area (the bar rows in
// a scroll area with the vertical bar stepping by rows), the pointer label, and the arithmetic that
// ties a wall-clock time to an x position on the ruler. Each window builds its own frame around
// these pieces, with its own RulerGeometry, and places the pointer its own way.
//
// State is kept between one TakeSyncPlayInfo and the next ClearSyncPlayInfo; the pictures are drawn
// only while there are members and the main window is known. GUI thread only.
#pragma once

#include "dialogs/SyncPlayProgressDlg_Ruler.h"

#include <QDialog>
#include <QPixmap>

#include <vector>

class CMainWndQuery;
class QLabel;
class QHBoxLayout;
class QScrollArea;

class SyncPlayRulerDlg : public QDialog
{
    Q_OBJECT
public:
    bool DrawTimeRuler();
    bool BuildRulerLabels(int nDays);
    // The bar picture made ahead for nRows members at the present width, so that the first session
    // at that width and with that many members draws into memory already in use.
    void PrepareBarsPicture(int nRows);
    int GetViewportWidth() const;
    int GetHScrollValue() const;

    // What the ruler holds, for its owner's checks and the tests.
    const SyncRuler::RulerState &GetRulerState() const { return m_st; }

public slots:
    bool On_VScrollBarSliderRelease();
    // The main window shows and hides the ruler with synchronous play; Escape or a close request
    // would hide it with no way back until the next start.
    void reject() override;

protected:
    SyncPlayRulerDlg(QWidget *parent, const SyncRuler::RulerGeometry &geo);

    // The scale row and the bar area, children of this window for the owner's layout. The bar
    // area's horizontal bar is shown or not as ePolicy says; the scale follows it either way.
    bool InitRulerRow();
    bool InitBarArea(Qt::ScrollBarPolicy ePolicy);
    // The pointer label over the layout, with its picture (or a stand-in size without one).
    bool InitPointer(const char *pszImage, const QSize &sizeStandIn);
    // The backgrounds of both areas and the space, the vertical bar's look and its row steps.
    void InitRulerStyle();

    // Takes the members and the earliest and latest ranges at zoom 1 and builds the tick labels;
    // false (nothing taken, the ruler keeps what it showed) when the ranges give no day range.
    bool TakeSyncPlayInfo(const std::vector<SyncWndInfo> *pInfos, const FileTimeRange *pEarliest,
                          const FileTimeRange *pLatest);
    // Back to the empty ranges at zoom 1, the pictures cleared.
    void ClearSyncPlayInfo();
    // The zoom nScale (kMinScale..kMaxScale): ruler width and tick mode.
    void ApplyRulerScale(int nScale);
    // A wider view widens the ruler to it (a narrower one keeps the zoomed width).
    void FitRulerToView();

    // x of pTime on the ruler (0 at the start of the day range); false outside any day range.
    bool RulerXOf(const KESTRA_SYSTEM_TIME *pTime, int *pX) const;
    // The position at ruler x as a fraction of the day range and the time there; false when the
    // ruler has no width or x lies outside the day range.
    bool PositionAt(int nRulerX, double *pdPrecent, KESTRA_SYSTEM_TIME *pTime) const;
    // Scrolls the bars (and so the scale) to keep ruler x in view; the scroll value afterwards.
    int KeepInView(int nRulerX);
    // Scrolls so that ruler x is centred, where the bar's range allows it.
    void CentreOn(int nRulerX);
    // Where the scale's left edge stands in this window.
    int RulerLeft() const;

    CMainWndQuery *m_pMainDlg = nullptr;
    SyncRuler::RulerState m_st;
    const SyncRuler::RulerGeometry m_geo;

    QWidget *m_pScrollAreaRulerContainer = nullptr;
    QHBoxLayout *m_pRulerContainerLayout = nullptr;
    QScrollArea *m_pScrollAreaRuler = nullptr;
    QLabel *m_pWndTimeRuler = nullptr;
    QLabel *m_pLabelSpace = nullptr;
    QScrollArea *m_pScrollAreaTimes = nullptr;
    QLabel *m_pWndPlayTimes = nullptr;
    QLabel *m_pLabelPointer = nullptr;
    // The pictures the labels show, kept from one drawing to the next.
    QPixmap m_pixRuler;
    QPixmap m_pixBars;
};
