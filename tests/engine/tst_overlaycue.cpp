// The overlay cue text (engine/common/OverlayCue.h): good cues give their shapes, malformed lines
// are skipped whole and never take the rest of the cue with them; the container samples the text
// comes in; and the engine's cue table by time (open-ended cues, overlaps, the same cue read twice).
#include "engine/common/OverlayCue.h"
#include "engine/playback/src/Overlay.h"

#include <QStringList>
#include <QTest>

using lumivue::OverlayShape;

namespace {

// "R2:x,y,w,h" (rectangle, kind), "L1:x1,y1,x2,y2", "T4:x,y:text" joined by '|'.
QString Describe(const std::vector<OverlayShape> &vec)
{
    QStringList lst;
    for (const OverlayShape &sh : vec) {
        const int nKind = int(sh.eKind);
        if (sh.eType == OverlayShape::Text)
            lst << QString("T%1:%2,%3:%4").arg(nKind).arg(sh.x).arg(sh.y).arg(QString::fromUcs4(sh.strText.data(), qsizetype(sh.strText.size())));
        else
            lst << QString("%1%2:%3,%4,%5,%6").arg(sh.eType == OverlayShape::Rect ? 'R' : 'L').arg(nKind).arg(sh.x).arg(sh.y).arg(sh.w).arg(sh.h);
    }
    return lst.join('|');
}

lumivue::OverlayCue Cue(int64_t nStart, int64_t nEnd, int nX)
{
    lumivue::OverlayCue c;
    c.nStartMs = nStart;
    c.nEndMs = nEnd;
    c.vecShapes = lumivue::ParseOverlayCue("MD " + std::to_string(nX) + ",0,1,1");
    return c;
}

QString ActiveAt(const kestra::COverlayTrack &t, int64_t nMs)
{
    std::vector<const lumivue::OverlayCue *> vec;
    t.Active(nMs, &vec);
    QStringList lst;
    for (const auto *p : vec)
        lst << QString::number(p->vecShapes.front().x);
    return lst.join(',');
}

} // namespace

class tst_OverlayCue : public QObject
{
    Q_OBJECT

private slots:
    void Parse_data();
    void Parse();
    void Limits();
    void Sample_data();
    void Sample();
    void TrackByTime();
};

void tst_OverlayCue::Parse_data()
{
    QTest::addColumn<QByteArray>("baText");
    QTest::addColumn<QString>("strShapes");
    QTest::addColumn<int>("nSkipped");

    QTest::newRow("motion") << QByteArray("MD 1,2,3,4") << "R2:1,2,3,4" << 0;
    QTest::newRow("motion list") << QByteArray("MD 1,2,3,4;5,6,7,8") << "R2:1,2,3,4|R2:5,6,7,8" << 0;
    QTest::newRow("blanks around separators") << QByteArray("MD\t 1 , 2 ,3,\t4 ; 5,6,7,8 ") << "R2:1,2,3,4|R2:5,6,7,8" << 0;
    QTest::newRow("analysis") << QByteArray("IVS R 1,2,3,4;L 5,6,700,16383") << "R1:1,2,3,4|L1:5,6,700,16383" << 0;
    QTest::newRow("pos") << QByteArray("POS 10,20 Total: 12.50;ok") << "T4:10,20:Total: 12.50;ok" << 0;
    QTest::newRow("pos text starts with a blank") << QByteArray("POS 10,20  two") << "T4:10,20: two" << 0;
    QTest::newRow("pos utf-8") << QByteArray("POS 0,0 \xe5\x93\x88" "A") << QString("T4:0,0:") + QChar(0x54C8) + "A" << 0;
    QTest::newRow("pos bad utf-8") << QByteArray("POS 0,0 \xff" "A\xc3") << QString("T4:0,0:") + QChar(0xFFFD) + "A" + QChar(0xFFFD) << 0;
    QTest::newRow("three lines, CR LF") << QByteArray("MD 1,2,3,4\r\nIVS L 0,0,9,9\r\nPOS 0,0 x") << "R2:1,2,3,4|L1:0,0,9,9|T4:0,0:x" << 0;
    QTest::newRow("blank lines") << QByteArray("\n  \nMD 1,2,3,4\n\n") << "R2:1,2,3,4" << 0;
    QTest::newRow("empty") << QByteArray("") << "" << 0;

    QTest::newRow("keyword only") << QByteArray("MD") << "" << 1;
    QTest::newRow("keyword and blank") << QByteArray("MD ") << "" << 1;
    QTest::newRow("three numbers") << QByteArray("MD 1,2,3") << "" << 1;
    QTest::newRow("trailing separator") << QByteArray("MD 1,2,3,4;") << "" << 1;
    QTest::newRow("zero width") << QByteArray("MD 1,2,0,4") << "" << 1;
    QTest::newRow("past the largest coordinate") << QByteArray("MD 1,2,3,16384") << "" << 1;
    QTest::newRow("overflowing number") << QByteArray("MD 1,2,3,99999999999999999999") << "" << 1;
    QTest::newRow("negative") << QByteArray("MD -1,2,3,4") << "" << 1;
    QTest::newRow("lower case keyword") << QByteArray("md 1,2,3,4") << "" << 1;
    QTest::newRow("keyword run on") << QByteArray("MDX 1,2,3,4") << "" << 1;
    QTest::newRow("no blank after keyword") << QByteArray("MD1,2,3,4") << "" << 1;
    QTest::newRow("unknown shape") << QByteArray("IVS Q 1,2,3,4") << "" << 1;
    QTest::newRow("one bad shape loses the line") << QByteArray("IVS R 1,2,3,4;L 1,2,3") << "" << 1;
    QTest::newRow("pos without text") << QByteArray("POS 1,2") << "" << 1;
    QTest::newRow("pos with a blank only") << QByteArray("POS 1,2 ") << "" << 1;
    QTest::newRow("pos letters for numbers") << QByteArray("POS a,b text") << "" << 1;
    QTest::newRow("unknown keyword") << QByteArray("ZZZ 1,2,3,4") << "" << 1;
    QTest::newRow("bad line among good ones") << QByteArray("MD 1,2,3,4\nbogus\nPOS 0,0 ok\nMD 9") << "R2:1,2,3,4|T4:0,0:ok" << 2;
    QTest::newRow("NUL inside") << QByteArray("MD 1,2\0,3,4", 11) << "" << 1;
}

