// CDlgShow: the sixteen windows, the layout, the selection, the frames, the start page and the
// grid's own events.
#include "playback/CDlgShow.h"

#include "playback/CDlgShowOwner.h"
#include "playback/CPlayWnd.h"
#include "playback/StartPageWnd.h"
#include "ui/CustomMessageBox.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"

#include <QEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {

const KESTRA_SYSTEM_TIME kNoSyncTime{1998, 1, 1, 0, 0, 0, 0};
const QColor kFrameColor(0, 25, 30);
const QColor kSelFrameColor(230, 192, 19);

// Side of the square that holds n windows; 0 for a count the grid does not lay out.
int GridSide(int nNum)
{
    switch (nNum) {
    case 1: return 1;
    case 4: return 2;
    case 9: return 3;
    case 16: return 4;
    default: return 0;
    }
}

} // namespace

CDlgShow::CDlgShow(QWidget *parent) : QWidget(parent)
{
    m_stEarliestFileRange = FileTimeRange{kNoSyncTime, kNoSyncTime};
    m_stLatestFileRange = FileTimeRange{kNoSyncTime, kNoSyncTime};
    InitPlayWnds();
    setAcceptDrops(false);
    setMouseTracking(true);
}

CDlgShow::~CDlgShow()
{
    // A start under way lets go of its analysis worker, whose result then reaches nobody; the
    // windows' reopens are let go of as the windows close below. No resume of a seek follows.
    AbandonSyncStart();
    CancelSeekResume();
    // The worker goes first: it takes no new frame, writes every frame the windows' display
    // threads queued (the user was told they are being taken), then ends; a window's ring must
    // not be torn down under a write in progress. The wait is bounded by the worker's queue.
    m_ConCapThread.Stop();
    if (m_ConCapThread.isRunning())
        m_ConCapThread.wait();
    // Then the windows: each frees its port (no callback runs once Kestra_FreePort returns)
    // before its display label goes with it.
    for (CPlayWnd *&pWnd : m_pPlayWnd) {
        if (!pWnd)
            continue;
        pWnd->Close();
        SafeDelete(pWnd);
    }
    m_vecSyncWndInfo.clear();
}

bool CDlgShow::InitPlayWnds()
{
    if (!(m_pGridLayout = SafeNew<QGridLayout>(this)))
        return false;
    m_pGridLayout->setSpacing(2);
    m_pGridLayout->setContentsMargins(2, 2, 2, 2);
    for (int i = 0; i < kMaxWnd; ++i) {
        m_pPlayWnd[i] = SafeNew<CPlayWnd>(i, this);
        if (!m_pPlayWnd[i])
            return false;
        m_pPlayWnd[i]->SetConCapThread(&m_ConCapThread);
        m_pPlayWnd[i]->hide();
    }
    if (!(m_pStartPageWnd = SafeNew<StartPageWnd>(this)))
        return false;
    m_pStartPageWnd->Init();
    m_pStartPageWnd->hide();
    UpdateLayout();
    ConnectSignals();
    return true;
}

void CDlgShow::ConnectSignals()
{
    for (CPlayWnd *pWnd : m_pPlayWnd) {
        if (!pWnd)
            continue;
        connect(pWnd, &CPlayWnd::Sig_DbClickPlayWnd, this, &CDlgShow::On_DbClickPlayWnd);
        connect(pWnd, &CPlayWnd::Sig_LButtonClickPlayWnd, this, &CDlgShow::On_ChangeSelWnd);
        connect(pWnd, &CPlayWnd::Sig_FileEnd, this, &CDlgShow::On_FileEnd);
        connect(pWnd, &CPlayWnd::Sig_FileRefCreated, this, &CDlgShow::Sig_FileRefCreated);
        connect(pWnd, &CPlayWnd::Sig_MouseMoveEvent, this, &CDlgShow::On_MouseMoveEvent);
        connect(pWnd, &CPlayWnd::Sig_MousePressEvent, this, &CDlgShow::On_MousePressEvent);
        connect(pWnd, &CPlayWnd::Sig_UpdateCtrlStatus, this, &CDlgShow::Sig_UpdateCtrlStatus);
        connect(pWnd, &CPlayWnd::Sig_UpdateThumbnail, this, &CDlgShow::Sig_UpdateThumbnail);
        connect(pWnd, &CPlayWnd::Sig_NetStreamStartSound, this, &CDlgShow::Sig_NetStreamStartSound);
        connect(pWnd, &CPlayWnd::Sig_NetStreamOpenFail, this, &CDlgShow::Sig_NetStreamOpenFail);
        connect(pWnd, &CPlayWnd::Sig_OpenFinished, this, &CDlgShow::On_PlayWndOpenFinished);
        connect(pWnd, &CPlayWnd::Sig_CapPicFinished, this, &CDlgShow::Sig_CapPicFinished);
    }
    if (m_pStartPageWnd) {
        connect(m_pStartPageWnd, &StartPageWnd::Sig_OpenFiles, this, &CDlgShow::Sig_OpenFiles);
        connect(m_pStartPageWnd, &StartPageWnd::Sig_OpenFolder, this, &CDlgShow::Sig_OpenFolder);
        connect(m_pStartPageWnd, &StartPageWnd::Sig_OpenURL, this, &CDlgShow::Sig_OpenURL);
        connect(m_pStartPageWnd, &StartPageWnd::Sig_MousePressEvent, this, &CDlgShow::On_MousePressEvent);
    }
    connect(&m_ConCapThread, &CConCapThread::Sig_ConCapPicFail, this, &CDlgShow::On_ConCapPicFail);
}

