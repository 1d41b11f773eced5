// GStreamer's RTSP server on loopback (tests/support/rtsp_server.py), started and stopped by the
// test: the port it took, its URLs, and freezing it to play a camera that stops answering.
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/types.h>

namespace mainwndtest {

class RtspTestServer
{
public:
    RtspTestServer() = default;
    RtspTestServer(const RtspTestServer &) = delete;
    RtspTestServer &operator=(const RtspTestServer &) = delete;
    ~RtspTestServer() { Stop(); }

    // Arguments as rtsp_server.py takes them ("--file", "/rec=PATH", "--live", "/live:gop=50").
    bool Start(const QStringList &lstArgs)
    {
        m_proc.setProgram(QStringLiteral("/usr/bin/python3"));
        m_proc.setArguments(QStringList{QStringLiteral(LUMIVUE_SOURCE_DIR "/tests/support/rtsp_server.py")} + lstArgs);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start();
        if (!m_proc.waitForStarted(15000))
            return false;
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            while (m_proc.canReadLine()) {
                const QString strLine = QString::fromUtf8(m_proc.readLine()).trimmed();
                if (strLine.startsWith(QLatin1String("READY "))) {
                    m_nPort = strLine.mid(6).toInt();
                    return m_nPort > 0;
                }
            }
            if (m_proc.state() != QProcess::Running || !m_proc.waitForReadyRead(int(deadline.remainingTime())))
                break;
        }
        return false;
    }
    void Stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        Resume();
        m_proc.closeWriteChannel();   // the server ends when its standard input closes
        m_proc.terminate();
        if (!m_proc.waitForFinished(10000)) {
            m_proc.kill();
            m_proc.waitForFinished(10000);
        }
    }
    // The server stops answering (SIGSTOP) and goes on (SIGCONT).
    void Freeze() { Signal(SIGSTOP); }
    void Resume() { Signal(SIGCONT); }
    int Port() const { return m_nPort; }
    QString Url(const QString &strMount) const { return QStringLiteral("rtsp://127.0.0.1:%1%2").arg(m_nPort).arg(strMount); }

private:
    void Signal(int nSignal)
    {
        if (m_proc.state() == QProcess::Running)
            ::kill(pid_t(m_proc.processId()), nSignal);
    }
    QProcess m_proc;
    int m_nPort = 0;
};

} // namespace mainwndtest
