// The port's promises at their edges: a freed number is the new owner's once handed out again, a
// file from which nothing decodes is refused by every call that would wait for a picture, damaged
// input is reported as damage (never as a lack of memory or a call out of order), and no picture
// from before a seek is shown once the seek has returned.
#include "tests/engine/EngineTestUtil.h"
#include "tests/support/TestWait.h"

#include <QFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace enginetest;

class tst_PortContract : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void FreedNumberStaysWithNewOwner();
    void NothingDecodesRefused_data();
    void NothingDecodesRefused();
    void DamageReportedAsDamage_data();
    void DamageReportedAsDamage();
    void NoPictureFromBeforeSeek_data();
    void NoPictureFromBeforeSeek();

private:
    QString Damaged(const QString &strClean, const QString &strName, const std::function<bool(QByteArray &)> &fnDamage);
    // The clean MP4 with a sample table box claiming more entries than the file holds.
    QString HugeCount(const char *szBox);
    QTemporaryDir m_dir;
    QMap<QString, QString> m_mapClean;
};

namespace {

QByteArray ReadAll(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint32 Be32(const QByteArray &b, qsizetype i)
{
    return (quint32(uchar(b[i])) << 24) | (quint32(uchar(b[i + 1])) << 16) | (quint32(uchar(b[i + 2])) << 8) |
           quint32(uchar(b[i + 3]));
}

// Every byte of the MP4's media data zeroed, the boxes that describe it left intact: the file
// opens, its index is built, and no picture can be decoded from it.
bool ZeroMediaData(QByteArray &b)
{
    const qsizetype i = b.indexOf("mdat");
    if (i < 4)
        return false;
    const qsizetype nEnd = std::min<qsizetype>(b.size(), i - 4 + qsizetype(Be32(b, i - 4)));
    for (qsizetype k = i + 4; k < nEnd; ++k)
        b[k] = 0;
    return nEnd > i + 4;
}

// Every video PES payload of a program stream zeroed (the packs, the map and the PES headers stay).
bool ZeroPsVideo(QByteArray &b)
{
    int nPes = 0;
    for (qsizetype i = 0; i + 9 < b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1 || uchar(b[i + 3]) != 0xE0)
            continue;
        const qsizetype nLen = (qsizetype(uchar(b[i + 4])) << 8) | uchar(b[i + 5]);
        const qsizetype nHead = 9 + uchar(b[i + 8]);
        const qsizetype nEnd = std::min<qsizetype>(b.size(), i + 6 + nLen);
        for (qsizetype k = i + nHead; k < nEnd; ++k)
            b[k] = 0;
        ++nPes;
        i = std::max(i, nEnd - 1);
    }
    return nPes > 0;
}

// Every video PES of a program stream left out (the packs and the map stay).
bool DropPsVideo(QByteArray &b)
{
    QByteArray out;
    int nPes = 0;
    qsizetype i = 0;
    while (i < b.size()) {
        if (i + 6 < b.size() && b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && uchar(b[i + 3]) == 0xE0) {
            const qsizetype nLen = (qsizetype(uchar(b[i + 4])) << 8) | uchar(b[i + 5]);
            i += 6 + nLen;
            ++nPes;
            continue;
        }
        out.append(b[i++]);
    }
    b = out;
    return nPes > 0;
}

} // namespace

QString tst_PortContract::HugeCount(const char *szBox)
{
    const QString strPath = m_dir.filePath(QStringLiteral("%1.mp4").arg(QLatin1String(szBox)));
    return fixture::HugeEntryCount(m_mapClean.value("clean.mp4").toStdString(), strPath.toStdString(), szBox, 0x3FFFFFF0u)
               ? strPath
               : QString();
}

QString tst_PortContract::Damaged(const QString &strClean, const QString &strName,
                                  const std::function<bool(QByteArray &)> &fnDamage)
{
    QByteArray b = ReadAll(m_mapClean.value(strClean));
    if (b.isEmpty() || !fnDamage(b))
        return QString();
    const QString strPath = m_dir.filePath(strName);
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(b) != b.size())
        return QString();
    return strPath;
}

void tst_PortContract::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const struct { const char *szName, *szContainer, *szCodec; int nFrames, nGop; } aClean[] = {
        {"clean.mp4", "mp4", "h264", 50, 10},
        {"clean.ps", "ps", "h264", 50, 10},
        {"clean-mpeg2.ps", "ps", "mpeg2video", 50, 10},
        {"long.mp4", "mp4", "h264", 250, 50},
        {"audio.ps", "ps", "h264", 50, 10},
        {"clean.rec", "rec-ps", "h264", 50, 10},
        {"clean-hevc.ps", "ps", "hevc", 50, 10},
        {"hd.mp4", "mp4", "h264", 250, 25},
    };
    for (const auto &c : aClean) {
        fixture::VideoSpec spec;
        spec.strContainer = c.szContainer;
        spec.strCodec = c.szCodec;
        spec.nFrames = c.nFrames;
        spec.nGop = c.nGop;
        if (QByteArray(c.szName).startsWith("hd")) {
            spec.nWidth = 1280;   // pictures that take a while to pack and scale
            spec.nHeight = 720;
        }
        if (QByteArray(c.szName).startsWith("audio"))
            spec.strAudio = "mp2";
        const QString strPath = MakeFixture(m_dir, c.szName, spec);
        QVERIFY(!strPath.isEmpty());
        m_mapClean[c.szName] = strPath;
    }
}

