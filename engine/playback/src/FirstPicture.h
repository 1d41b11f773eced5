// The first picture of a file whose open probes its streams (MPEG-TS, MKV, AVI, ...), decoded
// while the probe runs: on a worker thread kept for it, from a second demuxer on the file's header
// and a latency decoder, the way the port's reader decodes it from the file start. The probe
// decodes the first pictures itself to learn what the header does not say; without this the first
// picture waits for the probe and is then decoded once more.
//
// The reader takes the picture over only where it is the picture its own decoder gives first (see
// CMediaReader::AdoptFirstPicture); anything else, and the reader decodes as without it.
#pragma once

#include "engine/common/LibavPtr.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kestra {

struct FirstPictureResult
{
    lumivue::AvFramePtr pFrame;
    int nStream = -1;          // the video stream it was decoded from
    int nReorder = 0;          // the decoder's reorder depth when the picture came out
    int64_t nFirstPts = 0;     // presentation time of the stream's first packet
};

class CFirstPicture
{
public:
    CFirstPicture() = default;
    ~CFirstPicture();   // cancels and waits for the decode
    CFirstPicture(const CFirstPicture &) = delete;
    CFirstPicture &operator=(const CFirstPicture &) = delete;

    void Start(const std::string &strPath);
    // No picture is wanted any more: the decode ends at its next packet. Any thread.
    void Cancel() { m_pCancel->store(true); }
    // Waits for the decode to end (a few packets); false when no picture came, or it was taken.
    bool Take(FirstPictureResult *pOut);

private:
    struct Work;
    void Run(const std::string &strPath, Work &work);
    void Wait();

    // Shared with the worker: its demuxer, which checks the flag, is closed after the picture is
    // handed over, when this object may be gone.
    std::shared_ptr<std::atomic<bool>> m_pCancel = std::make_shared<std::atomic<bool>>(false);
    std::mutex m_mtx;
    std::condition_variable m_cv;
    bool m_bStarted = false;   // the caller's alone
    bool m_bDone = false;      // guarded by m_mtx
    bool m_bOk = false;        // written by the worker, read once m_bDone is seen
    FirstPictureResult m_res;
};

// Ports asked for a picture that have shown none since their open. Their first pictures come
// before work that can wait: index scans pause meanwhile, and ports that have just shown their own
// first picture start playing on once the others have theirs (each wait bounded).
// The longest anything waits for other ports' first pictures.
inline constexpr std::chrono::milliseconds kFirstPictureHold{1000};

namespace firstpictures {
void Begin();
void End();
bool Pending();
// Returns once no port waits for its first picture, after nMax at the latest, or when *pCancel is
// set (may be null).
void WaitNone(const std::atomic<bool> *pCancel, std::chrono::milliseconds nMax);
} // namespace firstpictures

} // namespace kestra
