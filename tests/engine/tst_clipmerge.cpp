// The clip and merge library over fixtures whose frames carry their own index: a clip's output
// is decoded with libavformat/libavcodec directly and must hold exactly the frames the clip rule
// names (begin <= t < end, t in ms from the first frame); merges keep every frame in list order;
// progress only rises and reaches 100 at the end; Stop leaves no file; bad input gives its code.
// Also runs under ASan and UBSan.
#include "engine/clipmerge/include/Clippra.h"
#include "tests/support/MediaDir.h"
#include "tests/support/MediaFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
}

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <thread>

namespace {

struct ReadBack
{
    bool bOpened = false;
    QString strFormat;       // the demuxer's first name
    QString strVideoCodec;
    QString strAudioCodec;   // empty: no sound
    QList<int> lstIndex;     // frame index of every decoded frame, in display order
    double dAudioSeconds = 0;
    int nWidth = 0, nHeight = 0;
};

// Decodes every frame of a file as any FFmpeg-based player would (edit lists applied).
ReadBack Decode(const QString &strPath)
{
    ReadBack rb;
    AVFormatContext *pFmt = nullptr;
    if (avformat_open_input(&pFmt, strPath.toUtf8().constData(), nullptr, nullptr) < 0)
        return rb;
    avformat_find_stream_info(pFmt, nullptr);
    rb.bOpened = true;
    rb.strFormat = QString::fromLatin1(pFmt->iformat->name).section(',', 0, 0);
    const int nVideo = av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int nAudio = av_find_best_stream(pFmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext *apCtx[2] = {};
    const int anIndex[2] = {nVideo, nAudio};
    for (int i = 0; i < 2; ++i) {
        if (anIndex[i] < 0)
            continue;
        const AVCodecParameters *pPar = pFmt->streams[anIndex[i]]->codecpar;
        const AVCodec *pCodec = avcodec_find_decoder(pPar->codec_id);
        apCtx[i] = avcodec_alloc_context3(pCodec);
        avcodec_parameters_to_context(apCtx[i], pPar);
        apCtx[i]->pkt_timebase = pFmt->streams[anIndex[i]]->time_base;
        avcodec_open2(apCtx[i], pCodec, nullptr);
        (i == 0 ? rb.strVideoCodec : rb.strAudioCodec) = QString::fromLatin1(avcodec_get_name(pPar->codec_id));
    }
    AVPacket *pPkt = av_packet_alloc();
    AVFrame *pFrame = av_frame_alloc();
    auto drain = [&](int i) {
        while (avcodec_receive_frame(apCtx[i], pFrame) == 0) {
            if (i == 0) {
                rb.nWidth = pFrame->width;
                rb.nHeight = pFrame->height;
                rb.lstIndex << fixture::ReadFrameIndexY(pFrame->data[0], pFrame->width, pFrame->height,
                                                        pFrame->linesize[0]);
            } else if (pFrame->sample_rate > 0) {
                rb.dAudioSeconds += double(pFrame->nb_samples) / pFrame->sample_rate;
            }
            av_frame_unref(pFrame);
        }
    };
    while (av_read_frame(pFmt, pPkt) >= 0) {
        for (int i = 0; i < 2; ++i)
            if (apCtx[i] && pPkt->stream_index == anIndex[i] && avcodec_send_packet(apCtx[i], pPkt) >= 0)
                drain(i);
        av_packet_unref(pPkt);
    }
    for (int i = 0; i < 2; ++i)
        if (apCtx[i]) {
            avcodec_send_packet(apCtx[i], nullptr);
            drain(i);
            avcodec_free_context(&apCtx[i]);
        }
    av_frame_free(&pFrame);
    av_packet_free(&pPkt);
    avformat_close_input(&pFmt);
    return rb;
}

QList<int> Range(int nFirst, int nLast)
{
    QList<int> lst;
    for (int i = nFirst; i <= nLast; ++i)
        lst << i;
    return lst;
}

// What a failed or stopped job must leave: neither the output nor a temporary file beside it.
QStringList Leftovers(const QString &strDir, const QStringList &lstSources)
{
    QStringList lst = QDir(strDir).entryList(QDir::Files);
    for (const QString &s : lstSources)
        lst.removeAll(QFileInfo(s).fileName());
    return lst;
}

// An MPEG-2 transport stream with open groups of pictures (the fixture maker writes closed ones):
// the two B-frames after each keyframe in decoding order show before it and reference the
// group before. 75 frames carrying their index, 25 fps, a keyframe every 25.
bool MakeOpenGroups(const QString &strPath)
{
    const std::string strOut = strPath.toStdString();
    AVFormatContext *pFmt = nullptr;
    if (avformat_alloc_output_context2(&pFmt, nullptr, "mpegts", strOut.c_str()) < 0)
        return false;
    const AVCodec *pCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext *c = avcodec_alloc_context3(pCodec);
    c->width = 320;
    c->height = 240;
    c->time_base = AVRational{1, 25};
    c->framerate = AVRational{25, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = 25;
    c->max_b_frames = 2;
    c->bit_rate = 2000000;
    c->flags &= ~AV_CODEC_FLAG_CLOSED_GOP;
    AVStream *pSt = avformat_new_stream(pFmt, nullptr);
    bool bOk = avcodec_open2(c, pCodec, nullptr) >= 0 && avcodec_parameters_from_context(pSt->codecpar, c) >= 0;
    pSt->time_base = c->time_base;
    bOk = bOk && avio_open(&pFmt->pb, strOut.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(pFmt, nullptr) >= 0;
    AVFrame *pFrame = av_frame_alloc();
    AVPacket *pPkt = av_packet_alloc();
    pFrame->format = c->pix_fmt;
    pFrame->width = c->width;
    pFrame->height = c->height;
    bOk = bOk && av_frame_get_buffer(pFrame, 0) >= 0;
    auto drain = [&] {
        while (avcodec_receive_packet(c, pPkt) == 0) {
            av_packet_rescale_ts(pPkt, c->time_base, pSt->time_base);
            pPkt->stream_index = pSt->index;
            av_interleaved_write_frame(pFmt, pPkt);
        }
    };
    for (int i = 0; bOk && i < 75; ++i) {
        bOk = av_frame_make_writable(pFrame) >= 0;
        fixture::DrawFrameY(pFrame->data[0], c->width, c->height, pFrame->linesize[0], i);
        for (int nPlane = 1; nPlane < 3; ++nPlane)
            for (int y = 0; y < c->height / 2; ++y)
                memset(pFrame->data[nPlane] + y * pFrame->linesize[nPlane], 128, size_t(c->width / 2));
        pFrame->pts = i;
        bOk = bOk && avcodec_send_frame(c, pFrame) >= 0;
        drain();
    }
    avcodec_send_frame(c, nullptr);
    drain();
    bOk = bOk && av_write_trailer(pFmt) >= 0;
    av_frame_free(&pFrame);
    av_packet_free(&pPkt);
    avcodec_free_context(&c);
    avio_closep(&pFmt->pb);
    avformat_free_context(pFmt);
    return bOk;
}

constexpr int64_t kRecordedAt = 1700000000250;   // the recorder file's wall clock, UTC ms

// The "creation_time" of a file in UTC ms; -1 when it has none.
int64_t CreationTimeMs(const QString &strPath)
{
    AVFormatContext *pFmt = nullptr;
    if (avformat_open_input(&pFmt, strPath.toUtf8().constData(), nullptr, nullptr) < 0)
        return -1;
    int64_t nUs = -1;
    const AVDictionaryEntry *pTag = av_dict_get(pFmt->metadata, "creation_time", nullptr, 0);
    if (!pTag || av_parse_time(&nUs, pTag->value, 0) < 0)
        nUs = -1000;
    avformat_close_input(&pFmt);
    return nUs / 1000;
}

// The place among the video packets of the first one libavformat tells is encrypted; -1 for none,
// -2 when the file cannot be read.
int FirstEncryptedVideoPacket(const QString &strPath)
{
    AVFormatContext *pFmt = nullptr;
    if (avformat_open_input(&pFmt, strPath.toUtf8().constData(), nullptr, nullptr) < 0)
        return -2;
    int nFound = avformat_find_stream_info(pFmt, nullptr) < 0 ? -2 : -1;
    const int nVideo = av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket *pPkt = av_packet_alloc();
    for (int nAt = 0; nFound == -1 && nVideo >= 0 && av_read_frame(pFmt, pPkt) >= 0; av_packet_unref(pPkt)) {
        if (pPkt->stream_index != nVideo)
            continue;
        if (av_packet_get_side_data(pPkt, AV_PKT_DATA_ENCRYPTION_INFO, nullptr))
            nFound = nAt;
        ++nAt;
    }
    av_packet_free(&pPkt);
    avformat_close_input(&pFmt);
    return nFound;
}

struct Handle
{
    CLIPPRA_HANDLE h = CLIPPRA_CreateHandle();
    ~Handle() { CLIPPRA_DestroyHandle(h); }
};

} // namespace

class tst_ClipMerge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ClipFrames_data();
    void ClipFrames();
    void ClipKeepsSound();
    void OutputsKeepTheRecordedTime();
    void ClipErrors_data();
    void ClipErrors();
    void ClipFullDisk();
    void DamagedSources_data();
    void DamagedSources();
    void MergeFrames_data();
    void MergeFrames();
    void MergeProgressRisesTo100();
    void StopMidMergeLeavesNothing();
    void StopMidClip_data();
    void StopMidClip();
    void MergeErrors_data();
    void MergeErrors();
    void ClearLeadIsClearFirst();
    void ClearLeadThenEncrypted_data();
    void ClearLeadThenEncrypted();
    void StopWhenIdleDoesNotStopTheNextCall();

private:
    fixture::CMediaDir m_media;   // the sources by name, a folder for every output
};

void tst_ClipMerge::initTestCase()
{
    av_log_set_level(AV_LOG_ERROR);
    QVERIFY(m_media.IsValid());
    fixture::VideoSpec spec;   // 320x240, 25 fps, 75 frames, keyframe every 25, 2 B-frames
    spec.strAudio = "aac";
    m_media.Make("h264b.mp4", spec);
    spec.strAudio.clear();
    spec.strContainer = "rec-ps";
    spec.strAudio = "mp2";
    spec.nWallClockStartMs = kRecordedAt;
    m_media.Make("rec.ps", spec);
    spec.nWallClockStartMs = 0;
    spec.strContainer = "ts";
    spec.strAudio = "aac";
    m_media.Make("cam.ts", spec);
    spec.strContainer = "h264";
    spec.strAudio.clear();
    m_media.Make("raw.h264", spec);
    spec.strContainer = "mp4";
    spec.strCodec = "mpeg4";
    m_media.Make("mpeg4.mp4", spec);
    spec.strContainer = "mkv";
    spec.strCodec = "h264";
    spec.strAudio = "pcm_alaw";
    m_media.Make("alaw.mkv", spec);
    spec.strContainer = "mp4";
    spec.strAudio = "aac";
    spec.strEncryptKey = "cam-key";
    m_media.Make("enc.mp4", spec);
    spec.strEncryptKey.clear();
    // Its pictures are clear, its sound ciphertext: the first video sample alone says nothing.
    m_media.Add("encsound.mp4");
    std::string strErr;
    QVERIFY2(fixture::ClearVideoTrack(m_media.Path("enc.mp4").toStdString(), m_media.Path("encsound.mp4").toStdString(),
                                      "cam-key", &strErr),
             strErr.c_str());
    // Fragmented at each keyframe with its pictures encrypted from the second fragment on (the
    // first second's pictures and the sound clear); and the same file clear throughout, which a
    // clip and a merge read as any other.
    for (const auto &[szName, nClear] : {std::pair{"clearlead.mp4", 1}, std::pair{"clearfrags.mp4", -1}}) {
        m_media.Add(szName);
        QVERIFY2(fixture::ClearLeadMp4(m_media.Path("h264b.mp4").toStdString(), m_media.Path(szName).toStdString(),
                                       "cam-key", nClear, &strErr),
                 strErr.c_str());
    }
    m_media.Add("open.ts");
    QVERIFY(MakeOpenGroups(m_media.Path("open.ts")));
    // Merge sources of one kind and different lengths, so their order shows in the indexes.
    spec = fixture::VideoSpec();
    spec.strAudio = "aac";
    for (int n : {20, 30, 25}) {
        spec.nFrames = n;
        m_media.Make(QString("part%1.mp4").arg(n), spec);
    }
    spec.strContainer = "mp4";
    spec.strCodec = "mpeg4";
    spec.nFrames = 750;   // 30 s: a clip of it into ".264" is encoded whole and can be stopped
    m_media.Make("long-mpeg4.mp4", spec);
    spec.nWidth = 352;
    spec.nHeight = 288;
    spec.nFrames = 30;
    spec.strAudio.clear();
    m_media.Make("other.mp4", spec);
    // The first files' shape (4:3) at another size: scaled to the output's size, no borders (other
    // shapes: tst_clipmergedamaged).
    spec.nWidth = 160;
    spec.nHeight = 120;
    m_media.Make("small43.mp4", spec);
}

void tst_ClipMerge::ClipFrames_data()
{
    QTest::addColumn<QString>("strSource");
    QTest::addColumn<int>("nBeginMs");
    QTest::addColumn<int>("nEndMs");
    QTest::addColumn<QString>("strExt");
    QTest::addColumn<int>("nFirst");
    QTest::addColumn<int>("nLast");
    QTest::addColumn<QString>("strFormat");
    // 25 fps: frame i at 40 i ms. begin <= t < end.
    QTest::newRow("mp4, on keyframes") << "h264b.mp4" << 1000 << 2000 << "mp4" << 25 << 49 << "mov";
    QTest::newRow("mp4, inside groups") << "h264b.mp4" << 1200 << 2360 << "mp4" << 30 << 58 << "mov";
    QTest::newRow("mp4, between frames") << "h264b.mp4" << 1210 << 2330 << "mp4" << 31 << 58 << "mov";
    QTest::newRow("mp4, one frame") << "h264b.mp4" << 1200 << 1240 << "mp4" << 30 << 30 << "mov";
    QTest::newRow("mp4, whole file") << "h264b.mp4" << 0 << 3000 << "mp4" << 0 << 74 << "mov";
    QTest::newRow("mp4, end past the file") << "h264b.mp4" << 2000 << 9000 << "mp4" << 50 << 74 << "mov";
    QTest::newRow("other name is mp4") << "h264b.mp4" << 1000 << 2000 << "avi" << 25 << 49 << "mov";
    QTest::newRow("264, on keyframes") << "h264b.mp4" << 1000 << 2000 << "264" << 25 << 49 << "h264";
    QTest::newRow("264, inside groups") << "h264b.mp4" << 1200 << 2360 << "264" << 30 << 58 << "h264";
    QTest::newRow("264, inside one group") << "h264b.mp4" << 1080 << 1480 << "264" << 27 << 36 << "h264";
    QTest::newRow("recorder PS to mp4") << "rec.ps" << 1200 << 2360 << "mp4" << 30 << 58 << "mov";
    QTest::newRow("recorder PS to 264") << "rec.ps" << 1200 << 2360 << "264" << 30 << 58 << "h264";
    QTest::newRow("TS to mp4") << "cam.ts" << 520 << 1480 << "mp4" << 13 << 36 << "mov";
    QTest::newRow("TS, the last group") << "cam.ts" << 2000 << 3000 << "mp4" << 50 << 74 << "mov";
    QTest::newRow("recorder PS, the last frames") << "rec.ps" << 2920 << 3000 << "mp4" << 73 << 74 << "mov";
    QTest::newRow("recorder PS, the last frames to 264") << "rec.ps" << 2920 << 3000 << "264" << 73 << 74 << "h264";
    QTest::newRow("raw H.264 to mp4") << "raw.h264" << 1000 << 2000 << "mp4" << 25 << 49 << "mov";
    QTest::newRow("MPEG-4 to mp4") << "mpeg4.mp4" << 520 << 1480 << "mp4" << 13 << 36 << "mov";
    QTest::newRow("MPEG-4 to 264") << "mpeg4.mp4" << 520 << 1480 << "264" << 13 << 36 << "h264";
    QTest::newRow("open groups, on a keyframe") << "open.ts" << 1000 << 2000 << "mp4" << 25 << 49 << "mov";
    QTest::newRow("open groups, leading pictures") << "open.ts" << 920 << 1960 << "mp4" << 23 << 48 << "mov";
    QTest::newRow("open groups to 264") << "open.ts" << 920 << 1960 << "264" << 23 << 48 << "h264";
    QTest::newRow("G.711 sound to mp4") << "alaw.mkv" << 1200 << 2360 << "mp4" << 30 << 58 << "mov";
}

void tst_ClipMerge::ClipFrames()
{
    QFETCH(QString, strSource);
    QFETCH(int, nBeginMs);
    QFETCH(int, nEndMs);
    QFETCH(QString, strExt);
    QFETCH(int, nFirst);
    QFETCH(int, nLast);
    QFETCH(QString, strFormat);
    Handle handle;
    QVERIFY(handle.h);
    const QString strDir = m_media.OutDir();
    const QString strDst = strDir + "/clip." + strExt;
    QCOMPARE(CLIPPRA_Clip(handle.h, m_media.Path(strSource).toUtf8().constData(), nBeginMs, nEndMs,
                          strDst.toUtf8().constData()),
             CLIPPRA_OK);
    int nPercent = -1;
    QCOMPARE(CLIPPRA_GetPercent(handle.h, &nPercent), CLIPPRA_OK);
    QCOMPARE(nPercent, 100);
    QCOMPARE(Leftovers(strDir, {}), QStringList{"clip." + strExt});
    const ReadBack rb = Decode(strDst);
    QVERIFY(rb.bOpened);
    QCOMPARE(rb.strFormat, strFormat);
    if (strExt == "264")
        QCOMPARE(rb.strVideoCodec, QString("h264"));
    QCOMPARE(rb.lstIndex, Range(nFirst, nLast));
}

// Sound goes with the pictures: copied when MP4 takes it, else encoded to AAC, and as long as
// the clip within an audio frame or two.
void tst_ClipMerge::ClipKeepsSound()
{
    Handle handle;
    for (const auto &[strSource, strCodec] : {std::pair{QString("h264b.mp4"), QString("aac")},
                                               {QString("rec.ps"), QString("mp3")},
                                               {QString("alaw.mkv"), QString("aac")}}) {
        const QString strDst = m_media.OutDir() + "/clip.mp4";
        QCOMPARE(CLIPPRA_Clip(handle.h, m_media.Path(strSource).toUtf8().constData(), 1000, 2000,
                              strDst.toUtf8().constData()),
                 CLIPPRA_OK);
        const ReadBack rb = Decode(strDst);
        QCOMPARE(rb.strAudioCodec, strCodec);
        QVERIFY2(qAbs(rb.dAudioSeconds - 1.0) < 0.15, qPrintable(QString("%1 s of sound").arg(rb.dAudioSeconds)));
    }
}

// A clip's first frame keeps the time of day it was recorded at (MP4 holds whole seconds), and a
// merge the first file's.
void tst_ClipMerge::OutputsKeepTheRecordedTime()
{
    Handle handle;
    const QString strClip = m_media.OutDir() + "/clip.mp4";
    QCOMPARE(CLIPPRA_Clip(handle.h, m_media.Path("rec.ps").toUtf8().constData(), 2000, 3000, strClip.toUtf8().constData()),
             CLIPPRA_OK);
    QCOMPARE(CreationTimeMs(strClip), (kRecordedAt + 2000) / 1000 * 1000);
    QCOMPARE(CLIPPRA_AddToMergeList(handle.h, m_media.Path("rec.ps").toUtf8().constData(), 0, 3000), CLIPPRA_OK);
    QCOMPARE(CLIPPRA_AddToMergeList(handle.h, m_media.Path("part20.mp4").toUtf8().constData(), 0, 0), CLIPPRA_OK);
    const QString strMerged = m_media.OutDir() + "/merged.mp4";
    QCOMPARE(CLIPPRA_MergeFileInList(handle.h, strMerged.toUtf8().constData()), CLIPPRA_OK);
    QCOMPARE(CreationTimeMs(strMerged), kRecordedAt / 1000 * 1000);
}

void tst_ClipMerge::ClipErrors_data()
{
    QTest::addColumn<QString>("strSource");   // fixture name, or a special
    QTest::addColumn<int>("nBeginMs");
    QTest::addColumn<int>("nEndMs");
    QTest::addColumn<QString>("strDst");      // "" = a new file in the case's folder
    QTest::addColumn<int>("nCode");
    QTest::newRow("missing source") << "missing" << 0 << 1000 << "" << CLIPPRA_ERR_OPEN_SOURCE;
    QTest::newRow("not media") << "text" << 0 << 1000 << "" << CLIPPRA_ERR_FORMAT;
    QTest::newRow("empty file") << "empty" << 0 << 1000 << "" << CLIPPRA_ERR_FORMAT;
    QTest::newRow("mp4 cut short") << "truncated-mp4" << 0 << 1000 << "" << CLIPPRA_ERR_FORMAT;
    QTest::newRow("range past a TS cut short") << "truncated-ts" << 2500 << 3000 << "" << CLIPPRA_ERR_RANGE;
    QTest::newRow("begin = end") << "h264b.mp4" << 1000 << 1000 << "" << CLIPPRA_ERR_PARAM;
    QTest::newRow("begin > end") << "h264b.mp4" << 2000 << 1000 << "" << CLIPPRA_ERR_PARAM;
    QTest::newRow("begin < 0") << "h264b.mp4" << -40 << 1000 << "" << CLIPPRA_ERR_PARAM;
    QTest::newRow("begin past the end") << "h264b.mp4" << 5000 << 6000 << "" << CLIPPRA_ERR_RANGE;
    QTest::newRow("folder missing") << "h264b.mp4" << 0 << 1000 << "/no/such/folder/clip.mp4" << CLIPPRA_ERR_WRITE;
    QTest::newRow("output is the source") << "h264b.mp4" << 0 << 1000 << "source" << CLIPPRA_ERR_SAME_FILE;
    QTest::newRow("empty output name") << "h264b.mp4" << 0 << 1000 << "none" << CLIPPRA_ERR_PARAM;
    // Its samples are ciphertext without the key: a copy would be a file that shows garbage.
    QTest::newRow("encrypted source") << "enc.mp4" << 0 << 1000 << "" << CLIPPRA_ERR_FORMAT;
    QTest::newRow("encrypted sound, clear video") << "encsound.mp4" << 0 << 1000 << "" << CLIPPRA_ERR_FORMAT;
}

void tst_ClipMerge::ClipErrors()
{
    QFETCH(QString, strSource);
    QFETCH(int, nBeginMs);
    QFETCH(int, nEndMs);
    QFETCH(QString, strDst);
    QFETCH(int, nCode);
    const QString strDir = m_media.OutDir();
    QString strSrc = m_media.Path(strSource);
    if (strSource == "missing") {
        strSrc = strDir + "/missing.mp4";
    } else if (strSource == "text" || strSource == "empty") {
        strSrc = strDir + "/" + strSource + ".mp4";
        QFile file(strSrc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (strSource == "text")
            file.write(QByteArray("This is a note, not a recording.\n").repeated(200));
    } else if (strSource.startsWith("truncated")) {
        const QString strFrom = m_media.Path(strSource == "truncated-mp4" ? "h264b.mp4" : "cam.ts");
        strSrc = strDir + "/" + QFileInfo(strFrom).fileName();
        QVERIFY(fixture::Truncate(strFrom.toStdString(), strSrc.toStdString(), 0.5));
    }
    const QString strOut = strDst.isEmpty() ? strDir + "/clip.mp4"
        : strDst == "source"               ? strSrc
        : strDst == "none"                 ? QString()
                                           : strDst;
    Handle handle;
    QCOMPARE(CLIPPRA_Clip(handle.h, strSrc.toUtf8().constData(), nBeginMs, nEndMs, strOut.toUtf8().constData()), nCode);
    QCOMPARE(Leftovers(strDir, {strSrc}), QStringList());
    if (strDst == "source")
        QCOMPARE(Decode(strSrc).lstIndex.size(), 75);   // the source is untouched
    QCOMPARE(CLIPPRA_Clip(nullptr, strSrc.toUtf8().constData(), 0, 1000, "x.mp4"), CLIPPRA_ERR_PARAM);
}

// A disk that fills up mid-clip (here a file size limit): its own code, nothing left behind.
void tst_ClipMerge::ClipFullDisk()
{
    const QString strDir = m_media.OutDir();
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit stOld{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &stOld), 0);
    rlimit stSmall = stOld;
    stSmall.rlim_cur = 16 * 1024;   // the clip is about 60 KB
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &stSmall), 0);
    Handle handle;
    const int nResult = CLIPPRA_Clip(handle.h, m_media.Path("h264b.mp4").toUtf8().constData(), 0, 3000,
                                     (strDir + "/clip.mp4").toUtf8().constData());
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &stOld), 0);
    QCOMPARE(nResult, CLIPPRA_ERR_DISK_FULL);
    QCOMPARE(Leftovers(strDir, {}), QStringList());
}

