// The merge worker: one run per merge, one blocking CClippraSession::MergeFileInList into the
// output path, then SigMergeFinish(result) from the worker thread (delivered queued to the dialog
// on the GUI thread). The dialog makes one worker with its client area and starts it per merge;
// destroying the worker waits, without a time limit, for a running merge call to return.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>

class CClippraProThread : public QThread
{
    Q_OBJECT
public:
    CClippraProThread();
    ~CClippraProThread() override;

    void SetOutputPath(QString strPath);
    // The library's code of the last run (0 success); read after SigMergeFinish.
    int GetResult() const { return m_nResult.load(); }

signals:
    void SigMergeFinish(bool bState);

protected:
    void run() override;

private:
    QString m_strOutputPath;
    std::atomic<int> m_nResult{0};
};
