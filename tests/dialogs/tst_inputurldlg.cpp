// The open-URL dialog: its fields and the port row of HTTP, what GetInputInfo reports, and OK
// against a loopback peer started here (the trial on a worker, the dialog answering meanwhile;
// accepted when the trial connection succeeds, the reason shown and the dialog kept open otherwise).
#include "PlayerDlgTestUtil.h"
#include "dialogs/InputURLDlg.h"
#include "tests/engine/StreamTestPeer.h"
#include "tests/support/MediaFixture.h"
#include "tests/support/RtspServer.h"
#include "ui/StyledControls.h"

#include <QComboBox>

using namespace dlgtest;

// The RTSP servers are started once in initTestCase and shared by the camera rows, while the HTTP
// peer is made anew for each row that needs one. Dialogs are never shared.
class tst_InputURLDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fieldsAndPortRow();
    void okTriesTheConnection_data();
    void okTriesTheConnection();
    void emptyUrlIsRefusedWithoutTrying();
    void cameraAnswersAreNamed_data();
    void cameraAnswersAreNamed();
    void cleanupTestCase();

private:
    // The bytes of the sample stream, which each HTTP peer is given to serve. They are held in
    // memory because the file they came from goes away with its directory at the end of
    // initTestCase.
    std::vector<uint8_t> m_vecBody;
    // The RTSP servers are given paths into this directory, so it has to last as long as they do.
    // Declared before them, it is destroyed after them.
    QTemporaryDir m_dir;
    fixture::CRtspServer m_server, m_serverAuth;   // the second asks for a password
};

void tst_InputURLDlg::initTestCase()
{
    UseDefaultTexts();
    // The trial connection succeeds only when a stream with video answers.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    fixture::VideoSpec spec;
    spec.strContainer = "ts";
    spec.nFrames = 25;
    const std::string strPath = dir.filePath("live.ts").toStdString();
    std::string strErr;
    QVERIFY2(fixture::MakeVideo(strPath, spec, &strErr), strErr.c_str());
    m_vecBody = streamtest::ReadAll(strPath);

    // Cameras behind a real RTSP server: MJPEG, a microphone alone, a server offering TCP only,
    // and one asking for a password typed with '@' and '#'.
    QString strWhy;
    // A missing server is a failure and not a skip. When initTestCase fails, QtTest runs none of
    // the test functions.
    if (!fixture::CRtspServer::Available(&strWhy))
        QFAIL(qPrintable(strWhy));
    QVERIFY(m_dir.isValid());
    // One description serves both files and is changed in between: first MJPEG without sound, then
    // H.264 with A-law audio. The first file must be written before the fields are changed.
    fixture::VideoSpec cam;
    cam.strContainer = "mkv";
    cam.nFrames = 250;
    cam.nBFrames = 0;
    cam.strCodec = "mjpeg";
    const QString strMjpeg = m_dir.filePath("mjpeg.mkv");
    QVERIFY2(fixture::MakeVideo(strMjpeg.toStdString(), cam, &strErr), strErr.c_str());
    cam.strCodec = "h264";
    cam.strAudio = "pcm_alaw";
    const QString strPcma = m_dir.filePath("pcma.mkv");
    QVERIFY2(fixture::MakeVideo(strPcma.toStdString(), cam, &strErr), strErr.c_str());
    QString strStartErr;
    // "/sound" and "/tcponly" share one file. The first leaves its video out and offers the audio
    // alone, the second offers the file as it is but is limited to TCP.
    QVERIFY2(m_server.Start({"--file", "/mjpeg:jpeg=" + strMjpeg, "--file", "/sound:none+pcma=" + strPcma, "--file",
                             "/tcponly=" + strPcma, "--tcp-only", "/tcponly"},
                            &strStartErr),
             qPrintable(strStartErr));
    QVERIFY2(m_serverAuth.Start({"--auth", "admin:p@ss#1", "--file", "/cam=" + strPcma}, &strStartErr), qPrintable(strStartErr));
}

void tst_InputURLDlg::cleanupTestCase()
{
    m_server.Stop();
    m_serverAuth.Stop();
}

