// The fixture maker's kinds beyond plain recordings, checked with libavformat / libavcodec alone:
// watermark records in the bitstream (per frame, per keyframe), the overlay text track, encrypted
// MP4 (also with its video put back in clear), and overlapping pairs for synchronous play; and
// what it refuses.
#include "tests/support/MediaFixture.h"

#include "engine/common/Encryption.h"
#include "engine/common/OverlayCue.h"
#include "engine/common/RecorderHeader.h"
#include "engine/tools/EncryptRemux.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/parseutils.h>
}

#include <map>

using fixture::VideoSpec;
using fixture::WatermarkPlace;
// Lets a VideoSpec travel through QTest::addColumn and QFETCH. It has to stand at global scope,
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(VideoSpec)

namespace {

// avformat_close_input wants the address of the pointer and nulls it; p is the deleter's own copy,
// so that is enough.
struct FmtCloser
{
    void operator()(AVFormatContext *p) const { avformat_close_input(&p); }
};
using FmtPtr = std::unique_ptr<AVFormatContext, FmtCloser>;

// A failed avformat_open_input frees its context itself, so only an opened one goes into the
// FmtPtr, which then closes it on the later error return. The stream info is probed because some
// containers, such as MPEG-TS, do not give full codec parameters in their headers.
FmtPtr OpenFmt(const QString &strPath)
{
    AVFormatContext *p = nullptr;
    if (avformat_open_input(&p, strPath.toUtf8().constData(), nullptr, nullptr) < 0)
        return nullptr;
    FmtPtr fmt(p);
    if (avformat_find_stream_info(p, nullptr) < 0)
        return nullptr;
    return fmt;
}

// Per frame index shown: our watermark record, if the decoded frame carries one.
struct FrameRecord
{
    bool bHasRecord = false;
    lumivue::WatermarkRecord rec;
};

// Decodes the whole video track and files each frame under the index read back from its luma
// plane, not under its timestamp. Frames with the same index overwrite each other, and packets the
// decoder rejects are skipped without an error. The return value therefore only covers opening and
// decoder set-up: callers must compare the map's size or keys to notice lost frames.
bool DecodeRecords(const QString &strPath, std::map<int, FrameRecord> *pOut)
{
    FmtPtr fmt = OpenFmt(strPath);
    if (!fmt)
        return false;
    const int nVideo = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (nVideo < 0)
        return false;
    const AVStream *pSt = fmt->streams[nVideo];
    const AVCodec *pDec = avcodec_find_decoder(pSt->codecpar->codec_id);
    AVCodecContext *c = avcodec_alloc_context3(pDec);
    if (!c || avcodec_parameters_to_context(c, pSt->codecpar) < 0 || avcodec_open2(c, pDec, nullptr) < 0) {
        avcodec_free_context(&c);
        return false;
    }
    AVPacket *pPkt = av_packet_alloc();
    AVFrame *pFrame = av_frame_alloc();
    // One packet may yield no frame or several, so frames are taken until the decoder asks for
    // more input or reports its end.
    auto drain = [&] {
        while (avcodec_receive_frame(c, pFrame) >= 0) {
            FrameRecord fr;
            for (int i = 0; i < pFrame->nb_side_data; ++i) {
                const AVFrameSideData *sd = pFrame->side_data[i];
                // Unregistered SEI can hold user data of other origin too, so the type alone
                // proves nothing; the payload must also parse as our record.
                if (sd->type == AV_FRAME_DATA_SEI_UNREGISTERED &&
                    lumivue::ParseWatermarkPayload(sd->data, sd->size, &fr.rec))
                    fr.bHasRecord = true;
            }
            (*pOut)[fixture::ReadFrameIndexY(pFrame->data[0], pFrame->width, pFrame->height, pFrame->linesize[0])] = fr;
            av_frame_unref(pFrame);
        }
    };
    while (av_read_frame(fmt.get(), pPkt) >= 0) {
        if (pPkt->stream_index == nVideo && avcodec_send_packet(c, pPkt) >= 0)
            drain();
        av_packet_unref(pPkt);
    }
    // A null packet starts flushing. The decoder may still hold frames back for reordering, and
    // without this last drain they would be absent from the map.
    avcodec_send_packet(c, nullptr);
    drain();
    av_frame_free(&pFrame);
    av_packet_free(&pPkt);
    avcodec_free_context(&c);
    return true;
}

// Everything but the time is fixed. The bytes of the serial and of the MAC all differ, so a
// swapped byte order or a mixed-up field shows when records are compared.
lumivue::WatermarkRecord Record(int y, int mo, int d, int h, int mi, int s)
{
    lumivue::WatermarkRecord rec;
    rec.nPackedTime = lumivue::PackWatermarkTime({y, mo, d, h, mi, s});
    rec.nSerial = 0x01020304;
    rec.aMac = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    rec.nDeviceType = 7;
    rec.nDeviceInfo = 8;
    rec.nChannel = 9;
    return rec;
}

// Makes a file name from the current data row, so that rows do not overwrite each other: "wm_"
// with the row "h264 mp4 frame" gives "wm_h264_mp4_frame". There is no extension, so on reading
// libavformat has to recognise the container by its content.
QString Name(const char *szPrefix)
{
    return QString(szPrefix) + QString(QTest::currentDataTag()).replace(' ', '_');
}

} // namespace