bool CDlgShow::SetMainDlg(QObject *pMainDlg)
{
    m_pMainDlg = dynamic_cast<CDlgShowOwner *>(pMainDlg);
    return m_pMainDlg != nullptr;
}

CPlayWnd *CDlgShow::GetPlayWnd(int nIndex) const
{
    return nIndex >= 0 && nIndex < kMaxWnd ? m_pPlayWnd[nIndex] : nullptr;
}

bool CDlgShow::SetPlayWndNum(int nNum)
{
    if (GridSide(nNum) == 0 || nNum == m_nPlayWndNum)
        return false;
    if (m_nSelWndIndex >= nNum) {
        m_nSelWndIndex = 0;
        emit Sig_ChangeSelWnd(0);
    }
    m_nPlayWndNum = nNum;
    UpdateLayout();
    emit Sig_UpdateCtrlStatus();
    return true;
}

bool CDlgShow::SwitchMaxSelWnd()
{
    m_bMaxSelWnd = !m_bMaxSelWnd;
    return UpdateLayout();
}

bool CDlgShow::UpdateLayout()
{
    const int nSide = GridSide(m_nPlayWndNum);
    if (nSide == 0 || !m_pGridLayout)
        return false;
    bool bAll = true;
    for (CPlayWnd *pWnd : m_pPlayWnd) {
        if (!pWnd) {
            bAll = false;
            continue;
        }
        m_pGridLayout->removeWidget(pWnd);
        pWnd->hide();
    }
    if (!bAll)
        return false;
    const int nMargin = m_nPlayWndNum == 1 ? 0 : 2;
    m_pGridLayout->setContentsMargins(nMargin, nMargin, nMargin, nMargin);
    for (int i = 0; i < m_nPlayWndNum; ++i)
        m_pGridLayout->addWidget(m_pPlayWnd[i], i / nSide, i % nSide);
    // A hidden window takes no room in the layout, so the selected one alone fills the area.
    for (int i = 0; i < m_nPlayWndNum; ++i)
        m_pPlayWnd[i]->setVisible(!m_bMaxSelWnd || i == m_nSelWndIndex);
    update();
    return true;
}

bool CDlgShow::UpdateStartPageWnd()
{
    if (!m_pStartPageWnd || !m_pPlayWnd[0])
        return false;
    const int nState = m_pPlayWnd[0]->GetPlayState();
    // A stream still connecting shows so in its window: the start page would hide it.
    if (m_nPlayWndNum != 1 || nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED
        || m_pPlayWnd[0]->IsNetConnecting()) {
        m_pStartPageWnd->hide();
        return true;
    }
    m_pStartPageWnd->move(0, 0);
    m_pStartPageWnd->resize(width(), height());
    m_pStartPageWnd->show();
    m_pStartPageWnd->raise();
    return true;
}

void CDlgShow::RetranslateStartPage()
{
    if (m_pStartPageWnd)
        m_pStartPageWnd->InitText();
}

void CDlgShow::RetranslateWnds()
{
    for (CPlayWnd *pWnd : m_pPlayWnd)
        if (pWnd)
            pWnd->RetranslateBusyText();
}

bool CDlgShow::On_ChangeSelWnd(int nPlayWndIndex)
{
    if (nPlayWndIndex == m_nSelWndIndex || nPlayWndIndex < 0 || nPlayWndIndex >= m_nPlayWndNum)
        return false;
    const int nOldSel = m_nSelWndIndex;
    m_nSelWndIndex = nPlayWndIndex;
    // Maximised, the one window shown must be the selected one: the labels, slider and
    // commands all follow the selection.
    if (m_bMaxSelWnd)
        UpdateLayout();
    emit Sig_ChangeSelWnd(nPlayWndIndex);
    if (m_bMaxSelWnd) {
        update();
        return true;
    }
    // Only the two frames change (drawn in the gap around each window): a repaint of the whole
    // grid repaints every play window in it, and a list of files moves the selection once per
    // file.
    for (int i : {nOldSel, nPlayWndIndex}) {
        const CPlayWnd *pWnd = i >= 0 && i < kMaxWnd ? m_pPlayWnd[i] : nullptr;
        if (pWnd) {
            const QRect rc = pWnd->geometry();
            update(QRegion(rc.adjusted(-3, -3, 3, 3)).subtracted(QRegion(rc)));
        }
    }
    return true;
}

