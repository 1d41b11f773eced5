#include "engine/playback/src/StreamPlayer.h"

#include "engine/playback/src/MediaInput.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cmath>

namespace kestra {

namespace {
// Bounds of the stream buffer whatever size the caller asks for.
constexpr size_t kMinBuffer = size_t(64) << 10;
constexpr size_t kMaxBuffer = size_t(64) << 20;
// A step of the timestamps (a restarted or damaged stream) beyond which pacing starts anew.
constexpr int64_t kJumpBackMs = 1000;
constexpr int64_t kJumpAheadMs = 3000;
// Bytes the demuxer may read to find the stream's map, time it may probe a program stream for
// its video, and video bytes without any picture before the stream gives up (more than a whole
// group of pictures of a 1080p camera at 8 Mbit/s with 10 s groups).
constexpr int64_t kMaxOpenBytes = int64_t(32) << 20;
constexpr int64_t kMaxAnalyzeUs = 15000000;
constexpr int64_t kMaxBytesNoPicture = int64_t(48) << 20;

// The video codec a recorder header names, as far as it names one.
AVCodecID HeaderVideoCodec(uint16_t nFormat)
{
    switch (nFormat) {
    case lumivue::RecVideoH264: return AV_CODEC_ID_H264;
    case lumivue::RecVideoH265: return AV_CODEC_ID_HEVC;
    case lumivue::RecVideoMpeg4: return AV_CODEC_ID_MPEG4;
    case lumivue::RecVideoMpeg2: return AV_CODEC_ID_MPEG2VIDEO;
    case lumivue::RecVideoMjpeg: return AV_CODEC_ID_MJPEG;
    default: return AV_CODEC_ID_NONE;
    }
}

// MPEG-TS and MPEG-PS time all their streams in 90 kHz.
constexpr AVRational kSystemTimeBase{1, 90000};

bool StreamVideoCodec(AVCodecID id)
{
    return id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC || id == AV_CODEC_ID_MPEG4 ||
           id == AV_CODEC_ID_MPEG2VIDEO || id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MJPEG;
}

// The G.711 audio a recorder header names; MPEG-TS has no stream type for it.
AVCodecID HeaderAudioCodec(uint16_t nFormat)
{
    return nFormat == 0x7111 ? AV_CODEC_ID_PCM_ALAW : nFormat == 0x7110 ? AV_CODEC_ID_PCM_MULAW : AV_CODEC_ID_NONE;
}

// MJPEG and G.711 travel in MPEG-TS as private data that the demuxer cannot name: the header
// names them, and the map lists the video first. Private streams are not probed (the demuxer
// would hold every packet behind them meanwhile).
void NameStreamsFromHeader(AVFormatContext *pFmt, const lumivue::RecorderHeader &hdr)
{
    const bool bVideo = HeaderVideoCodec(hdr.nVideoFormat) == AV_CODEC_ID_MJPEG;
    const AVCodecID eAudio = HeaderAudioCodec(hdr.nAudioFormat);
    bool bVideoNamed = !bVideo;
    for (unsigned i = 0; i < pFmt->nb_streams; ++i) {
        AVCodecParameters *pPar = pFmt->streams[i]->codecpar;
        if (pPar->codec_type == AVMEDIA_TYPE_VIDEO && pPar->codec_id != AV_CODEC_ID_NONE)
            bVideoNamed = true;
        // Unprobed private data has no codec (a probed one would be "bin_data").
        if (pPar->codec_type == AVMEDIA_TYPE_VIDEO || pPar->codec_type == AVMEDIA_TYPE_AUDIO ||
            (pPar->codec_id != AV_CODEC_ID_NONE && pPar->codec_id != AV_CODEC_ID_BIN_DATA))
            continue;
        if (!bVideoNamed) {
            pPar->codec_type = AVMEDIA_TYPE_VIDEO;
            pPar->codec_id = AV_CODEC_ID_MJPEG;
            bVideoNamed = true;
        } else if (eAudio != AV_CODEC_ID_NONE) {
            pPar->codec_type = AVMEDIA_TYPE_AUDIO;
            pPar->codec_id = eAudio;
            pPar->sample_rate = hdr.nSampleRate > 0 && hdr.nSampleRate <= 192000 ? int(hdr.nSampleRate) : 8000;
            av_channel_layout_uninit(&pPar->ch_layout);
            av_channel_layout_default(&pPar->ch_layout, hdr.nChannels > 0 && hdr.nChannels <= 8 ? hdr.nChannels : 1);
            return;
        }
    }
}
} // namespace

CStreamPlayer::CStreamPlayer(int nPort, CallbackSource fnCallbacks)
    : m_nPort(nPort), m_fnCallbacks(std::move(fnCallbacks))
{
}

CStreamPlayer::~CStreamPlayer()
{
    Close();
}

bool CStreamPlayer::OnOwnThread() const
{
    const auto id = std::this_thread::get_id();
    return id == m_idDemux.load() || id == m_idRead.load() || id == m_idPresent.load();
}

int CStreamPlayer::Open(const uint8_t *pHeader, size_t nLen, size_t nBufSize)
{
    if (!lumivue::ParseRecorderHeader(pHeader, nLen, &m_hdr))
        return KESTRA_ERR_FORMAT;
    if (m_hdr.nSystemFormat != lumivue::RecSystemTs && m_hdr.nSystemFormat != lumivue::RecSystemPs)
        return KESTRA_ERR_FORMAT;
    m_pBuffer = std::make_unique<CStreamBuffer>(std::clamp(nBufSize, kMinBuffer, kMaxBuffer));
    m_thDemux = std::thread(&CStreamPlayer::DemuxMain, this);
    m_idDemux = m_thDemux.get_id();
    m_thRead = std::thread(&CStreamPlayer::ReadMain, this);
    m_idRead = m_thRead.get_id();
    m_thPresent = std::thread(&CStreamPlayer::PresentMain, this);
    m_idPresent = m_thPresent.get_id();
    return KESTRA_NOERROR;
}

int CStreamPlayer::Input(const uint8_t *pBuf, size_t nSize)
{
    if (!pBuf || nSize == 0)
        return KESTRA_ERR_PARAM;
    return m_pBuffer->Write(pBuf, nSize) ? KESTRA_NOERROR : KESTRA_ERR_BUF_SMALL;
}

void CStreamPlayer::Close()
{
    {
        lumivue::CMutexLock lock(m_mtx);
        m_bKill = true;
        Touch();
        m_cvAck.notify_all();
    }
    m_bCancel = true;
    if (m_pBuffer)
        m_pBuffer->Close();
    if (m_thDemux.joinable())
        m_thDemux.join();
    if (m_thRead.joinable())
        m_thRead.join();
    if (m_thPresent.joinable())
        m_thPresent.join();
    m_idDemux = std::thread::id();
    m_idRead = std::thread::id();
    m_idPresent = std::thread::id();
    if (m_pFmt)
        avformat_close_input(&m_pFmt);
    lumivue::FreeAvio(&m_pAvio);
    m_sound.Close();
    m_cur.reset();
    {
        // The threads are joined, but a Stop of the program's under way on another thread (it
        // found the player before the table let it go) clears them too.
        lumivue::CMutexLock lock(m_mtx);
        m_dqFrames.clear();
        m_backlog.Clear();
    }
    sws_freeContext(m_pYv12Sws);
    m_pYv12Sws = nullptr;
    sws_freeContext(m_pDecSws);
    m_pDecSws = nullptr;
    lumivue::CMutexLock lock(m_mtxPic);
    m_pShown.reset();
}

// ---- commands (any thread)

int CStreamPlayer::Play(KESTRA_RENDER_SINK *pSink)
{
    lumivue::CMutexLock lock(m_mtx);
    m_pSink = pSink;
    m_eRun = Run::Playing;
    Touch();
    return KESTRA_NOERROR;
}

int CStreamPlayer::Pause(bool bPause)
{
    lumivue::CMutexLock lock(m_mtx);
    return PauseLocked(bPause);
}

int CStreamPlayer::Stop()
{
    lumivue::CMutexLock lock(m_mtx);
    m_eRun = Run::Stopped;
    m_set.nRotate = -1;
    m_set.bRegion = false;
    m_dqFrames.clear();
    // The packets read so far go now, not when the demux thread takes the flush: on a busy machine
    // that comes after the next stream's bytes were fed, played and read, and would drop them.
    m_backlog.Clear();
    ++m_nInputGen;
    m_bFlushDemux = true;
    m_pBuffer->Clear();
    const uint64_t nTicket = ++m_nStopReq;
    m_nSerial.fetch_add(1);
    Touch();
    if (OnOwnThread())
        return KESTRA_NOERROR;   // from a callback: acted on when it returns
    m_cvAck.wait(lock.Native(), [&]() REQUIRES(m_mtx) { return (m_nStopDone >= nTicket && !m_bDecInCallback) || m_bKill; });
    return KESTRA_NOERROR;
}

int CStreamPlayer::GetSystemTime(KESTRA_SYSTEM_TIME *pst)
{
    lumivue::CMutexLock lock(m_mtx);
    const int64_t nStart = m_hdr.bHasMark ? m_hdr.nWallClockStartMs : 0;
    *pst = LocalSystemTime(nStart + m_nShownMs);
    return KESTRA_NOERROR;
}

// ---- demux thread

void CStreamPlayer::OpenDecoderAhead()
{
    // Opening a decoder starts its threads: done while the stream's first bytes are still on
    // their way, it no longer stands between the first keyframe and its picture.
    const AVCodecID eCodec = HeaderVideoCodec(m_hdr.nVideoFormat);
    if (eCodec == AV_CODEC_ID_NONE)
        return;
    AVFormatContext *pTmp = avformat_alloc_context();
    AVStream *pStream = pTmp ? avformat_new_stream(pTmp, nullptr) : nullptr;
    if (pStream) {
        pStream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        pStream->codecpar->codec_id = eCodec;
        pStream->time_base = kSystemTimeBase;
        if (m_dec.Open(pStream, DecoderThreadsFor(4), false, true))
            m_eReadyCodec = eCodec;
    }
    avformat_free_context(pTmp);
}

int CStreamPlayer::OpenInput()
{
    OpenDecoderAhead();
    m_pAvio = lumivue::MakeAvio(m_pBuffer.get(), &m_bCancel);
    m_pFmt = avformat_alloc_context();
    if (!m_pAvio || !m_pFmt)
        return KESTRA_ERR_MEMORY;
    m_pFmt->pb = m_pAvio;
    m_pFmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The MPEG-TS demuxer stops reading at the first program map: the bound only matters for
    // bytes that never become a stream.
    m_pFmt->probesize = kMaxOpenBytes;
    m_pFmt->max_analyze_duration = kMaxAnalyzeUs;
    // The stream client writes one access unit per PES packet with its times: the demuxer's
    // parser would only hold each one back until the next arrives (a frame of delay).
    if (m_hdr.nSystemFormat == lumivue::RecSystemTs)
        m_pFmt->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    const AVInputFormat *pFormat = av_find_input_format(m_hdr.nSystemFormat == lumivue::RecSystemTs ? "mpegts" : "mpeg");
    AVDictionary *pOpts = nullptr;
    av_dict_set(&pOpts, "format_whitelist", "mpegts,mpeg", 0);
    const bool bNamedByHeader = m_hdr.nSystemFormat == lumivue::RecSystemTs &&
                                (HeaderVideoCodec(m_hdr.nVideoFormat) == AV_CODEC_ID_MJPEG ||
                                 HeaderAudioCodec(m_hdr.nAudioFormat) != AV_CODEC_ID_NONE);
    if (bNamedByHeader)
        m_pFmt->max_probe_packets = 0;
    const int nOpen = avformat_open_input(&m_pFmt, "stream", pFormat, &pOpts);
    av_dict_free(&pOpts);
    if (nOpen < 0) {
        m_pFmt = nullptr;
        return m_bCancel.load() ? -1 : KESTRA_ERR_FORMAT;
    }
    if (bNamedByHeader)
        NameStreamsFromHeader(m_pFmt, m_hdr);
    m_nVideo = av_find_best_stream(m_pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_nVideo < 0) {
        // MPEG-PS (and a TS whose map has not come yet) make their streams as packets arrive:
        // probe until a video stream shows, as long as a camera's group of pictures lasts. A
        // TS with its map goes straight to decoding: the picture's size comes with the first
        // keyframe, and waiting here for it would only hold the first picture back.
        std::vector<AVDictionary *> vecStreamOpts(m_pFmt->nb_streams, nullptr);
        for (auto &p : vecStreamOpts) {
            av_dict_set_int(&p, "max_pixels", kMaxPixels, 0);
            av_dict_set(&p, "threads", "1", 0);
        }
        avformat_find_stream_info(m_pFmt, vecStreamOpts.empty() ? nullptr : vecStreamOpts.data());
        for (auto &p : vecStreamOpts)
            av_dict_free(&p);
        if (m_bCancel.load())
            return -1;
        m_nVideo = av_find_best_stream(m_pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    }
    if (m_nVideo < 0)
        return KESTRA_ERR_CODEC;
    AVStream *pV = m_pFmt->streams[m_nVideo];
    const int nW = pV->codecpar->width, nH = pV->codecpar->height;
    if (!StreamVideoCodec(pV->codecpar->codec_id))
        return KESTRA_ERR_CODEC;
    if (nW < 0 || nH < 0 || nW > kMaxDimension || nH > kMaxDimension || int64_t(nW) * nH > kMaxPixels)
        return KESTRA_ERR_DIMENSION;
    // The decoder opened ahead serves when the stream is what the header said; a stream with
    // out-of-band parameters or another codec gets its own.
    const bool bReady = m_eReadyCodec == pV->codecpar->codec_id && pV->codecpar->extradata_size == 0 &&
                        av_cmp_q(pV->time_base, kSystemTimeBase) == 0;
    if (!bReady && !m_dec.Open(pV, DecoderThreadsFor(4), false, true))
        return KESTRA_ERR_CODEC;
    const AVRational fr = pV->avg_frame_rate.num > 0 ? pV->avg_frame_rate : pV->r_frame_rate;
    if (fr.num > 0 && fr.den > 0 && av_q2d(fr) >= 1.0 && av_q2d(fr) <= 240.0)
        m_nFps = int(std::lround(av_q2d(fr)));
    m_nAudio = av_find_best_stream(m_pFmt, AVMEDIA_TYPE_AUDIO, -1, m_nVideo, nullptr, 0);
    // A TS read without probing has no sample rate for AAC or MPEG audio yet, and the search above
    // passes over such streams: their frames tell the decoder.
    for (unsigned i = 0; m_nAudio < 0 && i < m_pFmt->nb_streams; ++i)
        if (m_pFmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
            avcodec_find_decoder(m_pFmt->streams[i]->codecpar->codec_id))
            m_nAudio = int(i);
    if (m_nAudio >= 0) {
        // AAC, MPEG audio and AC-3 describe themselves in every frame: no probing needed.
        const AVCodecParameters *pPar = m_pFmt->streams[m_nAudio]->codecpar;
        const AVCodec *pCodec = avcodec_find_decoder(pPar->codec_id);
        if (pCodec)
            m_pAudio.reset(avcodec_alloc_context3(pCodec));
        if (m_pAudio && (avcodec_parameters_to_context(m_pAudio.get(), pPar) < 0 || avcodec_open2(m_pAudio.get(), pCodec, nullptr) < 0))
            m_pAudio.reset();
        if (!m_pAudio)
            m_nAudio = -1;
    }
    for (unsigned i = 0; i < m_pFmt->nb_streams; ++i)
        if (int(i) != m_nVideo && int(i) != m_nAudio)
            m_pFmt->streams[i]->discard = AVDISCARD_ALL;
    return KESTRA_NOERROR;
}

void CStreamPlayer::GiveUp(int nError)
{
    const Callbacks cb = m_fnCallbacks();
    {
        lumivue::CMutexLock lock(m_mtx);
        if (m_bKill)
            return;
    }
    if (cb.fnStreamError)
        cb.fnStreamError(m_nPort, unsigned(nError), cb.pStreamErrorUser);
}

void CStreamPlayer::DemuxMain()
{
    m_idDemux = std::this_thread::get_id();
    const int nOpen = OpenInput();
    {
        lumivue::CMutexLock lock(m_mtx);
        m_eInput = nOpen == KESTRA_NOERROR ? InputState::Open : InputState::Failed;
        if (nOpen == KESTRA_NOERROR) {
            m_tbVideo = m_pFmt->streams[m_nVideo]->time_base;
            m_backlog.SetVideo(m_nVideo, m_pFmt->streams[m_nVideo]->codecpar->codec_id, m_tbVideo, m_nFps);
        }
        m_cv.notify_all();
    }
    if (nOpen != KESTRA_NOERROR) {
        if (nOpen > 0)
            GiveUp(nOpen);
        return;   // closed before any stream came, or not a stream we decode: nothing is shown
    }
    // A stream given up on is read no further: the buffer fills and input is refused.
    struct DecodeEnd
    {
        CStreamPlayer *p;
        ~DecodeEnd()
        {
            lumivue::CMutexLock lock(p->m_mtx);
            p->m_bDecodeEnded = true;
            p->m_cv.notify_all();
        }
    } end{this};
    lumivue::AvPacketPtr pPkt = lumivue::MakePacket();
    lumivue::AvFramePtr pFrame = lumivue::MakeFrame();
    if (!pPkt || !pFrame)
        return;
    bool bPlaying = false;
    for (;;) {
        bool bFlush = false, bSound = false, bPacket = false;
        uint16_t nVolume = 0;
        {
            lumivue::CMutexLock lock(m_mtx);
            m_cv.wait(lock.Native(), [&]() REQUIRES(m_mtx) {
                return m_bKill || m_bFlushDemux || (m_eRun == Run::Playing) != bPlaying ||
                       (m_eRun == Run::Playing && m_dqFrames.size() < kMaxQueued && (!m_backlog.Empty() || m_bReadEnded));
            });
            if (m_bKill)
                break;
            // Only the decoders' state is left to drop: Stop cleared the packets.
            bFlush = std::exchange(m_bFlushDemux, false);
            bPlaying = m_eRun == Run::Playing;
            bSound = m_bSound;
            nVolume = m_nVolume;
            if (!bFlush && bPlaying && m_dqFrames.size() < kMaxQueued) {
                bPacket = m_backlog.Pop(pPkt.get());
                if (!bPacket && m_bReadEnded)
                    break;   // only a close ends the buffer
                if (m_backlog.Jumps() != m_nJumpsSeen) {
                    m_nJumpsSeen = m_backlog.Jumps();
                    m_bAfterDrop = true;
                }
            }
        }
        if (bFlush) {
            m_dec.Flush();
            if (m_pAudio)
                avcodec_flush_buffers(m_pAudio.get());
            m_nFirstPts = AV_NOPTS_VALUE;
        }
        if (!bPlaying) {
            m_sound.Clear();
            continue;
        }
        if (!bPacket)
            continue;
        const Callbacks cb = m_fnCallbacks();
        if (pPkt->stream_index == m_nVideo) {
            // Until the first keyframe the decoder makes nothing of what it gets: a camera's
            // group can be 10 s long. Only a long run of video with no picture at all gives up.
            if (!m_bPictureSeen && (m_nBytesNoPicture += pPkt->size) > kMaxBytesNoPicture) {
                GiveUp(KESTRA_ERR_DECODE);
                break;
            }
            for (;;) {
                const int nSent = m_dec.Send(pPkt.get());
                while (m_dec.Receive(pFrame.get()) == 1) {
                    if (pFrame->width <= 0 || pFrame->height <= 0 || pFrame->width > kMaxDimension ||
                        pFrame->height > kMaxDimension || int64_t(pFrame->width) * pFrame->height > kMaxPixels) {
                        GiveUp(KESTRA_ERR_DIMENSION);
                        av_packet_unref(pPkt.get());
                        m_sound.Clear();
                        return;
                    }
                    m_bPictureSeen = true;
                    Decoded(pFrame.get(), cb);
                    av_frame_unref(pFrame.get());
                }
                if (nSent != 0)
                    break;
            }
        } else if (pPkt->stream_index == m_nAudio && m_pAudio) {
            if (avcodec_send_packet(m_pAudio.get(), pPkt.get()) >= 0)
                while (avcodec_receive_frame(m_pAudio.get(), pFrame.get()) >= 0) {
                    m_sound.Push(pFrame.get(), bSound, nVolume);
                    av_frame_unref(pFrame.get());
                }
        }
        av_packet_unref(pPkt.get());
    }
    m_sound.Clear();
}

void CStreamPlayer::ReadMain()
{
    m_idRead = std::this_thread::get_id();
    {
        lumivue::CMutexLock lock(m_mtx);
        m_cv.wait(lock.Native(), [&]() REQUIRES(m_mtx) { return m_bKill || m_eInput != InputState::Opening; });
        if (m_bKill || m_eInput != InputState::Open)
            return;
    }
    lumivue::AvPacketPtr pPkt = lumivue::MakePacket();
    if (!pPkt)
        return;
    // A packet whose read began before a Stop may hold the old stream's bytes: it goes, and video
    // after it waits for a keyframe as after a gap.
    bool bStoppedMeanwhile = false;
    for (;;) {
        uint64_t nGen = 0;
        {
            // Not while the port does not play: a paused live view keeps the bytes it has.
            lumivue::CMutexLock lock(m_mtx);
            m_cv.wait(lock.Native(), [&]() REQUIRES(m_mtx) { return m_bKill || m_bDecodeEnded || m_eRun == Run::Playing; });
            if (m_bKill || m_bDecodeEnded)
                break;
            nGen = m_nInputGen;
        }
        const int nRead = av_read_frame(m_pFmt, pPkt.get());
        if (nRead == AVERROR_EOF || nRead == AVERROR_EXIT || m_bCancel.load())
            break;
        if (nRead < 0)
            continue;   // damage the demuxer skipped over
        // The demuxer has consumed up to here: a gap before it may lie inside this packet.
        const bool bGap = m_pBuffer->TakeGapBefore(uint64_t(std::max<int64_t>(0, avio_tell(m_pAvio))));
        lumivue::CMutexLock lock(m_mtx);
        if (nGen != m_nInputGen) {
            bStoppedMeanwhile = true;
            av_packet_unref(pPkt.get());
            continue;
        }
        if (pPkt->stream_index != m_nVideo && pPkt->stream_index != m_nAudio) {
            av_packet_unref(pPkt.get());
            continue;
        }
        m_backlog.Push(pPkt.get(), bGap || (pPkt->stream_index == m_nVideo && std::exchange(bStoppedMeanwhile, false)));
        m_cv.notify_all();
    }
    lumivue::CMutexLock lock(m_mtx);
    m_bReadEnded = true;
    m_cv.notify_all();
}

void CStreamPlayer::Decoded(AVFrame *pFrame, const Callbacks &cb)
{
    int64_t nPts = pFrame->best_effort_timestamp;
    int64_t nMs = m_nLastMs + 1000 / std::max(1, m_nFps);
    if (nPts != AV_NOPTS_VALUE) {
        if (m_nFirstPts == AV_NOPTS_VALUE)
            m_nFirstPts = nPts;
        nMs = av_rescale_q(nPts - m_nFirstPts, m_tbVideo, AVRational{1, 1000});
    }
    m_nLastMs = nMs;
    if (cb.fnDec && PackYv12(pFrame, &m_vecDecYv12, &m_pDecSws)) {
        bool bCall = false;
        {
            lumivue::CMutexLock lock(m_mtx);
            // Not after a stop has been asked for: Stop waits for this call to end. A picture
            // decoded as a pause came in is still told: the decoder has moved past it.
            bCall = m_eRun != Run::Stopped && m_nStopReq == m_nStopDone && !m_bKill;
            m_bDecInCallback = bCall;
        }
        if (bCall) {
            KESTRA_FRAME_INFO info{pFrame->width, pFrame->height, int(nMs), KESTRA_T_YV12, m_nFps, 0};
            cb.fnDec(m_nPort, reinterpret_cast<char *>(m_vecDecYv12.data()), int(m_vecDecYv12.size()), &info, cb.pDecUser);
            lumivue::CMutexLock lock(m_mtx);
            m_bDecInCallback = false;
            m_cvAck.notify_all();
        }
    }
    Frame f{lumivue::RefFrame(pFrame), nMs, std::exchange(m_bAfterDrop, false)};
    if (!f.pFrame)
        return;
    // The first picture after the open (or a stop or pause) is due at once: shown from here,
    // it does not wait for the present thread to wake (tens of ms on a loaded machine). Only
    // when the present thread is not showing anything itself.
    std::unique_lock lockShow(m_mtxShow, std::try_to_lock);
    lumivue::CMutexLock lock(m_mtx);
    if (m_eRun == Run::Stopped || m_nStopReq != m_nStopDone)
        return;
    if (lockShow.owns_lock() && m_eRun == Run::Playing && !m_bAnchored && m_dqFrames.empty() && !m_bKill) {
        Anchor(Clock::now(), nMs);
        ShownNow(*f.pFrame, nMs);
        KESTRA_RENDER_SINK *pSink = m_pSink;
        const DisplaySettings set = m_set;
        lock.Unlock();
        Show(std::move(f), cb, set, pSink);
        return;
    }
    lockShow = {};
    m_dqFrames.push_back(std::move(f));
    m_cv.notify_all();
}

void CStreamPlayer::Anchor(Clock::time_point t, int64_t nMs)
{
    m_tAnchor = t;
    m_nAnchorMs = nMs;
    m_bAnchored = true;
}

void CStreamPlayer::ShownNow(const AVFrame &frame, int64_t nMs)
{
    m_nLastShownMs = nMs;
    m_nShownMs = nMs;
    m_nPicW = frame.width;
    m_nPicH = frame.height;
}

// ---- present thread

void CStreamPlayer::PresentMain()
{
    m_idPresent = std::this_thread::get_id();
    Run eLastRun = Run::Stopped;
    constexpr Clock::time_point kNoWake = Clock::time_point::max();
    Clock::time_point tWake = kNoWake;   // a picture falls due then
    lumivue::CMutexLock lock(m_mtx);
    for (;;) {
        auto pred = [&]() REQUIRES(m_mtx) {
            return m_bKill || m_nStopReq != m_nStopDone || m_bRepaint || m_eRun != eLastRun ||
                   (m_eRun == Run::Playing && !m_dqFrames.empty() && tWake == kNoWake);
        };
        if (tWake != kNoWake)
            m_cv.wait_until(lock.Native(), tWake, pred);
        else
            m_cv.wait(lock.Native(), pred);
        tWake = kNoWake;
        if (m_bKill)
            break;
        KESTRA_RENDER_SINK *pSink = m_pSink;
        const DisplaySettings set = m_set;
        if (m_nStopReq != m_nStopDone) {
            const uint64_t nTicket = m_nStopReq;
            eLastRun = Run::Stopped;
            m_bAnchored = false;
            m_nShownMs = 0;
            lock.Unlock();
            {
                // After a picture the demux thread may be showing: Stop returns after both.
                std::lock_guard lockShow(m_mtxShow);
                m_cur.reset();
                {
                    lumivue::CMutexLock lockPic(m_mtxPic);
                    m_pShown.reset();
                }
                int nW = 0, nH = 0;
                KESTRA_PICTURE pic;
                if (pSink && pSink->fnGetSize && pSink->fnPostFrame) {
                    pSink->fnGetSize(pSink->pUser, &nW, &nH);
                    if (m_renderer.Black(nW, nH, &pic))
                        pSink->fnPostFrame(pSink->pUser, &pic, m_nSerial.load());
                }
                lock.Lock();
            }
            m_nStopDone = nTicket;
            m_cvAck.notify_all();
            continue;
        }
        if (m_eRun != eLastRun) {
            eLastRun = m_eRun;
            m_bAnchored = false;   // resumed: pacing starts from the next picture
        }
        if (m_bRepaint) {
            m_bRepaint = false;
            lock.Unlock();
            {
                std::lock_guard lockShow(m_mtxShow);
                if (m_cur)
                    Render(m_cur->pFrame.get(), m_fnCallbacks(), set, pSink);
            }
            lock.Lock();
            continue;
        }
        if (m_eRun != Run::Playing || m_dqFrames.empty())
            continue;
        const auto tNow = Clock::now();
        // Live: a picture that is late while a later one waits is not shown, and a full queue
        // (decoding ahead of the pace: a burst after a stall) drops its older half and shows
        // the next at once. Decoded pictures go freely; the packets ahead of the decoder only
        // go up to a keyframe (CLiveBacklog).
        // The first picture after a drop is live again: shown now, not when the pictures
        // dropped before it would have been.
        if (m_bAnchored && m_dqFrames.front().bAfterDrop) {
            m_dqFrames.front().bAfterDrop = false;
            Anchor(tNow, m_dqFrames.front().nTimeMs);
        }
        while (m_bAnchored && m_dqFrames.size() > 1) {
            const int64_t nFront = m_dqFrames.front().nTimeMs;
            if (nFront < m_nLastShownMs - kJumpBackMs || nFront > m_nLastShownMs + kJumpAheadMs)
                break;
            if (m_dqFrames.size() >= kMaxQueued) {
                m_dqFrames.erase(m_dqFrames.begin(), m_dqFrames.begin() + kMaxQueued / 2);
                Anchor(tNow, m_dqFrames.front().nTimeMs);
                m_cv.notify_all();   // room for the demux thread
                break;
            }
            const auto tFrontDue = m_tAnchor + std::chrono::milliseconds(nFront - m_nAnchorMs);
            if (tFrontDue + std::chrono::milliseconds(kLateMs) >= tNow)
                break;
            m_dqFrames.pop_front();
            m_cv.notify_all();
        }
        const int64_t nMs = m_dqFrames.front().nTimeMs;
        if (!m_bAnchored || nMs < m_nLastShownMs - kJumpBackMs || nMs > m_nLastShownMs + kJumpAheadMs)
            Anchor(tNow, nMs);
        Clock::time_point tDue = m_tAnchor + std::chrono::milliseconds(nMs - m_nAnchorMs);
        if (tDue + std::chrono::milliseconds(kLateMs) < tNow) {
            // Late (the stream stalled and caught up, or decoding fell behind): keep the pace
            // from here rather than hurrying through the backlog.
            Anchor(tNow, nMs);
            tDue = tNow;
        }
        if (tDue > tNow) {
            tWake = tDue;
            continue;
        }
        Frame f = std::move(m_dqFrames.front());
        m_dqFrames.pop_front();
        m_cv.notify_all();   // room for the demux thread
        ShownNow(*f.pFrame, nMs);
        lock.Unlock();
        {
            std::lock_guard lockShow(m_mtxShow);
            Show(std::move(f), m_fnCallbacks(), set, pSink);
        }
        lock.Lock();
    }
}

void CStreamPlayer::Show(Frame &&f, const Callbacks &cb, const DisplaySettings &set, KESTRA_RENDER_SINK *pSink)
{
    m_cur = std::move(f);
    const AVFrame *pFrame = m_cur->pFrame.get();
    {
        lumivue::CMutexLock lock(m_mtxPic);
        m_pShown = lumivue::RefFrame(pFrame);
    }
    lumivue::WatermarkRecord rec;
    if (cb.fnWatermark && FrameWatermark(pFrame, &rec)) {
        auto aBytes = lumivue::WatermarkCallbackBytes(rec);
        KESTRA_WATERMARK_INFO info{aBytes.data(), int(aBytes.size()), KESTRA_WATERMARK_RECORD};
        cb.fnWatermark(m_nPort, &info, cb.pWatermarkUser);
    }
    if (cb.fnDisplay && PackYv12(pFrame, &m_vecYv12, &m_pYv12Sws)) {
        KESTRA_DISPLAY_INFO info{m_nPort, reinterpret_cast<char *>(m_vecYv12.data()), int(m_vecYv12.size()),
                                 pFrame->width, pFrame->height, int(m_cur->nTimeMs), KESTRA_T_YV12, cb.pDisplayUser};
        cb.fnDisplay(&info);
    }
    Render(pFrame, cb, set, pSink);
}

void CStreamPlayer::Render(const AVFrame *pFrame, const Callbacks &cb, const DisplaySettings &set, KESTRA_RENDER_SINK *pSink)
{
    if (!pSink || !pSink->fnGetSize || !pSink->fnPostFrame)
        return;
    int nW = 0, nH = 0;
    pSink->fnGetSize(pSink->pUser, &nW, &nH);
    KESTRA_PICTURE pic;
    if (!m_renderer.Render(pFrame, set, nW, nH, &pic))
        return;
    if (cb.fnDraw)
        cb.fnDraw(m_nPort, &pic, cb.pDrawUser);
    pSink->fnPostFrame(pSink->pUser, &pic, m_nSerial.load());
}

} // namespace kestra
