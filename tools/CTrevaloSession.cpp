#include "tools/CTrevaloSession.h"

#include "common/WorkerLink.h"
#include "playback/CPlayHelper.h"

#include <QDebug>
#include <QFile>
#include <QObject>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

void LogFail(const char *szMethod, const char *szCall, int nErr)
{
    char szBuf[256];
    std::snprintf(szBuf, sizeof szBuf, "CTrevaloSession::%s() %s Fail dwErr=%d", szMethod, szCall, nErr);
    qDebug("%s", szBuf);
}

// The program's end waits for the starting and stopping workers a while, not for ever. Made on
// first use, after the library's own tables (a start or a stop makes them first), so it is
// waited for before they go.
CWorkerPool &StopPool()
{
    static CWorkerPool s_pool(2, 10000);
    return s_pool;
}

} // namespace

TREVALO_PARA CTrevaloSession::DialogPara()
{
    // Built as 26 integers so that the block's layout, not the struct's field names, is what the
    // library receives.
    int32_t an[26] = {};
    an[0] = 704;
    an[1] = 576;
    an[2] = 25;
    an[3] = 1000000;
    an[8] = 64000;
    an[14] = 0;
    an[15] = 1;
    an[16] = 2;
    an[17] = 0;
    static_assert(sizeof an == sizeof(TREVALO_PARA));
    TREVALO_PARA para;
    std::memcpy(&para, an, sizeof para);
    return para;
}

bool CTrevaloSession::HasEnoughSpace(QString strSrc, QString strDst)
{
    quint64 nFree = 0;
    if (!CPlayHelper::GetDiskFreeSpace(strDst, &nFree))
        nFree = 0;
    quint64 nSize = 0;
    if (!CPlayHelper::GetFileSize(strSrc, &nSize))
        nSize = 0;
    return nSize <= nFree;
}

// Everything of a start after the space test, on a handle of its own: *phConvert holds the handle
// made, also when a later call refused (the caller frees it).
bool CTrevaloSession::StartHandle(const char *szSrc, const char *szDst, TREVALO_HANDLE *phConvert)
{
    TREVALO_Create(phConvert);
    if (!*phConvert) {
        LogFail("Start", "TREVALO_Create", 0);
        return false;
    }
    int nRet = TREVALO_Initial(*phConvert, szSrc, szDst);
    if (nRet != TREVALO_OK) {
        LogFail("Start", "TREVALO_Initial", nRet);
        return false;
    }
    const TREVALO_PARA para = DialogPara();
    nRet = TREVALO_SetPara(*phConvert, &para);
    if (nRet != TREVALO_OK) {
        LogFail("Start", "TREVALO_SetPara", nRet);
        return false;
    }
    nRet = TREVALO_Start(*phConvert);
    if (nRet != TREVALO_OK) {
        LogFail("Start", "TREVALO_Start", nRet);
        return false;
    }
    return true;
}

bool CTrevaloSession::Start(const char *szSrc, const char *szDst)
{
    if (!szSrc || !szDst)
        return false;
    if (!HasEnoughSpace(QFile::decodeName(szSrc), QFile::decodeName(szDst)))
        return false;
    // A handle left by a refused start is freed by the caller's StopAndRelease; one still held
    // here would be lost.
    if (m_hConvert)
        StopAndRelease();
    const bool bOk = StartHandle(szSrc, szDst, &m_hConvert);
    if (bOk)
        m_bFinished = false;
    return bOk;
}

bool CTrevaloSession::GetProgress(int *pPercent)
{
    if (!m_hConvert || !pPercent)
        return false;
    // Failures of the running conversion (write, disk full, a source that breaks off) come back
    // here as the call's result.
    const int nRet = TREVALO_GetConvertPerc(m_hConvert, pPercent);
    if (nRet != TREVALO_OK) {
        LogFail("GetProgress", "TREVALO_GetConvertPerc", nRet);
        return false;
    }
    if (*pPercent == 100)
        m_bFinished = true;
    return true;
}

bool CTrevaloSession::StopAndRelease()
{
    if (!m_hConvert)
        return false;
    // After completion the stop keeps the output; before it, the library removes the partial file.
    TREVALO_Stop(m_hConvert);
    TREVALO_Release(m_hConvert);
    m_hConvert = nullptr;
    m_bFinished = true;
    return true;
}

