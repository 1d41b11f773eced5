#include "NetClient.h"

#include "NetUrl.h"
#include "engine/common/RecorderHeader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace netrova {

namespace {

// Demuxers a network stream may come through. Playlists (hls, dash) are left out: they open
// further URLs named by the peer.
constexpr const char *kFormatWhitelist = "rtsp,rtp,sdp,mpegts,mpegtsraw,h264,hevc,flv,matroska,webm,mpeg,m4v,mpegvideo";

// Receive buffer of UDP sockets (RTP, raw UDP): about 8 s of a 4 Mbit/s camera.
constexpr int kUdpBufferBytes = 4 << 20;
bool CarriedVideo(AVCodecID id)
{
    return id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC || id == AV_CODEC_ID_MPEG2VIDEO ||
           id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG4 || id == AV_CODEC_ID_MJPEG;
}

bool CarriedAudio(AVCodecID id)
{
    return id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_AC3 ||
           id == AV_CODEC_ID_PCM_ALAW || id == AV_CODEC_ID_PCM_MULAW;
}

// The recorder header's audio code. MPEG-TS has no stream type for G.711 (it goes out as private
// data): the header is what tells the port what the audio is.
uint16_t RecAudioCode(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_AAC: return 0x2001;
    case AV_CODEC_ID_PCM_MULAW: return 0x7110;
    case AV_CODEC_ID_PCM_ALAW: return 0x7111;
    default: return 0x2000;
    }
}

uint16_t RecVideoCode(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_H264: return lumivue::RecVideoH264;
    case AV_CODEC_ID_HEVC: return lumivue::RecVideoH265;
    case AV_CODEC_ID_MPEG4: return lumivue::RecVideoMpeg4;
    case AV_CODEC_ID_MJPEG: return lumivue::RecVideoMjpeg;   // private data in MPEG-TS, as G.711
    default: return lumivue::RecVideoMpeg2;
    }
}

// Frames of reordering assumed for H.264 and H.265 until a parameter set tells: too deep only
// moves decoding times earlier, too shallow would move the stream later (see CDecodeClock).
constexpr int kUnknownDepth = 4;

// Whether an Annex B H.264 access unit holds a sequence parameter set.
bool HasSps(const uint8_t *p, int n)
{
    for (int i = 0; i + 3 < n; ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && (p[i + 3] & 0x1F) == 7)
            return true;
    return false;
}

std::string AvErrorText(int nErr)
{
    char sz[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(nErr, sz, sizeof sz);
    return sz;
}

} // namespace

CNetClient::CNetClient(int nId, std::string strUrl) : m_nId(nId), m_strUrl(std::move(strUrl)) {}

CNetClient::~CNetClient()
{
    Close();
}

int CNetClient::SetTimeout(int nMs)
{
    if (nMs < 100 || nMs > 60000)
        return -1;
    std::lock_guard lock(m_mtx);
    m_nTimeoutMs = nMs;
    return 0;
}

int CNetClient::SetTransmitMode(int nMode, int nPort)
{
    if (nMode < NETROVA_TRANS_TCP || nMode > NETROVA_TRANS_HTTP || nPort < 0 || nPort > 65535)
        return -1;
    std::lock_guard lock(m_mtx);
    m_nMode = nMode;
    m_nPort = nPort;
    return 0;
}

int CNetClient::SetMsgCallBack(NetrovaMsgCallBack fn, void *pUser)
{
    std::lock_guard lock(m_mtx);
    if (m_bOpen)
        return -1;   // the receive thread reads them without a lock
    m_fnMsg = fn;
    m_pMsgUser = pUser;
    return 0;
}

int CNetClient::Interrupt(void *pOpaque)
{
    auto *p = static_cast<CNetClient *>(pOpaque);
    if (p->m_bAbort.load())
        return 1;
    if (Clock::now() > p->m_tDeadline.load()) {
        p->m_bTimedOut = true;
        return 1;
    }
    return 0;
}

