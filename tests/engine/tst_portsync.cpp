// The sync group's clock: a group pause, seek and play restarts it at the seek target however
// quickly the calls follow each other; a member whose recording starts later holds its first
// frame until the clock reaches it; a member that fell behind the clock goes straight to the
// keyframe the clock has reached instead of decoding its way there. And the frame count the
// group seek places members by: a clip whose edit list hides packets counts the frames it shows.
//
// Sync pairs number their frames by the wall clock (fixture::MakeSyncPair), so the index a member
// shows tells the moment it shows.
#include "tests/engine/EngineTestUtil.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <condition_variable>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace enginetest;

namespace {

constexpr qint64 kWallStart = 1700000000000;   // 2023-11-14 22:13:20 UTC
constexpr int kFrameMs = 40;                    // 25 fps fixtures

// Frame indexes a port displays with the moment each was displayed.
struct TimedLog
{
    mutable std::mutex mtx;
    QList<QPair<int, qint64>> lst;   // index, ms of the timer
    QElapsedTimer timer;
    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo)
    {
        auto *p = static_cast<TimedLog *>(pInfo->nUser);
        const int nIndex = fixture::ReadFrameIndexY(reinterpret_cast<const uint8_t *>(pInfo->pBuf), pInfo->nWidth,
                                                    pInfo->nHeight, pInfo->nWidth);
        std::lock_guard lock(p->mtx);
        p->lst.append({nIndex, p->timer.elapsed()});
    }
    QList<QPair<int, qint64>> Shown() const
    {
        std::lock_guard lock(mtx);
        return QList<QPair<int, qint64>>(lst.cbegin(), lst.cend());   // unshared, as CCallbackLog::Displayed
    }
    // When index nIndex was first displayed at or after position nFrom of the log; -1 not yet.
    qint64 FirstAt(int nFrom, int nIndex) const
    {
        std::lock_guard lock(mtx);
        for (int i = std::max(0, nFrom); i < lst.size(); ++i)
            if (lst[i].first >= nIndex)
                return lst[i].second;
        return -1;
    }
};

// Two ports in group 0 with callback logs and sinks, freed at the end of the test (before the
// logs and sinks they call into). Other state a member's callbacks use is declared before it.
struct Members
{
    CCallbackLog aLog[2];
    CTestSink aSink[2];
    CPortGuard ports;
    int aPort[2] = {-1, -1};
    bool Open(const QString &strA, const QString &strB)
    {
        const QString astr[2] = {strA, strB};
        for (int i = 0; i < 2; ++i) {
            aPort[i] = ports.Open(astr[i], &aLog[i]);
            if (aPort[i] < 0)
                return false;
        }
        // The index makes every frame number exact.
        if (!testwait::For([&] { return aLog[0].IndexReady() && aLog[1].IndexReady(); }, 20000))
            return false;
        return Kestra_SetSycGroup(aPort[0], 0) && Kestra_SetSycGroup(aPort[1], 0);
    }
};

} // namespace

class tst_PortSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void PauseSeekPlay_data();
    void PauseSeekPlay();
    void LaterMemberHoldsFirstFrame_data();
    void LaterMemberHoldsFirstFrame();
    void LateMemberJumpsToKeyframe();
    void EditListHiddenFrames();

private:
    QTemporaryDir m_dir;
    QString m_strOne;              // 10 s, one recording played by both members
    QString m_strPairA, m_strPairB; // B starts 2 s after A
    QString m_strFarA, m_strFarB;  // B starts 8 s after A
    QString m_strClip;             // frames 31..59 of a 60-frame recording, cut by packet copy
};

