// The merge. When every recording has the same video (codec, size, pixel format, parameter sets)
// the packets are copied; their times are laid end to end, each file starting where the one
// before it ended. Otherwise every picture is decoded and encoded to H.264 at the first file's
// size and frame rate. Sound is copied when all files carry the same sound and the video is
// copied; otherwise it is encoded to AAC, lined up with each file's pictures, silence where a
// file has none. Progress gives each file an equal share, so the caller can tell which file runs.
#include "engine/clipmerge/src/Merge.h"

#include "engine/clipmerge/src/MediaCodec.h"
#include "engine/clipmerge/src/MediaOutput.h"
#include "engine/clipmerge/src/MediaSource.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

namespace clippra {

using mediawork::Outcome;

namespace {

constexpr AVRational kOutVideoTb{1, 90000};

struct StreamFacts
{
    bool bPresent = false;
    AVCodecID eCodec = AV_CODEC_ID_NONE;
    int nWidth = 0, nHeight = 0, nFormat = -1;
    int nRate = 0, nChannels = 0;
    std::vector<uint8_t> vecExtra;
    bool operator==(const StreamFacts &o) const
    {
        return bPresent == o.bPresent && eCodec == o.eCodec && nWidth == o.nWidth && nHeight == o.nHeight
            && nFormat == o.nFormat && nRate == o.nRate && nChannels == o.nChannels && vecExtra == o.vecExtra;
    }
};

StreamFacts FactsOf(const AVStream *pSt)
{
    StreamFacts f;
    if (!pSt)
        return f;
    const AVCodecParameters *p = pSt->codecpar;
    f.bPresent = true;
    f.eCodec = p->codec_id;
    f.nWidth = p->width;
    f.nHeight = p->height;
    f.nFormat = p->format;
    f.nRate = p->sample_rate;
    f.nChannels = p->ch_layout.nb_channels;
    if (p->extradata_size > 0)
        f.vecExtra.assign(p->extradata, p->extradata + p->extradata_size);
    return f;
}

int64_t PktPts(const AVPacket *p) { return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts; }

class CMergeJob
{
public:
    CMergeJob(const std::vector<MergeEntry> &vecList, mediawork::JobControl &ctl) : m_vecList(vecList), m_ctl(ctl) {}
    Outcome Run(const std::string &strOut);

private:
    Outcome Plan(const std::string &strOut);
    Outcome SetUpOutput();
    Outcome MergeFile(size_t nIndex);
    Outcome OnVideoCopy(AVPacket *p, mediawork::CMediaSource &src, bool &bFirst);
    Outcome OnAudioCopy(AVPacket *p, mediawork::CMediaSource &src);
    Outcome WriteEncodedVideo(AVPacket *p);
    Outcome WriteEncodedAudio(AVPacket *p);
    // The clock m_nOffset and m_nVideoEnd count in.
    AVRational VideoClockTb() const { return m_bVideoCopy ? m_pOutVideo->time_base : kOutVideoTb; }

    const std::vector<MergeEntry> &m_vecList;
    mediawork::JobControl &m_ctl;
    mediawork::CMediaOutput m_out;
    int64_t m_nUntimed = 0;   // pictures skipped for want of any time
    int64_t m_nUnplaced = 0;  // pictures left out for times that cannot be stored
    bool m_bVideoCopy = true;
    enum class Sound { None, Copy, Encode } m_eSound = Sound::None;
    StreamFacts m_video0, m_audio0;
    AVRational m_fps0{25, 1};
    double m_dFps0 = 25.0;
    int64_t m_nWall0 = 0;
    AVStream *m_pOutVideo = nullptr;
    AVStream *m_pOutAudio = nullptr;
    AVRational m_audioTb0{1, 48000};   // audio copy: the first file's audio time base

    mediawork::CVideoEncoder m_videoEnc;
    mediawork::CAudioEncoder m_audioEnc;