namespace {

// A display callback that holds the play thread until released: a FreePort meanwhile waits for it.
struct HeldCallback
{
    std::mutex mtx;
    std::condition_variable cv;
    bool bEntered = false, bRelease = false;
    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo)
    {
        auto *p = static_cast<HeldCallback *>(pInfo->nUser);
        std::unique_lock lock(p->mtx);
        p->bEntered = true;
        p->cv.notify_all();
        // Bounded: a failed check frees the port (CPortGuard), which waits for this callback.
        p->cv.wait_for(lock, std::chrono::milliseconds(testwait::Ms(20000)), [&] { return p->bRelease; });
    }
    bool WaitEntered()
    {
        std::unique_lock lock(mtx);
        return cv.wait_for(lock, std::chrono::milliseconds(testwait::Ms(10000)), [&] { return bEntered; });
    }
    void Release()
    {
        std::lock_guard lock(mtx);
        bRelease = true;
        cv.notify_all();
    }
};

} // namespace

// Two callers free the same port at once (both inside FreePort, held by a callback under way)
// while a third takes numbers as they come free: one free succeeds, the other is refused at once,
// and the port the third caller got is still its own afterwards.
void tst_PortContract::FreedNumberStaysWithNewOwner()
{
    const QByteArray path = m_mapClean.value("clean.mp4").toUtf8();
    for (int nRound = 0; nRound < 5; ++nRound) {
        CTestSink sink;
        HeldCallback held;
        int nPort = -1;
        CPortGuard ports;
        QVERIFY(ports.Take(&nPort));
        QVERIFY(Kestra_SetDisplayCallBackEx(nPort, &HeldCallback::OnDisplay, &held));
        QVERIFY(Kestra_OpenFile(nPort, path.constData()));
        QVERIFY(Kestra_Play(nPort, sink.Handle()));
        QVERIFY(held.WaitEntered());
        std::atomic<int> nDone{0}, nFreed{0};
        auto freer = [&] {
            if (Kestra_FreePort(nPort))
                nFreed.fetch_add(1);
            nDone.fetch_add(1);
        };
        std::thread thA(freer), thB(freer);
        // While the callback holds the port, only the refused one of the two can have returned.
        const bool bOneReturned = testwait::For([&] { return nDone.load() >= 1; }, 5000);
        const int nFreedWhileHeld = nFreed.load();
        std::atomic<bool> bTaken{false};
        int nNew = -1;
        std::thread thTaker([&] {
            // Takes the number back the moment it is free (it must be, once the callback is
            // released; 10 s grown by the time factor, and the test fails instead of hanging).
            const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(testwait::Ms(10000));
            while (!bTaken.load() && std::chrono::steady_clock::now() < tGiveUp) {
                int n = -1;
                if (!Kestra_GetPort(&n))
                    continue;
                if (n == nPort) {
                    nNew = n;
                    bTaken = true;
                } else {
                    Kestra_FreePort(n);
                }
            }
        });
        held.Release();
        thA.join();
        thB.join();
        thTaker.join();
        QVERIFY2(bOneReturned, "neither FreePort returned while the other waited for the callback");
        QVERIFY2(bTaken.load(), qPrintable(QString("port %1 was never free again after the callback was released").arg(nPort)));
        QCOMPARE(nFreedWhileHeld, 0);
        QCOMPARE(nFreed.load(), 1);
        QCOMPARE(nNew, nPort);
        QVERIFY(Kestra_SetDisplayCallBackEx(nNew, nullptr, nullptr));   // still the new owner's
        QVERIFY(ports.Free(nNew));
    }
}

void tst_PortContract::NothingDecodesRefused_data()
{
    QTest::addColumn<QString>("strPath");
    QTest::addColumn<bool>("bPlayFirst");
    const QString strMp4 = Damaged("clean.mp4", "zeroed.mp4", ZeroMediaData);
    QTest::newRow("mp4, played to its end first") << strMp4 << true;
    QTest::newRow("mp4, reverse from a fresh open") << strMp4 << false;
}

