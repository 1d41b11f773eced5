/*
 * Wraps libavcodec's send and receive calls for decoding, video encoding and audio encoding. Every
 * resulting frame or packet goes straight to the caller's callback, is released when the callback
 * returns, and a callback result other than Ok ends the call and is handed back. Video pictures
 * are scaled into one reusable frame, while audio is resampled into a FIFO and cut into frames of
 * the encoder's size. Open must succeed before anything is fed in, and both encoders need a last
 * flushing call to give up what they still hold.
 */
#include "engine/clipmerge/src/MediaCodec.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace mediawork {

namespace {

// Keeps a memory shortage apart from other libav errors, which all become Encode. Both encoders
// report through it; the decoder has its own mapping.
Outcome CodecOutcome(int nErr)
{
    if (nErr == AVERROR(ENOMEM))
        return Outcome::Memory;
    return Outcome::Encode;
}

} // namespace

// ---- decoder ----------------------------------------------------------------------------------

Outcome CDecoder::Open(const AVStream *pStream, int nThreads)
{
    const AVCodec *pCodec = avcodec_find_decoder(pStream->codecpar->codec_id);
    if (!pCodec)
        return Outcome::Format;
    m_pCtx.reset(avcodec_alloc_context3(pCodec));
    m_pFrame = lumivue::MakeFrame();
    if (!m_pCtx || !m_pFrame)
        return Outcome::Memory;
    // Brings over the codec's setup data as well as its dimensions or rates. H.264 from an MP4 has
    // its parameter sets there and not in the packets, so this must come before the decoder is
    // opened.
    if (avcodec_parameters_to_context(m_pCtx.get(), pStream->codecpar) < 0)
        return Outcome::Format;
    m_pCtx->pkt_timebase = pStream->time_base;
    // Zero lets libavcodec choose the number of threads. The count has to be set before
    // avcodec_open2, which starts them.
    m_pCtx->thread_count = nThreads;
    if (avcodec_open2(m_pCtx.get(), pCodec, nullptr) < 0)
        return Outcome::Format;
    return Outcome::Ok;
}

// Feeds one packet, then hands out frames until the decoder wants more input. Because of
// reordering and thread delay a call may yield no frame or several, and they may belong to earlier
// packets. The same m_pFrame is reused for each, so a sink that wants to keep a picture must take
// its own reference.
Outcome CDecoder::Decode(const AVPacket *pPkt, const FrameSink &sink)
{
    int nErr = avcodec_send_packet(m_pCtx.get(), pPkt);
    // A damaged packet is skipped as the player skips it; only the frames that decode are used.
    if (nErr < 0 && nErr != AVERROR(EAGAIN) && nErr != AVERROR_EOF && nErr != AVERROR_INVALIDDATA)
        return nErr == AVERROR(ENOMEM) ? Outcome::Memory : Outcome::Ok;
    for (;;) {
        nErr = avcodec_receive_frame(m_pCtx.get(), m_pFrame.get());
        if (nErr == AVERROR(EAGAIN))
            return Outcome::Ok;
        if (nErr == AVERROR_EOF) {
            // A drained decoder refuses packets until it is flushed. This reset is what lets the
            // same decoder go on with another stretch of packets after a null one.
            avcodec_flush_buffers(m_pCtx.get());
            return Outcome::Ok;
        }
        if (nErr < 0)
            return Outcome::Ok;
        const Outcome eOut = sink(m_pFrame.get());
        // Released before the sink's result is looked at, so a failing sink leaves no picture
        // behind in m_pFrame.
        av_frame_unref(m_pFrame.get());
        if (eOut != Outcome::Ok)
            return eOut;
    }
}

// ---- video encoder ----------------------------------------------------------------------------

