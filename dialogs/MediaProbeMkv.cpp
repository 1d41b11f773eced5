// Matroska: the EBML header's document type, then the track entries of the segment (their type
// and codec name). Read element by element from the file, never more than one element's header at
// a time, and only as far as the tracks: the clusters after them are not walked.
#include "dialogs/MediaProbeInternal.h"

#include <string>

namespace MediaProbe {

namespace {

constexpr uint32_t kIdEbml = 0x1A45DFA3, kIdDocType = 0x4282, kIdSegment = 0x18538067, kIdTracks = 0x1654AE6B,
                   kIdTrackEntry = 0xAE, kIdTrackType = 0x83, kIdCodecId = 0x86, kIdCluster = 0x1F43B675;
constexpr uint64_t kUnknownSize = ~uint64_t(0);
// A header, a few seek entries and the segment info come before the tracks; a file that has not
// reached them within this is not looked at further.
constexpr int kMaxElements = 4096;

struct Element
{
    uint32_t nId = 0;
    uint64_t nSize = 0;     // kUnknownSize: runs to the end of its parent
    uint64_t nData = 0;     // offset of the payload
};

// One element header at nAt; false at the end of the file or on bytes that are no header.
bool ReadElement(const ProbeFile &file, uint64_t nAt, Element *pOut)
{
    unsigned char buf[12];
    const int64_t nRead = ReadAt(file, nAt, buf, sizeof buf);
    if (nRead < 2)
        return false;
    int nIdLen = 1;
    while (nIdLen <= 4 && !(buf[0] & (0x80 >> (nIdLen - 1))))
        ++nIdLen;
    if (nIdLen > 4 || nIdLen >= nRead)
        return false;
    uint32_t nId = 0;
    for (int i = 0; i < nIdLen; ++i)
        nId = (nId << 8) | buf[i];
    const unsigned char c = buf[nIdLen];
    int nSizeLen = 1;
    while (nSizeLen <= 8 && !(c & (0x80 >> (nSizeLen - 1))))
        ++nSizeLen;
    if (nSizeLen > 8 || nIdLen + nSizeLen > nRead)
        return false;
    uint64_t nSize = c & (0xFF >> nSizeLen);
    bool bAllOnes = nSize == uint64_t(0xFF >> nSizeLen);
    for (int i = 1; i < nSizeLen; ++i) {
        nSize = (nSize << 8) | buf[nIdLen + i];
        bAllOnes = bAllOnes && buf[nIdLen + i] == 0xFF;
    }
    pOut->nId = nId;
    pOut->nSize = bAllOnes ? kUnknownSize : nSize;
    pOut->nData = nAt + uint64_t(nIdLen + nSizeLen);
    return true;
}

std::string ReadString(const ProbeFile &file, const Element &el)
{
    unsigned char buf[64];
    if (el.nSize == kUnknownSize || el.nSize > sizeof buf)
        return std::string();
    const int64_t nRead = ReadAt(file, el.nData, buf, size_t(el.nSize));
    if (nRead != int64_t(el.nSize))
        return std::string();
    std::string str(reinterpret_cast<const char *>(buf), size_t(nRead));
    return str.substr(0, str.find('\0'));
}

uint64_t ReadUnsigned(const ProbeFile &file, const Element &el)
{
    unsigned char buf[8];
    if (el.nSize == 0 || el.nSize > 8 || ReadAt(file, el.nData, buf, size_t(el.nSize)) != int64_t(el.nSize))
        return 0;
    uint64_t n = 0;
    for (uint64_t i = 0; i < el.nSize; ++i)
        n = (n << 8) | buf[i];
    return n;
}

uint16_t VideoCodeOf(const std::string &str)
{
    if (str == "V_MPEG4/ISO/AVC")
        return MEDIA_VIDEO_H264;
    if (str == "V_MPEG2" || str == "V_MPEG1")
        return MEDIA_VIDEO_MPEG2;
    if (str.rfind("V_MPEG4/ISO/", 0) == 0)
        return MEDIA_VIDEO_MPEG4;
    if (str == "V_MJPEG")
        return MEDIA_VIDEO_MJPEG;
    return MEDIA_VIDEO_NONE;
}

uint16_t AudioCodeOf(const std::string &str)
{
    if (str.rfind("A_AAC", 0) == 0)
        return MEDIA_AUDIO_AAC;
    if (str.rfind("A_MPEG/", 0) == 0)
        return MEDIA_AUDIO_MPEG;
    if (str == "A_PCM/INT/LIT")
        return MEDIA_AUDIO_RAW_U16;
    return MEDIA_AUDIO_NONE;
}

} // namespace

int ProbeMkvFile(const ProbeFile &file, MEDIA_PROBE_INFO *pInfo)
{
    Element el;
    if (!ReadElement(file, 0, &el) || el.nId != kIdEbml || el.nSize == kUnknownSize)
        return PROBE_NOT_FOUND;
    std::string strDocType;
    int nSeen = 0;
    for (uint64_t nAt = el.nData; nAt < el.nData + el.nSize && ++nSeen < kMaxElements;) {
        Element child;
        if (!ReadElement(file, nAt, &child) || child.nSize == kUnknownSize)
            return PROBE_SHORT;
        if (child.nId == kIdDocType)
            strDocType = ReadString(file, child);
        nAt = child.nData + child.nSize;
    }
    if (strDocType != "matroska")
        return PROBE_NOT_FOUND;
    Element segment;
    if (!ReadElement(file, el.nData + el.nSize, &segment) || segment.nId != kIdSegment)
        return PROBE_SHORT;
    const uint64_t nSegmentEnd = segment.nSize == kUnknownSize ? file.nSize : segment.nData + segment.nSize;
    pInfo->nSystemFormat = MEDIA_SYSTEM_MKV;
    for (uint64_t nAt = segment.nData; nAt < nSegmentEnd && ++nSeen < kMaxElements;) {
        Element child;
        if (!ReadElement(file, nAt, &child) || child.nSize == kUnknownSize || child.nId == kIdCluster)
            break;
        if (child.nId == kIdTracks) {
            for (uint64_t nTrack = child.nData; nTrack < child.nData + child.nSize && ++nSeen < kMaxElements;) {
                Element entry;
                if (!ReadElement(file, nTrack, &entry) || entry.nSize == kUnknownSize)
                    break;
                if (entry.nId == kIdTrackEntry) {
                    uint64_t nType = 0;
                    std::string strCodec;
                    for (uint64_t nField = entry.nData; nField < entry.nData + entry.nSize && ++nSeen < kMaxElements;) {
                        Element field;
                        if (!ReadElement(file, nField, &field) || field.nSize == kUnknownSize)
                            break;
                        if (field.nId == kIdTrackType)
                            nType = ReadUnsigned(file, field);
                        else if (field.nId == kIdCodecId)
                            strCodec = ReadString(file, field);
                        nField = field.nData + field.nSize;
                    }
                    // The first track of each kind, as a player takes it.
                    if (nType == 1 && pInfo->nVideoFormat == MEDIA_VIDEO_NONE)
                        pInfo->nVideoFormat = VideoCodeOf(strCodec);
                    else if (nType == 2 && pInfo->nAudioFormat == MEDIA_AUDIO_NONE)
                        pInfo->nAudioFormat = AudioCodeOf(strCodec);
                }
                nTrack = entry.nData + entry.nSize;
            }
            return PROBE_OK;
        }
        nAt = child.nData + child.nSize;
    }
    return PROBE_OK;
}

} // namespace MediaProbe
