// Clang's thread-safety analysis (-Wthread-safety): a field marked GUARDED_BY(m) is read or
// written only with m held, a function marked REQUIRES(m) is called only with m held, and the
// compiler says where that does not hold. Other compilers see nothing: the macros expand to
// nothing and the mutex and its lock are std::mutex and std::unique_lock underneath.
//
// libstdc++'s std::mutex and its locks carry no annotations, so a capability the analysis can
// follow needs a mutex and a scoped lock of its own: CMutex and CMutexLock. A condition variable
// waits on the lock's Native() unique_lock; the analysis takes the mutex as held across the
// wait, which is what the code after it may assume. A wait's predicate is a function of its own
// to the analysis: it says REQUIRES(m) itself.
#pragma once

#include <mutex>

#if defined(__clang__)
#define LUMIVUE_TSA(x) __attribute__((x))
#else
#define LUMIVUE_TSA(x)
#endif

#define CAPABILITY(x) LUMIVUE_TSA(capability(x))
#define SCOPED_CAPABILITY LUMIVUE_TSA(scoped_lockable)
#define GUARDED_BY(x) LUMIVUE_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) LUMIVUE_TSA(pt_guarded_by(x))
#define REQUIRES(...) LUMIVUE_TSA(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) LUMIVUE_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) LUMIVUE_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) LUMIVUE_TSA(release_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS LUMIVUE_TSA(no_thread_safety_analysis)

namespace lumivue {

class CAPABILITY("mutex") CMutex
{
public:
    CMutex() = default;
    CMutex(const CMutex &) = delete;
    CMutex &operator=(const CMutex &) = delete;

    void lock() ACQUIRE() { m_mtx.lock(); }
    void unlock() RELEASE() { m_mtx.unlock(); }
    // For CMutexLock only: what is locked through it the analysis does not see.
    std::mutex &Native() { return m_mtx; }

private:
    std::mutex m_mtx;
};

// Holds the mutex from its construction to its end, except between Unlock and Lock.
class SCOPED_CAPABILITY CMutexLock
{
public:
    explicit CMutexLock(CMutex &mtx) ACQUIRE(mtx) : m_lock(mtx.Native()) {}
    ~CMutexLock() RELEASE() {}
    CMutexLock(const CMutexLock &) = delete;
    CMutexLock &operator=(const CMutexLock &) = delete;

    void Unlock() RELEASE() { m_lock.unlock(); }
    void Lock() ACQUIRE() { m_lock.lock(); }
    // What a std::condition_variable waits on; held again whenever a wait returns.
    std::unique_lock<std::mutex> &Native() { return m_lock; }

private:
    std::unique_lock<std::mutex> m_lock;
};

} // namespace lumivue
