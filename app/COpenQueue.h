// The main window's work queue: what the roads that bring files (a list of files, Add Files, a
// drop of several entries, the saved playlist's restore) still have to list and open, one step per
// turn of the event loop, and what each play window waits for meanwhile: the list's search for its
// next entry, an entry's encryption check, a stop asked during that check.
//
// Plain data on the GUI thread. The main window runs the steps (the playlist, the gate into the
// windows) and tells the queue of every open of a window (OpenInWnd); a request's serial ties its
// steps together, a check's ticket tells a check that was replaced from the one a window waits for.
#pragma once

#include "playback/PlayerTypes.h"

#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

class COpenQueue
{
public:
    static constexpr int kWndCount = 16;
    static bool IsWnd(int nWnd) { return nWnd >= 0 && nWnd < kWndCount; }

    // ---- Steps

    // How far a drop of several entries has got: how many of them were listed (the full playlist
    // ends the listing), and where it was dropped. The paths of setGivenUp did not answer when
    // looked at: they are listed, not opened.
    struct DropProgress
    {
        int nReached = 0;
        bool bAnyNew = false;
        QPoint ptGlobal;
        QSet<QString> setGivenUp;
    };
    // One step, first in front: a file of a list (listed, then opened in window nWnd), a drop's
    // entry (listed as requested), a drop's open (entry nIndex in window nWnd, once all of the
    // drop's entries are listed) or a saved entry (listed as saved; the full playlist ends the
    // restore without a notice). nWnd is -1 for a file only to be listed or once a later open has
    // taken the window. A request's steps share nRequest: the full playlist ends that request only.
    struct Step
    {
        enum Kind { ListFile, DropEntry, DropOpen, SavedEntry };
        Kind eKind = ListFile;
        OpenInfo stRequest;   // a list's file: its path only
        int nWnd = -1;
        quint64 nRequest = 0;
        int nIndex = 0;
        std::shared_ptr<DropProgress> pDrop;
    };

    // The requests, each behind the ones before it; each returns its serial. A list with bOpen
    // opens its k-th file in window k, which no earlier request opens any more.
    quint64 AddFileList(const QStringList &lstPaths, bool bOpen);
    // Every entry listed first, then the opens: one entry in the selected window (nWnd 0, taking
    // no window from earlier requests), several in the windows of their order.
    quint64 AddDrop(const QList<OpenInfo> &lstRequests, bool bAnyNew, const QPoint &ptGlobal,
                    const QSet<QString> &setGivenUp = {});
    quint64 AddSavedEntries(const QList<OpenInfo> &lstEntries);

    bool IsEmpty() const { return m_dqSteps.empty(); }
    bool FrontIsOf(quint64 nRequest) const { return !m_dqSteps.empty() && m_dqSteps.front().nRequest == nRequest; }
    // The step in front, taken off; a default step when there is none.
    Step TakeFront();
    // The full playlist ends a request: its steps still waiting go, but for a drop's opens (a drop
    // opens what it listed).
    void EndRequest(quint64 nRequest);
    void ClearSteps() { m_dqSteps.clear(); }
    // The steps that list an entry, front first, each taken off once fnList has listed it; fnList
    // returns false (and the step stays) when there is no room. A drop's opens stay.
    void TakeEntrySteps(const std::function<bool(const Step &)> &fnList);

    // The steps run one per turn: a step is posted (BeginPost true, until EndPost) or running
    // (SetInStep) at most once at a time; a request runs its first step at once when neither is.
    bool CanRunStepNow() const { return !m_bStepPosted && !m_bInStep; }
    // True when a post of the next step is due now: steps wait and none is posted.
    bool BeginPost();
    void EndPost() { m_bStepPosted = false; }
    void SetInStep(bool bInStep) { m_bInStep = bInStep; }

    // A drop whose files are still being looked at on a worker.
    void DropStarted() { ++m_nDropsPending; }
    void DropFinished() { --m_nDropsPending; }
    bool IsDropPending() const { return m_nDropsPending > 0; }

    // ---- What the windows wait for

    // An open of nWnd now (the gate): the list's search and an entry check it waited for are
    // replaced, a stop asked during that check goes, and the files still waiting lose the window,
    // unless the list opens it itself (inside a step).
    void OpenInWnd(int nWnd);

    // The list's search for the next entry (play modes 2 and 4) whose open is still under way in
    // a window: a failure goes on from strTried.
    struct ListAdvance
    {
        bool bActive = false;
        QString strEnded;
        QString strTried;
        int nArrivals = 0;
    };
    void SetAdvance(int nWnd, const ListAdvance &stAdvance);
    ListAdvance TakeAdvance(int nWnd);

    // An entry's encryption check for window nWnd, the one selected when the open was asked.
    struct EntryCheck
    {
        int nWnd = 0;
        quint64 nTicket = 0;
        OpenInfo stOpenInfo;
        bool bAnalysed = false;   // the analysis ran; without it the file opens as it is
        bool bEncrypted = false;
        bool bAfterFailedOpen = false;   // the file failed to open already: opened again only with a key
        ListAdvance stAdvance;   // the list went on to this file: it goes on past it when it cannot open
    };
    // A new check for nWnd (0..15), which waits for it from now; a later check or open of the
    // window replaces it.
    EntryCheck NewCheck(int nWnd, const OpenInfo &stOpenInfo);
    bool IsCheckCurrent(const EntryCheck &stCheck) const;
    // The window waits no more when it waited for this check; true then.
    bool EndCheck(const EntryCheck &stCheck);
    // The window waits for the check again (its key prompt is up).
    void RenewCheck(const EntryCheck &stCheck);
    bool IsWndChecking(int nWnd) const;
    // A window waits for a check, or a check is back and not yet taken up.
    bool IsCheckPending() const;
    // A stop of nWnd while it waits for a check: the file, once it opens, ends stopped. True when
    // it waited.
    bool StopWhenOpen(int nWnd);
    bool TakeStopWhenOpen(int nWnd);

    // Checks back from their worker wait while a key prompt is up, then are taken up in order, so
    // that prompts never stack. HoldChecks is true when it began the hold (no prompt was up).
    void CheckBack(const EntryCheck &stCheck) { m_lstChecksBack << stCheck; }
    bool HoldChecks() { return !std::exchange(m_bChecksHeld, true); }
    void ReleaseChecks() { m_bChecksHeld = false; }
    bool HasChecksBack() const { return !m_lstChecksBack.isEmpty(); }
    // The oldest check back, unless they are held; false when none is to be taken.
    bool TakeCheckBack(EntryCheck *pOut);

private:
    // The files still waiting lose window nWnd (they are only listed).
    void TakeWnd(int nWnd);

    std::deque<Step> m_dqSteps;
    quint64 m_nLastRequest = 0;
    bool m_bStepPosted = false;
    bool m_bInStep = false;   // the gate is called by the list itself
    int m_nDropsPending = 0;

    std::array<ListAdvance, kWndCount> m_aAdvance;
    // The ticket of the check each window waits for, 0 for none.
    std::array<quint64, kWndCount> m_anCheck{};
    std::array<bool, kWndCount> m_abStopWhenOpen{};
    quint64 m_nLastTicket = 0;
    QList<EntryCheck> m_lstChecksBack;
    bool m_bChecksHeld = false;
};
