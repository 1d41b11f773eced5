// A pool of worker threads that one area of the program owns: how many of its tasks run at once,
// how long the program's end waits for them, and how many are in flight (queued or running),
// counted by the kinds of work the owner names.
//
//   CWorkerPool &OpenPool() { static CWorkerPool s_pool(32, 10000); return s_pool; }
//   OpenPool().Start(kWorkOpen, [] { ... });       // returns at once
//   OpenPool().InFlight(kWorkOpen)                 // that kind's tasks not yet ended
//
// A pool is made on first use as a function's static, after the library tables its tasks call
// into, so the program's end waits for it before those tables go. A task stuck in a call that
// may never return (an open on a network folder that hangs) is left to finish: the pool lends
// one thread more meanwhile (LendThread), so the others do not wait behind it, and the program's
// end does not wait for it beyond the pool's bound.
//
// Pools that share one bound (CExitBound) end within it together: the end waits for all of them
// as long as for one, from the first of them to end on.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

// The wait at the program's end that several pools share: work split by owner keeps the one
// wait it had. Made before the pools that share it (as a function's static they take at their
// construction), so that it outlives them.
class CExitBound
{
public:
    explicit CExitBound(int nWaitMs) : m_nWaitMs(nWaitMs) {}   // a bound: nWaitMs >= 0
    CExitBound(const CExitBound &) = delete;
    CExitBound &operator=(const CExitBound &) = delete;
    // What is left of the wait: the first call, the first pool's end, starts it.
    int RemainingMs();

private:
    const int m_nWaitMs;
    std::once_flag m_once;
    std::chrono::steady_clock::time_point m_tEnd;
};

class CWorkerPool
{
public:
    // The kinds a pool counts apart: 0 to kKinds - 1, each pool naming its own.
    static constexpr int kKinds = 4;
    // The end waits for every task when nExitWaitMs < 0 (each task bounds itself, as a connect
    // with its time-out). An idle thread ends after nExpiryMs.
    CWorkerPool(int nMaxThreads, int nExitWaitMs, int nExpiryMs = 10000);
    // The end waits within exitBound, which the pool shares with others.
    CWorkerPool(int nMaxThreads, CExitBound &exitBound, int nExpiryMs = 10000);
    // Waits up to the bound; threads still running then are left to the process's end, with what
    // they use.
    ~CWorkerPool();
    CWorkerPool(const CWorkerPool &) = delete;
    CWorkerPool &operator=(const CWorkerPool &) = delete;

    // fnTask runs on a worker; it counts as in flight from here until it returns.
    void Start(int nKind, std::function<void()> fnTask);
    // Tasks queued or running, of one kind or of all.
    int InFlight(int nKind) const;
    int InFlight() const;
    // The threads that may run at once now, lent ones included.
    int MaxThreads() const;
    // One thread more while a stuck task holds its own, and back when it has ended.
    void LendThread();
    void ReturnThread();
    // Called on a worker ahead of nTasks starts that follow one another on another thread: the
    // pool has that many threads started (idle until they expire), so those starts find one.
    // Starting a thread maps its stack, which can wait behind other threads' memory calls for
    // tens of milliseconds.
    void PrestartThreads(int nTasks);

private:
    CWorkerPool(int nMaxThreads, int nExitWaitMs, CExitBound *pExitBound, int nExpiryMs);

    struct Core;
    Core *m_pCore;   // left to the process's end when tasks still run at the end
    const int m_nExitWaitMs;
    CExitBound *const m_pExitBound;   // the shared bound, when there is one, in place of m_nExitWaitMs
    static std::atomic<Core *> s_pLeftCores;
};
