#include "tests/support/TestWait.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <sched.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define LUMIVUE_TEST_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define LUMIVUE_TEST_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LUMIVUE_TEST_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define LUMIVUE_TEST_TSAN 1
#endif

namespace testwait {

namespace {

// taskset and cgroup limits show in the affinity mask, not in the count of online cores.
int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

// The one-minute load average over the cores this process may run on: above 1 there is more
// runnable work than those cores, and each of our threads waits its turn. The load is the whole
// machine's (the kernel keeps none per core), so a run pinned to two cores beside two busy loops
// on them counts as busy. On a big machine whose other cores are idle the machine's load over the
// usable ones overstates: that only grows the deadlines, which the clamp to 3 bounds.
double LoadPerCore()
{
    double fLoad = 0;
    if (FILE *pFile = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(pFile, "%lf", &fLoad) != 1)
            fLoad = 0;
        std::fclose(pFile);
    }
    return fLoad / double(UsableCores());
}

int BuiltSanitizer()
{
#if defined(LUMIVUE_TEST_TSAN)
    return 2;
#elif defined(LUMIVUE_TEST_ASAN)
    return 1;
#else
    return 0;
#endif
}

double ReadScale()
{
    const double fDefault = DefaultScale(UsableCores(), BuiltSanitizer(), LoadPerCore());
    const QByteArray baEnv = qgetenv("LUMIVUE_TEST_TIME_SCALE").trimmed();
    if (baEnv.isEmpty())
        return fDefault;
    bool bOk = false;
    const double fEnv = baEnv.toDouble(&bOk);
    if (bOk && std::isfinite(fEnv) && fEnv > 0)
        return fEnv;
    std::fprintf(stderr, "LUMIVUE_TEST_TIME_SCALE=\"%s\" is not a positive number; using %.2f\n",
                 baEnv.constData(), fDefault);
    return fDefault;
}

} // namespace

double DefaultScale(int nCores, int nSanitizer, double fLoadPerCore)
{
    // The deadlines were chosen on four or more idle cores without a sanitizer.
    const double fCores = std::max(1.0, 4.0 / double(std::max(1, nCores)));
    const double fSanitizer = nSanitizer == 2 ? 5.0 : nSanitizer == 1 ? 2.0 : 1.0;
    // Capped: past three runnable threads per core a deadline is no longer what fails.
    const double fLoad = std::clamp(fLoadPerCore, 1.0, 3.0);
    return fCores * fSanitizer * fLoad;
}

double Scale()
{
    static const double s_fScale = ReadScale();
    return s_fScale;
}

int Ms(int nMs)
{
    if (nMs <= 0)
        return nMs;
    const double fMs = std::ceil(double(nMs) * Scale());
    return fMs >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : std::max(1, int(fMs));
}

void Settle(int nMs)
{
    QTest::qWait(Ms(nMs));
}

} // namespace testwait
