// Labels that share one object name keep their own looks, and text is drawn opaque whatever the
// alpha of the colour given.
#include "ui/TextLabel.h"

#include <QtTest>

namespace {

// The strongest pure colour drawn in a label's picture.
bool Draws(TextLabel &label, const QColor &clr)
{
    const QImage img = label.grab().toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (qAbs(c.red() - clr.red()) < 8 && qAbs(c.green() - clr.green()) < 8 && qAbs(c.blue() - clr.blue()) < 8)
                return true;
        }
    return false;
}

} // namespace

class tst_TextLabel : public QObject
{
    Q_OBJECT

private slots:
    void OwnStyles()
    {
        QWidget parent;
        parent.setStyleSheet(QStringLiteral("background: black;"));
        TextLabel labelRed(&parent), labelGreen(&parent);
        labelRed.SetTextStyle(QColor(255, 0, 0), 30, true);
        labelGreen.SetTextStyle(QColor(0, 255, 0, 0), 12, false);   // alpha 0 is not used
        for (TextLabel *p : {&labelRed, &labelGreen}) {
            p->setText(QStringLiteral("\u2588\u2588\u2588"));
            p->adjustSize();
        }
        QCOMPARE(labelRed.objectName(), QStringLiteral("TextLabel"));
        QCOMPARE(labelGreen.objectName(), QStringLiteral("TextLabel"));
        QVERIFY(Draws(labelRed, Qt::red));
        QVERIFY(!Draws(labelRed, Qt::green));
        QVERIFY(Draws(labelGreen, Qt::green));
        QVERIFY(!Draws(labelGreen, Qt::red));
        // Pixel size and weight reach the font the label lays out with.
        QVERIFY(labelRed.sizeHint().height() > labelGreen.sizeHint().height());

        // Each call replaces the previous style.
        labelRed.SetTextStyle(QColor(0, 0, 255), 30, true);
        QVERIFY(Draws(labelRed, Qt::blue));
        QVERIFY(!Draws(labelRed, Qt::red));
    }

    void DefaultIsWhite()
    {
        TextLabel label;
        label.setStyleSheet(label.styleSheet() + QStringLiteral("#TextLabel{background: black;}"));
        label.setText(QStringLiteral("\u2588\u2588"));
        label.adjustSize();
        QVERIFY(Draws(label, Qt::white));
    }
};

QTEST_MAIN(tst_TextLabel)
#include "tst_textlabel.moc"
