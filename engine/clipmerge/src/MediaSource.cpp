#include "engine/clipmerge/src/MediaSource.h"

#include "engine/common/Encryption.h"
#include "engine/common/WallClock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cstdio>
#include <vector>

namespace mediawork {

namespace {

// The demuxers the player reads; text, pictures and audio-only files are refused by the probe.
constexpr const char *kFormatWhitelist =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,h264,hevc,mpegvideo,m4v,mjpeg";
constexpr int64_t kMaxPixels = int64_t(8192) * 4352;

bool IsVideoCodecWeRead(AVCodecID id)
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

bool FirstNameIn(const char *szNames, const char *szList)
{
    std::string strFirst(szNames);
    strFirst = strFirst.substr(0, strFirst.find(','));
    const std::string strList = std::string(",") + szList + ",";
    return strList.find("," + strFirst + ",") != std::string::npos;
}

} // namespace

CMediaSource::~CMediaSource()
{
    if (m_pFmt)
        avformat_close_input(&m_pFmt);
    lumivue::FreeAvio(&m_pAvio);
}

AVStream *CMediaSource::Video() const { return m_nVideo >= 0 ? m_pFmt->streams[m_nVideo] : nullptr; }
AVStream *CMediaSource::Audio() const { return m_nAudio >= 0 ? m_pFmt->streams[m_nAudio] : nullptr; }

Outcome CMediaSource::Open(const std::string &strPath, const std::atomic<bool> *pCancel)
{
    m_strPath = strPath;
    m_pCancel = pCancel;
    uint8_t aHead[lumivue::kRecorderHeaderSize] = {};
    size_t nHead = 0;
    FILE *pFile = std::fopen(strPath.c_str(), "rb");
    if (!pFile)
        return Outcome::OpenSource;
    nHead = std::fread(aHead, 1, sizeof aHead, pFile);
    std::fclose(pFile);
    if (nHead == 0)
        return Outcome::Format;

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
            return Outcome::Format;
    }
    m_pSource = std::make_unique<lumivue::CFileByteSource>();
    if (!m_pSource->Open(strPath, nSkip))
        return Outcome::OpenSource;
    if (m_pSource->Size() <= 0)
        return Outcome::Format;
    m_pAvio = lumivue::MakeAvio(m_pSource.get(), pCancel);
    m_pFmt = avformat_alloc_context();
    if (!m_pAvio || !m_pFmt)
        return Outcome::Memory;
    m_pFmt->pb = m_pAvio;
    m_pFmt->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_GENPTS;
    AVDictionary *pOpts = nullptr;
    av_dict_set(&pOpts, "format_whitelist", kFormatWhitelist, 0);
    const int nOpen = avformat_open_input(&m_pFmt, strPath.c_str(), pForced, &pOpts);
    av_dict_free(&pOpts);
    if (nOpen < 0) {
        m_pFmt = nullptr;   // freed by avformat_open_input; the AVIO stays ours
        return nOpen == AVERROR_EXIT ? Outcome::Stopped : Outcome::Format;
    }
    std::vector<AVDictionary *> vecOpts(m_pFmt->nb_streams, nullptr);
    for (auto &p : vecOpts) {
        av_dict_set_int(&p, "max_pixels", kMaxPixels, 0);
        av_dict_set(&p, "threads", "1", 0);
    }
    const int nInfo = avformat_find_stream_info(m_pFmt, vecOpts.empty() ? nullptr : vecOpts.data());
    for (auto &p : vecOpts)
        av_dict_free(&p);
    if (pCancel && pCancel->load())
        return Outcome::Stopped;
    if (nInfo < 0 && m_pFmt->nb_streams == 0)
        return Outcome::Format;

    m_nVideo = av_find_best_stream(m_pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_nVideo < 0)
        return Outcome::Format;
    AVStream *pVideo = m_pFmt->streams[m_nVideo];
    const AVCodecParameters *pPar = pVideo->codecpar;
    if (!IsVideoCodecWeRead(pPar->codec_id) || pPar->width <= 0 || pPar->height <= 0
        || int64_t(pPar->width) * pPar->height > kMaxPixels)
        return Outcome::Format;
    for (unsigned i = 0; i < m_pFmt->nb_streams; ++i)
        m_pFmt->streams[i]->discard = AVDISCARD_ALL;
    pVideo->discard = AVDISCARD_DEFAULT;
    m_nAudio = av_find_best_stream(m_pFmt, AVMEDIA_TYPE_AUDIO, -1, m_nVideo, nullptr, 0);
    if (m_nAudio >= 0) {
        AVStream *pAudio = m_pFmt->streams[m_nAudio];
        if (!avcodec_find_decoder(pAudio->codecpar->codec_id) || pAudio->codecpar->sample_rate <= 0
            || pAudio->codecpar->ch_layout.nb_channels <= 0)
            m_nAudio = -1;
        else
            pAudio->discard = AVDISCARD_DEFAULT;
    }

