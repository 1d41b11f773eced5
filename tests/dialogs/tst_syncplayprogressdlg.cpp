// The docked sync-play ruler: its widgets, each recording's bar over the day range, the tick
// labels, zoom and its limits, the pointer following the play position (and the view following
// the pointer), dragging the pointer to locate (the fraction and time the main window gets), a
// ruler without width, the name rows, the selected window's highlight, refusals and the reset.
#include "dialogs/SyncPlayProgressDlg.h"
#include "playback/CPlayHelper.h"
#include "tests/dialogs/SyncPlayTestUtil.h"
#include "ui/CSkinButton.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QtTest>

#include <cmath>

// Qt Test cases that drive a real SyncPlayProgressDlg and compare what it shows and reports with
// values worked out by hand or by Fraction(). Each test owns a Rig: Setup() attaches the fake main
// window, initialises, sizes and shows the dialog, and Start() then hands over the members with
// their time span. After that a test acts through the slider, buttons, scroll bars, mouse events
// or direct calls. Results are read back from the child widgets' geometry, texts and pixmaps, from
// the dialog's RulerState, and from the locate requests collected by the fake main window.
Q_DECLARE_METATYPE(FileTimeRange)

namespace {

// The colours are compared exactly with single pixels of the label pixmaps, so a changed shade in
// the drawing code fails the bar and tick tests even when the geometry is right.
const QColor kClrBar(78, 183, 205);
const QColor kClrBarSelected(140, 215, 245);
const QColor kClrBarsBack(10, 25, 31);
const QColor kClrTick(134, 145, 149);

// 180 px of names, 1 px spacing, 14 px of vertical scroll bar: a viewport of 800 px.
constexpr int kDialogWidth = 995;
// At scale 1 a pixel stands for 86399 / 800, about 108 seconds, so play times less than two
// minutes apart can share a pointer position.
constexpr int kViewport = 800;

// The two ranges overlap from 10:30 to 11:00 and lie on one day, so the day range used with them
// runs from 00:00:00 to 23:59:59, which is 86399 seconds.
const FileTimeRange kMorning = MakeRange(MakeTime(2024, 3, 5, 10, 0, 0), MakeTime(2024, 3, 5, 11, 0, 0));
const FileTimeRange kLateMorning = MakeRange(MakeTime(2024, 3, 5, 10, 30, 0), MakeTime(2024, 3, 5, 12, 0, 0));

} // namespace

// Qt Test calls the private slots in turn and runs a slot ending in _data first to supply the rows
// of its namesake. The class has no data members, so nothing carries over from one test to the
// next.
class tst_SyncPlayProgressDlg : public QObject
{
    Q_OBJECT

private slots:
    void widgets();
    void bars_data();
    void bars();
    void labels();
    void ticks();
    void zoom_data();
    void zoom();
    void zoomButtonsAndLimits();
    void followPosition();
    void viewFollowsPointerWhenZoomed();
    void dragToLocate();
    void dragReleasedOutsideLocatesNothing();
    void clickOnThePointer_data();
    void clickOnThePointer();
    void zeroWidthGivesNoPosition();
    void nameRows();
    void selectedWindowHighlight();
    void refusalsAndReset();
    void resizeWidensRuler();

private:
    // Bundles one dialog with everything it is fed, plus short accessors for its child widgets.
    // The accessors search by object name, so renaming a child in the dialog makes them return
    // null and the tests crash instead of failing a comparison.
    struct Rig
    {
        // Declared before the dialog so that it is destroyed after it: Setup() gives the dialog
        // this object's address, and later changes to its selected window are expected to show in
        // the drawing.
        CFakeMainWnd main;
        SyncPlayProgressDlg dlg;
        std::vector<SyncWndInfo> vecWnds;
        FileTimeRange stEarliest{}, stLatest{};

        // Keeps the members and their span in the rig, because the dialog is passed their
        // addresses and Fraction() reads the span later. It may be called again on the same rig to
        // begin another session, and returns the dialog's own verdict.
        bool Start(std::vector<SyncWndInfo> vecMembers)
        {
            vecWnds = std::move(vecMembers);
            SpanOf(vecWnds, &stEarliest, &stLatest);
            return dlg.SetSyncPlayInfo(&vecWnds, &stEarliest, &stLatest);
        }
        // Returns a copy of the pixels as last drawn, so it has to be fetched again after each
        // redraw. The image is null when the label holds no pixmap, which the reset test relies
        // on.
        QImage Bars() const { return dlg.findChild<QLabel *>(QStringLiteral("m_pWndPlayTimes"))->pixmap().toImage(); }
        QImage Ruler() const { return dlg.findChild<QLabel *>(QStringLiteral("m_pWndTimeRuler"))->pixmap().toImage(); }
        QLabel *Pointer() const { return dlg.findChild<QLabel *>(QStringLiteral("m_pLabelPointer")); }
        QLabel *TimeLabel() const { return dlg.findChild<QLabel *>(QStringLiteral("m_pLabelPlayPosSysTime")); }
        QScrollArea *Times() const { return dlg.findChild<QScrollArea *>(QStringLiteral("m_pScrollAreaTimes")); }
        QScrollArea *RulerArea() const { return dlg.findChild<QScrollArea *>(QStringLiteral("m_pScrollAreaRuler")); }
        QSlider *Slider() const { return dlg.findChild<QSlider *>(QStringLiteral("m_pSliderRulerScale")); }
        // The left edge of the scale's strip in dialog coordinates. Adding it turns an x inside
        // the visible ruler into the x used for the pointer's position and for mouse events.
        int R() const { return RulerArea()->mapTo(&dlg, QPoint(0, 0)).x(); }
        // Delivers the event straight to the dialog, whichever child lies under pt, and returns
        // once it is handled. The last argument is the state after the event: a release passes
        // NoButton there, while a move passes NoButton as the button and the held one as the
        // state.
        void Send(QEvent::Type type, QPoint pt, Qt::MouseButton button, Qt::MouseButtons buttons)
        {
            QMouseEvent ev(type, QPointF(pt), QPointF(dlg.mapToGlobal(pt)), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(&dlg, &ev);
        }
    };

