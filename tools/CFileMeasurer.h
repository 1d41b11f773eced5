// Measures the files a tool dialog lists (whether the playback library opens each, its length,
// its size) on a worker, never on the GUI thread: an open reads and probes the file, which takes
// a while for each recording and has no bound on a pipe or a network folder that stalls. The
// results come back queued, a few files at a time, in the order asked.
//
// How the merge and conversion dialogs use it:
//   m_pMeasurer = new CFileMeasurer(eSize, this);   // a child: its end drops what is still under way
//   connect(m_pMeasurer, &CFileMeasurer::Sig_Measured, this, &Dlg::On_FilesMeasured);
//   if (!m_pMeasurer->Measure(lstPaths))            // returns at once
//       ...                                         // no playback port free: nothing measured
//   m_pMeasurer->IsBusy()                           // a batch is still being measured
//
// GUI thread only. A worker still opening a file when its measurer goes ends on its own and
// frees its port; the program's end waits for such workers a while, not for ever.
#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>

#include <deque>
#include <memory>

template <class Owner>
class CWorkerLink;

struct MEASURED_FILE
{
    QString strPath;          // exactly as asked
    bool bOpened = false;     // the playback library opened it
    quint32 nTimeLen = 0;     // whole seconds as the library reports them; 0 when not opened
    qint64 llFileSize = 0;    // bytes; 0 when it cannot be told
};
Q_DECLARE_METATYPE(MEASURED_FILE)

class CFileMeasurer : public QObject
{
    Q_OBJECT
public:
    // How a file's size is told: from its directory entry, or only for a file that opens for reading.
    enum SizeRule { SizeOfEntry, SizeIfReadable };

    explicit CFileMeasurer(SizeRule eSize, QObject *pParent = nullptr);
    ~CFileMeasurer() override;

    // Each batch takes its port here, so the engine's tables exist before the workers' pool and
    // outlive it.
    bool Measure(const QStringList &lstPaths);
    bool IsBusy() const { return m_bRunning || !m_dqWaiting.empty(); }
    // Workers of every measurer still running (those let go of included).
    static int InFlight();
    // A batch that sends nothing back for this long (a file that never opens: a pipe, a network
    // folder that hangs) is given up: its files not yet told come back as not opened, and its
    // worker is left to finish. Tests shorten it.
    static constexpr int kBoundMs = 20000;
    static void SetBoundMs(int nMs);

signals:
    void Sig_Measured(QList<MEASURED_FILE> lstFiles);

private:
    struct Batch
    {
        QStringList lstPaths;
        int nPort = -1;
    };
    void StartNext();
    void On_ChunkDone(quint64 nBatchSerial, const QList<MEASURED_FILE> &lstFiles, bool bLast);
    void ArmBound();
    void GiveUpBatch(quint64 nBatchSerial);

    const SizeRule m_eSize;
    // The way back from the batch under way (or the last one).
    std::shared_ptr<CWorkerLink<CFileMeasurer>> m_pLink;
    std::deque<Batch> m_dqWaiting;
    bool m_bRunning = false;
    // The batch under way: its paths, how many have come back, and its serial (a bound armed for
    // an earlier chunk or batch does nothing).
    QStringList m_lstRunning;
    qsizetype m_nReturned = 0;
    quint64 m_nBatchSerial = 0;
};
