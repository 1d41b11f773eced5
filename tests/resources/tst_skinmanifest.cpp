// The skin generator must fail the build, naming the line, on anything it cannot draw as asked:
// the manifest reader's verdicts, and the tool itself run on small manifests of our own.
#include "buildtools/skinstrip/SkinManifest.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The stroke is 2 wide and centred on the rectangle's edge at 2, so it covers x from 1 to 3.
// Column 0 therefore stays clear, column 1 is pure backColor and the centre at 8,8 is pure
// currentColor. The pixel checks in ToolDrawsStrip rely on these numbers, so change both together.
const QString kIconSvg = QStringLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
    "<rect x=\"2\" y=\"2\" width=\"12\" height=\"12\" fill=\"currentColor\" stroke=\"backColor\" stroke-width=\"2\"/></svg>");

// The folder must already exist, since QFile creates none. An empty text counts as success because
// write() then returns 0, and only -1 is a failure. The file closes when it leaves scope, so the
// tool started afterwards reads the full content.
bool WriteFile(const QString &strPath, const QString &strText)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(strText.toUtf8()) >= 0;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, so those names must stay paired. The parser tests call the library in this process;
// the Tool tests start the program as a child.
class tst_SkinManifest : public QObject
{
    Q_OBJECT

private slots:
    void ParsesEntries();
    void RejectsBadLine_data();
    void RejectsBadLine();
    void ToolDrawsStrip();
    void ToolFails_data();
    void ToolFails();
};

void tst_SkinManifest::ParsesEntries()
{
    const QString strText = QStringLiteral(
        "# comment\n"
        "palette btn normal=#010203 hover=#040506/#070809 pressed=#0a0b0c\n"
        "\n"
        "top_close.png | close.svg | 24x24 | btn\n"
        "a b.png | pic.svg | 30x10 | image | sheet=#ffffff\n"
        "c.png | pic.svg | 8x8 | hover=#aabbcc\n"
        "loading.gif | spin.svg | 26x26 | image=#3fa9f5 | frames=12 delay=80 matte=#00161e\n");
    skin::Manifest manifest;
    QString strError;
    QVERIFY2(skin::ParseManifest(strText, QStringLiteral("strips.txt"), &manifest, &strError), qPrintable(strError));
    // A failed QCOMPARE leaves the test function, so the indexing below is reached only with four
    // entries present.
    QCOMPARE(manifest.lstEntries.size(), 4);

    const skin::StripEntry &close = manifest.lstEntries[0];
    QCOMPARE(close.strOutput, QStringLiteral("top_close.png"));
    QCOMPARE(close.strSvg, QStringLiteral("close.svg"));
    QCOMPARE(close.sizeCell, QSize(24, 24));
    QCOMPARE(close.Rows(), 3);
    // Rows are stacked downwards: three rows of 24 make a height of 72, and the width stays that
    // of one cell.
    QCOMPARE(close.StripSize(), QSize(24, 72));
    QCOMPARE(close.lstRows[1].eState, skin::RowState::Hover);
    // In a colour pair the part before the slash becomes strFg and the part after it strBg.
    QCOMPARE(close.lstRows[1].strFg, QStringLiteral("#040506"));
    QCOMPARE(close.lstRows[1].strBg, QStringLiteral("#070809"));
    QCOMPARE(close.nLine, 4);

    QCOMPARE(manifest.lstEntries[1].strOutput, QStringLiteral("a b.png"));
    QCOMPARE(manifest.lstEntries[1].lstRows.first().eState, skin::RowState::Image);
    QVERIFY(manifest.lstEntries[1].lstRows.first().strFg.isEmpty());
    QCOMPARE(manifest.lstEntries[1].strSheet, QStringLiteral("#ffffff"));
    // A hover row standing alone is accepted, whereas normal with hover but no pressed is refused
    // in RejectsBadLine.
    QCOMPARE(manifest.lstEntries[2].lstRows.first().eState, skin::RowState::Hover);

    const skin::StripEntry &gif = manifest.lstEntries[3];
    QVERIFY(gif.IsAnimation());
    QCOMPARE(gif.nFrames, 12);
    QCOMPARE(gif.nDelayMs, 80);
    QCOMPARE(gif.strMatte, QStringLiteral("#00161e"));
}

