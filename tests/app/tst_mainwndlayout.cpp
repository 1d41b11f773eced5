// The main window's layout commands and their pop-up: when a layout change is taken and when it is
// refused (the clip panel reads the selected window's file; synchronous play keeps its members
// shown), over the real grid and engine.
#include "tests/app/MainWndTestUtil.h"

#include "app/CPlayWndLayoutMenu.h"
#include "ui/CSkinButton.h"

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
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_strA = MakeFixture(m_dir, QStringLiteral("a.mp4"), Spec(75));
        m_strB = MakeFixture(m_dir, QStringLiteral("b.mp4"), Spec(75));
        m_strC = MakeFixture(m_dir, QStringLiteral("c.mp4"), Spec(75));
        QVERIFY(!m_strA.isEmpty() && !m_strB.isEmpty() && !m_strC.isEmpty());
        fixture::VideoSpec spec = Spec(100);
        spec.nWallClockStartMs = 1700000000000LL;
        std::string strErr;
        m_strSyncA = m_dir.filePath(QStringLiteral("syncA.mp4"));
        m_strSyncB = m_dir.filePath(QStringLiteral("syncB.mp4"));
        QVERIFY2(fixture::MakeSyncPair(QFile::encodeName(m_strSyncA).toStdString(),
                                       QFile::encodeName(m_strSyncB).toStdString(), spec, 1000, &strErr),
                 strErr.c_str());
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
            QVERIFY(m_pDlg->On_SyncPlay());
        } else {
            QVERIFY(m_pDlg->OpenFileList({m_strA, m_strB, m_strC}));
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
};

QTEST_MAIN(tst_MainWndLayout)
#include "tst_mainwndlayout.moc"
