// The language-string lookup over any bytes as "languages/Language_en.xml" beside this program,
// where the lookup reads it. The lookup's own source is built in (CLanguageParser needs only Qt
// Core and TinyXML), so the whole UI library with its widgets and skins is not needed here.
#include "fuzz/FuzzFile.h"
#include "ui/CLanguageParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

QString &LanguageFile()
{
    static QString s_str;
    return s_str;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *pArgc, char ***pArgv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // The lookup finds its files from the application folder.
    static QCoreApplication *s_pApp = new QCoreApplication(*pArgc, *pArgv);
    Q_UNUSED(s_pApp);
    const QString strDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("languages"));
    if (!QDir().mkpath(strDir))
        std::abort();
    LanguageFile() = QDir(strDir).filePath(QStringLiteral("Language_en.xml"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    {
        QFile file(LanguageFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char *>(pData), qint64(nSize)) != qint64(nSize)) {
            std::perror("fuzz_language_file: write");
            std::abort();
        }
    }
    CLanguageParser::DestroyInstance();
    CLanguageParser *pParser = CLanguageParser::GetInstance();
    if (!pParser)
        return 0;
    pParser->LoadStringFile(2);
    QString strOut;
    for (const char *szKey : {"IDS_Global_OK", "IDS_Global_Cancel", "IDS_MainWnd_Ready", "", "IDS_Missing"}) {
        const bool bFound = pParser->FindString(szKey, &strOut, QStringLiteral("default"));
        if (!bFound && strOut != QStringLiteral("default"))
            __builtin_trap();
    }
    CLanguageParser::DestroyInstance();
    return 0;
}
