// The TREVALO_ calls. One handle, one conversion: Initial opens the source, SetPara checks the
// block, Start creates the output and hands the work to the handle's thread; the caller polls.
// Handles are keys into a table, so a released or unknown handle is refused, not dereferenced.
#include "engine/convert/include/Trevalo.h"

#include "engine/convert/src/Convert.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

using mediawork::Outcome;

enum class State { Created, Initialised, Running, Complete, Failed, Stopped };

struct ConvertHandle
{
    // Guards everything but ctl; the conversion thread takes it only to publish its end.
    std::mutex mutex;
    State eState = State::Created;
    bool bParaSet = false;
    int nFailCode = TREVALO_OK;
    trevalo::ConvertSettings settings;
    std::unique_ptr<trevalo::CConversion> pJob;
    std::thread worker;
    mediawork::JobControl ctl;
};

void StopAndJoin(ConvertHandle &h);

// The handles the program has not released. When the process ends with a conversion still
// running, its thread is stopped and joined here (a joinable thread destroyed would abort the
// process), and the job's temporary output goes with the job.
struct HandleTable : std::map<TREVALO_HANDLE, std::shared_ptr<ConvertHandle>>
{
    ~HandleTable()
    {
        for (auto &entry : *this)
            StopAndJoin(*entry.second);
    }
};

std::mutex g_tableMutex;   // declared first: destroyed after the table
HandleTable g_table;
uintptr_t g_nNextKey = 0x2000;

std::shared_ptr<ConvertHandle> Find(TREVALO_HANDLE h)
{
    std::lock_guard lock(g_tableMutex);
    const auto it = g_table.find(h);
    return it == g_table.end() ? nullptr : it->second;
}

int Code(Outcome e)
{
    switch (e) {
    case Outcome::Ok: return TREVALO_OK;
    case Outcome::Param: return TREVALO_ERR_PARAM;
    case Outcome::OpenSource: return TREVALO_ERR_OPEN_SOURCE;
    case Outcome::Format:
    case Outcome::Read: return TREVALO_ERR_FORMAT;
    case Outcome::Range: return TREVALO_ERR_EMPTY;
    case Outcome::Write: return TREVALO_ERR_WRITE;
    case Outcome::DiskFull: return TREVALO_ERR_DISK_FULL;
    case Outcome::Stopped: return TREVALO_ERR_STOPPED;
    case Outcome::Encode: return TREVALO_ERR_ENCODE;
    case Outcome::Memory: return TREVALO_ERR_MEMORY;
    case Outcome::SameFile: return TREVALO_ERR_SAME_FILE;
    }
    return TREVALO_ERR_PARAM;
}

bool InRange(int n, int nLow, int nHigh) { return n >= nLow && n <= nHigh; }

// Ends a running conversion and joins its thread. The job's output, unless it completed, is
// removed with the job.
void StopAndJoin(ConvertHandle &h)
{
    std::thread worker;
    {
        std::lock_guard lock(h.mutex);
        h.ctl.bCancel = true;
        worker = std::move(h.worker);
    }
    if (worker.joinable())
        worker.join();
    std::lock_guard lock(h.mutex);
    if (h.eState == State::Running) {
        h.eState = State::Stopped;
        h.nFailCode = TREVALO_ERR_STOPPED;
    }
    h.pJob.reset();
}

} // namespace

