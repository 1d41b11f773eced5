// The file-analysis library and the encryption helpers on generated recordings: start and end
// wall clock of every container the player reads, the encrypted flag, clean failures on bad
// files and arguments; the key ID derivation, the encryption probe, and the encrypt tool's
// round trip through libavformat's own decryption.
//
// The tests run in a time zone with a half-hour offset and summer time, so a UTC time passed
// off as local (or the reverse) cannot go unnoticed.
#include "engine/analysis/include/Sondrix.h"
#include "engine/common/Encryption.h"
#include "engine/tools/EncryptRemux.h"
#include "tests/support/MediaFixture.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

using fixture::VideoSpec;
Q_DECLARE_METATYPE(fixture::VideoSpec)

namespace {

// The instant is shortly after midnight UTC, so in the tests' time zone (2 h 30 min behind in
// June) it is 21:34:05.678 on the previous day: a mix-up of zones changes the date as well as the
// hour. The 678 ms show whether fractions of a second survive.
constexpr int64_t kWallClockMs = 1718323445678;     // 2024-06-14 00:04:05.678 UTC
constexpr int64_t kMtimeMs = 1625140800250;         // 2021-07-01 12:00:00.250 UTC

// Turns a Qt string into the bytes the file system and FFmpeg expect; the container and codec
// names of a VideoSpec go through it too.
std::string Str(const QString &s) { return QFile::encodeName(s).toStdString(); }

// Joins the two 32-bit halves the C interface returns. Each half is widened before it is used,
// because shifting a 32-bit value by 32 is undefined. For kWallClockMs the halves are high 400 and
// low 336527278: 400 * 4294967296 + 336527278 = 1718323445678.
int64_t UtcMs(unsigned nLow, unsigned nHigh) { return int64_t(uint64_t(nLow) | (uint64_t(nHigh) << 32)); }

// The local time a player shows for a UTC instant, worked out by Qt rather than by the library.
QDateTime LocalOf(const SONDRIX_SYSTEM_TIME &t)
{
    // The fields are read as local time, so toMSecsSinceEpoch() on the result leads back to the
    // UTC instant, and the tests can compare it with plain milliseconds.
    return QDateTime(QDate(int(t.dwYear), int(t.dwMon), int(t.dwDay)),
                     QTime(int(t.dwHour), int(t.dwMin), int(t.dwSec), int(t.dwMs)), Qt::LocalTime);
}

// Sets the access and modification times alike and returns false when the system call fails. nMs
// must not be negative, since its remainder becomes the nanoseconds: 1625140800250 gives
// 1625140800 s and 250000000 ns.
bool SetMtimeMs(const QString &strPath, int64_t nMs)
{
    timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = time_t(nMs / 1000);
    ts[0].tv_nsec = ts[1].tv_nsec = long(nMs % 1000) * 1000000;
    return utimensat(AT_FDCWD, QFile::encodeName(strPath).constData(), ts, 0) == 0;
}

// Returns -1 when the analysis fails, which no expected start in these tests equals, so a failure
// shows up in the caller's range check.
int64_t StartUtcMs(int nHandle, const QString &strPath)
{
    SONDRIX_FILE_INFO info{};
    if (SONDRIX_AnalyzeFile(nHandle, QFile::encodeName(strPath).constData(), &info) != SONDRIX_OK)
        return -1;
    return UtcMs(info.dwStartUtcMsLow, info.dwStartUtcMsHigh);
}

// Remuxes a file with one of libavformat's muxers; *pnNoPts counts the video packets that come
// back without a presentation time (FFmpeg's program-stream muxer leaves it out where several
// frames share a PES packet).
bool Remux(const QString &strIn, const QString &strOut, const char *szMuxer, int *pnNoPts)
{
    // Both contexts start as null, so the shared cleanup below can tell whether the output was
    // ever allocated.
    AVFormatContext *pIn = nullptr, *pOut = nullptr;
    if (avformat_open_input(&pIn, Str(strIn).c_str(), nullptr, nullptr) < 0)
        return false;
    // From here on bOk carries the outcome: each step runs only if the ones before it succeeded,
    // and the cleanup is reached either way.
    bool bOk = avformat_find_stream_info(pIn, nullptr) >= 0
               && avformat_alloc_output_context2(&pOut, nullptr, szMuxer, Str(strOut).c_str()) >= 0;
    for (unsigned i = 0; bOk && i < pIn->nb_streams; ++i) {
        AVStream *pSt = avformat_new_stream(pOut, nullptr);
        bOk = pSt && avcodec_parameters_copy(pSt->codecpar, pIn->streams[i]->codecpar) >= 0;
        if (bOk) {
            // The tag copied from the source belongs to that container and may be refused by the
            // new one; 0 lets the muxer choose its own.
            pSt->codecpar->codec_tag = 0;
            pSt->time_base = pIn->streams[i]->time_base;
        }
    }
    // Writing the header may change the output streams' time bases, so the packets can only be
    // rescaled after this call.
    bOk = bOk && avio_open(&pOut->pb, Str(strOut).c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(pOut, nullptr) >= 0;
    AVPacket *pPkt = av_packet_alloc();
    while (bOk && av_read_frame(pIn, pPkt) >= 0) {
        av_packet_rescale_ts(pPkt, pIn->streams[pPkt->stream_index]->time_base, pOut->streams[pPkt->stream_index]->time_base);
        // The interleaving writer takes over the packet's reference and leaves the packet blank,
        // which is why this loop has no av_packet_unref, unlike the counting loop below.
        bOk = av_interleaved_write_frame(pOut, pPkt) >= 0;
    }
    av_packet_free(&pPkt);
    // The trailer may be written only after a successful header, which bOk guarantees here.
    bOk = bOk && av_write_trailer(pOut) >= 0;
    if (pOut) {
        // Freeing the format context does not close its file, so the file is closed first; this
        // also flushes the output before it is read back.
        avio_closep(&pOut->pb);
        avformat_free_context(pOut);
    }
    // Closing sets pIn back to null, so that the same pointer can open the finished file for the
    // counting pass.
    avformat_close_input(&pIn);
    if (!bOk || !pnNoPts)
        return bOk;
    *pnNoPts = 0;
    // The counting pass reads the written file through the demuxer, so it sees the timestamps as
    // the analysis library will find them, not as they were handed to the muxer.
    if (avformat_open_input(&pIn, Str(strOut).c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(pIn, nullptr) < 0)
        return false;
    pPkt = av_packet_alloc();
    while (av_read_frame(pIn, pPkt) >= 0) {
        if (pIn->streams[pPkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && pPkt->pts == AV_NOPTS_VALUE)
            ++*pnNoPts;
        av_packet_unref(pPkt);
    }
    av_packet_free(&pPkt);
    avformat_close_input(&pIn);
    return true;
}

// Copies the key's bytes to the front of a zeroed block: "abc" becomes 61 62 63 followed by zeros.
// A longer key would be cut silently here, whereas KeyBlockFromText refuses it, so the tests pass
// only keys that fit.
lumivue::KeyBlock BlockOf(const char *szKey)
{
    lumivue::KeyBlock b{};
    std::memcpy(b.data(), szKey, std::min(std::strlen(szKey), b.size()));
    return b;
}

// Decodes the file (with the hex key when given) and reads each frame's index, in display order.
QList<int> FrameIndices(const QString &strPath, const std::string &strKeyHex)
{
    // The list stays empty when the file cannot be opened or has no decodable video, so a caller
    // must compare its length as well as its values.
    QList<int> lst;
    AVFormatContext *pFmt = nullptr;
    AVDictionary *pOpts = nullptr;
    if (!strKeyHex.empty())
        av_dict_set(&pOpts, "decryption_key", strKeyHex.c_str(), 0);
    const int nOpen = avformat_open_input(&pFmt, Str(strPath).c_str(), nullptr, &pOpts);
    // After the open call the dictionary holds whatever options were not consumed; it has to be
    // freed whether or not the call succeeded.
    av_dict_free(&pOpts);
    if (nOpen < 0)
        return lst;
    // A failure here gives -1, which leads to a null decoder and a null context below; the
    // decoding block is then skipped and the cleanup still runs.
    const int nVideo = avformat_find_stream_info(pFmt, nullptr) >= 0
                           ? av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    const AVCodec *pDec = nVideo >= 0 ? avcodec_find_decoder(pFmt->streams[nVideo]->codecpar->codec_id) : nullptr;
    AVCodecContext *pCtx = pDec ? avcodec_alloc_context3(pDec) : nullptr;
    AVPacket *pPkt = av_packet_alloc();
    AVFrame *pFrame = av_frame_alloc();
    if (pCtx && avcodec_parameters_to_context(pCtx, pFmt->streams[nVideo]->codecpar) >= 0
        && avcodec_open2(pCtx, pDec, nullptr) >= 0) {
        // One packet may yield no picture or several, because B-frames are held back for
        // reordering. The decoder is therefore emptied until it reports that it needs more input
        // or has ended.
        auto drain = [&] {
            while (avcodec_receive_frame(pCtx, pFrame) >= 0) {
                lst << fixture::ReadFrameIndexY(pFrame->data[0], pFrame->width, pFrame->height, pFrame->linesize[0]);
                av_frame_unref(pFrame);
            }
        };
        while (av_read_frame(pFmt, pPkt) >= 0) {
            // A packet the decoder rejects is dropped and reading goes on, so undecodable pictures
            // make the list shorter instead of ending it. The check without a key in
            // EncryptRoundTrip counts on this.
            if (pPkt->stream_index == nVideo && avcodec_send_packet(pCtx, pPkt) >= 0)
                drain();
            av_packet_unref(pPkt);
        }
        // A null packet puts the decoder into draining mode; without it the last pictures held for
        // reordering would be missing from the list.
        avcodec_send_packet(pCtx, nullptr);
        drain();
    }
    // These calls accept null pointers, so the cleanup needs no tests for the steps that were not
    // reached.
    av_frame_free(&pFrame);
    av_packet_free(&pPkt);
    avcodec_free_context(&pCtx);
    avformat_close_input(&pFmt);
    return lst;
}

} // namespace

// Qt Test runs the private slots in order of declaration and calls each slot once per row of its
// _data partner. The slots share the temporary folder and one library handle, both prepared in
// initTestCase; otherwise each makes the files it needs, so single tests can be run alone.
class tst_Analysis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void Times_data();
    void Times();
    void EncryptedFlag_data();
    void EncryptedFlag();
    void BadFiles_data();
    void BadFiles();
    void DamagedFileStillAnalysed();
    void BadArguments();
    void HandlesAcrossThreads();

    void KeyIdOfRightAndWrongKey();
    void ProbeEncryption_data();
    void ProbeEncryption();
    void EncryptRoundTrip_data();
    void EncryptRoundTrip();
    void KeyBlockFromText_data();
    void KeyBlockFromText();
    void EncryptRefusals_data();
    void EncryptRefusals();
    void EncryptToolExitCodes_data();
    void EncryptToolExitCodes();

private:
    QString Make(const QString &strName, const VideoSpec &spec);
    QString MakeEncrypted(const QString &strName, const char *szKey);

    // Holds every generated file and is removed with its contents when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    // -1 is one of the two values the library must reject as a handle, so it marks that none has
    // been created yet.
    int m_nHandle = -1;
};

void tst_Analysis::initTestCase()
{
    // The zone has to be in place before the first conversion to local time; tzset makes the C
    // library take it up. St. John's is 3 h 30 min behind UTC, 2 h 30 min in summer.
    qputenv("TZ", "America/St_Johns");
    tzset();
    // Decoding the encrypted samples without their key is meant to fail; keep its noise out.
    av_log_set_level(AV_LOG_FATAL);
    // A failed check in initTestCase makes Qt Test skip all the test functions, so they may rely
    // on the folder and the handle.
    QVERIFY(m_dir.isValid());
    m_nHandle = SONDRIX_CreateHandle();
    QVERIFY(m_nHandle != 0 && m_nHandle != -1);
}

// Generates the recording on the first call and returns the existing file on later ones. The name
// alone decides, not the spec, so two different specs must never share a name. An empty string
// means that the file could not be made.
QString tst_Analysis::Make(const QString &strName, const VideoSpec &spec)
{
    const QString strPath = m_dir.filePath(strName);
    if (QFile::exists(strPath))
        return strPath;
    std::string strErr;
    if (!fixture::MakeVideo(Str(strPath), spec, &strErr)) {
        qWarning("fixture %s: %s", qPrintable(strName), strErr.c_str());
        return {};
    }
    return strPath;
}

// Makes a clear recording with sound and encrypts it under the wanted name. The clear source is
// reused through Make, but the encryption runs on every call. An empty string means that either
// step failed, with the reason in the log.
QString tst_Analysis::MakeEncrypted(const QString &strName, const char *szKey)
{
    VideoSpec spec;
    spec.nWallClockStartMs = kWallClockMs;
    spec.strAudio = "aac";
    const QString strClear = Make("clear-for-" + strName, spec);
    const QString strPath = m_dir.filePath(strName);
    std::string strErr;
    if (strClear.isEmpty()
        || lumivue::EncryptRecording(Str(strClear), Str(strPath), BlockOf(szKey), &strErr) != lumivue::EncryptStatus::Ok) {
        qWarning("encrypt %s: %s", qPrintable(strName), strErr.c_str());
        return {};
    }
    return strPath;
}

// Each row describes one recording to generate. The container column also picks the special cases
// in Times: "vob" is generated as "ps" and remuxed, and "h264" and "hevc" are raw streams without
// a length.
void tst_Analysis::Times_data()
{
    QTest::addColumn<QString>("strContainer");
    QTest::addColumn<QString>("strCodec");
    QTest::addColumn<int>("nFps");
    QTest::addColumn<int>("nFrames");
    QTest::addColumn<int>("nBFrames");
    QTest::addColumn<bool>("bWallClock");     // written into the file; else the mtime less the length counts
    // Formats whose frames are known by presentation time, then those the player numbers.
    QTest::newRow("mp4 creation_time") << "mp4" << "h264" << 25 << 75 << 2 << true;
    QTest::newRow("mp4 no creation_time") << "mp4" << "h264" << 25 << 75 << 2 << false;
    QTest::newRow("mp4 30 fps") << "mp4" << "h264" << 30 << 100 << 2 << true;
    QTest::newRow("mov") << "mov" << "h264" << 25 << 60 << 0 << true;
    QTest::newRow("mkv ms clock") << "mkv" << "h264" << 25 << 75 << 2 << true;
    QTest::newRow("ts") << "ts" << "h264" << 25 << 75 << 2 << false;
    QTest::newRow("rec-ts") << "rec-ts" << "h264" << 25 << 75 << 2 << true;
    // At 30 fps a frame does not last a whole number of milliseconds: the last of 95 frames starts
    // 94 * 1000 / 30 = 3133.33 ms after the first, so the expected end is rounded to 3133.
    QTest::newRow("rec-ts 30 fps") << "rec-ts" << "h264" << 30 << 95 << 2 << true;
    QTest::newRow("rec-ps") << "rec-ps" << "h264" << 25 << 75 << 2 << true;
    QTest::newRow("rec-ps mpeg2") << "rec-ps" << "mpeg2video" << 25 << 50 << 2 << true;
    QTest::newRow("ps") << "ps" << "h264" << 25 << 75 << 2 << false;
    // Written by FFmpeg's own muxer: some reference frames come without a presentation time.
    QTest::newRow("ps from libavformat's muxer") << "vob" << "mpeg2video" << 25 << 75 << 2 << false;
    QTest::newRow("avi") << "avi" << "mpeg4" << 25 << 75 << 2 << false;
    QTest::newRow("avi mjpeg") << "avi" << "mjpeg" << 25 << 40 << 0 << false;
    QTest::newRow("raw h264") << "h264" << "h264" << 25 << 75 << 2 << false;
    QTest::newRow("raw hevc") << "hevc" << "hevc" << 25 << 50 << 0 << false;
    // With one frame the last frame is also the first, so the expected end equals the start.
    QTest::newRow("one frame") << "mp4" << "h264" << 25 << 1 << 0 << true;
    // The last of the 1000 frames starts 999 * 40 = 39960 ms after the first, far enough into the
    // file that the end cannot be found in its opening part.
    QTest::newRow("long gop, 1000 frames") << "rec-ts" << "h264" << 25 << 1000 << 2 << true;
}

// Works out the expected start and end from the spec alone, then checks them in each form the
// library offers: UTC milliseconds, local calendar fields, and the raw bytes of the extended
// structure.
void tst_Analysis::Times()
{
    QFETCH(QString, strContainer);
    QFETCH(QString, strCodec);
    QFETCH(int, nFps);
    QFETCH(int, nFrames);
    QFETCH(int, nBFrames);
    QFETCH(bool, bWallClock);
    VideoSpec spec;
    spec.strContainer = Str(strContainer);
    spec.strCodec = Str(strCodec);
    spec.nFps = nFps;
    spec.nFrames = nFrames;
    spec.nBFrames = nBFrames;
    // The GOP is at most 25 frames and never longer than the clip: 75 frames give 25, one frame
    // gives 1. B-frames need a GOP longer than their number, so otherwise they are turned off.
    spec.nGop = std::min(25, std::max(nFrames, 1));
    if (nBFrames >= spec.nGop)
        spec.nBFrames = 0;
    // 0 tells the fixture to record no wall clock, which sends the row down the modification-time
    // branch below.
    spec.nWallClockStartMs = bWallClock ? kWallClockMs : 0;
    const bool bRemux = strContainer == "vob";
    if (bRemux)
        spec.strContainer = "ps";
    std::string strWhy;
    // A recording the fixture says it cannot make skips the row with the reason, rather than
    // failing it.
    if (!fixture::CanMake(spec, &strWhy))
        QSKIP(strWhy.c_str());
    // The row's name is part of the file name because several rows share a container, and Make
    // would otherwise hand a row the file of an earlier one.
    QString strPath = Make(QString("times-%1.%2").arg(QTest::currentDataTag()).arg(strContainer), spec);
    QVERIFY(!strPath.isEmpty());
    if (bRemux) {
        const QString strRemuxed = strPath + ".vob";
        int nNoPts = 0;
        QVERIFY(Remux(strPath, strRemuxed, "vob", &nNoPts));
        QVERIFY2(nNoPts > 0, "the muxer wrote every presentation time: this row tests nothing");
        strPath = strRemuxed;
    }

    // Asks the fixture what the file really stores instead of assuming kWallClockMs; 0 means that
    // the file has no recorded time.
    int64_t nStartMs = fixture::StoredWallClockMs(spec);
    if (nStartMs == 0) {
        // Without a recorded time the file's writing ended at its modification time: it began one
        // length (nFrames frame durations) earlier. A raw stream states no length and keeps the
        // modification time.
        QVERIFY(SetMtimeMs(strPath, kMtimeMs));
        const bool bRawStream = strContainer == "h264" || strContainer == "hevc";
        // For 75 frames at 25 fps the length is 3000 ms, so the expected start is 1625140800250 -
        // 3000 = 1625140797250.
        nStartMs = kMtimeMs - (bRawStream ? 0 : std::llround(double(nFrames) * 1000.0 / nFps));
        // Where frames come without a presentation time, the length is what the timestamps
        // that are there show: up to two frames short.
        const int64_t nSlackMs = bRemux ? 2 * 1000 / nFps : 0;
        const int64_t nGotMs = StartUtcMs(m_nHandle, strPath);
        QVERIFY2(nGotMs <= nStartMs + nSlackMs && nGotMs >= nStartMs,
                 qPrintable(QString("start %1, the modification time less the length %2").arg(nGotMs).arg(nStartMs)));
        // The remaining checks are relative to the start the library found, so that in the remuxed
        // row the slack is not counted against the end as well. In the other rows this changes
        // nothing.
        nStartMs = nGotMs;
    }
    // The end is the time at which the last frame begins, not when it stops being shown: 75 frames
    // at 25 fps give 74 * 40 = 2960 ms.
    const int64_t nEndMs = nStartMs + std::llround(double(nFrames - 1) * 1000.0 / nFps);

    SONDRIX_FILE_INFO info{};
    QCOMPARE(SONDRIX_AnalyzeFile(m_nHandle, Str(strPath).c_str(), &info), SONDRIX_OK);
    QCOMPARE(UtcMs(info.dwStartUtcMsLow, info.dwStartUtcMsHigh), nStartMs);
    QCOMPARE(UtcMs(info.dwEndUtcMsLow, info.dwEndUtcMsHigh), nEndMs);
    // LocalOf converts the calendar fields back to UTC, so a library that put UTC into them would
    // be off by the zone's whole offset.
    QCOMPARE(LocalOf(info.stStart).toMSecsSinceEpoch(), nStartMs);
    QCOMPARE(LocalOf(info.stEnd).toMSecsSinceEpoch(), nEndMs);

    // The extended call gives the same times, as bytes at the documented offsets.
    SONDRIX_FILE_INFO_EX ex{};
    QCOMPARE(SONDRIX_AnalyzeFileEX(m_nHandle, Str(strPath).c_str(), &ex), SONDRIX_OK);
    QCOMPARE(ex.dwEncryptType, unsigned(SONDRIX_ENCRYPT_NONE));
    // Looking at the structure as bytes checks the binary layout that callers depend on; comparing
    // members by name would still pass if the fields moved.
    const auto *pBytes = reinterpret_cast<const uint8_t *>(&ex);
    // The 56 bytes at offset 44 hold the local start and end one after the other. The start's year
    // comes first, at 44, and the end's milliseconds come last, at 96, so the block stops just
    // before offset 100.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(pBytes + 44), 56),
             QByteArray(reinterpret_cast<const char *>(&info.stStart), 56));
    uint32_t nYear = 0, nEndMsField = 0;
    std::memcpy(&nYear, pBytes + 44, 4);
    std::memcpy(&nEndMsField, pBytes + 96, 4);
    // fromMSecsSinceEpoch gives local time, which matches the local year stored in the structure.
    QCOMPARE(int(nYear), QDateTime::fromMSecsSinceEpoch(nStartMs).date().year());
    // The zone's offset is a whole number of seconds, so the milliseconds are the same in local
    // time and UTC: a start at .678 plus 2960 ms ends at .638.
    QCOMPARE(int64_t(nEndMsField), nEndMs % 1000);
}

void tst_Analysis::EncryptedFlag_data()
{
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<unsigned>("nType");
    QTest::newRow("cenc mp4") << "cenc" << unsigned(SONDRIX_ENCRYPT_CENC);
    QTest::newRow("clear mp4") << "mp4" << unsigned(SONDRIX_ENCRYPT_NONE);
    QTest::newRow("recorder file") << "rec-ts" << unsigned(SONDRIX_ENCRYPT_NONE);
}

// Checks the flag through its byte offset rather than its member name, and checks that encryption
// does not cost the file its times.
void tst_Analysis::EncryptedFlag()
{
    QFETCH(QString, strKind);
    QFETCH(unsigned, nType);
    QString strPath;
    if (strKind == "cenc") {
        strPath = MakeEncrypted("flag-cenc.mp4", "secret");
    } else {
        VideoSpec spec;
        spec.strContainer = Str(strKind);
        spec.nWallClockStartMs = kWallClockMs;
        strPath = Make("flag-" + strKind, spec);
    }
    QVERIFY(!strPath.isEmpty());
    SONDRIX_FILE_INFO_EX ex{};
    QCOMPARE(SONDRIX_AnalyzeFileEX(m_nHandle, Str(strPath).c_str(), &ex), SONDRIX_OK);
    // Offset 100 directly follows the 56 bytes of times that the Times test checks.
    uint32_t nAt100 = 0;
    std::memcpy(&nAt100, reinterpret_cast<const uint8_t *>(&ex) + 100, 4);
    QCOMPARE(nAt100, nType);
    // An encrypted file's times come from its index and its kept creation_time, not its pictures.
    VideoSpec specStored;
    // The encrypted file was made from a clear MP4, so its start is expected to be what an MP4
    // stores.
    specStored.strContainer = strKind == "cenc" ? "mp4" : Str(strKind);
    specStored.nWallClockStartMs = kWallClockMs;
    const int64_t nStart = fixture::StoredWallClockMs(specStored);
    QCOMPARE(UtcMs(ex.stInfo.dwStartUtcMsLow, ex.stInfo.dwStartUtcMsHigh), nStart);
    // The last of the 75 frames begins 74 intervals of 40 ms, or 2960 ms, after the first.
    QCOMPARE(UtcMs(ex.stInfo.dwEndUtcMsLow, ex.stInfo.dwEndUtcMsHigh), nStart + 74 * 40);
}

void tst_Analysis::BadFiles_data()
{
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<int>("nResult");
    QTest::newRow("missing") << "missing" << SONDRIX_ERR_OPEN_FILE;
    // Only a path that does not exist counts as an open error; a folder is there, so it is
    // reported as something that is not a recording.
    QTest::newRow("folder") << "folder" << SONDRIX_ERR_FORMAT;
    QTest::newRow("zero bytes") << "empty" << SONDRIX_ERR_FORMAT;
    QTest::newRow("text") << "text" << SONDRIX_ERR_FORMAT;
    QTest::newRow("recorder header only") << "header" << SONDRIX_ERR_FORMAT;
    QTest::newRow("mp4 cut before its index") << "cut-mp4" << SONDRIX_ERR_FORMAT;
    QTest::newRow("wav, a container the player does not read") << "wav" << SONDRIX_ERR_FORMAT;
}

// Builds one bad input per row under its own name and expects the exact error from the extended
// call, any negative result from the plain call, and no leftovers in either structure.
void tst_Analysis::BadFiles()
{
    QFETCH(QString, strKind);
    QFETCH(int, nResult);
    const QString strPath = m_dir.filePath("bad-" + strKind);
    if (strKind == "folder") {
        QVERIFY(QDir().mkpath(strPath));
    } else if (strKind == "cut-mp4") {
        // The index comes after the media data in this file, so keeping the first half leaves
        // pictures that nothing describes.
        const QString strFull = Make("bad-source.mp4", VideoSpec{});
        QVERIFY(fixture::Truncate(Str(strFull), Str(strPath), 0.5));
    } else if (strKind == "wav") {
        QFile f(strPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A 44-byte PCM header with no samples.
        f.write(QByteArray::fromHex("524946462400000057415645666d74201000000001000100401f0000803e0000020010006461746100000000"));
    } else if (strKind != "missing") {
        QFile f(strPath);
        // Opening for writing already creates the file, so the zero-byte row needs no further
        // step.
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (strKind == "text")
            f.write("This is not a recording.\n", 25);
        // The length 12 is given because the literal contains zero bytes, at which a plain C
        // string would end. The header is then padded with zeros to 40 bytes, with no media after
        // it.
        if (strKind == "header")
            f.write(QByteArray("IMZQ\0\0\0\0\x03\0\0\x01", 12).leftJustified(40, '\0'));
    }
    SONDRIX_FILE_INFO_EX ex{};
    // The odd starting value proves that a failing call sets the type itself; with a zeroed
    // structure an untouched field could look like a correct answer.
    ex.dwEncryptType = 7;
    QCOMPARE(SONDRIX_AnalyzeFileEX(m_nHandle, Str(strPath).c_str(), &ex), nResult);
    QCOMPARE(ex.dwEncryptType, unsigned(SONDRIX_ENCRYPT_NONE));
    SONDRIX_FILE_INFO info{};
    QVERIFY(SONDRIX_AnalyzeFile(m_nHandle, Str(strPath).c_str(), &info) < 0);
    // The structure was zeroed before the call, so a year of 0 shows that a failed analysis leaves
    // no half-filled start time.
    QCOMPARE(info.stStart.dwYear, 0u);
}

// Tests two kinds of damage to a recorder file: a cut, whose result can be predicted within
// limits, and flipped bits, where only a proper return is asked for.
void tst_Analysis::DamagedFileStillAnalysed()
{
    // A stream container cut short still plays up to the cut, and its end is where the cut is.
    VideoSpec spec;
    spec.strContainer = "rec-ts";
    // The full recording lasts until 249 * 40 = 9960 ms, long enough for a cut at half its size to
    // land well inside it.
    spec.nFrames = 250;
    spec.nWallClockStartMs = kWallClockMs;
    const QString strFull = Make("damaged-full.rec", spec);
    const QString strCut = m_dir.filePath("damaged-cut.rec");
    const QString strFlipped = m_dir.filePath("damaged-flipped.rec");
    QVERIFY(fixture::Truncate(Str(strFull), Str(strCut), 0.5));
    QVERIFY(fixture::FlipBits(Str(strFull), Str(strFlipped), 200, 7));

    SONDRIX_FILE_INFO info{};
    QCOMPARE(SONDRIX_AnalyzeFile(m_nHandle, Str(strCut).c_str(), &info), SONDRIX_OK);
    const int64_t nEnd = UtcMs(info.dwEndUtcMsLow, info.dwEndUtcMsHigh);
    QCOMPARE(UtcMs(info.dwStartUtcMsLow, info.dwStartUtcMsHigh), kWallClockMs);
    // Half of the bytes need not be half of the time, so the end is only bracketed: more than 2 s
    // must be left, and it must lie before the original last frame at 9960 ms.
    QVERIFY2(nEnd > kWallClockMs + 2000 && nEnd < kWallClockMs + 249 * 40, qPrintable(QString::number(nEnd)));

    // Flipped bits may or may not leave the file readable; either way the call returns.
    const int nFlipped = SONDRIX_AnalyzeFile(m_nHandle, Str(strFlipped).c_str(), &info);
    QVERIFY(nFlipped == SONDRIX_OK || nFlipped < 0);
}

// Each call has one bad argument and is otherwise valid, so the returned code can only stem from
// that argument.
void tst_Analysis::BadArguments()
{
    const QString strPath = Make("args.mp4", VideoSpec{});
    const std::string str = Str(strPath);
    SONDRIX_FILE_INFO info{};
    SONDRIX_FILE_INFO_EX ex{};
    QCOMPARE(SONDRIX_AnalyzeFile(0, str.c_str(), &info), SONDRIX_ERR_HANDLE);
    QCOMPARE(SONDRIX_AnalyzeFile(-1, str.c_str(), &info), SONDRIX_ERR_HANDLE);
    QCOMPARE(SONDRIX_AnalyzeFileEX(0, str.c_str(), &ex), SONDRIX_ERR_HANDLE);
    QCOMPARE(SONDRIX_AnalyzeFile(m_nHandle, nullptr, &info), SONDRIX_ERR_PARAM);
    QCOMPARE(SONDRIX_AnalyzeFile(m_nHandle, "", &info), SONDRIX_ERR_PARAM);
    QCOMPARE(SONDRIX_AnalyzeFile(m_nHandle, str.c_str(), nullptr), SONDRIX_ERR_PARAM);
    QCOMPARE(SONDRIX_AnalyzeFileEX(m_nHandle, str.c_str(), nullptr), SONDRIX_ERR_PARAM);

    // Handles are distinct, never 0 or -1, and dead once destroyed.
    QSet<int> setSeen;
    // All 50 handles stay open until the loop is done, so they are checked against each other
    // while alive and not just against numbers already given back.
    for (int i = 0; i < 50; ++i) {
        const int h = SONDRIX_CreateHandle();
        QVERIFY(h != 0 && h != -1 && h != m_nHandle);
        QVERIFY(!setSeen.contains(h));
        setSeen.insert(h);
    }
    for (int h : setSeen)
        QCOMPARE(SONDRIX_DestroyHandle(h), SONDRIX_OK);
    // Every handle in the set has been destroyed by now, so any of them will do as a dead one.
    // Destroying it again or using it must return the handle error.
    const int h = *setSeen.begin();
    QCOMPARE(SONDRIX_DestroyHandle(h), SONDRIX_ERR_HANDLE);
    QCOMPARE(SONDRIX_AnalyzeFile(h, str.c_str(), &info), SONDRIX_ERR_HANDLE);
    // The shared handle must have survived the destruction of all the others, because later tests
    // still use it.
    QCOMPARE(SONDRIX_AnalyzeFile(m_nHandle, str.c_str(), &info), SONDRIX_OK);
}

// Runs the analysis of one file from eight threads and expects the same result in each, whether
// the handle is shared or the thread's own.
void tst_Analysis::HandlesAcrossThreads()
{
    VideoSpec spec;
    spec.strContainer = "rec-ps";
    spec.nWallClockStartMs = kWallClockMs;
    const std::string strPath = Str(Make("threads.rec", spec));
    // Four threads on one shared handle and four on their own, at once.
    std::vector<std::thread> vecThreads;
    // The vectors get their full size before the threads start. Each thread writes only its own
    // element and nothing is reallocated, so no lock is needed.
    std::vector<int> vecResult(8, 1);
    std::vector<int64_t> vecEnd(8, 0);
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop changes it while the threads are
        // starting; everything else is captured by reference and outlives them through the joins
        // below.
        vecThreads.emplace_back([&, i] {
            const int h = i < 4 ? m_nHandle : SONDRIX_CreateHandle();
            SONDRIX_FILE_INFO info{};
            vecResult[size_t(i)] = SONDRIX_AnalyzeFile(h, strPath.c_str(), &info);
            vecEnd[size_t(i)] = UtcMs(info.dwEndUtcMsLow, info.dwEndUtcMsHigh);
            if (i >= 4)
                SONDRIX_DestroyHandle(h);
        });
    }
    // All threads are joined before the first check: a failing QCOMPARE returns from the function,
    // and destroying a thread that has not been joined would terminate the program.
    for (auto &t : vecThreads)
        t.join();
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(vecResult[size_t(i)], SONDRIX_OK);
        QCOMPARE(vecEnd[size_t(i)], kWallClockMs + 74 * 40);
    }
}

