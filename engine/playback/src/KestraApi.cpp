// The extern "C" layer: the port table, error codes, and the stateless picture converters.
#include "engine/playback/include/Kestra.h"

#include "engine/playback/src/Picture.h"
#include "engine/playback/src/Port.h"
#include "engine/playback/src/StreamPorts.h"

extern "C" {
#include <libavutil/log.h>
}

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

using kestra::CPort;
using kestra::CStreamPlayer;

namespace {

// Calls from different threads meet here. The mutex covers just the lookup, while the work on a
// port runs on a copied shared_ptr after the lock is gone, so a slow call on one port does not
// hold up the others.
struct PortTable
{
    std::mutex mtx;   // guards both arrays; held only to look up, take or free a slot
    // A non-null entry is what marks a number as taken; GetPort looks for the first null one.
    std::array<std::shared_ptr<CPort>, KESTRA_MAX_PORTS> aPorts;
    // A FreePort under way holds its port's slot: a second FreePort of the same port fails at
    // once instead of closing and emptying the slot after the number was handed out again.
    std::array<bool, KESTRA_MAX_PORTS> aFreeing{};
};

PortTable &Table()
{
    // Built on first use, which the language makes thread-safe, so a call made during another
    // file's static initialisation still finds a constructed table.
    static PortTable s_table;
    return s_table;
}

// Errors survive the port (FreePort's own failure is still readable) and calls on numbers that
// are no port at all land in the last slot.
std::array<std::atomic<uint32_t>, KESTRA_MAX_PORTS + 1> g_aError{};

std::atomic<uint32_t> &ErrorSlot(int nPort)
{
    // Numbers in range get their own slot; -1 and KESTRA_MAX_PORTS both map to the extra element
    // at index KESTRA_MAX_PORTS. The slots are atomic, so results can be recorded with or without
    // the table lock held.
    return g_aError[(nPort >= 0 && nPort < KESTRA_MAX_PORTS) ? size_t(nPort) : KESTRA_MAX_PORTS];
}

// Returns a counted copy, so the port stays alive for the caller even if FreePort empties the slot
// in the meantime. A port that is being freed is still found until its slot is emptied.
std::shared_ptr<CPort> Find(int nPort)
{
    if (nPort < 0 || nPort >= KESTRA_MAX_PORTS)
        return nullptr;
    PortTable &t = Table();
    std::lock_guard lock(t.mtx);
    return t.aPorts[size_t(nPort)];
}

// Turns an internal code into the API's 1 or 0 and stores the code for Kestra_GetLastError.
// Success is stored too, so an older error does not linger after a call that worked.
int Result(int nPort, int nErr)
{
    ErrorSlot(nPort) = uint32_t(nErr);
    return nErr == KESTRA_NOERROR ? 1 : 0;
}

// Runs fn on the port and records the code it returns; an unknown port gives KESTRA_ERR_PORT
// without calling fn. The table lock is already released when fn runs, so fn may call Find itself,
// as Kestra_OpenStreamAdvanced does; with the non-recursive mutex held that would deadlock.
template <typename F>
int WithPort(int nPort, F &&fn)
{
    std::shared_ptr<CPort> p = Find(nPort);
    if (!p)
        return Result(nPort, KESTRA_ERR_PORT);
    return Result(nPort, fn(*p));
}

// For calls that return the value itself instead of 1 or 0. A result of 0 is ambiguous: at the
// very start of a file it can be the true position, after a failure it means nothing. The stored
// error code tells the two apart.
template <typename F>
unsigned int Getter(int nPort, F &&fn)
{
    uint32_t n = 0;
    std::shared_ptr<CPort> p = Find(nPort);
    if (!p) {
        Result(nPort, KESTRA_ERR_PORT);
        return 0;
    }
    const int nErr = fn(*p, &n);
    Result(nPort, nErr);
    // Whatever fn wrote before failing is discarded, so a half-finished value never reaches the
    // caller.
    return nErr == KESTRA_NOERROR ? n : 0;
}

// Copies the port's whole callback set, lets fnSet change one function and its user pointer, and
// stores the set back. The other registrations therefore survive, and the port receives the pair
// in one step.
template <typename F>
int SetCb(int nPort, F &&fnSet)
{
    return WithPort(nPort, [&](CPort &p) {
        kestra::Callbacks cb = p.GetCallbacks();
        fnSet(cb);
        p.SetCallbacks(cb);
        return KESTRA_NOERROR;
    });
}

// A port whose real-time stream is open answers through its stream player; any other port
// through its file side.
template <typename FS, typename FF>
int StreamOr(int nPort, FS &&fnStream, FF &&fnFile)
{
    // The stream is asked first, and its shared_ptr is held for the whole call, so a close on
    // another thread cannot destroy the player under fnStream. Only when no stream is found does
    // the call fall through to the port table and its KESTRA_ERR_PORT check.
    if (std::shared_ptr<CStreamPlayer> s = kestra::streamports::Find(nPort))
        return Result(nPort, fnStream(*s));
    return WithPort(nPort, std::forward<FF>(fnFile));
}

// A stream has no length, no index and no position to report: its getters give 0.
template <typename F>
unsigned int GetterOr0(int nPort, F &&fn)
{
    if (kestra::streamports::Find(nPort)) {
        // Recorded as success, so the 0 of a stream can be told from the 0 of a failed file
        // getter.
        Result(nPort, KESTRA_NOERROR);
        return 0;
    }
    return Getter(nPort, std::forward<F>(fn));
}

// Passed as the stream branch of StreamOr for operations that need a file, so the refusal is
// recorded on the port like any other error.
int NotForStreams(CStreamPlayer &) { return KESTRA_ERR_NOT_SUPPORTED; }

// The engine reports through error codes; libav's own console chatter about damaged input
// would only repeat them.
void QuietLibav()
{
    static std::once_flag s_once;
    // The level is global to libav in this process. Setting it once means a host that later picks
    // another level keeps it when more ports are taken.
    std::call_once(s_once, [] { av_log_set_level(AV_LOG_FATAL); });
}

} // namespace