    static bool Setup(Rig &rig, int nWidth = kDialogWidth);
    // The day range's fraction of a time, as the ruler computes it.
    static double Fraction(const Rig &rig, const KESTRA_SYSTEM_TIME &t);
};

bool tst_SyncPlayProgressDlg::Setup(Rig &rig, int nWidth)
{
    // The main window is attached before Init(), and a refusal of either ends the setup, so the
    // calling test stops at its QVERIFY.
    if (!rig.dlg.SetMainDlg(&rig.main) || !rig.dlg.Init())
        return false;
    // Sized before any members are started, since the ruler's base width comes from the viewport
    // that this width leaves.
    rig.dlg.resize(nWidth, 147);
    rig.dlg.show();
    return QTest::qWaitForWindowExposed(&rig.dlg, testwait::Ms(5000));
}

// Widens the rig's span to whole days, from 00:00:00 of the first to 23:59:59 of the last, and
// returns how far t lies along it. For 10:30:00 on a single day that is 37800 / 86399 = 0.437505,
// which is pixel 350 of 800. Start() must have run, as the span comes from there.
double tst_SyncPlayProgressDlg::Fraction(const Rig &rig, const KESTRA_SYSTEM_TIME &t)
{
    KESTRA_SYSTEM_TIME stStart = rig.stEarliest.stStart, stEnd = rig.stLatest.stEnd;
    // Only the time of day is replaced; the dates stay, so a span over several days keeps its full
    // length.
    stStart.dwHour = stStart.dwMin = stStart.dwSec = stStart.dwMs = 0;
    stEnd.dwHour = 23;
    stEnd.dwMin = stEnd.dwSec = 59;
    stEnd.dwMs = 0;
    return double(CPlayHelper::DiffSeconds(&stStart, &t)) / double(CPlayHelper::DiffSeconds(&stStart, &stEnd));
}

void tst_SyncPlayProgressDlg::widgets()
{
    Rig rig;
    QVERIFY(Setup(rig));
    QCOMPARE(rig.dlg.height(), 147);
    QVERIFY(rig.dlg.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(rig.dlg.findChild<QLabel *>(QStringLiteral("m_pLabelSyncPlayTitle"))->size(), QSize(180, 32));
    QCOMPARE(rig.dlg.findChild<QLabel *>(QStringLiteral("m_pLabelSyncPlayTitle"))->text(),
             QStringLiteral("  Synchronous Play(0)"));
    QCOMPARE(rig.dlg.findChild<QWidget *>(QStringLiteral("m_pSliderRulerContainer"))->size(), QSize(180, 15));
    QCOMPARE(rig.Slider()->minimum(), 1);
    QCOMPARE(rig.Slider()->maximum(), 50);
    QCOMPARE(rig.Slider()->value(), 1);
    // One step equals the row height, so stepping the scroll bar moves by whole rows.
    QCOMPARE(rig.Times()->verticalScrollBar()->singleStep(), 33);
    QCOMPARE(rig.Times()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(rig.RulerArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(rig.dlg.findChild<CSkinButton *>(QStringLiteral("m_pBtnRulerMinus"))->ImagePath(),
             QStringLiteral(":/Resources/tongbubofang_point_pinch.png"));
    QCOMPARE(rig.dlg.findChild<CSkinButton *>(QStringLiteral("m_pBtnRulerPlus"))->size(), QSize(8, 8));
    QCOMPARE(rig.Pointer()->size(), QSize(15, 120));
    QCOMPARE(rig.TimeLabel()->size(), QSize(98, 14));
    // The pixel positions expected in the other tests rest on this width. If it fails, look at the
    // layout before the ruler arithmetic.
    QCOMPARE(rig.dlg.GetViewportWidth(), kViewport);

    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(3, "/v/b.mp4", kLateMorning)}));
    QCOMPARE(rig.dlg.findChild<QLabel *>(QStringLiteral("m_pLabelSyncPlayTitle"))->text(),
             QStringLiteral("  Synchronous Play(2)"));
    QVERIFY(rig.Pointer()->isVisible());
    QVERIFY(rig.TimeLabel()->isVisible());

    // Only the main window hides it.
    QTest::keyClick(&rig.dlg, Qt::Key_Escape);
    QVERIFY(rig.dlg.isVisible());
    // QWidget::close() returns false when the close event is ignored, so this proves the refusal
    // itself, and the next check proves that the dialog stayed on screen.
    QVERIFY(!rig.dlg.close());
    QVERIFY(rig.dlg.isVisible());
    rig.dlg.hide();
    QVERIFY(!rig.dlg.isVisible());
}

void tst_SyncPlayProgressDlg::bars_data()
{
    // Expected starts and ends are seconds since midnight of the first day, and the span is days x
    // 86400 - 1 because the last day ends at 23:59:59.
    QTest::addColumn<QList<FileTimeRange>>("lstRanges");
    QTest::addColumn<QList<qint64>>("lstStartSec");   // from the day range's start
    QTest::addColumn<QList<qint64>>("lstEndSec");
    QTest::addColumn<qint64>("nSpan");
    QTest::addColumn<int>("nDays");

    QTest::newRow("one day") << QList<FileTimeRange>{kMorning, kLateMorning} << QList<qint64>{36000, 37800}
                             << QList<qint64>{39600, 43200} << qint64(86399) << 1;
    // 23:00 on the first day is 82800; 01:00 on the third is 2 x 86400 + 3600 = 176400. The second
    // bar begins on the middle day, at 86400 + 36000 = 122400.
    QTest::newRow("over two midnights")
        << QList<FileTimeRange>{MakeRange(MakeTime(2024, 3, 5, 23, 0, 0), MakeTime(2024, 3, 7, 1, 0, 0)),
                                MakeRange(MakeTime(2024, 3, 6, 10, 0, 0), MakeTime(2024, 3, 7, 2, 0, 0))}
        << QList<qint64>{82800, 122400} << QList<qint64>{176400, 180000} << qint64(3 * 86400 - 1) << 3;
    // 1 March has to count as the day after 29 February, so 01:00 there is 86400 + 3600 = 90000.
    // The third range lasts one second, and both its ends round up to pixel 367, which exercises
    // the minimum bar width of one pixel.
    QTest::newRow("leap day into March")
        << QList<FileTimeRange>{MakeRange(MakeTime(2024, 2, 29, 22, 0, 0), MakeTime(2024, 3, 1, 1, 0, 0)),
                                MakeRange(MakeTime(2024, 2, 29, 23, 0, 0), MakeTime(2024, 3, 1, 0, 30, 0)),
                                MakeRange(MakeTime(2024, 2, 29, 21, 59, 59), MakeTime(2024, 2, 29, 22, 0, 0))}
        << QList<qint64>{79200, 82800, 79199} << QList<qint64>{90000, 88200, 79200} << qint64(2 * 86400 - 1) << 2;
    // Month and year both change at this midnight, yet the offset must simply run on: noon on 1
    // January is 86400 + 43200 = 129600.
    QTest::newRow("new year")
        << QList<FileTimeRange>{MakeRange(MakeTime(2023, 12, 31, 12, 0, 0), MakeTime(2024, 1, 1, 12, 0, 0)),
                                MakeRange(MakeTime(2023, 12, 31, 18, 0, 0), MakeTime(2024, 1, 1, 6, 0, 0))}
        << QList<qint64>{43200, 64800} << QList<qint64>{129600, 108000} << qint64(2 * 86400 - 1) << 2;
}

void tst_SyncPlayProgressDlg::bars()
{
    QFETCH(QList<FileTimeRange>, lstRanges);
    QFETCH(QList<qint64>, lstStartSec);
    QFETCH(QList<qint64>, lstEndSec);
    QFETCH(qint64, nSpan);
    QFETCH(int, nDays);
    Rig rig;
    QVERIFY(Setup(rig));
    std::vector<SyncWndInfo> vecWnds;
    for (int i = 0; i < lstRanges.size(); ++i)
        vecWnds.push_back(MakeWnd(2 * i, QStringLiteral("/rec/cam%1.mp4").arg(i), lstRanges[i]));
    // The windows are numbered 0, 2, 4, so index and row differ. Code that took the selected index
    // for a row would highlight the third bar instead.
    rig.main.m_nSelWndIndex = 2;   // the second member
    QVERIFY(rig.Start(vecWnds));

    const SyncRuler::RulerState &st = rig.dlg.GetRulerState();
    QCOMPARE(st.nDays, nDays);
    QCOMPARE(st.nRulerWidth, kViewport);
    QCOMPARE(int(st.vecBars.size()), lstRanges.size());
    const QImage img = rig.Bars();
    QCOMPARE(img.width(), kViewport);
    QCOMPARE(img.height(), 3 * 33);
    for (int i = 0; i < lstRanges.size(); ++i) {
        // The division is done in double and narrowed to float, and the end is the start plus the
        // bar's length, not a division of its own. The order matters because float rounding can
        // push a ceil() below over to the next pixel.
        const float fStart = float(double(lstStartSec[i]) / double(nSpan));
        const float fEnd = fStart + float(double(lstEndSec[i] - lstStartSec[i]) / double(nSpan));
        QCOMPARE(st.vecBars[size_t(i)].first, fStart);
        QCOMPARE(st.vecBars[size_t(i)].second, fEnd);

        // The bar's pixels: from ceil(W x start) to ceil(W x end) - 1, mid-height of its row.
        const int x1 = int(std::ceil(float(kViewport) * fStart));
        // The end is exclusive. For 10:00 to 11:00 on one day the products are 333.34 and 366.67,
        // so the bar covers pixels 334 to 366. When both ends round to the same pixel, one is
        // added so that a very short recording still shows.
        int x2 = int(std::ceil(float(kViewport) * fEnd));
        if (x2 == x1)
            x2 = x1 + 1;
        // The middle of the row: 16 for the first row, 49 for the second, 82 for the third.
        const int y = 32 + 33 * i - 16;
        const QColor clr = i == 1 ? kClrBarSelected : kClrBar;
        QCOMPARE(img.pixelColor(x1, y), clr);
        QCOMPARE(img.pixelColor(x2 - 1, y), clr);
        // Checking the neighbours outside both edges catches a bar that is a pixel too long. None
        // of the data rows touches the ruler's ends, so both neighbours exist.
        QCOMPARE(img.pixelColor(x1 - 1, y), kClrBarsBack);
        QCOMPARE(img.pixelColor(x2, y), kClrBarsBack);
        // 24 px high: rows y - 28 to y - 5 of the row's line.
        QCOMPARE(img.pixelColor((x1 + x2) / 2, 32 + 33 * i - 28), clr);
        // With the line above this brackets the top edge and the next two bracket the bottom: in
        // the first row the bar fills y 4 to 27, while 3 and 28 are background.
        QCOMPARE(img.pixelColor((x1 + x2) / 2, 32 + 33 * i - 29), kClrBarsBack);
        QCOMPARE(img.pixelColor((x1 + x2) / 2, 32 + 33 * i - 5), clr);
        QCOMPARE(img.pixelColor((x1 + x2) / 2, 32 + 33 * i - 4), kClrBarsBack);
    }
}

void tst_SyncPlayProgressDlg::labels()
{
    Rig rig;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    // Points at the dialog's own four lists, indexed by tick mode: hours, 30, 10 and 5 minutes.
    // Later checks therefore see the lists rebuilt by BuildRulerLabels() without fetching them
    // again.
    const QStringList *pLabels = rig.dlg.GetRulerState().alstRulerLabels;
    QCOMPARE(pLabels[0].size(), 24);
    QCOMPARE(pLabels[0].first(), QStringLiteral("0"));
    QCOMPARE(pLabels[0].last(), QStringLiteral("23"));
    QCOMPARE(pLabels[1].size(), 48);
    QCOMPARE(pLabels[1][1], QStringLiteral("00:30:00"));
    QCOMPARE(pLabels[2].size(), 144);
    QCOMPARE(pLabels[3].size(), 288);
    // Entry 287 is 287 x 5 = 1435 minutes after midnight, the last 5-minute mark of the day.
    QCOMPARE(pLabels[3][287], QStringLiteral("23:55:00"));

    // Two calendar days: the hours count on, the finer labels wrap at midnight.
    QVERIFY(rig.dlg.BuildRulerLabels(2));
    QCOMPARE(pLabels[0].size(), 48);
    QCOMPARE(pLabels[0][24], QStringLiteral("24"));
    QCOMPARE(pLabels[0].last(), QStringLiteral("47"));
    QCOMPARE(pLabels[2][1], QStringLiteral("00:10:00"));
    QCOMPARE(pLabels[2][143], QStringLiteral("23:50:00"));
    // Entry 144 is 144 x 10 = 1440 minutes, exactly 24 hours, so it starts again at zero.
    QCOMPARE(pLabels[2][144], QStringLiteral("00:00:00"));
    QCOMPARE(pLabels[2][145], QStringLiteral("00:10:00"));

    // A day count of zero is refused before anything is cleared: the two-day labels are still
    // there.
    QVERIFY(!rig.dlg.BuildRulerLabels(0));
    QCOMPARE(pLabels[0].size(), 48);
}

void tst_SyncPlayProgressDlg::ticks()
{
    Rig rig;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    // Between the major ticks' top (20) and the minor ticks' top (27) only major ticks are drawn.
    auto majorTicks = [&rig] {
        const QImage img = rig.Ruler();
        int nRuns = 0;
        bool bIn = false;
        for (int x = 0; x < img.width(); ++x) {
            const bool bTick = img.pixelColor(x, 23) == kClrTick;
            // Adds one only where a tick begins, so a tick several pixels wide counts once.
            nRuns += bTick && !bIn;
            bIn = bTick;
        }
        return nRuns;
    };
    QCOMPARE(rig.Ruler().size(), QSize(kViewport, 32));
    QCOMPARE(majorTicks(), 24);   // one per hour, the first at x 0
    // Scale 4 is the first that switches from hours to 30-minute marks: 48 half hours in a day,
    // less the first.
    QVERIFY(rig.dlg.SetRulerScale(4));
    QCOMPARE(rig.Ruler().width(), 4 * kViewport);
    QCOMPARE(majorTicks(), 47);   // every 30 minutes, the first mark left out

    // The hour scale ends with the hour count at its right edge, also over two days ("48" after
    // "47", not a second "24" in the middle).
    auto textAtRightEnd = [&rig] {
        const QImage img = rig.Ruler();
        const QColor clrBack(13, 34, 42);
        // Looks at the last ten columns, in rows 5 to 19. These lie above the tops of the ticks,
        // so a pixel that differs from the background must belong to a label and cannot be a tick.
        for (int x = img.width() - 10; x < img.width(); ++x)
            for (int y = 5; y < 20; ++y)
                if (img.pixelColor(x, y) != clrBack)
                    return true;
        return false;
    };
    // Scale 3 is the largest that still uses the hour scale, which gives the labels the most room.
    QVERIFY(rig.dlg.SetRulerScale(3));
    QVERIFY(textAtRightEnd());
    // Ending at 01:00 on the following day is enough to make the ruler cover two whole days.
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning),
                       MakeWnd(1, "/v/b.mp4", MakeRange(MakeTime(2024, 3, 5, 10, 30, 0), MakeTime(2024, 3, 6, 1, 0, 0)))}));
    QCOMPARE(rig.dlg.GetRulerState().nDays, 2);
    QVERIFY(rig.dlg.SetRulerScale(3));
    QCOMPARE(majorTicks(), 48);
    QVERIFY(textAtRightEnd());
}