// Compares the ID stored in an encrypted file with IDs derived from keys. The last check rebuilds
// the ID with Qt's own SHA-256: a 24-byte label, then the key padded to 16 bytes, with the first
// 16 bytes of the hash kept.
void tst_Analysis::KeyIdOfRightAndWrongKey()
{
    const QString strPath = MakeEncrypted("kid.mp4", "right key");
    QVERIFY(!strPath.isEmpty());
    lumivue::KeyId kidFile{};
    QCOMPARE(lumivue::ProbeEncryption(Str(strPath), &kidFile), lumivue::EncryptionProbe::Encrypted);
    QVERIFY(lumivue::DeriveKeyId(BlockOf("right key")) == kidFile);
    QVERIFY(lumivue::DeriveKeyId(BlockOf("wrong key")) != kidFile);
    // This key lacks only the last letter, so its block differs from the right one in a single
    // byte, the ninth.
    QVERIFY(lumivue::DeriveKeyId(BlockOf("right ke")) != kidFile);
    // The ID is the documented hash, so a file written elsewhere by the same rule opens too.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(lumivue::DeriveKeyId(BlockOf("abc")).data()), 16).toHex(),
             QCryptographicHash::hash(QByteArray("lumivue-cenc-key-id-v1\0\0", 24) + QByteArray("abc").leftJustified(16, '\0'),
                                      QCryptographicHash::Sha256).left(16).toHex());
}

