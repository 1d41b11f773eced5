// RTSP (over TCP) from the open to the first picture: the stream client feeding a real-time port
// (the play window's road) against libavformat + libavcodec alone on the same URL (open, read,
// first decoded frame), alternated run by run on the same server, medians of N runs. Each side
// runs in a process of its own, started for the one measurement, as a program meets a stream it
// opens; then both once more inside this process, where the second and later runs find the
// memory of the earlier ones (libav's on this thread, ours on threads made anew). Also when the
// first video packet arrives (handed to the port; read by libav) and the first picture against
// the arrival of the first keyframe at the client (+ one frame).
//   bench_streams <rtsp url> <label> [runs]
// With --udp: what the client hands on over RTSP/UDP against RTSP/TCP in the same span.
//   bench_streams --udp <rtsp url> <label> [seconds]
// With --carried: a whole stream served from its start (B-frames, MJPEG, G.711, AAC): the pictures the
// port shows and the sound packets handed to it, against libavformat + libavcodec alone on the
// same URL (frames decoded, sound packets read).
//   bench_streams --carried <rtsp url> <label> [seconds]   (a live stream: that long from the open)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include "Netrova.h"
#include "engine/playback/include/Kestra.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// One measurement: the first picture, the first video packet's arrival and (ours) the header's,
// in ms from the open; -1 for what did not come.
struct Times
{
    double dPicture = -1, dPacket = -1, dHeader = -1;
};

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// libavformat + libavcodec alone: open (RTSP over TCP), read, decode until the first frame.
Times Reference(const std::string &strUrl)
{
    Times t;
    const auto t0 = Clock::now();
    AVFormatContext *pFmt = nullptr;
    AVDictionary *pOpts = nullptr;
    av_dict_set(&pOpts, "rtsp_transport", "tcp", 0);
    av_dict_set(&pOpts, "timeout", "5000000", 0);
    const int r = avformat_open_input(&pFmt, strUrl.c_str(), nullptr, &pOpts);
    av_dict_free(&pOpts);
    if (r < 0)
        return t;
    const int nVideo = av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *pCodec = nVideo >= 0 ? avcodec_find_decoder(pFmt->streams[nVideo]->codecpar->codec_id) : nullptr;
    AVCodecContext *pCtx = pCodec ? avcodec_alloc_context3(pCodec) : nullptr;
    AVPacket *pPkt = av_packet_alloc();
    AVFrame *pFrame = av_frame_alloc();
    if (pCtx && avcodec_parameters_to_context(pCtx, pFmt->streams[nVideo]->codecpar) >= 0 &&
        avcodec_open2(pCtx, pCodec, nullptr) >= 0) {
        while (t.dPicture < 0 && Ms(t0, Clock::now()) < 20000 && av_read_frame(pFmt, pPkt) >= 0) {
            if (pPkt->stream_index == nVideo && t.dPacket < 0)
                t.dPacket = Ms(t0, Clock::now());
            if (pPkt->stream_index == nVideo && avcodec_send_packet(pCtx, pPkt) >= 0 &&
                avcodec_receive_frame(pCtx, pFrame) >= 0)
                t.dPicture = Ms(t0, Clock::now());
            av_packet_unref(pPkt);
        }
    }
    av_frame_free(&pFrame);
    av_packet_free(&pPkt);
    avcodec_free_context(&pCtx);
    avformat_close_input(&pFmt);
    return t;
}

struct Ours
{
    int nPort = -1;
    Clock::time_point t0;
    std::atomic<bool> bKeyArrived{false}, bShown{false};
    Clock::time_point tHeader, tKey, tShown;

