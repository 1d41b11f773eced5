#include "tools/CFileMeasurer.h"

#include "common/WorkerLink.h"
#include "engine/playback/include/Kestra.h"
#include "playback/CPlayHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

// The program's end waits for the measuring workers a while but not for ever: an open stuck in
// the file system (a pipe, a network folder that is gone) must not keep the process alive.
// Made on first use, after the engine's own tables (a batch's port is taken first), so it is
// waited for before they go.
CWorkerPool &MeasurePool()
{
    static CWorkerPool s_pool(4, 10000);
    return s_pool;
}

// A few rows at a time: the receiver builds each file's row widgets on the GUI thread, which for
// a hundred files at once would hold it for a few hundred milliseconds.
constexpr int kChunkFiles = 8;

MEASURED_FILE MeasureOnPort(int nPort, const QString &strPath, CFileMeasurer::SizeRule eSize)
{
    MEASURED_FILE file;
    file.strPath = strPath;
    // The libraries take paths as the platform names files (UTF-8 bytes here).
    const QByteArray baPath = QFile::encodeName(QDir::toNativeSeparators(strPath));
    // Only a regular file is read (a pipe or a device would hold the batch for ever).
    if (!CPlayHelper::IsRecordingPath(baPath))
        return file;
    file.bOpened = Kestra_OpenFile(nPort, baPath.constData()) == 1;
    if (file.bOpened)
        file.nTimeLen = Kestra_GetFileTime(nPort);
    Kestra_CloseFile(nPort);
    if (eSize == CFileMeasurer::SizeOfEntry) {
        file.llFileSize = std::max<qint64>(0, QFileInfo(strPath).size());
    } else {
        quint64 nSize = 0;
        file.llFileSize = CPlayHelper::GetFileSize(strPath, &nSize) ? qint64(nSize) : 0;
    }
    return file;
}

} // namespace

namespace {
std::atomic<int> s_nBoundMs{CFileMeasurer::kBoundMs};
} // namespace

void CFileMeasurer::SetBoundMs(int nMs)
{
    s_nBoundMs = nMs > 0 ? nMs : kBoundMs;
}

CFileMeasurer::CFileMeasurer(SizeRule eSize, QObject *pParent) : QObject(pParent), m_eSize(eSize)
{
    static const int s_nType = qRegisterMetaType<QList<MEASURED_FILE>>();
    Q_UNUSED(s_nType);
}

CFileMeasurer::~CFileMeasurer()
{
    if (m_pLink)
        m_pLink->Release();
    // Batches not started hold their ports; the one under way frees its own.
    for (const Batch &batch : m_dqWaiting)
        Kestra_FreePort(batch.nPort);
}

int CFileMeasurer::InFlight()
{
    return MeasurePool().InFlight();
}

bool CFileMeasurer::Measure(const QStringList &lstPaths)
{
    if (lstPaths.isEmpty())
        return true;
    Batch batch;
    batch.lstPaths = lstPaths;
    if (Kestra_GetPort(&batch.nPort) != 1)
        return false;
    m_dqWaiting.push_back(std::move(batch));
    if (!m_bRunning)
        StartNext();
    return true;
}

void CFileMeasurer::StartNext()
{
    if (m_dqWaiting.empty())
        return;
    const Batch batch = std::move(m_dqWaiting.front());
    m_dqWaiting.pop_front();
    m_bRunning = true;
    // A link of its own: a batch given up is let go of alone. The one before has told all it had.
    if (m_pLink)
        m_pLink->Release();
    m_pLink = std::make_shared<CWorkerLink<CFileMeasurer>>(this);
    const SizeRule eSize = m_eSize;
    const quint64 nSerial = ++m_nBatchSerial;
    m_pLink->Start(MeasurePool(), 0, [pLink = m_pLink, batch, eSize, nSerial] {
        QList<MEASURED_FILE> lstChunk;
        // A measurer gone or a batch given up: the rest is not measured.
        for (qsizetype i = 0; i < batch.lstPaths.size() && pLink->IsHeld(); ++i) {
            lstChunk << MeasureOnPort(batch.nPort, batch.lstPaths[i], eSize);
            const bool bLast = i + 1 == batch.lstPaths.size();
            if (!bLast && lstChunk.size() < kChunkFiles)
                continue;
            pLink->Post([nSerial, lstChunk, bLast](CFileMeasurer *pOwner) { pOwner->On_ChunkDone(nSerial, lstChunk, bLast); });
            lstChunk.clear();
        }
        Kestra_FreePort(batch.nPort);
    });
    m_lstRunning = batch.lstPaths;
    m_nReturned = 0;
    ArmBound();
}

void CFileMeasurer::ArmBound()
{
    const quint64 nSerial = m_nBatchSerial;
    const qsizetype nReturned = m_nReturned;
    // Bound to the measurer: dropped with it.
    QTimer::singleShot(s_nBoundMs.load(), this, [this, nSerial, nReturned] {
        if (m_bRunning && m_nBatchSerial == nSerial && m_nReturned == nReturned)
            GiveUpBatch(nSerial);
    });
}

void CFileMeasurer::GiveUpBatch(quint64 nBatchSerial)
{
    // The stuck worker keeps its thread (and frees its port) until its open returns; the next
    // batches do not wait behind it.
    m_pLink->GiveUp();
    m_pLink->Release();
    m_pLink.reset();
    qDebug("CFileMeasurer::GiveUpBatch() nothing back after %d ms: %d file(s) left unmeasured", s_nBoundMs.load(),
           int(m_lstRunning.size() - m_nReturned));
    Q_UNUSED(nBatchSerial);
    // The worker measures its files in order: the one it is stuck on is not opened, and those
    // after it are measured anew by a worker of their own, first in line.
    QList<MEASURED_FILE> lstRest;
    const qsizetype nStuck = m_nReturned;
    Batch rest;
    rest.lstPaths = m_lstRunning.mid(nStuck + 1);
    if (!rest.lstPaths.isEmpty() && Kestra_GetPort(&rest.nPort) != 1)
        rest.nPort = -1;
    for (qsizetype i = nStuck; i < m_lstRunning.size(); ++i) {
        if (i > nStuck && rest.nPort != -1)
            break;
        MEASURED_FILE file;
        file.strPath = m_lstRunning.at(i);
        lstRest << file;
    }
    if (rest.nPort != -1)
        m_dqWaiting.push_front(std::move(rest));
    // A chunk the stuck worker posted just before is that batch's, which has ended here.
    ++m_nBatchSerial;
    m_bRunning = false;
    StartNext();
    emit Sig_Measured(lstRest);
}

void CFileMeasurer::On_ChunkDone(quint64 nBatchSerial, const QList<MEASURED_FILE> &lstFiles, bool bLast)
{
    if (nBatchSerial != m_nBatchSerial)
        return;
    m_nReturned += lstFiles.size();
    if (!bLast)
        ArmBound();
    if (bLast) {
        m_bRunning = false;
        // The next batch starts before the receiver sees this one: IsBusy stays true in between.
        StartNext();
    }
    emit Sig_Measured(lstFiles);
}
