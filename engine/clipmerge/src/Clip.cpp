// The clip. Frame rule: a frame belongs to the clip when its presentation time t, in ms from the
// source's first frame (as the player counts it), satisfies begin <= t < end.
//
// MP4 output copies packets. The copy starts at the keyframe at or before the first wanted frame;
// the frames before it are kept (they are needed to decode it) but placed before time 0, so the
// file's edit list hides them and playback starts at the first wanted frame. At the tail, a
// reference frame that lies past the end but that a wanted B-frame needs is kept with a duration of
// 0, so the edit list ends right after the last wanted frame and it is never shown either.
//
// A raw H.264 stream has no edit list: whole groups of pictures inside the range are copied,
// and a group that the range cuts (at most the first and the last) is decoded and only its wanted
// frames are encoded again, each such group as its own run starting with an IDR picture.
// Sources without presentation times (raw elementary streams) and non-H.264 sources cut to
// ".264" are decoded and encoded whole.
#include "engine/clipmerge/src/Clip.h"

#include "engine/clipmerge/src/MediaCodec.h"
#include "engine/clipmerge/src/MediaOutput.h"
#include "engine/clipmerge/src/MediaSource.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <vector>

namespace clippra {

using mediawork::Outcome;

namespace {

// A group of pictures is kept in memory until the next keyframe; a larger one is no stream we
// can cut (cameras use groups of a few seconds).
constexpr size_t kMaxGroupBytes = size_t(512) << 20;

int64_t PktPts(const AVPacket *p) { return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts; }

struct AnnexBFilter
{
    AVBSFContext *pBsf = nullptr;
    ~AnnexBFilter() { av_bsf_free(&pBsf); }
};

class CClipJob
{
public:
    CClipJob(mediawork::JobControl &ctl) : m_ctl(ctl) {}
    Outcome Run(const std::string &strSrc, int64_t nBeginMs, int64_t nEndMs, const std::string &strDst);

private:
    Outcome RunCopy();
    Outcome RunDecodeAll();
    Outcome SetUpAudio();
    Outcome OnGroup();
    Outcome WriteGroupMp4(size_t nLastWanted);
    Outcome WriteGroupRaw(size_t nLastWanted, bool bWhole);
    Outcome EncodeGroupRaw();
    Outcome WriteRawPacket(AVPacket *pPkt);
    Outcome OnAudio(AVPacket *pPkt);
    Outcome WriteAudio(AVPacket *pPkt);
    Outcome FlushPendingAudio();
    void Progress(int64_t nPts)
    {
        m_ctl.SetProgress(double(nPts - m_nBeginPts) / double(std::max<int64_t>(1, m_nEndPts - m_nBeginPts)));
    }

    mediawork::JobControl &m_ctl;
    mediawork::CMediaSource m_src;
    std::unique_ptr<mediawork::CMediaOutput> m_pOut;
    std::string m_strDst;
    bool m_bRaw = false;
    int64_t m_nBeginMs = 0, m_nEndMs = 0;
    int64_t m_nBeginPts = 0, m_nEndPts = 0;   // video time base, absolute
    AVStream *m_pOutVideo = nullptr;
    AVStream *m_pOutAudio = nullptr;

    std::vector<lumivue::AvPacketPtr> m_vecGroup;
    // The group before the first wanted one, kept while the range may start in the leading
    // pictures of the next group (open groups: they reference this one).
    std::vector<lumivue::AvPacketPtr> m_vecPrevGroup;
    bool m_bOpenGroups = false;   // a raw output met leading pictures: the clip is encoded whole
    size_t m_nGroupBytes = 0;
    bool m_bVideoDone = false;
    bool m_bOrigin = false;
    int64_t m_nOrigin = 0;          // video pts that becomes time 0: the first wanted frame
    int64_t m_nWritten = 0;         // wanted frames written
    int64_t m_nUntimed = 0;         // pictures skipped for want of any time
    int64_t m_nUnplaced = 0;        // wanted pictures left out for times that cannot be stored
    int64_t m_nLastVideoDts = INT64_MIN, m_nLastAudioDts = INT64_MIN;   // output time bases