// All tests write into the one temporary directory, which is removed with the test object. File
// names must therefore differ between tests as well as between rows, above all where a test checks
// that a file does not exist.
class tst_FixtureKinds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void Watermark_data();
    void Watermark();
    void WatermarkOfFrame();
    void OverlayTrack_data();
    void OverlayTrack();
    void Encrypted();
    void EncryptedSoundOnly();
    void SyncPair_data();
    void SyncPair();
    void Refused_data();
    void Refused();

private:
    QTemporaryDir m_dir;
};

void tst_FixtureKinds::initTestCase()
{
    // When this check fails QtTest runs none of the test functions, so they need not look at the
    // directory again.
    QVERIFY(m_dir.isValid());
    // Probing the encrypted file decodes ciphertext: the decoder's complaints are expected.
    av_log_set_level(AV_LOG_FATAL);
}

// Eight rows: both codecs, because their NAL unit headers differ, in both framings, because MP4
// stores length prefixes and TS start codes, and with both placements. With 30 frames and a GOP of
// 10 the keyframes are 0, 10 and 20.
void tst_FixtureKinds::Watermark_data()
{
    QTest::addColumn<VideoSpec>("spec");
    for (const char *szCodec : {"h264", "hevc"})
        for (const char *szContainer : {"mp4", "ts"})
            for (WatermarkPlace e : {WatermarkPlace::EveryFrame, WatermarkPlace::EveryKeyframe}) {
                VideoSpec s;
                s.strCodec = szCodec;
                s.strContainer = szContainer;
                s.nFrames = 30;
                s.nGop = 10;
                s.eWatermark = e;
                s.stWatermark = Record(2014, 3, 5, 8, 7, 6);
                QTest::addRow("%s %s %s", szCodec, szContainer, e == WatermarkPlace::EveryFrame ? "frame" : "keyframe") << s;
            }
}

