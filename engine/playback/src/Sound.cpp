/*
 * Converts decoded audio frames to interleaved 16-bit stereo at the device's rate, scales them by
 * the volume and queues them on an SDL device. Push drives it all: the device opens on the first
 * audible frame, and the resampler is built from that frame's format and rebuilt when the format
 * changes. Clear empties only the device's queue, while Close also frees the resampler, so a later
 * Push starts afresh.
 */
#include "engine/playback/src/Sound.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <mutex>

namespace kestra {

namespace {
bool InitAudioOnce()
{
    // One attempt serves the whole process: its result, failure included, is what every later call
    // returns.
    static std::once_flag s_once;
    static bool s_bOk = false;
    std::call_once(s_once, [] {
        // The sound library's own SIGINT/SIGTERM handlers only queue an event nobody reads: the
        // program (or the process's default) decides what those signals do.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        s_bOk = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    });
    return s_bOk;
}
}

CSound::~CSound()
{
    Close();
}

void CSound::Close()
{
    if (m_nDev)
        SDL_CloseAudioDevice(m_nDev);
    m_nDev = 0;
    // Lets the next audible Push try the device again, even after a failed open.
    m_bTried = false;
    swr_free(&m_pSwr);
}

bool CSound::EnsureDevice()
{
    // A failed open is remembered, so later frames don't retry it until Close.
    if (m_nDev || m_bTried)
        return m_nDev != 0;
    m_bTried = true;
    if (!InitAudioOnce())
        return false;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    m_nDev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!m_nDev)
        return false;
    // Only the rate may differ from the request, so the resampler targets this one. At 48000 Hz
    // the one-second limit in Push is 192000 bytes.
    m_nOutRate = have.freq;
    m_nOutChannels = 2;
    // SDL opens devices paused.
    SDL_PauseAudioDevice(m_nDev, 0);
    return true;
}

void CSound::Clear()
{
    if (m_nDev)
        SDL_ClearQueuedAudio(m_nDev);
}

void CSound::Push(const AVFrame *pFrame, bool bAudible, uint16_t nVolume)
{
    // EnsureDevice is tested last, so a muted port opens no device.
    if (!bAudible || !pFrame || pFrame->nb_samples <= 0 || !EnsureDevice())
        return;
    // More than a second queued: the video side is not keeping up; drop rather than drift.
    if (SDL_GetQueuedAudioSize(m_nDev) > uint32_t(m_nOutRate * m_nOutChannels * 2))
        return;
    if (!m_pSwr || pFrame->sample_rate != m_nInRate || pFrame->format != m_nInFormat ||
        pFrame->ch_layout.nb_channels != m_nInChannels) {
        swr_free(&m_pSwr);
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout in;
        if (pFrame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || pFrame->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&in, pFrame->ch_layout.nb_channels > 0 ? pFrame->ch_layout.nb_channels : 1);
        else if (av_channel_layout_copy(&in, &pFrame->ch_layout) < 0)
            return;
        const int n = swr_alloc_set_opts2(&m_pSwr, &out, AV_SAMPLE_FMT_S16, m_nOutRate, &in,
                                          AVSampleFormat(pFrame->format), pFrame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (n < 0 || swr_init(m_pSwr) < 0) {
            // With no resampler left, the next frame tries to build one again.
            swr_free(&m_pSwr);
            return;
        }
        m_nInRate = pFrame->sample_rate;
        m_nInFormat = pFrame->format;
        m_nInChannels = pFrame->ch_layout.nb_channels;
    }
    // An upper bound that counts samples still held in the resampler; nGot is the real number.
    const int nMax = swr_get_out_samples(m_pSwr, pFrame->nb_samples);
    if (nMax <= 0)
        return;
    m_vecBuf.resize(size_t(nMax) * size_t(m_nOutChannels));
    uint8_t *aOut[1] = {reinterpret_cast<uint8_t *>(m_vecBuf.data())};
    const int nGot = swr_convert(m_pSwr, aOut, nMax, const_cast<const uint8_t **>(pFrame->extended_data),
                                 pFrame->nb_samples);
    if (nGot <= 0)
        return;
    const size_t nSamples = size_t(nGot) * size_t(m_nOutChannels);
    // 65535 is full volume and skips the scaling. At 32768 a sample of 20000 becomes 10000; the
    // largest product, 32768 * 65535, still fits in int32_t.
    if (nVolume != 65535)
        for (size_t i = 0; i < nSamples; ++i)
            m_vecBuf[i] = int16_t(int32_t(m_vecBuf[i]) * int32_t(nVolume) / 65535);
    SDL_QueueAudio(m_nDev, m_vecBuf.data(), uint32_t(nSamples * sizeof(int16_t)));
}

} // namespace kestra
