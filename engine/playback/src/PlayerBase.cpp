#include "engine/playback/src/PlayerBase.h"

#include "engine/playback/include/Kestra.h"
#include "engine/playback/src/Picture.h"

#include <cstring>
#include <vector>

namespace kestra {

lumivue::AvFramePtr CPlayerBase::ShownRef()
{
    std::lock_guard lock(m_mtxPic);
    return m_pShown ? lumivue::RefFrame(m_pShown.get()) : nullptr;
}

int CPlayerBase::GetBmp(uint8_t *pBuf, uint32_t nSize, uint32_t *pnLen)
{
    const lumivue::AvFramePtr pFrame = ShownRef();
    if (!pFrame)
        return KESTRA_ERR_NO_FRAME;
    size_t nLen = 0;
    const int nErr = FrameToBmp(pFrame.get(), pBuf, nSize, &nLen);
    if (nErr == KESTRA_NOERROR)
        *pnLen = uint32_t(nLen);
    return nErr;
}

int CPlayerBase::GetJpeg(uint8_t *pBuf, uint32_t nSize, uint32_t *pnLen)
{
    const lumivue::AvFramePtr pFrame = ShownRef();
    if (!pFrame)
        return KESTRA_ERR_NO_FRAME;
    std::vector<uint8_t> vecJpeg;
    const int nErr = FrameToJpeg(pFrame.get(), &vecJpeg);
    if (nErr != KESTRA_NOERROR)
        return nErr;
    if (vecJpeg.size() > nSize)
        return KESTRA_ERR_BUF_SMALL;
    std::memcpy(pBuf, vecJpeg.data(), vecJpeg.size());
    *pnLen = uint32_t(vecJpeg.size());
    return KESTRA_NOERROR;
}

} // namespace kestra
