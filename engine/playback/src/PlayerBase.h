// What the file player (CPort) and the stream player (CStreamPlayer) have alike: the picture on
// screen that the snapshots are made of. A player sets it as it shows a frame and clears it on
// stop and close; GetBMP and GetJPEG may come from any thread meanwhile.
#pragma once

#include "engine/common/LibavPtr.h"

#include <cstdint>
#include <mutex>

namespace kestra {

class CPlayerBase
{
public:
    // Complete file bytes of the picture on screen (the whole decoded frame). KESTRA_ERR_NO_FRAME
    // with nothing shown; KESTRA_ERR_BUF_SMALL with nothing written when nSize is too small.
    int GetBmp(uint8_t *pBuf, uint32_t nSize, uint32_t *pnLen);
    int GetJpeg(uint8_t *pBuf, uint32_t nSize, uint32_t *pnLen);

protected:
    CPlayerBase() = default;
    ~CPlayerBase() = default;
    CPlayerBase(const CPlayerBase &) = delete;
    CPlayerBase &operator=(const CPlayerBase &) = delete;

    std::mutex m_mtxPic;              // guards m_pShown only (a snapshot copies a reference)
    lumivue::AvFramePtr m_pShown;

private:
    // A new reference to the picture on screen (null when nothing is shown).
    lumivue::AvFramePtr ShownRef();
};

} // namespace kestra
