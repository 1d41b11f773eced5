// The main window's layout commands and their pop-up: when a layout change is taken and when it is
// refused (the clip panel reads the selected window's file; synchronous play keeps its members
// shown), over the real grid and engine.
#include "tests/app/MainWndTestUtil.h"

#include "app/CPlayWndLayoutMenu.h"
#include "ui/CSkinButton.h"

#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace mainwndtest;

class tst_MainWndLayout : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_strA, m_strB, m_strC;
    QString m_strSyncA, m_strSyncB;
    std::unique_ptr<ModalCloser> m_pCloser;
    std::unique_ptr<CLumivueDlg> m_pDlg;

    CDlgShow *Grid() const { return m_pDlg->DlgShow(); }
    CSkinButton *Btn(const char *szName) const { return m_pDlg->findChild<CSkinButton *>(QString::fromLatin1(szName)); }

    void Fresh(int nLayout)
    {
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg = MakeMainWnd(m_dir.filePath(QStringLiteral("layout.xml")));
        Grid()->SetPlayWndNum(nLayout);
        m_pCloser->Clear();
    }

    QList<int> VisibleWnds() const
    {
        QList<int> lst;
        for (int i = 0; i < CDlgShow::kMaxWnd; ++i)
            if (Grid()->GetPlayWnd(i)->isVisible())
                lst << i;
        return lst;
    }