int CNetClient::WriteTs(void *pOpaque, uint8_t *pBuf, int nSize)
{
    auto *p = static_cast<CNetClient *>(pOpaque);
    p->m_vecTs.insert(p->m_vecTs.end(), pBuf, pBuf + nSize);
    return nSize;
}

int CNetClient::MapError(int nAvErr) const
{
    if (m_bTimedOut.load() || nAvErr == AVERROR(ETIMEDOUT))
        return NETROVA_ERR_TIMEOUT;
    if (nAvErr == AVERROR_HTTP_UNAUTHORIZED || nAvErr == AVERROR_HTTP_FORBIDDEN)
        return NETROVA_ERR_AUTH;
    if (nAvErr == AVERROR_PROTOCOL_NOT_FOUND)
        return NETROVA_ERR_PROTOCOL;
    // RTSP's 461 Unsupported transport: the server offers TCP only while UDP was asked for, or
    // the other way round.
    if (nAvErr == AVERROR(EPROTONOSUPPORT))
        return NETROVA_ERR_TRANSPORT;
    return NETROVA_ERR_CONNECT;
}

int CNetClient::Open(NetrovaDataCallBack fn, void *pUser)
{
    if (OnOwnThread())
        return -1;
    std::lock_guard lock(m_mtx);
    if (m_bOpen || !fn)
        return -1;
    m_bAbort = false;
    m_bTimedOut = false;
    m_fnData = fn;
    m_pDataUser = pUser;
    const int nErr = Connect();
    if (nErr != NETROVA_NOERROR) {
        Free();
        return nErr;
    }
    // The connect's deadline is spent; the silence time-out starts now that the stream is open
    // (an interrupt that fired in the last call of a connect that still succeeded is no loss).
    m_bTimedOut = false;
    ArmDeadline();
    m_bOpen = true;
    m_thRecv = std::thread(&CNetClient::ReceiveMain, this);
    m_idRecv = m_thRecv.get_id();
    return NETROVA_NOERROR;
}