void tst_FixtureKinds::Watermark()
{
    QFETCH(VideoSpec, spec);
    const QString strPath = m_dir.filePath(Name("wm_"));
    std::string strErr;
    QVERIFY2(fixture::MakeVideo(strPath.toStdString(), spec, &strErr), strErr.c_str());
    std::map<int, FrameRecord> mapFrames;
    QVERIFY(DecodeRecords(strPath, &mapFrames));
    // Together with the range check in the loop this proves that every index from 0 to nFrames - 1
    // was decoded, as the map's keys are distinct.
    QCOMPARE(int(mapFrames.size()), spec.nFrames);
    for (const auto &[nIndex, fr] : mapFrames) {
        QVERIFY(nIndex >= 0 && nIndex < spec.nFrames);
        // Frames that should carry nothing are checked too: in keyframe mode frame 10 must have a
        // record and frame 11 must not.
        const bool bCarries = spec.eWatermark == WatermarkPlace::EveryFrame || nIndex % spec.nGop == 0;
        QCOMPARE(fr.bHasRecord, bCarries);
        if (!bCarries)
            continue;
        lumivue::WatermarkRecord rec;
        // The expected record comes from the fixture's own calculation; WatermarkOfFrame() below
        // checks that calculation against literal times.
        QVERIFY(fixture::WatermarkOfFrame(spec, nIndex, &rec));
        QVERIFY2(fr.rec == rec, qPrintable(QString("frame %1").arg(nIndex)));
    }
}

void tst_FixtureKinds::WatermarkOfFrame()
{
    VideoSpec s;
    s.nFps = 25;
    s.nGop = 25;
    lumivue::WatermarkRecord rec;
    QVERIFY(!fixture::WatermarkOfFrame(s, 0, &rec));   // no watermark asked for
    s.eWatermark = WatermarkPlace::EveryFrame;
    s.stWatermark = Record(2014, 12, 31, 23, 59, 59);
    // Frame 24 at 25 fps is 0.96 s in, still within the first second, so the record equals the
    // start record.
    QVERIFY(fixture::WatermarkOfFrame(s, 24, &rec));
    QVERIFY(rec == s.stWatermark);
    QVERIFY(fixture::WatermarkOfFrame(s, 25, &rec));    // one second on: the calendar carries over
    QCOMPARE(rec.nPackedTime, lumivue::PackWatermarkTime({2015, 1, 1, 0, 0, 0}));
    QCOMPARE(rec.nSerial, s.stWatermark.nSerial);
    s.eWatermark = WatermarkPlace::EveryKeyframe;
    QVERIFY(fixture::WatermarkOfFrame(s, 74, &rec));    // holds the record of its keyframe, 50
    // Keyframe 50 lies 2 s after 23:59:59, which gives 00:00:01 on the next day.
    QCOMPARE(rec.nPackedTime, lumivue::PackWatermarkTime({2015, 1, 1, 0, 0, 1}));
    // A packed time of 0 is not advanced with the frames: it stays 0 even 2 s into the video.
    s.stWatermark.nPackedTime = 0;
    QVERIFY(fixture::WatermarkOfFrame(s, 74, &rec));
    QCOMPARE(rec.nPackedTime, 0u);
}

void tst_FixtureKinds::OverlayTrack_data()
{
    QTest::addColumn<QString>("strContainer");
    QTest::newRow("mp4") << "mp4";
    QTest::newRow("mov") << "mov";
    QTest::newRow("mkv") << "mkv";
}

