// Owning wrappers for the libav* objects the engine keeps, so every early return frees them.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace lumivue {

struct AvFrameDeleter { void operator()(AVFrame *p) const { av_frame_free(&p); } };
struct AvPacketDeleter { void operator()(AVPacket *p) const { av_packet_free(&p); } };
struct AvCodecCtxDeleter { void operator()(AVCodecContext *p) const { avcodec_free_context(&p); } };
struct SwsDeleter { void operator()(SwsContext *p) const { sws_freeContext(p); } };
struct SwrDeleter { void operator()(SwrContext *p) const { swr_free(&p); } };

using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;
using AvCodecCtxPtr = std::unique_ptr<AVCodecContext, AvCodecCtxDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

inline AvFramePtr MakeFrame() { return AvFramePtr(av_frame_alloc()); }
inline AvPacketPtr MakePacket() { return AvPacketPtr(av_packet_alloc()); }

// A new reference to the same frame data (no pixel copy); null when out of memory.
inline AvFramePtr RefFrame(const AVFrame *pSrc)
{
    AvFramePtr p(av_frame_alloc());
    if (p && av_frame_ref(p.get(), pSrc) < 0)
        p.reset();
    return p;
}

} // namespace lumivue
