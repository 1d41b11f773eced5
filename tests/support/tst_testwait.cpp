// The shared wait: the factor every deadline grows by, where it comes from, and that the QTRY_*
// forms use it. The factor is fixed for a process, so the cases that set it run this program again
// with LUMIVUE_TEST_TIME_SCALE in its environment.
#include "tests/support/TestWait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Run again as a child: prints the factor, or runs the QTRY probe, under the given environment.
QProcess *StartChild(const QStringList &lstArgs, const QByteArray &baScale)
{
    auto *pProc = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LUMIVUE_TEST_TIME_SCALE", QString::fromUtf8(baScale));
    pProc->setProcessEnvironment(env);
    pProc->start(QCoreApplication::applicationFilePath(), lstArgs);
    return pProc;
}

bool RunChild(const QStringList &lstArgs, const QByteArray &baScale, QByteArray *pOut, int *pnExit)
{
    std::unique_ptr<QProcess> pProc(StartChild(lstArgs, baScale));
    if (!pProc->waitForFinished(testwait::Ms(60000)) || pProc->exitStatus() != QProcess::NormalExit)
        return false;
    *pOut = pProc->readAllStandardOutput();
    *pnExit = pProc->exitCode();
    return true;
}

double ChildScale(const QByteArray &baScale, QByteArray *pErr)
{
    std::unique_ptr<QProcess> pProc(StartChild({"--print-scale"}, baScale));
    if (!pProc->waitForFinished(testwait::Ms(60000)) || pProc->exitStatus() != QProcess::NormalExit
        || pProc->exitCode() != 0)
        return -1;
    *pErr = pProc->readAllStandardError();
    return pProc->readAllStandardOutput().trimmed().toDouble();
}

// Becomes true on its 40th look: a QTRY_* wait of 1000 ms looks about 21 times before its
// deadline (every 50 ms), so only a grown deadline sees it hold in time.
class tst_TryProbe : public QObject
{
    Q_OBJECT
private slots:
    void GrownDeadline()
    {
        int nLooks = 0;
        QTRY_VERIFY_WITH_TIMEOUT(++nLooks >= 40, 1000);
    }
};

} // namespace

class tst_TestWait : public QObject
{
    Q_OBJECT

private slots:
    void DefaultScale_data();
    void DefaultScale();
    void EnvironmentScale_data();
    void EnvironmentScale();
    void TryFormsGrow_data();
    void TryFormsGrow();
    void MsRounds();
};

void tst_TestWait::DefaultScale_data()
{
    QTest::addColumn<int>("nCores");
    QTest::addColumn<int>("nSanitizer");
    QTest::addColumn<double>("fLoadPerCore");
    QTest::addColumn<double>("fExpected");
    QTest::newRow("8 idle cores") << 8 << 0 << 0.1 << 1.0;
    QTest::newRow("4 idle cores") << 4 << 0 << 0.5 << 1.0;
    QTest::newRow("2 idle cores") << 2 << 0 << 0.5 << 2.0;
    QTest::newRow("1 core") << 1 << 0 << 0.0 << 4.0;
    QTest::newRow("8 cores, ASan") << 8 << 1 << 0.2 << 2.0;
    QTest::newRow("8 cores, TSan") << 8 << 2 << 0.2 << 5.0;
    QTest::newRow("8 cores, load 16") << 8 << 0 << 2.0 << 2.0;
    QTest::newRow("8 cores, load 60, capped") << 8 << 0 << 7.5 << 3.0;
    QTest::newRow("2 cores, ASan, load 4") << 2 << 1 << 2.0 << 8.0;
    QTest::newRow("no cores reported") << 0 << 0 << 0.0 << 4.0;
}

void tst_TestWait::DefaultScale()
{
    QFETCH(int, nCores);
    QFETCH(int, nSanitizer);
    QFETCH(double, fLoadPerCore);
    QFETCH(double, fExpected);
    QCOMPARE(testwait::DefaultScale(nCores, nSanitizer, fLoadPerCore), fExpected);
}

void tst_TestWait::EnvironmentScale_data()
{
    QTest::addColumn<QByteArray>("baScale");
    QTest::addColumn<double>("fExpected");   // -1: the machine's default, with a warning unless empty
    QTest::newRow("3") << QByteArray("3") << 3.0;
    QTest::newRow("fraction") << QByteArray("0.5") << 0.5;
    QTest::newRow("spaces") << QByteArray(" 4 ") << 4.0;
    QTest::newRow("empty") << QByteArray("") << -1.0;
    QTest::newRow("zero") << QByteArray("0") << -1.0;
    QTest::newRow("negative") << QByteArray("-2") << -1.0;
    QTest::newRow("not a number") << QByteArray("fast") << -1.0;
    QTest::newRow("infinite") << QByteArray("inf") << -1.0;
}

void tst_TestWait::EnvironmentScale()
{
    QFETCH(QByteArray, baScale);
    QFETCH(double, fExpected);
    QByteArray baErr;
    const double fScale = ChildScale(baScale, &baErr);
    if (fExpected > 0) {
        QCOMPARE(fScale, fExpected);
        QVERIFY2(baErr.isEmpty(), baErr.constData());
        return;
    }
    // The machine's default is never below 1, and a value that is refused says so.
    QVERIFY(fScale >= 1.0);
    QCOMPARE(baErr.contains("is not a positive number"), !baScale.isEmpty());
}

void tst_TestWait::TryFormsGrow_data()
{
    QTest::addColumn<QByteArray>("baScale");
    QTest::addColumn<bool>("bPasses");
    QTest::newRow("not grown") << QByteArray("1") << false;
    QTest::newRow("grown three times") << QByteArray("3") << true;
}

void tst_TestWait::TryFormsGrow()
{
    QFETCH(QByteArray, baScale);
    QFETCH(bool, bPasses);
    QByteArray baOut;
    int nExit = -1;
    QVERIFY(RunChild({"--try-probe"}, baScale, &baOut, &nExit));
    QVERIFY2((nExit == 0) == bPasses, baOut.constData());
}

void tst_TestWait::MsRounds()
{
    const double f = testwait::Scale();
    QVERIFY(f > 0);
    QCOMPARE(testwait::Ms(0), 0);
    QVERIFY(testwait::Ms(1) >= 1);
    QCOMPARE(testwait::Ms(1000), int(std::ceil(1000 * f)));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--print-scale") == 0) {
        std::printf("%.6f\n", testwait::Scale());
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--try-probe") == 0) {
        tst_TryProbe probe;
        return QTest::qExec(&probe);
    }
    tst_TestWait tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_testwait.moc"
