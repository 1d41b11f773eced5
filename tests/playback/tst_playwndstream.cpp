// A play window showing a network stream from a loopback HTTP peer started here: open, play once
// the header is in, pictures rising, the thumbnail sent once, stop and reconnect, the peer's end
// closing the window, refused URLs leaving it idle, a peer that never answers (the window stays
// usable and says it is connecting, then fails), leaving a connect in flight, and HTTP's port.
// A real RTSP server (GStreamer's, started here) for what the user is told of a failed open.
#include "PlayWndTestUtil.h"
#include "tests/engine/StreamTestPeer.h"
#include "tests/support/RtspServer.h"
#include "ui/NonModalMessageBox.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

using namespace playwndtest;

class tst_PlayWndStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void streamPlaysOnceItsHeaderArrives();
    void stopThenPlayReconnects();
    void peerEndingTheStreamClosesTheWindow();
    void refusedUrlsLeaveTheWindowIdle_data();
    void refusedUrlsLeaveTheWindowIdle();
    void silentPeerConnectsOffTheGuiThreadThenFails();
    void leavingAConnectInFlight_data();
    void leavingAConnectInFlight();
    void httpPortInTheUrlWinsOverThePortBox_data();
    void httpPortInTheUrlWinsOverThePortBox();
    void failedOpensAreToldByTheirCause_data();
    void failedOpensAreToldByTheirCause();
    void cleanupTestCase();

private:
    static OpenInfo Stream(const std::string &strUrl)
    {
        OpenInfo info;
        info.MediaType = MEDIA_TYPE_STREAM;
        info.FilePath = QString::fromStdString(strUrl);
        return info;
    }
    QTemporaryDir m_dir;
    std::vector<uint8_t> m_vecTs;
    fixture::CRtspServer m_server, m_serverAuth;   // the second asks for a password
};

void tst_PlayWndStream::initTestCase()
{
    RegisterPlayerTypes();
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec = Spec(50);
    spec.strContainer = "ts";
    const QString strPath = MakeFixture(m_dir, "live.ts", spec);
    QVERIFY(!strPath.isEmpty());
    m_vecTs = streamtest::ReadAll(strPath.toStdString());
    QVERIFY(!m_vecTs.empty());

    // Cameras behind a real RTSP server: a microphone alone, a server offering TCP only, and one
    // asking for a password.
    QString strWhy;
    if (!fixture::CRtspServer::Available(&strWhy))
        QFAIL(qPrintable(strWhy));
    fixture::VideoSpec cam = Spec(250);
    cam.strContainer = "mkv";
    cam.strAudio = "pcm_alaw";
    const QString strCam = MakeFixture(m_dir, "cam.mkv", cam);
    QVERIFY(!strCam.isEmpty());
    QString strErr;
    QVERIFY2(m_server.Start({"--file", "/sound:none+pcma=" + strCam, "--file", "/tcponly=" + strCam, "--tcp-only", "/tcponly"},
                            &strErr),
             qPrintable(strErr));
    QVERIFY2(m_serverAuth.Start({"--auth", "admin:p@ss#1", "--file", "/cam=" + strCam}, &strErr), qPrintable(strErr));
}

void tst_PlayWndStream::cleanupTestCase()
{
    m_server.Stop();
    m_serverAuth.Stop();
}

void tst_PlayWndStream::streamPlaysOnceItsHeaderArrives()
{
    streamtest::CStreamPeer peer(streamtest::CStreamPeer::Mode::ServeHold, m_vecTs);
    QVERIFY(peer.Start());
    auto pWnd = MakeWnd();
    QSignalSpy spyThumb(pWnd.get(), &CPlayWnd::Sig_UpdateThumbnail);
    QSignalSpy spySound(pWnd.get(), &CPlayWnd::Sig_NetStreamStartSound);
    OpenInfo info = Stream(peer.Url());
    QVERIFY(pWnd->Open(&info));
    QCOMPARE(pWnd->GetSourceType(), int(SOURCE_TYPE_STREAM));
    QCOMPARE(pWnd->GetFilePath(), info.FilePath);
    // Asked before the header: pending, and played when the header has opened the stream.
    QVERIFY(pWnd->PlayNotSync(false));
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->GetNetClientId() != -1, 20000);
    QVERIFY(!pWnd->IsNetConnecting());
    QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING), 20000);
    QVERIFY(!pWnd->IsPlayPending());
    QCOMPARE(spySound.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pWnd) >= 0, 20000);
    const int nFirst = ShownIndex(*pWnd);
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pWnd) > nFirst, 20000);
    QCOMPARE(pWnd->GetPlayedTime(), 0);
    QCOMPARE(pWnd->GetFileTotalFrames(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(spyThumb.count(), 1, 20000);
    QCOMPARE(spyThumb.first().at(0).toString(), info.FilePath);
    const QImage img = spyThumb.first().at(1).value<QImage>();
    QCOMPARE(img.size(), QSize(96, 64));
    QVERIFY(spyThumb.first().at(2).value<Item_FileInfo>().FilePath.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pWnd) >= 40, 20000);
    QCOMPARE(spyThumb.count(), 1);   // once per open
    QVERIFY(pWnd->Close());
    QCOMPARE(pWnd->GetNetClientId(), -1);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_IDLE));
}

