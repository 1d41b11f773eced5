#include "engine/playback/src/MediaInput.h"

#include "engine/common/OverlayCue.h"
#include "engine/playback/include/Kestra.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cstdio>
#include <cstring>
#include <vector>

namespace kestra {

namespace {

// Demuxers we read: everything else (text, images, audio-only formats) is refused by the probe.
constexpr const char *kFormatWhitelist =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,h264,hevc,mpegvideo,m4v,mjpeg";

bool IsVideoCodecWeDecode(AVCodecID id)
{
    switch (id) {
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

bool NameIn(const char *szNames, const char *szList)
{
    // szNames is a demuxer's comma list ("mov,mp4,..."); true when its first name is in szList.
    std::string strFirst(szNames);
    strFirst = strFirst.substr(0, strFirst.find(','));
    std::string strList = std::string(",") + szList + ",";
    return strList.find("," + strFirst + ",") != std::string::npos;
}

// MP4/MOV describe their streams in the header: sizes, sample rates, the frame rate from the
// sample table and, for H.264, the reorder depth from the composition offsets (HEVC, MPEG-4 and
// MPEG-2 carry theirs in the stream headers the decoder reads). Stream probing would decode the
// first pictures once more before the first picture can be decoded: it is left out when the header
// names everything we use.
bool HeaderDescribesStreams(const AVFormatContext *pFmt)
{
    if (!NameIn(pFmt->iformat->name, "mov"))
        return false;
    bool bVideo = false;
    for (unsigned i = 0; i < pFmt->nb_streams; ++i) {
        const AVStream *pSt = pFmt->streams[i];
        const AVCodecParameters *p = pSt->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (p->codec_id == AV_CODEC_ID_NONE || p->width <= 0 || p->height <= 0 || pSt->avg_frame_rate.num <= 0 ||
                pSt->avg_frame_rate.den <= 0 || (pSt->disposition & AV_DISPOSITION_ATTACHED_PIC))
                return false;
            bVideo = true;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (p->codec_id == AV_CODEC_ID_NONE || p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0)
                return false;
        }
    }
    return bVideo;
}

} // namespace

CMediaInput::~CMediaInput()
{
    if (m_pFmt)
        avformat_close_input(&m_pFmt);
    lumivue::FreeAvio(&m_pAvio);
}

AVStream *CMediaInput::VideoStream() const { return m_nVideo >= 0 ? m_pFmt->streams[m_nVideo] : nullptr; }
AVStream *CMediaInput::AudioStream() const { return m_nAudio >= 0 ? m_pFmt->streams[m_nAudio] : nullptr; }
AVStream *CMediaInput::OverlayStream() const { return m_nOverlay >= 0 ? m_pFmt->streams[m_nOverlay] : nullptr; }

int64_t CMediaInput::StreamTimeToMs(const AVStream *pStream, int64_t nTs) const
{
    return av_rescale_q(nTs, pStream->time_base, AVRational{1, 1000}) -
           av_rescale_q(m_nStartPts, VideoStream()->time_base, AVRational{1, 1000});
}

int64_t CMediaInput::PtsToMs(int64_t nPts) const
{
    const AVRational tb = VideoStream()->time_base;
    return av_rescale_q(nPts - m_nStartPts, tb, AVRational{1, 1000});
}

int CMediaInput::Open(const std::string &strPath, const std::atomic<bool> *pCancel, std::string *pstrWhy,
                      const std::string &strKeyHex)
{
    auto fail = [&](int nCode, const char *szWhy) {
        if (pstrWhy)
            *pstrWhy = szWhy;
        return nCode;
    };
    m_strPath = strPath;

    // The recorder header decides the payload's demuxer; the payload starts after it.
    uint8_t aHead[lumivue::kRecorderHeaderSize] = {};
    size_t nHead = 0;
    if (FILE *pFile = std::fopen(strPath.c_str(), "rb")) {
        nHead = std::fread(aHead, 1, sizeof aHead, pFile);
        std::fclose(pFile);
    } else {
        return fail(KESTRA_ERR_OPEN_FILE, "cannot open the file");
    }
    if (nHead == 0)
        return fail(KESTRA_ERR_FORMAT, "the file is empty");
    const AVInputFormat *pForced = nullptr;
    int64_t nSkip = 0;
    if (lumivue::ParseRecorderHeader(aHead, nHead, &m_hdr)) {
        m_bRecorder = true;
        nSkip = lumivue::kRecorderHeaderSize;
        if (m_hdr.nSystemFormat == lumivue::RecSystemPs)
            pForced = av_find_input_format("mpeg");
        else if (m_hdr.nSystemFormat == lumivue::RecSystemTs)
            pForced = av_find_input_format("mpegts");
        else
            return fail(KESTRA_ERR_FORMAT, "recorder header names an unknown system format");
    }

    m_pSource = std::make_unique<lumivue::CFileByteSource>();
    if (!m_pSource->Open(strPath, nSkip))
        return fail(KESTRA_ERR_OPEN_FILE, "cannot read the file");
    if (m_pSource->Size() <= 0)
        return fail(KESTRA_ERR_FORMAT, "no media data after the header");
    m_pAvio = lumivue::MakeAvio(m_pSource.get(), pCancel);
    m_pFmt = avformat_alloc_context();
    if (!m_pAvio || !m_pFmt)
        return fail(KESTRA_ERR_MEMORY, "out of memory");
    m_pFmt->pb = m_pAvio;
    m_pFmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary *pOpts = nullptr;
    av_dict_set(&pOpts, "format_whitelist", kFormatWhitelist, 0);
    if (!strKeyHex.empty())
        av_dict_set(&pOpts, "decryption_key", strKeyHex.c_str(), 0);
    const int nOpen = avformat_open_input(&m_pFmt, strPath.c_str(), pForced, &pOpts);
    av_dict_free(&pOpts);
    if (nOpen < 0) {
        // avformat_open_input frees the context on failure; the AVIO stays ours.
        m_pFmt = nullptr;
        return fail(nOpen == AVERROR_EXIT ? KESTRA_ERR_ORDER : KESTRA_ERR_FORMAT, "not a media file we read");
    }

    if (!HeaderDescribesStreams(m_pFmt)) {
        // Stream probing decodes a few frames: bound its picture size and threads.
        std::vector<AVDictionary *> vecStreamOpts(m_pFmt->nb_streams, nullptr);
        for (auto &p : vecStreamOpts) {
            av_dict_set_int(&p, "max_pixels", kMaxPixels, 0);
            av_dict_set(&p, "threads", "1", 0);
        }
        const int nInfo = avformat_find_stream_info(m_pFmt, vecStreamOpts.empty() ? nullptr : vecStreamOpts.data());
        for (auto &p : vecStreamOpts)
            av_dict_free(&p);
        if (nInfo < 0 && m_pFmt->nb_streams == 0)
            return fail(KESTRA_ERR_FORMAT, "no streams found");
    }

    m_nVideo = av_find_best_stream(m_pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_nVideo < 0)
        return fail(KESTRA_ERR_CODEC, "no video stream");
    AVStream *pVideo = m_pFmt->streams[m_nVideo];
    if (!IsVideoCodecWeDecode(pVideo->codecpar->codec_id))
        return fail(KESTRA_ERR_CODEC, "video codec not supported");
    const int nW = pVideo->codecpar->width, nH = pVideo->codecpar->height;
    if (nW <= 0 || nH <= 0 || nW > kMaxDimension || nH > kMaxDimension || int64_t(nW) * nH > kMaxPixels)
        return fail(KESTRA_ERR_DIMENSION, "picture dimensions unsupported");
    for (unsigned i = 0; i < m_pFmt->nb_streams; ++i)
        if (int(i) != m_nVideo)
            m_pFmt->streams[i]->discard = AVDISCARD_ALL;
    m_nAudio = av_find_best_stream(m_pFmt, AVMEDIA_TYPE_AUDIO, -1, m_nVideo, nullptr, 0);
    if (m_nAudio >= 0) {
        AVStream *pAudio = m_pFmt->streams[m_nAudio];
        if (!avcodec_find_decoder(pAudio->codecpar->codec_id) || pAudio->codecpar->sample_rate <= 0)
            m_nAudio = -1;
        else
            pAudio->discard = AVDISCARD_DEFAULT;
    }

    // Our overlay track: a text track named so (MP4/MOV handler name, MKV track name).
    for (unsigned i = 0; i < m_pFmt->nb_streams && m_nOverlay < 0; ++i) {
        AVStream *pSt = m_pFmt->streams[i];
        const AVCodecID id = pSt->codecpar->codec_id;
        if (pSt->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE ||
            (id != AV_CODEC_ID_MOV_TEXT && id != AV_CODEC_ID_SUBRIP && id != AV_CODEC_ID_TEXT && id != AV_CODEC_ID_WEBVTT))
            continue;
        for (const char *szKey : {"handler_name", "title"}) {
            const AVDictionaryEntry *e = av_dict_get(pSt->metadata, szKey, nullptr, 0);
            if (e && std::strcmp(e->value, lumivue::kOverlayTrackName) == 0) {
                m_nOverlay = int(i);
                pSt->discard = AVDISCARD_DEFAULT;
                break;
            }
        }
    }

    const char *szName = m_pFmt->iformat->name;
    if (strKeyHex.empty() && NameIn(szName, "mov")) {
        // Only MP4/MOV carry cenc: the first video sample tells (its encryption info names the
        // key ID). The packet comes from what stream probing buffered; the seek puts it back.
        AVPacket *pPkt = av_packet_alloc();
        bool bEncrypted = false;
        for (int i = 0; pPkt && i < 64 && av_read_frame(m_pFmt, pPkt) >= 0; ++i) {
            const bool bVideo = pPkt->stream_index == m_nVideo;
            if (bVideo)
                bEncrypted = lumivue::PacketKeyId(pPkt, &m_kid);
            av_packet_unref(pPkt);
            if (bVideo)
                break;
        }
        av_packet_free(&pPkt);
        av_seek_frame(m_pFmt, m_nVideo, INT64_MIN / 2, AVSEEK_FLAG_BACKWARD);
        if (bEncrypted)
            return fail(KESTRA_ERR_KEY, "the file is encrypted");
    }
    m_bByteSeek = NameIn(szName, "mpegts,mpeg,h264,hevc,mpegvideo,m4v,mjpeg");
    m_bPtsIdentity = NameIn(szName, "mov,matroska,mpegts");

    AVRational fr = pVideo->avg_frame_rate;
    if (fr.num <= 0 || fr.den <= 0)
        fr = pVideo->r_frame_rate;
    if (fr.num > 0 && fr.den > 0 && av_q2d(fr) >= 1.0 && av_q2d(fr) <= 240.0)
        m_dFps = av_q2d(fr);
    m_nStartPts = pVideo->start_time != AV_NOPTS_VALUE ? pVideo->start_time : 0;
    if (pVideo->duration > 0)
        m_nDurationMs = av_rescale_q(pVideo->duration, pVideo->time_base, AVRational{1, 1000});
    else if (m_pFmt->duration > 0 && !NameIn(szName, "h264,hevc,mpegvideo,m4v,mjpeg"))
        m_nDurationMs = m_pFmt->duration / 1000;
    return KESTRA_NOERROR;
}

} // namespace kestra
