#include "tools/CCutFileThread.h"

#include "tools/FileCutWidget.h"

CCutFileThread::CCutFileThread()
    : QThread(nullptr)
{
}

CCutFileThread::~CCutFileThread()
{
    // The panel has waited for the run before it lets its member go; a QThread destroyed while
    // running would abort the process, so wait here too in case an owner forgot.
    wait();
    m_pOwner = nullptr;
}

bool CCutFileThread::SetOwner(FileCutWidget *pOwner)
{
    if (!pOwner)
        return false;
    m_pOwner = pOwner;
    return true;
}

void CCutFileThread::run()
{
    if (m_pOwner)
        m_pOwner->CutFile();
}
