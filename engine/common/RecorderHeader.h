// The recorder file's 40-byte media header ("IMZQ"), shared by the playback engine, the analysis
// library, the stream client and the test fixtures. All fields are little-endian.
//
//  offset size  field
//   0      4    magic "IMZQ"
//   4      4    reserved (0)
//   8      2    system format: 2 MPEG-PS, 3 MPEG-TS (what follows the header)
//  10      2    video format: 1 recorder's own, 2 MPEG-2, 3 MPEG-4 Part 2, 4 MJPEG, 0x100 H.264,
//               0x200 H.265 (ours: the probe has no code for it)
//  12      2    audio format (0 none, 0x2000 MPEG audio, 0x2001 AAC, 0x7110 G.711 u-law,
//               0x7111 G.711 A-law, 0x7001 PCM 16-bit)
//  14      1    channels
//  15      1    bits per sample
//  16      4    sample rate (Hz)
//  20      4    bit rate (bit/s)
//  24      4    our mark "LMVW" (the header probe does not read bytes 24 to 39)
//  28      4    reserved (0)
//  32      8    wall-clock time of the recording's first frame, UTC milliseconds since 1970;
//               0 = unknown. A frame's wall clock is this plus its presentation time less the
//               first frame's.
#pragma once

#include <cstdint>
#include <cstring>

namespace lumivue {

constexpr int kRecorderHeaderSize = 40;

enum RecSystemFormat : uint16_t { RecSystemPs = 2, RecSystemTs = 3 };
enum RecVideoFormat : uint16_t {
    RecVideoOwn = 1, RecVideoMpeg2 = 2, RecVideoMpeg4 = 3, RecVideoMjpeg = 4,
    RecVideoH264 = 0x100, RecVideoH265 = 0x200
};

struct RecorderHeader
{
    uint16_t nSystemFormat = RecSystemPs;
    uint16_t nVideoFormat = RecVideoH264;
    uint16_t nAudioFormat = 0;
    uint8_t nChannels = 0;
    uint8_t nBitsPerSample = 0;
    uint32_t nSampleRate = 0;
    uint32_t nBitRate = 0;
    bool bHasMark = false;      // bytes 24..27 hold our mark, so the wall clock below is ours
    int64_t nWallClockStartMs = 0;
};

namespace detail {
inline uint16_t Rd16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Rd32(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
inline void Wr16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void Wr32(uint8_t *p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
} // namespace detail

inline bool IsRecorderHeader(const uint8_t *p, size_t n)
{
    return n >= size_t(kRecorderHeaderSize) && std::memcmp(p, "IMZQ", 4) == 0;
}

// False when the bytes are not a recorder header (too short or no magic).
inline bool ParseRecorderHeader(const uint8_t *p, size_t n, RecorderHeader *pOut)
{
    if (!IsRecorderHeader(p, n) || !pOut)
        return false;
    using namespace detail;
    RecorderHeader h;
    h.nSystemFormat = Rd16(p + 8);
    h.nVideoFormat = Rd16(p + 10);
    h.nAudioFormat = Rd16(p + 12);
    h.nChannels = p[14];
    h.nBitsPerSample = p[15];
    h.nSampleRate = Rd32(p + 16);
    h.nBitRate = Rd32(p + 20);
    h.bHasMark = std::memcmp(p + 24, "LMVW", 4) == 0;
    if (h.bHasMark)
        h.nWallClockStartMs = int64_t(uint64_t(Rd32(p + 32)) | (uint64_t(Rd32(p + 36)) << 32));
    *pOut = h;
    return true;
}

inline void WriteRecorderHeader(const RecorderHeader &h, uint8_t out[kRecorderHeaderSize])
{
    using namespace detail;
    std::memset(out, 0, kRecorderHeaderSize);
    std::memcpy(out, "IMZQ", 4);
    Wr16(out + 8, h.nSystemFormat);
    Wr16(out + 10, h.nVideoFormat);
    Wr16(out + 12, h.nAudioFormat);
    out[14] = h.nChannels;
    out[15] = h.nBitsPerSample;
    Wr32(out + 16, h.nSampleRate);
    Wr32(out + 20, h.nBitRate);
    std::memcpy(out + 24, "LMVW", 4);
    const uint64_t v = uint64_t(h.nWallClockStartMs);
    Wr32(out + 32, uint32_t(v));
    Wr32(out + 36, uint32_t(v >> 32));
}

} // namespace lumivue
