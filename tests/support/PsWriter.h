// An MPEG-2 program stream written the way the recorders write theirs, for the "ps" and "rec-ps"
// fixtures: a program stream map at the start and before every video keyframe (the media probe
// and FFmpeg's demuxer both learn the codecs from it), and one PES packet per access unit with
// its own PTS (FFmpeg's PS muxer packs several frames under one timestamp and writes no map).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
}

namespace fixture::detail {

class CPsWriter
{
public:
    struct Stream
    {
        uint8_t nStreamId = 0xE0;     // 0xE0 video, 0xC0 audio
        uint8_t nStreamType = 0x1B;   // as in the map: 0x1B H.264, 0x24 H.265, 0x10 MPEG-4, 0x02 MPEG-2,
                                      // 0x0F AAC (ADTS), 0x03 / 0x04 MPEG audio
        // AAC only: raw frames get an ADTS header from these.
        bool bAdts = false;
        int nAacObjectType = 2;
        int nSampleRate = 0;
        int nChannels = 0;
    };

    // pIo stays the caller's; the writer appends to it.
    bool Open(AVIOContext *pIo, const std::vector<Stream> &vecStreams, std::string *pErr);
    // Timestamps in 90 kHz units. Streams may start with negative decoding times (B-frames): the
    // writer holds packets back until every stream has given one, then shifts all streams by the
    // one offset that makes the earliest decoding time 0.
    bool Write(int nStream, const uint8_t *pData, size_t nSize, int64_t nPts, int64_t nDts, bool bKey,
               std::string *pErr);
    bool Finish(std::string *pErr);

private:
    struct Pending
    {
        int nStream;
        std::vector<uint8_t> vecData;
        int64_t nPts, nDts;
        bool bKey;
    };

    void WritePackHeader(int64_t nScr);
    void WriteSystemHeaderAndMap();
    void ReleaseHeld();
    static bool Failed(const char *szWhy, std::string *pErr);
    void WritePes(int nStream, const uint8_t *pData, size_t nSize, int64_t nPts, int64_t nDts, bool bKey);

    AVIOContext *m_pIo = nullptr;
    std::vector<Stream> m_vecStreams;
    std::vector<int64_t> m_vecFirstDts;   // INT64_MIN until the stream's first packet
    std::deque<Pending> m_queHeld;
    bool m_bShiftKnown = false;
    int64_t m_nShift = 0;
    int64_t m_nLastScr = 0;
    bool m_bMapWritten = false;
    uint8_t m_nMapVersion = 0;
};

} // namespace fixture::detail
