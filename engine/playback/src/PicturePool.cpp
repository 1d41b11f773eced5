#include "engine/playback/src/PicturePool.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define LUMIVUE_POOL_ASAN 1
#endif

namespace kestra::picturepool {

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kAlign = 64;   // at least libavcodec's stride alignment (AVX-512)

size_t AlignUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

std::atomic<uint64_t> g_nFresh{0}, g_nReused{0};

class CPool
{
public:
    uint8_t *Take(size_t nBytes)
    {
        uint8_t *p = nullptr;
        std::vector<Block> vecOld;
        {
            std::lock_guard lock(m_mtx);
            DropIdleLocked(&vecOld);
            // The most recently given back first: its pages are the likeliest still in the caches.
            for (auto it = m_vecFree.rbegin(); it != m_vecFree.rend(); ++it) {
                if (it->nBytes == nBytes) {
                    p = it->p;
                    m_nKept -= nBytes;
                    m_vecFree.erase(std::next(it).base());
                    break;
                }
            }
        }
        Release(vecOld);
        if (p) {
#ifdef LUMIVUE_POOL_ASAN
            // In the sanitizer build a picture handed out again holds neither zeros nor its
            // last picture: a decoder that left pixels unwritten shows in the exact-frame tests.
            ASAN_UNPOISON_MEMORY_REGION(p, nBytes);
            std::memset(p, 0xA5, nBytes);
#endif
            g_nReused.fetch_add(1, std::memory_order_relaxed);
            return p;
        }
        p = static_cast<uint8_t *>(std::aligned_alloc(kAlign, nBytes));
        if (p)
            g_nFresh.fetch_add(1, std::memory_order_relaxed);
        return p;
    }

    void Give(uint8_t *p, size_t nBytes)
    {
        if (nBytes > kKeepBytes) {
            std::free(p);
            return;
        }
#ifdef LUMIVUE_POOL_ASAN
        // Ours alone until it is handed out again: any touch of it before that is reported.
        ASAN_POISON_MEMORY_REGION(p, nBytes);
#endif
        std::vector<Block> vecOld;
        {
            std::lock_guard lock(m_mtx);
            DropIdleLocked(&vecOld);
            while (m_nKept + nBytes > kKeepBytes && !m_vecFree.empty()) {
                vecOld.push_back(m_vecFree.front());
                m_nKept -= m_vecFree.front().nBytes;
                m_vecFree.erase(m_vecFree.begin());
            }
            m_vecFree.push_back(Block{p, nBytes, Clock::now()});
            m_nKept += nBytes;
        }
        Release(vecOld);
    }

    size_t Kept()
    {
        std::lock_guard lock(m_mtx);
        return m_nKept;
    }

private:
    struct Block
    {
        uint8_t *p;
        size_t nBytes;
        Clock::time_point tGiven;
    };

    // Oldest first: the list is in the order the pictures were given back.
    void DropIdleLocked(std::vector<Block> *pOut)
    {
        const auto tLimit = Clock::now() - kKeepIdle;
        size_t n = 0;
        while (n < m_vecFree.size() && m_vecFree[n].tGiven < tLimit)
            m_nKept -= m_vecFree[n++].nBytes;
        pOut->insert(pOut->end(), m_vecFree.begin(), m_vecFree.begin() + ptrdiff_t(n));
        m_vecFree.erase(m_vecFree.begin(), m_vecFree.begin() + ptrdiff_t(n));
    }

    static void Release(const std::vector<Block> &vec)
    {
        for (const Block &b : vec) {
#ifdef LUMIVUE_POOL_ASAN
            ASAN_UNPOISON_MEMORY_REGION(b.p, b.nBytes);
#endif
            std::free(b.p);
        }
    }

    std::mutex m_mtx;
    std::vector<Block> m_vecFree;
    size_t m_nKept = 0;
};

// Never destroyed: a port's teardown may still let pictures go while the process exits.
CPool &Pool()
{
    static CPool *s_pPool = new CPool;
    return *s_pPool;
}

void GiveBack(void *pOpaque, uint8_t *pData)
{
    Pool().Give(pData, size_t(reinterpret_cast<uintptr_t>(pOpaque)));
}

// What libavcodec's default allocator lays out for the picture (the dimensions aligned as the
// codec needs them, the line sizes aligned to its stride alignment, the same padding after each
// plane), in one block instead of one per plane.
int GetBuffer(AVCodecContext *pCtx, AVFrame *pFrame, int nFlags)
{
    const AVPixelFormat eFmt = AVPixelFormat(pFrame->format);
    const AVPixFmtDescriptor *pDesc = av_pix_fmt_desc_get(eFmt);
    if (pCtx->hw_frames_ctx || !pDesc || (pDesc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) ||
        eFmt != pCtx->pix_fmt || pFrame->width <= 0 || pFrame->height <= 0)
        return avcodec_default_get_buffer2(pCtx, pFrame, nFlags);
    int nW = pFrame->width, nH = pFrame->height;
    int aAlign[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(pCtx, &nW, &nH, aAlign);
    int aLines[4] = {};
    for (;;) {
        if (av_image_fill_linesizes(aLines, eFmt, nW) < 0)
            return AVERROR(EINVAL);
        bool bAligned = true;
        for (int i = 0; i < 4; ++i)
            bAligned = bAligned && (aAlign[i] <= 0 || aLines[i] % aAlign[i] == 0);
        if (bAligned)
            break;
        nW += nW & ~(nW - 1);   // the next width with one more low zero bit
    }
    ptrdiff_t aLines1[4];
    for (int i = 0; i < 4; ++i)
        aLines1[i] = aLines[i];
    size_t aSizes[4] = {};
    if (av_image_fill_plane_sizes(aSizes, eFmt, nH, aLines1) < 0)
        return AVERROR(EINVAL);
    const size_t nPad = 16 + size_t(std::max(aAlign[0], 1)) - 1;
    size_t aOffset[4] = {}, nTotal = 0;
    for (int i = 0; i < 4; ++i) {
        if (!aSizes[i])
            continue;
        if (aSizes[i] > size_t(INT_MAX) - nPad - nTotal)
            return AVERROR(EINVAL);
        aOffset[i] = nTotal;
        nTotal = AlignUp(nTotal + aSizes[i] + nPad);
    }
    uint8_t *p = Pool().Take(nTotal);
    if (!p)
        return AVERROR(ENOMEM);
    pFrame->buf[0] = av_buffer_create(p, nTotal, &GiveBack, reinterpret_cast<void *>(uintptr_t(nTotal)), 0);
    if (!pFrame->buf[0]) {
        Pool().Give(p, nTotal);
        return AVERROR(ENOMEM);
    }
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        const bool bPlane = i < 4 && aSizes[i] != 0;
        pFrame->data[i] = bPlane ? p + aOffset[i] : nullptr;
        pFrame->linesize[i] = bPlane ? aLines[i] : 0;
    }
    pFrame->extended_data = pFrame->data;
    return 0;
}

} // namespace

void Use(AVCodecContext *pCtx)
{
    if (pCtx && pCtx->codec && (pCtx->codec->capabilities & AV_CODEC_CAP_DR1))
        pCtx->get_buffer2 = &GetBuffer;
}

uint64_t Fresh() { return g_nFresh.load(); }
uint64_t Reused() { return g_nReused.load(); }
size_t KeptBytes() { return Pool().Kept(); }

} // namespace kestra::picturepool