void tst_InputURLDlg::fieldsAndPortRow()
{
    InputURLDlg dlg;
    dlg.Init();
    dlg.resize(380, 180);
    dlg.show();
    QCOMPARE(TitleText(&dlg), QStringLiteral("Open URL"));
    QCOMPARE(dlg.m_pComboTransmitMode->count(), 3);
    QCOMPARE(dlg.m_pComboTransmitMode->itemText(2), QStringLiteral("HTTP"));
    QCOMPARE(dlg.m_pLabelURL->text(), QStringLiteral("URL:"));
    QVERIFY(!dlg.m_pEditPort->isVisible());
    dlg.m_pComboTransmitMode->setCurrentIndex(2);
    QVERIFY(dlg.m_pEditPort->isVisible());
    QCOMPARE(dlg.m_pEditPort->text(), QStringLiteral("80"));
    dlg.m_pEditURL->setText(QStringLiteral("  rtsp://cam/1 "));
    QString strUrl;
    // Starting from -1 shows that GetInputInfo really wrote the values, as neither 2, 80 nor 0
    // could be left over.
    int nMode = -1, nPort = -1;
    dlg.GetInputInfo(strUrl, nMode, nPort);
    QCOMPARE(strUrl, QStringLiteral("  rtsp://cam/1 "));   // as typed
    QCOMPARE(nMode, 2);
    QCOMPARE(nPort, 80);
    // An empty port field is reported as 0; it does not fall back to 80.
    dlg.m_pEditPort->clear();
    dlg.GetInputInfo(strUrl, nMode, nPort);
    QCOMPARE(nPort, 0);
    // 8080 stays in the field when the mode changes and the field is hidden, yet the port reported
    // below is 0: the mode decides, not the text.
    dlg.m_pEditPort->setText(QStringLiteral("8080"));
    dlg.m_pComboTransmitMode->setCurrentIndex(0);
    QVERIFY(!dlg.m_pEditPort->isVisible());
    dlg.GetInputInfo(strUrl, nMode, nPort);
    QCOMPARE(nMode, 0);
    QCOMPARE(nPort, 0);   // only HTTP has a port
    // The three refusals by argument: an empty URL, a mode past the last index 2, and a negative
    // port. Each gives -1.
    QCOMPARE(dlg.TestOpenURL(QString(), 0, 0), -1);
    QCOMPARE(dlg.TestOpenURL(QStringLiteral("http://x/"), 3, 0), -1);
    QCOMPARE(dlg.TestOpenURL(QStringLiteral("http://x/"), 0, -1), -1);
}

void tst_InputURLDlg::okTriesTheConnection_data()
{
    // Values from 0 up are CStreamPeer modes passed as int; the negative ones are markers of this
    // test.
    QTest::addColumn<int>("nPeer");   // -1 nothing listens, -2 no peer needed
    QTest::addColumn<QString>("strUrl");   // with %1 for the peer's port
    QTest::addColumn<QString>("strMessage");   // empty: accepted
    QTest::addColumn<bool>("bReturn");          // Return in the URL field instead of a click on OK
    QTest::newRow("stream answers") << int(streamtest::CStreamPeer::Mode::ServeHold) << "http://127.0.0.1:%1/live.ts" << ""
                                    << false;
    QTest::newRow("stream answers, Return") << int(streamtest::CStreamPeer::Mode::ServeHold)
                                            << "http://127.0.0.1:%1/live.ts" << "" << true;
    QTest::newRow("nothing listens") << -1 << "http://127.0.0.1:%1/live.ts" << "Connect Fail" << false;
    QTest::newRow("local file") << -2 << "file:///etc/passwd" << "Protocol Type UnSupport" << false;
    QTest::newRow("local file, Return") << -2 << "file:///etc/passwd" << "Protocol Type UnSupport" << true;
    // Spaces do not count as an empty URL: they get the protocol message, while a field with
    // nothing in it is answered with "URL is empty!".
    QTest::newRow("spaces only") << -2 << "   " << "Protocol Type UnSupport" << false;
    QTest::newRow("peer never answers") << int(streamtest::CStreamPeer::Mode::Silent) << "http://127.0.0.1:%1/live.ts"
                                        << "Connect Time Out" << false;
    QTest::newRow("credentials refused") << int(streamtest::CStreamPeer::Mode::Unauthorized)
                                         << "http://u:p@127.0.0.1:%1/live.ts" << "Auth Info Error" << false;
}

void tst_InputURLDlg::okTriesTheConnection()
{
    QFETCH(int, nPeer);
    QFETCH(QString, strUrl);
    QFETCH(QString, strMessage);
    QFETCH(bool, bReturn);
    std::unique_ptr<streamtest::CStreamPeer> pPeer;
    // The peer has to be started before its port can go into the URL. It is declared ahead of the
    // dialog, so it outlives it and any trial still using the connection.
    if (nPeer >= 0) {
        pPeer = std::make_unique<streamtest::CStreamPeer>(streamtest::CStreamPeer::Mode(nPeer), m_vecBody);
        QVERIFY(pPeer->Start());
        strUrl = strUrl.arg(pPeer->Port());
    } else if (nPeer == -1) {
        strUrl = strUrl.arg(streamtest::CStreamPeer::DeadPort());
    }
    InputURLDlg dlg;
    dlg.Init();
    dlg.m_pEditURL->setText(strUrl);
    // Set up before the dialog runs and kept until after it, because the message comes only when
    // the worker has finished, well after the click.
    MessageCatcher catcher(&dlg);
    int nResult = -1;
    bool bStillOpen = false;
    bool bResponsive = false;
    nResult = ExecWith(&dlg, [&] {
        if (bReturn)
            QTest::keyClick(dlg.m_pEditURL, Qt::Key_Return);
        else
            QTest::mouseClick(FrameButton(&dlg, "m_pBtnOK"), Qt::LeftButton);
        // The trial runs on a worker: the dialog is back at once, its OK waiting for the result.
        bResponsive = dlg.IsTrying() && !FrameButton(&dlg, "m_pBtnOK")->isEnabled();
        // QTRY keeps the event loop turning while it waits, so the worker's result can reach the
        // dialog. The 15 seconds must also cover the peer that never answers, whose trial ends by
        // its own time limit.
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsTrying(), 15000);
        bStillOpen = dlg.isVisible();
        // After a failure the dialog must be ended here or exec would go on. An accepted one has
        // closed already and is left alone, since reject() would overwrite its result.
        if (bStillOpen) {
            QVERIFY(FrameButton(&dlg, "m_pBtnOK")->isEnabled());
            dlg.reject();
        }
    });
    // Checked outside the lambda on purpose: a failing QVERIFY inside it returns from the lambda
    // only, and the test function would carry on.
    QVERIFY(bResponsive);
    QCOMPARE(catcher.Text(), strMessage);
    QCOMPARE(nResult, strMessage.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(bStillOpen, !strMessage.isEmpty());
}

