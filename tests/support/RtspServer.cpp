/*
 * Runs the Python RTSP launcher as a child process and turns what it prints into a port and URLs
 * for the tests. Start() passes port 0 and waits for a READY line carrying the port that was
 * taken; Url() then builds addresses from that port. Available() asks the same launcher with
 * --check in a separate short-lived process. Freeze() and Resume() share a flag with Stop(),
 * because a stopped process has to be continued before it can end on request.
 */
#include "tests/support/RtspServer.h"

#include "tests/support/TestWait.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <csignal>

namespace fixture {

namespace {

// python3-gi belongs to the system's interpreter, not to one a user put first on PATH.
QString Python()
{
    return QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3");
}

QString Launcher()
{
    return QStringLiteral(LUMIVUE_SOURCE_DIR "/tests/support/rtsp_server.py");
}

} // namespace

CRtspServer::~CRtspServer()
{
    Stop();
}

bool CRtspServer::Available(QString *pWhy, const QStringList &lstArgs)
{
    QProcess p;
    p.start(Python(), QStringList{Launcher(), "--check"} + lstArgs);
    if (!p.waitForFinished(testwait::Ms(30000)) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (pWhy)
            *pWhy = "GStreamer's RTSP server for python3 is not installed (scripts/install-deps.sh installs it): " +
                    QString::fromUtf8(p.readAllStandardError()).trimmed();
        return false;
    }
    // One "ELEMENT MOUNT" a line.
    QStringList lstMissing;
    // Exit code 0 with lines on stdout still means missing elements: "abc /live" is reported as
    // "abc (/live)", and a line without a space is kept whole.
    for (const QString &strLine : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const qsizetype nSpace = strLine.indexOf(' ');
        lstMissing << (nSpace < 0 ? strLine : strLine.left(nSpace) + " (" + strLine.mid(nSpace + 1).trimmed() + ")");
    }
    if (!lstMissing.isEmpty()) {
        if (pWhy)
            *pWhy = "GStreamer elements not installed: " + lstMissing.join(", ") +
                    " (scripts/install-deps.sh installs the plugins that hold them)";
        return false;
    }
    return true;
}

bool CRtspServer::Start(const QStringList &lstArgs, QString *pErr)
{
    Stop();
    m_proc.setProcessChannelMode(QProcess::SeparateChannels);
    m_proc.start(Python(), QStringList{Launcher(), "--host", "127.0.0.1", "--port", "0"} + lstArgs);
    if (!m_proc.waitForStarted(testwait::Ms(10000))) {
        if (pErr)
            *pErr = "the RTSP server did not start: " + m_proc.errorString();
        return false;
    }
    QByteArray baOut;
    QDeadlineTimer deadline(testwait::Ms(20000));
    while (!deadline.hasExpired() && m_proc.state() == QProcess::Running) {
        m_proc.waitForReadyRead(testwait::Ms(200));
        baOut += m_proc.readAllStandardOutput();
        // Output piles up in baOut because the line may arrive in pieces, so the port is read only
        // once its newline is there. For "READY 8554\n" nReady is 0 and nEol 10, so mid(6, 4)
        // gives 8554.
        const int nReady = baOut.indexOf("READY ");
        const int nEol = nReady >= 0 ? baOut.indexOf('\n', nReady) : -1;
        if (nEol > nReady) {
            m_nPort = baOut.mid(nReady + 6, nEol - nReady - 6).trimmed().toInt();
            if (m_nPort > 0)
                return true;
        }
    }
    if (pErr)
        *pErr = "the RTSP server did not get ready: " + QString::fromUtf8(m_proc.readAllStandardError());
    Stop();
    return false;
}

QString CRtspServer::Url(const QString &strMount) const
{
    return QString("rtsp://127.0.0.1:%1%2").arg(m_nPort).arg(strMount);
}

void CRtspServer::Kill()
{
    if (m_proc.state() == QProcess::NotRunning)
        return;
    // SIGKILL also ends a frozen process, so no Resume() is needed here. The port is kept, and
    // Url() still names the dead server's address.
    m_proc.kill();
    m_proc.waitForFinished(testwait::Ms(10000));
    m_bFrozen = false;
}

void CRtspServer::Freeze()
{
    if (m_proc.state() == QProcess::Running && ::kill(pid_t(m_proc.processId()), SIGSTOP) == 0)
        m_bFrozen = true;
}

void CRtspServer::Resume()
{
    if (m_bFrozen && m_proc.state() == QProcess::Running)
        ::kill(pid_t(m_proc.processId()), SIGCONT);
    m_bFrozen = false;
}

void CRtspServer::Stop()
{
    if (m_proc.state() == QProcess::NotRunning)
        return;
    // SIGTERM stays pending on a stopped process; without this the wait below would run out and
    // end in kill().
    Resume();
    m_proc.terminate();
    if (!m_proc.waitForFinished(testwait::Ms(5000))) {
        m_proc.kill();
        m_proc.waitForFinished(testwait::Ms(5000));
    }
    m_nPort = 0;
}

} // namespace fixture