void tst_ClipMerge::DamagedSources_data()
{
    QTest::addColumn<QString>("strSource");
    QTest::addColumn<double>("dKeep");   // truncation; 1.0 with flips
    QTest::addColumn<int>("nFlips");
    QTest::addColumn<uint>("nSeed");
    for (const char *sz : {"h264b.mp4", "cam.ts", "rec.ps", "alaw.mkv", "raw.h264"}) {
        QTest::newRow(qPrintable(QString("%1 cut to 60%").arg(sz))) << QString(sz) << 0.6 << 0 << 77u;
        QTest::newRow(qPrintable(QString("%1 with 40 bits flipped").arg(sz))) << QString(sz) << 1.0 << 40 << 77u;
    }
    // TS copies whose damage the muxer refuses packet by packet (times out of order, ADTS headers
    // its filter cannot parse): the packet goes, the job goes on; no disk fault is claimed.
    for (uint n : {12u, 15u, 23u, 50u, 64u, 83u})
        QTest::newRow(qPrintable(QString("cam.ts with 40 bits flipped, seed %1").arg(n))) << QString("cam.ts") << 1.0 << 40 << n;
}

// Damaged recordings: a clip and a merge either succeed with a file that decodes or fail with a
// code of the table and leave nothing; neither crashes, hangs or leaks.
void tst_ClipMerge::DamagedSources()
{
    QFETCH(QString, strSource);
    QFETCH(double, dKeep);
    QFETCH(int, nFlips);
    QFETCH(uint, nSeed);
    const QString strDir = m_media.OutDir();
    const QString strSrc = strDir + "/damaged-" + strSource;
    const std::string strFrom = m_media.Path(strSource).toStdString();
    QVERIFY(nFlips > 0 ? fixture::FlipBits(strFrom, strSrc.toStdString(), nFlips, nSeed)
                       : fixture::Truncate(strFrom, strSrc.toStdString(), dKeep));
    const QList<int> lstFailures{CLIPPRA_ERR_FORMAT, CLIPPRA_ERR_RANGE, CLIPPRA_ERR_READ};
    Handle handle;
    const QString strClip = strDir + "/clip.mp4";
    const int nClip = CLIPPRA_Clip(handle.h, strSrc.toUtf8().constData(), 500, 2500, strClip.toUtf8().constData());
    QCOMPARE(CLIPPRA_AddToMergeList(handle.h, strSrc.toUtf8().constData(), 0, 3000), CLIPPRA_OK);
    QCOMPARE(CLIPPRA_AddToMergeList(handle.h, m_media.Path("part20.mp4").toUtf8().constData(), 0, 800), CLIPPRA_OK);
    const QString strMerged = strDir + "/merged.mp4";
    const int nMerge = CLIPPRA_MergeFileInList(handle.h, strMerged.toUtf8().constData());
    for (const auto &[nCode, strOut] : {std::pair{nClip, strClip}, {nMerge, strMerged}}) {
        if (nCode == CLIPPRA_OK)
            QVERIFY2(!Decode(strOut).lstIndex.isEmpty(), qPrintable(strOut));
        else
            QVERIFY2(lstFailures.contains(nCode) && !QFile::exists(strOut), qPrintable(QString("code %1").arg(nCode)));
    }
    QStringList lstLeft = Leftovers(strDir, {strSrc});
    lstLeft.removeAll("clip.mp4");
    lstLeft.removeAll("merged.mp4");
    QCOMPARE(lstLeft, QStringList());
}

