// How long Stop, CloseFile and FreePort take in every state the play thread can be busy in, on a
// 1080p file with 250-frame groups (a seek or the first fill of reverse play decodes up to 250
// frames), against the decode run they cut short, measured in the same run. Then 16 ports after
// 20 seeks each: the decoded pictures kept against their shared budget, and resident memory.
//   bench_stoplatency <1080p25 file, 250-frame groups> <the same, 50-frame groups>
#include "engine/playback/include/Kestra.h"
#include "engine/playback/src/FrameCache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kReps = 7;
constexpr double kGoalMs = 50.0;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double RssMiB()
{
    std::ifstream in("/proc/self/status");
    std::string strLine;
    while (std::getline(in, strLine))
        if (strLine.rfind("VmRSS:", 0) == 0)
            return std::stod(strLine.substr(6)) / 1024.0;
    return 0;
}

struct Watch
{
    std::mutex mtx;
    std::condition_variable cv;
    int nFrame = -1;
    uint64_t nCount = 0;
    bool bIndex = false;
    KESTRA_RENDER_SINK sink{};
    Watch()
    {
        sink.pUser = this;
        sink.fnGetSize = [](void *, int *w, int *h) { *w = 480, *h = 270; };
        sink.fnPostFrame = [](void *, const KESTRA_PICTURE *, unsigned) {};
    }
    static void OnDisplay(KESTRA_DISPLAY_INFO *p)
    {
        auto *w = static_cast<Watch *>(p->nUser);
        std::lock_guard lock(w->mtx);
        w->nFrame = int(std::lround(p->nStamp / 40.0));
        ++w->nCount;
        w->cv.notify_all();
    }
    static void OnIndex(int, void *pUser)
    {
        auto *w = static_cast<Watch *>(pUser);
        std::lock_guard lock(w->mtx);
        w->bIndex = true;
        w->cv.notify_all();
    }
    bool WaitFor(const std::function<bool()> &pred)
    {
        std::unique_lock lock(mtx);
        return cv.wait_for(lock, std::chrono::seconds(30), pred);
    }
    bool WaitFrame(int n) { return WaitFor([&] { return nFrame == n; }); }
    bool WaitAny()
    {
        const uint64_t n0 = [&] { std::lock_guard l(mtx); return nCount; }();
        return WaitFor([&] { return nCount > n0; });
    }
    void Reset()
    {
        std::lock_guard lock(mtx);
        nFrame = -1;
        nCount = 0;
    }
};

int OpenOn(Watch &w, const std::string &strFile, int nPort = -1)
{
    if (nPort < 0)
        Kestra_GetPort(&nPort);
    Kestra_SetDisplayCallBackEx(nPort, Watch::OnDisplay, &w);
    Kestra_SetFileRefCallBack(nPort, Watch::OnIndex, &w);
    {
        std::lock_guard lock(w.mtx);
        w.bIndex = false;
    }
    Kestra_OpenFile(nPort, strFile.c_str());
    Kestra_SetDisplayRegion(nPort, 0, nullptr, &w.sink, 0);
    w.WaitFor([&] { return w.bIndex; });
    w.Reset();
    return nPort;
}

void Row(const char *szMetric, double dOursMs, double dRefMs)
{
    const double dRatio = dOursMs / dRefMs;
    std::printf("| %-44s | %9.1f ms | %9.1f ms | %6.3f | <= %2.0f ms | %-4s |\n", szMetric, dOursMs, dRefMs, dRatio, kGoalMs,
                dOursMs <= kGoalMs ? "ok" : "MISS");
    std::fflush(stdout);
}

template <typename Setup, typename End>
void Case(const char *szName, const std::string &strFile, double dRefMs, Setup setup, End end)
{
    std::vector<double> vec;
    for (int i = 0; i < kReps; ++i) {
        Watch w;
        const int nPort = OpenOn(w, strFile);
        setup(nPort, w, i);
        // Let the decode run get under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const auto t0 = Clock::now();
        const bool bFreed = end(nPort);
        vec.push_back(Ms(Clock::now() - t0));
        if (!bFreed)
            Kestra_FreePort(nPort);
    }
    std::sort(vec.begin(), vec.end());
    std::fprintf(stderr, "  %s: median %.1f ms, max %.1f ms\n", szName, vec[vec.size() / 2], vec.back());
    Row(szName, vec.back(), dRefMs);
}

void BenchSixteen(const std::string &strFile, double dRefMs);
void BenchWindowClose(const std::string &strFile, double dRefMs);

