#include "engine/playback/src/StreamBuffer.h"

#include <algorithm>
#include <cstring>

namespace kestra {

CStreamBuffer::CStreamBuffer(size_t nCapacity)
    : m_pRing(new uint8_t[std::max<size_t>(nCapacity, 1)]), m_nCap(std::max<size_t>(nCapacity, 1))
{
}

bool CStreamBuffer::Write(const uint8_t *pBuf, size_t nSize)
{
    std::lock_guard lock(m_mtx);
    const size_t nCap = m_nCap;
    if (m_bClosed)
        return false;
    if (nSize > nCap - m_nHeld) {
        // Refusals with nothing read between them are one gap. The reader reads as bytes come
        // and drops rather than wait, so gaps only pile up while a port is paused, at one
        // offset; the bound is for safety (past it the last gap moves on).
        constexpr size_t kMaxGaps = 4096;
        const uint64_t nAt = m_nReadTotal + m_nHeld;
        if (m_dqGaps.empty() || m_dqGaps.back() != nAt) {
            if (m_dqGaps.size() >= kMaxGaps)
                m_dqGaps.back() = nAt;
            else
                m_dqGaps.push_back(nAt);
        }
        return false;
    }
    size_t nTail = (m_nHead + m_nHeld) % nCap;
    const size_t nFirst = std::min(nSize, nCap - nTail);
    std::memcpy(m_pRing.get() + nTail, pBuf, nFirst);
    std::memcpy(m_pRing.get(), pBuf + nFirst, nSize - nFirst);
    m_nHeld += nSize;
    m_cv.notify_all();
    return true;
}

void CStreamBuffer::Clear()
{
    std::lock_guard lock(m_mtx);
    m_nHead = 0;
    m_nHeld = 0;
    // What comes after a clear follows nothing that was read before it.
    m_dqGaps.clear();
    m_dqGaps.push_back(m_nReadTotal);
}

void CStreamBuffer::Close()
{
    std::lock_guard lock(m_mtx);
    m_bClosed = true;
    m_cv.notify_all();
}

size_t CStreamBuffer::Held() const
{
    std::lock_guard lock(m_mtx);
    return m_nHeld;
}

int CStreamBuffer::Read(uint8_t *pBuf, int nSize)
{
    if (nSize <= 0)
        return 0;
    std::unique_lock lock(m_mtx);
    m_cv.wait(lock, [this] { return m_nHeld > 0 || m_bClosed; });
    if (m_bClosed)
        return 0;
    const size_t nCap = m_nCap;
    const size_t n = std::min(size_t(nSize), m_nHeld);
    const size_t nFirst = std::min(n, nCap - m_nHead);
    std::memcpy(pBuf, m_pRing.get() + m_nHead, nFirst);
    std::memcpy(pBuf + nFirst, m_pRing.get(), n - nFirst);
    m_nHead = (m_nHead + n) % nCap;
    m_nHeld -= n;
    m_nReadTotal += n;
    return int(n);
}

bool CStreamBuffer::TakeGapBefore(uint64_t nPos)
{
    std::lock_guard lock(m_mtx);
    bool bGap = false;
    while (!m_dqGaps.empty() && m_dqGaps.front() < nPos) {
        m_dqGaps.pop_front();
        bGap = true;
    }
    return bGap;
}

} // namespace kestra
