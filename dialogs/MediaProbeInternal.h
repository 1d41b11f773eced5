// The probes behind GetFileMediaInfo. Each returns PROBE_OK when it identified the file and any
// other value when it did not; only success is looked at, the other values tell why in a debugger.
#pragma once

#include "dialogs/MediaProbe.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace MediaProbe {

enum ProbeResult
{
    PROBE_OK = 0,
    PROBE_NOT_FOUND = 1,     // the bytes are not this format
    PROBE_SHORT = 2,         // the data ran out before the format could be told
    PROBE_REFUSED = 3,       // the caller's buffer is too small
    PROBE_READ_ERROR = 4,
};

// The open file: one descriptor, read at explicit offsets, so no probe depends on where another
// left a file position.
struct ProbeFile
{
    int nFd = -1;
    uint64_t nSize = 0;
};

// Reads up to nLen bytes at nOffset; the number read (short at the end of the file), or -1 on a
// read error.
int64_t ReadAt(const ProbeFile &file, uint64_t nOffset, unsigned char *pDst, size_t nLen);

// The recorders' formats.
int ProbeCorvFile(const ProbeFile &file, MEDIA_PROBE_INFO *pInfo, unsigned char *pBuf, unsigned nBufSize);
int ProbeCorvBuffer(const unsigned char *pData, size_t nLen, MEDIA_PROBE_INFO *pInfo);
int ProbeCorvBlocks(const unsigned char *pData, size_t nLen, MEDIA_PROBE_INFO *pInfo);

// MPEG program and transport streams.
int ProbePsTsFile(const ProbeFile &file, MEDIA_PROBE_INFO *pInfo, unsigned char *pBuf, unsigned nBufSize);
int ProbePsBuffer(const unsigned char *pData, size_t nLen, MEDIA_PROBE_INFO *pInfo);
int ProbeTsBuffer(const unsigned char *pData, size_t nLen, MEDIA_PROBE_INFO *pInfo);

// AVI and MP4.
int ProbeAviFile(const ProbeFile &file, MEDIA_PROBE_INFO *pInfo, unsigned char *pBuf, unsigned nBufSize);
uint16_t FourccToCodec(uint32_t nValue);
int ProbeMp4File(const ProbeFile &file, MEDIA_PROBE_INFO *pInfo);
// Matroska (not WebM, which the player does not read).
int ProbeMkvFile(const ProbeFile &file, MEDIA_PROBE_INFO *pInfo);

// Byte readers. The caller has checked that the bytes are there.
inline uint16_t Le16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const unsigned char *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t Be16(const unsigned char *p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t Be32(const unsigned char *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t Be64(const unsigned char *p) { return (uint64_t(Be32(p)) << 32) | Be32(p + 4); }
// A four-character code as the value of its four bytes in file order, little-endian.
constexpr uint32_t Fourcc(const char (&sz)[5])
{
    return uint32_t(uint8_t(sz[0])) | (uint32_t(uint8_t(sz[1])) << 8) | (uint32_t(uint8_t(sz[2])) << 16)
        | (uint32_t(uint8_t(sz[3])) << 24);
}
inline bool Is4(const unsigned char *p, const char (&sz)[5]) { return std::memcmp(p, sz, 4) == 0; }

} // namespace MediaProbe
