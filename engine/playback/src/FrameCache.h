// Decoded frames kept by frame number for backward steps and reverse play, within a byte cap of
// the port and one budget shared by every port of the process. Play thread only (the shared
// budget is atomic).
#pragma once

#include "engine/common/LibavPtr.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace kestra {

namespace framebudget {
// Bytes of decoded pictures all caches together may hold: 768 MiB, or a quarter of the machine's
// memory when that is less (at least 64 MiB); KESTRA_FRAME_BUDGET_MIB sets it (read once).
size_t Budget();
// Bytes the caches hold now, and the most they held at once since the process started.
size_t InUse();
size_t PeakInUse();
} // namespace framebudget

struct CachedFrame
{
    lumivue::AvFramePtr pFrame;
    int64_t nTimeMs = 0;
};

class CFrameCache
{
public:
    explicit CFrameCache(size_t nCapBytes) : m_nCap(nCapBytes) {}
    ~CFrameCache() { Clear(); }
    CFrameCache(const CFrameCache &) = delete;
    CFrameCache &operator=(const CFrameCache &) = delete;
    bool Has(int n) const { return m_map.count(n) != 0; }
    const CachedFrame *Get(int n) const
    {
        auto it = m_map.find(n);
        return it == m_map.end() ? nullptr : &it->second;
    }
    // Keeps a reference to the frame. When over the cap (the port's own, its share of the
    // budget while other caches hold frames too, or the budget itself), frames farthest from
    // nFocus go first (in reverse play the caller drops the ones above the focus before); a frame
    // that would be the farthest itself is not kept.
    void Put(int n, const AVFrame *pFrame, int64_t nTimeMs, int nFocus);
    // Gives back what is above this cache's share of the budget (other caches started to hold
    // frames since it filled), farthest from nFocus first.
    void Trim(int nFocus);
    void DropAbove(int n);
    void Clear();
    // Lowest frame number of the unbroken run of cached frames that ends just below n.
    int RunStartBelow(int n) const;
    // Highest frame number held; -1 when empty.
    int Highest() const { return m_map.empty() ? -1 : m_map.rbegin()->first; }
    size_t Bytes() const { return m_nBytes; }

private:
    static size_t FrameBytes(const AVFrame *p);
    // The most this cache may hold now.
    size_t Cap() const;
    // Erases the frame farthest from nFocus unless it is no farther than nKeep; false when
    // nothing was erased.
    bool DropFarthest(int nFocus, int nKeep);
    void Account(size_t nAdd, size_t nSub);
    size_t m_nCap;
    size_t m_nBytes = 0;
    std::map<int, CachedFrame> m_map;
};

} // namespace kestra