// Each reason is a fragment of the expected message, so the rest of the wording can change without
// touching these rows.
void tst_SkinManifest::RejectsBadLine_data()
{
    QTest::addColumn<QString>("strLine");
    QTest::addColumn<QString>("strReason");
    QTest::newRow("too few fields") << "a.png | a.svg | 16x16" << "expected 'output | svg | WxH | rows";
    QTest::newRow("bad size") << "a.png | a.svg | 16 x 16 | image" << "bad cell size";
    // Unlike the row above, 0x16 is well formed as a size and is refused for its zero width.
    QTest::newRow("empty size") << "a.png | a.svg | 0x16 | image" << "must not be empty";
    QTest::newRow("not an image") << "a.bmp | a.svg | 16x16 | image" << "neither .png nor .gif";
    QTest::newRow("leaves the folder") << "../a.png | a.svg | 16x16 | image" << "plain relative name";
    QTest::newRow("drawing in a folder") << "a.png | x/a.svg | 16x16 | image" << "must be a .svg file name";
    QTest::newRow("unknown palette") << "a.png | a.svg | 16x16 | glyph9" << "unknown palette 'glyph9'";
    QTest::newRow("unknown state") << "a.png | a.svg | 16x16 | normal=#000000 focus=#ffffff" << "unknown row state 'focus'";
    QTest::newRow("bad colour") << "a.png | a.svg | 16x16 | normal=#12345" << "bad colours";
    QTest::newRow("rows out of order") << "a.png | a.svg | 16x16 | hover=#000000 normal=#ffffff" << "no button layout";
    QTest::newRow("hover without pressed") << "a.png | a.svg | 16x16 | normal=#000000 hover=#ffffff" << "no button layout";
    // The embedded line break makes this row two manifest lines; the error belongs to the second
    // of them.
    QTest::newRow("listed twice") << "top.png | a.svg | 16x16 | image\ntop.png | b.svg | 16x16 | image" << "listed twice";
    QTest::newRow("animation without matte") << "a.gif | a.svg | 16x16 | image | frames=12 delay=80" << "an animation needs";
    QTest::newRow("frames on a png") << "a.png | a.svg | 16x16 | image | frames=12" << "for .gif outputs only";
    QTest::newRow("unknown option") << "a.png | a.svg | 16x16 | image | scale=2" << "unknown option";
    // A semicolon is refused even inside a comment.
    QTest::newRow("semicolon") << "# a; b" << "holds no ';'";
}

void tst_SkinManifest::RejectsBadLine()
{
    QFETCH(QString, strLine);
    QFETCH(QString, strReason);
    // The bad line follows a good one, so the message must name line 2 (or 3 for the duplicate).
    const QString strText = QStringLiteral("ok.png | ok.svg | 16x16 | image\n") + strLine + QLatin1Char('\n');
    skin::Manifest manifest;
    QString strError;
    QVERIFY(!skin::ParseManifest(strText, QStringLiteral("strips.txt"), &manifest, &strError));
    QVERIFY2(strError.contains(strReason), qPrintable(strError));
    const QString strLineNo = strLine.contains(QLatin1Char('\n')) ? QStringLiteral("strips.txt:3:") : QStringLiteral("strips.txt:2:");
    QVERIFY2(strError.startsWith(strLineNo), qPrintable(strError));
}

