// The full-screen sync-play bar: its widgets, the play/pause button calling the main window and
// showing the action a press would take, the exit button asking to end synchronous play only
// while it is on, the bar rows, the pointer following the position (the scale moving with the
// bars), the window shape around the centred button plate, refusals and the reset.
#include "dialogs/SyncPlayProgressFullScreenDlg.h"
#include "playback/CPlayHelper.h"
#include "tests/dialogs/SyncPlayTestUtil.h"
#include "ui/CSkinButton.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// These three colours are compared with single pixels in barRows: a plain bar, the bar of the
// selected member, and the ground behind the bars.
const QColor kClrBar(78, 183, 205);
const QColor kClrBarSelected(140, 215, 245);
const QColor kClrBarsBack(10, 25, 31);

const QString kPlay = QStringLiteral(":/Resources/zhugongjulan_play_sync_fullscreen_play.png");
const QString kPause = QStringLiteral(":/Resources/zhugongjulan_play_sync_fullscreen_pause.png");

// The two ranges overlap from 10:30 to 11:00 and together span 10:00 to 12:00 of one day, so the
// ruler needs a single day and the pointer starts at 10:00.
const FileTimeRange kMorning = MakeRange(MakeTime(2024, 3, 5, 10, 0, 0), MakeTime(2024, 3, 5, 11, 0, 0));
const FileTimeRange kLateMorning = MakeRange(MakeTime(2024, 3, 5, 10, 30, 0), MakeTime(2024, 3, 5, 12, 0, 0));

} // namespace

// QtTest runs each private slot as a test of its own. Each builds a fresh Rig, so nothing carries
// over and the tests can run alone or in any order.
class tst_SyncPlayProgressFullScreenDlg : public QObject
{
    Q_OBJECT

private slots:
    void widgets();
    void playPauseCallsBack();
    void playPauseFollowsOutsideChanges();
    void exitOnlyDuringSyncPlay();
    void barRows();
    void followPosition();
    void windowMask();
    void refusalsAndReset();

private:
    // The dialog together with what it is given. main is declared before dlg, so it is destroyed
    // after the dialog that was handed its address. The member list and the two ranges are fields
    // because Start passes their addresses, which thus stay valid after it returns.
    struct Rig
    {
        CFakeMainWnd main;
        SyncPlayProgressFullScreenDlg dlg;
        std::vector<SyncWndInfo> vecWnds;
        FileTimeRange stEarliest{}, stLatest{};

        // Takes the list by value, so callers can pass a braced list, and works out the earliest
        // and latest ranges from it before handing all three over. The result is the dialog's own
        // answer, which the tests check.
        bool Start(std::vector<SyncWndInfo> vecMembers)
        {
            vecWnds = std::move(vecMembers);
            SpanOf(vecWnds, &stEarliest, &stLatest);
            return dlg.SetSyncPlayInfo(&vecWnds, &stEarliest, &stLatest);
        }
        // The widgets are private to the dialog and found by object name. A renamed widget makes
        // findChild return null, and the helper would then dereference it. A label without a
        // pixmap gives a null image, which the reset test relies on.
        QImage Bars() const { return dlg.findChild<QLabel *>(QStringLiteral("m_pWndPlayTimes"))->pixmap().toImage(); }
        QImage Ruler() const { return dlg.findChild<QLabel *>(QStringLiteral("m_pWndTimeRuler"))->pixmap().toImage(); }
        QLabel *Pointer() const { return dlg.findChild<QLabel *>(QStringLiteral("m_pLabelPointer")); }
        CSkinButton *PlayPause() const { return dlg.findChild<CSkinButton *>(QStringLiteral("m_pBtnPlayPause")); }
        CSkinButton *Exit() const { return dlg.findChild<CSkinButton *>(QStringLiteral("m_pBtnExitSync")); }
        QScrollArea *Times() const { return dlg.findChild<QScrollArea *>(QStringLiteral("m_pScrollAreaTimes")); }
        QScrollArea *RulerArea() const { return dlg.findChild<QScrollArea *>(QStringLiteral("m_pScrollAreaRuler")); }
        // Left edge of the ruler area in dialog coordinates. Adding it turns an x on the ruler
        // into one that can be compared with the pointer's position.
        int R() const { return RulerArea()->mapTo(&dlg, QPoint(0, 0)).x(); }
    };

