// Every shape of credential a user types into a stream URL is masked in the form that log lines
// get, while host, path and the harmless options stay readable.
#include "engine/common/UrlMask.h"

#include <QtTest>

class tst_UrlMask : public QObject
{
    Q_OBJECT

private slots:
    void credentialsMasked_data();
    void credentialsMasked();
};

void tst_UrlMask::credentialsMasked_data()
{
    QTest::addColumn<QString>("strUrl");
    QTest::addColumn<QStringList>("lstSecrets");   // none of these may show
    QTest::addColumn<QStringList>("lstKept");      // all of these stay

    const QStringList lstHost{"10.1.2.3"};
    QTest::newRow("rtsp user:pass@") << "rtsp://admin:Secr3t@10.1.2.3:554/Streaming/101" << QStringList{"admin", "Secr3t"}
                                     << QStringList{"10.1.2.3:554/Streaming/101", "rtsp://"};
    QTest::newRow("user only") << "rtsp://operator@10.1.2.3/live" << QStringList{"operator"} << lstHost;
    QTest::newRow("password with @") << "rtsp://admin:p@ss@10.1.2.3/live" << QStringList{"p@ss", "admin"} << lstHost;
    QTest::newRow("password with /") << "rtsp://admin:pa/ss@10.1.2.3/live" << QStringList{"pa/ss", "admin:pa"} << lstHost;
    QTest::newRow("password with #") << "rtsp://admin:pa#ss@10.1.2.3/live" << QStringList{"pa#ss", "admin"} << lstHost;
    QTest::newRow("password with ?") << "rtsp://admin:pa?ss@10.1.2.3/live" << QStringList{"pa?ss", "admin"} << lstHost;
    QTest::newRow("password with '/' and '?'") << "rtsp://admin:p/a?ss@10.1.2.3/live" << QStringList{"p/a?ss", "admin"} << lstHost;
    QTest::newRow("host name with '_'") << "rtsp://admin:Secr3t@my_cam:554/live" << QStringList{"admin", "Secr3t"}
                                        << QStringList{"my_cam:554/live"};
    QTest::newRow("credentials, '@' in the path") << "rtsp://admin:Secr3t@10.1.2.3:554/a@b" << QStringList{"admin", "Secr3t"}
                                                  << QStringList{"10.1.2.3:554/a@b"};
    QTest::newRow("one slash") << "rtsp:/admin:Secr3t@10.1.2.3/live" << QStringList{"admin", "Secr3t"} << lstHost;
    QTest::newRow("no slash") << "rtsp:admin:Secr3t@10.1.2.3/live" << QStringList{"admin", "Secr3t"} << lstHost;
    QTest::newRow("backslashes") << "rtsp:\\\\admin:Secr3t@10.1.2.3/live" << QStringList{"admin", "Secr3t"} << lstHost;
    QTest::newRow("no scheme") << "admin:Secr3t@10.1.2.3/live" << QStringList{"admin", "Secr3t"} << lstHost;
    QTest::newRow("leading slashes") << "//admin:Secr3t@10.1.2.3/live" << QStringList{"admin", "Secr3t"} << lstHost;
    QTest::newRow("upper-case scheme") << "RTSP://admin:Secr3t@10.1.2.3/live" << QStringList{"admin", "Secr3t"} << lstHost;
    QTest::newRow("http") << "http://admin:Secr3t@10.1.2.3:8080/video.ts" << QStringList{"Secr3t"} << QStringList{"10.1.2.3:8080"};
    QTest::newRow("password=") << "rtsp://10.1.2.3/live?user=admin&password=Secr3t&channel=1" << QStringList{"Secr3t"}
                               << QStringList{"10.1.2.3/live", "channel=1", "password="};
    QTest::newRow("pass=") << "http://10.1.2.3/cgi?usr=admin&pass=Secr3t" << QStringList{"Secr3t"} << QStringList{"usr=admin"};
    QTest::newRow("pwd=") << "http://10.1.2.3/cgi?pwd=Secr3t" << QStringList{"Secr3t"} << lstHost;
    QTest::newRow("passwd=") << "http://10.1.2.3/cgi?passwd=Secr3t" << QStringList{"Secr3t"} << lstHost;
    QTest::newRow("PASSWORD= upper case") << "http://10.1.2.3/cgi?PASSWORD=Secr3t" << QStringList{"Secr3t"} << lstHost;
    QTest::newRow("auth=") << "rtsp://10.1.2.3/live?auth=YWRtaW46U2VjcjN0" << QStringList{"YWRtaW46U2VjcjN0"} << lstHost;
    QTest::newRow("key=") << "http://10.1.2.3/live.ts?key=Secr3t&res=hd" << QStringList{"Secr3t"} << QStringList{"res=hd"};
    QTest::newRow("api_key=") << "http://10.1.2.3/live.ts?api_key=Secr3t" << QStringList{"Secr3t"} << lstHost;
    QTest::newRow("token=") << "https://10.1.2.3/live.ts?token=Secr3t" << QStringList{"Secr3t"} << lstHost;
    QTest::newRow(";password=") << "rtsp://10.1.2.3/live;user=admin;password=Secr3t" << QStringList{"Secr3t"}
                                << QStringList{"10.1.2.3/live"};
    QTest::newRow(";password= then ?") << "rtsp://10.1.2.3/live;password=Secr3t?channel=2" << QStringList{"Secr3t"}
                                       << QStringList{"channel=2"};
    QTest::newRow("fragment parameter") << "rtsp://10.1.2.3/live#password=Secr3t" << QStringList{"Secr3t"} << lstHost;
    QTest::newRow("fragment text") << "rtsp://10.1.2.3/live#Secr3t" << QStringList{"Secr3t"} << QStringList{"10.1.2.3/live"};
    QTest::newRow("all at once") << "rtsp:/admin:Secr3t@10.1.2.3/live;pass=Other1?token=Other2&x=1#Other3"
                                 << QStringList{"admin", "Secr3t", "Other1", "Other2", "Other3"} << QStringList{"10.1.2.3/live", "x=1"};
    QTest::newRow("'@' in the path after host and port") << "rtsp://10.1.2.3:554/a@b?c=d@e" << QStringList{}
                                                         << QStringList{"rtsp://10.1.2.3:554/a@b?c=d@e"};
    QTest::newRow("nothing secret") << "rtsp://10.1.2.3:554/live?channel=1" << QStringList{}
                                    << QStringList{"rtsp://10.1.2.3:554/live?channel=1"};
}

void tst_UrlMask::credentialsMasked()
{
    QFETCH(QString, strUrl);
    QFETCH(QStringList, lstSecrets);
    QFETCH(QStringList, lstKept);
    const QString strMasked = QString::fromStdString(lumivue::MaskUrlCredentials(strUrl.toStdString()));
    for (const QString &strSecret : std::as_const(lstSecrets))
        QVERIFY2(!strMasked.contains(strSecret), qPrintable(strMasked));
    for (const QString &strKept : std::as_const(lstKept))
        QVERIFY2(strMasked.contains(strKept), qPrintable(strMasked));
    if (!lstSecrets.isEmpty())
        QVERIFY2(strMasked.contains("***"), qPrintable(strMasked));
}

QTEST_GUILESS_MAIN(tst_UrlMask)
#include "tst_urlmask.moc"
