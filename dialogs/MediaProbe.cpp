// The entry point and the recorders' own formats: the 40-byte media header, the four older
// headers and the block stream.
#include "dialogs/MediaProbeInternal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MediaProbe {

int64_t ReadAt(const ProbeFile &file, uint64_t nOffset, unsigned char *pDst, size_t nLen)
{
    size_t nDone = 0;
    while (nDone < nLen) {
        const ssize_t n = pread(file.nFd, pDst + nDone, nLen - nDone, off_t(nOffset + nDone));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        nDone += size_t(n);
    }
    return int64_t(nDone);
}

namespace {

// A file shorter than this is never taken for a recorders' file, whatever its first bytes.
constexpr int64_t kCorvMinBytes = 2048;
constexpr size_t kMediaHeaderSize = 40;

int ProbeOldHeader(const unsigned char *p, MEDIA_PROBE_INFO *pInfo)
{
    pInfo->nSystemFormat = MEDIA_SYSTEM_CORV;
    if (Is4(p, "4HZQ"))
        pInfo->nVideoFormat = MEDIA_VIDEO_CORV;
    else if (Is4(p, "2MXQ"))
        pInfo->nVideoFormat = MEDIA_VIDEO_MPEG2;
    else if (Is4(p, "4MXQ"))
        pInfo->nVideoFormat = MEDIA_VIDEO_MPEG4;
    // "4MZQ" names no video coding.
    pInfo->nChannels = p[20];          // low bytes of 16-bit fields
    pInfo->nBitsPerSample = p[22];
    pInfo->nSampleRate = Le32(p + 24);
    switch (Le32(p + 32)) {
    case 0x1011: case 0x1012: case 0x1013: case 0x7221:
        pInfo->nAudioFormat = MEDIA_AUDIO_G722;
        break;
    case 0x1014:
        pInfo->nAudioFormat = MEDIA_AUDIO_MPEG;
        break;
    case 0x7110:
        pInfo->nAudioFormat = MEDIA_AUDIO_G711_U;
        break;
    case 0x7111:
        pInfo->nAudioFormat = MEDIA_AUDIO_G711_A;
        break;
    default:
        break;
    }
    return PROBE_OK;
}

// Block stream: groups of a 48-byte group header and its blocks, each a 20-byte block header and
// its payload.
constexpr size_t kGroupHeaderSize = 48;
constexpr size_t kBlockHeaderSize = 20;
constexpr uint32_t kGroupVideo = 0x1000;
constexpr uint32_t kGroupAudio = 0x1001;

struct GroupHeader
{
    uint32_t nKind = 0;
    uint32_t nBlocks = 0;
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
};

bool IsGroupFormat(uint32_t n)
{
    return (n >= 0x1001 && n <= 0x1007) || n == 0x2001 || n == 0x3001 || n == 0x4001 || n == 0x5001
        || n == 0x6001;
}

bool ParseGroupHeader(const unsigned char *p, GroupHeader *pGroup)
{
    if (Le32(p) != 1)
        return false;
    const uint32_t nKind = Le32(p + 12);
    const uint32_t nCount = Le32(p + 16);
    // The count field is 0x1000 plus the number of blocks: a value below 0x1000 is no count at all.
    if (nCount < 0x1000)
        return false;
    const uint32_t nWidth = Le16(p + 20), nHeight = Le16(p + 22);
    if (nKind == kGroupVideo) {
        if (nCount > 0x1003 || nWidth < 96 || nWidth > 2560 || nHeight < 48 || nHeight > 1920)
            return false;
    } else if (nKind == kGroupAudio) {
        if (nCount > 0x1006)
            return false;
    } else {
        return false;
    }
    if (!IsGroupFormat(Le32(p + 24)))
        return false;
    pGroup->nKind = nKind;
    pGroup->nBlocks = nCount - 0x1000;
    pGroup->nWidth = nWidth;
    pGroup->nHeight = nHeight;
    return true;
}

bool IsBlockType(uint32_t n)
{
    return (n >= 0x1001 && n <= 0x1005) || (n >= 0x2001 && n <= 0x2002) || (n >= 0x3001 && n <= 0x3005)
        || n == 0x4001 || (n >= 0x5001 && n <= 0x5003) || (n >= 0x6001 && n <= 0x6003);
}

bool IsBlockSizeValid(uint32_t nType, uint32_t nSize, const GroupHeader &group)
{
    if (nSize < 4)
        return false;
    if (nType >= 0x1003 && nType <= 0x1005) {
        // 64-bit: an audio group's picture size is not checked and may be 65535 x 65535.
        return uint64_t(nSize) <= uint64_t(group.nWidth) * group.nHeight * 3 / 2;
    }
    if (nType <= 0x1002)
        return nSize <= 1024;
    return nSize <= 4096;
}

uint16_t VideoFormatFromPayload(const unsigned char *p)
{
    if (p[0] == 0x00 && p[1] == 0x00 && p[2] == 0x01 && (p[3] == 0x00 || p[3] == 0xB8))
        return MEDIA_VIDEO_MPEG2;
    if (p[0] == 0x00 && p[1] == 0x00 && p[2] == 0x00 && p[3] == 0x01)
        return MEDIA_VIDEO_H264;
    if (p[0] == 0x00 && p[1] == 0x00 && p[2] == 0x01 && (p[3] == 0xB0 || p[3] == 0xB6))
        return MEDIA_VIDEO_MPEG4;
    if (p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF && p[3] == 0xFE)
        return MEDIA_VIDEO_MJPEG;
    return MEDIA_VIDEO_CORV;
}

// The position of the next group mark 01 00 00 00 after nFrom, or nLen when there is none.
size_t NextGroupMark(const unsigned char *pData, size_t nLen, size_t nFrom)
{
    static const unsigned char kMark[4] = {0x01, 0x00, 0x00, 0x00};
    for (size_t i = nFrom + 1; i + 4 <= nLen; ++i) {
        const void *pHit = std::memchr(pData + i, 0x01, nLen - 3 - i);
        if (!pHit)
            break;
        i = size_t(static_cast<const unsigned char *>(pHit) - pData);
        if (std::memcmp(pData + i, kMark, 4) == 0)
            return i;
    }
    return nLen;
}

} // namespace

