/*
 * Wraps one libavcodec decoder: Prepare copies a stream's parameters and the engine's limits into
 * a fresh context, OpenPrepared opens it, then packets go in through Send and pictures come out
 * through Receive. The context is the only state these steps share, so Send and Receive need both
 * opening steps to have succeeded.
 */
#include "engine/playback/src/VideoDecoder.h"

#include "engine/playback/src/MediaInput.h"
#include "engine/playback/src/PicturePool.h"

namespace kestra {

bool CVideoDecoder::Prepare(const AVStream *pStream, int nThreads, bool bOrderOnly, bool bLowDelay)
{
    const AVCodec *pCodec = avcodec_find_decoder(pStream->codecpar->codec_id);
    if (!pCodec)
        return false;
    m_pCtx.reset(avcodec_alloc_context3(pCodec));
    if (!m_pCtx || avcodec_parameters_to_context(m_pCtx.get(), pStream->codecpar) < 0)
        return false;
    m_pCtx->pkt_timebase = pStream->time_base;
    m_pCtx->max_pixels = kMaxPixels;
    // Zero would let libavcodec pick the thread count itself, so anything below 1 becomes 1.
    m_pCtx->thread_count = nThreads < 1 ? 1 : nThreads;
    m_pCtx->thread_type = bLowDelay ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
    picturepool::Use(m_pCtx.get());
    if (bOrderOnly) {
        m_pCtx->skip_loop_filter = AVDISCARD_ALL;
        m_pCtx->skip_idct = AVDISCARD_ALL;
        m_pCtx->flags2 |= AV_CODEC_FLAG2_FAST;
    }
    return true;
}

bool CVideoDecoder::OpenPrepared()
{
    return m_pCtx && avcodec_open2(m_pCtx.get(), m_pCtx->codec, nullptr) >= 0;
}

int CVideoDecoder::Send(const AVPacket *pPkt)
{
    const int n = avcodec_send_packet(m_pCtx.get(), pPkt);
    // The packet was not taken: the caller must send the same one again after Receive.
    if (n == AVERROR(EAGAIN))
        return 0;
    return n < 0 ? -1 : 1;
}

int CVideoDecoder::Receive(AVFrame *pFrame)
{
    const int n = avcodec_receive_frame(m_pCtx.get(), pFrame);
    if (n == AVERROR(EAGAIN))
        return 0;
    return n < 0 ? -1 : 1;
}

void CVideoDecoder::Flush()
{
    if (m_pCtx)
        avcodec_flush_buffers(m_pCtx.get());
}

void CVideoDecoder::SetDiscard(AVDiscard eDiscard)
{
    if (m_pCtx)
        m_pCtx->skip_frame = eDiscard;
}

} // namespace kestra
