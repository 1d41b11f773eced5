// The way back from a worker to the object that started it (CWorkerLink) and the pools the
// workers run on (CWorkerPool), as the play windows, the grid, the main window, the URL dialog and
// the tools use them: a result reaches its owner on the owner's thread, or nobody once the owner
// has let go; what a result holds is freed once, by the owner or by the worker; a task given up
// keeps its thread while the pool lends another; the program's end waits for the pool's tasks as
// long as its bound, not longer, and for pools that share a bound as long as for one.
#include "common/CWorkerPool.h"
#include "common/WorkerLink.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

namespace {

class Owner : public QObject
{
public:
    QList<int> lstDelivered;
    QList<QThread *> lstDeliveryThreads;
};

// Releases its semaphore when destroyed: a task's captures go after the pool has counted the task
// out, so this tells that the task is over, counters and all.
struct EndSignal
{
    QSemaphore *pSem;
    explicit EndSignal(QSemaphore *p) : pSem(p) {}
    EndSignal(const EndSignal &) = delete;
    ~EndSignal() { pSem->release(); }
};

} // namespace

class tst_WorkerLink : public QObject
{
    Q_OBJECT
private slots:
    void LetGo_data();
    void LetGo();
    void CallbackEndsBeforeRelease();
    void InFlightByKind();
    void GiveUp_data();
    void GiveUp();
    void ExitBound_data();
    void ExitBound();
    void SharedExitBound_data();
    void SharedExitBound();
};

// The owner lets go at some moment of a worker's run. The worker's result holds something to be
// freed: posted with hand-over it is the owner's once posted, else the worker's.
void tst_WorkerLink::LetGo_data()
{
    QTest::addColumn<QString>("strWhen");   // when the owner lets go
    QTest::addColumn<bool>("bHandOver");
    QTest::addColumn<bool>("bDelivered");
    QTest::addColumn<QString>("strFreedBy");
    QTest::newRow("kept: delivered, handed over") << "never" << true << true << "owner";
    QTest::newRow("kept: delivered, the worker's") << "never" << false << true << "worker";
    QTest::newRow("gone while working, hand-over") << "working" << true << false << "worker";
    QTest::newRow("gone while working") << "working" << false << false << "worker";
    QTest::newRow("gone with the result queued, hand-over") << "queued" << true << false << "owner";
    QTest::newRow("gone with the result queued") << "queued" << false << false << "worker";
    QTest::newRow("destroyed with the result queued, hand-over") << "destroyed" << true << false << "owner";
}

void tst_WorkerLink::LetGo()
{
    QFETCH(QString, strWhen);
    QFETCH(bool, bHandOver);
    QFETCH(bool, bDelivered);
    QFETCH(QString, strFreedBy);
    CWorkerPool pool(2, -1);
    auto pOwner = std::make_unique<Owner>();
    auto pLink = std::make_shared<CWorkerLink<Owner>>(pOwner.get());
    QSemaphore semWork, semPosted;
    std::atomic<int> nFreedByWorker{0};
    int nFreedByOwner = 0;
    QList<int> lstDelivered;
    pLink->Run(pool, 1, [&semWork] {
        semWork.acquire();   // the test says when the result is ready
        return 7;
    }, [](Owner *p, int n) {
        p->lstDelivered << n;
        p->lstDeliveryThreads << QThread::currentThread();
    });
    // The same with a result that holds something. No event is processed until the owner has
    // let go: what the workers post stays queued.
    pLink->Start(pool, 1, [&, pLink, bHandOver] {
        semWork.acquire();
        const bool bPosted = pLink->Post([&lstDelivered, &nFreedByOwner, bHandOver](Owner *) {
            lstDelivered << 8;
            if (bHandOver)
                ++nFreedByOwner;   // taken over in the delivery
        }, bHandOver);
        if (!bPosted || !bHandOver)
            ++nFreedByWorker;
        semPosted.release();
    });
    bool bOwnerTakesOver = false;
    // Never waits for the work: a Release that did would hang here.
    if (strWhen == QLatin1String("working"))
        bOwnerTakesOver = pLink->Release();
    semWork.release(2);
    QVERIFY(semPosted.tryAcquire(1, testwait::Ms(15000)));
    QVERIFY(testwait::ForNoEvents([&] { return pool.InFlight() == 0; }, 15000));
    if (strWhen == QLatin1String("queued"))
        bOwnerTakesOver = pLink->Release();
    if (strWhen == QLatin1String("destroyed")) {
        bOwnerTakesOver = pLink->Release();   // as the owner's destructor does
        pOwner.reset();
    }
    if (bOwnerTakesOver)
        ++nFreedByOwner;
    QCOMPARE(bOwnerTakesOver, bHandOver && strWhen != QLatin1String("working") && strWhen != QLatin1String("never"));
    QCoreApplication::processEvents();   // what is queued is delivered (or dropped) now
    QCoreApplication::processEvents();
    QCOMPARE(lstDelivered.isEmpty(), !bDelivered);
    if (pOwner) {
        QCOMPARE(pOwner->lstDelivered, bDelivered ? QList<int>{7} : QList<int>{});
        for (QThread *pThread : std::as_const(pOwner->lstDeliveryThreads))
            QCOMPARE(pThread, QThread::currentThread());
    }
    QCOMPARE(nFreedByOwner + nFreedByWorker.load(), 1);
    QCOMPARE(nFreedByOwner, strFreedBy == QLatin1String("owner") ? 1 : 0);
    // Nothing reaches an owner that has let go, later either.
    if (strWhen != QLatin1String("never"))
        QVERIFY(!pLink->WithOwner([](Owner *) {}));
}

