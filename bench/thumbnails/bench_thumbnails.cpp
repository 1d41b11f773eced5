// Thumbnail benchmark: the playlist's thumbnail worker against ffmpegthumbnailer, on the same files
// in the same run.
//   bench_thumbnails <folder of media files> <ffmpegthumbnailer binary> [rounds]
// Ours: one GetThumbThread, every file queued at once, timed from start() to the last record
// received on this (the GUI) thread. Reference: ffmpegthumbnailer run once per file, one after the
// other as our worker does them, asked for the same job (the first picture, 96 pixels wide). Files
// are read once before timing so neither side pays for the disk. Each side's best round counts.
#include "playback/GetThumbThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// Passed to posix_spawn below, so the tool runs with this process's own environment; the variable
// has to be declared by hand here.
extern char **environ;

namespace {

// Highest passing ratio of our time to the reference time: 0.7 s against 2.0 s gives 0.35 and just
// passes. The goal column of the printed row spells the number out separately, so the two must
// change together.
constexpr double kGoal = 0.35;

// Reads in 1 MiB pieces and drops the data; the point is to leave the file in the system's cache.
// A file that cannot be opened is passed over silently.
void ReadWhole(const QString &strPath)
{
    QFile file(strPath);
    if (file.open(QIODevice::ReadOnly))
        while (!file.read(1 << 20).isEmpty()) {
        }
}

// Records count every answer of the worker, pictures only usable images, so a gap between the two
// shows files that were answered without a thumbnail.
struct OursRun
{
    double dSeconds = 0;
    int nRecords = 0;
    int nPictures = 0;
};

OursRun RunOurs(const QStringList &lstFiles)
{
    OursRun run;
    GetThumbThread thread;
    QEventLoop loop;
    QObject ctx;
    // ctx lives on the calling thread, so signals emitted by the worker are queued and the lambda
    // runs inside loop.exec(). That is why the counters need no lock.
    QObject::connect(&thread, &GetThumbThread::Sig_UpdateThumbnail, &ctx,
                     [&](QString, QImage img, Item_FileInfo stInfo) {
                         ++run.nRecords;
                         if (!img.isNull() && !stInfo.Invalid)
                             ++run.nPictures;
                         // Counts records, not pictures: a file reported as invalid still brings
                         // the run closer to its end.
                         if (run.nRecords == lstFiles.size())
                             loop.quit();
                     });
    for (const QString &str : lstFiles)
        thread.AddFile(str, QString());
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);   // a hung worker ends the run, not the machine
    QElapsedTimer timer;
    timer.start();
    thread.start();
    loop.exec();
    // Taken before the thread object is destroyed, so its teardown is not timed. After a timeout
    // nRecords is below the number of files, which main reports.
    run.dSeconds = double(timer.nsecsElapsed()) / 1e9;
    return run;
}

// Runs one command to its end; true only for a normal exit with status 0. The first argument must
// be a path, as posix_spawn does not search PATH.
bool Spawn(const std::vector<std::string> &vecArgs)
{
    // posix_spawn wants writable char pointers, hence the copy. The strings must neither move nor
    // change once their pointers are collected.
    std::vector<std::string> vec = vecArgs;
    std::vector<char *> argv;
    for (std::string &s : vec)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams of the child go to /dev/null, which keeps its messages out of the result
    // table.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool bStarted = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!bStarted)
        return false;
    int nStatus = 0;
    return waitpid(pid, &nStatus, 0) == pid && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

struct RefRun
{
    double dSeconds = 0;
    int nPictures = 0;
};

// The time includes starting a process and writing a PNG for each file. A failed call costs time
// but adds no picture.
RefRun RunReference(const QStringList &lstFiles, const std::string &strTool, const QString &strOutDir)
{
    RefRun run;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < lstFiles.size(); ++i) {
        const std::string strOut = QFile::encodeName(QDir(strOutDir).filePath(QString("%1.png").arg(i))).toStdString();
        if (Spawn({strTool, "-i", QFile::encodeName(lstFiles[i]).toStdString(), "-o", strOut, "-s", "96", "-t", "0"}))
            ++run.nPictures;
    }
    run.dSeconds = double(timer.nsecsElapsed()) / 1e9;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <media folder> <ffmpegthumbnailer> [rounds]\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const std::string strTool = argv[2];
    // Text that is not a number reads as 0 and is raised to one round.
    const int nRounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
    QStringList lstFiles;
    for (const QString &str : dir.entryList(QDir::Files, QDir::Name))
        lstFiles << dir.filePath(str);
    if (lstFiles.isEmpty()) {
        std::fprintf(stderr, "bench_thumbnails: no files in %s\n", argv[1]);
        return 2;
    }
    QTemporaryDir outDir;
    for (const QString &str : lstFiles)
        ReadWhole(str);

    OursRun best;
    RefRun bestRef;
    for (int r = 0; r < nRounds; ++r) {
        const OursRun ours = RunOurs(lstFiles);
        const RefRun ref = RunReference(lstFiles, strTool, outDir.path());
        // The first round always fills both results; later ones replace them only when faster, and
        // the counts come from the same round as the time.
        if (r == 0 || ours.dSeconds < best.dSeconds)
            best = ours;
        if (r == 0 || ref.dSeconds < bestRef.dSeconds)
            bestRef = ref;
    }
    const int nFiles = int(lstFiles.size());
    if (best.nRecords != nFiles || best.nPictures != nFiles || bestRef.nPictures != nFiles)
        std::printf("bench_thumbnails: ours %d records, %d pictures; reference %d pictures, of %d files\n",
                    best.nRecords, best.nPictures, bestRef.nPictures, nFiles);
    // A ratio of 0 stands for "no usable measurement", which the pass test below rejects.
    const double dRatio = bestRef.dSeconds > 0 ? best.dSeconds / bestRef.dSeconds : 0;
    const bool bPass = dRatio > 0 && dRatio <= kGoal && best.nPictures == nFiles;
    const std::string strMetric = "thumbnails, " + std::to_string(nFiles) + " files 1080p H.264 (total)";
    char szOurs[64], szRef[64];
    std::snprintf(szOurs, sizeof szOurs, "%.2f s (%.0f ms/file)", best.dSeconds, 1000.0 * best.dSeconds / nFiles);
    std::snprintf(szRef, sizeof szRef, "%.2f s (%.0f ms/file)", bestRef.dSeconds, 1000.0 * bestRef.dSeconds / nFiles);
    std::printf("| %-44s | %-22s | %-22s | %6.3f | %-10s | %-4s |\n", strMetric.c_str(), szOurs, szRef, dRatio,
                "<= 0.35", bPass ? "ok" : "MISS");
    // A missed goal also returns 0; the verdict is only in the printed row.
    return 0;
}