// The text file and the missing file share one answer: the probe reports that it could not read
// the input and does not tell why.
void tst_Analysis::ProbeEncryption_data()
{
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<int>("nProbe");
    QTest::newRow("encrypted") << "cenc" << int(lumivue::EncryptionProbe::Encrypted);
    QTest::newRow("clear mp4") << "mp4" << int(lumivue::EncryptionProbe::Clear);
    QTest::newRow("clear mkv") << "mkv" << int(lumivue::EncryptionProbe::Clear);
    QTest::newRow("recorder file") << "rec-ps" << int(lumivue::EncryptionProbe::Clear);
    QTest::newRow("text") << "text" << int(lumivue::EncryptionProbe::Unreadable);
    QTest::newRow("missing") << "missing" << int(lumivue::EncryptionProbe::Unreadable);
}

void tst_Analysis::ProbeEncryption()
{
    QFETCH(QString, strKind);
    QFETCH(int, nProbe);
    // This path serves the text row, which writes the file, and the missing row, which leaves it
    // absent; the other rows replace it with a generated recording.
    QString strPath = m_dir.filePath("probe-" + strKind);
    if (strKind == "cenc") {
        strPath = MakeEncrypted("probe-cenc.mp4", "k");
    } else if (strKind == "text") {
        QFile f(strPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("plain text, no media\n");
    } else if (strKind != "missing") {
        VideoSpec spec;
        spec.strContainer = Str(strKind);
        strPath = Make("probe-" + strKind, spec);
    }
    lumivue::KeyId kid{};
    QCOMPARE(int(lumivue::ProbeEncryption(Str(strPath), &kid)), nProbe);
}

// The rows vary the source container and codec; the encrypted output is an MP4 in every case.
void tst_Analysis::EncryptRoundTrip_data()
{
    QTest::addColumn<QString>("strContainer");
    QTest::addColumn<QString>("strCodec");
    QTest::newRow("mp4 h264 + aac") << "mp4" << "h264";
    QTest::newRow("mkv h264") << "mkv" << "h264";
    QTest::newRow("ts h264") << "ts" << "h264";
    QTest::newRow("mp4 hevc") << "mp4" << "hevc";
    QTest::newRow("mov mpeg4") << "mov" << "mpeg4";
}

// Encrypts a numbered recording and decodes it again through libavformat, so the result is judged
// by a decryption that the encrypt tool does not supply.
void tst_Analysis::EncryptRoundTrip()
{
    QFETCH(QString, strContainer);
    QFETCH(QString, strCodec);
    VideoSpec spec;
    spec.strContainer = Str(strContainer);
    spec.strCodec = Str(strCodec);
    // Only the first row has sound, which makes it the case where two streams are encrypted into
    // one file.
    spec.strAudio = strContainer == "mp4" && strCodec == "h264" ? "aac" : "";
    spec.nFrames = 50;
    spec.nWallClockStartMs = kWallClockMs;
    std::string strWhy;
    if (!fixture::CanMake(spec, &strWhy))
        QSKIP(strWhy.c_str());
    // Two rows use MP4 and three use H.264, so the name needs both parts to keep Make from
    // returning another row's file.
    const QString strClear = Make(QString("trip-%1.%2").arg(strCodec, strContainer), spec);
    const QString strEnc = m_dir.filePath(QString("trip-%1-%2.enc.mp4").arg(strCodec, strContainer));
    const lumivue::KeyBlock block = BlockOf("0123456789abcdef");
    std::string strErr;
    QCOMPARE(lumivue::EncryptRecording(Str(strClear), Str(strEnc), block, &strErr), lumivue::EncryptStatus::Ok);

    lumivue::KeyId kid{};
    QCOMPARE(lumivue::ProbeEncryption(Str(strEnc), &kid), lumivue::EncryptionProbe::Encrypted);
    QVERIFY(kid == lumivue::DeriveKeyId(block));
    // The complete sequence 0 to 49 is compared, so a lost, repeated or misplaced picture fails
    // the test just as a damaged one does.
    QList<int> lstExpected;
    for (int i = 0; i < spec.nFrames; ++i)
        lstExpected << i;
    QCOMPARE(FrameIndices(strEnc, lumivue::KeyToHex(block.data(), block.size())), lstExpected);
    // Without the key the pictures are not the recording's.
    const QList<int> lstNoKey = FrameIndices(strEnc, "");
    // Adds the pictures whose index came back as -1 to those that never decoded, and wants more
    // than 25 of the 50. If 10 pictures came out and 4 of them gave -1, the sum would be 4 + 40 =
    // 44.
    QVERIFY(lstNoKey.count(-1) + (spec.nFrames - lstNoKey.size()) > spec.nFrames / 2);
}

void tst_Analysis::KeyBlockFromText_data()
{
    QTest::addColumn<QString>("strKey");
    QTest::addColumn<QByteArray>("baBlock");    // empty: refused
    QTest::newRow("ascii") << "abc" << QByteArray("abc").leftJustified(16, '\0');
    QTest::newRow("16 chars") << "0123456789abcdef" << QByteArray("0123456789abcdef");
    // One byte more than the block holds, and therefore the shortest key that has to be refused
    // for its length.
    QTest::newRow("17 chars") << "0123456789abcdefg" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
    // The limit applies to GB18030 bytes, not characters: these two characters take 4 bytes, and
    // 12 zeros fill the block.
    QTest::newRow("chinese, GB18030 bytes") << QString::fromUtf8("中文") << QByteArray("\xd6\xd0\xce\xc4").leftJustified(16, '\0');
    // Eight characters of two bytes fill the block exactly and must still be accepted.
    QTest::newRow("chinese, 16 bytes") << QString::fromUtf8("中文中文中文中文")
                                       << QByteArray("\xd6\xd0\xce\xc4\xd6\xd0\xce\xc4\xd6\xd0\xce\xc4\xd6\xd0\xce\xc4");
    // Nine CJK characters are 18 bytes: refused, as the player refuses them, never cut.
    QTest::newRow("chinese, 18 bytes") << QString::fromUtf8("中文中文中文中文中") << QByteArray();
}

// The key goes in as UTF-8 text and comes out as a padded GB18030 block, or is refused with a
// message.
void tst_Analysis::KeyBlockFromText()
{
    QFETCH(QString, strKey);
    QFETCH(QByteArray, baBlock);
    lumivue::KeyBlock block{};
    std::string strErr;
    const lumivue::EncryptStatus e = lumivue::KeyBlockFromText(strKey.toStdString(), &block, &strErr);
    if (baBlock.isEmpty()) {
        QCOMPARE(e, lumivue::EncryptStatus::BadKey);
        QVERIFY(!strErr.empty());
        // The message must not repeat the key. An empty key is exempt because an empty string is
        // found in any text.
        QVERIFY(strErr.find(strKey.toStdString()) == std::string::npos || strKey.isEmpty());
        return;
    }
    QCOMPARE(e, lumivue::EncryptStatus::Ok);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(block.data()), 16), baBlock);
}