namespace {

// A cut by packet copy, as MP4 clips are made: the packets from the keyframe at or before
// nFirst to the end are copied, moved so that frame nFirst is at time 0; the ones before it
// have negative times, which the MP4 writer hides with an edit list.
bool CutByCopy(const QString &strSrc, const QString &strDst, int nFirst, int nFps)
{
    AVFormatContext *pIn = nullptr;
    if (avformat_open_input(&pIn, strSrc.toUtf8().constData(), nullptr, nullptr) < 0)
        return false;
    AVFormatContext *pOut = nullptr;
    bool bOk = avformat_find_stream_info(pIn, nullptr) >= 0 &&
               avformat_alloc_output_context2(&pOut, nullptr, "mp4", strDst.toUtf8().constData()) >= 0;
    const int nVideo = bOk ? av_find_best_stream(pIn, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    AVStream *pSt = nVideo >= 0 ? avformat_new_stream(pOut, nullptr) : nullptr;
    bOk = pSt && avcodec_parameters_copy(pSt->codecpar, pIn->streams[nVideo]->codecpar) >= 0;
    if (bOk) {
        pSt->codecpar->codec_tag = 0;
        pSt->time_base = pIn->streams[nVideo]->time_base;
        bOk = avio_open(&pOut->pb, strDst.toUtf8().constData(), AVIO_FLAG_WRITE) >= 0 &&
              avformat_write_header(pOut, nullptr) >= 0;
    }
    const AVRational tbIn = nVideo >= 0 ? pIn->streams[nVideo]->time_base : AVRational{1, 1};
    const int64_t nShift = av_rescale_q(nFirst, AVRational{1, nFps}, tbIn);
    const int64_t nKeyPts = av_rescale_q(nFirst - nFirst % 25, AVRational{1, nFps}, tbIn);
    bool bCopying = false;
    AVPacket *pPkt = av_packet_alloc();
    while (bOk && av_read_frame(pIn, pPkt) >= 0) {
        if (pPkt->stream_index == nVideo) {
            bCopying = bCopying || ((pPkt->flags & AV_PKT_FLAG_KEY) && pPkt->pts == nKeyPts);
            if (bCopying) {
                pPkt->pts -= nShift;
                pPkt->dts -= nShift;
                pPkt->stream_index = 0;
                pPkt->pos = -1;
                av_packet_rescale_ts(pPkt, tbIn, pSt->time_base);
                bOk = av_interleaved_write_frame(pOut, pPkt) >= 0;
            }
        }
        av_packet_unref(pPkt);
    }
    av_packet_free(&pPkt);
    bOk = bOk && bCopying && av_write_trailer(pOut) >= 0;
    if (pOut) {
        avio_closep(&pOut->pb);
        avformat_free_context(pOut);
    }
    avformat_close_input(&pIn);
    return bOk;
}

} // namespace

void tst_PortSync::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.strContainer = "mp4";
    spec.nFrames = 250;
    spec.nGop = 25;
    spec.nWallClockStartMs = kWallStart;
    m_strOne = MakeFixture(m_dir, "one.mp4", spec);
    QVERIFY(!m_strOne.isEmpty());
    std::string strErr;
    m_strPairA = m_dir.filePath("pair_a.mp4");
    m_strPairB = m_dir.filePath("pair_b.mp4");
    QVERIFY2(fixture::MakeSyncPair(m_strPairA.toStdString(), m_strPairB.toStdString(), spec, 2000, &strErr),
             strErr.c_str());
    m_strFarA = m_dir.filePath("far_a.mp4");
    m_strFarB = m_dir.filePath("far_b.mp4");
    QVERIFY2(fixture::MakeSyncPair(m_strFarA.toStdString(), m_strFarB.toStdString(), spec, 8000, &strErr, 50),
             strErr.c_str());
    fixture::VideoSpec specClip = spec;
    specClip.nFrames = 60;
    const QString strWhole = MakeFixture(m_dir, "whole.mp4", specClip);
    QVERIFY(!strWhole.isEmpty());
    m_strClip = m_dir.filePath("clip.mp4");
    QVERIFY(CutByCopy(strWhole, m_strClip, 31, spec.nFps));
}

