// A live view whose decoder cannot keep up: how old the pictures it shows get. The stream client
// feeds a real-time port from an RTSP live encoder over TCP while the port's decoding thread is
// held back (the decode callback sleeps after every picture, so the decoder manages about half
// the frame rate); each picture shown is timed against the moment its access unit was handed to
// the port. The reference is libavformat + libavcodec alone on the same URL, held back the same
// way (a player that never skips), timed against the moment av_read_frame returned the packet.
// Both run at once, each against an encoder of its own, under the same load.
//   bench_livelag <rtsp url> <label> [seconds] [hold-back ms]
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include "Netrova.h"
#include "engine/playback/include/Kestra.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Ages
{
    std::vector<double> vec;   // ms, one per picture shown
    double Largest() const { return vec.empty() ? -1 : *std::max_element(vec.begin(), vec.end()); }
    double Mean() const
    {
        double d = 0;
        for (double v : vec)
            d += v;
        return vec.empty() ? -1 : d / double(vec.size());
    }
};

// The PTS of the first video PES in a piece of MPEG-TS, in ms; -1 when it has none.
int64_t FirstVideoPtsMs(const uint8_t *p, int nLen)
{
    for (int n = 0; n + 188 <= nLen; n += 188) {
        const uint8_t *q = p + n;
        if (q[0] != 0x47 || !(q[1] & 0x40))
            continue;
        int nPay = 4 + ((q[3] & 0x20) ? 1 + q[4] : 0);
        if (nPay + 14 > 188 || q[nPay] || q[nPay + 1] || q[nPay + 2] != 1 || (q[nPay + 3] & 0xf0) != 0xe0)
            continue;
        if (!(q[nPay + 7] & 0x80))
            return -1;
        const uint8_t *t = q + nPay + 9;
        const int64_t nPts = (int64_t(t[0] & 0x0e) << 29) | (int64_t(t[1]) << 22) | (int64_t(t[2] & 0xfe) << 14) |
                             (int64_t(t[3]) << 7) | (t[4] >> 1);
        return nPts / 90;
    }
    return -1;
}

struct Ours
{
    int nPort = -1;
    int nHoldMs = 0;
    std::mutex mtx;
    int64_t nFirstPtsMs = -1;
    std::map<int64_t, Clock::time_point> mapIn;   // ms from the first PTS -> handed to the port
    Ages ages;
    std::atomic<bool> bStop{false};
    KESTRA_RENDER_SINK sink{};

    static void GetSize(void *, int *pw, int *ph) { *pw = 480; *ph = 270; }
    static void Post(void *, const KESTRA_PICTURE *, unsigned int) {}
    static void OnData(int, int nType, char *pBuf, int nLen, void *pUser)
    {
        auto *p = static_cast<Ours *>(pUser);
        if (nType == NETROVA_DATA_HEADER) {
            KESTRA_STREAM_HEADER hdr{1, nLen, reinterpret_cast<unsigned char *>(pBuf)};
            if (Kestra_OpenStreamAdvanced(p->nPort, 1, &hdr, 6144000) == 1)
                Kestra_Play(p->nPort, &p->sink);
            return;
        }
        if (nType == NETROVA_DATA_VIDEO) {
            const int64_t nPts = FirstVideoPtsMs(reinterpret_cast<const uint8_t *>(pBuf), nLen);
            std::lock_guard lock(p->mtx);
            if (nPts >= 0) {
                if (p->nFirstPtsMs < 0)
                    p->nFirstPtsMs = nPts;
                p->mapIn[nPts - p->nFirstPtsMs] = Clock::now();
            }
        }
        Kestra_InputData(p->nPort, reinterpret_cast<unsigned char *>(pBuf), unsigned(nLen));
    }
    static void OnDecode(int, char *, int, KESTRA_FRAME_INFO *, void *pUser)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<Ours *>(pUser)->nHoldMs));
    }
    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo)
    {
        auto *p = static_cast<Ours *>(pInfo->nUser);
        const auto tNow = Clock::now();
        std::lock_guard lock(p->mtx);
        // The port's stamps count from its first picture, the client's first unit here.
        const auto it = p->mapIn.lower_bound(int64_t(pInfo->nStamp) - 2);
        if (it != p->mapIn.end() && it->first <= int64_t(pInfo->nStamp) + 2)
            p->ages.vec.push_back(Ms(it->second, tNow));
    }
};

Ages RunOurs(const std::string &strUrl, int nSeconds, int nHoldMs)
{
    Ours o;
    o.nHoldMs = nHoldMs;
    o.sink.pUser = &o;
    o.sink.fnGetSize = &Ours::GetSize;
    o.sink.fnPostFrame = &Ours::Post;
    if (Kestra_GetPort(&o.nPort) != 1)
        return {};
    Kestra_SetDisplayCallBackEx(o.nPort, &Ours::OnDisplay, &o);
    Kestra_SetDecCallBackExMend(o.nPort, &Ours::OnDecode, nullptr, 0, &o);
    Kestra_SetStreamOpenMode(o.nPort, KESTRA_STREAM_REALTIME);
    const int nId = NETROVA_Create(strUrl.c_str(), 0);
    NETROVA_SetTransmitMode(nId, NETROVA_TRANS_TCP, 0);
    if (NETROVA_Open(nId, &Ours::OnData, &o) == 0)
        std::this_thread::sleep_for(std::chrono::seconds(nSeconds));
    NETROVA_Destroy(nId);
    Kestra_FreePort(o.nPort);
    std::lock_guard lock(o.mtx);
    return o.ages;
}

