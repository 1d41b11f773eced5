// The merge dialog's two controls: the Add button drawn from a background strip with an icon and
// a caption, and the read-only save-path box styled dark on white.
#include "tools/QMergeLineEditEx.h"
#include "tools/SkinMergeButton.h"

#include <QEnterEvent>
#include <QtTest>

class tst_MergeControls : public QObject
{
    Q_OBJECT

private slots:
    void AddButtonAsTheDialogSetsItUp();
    void IconRows_data();
    void IconRows();
    void StripsThatDoNotLoad();
    void SavePathBox();
};

namespace {

// A QVERIFY that fails in here returns from this helper only; the calling test function still runs
// on with a button that is partly set up.
void SetUpAsTheDialog(SkinMergeButton &btn)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    btn.SetText(QStringLiteral("Add"), QColor(193, 196, 200), font);
    QVERIFY(btn.SetBackgroundImage(QStringLiteral(":/Resources/btns_2.png"), false, false));
    QVERIFY(btn.SetIconImage(QStringLiteral(":/Resources/transcoding_add.png"), false, false));
}

// Where a strip row's picture shows up on the drawn button.
QImage Row(const QString &strPath, int nRow, int nRows)
{
    const QImage img(strPath);
    // The strip's rows are stacked with equal heights: a strip 96 high with 4 rows gives 24 each,
    // and row 1 starts at y = 24. The conversion gives the cut the same pixel format as the
    // rendered image, so colours can be compared exactly.
    const int nHeight = img.height() / nRows;
    return img.copy(0, nRow * nHeight, img.width(), nHeight).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

void tst_MergeControls::AddButtonAsTheDialogSetsItUp()
{
    SkinMergeButton btn;
    SetUpAsTheDialog(btn);
    QCOMPARE(btn.size(), QSize(60, 24));
    QCOMPARE(btn.focusPolicy(), Qt::NoFocus);
    QCOMPARE(btn.Caption(), QStringLiteral("Add"));
    QCOMPARE(btn.IconState(), int(SkinStrip::Normal));
    // The background is the strip's top row stretched over the button; the icon sits at (4, 4).
    QImage img(btn.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show through wherever the button paints
    // nothing or only partly.
    img.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out DrawWindowBackground, so the window colour is not
    // painted beneath the strip.
    btn.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    const QImage bg = Row(QStringLiteral(":/Resources/btns_2.png"), 0, 4);
    QPoint ptOpaque(-1, -1);   // a pixel right of the caption that the strip paints fully
    // The scan runs leftwards from x = 58 to 46 on the middle line and stops at the first opaque
    // pixel. A translucent one would be blended while drawing and could not be compared exactly.
    for (int x = 58; x > 45 && ptOpaque.x() < 0; --x)
        if (bg.pixelColor(x, 12).alpha() == 255)
            ptOpaque = QPoint(x, 12);
    QVERIFY(ptOpaque.x() >= 0);
    // Both images are read at the same point, so this expects the stretch to leave that pixel's
    // colour in place.
    QCOMPARE(img.pixelColor(ptOpaque), bg.pixelColor(ptOpaque));
    const QImage icon = Row(QStringLiteral(":/Resources/transcoding_add.png"), 0, 4);
    // One opaque icon pixel found at its shifted place is enough: icon pixel (3, 5) is looked for
    // at (7, 9). Both loops end at the first match.
    bool bIconSeen = false;
    for (int y = 0; y < 16 && !bIconSeen; ++y)
        for (int x = 0; x < 16 && !bIconSeen; ++x)
            if (icon.pixelColor(x, y).alpha() == 255)
                bIconSeen = img.pixelColor(4 + x, 4 + y) == icon.pixelColor(x, y);
    QVERIFY(bIconSeen);
    // Setting the same icon strip again changes nothing (the selected flag stays).
    btn.SetSelected(true);
    QVERIFY(btn.SetIconImage(QStringLiteral(":/Resources/transcoding_add.png"), true, true));
    QVERIFY(btn.IsSelected());
    // The Pressed row stands for the selected flag, not for a button held down.
    QCOMPARE(btn.IconState(), int(SkinStrip::Pressed));
}

void tst_MergeControls::IconRows_data()
{
    QTest::addColumn<bool>("bEnabled");
    QTest::addColumn<bool>("bHover");
    QTest::addColumn<bool>("bPressed");
    QTest::addColumn<int>("nState");
    QTest::newRow("normal") << true << false << false << int(SkinStrip::Normal);
    QTest::newRow("hovered") << true << true << false << int(SkinStrip::Hover);
    // Holding the button down keeps the Normal row.
    QTest::newRow("pressed: no pressed look") << true << false << true << int(SkinStrip::Normal);
    QTest::newRow("disabled") << false << false << false << int(SkinStrip::Disabled);
    // Disabled wins over hover.
    QTest::newRow("disabled and hovered") << false << true << false << int(SkinStrip::Disabled);
}

void tst_MergeControls::IconRows()
{
    QFETCH(bool, bEnabled);
    QFETCH(bool, bHover);
    QFETCH(bool, bPressed);
    QFETCH(int, nState);
    SkinMergeButton btn;
    SetUpAsTheDialog(btn);
    btn.setEnabled(bEnabled);
    btn.show();
    QVERIFY(QTest::qWaitForWindowExposed(&btn, testwait::Ms(5000)));
    // Wherever the platform's pointer starts, the button begins without it.
    QEvent evLeave(QEvent::Leave);
    QApplication::sendEvent(&btn, &evLeave);
    if (bHover) {
        // The event is sent directly, so the result does not depend on moving a real pointer. The
        // button is its own window, which is why the local and window positions are equal.
        QEnterEvent ev(QPointF(5, 5), QPointF(5, 5), btn.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&btn, &ev);
    }
    if (bPressed)
        btn.setDown(true);
    QCOMPARE(btn.IconState(), nState);
    // Leaving has to undo the hover row, while a disabled button stays on its Disabled row.
    if (bHover) {
        QEvent ev(QEvent::Leave);
        QApplication::sendEvent(&btn, &ev);
        QCOMPARE(btn.IconState(), bEnabled ? int(SkinStrip::Normal) : int(SkinStrip::Disabled));
    }
}

void tst_MergeControls::StripsThatDoNotLoad()
{
    SkinMergeButton btn;
    SetUpAsTheDialog(btn);
    QVERIFY(!btn.SetIconImage(QStringLiteral(":/Resources/no_such_icon.png"), false, false));
    // The icon set up before is gone after the failed load: the state falls from Normal to -1 and
    // does not keep the old strip.
    QCOMPARE(btn.IconState(), -1);
    QVERIFY(!btn.SetBackgroundImage(QStringLiteral(":/Resources/no_such_bg.png"), false, false));
}

void tst_MergeControls::SavePathBox()
{
    QMergeLineEditEx edit;
    QCOMPARE(edit.objectName(), QStringLiteral("QMergeLineEditEx"));
    const QString strSheet = edit.styleSheet();
    QVERIFY(strSheet.startsWith(QStringLiteral("QLineEdit{background-color:rgb(255, 255, 255);")));
    QVERIFY(strSheet.contains(QStringLiteral("color:rgb(10,10,10);}")));
    // The state rules must survive next to the base rule, each with its own border image.
    for (const char *sz : {"QLineEdit:focus{border-image:url(:/Resources/controls_input_bg_p.png);}",
                           "QLineEdit::hover{border-image:url(:/Resources/controls_input_bg_h.png);}",
                           "QLineEdit:disabled{border-image:url(:/Resources/controls_input_bg_d.png);}"})
        QVERIFY2(strSheet.contains(QLatin1String(sz)), sz);
    // One base rule only: QLineEditEx's dark one is not carried over.
    QCOMPARE(strSheet.count(QStringLiteral("QLineEdit{")), 1);
    QVERIFY(!strSheet.contains(QStringLiteral("rgb(0, 28, 39)")));
    // The box is never shown, so polishing is forced here; only then does the style sheet's text
    // colour reach the palette read below.
    edit.ensurePolished();
    QCOMPARE(edit.palette().color(QPalette::Text), QColor(10, 10, 10));
}

QTEST_MAIN(tst_MergeControls)
#include "tst_mergecontrols.moc"
