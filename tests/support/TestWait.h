// Every wait in a test is a condition with a deadline, and every deadline grows with one factor:
// a slow, small or busy machine (or a sanitizer build) makes the program slower, not wrong, so it
// must not turn a passing test into a failing one. A wait still ends as soon as its condition
// holds; only a failing check waits longer.
//
//   testwait::Ms(n)            n milliseconds grown by the factor: hand it to QSignalSpy::wait,
//                              QThread::wait, QProcess::waitFor..., QDeadlineTimer
//   testwait::For(fn, n)       QTest::qWaitFor with the grown deadline (events processed)
//   testwait::ForNoEvents(fn, n)  the same for a thread without an event loop (polls every 5 ms)
//   testwait::Settle(n)        processes events for the grown time: "nothing happens meanwhile"
//   QTRY_* (every form)        grown too: add_lumivue_test includes this header in every test
//
// The factor is LUMIVUE_TEST_TIME_SCALE when that is set to a positive number; else it comes from
// the cores this process may run on, the sanitizer it was built with and the load of the machine
// when the test started (see TestWait.cpp). No test asserts how long something took: speed is the
// benchmarks' business.
#pragma once

#include <QTest>

#include <chrono>
#include <thread>

namespace testwait {

// The factor (>= 1 unless LUMIVUE_TEST_TIME_SCALE asks for less), read once per process.
double Scale();
// The default factor for a machine: cores usable, sanitizer (0 none, 1 address/undefined,
// 2 thread), load average per usable core.
double DefaultScale(int nCores, int nSanitizer, double fLoadPerCore);

// nMs grown by the factor; at least 1 ms for any positive nMs.
int Ms(int nMs);

template<typename Fn>
[[nodiscard]] bool For(Fn &&fnDone, int nMs)
{
    return QTest::qWaitFor(std::forward<Fn>(fnDone), Ms(nMs));
}

template<typename Fn>
[[nodiscard]] bool ForNoEvents(Fn &&fnDone, int nMs)
{
    const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms(nMs));
    for (;;) {
        if (fnDone())
            return true;
        if (std::chrono::steady_clock::now() >= tGiveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Settle(int nMs);

} // namespace testwait

// QtTest's QTRY_* forms all reach their deadline through QTRY_IMPL; the deadline is grown here, once
// for every form and every test, so that a test needs no change for it. The loop and the "increase
// the time-out" report stay QtTest's own.
#if !defined(QTRY_IMPL) || !defined(QTRY_LOOP_IMPL) || !defined(QTRY_TIMEOUT_DEBUG_IMPL)
#error "QtTest's QTRY_IMPL changed: grow the QTRY_* deadlines another way"
#endif
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                                                                   \
    const int qt_test_timeoutValue = testwait::Ms(timeout);                                        \
    const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50;       \
    { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) }                                   \
    QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)
