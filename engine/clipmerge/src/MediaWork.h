// What the clip, merge and conversion jobs share: the outcome of a step, the cancel flag and the
// progress a job publishes to the threads that poll it. Each API maps Outcome to its own codes.
#pragma once

#include <atomic>
#include <cstdint>

namespace mediawork {

enum class Outcome {
    Ok,
    Param,        // an argument out of range
    OpenSource,   // the source is missing or unreadable
    Format,       // not media, no video, a container or codec we do not read
    Range,        // no frame inside the asked range
    Read,         // the source broke off while reading (damaged beyond demuxing)
    Write,        // the output could not be created or written
    DiskFull,     // the output ran out of room (no space, file size limit, quota)
    Stopped,      // the owner asked the job to stop
    Encode,       // an encoder we need is missing or refused its settings
    Memory,
    SameFile,     // the output would replace one of the sources
};

// Shared between the job's thread and the threads that poll or stop it.
struct JobControl
{
    std::atomic<bool> bCancel{false};
    std::atomic<int> nPercent{0};
    // Pictures of the sources that the output could not keep (refused by the muxer even after
    // their times were made up): a finished job that lost some is not a plain success to tell.
    std::atomic<int64_t> nLostFrames{0};
    bool Cancelled() const { return bCancel.load(std::memory_order_relaxed); }
    // Never moves backwards and never reaches 100: 100 is published only once the output is in place.
    void SetProgress(double dFraction)
    {
        int n = int(dFraction * 100.0);
        n = n < 0 ? 0 : (n > 99 ? 99 : n);
        int nOld = nPercent.load(std::memory_order_relaxed);
        while (n > nOld && !nPercent.compare_exchange_weak(nOld, n, std::memory_order_relaxed)) {
        }
    }
};

// libav* error -> outcome, for errors met while writing.
Outcome WriteOutcome(int nAvErr);

} // namespace mediawork
