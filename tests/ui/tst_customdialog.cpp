// The dialog frame: what InitUI builds, the order a dialog builds itself in, the results of its
// buttons, maximise/restore and dragging by the title bar.
#include "ui/CSkinButton.h"
#include "ui/CustomDialog.h"

#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QtTest>

namespace {

// A dialog in the house build order that records which step ran when.
class CProbeDlg : public CustomDialog
{
public:
    // Filled in the order the steps run: FrameLayout compares the whole list, ApplyKeepsDialogOpen
    // only its last entry.
    QStringList m_lstSteps;

    // The constructor does not call this, so each test calls it once before using the dialog.
    // InitUI has to come first because the later steps work on widgets it creates; InitStyle, for
    // one, dereferences m_pBtnApply.
    void Init()
    {
        CustomDialog::InitUI(this);
        m_lstSteps << QStringLiteral("InitUI");
        // The probe has no client widgets of its own, so this step only leaves its mark in the
        // list.
        m_lstSteps << QStringLiteral("InitClientUI");
        InitStyle();
        InitConnect();
        CustomDialog::InitText(this);
        m_lstSteps << QStringLiteral("InitText");
        // With this size the point (200, 150) that DragByTitleBar presses lies in the middle of
        // the dialog, well below the title bar.
        resize(400, 300);
    }
    bool InitStyle() override
    {
        CustomDialog::InitStyle();
        // An explicit hide before the first show survives show(), so the button stays hidden while
        // the rest of the frame appears. It still exists as a child, so Button() finds it.
        m_pBtnApply->setVisible(false);
        m_lstSteps << QStringLiteral("InitStyle");
        return true;
    }
    bool InitConnect() override
    {
        CustomDialog::InitConnect();
        m_lstSteps << QStringLiteral("InitConnect");
        return true;
    }
    // Neither accepts nor rejects the dialog, so a click on Apply leaves it open.
    bool On_Apply() override
    {
        m_lstSteps << QStringLiteral("On_Apply");
        return true;
    }
    QWidget *TitleBar() const { return m_pTitleBarContainer; }
    QLabel *Title() const { return m_pLabelTitle; }
    // Looks the button up by object name and gives null when no child has that name, which is why
    // FrameLayout checks the pointer before using it.
    CSkinButton *Button(const char *szName) const { return findChild<CSkinButton *>(QLatin1String(szName)); }
};

// Clicks a frame button, or sends Escape, once the dialog's modal loop runs.
void ActLater(CProbeDlg *pDlg, const char *szButton)
{
    // The zero timer cannot fire before an event loop runs, so it is set first and exec() then
    // delivers it. The lambda keeps only the pointer szButton, so the name must stay alive until
    // then; pDlg as context drops the call if the dialog is gone.
    QTimer::singleShot(0, pDlg, [pDlg, szButton] {
        if (szButton)
            QTest::mouseClick(pDlg->Button(szButton), Qt::LeftButton);
        else
            QTest::keyClick(pDlg, Qt::Key_Escape);
    });
}

} // namespace

// Each test function builds its own CProbeDlg, so no dialog state passes from one test to the
// next.
class tst_CustomDialog : public QObject
{
    Q_OBJECT

private slots:
    void FrameLayout()
    {
        CProbeDlg dlg;
        dlg.Init();
        QCOMPARE(dlg.m_lstSteps, (QStringList{"InitUI", "InitClientUI", "InitStyle", "InitConnect", "InitText"}));
        QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dlg.objectName(), QStringLiteral("CustomDialog"));
        QCOMPARE(dlg.windowTitle(), QString());

        // Five rows, top to bottom, in the dialog's vertical layout.
        QLayout *pLayout = dlg.layout();
        QVERIFY(pLayout);
        QCOMPARE(pLayout->contentsMargins(), QMargins(1, 1, 1, 1));
        QCOMPARE(pLayout->spacing(), 0);
        QStringList lstRows;
        // Relies on every row being a plain widget: for a spacer or a nested layout widget()
        // returns null and this line would dereference it.
        for (int i = 0; i < pLayout->count(); ++i)
            lstRows << pLayout->itemAt(i)->widget()->objectName();
        QCOMPARE(lstRows, (QStringList{"m_pTitleBarContainer", "m_pLabelSpaceLine_1", "m_pClientContainer",
                                       "m_pLabelSpaceLine_2", "m_pModalBtnsContainer"}));
        QCOMPARE(dlg.TitleBar()->height(), 30);

        // Buttons size themselves from their strips and take no keyboard focus.
        for (const char *szName : {"m_pBtnMinimize", "m_pBtnMaximize", "m_pBtnExit", "m_pBtnOK", "m_pBtnCancel", "m_pBtnApply"}) {
            CSkinButton *pBtn = dlg.Button(szName);
            QVERIFY2(pBtn, szName);
            QCOMPARE(pBtn->focusPolicy(), Qt::NoFocus);
            QVERIFY2(!pBtn->ImagePath().isEmpty(), szName);
            // Equal minimum and maximum sizes mean a fixed size, and the width check rules out a
            // button that was fixed at zero.
            QVERIFY2(pBtn->minimumSize() == pBtn->maximumSize() && pBtn->width() > 0, szName);
        }
        QCOMPARE(dlg.Button("m_pBtnMinimize")->ImagePath(), QStringLiteral(":/Resources/top_minimize.png"));
        QCOMPARE(dlg.Button("m_pBtnOK")->ImagePath(), QStringLiteral(":/Resources/btns_1.png"));
        QCOMPARE(dlg.Button("m_pBtnApply")->ImagePath(), QStringLiteral(":/Resources/btns_2.png"));
        QCOMPARE(dlg.Button("m_pBtnMaximize")->toolTip(), QStringLiteral("Maximize"));
        QCOMPARE(dlg.Button("m_pBtnExit")->toolTip(), QStringLiteral("Exit"));

