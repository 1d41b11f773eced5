/*
 * Lets libavformat read a stdio file through two C callbacks. MakeAvio puts the source and the
 * cancel flag into a heap record that travels as the context's opaque pointer, and ReadPacket and
 * SeekPacket unpack it and turn the source's results into libav's codes. The context only borrows
 * the source and the flag, so both must outlive it, while the record and the buffer go with
 * FreeAvio.
 */
#include "engine/common/ByteSource.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace lumivue {

CFileByteSource::~CFileByteSource()
{
    if (m_pFile)
        std::fclose(m_pFile);
}

bool CFileByteSource::Open(const std::string &strPath, int64_t nSkip)
{
    m_pFile = std::fopen(strPath.c_str(), "rb");
    if (!m_pFile)
        return false;
    if (fseeko(m_pFile, 0, SEEK_END) != 0)
        return false;
    const int64_t nTotal = ftello(m_pFile);
    // With a skip of 40, a 1000-byte file gets size 960, one of exactly 40 bytes opens with size
    // 0, and a shorter one fails.
    if (nTotal < nSkip)
        return false;
    m_nSkip = nSkip;
    m_nSize = nTotal - nSkip;
    return fseeko(m_pFile, m_nSkip, SEEK_SET) == 0;
}

int CFileByteSource::Read(uint8_t *pBuf, int nSize)
{
    const size_t n = std::fread(pBuf, 1, size_t(nSize), m_pFile);
    if (n == 0)
        return std::ferror(m_pFile) ? -1 : 0;
    return int(n);
}

int64_t CFileByteSource::Seek(int64_t nPos)
{
    if (nPos < 0 || fseeko(m_pFile, nPos + m_nSkip, SEEK_SET) != 0)
        return -1;
    return nPos;
}

namespace {

struct AvioOpaque
{
    CByteSource *pSource;
    const std::atomic<bool> *pCancel;
};

int ReadPacket(void *pOpaque, uint8_t *pBuf, int nSize)
{
    auto *p = static_cast<AvioOpaque *>(pOpaque);
    if (p->pCancel && p->pCancel->load(std::memory_order_relaxed))
        return AVERROR_EXIT;
    const int n = p->pSource->Read(pBuf, nSize);
    // libavformat expects an explicit end code, so the source's 0 can't be passed on.
    if (n == 0)
        return AVERROR_EOF;
    return n < 0 ? AVERROR(EIO) : n;
}

int64_t SeekPacket(void *pOpaque, int64_t nOffset, int nWhence)
{
    auto *p = static_cast<AvioOpaque *>(pOpaque);
    // A size query moves nothing, so it is answered before the origin is checked.
    if (nWhence & AVSEEK_SIZE)
        return p->pSource->Size();
    if ((nWhence & ~AVSEEK_FORCE) != SEEK_SET)
        return -1;
    return p->pSource->Seek(nOffset);
}

constexpr int kAvioBufferSize = 64 * 1024;

} // namespace

AVIOContext *MakeAvio(CByteSource *pSource, const std::atomic<bool> *pCancel)
{
    auto *pBuf = static_cast<unsigned char *>(av_malloc(kAvioBufferSize));
    if (!pBuf)
        return nullptr;
    auto *pOpaque = new AvioOpaque{pSource, pCancel};
    AVIOContext *pAvio = avio_alloc_context(pBuf, kAvioBufferSize, 0, pOpaque, ReadPacket, nullptr,
                                            pSource->IsSeekable() ? SeekPacket : nullptr);
    if (!pAvio) {
        av_free(pBuf);
        delete pOpaque;
        return nullptr;
    }
    pAvio->seekable = pSource->IsSeekable() ? AVIO_SEEKABLE_NORMAL : 0;
    return pAvio;
}

void FreeAvio(AVIOContext **ppAvio)
{
    if (!ppAvio || !*ppAvio)
        return;
    delete static_cast<AvioOpaque *>((*ppAvio)->opaque);
    // libavformat may have replaced the buffer since MakeAvio, so the context's current pointer is
    // freed.
    av_freep(&(*ppAvio)->buffer);
    avio_context_free(ppAvio);
}

} // namespace lumivue
