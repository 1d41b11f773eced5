// Skin buttons on synthetic strips whose rows are solid colours, so the picture drawn for each
// state tells which row was cut for it.
#include "ui/CCorvSkinButton.h"
#include "ui/CSkinButton.h"

#include <QEnterEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The index is the row number in a strip, so a colour found in a picture names its row: green
// means row 1.
const QList<QColor> kRowColours = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
constexpr int kWidth = 40;
constexpr int kRowHeight = 10;

// Without nHeight the strip is nRows times 10 pixels high; a given nHeight replaces that and may
// break the row grid. The colour index stops at 3: in a strip 42 high, y = 41 gives 4 and is
// clamped to 3, so it stays inside the colour list.
QString MakeStrip(const QTemporaryDir &dir, const QString &strName, int nRows, int nHeight = -1)
{
    QImage img(kWidth, nHeight > 0 ? nHeight : nRows * kRowHeight, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < kWidth; ++x)
            img.setPixelColor(x, y, kRowColours[qMin(y / kRowHeight, 3)]);
    const QString strPath = dir.filePath(strName);
    img.save(strPath);
    return strPath;
}

// grab() renders the widget without it being shown, so the tests need no visible window. The
// centre lies well inside a solid row, away from its edges.
QColor CentreColour(QWidget *pWidget)
{
    const QImage img = pWidget->grab().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

// Sends the enter and leave events directly, and sendEvent handles them before it returns. The
// state is therefore up to date for the next grab, wherever the real mouse pointer is.
void Hover(QWidget *pWidget, bool bIn)
{
    if (bIn) {
        QEnterEvent ev(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(pWidget, &ev);
    } else {
        QEvent ev(QEvent::Leave);
        QCoreApplication::sendEvent(pWidget, &ev);
    }
}

} // namespace

class tst_CSkinButton : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void SetImage_data()
    {
        QTest::addColumn<bool>("bNoDisabled");
        QTest::addColumn<bool>("bNoHover");
        QTest::addColumn<QList<int>>("lstRowOfState");   // normal, hover, pressed, disabled; -1 = absent
        QTest::newRow("four rows") << false << false << QList<int>{0, 1, 2, 3};
        QTest::newRow("no disabled") << true << false << QList<int>{0, 1, 2, -1};
        // Leaving out a row moves the later ones up: without hover, pressed is cut from row 1 and
        // disabled from row 2.
        QTest::newRow("no hover") << false << true << QList<int>{0, -1, 1, 2};
        QTest::newRow("normal+pressed") << true << true << QList<int>{0, -1, 1, -1};
    }
    void SetImage()
    {
        QFETCH(bool, bNoDisabled);
        QFETCH(bool, bNoHover);
        QFETCH(QList<int>, lstRowOfState);
        // Each true flag counts as 1, so "no hover" gives 4 - 0 - 1 = 3 rows and a strip 30 pixels
        // high.
        const int nRows = 4 - bNoDisabled - bNoHover;
        const QString strPath = MakeStrip(m_dir, QStringLiteral("strip%1.png").arg(QTest::currentDataTag()), nRows);

        CSkinButton btn;
        QVERIFY(btn.SetImage(strPath, bNoDisabled, bNoHover));
        // The button takes the size of one row, not of the whole strip.
        QCOMPARE(btn.size(), QSize(kWidth, kRowHeight));
        QCOMPARE(btn.focusPolicy(), Qt::NoFocus);

        // Not to be called for a state whose entry is -1, which would index the colour list below
        // zero. The checks on hover and disabled test the entry first and expect the normal row
        // when it is absent.
        auto expect = [&](int nState) {
            const int nRow = lstRowOfState[nState];
            return kRowColours[nRow];
        };
        QCOMPARE(CentreColour(&btn), expect(SkinStrip::Normal));

        Hover(&btn, true);
        QCOMPARE(CentreColour(&btn), lstRowOfState[SkinStrip::Hover] >= 0 ? expect(SkinStrip::Hover) : expect(SkinStrip::Normal));

        QTest::mousePress(&btn, Qt::LeftButton);
        QCOMPARE(CentreColour(&btn), expect(SkinStrip::Pressed));
        QTest::mouseRelease(&btn, Qt::LeftButton);
        Hover(&btn, false);
        QCOMPARE(CentreColour(&btn), expect(SkinStrip::Normal));

        // Selected wins over hover; clearing it gives hover (or normal) back.
        btn.SetSelected(true);
        Hover(&btn, true);
        // The pressed row is used for a selected button too, even while the pointer is over it.
        QCOMPARE(CentreColour(&btn), expect(SkinStrip::Pressed));
        btn.SetSelected(false);
        QCOMPARE(CentreColour(&btn), lstRowOfState[SkinStrip::Hover] >= 0 ? expect(SkinStrip::Hover) : expect(SkinStrip::Normal));
        Hover(&btn, false);

        // Without a disabled row a disabled button is drawn by the other rules.
        btn.setEnabled(false);
        // The leave event was sent just before, so the fallback here is the normal row and not
        // hover.
        QCOMPARE(CentreColour(&btn), lstRowOfState[SkinStrip::Disabled] >= 0 ? expect(SkinStrip::Disabled) : expect(SkinStrip::Normal));
    }

    void BadStrips_data()
    {
        QTest::addColumn<int>("nHeight");
        QTest::addColumn<bool>("bExists");
        QTest::newRow("missing file") << 40 << false;
        // 42 pixels do not divide into four rows (remainder 2), and in the next case 3 / 4 leaves
        // no whole pixel per row. Both files exist, so it is the height that gets them refused.
        QTest::newRow("height not a whole number of rows") << 42 << true;
        QTest::newRow("fewer pixels than rows") << 3 << true;
    }
    void BadStrips()
    {
        QFETCH(int, nHeight);
        QFETCH(bool, bExists);
        const QString strGood = MakeStrip(m_dir, QStringLiteral("good.png"), 4);
        const QString strBad = bExists ? MakeStrip(m_dir, QStringLiteral("bad%1.png").arg(nHeight), 4, nHeight)
                                       : m_dir.filePath(QStringLiteral("nowhere.png"));
        CSkinButton btn;
        QVERIFY(btn.SetImage(strGood));
        // Has to be set before the call that warns. It also makes the warning part of the test: if
        // no matching message arrives, the test fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("SkinStrip::Load\\(\\)"));
        QVERIFY(!btn.SetImage(strBad));
        // The failed strip leaves no picture and the old path; loading the good one again works.
        QCOMPARE(btn.ImagePath(), strGood);
        const QImage img = btn.grab().toImage();
        // The good strip would show its red normal row here, so any other colour proves that the
        // old picture is gone although the old path is still reported.
        QVERIFY(img.pixelColor(img.width() / 2, img.height() / 2) != QColor(Qt::red));
    }

    void SamePathKeepsOldCut()
    {
        const QString strPath = MakeStrip(m_dir, QStringLiteral("same.png"), 4);
        CSkinButton btn;
        QVERIFY(btn.SetImage(strPath, false, false));
        // Cut again with both flags set, the 40-pixel strip would give two rows of 20 and no hover
        // row. The height of 10 and the green hover row below show that the first cut is still in
        // use.
        QVERIFY(btn.SetImage(strPath, true, true));   // flags not compared: nothing changes
        QCOMPARE(btn.size(), QSize(kWidth, kRowHeight));
        Hover(&btn, true);
        QCOMPARE(CentreColour(&btn), kRowColours[1]);
    }

    void StretchKeepsWidth()
    {
        const QString strPath = MakeStrip(m_dir, QStringLiteral("stretch.png"), 3);
        StretchSkinButton btn;
        btn.resize(120, 50);
        QVERIFY(btn.SetImage(strPath, true, false));
        // The height comes from the strip, 30 / 3 = 10, while the width of 120 set before loading
        // is kept.
        QCOMPARE(btn.size(), QSize(120, kRowHeight));
        const QImage img = btn.grab().toImage();
        // x = 110 lies far beyond the strip's own 40 pixels, so it is red only if the row was
        // stretched.
        QCOMPARE(img.pixelColor(110, 5), kRowColours[0]);   // stretched over the whole width
        QCOMPARE(btn.objectName(), QStringLiteral("CSkinButton"));
    }

    void TextsAndTips()
    {
        CSkinButton btn;
        QVERIFY(btn.SetRectText(QStringLiteral("first"), QRect(0, 0, 20, 10), QFont(), Qt::white, Qt::white, Qt::white, Qt::white));
        // A rectangle of zero width is refused.
        QVERIFY(!btn.SetRectText(QStringLiteral("second"), QRect(0, 0, 0, 10), QFont(), Qt::white, Qt::white, Qt::white, Qt::white));

        btn.SetToolTip(QStringLiteral("Play"));
        // An empty tip is ignored and does not clear the one already set.
        btn.SetToolTip(QString());
        QCOMPARE(btn.toolTip(), QStringLiteral("Play"));
        btn.SetToolTip(QStringLiteral("Pause"));
        QCOMPARE(btn.toolTip(), QStringLiteral("Pause"));
    }

    void CaptionTakesStateColour()
    {
        // A black strip with a large white/red caption: the caption's colour follows the state.
        QImage img(60, 80, QImage::Format_RGB32);
        img.fill(Qt::black);
        const QString strPath = m_dir.filePath(QStringLiteral("black.png"));
        img.save(strPath);
        CSkinButton btn;
        QVERIFY(btn.SetImage(strPath));
        QFont font;
        font.setPixelSize(18);
        font.setBold(true);
        // Full block characters fill their cells, which gives areas of pure caption colour. White
        // is the normal colour and blue the disabled one; each row is 80 / 4 = 20 pixels high,
        // enough for the 18-pixel font.
        btn.SetText(QStringLiteral("\u2588\u2588"), font, Qt::white, Qt::green, Qt::red, Qt::blue);
        // Compares exactly, so antialiased edges mixed with the black background do not count; one
        // pure pixel is enough.
        auto has = [&](const QColor &clr) {
            const QImage shot = btn.grab().toImage();
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (shot.pixelColor(x, y) == clr)
                        return true;
            return false;
        };
        QVERIFY(has(Qt::white));
        btn.setEnabled(false);
        QVERIFY(has(Qt::blue));
        QVERIFY(!has(Qt::white));
    }

    void CorvButtonStaysPressedUntilLeft()
    {
        const QString strIcons = MakeStrip(m_dir, QStringLiteral("icons.png"), 3);
        QImage bk(10, 4 * 18, QImage::Format_RGB32);
        bk.fill(Qt::black);
        const QString strBk = m_dir.filePath(QStringLiteral("bk.png"));
        bk.save(strBk);

        CCorvSkinButton btn;
        QVERIFY(btn.SetBkImage(strBk));
        QVERIFY(btn.SetImage(strIcons, true, false));
        QFont font;
        btn.SetText(QStringLiteral("Add file"), Qt::white, font);
        // The height comes from the background strip, 72 / 4 = 18, and not from the icon rows of
        // 10.
        QCOMPARE(btn.height(), 18);
        // The width is the text's advance plus two icon widths, 2 * 40 = 80 pixels, so it follows
        // the font and the caption.
        QCOMPARE(btn.width(), QFontMetrics(font).horizontalAdvance(QStringLiteral("Add file")) + 2 * kWidth);

        QSignalSpy spyClicked(&btn, &QPushButton::clicked);
        Hover(&btn, true);
        QCOMPARE(btn.PaintState(), int(SkinStrip::Hover));
        QTest::mouseClick(&btn, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(spyClicked.count(), 1);
        // The click includes the release, yet the state stays pressed; the leave event below is
        // what takes it back to normal.
        QCOMPARE(btn.PaintState(), int(SkinStrip::Pressed));
        const QImage shot = btn.grab().toImage();
        // Row 2 is the pressed row of a strip without a disabled one, so blue shows that the icon
        // follows the same state.
        QCOMPARE(shot.pixelColor(8, 8), kRowColours[2]);
        Hover(&btn, false);
        QCOMPARE(btn.PaintState(), int(SkinStrip::Normal));
    }
};

QTEST_MAIN(tst_CSkinButton)
#include "tst_skinbutton.moc"
