#include "common/CWorkerPool.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

// What the tasks use: it outlives the pool object when tasks still run at the program's end.
struct CWorkerPool::Core
{
    QThreadPool threads;
    std::array<std::atomic<int>, kKinds> anInFlight{};
    QMutex mutexLent;   // guards nLent and the pool's maximum, which follows it
    const int nMaxThreads;
    int nLent = 0;
    Core *pNextLeft = nullptr;
    explicit Core(int nMax) : nMaxThreads(nMax) {}
};

// The cores of pools whose tasks still ran at the end, kept reachable (nothing destroys this
// list) so that they count as the process's, not as lost.
std::atomic<CWorkerPool::Core *> CWorkerPool::s_pLeftCores{nullptr};

int CExitBound::RemainingMs()
{
    std::call_once(m_once, [this] { m_tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nWaitMs); });
    const auto tLeft = std::chrono::duration_cast<std::chrono::milliseconds>(m_tEnd - std::chrono::steady_clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(0, tLeft.count()));
}

namespace {
int KindIndex(int nKind)
{
    return std::clamp(nKind, 0, CWorkerPool::kKinds - 1);
}
} // namespace

CWorkerPool::CWorkerPool(int nMaxThreads, int nExitWaitMs, int nExpiryMs)
    : CWorkerPool(nMaxThreads, nExitWaitMs, nullptr, nExpiryMs)
{
}

CWorkerPool::CWorkerPool(int nMaxThreads, CExitBound &exitBound, int nExpiryMs)
    : CWorkerPool(nMaxThreads, 0, &exitBound, nExpiryMs)
{
}

CWorkerPool::CWorkerPool(int nMaxThreads, int nExitWaitMs, CExitBound *pExitBound, int nExpiryMs)
    : m_pCore(new Core(std::max(1, nMaxThreads))), m_nExitWaitMs(nExitWaitMs), m_pExitBound(pExitBound)
{
    m_pCore->threads.setMaxThreadCount(m_pCore->nMaxThreads);
    m_pCore->threads.setExpiryTimeout(nExpiryMs);
}

CWorkerPool::~CWorkerPool()
{
    const int nWaitMs = m_pExitBound ? m_pExitBound->RemainingMs() : m_nExitWaitMs;
    // A QThreadPool's own end waits for ever: it is deleted only once nothing runs on it.
    if (m_pCore->threads.waitForDone(nWaitMs < 0 ? -1 : nWaitMs)) {
        delete m_pCore;
        return;
    }
    m_pCore->pNextLeft = s_pLeftCores.load();
    while (!s_pLeftCores.compare_exchange_weak(m_pCore->pNextLeft, m_pCore)) {
    }
}

void CWorkerPool::Start(int nKind, std::function<void()> fnTask)
{
    Core *pCore = m_pCore;
    const int nIndex = KindIndex(nKind);
    ++pCore->anInFlight[size_t(nIndex)];
    pCore->threads.start([pCore, nIndex, fnTask = std::move(fnTask)] {
        fnTask();
        --pCore->anInFlight[size_t(nIndex)];
    });
}

int CWorkerPool::InFlight(int nKind) const
{
    return m_pCore->anInFlight[size_t(KindIndex(nKind))].load();
}

int CWorkerPool::InFlight() const
{
    int n = 0;
    for (const std::atomic<int> &nKind : m_pCore->anInFlight)
        n += nKind.load();
    return n;
}

int CWorkerPool::MaxThreads() const
{
    return m_pCore->threads.maxThreadCount();
}

void CWorkerPool::LendThread()
{
    QMutexLocker lock(&m_pCore->mutexLent);
    ++m_pCore->nLent;
    m_pCore->threads.setMaxThreadCount(m_pCore->nMaxThreads + m_pCore->nLent);
}

void CWorkerPool::ReturnThread()
{
    QMutexLocker lock(&m_pCore->mutexLent);
    m_pCore->nLent = std::max(0, m_pCore->nLent - 1);
    m_pCore->threads.setMaxThreadCount(m_pCore->nMaxThreads + m_pCore->nLent);
}

void CWorkerPool::PrestartThreads(int nTasks)
{
    // Tasks that each hold a thread until all are in, so no two share one. They are no work of
    // the pool's owner: not counted in flight.
    struct Gate
    {
        QMutex mutex;
        QWaitCondition cond;
        int nIn = 0;
    };
    QThreadPool &pool = m_pCore->threads;
    const int n = std::min(nTasks, pool.maxThreadCount() - pool.activeThreadCount());
    if (n <= 0)
        return;
    auto pGate = std::make_shared<Gate>();
    for (int i = 0; i < n; ++i) {
        pool.start([pGate, n] {
            QMutexLocker lock(&pGate->mutex);
            ++pGate->nIn;
            pGate->cond.wakeAll();
            // Bounded: a thread the pool cannot give (other work took it) ends the wait for all.
            const QDeadlineTimer deadline(1000);
            while (pGate->nIn < n)
                if (!pGate->cond.wait(&pGate->mutex, deadline))
                    break;
        });
    }
}
