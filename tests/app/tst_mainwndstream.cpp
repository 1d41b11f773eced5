// The main window over real streams, as a user meets them: Open URL against GStreamer's RTSP
// server on loopback (over TCP, UDP and HTTP tunnelling) plays in the selected window with the
// controls of a playing stream, a valid playlist entry, a snapshot, stop and play again; a live
// camera that freezes is told as a loss; a peer that takes the connection and never answers
// leaves the window usable, saying it connects, and then tells the failure and marks the entry
// invalid. Credentials in a URL never show in a label or a log line.
#include "tests/app/MainWndTestUtil.h"
#include "tests/engine/StreamTestPeer.h"
#include "tests/support/RtspServer.h"

#include "playback/StartPageWnd.h"
#include "ui/CSkinButton.h"
#include "ui/CustomDialog.h"
#include "ui/NonModalMessageBox.h"
#include "ui/StyledControls.h"
#include "ui/TextLabel.h"

#include <QAction>
#include <QComboBox>
#include <QScopeGuard>

using namespace mainwndtest;

namespace {

// Every line the program logs while a test runs, passed on to the usual output as well.
QStringList g_lstLogged;
QtMessageHandler g_pfnPrevious = nullptr;

void KeepLogLine(QtMsgType eType, const QMessageLogContext &ctx, const QString &strLine)
{
    g_lstLogged << strLine;
    if (g_pfnPrevious)
        g_pfnPrevious(eType, ctx, strLine);
}

} // namespace

