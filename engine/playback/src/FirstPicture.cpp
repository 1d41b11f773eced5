#include "engine/playback/src/FirstPicture.h"

#include "engine/common/MediaOpen.h"
#include "engine/playback/src/Port.h"
#include "engine/playback/src/VideoDecoder.h"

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
}

CFirstPicture::~CFirstPicture()
{
    Cancel();
    if (m_th.joinable())
        m_th.join();
}

void CFirstPicture::Start(const std::string &strPath)
{
    m_th = std::thread(&CFirstPicture::Run, this, strPath);
}

bool CFirstPicture::Take(FirstPictureResult *pOut)
{
    if (m_th.joinable())
        m_th.join();
    if (!m_bOk)
        return false;
    m_bOk = false;
    *pOut = std::move(m_res);
    return true;
}

void CFirstPicture::Run(std::string strPath)
{
    // The same guarded open as every other (whitelist, our own byte source, the cancel flag); the
    // picture size is capped by the decoder until the probed open has checked it.
    lumivue::CGuardedInput in;
    if (in.OpenDemuxer(strPath, &m_bCancel) != lumivue::MediaRefusal::None ||
        in.ChooseVideoBeforeProbe() != lumivue::MediaRefusal::None)
        return;
    CVideoDecoder dec;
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
    for (int nPackets = 0; !bGot && nPackets < kMaxPackets && !m_bCancel.load();) {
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
    if (!bGot || m_bCancel.load())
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
