#include "app/QuitSignals.h"

#include "app/CLumivueDlg.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Written by the handler, read by the notifier on the GUI thread: a handler may do nothing but
// async-signal-safe calls, so the window is reached through the event loop.
int s_nWriteFd = -1;

void OnQuitSignal(int nSignal)
{
    const int nSavedErrno = errno;
    const char ch = char(nSignal);
    if (s_nWriteFd >= 0)
        (void)::write(s_nWriteFd, &ch, 1);
    errno = nSavedErrno;
}

} // namespace

bool CQuitSignals::Install(CLumivueDlg *pDlg)
{
    if (s_nWriteFd >= 0 || !pDlg)
        return s_nWriteFd >= 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return false;
    s_nWriteFd = fds[0];
    // Parented to the application: it outlives the window's event loop and goes with the process.
    auto *pSignals = new CQuitSignals(pDlg, fds[1]);
    pSignals->setParent(qApp);
    struct sigaction act {};
    act.sa_handler = OnQuitSignal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &act, nullptr) == 0 && ::sigaction(SIGINT, &act, nullptr) == 0;
}

CQuitSignals::CQuitSignals(CLumivueDlg *pDlg, int nReadFd)
    : m_pDlg(pDlg)
    , m_nReadFd(nReadFd)
{
    m_pNotifier = new QSocketNotifier(nReadFd, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CQuitSignals::On_SignalArrived);
}

void CQuitSignals::On_SignalArrived()
{
    char buf[16];
    while (::read(m_nReadFd, buf, sizeof buf) > 0) {
    }
    // A modal dialog runs its own loop: it is closed first (as its Cancel would), then the window
    // closes once that loop has unwound, so the program ends instead of waiting behind the dialog.
    // A dialog that the exit itself shows (a save that failed) is closed by the next signal.
    while (QWidget *pModal = QApplication::activeModalWidget()) {
        if (!pModal->close())
            break;
    }
    QPointer<CLumivueDlg> pDlg = m_pDlg;
    QMetaObject::invokeMethod(this, [pDlg] {
        if (pDlg)
            pDlg->On_Exit();
    }, Qt::QueuedConnection);
}
