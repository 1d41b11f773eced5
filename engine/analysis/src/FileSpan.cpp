#include "engine/analysis/src/FileSpan.h"

#include "engine/analysis/include/Sondrix.h"
#include "engine/common/Encryption.h"
#include "engine/common/MediaOpen.h"
#include "engine/common/RecorderHeader.h"
#include "engine/common/WallClock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace sondrix {

namespace {

// Packets read at the start for the first frame's time: enough to pass the B-frames that show
// before the first keyframe's successors in any group a camera writes.
constexpr int kHeadPackets = 256;
// The last frame shown is among the last few packets in decode order (at most the B-frame run
// plus one); a tail window holding this many timed video packets surely has it.
constexpr int64_t kTailMinPackets = 16;
constexpr int64_t kTailFirstWindow = 512 * 1024;

// How the player gives a frame its time, and how the last frame is found here.
enum class FrameTimes { Pts, Numbered };
enum class TailSearch { Index, ByteWindow, ReadThrough };

struct FormatRule
{
    const char *szName;         // the demuxer's first name
    FrameTimes eTimes;
    TailSearch eTail;
    bool bStreamsInHeader;      // the header describes every stream: no stream probe (which
                                // would decode the samples of an encrypted file as garbage)
};

const FormatRule kRules[] = {
    {"mov", FrameTimes::Pts, TailSearch::Index, true},
    {"matroska", FrameTimes::Pts, TailSearch::Index, true},
    {"mpegts", FrameTimes::Pts, TailSearch::ByteWindow, false},
    {"mpeg", FrameTimes::Numbered, TailSearch::ByteWindow, false},
    {"avi", FrameTimes::Numbered, TailSearch::Index, false},
    {"h264", FrameTimes::Numbered, TailSearch::ReadThrough, false},
    {"hevc", FrameTimes::Numbered, TailSearch::ReadThrough, false},
    {"mpegvideo", FrameTimes::Numbered, TailSearch::ReadThrough, false},
    {"m4v", FrameTimes::Numbered, TailSearch::ReadThrough, false},
    {"mjpeg", FrameTimes::Numbered, TailSearch::ReadThrough, false},
};

const FormatRule *RuleFor(const char *szNames)
{
    for (const FormatRule &r : kRules)
        if (lumivue::FirstNameIn(szNames, r.szName))
            return &r;
    return nullptr;
}

// The video packets seen by one read: their count and the ranges of their presentation and of
// their decode times (stream time base).
struct PacketTimes
{
    struct Range
    {
        int64_t nCount = 0;
        int64_t nMin = INT64_MAX;
        int64_t nMax = INT64_MIN;
        void Add(int64_t t)
        {
            ++nCount;
            nMin = std::min(nMin, t);
            nMax = std::max(nMax, t);
        }
        void Merge(const Range &o)
        {
            nCount += o.nCount;
            nMin = std::min(nMin, o.nMin);
            nMax = std::max(nMax, o.nMax);
        }
        int64_t Span() const { return nCount > 0 ? nMax - nMin : 0; }
    };

    int64_t nPackets = 0;
    int64_t nTimed = 0;     // with either time
    Range pts, dts;

    void Add(const AVPacket *pPkt)
    {
        ++nPackets;
        if (pPkt->pts != AV_NOPTS_VALUE)
            pts.Add(pPkt->pts);
        if (pPkt->dts != AV_NOPTS_VALUE)
            dts.Add(pPkt->dts);
        if (pPkt->pts != AV_NOPTS_VALUE || pPkt->dts != AV_NOPTS_VALUE)
            ++nTimed;
    }
    void Merge(const PacketTimes &o)
    {
        nPackets += o.nPackets;
        nTimed += o.nTimed;
        pts.Merge(o.pts);
        dts.Merge(o.dts);
    }
};

struct PacketFree { void operator()(AVPacket *p) const { av_packet_free(&p); } };

int SondrixCode(lumivue::MediaRefusal e)
{
    using R = lumivue::MediaRefusal;
    switch (e) {
    case R::None: return SONDRIX_OK;
    case R::OpenFile:
    case R::ReadFile: return SONDRIX_ERR_OPEN_FILE;
    case R::Memory: return SONDRIX_ERR_MEMORY;
    case R::NoVideo:
    case R::Codec:
    case R::Dimension: return SONDRIX_ERR_NO_VIDEO;
    default: return SONDRIX_ERR_FORMAT;
    }
}

// One opened file, through the engine's guarded open (engine/common/MediaOpen.h), so a file the
// player refuses is not analysed as some other format.
class CInput
{
public:
    int Open(const std::string &strPath);

