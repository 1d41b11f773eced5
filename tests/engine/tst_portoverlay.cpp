// Private-data overlays: the cues of the file's overlay track drawn onto the sink picture. Each
// kind switched off takes away exactly its own shapes, the shapes follow the display region and
// the rotation, a cue shows only within its time, and Stop switches every kind on again.
#include "tests/engine/EngineTestUtil.h"

#include <QRect>
#include <QTest>

#include <memory>

using namespace enginetest;

namespace {

// Picture 320 x 240 at 25 fps: cue 1 covers frames 0 to 24, cue 2 frames 25 to 49, none after.
const char kCue1[] = "MD 20,20,60,40\nIVS R 200,16,80,60;L 10,200,300,200\nPOS 20,130 AB12";
const QRect kMotion1(20, 20, 60, 40);
const QRect kAnalysis(200, 16, 80, 60);
const QRect kTripwire(10, 199, 291, 3);   // the line, with its 2-pixel stroke
const QRect kPos(20, 130, 1 + 4 * 12 + 1, 18);
const QRect kMotion2(100, 100, 40, 40);

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

// Pixels that differ between two pictures of one size.
QList<QPoint> Differences(const QImage &a, const QImage &b)
{
    QList<QPoint> lst;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                lst.append(QPoint(x, y));
    return lst;
}

} // namespace

class tst_PortOverlay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void KindOnOff_data();
    void KindOnOff();
    void FollowsRegionAndRotation_data();
    void FollowsRegionAndRotation();
    void CueTimes();
    void StopSwitchesAllOn();
    void RefusedKinds();

private:
    // Opens strPath showing nFrame in m_sink, overlays all on; -1 on failure. The overlays start
    // off, so the frame's index can be read from the sink.
    int OpenShown(CPortGuard *pPorts, const QString &strPath, int nFrame);
    // Applies a change that repaints once, and returns the picture it posted.
    template <typename F>
    QImage Repainted(F &&fnChange);
    // Switches the kinds to nFlags (each call one repaint); the last picture.
    QImage SetKinds(int nPort, int nFlags);
    // Shows nFrame (with the overlays off, which draw over the frame's index: they must be off
    // already), then applies nFlags; the picture.
    QImage ShowFrame(int nPort, int nFrame, int nFlags);

    QTemporaryDir m_dir;
    QString m_strMp4, m_strMkv, m_strPlain;
    CTestSink m_sink{320, 240};
    std::unique_ptr<CCallbackLog> m_pLog;   // of the port open now
};

void tst_PortOverlay::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.nFrames = 60;
    spec.nGop = 25;
    spec.vecOverlayCues = {{0, 1000, kCue1}, {1000, 1000, "MD 100,100,40,40"}};
    m_strMp4 = MakeFixture(m_dir, "overlay.mp4", spec);
    QVERIFY(!m_strMp4.isEmpty());
    spec.strContainer = "mkv";
    m_strMkv = MakeFixture(m_dir, "overlay.mkv", spec);
    QVERIFY(!m_strMkv.isEmpty());
    spec.strContainer = "mp4";
    spec.vecOverlayCues.clear();
    m_strPlain = MakeFixture(m_dir, "plain.mp4", spec);
    QVERIFY(!m_strPlain.isEmpty());
}

int tst_PortOverlay::OpenShown(CPortGuard *pPorts, const QString &strPath, int nFrame)
{
    m_pLog = std::make_unique<CCallbackLog>();
    const int nPort = pPorts->Open(strPath, m_pLog.get());
    if (nPort < 0)
        return -1;
    Kestra_RegisterDrawFun(nPort, nullptr, nullptr);   // the log's marker would paint over the picture
    for (int k : {KESTRA_RENDER_ANA_INTEL_DATA, KESTRA_RENDER_MD, KESTRA_RENDER_ADD_POS})
        Kestra_RenderPrivateData(nPort, k, 0);   // nothing shown yet: no repaint
    CCallbackLog &log = *m_pLog;
    // Never played: the sink comes through the display region, and every picture is one that a
    // call of this test asked for.
    if (!Kestra_SetDisplayRegion(nPort, 0, nullptr, m_sink.Handle(), 0) ||
        !testwait::For([&] { return log.IndexReady(); }, 20000) || ShowFrame(nPort, nFrame, 7).isNull()) {
        pPorts->Free(nPort);
        return -1;
    }
    return nPort;
}

