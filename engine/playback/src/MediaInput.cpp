#include "engine/playback/src/MediaInput.h"

#include "engine/common/OverlayCue.h"
#include "engine/playback/include/Kestra.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cstring>

namespace kestra {

namespace {

int KestraCode(lumivue::MediaRefusal e)
{
    using R = lumivue::MediaRefusal;
    switch (e) {
    case R::None: return KESTRA_NOERROR;
    case R::OpenFile:
    case R::ReadFile: return KESTRA_ERR_OPEN_FILE;
    case R::Memory: return KESTRA_ERR_MEMORY;
    case R::Stopped: return KESTRA_ERR_ORDER;
    case R::NoVideo:
    case R::Codec: return KESTRA_ERR_CODEC;
    case R::Dimension: return KESTRA_ERR_DIMENSION;
    case R::Encrypted: return KESTRA_ERR_KEY;
    case R::Empty:
    case R::UnknownSystem:
    case R::NoPayload:
    case R::NotMedia:
    case R::NoStreams: return KESTRA_ERR_FORMAT;
    }
    return KESTRA_ERR_FORMAT;
}

// MP4/MOV describe their streams in the header: sizes, sample rates, the frame rate from the
// sample table and, for H.264, the reorder depth from the composition offsets (HEVC, MPEG-4 and
// MPEG-2 carry theirs in the stream headers the decoder reads). Stream probing would decode the
// first pictures once more before the first picture can be decoded: it is left out when the header
// names everything we use.
bool HeaderDescribesStreams(const AVFormatContext *pFmt)
{
    if (!lumivue::FirstNameIn(pFmt->iformat->name, "mov"))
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

CMediaInput::CMediaInput() = default;
CMediaInput::~CMediaInput() = default;

AVFormatContext *CMediaInput::Fmt() const { return m_in.Fmt(); }
AVStream *CMediaInput::VideoStream() const { return m_in.Video(); }
AVStream *CMediaInput::AudioStream() const { return m_nAudio >= 0 ? Fmt()->streams[m_nAudio] : nullptr; }
AVStream *CMediaInput::OverlayStream() const { return m_nOverlay >= 0 ? Fmt()->streams[m_nOverlay] : nullptr; }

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
    const int nErr = OpenDemuxer(strPath, pCancel, pstrWhy, strKeyHex);
    return nErr != KESTRA_NOERROR ? nErr : FinishOpen(pstrWhy);
}

int CMediaInput::OpenDemuxer(const std::string &strPath, const std::atomic<bool> *pCancel, std::string *pstrWhy,
                             const std::string &strKeyHex)
{
    m_strPath = strPath;
    m_bKeyGiven = !strKeyHex.empty();
    lumivue::MediaRefusal e = m_in.OpenDemuxer(strPath, pCancel, 0, strKeyHex);
    // Only our cancel flag stops an open; a demuxer that gives up with the same code on damage
    // has read a file it cannot use, which is no call out of order.
    if (e == lumivue::MediaRefusal::Stopped && !(pCancel && pCancel->load()))
        e = lumivue::MediaRefusal::NotMedia;
    if (e != lumivue::MediaRefusal::None) {
        if (pstrWhy)
            *pstrWhy = lumivue::MediaRefusalText(e);
        return KestraCode(e);
    }
    m_bProbe = !HeaderDescribesStreams(m_in.Fmt());
    return KESTRA_NOERROR;
}

int CMediaInput::FinishOpen(std::string *pstrWhy)
{
    auto refuse = [&](lumivue::MediaRefusal e) {
        if (pstrWhy)
            *pstrWhy = lumivue::MediaRefusalText(e);
        return KestraCode(e);
    };
    lumivue::MediaRefusal e = m_bProbe ? m_in.ProbeStreams() : lumivue::MediaRefusal::None;
    if (e == lumivue::MediaRefusal::None)
        e = m_in.ChooseVideo();
    if (e == lumivue::MediaRefusal::Dimension && m_in.Video()) {
        // Program and transport streams state no picture size: it is zero when the probe could
        // not read one picture header, and the video is damaged rather than of a size we refuse.
        const AVCodecParameters *pPar = m_in.Video()->codecpar;
        if (pPar->width <= 0 || pPar->height <= 0) {
            if (pstrWhy)
                *pstrWhy = "no readable picture in the video stream";
            return KESTRA_ERR_DECODE;
        }
    }
    if (e != lumivue::MediaRefusal::None)
        return refuse(e);
    AVFormatContext *pFmt = m_in.Fmt();
    AVStream *pVideo = m_in.Video();
    m_nVideo = m_in.VideoIndex();
    m_nAudio = m_in.ChooseAudio();

    // Our overlay track: a text track named so (MP4/MOV handler name, MKV track name).
    for (unsigned i = 0; i < pFmt->nb_streams && m_nOverlay < 0; ++i) {
        AVStream *pSt = pFmt->streams[i];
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

    // Only MP4/MOV carry cenc; with the key given, libavformat decrypts.
    if (!m_bKeyGiven && (e = m_in.CheckVideoInClear(&m_kid)) != lumivue::MediaRefusal::None)
        return refuse(e);
    m_bByteSeek = m_in.FormatIs("mpegts,mpeg,h264,hevc,mpegvideo,m4v,mjpeg");
    m_bPtsIdentity = m_in.FormatIs("mov,matroska,mpegts");

    AVRational fr = pVideo->avg_frame_rate;
    if (fr.num <= 0 || fr.den <= 0)
        fr = pVideo->r_frame_rate;
    if (fr.num > 0 && fr.den > 0 && av_q2d(fr) >= 1.0 && av_q2d(fr) <= 240.0)
        m_dFps = av_q2d(fr);
    m_nStartPts = pVideo->start_time != AV_NOPTS_VALUE ? pVideo->start_time : 0;
    if (pVideo->duration > 0)
        m_nDurationMs = av_rescale_q(pVideo->duration, pVideo->time_base, AVRational{1, 1000});
    else if (pFmt->duration > 0 && !m_in.FormatIs("h264,hevc,mpegvideo,m4v,mjpeg"))
        m_nDurationMs = pFmt->duration / 1000;
    return KESTRA_NOERROR;
}

} // namespace kestra
