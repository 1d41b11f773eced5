// CLumivueDlg: the seventeen hot keys, full screen with its sliding bars, stay on top, minimise,
// maximise and dragging of the frameless window, the playlist panel and the window size by the
// picture.
#include "app/CLumivueDlg.h"

#include "dialogs/SyncPlayProgressDlg.h"
#include "dialogs/SyncPlayProgressFullScreenDlg.h"
#include "playback/CDlgShow.h"
#include "ui/CCustomSlider.h"
#include "common/SafeNew.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

namespace {

// Length of one slide of the status or control bar, in milliseconds. It is shorter than kDetectMs,
// so a slide begun at one look at the cursor is over before the next.
constexpr int kAnimMs = 250;
// Grace time before the bars slide out once the cursor has left the screen edges. It runs from the
// look that notices this, so up to kDetectMs more may pass: between 1500 and about 2000 ms.
constexpr int kHideMs = 1500;
// In full screen the cursor is polled at this period, whichever window is under it.
constexpr int kDetectMs = 500;
// Set on a bar each time it is called in full screen; leaving full screen puts the status and
// control bars back to 1.0.
constexpr double kBarOpacity = 0.8;

// The bars float over the full-screen picture: frameless, kept above it, and without an entry
// of their own in the task bar.
constexpr Qt::WindowFlags kBarWindowFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

} // namespace

// ---- Hot keys

int CLumivueDlg::KeyCombo(const QKeyEvent *pEvent)
{
    // The keypad bit is not a key the user holds, and the hot-key edit never records it: an arrow
    // of the number pad must match the arrow it is.
    const Qt::KeyboardModifiers mods = pEvent->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Modifier flags and key codes use different bits, so the sum names one combination: Ctrl+O is
    // 0x04000000 + 0x4F = 0x0400004F. The values in HotKeys must be built the same way to be
    // found.
    return int(mods.toInt()) + pEvent->key();
}

// The index into HotKeys is itself the HOTKEY_ value that On_KeyPressEvent switches on, so the
// order of the array and that of the constants must stay in step.
int CLumivueDlg::FindHotKey(int nCombo) const
{
    // The first equal entry decides; 0 is an unset key.
    for (int i = 0; i < HOTKEY_COUNT; ++i)
        if (m_stConfigInfo.HotKeys[i] != 0 && m_stConfigInfo.HotKeys[i] == nCombo)
            return i;
    // No HOTKEY_ case takes -1, so the caller ends in its default branch and reports the key as
    // unused.
    return -1;
}

void CLumivueDlg::keyPressEvent(QKeyEvent *pEvent)
{
    // The dialog's own handling (Escape closes) never runs.
    On_KeyPressEvent(pEvent);
}

// Serves both the main window's own key events and those eventFilter takes from the floating bars.
// The result says whether the key was bound, not whether its action succeeded: the filter swallows
// the key on true and lets the bar have it on false.
bool CLumivueDlg::On_KeyPressEvent(QKeyEvent *ev)
{
    if (!ev)
        return false;
    // Tested ahead of the table, so Escape leaves full screen even when it is bound to some other
    // action. Outside full screen it is looked up like any other key.
    if (ev->key() == Qt::Key_Escape && m_bFullScreen) {
        On_FullScreen();
        return true;
    }
    auto changeVolume = [this](bool bUp) {
        if (!m_pSliderSound)
            return;
        int v = m_pSliderSound->value();
        // A step is a tenth of the current value, so up and down do not cancel out: 30000 goes up
        // to 33000, and down from there to 29700. The top is capped: 60000 would become 66000 and
        // is set to 65535.
        if (bUp) {
            v += v / 10;
            if (v > 65534)
                v = 65535;
        } else {
            v -= v / 10;
            if (v < 1)
                v = 0;
        }
        m_pSliderSound->setValue(v);
        On_SetVolume(v);
    };
    switch (FindHotKey(KeyCombo(ev))) {
    case HOTKEY_OPEN_FILES: On_OpenFiles(); break;
    case HOTKEY_OPEN_FOLDER: On_OpenFolder(); break;
    case HOTKEY_OPEN_URL: On_OpenURL(); break;
    case HOTKEY_PLAY_OR_PAUSE: On_PlayOrPause(); break;
    case HOTKEY_STOP: On_Stop(); break;
    case HOTKEY_FRAME_FORWARD: On_FrameForward(); break;
    case HOTKEY_FRAME_BACKWARD: On_FrameBackward(); break;
    case HOTKEY_FAST: On_Fast(); break;
    case HOTKEY_SLOW: On_Slow(); break;
    case HOTKEY_RESTORE_SPEED: On_RestoreCommonSpeed(); break;
    case HOTKEY_VOLUME_UP: changeVolume(true); break;
    case HOTKEY_VOLUME_DOWN: changeVolume(false); break;
    case HOTKEY_GOTO_BEGIN: On_GoToBegin(); break;
    case HOTKEY_GOTO_END: On_GoToEnd(); break;
    case HOTKEY_CAP_PIC: On_CapPic(); break;
    case HOTKEY_FULL_SCREEN:
        if (m_pDlgShow && m_pDlgShow->isVisible())
            On_FullScreen();
        break;
    case HOTKEY_EXIT: On_Exit(); break;
    default: return false;
    }
    return true;
}