    static bool Setup(Rig &rig, int nWidth = 800);
    // Share of 5 March 2024 that has passed at t. The day is divided by 86399, the seconds from
    // 00:00:00 to 23:59:59, so 10:00 gives 36000 / 86399, about 0.41667. Times of another day fall
    // outside 0 to 1.
    static double Fraction(const KESTRA_SYSTEM_TIME &t)
    {
        KESTRA_SYSTEM_TIME stStart = MakeTime(2024, 3, 5, 0, 0, 0);
        return double(CPlayHelper::DiffSeconds(&stStart, &t)) / 86399.0;
    }
};

// Links the main window, initialises, sizes and shows the dialog, then waits until it is exposed,
// because the geometry, pixel and mouse checks need a window that is laid out and on screen. False
// means a step failed, and the calling test stops there.
bool tst_SyncPlayProgressFullScreenDlg::Setup(Rig &rig, int nWidth)
{
    if (!rig.dlg.SetMainDlg(&rig.main) || !rig.dlg.Init())
        return false;
    // The height of 115 is the sum of the parts checked in widgets: 45 for the title bar, 25 for
    // the scale and 45 for the bars.
    rig.dlg.resize(nWidth, 115);
    rig.dlg.show();
    return QTest::qWaitForWindowExposed(&rig.dlg, testwait::Ms(5000));
}

