#include "engine/clipmerge/src/MediaSource.h"

#include "engine/common/WallClock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <vector>

namespace mediawork {

namespace {

Outcome OutcomeOf(lumivue::MediaRefusal e)
{
    using R = lumivue::MediaRefusal;
    switch (e) {
    case R::None: return Outcome::Ok;
    case R::OpenFile:
    case R::ReadFile: return Outcome::OpenSource;
    case R::Memory: return Outcome::Memory;
    case R::Stopped: return Outcome::Stopped;
    default: return Outcome::Format;
    }
}

} // namespace

CMediaSource::CMediaSource() = default;
CMediaSource::~CMediaSource()
{
    ForgetReadAhead();
}

void CMediaSource::ForgetReadAhead()
{
    for (AVPacket *p : m_dqAhead)
        av_packet_free(&p);
    m_dqAhead.clear();
    m_dqRecentPts.clear();
    m_nLastVideoDts = INT64_MIN;
}

AVFormatContext *CMediaSource::Fmt() const { return m_in.Fmt(); }
AVStream *CMediaSource::Video() const { return m_in.Video(); }
AVStream *CMediaSource::Audio() const { return m_nAudio >= 0 ? Fmt()->streams[m_nAudio] : nullptr; }

Outcome CMediaSource::Open(const std::string &strPath, const std::atomic<bool> *pCancel)
{
    m_strPath = strPath;
    m_pCancel = pCancel;
    lumivue::MediaRefusal e = m_in.Open(strPath, pCancel, AVFMT_FLAG_GENPTS);
    if (e != lumivue::MediaRefusal::None)
        return OutcomeOf(e);
    m_nVideo = m_in.VideoIndex();
    m_nAudio = m_in.ChooseAudio();
    // An encrypted recording read without its key gives samples that are still ciphertext: copied,
    // they make a file that shows garbage; decoded, errors. Refused as a file we cannot read.
    if ((e = m_in.CheckVideoInClear(nullptr)) != lumivue::MediaRefusal::None)
        return OutcomeOf(e);

    AVFormatContext *pFmt = m_in.Fmt();
    AVStream *pVideo = m_in.Video();
    m_bTimestamps = !m_in.FormatIs("h264,hevc,mpegvideo,m4v,mjpeg");
    AVRational fr = pVideo->avg_frame_rate;
    if (fr.num <= 0 || fr.den <= 0)
        fr = pVideo->r_frame_rate;
    if (fr.num > 0 && fr.den > 0 && av_q2d(fr) >= 1.0 && av_q2d(fr) <= 240.0)
        m_dFps = av_q2d(fr);
    m_nFrameTicks = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(av_d2q(m_dFps, 100000)), pVideo->time_base));
    m_nFirstPts = pVideo->start_time != AV_NOPTS_VALUE ? pVideo->start_time : 0;
    if (pVideo->duration > 0 && pVideo->duration != AV_NOPTS_VALUE)
        m_nDurationMs = av_rescale_q(pVideo->duration, pVideo->time_base, AVRational{1, 1000});
    else if (pFmt->duration > 0 && m_bTimestamps)
        m_nDurationMs = pFmt->duration / 1000;
    return Outcome::Ok;
}

int64_t CMediaSource::WallClockStartMs() const
{
    return lumivue::RecordingStartMs(Fmt(), m_in.IsRecorder() ? &m_in.Header() : nullptr, m_strPath);
}

