// Snapshots and continuous capture over the real engine: the files are decoded and the frame index
// drawn in them must be the frame shown; capture by frames and by time with its maximum count, the
// ring and the worker's queue, names that never overwrite, and the failures (unwritable folder, a
// full disk, a write cut short) that must give their notice and leave the window usable.
#include "tests/playback/PlayWndTestUtil.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>

#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace playwndtest;

namespace {

quint64 g_nFakeFree = 0;
std::atomic<int> g_nFreeAsked{0};
bool FakeFree(QString, quint64 *pnFree)
{
    ++g_nFreeAsked;
    *pnFree = g_nFakeFree;
    return true;
}
bool FailingFree(QString, quint64 *)
{
    return false;
}

// Frame indexes of the pictures in a folder, in the order of their names (the capture order).
QList<int> IndexesIn(const QString &strDir)
{
    QList<int> lst;
    const QStringList lstNames = QDir(strDir).entryList(QDir::Files, QDir::Name);
    for (const QString &strName : lstNames)
        lst.append(fixture::ReadFrameIndex(QImage(QDir(strDir).filePath(strName))));
    return lst;
}

// The display callback's record of a packed YV12 frame at pBuf.
DisplayFrameInfo Yv12Info(char *pBuf, int nWidth, int nHeight)
{
    DisplayFrameInfo st{};
    st.pBuf = pBuf;
    st.nBufLen = nWidth * nHeight * 3 / 2;
    st.nWidth = nWidth;
    st.nHeight = nHeight;
    st.nType = KESTRA_T_YV12;
    return st;
}

int FilesIn(const QString &strDir)
{
    return int(QDir(strDir).entryList(QDir::Files).size());
}

// Takes the folders the program asks the desktop to open, instead of opening them.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> m_lstOpened;
public slots:
    void Open(const QUrl &url) { m_lstOpened << url; }
};

} // namespace

class tst_PlayWndCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void Snapshot_data();
    void Snapshot();
    void SnapshotSizeFollowsTheFile();
    void SnapshotFailures_data();
    void SnapshotFailures();
    void SnapshotWriteCutShort();
    void NoticeClick_data();
    void NoticeClick();
    void NamesNeverOverwrite();
    void ConCapByFrames();
    void ConCapByTime();
    void ConCapRefusals();
    void ConCapUnwritableFolder();
    void ConCapDiskFull();
    void RingRegionsAndQueueBound();
    void StopWritesEveryQueuedPicture();
    void FreeSpaceAskedOncePerSecond();
    void ConCapQueuedAtStopAreWritten();

private:
    bool OpenPaused(CPlayWnd &wnd, const QString &strPath, int nFrame);

    QTemporaryDir m_dir;
    QString m_strClip;   // 320x240, 75 frames
    QString m_strD1;     // 704x576, 10 frames
    int m_nDirs = 0;
    QString NewDir() { return m_dir.filePath(QString("out%1").arg(++m_nDirs)); }
};

void tst_PlayWndCapture::initTestCase()
{
    // The folder of a snapshot opens through the desktop's URL handler, which the notice test
    // takes over; no file manager on the session bus may answer first.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY(m_dir.isValid());
    m_strClip = MakeFixture(m_dir, "clip.mp4", Spec(75));
    QVERIFY(!m_strClip.isEmpty());
    m_strD1 = MakeFixture(m_dir, "d1.mp4", Spec(10, 704, 576, 5));
    QVERIFY(!m_strD1.isEmpty());
}

void tst_PlayWndCapture::cleanup()
{
    CPlayWnd::SetDiskFreeSpaceFn(nullptr);
}

bool tst_PlayWndCapture::OpenPaused(CPlayWnd &wnd, const QString &strPath, int nFrame)
{
    OpenInfo info;
    info.MediaType = MEDIA_TYPE_FILE;
    info.FilePath = strPath;
    if (!wnd.Open(&info) || !wnd.PlayNotSync(false) || !wnd.Pause())
        return false;
    // Once another frame's picture is posted, every display of the short play is over: the only
    // display still to come is that of the last seek, and it comes before its picture.
    const int nOther = nFrame == 5 ? 6 : 5;
    if (!wnd.SetFramePos(nOther) || !testwait::For([&] { return ShownIndex(wnd) == nOther; }, 5000))
        return false;
    const quint64 nBefore = wnd.GetDisplayWnd()->PostedCount();
    return wnd.SetFramePos(nFrame) && testwait::For([&] {
               return wnd.GetDisplayWnd()->PostedCount() > nBefore && ShownIndex(wnd) == nFrame;
           }, 5000);
}

