#include "engine/playback/src/FirstPicture.h"

#include "engine/common/MediaOpen.h"
#include "engine/playback/src/Port.h"
#include "engine/playback/src/VideoDecoder.h"

#include <deque>
#include <functional>

namespace kestra {

namespace firstpictures {

namespace {
std::atomic<int> g_nPending{0};
}

void Begin() { g_nPending.fetch_add(1); }
void End() { g_nPending.fetch_sub(1); }
bool Pending() { return g_nPending.load(std::memory_order_relaxed) > 0; }

void WaitNone(const std::atomic<bool> *pCancel, std::chrono::milliseconds nMax)
{
    // A first picture takes tens of milliseconds: a short poll costs nothing beside it.
    const auto tEnd = std::chrono::steady_clock::now() + nMax;
    while (Pending() && !(pCancel && pCancel->load()) && std::chrono::steady_clock::now() < tEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace firstpictures

namespace {
// Video packets read without a picture before the look gives up (a file that starts damaged or
// without its parameter sets): the reader then decodes as without it.
constexpr int kMaxPackets = 64;

// Threads kept for the first pictures of opens. A thread made for each open cost 0.1 to 0.2 ms
// before it read its first packet, and an open is a few milliseconds: a 576p MPEG-4 AVI shows its
// first picture 1.4 to 2.0 ms after the open began with kept threads, 1.8 to 2.4 ms with one
// made each time (the decode begun before the port's own demuxer opens, see CPort::Open).
class CFirstPictureWorkers
{
public:
    void Post(std::function<void()> fnJob)
    {
        std::lock_guard lock(m_mtx);
        m_dqJobs.push_back(std::move(fnJob));
        if (m_dqJobs.size() > size_t(m_nIdle))
            std::thread(&CFirstPictureWorkers::Loop, this).detach();
        else
            m_cv.notify_one();
    }

private:
    // A thread left without work this long ends; the next open makes one again.
    static constexpr std::chrono::seconds kIdle{10};

    void Loop()
    {
        std::unique_lock lock(m_mtx);
        for (;;) {
            ++m_nIdle;
            const bool bWork = m_cv.wait_for(lock, kIdle, [this] { return !m_dqJobs.empty(); });
            --m_nIdle;
            if (!bWork)
                return;
            auto fnJob = std::move(m_dqJobs.front());
            m_dqJobs.pop_front();
            lock.unlock();
            fnJob();
            fnJob = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_dqJobs;
    int m_nIdle = 0;
};

// Never destroyed: a worker may still wait on it while the process exits.
CFirstPictureWorkers &Workers()
{
    static auto *s_pWorkers = new CFirstPictureWorkers;
    return *s_pWorkers;
}

} // namespace

CFirstPicture::~CFirstPicture()
{
    Cancel();
    Wait();
}

// What the decode opens. It is closed only after the picture is handed over: closing the decoder
// and the demuxer took 20 to 60 us that the play thread would wait for.
struct CFirstPicture::Work
{
    std::shared_ptr<std::atomic<bool>> pCancel;
    lumivue::CGuardedInput in;
    CVideoDecoder dec;   // after the input: closed before it
};

void CFirstPicture::Start(const std::string &strPath)
{
    m_bStarted = true;
    auto fn = [this, strPath, pCancel = m_pCancel] {
        Work work{pCancel, {}, {}};
        Run(strPath, work);
        std::lock_guard lock(m_mtx);
        m_bDone = true;
        m_cv.notify_all();
        // From here on this object may be gone; the work closes as the job ends.
    };
    Workers().Post(std::move(fn));
}

void CFirstPicture::Wait()
{
    if (!m_bStarted)
        return;
    std::unique_lock lock(m_mtx);
    m_cv.wait(lock, [this] { return m_bDone; });
}

bool CFirstPicture::Take(FirstPictureResult *pOut)
{
    Wait();
    if (!m_bOk)
        return false;
    m_bOk = false;
    *pOut = std::move(m_res);
    return true;
}

void CFirstPicture::Run(const std::string &strPath, Work &work)
{
    // The same guarded open as every other (whitelist, our own byte source, the cancel flag); the
    // picture size is capped by the decoder until the probed open has checked it.
    lumivue::CGuardedInput &in = work.in;
    const std::atomic<bool> &bCancel = *work.pCancel;
    if (in.OpenDemuxer(strPath, &bCancel) != lumivue::MediaRefusal::None ||
        in.ChooseVideoBeforeProbe() != lumivue::MediaRefusal::None)
        return;
    CVideoDecoder &dec = work.dec;
    if (!dec.Open(in.Video(), 1, false, true))
        return;
    auto pPkt = lumivue::MakePacket();
    auto pFrame = lumivue::MakeFrame();
    if (!pPkt || !pFrame)
        return;
    const int nVideo = in.VideoIndex();
    bool bGot = false;
    bool bFirst = true;
    int64_t nFirstPts = AV_NOPTS_VALUE;
    for (int nPackets = 0; !bGot && nPackets < kMaxPackets && !bCancel.load();) {
        const int nRead = av_read_frame(in.Fmt(), pPkt.get());
        if (nRead == AVERROR(EAGAIN))
            continue;
        if (nRead < 0) {
            dec.Send(nullptr);
            bGot = dec.Receive(pFrame.get()) == 1;
            break;
        }
        if (pPkt->stream_index != nVideo) {
            av_packet_unref(pPkt.get());
            continue;
        }
        if (bFirst) {
            nFirstPts = pPkt->pts;
            bFirst = false;
        }
        ++nPackets;
        int nSent;
        while ((nSent = dec.Send(pPkt.get())) == 0 && !bGot)
            bGot = dec.Receive(pFrame.get()) == 1;
        av_packet_unref(pPkt.get());
        if (!bGot)
            bGot = dec.Receive(pFrame.get()) == 1;
    }
    if (!bGot || bCancel.load())
        return;
    m_res.pFrame = std::move(pFrame);
    m_res.nStream = nVideo;
    m_res.nReorder = dec.Ctx()->has_b_frames;
    m_res.nFirstPts = nFirstPts;
    m_bOk = true;
}

// The port's side (play thread).

bool CPort::TakeFirstPicture(VideoFrame *pOut)
{
    if (!m_pFirst)
        return false;
    FirstPictureResult res;
    if (!m_pFirst->Take(&res) || !m_pReader->AdoptFirstPicture(std::move(res), pOut))
        return false;
    Decoded(*pOut);
    return true;
}

void CPort::DropFirstPicture()
{
    if (!m_pFirst)
        return;
    m_pFirst->Cancel();
    FirstPictureResult res;
    m_pFirst->Take(&res);
}

} // namespace kestra