private slots:
    // A change of the selected window repaints its frames only: what is on screen afterwards
    // is what a full repaint of the grid draws.
    void SelectionFramesRepainted()
    {
        Fresh(4);
        for (int nSel : {1, 2, 0, 3, 2}) {
            QVERIFY(Grid()->On_ChangeSelWnd(nSel));
            const QRect rcGrid(Grid()->mapToGlobal(QPoint(0, 0)), Grid()->size());
            QImage imgScreen;
            const QImage imgFull = Grid()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The repaint happens in a later turn of the event loop.
            QTRY_VERIFY_WITH_TIMEOUT((imgScreen = m_pDlg->screen()->grabWindow(0, rcGrid.x(), rcGrid.y(), rcGrid.width(),
                                                                               rcGrid.height()).toImage()
                                          .convertToFormat(QImage::Format_RGB32)) == imgFull, 15000);
        }
    }

    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_strA = MakeFixture(m_dir, QStringLiteral("a.mp4"), Spec(75));
        m_strB = MakeFixture(m_dir, QStringLiteral("b.mp4"), Spec(75));
        m_strC = MakeFixture(m_dir, QStringLiteral("c.mp4"), Spec(75));
        QVERIFY(!m_strA.isEmpty() && !m_strB.isEmpty() && !m_strC.isEmpty());
        QVERIFY(MakeSyncPair(m_dir, 100, &m_strSyncA, &m_strSyncB));
        m_pCloser = std::make_unique<ModalCloser>();
    }
    void cleanupTestCase()
    {
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg.reset();
    }

    // The layout button and the pop-up's choice follow one rule: no layout change while the clip
    // panel is shown (the cut reads the selected window's file) nor in synchronous play (a hidden
    // member would play on unseen), as the play-window menu's Layout entries.
    void LayoutChangeRefusals_data()
    {
        QTest::addColumn<QString>("strSetup");
        QTest::addColumn<bool>("bAllowed");
        QTest::newRow("three playing") << QStringLiteral("play") << true;
        QTest::newRow("clip panel shown") << QStringLiteral("cut") << false;
        QTest::newRow("synchronous play") << QStringLiteral("sync") << false;
    }
    void LayoutChangeRefusals()
    {
        QFETCH(QString, strSetup);
        QFETCH(bool, bAllowed);
        Fresh(4);
        if (strSetup == QLatin1String("sync")) {
            QVERIFY(m_pDlg->OpenFileList({m_strSyncA, m_strSyncB}));
            QVERIFY(WaitListOpens(*m_pDlg));
            QVERIFY(StartSyncPlay(*m_pDlg));
        } else {
            QVERIFY(m_pDlg->OpenFileList({m_strA, m_strB, m_strC}));
            QVERIFY(WaitListOpens(*m_pDlg));
        }
        if (strSetup == QLatin1String("cut")) {
            QTRY_VERIFY_WITH_TIMEOUT(Grid()->IsSelFileRefCreated(), 20000);
            QVERIFY(m_pDlg->On_ShowFileCutDlg());
            QVERIFY(m_pDlg->IsFileCutWndVisible());
        }
        const int nSel = Grid()->GetSelWndIndex();
        const QList<int> lstShown = VisibleWnds();
        QVERIFY(m_pDlg->On_UpdateCtrlsState());
        QCOMPARE(Btn("m_pBtnLayout")->isEnabled(), bAllowed);

        // The pop-up opens only where a choice is taken.
        m_pDlg->On_ShowSelectMultiWndsDlg();
        auto *pPopup = m_pDlg->findChild<CPlayWndLayoutMenu *>();
        QCOMPARE(pPopup && pPopup->isVisible(), bAllowed);
        if (pPopup)
            pPopup->hide();

        QCOMPARE(m_pDlg->On_ChangePlayWndNum(1), bAllowed);
        QCOMPARE(Grid()->GetPlayWndNum(), bAllowed ? 1 : 4);
        QCOMPARE(Grid()->GetSelWndIndex(), bAllowed ? 0 : nSel);
        if (!bAllowed)
            QCOMPARE(VisibleWnds(), lstShown);
        if (strSetup == QLatin1String("cut"))
            QCOMPARE(Grid()->GetSelFilePath(), m_strC);
        if (strSetup == QLatin1String("sync"))
            QVERIFY(m_pDlg->On_SyncPlay());
    }

    // A pop-up opens centred under its button, inside the screen's free area, and above the
    // button when it does not fit below.
    void PopupPosition_data()
    {
        QTest::addColumn<QRect>("rcButton");
        QTest::addColumn<QSize>("szPopup");
        QTest::addColumn<QRect>("rcAvail");
        QTest::addColumn<QPoint>("ptExpected");
        const QRect rcScreen(0, 0, 1920, 1080);
        const QSize szLayout(210, 60);
        QTest::newRow("centred") << QRect(500, 500, 26, 26) << szLayout << rcScreen << QPoint(408, 526);
        QTest::newRow("odd widths") << QRect(600, 900, 35, 35) << QSize(191, 115) << rcScreen << QPoint(522, 935);
        QTest::newRow("left clamp") << QRect(10, 500, 26, 26) << szLayout << rcScreen << QPoint(0, 526);
        QTest::newRow("left clamp, second screen") << QRect(1925, 300, 26, 26) << szLayout
                                                   << QRect(1920, 0, 1280, 1024) << QPoint(1920, 326);
        QTest::newRow("right edge") << QRect(1900, 500, 26, 26) << szLayout << rcScreen << QPoint(1710, 526);
        QTest::newRow("just fits at the right") << QRect(1793, 500, 26, 26) << szLayout << rcScreen << QPoint(1701, 526);
        QTest::newRow("just fits below") << QRect(500, 994, 26, 26) << szLayout << rcScreen << QPoint(408, 1020);
        QTest::newRow("above the button") << QRect(500, 1040, 26, 26) << szLayout << rcScreen << QPoint(408, 980);
        QTest::newRow("above, right edge") << QRect(1900, 1040, 26, 26) << szLayout << rcScreen << QPoint(1710, 980);
        QTest::newRow("above, area below a panel") << QRect(500, 1000, 26, 26) << szLayout
                                                   << QRect(0, 40, 1920, 1000) << QPoint(408, 940);
    }
    void PopupPosition()
    {
        QFETCH(QRect, rcButton);
        QFETCH(QSize, szPopup);
        QFETCH(QRect, rcAvail);
        QFETCH(QPoint, ptExpected);
        QCOMPARE(CLumivueDlg::PopupPos(rcButton, szPopup, rcAvail), ptExpected);
    }

    // The layout pop-up under its button: the current layout ticked, a click on a layout taken,
    // the button toggling it.
    void LayoutPopup()
    {
        Fresh(9);
        CSkinButton *pButton = Btn("m_pBtnLayout");
        QVERIFY(m_pDlg->On_UpdateCtrlsState() && pButton->isEnabled());
        QTest::mouseClick(pButton, Qt::LeftButton);
        auto *pPopup = m_pDlg->findChild<CPlayWndLayoutMenu *>();
        QVERIFY(pPopup);
        QTRY_VERIFY_WITH_TIMEOUT(pPopup->isVisible(), 15000);
        QCOMPARE(pPopup->size(), QSize(210, 60));
        const QRect rcAvail = pButton->screen()->availableGeometry();
        QCOMPARE(pPopup->pos(),
                 CLumivueDlg::PopupPos(QRect(pButton->mapToGlobal(QPoint(0, 0)), pButton->size()), pPopup->size(), rcAvail));
        for (int nNum : {1, 4, 9, 16})
            QVERIFY2(pPopup->Button(nNum)->IsSelected() == (nNum == 9), qPrintable(QString::number(nNum)));

        // A second press of the button hides it.
        QTest::mouseClick(pButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!pPopup->isVisible(), 15000);
        QCOMPARE(Grid()->GetPlayWndNum(), 9);

        QTest::mouseClick(pButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pPopup->isVisible(), 15000);
        QSignalSpy spyChoice(pPopup, &CPlayWndLayoutMenu::Sig_ChangePlayWndNum);
        QTest::mouseClick(pPopup->Button(16), Qt::LeftButton);
        QCOMPARE(spyChoice.count(), 1);
        QCOMPARE(spyChoice.first().first().toInt(), 16);
        QCOMPARE(Grid()->GetPlayWndNum(), 16);
        QCOMPARE(VisibleWnds().size(), 16);
        QVERIFY(!pPopup->isVisible());
        // Opened again, the tick has moved to the new layout.
        QTest::mouseClick(pButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pPopup->isVisible(), 15000);
        for (int nNum : {1, 4, 9, 16})
            QVERIFY2(pPopup->Button(nNum)->IsSelected() == (nNum == 16), qPrintable(QString::number(nNum)));
        QTest::mouseClick(pPopup->Button(4), Qt::LeftButton);
        QCOMPARE(Grid()->GetPlayWndNum(), 4);
        QCOMPARE(VisibleWnds(), (QList<int>{0, 1, 2, 3}));
        QVERIFY(!pPopup->isVisible());
    }
};

QTEST_MAIN(tst_MainWndLayout)
#include "tst_mainwndlayout.moc"
