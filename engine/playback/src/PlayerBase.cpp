/*
 * Applies display and sound settings and makes snapshots for both kinds of player. A setter checks
 * its arguments where they have a limited range, then stores them under m_mtx and calls Touch to
 * wake the player's threads, with RepaintLocked before it where the picture is affected. Snapshots
 * use the separate m_mtxPic just long enough to take a frame reference, so encoding holds up
 * neither settings nor playback.
 */
#include "engine/playback/src/PlayerBase.h"

#include "engine/common/WallClock.h"
#include "engine/playback/src/Picture.h"

#include <cstring>
#include <vector>

namespace kestra {

int CPlayerBase::SetRegion(const KESTRA_RECT *pRect, KESTRA_RENDER_SINK *pSink, bool bEnable)
{
    // The rectangle is checked only when it will be used; disabling accepts any.
    if (bEnable && pRect && (pRect->right <= pRect->left || pRect->bottom <= pRect->top || pRect->left < 0 || pRect->top < 0))
        return KESTRA_ERR_PARAM;
    lumivue::CMutexLock lock(m_mtx);
    // Enabling without a rectangle counts as disabling.
    m_set.bRegion = bEnable && pRect;
    if (m_set.bRegion)
        m_set.rcRegion = *pRect;
    if (pSink)
        m_pSink = pSink;
    // Setting, repaint request and wake-up share one hold of m_mtx, so a woken thread finds them
    // together.
    RepaintLocked();
    Touch();
    return KESTRA_NOERROR;
}

int CPlayerBase::SetRotate(int nAngle)
{
    // -1 is valid too: CPort::Stop puts the rotation back to it.
    if (nAngle < -1 || nAngle > 2)
        return KESTRA_ERR_PARAM;
    lumivue::CMutexLock lock(m_mtx);
    m_set.nRotate = nAngle;
    RepaintLocked();
    Touch();
    return KESTRA_NOERROR;
}

int CPlayerBase::SetColour(int b, int c, int s, int h)
{
    // All four are checked before any is stored, so one bad value leaves the old colours whole.
    for (int v : {b, c, s, h})
        if (v < 0 || v > 128)
            return KESTRA_ERR_PARAM;
    lumivue::CMutexLock lock(m_mtx);
    m_set.nBrightness = b;
    m_set.nContrast = c;
    m_set.nSaturation = s;
    m_set.nHue = h;
    RepaintLocked();
    Touch();
    return KESTRA_NOERROR;
}

int CPlayerBase::SetPrivateData(int nKind, bool bOn)
{
    if (nKind != KESTRA_RENDER_ANA_INTEL_DATA && nKind != KESTRA_RENDER_MD && nKind != KESTRA_RENDER_ADD_POS)
        return KESTRA_ERR_PARAM;
    lumivue::CMutexLock lock(m_mtx);
    // Only the bits of nKind change: with flags 7, switching off a kind of value 2 leaves 5.
    m_set.nPrivateFlags = bOn ? (m_set.nPrivateFlags | nKind) : (m_set.nPrivateFlags & ~nKind);
    // The flag is kept even when the player draws no overlays; just the repaint and wake-up are
    // skipped.
    if (DrawsOverlays()) {
        RepaintLocked();
        Touch();
    }
    return KESTRA_NOERROR;
}

int CPlayerBase::Refresh()
{
    lumivue::CMutexLock lock(m_mtx);
    if (!OpenLocked())
        return KESTRA_ERR_ORDER;
    if (m_eRun == Run::Stopped)
        return KESTRA_ERR_NO_FRAME;   // the sink shows black after a stop; there is nothing to paint on
    RepaintLocked();
    Touch();
    return KESTRA_NOERROR;
}

int CPlayerBase::PauseLocked(bool bPause)
{
    // Pausing twice succeeds, and resuming a player that is not paused changes no state but still
    // succeeds and wakes the threads. Whether anything is open is for the caller to check, as
    // CPort::Pause does.
    if (bPause) {
        if (m_eRun == Run::Stopped)
            return KESTRA_ERR_ORDER;
        m_eRun = Run::Paused;
    } else if (m_eRun == Run::Paused) {
        m_eRun = Run::Playing;
    }
    Touch();
    return KESTRA_NOERROR;
}

int CPlayerBase::SetSound(bool bOn)
{
    lumivue::CMutexLock lock(m_mtx);
    m_bSound = bOn;
    Touch();
    return KESTRA_NOERROR;
}

int CPlayerBase::SetVolume(uint16_t n)
{
    lumivue::CMutexLock lock(m_mtx);
    // Every 16-bit value is accepted, so there is no range check.
    m_nVolume = n;
    Touch();
    return KESTRA_NOERROR;
}

int CPlayerBase::GetPictureSize(int *pw, int *ph)
{
    lumivue::CMutexLock lock(m_mtx);
    if (!OpenLocked())
        return KESTRA_ERR_ORDER;
    if (m_nPicW <= 0 || m_nPicH <= 0)
        return KESTRA_ERR_NO_FRAME;
    *pw = m_nPicW;
    *ph = m_nPicH;
    return KESTRA_NOERROR;
}

lumivue::AvFramePtr CPlayerBase::ShownRef()
{
    // The new reference keeps the frame alive after the lock is gone, even if a stop or close
    // resets m_pShown during encoding. CPort takes this lock while holding m_mtx, so m_mtx must
    // not be taken inside it.
    lumivue::CMutexLock lock(m_mtxPic);
    return m_pShown ? lumivue::RefFrame(m_pShown.get()) : nullptr;
}

int CPlayerBase::GetBmp(uint8_t *pBuf, uint32_t nSize, uint32_t *pnLen)
{
    const lumivue::AvFramePtr pFrame = ShownRef();
    if (!pFrame)
        return KESTRA_ERR_NO_FRAME;
    size_t nLen = 0;
    const int nErr = FrameToBmp(pFrame.get(), pBuf, nSize, &nLen);
    // The length is written on success only. It fits 32 bits because it cannot exceed nSize.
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
    // A JPEG's size is known only once it is encoded, so unlike GetBmp a short buffer is found
    // after the full work.
    if (vecJpeg.size() > nSize)
        return KESTRA_ERR_BUF_SMALL;
    std::memcpy(pBuf, vecJpeg.data(), vecJpeg.size());
    *pnLen = uint32_t(vecJpeg.size());
    return KESTRA_NOERROR;
}

KESTRA_SYSTEM_TIME LocalSystemTime(int64_t nWallMs)
{
    const lumivue::WallFields f = lumivue::ToLocalFields(nWallMs);
    // The values are matched by position, so their order must follow the struct's fields.
    return KESTRA_SYSTEM_TIME{unsigned(f.nYear), unsigned(f.nMonth), unsigned(f.nDay), unsigned(f.nHour),
                              unsigned(f.nMinute), unsigned(f.nSecond), unsigned(f.nMillisecond)};
}

} // namespace kestra
