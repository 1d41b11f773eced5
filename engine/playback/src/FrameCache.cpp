/*
 * Keeps decoded frames by number and, when room runs out, evicts those farthest from a focus
 * frame. Process-wide atomics track the bytes in use, their peak and how many caches hold frames,
 * which sets each cache's share. Put reserves bytes in the shared total before it takes its
 * reference, and every removal returns them through Account.
 */
#include "engine/playback/src/FrameCache.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace kestra {

namespace {
std::atomic<size_t> g_nInUse{0};
std::atomic<size_t> g_nPeak{0};
std::atomic<int> g_nHolders{0};   // caches holding at least one frame

size_t ComputeBudget()
{
    constexpr size_t kMiB = size_t(1) << 20;
    if (const char *sz = std::getenv("KESTRA_FRAME_BUDGET_MIB")) {
        const long n = std::strtol(sz, nullptr, 10);
        if (n > 0 && n <= 1 << 20)
            return size_t(n) * kMiB;
    }
    size_t nBudget = 768 * kMiB;
    const long nPages = sysconf(_SC_PHYS_PAGES), nPage = sysconf(_SC_PAGESIZE);
    // Dividing before multiplying keeps the product small. 2 GiB in 4 KiB pages gives 524288 / 4 *
    // 4096 = 512 MiB, which replaces the 768 MiB default.
    if (nPages > 0 && nPage > 0)
        nBudget = std::min(nBudget, std::max(64 * kMiB, size_t(nPages) / 4 * size_t(nPage)));
    return nBudget;
}
} // namespace

namespace framebudget {
size_t Budget()
{
    static const size_t n = ComputeBudget();
    return n;
}
size_t InUse() { return g_nInUse.load(); }
size_t PeakInUse() { return g_nPeak.load(); }
} // namespace framebudget

size_t CFrameCache::FrameBytes(const AVFrame *p)
{
    const int n = av_image_get_buffer_size(AVPixelFormat(p->format), p->width, p->height, 1);
    return n > 0 ? size_t(n) : size_t(p->width) * size_t(p->height) * 2;
}

size_t CFrameCache::Cap() const
{
    // An even share among the caches that hold frames, this one counted as one of them.
    const int nHolders = g_nHolders.load() + (m_nBytes == 0 ? 1 : 0);
    // With a 768 MiB budget and two other holders, an empty cache counts three and may take 256
    // MiB.
    return std::min(m_nCap, framebudget::Budget() / size_t(std::max(1, nHolders)));
}

// Only nSub touches the shared total here: Put has already reserved nAdd there, so adding it again
// would count it twice.
void CFrameCache::Account(size_t nAdd, size_t nSub)
{
    const bool bWasEmpty = m_nBytes == 0;
    m_nBytes = m_nBytes + nAdd - nSub;
    if (bWasEmpty && m_nBytes > 0)
        g_nHolders.fetch_add(1);
    else if (!bWasEmpty && m_nBytes == 0)
        g_nHolders.fetch_sub(1);
    if (nSub)
        g_nInUse.fetch_sub(nSub);
}

bool CFrameCache::DropFarthest(int nFocus, int nKeep)
{
    if (m_map.empty())
        return false;
    auto itLo = m_map.begin();
    auto itHi = std::prev(m_map.end());
    // The map is ordered by number, so the farthest frame is at one of its ends; a tie drops the
    // lower one.
    auto itFar = (std::abs(itLo->first - nFocus) >= std::abs(itHi->first - nFocus)) ? itLo : itHi;
    // With focus 10, frames 4 to 12 held and newcomer 16, both distances are 6, so nothing is
    // erased. INT_MIN means there is no newcomer to compare.
    if (nKeep != INT_MIN && std::abs(itFar->first - nFocus) <= std::abs(nKeep - nFocus))
        return false;
    const size_t nSub = FrameBytes(itFar->second.pFrame.get());
    m_map.erase(itFar);
    Account(0, nSub);
    return true;
}

void CFrameCache::Put(int n, const AVFrame *pFrame, int64_t nTimeMs, int nFocus)
{
    if (m_map.count(n))
        return;
    const size_t nNew = FrameBytes(pFrame);
    const size_t nBudget = framebudget::Budget();
    for (;;) {
        if (m_nBytes + nNew <= Cap()) {
            // Reserve within the shared budget; the newcomer waits for room from this cache only.
            size_t nCur = g_nInUse.load();
            // A failed exchange reloads nCur, so the budget is tested again against the new total.
            // Success leaves nCur at the old total, so the test below passes only when the bytes
            // were reserved.
            while (nCur + nNew <= nBudget && !g_nInUse.compare_exchange_weak(nCur, nCur + nNew)) {
            }
            if (nCur + nNew <= nBudget)
                break;
        }
        if (!DropFarthest(nFocus, n))
            return;   // the newcomer is the farthest (or nothing is left to give): keep what we have
    }
    lumivue::AvFramePtr pRef = lumivue::RefFrame(pFrame);
    if (!pRef) {
        // Account has not seen these bytes yet, so the reservation is undone directly.
        g_nInUse.fetch_sub(nNew);
        return;
    }
    m_map.emplace(n, CachedFrame{std::move(pRef), nTimeMs});
    Account(nNew, 0);
    const size_t nNow = g_nInUse.load();
    size_t nPeak = g_nPeak.load();
    while (nNow > nPeak && !g_nPeak.compare_exchange_weak(nPeak, nNow)) {
    }
}

void CFrameCache::Trim(int nFocus)
{
    // Cap is read afresh each round, since other caches may fill or empty meanwhile.
    while (m_nBytes > Cap() && DropFarthest(nFocus, INT_MIN)) {
    }
}

void CFrameCache::DropAbove(int n)
{
    size_t nSub = 0;
    for (auto it = m_map.upper_bound(n); it != m_map.end();) {
        nSub += FrameBytes(it->second.pFrame.get());
        it = m_map.erase(it);
    }
    if (nSub)
        Account(0, nSub);
}

void CFrameCache::Clear()
{
    m_map.clear();
    if (m_nBytes)
        Account(0, m_nBytes);
}

int CFrameCache::RunStartBelow(int n) const
{
    int nLow = n;
    // With 5, 6 and 7 held, n = 8 gives 5; without 7 it gives 8 itself.
    while (nLow > 0 && m_map.count(nLow - 1))
        --nLow;
    return nLow;
}

} // namespace kestra
