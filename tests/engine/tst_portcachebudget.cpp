// The decoded pictures kept for backward steps and reverse play stay within one budget shared by
// every port (set small here), every step stays exact, and frames decoded on the way to a seek
// target are kept only where stepping back can use them.
#include "tests/engine/EngineTestUtil.h"

#include "engine/playback/src/FrameCache.h"

#include <QTest>

using namespace enginetest;

namespace {
constexpr int kBudgetMiB = 8;   // about 18 decoded 640x480 pictures for all ports together
constexpr int kPorts = 4;
}

class tst_PortCacheBudget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void BudgetAcrossPorts();
    void SeekWhilePlayingKeepsNothing();
    void ForwardPlayReleasesCache();

private:
    QTemporaryDir m_dir;
    QString m_strFile;
};

void tst_PortCacheBudget::initTestCase()
{
    // Read once, at the first picture any cache keeps.
    qputenv("KESTRA_FRAME_BUDGET_MIB", QByteArray::number(kBudgetMiB));
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.nWidth = 640;
    spec.nHeight = 480;
    spec.nFrames = 100;
    spec.nGop = 50;
    m_strFile = MakeFixture(m_dir, "vga.mp4", spec);
    QVERIFY(!m_strFile.isEmpty());
    QCOMPARE(kestra::framebudget::Budget(), size_t(kBudgetMiB) << 20);
}

void tst_PortCacheBudget::BudgetAcrossPorts()
{
    // Each port pauses on frame 45 and steps back twenty times: alone, each would keep the 45
    // frames before it (about 20 MiB).
    CCallbackLog aLog[kPorts];
    CTestSink aSink[kPorts];
    int anPort[kPorts];
    CPortGuard ports;
    for (int i = 0; i < kPorts; ++i) {
        anPort[i] = ports.Open(m_strFile, &aLog[i]);
        QVERIFY(anPort[i] >= 0);
    }
    for (int i = 0; i < kPorts; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(aLog[i].IndexReady(), 15000);
        QVERIFY(Kestra_SetDisplayRegion(anPort[i], 0, nullptr, aSink[i].Handle(), 0));
        QVERIFY(Kestra_OneByOne(anPort[i]));
        QVERIFY(Kestra_SetCurrentFrameNum(anPort[i], 45));
    }
    for (int i = 0; i < kPorts; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(aLog[i].LastDisplayed(), 45, 15000);
    for (int nStep = 1; nStep <= 20; ++nStep) {
        for (int i = 0; i < kPorts; ++i)
            QVERIFY(Kestra_OneByOneBack(anPort[i]));
        for (int i = 0; i < kPorts; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(aLog[i].LastDisplayed(), 45 - nStep, 15000);
    }
    QVERIFY(kestra::framebudget::InUse() > 0);
    QVERIFY2(kestra::framebudget::PeakInUse() <= kestra::framebudget::Budget(),
             qPrintable(QString("peak %1 bytes").arg(kestra::framebudget::PeakInUse())));
    for (int i = 0; i < kPorts; ++i)
        QVERIFY(ports.Free(anPort[i]));
    // The ports' threads give their pictures back when their teardown ends (FreePort does not
    // wait for it; a port may be filling in a group in its idle turns).
    QTRY_COMPARE_WITH_TIMEOUT(kestra::framebudget::InUse(), size_t(0), 15000);
}

void tst_PortCacheBudget::SeekWhilePlayingKeepsNothing()
{
    CCallbackLog log;
    CTestSink sink;
    CPortGuard ports;
    const int nPort = ports.Open(m_strFile, &log);
    QVERIFY(nPort >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 15000);
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    for (int nTarget : {45, 95, 30, 80}) {
        QVERIFY(Kestra_SetCurrentFrameNum(nPort, nTarget));
        QTRY_VERIFY_WITH_TIMEOUT(log.Displayed().contains(nTarget), 15000);
        QCOMPARE(kestra::framebudget::InUse(), size_t(0));
    }
    // A step back from there still lands exactly (it decodes the group itself).
    QVERIFY(Kestra_Pause(nPort, 1));
    const int nAt = int(Kestra_GetCurrentFrameNum(nPort));
    QTRY_COMPARE_WITH_TIMEOUT(log.LastDisplayed(), nAt, 15000);
    QVERIFY(Kestra_OneByOneBack(nPort));
    QTRY_COMPARE_WITH_TIMEOUT(log.LastDisplayed(), nAt - 1, 15000);
    // The rest of the group is filled in while the port is idle, after the picture.
    QTRY_VERIFY_WITH_TIMEOUT(kestra::framebudget::InUse() > 0, 15000);
    QVERIFY(ports.Free(nPort));
}

void tst_PortCacheBudget::ForwardPlayReleasesCache()
{
    CCallbackLog log;
    CTestSink sink;
    CPortGuard ports;
    const int nPort = ports.Open(m_strFile, &log);
    QVERIFY(nPort >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 15000);
    QVERIFY(Kestra_SetDisplayRegion(nPort, 0, nullptr, sink.Handle(), 0));
    QVERIFY(Kestra_OneByOne(nPort));
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 40));
    QTRY_COMPARE_WITH_TIMEOUT(log.LastDisplayed(), 40, 15000);
    // Paused: the frames before 40 serve steps back. A seek while paused shows its picture
    // first and fills them in while the port is idle.
    QTRY_VERIFY_WITH_TIMEOUT(kestra::framebudget::InUse() > 0, 15000);
    // Playing on into the next group of pictures gives them back.
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    QTRY_VERIFY_WITH_TIMEOUT(log.LastDisplayed() >= 52, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(kestra::framebudget::InUse(), size_t(0), 15000);
    QVERIFY(ports.Free(nPort));
}

QTEST_GUILESS_MAIN(tst_PortCacheBudget)
#include "tst_portcachebudget.moc"
