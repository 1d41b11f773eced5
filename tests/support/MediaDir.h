// The folder a test makes its media in and writes its outputs to, over a QTemporaryDir:
// sources under src/, known by their names, and a fresh out<n> folder for every job.
//
//   fixture::CMediaDir m_media;
//   m_media.Make("cam.ts", spec);        // src/cam.ts, or the test stops with the maker's reason
//   m_media.Path("cam.ts")               // its path; empty for a name never made nor added
//   const QString strOut = m_media.OutDir();
#pragma once

#include "tests/support/MediaFixture.h"

#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace fixture {

class CMediaDir
{
public:
    CMediaDir() = default;
    CMediaDir(const CMediaDir &) = delete;
    CMediaDir &operator=(const CMediaDir &) = delete;

    bool IsValid() const { return m_dir.isValid(); }
    // A path inside the folder, for what a test lays out itself.
    QString FilePath(const QString &strRel) const { return m_dir.filePath(strRel); }

    // Makes src/<name> with MakeVideo and records it. A source every case relies on cannot be
    // skipped one case at a time, so a failure ends the whole run with the maker's reason.
    QString Make(const QString &strName, const VideoSpec &spec);
    // Records src/<name> that the caller writes some other way (a damaged copy, a text file).
    QString Add(const QString &strName);
    QString Path(const QString &strName) const { return m_mapSrc.value(strName); }

    // A new empty folder for one job, so that what each leaves behind is seen on its own. The path
    // is clean, so that it compares equal to a folder the program is seen opening (cleaned too).
    QString OutDir();

private:
    QString SrcPath(const QString &strName) const;

    QTemporaryDir m_dir;
    QMap<QString, QString> m_mapSrc;   // source name -> path
    int m_nOut = 0;
};

} // namespace fixture
