// Sixteen grid windows in synchronous play of 1080p25 recordings (offscreen, 1280x720 grid):
//   1. the largest wall-clock gap between any two members, sampled every second for N s at 1x
//      (goal <= one frame, 40 ms) and at 16x (goal <= one group of pictures, 50 frames = 2 s);
//   2. the process's CPU time during the 1x phase against the CPU time of mpv playing the same 16
//      files tiled in one picture (xstack, no video output) for the same time (goal <= 1.0).
// At 16x a 75 s recording lasts under 5 s, so the phase locates the group back to 10:00:05 each
// time it nears the end; the sample that follows a locate is not counted.
//   bench_syncplay <media dir> <mpv> [seconds per phase]
#include "playback/CDlgShow.h"
#include "playback/CPlayHelper.h"
#include "playback/CPlayWnd.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double CpuSeconds(const rusage &ru)
{
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double SelfCpu()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return CpuSeconds(ru);
}

qint64 ToMs(const KESTRA_SYSTEM_TIME &t)
{
    return QDateTime(QDate(int(t.dwYear), int(t.dwMon), int(t.dwDay)),
                     QTime(int(t.dwHour), int(t.dwMin), int(t.dwSec), int(t.dwMs)))
        .toMSecsSinceEpoch();
}

// Fraction of the day range (00:00:00 of the earliest start's day to 23:59:59 of the latest
// end's day) at a local time of day, in the middle of its second.
double FractionAt(const FileTimeRange &earliest, const FileTimeRange &latest, int nSecondOfDay)
{
    KESTRA_SYSTEM_TIME stStart = earliest.stStart, stEnd = latest.stEnd;
    stStart.dwHour = stStart.dwMin = stStart.dwSec = stStart.dwMs = 0;
    stEnd.dwHour = 23;
    stEnd.dwMin = 59;
    stEnd.dwSec = 59;
    stEnd.dwMs = 0;
    return (nSecondOfDay + 0.5) / double(CPlayHelper::DiffSeconds(&stStart, &stEnd));
}

// The gap between the members still inside their recordings; -1 when fewer than two are.
qint64 MemberGap(CDlgShow &grid, int *pnMembers)
{
    qint64 nMin = LLONG_MAX, nMax = LLONG_MIN;
    int n = 0;
    for (int i = 0; i < CDlgShow::kMaxWnd; ++i) {
        if (!grid.IsSyncWndPlaying(i))
            continue;
        KESTRA_SYSTEM_TIME st{};
        if (!grid.GetPlayWnd(i)->GetCurGlobalTime(&st))
            continue;
        nMin = std::min(nMin, ToMs(st));
        nMax = std::max(nMax, ToMs(st));
        ++n;
    }
    *pnMembers = n;
    return n >= 2 ? nMax - nMin : -1;
}

