#include "engine/playback/src/SyncGroup.h"

#include <map>
#include <mutex>

namespace kestra::syncgroup {

namespace {

struct Member
{
    int64_t nWallMs = 0;
    bool bAtEnd = false;
    bool bPlaying = false;
};

struct Group
{
    std::mutex mtx;      // guards everything below; held for one short update, never nested
    std::map<int, Member> mapMembers;
    bool bRunning = false;
    int64_t nAnchorWallMs = 0;
    Clock::time_point tAnchor;
    double dRate = 1.0;
};

// Never destroyed: port threads still leave the group while the port table is torn down at
// process exit, after every static object constructed later than it is gone.
Group &TheGroup()
{
    static Group *s_pGroup = new Group;
    return *s_pGroup;
}

int64_t NowWall(const Group &g)
{
    const double dMs = std::chrono::duration<double, std::milli>(Clock::now() - g.tAnchor).count();
    return g.nAnchorWallMs + int64_t(dMs * g.dRate);
}

} // namespace

void Join(int nPort, int64_t nWallMs, bool bAtEnd)
{
    Group &g = TheGroup();
    std::lock_guard lock(g.mtx);
    g.mapMembers[nPort] = Member{nWallMs, bAtEnd, false};
}

void Leave(int nPort)
{
    Group &g = TheGroup();
    std::lock_guard lock(g.mtx);
    g.mapMembers.erase(nPort);
    bool bAny = false;
    for (const auto &[n, m] : g.mapMembers)
        bAny = bAny || m.bPlaying;
    if (!bAny)
        g.bRunning = false;
}

bool IsMember(int nPort)
{
    Group &g = TheGroup();
    std::lock_guard lock(g.mtx);
    return g.mapMembers.count(nPort) != 0;
}

void Update(int nPort, int64_t nWallMs, bool bAtEnd)
{
    Group &g = TheGroup();
    std::lock_guard lock(g.mtx);
    auto it = g.mapMembers.find(nPort);
    if (it != g.mapMembers.end()) {
        it->second.nWallMs = nWallMs;
        it->second.bAtEnd = bAtEnd;
    }
}

void SetPlaying(int nPort, bool bPlaying, double dRate)
{
    Group &g = TheGroup();
    std::lock_guard lock(g.mtx);
    auto it = g.mapMembers.find(nPort);
    if (it == g.mapMembers.end())
        return;
    it->second.bPlaying = bPlaying;
    if (bPlaying) {
        if (!g.bRunning) {
            int64_t nStart = it->second.nWallMs;
            bool bFound = false;
            for (const auto &[n, m] : g.mapMembers)
                if (!m.bAtEnd && (!bFound || m.nWallMs < nStart)) {
                    nStart = m.nWallMs;
                    bFound = true;
                }
            g.nAnchorWallMs = nStart;
            g.tAnchor = Clock::now();
            g.dRate = dRate;
            g.bRunning = true;
        } else if (dRate != g.dRate) {
            g.nAnchorWallMs = NowWall(g);
            g.tAnchor = Clock::now();
            g.dRate = dRate;
        }
        return;
    }
    bool bAny = false;
    for (const auto &[n, m] : g.mapMembers)
        bAny = bAny || m.bPlaying;
    if (!bAny)
        g.bRunning = false;
}

bool DueFor(int64_t nWallMs, Clock::time_point *pDue)
{
    Group &g = TheGroup();
    std::lock_guard lock(g.mtx);
    if (!g.bRunning)
        return false;
    const double dMs = double(nWallMs - g.nAnchorWallMs) / g.dRate;
    *pDue = g.tAnchor + std::chrono::microseconds(int64_t(dMs * 1000.0));
    return true;
}

} // namespace kestra::syncgroup