void tst_PlayWndStream::stopThenPlayReconnects()
{
    streamtest::CStreamPeer peer(streamtest::CStreamPeer::Mode::ServeHold, m_vecTs);
    QVERIFY(peer.Start());
    auto pWnd = MakeWnd();
    OpenInfo info = Stream(peer.Url());
    QVERIFY(pWnd->Open(&info));
    QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING), 20000);
    QVERIFY(pWnd->Stop());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_STOPPED));
    QCOMPARE(pWnd->GetNetClientId(), -1);
    QCOMPARE(peer.Connections(), 1);
    QVERIFY(pWnd->PlayNotSync(false));
    // The library's stream stayed open: the play is taken at once, the client connects meanwhile.
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING));
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->GetNetClientId() != -1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(peer.Connections(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pWnd) >= 40, 20000);
}

void tst_PlayWndStream::peerEndingTheStreamClosesTheWindow()
{
    streamtest::CStreamPeer peer(streamtest::CStreamPeer::Mode::ServeAll, m_vecTs);
    QVERIFY(peer.Start());
    auto pWnd = MakeWnd();
    QSignalSpy spyStatus(pWnd.get(), &CPlayWnd::Sig_UpdateCtrlStatus);
    OpenInfo info = Stream(peer.Url());
    QVERIFY(pWnd->Open(&info));
    QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetSourceType(), int(SOURCE_TYPE_NONE), 20000);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_IDLE));
    QCOMPARE(pWnd->GetNetClientId(), -1);
    QVERIFY(spyStatus.count() >= 1);
    QVERIFY(pWnd->GetPort() != -1);   // a fresh port for the next open
}

void tst_PlayWndStream::refusedUrlsLeaveTheWindowIdle_data()
{
    QTest::addColumn<QString>("strUrl");
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("pipe") << "pipe:0";
    QTest::newRow("empty") << "";
    QTest::newRow("dead port") << QString("http://127.0.0.1:%1/live.ts").arg(streamtest::CStreamPeer::DeadPort());
}

void tst_PlayWndStream::refusedUrlsLeaveTheWindowIdle()
{
    QFETCH(QString, strUrl);
    auto pWnd = MakeWnd();
    QSignalSpy spyFail(pWnd.get(), &CPlayWnd::Sig_NetStreamOpenFail);
    OpenInfo info = Stream(strUrl.toStdString());
    // A URL the client cannot even hold fails at once; the others fail when the connect returns.
    if (pWnd->Open(&info)) {
        QTRY_COMPARE_WITH_TIMEOUT(spyFail.count(), 1, 20000);
        QCOMPARE(spyFail.first().at(0).toInt(), 0);
        QCOMPARE(spyFail.first().at(1).toString(), strUrl);
    }
    QVERIFY(!pWnd->IsNetConnecting());
    QCOMPARE(pWnd->GetNetClientId(), -1);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_IDLE));
    QVERIFY(pWnd->GetSourceType() != int(SOURCE_TYPE_STREAM));
}

