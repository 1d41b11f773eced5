#include "engine/playback/src/FileIndex.h"

#include "engine/common/LibavPtr.h"
#include "engine/playback/include/Kestra.h"
#include "engine/playback/src/FirstPicture.h"
#include "engine/playback/src/MediaInput.h"
#include "engine/playback/src/VideoDecoder.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

namespace kestra {

int CFileIndex::DispOfPts(int64_t nPts) const
{
    auto it = std::lower_bound(vecPtsDisp.begin(), vecPtsDisp.end(), std::make_pair(nPts, INT32_MIN));
    return (it != vecPtsDisp.end() && it->first == nPts) ? it->second : -1;
}

int CFileIndex::FrameAtTime(int64_t nMs) const
{
    auto it = std::upper_bound(vecTimeMs.begin(), vecTimeMs.end(), nMs);
    return it == vecTimeMs.begin() ? 0 : int(it - vecTimeMs.begin()) - 1;
}

int CFileIndex::KeyOrdFor(int nDisp) const
{
    const int nOrd = vecOrdOfDisp[size_t(nDisp)];
    auto it = std::upper_bound(vecKeyOrd.begin(), vecKeyOrd.end(), nOrd);
    // The latest keyframe decoded before the frame whose own number is not after it: a frame of
    // an open GOP that shows before its keyframe needs the keyframe before.
    while (it != vecKeyOrd.begin()) {
        --it;
        const int nKeyDisp = vecDispOfOrd[size_t(*it)];
        if (nKeyDisp >= 0 && nKeyDisp <= nDisp)
            return *it;
    }
    return vecKeyOrd.front();
}

int CFileIndex::GopLength(int nKeyDisp) const
{
    const int nOrd = vecOrdOfDisp[size_t(nKeyDisp)];
    for (auto it = std::upper_bound(vecKeyOrd.begin(), vecKeyOrd.end(), nOrd); it != vecKeyOrd.end(); ++it) {
        const int nDisp = vecDispOfOrd[size_t(*it)];
        if (nDisp > nKeyDisp)
            return nDisp - nKeyDisp;
    }
    return TotalFrames() - nKeyDisp;
}

namespace {

// Nice value of the index scan's thread.
constexpr int kScanNice = 10;

// Learns the display order by decoding: frames come out in display order carrying the ordinal
// they were tagged with. Loop filter and IDCT are skipped: only the order matters here.
bool DecodeOrder(const std::string &strPath, const std::atomic<bool> *pCancel, int nThreads,
                 const std::string &strKeyHex, size_t nPackets, std::vector<int> *pOrder)
{
    CMediaInput in;
    if (in.Open(strPath, pCancel, nullptr, strKeyHex) != KESTRA_NOERROR)
        return false;
    CVideoDecoder dec;
    if (!dec.Open(in.VideoStream(), nThreads, true))
        return false;
    auto pPkt = lumivue::MakePacket();
    auto pFrame = lumivue::MakeFrame();
    int64_t nOrd = 0;
    unsigned nRead = 0;
    auto drain = [&] {
        while (dec.Receive(pFrame.get()) == 1) {
            if (pFrame->pts != AV_NOPTS_VALUE && pFrame->pts >= 0 && size_t(pFrame->pts) < nPackets)
                pOrder->push_back(int(pFrame->pts));
            av_frame_unref(pFrame.get());
        }
    };
    while (!(pCancel && pCancel->load())) {
        if (nRead++ % 32 == 0)
            firstpictures::WaitNone(pCancel, kFirstPictureHold);
        if (av_read_frame(in.Fmt(), pPkt.get()) < 0)
            break;
        if (pPkt->stream_index == in.VideoIndex()) {
            pPkt->pts = pPkt->dts = nOrd++;
            for (;;) {
                const int nSent = dec.Send(pPkt.get());
                drain();
                if (nSent != 0)
                    break;
            }
        }
        av_packet_unref(pPkt.get());
    }
    if (pCancel && pCancel->load())
        return false;
    dec.Send(nullptr);
    drain();
    return true;
}

} // namespace

std::shared_ptr<const CFileIndex> BuildFileIndex(const std::string &strPath, const std::atomic<bool> *pCancel,
                                                 int nThreads, const std::string &strKeyHex)
{
    // The scan runs beside the port's first picture and beside other ports' playing: on a busy
    // machine it yields to them (this thread only; it ends with the scan).
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), kScanNice);
    CMediaInput in;
    if (in.Open(strPath, pCancel, nullptr, strKeyHex) != KESTRA_NOERROR)
        return nullptr;
    auto pIdx = std::make_shared<CFileIndex>();
    auto pPkt = lumivue::MakePacket();
    // Whether anything decodes at all: keyframes stand alone, and the first whole one ends the
    // test (a damaged one fails at once, a whole one costs one picture's decoding).
    CVideoDecoder decKey;
    bool bKeyDecodes = false;
    bool bKeyTried = false;
    auto pKeyFrame = lumivue::MakeFrame();
    auto tryKey = [&](const AVPacket *p) {
        if (!bKeyTried) {
            bKeyTried = true;
            if (!decKey.Open(in.VideoStream(), 1) || !pKeyFrame) {
                bKeyDecodes = true;   // not known: nothing is refused for it
                return;
            }
        }
        decKey.Flush();
        if (decKey.Send(p) == 1 && decKey.Send(nullptr) >= 0 && decKey.Receive(pKeyFrame.get()) == 1)
            bKeyDecodes = true;
        av_frame_unref(pKeyFrame.get());
    };
    std::unordered_map<int64_t, int> mapKeyPosCount;
    const int nVideo = in.VideoIndex();
    for (unsigned nRead = 0; !(pCancel && pCancel->load()); ++nRead) {
        // Other ports' first pictures come first.
        if (nRead % 32 == 0)
            firstpictures::WaitNone(pCancel, kFirstPictureHold);
        if (av_read_frame(in.Fmt(), pPkt.get()) < 0)
            break;
        if (pPkt->stream_index == nVideo) {
            IndexPacket e{pPkt->pos, pPkt->pts, pPkt->dts, (pPkt->flags & AV_PKT_FLAG_KEY) != 0, 0,
                          (pPkt->flags & AV_PKT_FLAG_DISCARD) != 0};
            if (e.bKey)
                e.nPosOcc = mapKeyPosCount[e.nPos]++;
            if (e.bKey && !bKeyDecodes)
                tryKey(pPkt.get());
            pIdx->vecPkt.push_back(e);
        } else if (in.OverlayStream() && pPkt->stream_index == in.OverlayStream()->index) {
            AddOverlaySample(in, pPkt.get(), &pIdx->overlay);
        }
        av_packet_unref(pPkt.get());
    }
    if ((pCancel && pCancel->load()) || pIdx->vecPkt.empty())
        return nullptr;
    const size_t nPackets = pIdx->vecPkt.size();

    bool bPtsUsable = in.HasPtsIdentity();
    if (bPtsUsable) {
        pIdx->vecPtsDisp.reserve(nPackets);
        for (size_t i = 0; i < nPackets; ++i) {
            if (pIdx->vecPkt[i].nPts == AV_NOPTS_VALUE) {
                bPtsUsable = false;
                break;
            }
            // Packets an MP4 edit list hides (the head a clip keeps for decoding, a reference
            // frame past its end) are decoded but never shown: they get no frame number.
            if (!pIdx->vecPkt[i].bHidden)
                pIdx->vecPtsDisp.emplace_back(pIdx->vecPkt[i].nPts, int(i));
        }
        if (pIdx->vecPtsDisp.empty())
            bPtsUsable = false;
        std::sort(pIdx->vecPtsDisp.begin(), pIdx->vecPtsDisp.end());
        for (size_t i = 1; bPtsUsable && i < pIdx->vecPtsDisp.size(); ++i)
            if (pIdx->vecPtsDisp[i].first == pIdx->vecPtsDisp[i - 1].first)
                bPtsUsable = false;
    }
    pIdx->vecDispOfOrd.assign(nPackets, -1);
    if (bPtsUsable) {
        pIdx->bPtsIdentity = true;
        const int64_t nFirst = pIdx->vecPtsDisp.front().first;
        for (size_t n = 0; n < pIdx->vecPtsDisp.size(); ++n) {
            const int nOrd = pIdx->vecPtsDisp[n].second;
            pIdx->vecPtsDisp[n].second = int(n);
            pIdx->vecDispOfOrd[size_t(nOrd)] = int(n);
            pIdx->vecOrdOfDisp.push_back(nOrd);
            pIdx->vecTimeMs.push_back(av_rescale_q(pIdx->vecPkt[size_t(nOrd)].nPts - nFirst,
                                                   in.VideoStream()->time_base, AVRational{1, 1000}));
        }
    } else {
        pIdx->vecPtsDisp.clear();
        std::vector<int> vecOrder;
        if (!DecodeOrder(strPath, pCancel, nThreads, strKeyHex, nPackets, &vecOrder) || vecOrder.empty())
            return nullptr;
        for (int nOrd : vecOrder) {
            if (pIdx->vecDispOfOrd[size_t(nOrd)] >= 0)
                continue;   // a damaged stream may repeat a tag; keep the first
            pIdx->vecDispOfOrd[size_t(nOrd)] = int(pIdx->vecOrdOfDisp.size());
            pIdx->vecOrdOfDisp.push_back(nOrd);
        }
        const double dFrameMs = 1000.0 / in.Fps();
        for (size_t n = 0; n < pIdx->vecOrdOfDisp.size(); ++n)
            pIdx->vecTimeMs.push_back(int64_t(double(n) * dFrameMs + 0.5));
    }
    for (size_t i = 0; i < nPackets; ++i)
        if (pIdx->vecPkt[i].bKey && pIdx->vecDispOfOrd[i] >= 0)
            pIdx->vecKeyOrd.push_back(int(i));
    if (pIdx->vecKeyOrd.empty() || pIdx->vecKeyOrd.front() != 0)
        pIdx->vecKeyOrd.insert(pIdx->vecKeyOrd.begin(), 0);   // the file start always decodes
    if (pIdx->vecTimeMs.empty())
        return nullptr;
    pIdx->nDurationMs = pIdx->vecTimeMs.back() + int64_t(1000.0 / in.Fps() + 0.5);
    // Decoding for the display order gave pictures: something decodes.
    pIdx->bDecodes = bKeyDecodes || !bPtsUsable;
    return pIdx;
}

} // namespace kestra
