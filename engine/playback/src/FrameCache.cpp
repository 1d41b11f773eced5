#include "engine/playback/src/FrameCache.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstdlib>

namespace kestra {

size_t CFrameCache::FrameBytes(const AVFrame *p)
{
    const int n = av_image_get_buffer_size(AVPixelFormat(p->format), p->width, p->height, 1);
    return n > 0 ? size_t(n) : size_t(p->width) * size_t(p->height) * 2;
}

void CFrameCache::Put(int n, const AVFrame *pFrame, int64_t nTimeMs, int nFocus)
{
    if (m_map.count(n))
        return;
    const size_t nNew = FrameBytes(pFrame);
    while (m_nBytes + nNew > m_nCap && !m_map.empty()) {
        auto itLo = m_map.begin();
        auto itHi = std::prev(m_map.end());
        auto itFar = (std::abs(itLo->first - nFocus) >= std::abs(itHi->first - nFocus)) ? itLo : itHi;
        if (std::abs(itFar->first - nFocus) <= std::abs(n - nFocus))
            return;   // the newcomer is the farthest: keep what we have
        m_nBytes -= FrameBytes(itFar->second.pFrame.get());
        m_map.erase(itFar);
    }
    lumivue::AvFramePtr pRef = lumivue::RefFrame(pFrame);
    if (!pRef)
        return;
    m_nBytes += nNew;
    m_map.emplace(n, CachedFrame{std::move(pRef), nTimeMs});
}

void CFrameCache::DropAbove(int n)
{
    for (auto it = m_map.upper_bound(n); it != m_map.end();) {
        m_nBytes -= FrameBytes(it->second.pFrame.get());
        it = m_map.erase(it);
    }
}

void CFrameCache::Clear()
{
    m_map.clear();
    m_nBytes = 0;
}

int CFrameCache::RunStartBelow(int n) const
{
    int nLow = n;
    while (nLow > 0 && m_map.count(nLow - 1))
        --nLow;
    return nLow;
}

} // namespace kestra
