// MakeVideo: encodes the fixture picture with libavcodec and muxes it with libavformat (the program
// streams with our own writer, PsWriter.h).
//
// What must hold for the tests that use the files: exactly nFrames frames at a constant nFps,
// a keyframe exactly every nGop frames (closed groups, no scene-cut keyframes), exactly nBFrames
// B-frames between references for the codecs that have them, and frame i showing index i.
#include "tests/support/MediaFixture.h"

#include "engine/common/OverlayCue.h"
#include "engine/common/RecorderHeader.h"
#include "engine/tools/EncryptRemux.h"
#include "tests/support/PsWriter.h"
#include "tests/support/SeiInsert.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numbers>

namespace fixture {

namespace {

struct ContainerDef
{
    const char *szName;
    const char *szMuxer;     // nullptr: our own program stream writer
    bool bRecorder;          // our 40-byte header in front of the payload
    uint16_t nRecSystem;
    bool bElementary;        // raw Annex B: the codec is the container, no audio
    bool bWallClockTag;      // creation_time metadata
    bool bEditList;          // can start a stream before 0 (audio priming)
    // Which codecs the muxer and the matching demuxer carry both ways.
    bool bMjpeg;
    const char *const *pAudio;   // nullptr: every audio codec
};

const char *const kMpegAudioAac[] = {"aac", "mp2", "mp3", nullptr};
const char *const kNoAudio[] = {nullptr};

// FFmpeg's PS and TS demuxers have no stream type for MJPEG or G.711 (the recorders' private
// ones they do not know), so those are refused there rather than written unreadable.
const ContainerDef kContainers[] = {
    {"mp4", "mp4", false, 0, false, true, true, true, kMpegAudioAac},
    {"mov", "mov", false, 0, false, true, true, true, nullptr},
    {"mkv", "matroska", false, 0, false, true, false, true, nullptr},
    {"avi", "avi", false, 0, false, false, false, true, nullptr},
    {"ts", "mpegts", false, 0, false, false, false, false, kMpegAudioAac},
    {"ps", nullptr, false, 0, false, false, false, false, kMpegAudioAac},
    {"h264", "h264", false, 0, true, false, false, false, kNoAudio},
    {"hevc", "hevc", false, 0, true, false, false, false, kNoAudio},
    {"rec-ps", nullptr, true, lumivue::RecSystemPs, false, false, false, false, kMpegAudioAac},
    {"rec-ts", "mpegts", true, lumivue::RecSystemTs, false, false, false, false, kMpegAudioAac},
};

struct VideoCodecDef
{
    const char *szName;
    const char *szEncoder;
    uint16_t nRecFormat;
    uint8_t nPsStreamType;
    bool bHasB;
};

const VideoCodecDef kVideoCodecs[] = {
    {"h264", "libx264", lumivue::RecVideoH264, 0x1B, true},
    {"hevc", "libx265", lumivue::RecVideoH265, 0x24, true},
    {"mpeg4", "mpeg4", lumivue::RecVideoMpeg4, 0x10, true},
    {"mjpeg", "mjpeg", lumivue::RecVideoMjpeg, 0, false},
    {"mpeg2video", "mpeg2video", lumivue::RecVideoMpeg2, 0x02, true},
};

struct AudioCodecDef
{
    const char *szName;
    const char *szEncoder;
    uint16_t nRecFormat;
    int nDefaultRate;
    int64_t nBitRate;        // 0: fixed by the coding (PCM)
};

const AudioCodecDef kAudioCodecs[] = {
    {"aac", "aac", 0x2001, 16000, 32000},
    {"mp2", "mp2", 0x2000, 16000, 64000},
    {"mp3", "libmp3lame", 0x2000, 16000, 32000},
    {"pcm_alaw", "pcm_alaw", 0x7111, 8000, 0},
    {"pcm_mulaw", "pcm_mulaw", 0x7110, 8000, 0},
    {"pcm_s16le", "pcm_s16le", 0x7001, 16000, 0},
};

template <typename T, size_t N>
const T *FindDef(const T (&defs)[N], const std::string &strName)
{
    for (const T &d : defs) {
        if (strName == d.szName)
            return &d;
    }
    return nullptr;
}

bool Fail(std::string *pErr, const std::string &strWhy)
{
    if (pErr)
        *pErr = strWhy;
    return false;
}

std::string AvErr(int nErr)
{
    char sz[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(nErr, sz, sizeof sz);
    return sz;
}

int AudioRate(const VideoSpec &spec, const AudioCodecDef &a)
{
    return spec.nSampleRate > 0 ? spec.nSampleRate : a.nDefaultRate;
}

// ISO 8601 UTC with milliseconds, the form av_parse_time reads into creation_time.
std::string IsoUtc(int64_t nMs)
{
    const time_t t = time_t(nMs / 1000);
    std::tm tmUtc{};
    gmtime_r(&t, &tmUtc);
    char sz[64];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tmUtc.tm_year + 1900,
                  tmUtc.tm_mon + 1, tmUtc.tm_mday, tmUtc.tm_hour, tmUtc.tm_min, tmUtc.tm_sec,
                  int(nMs % 1000));
    return sz;
}

struct Plan
{
    const ContainerDef *pContainer = nullptr;
    const VideoCodecDef *pVideo = nullptr;
    const AudioCodecDef *pAudio = nullptr;   // nullptr: no audio
    const AVCodec *pVideoEnc = nullptr;
    const AVCodec *pAudioEnc = nullptr;
};

bool MakePlan(const VideoSpec &spec, Plan *pPlan, std::string *pErr)
{
    Plan p;
    p.pContainer = FindDef(kContainers, spec.strContainer);
    if (!p.pContainer)
        return Fail(pErr, "unknown container \"" + spec.strContainer + "\"");
    p.pVideo = FindDef(kVideoCodecs, spec.strCodec);
    if (!p.pVideo)
        return Fail(pErr, "unknown video codec \"" + spec.strCodec + "\"");
    if (!spec.strAudio.empty()) {
        p.pAudio = FindDef(kAudioCodecs, spec.strAudio);
        if (!p.pAudio)
            return Fail(pErr, "unknown audio codec \"" + spec.strAudio + "\"");
    }
    const ContainerDef &c = *p.pContainer;
    if (c.bElementary && spec.strCodec != c.szName)
        return Fail(pErr, "a raw " + std::string(c.szName) + " stream cannot hold " + spec.strCodec);
    if (!c.bMjpeg && spec.strCodec == "mjpeg")
        return Fail(pErr, spec.strContainer + " cannot carry mjpeg");
    if (p.pAudio && c.pAudio) {
        bool bOk = false;
        for (const char *const *pp = c.pAudio; *pp; ++pp)
            bOk = bOk || spec.strAudio == *pp;
        if (!bOk)
            return Fail(pErr, spec.strContainer + " cannot carry " + spec.strAudio + " audio");
    }

    if (spec.nWidth < 16 || spec.nHeight < 16 || spec.nWidth > 4096 || spec.nHeight > 4096
        || spec.nWidth % 2 || spec.nHeight % 2)
        return Fail(pErr, "frame size must be even and between 16 and 4096");
    if (spec.nFps < 1 || spec.nFps > 240)
        return Fail(pErr, "frame rate must be 1 to 240");
    if (spec.nFrames < 1 || spec.nFrames > 65536)
        return Fail(pErr, "frame count must be 1 to 65536 (the picture holds a 16-bit index)");
    if (spec.nGop < 1)
        return Fail(pErr, "keyframe interval must be at least 1");
    if (spec.nBFrames < 0 || spec.nBFrames > 8 || (spec.nBFrames > 0 && spec.nBFrames >= spec.nGop))
        return Fail(pErr, "B-frames must be 0 to 8 and fewer than the keyframe interval");
    if (spec.strCodec == "mpeg2video") {
        static const int kRates[] = {24, 25, 30, 50, 60};
        if (std::find(std::begin(kRates), std::end(kRates), spec.nFps) == std::end(kRates))
            return Fail(pErr, "mpeg2video has no " + std::to_string(spec.nFps) + " fps");
    }
    if (spec.nWallClockStartMs < 0)
        return Fail(pErr, "wall clock must not be before 1970");
    if (spec.nFirstIndex < 0 || spec.nFirstIndex + spec.nFrames > 65536)
        return Fail(pErr, "frame indexes must stay within 0 to 65535");
    if (spec.eWatermark != WatermarkPlace::None && spec.strCodec != "h264" && spec.strCodec != "hevc")
        return Fail(pErr, "watermarks are carried by h264 and hevc only");
    if (!spec.vecOverlayCues.empty()) {
        if (spec.strContainer != "mp4" && spec.strContainer != "mov" && spec.strContainer != "mkv")
            return Fail(pErr, "an overlay track needs mp4, mov or mkv");
        int64_t nLastEnd = 0;
        for (const OverlayCueSpec &c : spec.vecOverlayCues) {
            if (c.nStartMs < nLastEnd || c.nDurationMs < 0 || c.strText.size() > 65535)
                return Fail(pErr, "overlay cues must be in order, not overlapping, with a duration of 0 or more");
            nLastEnd = c.nStartMs + c.nDurationMs;
        }
    }
    if (!spec.strEncryptKey.empty()) {
        if (spec.strContainer != "mp4")
            return Fail(pErr, "encrypted recordings are mp4 files");
        if (!spec.vecOverlayCues.empty())
            return Fail(pErr, "MP4 encryption cannot carry an overlay track");
        lumivue::KeyBlock block{};
        std::string strWhy;
        if (lumivue::KeyBlockFromText(spec.strEncryptKey, &block, &strWhy) != lumivue::EncryptStatus::Ok)
            return Fail(pErr, "unusable key: " + strWhy);
    }

    p.pVideoEnc = avcodec_find_encoder_by_name(p.pVideo->szEncoder);
    if (!p.pVideoEnc)
        return Fail(pErr, std::string("this FFmpeg has no ") + p.pVideo->szEncoder + " encoder");
    if (p.pAudio) {
        p.pAudioEnc = avcodec_find_encoder_by_name(p.pAudio->szEncoder);
        if (!p.pAudioEnc)
            return Fail(pErr, std::string("this FFmpeg has no ") + p.pAudio->szEncoder + " encoder");
        const int nRate = AudioRate(spec, *p.pAudio);
        if (p.pAudioEnc->supported_samplerates) {
            bool bOk = false;
            for (const int *pr = p.pAudioEnc->supported_samplerates; *pr; ++pr)
                bOk = bOk || *pr == nRate;
            if (!bOk)
                return Fail(pErr, spec.strAudio + " cannot code " + std::to_string(nRate) + " Hz");
        }
        if (nRate < 8000 || nRate > 96000)
            return Fail(pErr, "sample rate must be 8000 to 96000 Hz");
        if (spec.nChannels < 1 || spec.nChannels > 2)
            return Fail(pErr, "audio must be mono or stereo");
        if (spec.nToneHz < 1 || spec.nToneHz * 2 >= nRate)
            return Fail(pErr, "tone must be below half the sample rate");
    }
    *pPlan = p;
    return true;
}

// One encode-and-mux run; the destructor frees everything, and removes the file unless it was
// finished, so a failed run leaves nothing that a test could mistake for a fixture.
class CFixtureWriter
{
public:
    CFixtureWriter(const std::string &strPath, const VideoSpec &spec, const Plan &plan)
        : m_strPath(strPath), m_spec(spec), m_plan(plan) {}
    ~CFixtureWriter();

