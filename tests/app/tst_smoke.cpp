// `lumivue` under Xvfb: its window must show, skinned, within a few seconds.
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Runs a private X server for the whole class and judges the program from outside, by screenshots
// of that server's screen. initTestCase stores the display name in m_strDisplay only once the
// server accepts clients; WindowShows hands that name to both the program and ffmpeg's screen
// grab, so it relies on initTestCase having succeeded. The server is a member because it must
// outlive the function that starts it, until cleanupTestCase ends it.
class tst_Smoke : public QObject
{
    Q_OBJECT

    QProcess m_xvfb;
    // Empty until a server is up: this ends the search loop and decides whether the setup passed.
    QString m_strDisplay;

private slots:
    void initTestCase()
    {
        const QString strXvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        QVERIFY2(!strXvfb.isEmpty(), "Xvfb is missing: scripts/install-deps.sh installs it");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(), "ffmpeg is missing");
        // A free display number: the server refuses one that is taken, so try a few.
        for (int nTry = 0; nTry < 10 && m_strDisplay.isEmpty(); ++nTry) {
            // bounded(800) gives 0 to 799, so the display is between :100 and :899.
            const int nDisplay = 100 + int(QRandomGenerator::global()->bounded(800));
            // Saves a pointless start, but still uses up one of the ten tries.
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(nDisplay)))
                continue;
            m_xvfb.start(strXvfb, {QStringLiteral(":%1").arg(nDisplay), QStringLiteral("-screen"), QStringLiteral("0"),
                                   QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            QVERIFY(m_xvfb.waitForStarted(testwait::Ms(5000)));
            const QString strSocket = QStringLiteral("/tmp/.X11-unix/X%1").arg(nDisplay);
            (void)testwait::For([&] { return QFileInfo::exists(strSocket) || m_xvfb.state() != QProcess::Running; }, 10000);
            // Both conditions matter: the socket may belong to another server that took the number
            // first, in which case ours has exited.
            if (QFileInfo::exists(strSocket) && m_xvfb.state() == QProcess::Running)
                m_strDisplay = QStringLiteral(":%1").arg(nDisplay);
            else
                m_xvfb.kill(), m_xvfb.waitForFinished(testwait::Ms(30000));
        }
        QVERIFY2(!m_strDisplay.isEmpty(), "no X server could be started");
    }

    void cleanupTestCase()
    {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(testwait::Ms(3000)))
            m_xvfb.kill();
    }

    void WindowShows()
    {
        // Declared before the process, so the folder is removed only after the process object is
        // gone.
        QTemporaryDir dir;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_strDisplay);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), dir.path());
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(LUMIVUE_EXE), {});
        QVERIFY(app.waitForStarted(testwait::Ms(5000)));

        // Grab the screen until the skinned window is there (the dark title bar colour) or give up.
        const QString strShot = dir.filePath(QStringLiteral("shot.png"));
        QImage img;
        int nThemePixels = 0;
        int nColours = 0;
        const QDeadlineTimer deadline(testwait::Ms(30000));
        // A program that exits early ends the wait at once; the checks below then report the last
        // counts.
        while (!deadline.hasExpired() && app.state() == QProcess::Running) {
            QProcess grab;
            grab.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"),
                                                  QStringLiteral("-video_size"), QStringLiteral("1280x800"),
                                                  QStringLiteral("-i"), m_strDisplay, QStringLiteral("-frames:v"),
                                                  QStringLiteral("1"), strShot});
            QVERIFY(grab.waitForFinished(testwait::Ms(20000)));
            if (img.load(strShot)) {
                QSet<QRgb> setColours;
                nThemePixels = 0;
                // Every second pixel each way: 640 x 400 = 256000 samples of a full screen, so the
                // 5000 asked for below are about 2% of it.
                for (int y = 0; y < img.height(); y += 2)
                    for (int x = 0; x < img.width(); x += 2) {
                        const QRgb rgb = img.pixel(x, y) & 0xffffff;
                        setColours.insert(rgb);
                        // Alpha is masked off above, so it must go here too: 0xff001c27 becomes
                        // 0x001c27.
                        if (rgb == qRgb(0, 28, 39) - 0xff000000u)
                            ++nThemePixels;
                    }
                nColours = setColours.size();
                if (nThemePixels > 5000 && nColours > 20)
                    break;
            }
            QTest::qWait(300);   // between two grabs; the deadline above is what ends the wait
        }
        // Output is read and the program ended before the checks, because a failing QVERIFY2
        // returns from the function immediately.
        const QByteArray baOutput = app.readAll();
        app.terminate();
        if (!app.waitForFinished(testwait::Ms(5000)))
            app.kill();
        QVERIFY2(!img.isNull(), "no screenshot could be taken");
        QVERIFY2(nThemePixels > 5000, qPrintable(QStringLiteral("the skinned window did not show (%1 theme pixels); output: %2")
                                                     .arg(nThemePixels).arg(QString::fromLocal8Bit(baOutput))));
        QVERIFY2(nColours > 20, "the screen is nearly blank: no texts or pictures drawn");
    }
};

// No GUI application is needed here: only the started program connects to the display.
QTEST_GUILESS_MAIN(tst_Smoke)
#include "tst_smoke.moc"