Outcome CVideoEncoder::Open(const VideoSpec &spec)
{
    // libx264 is asked for by name because the preset, tune and crf set below are its options.
    // Without it, libavcodec's default encoder for the codec is taken.
    const AVCodec *pCodec = spec.eCodec == AV_CODEC_ID_H264 ? avcodec_find_encoder_by_name("libx264") : nullptr;
    if (!pCodec)
        pCodec = avcodec_find_encoder(spec.eCodec);
    if (!pCodec)
        return Outcome::Encode;
    m_pCtx.reset(avcodec_alloc_context3(pCodec));
    m_pScaled = lumivue::MakeFrame();
    m_pPkt = lumivue::MakePacket();
    if (!m_pCtx || !m_pScaled || !m_pPkt)
        return Outcome::Memory;
    AVCodecContext *c = m_pCtx.get();
    // 4:2:0 chroma has half the width and height of the luma, so both sizes are rounded down to
    // even: 1921 becomes 1920.
    c->width = spec.nWidth & ~1;
    c->height = spec.nHeight & ~1;
    c->time_base = spec.timeBase;
    c->framerate = spec.fps;
    c->sample_aspect_ratio = spec.sar;
    // YUVJ420P is the full-range form of YUV420P, which is the range JPEG pictures use.
    c->pix_fmt = spec.eCodec == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    c->thread_count = spec.nThreads;
    if (spec.bGlobalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *pOpts = nullptr;
    if (spec.eCodec == AV_CODEC_ID_H264) {
        av_dict_set(&pOpts, "preset", "veryfast", 0);
        if (spec.bShortRun)
            av_dict_set(&pOpts, "tune", "zerolatency", 0);
        if (spec.nBitRate <= 0)
            av_dict_set(&pOpts, "crf", "20", 0);
        // A key frame at least about every two seconds: 25 fps gives 50 and 29.97 fps gives 60.
        // The lower bound of 1 covers very low or zero rates.
        c->gop_size = std::max(1, int(av_q2d(spec.fps) * 2 + 0.5));
    } else if (spec.eCodec == AV_CODEC_ID_MPEG4) {
        c->gop_size = std::max(1, int(av_q2d(spec.fps) * 2 + 0.5));
        c->max_b_frames = 0;   // AVI players step B-frames badly; a plain P-frame stream plays everywhere
        if (spec.nBitRate <= 0) {
            // Fixed quantiser instead of a target rate. global_quality is counted in lambda units,
            // hence the factor on the quantiser of 3.
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * 3;
        }
    } else if (spec.eCodec == AV_CODEC_ID_MJPEG && spec.nBitRate <= 0) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 3;
    }
    if (spec.nBitRate > 0) {
        c->bit_rate = spec.nBitRate;
        c->rc_max_rate = 0;
    }
    const int nErr = avcodec_open2(c, pCodec, &pOpts);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether or
    // not the open succeeded.
    av_dict_free(&pOpts);
    if (nErr < 0)
        return CodecOutcome(nErr);
    // The one picture that Encode scales into, allocated in the size and format the encoder was
    // opened with.
    m_pScaled->format = c->pix_fmt;
    m_pScaled->width = c->width;
    m_pScaled->height = c->height;
    if (av_frame_get_buffer(m_pScaled.get(), 0) < 0)
        return Outcome::Memory;
    return Outcome::Ok;
}