// Each row expects its own status, so the order of the checks matters as well: a row's input must
// not trip over a different refusal first.
void tst_Analysis::EncryptRefusals_data()
{
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<int>("nStatus");
    QTest::newRow("already encrypted") << "cenc" << int(lumivue::EncryptStatus::InputEncrypted);
    QTest::newRow("same file") << "same" << int(lumivue::EncryptStatus::SamePath);
    QTest::newRow("not media") << "text" << int(lumivue::EncryptStatus::InputUnreadable);
    QTest::newRow("raw stream") << "h264" << int(lumivue::EncryptStatus::InputUnsupported);
    QTest::newRow("recorder file") << "rec-ts" << int(lumivue::EncryptStatus::InputUnsupported);
    QTest::newRow("output folder missing") << "nofolder" << int(lumivue::EncryptStatus::OutputFailed);
}

// Besides the status, each row checks that there is a message, that the input file has not changed
// and that no output file is left behind.
void tst_Analysis::EncryptRefusals()
{
    QFETCH(QString, strKind);
    QFETCH(int, nStatus);
    QString strIn;
    QString strOut = m_dir.filePath("refused-" + strKind + ".mp4");
    if (strKind == "cenc") {
        strIn = MakeEncrypted("refuse-src-cenc.mp4", "x");
    } else if (strKind == "text") {
        strIn = m_dir.filePath("refuse-src.txt");
        QFile f(strIn);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not media\n");
    } else if (strKind == "h264" || strKind == "rec-ts") {
        VideoSpec spec;
        spec.strContainer = Str(strKind);
        strIn = Make("refuse-src." + strKind, spec);
    } else {
        // Both remaining rows use a good recording, so that the output path is the only reason to
        // refuse.
        strIn = Make("refuse-src.mp4", VideoSpec{});
        if (strKind == "same")
            strOut = strIn;
        else
            strOut = m_dir.filePath("no/such/folder/out.mp4");
    }
    QVERIFY(!strIn.isEmpty());
    // The content is read before the call for the comparison afterwards; this matters most in the
    // row where the output path is the input itself.
    const QByteArray baBefore = [&] { QFile f(strIn); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }();
    std::string strErr;
    QCOMPARE(int(lumivue::EncryptRecording(Str(strIn), Str(strOut), BlockOf("key"), &strErr)), nStatus);
    QVERIFY(!strErr.empty());
    QFile fIn(strIn);
    QVERIFY(fIn.open(QIODevice::ReadOnly));
    QCOMPARE(fIn.readAll(), baBefore);     // the input is never touched
    // In the "same" row the output is the input, which of course still exists.
    if (strKind != "same")
        QVERIFY(!QFile::exists(strOut));  // nothing half-written is left
}

