// The real RTSP server of the stream tests (tests/support/rtsp_server.py, GStreamer's RTSP
// server) as a child process of the test: started on 127.0.0.1 with a free port, stopped by the
// destructor. Kill() plays a server that dies, Freeze() (SIGSTOP) one that stops answering.
//
//   fixture::CRtspServer srv;
//   QVERIFY2(srv.Start({"--file", "/rec=" + strMp4, "--live", "/live:gop=50"}, &strErr), ...);
//   srv.Url("/rec")  ->  "rtsp://127.0.0.1:<port>/rec"
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace fixture {

class CRtspServer
{
public:
    CRtspServer() = default;
    ~CRtspServer();
    CRtspServer(const CRtspServer &) = delete;
    CRtspServer &operator=(const CRtspServer &) = delete;

    // Starts the server with the launcher's arguments and waits (up to 20 s) until it listens.
    bool Start(const QStringList &lstArgs, QString *pErr = nullptr);
    int Port() const { return m_nPort; }
    QString Url(const QString &strMount) const;
    qint64 Pid() const { return m_proc.processId(); }
    void Kill();     // SIGKILL, waits for its end
    void Freeze();   // SIGSTOP: the sockets stay open, nothing is answered or sent
    void Resume();   // SIGCONT
    void Stop();     // ends it (resuming a frozen one first)

    // Whether the launcher can run here: the system's python3 with GStreamer's RTSP server and
    // every element that the mounts of lstArgs (Start's arguments; none: every kind of mount)
    // need. The reason when not, naming each element missing and its mount.
    static bool Available(QString *pWhy, const QStringList &lstArgs = {});

private:
    QProcess m_proc;
    int m_nPort = 0;
    bool m_bFrozen = false;
};

} // namespace fixture
