// A video decoder over one stream, with the engine's thread cap and picture-size limit.
#pragma once

#include "engine/common/LibavPtr.h"

namespace kestra {

class CVideoDecoder
{
public:
    // bOrderOnly: the pictures are not looked at (index scan): skip the loop filter and IDCT.
    // bLowDelay: each picture as soon as its packet is in (slice threads only: frame threads hold
    // back one picture per thread), for live streams.
    bool Open(const AVStream *pStream, int nThreads, bool bOrderOnly = false, bool bLowDelay = false)
    {
        return Prepare(pStream, nThreads, bOrderOnly, bLowDelay) && OpenPrepared();
    }
    // Open in two steps: the stream's parameters taken on the thread that reads the stream, the
    // decoder (and its threads) opened on any other.
    bool Prepare(const AVStream *pStream, int nThreads, bool bOrderOnly = false, bool bLowDelay = false);
    bool OpenPrepared();
    // 1 sent; 0 the decoder is full (receive first); -1 refused.
    int Send(const AVPacket *pPkt);
    // 1 a frame; 0 needs input; -1 drained (end) or failed.
    int Receive(AVFrame *pFrame);
    void Flush();
    // Which frames the decoder may skip: AVDISCARD_DEFAULT, _NONREF, _NONKEY.
    void SetDiscard(AVDiscard eDiscard);
    AVCodecContext *Ctx() const { return m_pCtx.get(); }

private:
    lumivue::AvCodecCtxPtr m_pCtx;
};

} // namespace kestra
