// Decoding and encoding for the jobs that cannot copy packets: a clip's partial groups in a raw
// H.264 output, a merge of unlike recordings, a conversion to AVI. Frames travel through
// callbacks so no job holds more than the codec's own delay.
#pragma once

#include "engine/clipmerge/src/MediaWork.h"
#include "engine/common/LibavPtr.h"

#include <functional>
#include <string>

struct AVAudioFifo;

namespace mediawork {

using PacketSink = std::function<Outcome(AVPacket *)>;
using FrameSink = std::function<Outcome(AVFrame *)>;

class CDecoder
{
public:
    Outcome Open(const AVStream *pStream, int nThreads);
    // pPkt null drains the decoder; it accepts packets again afterwards.
    Outcome Decode(const AVPacket *pPkt, const FrameSink &sink);
    AVCodecContext *Ctx() const { return m_pCtx.get(); }

private:
    lumivue::AvCodecCtxPtr m_pCtx;
    lumivue::AvFramePtr m_pFrame;
};

struct VideoSpec
{
    AVCodecID eCodec = AV_CODEC_ID_H264;
    int nWidth = 0, nHeight = 0;
    AVRational fps{25, 1};
    AVRational timeBase{1, 90000};
    AVRational sar{1, 1};
    int64_t nBitRate = 0;          // 0: constant quality
    bool bGlobalHeader = false;    // parameter sets in the container rather than in the stream
    int nThreads = 0;
    // A few dozen frames (a cut group): no look-ahead and threads by slices, so the encoder does
    // not spend longer starting and draining its frame threads than encoding.
    bool bShortRun = false;
};

// Scales every frame it is given to the encoder's size and pixel format, then encodes it. A
// picture of another shape keeps its shape: scaled to fit, centred, with black borders (a merge
// of 704x576 and 1920x1080 recordings shows each as it was recorded, not stretched).
class CVideoEncoder
{
public:
    Outcome Open(const VideoSpec &spec);
    // pFrame null flushes. The frame's pts is in VideoSpec::timeBase.
    Outcome Encode(const AVFrame *pFrame, const PacketSink &sink);
    AVCodecContext *Ctx() const { return m_pCtx.get(); }

private:
    void FitPicture(const AVFrame *pFrame, const AVCodecContext *c);

    lumivue::AvCodecCtxPtr m_pCtx;
    lumivue::SwsPtr m_pSws;
    lumivue::AvFramePtr m_pScaled;
    lumivue::AvPacketPtr m_pPkt;
    int m_nSrcW = 0, m_nSrcH = 0, m_nSrcFmt = -1;
    AVRational m_srcSar{0, 1};
    // Where the scaled picture lies in the encoder's frame (even, inside it); the whole frame when
    // the shapes agree or the encoder's format cannot take borders.
    int m_nFitX = 0, m_nFitY = 0, m_nFitW = 0, m_nFitH = 0;
};

struct AudioSpec
{
    AVCodecID eCodec = AV_CODEC_ID_AAC;
    int nSampleRate = 48000;
    int nChannels = 2;
    int64_t nBitRate = 128000;
    bool bGlobalHeader = false;
};

// Resamples what it is given into the encoder's format, keeps it in a FIFO and encodes whole
// encoder frames. Time is a sample count from the start of the output (the encoder's pts), so a
// job lines its sources up by padding silence or dropping samples at the cursor.
class CAudioEncoder
{
public:
    CAudioEncoder() = default;
    ~CAudioEncoder();
    CAudioEncoder(const CAudioEncoder &) = delete;
    CAudioEncoder &operator=(const CAudioEncoder &) = delete;

    Outcome Open(const AudioSpec &spec);
    Outcome Push(const AVFrame *pFrame, const PacketSink &sink);
    Outcome PadSilence(int64_t nSamples, const PacketSink &sink);
    void SkipNext(int64_t nSamples) { m_nSkip += nSamples; }
    Outcome Flush(const PacketSink &sink);
    // Samples given so far (pushed less skipped, plus silence), in the output's rate.
    int64_t Cursor() const { return m_nCursor; }
    AVCodecContext *Ctx() const { return m_pCtx.get(); }

private:
    Outcome Drain(bool bFinal, const PacketSink &sink);
    Outcome Send(AVFrame *pFrame, const PacketSink &sink);

    lumivue::AvCodecCtxPtr m_pCtx;
    lumivue::SwrPtr m_pSwr;
    AVAudioFifo *m_pFifo = nullptr;
    lumivue::AvFramePtr m_pFrame;
    lumivue::AvPacketPtr m_pPkt;
    int m_nInRate = 0, m_nInFmt = -1, m_nInChannels = 0;
    int64_t m_nCursor = 0;
    int64_t m_nNextPts = 0;
    int64_t m_nSkip = 0;
};

} // namespace mediawork
