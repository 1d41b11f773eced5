// Process exit with ports still busy: a program that returns from main while a port plays in the
// sync group (or steps, or builds its index) must exit cleanly. The port table closes the ports
// during static destruction; the state their threads still touch then (the sync group) must
// outlive them. Each case runs this executable again as a child and checks how it ended, so the
// sanitizer build sees any use of destroyed state at exit.
#include "tests/engine/EngineTestUtil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <condition_variable>
#include <cstring>
#include <mutex>

using namespace enginetest;

namespace {

constexpr const char *kChildFlag = "--leave-busy";

struct FrameGate
{
    std::mutex mtx;
    std::condition_variable cv;
    int nFrames = 0;
    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo)
    {
        auto *p = static_cast<FrameGate *>(pInfo->nUser);
        std::lock_guard lock(p->mtx);
        ++p->nFrames;
        p->cv.notify_all();
    }
};

// The child: opens the file on two ports, leaves them as strMode says and returns from main.
int RunChild(const char *szPath, const std::string &strMode)
{
    static FrameGate s_gate;   // outlives the ports: it is the callbacks' user value
    int anPorts[2] = {-1, -1};
    for (int &nPort : anPorts) {
        if (!Kestra_GetPort(&nPort) || !Kestra_OpenFile(nPort, szPath))
            return 2;
        Kestra_SetDisplayCallBackEx(nPort, &FrameGate::OnDisplay, &s_gate);
        if (strMode == "group" && !Kestra_SetSycGroup(nPort, 0))
            return 3;
        if (strMode == "step" ? !Kestra_OneByOne(nPort) : !Kestra_Play(nPort, nullptr))
            return 4;
    }
    std::unique_lock lock(s_gate.mtx);
    if (!s_gate.cv.wait_for(lock, std::chrono::milliseconds(testwait::Ms(20000)), [] { return s_gate.nFrames >= 2; }))
        return 5;
    return 0;   // no Stop, no FreePort: the port table is left to static destruction
}

} // namespace

class tst_PortExit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ExitWhileBusy_data();
    void ExitWhileBusy();

private:
    QTemporaryDir m_dir;
    QString m_strFile;
};

void tst_PortExit::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.nFrames = 250;
    spec.nWallClockStartMs = 1700000000000;
    m_strFile = MakeFixture(m_dir, "exit.mp4", spec);
    QVERIFY(!m_strFile.isEmpty());
}

void tst_PortExit::ExitWhileBusy_data()
{
    QTest::addColumn<QString>("strMode");
    QTest::newRow("playing in the sync group") << "group";
    QTest::newRow("playing") << "play";
    QTest::newRow("paused after a step") << "step";
}

void tst_PortExit::ExitWhileBusy()
{
    QFETCH(QString, strMode);
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {kChildFlag, m_strFile, strMode});
    QVERIFY(child.waitForStarted(testwait::Ms(30000)));
    QVERIFY(child.waitForFinished(testwait::Ms(60000)));
    const QByteArray baErr = child.readAllStandardError();
    QVERIFY2(!baErr.contains("Sanitizer"), baErr.constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0)
        return RunChild(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    tst_PortExit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portexit.moc"
