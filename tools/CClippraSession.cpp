#include "tools/CClippraSession.h"

#include <new>

CClippraSession::CClippraSession()
    : m_hMerge(CLIPPRA_CreateHandle())
{
}

CClippraSession *CClippraSession::GetInstance()
{
    // Never destroyed: the library's own tables may already be gone when static objects are torn
    // down at exit, and the process end frees the handle anyway. The first call comes from the GUI
    // thread (the list is built before every start), so the worker only ever reads it.
    static CClippraSession *s_pInstance = new (std::nothrow) CClippraSession();
    return s_pInstance;
}

bool CClippraSession::ClearMergeList()
{
    return m_hMerge && CLIPPRA_ClearMergeList(m_hMerge) == CLIPPRA_OK;
}

bool CClippraSession::AddToMergeList(const char *szPath, int nArg, int nDurationMs)
{
    return m_hMerge && CLIPPRA_AddToMergeList(m_hMerge, szPath, nArg, nDurationMs) == CLIPPRA_OK;
}

bool CClippraSession::MergeFileInList(const char *szOutPath, int *pnResult)
{
    const int nResult = m_hMerge ? CLIPPRA_MergeFileInList(m_hMerge, szOutPath) : CLIPPRA_ERR_PARAM;
    if (pnResult)
        *pnResult = nResult;
    return nResult == CLIPPRA_OK;
}

bool CClippraSession::GetLostFrames(int *pnFrames)
{
    return m_hMerge && CLIPPRA_GetLostFrames(m_hMerge, pnFrames) == CLIPPRA_OK;
}

bool CClippraSession::GetPercent(int *pPercent)
{
    return m_hMerge && pPercent && CLIPPRA_GetPercent(m_hMerge, pPercent) == CLIPPRA_OK;
}

bool CClippraSession::Stop()
{
    return m_hMerge && CLIPPRA_Stop(m_hMerge) == CLIPPRA_OK;
}
