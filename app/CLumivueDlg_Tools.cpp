// CLumivueDlg: the file tools (the clip panel, conversion and merge) and the tools and layout
// pop-ups under their buttons.
#include "app/CLumivueDlg.h"

#include "app/CPlayWndLayoutMenu.h"
#include "app/CToolsMenu.h"
#include "playback/CDlgShow.h"
#include "tools/CFileMergeDlg.h"
#include "tools/CFormatConvertDlg.h"
#include "tools/FileCutWidget.h"
#include "ui/CSkinButton.h"
#include "common/SafeNew.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

// ---- File tools

bool CLumivueDlg::On_ShowFileCutDlg()
{
    // A second request ends the panel through its own exit, which stops a running cut first.
    if (m_pFileCutWidget && m_pFileCutWidget->isVisible()) {
        // This path leaves hiding the panel to the close signal: On_CloseFileCutDlg is what brings
        // the control bar back.
        m_pFileCutWidget->On_Exit();
        return true;
    }
    if (!m_pDlgShow)
        return false;
    if (IsSelNetStreamActive()) {
        ShowNotice("IDS_MainWnd_UnSupportInOpenNetStream", QStringLiteral("The operation is not supported in open net stream."));
        return false;
    }
    // The state is read once and used again below to decide on the pause. With nothing playing the
    // request is refused without a notice, unlike the refusals that follow.
    const int nState = m_pDlgShow->GetCurPlayState();
    if (nState == PLAY_STATE_IDLE || nState == PLAY_STATE_STOPPED)
        return false;
    if (m_pDlgShow->IsSyncPlay()) {
        ShowNotice("IDS_PlaySetDlg_UnSupportInSyncMode", QStringLiteral("The operation is not supported in synchronization mode."));
        return false;
    }
    if (!m_pDlgShow->IsSelFileRefCreated()) {
        ShowNotice("IDS_MainWnd_FileRefNotDone", QStringLiteral("Generate file index,please wait..."));
        return false;
    }
    if (m_pDlgShow->GetSelFileTime() == 0) {
        ShowNotice("IDS_MainWnd_FileTimeLess1Second",
                   QStringLiteral("The file length is shorter than 1 second, you cannot clip it!"));
        return false;
    }
    if (!m_pMainWndContainer || !m_pVLayoutMainWnd || !m_pCtrlBarContainer)
        return false;

    // SwitchMaxSelWnd works as a toggle, so the test is needed: calling it on an enlarged window
    // would shrink it again.
    if (!m_pDlgShow->IsMaxSelWnd())
        m_pDlgShow->SwitchMaxSelWnd();
    if (nState == PLAY_STATE_PLAYING)
        m_pDlgShow->Pause();
    m_pDlgShow->GoToStart();
    // The panel is built on the first request and then only hidden and shown, so the setup and the
    // connection below run once per panel.
    if (!m_pFileCutWidget) {
        m_pFileCutWidget = SafeNew<FileCutWidget>(m_pMainWndContainer);
        if (!m_pFileCutWidget)
            return false;
        m_pVLayoutMainWnd->addWidget(m_pFileCutWidget);
        // Adding a widget to the layout of a visible window makes Qt show it. An explicit hide
        // keeps the panel out of sight until Init has succeeded.
        m_pFileCutWidget->hide();
        m_pFileCutWidget->SetMainDlg(this);
        if (!m_pFileCutWidget->Init()) {
            qDebug("CLumivueDlg::On_ShowFileCutDlg() FileCutWidget::Init fail");
            SafeDelete(m_pFileCutWidget);
            return false;
        }
        connect(m_pFileCutWidget, &FileCutWidget::Sig_Close, this, &CLumivueDlg::On_CloseFileCutDlg);
    }
    // The panel was appended below the control bar in the same column, so hiding the bar first
    // lets the panel take its place instead of stacking under it.
    m_pCtrlBarContainer->hide();
    m_pFileCutWidget->show();
    m_pFileCutWidget->ShowCuttingWidget(false);
    On_UpdateCtrlsState();
    return true;
}

bool CLumivueDlg::On_CloseFileCutDlg()
{
    if (!m_pFileCutWidget || !m_pCtrlBarContainer)
        return false;
    m_pFileCutWidget->hide();
    m_pCtrlBarContainer->show();
    // Undoes the enlargement made on opening. The test matters because the call is a toggle, and
    // the user may have left that view meanwhile.
    if (m_pDlgShow && m_pDlgShow->IsMaxSelWnd())
        m_pDlgShow->SwitchMaxSelWnd();
    On_UpdateCtrlsState();
    return true;
}

bool CLumivueDlg::On_ShowFileConvertDlg(bool bAddCurWndPlayFile)
{
    // The dialog lives on the stack and exec blocks until it is closed, so the pointer to the main
    // window can't outlive this call.
    CFormatConvertDlg dlg(this);
    if (!dlg.Init()) {
        qDebug("CLumivueDlg::On_ShowFileConvertDlg() CFormatConvertDlg::Init fail");
        return false;
    }
    if (bAddCurWndPlayFile)
        dlg.AddFile(GetSelWndFilePath());
    dlg.m_pMainDlg = this;
    dlg.exec();
    return true;
}

bool CLumivueDlg::On_ShowFileMergeDlg(bool bAddCurWndPlayFile)
{
    CFileMergeDlg dlg(this);
    if (!dlg.Init()) {
        qDebug("CLumivueDlg::On_ShowFileMergeDlg() CFileMergeDlg::Init fail");
        return false;
    }
    // The merge dialog takes the main window before the file, the conversion dialog after it.
    dlg.m_pMainDlg = this;
    if (bAddCurWndPlayFile)
        dlg.AddFile(GetSelWndFilePath());
    dlg.exec();
    return true;
}