void tst_PlayWndStream::silentPeerConnectsOffTheGuiThreadThenFails()
{
    streamtest::CStreamPeer peer(streamtest::CStreamPeer::Mode::Silent);
    QVERIFY(peer.Start());
    auto pWnd = MakeWnd();
    QSignalSpy spyFail(pWnd.get(), &CPlayWnd::Sig_NetStreamOpenFail);
    OpenInfo info = Stream(peer.Url());
    QVERIFY(pWnd->Open(&info));
    QVERIFY(pWnd->PlayNotSync(false));
    // Both calls came back while the peer still holds the connection unanswered.
    QVERIFY(pWnd->IsNetConnecting());
    QVERIFY(pWnd->IsPlayPending());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_OPENED));
    QTRY_COMPARE_WITH_TIMEOUT(peer.Connections(), 1, 15000);
    auto *pLabel = pWnd->findChild<QLabel *>(QStringLiteral("m_pLabelConnecting"));
    QVERIFY(pLabel);
    QVERIFY(pLabel->isVisible());
    QCOMPARE(pLabel->text(), QStringLiteral("Connecting..."));
    // The GUI thread keeps serving its events meanwhile.
    int nTicks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++nTicks; });
    timer.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(nTicks >= 5, 15000);
    QVERIFY(pWnd->IsNetConnecting());
    QTRY_COMPARE_WITH_TIMEOUT(spyFail.count(), 1, 20000);
    QVERIFY(!pLabel->isVisible());
    QVERIFY(!pWnd->IsNetConnecting());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_IDLE));
    QCOMPARE(pWnd->GetSourceType(), int(SOURCE_TYPE_NONE));
    QVERIFY(pWnd->GetPort() != -1);

    // Play after Stop reconnects off the GUI thread too, to a peer that no longer answers.
    streamtest::CStreamPeer camera(streamtest::CStreamPeer::Mode::ServeHold, m_vecTs);
    QVERIFY(camera.Start());
    OpenInfo infoCamera = Stream(camera.Url());
    QVERIFY(pWnd->Open(&infoCamera) && pWnd->PlayNotSync(false));
    QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING), 20000);
    QVERIFY(pWnd->Stop());
    camera.SetMode(streamtest::CStreamPeer::Mode::Silent);
    spyFail.clear();
    QVERIFY(pWnd->PlayNotSync(false));
    QVERIFY(pWnd->IsNetConnecting());
    QVERIFY(pLabel->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(camera.Connections(), 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(spyFail.count(), 1, 20000);
    QCOMPARE(spyFail.first().at(1).toString(), infoCamera.FilePath);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_IDLE));
}

void tst_PlayWndStream::leavingAConnectInFlight_data()
{
    QTest::addColumn<QString>("strHow");
    QTest::newRow("close") << "close";
    QTest::newRow("stop") << "stop";
    QTest::newRow("replaced by a file") << "file";
    QTest::newRow("replaced by a stream") << "stream";
    QTest::newRow("window destroyed") << "destroy";
}

void tst_PlayWndStream::leavingAConnectInFlight()
{
    QFETCH(QString, strHow);
    streamtest::CStreamPeer silent(streamtest::CStreamPeer::Mode::Silent);
    QVERIFY(silent.Start());
    streamtest::CStreamPeer good(streamtest::CStreamPeer::Mode::ServeHold, m_vecTs);
    QVERIFY(good.Start());
    const QString strFile = MakeFixture(m_dir, "replacing.mp4", Spec(50));
    QVERIFY(!strFile.isEmpty());
    auto pWnd = MakeWnd();
    QSignalSpy spyFail(pWnd.get(), &CPlayWnd::Sig_NetStreamOpenFail);
    QSignalSpy spyThumb(pWnd.get(), &CPlayWnd::Sig_UpdateThumbnail);
    QSignalSpy spyStatus(pWnd.get(), &CPlayWnd::Sig_UpdateCtrlStatus);
    OpenInfo info = Stream(silent.Url());
    QVERIFY(pWnd->Open(&info) && pWnd->PlayNotSync(false));
    QTRY_COMPARE_WITH_TIMEOUT(silent.Connections(), 1, 15000);
    QVERIFY(pWnd->IsNetConnecting());

    if (strHow == QLatin1String("close")) {
        QVERIFY(pWnd->Close());
    } else if (strHow == QLatin1String("stop")) {
        QVERIFY(pWnd->Stop());
        QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_STOPPED));
    } else if (strHow == QLatin1String("file")) {
        OpenInfo infoFile;
        infoFile.MediaType = MEDIA_TYPE_FILE;
        infoFile.FilePath = strFile;
        QVERIFY(pWnd->Open(&infoFile) && pWnd->PlayNotSync(false));
        QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pWnd) >= 10, 20000);
    } else if (strHow == QLatin1String("stream")) {
        OpenInfo infoGood = Stream(good.Url());
        QVERIFY(pWnd->Open(&infoGood) && pWnd->PlayNotSync(false));
        QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING), 20000);
        // The replacing peer sends its whole body at once and then holds the line, so its own
        // silence is told one time-out after it connected, a few ticks after the abandoned connect
        // would run out. The silent peer hangs up instead: the abandoned connect fails at once,
        // and that failure must not reach the window either.
        silent.Stop();
    } else {
        pWnd.reset();
    }
    if (pWnd)
        QVERIFY(!pWnd->IsNetConnecting());
    const int nStatusBefore = spyStatus.count();
    // The abandoned connect runs out its time-out on its worker; nothing of it comes back.
    QTRY_COMPARE_WITH_TIMEOUT(CPlayWnd::NetConnectsInFlight(), 0, 20000);
    QCoreApplication::processEvents();
    QCOMPARE(spyFail.count(), 0);
    for (const QList<QVariant> &args : std::as_const(spyThumb))
        QVERIFY2(args.at(0).toString() != info.FilePath, "a later picture became the abandoned stream's thumbnail");
    if (!pWnd)
        return;
    if (strHow == QLatin1String("file")) {
        QCOMPARE(pWnd->GetSourceType(), int(SOURCE_TYPE_FILE));
        QVERIFY(spyThumb.isEmpty());
    } else if (strHow == QLatin1String("stream")) {
        QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING));
        QCOMPARE(pWnd->GetFilePath(), QString::fromStdString(good.Url()));
    } else {
        QCOMPARE(spyStatus.count(), nStatusBefore);
        QCOMPARE(pWnd->GetPlayState(), strHow == QLatin1String("stop") ? int(PLAY_STATE_STOPPED) : int(PLAY_STATE_IDLE));
    }
}