extern "C" {

int Kestra_GetPort(int *pnPort)
{
    QuietLibav();
    // There is no port number to file the error under yet, so it goes to the shared slot, readable
    // with Kestra_GetLastError(-1). Running out of ports is reported the same way.
    if (!pnPort)
        return Result(-1, KESTRA_ERR_PARAM);
    PortTable &t = Table();
    std::lock_guard lock(t.mtx);
    // Hands out the lowest free number: with 0 and 2 taken the caller gets 1. The lock spans both
    // the search and the assignment, otherwise two threads could be given the same number.
    for (int i = 0; i < KESTRA_MAX_PORTS; ++i) {
        if (!t.aPorts[size_t(i)]) {
            // The stream side is keyed by number and not by CPort, so the number is cleared there
            // before a new port takes it over.
            kestra::streamports::Forget(i);
            t.aPorts[size_t(i)] = std::make_shared<CPort>(i);
            *pnPort = i;
            return Result(i, KESTRA_NOERROR);
        }
    }
    return Result(-1, KESTRA_ERR_NO_PORT);
}

// Works in three steps: claim the slot under the lock, close stream and file without it, then
// release the slot under the lock. Closing joins threads whose callbacks may call back into this
// API and need the table lock, so holding it across the close could deadlock.
int Kestra_FreePort(int nPort)
{
    std::shared_ptr<CPort> p;
    {
        if (nPort < 0 || nPort >= KESTRA_MAX_PORTS)
            return Result(nPort, KESTRA_ERR_PORT);
        PortTable &t = Table();
        std::lock_guard lock(t.mtx);
        p = t.aPorts[size_t(nPort)];
        // An empty slot and one already being freed look the same to the caller: the port is gone
        // or about to be.
        if (!p || t.aFreeing[size_t(nPort)])
            return Result(nPort, KESTRA_ERR_PORT);
        t.aFreeing[size_t(nPort)] = true;
    }
    // Every path after the claim has to go through here, or the port could never be freed again.
    // With false the port stays in its slot and a later FreePort can retry; with true the number
    // becomes available. The local p still holds a reference, so the port is not destroyed while
    // the table is locked.
    auto release = [&](bool bFreed) {
        PortTable &t = Table();
        std::lock_guard lock(t.mtx);
        t.aFreeing[size_t(nPort)] = false;
        if (bFreed)
            t.aPorts[size_t(nPort)].reset();
    };
    // Close (joins the port's threads) before the slot can be handed out again.
    if (kestra::streamports::Forget(nPort) != KESTRA_NOERROR) {
        release(false);
        return Result(nPort, KESTRA_ERR_ORDER);   // called from the stream's own callback
    }
    // Other close errors do not stop the release. KESTRA_ERR_ORDER counts only if the port is
    // still open afterwards, because a port with nothing open can be freed all the same.
    const int nClose = p->Close();
    if (nClose == KESTRA_ERR_ORDER && p->IsOpen()) {
        release(false);
        return Result(nPort, KESTRA_ERR_ORDER);   // called from the port's own callback
    }
    release(true);
    return Result(nPort, KESTRA_NOERROR);
}

// Reading does not clear the code; it stays until another result is recorded for the same number.
unsigned int Kestra_GetLastError(int nPort) { return ErrorSlot(nPort).load(); }

// Packs 1, 0, 0 and 1 into one byte each, highest first, which gives 0x01000001.
unsigned int Kestra_GetSdkVersion(void) { return (1u << 24) | (0u << 16) | (0u << 8) | 1u; }

int Kestra_SetDisplayCallBackEx(int nPort, KestraDisplayCallBack fn, void *pUser)
{
    return SetCb(nPort, [&](kestra::Callbacks &cb) { cb.fnDisplay = fn; cb.pDisplayUser = pUser; });
}

int Kestra_RegisterDrawFun(int nPort, KestraDrawCallBack fn, void *pUser)
{
    return SetCb(nPort, [&](kestra::Callbacks &cb) { cb.fnDraw = fn; cb.pDrawUser = pUser; });
}

int Kestra_SetFileRefCallBack(int nPort, KestraFileRefCallBack fn, void *pUser)
{
    return SetCb(nPort, [&](kestra::Callbacks &cb) { cb.fnFileRef = fn; cb.pFileRefUser = pUser; });
}

int Kestra_SetCheckWatermarkCallBack(int nPort, KestraWatermarkCallBack fn, void *pUser)
{
    return SetCb(nPort, [&](kestra::Callbacks &cb) { cb.fnWatermark = fn; cb.pWatermarkUser = pUser; });
}

// The destination buffer and its size are accepted but ignored; only the function and its user
// pointer are stored.
int Kestra_SetDecCallBackExMend(int nPort, KestraDecCallBack fn, char * /*pDest*/, int /*nDestSize*/, void *pUser)
{
    return SetCb(nPort, [&](kestra::Callbacks &cb) { cb.fnDec = fn; cb.pDecUser = pUser; });
}

int Kestra_SetFileEndCallback(int nPort, KestraFileEndCallBack fn, void *pUser)
{
    return SetCb(nPort, [&](kestra::Callbacks &cb) { cb.fnFileEnd = fn; cb.pFileEndUser = pUser; });
}

int Kestra_SetEncTypeChangeCallBack(int nPort, KestraEncTypeChangeCallBack fn, void *pUser)
{
    return SetCb(nPort, [&](kestra::Callbacks &cb) { cb.fnEncChange = fn; cb.pEncChangeUser = pUser; });
}

int Kestra_SetStreamErrorCallBack(int nPort, KestraStreamErrorCallBack fn, void *pUser)
{
    return SetCb(nPort, [&](kestra::Callbacks &cb) { cb.fnStreamError = fn; cb.pStreamErrorUser = pUser; });
}

int Kestra_SetStreamOpenMode(int nPort, int nMode)
{
    return WithPort(nPort, [&](CPort &p) {
        if (nMode != KESTRA_STREAM_FILE && nMode != KESTRA_STREAM_REALTIME)
            return KESTRA_ERR_PARAM;
        // Tested before the open check on purpose: repeating the current mode succeeds even while
        // something is open, and only a real change is refused with KESTRA_ERR_ORDER.
        if (kestra::streamports::Mode(nPort) == nMode)
            return KESTRA_NOERROR;   // asked again before a reopen: nothing changes
        if (kestra::streamports::Find(nPort) || p.IsOpen())
            return KESTRA_ERR_ORDER;   // the mode holds from one open to its close
        kestra::streamports::SetMode(nPort, nMode);
        return KESTRA_NOERROR;
    });
}

int Kestra_OpenFile(int nPort, const char *szPathUtf8)
{
    return WithPort(nPort, [&](CPort &p) {
        // A port set to real-time mode has to be switched back with Kestra_SetStreamOpenMode
        // before it can open a file.
        if (kestra::streamports::Mode(nPort) != KESTRA_STREAM_FILE)
            return KESTRA_ERR_ORDER;
        return p.Open(szPathUtf8);
    });
}

int Kestra_CloseFile(int nPort)
{
    return WithPort(nPort, [&](CPort &p) { return p.Close(); });
}

int Kestra_OpenStreamAdvanced(int nPort, int nProtocolType, const KESTRA_STREAM_HEADER *pHeader, unsigned int nBufPoolSize)
{
    return WithPort(nPort, [&](CPort &p) {
        // Arguments are judged before the port's state, so a bad header gives KESTRA_ERR_PARAM
        // even on a port that has a file open. Protocol type 1 is the one accepted value.
        if (nProtocolType != 1 || !pHeader || !pHeader->pBuf || pHeader->nLen <= 0 || nBufPoolSize == 0)
            return KESTRA_ERR_PARAM;
        // A port serves a file or a stream, not both: StreamOr would send every shared call to the
        // stream and leave the open file out of reach.
        if (p.IsOpen())
            return KESTRA_ERR_ORDER;
        // The callbacks are read from the port at each use, so registering after the open works
        // as it does for files; the weak reference never keeps a freed port alive.
        std::weak_ptr<CPort> wpPort = Find(nPort);
        // The lambda outlives this call, so it captures the weak pointer by value. Once the port
        // is gone it yields empty Callbacks, and the stream no longer sees the host's function
        // pointers.
        return kestra::streamports::Open(nPort, [wpPort] {
            std::shared_ptr<CPort> pPort = wpPort.lock();
            return pPort ? pPort->GetCallbacks() : kestra::Callbacks{};
        }, pHeader, nBufPoolSize);
    });
}

int Kestra_InputData(int nPort, const unsigned char *pBuf, unsigned int nSize)
{
    // Checked before any lookup, so an empty buffer gives KESTRA_ERR_PARAM whatever the port's
    // state. With valid data, a port without an open stream gives KESTRA_ERR_ORDER and an unknown
    // port KESTRA_ERR_PORT.
    if (!pBuf || nSize == 0)
        return Result(nPort, KESTRA_ERR_PARAM);
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.Input(pBuf, nSize); },
                    [&](CPort &) { return KESTRA_ERR_ORDER; });
}

