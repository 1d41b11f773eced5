// Stream URLs as the program logs, shows and connects them: every credential form masked, and
// HTTP tunnelling's port box applying only to URLs that name no port.
#include "playback/StreamUrl.h"

#include <QtTest>

class tst_StreamUrl : public QObject
{
    Q_OBJECT

private slots:
    void masksEveryCredentialForm_data();
    void masksEveryCredentialForm();
    void portBoxOnlyForUrlsWithoutPort_data();
    void portBoxOnlyForUrlsWithoutPort();
};

void tst_StreamUrl::masksEveryCredentialForm_data()
{
    QTest::addColumn<QString>("strUrl");
    QTest::addColumn<QString>("strKept");   // what the masked form still says
    auto row = [](const char *szName, const char *szUrl, const char *szKept) {
        QTest::newRow(szName) << QString::fromUtf8(szUrl) << QString::fromUtf8(szKept);
    };
    row("user and password", "rtsp://admin:hunter2@10.0.0.2:554/live", "10.0.0.2:554/live");
    row("user only", "rtsp://admin@10.0.0.2/live", "10.0.0.2/live");
    row("one slash", "rtsp:/admin:hunter2@10.0.0.2/live", "10.0.0.2/live");
    row("no slash after the scheme", "rtsp:admin:hunter2@10.0.0.2/live", "10.0.0.2/live");
    row("no scheme", "admin:hunter2@10.0.0.2/live", "10.0.0.2/live");
    row("slash in the password", "http://admin:hun/ter2@10.0.0.2/live.ts", "10.0.0.2/live.ts");
    row("at-sign in the password", "rtsp://admin:hun@ter2@10.0.0.2/", "10.0.0.2/");
    row("IPv6 host", "rtsp://admin:hunter2@[::1]:554/x", "[::1]:554/x");
    row("password query", "http://10.0.0.2/a.ts?password=hunter2&ch=1", "ch=1");
    row("pass query", "http://10.0.0.2/a.ts?ch=1&pass=hunter2", "ch=1");
    row("pwd and passwd", "http://10.0.0.2/a?pwd=hunter2&passwd=hunter2", "10.0.0.2/a");
    row("upper case name", "http://10.0.0.2/a?PassWord=hunter2", "10.0.0.2/a");
    row("auth query", "http://10.0.0.2/a?auth=hunter2", "10.0.0.2/a");
    row("key query", "http://10.0.0.2/a?key=hunter2", "10.0.0.2/a");
    row("token and api key", "http://10.0.0.2/a?access_token=hunter2&api_key=hunter2", "10.0.0.2/a");
    row("path parameter", "rtsp://10.0.0.2/live;user=x;password=hunter2", "10.0.0.2/live");
    row("fragment parameter", "http://10.0.0.2/a.ts#token=hunter2", "10.0.0.2/a.ts");
    row("bare fragment", "http://10.0.0.2/a.ts#hunter2", "10.0.0.2/a.ts");
    row("all at once", "rtsp://admin:hunter2@10.0.0.2/live;password=hunter2?key=hunter2#auth=hunter2", "10.0.0.2/live");
}

void tst_StreamUrl::masksEveryCredentialForm()
{
    QFETCH(QString, strUrl);
    QFETCH(QString, strKept);
    const QString strMasked = MaskStreamUrl(strUrl);
    QVERIFY2(!strMasked.contains(QLatin1String("hunter2")), qPrintable(strMasked));
    QVERIFY2(!strMasked.contains(QLatin1String("ter2")), qPrintable(strMasked));
    QVERIFY2(!strMasked.contains(QLatin1String("admin")), qPrintable(strMasked));
    QVERIFY2(strMasked.contains(QLatin1String("***")), qPrintable(strMasked));
    QVERIFY2(strMasked.contains(strKept), qPrintable(strMasked));
    // Nothing to hide: the URL as it stands.
    const QString strPlain = QStringLiteral("rtsp://10.0.0.2:554/Streaming/Channels/101?transportmode=unicast");
    QCOMPARE(MaskStreamUrl(strPlain), strPlain);
}

void tst_StreamUrl::portBoxOnlyForUrlsWithoutPort_data()
{
    QTest::addColumn<QString>("strUrl");
    QTest::addColumn<int>("nMode");
    QTest::addColumn<int>("nBox");
    QTest::addColumn<int>("nPort");
    QTest::newRow("HTTP, port in the URL") << "http://127.0.0.1:8765/ts.ts" << 2 << 80 << 0;
    QTest::newRow("HTTP, no port in the URL") << "http://127.0.0.1/ts.ts" << 2 << 80 << 80;
    QTest::newRow("RTSP tunnel, port after credentials") << "rtsp://u:p@cam:554/x" << 2 << 8080 << 0;
    QTest::newRow("RTSP tunnel, credentials, no port") << "rtsp://u:p@cam/x" << 2 << 8080 << 8080;
    QTest::newRow("RTSP tunnel, password with '@' and '#', port") << "rtsp://u:p@ss#1@cam:8554/x" << 2 << 80 << 0;
    QTest::newRow("RTSP tunnel, password with '@' and '#', no port") << "rtsp://u:p@ss#1@cam/x" << 2 << 80 << 80;
    QTest::newRow("RTSP tunnel, password with '/' and '?', port") << "rtsp://u:p/a?ss@cam:8554/x" << 2 << 80 << 0;
    QTest::newRow("RTSP tunnel, password with ':1/', no port") << "rtsp://u:p:1/x@cam/x" << 2 << 80 << 80;
    QTest::newRow("IPv6 with port") << "rtsp://[::1]:554/x" << 2 << 80 << 0;
    QTest::newRow("IPv6 without port") << "rtsp://[::1]/x" << 2 << 80 << 80;
    QTest::newRow("empty port") << "http://cam:/x" << 2 << 80 << 80;
    QTest::newRow("TCP keeps what it is given") << "rtsp://cam:554/x" << 0 << 0 << 0;
}

void tst_StreamUrl::portBoxOnlyForUrlsWithoutPort()
{
    QFETCH(QString, strUrl);
    QFETCH(int, nMode);
    QFETCH(int, nBox);
    QFETCH(int, nPort);
    QCOMPARE(StreamConnectPort(strUrl, nMode, nBox), nPort);
}

QTEST_GUILESS_MAIN(tst_StreamUrl)
#include "tst_streamurl.moc"
