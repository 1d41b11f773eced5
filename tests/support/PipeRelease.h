// A named pipe without a writer holds whoever opens it for reading (an open, an analysis, the
// playlist's thumbnail worker) for as long as a test wants; these let the readers go on: a writer
// comes and leaves without a byte, so each reader finds an empty file.
#pragma once

#include <QFile>
#include <QList>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace pipetest {

// One writer, once a reader is there (a writer that opens without blocking needs one already).
inline bool ReleasePipe(const QString &strPath, int nTimeoutMs = 15000)
{
    const QByteArray baPath = QFile::encodeName(strPath);
    return testwait::For([&] {
        const int fd = ::open(baPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }, nTimeoutMs);
}

// A writer that comes and goes every 10 ms, on a thread of its own, until destroyed: every reader
// finds the pipe empty, one after the other, also while the GUI thread waits for a worker (the
// main window's end waits for the thumbnail worker).
class PipePump
{
public:
    explicit PipePump(const QStringList &lstPaths)
    {
        for (const QString &strPath : lstPaths)
            m_lstPaths << QFile::encodeName(strPath);
        m_thread = std::thread([this] {
            while (!m_bStop.load()) {
                for (const QByteArray &baPath : std::as_const(m_lstPaths)) {
                    const int fd = ::open(baPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0)
                        ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    explicit PipePump(const QString &strPath) : PipePump(QStringList{strPath}) {}
    PipePump(const PipePump &) = delete;
    PipePump &operator=(const PipePump &) = delete;
    ~PipePump()
    {
        m_bStop = true;
        m_thread.join();
    }

private:
    QList<QByteArray> m_lstPaths;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

} // namespace pipetest