// A library's callback into the owner under the link's lock: the owner's Release waits for the
// call under way to end, and no call starts after it.
void tst_WorkerLink::CallbackEndsBeforeRelease()
{
    Owner owner;
    auto pLink = std::make_shared<CWorkerLink<Owner>>(&owner);
    QSemaphore semIn, semGo;
    std::atomic<int> nCalls{0};
    std::thread callback([&] {
        pLink->WithOwner([&](Owner *) {
            semIn.release();
            semGo.acquire();
            ++nCalls;
        });
    });
    QVERIFY(semIn.tryAcquire(1, testwait::Ms(15000)));
    std::atomic<bool> bReleased{false};
    std::thread letGo([&] {
        pLink->Release();
        bReleased = true;
    });
    testwait::Settle(200);
    QVERIFY(!bReleased);
    semGo.release();
    letGo.join();
    callback.join();
    QVERIFY(bReleased);
    QCOMPARE(nCalls.load(), 1);
    QVERIFY(!pLink->WithOwner([&](Owner *) { ++nCalls; }));
    QCOMPARE(nCalls.load(), 1);
}

// Queued and running tasks count, each under its kind.
void tst_WorkerLink::InFlightByKind()
{
    CWorkerPool pool(1, -1);
    QSemaphore semGo;
    pool.Start(0, [&] { semGo.acquire(); });
    pool.Start(2, [&] { semGo.acquire(); });   // queued behind the first: one thread
    pool.Start(2, [&] { semGo.acquire(); });
    QCOMPARE(pool.InFlight(0), 1);
    QCOMPARE(pool.InFlight(1), 0);
    QCOMPARE(pool.InFlight(2), 2);
    QCOMPARE(pool.InFlight(), 3);
    semGo.release(3);
    QVERIFY(testwait::For([&] { return pool.InFlight() == 0; }, 15000));
    QCOMPARE(pool.InFlight(2), 0);
}

// The owner stops waiting for a task. A task still stuck keeps its thread while the pool lends one
// more, until it has ended; a result already handed over ends the wait as usual; a task that has
// ended holds no thread to make up for.
void tst_WorkerLink::GiveUp_data()
{
    QTest::addColumn<QString>("strTask");
    QTest::addColumn<bool>("bGivenUp");
    QTest::addColumn<bool>("bLent");
    QTest::newRow("stuck") << "stuck" << true << true;
    QTest::newRow("result handed over") << "handed over" << false << false;
    QTest::newRow("ended, nothing handed over") << "ended" << true << false;
}

