/*
 * Keeps a test's source files and job outputs apart inside one temporary folder, with a
 * name-to-path map that Make fills after a successful encode and Add fills without creating the
 * file.
 */
#include "tests/support/MediaDir.h"

#include <QDir>
#include <QtGlobal>

#include <string>

namespace fixture {

QString CMediaDir::SrcPath(const QString &strName) const
{
    // The makers write into an existing folder only.
    QDir().mkpath(m_dir.filePath("src"));
    return m_dir.filePath("src/" + strName);
}

QString CMediaDir::Make(const QString &strName, const VideoSpec &spec)
{
    const QString strPath = SrcPath(strName);
    std::string strErr;
    if (!MakeVideo(strPath.toStdString(), spec, &strErr))
        qFatal("fixture %s: %s", qPrintable(strName), strErr.c_str());
    m_mapSrc[strName] = strPath;
    return strPath;
}

QString CMediaDir::Add(const QString &strName)
{
    const QString strPath = SrcPath(strName);
    m_mapSrc[strName] = strPath;
    return strPath;
}

QString CMediaDir::OutDir()
{
    // Counting up before use makes the first folder out1 and gives each later call a new name.
    const QString strDir = QDir::cleanPath(m_dir.filePath(QString("out%1").arg(++m_nOut)));
    QDir().mkpath(strDir);
    return strDir;
}

} // namespace fixture
