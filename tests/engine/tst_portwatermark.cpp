// Watermarks: our record in H.264 / H.265 SEI user data (engine/common/Watermark.h) reaches the
// watermark callback for every displayed frame that carries it or holds it from its keyframe,
// exactly as the fixture wrote it; files without one (x264's own SEI user data included) never call it.
#include "engine/common/Watermark.h"
#include "tests/engine/EngineTestUtil.h"

#include <QByteArray>
#include <QMutexLocker>
#include <QTest>

#include <cstring>

using namespace enginetest;
using fixture::VideoSpec;
using fixture::WatermarkPlace;

// Checks the time packing, the payload parser and the SEI writer directly, then whole playback
// through a port. The playback tests build a file from a VideoSpec, open it, attach a
// CWatermarkLog and move through the frames. What the log last received is compared with what
// Expected derives from the same spec, so fixture and expectation share one source. The metatype
// lets a VideoSpec travel through QTest's data columns.
Q_DECLARE_METATYPE(VideoSpec)

namespace {

// Records the bytes of every watermark callback (copied: the buffer is the engine's).
class CWatermarkLog
{
public:
    // The port gets a raw pointer to this log, so the log must outlive the callbacks. The tests
    // declare it before their CPortGuard, which is therefore destroyed first.
    void Register(int nPort) { Kestra_SetCheckWatermarkCallBack(nPort, &CWatermarkLog::On, this); }
    QByteArray Last() const
    {
        QMutexLocker lock(&m_mutex);
        return m_baLast;
    }
    int Count() const { return m_nCount.load(); }
    int BadRecords() const { return m_nBad.load(); }

private:
    static void On(int, KESTRA_WATERMARK_INFO *pInfo, void *pUser)
    {
        auto *p = static_cast<CWatermarkLog *>(pUser);
        // 17 bytes is the whole callback record: the channel, its last field, sits at index 16. A
        // malformed call raises only the bad count and leaves Last() and Count() as they were, so
        // tests must check BadRecords() as well.
        if (!pInfo || !pInfo->pDataBuf || pInfo->nSize != 17 || pInfo->nDataType != KESTRA_WATERMARK_RECORD) {
            p->m_nBad.fetch_add(1);
            return;
        }
        QByteArray ba(reinterpret_cast<const char *>(pInfo->pDataBuf), pInfo->nSize);
        {
            QMutexLocker lock(&p->m_mutex);
            p->m_baLast = ba;
        }
        // Raised after the bytes are stored, so whoever sees the new count finds this record or a
        // later one in Last().
        p->m_nCount.fetch_add(1);
    }
    // Guards m_baLast; mutable so that the const Last() can lock it. The counters are atomic and
    // need no lock.
    mutable QMutex m_mutex;
    QByteArray m_baLast;
    std::atomic<int> m_nCount{0}, m_nBad{0};
};

// The callback bytes due while nFrame is shown, or an empty array when the fixture has no record
// for that frame.
QByteArray Expected(const VideoSpec &spec, int nFrame)
{
    lumivue::WatermarkRecord rec;
    if (!fixture::WatermarkOfFrame(spec, nFrame, &rec))
        return QByteArray();
    const auto a = lumivue::WatermarkCallbackBytes(rec);
    return QByteArray(reinterpret_cast<const char *>(a.data()), int(a.size()));
}

// The serial's first and last bytes differ (0x80 and 0x01), so a swapped byte order shows up in
// Payload().
lumivue::WatermarkRecord SampleRecord()
{
    lumivue::WatermarkRecord rec;
    rec.nPackedTime = lumivue::PackWatermarkTime({2014, 3, 5, 8, 7, 6});
    // Zero runs on purpose: the SEI writer must escape them, the reader unescape them.
    rec.nSerial = 0x80000001u;
    rec.aMac = {0x00, 0x00, 0x00, 0x01, 0x4E, 0x5F};
    rec.nDeviceType = 3;
    rec.nDeviceInfo = 0;
    rec.nChannel = 2;
    return rec;
}

} // namespace

class tst_PortWatermark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void PackedTime();
    void Payload_data();
    void Payload();
    void SeiNalEscaped();
    void RecordOfFrameShown_data();
    void RecordOfFrameShown();
    void NoWatermarkNoCall_data();
    void NoWatermarkNoCall();

private:
    QTemporaryDir m_dir;
};

void tst_PortWatermark::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_PortWatermark::PackedTime()
{
    const uint32_t n = lumivue::PackWatermarkTime({2014, 3, 5, 8, 7, 6});
    // Seconds take bits 0-5, minutes 6-11, hours 12-16, day 17-21, month 22-25 and years since
    // 2000 the top six, so 2014 is stored as 14.
    QCOMPARE(n, (14u << 26) | (3u << 22) | (5u << 17) | (8u << 12) | (7u << 6) | 6u);
    const lumivue::WatermarkTime t = lumivue::UnpackWatermarkTime(n);
    QCOMPARE(t.nYear, 2014);
    QCOMPARE(t.nMonth, 3);
    QCOMPARE(t.nDay, 5);
    QCOMPARE(t.nHour, 8);
    QCOMPARE(t.nMinute, 7);
    QCOMPARE(t.nSecond, 6);
    // The top field: 2063 is the last year the six bits hold.
    QCOMPARE(lumivue::UnpackWatermarkTime(lumivue::PackWatermarkTime({2063, 12, 31, 23, 59, 59})).nYear, 2063);
}

