// One port's sound output: its own SDL2 audio device ("share": several ports sound at once).
// Without an audio device everything still succeeds and the samples are dropped.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwrContext;

namespace kestra {

class CSound
{
public:
    ~CSound();
    // Play thread: queues the frame when bAudible, otherwise drops it.
    void Push(const AVFrame *pFrame, bool bAudible, uint16_t nVolume);
    // Drops what is queued (seek, pause, stop).
    void Clear();
    void Close();

private:
    bool EnsureDevice();
    SDL_AudioDeviceID m_nDev = 0;
    bool m_bTried = false;
    SwrContext *m_pSwr = nullptr;
    int m_nInRate = 0, m_nInFormat = -1, m_nInChannels = 0;
    int m_nOutRate = 48000, m_nOutChannels = 2;
    std::vector<int16_t> m_vecBuf;
};

} // namespace kestra
