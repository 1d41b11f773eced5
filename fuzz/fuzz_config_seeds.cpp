// Seeds of the configuration and language-file fuzzers, made at run time: full configurations as
// the writer makes them (a protected key, Chinese paths, a stream), one as an earlier writer left
// it (GB18030 texts, a plain key), a damaged one, and the program's two language files.
//
//   fuzz_config_seeds DIR      makes DIR/config_file and DIR/language_file
#include "config/CConfigParser.h"
#include "config/ConfigLocation.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A short write counts as failure, and truncating lets a second run replace longer seeds cleanly.
bool WriteFile(const QString &strPath, const QByteArray &ba)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(ba) == ba.size();
}

} // namespace

// Returns 1 on wrong usage and 2 at the first folder or file that fails; seeds already written
// stay.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz_config_seeds DIR\n", stderr);
        return 1;
    }
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const QString strConfig = dir.filePath("config_file"), strLanguage = dir.filePath("language_file");
    // mkpath also succeeds on a folder that already exists, so the same DIR can be used again.
    if (!QDir().mkpath(strConfig) || !QDir().mkpath(strLanguage))
        return 2;

    // Deleted with its contents when main returns; declared before the parser, it outlives it.
    QTemporaryDir keys;
    const CConfigParser parser(keys.path());
    CONFIG_INFO info;
    info.Language = LANGUAGE_TYPE_CHINESE;
    info.CapPicFolder = QString::fromUtf8("/srv/截图/");
    info.HotKeys[HOTKEY_STOP] = 0;
    // Gives a clear file, an encrypted file and a stream, with progress 0, 30 and 60. Each is
    // stored under its own FilePath, the match that CheckRanges in the configuration fuzzer
    // demands.
    for (int i = 0; i < 3; ++i) {
        CONFIG_ITEM_INFO item;
        item.MediaType = i == 2 ? MEDIA_TYPE_STREAM : MEDIA_TYPE_FILE;
        // The "&" in the stream's URL must be escaped in XML, so this seed covers that too.
        item.FilePath = i == 2 ? QStringLiteral("rtsp://10.0.0.1/stream?a=1&b=2") : QString::fromUtf8("/录像/通道%1.mp4").arg(i);
        item.IsEncrypt = i == 1;
        item.DecryptKey = i == 1 ? QStringLiteral("key16characters!") : QString();
        item.TransmitMode = i == 2 ? TRANSMIT_MODE_HTTP : TRANSMIT_MODE_TCP;
        item.Port = i == 2 ? 8080 : 0;
        item.FilePlayProgress = 30 * i;
        info.PlaylistFiles.insert(item.FilePath, item);
    }
    QByteArray baFull;
    if (!parser.MakeConfigBytes(&info, &baFull) || !WriteFile(QDir(strConfig).filePath("full.xml"), baFull))
        return 2;
    // Keeps the first two thirds, 600 bytes of 900, so the closing tags are lost and the XML is
    // not well formed.
    if (!WriteFile(QDir(strConfig).filePath("damaged.xml"), baFull.left(baFull.size() * 2 / 3)))
        return 2;

    QStringEncoder gb18030("GB18030");
    // The declaration names UTF-8 while both paths are GB18030 bytes, so a strict UTF-8 reading
    // fails on them.
    const QByteArray baLegacy = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Config><PlayerSetting><Common>"
                                "<Language>2</Language><ExitKeepPlaylistFiles>1</ExitKeepPlaylistFiles></Common>"
                                "<CapPic><CapPicFolder>" + QByteArray(gb18030.encode(QString::fromUtf8("D:\\截图\\")))
        + "</CapPicFolder></CapPic></PlayerSetting><PlaylistFiles><Item><MediaType>1</MediaType><FilePath>"
        + QByteArray(gb18030.encode(QString::fromUtf8("D:\\监控\\唰.mp4")))
        + "</FilePath><IsEncrypt>1</IsEncrypt><DecryptKey>plain</DecryptKey></Item></PlaylistFiles></Config>\n";
    if (!WriteFile(QDir(strConfig).filePath("legacy.xml"), baLegacy))
        return 2;

    for (const char *szName : {"Language_en.xml", "Language_zh_chs.xml"}) {
        // The source folder is fixed at compile time, so the source tree must still be there when
        // this runs.
        QFile source(QDir(QStringLiteral(LUMIVUE_SOURCE_DIR "/languages")).filePath(szName));
        if (!source.open(QIODevice::ReadOnly) || !WriteFile(QDir(strLanguage).filePath(szName), source.readAll()))
            return 2;
    }
    return 0;
}