int CNetClient::Connect()
{
    const std::string strMasked = MaskUrl(m_strUrl);
    const Scheme eScheme = SchemeOf(m_strUrl);
    if (eScheme == Scheme::None) {
        Log("NETROVA_Open " + strMasked + " refused: not a network stream protocol");
        return NETROVA_ERR_PROTOCOL;
    }
    const std::string strRefused = RefusedOption(m_strUrl, eScheme);
    if (!strRefused.empty()) {
        Log("NETROVA_Open " + strMasked + " refused: the URL option \"" + strRefused + "\" is not allowed");
        return NETROVA_ERR_PROTOCOL;
    }
    // User information typed with '@', '#', '/' or '?' in it goes to libavformat percent-encoded:
    // it would end the authority there.
    std::string strUrl = WithEncodedUserInfo(m_strUrl);
    if (m_nMode == NETROVA_TRANS_HTTP && m_nPort > 0 && (eScheme == Scheme::Rtsp || eScheme == Scheme::Http))
        strUrl = WithPort(strUrl, m_nPort);

    AVDictionary *pOpts = nullptr;
    av_dict_set(&pOpts, "protocol_whitelist", ProtocolWhitelist(eScheme), 0);
    av_dict_set(&pOpts, "format_whitelist", kFormatWhitelist, 0);
    av_dict_set_int(&pOpts, "rw_timeout", int64_t(m_nTimeoutMs) * 1000, 0);
    av_dict_set_int(&pOpts, "probesize", 2 << 20, 0);
    av_dict_set_int(&pOpts, "analyzeduration", 2000000, 0);
    if (eScheme == Scheme::Rtsp) {
        static const char *const s_aszTransport[] = {"tcp", "udp", "http"};
        av_dict_set(&pOpts, "rtsp_transport", s_aszTransport[m_nMode], 0);
        av_dict_set_int(&pOpts, "timeout", int64_t(m_nTimeoutMs) * 1000, 0);
    }
    // A camera's burst of a keyframe outruns the default socket buffer of RTP over UDP (and of
    // raw UDP): packets the kernel drops are lost for good.
    if (eScheme == Scheme::Rtsp || eScheme == Scheme::Udp || eScheme == Scheme::Rtp)
        av_dict_set_int(&pOpts, "buffer_size", kUdpBufferBytes, 0);
    if (eScheme == Scheme::Udp || eScheme == Scheme::Rtp)
        av_dict_set_int(&pOpts, "fifo_size", kUdpBufferBytes / 188, 0);

    // The whole connect, host-name lookup included, keeps to one deadline.
    ArmDeadline();
    const std::string strHost = HostOf(strUrl);
    if (!strHost.empty()) {
        const int nLookUp = LookUpHost(strHost);
        if (nLookUp != NETROVA_NOERROR) {
            av_dict_free(&pOpts);
            Log("NETROVA_Open " + strMasked + " failed: " +
                (nLookUp == NETROVA_ERR_TIMEOUT ? "the host name lookup timed out" : "unknown host"));
            return nLookUp;
        }
    }
    m_pIn = avformat_alloc_context();
    if (!m_pIn) {
        av_dict_free(&pOpts);
        return NETROVA_ERR_CONNECT;
    }
    m_pIn->interrupt_callback = AVIOInterruptCB{&CNetClient::Interrupt, this};
    int r = avformat_open_input(&m_pIn, strUrl.c_str(), nullptr, &pOpts);
    av_dict_free(&pOpts);
    if (r < 0) {
        m_pIn = nullptr;   // freed by avformat_open_input
        Log("NETROVA_Open " + strMasked + " failed: " + (m_bTimedOut ? std::string("timed out") : AvErrorText(r)));
        return MapError(r);
    }
    // RTSP names its streams and their parameter sets in the session description: nothing to
    // probe, and probing would wait for a keyframe (up to a camera's group of 10 s) that the
    // player waits for anyway.
    r = eScheme == Scheme::Rtsp ? 0 : avformat_find_stream_info(m_pIn, nullptr);
    if (r < 0 && (m_bTimedOut || m_bAbort)) {
        Log("NETROVA_Open " + strMasked + " failed: no stream data within the time-out");
        return MapError(r);
    }
    m_nInVideo = av_find_best_stream(m_pIn, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_nInVideo < 0 || !CarriedVideo(m_pIn->streams[m_nInVideo]->codecpar->codec_id)) {
        // The peer answered: say what it sends, so that a camera set to a codec we do not carry
        // can be told from one that sends no video at all.
        const std::string strSent = StreamsExcept(-1, -1);
        Log("NETROVA_Open " + strMasked + " failed: no video stream that can be carried; sent: " +
            (strSent.empty() ? std::string("nothing") : strSent));
        return m_bTimedOut ? NETROVA_ERR_TIMEOUT : NETROVA_ERR_STREAM;
    }
    m_nInAudio = av_find_best_stream(m_pIn, AVMEDIA_TYPE_AUDIO, -1, m_nInVideo, nullptr, 0);
    if (m_nInAudio >= 0 && !CarriedAudio(m_pIn->streams[m_nInAudio]->codecpar->codec_id))
        m_nInAudio = -1;
    m_bPtsOnly = eScheme == Scheme::Rtsp || eScheme == Scheme::Rtp ||
                 (m_pIn->iformat && std::strcmp(m_pIn->iformat->name, "sdp") == 0);
    if (!SetUpMuxer()) {
        Log("NETROVA_Open " + strMasked + " failed: the stream cannot be carried in MPEG-TS");
        return NETROVA_ERR_STREAM;
    }
    // What the peer sends and is not handed on is named: a user hears no sound and asks why.
    const std::string strLeft = StreamsExcept(m_nInVideo, m_nInAudio);
    Log("NETROVA_Open " + strMasked + " connected: video " +
        avcodec_get_name(m_pIn->streams[m_nInVideo]->codecpar->codec_id) +
        (m_nInAudio >= 0 ? std::string(", audio ") + avcodec_get_name(m_pIn->streams[m_nInAudio]->codecpar->codec_id)
                         : std::string()) +
        (strLeft.empty() ? std::string() : "; not carried: " + strLeft));
    return NETROVA_NOERROR;
}

