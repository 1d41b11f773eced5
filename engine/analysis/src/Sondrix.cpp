#include "engine/analysis/include/Sondrix.h"

#include "engine/analysis/src/FileSpan.h"
#include "engine/common/WallClock.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

static_assert(sizeof(SONDRIX_SYSTEM_TIME) == 28, "KESTRA_SYSTEM_TIME layout: seven 32-bit fields");
static_assert(sizeof(SONDRIX_FILE_INFO) == 100 && offsetof(SONDRIX_FILE_INFO, stStart) == 44
                  && offsetof(SONDRIX_FILE_INFO, stEnd) == 72,
              "the 100-byte analysis record");
static_assert(sizeof(SONDRIX_FILE_INFO_EX) == 104 && offsetof(SONDRIX_FILE_INFO_EX, dwEncryptType) == 100,
              "the 104-byte extended record");

namespace {

// More live handles than this means a caller that never destroys them; refusing then bounds
// the leak instead of growing without end.
constexpr size_t kMaxHandles = 4096;

// Handles carry no state of their own (each analysis opens its own inputs), so the registry
// only answers whether a number is live. Its lock is held for the set operation alone, never
// during an analysis.
std::mutex g_mtxHandles;
std::unordered_set<int> g_setHandles;
int g_nNextHandle = 1;

bool IsLive(int nHandle)
{
    std::lock_guard lock(g_mtxHandles);
    return g_setHandles.count(nHandle) != 0;
}

SONDRIX_SYSTEM_TIME LocalTime(int64_t nUtcMs)
{
    const lumivue::WallFields f = lumivue::ToLocalFields(nUtcMs);
    return SONDRIX_SYSTEM_TIME{unsigned(f.nYear), unsigned(f.nMonth), unsigned(f.nDay), unsigned(f.nHour),
                               unsigned(f.nMinute), unsigned(f.nSecond), unsigned(f.nMillisecond)};
}

void FillInfo(const sondrix::FileSpan &span, SONDRIX_FILE_INFO *pInfo)
{
    std::memset(pInfo, 0, sizeof *pInfo);
    const auto nStart = uint64_t(span.nStartUtcMs), nEnd = uint64_t(span.nEndUtcMs);
    pInfo->dwStartUtcMsLow = unsigned(nStart);
    pInfo->dwStartUtcMsHigh = unsigned(nStart >> 32);
    pInfo->dwEndUtcMsLow = unsigned(nEnd);
    pInfo->dwEndUtcMsHigh = unsigned(nEnd >> 32);
    pInfo->stStart = LocalTime(span.nStartUtcMs);
    pInfo->stEnd = LocalTime(span.nEndUtcMs);
}

int Analyze(int nHandle, const char *szPath, sondrix::FileSpan *pSpan)
{
    if (!IsLive(nHandle))
        return SONDRIX_ERR_HANDLE;
    if (!szPath || !*szPath)
        return SONDRIX_ERR_PARAM;
    try {
        return sondrix::AnalyzeFileSpan(szPath, pSpan);
    } catch (const std::bad_alloc &) {
        return SONDRIX_ERR_MEMORY;
    }
}

} // namespace

extern "C" {

int SONDRIX_CreateHandle(void)
{
    try {
        std::lock_guard lock(g_mtxHandles);
        if (g_setHandles.size() >= kMaxHandles)
            return -1;
        // Numbers run upwards and wrap before INT_MAX, skipping live ones; 0 and -1 never occur.
        while (g_setHandles.count(g_nNextHandle))
            g_nNextHandle = g_nNextHandle == INT_MAX ? 1 : g_nNextHandle + 1;
        const int nHandle = g_nNextHandle;
        g_nNextHandle = g_nNextHandle == INT_MAX ? 1 : g_nNextHandle + 1;
        g_setHandles.insert(nHandle);
        return nHandle;
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

int SONDRIX_DestroyHandle(int nHandle)
{
    std::lock_guard lock(g_mtxHandles);
    return g_setHandles.erase(nHandle) ? SONDRIX_OK : SONDRIX_ERR_HANDLE;
}

int SONDRIX_AnalyzeFile(int nHandle, const char *szPathUtf8, SONDRIX_FILE_INFO *pInfo)
{
    if (!pInfo)
        return IsLive(nHandle) ? SONDRIX_ERR_PARAM : SONDRIX_ERR_HANDLE;
    sondrix::FileSpan span;
    const int nErr = Analyze(nHandle, szPathUtf8, &span);
    if (nErr == SONDRIX_OK)
        FillInfo(span, pInfo);
    return nErr;
}

int SONDRIX_AnalyzeFileEX(int nHandle, const char *szPathUtf8, SONDRIX_FILE_INFO_EX *pInfo)
{
    if (!pInfo)
        return IsLive(nHandle) ? SONDRIX_ERR_PARAM : SONDRIX_ERR_HANDLE;
    sondrix::FileSpan span;
    const int nErr = Analyze(nHandle, szPathUtf8, &span);
    if (nErr == SONDRIX_OK)
        FillInfo(span, &pInfo->stInfo);
    // The caller reads the type whatever the result: it is always written, 0 when unknown.
    pInfo->dwEncryptType = span.bEncryptionKnown && span.bEncrypted ? SONDRIX_ENCRYPT_CENC : SONDRIX_ENCRYPT_NONE;
    return nErr;
}

} // extern "C"
