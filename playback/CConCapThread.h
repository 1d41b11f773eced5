// Continuous capture: the frames that play windows copy on their display threads into a ring of
// their own, queued here and written to picture files by one worker thread shared by all windows.
//
// Memory: a queued node does not own its frame bytes; it points into the ring of the window that
// made it and holds that ring, so a ring lives as long as a node still needs it. A window reuses a
// region of its ring only after IsRegionBusy says no node lies there any more.
#pragma once

#include "engine/playback/include/Kestra.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <memory>

// The record of the display callback.
using DisplayFrameInfo = KESTRA_DISPLAY_INFO;

// A window's capture ring: frames copied back to back; the write offset belongs to the window's
// display thread alone.
struct CConCapRing
{
    explicit CConCapRing(int nBytes);
    std::unique_ptr<char[]> pBuf;
    int nSize = 0;
    int nPos = 0;
};
using ConCapRingPtr = std::shared_ptr<CConCapRing>;

// One queued frame.
struct ConCapNode
{
    DisplayFrameInfo stInfo{};   // pBuf points at the frame's copy in pRing
    ConCapRingPtr pRing;
    int nRingOffset = 0;
    QString strFileName;         // full path of the file to write
    int nPicType = 1;            // 0 BMP, 1 JPEG
    int nSubWndIndex = -1;
};

class CConCapList
{
public:
    // Frames queued for all windows together. Past it a new frame is refused (the window skips it
    // and tries a later one): the files already queued are written, the newest frame is dropped.
    static constexpr int kMaxNodes = 256;

    ~CConCapList();
    bool AddNode(ConCapNode *pNode);        // takes the node on success only; refused once closed
    void Close();                           // no node is added from here on
    bool GetFirstNode(ConCapNode **ppNode); // the node stays owned here until FinishNode
    void FinishNode();
    bool IsRegionBusy(const CConCapRing *pRing, int nOffset, int nLength);
    bool DelNodeByWndIndex(int nWndIndex);
    int Count();

private:
    QMutex m_mutex;   // guards the three members; held for one operation, never with another lock
    std::deque<ConCapNode *> m_dqNodes;
    ConCapNode *m_pCurNode = nullptr;
    bool m_bClosed = false;
};

class CConCapThread : public QThread
{
    Q_OBJECT
public:
    CConCapThread();
    ~CConCapThread() override;

    // Ends capture without losing a picture: no new frame is taken from here on, every frame
    // already queued is written (without the pacing of normal work), then the loop ends. The
    // owner waits for the thread afterwards; the wait is bounded by the queue (kMaxNodes).
    void Stop();
    bool AddConCapData(const DisplayFrameInfo *pInfo, const ConCapRingPtr &pRing, int nRingOffset,
                       QString strFileName, int nPicType, int nSubWndIndex);
    bool DelNodeByWndIndex(int nWndIndex);
    bool IsRegionBusy(const CConCapRing *pRing, int nOffset, int nLength);
    int QueuedCount();

signals:
    void Sig_ConCapPicFail(int nSubWndIndex);

protected:
    void run() override;

private:
    // Sleeps up to nMs; false when the stop flag is set.
    bool Pause(int nMs);
    bool WriteNode(const ConCapNode &node);
    void WriteAndFinish(ConCapNode *pNode);

    CConCapList m_list;
    std::atomic<bool> m_bStop{false};
    QMutex m_mutexWait;              // only for m_waitStop
    QWaitCondition m_waitStop;
};

// A path in strDir for strBaseName + strExt that names no existing file, created empty so that no
// other writer takes it: the name itself, else with "_1", "_2", ... before the extension. Empty
// when no file can be created there.
QString ReserveCaptureFile(const QString &strDir, const QString &strBaseName, const QString &strExt);
// "picture" followed by the local date and time to the millisecond.
QString CaptureBaseName();
