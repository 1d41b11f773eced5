// The colour dialog: values handed in and announced as the sliders move, the reset to 64, the
// bounds 0 and 128, the labels, and the frame parts it hides.
#include "PlayerDlgTestUtil.h"

#include "dialogs/ColorAdjustDlg.h"

#include <algorithm>
#include <QSignalSpy>
#include <QSlider>

using namespace dlgtest;

using ColorList = QList<QList<int>>;   // each announcement: brightness, contrast, saturation, hue

namespace {

// Turns the recorded signal arguments into plain integers, one inner list per emission in the
// order sent, so that a single compare checks the values, their order and their number. The spy
// keeps adding until it is cleared, so a test clears it to drop the emissions of its own setup.
ColorList Announced(const QSignalSpy &spy)
{
    ColorList lst;
    for (const QList<QVariant> &args : spy)
        lst.append({args.at(0).toInt(), args.at(1).toInt(), args.at(2).toInt(), args.at(3).toInt()});
    return lst;
}

} // namespace

// A slider that changes updates its value label and announces all four current values, not just
// its own. Setting several sliders therefore gives a chain of announcements with the later ones
// still at their old values, and the tests compare that whole chain. Values go in the order
// brightness, contrast, saturation, hue throughout, in the helpers, the rows and the signal alike;
// mixing it up would compare the wrong sliders.
class tst_ColorAdjustDlg : public QObject
{
    Q_OBJECT

    static QStringList ValueLabels(const ColorAdjustDlg &dlg)   // brightness, contrast, saturation, hue
    {
        return {dlg.m_pLabelBrightnessValue->text(), dlg.m_pLabelContrastValue->text(),
                dlg.m_pLabelSaturationValue->text(), dlg.m_pLabelHueValue->text()};
    }
    static QList<int> Sliders(const ColorAdjustDlg &dlg)
    {
        return {dlg.m_pSlider_Brightness->value(), dlg.m_pSlider_Contrast->value(), dlg.m_pSlider_Saturation->value(),
                dlg.m_pSlider_Hue->value()};
    }

private slots:
    // Runs once before the tests; none of them loads a language, so the English defaults hold to
    // the end.
    void initTestCase() { UseDefaultTexts(); }

    void Built()
    {
        ColorAdjustDlg dlg;
        QVERIFY(dlg.Init());
        dlg.resize(410, 260);
        dlg.show();
        QCOMPARE(TitleText(&dlg), QStringLiteral("Color Adjust"));
        QCOMPARE(dlg.m_pLabelHue->text(), QStringLiteral("Hue"));
        QCOMPARE(dlg.m_pLabelContrast->text(), QStringLiteral("Contrast"));
        QCOMPARE(dlg.m_pLabelSaturation->text(), QStringLiteral("Saturation"));
        QCOMPARE(dlg.m_pLabelBrightness->text(), QStringLiteral("Brightness"));
        // These are the values after Init alone, before any SetColorValue.
        QCOMPARE(ValueLabels(dlg), (QStringList{"64", "64", "64", "64"}));
        for (QSlider *pSlider : {dlg.m_pSlider_Hue, dlg.m_pSlider_Contrast, dlg.m_pSlider_Saturation, dlg.m_pSlider_Brightness}) {
            QCOMPARE(pSlider->minimum(), 0);
            QCOMPARE(pSlider->maximum(), 128);
            QCOMPARE(pSlider->height(), 46);
        }
        QVERIFY(dlg.m_pSlider_Hue->styleSheet().contains(QStringLiteral("color_adjustment_line_1.png")));
        QVERIFY(dlg.m_pSlider_Brightness->styleSheet().contains(QStringLiteral("color_adjustment_line_4.png")));
        // The button's height follows the font's metrics, which differ between machines, so it is
        // worked out here from the same family and size, with 10 as the least height; the width is
        // fixed at 130.
        QFont fontReset(QStringLiteral("微软雅黑"));
        fontReset.setPointSize(8);
        QCOMPARE(dlg.m_pBtnReset->size(), QSize(130, std::max(10, QFontMetrics(fontReset).height())));
        // Ended by its close button only: no button bar, no second line, no minimise or maximise.
        QVERIFY(!dlg.m_pModalBtnsContainer->isVisible());
        QVERIFY(!dlg.m_pLabelSpaceLine_2->isVisible());
        QVERIFY(!FrameButton(&dlg, "m_pBtnMinimize")->isVisible());
        QVERIFY(!FrameButton(&dlg, "m_pBtnMaximize")->isVisible());
        QVERIFY(FrameButton(&dlg, "m_pBtnExit")->isVisible());
    }