// ---- Full screen

QRect CLumivueDlg::ScreenGeometry() const
{
    // The screen the main window is on: the play area goes full screen there, so its bars do too.
    const QScreen *pScreen = screen() ? screen() : QGuiApplication::primaryScreen();
    return pScreen ? pScreen->geometry() : QRect(0, 0, kMinWidth, kMinHeight);
}

// The screen without the task bar and similar panels, for maximising, dragging and sizing by the
// picture. Full screen uses ScreenGeometry, which covers them.
QRect CLumivueDlg::AvailableGeometry() const
{
    const QScreen *pScreen = screen() ? screen() : QGuiApplication::primaryScreen();
    return pScreen ? pScreen->availableGeometry() : QRect(0, 0, kMinWidth, kMinHeight);
}

// Turns a bar into a floating window, or back into a child of its parent. Changing the flags hides
// the widget, so a caller has to show it afterwards and must set a floating bar's geometry after
// this call.
void CLumivueDlg::SetBarTopLevel(QWidget *pBar, bool bTopLevel)
{
    if (!pBar)
        return;
    // Compared first so that a bar already in the wanted state is not hidden for nothing; the
    // ShowFullScreen functions make this call each time a bar is called.
    const Qt::WindowFlags flags = bTopLevel ? kBarWindowFlags : Qt::WindowFlags(Qt::SubWindow);
    if (pBar->windowFlags() != flags)
        pBar->setWindowFlags(flags);
    // Installing the filter again on a bar that has it does not make it run twice; Qt only moves
    // it to the front.
    if (bTopLevel)
        pBar->installEventFilter(this);
    else
        pBar->removeEventFilter(this);
}