int ProbeCorvBlocks(const unsigned char *pData, size_t nLen, MEDIA_PROBE_INFO *pInfo)
{
    // Set before anything is known: a file that nothing identifies keeps it unless a later probe
    // changes it.
    pInfo->nSystemFormat = MEDIA_SYSTEM_CORV;
    size_t nPos = 0;
    for (;;) {
        if (nLen - nPos < kGroupHeaderSize)
            break;
        GroupHeader group;
        if (!ParseGroupHeader(pData + nPos, &group)) {
            nPos = NextGroupMark(pData, nLen, nPos);
            if (nPos >= nLen)
                break;
            continue;
        }
        const size_t nGroupStart = nPos;
        size_t nAt = nPos + kGroupHeaderSize;
        bool bEnd = false, bDropped = false;
        for (uint32_t b = 0; b < group.nBlocks; ++b) {
            if (nLen - nAt < kBlockHeaderSize) {
                bEnd = true;
                break;
            }
            const unsigned char *pBlock = pData + nAt;
            const uint32_t nType = Le16(pBlock);
            const uint32_t nSize = Le32(pBlock + 16);
            if (nSize > nLen - nAt - kBlockHeaderSize) {
                bEnd = true;
                break;
            }
            if (!IsBlockType(nType) || !IsBlockSizeValid(nType, nSize, group)) {
                bDropped = true;
                break;
            }
            const unsigned char *pPayload = pBlock + kBlockHeaderSize;
            if (group.nKind == kGroupVideo && pInfo->nVideoFormat == MEDIA_VIDEO_NONE && nType >= 0x1003
                && nType <= 0x1005) {
                pInfo->nVideoFormat = VideoFormatFromPayload(pPayload);
            } else if (group.nKind == kGroupAudio && pInfo->nAudioFormat == MEDIA_AUDIO_NONE
                       && (nType == 0x1001 || nType == 0x1002) && (nSize == 80 || nSize == 640)) {
                pInfo->nAudioFormat = nSize == 80 ? MEDIA_AUDIO_G722 : MEDIA_AUDIO_G711_U;
                pInfo->nSampleRate = nSize == 80 ? 16000 : 8000;
                pInfo->nChannels = 1;
                pInfo->nBitsPerSample = 16;
                pInfo->nBitRate = 16000;
            }
            nAt += kBlockHeaderSize + nSize;
        }
        if (bEnd)
            break;
        if (bDropped) {
            nPos = NextGroupMark(pData, nLen, nGroupStart);
            if (nPos >= nLen)
                break;
            continue;
        }
        if (pInfo->nVideoFormat != MEDIA_VIDEO_NONE && pInfo->nAudioFormat != MEDIA_AUDIO_NONE)
            return PROBE_OK;
        nPos = nAt;
    }
    return pInfo->nVideoFormat != MEDIA_VIDEO_NONE || pInfo->nAudioFormat != MEDIA_AUDIO_NONE ? PROBE_OK
                                                                                             : PROBE_NOT_FOUND;
}

