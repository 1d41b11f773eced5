// The bytes of a real-time stream between Kestra_InputData (the program's client thread) and the
// stream's demuxer (its own thread): a bounded ring. A write that does not fit is refused whole at
// once, so the client thread never waits; a read waits for bytes until the buffer is closed.
// Where refused bytes are missing is kept (as offsets of the stream the reader sees): what
// follows a gap must not be decoded as if it followed what came before it.
#pragma once

#include "engine/common/ByteSource.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace kestra {

class CStreamBuffer : public lumivue::CByteSource
{
public:
    explicit CStreamBuffer(size_t nCapacity);
    // False (nothing kept) when the bytes do not fit or the buffer is closed.
    bool Write(const uint8_t *pBuf, size_t nSize);
    // Drops what is held (a stop: what comes after a reconnect must not follow stale bytes).
    void Clear();
    // Wakes a waiting read; every read after it ends the stream.
    void Close();
    size_t Held() const;
    // Whether bytes are missing before reader offset nPos (gaps found are forgotten).
    bool TakeGapBefore(uint64_t nPos);

    int Read(uint8_t *pBuf, int nSize) override;   // waits; 0 once closed
    int64_t Seek(int64_t) override { return -1; }
    int64_t Size() const override { return -1; }
    bool IsSeekable() const override { return false; }

private:
    mutable std::mutex m_mtx;   // guards everything below; held only to copy bytes in or out
    std::condition_variable m_cv;
    // Left uninitialised: the pages of a large pool are only touched as bytes come (zeroing
    // megabytes up front held the stream's first picture back on a loaded machine).
    std::unique_ptr<uint8_t[]> m_pRing;
    const size_t m_nCap;
    size_t m_nHead = 0;         // next byte to read
    size_t m_nHeld = 0;
    bool m_bClosed = false;
    uint64_t m_nReadTotal = 0;          // bytes handed to Read: the reader's offset
    std::deque<uint64_t> m_dqGaps;      // reader offsets before which bytes are missing, rising
};

} // namespace kestra