void BenchStops(const std::string &strFile)
{
    // Reference: the run a seek to frame 240 makes (from the group's keyframe, frame 0), uncut.
    double dRunMs = 0;
    {
        std::vector<double> vec;
        for (int i = 0; i < 3; ++i) {
            Watch w;
            const int nPort = OpenOn(w, strFile);
            Kestra_OneByOne(nPort);
            w.WaitFrame(0);
            const auto t0 = Clock::now();
            Kestra_SetCurrentFrameNum(nPort, 240);
            w.WaitFrame(240);
            vec.push_back(Ms(Clock::now() - t0));
            Kestra_FreePort(nPort);
        }
        std::sort(vec.begin(), vec.end());
        dRunMs = vec[1];
    }
    std::printf("| %-44s | %-12s | %-12s | %6s | %-8s | %-4s |\n", "metric (the slowest of 7)", "ours", "cut run", "ratio",
                "goal", "");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(14, '-').c_str(),
                std::string(14, '-').c_str(), std::string(8, '-').c_str(), std::string(10, '-').c_str(),
                std::string(6, '-').c_str());
    auto stop = [](int nPort) { Kestra_Stop(nPort); return false; };
    auto close = [](int nPort) { Kestra_CloseFile(nPort); return false; };
    auto free = [](int nPort) { Kestra_FreePort(nPort); return true; };
    auto seekPaused = [](int nPort, Watch &w, int i) {
        Kestra_OneByOne(nPort);
        w.WaitFrame(0);
        Kestra_SetCurrentFrameNum(nPort, 230 + i);
    };
    auto seekPlaying = [](int nPort, Watch &w, int i) {
        Kestra_Play(nPort, &w.sink);
        w.WaitAny();
        Kestra_SetCurrentFrameNum(nPort, 230 + i);
    };
    auto reverse = [](int nPort, Watch &, int) { Kestra_ReversePlay(nPort); };
    auto stepBack = [](int nPort, Watch &w, int i) {
        // Placed by a seek while playing, which keeps no frames: the step fills the group.
        Kestra_Play(nPort, &w.sink);
        Kestra_SetCurrentFrameNum(nPort, 241 - i);
        w.WaitFor([&] { return w.nFrame >= 241 - i; });
        Kestra_Pause(nPort, 1);
        Kestra_OneByOneBack(nPort);
    };
    auto seekSteps = [](int nPort, Watch &w, int i) {
        Kestra_OneByOne(nPort);
        w.WaitFrame(0);
        Kestra_SetCurrentFrameNum(nPort, 240 - i);
        for (int k = 0; k < 3; ++k)
            Kestra_OneByOneBack(nPort);
    };
    auto playing = [](int nPort, Watch &w, int) {
        Kestra_Play(nPort, &w.sink);
        w.WaitAny();
    };
    Case("Stop, seek to ~240 while paused", strFile, dRunMs, seekPaused, stop);
    Case("Stop, seek to ~240 while playing", strFile, dRunMs, seekPlaying, stop);
    Case("Stop, reverse play from stopped", strFile, dRunMs, reverse, stop);
    Case("Stop, step back from ~242", strFile, dRunMs, stepBack, stop);
    Case("Stop, playing 1x", strFile, dRunMs, playing, stop);
    Case("CloseFile, seek to ~240 while paused", strFile, dRunMs, seekPaused, close);
    Case("CloseFile, seek to ~240 while playing", strFile, dRunMs, seekPlaying, close);
    Case("CloseFile, seek and 3 steps back", strFile, dRunMs, seekSteps, close);
    Case("CloseFile, reverse play from stopped", strFile, dRunMs, reverse, close);
    Case("CloseFile, step back from ~242", strFile, dRunMs, stepBack, close);
    Case("CloseFile, playing 1x", strFile, dRunMs, playing, close);
    Case("FreePort, seek to ~240 while paused", strFile, dRunMs, seekPaused, free);
    Case("FreePort, seek to ~240 while playing", strFile, dRunMs, seekPlaying, free);
    Case("FreePort, reverse play from stopped", strFile, dRunMs, reverse, free);
    Case("FreePort, step back from ~242", strFile, dRunMs, stepBack, free);
    Case("FreePort, playing 1x", strFile, dRunMs, playing, free);
    // The teardown a close leaves behind is waited for by the next open of the same port only:
    // CloseFile during a reverse fill, then the same file opened again on that port.
    Case("CloseFile + OpenFile again (report)", strFile, dRunMs, reverse, [&](int nPort) {
        Kestra_CloseFile(nPort);
        Kestra_OpenFile(nPort, strFile.c_str());
        return false;
    });
    BenchSixteen(strFile, dRunMs);
    BenchWindowClose(strFile, dRunMs);
}