    // Audio: copied when the container takes its codec, else decoded and encoded to AAC.
    bool m_bAudioCopy = false;
    bool m_bAudioDone = true;
    std::deque<lumivue::AvPacketPtr> m_queAudio;   // until the origin is known (one group at most)
    mediawork::CDecoder m_audioDec;
    mediawork::CAudioEncoder m_audioEnc;
    bool m_bAudioStarted = false;

    // Raw output.
    AnnexBFilter m_annexB;
    std::vector<uint8_t> m_vecAnnexBHeaders;    // Annex B parameter sets of a stream source
    int64_t m_nRawSerial = 0;
    mediawork::CDecoder m_videoDec;
};

Outcome CClipJob::Run(const std::string &strSrc, int64_t nBeginMs, int64_t nEndMs, const std::string &strDst)
{
    if (mediawork::SameFile(strSrc, strDst))
        return Outcome::SameFile;
    m_nBeginMs = nBeginMs;
    m_nEndMs = nEndMs;
    m_bRaw = IsRawH264Name(strDst);
    Outcome eOut = m_src.Open(strSrc, &m_ctl.bCancel);
    if (eOut != Outcome::Ok)
        return eOut;
    const AVStream *pVideo = m_src.Video();
    const int64_t nFirst = m_src.FirstVideoPts();
    m_nBeginPts = nFirst + av_rescale_q_rnd(nBeginMs, AVRational{1, 1000}, pVideo->time_base, AV_ROUND_UP);
    m_nEndPts = nFirst + av_rescale_q_rnd(nEndMs, AVRational{1, 1000}, pVideo->time_base, AV_ROUND_UP);

    m_strDst = strDst;
    m_pOut = std::make_unique<mediawork::CMediaOutput>();
    eOut = m_pOut->Create(strDst, m_bRaw ? "h264" : "mp4");
    if (eOut != Outcome::Ok)
        return eOut;
    const bool bCopy = m_src.HasTimestamps() && (!m_bRaw || pVideo->codecpar->codec_id == AV_CODEC_ID_H264);
    eOut = bCopy ? RunCopy() : RunDecodeAll();
    if (m_bOpenGroups) {
        // A raw stream cannot mix copied and encoded runs of an open-group source (the copied
        // run's leading pictures would reference encoded ones): it starts again, encoded whole.
        m_pOut = std::make_unique<mediawork::CMediaOutput>();
        eOut = m_pOut->Create(strDst, "h264");
        m_nWritten = 0;
        m_nUntimed = 0;
        m_nUnplaced = 0;
        m_nRawSerial = 0;
        m_vecGroup.clear();
        m_vecPrevGroup.clear();
        if (eOut == Outcome::Ok)
            eOut = RunDecodeAll();
    }
    if (eOut == Outcome::Ok && m_nWritten == 0)
        eOut = Outcome::Range;
    if (eOut == Outcome::Ok && m_ctl.Cancelled())
        eOut = Outcome::Stopped;
    if (eOut != Outcome::Ok) {
        m_pOut->Abort();
        return eOut;
    }
    m_ctl.nLostFrames = m_pOut->DroppedVideoPackets() + m_nUntimed + m_nUnplaced;
    return m_pOut->Finish();
}

Outcome CClipJob::SetUpAudio()
{
    const AVStream *pAudio = m_src.Audio();
    if (m_bRaw || !pAudio)
        return Outcome::Ok;
    m_bAudioDone = false;
    if (avformat_query_codec(m_pOut->Fmt()->oformat, pAudio->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1) {
        m_bAudioCopy = true;
        m_pOutAudio = m_pOut->AddStream(pAudio->codecpar);
        if (!m_pOutAudio)
            return Outcome::Memory;
        m_pOutAudio->time_base = pAudio->time_base;
        return Outcome::Ok;
    }
    // G.711 and PCM have no place in MP4: the sound is encoded to AAC.
    Outcome eOut = m_audioDec.Open(pAudio, 1);
    if (eOut != Outcome::Ok) {
        m_bAudioDone = true;   // a sound track we cannot decode is left out, as the player leaves it
        return Outcome::Ok;
    }
    mediawork::AudioSpec spec;
    spec.nSampleRate = std::clamp(pAudio->codecpar->sample_rate, 8000, 48000);
    spec.nChannels = std::clamp(pAudio->codecpar->ch_layout.nb_channels, 1, 2);
    spec.nBitRate = std::min(64000, spec.nSampleRate * 5) * spec.nChannels;   // AAC's ceiling at low rates
    spec.bGlobalHeader = true;
    eOut = m_audioEnc.Open(spec);
    if (eOut != Outcome::Ok)
        return eOut;
    AVCodecParameters *pPar = avcodec_parameters_alloc();
    if (!pPar)
        return Outcome::Memory;
    avcodec_parameters_from_context(pPar, m_audioEnc.Ctx());
    m_pOutAudio = m_pOut->AddStream(pPar);
    avcodec_parameters_free(&pPar);
    if (!m_pOutAudio)
        return Outcome::Memory;
    m_pOutAudio->time_base = m_audioEnc.Ctx()->time_base;
    return Outcome::Ok;
}

Outcome CClipJob::RunCopy()
{
    const AVStream *pVideo = m_src.Video();
    m_pOutVideo = m_pOut->AddStream(pVideo->codecpar);
    if (!m_pOutVideo)
        return Outcome::Memory;
    m_pOutVideo->time_base = pVideo->time_base;
    if (m_bRaw) {
        const AVCodecParameters *pPar = pVideo->codecpar;
        av_freep(&m_pOutVideo->codecpar->extradata);
        m_pOutVideo->codecpar->extradata_size = 0;
        if (pPar->extradata_size > 0 && pPar->extradata[0] == 1) {
            const AVBitStreamFilter *pFilter = av_bsf_get_by_name("h264_mp4toannexb");
            if (!pFilter || av_bsf_alloc(pFilter, &m_annexB.pBsf) < 0)
                return Outcome::Memory;
            avcodec_parameters_copy(m_annexB.pBsf->par_in, pPar);
            m_annexB.pBsf->time_base_in = pVideo->time_base;
            if (av_bsf_init(m_annexB.pBsf) < 0)
                return Outcome::Format;
        } else if (pPar->extradata_size > 0) {
            m_vecAnnexBHeaders.assign(pPar->extradata, pPar->extradata + pPar->extradata_size);
        }
    }
    Outcome eOut = SetUpAudio();
    if (eOut != Outcome::Ok)
        return eOut;
    AVDictionary *pOpts = nullptr;
    if (!m_bRaw) {
        // The clip keeps the recorded wall clock of its first frame (MP4 keeps whole seconds).
        const int64_t nWall = m_src.WallClockStartMs();
        if (nWall > 0)
            m_pOut->SetCreationTime(nWall + m_nBeginMs);
    }
    eOut = m_pOut->WriteHeader(&pOpts);
    av_dict_free(&pOpts);
    if (eOut != Outcome::Ok)
        return eOut;

    if (m_nBeginMs > 0 && !m_src.SeekVideo(m_nBeginPts))
        m_src.Rewind();
    lumivue::AvPacketPtr pPkt = lumivue::MakePacket();
    if (!pPkt)
        return Outcome::Memory;
    bool bFirstVideo = true;
    bool bRewound = m_nBeginMs == 0;
    for (;;) {
        if (m_ctl.Cancelled())
            return Outcome::Stopped;
        if (m_bVideoDone && m_bAudioDone)
            break;
        eOut = m_src.ReadPacket(pPkt.get());
        if (eOut == Outcome::Range && bFirstVideo && !bRewound) {
            // The seek landed past the last keyframe (stream demuxers seek by estimate).
            bRewound = true;
            m_queAudio.clear();
            if (!m_src.Rewind())
                return Outcome::Read;
            continue;
        }
        if (eOut == Outcome::Range)
            break;
        if (eOut != Outcome::Ok)
            return eOut;
        if (pPkt->stream_index == m_src.AudioIndex()) {
            eOut = m_bAudioDone ? Outcome::Ok : OnAudio(pPkt.get());
            av_packet_unref(pPkt.get());
            if (eOut != Outcome::Ok)
                return eOut;
            continue;
        }
        const int64_t nPts = PktPts(pPkt.get());
        if (m_bVideoDone || nPts == AV_NOPTS_VALUE) {
            // A picture with no time left to place it by is a picture the clip loses: counted.
            if (!m_bVideoDone && !bFirstVideo)
                ++m_nUntimed;
            av_packet_unref(pPkt.get());
            continue;
        }
        const bool bKey = pPkt->flags & AV_PKT_FLAG_KEY;
        if (bFirstVideo && bKey) {
            bFirstVideo = false;
            // A stream demuxer's seek can land past the group that holds begin: read from the start.
            if (!bRewound && nPts > m_nBeginPts) {
                bRewound = true;
                bFirstVideo = true;
                av_packet_unref(pPkt.get());
                m_queAudio.clear();
                if (!m_src.Rewind())
                    return Outcome::Read;
                continue;
            }
        }
        // Decoding times only rise and a picture never comes before its decoding: once a packet
        // decodes at or past the end, no later one can be wanted. (Not the next keyframe: in an
        // open group, wanted leading pictures follow it.)
        if ((pPkt->dts != AV_NOPTS_VALUE ? pPkt->dts : nPts) >= m_nEndPts) {
            m_bVideoDone = true;
            av_packet_unref(pPkt.get());
            continue;
        }
        if (bKey) {
            eOut = OnGroup();
            if (eOut != Outcome::Ok)
                return eOut;
        } else if (m_vecGroup.empty()) {
            av_packet_unref(pPkt.get());   // before the first keyframe: nothing to decode it from
            continue;
        }
        m_nGroupBytes += size_t(pPkt->size);
        if (m_nGroupBytes > kMaxGroupBytes)
            return Outcome::Memory;
        lumivue::AvPacketPtr pKeep = lumivue::MakePacket();
        if (!pKeep)
            return Outcome::Memory;
        av_packet_move_ref(pKeep.get(), pPkt.get());
        m_vecGroup.push_back(std::move(pKeep));
        Progress(nPts);
    }
    eOut = OnGroup();
    if (eOut != Outcome::Ok)
        return eOut;
    m_bVideoDone = true;
    if (!m_bOrigin)
        return Outcome::Ok;   // nothing wanted: Range
    eOut = FlushPendingAudio();
    if (eOut == Outcome::Ok && !m_bAudioCopy && m_pOutAudio && m_bAudioStarted)
        eOut = m_audioEnc.Flush([this](AVPacket *p) { return WriteAudio(p); });
    return eOut;
}

// One group of pictures is complete (the next keyframe arrived, or the source ended).
Outcome CClipJob::OnGroup()
{
    if (m_vecGroup.empty())
        return Outcome::Ok;
    size_t nLastWanted = SIZE_MAX;
    bool bWhole = true;
    int64_t nMinWanted = INT64_MAX;
    for (size_t i = 0; i < m_vecGroup.size(); ++i) {
        const int64_t nPts = PktPts(m_vecGroup[i].get());
        if (nPts >= m_nBeginPts && nPts < m_nEndPts) {
            nLastWanted = i;
            nMinWanted = std::min(nMinWanted, nPts);
        } else {
            bWhole = false;
        }
    }
    const int64_t nKeyPts = PktPts(m_vecGroup[0].get());
    const bool bLeadingWanted = nLastWanted != SIZE_MAX && nMinWanted < nKeyPts;
    if (m_bRaw && bLeadingWanted) {
        m_bOpenGroups = true;
        return Outcome::Format;
    }
    Outcome eOut = Outcome::Ok;
    if (nLastWanted == SIZE_MAX) {
        if (!m_bOrigin && nKeyPts < m_nBeginPts) {
            m_vecPrevGroup = std::move(m_vecGroup);
            m_vecGroup.clear();
        }
    } else {
        if (!m_bOrigin) {
            m_bOrigin = true;
            m_nOrigin = nMinWanted;
            eOut = FlushPendingAudio();
            if (eOut == Outcome::Ok && bLeadingWanted && !m_vecPrevGroup.empty()) {
                // The wanted leading pictures are decoded from the group before: it goes in
                // first, hidden before time 0 like the rest of the head.
                std::swap(m_vecGroup, m_vecPrevGroup);
                eOut = WriteGroupMp4(m_vecGroup.size() - 1);
                std::swap(m_vecGroup, m_vecPrevGroup);
            }
            m_vecPrevGroup.clear();
        }
        if (eOut == Outcome::Ok)
            eOut = m_bRaw ? WriteGroupRaw(nLastWanted, bWhole) : WriteGroupMp4(nLastWanted);
    }
    m_vecGroup.clear();
    m_nGroupBytes = 0;
    return eOut;
}

Outcome CClipJob::WriteGroupMp4(size_t nLastWanted)
{
    const AVRational tb = m_src.Video()->time_base;
    const int64_t nFrameDur = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(AVRational{int(m_src.Fps() * 1000), 1000}), tb));
    for (size_t i = 0; i <= nLastWanted; ++i) {
        AVPacket *p = m_vecGroup[i].get();
        const int64_t nPts = PktPts(p);
        const bool bPastEnd = nPts >= m_nEndPts;
        const bool bWanted = nPts >= m_nBeginPts && !bPastEnd;
        if (bWanted)
            ++m_nWritten;
        if (p->pts == AV_NOPTS_VALUE)
            p->pts = nPts;
        if (p->dts == AV_NOPTS_VALUE)
            p->dts = nPts;
        p->pts -= m_nOrigin;
        p->dts -= m_nOrigin;
        p->duration = bPastEnd ? 0 : (p->duration > 0 ? p->duration : nFrameDur);
        p->stream_index = m_pOutVideo->index;
        p->pos = -1;
        av_packet_rescale_ts(p, tb, m_pOutVideo->time_base);
        // A damaged clock (decoding times going back, a picture before its decoding) cannot be
        // stored: such a packet is left out, as a player skips it; a wanted one is a picture lost.
        if (p->dts <= m_nLastVideoDts || p->pts < p->dts) {
            if (bWanted)
                ++m_nUnplaced;
            continue;
        }
        m_nLastVideoDts = p->dts;
        const Outcome eOut = m_pOut->Write(p);
        if (eOut != Outcome::Ok)
            return eOut;
    }
    return Outcome::Ok;
}

Outcome CClipJob::WriteRawPacket(AVPacket *pPkt)
{
    pPkt->stream_index = m_pOutVideo->index;
    pPkt->pts = pPkt->dts = m_nRawSerial++;
    pPkt->duration = 1;
    pPkt->pos = -1;
    return m_pOut->Write(pPkt);
}

Outcome CClipJob::WriteGroupRaw(size_t nLastWanted, bool bWhole)
{
    if (!bWhole)
        return EncodeGroupRaw();
    for (size_t i = 0; i <= nLastWanted; ++i) {
        ++m_nWritten;
        AVPacket *p = m_vecGroup[i].get();
        if (m_annexB.pBsf) {
            if (av_bsf_send_packet(m_annexB.pBsf, p) < 0)
                return Outcome::Format;
            while (av_bsf_receive_packet(m_annexB.pBsf, p) == 0) {
                const Outcome eOut = WriteRawPacket(p);
                if (eOut != Outcome::Ok)
                    return eOut;
            }
            continue;
        }
        if (i == 0 && !m_vecAnnexBHeaders.empty()) {
            // The group may follow an encoded run with parameter sets of the same numbers.
            if (av_grow_packet(p, int(m_vecAnnexBHeaders.size())) < 0)
                return Outcome::Memory;
            std::memmove(p->data + m_vecAnnexBHeaders.size(), p->data, size_t(p->size) - m_vecAnnexBHeaders.size());
            std::memcpy(p->data, m_vecAnnexBHeaders.data(), m_vecAnnexBHeaders.size());
        }
        const Outcome eOut = WriteRawPacket(p);
        if (eOut != Outcome::Ok)
            return eOut;
    }
    return Outcome::Ok;
}

// A group the range cuts: decoded whole, its wanted frames encoded as a run of their own.
Outcome CClipJob::EncodeGroupRaw()
{
    const AVStream *pVideo = m_src.Video();
    if (!m_videoDec.Ctx()) {
        const Outcome eOut = m_videoDec.Open(pVideo, 0);
        if (eOut != Outcome::Ok)
            return eOut;
    }
    mediawork::CVideoEncoder enc;
    mediawork::VideoSpec spec;
    spec.nWidth = pVideo->codecpar->width;
    spec.nHeight = pVideo->codecpar->height;
    spec.fps = av_d2q(m_src.Fps(), 1000);
    spec.timeBase = pVideo->time_base;
    spec.bShortRun = true;
    spec.sar = pVideo->codecpar->sample_aspect_ratio.num > 0 ? pVideo->codecpar->sample_aspect_ratio : AVRational{1, 1};
    Outcome eOut = enc.Open(spec);
    if (eOut != Outcome::Ok)
        return eOut;
    auto sink = [this](AVPacket *p) { return WriteRawPacket(p); };
    auto onFrame = [&](AVFrame *f) {
        const int64_t nPts = f->best_effort_timestamp;
        if (nPts < m_nBeginPts || nPts >= m_nEndPts)
            return Outcome::Ok;
        ++m_nWritten;
        f->pts = nPts;
        return enc.Encode(f, sink);
    };
    for (auto &p : m_vecGroup) {
        eOut = m_videoDec.Decode(p.get(), onFrame);
        if (eOut != Outcome::Ok)
            return eOut;
    }
    eOut = m_videoDec.Decode(nullptr, onFrame);
    return eOut != Outcome::Ok ? eOut : enc.Encode(nullptr, sink);
}

Outcome CClipJob::OnAudio(AVPacket *pPkt)
{
    if (!m_bOrigin) {
        lumivue::AvPacketPtr pKeep = lumivue::MakePacket();
        if (!pKeep)
            return Outcome::Memory;
        av_packet_move_ref(pKeep.get(), pPkt);
        m_queAudio.push_back(std::move(pKeep));
        // A source whose sound runs far ahead of its pictures keeps only the last few seconds.
        while (m_queAudio.size() > 2000)
            m_queAudio.pop_front();
        return Outcome::Ok;
    }
    const AVStream *pAudio = m_src.Audio();
    const AVRational atb = pAudio->time_base;
    const int64_t nOriginA = av_rescale_q(m_nOrigin, m_src.Video()->time_base, atb);
    const int64_t nEndA = av_rescale_q(m_nEndPts, m_src.Video()->time_base, atb);
    const int64_t nPts = PktPts(pPkt);
    if (nPts == AV_NOPTS_VALUE)
        return Outcome::Ok;
    if (nPts >= nEndA) {
        m_bAudioDone = true;
        return Outcome::Ok;
    }
    const int64_t nDur = pPkt->duration > 0 ? pPkt->duration : 1;
    if (nPts + nDur <= nOriginA)
        return Outcome::Ok;
    if (!m_bAudioCopy) {
        auto sink = [this](AVPacket *p) { return WriteAudio(p); };
        return m_audioDec.Decode(pPkt, [&](AVFrame *f) {
            const int64_t nFramePts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : nPts;
            const AVRational outTb{1, m_audioEnc.Ctx()->sample_rate};
            const int64_t nAt = av_rescale_q(nFramePts - nOriginA, atb, outTb);
            if (!m_bAudioStarted) {
                m_bAudioStarted = true;
                if (nAt < 0)
                    m_audioEnc.SkipNext(-nAt);
                else if (nAt > 0 && m_audioEnc.PadSilence(nAt, sink) != Outcome::Ok)
                    return Outcome::Memory;
            }
            return m_audioEnc.Push(f, sink);
        });
    }
    pPkt->pts = nPts - nOriginA;
    pPkt->dts = (pPkt->dts != AV_NOPTS_VALUE ? pPkt->dts : nPts) - nOriginA;
    pPkt->stream_index = m_pOutAudio->index;
    pPkt->pos = -1;
    av_packet_rescale_ts(pPkt, atb, m_pOutAudio->time_base);
    if (pPkt->dts <= m_nLastAudioDts || pPkt->pts < pPkt->dts)
        return Outcome::Ok;
    m_nLastAudioDts = pPkt->dts;
    return m_pOut->Write(pPkt);
}

Outcome CClipJob::WriteAudio(AVPacket *pPkt)
{
    pPkt->stream_index = m_pOutAudio->index;
    av_packet_rescale_ts(pPkt, m_audioEnc.Ctx()->time_base, m_pOutAudio->time_base);
    return m_pOut->Write(pPkt);
}

Outcome CClipJob::FlushPendingAudio()
{
    while (!m_queAudio.empty()) {
        lumivue::AvPacketPtr p = std::move(m_queAudio.front());
        m_queAudio.pop_front();
        if (!m_bAudioDone) {
            const Outcome eOut = OnAudio(p.get());
            if (eOut != Outcome::Ok)
                return eOut;
        }
    }
    return Outcome::Ok;
}

// Decode everything from the start, time frames by count where the source has no times, encode
// the wanted ones to H.264.
Outcome CClipJob::RunDecodeAll()
{
    const AVStream *pVideo = m_src.Video();
    Outcome eOut = m_videoDec.Open(pVideo, 0);
    if (eOut != Outcome::Ok)
        return eOut;
    mediawork::CVideoEncoder enc;
    mediawork::VideoSpec spec;
    spec.nWidth = pVideo->codecpar->width;
    spec.nHeight = pVideo->codecpar->height;
    spec.fps = av_d2q(m_src.Fps(), 1000);
    spec.timeBase = AVRational{1, 90000};
    spec.sar = pVideo->codecpar->sample_aspect_ratio.num > 0 ? pVideo->codecpar->sample_aspect_ratio : AVRational{1, 1};
    spec.bGlobalHeader = !m_bRaw;
    eOut = enc.Open(spec);
    if (eOut != Outcome::Ok)
        return eOut;
    AVCodecParameters *pPar = avcodec_parameters_alloc();
    if (!pPar)
        return Outcome::Memory;
    avcodec_parameters_from_context(pPar, enc.Ctx());
    m_pOutVideo = m_pOut->AddStream(pPar);
    avcodec_parameters_free(&pPar);
    if (!m_pOutVideo)
        return Outcome::Memory;
    m_pOutVideo->time_base = spec.timeBase;
    eOut = m_pOut->WriteHeader();
    if (eOut != Outcome::Ok)
        return eOut;

    const bool bTimes = m_src.HasTimestamps();
    const int64_t nFirst = m_src.FirstVideoPts();
    int64_t nCount = 0;
    int64_t nOriginMs = -1;
    bool bPastEnd = false;
    auto sink = [&](AVPacket *p) {
        if (m_bRaw)
            return WriteRawPacket(p);
        p->stream_index = m_pOutVideo->index;
        av_packet_rescale_ts(p, spec.timeBase, m_pOutVideo->time_base);
        return m_pOut->Write(p);
    };
    auto onFrame = [&](AVFrame *f) {
        // Time of the frame in ms from the first frame, in µs for the encoder's 90 kHz clock.
        double dMs = 0;
        if (bTimes && f->best_effort_timestamp != AV_NOPTS_VALUE)
            dMs = double(f->best_effort_timestamp - nFirst) * av_q2d(pVideo->time_base) * 1000.0;
        else
            dMs = double(nCount) * 1000.0 / m_src.Fps();
        ++nCount;
        if (dMs >= double(m_nEndMs)) {
            bPastEnd = true;
            return Outcome::Ok;
        }
        if (dMs < double(m_nBeginMs))
            return Outcome::Ok;
        if (nOriginMs < 0)
            nOriginMs = int64_t(dMs * 90.0 + 0.5);
        ++m_nWritten;
        f->pts = int64_t(dMs * 90.0 + 0.5) - nOriginMs;
        m_ctl.SetProgress((dMs - double(m_nBeginMs)) / double(std::max<int64_t>(1, m_nEndMs - m_nBeginMs)));
        return enc.Encode(f, sink);
    };
    lumivue::AvPacketPtr pPkt = lumivue::MakePacket();
    if (!pPkt)
        return Outcome::Memory;
    // With times, decoding starts a few seconds before begin (an open group's leading pictures
    // need the group before theirs); without, from the start, counting frames.
    bool bRewound = !bTimes || m_nBeginMs == 0;
    const int64_t nLead = av_rescale_q(3000, AVRational{1, 1000}, pVideo->time_base);
    if (!bRewound && !m_src.SeekVideo(m_nBeginPts - nLead)) {
        bRewound = true;
        m_src.Rewind();
    } else if (bRewound) {
        m_src.Rewind();
    }
    bool bFirstKey = true;
    while (!bPastEnd) {
        if (m_ctl.Cancelled())
            return Outcome::Stopped;
        eOut = m_src.ReadPacket(pPkt.get());
        if (eOut == Outcome::Range && bFirstKey && !bRewound) {
            bRewound = true;   // the seek landed past the last keyframe
            if (!m_src.Rewind())
                return Outcome::Read;
            continue;
        }
        if (eOut == Outcome::Range)
            break;
        if (eOut != Outcome::Ok)
            return eOut;
        if (pPkt->stream_index == m_src.VideoIndex() && bFirstKey && (pPkt->flags & AV_PKT_FLAG_KEY)) {
            bFirstKey = false;
            if (!bRewound && PktPts(pPkt.get()) > m_nBeginPts - nLead / 2) {
                bRewound = true;   // the demuxer's seek landed late: from the start
                bFirstKey = true;
                av_packet_unref(pPkt.get());
                if (!m_src.Rewind())
                    return Outcome::Read;
                continue;
            }
        }
        if (pPkt->stream_index == m_src.VideoIndex())
            eOut = m_videoDec.Decode(pPkt.get(), onFrame);
        av_packet_unref(pPkt.get());
        if (eOut != Outcome::Ok)
            return eOut;
    }
    if (!bPastEnd) {
        eOut = m_videoDec.Decode(nullptr, onFrame);
        if (eOut != Outcome::Ok)
            return eOut;
    }
    return enc.Encode(nullptr, sink);
}

} // namespace

bool IsRawH264Name(const std::string &strPath)
{
    const size_t nDot = strPath.find_last_of('.');
    const size_t nSlash = strPath.find_last_of('/');
    if (nDot == std::string::npos || (nSlash != std::string::npos && nDot < nSlash))
        return false;
    std::string strExt = strPath.substr(nDot + 1);
    for (char &c : strExt)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return strExt == "264" || strExt == "h264";
}

Outcome RunClip(const std::string &strSrc, int64_t nBeginMs, int64_t nEndMs, const std::string &strDst,
                mediawork::JobControl &ctl)
{
    CClipJob job(ctl);
    return job.Run(strSrc, nBeginMs, nEndMs, strDst);
}

} // namespace clippra
