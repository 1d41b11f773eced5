/*
 * Holds listing and opening work as single steps in one deque, and in per-window arrays what each
 * window waits for. Each request takes the next serial and appends its steps at the back; the
 * caller takes them off the front one at a time, or drains the listing ones through
 * TakeEntrySteps. When a later request claims a window, older steps for it stay queued and only
 * have nWnd set to -1. Checks are matched by ticket, with 0 for none, so a replaced check is
 * recognised when it comes back.
 */
#include "app/COpenQueue.h"

#include <algorithm>

quint64 COpenQueue::AddFileList(const QStringList &lstPaths, bool bOpen)
{
    const quint64 nRequest = ++m_nLastRequest;
    // The windows are claimed before this list's own steps are queued, since TakeWnd would strip
    // those too. A list of 20 files claims windows 0 to 15 and leaves its last four with nWnd -1.
    for (int k = 0; bOpen && k < lstPaths.size() && k < kWndCount; ++k)
        TakeWnd(k);
    for (int k = 0; k < lstPaths.size(); ++k) {
        Step stStep;
        stStep.stRequest.FilePath = lstPaths.at(k);
        stStep.nWnd = bOpen && k < kWndCount ? k : -1;
        stStep.nRequest = nRequest;
        m_dqSteps.push_back(stStep);
    }
    return nRequest;
}

quint64 COpenQueue::AddDrop(const QList<OpenInfo> &lstRequests, bool bAnyNew, const QPoint &ptGlobal,
                            const QSet<QString> &setGivenUp)
{
    const quint64 nRequest = ++m_nLastRequest;
    auto pProgress = std::make_shared<DropProgress>();
    pProgress->bAnyNew = bAnyNew;
    pProgress->ptGlobal = ptGlobal;
    pProgress->setGivenUp = setGivenUp;
    Step stStep;
    stStep.nRequest = nRequest;
    stStep.pDrop = pProgress;
    for (int i = 0; i < lstRequests.size(); ++i) {
        stStep.eKind = Step::DropEntry;
        stStep.stRequest = lstRequests.at(i);
        stStep.nIndex = i;
        m_dqSteps.push_back(stStep);
    }
    for (int i = 0; i < lstRequests.size(); ++i) {
        const int nWnd = lstRequests.size() == 1 ? 0 : i < kWndCount ? i : -1;
        // Claiming inside the loop spares this drop's own steps: its entry steps carry -1 and its
        // earlier opens hold lower window numbers.
        if (lstRequests.size() > 1 && nWnd >= 0)
            TakeWnd(nWnd);
        stStep.eKind = Step::DropOpen;
        stStep.stRequest = lstRequests.at(i);
        stStep.nIndex = i;
        stStep.nWnd = nWnd;
        m_dqSteps.push_back(stStep);
    }
    return nRequest;
}

quint64 COpenQueue::AddSavedEntries(const QList<OpenInfo> &lstEntries)
{
    const quint64 nRequest = ++m_nLastRequest;
    for (const OpenInfo &stEntry : lstEntries) {
        Step stStep;
        stStep.eKind = Step::SavedEntry;
        stStep.nRequest = nRequest;
        stStep.stRequest = stEntry;
        m_dqSteps.push_back(stStep);
    }
    return nRequest;
}

COpenQueue::Step COpenQueue::TakeFront()
{
    // The default step has nRequest 0, which belongs to no request, as serials start at 1.
    if (m_dqSteps.empty())
        return Step();
    Step stStep = std::move(m_dqSteps.front());
    m_dqSteps.pop_front();
    return stStep;
}

void COpenQueue::EndRequest(quint64 nRequest)
{
    std::erase_if(m_dqSteps, [&](const Step &st) { return st.nRequest == nRequest && st.eKind != Step::DropOpen; });
}

void COpenQueue::TakeEntrySteps(const std::function<bool(const Step &)> &fnList)
{
    // fnList must not add or remove steps: a change to the deque would invalidate the iterator
    // held here.
    for (auto it = m_dqSteps.begin(); it != m_dqSteps.end();) {
        if (it->eKind == Step::DropOpen) {
            ++it;
            continue;
        }
        if (!fnList(*it))
            return;
        it = m_dqSteps.erase(it);
    }
}

