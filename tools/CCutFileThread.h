// The clip panel's worker: one run per cut, in which the panel's CutFile makes the one blocking
// call of the clip library. It has no signals of its own; CutFile reports through the panel's.
//
// The panel holds the worker as a member for its whole life, sets the owner before each start and
// waits for the run in its destructor, so a worker never outlives its panel.
#pragma once

#include <QThread>

class FileCutWidget;

class CCutFileThread : public QThread
{
public:
    CCutFileThread();
    ~CCutFileThread() override;

    // False for null.
    bool SetOwner(FileCutWidget *pOwner);

protected:
    void run() override;

private:
    FileCutWidget *m_pOwner = nullptr;
};