void tst_PortSync::PauseSeekPlay_data()
{
    QTest::addColumn<bool>("bPair");       // false: both members play the same recording
    QTest::addColumn<int>("nPlayedTo");    // index both show before the group pause
    QTest::addColumn<int>("nTarget");      // index the group is sent to (as a frame of member A)
    QTest::addColumn<bool>("bInTurn");     // pause all, then seek and play each member in turn
    QTest::newRow("one recording, back to back") << false << 75 << 25 << false;
    QTest::newRow("one recording, seek and play in turn") << false << 75 << 25 << true;
    QTest::newRow("one recording, forward, seek and play in turn") << false << 25 << 150 << true;
    QTest::newRow("pair, back to back") << true << 100 << 60 << false;
    QTest::newRow("pair, forward, back to back") << true << 60 << 150 << false;
}

void tst_PortSync::PauseSeekPlay()
{
    // The program's group seek: every member paused, sent to the target, played again at once.
    // The clock must restart at the target: a member never shows a frame before the clock
    // reaches it, so it cannot pass the target by more than the time since the play; nor does
    // it wait for a clock left elsewhere.
    QFETCH(bool, bPair);
    QFETCH(int, nPlayedTo);
    QFETCH(int, nTarget);
    QFETCH(bool, bInTurn);
    TimedLog aTimed[2];
    Members m;
    QVERIFY(m.Open(bPair ? m_strPairA : m_strOne, bPair ? m_strPairB : m_strOne));
    for (int i = 0; i < 2; ++i) {
        aTimed[i].timer.start();
        QVERIFY(Kestra_SetDisplayCallBackEx(m.aPort[i], &TimedLog::OnDisplay, &aTimed[i]));
    }
    // A port outside the group, sent to the target and played with the members: where a member
    // should be by then, however loaded the machine.
    CCallbackLog logRef;
    CPortGuard portsRef;
    const int nRef = portsRef.Open(bPair ? m_strPairA : m_strOne, &logRef);
    QVERIFY(nRef >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(logRef.IndexReady(), 20000);
    QVERIFY(Kestra_Play(nRef, nullptr) && Kestra_Pause(nRef, 1));
    const int nOffsetB = bPair ? 50 : 0;   // B's frame j shows index j + nOffsetB
    for (int i = 0; i < 2; ++i)
        QVERIFY(Kestra_Play(m.aPort[i], m.aSink[i].Handle()));
    auto lastOf = [&](int i) {
        const auto lst = aTimed[i].Shown();
        return lst.isEmpty() ? -1 : lst.last().first;
    };
    QTRY_VERIFY_WITH_TIMEOUT(lastOf(0) >= nPlayedTo && lastOf(1) >= nPlayedTo, 20000);

    const int aFrame[2] = {nTarget, nTarget - nOffsetB};
    for (int i = 0; i < 2; ++i)
        QVERIFY(Kestra_Pause(m.aPort[i], 1));
    // What was shown up to here (a frame a play thread was already showing may still follow).
    const int anFrom[2] = {int(aTimed[0].Shown().size()), int(aTimed[1].Shown().size())};
    qint64 nPlayMs = 0;
    if (bInTurn) {
        nPlayMs = aTimed[0].timer.elapsed();
        QVERIFY(Kestra_SetCurrentFrameNum(nRef, unsigned(nTarget)) && Kestra_Play(nRef, nullptr));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(Kestra_SetCurrentFrameNum(m.aPort[i], unsigned(aFrame[i])));
            QVERIFY(Kestra_Play(m.aPort[i], m.aSink[i].Handle()));
        }
    } else {
        for (int i = 0; i < 2; ++i)
            QVERIFY(Kestra_SetCurrentFrameNum(m.aPort[i], unsigned(aFrame[i])));
        nPlayMs = aTimed[0].timer.elapsed();
        QVERIFY(Kestra_SetCurrentFrameNum(nRef, unsigned(nTarget)) && Kestra_Play(nRef, nullptr));
        for (int i = 0; i < 2; ++i)
            QVERIFY(Kestra_Play(m.aPort[i], m.aSink[i].Handle()));
    }
    // A second of the recording after the target, reached by both (20 s: a clock that stalled).
    const int nAhead = 25;
    auto reached = [&](int i) {
        const auto lst = aTimed[i].Shown();
        for (int k = lst.size() - 1; k >= anFrom[i]; --k)
            if (lst[k].first == nTarget)
                return lst.last().first >= nTarget + nAhead;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(reached(0) && reached(1), 20000);
    for (int i = 0; i < 2; ++i) {
        const auto lst = aTimed[i].Shown();
        // The target is the first picture of the seek; frames a play thread was showing when
        // the pause came are left out (they are the played-to frames, never the target).
        int nSeek = anFrom[i];
        while (nSeek < lst.size() && lst[nSeek].first != nTarget)
            ++nSeek;
        QVERIFY2(nSeek < lst.size(), qPrintable(QString("member %1 never showed the target").arg(i)));
        for (int k = anFrom[i]; k < nSeek; ++k)
            QVERIFY2(qAbs(lst[k].first - nPlayedTo) <= 50,
                     qPrintable(QString("member %1 showed %2 before the target").arg(i).arg(lst[k].first)));
        for (int k = nSeek; k < lst.size(); ++k)
            QVERIFY2(lst[k].first >= nTarget,
                     qPrintable(QString("member %1 showed %2 after the target").arg(i).arg(lst[k].first)));
        // One frame interval of the recording takes one frame interval of the clock.
        const qint64 nAt = aTimed[i].FirstAt(nSeek, nTarget + nAhead);
        QVERIFY2(nAt - nPlayMs >= qint64(nAhead - 2) * kFrameMs,
                 qPrintable(QString("member %1 reached index %2 %3 ms after the play: the clock did not restart at "
                                    "the target").arg(i).arg(nTarget + nAhead).arg(nAt - nPlayMs)));
    }
    // One clock, running from the target: both show about the moment the free port shows
    // (within a group of pictures; a clock left elsewhere puts them seconds away).
    QVERIFY(Kestra_Pause(m.aPort[0], 1) && Kestra_Pause(m.aPort[1], 1) && Kestra_Pause(nRef, 1));
    const int nRefAt = int(Kestra_GetCurrentFrameNum(nRef));
    const int anAt[2] = {int(Kestra_GetCurrentFrameNum(m.aPort[0])),
                         int(Kestra_GetCurrentFrameNum(m.aPort[1])) + nOffsetB};
    for (int i = 0; i < 2; ++i)
        QVERIFY2(qAbs(anAt[i] - nRefAt) <= 25, qPrintable(QString("member %1 paused at index %2, the free port at %3")
                                                              .arg(i).arg(anAt[i]).arg(nRefAt)));
    for (int i = 0; i < 2; ++i)
        QVERIFY(Kestra_SetDisplayCallBackEx(m.aPort[i], nullptr, nullptr));
}

void tst_PortSync::LaterMemberHoldsFirstFrame_data()
{
    QTest::addColumn<bool>("bAfterSeek");   // the group is first sent back to before B's start
    QTest::newRow("from the start") << false;
    QTest::newRow("after a group seek before its start") << true;
}

void tst_PortSync::LaterMemberHoldsFirstFrame()
{
    // B starts 8 s after A: while the clock runs through A's first 8 s, B shows (and holds) its
    // first frame, index 200, rather than nothing and rather than running on from it. A's
    // index tells how far the clock has gone.
    QFETCH(bool, bAfterSeek);
    Members m;
    QVERIFY(m.Open(m_strFarA, m_strFarB));
    QVERIFY(Kestra_Play(m.aPort[0], m.aSink[0].Handle()));
    QVERIFY(Kestra_Play(m.aPort[1], m.aSink[1].Handle()));
    int nFromA = 0;
    if (bAfterSeek) {
        // Both play inside B's recording, then the program's group seek to A's frame 25: B goes
        // to its start.
        QTRY_VERIFY_WITH_TIMEOUT(m.aLog[0].LastDisplayed() >= 205 && m.aLog[1].LastDisplayed() >= 205, 30000);
        QVERIFY(Kestra_Pause(m.aPort[0], 1) && Kestra_Pause(m.aPort[1], 1));
        m.aLog[0].Clear();
        m.aLog[1].Clear();
        QVERIFY(Kestra_SetCurrentFrameNum(m.aPort[0], 25) && Kestra_SetCurrentFrameNum(m.aPort[1], 0));
        QVERIFY(Kestra_Play(m.aPort[0], m.aSink[0].Handle()) && Kestra_Play(m.aPort[1], m.aSink[1].Handle()));
        nFromA = 25;
        // A frame the play thread was showing when the pause came may still be logged: from
        // here on only what the seek and the play show counts.
        QTRY_VERIFY_WITH_TIMEOUT(m.aLog[1].Displayed().contains(200) && m.aLog[0].Displayed().contains(25), 10000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m.aSink[1].LastIndex(), 200, 10000);
    }
    auto sinceSeek = [&](int i, int nFirst) {
        QList<int> lst = m.aLog[i].Displayed();
        const int nAt = bAfterSeek ? int(lst.lastIndexOf(nFirst)) : 0;
        return lst.mid(std::max(0, nAt));
    };
    auto lastOfA = [&] {
        const QList<int> lst = sinceSeek(0, nFromA);
        return lst.isEmpty() ? -1 : lst.last();
    };
    // Two seconds of the clock later, B has not moved.
    QTRY_VERIFY_WITH_TIMEOUT(lastOfA() >= nFromA + 50, 20000);
    QVERIFY(lastOfA() < 200);
    QCOMPARE(sinceSeek(1, 200), QList<int>{200});
    QCOMPARE(Kestra_GetCurrentFrameNum(m.aPort[1]), 0u);
    QCOMPARE(m.aSink[1].LastIndex(), 200);
    if (bAfterSeek)
        return;
    // Stopped and played again, it holds its first frame again.
    QVERIFY(Kestra_Stop(m.aPort[1]));
    m.aLog[1].Clear();
    QVERIFY(Kestra_Play(m.aPort[1], m.aSink[1].Handle()));
    QTRY_COMPARE_WITH_TIMEOUT(m.aLog[1].Displayed(), QList<int>{200}, 15000);
    const int nA = m.aLog[0].LastDisplayed();
    QTRY_VERIFY_WITH_TIMEOUT(m.aLog[0].LastDisplayed() >= nA + 25, 20000);
    QVERIFY(m.aLog[0].LastDisplayed() < 200);
    QCOMPARE(m.aLog[1].Displayed(), QList<int>{200});
    QCOMPARE(m.aSink[1].LastIndex(), 200);
}

namespace {

// A display callback that can hold the play thread, as a member that cannot keep up would.
struct Staller
{
    std::mutex mtx;
    std::condition_variable cv;
    bool bHold = false;
    int nHeldAt = -1;       // index shown when the hold began
    QList<int> lstShown;
    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo)
    {
        auto *p = static_cast<Staller *>(pInfo->nUser);
        const int nIndex = fixture::ReadFrameIndexY(reinterpret_cast<const uint8_t *>(pInfo->pBuf), pInfo->nWidth,
                                                    pInfo->nHeight, pInfo->nWidth);
        std::unique_lock lock(p->mtx);
        p->lstShown.append(nIndex);
        if (p->bHold && p->nHeldAt < 0)
            p->nHeldAt = nIndex;
        p->cv.wait(lock, [p] { return !p->bHold; });
    }
    void Release()
    {
        {
            std::lock_guard lock(mtx);
            bHold = false;
        }
        cv.notify_all();
    }
};

} // namespace