// Runs at every switch of full screen, both ways, but creates only what is still missing. The
// result is false if any slide or timer could not be made; On_FullScreen goes on regardless, so
// the users of these pointers test them for null.
bool CLumivueDlg::InitFullScreenAnimation()
{
    if (!m_pStatusBarContainer || !m_pCtrlBarContainer)
        return false;
    const QRect rcScreen = ScreenGeometry();
    const int W = rcScreen.width();
    const int x = rcScreen.left();
    const int top = rcScreen.top();
    // QRect::bottom() is the last row inside the rectangle, so one more is the first row below the
    // screen. On a screen of 1080 rows from 0 it is 1079 + 1 = 1080; a bar 60 high then rests at
    // 1020 when shown and at 1080 when hidden.
    const int bottom = rcScreen.bottom() + 1;
    const int hs = m_pStatusBarContainer->height();
    const int hc = m_pCtrlBarContainer->height();
    // Made once, placed at every entry: the screen (or its resolution) may have changed since.
    auto make = [](QPropertyAnimation *&pAnim, QWidget *pTarget, const QRect &rcFrom, const QRect &rcTo) {
        // The pointer comes in by reference, so the new animation lands in the member itself and
        // is found there at the next entry.
        if (!pAnim && (pAnim = SafeNew<QPropertyAnimation>(pTarget, QByteArray("geometry"))))
            pAnim->setDuration(kAnimMs);
        // With unchanged ends there is nothing to place, and a slide that is running is left
        // alone. Otherwise it is stopped before its ends are moved.
        if (!pAnim || (pAnim->startValue() == QVariant(rcFrom) && pAnim->endValue() == QVariant(rcTo)))
            return;
        pAnim->stop();
        pAnim->setStartValue(rcFrom);
        pAnim->setEndValue(rcTo);
    };
    // Show and hide run between the same two rectangles in opposite directions. A status bar 40
    // high on a screen starting at row 0 goes from y = -40 to 0 and back.
    make(m_pAnimStatusBarShow, m_pStatusBarContainer, QRect(x, top - hs, W, hs), QRect(x, top, W, hs));
    make(m_pAnimStatusBarHide, m_pStatusBarContainer, QRect(x, top, W, hs), QRect(x, top - hs, W, hs));
    make(m_pAnimCtrlBarShow, m_pCtrlBarContainer, QRect(x, bottom, W, hc), QRect(x, bottom - hc, W, hc));
    make(m_pAnimCtrlBarHide, m_pCtrlBarContainer, QRect(x, bottom - hc, W, hc), QRect(x, bottom, W, hc));
    // Connected only when newly made: a second connection would run the slot twice per timeout. No
    // parent is passed to either timer, so Qt's parent ownership does not delete them.
    if (!m_pFullScreenHideTimer && (m_pFullScreenHideTimer = SafeNew<QTimer>()))
        connect(m_pFullScreenHideTimer, &QTimer::timeout, this, &CLumivueDlg::On_FullScreenHideTimer);
    if (!m_pFullScreenMouseDetectTimer && (m_pFullScreenMouseDetectTimer = SafeNew<QTimer>()))
        connect(m_pFullScreenMouseDetectTimer, &QTimer::timeout, this, &CLumivueDlg::On_FullScreenMouseDetectTimer);
    return m_pAnimStatusBarShow && m_pAnimStatusBarHide && m_pAnimCtrlBarShow && m_pAnimCtrlBarHide
           && m_pFullScreenHideTimer && m_pFullScreenMouseDetectTimer;
}

