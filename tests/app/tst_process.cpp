// The program as a process, as the system meets it: an installed copy (a prefix of its own whose
// bin/ this user can write) started offscreen with a recording on its command line, then ended
// by a signal the way `kill`, a logout or a terminal's Ctrl+C end it. It must end as its Exit
// does (status 0, the settings saved under the user's XDG folder, nothing written into bin/),
// meet a file-size limit like a full disk (the save fails and is told, the process lives on and
// the old settings stay whole), and clear what interrupted saves left behind when it starts.
// A clip past the limit is cut in the program's main window run by this test's executable in a
// process of its own (--clip-child), which starts as the program does.
//
// This test does not ignore SIGXFSZ itself (the program must), and resets it in the child in case
// whatever started the test did.
#include "config/ConfigLocation.h"
#include "tests/app/MainWndTestUtil.h"
#include "tests/support/MediaFixture.h"
#include "tools/FileCutWidget.h"
#include "ui/CLanguageParser.h"
#include "ui/CSkinButton.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr char kClipChild[] = "--clip-child";

// The child: the program's main window over the configuration file argv[3], the recording argv[2]
// opened and cut whole through the clip panel into argv[4]; what the user was told goes to the
// output as "told: " lines, and the window ends as the program's does (the settings saved).
int ClipChild(int argc, char **argv)
{
    CLumivueDlg::PrepareProcess();   // as main does, before the toolkit
    QApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QString strSource = QFile::decodeName(argv[2]), strOut = QFile::decodeName(argv[4]);
    auto fail = [](const char *szWhy) {
        std::printf("child: %s\n", szWhy);
        return 3;
    };
    auto pDlg = mainwndtest::MakeMainWnd(QFile::decodeName(argv[3]));
    if (!pDlg->OpenFileList({strSource}) || !mainwndtest::WaitListOpens(*pDlg)
        || !testwait::For([&] { return pDlg->DlgShow()->IsSelFileRefCreated(); }, 20000))
        return fail("the recording did not open");
    mainwndtest::ModalScript script({[strOut](QWidget *pWidget) {
        if (auto *pName = pWidget->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            pName->setText(strOut);
        mainwndtest::ModalScript::End(pWidget, true);
    }});
    auto *pPanel = pDlg->On_ShowFileCutDlg() ? pDlg->findChild<FileCutWidget *>() : nullptr;
    auto *pSave = pPanel ? pPanel->findChild<CSkinButton *>(QStringLiteral("m_pBtnSave")) : nullptr;
    if (!pSave)
        return fail("no clip panel");
    QTest::mouseClick(pSave, Qt::LeftButton);
    const bool bTold = testwait::For([&] { return !script.BoxTexts().isEmpty() && !pPanel->IsCutting(); }, 60000);
    for (const QString &strText : script.BoxTexts())
        std::printf("told: %s\n", qPrintable(strText));
    std::fflush(stdout);
    pDlg->UnInit();
    pDlg.reset();
    CLanguageParser::DestroyInstance();
    return bTold ? 0 : fail("the clip told nothing");
}

} // namespace

