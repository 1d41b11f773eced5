/*
 * Saves captured video frames as BMP or JPEG files on a worker thread, so the threads that deliver
 * frames don't wait for the disk. AddConCapData wraps a frame's description and a reference to its
 * ring in a node and queues it; run takes one node at a time, writes it and finishes it. The
 * pixels are not copied here, so whoever fills a ring has to ask IsRegionBusy before reusing a
 * region. The list's mutex guards the queue and the node being written, and a second mutex serves
 * only the worker's sleep. Stop closes the queue first, then wakes the worker, which writes what
 * is left and ends.
 */
#include "playback/CConCapThread.h"

#include "playback/CPlayHelper.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <new>

// A failed allocation doesn't throw: it leaves pBuf null and nSize 0. nSize is computed from pBuf,
// so the class must declare pBuf before it.
CConCapRing::CConCapRing(int nBytes) : pBuf(new (std::nothrow) char[size_t(nBytes > 0 ? nBytes : 0)]), nSize(pBuf ? nBytes : 0) {}

QString CaptureBaseName()
{
    // The clock is read once, so date and time agree even at midnight. 5 March 2014, 08:07:06.009
    // local time gives picture20140305_080706009.
    const QDateTime dt = QDateTime::currentDateTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    return QString::asprintf("picture%04d%02d%02d_%02d%02d%02d%03d", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second(), t.msec());
}

// Returns the path of a new, empty file that holds the name until the picture is written. For base
// "a" and ".bmp" it tries a.bmp, a_1.bmp and so on up to a_999.bmp, and returns an empty string if
// all are taken.
QString ReserveCaptureFile(const QString &strDir, const QString &strBaseName, const QString &strExt)
{
    // Pictures made within one millisecond share a name; a later one never replaces an earlier one.
    constexpr int kMaxSuffix = 999;
    for (int i = 0; i <= kMaxSuffix; ++i) {
        const QString strName = i == 0 ? strBaseName + strExt : QString("%1_%2%3").arg(strBaseName).arg(i).arg(strExt);
        const QString strPath = CPlayHelper::JoinPath(strDir, strName);
        if (strPath.isEmpty())
            return QString();
        QFile file(strPath);
        // NewOnly checks and creates in one step, so two writers can't both get the same name.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return strPath;
        if (!file.exists())
            return QString();   // not a name clash: the folder cannot take files
    }
    return QString();
}

// ---- CConCapList

CConCapList::~CConCapList()
{
    QMutexLocker lock(&m_mutex);
    for (ConCapNode *p : m_dqNodes)
        delete p;
    m_dqNodes.clear();
    delete m_pCurNode;
    m_pCurNode = nullptr;
}

// The list owns the node only when this returns true. After false, for a closed or full list or a
// failed allocation, the caller still has to delete it.
bool CConCapList::AddNode(ConCapNode *pNode)
{
    if (!pNode)
        return false;
    QMutexLocker lock(&m_mutex);
    if (m_bClosed || int(m_dqNodes.size()) >= kMaxNodes)
        return false;
    try {
        m_dqNodes.push_back(pNode);
    } catch (...) {
        return false;
    }
    return true;
}

void CConCapList::Close()
{
    QMutexLocker lock(&m_mutex);
    m_bClosed = true;
}

// The list keeps ownership of the node it hands out, as m_pCurNode, so IsRegionBusy and Count
// still see it. The pointer is valid until FinishNode or the next call here, which allows just one
// taker at a time.
bool CConCapList::GetFirstNode(ConCapNode **ppNode)
{
    if (!ppNode)
        return false;
    QMutexLocker lock(&m_mutex);
    if (m_dqNodes.empty())
        return false;
    delete m_pCurNode;   // a node not finished by its taker
    m_pCurNode = m_dqNodes.front();
    m_dqNodes.pop_front();
    *ppNode = m_pCurNode;
    return true;
}

void CConCapList::FinishNode()
{
    ConCapNode *pDone = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        pDone = std::exchange(m_pCurNode, nullptr);
    }
    delete pDone;   // may free a ring: outside the lock
}

// Ranges are half-open. A picture at offset 100 with 50 bytes covers 100 to 149, so a request at
// 150 is free and one at 149 is busy. The node being written counts too, because its pixels are
// still being read.
bool CConCapList::IsRegionBusy(const CConCapRing *pRing, int nOffset, int nLength)
{
    const auto Overlaps = [&](const ConCapNode *p) {
        return p && p->pRing.get() == pRing && p->nRingOffset < nOffset + nLength &&
               nOffset < p->nRingOffset + p->stInfo.nBufLen;
    };
    QMutexLocker lock(&m_mutex);
    if (Overlaps(m_pCurNode))
        return true;
    for (const ConCapNode *p : m_dqNodes)
        if (Overlaps(p))
            return true;
    return false;
}

