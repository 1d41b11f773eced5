// The configuration file in its folder: a save that cannot complete leaves the previous file
// whole and reports failure, the folder beside the executable or the user's own, and the
// system's language when no file could be read. The process runs under a Chinese system locale
// (set before the application object), so the language rule is seen to act.
#include "config/CConfigParser.h"
#include "config/ConfigFileIo.h"
#include "config/ConfigLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CONFIG_INFO Record(int nLanguage)
{
    CONFIG_INFO info;
    SetDefaultConfigInfo(&info);
    info.Language = nLanguage;
    CONFIG_ITEM_INFO item;
    item.FilePath = "/video/a.mp4";
    info.PlaylistFiles.insert(item.FilePath, item);
    return info;
}

// Writes beyond a few bytes fail with EFBIG while it lives, as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t nBytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_pOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = m_old;
        lim.rlim_cur = nBytes;
        m_bSet = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_pOldHandler);
    }
    bool IsSet() const { return m_bSet; }

private:
    struct rlimit m_old {};
    void (*m_pOldHandler)(int) = nullptr;
    bool m_bSet = false;
};

// A file system of a few pages on a folder, in a mount namespace of this process's own so that
// nothing is left mounted when the test ends. Needs the right to mount (root here and in CI).
class SmallTmpfs
{
public:
    SmallTmpfs(const QString &strDir, int nKiB)
        : m_baDir(QFile::encodeName(strDir))
    {
        static const bool s_bOwnNamespace = ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        const QByteArray baOpts = "size=" + QByteArray::number(nKiB) + "k,mode=0700";
        m_bMounted = s_bOwnNamespace && ::mount("tmpfs", m_baDir.constData(), "tmpfs", 0, baOpts.constData()) == 0;
    }
    ~SmallTmpfs()
    {
        if (m_bMounted)
            ::umount2(m_baDir.constData(), MNT_DETACH);
    }
    bool IsMounted() const { return m_bMounted; }

private:
    QByteArray m_baDir;
    bool m_bMounted = false;
};