int Kestra_CloseStream(int nPort)
{
    // The port itself is not used; WithPort only makes sure the number is a live port before the
    // stream side is asked to close it.
    return WithPort(nPort, [&](CPort &) { return kestra::streamports::Close(nPort); });
}

int Kestra_SkipErrorData(int nPort, int /*bSkip*/)
{
    return WithPort(nPort, [&](CPort &) { return KESTRA_NOERROR; });
}

int Kestra_SetSecretKey(int nPort, int nKeyType, const char *pSecretKey, int nKeyLenBits)
{
    return WithPort(nPort, [&](CPort &p) {
        // The key goes to the port even when a stream is open, since this call does not route
        // through StreamOr. Any key type but 1 is refused before the key is passed on.
        return nKeyType == 1 ? p.SetKey(pSecretKey, nKeyLenBits) : KESTRA_ERR_PARAM;
    });
}

int Kestra_Play(int nPort, KESTRA_RENDER_SINK *pSink)
{
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.Play(pSink); }, [&](CPort &p) { return p.Play(pSink); });
}
int Kestra_ReversePlay(int nPort) { return StreamOr(nPort, NotForStreams, [&](CPort &p) { return p.ReversePlay(); }); }
int Kestra_Pause(int nPort, unsigned int nPause)
{
    // Any non-zero value pauses and 0 resumes.
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.Pause(nPause != 0); }, [&](CPort &p) { return p.Pause(nPause != 0); });
}
int Kestra_Stop(int nPort) { return StreamOr(nPort, [&](CStreamPlayer &s) { return s.Stop(); }, [&](CPort &p) { return p.Stop(); }); }
// Fast and Slow are one operation with opposite signs, as the two single-step calls below are one
// Step with a direction.
int Kestra_Fast(int nPort) { return StreamOr(nPort, NotForStreams, [&](CPort &p) { return p.Speed(1); }); }
int Kestra_Slow(int nPort) { return StreamOr(nPort, NotForStreams, [&](CPort &p) { return p.Speed(-1); }); }
int Kestra_OneByOne(int nPort) { return StreamOr(nPort, NotForStreams, [&](CPort &p) { return p.Step(true); }); }
int Kestra_OneByOneBack(int nPort) { return StreamOr(nPort, NotForStreams, [&](CPort &p) { return p.Step(false); }); }

