// The play-window menu's picture, capture and layout entries, triggered as a user picks them,
// over the real grid and engine: each entry reaches the selected window (and no other) with its
// own value, the picture shows it, and the menu ticks it when it opens again.
#include "tests/app/MainWndTestUtil.h"

#include "ui/CSkinButton.h"

#include <QAction>
#include <QStandardPaths>

#include <cmath>

using namespace mainwndtest;

namespace {

// The window that the commands go to; the others must stay as they were.
constexpr int kSel = 1;
constexpr int kSelWidth = 352;
constexpr int kSelHeight = 288;

} // namespace

class tst_MainWndPicture : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_strA, m_strB, m_strC;
    std::unique_ptr<ModalCloser> m_pCloser;
    std::unique_ptr<CLumivueDlg> m_pDlg;

    CDlgShow *Grid() const { return m_pDlg->DlgShow(); }
    CPlayWnd *Wnd(int n) const { return Grid()->GetPlayWnd(n); }
    CSkinButton *Btn(const char *szName) const { return m_pDlg->findChild<CSkinButton *>(QString::fromLatin1(szName)); }
    QString ShotDir() const { return m_dir.filePath(QStringLiteral("shots")); }

    QAction *Action(const QString &strText) const
    {
        for (QAction *pAction : m_pDlg->findChildren<QAction *>())
            if (pAction->text() == strText)
                return pAction;
        return nullptr;
    }

    QList<int> VisibleWnds() const
    {
        QList<int> lst;
        for (int i = 0; i < CDlgShow::kMaxWnd; ++i)
            if (Wnd(i)->isVisible())
                lst << i;
        return lst;
    }

    // Three files open in a 4-window grid; the second window selected and paused at frame 10.
    // Its file has a picture size of its own, so that a capture tells whose picture it took.
    bool Fresh(bool bPause = true)
    {
        CONFIG_INFO stInfo = EnglishConfig();
        stInfo.CapPicFolder = ShotDir();
        stInfo.CapPicSaveType = CAPTURE_PIC_JPEG;
        stInfo.ConCapPicMode = 1;   // by frames
        stInfo.ConCapPicGap = 5;
        stInfo.MaxConCapPicNum = 100;
        if (!FreshMainWnd(m_pDlg, m_dir.filePath(QStringLiteral("picture.xml")), stInfo, 4))
            return false;
        m_pCloser->Clear();
        if (!m_pDlg->OpenFileList({m_strA, m_strB, m_strC}) || !WaitListOpens(*m_pDlg))
            return false;
        Grid()->On_ChangeSelWnd(kSel);
        if (Grid()->GetSelWndIndex() != kSel)
            return false;
        // Every window shows its pictures before the commands start.
        if (!testwait::For([&] { return ShownIndex(*Grid(), 0) >= 0 && ShownIndex(*Grid(), 2) >= 0; }, 15000))
            return false;
        if (!bPause)
            return testwait::For([&] { return ShownIndex(*Grid(), kSel) >= 0; }, 15000);
        if (!m_pDlg->On_PlayOrPause() || !m_pDlg->On_PlayLocate(1, 10))
            return false;
        return testwait::For([&] { return ShownIndex(*Grid(), kSel) == 10; }, 15000);
    }

    // Triggers a menu entry as a pick in the popped play-window menu does: the menu's states
    // are set first, and the entry and its submenu must be enabled.
    bool Pick(const QString &strEntry, const QString &strSubmenu)
    {
        if (!m_pDlg->UpdatePlayWndRightMenuState())
            return false;
        QAction *pAction = Action(strEntry);
        QAction *pSubmenu = strSubmenu.isEmpty() ? nullptr : Action(strSubmenu);
        if (!pAction || !pAction->isEnabled() || (!strSubmenu.isEmpty() && (!pSubmenu || !pSubmenu->isEnabled()))) {
            qWarning("entry %s is missing or disabled", qPrintable(strEntry));
            return false;
        }
        pAction->trigger();
        return true;
    }

    // The ticked entry the menu shows when it opens now.
    bool Ticked(const QString &strEntry)
    {
        QAction *pAction = Action(strEntry);
        return m_pDlg->UpdatePlayWndRightMenuState() && pAction && pAction->isChecked();
    }

    static int Setting(const CPlayWnd &wnd, const QString &strKind)
    {
        if (strKind == QLatin1String("rotate"))
            return wnd.GetRotateAngle();
        if (strKind == QLatin1String("throw"))
            return wnd.GetThrowBFrameNum();
        if (strKind == QLatin1String("flow"))
            return wnd.GetMotionFlow();
        return wnd.GetDisplayRatio();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(ShotDir()));
        fixture::VideoSpec spec = Spec(500);   // 20 s: every window plays on through a test
        m_strA = MakeFixture(m_dir, QStringLiteral("a.mp4"), spec);
        m_strC = MakeFixture(m_dir, QStringLiteral("c.mp4"), spec);
        spec.nWidth = kSelWidth;
        spec.nHeight = kSelHeight;
        m_strB = MakeFixture(m_dir, QStringLiteral("b.mp4"), spec);
        QVERIFY(!m_strA.isEmpty() && !m_strB.isEmpty() && !m_strC.isEmpty());
        m_pCloser = std::make_unique<ModalCloser>();
    }
    void cleanupTestCase()
    {
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg.reset();
    }

    // Each row picks the entries of one exclusive group in turn; after each pick the selected
    // window holds the entry's value, the other windows keep theirs, the picture follows and
    // the menu ticks the entry.
    void GroupedEntries_data()
    {
        QTest::addColumn<QString>("strKind");
        QTest::addColumn<QString>("strSubmenu");
        QTest::addColumn<QStringList>("lstEntries");
        QTest::addColumn<QList<int>>("lstValues");
        QTest::newRow("rotation") << QStringLiteral("rotate") << QStringLiteral("Image Control")
                                  << QStringList{QStringLiteral("Turn left 90"), QStringLiteral("Turn right 90"),
                                                 QStringLiteral("Turn 180"), QStringLiteral("Turn 0")}
                                  << QList<int>{0, 1, 2, -1};
        QTest::newRow("B-frame drop") << QStringLiteral("throw") << QStringLiteral("Throw frame")
                                      << QStringList{QStringLiteral("Drop 1 frame"), QStringLiteral("Drop 2 frame"),
                                                     QStringLiteral("Don't drop frame")}
                                      << QList<int>{1, 2, 0};
        // The GPU entry never shows; it is picked here only as the value it stands for.
        QTest::newRow("motion flow") << QStringLiteral("flow") << QStringLiteral("Motion flow")
                                     << QStringList{QStringLiteral("CPU motion flow"), QStringLiteral("No motion flow")}
                                     << QList<int>{1, 0};
        QTest::newRow("aspect ratio") << QStringLiteral("ratio") << QStringLiteral("Aspect ratio")
                                      << QStringList{QStringLiteral("16:9"), QStringLiteral("4:3"),
                                                     QStringLiteral("Covered window"), QStringLiteral("Original size")}
                                      << QList<int>{3, 2, 0, 1};
    }
    void GroupedEntries()
    {
        QFETCH(QString, strKind);
        QFETCH(QString, strSubmenu);
        QFETCH(QStringList, lstEntries);
        QFETCH(QList<int>, lstValues);
        QVERIFY(Fresh());
        const int nOther0 = Setting(*Wnd(0), strKind);
        const int nOther2 = Setting(*Wnd(2), strKind);
        for (int i = 0; i < lstEntries.size(); ++i) {
            const QString &strEntry = lstEntries[i];
            QVERIFY2(Pick(strEntry, strSubmenu), qPrintable(strEntry));
            QCOMPARE(Setting(*Wnd(kSel), strKind), lstValues[i]);
            QCOMPARE(Setting(*Wnd(0), strKind), nOther0);
            QCOMPARE(Setting(*Wnd(2), strKind), nOther2);
            QVERIFY2(Ticked(strEntry), qPrintable(strEntry));
            CVideoSurface *pSurface = Wnd(kSel)->GetDisplayWnd();
            if (strKind == QLatin1String("rotate")) {
                const int nClockwise = lstValues[i] == 0 ? 270 : lstValues[i] == 1 ? 90 : lstValues[i] == 2 ? 180 : 0;
                QTRY_COMPARE_WITH_TIMEOUT(fixture::ReadRotation(pSurface->LastImage()), nClockwise, 15000);
                QCOMPARE(fixture::ReadRotation(Wnd(0)->GetDisplayWnd()->LastImage()), 0);
            } else if (strKind == QLatin1String("ratio")) {
                // The picture's shape in the window: the file's own, 16:9, 4:3 or the window's.
                const double dExpected = lstValues[i] == 1   ? double(kSelWidth) / kSelHeight
                                         : lstValues[i] == 2 ? 4.0 / 3.0
                                         : lstValues[i] == 3 ? 16.0 / 9.0
                                                             : double(Wnd(kSel)->width()) / Wnd(kSel)->height();
                const QSize szShown = pSurface->geometry().size();
                QVERIFY2(std::abs(double(szShown.width()) / szShown.height() - dExpected) < 0.02,
                         qPrintable(QStringLiteral("%1: %2x%3").arg(strEntry).arg(szShown.width()).arg(szShown.height())));
                // The engine draws at the size the picture is shown.
                QTRY_COMPARE_WITH_TIMEOUT(pSurface->LastImage().size(), szShown, 15000);
                QCOMPARE(fixture::ReadFrameIndex(pSurface->LastImage()), 10);
            }
        }
    }

    // An overlay entry picked twice: the first pick flips its own bit only, the second returns
    // the selected window's overlays to what they were.
    void OverlayEntryTwice_data()
    {
        QTest::addColumn<QString>("strEntry");
        QTest::addColumn<int>("nBit");
        QTest::newRow("intelligent analysis") << QStringLiteral("Intelligent Analysis") << 1;
        QTest::newRow("motion detection") << QStringLiteral("Move Detect") << 2;
        QTest::newRow("POS text") << QStringLiteral("POS add") << 4;
    }
    void OverlayEntryTwice()
    {
        QFETCH(QString, strEntry);
        QFETCH(int, nBit);
        QVERIFY(Fresh());
        const int nBefore = Grid()->GetRenderPrivateData(kSel);
        const int nOther = Grid()->GetRenderPrivateData(0);
        QCOMPARE(Ticked(strEntry), bool(nBefore & nBit));
        QVERIFY(Pick(strEntry, QStringLiteral("VCA Info")));
        QCOMPARE(Grid()->GetRenderPrivateData(kSel), nBefore ^ nBit);
        QCOMPARE(Wnd(kSel)->GetRenderPrivateData(), nBefore ^ nBit);
        QCOMPARE(Grid()->GetRenderPrivateData(0), nOther);
        QCOMPARE(Ticked(strEntry), !(nBefore & nBit));
        QVERIFY(Pick(strEntry, QStringLiteral("VCA Info")));
        QCOMPARE(Grid()->GetRenderPrivateData(kSel), nBefore);
        QCOMPARE(Ticked(strEntry), bool(nBefore & nBit));
    }

    // "Continuous Capture" picked twice: it starts in the selected window, takes that window's
    // pictures, and the second pick stops it; the button and the menu follow.
    void ContinuousCaptureTwice()
    {
        QVERIFY(Fresh(false));
        for (const QString &strFile : QDir(ShotDir()).entryList(QDir::Files))
            QVERIFY(QFile::remove(QDir(ShotDir()).filePath(strFile)));
        QVERIFY(Pick(QStringLiteral("Continuous Capture"), QString()));
        QVERIFY(Grid()->IsSelConCapturing());
        QVERIFY(Wnd(kSel)->IsConCapturing());
        QVERIFY(!Wnd(0)->IsConCapturing() && !Wnd(2)->IsConCapturing());
        QVERIFY(Ticked(QStringLiteral("Continuous Capture")));
        QVERIFY(Btn("m_pBtnConCapPic")->IsSelected());
        QCOMPARE(Btn("m_pBtnConCapPic")->toolTip(), QStringLiteral("Cancel Continuous Capture"));
        QTRY_VERIFY_WITH_TIMEOUT(QDir(ShotDir()).entryList(QDir::Files).size() >= 2, 15000);

        QVERIFY(Pick(QStringLiteral("Continuous Capture"), QString()));
        QVERIFY(!Grid()->IsSelConCapturing());
        QVERIFY(!Wnd(kSel)->IsConCapturing());
        QVERIFY(!Ticked(QStringLiteral("Continuous Capture")));
        QVERIFY(!Btn("m_pBtnConCapPic")->IsSelected());
        QCOMPARE(Btn("m_pBtnConCapPic")->toolTip(), QStringLiteral("Continuous Capture"));
        // Every picture is one of the selected window's frames. Those still queued when the
        // capture stopped are written by the worker after it: they are read once it is done.
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetConCapThread()->QueuedCount(), 0, 15000);
        const QStringList lstShots = QDir(ShotDir()).entryList(QDir::Files);
        QVERIFY(lstShots.size() >= 2);
        for (const QString &strFile : lstShots) {
            const QImage img(QDir(ShotDir()).filePath(strFile));
            QCOMPARE(img.size(), QSize(kSelWidth, kSelHeight));
            QVERIFY2(fixture::ReadFrameIndex(img) >= 0, qPrintable(strFile));
        }
    }

    // A layout entry picked while a window is maximised in the 9-window grid: the grid is
    // restored first, then shows the chosen layout, with the selected window among those shown.
    void LayoutEntryWhileMaximised_data()
    {
        QTest::addColumn<QString>("strEntry");
        QTest::addColumn<int>("nWndNum");
        QTest::newRow("4 windows") << QStringLiteral("4 window") << 4;
        QTest::newRow("9 windows") << QStringLiteral("9 window") << 9;
        QTest::newRow("16 windows") << QStringLiteral("16 window") << 16;
        QTest::newRow("1 window") << QStringLiteral("1 window") << 1;
    }
    void LayoutEntryWhileMaximised()
    {
        QFETCH(QString, strEntry);
        QFETCH(int, nWndNum);
        QVERIFY(Fresh());
        Grid()->SetPlayWndNum(9);
        Grid()->On_ChangeSelWnd(2);
        QVERIFY(Grid()->SwitchMaxSelWnd());
        QVERIFY(Grid()->IsMaxSelWnd());
        QCOMPARE(VisibleWnds(), QList<int>{2});
        QVERIFY(Ticked(QStringLiteral("9 window")));
        QVERIFY(Pick(strEntry, QString()));
        QVERIFY(!Grid()->IsMaxSelWnd());
        QCOMPARE(Grid()->GetPlayWndNum(), nWndNum);
        QList<int> lstAll;
        for (int i = 0; i < nWndNum; ++i)
            lstAll << i;
        QCOMPARE(VisibleWnds(), lstAll);
        QVERIFY(VisibleWnds().contains(Grid()->GetSelWndIndex()));
        QVERIFY(Ticked(strEntry));
        // The paused window, hidden while another was maximised, shows its picture at its new size.
        if (nWndNum > 1) {
            CVideoSurface *pSurface = Wnd(kSel)->GetDisplayWnd();
            QTRY_COMPARE_WITH_TIMEOUT(pSurface->LastImage().size(), pSurface->size(), 15000);
            QCOMPARE(fixture::ReadFrameIndex(pSurface->LastImage()), 10);
        }
    }
};

QTEST_MAIN(tst_MainWndPicture)
#include "tst_mainwndpicture.moc"