// A start on a worker: its handle and result go to the session with the link's hand-over (written
// before it, read after it). A session that goes first while the result is still queued stops the
// conversion; one gone before the result is posted leaves that to the worker.
struct CTrevaloSession::StartJob : CWorkerLink<CTrevaloSession>
{
    using CWorkerLink::CWorkerLink;
    TREVALO_HANDLE hConvert = nullptr;
    bool bOk = false;
};

CTrevaloSession::CTrevaloSession() : m_pLink(std::make_shared<CWorkerLink<CTrevaloSession>>(this)) {}

CTrevaloSession::~CTrevaloSession()
{
    m_pLink->Release();
    // A start whose result is still on its way: the conversion it began is stopped, not left to run.
    if (m_pStartJob && m_pStartJob->Release() && m_pStartJob->hConvert) {
        m_hConvert = std::exchange(m_pStartJob->hConvert, nullptr);
        StopInBackground(nullptr, {});
    }
}

bool CTrevaloSession::StopInBackground(QObject *pContext, std::function<void()> fnDone)
{
    if (!m_hConvert)
        return false;
    const TREVALO_HANDLE hConvert = std::exchange(m_hConvert, nullptr);
    m_bFinished = true;
    std::shared_ptr<std::atomic<int>> pStopsPending = m_pStopsPending;
    ++*pStopsPending;
    m_pLink->Start(StopPool(), 0, [pLink = m_pLink, hConvert, pStopsPending, pContext, fnDone = std::move(fnDone)] {
        // The library ends the run within a picture and removes its partial output.
        TREVALO_Stop(hConvert);
        TREVALO_Release(hConvert);
        --*pStopsPending;
        // The context is alive while the session is (the session goes before its owner).
        if (fnDone)
            pLink->PostTo(pContext, [fnDone](CTrevaloSession *) { fnDone(); });
    });
    return true;
}

bool CTrevaloSession::StartInBackground(const QByteArray &baSrc, const QByteArray &baDst, QObject *pContext,
                                        std::function<void(bool)> fnDone)
{
    if (m_pStartJob || baSrc.isEmpty() || baDst.isEmpty() || !pContext)
        return false;
    // A handle left by a refused start: its thread never ran, the release is at once.
    if (m_hConvert)
        StopAndRelease();
    auto pJob = std::make_shared<StartJob>(this);
    m_pStartJob = pJob;
    m_bFinished = false;
    pJob->Start(StopPool(), 0, [pJob, baSrc, baDst, pContext, fnDone = std::move(fnDone)] {
        TREVALO_HANDLE hConvert = nullptr;
        const bool bOk = HasEnoughSpace(QFile::decodeName(baSrc), QFile::decodeName(baDst))
                         && StartHandle(baSrc.constData(), baDst.constData(), &hConvert);
        if (!bOk && hConvert) {
            TREVALO_Release(hConvert);   // refused: its thread never ran
            hConvert = nullptr;
        }
        pJob->hConvert = hConvert;
        pJob->bOk = bOk;
        // The context is alive while the session is (the session goes before its owner).
        const bool bPosted = pJob->PostTo(pContext, [pJob, fnDone](CTrevaloSession *pSession) {
            if (pSession->m_pStartJob != pJob)
                return;
            const bool bStarted = pSession->TakeStart();
            if (fnDone)
                fnDone(bStarted);
        }, hConvert != nullptr);
        if (!bPosted && hConvert) {
            // Nobody wants it any more: the library removes the partial output.
            TREVALO_Stop(hConvert);
            TREVALO_Release(hConvert);
        }
    });
    return true;
}

int CTrevaloSession::WorkersInFlight()
{
    return StopPool().InFlight();
}

bool CTrevaloSession::TakeStart()
{
    std::shared_ptr<StartJob> pJob = std::move(m_pStartJob);
    pJob->Release();
    m_hConvert = std::exchange(pJob->hConvert, nullptr);
    m_bFinished = !pJob->bOk;
    return pJob->bOk;
}

void CTrevaloSession::Release()
{
    if (!m_hConvert)
        return;
    TREVALO_Release(m_hConvert);
    m_hConvert = nullptr;
}
