// CDlgShow: the start of synchronous play. Nothing of it waits on the GUI thread: the recordings'
// time ranges are read on a worker (a file on a slow or stuck file system must not freeze the
// program), the windows are reopened through their own asynchronous open, and the start is
// finished when the last reopen has ended: the group is formed in one turn (the owner puts up its
// rulers), and its members start to play two turns later, once the rulers' first paint is done.
// Sixteen decoders starting at once keep every core busy for a while; the rulers' first paint is
// the GUI thread's largest piece of the start and must not wait behind them.
//
// From SyncPlay until Sig_SyncPlayStartFinished the grid counts as in synchronous play, so the
// owner and the windows refuse what would pull a window from under the start (opens, single-window
// commands, layout changes), and the grid refuses its group commands (there is no group yet). A
// window closed meanwhile drops out; SyncPlay calls the start off; a grid destroyed meanwhile lets
// go of the worker, whose result then reaches nobody.
#include "playback/CDlgShow.h"

#include "common/CWorkerPool.h"
#include "common/WorkerLink.h"
#include "playback/CPlayHelper.h"
#include "playback/CPlayWnd.h"
#include "ui/CustomMessageBox.h"
#include "ui/LangText.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <array>
#include <atomic>
#include <memory>

namespace {

bool IsPlayingOrPaused(int nState)
{
    return nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED;
}

void ShowNoSyncTime(QWidget *pParent)
{
    CustomMessageBox::ShowMessage(pParent, LangText("IDS_Global_Information", "Information"),
                                  LangText("IDS_PlayWnd_FilesHasNoSyncTime", "Files has no synchronous time, can not play!"),
                                  MsgBox_OK);
}

} // namespace

// Made on first use, after the engine's own tables (the members' ports are taken first), so it is
// waited for before they go. At most as many threads as it had on the open pool.
CWorkerPool &CDlgShow::SyncTimesPool()
{
    static CWorkerPool s_pool(32, CPlayWnd::FileReadExitBound());
    return s_pool;
}

// A start under way (GUI thread only). Its analysis runs on a worker, whose result reaches the grid
// through pLink; the grid lets go of it when the start ends, is called off or the grid goes, and
// the worker then keeps its result to itself.
struct CDlgShow::SyncStart
{
    const std::shared_ptr<CWorkerLink<CDlgShow>> pLink;
    const quint32 nSerial;
    // The windows that played or were paused when the start began, in index order, and the
    // serial of the file each showed: one that changed meanwhile is another file, or none.
    struct Member
    {
        int nIndex;
        quint32 nOpenSerial;
    };
    std::vector<Member> vecMembers;
    QList<FileTimeRange> lstRanges;   // the analysis: one per member, in their order
    // The reopens (GUI thread only), one window per turn of the event loop: closing a playing
    // window stops its port, which takes a few milliseconds, up to tens on a loaded machine.
    bool bReopening = false;
    size_t nNextMember = 0;
    std::array<bool, kMaxWnd> abPending{};
    std::array<bool, kMaxWnd> abJoined{};
    std::array<FileTimeRange, kMaxWnd> aRange{};
    std::array<QString, kMaxWnd> aPath;
    std::array<QString, kMaxWnd> aFailedName;   // file names of the windows that could not rejoin
    // The group is formed (m_vecSyncWndInfo holds it) and its members are about to play.
    bool bGroupFormed = false;
    // The recordings the analysis has read so far, counted by its worker.
    const std::shared_ptr<std::atomic<int>> pAnalysed = std::make_shared<std::atomic<int>>(0);
    SyncStart(CDlgShow *pOwner, quint32 n) : pLink(std::make_shared<CWorkerLink<CDlgShow>>(pOwner)), nSerial(n) {}
};

bool CDlgShow::SyncPlay()
{
    if (m_bSyncPlay)
        return SetSyncPlayMode(false);
    return StartSyncPlay();
}