void tst_PortSync::LateMemberJumpsToKeyframe()
{
    // Member B is held for more than two groups while A plays on. Let go, it is far behind the
    // clock: its next picture is the keyframe the clock has reached, not the frame after the one
    // it stopped on.
    Staller st;
    Members m;
    // A failed check must not leave the play thread held: freeing the port would wait for it.
    auto release = qScopeGuard([&] { st.Release(); });
    QVERIFY(m.Open(m_strOne, m_strOne));
    QVERIFY(Kestra_SetDisplayCallBackEx(m.aPort[1], &Staller::OnDisplay, &st));
    QVERIFY(Kestra_Play(m.aPort[0], m.aSink[0].Handle()));
    QVERIFY(Kestra_Play(m.aPort[1], m.aSink[1].Handle()));
    QTRY_VERIFY_WITH_TIMEOUT(m.aLog[0].LastDisplayed() >= 10, 20000);
    {
        std::lock_guard lock(st.mtx);
        st.bHold = true;
    }
    QTRY_VERIFY_WITH_TIMEOUT([&] { std::lock_guard lock(st.mtx); return st.nHeldAt >= 0; }(), 10000);
    int nHeldAt = 0;
    {
        std::lock_guard lock(st.mtx);
        nHeldAt = st.nHeldAt;
    }
    const int nGop = 25;
    const bool bPassed = testwait::For([&] { return m.aLog[0].LastDisplayed() >= nHeldAt + 2 * nGop + 5; }, 20000);
    st.Release();
    QVERIFY(bPassed);
    QTRY_VERIFY_WITH_TIMEOUT([&] { std::lock_guard lock(st.mtx); return st.lstShown.size() >= 2 && st.lstShown.last() > nHeldAt; }(), 10000);
    int nNext = -1;
    {
        std::lock_guard lock(st.mtx);
        nNext = st.lstShown[st.lstShown.indexOf(nHeldAt) + 1];
    }
    QVERIFY2(nNext % nGop == 0 && nNext >= nHeldAt + nGop,
             qPrintable(QString("held at %1, next shown %2").arg(nHeldAt).arg(nNext)));
    QVERIFY(Kestra_SetDisplayCallBackEx(m.aPort[1], nullptr, nullptr));
}