void tst_SyncPlayProgressDlg::zoom_data()
{
    QTest::addColumn<int>("nScale");
    QTest::addColumn<int>("nTickMode");
    QTest::addColumn<int>("nRulerWidth");
    // The rows sit on both sides of each change of tick mode, at 3/4, 11/12 and 45/46, and of the
    // width cap. The width is scale x 800 up to 37 x 800 = 29600; 38 x 800 = 30400 would pass the
    // limit of 30000. From 45 to 46 only the mode changes, the width being capped already.
    QTest::newRow("1") << 1 << 0 << 800;
    QTest::newRow("3") << 3 << 0 << 2400;
    QTest::newRow("4") << 4 << 1 << 3200;
    QTest::newRow("11") << 11 << 1 << 8800;
    QTest::newRow("12") << 12 << 2 << 9600;
    QTest::newRow("37") << 37 << 2 << 29600;
    QTest::newRow("38 capped") << 38 << 2 << 30000;
    QTest::newRow("45") << 45 << 2 << 30000;
    QTest::newRow("46") << 46 << 3 << 30000;
    QTest::newRow("50 capped, not 50 x 800") << 50 << 3 << 30000;
}

void tst_SyncPlayProgressDlg::zoom()
{
    QFETCH(int, nScale);
    Rig rig;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    // Through the slider, as the user zooms.
    rig.Slider()->setValue(nScale);
    const SyncRuler::RulerState &st = rig.dlg.GetRulerState();
    QCOMPARE(st.nRulerScale, nScale);
    // QTEST compares with the named column of the current row, which is why only the scale is
    // fetched above.
    QTEST(st.nTickMode, "nTickMode");
    QTEST(st.nRulerWidth, "nRulerWidth");
    // Scale and bars must be drawn equally wide, or the tick marks would no longer stand over the
    // right part of the bars.
    QTEST(rig.Ruler().width(), "nRulerWidth");
    QTEST(rig.Bars().width(), "nRulerWidth");
    // Zooming must leave the base width alone; if it grew too, each further zoom step would
    // multiply an already zoomed width.
    QCOMPARE(st.nBaseWidth, kViewport);
}

