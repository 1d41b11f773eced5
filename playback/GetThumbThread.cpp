#include "playback/GetThumbThread.h"

#include "playback/CPlayHelper.h"
#include "playback/DownSample.h"

#include "engine/common/Encryption.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kYuvBufSize = 12288;
constexpr int kBmpBufSize = 30720;
constexpr int kThumbYuvSize = GetThumbThread::kThumbWidth * GetThumbThread::kThumbHeight * 3 / 2;

} // namespace

// ---- THUMB_TASK_LIST

bool THUMB_TASK_LIST::Push(const THUMB_TASK &task, bool bFront)
{
    QMutexLocker lock(&m_mutex);
    const auto it = std::find_if(m_dqTasks.begin(), m_dqTasks.end(),
                                 [&](const THUMB_TASK &t) { return t.strFilePath == task.strFilePath; });
    if (it != m_dqTasks.end())
        m_dqTasks.erase(it);
    else if (int(m_dqTasks.size()) >= kMaxTasks)
        return false;
    try {
        if (bFront)
            m_dqTasks.push_front(task);
        else
            m_dqTasks.push_back(task);
    } catch (...) {
        return false;
    }
    m_waitTask.wakeAll();
    return true;
}

bool THUMB_TASK_LIST::PushBack(const THUMB_TASK &task) { return Push(task, false); }

bool THUMB_TASK_LIST::PushFront(const THUMB_TASK &task) { return Push(task, true); }

bool THUMB_TASK_LIST::TakeFirst(THUMB_TASK *pTask)
{
    if (!pTask)
        return false;
    QMutexLocker lock(&m_mutex);
    if (m_dqTasks.empty())
        return false;
    *pTask = std::move(m_dqTasks.front());
    m_dqTasks.pop_front();
    return true;
}

bool THUMB_TASK_LIST::WaitTakeFirst(THUMB_TASK *pTask, const std::atomic<bool> &bStop)
{
    if (!pTask)
        return false;
    QMutexLocker lock(&m_mutex);
    while (m_dqTasks.empty() && !bStop.load())
        m_waitTask.wait(&m_mutex);
    if (bStop.load())
        return false;
    *pTask = std::move(m_dqTasks.front());
    m_dqTasks.pop_front();
    return true;
}

bool THUMB_TASK_LIST::RemoveByPath(const QString &strPath)
{
    QMutexLocker lock(&m_mutex);
    const auto it = std::find_if(m_dqTasks.begin(), m_dqTasks.end(),
                                 [&](const THUMB_TASK &t) { return t.strFilePath == strPath; });
    if (it == m_dqTasks.end())
        return false;
    m_dqTasks.erase(it);
    return true;
}

void THUMB_TASK_LIST::Wake()
{
    // Under the mutex: the waiter is either before its test of the stop flag or inside the wait.
    QMutexLocker lock(&m_mutex);
    m_waitTask.wakeAll();
}

// ---- GetThumbThread

GetThumbThread::GetThumbThread() : m_vecBmpBuf(kBmpBufSize), m_vecYuvBuf(kYuvBufSize)
{
    RegisterPlayerTypes();
    int nPort = -1;
    if (Kestra_GetPort(&nPort) == 1)
        m_lPort = nPort;
    else
        qDebug("GetThumbThread::GetThumbThread() Kestra_GetPort Fail GetLastError()=%u", Kestra_GetLastError(-1));
}

GetThumbThread::~GetThumbThread()
{
    Stop();
    wait();
    // The loop has ended: nothing uses the port any more, and no callback of it runs once
    // Kestra_FreePort returns (it closes what is open first).
    if (m_lPort != -1) {
        Kestra_CloseFile(m_lPort);
        Kestra_FreePort(m_lPort);
        m_lPort = -1;
    }
}

void GetThumbThread::Stop()
{
    m_bStop = true;
    {
        QMutexLocker lock(&m_mutexWait);
        m_waitWake.wakeAll();
    }
    m_TaskList.Wake();
}

bool GetThumbThread::AddFile(QString strPath, QString strKey)
{
    if (strPath.isEmpty())
        return false;
    return m_TaskList.PushBack(THUMB_TASK{strPath, strKey});
}

