// The one conversion-library handle of the conversion dialog: start one source into one AVI with
// the dialog's fixed parameter block, poll its percentage, stop and release. The conversion runs
// on the library's own thread; every call here is made from the GUI thread.
//
// Interface for the conversion dialog (the only owner):
//   CTrevaloSession()                      no handle, finished
//   bool Start(szSrc, szDst)               paths as the file system's bytes (QFile::encodeName);
//                                          false when the output's file system lacks the space of
//                                          the source (no handle made) or any library call fails
//                                          (the handle is then still held: StopAndRelease frees it)
//   bool GetProgress(int *pPercent)        the library's percentage; false when the library reports
//                                          a failure (its code is then logged); 100 = complete
//   bool StopAndRelease()                  false without a handle; a complete output is kept, a
//                                          partial one is removed by the library
//   bool StopInBackground(pContext, fnDone) the same on a worker: a running conversion ends within
//                                          one picture, which can take a few hundred milliseconds;
//                                          the session is without a handle at once, and fnDone runs
//                                          queued on pContext's thread once the stop is complete
//                                          (not at all if the session is gone by then); false
//                                          without a handle
//   bool StartInBackground(baSrc, baDst, pContext, fnDone)
//                                          Start on a worker (the space test and the source's
//                                          open read the disk): false when a start is already
//                                          under way; fnDone(bStarted) runs queued on pContext's
//                                          thread; a refused start leaves no handle; a session
//                                          gone first stops what the start began
//   bool IsStarting() const                a start on a worker has not been taken yet
//   static int WorkersInFlight()           starts and stops still running on workers
//   bool IsStopping() const                a stop handed to a worker has not completed yet: its
//                                          partial output may still be there, so no start may
//                                          write into the same place meanwhile
//   void Release()                         frees the handle without the stop (owner's teardown)
//   bool IsFinished() const                no conversion runs
//   static bool HasEnoughSpace(src, dst)   size of src <= free bytes where dst will be written
// The owner runs Release before deleting it.
#pragma once

#include "engine/convert/include/Trevalo.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QObject;
template <class Owner>
class CWorkerLink;

class CTrevaloSession
{
public:
    CTrevaloSession();
    ~CTrevaloSession();
    CTrevaloSession(const CTrevaloSession &) = delete;
    CTrevaloSession &operator=(const CTrevaloSession &) = delete;

    bool Start(const char *szSrc, const char *szDst);
    bool StartInBackground(const QByteArray &baSrc, const QByteArray &baDst, QObject *pContext,
                           std::function<void(bool)> fnDone);
    bool IsStarting() const { return m_pStartJob != nullptr; }
    // Starts and stops still running on workers, of every session (those let go of included).
    static int WorkersInFlight();
    bool GetProgress(int *pPercent);
    bool StopAndRelease();
    bool StopInBackground(QObject *pContext, std::function<void()> fnDone);
    bool IsStopping() const { return m_pStopsPending->load() > 0; }
    void Release();
    bool IsFinished() const { return m_bFinished; }
    static bool HasEnoughSpace(QString strSrc, QString strDst);

    // The block handed to TREVALO_SetPara at every start (704 x 576, 25 fps, 1 Mbit/s MPEG-4
    // Part 2, 64 kbit/s stereo MP3, shape kept).
    static TREVALO_PARA DialogPara();

private:
    static bool StartHandle(const char *szSrc, const char *szDst, TREVALO_HANDLE *phConvert);
    bool TakeStart();

    TREVALO_HANDLE m_hConvert = nullptr;
    bool m_bFinished = true;
    // The way back from the workers, which may end after the session is gone.
    std::shared_ptr<CWorkerLink<CTrevaloSession>> m_pLink;
    struct StartJob;
    std::shared_ptr<StartJob> m_pStartJob;   // a start under way on a worker
    std::shared_ptr<std::atomic<int>> m_pStopsPending = std::make_shared<std::atomic<int>>(0);
};
