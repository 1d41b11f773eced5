// Play on a machine that cannot keep up: the decoder is held back (every decoded frame costs the
// decode callback's time on the play thread) or more ports play than there are cores. A port that
// falls behind still ends on its last picture, and ports share a shortage: when one has to fall
// back to keyframes only, the others playing at the same speed do too.
#include "tests/engine/EngineTestUtil.h"

#include "engine/playback/src/Port.h"

#include <QMutex>
#include <QTest>

#include <sched.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace enginetest;

namespace {

// One port's callbacks; the decode callback sleeps nSlowMs per frame: the decoder is that slow.
struct HeldBack
{
    std::atomic<int> nSlowMs{0};
    std::atomic<int> nBurnMs{0};   // ... or keeps a core busy this long: decoding that costs the cores
    std::atomic<int> nLastShown{-1};
    std::atomic<int> nDisplays{0};
    std::atomic<int> nOutOfOrder{0};
    std::atomic<bool> bIndex{false};
    std::atomic<int> nEnds{0};
    std::atomic<int> nShownAtEnd{-2};
    std::atomic<int> nPositionAtEnd{-2};
    int nPort = -1;
    QMutex mtxDecoded;
    QList<int> lstDecoded;   // frame index drawn in each decoded picture, in order

    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo)
    {
        auto *p = static_cast<HeldBack *>(pInfo->nUser);
        const int n = fixture::ReadFrameIndexY(reinterpret_cast<const uint8_t *>(pInfo->pBuf), pInfo->nWidth,
                                               pInfo->nHeight, pInfo->nWidth);
        if (n <= p->nLastShown.load())
            p->nOutOfOrder.fetch_add(1);
        p->nLastShown = n;
        p->nDisplays.fetch_add(1);
    }
    static void OnDecode(int, char *pBuf, int, KESTRA_FRAME_INFO *pInfo, void *pUser)
    {
        auto *p = static_cast<HeldBack *>(pUser);
        const int n = fixture::ReadFrameIndexY(reinterpret_cast<const uint8_t *>(pBuf), pInfo->nWidth, pInfo->nHeight,
                                               pInfo->nWidth);
        {
            QMutexLocker lock(&p->mtxDecoded);
            p->lstDecoded.append(n);
        }
        const int nMs = p->nSlowMs.load();
        if (nMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(nMs));
        if (const int nBurn = p->nBurnMs.load(); nBurn > 0) {
            // The thread's own CPU time: on cores short of work this takes longer than nBurn.
            timespec t0{}, t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
            do
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            while ((t.tv_sec - t0.tv_sec) * 1000 + (t.tv_nsec - t0.tv_nsec) / 1000000 < nBurn);
        }
    }
    static void OnIndex(int, void *pUser) { static_cast<HeldBack *>(pUser)->bIndex = true; }
    static void OnEnd(int nPort, void *pUser)
    {
        auto *p = static_cast<HeldBack *>(pUser);
        // What the program reads when it is told of the end.
        p->nShownAtEnd = p->nLastShown.load();
        p->nPositionAtEnd = int(Kestra_GetCurrentFrameNum(nPort));
        p->nEnds.fetch_add(1);
    }
    void Register(int n)
    {
        nPort = n;
        Kestra_SetDisplayCallBackEx(n, &HeldBack::OnDisplay, this);
        Kestra_SetDecCallBackExMend(n, &HeldBack::OnDecode, nullptr, 0, this);
        Kestra_SetFileRefCallBack(n, &HeldBack::OnIndex, this);
        Kestra_SetFileEndCallback(n, &HeldBack::OnEnd, this);
    }
};

} // namespace

class tst_PortLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void EndsOnLastPicture_data();
    void EndsOnLastPicture();
    void KeyframesOnlyShared();
    void ThreadsForTheCoresGiven();
    void CoresShortShareAlike();

private:
    enum { IndexFirst, IndexAtOnce, IndexAfterEnd };
    QTemporaryDir m_dir;
    QString m_strFile;   // 100 frames, a keyframe every 25, two B-frames between references
    QString m_strAvi;    // ... the same in AVI and in MPEG-PS
    QString m_strPs;
    QString m_strLong;   // the MP4, 200 frames
};