bool CDlgShow::StartSyncPlay()
{
    if (m_pSyncStart)
        return true;
    QStringList lstPaths;
    std::vector<SyncStart::Member> vecMembers;
    bool bRefused = false;
    // Only the windows the layout shows: one left playing beyond a smaller layout is out of sight,
    // and a group the user cannot see is no group to keep in step.
    for (int i = 0; i < m_nPlayWndNum && i < kMaxWnd; ++i) {
        const CPlayWnd *pWnd = m_pPlayWnd[i];
        // A window whose close is queued counts as closed already.
        if (!pWnd || pWnd->IsClosePending() || !IsPlayingOrPaused(pWnd->GetPlayState()))
            continue;
        if (pWnd->GetSourceType() != SOURCE_TYPE_FILE) {
            bRefused = true;
            break;
        }
        lstPaths << pWnd->GetFilePath();
        vecMembers.push_back({pWnd->GetSubWndIndex(), pWnd->GetOpenSerial()});
    }
    // What needs no file read is refused at once.
    if (bRefused || lstPaths.isEmpty() || lstPaths.size() > kMaxWnd) {
        ShowNoSyncTime(this);
        return false;
    }
    m_pSyncStart = std::make_shared<SyncStart>(this, ++m_nSyncStartSerial);
    m_pSyncStart->vecMembers = std::move(vecMembers);
    // On from here, for the owner and the windows: see the file's head.
    m_bSyncPlay = true;
    CancelSeekResume();
    const quint32 nSerial = m_pSyncStart->nSerial;
    const int nMembers = int(m_pSyncStart->vecMembers.size());
    m_pSyncStart->pLink->Run(SyncTimesPool(), 0, [lstPaths, nMembers, pAnalysed = m_pSyncStart->pAnalysed] {
        // The reopens (on the open pool) then find their threads idle: a thread started on the
        // GUI thread took 10 to 110 ms with sixteen ports stopping and starting.
        CPlayWnd::OpenPool().PrestartThreads(nMembers);
        SyncTimes stTimes;
        stTimes.bOk = CPlayHelper::GetSyncTimeRange(lstPaths, &stTimes.stEarliest, &stTimes.stLatest, stTimes.lstRanges,
                                                    pAnalysed.get());
        return stTimes;
    }, [nSerial](CDlgShow *pGrid, const SyncTimes &stTimes) { pGrid->On_SyncTimeRangeDone(nSerial, stTimes); });
    ArmSyncTimesBound(nSerial, 0);
    return true;
}

void CDlgShow::ArmSyncTimesBound(quint32 nStartSerial, int nAnalysed)
{
    // A recording that does not answer (on a network folder that hangs) keeps the analysis for
    // ever: once one has taken the bound of an open, the start fails as if the times could not be
    // read, and the stuck worker is left to finish. Each recording has the bound to itself.
    // Bound to the grid: dropped with it.
    QTimer::singleShot(CPlayWnd::OpenBoundMs(), this, [this, nStartSerial, nAnalysed] {
        if (!m_pSyncStart || m_pSyncStart->nSerial != nStartSerial || m_pSyncStart->bReopening)
            return;
        if (const int nNow = m_pSyncStart->pAnalysed->load(); nNow != nAnalysed) {
            ArmSyncTimesBound(nStartSerial, nNow);
            return;
        }
        if (!m_pSyncStart->pLink->GiveUp())
            return;
        qDebug("CDlgShow::SyncPlay() recording %d not analysed after %d ms: the start is given up", nAnalysed + 1,
               CPlayWnd::OpenBoundMs());
        On_SyncTimeRangeDone(nStartSerial, SyncTimes());
    });
}