// Each rejected row changes one thing only: a single byte is XORed with nXor, or the size passed
// to the parser is off by one.
void tst_PortWatermark::Payload_data()
{
    QTest::addColumn<int>("nByte");     // -1: unchanged
    QTest::addColumn<int>("nXor");
    QTest::addColumn<int>("nSizeDelta");
    QTest::addColumn<bool>("bOurs");
    QTest::newRow("as written") << -1 << 0 << 0 << true;
    QTest::newRow("other UUID") << 3 << 0x40 << 0 << false;
    QTest::newRow("other version") << 16 << 0x02 << 0 << false;
    QTest::newRow("other length") << 17 << 0x01 << 0 << false;
    // The serial starts at byte 22, so this turns its third byte from 0x00 to 0x10. Any serial is
    // a plausible value, so the checksum has to catch it.
    QTest::newRow("damaged serial") << 24 << 0x10 << 0 << false;
    QTest::newRow("damaged CRC") << 35 << 0x01 << 0 << false;
    QTest::newRow("one byte short") << -1 << 0 << -1 << false;
    QTest::newRow("one byte more") << -1 << 0 << 1 << false;
}

void tst_PortWatermark::Payload()
{
    QFETCH(int, nByte);
    QFETCH(int, nXor);
    QFETCH(int, nSizeDelta);
    QFETCH(bool, bOurs);
    const lumivue::WatermarkRecord rec = SampleRecord();
    const auto a = lumivue::WriteWatermarkPayload(rec);
    QByteArray ba(reinterpret_cast<const char *>(a.data()), int(a.size()));
    // Gives the "one byte more" row a real byte to read. The size passed below comes from
    // a.size(), so the other rows do not include it.
    ba.append('\0');
    if (nByte >= 0)
        ba[nByte] = char(ba[nByte] ^ nXor);
    lumivue::WatermarkRecord out;
    QCOMPARE(lumivue::ParseWatermarkPayload(reinterpret_cast<const uint8_t *>(ba.constData()),
                                            size_t(int(a.size()) + nSizeDelta), &out),
             bOurs);
    if (bOurs)
        QVERIFY(out == rec);
    // The big-endian fields on the wire, the machine's order in the callback record.
    QCOMPARE(uint8_t(ba[22]), uint8_t(0x80));
    const auto aCb = lumivue::WatermarkCallbackBytes(rec);
    uint32_t nSerial = 0;
    // The serial is at bytes 4-7 of the callback record; memcpy reads it in machine order without
    // assuming alignment.
    std::memcpy(&nSerial, aCb.data() + 4, 4);
    QCOMPARE(nSerial, rec.nSerial);
    QCOMPARE(aCb[16], rec.nChannel);
}

void tst_PortWatermark::SeiNalEscaped()
{
    for (bool bHevc : {false, true}) {
        const std::vector<uint8_t> vec = lumivue::MakeWatermarkSeiNal(SampleRecord(), bHevc);
        // After two zero bytes a value of 0 to 2 must be preceded by an inserted 3: the MAC's 00
        // 00 00 01 becomes 00 00 03 00 01. The scan covers the whole vector, so the NAL unit must
        // also come without a leading start code.
        for (size_t i = 2; i < vec.size(); ++i)
            QVERIFY2(!(vec[i - 2] == 0 && vec[i - 1] == 0 && vec[i] <= 2), "a start code inside the NAL unit");
        // The RBSP stop bit followed by seven zero bits, as the payload ends on a byte boundary.
        QCOMPARE(vec.back(), uint8_t(0x80));
    }
}

void tst_PortWatermark::RecordOfFrameShown_data()
{
    QTest::addColumn<VideoSpec>("spec");
    const auto make = [](const char *szContainer, const char *szCodec, WatermarkPlace ePlace) {
        VideoSpec s;
        s.strContainer = szContainer;
        s.strCodec = szCodec;
        s.nFrames = 60;
        s.nGop = 25;   // keyframes at 0, 25, 50: one second of the watermark clock apart
        s.eWatermark = ePlace;
        s.stWatermark = SampleRecord();
        return s;
    };
    QTest::newRow("h264 mp4 every frame") << make("mp4", "h264", WatermarkPlace::EveryFrame);
    QTest::newRow("h264 ts every keyframe") << make("ts", "h264", WatermarkPlace::EveryKeyframe);
    QTest::newRow("h264 rec-ps every keyframe") << make("rec-ps", "h264", WatermarkPlace::EveryKeyframe);
    QTest::newRow("hevc mp4 every keyframe") << make("mp4", "hevc", WatermarkPlace::EveryKeyframe);
    QTest::newRow("hevc mkv every frame") << make("mkv", "hevc", WatermarkPlace::EveryFrame);
    QTest::newRow("hevc raw every frame") << make("hevc", "hevc", WatermarkPlace::EveryFrame);
}