    void SetColorValue_data()
    {
        QTest::addColumn<QList<int>>("lstStored");      // brightness, contrast, saturation, hue
        QTest::addColumn<ColorList>("lstAnnounced");
        QTest::addColumn<QList<int>>("lstShown");
        // A slider set to the value it already has emits no change, so nothing is announced.
        QTest::newRow("defaults move nothing") << QList<int>{64, 64, 64, 64} << ColorList{} << QList<int>{64, 64, 64, 64};
        QTest::newRow("brightness 70") << QList<int>{70, 64, 64, 64} << ColorList{{70, 64, 64, 64}}
                                       << QList<int>{70, 64, 64, 64};
        // The sliders are set one after another: the first announcement has the new brightness 10
        // beside three old 64s, and only the fourth has all the new values.
        QTest::newRow("all four, in order") << QList<int>{10, 20, 30, 40}
                                            << ColorList{{10, 64, 64, 64}, {10, 20, 64, 64}, {10, 20, 30, 64}, {10, 20, 30, 40}}
                                            << QList<int>{10, 20, 30, 40};
        // The slider clamps before it announces: 500 becomes 128 and -3 becomes 0, so listeners
        // and labels never get the raw input. 128 and 0 are the ends themselves and pass
        // unchanged.
        QTest::newRow("out of range stops at the ends") << QList<int>{500, -3, 128, 0}
                                                        << ColorList{{128, 64, 64, 64}, {128, 0, 64, 64}, {128, 0, 128, 64}, {128, 0, 128, 0}}
                                                        << QList<int>{128, 0, 128, 0};
    }
    void SetColorValue()
    {
        QFETCH(QList<int>, lstStored);
        QFETCH(ColorList, lstAnnounced);
        QFETCH(QList<int>, lstShown);
        ColorAdjustDlg dlg;
        dlg.Init();
        // Attached after Init, so that only what SetColorValue causes is recorded.
        QSignalSpy spy(&dlg, &ColorAdjustDlg::Sig_AdjustColor);
        QVERIFY(dlg.SetColorValue(lstStored[0], lstStored[1], lstStored[2], lstStored[3]));
        QCOMPARE(Announced(spy), lstAnnounced);
        QCOMPARE(Sliders(dlg), lstShown);
        QStringList lstLabels;
        for (int n : lstShown)
            lstLabels << QString::number(n);
        QCOMPARE(ValueLabels(dlg), lstLabels);
    }

    void SliderMoves_data()
    {
        QTest::addColumn<int>("nSlider");     // 0 brightness, 1 contrast, 2 saturation, 3 hue
        QTest::addColumn<int>("nKey");
        QTest::addColumn<int>("nValue");
        QTest::newRow("brightness to the end") << 0 << int(Qt::Key_End) << 128;
        QTest::newRow("contrast to the start") << 1 << int(Qt::Key_Home) << 0;
        QTest::newRow("saturation one step") << 2 << int(Qt::Key_Right) << 65;
        QTest::newRow("hue one step back") << 3 << int(Qt::Key_Left) << 63;
        // A page is QSlider's default step of 10, so 64 becomes 74; the arrow keys move by 1.
        QTest::newRow("hue a page up") << 3 << int(Qt::Key_PageUp) << 74;
    }
    void SliderMoves()
    {
        QFETCH(int, nSlider);
        QFETCH(int, nKey);
        QFETCH(int, nValue);
        ColorAdjustDlg dlg;
        dlg.Init();
        dlg.SetColorValue(30, 40, 50, 60);
        QSignalSpy spy(&dlg, &ColorAdjustDlg::Sig_AdjustColor);
        QSlider *apSliders[] = {dlg.m_pSlider_Brightness, dlg.m_pSlider_Contrast, dlg.m_pSlider_Saturation, dlg.m_pSlider_Hue};
        TextLabel *apLabels[] = {dlg.m_pLabelBrightnessValue, dlg.m_pLabelContrastValue, dlg.m_pLabelSaturationValue,
                                 dlg.m_pLabelHueValue};
        // The slider under test starts from 64 whatever SetColorValue gave it, so the rows can
        // state fixed results. This move announces too, hence the clear before the key press.
        apSliders[nSlider]->setValue(64);
        spy.clear();
        QTest::keyClick(apSliders[nSlider], Qt::Key(nKey));
        // The other three keep the values set above. For the saturation row the one announcement
        // expected is 30, 40, 65, 60.
        QList<int> lstExpected{30, 40, 50, 60};
        lstExpected[nSlider] = nValue;
        QCOMPARE(Announced(spy), ColorList{lstExpected});
        QCOMPARE(apLabels[nSlider]->text(), QString::number(nValue));
    }

    void Reset()
    {
        ColorAdjustDlg dlg;
        dlg.Init();
        dlg.show();
        dlg.SetColorValue(10, 20, 30, 40);
        QSignalSpy spy(&dlg, &ColorAdjustDlg::Sig_AdjustColor);
        QTest::mouseClick(dlg.m_pBtnReset, Qt::LeftButton);
        // Four announcements come from the sliders returning to 64 in turn, from 10, 20, 30, 40;
        // the fifth repeats the final values and comes from the reset itself, not from a slider.
        QCOMPARE(Announced(spy), (ColorList{{64, 20, 30, 40}, {64, 64, 30, 40}, {64, 64, 64, 40}, {64, 64, 64, 64}, {64, 64, 64, 64}}));
        QCOMPARE(Sliders(dlg), (QList<int>{64, 64, 64, 64}));
        QCOMPARE(ValueLabels(dlg), (QStringList{"64", "64", "64", "64"}));

        // At the defaults already, a reset still announces them once.
        spy.clear();
        QVERIFY(dlg.On_Reset());
        QCOMPARE(Announced(spy), (ColorList{{64, 64, 64, 64}}));
    }

    void ClosedByItsCloseButton()
    {
        ColorAdjustDlg dlg;
        dlg.Init();
        // Both ways out give 0, QDialog's rejected result. The same object runs twice, so closing
        // it must leave it fit to be opened again.
        QCOMPARE(ExecWith(&dlg, [&] { QTest::mouseClick(FrameButton(&dlg, "m_pBtnExit"), Qt::LeftButton); }), 0);
        QCOMPARE(ExecWith(&dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }), 0);
    }
};

QTEST_MAIN(tst_ColorAdjustDlg)
#include "tst_coloradjustdlg.moc"