// libav alone, held back the same way after every decoded picture.
Ages RunReference(const std::string &strUrl, int nSeconds, int nHoldMs)
{
    Ages ages;
    std::atomic<bool> bEnd{false};
    AVFormatContext *pFmt = avformat_alloc_context();
    if (!pFmt)
        return ages;
    // Ends the reader's av_read_frame when the run is over.
    pFmt->interrupt_callback.callback = [](void *p) { return static_cast<std::atomic<bool> *>(p)->load() ? 1 : 0; };
    pFmt->interrupt_callback.opaque = &bEnd;
    AVDictionary *pOpts = nullptr;
    av_dict_set(&pOpts, "rtsp_transport", "tcp", 0);
    av_dict_set(&pOpts, "timeout", "5000000", 0);
    const int r = avformat_open_input(&pFmt, strUrl.c_str(), nullptr, &pOpts);
    av_dict_free(&pOpts);
    if (r < 0)
        return ages;
    const int nVideo = av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *pCodec = nVideo >= 0 ? avcodec_find_decoder(pFmt->streams[nVideo]->codecpar->codec_id) : nullptr;
    AVCodecContext *pCtx = pCodec ? avcodec_alloc_context3(pCodec) : nullptr;
    AVPacket *pPkt = av_packet_alloc();
    AVFrame *pFrame = av_frame_alloc();
    if (pCtx && avcodec_parameters_to_context(pCtx, pFmt->streams[nVideo]->codecpar) >= 0 &&
        (pCtx->flags |= AV_CODEC_FLAG_LOW_DELAY, avcodec_open2(pCtx, pCodec, nullptr) >= 0)) {
        // The packets as they arrive, on a reader of their own, and decoded in turn.
        std::mutex mtx;
        std::vector<std::pair<AVPacket *, Clock::time_point>> vecQueue;
        std::thread thRead([&] {
            while (!bEnd.load()) {
                AVPacket *p = av_packet_alloc();
                if (av_read_frame(pFmt, p) < 0) {
                    av_packet_free(&p);
                    break;
                }
                if (p->stream_index != nVideo) {
                    av_packet_free(&p);
                    continue;
                }
                std::lock_guard lock(mtx);
                vecQueue.emplace_back(p, Clock::now());
            }
        });
        const auto tEnd = Clock::now() + std::chrono::seconds(nSeconds);
        std::vector<Clock::time_point> vecIn;   // arrival of the packets sent, in order
        size_t nShown = 0;
        while (Clock::now() < tEnd) {
            std::pair<AVPacket *, Clock::time_point> next{nullptr, {}};
            {
                std::lock_guard lock(mtx);
                if (!vecQueue.empty()) {
                    next = vecQueue.front();
                    vecQueue.erase(vecQueue.begin());
                }
            }
            if (!next.first) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            vecIn.push_back(next.second);
            avcodec_send_packet(pCtx, next.first);
            av_packet_free(&next.first);
            while (avcodec_receive_frame(pCtx, pFrame) >= 0) {
                if (nShown < vecIn.size())
                    ages.vec.push_back(Ms(vecIn[nShown++], Clock::now()));
                av_frame_unref(pFrame);
                std::this_thread::sleep_for(std::chrono::milliseconds(nHoldMs));
            }
        }
        bEnd = true;
        thRead.join();
        for (auto &e : vecQueue)
            av_packet_free(&e.first);
    }
    av_frame_free(&pFrame);
    av_packet_free(&pPkt);
    avcodec_free_context(&pCtx);
    if (pFmt)
        avformat_close_input(&pFmt);
    return ages;
}

void Row(const char *szMetric, double dOurs, double dRef, const char *szRef, const char *szGoal, bool bOk)
{
    char szO[32], szR[48];
    std::snprintf(szO, sizeof szO, "%.0f ms", dOurs);
    std::snprintf(szR, sizeof szR, szRef, dRef);
    std::printf("| %-44s | %-22s | %-22s | %6.3f | %-10s | %-4s |\n", szMetric, szO, szR, dRef > 0 ? dOurs / dRef : 0.0,
                szGoal, bOk ? "ok" : "MISS");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_livelag <rtsp url> <label> [seconds] [hold-back ms]\n");
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    NETROVA_SetLogCallBack([](const char *, void *) {}, nullptr);
    const std::string strUrl = argv[1], strLabel = argv[2];
    const int nSeconds = argc > 3 ? std::max(5, std::atoi(argv[3])) : 20;
    const int nHoldMs = argc > 4 ? std::max(0, std::atoi(argv[4])) : 70;
    Ages ours, ref;
    std::thread thOurs([&] { ours = RunOurs(strUrl, nSeconds, nHoldMs); });
    std::thread thRef([&] { ref = RunReference(strUrl, nSeconds, nHoldMs); });
    thOurs.join();
    thRef.join();
    char szMetric[96];
    std::snprintf(szMetric, sizeof szMetric, "live view, decoder held back %d ms, %s", nHoldMs, strLabel.c_str());
    const double dBound = 1000.0;
    Row(szMetric, ours.Largest(), dBound, "%.0f ms (the bound)", "<= 1.00", ours.Largest() >= 0 && ours.Largest() <= dBound);
    Row("   largest age against libav, never skipping", ours.Largest(), ref.Largest(), "%.0f ms", "report", true);
    Row("   mean age against libav, never skipping", ours.Mean(), ref.Mean(), "%.0f ms", "report", true);
    std::printf("|    pictures shown in %d s: ours %zu, libav %zu\n", nSeconds, ours.vec.size(), ref.vec.size());
    return 0;
}