void tst_FixtureKinds::OverlayTrack()
{
    QFETCH(QString, strContainer);
    VideoSpec s;
    s.strContainer = strContainer.toStdString();
    s.nFrames = 50;   // 2000 ms
    // The two zero durations are filled in when the file is made: the cue at 600 runs to the next
    // one at 1000 (400 ms), and the one at 1000 to the end at 2000 (1000 ms).
    s.vecOverlayCues = {{0, 400, "MD 1,2,3,4"}, {600, 0, "POS 5,5 till next"}, {1000, 0, "IVS L 0,0,9,9"}};
    const QString strPath = m_dir.filePath("overlay." + strContainer);
    std::string strErr;
    QVERIFY2(fixture::MakeVideo(strPath.toStdString(), s, &strErr), strErr.c_str());
    FmtPtr fmt = OpenFmt(strPath);
    QVERIFY(fmt);
    int nSub = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
            nSub = int(i);
    QVERIFY(nSub >= 0);
    const AVStream *pSt = fmt->streams[nSub];
    const bool bMovText = pSt->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT;
    QCOMPARE(bMovText, strContainer != "mkv");
    // The track's name is kept under a different key in each family: the handler name in MP4 and
    // MOV, the title in Matroska.
    const AVDictionaryEntry *e = av_dict_get(pSt->metadata, bMovText ? "handler_name" : "title", nullptr, 0);
    QVERIFY(e);
    QCOMPARE(QString(e->value), QString(lumivue::kOverlayTrackName));
    // Every cue with its text and time; a cue without a duration got one up to the next cue, the
    // last up to the end of the video.
    QStringList lstCues;
    AVPacket *pPkt = av_packet_alloc();
    while (av_read_frame(fmt.get(), pPkt) >= 0) {
        std::string strText;
        // Samples with empty text are passed over, since a MOV text track fills the gaps between
        // cues with them, here from 400 to 600 ms. Times are converted to milliseconds because
        // each container has its own time base.
        if (pPkt->stream_index == nSub &&
            lumivue::CueTextFromSample(bMovText ? lumivue::CueCodec::MovText : lumivue::CueCodec::PlainText,
                                       pPkt->data, size_t(pPkt->size), &strText) &&
            !strText.empty())
            lstCues << QString("%1+%2 %3")
                           .arg(av_rescale_q(pPkt->pts, pSt->time_base, AVRational{1, 1000}))
                           .arg(av_rescale_q(pPkt->duration, pSt->time_base, AVRational{1, 1000}))
                           .arg(QString::fromStdString(strText));
        av_packet_unref(pPkt);
    }
    av_packet_free(&pPkt);
    QCOMPARE(lstCues, QStringList({"0+400 MD 1,2,3,4", "600+400 POS 5,5 till next", "1000+1000 IVS L 0,0,9,9"}));
}

