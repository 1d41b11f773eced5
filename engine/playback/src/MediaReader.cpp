#include "engine/playback/src/MediaReader.h"

#include "engine/playback/include/Kestra.h"
#include "engine/playback/src/PortTuning.h"

#include <algorithm>
#include <cmath>

namespace kestra {

namespace {
// Video packets read after a seek without meeting the keyframe sought: the seek is taken as
// failed and the reader reads from the file start instead.
constexpr int kMaxSeekWait = 4000;
// Consecutive packets the decoder refuses before the stream counts as damaged beyond decoding.
constexpr int kMaxDamage = 400;
}

int CMediaReader::Open(const std::string &strPath, int nThreads, std::string *pstrWhy, const std::string &strKeyHex)
{
    const int nErr = OpenDemuxer(strPath, pstrWhy, strKeyHex);
    return nErr != KESTRA_NOERROR ? nErr : FinishOpen(nThreads, pstrWhy);
}

int CMediaReader::OpenDemuxer(const std::string &strPath, std::string *pstrWhy, const std::string &strKeyHex)
{
    return m_in.OpenDemuxer(strPath, nullptr, pstrWhy, strKeyHex);
}

int CMediaReader::FinishOpen(int nThreads, std::string *pstrWhy)
{
    const int nErr = m_in.FinishOpen(pstrWhy);
    if (nErr != KESTRA_NOERROR)
        return nErr;
    m_nThreads = std::max(1, nThreads);
    // One thread: it opens at once and gives each picture as soon as its packets are in (slice
    // threads cost their start-up at every open and gain nothing on single-slice pictures).
    if (!m_decLow.Open(m_in.VideoStream(), 1, false, true)) {
        if (pstrWhy)
            *pstrWhy = "cannot open the video decoder";
        return KESTRA_ERR_CODEC;
    }
    if (AVStream *pA = m_in.AudioStream()) {
        if (const AVCodec *pCodec = avcodec_find_decoder(pA->codecpar->codec_id)) {
            m_pAudio.reset(avcodec_alloc_context3(pCodec));
            if (!m_pAudio || avcodec_parameters_to_context(m_pAudio.get(), pA->codecpar) < 0 ||
                avcodec_open2(m_pAudio.get(), pCodec, nullptr) < 0)
                m_pAudio.reset();
            else
                m_pAudio->pkt_timebase = pA->time_base;
        }
    }
    m_pPkt = lumivue::MakePacket();
    m_pAudioFrame = lumivue::MakeFrame();
    if (!m_pPkt || !m_pAudioFrame)
        return KESTRA_ERR_MEMORY;
    m_bPtsIdentity = m_in.HasPtsIdentity();
    m_nLastGroupLen = FirstGroupLength();
    return KESTRA_NOERROR;
}

int CMediaReader::FirstGroupLength() const
{
    // A container with a table of its samples (MP4, MKV with cues) says where the keyframes are
    // before any packet is read: the first group can be cut as soon as play falls behind, long
    // before the file index is there.
    AVStream *pV = m_in.VideoStream();
    const int nEntries = avformat_index_get_entries_count(pV);
    int nFirstKey = -1;
    for (int i = 0; i < nEntries && i < 100000; ++i) {
        const AVIndexEntry *e = avformat_index_get_entry(pV, i);
        if (!e || !(e->flags & AVINDEX_KEYFRAME))
            continue;
        if (nFirstKey >= 0)
            return i - nFirstKey;
        nFirstKey = i;
    }
    return 0;
}

void CMediaReader::SetIndex(std::shared_ptr<const CFileIndex> pIndex)
{
    m_pIndex = std::move(pIndex);
    if (m_pIndex) {
        m_bPtsIdentity = m_pIndex->bPtsIdentity;
        m_overlay = COverlayTrack{};   // the index holds every cue
    }
}

void CMediaReader::SetAudioSink(std::function<void(const AVFrame *)> fn)
{
    m_fnAudio = std::move(fn);
}

int64_t CMediaReader::FrameDurationMs() const
{
    return int64_t(1000.0 / m_in.Fps() + 0.5);
}

CMediaReader::~CMediaReader()
{
    JoinWarm();
}

void CMediaReader::WarmThroughput()
{
    if (m_bWarmDone || m_bFrameOpened || !CanThroughput() || !m_pWarmPkt)
        return;
    m_bWarmDone = true;
    // The stream's parameters are read here, on the thread that reads the stream.
    if (!m_decFrame.Prepare(m_in.VideoStream(), FrameThreads()))
        return;
    const int nCopies = 2 * FrameThreads() + 4;   // every thread gets some, and the frames in flight
    m_thWarm = std::thread([this, pPkt = std::move(m_pWarmPkt), nCopies] {
        // Other ports' first pictures come first (sixteen files opened at once).
        firstpictures::WaitNone(&m_bWarmStop, kFirstPictureHold);
        if (!m_decFrame.OpenPrepared())
            return;
        m_bWarmOpened = true;
        lumivue::AvFramePtr pFrame = lumivue::MakeFrame();
        if (!pFrame)
            return;
        for (int i = 0; i < nCopies && !m_bWarmStop.load(std::memory_order_relaxed); ++i) {
            while (m_decFrame.Send(pPkt.get()) == 0 && m_decFrame.Receive(pFrame.get()) == 1)
                av_frame_unref(pFrame.get());
            while (m_decFrame.Receive(pFrame.get()) == 1)
                av_frame_unref(pFrame.get());
        }
        if (!m_bWarmStop.load(std::memory_order_relaxed)) {
            m_decFrame.Send(nullptr);
            while (m_decFrame.Receive(pFrame.get()) == 1)
                av_frame_unref(pFrame.get());
        }
        m_decFrame.Flush();
    });
}

void CMediaReader::JoinWarm()
{
    if (!m_thWarm.joinable())
        return;
    m_bWarmStop = true;
    m_thWarm.join();
    m_bFrameOpened = m_bWarmOpened.load();
    m_bFrameFailed = !m_bFrameOpened;
}

CVideoDecoder *CMediaReader::WantedDecoder()
{
    // One thread has no frame threads to win: the latency decoder is the same decoder then.
    if (!m_bWantThroughput || m_nThreads < 2 || m_bFrameFailed)
        return &m_decLow;
    JoinWarm();
    if (m_bFrameFailed)
        return &m_decLow;
    if (!m_bFrameOpened) {
        m_bFrameOpened = m_decFrame.Open(m_in.VideoStream(), FrameThreads());
        m_bFrameFailed = !m_bFrameOpened;
        if (m_bFrameFailed)
            return &m_decLow;
    }
    return &m_decFrame;
}

bool CMediaReader::GroupStandsAlone(const AVPacket *pPkt, int64_t nOrd) const
{
    if (!m_pIndex)
        return false;
    const CFileIndex &idx = *m_pIndex;
    int64_t nKeyOrd = -1;
    if (m_bPtsIdentity) {
        const int nDisp = idx.DispOfPts(pPkt->pts);
        if (nDisp >= 0)
            nKeyOrd = idx.vecOrdOfDisp[size_t(nDisp)];
    } else if (m_bOrdKnown) {
        nKeyOrd = nOrd;
    }
    if (nKeyOrd < 0 || nKeyOrd >= int64_t(idx.vecPkt.size()) || !idx.vecPkt[size_t(nKeyOrd)].bKey)
        return false;
    const int nKeyDisp = idx.vecDispOfOrd[size_t(nKeyOrd)];
    if (nKeyDisp < 0)
        return false;
    // An open group's leading pictures follow the keyframe closely in decode order and show
    // before it: they reference the group before.
    constexpr int64_t kLeadingWindow = 32;
    for (int64_t j = nKeyOrd + 1; j < std::min<int64_t>(int64_t(idx.vecPkt.size()), nKeyOrd + kLeadingWindow); ++j) {
        if (idx.vecPkt[size_t(j)].bKey)
            break;
        const int nDisp = idx.vecDispOfOrd[size_t(j)];
        if (nDisp >= 0 && nDisp < nKeyDisp)
            return false;
    }
    return true;
}

bool CMediaReader::AdoptFirstPicture(FirstPictureResult &&res, VideoFrame *pOut)
{
    const AVFrame *f = res.pFrame.get();
    const AVCodecParameters *pPar = m_in.VideoStream()->codecpar;
    if (m_bReadAny || m_nOutCount != 0 || !f || res.nStream != m_in.VideoIndex() ||
        res.nFirstPts == AV_NOPTS_VALUE || f->pts != res.nFirstPts || !f->key_frame || f->width != pPar->width ||
        f->height != pPar->height || f->format != pPar->format || res.nReorder < pPar->video_delay)
        return false;
    pOut->pFrame = std::move(res.pFrame);
    // Where frames are known by their ordinal, the first packet's tag: the reader's own decode
    // of that packet carries it, and is left out by it.
    if (!m_bPtsIdentity)
        pOut->pFrame->pts = pOut->pFrame->best_effort_timestamp = kOrdBase + 0;
    CarryWatermark(pOut->pFrame.get());
    Identify(pOut);
    ++m_nOutCount;
    m_nAdoptedPts = pOut->pFrame->pts;
    m_nLastOutTs = m_nAdoptedPts;
    m_nLastOutDisp = pOut->nDisp;
    m_nLastOutMs = pOut->nTimeMs;
    return true;
}

bool CMediaReader::TakeOut(lumivue::AvFramePtr &pFrame, VideoFrame *pOut)
{
    CarryWatermark(pFrame.get());
    if (pFrame->pts != AV_NOPTS_VALUE && pFrame->pts == m_nGroupKeyTs)
        m_bGroupKeyOut = true;
    const bool bAgain = m_nAdoptedPts != AV_NOPTS_VALUE && pFrame->pts == m_nAdoptedPts;
    m_nAdoptedPts = AV_NOPTS_VALUE;   // only the decoder's first picture can be the adopted one
    if (bAgain) {
        av_frame_unref(pFrame.get());
        return false;
    }
    // Counted before it may be left out: before the index, frame numbers count the frames out.
    pOut->pFrame = std::move(pFrame);
    Identify(pOut);
    ++m_nOutCount;
    if (m_nCatchUpTs != AV_NOPTS_VALUE && GivenBefore(pOut->pFrame.get())) {
        pFrame = std::move(pOut->pFrame);
        av_frame_unref(pFrame.get());
        return false;
    }
    m_nLastOutTs = pOut->pFrame->pts;
    m_nLastOutDisp = pOut->nDisp;
    m_nLastOutMs = pOut->nTimeMs;
    return true;
}

bool CMediaReader::GivenBefore(const AVFrame *pFrame)
{
    if (pFrame->pts == m_nCatchUpTs) {
        m_nCatchUpTs = AV_NOPTS_VALUE;   // the frame given last: the next one is new
        m_bSwitched = true;
        return true;
    }
    // Frames come out in display order: one shown after the frame given last means that frame
    // did not come again (damage), and so is new. Ordinal tags are in decode order instead, and
    // tell nothing of it; there, a catch-up that runs far past the packets read before it ends.
    const bool bPast = m_bPtsIdentity ? pFrame->pts != AV_NOPTS_VALUE && pFrame->pts > m_nCatchUpTs
                                      : m_nCatchUpRead > m_nCatchUpPkts + FrameThreads() + 16;
    if (bPast) {
        m_nCatchUpTs = AV_NOPTS_VALUE;
        m_bSwitched = true;
        return false;
    }
    return true;
}

bool CMediaReader::SwitchEarly()
{
    if (!m_bWantThroughput || m_pDec != &m_decLow || m_pDrain || !CanThroughput() || m_nCatchUpTs != AV_NOPTS_VALUE ||
        !m_bGroupKeyOut || m_nGroupPkts <= 0 || m_nGroupPkts > kEarlySwitchPackets || m_nLastOutTs == AV_NOPTS_VALUE ||
        m_bEof || m_bDrained || m_bCut || m_nCutAfter >= 0 || m_nSkipBefore >= 0 || m_bGroupCut || m_bCutAsked ||
        m_nEffectiveSkip >= tuning::kKeyOnly)
        return false;
    int nKeyOrd = -1;
    if (m_nGroupKeyOrd >= 0) {
        nKeyOrd = int(m_nGroupKeyOrd);
    } else if (m_pIndex && m_bPtsIdentity) {
        const int nDisp = m_pIndex->DispOfPts(m_nGroupKeyTs);
        if (nDisp >= 0)
            nKeyOrd = m_pIndex->vecOrdOfDisp[size_t(nDisp)];
    }
    // Back to a keyframe other than the file's first needs the index.
    if (nKeyOrd < 0 || (nKeyOrd > 0 && !m_pIndex))
        return false;
    // The pictures the latency decoder holds back for its reordering are decoded already (one
    // thread decodes as packets go in): they go out first, and cover part of the new decoder's
    // start, as long as each is the frame right after the one before. Drained, the decoder gives
    // out what it holds however far apart (the B-frames between two references it has not read
    // yet are missing); from the first such gap on, the new decoder gives the frames instead.
    // Frames known by their ordinal tag alone tell no order before the index: none is kept.
    std::deque<VideoFrame> dqHeld;
    int64_t nLast = m_nLastOutTs;
    int nLastDisp = m_nLastOutDisp;
    int64_t nLastMs = m_nLastOutMs;
    const int64_t nDur = FrameDurationMs();
    bool bInOrder = m_pIndex || m_bPtsIdentity;
    m_decLow.Send(nullptr);
    for (;;) {
        lumivue::AvFramePtr pFrame = lumivue::MakeFrame();
        if (!pFrame || m_decLow.Receive(pFrame.get()) != 1)
            break;
        const bool bAgain = m_nAdoptedPts != AV_NOPTS_VALUE && pFrame->pts == m_nAdoptedPts;
        m_nAdoptedPts = AV_NOPTS_VALUE;
        if (bAgain || !bInOrder)
            continue;
        CarryWatermark(pFrame.get());
        VideoFrame f;
        f.pFrame = std::move(pFrame);
        Identify(&f);
        bInOrder = m_pIndex ? f.bExact && f.nDisp == nLastDisp + 1
                            : std::llabs(f.nTimeMs - nLastMs - nDur) <= nDur / 2;
        if (!bInOrder)
            continue;
        ++m_nOutCount;
        nLast = f.pFrame->pts;
        nLastDisp = f.nDisp;
        nLastMs = f.nTimeMs;
        dqHeld.push_back(std::move(f));
    }
    const int nPkts = m_nGroupPkts;
    const int nOutCount = m_nOutCount;
    const int64_t nLastAudio = m_nLastAudioTs;
    if (!(nKeyOrd == 0 ? Rewind() : SeekKey(nKeyOrd))) {
        // Read on from where the demuxer is (a file that does not seek): what was held goes out.
        m_dqHeld = std::move(dqHeld);
        m_nOutCount = nOutCount;
        return false;
    }
    m_dqHeld = std::move(dqHeld);
    m_nCatchUpTs = nLast;
    m_nCatchUpPkts = nPkts;
    m_nCatchUpRead = 0;
    m_nLastAudioTs = nLastAudio;
    return true;
}

void CMediaReader::Reset()
{
    m_bReadAny = true;
    m_nAdoptedPts = AV_NOPTS_VALUE;
    if (m_pDrain) {
        m_pDrain->Flush();
        m_pDrain = nullptr;
    }
    m_pDec->Flush();
    m_pDec = WantedDecoder();
    if (m_pAudio)
        avcodec_flush_buffers(m_pAudio.get());
    av_packet_unref(m_pPkt.get());
    m_bPending = false;
    m_nEffectiveSkip = 0;
    m_nGroupPkts = -1;
    m_bGroupCut = m_bCutAsked = false;
    m_bEof = m_bDrained = false;
    m_bCut = false;
    m_nDamage = 0;
    m_bWatermark = false;
    m_nGroupKeyTs = AV_NOPTS_VALUE;
    m_nGroupKeyOrd = -1;
    m_bGroupKeyOut = false;
    m_nLastOutTs = AV_NOPTS_VALUE;
    m_nCatchUpTs = AV_NOPTS_VALUE;
    m_nCatchUpPkts = m_nCatchUpRead = 0;
    m_dqHeld.clear();
    m_bSwitched = false;
}

bool CMediaReader::Rewind()
{
    int n;
    if (m_in.SeeksByByte())
        n = av_seek_frame(m_in.Fmt(), -1, 0, AVSEEK_FLAG_BYTE);
    else
        n = av_seek_frame(m_in.Fmt(), m_in.VideoIndex(), INT64_MIN / 2, AVSEEK_FLAG_BACKWARD);
    if (n < 0)
        n = avformat_seek_file(m_in.Fmt(), -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE);
    Reset();
    m_bOrdKnown = true;
    m_nNextOrd = 0;
    m_nOutCount = 0;
    m_bWaitKey = false;
    m_nSeekKeyOrd = -1;
    return n >= 0;
}

bool CMediaReader::SeekKey(int nKeyOrd)
{
    if (!m_pIndex || nKeyOrd < 0 || size_t(nKeyOrd) >= m_pIndex->vecPkt.size())
        return false;
    return SeekToKey(nKeyOrd, m_pIndex->vecPkt[size_t(nKeyOrd)]);
}

bool CMediaReader::SeekLastKeyRead()
{
    if (m_bPtsIdentity || m_nKeyReadOrd < 0)
        return false;
    const IndexPacket e = m_keyRead;
    return SeekToKey(int(m_nKeyReadOrd), e);
}

bool CMediaReader::SeekToKey(int nKeyOrd, const IndexPacket &e)
{
    if (nKeyOrd == 0)
        return Rewind();
    int n = -1;
    if (m_in.SeeksByByte() && e.nPos >= 0) {
        n = av_seek_frame(m_in.Fmt(), -1, e.nPos, AVSEEK_FLAG_BYTE);
    } else {
        const int64_t nTs = e.nDts != AV_NOPTS_VALUE ? e.nDts : e.nPts;
        if (nTs != AV_NOPTS_VALUE)
            n = av_seek_frame(m_in.Fmt(), m_in.VideoIndex(), nTs, AVSEEK_FLAG_BACKWARD);
    }
    if (n < 0) {
        // Read from the start and skip to the keyframe by counting packets.
        Rewind();
        m_nSeekKeyOrd = nKeyOrd;
        m_bWaitKey = false;
        return true;
    }
    Reset();
    m_bWaitKey = true;
    m_nSeekKeyOrd = nKeyOrd;
    m_seekKey = e;
    m_nSeekKeyOcc = 0;
    m_bOrdKnown = false;
    return true;
}

bool CMediaReader::SeekTimeApprox(int64_t nMs)
{
    const AVStream *pV = m_in.VideoStream();
    const int64_t nTs = m_in.StartPts() + av_rescale_q(nMs, AVRational{1, 1000}, pV->time_base);
    int n = av_seek_frame(m_in.Fmt(), m_in.VideoIndex(), nTs, AVSEEK_FLAG_BACKWARD);
    if (n < 0 && nMs <= 0)
        return Rewind();
    if (n < 0)
        return false;
    Reset();
    m_bWaitKey = true;
    m_nSeekKeyOrd = -1;
    m_bOrdKnown = false;
    return true;
}

bool CMediaReader::MatchesSeekKey(const AVPacket *pPkt)
{
    if (!(pPkt->flags & AV_PKT_FLAG_KEY))
        return false;
    if (m_nSeekKeyOrd < 0)
        return true;
    const IndexPacket &e = m_seekKey;
    if (e.nPos >= 0)
        return pPkt->pos == e.nPos && m_nSeekKeyOcc++ == e.nPosOcc;
    return pPkt->pts == e.nPts && pPkt->dts == e.nDts;
}

int CMediaReader::ReadPacket()
{
    int nWait = 0;
    for (;;) {
        if (m_bPending) {
            // A packet prepared for the decoder, or one it could not take yet.
            const int nSent = m_pDec->Send(m_pPkt.get());
            if (nSent == 0)
                return 1;
            m_bPending = false;
            av_packet_unref(m_pPkt.get());
            m_nDamage = nSent < 0 ? m_nDamage + 1 : 0;
            if (m_nDamage > kMaxDamage)
                return -1;
            return 1;
        }
        if (m_bEof || m_bCut)
            return 0;
        const int nRead = av_read_frame(m_in.Fmt(), m_pPkt.get());
        m_bReadAny = true;
        if (nRead == AVERROR(EAGAIN))
            continue;
        if (nRead < 0) {
            // End of file, or damage the demuxer cannot read past: play up to it.
            av_packet_unref(m_pPkt.get());
            if (m_bWaitKey && m_nSeekKeyOrd > 0) {
                const int nKey = m_nSeekKeyOrd;
                Rewind();
                m_nSeekKeyOrd = nKey;
                continue;
            }
            m_bEof = true;
            return 0;
        }
        AVPacket *p = m_pPkt.get();
        // Catching up after an early switch, the sound read again was heard already.
        const bool bHeard = m_nCatchUpTs != AV_NOPTS_VALUE && m_nLastAudioTs != AV_NOPTS_VALUE &&
                            (p->pts == AV_NOPTS_VALUE || p->pts <= m_nLastAudioTs);
        if (p->stream_index == m_in.AudioIndex() && m_pAudio && m_fnAudio && !m_bWaitKey && !bHeard) {
            if (p->pts != AV_NOPTS_VALUE)
                m_nLastAudioTs = p->pts;
            if (avcodec_send_packet(m_pAudio.get(), p) >= 0)
                while (avcodec_receive_frame(m_pAudio.get(), m_pAudioFrame.get()) >= 0) {
                    m_fnAudio(m_pAudioFrame.get());
                    av_frame_unref(m_pAudioFrame.get());
                }
        }
        if (!m_pIndex && m_in.OverlayStream() && p->stream_index == m_in.OverlayStream()->index)
            AddOverlaySample(m_in, p, &m_overlay);
        if (p->stream_index != m_in.VideoIndex()) {
            av_packet_unref(p);
            continue;
        }
        if (m_bWaitKey) {
            if (!MatchesSeekKey(p)) {
                av_packet_unref(p);
                if (++nWait > kMaxSeekWait && m_nSeekKeyOrd > 0) {
                    const int nKey = m_nSeekKeyOrd;
                    Rewind();
                    m_nSeekKeyOrd = nKey;
                }
                continue;
            }
            m_bWaitKey = false;
            if (m_nSeekKeyOrd >= 0) {
                m_nNextOrd = m_nSeekKeyOrd;
                m_bOrdKnown = true;
                NumberFromKey(m_nSeekKeyOrd);
            }
            m_nSeekKeyOrd = -1;
        }
        const int64_t nOrd = m_nNextOrd++;
        if (m_nSeekKeyOrd > 0) {
            // After a fallback rewind: count up to the keyframe without decoding.
            if (nOrd < m_nSeekKeyOrd) {
                av_packet_unref(p);
                continue;
            }
            NumberFromKey(m_nSeekKeyOrd);
            m_nSeekKeyOrd = -1;
        }
        if (!m_bPtsIdentity && m_bOrdKnown && (p->flags & AV_PKT_FLAG_KEY)) {
            const int nOcc = m_nKeyReadOrd >= 0 && p->pos >= 0 && p->pos == m_keyRead.nPos ? m_keyRead.nPosOcc + 1 : 0;
            m_keyRead = IndexPacket{p->pos, p->pts, p->dts, true, nOcc, false};
            m_nKeyReadOrd = nOrd;
        }
        if (!m_bPtsIdentity) {
            if (m_bOrdKnown)
                p->pts = p->dts = kOrdBase + nOrd;
            else
                p->pts = p->dts = AV_NOPTS_VALUE;
        }
        const bool bKey = (p->flags & AV_PKT_FLAG_KEY) != 0;
        if (bKey && !m_bWarmDone && !m_pWarmPkt && CanThroughput()) {
            m_pWarmPkt = lumivue::MakePacket();
            if (m_pWarmPkt && av_packet_ref(m_pWarmPkt.get(), p) < 0)
                m_pWarmPkt.reset();
        }
        m_nEffectiveSkip = m_nSkipLevel;
        // After an early switch the packets read before it are decoded whole again: the frame
        // given last is among them, and catching up ends when it comes out.
        const bool bCatchUp = m_nCatchUpTs != AV_NOPTS_VALUE && m_nCatchUpRead++ < m_nCatchUpPkts;
        if (bCatchUp)
            m_nEffectiveSkip = 0;
        int nDisp = -1;
        if ((m_nSkipBefore >= 0 || m_nCutAfter >= 0 || m_nEffectiveSkip > 0 || bKey) && m_pIndex) {
            if (m_bPtsIdentity)
                nDisp = m_pIndex->DispOfPts(p->pts);
            else if (m_bOrdKnown && nOrd < int64_t(m_pIndex->vecDispOfOrd.size()))
                nDisp = m_pIndex->vecDispOfOrd[size_t(nOrd)];
        }
        if (bKey) {
            if (m_nGroupPkts > 0)
                m_nLastGroupLen = m_nGroupPkts;
            m_nGroupPkts = 0;
            m_nGroupLen = nDisp >= 0 ? m_pIndex->GopLength(nDisp) : m_nLastGroupLen;
            m_nGroupKeyTs = p->pts;
            m_nGroupKeyOrd = m_bOrdKnown ? nOrd : -1;
            m_bGroupKeyOut = false;
            m_bGroupCut = false;
            m_bCutAsked = false;
        }
        const int nInGroup = m_nGroupPkts >= 0 ? m_nGroupPkts++ : -1;
        // Play ends on the last frame however far behind it is: the last group is never cut (its
        // keyframe was decoded, so its references are whole), and the last frame itself is never
        // skipped.
        const int nLast = m_pIndex ? m_pIndex->TotalFrames() - 1 : -1;
        const bool bLastFrame = nDisp >= 0 && nDisp == nLast;
        const bool bLastGroup = nDisp >= 0 && nDisp >= m_pIndex->KeyFrameAtOrBefore(nLast);
        if (bLastGroup)
            m_nEffectiveSkip = std::min(m_nEffectiveSkip, 2);
        // The reference frames of a group from its first one left out on: nothing after it in the
        // group would decode right. A group read since a reposition, not from its keyframe, is
        // not cut (its start is not known).
        if (!bKey && !bCatchUp && !m_bGroupCut && !bLastGroup && (m_bCutAsked || m_nEffectiveSkip >= tuning::kKeyOnly ||
                                                     (m_nEffectiveSkip >= 3 && nInGroup >= 0 && m_nGroupLen > 0 &&
                                                      4 * nInGroup >= (tuning::kKeyOnly - m_nEffectiveSkip) * m_nGroupLen))) {
            m_bGroupCut = true;
            if (!m_pDrain) {
                // Nothing more of the group goes in: the pictures the decoder holds back for its
                // reordering come out now, not after the next keyframe or two (keyframes only
                // otherwise read one or two groups ahead, and every level change came that late).
                av_packet_unref(p);
                m_pDrain = m_pDec;
                m_pDrain->Send(nullptr);
                return 1;
            }
        }
        if (m_bGroupCut)
            m_nEffectiveSkip = tuning::kKeyOnly;
        // Keyframes only decodes nothing of a group but its keyframe: any decoder may take it.
        if (bKey && !m_pDrain && (m_bWantThroughput != Throughput()) &&
            (m_nEffectiveSkip >= tuning::kKeyOnly || GroupStandsAlone(p, nOrd))) {
            CVideoDecoder *pNext = WantedDecoder();
            if (pNext != m_pDec) {
                // The pictures still inside the old decoder all show before this group.
                m_pDrain = m_pDec;
                m_pDrain->Send(nullptr);
                m_pDec = pNext;
            }
        }
        if (m_nEffectiveSkip >= tuning::kKeyOnly && !bKey) {
            av_packet_unref(p);
            continue;
        }
        if (nDisp >= 0 && nDisp == m_nCutAfter)
            m_bCut = true;
        if (bLastFrame || bCatchUp) {
            m_pDec->SetDiscard(AVDISCARD_DEFAULT);
        } else if (m_nEffectiveSkip >= 2) {
            m_pDec->SetDiscard(AVDISCARD_NONREF);
        } else if (m_nEffectiveSkip == 1) {
            m_bSkipToggle = !m_bSkipToggle;
            m_pDec->SetDiscard(m_bSkipToggle ? AVDISCARD_NONREF : AVDISCARD_DEFAULT);
        } else if (m_nSkipBefore >= 0 && m_pIndex) {
            m_pDec->SetDiscard(nDisp >= 0 && nDisp < m_nSkipBefore ? AVDISCARD_NONREF : AVDISCARD_DEFAULT);
        } else {
            m_pDec->SetDiscard(AVDISCARD_DEFAULT);
        }
        m_bPending = true;   // sent on the next turn of the loop
    }
}

void CMediaReader::Identify(VideoFrame *pOut) const
{
    const AVFrame *f = pOut->pFrame.get();
    const int64_t nDur = FrameDurationMs();
    pOut->bExact = false;
    int64_t nTs = f->pts;
    if (nTs != AV_NOPTS_VALUE && nTs >= kOrdBase) {
        const int64_t nOrd = nTs - kOrdBase;
        if (m_pIndex) {
            if (nOrd < int64_t(m_pIndex->vecDispOfOrd.size()) && m_pIndex->vecDispOfOrd[size_t(nOrd)] >= 0) {
                pOut->nDisp = m_pIndex->vecDispOfOrd[size_t(nOrd)];
                pOut->nTimeMs = m_pIndex->vecTimeMs[size_t(pOut->nDisp)];
                pOut->bExact = true;
            } else {
                pOut->nDisp = -1;
            }
            return;
        }
        pOut->nDisp = m_nOutCount;
        pOut->nTimeMs = int64_t(m_nOutCount) * nDur;
        return;
    }
    if (nTs == AV_NOPTS_VALUE)
        nTs = f->best_effort_timestamp;
    if (m_pIndex && m_pIndex->bPtsIdentity && nTs != AV_NOPTS_VALUE) {
        const int nDisp = m_pIndex->DispOfPts(nTs);
        if (nDisp >= 0) {
            pOut->nDisp = nDisp;
            pOut->nTimeMs = m_pIndex->vecTimeMs[size_t(nDisp)];
            pOut->bExact = true;
            return;
        }
    }
    pOut->nTimeMs = nTs != AV_NOPTS_VALUE ? m_in.PtsToMs(nTs) : int64_t(m_nOutCount) * nDur;
    if (pOut->nTimeMs < 0)
        pOut->nTimeMs = 0;
    pOut->nDisp = int(std::llround(double(pOut->nTimeMs) * m_in.Fps() / 1000.0));
}

bool FrameWatermark(const AVFrame *pFrame, lumivue::WatermarkRecord *pOut)
{
    for (int i = 0; i < pFrame->nb_side_data; ++i) {
        const AVFrameSideData *sd = pFrame->side_data[i];
        if (sd->type == AV_FRAME_DATA_SEI_UNREGISTERED && lumivue::ParseWatermarkPayload(sd->data, sd->size, pOut))
            return true;
    }
    return false;
}

void CMediaReader::CarryWatermark(AVFrame *pFrame)
{
    lumivue::WatermarkRecord rec;
    if (FrameWatermark(pFrame, &rec)) {
        m_stWatermark = rec;
        m_bWatermark = true;
        return;
    }
    if (!m_bWatermark)
        return;
    // Stored on the frame itself, so the record travels with it into the reverse cache.
    const auto aPayload = lumivue::WriteWatermarkPayload(m_stWatermark);
    if (AVFrameSideData *sd = av_frame_new_side_data(pFrame, AV_FRAME_DATA_SEI_UNREGISTERED, aPayload.size()))
        std::copy(aPayload.begin(), aPayload.end(), sd->data);
}

int CMediaReader::Next(VideoFrame *pOut)
{
    if (m_dqHeld.empty())
        SwitchEarly();
    if (!m_dqHeld.empty()) {
        *pOut = std::move(m_dqHeld.front());
        m_dqHeld.pop_front();
        m_nLastOutTs = pOut->pFrame->pts;
        m_nLastOutDisp = pOut->nDisp;
        m_nLastOutMs = pOut->nTimeMs;
        return 1;
    }
    lumivue::AvFramePtr pFrame = lumivue::MakeFrame();
    if (!pFrame)
        return -1;
    for (;;) {
        if (m_pDrain) {
            if (m_pDrain->Receive(pFrame.get()) == 1) {
                if (TakeOut(pFrame, pOut))
                    return 1;
                continue;
            }
            m_pDrain->Flush();
            m_pDrain = nullptr;
        }
        const int nRecv = m_pDec->Receive(pFrame.get());
        if (nRecv == 1) {
            if (TakeOut(pFrame, pOut))
                return 1;
            continue;
        }
        if (m_bDrained)
            return 0;
        if (m_pBreak && m_pBreak->load(std::memory_order_relaxed))
            return -2;
        const int nPkt = ReadPacket();
        if (nPkt < 0)
            return -1;
        if (nPkt == 0) {
            m_pDec->Send(nullptr);
            m_bDrained = true;
        }
    }
}

} // namespace kestra