// A file whose boxes are intact and whose pictures are all unreadable: reverse play does not
// promise pictures that never come, it ends once and then refuses, as seeks and steps do.
void tst_PortContract::NothingDecodesRefused()
{
    QFETCH(QString, strPath);
    QFETCH(bool, bPlayFirst);
    QVERIFY(!strPath.isEmpty());
    CCallbackLog log;
    CTestSink sink;
    CPortGuard ports;
    const int nPort = ports.Open(strPath, &log);
    QVERIFY(nPort >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 10000);
    // Forward play tries and ends once; reverse play needs the index, which found that no
    // keyframe decodes: it is refused from the first call on.
    if (bPlayFirst) {
        QVERIFY(Kestra_Play(nPort, sink.Handle()));
        QTRY_COMPARE_WITH_TIMEOUT(log.FileEnds(), 1, 10000);
    }
    QVERIFY(!Kestra_ReversePlay(nPort));
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_DECODE));
    QVERIFY(!Kestra_SetCurrentFrameNum(nPort, 3));
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_DECODE));
    QCOMPARE(log.DisplayCount(), 0);
    QCOMPARE(log.FileEnds(), bPlayFirst ? 1 : 0);
    QVERIFY(ports.Free(nPort));
}

void tst_PortContract::DamageReportedAsDamage_data()
{
    QTest::addColumn<QString>("strPath");
    QTest::newRow("mp4, sample sizes count past the file")
        << HugeCount("stsz");
    QTest::newRow("mp4, chunk offsets count past the file")
        << HugeCount("stco");
    QTest::newRow("mp4, sample-to-chunk count past the file")
        << HugeCount("stsc");
    QTest::newRow("mp4, time-to-sample count past the file")
        << HugeCount("stts");
    QTest::newRow("ps, h264 video unreadable") << Damaged("clean.ps", "novideo.ps", ZeroPsVideo);
    QTest::newRow("ps with sound, video unreadable") << Damaged("audio.ps", "novideo-audio.ps", ZeroPsVideo);
    QTest::newRow("ps with sound, no video packets") << Damaged("audio.ps", "nopes-audio.ps", DropPsVideo);
    QTest::newRow("recorder ps, video unreadable") << Damaged("clean.rec", "novideo.rec", ZeroPsVideo);
    QTest::newRow("recorder ps, no video packets") << Damaged("clean.rec", "nopes.rec", DropPsVideo);
    QTest::newRow("ps, h265 video unreadable") << Damaged("clean-hevc.ps", "novideo-hevc.ps", ZeroPsVideo);
    QTest::newRow("ps, no video packets") << Damaged("clean.ps", "nopes.ps", DropPsVideo);
    QTest::newRow("ps, mpeg-2 video unreadable") << Damaged("clean-mpeg2.ps", "novideo-mpeg2.ps", ZeroPsVideo);
}

// On a fresh port: the open either plays what is there or fails with a file error.
void tst_PortContract::DamageReportedAsDamage()
{
    QFETCH(QString, strPath);
    QVERIFY(!strPath.isEmpty());
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    const bool bOpened = Kestra_OpenFile(nPort, strPath.toUtf8().constData());
    const unsigned nErr = Kestra_GetLastError(nPort);
    QVERIFY(ports.Free(nPort));
    if (bOpened)
        return;
    QVERIFY2(nErr == KESTRA_ERR_FORMAT || nErr == KESTRA_ERR_CODEC || nErr == KESTRA_ERR_DECODE,
             qPrintable(QString("open failed with %1").arg(nErr)));
}

namespace {

// A callback the play thread had committed to before a seek returned may begin just after it
// on a busy machine: by far less than this (grown with the tests' time factor).
int CommitSlackMs() { return testwait::Ms(20); }

// What the user sees: a sink that keeps the newest picture by the documented rule (a post whose
// serial is below the newest seen is dropped), each kept picture's frame index and when it came.
// Its display callback is a busy program's: it takes a while.
struct SeenPictures
{
    KESTRA_RENDER_SINK sink{};
    std::mutex mtx;
    unsigned nNewest = 0;
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> vec;
    SeenPictures()
    {
        sink.pUser = this;
        sink.fnGetSize = [](void *, int *pnW, int *pnH) {
            *pnW = 640;
            *pnH = 360;
        };
        sink.fnPostFrame = [](void *pUser, const KESTRA_PICTURE *pPic, unsigned nSerial) {
            const auto t = std::chrono::steady_clock::now();
            auto *p = static_cast<SeenPictures *>(pUser);
            const QImage img(pPic->pBgra, pPic->nWidth, pPic->nHeight, pPic->nStride, QImage::Format_ARGB32);
            const int n = fixture::ReadFrameIndex(img);
            std::lock_guard lock(p->mtx);
            if (nSerial < p->nNewest)
                return;
            p->nNewest = nSerial;
            p->vec.emplace_back(n, t);
        };
    }
    static void OnDisplay(KESTRA_DISPLAY_INFO *) { std::this_thread::sleep_for(std::chrono::milliseconds(3 * CommitSlackMs())); }
};

} // namespace

