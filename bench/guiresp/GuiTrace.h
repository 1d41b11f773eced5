// A debug aid of the GUI-responsiveness bench, off unless LUMIVUE_GUIRESP_TRACE is set: while on,
// every event the GUI thread handles is noted (receiver, type, wall time, the thread's CPU time
// and its time waiting to run), with the pulse's ticks; at the end the four largest gaps between
// ticks are printed to stderr with the events inside them. Wall time well above CPU time with
// little run-queue wait is time the thread was blocked (a lock, a memory call), to be looked at
// with a profiler: LUMIVUE_GUIRESP_TRACE=N (N > 1) waits N ms first, for one to attach.
#pragma once

#include <QApplication>

namespace guitrace {

class CTraceApp : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *pReceiver, QEvent *pEvent) override;
};

// Starts noting (when asked for); prints the GUI thread's id and the clock it starts at.
void Begin();
// One tick of the pulse.
void Tick();
// Stops noting and prints the largest gaps.
void End();

} // namespace guitrace
