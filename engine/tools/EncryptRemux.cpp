/*
 * Turns a typed key into a 16-byte block and copies a clear recording's packets into an MP4
 * encrypted under it. EncryptRecording first refuses input it cannot carry, then sets up the MP4
 * muxer, hands it the key, and moves packets across one at a time with their times rescaled.
 * CRemux holds both libavformat contexts through the run, so an early return closes them and
 * deletes an output that was begun but not finished.
 */
#include "engine/tools/EncryptRemux.h"

#include "engine/common/RecorderHeader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <sys/stat.h>
#include <vector>

namespace lumivue {

namespace {

constexpr int kMaxKeyChars = 16;

// Lets a refusal be a single return statement; pstrErr may be null when the caller wants only the
// status.
EncryptStatus Fail(std::string *pstrErr, EncryptStatus eStatus, const std::string &strWhy)
{
    if (pstrErr)
        *pstrErr = strWhy;
    return eStatus;
}

std::string AvErr(int nErr)
{
    char sz[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(nErr, sz, sizeof sz);
    return sz;
}

// Code points of a UTF-8 text; -1 when it is not valid UTF-8.
int CountUtf8Chars(const std::string &str)
{
    int nChars = 0;
    for (size_t i = 0; i < str.size();) {
        const auto c = uint8_t(str[i]);
        // The lead byte gives the sequence length: 0xE6 >> 4 is 14, so three bytes. A continuation
        // byte in lead position, such as 0x80, fits no pattern and gives 0.
        const size_t nLen = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (nLen == 0 || i + nLen > str.size())
            return -1;
        for (size_t k = 1; k < nLen; ++k)
            if ((uint8_t(str[i + k]) & 0xC0) != 0x80)
                return -1;
        i += nLen;
        ++nChars;
    }
    return nChars;
}

// Compares device and inode rather than the path text, so a symbolic or hard link to the input is
// caught too. An output that does not exist yet fails stat and counts as a different file.
bool SameFile(const std::string &strA, const std::string &strB)
{
    struct stat a {}, b {};
    return ::stat(strA.c_str(), &a) == 0 && ::stat(strB.c_str(), &b) == 0 && a.st_dev == b.st_dev
           && a.st_ino == b.st_ino;
}

bool IsElementaryStream(const AVInputFormat *pFormat)
{
    static const char *const kRaw[] = {"h264", "hevc", "mpegvideo", "m4v", "mjpeg"};
    for (const char *sz : kRaw)
        if (std::strcmp(pFormat->name, sz) == 0)
            return true;
    return false;
}

// The muxer encrypts HEVC only when its parameter sets come as an 'hvcC' record; with Annex B
// parameter sets (HEVC out of TS or PS) it would write the samples in the clear under an
// encryption header.
bool HasAnnexBHevc(const AVCodecParameters *pPar)
{
    if (pPar->codec_id != AV_CODEC_ID_HEVC || pPar->extradata_size < 4)
        return false;
    const uint8_t *p = pPar->extradata;
    // Annex B data opens with a start code, 00 00 01 or 00 00 00 01, while an hvcC record opens
    // with its version byte 1, so the first bytes tell them apart.
    return (p[0] == 0 && p[1] == 0 && p[2] == 1) || (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1);
}

// Owns both contexts; removes the output file unless the run completed.
class CRemux
{
public:
    CRemux(const std::string &strOut) : m_strOut(strOut) {}
    ~CRemux()
    {
        if (m_pIn)
            avformat_close_input(&m_pIn);
        if (m_pOut) {
            if (m_pOut->pb)
                avio_closep(&m_pOut->pb);
            avformat_free_context(m_pOut);
        }
        // m_bCreated keeps a file that stood at the output path before the run from being deleted
        // when the run fails before opening it.
        if (m_bCreated && !m_bDone)
            std::remove(m_strOut.c_str());
    }

    AVFormatContext *m_pIn = nullptr;
    AVFormatContext *m_pOut = nullptr;
    std::vector<int> m_vecMap;     // input stream -> output stream
    bool m_bCreated = false;
    bool m_bDone = false;

private:
    std::string m_strOut;
};

} // namespace

EncryptStatus KeyBlockFromText(const std::string &strKeyUtf8, KeyBlock *pBlock, std::string *pstrErr)
{
    if (!pBlock)
        return Fail(pstrErr, EncryptStatus::BadKey, "no key block given");
    const int nChars = CountUtf8Chars(strKeyUtf8);
    if (nChars < 0)
        return Fail(pstrErr, EncryptStatus::BadKey, "the key is not valid UTF-8 text");
    if (nChars == 0)
        return Fail(pstrErr, EncryptStatus::BadKey, "the key cannot be empty");
    if (nChars > kMaxKeyChars)
        return Fail(pstrErr, EncryptStatus::BadKey, "the key is longer than 16 characters");

    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == iconv_t(-1))
        return Fail(pstrErr, EncryptStatus::BadKey, "this system cannot convert text to GB18030");
    // Four bytes per character at most in GB18030.
    char aOut[kMaxKeyChars * 4] = {};
    // iconv wants a writable input pointer, hence this copy of the key, which is wiped right after
    // the conversion.
    std::vector<char> vecIn(strKeyUtf8.begin(), strKeyUtf8.end());
    char *pIn = vecIn.data();
    size_t nInLeft = vecIn.size();
    char *pOut = aOut;
    size_t nOutLeft = sizeof aOut;
    const size_t nConv = iconv(cd, &pIn, &nInLeft, &pOut, &nOutLeft);
    iconv_close(cd);
    WipeBytes(vecIn.data(), vecIn.size());
    if (nConv == size_t(-1) || nInLeft != 0) {
        WipeBytes(aOut, sizeof aOut);
        return Fail(pstrErr, EncryptStatus::BadKey, "the key has a character GB18030 cannot hold");
    }
    // iconv lowers nOutLeft by what it writes. Nine common Chinese characters take two bytes each
    // and leave 46 of 64, so nBytes is 18 and the key is refused although it passed the character
    // limit.
    const size_t nBytes = sizeof aOut - nOutLeft;
    // Never cut: keys that differ only past the 16th byte would give the same block.
    if (nBytes > pBlock->size()) {
        WipeBytes(aOut, sizeof aOut);
        return Fail(pstrErr, EncryptStatus::BadKey, "the key is longer than 16 bytes in GB18030");
    }
    // The caller's block is first touched here, so a refused key leaves it as it was. The fill
    // also clears old bytes behind a short key.
    pBlock->fill(0);
    std::memcpy(pBlock->data(), aOut, nBytes);
    WipeBytes(aOut, sizeof aOut);
    return EncryptStatus::Ok;
}

// The checks on the input's format and streams come before avio_open, so a recording they refuse
// leaves a file already at strOut unchanged.
EncryptStatus EncryptRecording(const std::string &strIn, const std::string &strOut, const KeyBlock &block,
                               std::string *pstrErr)
{
    using S = EncryptStatus;
    if (strIn.empty() || strOut.empty())
        return Fail(pstrErr, S::InputUnreadable, "no input or output file given");
    if (SameFile(strIn, strOut))
        return Fail(pstrErr, S::SamePath, "the output file is the input file");

    uint8_t aHead[kRecorderHeaderSize] = {};
    if (FILE *pFile = std::fopen(strIn.c_str(), "rb")) {
        const size_t nHead = std::fread(aHead, 1, sizeof aHead, pFile);
        std::fclose(pFile);
        // nHead goes along because a file shorter than the header fills only part of aHead.
        if (IsRecorderHeader(aHead, nHead))
            return Fail(pstrErr, S::InputUnsupported,
                        strIn + ": a recorder file; only standard containers (MP4, MOV, MKV, TS) can be encrypted");
    } else {
        return Fail(pstrErr, S::InputUnreadable, strIn + ": " + std::strerror(errno));
    }

    // Before the stream probe, which would decode the encrypted samples as garbage.
    if (ProbeEncryption(strIn, nullptr) == EncryptionProbe::Encrypted)
        return Fail(pstrErr, S::InputEncrypted, strIn + ": already encrypted");

    CRemux r(strOut);
    int nErr = avformat_open_input(&r.m_pIn, strIn.c_str(), nullptr, nullptr);
    if (nErr < 0)
        return Fail(pstrErr, S::InputUnreadable, strIn + ": not a media file we read (" + AvErr(nErr) + ")");
    if (IsElementaryStream(r.m_pIn->iformat))
        return Fail(pstrErr, S::InputUnsupported,
                    strIn + ": a raw elementary stream has no timestamps; put it into a container first");
    nErr = avformat_find_stream_info(r.m_pIn, nullptr);
    if (nErr < 0)
        return Fail(pstrErr, S::InputUnreadable, strIn + ": cannot read its streams (" + AvErr(nErr) + ")");

    nErr = avformat_alloc_output_context2(&r.m_pOut, nullptr, "mp4", strOut.c_str());
    if (nErr < 0 || !r.m_pOut)
        return Fail(pstrErr, S::OutputFailed, "cannot set up the MP4 writer (" + AvErr(nErr) + ")");
    av_dict_copy(&r.m_pOut->metadata, r.m_pIn->metadata, 0);

    bool bHasVideo = false;
    // Streams start out unmapped at -1, the value on which the packet loop drops a packet.
    r.m_vecMap.assign(r.m_pIn->nb_streams, -1);
    for (unsigned i = 0; i < r.m_pIn->nb_streams; ++i) {
        const AVStream *pIs = r.m_pIn->streams[i];
        const AVCodecParameters *pPar = pIs->codecpar;
        const std::string strWhich = "stream " + std::to_string(i) + " (" + avcodec_get_name(pPar->codec_id) + ")";
        // A subtitle or data stream refuses the whole recording instead of being left out
        // silently.
        if (pPar->codec_type != AVMEDIA_TYPE_VIDEO && pPar->codec_type != AVMEDIA_TYPE_AUDIO)
            return Fail(pstrErr, S::InputUnsupported, strWhich + ": only video and audio can be encrypted");
        // Only 1 means the muxer takes the codec; 0 is a no and a negative value means it cannot
        // tell.
        if (avformat_query_codec(r.m_pOut->oformat, pPar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
            return Fail(pstrErr, S::InputUnsupported, strWhich + ": MP4 cannot carry this codec");
        if (HasAnnexBHevc(pPar))
            return Fail(pstrErr, S::InputUnsupported,
                        strWhich + ": HEVC from a stream container; remux it into MP4 first, then encrypt");
        AVStream *pOs = avformat_new_stream(r.m_pOut, nullptr);
        if (!pOs || avcodec_parameters_copy(pOs->codecpar, pPar) < 0)
            return Fail(pstrErr, S::OutputFailed, "out of memory");
        // The input container's tag may mean nothing in MP4; zero lets the muxer choose its own.
        pOs->codecpar->codec_tag = 0;
        // Only a hint: avformat_write_header may replace it, which is why the loop reads the
        // output time base again for each packet.
        pOs->time_base = pIs->time_base;
        pOs->avg_frame_rate = pIs->avg_frame_rate;
        av_dict_copy(&pOs->metadata, pIs->metadata, 0);
        r.m_vecMap[i] = pOs->index;
        bHasVideo = bHasVideo || pPar->codec_type == AVMEDIA_TYPE_VIDEO;
    }
    if (!bHasVideo)
        return Fail(pstrErr, S::InputUnsupported, strIn + ": no video stream");

    const KeyId id = DeriveKeyId(block);
    void *pPriv = r.m_pOut->priv_data;
    // These are private options of the MP4 muxer and must be set before the header is written.
    // av_opt_set fails on a name the linked library does not know.
    if (av_opt_set(pPriv, "encryption_scheme", "cenc-aes-ctr", 0) < 0
        || av_opt_set_bin(pPriv, "encryption_key", block.data(), int(block.size()), 0) < 0
        || av_opt_set_bin(pPriv, "encryption_kid", id.data(), int(id.size()), 0) < 0)
        return Fail(pstrErr, S::OutputFailed, "this FFmpeg cannot write encrypted MP4");

    nErr = avio_open(&r.m_pOut->pb, strOut.c_str(), AVIO_FLAG_WRITE);
    if (nErr < 0)
        return Fail(pstrErr, S::OutputFailed, strOut + ": cannot create (" + AvErr(nErr) + ")");
    r.m_bCreated = true;
    nErr = avformat_write_header(r.m_pOut, nullptr);
    if (nErr < 0)
        return Fail(pstrErr, S::OutputFailed, strOut + ": cannot write the header (" + AvErr(nErr) + ")");

    AVPacket *pPkt = av_packet_alloc();
    if (!pPkt)
        return Fail(pstrErr, S::OutputFailed, "out of memory");
    EncryptStatus eStatus = S::Ok;
    std::string strWhy;
    for (;;) {
        nErr = av_read_frame(r.m_pIn, pPkt);
        // Only a true end of file ends the copy well; another read error fails the run, so a
        // shortened copy is not kept as complete.
        if (nErr == AVERROR_EOF)
            break;
        if (nErr < 0) {
            eStatus = S::InputUnreadable;
            strWhy = strIn + ": read error (" + AvErr(nErr) + ")";
            break;
        }
        const int nOut = pPkt->stream_index >= 0 && unsigned(pPkt->stream_index) < r.m_vecMap.size()
                             ? r.m_vecMap[size_t(pPkt->stream_index)] : -1;
        if (nOut < 0) {
            av_packet_unref(pPkt);   // a stream that appeared after the header was read
            continue;
        }
        // Looks at the packet itself, so encrypted input that ProbeEncryption did not report still
        // stops here.
        if (PacketKeyId(pPkt, nullptr)) {
            eStatus = S::InputEncrypted;
            strWhy = strIn + ": already encrypted";
            break;
        }
        if (pPkt->dts == AV_NOPTS_VALUE && pPkt->pts == AV_NOPTS_VALUE) {
            eStatus = S::InputUnsupported;
            strWhy = strIn + ": a packet without a timestamp";
            break;
        }
        // Has to run before stream_index is overwritten, since that index still selects the input
        // stream's time base. For example, 3600 ticks of 1/90000 s become 512 ticks of 1/12800 s,
        // both 40 ms.
        av_packet_rescale_ts(pPkt, r.m_pIn->streams[pPkt->stream_index]->time_base,
                             r.m_pOut->streams[nOut]->time_base);
        pPkt->stream_index = nOut;
        // The byte position belonged to the input file; -1 marks it unknown.
        pPkt->pos = -1;
        nErr = av_interleaved_write_frame(r.m_pOut, pPkt);   // takes the packet's reference
        if (nErr < 0) {
            eStatus = S::OutputFailed;
            strWhy = strOut + ": write error (" + AvErr(nErr) + ")";
            break;
        }
    }
    // Also drops the reference of a packet still held when the loop broke off.
    av_packet_free(&pPkt);
    if (eStatus != S::Ok)
        return Fail(pstrErr, eStatus, strWhy);
    // Writes out packets still queued for interleaving and then the MP4's index, without which a
    // player cannot find the samples.
    nErr = av_write_trailer(r.m_pOut);
    if (nErr < 0)
        return Fail(pstrErr, S::OutputFailed, strOut + ": cannot finish the file (" + AvErr(nErr) + ")");
    // Closing flushes the last buffered bytes, so a full disk may show only here. The pointer is
    // set to null, which keeps the destructor from closing it again.
    nErr = avio_closep(&r.m_pOut->pb);
    if (nErr < 0)
        return Fail(pstrErr, S::OutputFailed, strOut + ": cannot close (" + AvErr(nErr) + ")");
    // Set last, after the trailer and the close succeeded; from here the destructor keeps the
    // file.
    r.m_bDone = true;
    return S::Ok;
}

} // namespace lumivue
