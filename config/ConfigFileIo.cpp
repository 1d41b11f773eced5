#include "config/ConfigFileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace config_io {

namespace {

// A save's temporary file: ".<name>.tmp-" and the six letters and digits mkostemp puts in place
// of the X's. The clean-up at start removes nothing else, so that a file of the user's beside the
// settings (".PlayerConfig.xml.backup") stays whatever its name.
const QLatin1String kTempMark(".tmp-");
constexpr int kTempRandomChars = 6;

QString TempPrefix(const QFileInfo &info)
{
    return QLatin1Char('.') + info.fileName() + kTempMark;
}

bool IsSaveTemporaryName(const QString &strName, const QString &strPrefix)
{
    if (strName.size() != strPrefix.size() + kTempRandomChars || !strName.startsWith(strPrefix))
        return false;
    for (qsizetype i = strPrefix.size(); i < strName.size(); ++i) {
        const char16_t c = strName.at(i).unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

QString ErrnoText(int nErr)
{
    return QString::fromLocal8Bit(std::strerror(nErr));
}

bool WriteAll(int fd, const char *p, qint64 n, int *pnErr)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, size_t(n));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            *pnErr = w < 0 ? errno : ENOSPC;
            return false;
        }
        p += w;
        n -= w;
    }
    return true;
}

} // namespace

bool ReadConfigBytes(const QString &strPath, qint64 nMaxBytes, QByteArray *pbaOut, QString *pstrWhy)
{
    const QByteArray baPath = QFile::encodeName(strPath);
    // O_NONBLOCK: a pipe under the name must not hang the start; it is refused below anyway.
    const int fd = ::open(baPath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int nErr = errno;
        *pstrWhy = nErr == ENOENT ? QStringLiteral("no file")
            : nErr == ELOOP       ? QStringLiteral("a symbolic link; not read")
                                  : ErrnoText(nErr);
        return false;
    }
    struct stat st {};
    bool bOk = false;
    if (::fstat(fd, &st) != 0) {
        *pstrWhy = ErrnoText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        *pstrWhy = QStringLiteral("not a regular file");
    } else if (st.st_size > nMaxBytes) {
        *pstrWhy = QStringLiteral("larger than %1 bytes").arg(nMaxBytes);
    } else {
        QByteArray ba;
        ba.resize(qsizetype(st.st_size));
        qint64 nDone = 0;
        bOk = true;
        // Read to the end, also past the size taken above when the file grew meanwhile, up to the limit.
        for (;;) {
            if (nDone == ba.size()) {
                if (ba.size() > nMaxBytes) {
                    *pstrWhy = QStringLiteral("larger than %1 bytes").arg(nMaxBytes);
                    bOk = false;
                    break;
                }
                ba.resize(ba.size() + 4096);
            }
            const ssize_t n = ::read(fd, ba.data() + nDone, size_t(ba.size() - nDone));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                *pstrWhy = ErrnoText(errno);
                bOk = false;
                break;
            }
            if (n == 0)
                break;
            nDone += n;
        }
        if (bOk) {
            ba.truncate(qsizetype(nDone));
            *pbaOut = std::move(ba);
        }
    }
    ::close(fd);
    return bOk;
}

bool ReplaceFile(const QString &strPath, const QByteArray &baData, QString *pstrWhy)
{
    const QByteArray baPath = QFile::encodeName(strPath);
    struct stat st {};
    if (::lstat(baPath.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            *pstrWhy = QStringLiteral("a symbolic link; not written through");
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            *pstrWhy = QStringLiteral("not a regular file");
            return false;
        }
    } else if (errno != ENOENT) {
        *pstrWhy = ErrnoText(errno);
        return false;
    }

    const QFileInfo info(strPath);
    const QString strDir = info.absolutePath();
    QByteArray baTemp = QFile::encodeName(
        QDir(strDir).filePath(TempPrefix(info) + QString(kTempRandomChars, QLatin1Char('X'))));
    // mkostemp makes the file 0600 whatever the umask: the file holds the saved playlist.
    const int fd = ::mkostemp(baTemp.data(), O_CLOEXEC);
    if (fd < 0) {
        *pstrWhy = ErrnoText(errno);
        return false;
    }
    // Held until the close: the start-up clean-up of another process leaves a locked file alone.
    // A new file's lock never waits.
    ::flock(fd, LOCK_EX);
    int nErr = 0;
    bool bOk = WriteAll(fd, baData.constData(), baData.size(), &nErr);
    // A full disk may show only here (delayed allocation, network file systems).
    if (bOk && ::fsync(fd) != 0) {
        nErr = errno;
        bOk = false;
    }
    if (::close(fd) != 0 && bOk) {
        nErr = errno;
        bOk = false;
    }
    if (bOk && ::rename(baTemp.constData(), baPath.constData()) != 0) {
        nErr = errno;
        bOk = false;
    }
    if (!bOk) {
        ::unlink(baTemp.constData());
        *pstrWhy = ErrnoText(nErr);
        return false;
    }
    // The rename itself reaches the disk with the folder; the new file is in place either way.
    const int fdDir = ::open(QFile::encodeName(strDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir >= 0) {
        ::fsync(fdDir);
        ::close(fdDir);
    }
    return true;
}

int RemoveStaleTemporaries(const QString &strPath)
{
    const QFileInfo info(strPath);
    const QString strPrefix = TempPrefix(info);
    const QDir dir(info.absolutePath());
    int nRemoved = 0;
    const QStringList lstNames = dir.entryList({strPrefix + QLatin1Char('*')},
                                               QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &strName : lstNames) {
        if (!IsSaveTemporaryName(strName, strPrefix))
            continue;
        const QByteArray baTemp = QFile::encodeName(dir.filePath(strName));
        const int fd = ::open(baTemp.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat stOpened {}, stNamed {};
        // The name must still be the file locked: a save may have renamed it in the meantime.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &stOpened) == 0 && S_ISREG(stOpened.st_mode)
            && ::lstat(baTemp.constData(), &stNamed) == 0 && stNamed.st_ino == stOpened.st_ino
            && stNamed.st_dev == stOpened.st_dev && ::unlink(baTemp.constData()) == 0)
            ++nRemoved;
        ::close(fd);
    }
    return nRemoved;
}

} // namespace config_io
