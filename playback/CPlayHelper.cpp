// CPlayHelper: recordings, files and folders, the file manager, code pages.
#include "playback/CPlayHelper.h"

#include "engine/analysis/include/Sondrix.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QCoreApplication>
#include <QDBusError>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QStringEncoder>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <tuple>
#include <sys/stat.h>
#include <sys/statvfs.h>

static_assert(sizeof(KESTRA_SYSTEM_TIME) == sizeof(SONDRIX_SYSTEM_TIME),
              "the analysis record holds KESTRA_SYSTEM_TIME as it is");

namespace {

constexpr int kMaxKeyChars = 16;
constexpr int kKeyBlockBytes = 16;
constexpr int kMaxSyncFiles = 16;
// The file manager answers at once or not at all; a missing one must not hang the GUI thread.
constexpr int kFileManagerTimeoutMs = 3000;

// Paths become bytes for the engine libraries as UTF-8, the way the platform names files.
QByteArray PathBytes(const QString &strPath)
{
    return QFile::encodeName(QDir::toNativeSeparators(strPath));
}

std::atomic<CPlayHelper::OpenGateFn> g_pfnOpenGate{nullptr};

} // namespace

void CPlayHelper::SetOpenGateFn(OpenGateFn fn)
{
    g_pfnOpenGate = fn;
}

bool CPlayHelper::IsRecordingPath(const QByteArray &baPath)
{
    if (const OpenGateFn fn = g_pfnOpenGate.load())
        fn(baPath);
    // A pipe without a writer, or a device, would hold the reader for ever.
    struct stat st {};
    return ::stat(baPath.constData(), &st) != 0 || S_ISREG(st.st_mode);
}

bool CPlayHelper::GetFileTimeRange(QString strPath, KESTRA_SYSTEM_TIME *pRange)
{
    if (!pRange || !IsRecordingPath(PathBytes(strPath)))
        return false;
    const int nHandle = SONDRIX_CreateHandle();
    if (nHandle == -1)
        return false;
    SONDRIX_FILE_INFO info;
    std::memset(&info, 0, sizeof info);
    const int nResult = SONDRIX_AnalyzeFile(nHandle, PathBytes(strPath).constData(), &info);
    SONDRIX_DestroyHandle(nHandle);
    if (nResult < 0)
        return false;
    std::memcpy(&pRange[0], &info.stStart, sizeof(KESTRA_SYSTEM_TIME));
    std::memcpy(&pRange[1], &info.stEnd, sizeof(KESTRA_SYSTEM_TIME));
    return true;
}

bool CPlayHelper::IsFileEncrypted(QString strPath, bool *pbEncrypted)
{
    if (strPath.isEmpty() || !pbEncrypted || !IsRecordingPath(PathBytes(strPath)))
        return false;
    const int nHandle = SONDRIX_CreateHandle();
    if (nHandle == 0)
        return false;
    SONDRIX_FILE_INFO_EX info;
    std::memset(&info, 0, sizeof info);
    const int nResult = SONDRIX_AnalyzeFileEX(nHandle, PathBytes(strPath).constData(), &info);
    *pbEncrypted = info.dwEncryptType == SONDRIX_ENCRYPT_CENC;
    SONDRIX_DestroyHandle(nHandle);
    return nResult == 0;
}

bool CPlayHelper::IsFilePlayable(QString strPath)
{
    if (strPath.isEmpty() || !IsRecordingPath(PathBytes(strPath)))
        return false;
    int nPort = -1;
    if (Kestra_GetPort(&nPort) != 1)
        return false;
    const bool bOpened = Kestra_OpenFile(nPort, PathBytes(strPath).constData()) == 1;
    Kestra_CloseFile(nPort);
    Kestra_FreePort(nPort);
    return bOpened;
}

bool CPlayHelper::IsFileExist(QString strPath, bool *pbExist)
{
    if (strPath.isEmpty() || !pbExist)
        return false;
    *pbExist = QFile::exists(strPath);
    return true;
}

bool CPlayHelper::GetFileSize(QString strPath, quint64 *pnSize)
{
    if (strPath.isEmpty() || !pnSize)
        return false;
    // Asked of the file system, not by opening the file: the open of a pipe without a writer
    // never returns, and the playlist's end waits for the worker that asks.
    const QFileInfo fi(QDir::toNativeSeparators(strPath));
    if (!fi.exists())
        return false;
    *pnSize = quint64(fi.size());
    return true;
}

