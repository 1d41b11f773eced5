// The full-screen sync-play bar: the compact sync-play ruler that the main window slides in at the
// bottom of the screen in full screen while synchronous play is on. The same day-range scale and
// bar rows as the docked ruler (SyncPlayProgressDlg), lower, at the hour scale only, without
// title, names, time label or dragging; instead a play/pause button and a button that ends
// synchronous play. The window is shaped so that above the scale only the centred button plate
// belongs to it.
//
// For the main window, which creates it hidden together with the docked ruler and keeps it until
// exit:
//   SyncPlayProgressFullScreenDlg(QWidget *parent)    frameless dialog, empty
//   bool SetMainDlg(CMainWndQuery *)                   the main window it asks and calls; true
//   bool Init()                                        widgets, look, connections, pointer, buttons
//   bool InitText()                                    does nothing (the tool tips are translated
//                                                      when they are set)
//   bool SetSyncPlayInfo(const std::vector<SyncWndInfo> *, const FileTimeRange *pEarliest,
//                        const FileTimeRange *pLatest) when synchronous play starts
//   bool UpdatePlayTime(const KESTRA_SYSTEM_TIME *)    every second; also brings the play/pause
//                                                      button in line with the play state
//   bool DrawTimeRuler()                               when the selected window changes
//   bool ResetSyncPlayInfo()                           when synchronous play ends, and at exit
//   bool UpdatePlayPauseBtn()                          the button from GetSelWndPlayState(), for
//                                                      the main window's own state changes
//   signal Sig_CancelSyncPlay()                        the exit button while synchronous play is
//                                                      on: connect it to the synchronous-play toggle
// What it asks of the main window (CMainWndQuery): GetSelWndIndex(), GetSelWndPlayState(),
// IsSyncPlay(); the play/pause button calls On_PlayOrPause(). Only the main window shows and hides
// it: Escape and close requests leave it as it is. GUI thread only.
#pragma once

#include "dialogs/SyncPlayRulerDlg.h"

class CSkinButton;
class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;

class SyncPlayProgressFullScreenDlg : public SyncPlayRulerDlg
{
    Q_OBJECT
public:
    explicit SyncPlayProgressFullScreenDlg(QWidget *parent = nullptr);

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
    void UpdateWindowMask();
    bool UpdatePlayPauseBtn();

    static constexpr int kRowHeight = 23;
    static constexpr int kTitleBarHeight = 45;
    static const SyncRuler::RulerGeometry kGeometry;

signals:
    void Sig_CancelSyncPlay();

public slots:
    bool On_VScrollBarValueChange(int nValue);
    bool On_PlayOrPause();
    bool On_ExitSyncPlay();

protected:
    void resizeEvent(QResizeEvent *pEvent) override;

private:
    bool InitUI();
    bool InitStyle();

    QVBoxLayout *m_pVerticalLayout = nullptr;
    QWidget *m_pTitleBarContainer = nullptr;
    QHBoxLayout *m_pTitleBarLayout = nullptr;
    QWidget *m_pBtnsContainer = nullptr;
    QHBoxLayout *m_pBtnsLayout = nullptr;
    CSkinButton *m_pBtnPlayPause = nullptr;
    QSpacerItem *m_pBtnsSpacer = nullptr;
    CSkinButton *m_pBtnExitSync = nullptr;
};