        // Children of a window that is not shown report isVisible() as false, so the Apply check
        // means something only after this, with OK as the counterpart that must be visible.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, testwait::Ms(5000)));
        QVERIFY(!dlg.Button("m_pBtnApply")->isVisible());
        QVERIFY(dlg.Button("m_pBtnOK")->isVisible());
    }

    // The results 1 and 0 are the values of QDialog::Accepted and QDialog::Rejected.
    void Results_data()
    {
        QTest::addColumn<QByteArray>("baButton");   // empty: Escape
        QTest::addColumn<int>("nResult");
        QTest::newRow("OK") << QByteArray("m_pBtnOK") << 1;
        QTest::newRow("Cancel") << QByteArray("m_pBtnCancel") << 0;
        QTest::newRow("close button") << QByteArray("m_pBtnExit") << 0;
        QTest::newRow("Escape") << QByteArray() << 0;
    }
    void Results()
    {
        QFETCH(QByteArray, baButton);
        QFETCH(int, nResult);
        CProbeDlg dlg;
        dlg.Init();
        // ActLater stores a bare pointer into these bytes; a static keeps them alive beyond this
        // function.
        static QByteArray s_baButton;
        s_baButton = baButton;
        ActLater(&dlg, s_baButton.isEmpty() ? nullptr : s_baButton.constData());
        // Blocks until the queued click or key closes the dialog, so ActLater has to be called
        // before it.
        QCOMPARE(dlg.exec(), nResult);
    }

    void ApplyKeepsDialogOpen()
    {
        CProbeDlg dlg;
        dlg.Init();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, testwait::Ms(5000)));
        // The button is hidden by InitStyle, but QTest sends the click to the widget itself, so
        // its handler still runs.
        QTest::mouseClick(dlg.Button("m_pBtnApply"), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.m_lstSteps.last(), QStringLiteral("On_Apply"));   // the override, through the base's connection
    }

    void MaximiseSwapsStrip()
    {
        CProbeDlg dlg;
        dlg.Init();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, testwait::Ms(5000)));
        CSkinButton *pMax = dlg.Button("m_pBtnMaximize");
        QTest::mouseClick(pMax, Qt::LeftButton);
        // The window system may apply the state later than the click, so the check polls instead
        // of reading once.
        QTRY_VERIFY(dlg.isMaximized());
        QCOMPARE(pMax->ImagePath(), QStringLiteral(":/Resources/top_restore.png"));
        QCOMPARE(pMax->toolTip(), QStringLiteral("Maximize"));   // chosen when the texts were applied
        QTest::mouseClick(pMax, Qt::LeftButton);
        QTRY_VERIFY(!dlg.isMaximized());
        QCOMPARE(pMax->ImagePath(), QStringLiteral(":/Resources/top_max.png"));
    }

    void DragByTitleBar()
    {
        CProbeDlg dlg;
        dlg.Init();
        dlg.move(200, 200);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, testwait::Ms(5000)));
        // Read back after the window is exposed, because the window manager may not have honoured
        // the (200, 200) asked for above.
        const QPoint ptStart = dlg.pos();

        // A press on the title label starts a drag; the dialog follows the pointer.
        const QPoint ptGrab = dlg.Title()->mapTo(&dlg, QPoint(2, 2));
        QTest::mousePress(&dlg, Qt::LeftButton, {}, ptGrab);
        // A real drag move has no button of its own but reports the left one as held, hence
        // NoButton followed by LeftButton. The global point is the start position plus ptGrab plus
        // (30, 40), so the dialog must shift by just (30, 40).
        QMouseEvent evMove(QEvent::MouseMove, QPointF(ptGrab + QPoint(30, 40)), dlg.mapToGlobal(QPointF(ptGrab + QPoint(30, 40))),
                           Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dlg, &evMove);
        QTRY_COMPARE(dlg.pos(), ptStart + QPoint(30, 40));

        // Dropped above the screen: it jumps back to y = 1 at the same x.
        const QPoint ptAbove = ptGrab + QPoint(0, -400);
        // Still a move with the button held; the release comes below. mapToGlobal starts from the
        // dialog's present position, so this is 400 pixels further up: from a start at y = 200 the
        // dialog stood at 240 and now goes to -160.
        QMouseEvent evUp(QEvent::MouseMove, QPointF(ptAbove), dlg.mapToGlobal(QPointF(ptAbove)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dlg, &evUp);
        QTRY_VERIFY(dlg.pos().y() < 0);
        // Taken while the dialog is above the screen, since the jump back may change only y.
        const int nX = dlg.pos().x();
        QTest::mouseRelease(&dlg, Qt::LeftButton, {}, dlg.mapFromGlobal(QCursor::pos()));
        QTRY_COMPARE(dlg.pos(), QPoint(nX, 1));

        // A press in the client area starts nothing.
        const QPoint ptBefore = dlg.pos();
        // The title bar is 30 high below a margin of 1, so y = 150 is far beneath it. Had a drag
        // begun, the move to (250, 200) would shift the dialog by (50, 50).
        QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(200, 150));
        QMouseEvent evClient(QEvent::MouseMove, QPointF(250, 200), dlg.mapToGlobal(QPointF(250, 200)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dlg, &evClient);
        QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(250, 200));
        QCOMPARE(dlg.pos(), ptBefore);
    }
};

// Creates a QApplication, which widgets need, and runs the private slots as tests.
QTEST_MAIN(tst_CustomDialog)
#include "tst_customdialog.moc"
