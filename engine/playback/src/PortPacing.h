// The drop level that the ports playing forward at normal speed or slower outside a sync group
// share. A port on its own keeps the cores it gets: when each adapted its own level, one window of
// a grid sat on keyframes only, a picture a group, while the others showed every reference frame,
// and it could not get back while they kept the cores. So all of them skip alike: being late
// raises the one level, and it steps down only while none of them is late. A port that is far
// behind goes one level further on its own until it is on time again ("give or take one").
#pragma once

#include <chrono>

namespace kestra::pacing {

using Clock = std::chrono::steady_clock;

// How long after a change the level does not rise again: ports late at the same moment (a grid's
// windows play in step) raise it once.
inline constexpr auto kRaiseHold = std::chrono::milliseconds(500);
// A level goes down again only after a whole group at it had every frame at most this late.
inline constexpr double kCalmMs = 120.0;
// With no port of the kind telling anything for this long, the level is forgotten.
inline constexpr auto kForget = std::chrono::seconds(5);

// The level now (0 .. tuning::kKeyOnly).
int Level(Clock::time_point tNow);
// A port of the kind was late with a frame of the group of pictures it began to show at
// tGroupStart: at least 2; one level up when it fell behind in that group (bFellBehind: later
// than the group's first frame by much), the group began after the last change and the change is
// kRaiseHold old. A level acts on a group from its keyframe on (a cut comes at its place in the
// group), and lateness stays until a cut sheds it: lateness a group began with, or of a group
// begun earlier, says nothing about the level now, and counting it raised the level to keyframes
// only, far beyond what the cores could do.
void Late(Clock::time_point tNow, Clock::time_point tGroupStart, bool bFellBehind);
// A port of the kind reached the keyframe after the group it began at tGroupStart, whose frames
// were at most dMaxLateMs late. A whole group at the level with every frame within kCalmMs, and
// none late anywhere for tuning::kRecover: one level down (from 2 straight to 0, the
// non-reference frames come back at once). Time alone does not lower it: while a group is cut,
// nothing is late because nothing is shown.
void GroupEnded(Clock::time_point tNow, Clock::time_point tGroupStart, double dMaxLateMs);
// A port of the kind is so far behind that it cuts the group it reads on its own: the level goes
// one up for all of them (kRaiseHold after the last change). Left to itself, the port behind
// decodes less, its cores go to a port that keeps on time, and it stays behind.
void FarBehind(Clock::time_point tNow);

} // namespace kestra::pacing