// The exit codes separate the causes: 0 for success, 1 for wrong usage, 2 for the key, 3 for the
// input and 4 for the output.
void tst_Analysis::EncryptToolExitCodes_data()
{
    QTest::addColumn<QStringList>("lstArgs");   // IN / OUT stand for the files
    QTest::addColumn<QByteArray>("baStdin");
    QTest::addColumn<int>("nExit");
    QTest::newRow("written") << QStringList{"--key", "tool key", "IN", "OUT"} << QByteArray() << 0;
    // The line break that ends the key must not become part of it; the key ID check in
    // EncryptToolExitCodes would fail if it did.
    QTest::newRow("key on stdin") << QStringList{"--key-stdin", "IN", "OUT"} << QByteArray("tool key\n") << 0;
    QTest::newRow("no arguments") << QStringList{} << QByteArray() << 1;
    QTest::newRow("no output") << QStringList{"--key", "k", "IN"} << QByteArray() << 1;
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "IN", "OUT"} << QByteArray() << 1;
    // 17 characters, one more than a key may have.
    QTest::newRow("key too long") << QStringList{"--key", "12345678901234567", "IN", "OUT"} << QByteArray() << 2;
    QTest::newRow("missing input") << QStringList{"--key", "k", "MISSING", "OUT"} << QByteArray() << 3;
    // New files cannot be created under /proc, not even by root, so the row works whatever user
    // runs the tests.
    QTest::newRow("unwritable output") << QStringList{"--key", "k", "IN", "/proc/nope.mp4"} << QByteArray() << 4;
}