bool CDlgShow::On_SyncTimeRangeDone(quint32 nStartSerial, const SyncTimes &stTimes)
{
    if (!m_pSyncStart || m_pSyncStart->nSerial != nStartSerial || m_pSyncStart->bReopening) {
        qDebug("CDlgShow::On_SyncTimeRangeDone() stale result ignored");
        return false;
    }
    const bool bOk = stTimes.bOk && stTimes.lstRanges.size() == qsizetype(m_pSyncStart->vecMembers.size());
    m_pSyncStart->pLink->Release();   // the worker has told all it had
    if (!bOk) {
        AbandonSyncStart();
        m_bSyncPlay = false;
        emit Sig_SyncPlayStartFinished(false);
        ShowNoSyncTime(this);
        return true;
    }
    m_pSyncStart->lstRanges = stTimes.lstRanges;
    m_stEarliestFileRange = stTimes.stEarliest;
    m_stLatestFileRange = stTimes.stLatest;
    const std::shared_ptr<SyncStart> pStart = m_pSyncStart;
    emit Sig_UpdateCtrlStatus();
    // A receiver may have called the start off (or stopped it) meanwhile.
    if (m_pSyncStart != pStart)
        return true;
    ReopenSyncMembers();
    return true;
}

void CDlgShow::ReopenSyncMembers()
{
    m_pSyncStart->bReopening = true;
    for (bool &b : m_bSyncWndPlaying)
        b = false;
    for (CPlayWnd *pWnd : m_pPlayWnd)
        if (pWnd && pWnd->GetPlayState() == PLAY_STATE_STOPPED)
            pWnd->Close();
    m_vecSyncWndInfo.clear();
    ReopenNextSyncMember();
}

void CDlgShow::ReopenNextSyncMember()
{
    SyncStart &st = *m_pSyncStart;
    // The k-th window of the start takes the k-th range, also when an earlier one fails or left.
    const size_t k = st.nNextMember++;
    if (k < st.vecMembers.size()) {
        const int i = st.vecMembers[k].nIndex;
        CPlayWnd *pWnd = m_pPlayWnd[i];
        if (!pWnd || !IsPlayingOrPaused(pWnd->GetPlayState()) || pWnd->GetOpenSerial() != st.vecMembers[k].nOpenSerial) {
            qDebug("CDlgShow::SyncPlay() nSubIndex=%d left during the start", i);
        } else {
            st.aRange[size_t(i)] = st.lstRanges[qsizetype(k)];
            const QString strPath = pWnd->GetFilePath();
            const QString strKey = pWnd->GetSecretKey();   // Close forgets it
            st.aPath[size_t(i)] = strPath;
            pWnd->Close();
            // The play is not asked with the open: the members start together once all have joined.
            if (pWnd->BeginOpenFile(strPath, strKey)) {
                st.abPending[size_t(i)] = true;
            } else {
                qDebug("CDlgShow::SyncPlay() OpenFile Fail nSubIndex=%d", i);
                pWnd->Close();
                st.aFailedName[size_t(i)] = QFileInfo(strPath).fileName();
            }
        }
    }
    if (st.nNextMember < st.vecMembers.size()) {
        // By a timer, not a posted call: the event loop runs posted calls before timers that fell
        // due meanwhile, so two slow reopens in a row (a playing port's stop waits for its play
        // thread) would be one long pause; after a timer the input and timers due come first.
        const quint32 nSerial = st.nSerial;
        QTimer::singleShot(1, this, [this, nSerial] {
            if (m_pSyncStart && m_pSyncStart->nSerial == nSerial && m_pSyncStart->bReopening)
                ReopenNextSyncMember();
        });
        return;
    }
    SyncStartWndClosed(-1);
}

