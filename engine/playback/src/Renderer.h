// Turns a decoded frame into the sink's BGRA picture: crop (display region, given in rotated
// coordinates), rotation, colour, stretch to exactly the sink size. One per port, play thread only.
#pragma once

#include "engine/common/LibavPtr.h"
#include "engine/playback/include/Kestra.h"
#include "engine/playback/src/Overlay.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestra {

struct DisplaySettings
{
    bool bRegion = false;
    KESTRA_RECT rcRegion{0, 0, 0, 0};
    int nRotate = -1;        // -1 none, 0 left 90 degrees, 1 right 90 degrees, 2 180 degrees
    int nBrightness = 64, nContrast = 64, nSaturation = 64, nHue = 64;
    int nPrivateFlags = 7;   // overlay kinds drawn: bits of Kestra_RenderPrivateData
    bool IsIdentityColour() const
    {
        return nBrightness == 64 && nContrast == 64 && nSaturation == 64 && nHue == 64;
    }
};

class CRenderer
{
public:
    ~CRenderer();
    // Renders into an internal buffer described by *pOut (valid until the next call). False when
    // the frame or the size cannot be rendered.
    bool Render(const AVFrame *pSrc, const DisplaySettings &set, int nWidth, int nHeight, KESTRA_PICTURE *pOut);
    // A black picture of that size (the sink after Stop).
    bool Black(int nWidth, int nHeight, KESTRA_PICTURE *pOut);
    // Where the picture of the last Render came from and went (for the overlays).
    const PictureMap &Map() const { return m_map; }

private:
    SwsContext *m_pSws = nullptr;
    std::vector<uint8_t> m_vecScaled;
    std::vector<uint8_t> m_vecOut;
    PictureMap m_map;
};

// Cross-fade of two frames of the same size and format into pDst (motion flow's in-between
// pictures); nWeight256 is the share of pB, 0..256.
bool BlendFrames(const AVFrame *pA, const AVFrame *pB, int nWeight256, AVFrame *pDst);

// Storage of packed pictures. A player's first picture is written into fresh pages, one page
// fault each 4 KB: 760 for a 1080p picture, 15 ms and more where faults are slow (a virtual
// machine under load). Buffers of 2 MB and more are therefore whole transparent huge pages
// (aligned to them and advised): one fault each 2 MB, at the cost of rounding up to 2 MB.
void *AllocatePicture(size_t nBytes);
void FreePicture(void *p, size_t nBytes) noexcept;

template <class T>
struct PictureAllocator
{
    using value_type = T;
    PictureAllocator() noexcept = default;
    template <class U>
    PictureAllocator(const PictureAllocator<U> &) noexcept
    {
    }
    T *allocate(size_t n) { return static_cast<T *>(AllocatePicture(n * sizeof(T))); }
    void deallocate(T *p, size_t n) noexcept { FreePicture(p, n * sizeof(T)); }
    // A resize leaves new bytes as they are: every pack writes the whole picture, and clearing
    // it first doubled the writes of a player's first (fresh) picture.
    template <class U>
    void construct(U *p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const PictureAllocator<U> &) const noexcept
    {
        return true;
    }
};
using PictureBytes = std::vector<uint8_t, PictureAllocator<uint8_t>>;

// Packed YV12 (Y, V, U; stride = width) of a frame, converting other pixel formats. ppSws is a
// cached converter owned by the caller (null to start; free with sws_freeContext).
bool PackYv12(const AVFrame *pSrc, PictureBytes *pOut, SwsContext **ppSws);

} // namespace kestra