std::string CNetClient::StreamsExcept(int nSkipA, int nSkipB) const
{
    std::string str;
    for (unsigned i = 0; i < m_pIn->nb_streams; ++i) {
        if (int(i) == nSkipA || int(i) == nSkipB)
            continue;
        const AVCodecParameters *pPar = m_pIn->streams[i]->codecpar;
        const char *szType = av_get_media_type_string(pPar->codec_type);
        str += std::string(str.empty() ? "" : ", ") + (szType ? szType : "unknown") + " " + avcodec_get_name(pPar->codec_id);
    }
    return str;
}

bool CNetClient::SetUpMuxer()
{
    if (avformat_alloc_output_context2(&m_pOut, nullptr, "mpegts", nullptr) < 0 || !m_pOut)
        return false;
    constexpr int kIoSize = 188 * 64;
    auto *pBuf = static_cast<unsigned char *>(av_malloc(kIoSize));
    if (!pBuf)
        return false;
    m_pOutIo = avio_alloc_context(pBuf, kIoSize, 1, this, nullptr, &CNetClient::WriteTs, nullptr);
    if (!m_pOutIo) {
        av_free(pBuf);
        return false;
    }
    m_pOut->pb = m_pOutIo;
    auto addStream = [&](int nIn) {
        const AVStream *pIn = m_pIn->streams[nIn];
        AVStream *pOut = avformat_new_stream(m_pOut, nullptr);
        if (!pOut || avcodec_parameters_copy(pOut->codecpar, pIn->codecpar) < 0)
            return -1;
        pOut->codecpar->codec_tag = 0;
        pOut->time_base = pIn->time_base;
        pOut->id = nIn == m_nInVideo ? kVideoPid : kVideoPid + 1;   // the TS PIDs
        return pOut->index;
    };
    m_nOutVideo = addStream(m_nInVideo);
    if (m_nOutVideo < 0)
        return false;
    if (m_nInAudio >= 0 && (m_nOutAudio = addStream(m_nInAudio)) < 0)
        return false;
    const AVCodecParameters *pV = m_pIn->streams[m_nInVideo]->codecpar;
    m_bPrependParams = pV->codec_id == AV_CODEC_ID_H264 && pV->extradata_size > 4 && pV->extradata[0] == 0 &&
                       pV->extradata[1] == 0;   // Annex B parameter sets (RTSP's sprop-parameter-sets)
    m_vecTs.clear();
    // One frame in the input time base, for packets that come without timestamps.
    auto frameDur = [&](int nIn, AVRational rate) {
        const AVStream *p = m_pIn->streams[nIn];
        if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) < 1.0 || av_q2d(rate) > 240.0)
            rate = AVRational{25, 1};
        return std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), p->time_base));
    };
    const AVStream *pVs = m_pIn->streams[m_nInVideo];
    m_aClock[0].nFrameDur = frameDur(m_nInVideo, pVs->avg_frame_rate.num > 0 ? pVs->avg_frame_rate : pVs->r_frame_rate);
    if (m_nInAudio >= 0) {
        const AVCodecParameters *pA = m_pIn->streams[m_nInAudio]->codecpar;
        const int nSamples = pA->frame_size > 0 ? pA->frame_size : 1024;
        m_aClock[1].nFrameDur = pA->sample_rate > 0 ? frameDur(m_nInAudio, AVRational{pA->sample_rate, nSamples})
                                                    : frameDur(m_nInAudio, AVRational{25, 1});
    }
    // The decoding times of a stream timed by RTP: from its parameter set's reorder depth when
    // the session description has one (else from the first access unit's, see Write), and deep
    // enough for MPEG-4 Part 2 and MPEG-2 B-frames.
    m_bDepthKnown = true;
    int nDepth = 0;
    if (pV->codec_id == AV_CODEC_ID_H264 || pV->codec_id == AV_CODEC_ID_HEVC) {
        nDepth = pV->codec_id == AV_CODEC_ID_H264 ? ReorderDepthH264(pV->extradata, pV->extradata_size)
                                                  : ReorderDepthHevc(pV->extradata, pV->extradata_size);
        m_bDepthKnown = nDepth >= 0;
        if (!m_bDepthKnown)
            nDepth = kUnknownDepth;
    } else if (pV->codec_id == AV_CODEC_ID_MPEG4 || pV->codec_id == AV_CODEC_ID_MPEG2VIDEO ||
               pV->codec_id == AV_CODEC_ID_MPEG1VIDEO) {
        nDepth = 1;
    }
    m_clkDecode.Reset(nDepth, m_aClock[0].nFrameDur);
    // Audio PES as small as the muxer makes them (170 bytes of payload; each frame is flushed out
    // alone, see WriteTimed): a live view's sound is not held back for 2930 bytes, 0.4 s of G.711.
    AVDictionary *pMuxOpts = nullptr;
    av_dict_set_int(&pMuxOpts, "pes_payload_size", 0, 0);
    const int nHeader = avformat_write_header(m_pOut, &pMuxOpts);
    av_dict_free(&pMuxOpts);
    if (nHeader < 0)
        return false;

    lumivue::RecorderHeader hdr;
    hdr.nSystemFormat = lumivue::RecSystemTs;
    hdr.nVideoFormat = RecVideoCode(pV->codec_id);
    if (m_nInAudio >= 0) {
        const AVCodecParameters *pA = m_pIn->streams[m_nInAudio]->codecpar;
        hdr.nAudioFormat = RecAudioCode(pA->codec_id);
        hdr.nChannels = uint8_t(pA->ch_layout.nb_channels);
        hdr.nBitsPerSample = 16;
        hdr.nSampleRate = uint32_t(std::max(0, pA->sample_rate));
    }
    hdr.nBitRate = uint32_t(std::max<int64_t>(0, std::min<int64_t>(m_pIn->bit_rate, UINT32_MAX)));
    hdr.nWallClockStartMs = av_gettime() / 1000;
    lumivue::WriteRecorderHeader(hdr, m_aHeader);
    return true;
}