void tst_PlayWndStream::httpPortInTheUrlWinsOverThePortBox_data()
{
    QTest::addColumn<bool>("bPortInUrl");
    QTest::newRow("port in the URL, box 80") << true;
    QTest::newRow("no port in the URL, the box's") << false;
}

void tst_PlayWndStream::httpPortInTheUrlWinsOverThePortBox()
{
    QFETCH(bool, bPortInUrl);
    streamtest::CStreamPeer peer(streamtest::CStreamPeer::Mode::ServeHold, m_vecTs);
    QVERIFY(peer.Start());
    auto pWnd = MakeWnd();
    OpenInfo info = Stream(bPortInUrl ? peer.Url() : std::string("http://127.0.0.1/live.ts"));
    info.TransmitMode = TRANSMIT_MODE_HTTP;
    info.Port = bPortInUrl ? 80 : peer.Port();
    QVERIFY(pWnd->Open(&info) && pWnd->PlayNotSync(false));
    QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pWnd) >= 10, 20000);
    QCOMPARE(peer.Connections(), 1);
}

void tst_PlayWndStream::failedOpensAreToldByTheirCause_data()
{
    // %1: the RTSP server's port, %2: the one asking for a password, %3: a peer that accepts and
    // never answers, %4: a port where nothing listens.
    QTest::addColumn<QString>("strUrl");
    QTest::addColumn<int>("nMode");
    QTest::addColumn<QString>("strMessage");
    QTest::newRow("a microphone alone") << "rtsp://127.0.0.1:%1/sound" << int(TRANSMIT_MODE_TCP)
                                        << "Connected, but the stream holds no video that can be played";
    QTest::newRow("UDP from a server of TCP only") << "rtsp://127.0.0.1:%1/tcponly" << int(TRANSMIT_MODE_UDP)
                                                   << "The server does not offer this transmit mode, try another one";
    QTest::newRow("wrong password") << "rtsp://admin:p@ss#2@127.0.0.1:%2/cam" << int(TRANSMIT_MODE_TCP) << "Auth Info Error";
    QTest::newRow("peer never answers") << "http://127.0.0.1:%3/live.ts" << int(TRANSMIT_MODE_TCP) << "Connect Time Out";
    QTest::newRow("a local file") << "file:///etc/passwd" << int(TRANSMIT_MODE_TCP) << "Protocol Type UnSupport";
    QTest::newRow("nothing listens") << "http://127.0.0.1:%4/live.ts" << int(TRANSMIT_MODE_TCP) << "Open Conversation Fail!";
}

// A stream opened as a playlist entry or a restored window opens it (not through the Open URL
// dialog's trial): the user is told why it failed, in the dialog's words.
void tst_PlayWndStream::failedOpensAreToldByTheirCause()
{
    QFETCH(QString, strUrl);
    QFETCH(int, nMode);
    QFETCH(QString, strMessage);
    streamtest::CStreamPeer silent(streamtest::CStreamPeer::Mode::Silent);
    QVERIFY(silent.Start());
    strUrl.replace("%1", QString::number(m_server.Port()))
        .replace("%2", QString::number(m_serverAuth.Port()))
        .replace("%3", QString::number(silent.Port()))
        .replace("%4", QString::number(streamtest::CStreamPeer::DeadPort()));
    NonModalMessageBox::GetInstance()->hide();   // shown again, it holds only the new message
    auto pWnd = MakeWnd();
    QSignalSpy spyFail(pWnd.get(), &CPlayWnd::Sig_NetStreamOpenFail);
    OpenInfo info = Stream(strUrl.toStdString());
    info.TransmitMode = nMode;
    QVERIFY(pWnd->Open(&info) && pWnd->PlayNotSync(false));
    QTRY_COMPARE_WITH_TIMEOUT(spyFail.count(), 1, 20000);
    QCOMPARE(NonModalMessageBox::GetInstance()->Messages(), QStringList{strMessage});
    QVERIFY(NonModalMessageBox::GetInstance()->isVisible());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_IDLE));
    QCOMPARE(pWnd->GetSourceType(), int(SOURCE_TYPE_NONE));
}

QTEST_MAIN(tst_PlayWndStream)
#include "tst_playwndstream.moc"