class tst_Process : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_strPrefix;
    QString m_strClip;

    QString ConfigDir() const { return m_dir.filePath(QStringLiteral("home/.config/lumivue")); }
    QString ConfigFile() const { return ConfigDir() + QStringLiteral("/PlayerConfig.xml"); }
    QString BinDir() const { return m_strPrefix + QStringLiteral("/bin"); }

    // Starts the installed copy; nFileSizeLimit > 0 sets RLIMIT_FSIZE in the child.
    void Start(QProcess *pApp, rlim_t nFileSizeLimit = 0)
    {
        Start(pApp, BinDir() + QStringLiteral("/lumivue"), {m_strClip}, nFileSizeLimit);
    }

    void Start(QProcess *pApp, const QString &strProgram, const QStringList &lstArgs, rlim_t nFileSizeLimit)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("home/.cache")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        pApp->setProcessEnvironment(env);
        pApp->setProcessChannelMode(QProcess::MergedChannels);
        pApp->setChildProcessModifier([nFileSizeLimit] {
            std::signal(SIGXFSZ, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGINT, SIG_DFL);
            if (nFileSizeLimit > 0) {
                const struct rlimit lim = {nFileSizeLimit, nFileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &lim);
            }
        });
        pApp->start(strProgram, lstArgs);
        QVERIFY(pApp->waitForStarted(testwait::Ms(10000)));
    }

    // The recording plays with its sound: the sound library's device thread runs in the process
    // (the library that used to take SIGTERM and SIGINT for itself once it starts).
    static bool SoundRuns(qint64 nPid)
    {
        const QDir dirTasks(QStringLiteral("/proc/%1/task").arg(nPid));
        for (const QString &strTask : dirTasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(dirTasks.filePath(strTask + QStringLiteral("/comm")));
            if (f.open(QIODevice::ReadOnly) && f.readAll().startsWith("SDLAudio"))
                return true;
        }
        return false;
    }

    // Waits until the program plays; its output so far goes to *pbaOut.
    static bool WaitPlaying(QProcess *pApp, QByteArray *pbaOut)
    {
        const bool bUp = testwait::For([&] {
            pbaOut->append(pApp->readAll());
            return pApp->state() != QProcess::Running || SoundRuns(pApp->processId());
        }, 30000);
        return bUp && pApp->state() == QProcess::Running;
    }

    static QByteArray ReadAll(const QString &strPath)
    {
        QFile f(strPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QStringList FilesIn(const QString &strDir) const
    {
        return QDir(strDir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The installed layout, as `cmake --install` makes it, in a prefix this user can write.
        m_strPrefix = m_dir.filePath(QStringLiteral("prefix"));
        QVERIFY(QDir().mkpath(BinDir()));
        // The data folder where the install puts it, as the executable reaches it.
        const QString strData = QDir::cleanPath(BinDir() + QStringLiteral("/" LUMIVUE_DATA_FROM_BIN));
        QVERIFY(QDir().mkpath(strData + QStringLiteral("/languages")));
        QVERIFY(QFile::copy(QStringLiteral(LUMIVUE_EXE), BinDir() + QStringLiteral("/lumivue")));
        QVERIFY(QFile::copy(QStringLiteral(LUMIVUE_SOURCE_DIR "/resources/desktop/installed"),
                            strData + QStringLiteral("/installed")));
        for (const char *szLang : {"Language_en.xml", "Language_zh_chs.xml"})
            QVERIFY(QFile::copy(QStringLiteral(LUMIVUE_SOURCE_DIR "/languages/") + QLatin1String(szLang),
                                strData + QStringLiteral("/languages/") + QLatin1String(szLang)));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("home"))));

        fixture::VideoSpec spec;
        spec.nFrames = 25 * 120;   // plays on for as long as any case takes
        spec.nGop = 50;
        spec.strAudio = "aac";
        m_strClip = m_dir.filePath(QStringLiteral("camera-01.mp4"));
        std::string strErr;
        QVERIFY2(fixture::MakeVideo(QFile::encodeName(m_strClip).toStdString(), spec, &strErr), strErr.c_str());
    }

    void SignalEndsAsExit_data()
    {
        QTest::addColumn<int>("nSignal");
        QTest::newRow("SIGTERM (kill, logout)") << int(SIGTERM);
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    }

    void SignalEndsAsExit()
    {
        QFile::remove(ConfigFile());
        const QStringList lstBinBefore = FilesIn(BinDir());
        QProcess app;
        Start(&app);
        QByteArray baOut;
        QVERIFY2(WaitPlaying(&app, &baOut), baOut.constData());

        QFETCH(int, nSignal);
        QCOMPARE(::kill(pid_t(app.processId()), nSignal), 0);
        const bool bEnded = app.waitForFinished(testwait::Ms(30000));
        baOut += app.readAll();
        if (!bEnded) {
            app.kill();
            app.waitForFinished(testwait::Ms(30000));
        }
        QVERIFY2(bEnded, qPrintable(QStringLiteral("the program did not end on the signal; output:\n") + QString::fromLocal8Bit(baOut)));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        // The settings as the Exit writes them: the played recording is in the saved playlist,
        // under the user's folder; the installed bin/ got nothing although it is writable.
        const QByteArray baConfig = ReadAll(ConfigFile());
        QVERIFY2(baConfig.contains("<FilePath>" + QFile::encodeName(m_strClip) + "</FilePath>"), baConfig.constData());
        QCOMPARE(FilesIn(BinDir()), lstBinBefore);
    }

    void FileSizeLimitFailsTheSave()
    {
        // Settings of an earlier run, smaller than the limit; the save at exit is larger.
        QVERIFY(QDir().mkpath(ConfigDir()));
        const QByteArray baOld = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PlayerConfig><Language>2</Language></PlayerConfig>\n";
        {
            QFile f(ConfigFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(baOld), qint64(baOld.size()));
        }
        QProcess app;
        Start(&app, 1024);
        QByteArray baOut;
        QVERIFY2(WaitPlaying(&app, &baOut), baOut.constData());

        QCOMPARE(::kill(pid_t(app.processId()), SIGTERM), 0);
        // The save meets the limit: a failed write, told to the user, and the process lives on.
        const bool bTold = testwait::For([&] {
            baOut += app.readAll();
            return app.state() != QProcess::Running || baOut.contains("File too large");
        }, 30000);
        QVERIFY2(bTold && app.state() == QProcess::Running,
                 qPrintable(QStringLiteral("the save did not fail as a write; output:\n") + QString::fromLocal8Bit(baOut)));
        QVERIFY2(baOut.contains("the previous file is kept"), baOut.constData());
        // The next signal closes the notice, and the program ends as the Exit does.
        QCOMPARE(::kill(pid_t(app.processId()), SIGTERM), 0);
        const bool bEnded = app.waitForFinished(testwait::Ms(30000));
        if (!bEnded) {
            app.kill();
            app.waitForFinished(testwait::Ms(30000));
        }
        QVERIFY2(bEnded, "the program did not end on the second signal");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(ReadAll(ConfigFile()), baOld);
        QCOMPARE(FilesIn(ConfigDir()), QStringList{QStringLiteral("PlayerConfig.xml")});
    }

    // A clip larger than the file-size limit, cut in the main window in a process that started as
    // the program does and whose SIGXFSZ is at its default: the clip fails as on a full disk and
    // leaves nothing, the process lives on, and the session's settings (the earlier ones with the
    // recording now listed) are saved at its end.
    void ClipPastTheFileSizeLimitIsAFullDisk()
    {
        const QString strSession = m_dir.filePath(QStringLiteral("clipchild"));
        const QString strConfig = strSession + QStringLiteral("/PlayerConfig.xml");
        const QString strOutDir = strSession + QStringLiteral("/clips");
        QVERIFY(QDir().mkpath(strOutDir));
        CONFIG_INFO stOld;
        QVERIFY(SetDefaultConfigInfo(&stOld));
        stOld.ConCapPicGap = 7;
        QVERIFY(mainwndtest::WriteConfig(strConfig, stOld));
        // Room for the settings and the toolkit's caches, a small part of the recording.
        const rlim_t nLimit = 64 * 1024;
        QVERIFY(QFileInfo(m_strClip).size() > qint64(8 * nLimit));

        QProcess child;
        Start(&child, QCoreApplication::applicationFilePath(),
              {QLatin1String(kClipChild), m_strClip, strConfig, strOutDir + QStringLiteral("/clip.mp4")}, nLimit);
        const bool bEnded = child.waitForFinished(testwait::Ms(120000));
        const QString strOut = QString::fromLocal8Bit(child.readAll());
        if (!bEnded) {
            child.kill();
            child.waitForFinished(testwait::Ms(30000));
        }
        QVERIFY2(bEnded, qPrintable(strOut));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, qPrintable(QStringLiteral("the child was ended by a signal:\n") + strOut));
        QVERIFY2(child.exitCode() == 0, qPrintable(strOut));
        // The clip panel's message for a full disk, as the language file beside the executable says it.
        const QString strTold = mainwndtest::FileText(QStringLiteral("Language_en.xml"), QStringLiteral("IDS_FileCutDlg_WriteFileFail"));
        QVERIFY(!strTold.isEmpty());
        QVERIFY2(strOut.contains(QStringLiteral("told: ") + strTold + QLatin1Char('\n')), qPrintable(strOut));
        QCOMPARE(FilesIn(strOutDir), QStringList());
        const CONFIG_INFO stNow = mainwndtest::ReadConfigFile(strConfig);
        QCOMPARE(stNow.ConCapPicGap, 7);
        QVERIFY2(stNow.PlaylistFiles.contains(m_strClip), qPrintable(stNow.PlaylistFiles.keys().join(QLatin1Char(' '))));
    }

    void StaleSaveTemporariesGoAtStart()
    {
        QVERIFY(QDir().mkpath(ConfigDir()));
        const QStringList lstStale = {QStringLiteral(".PlayerConfig.xml.tmp-a1B2c3"), QStringLiteral(".PlayerConfig.xml.tmp-ZZZZZZ")};
        for (const QString &strName : lstStale) {
            QFile f(ConfigDir() + QLatin1Char('/') + strName);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(40000, 'x'));
        }
        // A save under way in another process holds its temporary file locked: it stays.
        const QString strBusy = ConfigDir() + QStringLiteral("/.PlayerConfig.xml.tmp-busy01");
        const int fdBusy = ::open(QFile::encodeName(strBusy).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        QVERIFY(fdBusy >= 0);
        QCOMPARE(::flock(fdBusy, LOCK_EX), 0);
        // Files that are not temporaries of the settings stay too, a backup of the user's as well.
        const QString strOther = ConfigDir() + QStringLiteral("/.PlayerConfig.xml.backup");
        QVERIFY(QFile(strOther).open(QIODevice::WriteOnly));

        QProcess app;
        Start(&app);
        QByteArray baOut;
        const bool bUp = WaitPlaying(&app, &baOut);
        const QStringList lstNow = FilesIn(ConfigDir());
        ::kill(pid_t(app.processId()), SIGTERM);
        if (!app.waitForFinished(testwait::Ms(30000))) {
            app.kill();
            app.waitForFinished(testwait::Ms(30000));
        }
        ::close(fdBusy);
        QVERIFY2(bUp, baOut.constData());
        for (const QString &strName : lstStale)
            QVERIFY2(!lstNow.contains(strName), qPrintable(strName + QStringLiteral(" was left")));
        QVERIFY(lstNow.contains(QStringLiteral(".PlayerConfig.xml.tmp-busy01")));
        QVERIFY(lstNow.contains(QStringLiteral(".PlayerConfig.xml.backup")));
        QFile::remove(strBusy);
        QFile::remove(strOther);
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kClipChild) == 0)
        return ClipChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_Process tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_process.moc"
