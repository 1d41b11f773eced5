// The docked sync-play ruler: shown under the play area while synchronous play is on outside full
// screen. A time scale over the day range of synchronous play (tick labels by the hour, or every
// 30, 10 or 5 minutes as the zoom grows), one bar row per member window with the span of its
// recording (the selected window's bar lighter), a pointer with a date-and-time label at the sync
// position, and a zoom control (1 to 50). Dragging the pointer along the scale and releasing it
// there asks the main window to locate every member at that position.
//
// For the main window, which creates it hidden (with the full-screen bar), keeps it until exit
// and places it under its control bar with the control bar's width:
//   SyncPlayProgressDlg(QWidget *parent)    frameless dialog, empty
//   bool SetMainDlg(CMainWndQuery *)         the main window it asks; false for null
//   bool Init()                              widgets, look, connections, texts
//   bool InitText()                          again after a language switch
//   bool SetSyncPlayInfo(const std::vector<SyncWndInfo> *pInfos, const FileTimeRange *pEarliest,
//                        const FileTimeRange *pLatest)
//                                            when synchronous play starts (CDlgShow::GetSyncPlayInfo)
//   bool UpdatePlayTime(const KESTRA_SYSTEM_TIME *)
//                                            every second from the player timer
//                                            (CDlgShow::GetSyncPlayPrecent); false during a drag
//   bool DrawTimeRuler()                     when the selected window changes
//   bool ResetSyncPlayInfo()                 when synchronous play ends, and at exit
// What it asks of the main window (CMainWndQuery): GetSelWndIndex() for the highlight, and on a
// drag released inside the scale On_SyncPlayLocate(dPrecent, stTime): the released position as a
// fraction 0..1 of the day range and the time there, by value (nothing to delete). The fraction
// is always finite and within 0..1; nothing is located when the ruler has no width.
// Only the main window shows and hides it: Escape and close requests leave it as it is.
// GUI thread only.
#pragma once

#include "dialogs/SyncPlayRulerDlg.h"

class CSkinButton;
class QGridLayout;
class QHBoxLayout;
class QSlider;

class SyncPlayProgressDlg : public SyncPlayRulerDlg
{
    Q_OBJECT
public:
    explicit SyncPlayProgressDlg(QWidget *parent = nullptr);

    bool SetMainDlg(CMainWndQuery *pMainDlg);
    bool Init();
    bool InitConnect();
    bool InitText();

    bool SetSyncPlayInfo(const std::vector<SyncWndInfo> *pInfos, const FileTimeRange *pEarliest,
                         const FileTimeRange *pLatest);
    bool ResetSyncPlayInfo();
    bool UpdatePlayTime(const KESTRA_SYSTEM_TIME *pTime);
    // nMode plays no part.
    bool SetPlayPos(int nMode, const KESTRA_SYSTEM_TIME *pTime);
    bool SetRulerScale(int nScale);
    bool IsDragging() const { return m_bDragging; }

    static constexpr int kRowHeight = 33;
    static const SyncRuler::RulerGeometry kGeometry;

public slots:
    bool On_VScrollBarValueChange(int nValue);
    bool On_HScrollBarValueChange(int nValue);
    bool On_RulerScaleChange(int nValue);
    bool On_RulerScalePlus();
    bool On_RulerScaleMinus();

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;
    void mouseMoveEvent(QMouseEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;

private:
    bool InitUI();
    bool InitStyle();
    void ShowNameRows(int nFirstRow);
    QRect RulerAreaRect() const;
    // The position under dialog x as a fraction of the day range and the time there; false when
    // the ruler has no width or the point lies outside the day range.
    bool LocateAt(int nX, double *pdPrecent, KESTRA_SYSTEM_TIME *pTime) const;

    bool m_bDragging = false;
    QPoint m_ptPressGlobal;        // where the pointer's grip was pressed
    bool m_bDraggedFar = false;    // moved beyond the toolkit's drag distance since the press
    bool m_bReCenter = false;

    QGridLayout *m_pGridLayout = nullptr;
    QLabel *m_pLabelSyncPlayTitle = nullptr;
    QLabel *m_apLabelFileName[3] = {};
    QWidget *m_pSliderRulerContainer = nullptr;
    QHBoxLayout *m_pSliderLayout = nullptr;
    CSkinButton *m_pBtnRulerMinus = nullptr;
    QSlider *m_pSliderRulerScale = nullptr;
    CSkinButton *m_pBtnRulerPlus = nullptr;
    QLabel *m_pLabelPlayPosSysTime = nullptr;
};