void tst_PortLoad::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.nFrames = 100;
    spec.nGop = 25;
    m_strFile = MakeFixture(m_dir, "behind.mp4", spec);
    QVERIFY(!m_strFile.isEmpty());
    spec.strContainer = "avi";
    m_strAvi = MakeFixture(m_dir, "behind.avi", spec);
    QVERIFY(!m_strAvi.isEmpty());
    spec.strContainer = "ps";
    m_strPs = MakeFixture(m_dir, "behind.ps", spec);
    QVERIFY(!m_strPs.isEmpty());
    spec.strContainer = "mp4";
    spec.nFrames = 200;
    m_strLong = MakeFixture(m_dir, "behind-long.mp4", spec);
    QVERIFY(!m_strLong.isEmpty());
}

void tst_PortLoad::EndsOnLastPicture_data()
{
    QTest::addColumn<QString>("strFile");
    QTest::addColumn<int>("nSpeedSteps");   // Kestra_Fast calls: 0 = 1x, 4 = 16x
    QTest::addColumn<int>("nSlowMs");       // the decoder's time per frame
    QTest::addColumn<int>("nIndex");        // IndexFirst, IndexAtOnce or IndexAfterEnd
    // 1x at 150 ms a frame: behind even with the non-reference frames skipped, so play drops to
    // keyframes only; 16x at 20 ms a frame the same, 8 times faster than the frames fall due.
    // The index first, at once (it comes while play runs), or after play's end (a busy machine,
    // a long file). AVI and PS know their frames by their count, the others by their times.
    const struct
    {
        const char *szName;
        QString strFile;
        QList<int> lstIndex;
    } aFiles[] = {
        {"mp4", m_strFile, {IndexFirst, IndexAtOnce, IndexAfterEnd}},
        {"avi", m_strAvi, {IndexFirst, IndexAfterEnd}},
        {"ps", m_strPs, {IndexFirst, IndexAfterEnd}},
    };
    const char *aszIndex[] = {"after the index", "at once", "index after the end"};
    for (const auto &file : aFiles)
        for (const int nIndex : file.lstIndex) {
            QTest::addRow("%s, 1x, 150 ms a frame, %s", file.szName, aszIndex[nIndex]) << file.strFile << 0 << 150 << nIndex;
            QTest::addRow("%s, 16x, 20 ms a frame, %s", file.szName, aszIndex[nIndex]) << file.strFile << 4 << 20 << nIndex;
        }
}

void tst_PortLoad::EndsOnLastPicture()
{
    // However far behind, play ends on the last frame: it is shown before the end is told, and
    // the position the program reads then is the last frame's.
    QFETCH(QString, strFile);
    QFETCH(int, nSpeedSteps);
    QFETCH(int, nSlowMs);
    QFETCH(int, nIndex);
    HeldBack hb;
    CTestSink sink;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    hb.Register(nPort);
    struct IndexHold
    {
        ~IndexHold() { kestra::HoldIndexScans(false); }
    } hold;
    kestra::HoldIndexScans(nIndex == IndexAfterEnd);
    QVERIFY(Kestra_OpenFile(nPort, strFile.toUtf8().constData()));
    if (nIndex == IndexFirst)
        QTRY_VERIFY_WITH_TIMEOUT(hb.bIndex.load(), 15000);
    hb.nSlowMs = nSlowMs;
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    for (int i = 0; i < nSpeedSteps; ++i)
        QVERIFY(Kestra_Fast(nPort));
    QTRY_COMPARE_WITH_TIMEOUT(hb.nEnds.load(), 1, 60000);
    if (nIndex == IndexAfterEnd)
        QVERIFY2(!hb.bIndex.load(), "the index came before the end");
    QVERIFY2(hb.nDisplays.load() < 100, "the port was not behind: nothing was left out");
    QCOMPARE(hb.nShownAtEnd.load(), 99);
    QCOMPARE(hb.nPositionAtEnd.load(), 99);
    QCOMPARE(sink.LastIndex(), 99);
    QCOMPARE(hb.nOutOfOrder.load(), 0);
    hb.nSlowMs = 0;
    QVERIFY(ports.Free(nPort));
}