bool CLumivueDlg::On_FullScreen()
{
    // Refused in both directions while the play area is hidden or the cut panel is open.
    if (!m_pDlgShow || !m_pDlgShow->isVisible() || IsFileCutWndVisible())
        return false;
    // Only entering needs an open window. Leaving must work without one, or the user would be held
    // in full screen once the last file had closed.
    if (!m_bFullScreen && !AnyOpenWnd())
        return false;
    // Flipped before any window is touched, so handlers that run during the switch, such as
    // eventFilter and On_TopLevelChanged, already see the new state.
    m_bFullScreen = !m_bFullScreen;
    InitFullScreenAnimation();
    const bool bSync = m_pDlgShow->IsSyncPlay();
    if (m_bFullScreen) {
        const QRect rcScreen = ScreenGeometry();
        // The bars become windows of their own, out of sight until the cursor calls them.
        SetBarTopLevel(m_pStatusBarContainer, true);
        // Placed after the change of flags: these are screen coordinates, and a child would read
        // them relative to its parent.
        m_pStatusBarContainer->setGeometry(rcScreen.left(), rcScreen.top() - m_pStatusBarContainer->height(),
                                           rcScreen.width(), m_pStatusBarContainer->height());
        SetBarTopLevel(m_pCtrlBarContainer, true);
        m_pCtrlBarContainer->setGeometry(rcScreen.left(), rcScreen.bottom() + 1, rcScreen.width(),
                                         m_pCtrlBarContainer->height());
        // Synchronous play has a bar of its own for full screen; it is parked below the screen
        // like the control bar, and the docked ruler is put away.
        if (bSync) {
            ShowSyncPlayProgress(false);
            if (m_pSyncPlayFullScreenDlg) {
                SetBarTopLevel(m_pSyncPlayFullScreenDlg, true);
                m_pSyncPlayFullScreenDlg->setGeometry(rcScreen.left(), rcScreen.bottom() + 1, rcScreen.width(),
                                                      m_pSyncPlayFullScreenDlg->height());
            }
        }
        // Only a window can go full screen, so the play area stops being a child first. The filter
        // is there for its close event.
        m_pDlgShow->setWindowFlags(Qt::Window);
        m_pDlgShow->installEventFilter(this);
        // The screen's geometry is given here, as to the bars: without a window manager (or with
        // one that ignores the request) the full-screen state alone leaves the old size.
        m_pDlgShow->setGeometry(rcScreen);
        m_pDlgShow->showFullScreen();
        m_pDlgShow->update();
        if (m_pFullScreenMouseDetectTimer)
            m_pFullScreenMouseDetectTimer->start(kDetectMs);
    } else {
        // On_FullScreenHideTimer does not ask whether full screen is still on; a hide left pending
        // would slide the bars out of the restored layout.
        if (m_pFullScreenHideTimer)
            m_pFullScreenHideTimer->stop();
        if (m_pFullScreenMouseDetectTimer)
            m_pFullScreenMouseDetectTimer->stop();
        // A slide still running would move a bar after it is back in the layout.
        for (QPropertyAnimation *pAnim : {m_pAnimStatusBarShow, m_pAnimStatusBarHide, m_pAnimCtrlBarShow,
                                          m_pAnimCtrlBarHide, m_pAnimSyncBarShow, m_pAnimSyncBarHide})
            if (pAnim)
                pAnim->stop();
        // Otherwise the first look after the next entry could arm a hide for bars nobody has
        // called.
        m_bCursorOnBars = false;
        m_pDlgShow->removeEventFilter(this);
        // A child again; showNormal then clears the full-screen state and shows it, since the
        // change of flags has hidden it.
        m_pDlgShow->setWindowFlags(Qt::SubWindow);
        m_pDlgShow->showNormal();
        for (QWidget *pBar : {m_pStatusBarContainer, m_pCtrlBarContainer}) {
            SetBarTopLevel(pBar, false);
            pBar->setWindowOpacity(1.0);
            pBar->showNormal();
        }
        // The floating bar is made a child and hidden before the docked ruler returns, so the two
        // are not up together.
        if (bSync) {
            if (m_pSyncPlayFullScreenDlg) {
                SetBarTopLevel(m_pSyncPlayFullScreenDlg, false);
                m_pSyncPlayFullScreenDlg->hide();
            }
            ShowSyncPlayProgress(true);
        }
        // The play area and bars still have their full-screen sizes; the layout is redone now
        // rather than at a later turn of the event loop.
        if (m_pMainWndContainer && m_pMainWndContainer->layout())
            m_pMainWndContainer->layout()->activate();
    }
    On_UpdateCtrlsState();
    return true;
}

bool CLumivueDlg::ShowFullScreenStatusBar(bool bShow)
{
    if (!m_pStatusBarContainer || !m_pAnimStatusBarShow || !m_pAnimStatusBarHide)
        return false;
    // Sliding out leaves the bar a visible widget just beyond the screen edge. Whether it is in
    // reach must therefore be judged by its geometry, not by isVisible alone.
    if (!bShow) {
        m_pAnimStatusBarHide->start();
        return true;
    }
    m_pStatusBarContainer->raise();
    SetBarTopLevel(m_pStatusBarContainer, true);
    m_pStatusBarContainer->setWindowOpacity(kBarOpacity);
    // Started before the bar is shown: starting puts it at the first rectangle, off the screen, so
    // it does not flash at an old position.
    m_pAnimStatusBarShow->start();
    m_pStatusBarContainer->showNormal();
    return true;
}

// Works as ShowFullScreenStatusBar does, from the bottom edge. The cursor poll calls it when there
// is no sync bar to show there.
bool CLumivueDlg::ShowFullScreenCtrlBar(bool bShow)
{
    if (!m_pCtrlBarContainer || !m_pAnimCtrlBarShow || !m_pAnimCtrlBarHide)
        return false;
    if (!bShow) {
        m_pAnimCtrlBarHide->start();
        return true;
    }
    m_pCtrlBarContainer->raise();
    SetBarTopLevel(m_pCtrlBarContainer, true);
    m_pCtrlBarContainer->setWindowOpacity(kBarOpacity);
    m_pAnimCtrlBarShow->start();
    m_pCtrlBarContainer->showNormal();
    return true;
}

