// The way back from workers (and from a library's callbacks) to the object that started them.
//
//   auto pLink = std::make_shared<CWorkerLink<CDlg>>(this);      // the owner's thread
//   pLink->Run(Pool(), kWorkLook,
//              [strPath] { return Look(strPath); },               // on a worker
//              [](CDlg *pDlg, bool bResult) { pDlg->Looked(bResult); });   // queued to the owner
//   pLink->Release();                                             // the owner goes or moves on
//
// Once Release has returned nothing of the link's workers reaches the owner: a call under the
// link's lock (one post, one callback) ends before Release returns, and what was queued before
// is dropped on the owner's thread. A worker never waits for the owner, and the owner waits for
// a worker at most for one post or one callback.
//
// Hand-over: a result that holds something to be freed (a port, a client, a handle) is posted
// with bHandOver. From then on it is the owner's: Release returns true, and an owner that lets
// go before the result has reached it frees what it holds. A worker whose result reached nobody
// (Post returned false) frees it itself.
//
// Give-up: an owner that stops waiting for a task that may never return (GiveUp) leaves it to
// finish; its pool lends one thread more until it has.
//
// Owner is any class: Post queues to the owner (a QObject), PostTo to a QObject on the owner's
// thread. The link's functions are thread-safe; Release and GiveUp belong to the owner's thread.
#pragma once

#include "common/CWorkerPool.h"

#include <QMetaObject>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

template <class Owner>
class CWorkerLink : public std::enable_shared_from_this<CWorkerLink<Owner>>
{
public:
    explicit CWorkerLink(Owner *pOwner) : m_pOwner(pOwner) {}
    CWorkerLink(const CWorkerLink &) = delete;
    CWorkerLink &operator=(const CWorkerLink &) = delete;

    // ---- The owner's side
    // Lets go of the owner; true when a result was handed over to it (it is the owner's now).
    bool Release()
    {
        QMutexLocker lock(&m_mutex);
        m_pOwner = nullptr;
        m_bReleased = true;
        return m_bHandedOver;
    }
    // Not released yet: a worker may still reach the owner. Also asked by workers, to stop early.
    bool IsHeld() const { return !m_bReleased.load(); }
    // The owner stops waiting for the link's task: false when its result is handed over already
    // (it ends the wait as usual). Otherwise the task, while it still runs, is left to finish,
    // and its pool has one thread more until it has. The owner lets go of the link after this.
    bool GiveUp()
    {
        QMutexLocker lock(&m_mutex);
        if (m_bHandedOver)
            return false;
        if (m_nRunning > 0 && !m_bGivenUp && m_pPool) {
            m_bGivenUp = true;
            m_pPool->LendThread();
        }
        return true;
    }

    // ---- Workers and callbacks
    // fn(pOwner) under the link's lock while the owner holds on: the owner cannot go meanwhile.
    // True when it ran. Keep fn short: the owner's Release waits for it.
    template <class Fn>
    bool WithOwner(Fn &&fn)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_pOwner)
            return false;
        std::forward<Fn>(fn)(m_pOwner);
        return true;
    }
    // Queues fn(pOwner) to pContext's thread while the owner holds on (pContext is alive as long
    // as the owner is); it runs there unless the link has been released by then. True when
    // queued: with bHandOver, the result is the owner's from here on.
    template <class Fn>
    bool PostTo(QObject *pContext, Fn fn, bool bHandOver = false)
    {
        QMutexLocker lock(&m_mutex);
        return PostLocked(pContext, std::move(fn), bHandOver);
    }
    // The same to the owner itself.
    template <class Fn>
        requires std::derived_from<Owner, QObject>
    bool Post(Fn fn, bool bHandOver = false)
    {
        QMutexLocker lock(&m_mutex);
        return PostLocked(m_pOwner, std::move(fn), bHandOver);
    }

    // ---- Running on a pool
    // fnTask() on a worker of pool, counted as nKind; the link lives as long as the task.
    template <class Fn>
    void Start(CWorkerPool &pool, int nKind, Fn fnTask)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_pPool = &pool;
            ++m_nRunning;
        }
        std::shared_ptr<CWorkerLink> pSelf = this->shared_from_this();
        pool.Start(nKind, [pSelf, fnTask = std::move(fnTask)]() mutable {
            fnTask();
            pSelf->EndTask();
        });
    }
    // fnWork() on a worker; fnDeliver(pOwner, its result) (or fnDeliver(pOwner) for none) then
    // runs queued on the owner's thread unless the link has been released by then.
    template <class Work, class Deliver>
        requires std::derived_from<Owner, QObject>
    void Run(CWorkerPool &pool, int nKind, Work fnWork, Deliver fnDeliver)
    {
        CWorkerLink *pThis = this;
        Start(pool, nKind, [pThis, fnWork = std::move(fnWork), fnDeliver = std::move(fnDeliver)]() mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<Work &>>) {
                fnWork();
                pThis->Post([fnDeliver = std::move(fnDeliver)](Owner *pOwner) mutable { fnDeliver(pOwner); });
            } else {
                auto result = fnWork();
                pThis->Post([fnDeliver = std::move(fnDeliver), result = std::move(result)](Owner *pOwner) mutable {
                    fnDeliver(pOwner, std::move(result));
                });
            }
        });
    }

private:
    template <class Fn>
    bool PostLocked(QObject *pContext, Fn fn, bool bHandOver)
    {
        if (!m_pOwner || !pContext)
            return false;
        m_bHandedOver = m_bHandedOver || bHandOver;
        Owner *pOwner = m_pOwner;
        std::shared_ptr<CWorkerLink> pSelf = this->shared_from_this();
        // Queued to a QObject: dropped by Qt if it goes before delivery.
        QMetaObject::invokeMethod(pContext, [pSelf, pOwner, fn = std::move(fn)]() mutable {
            if (pSelf->IsHeld())
                fn(pOwner);
        }, Qt::QueuedConnection);
        return true;
    }
    void EndTask()
    {
        QMutexLocker lock(&m_mutex);
        if (--m_nRunning == 0 && std::exchange(m_bGivenUp, false))
            m_pPool->ReturnThread();
    }

    QMutex m_mutex;   // guards all below but m_bReleased; held across one post or callback
    Owner *m_pOwner;
    std::atomic<bool> m_bReleased{false};   // also read without the lock, on the owner's thread
    bool m_bHandedOver = false;
    CWorkerPool *m_pPool = nullptr;   // the pool of the tasks started
    int m_nRunning = 0;
    bool m_bGivenUp = false;          // a thread is lent until the running tasks have ended
};
