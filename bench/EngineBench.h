// Helpers of the engine benchmarks (bench_engine.cpp, bench_firstpicture.cpp): timing, table
// rows, a counting render sink, the display-callback watcher and the libav reference seek.
#pragma once

#include "engine/playback/include/Kestra.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace enginebench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double CpuSelf()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Waits (at most 3 s) until the process used under 1 ms of CPU in 25 ms: a reference is timed
// only after the port's own work in the background (the fill after a seek or a step, a prefetch)
// has ended, so that the two do not share the cores.
inline void WaitIdle()
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < tEnd) {
        const double d0 = CpuSelf();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (CpuSelf() - d0 < 0.001)
            return;
    }
}

inline double RssMiB()
{
    std::ifstream in("/proc/self/status");
    std::string strLine;
    while (std::getline(in, strLine))
        if (strLine.rfind("VmRSS:", 0) == 0)
            return std::stod(strLine.substr(6)) / 1024.0;
    return 0;
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double Mean(const std::vector<double> &v)
{
    double d = 0;
    for (double x : v)
        d += x;
    return v.empty() ? 0 : d / double(v.size());
}

inline void Row(const char *szMetric, const std::string &strOurs, const std::string &strRef, double dRatio, const char *szGoal,
         bool bPass)
{
    std::printf("| %-44s | %-22s | %-22s | %6.3f | %-10s | %-4s |\n", szMetric, strOurs.c_str(), strRef.c_str(), dRatio,
                szGoal, bPass ? "ok" : "MISS");
    std::fflush(stdout);
}

inline std::string Fmt(const char *szFmt, double d)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, szFmt, d);
    return sz;
}

// Counts the pictures a port posts into a 480x270 sink.
struct CountSink
{
    KESTRA_RENDER_SINK sink{};
    std::atomic<int> nPosts{0};
    int nW = 480, nH = 270;
    CountSink()
    {
        sink.pUser = this;
        sink.fnGetSize = [](void *p, int *w, int *h) {
            *w = static_cast<CountSink *>(p)->nW;
            *h = static_cast<CountSink *>(p)->nH;
        };
        sink.fnPostFrame = [](void *p, const KESTRA_PICTURE *, unsigned) {
            auto *s = static_cast<CountSink *>(p);
            Clock::rep nNone = 0;
            s->nFirstPost.compare_exchange_strong(nNone, Clock::now().time_since_epoch().count());
            s->nPosts++;
        };
    }
    // When the first picture was posted (the epoch when none was).
    std::atomic<Clock::rep> nFirstPost{0};
    Clock::time_point FirstPost() const { return Clock::time_point(Clock::duration(nFirstPost.load())); }
};

// The frame a port displays, from its display callback (stamp in ms at 25 fps).
struct ShownFrame
{
    std::mutex mtx;
    std::condition_variable cv;
    int nFrame = -1;
    uint64_t nCount = 0;
    Clock::time_point tAt;
    static void OnDisplay(KESTRA_DISPLAY_INFO *p)
    {
        auto *s = static_cast<ShownFrame *>(p->nUser);
        std::lock_guard lock(s->mtx);
        s->nFrame = int(std::lround(p->nStamp / 40.0));
        s->tAt = Clock::now();
        ++s->nCount;
        s->cv.notify_all();
    }
    // Waits for a display after nAfter displays; the frame shown and when.
    bool WaitNext(uint64_t nAfter, int *pnFrame, Clock::time_point *pt)
    {
        std::unique_lock lock(mtx);
        if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return nCount > nAfter; }))
            return false;
        *pnFrame = nFrame;
        *pt = tAt;
        return true;
    }
    uint64_t Count()
    {
        std::lock_guard lock(mtx);
        return nCount;
    }
};

