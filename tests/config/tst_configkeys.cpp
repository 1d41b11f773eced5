// Decryption keys in the configuration file: stored protected and read back, the key file made
// private on first use, plain keys of older files still read and protected at the next save,
// protected values that do not open (altered, of an unknown version, under a lost or another key
// file) read as no key without disturbing the rest of the entry and are written back unchanged
// until a new key is entered, and stream addresses with credentials stored protected too.
#include "config/CConfigParser.h"
#include "config/CKeyProtector.h"
#include "config/ConfigLocation.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>

namespace {

const char kPath[] = "/video/locked.mp4";

CONFIG_INFO RecordWithKey(const QString &strKey)
{
    CONFIG_INFO info;
    SetDefaultConfigInfo(&info);
    CONFIG_ITEM_INFO item;
    item.MediaType = 1;
    item.FilePath = kPath;
    item.IsEncrypt = true;
    item.DecryptKey = strKey;
    item.FilePlayProgress = 42;
    info.PlaylistFiles.insert(item.FilePath, item);
    return info;
}

QByteArray StoredKeyOf(const QByteArray &baFile)
{
    const QRegularExpression re("<DecryptKey>([^<]*)</DecryptKey>");
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(baFile));
    return m.hasMatch() ? m.captured(1).toUtf8() : QByteArray();
}