bool COpenQueue::BeginPost()
{
    if (m_bStepPosted || m_dqSteps.empty())
        return false;
    m_bStepPosted = true;
    return true;
}

void COpenQueue::TakeWnd(int nWnd)
{
    for (Step &st : m_dqSteps)
        if (st.nWnd == nWnd)
            st.nWnd = -1;
}

void COpenQueue::OpenInWnd(int nWnd)
{
    if (!IsWnd(nWnd))
        return;
    if (!m_bInStep)
        TakeWnd(nWnd);
    // This clears the window's search inside a step as well, so an advance meant for the open now
    // starting has to be set after this call.
    m_aAdvance[size_t(nWnd)] = ListAdvance();
    m_anCheck[size_t(nWnd)] = 0;
    m_abStopWhenOpen[size_t(nWnd)] = false;
}

void COpenQueue::SetAdvance(int nWnd, const ListAdvance &stAdvance)
{
    if (IsWnd(nWnd))
        m_aAdvance[size_t(nWnd)] = stAdvance;
}

COpenQueue::ListAdvance COpenQueue::TakeAdvance(int nWnd)
{
    return std::exchange(m_aAdvance[size_t(nWnd) % m_aAdvance.size()], ListAdvance());
}

COpenQueue::EntryCheck COpenQueue::NewCheck(int nWnd, const OpenInfo &stOpenInfo)
{
    // A ticket is drawn even for a window out of range, but it is stored nowhere, so that check is
    // never current.
    EntryCheck stCheck;
    stCheck.nWnd = nWnd;
    stCheck.nTicket = ++m_nLastTicket;
    stCheck.stOpenInfo = stOpenInfo;
    if (IsWnd(nWnd))
        m_anCheck[size_t(nWnd)] = stCheck.nTicket;
    return stCheck;
}

bool COpenQueue::IsCheckCurrent(const EntryCheck &stCheck) const
{
    return IsWnd(stCheck.nWnd) && m_anCheck[size_t(stCheck.nWnd)] == stCheck.nTicket;
}

bool COpenQueue::EndCheck(const EntryCheck &stCheck)
{
    // If check 7 was replaced by check 8, ending 7 returns false and the window goes on waiting
    // for 8.
    if (!IsCheckCurrent(stCheck))
        return false;
    m_anCheck[size_t(stCheck.nWnd)] = 0;
    return true;
}

void COpenQueue::RenewCheck(const EntryCheck &stCheck)
{
    if (IsWnd(stCheck.nWnd))
        m_anCheck[size_t(stCheck.nWnd)] = stCheck.nTicket;
}

bool COpenQueue::IsWndChecking(int nWnd) const
{
    return IsWnd(nWnd) && m_anCheck[size_t(nWnd)] != 0;
}

bool COpenQueue::IsCheckPending() const
{
    return std::any_of(m_anCheck.cbegin(), m_anCheck.cend(), [](quint64 n) { return n != 0; })
           || !m_lstChecksBack.isEmpty();
}

bool COpenQueue::StopWhenOpen(int nWnd)
{
    // The flag is set only during a check; otherwise it would linger and stop some later open.
    if (!IsWndChecking(nWnd))
        return false;
    m_abStopWhenOpen[size_t(nWnd)] = true;
    return true;
}

bool COpenQueue::TakeStopWhenOpen(int nWnd)
{
    return IsWnd(nWnd) && std::exchange(m_abStopWhenOpen[size_t(nWnd)], false);
}

bool COpenQueue::TakeCheckBack(EntryCheck *pOut)
{
    // With a null pOut nothing is taken off, so the check stays in the list.
    if (m_bChecksHeld || m_lstChecksBack.isEmpty() || !pOut)
        return false;
    *pOut = m_lstChecksBack.takeFirst();
    return true;
}
