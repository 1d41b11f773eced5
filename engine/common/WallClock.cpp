#include "engine/common/WallClock.h"

#include "engine/common/RecorderHeader.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/parseutils.h>
}

#include <ctime>
#include <sys/stat.h>

namespace lumivue {

int64_t RecordingStartMs(const AVFormatContext *pFmt, const RecorderHeader *pHeader, const std::string &strPath)
{
    if (pHeader && pHeader->bHasMark && pHeader->nWallClockStartMs > 0)
        return pHeader->nWallClockStartMs;
    if (pFmt) {
        const AVDictionaryEntry *pTag = av_dict_get(pFmt->metadata, "creation_time", nullptr, 0);
        int64_t nUs = 0;
        if (pTag && av_parse_time(&nUs, pTag->value, 0) == 0 && nUs > 0)
            return nUs / 1000;
    }
    struct stat st {};
    if (::stat(strPath.c_str(), &st) == 0)
        return int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return 0;
}

WallFields ToLocalFields(int64_t nUtcMs)
{
    int64_t nSec = nUtcMs / 1000;
    int nMs = int(nUtcMs % 1000);
    if (nMs < 0) {
        nMs += 1000;
        --nSec;
    }
    const time_t t = time_t(nSec);
    struct tm tmLocal {};
    localtime_r(&t, &tmLocal);
    return WallFields{tmLocal.tm_year + 1900, tmLocal.tm_mon + 1, tmLocal.tm_mday, tmLocal.tm_hour,
                      tmLocal.tm_min, tmLocal.tm_sec, nMs};
}

} // namespace lumivue
