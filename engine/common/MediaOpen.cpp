/*
 * Opens a recording in stages that build on one object: the first leaves a format context in
 * m_pFmt, the next fills in its streams' parameters, and the choice of video sets m_nVideo, which
 * the audio choice and the encryption check both need. Each stage tests for what it needs and
 * answers with a refusal or -1 when it is absent. A refusal can leave the object half built; the
 * destructor copes with any stage reached. The free functions near the top hold the limits the
 * stages apply.
 */
#include "engine/common/MediaOpen.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cerrno>
#include <cstdio>
#include <vector>

namespace lumivue {

// libavformat checks a forced demuxer against this list too, so mpeg and mpegts must stay in it
// for recorder files to open.
const char *const kMediaFormatWhitelist =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,h264,hevc,mpegvideo,m4v,mjpeg";

namespace {

// Packets read for the first video sample's encryption info: every track's first sample comes well
// within this many in any interleaving a muxer writes.
constexpr int kClearCheckPackets = 64;

} // namespace

bool IsVideoCodecWeDecode(int nCodecId)
{
    switch (AVCodecID(nCodecId)) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MJPEG:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG1VIDEO:
        return true;
    default:
        return false;
    }
}

bool IsPictureSizeWeDecode(int nWidth, int nHeight)
{
    // The side caps alone would let 8192 x 8192 through, which is 67108864 pixels against a cap of
    // 35651584. An upright 4352 x 8192 picture meets the cap exactly and passes.
    return nWidth > 0 && nHeight > 0 && nWidth <= kMaxVideoDimension && nHeight <= kMaxVideoDimension
        && int64_t(nWidth) * nHeight <= kMaxVideoPixels;
}

bool FirstNameIn(const char *szNames, const char *szList)
{
    if (!szNames || !szList)
        return false;
    std::string strFirst(szNames);
    strFirst = strFirst.substr(0, strFirst.find(','));
    // Commas around both the list and the name make the search match whole names only:
    // "mov,mp4,m4a" is cut to "mov", and ",mov," is then looked for, so a name such as "mpeg"
    // isn't found inside "mpegts".
    const std::string strList = std::string(",") + szList + ",";
    return strList.find("," + strFirst + ",") != std::string::npos;
}

