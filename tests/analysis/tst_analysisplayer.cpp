// The analysis library and the playback library name the same wall clock for a recording's first
// and last frame: synchronous play compares the two (a window's position from Kestra_GetSystemTime
// against the spans from SONDRIX_AnalyzeFile), so any difference shows as a wrong ruler position.
#include "engine/analysis/include/Sondrix.h"
#include "engine/playback/include/Kestra.h"
#include "engine/tools/EncryptRemux.h"
#include "tests/support/MediaFixture.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using fixture::VideoSpec;

namespace {

// 00:04:05.678 UTC, which is 05:34:05.678 in the test's time zone; the odd milliseconds make a
// library that drops them fail.
constexpr int64_t kWallClockMs = 1718323445678;
constexpr int64_t kMtimeMs = 1625140800250;   // written last, when a file keeps no recorded time

// Splits the milliseconds into whole seconds and nanoseconds: 1625140800250 becomes 1625140800 s
// and 250000000 ns. The access time is set to the same moment.
bool SetMtimeMs(const QString &strPath, int64_t nMs)
{
    timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = time_t(nMs / 1000);
    ts[0].tv_nsec = ts[1].tv_nsec = long(nMs % 1000) * 1000000;
    return utimensat(AT_FDCWD, QFile::encodeName(strPath).constData(), ts, 0) == 0;
}

// Reads the fields as local time, so it relies on the zone set in initTestCase: 17:30:00.250 there
// gives back 12:00:00.250 UTC.
int64_t UtcMsOf(const KESTRA_SYSTEM_TIME &t)
{
    return QDateTime(QDate(int(t.dwYear), int(t.dwMon), int(t.dwDay)),
                     QTime(int(t.dwHour), int(t.dwMin), int(t.dwSec), int(t.dwMs)), Qt::LocalTime)
        .toMSecsSinceEpoch();
}

std::string Str(const QString &s) { return QFile::encodeName(s).toStdString(); }

// Brings the two libraries' separate time structs to one comparable form, and a failed QCOMPARE
// then prints both times readably.
QString Text(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s, unsigned ms)
{
    return QString::asprintf("%04u-%02u-%02u %02u:%02u:%02u.%03u", y, mo, d, h, mi, s, ms);
}
QString Text(const KESTRA_SYSTEM_TIME &t) { return Text(t.dwYear, t.dwMon, t.dwDay, t.dwHour, t.dwMin, t.dwSec, t.dwMs); }
QString Text(const SONDRIX_SYSTEM_TIME &t) { return Text(t.dwYear, t.dwMon, t.dwDay, t.dwHour, t.dwMin, t.dwSec, t.dwMs); }

// pUser must be the address of a std::atomic<bool>, since the cast from void * checks nothing. The
// flag is atomic because the test thread polls it while the index thread sets it.
void OnIndex(int, void *pUser)
{
    static_cast<std::atomic<bool> *>(pUser)->store(true);
}

} // namespace

class tst_AnalysisPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void SameFirstAndLastFrame_data();
    void SameFirstAndLastFrame();

private:
    // Shared by every row and removed with the test object, so file names must differ from row to
    // row.
    QTemporaryDir m_dir;
};

void tst_AnalysisPlayer::initTestCase()
{
    // A fixed zone makes the result independent of the machine. Its offset of 5:30 shows up local
    // time mistaken for UTC, and without daylight saving no local time is ambiguous.
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    av_log_set_level(AV_LOG_FATAL);
    QVERIFY(m_dir.isValid());
}

void tst_AnalysisPlayer::SameFirstAndLastFrame_data()
{
    // Column names and types must match the QFETCH lines of the test, which looks them up at run
    // time.
    QTest::addColumn<QString>("strContainer");
    QTest::addColumn<QString>("strCodec");
    QTest::addColumn<int>("nFps");
    QTest::addColumn<bool>("bEncrypt");
    QTest::addColumn<bool>("bRecordedTime");   // else the file's modification time counts
    QTest::newRow("mp4") << "mp4" << "h264" << 25 << false << true;
    QTest::newRow("mp4 30 fps") << "mp4" << "h264" << 30 << false << true;
    QTest::newRow("mkv") << "mkv" << "h264" << 25 << false << true;
    QTest::newRow("ts") << "ts" << "h264" << 25 << false << false;
    QTest::newRow("rec-ts") << "rec-ts" << "h264" << 30 << false << true;
    QTest::newRow("rec-ps") << "rec-ps" << "mpeg2video" << 25 << false << true;
    QTest::newRow("ps") << "ps" << "h264" << 25 << false << false;
    QTest::newRow("avi") << "avi" << "mpeg4" << 25 << false << false;
    QTest::newRow("raw h264") << "h264" << "h264" << 25 << false << false;
    QTest::newRow("encrypted mp4") << "mp4" << "h264" << 25 << true << true;
    QTest::newRow("mp4 without recorded time") << "mp4" << "h264" << 25 << false << false;
    QTest::newRow("mkv without recorded time") << "mkv" << "h264" << 30 << false << false;
    QTest::newRow("rec-ts without recorded time") << "rec-ts" << "h264" << 25 << false << false;
}