// A render sink like the play window's: every picture is copied out during the post (the
// library's pixels are valid only during the call) into the memory of the one it replaces, and
// the display callback notes the size.
struct CopySink
{
    KESTRA_RENDER_SINK sink{};
    std::mutex mtx;
    std::vector<uint8_t> vecLast, vecSpare;
    std::atomic<int> nW{0}, nH{0}, nShown{0};
    int nSinkW = 480, nSinkH = 270;
    CopySink()
    {
        sink.pUser = this;
        sink.fnGetSize = [](void *p, int *w, int *h) {
            *w = static_cast<CopySink *>(p)->nSinkW;
            *h = static_cast<CopySink *>(p)->nSinkH;
        };
        sink.fnPostFrame = [](void *p, const KESTRA_PICTURE *pic, unsigned) {
            // Into the memory of the picture it replaces, as the play window's label does.
            auto *s = static_cast<CopySink *>(p);
            s->vecSpare.resize(size_t(pic->nStride) * size_t(pic->nHeight));
            std::memcpy(s->vecSpare.data(), pic->pBgra, s->vecSpare.size());
            std::lock_guard lock(s->mtx);
            s->vecLast.swap(s->vecSpare);
        };
    }
    static void OnDisplay(KESTRA_DISPLAY_INFO *p)
    {
        auto *s = static_cast<CopySink *>(p->nUser);
        s->nW = p->nWidth;
        s->nH = p->nHeight;
        s->nShown++;
    }
};

