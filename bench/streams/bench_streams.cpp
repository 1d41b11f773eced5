// RTSP (over TCP) from the open to the first picture: the stream client feeding a real-time port
// (the play window's road) against libavformat + libavcodec alone on the same URL (open, read,
// first decoded frame), alternated run by run on the same server, medians of N runs. Also the
// first picture against the arrival of the first keyframe at the client (+ one frame).
//   bench_streams <rtsp url> <label> [runs]
// With --udp: what the client hands on over RTSP/UDP against RTSP/TCP in the same span.
//   bench_streams --udp <rtsp url> <label> [seconds]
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
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// libavformat + libavcodec alone: open (RTSP over TCP), read, decode until the first frame.
double Reference(const std::string &strUrl)
{
    const auto t0 = Clock::now();
    AVFormatContext *pFmt = nullptr;
    AVDictionary *pOpts = nullptr;
    av_dict_set(&pOpts, "rtsp_transport", "tcp", 0);
    av_dict_set(&pOpts, "timeout", "5000000", 0);
    const int r = avformat_open_input(&pFmt, strUrl.c_str(), nullptr, &pOpts);
    av_dict_free(&pOpts);
    if (r < 0)
        return -1;
    double dMs = -1;
    const int nVideo = av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *pCodec = nVideo >= 0 ? avcodec_find_decoder(pFmt->streams[nVideo]->codecpar->codec_id) : nullptr;
    AVCodecContext *pCtx = pCodec ? avcodec_alloc_context3(pCodec) : nullptr;
    AVPacket *pPkt = av_packet_alloc();
    AVFrame *pFrame = av_frame_alloc();
    if (pCtx && avcodec_parameters_to_context(pCtx, pFmt->streams[nVideo]->codecpar) >= 0 &&
        avcodec_open2(pCtx, pCodec, nullptr) >= 0) {
        while (dMs < 0 && Ms(t0, Clock::now()) < 20000 && av_read_frame(pFmt, pPkt) >= 0) {
            if (pPkt->stream_index == nVideo && avcodec_send_packet(pCtx, pPkt) >= 0 &&
                avcodec_receive_frame(pCtx, pFrame) >= 0)
                dMs = Ms(t0, Clock::now());
            av_packet_unref(pPkt);
        }
    }
    av_frame_free(&pFrame);
    av_packet_free(&pPkt);
    avcodec_free_context(&pCtx);
    avformat_close_input(&pFmt);
    return dMs;
}

struct Ours
{
    int nPort = -1;
    Clock::time_point t0;
    std::atomic<bool> bKeyArrived{false}, bShown{false};
    Clock::time_point tKey, tShown;

    static void OnData(int, int nType, char *pBuf, int nLen, void *pUser)
    {
        auto *p = static_cast<Ours *>(pUser);
        if (nType == NETROVA_DATA_HEADER) {
            KESTRA_STREAM_HEADER hdr{1, nLen, reinterpret_cast<unsigned char *>(pBuf)};
            if (Kestra_OpenStreamAdvanced(p->nPort, 1, &hdr, 6144000) == 1)
                Kestra_Play(p->nPort, nullptr);
            return;
        }
        // The first video packet the client hands on is the first keyframe (the server starts
        // the file, or a fresh encoder, from one).
        if (nType == NETROVA_DATA_VIDEO && !p->bKeyArrived.load()) {
            p->tKey = Clock::now();
            p->bKeyArrived = true;
        }
        Kestra_InputData(p->nPort, reinterpret_cast<unsigned char *>(pBuf), unsigned(nLen));
    }
    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo)
    {
        auto *p = static_cast<Ours *>(pInfo->nUser);
        if (!p->bShown.load()) {
            p->tShown = Clock::now();
            std::lock_guard lock(p->mtx);
            p->bShown = true;
            p->cv.notify_all();
        }
    }
    // Waited for without polling: a thread waking every few hundred microseconds would compete
    // with the ones measured on a loaded machine.
    std::mutex mtx;
    std::condition_variable cv;
};