void tst_ClipMerge::MergeFrames_data()
{
    QTest::addColumn<QStringList>("lstSources");
    QTest::addColumn<QList<int>>("lstIndex");
    QTest::addColumn<QString>("strVideoCodec");
    QTest::addColumn<QString>("strAudioCodec");
    QTest::newRow("like files: copied") << QStringList{"part20.mp4", "part30.mp4", "part25.mp4"}
                                        << Range(0, 19) + Range(0, 29) + Range(0, 24) << "h264" << "aac";
    QTest::newRow("two files, reversed") << QStringList{"part25.mp4", "part20.mp4"}
                                         << Range(0, 24) + Range(0, 19) << "h264" << "aac";
    QTest::newRow("one file") << QStringList{"part30.mp4"} << Range(0, 29) << "h264" << "aac";
    QTest::newRow("recorder files: copied") << QStringList{"rec.ps", "rec.ps"} << Range(0, 74) + Range(0, 74)
                                            << "h264" << "mp3";
    QTest::newRow("TS files: copied") << QStringList{"cam.ts", "cam.ts"} << Range(0, 74) + Range(0, 74) << "h264"
                                      << "aac";
    QTest::newRow("mixed codecs and sizes: encoded")
        << QStringList{"part20.mp4", "small43.mp4", "mpeg4.mp4"} << Range(0, 19) + Range(0, 29) + Range(0, 74)
        << "h264" << "aac";
    QTest::newRow("recorder, TS and MP4") << QStringList{"rec.ps", "cam.ts", "part20.mp4"}
                                          << Range(0, 74) + Range(0, 74) + Range(0, 19) << "h264" << "aac";
    QTest::newRow("no sound at all") << QStringList{"raw.h264", "mpeg4.mp4"} << Range(0, 74) + Range(0, 74)
                                     << "h264" << "";
}

