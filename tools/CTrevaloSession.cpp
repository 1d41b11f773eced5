#include "tools/CTrevaloSession.h"

#include "playback/CPlayHelper.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThreadPool>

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

// The program's end waits for the stopping workers a while, not for ever. Made on first use, after
// the library's own tables (a stop follows a start), so it is waited for before they go.
QThreadPool &StopPool()
{
    static QThreadPool *s_pPool = [] {
        auto *pPool = new QThreadPool;
        pPool->setMaxThreadCount(2);
        pPool->setExpiryTimeout(10000);
        return pPool;
    }();
    static struct ExitWait {
        ~ExitWait() { s_pPool->waitForDone(10000); }
    } s_exitWait;
    return *s_pPool;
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
    TREVALO_Create(&m_hConvert);
    if (!m_hConvert) {
        LogFail("Start", "TREVALO_Create", 0);
        return false;
    }
    int nRet = TREVALO_Initial(m_hConvert, szSrc, szDst);
    if (nRet != TREVALO_OK) {
        LogFail("Start", "TREVALO_Initial", nRet);
        return false;
    }
    const TREVALO_PARA para = DialogPara();
    nRet = TREVALO_SetPara(m_hConvert, &para);
    if (nRet != TREVALO_OK) {
        LogFail("Start", "TREVALO_SetPara", nRet);
        return false;
    }
    nRet = TREVALO_Start(m_hConvert);
    if (nRet != TREVALO_OK) {
        LogFail("Start", "TREVALO_Start", nRet);
        return false;
    }
    m_bFinished = false;
    return true;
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

// What a stopping worker shares with the session: the session lets go of it (pContext null) when
// it goes, after which nothing of that worker reaches its owner.
struct CTrevaloSession::StopLink
{
    QMutex mutex;   // guards pContext
    QObject *pContext = nullptr;
};

CTrevaloSession::CTrevaloSession() : m_pStopLink(std::make_shared<StopLink>()) {}

CTrevaloSession::~CTrevaloSession()
{
    QMutexLocker lock(&m_pStopLink->mutex);
    m_pStopLink->pContext = nullptr;
}

bool CTrevaloSession::StopInBackground(QObject *pContext, std::function<void()> fnDone)
{
    if (!m_hConvert)
        return false;
    const TREVALO_HANDLE hConvert = std::exchange(m_hConvert, nullptr);
    m_bFinished = true;
    {
        QMutexLocker lock(&m_pStopLink->mutex);
        m_pStopLink->pContext = pContext;
    }
    std::shared_ptr<StopLink> pLink = m_pStopLink;
    std::shared_ptr<std::atomic<int>> pStopsPending = m_pStopsPending;
    ++*pStopsPending;
    StopPool().start([hConvert, pLink, pStopsPending, fnDone = std::move(fnDone)] {
        // The library ends the run within a picture and removes its partial output.
        TREVALO_Stop(hConvert);
        TREVALO_Release(hConvert);
        --*pStopsPending;
        QMutexLocker lock(&pLink->mutex);
        // The context is alive while the session holds the link (the session goes before its
        // owner): the call is queued to it, and dropped by Qt if it goes before delivery.
        if (pLink->pContext && fnDone)
            QMetaObject::invokeMethod(pLink->pContext, fnDone, Qt::QueuedConnection);
    });
    return true;
}

void CTrevaloSession::Release()
{
    if (!m_hConvert)
        return;
    TREVALO_Release(m_hConvert);
    m_hConvert = nullptr;
}