int ModeOf(const QString &strPath)
{
    struct stat st {};
    return ::stat(QFile::encodeName(strPath).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

class tst_ConfigKeys : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strKeyDir;
    QString m_strFile;

    CConfigParser Parser() const { return CConfigParser(m_strKeyDir); }
    QString KeyFile() const { return CKeyProtector(m_strKeyDir).KeyFilePath(); }
    QByteArray ReadKeyFile() const
    {
        QFile f(KeyFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QByteArray ReadRaw() const
    {
        QFile f(m_strFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void WriteRaw(const QByteArray &ba)
    {
        QFile f(m_strFile);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(ba), ba.size());
    }
    void WriteWithStoredKey(const QByteArray &baStored)
    {
        WriteRaw("<Config><PlaylistFiles><Item><MediaType>1</MediaType><FilePath>" + QByteArray(kPath)
                 + "</FilePath><IsEncrypt>1</IsEncrypt><DecryptKey>" + baStored
                 + "</DecryptKey><FilePlayProgress>42</FilePlayProgress></Item></PlaylistFiles></Config>");
    }
    CONFIG_ITEM_INFO LoadItem(ConfigLoadReport *pReport = nullptr)
    {
        CONFIG_INFO info;
        SetDefaultConfigInfo(&info);
        Parser().LoadConfigFile(m_strFile, &info, pReport);
        return info.PlaylistFiles.value(kPath);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_strFile = m_dir.filePath(kConfigFileName);
    }
    void init()
    {
        m_strKeyDir = m_dir.filePath("user-config");
        QDir(m_strKeyDir).removeRecursively();
        QFile::remove(m_strFile);
    }

    void ProtectedRoundTrip_data()
    {
        QTest::addColumn<QString>("strKey");
        QTest::newRow("one character") << "k";
        QTest::newRow("sixteen characters") << "0123456789abcdef";
        QTest::newRow("GB18030 characters") << QString::fromUtf8("密钥abc中文");
        QTest::newRow("looks like the stored form") << "enc1:abc";
    }
    void ProtectedRoundTrip()
    {
        QFETCH(QString, strKey);
        CONFIG_INFO info = RecordWithKey(strKey);
        QVERIFY(Parser().SaveConfigFile(m_strFile, &info));
        const QByteArray baStored = StoredKeyOf(ReadRaw());
        QVERIFY2(baStored.startsWith("enc1:"), baStored.constData());
        if (strKey.size() >= 6)   // shorter ones occur in element names
            QVERIFY(!ReadRaw().contains(strKey.toUtf8()));
        QCOMPARE(LoadItem().DecryptKey, strKey);

        // Each save draws a new nonce: equal keys do not give equal texts.
        QVERIFY(Parser().SaveConfigFile(m_strFile, &info));
        QVERIFY(StoredKeyOf(ReadRaw()) != baStored);
        QCOMPARE(LoadItem().DecryptKey, strKey);
    }

    void KeyFileIsPrivate()
    {
        QVERIFY(!QFile::exists(KeyFile()));
        CONFIG_INFO info = RecordWithKey("secret");
        QVERIFY(Parser().SaveConfigFile(m_strFile, &info));
        QCOMPARE(ModeOf(KeyFile()), 0600);
        QCOMPARE(QFileInfo(KeyFile()).size(), 32);
        QVERIFY(QDir(m_strKeyDir).entryList(QDir::Files | QDir::Hidden).size() == 1);   // no temporary left

        // A key file that became readable by others is made private again on use.
        QVERIFY(QFile::setPermissions(KeyFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(LoadItem().DecryptKey, QString("secret"));
        QCOMPARE(ModeOf(KeyFile()), 0600);

        // Without keys no key file is made.
        init();
        info = RecordWithKey(QString());
        QVERIFY(Parser().SaveConfigFile(m_strFile, &info));
        QVERIFY(!QFile::exists(KeyFile()));
        QVERIFY(ReadRaw().contains("<DecryptKey></DecryptKey>"));
        QCOMPARE(LoadItem().DecryptKey, QString());
    }

    void PlainKeyOfAnOlderFile()
    {
        WriteWithStoredKey("plain&amp;key16!");
        QCOMPARE(LoadItem().DecryptKey, QString("plain&key16!"));

        CONFIG_INFO info;
        SetDefaultConfigInfo(&info);
        QVERIFY(Parser().LoadConfigFile(m_strFile, &info));
        QVERIFY(Parser().SaveConfigFile(m_strFile, &info));
        QVERIFY(!ReadRaw().contains("plain"));
        QVERIFY(StoredKeyOf(ReadRaw()).startsWith("enc1:"));
        QCOMPARE(LoadItem().DecryptKey, QString("plain&key16!"));
    }

    void KeyThatDoesNotOpen_data()
    {
        QTest::addColumn<QString>("strCase");
        QTest::newRow("altered text") << "altered";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("not base64") << "notbase64";
        QTest::newRow("unknown version") << "version";
        QTest::newRow("key file lost") << "lost";
        QTest::newRow("another user's key file") << "other";
        QTest::newRow("key file damaged") << "damaged";
    }
    void KeyThatDoesNotOpen()
    {
        QFETCH(QString, strCase);
        CONFIG_INFO info = RecordWithKey("secret");
        QVERIFY(Parser().SaveConfigFile(m_strFile, &info));
        QByteArray baStored = StoredKeyOf(ReadRaw());
        QVERIFY(baStored.startsWith("enc1:"));
        if (strCase == "altered") {
            baStored[baStored.size() / 2] = baStored.at(baStored.size() / 2) == 'A' ? 'B' : 'A';
        } else if (strCase == "cut") {
            baStored.chop(8);
        } else if (strCase == "notbase64") {
            baStored[10] = '*';
        } else if (strCase == "version") {
            baStored[3] = '2';
        } else if (strCase == "lost") {
            QVERIFY(QFile::remove(KeyFile()));
        } else if (strCase == "other") {
            QVERIFY(QFile::remove(KeyFile()));
            CONFIG_INFO other = RecordWithKey("other");
            QVERIFY(Parser().SaveConfigFile(m_dir.filePath("other.xml"), &other));
        } else if (strCase == "damaged") {
            QFile f(KeyFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("short");
        }
        WriteWithStoredKey(baStored);

        const QByteArray baKeyFile = ReadKeyFile();
        ConfigLoadReport report;
        const CONFIG_ITEM_INFO item = LoadItem(&report);
        QCOMPARE(item.FilePath, QString(kPath));
        QCOMPARE(item.DecryptKey, QString());
        QCOMPARE(item.IsEncrypt, true);
        QCOMPARE(item.FilePlayProgress, 42);
        QCOMPARE(report.nKeysNotOpened, 1);
        QCOMPARE(report.nDropped, 0);

        // Saved again without a new key, the stored text goes back as it was.
        CONFIG_INFO loaded;
        SetDefaultConfigInfo(&loaded);
        Parser().LoadConfigFile(m_strFile, &loaded);
        QVERIFY(Parser().SaveConfigFile(m_strFile, &loaded));
        QCOMPARE(StoredKeyOf(ReadRaw()), baStored);
        QCOMPARE(ReadKeyFile(), baKeyFile);

        // A new key replaces it, under the key file there is; a key file that exists but does
        // not read is never replaced, so the new key is not stored and the old text stays.
        loaded.PlaylistFiles[kPath].DecryptKey = "fresh";
        QVERIFY(Parser().SaveConfigFile(m_strFile, &loaded));
        if (strCase == "damaged") {
            QCOMPARE(ReadKeyFile(), baKeyFile);
            QCOMPARE(StoredKeyOf(ReadRaw()), baStored);
            QCOMPARE(LoadItem().DecryptKey, QString());
        } else {
            QCOMPARE(LoadItem().DecryptKey, QString("fresh"));
            QCOMPARE(QFileInfo(KeyFile()).size(), 32);
        }
    }

    // The user's key file goes away (a new machine, a restored backup without it) and comes back,
    // put over whatever key file there is then.
    void KeyFileMovedAwayAndBack_data()
    {
        QTest::addColumn<QString>("strAway");   // what is done while it is away
        QTest::newRow("nothing entered") << "";
        QTest::newRow("new keys entered") << "new keys";
        QTest::newRow("new keys entered under another key file") << "other file";
    }
    void KeyFileMovedAwayAndBack()
    {
        QFETCH(QString, strAway);
        CONFIG_INFO info = RecordWithKey("secret-one");
        CONFIG_ITEM_INFO second = info.PlaylistFiles.value(kPath);
        second.FilePath = "/video/second.mp4";
        second.DecryptKey = "secret-two";
        info.PlaylistFiles.insert(second.FilePath, second);
        CONFIG_ITEM_INFO stream;
        stream.MediaType = MEDIA_TYPE_STREAM;
        stream.FilePath = "rtsp://admin:hunter2@127.0.0.1:8554/cam";
        info.PlaylistFiles.insert(stream.FilePath, stream);
        QVERIFY(Parser().SaveConfigFile(m_strFile, &info));
        const QByteArray baSaved = ReadRaw();
        const QString strAwayFile = m_dir.filePath("key-away");
        QVERIFY(QFile::rename(KeyFile(), strAwayFile));
        if (strAway == "other file") {
            QFile other(KeyFile());
            QVERIFY(other.open(QIODevice::WriteOnly));
            QCOMPARE(other.write(QByteArray(32, 'x')), 32);
            other.close();
            QVERIFY(other.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        }

        // Away: nothing opens, the count says how many, and two saves in a row give back every
        // protected text unchanged without making a key file of their own.
        for (int nRun = 0; nRun < 2; ++nRun) {
            CONFIG_INFO loaded;
            SetDefaultConfigInfo(&loaded);
            ConfigLoadReport report;
            QVERIFY(Parser().ReadConfig(m_strFile, &loaded, &report));
            QCOMPARE(report.nKeysNotOpened, 3);
            QCOMPARE(loaded.PlaylistFiles.size(), 2);
            QCOMPARE(loaded.PlaylistFiles.value(kPath).DecryptKey, QString());
            QCOMPARE(loaded.PlaylistFiles.value("/video/second.mp4").DecryptKey, QString());
            QCOMPARE(loaded.KeptItems.size(), 1);
            QVERIFY(Parser().SaveConfigFile(m_strFile, &loaded));
            QCOMPARE(QFile::exists(KeyFile()), strAway == "other file");
            QCOMPARE(ReadRaw(), baSaved);
        }

        // A key entered now for one entry, and a new entry with its own key; the others stay
        // as they were stored.
        ConfigItemMap expected = info.PlaylistFiles;
        if (!strAway.isEmpty()) {
            CONFIG_INFO loaded;
            SetDefaultConfigInfo(&loaded);
            QVERIFY(Parser().ReadConfig(m_strFile, &loaded));
            loaded.PlaylistFiles[kPath].DecryptKey = "fresh-one";
            CONFIG_ITEM_INFO third = loaded.PlaylistFiles.value(kPath);
            third.FilePath = "/video/third.mp4";
            third.DecryptKey = "fresh-three";
            loaded.PlaylistFiles.insert(third.FilePath, third);
            QVERIFY(Parser().SaveConfigFile(m_strFile, &loaded));
            QVERIFY(QFile::exists(KeyFile()));
            // Every item but the one given a new key is written back byte for byte.
            const QRegularExpression reItem("<Item>.*?</Item>", QRegularExpression::DotMatchesEverythingOption);
            int nKept = 0;
            for (const QRegularExpressionMatch &m : reItem.globalMatch(QString::fromUtf8(baSaved))) {
                if (m.captured(0).contains(kPath))
                    continue;
                QVERIFY2(QString::fromUtf8(ReadRaw()).contains(m.captured(0)), qPrintable(m.captured(0)));
                ++nKept;
            }
            QCOMPARE(nKept, 2);
            expected[kPath].DecryptKey = "fresh-one";
            expected.insert(third.FilePath, third);
            // Seen with the key file of now, the keys entered open.
            CONFIG_INFO now;
            SetDefaultConfigInfo(&now);
            ConfigLoadReport report;
            QVERIFY(Parser().ReadConfig(m_strFile, &now, &report));
            QCOMPARE(report.nKeysNotOpened, 2);
            QCOMPARE(now.PlaylistFiles.value(kPath).DecryptKey, QString("fresh-one"));
            QCOMPARE(now.PlaylistFiles.value(third.FilePath).DecryptKey, QString("fresh-three"));
        }

        // Back, over the key file of now: every stored text opens, the ones entered meanwhile too.
        QCOMPARE(::rename(QFile::encodeName(strAwayFile).constData(), QFile::encodeName(KeyFile()).constData()), 0);
        CONFIG_INFO back;
        SetDefaultConfigInfo(&back);
        ConfigLoadReport report;
        QVERIFY(Parser().ReadConfig(m_strFile, &back, &report));
        QCOMPARE(report.nKeysNotOpened, 0);
        QCOMPARE(back.PlaylistFiles, expected);
        QVERIFY(back.KeptItems.isEmpty());
        QVERIFY(back.KeptDecryptKeys.isEmpty());

        // The next save stores them all under the key file that is back: they open with it alone.
        QVERIFY(Parser().SaveConfigFile(m_strFile, &back));
        for (const QString &strName : QDir(m_strKeyDir).entryList(QDir::Files | QDir::Hidden)) {
            if (strName != CKeyProtector::kKeyFileName)
                QVERIFY(QFile::remove(QDir(m_strKeyDir).filePath(strName)));
        }
        CONFIG_INFO alone;
        SetDefaultConfigInfo(&alone);
        QVERIFY(Parser().ReadConfig(m_strFile, &alone, &report));
        QCOMPARE(report.nKeysNotOpened, 0);
        QCOMPARE(alone.PlaylistFiles, expected);
    }

    // Stream addresses that carry credentials are stored protected like keys; plain ones, and the
    // clear addresses of older files, still read.
    void AddressWithCredentials_data()
    {
        QTest::addColumn<QString>("strUrl");
        QTest::addColumn<QString>("strSecret");   // empty: the address is stored as it stands
        QTest::newRow("user and password") << "rtsp://admin:hunter2@127.0.0.1:8554/cam" << "hunter2";
        QTest::newRow("password with @") << "rtsp://admin:p@ss:w0rd@cam.local/live" << "w0rd";
        QTest::newRow("user only") << "rtsp://tokenuser123@cam.local/live" << "tokenuser123";
        QTest::newRow("password query") << "http://cam.local:8080/video.ts?user=a&password=s3cr3tpw" << "s3cr3tpw";
        QTest::newRow("auth parameter") << "rtsp://cam.local/live;auth=Zm9vYmFy" << "Zm9vYmFy";
        QTest::newRow("no credentials") << "rtsp://cam.local:554/live?channel=1" << "";
        QTest::newRow("local file with @ and :") << "/video/a:b@c.mp4" << "";
    }
    void AddressWithCredentials()
    {
        QFETCH(QString, strUrl);
        QFETCH(QString, strSecret);
        CONFIG_INFO info;
        SetDefaultConfigInfo(&info);
        CONFIG_ITEM_INFO item;
        item.MediaType = strUrl.startsWith('/') ? MEDIA_TYPE_FILE : MEDIA_TYPE_STREAM;
        item.FilePath = strUrl;
        item.TransmitMode = TRANSMIT_MODE_HTTP;
        item.Port = 8080;
        info.PlaylistFiles.insert(item.FilePath, item);
        QVERIFY(Parser().SaveConfigFile(m_strFile, &info));
        if (strSecret.isEmpty()) {
            QVERIFY(ReadRaw().contains(strUrl.toUtf8()));
        } else {
            QVERIFY2(!ReadRaw().contains(strSecret.toUtf8()), ReadRaw().constData());
            QVERIFY(ReadRaw().contains("<FilePath>enc1:"));
        }
        CONFIG_INFO loaded;
        SetDefaultConfigInfo(&loaded);
        QVERIFY(Parser().LoadConfigFile(m_strFile, &loaded));
        QCOMPARE(loaded, info);

        // An older file holds the address in clear: it reads, and the next save protects it.
        WriteRaw("<Config><PlaylistFiles><Item><MediaType>2</MediaType><FilePath>" + strUrl.toHtmlEscaped().toUtf8()
                 + "</FilePath><TransmitMode>2</TransmitMode><Port>8080</Port></Item></PlaylistFiles></Config>");
        SetDefaultConfigInfo(&loaded);
        QVERIFY(Parser().LoadConfigFile(m_strFile, &loaded));
        QCOMPARE(loaded.PlaylistFiles.value(strUrl).FilePath, strUrl);
        QVERIFY(Parser().SaveConfigFile(m_strFile, &loaded));
        if (!strSecret.isEmpty())
            QVERIFY(!ReadRaw().contains(strSecret.toUtf8()));
    }

    void NoKeyFilePossible()
    {
        // The key folder's place is taken by a file: nothing can be protected, and the plain key
        // must not be written instead.
        QFile blocker(m_strKeyDir);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        CONFIG_INFO info = RecordWithKey("secret");
        QVERIFY(Parser().SaveConfigFile(m_strFile, &info));
        QVERIFY(!ReadRaw().contains("secret"));
        const CONFIG_ITEM_INFO item = LoadItem();
        QCOMPARE(item.FilePath, QString(kPath));
        QCOMPARE(item.DecryptKey, QString());
        QVERIFY(QFile::remove(m_strKeyDir));
    }

    void StoredForm()
    {
        QVERIFY(!CKeyProtector::IsProtectedForm("enc1:short"));
        QVERIFY(!CKeyProtector::IsProtectedForm("0123456789abcdefg"));
        QVERIFY(!CKeyProtector::IsProtectedForm("enc:0123456789abcdef"));
        QVERIFY(CKeyProtector::IsProtectedForm("enc1:0123456789abcdef"));
        QVERIFY(CKeyProtector::IsProtectedForm("enc12:0123456789abcdef"));
    }
};

QTEST_GUILESS_MAIN(tst_ConfigKeys)
#include "tst_configkeys.moc"