// Frame index of the picture the library holds as shown (what a snapshot takes), -1 when none.
int EngineShownIndex(const CPlayWnd &wnd)
{
    QByteArray ba(1 << 20, '\0');
    unsigned nSize = 0;
    if (Kestra_GetBMP(wnd.GetPort(), reinterpret_cast<unsigned char *>(ba.data()), unsigned(ba.size()), &nSize) == 0)
        return -1;
    return fixture::ReadFrameIndex(QImage::fromData(ba.left(int(nSize)), "BMP"));
}

// A step or seek while paused, waited for until its picture is posted and the library holds the
// frame it moved to. The notices drawn over the posted picture's top may hide the frame index, so
// the count of pictures is waited for there; a repaint for a notice is posted too, which is why the
// library's own picture is asked as well.
template <typename F>
bool ShowNext(CPlayWnd &wnd, F &&fnAction)
{
    const quint64 nBefore = wnd.GetDisplayWnd()->PostedCount();
    return fnAction() && testwait::For([&] {
               return wnd.GetDisplayWnd()->PostedCount() > nBefore && EngineShownIndex(wnd) == wnd.GetCurrentFrameNum();
           }, 5000);
}

// A snapshot is taken and written on its worker: CapturePic says it is under way (1) and the
// result (CapPic's code) comes with Sig_CapPicFinished, the notice with it. -1: refused or no result.
int Snap(CPlayWnd &wnd, int nPicType, const QString &strDir)
{
    QSignalSpy spy(&wnd, &CPlayWnd::Sig_CapPicFinished);
    if (wnd.CapturePic(nPicType, strDir) != 1 || !spy.wait(testwait::Ms(15000)))
        return -1;
    return spy.first().at(1).toInt();
}

void tst_PlayWndCapture::Snapshot_data()
{
    QTest::addColumn<int>("nPicType");
    QTest::addColumn<QString>("strExt");
    QTest::newRow("BMP") << 0 << "bmp";
    QTest::newRow("JPEG") << 1 << "jpeg";
}

void tst_PlayWndCapture::Snapshot()
{
    QFETCH(int, nPicType);
    QFETCH(QString, strExt);
    auto pWnd = MakeWnd();
    const QString strDir = NewDir() + "/a/b";   // made with its parents
    QCOMPARE(pWnd->CapturePic(nPicType, strDir), 0);   // nothing shown: refused at once
    QVERIFY(OpenPaused(*pWnd, m_strClip, 40));
    QCOMPARE(Snap(*pWnd, nPicType, strDir), 1);
    const QString strPath = pWnd->GetCapFilePath();
    QCOMPARE(pWnd->GetInfoText(), "Capture succeeded. : " + strPath);
    QCOMPARE(QFileInfo(strPath).absolutePath(), QDir(strDir).absolutePath());
    QVERIFY2(QRegularExpression("^picture\\d{8}_\\d{9}(_\\d+)?\\." + strExt + "$").match(QFileInfo(strPath).fileName()).hasMatch(),
             qPrintable(strPath));
    const QImage img(strPath);
    QCOMPARE(img.size(), QSize(320, 240));
    QCOMPARE(fixture::ReadFrameIndex(img), 40);
    // A second one while playing: its own file, of the frame then shown.
    QVERIFY(ShowNext(*pWnd, [&] { return pWnd->FrameForward(); }));
    QCOMPARE(Snap(*pWnd, nPicType, strDir), 1);
    QVERIFY(pWnd->GetCapFilePath() != strPath);
    QCOMPARE(fixture::ReadFrameIndex(QImage(pWnd->GetCapFilePath())), 41);
    QCOMPARE(FilesIn(strDir), 2);
    // The notice goes after three seconds, taking the clickable path with it.
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->GetInfoText().isEmpty() && pWnd->GetCapFilePath().isEmpty(), 15000);
}