void tst_SyncPlayProgressDlg::zoomButtonsAndLimits()
{
    Rig rig;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    // Valid scales run from 1 to 50 inclusive, and a refused value leaves the current scale in
    // place.
    QVERIFY(!rig.dlg.SetRulerScale(0));
    QVERIFY(!rig.dlg.SetRulerScale(51));
    QCOMPARE(rig.dlg.GetRulerState().nRulerScale, 1);

    // At the lower limit the step is refused and the slider stays, so the return value tells
    // whether anything changed.
    QVERIFY(!rig.dlg.On_RulerScaleMinus());
    QCOMPARE(rig.Slider()->value(), 1);
    QTest::mouseClick(rig.dlg.findChild<CSkinButton *>(QStringLiteral("m_pBtnRulerPlus")), Qt::LeftButton);
    // The button moves the slider and the ruler's state follows, so both are compared to catch
    // them drifting apart.
    QCOMPARE(rig.Slider()->value(), 2);
    QCOMPARE(rig.dlg.GetRulerState().nRulerScale, 2);
    QTest::mouseClick(rig.dlg.findChild<CSkinButton *>(QStringLiteral("m_pBtnRulerMinus")), Qt::LeftButton);
    QCOMPARE(rig.dlg.GetRulerState().nRulerScale, 1);

    rig.Slider()->setValue(50);
    QVERIFY(!rig.dlg.On_RulerScalePlus());
    QCOMPARE(rig.Slider()->value(), 50);
    // Being refused at the limit must not block the way back.
    QVERIFY(rig.dlg.On_RulerScaleMinus());
    QCOMPARE(rig.dlg.GetRulerState().nRulerScale, 49);
    QVERIFY(!rig.dlg.On_RulerScaleChange(51));
    QCOMPARE(rig.dlg.GetRulerState().nRulerScale, 49);
}