    // An encrypted recording read without its key gives samples that are still ciphertext: copied,
    // they make a file that shows garbage; decoded, errors. Refused as a file we cannot read. Only
    // MP4/MOV carry cenc, and the first video sample tells (its encryption info).
    if (FirstNameIn(m_pFmt->iformat->name, "mov")) {
        AVPacket *pPkt = av_packet_alloc();
        if (!pPkt)
            return Outcome::Memory;
        bool bEncrypted = false;
        for (int i = 0; i < 64 && av_read_frame(m_pFmt, pPkt) >= 0; ++i) {
            const bool bVideo = pPkt->stream_index == m_nVideo;
            lumivue::KeyId kid{};
            if (bVideo)
                bEncrypted = lumivue::PacketKeyId(pPkt, &kid);
            av_packet_unref(pPkt);
            if (bVideo)
                break;
        }
        av_packet_free(&pPkt);
        if (bEncrypted)
            return Outcome::Format;
        av_seek_frame(m_pFmt, m_nVideo, INT64_MIN / 2, AVSEEK_FLAG_BACKWARD);
    }

    m_bTimestamps = !FirstNameIn(m_pFmt->iformat->name, "h264,hevc,mpegvideo,m4v,mjpeg");
    AVRational fr = pVideo->avg_frame_rate;
    if (fr.num <= 0 || fr.den <= 0)
        fr = pVideo->r_frame_rate;
    if (fr.num > 0 && fr.den > 0 && av_q2d(fr) >= 1.0 && av_q2d(fr) <= 240.0)
        m_dFps = av_q2d(fr);
    m_nFrameTicks = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(av_d2q(m_dFps, 100000)), pVideo->time_base));
    m_nFirstPts = pVideo->start_time != AV_NOPTS_VALUE ? pVideo->start_time : 0;
    if (pVideo->duration > 0 && pVideo->duration != AV_NOPTS_VALUE)
        m_nDurationMs = av_rescale_q(pVideo->duration, pVideo->time_base, AVRational{1, 1000});
    else if (m_pFmt->duration > 0 && m_bTimestamps)
        m_nDurationMs = m_pFmt->duration / 1000;
    return Outcome::Ok;
}

int64_t CMediaSource::WallClockStartMs() const
{
    return lumivue::RecordingStartMs(m_pFmt, m_bRecorder ? &m_hdr : nullptr, m_strPath);
}

Outcome CMediaSource::ReadPacket(AVPacket *pPkt)
{
    for (;;) {
        const int nErr = av_read_frame(m_pFmt, pPkt);
        if (nErr == AVERROR_EOF)
            return Outcome::Range;
        if (nErr == AVERROR_EXIT || (m_pCancel && m_pCancel->load(std::memory_order_relaxed))) {
            av_packet_unref(pPkt);
            return Outcome::Stopped;
        }
        if (nErr < 0)
            return avio_feof(m_pFmt->pb) ? Outcome::Range : Outcome::Read;
        if (pPkt->stream_index == m_nVideo && pPkt->dts == AV_NOPTS_VALUE && pPkt->pts != AV_NOPTS_VALUE) {
            // Matroska stores no decoding times; a muxer needs them rising. In decoding order each
            // frame takes one frame's time, the first one the reorder delay before its picture.
            if (m_nMadeDts == INT64_MIN)
                m_nMadeDts = pPkt->pts - int64_t(Video()->codecpar->video_delay) * m_nFrameTicks;
            pPkt->dts = m_nMadeDts;
            m_nMadeDts += pPkt->duration > 0 ? pPkt->duration : m_nFrameTicks;
        }
        if (pPkt->stream_index == m_nVideo || pPkt->stream_index == m_nAudio)
            return Outcome::Ok;
        av_packet_unref(pPkt);
    }
}

bool CMediaSource::SeekVideo(int64_t nPts)
{
    m_nMadeDts = INT64_MIN;
    return av_seek_frame(m_pFmt, m_nVideo, nPts, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool CMediaSource::Rewind()
{
    m_nMadeDts = INT64_MIN;
    if (av_seek_frame(m_pFmt, m_nVideo, INT64_MIN / 2, AVSEEK_FLAG_BACKWARD) >= 0)
        return true;
    return avformat_seek_file(m_pFmt, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE) >= 0
        || av_seek_frame(m_pFmt, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
}

} // namespace mediawork
