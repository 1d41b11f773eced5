/*
 * Chooses the folders for the settings file and for screenshots by looking at the disk on each
 * call, with nothing cached. The write path, the read path and the screenshot folder rest on the
 * same two tests of the program's folder: the installed marker and a trial file. The functions
 * without folder arguments ask for the application's directory, so a QCoreApplication must exist
 * before they are called.
 */
#include "config/ConfigLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

// Indexed by HotKeyIndex: the size is fixed, so a name left out would shift the later ones and
// leave a null pointer at the end.
const std::array<const char *, HOTKEY_COUNT> kHotKeyElementNames = {
    "OpenFiles", "OpenFolder", "OpenURL", "PlayOrPause", "Stop", "FrameForward", "FrameBackward",
    "Fast", "Slow", "RestoreSpeed", "VolumeUp", "VolumeDown", "GotoBegin", "GotoEnd", "CapPic",
    "FullScreen", "Exit",
};

namespace {

QString JoinNative(const QString &strDir, const QString &strName)
{
    QString strOut = QDir::toNativeSeparators(strDir);
    // A root folder such as "/" already ends in a separator and gets no second one.
    if (!strOut.endsWith(QDir::separator()))
        strOut += QDir::separator();
    return strOut + strName;
}

} // namespace

bool IsFolderWritable(const QString &strDir)
{
    if (strDir.isEmpty() || !QFileInfo(strDir).isDir())
        return false;
    // open() creates the file under a unique name; the destructor removes it on return.
    QTemporaryFile probe(QDir(strDir).filePath(QStringLiteral(".lumivue-probe-XXXXXX")));
    return probe.open();
}

bool IsInstalledCopy(const QString &strAppDir)
{
    return !strAppDir.isEmpty() && QFileInfo(QDir(strAppDir).filePath(QString::fromLatin1(kInstalledMarker))).isFile();
}

QString ChooseConfigFolder(const QString &strAppDir, const QString &strUserDir)
{
    // The marker is tested first, so no trial file is created in an installed copy's folder.
    return !IsInstalledCopy(strAppDir) && IsFolderWritable(strAppDir) ? strAppDir : strUserDir;
}

QString UserConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString ConfigWritePath()
{
    return JoinNative(ChooseConfigFolder(QCoreApplication::applicationDirPath(), UserConfigFolder()),
                      QString::fromLatin1(kConfigFileName));
}

QString ConfigReadPathFor(const QString &strAppDir, const QString &strUserDir)
{
    const QString strFolder = ChooseConfigFolder(strAppDir, strUserDir);
    const QString strWrite = JoinNative(strFolder, QString::fromLatin1(kConfigFileName));
    if (strFolder == strAppDir || QFileInfo::exists(strWrite))
        return strWrite;
    const QString strBeside = JoinNative(strAppDir, QString::fromLatin1(kConfigFileName));
    return QFileInfo(strBeside).isFile() ? strBeside : strWrite;
}

QString ConfigReadPath()
{
    return ConfigReadPathFor(QCoreApplication::applicationDirPath(), UserConfigFolder());
}

QString DefaultCapPicFolder()
{
    return DefaultCapPicFolderFor(QCoreApplication::applicationDirPath());
}

QString DefaultCapPicFolderFor(const QString &strAppDir)
{
    QString strBase = strAppDir;
    if (IsInstalledCopy(strBase) || !IsFolderWritable(strBase)) {
        strBase = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (strBase.isEmpty())
            strBase = QDir::homePath();
    }
    return JoinNative(strBase, QStringLiteral("Screenshot")) + QDir::separator();
}

bool SetDefaultConfigInfo(CONFIG_INFO *pInfo)
{
    if (!pInfo)
        return false;
    *pInfo = CONFIG_INFO();
    pInfo->CapPicFolder = DefaultCapPicFolder();
    return true;
}

int LanguageTypeForLocale(const QLocale &locale)
{
    // Territory or script alone is enough: zh_CN passes by territory, zh_Hans_SG by script, and
    // zh_TW by neither.
    const bool bChinese = locale.language() == QLocale::Chinese
        && (locale.territory() == QLocale::China || locale.script() == QLocale::SimplifiedHanScript);
    return bChinese ? LANGUAGE_TYPE_CHINESE : LANGUAGE_TYPE_ENGLISH;
}

int SystemLanguageType()
{
    return LanguageTypeForLocale(QLocale::system());
}
