// MP4: the top-level boxes, read from the file itself, and the sample descriptions under
// moov/trak/mdia/minf/stbl/stsd. MP4 fields are big-endian. A box smaller than its own header
// fails the probe, so every step of a walk moves forward.
#include "dialogs/MediaProbeInternal.h"

namespace MediaProbe {

namespace {

struct Box
{
    uint64_t nSize = 0;      // the whole box, header included
    uint64_t nHeader = 0;    // 8, or 16 with a 64-bit size
    uint32_t nType = 0;
};

// The box header at nAt. False on a read error, a size of 0 or a size smaller than the header.
bool ReadBox(const ProbeFile &file, uint64_t nAt, Box *pBox)
{
    unsigned char a[16];
    if (ReadAt(file, nAt, a, 8) != 8)
        return false;
    const uint32_t nSize = Be32(a);
    pBox->nType = Le32(a + 4);
    if (nSize == 1) {
        if (ReadAt(file, nAt + 8, a + 8, 8) != 8)
            return false;
        pBox->nSize = Be64(a + 8);
        pBox->nHeader = 16;
    } else {
        pBox->nSize = nSize;
        pBox->nHeader = 8;
    }
    return pBox->nSize >= pBox->nHeader;
}

bool ParseStsd(const ProbeFile &file, uint64_t nAt, const Box &box, MEDIA_PROBE_INFO *pInfo)
{
    // version and flags, entry count, the entry's size (not used) and its format
    unsigned char a[16];
    if (box.nSize < box.nHeader + 16 || ReadAt(file, nAt + box.nHeader, a, 16) != 16)
        return false;
    if (Be32(a + 4) != 1)
        return false;
    switch (Le32(a + 12)) {
    case Fourcc("avc1"):
        pInfo->nVideoFormat = MEDIA_VIDEO_H264;
        break;
    case Fourcc("mp4v"):
        pInfo->nVideoFormat = MEDIA_VIDEO_MPEG4;
        break;
    case Fourcc("jpeg"):
        pInfo->nVideoFormat = MEDIA_VIDEO_MJPEG;
        break;
    case Fourcc("mp4a"):
        pInfo->nAudioFormat = MEDIA_AUDIO_AAC;
        break;
    case Fourcc("samr"):
        pInfo->nAudioFormat = MEDIA_AUDIO_AMR_NB;
        pInfo->nChannels = 1;
        pInfo->nBitsPerSample = 16;
        pInfo->nSampleRate = 8000;
        break;
    case Fourcc("alaw"):
        pInfo->nAudioFormat = MEDIA_AUDIO_G711_A;
        break;
    case Fourcc("ulaw"):
        pInfo->nAudioFormat = MEDIA_AUDIO_G711_U;
        break;
    default:
        break;
    }
    return true;
}

// The path entered below moov; every other child is stepped over.
constexpr uint32_t kEntered[] = {Fourcc("trak"), Fourcc("mdia"), Fourcc("minf"), Fourcc("stbl"), Fourcc("stsd")};
constexpr int kStsdLevel = 4;

// The children of the box whose contents are [nFrom, nEnd), at nLevel below moov. False when a
// read fails or a child is malformed or runs past its parent.
bool WalkChildren(const ProbeFile &file, uint64_t nFrom, uint64_t nEnd, int nLevel, MEDIA_PROBE_INFO *pInfo)
{
    uint64_t nAt = nFrom;
    while (nAt < nEnd && nEnd - nAt >= 8) {
        Box box;
        if (!ReadBox(file, nAt, &box) || box.nSize > nEnd - nAt)
            return false;
        if (box.nType == kEntered[nLevel]) {
            const bool bOk = nLevel == kStsdLevel
                ? ParseStsd(file, nAt, box, pInfo)
                : WalkChildren(file, nAt + box.nHeader, nAt + box.nSize, nLevel + 1, pInfo);
            if (!bOk)
                return false;
        }
        nAt += box.nSize;
    }
    return true;
}

} // namespace

int ProbeMp4File(const ProbeFile &file, MEDIA_PROBE_INFO *pInfo)
{
    if (file.nSize < 8)
        return PROBE_SHORT;
    uint64_t nAt = 0;
    while (nAt < file.nSize - 7) {
        Box box;
        // A box running past the end of the file ends the walk; a moov cut short could only fail
        // on a read inside it. Checked first, so no sum below can wrap.
        if (!ReadBox(file, nAt, &box) || box.nSize > file.nSize - nAt)
            return PROBE_NOT_FOUND;
        if (box.nType == Fourcc("moov")) {
            if (!WalkChildren(file, nAt + box.nHeader, nAt + box.nSize, 0, pInfo))
                return PROBE_NOT_FOUND;
            pInfo->nSystemFormat = MEDIA_SYSTEM_MP4;
            return PROBE_OK;
        }
        nAt += box.nSize;
    }
    return PROBE_NOT_FOUND;
}

} // namespace MediaProbe
