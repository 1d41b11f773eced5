// Timing rules of the play thread: when a frame counts as late, how the drop policy escalates
// and recovers, and when backward play starts decoding the previous group.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace kestra::tuning {

using Clock = std::chrono::steady_clock;

// A frame later than this many frame intervals (but at least 2 and at most kLateMaxMs) is not
// shown (drop policy): short stalls are caught up by showing the late frames at once ...
inline constexpr double kLateIntervals = 8.0;
inline constexpr double kLateMaxMs = 300.0;
// ... unless nothing was shown for this long: every window keeps moving.
inline constexpr auto kMaxStill = std::chrono::milliseconds(250);
// Late by more than this: the rest of the group is left out (a port sharing the level), or
// keyframes only until one is on time (a port with a level of its own).
inline constexpr auto kVeryLate = std::chrono::milliseconds(1000);
// Drop levels (the reader's skip levels): 0 every frame, 1 every other non-reference frame, 2 no
// non-reference frames; 3, 4 and 5 also of each group's reference frames only those of its first
// three quarters, half and quarter (the rest of a group depends on the first reference left out);
// kKeyOnly keyframes only. The steps between 2 and keyframes only matter on a machine far short of
// the cores: eight 1080p windows on two cores sat on keyframes only, a picture a group each, with
// the cores idle most of the time, as the reference frames of a whole group were more than they had.
inline constexpr int kKeyOnly = 6;
// Time without lateness before the drop policy steps back one level.
inline constexpr auto kRecover = std::chrono::milliseconds(1000);
// Backward: start decoding the previous group once this few cached frames remain below.
inline constexpr int kPrefetchMargin = 15;
// A decode run to a picture this many frames past its keyframe, or fewer, goes through the latency
// decoder (no frame-thread delay); longer runs through frame threads, which then make up for it.
inline constexpr int kLatencyRunFrames = 8;
// The same for a run cut after its target (no packet past it is read): the frame threads are
// drained at the target and hold nothing back, so they win from the first frame after the
// keyframe (seeks 1 to 7 frames past a 1080p keyframe: 12 to 23 ms, against 33 to 58 ms on the
// latency decoder, 8 cores; on 2 cores the mean of 200 seeks 49 against 52 ms).
inline constexpr int kLatencyCutRunFrames = 0;
// About how many times more frames a second frame threads decode than the latency decoder (a run
// on the latency decoder goes on only while that many times its rest is less than the whole run).
inline constexpr int kFrameThreadGain = 3;

// When any port playing at normal speed or slower ran late (ms of the steady clock): while that
// is recent, every port drops non-reference frames too, so an overloaded machine shares the
// decoder time out evenly instead of the first windows keeping all their frames.
inline std::atomic<int64_t> g_nLastLateAnyMs{INT64_MIN / 2};

inline int64_t SteadyMs(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

inline double LateLimitMs(double dIntervalMs)
{
    return std::clamp(kLateIntervals * dIntervalMs, 2.0 * dIntervalMs, std::max(2.0 * dIntervalMs, kLateMaxMs));
}

} // namespace kestra::tuning
