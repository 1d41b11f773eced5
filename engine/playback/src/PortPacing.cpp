/*
 * Keeps one drop level for the whole process behind a lock. Reports of lateness push it up, calm
 * whole groups bring it down, and reading it through Level clears it after kForget without a
 * report or change. Times come from the callers.
 */
#include "engine/playback/src/PortPacing.h"

#include "engine/playback/src/PortTuning.h"

#include <mutex>

namespace kestra::pacing {

namespace {
// Touched once per frame shown by each port: a plain lock is cheaper than getting the two times
// and the level right with atomics.
std::mutex g_mtx;
int g_nLevel = 0;
Clock::time_point g_tChanged{}, g_tLate{}, g_tHeard{};
} // namespace

int Level(Clock::time_point tNow)
{
    std::lock_guard lock(g_mtx);
    if (g_nLevel > 0 && tNow - std::max(g_tChanged, g_tHeard) >= kForget) {
        g_nLevel = 0;
        g_tChanged = tNow;
    }
    return g_nLevel;
}

void Late(Clock::time_point tNow, Clock::time_point tGroupStart, bool bFellBehind)
{
    std::lock_guard lock(g_mtx);
    // A port takes tNow before it gets the lock, so a newer time may be stored already; max keeps
    // g_tLate from going back.
    g_tLate = g_tHeard = std::max(g_tLate, tNow);
    if (g_nLevel < 2) {
        g_nLevel = 2;
        g_tChanged = tNow;
    } else if (bFellBehind && g_nLevel < tuning::kKeyOnly && tGroupStart > g_tChanged && tNow - g_tChanged >= kRaiseHold) {
        ++g_nLevel;
        g_tChanged = tNow;
    }
}

void FarBehind(Clock::time_point tNow)
{
    std::lock_guard lock(g_mtx);
    g_tLate = g_tHeard = std::max(g_tLate, tNow);
    if (g_nLevel < tuning::kKeyOnly && tNow - g_tChanged >= kRaiseHold) {
        // Level 1 is never used: 0 goes to 2, and 2 to 3.
        g_nLevel = std::max(g_nLevel + 1, 2);
        g_tChanged = tNow;
    }
}

void GroupEnded(Clock::time_point tNow, Clock::time_point tGroupStart, double dMaxLateMs)
{
    std::lock_guard lock(g_mtx);
    g_tHeard = std::max(g_tHeard, tNow);
    if (g_nLevel > 0 && tGroupStart > g_tChanged && dMaxLateMs <= kCalmMs && tNow - g_tLate >= tuning::kRecover) {
        // Mirrors the way up: 3 goes to 2, and 2 to 0.
        g_nLevel = g_nLevel == 2 ? 0 : g_nLevel - 1;
        g_tChanged = tNow;
    }
}

} // namespace kestra::pacing