void tst_PortContract::NoPictureFromBeforeSeek_data()
{
    QTest::addColumn<int>("nSpeedSteps");
    QTest::addColumn<bool>("bByTime");
    QTest::newRow("1x, frame seeks") << 0 << false;
    QTest::newRow("4x, frame seeks") << 2 << false;
    QTest::newRow("4x, time seeks") << 2 << true;
}

// Seeks while playing, to four parts of the file in turn: once a seek has
// returned, play's pictures from before it do not reach the screen. What may come after it returned is
// the picture of an earlier seek still under way (each seek shows its target, in order), then its
// own target and the play that follows from there.
void tst_PortContract::NoPictureFromBeforeSeek()
{
    QFETCH(int, nSpeedSteps);
    QFETCH(bool, bByTime);
    CCallbackLog log;
    SeenPictures shown;
    CPortGuard ports;
    const int nPort = ports.Open(m_mapClean.value("hd.mp4"), &log);
    QVERIFY(nPort >= 0);
    QVERIFY(Kestra_SetDisplayCallBackEx(nPort, &SeenPictures::OnDisplay, nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 10000);
    QVERIFY(Kestra_Play(nPort, &shown.sink));
    for (int i = 0; i < nSpeedSteps; ++i)
        QVERIFY(Kestra_Fast(nPort));
    struct Seek { int nTarget; std::chrono::steady_clock::time_point tReturned; };
    std::vector<Seek> vecSeeks;
    // Parts 65 frames apart: play after one target never reaches the next part's targets.
    constexpr int kPart = 65, kOwnPlay = 60;
    for (int i = 0; i < 20; ++i) {
        const int nTarget = (i % 4) * kPart + 2 * (i / 4 % 5);
        const bool bOk = bByTime ? Kestra_SetPlayedTimeEx(nPort, unsigned(nTarget * 40))   // 40 ms a frame
                                 : Kestra_SetCurrentFrameNum(nPort, nTarget);
        vecSeeks.push_back({nTarget, std::chrono::steady_clock::now()});
        QVERIFY(bOk);
        // Its picture, then one of play: the next seek comes while the picture of play after it
        // is on its way (the display callback takes longer than a frame).
        const int nPlayed = nTarget + 1;
        (void)testwait::For([&] {
            std::lock_guard lock(shown.mtx);
            return !shown.vec.empty() && shown.vec.back().first >= nPlayed &&
                   shown.vec.back().second > vecSeeks.back().tReturned;
        }, 3000);
    }
    const auto tStop = std::chrono::steady_clock::now();
    QVERIFY(Kestra_Stop(nPort));   // its black picture is not looked at
    // Freed before the pictures are looked at: the black picture of the Stop may still be on its
    // way into the sink, whose lock the look would hold.
    QVERIFY(ports.Free(nPort));
    std::lock_guard lock(shown.mtx);
    int nStale = 0;
    QString strFirst;
    size_t nPending = 0;   // seeks before this one have had their own picture
    std::vector<bool> vecOwnShown(vecSeeks.size(), false);
    for (const auto &[n, t] : shown.vec) {
        if (t >= tStop)
            break;
        size_t s = 0;
        while (s < vecSeeks.size() && vecSeeks[s].tReturned < t)
            ++s;
        if (s == 0)
            continue;   // before the first seek
        --s;            // the last seek that had returned
        bool bOk = false;
        for (size_t e = nPending; e <= s && !bOk; ++e) {
            if (!vecOwnShown[e] && n == vecSeeks[e].nTarget) {
                vecOwnShown[e] = bOk = true;   // a seek's own picture, in order
                nPending = e;
            }
        }
        // Play on from the last seek's picture, or, within a callback's start after the seek
        // returned, from the one before it: the play thread may have committed to it just before.
        auto playsOn = [&](size_t e) {
            return vecOwnShown[e] && n >= vecSeeks[e].nTarget && n <= vecSeeks[e].nTarget + kOwnPlay;
        };
        bOk = bOk || playsOn(s) ||
              (s > 0 && t <= vecSeeks[s].tReturned + std::chrono::milliseconds(CommitSlackMs()) && playsOn(s - 1));
        if (!bOk && !nStale++) {
            const double dLateMs = std::chrono::duration<double, std::milli>(t - vecSeeks[s].tReturned).count();
            strFirst = QString("frame %1 shown %3 ms after the seek to %2 returned").arg(n).arg(vecSeeks[s].nTarget).arg(dLateMs);
        }
    }
    QVERIFY2(nStale == 0, qPrintable(QString("%1 stale pictures; the first: %2").arg(nStale).arg(strFirst)));
}

QTEST_GUILESS_MAIN(tst_PortContract)
#include "tst_portcontract.moc"