void tst_SyncPlayProgressDlg::followPosition()
{
    Rig rig;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    // Started at the earliest recording's first second.
    int X = int(kViewport * Fraction(rig, kMorning.stStart));
    // 10:00:00 gives 36000 / 86399 x 800 = 333.3, so X is 333. The pointer widget starts 6 px left
    // of the position it marks.
    QCOMPARE(rig.Pointer()->pos(), QPoint(rig.R() + X - 6, 13));
    QCOMPARE(rig.TimeLabel()->text(), QStringLiteral("2024/03/05 10:00:00"));

    const KESTRA_SYSTEM_TIME stHalfPast = MakeTime(2024, 3, 5, 10, 30, 15);
    QVERIFY(rig.dlg.UpdatePlayTime(&stHalfPast));
    // 37815 / 86399 x 800 = 350.1, cut down to 350. The text shows the 15 seconds, which are too
    // few to move the pointer by a pixel.
    X = int(kViewport * Fraction(rig, stHalfPast));
    QCOMPARE(rig.Pointer()->pos(), QPoint(rig.R() + X - 6, 13));
    // The label is 98 px wide, so starting 49 px to the left centres it on the position.
    QCOMPARE(rig.TimeLabel()->pos(), QPoint(rig.R() + X - 49, 1));
    QCOMPARE(rig.TimeLabel()->text(), QStringLiteral("2024/03/05 10:30:15"));
    QVERIFY(SameTime(rig.dlg.GetRulerState().stCurPlayTime, stHalfPast));

    // Near the right end the time label stays inside the dialog.
    const KESTRA_SYSTEM_TIME stLate = MakeTime(2024, 3, 5, 23, 59, 0);
    QVERIFY(rig.dlg.UpdatePlayTime(&stLate));
    // X is 799 here, and a centred label would end at R() + 848, beyond the dialog's 995 px. It is
    // held at 895 instead, which leaves 2 px free on its right.
    QCOMPARE(rig.TimeLabel()->pos(), QPoint(rig.dlg.width() - 100, 1));

    // The day range's first second is not strictly inside it: the pointer stays.
    const QPoint ptBefore = rig.Pointer()->pos();
    const KESTRA_SYSTEM_TIME stDayStart = MakeTime(2024, 3, 5, 0, 0, 0);
    QVERIFY(!rig.dlg.SetPlayPos(0, &stDayStart));
    // Returns true although SetPlayPos() refuses the same time: the result does not say whether
    // the pointer moved.
    QVERIFY(rig.dlg.UpdatePlayTime(&stDayStart));
    QCOMPARE(rig.Pointer()->pos(), ptBefore);
    const KESTRA_SYSTEM_TIME stNextDay = MakeTime(2024, 3, 6, 10, 0, 0);
    QVERIFY(!rig.dlg.SetPlayPos(0, &stNextDay));
    QCOMPARE(rig.Pointer()->pos(), ptBefore);
    QVERIFY(!rig.dlg.UpdatePlayTime(nullptr));
}

void tst_SyncPlayProgressDlg::viewFollowsPointerWhenZoomed()
{
    Rig rig;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    // Bars and scale sit in separate scroll areas. The bars' horizontal bar is the one that is
    // positioned, and the scale's has to be kept equal to it.
    QScrollBar *pBar = rig.Times()->horizontalScrollBar();
    QScrollBar *pRulerBar = rig.RulerArea()->horizontalScrollBar();

    rig.Slider()->setValue(20);   // 16000 px
    const int W = rig.dlg.GetRulerState().nRulerWidth;
    QCOMPARE(W, 16000);
    QCOMPARE(pBar->maximum(), W - kViewport);

    // A zoom change centres the view on the pointer at the next positioning.
    const KESTRA_SYSTEM_TIME st1 = MakeTime(2024, 3, 5, 10, 30, 0);
    QVERIFY(rig.dlg.UpdatePlayTime(&st1));
    int X = int(W * Fraction(rig, st1));
    // X is 7000 of 16000, so the view starts at 6600 and the pointer stands 400 px into it.
    QCOMPARE(pBar->value(), X - kViewport / 2);
    QCOMPARE(pRulerBar->value(), pBar->value());   // the scale follows the bars
    QCOMPARE(rig.Pointer()->x(), rig.R() + X - pBar->value() - 6);

    // Past the right edge: the view moves so the pointer stays 5 px inside.
    const KESTRA_SYSTEM_TIME st2 = MakeTime(2024, 3, 5, 11, 30, 0);
    QVERIFY(rig.dlg.UpdatePlayTime(&st2));
    X = int(W * Fraction(rig, st2));
    // 11:30 is at 7666, past the view's right edge at 7400. The new start is 7666 - 800 + 5 =
    // 6871, which puts the pointer 795 px into the view.
    QCOMPARE(pBar->value(), X - kViewport + 5);
    QCOMPARE(rig.Pointer()->x(), rig.R() + kViewport - 5 - 6);

    // Left of the view: it moves back to 5 px before the pointer.
    QVERIFY(rig.dlg.UpdatePlayTime(&kMorning.stStart));
    X = int(W * Fraction(rig, kMorning.stStart));
    // 10:00 is at 6666, left of the view's start at 6871, so the view now begins at 6661.
    QCOMPARE(pBar->value(), X - 5);
    QCOMPARE(rig.Pointer()->x(), rig.R() + 5 - 6);

    // At the very end the 5 px margin would pass the bar's maximum: the view ends at the pointer.
    const KESTRA_SYSTEM_TIME st3 = MakeTime(2024, 3, 5, 23, 59, 58);
    QVERIFY(rig.dlg.UpdatePlayTime(&st3));
    X = int(W * Fraction(rig, st3));
    // X is 15999. Keeping the margin would need a start of 15204, but the bar ends at 15200, so
    // the margin is dropped and the view starts at 15199.
    QCOMPARE(pBar->value(), X - kViewport);
    QCOMPARE(rig.Pointer()->x(), rig.R() + kViewport - 6);
    QCOMPARE(pRulerBar->value(), pBar->value());
}