// Drops only waiting pictures; one already taken by the worker is still written. The result is
// true even when nothing matched.
bool CConCapList::DelNodeByWndIndex(int nWndIndex)
{
    std::deque<ConCapNode *> dqGone;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_dqNodes.begin(); it != m_dqNodes.end();) {
            if ((*it)->nSubWndIndex == nWndIndex) {
                dqGone.push_back(*it);
                it = m_dqNodes.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (ConCapNode *p : dqGone) {
        qDebug() << "CConCapList::DelNodeByWndIndex nWndIndex=" << nWndIndex;
        delete p;
    }
    return true;
}

int CConCapList::Count()
{
    QMutexLocker lock(&m_mutex);
    return int(m_dqNodes.size()) + (m_pCurNode ? 1 : 0);
}

// ---- CConCapThread

CConCapThread::CConCapThread() : QThread(nullptr) {}

CConCapThread::~CConCapThread()
{
    // wait() returns only after run has written the remaining queue, so m_list outlives its user.
    // If the thread was never started, the list's destructor frees the nodes unwritten.
    Stop();
    wait();
}

void CConCapThread::Stop()
{
    // Closed under the list's lock: a display thread's frame is either in the queue before the
    // final pass below reads it, or refused.
    m_list.Close();
    m_bStop = true;
    // Pause tests m_bStop and starts waiting under this mutex, so the wake-up can't slip in
    // between the test and the wait.
    QMutexLocker lock(&m_mutexWait);
    m_waitStop.wakeAll();
}

bool CConCapThread::AddConCapData(const DisplayFrameInfo *pInfo, const ConCapRingPtr &pRing, int nRingOffset,
                                  QString strFileName, int nPicType, int nSubWndIndex)
{
    if (!pInfo)
        return false;
    ConCapNode *pNode = nullptr;
    try {
        pNode = new ConCapNode;
        pNode->stInfo = *pInfo;
        pNode->pRing = pRing;
        pNode->nRingOffset = nRingOffset;
        pNode->strFileName = std::move(strFileName);
        pNode->nPicType = nPicType;
        pNode->nSubWndIndex = nSubWndIndex;
    } catch (...) {
        delete pNode;
        return false;
    }
    // A refused node was never taken over by the list, so it is freed here, which also releases
    // its reference to the ring.
    if (!m_list.AddNode(pNode)) {
        delete pNode;
        return false;
    }
    return true;
}

bool CConCapThread::DelNodeByWndIndex(int nWndIndex)
{
    return m_list.DelNodeByWndIndex(nWndIndex);
}

bool CConCapThread::IsRegionBusy(const CConCapRing *pRing, int nOffset, int nLength)
{
    return m_list.IsRegionBusy(pRing, nOffset, nLength);
}

int CConCapThread::QueuedCount()
{
    return m_list.Count();
}

// Sleeps up to nMs, or less if Stop wakes it, and returns false once stopping.
bool CConCapThread::Pause(int nMs)
{
    QMutexLocker lock(&m_mutexWait);
    if (!m_bStop)
        m_waitStop.wait(&m_mutexWait, nMs);
    return !m_bStop;
}

bool CConCapThread::WriteNode(const ConCapNode &node)
{
    const QFileInfo fi(node.strFileName);
    // Only the last suffix is split off, so a clash number lands before it: "x.y.jpg" becomes
    // "x.y_1.jpg".
    QString strExt = fi.completeSuffix().isEmpty() ? QString() : "." + fi.suffix();
    QString strBase = fi.fileName().left(fi.fileName().size() - strExt.size());
    const QString strPath = ReserveCaptureFile(fi.path(), strBase, strExt);
    if (strPath.isEmpty())
        return false;
    const QByteArray baPath = QFile::encodeName(strPath);
    const DisplayFrameInfo &st = node.stInfo;
    int nResult = 0;
    if (node.nPicType == 0) {
        nResult = Kestra_ConvertToBmpFile(st.pBuf, st.nBufLen, st.nWidth, st.nHeight, st.nType, baPath.constData());
        if (nResult == 0)
            qDebug() << "CConCapThread Kestra_ConvertToBmpFile fail";
    } else {
        nResult = Kestra_ConvertToJpegFile(st.pBuf, st.nBufLen, st.nWidth, st.nHeight, st.nType, baPath.constData());
    }
    if (nResult == 0)
        QFile::remove(strPath);   // the reserved name, or what a failed write left of it
    return nResult != 0;
}

void CConCapThread::WriteAndFinish(ConCapNode *pNode)
{
    const DisplayFrameInfo &st = pNode->stInfo;
    // YV12 holds a full luma plane and two quarter-size chroma planes, 3/2 bytes per pixel: 640 x
    // 480 needs exactly 460800. The product is taken in 64 bits so that large sizes can't
    // overflow. A node failing these checks is dropped without a signal.
    const bool bValid = st.pBuf && st.nBufLen >= 1 && st.nWidth >= 1 && st.nHeight >= 1 && st.nType == KESTRA_T_YV12 &&
                        qint64(st.nBufLen) == qint64(st.nWidth) * st.nHeight * 3 / 2 && !pNode->strFileName.isEmpty() &&
                        (pNode->nPicType == 0 || pNode->nPicType == 1);
    if (bValid && !WriteNode(*pNode))
        emit Sig_ConCapPicFail(pNode->nSubWndIndex);
    // Frees pNode, so the signal above must read the window index first.
    m_list.FinishNode();
}

void CConCapThread::run()
{
    qDebug() << "CConCapThread Start";
    // At most one file per 50 ms, so capture never starves the disk the recordings are read from;
    // an idle worker looks for work about once a second.
    while (Pause(50)) {
        ConCapNode *pNode = nullptr;
        if (!m_list.GetFirstNode(&pNode)) {
            // The result can be ignored, since the loop condition checks for a stop again.
            Pause(1000);
            continue;
        }
        WriteAndFinish(pNode);
    }
    // Stopped: the queue is closed, and every picture the user was told is being taken is
    // written before the thread ends.
    const int nLeft = m_list.Count();
    ConCapNode *pNode = nullptr;
    // There is no pause between files here, and the loop ends because the closed list takes no new
    // nodes.
    while (m_list.GetFirstNode(&pNode))
        WriteAndFinish(pNode);
    qDebug() << "CConCapThread stop, queued pictures written:" << nLeft;
}
