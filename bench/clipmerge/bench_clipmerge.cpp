// The clip and merge library against ffmpeg's stream copy on the same 1080p files, in the same run:
//   bench_clipmerge <1080p file> <ffmpeg binary> <work folder>
// 1. a clip 5.2 s .. 15.6 s into MP4: CLIPPRA_Clip vs `ffmpeg -ss 5.2 -to 15.6 -i f -c copy`
//    (ffmpeg's cut starts at the keyframe before 5.2 s and shows those frames; ours is frame-exact);
// 2. the same clip into ".264" (the groups it cuts are encoded again) vs `ffmpeg ... -c copy x.264`;
// 3. a merge of the file three times into MP4: CLIPPRA_MergeFileInList vs the concat demuxer with
//    `-c copy`.
// Each is the median wall time of 5 runs after one warm-up run; ffmpeg's times include its start.
#include "engine/clipmerge/include/Clippra.h"

extern "C" {
#include <libavutil/log.h>
}

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double TimeIt(const std::function<bool()> &fn, bool *pOk)
{
    const auto t0 = Clock::now();
    const bool bOk = fn();
    *pOk = *pOk && bOk;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

bool Run(const std::vector<std::string> &vecArgs)
{
    std::vector<char *> argv;
    for (const auto &s : vecArgs)
        argv.push_back(const_cast<char *>(s.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

void Row(const char *szMetric, double dOurs, double dRef, bool bOk)
{
    std::printf("| %-44s | %8.1f ms | %8.1f ms | %6.3f | %-4s |\n", szMetric, dOurs * 1000, dRef * 1000,
                dRef > 0 ? dOurs / dRef : 0.0, bOk ? "ok" : "FAIL");
    std::fflush(stdout);
}

void Measure(const char *szMetric, const std::function<bool()> &ours, const std::function<bool()> &ref)
{
    bool bOk = true;
    TimeIt(ours, &bOk);
    TimeIt(ref, &bOk);
    std::vector<double> vecOurs, vecRef;
    for (int i = 0; i < 5; ++i) {   // alternated, so both see the same machine load
        vecOurs.push_back(TimeIt(ours, &bOk));
        vecRef.push_back(TimeIt(ref, &bOk));
    }
    Row(szMetric, Median(vecOurs), Median(vecRef), bOk);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_clipmerge <1080p file> <ffmpeg> <work folder>\n");
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    const std::string strFile = argv[1], strFfmpeg = argv[2], strWork = argv[3];
    CLIPPRA_HANDLE h = CLIPPRA_CreateHandle();
    const std::vector<std::string> vecFfmpeg{strFfmpeg, "-nostdin", "-loglevel", "error", "-y"};
    auto ffmpeg = [&](std::vector<std::string> vecMore) {
        std::vector<std::string> v = vecFfmpeg;
        v.insert(v.end(), vecMore.begin(), vecMore.end());
        return Run(v);
    };

    std::printf("| %-44s | %11s | %11s | %6s | %-4s |\n", "metric (median of 5)", "ours", "ffmpeg", "ratio", "");
    std::printf("|----------------------------------------------|-------------|-------------|--------|------|\n");
    Measure("1. clip 5.2-15.6 s of 1080p into MP4",
            [&] { return CLIPPRA_Clip(h, strFile.c_str(), 5200, 15600, (strWork + "/ours.mp4").c_str()) == CLIPPRA_OK; },
            [&] { return ffmpeg({"-ss", "5.2", "-to", "15.6", "-i", strFile, "-c", "copy", strWork + "/ref.mp4"}); });
    Measure("2. the same clip into .264",
            [&] { return CLIPPRA_Clip(h, strFile.c_str(), 5200, 15600, (strWork + "/ours.264").c_str()) == CLIPPRA_OK; },
            [&] { return ffmpeg({"-ss", "5.2", "-to", "15.6", "-i", strFile, "-an", "-c", "copy", strWork + "/ref.264"}); });
    const std::string strList = strWork + "/concat.txt";
    {
        std::ofstream out(strList);
        for (int i = 0; i < 3; ++i)
            out << "file '" << strFile << "'\n";
    }
    CLIPPRA_ClearMergeList(h);
    for (int i = 0; i < 3; ++i)
        CLIPPRA_AddToMergeList(h, strFile.c_str(), 0, 20000);
    Measure("3. merge of 3 x 20 s 1080p into MP4",
            [&] { return CLIPPRA_MergeFileInList(h, (strWork + "/ours-merged.mp4").c_str()) == CLIPPRA_OK; },
            [&] { return ffmpeg({"-f", "concat", "-safe", "0", "-i", strList, "-c", "copy", strWork + "/ref-merged.mp4"}); });
    CLIPPRA_DestroyHandle(h);
    return 0;
}