bool CLumivueDlg::ShowFullScreenSyncBar(bool bShow)
{
    // InitFullScreenAnimation does not make these two slides, so they are tested on their own; the
    // cursor poll falls back to the control bar when the show slide is missing.
    if (!m_pSyncPlayFullScreenDlg || !m_pAnimSyncBarShow || !m_pAnimSyncBarHide)
        return false;
    if (!bShow) {
        m_pAnimSyncBarHide->start();
        return true;
    }
    m_pSyncPlayFullScreenDlg->raise();
    SetBarTopLevel(m_pSyncPlayFullScreenDlg, true);
    m_pSyncPlayFullScreenDlg->setWindowOpacity(kBarOpacity);
    m_pAnimSyncBarShow->start();
    m_pSyncPlayFullScreenDlg->showNormal();
    return true;
}

void CLumivueDlg::On_FullScreenMouseDetectTimer()
{
    if (!m_bFullScreen || !m_pStatusBarContainer || !m_pCtrlBarContainer)
        return;
    // Decides which bar owns the bottom edge for this look: the sync bar in synchronous play, if
    // it exists, else the control bar.
    const bool bSyncBar = IsSyncPlay() && m_pSyncPlayFullScreenDlg;
    const QRect rcScreen = ScreenGeometry();
    const int hs = m_pStatusBarContainer->height();
    const int hb = bSyncBar ? m_pSyncPlayFullScreenDlg->height() : hs;
    const QRect rcTopZone(rcScreen.left(), rcScreen.top(), rcScreen.width(), hs);
    // The zone ends on the screen's last row: with 1080 rows and a height of 60 it covers rows
    // 1020 to 1079.
    const QRect rcBottomZone(rcScreen.left(), rcScreen.bottom() + 1 - hb, rcScreen.width(), hb);
    const QPoint ptCursor = QCursor::pos();
    if (!rcTopZone.contains(ptCursor) && !rcBottomZone.contains(ptCursor)) {
        // Armed once per departure. The flag is cleared so that later looks do not restart the
        // timer: restarted every 500 ms, a wait of 1500 ms would never run out.
        if (m_bCursorOnBars && m_pFullScreenHideTimer) {
            m_pFullScreenHideTimer->start(kHideMs);
            m_bCursorOnBars = false;
        }
        return;
    }
    QWidget *pBottomBar = bSyncBar ? static_cast<QWidget *>(m_pSyncPlayFullScreenDlg) : m_pCtrlBarContainer;
    const bool bOnBar = (m_pStatusBarContainer->isVisible() && m_pStatusBarContainer->frameGeometry().contains(ptCursor))
                        || (pBottomBar->isVisible() && pBottomBar->frameGeometry().contains(ptCursor));
    if (bOnBar) {
        // Back on a bar before the hide came due: it stays.
        if (m_pFullScreenHideTimer)
            m_pFullScreenHideTimer->stop();
        m_bCursorOnBars = true;
        return;
    }
    // The cursor is at an edge but no bar lies under it yet, so the top and bottom bars are called
    // together, whichever edge it touched.
    ShowFullScreenStatusBar(true);
    if (bSyncBar && m_pAnimSyncBarShow)
        ShowFullScreenSyncBar(true);
    else
        ShowFullScreenCtrlBar(true);
    // Called bars count as reached: a cursor that touches the edge and leaves before the next look
    // still arms the hide, instead of leaving the bars over the picture for good.
    m_bCursorOnBars = true;
}

void CLumivueDlg::On_FullScreenHideTimer()
{
    if (!m_pAnimStatusBarHide || !m_pAnimCtrlBarHide || !m_pFullScreenHideTimer)
        return;
    m_pAnimStatusBarHide->start();
    if (IsSyncPlay() && m_pSyncPlayFullScreenDlg && m_pAnimSyncBarHide)
        m_pAnimSyncBarHide->start();
    else
        m_pAnimCtrlBarHide->start();
    // A QTimer repeats until stopped; without this the bars would be sent out again every 1500 ms.
    m_pFullScreenHideTimer->stop();
}

