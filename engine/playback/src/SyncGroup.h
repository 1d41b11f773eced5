// Group 0 of Kestra_SetSycGroup: its members play on one clock of recorded wall-clock time, so
// recordings of the same moment show together. The clock runs while any member plays; when one
// starts and the clock is stopped, it starts at the earliest wall time among the members that
// are not at their end (after a group seek that is the seek target; a member whose recording
// starts later holds its first frame until the clock reaches it).
#pragma once

#include <chrono>
#include <cstdint>

namespace kestra::syncgroup {

using Clock = std::chrono::steady_clock;

void Join(int nPort, int64_t nWallMs, bool bAtEnd);
void Leave(int nPort);
bool IsMember(int nPort);
// A member's shown frame moved.
void Update(int nPort, int64_t nWallMs, bool bAtEnd);
// A member started or stopped playing (at the given speed).
void SetPlaying(int nPort, bool bPlaying, double dRate);
// When the group clock reaches nWallMs; false when the clock is not running.
bool DueFor(int64_t nWallMs, Clock::time_point *pDue);

} // namespace kestra::syncgroup