int Kestra_ThrowBFrameNum(int nPort, unsigned int nNum)
{
    // Accepts 0, 1 and 2. The comparison is made on the unsigned value before the cast; 4294967295
    // would otherwise turn into -1 and pass as a small number.
    return WithPort(nPort, [&](CPort &p) { return nNum > 2 ? KESTRA_ERR_PARAM : p.SetThrowB(int(nNum)); });
}

int Kestra_MotionFlow(int nPort, int nMode) { return WithPort(nPort, [&](CPort &p) { return p.SetMotionFlow(nMode); }); }

int Kestra_SetCurrentFrameNum(int nPort, int nFrameNum)
{
    // No range check is made here; the port decides which frame numbers it accepts.
    return StreamOr(nPort, NotForStreams, [&](CPort &p) { return p.SeekFrame(nFrameNum); });
}

int Kestra_SetPlayedTimeEx(int nPort, unsigned int nTimeMs)
{
    return StreamOr(nPort, NotForStreams, [&](CPort &p) { return p.SeekTime(nTimeMs); });
}

unsigned int Kestra_GetFileTime(int nPort) { return GetterOr0(nPort, [](CPort &p, uint32_t *pn) { return p.GetFileTime(pn); }); }
unsigned int Kestra_GetFileTotalFrames(int nPort) { return GetterOr0(nPort, [](CPort &p, uint32_t *pn) { return p.GetTotalFrames(pn); }); }
unsigned int Kestra_GetPlayedTime(int nPort) { return GetterOr0(nPort, [](CPort &p, uint32_t *pn) { return p.GetPlayedTime(pn); }); }
unsigned int Kestra_GetCurrentFrameNum(int nPort) { return GetterOr0(nPort, [](CPort &p, uint32_t *pn) { return p.GetCurrentFrame(pn); }); }

