// The sink of a port that has never played, and painting the picture on screen again: a step,
// seek or reverse play on a port whose sink came only through Kestra_SetDisplayRegion (before or
// after the open, kept across a close and a new open) reaches that sink; Kestra_RefreshPlay
// renders the shown picture again with what the draw callback paints now.
#include "tests/engine/EngineTestUtil.h"

#include <QTest>

#include <cstring>

using namespace enginetest;

namespace {

// A draw callback that paints a white block into the top-left corner while the text is "on", as
// the program paints its text over the video.
struct TextPainter
{
    std::atomic<bool> bOn{false};
    std::atomic<int> nDraws{0};
    static void Draw(int, KESTRA_PICTURE *pDc, void *pUser)
    {
        auto *p = static_cast<TextPainter *>(pUser);
        if (p->bOn.load())
            for (int y = 0; y < 6 && y < pDc->nHeight; ++y)
                for (int x = 0; x < 6 && x < pDc->nWidth; ++x)
                    std::memset(pDc->pBgra + y * pDc->nStride + x * 4, 0xFF, 3);
        p->nDraws.fetch_add(1);
    }
};

bool TextShown(const QImage &img)
{
    return !img.isNull() && img.pixel(2, 2) == qRgb(255, 255, 255);
}

} // namespace

class tst_PortRepaint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void NeverPlayed_data();
    void NeverPlayed();
    void WithoutSinkNothingRendered();
    void Refresh_data();
    void Refresh();
    void RefreshRefused();

private:
    QTemporaryDir m_dir;
    QString m_strFile;
};

void tst_PortRepaint::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.nFrames = 50;
    spec.nGop = 10;
    m_strFile = MakeFixture(m_dir, "repaint.mp4", spec);
    QVERIFY(!m_strFile.isEmpty());
}

void tst_PortRepaint::NeverPlayed_data()
{
    QTest::addColumn<QString>("strSinkWhen");   // "before open", "after open", "reopened"
    QTest::addColumn<QString>("strAction");
    QTest::addColumn<int>("nExpected");         // frame the sink shows; -1: any frame of the file
    for (const char *szWhen : {"before open", "after open", "reopened"}) {
        QTest::addRow("%s: step", szWhen) << szWhen << "step" << 0;
        QTest::addRow("%s: frame seek", szWhen) << szWhen << "frame seek" << 17;
        QTest::addRow("%s: time seek", szWhen) << szWhen << "time seek" << 25;
    }
    QTest::newRow("before open: step back") << "before open" << "step back" << 0;
    QTest::newRow("before open: reverse play") << "before open" << "reverse" << -1;
}

void tst_PortRepaint::NeverPlayed()
{
    QFETCH(QString, strSinkWhen);
    QFETCH(QString, strAction);
    QFETCH(int, nExpected);
    CTestSink sink;
    CCallbackLog log;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    const QByteArray baPath = m_strFile.toUtf8();
    if (strSinkWhen != "after open")
        QVERIFY(Kestra_SetDisplayRegion(nPort, 0, nullptr, sink.Handle(), 0));
    if (strSinkWhen == "reopened") {
        QVERIFY(Kestra_OpenFile(nPort, baPath.constData()));
        QVERIFY(Kestra_CloseFile(nPort));
    }
    log.Register(nPort);
    QVERIFY(Kestra_OpenFile(nPort, baPath.constData()));
    if (strSinkWhen == "after open")
        QVERIFY(Kestra_SetDisplayRegion(nPort, 0, nullptr, sink.Handle(), 0));
    if (strAction == "step") {
        QVERIFY(Kestra_OneByOne(nPort));
    } else if (strAction == "step back") {
        QVERIFY(Kestra_OneByOneBack(nPort));   // from stopped: frame 0, also without the index
    } else if (strAction == "frame seek") {
        QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 20000);
        QVERIFY(Kestra_SetCurrentFrameNum(nPort, nExpected));
    } else if (strAction == "time seek") {
        QVERIFY(Kestra_SetPlayedTimeEx(nPort, 1000));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 20000);
        QVERIFY(Kestra_ReversePlay(nPort));
    }
    if (nExpected >= 0) {
        ENGINE_WAIT_COMPARE(sink.LastIndex(), nExpected);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(sink.LastIndex() >= 0, 10000);
        QVERIFY(sink.LastIndex() < 50);
    }
    QVERIFY(ports.Free(nPort));
}

