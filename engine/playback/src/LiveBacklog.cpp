#include "engine/playback/src/LiveBacklog.h"

extern "C" {
#include <libavcodec/codec_desc.h>
}

#include <algorithm>
#include <utility>

namespace kestra {

namespace {

// Beyond these steps a packet's time is a restart or damage, not the time it waited.
constexpr int64_t kJumpBackMs = 1000;
constexpr int64_t kJumpAheadMs = 3000;

// The first picture slice of an Annex B access unit decides: parameter sets and SEI come before it.
bool H26xKey(const uint8_t *p, int n, bool bHevc)
{
    for (int i = 0; i + 3 < n; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) {
            continue;
        }
        const uint8_t h = p[i + 3];
        if (bHevc) {
            const int nType = (h >> 1) & 0x3f;
            if (nType < 32)   // VCL: BLA, IDR and CRA pictures are random-access points
                return nType >= 16 && nType <= 21;
        } else {
            const int nType = h & 0x1f;
            if (nType >= 1 && nType <= 5)
                return nType == 5;
        }
        i += 2;
    }
    return false;
}

// MPEG-1/2 picture header (coding type 1 = I) and MPEG-4 part 2 VOP (coding type 0 = I).
bool MpegKey(const uint8_t *p, int n, bool bMpeg4)
{
    for (int i = 0; i + 5 < n; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        if (!bMpeg4 && p[i + 3] == 0x00)
            return ((p[i + 5] >> 3) & 7) == 1;
        if (bMpeg4 && p[i + 3] == 0xb6)
            return (p[i + 4] >> 6) == 0;
        i += 2;
    }
    return false;
}

} // namespace

bool CLiveBacklog::IsKeyUnit(AVCodecID eCodec, const AVPacket &pkt)
{
    if (pkt.flags & AV_PKT_FLAG_CORRUPT)
        return false;
    if (pkt.flags & AV_PKT_FLAG_KEY)
        return true;
    const AVCodecDescriptor *pDesc = avcodec_descriptor_get(eCodec);
    if (pDesc && (pDesc->props & AV_CODEC_PROP_INTRA_ONLY))
        return true;
    if (!pkt.data || pkt.size <= 0)
        return false;
    switch (eCodec) {
    case AV_CODEC_ID_H264: return H26xKey(pkt.data, pkt.size, false);
    case AV_CODEC_ID_HEVC: return H26xKey(pkt.data, pkt.size, true);
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: return MpegKey(pkt.data, pkt.size, false);
    case AV_CODEC_ID_MPEG4: return MpegKey(pkt.data, pkt.size, true);
    default: return false;
    }
}

void CLiveBacklog::SetVideo(int nStream, AVCodecID eCodec, AVRational tb, int nFps)
{
    m_nVideo = nStream;
    m_eCodec = eCodec;
    if (tb.num > 0 && tb.den > 0)
        m_tb = tb;
    m_nFrameMs = 1000 / std::clamp(nFps, 1, 240);
}

int64_t CLiveBacklog::ContinuousMs(const AVPacket &pkt)
{
    const int64_t nRaw = pkt.dts != AV_NOPTS_VALUE ? pkt.dts : pkt.pts;
    if (nRaw == AV_NOPTS_VALUE) {
        m_nTimeMs += m_nFrameMs;
        return m_nTimeMs;
    }
    const int64_t nMs = av_rescale_q(nRaw, m_tb, AVRational{1, 1000});
    if (m_nLastRawMs != INT64_MIN) {
        int64_t nStep = nMs - m_nLastRawMs;
        if (nStep < -kJumpBackMs || nStep > kJumpAheadMs)
            nStep = m_nFrameMs;
        m_nTimeMs += nStep;
    }
    m_nLastRawMs = nMs;
    return m_nTimeMs;
}

