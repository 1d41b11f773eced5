// The configuration file's bytes on disk: read only from a regular file that is not a symbolic
// link, and replaced whole or not at all.
#pragma once

#include <QByteArray>
#include <QString>

namespace config_io {

// The file's bytes. Refused (false, with the reason) when the path is missing, is a symbolic
// link (a link could point anywhere, and the same name is written at exit), is not a regular
// file, or is larger than nMaxBytes.
bool ReadConfigBytes(const QString &strPath, qint64 nMaxBytes, QByteArray *pbaOut, QString *pstrWhy);

// Puts baData in place of strPath: a private (0600) temporary file in the same folder gets every
// byte, each write and the flush to disk are checked, and only then is it renamed over the old
// file. Any failure (a full disk, a size limit, no write access) removes the temporary file and
// leaves the old file byte for byte as it was. A path that is a symbolic link or anything else
// than a regular file is refused, never written through.
bool ReplaceFile(const QString &strPath, const QByteArray &baData, QString *pstrWhy);

// Removes the temporary files that saves of strPath left behind when the process was killed
// during them (".<name>.tmp-" and six letters or digits, in its folder; nothing else of that
// folder, whatever its name). A save holds a lock on its temporary file while it writes it, so the
// one of a save under way in another process stays. Regular files only; returns how many were
// removed.
int RemoveStaleTemporaries(const QString &strPath);

} // namespace config_io