int Kestra_GetSystemTime(int nPort, KESTRA_SYSTEM_TIME *pst)
{
    // The output pointer is tested first, so null gives KESTRA_ERR_PARAM even for a number that is
    // no port.
    if (!pst)
        return Result(nPort, KESTRA_ERR_PARAM);
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.GetSystemTime(pst); }, [&](CPort &p) { return p.GetSystemTime(pst); });
}

int Kestra_GetPictureSize(int nPort, int *pnWidth, int *pnHeight)
{
    if (!pnWidth || !pnHeight)
        return Result(nPort, KESTRA_ERR_PARAM);
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.GetPictureSize(pnWidth, pnHeight); },
                    [&](CPort &p) { return p.GetPictureSize(pnWidth, pnHeight); });
}

int Kestra_GetBMP(int nPort, unsigned char *pBuf, unsigned int nBufSize, unsigned int *pnPicSize)
{
    if (!pBuf || !pnPicSize)
        return Result(nPort, KESTRA_ERR_PARAM);
    // The buffer size is passed through unchecked; whether the picture fits is decided by the side
    // that answers.
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.GetBmp(pBuf, nBufSize, pnPicSize); },
                    [&](CPort &p) { return p.GetBmp(pBuf, nBufSize, pnPicSize); });
}

int Kestra_GetJPEG(int nPort, unsigned char *pBuf, unsigned int nBufSize, unsigned int *pnPicSize)
{
    if (!pBuf || !pnPicSize)
        return Result(nPort, KESTRA_ERR_PARAM);
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.GetJpeg(pBuf, nBufSize, pnPicSize); },
                    [&](CPort &p) { return p.GetJpeg(pBuf, nBufSize, pnPicSize); });
}