void tst_SyncPlayProgressDlg::dragToLocate()
{
    Rig rig;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    const KESTRA_SYSTEM_TIME stPlay = MakeTime(2024, 3, 5, 10, 30, 0);
    QVERIFY(rig.dlg.UpdatePlayTime(&stPlay));

    // Below the pointer's grip nothing starts.
    const QPoint ptGrip = rig.Pointer()->pos() + QPoint(7, 5);
    // The pointer widget is 120 px high, but only its upper part can be gripped: 5 px down starts
    // a drag, 40 px down does not.
    rig.Send(QEvent::MouseButtonPress, rig.Pointer()->pos() + QPoint(7, 40), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!rig.dlg.IsDragging());
    rig.Send(QEvent::MouseButtonRelease, rig.Pointer()->pos() + QPoint(7, 40), Qt::LeftButton, Qt::NoButton);

    rig.Send(QEvent::MouseButtonPress, ptGrip, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(rig.dlg.IsDragging());
    // Half-way along: the time there (0.5 of 86399 s, whole seconds) and the pointer on that time.
    rig.Send(QEvent::MouseMove, QPoint(rig.R() + 400, 10), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(rig.TimeLabel()->text(), QStringLiteral("2024/03/05 11:59:59"));
    // 0.5 x 86399 = 43199.5 is cut to 43199 seconds. Converted back, that is pixel 399 and not the
    // mouse's 400, because the pointer is placed from the whole second.
    const int xHalf = rig.R() + int(kViewport * Fraction(rig, MakeTime(2024, 3, 5, 11, 59, 59))) - 6;
    QCOMPARE(rig.Pointer()->x(), xHalf);
    // Moving only previews the time; a locate request is sent on release.
    QVERIFY(rig.main.m_lstLocates.isEmpty());

    // The one-second updates keep the time but leave the pointer to the drag.
    const KESTRA_SYSTEM_TIME stTick = MakeTime(2024, 3, 5, 10, 30, 1);
    // False means that the pointer was not moved. The play time is stored all the same, as the
    // check of stCurPlayTime below shows.
    QVERIFY(!rig.dlg.UpdatePlayTime(&stTick));
    QCOMPARE(rig.Pointer()->x(), xHalf);
    QVERIFY(SameTime(rig.dlg.GetRulerState().stCurPlayTime, stTick));

    // Released away from the last move at 400, so the result must come from the release point:
    // 0.25 x 86399 = 21599.75, cut to 21599 seconds, or 05:59:59.
    rig.Send(QEvent::MouseButtonRelease, QPoint(rig.R() + 200, 10), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!rig.dlg.IsDragging());
    QCOMPARE(rig.main.m_lstLocates.size(), 1);
    QCOMPARE(rig.main.m_lstLocates[0].first, 0.25);   // 200 of 800 px
    QCOMPARE(TimeText(rig.main.m_lstLocates[0].second), QStringLiteral("2024-03-05 05:59:59"));
    QCOMPARE(rig.Pointer()->x(), rig.R() + int(kViewport * Fraction(rig, rig.main.m_lstLocates[0].second)) - 6);

    // Zoomed and scrolled: the fraction counts from the ruler's start, not the view's.
    rig.Slider()->setValue(10);
    QVERIFY(rig.dlg.UpdatePlayTime(&stPlay));
    // The ruler is 8000 px wide with 10:30 at pixel 3500, and the zoom change centres the view
    // there, so the scroll value is 3100. Releasing 100 px into the view then gives 3200 / 8000 =
    // 0.4.
    const int nScroll = rig.dlg.GetHScrollValue();
    QVERIFY(nScroll > 0);
    rig.Send(QEvent::MouseButtonPress, rig.Pointer()->pos() + QPoint(7, 5), Qt::LeftButton, Qt::LeftButton);
    rig.Send(QEvent::MouseButtonRelease, QPoint(rig.R() + 100, 20), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(rig.main.m_lstLocates.size(), 2);
    const double dExpected = double(nScroll + 100) / 8000.0;
    QCOMPARE(rig.main.m_lstLocates[1].first, dExpected);
    KESTRA_SYSTEM_TIME stExpected{};
    KESTRA_SYSTEM_TIME stDayStart = MakeTime(2024, 3, 5, 0, 0, 0), stDayEnd = MakeTime(2024, 3, 5, 23, 59, 59);
    // The expected time comes from the same helper over the whole day, so this checks that the
    // right fraction and day range are used, not the helper's own arithmetic.
    QVERIFY(CPlayHelper::GetGlobalTimeByPrecent(dExpected, &stExpected, &stDayStart, &stDayEnd));
    QCOMPARE(TimeText(rig.main.m_lstLocates[1].second), TimeText(stExpected));
}

void tst_SyncPlayProgressDlg::dragReleasedOutsideLocatesNothing()
{
    Rig rig;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    const KESTRA_SYSTEM_TIME stPlay = MakeTime(2024, 3, 5, 10, 30, 0);
    QVERIFY(rig.dlg.UpdatePlayTime(&stPlay));
    const QPoint ptStart = rig.Pointer()->pos();

    rig.Send(QEvent::MouseButtonPress, ptStart + QPoint(7, 5), Qt::LeftButton, Qt::LeftButton);
    rig.Send(QEvent::MouseMove, QPoint(rig.R() + 600, 10), Qt::NoButton, Qt::LeftButton);
    // Down into the bars and over the names: outside the scale.
    const int xDragged = rig.Pointer()->x();
    // 600 of 800 px is 0.75 of the day, cut to a whole second at pixel 599, so the pointer's left
    // edge is at R() + 593.
    QVERIFY(xDragged > rig.R() + 590);
    // At y 90 the mouse is below the scale: the move is ignored, but the drag goes on and the
    // pointer keeps its last place.
    rig.Send(QEvent::MouseMove, QPoint(rig.R() + 300, 90), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(rig.Pointer()->x(), xDragged);
    // Releasing outside the scale ends the drag as a cancel, so no member is sought.
    rig.Send(QEvent::MouseButtonRelease, QPoint(50, 90), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!rig.dlg.IsDragging());
    QVERIFY(rig.main.m_lstLocates.isEmpty());
    // The next update puts the pointer back on the play position.
    QVERIFY(rig.dlg.UpdatePlayTime(&stPlay));
    QCOMPARE(rig.Pointer()->pos(), ptStart);
}

void tst_SyncPlayProgressDlg::clickOnThePointer_data()
{
    QTest::addColumn<int>("nDx");          // from the press to the release, in pixels
    QTest::addColumn<bool>("bMoveFirst");  // a move event at the release point before the release
    QTest::addColumn<bool>("bLocates");
    // The drag distance is a setting of the running system, so the rows are derived from it. The
    // extra 30 px keep this one well beyond the threshold.
    const int nFar = QApplication::startDragDistance() + 30;
    QTest::newRow("plain click") << 0 << false << false;
    QTest::newRow("a pixel off") << 1 << true << false;
    QTest::newRow("within the drag distance") << QApplication::startDragDistance() - 1 << true << false;
    QTest::newRow("dragged") << nFar << true << true;
    // The release has to measure its own distance from the press; a flag set only by move events
    // would miss this case.
    QTest::newRow("released far without a move") << nFar << false << true;
}

// A click on the grip is no drag: every member would be sought by up to a pixel of time.
void tst_SyncPlayProgressDlg::clickOnThePointer()
{
    QFETCH(int, nDx);
    QFETCH(bool, bMoveFirst);
    QFETCH(bool, bLocates);
    Rig rig;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    const KESTRA_SYSTEM_TIME stPlay = MakeTime(2024, 3, 5, 10, 30, 0);
    QVERIFY(rig.dlg.UpdatePlayTime(&stPlay));
    const QPoint ptGrip = rig.Pointer()->pos() + QPoint(7, 5);
    const QPoint ptRelease = ptGrip + QPoint(nDx, 0);
    rig.Send(QEvent::MouseButtonPress, ptGrip, Qt::LeftButton, Qt::LeftButton);
    // The drag state begins with the press, even for what turns out to be a click. Whether
    // something is located is decided by the distance, not by this state.
    QVERIFY(rig.dlg.IsDragging());
    if (bMoveFirst)
        rig.Send(QEvent::MouseMove, ptRelease, Qt::NoButton, Qt::LeftButton);
    rig.Send(QEvent::MouseButtonRelease, ptRelease, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!rig.dlg.IsDragging());
    QCOMPARE(rig.main.m_lstLocates.size(), bLocates ? 1 : 0);
}

void tst_SyncPlayProgressDlg::zeroWidthGivesNoPosition()
{
    Rig rig;
    QVERIFY(Setup(rig));
    // The bars' view squeezed to nothing while the scale's strip keeps its width.
    rig.Times()->setMaximumWidth(rig.Times()->verticalScrollBar()->sizeHint().width());
    // The new maximum width takes effect when the layout runs in the event loop, so the check is
    // repeated until it does.
    QTRY_COMPARE(rig.dlg.GetViewportWidth(), 0);
    // The scale must stay wide enough for the mouse points used below to fall on it.
    QVERIFY(rig.RulerArea()->width() > 100);
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    QCOMPARE(rig.dlg.GetRulerState().nRulerWidth, 0);
    // Any scale times a base width of zero is still zero; no minimum width may creep in at higher
    // scales.
    for (int nScale : {1, 5, 50}) {
        rig.Slider()->setValue(nScale);
        QCOMPARE(rig.dlg.GetRulerState().nRulerWidth, 0);
    }

    const KESTRA_SYSTEM_TIME stPlay = MakeTime(2024, 3, 5, 10, 30, 0);
    QVERIFY(rig.dlg.UpdatePlayTime(&stPlay));
    // With no width the position is 0, so the pointer stands at the scale's left edge and can
    // still be gripped.
    QCOMPARE(rig.Pointer()->x(), rig.R() - 6);
    rig.Send(QEvent::MouseButtonPress, rig.Pointer()->pos() + QPoint(7, 5), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(rig.dlg.IsDragging());
    rig.Send(QEvent::MouseMove, QPoint(rig.R() + 50, 10), Qt::NoButton, Qt::LeftButton);
    rig.Send(QEvent::MouseButtonRelease, QPoint(rig.R() + 50, 10), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!rig.dlg.IsDragging());
    // No position on a ruler without width: nothing located, certainly no NaN.
    QVERIFY(rig.main.m_lstLocates.isEmpty());
    // The label still shows the play time: the move over the empty ruler did not preview anything.
    QCOMPARE(rig.TimeLabel()->text(), QStringLiteral("2024/03/05 10:30:00"));
}

void tst_SyncPlayProgressDlg::nameRows()
{
    Rig rig;
    QVERIFY(Setup(rig));
    // The labels are numbered by visible row, not by member, so scrolling changes their texts and
    // not which labels exist.
    auto name = [&rig](int k) { return rig.dlg.findChild<QLabel *>(QStringLiteral("m_pLabelFileName_%1").arg(k)); };

    QVERIFY(rig.Start({MakeWnd(4, "/v/<b>cam<b>.mp4", kMorning)}));
    QCOMPARE(rig.Bars().height(), 3 * 33);   // at least three rows
    // The number shown is the window index plus one: window 4 appears as 5, although it is the
    // first row.
    QCOMPARE(name(0)->text(), QStringLiteral("  5.  <b>cam<b>.mp4"));
    // QLabel's default format detects markup by itself and would swallow the tags in this file
    // name; plain text shows it as it is.
    QCOMPARE(name(0)->textFormat(), Qt::PlainText);
    QCOMPARE(name(0)->toolTip(), QStringLiteral("<b>cam<b>.mp4"));
    QCOMPARE(name(1)->text(), QString());
    QCOMPARE(name(2)->toolTip(), QString());

    std::vector<SyncWndInfo> vecFive;
    for (int i = 0; i < 5; ++i)
        vecFive.push_back(MakeWnd(i, QStringLiteral("/v/cam%1.mp4").arg(i), i % 2 ? kLateMorning : kMorning));
    QVERIFY(rig.Start(vecFive));
    QCOMPARE(rig.Bars().height(), 5 * 33);
    QScrollBar *pVBar = rig.Times()->verticalScrollBar();
    QVERIFY(pVBar->maximum() > 0);
    QCOMPARE(name(0)->text(), QStringLiteral("  1.  cam0.mp4"));

    pVBar->setValue(40);   // row 1 at the top
    // 40 / 33 is 1 in whole numbers, so the first name label takes the second member even while
    // the scroll value is between two rows.
    QCOMPARE(name(0)->text(), QStringLiteral("  2.  cam1.mp4"));
    QCOMPARE(name(2)->text(), QStringLiteral("  4.  cam3.mp4"));
    QVERIFY(rig.dlg.On_VScrollBarSliderRelease());
    QCOMPARE(pVBar->value(), 33);   // snapped to the row boundary
    pVBar->setValue(pVBar->maximum());
    // The topmost member is the maximum divided by the row height; its file number counts from 0
    // and its window number from 1.
    QCOMPARE(name(0)->text(), QStringLiteral("  %1.  cam%2.mp4").arg(pVBar->maximum() / 33 + 1).arg(pVBar->maximum() / 33));
    QVERIFY(!rig.dlg.On_VScrollBarValueChange(pVBar->maximum() + 1));
}

void tst_SyncPlayProgressDlg::selectedWindowHighlight()
{
    Rig rig;
    QVERIFY(Setup(rig));
    rig.main.m_nSelWndIndex = 7;
    QVERIFY(rig.Start({MakeWnd(2, "/v/a.mp4", kMorning), MakeWnd(7, "/v/b.mp4", kLateMorning)}));
    // 10:30 is x 350, inside the first bar (334 to 366), and 11:00 is x 366, inside the second
    // (351 to 400). The y values 16 and 49 used below are the middles of the two rows.
    const int xA = int(kViewport * 10.5 / 24), xB = int(kViewport * 11 / 24);
    QCOMPARE(rig.Bars().pixelColor(xA, 16), kClrBar);
    QCOMPARE(rig.Bars().pixelColor(xB, 49), kClrBarSelected);

    // Changing the selection in the main window and redrawing is enough; the session does not have
    // to be set again.
    rig.main.m_nSelWndIndex = 2;
    QVERIFY(rig.dlg.DrawTimeRuler());
    QCOMPARE(rig.Bars().pixelColor(xA, 16), kClrBarSelected);
    QCOMPARE(rig.Bars().pixelColor(xB, 49), kClrBar);
}

void tst_SyncPlayProgressDlg::refusalsAndReset()
{
    Rig rig;
    const FileTimeRange range = kMorning;
    std::vector<SyncWndInfo> vecWnds{MakeWnd(0, "/v/a.mp4", kMorning)};
    // Before Init: nothing to show on.
    QVERIFY(!rig.dlg.SetSyncPlayInfo(&vecWnds, &range, &range));
    QVERIFY(!rig.dlg.ResetSyncPlayInfo());
    QVERIFY(!rig.dlg.SetMainDlg(nullptr));
    QVERIFY(!rig.dlg.UpdatePlayTime(&range.stStart));   // no main window yet
    // The setup must still succeed after the refused calls, so none of them may leave the dialog
    // half started.
    QVERIFY(Setup(rig));

    QVERIFY(!rig.dlg.SetSyncPlayInfo(&vecWnds, nullptr, &range));
    QVERIFY(!rig.dlg.SetSyncPlayInfo(&vecWnds, &range, nullptr));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    // A latest range that ends days before the earliest starts gives no day range: nothing changes.
    const FileTimeRange stBackwards = MakeRange(MakeTime(2024, 3, 1, 1, 0, 0), MakeTime(2024, 3, 1, 2, 0, 0));
    // The day range would run from 5 March 00:00:00 back to 1 March 23:59:59. One member is passed
    // here, so the count of two below proves that the running session was kept.
    QVERIFY(!rig.dlg.SetSyncPlayInfo(&vecWnds, &kMorning, &stBackwards));
    QCOMPARE(int(rig.dlg.GetRulerState().vecSyncWndInfo.size()), 2);

    QVERIFY(rig.dlg.ResetSyncPlayInfo());
    const SyncRuler::RulerState &st = rig.dlg.GetRulerState();
    QVERIFY(st.vecSyncWndInfo.empty());
    QVERIFY(st.vecBars.empty());
    QCOMPARE(st.nDays, 1);
    QCOMPARE(st.nRulerScale, 1);
    // After a reset both ranges hold this fixed time in place of the last session's dates.
    QCOMPARE(TimeText(st.stEarliestRange.stStart), QStringLiteral("1998-01-01 00:00:00"));
    QCOMPARE(TimeText(st.stLatestRange.stEnd), QStringLiteral("1998-01-01 00:00:00"));
    QVERIFY(!rig.Pointer()->isVisible());
    QVERIFY(!rig.TimeLabel()->isVisible());
    QVERIFY(!rig.dlg.DrawTimeRuler());   // no members: nothing drawn
    // DrawTimeRuler() returning false would not by itself remove old bars, so the pixmap has to be
    // cleared by the reset.
    QVERIFY(rig.Bars().isNull());        // and nothing of the last session left
    QCOMPARE(rig.dlg.findChild<QLabel *>(QStringLiteral("m_pLabelFileName_0"))->text(), QString());
    QCOMPARE(rig.dlg.findChild<QLabel *>(QStringLiteral("m_pLabelSyncPlayTitle"))->text(),
             QStringLiteral("  Synchronous Play(0)"));

    // The next session starts afresh.
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    QVERIFY(rig.Pointer()->isVisible());
    QCOMPARE(rig.Bars().width(), kViewport);
}

void tst_SyncPlayProgressDlg::resizeWidensRuler()
{
    Rig rig;
    QVERIFY(Setup(rig));
    QVERIFY(rig.Start({MakeWnd(0, "/v/a.mp4", kMorning), MakeWnd(1, "/v/b.mp4", kLateMorning)}));
    const KESTRA_SYSTEM_TIME stPlay = MakeTime(2024, 3, 5, 10, 30, 0);
    QVERIFY(rig.dlg.UpdatePlayTime(&stPlay));
    rig.dlg.resize(kDialogWidth + 200, 147);
    // The resize reaches the ruler through the event loop. The viewport grows to 1000 px, and at
    // scale 1 the ruler follows.
    QTRY_COMPARE(rig.dlg.GetRulerState().nRulerWidth, kViewport + 200);
    QCOMPARE(rig.Bars().width(), kViewport + 200);
    // The pointer has to be placed anew without another time update: 10:30 moves from pixel 350 of
    // 800 to 437 of 1000.
    const int X = int((kViewport + 200) * Fraction(rig, stPlay));
    QCOMPARE(rig.Pointer()->x(), rig.R() + X - 6);
    // Narrower again: the ruler keeps its width (the view scrolls instead).
    rig.dlg.resize(kDialogWidth, 147);
    QTRY_COMPARE(rig.dlg.GetViewportWidth(), kViewport);
    QCOMPARE(rig.dlg.GetRulerState().nRulerWidth, kViewport + 200);
}

// Creates the QApplication that the widgets and the drag distance need, then runs the slots. The
// moc include below is required because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(tst_SyncPlayProgressDlg)
#include "tst_syncplayprogressdlg.moc"
