// The conversion: every picture decoded, scaled to the asked size and encoded to MPEG-4 Part 2
// (FourCC "XVID", no B-frames) or Motion JPEG at a constant frame rate; the sound decoded and
// encoded to MP3 or 16-bit PCM, lined up with the first picture. AVI has one clock per stream:
// picture k is shown at k / rate, so a source frame lands on the nearest slot, a second frame on
// the same slot is dropped and a slot no frame reaches repeats the picture before it.
#include "engine/convert/src/Convert.h"

#include "engine/clipmerge/src/MediaCodec.h"

#include <algorithm>
#include <cmath>

namespace trevalo {

using mediawork::Outcome;

// Must come before Create, which needs m_strDst, and Run, which needs the open source. The job
// keeps only a pointer to ctl, so ctl has to stay alive until Run has returned.
Outcome CConversion::Prepare(const std::string &strSrc, const std::string &strDst, mediawork::JobControl &ctl)
{
    m_pCtl = &ctl;
    m_strDst = strDst;
    // Checked before anything is opened or created, so the output cannot replace the recording
    // being read.
    if (mediawork::SameFile(strSrc, strDst))
        return Outcome::SameFile;
    return m_src.Open(strSrc, &ctl.bCancel);
}

Outcome CConversion::Create(const ConvertSettings &settings)
{
    m_set = settings;
    return m_out.Create(m_strDst, "avi");
}

// Sets up both encoders and the output streams, writes the header, then pushes each packet through
// decoder, encoder and sink. Needs Prepare and Create to have succeeded. Every early return skips
// Finish, so the output is completed only on the last line.
Outcome CConversion::Run()
{
    const AVStream *pVideo = m_src.Video();
    const AVCodecParameters *pPar = pVideo->codecpar;
    // AVI gets a whole-number rate, so a 29.97 fps source becomes 30 and one below 1 fps becomes
    // 1.
    const int nRate = m_set.nFrameRate > 0 ? m_set.nFrameRate : std::clamp(int(std::lround(m_src.Fps())), 1, 60);
    const AVRational outTb{1, nRate};

    mediawork::VideoSpec vs;
    vs.eCodec = m_set.bMjpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_MPEG4;
    vs.nWidth = m_set.nWidth > 0 ? m_set.nWidth : pPar->width;
    vs.nHeight = m_set.nHeight > 0 ? m_set.nHeight : pPar->height;
    vs.fps = AVRational{nRate, 1};
    vs.timeBase = outTb;
    vs.nBitRate = m_set.nVideoBitRate;
    vs.bGlobalHeader = false;
    if (!m_set.bStretch) {
        // The picture keeps its shape on screen: the pixel aspect makes up for the new size.
        const AVRational srcSar = pPar->sample_aspect_ratio.num > 0 ? pPar->sample_aspect_ratio : AVRational{1, 1};
        const AVRational dar = av_mul_q(srcSar, AVRational{pPar->width, pPar->height});
        // A 1920x1080 source with square pixels has the shape 16:9; at 640x480 the pixel aspect
        // becomes 16/9 * 480/640 = 4/3. The masks drop an odd last row or column from the size
        // used here.
        vs.sar = av_mul_q(dar, AVRational{vs.nHeight & ~1, vs.nWidth & ~1});
        av_reduce(&vs.sar.num, &vs.sar.den, vs.sar.num, vs.sar.den, 65535);
    }
    mediawork::CVideoEncoder videoEnc;
    Outcome eOut = videoEnc.Open(vs);
    if (eOut != Outcome::Ok)
        return eOut;
    // One parameter block serves the video stream and then the audio stream. Failures after this
    // point are held in eOut or a null stream until the block has been freed, so no return leaks
    // it.
    AVCodecParameters *pOutPar = avcodec_parameters_alloc();
    if (!pOutPar)
        return Outcome::Memory;
    avcodec_parameters_from_context(pOutPar, videoEnc.Ctx());
    AVStream *pOutVideo = m_out.AddStream(pOutPar);
    if (pOutVideo && !m_set.bMjpeg)
        pOutVideo->codecpar->codec_tag = MKTAG('X', 'V', 'I', 'D');   // the FourCC AVI players know best

    const AVStream *pAudio = m_set.nAudioCodec != 0 ? m_src.Audio() : nullptr;
    mediawork::CDecoder audioDec;
    mediawork::CAudioEncoder audioEnc;
    AVStream *pOutAudio = nullptr;
    // Sound that no decoder opens for is left out and the conversion goes on; an audio encoder
    // that does not open ends the run.
    if (pAudio && audioDec.Open(pAudio, 1) == Outcome::Ok) {
        mediawork::AudioSpec as;
        as.eCodec = m_set.nAudioCodec == 2 ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_MP3;
        as.nSampleRate = pAudio->codecpar->sample_rate;
        as.nChannels = m_set.nAudioChannels > 0 ? m_set.nAudioChannels : std::clamp(pAudio->codecpar->ch_layout.nb_channels, 1, 2);
        as.nBitRate = m_set.nAudioBitRate > 0 ? m_set.nAudioBitRate : 64000 * as.nChannels;
        eOut = audioEnc.Open(as);
        if (eOut == Outcome::Ok) {
            avcodec_parameters_from_context(pOutPar, audioEnc.Ctx());
            pOutAudio = m_out.AddStream(pOutPar);
            if (!pOutAudio)
                eOut = Outcome::Memory;
        }
    } else {
        pAudio = nullptr;
    }
    avcodec_parameters_free(&pOutPar);
    if (eOut != Outcome::Ok)
        return eOut;
    if (!pOutVideo)
        return Outcome::Memory;
    // Only a request: the muxer may choose another time base in WriteHeader. That is why the sinks
    // rescale to the stream's own time base for each packet.
    pOutVideo->time_base = outTb;
    if (pOutAudio)
        pOutAudio->time_base = audioEnc.Ctx()->time_base;
    eOut = m_out.WriteHeader();
    if (eOut != Outcome::Ok)
        return eOut;

    mediawork::CDecoder videoDec;
    eOut = videoDec.Open(pVideo, 0);
    if (eOut != Outcome::Ok)
        return eOut;
    const int64_t nFirst = m_src.FirstVideoPts();
    const int64_t nDurMs = m_src.DurationMs();
    const int64_t nSize = avio_size(m_src.Fmt()->pb);
    int64_t nLastSlot = -1, nCount = 0, nFrames = 0;
    auto videoSink = [&](AVPacket *p) {
        p->stream_index = pOutVideo->index;
        av_packet_rescale_ts(p, outTb, pOutVideo->time_base);
        return m_out.Write(p);
    };
    auto onVideo = [&](AVFrame *f) {
        // Without usable timestamps the time comes from the count of decoded pictures. nCount
        // therefore also counts pictures dropped below, or the clock would run slow.
        double dSec = double(nCount) / m_src.Fps();
        if (m_src.HasTimestamps() && f->best_effort_timestamp != AV_NOPTS_VALUE)
            dSec = double(f->best_effort_timestamp - nFirst) * av_q2d(pVideo->time_base);
        ++nCount;
        // From 25 to 10 fps, frames at 0, 40, 80 and 120 ms round to slots 0, 0, 1 and 1, so the
        // second and fourth are dropped. From 10 to 25 fps, slots 0, 3 and 5 are filled and the
        // gaps stay as jumps in pts. Slots must strictly rise, and a picture that rounds to before
        // the first one is dropped too.
        const int64_t nSlot = std::llround(dSec * nRate);
        if (nSlot <= nLastSlot || nSlot < 0)
            return Outcome::Ok;
        nLastSlot = nSlot;
        ++nFrames;
        f->pts = nSlot;
        if (nDurMs > 0)
            m_pCtl->SetProgress(dSec * 1000.0 / double(nDurMs));
        return videoEnc.Encode(f, videoSink);
    };
    auto audioSink = [&](AVPacket *p) {
        p->stream_index = pOutAudio->index;
        av_packet_rescale_ts(p, audioEnc.Ctx()->time_base, pOutAudio->time_base);
        return m_out.Write(p);
    };
    bool bAudioAligned = false;
    auto onAudio = [&](AVFrame *f) {
        // Lines the sound up once, at the first decoded audio frame; later frames are simply
        // appended. If that first frame has no timestamp, the sound starts with the picture.
        if (!bAudioAligned) {
            bAudioAligned = true;
            if (f->best_effort_timestamp != AV_NOPTS_VALUE) {
                const int64_t nFirstA = av_rescale_q(nFirst, pVideo->time_base, pAudio->time_base);
                // The offset from the first picture in encoder time units: with a 1/8000 time
                // base, sound that begins 0.5 s late gives 4000 units of silence, and sound that
                // begins 0.5 s early has 4000 skipped.
                const int64_t nAt = av_rescale_q(f->best_effort_timestamp - nFirstA, pAudio->time_base,
                                                 audioEnc.Ctx()->time_base);
                if (nAt > 0) {
                    const Outcome e = audioEnc.PadSilence(nAt, audioSink);
                    if (e != Outcome::Ok)
                        return e;
                } else if (nAt < 0) {
                    audioEnc.SkipNext(-nAt);
                }
            }
        }
        return audioEnc.Push(f, audioSink);
    };

    lumivue::AvPacketPtr pPkt = lumivue::MakePacket();
    if (!pPkt)
        return Outcome::Memory;
    for (;;) {
        // Tested once per packet, so a stop takes effect after the packet in hand.
        if (m_pCtl->Cancelled())
            return Outcome::Stopped;
        eOut = m_src.ReadPacket(pPkt.get());
        // Range from ReadPacket is the normal end of the source, not a failure.
        if (eOut == Outcome::Range)
            break;
        if (eOut != Outcome::Ok)
            return eOut;
        if (pPkt->stream_index == m_src.VideoIndex()) {
            // With no known duration, progress is measured by the byte position in the file
            // instead of by picture time.
            if (nDurMs <= 0 && nSize > 0 && pPkt->pos >= 0)
                m_pCtl->SetProgress(double(pPkt->pos) / double(nSize));
            eOut = videoDec.Decode(pPkt.get(), onVideo);
        } else if (pAudio) {
            eOut = audioDec.Decode(pPkt.get(), onAudio);
        }
        av_packet_unref(pPkt.get());
        if (eOut != Outcome::Ok)
            return eOut;
    }
    // A null packet drains a codec. The order matters: pictures still held in the decoder pass
    // through onVideo into the encoder, so the encoder is drained after it; the sound follows the
    // same order.
    eOut = videoDec.Decode(nullptr, onVideo);
    if (eOut == Outcome::Ok)
        eOut = videoEnc.Encode(nullptr, videoSink);
    if (eOut == Outcome::Ok && pAudio)
        eOut = audioDec.Decode(nullptr, onAudio);
    if (eOut == Outcome::Ok && pAudio)
        eOut = audioEnc.Flush(audioSink);
    if (eOut != Outcome::Ok)
        return eOut;
    if (m_pCtl->Cancelled())
        return Outcome::Stopped;
    // No picture reached the encoder. The API reports this Range as TREVALO_ERR_EMPTY.
    if (nFrames == 0)
        return Outcome::Range;
    return m_out.Finish();
}

} // namespace trevalo