// Needs no port, so its result goes to the shared slot: read it with Kestra_GetLastError(-1),
// before another portless call replaces it.
int Kestra_ConvertToBmp(const char *pBuf, int nSize, int nWidth, int nHeight, int nType, unsigned char *pOut,
                        int nOutSize, int *pnBmpSize)
{
    lumivue::AvFramePtr pFrame = lumivue::MakeFrame();
    // The order of the tests matters. WrapYv12 comes last, when the frame is known to exist and
    // nSize to be positive; a negative nSize cast to size_t would look like a huge buffer.
    if (!pFrame || nType != KESTRA_T_YV12 || nSize <= 0 || nOutSize <= 0 || !pOut || !pnBmpSize ||
        !kestra::WrapYv12(reinterpret_cast<const uint8_t *>(pBuf), size_t(nSize), nWidth, nHeight, pFrame.get()))
        return Result(-1, KESTRA_ERR_PARAM);
    size_t nLen = 0;
    const int nErr = kestra::FrameToBmp(pFrame.get(), pOut, size_t(nOutSize), &nLen);
    // On failure the caller's size is left as it was.
    if (nErr == KESTRA_NOERROR)
        *pnBmpSize = int(nLen);
    return Result(-1, nErr);
}

int Kestra_ConvertToBmpFile(const char *pBuf, int nSize, int nWidth, int nHeight, int nType, const char *szFileUtf8)
{
    lumivue::AvFramePtr pFrame = lumivue::MakeFrame();
    if (!pFrame || nType != KESTRA_T_YV12 || nSize <= 0 || !szFileUtf8 || !*szFileUtf8 ||
        !kestra::WrapYv12(reinterpret_cast<const uint8_t *>(pBuf), size_t(nSize), nWidth, nHeight, pFrame.get()))
        return Result(-1, KESTRA_ERR_PARAM);
    // The size is computed only after WrapYv12 has accepted width and height, so unchecked
    // dimensions never decide the allocation.
    std::vector<uint8_t> vecBmp(kestra::BmpFileSize(nWidth, nHeight));
    size_t nLen = 0;
    int nErr = kestra::FrameToBmp(pFrame.get(), vecBmp.data(), vecBmp.size(), &nLen);
    // The file is touched only after the conversion succeeded, so a failed conversion leaves an
    // existing file at that path as it was.
    if (nErr == KESTRA_NOERROR)
        nErr = kestra::WriteWholeFile(szFileUtf8, vecBmp.data(), nLen);
    return Result(-1, nErr);
}