Outcome CMediaSource::ReadFromDemuxer(AVPacket *pPkt)
{
    for (;;) {
        const int nErr = av_read_frame(Fmt(), pPkt);
        if (nErr == AVERROR_EOF)
            return Outcome::Range;
        if (nErr == AVERROR_EXIT || (m_pCancel && m_pCancel->load(std::memory_order_relaxed))) {
            av_packet_unref(pPkt);
            return Outcome::Stopped;
        }
        if (nErr < 0)
            return avio_feof(Fmt()->pb) ? Outcome::Range : Outcome::Read;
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

namespace {
// Frames around a picture that lost its time: behind it, and read ahead of it.
constexpr size_t kRecentPictures = 16;
constexpr int kAheadPictures = 8;
}

Outcome CMediaSource::ReadPacket(AVPacket *pPkt)
{
    if (!m_dqAhead.empty()) {
        av_packet_move_ref(pPkt, m_dqAhead.front());
        av_packet_free(&m_dqAhead.front());
        m_dqAhead.pop_front();
    } else if (const Outcome e = ReadFromDemuxer(pPkt); e != Outcome::Ok) {
        return e;
    }
    if (av_packet_get_side_data(pPkt, AV_PKT_DATA_ENCRYPTION_INFO, nullptr)) {
        av_packet_unref(pPkt);
        return Outcome::Format;
    }
    if (pPkt->stream_index != m_nVideo || !m_bTimestamps)
        return Outcome::Ok;
    if (pPkt->pts == AV_NOPTS_VALUE && pPkt->dts == AV_NOPTS_VALUE)
        MakeUpTimes(pPkt);
    if (pPkt->dts != AV_NOPTS_VALUE)
        m_nLastVideoDts = pPkt->dts;
    if (pPkt->pts != AV_NOPTS_VALUE) {
        m_dqRecentPts.push_back(pPkt->pts);
        if (m_dqRecentPts.size() > kRecentPictures)
            m_dqRecentPts.pop_front();
    }
    return Outcome::Ok;
}

void CMediaSource::MakeUpTimes(AVPacket *pPkt)
{
    // The next pictures tell which presentation time is free: read on (their packets wait in
    // m_dqAhead for the calls that follow) until kAheadPictures of them have times.
    auto aheadWithTimes = [this] {
        int n = 0;
        for (const AVPacket *p : m_dqAhead)
            if (p->stream_index == m_nVideo && p->pts != AV_NOPTS_VALUE)
                ++n;
        return n;
    };
    while (aheadWithTimes() < kAheadPictures) {
        AVPacket *pNext = av_packet_alloc();
        if (!pNext)
            break;
        if (ReadFromDemuxer(pNext) != Outcome::Ok) {
            // The end, an error or a stop: met again by the read after the queued packets.
            av_packet_free(&pNext);
            break;
        }
        m_dqAhead.push_back(pNext);
    }
    const int64_t t = m_nFrameTicks;
    std::vector<int64_t> vecKnown(m_dqRecentPts.begin(), m_dqRecentPts.end());
    for (const AVPacket *p : m_dqAhead)
        if (p->stream_index == m_nVideo && p->pts != AV_NOPTS_VALUE)
            vecKnown.push_back(p->pts);
    int64_t nPts = AV_NOPTS_VALUE;
    if (!vecKnown.empty()) {
        // Frame slots counted from one known time; the first slot between the known ones that no
        // picture holds is this picture's (frames come at a constant rate).
        const int64_t nAnchor = vecKnown.front();
        std::vector<int64_t> vecSlots;
        for (int64_t v : vecKnown)
            vecSlots.push_back((v - nAnchor + (v >= nAnchor ? t / 2 : -t / 2)) / t);
        std::sort(vecSlots.begin(), vecSlots.end());
        vecSlots.erase(std::unique(vecSlots.begin(), vecSlots.end()), vecSlots.end());
        int64_t nSlot = vecSlots.back() + 1;
        for (size_t i = 1; i < vecSlots.size(); ++i)
            if (vecSlots[i] > vecSlots[i - 1] + 1) {
                nSlot = vecSlots[i - 1] + 1;
                break;
            }
        nPts = nAnchor + nSlot * t;
    }
    int64_t nDts = m_nLastVideoDts != INT64_MIN ? m_nLastVideoDts + t : AV_NOPTS_VALUE;
    if (nPts == AV_NOPTS_VALUE)
        nPts = nDts;
    if (nDts == AV_NOPTS_VALUE)
        nDts = nPts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : nPts - int64_t(Video()->codecpar->video_delay) * t;
    if (nPts != AV_NOPTS_VALUE && nDts != AV_NOPTS_VALUE && nPts < nDts)
        nPts = nDts;
    pPkt->pts = nPts;
    pPkt->dts = nDts;
    if (pPkt->duration <= 0)
        pPkt->duration = t;
    if (nPts != AV_NOPTS_VALUE)
        ++m_nTimesMadeUp;
}

bool CMediaSource::SeekVideo(int64_t nPts)
{
    m_nMadeDts = INT64_MIN;
    ForgetReadAhead();
    return av_seek_frame(Fmt(), m_nVideo, nPts, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool CMediaSource::Rewind()
{
    m_nMadeDts = INT64_MIN;
    ForgetReadAhead();
    if (av_seek_frame(Fmt(), m_nVideo, INT64_MIN / 2, AVSEEK_FLAG_BACKWARD) >= 0)
        return true;
    return avformat_seek_file(Fmt(), -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE) >= 0
        || av_seek_frame(Fmt(), -1, 0, AVSEEK_FLAG_BYTE) >= 0;
}

} // namespace mediawork
