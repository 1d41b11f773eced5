// Holds every open of a recording's path on a worker (a window's open, an entry's check, the
// playlist's thumbnail worker, the synchronous start's analysis, a tool's measuring) for as long
// as a test wants, the way a file on a hung network folder holds them: the open waits at the
// start, before the libraries read anything. Released, the waiting opens and every later one go
// on and read the file as it is (an empty file here: the open fails).
#pragma once

#include "playback/CPlayHelper.h"
#include "tests/support/TestWait.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <condition_variable>
#include <mutex>

namespace opengate {

namespace detail {

struct State
{
    std::mutex mutex;
    std::condition_variable cv;
    QSet<QByteArray> setHeld;
    QHash<QByteArray, int> mapWaiting;
};

inline State &Gate()
{
    static State s;
    return s;
}

inline QByteArray Key(const QString &strPath)
{
    return QFile::encodeName(QDir::toNativeSeparators(strPath));
}

inline void Wait(const QByteArray &baPath)
{
    State &s = Gate();
    std::unique_lock lock(s.mutex);
    if (!s.setHeld.contains(baPath))
        return;
    ++s.mapWaiting[baPath];
    s.cv.wait(lock, [&] { return !s.setHeld.contains(baPath); });
    --s.mapWaiting[baPath];
}

} // namespace detail

// Opens of strPath wait from now on, until released.
inline void Hold(const QString &strPath)
{
    CPlayHelper::SetOpenGateFn(&detail::Wait);
    detail::State &s = detail::Gate();
    std::lock_guard lock(s.mutex);
    s.setHeld.insert(detail::Key(strPath));
}

// An empty regular file held at strPath.
inline bool MakeHeld(const QString &strPath)
{
    QFile f(strPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.close();
    Hold(strPath);
    return true;
}

// How many opens wait at strPath now.
inline int Waiting(const QString &strPath)
{
    detail::State &s = detail::Gate();
    std::lock_guard lock(s.mutex);
    return s.mapWaiting.value(detail::Key(strPath));
}

// Lets strPath go, once an open waits there (false when none came within the time).
inline bool Release(const QString &strPath, int nTimeoutMs = 15000)
{
    if (!testwait::For([&] { return Waiting(strPath) > 0; }, nTimeoutMs))
        return false;
    detail::State &s = detail::Gate();
    {
        std::lock_guard lock(s.mutex);
        s.setHeld.remove(detail::Key(strPath));
    }
    s.cv.notify_all();
    return true;
}

// Lets the paths go whether or not anything waits there.
inline void ReleaseAll(const QStringList &lstPaths)
{
    detail::State &s = detail::Gate();
    {
        std::lock_guard lock(s.mutex);
        for (const QString &strPath : lstPaths)
            s.setHeld.remove(detail::Key(strPath));
    }
    s.cv.notify_all();
}

} // namespace opengate