int ProbeCorvBuffer(const unsigned char *pData, size_t nLen, MEDIA_PROBE_INFO *pInfo)
{
    if (nLen < kMediaHeaderSize)
        return PROBE_SHORT;
    if (Is4(pData, "IMZQ")) {
        // Bytes 4 to 7 and 24 to 39 are not the probe's.
        pInfo->nSystemFormat = Le16(pData + 8);
        pInfo->nVideoFormat = Le16(pData + 10);
        pInfo->nAudioFormat = Le16(pData + 12);
        pInfo->nChannels = pData[14];
        pInfo->nBitsPerSample = pData[15];
        pInfo->nSampleRate = Le32(pData + 16);
        pInfo->nBitRate = Le32(pData + 20);
        return PROBE_OK;
    }
    if (Is4(pData, "4HZQ") || Is4(pData, "4MZQ") || Is4(pData, "2MXQ") || Is4(pData, "4MXQ"))
        return ProbeOldHeader(pData, pInfo);
    return ProbeCorvBlocks(pData, nLen, pInfo);
}

int ProbeCorvFile(const ProbeFile &file, MEDIA_PROBE_INFO *pInfo, unsigned char *pBuf, unsigned nBufSize)
{
    if (nBufSize < MEDIA_PROBE_BUFFER_SIZE)
        return PROBE_REFUSED;
    const int64_t nRead = ReadAt(file, 0, pBuf, MEDIA_PROBE_BUFFER_SIZE);
    if (nRead < 0)
        return PROBE_READ_ERROR;
    if (nRead < kCorvMinBytes)
        return PROBE_SHORT;
    return ProbeCorvBuffer(pBuf, size_t(nRead), pInfo);
}

} // namespace MediaProbe

int GetFileMediaInfo(const char *szPath, MEDIA_PROBE_INFO *pInfo, unsigned char *pBuf, unsigned nBufSize)
{
    using namespace MediaProbe;
    if (!szPath || !pInfo || !pBuf || nBufSize == 0)
        return MEDIA_PROBE_E_PARAM;
    std::memset(pInfo, 0, sizeof *pInfo);

    // Only a regular file counts as opened: a folder opens for reading here but has no bytes, and
    // a named pipe must not block the dialog (hence O_NONBLOCK, which a regular file ignores).
    ProbeFile file;
    file.nFd = open(szPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.nFd < 0)
        return MEDIA_PROBE_E_OPEN;
    struct stat st {};
    if (fstat(file.nFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(file.nFd);
        return MEDIA_PROBE_E_OPEN;
    }
    file.nSize = uint64_t(st.st_size);

    // Nothing resets the record between the probes: what one wrote before giving up stays, and a
    // later one changes only the fields it sets.
    bool bFound = ProbeCorvFile(file, pInfo, pBuf, nBufSize) == PROBE_OK;
    if (!bFound)
        bFound = ProbePsTsFile(file, pInfo, pBuf, nBufSize) == PROBE_OK;
    if (!bFound)
        bFound = ProbeAviFile(file, pInfo, pBuf, nBufSize) == PROBE_OK;
    if (!bFound)
        bFound = ProbeMp4File(file, pInfo) == PROBE_OK;
    if (!bFound)
        bFound = ProbeMkvFile(file, pInfo) == PROBE_OK;
    close(file.nFd);
    return bFound ? MEDIA_PROBE_OK : MEDIA_PROBE_UNKNOWN;
}
