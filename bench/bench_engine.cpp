// Engine benchmarks: each metric measured against its reference in the same run, on the same file.
//   bench_engine <1080p file, 25 fps, 50-frame groups> <ffmpeg binary> [metrics] [TS copy] [250-frame groups]
//                [noisy 1080p file, 50-frame groups]
// Prints one table row per metric: ours, the reference, the ratio and the goal.
#include "bench/BenchFirstPicture.h"
#include "bench/BenchLoad.h"
#include "bench/EngineBench.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Drives the playback engine through its public calls, times what its callbacks report, and prints
// the results beside a libav or ffmpeg run of the same file or a fixed figure. main picks the
// metrics by its third argument; the ones defined here make their own ports and free them before
// they return, so they share nothing but the process. Latencies rest on ShownFrame's count: it is
// read before a call, and a display above that count is taken as the answer. CPU metrics use the
// kernel's accounting instead, and there the reference decodes run as child processes that inherit
// this environment.
extern char **environ;

using namespace enginebench;

namespace {

// 1. Sixteen ports at 1x against sixteen single-threaded ffmpeg decodes of the same file.
// BENCH_PORTS sets another number of ports (and decodes): on cores too few for sixteen 1080p
// decodes the ports must drop frames, which the reference does not, and the CPU ratio then says
// nothing of what a port costs beside its decoding.
void BenchSixteenPorts(const std::string &strFile, const std::string &strFfmpeg)
{
    // Unset, zero, negative or non-numeric text gives 16 ports; larger numbers stop at 64, so
    // "100" runs 64.
    const char *szPorts = std::getenv("BENCH_PORTS");
    const int kPorts = szPorts && std::atoi(szPorts) > 0 ? std::min(64, std::atoi(szPorts)) : 16;
    // Sized once and never grown: the ports keep raw pointers to these elements, and each
    // CountSink also holds its own address in sink.pUser. They must outlive the Kestra_FreePort
    // calls below.
    std::vector<CountSink> vecSinks(kPorts);
    std::vector<int> vecPorts;
    std::vector<IndexWait> vecIdx(kPorts);
    // Read before the first port exists, so opening and indexing count as the engine's cost too.
    const double dCpu0 = CpuSelf();
    const auto t0 = Clock::now();
    std::vector<std::atomic<int>> vecEnd(kPorts);
    for (int i = 0; i < kPorts; ++i) {
        int nPort = -1;
        Kestra_GetPort(&nPort);
        Kestra_SetFileEndCallback(nPort, [](int, void *p) { static_cast<std::atomic<int> *>(p)->store(1); }, &vecEnd[size_t(i)]);
        Kestra_SetFileRefCallBack(nPort, IndexWait::OnRef, &vecIdx[size_t(i)]);
        Kestra_OpenFile(nPort, strFile.c_str());
        Kestra_Play(nPort, &vecSinks[size_t(i)].sink);
        vecPorts.push_back(nPort);
    }
    // All ports share one deadline, 60 s from t0, so a port that never reports its end cannot hold
    // up the run once for each port.
    for (auto &e : vecEnd)
        while (!e.load() && Clock::now() - t0 < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double dWall = Seconds(Clock::now() - t0);
    // Asked for while the first port still has the file open; all ports play the same file, so one
    // total serves them all.
    int nTotal = int(Kestra_GetFileTotalFrames(vecPorts[0]));
    for (int n : vecPorts)
        Kestra_FreePort(n);
    // Read after the ports are freed, so the CPU of their shutdown is included. RUSAGE_SELF covers
    // the threads that have already ended.
    const double dOurs = CpuSelf() - dCpu0;
    int nMin = INT32_MAX, nSum = 0;
    for (auto &s : vecSinks) {
        nMin = std::min(nMin, s.nPosts.load());
        nSum += s.nPosts.load();
        std::fprintf(stderr, " %d", s.nPosts.load());
    }
    std::fprintf(stderr, "  (pictures per window, %.1f s)\n", dWall);

    // Reference: sixteen decodes at once, their CPU from the kernel's accounting of the children.
    rusage ru0{};
    // The children's figures add up over the process's life, so only the difference between two
    // readings belongs to these decodes.
    getrusage(RUSAGE_CHILDREN, &ru0);
    std::vector<pid_t> vecPids;
    for (int i = 0; i < kPorts; ++i) {
        std::vector<std::string> vecArgs = {strFfmpeg, "-nostdin", "-loglevel", "error", "-threads", "1", "-i", strFile, "-an", "-f", "null", "-"};
        // Points into the strings of vecArgs, which therefore stay unchanged until the spawn
        // returns; the list must end with a null pointer.
        std::vector<char *> argv;
        for (auto &s : vecArgs)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        // posix_spawn does not search PATH, so the binary has to be given as a path. A decode that
        // fails to start leaves no pid to wait for.
        if (posix_spawn(&pid, strFfmpeg.c_str(), nullptr, nullptr, argv.data(), environ) == 0)
            vecPids.push_back(pid);
    }
    // The kernel adds a child's CPU to RUSAGE_CHILDREN only once it has been waited for, so the
    // second reading must come after this loop.
    for (pid_t pid : vecPids)
        waitpid(pid, nullptr, 0);
    rusage ru1{};
    getrusage(RUSAGE_CHILDREN, &ru1);
    // Seconds and microseconds are subtracted apart, and the microsecond part may be negative:
    // from 1.9 s to 3.2 s gives 2 - 0.7 = 1.3 s.
    const double dRef = double(ru1.ru_utime.tv_sec - ru0.ru_utime.tv_sec + ru1.ru_stime.tv_sec - ru0.ru_stime.tv_sec) +
                        double(ru1.ru_utime.tv_usec - ru0.ru_utime.tv_usec + ru1.ru_stime.tv_usec - ru0.ru_stime.tv_usec) / 1e6;
    const double dRatio = dOurs / dRef;
    const std::string strRow = "1. " + std::to_string(kPorts) + " ports 1x 1080p -> 480x270, total CPU";
    Row(strRow.c_str(), Fmt("%.1f s CPU", dOurs), Fmt("%.1f s CPU", dRef), dRatio, "<= 1.10", dRatio <= 1.10);
    // The window with the fewest pictures decides, so one starved port cannot hide behind the
    // others.
    const double dShown = double(nMin) / double(std::max(1, nTotal));
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the cores this process may run on, not those of the machine, so a run pinned to two
    // cores is judged as a two-core run.
    const int nCores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(std::thread::hardware_concurrency());
    // From four cores on, the worst window must show 99.9 % of the frames: 1499 of 1500 passes,
    // 749 of 750 does not. With fewer cores dropping is expected, and one picture in every window
    // is enough.
    Row("   frames shown, worst window / total", Fmt("%.0f frames", double(nMin)), Fmt("%.0f frames", double(nTotal)), dShown,
        nCores >= 4 ? "1.000" : "> 0", nCores >= 4 ? dShown >= 0.999 : nMin > 0);
    Row("   worst window, shown frames per second", Fmt("%.1f fps", double(nMin) / dWall), "25 fps", double(nMin) / dWall / 25.0,
        "report", true);
    const double dMeanFps = double(nSum) / kPorts / dWall;
    Row("   mean window, shown frames per second", Fmt("%.1f fps", dMeanFps), "25 fps", dMeanFps / 25.0, "report", true);
}

// 2. and 3. Steps back and random frame seeks against the baseline seek.
void BenchStepsAndSeeks(const std::string &strFile)
{
    // Opened before any port is made, so the early return has nothing to free. Open reads the
    // whole file once to list the timestamps that SeekTo looks frames up in.
    CBaselineSeek base;
    if (!base.Open(strFile)) {
        std::printf("baseline open failed\n");
        return;
    }
    ShownFrame shown;
    IndexWait idx;
    CountSink sink;
    int nPort = -1;
    Kestra_GetPort(&nPort);
    Kestra_SetDisplayCallBackEx(nPort, ShownFrame::OnDisplay, &shown);
    // Set before the open: idx.Wait has no time-out, so a notice that came before the callback was
    // in place would leave it waiting forever.
    Kestra_SetFileRefCallBack(nPort, IndexWait::OnRef, &idx);
    Kestra_OpenFile(nPort, strFile.c_str());
    idx.Wait();
    const int nTotal = int(Kestra_GetFileTotalFrames(nPort));
    Kestra_Play(nPort, &sink.sink);
    Kestra_Pause(nPort, 1);
    // Seeks and waits until frame n itself is displayed, passing over other frames shown on the
    // way, up to about 1000 displays. The time ends at the stamp taken in the display callback, so
    // this thread's wake-up is not counted. The last frame seen goes to pnShown, and the caller
    // judges whether it is exact.
    auto seekAndWait = [&](int n, int *pnShown) {
        const uint64_t nBefore = shown.Count();
        const auto t0 = Clock::now();
        Kestra_SetCurrentFrameNum(nPort, n);
        Clock::time_point t;
        int nFrame = -1;
        while (shown.WaitNext(nBefore, &nFrame, &t) && nFrame != n && shown.Count() < nBefore + 1000) {
        }
        *pnShown = nFrame;
        return Seconds(t - t0);
    };
    int nDummy;
    // Untimed start for the steps. With 750 frames it lands on 375, and the hundred steps then aim
    // at 374 down to 275; a file needs at least 200 frames for the last target not to fall below
    // 0.
    seekAndWait(nTotal / 2, &nDummy);
    WaitIdle();   // every step and seek, ours and the reference, starts from an idle process
    std::vector<double> vecOurs, vecRef;
    int nExact = 0;
    for (int i = 0; i < 100; ++i) {
        const int nTarget = nTotal / 2 - 1 - i;
        const uint64_t nBefore = shown.Count();
        const auto t0 = Clock::now();
        Kestra_OneByOneBack(nPort);
        int nFrame = -1;
        Clock::time_point t;
        // Takes the first display after the step, whatever its frame, so a wrong landing is timed
        // but not counted as exact. A time-out ends the loop with nExact below 100, which fails
        // both rows.
        if (!shown.WaitNext(nBefore, &nFrame, &t))
            break;
        vecOurs.push_back(Seconds(t - t0));
        nExact += nFrame == nTarget;
        WaitIdle();
        vecRef.push_back(base.SeekTo(nTarget));
    }
    double dRatio = Median(vecOurs) / Median(vecRef);
    Row("2. OneByOneBack x100, median latency", Fmt("%.2f ms", Median(vecOurs) * 1e3), Fmt("%.2f ms", Median(vecRef) * 1e3),
        dRatio, "<= 0.10", dRatio <= 0.10 && nExact == 100);
    Row("   steps landing on the exact frame", Fmt("%.0f", double(nExact)), "100", nExact / 100.0, "1.000", nExact == 100);

    // The fixed seed repeats the same targets from run to run on the same file, so results can be
    // compared.
    std::mt19937 rng(20240607);
    std::uniform_int_distribution<int> dist(0, nTotal - 1);
    vecOurs.clear();
    vecRef.clear();
    nExact = 0;
    for (int i = 0; i < 200; ++i) {
        const int nTarget = dist(rng);
        int nFrame = -1;
        vecOurs.push_back(seekAndWait(nTarget, &nFrame));
        nExact += nFrame == nTarget;
        WaitIdle();
        vecRef.push_back(base.SeekTo(nTarget));
    }
    // The mean, unlike the median used for the steps, lets the slow seeks deep into a group weigh
    // in.
    dRatio = Mean(vecOurs) / Mean(vecRef);
    Row("3. 200 random SetCurrentFrameNum, mean", Fmt("%.2f ms", Mean(vecOurs) * 1e3), Fmt("%.2f ms", Mean(vecRef) * 1e3),
        dRatio, "<= 0.80", dRatio <= 0.8 && nExact == 200);
    Row("   seeks landing on the exact frame", Fmt("%.0f", double(nExact)), "200", nExact / 200.0, "1.000", nExact == 200);
    Kestra_FreePort(nPort);
}

// 4. Reverse play at 1x: sustained frame rate and the port's resident memory.
void BenchReverse(const std::string &strFile)
{
    // Taken before the port exists; the memory row reports the growth above this base, not the
    // size of the process.
    const double dRss0 = RssMiB();
    ShownFrame shown;
    IndexWait idx;
    CountSink sink;
    int nPort = -1;
    Kestra_GetPort(&nPort);
    Kestra_SetDisplayCallBackEx(nPort, ShownFrame::OnDisplay, &shown);
    Kestra_SetFileRefCallBack(nPort, IndexWait::OnRef, &idx);
    Kestra_OpenFile(nPort, strFile.c_str());
    idx.Wait();
    const int nTotal = int(Kestra_GetFileTotalFrames(nPort));
    Kestra_Play(nPort, &sink.sink);
    Kestra_Pause(nPort, 1);
    Kestra_SetCurrentFrameNum(nPort, nTotal - 1);
    int nFrame = -1;
    Clock::time_point t;
    while (shown.WaitNext(shown.Count() - 1, &nFrame, &t) && nFrame != nTotal - 1) {
    }
    // Starts the count after the seek to the last frame, so the displays of that seek do not raise
    // the reverse rate.
    const uint64_t nStart = shown.Count();
    const auto t0 = Clock::now();
    Kestra_ReversePlay(nPort);
    double dPeak = 0;
    // Ten seconds of reverse play (250 frames), memory sampled throughout.
    while (Clock::now() - t0 < std::chrono::seconds(10)) {
        dPeak = std::max(dPeak, RssMiB());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const uint64_t nShown = shown.Count() - nStart;
    // The measured time, not the nominal ten seconds, since the last sleep may overrun. 240
    // displays in 10.0 s give 24 fps, just enough for the goal of 0.96 x 25.
    const double dSec = Seconds(Clock::now() - t0);
    Kestra_FreePort(nPort);
    const double dFps = double(nShown) / dSec;
    Row("4. reverse play 1x 1080p, frames per second", Fmt("%.1f fps", dFps), "25 fps", dFps / 25.0, ">= 0.96", dFps >= 24.0);
    Row("   resident memory of the port (peak)", Fmt("%.0f MiB", dPeak - dRss0), "300 MiB", (dPeak - dRss0) / 300.0, "< 1.00",
        dPeak - dRss0 < 300.0);
}

// 5. Open to the first displayed frame. Every trial uses a fresh port, and a libav run follows it
// directly, so both sides meet similar conditions. Play is called without waiting for the index,
// and the clock starts after the port is set up, so only open, play and the first decode are
// timed. With eleven values the median is the sixth, a real measurement.
void BenchOpenToFirstFrame(const std::string &strFile)
{
    std::vector<double> vecOurs, vecRef;
    for (int i = 0; i < 11; ++i) {
        ShownFrame shown;
        CountSink sink;
        int nPort = -1;
        Kestra_GetPort(&nPort);
        Kestra_SetDisplayCallBackEx(nPort, ShownFrame::OnDisplay, &shown);
        const auto t0 = Clock::now();
        Kestra_OpenFile(nPort, strFile.c_str());
        Kestra_Play(nPort, &sink.sink);
        int nFrame = -1;
        Clock::time_point t;
        if (shown.WaitNext(0, &nFrame, &t))
            vecOurs.push_back(Seconds(t - t0));
        Kestra_FreePort(nPort);
        // Zero lets libav choose its thread count; BenchAfterOpen compares against one thread
        // instead.
        vecRef.push_back(FirstFrameLibav(strFile, 0));
    }
    const double dRatio = Median(vecOurs) / Median(vecRef);
    Row("5. open to first displayed frame, median", Fmt("%.1f ms", Median(vecOurs) * 1e3), Fmt("%.1f ms", Median(vecRef) * 1e3),
        dRatio, "<= 1.20", dRatio <= 1.2);
}

} // namespace

// Runs the chosen metrics one after another and returns 0 even when rows miss their goal; the
// verdicts are in the table. Only a missing file or ffmpeg argument gives 2.
int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <1080p25 file, 50-frame groups> <ffmpeg>\n", argv[0]);
        return 2;
    }
    const std::string strFile = argv[1], strFfmpeg = argv[2];
    // "all" means the same as no choice, and is needed as a placeholder when later arguments
    // follow. A name that matches no metric prints the table head alone.
    const std::string strOnly = argc > 3 && std::strcmp(argv[3], "all") != 0 ? argv[3] : "";
    // Arguments left out become empty strings, which drop the rows that need those files.
    const std::string strTs = argc > 4 ? argv[4] : "", strGop250 = argc > 5 ? argv[5] : "";
    const std::string strNoisy = argc > 6 ? argv[6] : "", strAvi = argc > 7 ? argv[7] : "";
    std::printf("| %-44s | %-22s | %-22s | %6s | %-10s | %-4s |\n", "metric", "ours", "reference", "ratio", "goal", "");
    // Each dash run is two longer than its column, for the spaces on both sides: 44 + 2 = 46.
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(24, '-').c_str(),
                std::string(24, '-').c_str(), std::string(8, '-').c_str(), std::string(12, '-').c_str(),
                std::string(6, '-').c_str());
    if (strOnly.empty() || strOnly == "5")
        BenchOpenToFirstFrame(strFile);
    if (strOnly.empty() || strOnly == "first" || strOnly == "open")
        BenchFirstPicture(strFile, strTs, strGop250, strAvi, strOnly == "open");
    if (strOnly.empty() || strOnly == "afteropen")
        BenchAfterOpen(strFile, strGop250);
    // Steps and seeks share one port and one baseline, so "23" selects both; neither runs alone.
    if (strOnly.empty() || strOnly == "23")
        BenchStepsAndSeeks(strFile);
    if (strOnly.empty() || strOnly == "4")
        BenchReverse(strFile);
    if (strOnly.empty() || strOnly == "1")
        BenchSixteenPorts(strFile, strFfmpeg);
    // Without the noisy file this metric is skipped, even when "load" asks for it by name.
    if ((strOnly.empty() || strOnly == "load") && !strNoisy.empty())
        BenchLoad(strNoisy, strFile);
    return 0;
}
