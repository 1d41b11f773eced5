/*
 * Records how long Qt events take in the GUI application and prints those that overlap the four
 * longest gaps between ticks. Begin switches recording on if the environment asks for it, notify
 * stores the events, Tick stamps the moments between which gaps are measured, and End switches off
 * and prints. They share plain globals without a lock, and the CPU and wait counters are those of
 * the calling thread.
 */
#include "bench/guiresp/GuiTrace.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace guitrace {
namespace {

// Times are in nanoseconds, nStart counted from the start of g_clock. nDur includes events
// delivered inside this one; nDepth is 0 for an event not nested in another.
struct Event
{
    qint64 nStart, nDur, nCpu, nWait;
    int nDepth, nType;
    QByteArray baWho;
};

QElapsedTimer g_clock;
bool g_bOn = false;
int g_nDepth = 0;
std::vector<Event> g_vecEvents;
std::vector<qint64> g_vecTicks;

qint64 ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The time this thread was runnable but not running, from the scheduler's counters.
qint64 ThreadRunWaitNs()
{
    // Opened once and kept, so it stays bound to the thread that called first; the rewind makes
    // each call read fresh counters. Any failure gives 0, which prints as no waiting.
    static FILE *pf = std::fopen("/proc/thread-self/schedstat", "r");
    if (!pf)
        return 0;
    std::rewind(pf);
    long long nRun = 0, nWait = 0;
    char szBuf[128];
    if (!std::fgets(szBuf, sizeof szBuf, pf) || std::sscanf(szBuf, "%lld %lld", &nRun, &nWait) != 2)
        return 0;
    return nWait;
}

} // namespace

bool CTraceApp::notify(QObject *pReceiver, QEvent *pEvent)
{
    // Depths 0 to 2 are recorded, deeper events just pass through. The depth is counted even while
    // tracing is off, so it stays right when Begin or End runs inside a handler.
    if (!g_bOn || g_nDepth > 2) {
        ++g_nDepth;
        const bool b = QApplication::notify(pReceiver, pEvent);
        --g_nDepth;
        return b;
    }
    const qint64 n0 = g_clock.nsecsElapsed();
    const qint64 nCpu0 = ThreadCpuNs();
    const qint64 nWait0 = ThreadRunWaitNs();
    const int nType = int(pEvent->type());
    // Name and type are read before delivery, because the handler may delete the receiver.
    QByteArray baWho = pReceiver->metaObject()->className();
    if (!pReceiver->objectName().isEmpty())
        baWho += "/" + pReceiver->objectName().toLatin1();
    const int nDepth = g_nDepth++;
    const bool b = QApplication::notify(pReceiver, pEvent);
    --g_nDepth;
    const qint64 nDur = g_clock.nsecsElapsed() - n0;
    // Every event of the loop itself; nested ones (a paint inside an expose) when they count.
    if (nDepth == 0 || nDur > 1000000)
        g_vecEvents.push_back({n0, nDur, ThreadCpuNs() - nCpu0, ThreadRunWaitNs() - nWait0, nDepth, nType, baWho});
    return b;
}

void Begin()
{
    // Unset or 0 means no trace, 1 starts at once, and a larger value first runs the event loop
    // for about that many milliseconds.
    const int nAsk = qEnvironmentVariableIntValue("LUMIVUE_GUIRESP_TRACE");
    if (nAsk == 0)
        return;
    g_clock.start();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::fprintf(stderr, "  trace: GUI thread %d, monotonic clock %.1f ms\n", int(gettid()),
                 double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6);
    if (nAsk > 1) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < nAsk)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    g_vecEvents.clear();
    g_vecTicks = {g_clock.nsecsElapsed()};
    g_bOn = true;
}

void Tick()
{
    if (g_bOn)
        g_vecTicks.push_back(g_clock.nsecsElapsed());
}

void End()
{
    if (!g_bOn)
        return;
    g_bOn = false;
    // A closing tick, so the time since the last Tick counts as a gap too.
    g_vecTicks.push_back(g_clock.nsecsElapsed());
    std::vector<std::pair<qint64, size_t>> vecGaps;
    for (size_t i = 1; i < g_vecTicks.size(); ++i)
        vecGaps.emplace_back(g_vecTicks[i] - g_vecTicks[i - 1], i);
    std::sort(vecGaps.rbegin(), vecGaps.rend());
    const double dBaseMs = double(g_clock.msecsSinceReference());
    for (size_t g = 0; g < std::min<size_t>(4, vecGaps.size()); ++g) {
        const qint64 nFrom = g_vecTicks[vecGaps[g].second - 1], nTo = g_vecTicks[vecGaps[g].second];
        std::fprintf(stderr, "  trace gap %.1f ms at monotonic %.1f ms\n", double(nTo - nFrom) / 1e6,
                     dBaseMs + double(nFrom) / 1e6);
        qint64 nSum = 0;
        for (const Event &e : g_vecEvents) {
            // Keeps events that only partly overlap the gap; one that began 10 ms before it prints
            // as -10.0.
            if (e.nStart + e.nDur < nFrom || e.nStart > nTo)
                continue;
            // Nested events are left out, as their time is already within the outer one's.
            if (e.nDepth == 0)
                nSum += e.nDur;
            if (e.nDur > 300000 || e.nDepth == 0)
                std::fprintf(stderr, "    %*s+%.1f %6.2f ms (cpu %6.2f, run queue %6.2f) type %d %s\n", e.nDepth * 2, "",
                             double(e.nStart - nFrom) / 1e6, double(e.nDur) / 1e6, double(e.nCpu) / 1e6,
                             double(e.nWait) / 1e6, e.nType, e.baWho.constData());
        }
        std::fprintf(stderr, "    events of the loop: %.1f ms of the gap\n", double(nSum) / 1e6);
    }
}

} // namespace guitrace
