// What the sync-play ruler tests share: a main window that answers the rulers' queries from plain
// members and records their calls, and small makers of times, ranges and member windows.
#pragma once

#include "playback/CMainWndQuery.h"
#include "playback/PlayerTypes.h"

#include <QList>
#include <QPair>
#include <QString>

#include <vector>

class CFakeMainWnd : public CMainWndQuery
{
public:
    int m_nSelWndIndex = 0;
    int m_nPlayState = 1;
    bool m_bSyncPlay = true;
    int m_nPlayOrPauseCalls = 0;
    QList<QPair<double, KESTRA_SYSTEM_TIME>> m_lstLocates;

    bool IsFileCutWndVisible() const override { return false; }
    int GetSelWndIndex() const override { return m_nSelWndIndex; }
    int GetSelWndPlayState() const override { return m_nPlayState; }
    bool IsSyncPlay() const override { return m_bSyncPlay; }
    unsigned GetSelWndFileTime() const override { return 0; }
    unsigned GetSelWndPlayedTime() const override { return 0; }
    bool SetSelWndPlayTime(unsigned) override { return false; }
    QString GetSelWndFilePath() const override { return QString(); }
    bool GetPlaylistFiles(QStringList &) const override { return false; }
    bool On_PlayLocate(int, int) override { return false; }
    // Playing and paused swap, as the main window's command does for the synchronous group.
    bool On_PlayOrPause() override
    {
        ++m_nPlayOrPauseCalls;
        m_nPlayState = m_nPlayState == 2 ? 1 : 2;
        return true;
    }
    bool On_SyncPlayLocate(double dPrecent, KESTRA_SYSTEM_TIME stTime) override
    {
        m_lstLocates.append({dPrecent, stTime});
        return true;
    }
};

inline KESTRA_SYSTEM_TIME MakeTime(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s)
{
    return KESTRA_SYSTEM_TIME{y, mo, d, h, mi, s, 0};
}

inline FileTimeRange MakeRange(KESTRA_SYSTEM_TIME stStart, KESTRA_SYSTEM_TIME stEnd)
{
    return FileTimeRange{stStart, stEnd};
}

inline SyncWndInfo MakeWnd(int nIndex, const QString &strPath, const FileTimeRange &range)
{
    SyncWndInfo info;
    info.nSubWndIndex = nIndex;
    info.lPort = nIndex + 1;
    info.strFilePath = strPath;
    info.stRange = range;
    return info;
}

// The earliest-starting and the latest-ending range of the members, as the grid hands them over.
inline void SpanOf(const std::vector<SyncWndInfo> &vecWnds, FileTimeRange *pEarliest, FileTimeRange *pLatest)
{
    auto key = [](const KESTRA_SYSTEM_TIME &t) {
        return ((((quint64(t.dwYear) * 13 + t.dwMon) * 32 + t.dwDay) * 24 + t.dwHour) * 60 + t.dwMin) * 60 + t.dwSec;
    };
    *pEarliest = vecWnds.front().stRange;
    *pLatest = vecWnds.front().stRange;
    for (const SyncWndInfo &w : vecWnds) {
        if (key(w.stRange.stStart) < key(pEarliest->stStart))
            *pEarliest = w.stRange;
        if (key(w.stRange.stEnd) > key(pLatest->stEnd))
            *pLatest = w.stRange;
    }
}

inline bool SameTime(const KESTRA_SYSTEM_TIME &a, const KESTRA_SYSTEM_TIME &b)
{
    return a.dwYear == b.dwYear && a.dwMon == b.dwMon && a.dwDay == b.dwDay && a.dwHour == b.dwHour
           && a.dwMin == b.dwMin && a.dwSec == b.dwSec;
}

inline QString TimeText(const KESTRA_SYSTEM_TIME &t)
{
    return QString::asprintf("%04u-%02u-%02u %02u:%02u:%02u", t.dwYear, t.dwMon, t.dwDay, t.dwHour, t.dwMin, t.dwSec);
}