bool StartsLikeIsoMedia(const std::string &strPath)
{
    uint8_t aHead[8] = {};
    FILE *pFile = std::fopen(strPath.c_str(), "rb");
    if (!pFile)
        return false;
    const size_t nHead = std::fread(aHead, 1, sizeof aHead, pFile);
    std::fclose(pFile);
    if (nHead < sizeof aHead)
        return false;
    // A box begins with a four-byte size, so its type is bytes 4 to 7. The size isn't looked at.
    const std::string strType(reinterpret_cast<const char *>(aHead + 4), 4);
    for (const char *sz : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"})
        if (strType == sz)
            return true;
    return false;
}

const char *MediaRefusalText(MediaRefusal eRefusal)
{
    // There is no default label, so a compiler that warns about unhandled enum values points out a
    // refusal added without a text. The return after the switch serves values outside the enum.
    switch (eRefusal) {
    case MediaRefusal::None: return "";
    case MediaRefusal::OpenFile: return "cannot open the file";
    case MediaRefusal::Empty: return "the file is empty";
    case MediaRefusal::UnknownSystem: return "recorder header names an unknown system format";
    case MediaRefusal::ReadFile: return "cannot read the file";
    case MediaRefusal::NoPayload: return "no media data after the header";
    case MediaRefusal::Memory: return "out of memory";
    case MediaRefusal::Stopped: return "stopped";
    case MediaRefusal::NotMedia: return "not a media file we read";
    case MediaRefusal::NoStreams: return "no streams found";
    case MediaRefusal::NoVideo: return "no video stream";
    case MediaRefusal::Codec: return "video codec not supported";
    case MediaRefusal::Dimension: return "picture dimensions unsupported";
    case MediaRefusal::Encrypted: return "the file is encrypted";
    }
    return "";
}

CGuardedInput::~CGuardedInput()
{
    // The demuxer may still use its AVIO while closing, so the context goes first. With the custom
    // I/O flag set, closing leaves the AVIO alone, and FreeAvio releases it. m_pSource is
    // destroyed after this body, so it outlives both.
    if (m_pFmt)
        avformat_close_input(&m_pFmt);
    FreeAvio(&m_pAvio);
}

AVStream *CGuardedInput::Video() const { return m_nVideo >= 0 ? m_pFmt->streams[m_nVideo] : nullptr; }

bool CGuardedInput::FormatIs(const char *szList) const
{
    return m_pFmt && m_pFmt->iformat && FirstNameIn(m_pFmt->iformat->name, szList);
}

namespace {

// A demuxer sizes its tables from counts the file states: a damaged count asks for more than any
// allocation may be, and the open fails with ENOMEM while memory is plenty. Only when a modest
// allocation fails as well is the machine short of memory.
bool AllocationWorks()
{
    void *p = av_malloc(size_t(1) << 20);
    av_free(p);
    return p != nullptr;
}

} // namespace

int CGuardedInput::Interrupt(void *pOpaque)
{
    const auto *pCancel = static_cast<const std::atomic<bool> *>(pOpaque);
    return pCancel && pCancel->load(std::memory_order_relaxed) ? 1 : 0;
}

MediaRefusal CGuardedInput::OpenDemuxer(const std::string &strPath, const std::atomic<bool> *pCancel,
                                        int nFormatFlags, const std::string &strKeyHex)
{
    // After a failed avformat_open_input the AVIO is still held, so a second try on the same
    // object is refused here as well.
    if (m_pFmt || m_pAvio)
        return MediaRefusal::OpenFile;   // one file a lifetime
    m_strPath = strPath;
    m_pCancel = pCancel;

    // The recorder header decides the payload's demuxer; the payload starts after it.
    uint8_t aHead[kRecorderHeaderSize] = {};
    size_t nHead = 0;
    if (FILE *pFile = std::fopen(strPath.c_str(), "rb")) {
        nHead = std::fread(aHead, 1, sizeof aHead, pFile);
        std::fclose(pFile);
    } else {
        return MediaRefusal::OpenFile;
    }
    if (nHead == 0)
        return MediaRefusal::Empty;
    const AVInputFormat *pForced = nullptr;
    int64_t nSkip = 0;
    // A file shorter than the header leaves the tail of aHead zero, so the count of bytes really
    // read goes along.
    if (ParseRecorderHeader(aHead, nHead, &m_hdr)) {
        m_bRecorder = true;
        nSkip = kRecorderHeaderSize;
        if (m_hdr.nSystemFormat == RecSystemPs)
            pForced = av_find_input_format("mpeg");
        else if (m_hdr.nSystemFormat == RecSystemTs)
            pForced = av_find_input_format("mpegts");
        else
            return MediaRefusal::UnknownSystem;
    }

    m_pSource = std::make_unique<CFileByteSource>();
    if (!m_pSource->Open(strPath, nSkip))
        return MediaRefusal::ReadFile;
    if (m_pSource->Size() <= 0)
        return MediaRefusal::NoPayload;
    m_pAvio = MakeAvio(m_pSource.get(), pCancel);
    m_pFmt = avformat_alloc_context();
    // If just one of the two allocations worked, the destructor releases it.
    if (!m_pAvio || !m_pFmt)
        return MediaRefusal::Memory;
    m_pFmt->pb = m_pAvio;
    // Both the AVIO and this flag must be in place before the open: they make libavformat read
    // through our source and keep it from closing the AVIO itself.
    m_pFmt->flags |= AVFMT_FLAG_CUSTOM_IO | nFormatFlags;
    if (pCancel)
        m_pFmt->interrupt_callback = AVIOInterruptCB{&CGuardedInput::Interrupt, const_cast<std::atomic<bool> *>(pCancel)};
    AVDictionary *pOpts = nullptr;
    av_dict_set(&pOpts, "format_whitelist", kMediaFormatWhitelist, 0);
    if (!strKeyHex.empty())
        av_dict_set(&pOpts, "decryption_key", strKeyHex.c_str(), 0);
    const int nOpen = avformat_open_input(&m_pFmt, strPath.c_str(), pForced, &pOpts);
    // avformat_open_input leaves the options nobody took in the dictionary, for instance the key
    // when the demuxer isn't the MOV one, so it is freed on success and failure alike.
    av_dict_free(&pOpts);
    if (nOpen < 0) {
        // avformat_open_input frees the context on failure; the AVIO stays ours.
        m_pFmt = nullptr;
        // This is the code ReadPacket returns once the cancel flag is set, so a cancelled open
        // isn't mistaken for a bad file.
        if (nOpen == AVERROR_EXIT)
            return MediaRefusal::Stopped;
        return nOpen == AVERROR(ENOMEM) && !AllocationWorks() ? MediaRefusal::Memory : MediaRefusal::NotMedia;
    }
    return MediaRefusal::None;
}

MediaRefusal CGuardedInput::ProbeStreams()
{
    if (!m_pFmt)
        return MediaRefusal::NotMedia;
    // Stream probing decodes a few frames: bound its picture size and threads.
    std::vector<AVDictionary *> vecStreamOpts(m_pFmt->nb_streams, nullptr);
    // libavformat reads one dictionary for each stream known at the call, so the array is sized
    // from nb_streams just before it. Streams that turn up during the probe get none of these
    // limits from here.
    for (auto &p : vecStreamOpts) {
        av_dict_set_int(&p, "max_pixels", kMaxVideoPixels, 0);
        av_dict_set(&p, "threads", "1", 0);
    }
    const int nInfo = avformat_find_stream_info(m_pFmt, vecStreamOpts.empty() ? nullptr : vecStreamOpts.data());
    for (auto &p : vecStreamOpts)
        av_dict_free(&p);
    // The flag is asked before the probe's result, so a cancelled probe reports Stopped whatever
    // it returned.
    if (m_pCancel && m_pCancel->load())
        return MediaRefusal::Stopped;
    // A failed probe that still has streams goes on, and the choice of video then judges them by
    // their codec and size.
    if (nInfo < 0 && m_pFmt->nb_streams == 0)
        return MediaRefusal::NoStreams;
    return MediaRefusal::None;
}

MediaRefusal CGuardedInput::ChooseVideo()
{
    // The codec is judged first and the size after it, since the size may be known only once
    // ProbeStreams has run. On a Codec or Dimension refusal m_nVideo stays set, so Video() still
    // returns the refused stream.
    const MediaRefusal e = ChooseVideoBeforeProbe();
    if (e != MediaRefusal::None)
        return e;
    const AVCodecParameters *pPar = m_pFmt->streams[m_nVideo]->codecpar;
    return IsPictureSizeWeDecode(pPar->width, pPar->height) ? MediaRefusal::None : MediaRefusal::Dimension;
}

MediaRefusal CGuardedInput::ChooseVideoBeforeProbe()
{
    if (!m_pFmt)
        return MediaRefusal::NotMedia;
    m_nVideo = av_find_best_stream(m_pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_nVideo < 0) {
        // The search returns a libav error code on failure; it is brought back to the one value
        // that means no video.
        m_nVideo = -1;
        return MediaRefusal::NoVideo;
    }
    if (!IsVideoCodecWeDecode(m_pFmt->streams[m_nVideo]->codecpar->codec_id))
        return MediaRefusal::Codec;
    // av_read_frame drops the packets of discarded streams, so readers get video alone until
    // ChooseAudio lets one more stream in.
    for (unsigned i = 0; i < m_pFmt->nb_streams; ++i)
        if (int(i) != m_nVideo)
            m_pFmt->streams[i]->discard = AVDISCARD_ALL;
    return MediaRefusal::None;
}

MediaRefusal CGuardedInput::Open(const std::string &strPath, const std::atomic<bool> *pCancel, int nFormatFlags,
                                 const std::string &strKeyHex)
{
    MediaRefusal e = OpenDemuxer(strPath, pCancel, nFormatFlags, strKeyHex);
    if (e == MediaRefusal::None)
        e = ProbeStreams();
    if (e == MediaRefusal::None)
        e = ChooseVideo();
    return e;
}

int CGuardedInput::ChooseAudio()
{
    if (!m_pFmt || m_nVideo < 0)
        return -1;
    // Naming the video as the related stream makes libavformat prefer audio of the same program,
    // which matters in a transport stream that carries several.
    const int nAudio = av_find_best_stream(m_pFmt, AVMEDIA_TYPE_AUDIO, -1, m_nVideo, nullptr, 0);
    if (nAudio < 0)
        return -1;
    AVStream *pAudio = m_pFmt->streams[nAudio];
    // The search was given no decoder to fill in, so it doesn't test for one. The rate and channel
    // count may come from the probe, so ProbeStreams should run first.
    if (!avcodec_find_decoder(pAudio->codecpar->codec_id) || pAudio->codecpar->sample_rate <= 0
        || pAudio->codecpar->ch_layout.nb_channels <= 0)
        return -1;
    // This undoes the discard set while choosing the video; choosing the video again would silence
    // the audio once more.
    pAudio->discard = AVDISCARD_DEFAULT;
    return nAudio;
}

MediaRefusal CGuardedInput::CheckVideoInClear(KeyId *pKeyId)
{
    if (!m_pFmt || m_nVideo < 0 || !FormatIs("mov"))
        return MediaRefusal::None;
    // The packet comes from what stream probing buffered; the seek puts it back.
    AVPacket *pPkt = av_packet_alloc();
    if (!pPkt)
        return MediaRefusal::Memory;
    bool bEncrypted = false;
    // Packets of other streams count towards the limit too. If no video packet comes within 64, or
    // reading ends first, bEncrypted stays false and the answer is None.
    for (int i = 0; i < kClearCheckPackets && av_read_frame(m_pFmt, pPkt) >= 0; ++i) {
        const bool bVideo = pPkt->stream_index == m_nVideo;
        // The encryption info belongs to the packet, so the key ID is copied out before the unref.
        // The first video packet settles the answer, whatever later ones hold.
        if (bVideo)
            bEncrypted = PacketKeyId(pPkt, pKeyId);
        av_packet_unref(pPkt);
        if (bVideo)
            break;
    }
    av_packet_free(&pPkt);
    // The target lies far below any real timestamp, so the seek aims at the start of the video
    // whatever its first timestamp is.
    av_seek_frame(m_pFmt, m_nVideo, INT64_MIN / 2, AVSEEK_FLAG_BACKWARD);
    return bEncrypted ? MediaRefusal::Encrypted : MediaRefusal::None;
}

} // namespace lumivue