// Works out the rectangle of the encoder's frame that the source fills. It starts as the whole
// frame, so each early return means the picture is scaled to fill it completely.
void CVideoEncoder::FitPicture(const AVFrame *pFrame, const AVCodecContext *c)
{
    m_nFitX = m_nFitY = 0;
    m_nFitW = c->width;
    m_nFitH = c->height;
    // Borders only where every plane is 8-bit planar (one byte a sample): the offsets below.
    const AVPixFmtDescriptor *pDesc = av_pix_fmt_desc_get(c->pix_fmt);
    if (!pDesc || !(pDesc->flags & AV_PIX_FMT_FLAG_PLANAR) || pDesc->comp[0].depth != 8 || pFrame->width <= 0
        || pFrame->height <= 0)
        return;
    // The shapes as shown: the pixels' own aspect counts (a 704x576 camera picture may be 4:3).
    const AVRational srcSar = pFrame->sample_aspect_ratio.num > 0 ? pFrame->sample_aspect_ratio : AVRational{1, 1};
    const AVRational dstSar = c->sample_aspect_ratio.num > 0 ? c->sample_aspect_ratio : AVRational{1, 1};
    const double dSrc = double(pFrame->width) * av_q2d(srcSar) / pFrame->height;
    const double dDst = double(c->width) * av_q2d(dstSar) / c->height;
    // Shapes within one percent count as equal, which avoids thin borders. 1920x1088 in 1920x1080
    // with square pixels is 1.765 against 1.778, so it fills the frame.
    if (std::abs(dSrc - dDst) < 0.01 * dDst)
        return;
    // The rectangle must start and end on whole chroma samples, so its sizes and offsets are
    // multiples of the subsampling step, and at least 2.
    const int nAlignW = std::max(2, 1 << pDesc->log2_chroma_w), nAlignH = std::max(2, 1 << pDesc->log2_chroma_h);
    // A wider source keeps the full width and loses height; a narrower one keeps the full height.
    // With square pixels, 640x480 in 1920x1080 is 1.333 against 1.778, so the width becomes 1440
    // and the left offset 240.
    if (dSrc > dDst)
        m_nFitH = std::max(nAlignH, int(c->height * dDst / dSrc) / nAlignH * nAlignH);
    else
        m_nFitW = std::max(nAlignW, int(c->width * dSrc / dDst) / nAlignW * nAlignW);
    m_nFitX = (c->width - m_nFitW) / 2 / nAlignW * nAlignW;
    m_nFitY = (c->height - m_nFitH) / 2 / nAlignH * nAlignH;
}

// Scales and sends one picture, then passes on the packets that are ready, possibly none while the
// encoder looks ahead. Null has to be the last call: the codec is not reset afterwards and takes
// no more pictures. A packet without a duration gets one frame's, for example 3600 at 25 fps in a
// 1/90000 time base.
Outcome CVideoEncoder::Encode(const AVFrame *pFrame, const PacketSink &sink)
{
    AVCodecContext *c = m_pCtx.get();
    int nErr = 0;
    if (pFrame) {
        // Scaler and rectangle are rebuilt only when the source changes. The pixel aspect is
        // compared too, since it can move the borders while size and format stay the same.
        if (!m_pSws || pFrame->width != m_nSrcW || pFrame->height != m_nSrcH || pFrame->format != m_nSrcFmt
            || av_cmp_q(pFrame->sample_aspect_ratio, m_srcSar) != 0) {
            FitPicture(pFrame, c);
            m_pSws.reset(sws_getContext(pFrame->width, pFrame->height, AVPixelFormat(pFrame->format),
                                        m_nFitW, m_nFitH, c->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
            if (!m_pSws)
                return Outcome::Format;
            m_nSrcW = pFrame->width;
            m_nSrcH = pFrame->height;
            m_nSrcFmt = pFrame->format;
            m_srcSar = pFrame->sample_aspect_ratio;
        }
        // The encoder may still hold the last picture: give it a buffer of its own.
        if (av_frame_make_writable(m_pScaled.get()) < 0)
            return Outcome::Memory;
        uint8_t *apDst[4] = {};
        // Black goes down over the whole frame first; the scaler then writes only the fitted
        // rectangle over it.
        if (m_nFitW != c->width || m_nFitH != c->height) {
            const ptrdiff_t anLinesize[4] = {m_pScaled->linesize[0], m_pScaled->linesize[1], m_pScaled->linesize[2],
                                             m_pScaled->linesize[3]};
            av_image_fill_black(m_pScaled->data, anLinesize, c->pix_fmt, c->color_range, c->width, c->height);
        }
        const AVPixFmtDescriptor *pDesc = av_pix_fmt_desc_get(c->pix_fmt);
        for (int i = 0; i < 4 && m_pScaled->data[i]; ++i) {
            const bool bChroma = i == 1 || i == 2;
            // Offsets are in luma samples, so chroma planes use them shifted down: with 4:2:0 a
            // left offset of 240 is 120 in the U and V planes.
            const int nX = bChroma ? m_nFitX >> pDesc->log2_chroma_w : m_nFitX;
            const int nY = bChroma ? m_nFitY >> pDesc->log2_chroma_h : m_nFitY;
            apDst[i] = m_pScaled->data[i] + ptrdiff_t(nY) * m_pScaled->linesize[i] + nX;
        }
        sws_scale(m_pSws.get(), pFrame->data, pFrame->linesize, 0, pFrame->height, apDst, m_pScaled->linesize);
        m_pScaled->pts = pFrame->pts;
        // Leaves the choice of I, P or B picture to the encoder.
        m_pScaled->pict_type = AV_PICTURE_TYPE_NONE;
        nErr = avcodec_send_frame(c, m_pScaled.get());
    } else {
        nErr = avcodec_send_frame(c, nullptr);
    }
    if (nErr < 0 && nErr != AVERROR_EOF)
        return CodecOutcome(nErr);
    for (;;) {
        nErr = avcodec_receive_packet(c, m_pPkt.get());
        if (nErr == AVERROR(EAGAIN) || nErr == AVERROR_EOF)
            return Outcome::Ok;
        if (nErr < 0)
            return CodecOutcome(nErr);
        // A container ends a track at its last sample's end: every picture lasts one frame.
        if (m_pPkt->duration <= 0)
            m_pPkt->duration = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(c->framerate), c->time_base));
        // Times in the packet are in the encoder's time base; a sink writing to a stream with
        // another one has to rescale them.
        const Outcome eOut = sink(m_pPkt.get());
        av_packet_unref(m_pPkt.get());
        if (eOut != Outcome::Ok)
            return eOut;
    }
}

