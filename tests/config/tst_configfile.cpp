// The configuration file in its folder: a save that cannot complete leaves the previous file
// whole and reports failure, the folder beside the executable or the user's own, and the
// system's language when no file could be read. The process runs under a Chinese system locale
// (set before the application object), so the language rule is seen to act.
#include "config/CConfigParser.h"
#include "config/ConfigLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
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
        QTest::newRow("disk full") << "full";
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