// The client and a real-time port: open to the first display callback; *pdKeyMs the first
// keyframe's arrival.
double OursOnce(const std::string &strUrl, double *pdKeyMs)
{
    Ours o;
    if (Kestra_GetPort(&o.nPort) != 1)
        return -1;
    Kestra_SetDisplayCallBackEx(o.nPort, &Ours::OnDisplay, &o);
    Kestra_SetStreamOpenMode(o.nPort, KESTRA_STREAM_REALTIME);
    o.t0 = Clock::now();
    const int nId = NETROVA_Create(strUrl.c_str(), 0);
    NETROVA_SetTransmitMode(nId, NETROVA_TRANS_TCP, 0);
    double dMs = -1;
    if (NETROVA_Open(nId, &Ours::OnData, &o) == 0) {
        std::unique_lock lock(o.mtx);
        o.cv.wait_until(lock, o.t0 + std::chrono::seconds(20), [&] { return o.bShown.load(); });
        if (o.bShown.load())
            dMs = Ms(o.t0, o.tShown);
        *pdKeyMs = o.bKeyArrived.load() ? Ms(o.t0, o.tKey) : -1;
    }
    NETROVA_Destroy(nId);
    Kestra_FreePort(o.nPort);
    return dMs;
}

// What the client hands on in the first nSeconds after the first video packet: video packets
// (one access unit each) and their MPEG-TS bytes.
struct Received
{
    std::atomic<long long> nFrames{0}, nBytes{0};
    std::atomic<bool> bStarted{false};
    Clock::time_point tFirst;
    int nSeconds = 10;

    static void OnData(int, int nType, char *, int nLen, void *pUser)
    {
        auto *p = static_cast<Received *>(pUser);
        if (nType != NETROVA_DATA_VIDEO)
            return;
        const auto tNow = Clock::now();
        if (!p->bStarted.load()) {
            p->tFirst = tNow;
            p->bStarted = true;
        }
        if (Ms(p->tFirst, tNow) > p->nSeconds * 1000.0)
            return;
        ++p->nFrames;
        p->nBytes += nLen;
    }
};

