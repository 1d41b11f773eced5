// MPEG program and transport streams, with the recorders' private descriptors that carry the audio
// parameters. MPEG fields are big-endian.
#include "dialogs/MediaProbeInternal.h"

namespace MediaProbe {

namespace {

constexpr int64_t kMpegMinBytes = 1024;
constexpr size_t kTsPacket = 188;

// What the descriptors told: the recorders' mark ("QZ" in a 0x40 or 0x41 descriptor) and, once it
// is seen, the audio parameters of a 0x43 descriptor.
struct DescriptorState
{
    bool bMark = false;
    uint8_t nChannels = 0;
    uint32_t nSampleRate = 0;
    uint32_t nBitRate = 0;
};

// The stream types one map remembers: the last entry of a listed video type and of a listed
// audio type.
struct MapTypes
{
    uint8_t nVideoType = 0;
    uint8_t nAudioType = 0;
};

enum StreamKind { STREAM_OTHER, STREAM_VIDEO, STREAM_AUDIO };

StreamKind StreamTypeToCodec(uint8_t nType, uint16_t *pCode)
{
    uint16_t nCode = 0;
    StreamKind eKind = STREAM_VIDEO;
    switch (nType) {
    case 0x01: case 0x02: nCode = MEDIA_VIDEO_MPEG2; break;
    case 0x10: nCode = MEDIA_VIDEO_MPEG4; break;
    case 0x1B: nCode = MEDIA_VIDEO_H264; break;
    case 0xB0: nCode = MEDIA_VIDEO_CORV; break;
    case 0xB1: nCode = MEDIA_VIDEO_MJPEG; break;
    default:
        eKind = STREAM_AUDIO;
        switch (nType) {
        case 0x03: case 0x04: nCode = MEDIA_AUDIO_MPEG; break;
        case 0x0F: nCode = MEDIA_AUDIO_AAC; break;
        case 0x90: nCode = MEDIA_AUDIO_G711_A; break;
        case 0x91: nCode = MEDIA_AUDIO_G711_U; break;
        case 0x92: nCode = MEDIA_AUDIO_G722; break;
        case 0x93: nCode = MEDIA_AUDIO_G723; break;
        case 0x96: nCode = MEDIA_AUDIO_G726; break;
        case 0x99: nCode = MEDIA_AUDIO_G729; break;
        case 0x9C: nCode = MEDIA_AUDIO_RAW_U16; break;
        case 0x9D: nCode = MEDIA_AUDIO_RAW8; break;
        default: eKind = STREAM_OTHER; break;
        }
    }
    if (pCode)
        *pCode = nCode;
    return eKind;
}

void RememberType(MapTypes *pTypes, uint8_t nType)
{
    switch (StreamTypeToCodec(nType, nullptr)) {
    case STREAM_VIDEO: pTypes->nVideoType = nType; break;
    case STREAM_AUDIO: pTypes->nAudioType = nType; break;
    case STREAM_OTHER: break;
    }
}

// One descriptor list, read from its start; a descriptor that does not fit, or a known tag with
// the wrong length, ends it.
void ParseCorvDescriptor(const unsigned char *p, size_t nLen, DescriptorState *pState)
{
    size_t nPos = 0;
    while (nLen - nPos >= 2) {
        const unsigned char *d = p + nPos;
        const uint8_t nTag = d[0];
        const size_t nDescLen = d[1];
        if (nDescLen > nLen - nPos - 2)
            return;
        switch (nTag) {
        case 0x40:
        case 0x41:
            if (nDescLen != (nTag == 0x40 ? 14u : 18u))
                return;
            if (d[2] == 'Q' && d[3] == 'Z')
                pState->bMark = true;
            break;
        case 0x42:
            if (nDescLen != 14)
                return;
            break;
        case 0x43:
            if (nDescLen != 10)
                return;
            if (pState->bMark) {
                pState->nChannels = uint8_t((d[4] & 1) + 1);
                pState->nSampleRate = (uint32_t(Be16(d + 5)) << 6) | (d[7] >> 2);
                pState->nBitRate = (uint32_t(Be16(d + 8)) << 6) | (d[10] >> 2);
            }
            break;
        case 0x44:
            if (nDescLen != 10)
                return;
            break;
        default:
            break;
        }
        nPos += 2 + nDescLen;
    }
}

void StoreResult(uint16_t nSystem, const MapTypes &types, const DescriptorState &desc, MEDIA_PROBE_INFO *pInfo)
{
    pInfo->nSystemFormat = nSystem;
    StreamTypeToCodec(types.nVideoType, &pInfo->nVideoFormat);
    StreamTypeToCodec(types.nAudioType, &pInfo->nAudioFormat);
    if (desc.bMark) {
        pInfo->nChannels = desc.nChannels;
        pInfo->nSampleRate = desc.nSampleRate;
        pInfo->nBitRate = desc.nBitRate;
        pInfo->nBitsPerSample = 16;
    }
}

// ---- program stream ----

struct PsState
{
    bool bPackSeen = false;
    bool bMapParsed = false;
    MapTypes types;
    DescriptorState desc;
};

enum UnitResult { UNIT_OK, UNIT_INVALID, UNIT_SHORT };

bool IsStartCode(const unsigned char *p) { return p[0] == 0x00 && p[1] == 0x00 && p[2] == 0x01; }

UnitResult ParsePackHeader(const unsigned char *p, size_t nLeft, PsState *pState, size_t *pUnit)
{
    if (nLeft < 14)
        return UNIT_SHORT;
    const size_t nHeader = 14 + (p[13] & 0x07);
    if (nLeft < nHeader)
        return UNIT_SHORT;
    if ((p[4] >> 6) != 0x01 || (p[13] >> 3) != 0x1F)
        return UNIT_INVALID;
    if (nLeft < nHeader + 4)
        return UNIT_SHORT;
    size_t nUnit = nHeader;
    const unsigned char *s = p + nHeader;
    if (IsStartCode(s) && s[3] == 0xBB) {
        if (nLeft < nHeader + 6)
            return UNIT_SHORT;
        const size_t nSystem = size_t(Be16(s + 4)) + 6;
        if (nLeft < nHeader + nSystem)
            return UNIT_SHORT;
        // Byte 11 must lie inside the system header, whose fixed part is 12 bytes.
        if (nSystem < 12 || (s[11] & 0x7F) != 0x7F)
            return UNIT_INVALID;
        nUnit += nSystem;
    }
    pState->bPackSeen = true;
    *pUnit = nUnit;
    return UNIT_OK;
}

UnitResult ParseStreamMap(const unsigned char *p, size_t nLeft, PsState *pState, size_t *pUnit)
{
    if (nLeft < 6)
        return UNIT_INVALID;
    const size_t nField = Be16(p + 4);
    const size_t nMap = nField + 6;
    if (nField > 1018 || nLeft < nMap)
        return UNIT_INVALID;
    *pUnit = nMap;
    if (!pState->bPackSeen)
        return UNIT_OK;   // a map before any pack is stepped over
    if (nMap < 10)
        return UNIT_INVALID;
    const size_t nInfo = Be16(p + 8);
    if (nInfo > nMap - 10 || nMap - 10 - nInfo < 2)
        return UNIT_INVALID;
    ParseCorvDescriptor(p + 10, nInfo, &pState->desc);
    // The entries run up to the CRC at the map length field + 2.
    size_t nAt = 12 + nInfo;
    while (nAt < nField + 2) {
        if (nMap - nAt < 4)
            break;
        const uint8_t nType = p[nAt];
        const size_t nEsInfo = Be16(p + nAt + 2);
        if (nEsInfo > nMap - nAt - 4)
            break;
        RememberType(&pState->types, nType);
        if (pState->desc.bMark)
            ParseCorvDescriptor(p + nAt + 4, nEsInfo, &pState->desc);
        nAt += 4 + nEsInfo;
    }
    pState->bMapParsed = true;
    return UNIT_OK;
}

// The next 00 00 01 xx with xx a code a program stream starts its units with, from nFrom on.
size_t NextPsUnit(const unsigned char *pData, size_t nLen, size_t nFrom)
{
    for (size_t i = nFrom; i + 4 <= nLen; ++i) {
        if (!IsStartCode(pData + i))
            continue;
        switch (pData[i + 3]) {
        case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBF: case 0xC0: case 0xE0:
            return i;
        default:
            break;
        }
    }
    return nLen;
}

// ---- transport stream ----

struct TsState
{
    bool bPatComplete = false;
    uint16_t nProgram = 0;
    uint16_t nPmtPid = 0;
    bool bPmtComplete = false;
    MapTypes types;
    DescriptorState desc;
};

// The section in a packet's payload, past the pointer field when a section starts here; false
// when the pointer field points past the payload.
bool SectionStart(const unsigned char *&p, size_t &n, bool bUnitStart)
{
    if (!bUnitStart)
        return true;
    if (n < 1 || size_t(p[0]) > n - 1)
        return false;
    const size_t nSkip = 1 + size_t(p[0]);
    p += nSkip;
    n -= nSkip;
    return true;
}

// The whole section's length, or 0 when it is malformed or does not fit in the payload. A section
// too short to hold the fields read from it (nMinimum bytes) counts as malformed.
size_t SectionLength(const unsigned char *p, size_t n, size_t nMinimum)
{
    if (n < 3 || (p[1] & 0x40) != 0)
        return 0;
    const size_t nSection = (size_t(p[1] & 0x0F) << 8 | p[2]) + 3;
    if (nSection > n || nSection < nMinimum)
        return 0;
    return nSection;
}

bool ParsePat(const unsigned char *p, size_t n, TsState *pState)
{
    const size_t nSection = SectionLength(p, n, 8);
    if (!nSection)
        return false;
    // The entries end where the CRC starts, at section_length - 1.
    const size_t nEnd = nSection - 4;
    for (size_t nAt = 8; nAt + 4 <= nEnd; nAt += 4) {
        const uint16_t nProgram = Be16(p + nAt);
        if (nProgram != 0) {
            pState->nProgram = nProgram;
            pState->nPmtPid = Be16(p + nAt + 2) & 0x1FFF;
        }
    }
    if (p[6] == p[7])
        pState->bPatComplete = true;
    return true;
}

bool ParsePmt(const unsigned char *p, size_t n, TsState *pState)
{
    const size_t nSection = SectionLength(p, n, 12);
    if (!nSection)
        return false;
    if (Be16(p + 3) != pState->nProgram)
        return true;
    const size_t nInfo = Be16(p + 10) & 0x0FFF;
    if (12 + nInfo > nSection)
        return false;
    ParseCorvDescriptor(p + 12, nInfo, &pState->desc);
    const size_t nEnd = nSection - 4;
    size_t nAt = 12 + nInfo;
    while (nAt < nEnd) {
        if (nSection - nAt < 5)
            return false;
        const uint8_t nType = p[nAt];
        const size_t nEsInfo = Be16(p + nAt + 3) & 0x0FFF;
        if (nEsInfo > nSection - nAt - 5)
            return false;
        RememberType(&pState->types, nType);
        if (pState->desc.bMark)
            ParseCorvDescriptor(p + nAt + 5, nEsInfo, &pState->desc);
        nAt += 5 + nEsInfo;
    }
    if (p[6] == p[7])
        pState->bPmtComplete = true;
    return true;
}

// False when the packet is rejected: no sync byte, or a section in it fails its checks.
bool ExamineTsPacket(const unsigned char *pPacket, TsState *pState)
{
    if (pPacket[0] != 0x47)
        return false;
    const uint16_t nPid = uint16_t((pPacket[1] & 0x1F) << 8 | pPacket[2]);
    const bool bUnitStart = (pPacket[1] & 0x40) != 0;
    const int nControl = (pPacket[3] >> 4) & 0x03;
    const unsigned char *p = nullptr;
    size_t n = 0;
    if (nControl == 1) {
        p = pPacket + 4;
        n = 184;
    } else if (nControl == 3) {
        const size_t nAdapt = pPacket[4];
        if (nAdapt > 183)
            return true;
        p = pPacket + 5 + nAdapt;
        n = 183 - nAdapt;
    } else {
        return true;
    }
    if (nPid == 0)
        return SectionStart(p, n, bUnitStart) && ParsePat(p, n, pState);
    if (pState->nPmtPid != 0 && nPid == pState->nPmtPid)
        return SectionStart(p, n, bUnitStart) && ParsePmt(p, n, pState);
    return true;
}

} // namespace

int ProbePsBuffer(const unsigned char *pData, size_t nLen, MEDIA_PROBE_INFO *pInfo)
{
    PsState state;
    size_t nPos = 0;
    for (;;) {
        if (nLen - nPos < 4)
            return PROBE_SHORT;
        const unsigned char *p = pData + nPos;
        const size_t nLeft = nLen - nPos;
        UnitResult eUnit = UNIT_INVALID;
        size_t nUnit = 0;
        if (IsStartCode(p)) {
            if (p[3] == 0xBA) {
                eUnit = ParsePackHeader(p, nLeft, &state, &nUnit);
            } else if (p[3] == 0xBC) {
                eUnit = ParseStreamMap(p, nLeft, &state, &nUnit);
            } else {
                if (nLeft < 6)
                    return PROBE_SHORT;
                nUnit = size_t(Be16(p + 4)) + 6;
                eUnit = nUnit <= nLeft ? UNIT_OK : UNIT_SHORT;
            }
        }
        if (eUnit == UNIT_SHORT)
            return PROBE_SHORT;
        if (eUnit == UNIT_INVALID) {
            nPos = NextPsUnit(pData, nLen, nPos + 1);
            if (nPos >= nLen)
                return PROBE_NOT_FOUND;
            continue;
        }
        if (state.bMapParsed) {
            StoreResult(MEDIA_SYSTEM_PS, state.types, state.desc, pInfo);
            return PROBE_OK;
        }
        nPos += nUnit;
        if (nPos == nLen)
            return PROBE_SHORT;
    }
}

int ProbeTsBuffer(const unsigned char *pData, size_t nLen, MEDIA_PROBE_INFO *pInfo)
{
    TsState state;
    size_t nPos = 0;
    while (nLen - nPos >= kTsPacket) {
        if (!ExamineTsPacket(pData + nPos, &state)) {
            // Resynchronise on the next sync byte. Without one, no later packet can start with
            // it, so nothing more can be learnt.
            const void *pSync = std::memchr(pData + nPos + 1, 0x47, nLen - nPos - 1);
            if (!pSync)
                return PROBE_NOT_FOUND;
            nPos = size_t(static_cast<const unsigned char *>(pSync) - pData);
            continue;
        }
        if (state.bPmtComplete) {
            StoreResult(MEDIA_SYSTEM_TS, state.types, state.desc, pInfo);
            return PROBE_OK;
        }
        nPos += kTsPacket;
    }
    return PROBE_SHORT;
}

int ProbePsTsFile(const ProbeFile &file, MEDIA_PROBE_INFO *pInfo, unsigned char *pBuf, unsigned nBufSize)
{
    if (nBufSize < MEDIA_PROBE_BUFFER_SIZE)
        return PROBE_REFUSED;
    const int64_t nRead = ReadAt(file, 0, pBuf, MEDIA_PROBE_BUFFER_SIZE);
    if (nRead < 0)
        return PROBE_READ_ERROR;
    if (nRead < kMpegMinBytes)
        return PROBE_SHORT;
    if (ProbePsBuffer(pBuf, size_t(nRead), pInfo) == PROBE_OK)
        return PROBE_OK;
    return ProbeTsBuffer(pBuf, size_t(nRead), pInfo);
}

} // namespace MediaProbe