void tst_WorkerLink::GiveUp()
{
    QFETCH(QString, strTask);
    QFETCH(bool, bGivenUp);
    QFETCH(bool, bLent);
    CWorkerPool pool(1, -1);
    Owner owner;
    auto pLink = std::make_shared<CWorkerLink<Owner>>(&owner);
    QSemaphore semStuck, semDone;
    pLink->Start(pool, 0, [&, pLink, strTask] {
        if (strTask == QLatin1String("stuck"))
            semStuck.acquire();
        if (strTask == QLatin1String("handed over"))
            pLink->Post([](Owner *) {}, true);
        semDone.release();
    });
    if (strTask != QLatin1String("stuck")) {
        QVERIFY(semDone.tryAcquire(1, testwait::Ms(15000)));
        QVERIFY(testwait::For([&] { return pool.InFlight() == 0; }, 15000));
    }
    QCOMPARE(pLink->GiveUp(), bGivenUp);
    QCOMPARE(pool.MaxThreads(), bLent ? 2 : 1);
    pLink->Release();
    // The pool's other work runs meanwhile (one thread, held by the stuck task).
    QSemaphore semOther;
    pool.Start(1, [&] { semOther.release(); });
    if (strTask == QLatin1String("stuck"))
        QVERIFY(semOther.tryAcquire(1, testwait::Ms(15000)));
    semStuck.release();
    QVERIFY(testwait::For([&] { return pool.InFlight() == 0; }, 15000));
    QCOMPARE(pool.MaxThreads(), 1);
    // A second give-up lends nothing more.
    pLink->GiveUp();
    QCOMPARE(pool.MaxThreads(), 1);
}

// The pool's end (the program's) waits for its tasks as long as its bound: a task stuck beyond it
// is left to finish on its own, and ends without harm later.
void tst_WorkerLink::ExitBound_data()
{
    QTest::addColumn<int>("nExitWaitMs");
    QTest::addColumn<bool>("bStuck");
    QTest::newRow("bounded, a task stuck") << 100 << true;
    QTest::newRow("bounded, the tasks end in time") << 10000 << false;
    QTest::newRow("waits for every task") << -1 << true;
}

void tst_WorkerLink::ExitBound()
{
    QFETCH(int, nExitWaitMs);
    QFETCH(bool, bStuck);
    auto *pPool = new CWorkerPool(1, nExitWaitMs);
    QSemaphore semIn, semGo, semEnded;
    pPool->Start(0, [&, pEnd = std::make_shared<EndSignal>(&semEnded)] {
        semIn.release();
        if (bStuck)
            semGo.acquire();
    });
    QVERIFY(semIn.tryAcquire(1, testwait::Ms(15000)));
    std::atomic<bool> bDestroyed{false};
    std::thread end([&] {
        delete pPool;
        bDestroyed = true;
    });
    if (nExitWaitMs < 0 && bStuck) {
        testwait::Settle(200);
        QVERIFY(!bDestroyed);   // still waiting for the task
        semGo.release();
    }
    // A bounded end returns with the task still stuck (it is released only after).
    end.join();
    QVERIFY(bDestroyed);
    semGo.release();
    QVERIFY(semEnded.tryAcquire(1, testwait::Ms(15000)));
}

// Pools that share a bound end within it together: the first to end starts it, and one that ends
// once it is spent does not wait for its stuck task; tasks that end in time are waited for.
void tst_WorkerLink::SharedExitBound_data()
{
    QTest::addColumn<int>("nExitWaitMs");
    QTest::addColumn<bool>("bStuck");
    QTest::newRow("the bound spent by the first, a task stuck in the second") << 100 << true;
    QTest::newRow("the tasks end in time") << 10000 << false;
}

void tst_WorkerLink::SharedExitBound()
{
    QFETCH(int, nExitWaitMs);
    QFETCH(bool, bStuck);
    CExitBound bound(nExitWaitMs);
    auto *pFirst = new CWorkerPool(1, bound);
    auto *pSecond = new CWorkerPool(1, bound);
    QSemaphore semIn, semGo, semEnded;
    for (CWorkerPool *pPool : {pFirst, pSecond})
        pPool->Start(0, [&, pEnd = std::make_shared<EndSignal>(&semEnded)] {
            semIn.release();
            if (bStuck)
                semGo.acquire();
        });
    QVERIFY(semIn.tryAcquire(2, testwait::Ms(15000)));
    std::atomic<int> nDestroyed{0};
    bool bSpent = true;
    std::thread end([&] {
        delete pFirst;
        ++nDestroyed;
        // The second waits only for what is left of the bound: nothing, once it is spent.
        if (bStuck)
            bSpent = testwait::ForNoEvents([&] { return bound.RemainingMs() == 0; }, 15000);
        delete pSecond;
        ++nDestroyed;
    });
    // Both ends return with the tasks still stuck (they are released only after).
    end.join();
    QVERIFY(bSpent);
    QCOMPARE(nDestroyed.load(), 2);
    semGo.release(2);
    QVERIFY(semEnded.tryAcquire(2, testwait::Ms(15000)));
}

QTEST_GUILESS_MAIN(tst_WorkerLink)
#include "tst_workerlink.moc"