void tst_PlayWndCapture::SnapshotSizeFollowsTheFile()
{
    auto pWnd = MakeWnd();
    const QString strDir = NewDir();
    QVERIFY(OpenPaused(*pWnd, m_strClip, 5));
    QCOMPARE(Snap(*pWnd, 0, strDir), 1);
    // A larger picture in the same window: its BMP does not fit the first file's buffer.
    QVERIFY(OpenPaused(*pWnd, m_strD1, 7));
    QCOMPARE(Snap(*pWnd, 0, strDir), 1);
    const QImage img(pWnd->GetCapFilePath());
    QCOMPARE(img.size(), QSize(704, 576));
    QCOMPARE(fixture::ReadFrameIndex(img), 7);
}

void tst_PlayWndCapture::NoticeClick_data()
{
    QTest::addColumn<int>("nWndHeight");   // 400: the 4:3 picture lies 80 px below the window's top
    QTest::addColumn<int>("nY");           // from the picture's top
    QTest::addColumn<bool>("bSpeed");      // the speed text replaced the capture notice
    QTest::addColumn<bool>("bOpens");
    QTest::newRow("on the notice") << 400 << 12 << false << true;
    QTest::newRow("in the bar above the picture") << 400 << -60 << false << false;
    QTest::newRow("low on the picture, below the notice") << 400 << 220 << false << false;
    QTest::newRow("on the notice, no bar") << 240 << 12 << false << true;
    QTest::newRow("on the speed text after a snapshot") << 240 << 12 << true << false;
}

// The capture notice opens its picture's folder where it is drawn: on the picture, which the
// aspect ratio may place below a black bar.
void tst_PlayWndCapture::NoticeClick()
{
    QFETCH(int, nWndHeight);
    QFETCH(int, nY);
    QFETCH(bool, bSpeed);
    QFETCH(bool, bOpens);
    auto pWnd = MakeWnd(0, 320, nWndHeight);
    QVERIFY(OpenPaused(*pWnd, m_strClip, 30));
    QVERIFY(pWnd->SetDisplayRatio(1));
    const QRect rcPicture = pWnd->GetDisplayWnd()->geometry();
    QCOMPARE(rcPicture.top(), (nWndHeight + 1 - 240) / 2);
    const QString strDir = NewDir();
    quint64 nBefore = pWnd->GetDisplayWnd()->PostedCount();
    QCOMPARE(Snap(*pWnd, 1, strDir), 1);
    if (bSpeed) {
        nBefore = pWnd->GetDisplayWnd()->PostedCount();
        QVERIFY(pWnd->Fast());
        QCOMPARE(pWnd->GetInfoText(), QStringLiteral("Speed * 2"));
    }
    // The text's height is known once it was drawn on a picture.
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->GetDisplayWnd()->PostedCount() > nBefore, 15000);
    UrlCatcher catcher;
    QTest::mouseClick(pWnd.get(), Qt::LeftButton, {}, QPoint(40, rcPicture.top() + nY));
    if (bOpens) {
        QCOMPARE(catcher.m_lstOpened.size(), 1);
        QCOMPARE(QDir(catcher.m_lstOpened.first().toLocalFile()).absolutePath(), QDir(strDir).absolutePath());
    } else {
        QCOMPARE(catcher.m_lstOpened.size(), 0);
    }
}

void tst_PlayWndCapture::SnapshotFailures_data()
{
    QTest::addColumn<QString>("strCase");
    QTest::addColumn<int>("nResult");
    QTest::addColumn<QString>("strText");
    QTest::newRow("folder under a file") << "unwritable" << 3 << "Failed to write the file.";
    QTest::newRow("free space not above the buffer") << "full" << 2 << "No enough space.";
    QTest::newRow("free space unknown") << "unknown" << 0 << "Capture failed.";
}