bool CDlgShow::On_PlayWndOpenFinished(int nPlayWndIndex, QString strFilePath, bool bOpened)
{
    CPlayWnd *pWnd = GetPlayWnd(nPlayWndIndex);
    if (!m_pSyncStart || !m_pSyncStart->bReopening || !pWnd || !m_pSyncStart->abPending[size_t(nPlayWndIndex)]) {
        emit Sig_OpenFinished(nPlayWndIndex, strFilePath, bOpened);
        return true;
    }
    SyncStart &st = *m_pSyncStart;
    st.abPending[size_t(nPlayWndIndex)] = false;
    if (bOpened && pWnd->SetSyncGroup(true)) {
        st.abJoined[size_t(nPlayWndIndex)] = true;
    } else {
        if (bOpened)
            qDebug("CDlgShow::SyncPlay() SetSyncGroup Fail nSubIndex=%d", nPlayWndIndex);
        else
            qDebug("CDlgShow::SyncPlay() OpenFile Fail nSubIndex=%d", nPlayWndIndex);
        pWnd->Close();
        st.aFailedName[size_t(nPlayWndIndex)] = QFileInfo(st.aPath[size_t(nPlayWndIndex)]).fileName();
    }
    SyncStartWndClosed(-1);
    return true;
}

void CDlgShow::SyncStartWndClosed(int nIndex)
{
    // Once the group is formed, a member closed leaves it as after the start (its caller has
    // taken it out of the set); the members' play is already on its way.
    if (!m_pSyncStart || !m_pSyncStart->bReopening || m_pSyncStart->bGroupFormed)
        return;
    SyncStart &st = *m_pSyncStart;
    if (nIndex >= 0 && nIndex < kMaxWnd) {
        // Closed by the user's doing, not failed: it is not named.
        st.abPending[size_t(nIndex)] = false;
        st.abJoined[size_t(nIndex)] = false;
    }
    if (st.nNextMember < st.vecMembers.size())
        return;
    for (bool b : st.abPending)
        if (b)
            return;
    // Finished from the event loop, not inside the window's own open result nor the caller's
    // close: the finish may show a modal message.
    const quint32 nSerial = st.nSerial;
    QMetaObject::invokeMethod(this, [this, nSerial] {
        if (m_pSyncStart && m_pSyncStart->nSerial == nSerial && m_pSyncStart->bReopening)
            FinishSyncStart();
    }, Qt::QueuedConnection);
}