QImage tst_PortOverlay::SetKinds(int nPort, int nFlags)
{
    QImage img;
    for (int k : {KESTRA_RENDER_ANA_INTEL_DATA, KESTRA_RENDER_MD, KESTRA_RENDER_ADD_POS})
        img = Repainted([&] { return Kestra_RenderPrivateData(nPort, k, (nFlags & k) ? 1 : 0) == 1; });
    return img;
}

QImage tst_PortOverlay::ShowFrame(int nPort, int nFrame, int nFlags)
{
    // The sink is shared by the cases: only a picture posted after the seek counts, so the frame
    // is seen on this port even when the last picture of the case before showed the same index.
    const QImage img = Repainted([&] { return Kestra_SetCurrentFrameNum(nPort, nFrame) == 1; });
    if (img.isNull() || fixture::ReadFrameIndex(img) != nFrame) {
        qWarning("frame %d asked, the sink shows %d (%s)", nFrame, img.isNull() ? -2 : fixture::ReadFrameIndex(img),
                 img.isNull() ? "no picture" : "another picture");
        return QImage();
    }
    return SetKinds(nPort, nFlags);
}

template <typename F>
QImage tst_PortOverlay::Repainted(F &&fnChange)
{
    const int nBefore = m_sink.Posts();
    if (!fnChange())
        return QImage();
    if (!testwait::For([&] { return m_sink.Posts() > nBefore; }, 10000))
        return QImage();
    return m_sink.Last();
}

void tst_PortOverlay::KindOnOff_data()
{
    QTest::addColumn<QString>("strFile");
    QTest::addColumn<int>("nKind");
    QTest::addColumn<QList<QRect>>("lstWhere");
    for (const char *szContainer : {"mp4", "mkv"}) {
        const QString strFile = QString("overlay.") + szContainer;
        QTest::addRow("%s analysis", szContainer) << strFile << KESTRA_RENDER_ANA_INTEL_DATA << QList<QRect>{kAnalysis, kTripwire};
        QTest::addRow("%s motion", szContainer) << strFile << KESTRA_RENDER_MD << QList<QRect>{kMotion1};
        QTest::addRow("%s pos", szContainer) << strFile << KESTRA_RENDER_ADD_POS << QList<QRect>{kPos};
    }
}

void tst_PortOverlay::KindOnOff()
{
    QFETCH(QString, strFile);
    QFETCH(int, nKind);
    QFETCH(QList<QRect>, lstWhere);
    CPortGuard ports;
    const int nPort = OpenShown(&ports, m_dir.filePath(strFile), 10);
    QVERIFY(nPort >= 0);
    const QImage imgAll = m_sink.Last();
    QVERIFY(IsRed(imgAll.pixel(kMotion1.center().x(), kMotion1.top())));

    const QImage imgOff = Repainted([&] { return Kestra_RenderPrivateData(nPort, nKind, 0) == 1; });
    QVERIFY(!imgOff.isNull());
    const QList<QPoint> lstDiff = Differences(imgAll, imgOff);
    QVERIFY(!lstDiff.isEmpty());
    for (const QPoint &pt : lstDiff) {
        bool bInside = false;
        for (const QRect &rc : lstWhere)
            bInside = bInside || rc.adjusted(-1, -1, 1, 1).contains(pt);
        QVERIFY2(bInside, qPrintable(QString("changed outside the kind's shapes at %1,%2").arg(pt.x()).arg(pt.y())));
    }
    // Off again is no change; on again gives the first picture back.
    const QImage imgOffAgain = Repainted([&] { return Kestra_RenderPrivateData(nPort, nKind, 0) == 1; });
    QVERIFY(!imgOffAgain.isNull());
    QCOMPARE(Differences(imgOffAgain, imgOff).size(), 0);
    const QImage imgOn = Repainted([&] { return Kestra_RenderPrivateData(nPort, nKind, 1) == 1; });
    QVERIFY(!imgOn.isNull());
    QCOMPARE(Differences(imgOn, imgAll).size(), 0);

    // With every kind off the picture is the frame alone, as from a file without an overlay track.
    const QImage imgNone = SetKinds(nPort, 0);
    QVERIFY(!imgNone.isNull());
    QVERIFY(ports.Free(nPort));
    const int nPlain = OpenShown(&ports, m_strPlain, 10);
    QVERIFY(nPlain >= 0);
    QCOMPARE(m_sink.Last(), imgNone);
    QVERIFY(ports.Free(nPlain));
}

