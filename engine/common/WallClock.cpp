#include "engine/common/WallClock.h"

#include "engine/common/RecorderHeader.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/parseutils.h>
}

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

namespace lumivue {

namespace {

// The recording's length as the container states it or its timestamps show it, in milliseconds;
// 0 when only a guess from the bit rate is to be had (raw elementary streams), which would move
// the start by an arbitrary amount.
int64_t StatedDurationMs(const AVFormatContext *pFmt)
{
    if (!pFmt || pFmt->duration == AV_NOPTS_VALUE || pFmt->duration <= 0
        || pFmt->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return 0;
    return pFmt->duration / 1000;
}

} // namespace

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
    // A file's modification time is when its writing ended, the end of its last frame; the
    // recording began one length earlier. Copies made the same minute then still line up by
    // what they hold instead of by when they were copied.
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0)
        return 0;
    const int64_t nEndMs = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return std::max<int64_t>(0, nEndMs - StatedDurationMs(pFmt));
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
