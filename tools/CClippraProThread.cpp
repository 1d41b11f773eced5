/*
 * Does one blocking merge per start, into the path set beforehand. Each way out of run stores the
 * library's code before it emits, so a slot on SigMergeFinish reads this run's code, even when no
 * session could be made.
 */
#include "tools/CClippraProThread.h"

#include "tools/CClippraSession.h"

#include <QDir>
#include <QFile>

CClippraProThread::CClippraProThread()
    : QThread(nullptr)
{
}

CClippraProThread::~CClippraProThread()
{
    wait();
}

void CClippraProThread::SetOutputPath(QString strPath)
{
    m_strOutputPath = std::move(strPath);
}

void CClippraProThread::run()
{
    CClippraSession *pSession = CClippraSession::GetInstance();
    if (!pSession) {
        m_nResult = CLIPPRA_ERR_MEMORY;
        emit SigMergeFinish(false);
        return;
    }
    int nResult = CLIPPRA_ERR_PARAM;
    const bool bOk = pSession->MergeFileInList(QFile::encodeName(QDir::toNativeSeparators(m_strOutputPath)).constData(),
                                               &nResult);
    m_nResult = nResult;
    emit SigMergeFinish(bOk);
}