void CNetClient::Deliver(int nType)
{
    if (m_vecTs.empty())
        return;
    m_fnData(m_nId, nType, reinterpret_cast<char *>(m_vecTs.data()), int(m_vecTs.size()), m_pDataUser);
    m_vecTs.clear();
}

void CNetClient::Message(int nType, const char *szText, int nCause)
{
    Log(std::string("NETROVA ") + MaskUrl(m_strUrl) + ": " + szText);
    if (m_fnMsg)
        m_fnMsg(m_nId, nType, szText, nCause, m_pMsgUser);
}

int CNetClient::LookUpHost(const std::string &strHost)
{
    // libavformat looks the name up with a blocking getaddrinfo that no interrupt reaches: look
    // it up here first on a thread of its own, waiting no longer than the deadline (or a close).
    // A name found once is found again at once by libavformat's own lookup.
    struct Lookup
    {
        std::mutex mtx;
        std::condition_variable cv;
        bool bDone = false;
        bool bFound = false;
    };
    // An address written as numbers needs no lookup (and no thread).
    in6_addr addr{};
    if (inet_pton(AF_INET, strHost.c_str(), &addr) == 1 || inet_pton(AF_INET6, strHost.c_str(), &addr) == 1)
        return NETROVA_NOERROR;
    auto pState = std::make_shared<Lookup>();
    try {
        std::thread([pState, strHost] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *pList = nullptr;
            const bool bFound = getaddrinfo(strHost.c_str(), nullptr, &hints, &pList) == 0;
            if (pList)
                freeaddrinfo(pList);
            std::lock_guard lock(pState->mtx);
            pState->bDone = true;
            pState->bFound = bFound;
            pState->cv.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        return NETROVA_ERR_CONNECT;
    }
    std::unique_lock lock(pState->mtx);
    while (!pState->bDone) {
        if (m_bAbort.load())
            return NETROVA_ERR_CONNECT;
        if (Clock::now() > m_tDeadline.load()) {
            m_bTimedOut = true;
            return NETROVA_ERR_TIMEOUT;
        }
        pState->cv.wait_for(lock, std::chrono::milliseconds(20));
    }
    return pState->bFound ? NETROVA_NOERROR : NETROVA_ERR_CONNECT;
}

void CNetClient::Write(AVPacket *pPkt, int nOut)
{
    const bool bVideo = nOut == m_nOutVideo;
    StreamClock &clk = m_aClock[bVideo ? 0 : 1];
    const int nIn = bVideo ? m_nInVideo : m_nInAudio;
    if (pPkt->pts == AV_NOPTS_VALUE && pPkt->dts == AV_NOPTS_VALUE) {
        // RTSP's first access unit (the keyframe the picture starts from) comes before the
        // stream's clock is known: it goes out at once, never dropped, one frame after what
        // went before (or at the stream's start); the stream's own times are then moved on
        // behind it if they would go back.
        const int64_t nStart = m_pIn->streams[nIn]->start_time;
        const int64_t nTs = clk.nMaxPts != INT64_MIN ? clk.nMaxPts + clk.nFrameDur : (nStart != AV_NOPTS_VALUE ? nStart : 0);
        pPkt->dts = pPkt->pts = nTs;
        clk.bGuessed = true;
    } else {
        if (clk.bGuessed) {
            const int64_t nFirst = pPkt->pts != AV_NOPTS_VALUE ? pPkt->pts : pPkt->dts;
            if (nFirst <= clk.nMaxPts)
                clk.nOffset = clk.nMaxPts + clk.nFrameDur - nFirst;
            clk.bGuessed = false;
        }
        if (pPkt->pts != AV_NOPTS_VALUE)
            pPkt->pts += clk.nOffset;
        if (pPkt->dts != AV_NOPTS_VALUE)
            pPkt->dts += clk.nOffset;
    }
    if (bVideo) {
        if (!m_bDepthKnown) {   // parameter sets in band only: the first access unit has them
            m_bDepthKnown = true;
            const AVCodecID eCodec = m_pIn->streams[m_nInVideo]->codecpar->codec_id;
            const int nDepth = eCodec == AV_CODEC_ID_H264 ? ReorderDepthH264(pPkt->data, pPkt->size)
                                                          : ReorderDepthHevc(pPkt->data, pPkt->size);
            if (nDepth >= 0)
                m_clkDecode.Reset(nDepth, clk.nFrameDur);
        }
        int64_t nPts = pPkt->pts != AV_NOPTS_VALUE ? pPkt->pts : pPkt->dts;
        const int64_t nGiven = m_bPtsOnly || pPkt->dts == AV_NOPTS_VALUE ? INT64_MIN : pPkt->dts;
        const int64_t nWas = nPts;
        const int nShifts = m_clkDecode.Shifts();
        pPkt->dts = m_clkDecode.Next(&nPts, nGiven);
        pPkt->pts = nPts;
        clk.nOffset += nPts - nWas;
        if (m_clkDecode.Shifts() == 1 && nShifts == 0)
            Log("NETROVA " + MaskUrl(m_strUrl) + ": the video reorders deeper than its parameters say; now " +
                std::to_string(m_clkDecode.Depth()) + " frames");
    }
    WriteTimed(pPkt, nOut);
}

void CNetClient::WriteTimed(AVPacket *pPkt, int nOut)
{
    const bool bVideo = nOut == m_nOutVideo;
    const int nIn = bVideo ? m_nInVideo : m_nInAudio;
    StreamClock &clk = m_aClock[bVideo ? 0 : 1];
    clk.nLastDts = pPkt->dts != AV_NOPTS_VALUE ? pPkt->dts : pPkt->pts;
    clk.nMaxPts = std::max(clk.nMaxPts, pPkt->pts != AV_NOPTS_VALUE ? pPkt->pts : clk.nLastDts);
    if (bVideo && m_bPrependParams && (pPkt->flags & AV_PKT_FLAG_KEY) && !HasSps(pPkt->data, pPkt->size)) {
        const AVCodecParameters *pV = m_pIn->streams[m_nInVideo]->codecpar;
        const int nOld = pPkt->size;
        if (av_grow_packet(pPkt, pV->extradata_size) >= 0) {
            std::memmove(pPkt->data + pV->extradata_size, pPkt->data, size_t(nOld));
            std::memcpy(pPkt->data, pV->extradata, size_t(pV->extradata_size));
        }
    }
    av_packet_rescale_ts(pPkt, m_pIn->streams[nIn]->time_base, m_pOut->streams[nOut]->time_base);
    pPkt->stream_index = nOut;
    pPkt->pos = -1;
    // A packet the muxer still refuses is dropped alone, counted, and told once per stream.
    const int nWrite = av_write_frame(m_pOut, pPkt);
    if (nWrite < 0) {
        if (clk.nRefused++ == 0)
            Log("NETROVA " + MaskUrl(m_strUrl) + ": the MPEG-TS muxer refused a" + (bVideo ? " video" : "n audio") +
                " packet (" + AvErrorText(nWrite) + "); further refusals of this stream are counted, not logged");
        return;
    }
    // The muxer holds a sound frame shorter than its smallest PES payload (170 bytes: 20 ms of
    // G.711, an AAC frame of 48 kHz at 32 kbit/s) until the next one, then puts the two in one
    // PES if they fit: flushed now, each frame goes out as its own PES at once.
    if (!bVideo)
        av_write_frame(m_pOut, nullptr);
    avio_flush(m_pOutIo);
    if (bVideo)
        EndVideoPes();
    Deliver(bVideo ? NETROVA_DATA_VIDEO : NETROVA_DATA_AUDIO);
}

void CNetClient::EndVideoPes()
{
    // The muxer writes each video access unit as one PES of unbounded length (a keyframe does
    // not fit the 16-bit length), and a demuxer can only tell such a PES complete when the next
    // one starts on its PID: every picture, the first keyframe too, would wait a frame for its
    // successor. One TS packet starting an empty PES (its header only) right after the access
    // unit ends it at once; a demuxer drops a PES without payload. The continuity counters of
    // the video PID are renumbered to count the inserted packets.
    int nLastCc = -1;
    for (size_t i = 0; i + kTsPacket <= m_vecTs.size(); i += kTsPacket) {
        uint8_t *p = m_vecTs.data() + i;
        if (p[0] != 0x47 || ((p[1] & 0x1F) << 8 | p[2]) != kVideoPid)
            continue;
        p[3] = uint8_t((p[3] & 0xF0) | ((p[3] + m_nVideoCcShift) & 0x0F));
        nLastCc = p[3] & 0x0F;
    }
    if (nLastCc < 0)
        return;
    // Header, adaptation field of stuffing, then the 9-byte PES header: stream 0xE0, length 3,
    // no timestamps.
    static constexpr uint8_t s_aPes[] = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x03, 0x80, 0x00, 0x00};
    uint8_t aPkt[kTsPacket];
    std::memset(aPkt, 0xFF, sizeof aPkt);
    aPkt[0] = 0x47;
    aPkt[1] = uint8_t(0x40 | (kVideoPid >> 8));   // payload unit start
    aPkt[2] = uint8_t(kVideoPid & 0xFF);
    aPkt[3] = uint8_t(0x30 | ((nLastCc + 1) & 0x0F));   // adaptation field and payload
    aPkt[4] = uint8_t(kTsPacket - 5 - sizeof s_aPes);
    aPkt[5] = 0x00;   // no flags; the rest of the field is stuffing
    std::memcpy(aPkt + kTsPacket - sizeof s_aPes, s_aPes, sizeof s_aPes);
    m_vecTs.insert(m_vecTs.end(), aPkt, aPkt + kTsPacket);
    m_nVideoCcShift = (m_nVideoCcShift + 1) & 0x0F;
}