// ---- audio encoder ----------------------------------------------------------------------------

CAudioEncoder::~CAudioEncoder()
{
    // The FIFO is a raw pointer, unlike the other libav objects here, and is still null when Open
    // did not get as far as allocating it.
    if (m_pFifo)
        av_audio_fifo_free(m_pFifo);
}

Outcome CAudioEncoder::Open(const AudioSpec &spec)
{
    const AVCodec *pCodec = spec.eCodec == AV_CODEC_ID_MP3 ? avcodec_find_encoder_by_name("libmp3lame") : nullptr;
    if (!pCodec)
        pCodec = avcodec_find_encoder(spec.eCodec);
    if (!pCodec || !pCodec->sample_fmts)
        return Outcome::Encode;
    m_pCtx.reset(avcodec_alloc_context3(pCodec));
    m_pFrame = lumivue::MakeFrame();
    m_pPkt = lumivue::MakePacket();
    if (!m_pCtx || !m_pFrame || !m_pPkt)
        return Outcome::Memory;
    AVCodecContext *c = m_pCtx.get();
    // The encoder's first listed format is used, and Push converts every source to it.
    c->sample_fmt = pCodec->sample_fmts[0];
    c->sample_rate = spec.nSampleRate;
    if (pCodec->supported_samplerates) {
        // The nearest rate the encoder takes (MP3 has nine).
        int nBest = pCodec->supported_samplerates[0];
        // The list ends with a zero. On a tie the earlier entry stays; for MP3 a wish of 96000
        // ends up as 48000.
        for (const int *p = pCodec->supported_samplerates; *p; ++p)
            if (std::abs(*p - spec.nSampleRate) < std::abs(nBest - spec.nSampleRate))
                nBest = *p;
        c->sample_rate = nBest;
    }
    av_channel_layout_default(&c->ch_layout, spec.nChannels);
    // One tick is one sample, so a pts is simply a sample count. It counts at the rate chosen
    // above, which may differ from the one in the spec.
    c->time_base = AVRational{1, c->sample_rate};
    if (spec.eCodec != AV_CODEC_ID_PCM_S16LE)
        c->bit_rate = spec.nBitRate;
    if (spec.bGlobalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int nErr = avcodec_open2(c, pCodec, nullptr);
    if (nErr < 0)
        return CodecOutcome(nErr);
    // 4096 samples is only the starting size; the FIFO grows when a write needs more.
    m_pFifo = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, 4096);
    if (!m_pFifo)
        return Outcome::Memory;
    return Outcome::Ok;
}