void tst_PortLoad::KeyframesOnlyShared()
{
    // Two windows at 1x: one with a decoder far too slow for its frames falls back to keyframes
    // only; the other, which could keep up, then decodes keyframes only too (reference frames
    // skipped up to a keyframe at least once), instead of keeping the cores while the slow one shows a picture a
    // group. Both end on their last picture.
    HeldBack slow, fast;
    CTestSink sinkSlow, sinkFast;
    int nSlowPort = -1, nFastPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nSlowPort));
    QVERIFY(ports.Take(&nFastPort));
    slow.Register(nSlowPort);
    fast.Register(nFastPort);
    QVERIFY(Kestra_OpenFile(nSlowPort, m_strFile.toUtf8().constData()));
    QVERIFY(Kestra_OpenFile(nFastPort, m_strFile.toUtf8().constData()));
    QTRY_VERIFY_WITH_TIMEOUT(slow.bIndex.load() && fast.bIndex.load(), 15000);
    slow.nSlowMs = 150;
    QVERIFY(Kestra_Play(nSlowPort, sinkSlow.Handle()));
    QVERIFY(Kestra_Play(nFastPort, sinkFast.Handle()));
    QTRY_VERIFY_WITH_TIMEOUT(slow.nEnds.load() == 1 && fast.nEnds.load() == 1, 60000);
    QList<int> lstFast;
    {
        QMutexLocker lock(&fast.mtxDecoded);
        lstFast = fast.lstDecoded;
    }
    bool bGroupSkipped = false;
    for (int i = 1; i < lstFast.size() && !bGroupSkipped; ++i)
        bGroupSkipped = lstFast[i] % 25 == 0 && lstFast[i] > lstFast[i - 1] + 3;   // more than the B-frames between
    QVERIFY2(bGroupSkipped, qPrintable(QString("decoded: %1").arg([&] {
                 QStringList lst;
                 for (int n : lstFast)
                     lst << QString::number(n);
                 return lst.join(' ');
             }())));
    QCOMPARE(slow.nShownAtEnd.load(), 99);
    QCOMPARE(fast.nShownAtEnd.load(), 99);
    slow.nSlowMs = 0;
    QVERIFY(ports.Free(nSlowPort));
    QVERIFY(ports.Free(nFastPort));
}

void tst_PortLoad::ThreadsForTheCoresGiven()
{
    // A process held to a few cores (taskset, a container's cpuset) gets decoder threads for those
    // cores, not for all the machine's: threads beyond them only queue on the same cores, and on
    // two cores of eight the first port's frame threads took the cores from its own latency
    // decoder while it played.
    cpu_set_t setOld;
    CPU_ZERO(&setOld);
    QCOMPARE(sched_getaffinity(0, sizeof setOld, &setOld), 0);
    QList<int> lstCpus;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &setOld))
            lstCpus << i;
    for (const int nCores : {1, 2}) {
        if (lstCpus.size() < nCores)
            QSKIP("fewer cores than the case needs");
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < nCores; ++i)
            CPU_SET(lstCpus[i], &set);
        QCOMPARE(sched_setaffinity(0, sizeof set, &set), 0);
        const int nOne = kestra::DecoderThreadsFor(1), nFour = kestra::DecoderThreadsFor(4);
        sched_setaffinity(0, sizeof setOld, &setOld);
        QCOMPARE(nOne, nCores);
        QCOMPARE(nFour, 1);
    }
}