void tst_ClipMerge::MergeFrames()
{
    QFETCH(QStringList, lstSources);
    QFETCH(QList<int>, lstIndex);
    QFETCH(QString, strVideoCodec);
    QFETCH(QString, strAudioCodec);
    Handle handle;
    QCOMPARE(CLIPPRA_ClearMergeList(handle.h), CLIPPRA_OK);
    for (const QString &s : lstSources)
        QCOMPARE(CLIPPRA_AddToMergeList(handle.h, m_media.Path(s).toUtf8().constData(), 0, 3000), CLIPPRA_OK);
    const QString strDir = m_media.OutDir();
    const QString strOut = strDir + "/merged.mp4";
    QCOMPARE(CLIPPRA_MergeFileInList(handle.h, strOut.toUtf8().constData()), CLIPPRA_OK);
    QCOMPARE(Leftovers(strDir, {}), QStringList{"merged.mp4"});
    const ReadBack rb = Decode(strOut);
    QCOMPARE(rb.strFormat, QString("mov"));
    QCOMPARE(rb.strVideoCodec, strVideoCodec);
    QCOMPARE(rb.strAudioCodec, strAudioCodec);
    QCOMPARE(rb.nWidth, 320);
    QCOMPARE(rb.lstIndex, lstIndex);
    if (!strAudioCodec.isEmpty()) {
        const double dVideo = lstIndex.size() / 25.0;
        QVERIFY2(qAbs(rb.dAudioSeconds - dVideo) < 0.25,
                 qPrintable(QString("%1 s of sound for %2 s of pictures").arg(rb.dAudioSeconds).arg(dVideo)));
    }
}