extern "C" {

int TREVALO_Create(TREVALO_HANDLE *phHandle)
{
    if (!phHandle)
        return TREVALO_ERR_PARAM;
    *phHandle = nullptr;
    try {
        auto p = std::make_shared<ConvertHandle>();
        std::lock_guard lock(g_tableMutex);
        auto h = reinterpret_cast<TREVALO_HANDLE>(g_nNextKey);
        g_nNextKey += 0x10;
        g_table.emplace(h, std::move(p));
        *phHandle = h;
        return TREVALO_OK;
    } catch (...) {
        return TREVALO_ERR_MEMORY;
    }
}

int TREVALO_Initial(TREVALO_HANDLE hHandle, const char *szSrcPath, const char *szDstPath)
{
    const auto p = Find(hHandle);
    if (!p || !szSrcPath || !*szSrcPath || !szDstPath || !*szDstPath)
        return TREVALO_ERR_PARAM;
    std::lock_guard lock(p->mutex);
    if (p->eState == State::Running)
        return TREVALO_ERR_ORDER;
    // A thread that is no longer running has published its end and takes the lock no more.
    if (p->worker.joinable())
        p->worker.join();
    try {
        auto pJob = std::make_unique<trevalo::CConversion>();
        p->ctl.bCancel = false;
        p->ctl.nPercent = 0;
        const Outcome eOut = pJob->Prepare(szSrcPath, szDstPath, p->ctl);
        if (eOut != Outcome::Ok)
            return Code(eOut);
        p->pJob = std::move(pJob);
        p->eState = State::Initialised;
        p->nFailCode = TREVALO_OK;
    } catch (const std::bad_alloc &) {
        return TREVALO_ERR_MEMORY;
    }
    return TREVALO_OK;
}

int TREVALO_SetPara(TREVALO_HANDLE hHandle, const TREVALO_PARA *pPara)
{
    const auto p = Find(hHandle);
    if (!p || !pPara)
        return TREVALO_ERR_PARAM;
    const TREVALO_PARA &a = *pPara;
    const bool bSizeOk = (a.nWidth == 0 || (InRange(a.nWidth, 16, 4096) && a.nWidth % 2 == 0))
        && (a.nHeight == 0 || (InRange(a.nHeight, 16, 4096) && a.nHeight % 2 == 0));
    if (!bSizeOk || !InRange(a.nFrameRate, 0, 60) || !(a.nVideoBitRate == 0 || InRange(a.nVideoBitRate, 32000, 50000000))
        || !(a.nAudioBitRate == 0 || InRange(a.nAudioBitRate, 8000, 320000)) || !InRange(a.nVideoCodec, 0, 1)
        || !InRange(a.nAudioCodec, 0, 2) || !InRange(a.nAudioChannels, 0, 2) || !InRange(a.nScaleMode, 0, 1))
        return TREVALO_ERR_PARAM;
    std::lock_guard lock(p->mutex);
    if (p->eState == State::Running)
        return TREVALO_ERR_ORDER;
    trevalo::ConvertSettings s;
    s.nWidth = a.nWidth;
    s.nHeight = a.nHeight;
    s.nFrameRate = a.nFrameRate;
    s.nVideoBitRate = a.nVideoBitRate;
    s.nAudioBitRate = a.nAudioBitRate;
    s.bMjpeg = a.nVideoCodec == 1;
    s.nAudioCodec = a.nAudioCodec;
    s.nAudioChannels = a.nAudioChannels;
    s.bStretch = a.nScaleMode == 1;
    p->settings = s;
    p->bParaSet = true;
    return TREVALO_OK;
}

int TREVALO_Start(TREVALO_HANDLE hHandle)
{
    const auto p = Find(hHandle);
    if (!p)
        return TREVALO_ERR_PARAM;
    std::lock_guard lock(p->mutex);
    if (p->eState != State::Initialised || !p->bParaSet || !p->pJob)
        return TREVALO_ERR_ORDER;
    const Outcome eCreate = p->pJob->Create(p->settings);
    if (eCreate != Outcome::Ok) {
        p->pJob.reset();
        p->eState = State::Failed;
        p->nFailCode = Code(eCreate);
        return p->nFailCode;
    }
    p->eState = State::Running;
    ConvertHandle *pRaw = p.get();
    try {
        p->worker = std::thread([pRaw] {
            Outcome eOut = Outcome::Memory;
            try {
                eOut = pRaw->pJob->Run();
            } catch (const std::bad_alloc &) {
                eOut = Outcome::Memory;
            }
            if (eOut == Outcome::Ok)
                pRaw->ctl.nPercent = 100;
            std::lock_guard endLock(pRaw->mutex);
            if (pRaw->eState == State::Running) {
                pRaw->eState = eOut == Outcome::Ok ? State::Complete : State::Failed;
                pRaw->nFailCode = Code(eOut);
            }
        });
    } catch (...) {
        p->eState = State::Failed;
        p->nFailCode = TREVALO_ERR_MEMORY;
        p->pJob.reset();
        return TREVALO_ERR_MEMORY;
    }
    return TREVALO_OK;
}

int TREVALO_GetConvertPerc(TREVALO_HANDLE hHandle, int *pPercent)
{
    const auto p = Find(hHandle);
    if (!p || !pPercent)
        return TREVALO_ERR_PARAM;
    *pPercent = p->ctl.nPercent.load();
    std::lock_guard lock(p->mutex);
    if (p->eState == State::Failed || p->eState == State::Stopped)
        return p->nFailCode;
    if (p->eState == State::Created || p->eState == State::Initialised)
        return TREVALO_ERR_ORDER;
    return TREVALO_OK;
}

int TREVALO_Stop(TREVALO_HANDLE hHandle)
{
    const auto p = Find(hHandle);
    if (!p)
        return TREVALO_ERR_PARAM;
    StopAndJoin(*p);
    return TREVALO_OK;
}

int TREVALO_Release(TREVALO_HANDLE hHandle)
{
    std::shared_ptr<ConvertHandle> p;
    {
        std::lock_guard lock(g_tableMutex);
        const auto it = g_table.find(hHandle);
        if (it == g_table.end())
            return TREVALO_ERR_PARAM;
        p = std::move(it->second);
        g_table.erase(it);
    }
    StopAndJoin(*p);
    return TREVALO_OK;
}

} // extern "C"
