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
//   void Release()                         frees the handle without the stop (owner's teardown)
//   bool IsFinished() const                no conversion runs
//   static bool HasEnoughSpace(src, dst)   size of src <= free bytes where dst will be written
// The owner runs Release before deleting it.
#pragma once

#include "engine/convert/include/Trevalo.h"

#include <QString>

class CTrevaloSession
{
public:
    CTrevaloSession() = default;
    CTrevaloSession(const CTrevaloSession &) = delete;
    CTrevaloSession &operator=(const CTrevaloSession &) = delete;

    bool Start(const char *szSrc, const char *szDst);
    bool GetProgress(int *pPercent);
    bool StopAndRelease();
    void Release();
    bool IsFinished() const { return m_bFinished; }
    static bool HasEnoughSpace(QString strSrc, QString strDst);

    // The block handed to TREVALO_SetPara at every start (704 x 576, 25 fps, 1 Mbit/s MPEG-4
    // Part 2, 64 kbit/s stereo MP3, shape kept).
    static TREVALO_PARA DialogPara();

private:
    TREVALO_HANDLE m_hConvert = nullptr;
    bool m_bFinished = true;
};
