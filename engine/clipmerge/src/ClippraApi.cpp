// The CLIPPRA_ calls. A handle is a key into a table of shared objects, so a call on a handle
// that was never made or is already destroyed is refused instead of touching freed memory, and a
// handle destroyed from one thread while another blocks in it lives until that call returns.
#include "engine/clipmerge/include/Clippra.h"

#include "engine/clipmerge/src/Clip.h"
#include "engine/clipmerge/src/Merge.h"

#include <condition_variable>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

using mediawork::Outcome;

struct ClipHandle
{
    std::mutex mutex;                  // guards bRunning and vecMerge; never held during a job
    std::condition_variable cvIdle;
    bool bRunning = false;
    std::vector<clippra::MergeEntry> vecMerge;
    mediawork::JobControl ctl;         // atomics: read and set without the mutex
};

std::mutex g_tableMutex;
std::map<CLIPPRA_HANDLE, std::shared_ptr<ClipHandle>> g_table;
uintptr_t g_nNextKey = 0x1000;

std::shared_ptr<ClipHandle> Find(CLIPPRA_HANDLE h)
{
    std::lock_guard lock(g_tableMutex);
    const auto it = g_table.find(h);
    return it == g_table.end() ? nullptr : it->second;
}

int Code(Outcome e)
{
    switch (e) {
    case Outcome::Ok: return CLIPPRA_OK;
    case Outcome::Param: return CLIPPRA_ERR_PARAM;
    case Outcome::OpenSource: return CLIPPRA_ERR_OPEN_SOURCE;
    case Outcome::Format: return CLIPPRA_ERR_FORMAT;
    case Outcome::Range: return CLIPPRA_ERR_RANGE;
    case Outcome::Read: return CLIPPRA_ERR_READ;
    case Outcome::Write: return CLIPPRA_ERR_WRITE;
    case Outcome::DiskFull: return CLIPPRA_ERR_DISK_FULL;
    case Outcome::Stopped: return CLIPPRA_ERR_STOPPED;
    case Outcome::Encode: return CLIPPRA_ERR_ENCODE;
    case Outcome::Memory: return CLIPPRA_ERR_MEMORY;
    case Outcome::SameFile: return CLIPPRA_ERR_SAME_FILE;
    }
    return CLIPPRA_ERR_PARAM;
}

// Runs one blocking job on the handle: refused while another runs; the percentage starts at 0
// and reaches 100 only when the job's output is in place.
template <typename Job>
int RunJob(const std::shared_ptr<ClipHandle> &p, Job job)
{
    {
        std::lock_guard lock(p->mutex);
        if (p->bRunning)
            return CLIPPRA_ERR_BUSY;
        p->bRunning = true;
        p->ctl.bCancel = false;
        p->ctl.nPercent = 0;
        p->ctl.nLostFrames = 0;
    }
    Outcome eOut = Outcome::Memory;
    try {
        eOut = job();
    } catch (const std::bad_alloc &) {
        eOut = Outcome::Memory;
    }
    // A stop can cut the source's opening or a read short, which the job then meets as a read or
    // format error; the caller asked for the stop, so that is what it is told.
    if (eOut != Outcome::Ok && p->ctl.Cancelled())
        eOut = Outcome::Stopped;
    if (eOut == Outcome::Ok)
        p->ctl.nPercent = 100;
    {
        std::lock_guard lock(p->mutex);
        p->bRunning = false;
        p->ctl.bCancel = false;
        p->cvIdle.notify_all();
    }
    return Code(eOut);
}

bool Empty(const char *sz) { return !sz || !*sz; }

} // namespace