void CLumivueDlg::On_TopLevelChanged()
{
    if (!m_bFullScreen)
        return;
    // The sync bar is raised last and so ends up over the control bar, with which it shares the
    // bottom edge.
    for (QWidget *pBar : {static_cast<QWidget *>(m_pStatusBarContainer), static_cast<QWidget *>(m_pCtrlBarContainer),
                          static_cast<QWidget *>(m_pSyncPlayFullScreenDlg)})
        if (pBar)
            pBar->raise();
}

bool CLumivueDlg::On_DbClickPlayWnd(int nPlayWndIndex)
{
    // Only the sole window of a one-window layout switches full screen by double click; in other
    // layouts the result is false and nothing changes.
    if (nPlayWndIndex != 0 || !m_pDlgShow || m_pDlgShow->GetPlayWndNum() != 1)
        return false;
    return On_FullScreen();
}

bool CLumivueDlg::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // In full screen the play area and the bars are windows of their own, and the window manager
    // may close one of them (Alt+F4 on the picture): that ends the program as closing the main
    // window does, instead of losing the play area.
    // A bar becomes the active window once one of its buttons is clicked; its keys are the main
    // window's hot keys all the same (Escape leaves full screen instead of closing the sync bar).
    if (pEvent->type() == QEvent::KeyPress && m_bFullScreen
        && (pWatched == m_pStatusBarContainer || pWatched == m_pCtrlBarContainer || pWatched == m_pSyncPlayFullScreenDlg)
        && On_KeyPressEvent(static_cast<QKeyEvent *>(pEvent)))
        return true;
    if (pEvent->type() == QEvent::Close && m_bFullScreen
        && (pWatched == m_pDlgShow || pWatched == m_pStatusBarContainer || pWatched == m_pCtrlBarContainer
            || pWatched == m_pSyncPlayFullScreenDlg)) {
        // Keeps the window that was asked to close, while the exit itself goes through On_Exit.
        pEvent->ignore();
        // Queued for the next turn of the event loop, so that the teardown does not run inside the
        // close event of a widget it may delete.
        QTimer::singleShot(0, this, &CLumivueDlg::On_Exit);
        return true;
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

// ---- Stay on top

bool CLumivueDlg::SetTopMode(int nMode)
{
    // An unknown mode keeps the current mode and flags, yet the window is still shown and the
    // result is true.
    switch (nMode) {
    case TOP_MODE_ALWAYS:
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        m_nTopMode = nMode;
        break;
    case TOP_MODE_NEVER:
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        m_nTopMode = nMode;
        break;
    case TOP_MODE_PLAYING:
        if (!m_pDlgShow)
            return false;
        // The hint follows whether a window is open at this moment only; it has to be set again
        // when that changes.
        setWindowFlag(Qt::WindowStaysOnTopHint, AnyOpenWnd());
        m_nTopMode = nMode;
        break;
    default:
        break;
    }
    // Changing a window's flags hides it.
    show();
    On_UpdateCtrlsState();
    return true;
}

bool CLumivueDlg::On_TopDisplay()
{
    // Cycles from never to always to while playing, and back to never.
    switch (m_nTopMode) {
    case TOP_MODE_NEVER: return SetTopMode(TOP_MODE_ALWAYS);
    case TOP_MODE_ALWAYS: return SetTopMode(TOP_MODE_PLAYING);
    default: return SetTopMode(TOP_MODE_NEVER);
    }
}

bool CLumivueDlg::On_SwitchTopMode(QAction *pAction)
{
    if (!pAction)
        return false;
    // The action's data must hold a TOP_MODE_ value; Qt reads data that is no number as 0.
    return SetTopMode(pAction->data().toInt());
}

// ---- Minimise, maximise, dragging

bool CLumivueDlg::On_ShowMinimized()
{
    showMinimized();
    On_UpdateCtrlsState();
    return true;
}

bool CLumivueDlg::On_ShowMaximized()
{
    // Maximising is done by hand with a saved rectangle, not by Qt's window state. m_bAppMaximized
    // is therefore what tells the state, and calling this again restores the window.
    if (m_bAppMaximized) {
        setGeometry(m_rcNormalGeometry);
        m_bAppMaximized = false;
        setSizeGripEnabled(true);
    } else {
        m_rcNormalGeometry = geometry();
        QRect rcWork = AvailableGeometry();
        // Leaves room for the docked ruler beneath the window: a work area 1040 high with a ruler
        // of 80 gives a window of 960.
        if (IsSyncPlay() && m_pSyncPlayProgressDlg)
            rcWork.setBottom(rcWork.bottom() - m_pSyncPlayProgressDlg->height());
        setGeometry(rcWork);
        m_bAppMaximized = true;
        setSizeGripEnabled(false);
    }
    On_UpdateCtrlsState();
    return true;
}

void CLumivueDlg::mousePressEvent(QMouseEvent *pEvent)
{
    const QPoint ptGlobal = pEvent->globalPosition().toPoint();
    // A drag starts only on the title bar, and not while maximised, when moving would leave
    // m_bAppMaximized untrue.
    if (pEvent->button() == Qt::LeftButton && !m_bAppMaximized && !m_bDragging && m_pTitleBarContainer) {
        const QRect rcTitle(m_pTitleBarContainer->mapToGlobal(QPoint(0, 0)), m_pTitleBarContainer->size());
        if (rcTitle.contains(ptGlobal)) {
            // The grip point inside the window, kept for the whole drag. With the window at (400,
            // 300) and a press at (500, 310) it is (100, 10); a cursor at (520, 330) then puts the
            // window at (420, 320).
            m_ptDragOffset = ptGlobal - pos();
            m_bDragging = true;
        }
    }
    // Passed on for every button; the function itself acts on the right one only.
    On_DlgShowMousePressEvent(pEvent);
}

void CLumivueDlg::mouseMoveEvent(QMouseEvent *pEvent)
{
    if ((pEvent->buttons() & Qt::LeftButton) && !m_bAppMaximized && m_bDragging)
        move(pEvent->globalPosition().toPoint() - m_ptDragOffset);
}

void CLumivueDlg::mouseReleaseEvent(QMouseEvent *pEvent)
{
    if (m_bDragging) {
        m_bDragging = false;
        // A window dropped with its top above the work area is brought back, so that its title bar
        // can be gripped again: with the area starting at 0, y = -15 becomes 1.
        const int nTop = AvailableGeometry().top();
        if (pos().y() < nTop)
            move(pos().x(), nTop + 1);
    }
    setCursor(Qt::ArrowCursor);
    QDialog::mouseReleaseEvent(pEvent);
}

void CLumivueDlg::mouseDoubleClickEvent(QMouseEvent *pEvent)
{
    if (pEvent->button() == Qt::LeftButton && m_pTitleBarContainer) {
        const QRect rcTitle(m_pTitleBarContainer->mapToGlobal(QPoint(0, 0)), m_pTitleBarContainer->size());
        if (rcTitle.contains(pEvent->globalPosition().toPoint()))
            On_ShowMaximized();
    }
}

void CLumivueDlg::moveEvent(QMoveEvent *pEvent)
{
    QDialog::moveEvent(pEvent);
    // The docked ruler does not move with the window by itself, so it is placed again; one that is
    // hidden is left hidden.
    if (IsSyncPlay() && m_pSyncPlayProgressDlg && m_pSyncPlayProgressDlg->isVisible())
        ShowSyncPlayProgress(true);
}

void CLumivueDlg::resizeEvent(QResizeEvent *pEvent)
{
    QDialog::resizeEvent(pEvent);
    if (IsSyncPlay() && m_pSyncPlayProgressDlg && m_pSyncPlayProgressDlg->isVisible())
        ShowSyncPlayProgress(true);
    UpdateABRepeatMark();
}

bool CLumivueDlg::On_DlgShowMousePressEvent(QMouseEvent *ev)
{
    if (!ev || ev->button() != Qt::RightButton || !m_pDlgShow || !m_pDlgShow->isVisible())
        return true;
    // Compared in global coordinates, because the event's local position belongs to whichever
    // widget received it.
    const QRect rcArea(m_pDlgShow->mapToGlobal(QPoint(0, 0)), m_pDlgShow->size());
    if (rcArea.contains(ev->globalPosition().toPoint()) && !IsFileCutWndVisible())
        ShowPlayWndRightMenu();
    return true;
}

bool CLumivueDlg::On_DlgShowMouseMoveEvent(QMouseEvent *ev)
{
    Q_UNUSED(ev);
    return true;
}

// ---- Playlist panel

bool CLumivueDlg::On_ShowHidePlaylist()
{
    if (!m_pPlaylistCtrlContainer)
        return false;
    // isVisibleTo asks whether the panel would show if this window did, so the answer holds while
    // the main window itself is hidden; isVisible would then say false.
    m_bPlaylistShown = !m_pPlaylistCtrlContainer->isVisibleTo(this);
    m_pPlaylistCtrlContainer->setVisible(m_bPlaylistShown);
    On_UpdateCtrlsState();
    return true;
}

bool CLumivueDlg::On_ClosePlaylist()
{
    // On_ShowHidePlaylist is a toggle, so it is called only when the panel is shown; otherwise
    // closing would open it.
    if (m_pPlaylistCtrlContainer && m_pPlaylistCtrlContainer->isVisibleTo(this))
        return On_ShowHidePlaylist();
    return false;
}

// ---- Window size by picture

bool CLumivueDlg::On_SwitchPlayWndPrecentMode(QAction *pAction)
{
    if (!m_pDlgShow || !pAction)
        return false;
    // The window can be fitted to one picture only: the sole window of the layout, or the selected
    // one when it is maximised over the others.
    if (m_pDlgShow->GetPlayWndNum() != 1 && !m_pDlgShow->IsMaxSelWnd())
        return false;
    const int nSel = m_pDlgShow->GetSelWndIndex();
    const int nState = m_pDlgShow->GetPlayState(nSel);
    if (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED)
        return false;
    int w = 0, h = 0;
    if (!m_pDlgShow->GetRatioPictureSize(nSel, &w, &h) || w == 0 || h == 0)
        return false;
    // What the main window needs around the play area, plus 4 pixels each way. A window of 1000 x
    // 700 with a play area of 800 x 500 gives 204 x 204; a 1920 x 1080 picture at half size then
    // asks for 1164 x 744.
    const QSize szBase = size() - m_pDlgShow->size() + QSize(4, 4);
    // The mode numbers do not follow the size: 1 is normal, 2 double, 3 half and 4 quarter.
    int a = szBase.width(), b = szBase.height(), nMode = 0;
    if (pAction == m_pActDoubleSize)
        a += 2 * w, b += 2 * h, nMode = 2;
    else if (pAction == m_pActNormalSize)
        a += w, b += h, nMode = 1;
    else if (pAction == m_pActHalfSize)
        a += w / 2, b += h / 2, nMode = 3;
    else if (pAction == m_pActQuarterSize)
        a += w / 4, b += h / 4, nMode = 4;
    else
        return false;
    a = qMax(a, kMinWidth);
    b = qMax(b, kMinHeight);

    const QRect rcWork = AvailableGeometry();
    const int W = rcWork.width(), H = rcWork.height();
    // At least one side fits the work area. A maximised window is restored first, so that the
    // flag, the size grip and the geometry set below agree.
    if (a < W || b < H) {
        if (m_bAppMaximized)
            On_ShowMaximized();
        if (a < W && b < H) {
            setGeometry(rcWork.left() + (W - a) / 2, rcWork.top() + (H - b) / 2, a, b);
        } else if (a < W) {
            // Too tall only: the full height is used and the width shrinks in proportion. For 1200
            // x 1500 in a work area of 1920 x 1000, t = 1200 * 1000 / 1500 = 800, centred across.
            const int t = int(double(a) * H / b);
            setGeometry(rcWork.left() + (W - t) / 2, rcWork.top(), t, H);
        } else {
            // Too wide only, the same the other way: 2400 x 900 in 1920 x 1040 gives u = 1920 *
            // 900 / 2400 = 720, with 160 rows left above.
            const int u = int(double(W) * b / a);
            setGeometry(rcWork.left(), rcWork.top() + (H - u) / 2, W, u);
        }
    } else if (!m_bAppMaximized) {
        // Neither side fits, so the window takes the whole work area. The test before it matters
        // because On_ShowMaximized would restore a window already maximised.
        On_ShowMaximized();
    }
    // Handed over last, once the main window has its new size.
    m_pDlgShow->SetDisplaySizeMode(nSel, nMode);
    return true;
}