// Fills the file system of strDir until nothing more goes in, then gives back nFreeBytes (whole
// pages) by cutting the filler.
bool FillDisk(const QString &strDir, qint64 nFreeBytes)
{
    QFile filler(QDir(strDir).filePath("filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray baChunk(4096, 'x');
    while (filler.write(baChunk) == baChunk.size()) {
    }
    filler.close();
    const qint64 nSize = QFileInfo(filler.fileName()).size();
    return nSize >= nFreeBytes && QFile::resize(filler.fileName(), nSize - nFreeBytes);
}

// A record whose document is at least nBytes long.
CONFIG_INFO RecordOfSize(const CConfigParser &parser, int nBytes)
{
    CONFIG_INFO info = Record(2);
    QByteArray ba;
    for (int i = 0; parser.MakeConfigBytes(&info, &ba) && ba.size() < nBytes; ++i) {
        CONFIG_ITEM_INFO item;
        item.FilePath = QString("/video/camera-%1/recording.mp4").arg(i, 4, 10, QChar('0'));
        item.MediaType = 1;
        info.PlaylistFiles.insert(item.FilePath, item);
    }
    return info;
}

int ModeOf(const QString &strPath)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(strPath).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

class tst_ConfigFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    CConfigParser Parser() const { return CConfigParser(m_dir.filePath("keys")); }

    static QByteArray ReadRaw(const QString &strPath)
    {
        QFile f(strPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void FailedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("strCase");
        QTest::newRow("file size limit") << "full";
        QTest::newRow("read-only folder") << "readonly";
        QTest::newRow("folder is a file") << "notdir";
    }
    void FailedSaveKeepsTheOldFile()
    {
        QFETCH(QString, strCase);
        const QString strDir = m_dir.filePath("save-" + strCase);
        QVERIFY(QDir().mkpath(strDir));
        QString strFile = QDir(strDir).filePath(kConfigFileName);
        CONFIG_INFO old = Record(1);
        QVERIFY(Parser().SaveConfigFile(strFile, &old));
        const QByteArray baOld = ReadRaw(strFile);

        CONFIG_INFO next = Record(2);
        for (int i = 0; i < 200; ++i) {
            CONFIG_ITEM_INFO item;
            item.FilePath = QString("/video/%1.mp4").arg(i);
            next.PlaylistFiles.insert(item.FilePath, item);
        }
        bool bSaved = true;
        if (strCase == "full") {
            FileSizeLimit limit(512);
            QVERIFY(limit.IsSet());
            bSaved = Parser().SaveConfigFile(strFile, &next);
        } else if (strCase == "readonly") {
            if (::geteuid() == 0)
                QSKIP("the superuser writes into read-only folders; the disk-full row covers the failed write");
            QVERIFY(QFile::setPermissions(strDir, QFile::ReadOwner | QFile::ExeOwner));
            bSaved = Parser().SaveConfigFile(strFile, &next);
            QFile::setPermissions(strDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            strFile = QDir(strDir).filePath(QString(kConfigFileName) + "/" + kConfigFileName);
            bSaved = Parser().SaveConfigFile(strFile, &next);
            strFile = QDir(strDir).filePath(kConfigFileName);
        }
        QVERIFY(!bSaved);
        QCOMPARE(ReadRaw(strFile), baOld);
        QCOMPARE(QDir(strDir).entryList(QDir::Files | QDir::Hidden), QStringList{kConfigFileName});
        CONFIG_INFO loaded;
        SetDefaultConfigInfo(&loaded);
        QVERIFY(Parser().LoadConfigFile(strFile, &loaded));
        QCOMPARE(loaded, old);
    }

    // A full disk at every point of the write: nothing free, or some pages free but fewer than the
    // document needs (the write stops part-way). Documents of several sizes, below and above the
    // size that a buffered writer keeps in memory until it commits.
    void FullDiskSaveFails_data()
    {
        QTest::addColumn<int>("nDocBytes");
        QTest::addColumn<int>("nFreeBytes");
        QTest::addColumn<bool>("bTmpfs");   // false: a file-size limit plays the full disk
        for (const bool bTmpfs : {true, false}) {
            for (const int nKiB : {2, 6, 10, 14, 40}) {
                for (const int nFreePages : {0, 1, 3}) {
                    if (nFreePages * 4096 >= nKiB * 1024)
                        continue;
                    QTest::addRow("%s %d KiB, %d pages free", bTmpfs ? "tmpfs" : "size limit", nKiB, nFreePages)
                        << nKiB * 1024 << nFreePages * 4096 << bTmpfs;
                }
            }
        }
    }
    void FullDiskSaveFails()
    {
        QFETCH(int, nDocBytes);
        QFETCH(int, nFreeBytes);
        QFETCH(bool, bTmpfs);
        const QString strDir = m_dir.filePath(QString("full-%1").arg(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(QDir().mkpath(strDir));
        const QString strFile = QDir(strDir).filePath(kConfigFileName);
        SmallTmpfs disk(strDir, 128);
        if (bTmpfs && !disk.IsMounted())
            QSKIP("no right to mount a file system here; the size-limit rows cover the failed write");

        CONFIG_INFO old = Record(1);
        QVERIFY(Parser().SaveConfigFile(strFile, &old));
        const QByteArray baOld = ReadRaw(strFile);
        const CONFIG_INFO next = RecordOfSize(Parser(), nDocBytes);
        QByteArray baNext;
        QVERIFY(Parser().MakeConfigBytes(&next, &baNext));
        QVERIFY(baNext.size() >= nDocBytes);

        for (int nTry = 0; nTry < 2; ++nTry) {
            bool bSaved = true;
            CONFIG_INFO record = next;
            if (bTmpfs) {
                QVERIFY(FillDisk(strDir, nFreeBytes));
                bSaved = Parser().SaveConfigFile(strFile, &record);
                QFile::remove(QDir(strDir).filePath("filler"));
            } else {
                FileSizeLimit limit(rlim_t(qMax(nFreeBytes, 1)));
                QVERIFY(limit.IsSet());
                bSaved = Parser().SaveConfigFile(strFile, &record);
            }
            QVERIFY(!bSaved);
            QCOMPARE(ReadRaw(strFile), baOld);
            QCOMPARE(QDir(strDir).entryList(QDir::Files | QDir::Hidden), QStringList{kConfigFileName});
        }
        // With room again the same save goes through.
        CONFIG_INFO record = next;
        QVERIFY(Parser().SaveConfigFile(strFile, &record));
        QCOMPARE(ReadRaw(strFile), baNext);
    }

    // A link in the file's place could point anywhere: it is neither read nor written through.
    void SymbolicLinkRefused()
    {
        const QString strDir = m_dir.filePath("link");
        QVERIFY(QDir().mkpath(strDir));
        const QString strOutside = m_dir.filePath("outside.xml");
        CONFIG_INFO outside = Record(1);
        outside.CapPicFolder = "/outside/";
        QVERIFY(Parser().SaveConfigFile(strOutside, &outside));
        const QByteArray baOutside = ReadRaw(strOutside);
        const QString strLink = QDir(strDir).filePath(kConfigFileName);
        QVERIFY(QFile::link(strOutside, strLink));

        CONFIG_INFO info;
        SetDefaultConfigInfo(&info);
        const QString strDefaultFolder = info.CapPicFolder;
        QVERIFY(!Parser().LoadConfigFile(strLink, &info));
        QCOMPARE(info.CapPicFolder, strDefaultFolder);
        QVERIFY(info.PlaylistFiles.isEmpty());

        CONFIG_INFO next = Record(2);
        QVERIFY(!Parser().SaveConfigFile(strLink, &next));
        QCOMPARE(ReadRaw(strOutside), baOutside);
        QVERIFY(QFileInfo(strLink).isSymLink());
        QCOMPARE(QDir(strDir).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{kConfigFileName});

        // A dangling link, which a save through it would create the target of, likewise.
        QVERIFY(QFile::remove(strOutside));
        QVERIFY(!Parser().SaveConfigFile(strLink, &next));
        QVERIFY(!QFile::exists(strOutside));
    }

    // The file holds the saved playlist (addresses, protected keys): readable by its owner only,
    // also when it replaces a file that others could read.
    void SavedFileIsPrivate()
    {
        const QString strFile = m_dir.filePath("private.xml");
        QFile old(strFile);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("<Config/>");
        old.close();
        QVERIFY(QFile::setPermissions(strFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(ModeOf(strFile), 0644);
        CONFIG_INFO info = Record(1);
        QVERIFY(Parser().SaveConfigFile(strFile, &info));
        QCOMPARE(ModeOf(strFile), 0600);
        QVERIFY(QFile::remove(strFile));
        QVERIFY(Parser().SaveConfigFile(strFile, &info));
        QCOMPARE(ModeOf(strFile), 0600);
    }

    void SaveMakesTheUserFolder()
    {
        const QString strFile = QDir(m_dir.filePath("new/user/folder")).filePath(kConfigFileName);
        CONFIG_INFO info = Record(1);
        QVERIFY(Parser().SaveConfigFile(strFile, &info));
        CONFIG_INFO loaded;
        SetDefaultConfigInfo(&loaded);
        QVERIFY(Parser().LoadConfigFile(strFile, &loaded));
        QCOMPARE(loaded, info);
    }

    void FolderChoice()
    {
        const QString strApp = m_dir.filePath("app");
        const QString strUser = m_dir.filePath("user");
        QVERIFY(QDir().mkpath(strApp));
        QVERIFY(QDir().mkpath(strUser));
        const QString strAppFile = QDir::toNativeSeparators(QDir(strApp).filePath(kConfigFileName));
        const QString strUserFile = QDir::toNativeSeparators(QDir(strUser).filePath(kConfigFileName));

        QVERIFY(IsFolderWritable(strApp));
        QCOMPARE(ChooseConfigFolder(strApp, strUser), strApp);
        QCOMPARE(ConfigReadPathFor(strApp, strUser), strAppFile);
        QVERIFY(QDir(strApp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

        // A folder nothing can be created in: under a regular file here, a read-only folder too
        // when not running as the superuser.
        QFile blocker(m_dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QStringList lstUnwritable{blocker.fileName() + "/app", m_dir.filePath("missing")};
        const QString strReadOnly = m_dir.filePath("readonly-app");
        QVERIFY(QDir().mkpath(strReadOnly));
        if (::geteuid() != 0) {
            QVERIFY(QFile::setPermissions(strReadOnly, QFile::ReadOwner | QFile::ExeOwner));
            lstUnwritable << strReadOnly;
        }
        for (const QString &strDir : lstUnwritable) {
            QVERIFY2(!IsFolderWritable(strDir), qPrintable(strDir));
            QCOMPARE(ChooseConfigFolder(strDir, strUser), strUser);
            QCOMPARE(ConfigReadPathFor(strDir, strUser), strUserFile);
        }

        // An unwritable program folder's file seeds the user's until the user has one.
        if (::geteuid() != 0) {
            QFile::setPermissions(strReadOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            CONFIG_INFO info = Record(1);
            QVERIFY(Parser().SaveConfigFile(QDir(strReadOnly).filePath(kConfigFileName), &info));
            QVERIFY(QFile::setPermissions(strReadOnly, QFile::ReadOwner | QFile::ExeOwner));
            const QString strBeside = QDir::toNativeSeparators(QDir(strReadOnly).filePath(kConfigFileName));
            QCOMPARE(ConfigReadPathFor(strReadOnly, strUser), strBeside);
            QVERIFY(Parser().SaveConfigFile(strUserFile, &info));
            QCOMPARE(ConfigReadPathFor(strReadOnly, strUser), strUserFile);
            QFile::setPermissions(strReadOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }

        // The running test's own folder is writable, so the file goes beside the executable.
        QCOMPARE(ConfigWritePath(), QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).filePath(kConfigFileName)));
    }

    // An installed copy (bin/ of a prefix whose share/lumivue holds the install's mark) keeps its
    // settings and snapshots in the user's folders even where bin/ is writable (the superuser,
    // ~/.local); a program folder of its own (a build tree, a copied folder) keeps them beside it.
    void InstalledCopyUsesTheUserFolders()
    {
        const QString strPrefix = m_dir.filePath("installed-prefix");
        const QString strBin = strPrefix + "/bin";
        const QString strUser = m_dir.filePath("installed-user");
        const QString strData = QDir::cleanPath(strBin + "/" LUMIVUE_DATA_FROM_BIN);
        QVERIFY(QDir().mkpath(strBin));
        QVERIFY(QDir().mkpath(strData));
        QVERIFY(IsFolderWritable(strBin));
        QVERIFY(!IsInstalledCopy(strBin));
        QCOMPARE(ChooseConfigFolder(strBin, strUser), strBin);
        QCOMPARE(DefaultCapPicFolderFor(strBin), QDir::toNativeSeparators(strBin + "/Screenshot/"));

        QVERIFY(QFile::copy(LUMIVUE_SOURCE_DIR "/resources/desktop/installed", strData + "/installed"));
        QVERIFY(IsInstalledCopy(strBin));
        QCOMPARE(ChooseConfigFolder(strBin, strUser), strUser);
        QCOMPARE(ConfigReadPathFor(strBin, strUser), QDir::toNativeSeparators(QDir(strUser).filePath(kConfigFileName)));
        QVERIFY(!DefaultCapPicFolderFor(strBin).startsWith(QDir::toNativeSeparators(strBin)));
        QVERIFY(DefaultCapPicFolderFor(strBin).endsWith(QDir::toNativeSeparators("/Screenshot/")));
    }

    // What start-up removes beside the settings: the temporaries of interrupted saves, and only
    // those (the writer's own ".tmp-" and six letters or digits); a save under way in another
    // process (its temporary locked) and the user's own files of any name stay.
    void StaleTemporaries_data()
    {
        QTest::addColumn<QString>("strName");
        QTest::addColumn<bool>("bLocked");
        QTest::addColumn<bool>("bRemoved");
        QTest::newRow("a save's, interrupted") << ".PlayerConfig.xml.tmp-a1B2c3" << false << true;
        QTest::newRow("a save's, capitals") << ".PlayerConfig.xml.tmp-ZZZZZZ" << false << true;
        QTest::newRow("a save under way (locked)") << ".PlayerConfig.xml.tmp-busy01" << true << false;
        QTest::newRow("the user's backup") << ".PlayerConfig.xml.backup" << false << false;
        QTest::newRow("the user's copy of six letters") << ".PlayerConfig.xml.before" << false << false;
        QTest::newRow("a shorter name") << ".PlayerConfig.xml.keep" << false << false;
        QTest::newRow("five after the mark") << ".PlayerConfig.xml.tmp-abcde" << false << false;
        QTest::newRow("seven after the mark") << ".PlayerConfig.xml.tmp-abcdefg" << false << false;
        QTest::newRow("not a letter or digit") << ".PlayerConfig.xml.tmp-abc.de" << false << false;
        QTest::newRow("without the leading dot") << "PlayerConfig.xml.tmp-a1B2c3" << false << false;
        QTest::newRow("another file's") << ".PlayerConfig.key.tmp-a1B2c3" << false << false;
    }
    void StaleTemporaries()
    {
        QFETCH(QString, strName);
        QFETCH(bool, bLocked);
        QFETCH(bool, bRemoved);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strConfig = dir.filePath(kConfigFileName);
        QString strWhy;
        QVERIFY2(config_io::ReplaceFile(strConfig, "<Config/>", &strWhy), qPrintable(strWhy));
        const QString strPath = dir.filePath(strName);
        const int fd = ::open(QFile::encodeName(strPath).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "<Conf", 5), ssize_t(5));
        if (bLocked)
            QCOMPARE(::flock(fd, LOCK_EX), 0);
        const int nRemoved = config_io::RemoveStaleTemporaries(strConfig);
        ::close(fd);
        QCOMPARE(nRemoved, bRemoved ? 1 : 0);
        QCOMPARE(QFileInfo::exists(strPath), !bRemoved);
        QCOMPARE(ReadRaw(strConfig), QByteArray("<Config/>"));
    }

    // A save killed half-way (by a file-size limit the process does not ignore) leaves its
    // temporary beside the settings: the next start removes exactly that one.
    void TemporaryOfAKilledSaveGoes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strConfig = dir.filePath(kConfigFileName);
        QString strWhy;
        QVERIFY2(config_io::ReplaceFile(strConfig, "<Config/>", &strWhy), qPrintable(strWhy));
        QFile backup(dir.filePath(".PlayerConfig.xml.backup"));
        QVERIFY(backup.open(QIODevice::WriteOnly));
        backup.close();
        const QByteArray baBig(256 * 1024, 'x');
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_DFL);
            const struct rlimit lim = {65536, 65536};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            config_io::ReplaceFile(strConfig, baBig, &strWhy);
            ::_exit(0);
        }
        int nStatus = 0;
        QCOMPARE(::waitpid(pid, &nStatus, 0), pid);
        QVERIFY(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGXFSZ);
        QStringList lstLeft = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        lstLeft.removeAll(QStringLiteral("PlayerConfig.xml"));
        lstLeft.removeAll(QStringLiteral(".PlayerConfig.xml.backup"));
        QCOMPARE(lstLeft.size(), 1);
        QCOMPARE(config_io::RemoveStaleTemporaries(strConfig), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral(".PlayerConfig.xml.backup"), QStringLiteral("PlayerConfig.xml")}));
        QCOMPARE(ReadRaw(strConfig), QByteArray("<Config/>"));
    }

    void LocaleLanguage_data()
    {
        QTest::addColumn<QString>("strLocale");
        QTest::addColumn<int>("nLanguage");
        QTest::newRow("zh_CN") << "zh_CN" << 1;
        QTest::newRow("zh_Hans_SG") << "zh_Hans_SG" << 1;
        QTest::newRow("zh_TW") << "zh_TW" << 2;
        QTest::newRow("zh_Hant_HK") << "zh_Hant_HK" << 2;
        QTest::newRow("en_US") << "en_US" << 2;
        QTest::newRow("ja_JP") << "ja_JP" << 2;
        QTest::newRow("C") << "C" << 2;
    }
    void LocaleLanguage()
    {
        QFETCH(QString, strLocale);
        QFETCH(int, nLanguage);
        QCOMPARE(LanguageTypeForLocale(QLocale(strLocale)), nLanguage);
    }

    void SystemLanguageWhenNoFileLoads_data()
    {
        QTest::addColumn<QByteArray>("baFile");     // empty: no file at all
        QTest::addColumn<bool>("bFolder");          // a folder in the file's place
        QTest::addColumn<int>("nLanguage");
        QTest::newRow("no file") << QByteArray() << false << 1;
        QTest::newRow("unreadable") << QByteArray() << true << 1;
        QTest::newRow("not well-formed") << QByteArray("<Config><Player") << false << 1;
        QTest::newRow("no element") << QByteArray("<?xml version=\"1.0\"?><!-- none -->") << false << 1;
        QTest::newRow("loads without a language") << QByteArray("<Config><PlaylistFiles/></Config>") << false << 2;
        QTest::newRow("loads with a language") << QByteArray("<Config><PlayerSetting><Common><Language>2</Language>"
                                                             "</Common></PlayerSetting></Config>")
                                               << false << 2;
        QTest::newRow("damaged after its language") << QByteArray("<Config><PlayerSetting><Common><Language>2</Language>"
                                                                  "</Common></PlayerSetting><PlaylistFiles><Item>")
                                                    << false << 2;
    }
    void SystemLanguageWhenNoFileLoads()
    {
        QFETCH(QByteArray, baFile);
        QFETCH(bool, bFolder);
        QFETCH(int, nLanguage);
        QCOMPARE(SystemLanguageType(), 1);
        const QString strDir = m_dir.filePath(QString("lang-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(strDir));
        const QString strFile = QDir(strDir).filePath(kConfigFileName);
        if (bFolder) {
            QVERIFY(QDir().mkpath(strFile));
        } else if (!baFile.isEmpty()) {
            QFile f(strFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(baFile);
        }
        CONFIG_INFO info = Record(0);
        Parser().ReadConfig(strFile, &info);
        QCOMPARE(info.Language, nLanguage);
        QCOMPARE(info.HotKeys, kDefaultHotKeys);
    }
};

int main(int argc, char *argv[])
{
    // Read by Qt when it first asks for the system locale.
    qputenv("LC_ALL", "zh_CN.UTF-8");
    qputenv("LANG", "zh_CN.UTF-8");
    QCoreApplication app(argc, argv);
    tst_ConfigFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_configfile.moc"