void ReceivedOnce(const std::string &strUrl, int nMode, int nSeconds, long long *pnFrames, long long *pnBytes)
{
    Received r;
    r.nSeconds = nSeconds;
    const int nId = NETROVA_Create(strUrl.c_str(), 0);
    NETROVA_SetTransmitMode(nId, nMode, 0);
    if (NETROVA_Open(nId, &Received::OnData, &r) == 0) {
        const auto t0 = Clock::now();
        while (Ms(t0, Clock::now()) < (nSeconds + 20) * 1000.0 &&
               (!r.bStarted.load() || Ms(r.tFirst, Clock::now()) < nSeconds * 1000.0 + 200))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    NETROVA_Destroy(nId);
    *pnFrames = r.nFrames.load();
    *pnBytes = r.nBytes.load();
}

// RTSP over UDP against TCP on the same stream (served from its start to each client): what
// arrives in the same span. Losses to the socket buffer show as fewer frames and bytes over UDP.
int CompareUdp(const std::string &strUrl, const std::string &strLabel, int nSeconds)
{
    long long nTcpFrames = 0, nTcpBytes = 0, nUdpFrames = 0, nUdpBytes = 0;
    ReceivedOnce(strUrl, NETROVA_TRANS_TCP, nSeconds, &nTcpFrames, &nTcpBytes);
    ReceivedOnce(strUrl, NETROVA_TRANS_UDP, nSeconds, &nUdpFrames, &nUdpBytes);
    std::fprintf(stderr, "%d s: tcp %lld frames %lld bytes, udp %lld frames %lld bytes\n", nSeconds, nTcpFrames, nTcpBytes,
                 nUdpFrames, nUdpBytes);
    const double dFrames = nTcpFrames > 0 ? double(nUdpFrames) / double(nTcpFrames) : -1;
    const double dBytes = nTcpBytes > 0 ? double(nUdpBytes) / double(nTcpBytes) : -1;
    char szA[64], szB[64];
    std::snprintf(szA, sizeof szA, "%lld frames", nUdpFrames);
    std::snprintf(szB, sizeof szB, "%lld frames (TCP)", nTcpFrames);
    std::printf("| %-44s | %-22s | %-22s | %6.3f | %-10s | %-4s |\n", ("RTSP/UDP against TCP, " + strLabel).c_str(), szA, szB,
                dFrames, ">= 0.99", dFrames >= 0.99 ? "ok" : "MISS");
    std::snprintf(szA, sizeof szA, "%.2f MB", double(nUdpBytes) / 1e6);
    std::snprintf(szB, sizeof szB, "%.2f MB (TCP)", double(nTcpBytes) / 1e6);
    std::printf("| %-44s | %-22s | %-22s | %6.3f | %-10s | %-4s |\n", "   bytes handed on in the same span", szA, szB, dBytes,
                ">= 0.99", dBytes >= 0.99 ? "ok" : "MISS");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--udp") {
        if (argc < 4) {
            std::fprintf(stderr, "usage: bench_streams --udp <rtsp url> <label> [seconds]\n");
            return 2;
        }
        av_log_set_level(AV_LOG_FATAL);
        avformat_network_init();
        NETROVA_SetLogCallBack([](const char *, void *) {}, nullptr);
        return CompareUdp(argv[2], argv[3], argc > 4 ? std::max(1, std::atoi(argv[4])) : 10);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_streams <rtsp url> <label> [runs]\n"
                             "       bench_streams --udp <rtsp url> <label> [seconds]\n");
        return 2;
    }
    const std::string strUrl = argv[1];
    const std::string strLabel = argv[2];
    const int nRuns = argc > 3 ? std::max(1, std::atoi(argv[3])) : 11;
    av_log_set_level(AV_LOG_FATAL);
    avformat_network_init();
    NETROVA_SetLogCallBack([](const char *, void *) {}, nullptr);
    std::vector<double> vecOurs, vecRef, vecKeyGap;
    for (int i = 0; i < nRuns; ++i) {
        double dKey = -1;
        const double dOurs = OursOnce(strUrl, &dKey);
        const double dRef = Reference(strUrl);
        std::fprintf(stderr, "run %2d: ours %.1f ms (keyframe in at %.1f ms), libav %.1f ms\n", i, dOurs, dKey, dRef);
        if (dOurs > 0)
            vecOurs.push_back(dOurs);
        if (dRef > 0)
            vecRef.push_back(dRef);
        if (dOurs > 0 && dKey > 0)
            vecKeyGap.push_back(dOurs - dKey);
    }
    const double dOurs = Median(vecOurs), dRef = Median(vecRef), dGap = Median(vecKeyGap);
    const double dRatio = dRef > 0 ? dOurs / dRef : -1;
    const double dFrameMs = 40.0;
    std::printf("| %-44s | %-22s | %-22s | %6s | %-10s | %-4s |\n", "metric", "ours", "reference", "ratio", "goal", "");
    std::printf("|----------------------------------------------|------------------------|------------------------|--------|------------|------|\n");
    char szA[64], szB[64];
    std::snprintf(szA, sizeof szA, "%.1f ms", dOurs);
    std::snprintf(szB, sizeof szB, "%.1f ms", dRef);
    std::printf("| %-44s | %-22s | %-22s | %6.3f | %-10s | %-4s |\n", ("RTSP/TCP open to first picture, " + strLabel).c_str(),
                szA, szB, dRatio, "<= 1.20", dRatio > 0 && dRatio <= 1.2 ? "ok" : "MISS");
    std::snprintf(szA, sizeof szA, "%.1f ms", dGap);
    std::snprintf(szB, sizeof szB, "%.1f ms (one frame)", dFrameMs);
    std::printf("| %-44s | %-22s | %-22s | %6.3f | %-10s | %-4s |\n", "   first keyframe in to first picture, median", szA, szB,
                dGap / dFrameMs, "<= 1.00", dGap >= 0 && dGap <= dFrameMs ? "ok" : "MISS");
    std::printf("|    runs with a picture: ours %zu, libav %zu of %d\n", vecOurs.size(), vecRef.size(), nRuns);
    return 0;
}
