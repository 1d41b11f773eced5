// The engine on a machine that cannot keep up, against libav alone on the same cores:
// - eight ports play a noisy 1080p file at 1x from their open, as a grid does, until each has told
//   its end: how many end on the last picture, and how evenly they share the shortage (fewest /
//   most pictures shown), against eight plain one-thread decodes of the same file running for the
//   same time (how evenly the cores are shared by equal work, and how far it gets);
// - a fresh open and Play at 1x, 3 s: the largest gap between pictures after the first, against
//   a plain libav decode (automatic threads) that shows every frame at its time, from its own open.
#include "bench/BenchLoad.h"

#include "bench/EngineBench.h"

#include <map>
#include <memory>

namespace enginebench {

namespace {

constexpr int kPorts = 8;
constexpr int kGapTrials = 5;
constexpr auto kGapSpan = std::chrono::seconds(3);

// The pictures one port displays: when and which frame (stamp at 25 fps), and its file end.
struct Trace
{
    std::mutex mtx;
    std::vector<std::pair<Clock::time_point, int>> vecShown;
    std::atomic<int> nEnds{0};
    std::atomic<int> nFrameAtEnd{-1};
    static void OnDisplay(KESTRA_DISPLAY_INFO *p)
    {
        auto *t = static_cast<Trace *>(p->nUser);
        std::lock_guard lock(t->mtx);
        t->vecShown.emplace_back(Clock::now(), int(std::lround(p->nStamp / 40.0)));
    }
    static void OnEnd(int, void *pUser)
    {
        auto *t = static_cast<Trace *>(pUser);
        {
            std::lock_guard lock(t->mtx);
            t->nFrameAtEnd = t->vecShown.empty() ? -1 : t->vecShown.back().second;
        }
        t->nEnds.fetch_add(1);
    }
    size_t Count()
    {
        std::lock_guard lock(mtx);
        return vecShown.size();
    }
};

// Libav alone, one decoder: open, probe, decoder with nThreads (0 automatic).
struct PlainDecoder
{
    AVFormatContext *pFmt = nullptr;
    AVCodecContext *pDec = nullptr;
    AVPacket *pPkt = av_packet_alloc();
    AVFrame *pFrame = av_frame_alloc();
    int nVideo = -1;
    bool bEof = false;
    bool Open(const std::string &strFile, int nThreads)
    {
        if (avformat_open_input(&pFmt, strFile.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(pFmt, nullptr) < 0)
            return false;
        nVideo = av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (nVideo < 0)
            return false;
        const AVCodec *pCodec = avcodec_find_decoder(pFmt->streams[nVideo]->codecpar->codec_id);
        pDec = avcodec_alloc_context3(pCodec);
        avcodec_parameters_to_context(pDec, pFmt->streams[nVideo]->codecpar);
        pDec->thread_count = nThreads;
        return avcodec_open2(pDec, pCodec, nullptr) >= 0;
    }
    // The next frame in display order; false at the end.
    bool Next()
    {
        for (;;) {
            av_frame_unref(pFrame);
            if (avcodec_receive_frame(pDec, pFrame) >= 0)
                return true;
            if (bEof)
                return false;
            if (av_read_frame(pFmt, pPkt) < 0) {
                avcodec_send_packet(pDec, nullptr);
                bEof = true;
                continue;
            }
            if (pPkt->stream_index == nVideo)
                avcodec_send_packet(pDec, pPkt);
            av_packet_unref(pPkt);
        }
    }
    ~PlainDecoder()
    {
        av_frame_free(&pFrame);
        av_packet_free(&pPkt);
        avcodec_free_context(&pDec);
        avformat_close_input(&pFmt);
    }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void EightPorts(const std::string &strFile)
{
    std::vector<std::unique_ptr<Trace>> vecTrace;
    std::vector<std::unique_ptr<CountSink>> vecSink;
    std::vector<int> vecPorts;
    const double dCpu0 = CpuSelf();
    for (int i = 0; i < kPorts; ++i) {
        vecTrace.push_back(std::make_unique<Trace>());
        vecSink.push_back(std::make_unique<CountSink>());
        int nPort = -1;
        Kestra_GetPort(&nPort);
        Kestra_SetDisplayCallBackEx(nPort, &Trace::OnDisplay, vecTrace.back().get());
        Kestra_SetFileEndCallback(nPort, &Trace::OnEnd, vecTrace.back().get());
        if (Kestra_OpenFile(nPort, strFile.c_str()) != 1) {
            std::fprintf(stderr, "bench load: cannot open %s\n", strFile.c_str());
            return;
        }
        vecPorts.push_back(nPort);
    }
    const auto t0 = Clock::now();
    for (int i = 0; i < kPorts; ++i)
        Kestra_Play(vecPorts[size_t(i)], &vecSink[size_t(i)]->sink);
    Clock::time_point tFirstEnd{};
    for (;;) {
        int nEnded = 0;
        for (auto &t : vecTrace)
            nEnded += t->nEnds.load() > 0;
        if (nEnded > 0 && tFirstEnd == Clock::time_point{})
            tFirstEnd = Clock::now();
        if (nEnded == kPorts || Clock::now() - t0 > std::chrono::seconds(120))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double dWall = Seconds(Clock::now() - t0);
    const double dToFirstEnd = tFirstEnd == Clock::time_point{} ? dWall : Seconds(tFirstEnd - t0);
    const int nLast = int(Kestra_GetFileTotalFrames(vecPorts[0])) - 1;
    for (int n : vecPorts)
        Kestra_FreePort(n);
    const double dCpu = CpuSelf() - dCpu0;
    int nOnLast = 0;
    size_t nFewest = SIZE_MAX, nMost = 0, nSum = 0;
    std::fprintf(stderr, "  8 ports, pictures (frame at the end):");
    for (auto &t : vecTrace) {
        const size_t n = t->Count();
        nOnLast += t->nEnds.load() == 1 && t->nFrameAtEnd.load() == nLast;
        nFewest = std::min(nFewest, n);
        nMost = std::max(nMost, n);
        nSum += n;
        std::fprintf(stderr, " %zu (%d)", n, t->nFrameAtEnd.load());
    }
    std::fprintf(stderr, "; %.1f s to the last end, %.1f s CPU\n", dWall, dCpu);
    if (std::getenv("BENCH_LOAD_TRACE")) {
        // Pictures per port in each second of play: where a port fell behind the others.
        for (size_t i = 0; i < vecTrace.size(); ++i) {
            std::map<int, int> mapPerSec;
            for (auto &[t, n] : vecTrace[i]->vecShown)
                ++mapPerSec[int(Seconds(t - t0))];
            std::fprintf(stderr, "  port %zu per second:", i);
            for (int s = 0; s <= int(dWall); ++s)
                std::fprintf(stderr, " %d", mapPerSec.count(s) ? mapPerSec[s] : 0);
            std::fprintf(stderr, "\n");
        }
    }

    // Reference: eight plain one-thread decodes at once, for as long as ours took to the first end.
    std::vector<int> vecRef(kPorts, 0);
    std::vector<int> vecRefLast(kPorts, 0);
    {
        std::vector<std::thread> vecTh;
        const auto tEnd = Clock::now() + std::chrono::microseconds(int64_t(dToFirstEnd * 1e6));
        for (int i = 0; i < kPorts; ++i)
            vecTh.emplace_back([&, i] {
                PlainDecoder dec;
                if (!dec.Open(strFile, 1))
                    return;
                while (Clock::now() < tEnd) {
                    if (!dec.Next()) {
                        vecRefLast[size_t(i)] = 1;
                        break;
                    }
                    ++vecRef[size_t(i)];
                }
            });
        for (auto &th : vecTh)
            th.join();
    }
    int nRefFewest = INT32_MAX, nRefMost = 0, nRefSum = 0, nRefLast = 0;
    for (int i = 0; i < kPorts; ++i) {
        nRefFewest = std::min(nRefFewest, vecRef[size_t(i)]);
        nRefMost = std::max(nRefMost, vecRef[size_t(i)]);
        nRefSum += vecRef[size_t(i)];
        nRefLast += vecRefLast[size_t(i)];
    }
    std::fprintf(stderr, "  8 plain decodes, frames in %.1f s:", dToFirstEnd);
    for (int n : vecRef)
        std::fprintf(stderr, " %d", n);
    std::fprintf(stderr, "\n");
    Row("8 ports noisy 1080p 1x: end on last picture", Fmt("%.0f of 8", nOnLast), Fmt("%.0f of 8 plain", nRefLast),
        nOnLast / 8.0, "8 of 8", nOnLast == kPorts);
    const double dRatio = nMost ? double(nFewest) / double(nMost) : 0;
    const double dRefRatio = nRefMost ? double(nRefFewest) / nRefMost : 0;
    Row("   fewest / most pictures of the 8", Fmt("%.0f", double(nFewest)) + Fmt(" / %.0f", double(nMost)),
        Fmt("%.0f", nRefFewest) + Fmt(" / %.0f frames", nRefMost), dRatio, ">= 0.50", dRatio >= 0.5);
    std::fprintf(stderr, "  (plain decodes' fewest / most: %.3f)\n", dRefRatio);
    Row("   pictures shown, all 8 (plain: decoded)", Fmt("%.0f", double(nSum)), Fmt("%.0f", nRefSum),
        nRefSum ? double(nSum) / nRefSum : 0, "report", true);
}

// Largest gap after the first picture within kGapSpan of it (the rest of the span after the last
// picture counts too), and the frame after which it came.
double LargestGap(const std::vector<std::pair<Clock::time_point, int>> &vec, int *pnAfter)
{
    *pnAfter = -1;
    if (vec.empty())
        return -1;
    const auto tEnd = vec.front().first + kGapSpan;
    double dMax = 0;
    for (size_t i = 1; i < vec.size() && vec[i - 1].first < tEnd; ++i) {
        const double d = Ms(std::min(vec[i].first, tEnd) - vec[i - 1].first);
        if (d > dMax) {
            dMax = d;
            *pnAfter = vec[i - 1].second;
        }
    }
    const auto tLast = std::find_if(vec.rbegin(), vec.rend(), [&](auto &p) { return p.first < tEnd; })->first;
    if (Ms(tEnd - tLast) > dMax) {
        dMax = Ms(tEnd - tLast);
        *pnAfter = -2;   // nothing more up to the end of the span
    }
    return dMax;
}

double OurGap(const std::string &strFile, int *pnAfter, size_t *pnShown)
{
    Trace trace;
    CountSink sink;
    int nPort = -1;
    Kestra_GetPort(&nPort);
    Kestra_SetDisplayCallBackEx(nPort, &Trace::OnDisplay, &trace);
    double d = -1;
    if (Kestra_OpenFile(nPort, strFile.c_str()) == 1 && Kestra_Play(nPort, &sink.sink) == 1) {
        const auto t0 = Clock::now();
        while (trace.Count() == 0 && Clock::now() - t0 < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(kGapSpan + std::chrono::milliseconds(50));
        Kestra_Stop(nPort);
        std::lock_guard lock(trace.mtx);
        d = LargestGap(trace.vecShown, pnAfter);
        *pnShown = trace.vecShown.size();
    }
    Kestra_FreePort(nPort);
    return d;
}

// A plain player: automatic threads, every frame shown at its time from the first one on.
double PlainGap(const std::string &strFile, int *pnAfter, size_t *pnShown)
{
    PlainDecoder dec;
    if (!dec.Open(strFile, 0))
        return -1;
    std::vector<std::pair<Clock::time_point, int>> vec;
    Clock::time_point tFirst;
    for (int n = 0; dec.Next(); ++n) {
        const auto tNow = Clock::now();
        if (n == 0)
            tFirst = tNow;
        const auto tDue = tFirst + std::chrono::milliseconds(40 * n);
        if (tNow < tDue)
            std::this_thread::sleep_until(tDue);
        vec.emplace_back(Clock::now(), n);
        if (Clock::now() - tFirst > kGapSpan)
            break;
    }
    *pnShown = vec.size();
    return LargestGap(vec, pnAfter);
}

void GapAfterFirst(const char *szName, const std::string &strFile)
{
    std::vector<double> vecOurs, vecRef;
    std::fprintf(stderr, "  %s, largest gap after the first picture (after frame; pictures in 3 s):", szName);
    for (int i = 0; i < kGapTrials; ++i) {
        int nAfter = -1, nRefAfter = -1;
        size_t nShown = 0, nRefShown = 0;
        vecOurs.push_back(OurGap(strFile, &nAfter, &nShown));
        vecRef.push_back(PlainGap(strFile, &nRefAfter, &nRefShown));
        std::fprintf(stderr, " %.0f ms (%d; %zu) / plain %.0f ms (%d; %zu)", vecOurs.back(), nAfter, nShown, vecRef.back(),
                     nRefAfter, nRefShown);
    }
    std::fprintf(stderr, "\n");
    const double dOurs = *std::max_element(vecOurs.begin(), vecOurs.end());
    const double dRef = *std::max_element(vecRef.begin(), vecRef.end());
    char szMetric[64];
    std::snprintf(szMetric, sizeof szMetric, "open + Play 1x, largest gap, %s", szName);
    Row(szMetric, Fmt("%.0f ms (worst of 5)", dOurs), Fmt("%.0f ms plain", dRef), dRef > 0 ? dOurs / dRef : 0, "<= 250 ms",
        dOurs >= 0 && dOurs <= 250.0);
}

} // namespace

void BenchLoad(const std::string &strNoisy, const std::string &strPlain)
{
    // BENCH_LOAD_PART=ports or gaps: one half alone.
    const char *szPart = std::getenv("BENCH_LOAD_PART");
    const std::string strPart = szPart ? szPart : "";
    if (strPart != "gaps")
        EightPorts(strNoisy);
    if (strPart == "ports")
        return;
    GapAfterFirst("noisy", strNoisy);
    if (!strPlain.empty())
        GapAfterFirst("plain", strPlain);
}

} // namespace enginebench