    AVFormatContext *m_pFmt = nullptr;
    AVStream *m_pVideo = nullptr;
    const FormatRule *m_pRule = nullptr;
    bool m_bRecorder = false;
    lumivue::RecorderHeader m_hdr;

private:
    lumivue::CGuardedInput m_in;
};

int CInput::Open(const std::string &strPath)
{
    lumivue::MediaRefusal e = m_in.OpenDemuxer(strPath, nullptr);
    if (e != lumivue::MediaRefusal::None)
        return SondrixCode(e);
    m_pFmt = m_in.Fmt();
    m_bRecorder = m_in.IsRecorder();
    m_hdr = m_in.Header();
    m_pRule = RuleFor(m_pFmt->iformat->name);
    if (!m_pRule)
        return SONDRIX_ERR_FORMAT;
    // Where the header describes every stream, the stream probe (which would decode the samples
    // of an encrypted file as garbage) is left out.
    if (!m_pRule->bStreamsInHeader && (e = m_in.ProbeStreams()) != lumivue::MediaRefusal::None)
        return SondrixCode(e);
    if ((e = m_in.ChooseVideo()) != lumivue::MediaRefusal::None)
        return SondrixCode(e);
    m_pVideo = m_in.Video();
    return SONDRIX_OK;
}

// Reads on from the current position: at most nLimit video packets (< 0: no limit), stopping
// before the second keyframe when bStopAtSecondKey. *pbFirstEncrypted, when given, tells whether
// the first video packet read carries cenc encryption info.
PacketTimes ReadVideo(CInput &in, AVPacket *pPkt, int64_t nLimit, bool bStopAtSecondKey, bool *pbFirstSeen,
                      bool *pbFirstEncrypted)
{
    PacketTimes t;
    int nKeys = 0;
    while (nLimit < 0 || t.nPackets < nLimit) {
        if (av_read_frame(in.m_pFmt, pPkt) < 0)
            break;
        if (pPkt->stream_index != in.m_pVideo->index) {
            av_packet_unref(pPkt);
            continue;
        }
        if (pbFirstSeen && !*pbFirstSeen) {
            *pbFirstSeen = true;
            if (pbFirstEncrypted)
                *pbFirstEncrypted = lumivue::PacketKeyId(pPkt, nullptr);
        }
        const bool bKey = (pPkt->flags & AV_PKT_FLAG_KEY) != 0;
        if (bKey && bStopAtSecondKey && ++nKeys == 2) {
            av_packet_unref(pPkt);
            break;
        }
        t.Add(pPkt);
        av_packet_unref(pPkt);
    }
    return t;
}

// The last frames from the container's index: the seek lands on the last keyframe, and every frame
// shown after it is decoded after it.
bool TailByIndex(CInput &in, AVPacket *pPkt, const PacketTimes &head, PacketTimes *pTail)
{
    AVStream *pSt = in.m_pVideo;
    int64_t nSpan = pSt->duration > 0 ? pSt->duration : 0;
    if (nSpan == 0 && in.m_pFmt->duration > 0)
        nSpan = av_rescale_q(in.m_pFmt->duration, AV_TIME_BASE_Q, pSt->time_base);
    if (nSpan == 0)
        nSpan = av_rescale_q(int64_t(86400) * 366, AVRational{1, 1}, pSt->time_base);
    // Past the end by a whole span, but far from overflowing when rescaled to another stream.
    const int64_t nLast = head.pts.nCount > 0 ? head.pts.nMax : head.dts.nMax;
    const int64_t nTarget = nLast + 2 * nSpan + 1;
    if (av_seek_frame(in.m_pFmt, pSt->index, nTarget, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    *pTail = ReadVideo(in, pPkt, -1, false, nullptr, nullptr);
    return pTail->nTimed > 0;
}

// The last frames of a stream container from a byte window at the end, widened until it holds
// enough timed video packets.
bool TailByBytes(CInput &in, AVPacket *pPkt, PacketTimes *pTail)
{
    const int64_t nSize = avio_size(in.m_pFmt->pb);
    if (nSize <= 0)
        return false;
    for (int64_t nWindow = kTailFirstWindow;; nWindow *= 4) {
        const int64_t nPos = std::max<int64_t>(0, nSize - nWindow);
        if (av_seek_frame(in.m_pFmt, -1, nPos, AVSEEK_FLAG_BYTE) < 0)
            return false;
        *pTail = ReadVideo(in, pPkt, -1, false, nullptr, nullptr);
        if (pTail->nTimed >= kTailMinPackets || nPos == 0)
            return pTail->nTimed > 0;
    }
}

double PlayerFps(const AVStream *pSt)
{
    AVRational fr = pSt->avg_frame_rate;
    if (fr.num <= 0 || fr.den <= 0)
        fr = pSt->r_frame_rate;
    if (fr.num > 0 && fr.den > 0 && av_q2d(fr) >= 1.0 && av_q2d(fr) <= 240.0)
        return av_q2d(fr);
    return 25.0;
}

} // namespace

int AnalyzeFileSpan(const std::string &strPathUtf8, FileSpan *pSpan)
{
    if (!pSpan)
        return SONDRIX_ERR_PARAM;
    *pSpan = FileSpan{};
    auto pIn = std::make_unique<CInput>();
    int nErr = pIn->Open(strPathUtf8);
    if (nErr != SONDRIX_OK)
        return nErr;
    std::unique_ptr<AVPacket, PacketFree> pPkt(av_packet_alloc());
    if (!pPkt)
        return SONDRIX_ERR_MEMORY;

    const FormatRule &rule = *pIn->m_pRule;
    bool bFirstSeen = false;
    const bool bReadAll = rule.eTail == TailSearch::ReadThrough;
    PacketTimes all = ReadVideo(*pIn, pPkt.get(), bReadAll ? -1 : kHeadPackets, !bReadAll, &bFirstSeen,
                                &pSpan->bEncrypted);
    pSpan->bEncryptionKnown = bFirstSeen;
    if (all.nTimed == 0 && !(bReadAll && all.nPackets > 0))
        return SONDRIX_ERR_NO_FRAME;

    if (!bReadAll) {
        PacketTimes tail;
        const bool bTail = rule.eTail == TailSearch::Index ? TailByIndex(*pIn, pPkt.get(), all, &tail)
                                                           : TailByBytes(*pIn, pPkt.get(), &tail);
        if (bTail) {
            all.Merge(tail);
        } else {
            // No usable index or window (a damaged or cut file): read it through once.
            auto pAgain = std::make_unique<CInput>();
            if (pAgain->Open(strPathUtf8) == SONDRIX_OK)
                all.Merge(ReadVideo(*pAgain, pPkt.get(), -1, false, nullptr, nullptr));
        }
    }

    const AVStream *pSt = pIn->m_pVideo;
    // The player knows frames by presentation time only when every one has it; else it numbers
    // them, as it numbers the frames of the other formats.
    const bool bByPts = rule.eTimes == FrameTimes::Pts && all.pts.nCount == all.nPackets;
    int64_t nLastMs = 0;
    if (bByPts) {
        nLastMs = av_rescale_q(all.pts.Span(), pSt->time_base, AVRational{1, 1000});
    } else {
        // Frame n shows at n frame durations, rounded to the millisecond as the player rounds it.
        // Decode times step one frame per packet, also where a muxer left out the presentation
        // time of a reference frame, so they count the frames between the first and the last.
        const double dFps = PlayerFps(pSt);
        const PacketTimes::Range &r = all.dts.nCount > 0 ? all.dts : all.pts;
        int64_t nLastFrame = 0;
        if (bReadAll)
            nLastFrame = all.nPackets - 1;
        else
            nLastFrame = std::llround(double(r.Span()) * av_q2d(pSt->time_base) * dFps);
        const double dFrameMs = 1000.0 / dFps;
        nLastMs = int64_t(double(nLastFrame) * dFrameMs + 0.5);
    }
    nLastMs = std::max<int64_t>(0, nLastMs);

    pSpan->nStartUtcMs = lumivue::RecordingStartMs(pIn->m_pFmt, pIn->m_bRecorder ? &pIn->m_hdr : nullptr,
                                                   strPathUtf8);
    pSpan->nEndUtcMs = pSpan->nStartUtcMs + nLastMs;
    return SONDRIX_OK;
}

} // namespace sondrix