    // Where the file being merged starts on the output's video clock, and how far output got.
    int64_t m_nOffset = 0;
    int64_t m_nVideoEnd = 0;
    int64_t m_nLastVideoDts = INT64_MIN;
    int64_t m_nLastAudioDts = INT64_MIN;
    int64_t m_nLastEncodedPts = INT64_MIN;
    int64_t m_nFrames = 0;
};

Outcome CMergeJob::Plan(const std::string &strOut)
{
    bool bAllTimes = true, bAnyAudio = false, bAllAudioSame = true;
    for (size_t i = 0; i < m_vecList.size(); ++i) {
        if (m_ctl.Cancelled())
            return Outcome::Stopped;
        if (mediawork::SameFile(m_vecList[i].strPath, strOut))
            return Outcome::SameFile;
        mediawork::CMediaSource src;
        const Outcome eOut = src.Open(m_vecList[i].strPath, &m_ctl.bCancel);
        if (eOut != Outcome::Ok)
            return eOut;
        const StreamFacts video = FactsOf(src.Video()), audio = FactsOf(src.Audio());
        bAllTimes = bAllTimes && src.HasTimestamps();
        bAnyAudio = bAnyAudio || audio.bPresent;
        if (i == 0) {
            m_video0 = video;
            m_audio0 = audio;
            m_dFps0 = src.Fps();
            m_fps0 = av_d2q(src.Fps(), 1000);
            m_nWall0 = src.WallClockStartMs();
            if (src.Audio())
                m_audioTb0 = src.Audio()->time_base;
        } else {
            m_bVideoCopy = m_bVideoCopy && video == m_video0;
            bAllAudioSame = bAllAudioSame && audio == m_audio0;
            if (!m_audio0.bPresent && audio.bPresent) {
                m_audio0 = audio;   // the first sound decides the encoded sound's rate and channels
                bAllAudioSame = false;
            }
        }
    }
    const AVOutputFormat *pMp4 = av_guess_format("mp4", nullptr, nullptr);
    m_bVideoCopy = m_bVideoCopy && bAllTimes
        && avformat_query_codec(pMp4, m_video0.eCodec, FF_COMPLIANCE_NORMAL) == 1;
    if (!bAnyAudio)
        m_eSound = Sound::None;
    else if (m_bVideoCopy && bAllAudioSame && avformat_query_codec(pMp4, m_audio0.eCodec, FF_COMPLIANCE_NORMAL) == 1)
        m_eSound = Sound::Copy;
    else
        m_eSound = Sound::Encode;
    return Outcome::Ok;
}

Outcome CMergeJob::SetUpOutput()
{
    AVCodecParameters *pPar = avcodec_parameters_alloc();
    if (!pPar)
        return Outcome::Memory;
    Outcome eOut = Outcome::Ok;
    if (m_bVideoCopy) {
        mediawork::CMediaSource src;
        eOut = src.Open(m_vecList[0].strPath, &m_ctl.bCancel);
        if (eOut == Outcome::Ok) {
            m_pOutVideo = m_out.AddStream(src.Video()->codecpar);
            if (m_eSound == Sound::Copy && m_pOutVideo)
                m_pOutAudio = m_out.AddStream(src.Audio()->codecpar);
        }
    } else {
        mediawork::VideoSpec spec;
        spec.nWidth = m_video0.nWidth;
        spec.nHeight = m_video0.nHeight;
        spec.fps = m_fps0;
        spec.timeBase = kOutVideoTb;
        spec.bGlobalHeader = true;
        eOut = m_videoEnc.Open(spec);
        if (eOut == Outcome::Ok) {
            avcodec_parameters_from_context(pPar, m_videoEnc.Ctx());
            m_pOutVideo = m_out.AddStream(pPar);
        }
    }
    if (eOut == Outcome::Ok && m_pOutVideo && m_eSound == Sound::Encode) {
        mediawork::AudioSpec spec;
        spec.nSampleRate = std::clamp(m_audio0.nRate, 8000, 48000);
        spec.nChannels = std::clamp(m_audio0.nChannels, 1, 2);
        spec.nBitRate = std::min(64000, spec.nSampleRate * 5) * spec.nChannels;   // AAC's ceiling at low rates
        spec.bGlobalHeader = true;
        eOut = m_audioEnc.Open(spec);
        if (eOut == Outcome::Ok) {
            avcodec_parameters_from_context(pPar, m_audioEnc.Ctx());
            m_pOutAudio = m_out.AddStream(pPar);
        }
    }
    avcodec_parameters_free(&pPar);
    if (eOut != Outcome::Ok)
        return eOut;
    if (!m_pOutVideo || (m_eSound != Sound::None && !m_pOutAudio))
        return Outcome::Memory;
    m_pOutVideo->time_base = kOutVideoTb;
    if (m_pOutAudio)
        m_pOutAudio->time_base = m_eSound == Sound::Encode ? m_audioEnc.Ctx()->time_base : m_audioTb0;
    if (m_nWall0 > 0)
        m_out.SetCreationTime(m_nWall0);
    return m_out.WriteHeader();
}

Outcome CMergeJob::Run(const std::string &strOut)
{
    Outcome eOut = Plan(strOut);
    if (eOut != Outcome::Ok)
        return eOut;
    eOut = m_out.Create(strOut, "mp4");
    if (eOut == Outcome::Ok)
        eOut = SetUpOutput();
    for (size_t i = 0; eOut == Outcome::Ok && i < m_vecList.size(); ++i)
        eOut = MergeFile(i);
    if (eOut == Outcome::Ok && !m_bVideoCopy)
        eOut = m_videoEnc.Encode(nullptr, [this](AVPacket *p) { return WriteEncodedVideo(p); });
    if (eOut == Outcome::Ok && m_eSound == Sound::Encode)
        eOut = m_audioEnc.Flush([this](AVPacket *p) { return WriteEncodedAudio(p); });
    if (eOut == Outcome::Ok && m_ctl.Cancelled())
        eOut = Outcome::Stopped;
    if (eOut == Outcome::Ok && m_nFrames == 0)
        eOut = Outcome::Range;
    if (eOut != Outcome::Ok) {
        m_out.Abort();
        return eOut;
    }
    m_ctl.nLostFrames = m_out.DroppedVideoPackets() + m_nUntimed + m_nUnplaced;
    return m_out.Finish();
}

Outcome CMergeJob::OnVideoCopy(AVPacket *p, mediawork::CMediaSource &src, bool &bFirst)
{
    const AVStream *pIn = src.Video();
    int64_t nPts = PktPts(p);
    if (nPts == AV_NOPTS_VALUE) {
        // No time left to place it by: a picture the merge loses, counted.
        if (!bFirst)
            ++m_nUntimed;
        return Outcome::Ok;
    }
    if (bFirst && !(p->flags & AV_PKT_FLAG_KEY))
        return Outcome::Ok;   // nothing before the first keyframe decodes
    const int64_t nDts = p->dts != AV_NOPTS_VALUE ? p->dts : nPts;
    const AVRational outTb = m_pOutVideo->time_base;
    const int64_t nFirst = src.FirstVideoPts();
    int64_t nOutDts = av_rescale_q(nDts - nFirst, pIn->time_base, outTb) + m_nOffset;
    if (bFirst) {
        bFirst = false;
        // A file whose decoding starts earlier than the one before it ended is moved on a tick.
        if (nOutDts <= m_nLastVideoDts) {
            m_nOffset += m_nLastVideoDts - nOutDts + 1;
            nOutDts = m_nLastVideoDts + 1;
        }
    }
    // A damaged clock going back, or a picture before its own decoding: the packet cannot be
    // placed, and the picture is lost.
    if (nOutDts <= m_nLastVideoDts) {
        ++m_nUnplaced;
        return Outcome::Ok;
    }
    int64_t nDur = p->duration > 0 ? av_rescale_q(p->duration, pIn->time_base, outTb)
                                   : av_rescale_q(1, av_inv_q(m_fps0), outTb);
    p->pts = av_rescale_q(nPts - nFirst, pIn->time_base, outTb) + m_nOffset;
    if (p->pts < nOutDts) {
        ++m_nUnplaced;
        return Outcome::Ok;
    }
    p->dts = nOutDts;
    p->duration = nDur;
    p->stream_index = m_pOutVideo->index;
    p->pos = -1;
    m_nLastVideoDts = nOutDts;
    m_nVideoEnd = std::max(m_nVideoEnd, p->pts + nDur);
    ++m_nFrames;
    return m_out.Write(p);
}

Outcome CMergeJob::OnAudioCopy(AVPacket *p, mediawork::CMediaSource &src)
{
    const AVStream *pIn = src.Audio();
    const int64_t nPts = PktPts(p);
    if (nPts == AV_NOPTS_VALUE)
        return Outcome::Ok;
    const AVRational outTb = m_pOutAudio->time_base;
    const int64_t nFirstA = av_rescale_q(src.FirstVideoPts(), src.Video()->time_base, pIn->time_base);
    const int64_t nOffsetA = av_rescale_q(m_nOffset, m_pOutVideo->time_base, outTb);
    const int64_t nOut = av_rescale_q(nPts - nFirstA, pIn->time_base, outTb) + nOffsetA;
    // Sound that overlaps what the file before left is dropped rather than shifted, so each
    // file's sound stays with its pictures.
    if (nOut <= m_nLastAudioDts)
        return Outcome::Ok;
    p->pts = p->dts = nOut;
    p->duration = av_rescale_q(p->duration, pIn->time_base, outTb);
    p->stream_index = m_pOutAudio->index;
    p->pos = -1;
    m_nLastAudioDts = nOut;
    return m_out.Write(p);
}

Outcome CMergeJob::WriteEncodedVideo(AVPacket *p)
{
    p->stream_index = m_pOutVideo->index;
    av_packet_rescale_ts(p, kOutVideoTb, m_pOutVideo->time_base);
    return m_out.Write(p);
}

Outcome CMergeJob::WriteEncodedAudio(AVPacket *p)
{
    p->stream_index = m_pOutAudio->index;
    av_packet_rescale_ts(p, m_audioEnc.Ctx()->time_base, m_pOutAudio->time_base);
    return m_out.Write(p);
}

Outcome CMergeJob::MergeFile(size_t nIndex)
{
    mediawork::CMediaSource src;
    Outcome eOut = src.Open(m_vecList[nIndex].strPath, &m_ctl.bCancel);
    if (eOut != Outcome::Ok)
        return eOut;
    const AVStream *pVideo = src.Video();
    const AVStream *pAudio = src.Audio();
    const int64_t nFirst = src.FirstVideoPts();
    const double dShare = 1.0 / double(m_vecList.size());
    const int64_t nDurMs = src.DurationMs() > 0 ? src.DurationMs() : m_vecList[nIndex].nLengthMs;
    const int64_t nSize = avio_size(src.Fmt()->pb);
    m_nOffset = m_nVideoEnd;
    auto progress = [&](int64_t nPts, const AVPacket *p) {
        double dIn = 0;
        if (nDurMs > 0 && nPts != AV_NOPTS_VALUE)
            dIn = double(av_rescale_q(nPts - nFirst, pVideo->time_base, AVRational{1, 1000})) / double(nDurMs);
        else if (nSize > 0 && p->pos >= 0)
            dIn = double(p->pos) / double(nSize);
        m_ctl.SetProgress((double(nIndex) + std::clamp(dIn, 0.0, 1.0)) * dShare);
    };

    mediawork::CDecoder videoDec, audioDec;
    const bool bDecodeAudio = m_eSound == Sound::Encode && pAudio && audioDec.Open(pAudio, 1) == Outcome::Ok;
    if (!m_bVideoCopy && (eOut = videoDec.Open(pVideo, 0)) != Outcome::Ok)
        return eOut;
    const AVRational outA = m_eSound == Sound::Encode ? m_audioEnc.Ctx()->time_base : AVRational{1, 1};
    // The sound of this file begins where its pictures begin on the output clock.
    const int64_t nAudioStart = m_eSound == Sound::Encode ? av_rescale_q(m_nOffset, VideoClockTb(), outA) : 0;
    bool bAudioAligned = false;
    auto audioSink = [this](AVPacket *p) { return WriteEncodedAudio(p); };
    auto onAudioFrame = [&](AVFrame *f) {
        if (!bAudioAligned) {
            bAudioAligned = true;
            const int64_t nPts = f->best_effort_timestamp;
            int64_t nAt = nAudioStart;
            if (nPts != AV_NOPTS_VALUE)
                nAt += av_rescale_q(nPts - av_rescale_q(nFirst, pVideo->time_base, pAudio->time_base), pAudio->time_base, outA);
            const int64_t nCursor = m_audioEnc.Cursor();
            if (nAt > nCursor) {
                const Outcome e = m_audioEnc.PadSilence(nAt - nCursor, audioSink);
                if (e != Outcome::Ok)
                    return e;
            } else if (nAt < nCursor) {
                m_audioEnc.SkipNext(nCursor - nAt);
            }
        }
        return m_audioEnc.Push(f, audioSink);
    };
    int64_t nCount = 0;
    auto onVideoFrame = [&](AVFrame *f) {
        int64_t nAt = 0;
        if (src.HasTimestamps() && f->best_effort_timestamp != AV_NOPTS_VALUE)
            nAt = av_rescale_q(f->best_effort_timestamp - nFirst, pVideo->time_base, kOutVideoTb);
        else
            nAt = int64_t(double(nCount) * 90000.0 / src.Fps());
        ++nCount;
        nAt += m_nOffset;
        if (nAt <= m_nLastEncodedPts)
            return Outcome::Ok;
        m_nLastEncodedPts = nAt;
        m_nVideoEnd = std::max(m_nVideoEnd, nAt + av_rescale_q(1, av_inv_q(m_fps0), kOutVideoTb));
        ++m_nFrames;
        f->pts = nAt;
        return m_videoEnc.Encode(f, [this](AVPacket *p) { return WriteEncodedVideo(p); });
    };

    lumivue::AvPacketPtr pPkt = lumivue::MakePacket();
    if (!pPkt)
        return Outcome::Memory;
    bool bFirstVideo = true;
    for (;;) {
        if (m_ctl.Cancelled())
            return Outcome::Stopped;
        eOut = src.ReadPacket(pPkt.get());
        if (eOut == Outcome::Range)
            break;
        if (eOut != Outcome::Ok)
            return eOut;
        AVPacket *p = pPkt.get();
        if (p->stream_index == src.VideoIndex()) {
            progress(PktPts(p), p);
            eOut = m_bVideoCopy ? OnVideoCopy(p, src, bFirstVideo) : videoDec.Decode(p, onVideoFrame);
        } else if (m_eSound == Sound::Copy) {
            eOut = OnAudioCopy(p, src);
        } else if (bDecodeAudio) {
            eOut = audioDec.Decode(p, onAudioFrame);
        }
        av_packet_unref(p);
        if (eOut != Outcome::Ok)
            return eOut;
    }
    if (!m_bVideoCopy && (eOut = videoDec.Decode(nullptr, onVideoFrame)) != Outcome::Ok)
        return eOut;
    if (bDecodeAudio && (eOut = audioDec.Decode(nullptr, onAudioFrame)) != Outcome::Ok)
        return eOut;
    // Sound that ran past this file's pictures is cut where the next file begins.
    if (m_eSound == Sound::Encode) {
        const int64_t nEndA = av_rescale_q(m_nVideoEnd, VideoClockTb(), outA);
        if (m_audioEnc.Cursor() < nEndA && nIndex + 1 == m_vecList.size())
            return m_audioEnc.PadSilence(nEndA - m_audioEnc.Cursor(), audioSink);
    }
    return Outcome::Ok;
}

} // namespace

Outcome RunMerge(const std::vector<MergeEntry> &vecList, const std::string &strOut, mediawork::JobControl &ctl)
{
    CMergeJob job(vecList, ctl);
    return job.Run(strOut);
}

} // namespace clippra
