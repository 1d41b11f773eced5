// Showing a file in the file manager over a session bus of the test's own, with a file manager
// of the test's own on it: the call never holds the GUI thread, and the folder is opened instead
// when the file manager fails or does not answer in time.
#include "playback/CPlayHelper.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers nothing by itself: the test decides when and how each call is answered.
class CFakeFileManager : public QDBusVirtualObject
{
public:
    bool handleMessage(const QDBusMessage &msg, const QDBusConnection &) override
    {
        if (msg.member() != QLatin1String("ShowItems"))
            return false;
        m_lstCalls.append(msg);
        return true;
    }
    QString introspect(const QString &) const override { return QString(); }
    QList<QDBusMessage> m_lstCalls;
};

// Takes what QDesktopServices::openUrl would hand to the desktop.
class CUrlRecorder : public QObject
{
    Q_OBJECT
public slots:
    void Open(const QUrl &url) { m_lstUrls.append(url); }

public:
    QList<QUrl> m_lstUrls;
};

} // namespace

class tst_ShowInFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_strFile;
    CFakeFileManager m_fm;
    CUrlRecorder m_urls;
    QDBusConnection m_fmBus{QString()};

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_strFile = m_dir.filePath("picture.jpeg");
        QFile f(m_strFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        QDesktopServices::setUrlHandler("file", &m_urls, "Open");

        const QString strDaemon = QStandardPaths::findExecutable("dbus-daemon");
        if (strDaemon.isEmpty())
            QSKIP("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
        m_bus.start(strDaemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        QVERIFY(m_bus.waitForStarted(testwait::Ms(15000)));
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 15000);
        const QByteArray baAddress = m_bus.readLine().trimmed();
        QVERIFY(!baAddress.isEmpty());
        // Read by the program's session-bus connection when it is first made.
        qputenv("DBUS_SESSION_BUS_ADDRESS", baAddress);
        m_fmBus = QDBusConnection::connectToBus(QString::fromLatin1(baAddress), "file-manager");
        QVERIFY(m_fmBus.isConnected());
        QVERIFY(m_fmBus.registerVirtualObject("/org/freedesktop/FileManager1", &m_fm));
        QVERIFY(m_fmBus.registerService("org.freedesktop.FileManager1"));
    }
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus("file-manager");
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.kill();
            m_bus.waitForFinished(testwait::Ms(15000));
        }
    }
    void init()
    {
        m_fm.m_lstCalls.clear();
        m_urls.m_lstUrls.clear();
    }

    void Answer_data()
    {
        QTest::addColumn<QString>("strAnswer");
        QTest::addColumn<bool>("bFolderOpened");
        QTest::newRow("file manager shows the file") << "ok" << false;
        QTest::newRow("file manager fails") << "error" << true;
        QTest::newRow("file manager never answers") << "none" << true;
    }
    void Answer()
    {
        QFETCH(QString, strAnswer);
        QFETCH(bool, bFolderOpened);
        QVERIFY(CPlayHelper::ShowInFolder(m_strFile));
        // Returned before the file manager, on this same thread, could even see the call; a
        // waiting call would have run into its time-out and opened the folder by now.
        QVERIFY(m_urls.m_lstUrls.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_fm.m_lstCalls.size(), 1, 15000);
        const QDBusMessage call = m_fm.m_lstCalls.first();
        QCOMPARE(call.arguments().value(0).toStringList(), QStringList{QUrl::fromLocalFile(m_strFile).toString()});
        if (strAnswer == "ok") {
            QVERIFY(m_fmBus.send(call.createReply()));
            // A second call, answered with an error, shows the first one's answer was handled.
            QVERIFY(CPlayHelper::ShowInFolder(m_strFile));
            QTRY_COMPARE_WITH_TIMEOUT(m_fm.m_lstCalls.size(), 2, 15000);
            QVERIFY(m_fmBus.send(m_fm.m_lstCalls.at(1).createErrorReply(QDBusError::Failed, "no")));
            QTRY_COMPARE_WITH_TIMEOUT(m_urls.m_lstUrls.size(), 1, 15000);
        } else if (strAnswer == "error") {
            QVERIFY(m_fmBus.send(call.createErrorReply(QDBusError::Failed, "cannot show")));
        }
        if (bFolderOpened) {
            QTRY_COMPARE_WITH_TIMEOUT(m_urls.m_lstUrls.size(), 1, 15000);
        }
        QCOMPARE(m_urls.m_lstUrls.value(0), QUrl::fromLocalFile(QFileInfo(m_strFile).absolutePath()));
    }

    void MissingFileShowsNothing()
    {
        QVERIFY(!CPlayHelper::ShowInFolder(m_dir.filePath("missing.jpeg")));
        QVERIFY(m_fm.m_lstCalls.isEmpty());
        QVERIFY(m_urls.m_lstUrls.isEmpty());
    }
};

QTEST_MAIN(tst_ShowInFolder)
#include "tst_showinfolder.moc"