    bool Run(std::string *pErr);

private:
    enum { kVideo = 0, kAudio = 1 };

    bool OpenVideo(std::string *pErr);
    bool OpenAudio(std::string *pErr);
    bool OpenOutput(std::string *pErr);
    bool SendVideo(int64_t nIndex, std::string *pErr);
    bool SendAudio(int64_t nFirst, int nSamples, std::string *pErr);
    bool OpenOverlay(std::string *pErr);
    bool WriteCuesUpTo(int64_t nMs, std::string *pErr);
    bool InsertWatermark(std::string *pErr);
    bool Drain(AVCodecContext *pCtx, const AVFrame *pFrame, std::string *pErr);
    bool WritePacket(int nStream, std::string *pErr);

    std::string m_strPath;
    VideoSpec m_spec;
    Plan m_plan;
    AVIOContext *m_pIo = nullptr;
    AVFormatContext *m_pFmt = nullptr;       // null for the program stream, which we write ourselves
    detail::CPsWriter m_ps;
    bool m_bGlobalHeader = false;
    AVCodecContext *m_pVideo = nullptr;
    AVCodecContext *m_pAudio = nullptr;
    AVStream *m_pVideoSt = nullptr;
    AVStream *m_pAudioSt = nullptr;
    AVStream *m_pOverlaySt = nullptr;
    size_t m_nNextCue = 0;
    AVFrame *m_pFrame = nullptr;
    AVPacket *m_pPkt = nullptr;
    bool m_bAudioShiftKnown = false;
    int64_t m_nAudioShift = 0;
    bool m_bCreated = false;
    bool m_bDone = false;
};

CFixtureWriter::~CFixtureWriter()
{
    avcodec_free_context(&m_pVideo);
    avcodec_free_context(&m_pAudio);
    av_frame_free(&m_pFrame);
    av_packet_free(&m_pPkt);
    if (m_pFmt) {
        m_pFmt->pb = nullptr;   // ours, closed below
        avformat_free_context(m_pFmt);
    }
    avio_closep(&m_pIo);
    if (m_bCreated && !m_bDone)
        std::remove(m_strPath.c_str());
}

bool CFixtureWriter::OpenVideo(std::string *pErr)
{
    const VideoSpec &s = m_spec;
    m_pVideo = avcodec_alloc_context3(m_plan.pVideoEnc);
    if (!m_pVideo)
        return Fail(pErr, "out of memory");
    AVCodecContext *c = m_pVideo;
    c->width = s.nWidth;
    c->height = s.nHeight;
    c->time_base = AVRational{1, s.nFps};
    c->framerate = AVRational{s.nFps, 1};
    c->pix_fmt = s.strCodec == "mjpeg" ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    c->gop_size = s.nGop;
    c->max_b_frames = m_plan.pVideo->bHasB ? s.nBFrames : 0;
    // Closed groups, so a seek to any keyframe decodes cleanly (an intra-only coder has no groups).
    if (s.strCodec != "mjpeg")
        c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    // One thread: the frames are tiny, and a single-threaded encode gives the same bytes every run.
    c->thread_count = 1;
    if (m_bGlobalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    const int nB = c->max_b_frames;
    char szParams[256];
    if (s.strCodec == "h264") {
        // crf 20 keeps the bars' edges clean enough that a scaled-down frame still reads.
        std::snprintf(szParams, sizeof szParams,
                      "keyint=%d:min-keyint=%d:scenecut=0:bframes=%d:b-adapt=0:open-gop=0:log=-1",
                      s.nGop, s.nGop, nB);
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "crf", "20", 0);
        av_opt_set(c->priv_data, "x264-params", szParams, 0);
    } else if (s.strCodec == "hevc") {
        // sao=1: the ultrafast preset turns SAO off, and libx265 3.5 then leaks its SAO buffers.
        std::snprintf(szParams, sizeof szParams,
                      "keyint=%d:min-keyint=%d:scenecut=0:bframes=%d:b-adapt=0:open-gop=0"
                      ":log-level=none:frame-threads=1:sao=1",
                      s.nGop, s.nGop, nB);
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "crf", "22", 0);
        av_opt_set(c->priv_data, "x265-params", szParams, 0);
    } else {
        // The MPEG video encoders: a fixed quantiser, and no keyframe on a scene change.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 3;
        if (s.strCodec != "mjpeg")
            av_opt_set_int(c->priv_data, "sc_threshold", 1000000000, 0);
    }

