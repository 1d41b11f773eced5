// An output file written under a temporary name beside its destination and renamed over it only
// once the muxer has finished and the file is closed, so a stopped or failed job leaves nothing
// half-written behind (and an existing file of that name stays as it was until then).
#pragma once

#include "engine/clipmerge/src/MediaWork.h"

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVPacket;
struct AVStream;
struct AVCodecParameters;
struct AVDictionary;

namespace mediawork {

class CMediaOutput
{
public:
    CMediaOutput() = default;
    ~CMediaOutput();   // an output not finished is removed
    CMediaOutput(const CMediaOutput &) = delete;
    CMediaOutput &operator=(const CMediaOutput &) = delete;

    // szMuxer: "mp4", "h264", "avi". Creates the temporary file at once, so an unwritable folder
    // is known before any work is done.
    Outcome Create(const std::string &strDst, const char *szMuxer);
    AVFormatContext *Fmt() const { return m_pFmt; }
    AVStream *AddStream(const AVCodecParameters *pPar);
    // The recorded wall clock of the first frame (UTC ms), as the "creation_time" tag.
    void SetCreationTime(int64_t nUtcMs);
    Outcome WriteHeader(AVDictionary **ppOpts = nullptr);
    // Takes the packet's reference; the packet's stream index and time base are the output's.
    // A packet the muxer refuses (its times, a payload its filter cannot parse) is dropped and
    // counted; I/O errors stay errors.
    Outcome Write(AVPacket *pPkt);
    int64_t DroppedPackets() const { return m_nDropped; }
    // Of them, pictures.
    int64_t DroppedVideoPackets() const { return m_nDroppedVideo; }
    // Trailer, close, rename over the destination.
    Outcome Finish();
    void Abort();

private:
    std::string m_strDst;
    std::string m_strTmp;
    AVFormatContext *m_pFmt = nullptr;
    bool m_bHeader = false;
    bool m_bDone = false;
    int64_t m_nDropped = 0;
    int64_t m_nDroppedVideo = 0;
};

// True when both paths name the same existing file.
bool SameFile(const std::string &strA, const std::string &strB);

} // namespace mediawork
