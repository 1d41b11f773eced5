// The fixture maker checked from the outside: every file is opened with libavformat alone (the
// recorder files through an AVIOContext that hides the 40-byte header), every frame decoded and
// read back, so a test built on a fixture can trust frame i to be frame i.
#include "tests/support/MediaFixture.h"

#include "engine/common/RecorderHeader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTransform>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
#include <libswscale/swscale.h>
}

#include <bit>
#include <cstdio>
#include <map>
#include <memory>

using fixture::VideoSpec;
// Lets a VideoSpec travel in a QVariant, which is how QTest stores the data columns that QFETCH
// reads. It has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(fixture::VideoSpec)

namespace {

// Reads a file from nOffset on, as if the bytes before it were not there.
struct OffsetFile
{
    // Opened and closed by DecodeAll(); this struct has no destructor and never closes it.
    FILE *pFile = nullptr;
    int64_t nOffset = 0;
    int64_t nSize = 0;   // of what follows the offset

    // Read callback for libavformat. A short read is passed on as it is, but zero bytes must
    // become AVERROR_EOF, because a plain 0 is not a valid end marker there. A read error that
    // yields no bytes also ends the stream this way.
    static int Read(void *pOpaque, uint8_t *pBuf, int nSize)
    {
        auto *p = static_cast<OffsetFile *>(pOpaque);
        const size_t n = std::fread(pBuf, 1, size_t(nSize), p->pFile);
        return n == 0 ? AVERROR_EOF : int(n);
    }
    // Seek callback. The positions libavformat gives and gets back do not count the skipped bytes:
    // with an offset of 40, its position 0 is byte 40 of the file, and an ftell() of 140 is
    // reported as 100.
    static int64_t Seek(void *pOpaque, int64_t nPos, int nWhence)
    {
        auto *p = static_cast<OffsetFile *>(pOpaque);
        // AVSEEK_SIZE asks for the length and is no movement, so it is answered before the file
        // position is touched.
        if (nWhence & AVSEEK_SIZE)
            return p->nSize;
        int64_t nTarget = nPos;
        // The mask leaves only SEEK_SET, SEEK_CUR or SEEK_END; libavformat may add the
        // AVSEEK_FORCE flag to the same argument.
        if ((nWhence & 3) == SEEK_CUR)
            nTarget = std::ftell(p->pFile) - p->nOffset + nPos;
        else if ((nWhence & 3) == SEEK_END)
            nTarget = p->nSize + nPos;
        // A negative target would land in the hidden bytes before the offset, so it is refused
        // just like a failed fseek().
        if (nTarget < 0 || std::fseek(p->pFile, long(nTarget + p->nOffset), SEEK_SET) != 0)
            return -1;
        return nTarget;
    }
};

// What DecodeAll() found in one file. The per-frame vectors grow together, one entry per decoded
// video frame, so the same position in each means the same frame; vecIndexLarge alone is shorter.
struct Decoded
{
    bool bOpened = false;
    std::vector<int> vecIndex;          // per frame in display order: the index read back
    std::vector<int> vecIndexSmall;     // the same from the frame scaled to BGRA 64 x 32
    // Entry k belongs to frame k * fps: 75 frames at 25 fps give three entries, for frames 0, 25
    // and 50.
    std::vector<int> vecIndexLarge;     // and to 1920 x 1080 (the first frame of each second)
    std::vector<bool> vecKey;
    std::vector<AVPictureType> vecType;
    std::vector<int64_t> vecPtsMs;      // AV_NOPTS_VALUE where the frame had none
    AVCodecID nVideoCodec = AV_CODEC_ID_NONE;
    AVCodecID nAudioCodec = AV_CODEC_ID_NONE;
    int nAudioRate = 0;
    int nAudioChannels = 0;
    // Counted per channel, so dividing by the rate gives seconds for mono and stereo alike.
    int64_t nAudioSamples = 0;
    double dToneHz = 0;
    // Stays empty when the container has no such tag, which MakeVideo() requires of files made
    // without a wall clock.
    std::string strCreationTime;
};

// The frame as a render sink gets it: colour-converted and scaled to the sink's size in one step.
QImage ToSink(SwsContext **ppSws, const AVFrame *f, int nWidth, int nHeight)
{
    *ppSws = sws_getCachedContext(*ppSws, f->width, f->height, AVPixelFormat(f->format), nWidth, nHeight,
                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // A null image reads as index -1, so a failed conversion shows up as a wrong frame index in
    // the caller.
    if (!*ppSws)
        return QImage();
    QImage img(nWidth, nHeight, QImage::Format_RGB32);
    // sws_scale() takes arrays of plane pointers and strides. BGRA is one packed plane, so only
    // the first entry is used; in memory it matches Format_RGB32 on a little-endian machine.
    uint8_t *apDst[4] = {img.bits(), nullptr, nullptr, nullptr};
    const int anDstStride[4] = {int(img.bytesPerLine()), 0, 0, 0};
    sws_scale(*ppSws, f->data, f->linesize, 0, f->height, apDst, anDstStride);
    return img;
}

struct CodecCloser
{
    // avcodec_free_context() wants the address of a pointer so that it can null it; the by-value
    // parameter serves as that pointer.
    void operator()(AVCodecContext *p) const { avcodec_free_context(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;

// Returns an opened decoder owned by the caller, or null when there is no decoder or it does not
// open. On the early returns the smart pointer frees a context that was only partly set up.
CodecPtr OpenDecoder(const AVStream *pSt)
{
    const AVCodec *pDec = avcodec_find_decoder(pSt->codecpar->codec_id);
    if (!pDec)
        return nullptr;
    CodecPtr ctx(avcodec_alloc_context3(pDec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), pSt->codecpar) < 0)
        return nullptr;
    // With one thread there is no frame-threading delay on top of the codec's own reordering
    // delay.
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), pDec, nullptr) < 0)
        return nullptr;
    return ctx;
}

// Upward zero crossings of channel 0, with some hysteresis so that coding noise near zero does
// not count, and the first 100 ms skipped (encoder priming).
struct ToneCounter
{
    int nRate = 0;
    int64_t nSeen = 0;
    int64_t nCounted = 0;
    int nCrossings = 0;
    int nSign = 0;

