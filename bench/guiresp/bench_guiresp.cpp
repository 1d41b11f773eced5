// GUI responsiveness: the real main window (offscreen) with sixteen windows playing 1080p, driven
// through scripted actions, while a 10 ms timer on the GUI thread notes the largest gap between
// two of its ticks in each action. The reference is the same timer's largest gap while the sixteen
// windows only play, measured in the same run. Then sixteen windows after 20 seeks each: the peak
// resident memory against the decoded-picture budget shared by all ports.
//   bench_guiresp <1080p25 file, 50-frame groups> <work folder>
#include "app/CLumivueDlg.h"
#include "bench/guiresp/GuiTrace.h"
#include "config/CConfigParser.h"
#include "config/ConfigLocation.h"
#include "engine/playback/src/FrameCache.h"
#include "playback/CDlgShow.h"
#include "playback/CPlayWnd.h"
#include "playback/CVideoSurface.h"
#include "playlist/CPlaylist.h"
#include "tools/CFileMergeDlg.h"
#include "tools/CFormatConvertDlg.h"
#include "tools/CTrevaloSession.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kWindows = 16;
constexpr double kGoalMs = 50.0;

// CPU time of the calling thread (the GUI thread here), user and system.
double ThreadCpuMs()
{
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

double RssMiB()
{
    std::ifstream in("/proc/self/status");
    std::string strLine;
    while (std::getline(in, strLine))
        if (strLine.rfind("VmRSS:", 0) == 0)
            return std::stod(strLine.substr(6)) / 1024.0;
    return 0;
}

// The GUI thread's pulse: a 10 ms timer; the largest time between two ticks since the last Reset.
class CPulse : public QObject
{
public:
    CPulse()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 n = m_clock.nsecsElapsed();
            m_dMaxMs = std::max(m_dMaxMs, double(n - m_nLast) / 1e6);
            guitrace::Tick();
            m_nLast = n;
        });
        m_clock.start();
        m_timer.start();
    }
    void Reset()
    {
        m_nLast = m_clock.nsecsElapsed();
        m_dMaxMs = 0;
    }
    // The gap still open counts too: an action that blocks until now has not let the timer tick.
    double MaxMs() const { return std::max(m_dMaxMs, double(m_clock.nsecsElapsed() - m_nLast) / 1e6); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_nLast = 0;
    double m_dMaxMs = 0;
};

// Runs the event loop for nMs, or until fnDone says so (then for nSettleMs more). It sleeps
// while there is nothing to do, as the program's own event loop does (the pulse wakes it every
// 10 ms): a loop that never sleeps looks CPU-bound to the scheduler, which then lets the play
// threads run before it when the cores are busy.
void Spin(int nMs, const std::function<bool()> &fnDone = {}, int nSettleMs = 0)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < nMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (fnDone && fnDone()) {
            Spin(nSettleMs);
            return;
        }
    }
}

struct Result
{
    std::string strAction;
    double dMaxMs = 0;
};

void Row(const Result &r, double dRefMs)
{
    std::printf("| %-46s | %8.1f ms | %8.1f ms | %6.2f | <= %2.0f ms | %-4s |\n", r.strAction.c_str(), r.dMaxMs, dRefMs,
                r.dMaxMs / dRefMs, kGoalMs, r.dMaxMs <= kGoalMs ? "ok" : "MISS");
    std::fflush(stdout);
}

bool AllShowing(CDlgShow *pGrid)
{
    for (int i = 0; i < kWindows; ++i) {
        CPlayWnd *pWnd = pGrid->GetPlayWnd(i);
        if (!pWnd || pWnd->GetPlayState() != PLAY_STATE_PLAYING || pWnd->GetDisplayWnd()->PostedCount() < 2)
            return false;
    }
    return true;
}

// Every window has rejoined the synchronous group and plays.
bool AllInSyncGroup(CDlgShow *pGrid)
{
    if (!pGrid->IsSyncPlay())
        return false;
    for (int i = 0; i < kWindows; ++i) {
        CPlayWnd *pWnd = pGrid->GetPlayWnd(i);
        if (!pWnd || !pWnd->IsSyncGroup() || pWnd->GetPlayState() != PLAY_STATE_PLAYING)
            return false;
    }
    return true;
}

void ClickNotice(CPlayWnd *pWnd)
{
    const QPoint pt = pWnd->GetDisplayWnd()->geometry().topLeft() + QPoint(6, 4);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pt), pWnd->mapToGlobal(QPointF(pt)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pWnd, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pt), pWnd->mapToGlobal(QPointF(pt)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pWnd, &release);
}

} // namespace

