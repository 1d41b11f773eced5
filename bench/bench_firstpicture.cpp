// The first picture: after an open (MP4 and MPEG-TS, and sixteen files at once), the first back
// step from a paused frame, the step into the previous group, the slowest exact seek in long
// groups and reverse play's first picture, each against libav alone measured in the same run.
#include "bench/BenchFirstPicture.h"

#include "bench/EngineBench.h"

#include <random>

namespace enginebench {

namespace {

// Takes eleven fresh opens of ours, each followed at once by a libav run, so both sides meet the
// same machine load. The medians are compared. The row passes at up to 1.10 times libav's time,
// and only if all eleven opens gave a picture.
void OpenRow(const char *szMetric, const std::string &strFile)
{
    std::vector<double> vecOurs, vecRef;
    for (int i = 0; i < 11; ++i) {
        {
            // The port lives only inside this block, so it is destroyed before the libav run
            // starts and the two never compete for the cores.
            Port port;
            const double d = port.Timed(
                [&] {
                    Kestra_OpenFile(port.nPort, strFile.c_str());
                    Kestra_Play(port.nPort, &port.sink.sink);
                },
                -1, nullptr);
            // A negative time means no picture was measured. It is kept out of the median, but the
            // count then falls short of 11 and fails the row.
            if (d >= 0)
                vecOurs.push_back(d);
        }
        vecRef.push_back(FirstFrameLibav(strFile, 1));
    }
    const double dRatio = Median(vecOurs) / Median(vecRef);
    Row(szMetric, Fmt("%.1f ms", Median(vecOurs) * 1e3), Fmt("%.1f ms", Median(vecRef) * 1e3), dRatio, "<= 1.10",
        dRatio <= 1.10 && vecOurs.size() == 11);
}

// Sixteen files opened and played at once, until every window showed its first picture, against
// sixteen libav open-to-first-frame runs (one thread each) in parallel.
void SixteenAtOnce(const std::string &strFile)
{
    constexpr int kPorts = 16;
    std::vector<double> vecOurs, vecRef;
    for (int nRun = 0; nRun < 5; ++nRun) {
        {
            std::vector<std::unique_ptr<Port>> vecPorts;
            // The ports are made before the clock starts, so the time covers just OpenFile, Play
            // and the wait for pictures.
            for (int i = 0; i < kPorts; ++i)
                vecPorts.push_back(std::make_unique<Port>());
            const auto t0 = Clock::now();
            double dOpen = 0;
            for (auto &p : vecPorts) {
                const auto t1 = Clock::now();
                Kestra_OpenFile(p->nPort, strFile.c_str());
                dOpen += Seconds(Clock::now() - t1);
                Kestra_Play(p->nPort, &p->sink.sink);
            }
            std::fprintf(stderr, "  (16 OpenFile + Play calls: %.1f ms, of it OpenFile %.1f ms)\n", Seconds(Clock::now() - t0) * 1e3, dOpen * 1e3);
            // Ends up as the time of the slowest port's first picture. The ports are waited for
            // one after another, but each time comes from WaitNext's own stamp, so the waiting
            // order does not lengthen the result.
            Clock::time_point tLast = t0;
            bool bAll = true;
            for (auto &p : vecPorts) {
                int nFrame = -1;
                Clock::time_point t;
                // One port without a picture discards the whole run, and the row then fails
                // because fewer than five times were kept.
                if (!p->shown.WaitNext(0, &nFrame, &t)) {
                    bAll = false;
                    continue;
                }
                tLast = std::max(tLast, t);
            }
            if (bAll)
                vecOurs.push_back(Seconds(tLast - t0));
        }
        // Starts after the block above has destroyed the sixteen ports. The time includes starting
        // and joining the threads, and ends with the slowest decode.
        const auto t0 = Clock::now();
        std::vector<std::thread> vecThreads;
        for (int i = 0; i < kPorts; ++i)
            vecThreads.emplace_back([&] { FirstFrameLibav(strFile, 1); });
        for (auto &t : vecThreads)
            t.join();
        vecRef.push_back(Seconds(Clock::now() - t0));
    }
    const double dRatio = Median(vecOurs) / Median(vecRef);
    Row("16 files opened at once, all first pictures", Fmt("%.1f ms", Median(vecOurs) * 1e3),
        Fmt("%.1f ms", Median(vecRef) * 1e3), dRatio, "<= 1.20", dRatio <= 1.20 && vecOurs.size() == 5);
}

// The first back step from a frame paused during play (nothing cached), and the step into the
// previous group after three steps back at a user's pace from a frame just past a keyframe.
void BackSteps(const std::string &strFile)
{
    CBaselineSeek base;
    Port port;
    if (!base.Open(strFile) || !port.OpenIndexed(strFile)) {
        std::printf("open failed\n");
        return;
    }
    const int nTotal = int(Kestra_GetFileTotalFrames(port.nPort));
    std::vector<double> vecOurs, vecRef;
    int nExact = 0, nTrials = 0;
    Kestra_Play(port.nPort, &port.sink.sink);
    port.Timed([] {}, -1, nullptr);
    // The start lies 10 to 34 frames past a multiple of 50, in blocks 1 to 7. For i = 8 it is (1 +
    // 1) * 50 + 10 + 56 % 25 = 116. At least 15 frames are left before the next multiple, room for
    // the short play to stay within the group.
    for (int i = 0; i < 15; ++i) {
        // Play from somewhere in a group for about 0.3 s, pause.
        const int nFrom = (1 + i % 7) * 50 + 10 + (i * 7) % 25;
        Kestra_Pause(port.nPort, 0);
        port.Timed([&] { Kestra_SetCurrentFrameNum(port.nPort, nFrom); }, nFrom, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Kestra_Pause(port.nPort, 1);
        // Where the pause lands depends on how far play got, so the frame is read back here. The
        // back step must then show nAt - 1, and libav seeks to that same frame.
        const int nAt = port.Settle();
        int nShown = -1;
        const double d = port.Timed([&] { Kestra_OneByOneBack(port.nPort); }, -1, &nShown);
        // Counted before the check for failure, so a step that brings no picture leaves nExact
        // below nTrials and fails both rows.
        ++nTrials;
        if (d < 0)
            continue;
        vecOurs.push_back(d);
        nExact += nShown == nAt - 1;
        // Lets the process go quiet first, so the reference does not share the cores with work
        // still running after the step.
        WaitIdle();
        vecRef.push_back(base.SeekTo(nAt - 1));
    }
    double dRatio = Median(vecOurs) / Median(vecRef);
    Row("first back step from a paused frame, median", Fmt("%.1f ms", Median(vecOurs) * 1e3),
        Fmt("%.1f ms", Median(vecRef) * 1e3), dRatio, "<= 1.00", dRatio <= 1.0 && nExact == nTrials);
    Row("   steps landing on the exact frame", Fmt("%.0f", double(nExact)), Fmt("%.0f", double(nTrials)),
        double(nExact) / std::max(1, nTrials), "1.000", nExact == nTrials);

    Kestra_Pause(port.nPort, 1);
    vecOurs.clear();
    vecRef.clear();
    nExact = nTrials = 0;
    // Stops one group short of the end, so nKey + 3 always exists: with 300 frames k runs from 1
    // to 5 and the last key is 250. With long files the limit is k = 8.
    for (int k = 1; k < std::min(nTotal / 50, 9); ++k) {
        const int nKey = k * 50;
        port.Timed([&] { Kestra_SetCurrentFrameNum(port.nPort, nKey + 3); }, nKey + 3, nullptr);
        bool bOk = true;
        // Untimed steps that walk back to the keyframe: for nKey = 100 from 103 over 102 and 101
        // to 100. The step timed after them is the first to need a frame of the previous group,
        // 99.
        for (int n = nKey + 2; n >= nKey; --n) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            int nShown = -1;
            port.Timed([&] { Kestra_OneByOneBack(port.nPort); }, -1, &nShown);
            bOk = bOk && nShown == n;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        int nShown = -1;
        const double d = port.Timed([&] { Kestra_OneByOneBack(port.nPort); }, -1, &nShown);
        ++nTrials;
        if (d < 0)
            continue;
        vecOurs.push_back(d);
        // The timed step counts as exact only if the three before it were too, since otherwise it
        // did not start from the keyframe and measured something else.
        nExact += bOk && nShown == nKey - 1;
        WaitIdle();
        vecRef.push_back(base.SeekTo(nKey - 1));
    }
    dRatio = Median(vecOurs) / Median(vecRef);
    Row("step back into the previous group, median", Fmt("%.1f ms", Median(vecOurs) * 1e3),
        Fmt("%.1f ms", Median(vecRef) * 1e3), dRatio, "<= 1.00", dRatio <= 1.0 && nExact == nTrials);
    Row("   steps landing on the exact frame", Fmt("%.0f", double(nExact)), Fmt("%.0f", double(nTrials)),
        double(nExact) / std::max(1, nTrials), "1.000", nExact == nTrials);
}

// The slowest of 100 random exact seeks while paused in 250-frame groups.
void SlowestSeek(const std::string &strFile)
{
    CBaselineSeek base;
    Port port;
    if (!base.Open(strFile) || !port.OpenIndexed(strFile)) {
        std::printf("open failed\n");
        return;
    }
    const int nTotal = int(Kestra_GetFileTotalFrames(port.nPort));
    Kestra_Play(port.nPort, &port.sink.sink);
    Kestra_Pause(port.nPort, 1);
    // The action is empty because Play was called above; this takes its picture before the seeks
    // begin, so it cannot be mistaken for the first seek's.
    port.Timed([] {}, -1, nullptr);
    WaitIdle();   // every seek, ours and the reference, starts from an idle process
    // A fixed seed gives the same targets on each run for a file of the same length, which keeps
    // results comparable. Both bounds of the distribution are inclusive, hence nTotal - 1.
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> dist(0, nTotal - 1);
    double dOurs = 0, dRef = 0, dOursSum = 0, dRefSum = 0;
    int nExact = 0;
    constexpr int kSeeks = 100;
    for (int i = 0; i < kSeeks; ++i) {
        const int nTarget = dist(rng);
        int nShown = -1;
        const double d = port.Timed([&] { Kestra_SetCurrentFrameNum(port.nPort, nTarget); }, nTarget, &nShown);
        // nShown starts at -1, which no target can equal, so a seek that reports no frame is not
        // counted as exact.
        nExact += nShown == nTarget;
        dOurs = std::max(dOurs, d);
        WaitIdle();
        const double dR = base.SeekTo(nTarget);
        dRef = std::max(dRef, dR);
        dOursSum += d;
        dRefSum += dR;
    }
    std::fprintf(stderr, "  (the 100 seeks, mean: %.1f against %.1f ms, ratio %.3f)\n", dOursSum / kSeeks * 1e3,
                 dRefSum / kSeeks * 1e3, dOursSum / dRefSum);
    // Compares the two maxima, which may belong to different targets: ours may be slowest at one
    // frame and libav at another. The means printed above show whether a high ratio comes from a
    // single seek.
    const double dRatio = dOurs / dRef;
    Row("slowest of 100 exact seeks, GOP 250", Fmt("%.1f ms", dOurs * 1e3), Fmt("%.1f ms", dRef * 1e3), dRatio,
        "<= 1.00", dRatio <= 1.0 && nExact == kSeeks);
    Row("   seeks landing on the exact frame", Fmt("%.0f", double(nExact)), Fmt("%.0f", double(kSeeks)),
        double(nExact) / kSeeks, "1.000", nExact == kSeeks);
}

// Reverse play from stopped to its first picture (the last frame) against decoding the last group.
void ReverseFirst(const std::string &strFile)
{
    CBaselineSeek base;
    Port port;
    if (!base.Open(strFile) || !port.OpenIndexed(strFile)) {
        std::printf("open failed\n");
        return;
    }
    const int nLast = int(Kestra_GetFileTotalFrames(port.nPort)) - 1;
    std::vector<double> vecOurs, vecRef;
    int nExact = 0;
    // Hands the port its sink, which the ReversePlay calls below do not pass. The loop then stops
    // the port, so each reverse play starts from stopped.
    Kestra_Play(port.nPort, &port.sink.sink);
    for (int i = 0; i < 7; ++i) {
        Kestra_Stop(port.nPort);
        port.Settle(100);
        int nShown = -1;
        const double d = port.Timed([&] { Kestra_ReversePlay(port.nPort); }, -1, &nShown);
        if (d >= 0)
            vecOurs.push_back(d);
        // Frames count from 0, so the first reverse picture must be total - 1. All seven runs have
        // to show it for the row to pass, which also catches a run without a picture.
        nExact += nShown == nLast;
        // The reference decodes while the port is stopped and idle.
        Kestra_Stop(port.nPort);
        WaitIdle();
        vecRef.push_back(base.SeekTo(nLast));
    }
    Kestra_Stop(port.nPort);
    const double dRatio = Median(vecOurs) / Median(vecRef);
    Row("reverse play from stopped, first picture", Fmt("%.1f ms", Median(vecOurs) * 1e3),
        Fmt("%.1f ms", Median(vecRef) * 1e3), dRatio, "<= 1.00", dRatio <= 1.0 && nExact == 7);
}

} // namespace

// Runs the open rows first, then the stepping, seeking and reverse rows unless bOpenOnly is set.
// An empty path for the TS, long-group or AVI file skips its row; strMp4 has no such check and
// must name a file.
void BenchFirstPicture(const std::string &strMp4, const std::string &strTs, const std::string &strGop250,
                       const std::string &strAvi, bool bOpenOnly)
{
    OpenRow("open to first picture, MP4 (libav 1 thread)", strMp4);
    if (!strTs.empty())
        OpenRow("open to first picture, TS (libav 1 thread)", strTs);
    if (!strAvi.empty())
        OpenRow("open to first picture, AVI 576p (libav 1 thr.)", strAvi);
    SixteenAtOnce(strMp4);
    if (bOpenOnly)
        return;
    BackSteps(strMp4);
    if (!strGop250.empty())
        SlowestSeek(strGop250);
    ReverseFirst(strMp4);
}

} // namespace enginebench
