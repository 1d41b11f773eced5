// The first action right after an open, as a user meets it: a fresh port is opened and played to
// its first picture, paused, and the action follows as soon as the port accepts it (steps and
// reverse play need the index, so they come the moment it is there). Nothing waits for the
// port's own work after the open (the frame-threaded decoder's warm-up, fills, prefetches) to
// end. The reference is libav alone, a fresh decoder per trial, doing the same decode right after
// its own open.
#include "bench/BenchFirstPicture.h"

#include "bench/EngineBench.h"

namespace enginebench {

namespace {

constexpr int kTrials = 7;

struct Trial
{
    double dOurs = -1, dRef = -1;
    bool bExact = false;
};

// Opens a fresh port, plays it to its first picture, pauses it and waits for the index.
bool OpenToFirst(Port &port, const std::string &strFile, double *pdFirstPost = nullptr)
{
    const auto t0 = Clock::now();
    if (Kestra_OpenFile(port.nPort, strFile.c_str()) != 1 || Kestra_Play(port.nPort, &port.sink.sink) != 1)
        return false;
    int nFrame = -1;
    Clock::time_point t;
    if (!port.shown.WaitNext(0, &nFrame, &t))
        return false;
    Kestra_Pause(port.nPort, 1);
    if (pdFirstPost) {
        while (port.sink.nPosts.load() == 0 && Clock::now() - t0 < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        *pdFirstPost = Seconds(port.sink.FirstPost() - t0);
    }
    port.idx.Wait();
    return true;
}

void Report(const char *szMetric, const std::vector<Trial> &vec)
{
    std::vector<double> vecOurs, vecRef;
    int nExact = 0;
    for (const Trial &t : vec) {
        if (t.dOurs < 0 || t.dRef < 0)
            continue;
        vecOurs.push_back(t.dOurs);
        vecRef.push_back(t.dRef);
        nExact += t.bExact;
    }
    const double dRatio = vecRef.empty() ? 0 : Median(vecOurs) / Median(vecRef);
    const bool bAll = int(vecOurs.size()) == int(vec.size()) && nExact == int(vec.size());
    Row(szMetric, Fmt("%.1f ms", Median(vecOurs) * 1e3), Fmt("%.1f ms", Median(vecRef) * 1e3), dRatio, "<= 1.00",
        dRatio <= 1.0 && bAll);
    if (!bAll)
        std::fprintf(stderr, "  (%s: %d of %zu timed, %d exact)\n", szMetric, int(vecOurs.size()), vec.size(), nExact);
}

// The first exact seek after the open, to a frame deep in a group.
Trial FirstSeek(const std::string &strFile, int nTarget)
{
    Trial tr;
    {
        Port port;
        if (!OpenToFirst(port, strFile))
            return tr;
        int nShown = -1;
        tr.dOurs = port.Timed([&] { Kestra_SetCurrentFrameNum(port.nPort, nTarget); }, nTarget, &nShown);
        tr.bExact = nShown == nTarget;
    }
    CBaselineSeek base;
    if (base.Open(strFile))
        tr.dRef = base.SeekTo(nTarget);
    return tr;
}

// The first back step after the first seek (nothing cached): seek to nFrom, then at once back.
Trial FirstBackStep(const std::string &strFile, int nFrom)
{
    Trial tr;
    {
        Port port;
        if (!OpenToFirst(port, strFile))
            return tr;
        port.Timed([&] { Kestra_SetCurrentFrameNum(port.nPort, nFrom); }, nFrom, nullptr);
        int nShown = -1;
        tr.dOurs = port.Timed([&] { Kestra_OneByOneBack(port.nPort); }, -1, &nShown);
        tr.bExact = nShown == nFrom - 1;
    }
    CBaselineSeek base;
    if (base.Open(strFile)) {
        base.SeekTo(nFrom);
        tr.dRef = base.SeekTo(nFrom - 1);
    }
    return tr;
}

// Reverse play right after the open, the moment the index is there (it is refused before): its
// first picture, the last frame.
Trial ReverseStart(const std::string &strFile)
{
    Trial tr;
    int nLast = -1;
    {
        Port port;
        if (!port.OpenIndexed(strFile))
            return tr;
        nLast = int(Kestra_GetFileTotalFrames(port.nPort)) - 1;
        int nShown = -1;
        tr.dOurs = port.Timed([&] { Kestra_ReversePlay(port.nPort); }, -1, &nShown);
        tr.bExact = nShown == nLast;
        Kestra_Stop(port.nPort);
    }
    CBaselineSeek base;
    if (base.Open(strFile))
        tr.dRef = base.SeekTo(nLast);
    return tr;
}

} // namespace

void BenchAfterOpen(const std::string &strMp4, const std::string &strGop250)
{
    // Open to the first picture the sink gets (scaled to 480x270), against libav's open to its
    // first decoded frame with one thread.
    {
        std::vector<double> vecOurs, vecRef;
        for (int i = 0; i < 11; ++i) {
            double d = -1;
            {
                Port port;
                if (OpenToFirst(port, strMp4, &d) && d >= 0)
                    vecOurs.push_back(d);
            }
            vecRef.push_back(FirstFrameLibav(strMp4, 1));
        }
        const double dRatio = Median(vecOurs) / Median(vecRef);
        Row("after open: first picture in sink, MP4", Fmt("%.1f ms", Median(vecOurs) * 1e3),
            Fmt("%.1f ms", Median(vecRef) * 1e3), dRatio, "<= 1.10", dRatio <= 1.10 && vecOurs.size() == 11);
    }
    std::vector<Trial> vec;
    for (int i = 0; i < kTrials; ++i)
        vec.push_back(FirstBackStep(strMp4, 50 * (1 + i % 7) + 30));
    Report("after open: seek, then back step, g50", vec);
    vec.clear();
    for (int i = 0; i < kTrials; ++i)
        vec.push_back(FirstBackStep(strMp4, 50 * (2 + i % 6)));
    Report("after open: key, step to prev group, g50", vec);
    if (!strGop250.empty()) {
        vec.clear();
        for (int i = 0; i < kTrials; ++i)
            vec.push_back(FirstBackStep(strGop250, 130 + 10 * i));
        Report("after open: seek, then back step, g250", vec);
        vec.clear();
        for (int i = 0; i < kTrials; ++i)
            vec.push_back(FirstSeek(strGop250, 200 + 5 * i));
        Report("after open: first exact seek, g250", vec);
    }
    vec.clear();
    for (int i = 0; i < kTrials; ++i)
        vec.push_back(ReverseStart(strMp4));
    Report("after open: reverse first picture, g50", vec);
}

} // namespace enginebench