void tst_InputURLDlg::emptyUrlIsRefusedWithoutTrying()
{
    InputURLDlg dlg;
    dlg.Init();
    MessageCatcher catcher(&dlg);
    bool bStillOpen = false;
    ExecWith(&dlg, [&] {
        // This refusal comes within the click itself, so the state can be read on the next line
        // without waiting for a worker.
        QTest::mouseClick(FrameButton(&dlg, "m_pBtnOK"), Qt::LeftButton);
        bStillOpen = dlg.isVisible();
        dlg.reject();
    });
    QCOMPARE(catcher.Text(), QStringLiteral("URL is empty!"));
    QVERIFY(bStillOpen);
}

void tst_InputURLDlg::cameraAnswersAreNamed_data()
{
    QTest::addColumn<QString>("strUrl");      // %1: the plain server's port, %2: the one with a password
    QTest::addColumn<int>("nMode");
    QTest::addColumn<QString>("strMessage");   // empty: accepted
    QTest::newRow("MJPEG camera") << "rtsp://127.0.0.1:%1/mjpeg" << 0 << "";
    QTest::newRow("microphone alone") << "rtsp://127.0.0.1:%1/sound" << 0
                                      << "Connected, but the stream holds no video that can be played";
    // This row and the next use the same URL and differ only in the mode, 1 for UDP and 0 for TCP,
    // so the refusal can only come from the transport.
    QTest::newRow("UDP from a server of TCP only") << "rtsp://127.0.0.1:%1/tcponly" << 1
                                                   << "The server does not offer this transmit mode, try another one";
    QTest::newRow("TCP from a server of TCP only") << "rtsp://127.0.0.1:%1/tcponly" << 0 << "";
    // The host begins after the last '@'. Splitting at the first one would give a host starting
    // with "ss", and treating '#' as the start of a fragment would cut the address off.
    QTest::newRow("password with '@' and '#'") << "rtsp://admin:p@ss#1@127.0.0.1:%2/cam" << 0 << "";
    // Differs from the right password only in the character after '#', so the refusal also shows
    // that this part of the password reaches the server.
    QTest::newRow("wrong password") << "rtsp://admin:p@ss#2@127.0.0.1:%2/cam" << 0 << "Auth Info Error";
    // The Port box's 80 must not replace the port written after a password holding '@' and '#'.
    QTest::newRow("HTTP tunnel, password with '@' and '#'") << "rtsp://admin:p@ss#1@127.0.0.1:%2/cam" << 2 << "";
}

// Every answer of the stream client reaches the user as its own text.
void tst_InputURLDlg::cameraAnswersAreNamed()
{
    QFETCH(QString, strUrl);
    QFETCH(int, nMode);
    QFETCH(QString, strMessage);
    InputURLDlg dlg;
    dlg.Init();
    // replace() and not arg(): arg() fills the lowest marker present, so in a URL holding only %2
    // the first call would put in the plain server's port.
    dlg.m_pEditURL->setText(QString(strUrl).replace("%1", QString::number(m_server.Port())).replace("%2", QString::number(m_serverAuth.Port())));
    dlg.m_pComboTransmitMode->setCurrentIndex(nMode);
    MessageCatcher catcher(&dlg);
    bool bStillOpen = false;
    const int nResult = ExecWith(&dlg, [&] {
        QTest::mouseClick(FrameButton(&dlg, "m_pBtnOK"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsTrying(), 15000);
        bStillOpen = dlg.isVisible();
        if (bStillOpen)
            dlg.reject();
    });
    QCOMPARE(catcher.Text(), strMessage);
    QCOMPARE(nResult, strMessage.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(bStillOpen, !strMessage.isEmpty());
}

QTEST_MAIN(tst_InputURLDlg)
#include "tst_inputurldlg.moc"