struct IndexWait
{
    std::atomic<bool> bReady{false};
    static void OnRef(int, void *p) { static_cast<IndexWait *>(p)->bReady = true; }
    void Wait()
    {
        while (!bReady)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

// A port with the display watcher, the index wait and a counting sink, freed with it.
struct Port
{
    ShownFrame shown;
    IndexWait idx;
    CountSink sink;
    int nPort = -1;
    Port()
    {
        Kestra_GetPort(&nPort);
        Kestra_SetDisplayCallBackEx(nPort, ShownFrame::OnDisplay, &shown);
        Kestra_SetFileRefCallBack(nPort, IndexWait::OnRef, &idx);
    }
    ~Port() { Kestra_FreePort(nPort); }
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;
    // Opens the file and waits for its index; false when it does not open.
    bool OpenIndexed(const std::string &strFile)
    {
        if (Kestra_OpenFile(nPort, strFile.c_str()) != 1)
            return false;
        idx.Wait();
        return true;
    }
    // Seconds from the call to the display of frame nWant (or of any frame for -1); -1 on a time-out.
    template <class F>
    double Timed(F fnCall, int nWant, int *pnShown)
    {
        const uint64_t nBefore = shown.Count();
        const auto t0 = Clock::now();
        fnCall();
        int nFrame = -1;
        Clock::time_point t;
        uint64_t nSeen = nBefore;
        while (shown.WaitNext(nSeen, &nFrame, &t)) {
            nSeen = shown.Count();
            if (nWant < 0 || nFrame == nWant)
                break;
            if (nSeen > nBefore + 1000)
                break;
        }
        if (pnShown)
            *pnShown = nFrame;
        return nSeen > nBefore ? Seconds(t - t0) : -1.0;
    }
    // Waits until no new picture was displayed for nQuietMs; the frame shown last.
    int Settle(int nQuietMs = 200)
    {
        for (;;) {
            const uint64_t n = shown.Count();
            std::this_thread::sleep_for(std::chrono::milliseconds(nQuietMs));
            if (shown.Count() == n) {
                std::lock_guard lock(shown.mtx);
                return shown.nFrame;
            }
        }
    }
};

// The reference seek: seek to the keyframe before the target and decode up to it, with
// libavformat/libavcodec directly (automatic thread count).
class CBaselineSeek
{
public:
    bool Open(const std::string &strPath, int nThreads = 0)
    {
        if (avformat_open_input(&m_pFmt, strPath.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(m_pFmt, nullptr) < 0)
            return false;
        m_nVideo = av_find_best_stream(m_pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_nVideo < 0)
            return false;
        AVStream *st = m_pFmt->streams[m_nVideo];
        const AVCodec *pCodec = avcodec_find_decoder(st->codecpar->codec_id);
        m_pDec = avcodec_alloc_context3(pCodec);
        avcodec_parameters_to_context(m_pDec, st->codecpar);
        m_pDec->thread_count = nThreads;
        if (avcodec_open2(m_pDec, pCodec, nullptr) < 0)
            return false;
        AVPacket *pkt = av_packet_alloc();
        while (av_read_frame(m_pFmt, pkt) >= 0) {
            if (pkt->stream_index == m_nVideo)
                m_vecPts.push_back(pkt->pts);
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        std::sort(m_vecPts.begin(), m_vecPts.end());
        return !m_vecPts.empty();
    }
    ~CBaselineSeek()
    {
        avcodec_free_context(&m_pDec);
        avformat_close_input(&m_pFmt);
    }
    int Frames() const { return int(m_vecPts.size()); }
    // Seconds to have frame n decoded.
    double SeekTo(int n)
    {
        const auto t0 = Clock::now();
        av_seek_frame(m_pFmt, m_nVideo, m_vecPts[size_t(n)], AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(m_pDec);
        AVPacket *pkt = av_packet_alloc();
        AVFrame *f = av_frame_alloc();
        bool bDone = false, bEof = false;
        while (!bDone) {
            while (!bDone && avcodec_receive_frame(m_pDec, f) >= 0) {
                bDone = f->pts >= m_vecPts[size_t(n)];
                av_frame_unref(f);
            }
            if (bDone || bEof)
                break;
            if (av_read_frame(m_pFmt, pkt) < 0) {
                avcodec_send_packet(m_pDec, nullptr);
                bEof = true;
                continue;
            }
            if (pkt->stream_index == m_nVideo)
                avcodec_send_packet(m_pDec, pkt);
            av_packet_unref(pkt);
        }
        av_frame_free(&f);
        av_packet_free(&pkt);
        return Seconds(Clock::now() - t0);
    }

private:
    AVFormatContext *m_pFmt = nullptr;
    AVCodecContext *m_pDec = nullptr;
    int m_nVideo = -1;
    std::vector<int64_t> m_vecPts;
};

// Libav alone: open, probe, open the decoder (nThreads, 0 automatic) and decode the first frame.
inline double FirstFrameLibav(const std::string &strFile, int nThreads)
{
    const auto t0 = Clock::now();
    AVFormatContext *pFmt = nullptr;
    avformat_open_input(&pFmt, strFile.c_str(), nullptr, nullptr);
    avformat_find_stream_info(pFmt, nullptr);
    const int nVideo = av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *pCodec = avcodec_find_decoder(pFmt->streams[nVideo]->codecpar->codec_id);
    AVCodecContext *pDec = avcodec_alloc_context3(pCodec);
    avcodec_parameters_to_context(pDec, pFmt->streams[nVideo]->codecpar);
    pDec->thread_count = nThreads;
    avcodec_open2(pDec, pCodec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *f = av_frame_alloc();
    bool bGot = false;
    while (!bGot && av_read_frame(pFmt, pkt) >= 0) {
        if (pkt->stream_index == nVideo)
            avcodec_send_packet(pDec, pkt);
        av_packet_unref(pkt);
        bGot = avcodec_receive_frame(pDec, f) >= 0;
        if (!bGot && pkt->stream_index == nVideo) {
            // keep feeding
        }
    }
    if (!bGot) {
        avcodec_send_packet(pDec, nullptr);
        bGot = avcodec_receive_frame(pDec, f) >= 0;
    }
    const double d = Seconds(Clock::now() - t0);
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&pDec);
    avformat_close_input(&pFmt);
    return d;
}

} // namespace enginebench