void CNetClient::ReceiveMain()
{
    m_idRecv = std::this_thread::get_id();
    ArmDeadline();
    m_fnData(m_nId, NETROVA_DATA_HEADER, reinterpret_cast<char *>(m_aHeader), int(sizeof m_aHeader), m_pDataUser);
    AVPacket *pPkt = av_packet_alloc();
    // The deadline runs from the open and then from the last packet received: a call that
    // returns without one (EAGAIN, a packet of another stream) does not move it on.
    while (pPkt && !m_bAbort.load()) {
        const int r = av_read_frame(m_pIn, pPkt);
        // After the silence was noticed (or once it is longer than the time-out, before the
        // interrupt's next look), the read still hands out what its parser or reorder queue held
        // back: delivered, but no reason to wait another time-out.
        if (r >= 0 && !m_bTimedOut.load()) {
            if (Clock::now() > m_tDeadline.load())
                m_bTimedOut = true;
            else
                ArmDeadline();
        }
        if (r == AVERROR(EAGAIN) && !m_bTimedOut.load()) {
            av_usleep(2000);
            continue;
        }
        if (r < 0) {
            if (m_bAbort.load())
                break;   // our own Close: nothing to report
            if (m_bTimedOut.load()) {
                // A peer that went silent is lost, also when the read reports an end of file.
                Message(NETROVA_MSG_STREAM_LOST, "nothing arrived within the time-out", NETROVA_ERR_TIMEOUT);
            } else if (r == AVERROR_EOF || (m_pIn->pb && avio_feof(m_pIn->pb))) {
                // The peer closed the connection (HTTP closes it at the end of the body).
                Message(NETROVA_MSG_STREAM_END, "the stream ended", 0);
            } else {
                Log("NETROVA " + MaskUrl(m_strUrl) + ": read failed: " + AvErrorText(r));
                Message(NETROVA_MSG_STREAM_LOST, "the connection was lost", MapError(r));
            }
            break;
        }
        const int nIn = pPkt->stream_index;
        const int nOut = nIn == m_nInVideo ? m_nOutVideo : (nIn == m_nInAudio ? m_nOutAudio : -1);
        if (nOut >= 0)
            Write(pPkt, nOut);
        av_packet_unref(pPkt);
    }
    av_packet_free(&pPkt);
    for (int i = 0; i < 2; ++i)
        if (m_aClock[i].nRefused > 0)
            Log("NETROVA " + MaskUrl(m_strUrl) + ": " + std::to_string(m_aClock[i].nRefused) + (i == 0 ? " video" : " audio") +
                " packets refused by the MPEG-TS muxer in all");
}

int CNetClient::Close()
{
    if (OnOwnThread())
        return -1;   // a callback would join its own thread
    m_bAbort = true;   // before the lock: an Open still connecting gives up at once
    std::lock_guard lock(m_mtx);
    if (m_thRecv.joinable())
        m_thRecv.join();
    m_idRecv = std::thread::id();
    Free();
    m_bOpen = false;
    return 0;
}

void CNetClient::Free()
{
    if (m_pOut) {
        avformat_free_context(m_pOut);
        m_pOut = nullptr;
    }
    if (m_pOutIo) {
        av_freep(&m_pOutIo->buffer);
        avio_context_free(&m_pOutIo);
    }
    if (m_pIn)
        avformat_close_input(&m_pIn);
    m_nInVideo = m_nInAudio = m_nOutVideo = m_nOutAudio = -1;
    m_vecTs.clear();
    m_nVideoCcShift = 0;
    for (StreamClock &clk : m_aClock)
        clk = StreamClock();
    m_clkDecode.Reset(0, 1);
    m_bPtsOnly = false;
    m_bDepthKnown = false;
}

} // namespace netrova
