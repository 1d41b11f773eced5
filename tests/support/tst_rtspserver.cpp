// The RTSP test server's own check: every element a mount needs is looked for, and a machine
// without them is told which are not installed, and for which mount, before any stream test runs.
// A GStreamer without plugins (its plugin paths pointed at an empty folder) stands in for a
// machine where a plugin package is missing.
#include "tests/support/RtspServer.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Sets the process environment for the checks made meanwhile (the launcher inherits it).
class CNoPlugins
{
public:
    explicit CNoPlugins(const QTemporaryDir &dir)
    {
        for (const char *szName : {"GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_PATH_1_0", "GST_REGISTRY_1_0"}) {
            m_lstOld.append({szName, qEnvironmentVariableIsSet(szName), qgetenv(szName)});
            qputenv(szName, QFile::encodeName(qstrcmp(szName, "GST_REGISTRY_1_0") == 0 ? dir.filePath("registry.bin") : dir.path()));
        }
    }
    ~CNoPlugins()
    {
        for (const auto &[szName, bSet, baValue] : std::as_const(m_lstOld)) {
            if (bSet)
                qputenv(szName, baValue);
            else
                qunsetenv(szName);
        }
    }

private:
    QList<std::tuple<const char *, bool, QByteArray>> m_lstOld;
};

} // namespace

class tst_RtspServer : public QObject
{
    Q_OBJECT

private slots:
    void everythingNeededIsInstalledHere();
    void missingElementsAreNamedWithTheirMount_data();
    void missingElementsAreNamedWithTheirMount();
};

void tst_RtspServer::everythingNeededIsInstalledHere()
{
    QString strWhy;
    QVERIFY2(fixture::CRtspServer::Available(&strWhy), qPrintable(strWhy));
    QVERIFY2(fixture::CRtspServer::Available(&strWhy, {"--file", "/hevc:h265=none.mkv", "--live", "/x265:codec=h265"}),
             qPrintable(strWhy));
}

void tst_RtspServer::missingElementsAreNamedWithTheirMount_data()
{
    QTest::addColumn<QStringList>("lstArgs");
    QTest::addColumn<QStringList>("lstNamed");   // each must be in the reason
    QTest::newRow("H.265 file") << QStringList{"--file", "/hevc:h265=none.mkv"}
                                << QStringList{"h265parse (/hevc)", "rtph265pay (/hevc)", "matroskademux (/hevc)"};
    QTest::newRow("MJPEG file") << QStringList{"--file", "/mjpeg:jpeg=none.mkv"}
                                << QStringList{"jpegdec (/mjpeg)", "jpegenc (/mjpeg)", "rtpjpegpay (/mjpeg)"};
    QTest::newRow("G.711 and AAC") << QStringList{"--file", "/pcma:h264+pcma=none.mkv", "--file", "/pcmu:h264+pcmu=none.mkv",
                                                  "--file", "/aac:h264+aac=none.mkv"}
                                   << QStringList{"rtppcmapay (/pcma)", "rtppcmupay (/pcmu)", "aacparse (/aac)", "rtpmp4gpay (/aac)"};
    QTest::newRow("live x265") << QStringList{"--live", "/x265:codec=h265,bframes=3"} << QStringList{"x265enc (/x265)"};
    QTest::newRow("every kind of mount") << QStringList{}
                                         << QStringList{"x264enc", "x265enc", "h265parse", "rtpjpegpay", "rtppcmapay",
                                                        "rtpmp4gpay", "qtdemux", "videotestsrc"};
}

void tst_RtspServer::missingElementsAreNamedWithTheirMount()
{
    QFETCH(QStringList, lstArgs);
    QFETCH(QStringList, lstNamed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CNoPlugins noPlugins(dir);
    QString strWhy;
    QVERIFY(!fixture::CRtspServer::Available(&strWhy, lstArgs));
    QVERIFY2(strWhy.contains(QLatin1String("not installed")), qPrintable(strWhy));
    for (const QString &strNamed : std::as_const(lstNamed))
        QVERIFY2(strWhy.contains(strNamed), qPrintable(strWhy));
}

QTEST_GUILESS_MAIN(tst_RtspServer)
#include "tst_rtspserver.moc"