int Kestra_ConvertToJpegFile(const char *pBuf, int nSize, int nWidth, int nHeight, int nType, const char *szFileUtf8)
{
    lumivue::AvFramePtr pFrame = lumivue::MakeFrame();
    if (!pFrame || nType != KESTRA_T_YV12 || nSize <= 0 || !szFileUtf8 || !*szFileUtf8 ||
        !kestra::WrapYv12(reinterpret_cast<const uint8_t *>(pBuf), size_t(nSize), nWidth, nHeight, pFrame.get()))
        return Result(-1, KESTRA_ERR_PARAM);
    // Unlike the BMP case no size is worked out beforehand; FrameToJpeg fills the vector, and its
    // final size is what gets written.
    std::vector<uint8_t> vecJpeg;
    int nErr = kestra::FrameToJpeg(pFrame.get(), &vecJpeg);
    if (nErr == KESTRA_NOERROR)
        nErr = kestra::WriteWholeFile(szFileUtf8, vecJpeg.data(), vecJpeg.size());
    return Result(-1, nErr);
}

int Kestra_SetDisplayRegion(int nPort, unsigned int nRegionNum, const KESTRA_RECT *pSrcRect, KESTRA_RENDER_SINK *pSink,
                            int bEnable)
{
    // Region 0 is the only one there is; the rotate and colour calls below apply the same rule.
    if (nRegionNum != 0)
        return Result(nPort, KESTRA_ERR_PARAM);
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.SetRegion(pSrcRect, pSink, bEnable != 0); },
                    [&](CPort &p) { return p.SetRegion(pSrcRect, pSink, bEnable != 0); });
}

int Kestra_SetRotateAngle(int nPort, unsigned int nRegionNum, int nAngle)
{
    if (nRegionNum != 0)
        return Result(nPort, KESTRA_ERR_PARAM);
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.SetRotate(nAngle); }, [&](CPort &p) { return p.SetRotate(nAngle); });
}

int Kestra_SetColor(int nPort, unsigned int nRegionNum, int nBrightness, int nContrast, int nSaturation, int nHue)
{
    if (nRegionNum != 0)
        return Result(nPort, KESTRA_ERR_PARAM);
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.SetColour(nBrightness, nContrast, nSaturation, nHue); },
                    [&](CPort &p) { return p.SetColour(nBrightness, nContrast, nSaturation, nHue); });
}

int Kestra_RenderPrivateData(int nPort, int nIntelType, int bTrue)
{
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.SetPrivateData(nIntelType, bTrue != 0); },
                    [&](CPort &p) { return p.SetPrivateData(nIntelType, bTrue != 0); });
}

int Kestra_RefreshPlay(int nPort)
{
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.Refresh(); }, [&](CPort &p) { return p.Refresh(); });
}

int Kestra_PlaySoundShare(int nPort)
{
    // Sound on and sound off share SetSound, so both calls follow the same stream-or-file routing.
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.SetSound(true); }, [&](CPort &p) { return p.SetSound(true); });
}
int Kestra_StopSoundShare(int nPort)
{
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.SetSound(false); }, [&](CPort &p) { return p.SetSound(false); });
}
int Kestra_SetVolume(int nPort, unsigned short nVolume)
{
    // The full range of unsigned short is passed on; any limit on the volume is up to the player
    // or port.
    return StreamOr(nPort, [&](CStreamPlayer &s) { return s.SetVolume(nVolume); }, [&](CPort &p) { return p.SetVolume(nVolume); });
}
// A live stream keeps no wall-clock pace of its own to share with a group.
int Kestra_SetSycGroup(int nPort, int nGroup) { return StreamOr(nPort, NotForStreams, [&](CPort &p) { return p.SetGroup(nGroup); }); }

} // extern "C"