    const int nErr = avcodec_open2(c, m_plan.pVideoEnc, nullptr);
    if (nErr < 0)
        return Fail(pErr, std::string(m_plan.pVideo->szEncoder) + ": " + AvErr(nErr));
    if (!m_pFmt)
        return true;
    m_pVideoSt = avformat_new_stream(m_pFmt, nullptr);
    if (!m_pVideoSt || avcodec_parameters_from_context(m_pVideoSt->codecpar, c) < 0)
        return Fail(pErr, "out of memory");
    m_pVideoSt->time_base = c->time_base;
    m_pVideoSt->avg_frame_rate = c->framerate;
    // The AVI muxer has no default tag for HEVC; its demuxer reads this one.
    if (m_plan.pContainer->szMuxer == std::string("avi") && s.strCodec == "hevc")
        m_pVideoSt->codecpar->codec_tag = MKTAG('H', 'E', 'V', 'C');
    return true;
}

bool CFixtureWriter::OpenAudio(std::string *pErr)
{
    const VideoSpec &s = m_spec;
    const AVCodec *pEnc = m_plan.pAudioEnc;
    m_pAudio = avcodec_alloc_context3(pEnc);
    if (!m_pAudio)
        return Fail(pErr, "out of memory");
    AVCodecContext *c = m_pAudio;
    c->sample_rate = AudioRate(s, *m_plan.pAudio);
    av_channel_layout_default(&c->ch_layout, s.nChannels);
    c->time_base = AVRational{1, c->sample_rate};
    if (m_plan.pAudio->nBitRate > 0)
        c->bit_rate = (s.nAudioBitRate > 0 ? s.nAudioBitRate : m_plan.pAudio->nBitRate) * s.nChannels;
    // The tone is written directly in one of these layouts; every encoder here takes one of them.
    c->sample_fmt = AV_SAMPLE_FMT_NONE;
    for (const AVSampleFormat *pf = pEnc->sample_fmts; pf && *pf != AV_SAMPLE_FMT_NONE; ++pf) {
        if (*pf == AV_SAMPLE_FMT_S16 || *pf == AV_SAMPLE_FMT_S16P || *pf == AV_SAMPLE_FMT_FLT
            || *pf == AV_SAMPLE_FMT_FLTP) {
            c->sample_fmt = *pf;
            break;
        }
    }
    if (c->sample_fmt == AV_SAMPLE_FMT_NONE)
        return Fail(pErr, std::string(pEnc->name) + " takes no 16-bit or float samples");
    if (m_bGlobalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int nErr = avcodec_open2(c, pEnc, nullptr);
    if (nErr < 0)
        return Fail(pErr, std::string(pEnc->name) + ": " + AvErr(nErr));
    if (!m_pFmt)
        return true;
    m_pAudioSt = avformat_new_stream(m_pFmt, nullptr);
    if (!m_pAudioSt || avcodec_parameters_from_context(m_pAudioSt->codecpar, c) < 0)
        return Fail(pErr, "out of memory");
    m_pAudioSt->time_base = c->time_base;
    return true;
}

bool CFixtureWriter::OpenOutput(std::string *pErr)
{
    const ContainerDef &cd = *m_plan.pContainer;
    int nErr = avio_open(&m_pIo, m_strPath.c_str(), AVIO_FLAG_WRITE);
    if (nErr < 0)
        return Fail(pErr, "cannot create " + m_strPath + ": " + AvErr(nErr));
    m_bCreated = true;

    if (cd.bRecorder) {
        // The payload writers only append, so the header can go in front of their first byte.
        lumivue::RecorderHeader h;
        h.nSystemFormat = cd.nRecSystem;
        h.nVideoFormat = m_plan.pVideo->nRecFormat;
        if (m_pAudio) {
            h.nAudioFormat = m_plan.pAudio->nRecFormat;
            h.nChannels = uint8_t(m_pAudio->ch_layout.nb_channels);
            h.nBitsPerSample = 16;
            h.nSampleRate = uint32_t(m_pAudio->sample_rate);
            h.nBitRate = uint32_t(m_pAudio->bit_rate);
        }
        h.nWallClockStartMs = m_spec.nWallClockStartMs;
        uint8_t aHeader[lumivue::kRecorderHeaderSize];
        lumivue::WriteRecorderHeader(h, aHeader);
        avio_write(m_pIo, aHeader, sizeof aHeader);
    }

    if (!m_pFmt) {
        std::vector<detail::CPsWriter::Stream> vecStreams(1);
        vecStreams[0].nStreamId = 0xE0;
        vecStreams[0].nStreamType = m_plan.pVideo->nPsStreamType;
        if (m_pAudio) {
            detail::CPsWriter::Stream a;
            a.nStreamId = 0xC0;
            if (m_spec.strAudio == "aac") {
                a.nStreamType = 0x0F;
                a.bAdts = true;
                a.nAacObjectType = m_pAudio->profile >= 0 ? m_pAudio->profile + 1 : 2;
            } else {
                // MPEG-1 audio, or MPEG-2 audio for the half rates.
                a.nStreamType = m_pAudio->sample_rate >= 32000 ? 0x03 : 0x04;
            }
            a.nSampleRate = m_pAudio->sample_rate;
            a.nChannels = m_pAudio->ch_layout.nb_channels;
            vecStreams.push_back(a);
        }
        return m_ps.Open(m_pIo, vecStreams, pErr);
    }

    if (!m_spec.vecOverlayCues.empty() && !OpenOverlay(pErr))
        return false;
    if (m_spec.nWallClockStartMs > 0 && cd.bWallClockTag)
        av_dict_set(&m_pFmt->metadata, "creation_time", IsoUtc(m_spec.nWallClockStartMs).c_str(), 0);
    // Timestamps from 0: no mux delay in front of the first frame.
    m_pFmt->max_delay = 0;
    m_pFmt->pb = m_pIo;
    nErr = avformat_write_header(m_pFmt, nullptr);
    if (nErr < 0)
        return Fail(pErr, std::string(cd.szMuxer) + " header: " + AvErr(nErr));
    return true;
}

bool CFixtureWriter::WritePacket(int nStream, std::string *pErr)
{
    AVPacket *p = m_pPkt;
    AVCodecContext *pCtx = nStream == kVideo ? m_pVideo : m_pAudio;
    if (nStream == kVideo && p->duration <= 0)
        p->duration = 1;
    // Still in the coder's time base, where a video packet's pts is its frame number.
    if (nStream == kVideo && m_spec.eWatermark != WatermarkPlace::None && !InsertWatermark(pErr))
        return false;
    // An audio coder's priming starts before 0. Only MP4/MOV can say so (an edit list); elsewhere
    // the muxer would delay every stream by it, so the audio is moved instead and the video keeps 0.
    if (nStream == kAudio && !m_plan.pContainer->bEditList) {
        if (!m_bAudioShiftKnown) {
            m_nAudioShift = p->pts != AV_NOPTS_VALUE && p->pts < 0 ? -p->pts : 0;
            m_bAudioShiftKnown = true;
        }
        if (p->pts != AV_NOPTS_VALUE)
            p->pts += m_nAudioShift;
        if (p->dts != AV_NOPTS_VALUE)
            p->dts += m_nAudioShift;
    }
    if (!m_pFmt) {
        av_packet_rescale_ts(p, pCtx->time_base, AVRational{1, 90000});
        const bool bOk = m_ps.Write(nStream, p->data, size_t(p->size), p->pts, p->dts,
                                    (p->flags & AV_PKT_FLAG_KEY) != 0, pErr);
        av_packet_unref(p);
        return bOk;
    }
    AVStream *pSt = nStream == kVideo ? m_pVideoSt : m_pAudioSt;
    av_packet_rescale_ts(p, pCtx->time_base, pSt->time_base);
    p->stream_index = pSt->index;
    const int nErr = av_interleaved_write_frame(m_pFmt, p);
    if (nErr < 0)
        return Fail(pErr, std::string(m_plan.pContainer->szMuxer) + " write: " + AvErr(nErr));
    return true;
}

bool CFixtureWriter::Drain(AVCodecContext *pCtx, const AVFrame *pFrame, std::string *pErr)
{
    int nErr = avcodec_send_frame(pCtx, pFrame);
    if (nErr < 0)
        return Fail(pErr, std::string(pCtx->codec->name) + " encode: " + AvErr(nErr));
    for (;;) {
        nErr = avcodec_receive_packet(pCtx, m_pPkt);
        if (nErr == AVERROR(EAGAIN) || nErr == AVERROR_EOF)
            return true;
        if (nErr < 0)
            return Fail(pErr, std::string(pCtx->codec->name) + " encode: " + AvErr(nErr));
        if (!WritePacket(pCtx == m_pVideo ? kVideo : kAudio, pErr))
            return false;
    }
}

bool CFixtureWriter::SendVideo(int64_t nIndex, std::string *pErr)
{
    AVFrame *f = m_pFrame;
    av_frame_unref(f);
    f->format = m_pVideo->pix_fmt;
    f->width = m_pVideo->width;
    f->height = m_pVideo->height;
    if (av_frame_get_buffer(f, 0) < 0)
        return Fail(pErr, "out of memory");
    DrawFrameY(f->data[0], f->width, f->height, f->linesize[0], int(nIndex) + m_spec.nFirstIndex);
    for (int nPlane = 1; nPlane < 3; ++nPlane) {
        for (int y = 0; y < f->height / 2; ++y)
            std::memset(f->data[nPlane] + size_t(y) * size_t(f->linesize[nPlane]), 128, size_t(f->width / 2));
    }
    f->pts = nIndex;
    return Drain(m_pVideo, f, pErr);
}

bool CFixtureWriter::SendAudio(int64_t nFirst, int nSamples, std::string *pErr)
{
    AVCodecContext *c = m_pAudio;
    AVFrame *f = m_pFrame;
    av_frame_unref(f);
    f->format = c->sample_fmt;
    f->nb_samples = nSamples;
    f->sample_rate = c->sample_rate;
    if (av_channel_layout_copy(&f->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0)
        return Fail(pErr, "out of memory");
    const int nChannels = c->ch_layout.nb_channels;
    const bool bPlanar = av_sample_fmt_is_planar(c->sample_fmt);
    const bool bFloat = c->sample_fmt == AV_SAMPLE_FMT_FLT || c->sample_fmt == AV_SAMPLE_FMT_FLTP;
    const double dStep = 2.0 * std::numbers::pi * m_spec.nToneHz / c->sample_rate;
    for (int i = 0; i < nSamples; ++i) {
        // From the sample's absolute number, so the phase runs on across frames.
        const double d = 0.5 * std::sin(dStep * double((nFirst + i) % c->sample_rate));
        for (int ch = 0; ch < nChannels; ++ch) {
            const int nPlane = bPlanar ? ch : 0;
            const int nPos = bPlanar ? i : i * nChannels + ch;
            if (bFloat)
                reinterpret_cast<float *>(f->data[nPlane])[nPos] = float(d);
            else
                reinterpret_cast<int16_t *>(f->data[nPlane])[nPos] = int16_t(std::lround(d * 32767));
        }
    }
    f->pts = nFirst;
    return Drain(m_pAudio, f, pErr);
}

// The tx3g sample description libavformat's MOV demuxer expects in front of mov_text samples:
// display flags, justification, background, default text box, one style record, a font table.
const uint8_t kTx3gDescription[] = {
    0, 0, 0, 0, 0x01, 0xFF, 0, 0, 0, 0,                     // flags, centred, bottom, no background
    0, 0, 0, 0, 0, 0, 0, 0,                                 // text box
    0, 0, 0, 0, 0, 1, 0, 0x12, 0xFF, 0xFF, 0xFF, 0xFF,      // style: font 1, 18 px, white
    0, 0, 0, 0x12, 'f', 't', 'a', 'b', 0, 1, 0, 1, 5, 'S', 'e', 'r', 'i', 'f'};

bool CFixtureWriter::OpenOverlay(std::string *pErr)
{
    m_pOverlaySt = avformat_new_stream(m_pFmt, nullptr);
    if (!m_pOverlaySt)
        return Fail(pErr, "out of memory");
    AVCodecParameters *par = m_pOverlaySt->codecpar;
    par->codec_type = AVMEDIA_TYPE_SUBTITLE;
    m_pOverlaySt->time_base = AVRational{1, 1000};
    if (m_spec.strContainer == "mkv") {
        par->codec_id = AV_CODEC_ID_SUBRIP;
        av_dict_set(&m_pOverlaySt->metadata, "title", lumivue::kOverlayTrackName, 0);
    } else {
        par->codec_id = AV_CODEC_ID_MOV_TEXT;
        par->extradata = static_cast<uint8_t *>(av_mallocz(sizeof kTx3gDescription + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata)
            return Fail(pErr, "out of memory");
        std::memcpy(par->extradata, kTx3gDescription, sizeof kTx3gDescription);
        par->extradata_size = int(sizeof kTx3gDescription);
        av_dict_set(&m_pOverlaySt->metadata, "handler_name", lumivue::kOverlayTrackName, 0);
    }
    return true;
}

bool CFixtureWriter::WriteCuesUpTo(int64_t nMs, std::string *pErr)
{
    const auto &vec = m_spec.vecOverlayCues;
    const int64_t nVideoEndMs = int64_t(m_spec.nFrames) * 1000 / m_spec.nFps;
    for (; m_nNextCue < vec.size() && vec[m_nNextCue].nStartMs <= nMs; ++m_nNextCue) {
        const OverlayCueSpec &c = vec[m_nNextCue];
        int64_t nDur = c.nDurationMs;
        if (nDur <= 0)
            nDur = (m_nNextCue + 1 < vec.size() ? vec[m_nNextCue + 1].nStartMs : nVideoEndMs) - c.nStartMs;
        if (nDur <= 0)
            continue;   // nothing to show for: no sample
        const bool bMovText = m_pOverlaySt->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT;
        const size_t nSize = c.strText.size() + (bMovText ? 2 : 0);
        if (av_new_packet(m_pPkt, int(nSize)) < 0)
            return Fail(pErr, "out of memory");
        uint8_t *d = m_pPkt->data;
        if (bMovText) {
            d[0] = uint8_t(c.strText.size() >> 8);
            d[1] = uint8_t(c.strText.size());
            d += 2;
        }
        std::memcpy(d, c.strText.data(), c.strText.size());
        m_pPkt->pts = m_pPkt->dts = c.nStartMs;
        m_pPkt->duration = nDur;
        m_pPkt->flags |= AV_PKT_FLAG_KEY;
        m_pPkt->stream_index = m_pOverlaySt->index;
        av_packet_rescale_ts(m_pPkt, AVRational{1, 1000}, m_pOverlaySt->time_base);
        const int nErr = av_interleaved_write_frame(m_pFmt, m_pPkt);
        if (nErr < 0)
            return Fail(pErr, "overlay cue write: " + AvErr(nErr));
    }
    return true;
}

// Our SEI NAL unit in front of the frame's picture.
bool CFixtureWriter::InsertWatermark(std::string *pErr)
{
    AVPacket *p = m_pPkt;
    const bool bHevc = m_spec.strCodec == "hevc";
    if (m_spec.eWatermark == WatermarkPlace::EveryKeyframe && !(p->flags & AV_PKT_FLAG_KEY))
        return true;
    lumivue::WatermarkRecord rec;
    if (!WatermarkOfFrame(m_spec, int(p->pts), &rec))
        return Fail(pErr, "no watermark for frame " + std::to_string(p->pts));
    return detail::InsertNalBeforePicture(p, lumivue::MakeWatermarkSeiNal(rec, bHevc), bHevc, pErr);
}

bool CFixtureWriter::Run(std::string *pErr)
{
    const ContainerDef &cd = *m_plan.pContainer;
    if (cd.szMuxer) {
        const int nErr = avformat_alloc_output_context2(&m_pFmt, nullptr, cd.szMuxer, nullptr);
        if (nErr < 0 || !m_pFmt)
            return Fail(pErr, std::string("this FFmpeg has no ") + cd.szMuxer + " muxer");
        m_bGlobalHeader = (m_pFmt->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    }
    m_pFrame = av_frame_alloc();
    m_pPkt = av_packet_alloc();
    if (!m_pFrame || !m_pPkt)
        return Fail(pErr, "out of memory");
    if (!OpenVideo(pErr) || (m_plan.pAudio && !OpenAudio(pErr)) || !OpenOutput(pErr))
        return false;

    int64_t nAudioTotal = 0, nAudioFrame = 0;
    bool bShortLast = false;
    if (m_pAudio) {
        nAudioTotal = av_rescale(m_spec.nFrames, m_pAudio->sample_rate, m_spec.nFps);
        nAudioFrame = m_pAudio->frame_size;
        const int nCaps = m_pAudio->codec->capabilities;
        if (nAudioFrame <= 0 || (nCaps & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
            nAudioFrame = std::max<int64_t>(1, m_pAudio->sample_rate / m_spec.nFps);
            bShortLast = true;
        }
        bShortLast = bShortLast || (nCaps & AV_CODEC_CAP_SMALL_LAST_FRAME);
    }

    // Fed in time order so the muxer's interleaving queue stays short.
    int64_t nNextVideo = 0, nNextAudio = 0;
    while (nNextVideo < m_spec.nFrames || nNextAudio < nAudioTotal) {
        const bool bVideo = nNextAudio >= nAudioTotal
            || (nNextVideo < m_spec.nFrames
                && av_compare_ts(nNextVideo, m_pVideo->time_base, nNextAudio, m_pAudio->time_base) <= 0);
        if (bVideo) {
            if (!WriteCuesUpTo(nNextVideo * 1000 / m_spec.nFps, pErr) || !SendVideo(nNextVideo++, pErr))
                return false;
        } else {
            // A coder without a short last frame gets a whole one: the tone then runs at most one
            // audio frame past the video.
            const int64_t nLeft = nAudioTotal - nNextAudio;
            const int nSamples = int(bShortLast ? std::min(nLeft, nAudioFrame) : nAudioFrame);
            if (!SendAudio(nNextAudio, nSamples, pErr))
                return false;
            nNextAudio += nSamples;
        }
    }
    if (!Drain(m_pVideo, nullptr, pErr) || (m_pAudio && !Drain(m_pAudio, nullptr, pErr)) ||
        !WriteCuesUpTo(INT64_MAX, pErr))
        return false;
    const int nErr = m_pFmt ? av_write_trailer(m_pFmt) : (m_ps.Finish(pErr) ? 0 : AVERROR(EIO));
    if (nErr < 0)
        return Fail(pErr, "finishing " + m_strPath + ": " + AvErr(nErr));
    avio_flush(m_pIo);
    if (m_pIo->error < 0)
        return Fail(pErr, "writing " + m_strPath + ": " + AvErr(m_pIo->error));
    if (avio_closep(&m_pIo) < 0)
        return Fail(pErr, "closing " + m_strPath);
    m_bDone = true;
    return true;
}

} // namespace

bool CanMake(const VideoSpec &spec, std::string *pErr)
{
    Plan plan;
    return MakePlan(spec, &plan, pErr);
}

bool MakeVideo(const std::string &strPath, const VideoSpec &spec, std::string *pErr)
{
    Plan plan;
    if (!MakePlan(spec, &plan, pErr))
        return false;
    if (spec.strEncryptKey.empty()) {
        CFixtureWriter writer(strPath, spec, plan);
        return writer.Run(pErr);
    }
    const std::string strClear = strPath + ".clear.mp4";
    bool bOk = false;
    {
        CFixtureWriter writer(strClear, spec, plan);
        bOk = writer.Run(pErr);
    }
    if (bOk) {
        lumivue::KeyBlock block{};
        std::string strWhy;
        bOk = lumivue::KeyBlockFromText(spec.strEncryptKey, &block, &strWhy) == lumivue::EncryptStatus::Ok &&
              lumivue::EncryptRecording(strClear, strPath, block, &strWhy) == lumivue::EncryptStatus::Ok;
        if (!bOk)
            Fail(pErr, "encrypting: " + strWhy);
    }
    std::remove(strClear.c_str());
    return bOk;
}

int64_t StoredWallClockMs(const VideoSpec &spec)
{
    const ContainerDef *pDef = FindDef(kContainers, spec.strContainer);
    if (!pDef || spec.nWallClockStartMs <= 0)
        return 0;
    if (pDef->bRecorder || spec.strContainer == "mkv")
        return spec.nWallClockStartMs;
    if (pDef->bWallClockTag)
        return spec.nWallClockStartMs - spec.nWallClockStartMs % 1000;   // seconds since 1904
    return 0;
}

} // namespace fixture

// GCC says it builds with ASan by __SANITIZE_ADDRESS__, clang (the fuzz tree) by __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVUE_FIXTURE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(LUMIVUE_FIXTURE_ASAN)
// libx265 3.5 loses one parameter block per encoder it opens, however the encoder is closed (its
// SAO-off leak is avoided above with sao=1). The library has no frame pointers, so the leak's
// stack ends inside it and only its module name can match. Every test that makes an HEVC fixture
// links this library, so the one suppression lives here rather than in each test; leaks of
// libavcodec's own objects (a context we forgot to free) are still reported.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}
#endif