// Windows playing, closed one after the other as the play window closes (Stop, then CloseFile,
// then FreePort): sixteen 480x270 windows, three rounds, and one 1920x1080 window (a picture to
// copy and a black picture to make of 8 MB), 16 rounds. The slowest of each call.
void WindowClose(const std::string &strFile, int nPorts, int nRounds, int nW, int nH, double aMax[3])
{
    for (int r = 0; r < nRounds; ++r) {
        std::vector<CopySink> vecSinks(static_cast<size_t>(nPorts));
        for (auto &s : vecSinks) {
            s.nSinkW = nW;
            s.nSinkH = nH;
        }
        std::vector<int> vecPorts;
        for (int i = 0; i < nPorts; ++i) {
            int nPort = -1;
            Kestra_GetPort(&nPort);
            Kestra_SetDisplayCallBackEx(nPort, CopySink::OnDisplay, &vecSinks[size_t(i)]);
            Kestra_OpenFile(nPort, strFile.c_str());
            Kestra_Play(nPort, &vecSinks[size_t(i)].sink);
            vecPorts.push_back(nPort);
        }
        for (auto &s : vecSinks)
            for (int k = 0; k < 3000 && s.nShown.load() < 2; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (int n : vecPorts) {
            const auto t0 = Clock::now();
            Kestra_Stop(n);
            const auto t1 = Clock::now();
            Kestra_CloseFile(n);
            const auto t2 = Clock::now();
            Kestra_FreePort(n);
            const auto t3 = Clock::now();
            aMax[0] = std::max(aMax[0], Ms(t1 - t0));
            aMax[1] = std::max(aMax[1], Ms(t2 - t1));
            aMax[2] = std::max(aMax[2], Ms(t3 - t2));
        }
    }
}

void BenchWindowClose(const std::string &strFile, double dRefMs)
{
    double aMax[3] = {0, 0, 0};
    WindowClose(strFile, 16, 3, 480, 270, aMax);
    Row("16 windows closed: Stop, slowest of 48", aMax[0], dRefMs);
    Row("   then CloseFile, slowest of 48", aMax[1], dRefMs);
    Row("   then FreePort, slowest of 48", aMax[2], dRefMs);
    double aBig[3] = {0, 0, 0};
    WindowClose(strFile, 1, 16, 1920, 1080, aBig);
    Row("1920x1080 window closed: Stop, slowest of 16", aBig[0], dRefMs);
    Row("   then CloseFile, slowest of 16", aBig[1], dRefMs);
    Row("   then FreePort, slowest of 16", aBig[2], dRefMs);
}

// Sixteen windows playing (one decoder thread each, as the grid has them): Stop, then CloseFile
// and FreePort of every one, as "close all" does, each call timed.
void BenchSixteen(const std::string &strFile, double dRefMs)
{
    constexpr int kPorts = 16;
    std::vector<Watch> vecW(kPorts);
    std::vector<int> vecPorts;
    for (int i = 0; i < kPorts; ++i)
        vecPorts.push_back(OpenOn(vecW[size_t(i)], strFile));
    for (int i = 0; i < kPorts; ++i)
        Kestra_Play(vecPorts[size_t(i)], &vecW[size_t(i)].sink);
    for (auto &w : vecW)
        w.WaitAny();
    // Half of them seek while playing, so some calls meet a run to a target.
    for (int i = 0; i < kPorts; i += 2)
        Kestra_SetCurrentFrameNum(vecPorts[size_t(i)], 230);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    double dStop = 0, dClose = 0;
    for (int n : vecPorts) {
        auto t0 = Clock::now();
        Kestra_Stop(n);
        dStop = std::max(dStop, Ms(Clock::now() - t0));
    }
    for (int i = 0; i < kPorts; ++i)
        Kestra_Play(vecPorts[size_t(i)], &vecW[size_t(i)].sink);
    for (auto &w : vecW)
        w.WaitAny();
    for (int i = 0; i < kPorts; i += 2)
        Kestra_SetCurrentFrameNum(vecPorts[size_t(i)], 230);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (int n : vecPorts) {
        auto t0 = Clock::now();
        Kestra_CloseFile(n);
        Kestra_FreePort(n);
        dClose = std::max(dClose, Ms(Clock::now() - t0));
    }
    Row("16 playing: Stop of each, slowest", dStop, dRefMs);
    Row("16 playing: CloseFile + FreePort, slowest", dClose, dRefMs);
}

void BenchMemory(const std::string &strFile)
{
    constexpr int kPorts = 16, kSeeks = 20;
    const double dRss0 = RssMiB();
    std::vector<Watch> vecW(kPorts);
    std::vector<int> vecPorts;
    for (int i = 0; i < kPorts; ++i)
        vecPorts.push_back(OpenOn(vecW[size_t(i)], strFile));
    const int nTotal = int(Kestra_GetFileTotalFrames(vecPorts[0]));
    std::atomic<bool> bDone{false};
    double dPeak = 0;
    std::thread sampler([&] {
        while (!bDone) {
            dPeak = std::max(dPeak, RssMiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Half the windows play, half are paused; every one seeks 20 times.
    for (int i = 0; i < kPorts; ++i) {
        Kestra_Play(vecPorts[size_t(i)], &vecW[size_t(i)].sink);
        if (i % 2)
            Kestra_Pause(vecPorts[size_t(i)], 1);
    }
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> dist(0, nTotal - 2);
    for (int s = 0; s < kSeeks; ++s) {
        std::vector<int> vecTarget;
        for (int i = 0; i < kPorts; ++i) {
            vecTarget.push_back(dist(rng));
            Kestra_SetCurrentFrameNum(vecPorts[size_t(i)], vecTarget.back());
        }
        for (int i = 0; i < kPorts; ++i) {
            Watch &w = vecW[size_t(i)];
            const int n = vecTarget[size_t(i)];
            w.WaitFor([&] { return w.nFrame >= n && w.nFrame <= n + 50; });
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    bDone = true;
    sampler.join();
    const double dCacheMiB = double(kestra::framebudget::PeakInUse()) / 1048576.0;
    const double dBudgetMiB = double(kestra::framebudget::Budget()) / 1048576.0;
    for (int n : vecPorts)
        Kestra_FreePort(n);
    std::printf("| %-44s | %9.0f MiB | %9.0f MiB | %6.3f | <= 1.00   | %-4s |\n", "16 ports x 20 seeks: decoded pictures kept",
                dCacheMiB, dBudgetMiB, dCacheMiB / dBudgetMiB, dCacheMiB <= dBudgetMiB ? "ok" : "MISS");
    std::printf("| %-44s | %9.0f MiB | %9.0f MiB | %6.3f | report   | ok   |\n", "   peak resident memory above the start",
                dPeak - dRss0, dBudgetMiB, (dPeak - dRss0) / dBudgetMiB);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <1080p25 file, 250-frame groups> <1080p25 file, 50-frame groups>\n", argv[0]);
        return 2;
    }
    BenchStops(argv[1]);
    BenchMemory(argv[2]);
    return 0;
}
