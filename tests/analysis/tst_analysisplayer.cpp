// The analysis library and the playback library name the same wall clock for a recording's first
// and last frame: synchronous play compares the two (a window's position from Kestra_GetSystemTime
// against the spans from SONDRIX_AnalyzeFile), so any difference shows as a wrong ruler position.
#include "engine/analysis/include/Sondrix.h"
#include "engine/playback/include/Kestra.h"
#include "engine/tools/EncryptRemux.h"
#include "tests/support/MediaFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <ctime>

using fixture::VideoSpec;

namespace {

constexpr int64_t kWallClockMs = 1718323445678;

std::string Str(const QString &s) { return QFile::encodeName(s).toStdString(); }

QString Text(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s, unsigned ms)
{
    return QString::asprintf("%04u-%02u-%02u %02u:%02u:%02u.%03u", y, mo, d, h, mi, s, ms);
}
QString Text(const KESTRA_SYSTEM_TIME &t) { return Text(t.dwYear, t.dwMon, t.dwDay, t.dwHour, t.dwMin, t.dwSec, t.dwMs); }
QString Text(const SONDRIX_SYSTEM_TIME &t) { return Text(t.dwYear, t.dwMon, t.dwDay, t.dwHour, t.dwMin, t.dwSec, t.dwMs); }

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
    QTemporaryDir m_dir;
};

void tst_AnalysisPlayer::initTestCase()
{
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    av_log_set_level(AV_LOG_FATAL);
    QVERIFY(m_dir.isValid());
}

void tst_AnalysisPlayer::SameFirstAndLastFrame_data()
{
    QTest::addColumn<QString>("strContainer");
    QTest::addColumn<QString>("strCodec");
    QTest::addColumn<int>("nFps");
    QTest::addColumn<bool>("bEncrypt");
    QTest::newRow("mp4") << "mp4" << "h264" << 25 << false;
    QTest::newRow("mp4 30 fps") << "mp4" << "h264" << 30 << false;
    QTest::newRow("mkv") << "mkv" << "h264" << 25 << false;
    QTest::newRow("ts") << "ts" << "h264" << 25 << false;
    QTest::newRow("rec-ts") << "rec-ts" << "h264" << 30 << false;
    QTest::newRow("rec-ps") << "rec-ps" << "mpeg2video" << 25 << false;
    QTest::newRow("ps") << "ps" << "h264" << 25 << false;
    QTest::newRow("avi") << "avi" << "mpeg4" << 25 << false;
    QTest::newRow("raw h264") << "h264" << "h264" << 25 << false;
    QTest::newRow("encrypted mp4") << "mp4" << "h264" << 25 << true;
}

void tst_AnalysisPlayer::SameFirstAndLastFrame()
{
    QFETCH(QString, strContainer);
    QFETCH(QString, strCodec);
    QFETCH(int, nFps);
    QFETCH(bool, bEncrypt);
    VideoSpec spec;
    spec.strContainer = Str(strContainer);
    spec.strCodec = Str(strCodec);
    spec.nFps = nFps;
    spec.nFrames = 80;
    spec.nWallClockStartMs = kWallClockMs;
    std::string strWhy;
    if (!fixture::CanMake(spec, &strWhy))
        QSKIP(strWhy.c_str());
    QString strPath = m_dir.filePath(QString("agree-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY2(fixture::MakeVideo(Str(strPath), spec, &strWhy), strWhy.c_str());
    lumivue::KeyBlock block{};
    if (bEncrypt) {
        QCOMPARE(lumivue::KeyBlockFromText("agree", &block, nullptr), lumivue::EncryptStatus::Ok);
        const QString strEnc = strPath + ".enc.mp4";
        QCOMPARE(lumivue::EncryptRecording(Str(strPath), Str(strEnc), block, nullptr), lumivue::EncryptStatus::Ok);
        strPath = strEnc;
    }

    const int nHandle = SONDRIX_CreateHandle();
    SONDRIX_FILE_INFO info{};
    QCOMPARE(SONDRIX_AnalyzeFile(nHandle, Str(strPath).c_str(), &info), SONDRIX_OK);
    SONDRIX_DestroyHandle(nHandle);

    int nPort = -1;
    QVERIFY(Kestra_GetPort(&nPort));
    std::atomic<bool> bIndexed{false};
    QVERIFY(Kestra_SetFileRefCallBack(nPort, &OnIndex, &bIndexed));
    if (bEncrypt)
        QVERIFY(Kestra_SetSecretKey(nPort, 1, reinterpret_cast<const char *>(block.data()), 128));
    QVERIFY(Kestra_OpenFile(nPort, Str(strPath).c_str()));
    QVERIFY(QTest::qWaitFor([&] { return bIndexed.load(); }, 20000));
    const int nFrames = int(Kestra_GetFileTotalFrames(nPort));
    QCOMPARE(nFrames, spec.nFrames);
    KESTRA_SYSTEM_TIME stFirst{}, stLast{};
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, 0));
    QVERIFY(Kestra_GetSystemTime(nPort, &stFirst));
    QVERIFY(Kestra_SetCurrentFrameNum(nPort, nFrames - 1));
    QVERIFY(Kestra_GetSystemTime(nPort, &stLast));
    QVERIFY(Kestra_FreePort(nPort));

    QCOMPARE(Text(info.stStart), Text(stFirst));
    QCOMPARE(Text(info.stEnd), Text(stLast));
}

QTEST_GUILESS_MAIN(tst_AnalysisPlayer)
#include "tst_analysisplayer.moc"
