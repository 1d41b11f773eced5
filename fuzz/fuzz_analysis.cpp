// The file-analysis entry on any bytes: it must return a result, never crash, hang or leak, and a
// success must name an end that is not before the start.
#include "engine/analysis/include/Sondrix.h"
#include "fuzz/FuzzFile.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    static fuzz::CScratchFile s_file;
    static const int s_nHandle = SONDRIX_CreateHandle();
    const std::string &strPath = s_file.Write(pData, nSize);
    SONDRIX_FILE_INFO_EX info;
    std::memset(&info, 0, sizeof info);
    const int nResult = SONDRIX_AnalyzeFileEX(s_nHandle, strPath.c_str(), &info);
    if (nResult > 0 || info.dwEncryptType > SONDRIX_ENCRYPT_CENC)
        __builtin_trap();
    if (nResult == SONDRIX_OK) {
        const int64_t nStart = int64_t(uint64_t(info.stInfo.dwStartUtcMsLow) | (uint64_t(info.stInfo.dwStartUtcMsHigh) << 32));
        const int64_t nEnd = int64_t(uint64_t(info.stInfo.dwEndUtcMsLow) | (uint64_t(info.stInfo.dwEndUtcMsHigh) << 32));
        if (nEnd < nStart || info.stInfo.stStart.dwMon < 1 || info.stInfo.stStart.dwMon > 12)
            __builtin_trap();
    }
    return 0;
}
