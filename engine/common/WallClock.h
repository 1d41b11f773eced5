// The recorded wall-clock time of a frame, shared by the playback engine (Kestra_GetSystemTime)
// and the file analysis, so both always name the same time for the same frame.
//   recorder files: the header's start (bytes 32..39, when our mark is present);
//   MP4/MOV and other containers: the "creation_time" tag;
//   otherwise the file's modification time less the recording's length (the time its writing
//   ended is the end of its last frame; a raw stream, whose length is not stated, keeps the
//   modification time).
// A frame's wall clock = that start + the frame's presentation time less the first frame's.
#pragma once

#include <cstdint>
#include <string>

struct AVFormatContext;

namespace lumivue {

struct RecorderHeader;

// UTC milliseconds since 1970 of the recording's first frame.
int64_t RecordingStartMs(const AVFormatContext *pFmt, const RecorderHeader *pHeader, const std::string &strPath);

// Broken-down local time of a UTC millisecond count.
struct WallFields
{
    int nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond;
};
WallFields ToLocalFields(int64_t nUtcMs);

} // namespace lumivue