void tst_PortOverlay::FollowsRegionAndRotation_data()
{
    QTest::addColumn<int>("nRotate");
    QTest::addColumn<QRect>("rcRegion");   // null: whole picture
    QTest::addColumn<QSize>("szSink");
    QTest::addColumn<QRect>("rcExpected"); // where the first motion rectangle lands in the sink
    QTest::newRow("as is") << -1 << QRect() << QSize(320, 240) << QRect(20, 20, 60, 40);
    QTest::newRow("sink twice the size") << -1 << QRect() << QSize(640, 480) << QRect(40, 40, 120, 80);
    QTest::newRow("180 degrees") << 2 << QRect() << QSize(320, 240) << QRect(240, 180, 60, 40);
    // Clockwise: the rotated picture is 240 x 320, stretched to 320 x 240 (x 4/3, x 3/4).
    QTest::newRow("right 90 degrees") << 1 << QRect() << QSize(320, 240) << QRect(240, 15, 53, 45);
    QTest::newRow("left 90 degrees") << 0 << QRect() << QSize(320, 240) << QRect(27, 180, 53, 45);
    QTest::newRow("top-left quarter") << -1 << QRect(0, 0, 160, 120) << QSize(320, 240) << QRect(40, 40, 120, 80);
    QTest::newRow("region off the rectangle") << -1 << QRect(160, 120, 160, 120) << QSize(320, 240) << QRect();
}

void tst_PortOverlay::FollowsRegionAndRotation()
{
    QFETCH(int, nRotate);
    QFETCH(QRect, rcRegion);
    QFETCH(QSize, szSink);
    QFETCH(QRect, rcExpected);
    m_sink.SetSize(szSink.width(), szSink.height());
    CPortGuard ports;
    const int nPort = OpenShown(&ports, m_strMp4, 10);
    QImage img;
    if (nPort >= 0) {
        // Only the motion rectangle: the other kinds would share its colours' pixels.
        SetKinds(nPort, KESTRA_RENDER_MD);
        img = Repainted([&] { return Kestra_SetRotateAngle(nPort, 0, nRotate) == 1; });
        if (!rcRegion.isNull()) {
            const KESTRA_RECT rc{rcRegion.left(), rcRegion.top(), rcRegion.right() + 1, rcRegion.bottom() + 1};
            img = Repainted([&] { return Kestra_SetDisplayRegion(nPort, 0, &rc, nullptr, 1) == 1; });
        }
        ports.Free(nPort);
    }
    m_sink.SetSize(320, 240);
    QVERIFY(nPort >= 0);
    QCOMPARE(img.size(), szSink);
    QRect rcRed;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (IsRed(img.pixel(x, y)))
                rcRed |= QRect(x, y, 1, 1);
    if (rcExpected.isNull()) {
        QVERIFY(rcRed.isNull());
        return;
    }
    // The outline lies on the rectangle's edges (rounding: one pixel either way), its inside is the picture.
    QVERIFY2(qAbs(rcRed.left() - rcExpected.left()) <= 1 && qAbs(rcRed.top() - rcExpected.top()) <= 1 &&
                 qAbs(rcRed.right() - rcExpected.right()) <= 1 && qAbs(rcRed.bottom() - rcExpected.bottom()) <= 1,
             qPrintable(QString("red %1,%2 %3x%4").arg(rcRed.x()).arg(rcRed.y()).arg(rcRed.width()).arg(rcRed.height())));
    QVERIFY(!IsRed(img.pixel(rcExpected.center())));
}

