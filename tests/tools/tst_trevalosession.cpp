// The conversion dialog's library handle: the parameter block it hands over, the space test before
// a handle is made, refused starts that leave a handle to free, the percentage to 100 with the
// output kept through the stop that follows, a stop mid-way that leaves nothing, also when the
// stop is handed to a worker, and a start on a worker (also one held up in the source's open, and
// one whose session goes first).
#include "tests/tools/ToolsTestUtil.h"
#include "playback/CPlayHelper.h"
#include "tools/CTrevaloSession.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace toolstest;

namespace {
quint64 g_nInjectedFree = 0;
bool InjectedFree(const QString &, quint64 *pnFree)
{
    *pnFree = g_nInjectedFree;
    return true;
}
// A writer that comes and goes on a pipe every 10 ms until destroyed: every reader finds it empty.
class PipePump
{
public:
    explicit PipePump(const QString &strPipe) : m_baPipe(QFile::encodeName(strPipe))
    {
        m_thread = std::thread([this] {
            while (!m_bStop.load()) {
                const int fd = ::open(m_baPipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~PipePump()
    {
        m_bStop = true;
        m_thread.join();
    }

private:
    const QByteArray m_baPipe;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

} // namespace

class tst_TrevaloSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_strSrc = m_dir.filePath("src/cam1.mp4");
        QVERIFY(MakeFixture(m_strSrc, 50, 320, 240, "aac"));
        m_strLong = m_dir.filePath("src/long.mp4");
        QVERIFY(MakeFixture(m_strLong, 750, 320, 240));
    }

    void ParameterBlock()
    {
        const TREVALO_PARA para = CTrevaloSession::DialogPara();
        int32_t an[26];
        std::memcpy(an, &para, sizeof an);
        int32_t anWant[26] = {};
        anWant[0] = 704;
        anWant[1] = 576;
        anWant[2] = 25;
        anWant[3] = 1000000;
        anWant[8] = 64000;
        anWant[15] = 1;
        anWant[16] = 2;
        for (int i = 0; i < 26; ++i)
            QCOMPARE(an[i], anWant[i]);
    }

    void NoHandleNoCalls()
    {
        CTrevaloSession session;
        QVERIFY(session.IsFinished());
        int nPercent = -1;
        QVERIFY(!session.GetProgress(&nPercent));
        QCOMPARE(nPercent, -1);
        QVERIFY(!session.StopAndRelease());
        QVERIFY(session.IsFinished());
        QVERIFY(!session.Start(nullptr, "x.avi"));
        QVERIFY(!session.Start("x.mp4", nullptr));
        session.Release();
    }

    // A source larger than the free space of the output's file system: refused before any handle.
    void NotEnoughSpace()
    {
        quint64 nFree = 0;
        QVERIFY(CPlayHelper::GetDiskFreeSpace(m_dir.path(), &nFree));
        const QString strHuge = m_dir.filePath("src/huge.mp4");
        QFile huge(strHuge);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        if (!huge.resize(qint64(nFree + (1ULL << 30))))
            QSKIP("no sparse file of that size here");
        huge.close();
        const QString strOut = m_dir.filePath("out/huge.avi");
        QVERIFY(!CTrevaloSession::HasEnoughSpace(strHuge, strOut));
        QVERIFY(CTrevaloSession::HasEnoughSpace(m_strSrc, strOut));

        CTrevaloSession session;
        QVERIFY(!session.Start(QFile::encodeName(strHuge).constData(), QFile::encodeName(strOut).constData()));
        QVERIFY(session.IsFinished());
        QVERIFY(!session.StopAndRelease());   // no handle was made
        QFile::remove(strHuge);
    }

    // The conversion may fill the free space exactly: refused only when the source is larger.
    void FreeSpaceBoundary_data()
    {
        QTest::addColumn<qint64>("nMargin");   // free space minus the source's size
        QTest::addColumn<bool>("bStarts");
        QTest::newRow("one byte short") << qint64(-1) << false;
        QTest::newRow("exactly the source") << qint64(0) << true;
        QTest::newRow("one byte more") << qint64(1) << true;
    }
    void FreeSpaceBoundary()
    {
        QFETCH(qint64, nMargin);
        QFETCH(bool, bStarts);
        g_nInjectedFree = quint64(QFileInfo(m_strSrc).size() + nMargin);
        CPlayHelper::SetFreeSpaceProbe(&InjectedFree);
        const auto restore = qScopeGuard([] { CPlayHelper::SetFreeSpaceProbe(nullptr); });
        const QString strOut = m_dir.filePath("out/boundary.avi");
        QDir().mkpath(m_dir.filePath("out"));
        QCOMPARE(CTrevaloSession::HasEnoughSpace(m_strSrc, strOut), bStarts);
        CTrevaloSession session;
        QCOMPARE(session.Start(QFile::encodeName(m_strSrc).constData(), QFile::encodeName(strOut).constData()), bStarts);
        session.StopAndRelease();
        QFile::remove(strOut);
    }

    void RefusedAfterTheHandle_data()
    {
        QTest::addColumn<QString>("strSrc");
        QTest::addColumn<QString>("strDst");
        // An unreadable source counts as size 0, so the space test passes and the library refuses.
        QTest::newRow("missing source") << "src/none.mp4" << "out/none.avi";
        QTest::newRow("not media") << "src/notes.txt" << "out/notes.avi";
        QTest::newRow("output folder is a file") << "src/cam1.mp4" << "src/notes.txt/cam1.avi";
    }
    void RefusedAfterTheHandle()
    {
        QFETCH(QString, strSrc);
        QFETCH(QString, strDst);
        QFile notes(m_dir.filePath("src/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a recording\n");
        notes.close();
        QDir().mkpath(m_dir.filePath("out"));
        CTrevaloSession session;
        QVERIFY(!session.Start(QFile::encodeName(m_dir.filePath(strSrc)).constData(),
                               QFile::encodeName(m_dir.filePath(strDst)).constData()));
        QVERIFY(session.IsFinished());
        QVERIFY(session.StopAndRelease());    // the handle the refused start left
        QVERIFY(!session.StopAndRelease());
        QVERIFY(!QFile::exists(m_dir.filePath(strDst)));
    }

    // 100 means complete: finished at once, the handle still held, the file kept through the stop.
    void CompleteKeepsTheFile()
    {
        const QString strOut = m_dir.filePath("out/cam1.avi");
        QDir().mkpath(m_dir.filePath("out"));
        CTrevaloSession session;
        QVERIFY(session.Start(QFile::encodeName(m_strSrc).constData(), QFile::encodeName(strOut).constData()));
        QVERIFY(!session.IsFinished());
        QList<int> lstSeen;
        int nPercent = 0;
        bool bOk = true;
        const bool bEnded = testwait::For([&] {
            bOk = session.GetProgress(&nPercent);
            lstSeen << nPercent;
            return !bOk || nPercent == 100;
        }, 30000);
        QVERIFY(bEnded && bOk);
        QVERIFY(session.IsFinished());
        for (int i = 1; i < lstSeen.size(); ++i)
            QVERIFY(lstSeen.at(i) >= lstSeen.at(i - 1));
        QVERIFY(session.StopAndRelease());
        QVERIFY(session.IsFinished());
        const AviReadBack rb = ReadAvi(strOut);
        QVERIFY(rb.bOpened);
        QCOMPARE(rb.strFormat, QStringLiteral("avi"));
        QCOMPARE(rb.strVideoCodec, QStringLiteral("mpeg4"));
        QCOMPARE(QSize(rb.nWidth, rb.nHeight), QSize(704, 576));
        QCOMPARE(rb.lstIndex, Range(0, 49));
        // The same handle object serves the next file.
        QVERIFY(session.Start(QFile::encodeName(m_strSrc).constData(),
                              QFile::encodeName(m_dir.filePath("out/again.avi")).constData()));
        QVERIFY(session.StopAndRelease());
    }

    void StopMidWayLeavesNothing()
    {
        const QString strOutDir = m_dir.filePath("stopped");
        QDir().mkpath(strOutDir);
        CTrevaloSession session;
        QVERIFY(session.Start(QFile::encodeName(m_strLong).constData(),
                              QFile::encodeName(strOutDir + "/long.avi").constData()));
        int nPercent = 0;
        QTRY_VERIFY_WITH_TIMEOUT(session.GetProgress(&nPercent) && nPercent > 0, 30000);
        QVERIFY2(nPercent < 100, "the conversion ended before it could be stopped");
        QVERIFY(!session.IsFinished());
        QVERIFY(session.StopAndRelease());
        QVERIFY(session.IsFinished());
        QCOMPARE(QDir(strOutDir).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The stop handed to a worker: the session has no handle at once, the caller is told queued
    // once the stop is complete, and nothing of the output is left by then.
    void StopInBackground()
    {
        const QString strOutDir = m_dir.filePath("stopped-later");
        QDir().mkpath(strOutDir);
        CTrevaloSession session;
        QVERIFY(session.Start(QFile::encodeName(m_strLong).constData(),
                              QFile::encodeName(strOutDir + "/long.avi").constData()));
        int nPercent = 0;
        QTRY_VERIFY_WITH_TIMEOUT(session.GetProgress(&nPercent) && nPercent > 0, 30000);
        QVERIFY2(nPercent < 100, "the conversion ended before it could be stopped");
        QObject context;
        bool bDone = false;
        QVERIFY(session.StopInBackground(&context, [&] { bDone = true; }));
        QVERIFY(!bDone);
        QVERIFY(session.IsFinished());
        QVERIFY(!session.StopAndRelease());   // the handle went with the stop
        int nAfter = -1;
        QVERIFY(!session.GetProgress(&nAfter));
        QTRY_VERIFY_WITH_TIMEOUT(bDone, 30000);
        QVERIFY(!session.IsStopping());
        QCOMPARE(QDir(strOutDir).entryList(QDir::Files | QDir::Hidden), QStringList());
        // Without a handle there is nothing to stop.
        QVERIFY(!session.StopInBackground(&context, [&] { bDone = false; }));
    }

    // A start on a worker: the caller is told queued, the conversion runs to 100 and the output is
    // kept through the stop.
    void StartInBackground()
    {
        const QString strOut = m_dir.filePath("later/cam1.avi");
        QDir().mkpath(QFileInfo(strOut).path());
        CTrevaloSession session;
        QObject context;
        int nResult = -1;
        QVERIFY(session.StartInBackground(QFile::encodeName(m_strSrc), QFile::encodeName(strOut), &context,
                                          [&](bool bStarted) { nResult = bStarted; }));
        QVERIFY(session.IsStarting());
        QVERIFY(!session.IsFinished());
        QCOMPARE(nResult, -1);
        // One start at a time.
        QVERIFY(!session.StartInBackground(QFile::encodeName(m_strSrc), QFile::encodeName(strOut), &context, {}));
        QTRY_COMPARE_WITH_TIMEOUT(nResult, 1, 30000);
        QVERIFY(!session.IsStarting());
        int nPercent = 0;
        QTRY_VERIFY_WITH_TIMEOUT(session.GetProgress(&nPercent) && nPercent == 100, 30000);
        QVERIFY(session.StopAndRelease());
        QVERIFY(QFileInfo(strOut).size() > 0);
    }

    // The source's open waits for a pipe's writer: the start waits on its worker, not on the caller.
    // A pipe is no recording: refused, without a handle. A session that goes while its start waits
    // leaves that start to end by itself.
    void StartHeldUpInTheSource_data()
    {
        QTest::addColumn<bool>("bSessionGoes");
        QTest::newRow("refused when the pipe gives nothing") << false;
        QTest::newRow("the session goes first") << true;
    }
    void StartHeldUpInTheSource()
    {
        QFETCH(bool, bSessionGoes);
        const QString strPipe = m_dir.filePath(bSessionGoes ? "src/gone.pipe" : "src/held.pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(strPipe).constData(), 0600), 0);
        const QString strOut = m_dir.filePath("held/out.avi");
        QDir().mkpath(QFileInfo(strOut).path());
        auto pSession = std::make_unique<CTrevaloSession>();
        QObject context;
        int nResult = -1;
        QVERIFY(pSession->StartInBackground(QFile::encodeName(strPipe), QFile::encodeName(strOut), &context,
                                            [&](bool bStarted) { nResult = bStarted; }));
        bool bQueuedRan = false;
        QMetaObject::invokeMethod(&context, [&] { bQueuedRan = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(bQueuedRan, 15000);
        QVERIFY(pSession->IsStarting());
        QCOMPARE(nResult, -1);
        if (bSessionGoes)
            pSession.reset();
        {
            const PipePump pump(strPipe);
            if (bSessionGoes) {
                // Nothing reaches anybody; the worker ends by itself.
                QTRY_COMPARE_WITH_TIMEOUT(CTrevaloSession::WorkersInFlight(), 0, 15000);
                QCoreApplication::processEvents();
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(nResult, 0, 15000);
            }
        }
        if (bSessionGoes) {
            QCOMPARE(nResult, -1);
        } else {
            QVERIFY(!pSession->IsStarting());
            QVERIFY(pSession->IsFinished());
            QVERIFY(!pSession->StopAndRelease());   // no handle left behind
        }
        QCOMPARE(QDir(QFileInfo(strOut).path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The session goes right after a start on a worker (the dialog destroyed): the conversion that
    // start began is stopped, nobody is told, and no output is left.
    void SessionGoesRightAfterTheStart()
    {
        const QString strOutDir = m_dir.filePath("gone");
        QDir().mkpath(strOutDir);
        auto pSession = std::make_unique<CTrevaloSession>();
        QObject context;
        bool bTold = false;
        QVERIFY(pSession->StartInBackground(QFile::encodeName(m_strLong), QFile::encodeName(strOutDir + "/long.avi"),
                                            &context, [&](bool) { bTold = true; }));
        pSession.reset();
        QTRY_COMPARE_WITH_TIMEOUT(CTrevaloSession::WorkersInFlight(), 0, 30000);
        QCoreApplication::processEvents();
        QVERIFY(!bTold);
        QCOMPARE(QDir(strOutDir).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

private:
    QTemporaryDir m_dir;
    QString m_strSrc;
    QString m_strLong;
};

QTEST_MAIN(tst_TrevaloSession)
#include "tst_trevalosession.moc"