QString CPlayHelper::GetFileName(QString strPath)
{
    if (strPath.isEmpty())
        return QString();
    return QFileInfo(strPath).fileName();
}

QString CPlayHelper::GetFileDir(QString strPath)
{
    const QString strNative = QDir::toNativeSeparators(strPath);
    const int nLast = strNative.lastIndexOf(QDir::separator());
    return nLast < 0 ? QString() : strNative.left(nLast + 1);
}

QString CPlayHelper::JoinPath(QString strDir, QString strName)
{
    if (strDir.isEmpty() || strName.isEmpty())
        return QString();
    QString strJoined = QDir::toNativeSeparators(strDir);
    if (!strJoined.endsWith(QDir::separator()))
        strJoined += QDir::separator();
    return strJoined + strName;
}

namespace {
std::atomic<CPlayHelper::FreeSpaceProbe> g_pfnFreeSpaceProbe{nullptr};
}

void CPlayHelper::SetFreeSpaceProbe(FreeSpaceProbe pfnProbe)
{
    g_pfnFreeSpaceProbe = pfnProbe;
}

bool CPlayHelper::GetDiskFreeSpace(QString strPath, quint64 *pnFree)
{
    if (strPath.isEmpty() || !pnFree)
        return false;
    if (const FreeSpaceProbe pfnProbe = g_pfnFreeSpaceProbe.load())
        return pfnProbe(strPath, pnFree);
    // The output of a clip or conversion may name a folder that is made only when writing starts:
    // its file system is that of the nearest folder above it that exists.
    QString strProbe = QDir::cleanPath(QFileInfo(strPath).absoluteFilePath());
    while (!QFileInfo::exists(strProbe)) {
        const QString strUp = QFileInfo(strProbe).path();
        if (strUp == strProbe)
            return false;
        strProbe = strUp;
    }
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(strProbe).constData(), &st) != 0)
        return false;
    // What this program may still write: blocks reserved for the superuser are not counted.
    *pnFree = quint64(st.f_bavail) * quint64(st.f_frsize);
    return true;
}

QString CPlayHelper::BrowseFolder(QWidget *pOwner, QString strTitle, QString strStartDir)
{
    Q_UNUSED(strStartDir)
    if (!pOwner || strTitle.isEmpty())
        return QString();
    return QFileDialog::getExistingDirectory(pOwner, strTitle, QString(), QFileDialog::ShowDirsOnly);
}

bool CPlayHelper::OpenFolder(QString strDir)
{
    if (strDir.isEmpty() || !QFileInfo(strDir).isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(strDir).absoluteFilePath()));
}

bool CPlayHelper::ShowInFolder(QString strFile)
{
    const QFileInfo fi(strFile);
    if (strFile.isEmpty() || !fi.exists())
        return false;
    const QString strDir = fi.absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return OpenFolder(strDir);
    QDBusMessage msg = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                      "org.freedesktop.FileManager1", "ShowItems");
    msg << QStringList{QUrl::fromLocalFile(fi.absoluteFilePath()).toString()} << QString();
    // A file manager that is slow to start, or hangs, must not hold the GUI thread: the call goes
    // out and its reply comes back through the event loop. No file manager that selects items
    // (an error, no answer in time): the folder is opened instead.
    auto *pWatcher = new QDBusPendingCallWatcher(bus.asyncCall(msg, kFileManagerTimeoutMs), QCoreApplication::instance());
    QObject::connect(pWatcher, &QDBusPendingCallWatcher::finished, pWatcher, [strDir](QDBusPendingCallWatcher *pCall) {
        if (pCall->isError()) {
            qDebug("CPlayHelper::ShowInFolder() %s; opening the folder", qUtf8Printable(pCall->error().name()));
            OpenFolder(strDir);
        }
        pCall->deleteLater();
    });
    return true;
}

bool CPlayHelper::SetElidedText(QLabel *pLabel, QString strText)
{
    if (!pLabel)
        return false;
    // The text is a file name or other outside text: never read as markup.
    pLabel->setTextFormat(Qt::PlainText);
    // Measured with the font the label draws in: a style sheet's font is the label's only once
    // it is polished, which a label not yet shown is not.
    pLabel->ensurePolished();
    pLabel->setText(QFontMetrics(pLabel->font()).elidedText(strText, Qt::ElideMiddle, pLabel->width()));
    return true;
}

