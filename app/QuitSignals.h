// The ends the system asks for: SIGTERM (kill, a desktop logout, a script that is done) and SIGINT
// (Ctrl+C in a terminal) end the program the way its Exit does, settings saved.
#pragma once

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class CLumivueDlg;

class CQuitSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers; they stay for the process's life (a later Install does nothing).
    // Before the first library that may take the signals for itself (the sound library does,
    // unless its own handlers are switched off).
    static bool Install(CLumivueDlg *pDlg);

private:
    explicit CQuitSignals(CLumivueDlg *pDlg, int nReadFd);
    void On_SignalArrived();

    QPointer<CLumivueDlg> m_pDlg;
    QSocketNotifier *m_pNotifier = nullptr;
    int m_nReadFd = -1;
};