bool GetThumbThread::AddFileToHead(QString strPath, QString strKey)
{
    if (strPath.isEmpty())
        return false;
    return m_TaskList.PushFront(THUMB_TASK{strPath, strKey});
}

bool GetThumbThread::RemoveFile(QString strPath)
{
    if (strPath.isEmpty())
        return false;
    m_TaskList.RemoveByPath(strPath);
    return true;
}

void GetThumbThread::run()
{
    if (m_lPort == -1)
        return;
    qDebug("GetThumbThread Start");
    // The next task starts as soon as the last one is reported: a task waits for nothing but its
    // own first picture.
    THUMB_TASK task;
    while (!m_bStop.load()) {
        if (!m_TaskList.WaitTakeFirst(&task, m_bStop))
            break;
        QImage img;
        const Item_FileInfo stInfo = ExamineFile(task, &img);
        emit Sig_UpdateThumbnail(task.strFilePath, img, stInfo);
    }
    qDebug("GetThumbThread break");
    qDebug("GetThumbThread stop");
}

Item_FileInfo GetThumbThread::ExamineFile(const THUMB_TASK &task, QImage *pImage)
{
    bool bFailed = true;
    quint64 nSize = 0;
    bool bEncrypted = false;
    bool bExist = false;
    if (CPlayHelper::IsFileExist(task.strFilePath, &bExist) && bExist) {
        CPlayHelper::GetFileSize(task.strFilePath, &nSize);
        if (CPlayHelper::IsFileEncrypted(task.strFilePath, &bEncrypted))
            bFailed = !DecodeFirstPicture(task.strFilePath, bEncrypted, task.strDecryptKey, pImage);
    }
    Item_FileInfo stInfo;
    stInfo.Invalid = bFailed;
    stInfo.MediaType = bFailed ? MEDIA_TYPE_UNKNOWN : MEDIA_TYPE_FILE;
    stInfo.FilePath = task.strFilePath;
    stInfo.FileSize = nSize;
    stInfo.IsEncrypt = bEncrypted;
    stInfo.DecryptKey = task.strDecryptKey;
    stInfo.EncryptChecked = true;
    return stInfo;
}