void CDlgShow::FinishSyncStart()
{
    SyncStart &st = *m_pSyncStart;
    for (int i = 0; i < kMaxWnd; ++i) {
        CPlayWnd *pWnd = m_pPlayWnd[i];
        // A member closed since it joined has left the group with its file.
        if (!st.abJoined[size_t(i)] || !pWnd || !pWnd->IsSyncGroup())
            continue;
        m_bSyncWndPlaying[i] = true;
        SyncWndInfo info;
        info.nSubWndIndex = i;
        info.lPort = pWnd->GetPort();
        info.strFilePath = st.aPath[size_t(i)];
        info.stRange = st.aRange[size_t(i)];
        info.nStartSeconds = CPlayHelper::GetTotalSeconds(&info.stRange.stStart);
        info.nEndSeconds = CPlayHelper::GetTotalSeconds(&info.stRange.stEnd);
        m_vecSyncWndInfo.push_back(info);
    }
    // Fewer than two rejoined: there is nothing to keep in step, and staying "on" would leave the
    // owner in a mode whose every command is refused. It ends now.
    if (m_vecSyncWndInfo.size() < 2) {
        PlaySyncGroup();
        return;
    }
    st.bGroupFormed = true;
    const quint32 nSerial = st.nSerial;
    QPointer<CDlgShow> pSelf(this);
    emit Sig_SyncGroupFormed();
    if (!pSelf)
        return;
    // Two turns later: the rulers shown in the first are exposed and painted in the next.
    QMetaObject::invokeMethod(this, [this, nSerial] {
        QMetaObject::invokeMethod(this, [this, nSerial] {
            if (m_pSyncStart && m_pSyncStart->nSerial == nSerial && m_pSyncStart->bGroupFormed)
                PlaySyncGroup();
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void CDlgShow::PlaySyncGroup()
{
    const std::shared_ptr<SyncStart> pStart = std::exchange(m_pSyncStart, nullptr);
    QStringList lstFailed;
    for (const QString &strName : pStart->aFailedName)
        if (!strName.isEmpty())
            lstFailed << strName;
    const bool bStarted = pStart->bGroupFormed;
    // A survivor of a group too small leaves it and plays alone.
    if (!bStarted) {
        qDebug("CDlgShow::SyncPlay() %d window(s) joined the group", int(m_vecSyncWndInfo.size()));
        for (const SyncWndInfo &info : m_vecSyncWndInfo) {
            m_pPlayWnd[info.nSubWndIndex]->SetSyncGroup(false);
            m_bSyncWndPlaying[info.nSubWndIndex] = false;
        }
        m_bSyncPlay = false;
    }
    // Only the members start: a window opened but never played stays as it was, and one closed
    // since the group was formed has left the set.
    for (const SyncWndInfo &info : m_vecSyncWndInfo) {
        CPlayWnd *pWnd = m_pPlayWnd[info.nSubWndIndex];
        if (pWnd && (!bStarted || (m_bSyncWndPlaying[info.nSubWndIndex] && pWnd->IsSyncGroup())))
            pWnd->PlayNotSync(false);
    }
    if (!bStarted)
        m_vecSyncWndInfo.clear();
    emit Sig_UpdateCtrlStatus();
    QPointer<CDlgShow> pSelf(this);
    emit Sig_SyncPlayStartFinished(bStarted);
    // Told last, once the grid and its owner are in their final state: the box's own event loop
    // may run the owner's timers. File names only (outside text, shown plain by the box).
    if (pSelf && !lstFailed.isEmpty())
        CustomMessageBox::ShowMessage(this, LangText("IDS_Global_Information", "Information"),
                                      LangText("IDS_Global_OpenFail", "Open Fail") + QStringLiteral(" : ")
                                          + lstFailed.join(QStringLiteral(", ")),
                                      MsgBox_OK);
}

// Windows of the start not yet reopened are left as they are.
void CDlgShow::CancelSyncStart(bool bPlayOn)
{
    if (!m_pSyncStart)
        return;
    const std::shared_ptr<SyncStart> pStart = m_pSyncStart;
    AbandonSyncStart();
    qDebug("CDlgShow::SyncPlay() start called off");
    // A group formed but not yet playing is undone with the rest.
    m_vecSyncWndInfo.clear();
    for (bool &b : m_bSyncWndPlaying)
        b = false;
    if (pStart->bReopening) {
        for (int i = 0; i < kMaxWnd; ++i) {
            CPlayWnd *pWnd = m_pPlayWnd[i];
            if (!pWnd)
                continue;
            // Still opening: it plays alone once open, as an ordinary open (the owner hears of it).
            if (pStart->abPending[size_t(i)] && bPlayOn)
                pWnd->PlayNotSync(false);
            if (pStart->abJoined[size_t(i)] && pWnd->IsSyncGroup()) {
                pWnd->SetSyncGroup(false);
                if (bPlayOn)
                    pWnd->PlayNotSync(false);
            }
        }
    }
}

bool CDlgShow::StopSyncStart()
{
    if (!m_pSyncStart)
        return false;
    const std::shared_ptr<SyncStart> pStart = m_pSyncStart;
    CancelSyncStart(false);
    m_bSyncPlay = false;
    // Every member stops: one not reopened yet where it plays, one still reopening once its file
    // is open (a stop during an open), one that has joined at its start.
    for (const SyncStart::Member &member : pStart->vecMembers)
        if (CPlayWnd *pWnd = m_pPlayWnd[member.nIndex]; pWnd && !pWnd->IsClosePending())
            pWnd->Stop();
    emit Sig_UpdateCtrlStatus();
    emit Sig_SyncPlayStartFinished(false);
    return true;
}

void CDlgShow::AbandonSyncStart()
{
    if (!m_pSyncStart)
        return;
    m_pSyncStart->pLink->Release();
    m_pSyncStart.reset();
}
