// Where a demuxer reads its bytes from. Every input goes through a custom AVIOContext over one of
// these, so a recorder file's 40-byte header is skipped in one place, reads stop at once when the
// owner cancels (close interrupts an index scan), and a real-time input buffer fits in later.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

struct AVIOContext;

namespace lumivue {

class CByteSource
{
public:
    virtual ~CByteSource() = default;
    // Bytes read (> 0), 0 at the end, < 0 on an error.
    virtual int Read(uint8_t *pBuf, int nSize) = 0;
    // Absolute position in the payload; -1 when the source cannot seek.
    virtual int64_t Seek(int64_t nPos) = 0;
    virtual int64_t Size() const = 0;   // payload size, -1 unknown
    virtual bool IsSeekable() const = 0;
};

// A file read from nSkip bytes on (the payload after a recorder header). Positions are payload
// positions, so the demuxer never sees the header.
class CFileByteSource : public CByteSource
{
public:
    CFileByteSource() = default;
    ~CFileByteSource() override;
    bool Open(const std::string &strPath, int64_t nSkip);
    int Read(uint8_t *pBuf, int nSize) override;
    int64_t Seek(int64_t nPos) override;
    int64_t Size() const override { return m_nSize; }
    bool IsSeekable() const override { return true; }

private:
    FILE *m_pFile = nullptr;
    int64_t m_nSkip = 0;
    int64_t m_nSize = -1;
};

// The AVIOContext over a source; pCancel, when given, makes every read fail once it is set.
// Free it with FreeAvio.
AVIOContext *MakeAvio(CByteSource *pSource, const std::atomic<bool> *pCancel);
void FreeAvio(AVIOContext **ppAvio);

} // namespace lumivue