// Polled from this thread while the merge blocks in another: never down, 100 only at the end.
void tst_ClipMerge::MergeProgressRisesTo100()
{
    Handle handle;
    for (const char *sz : {"part20.mp4", "other.mp4", "mpeg4.mp4"})
        QCOMPARE(CLIPPRA_AddToMergeList(handle.h, m_media.Path(sz).toUtf8().constData(), 0, 1000), CLIPPRA_OK);
    const QString strOut = m_media.OutDir() + "/merged.mp4";
    std::atomic<bool> bDone{false};
    int nResult = -1;
    std::thread worker([&] {
        nResult = CLIPPRA_MergeFileInList(handle.h, strOut.toUtf8().constData());
        bDone = true;
    });
    QList<int> lstSeen;
    (void)testwait::For([&] {
        const bool bWasDone = bDone.load();
        int n = -1;
        CLIPPRA_GetPercent(handle.h, &n);
        if (lstSeen.isEmpty() || lstSeen.last() != n)
            lstSeen << n;
        return bWasDone;
    }, 120000);
    worker.join();
    QCOMPARE(nResult, CLIPPRA_OK);
    QCOMPARE(lstSeen.last(), 100);
    for (int i = 1; i < lstSeen.size(); ++i)
        QVERIFY2(lstSeen[i] > lstSeen[i - 1], qPrintable(QString("went from %1 to %2").arg(lstSeen[i - 1]).arg(lstSeen[i])));
    for (int i = 0; i + 1 < lstSeen.size(); ++i)
        QVERIFY(lstSeen[i] >= 0 && lstSeen[i] <= 99);
}