// Runs the real program as a child process and judges it from outside: by its exit code, its error
// output and the file it writes.
void tst_Analysis::EncryptToolExitCodes()
{
    QFETCH(QStringList, lstArgs);
    QFETCH(QByteArray, baStdin);
    QFETCH(int, nExit);
    const QString strIn = Make("tool-in.mp4", VideoSpec{});
    const QString strOut = m_dir.filePath(QString("tool-out-%1.mp4").arg(QTest::currentDataTag()).replace(' ', '-'));
    // Only whole arguments are replaced, so a key or an option that merely contains one of these
    // words is left alone.
    for (QString &s : lstArgs) {
        if (s == "IN")
            s = strIn;
        else if (s == "OUT")
            s = strOut;
        else if (s == "MISSING")
            s = m_dir.filePath("tool-missing.mp4");
    }
    QProcess proc;
    proc.start(LUMIVUE_ENCRYPT_TOOL, lstArgs);
    QVERIFY(proc.waitForStarted(testwait::Ms(30000)));
    proc.write(baStdin);
    // Closing the channel gives the tool an end of input, so it cannot wait for more on standard
    // input.
    proc.closeWriteChannel();
    QVERIFY(proc.waitForFinished(testwait::Ms(60000)));
    // The exit code means something only after a normal exit, so a crash has to be ruled out
    // first.
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), nExit);
    const QByteArray baErr = proc.readAllStandardError();
    QVERIFY(!baErr.contains("tool key"));   // a key is never echoed
    if (nExit == 0) {
        lumivue::KeyId kid{};
        QCOMPARE(lumivue::ProbeEncryption(Str(strOut), &kid), lumivue::EncryptionProbe::Encrypted);
        // Both successful rows use the same key, one as an argument and one on standard input, and
        // must arrive at the same ID.
        QVERIFY(kid == lumivue::DeriveKeyId(BlockOf("tool key")));
    } else {
        QVERIFY(!baErr.isEmpty());
        QVERIFY(!QFile::exists(strOut));
    }
}

// A QCoreApplication is enough for files, processes and threads, so the tests need no display.
QTEST_GUILESS_MAIN(tst_Analysis)
#include "tst_analysis.moc"