void tst_PortLoad::CoresShortShareAlike()
{
    // Six ports on two cores, each frame costing 40 ms of a core: the cores give each port about a
    // third of what it needs. Every port gets its share of the pictures (one window of a grid
    // froze while the others played: 13 pictures against 257) and ends on its last picture.
    // The ports' threads keep to the two cores this thread is held to while it opens them (on
    // more cores the system's own balance between them, not the ports', decides the shares).
    cpu_set_t setOld;
    CPU_ZERO(&setOld);
    QCOMPARE(sched_getaffinity(0, sizeof setOld, &setOld), 0);
    if (CPU_COUNT(&setOld) < 2)
        QSKIP("one core: nothing to share between");
    cpu_set_t setTwo;
    CPU_ZERO(&setTwo);
    for (int i = 0, n = 0; i < CPU_SETSIZE && n < 2; ++i)
        if (CPU_ISSET(i, &setOld)) {
            CPU_SET(i, &setTwo);
            ++n;
        }
    QCOMPARE(sched_setaffinity(0, sizeof setTwo, &setTwo), 0);
    struct Restore
    {
        cpu_set_t set;
        ~Restore() { sched_setaffinity(0, sizeof set, &set); }
    } restore{setOld};
    const int nPorts = 6;
    std::vector<std::unique_ptr<HeldBack>> vecHb;
    std::vector<std::unique_ptr<CTestSink>> vecSink;
    std::vector<int> vecPorts;
    CPortGuard ports;
    for (int i = 0; i < nPorts; ++i) {
        vecHb.push_back(std::make_unique<HeldBack>());
        vecSink.push_back(std::make_unique<CTestSink>());
        int nPort = -1;
        QVERIFY(ports.Take(&nPort));
        vecHb.back()->Register(nPort);
        QVERIFY(Kestra_OpenFile(nPort, m_strLong.toUtf8().constData()));
        vecPorts.push_back(nPort);
    }
    for (auto &p : vecHb)
        QTRY_VERIFY_WITH_TIMEOUT(p->bIndex.load(), 30000);
    for (auto &p : vecHb)
        p->nBurnMs = 40;
    for (int i = 0; i < nPorts; ++i)
        QVERIFY(Kestra_Play(vecPorts[size_t(i)], vecSink[size_t(i)]->Handle()));
    // The shares are those of the time all six play: from the last port's first picture to the
    // first port's end. A port whose play began later (a slow machine takes a while over six
    // Play calls) plays its last part alone, with the cores to itself.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(vecHb.begin(), vecHb.end(), [](const auto &p) { return p->nDisplays.load() > 0; }),
                             60000);
    std::vector<int> vecFrom;
    for (auto &p : vecHb)
        vecFrom.push_back(p->nDisplays.load());
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(vecHb.begin(), vecHb.end(), [](const auto &p) { return p->nEnds.load() > 0; }),
                             120000);
    std::vector<int> vecShared;
    for (size_t i = 0; i < vecHb.size(); ++i)
        vecShared.push_back(vecHb[i]->nDisplays.load() - vecFrom[i]);
    for (auto &p : vecHb)
        QTRY_COMPARE_WITH_TIMEOUT(p->nEnds.load(), 1, 120000);
    QStringList lstShown;
    int nFewest = INT32_MAX, nMost = 0, nMostAll = 0;
    for (size_t i = 0; i < vecHb.size(); ++i) {
        auto &p = vecHb[i];
        p->nBurnMs = 0;
        nFewest = std::min(nFewest, vecShared[i]);
        nMost = std::max(nMost, vecShared[i]);
        nMostAll = std::max(nMostAll, p->nDisplays.load());
        lstShown << QString("%1 while all played, %2 in all (%3)").arg(vecShared[i]).arg(p->nDisplays.load()).arg(p->nShownAtEnd.load());
    }
    const QByteArray baShown = lstShown.join(", ").toUtf8();
    qInfo("pictures: %s", baShown.constData());
    for (auto &p : vecHb) {
        QVERIFY2(p->nShownAtEnd.load() == 199, baShown.constData());
        QCOMPARE(p->nOutOfOrder.load(), 0);
    }
    QVERIFY2(nMostAll < 200, "the ports were not short of the cores");
    QVERIFY2(2 * nFewest >= nMost, baShown.constData());
    for (int n : vecPorts)
        QVERIFY(ports.Free(n));
}

QTEST_GUILESS_MAIN(tst_PortLoad)
#include "tst_portload.moc"
