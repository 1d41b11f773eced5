// The process-wide holder of the clip library handle that merging uses (the clip panel holds a
// handle of its own). Made on first use, on the GUI thread, with its handle; it lives until the
// process ends. A handle that could not be made is not tried again: every call then fails.
//
// Threads: everything runs on the GUI thread except MergeFileInList, which the merge worker calls;
// while it blocks there, the GUI thread may call GetPercent and Stop. The dialog changes the list
// only while no merge runs (the library refuses list changes during a job anyway).
#pragma once

#include "engine/clipmerge/include/Clippra.h"

class CClippraSession
{
public:
    // Null only when the instance itself could not be made.
    static CClippraSession *GetInstance();

    bool ClearMergeList();
    // The dialog passes 0 and the file's length in milliseconds.
    bool AddToMergeList(const char *szPath, int nArg, int nDurationMs);
    // Blocks until the merged file is written, the merge failed or was stopped. *pnResult (when
    // given) receives the library's code, which tells a failure's reason.
    bool MergeFileInList(const char *szOutPath, int *pnResult = nullptr);
    bool GetPercent(int *pPercent);
    // After a merge that succeeded: pictures of the sources it could not keep.
    bool GetLostFrames(int *pnFrames);
    bool Stop();

    bool HasHandle() const { return m_hMerge != nullptr; }

private:
    CClippraSession();
    CClippraSession(const CClippraSession &) = delete;
    CClippraSession &operator=(const CClippraSession &) = delete;

    CLIPPRA_HANDLE m_hMerge = nullptr;
};
