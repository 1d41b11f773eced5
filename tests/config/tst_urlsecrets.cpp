// One rule for the secrets an address holds, met where a user would see or find them: the stream
// client's log line, the label that names the stream, and the configuration file on disk. Every
// form users type, table by table; an address with nothing secret stays as it is everywhere, and
// the file an earlier writer left (the address in clear) still reads.
#include "config/CConfigParser.h"
#include "config/ConfigLocation.h"
#include "engine/netclient/include/Netrova.h"
#include "playback/StreamUrl.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Nothing listens there: each open fails at once and logs the address.
const char kHost[] = "127.0.0.1:9";
const char kSecret[] = "S3cr3tZq";

struct LogLines
{
    QMutex mutex;
    QStringList lst;
    static void On(const char *szLine, void *pUser)
    {
        auto *p = static_cast<LogLines *>(pUser);
        QMutexLocker lock(&p->mutex);
        p->lst << QString::fromUtf8(szLine);
    }
};

} // namespace

class tst_UrlSecrets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void everyFormHiddenEverywhere_data();
    void everyFormHiddenEverywhere();

private:
    QTemporaryDir m_dir;
};

void tst_UrlSecrets::everyFormHiddenEverywhere_data()
{
    QTest::addColumn<QString>("strUrl");
    QTest::addColumn<QString>("strSecret");   // empty: nothing secret, the address stays as it is
    const QString h = QString::fromLatin1(kHost);
    const QString s = QString::fromLatin1(kSecret);
    auto row = [](const QString &strName, const QString &strUrl, const QString &strSecret) {
        QTest::newRow(qPrintable(strName)) << strUrl << strSecret;
    };
    // User information, with the characters a password holds as typed.
    for (const char *szPass : {"S3cr3tZq", "S3c@r3tZq", "S3c/r3tZq", "S3c#r3tZq", "S3c?r3tZq", "S3c@r?3tZq",
                               "S3c?r/3tZq", "S3c:r3tZq", "S3c%40r3tZq", "S3c;r3tZq"}) {
        const QString strPass = QString::fromLatin1(szPass);
        row("password " + strPass, "rtsp://admin:" + strPass + "@" + h + "/live", strPass);
    }
    // ... behind every way of writing the scheme.
    for (const char *szScheme : {"rtsp://", "RTSP://", "rtsp:/", "rtsp:", "//", "", "http://", "https://", "rtsp:\\\\",
                                 "rtspt://"})
        row(QString("scheme ") + szScheme, QString::fromLatin1(szScheme) + "admin:" + s + "@" + h + "/live", s);
    row("user only", "rtsp://" + s + "@" + h + "/live", s);
    row("IPv6 host", "rtsp://admin:" + s + "@[::1]:9/live", s);
    // Parameters whose names speak of a secret, in the query.
    for (const char *szName : {"password", "passwd", "pass", "pwd", "pw", "p", "pin", "key", "apikey", "api_key",
                               "token", "access_token", "auth", "authorization", "secret", "signature", "sig",
                               "credential", "session", "sid", "PassWord", "X-Auth-Token"})
        row(QString("query ") + szName, "rtsp://" + h + "/live?channel=1&" + szName + "=" + s, s);
    for (const char *szName : {"token", "key", "auth", "pwd", "secret", "sig"})
        row(QString("path parameter ") + szName, "rtsp://" + h + "/live;" + szName + "=" + s, s);
    for (const char *szName : {"password", "apikey"})
        row(QString("fragment ") + szName, "http://" + h + "/video.ts#" + szName + "=" + s + "&x=1", s);
    // ... and wherever else a camera or a user puts them.
    row("first query parameter", "http://" + h + "/video.ts?password=" + s + "&channel=1", s);
    row("path parameter", "rtsp://" + h + "/live;user=admin;password=" + s, s);
    row("path parameter, then query", "rtsp://" + h + "/live;password=" + s + "?channel=2", s);
    row("fragment parameter", "rtsp://" + h + "/live#token=" + s, s);
    row("fragment text", "rtsp://" + h + "/live#" + s, s);
    row("colon instead of =", "rtsp://" + h + "/live?password:" + s, s);
    row("percent-encoded name", "rtsp://" + h + "/live?%70assword=" + s, s);
    row("percent-encoded name, upper case", "rtsp://" + h + "/live?PASS%57ORD=" + s, s);
    row("path form", "rtsp://" + h + "/user=admin_password=" + s + "_channel=1_stream=0.sdp", s);
    row("path form, last", "rtsp://" + h + "/user=admin_password=" + s + ".sdp", s);
    row("path form, pwd", "rtsp://" + h + "/live/pwd=" + s + "/ch1", s);
    row("all at once", "rtsp:/admin:" + s + "@" + h + "/live;pass=" + s + "?token=" + s + "&x=1#" + s, s);
    // Nothing secret: the address as it stands.
    row("plain", "rtsp://" + h + "/Streaming/Channels/101?transportmode=unicast", QString());
    row("plain path form", "rtsp://" + h + "/user=admin_channel=1_stream=0.sdp", QString());
    row("plain query with _", "http://" + h + "/live.ts?stream_id=2&res=hd", QString());
}