void CLiveBacklog::Push(AVPacket *pPkt, bool bAfterGap)
{
    Entry e;
    e.tRead = std::chrono::steady_clock::now();
    m_tNewestRead = e.tRead;
    e.bVideo = pPkt->stream_index == m_nVideo;
    if (e.bVideo) {
        e.bKey = IsKeyUnit(m_eCodec, *pPkt);
        e.nTimeMs = ContinuousMs(*pPkt);
        m_nNewestMs = std::max(m_nNewestMs, e.nTimeMs);
        m_bKeySeen = m_bKeySeen || e.bKey;
        // The jump is told when its first picture is taken, not now: the packets before the gap
        // are still queued, and the picture shown at once as live must be the one after it.
        if (bAfterGap && !m_bGapToKey) {
            m_bGapToKey = true;
            m_bGapUntold = true;
        }
        if (m_bGapToKey && e.bKey)
            m_bGapToKey = false;
        if (m_bGapToKey) {
            // It refers to pictures whose bytes were lost: decoding it would show damage.
            av_packet_unref(pPkt);
            ++m_nDroppedVideo;
            return;
        }
    }
    e.pPkt = lumivue::MakePacket();
    if (!e.pPkt) {
        av_packet_unref(pPkt);
        if (e.bVideo) {
            m_bGapToKey = !e.bKey;
            ++m_nDroppedVideo;
        }
        return;
    }
    av_packet_move_ref(e.pPkt.get(), pPkt);
    if (e.bVideo)
        e.bAfterGap = std::exchange(m_bGapUntold, false);
    m_nBytes += size_t(std::max(0, e.pPkt->size));
    m_nKeysQueued += e.bKey ? 1 : 0;
    m_dq.push_back(std::move(e));
    while (m_nBytes > kMaxBytes && !m_dq.empty()) {
        const size_t nKey = LatestKey();
        if (nKey > 0) {
            DropFront(nKey);
            ++m_nJumps;
        } else {
            DropFront(m_dq.size());
            m_bSkipToKey = true;
            ++m_nJumps;
        }
    }
}

size_t CLiveBacklog::LatestKey() const
{
    if (m_nKeysQueued == 0)
        return 0;
    for (size_t i = m_dq.size(); i-- > 1;)
        if (m_dq[i].bVideo && m_dq[i].bKey)
            return i;
    return 0;
}

void CLiveBacklog::DropFront(size_t n)
{
    for (size_t i = 0; i < n && !m_dq.empty(); ++i) {
        Entry &e = m_dq.front();
        m_nBytes -= size_t(std::max(0, e.pPkt->size));
        m_nKeysQueued -= e.bKey ? 1 : 0;
        m_nDroppedVideo += e.bVideo ? 1 : 0;
        m_dq.pop_front();
    }
}

bool CLiveBacklog::Pop(AVPacket *pOut)
{
    const auto tNow = std::chrono::steady_clock::now();
    while (!m_dq.empty()) {
        const Entry &e = m_dq.front();
        if (e.bVideo && m_bKeySeen) {
            const int64_t nBehind = m_nNewestMs - e.nTimeMs;
            if (nBehind > kCatchUpMs) {
                if (const size_t nKey = LatestKey(); nKey > 0) {
                    DropFront(nKey);
                    ++m_nJumps;
                    continue;
                }
                // Only while data keeps coming: the last pictures of a stream that stopped are
                // no older than what is on screen, and no keyframe may follow them.
                if (!e.bKey && !m_bSkipToKey && tNow - e.tRead > std::chrono::milliseconds(kMaxBehindMs) &&
                    tNow - m_tNewestRead < std::chrono::milliseconds(kMaxBehindMs)) {
                    m_bSkipToKey = true;
                    ++m_nJumps;
                }
            }
            if (e.bKey)
                m_bSkipToKey = false;
            if (m_bSkipToKey) {
                DropFront(1);
                continue;
            }
        }
        Entry taken = std::move(m_dq.front());
        m_dq.pop_front();
        if (taken.bAfterGap)
            ++m_nJumps;
        m_nBytes -= size_t(std::max(0, taken.pPkt->size));
        m_nKeysQueued -= taken.bKey ? 1 : 0;
        av_packet_move_ref(pOut, taken.pPkt.get());
        return true;
    }
    return false;
}

void CLiveBacklog::Clear()
{
    m_dq.clear();
    m_nBytes = 0;
    m_nKeysQueued = 0;
    m_nLastRawMs = INT64_MIN;
    m_nTimeMs = 0;
    m_nNewestMs = 0;
    m_bKeySeen = false;
    m_bSkipToKey = false;
    m_bGapToKey = false;
    m_bGapUntold = false;
}

} // namespace kestra
