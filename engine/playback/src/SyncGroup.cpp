#include "engine/playback/src/SyncGroup.h"

#include <map>
#include <mutex>

namespace kestra::syncgroup {

namespace {

struct Member
{
    MemberState st;
    bool bPlaced = false;   // moved by a call since the clock last started or stopped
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

// Never destroyed: ports still leave the group while the port table is torn down at process
// exit, after every static object constructed later than it is gone.
Group &TheGroup()
{
    static Group *s_pGroup = new Group;
    return *s_pGroup;
}

int64_t NowWall(const Group &g, Clock::time_point tNow)
{
    const double dMs = std::chrono::duration<double, std::milli>(tNow - g.tAnchor).count();
    return g.nAnchorWallMs + int64_t(dMs * g.dRate);
}

bool AnyPlaying(const Group &g)
{
    for (const auto &[n, m] : g.mapMembers)
        if (m.st.bPlaying)
            return true;
    return false;
}

void ClearPlaced(Group &g)
{
    for (auto &[n, m] : g.mapMembers)
        m.bPlaced = false;
}

// Where the clock starts: the earliest placed member, else the earliest of all; members on
// their last frame only when every candidate is.
int64_t StartWall(const Group &g)
{
    for (int nPass = 0; nPass < 4; ++nPass) {
        const bool bPlacedOnly = nPass == 0 || nPass == 2;
        const bool bSkipEnd = nPass < 2;
        bool bFound = false;
        int64_t nStart = 0;
        for (const auto &[n, m] : g.mapMembers) {
            if ((bPlacedOnly && !m.bPlaced) || (bSkipEnd && m.st.bAtEnd))
                continue;
            if (!bFound || m.st.nWallMs < nStart)
                nStart = m.st.nWallMs;
            bFound = true;
        }
        if (bFound)
            return nStart;
    }
    return 0;
}

// After any change: the clock starts when a member plays and it is stopped, and stops when no
// member plays.
void Settle(Group &g, double dStartRate)
{
    const bool bAny = AnyPlaying(g);
    if (bAny && !g.bRunning) {
        g.nAnchorWallMs = StartWall(g);
        g.tAnchor = Clock::now();
        g.dRate = dStartRate;
        g.bRunning = true;
        ClearPlaced(g);
    } else if (!bAny && g.bRunning) {
        g.bRunning = false;
        ClearPlaced(g);
    }
}

} // namespace

void Join(int nPort, const MemberState &st)
{
    Group &g = TheGroup();
    std::lock_guard lock(g.mtx);
    g.mapMembers[nPort] = Member{st, true};
    Settle(g, st.dRate);
}

void Leave(int nPort)
{
    Group &g = TheGroup();
    std::lock_guard lock(g.mtx);
    g.mapMembers.erase(nPort);
    Settle(g, g.dRate);
}

void Set(int nPort, const MemberState &st, bool bPlaced, bool bRateChanged)
{
    Group &g = TheGroup();
    std::lock_guard lock(g.mtx);
    auto it = g.mapMembers.find(nPort);
    if (it == g.mapMembers.end())
        return;
    it->second.st = st;
    if (bPlaced)
        it->second.bPlaced = true;
    if (bRateChanged && st.dRate != g.dRate) {
        if (g.bRunning) {
            const auto tNow = Clock::now();
            g.nAnchorWallMs = NowWall(g, tNow);
            g.tAnchor = tNow;
        }
        g.dRate = st.dRate;
    }
    Settle(g, st.dRate);
}

void Update(int nPort, int64_t nWallMs, bool bAtEnd)
{
    Group &g = TheGroup();
    std::lock_guard lock(g.mtx);
    auto it = g.mapMembers.find(nPort);
    if (it != g.mapMembers.end()) {
        it->second.st.nWallMs = nWallMs;
        it->second.st.bAtEnd = bAtEnd;
    }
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

bool Now(int64_t *pWallMs)
{
    Group &g = TheGroup();
    std::lock_guard lock(g.mtx);
    if (!g.bRunning)
        return false;
    *pWallMs = NowWall(g, Clock::now());
    return true;
}

} // namespace kestra::syncgroup