void tst_PortOverlay::CueTimes()
{
    CPortGuard ports;
    const int nPort = OpenShown(&ports, m_strMkv, 10);
    QVERIFY(nPort >= 0);
    QVERIFY(IsRed(m_sink.Last().pixel(kMotion1.center().x(), kMotion1.top())));
    QVERIFY(!IsRed(m_sink.Last().pixel(kMotion2.center().x(), kMotion2.top())));
    // Frame 25 (1000 ms): the second cue only.
    QVERIFY(!SetKinds(nPort, 0).isNull());
    QImage img = ShowFrame(nPort, 25, 7);
    QVERIFY(!img.isNull());
    QVERIFY(!IsRed(img.pixel(kMotion1.center().x(), kMotion1.top())));
    QVERIFY(IsRed(img.pixel(kMotion2.center().x(), kMotion2.top())));
    // Frame 55 (2200 ms): past every cue, the bare picture.
    QVERIFY(!SetKinds(nPort, 0).isNull());
    const QImage imgBare = ShowFrame(nPort, 55, 0);
    QVERIFY(!imgBare.isNull());
    QCOMPARE(SetKinds(nPort, 7), imgBare);
    // Stepping back into the first cue's time (from the reverse cache) draws it again.
    QVERIFY(!SetKinds(nPort, 0).isNull());
    QVERIFY(!ShowFrame(nPort, 25, 0).isNull());
    img = Repainted([&] { return Kestra_OneByOneBack(nPort) == 1; });
    QCOMPARE(fixture::ReadFrameIndex(img), 24);
    img = SetKinds(nPort, KESTRA_RENDER_MD);
    QVERIFY(IsRed(img.pixel(kMotion1.center().x(), kMotion1.top())));
    QVERIFY(ports.Free(nPort));
}

void tst_PortOverlay::StopSwitchesAllOn()
{
    CPortGuard ports;
    const int nPort = OpenShown(&ports, m_strMp4, 0);
    QVERIFY(nPort >= 0);
    const QImage imgOff = Repainted([&] { return Kestra_RenderPrivateData(nPort, KESTRA_RENDER_MD, 0) == 1; });
    QVERIFY(!IsRed(imgOff.pixel(kMotion1.center().x(), kMotion1.top())));
    const int nBeforeStop = m_sink.Posts();
    QVERIFY(Kestra_Stop(nPort));
    // Stop's black picture may reach the sink after Stop returned: wait for it, so that the step's
    // picture below is not taken for it.
    QVERIFY(testwait::For([&] { return m_sink.Posts() > nBeforeStop
                                       && m_sink.Last().pixel(kMotion1.center()) == qRgb(0, 0, 0); }, 10000));
    const QImage imgStep = Repainted([&] { return Kestra_OneByOne(nPort) == 1; });
    QVERIFY(m_pLog->LastDisplayed() == 0);
    QVERIFY(IsRed(imgStep.pixel(kMotion1.center().x(), kMotion1.top())));
    QVERIFY(ports.Free(nPort));
}

void tst_PortOverlay::RefusedKinds()
{
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    for (int n : {0, 3, 8, -1}) {
        QVERIFY(!Kestra_RenderPrivateData(nPort, n, 1));
        QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_PARAM));
    }
    // Accepted on a port with nothing open; applies from the next open on.
    QVERIFY(Kestra_RenderPrivateData(nPort, KESTRA_RENDER_MD, 0));
    QVERIFY(ports.Free(nPort));
}

QTEST_GUILESS_MAIN(tst_PortOverlay)
#include "tst_portoverlay.moc"