bool GetThumbThread::DecodeFirstPicture(const QString &strPath, bool bEncrypted, const QString &strKey,
                                        QImage *pImage)
{
    Kestra_CloseFile(m_lPort);
    // A failed registration leaves the entry valid, only without a picture.
    if (Kestra_SetDecCallBackExMend(m_lPort, DecCallBack, nullptr, 0, this) != 1) {
        qDebug("GetThumbThread::run() Kestra_SetDecCallBackExMend Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
        return true;
    }
    if (Kestra_SetFileEndCallback(m_lPort, FileEndCallBack, this) != 1) {
        qDebug("GetThumbThread::run() Kestra_SetFileEndCallback Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
        return true;
    }
    if (bEncrypted && !strKey.isEmpty())
        HandOverKey(strKey);
    if (Kestra_OpenFile(m_lPort, QFile::encodeName(QDir::toNativeSeparators(strPath)).constData()) != 1) {
        qDebug("GetThumbThread::run() Kestra_OpenFile Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
        return false;
    }
    {
        QMutexLocker lock(&m_mutexWait);
        m_bFrameGot = false;
    }
    m_imgThumb = QImage();
    m_bWantFrame = true;
    // No render sink: the file is decoded, nothing is shown.
    const bool bPlaying = Kestra_Play(m_lPort, nullptr) == 1;
    if (bPlaying)
        WaitForPicture();
    else
        qDebug("GetThumbThread::run() Kestra_Play Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
    // After these return no callback of the port runs, so the picture may be read.
    Kestra_Stop(m_lPort);
    Kestra_CloseFile(m_lPort);
    m_bWantFrame = false;
    if (bPlaying && pImage)
        *pImage = std::move(m_imgThumb);
    m_imgThumb = QImage();
    return bPlaying;
}

void GetThumbThread::HandOverKey(const QString &strKey)
{
    // The play windows' one key rule (CPlayHelper::GetKeyBlock): the GB18030 bytes in a zero-filled
    // 16-byte block, a key whose bytes do not fit refused, never cut (two keys that differ past the
    // 16th byte would otherwise open each other's recordings). A refused key opens nothing here
    // either: the file then fails as it does in a play window.
    char byBlock[lumivue::kKeyBlockSize];
    std::memset(byBlock, 0, sizeof byBlock);
    if (!CPlayHelper::GetKeyBlock(strKey, byBlock))
        qDebug("GetThumbThread::HandOverKey() the key does not fit a key block; not handed over");
    else if (Kestra_SetSecretKey(m_lPort, 1, byBlock, 128) != 1)
        qDebug("GetThumbThread::run() Kestra_SetSecretKey Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
    // The key's block does not outlive the hand-over; it is never logged.
    lumivue::WipeBytes(byBlock, sizeof byBlock);
}

void GetThumbThread::WaitForPicture()
{
    const QDeadlineTimer tEnd(kFrameWaitMs);
    QMutexLocker lock(&m_mutexWait);
    while (!m_bFrameGot.load() && !m_bStop.load()) {
        if (!m_waitWake.wait(&m_mutexWait, tEnd))
            break;   // no picture within the wait: reported without one
    }
}

void GetThumbThread::EndAttempt()
{
    QMutexLocker lock(&m_mutexWait);
    m_bFrameGot = true;
    m_waitWake.wakeAll();
}

void GetThumbThread::DecCallBack(int nPort, char *pBuf, int nSize, KESTRA_FRAME_INFO *pFrameInfo, void *pUser)
{
    Q_UNUSED(nPort);
    auto *pThread = static_cast<GetThumbThread *>(pUser);
    if (pThread && pFrameInfo && pFrameInfo->nType == KESTRA_T_YV12)
        pThread->SeveDecData(pBuf, nSize, pFrameInfo);
}

void GetThumbThread::FileEndCallBack(int nPort, void *pUser)
{
    Q_UNUSED(nPort);
    if (auto *pThread = static_cast<GetThumbThread *>(pUser))
        pThread->EndAttempt();
}

bool GetThumbThread::SeveDecData(const char *pBuf, int nSize, const KESTRA_FRAME_INFO *pFrameInfo)
{
    // One attempt per file: the first frame decides, and the worker stops waiting either way.
    if (!m_bWantFrame.exchange(false))
        return false;
    bool bOk = false;
    const qint64 nNeed = qint64(pFrameInfo->nWidth) * pFrameInfo->nHeight * 3 / 2;
    if (pBuf && pFrameInfo->nWidth > 0 && pFrameInfo->nHeight > 0 && nSize >= nNeed) {
        DownSmpParam param;
        param.pSrc = reinterpret_cast<const unsigned char *>(pBuf);
        param.nSrcWidth = pFrameInfo->nWidth;
        param.nSrcHeight = pFrameInfo->nHeight;
        param.pDst = m_vecYuvBuf.data();
        param.nDstWidth = kThumbWidth;
        param.nDstHeight = kThumbHeight;
        if (CORVDS_DownSmpOneFrame(&param) != CORVDS_OK) {
            qDebug("GetThumbThread::SeveDecData() CORVDS_DownSmpOneFrame fail");
        } else {
            int nBmpLen = 0;
            if (Kestra_ConvertToBmp(reinterpret_cast<const char *>(m_vecYuvBuf.data()), kThumbYuvSize, kThumbWidth,
                                    kThumbHeight, KESTRA_T_YV12, m_vecBmpBuf.data(), int(m_vecBmpBuf.size()),
                                    &nBmpLen) == 1 &&
                nBmpLen > 0) {
                bOk = m_imgThumb.loadFromData(m_vecBmpBuf.data(), nBmpLen, "BMP");
            } else {
                qDebug("GetThumbThread::SeveDecData() Kestra_ConvertToBmp Fail GetLastError()=%u",
                       Kestra_GetLastError(-1));
            }
        }
    }
    EndAttempt();
    return bOk;
}