void Wait(int nMs)
{
    QEventLoop loop;
    QTimer::singleShot(nMs, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class F>
bool WaitFor(F fn, int nMs)
{
    QElapsedTimer t;
    t.start();
    while (!fn()) {
        if (t.elapsed() > nMs)
            return false;
        Wait(20);
    }
    return true;
}

// mpv playing the 16 files tiled 4 x 4 for nSeconds; its CPU seconds, or -1.
double RunMpv(const std::string &strMpv, const QStringList &lstFiles, int nSeconds)
{
    std::string strLayout, strInputs, strExternal;
    for (int k = 0; k < lstFiles.size(); ++k) {
        strInputs += "[vid" + std::to_string(k + 1) + "]";
        if (k)
            strLayout += "|";
        strLayout += std::to_string((k % 4) * 1920) + "_" + std::to_string((k / 4) * 1080);
        if (k) {
            if (k > 1)
                strExternal += ":";
            strExternal += lstFiles[k].toStdString();
        }
    }
    std::vector<std::string> vecArgs = {
        strMpv, "--no-config", "--really-quiet", "--vo=null", "--ao=null", "--no-audio",
        "--length=" + std::to_string(nSeconds), "--external-files=" + strExternal,
        "--lavfi-complex=" + strInputs + "xstack=inputs=" + std::to_string(lstFiles.size()) + ":layout=" +
            strLayout + "[vo]",
        lstFiles[0].toStdString()};
    std::vector<char *> vecArgv;
    for (auto &s : vecArgs)
        vecArgv.push_back(s.data());
    vecArgv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(vecArgv[0], vecArgv.data());
        _exit(127);
    }
    if (pid < 0)
        return -1;
    int nStatus = 0;
    rusage ru{};
    if (wait4(pid, &nStatus, 0, &ru) != pid || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
        return -1;
    return CpuSeconds(ru);
}

void Row(const char *szMetric, const QString &strOurs, const QString &strRef, double dRatio, const char *szGoal,
         bool bOk)
{
    std::printf("| %-44s | %-22s | %-22s | %6.3f | %-10s | %-4s |\n", szMetric, qPrintable(strOurs),
                qPrintable(strRef), dRatio, szGoal, bOk ? "ok" : "MISS");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_syncplay <media dir> <mpv> [seconds]\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const std::string strMpv = argv[2];
    const int nSeconds = argc > 3 ? std::max(5, std::atoi(argv[3])) : 60;
    const QString strDay = QDate::currentDate().toString("yyyy-MM-dd");
    QStringList lstFiles;
    for (int k = 0; k < 16; ++k)
        lstFiles << dir.filePath(QString("sync-%1-%2.mp4").arg(k, 2, 10, QChar('0')).arg(strDay));

    CDlgShow grid;
    grid.resize(1280, 720);
    grid.SetPlayWndNum(16);
    grid.show();
    for (int k = 0; k < 16; ++k) {
        OpenInfo info;
        info.MediaType = MEDIA_TYPE_FILE;
        info.FilePath = lstFiles[k];
        if (!grid.OpenAndPlay(k, &info)) {
            std::fprintf(stderr, "bench_syncplay: cannot open %s\n", qPrintable(lstFiles[k]));
            return 1;
        }
    }
    if (!WaitFor([&] {
            for (int k = 0; k < 16; ++k)
                if (!grid.GetPlayWnd(k)->IsFileRefCreated())
                    return false;
            return true;
        }, 120000)) {
        std::fprintf(stderr, "bench_syncplay: file index not built\n");
        return 1;
    }
    // The start analyses the files and reopens the windows on workers.
    if (!grid.SyncPlay() || !WaitFor([&] { return !grid.IsSyncStarting(); }, 120000) || !grid.IsSyncPlay()) {
        std::fprintf(stderr, "bench_syncplay: synchronous play refused\n");
        return 1;
    }
    std::vector<SyncWndInfo> vecInfo;
    FileTimeRange stEarliest{}, stLatest{};
    grid.GetSyncPlayInfo(vecInfo, &stEarliest, &stLatest);
    const int nStartSecond = 10 * 3600 + 5;   // every member has started by 10:00:05
    const double dStart = FractionAt(stEarliest, stLatest, nStartSecond);
    const qint64 nLatestEndMs = ToMs(stLatest.stEnd);

    // ---- 1x
    grid.SetSyncPlayPrecent(dStart);
    Wait(1000);
    const double dCpu0 = SelfCpu();
    QElapsedTimer timer;
    timer.start();
    qint64 nGap1x = 0;
    int nSamples1x = 0, nFewest = 16;
    for (int s = 1; s <= nSeconds; ++s) {
        Wait(int(std::max<qint64>(0, qint64(s) * 1000 - timer.elapsed())));
        int nMembers = 0;
        const qint64 nGap = MemberGap(grid, &nMembers);
        nFewest = std::min(nFewest, nMembers);
        std::fprintf(stderr, "1x t=%d s: gap %lld ms over %d members\n", s, static_cast<long long>(nGap), nMembers);
        if (nGap >= 0) {
            nGap1x = std::max(nGap1x, nGap);
            ++nSamples1x;
        }
    }
    const double dOurCpu = SelfCpu() - dCpu0;
    const double dOurWall = double(timer.elapsed()) / 1000.0;

    // ---- 16x
    for (int i = 0; i < 4; ++i)
        grid.Fast();
    grid.SetSyncPlayPrecent(dStart);
    qint64 nGap16x = 0;
    int nSamples16x = 0, nLocates = 0;
    bool bSkip = true;
    timer.restart();
    for (int s = 1; s <= nSeconds; ++s) {
        Wait(int(std::max<qint64>(0, qint64(s) * 1000 - timer.elapsed())));
        double dPos = 0;
        KESTRA_SYSTEM_TIME stPos{};
        grid.GetSyncPlayPrecent(&dPos, &stPos);
        int nMembers = 0;
        const qint64 nGap = MemberGap(grid, &nMembers);
        std::fprintf(stderr, "16x t=%d s: position %02u:%02u:%02u.%03u, gap %lld ms over %d members%s\n", s,
                     stPos.dwHour, stPos.dwMin, stPos.dwSec, stPos.dwMs, (long long)nGap, nMembers,
                     bSkip ? " (after a locate, not counted)" : "");
        if (!bSkip && nGap >= 0) {
            nGap16x = std::max(nGap16x, nGap);
            ++nSamples16x;
        }
        bSkip = false;
        // 16 s of media pass each second: go back before anybody reaches the end.
        if (nLatestEndMs - ToMs(stPos) < 40000) {
            grid.SetSyncPlayPrecent(dStart);
            ++nLocates;
            bSkip = true;
        }
    }
    grid.SetSyncPlayMode(false);
    grid.SyncStop();

    // ---- mpv, the same files for the same time
    const double dMpvCpu = RunMpv(strMpv, lstFiles, int(dOurWall + 0.5));

    std::printf("bench syncplay: 16 x 1080p25 (GOP 50), grid 1280x720 offscreen, %d s per phase\n", nSeconds);
    std::printf("| %-44s | %-22s | %-22s | %6s | %-10s | %-4s |\n", "metric", "ours", "reference", "ratio", "goal", "");
    Row("sync 1x: largest member gap, every second", QString("%1 ms (%2 samples)").arg(nGap1x).arg(nSamples1x),
        "40 ms (one frame)", double(nGap1x) / 40.0, "<= 1.00", nGap1x <= 40 && nSamples1x > 0);
    Row("sync 16x: largest member gap, every second", QString("%1 ms (%2 samples)").arg(nGap16x).arg(nSamples16x),
        "2000 ms (one GOP)", double(nGap16x) / 2000.0, "<= 1.00", nGap16x <= 2000 && nSamples16x > 0);
    std::printf("|    (16x: %d locates back to 10:00:05; fewest members inside at 1x: %d)\n", nLocates, nFewest);
    Row("CPU of 1x sync play vs mpv xstack 16 tiles", QString("%1 s CPU / %2 s").arg(dOurCpu, 0, 'f', 1).arg(dOurWall, 0, 'f', 0),
        dMpvCpu < 0 ? QString("mpv failed") : QString("%1 s CPU").arg(dMpvCpu, 0, 'f', 1),
        dMpvCpu > 0 ? dOurCpu / dMpvCpu : 0.0, "<= 1.00", dMpvCpu > 0 && dOurCpu <= dMpvCpu);
    return 0;
}