void tst_UrlSecrets::everyFormHiddenEverywhere()
{
    QFETCH(QString, strUrl);
    QFETCH(QString, strSecret);
    const bool bSecret = !strSecret.isEmpty();
    auto hides = [&](const QString &strShown) {
        return bSecret ? !strShown.contains(strSecret) && strShown.contains(QLatin1String("***")) : strShown == strUrl;
    };

    // The log line of an open.
    LogLines log;
    NETROVA_SetLogCallBack(&LogLines::On, &log);
    const int nId = NETROVA_Create(strUrl.toUtf8().constData(), 0);
    if (nId >= 0) {
        NETROVA_SetTimeout(nId, 1000);
        QVERIFY(NETROVA_Open(nId, [](int, int, char *, int, void *) {}, nullptr) < 0);
        NETROVA_Destroy(nId);
    }
    NETROVA_SetLogCallBack(nullptr, nullptr);
    {
        QMutexLocker lock(&log.mutex);
        QVERIFY(!log.lst.isEmpty());
        for (const QString &strLine : std::as_const(log.lst)) {
            QVERIFY2(!bSecret || !strLine.contains(strSecret), qPrintable(strLine));
            if (!bSecret && strLine.startsWith(QLatin1String("NETROVA_Open")))
                QVERIFY2(strLine.contains(strUrl), qPrintable(strLine));
        }
    }

    // The label that names the stream.
    const QString strLabel = MaskStreamUrl(strUrl);
    QVERIFY2(hides(strLabel), qPrintable(strLabel));
    if (bSecret && !strUrl.contains(QLatin1String("[::1]")))
        QVERIFY2(strLabel.contains(QLatin1String(kHost)), qPrintable(strLabel));

    // The configuration file.
    const QString strFile = m_dir.filePath("PlayerConfig.xml");
    CConfigParser parser(m_dir.filePath("user-config"));
    CONFIG_INFO info;
    SetDefaultConfigInfo(&info);
    CONFIG_ITEM_INFO item;
    item.MediaType = MEDIA_TYPE_STREAM;
    item.FilePath = strUrl;
    info.PlaylistFiles.insert(item.FilePath, item);
    QVERIFY(parser.SaveConfigFile(strFile, &info));
    QFile f(strFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray baFile = f.readAll();
    f.close();
    if (bSecret) {
        QVERIFY2(!baFile.contains(strSecret.toUtf8()), baFile.constData());
        QVERIFY(baFile.contains("<FilePath>enc1:"));
    } else {
        QVERIFY2(baFile.contains(strUrl.toHtmlEscaped().toUtf8()), baFile.constData());
    }
    CONFIG_INFO loaded;
    SetDefaultConfigInfo(&loaded);
    QVERIFY(parser.LoadConfigFile(strFile, &loaded));
    QCOMPARE(loaded.PlaylistFiles.value(strUrl).FilePath, strUrl);

    // A file an earlier writer left with the address in clear still reads.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<Config><PlaylistFiles><Item><MediaType>2</MediaType><FilePath>" + strUrl.toHtmlEscaped().toUtf8()
            + "</FilePath></Item></PlaylistFiles></Config>");
    f.close();
    SetDefaultConfigInfo(&loaded);
    QVERIFY(parser.LoadConfigFile(strFile, &loaded));
    QCOMPARE(loaded.PlaylistFiles.value(strUrl).FilePath, strUrl);
}

QTEST_GUILESS_MAIN(tst_UrlSecrets)
#include "tst_urlsecrets.moc"