    static void OnData(int, int nType, char *pBuf, int nLen, void *pUser)
    {
        auto *p = static_cast<Ours *>(pUser);
        if (nType == NETROVA_DATA_HEADER) {
            p->tHeader = Clock::now();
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

// The client and a real-time port: open to the first display callback.
Times OursOnce(const std::string &strUrl)
{
    Times t;
    Ours o;
    if (Kestra_GetPort(&o.nPort) != 1)
        return t;
    Kestra_SetDisplayCallBackEx(o.nPort, &Ours::OnDisplay, &o);
    Kestra_SetStreamOpenMode(o.nPort, KESTRA_STREAM_REALTIME);
    o.t0 = Clock::now();
    const int nId = NETROVA_Create(strUrl.c_str(), 0);
    NETROVA_SetTransmitMode(nId, NETROVA_TRANS_TCP, 0);
    if (NETROVA_Open(nId, &Ours::OnData, &o) == 0) {
        std::unique_lock lock(o.mtx);
        o.cv.wait_until(lock, o.t0 + std::chrono::seconds(20), [&] { return o.bShown.load(); });
        if (o.bShown.load())
            t.dPicture = Ms(o.t0, o.tShown);
    }
    NETROVA_Destroy(nId);   // joins the receive thread: its times are written
    Kestra_FreePort(o.nPort);
    if (o.bKeyArrived.load())
        t.dPacket = Ms(o.t0, o.tKey);
    if (o.tHeader != Clock::time_point())
        t.dHeader = Ms(o.t0, o.tHeader);
    return t;
}

// One measurement in a process of its own (this program with --one): what it prints.
Times InFreshProcess(const char *szSide, const std::string &strUrl)
{
    Times t;
    int aFd[2];
    if (pipe(aFd) != 0)
        return t;
    posix_spawn_file_actions_t acts;
    posix_spawn_file_actions_init(&acts);
    posix_spawn_file_actions_adddup2(&acts, aFd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&acts, aFd[0]);
    posix_spawn_file_actions_addclose(&acts, aFd[1]);
    std::string strSelf = "bench_streams", strSide = szSide, strOne = "--one";
    char *aArgv[] = {strSelf.data(), strOne.data(), strSide.data(), const_cast<char *>(strUrl.c_str()), nullptr};
    pid_t pid = -1;
    const int nSpawn = posix_spawn(&pid, "/proc/self/exe", &acts, nullptr, aArgv, environ);
    posix_spawn_file_actions_destroy(&acts);
    close(aFd[1]);
    std::string strOut;
    char aBuf[256];
    ssize_t n = 0;
    while (nSpawn == 0 && (n = read(aFd[0], aBuf, sizeof aBuf)) > 0)
        strOut.append(aBuf, size_t(n));
    close(aFd[0]);
    int nStatus = 0;
    if (nSpawn == 0)
        waitpid(pid, &nStatus, 0);
    if (std::sscanf(strOut.c_str(), "%lf %lf %lf", &t.dPicture, &t.dPacket, &t.dHeader) != 3)
        t = Times();
    return t;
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

// The whole stream into a real-time port: pictures shown (display callbacks) and sound packets
// handed on and taken, until the server ends the stream (or 60 s).
constexpr int kCarriedTimeoutMs = 15000;

struct Carried
{
    int nPort = -1;
    std::atomic<long long> nPictures{0}, nAudio{0};
    std::atomic<bool> bEnd{false};
    static void OnData(int, int nType, char *pBuf, int nLen, void *pUser)
    {
        auto *p = static_cast<Carried *>(pUser);
        if (nType == NETROVA_DATA_HEADER) {
            KESTRA_STREAM_HEADER hdr{1, nLen, reinterpret_cast<unsigned char *>(pBuf)};
            if (Kestra_OpenStreamAdvanced(p->nPort, 1, &hdr, 6144000) == 1)
                Kestra_Play(p->nPort, nullptr);
            return;
        }
        if (Kestra_InputData(p->nPort, reinterpret_cast<unsigned char *>(pBuf), unsigned(nLen)) == 1 &&
            nType == NETROVA_DATA_AUDIO)
            ++p->nAudio;
    }
    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo) { ++static_cast<Carried *>(pInfo->nUser)->nPictures; }
    static void OnMsg(int, int, const char *, int, void *pUser) { static_cast<Carried *>(pUser)->bEnd = true; }
};

void CarriedOurs(const std::string &strUrl, int nSeconds, long long *pnPictures, long long *pnAudio)
{
    Carried c;
    if (Kestra_GetPort(&c.nPort) != 1)
        return;
    Kestra_SetDisplayCallBackEx(c.nPort, &Carried::OnDisplay, &c);
    Kestra_SetStreamOpenMode(c.nPort, KESTRA_STREAM_REALTIME);
    Kestra_PlaySoundShare(c.nPort);
    const int nId = NETROVA_Create(strUrl.c_str(), 0);
    NETROVA_SetTransmitMode(nId, NETROVA_TRANS_TCP, 0);
    NETROVA_SetMsgCallBack(nId, &Carried::OnMsg, &c);
    // A live encoder with B-frames answers DESCRIBE only once its first frame is out, seconds on
    // a loaded machine: both sides wait as long.
    NETROVA_SetTimeout(nId, kCarriedTimeoutMs);
    if (NETROVA_Open(nId, &Carried::OnData, &c) == 0) {
        const auto t0 = Clock::now();
        while (!c.bEnd.load() && Ms(t0, Clock::now()) < (nSeconds > 0 ? nSeconds * 1000.0 : 60000.0))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // What the port still holds of a stream that ended is shown within a few frames.
        if (c.bEnd.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    NETROVA_Destroy(nId);
    Kestra_FreePort(c.nPort);
    *pnPictures = c.nPictures.load();
    *pnAudio = c.nAudio.load();
}

void CarriedLibav(const std::string &strUrl, int nSeconds, long long *pnPictures, long long *pnAudio)
{
    const auto t0 = Clock::now();
    AVFormatContext *pFmt = nullptr;
    AVDictionary *pOpts = nullptr;
    av_dict_set(&pOpts, "rtsp_transport", "tcp", 0);
    av_dict_set_int(&pOpts, "timeout", int64_t(kCarriedTimeoutMs) * 1000, 0);
    const int r = avformat_open_input(&pFmt, strUrl.c_str(), nullptr, &pOpts);
    av_dict_free(&pOpts);
    if (r < 0)
        return;
    const int nVideo = av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int nAudio = -1;
    for (unsigned i = 0; i < pFmt->nb_streams; ++i)
        if (pFmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            nAudio = int(i);
    const AVCodec *pCodec = nVideo >= 0 ? avcodec_find_decoder(pFmt->streams[nVideo]->codecpar->codec_id) : nullptr;
    AVCodecContext *pCtx = pCodec ? avcodec_alloc_context3(pCodec) : nullptr;
    AVPacket *pPkt = av_packet_alloc();
    AVFrame *pFrame = av_frame_alloc();
    if (pCtx && avcodec_parameters_to_context(pCtx, pFmt->streams[nVideo]->codecpar) >= 0 &&
        avcodec_open2(pCtx, pCodec, nullptr) >= 0) {
        while ((nSeconds <= 0 || Ms(t0, Clock::now()) < nSeconds * 1000.0) && av_read_frame(pFmt, pPkt) >= 0) {
            if (pPkt->stream_index == nVideo && avcodec_send_packet(pCtx, pPkt) >= 0)
                while (avcodec_receive_frame(pCtx, pFrame) >= 0)
                    ++*pnPictures;
            else if (pPkt->stream_index == nAudio)
                ++*pnAudio;
            av_packet_unref(pPkt);
        }
        avcodec_send_packet(pCtx, nullptr);
        while (avcodec_receive_frame(pCtx, pFrame) >= 0)
            ++*pnPictures;
    }
    av_frame_free(&pFrame);
    av_packet_free(&pPkt);
    avcodec_free_context(&pCtx);
    avformat_close_input(&pFmt);
}

int CompareCarried(const std::string &strUrl, const std::string &strLabel, int nSeconds)
{
    long long nOursPic = 0, nOursAudio = 0, nRefPic = 0, nRefAudio = 0;
    CarriedOurs(strUrl, nSeconds, &nOursPic, &nOursAudio);
    CarriedLibav(strUrl, nSeconds, &nRefPic, &nRefAudio);
    char szA[64], szB[64];
    const double dPic = nRefPic > 0 ? double(nOursPic) / double(nRefPic) : -1;
    std::snprintf(szA, sizeof szA, "%lld pictures", nOursPic);
    std::snprintf(szB, sizeof szB, "%lld frames (libav)", nRefPic);
    std::printf("| %-44s | %-22s | %-22s | %6.3f | %-10s | %-4s |\n", ("pictures shown, " + strLabel).c_str(), szA, szB, dPic,
                ">= 0.95", dPic >= 0.95 ? "ok" : "MISS");
    if (nRefAudio > 0) {
        const double dAudio = double(nOursAudio) / double(nRefAudio);
        std::snprintf(szA, sizeof szA, "%lld packets", nOursAudio);
        std::snprintf(szB, sizeof szB, "%lld packets (libav)", nRefAudio);
        std::printf("| %-44s | %-22s | %-22s | %6.3f | %-10s | %-4s |\n", "   sound packets handed to the port", szA, szB, dAudio,
                    ">= 0.95", dAudio >= 0.95 ? "ok" : "MISS");
    }
    return 0;
}

struct Series
{
    std::vector<double> vecPicture, vecPacket, vecKeyGap;
    int nRuns = 0;
    void Add(const Times &t)
    {
        ++nRuns;
        if (t.dPicture > 0)
            vecPicture.push_back(t.dPicture);
        if (t.dPacket > 0)
            vecPacket.push_back(t.dPacket);
        if (t.dPicture > 0 && t.dPacket > 0)
            vecKeyGap.push_back(t.dPicture - t.dPacket);
    }
};

void Row(const std::string &strMetric, double dOurs, const std::string &strRef, double dRef, const char *szGoal, double dGoal)
{
    char szA[64], szB[64];
    std::snprintf(szA, sizeof szA, "%.1f ms", dOurs);
    std::snprintf(szB, sizeof szB, "%.1f ms%s", dRef, strRef.c_str());
    const double dRatio = dOurs >= 0 && dRef > 0 ? dOurs / dRef : -1;
    const char *szVerdict = dGoal <= 0 ? "" : (dRatio >= 0 && dRatio <= dGoal ? "ok" : "MISS");
    std::printf("| %-44s | %-22s | %-22s | %6.3f | %-10s | %-4s |\n", strMetric.c_str(), szA, szB, dRatio, szGoal, szVerdict);
}

void Lower()
{
    av_log_set_level(AV_LOG_FATAL);
    avformat_network_init();
    if (!std::getenv("BENCH_STREAMS_LOG"))   // set: the client's log lines go to stderr
        NETROVA_SetLogCallBack([](const char *, void *) {}, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--one") {
        // One measurement for the parent: "picture packet header" in ms.
        Lower();
        const Times t = std::string(argv[2]) == "ours" ? OursOnce(argv[3]) : Reference(argv[3]);
        std::printf("%.3f %.3f %.3f\n", t.dPicture, t.dPacket, t.dHeader);
        return 0;
    }
    if (argc >= 2 && std::string(argv[1]) == "--udp") {
        if (argc < 4) {
            std::fprintf(stderr, "usage: bench_streams --udp <rtsp url> <label> [seconds]\n");
            return 2;
        }
        Lower();
        return CompareUdp(argv[2], argv[3], argc > 4 ? std::max(1, std::atoi(argv[4])) : 10);
    }
    if (argc >= 4 && std::string(argv[1]) == "--carried") {
        Lower();
        return CompareCarried(argv[2], argv[3], argc > 4 ? std::max(0, std::atoi(argv[4])) : 0);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_streams <rtsp url> <label> [runs]\n"
                             "       bench_streams --udp <rtsp url> <label> [seconds]\n");
        return 2;
    }
    const std::string strUrl = argv[1];
    const std::string strLabel = argv[2];
    const int nRuns = argc > 3 ? std::max(1, std::atoi(argv[3])) : 11;
    Lower();
    Series fresh[2], here[2];   // [0] ours, [1] libav
    for (int i = 0; i < nRuns; ++i) {
        const Times aFresh[2] = {InFreshProcess("ours", strUrl), InFreshProcess("libav", strUrl)};
        const Times aHere[2] = {OursOnce(strUrl), Reference(strUrl)};
        std::fprintf(stderr,
                     "run %2d: own process: ours %.1f ms (header %.1f, keyframe in %.1f), libav %.1f ms (keyframe read %.1f);"
                     " this process: ours %.1f ms (keyframe in %.1f), libav %.1f ms (keyframe read %.1f)\n",
                     i, aFresh[0].dPicture, aFresh[0].dHeader, aFresh[0].dPacket, aFresh[1].dPicture, aFresh[1].dPacket,
                     aHere[0].dPicture, aHere[0].dPacket, aHere[1].dPicture, aHere[1].dPacket);
        for (int k = 0; k < 2; ++k) {
            fresh[k].Add(aFresh[k]);
            here[k].Add(aHere[k]);
        }
    }
    constexpr double kFrameMs = 40.0;
    std::printf("| %-44s | %-22s | %-22s | %6s | %-10s | %-4s |\n", "metric", "ours", "reference", "ratio", "goal", "");
    std::printf("|----------------------------------------------|------------------------|------------------------|--------|------------|------|\n");
    Row("RTSP/TCP open to first picture, " + strLabel, Median(fresh[0].vecPicture), "", Median(fresh[1].vecPicture), "<= 1.20", 1.2);
    Row("   first video packet (ours in, libav read)", Median(fresh[0].vecPacket), "", Median(fresh[1].vecPacket), "report", 0);
    Row("   first keyframe in to first picture", Median(fresh[0].vecKeyGap), " (one frame)", kFrameMs, "<= 1.00", 1.0);
    Row("   libav: first packet read to its frame", Median(fresh[1].vecKeyGap), " (one frame)", kFrameMs, "report", 0);
    Row("   in one process: open to first picture", Median(here[0].vecPicture), "", Median(here[1].vecPicture), "report", 0);
    Row("   in one process: keyframe to picture", Median(here[0].vecKeyGap), " (libav's)", Median(here[1].vecKeyGap), "report", 0);
    std::printf("|    runs with a picture: ours %zu, libav %zu of %d (own process); ours %zu, libav %zu (one process)\n",
                fresh[0].vecPicture.size(), fresh[1].vecPicture.size(), nRuns, here[0].vecPicture.size(),
                here[1].vecPicture.size());
    return 0;
}