void tst_SkinManifest::ToolDrawsStrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The tool gets no option for the drawings' folder, so it has to find svg beside the manifest.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("svg")));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("svg/icon.svg")), kIconSvg));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("strips.txt")),
                      QStringLiteral("x y.png | icon.svg | 16x16 | normal=#ff0000 hover=#00ff00/#0000ff pressed=#0000ff\n")));

    QProcess tool;
    // Nothing here creates out/Resources: the tool must make the nested folders itself. The blank
    // in the output name also has to survive.
    tool.start(QStringLiteral(SKINSTRIP_PATH), {QStringLiteral("--manifest"), dir.filePath(QStringLiteral("strips.txt")),
                                                QStringLiteral("--out"), dir.filePath(QStringLiteral("out/Resources")),
                                                QStringLiteral("--contact-sheet"), dir.filePath(QStringLiteral("sheet.png"))});
    QVERIFY(tool.waitForFinished(testwait::Ms(60000)));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

    const QImage img(dir.filePath(QStringLiteral("out/Resources/x y.png")));
    QCOMPARE(img.size(), QSize(16, 48));
    // Each row took its own colours: the fill at a row's centre, the stroke (x 1 to 3) only where
    // the row gives a second colour.
    QCOMPARE(img.pixel(8, 8), qRgb(255, 0, 0));
    QCOMPARE(img.pixel(8, 16 + 8), qRgb(0, 255, 0));
    QCOMPARE(img.pixel(8, 32 + 8), qRgb(0, 0, 255));
    // The hover row's second colour reaches the stroke: y 24 is the middle of the second cell, x 1
    // lies in the stroke.
    QCOMPARE(img.pixel(1, 16 + 8), qRgb(0, 0, 255));
    // The normal row gives no second colour, so its stroke leaves the pixel transparent instead of
    // falling back to the fill.
    QCOMPARE(qAlpha(img.pixel(1, 8)), 0);
    // The hover cell's corner lies outside the stroke, which shows that the second colour does not
    // fill the cell's background.
    QCOMPARE(qAlpha(img.pixel(0, 16)), 0);
    QVERIFY(!QImage(dir.filePath(QStringLiteral("sheet.png"))).isNull());
}

void tst_SkinManifest::ToolFails_data()
{
    QTest::addColumn<QString>("strManifest");
    QTest::addColumn<QString>("strSvg");
    QTest::addColumn<QString>("strMessage");
    QTest::newRow("missing drawing") << "a.png | none.svg | 16x16 | image" << kIconSvg << "strips.txt:1: a.png: drawing";
    QTest::newRow("no colour for currentColor") << "a.png | icon.svg | 16x16 | image" << kIconSvg << "uses currentColor but row 'image' gives no colour";
    QTest::newRow("shape does not fit the cell") << "a.png | icon.svg | 16x24 | image=#ffffff" << kIconSvg << "does not fit the 16 x 24 cell";
    // This row supplies a colour and a square cell, so that only the broken markup can be the
    // cause of failure.
    QTest::newRow("not a drawing") << "a.png | icon.svg | 16x16 | image=#ffffff" << QStringLiteral("<svg><rect") << "not a drawing the renderer understands";
    // A parser error must pass through the tool with its file and line prefix intact.
    QTest::newRow("bad manifest") << "a.png | icon.svg | 16x16 | glyph9" << kIconSvg << "strips.txt:1: unknown palette";
}

void tst_SkinManifest::ToolFails()
{
    QFETCH(QString, strManifest);
    QFETCH(QString, strSvg);
    QFETCH(QString, strMessage);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("svg")));
    // The drawing is written for every row; the missing drawing case works by naming none.svg
    // instead.
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("svg/icon.svg")), strSvg));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("strips.txt")), strManifest + QLatin1Char('\n')));

    QProcess tool;
    tool.start(QStringLiteral(SKINSTRIP_PATH), {QStringLiteral("--manifest"), dir.filePath(QStringLiteral("strips.txt")),
                                                QStringLiteral("--out"), dir.filePath(QStringLiteral("out"))});
    QVERIFY(tool.waitForFinished(testwait::Ms(60000)));
    const QString strErr = QString::fromUtf8(tool.readAllStandardError());
    // This comes before the exit code because QProcess gives a meaningful code only after a normal
    // exit, and a crash must not pass as a refusal.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 1);
    QVERIFY2(strErr.contains(strMessage), qPrintable(strErr));
}

// No GUI application is needed: the drawing happens in the child process, and QImage loads the PNG
// files without one.
QTEST_GUILESS_MAIN(tst_SkinManifest)
#include "tst_skinmanifest.moc"
