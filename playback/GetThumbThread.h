// The thumbnail worker the playlist owns: for each local file it is handed, it tests that the file
// exists, reads its size and whether it is encrypted, opens it on a playback port of its own,
// decodes the first picture into a 96 x 64 clip picture and reports what it learnt.
//
// Threads: the GUI thread queues and removes tasks; the worker takes them one at a time; the
// port's play thread runs the decode and file-end callbacks. The results cross to the GUI thread
// as values with Sig_UpdateThumbnail (queued: the receiver lives there).
#pragma once

#include "playback/PlayerTypes.h"

#include "engine/playback/include/Kestra.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <vector>

struct THUMB_TASK
{
    QString strFilePath;
    QString strDecryptKey;
};

// The queued tasks. Every operation holds the mutex for its whole work, every test of the list
// included, and takes no other lock. A path is queued at most once: queuing it again first removes
// the queued one.
class THUMB_TASK_LIST
{
public:
    // More tasks than the playlist has entries (200). Past it a new path is refused; a path that is
    // already queued is still moved.
    static constexpr int kMaxTasks = 256;

    bool PushBack(const THUMB_TASK &task);
    bool PushFront(const THUMB_TASK &task);
    bool TakeFirst(THUMB_TASK *pTask);
    // Waits until a task is queued or bStop is set; false when stopped.
    bool WaitTakeFirst(THUMB_TASK *pTask, const std::atomic<bool> &bStop);
    bool RemoveByPath(const QString &strPath);
    // Wakes WaitTakeFirst so that it sees a stop request.
    void Wake();

private:
    bool Push(const THUMB_TASK &task, bool bFront);

    QMutex m_mutex;   // guards m_dqTasks
    QWaitCondition m_waitTask;
    std::deque<THUMB_TASK> m_dqTasks;
};

class GetThumbThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kThumbWidth = 96;
    static constexpr int kThumbHeight = 64;
    // How long a file may take to give its first picture before it is reported without one.
    static constexpr int kFrameWaitMs = 2000;

    // Takes the worker's playback port; without one the thread, once started, ends at once.
    GetThumbThread();
    // Stops the loop, waits for the file in work to be done, then closes and frees the port.
    ~GetThumbThread() override;

    void Stop();
    // False for an empty path (or a full queue); the task goes to the back, or with
    // AddFileToHead to the front, replacing a queued task of the same path (compared exactly).
    bool AddFile(QString strPath, QString strKey);
    bool AddFileToHead(QString strPath, QString strKey);
    // False for an empty path; drops the queued task of that path.
    bool RemoveFile(QString strPath);

signals:
    // One per task, in queue order. The record's own Thumbnail stays null; the picture is null when
    // none could be made.
    void Sig_UpdateThumbnail(QString strFilePath, QImage imgThumbnail, Item_FileInfo stFileInfo);

protected:
    void run() override;

private:
    static void DecCallBack(int nPort, char *pBuf, int nSize, KESTRA_FRAME_INFO *pFrameInfo, void *pUser);
    static void FileEndCallBack(int nPort, void *pUser);

    Item_FileInfo ExamineFile(const THUMB_TASK &task, QImage *pImage);
    // False when the file does not open or play; true otherwise, with or without a picture.
    bool DecodeFirstPicture(const QString &strPath, bool bEncrypted, const QString &strKey, QImage *pImage);
    void HandOverKey(const QString &strKey);
    void WaitForPicture();
    // Decode thread: the first YV12 frame of the file into m_imgThumb.
    bool SeveDecData(const char *pBuf, int nSize, const KESTRA_FRAME_INFO *pFrameInfo);
    void EndAttempt();

    int m_lPort = -1;
    // The one attempt at a picture of the file in work is over (picture made or failed), or the
    // file ended. Written under m_mutexWait so that the worker's wait cannot miss it.
    std::atomic<bool> m_bFrameGot{false};
    // The decode callback should use the next YV12 frame; cleared by the first that it sees.
    std::atomic<bool> m_bWantFrame{false};
    std::vector<unsigned char> m_vecBmpBuf;
    std::vector<unsigned char> m_vecYuvBuf;
    // Written by the decode callback only; read by the worker after Kestra_Stop has returned.
    QImage m_imgThumb;
    std::atomic<bool> m_bStop{false};
    THUMB_TASK_LIST m_TaskList;
    QMutex m_mutexWait;               // only for m_waitWake: the picture wait
    QWaitCondition m_waitWake;
};