void tst_PlayWndCapture::SnapshotFailures()
{
    QFETCH(QString, strCase);
    QFETCH(int, nResult);
    QFETCH(QString, strText);
    auto pWnd = MakeWnd();
    QVERIFY(OpenPaused(*pWnd, m_strClip, 12));
    QString strDir = NewDir();
    if (strCase == "unwritable") {
        QFile file(m_dir.filePath("plainfile"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        strDir = file.fileName() + "/shots";
    } else if (strCase == "full") {
        g_nFakeFree = 320 * 240 * 5;   // exactly the buffer: not above it
        CPlayWnd::SetDiskFreeSpaceFn(&FakeFree);
    } else {
        CPlayWnd::SetDiskFreeSpaceFn(&FailingFree);
    }
    QCOMPARE(Snap(*pWnd, 1, strDir), nResult);
    QCOMPARE(pWnd->GetInfoText(), strText);
    QVERIFY(pWnd->GetCapFilePath().isEmpty());
    QCOMPARE(FilesIn(strDir), 0);
    // The window goes on: it steps, and a snapshot into a good folder works.
    CPlayWnd::SetDiskFreeSpaceFn(nullptr);
    QVERIFY(ShowNext(*pWnd, [&] { return pWnd->FrameForward(); }));
    QCOMPARE(Snap(*pWnd, 1, NewDir()), 1);
    QCOMPARE(fixture::ReadFrameIndex(QImage(pWnd->GetCapFilePath())), 13);
}

void tst_PlayWndCapture::SnapshotWriteCutShort()
{
    auto pWnd = MakeWnd();
    QVERIFY(OpenPaused(*pWnd, m_strClip, 3));
    const QString strDir = NewDir();
    QVERIFY(QDir().mkpath(strDir));
    // A file size limit stands for a disk that fills up during the write.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit stOld{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &stOld), 0);
    rlimit stSmall = stOld;
    stSmall.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &stSmall), 0);
    const int nResult = Snap(*pWnd, 0, strDir);   // a 320x240 BMP is about 230 KB; written on the worker
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &stOld), 0);
    QCOMPARE(nResult, 3);
    QCOMPARE(pWnd->GetInfoText(), QString("Failed to write the file."));
    QCOMPARE(FilesIn(strDir), 0);   // no cut picture left behind
}