void tst_PortSync::EditListHiddenFrames()
{
    // The clip holds frames 31..59 (29 frames) in 35 packets: the six from the keyframe at 25 are
    // hidden by its edit list. The group seek places a member at a fraction of its frame count,
    // so the count, the frame numbers and what plays are the 29 frames shown.
    CCallbackLog log;
    CTestSink sink;
    CPortGuard ports;
    const int nPort = ports.Open(m_strClip, &log);
    QVERIFY(nPort >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 20000);
    QCOMPARE(Kestra_GetFileTotalFrames(nPort), 29u);
    QVERIFY(Kestra_SetDisplayRegion(nPort, 0, nullptr, sink.Handle(), 0));
    QVERIFY(Kestra_OneByOne(nPort));
    QTRY_COMPARE_WITH_TIMEOUT(log.LastDisplayed(), 31, 10000);
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 28));
    QTRY_COMPARE_WITH_TIMEOUT(log.LastDisplayed(), 59, 10000);
    QCOMPARE(Kestra_SetCurrentFrameNum(nPort, 29), 0);
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_RANGE));
    QVERIFY(Kestra_Stop(nPort));
    log.Clear();
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    QTRY_COMPARE_WITH_TIMEOUT(log.FileEnds(), 1, 20000);
    const QList<int> lst = log.Displayed();
    QVERIFY(!lst.isEmpty());
    QCOMPARE(lst.first(), 31);
    QCOMPARE(lst.last(), 59);
    QVERIFY2(*std::min_element(lst.begin(), lst.end()) == 31, "a hidden frame was shown");
    QCOMPARE(Kestra_GetCurrentFrameNum(nPort), 28u);
}

QTEST_GUILESS_MAIN(tst_PortSync)
#include "tst_portsync.moc"