class tst_MainWndStream : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_strRec;
    std::unique_ptr<ModalCloser> m_pCloser;
    std::unique_ptr<CLumivueDlg> m_pDlg;

    CDlgShow *Grid() const { return m_pDlg->DlgShow(); }
    CPlaylist *List() const { return m_pDlg->Playlist(); }
    CSkinButton *Btn(const char *szName) const { return m_pDlg->findChild<CSkinButton *>(QString::fromLatin1(szName)); }
    QString ShotDir() const { return m_dir.filePath(QStringLiteral("shots")); }
    quint64 Posted() const { return Grid()->GetPlayWnd(0)->GetDisplayWnd()->PostedCount(); }

    void Fresh()
    {
        CONFIG_INFO stInfo = EnglishConfig();
        stInfo.CapPicFolder = ShotDir();
        stInfo.CapPicSaveType = CAPTURE_PIC_JPEG;
        QVERIFY(FreshMainWnd(m_pDlg, m_dir.filePath(QStringLiteral("stream.xml")), stInfo));
        QVERIFY(m_pDlg);
    }

    // Opens strUrl through the open-URL dialog as a user types it.
    bool OpenUrl(const QString &strUrl, int nMode)
    {
        bool bTyped = false;
        ModalScript script({[&](QWidget *pTop) {
            QLineEditEx *pEdit = nullptr;
            for (QLineEditEx *p : pTop->findChildren<QLineEditEx *>())
                if (p->isVisible() && !pEdit)
                    pEdit = p;
            auto *pCombo = pTop->findChild<QComboBox *>();
            if (!pEdit || !pCombo) {
                ModalScript::End(pTop);
                return;
            }
            pCombo->setCurrentIndex(nMode);   // HTTP shows the port box with 80
            pEdit->setText(strUrl);
            bTyped = true;
            qobject_cast<CustomDialog *>(pTop)->On_OK();
        }});
        return m_pDlg->On_OpenURL() && bTyped && script.Seen() == QStringList{QStringLiteral("InputURLDlg")};
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(ShotDir()));
        fixture::VideoSpec spec = Spec(500);   // 20 s, a keyframe every second, as a camera sends
        spec.nBFrames = 0;
        m_strRec = MakeFixture(m_dir, QStringLiteral("rec.mp4"), spec);
        QVERIFY(!m_strRec.isEmpty());
        m_pCloser = std::make_unique<ModalCloser>();
    }
    void cleanupTestCase()
    {
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg.reset();
    }

    void OpenUrlPlaysTheRtspStream_data()
    {
        QTest::addColumn<int>("nMode");
        QTest::addColumn<QString>("strUser");   // user information written in the URL
        QTest::newRow("RTSP over TCP") << int(TRANSMIT_MODE_TCP) << QString();
        QTest::newRow("RTSP over UDP") << int(TRANSMIT_MODE_UDP) << QString();
        // The port box says 80; the URL's own port is the one connected.
        QTest::newRow("RTSP tunnelled over HTTP, port in the URL") << int(TRANSMIT_MODE_HTTP) << QString();
        // Neither a log line nor a label of the program shows the password.
        QTest::newRow("RTSP over TCP, credentials in the URL") << int(TRANSMIT_MODE_TCP) << QStringLiteral("admin:hunter2@");
    }
    void OpenUrlPlaysTheRtspStream()
    {
        QFETCH(int, nMode);
        QFETCH(QString, strUser);
        fixture::CRtspServer server;
        QString strErr;
        QVERIFY2(server.Start({QStringLiteral("--file"), QStringLiteral("/rec=") + m_strRec}, &strErr), qPrintable(strErr));
        Fresh();
        g_lstLogged.clear();
        g_pfnPrevious = qInstallMessageHandler(KeepLogLine);
        auto restore = qScopeGuard([] { qInstallMessageHandler(g_pfnPrevious); });
        QString strUrl = server.Url(QStringLiteral("/rec"));
        strUrl.insert(strUrl.indexOf(QLatin1String("://")) + 3, strUser);
        QVERIFY(OpenUrl(strUrl, nMode));
        QCOMPARE(List()->count(), 1);
        OpenInfo stEntry;
        QVERIFY(List()->GetItemInfo(0, &stEntry));
        QCOMPARE(stEntry.FilePath, strUrl);
        QCOMPARE(stEntry.TransmitMode, nMode);

        // The header starts the play the grid asked for right after the open.
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING), 15000);
        QCOMPARE(Grid()->GetSourceType(0), int(SOURCE_TYPE_STREAM));
        QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*Grid(), 0) >= 0, 15000);
        const int nFirst = ShownIndex(*Grid(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*Grid(), 0) > nFirst, 15000);
        QCOMPARE(m_pDlg->LabelPlayStatus()->text(), QStringLiteral("Play"));
        QVERIFY(Btn("m_pBtnStop")->isEnabled());
        QVERIFY(Btn("m_pBtnCapPic")->isEnabled());
        QVERIFY(!Grid()->GetStartPageWnd()->isVisible());
        QVERIFY(!EntryInfo(*List(), 0).Invalid);
        QVERIFY(m_pDlg->On_PlayerTimer());
        QVERIFY(m_pDlg->LabelFileName()->text().contains(QLatin1String("127.0.0.1")));
        if (!strUser.isEmpty()) {
            const QString strSecret = QStringLiteral("hunter2");
            QVERIFY(!m_pDlg->LabelFileName()->text().contains(strSecret));
            QVERIFY(!m_pDlg->LabelFileName()->toolTip().contains(strSecret));
            QVERIFY(m_pDlg->LabelFileName()->toolTip().contains(QLatin1String("rtsp://***@127.0.0.1")));
            QVERIFY(!List()->ItemWidget(0)->toolTip().contains(strSecret));
            QVERIFY(List()->ItemWidget(0)->toolTip().contains(QLatin1String("***@127.0.0.1")));
        }

        // A snapshot of the moving picture, taken and written on its worker.
        QSignalSpy spyShot(Grid(), &CDlgShow::Sig_CapPicFinished);
        QVERIFY(m_pDlg->On_CapPic());
        QVERIFY(spyShot.wait(testwait::Ms(15000)));
        QCOMPARE(spyShot.first().at(1).toInt(), 1);
        const QStringList lstShots = QDir(ShotDir()).entryList(QDir::Files);
        QCOMPARE(lstShots.size(), 1);
        const QImage imgShot(QDir(ShotDir()).filePath(lstShots.first()));
        QCOMPARE(imgShot.size(), QSize(320, 240));
        QVERIFY(QFile::remove(QDir(ShotDir()).filePath(lstShots.first())));

        QVERIFY(m_pDlg->On_Stop());
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_STOPPED));
        QCOMPARE(m_pDlg->LabelPlayStatus()->text(), QStringLiteral("Ready"));
        QVERIFY(!Btn("m_pBtnStop")->isEnabled());

        // Play again: a new connection, pictures again.
        const quint64 nPostedBefore = Posted();
        QVERIFY(m_pDlg->On_PlayOrPause());
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(Posted() > nPostedBefore + 10, 15000);
        QVERIFY(Btn("m_pBtnStop")->isEnabled());
        QVERIFY(!EntryInfo(*List(), 0).Invalid);
        QVERIFY(m_pDlg->On_Stop());
        for (const QString &strLine : std::as_const(g_lstLogged))
            QVERIFY2(strUser.isEmpty() || !strLine.contains(QLatin1String("hunter2")), qPrintable(strLine));
    }

    // An RTSP stream playing in the selected window: it stops, captures, zooms and goes full
    // screen; it neither pauses nor steps, seeks, reverses, changes speed, repeats A-B nor cuts,
    // by the buttons, the play-window menu or the hot keys, and plays on through every refusal.
    void ControlsAndMenuWithAStream()
    {
        fixture::CRtspServer server;
        QString strErr;
        QVERIFY2(server.Start({QStringLiteral("--file"), QStringLiteral("/rec=") + m_strRec}, &strErr), qPrintable(strErr));
        Fresh();
        QVERIFY(OpenUrl(server.Url(QStringLiteral("/rec")), TRANSMIT_MODE_TCP));
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(Posted() > 5, 15000);
        QVERIFY(m_pDlg->On_UpdateCtrlsState());
        for (const char *szName : {"m_pBtnStop", "m_pBtnCapPic", "m_pBtnConCapPic", "m_pBtnPartZoom", "m_pBtnFullScreen"})
            QVERIFY2(Btn(szName)->isEnabled(), szName);
        for (const char *szName : {"m_pBtnPlayOrPause", "m_pBtnLastFrame", "m_pBtnNextFrame", "m_pBtnReversePlay",
                                   "m_pBtnSlow", "m_pBtnFast", "m_pBtnFileCut", "m_pBtnSyncPlay"})
            QVERIFY2(!Btn(szName)->isEnabled(), szName);
        QCOMPARE(Btn("m_pBtnPlayOrPause")->ImagePath(), QStringLiteral(":/Resources/zhugongjulan_middle_pause.png"));

        QVERIFY(m_pDlg->UpdatePlayWndRightMenuState());
        auto action = [&](const char *szText) -> QAction * {
            for (QAction *pAction : m_pDlg->findChildren<QAction *>())
                if (pAction->text() == QLatin1String(szText))
                    return pAction;
            return nullptr;
        };
        for (const char *szText : {"Stop", "Capture", "Continuous Capture", "Partial Zoom", "Full Screen",
                                   "Image Control", "Throw frame", "Motion flow", "Play Control", "Aspect ratio"}) {
            QAction *pAction = action(szText);
            QVERIFY2(pAction && pAction->isEnabled(), szText);
        }
        for (const char *szText : {"Play/Pause", "Reverse Play", "Locate Time", "Locate Frame", "Forward One Frame",
                                   "Backward One Frame", "Fast Forward", "Slow Forward", "Restore Common Speed",
                                   "Back to the Opening", "Go to End", "A-B repeat", "Cut", "File Information"}) {
            QAction *pAction = action(szText);
            QVERIFY2(pAction && !pAction->isEnabled(), szText);
        }

        // The commands themselves refuse, also when they come by a hot key; the stream plays on.
        const int nSpeed = Grid()->GetPlaySpeed();
        m_pCloser->Clear();
        QVERIFY(!m_pDlg->On_PlayOrPause());
        QVERIFY(!m_pDlg->On_FrameForward());
        QVERIFY(!m_pDlg->On_ReversePlay());
        QVERIFY(!m_pDlg->On_Fast());
        QVERIFY(!m_pDlg->On_ShowFileCutDlg());
        QVERIFY(!m_pDlg->IsFileCutWndVisible());
        for (int nKey : {int(Qt::Key_Space), int(Qt::Key_Right), int(Qt::Key_Left)})
            QTest::keyClick(m_pDlg.get(), Qt::Key(nKey));
        QTest::keyClick(m_pDlg.get(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
        QCOMPARE(Grid()->GetPlaySpeed(), nSpeed);
        QVERIFY(!Grid()->IsSelBackPlay());
        const quint64 nPosted = Posted();
        QTRY_VERIFY_WITH_TIMEOUT(Posted() > nPosted + 5, 15000);
        // Each refused step, reverse, speed and cut is told.
        QCOMPARE(m_pCloser->Texts().count(QStringLiteral("The operation is not supported in open net stream.")), 7);

        // Stop is the one way out, by its button; then the file controls are idle again.
        QTest::mouseClick(Btn("m_pBtnStop"), Qt::LeftButton);
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_STOPPED));
        QVERIFY(!Btn("m_pBtnStop")->isEnabled());
        QVERIFY(Btn("m_pBtnPlayOrPause")->isEnabled());
    }

    // A camera that stops answering while it plays: the window closes and says so, the
    // controls fall back to idle; the entry stays valid (the URL was right).
    void FrozenServerIsToldAsALoss()
    {
        fixture::CRtspServer server;
        QString strErr;
        QVERIFY2(server.Start({QStringLiteral("--live"), QStringLiteral("/live:width=320,height=240,gop=25")}, &strErr),
                 qPrintable(strErr));
        Fresh();
        const QString strUrl = server.Url(QStringLiteral("/live"));
        QVERIFY(OpenUrl(strUrl, TRANSMIT_MODE_TCP));
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(Posted() > 10, 15000);
        QVERIFY(Btn("m_pBtnStop")->isEnabled());
        server.Freeze();
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(0), int(PLAY_STATE_IDLE), 20000);
        QVERIFY(NonModalMessageBox::GetInstance()->Messages().contains(QStringLiteral("Net Stream Disconnect!")));
        QCOMPARE(m_pDlg->LabelPlayStatus()->text(), QStringLiteral("Ready"));
        QVERIFY(!Btn("m_pBtnStop")->isEnabled());
        QVERIFY(!EntryInfo(*List(), 0).Invalid);
        server.Resume();
    }

    // A camera whose pictures cannot be shown (wider than the engine decodes): connected and
    // playing at first, then the window closes with "Open Conversation Fail!" once, the entry is
    // marked invalid and the controls fall back to idle.
    void UndecodableStreamClosesTheWindow()
    {
        fixture::CRtspServer server;
        QString strErr;
        QVERIFY2(server.Start({QStringLiteral("--live"), QStringLiteral("/wide:width=8208,height=64,gop=25")}, &strErr),
                 qPrintable(strErr));
        Fresh();
        NonModalMessageBox::GetInstance()->hide();   // shown again, it holds only the new message
        const QString strUrl = server.Url(QStringLiteral("/wide"));
        QVERIFY(OpenUrl(strUrl, TRANSMIT_MODE_TCP));
        QCOMPARE(List()->count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(EntryInfo(*List(), 0).Invalid, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(0), int(PLAY_STATE_IDLE), 15000);
        QVERIFY(NonModalMessageBox::GetInstance()->isVisible());
        QCOMPARE(NonModalMessageBox::GetInstance()->Messages(), QStringList{QStringLiteral("Open Conversation Fail!")});
        QCOMPARE(Grid()->GetSourceType(0), int(SOURCE_TYPE_NONE));
        QCOMPARE(m_pDlg->LabelPlayStatus()->text(), QStringLiteral("Ready"));
        QVERIFY(!Btn("m_pBtnStop")->isEnabled());
        QVERIFY(!Btn("m_pBtnCapPic")->isEnabled());
        QVERIFY(Grid()->GetStartPageWnd()->isVisible());
    }

    void UnansweringPeerKeepsTheWindowResponsive()
    {
        streamtest::CStreamPeer peer(streamtest::CStreamPeer::Mode::Silent);
        QVERIFY(peer.Start());
        Fresh();
        g_lstLogged.clear();
        g_pfnPrevious = qInstallMessageHandler(KeepLogLine);
        auto restore = qScopeGuard([] { qInstallMessageHandler(g_pfnPrevious); });
        OpenInfo stStream;
        stStream.MediaType = MEDIA_TYPE_STREAM;
        stStream.FilePath = QString::fromStdString(peer.Url()).replace(QLatin1String("://"), QLatin1String("://admin:hunter2@"));
        QVERIFY(List()->AddStreamItem(&stStream));
        // As a double click on the entry opens it.
        QVERIFY(m_pDlg->On_OpenFileInSelWnd(stStream));
        QVERIFY(WaitFileOpens(*m_pDlg->DlgShow()));
        QVERIFY(Grid()->IsNetConnecting(0));
        QCOMPARE(m_pDlg->LabelPlayStatus()->text(), QStringLiteral("Connecting..."));
        QVERIFY(!Grid()->GetStartPageWnd()->isVisible());
        auto *pLabel = Grid()->GetPlayWnd(0)->findChild<QLabel *>(QStringLiteral("m_pLabelConnecting"));
        QVERIFY(pLabel && pLabel->isVisible());
        QVERIFY(!EntryInfo(*List(), 0).Invalid);
        QTRY_COMPARE_WITH_TIMEOUT(peer.Connections(), 1, 15000);
        // The GUI thread goes on serving events while the peer keeps silent.
        int nTicks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++nTicks; });
        timer.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(nTicks >= 5, 15000);
        QVERIFY(Grid()->IsNetConnecting(0));

        // The time-out: the failure is told, the entry marked, the window idle again.
        QTRY_VERIFY_WITH_TIMEOUT(EntryInfo(*List(), 0).Invalid, 20000);
        QVERIFY(!Grid()->IsNetConnecting(0));
        QVERIFY(!pLabel->isVisible());
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_IDLE));
        QCOMPARE(m_pDlg->LabelPlayStatus()->text(), QStringLiteral("Ready"));
        QVERIFY(!Btn("m_pBtnStop")->isEnabled());
        QVERIFY(Grid()->GetStartPageWnd()->isVisible());
        // The failure is logged with the URL, its password masked.
        bool bLogged = false;
        for (const QString &strLine : std::as_const(g_lstLogged)) {
            QVERIFY2(!strLine.contains(QLatin1String("hunter2")), qPrintable(strLine));
            bLogged = bLogged || strLine.contains(QLatin1String("http://***@127.0.0.1"));
        }
        QVERIFY(bLogged);
        QVERIFY(!List()->ItemWidget(0)->toolTip().contains(QLatin1String("hunter2")));
        QVERIFY(NonModalMessageBox::GetInstance()->isVisible());
        // Told by its cause: the peer never answered within the client's time-out.
        QVERIFY(NonModalMessageBox::GetInstance()->Messages().contains(QStringLiteral("Connect Time Out")));
    }
};

QTEST_MAIN(tst_MainWndStream)
#include "tst_mainwndstream.moc"