// Converts one decoded frame to the encoder's format, drops what SkipNext asked for, queues the
// rest and encodes as many whole frames as the FIFO then holds.
Outcome CAudioEncoder::Push(const AVFrame *pFrame, const PacketSink &sink)
{
    AVCodecContext *c = m_pCtx.get();
    if (!m_pSwr || pFrame->sample_rate != m_nInRate || pFrame->format != m_nInFmt
        || pFrame->ch_layout.nb_channels != m_nInChannels) {
        SwrContext *pSwr = nullptr;
        AVChannelLayout inLayout{};
        // Some sources give a channel count without saying which channels they are. The usual
        // layout for that count is assumed, such as stereo for two, and mono if there is no count.
        if (pFrame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || pFrame->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&inLayout, std::max(1, pFrame->ch_layout.nb_channels));
        else if (av_channel_layout_copy(&inLayout, &pFrame->ch_layout) < 0)
            return Outcome::Memory;
        const int nErr = swr_alloc_set_opts2(&pSwr, &c->ch_layout, c->sample_fmt, c->sample_rate, &inLayout,
                                             AVSampleFormat(pFrame->format), pFrame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        if (nErr < 0 || swr_init(pSwr) < 0) {
            swr_free(&pSwr);
            return Outcome::Format;
        }
        m_pSwr.reset(pSwr);
        m_nInRate = pFrame->sample_rate;
        m_nInFmt = pFrame->format;
        m_nInChannels = pFrame->ch_layout.nb_channels;
    }
    // An upper bound that includes samples the resampler still holds from earlier calls; the
    // buffer is sized by it, and the convert call may return fewer.
    const int nMax = swr_get_out_samples(m_pSwr.get(), pFrame->nb_samples);
    if (nMax <= 0)
        return Outcome::Ok;
    uint8_t **ppData = nullptr;
    if (av_samples_alloc_array_and_samples(&ppData, nullptr, c->ch_layout.nb_channels, nMax, c->sample_fmt, 0) < 0)
        return Outcome::Memory;
    int nGot = swr_convert(m_pSwr.get(), ppData, nMax, const_cast<const uint8_t **>(pFrame->extended_data),
                           pFrame->nb_samples);
    int nOffset = 0;
    // A skip can span several frames. With 1500 to skip and 1024 converted, all 1024 go and 476
    // remain; the next 1024 lose 476 and keep 548. Dropped samples do not move the cursor.
    if (nGot > 0 && m_nSkip > 0) {
        const int nDrop = int(std::min<int64_t>(m_nSkip, nGot));
        m_nSkip -= nDrop;
        nOffset = nDrop;
        nGot -= nDrop;
    }
    Outcome eOut = Outcome::Ok;
    if (nGot > 0) {
        uint8_t *apPlanes[AV_NUM_DATA_POINTERS] = {};
        const int nBps = av_get_bytes_per_sample(c->sample_fmt);
        const bool bPlanar = av_sample_fmt_is_planar(c->sample_fmt);
        const int nPlanes = bPlanar ? c->ch_layout.nb_channels : 1;
        // Planar audio has one plane per channel, interleaved audio a single plane with all
        // channels side by side. Dropping 476 samples of interleaved 16-bit stereo therefore moves
        // the start by 476 * 2 * 2 = 1904 bytes.
        for (int i = 0; i < nPlanes && i < AV_NUM_DATA_POINTERS; ++i)
            apPlanes[i] = ppData[i] + nOffset * nBps * (bPlanar ? 1 : c->ch_layout.nb_channels);
        if (av_audio_fifo_write(m_pFifo, reinterpret_cast<void **>(apPlanes), nGot) < nGot)
            eOut = Outcome::Memory;
        m_nCursor += nGot;
    }
    // The samples are one block that starts at the first plane, and the pointer array is a second
    // allocation. The samples go first because the array holds their address.
    av_freep(&ppData[0]);
    av_freep(&ppData);
    return eOut == Outcome::Ok ? Drain(false, sink) : eOut;
}

// Moves the cursor forward with silence, encoding between chunks so the FIFO stays small: 10000
// samples go in as 4096, 4096 and 1808. Zero or a negative count does nothing. A pending skip is
// left for the next Push and does not shorten the silence.
Outcome CAudioEncoder::PadSilence(int64_t nSamples, const PacketSink &sink)
{
    AVCodecContext *c = m_pCtx.get();
    while (nSamples > 0) {
        const int nChunk = int(std::min<int64_t>(nSamples, 4096));
        uint8_t **ppData = nullptr;
        if (av_samples_alloc_array_and_samples(&ppData, nullptr, c->ch_layout.nb_channels, nChunk, c->sample_fmt, 0) < 0)
            return Outcome::Memory;
        av_samples_set_silence(ppData, 0, nChunk, c->ch_layout.nb_channels, c->sample_fmt);
        const int nWrote = av_audio_fifo_write(m_pFifo, reinterpret_cast<void **>(ppData), nChunk);
        av_freep(&ppData[0]);
        av_freep(&ppData);
        if (nWrote < nChunk)
            return Outcome::Memory;
        m_nCursor += nChunk;
        nSamples -= nChunk;
        const Outcome eOut = Drain(false, sink);
        if (eOut != Outcome::Ok)
            return eOut;
    }
    return Outcome::Ok;
}

// The order matters: the remainder in the FIFO has to be encoded before the null frame tells the
// encoder that its input has ended.
Outcome CAudioEncoder::Flush(const PacketSink &sink)
{
    const Outcome eOut = Drain(true, sink);
    return eOut != Outcome::Ok ? eOut : Send(nullptr, sink);
}

// Cuts the FIFO into encoder frames. A remainder shorter than a frame waits for more samples
// unless bFinal is set: with 1024 to a frame, 2500 samples give two frames and leave 452.
Outcome CAudioEncoder::Drain(bool bFinal, const PacketSink &sink)
{
    AVCodecContext *c = m_pCtx.get();
    // Encoders without a fixed frame size, such as PCM, report 0 and are fed in blocks of 1024.
    const int nFrame = c->frame_size > 0 ? c->frame_size : 1024;
    while (av_audio_fifo_size(m_pFifo) >= nFrame || (bFinal && av_audio_fifo_size(m_pFifo) > 0)) {
        const int nTake = std::min(nFrame, av_audio_fifo_size(m_pFifo));
        av_frame_unref(m_pFrame.get());
        // Only the final frame can be short. An encoder that accepts any size gets just the
        // samples left, while one with a fixed size gets a full frame: 452 samples are followed by
        // 572 of silence.
        m_pFrame->nb_samples = (c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || c->frame_size <= 0 ? nTake : nFrame;
        m_pFrame->format = c->sample_fmt;
        m_pFrame->sample_rate = c->sample_rate;
        // Each frame gets a fresh buffer, because the encoder may still hold a reference to the
        // one before.
        if (av_channel_layout_copy(&m_pFrame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(m_pFrame.get(), 0) < 0)
            return Outcome::Memory;
        if (m_pFrame->nb_samples > nTake)
            av_samples_set_silence(m_pFrame->extended_data, nTake, m_pFrame->nb_samples - nTake,
                                   c->ch_layout.nb_channels, c->sample_fmt);
        av_audio_fifo_read(m_pFifo, reinterpret_cast<void **>(m_pFrame->extended_data), nTake);
        m_pFrame->pts = m_nNextPts;
        // Counts what is sent, including silence that fills up the last frame, so after a flush it
        // can be ahead of the cursor.
        m_nNextPts += m_pFrame->nb_samples;
        const Outcome eOut = Send(m_pFrame.get(), sink);
        if (eOut != Outcome::Ok)
            return eOut;
    }
    return Outcome::Ok;
}

// Gives the encoder one frame, or null to end its input, and passes on every packet that is then
// ready. Running out of packets is the normal way out of the loop, both between frames and at the
// end.
Outcome CAudioEncoder::Send(AVFrame *pFrame, const PacketSink &sink)
{
    int nErr = avcodec_send_frame(m_pCtx.get(), pFrame);
    if (nErr < 0 && nErr != AVERROR_EOF)
        return CodecOutcome(nErr);
    for (;;) {
        nErr = avcodec_receive_packet(m_pCtx.get(), m_pPkt.get());
        if (nErr == AVERROR(EAGAIN) || nErr == AVERROR_EOF)
            return Outcome::Ok;
        if (nErr < 0)
            return CodecOutcome(nErr);
        const Outcome eOut = sink(m_pPkt.get());
        av_packet_unref(m_pPkt.get());
        if (eOut != Outcome::Ok)
            return eOut;
    }
}

} // namespace mediawork