// Stop from another thread makes the blocking merge return its own code; neither the output nor
// a temporary file stays; while it runs, the handle refuses a second job and list changes.
void tst_ClipMerge::StopMidMergeLeavesNothing()
{
    Handle handle;
    for (int i = 0; i < 10; ++i)
        for (const char *sz : {"mpeg4.mp4", "part20.mp4"})
            QCOMPARE(CLIPPRA_AddToMergeList(handle.h, m_media.Path(sz).toUtf8().constData(), 0, 3000), CLIPPRA_OK);
    const QString strDir = m_media.OutDir();
    const QString strOut = strDir + "/merged.mp4";
    std::atomic<bool> bDone{false};
    int nResult = -1;
    std::thread worker([&] {
        nResult = CLIPPRA_MergeFileInList(handle.h, strOut.toUtf8().constData());
        bDone = true;
    });
    int nPercent = 0;
    (void)testwait::For([&] { CLIPPRA_GetPercent(handle.h, &nPercent); return nPercent >= 6 || bDone; }, 120000);
    const bool bRanLongEnough = !bDone.load();
    if (bRanLongEnough) {
        QCOMPARE(CLIPPRA_Clip(handle.h, m_media.Path("h264b.mp4").toUtf8().constData(), 0, 1000,
                              (strDir + "/clip.mp4").toUtf8().constData()),
                 CLIPPRA_ERR_BUSY);
        QCOMPARE(CLIPPRA_ClearMergeList(handle.h), CLIPPRA_ERR_BUSY);
        QCOMPARE(CLIPPRA_Stop(handle.h), CLIPPRA_OK);
    }
    worker.join();
    QVERIFY2(bRanLongEnough, "the merge ended before it could be stopped");
    QCOMPARE(nResult, CLIPPRA_ERR_STOPPED);
    QCOMPARE(Leftovers(strDir, {}), QStringList());
    CLIPPRA_GetPercent(handle.h, &nPercent);
    QVERIFY(nPercent < 100);
}