    void Add(double d)
    {
        // At 16000 Hz the first 1600 samples are dropped. nSeen goes on counting after that, while
        // nCounted holds only the samples that the tone is measured over.
        if (nSeen++ < nRate / 10)
            return;
        ++nCounted;
        // Values from -0.1 to 0.1 leave nSign alone, so a wobble such as 0.02, -0.03, 0.02 counts
        // nothing. A crossing needs a real negative swing first, hence the very first rise, with
        // nSign still 0, is not counted.
        if (d > 0.1) {
            if (nSign < 0)
                ++nCrossings;
            nSign = 1;
        } else if (d < -0.1) {
            nSign = -1;
        }
    }
    // Feeds channel 0 only. Interleaved formats step over the other channels with i * nCh, planar
    // ones hold channel 0 alone in data[0]. Integers are scaled to -1..1 so that the thresholds in
    // Add() fit each format. Any other format adds nothing, and Hz() then stays 0.
    void AddFrame(const AVFrame *f)
    {
        const int nCh = f->ch_layout.nb_channels;
        for (int i = 0; i < f->nb_samples; ++i) {
            switch (f->format) {
            case AV_SAMPLE_FMT_S16: Add(reinterpret_cast<const int16_t *>(f->data[0])[i * nCh] / 32768.0); break;
            case AV_SAMPLE_FMT_S16P: Add(reinterpret_cast<const int16_t *>(f->data[0])[i] / 32768.0); break;
            case AV_SAMPLE_FMT_FLT: Add(reinterpret_cast<const float *>(f->data[0])[i * nCh]); break;
            case AV_SAMPLE_FMT_FLTP: Add(reinterpret_cast<const float *>(f->data[0])[i]); break;
            default: return;
            }
        }
    }
    // One crossing is one period: 1000 crossings in 16000 counted samples at 16000 Hz are 1000 Hz.
    // The check keeps a file without audio from dividing by zero.
    double Hz() const { return nCounted > 0 ? nCrossings * double(nRate) / double(nCounted) : 0; }
};

// Opens the file, runs each packet through its decoder and collects what MakeVideo() checks.
// bOpened becomes true only once the video decoder, and the audio decoder if there is an audio
// stream, are open; on an earlier return the result has no frames.
Decoded DecodeAll(const QString &strPath, bool bRecorder, int nFps)
{
    Decoded out;
    OffsetFile src;
    src.pFile = std::fopen(QFile::encodeName(strPath).constData(), "rb");
    if (!src.pFile)
        return out;
    std::fseek(src.pFile, 0, SEEK_END);
    src.nOffset = bRecorder ? lumivue::kRecorderHeaderSize : 0;
    // The position is still at the end of the file here, so ftell() gives the full length. Taking
    // the offset off makes SEEK_END and AVSEEK_SIZE agree with the shifted positions.
    src.nSize = std::ftell(src.pFile) - src.nOffset;
    std::fseek(src.pFile, long(src.nOffset), SEEK_SET);

    const int nIoSize = 32768;
    // The buffer must come from av_malloc(), because libavformat may free it and put another in
    // its place.
    auto *pIoBuf = static_cast<uint8_t *>(av_malloc(nIoSize));
    AVIOContext *pIo = avio_alloc_context(pIoBuf, nIoSize, 0, &src, &OffsetFile::Read, nullptr, &OffsetFile::Seek);
    AVFormatContext *pFmt = avformat_alloc_context();
    pFmt->pb = pIo;
    // Tells avformat_close_input() to leave pb alone; the cleanup below frees it instead.
    pFmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVPacket *pPkt = av_packet_alloc();
    AVFrame *pFrame = av_frame_alloc();
    // The order matters: the input is closed while its AVIOContext still exists, the buffer goes
    // before the context that points to it, and the file last. The buffer is taken from pIo
    // because it may no longer be pIoBuf. The guard is declared before the decoders, so it runs
    // after they are gone.
    const auto cleanup = qScopeGuard([&] {
        avformat_close_input(&pFmt);
        if (pIo)
            av_freep(&pIo->buffer);
        avio_context_free(&pIo);
        av_packet_free(&pPkt);
        av_frame_free(&pFrame);
        std::fclose(src.pFile);
    });
    // No name is passed, so the format has to be recognised from the bytes alone. When opening
    // fails, avformat_open_input() frees the context and nulls pFmt, which avformat_close_input()
    // accepts.
    if (avformat_open_input(&pFmt, nullptr, nullptr, nullptr) < 0
        || avformat_find_stream_info(pFmt, nullptr) < 0)
        return out;
    if (const AVDictionaryEntry *e = av_dict_get(pFmt->metadata, "creation_time", nullptr, 0))
        out.strCreationTime = e->value;

    const int nVideo = av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int nAudio = av_find_best_stream(pFmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (nVideo < 0)
        return out;
    CodecPtr video = OpenDecoder(pFmt->streams[nVideo]);
    CodecPtr audio = nAudio >= 0 ? OpenDecoder(pFmt->streams[nAudio]) : nullptr;
    // A file without audio is fine, but an audio stream that cannot be decoded makes the whole
    // file count as not opened.
    if (!video || (nAudio >= 0 && !audio))
        return out;
    out.bOpened = true;
    out.nVideoCodec = pFmt->streams[nVideo]->codecpar->codec_id;
    ToneCounter tone;
    if (audio) {
        out.nAudioCodec = pFmt->streams[nAudio]->codecpar->codec_id;
        out.nAudioRate = audio->sample_rate;
        out.nAudioChannels = audio->ch_layout.nb_channels;
        tone.nRate = audio->sample_rate;
    }
    const AVRational tbVideo = pFmt->streams[nVideo]->time_base;
    // One context per target size. A single shared one would be rebuilt at each switch between
    // small and large.
    SwsContext *pSwsSmall = nullptr, *pSwsLarge = nullptr;
    const auto freeSws = qScopeGuard([&] {
        sws_freeContext(pSwsSmall);
        sws_freeContext(pSwsLarge);
    });

    // Takes out the frames that are ready; the loop ends when the decoder wants more input, is
    // drained or fails. Frames come out in display order, so the position in the vectors is the
    // display number whatever the packet order was.
    const auto receive = [&](AVCodecContext *pCtx) {
        while (avcodec_receive_frame(pCtx, pFrame) >= 0) {
            if (pCtx == video.get()) {
                // Read straight from the luma plane with the decoder's own stride, which may be
                // wider than the picture. No colour conversion is involved here, unlike in the two
                // scaled readings below.
                out.vecIndex.push_back(fixture::ReadFrameIndexY(pFrame->data[0], pFrame->width,
                                                                pFrame->height, pFrame->linesize[0]));
                out.vecIndexSmall.push_back(fixture::ReadFrameIndex(ToSink(&pSwsSmall, pFrame, 64, 32)));
                // The index was pushed just above, so size - 1 is the number of this frame; at 25
                // fps that picks frames 0, 25, 50.
                if ((out.vecIndex.size() - 1) % size_t(nFps) == 0)
                    out.vecIndexLarge.push_back(fixture::ReadFrameIndex(ToSink(&pSwsLarge, pFrame, 1920, 1080)));
                out.vecKey.push_back(pFrame->key_frame != 0);
                out.vecType.push_back(pFrame->pict_type);
                const int64_t nPts = pFrame->best_effort_timestamp;
                // A missing timestamp is kept as the marker and not rescaled, or it could pass for
                // a time. With a time base of 1/90000, a timestamp of 3600 becomes 40 ms.
                out.vecPtsMs.push_back(nPts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                                              : av_rescale_q(nPts, tbVideo, AVRational{1, 1000}));
            } else {
                out.nAudioSamples += pFrame->nb_samples;
                tone.AddFrame(pFrame);
            }
            av_frame_unref(pFrame);
        }
    };
    // Audio and video packets arrive interleaved and go to their decoder by stream index; those of
    // other streams are dropped. The packet is unreferenced in each round, used or not.
    while (av_read_frame(pFmt, pPkt) >= 0) {
        AVCodecContext *pCtx = pPkt->stream_index == nVideo ? video.get()
            : pPkt->stream_index == nAudio                  ? audio.get()
                                                            : nullptr;
        if (pCtx && avcodec_send_packet(pCtx, pPkt) >= 0)
            receive(pCtx);
        av_packet_unref(pPkt);
    }
    // A null packet starts the flush. Decoders hold frames back for reordering, so without this
    // the last frames of a stream with B-frames would be missing.
    for (AVCodecContext *pCtx : {video.get(), audio.get()}) {
        if (pCtx && avcodec_send_packet(pCtx, nullptr) >= 0)
            receive(pCtx);
    }
    out.dToneHz = tone.Hz();
    return out;
}

bool HasBFrames(const std::string &strCodec)
{
    return strCodec != "mjpeg";
}

// Expects display order, where the B-frames lie between their neighbours: I B B P B B P gives 2.
// Any other type resets the run.
int LongestBRun(const std::vector<AVPictureType> &vec)
{
    int nLongest = 0, nRun = 0;
    for (AVPictureType t : vec) {
        nRun = t == AV_PICTURE_TYPE_B ? nRun + 1 : 0;
        nLongest = std::max(nLongest, nRun);
    }
    return nLongest;
}

// The spec's audio names are looked up as encoder names, which fits all but mp3, whose encoder is
// libmp3lame. AV_CODEC_ID_NONE comes back when FFmpeg was built without that encoder.
AVCodecID AudioId(const std::string &str)
{
    const AVCodec *p = avcodec_find_encoder_by_name(str == "mp3" ? "libmp3lame" : str.c_str());
    return p ? p->id : AV_CODEC_ID_NONE;
}

// Turns clockwise for positive angles. The result takes the turned size, so 320 x 240 becomes 240
// x 320 at 90 degrees.
QImage Rotated(const QImage &img, int nDegrees)
{
    return img.transformed(QTransform().rotate(nDegrees));
}

QImage JpegRoundTrip(const QImage &img, int nQuality)
{
    QByteArray ba;
    QBuffer buf(&ba);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", nQuality);
    return QImage::fromData(ba, "JPEG");
}

// A file that cannot be opened gives the same empty array as an empty file, so callers compare
// sizes or contents.
QByteArray ReadBytes(const QString &strPath)
{
    QFile f(strPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QTest runs initTestCase() first, then each slot once per row of the function with the same name
// and _data. Each test makes the files it needs, so any of them can run alone; they share just the
// temporary folder.
class tst_MediaFixture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void MakeVideo_data();
    void MakeVideo();
    void MakeVideoRefused_data();
    void MakeVideoRefused();

    void PictureLayout_data();
    void PictureLayout();
    void ReadFrameIndex_data();
    void ReadFrameIndex();
    void ReadRotation_data();
    void ReadRotation();
    void NotAFixture_data();
    void NotAFixture();

    void Truncate_data();
    void Truncate();
    void FlipBits();

private:
    QTemporaryDir m_dir;
};

void tst_MediaFixture::initTestCase()
{
    av_log_set_level(AV_LOG_ERROR);
    // When this fails, QTest skips the remaining tests, so none of them writes to a folder that
    // does not exist.
    QVERIFY(m_dir.isValid());
}

void tst_MediaFixture::MakeVideo_data()
{
    QTest::addColumn<VideoSpec>("spec");

    const qint64 nClock = 1767225600123;   // 2026-01-01 00:00:00.123 UTC
    // Sets what differs between the rows and leaves size, frame rate, sample rate, channels and
    // tone at the spec's defaults. A wall clock of 0 means no start time.
    const auto make = [](const char *szContainer, const char *szCodec, const char *szAudio, int nFrames, int nGop,
                         int nBFrames, qint64 nWallClockMs) {
        VideoSpec s;
        s.strContainer = szContainer;
        s.strCodec = szCodec;
        s.strAudio = szAudio;
        s.nFrames = nFrames;
        s.nGop = nGop;
        s.nBFrames = nBFrames;
        s.nWallClockStartMs = nWallClockMs;
        return s;
    };
    // The default spec as the engine tests use it.
    QTest::newRow("mp4 h264 aac default") << make("mp4", "h264", "aac", 75, 25, 2, nClock);
    QTest::newRow("mp4 h264 no B") << make("mp4", "h264", "", 30, 10, 0, 0);
    QTest::newRow("mp4 h264 3B gop 12") << make("mp4", "h264", "mp3", 36, 12, 3, 0);
    QTest::newRow("mp4 hevc") << make("mp4", "hevc", "", 30, 10, 2, 0);
    QTest::newRow("mp4 mpeg4 mp2") << make("mp4", "mpeg4", "mp2", 30, 10, 2, 0);
    // The group length has no say in the expected result here: MakeVideo() wants each mjpeg frame
    // to be a keyframe.
    QTest::newRow("mp4 mjpeg") << make("mp4", "mjpeg", "", 12, 5, 0, 0);
    QTest::newRow("mp4 mpeg2video") << make("mp4", "mpeg2video", "aac", 30, 10, 2, 0);
    QTest::newRow("mov h264 alaw") << make("mov", "h264", "pcm_alaw", 30, 10, 2, nClock);
    QTest::newRow("mov hevc mulaw") << make("mov", "hevc", "pcm_mulaw", 30, 10, 1, 0);
    QTest::newRow("mov mjpeg s16le") << make("mov", "mjpeg", "pcm_s16le", 12, 5, 0, 0);
    QTest::newRow("mkv h264 mp3") << make("mkv", "h264", "mp3", 30, 10, 2, nClock);
    QTest::newRow("mkv mpeg4 alaw") << make("mkv", "mpeg4", "pcm_alaw", 30, 10, 2, 0);
    QTest::newRow("mkv mpeg2video aac") << make("mkv", "mpeg2video", "aac", 30, 10, 2, 0);
    QTest::newRow("avi h264 s16le") << make("avi", "h264", "pcm_s16le", 30, 10, 2, 0);
    QTest::newRow("avi h264 no B") << make("avi", "h264", "", 30, 10, 0, 0);
    QTest::newRow("avi hevc") << make("avi", "hevc", "", 30, 10, 2, 0);
    QTest::newRow("avi mpeg4 mp2") << make("avi", "mpeg4", "mp2", 30, 10, 2, 0);
    QTest::newRow("avi mjpeg mulaw") << make("avi", "mjpeg", "pcm_mulaw", 12, 5, 0, 0);
    QTest::newRow("ts h264 aac") << make("ts", "h264", "aac", 30, 10, 2, 0);
    QTest::newRow("ts hevc mp2") << make("ts", "hevc", "mp2", 30, 10, 2, 0);
    QTest::newRow("ts mpeg4") << make("ts", "mpeg4", "", 30, 10, 2, 0);
    QTest::newRow("ts mpeg2video mp3") << make("ts", "mpeg2video", "mp3", 30, 10, 2, 0);
    QTest::newRow("ps h264 mp2") << make("ps", "h264", "mp2", 30, 10, 2, 0);
    QTest::newRow("ps hevc aac") << make("ps", "hevc", "aac", 30, 10, 2, 0);
    QTest::newRow("ps mpeg4 mp3") << make("ps", "mpeg4", "mp3", 30, 10, 2, 0);
    QTest::newRow("ps mpeg2video") << make("ps", "mpeg2video", "", 30, 10, 2, 0);
    QTest::newRow("raw h264") << make("h264", "h264", "", 30, 10, 2, 0);
    QTest::newRow("raw hevc") << make("hevc", "hevc", "", 30, 10, 2, 0);
    QTest::newRow("rec-ps h264 mp2") << make("rec-ps", "h264", "mp2", 30, 10, 2, nClock);
    QTest::newRow("rec-ps mpeg2video") << make("rec-ps", "mpeg2video", "", 30, 10, 2, nClock);
    QTest::newRow("rec-ps h264 aac no B") << make("rec-ps", "h264", "aac", 30, 10, 0, nClock);
    QTest::newRow("rec-ts h264 aac") << make("rec-ts", "h264", "aac", 30, 10, 2, nClock);
    // With a clock of 0 the recorder header is still parsed, and its start time must then read 0.
    QTest::newRow("rec-ts hevc") << make("rec-ts", "hevc", "", 30, 10, 2, 0);
    QTest::newRow("rec-ts mpeg4 mp3") << make("rec-ts", "mpeg4", "mp3", 30, 10, 2, nClock);
    // Other shapes: bars of a fractional pixel width, other rates, stereo.
    VideoSpec s = make("mp4", "h264", "", 30, 15, 2, 0);
    // 200 / 16 bars are 12.5 pixels each. At 15 fps a frame lasts 66.67 ms, so the timestamps are
    // no whole milliseconds either.
    s.nWidth = 200;
    s.nHeight = 150;
    s.nFps = 15;
    QTest::newRow("mp4 h264 200x150 15 fps") << s;
    s = make("mkv", "h264", "aac", 30, 30, 2, nClock);
    s.nWidth = 352;
    s.nHeight = 288;
    s.nFps = 30;
    s.nSampleRate = 44100;
    s.nChannels = 2;
    s.nToneHz = 440;
    QTest::newRow("mkv h264 352x288 30 fps stereo 44.1 kHz") << s;
    s = make("rec-ts", "h264", "mp2", 25, 25, 2, nClock);
    s.nWidth = 1280;
    s.nHeight = 720;
    // 25 frames at 50 fps last half a second, of which ToneCounter skips 100 ms. One crossing in
    // the remaining 0.4 s is worth 2.5 Hz.
    s.nFps = 50;
    s.nSampleRate = 48000;
    QTest::newRow("rec-ts h264 720p 50 fps mp2 48 kHz") << s;
}

// Writes one file per row, decodes it with DecodeAll() and compares in turn the codec, frame
// order, keyframes, B-frames, times, audio and the stored start time. A failed check leaves the
// function, so later checks may rely on earlier ones.
void tst_MediaFixture::MakeVideo()
{
    QFETCH(VideoSpec, spec);
    const QString strContainer = QString::fromStdString(spec.strContainer);
    const QString strCodec = QString::fromStdString(spec.strCodec);
    const QString strAudio = QString::fromStdString(spec.strAudio);
    const int nFrames = spec.nFrames;
    const int nGop = spec.nGop;
    const int nBFrames = spec.nBFrames;
    const int64_t nWallClockMs = spec.nWallClockStartMs;
    const bool bRecorder = strContainer.startsWith("rec-");
    // The row name makes the path unique, and it carries no container extension, so the format
    // cannot be told from the file name.
    const QString strPath = m_dir.filePath(QString(QTest::currentDataTag()).replace(' ', '_'));

    std::string strErr;
    QVERIFY2(fixture::CanMake(spec, &strErr), strErr.c_str());
    QVERIFY2(fixture::MakeVideo(strPath.toStdString(), spec, &strErr), strErr.c_str());

    const Decoded d = DecodeAll(strPath, bRecorder, spec.nFps);
    QVERIFY(d.bOpened);
    QCOMPARE(avcodec_get_name(d.nVideoCodec), spec.strCodec.c_str());
    // Must come before the loop, which indexes the per-frame vectors up to nFrames.
    QCOMPARE(int(d.vecIndex.size()), nFrames);
    for (int i = 0; i < nFrames; ++i) {
        QCOMPARE(d.vecIndex[size_t(i)], i);
        QCOMPARE(d.vecIndexSmall[size_t(i)], i);
        if (i % spec.nFps == 0)
            QCOMPARE(d.vecIndexLarge[size_t(i / spec.nFps)], i);
        const bool bIntraOnly = strCodec == "mjpeg";
        // Both a missing and an extra keyframe fail: with a group of 10 and 30 frames, exactly 0,
        // 10 and 20 must be keyframes.
        if (d.vecKey[size_t(i)] != (bIntraOnly || i % nGop == 0))
            QFAIL(qPrintable(QString("frame %1: keyframe %2").arg(i).arg(d.vecKey[size_t(i)])));
    }
    // An exact match, so an encoder that used fewer B-frames than asked for fails as well.
    QCOMPARE(LongestBRun(d.vecType), HasBFrames(spec.strCodec) ? nBFrames : 0);

    // Constant frame rate from the first frame; from 0 where the container can say so. Raw streams
    // have no timestamps, and AVI only decoding times, which B-frames reorder away.
    const bool bReordered = HasBFrames(spec.strCodec) && nBFrames > 0;
    const bool bTimed = strContainer != "h264" && strContainer != "hevc" && !(strContainer == "avi" && bReordered);
    if (bTimed) {
        for (int i = 0; i < nFrames; ++i) {
            QVERIFY(d.vecPtsMs[size_t(i)] != AV_NOPTS_VALUE);
            // Multiplied before dividing, so the rounding does not add up: frame 14 at 15 fps is
            // 14000 / 15 = 933 ms, whereas 14 * 66 would be 924. The tolerance of 1 ms below takes
            // the rounding to the container's time base.
            const int64_t nExpect = d.vecPtsMs[0] + int64_t(i) * 1000 / spec.nFps;
            QVERIFY2(std::abs(d.vecPtsMs[size_t(i)] - nExpect) <= 1, qPrintable(QString::number(i)));
        }
        // The MPEG streams may start at another time, so for them only the distances between
        // frames are checked.
        if (strContainer == "mp4" || strContainer == "mov" || strContainer == "mkv" || strContainer == "avi")
            QCOMPARE(d.vecPtsMs[0], int64_t(0));
    }

    if (strAudio.isEmpty()) {
        QCOMPARE(d.nAudioCodec, AV_CODEC_ID_NONE);
    } else {
        // MP4 and the MPEG streams have one type for all MPEG audio layers, which FFmpeg reads as
        // mp3; its mp3 decoder plays layer II too (the tone below shows it).
        const bool bMp2AsMp3 = strAudio == "mp2" && d.nAudioCodec == AV_CODEC_ID_MP3;
        QVERIFY2(d.nAudioCodec == AudioId(spec.strAudio) || bMp2AsMp3, avcodec_get_name(d.nAudioCodec));
        const bool bG711 = strAudio == "pcm_alaw" || strAudio == "pcm_mulaw";
        // A sample rate that is not set must come out as 8000 Hz for the two G.711 codecs and
        // 16000 Hz for the rest.
        QCOMPARE(d.nAudioRate, spec.nSampleRate > 0 ? spec.nSampleRate : bG711 ? 8000 : 16000);
        QCOMPARE(d.nAudioChannels, spec.nChannels);
        const double dSeconds = double(d.nAudioSamples) / d.nAudioRate;
        // Lossy codecs work in whole blocks and may add priming or padding. One 1152-sample MPEG
        // audio frame at 16000 Hz lasts 72 ms, which the 0.15 s allow for.
        QVERIFY2(std::abs(dSeconds - double(nFrames) / spec.nFps) < 0.15, qPrintable(QString::number(dSeconds)));
        // Three percent of 440 Hz are 13.2 Hz, room for the crossings cut off at both ends of the
        // measured stretch.
        QVERIFY2(std::abs(d.dToneHz - spec.nToneHz) < spec.nToneHz * 0.03, qPrintable(QString::number(d.dToneHz)));
    }

    const int64_t nStored = fixture::StoredWallClockMs(spec);
    if (bRecorder) {
        const QByteArray ba = ReadBytes(strPath);
        lumivue::RecorderHeader h;
        QVERIFY(lumivue::ParseRecorderHeader(reinterpret_cast<const uint8_t *>(ba.constData()), size_t(ba.size()), &h));
        QCOMPARE(h.nSystemFormat, strContainer == "rec-ps" ? uint16_t(lumivue::RecSystemPs) : uint16_t(lumivue::RecSystemTs));
        const std::map<QString, uint16_t> mapVideo{{"h264", lumivue::RecVideoH264}, {"hevc", lumivue::RecVideoH265},
                                                   {"mpeg4", lumivue::RecVideoMpeg4}, {"mpeg2video", lumivue::RecVideoMpeg2}};
        // at() throws for a codec that is not in the map, so a new recorder row with another codec
        // needs an entry here; the audio map below works the same way.
        QCOMPARE(h.nVideoFormat, mapVideo.at(strCodec));
        // mp2 and mp3 share one value, so the header alone does not tell the two apart.
        const std::map<QString, uint16_t> mapAudio{{"", 0}, {"aac", 0x2001}, {"mp2", 0x2000}, {"mp3", 0x2000}};
        QCOMPARE(h.nAudioFormat, mapAudio.at(strAudio));
        // Without audio DecodeAll() leaves rate and channels at 0, and the header must say 0 too.
        QCOMPARE(int(h.nSampleRate), d.nAudioRate);
        QCOMPARE(int(h.nChannels), d.nAudioChannels);
        QVERIFY(h.bHasMark);
        QCOMPARE(h.nWallClockStartMs, nWallClockMs);
        // The recorder header keeps the milliseconds, so nothing may be lost here, unlike with the
        // creation_time below.
        QCOMPARE(nStored, nWallClockMs);
    } else if (nWallClockMs > 0) {
        QVERIFY2(!d.strCreationTime.empty(), "no creation_time");
        int64_t nUs = 0;
        // The last argument 0 asks for a date, not a duration; the result is in microseconds since
        // 1970.
        QCOMPARE(av_parse_time(&nUs, d.strCreationTime.c_str(), 0), 0);
        QCOMPARE(nUs / 1000, nStored);
        // A container may drop the fraction of a second but must not round up: for a clock ending
        // in .123 the stored time may end in .000, never in the next second.
        QVERIFY(nStored > nWallClockMs - 1000 && nStored <= nWallClockMs);
    } else {
        QVERIFY(d.strCreationTime.empty());
    }
}

void tst_MediaFixture::MakeVideoRefused_data()
{
    QTest::addColumn<VideoSpec>("spec");
    QTest::addColumn<bool>("bCanMakeKnows");   // false: only writing the file can fail

    const auto make = [](const char *szContainer, const char *szCodec, const char *szAudio) {
        VideoSpec s;
        s.strContainer = szContainer;
        s.strCodec = szCodec;
        s.strAudio = szAudio;
        return s;
    };
    QTest::newRow("unknown container") << make("flv", "h264", "") << true;
    QTest::newRow("unknown codec") << make("mp4", "vp9", "") << true;
    QTest::newRow("unknown audio") << make("mp4", "h264", "opus") << true;
    QTest::newRow("raw h264 with hevc") << make("h264", "hevc", "") << true;
    QTest::newRow("raw with audio") << make("hevc", "hevc", "aac") << true;
    QTest::newRow("ts mjpeg") << make("ts", "mjpeg", "") << true;
    QTest::newRow("ps alaw") << make("ps", "h264", "pcm_alaw") << true;
    QTest::newRow("ps mjpeg") << make("ps", "mjpeg", "") << true;
    QTest::newRow("rec-ps alaw") << make("rec-ps", "h264", "pcm_alaw") << true;
    QTest::newRow("mp4 s16le") << make("mp4", "h264", "pcm_s16le") << true;
    VideoSpec s = make("mp4", "h264", "");
    s.nWidth = 321;
    QTest::newRow("odd width") << s << true;
    s = make("mp4", "h264", "");
    s.nFrames = 0;
    QTest::newRow("no frames") << s << true;
    // The last index would be 65536, which needs a 17th bit; with 65536 frames it would be 65535,
    // which still fits the 16 bars.
    s.nFrames = 65537;
    QTest::newRow("index beyond 16 bits") << s << true;
    s = make("mp4", "h264", "");
    s.nBFrames = 25;
    QTest::newRow("B-frames fill the group") << s << true;
    s = make("mp4", "mpeg2video", "");
    // MPEG-2 video picks its frame rate from a short list that starts near 24 fps.
    s.nFps = 15;
    QTest::newRow("mpeg2 at 15 fps") << s << true;
    s = make("mp4", "h264", "mp2");
    // Layer II is defined for 16000 Hz and up, not for 11025 Hz.
    s.nSampleRate = 11025;
    QTest::newRow("mp2 at 11025 Hz") << s << true;
    s = make("mp4", "h264", "aac");
    // At 16000 Hz, the rate MakeVideo() expects for aac when none is set, half the rate is 8000
    // Hz. So even a tone exactly on the limit is refused.
    s.nToneHz = 8000;
    QTest::newRow("tone above Nyquist") << s << true;
    QTest::newRow("folder missing") << make("mp4", "h264", "") << false;
}

void tst_MediaFixture::MakeVideoRefused()
{
    QFETCH(VideoSpec, spec);
    QFETCH(bool, bCanMakeKnows);
    // A spec that CanMake() accepts can be made to fail only by the target, so that row gets a
    // folder that was never created.
    const QString strFolder = bCanMakeKnows ? m_dir.path() : m_dir.filePath("no/such/folder");
    const QString strPath = strFolder + "/refused_" + QString(QTest::currentDataTag()).replace(' ', '_');
    std::string strErr;
    QCOMPARE(fixture::CanMake(spec, &strErr), !bCanMakeKnows);
    // The error text must be there exactly when the spec is refused.
    QCOMPARE(strErr.empty(), !bCanMakeKnows);
    // Cleared so that the text checked after MakeVideo() is its own and not left over from
    // CanMake().
    strErr.clear();
    QVERIFY(!fixture::MakeVideo(strPath.toStdString(), spec, &strErr));
    QVERIFY(!strErr.empty());
    // A refusal must not leave an empty or half-written file behind.
    QVERIFY(!QFile::exists(strPath));
}

// The layout other tests and people rely on, pinned pixel by pixel so that the drawing and the
// reader cannot drift together (a reader that only agrees with its own drawing proves nothing).
void tst_MediaFixture::PictureLayout_data()
{
    QTest::addColumn<QPoint>("pt");
    QTest::addColumn<int>("nY");
    // Frame 0x8001 at 320 x 240: bars are 20 pixels wide, the top half 120 rows high.
    QTest::newRow("leftmost bar is bit 15") << QPoint(10, 5) << 235;
    // The bar at x holds bit 15 - x / 20: x = 30 gives bit 14, and x = 290 gives bit 1. Of 0x8001
    // only the bits 15 and 0 are set, so just the outer bars are white, 235 in video range, and
    // the others black, 16.
    QTest::newRow("second bar is bit 14") << QPoint(30, 60) << 16;
    // Row 119 is the last of the top half; the grey row below, at y = 120, is the first of the
    // bottom half. Together they pin the border.
    QTest::newRow("rightmost bar is bit 0") << QPoint(310, 119) << 235;
    QTest::newRow("bit 1") << QPoint(290, 60) << 16;
    QTest::newRow("bottom half grey") << QPoint(10, 120) << 128;
    QTest::newRow("grey on the right") << QPoint(300, 200) << 128;
    QTest::newRow("white block bottom-left") << QPoint(40, 180) << 235;
    QTest::newRow("black block beside it") << QPoint(120, 180) << 16;
    QTest::newRow("grey between the blocks") << QPoint(90, 180) << 128;
}

void tst_MediaFixture::PictureLayout()
{
    QFETCH(QPoint, pt);
    QFETCH(int, nY);
    const std::vector<uint8_t> vec = fixture::MakeFrameYV12(0x8001, 320, 240);
    // A full luma plane and two chroma planes of a quarter each: 76800 + 2 * 19200 = 115200 bytes.
    QCOMPARE(vec.size(), size_t(320 * 240 * 3 / 2));
    QCOMPARE(int(vec[size_t(pt.y() * 320 + pt.x())]), nY);
    // Neutral chroma: the picture is grey in every colour conversion.
    QVERIFY(std::all_of(vec.begin() + 320 * 240, vec.end(), [](uint8_t c) { return c == 128; }));
    QCOMPARE(fixture::ReadFrameIndexY(vec.data(), 320, 240, 320), 0x8001);
}

void tst_MediaFixture::ReadFrameIndex_data()
{
    QTest::addColumn<int>("nIndex");
    QTest::addColumn<QString>("strHow");

    // 0 and 0xffff have no edge between bars at all. 1 and 0x8000 are mirror images of each other,
    // so a reader that swaps left and right would take one for the other.
    for (int nIndex : {0, 1, 0x8000, 0x5a5a, 0xffff, 12345}) {
        for (const char *szHow : {"as drawn", "64x32", "1920x1080", "jpeg 64x32", "jpeg q30", "nearest 100x75",
                                  "grey8 yv12 plane"})
            QTest::addRow("%d %s", nIndex, szHow) << nIndex << QString(szHow);
    }
}

// Each treatment must leave the index readable and the picture upright. At 64 x 32 a bar is just 4
// pixels wide, at 100 x 75 it is 6.25. A name that matches no branch, such as "as drawn", tests
// the picture unchanged.
void tst_MediaFixture::ReadFrameIndex()
{
    QFETCH(int, nIndex);
    QFETCH(QString, strHow);
    const QImage img = fixture::MakeFrameImage(nIndex, 320, 240);
    QImage imgTest = img;
    if (strHow == "64x32")
        imgTest = img.scaled(64, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else if (strHow == "1920x1080")
        imgTest = img.scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else if (strHow == "jpeg 64x32")
        imgTest = JpegRoundTrip(img.scaled(64, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 75);
    else if (strHow == "jpeg q30")
        imgTest = JpegRoundTrip(img, 30);
    else if (strHow == "nearest 100x75")
        imgTest = img.scaled(100, 75, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Tests the reader for a bare luma plane, with 11-pixel bars at a width of 176. It returns
    // early because the checks below need a QImage.
    if (strHow == "grey8 yv12 plane") {
        const std::vector<uint8_t> vec = fixture::MakeFrameYV12(nIndex, 176, 144);
        QCOMPARE(vec.size(), size_t(176 * 144 * 3 / 2));
        QCOMPARE(fixture::ReadFrameIndexY(vec.data(), 176, 144, 176), nIndex);
        return;
    }
    // Tells a JPEG step that failed from a picture that was misread.
    QVERIFY(!imgTest.isNull());
    QCOMPARE(fixture::ReadFrameIndex(imgTest), nIndex);
    QCOMPARE(fixture::ReadRotation(imgTest), 0);
}

void tst_MediaFixture::ReadRotation_data()
{
    QTest::addColumn<int>("nDegrees");
    QTest::addColumn<QSize>("size");
    for (int nDegrees : {0, 90, 180, 270}) {
        QTest::addRow("%d 320x240", nDegrees) << nDegrees << QSize(320, 240);
        QTest::addRow("%d 64x32", nDegrees) << nDegrees << QSize(64, 32);
        QTest::addRow("%d 1280x720", nDegrees) << nDegrees << QSize(1280, 720);
    }
}

void tst_MediaFixture::ReadRotation()
{
    QFETCH(int, nDegrees);
    QFETCH(QSize, size);
    // All bars black, mixed, and all white: the angle must come out the same whatever index the
    // bars show.
    for (int nIndex : {0, 0x1234, 0xffff}) {
        const QImage img = fixture::MakeFrameImage(nIndex, size.width(), size.height());
        const QImage imgTurned = Rotated(img, nDegrees);
        QCOMPARE(fixture::ReadRotation(imgTurned), nDegrees);
        // A turned picture gives no index, so a caller has to turn it back by the angle from
        // ReadRotation() before reading it.
        QCOMPARE(fixture::ReadFrameIndex(imgTurned), nDegrees == 0 ? nIndex : -1);
        // Turned back, the picture reads as it was drawn.
        QCOMPARE(fixture::ReadFrameIndex(Rotated(imgTurned, 360 - nDegrees)), nIndex);
        // A mirror image is no turn of the frame.
        const QImage imgMirrored = imgTurned.mirrored(true, false);
        // Mirroring puts the white block on the other side of the black one, an order that no turn
        // can produce.
        QCOMPARE(fixture::ReadRotation(imgMirrored), -1);
        QCOMPARE(fixture::ReadFrameIndex(imgMirrored), -1);
    }
}

void tst_MediaFixture::NotAFixture_data()
{
    QTest::addColumn<QImage>("img");

    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(QColor(128, 128, 128));
    QTest::newRow("grey") << img;
    // Filling the same image again does not change the row added before: QImage shares its data on
    // copy and detaches on write.
    img.fill(Qt::black);
    QTest::newRow("black") << img;
    img.fill(Qt::white);
    QTest::newRow("white") << img;

    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    for (int y = 0; y < img.height(); ++y) {
        auto *p = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int v = int(rng.bounded(256));
            p[x] = qRgb(v, v, v);
        }
    }
    QTest::newRow("noise") << img;
    QTest::newRow("noise 64x32") << img.scaled(64, 32);

    const QImage imgFrame = fixture::MakeFrameImage(0x5a5a, 320, 240);
    // Eight bars stretched to 40 pixels each would still give a plausible value when read as
    // sixteen, so the picture has to be refused by its bottom half, where the blocks now sit in
    // the wrong place.
    QTest::newRow("left half") << imgFrame.copy(0, 0, 160, 240).scaled(320, 240);
    QTest::newRow("top three quarters") << imgFrame.copy(0, 0, 320, 180).scaled(320, 240);
    QTest::newRow("upside down") << imgFrame.mirrored(false, true);
    QImage imgNoMark = imgFrame;
    // The temporary painter ends with the statement, so the drawing is complete before the image
    // is used. The fill covers the whole bottom half and with it both blocks; the bars stay valid.
    // imgFrame keeps its own pixels.
    QPainter(&imgNoMark).fillRect(0, 120, 320, 120, QColor(130, 130, 130));
    QTest::newRow("no orientation mark") << imgNoMark;
    QImage imgNotGrey = imgFrame;
    // White over a part of the right-hand grey area; bars and blocks stay intact, so only a reader
    // that checks the grey notices.
    QPainter(&imgNotGrey).fillRect(180, 150, 120, 80, Qt::white);
    QTest::newRow("bottom half not grey") << imgNotGrey;
    // 12 pixels cannot hold 16 bars.
    QTest::newRow("too small") << imgFrame.scaled(12, 9);
    QTest::newRow("null") << QImage();
}

void tst_MediaFixture::NotAFixture()
{
    QFETCH(QImage, img);
    QCOMPARE(fixture::ReadFrameIndex(img), -1);
    QCOMPARE(fixture::ReadRotation(img), -1);
    if (!img.isNull()) {
        // The grey image stands in for a luma plane. QImage pads its lines to four bytes, so the
        // stride is passed on its own and not taken from the width.
        const QImage imgY = img.convertToFormat(QImage::Format_Grayscale8);
        QCOMPARE(fixture::ReadFrameIndexY(imgY.constBits(), imgY.width(), imgY.height(), int(imgY.bytesPerLine())), -1);
    }
}

void tst_MediaFixture::Truncate_data()
{
    QTest::addColumn<double>("dKeep");
    QTest::addColumn<bool>("bOk");
    QTest::newRow("nothing") << 0.0 << true;
    QTest::newRow("half") << 0.5 << true;
    QTest::newRow("all but the end") << 0.999 << true;
    QTest::newRow("all") << 1.0 << true;
    QTest::newRow("more than all") << 1.5 << false;
    QTest::newRow("negative") << -0.1 << false;
}

void tst_MediaFixture::Truncate()
{
    QFETCH(double, dKeep);
    QFETCH(bool, bOk);
    const QString strSrc = m_dir.filePath("truncate_src.mp4");
    const QString strDst = m_dir.filePath("truncate_dst.mp4");
    // The rows share this file name; without the removal, output from an earlier row could hide
    // that nothing was written.
    QFile::remove(strDst);
    VideoSpec spec;
    spec.nFrames = 10;
    QVERIFY(fixture::MakeVideo(strSrc.toStdString(), spec));
    QCOMPARE(fixture::Truncate(strSrc.toStdString(), strDst.toStdString(), dKeep), bOk);
    if (!bOk)
        return;
    const QByteArray baSrc = ReadBytes(strSrc);
    const QByteArray baDst = ReadBytes(strDst);
    // The size is rounded down: half of 10001 bytes is 5000.
    QCOMPARE(baDst.size(), qsizetype(double(baSrc.size()) * dKeep));
    // The kept part must be the unchanged start of the source; an empty result passes as well.
    QVERIFY(baSrc.startsWith(baDst));
    QVERIFY(!fixture::Truncate(m_dir.filePath("missing").toStdString(), strDst.toStdString(), dKeep));
}

void tst_MediaFixture::FlipBits()
{
    const QString strSrc = m_dir.filePath("flip_src.ts");
    VideoSpec spec;
    spec.strContainer = "ts";
    spec.nFrames = 10;
    QVERIFY(fixture::MakeVideo(strSrc.toStdString(), spec));
    const QByteArray baSrc = ReadBytes(strSrc);

    // A failed flip gives an empty array, which the size comparison below then catches.
    const auto flip = [&](int nFlips, uint32_t nSeed, const char *szName) {
        const QString strDst = m_dir.filePath(szName);
        return fixture::FlipBits(strSrc.toStdString(), strDst.toStdString(), nFlips, nSeed) ? ReadBytes(strDst)
                                                                                           : QByteArray();
    };
    // Counts the bits that differ from the source. It indexes baSrc by the length of ba, so ba
    // must not be longer; the loop compares the sizes first.
    const auto differingBits = [&](const QByteArray &ba) {
        int n = 0;
        for (qsizetype i = 0; i < ba.size(); ++i)
            n += std::popcount(uint8_t(ba[i] ^ baSrc[i]));
        return n;
    };
    for (int nFlips : {1, 17, 500}) {
        const QByteArray ba = flip(nFlips, 42, "flip_a.ts");
        QCOMPARE(ba.size(), baSrc.size());
        // The first 64 bytes are never touched, whatever the number of flips.
        QCOMPARE(ba.left(64), baSrc.left(64));
        // The count must match exactly, which needs distinct bits: one hit twice would be back at
        // its old value and lower the count.
        QCOMPARE(differingBits(ba), nFlips);
        // The same seed must damage the same bits, so that a test on a damaged file can be
        // repeated; another seed must give another file.
        QCOMPARE(flip(nFlips, 42, "flip_b.ts"), ba);
        QVERIFY(flip(nFlips, 43, "flip_c.ts") != ba);
    }
    QCOMPARE(flip(0, 1, "flip_d.ts"), baSrc);

    // Too few bytes past the protected start to flip that many distinct bits.
    const QString strSmall = m_dir.filePath("small.bin");
    QFile f(strSmall);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 66 bytes less the 64 protected ones leave 2, so 16 bits: 16 flips just fit and 17 must be
    // refused.
    f.write(QByteArray(66, 'x'));
    // Closing flushes the bytes to disk, where FlipBits() reads them through its own handle.
    f.close();
    QVERIFY(fixture::FlipBits(strSmall.toStdString(), m_dir.filePath("small_out").toStdString(), 16, 1));
    QVERIFY(!fixture::FlipBits(strSmall.toStdString(), m_dir.filePath("small_out").toStdString(), 17, 1));
    QVERIFY(!fixture::FlipBits(m_dir.filePath("missing").toStdString(), m_dir.filePath("x").toStdString(), 1, 1));
}


// Runs with a QCoreApplication and no window system, which is enough for QImage and for filling
// rectangles on it. The moc file is included below because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(tst_MediaFixture)
#include "tst_mediafixture.moc"