extern "C" {

CLIPPRA_HANDLE CLIPPRA_CreateHandle(void)
{
    try {
        auto p = std::make_shared<ClipHandle>();
        std::lock_guard lock(g_tableMutex);
        auto h = reinterpret_cast<CLIPPRA_HANDLE>(g_nNextKey);
        g_nNextKey += 0x10;
        g_table.emplace(h, std::move(p));
        return h;
    } catch (...) {
        return nullptr;
    }
}

int CLIPPRA_DestroyHandle(CLIPPRA_HANDLE hHandle)
{
    std::shared_ptr<ClipHandle> p;
    {
        std::lock_guard lock(g_tableMutex);
        const auto it = g_table.find(hHandle);
        if (it == g_table.end())
            return CLIPPRA_ERR_PARAM;
        p = std::move(it->second);
        g_table.erase(it);
    }
    std::unique_lock lock(p->mutex);
    if (p->bRunning)
        p->ctl.bCancel = true;
    p->cvIdle.wait(lock, [&] { return !p->bRunning; });
    return CLIPPRA_OK;
}

int CLIPPRA_Clip(CLIPPRA_HANDLE hHandle, const char *szSrcPath, int nBeginMs, int nEndMs, const char *szDstPath)
{
    const auto p = Find(hHandle);
    if (!p || Empty(szSrcPath) || Empty(szDstPath) || nBeginMs < 0 || nEndMs <= nBeginMs)
        return CLIPPRA_ERR_PARAM;
    const std::string strSrc(szSrcPath), strDst(szDstPath);
    return RunJob(p, [&] { return clippra::RunClip(strSrc, nBeginMs, nEndMs, strDst, p->ctl); });
}

int CLIPPRA_ClearMergeList(CLIPPRA_HANDLE hHandle)
{
    const auto p = Find(hHandle);
    if (!p)
        return CLIPPRA_ERR_PARAM;
    std::lock_guard lock(p->mutex);
    if (p->bRunning)
        return CLIPPRA_ERR_BUSY;
    p->vecMerge.clear();
    return CLIPPRA_OK;
}

int CLIPPRA_AddToMergeList(CLIPPRA_HANDLE hHandle, const char *szPath, int nReserved, int nLengthMs)
{
    (void)nReserved;
    const auto p = Find(hHandle);
    if (!p || Empty(szPath) || nLengthMs < 0)
        return CLIPPRA_ERR_PARAM;
    // Only what is cheap to know here: the file is there and readable. Whether it is media is
    // learnt by the merge, which fails with that file's code.
    if (FILE *pFile = std::fopen(szPath, "rb"))
        std::fclose(pFile);
    else
        return CLIPPRA_ERR_OPEN_SOURCE;
    std::lock_guard lock(p->mutex);
    if (p->bRunning)
        return CLIPPRA_ERR_BUSY;
    if (p->vecMerge.size() >= CLIPPRA_MAX_MERGE_FILES)
        return CLIPPRA_ERR_LIST_FULL;
    try {
        p->vecMerge.push_back({szPath, nLengthMs});
    } catch (...) {
        return CLIPPRA_ERR_MEMORY;
    }
    return CLIPPRA_OK;
}

int CLIPPRA_MergeFileInList(CLIPPRA_HANDLE hHandle, const char *szOutPath)
{
    const auto p = Find(hHandle);
    if (!p || Empty(szOutPath))
        return CLIPPRA_ERR_PARAM;
    std::vector<clippra::MergeEntry> vecList;
    {
        // The list is copied: nothing that runs the merge reads it under the lock.
        std::lock_guard lock(p->mutex);
        if (p->bRunning)
            return CLIPPRA_ERR_BUSY;
        vecList = p->vecMerge;
    }
    if (vecList.empty())
        return CLIPPRA_ERR_EMPTY_LIST;
    const std::string strOut(szOutPath);
    return RunJob(p, [&] { return clippra::RunMerge(vecList, strOut, p->ctl); });
}

int CLIPPRA_GetPercent(CLIPPRA_HANDLE hHandle, int *pPercent)
{
    const auto p = Find(hHandle);
    if (!p || !pPercent)
        return CLIPPRA_ERR_PARAM;
    *pPercent = p->ctl.nPercent.load();
    return CLIPPRA_OK;
}

int CLIPPRA_GetLostFrames(CLIPPRA_HANDLE hHandle, int *pnFrames)
{
    const auto p = Find(hHandle);
    if (!p || !pnFrames)
        return CLIPPRA_ERR_PARAM;
    const int64_t n = p->ctl.nLostFrames.load();
    *pnFrames = n > INT_MAX ? INT_MAX : int(n);
    return CLIPPRA_OK;
}

int CLIPPRA_Stop(CLIPPRA_HANDLE hHandle)
{
    const auto p = Find(hHandle);
    if (!p)
        return CLIPPRA_ERR_PARAM;
    std::lock_guard lock(p->mutex);
    if (p->bRunning)
        p->ctl.bCancel = true;
    return CLIPPRA_OK;
}

} // extern "C"