bool CLumivueDlg::On_RightMenuFileConvertClick()
{
    // The file is added only when the selected window plays or pauses a local file; otherwise the
    // dialog opens without it. The order of the tests keeps m_pDlgShow from being used while null.
    return On_ShowFileConvertDlg(AnyOpenWnd() && m_pDlgShow && !IsSelNetStreamActive()
                                 && (m_pDlgShow->GetPlayState(m_pDlgShow->GetSelWndIndex()) == PLAY_STATE_PLAYING
                                     || m_pDlgShow->GetPlayState(m_pDlgShow->GetSelWndIndex()) == PLAY_STATE_PAUSED));
}

bool CLumivueDlg::On_RightMenuFileMergeClick()
{
    return On_ShowFileMergeDlg(AnyOpenWnd() && m_pDlgShow && !IsSelNetStreamActive()
                               && (m_pDlgShow->GetPlayState(m_pDlgShow->GetSelWndIndex()) == PLAY_STATE_PLAYING
                                   || m_pDlgShow->GetPlayState(m_pDlgShow->GetSelWndIndex()) == PLAY_STATE_PAUSED));
}

// ---- Pop-ups

QPoint CLumivueDlg::PopupPos(const QRect &rcButton, const QSize &szPopup, const QRect &rcAvail)
{
    // The anchor is the middle of the button's lower edge. A 30x30 button at (100, 50) gives (115,
    // 80), and a popup 200 wide then starts at x = 15.
    const QPoint ptAnchor(rcButton.left() + rcButton.width() / 2, rcButton.top() + rcButton.height());
    int x = ptAnchor.x() - szPopup.width() / 2;
    if (x < rcAvail.left())
        x = rcAvail.left();
    // QRect::right() is the last pixel inside, hence the + 1. On a screen 1920 wide, an anchor at
    // 1880 with a popup 200 wide would end at 1980, so x becomes 1720.
    if (ptAnchor.x() + szPopup.width() / 2 > rcAvail.right() + 1)
        x = rcAvail.right() + 1 - szPopup.width();
    int y = ptAnchor.y();
    // A popup that doesn't fit below goes above the button. With 1080 rows, a button at 1000 that
    // is 35 high and a popup of 120 would end at 1155, so y becomes 880.
    if (ptAnchor.y() + szPopup.height() > rcAvail.bottom() + 1)
        y = rcButton.top() - szPopup.height();
    return QPoint(x, y);
}

void CLumivueDlg::PlacePopup(QWidget *pPopup, QWidget *pButton)
{
    // The button's own screen is used, so on a second monitor the popup is kept within that
    // monitor. The fixed rectangle serves only when no screen is known.
    const QScreen *pScreen = pButton->screen() ? pButton->screen() : QGuiApplication::primaryScreen();
    const QRect rcAvail = pScreen ? pScreen->availableGeometry() : QRect(0, 0, kMinWidth, kMinHeight);
    pPopup->move(PopupPos(QRect(pButton->mapToGlobal(QPoint(0, 0)), pButton->size()), pPopup->size(), rcAvail));
}

bool CLumivueDlg::On_ShowToolsDlg()
{
    if (!m_pBtnTools)
        return false;
    if (!m_pToolsMenu) {
        m_pToolsMenu = SafeNew<CToolsMenu>(this);
        if (!m_pToolsMenu)
            return false;
        m_pToolsMenu->Init();
        connect(m_pToolsMenu, &CToolsMenu::Sig_ShowFileConvertDlg, this, &CLumivueDlg::On_ShowFileConvertDlg);
        connect(m_pToolsMenu, &CToolsMenu::Sig_ShowFileMergeDlg, this, &CLumivueDlg::On_ShowFileMergeDlg);
    }
    // The position is worked out again on each click, since the main window may have moved or
    // changed size since the last one.
    PlacePopup(m_pToolsMenu, m_pBtnTools);
    if (m_pToolsMenu->isVisible()) {
        m_pToolsMenu->hide();
    } else {
        m_pToolsMenu->show();
        // It hides when it loses the focus, so it must have it first.
        m_pToolsMenu->activateWindow();
        m_pToolsMenu->setFocus(Qt::PopupFocusReason);
    }
    return true;
}

bool CLumivueDlg::On_ShowSelectMultiWndsDlg()
{
    if (!m_pBtnLayout || !IsLayoutChangeAllowed())
        return false;
    if (!m_pLayoutMenu) {
        m_pLayoutMenu = SafeNew<CPlayWndLayoutMenu>(this);
        if (!m_pLayoutMenu)
            return false;
        m_pLayoutMenu->Init();
        connect(m_pLayoutMenu, &CPlayWndLayoutMenu::Sig_ChangePlayWndNum, this, &CLumivueDlg::On_ChangePlayWndNum);
    }
    // The menu object is kept between clicks, so the current number of windows is handed over each
    // time it is opened.
    if (m_pDlgShow)
        m_pLayoutMenu->SetCurLayout(m_pDlgShow->GetPlayWndNum());
    PlacePopup(m_pLayoutMenu, m_pBtnLayout);
    if (m_pLayoutMenu->isVisible()) {
        m_pLayoutMenu->hide();
    } else {
        m_pLayoutMenu->show();
        m_pLayoutMenu->activateWindow();
        m_pLayoutMenu->setFocus(Qt::PopupFocusReason);
    }
    return true;
}

