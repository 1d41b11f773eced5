// AVI: the RIFF header list and each stream's header and format. AVI fields are little-endian;
// every chunk size is checked against what was read, in 64-bit arithmetic, before it is used.
#include "dialogs/MediaProbeInternal.h"

namespace MediaProbe {

namespace {

constexpr int64_t kAviMinBytes = 1024;
constexpr size_t kStreamHeaderChunk = 64;    // "strh", size 56, the header
constexpr size_t kWaveFormatArea = 40;       // the part of an audio format block that is read

// What the streams told, stored only when the whole header list was read.
struct AviFindings
{
    uint16_t nVideo = 0;
    uint32_t nFrameRate = 0;
    uint16_t nAudio = 0;
    uint16_t nChannels = 0;
    uint16_t nBits = 0;
    uint32_t nSampleRate = 0;
    uint32_t nByteRate = 0;
};

bool Fits(uint64_t nAt, uint64_t nNeed, size_t nLen) { return nAt <= nLen && nNeed <= nLen - nAt; }

// The offset of the "RIFF" form: at the start, else its first occurrence with the 12 bytes of the
// form header present; nLen when there is none.
size_t FindRiff(const unsigned char *p, size_t nLen)
{
    for (size_t i = 0; i + 12 <= nLen; ++i) {
        if (Is4(p + i, "RIFF"))
            return i;
    }
    return nLen;
}

} // namespace

uint16_t FourccToCodec(uint32_t nValue)
{
    switch (nValue) {
    case Fourcc("MJPG"):
        return MEDIA_VIDEO_MJPEG;
    case Fourcc("MP4V"): case Fourcc("DIVX"): case Fourcc("XVID"): case Fourcc("FMP4"):
        return MEDIA_VIDEO_MPEG4;
    case Fourcc("H264"): case Fourcc("h264"): case Fourcc("S264"): case Fourcc("s264"): case Fourcc("avc1"):
        return MEDIA_VIDEO_H264;
    case 1:
        return MEDIA_AUDIO_ADPCM;
    case 6:
        return MEDIA_AUDIO_G711_A;
    case 7:
        return MEDIA_AUDIO_G711_U;
    case 0x50: case 0x55:
        return MEDIA_AUDIO_MPEG;
    default:
        return 0;
    }
}

int ProbeAviFile(const ProbeFile &file, MEDIA_PROBE_INFO *pInfo, unsigned char *pBuf, unsigned nBufSize)
{
    if (nBufSize < MEDIA_PROBE_BUFFER_SIZE)
        return PROBE_REFUSED;
    const int64_t nRead = ReadAt(file, 0, pBuf, MEDIA_PROBE_BUFFER_SIZE);
    if (nRead < 0)
        return PROBE_READ_ERROR;
    if (nRead < kAviMinBytes)
        return PROBE_SHORT;
    const unsigned char *p = pBuf;
    const size_t nLen = size_t(nRead);

    const size_t nRiff = FindRiff(p, nLen);
    if (nRiff >= nLen || !Is4(p + nRiff + 8, "AVI "))
        return PROBE_NOT_FOUND;
    uint64_t nAt = nRiff + 12;

    if (!Fits(nAt, 12, nLen) || !Is4(p + nAt, "LIST") || !Is4(p + nAt + 8, "hdrl")
        || !Fits(nAt, uint64_t(Le32(p + nAt + 4)) + 8, nLen))
        return PROBE_NOT_FOUND;
    nAt += 12;

    if (!Fits(nAt, 64, nLen) || !Is4(p + nAt, "avih") || Le32(p + nAt + 4) != 56)
        return PROBE_NOT_FOUND;
    const uint32_t nStreams = Le32(p + nAt + 32);
    nAt += 64;

    AviFindings found;
    for (uint32_t i = 0; i < nStreams; ++i) {
        // Each stream's list advances the walk by at least 8 bytes, so a count larger than the
        // data can hold soon fails on a missing list.
        const uint64_t nList = nAt;
        if (!Fits(nList, 12, nLen) || !Is4(p + nList, "LIST") || !Is4(p + nList + 8, "strl"))
            return PROBE_NOT_FOUND;
        const uint64_t nStrh = nList + 12;
        if (!Fits(nStrh, kStreamHeaderChunk, nLen) || !Is4(p + nStrh, "strh") || Le32(p + nStrh + 4) != 56)
            return PROBE_NOT_FOUND;
        const uint64_t nStrf = nStrh + kStreamHeaderChunk;
        if (!Fits(nStrf, 8, nLen) || !Is4(p + nStrf, "strf"))
            return PROBE_NOT_FOUND;
        const uint32_t nFormatSize = Le32(p + nStrf + 4);
        const unsigned char *pStrh = p + nStrh;
        if (Is4(pStrh + 8, "vids")) {
            if (nFormatSize != 40 || !Fits(nStrf + 8, nFormatSize, nLen))
                return PROBE_NOT_FOUND;
            found.nVideo = FourccToCodec(Le32(pStrh + 12));
            const uint32_t nScale = Le32(pStrh + 28), nRate = Le32(pStrh + 32);
            found.nFrameRate = nScale ? nRate / nScale : 25;
        } else if (Is4(pStrh + 8, "auds")) {
            if (!Fits(nStrf + 8, nFormatSize, nLen))
                return PROBE_NOT_FOUND;
            // A shorter block leaves the fields it lacks 0; a longer one is read up to the area.
            unsigned char aWave[kWaveFormatArea] = {};
            std::memcpy(aWave, p + nStrf + 8, nFormatSize < kWaveFormatArea ? nFormatSize : kWaveFormatArea);
            found.nAudio = FourccToCodec(Le16(aWave));
            if (found.nAudio == MEDIA_AUDIO_ADPCM || found.nAudio == MEDIA_AUDIO_MPEG
                || found.nAudio == MEDIA_AUDIO_G711_U || found.nAudio == MEDIA_AUDIO_G711_A) {
                found.nChannels = Le16(aWave + 2);
                found.nSampleRate = Le32(aWave + 4);
                found.nByteRate = Le32(aWave + 8);
                found.nBits = Le16(aWave + 14);
            } else {
                found.nChannels = 0;
                found.nSampleRate = 0;
                found.nByteRate = 0;
                found.nBits = 0;
            }
        } else {
            return PROBE_NOT_FOUND;
        }
        nAt = nList + uint64_t(Le32(p + nList + 4)) + 8;
    }

    pInfo->nSystemFormat = MEDIA_SYSTEM_AVI;
    pInfo->nVideoFormat = found.nVideo;
    pInfo->nAudioFormat = found.nAudio;
    pInfo->nChannels = uint8_t(found.nChannels);
    pInfo->nBitsPerSample = uint8_t(found.nBits);
    pInfo->nSampleRate = found.nSampleRate;
    pInfo->nBitRate = found.nByteRate;
    pInfo->nFrameRate = int16_t(found.nFrameRate);
    return PROBE_OK;
}

} // namespace MediaProbe
