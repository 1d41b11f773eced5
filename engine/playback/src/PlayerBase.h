// What the file player (CPort) and the stream player (CStreamPlayer) have alike: the settings a
// picture is shown with (sink, display region, rotation, colour, overlays) and the sound's, the
// calls that only change them, the refresh of the picture on screen, the picture size, and the
// picture on screen that the snapshots are made of.
//
// A player's threads read the settings under m_mtx and are woken by Touch. What a change of the
// display settings sets going is the player's own (RepaintLocked): the file player queues a
// repaint for its play thread, the stream player flags one for its present thread.
#pragma once

#include "engine/common/LibavPtr.h"
#include "engine/common/ThreadSafety.h"
#include "engine/playback/include/Kestra.h"
#include "engine/playback/src/Renderer.h"

#include <condition_variable>
#include <cstdint>

namespace kestra {

enum class Run { Stopped, Playing, Paused };

class CPlayerBase
{
public:
    virtual ~CPlayerBase() = default;
    CPlayerBase(const CPlayerBase &) = delete;
    CPlayerBase &operator=(const CPlayerBase &) = delete;

    // Every call returns KESTRA_NOERROR or an error code; the C layer turns it into 1 / 0.
    // A non-null sink replaces the remembered one.
    int SetRegion(const KESTRA_RECT *pRect, KESTRA_RENDER_SINK *pSink, bool bEnable);
    int SetRotate(int nAngle);
    int SetColour(int b, int c, int s, int h);
    int SetPrivateData(int nKind, bool bOn);
    // The picture on screen again, with the settings and the draw callback of now.
    int Refresh();
    int SetSound(bool bOn);
    int SetVolume(uint16_t n);
    int GetPictureSize(int *pw, int *ph);
    // Complete file bytes of the picture on screen (the whole decoded frame). KESTRA_ERR_NO_FRAME
    // with nothing shown; KESTRA_ERR_BUF_SMALL with nothing written when nSize is too small.
    int GetBmp(uint8_t *pBuf, uint32_t nSize, uint32_t *pnLen);
    int GetJpeg(uint8_t *pBuf, uint32_t nSize, uint32_t *pnLen);

protected:
    CPlayerBase() = default;

    // Under m_mtx: whether something is open (else Refresh and GetPictureSize fail with
    // KESTRA_ERR_ORDER).
    virtual bool OpenLocked() const REQUIRES(m_mtx) = 0;
    // Under m_mtx, after a change of the display settings: the picture on screen is to be shown
    // again with them.
    virtual void RepaintLocked() REQUIRES(m_mtx) = 0;
    // Whether the player draws the private-data overlays; when not, switching them shows
    // nothing new and sets nothing going.
    virtual bool DrawsOverlays() const { return true; }
    // Under m_mtx: pauses (true) or resumes a paused player and wakes its threads;
    // KESTRA_ERR_ORDER for a pause while stopped.
    int PauseLocked(bool bPause) REQUIRES(m_mtx);
    void Touch() REQUIRES(m_mtx) { ++m_nGen; m_cv.notify_all(); }

    lumivue::CMutex m_mtx;            // guards these fields and the players' own command and status fields
    std::condition_variable m_cv;     // the player's threads wait on it for a command
    uint64_t m_nGen GUARDED_BY(m_mtx) = 0;   // rises with every command
    Run m_eRun GUARDED_BY(m_mtx) = Run::Stopped;
    KESTRA_RENDER_SINK *m_pSink GUARDED_BY(m_mtx) = nullptr;
    DisplaySettings m_set GUARDED_BY(m_mtx);
    bool m_bSound GUARDED_BY(m_mtx) = false;
    uint16_t m_nVolume GUARDED_BY(m_mtx) = 0xFFFF;
    // The decoded picture's size; 0 while not known.
    int m_nPicW GUARDED_BY(m_mtx) = 0, m_nPicH GUARDED_BY(m_mtx) = 0;

    lumivue::CMutex m_mtxPic;         // guards m_pShown only (a snapshot copies a reference)
    lumivue::AvFramePtr m_pShown GUARDED_BY(m_mtxPic);

private:
    // A new reference to the picture on screen (null when nothing is shown).
    lumivue::AvFramePtr ShownRef();
};

// The local time of this machine at a wall-clock time (UTC milliseconds).
KESTRA_SYSTEM_TIME LocalSystemTime(int64_t nWallMs);

} // namespace kestra
