// Full screen on a desktop of two screens of different sizes: the play area takes the geometry of
// the screen the main window is on by itself (no window manager needs to honour the request), the
// bars slide in on that screen at every entry, and the hot keys work with a bar as the active
// window.
#include "tests/app/MainWndTestUtil.h"

#include "dialogs/SyncPlayProgressFullScreenDlg.h"

#include <QCursor>
#include <QScreen>
#include <QStandardPaths>

using namespace mainwndtest;

namespace {

// The two screens of the offscreen platform, set up by main() before the application exists.
const QRect kScreen0(0, 0, 1280, 800);
const QRect kScreen1(1280, 0, 1024, 768);

QScreen *ScreenAt(const QRect &rc)
{
    for (QScreen *pScreen : QGuiApplication::screens())
        if (pScreen->geometry() == rc)
            return pScreen;
    return nullptr;
}

} // namespace

class tst_MainWndFullScreen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_strFile;
    QString m_strSyncA, m_strSyncB;
    std::unique_ptr<ModalCloser> m_pCloser;
    std::unique_ptr<CLumivueDlg> m_pDlg;

    CDlgShow *Grid() const { return m_pDlg->DlgShow(); }

    void Fresh()
    {
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg = MakeMainWnd(m_dir.filePath(QStringLiteral("fullscreen.xml")));
        m_pCloser->Clear();
    }

    bool MoveTo(const QRect &rcScreen)
    {
        m_pDlg->move(rcScreen.topLeft() + QPoint(40, 40));
        return testwait::For([&] { return m_pDlg->screen() == ScreenAt(rcScreen); }, 15000);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QVERIFY2(ScreenAt(kScreen0) && ScreenAt(kScreen1), "the offscreen platform has not taken the two screens");
        m_strFile = MakeFixture(m_dir, QStringLiteral("full.mp4"), Spec(250));
        QVERIFY(!m_strFile.isEmpty());
        QVERIFY(MakeSyncPair(m_dir, 250, &m_strSyncA, &m_strSyncB));
        m_pCloser = std::make_unique<ModalCloser>();
    }
    void cleanupTestCase()
    {
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg.reset();
    }

    // Each entry in turn, in one run of the window: the second and third entries must not reuse
    // the geometry of the first.
    void EveryEntryTakesItsScreen_data()
    {
        QTest::addColumn<QRect>("rcScreen");
        QTest::newRow("first screen") << kScreen0;
        QTest::newRow("second screen") << kScreen1;
        QTest::newRow("first screen again") << kScreen0;
    }
    void EveryEntryTakesItsScreen()
    {
        QFETCH(QRect, rcScreen);
        if (!m_pDlg || !m_pDlg->isVisible()) {
            Fresh();
            QVERIFY(m_pDlg->OpenFileList({m_strFile}));
            QVERIFY(WaitListOpens(*m_pDlg));
        }
        QVERIFY(MoveTo(rcScreen));
        QVERIFY(m_pDlg->On_FullScreen());
        // Given at once, not left to a window manager that may ignore the request.
        QCOMPARE(Grid()->geometry(), rcScreen);
        QWidget *pStatus = m_pDlg->StatusBar();
        QWidget *pCtrl = m_pDlg->CtrlBar();
        QCursor::setPos(rcScreen.center().x(), rcScreen.top() + 2);
        QTRY_COMPARE_WITH_TIMEOUT(pStatus->geometry(), QRect(rcScreen.left(), rcScreen.top(), rcScreen.width(),
                                                             pStatus->height()), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(pCtrl->geometry(), QRect(rcScreen.left(), rcScreen.bottom() + 1 - pCtrl->height(),
                                                           rcScreen.width(), pCtrl->height()), 15000);
        QCursor::setPos(rcScreen.center());
        QTRY_VERIFY_WITH_TIMEOUT(pStatus->geometry().bottom() < rcScreen.top(), 15000);
        QCOMPARE(pStatus->geometry().left(), rcScreen.left());
        QTRY_VERIFY_WITH_TIMEOUT(pCtrl->geometry().top() > rcScreen.bottom(), 15000);
        QVERIFY(m_pDlg->On_FullScreen());
        QVERIFY(!m_pDlg->IsFullScreen());
    }

    // A click on a bar's button makes that bar the active window; its key presses must reach the
    // same hot keys as the main window's, Escape first of all.
    void KeysOnTheBars_data()
    {
        QTest::addColumn<QString>("strBar");
        QTest::addColumn<int>("nKey");
        QTest::addColumn<bool>("bStaysFullScreen");
        QTest::newRow("Escape on the status bar") << QStringLiteral("status") << int(Qt::Key_Escape) << false;
        QTest::newRow("Escape on the control bar") << QStringLiteral("ctrl") << int(Qt::Key_Escape) << false;
        QTest::newRow("Space on the control bar pauses") << QStringLiteral("ctrl") << int(Qt::Key_Space) << true;
        QTest::newRow("Escape on the sync bar") << QStringLiteral("sync") << int(Qt::Key_Escape) << false;
    }
    void KeysOnTheBars()
    {
        QFETCH(QString, strBar);
        QFETCH(int, nKey);
        QFETCH(bool, bStaysFullScreen);
        Fresh();
        const bool bSync = strBar == QLatin1String("sync");
        if (bSync) {
            Grid()->SetPlayWndNum(4);
            QVERIFY(m_pDlg->OpenFileList({m_strSyncA, m_strSyncB}));
            QVERIFY(WaitListOpens(*m_pDlg));
            QVERIFY(StartSyncPlay(*m_pDlg));
        } else {
            QVERIFY(m_pDlg->OpenFileList({m_strFile}));
            QVERIFY(WaitListOpens(*m_pDlg));
        }
        QVERIFY(m_pDlg->On_FullScreen());
        QWidget *pBar = bSync ? static_cast<QWidget *>(m_pDlg->findChild<SyncPlayProgressFullScreenDlg *>())
                        : strBar == QLatin1String("status") ? m_pDlg->StatusBar()
                                                             : m_pDlg->CtrlBar();
        QVERIFY(pBar);
        QVERIFY(pBar->isWindow());
        QCursor::setPos(m_pDlg->screen()->geometry().center().x(), m_pDlg->screen()->geometry().top() + 2);
        QTRY_VERIFY_WITH_TIMEOUT(pBar->isVisible(), 15000);
        pBar->activateWindow();
        QTest::keyClick(pBar, Qt::Key(nKey));
        QCOMPARE(m_pDlg->IsFullScreen(), bStaysFullScreen);
        if (nKey == Qt::Key_Space)
            QCOMPARE(Grid()->GetCurPlayState(), int(PLAY_STATE_PAUSED));
        if (bStaysFullScreen)
            QVERIFY(m_pDlg->On_FullScreen());
        if (bSync)
            QVERIFY(m_pDlg->On_SyncPlay());
    }
};

// The desktop is set up before the application: the offscreen platform reads its screens once.
int main(int argc, char **argv)
{
    QTemporaryDir dirConfig;
    const QString strConfig = dirConfig.filePath(QStringLiteral("screens.json"));
    QFile file(strConfig);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    auto screen = [](const QString &strName, const QRect &rc) {
        return QStringLiteral("{\"name\": \"%1\", \"x\": %2, \"y\": %3, \"width\": %4, \"height\": %5, "
                              "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}")
            .arg(strName)
            .arg(rc.x())
            .arg(rc.y())
            .arg(rc.width())
            .arg(rc.height());
    };
    file.write(QStringLiteral("{\"synchronousWindowSystemEvents\": false, \"windowFrameMargins\": false, "
                              "\"screens\": [%1, %2]}")
                   .arg(screen(QStringLiteral("left"), kScreen0), screen(QStringLiteral("right"), kScreen1))
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + strConfig).toUtf8());
    QApplication app(argc, argv);
    tst_MainWndFullScreen tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_mainwndfullscreen.moc"
