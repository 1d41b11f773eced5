// Static helpers that several areas need: a recording's recorded time span and encryption (the
// file-analysis library), whether the playback library opens a file, files and folders, free disk
// space, a folder picker, the file manager, code-page conversions, middle-elided labels, and the
// calendar arithmetic on KESTRA_SYSTEM_TIME that synchronous play and its rulers rest on.
//
// All of them run synchronously on the calling thread (the GUI thread, or the thumbnail thread for
// the file tests). None shows a message or logs; each reports failure by its result and leaves its
// outputs untouched (IsFileEncrypted writes its flag once the analysis ran).
//
// Times are KESTRA_SYSTEM_TIME in the local time of this machine, as the playback and analysis
// libraries give them. Leap years: every fourth year before 1582, the Gregorian rule from 1582 on.
#pragma once

#include "engine/playback/include/Kestra.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

class QLabel;
class QWidget;

// The recorded span of one recording: its first and its last frame.
struct FileTimeRange
{
    KESTRA_SYSTEM_TIME stStart;
    KESTRA_SYSTEM_TIME stEnd;
};

class CPlayHelper
{
public:
    CPlayHelper() = delete;

    // ---- Recordings
    // pRange points at two times: start, then end (together one FileTimeRange).
    static bool GetFileTimeRange(QString strPath, KESTRA_SYSTEM_TIME *pRange);
    static bool IsFileEncrypted(QString strPath, bool *pbEncrypted);
    // Opens the file on a temporary playback port; blocking.
    static bool IsFilePlayable(QString strPath);
    // The common time of 1 to 16 recordings, for synchronous play. pnAnalysed, when given, counts
    // the recordings analysed so far, for a caller on another thread that bounds the wait.
    static bool GetSyncTimeRange(const QStringList &lstPaths, FileTimeRange *pEarliest, FileTimeRange *pLatest,
                                 QList<FileTimeRange> &lstRanges, std::atomic<int> *pnAnalysed = nullptr);
    // Whether a path (as the libraries take it) may be opened as a recording: anything but a
    // regular file (a pipe, a device, a folder, a socket) is refused before the libraries read
    // it. A path that is not there passes: the library's open reports it missing. Blocking on a
    // hung mount, as the open after it would be: workers only.
    static bool IsRecordingPath(const QByteArray &baPath);
    // Tests only: called with the path at the start of every open of a recording on a worker, so
    // that a test can hold an open there for as long as it wants. nullptr: none.
    using OpenGateFn = void (*)(const QByteArray &baPath);
    static void SetOpenGateFn(OpenGateFn fn);

    // ---- Files and folders
    // Names as a person reads them: cam2 before cam10, letter case aside (a recorder names its
    // files by channel and time, and its folder is read in that order, not the disk's).
    static void SortByName(QStringList &lst);
    // A folder's files by name (hidden ones too, no symbolic links), then each subfolder's the same
    // way, appended to lstOut up to nMaxCount paths in all. Blocking on a hung mount.
    static void ListFolderByName(const QString &strDir, QStringList &lstOut, int nMaxCount);
    static bool IsFileExist(QString strPath, bool *pbExist);
    static bool GetFileSize(QString strPath, quint64 *pnSize);
    static QString GetFileName(QString strPath);
    // Up to and including the last separator; empty without one.
    static QString GetFileDir(QString strPath);
    static QString JoinPath(QString strDir, QString strName);
    // Free bytes of the file system holding the path, asked of the nearest folder that exists
    // (an output folder need not exist yet).
    static bool GetDiskFreeSpace(QString strPath, quint64 *pnFree);
    // Replaces the file system's answer (null: the file system again). The free-space checks of
    // the tools are decided at byte boundaries no real disk can be held at.
    using FreeSpaceProbe = bool (*)(const QString &strPath, quint64 *pnFree);
    static void SetFreeSpaceProbe(FreeSpaceProbe pfnProbe);
    static QString BrowseFolder(QWidget *pOwner, QString strTitle, QString strStartDir);
    // The file manager: a folder opened, or a file shown selected in its folder. The program is
    // started with an argument list, never through a shell.
    static bool OpenFolder(QString strDir);
    static bool ShowInFolder(QString strFile);
    static bool SetElidedText(QLabel *pLabel, QString strText);

    // ---- Code pages. The local code page of this platform is UTF-8; the wide side is UTF-16
    // (ushort) into the program and the platform's wchar_t out of it.
    static bool MultiByteToWide(const char *psz, ushort *pBuf, int nCount);
    static bool WideToMultiByte(const wchar_t *psz, char *pBuf, int nCount);
    // A decryption key's 16-byte block for the playback library: its GB18030 bytes, at most 16,
    // zero-padded. False (block untouched) for an empty key, one of more than 16 bytes in GB18030
    // (a key is never cut short) or one GB18030 cannot encode.
    static bool GetKeyBlock(const QString &strKey, char *pBlock16);
    // The key's length in the bytes its block holds (GB18030); -1 when it cannot be encoded.
    static int GetKeyByteLength(const QString &strKey);

    // ---- Time arithmetic (null pointers give false or 0)
    static bool IsLeapYear(unsigned int nYear);
    static int DaysInMonth(unsigned int nYear, unsigned int nMonth);   // 0 for a month outside 1..12
    static bool IsEarlier(const KESTRA_SYSTEM_TIME *pA, const KESTRA_SYSTEM_TIME *pB);
    static bool AddTime(KESTRA_SYSTEM_TIME *pTime, int nField);
    static qint64 DiffSeconds(const KESTRA_SYSTEM_TIME *pFrom, const KESTRA_SYSTEM_TIME *pTo);
    static int DiffDays(const KESTRA_SYSTEM_TIME *pFrom, const KESTRA_SYSTEM_TIME *pTo);
    static qint64 GetTotalSeconds(const KESTRA_SYSTEM_TIME *pTime);
    static bool GetPrecentByGlobalTime(const KESTRA_SYSTEM_TIME *pCur, double *pdPrecent,
                                       const KESTRA_SYSTEM_TIME *pStart, const KESTRA_SYSTEM_TIME *pEnd);
    static bool GetGlobalTimeByPrecent(double dPrecent, KESTRA_SYSTEM_TIME *pOut,
                                       const KESTRA_SYSTEM_TIME *pStart, const KESTRA_SYSTEM_TIME *pEnd);
};