void tst_ClipMerge::StopMidClip_data()
{
    QTest::addColumn<bool>("bDestroy");
    QTest::newRow("stop") << false;
    QTest::newRow("destroy the handle") << true;
}

// The clip panel stops a running cut from the GUI thread; destroying the handle does the same and
// returns only once the cut has returned.
void tst_ClipMerge::StopMidClip()
{
    QFETCH(bool, bDestroy);
    CLIPPRA_HANDLE h = CLIPPRA_CreateHandle();
    const QString strDir = m_media.OutDir();
    const QString strDst = strDir + "/clip.264";
    std::atomic<bool> bDone{false};
    int nResult = -1;
    std::thread worker([&] {
        nResult = CLIPPRA_Clip(h, m_media.Path("long-mpeg4.mp4").toUtf8().constData(), 0, 30000,
                               strDst.toUtf8().constData());
        bDone = true;
    });
    int nPercent = 0;
    (void)testwait::For([&] { CLIPPRA_GetPercent(h, &nPercent); return nPercent >= 1 || bDone; }, 120000);
    const bool bRanLongEnough = !bDone.load();
    if (bDestroy) {
        QCOMPARE(CLIPPRA_DestroyHandle(h), CLIPPRA_OK);
        int n = 0;
        QCOMPARE(CLIPPRA_GetPercent(h, &n), CLIPPRA_ERR_PARAM);
    } else {
        QCOMPARE(CLIPPRA_Stop(h), CLIPPRA_OK);
    }
    worker.join();
    if (!bDestroy)
        CLIPPRA_DestroyHandle(h);
    QVERIFY2(bRanLongEnough, "the clip ended before it could be stopped");
    QCOMPARE(nResult, CLIPPRA_ERR_STOPPED);
    QCOMPARE(Leftovers(strDir, {}), QStringList());
}

// A recording whose first samples are clear and whose later ones are ciphertext: its first
// packets say nothing, so every packet of every kept stream is looked at; the clip and the merge
// are refused, where the same file clear throughout is copied whole.
void tst_ClipMerge::ClearLeadThenEncrypted_data()
{
    QTest::addColumn<QString>("strSource");
    QTest::addColumn<bool>("bMerge");
    QTest::addColumn<int>("nCode");
    QTest::newRow("clear throughout: clip") << "clearfrags.mp4" << false << CLIPPRA_OK;
    QTest::newRow("clear throughout: merge") << "clearfrags.mp4" << true << CLIPPRA_OK;
    QTest::newRow("clear first second, then encrypted: clip") << "clearlead.mp4" << false << CLIPPRA_ERR_FORMAT;
    QTest::newRow("clear first second, then encrypted: merge") << "clearlead.mp4" << true << CLIPPRA_ERR_FORMAT;
}

// The recording is what the rows say: read with libavformat, its first fragment's 25 pictures
// come clear and the next is the first encrypted one.
void tst_ClipMerge::ClearLeadIsClearFirst()
{
    QCOMPARE(FirstEncryptedVideoPacket(m_media.Path("clearlead.mp4")), 25);
    QCOMPARE(FirstEncryptedVideoPacket(m_media.Path("clearfrags.mp4")), -1);
}

void tst_ClipMerge::ClearLeadThenEncrypted()
{
    QFETCH(QString, strSource);
    QFETCH(bool, bMerge);
    QFETCH(int, nCode);
    const QString strDir = m_media.OutDir();
    const QString strOut = strDir + "/out.mp4";
    Handle handle;
    int nResult = -1;
    if (bMerge) {
        for (const QString &strName : {QStringLiteral("h264b.mp4"), strSource})
            QCOMPARE(CLIPPRA_AddToMergeList(handle.h, m_media.Path(strName).toUtf8().constData(), 0, 3000), CLIPPRA_OK);
        nResult = CLIPPRA_MergeFileInList(handle.h, strOut.toUtf8().constData());
    } else {
        nResult = CLIPPRA_Clip(handle.h, m_media.Path(strSource).toUtf8().constData(), 0, 3000,
                               strOut.toUtf8().constData());
    }
    QCOMPARE(nResult, nCode);
    if (nCode != CLIPPRA_OK) {
        QCOMPARE(Leftovers(strDir, {}), QStringList());
        return;
    }
    QCOMPARE(Decode(strOut).lstIndex, bMerge ? Range(0, 74) + Range(0, 74) : Range(0, 74));
}

