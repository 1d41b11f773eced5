// The configuration file's reader: any bytes as "PlayerConfig.xml". Whatever it takes must lie
// in the ranges the program relies on, and writing it and reading it again must give the same
// record (keys included, under a key file of this process's own).
#include "config/CConfigParser.h"
#include "fuzz/FuzzFile.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <string>

namespace {

std::string &KeyFolder()
{
    static std::string s_str;
    return s_str;
}

void Check(bool b)
{
    if (!b)
        __builtin_trap();
}

void CheckRanges(const CONFIG_INFO &info)
{
    Check(info.Language == LANGUAGE_TYPE_CHINESE || info.Language == LANGUAGE_TYPE_ENGLISH);
    Check(info.CapPicSaveType == 0 || info.CapPicSaveType == 1);
    Check(info.ConCapPicMode == 0 || info.ConCapPicMode == 1);
    Check(info.ConCapPicGap >= kConCapGapMin);
    Check(info.MaxConCapPicNum >= kMaxConCapPicNumMin && info.MaxConCapPicNum <= kMaxConCapPicNumMax);
    for (auto it = info.PlaylistFiles.cbegin(); it != info.PlaylistFiles.cend(); ++it) {
        Check(!it.key().isEmpty() && it.key() == it.value().FilePath);
        Check(it.value().MediaType >= 0 && it.value().MediaType <= 2);
        Check(it.value().TransmitMode >= 0 && it.value().TransmitMode <= 2);
        Check(it.value().Port >= 0 && it.value().Port <= 65535);
        Check(it.value().FilePlayProgress >= 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Messages for every dropped value would drown the fuzzer's own output.
    qSetMessagePattern(QString());
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const char *szTmp = std::getenv("TMPDIR");
    std::string strTemplate = std::string(szTmp && *szTmp ? szTmp : "/tmp") + "/lumivue-fuzz-keys-XXXXXX";
    if (!mkdtemp(strTemplate.data()))
        std::abort();
    KeyFolder() = strTemplate;
    std::atexit([] {
        QDir(QString::fromStdString(KeyFolder())).removeRecursively();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    static fuzz::CScratchFile s_file;
    const std::string &strPath = s_file.Write(pData, nSize);
    const CConfigParser parser(QString::fromStdString(KeyFolder()));

    // The defaults as the program sets them: a capture folder is never empty.
    CONFIG_INFO info;
    info.CapPicFolder = QStringLiteral("/srv/shots/");
    ConfigLoadReport report;
    const bool bLoaded = parser.LoadConfigFile(QString::fromStdString(strPath), &info, &report);
    Check(!bLoaded || report.bWellFormed);
    CheckRanges(info);

    // A written record must fit under the element limit to come back whole.
    if (info.PlaylistFiles.size() > (CConfigParser::kMaxElements - 64) / 8)
        return 0;
    QByteArray baOut;
    Check(parser.MakeConfigBytes(&info, &baOut));
    CONFIG_INFO again;
    ConfigLoadReport reportAgain;
    Check(parser.LoadConfigBytes(baOut, &again, &reportAgain));
    Check(reportAgain.nDropped == 0);
    Check(again == info);
    return 0;
}