void tst_OverlayCue::Parse()
{
    QFETCH(QByteArray, baText);
    QFETCH(QString, strShapes);
    QFETCH(int, nSkipped);
    int n = -1;
    const auto vec = lumivue::ParseOverlayCue(std::string_view(baText.constData(), size_t(baText.size())), &n);
    QCOMPARE(Describe(vec), strShapes);
    QCOMPARE(n, nSkipped);
}

void tst_OverlayCue::Limits()
{
    // POS text is cut to its character limit, not refused.
    const auto vecText = lumivue::ParseOverlayCue("POS 0,0 " + std::string(300, 'x'));
    QCOMPARE(vecText.size(), size_t(1));
    QCOMPARE(vecText[0].strText.size(), lumivue::kMaxPosChars);
    // A cue keeps its first shapes up to the limit.
    std::string str = "MD 0,0,1,1";
    for (int i = 1; i < 400; ++i)
        str += ";" + std::to_string(i) + ",0,1,1";
    const auto vecMany = lumivue::ParseOverlayCue(str + "\nPOS 0,0 late");
    QCOMPARE(vecMany.size(), lumivue::kMaxCueShapes);
    QCOMPARE(vecMany.back().x, int(lumivue::kMaxCueShapes) - 1);
    // Text past the byte limit is not read at all: the line there is cut and refused.
    std::string strLong(lumivue::kMaxCueBytes - 5, '\n');
    int nSkipped = 0;
    QVERIFY(lumivue::ParseOverlayCue(strLong + "MD 1,2,3,4", &nSkipped).empty());
    QCOMPARE(nSkipped, 1);
}

void tst_OverlayCue::Sample_data()
{
    QTest::addColumn<bool>("bMovText");
    QTest::addColumn<QByteArray>("baSample");
    QTest::addColumn<bool>("bOk");
    QTest::addColumn<QByteArray>("baText");
    QTest::newRow("mov_text") << true << QByteArray("\x00\x03" "abc", 5) << true << QByteArray("abc");
    QTest::newRow("mov_text style box after") << true << QByteArray("\x00\x02" "ab\x00\x00\x00\x0astyl\x00\x00", 14) << true << QByteArray("ab");
    QTest::newRow("mov_text empty") << true << QByteArray("\x00\x00", 2) << true << QByteArray();
    QTest::newRow("mov_text no sample") << true << QByteArray() << true << QByteArray();
    QTest::newRow("mov_text length past the end") << true << QByteArray("\x00\x09" "abc", 5) << false << QByteArray();
    QTest::newRow("mov_text one byte") << true << QByteArray("\x00", 1) << false << QByteArray();
    QTest::newRow("plain") << false << QByteArray("MD 1,2,3,4") << true << QByteArray("MD 1,2,3,4");
    QTest::newRow("plain with NUL") << false << QByteArray("ab\0cd", 5) << true << QByteArray("ab");
}

void tst_OverlayCue::Sample()
{
    QFETCH(bool, bMovText);
    QFETCH(QByteArray, baSample);
    QFETCH(bool, bOk);
    QFETCH(QByteArray, baText);
    std::string str = "left over";
    QCOMPARE(lumivue::CueTextFromSample(bMovText ? lumivue::CueCodec::MovText : lumivue::CueCodec::PlainText,
                                        reinterpret_cast<const uint8_t *>(baSample.constData()), size_t(baSample.size()), &str),
             bOk);
    QCOMPARE(QByteArray::fromStdString(str), baText);
}

void tst_OverlayCue::TrackByTime()
{
    kestra::COverlayTrack t;
    t.Add(Cue(0, 1000, 1), false);
    t.Add(Cue(2000, 0, 3), true);          // until the next cue
    t.Add(Cue(500, 1500, 2), false);       // overlaps the first; arrives out of order
    t.Add(Cue(0, 1000, 1), false);         // read again after a seek back: kept once
    QCOMPARE(t.Size(), size_t(3));
    QCOMPARE(ActiveAt(t, -1), QString());
    QCOMPARE(ActiveAt(t, 0), QString("1"));
    QCOMPARE(ActiveAt(t, 700), QString("1,2"));
    QCOMPARE(ActiveAt(t, 1000), QString("2"));   // the end is exclusive
    QCOMPARE(ActiveAt(t, 1700), QString());
    QCOMPARE(ActiveAt(t, 999999), QString("3"));    // open-ended and the last: to the end
    t.Add(Cue(3000, 0, 4), true);
    QCOMPARE(ActiveAt(t, 2999), QString("3"));
    QCOMPARE(ActiveAt(t, 3000), QString("4"));
    // An empty cue ends an open one and shows nothing itself.
    lumivue::OverlayCue empty;
    empty.nStartMs = 4000;
    t.Add(std::move(empty), true);
    QCOMPARE(ActiveAt(t, 3999), QString("4"));
    QCOMPARE(ActiveAt(t, 4000), QString());
}

QTEST_GUILESS_MAIN(tst_OverlayCue)
#include "tst_overlaycue.moc"