void CDlgShow::SelectWndByGlobalPos(QPoint ptGlobal)
{
    for (int i = 0; i < m_nPlayWndNum; ++i) {
        CPlayWnd *pWnd = m_pPlayWnd[i];
        if (!pWnd || !pWnd->isVisible())
            continue;
        const QRect rc(pWnd->mapToGlobal(QPoint(0, 0)), pWnd->size());
        if (rc.contains(ptGlobal)) {   // QRect::contains counts the edges
            if (i == m_nSelWndIndex)
                return;
            m_nSelWndIndex = i;
            if (m_bMaxSelWnd)
                UpdateLayout();
            break;
        }
    }
    emit Sig_ChangeSelWnd(m_nSelWndIndex);
    update();
}

bool CDlgShow::On_DbClickPlayWnd(int nPlayWndIndex)
{
    if (m_pMainDlg && m_pMainDlg->IsFileCutWndVisible()) {
        CustomMessageBox::ShowMessage(this, LangText("IDS_Global_Information", "Information"),
                                      LangText("IDS_MainWnd_CutFileConflict_2", "File clipping."), MsgBox_OK);
        return false;
    }
    if (m_nPlayWndNum == 1 && nPlayWndIndex == 0) {
        emit Sig_DbClickPlayWnd(0);
        return true;
    }
    if (nPlayWndIndex != m_nSelWndIndex && nPlayWndIndex >= 0 && nPlayWndIndex < m_nPlayWndNum) {
        m_nSelWndIndex = nPlayWndIndex;
        emit Sig_ChangeSelWnd(nPlayWndIndex);
        update();
    }
    m_bMaxSelWnd = !m_bMaxSelWnd;
    UpdateLayout();
    update();
    return true;
}

bool CDlgShow::On_FileEnd(int nPlayWndIndex)
{
    if (nPlayWndIndex < 0 || nPlayWndIndex >= kMaxWnd)
        return false;
    // A member at its end waits for a seek that places it inside its file again; the others
    // play on and the owner is not told.
    if (m_bSyncPlay) {
        m_bSyncWndPlaying[nPlayWndIndex] = false;
        return true;
    }
    emit Sig_FileEnd(nPlayWndIndex);
    return true;
}

bool CDlgShow::On_MousePressEvent(QMouseEvent *ev)
{
    emit Sig_MousePressEvent(ev);
    return true;
}

bool CDlgShow::On_MouseMoveEvent(QMouseEvent *ev)
{
    emit Sig_MouseMoveEvent(ev);
    return true;
}

bool CDlgShow::On_ConCapPicFail(int nSubWndIndex)
{
    CPlayWnd *pWnd = GetPlayWnd(nSubWndIndex);
    return pWnd && pWnd->ConCapPicFail();
}

void CDlgShow::mousePressEvent(QMouseEvent *pEvent)
{
    emit Sig_MousePressEvent(pEvent);
}

void CDlgShow::mouseMoveEvent(QMouseEvent *pEvent)
{
    emit Sig_MouseMoveEvent(pEvent);
}

void CDlgShow::keyPressEvent(QKeyEvent *pEvent)
{
    emit Sig_KeyPressEvent(pEvent);
}

void CDlgShow::changeEvent(QEvent *pEvent)
{
    if (pEvent->type() == QEvent::ActivationChange)
        emit Sig_TopLevelChanged();
}

void CDlgShow::resizeEvent(QResizeEvent *pEvent)
{
    QWidget::resizeEvent(pEvent);
    UpdateStartPageWnd();
}

void CDlgShow::paintEvent(QPaintEvent *pEvent)
{
    Q_UNUSED(pEvent);
    if (m_nPlayWndNum == 1)
        return;
    QPainter painter(this);
    auto drawFrame = [&](int i, const QColor &clr) {
        CPlayWnd *pWnd = m_pPlayWnd[i];
        if (!pWnd || !pWnd->isVisible())
            return;
        QPen pen(clr, 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        const QRect rc = pWnd->geometry();
        painter.drawRect(QRect(QPoint(rc.left() - 1, rc.top() - 1), QPoint(rc.right() + 1, rc.bottom() + 1)));
    };
    for (int i = 0; i < m_nPlayWndNum; ++i)
        drawFrame(i, kFrameColor);
    // The selected frame last, over its neighbours' edges.
    if (m_nSelWndIndex >= 0 && m_nSelWndIndex < m_nPlayWndNum)
        drawFrame(m_nSelWndIndex, kSelFrameColor);
}