void tst_ClipMerge::MergeErrors_data()
{
    QTest::addColumn<QStringList>("lstSources");   // fixture names; "text", "missing" specials
    QTest::addColumn<QString>("strOut");           // "" = new file, "first" = the first source
    QTest::addColumn<int>("nAddCode");             // of the last add
    QTest::addColumn<int>("nCode");
    QTest::newRow("empty list") << QStringList{} << "" << CLIPPRA_OK << CLIPPRA_ERR_EMPTY_LIST;
    QTest::newRow("missing file") << QStringList{"part20.mp4", "missing"} << "" << CLIPPRA_ERR_OPEN_SOURCE
                                  << CLIPPRA_OK;
    QTest::newRow("not media") << QStringList{"part20.mp4", "text"} << "" << CLIPPRA_OK << CLIPPRA_ERR_FORMAT;
    QTest::newRow("encrypted file") << QStringList{"part20.mp4", "enc.mp4"} << "" << CLIPPRA_OK << CLIPPRA_ERR_FORMAT;
    QTest::newRow("encrypted sound, clear video") << QStringList{"part20.mp4", "encsound.mp4"} << ""
                                                  << CLIPPRA_OK << CLIPPRA_ERR_FORMAT;
    QTest::newRow("output is a source") << QStringList{"part20.mp4", "part30.mp4"} << "first" << CLIPPRA_OK
                                        << CLIPPRA_ERR_SAME_FILE;
    QTest::newRow("folder missing") << QStringList{"part20.mp4", "part30.mp4"} << "/no/such/folder/m.mp4"
                                    << CLIPPRA_OK << CLIPPRA_ERR_WRITE;
}

void tst_ClipMerge::MergeErrors()
{
    QFETCH(QStringList, lstSources);
    QFETCH(QString, strOut);
    QFETCH(int, nAddCode);
    QFETCH(int, nCode);
    const QString strDir = m_media.OutDir();
    Handle handle;
    int nAdd = CLIPPRA_OK;
    QString strFirst;
    for (const QString &s : lstSources) {
        QString strPath = m_media.Path(s);
        if (s == "missing") {
            strPath = strDir + "/missing.mp4";
        } else if (s == "text") {
            strPath = strDir + "/note.mp4";
            QFile file(strPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a recording");
        }
        if (strFirst.isEmpty())
            strFirst = strPath;
        nAdd = CLIPPRA_AddToMergeList(handle.h, strPath.toUtf8().constData(), 0, 1000);
    }
    QCOMPARE(nAdd, nAddCode);
    const QString strPath = strOut.isEmpty() ? strDir + "/merged.mp4" : strOut == "first" ? strFirst : strOut;
    QCOMPARE(CLIPPRA_MergeFileInList(handle.h, strPath.toUtf8().constData()), nCode);
    // A refused file leaves the list as it was: the rest still merges.
    QCOMPARE(Leftovers(strDir, {"note.mp4"}), nCode == CLIPPRA_OK ? QStringList{"merged.mp4"} : QStringList());
}

// A Stop with nothing running (the clip panel stops a finished worker too) must not stop the
// next job; the list holds at most CLIPPRA_MAX_MERGE_FILES; a destroyed handle is refused.
void tst_ClipMerge::StopWhenIdleDoesNotStopTheNextCall()
{
    CLIPPRA_HANDLE h = CLIPPRA_CreateHandle();
    QVERIFY(h);
    QCOMPARE(CLIPPRA_Stop(h), CLIPPRA_OK);
    const QString strDst = m_media.OutDir() + "/clip.mp4";
    QCOMPARE(CLIPPRA_Clip(h, m_media.Path("h264b.mp4").toUtf8().constData(), 0, 1000, strDst.toUtf8().constData()),
             CLIPPRA_OK);
    QCOMPARE(Decode(strDst).lstIndex, Range(0, 24));
    for (int i = 0; i < CLIPPRA_MAX_MERGE_FILES; ++i)
        QCOMPARE(CLIPPRA_AddToMergeList(h, m_media.Path("part20.mp4").toUtf8().constData(), 0, 800), CLIPPRA_OK);
    QCOMPARE(CLIPPRA_AddToMergeList(h, m_media.Path("part20.mp4").toUtf8().constData(), 0, 800), CLIPPRA_ERR_LIST_FULL);
    QCOMPARE(CLIPPRA_ClearMergeList(h), CLIPPRA_OK);
    QCOMPARE(CLIPPRA_AddToMergeList(h, m_media.Path("part20.mp4").toUtf8().constData(), 0, 800), CLIPPRA_OK);
    QCOMPARE(CLIPPRA_DestroyHandle(h), CLIPPRA_OK);
    int n = 0;
    QCOMPARE(CLIPPRA_GetPercent(h, &n), CLIPPRA_ERR_PARAM);
    QCOMPARE(CLIPPRA_Stop(h), CLIPPRA_ERR_PARAM);
    QCOMPARE(CLIPPRA_DestroyHandle(h), CLIPPRA_ERR_PARAM);
}

QTEST_GUILESS_MAIN(tst_ClipMerge)
#include "tst_clipmerge.moc"