void tst_SyncPlayProgressFullScreenDlg::widgets()
{
    Rig rig;
    QVERIFY(Setup(rig));
    QCOMPARE(rig.dlg.height(), 115);
    QVERIFY(rig.dlg.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(rig.dlg.findChild<QWidget *>(QStringLiteral("m_pTitleBarContainer"))->height(), 45);
    QWidget *pPlate = rig.dlg.findChild<QWidget *>(QStringLiteral("m_pBtnsContainer"));
    QCOMPARE(pPlate->size(), QSize(142, 40));
    QCOMPARE(pPlate->mapTo(&rig.dlg, QPoint(0, 0)).x(), 800 / 2 - 142 / 2);   // centred
    QCOMPARE(rig.dlg.findChild<QWidget *>(QStringLiteral("m_pScrollAreaRulerContainer"))->height(), 25);
    QCOMPARE(rig.Times()->height(), 45);
    QCOMPARE(rig.Times()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(rig.Times()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // One step of the scroll bar equals one 23 px row.
    QCOMPARE(rig.Times()->verticalScrollBar()->singleStep(), 23);
    QCOMPARE(rig.PlayPause()->size(), QSize(26, 26));
    QCOMPARE(rig.Exit()->ImagePath(), QStringLiteral(":/Resources/zhugongjulan_play_sync_fullscreen_shutdown.png"));
    QCOMPARE(rig.Exit()->toolTip(), QStringLiteral("Cancel Synchronous Play"));
    // The height of 70 covers the scale and the bars together, 25 + 45.
    QCOMPARE(rig.Pointer()->size(), QSize(12, 70));
    QVERIFY(!rig.dlg.findChild<QLabel *>(QStringLiteral("m_pLabelPlayPosSysTime")));
    QVERIFY(rig.dlg.InitText());

    // Only the main window hides it.
    QTest::keyClick(&rig.dlg, Qt::Key_Escape);
    QVERIFY(rig.dlg.isVisible());
    // QWidget::close returns false when the close event is ignored, so the refusal shows in the
    // result as well as in the window staying visible.
    QVERIFY(!rig.dlg.close());
    QVERIFY(rig.dlg.isVisible());
}

void tst_SyncPlayProgressFullScreenDlg::playPauseCallsBack()
{
    Rig rig;
    // In these checks state 1 is playing and 2 is paused. It is set before Start so that the first
    // icon is already drawn from it.
    rig.main.m_nPlayState = 1;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    // Playing: the button offers to pause.
    QCOMPARE(rig.PlayPause()->ImagePath(), kPause);
    QCOMPARE(rig.PlayPause()->toolTip(), QStringLiteral("Pause"));

    // A real click tests the whole path: the button's signal, the dialog's slot, the main window's
    // call and the icon. The icon has to change at once, without a position update in between.
    QTest::mouseClick(rig.PlayPause(), Qt::LeftButton);
    QCOMPARE(rig.main.m_nPlayOrPauseCalls, 1);
    QCOMPARE(rig.main.m_nPlayState, 2);
    QCOMPARE(rig.PlayPause()->ImagePath(), kPlay);
    QCOMPARE(rig.PlayPause()->toolTip(), QStringLiteral("Play"));

    QTest::mouseClick(rig.PlayPause(), Qt::LeftButton);
    QCOMPARE(rig.main.m_nPlayOrPauseCalls, 2);
    QCOMPARE(rig.PlayPause()->ImagePath(), kPause);
    QCOMPARE(rig.PlayPause()->toolTip(), QStringLiteral("Pause"));

    // Every state but paused offers to pause.
    rig.main.m_nPlayState = 3;
    // The state was changed directly in the main window, with no click, so the refresh is asked
    // for here.
    QVERIFY(rig.dlg.UpdatePlayPauseBtn());
    QCOMPARE(rig.PlayPause()->ImagePath(), kPause);

    // Without a main window there is nothing to call.
    SyncPlayProgressFullScreenDlg dlgAlone;
    // Init works without a main window; only the press is refused, and the icon stays as it was.
    QVERIFY(dlgAlone.Init());
    QVERIFY(!dlgAlone.On_PlayOrPause());
    QCOMPARE(dlgAlone.findChild<CSkinButton *>(QStringLiteral("m_pBtnPlayPause"))->ImagePath(), kPause);
}

void tst_SyncPlayProgressFullScreenDlg::playPauseFollowsOutsideChanges()
{
    Rig rig;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    QCOMPARE(rig.PlayPause()->ImagePath(), kPause);
    // Paused through the main window's own button or a hot key: the next position update shows it.
    rig.main.m_nPlayState = 2;
    const KESTRA_SYSTEM_TIME st = MakeTime(2024, 3, 5, 10, 15, 0);
    QVERIFY(rig.dlg.UpdatePlayTime(&st));
    QCOMPARE(rig.PlayPause()->ImagePath(), kPlay);
    // Following the state must only read it. A call counted here would mean that the update itself
    // had toggled play.
    QCOMPARE(rig.main.m_nPlayOrPauseCalls, 0);
}

void tst_SyncPlayProgressFullScreenDlg::exitOnlyDuringSyncPlay()
{
    Rig rig;
    QVERIFY(Setup(rig));
    QSignalSpy spy(&rig.dlg, &SyncPlayProgressFullScreenDlg::Sig_CancelSyncPlay);
    rig.main.m_bSyncPlay = true;
    QTest::mouseClick(rig.Exit(), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);

    rig.main.m_bSyncPlay = false;
    QTest::mouseClick(rig.Exit(), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    // Synchronous play being off is not an error: the slot returns true and simply asks for
    // nothing. It returns false only below, where no main window is set.
    QVERIFY(rig.dlg.On_ExitSyncPlay());

    SyncPlayProgressFullScreenDlg dlgAlone;
    QVERIFY(dlgAlone.Init());
    QSignalSpy spyAlone(&dlgAlone, &SyncPlayProgressFullScreenDlg::Sig_CancelSyncPlay);
    QVERIFY(!dlgAlone.On_ExitSyncPlay());
    QCOMPARE(spyAlone.count(), 0);
}

void tst_SyncPlayProgressFullScreenDlg::barRows()
{
    Rig rig;
    // Chosen before Start so that row 1 is painted in the selected colour and row 0 in the plain
    // one.
    rig.main.m_nSelWndIndex = 1;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    const int W = rig.dlg.GetRulerState().nRulerWidth;
    // At this width the whole day fits, so there is nothing to scroll sideways and image x equals
    // ruler x.
    QCOMPARE(W, rig.dlg.GetViewportWidth());
    QCOMPARE(rig.Ruler().size(), QSize(W, 25));
    QImage img = rig.Bars();
    QCOMPARE(img.size(), QSize(W, 46));   // two 23 px rows, in a 45 px high area

    // Row 0's bar spans y 3..18 (its line at 23), row 1's y 26..41.
    const int x1 = int(std::ceil(float(W) * rig.dlg.GetRulerState().vecBars[0].first));
    // 10:30 is the middle of row 0's bar, well away from its ends, so the checks at this x depend
    // on the vertical edges alone.
    const int xMid = int(W * 10.5 / 24);
    QCOMPARE(img.pixelColor(x1, 10), kClrBar);
    // x1 is the bar's start rounded up to a whole pixel, so x1 is the first pixel inside and the
    // one before it must still be background.
    QCOMPARE(img.pixelColor(x1 - 1, 10), kClrBarsBack);
    QCOMPARE(img.pixelColor(xMid, 3), kClrBar);
    QCOMPARE(img.pixelColor(xMid, 2), kClrBarsBack);
    QCOMPARE(img.pixelColor(xMid, 18), kClrBar);
    QCOMPARE(img.pixelColor(xMid, 19), kClrBarsBack);
    // 11:00 lies inside row 1's range of 10:30 to 12:00, and y 33 is the middle of its bar.
    QCOMPARE(img.pixelColor(int(W * 11.0 / 24), 33), kClrBarSelected);

    // More members: 23 px each; the vertical slider snaps to a row.
    std::vector<SyncWndInfo> vecFour;
    for (int i = 0; i < 4; ++i)
        vecFour.push_back(MakeWnd(i, QStringLiteral("/v/%1.mp4").arg(i), kMorning));
    QVERIFY(rig.Start(vecFour));
    QCOMPARE(rig.Bars().height(), 92);
    QScrollBar *pVBar = rig.Times()->verticalScrollBar();
    // Four rows take 92 px in a 45 px area, which leaves about 47 px to scroll. setValue clamps to
    // the maximum, so without this check the 30 below might never be reached.
    QVERIFY(pVBar->maximum() >= 30);
    pVBar->setValue(30);
    // Setting the value in code does not emit sliderReleased, so the slot is called directly. 30
    // lies between the row tops 23 and 46 and must end on 23.
    QVERIFY(rig.dlg.On_VScrollBarSliderRelease());
    QCOMPARE(pVBar->value(), 23);
    QVERIFY(rig.dlg.On_VScrollBarValueChange(pVBar->maximum()));
    // The maximum itself is accepted and one past it is refused.
    QVERIFY(!rig.dlg.On_VScrollBarValueChange(pVBar->maximum() + 1));
}

void tst_SyncPlayProgressFullScreenDlg::followPosition()
{
    Rig rig;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    const int W = rig.dlg.GetRulerState().nRulerWidth;
    // Start alone puts the pointer at the beginning of the earliest range. Its left edge lies 4 px
    // before the position, and its top at 45, just under the title bar.
    QCOMPARE(rig.Pointer()->pos(), QPoint(rig.R() + int(W * Fraction(kMorning.stStart)) - 4, 45));

    const KESTRA_SYSTEM_TIME st = MakeTime(2024, 3, 5, 18, 0, 0);
    QVERIFY(rig.dlg.UpdatePlayTime(&st));
    QCOMPARE(rig.Pointer()->pos(), QPoint(rig.R() + int(W * Fraction(st)) - 4, 45));

    // Narrower than its ruler: the bars scroll to keep the pointer in view, the scale with them.
    rig.dlg.resize(400, 115);
    // The new layout may arrive only after some events have run, so the viewport width is polled.
    QTRY_VERIFY(rig.dlg.GetViewportWidth() < W);
    // Shrinking the window leaves the ruler at its old width, which is what makes scrolling
    // necessary.
    QCOMPARE(rig.dlg.GetRulerState().nRulerWidth, W);
    const int nViewport = rig.dlg.GetViewportWidth();
    QVERIFY(rig.dlg.UpdatePlayTime(&st));
    const int X = int(W * Fraction(st));
    const int d = rig.dlg.GetHScrollValue();
    // The scroll goes just far enough to leave the position 5 px inside the right edge. With X =
    // 600 and a viewport of 380, d is 225 and the position shows at 600 - 225 = 375.
    QCOMPARE(d, X - nViewport + 5);
    QCOMPARE(rig.RulerArea()->horizontalScrollBar()->value(), d);
    QCOMPARE(rig.Pointer()->pos(), QPoint(rig.R() + X - d - 4, 45));

    // One second past the midnight that ends the ruler's only day, so the position is refused and
    // the pointer must not move.
    const KESTRA_SYSTEM_TIME stOutside = MakeTime(2024, 3, 6, 0, 0, 1);
    const QPoint ptBefore = rig.Pointer()->pos();
    QVERIFY(!rig.dlg.SetPlayPos(0, &stOutside));
    QCOMPARE(rig.Pointer()->pos(), ptBefore);
}

void tst_SyncPlayProgressFullScreenDlg::windowMask()
{
    Rig rig;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    // Reads the mask afresh on each call, so the same checks serve before and after the resize.
    // The plate's left edge is 329 at a width of 800 and 529 at 1200.
    auto check = [&rig](int nWidth) {
        const QRegion rgn = rig.dlg.mask();
        const int nPlateLeft = nWidth / 2 - 142 / 2;
        return rgn.contains(QPoint(nWidth / 2, 20))        // the plate
               && rgn.contains(QPoint(nPlateLeft + 10, 20))
               && !rgn.contains(QPoint(nPlateLeft - 10, 20))   // beside it, above the scale
               && !rgn.contains(QPoint(5, 5)) && !rgn.contains(QPoint(nWidth - 5, 30))
               && rgn.contains(QPoint(5, 45)) && rgn.contains(QPoint(nWidth - 5, 114));   // scale and bars
    };
    QVERIFY(check(800));
    rig.dlg.resize(1200, 115);
    QTRY_COMPARE(rig.dlg.width(), 1200);
    QVERIFY(check(1200));
    // x 400 was inside the plate's old span of 329 to 471 but is left of the new one. It would
    // still be in the mask if the new shape were merely added to the old.
    QVERIFY(!rig.dlg.mask().contains(QPoint(400, 20)));   // where the plate was
}

void tst_SyncPlayProgressFullScreenDlg::refusalsAndReset()
{
    Rig rig;
    std::vector<SyncWndInfo> vecWnds{MakeWnd(0, "/v/a.mp4", kMorning)};
    // The arguments are valid here, so the refusal can only come from the dialog not being set up
    // yet.
    QVERIFY(!rig.dlg.SetSyncPlayInfo(&vecWnds, &kMorning, &kMorning));   // before Init
    QVERIFY(!rig.dlg.ResetSyncPlayInfo());
    QVERIFY(!rig.dlg.UpdatePlayTime(&kMorning.stStart));
    QVERIFY(Setup(rig));
    // Now the dialog is ready, so the null range is the reason for the refusal.
    QVERIFY(!rig.dlg.SetSyncPlayInfo(&vecWnds, nullptr, &kMorning));
    QVERIFY(!rig.dlg.UpdatePlayTime(nullptr));

    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    QVERIFY(rig.Pointer()->isVisible());
    QVERIFY(rig.dlg.ResetSyncPlayInfo());
    const SyncRuler::RulerState &st = rig.dlg.GetRulerState();
    QVERIFY(st.vecSyncWndInfo.empty());
    QCOMPARE(st.nDays, 1);
    // A reset does not leave the old ranges behind: the end goes back to a fixed default date,
    // with a ruler of one day.
    QCOMPARE(TimeText(st.stLatestRange.stEnd), QStringLiteral("1998-01-01 00:00:00"));
    QVERIFY(!rig.Pointer()->isVisible());
    // With no members there is nothing to draw, and the bars label has lost its picture too.
    QVERIFY(!rig.dlg.DrawTimeRuler());
    QVERIFY(rig.Bars().isNull());
}

// QTEST_MAIN supplies main and the application object that widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_SyncPlayProgressFullScreenDlg)
#include "tst_syncplayprogressfullscreendlg.moc"