void tst_FixtureKinds::Encrypted()
{
    VideoSpec s;
    s.nFrames = 20;
    s.strEncryptKey = "opensesame";
    s.eWatermark = WatermarkPlace::EveryKeyframe;
    s.stWatermark = Record(2020, 1, 2, 3, 4, 5);
    const QString strPath = m_dir.filePath("secret.mp4");
    std::string strErr;
    QVERIFY2(fixture::MakeVideo(strPath.toStdString(), s, &strErr), strErr.c_str());
    // Nothing else whose name starts with "secret" may be left in the directory, such as an
    // intermediate file in clear.
    QCOMPARE(QDir(m_dir.path()).entryList({"secret*"}, QDir::Files), QStringList{"secret.mp4"});
    FmtPtr fmt = OpenFmt(strPath);
    QVERIFY(fmt);
    AVPacket *pPkt = av_packet_alloc();
    lumivue::KeyId kid{};
    bool bEncrypted = false;
    // Only the first video packet is examined. It is unreferenced before the break, and bEncrypted
    // stays false if the file gives no video packet at all.
    while (av_read_frame(fmt.get(), pPkt) >= 0) {
        const bool bVideo = fmt->streams[pPkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (bVideo)
            bEncrypted = lumivue::PacketKeyId(pPkt, &kid);
        av_packet_unref(pPkt);
        if (bVideo)
            break;
    }
    av_packet_free(&pPkt);
    QVERIFY(bEncrypted);
    lumivue::KeyBlock block{};
    QCOMPARE(lumivue::KeyBlockFromText("opensesame", &block, nullptr), lumivue::EncryptStatus::Ok);
    // The key ID in the packet must be the one derived from the passphrase, which shows that the
    // file was encrypted under this key without having to decrypt it.
    QVERIFY(kid == lumivue::DeriveKeyId(block));
}

// The video track put back in clear: its pictures decode without the key, while every sound
// packet is still ciphertext under the file's key ID; a file without encrypted video is refused.
void tst_FixtureKinds::EncryptedSoundOnly()
{
    VideoSpec s;
    s.nFrames = 20;
    s.strAudio = "aac";
    s.strEncryptKey = "opensesame";
    const QString strEnc = m_dir.filePath("both.mp4"), strPath = m_dir.filePath("soundonly.mp4");
    std::string strErr;
    QVERIFY2(fixture::MakeVideo(strEnc.toStdString(), s, &strErr), strErr.c_str());
    QVERIFY2(fixture::ClearVideoTrack(strEnc.toStdString(), strPath.toStdString(), "opensesame", &strErr),
             strErr.c_str());
    // Putting the video back in clear must not change the file's length.
    QCOMPARE(QFileInfo(strPath).size(), QFileInfo(strEnc).size());

    std::map<int, FrameRecord> mapFrames;
    // Used here for the frame indexes alone, as this spec has no watermark. The file is opened
    // without any key, so the pictures can only be right if the video really is in clear. The map
    // is sorted, so its keys compare directly with the ascending list.
    QVERIFY(DecodeRecords(strPath, &mapFrames));
    QList<int> lstShown;
    for (const auto &[nIndex, rec] : mapFrames)
        lstShown << nIndex;
    QList<int> lstAll;
    for (int i = 0; i < s.nFrames; ++i)
        lstAll << i;
    QCOMPARE(lstShown, lstAll);

    FmtPtr fmt = OpenFmt(strPath);
    QVERIFY(fmt);
    QCOMPARE(fmt->nb_streams, 2u);
    lumivue::KeyBlock block{};
    QCOMPARE(lumivue::KeyBlockFromText("opensesame", &block, nullptr), lumivue::EncryptStatus::Ok);
    int anPackets[2] = {}, anEncrypted[2] = {};
    AVPacket *pPkt = av_packet_alloc();
    while (av_read_frame(fmt.get(), pPkt) >= 0) {
        // Doubles as the array index: 0 for video, 1 for sound. Whatever is not sound counts as
        // video, which holds because the file was just checked to have two streams and was made
        // with one of each.
        const int nAudio = fmt->streams[pPkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        lumivue::KeyId kid{};
        ++anPackets[nAudio];
        // A packet counts as encrypted only under this file's key ID, so sound encrypted with
        // another key would fail the last comparison.
        if (lumivue::PacketKeyId(pPkt, &kid) && kid == lumivue::DeriveKeyId(block))
            ++anEncrypted[nAudio];
        av_packet_unref(pPkt);
    }
    av_packet_free(&pPkt);
    QCOMPARE(anPackets[0], s.nFrames);
    QCOMPARE(anEncrypted[0], 0);
    // Without this, a file that had lost all its sound would pass the next check as 0 == 0.
    QVERIFY(anPackets[1] > 0);
    QCOMPARE(anEncrypted[1], anPackets[1]);

    s.strEncryptKey.clear();
    const QString strClear = m_dir.filePath("clear.mp4");
    QVERIFY2(fixture::MakeVideo(strClear.toStdString(), s, &strErr), strErr.c_str());
    // Two separate refusals: a file whose video is not encrypted, and an encrypted file with the
    // wrong key.
    QVERIFY(!fixture::ClearVideoTrack(strClear.toStdString(), m_dir.filePath("x.mp4").toStdString(), "opensesame"));
    QVERIFY(!fixture::ClearVideoTrack(strEnc.toStdString(), m_dir.filePath("x.mp4").toStdString(), "wrong"));
}

// nFramesB 0 gives B as many frames as A. The offsets are whole frames of 40 ms, for example 440
// ms is 11 frames, and the MP4 row uses whole seconds.
void tst_FixtureKinds::SyncPair_data()
{
    QTest::addColumn<QString>("strContainer");
    QTest::addColumn<qint64>("nOffsetMs");
    QTest::addColumn<int>("nFramesB");
    QTest::newRow("mkv 1.2 s") << "mkv" << qint64(1200) << 0;
    QTest::newRow("mp4 2 s, B shorter") << "mp4" << qint64(2000) << 25;
    QTest::newRow("rec-ps 440 ms") << "rec-ps" << qint64(440) << 0;
    QTest::newRow("rec-ts same start") << "rec-ts" << qint64(0) << 10;
}

void tst_FixtureKinds::SyncPair()
{
    QFETCH(QString, strContainer);
    QFETCH(qint64, nOffsetMs);
    QFETCH(int, nFramesB);
    VideoSpec s;
    s.strContainer = strContainer.toStdString();
    s.nFrames = 75;
    s.nWallClockStartMs = 1700000000000;   // whole seconds: MP4 keeps no more
    const QString strA = m_dir.filePath(Name("syncA_")), strB = m_dir.filePath(Name("syncB_"));
    std::string strErr;
    QVERIFY2(fixture::MakeSyncPair(strA.toStdString(), strB.toStdString(), s, nOffsetMs, &strErr, nFramesB), strErr.c_str());
    // The wall clock each file keeps.
    auto wallOf = [&](const QString &strPath) -> int64_t {
        if (strContainer.startsWith("rec-")) {
            QFile f(strPath);
            if (!f.open(QIODevice::ReadOnly))
                return -1;
            // The recorder header sits at the very start of the file. A short read is passed on
            // with its real size, and a header that does not parse gives -1, which no expected
            // time equals.
            const QByteArray ba = f.read(lumivue::kRecorderHeaderSize);
            lumivue::RecorderHeader h;
            return lumivue::ParseRecorderHeader(reinterpret_cast<const uint8_t *>(ba.constData()), size_t(ba.size()), &h)
                       ? h.nWallClockStartMs : -1;
        }
        FmtPtr fmt = OpenFmt(strPath);
        const AVDictionaryEntry *e = fmt ? av_dict_get(fmt->metadata, "creation_time", nullptr, 0) : nullptr;
        int64_t nUs = 0;
        // av_parse_time gives microseconds since the epoch, the recorder header milliseconds,
        // hence the division.
        return (e && av_parse_time(&nUs, e->value, 0) == 0) ? nUs / 1000 : -1;
    };
    QCOMPARE(wallOf(strA), s.nWallClockStartMs);
    QCOMPARE(wallOf(strB), s.nWallClockStartMs + nOffsetMs);
    if (strContainer.startsWith("rec-"))
        return;   // the frames of the recorder payload are checked by tst_mediafixture
    std::map<int, FrameRecord> mapA, mapB;
    QVERIFY(DecodeRecords(strA, &mapA));
    QVERIFY(DecodeRecords(strB, &mapB));
    // The index painted into a frame stands for a moment of the wall clock, so B starts at the
    // index A shows at that moment. An offset of 1200 ms at 25 fps gives 30: A shows 0 to 74 and B
    // 30 to 104. In the row with the shorter B, 2000 ms gives 50, and its 25 frames end at 74
    // together with A.
    const int nFirstB = int(nOffsetMs * s.nFps / 1000);
    QCOMPARE(mapA.begin()->first, 0);
    QCOMPARE(mapB.begin()->first, nFirstB);
    QCOMPARE(int(mapB.size()), nFramesB > 0 ? nFramesB : s.nFrames);
    // Keys are distinct, so the first index, the last index and the count together leave no room
    // for a gap.
    QCOMPARE(mapB.rbegin()->first, nFirstB + int(mapB.size()) - 1);
}

// Refused() checks that some reason is given, not which one. Each row should therefore have a
// single fault, or it would pass for the wrong cause. The spec is carried over from row to row, so
// a changed or inserted row can affect those after it.
void tst_FixtureKinds::Refused_data()
{
    QTest::addColumn<VideoSpec>("spec");
    QTest::addColumn<qint64>("nSyncOffsetMs");   // -1: a single file, else a sync pair
    VideoSpec s;
    s.strCodec = "mpeg4";
    s.eWatermark = WatermarkPlace::EveryFrame;
    QTest::newRow("watermark in mpeg4") << s << qint64(-1);
    s = VideoSpec();
    s.strContainer = "ts";
    s.vecOverlayCues = {{0, 100, "MD 1,1,1,1"}};
    QTest::newRow("overlay track in ts") << s << qint64(-1);
    // TS is refused for any overlay track, so the container changes to one that takes it and
    // leaves the cues as the only fault. The first cue lasts until 500 but the second starts at
    // 400.
    s.strContainer = "mkv";
    s.vecOverlayCues = {{0, 500, "MD 1,1,1,1"}, {400, 100, "MD 2,2,2,2"}};
    QTest::newRow("overlapping cues") << s << qint64(-1);
    s.vecOverlayCues = {{500, 100, "MD 1,1,1,1"}, {0, 100, "MD 2,2,2,2"}};
    QTest::newRow("cues out of order") << s << qint64(-1);
    s = VideoSpec();
    s.strContainer = "mkv";
    s.strEncryptKey = "key";
    QTest::newRow("encrypted mkv") << s << qint64(-1);
    // Back to a container that can be encrypted, so that the overlay track is what gets refused;
    // the cues are then cleared for the key length row.
    s.strContainer = "mp4";
    s.vecOverlayCues = {{0, 100, "MD 1,1,1,1"}};
    QTest::newRow("encrypted with overlay track") << s << qint64(-1);
    s.vecOverlayCues.clear();
    s.strEncryptKey = "seventeen chars!!";
    QTest::newRow("key too long") << s << qint64(-1);
    s = VideoSpec();
    // Indexes end at 65535, which leaves room for 36 frames from here. The row relies on the
    // default frame count being larger than that.
    s.nFirstIndex = 65500;
    QTest::newRow("index past 16 bits") << s << qint64(-1);
    s = VideoSpec();
    s.strContainer = "mkv";
    s.nWallClockStartMs = 1700000000000;
    // A frame lasts 40 ms, so 10 ms falls between two frames, while -40 in the next row is a whole
    // frame and wrong only in its sign.
    QTest::newRow("sync offset not a whole frame") << s << qint64(10);
    QTest::newRow("sync offset negative") << s << qint64(-40);
    s.strContainer = "mp4";
    // 520 ms is 13 whole frames, but MP4 keeps the wall clock in whole seconds and could not tell
    // the two starts apart correctly.
    QTest::newRow("sync offset below a second in mp4") << s << qint64(520);
    s.strContainer = "ts";
    QTest::newRow("sync pair in a file without wall clock") << s << qint64(1000);
    s.strContainer = "mkv";
    s.nWallClockStartMs = 0;
    QTest::newRow("sync pair without wall clock") << s << qint64(1000);
}

void tst_FixtureKinds::Refused()
{
    QFETCH(VideoSpec, spec);
    QFETCH(qint64, nSyncOffsetMs);
    const QString strPath = m_dir.filePath(Name("refused_")), strB = strPath + "_b";
    std::string strErr;
    if (nSyncOffsetMs == -1) {
        // CanMake() must refuse the spec beforehand and MakeVideo() must refuse it as well. The
        // reason is cleared in between, so the check after the branches sees what MakeVideo()
        // wrote.
        QVERIFY(!fixture::CanMake(spec, &strErr));
        QVERIFY(!strErr.empty());
        strErr.clear();
        QVERIFY(!fixture::MakeVideo(strPath.toStdString(), spec, &strErr));
    } else {
        QVERIFY(!fixture::MakeSyncPair(strPath.toStdString(), strB.toStdString(), spec, nSyncOffsetMs, &strErr));
    }
    QVERIFY(!strErr.empty());
    // A refusal must leave no file behind, not even a partial one. For a single file the second
    // name was never used, so its check matters only for pairs.
    QVERIFY(!QFile::exists(strPath));
    QVERIFY(!QFile::exists(strB));
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(tst_FixtureKinds)
#include "tst_fixturekinds.moc"
