// Decoded frames kept by frame number for backward steps and reverse play, within a byte cap.
// Play thread only.
#pragma once

#include "engine/common/LibavPtr.h"

#include <cstdint>
#include <map>

namespace kestra {

struct CachedFrame
{
    lumivue::AvFramePtr pFrame;
    int64_t nTimeMs = 0;
};

class CFrameCache
{
public:
    explicit CFrameCache(size_t nCapBytes) : m_nCap(nCapBytes) {}
    bool Has(int n) const { return m_map.count(n) != 0; }
    const CachedFrame *Get(int n) const
    {
        auto it = m_map.find(n);
        return it == m_map.end() ? nullptr : &it->second;
    }
    // Keeps a reference to the frame. When over the cap, frames farthest from nFocus go first
    // (in reverse play the caller drops the ones above the focus before); a frame that would be
    // the farthest itself is not kept.
    void Put(int n, const AVFrame *pFrame, int64_t nTimeMs, int nFocus);
    void DropAbove(int n);
    void Clear();
    // Lowest frame number of the unbroken run of cached frames that ends just below n.
    int RunStartBelow(int n) const;
    size_t Bytes() const { return m_nBytes; }

private:
    static size_t FrameBytes(const AVFrame *p);
    size_t m_nCap;
    size_t m_nBytes = 0;
    std::map<int, CachedFrame> m_map;
};

} // namespace kestra
