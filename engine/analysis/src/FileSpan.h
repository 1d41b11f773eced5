// The wall-clock span of one recording, read without decoding a frame.
//
// The first and last frame's times must be the ones the playback engine shows for those frames
// (start of the recording + the frame's time from the first frame), so the frame times follow its
// rules: formats whose frames are known by their presentation time (MP4/MOV, MKV, TS) take the
// last frame's presentation time less the first; the others (PS, AVI, raw streams) number their
// frames and take frame n at n / frame rate. The last frame is found from the end of the file:
// the container's index (MP4/MOV, MKV, AVI) or a byte window at the end (TS, PS); only raw
// elementary streams, which have neither, are read through.
#pragma once

#include <cstdint>
#include <string>

namespace sondrix {

struct FileSpan
{
    int64_t nStartUtcMs = 0;       // wall clock of the first video frame
    int64_t nEndUtcMs = 0;         // wall clock of the last video frame
    bool bEncryptionKnown = false; // the first video sample was read
    bool bEncrypted = false;
};

// SONDRIX_OK or a negative SONDRIX_ERR_* code. bEncryptionKnown may be set on a failure too.
int AnalyzeFileSpan(const std::string &strPathUtf8, FileSpan *pSpan);

} // namespace sondrix
