#include "app/CSkinPreviewDlg.h"

#include "ui/CLanguageParser.h"
#include "ui/UiFont.h"

#include <QApplication>
#include <QDir>
#include <QLocale>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("plugins")));
    InstallUiFontSubstitutions();

    // Until the configuration file exists, the system's language decides.
    const QLocale locale = QLocale::system();
    const bool bChinese = locale.language() == QLocale::Chinese
        && (locale.territory() == QLocale::China || locale.script() == QLocale::SimplifiedHanScript);
    CLanguageParser::GetInstance()->LoadStringFile(bChinese ? 1 : 2);

    int nResult = 0;
    {
        CSkinPreviewDlg dlg;
        dlg.Init();
        dlg.show();
        nResult = app.exec();
    }
    CLanguageParser::DestroyInstance();
    return nResult;
}
