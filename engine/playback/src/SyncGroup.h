// Group 0 of Kestra_SetSycGroup: its members play on one clock of recorded wall-clock time, so
// recordings of the same moment show together.
//
// The group learns a member's play state and position from the API call that changes them (in
// the caller's order, under the port's lock), not from the member's play thread, which may take
// a pause, a seek and a play in one turn or long after the calls: so the program's group seek
// (every member paused, placed, played again) restarts the clock at the seek target however
// quickly the calls follow each other. The play thread only reports the frames it shows.
//
// The clock runs while any member plays forward; when one starts and the clock is stopped, it
// starts at the earliest wall time among the members placed since the clock last ran or stopped
// (after a group seek: the target), or among all members when none was, members on their last
// frame left out. A member whose recording starts later holds its first frame until the clock
// reaches it. The clock takes the speed of the last member that changed speed.
#pragma once

#include <chrono>
#include <cstdint>

namespace kestra::syncgroup {

using Clock = std::chrono::steady_clock;

struct MemberState
{
    int64_t nWallMs = 0;     // wall time of the member's position (the frame asked for or shown)
    bool bAtEnd = false;     // on its last frame
    bool bPlaying = false;   // playing forward (reverse play ignores the group)
    double dRate = 1.0;
};

// Lock order: a port's lock, then the group's; the group never calls back into a port.
void Join(int nPort, const MemberState &st);
void Leave(int nPort);
// An API call changed the member: bPlaced when it moved the position (seek, step, stop),
// bRateChanged when it set the speed (Play resets it, Fast / Slow step it).
void Set(int nPort, const MemberState &st, bool bPlaced, bool bRateChanged);
// The member's play thread showed a frame (the position no queued call is about to move).
void Update(int nPort, int64_t nWallMs, bool bAtEnd);
// When the group clock reaches nWallMs; false when the clock is not running.
bool DueFor(int64_t nWallMs, Clock::time_point *pDue);
// The clock's wall time now; false when it is not running.
bool Now(int64_t *pWallMs);

} // namespace kestra::syncgroup
