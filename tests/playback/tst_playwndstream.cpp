// A play window showing a network stream from a loopback HTTP peer started here: open, play once
// the header is in, pictures rising, the thumbnail sent once, stop and reconnect, the peer's end
// closing the window, and refused URLs leaving it idle.
#include "PlayWndTestUtil.h"
#include "tests/engine/StreamTestPeer.h"

#include <QSignalSpy>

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
    QVERIFY(pWnd->GetNetClientId() != -1);
    QCOMPARE(pWnd->GetFilePath(), info.FilePath);
    QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING), 20000);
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
    QVERIFY(pWnd->GetNetClientId() != -1);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING));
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
    OpenInfo info = Stream(strUrl.toStdString());
    QVERIFY(!pWnd->Open(&info));
    QCOMPARE(pWnd->GetNetClientId(), -1);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_IDLE));
    QVERIFY(pWnd->GetSourceType() != int(SOURCE_TYPE_STREAM));
}

QTEST_MAIN(tst_PlayWndStream)
#include "tst_playwndstream.moc"