int main(int argc, char **argv)
{
    guitrace::CTraceApp app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <1080p25 file> <work folder>\n", argv[0]);
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);
    const QString strFile = QString::fromLocal8Bit(argv[1]);
    const QDir work(QString::fromLocal8Bit(argv[2]));
    work.mkpath(QStringLiteral("shots"));
    // Sixteen names for the one file: the playlist holds a path once.
    QStringList lstFiles;
    for (int i = 0; i < kWindows; ++i) {
        const QString strLink = work.filePath(QStringLiteral("cam%1.mp4").arg(i + 1, 2, 10, QLatin1Char('0')));
        QFile::remove(strLink);
        if (!QFile::link(QFileInfo(strFile).absoluteFilePath(), strLink) && !QFile::copy(strFile, strLink))
            return 3;
        lstFiles << strLink;
    }
    CONFIG_INFO stInfo;
    SetDefaultConfigInfo(&stInfo);
    stInfo.CapPicFolder = work.filePath(QStringLiteral("shots"));
    const QString strConfig = work.filePath(QStringLiteral("PlayerConfig.xml"));
    QFile::remove(strConfig);
    if (!CConfigParser().SaveConfigFile(strConfig, &stInfo))
        return 4;
    // A stream server that never answers: it listens, the kernel completes the connection, and
    // nothing is ever read or written.
    const int fdSilent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nAddrLen = sizeof addr;
    if (fdSilent < 0 || ::bind(fdSilent, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::listen(fdSilent, 16) != 0 || ::getsockname(fdSilent, reinterpret_cast<sockaddr *>(&addr), &nAddrLen) != 0)
        return 5;
    const int nSilentPort = ntohs(addr.sin_port);

    CLumivueDlg dlg;
    dlg.SetConfigPath(strConfig);
    if (!dlg.Init())
        return 6;
    dlg.resize(1600, 1000);
    dlg.show();
    CDlgShow *pGrid = dlg.DlgShow();
    CPulse pulse;
    std::vector<Result> vecResults;
    auto measure = [&](const char *szAction, const std::function<void()> &fnAction, int nSpinMs,
                       const std::function<bool()> &fnDone = {}) {
        pulse.Reset();
        fnAction();
        Spin(nSpinMs, fnDone, 300);
        vecResults.push_back({szAction, pulse.MaxMs()});
        std::fprintf(stderr, "  %s: %.1f ms\n", szAction, vecResults.back().dMaxMs);
    };

    measure("layout of 16 windows", [&] { dlg.On_ChangePlayWndNum(16); }, 1000);
    measure("open and play 16 files", [&] { dlg.OpenFileList(lstFiles); }, 60000,
            std::function<bool()>([&] { return AllShowing(pGrid); }));
    // The reference: sixteen windows playing, nothing asked of them.
    pulse.Reset();
    const double dIdleCpu0 = ThreadCpuMs();
    Spin(3000);
    const double dIdleMs = pulse.MaxMs();
    const double dIdleCpuPerRound = (ThreadCpuMs() - dIdleCpu0) / 3000.0 * 400.0;
    std::fprintf(stderr, "  idle, 16 playing: %.1f ms\n", dIdleMs);

    std::mt19937 rng(77);
    std::uniform_int_distribution<int> sec(1, 18);
    measure("seek while playing (16 windows, 3 times)", [&] {
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < kWindows; ++i)
                pGrid->SetWndTimePos(i, sec(rng));
    }, 3000);
    measure("reverse play, then stop (4 windows)", [&] {
        for (int i = 0; i < 4; ++i) {
            dlg.On_ChangeSelectWnd(i);
            dlg.On_ReversePlay();
        }
    }, 800);
    vecResults.back().dMaxMs = std::max(vecResults.back().dMaxMs, [&] {
        pulse.Reset();
        for (int i = 0; i < 4; ++i) {
            dlg.On_ChangeSelectWnd(i);
            dlg.On_Stop();
        }
        Spin(1000);
        return pulse.MaxMs();
    }());
    measure("play again (4 windows)", [&] {
        for (int i = 0; i < 4; ++i)
            pGrid->Play(i);
    }, 2000);
    measure("stop during a seek (16 windows)", [&] {
        for (int i = 0; i < kWindows; ++i) {
            pGrid->SetWndTimePos(i, sec(rng));
            pGrid->Stop(i);
        }
    }, 1500);
    measure("play again (16 windows)", [&] {
        for (int i = 0; i < kWindows; ++i)
            pGrid->Play(i);
    }, 30000, std::function<bool()>([&] { return AllShowing(pGrid); }));
    CPlayWnd *pSel = pGrid->GetPlayWnd(0);
    measure("snapshot", [&] {
        dlg.On_ChangeSelectWnd(0);
        dlg.On_CapPic();
    }, 3000, std::function<bool()>([&] { return !pSel->GetCapFilePath().isEmpty(); }));
    measure("click on the snapshot notice", [&] { ClickNotice(pSel); }, 3500);
    // Synchronous play of the sixteen names: the recordings' time is the one file's modification
    // time, so all sixteen overlap whole. The start analyses every file and reopens every window.
    for (int i = 0; i < kWindows; ++i)
        pGrid->Play(i);
    Spin(30000, [&] { return AllShowing(pGrid); });
    guitrace::Begin();
    measure("start synchronous play (16 windows)", [&] { dlg.On_SyncPlay(); }, 30000,
            std::function<bool()>([&] { return AllInSyncGroup(pGrid); }));
    guitrace::End();
    if (!AllInSyncGroup(pGrid))
        std::fprintf(stderr, "  synchronous play did not start\n");
    measure("seek in synchronous play (3 times)", [&] {
        for (int k = 0; k < 3; ++k) {
            double dPos = 0;
            KESTRA_SYSTEM_TIME stPos{};
            if (pGrid->GetSyncPlayPrecent(&dPos, &stPos))
                dlg.On_SyncPlayLocate(dPos + (k == 1 ? -4.0 : 6.0) / 86399.0, stPos);
            Spin(700);
        }
    }, 1000);
    measure("stop synchronous play", [&] { dlg.On_SyncPlay(); }, 1500);
    for (int n : {1, 4, 9, 16}) {
        const std::string strName = "layout of " + std::to_string(n) + (n == 1 ? " window" : " windows");
        measure(strName.c_str(), [&] { dlg.On_ChangePlayWndNum(n); }, 1500);
    }
    measure("open a stream URL whose server never answers", [&] {
        OpenInfo stOpen;
        stOpen.MediaType = MEDIA_TYPE_STREAM;
        stOpen.FilePath = QStringLiteral("rtsp://127.0.0.1:%1/never").arg(nSilentPort);
        stOpen.TransmitMode = TRANSMIT_MODE_TCP;
        dlg.OpenFileInWnd(15, &stOpen);
    }, 8000);
    // A playlist entry opened before the thumbnail worker has looked at it: its file is analysed
    // for encryption on a worker first, then it opens in the window selected at the request.
    const QString strUnchecked = work.filePath(QStringLiteral("cam17.mp4"));
    QFile::remove(strUnchecked);
    if (!QFile::link(QFileInfo(strFile).absoluteFilePath(), strUnchecked) && !QFile::copy(strFile, strUnchecked))
        return 3;
    measure("open a not yet checked playlist entry", [&] {
        dlg.On_ChangeSelectWnd(5);
        OpenInfo stAdd;
        stAdd.FilePath = strUnchecked;
        dlg.Playlist()->AddFileItem(&stAdd);
        OpenInfo stEntry;
        if (dlg.Playlist()->GetItemInfo(dlg.Playlist()->IndexOfFile(strUnchecked), &stEntry))
            dlg.On_OpenFileInSelWnd(stEntry);
    }, 5000, std::function<bool()>([&] {
        return !dlg.IsEntryCheckPending() && !pGrid->IsFileOpening(5) && pGrid->GetFilePath(5) == strUnchecked;
    }));
    guitrace::Begin();
    measure("close all (clear the playlist)", [&] { dlg.On_ClearPlaylist(); }, 2000);
    guitrace::End();

    // The file tools over the main window: 100 files listed in the merge and the conversion
    // dialogs (the playlist's import at the merge's limit), and a running conversion of the 1080p
    // file stopped (the calls the conversion dialog's Stop makes).
    QStringList lstHundred;
    for (int i = 0; i < 100; ++i) {
        const QString strLink = work.filePath(QStringLiteral("list%1.mp4").arg(i + 1, 3, 10, QLatin1Char('0')));
        QFile::remove(strLink);
        if (QFile::link(QFileInfo(strFile).absoluteFilePath(), strLink))
            lstHundred << strLink;
    }
    {
        CFileMergeDlg merge(&dlg);
        merge.Init();
        merge.show();
        measure("merge dialog: add 100 files", [&] { merge.AddFiles(lstHundred); }, 60000,
                std::function<bool()>([&] { return !merge.IsMeasuring(); }));
    }
    {
        CFormatConvertDlg convert(&dlg);
        convert.Init();
        convert.show();
        measure("conversion dialog: add 100 files", [&] { convert.AddFiles(lstHundred); }, 60000,
                std::function<bool()>([&] { return !convert.IsMeasuring(); }));
    }
    {
        CTrevaloSession session;
        const QByteArray baDst = QFile::encodeName(work.filePath(QStringLiteral("converted.avi")));
        if (session.Start(QFile::encodeName(strFile).constData(), baDst.constData())) {
            Spin(1000);
            bool bStopped = false;
            measure("conversion: stop a running file", [&] { session.StopInBackground(&dlg, [&] { bStopped = true; }); },
                    10000, std::function<bool()>([&] { return bStopped; }));
        }
    }

    // Memory: sixteen windows (half playing, half paused) seek 20 times each.
    double dPeak = 0;
    const double dRss0 = RssMiB();
    dlg.OpenFileList(lstFiles);
    Spin(60000, [&] { return AllShowing(pGrid); });
    for (int i = 1; i < kWindows; i += 2)
        if (CPlayWnd *pWnd = pGrid->GetPlayWnd(i))
            pWnd->Pause();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { dPeak = std::max(dPeak, RssMiB()); });
    sampler.start(20);
    pulse.Reset();
    // What one seek costs the GUI thread itself (the call, not what its pictures cost later).
    std::vector<double> vecSeekMs;
    QElapsedTimer tRounds;
    tRounds.start();
    const double dSeekCpu0 = ThreadCpuMs();
    for (int s = 0; s < 20; ++s) {
        for (int i = 0; i < kWindows; ++i) {
            QElapsedTimer tSeek;
            tSeek.start();
            pGrid->SetWndTimePos(i, sec(rng));
            vecSeekMs.push_back(double(tSeek.nsecsElapsed()) / 1e6);
        }
        Spin(400);
    }
    const double dSeekCpuPerRound = (ThreadCpuMs() - dSeekCpu0) / double(tRounds.elapsed()) * 400.0;
    Spin(500);
    vecResults.push_back({"20 seeks of 16 windows, 400 ms apart", pulse.MaxMs()});
    std::sort(vecSeekMs.begin(), vecSeekMs.end());
    const double dSeekMedianMs = vecSeekMs[vecSeekMs.size() / 2];
    const double dSeekMaxMs = vecSeekMs.back();
    sampler.stop();
    const double dBudgetMiB = double(kestra::framebudget::Budget()) / 1048576.0;
    const double dCacheMiB = double(kestra::framebudget::PeakInUse()) / 1048576.0;

    std::printf("| %-46s | %-11s | %-11s | %6s | %-8s | %-4s |\n", "action (largest gap of a 10 ms GUI timer)", "ours",
                "idle 16", "ratio", "goal", "");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(13, '-').c_str(),
                std::string(13, '-').c_str(), std::string(8, '-').c_str(), std::string(10, '-').c_str(),
                std::string(6, '-').c_str());
    for (const Result &r : vecResults)
        Row(r, dIdleMs);
    std::printf("| %-46s | %8.2f ms | %8.2f ms | %6.2f | report   | ok   |\n", "   one seek call, slowest / median of 320",
                dSeekMaxMs, dSeekMedianMs, dSeekMaxMs / std::max(dSeekMedianMs, 1e-3));
    std::printf("| %-46s | %8.2f ms | %8.2f ms | %6.2f | report   | ok   |\n", "   GUI thread CPU per 400 ms, seeks / idle 16",
                dSeekCpuPerRound, dIdleCpuPerRound, dSeekCpuPerRound / std::max(dIdleCpuPerRound, 1e-3));
    std::printf("| %-46s | %7.0f MiB | %7.0f MiB | %6.3f | <= 1.00   | %-4s |\n", "16 x 20 seeks: decoded pictures kept",
                dCacheMiB, dBudgetMiB, dCacheMiB / dBudgetMiB, dCacheMiB <= dBudgetMiB ? "ok" : "MISS");
    std::printf("| %-46s | %7.0f MiB | %7.0f MiB | %6.3f | report   | ok   |\n", "   peak resident memory above the start",
                dPeak - dRss0, dBudgetMiB, (dPeak - dRss0) / dBudgetMiB);
    std::fflush(stdout);
    dlg.On_ClearPlaylist();
    dlg.UnInit();
    ::close(fdSilent);
    return 0;
}