void tst_PlayWndCapture::NamesNeverOverwrite()
{
    const QString strDir = NewDir();
    QVERIFY(QDir().mkpath(strDir));
    QFile existing(QDir(strDir).filePath("picture20240101_000000000.jpeg"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("earlier");
    existing.close();
    const QString strFirst = ReserveCaptureFile(strDir, "picture20240101_000000000", ".jpeg");
    const QString strSecond = ReserveCaptureFile(strDir, "picture20240101_000000000", ".jpeg");
    QCOMPARE(QFileInfo(strFirst).fileName(), QString("picture20240101_000000000_1.jpeg"));
    QCOMPARE(QFileInfo(strSecond).fileName(), QString("picture20240101_000000000_2.jpeg"));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("earlier"));
    QVERIFY(ReserveCaptureFile(existing.fileName() + "/x", "picture", ".bmp").isEmpty());
}

void tst_PlayWndCapture::ConCapByFrames()
{
    CConCapThread thread;
    thread.start();
    auto pWnd = MakeWnd(4);
    pWnd->SetConCapThread(&thread);
    QVERIFY(OpenPaused(*pWnd, m_strClip, 0));
    const QString strDir = NewDir();
    QVERIFY(QDir().mkpath(strDir));
    QSignalSpy spyStatus(pWnd.get(), &CPlayWnd::Sig_UpdateCtrlStatus);
    QCOMPARE(pWnd->SetConCap(true, 1, 3, 5, strDir, 1), 1);
    QVERIFY(pWnd->IsConCapturing());
    QCOMPARE(pWnd->GetInfoText(), QString("Continuous capturing,please note the disk space!"));
    // Sixteen steps show frames 1 to 16: the first is taken, then every third, five in all.
    for (int n = 1; n <= 16; ++n)
        QVERIFY(ShowNext(*pWnd, [&] { return pWnd->FrameForward(); }));
    QTRY_VERIFY_WITH_TIMEOUT(!pWnd->IsConCapturing(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetInfoText(), QString("Continuous shooting completed."), 15000);
    QVERIFY(spyStatus.count() >= 1);
    QTRY_COMPARE_WITH_TIMEOUT(thread.QueuedCount(), 0, 10000);
    QCOMPARE(IndexesIn(strDir), QList<int>({1, 4, 7, 10, 13}));
    thread.Stop();
    QVERIFY(thread.wait(testwait::Ms(5000)));
}

void tst_PlayWndCapture::ConCapByTime()
{
    CConCapThread thread;
    thread.start();
    auto pWnd = MakeWnd(6);
    pWnd->SetConCapThread(&thread);
    QVERIFY(OpenPaused(*pWnd, m_strClip, 0));
    const QString strDir = NewDir();
    QVERIFY(QDir().mkpath(strDir));
    QCOMPARE(pWnd->SetConCap(true, 0, 1, 3, strDir, 0), 1);
    // 25 fps: a frame is taken when a second of stream time or more lies between it and the last
    // one taken, either way.
    for (int n : {5, 20, 25, 30, 49, 50, 60, 74, 10, 40})
        QVERIFY(ShowNext(*pWnd, [&] { return pWnd->SetFramePos(n); }));
    QTRY_VERIFY_WITH_TIMEOUT(!pWnd->IsConCapturing(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(thread.QueuedCount(), 0, 10000);
    QCOMPARE(IndexesIn(strDir), QList<int>({25, 50, 10}));
    thread.Stop();
    QVERIFY(thread.wait(testwait::Ms(5000)));
}

void tst_PlayWndCapture::ConCapRefusals()
{
    CConCapThread thread;
    auto pWnd = MakeWnd();
    pWnd->SetConCapThread(&thread);
    const QString strDir = NewDir();
    QCOMPARE(pWnd->SetConCap(true, 0, 1, 5, strDir, 1), 0);   // nothing shown
    QVERIFY(OpenPaused(*pWnd, m_strClip, 2));
    QCOMPARE(pWnd->SetConCap(true, 2, 1, 5, strDir, 1), 0);
    QCOMPARE(pWnd->SetConCap(true, 0, 1, 5, strDir, 2), 0);
    QCOMPARE(pWnd->SetConCap(true, 0, -1, 5, strDir, 1), 0);
    QCOMPARE(pWnd->SetConCap(true, 0, 1, 0, strDir, 1), 0);
    QCOMPARE(pWnd->SetConCap(true, 0, 1, 5, QString(), 1), 0);
    QVERIFY(!pWnd->IsConCapturing());
    QCOMPARE(pWnd->SetConCap(true, 0, 1, 5, strDir, 1), 1);
    QVERIFY(pWnd->IsConCapturing());
    QCOMPARE(pWnd->SetConCap(false, 0, 1, 5, strDir, 1), 1);
    QVERIFY(!pWnd->IsConCapturing());
    QCOMPARE(pWnd->GetInfoText(), QString("Continuous shooting completed."));
    // Stop ends a capture too.
    QCOMPARE(pWnd->SetConCap(true, 0, 1, 5, strDir, 1), 1);
    QVERIFY(pWnd->Stop());
    QVERIFY(!pWnd->IsConCapturing());
}

void tst_PlayWndCapture::ConCapUnwritableFolder()
{
    CConCapThread thread;
    thread.start();
    auto pWnd = MakeWnd(7);
    pWnd->SetConCapThread(&thread);
    // What the grid does with the worker's failure.
    connect(&thread, &CConCapThread::Sig_ConCapPicFail, pWnd.get(), [&](int nIndex) {
        QCOMPARE(nIndex, 7);
        pWnd->ConCapPicFail();
    });
    QVERIFY(OpenPaused(*pWnd, m_strClip, 0));
    QFile file(m_dir.filePath("plainfile2"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QString strDir = file.fileName() + "/caps";
    QCOMPARE(pWnd->SetConCap(true, 1, 1, 50, strDir, 1), 1);
    QSignalSpy spyStatus(pWnd.get(), &CPlayWnd::Sig_UpdateCtrlStatus);
    for (int n = 1; n <= 3; ++n)
        QVERIFY(ShowNext(*pWnd, [&] { return pWnd->FrameForward(); }));
    QTRY_VERIFY_WITH_TIMEOUT(!pWnd->IsConCapturing(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetInfoText(), QString("Capture failed."), 15000);
    QVERIFY(spyStatus.count() >= 1);
    QTRY_COMPARE_WITH_TIMEOUT(thread.QueuedCount(), 0, 15000);   // the window's other frames dropped
    QVERIFY(!QFileInfo::exists(strDir));
    QVERIFY(ShowNext(*pWnd, [&] { return pWnd->FrameForward(); }));   // still usable
    QCOMPARE(pWnd->GetCurrentFrameNum(), 4);
    thread.Stop();
    QVERIFY(thread.wait(testwait::Ms(5000)));
}

void tst_PlayWndCapture::ConCapDiskFull()
{
    CConCapThread thread;
    auto pWnd = MakeWnd();
    pWnd->SetConCapThread(&thread);
    QVERIFY(OpenPaused(*pWnd, m_strClip, 0));
    const QString strDir = NewDir();
    QCOMPARE(pWnd->SetConCap(true, 1, 1, 50, strDir, 0), 1);
    g_nFakeFree = 320 * 240 * 4;   // not above one frame's four bytes a pixel
    CPlayWnd::SetDiskFreeSpaceFn(&FakeFree);
    QVERIFY(pWnd->FrameForward());
    QTRY_VERIFY_WITH_TIMEOUT(!pWnd->IsConCapturing(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetInfoText(), QString("No enough space."), 15000);
    QCOMPARE(thread.QueuedCount(), 0);
}

void tst_PlayWndCapture::RingRegionsAndQueueBound()
{
    // A D1 window's ring: 15 frames are under 10 MiB, so the ring has 10 MiB and the write
    // offset runs through 17 frame positions; with nothing written yet, the 18th frame finds
    // its region still queued and is skipped.
    CConCapThread thread;   // not started: nothing is written, every node stays queued
    auto pWnd = MakeWnd();
    pWnd->SetConCapThread(&thread);
    QVERIFY(OpenPaused(*pWnd, m_strD1, 0));
    QCOMPARE(pWnd->SetConCap(true, 1, 0, 100, NewDir(), 1), 1);
    std::vector<uint8_t> vecFrame = fixture::MakeFrameYV12(3, 704, 576);
    DisplayFrameInfo st = Yv12Info(reinterpret_cast<char *>(vecFrame.data()), 704, 576);
    for (int i = 0; i < 17; ++i) {
        st.nStamp = i * 40;
        QVERIFY2(pWnd->PostConCapData(&st), qPrintable(QString::number(i)));
    }
    QCOMPARE(thread.QueuedCount(), 17);
    QVERIFY(!pWnd->PostConCapData(&st));
    QCOMPARE(thread.QueuedCount(), 17);
    DisplayFrameInfo stBad = st;
    stBad.nBufLen -= 1;   // not w*h*3/2
    QVERIFY(!pWnd->PostConCapData(&stBad));
    // Purging the window frees its regions: capture goes on from the ring's start.
    QVERIFY(thread.DelNodeByWndIndex(0));
    QCOMPARE(thread.QueuedCount(), 0);
    QVERIFY(pWnd->PostConCapData(&st));

    // The worker's queue is bounded: past its limit a frame is refused, the queued ones stay.
    CConCapThread queue;
    auto pRing = std::make_shared<CConCapRing>(64);
    DisplayFrameInfo stSmall{};
    stSmall.nBufLen = 1;
    for (int i = 0; i < CConCapList::kMaxNodes; ++i)
        QVERIFY(queue.AddConCapData(&stSmall, pRing, i % 64, "x.jpeg", 1, 2));
    QVERIFY(!queue.AddConCapData(&stSmall, pRing, 0, "x.jpeg", 1, 2));
    QCOMPARE(queue.QueuedCount(), CConCapList::kMaxNodes);
    QVERIFY(queue.IsRegionBusy(pRing.get(), 10, 1));
    QVERIFY(!queue.IsRegionBusy(pRing.get(), 64, 8));
    QVERIFY(!queue.AddConCapData(nullptr, pRing, 0, "x.jpeg", 1, 2));
}

QTEST_MAIN(tst_PlayWndCapture)
#include "tst_playwndcapture.moc"

// The worker's end: every queued picture is written, none is taken afterwards.
void tst_PlayWndCapture::StopWritesEveryQueuedPicture()
{
    const QString strDir = NewDir();
    QVERIFY(QDir().mkpath(strDir));
    constexpr int kW = 64, kH = 48, kCount = 40;
    auto pRing = std::make_shared<CConCapRing>(kW * kH * 3 / 2 * kCount);
    QVERIFY(pRing->pBuf);
    CConCapThread thread;
    thread.start();
    for (int i = 0; i < kCount; ++i) {
        const std::vector<uint8_t> vecFrame = fixture::MakeFrameYV12(i, kW, kH);
        const int nOffset = i * int(vecFrame.size());
        std::memcpy(pRing->pBuf.get() + nOffset, vecFrame.data(), vecFrame.size());
        const DisplayFrameInfo st = Yv12Info(pRing->pBuf.get() + nOffset, kW, kH);
        QVERIFY(thread.AddConCapData(&st, pRing, nOffset, QDir(strDir).filePath(QString("pic%1.bmp").arg(i, 2, 10, QChar('0'))),
                                     0, 3));
    }
    thread.Stop();
    QVERIFY(thread.wait(testwait::Ms(60000)));
    QList<int> lstExpected;
    for (int i = 0; i < kCount; ++i)
        lstExpected << i;
    QCOMPARE(IndexesIn(strDir), lstExpected);
    const DisplayFrameInfo st = Yv12Info(pRing->pBuf.get(), kW, kH);
    QVERIFY(!thread.AddConCapData(&st, pRing, 0, QDir(strDir).filePath("late.bmp"), 0, 3));
}

// A capture of a playing window ends by its count while the worker still has pictures queued
// (it writes one per 50 ms, the window queues one per frame); the worker stops right then, as the
// grid's end does: every picture counted is on disk.
void tst_PlayWndCapture::ConCapQueuedAtStopAreWritten()
{
    auto pThread = std::make_unique<CConCapThread>();
    pThread->start();
    auto pWnd = MakeWnd(5);
    pWnd->SetConCapThread(pThread.get());
    QVERIFY(OpenPaused(*pWnd, m_strClip, 0));
    const QString strDir = NewDir();
    QVERIFY(QDir().mkpath(strDir));
    QCOMPARE(pWnd->SetConCap(true, 1, 0, 30, strDir, 1), 1);
    QVERIFY(pWnd->PlayNotSync(false));
    QTRY_VERIFY_WITH_TIMEOUT(!pWnd->IsConCapturing(), 15000);
    const int nQueued = pThread->QueuedCount();
    pThread->Stop();
    QVERIFY(pThread->wait(60000));
    qDebug("pictures still queued when the worker was stopped: %d", nQueued);
    QCOMPARE(FilesIn(strDir), 30);
    pWnd->SetConCapThread(nullptr);
    pThread.reset();
    QVERIFY(pWnd->Close());
}

// The free space of the capture folder (statvfs, slow on a network folder) is asked on the
// display thread at most once a second, not for every frame shown.
void tst_PlayWndCapture::FreeSpaceAskedOncePerSecond()
{
    CConCapThread thread;   // not started: the frames stay queued
    auto pWnd = MakeWnd();
    pWnd->SetConCapThread(&thread);
    QVERIFY(OpenPaused(*pWnd, m_strD1, 0));
    g_nFakeFree = quint64(1) << 40;
    g_nFreeAsked = 0;
    CPlayWnd::SetDiskFreeSpaceFn(&FakeFree);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(pWnd->SetConCap(true, 1, 0, 100, NewDir(), 1), 1);
    std::vector<uint8_t> vecFrame = fixture::MakeFrameYV12(3, 704, 576);
    DisplayFrameInfo st = Yv12Info(reinterpret_cast<char *>(vecFrame.data()), 704, 576);
    int nPosted = 0;
    for (int i = 0; i < 17; ++i) {
        st.nStamp = i * 40;
        nPosted += pWnd->PostConCapData(&st) ? 1 : 0;
    }
    const qint64 nElapsedMs = timer.elapsed();
    QCOMPARE(nPosted, 17);
    QVERIFY(g_nFreeAsked >= 1);
    QVERIFY2(g_nFreeAsked <= 1 + nElapsedMs / 1000,
             qPrintable(QString("asked %1 times in %2 ms").arg(g_nFreeAsked.load()).arg(nElapsedMs)));
    // A second later the next frame asks again: a disk that filled meanwhile ends the capture.
    g_nFakeFree = 704 * 576 * 4;
    QTRY_VERIFY_WITH_TIMEOUT(!pWnd->PostConCapData(&st) && !pWnd->IsConCapturing(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetInfoText(), QString("No enough space."), 15000);
    QVERIFY(thread.DelNodeByWndIndex(0));
}
