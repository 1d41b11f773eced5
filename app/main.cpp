// The program's entry: the application object, the plug-in folder, the font substitutions, the
// main window's life from Init to UnInit around the event loop.
#include "app/CLumivueDlg.h"
#include "app/QuitSignals.h"

#include "ui/CLanguageParser.h"
#include "ui/UiFont.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    // First of all: the toolkit writes its caches as it starts.
    CLumivueDlg::PrepareProcess();
    QApplication app(argc, argv);
    const QString strAppDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    QCoreApplication::addLibraryPath(strAppDir + QDir::separator() + QStringLiteral("plugins") + QDir::separator());
    // Before the first widget: the skin's font name must resolve to an installed face.
    InstallUiFontSubstitutions();

    int nResult = 0;
    {
        CLumivueDlg dlg;
        // Before Init: the window's first open may start the sound library, which would otherwise
        // take SIGTERM and SIGINT for itself and never pass them on.
        CQuitSignals::Install(&dlg);
        if (!dlg.Init())
            return -1;
        dlg.show();
        dlg.RestorePlaylist();
        // Every argument is a media file or a folder of them: they join the playlist and the
        // first ones open in the layout's windows.
        const QStringList lstArgs = QCoreApplication::arguments();
        if (lstArgs.size() > 1)
            dlg.OpenCommandLine(lstArgs.mid(1));
        nResult = QApplication::exec();
        // Saves the configuration and tears down the kept objects; the window's destructor then
        // stops the workers and frees the ports.
        dlg.UnInit();
    }
    // UnInit dropped the language strings; a text asked for afterwards made a fresh lookup.
    CLanguageParser::DestroyInstance();
    return nResult;
}