void tst_PortWatermark::RecordOfFrameShown()
{
    QFETCH(VideoSpec, spec);
    const QString strName = QString(QTest::currentDataTag()).replace(' ', '_');
    const QString strPath = MakeFixture(m_dir, strName, spec);
    QVERIFY(!strPath.isEmpty());
    CCallbackLog log;
    CWatermarkLog wm;
    CTestSink sink;
    CPortGuard ports;
    const int nPort = ports.Open(strPath, &log);
    QVERIFY(nPort >= 0);
    // Registered before play starts, so the first displayed frame's record is not missed.
    wm.Register(nPort);
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    // Paused at once, so that from here the moves below decide which frame is shown.
    QVERIFY(Kestra_Pause(nPort, 1));
    QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 20000);

    // Frames shown by seeks (into a group, onto keyframes, the last), by a step back served from
    // the group decoded backwards, and by a step forward.
    struct Move { enum { Seek, Back, Forward } eHow; int nFrame; };
    // The groups are 0-24, 25-49 and 50-59. With records on keyframes only, frame 37 must report
    // the record of 25 and frame 59 that of 50. Stepping back from 50 to 49 crosses into the
    // previous group, so the record of 50 must give way to that of 25.
    const Move aMoves[] = {{Move::Seek, 0}, {Move::Seek, 37}, {Move::Seek, 25}, {Move::Seek, 59},
                           {Move::Seek, 50}, {Move::Back, 49}, {Move::Back, 48}, {Move::Forward, 49}};
    for (const Move &m : aMoves) {
        if (m.eHow == Move::Seek)
            QVERIFY(Kestra_SetCurrentFrameNum(nPort, m.nFrame));
        else if (m.eHow == Move::Back)
            QVERIFY(Kestra_OneByOneBack(nPort));
        else
            QVERIFY(Kestra_OneByOne(nPort));
        ENGINE_WAIT_COMPARE(log.LastDisplayed(), m.nFrame);
        // Read without a further wait: the watermark callback must have run by the time the
        // frame's display is logged.
        QCOMPARE(wm.Last().toHex(), Expected(spec, m.nFrame).toHex());
    }

    // Played through: one record per displayed frame, the last one the last frame's.
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 40));
    // Frame 40 has to be on display before the counts are taken, or its own display could fall
    // into the difference checked below.
    ENGINE_WAIT_COMPARE(log.LastDisplayed(), 40);
    const int nDisplays = log.DisplayCount(), nRecords = wm.Count();
    QVERIFY(Kestra_Play(nPort, sink.Handle()));
    QTRY_COMPARE_WITH_TIMEOUT(log.FileEnds(), 1, 10000);
    QCOMPARE(log.LastDisplayed(), 59);
    // Comparing increases rather than totals keeps the earlier seeks and steps out of the check.
    QCOMPARE(wm.Count() - nRecords, log.DisplayCount() - nDisplays);
    QCOMPARE(wm.Last().toHex(), Expected(spec, 59).toHex());
    QCOMPARE(wm.BadRecords(), 0);
    QVERIFY(ports.Free(nPort));
}

void tst_PortWatermark::NoWatermarkNoCall_data()
{
    QTest::addColumn<VideoSpec>("spec");
    // One spec is changed from row to row; each row stores its own copy, so later changes do not
    // reach earlier rows. The first row keeps the default codec and container.
    VideoSpec s;
    s.nFrames = 30;
    s.nGop = 10;
    // libx264 writes its own version string as SEI user data: another UUID, not ours.
    QTest::newRow("plain h264 mp4") << s;
    s.strCodec = "hevc";
    s.strContainer = "mkv";
    QTest::newRow("plain hevc mkv") << s;
    s.strCodec = "mpeg4";
    s.strContainer = "avi";
    QTest::newRow("mpeg4 avi") << s;
}

void tst_PortWatermark::NoWatermarkNoCall()
{
    QFETCH(VideoSpec, spec);
    const QString strName = "plain_" + QString(QTest::currentDataTag()).replace(' ', '_');
    const QString strPath = MakeFixture(m_dir, strName, spec);
    QVERIFY(!strPath.isEmpty());
    CCallbackLog log;
    CWatermarkLog wm;
    CPortGuard ports;
    const int nPort = ports.Open(strPath);
    QVERIFY(nPort >= 0);
    log.Register(nPort);
    wm.Register(nPort);
    QVERIFY(Kestra_Play(nPort, nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(log.FileEnds(), 1, 10000);
    // Shows that playback reached the last frame, index 29 of 30; without it, zero callbacks could
    // just mean that nothing was displayed.
    QCOMPARE(log.LastDisplayed(), spec.nFrames - 1);
    QCOMPARE(wm.Count(), 0);
    // A malformed call would not raise Count(), so both counters must be zero to show that the
    // callback never ran.
    QCOMPARE(wm.BadRecords(), 0);
    QVERIFY(ports.Free(nPort));
}

QTEST_GUILESS_MAIN(tst_PortWatermark)
#include "tst_portwatermark.moc"