void tst_AnalysisPlayer::SameFirstAndLastFrame()
{
    QFETCH(QString, strContainer);
    QFETCH(QString, strCodec);
    QFETCH(int, nFps);
    QFETCH(bool, bEncrypt);
    QFETCH(bool, bRecordedTime);
    VideoSpec spec;
    spec.strContainer = Str(strContainer);
    spec.strCodec = Str(strCodec);
    spec.nFps = nFps;
    spec.nFrames = 80;
    // Zero asks for a file without a recorded time; the StoredWallClockMs check below confirms
    // that the container agrees with the row.
    spec.nWallClockStartMs = bRecordedTime ? kWallClockMs : 0;
    std::string strWhy;
    if (!fixture::CanMake(spec, &strWhy))
        QSKIP(strWhy.c_str());
    // The row's tag keeps names apart: "mp4 30 fps" gives agree-mp4-30-fps, with no extension to
    // tell the container.
    QString strPath = m_dir.filePath(QString("agree-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY2(fixture::MakeVideo(Str(strPath), spec, &strWhy), strWhy.c_str());
    lumivue::KeyBlock block{};
    if (bEncrypt) {
        QCOMPARE(lumivue::KeyBlockFromText("agree", &block, nullptr), lumivue::EncryptStatus::Ok);
        const QString strEnc = strPath + ".enc.mp4";
        QCOMPARE(lumivue::EncryptRecording(Str(strPath), Str(strEnc), block, nullptr), lumivue::EncryptStatus::Ok);
        strPath = strEnc;
    }
    QCOMPARE(fixture::StoredWallClockMs(spec) != 0, bRecordedTime);
    // Comes after making and encrypting the file, as any later write would move the modification
    // time, and before either library reads it.
    if (!bRecordedTime)
        QVERIFY(SetMtimeMs(strPath, kMtimeMs));

    const int nHandle = SONDRIX_CreateHandle();
    SONDRIX_FILE_INFO info{};
    QCOMPARE(SONDRIX_AnalyzeFile(nHandle, Str(strPath).c_str(), &info), SONDRIX_OK);
    SONDRIX_DestroyHandle(nHandle);

    int nPort = -1;
    QVERIFY(Kestra_GetPort(&nPort));
    std::atomic<bool> bIndexed{false};
    // A failed check returns at once: the port goes before bIndexed, which its index thread sets.
    auto freePort = qScopeGuard([&] { Kestra_FreePort(nPort); });
    // Callback and key are both set before the open, so an index finished early still raises the
    // flag.
    QVERIFY(Kestra_SetFileRefCallBack(nPort, &OnIndex, &bIndexed));
    if (bEncrypt)
        QVERIFY(Kestra_SetSecretKey(nPort, 1, reinterpret_cast<const char *>(block.data()), 128));
    QVERIFY(Kestra_OpenFile(nPort, Str(strPath).c_str()));
    QVERIFY(testwait::For([&] { return bIndexed.load(); }, 20000));
    const int nFrames = int(Kestra_GetFileTotalFrames(nPort));
    // The last frame is asked for as nFrames - 1, so a wrong count would compare the wrong frame.
    QCOMPARE(nFrames, spec.nFrames);
    KESTRA_SYSTEM_TIME stFirst{}, stLast{};
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 0));
    QVERIFY(Kestra_GetSystemTime(nPort, &stFirst));
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, nFrames - 1));
    QVERIFY(Kestra_GetSystemTime(nPort, &stLast));
    // From here the port is freed by hand to check the result; the guard must not free it again.
    freePort.dismiss();
    QVERIFY(Kestra_FreePort(nPort));

    QCOMPARE(Text(info.stStart), Text(stFirst));
    // At 25 fps frame 79 starts 3160 ms after frame 0, while the whole length is 3200 ms: both
    // libraries must mean the same end.
    QCOMPARE(Text(info.stEnd), Text(stLast));
    // A file's writing ends with its last frame: without a recorded time it began one length
    // before it was last modified (a raw stream states no length and starts at that time).
    // Containers that keep milliseconds round a 30 fps length by up to 1 ms.
    if (!bRecordedTime) {
        // 80 frames last 3200 ms at 25 fps, and 2666.67 ms, rounded to 2667, at 30 fps.
        const int64_t nLengthMs = strContainer == "h264" ? 0 : std::llround(spec.nFrames * 1000.0 / nFps);
        // Checking the player's time is enough, since the analysis start was found equal to it
        // above. Agreement alone would not show both being wrong alike.
        const int64_t nDiffMs = UtcMsOf(stFirst) - (kMtimeMs - nLengthMs);
        QVERIFY2(std::abs(nDiffMs) <= 1, qPrintable(QString("the first frame is %1 ms off").arg(nDiffMs)));
    }
}

QTEST_GUILESS_MAIN(tst_AnalysisPlayer)
#include "tst_analysisplayer.moc"
