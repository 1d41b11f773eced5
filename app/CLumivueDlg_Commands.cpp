// CLumivueDlg: picture, capture and layout commands, forwarded to the grid after a short
// precondition. The grouped menu entries carry their value in QAction::data.
#include "app/CLumivueDlg.h"

#include "app/CPlayWndLayoutMenu.h"
#include "playback/CDlgShow.h"

#include <QAction>

namespace {

// Gate shared by single and continuous capture. It accepts PLAY_STATE_OPENED as well as playing
// and paused, so it is wider than the test in On_PartZoom, which turns the opened state away.
bool IsCaptureState(int nState)
{
    return nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED || nState == PLAY_STATE_OPENED;
}

} // namespace

bool CLumivueDlg::On_CapPic()
{
    if (!m_pDlgShow || !IsCaptureState(m_pDlgShow->GetCurPlayState()))
        return false;
    return m_pDlgShow->CapturePic(m_stConfigInfo.CapPicSaveType, m_stConfigInfo.CapPicFolder) != 0;
}

bool CLumivueDlg::On_ConCapPic()
{
    if (!m_pDlgShow || !IsCaptureState(m_pDlgShow->GetCurPlayState()))
        return false;
    // One command both starts and stops: the request is the inverse of the selected window's
    // current capturing state, and the configured mode, gap, limit, folder and format go along in
    // either case.
    const bool bStart = !m_pDlgShow->IsSelConCapturing();
    const int nResult = m_pDlgShow->SetConCap(bStart, m_stConfigInfo.ConCapPicMode, m_stConfigInfo.ConCapPicGap,
                                              m_stConfigInfo.MaxConCapPicNum, m_stConfigInfo.CapPicFolder,
                                              m_stConfigInfo.CapPicSaveType);
    // Runs whether or not SetConCap succeeded; the result is kept in nResult and returned
    // afterwards.
    On_UpdateCtrlsState();
    return nResult != 0;
}

bool CLumivueDlg::On_PartZoom()
{
    if (!m_pDlgShow)
        return false;
    const int nState = m_pDlgShow->GetCurPlayState();
    if (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED)
        return false;
    const bool bResult = m_pDlgShow->EnableSelPartZoom(!m_pDlgShow->IsSelPartZoom());
    On_UpdateCtrlsState();
    return bResult;
}

bool CLumivueDlg::On_SwitchImgRotate(QAction *pAction)
{
    if (!m_pDlgShow)
        return false;
    // The test for a null group matters because an action without a group returns null from
    // actionGroup() and would otherwise match a group not yet created.
    if (pAction && m_pGroupRotate && pAction->actionGroup() == m_pGroupRotate)
        m_pDlgShow->SetSelRotateAngle(pAction->data().toInt());
    // An action from another group, or a null one, changes nothing yet still yields true; only a
    // null m_pDlgShow gives false.
    return true;
}

bool CLumivueDlg::On_SwitchThrowFrame(QAction *pAction)
{
    if (!m_pDlgShow)
        return false;
    if (pAction && m_pGroupThrowFrame && pAction->actionGroup() == m_pGroupThrowFrame)
        m_pDlgShow->SetSelThrowBFrameNum(pAction->data().toInt());
    return true;
}

bool CLumivueDlg::On_SwitchMotionFlow(QAction *pAction)
{
    if (!m_pDlgShow)
        return false;
    if (pAction && m_pGroupMotionFlow && pAction->actionGroup() == m_pGroupMotionFlow)
        m_pDlgShow->SetSelMotionFlow(pAction->data().toInt());
    return true;
}

bool CLumivueDlg::On_ShowIVSInfo(QAction *pAction)
{
    if (!m_pDlgShow)
        return false;
    if (pAction && m_pGroupIVS && pAction->actionGroup() == m_pGroupIVS) {
        const int nBit = pAction->data().toInt();
        const int nSel = m_pDlgShow->GetSelWndIndex();
        const int nFlags = m_pDlgShow->GetRenderPrivateData(nSel);
        // Flips one overlay and names only its bit. With nFlags 5, nBit 4 is already set, so false
        // is passed to turn it off; nBit 2 is clear, so true is passed.
        m_pDlgShow->RenderPrivateData(nSel, nBit, (nFlags & nBit) == 0);
    }
    return true;
}

bool CLumivueDlg::On_SwitchImageScaleMode(QAction *pAction)
{
    if (!m_pDlgShow)
        return false;
    if (pAction && m_pGroupRatio && pAction->actionGroup() == m_pGroupRatio)
        m_pDlgShow->SetDisplayRatio(m_pDlgShow->GetSelWndIndex(), pAction->data().toInt());
    return true;
}

bool CLumivueDlg::On_ChangePlayWndNum(int nWndNum)
{
    if (!m_pDlgShow || !IsLayoutChangeAllowed())
        return false;
    // A maximized window is restored first, so the new count is applied to the normal grid.
    if (m_pDlgShow->IsMaxSelWnd())
        m_pDlgShow->SwitchMaxSelWnd();
    m_pDlgShow->SetPlayWndNum(nWndNum);
    On_UpdateCtrlsState();
    // Reached only after an accepted change; a refused one returns earlier and leaves the menu as
    // it was.
    if (m_pLayoutMenu)
        m_pLayoutMenu->hide();
    return true;
}

bool CLumivueDlg::IsLayoutChangeAllowed() const
{
    // The clip panel cuts the selected window's file and a layout change may move the selection;
    // in synchronous play a smaller layout would hide members that play on.
    return m_pDlgShow && !m_pDlgShow->IsSyncPlay() && !IsFileCutWndVisible();
}

bool CLumivueDlg::On_SwitchLayoutMode(QAction *pAction)
{
    if (!m_pDlgShow)
        return false;
    // Unlike the other grouped handlers, this one passes on the result, so a layout refused by
    // IsLayoutChangeAllowed returns false.
    if (pAction && m_pGroupLayout && pAction->actionGroup() == m_pGroupLayout)
        return On_ChangePlayWndNum(pAction->data().toInt());
    return true;
}