void tst_PortRepaint::WithoutSinkNothingRendered()
{
    // The sink reaches the engine only through Play or SetDisplayRegion: without either, a step
    // is decoded and reported, and nothing is rendered (there is nowhere to render to).
    CCallbackLog log;
    TextPainter painter;
    CTestSink sink;
    CPortGuard ports;
    const int nPort = ports.Open(m_strFile);
    QVERIFY(nPort >= 0);
    log.Register(nPort);
    QVERIFY(Kestra_RegisterDrawFun(nPort, &TextPainter::Draw, &painter));
    QVERIFY(Kestra_OneByOne(nPort));
    QVERIFY(Kestra_RefreshPlay(nPort));
    QVERIFY(Kestra_OneByOne(nPort));
    // Commands run in order: once frame 1 is reported, the repaint before it is done too.
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 1);
    QCOMPARE(painter.nDraws.load(), 0);
    // Handing the sink over now shows the paused picture at once (the region change repaints).
    QVERIFY(Kestra_SetDisplayRegion(nPort, 0, nullptr, sink.Handle(), 0));
    ENGINE_WAIT_COMPARE(sink.LastIndex(), 1);
    QVERIFY(ports.Free(nPort));
    QCOMPARE(sink.Posts(), 1);
    QCOMPARE(painter.nDraws.load(), 1);
}

void tst_PortRepaint::Refresh_data()
{
    QTest::addColumn<QString>("strWhere");
    QTest::newRow("paused") << "paused";
    QTest::newRow("after the end") << "after the end";
    QTest::newRow("playing") << "playing";
}

void tst_PortRepaint::Refresh()
{
    QFETCH(QString, strWhere);
    CTestSink sink;
    CCallbackLog log;
    TextPainter painter;
    CPortGuard ports;
    const int nPort = ports.Open(m_strFile);
    QVERIFY(nPort >= 0);
    log.Register(nPort);
    QVERIFY(Kestra_RegisterDrawFun(nPort, &TextPainter::Draw, &painter));
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    if (strWhere == "paused") {
        QVERIFY(Kestra_Pause(nPort, 1));
        QVERIFY(Kestra_SetPlayedTimeEx(nPort, 400));
        ENGINE_WAIT_COMPARE(sink.LastIndex(), 10);
    } else if (strWhere == "after the end") {
        QTRY_COMPARE_WITH_TIMEOUT(log.FileEnds(), 1, 10000);
        ENGINE_WAIT_COMPARE(sink.LastIndex(), 49);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(sink.Posts() > 0, 10000);
    }
    for (bool bText : {true, false, true}) {
        painter.bOn = bText;
        const int nPosts = sink.Posts(), nDisplays = log.DisplayCount();
        QVERIFY(Kestra_RefreshPlay(nPort));
        if (strWhere == "playing") {
            // Any picture after the call carries the new text, the repainted one or the next frame.
            QTRY_VERIFY_WITH_TIMEOUT(sink.Posts() > nPosts && TextShown(sink.Last()) == bText, 10000);
            continue;
        }
        QTRY_COMPARE_WITH_TIMEOUT(sink.Posts(), nPosts + 1, 10000);
        QCOMPARE(TextShown(sink.Last()), bText);
        QCOMPARE(sink.LastIndex(), strWhere == "paused" ? 10 : 49);
        QCOMPARE(log.DisplayCount(), nDisplays);   // the same frame: no new display callback
    }
    // At the end the port still counts as playing: the repaints bring no second file end.
    if (strWhere == "after the end")
        QCOMPARE(log.FileEnds(), 1);
    QVERIFY(ports.Free(nPort));
}

void tst_PortRepaint::RefreshRefused()
{
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    QVERIFY(!Kestra_RefreshPlay(nPort));
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_ORDER));   // nothing open
    QVERIFY(Kestra_OpenFile(nPort, m_strFile.toUtf8().constData()));
    QVERIFY(!Kestra_RefreshPlay(nPort));
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_NO_FRAME));   // opened, stopped
    CTestSink sink;
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    QVERIFY(Kestra_Stop(nPort));
    QVERIFY(!Kestra_RefreshPlay(nPort));
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_NO_FRAME));
    QVERIFY(ports.Free(nPort));
    QVERIFY(!Kestra_RefreshPlay(nPort));
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_PORT));
}

QTEST_GUILESS_MAIN(tst_PortRepaint)
#include "tst_portrepaint.moc"