bool CPlayHelper::MultiByteToWide(const char *psz, ushort *pBuf, int nCount)
{
    if (!psz || !pBuf || nCount <= 0)
        return false;
    const QString str = QString::fromUtf8(psz);
    if (qsizetype(nCount) < str.size() + 1)
        return false;
    std::copy_n(str.utf16(), str.size(), pBuf);
    pBuf[str.size()] = 0;
    return true;
}

bool CPlayHelper::WideToMultiByte(const wchar_t *psz, char *pBuf, int nCount)
{
    if (!psz || !pBuf || nCount <= 0)
        return false;
    const QByteArray ba = QString::fromWCharArray(psz).toUtf8();
    if (qsizetype(nCount) < ba.size() + 1)
        return false;
    std::memcpy(pBuf, ba.constData(), size_t(ba.size()));
    pBuf[ba.size()] = '\0';
    return true;
}

bool CPlayHelper::GetKeyBlock(const QString &strKey, char *pBlock16)
{
    if (!pBlock16 || strKey.isEmpty() || strKey.size() > kMaxKeyChars)
        return false;
    QStringEncoder encoder("GB18030");
    if (!encoder.isValid())
        return false;
    QByteArray ba = encoder.encode(strKey);
    // A key whose bytes do not fit the block is refused, never cut: two keys that differ only
    // past the 16th byte would otherwise open each other's recordings.
    const bool bOk = !encoder.hasError() && ba.size() <= kKeyBlockBytes;
    if (bOk) {
        std::memset(pBlock16, 0, kKeyBlockBytes);
        std::memcpy(pBlock16, ba.constData(), size_t(ba.size()));
    }
    ba.fill('\0');   // the key's bytes do not outlive the call
    return bOk;
}

int CPlayHelper::GetKeyByteLength(const QString &strKey)
{
    QStringEncoder encoder("GB18030");
    if (!encoder.isValid())
        return -1;
    QByteArray ba = encoder.encode(strKey);
    const int nBytes = encoder.hasError() ? -1 : int(ba.size());
    ba.fill('\0');
    return nBytes;
}

bool CPlayHelper::GetSyncTimeRange(const QStringList &lstPaths, FileTimeRange *pEarliest, FileTimeRange *pLatest,
                                   QList<FileTimeRange> &lstRanges, std::atomic<int> *pnAnalysed)
{
    if (lstPaths.isEmpty() || !pEarliest || !pLatest)
        return false;
    QList<FileTimeRange> lstOwn;
    for (const QString &strPath : lstPaths) {
        KESTRA_SYSTEM_TIME aRange[2];
        if (!GetFileTimeRange(strPath, aRange))
            return false;
        if (pnAnalysed)
            ++*pnAnalysed;
        const FileTimeRange range{aRange[0], aRange[1]};
        lstRanges.append(range);
        lstOwn.append(range);
    }
    if (lstOwn.size() > kMaxSyncFiles)
        return false;

    // Chronological order with the milliseconds; on a tie the later file wins.
    auto key = [](const KESTRA_SYSTEM_TIME &t) {
        return std::tie(t.dwYear, t.dwMon, t.dwDay, t.dwHour, t.dwMin, t.dwSec, t.dwMs);
    };
    qsizetype nEarliest = 0, nLatest = 0;
    for (qsizetype k = 1; k < lstOwn.size(); ++k) {
        if (key(lstOwn[k].stStart) <= key(lstOwn[nEarliest].stStart))
            nEarliest = k;
        if (key(lstOwn[k].stEnd) >= key(lstOwn[nLatest].stEnd))
            nLatest = k;
    }
    const FileTimeRange &earliest = lstOwn[nEarliest];
    const FileTimeRange &latest = lstOwn[nLatest];
    if (!IsEarlier(&earliest.stStart, &latest.stEnd))
        return false;
    // Every pair must overlap; files that only touch do not.
    for (qsizetype j = 0; j < lstOwn.size(); ++j) {
        for (qsizetype k = j + 1; k < lstOwn.size(); ++k) {
            if (!IsEarlier(&lstOwn[k].stStart, &lstOwn[j].stEnd) || !IsEarlier(&lstOwn[j].stStart, &lstOwn[k].stEnd))
                return false;
        }
    }
    if (DiffDays(&earliest.stStart, &latest.stEnd) > 2)
        return false;
    *pEarliest = earliest;
    *pLatest = latest;
    return true;
}
