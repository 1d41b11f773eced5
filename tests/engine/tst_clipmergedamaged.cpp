// The clip and merge library over sources that are not what the first file of a merge is: a
// recording of another shape merged after it (kept in shape between black borders), and TS
// recordings whose video lost PES starts (every picture kept in its place, what is still lost
// told). Frames carry their own index; outputs are decoded with libavformat/libavcodec directly.
// Also runs under ASan and UBSan.
#include "engine/clipmerge/include/Clippra.h"
#include "tests/support/MediaDir.h"
#include "tests/support/MediaFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QSet>
#include <QTest>

#include <functional>

namespace {

QList<int> Range(int nFirst, int nLast)
{
    QList<int> lst;
    for (int i = nFirst; i <= nLast; ++i)
        lst << i;
    return lst;
}

struct Handle
{
    CLIPPRA_HANDLE h = CLIPPRA_CreateHandle();
    ~Handle() { CLIPPRA_DestroyHandle(h); }
};

// Every decoded video frame of a file, in display order, to fnFrame; false when it cannot be read.
bool DecodeVideo(const QString &strPath, const std::function<void(const AVFrame *)> &fnFrame)
{
    AVFormatContext *pFmt = nullptr;
    if (avformat_open_input(&pFmt, strPath.toUtf8().constData(), nullptr, nullptr) < 0)
        return false;
    const int nVideo = avformat_find_stream_info(pFmt, nullptr) >= 0
        ? av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    const AVCodec *pCodec = nVideo >= 0 ? avcodec_find_decoder(pFmt->streams[nVideo]->codecpar->codec_id) : nullptr;
    AVCodecContext *pCtx = pCodec ? avcodec_alloc_context3(pCodec) : nullptr;
    if (!pCtx || avcodec_parameters_to_context(pCtx, pFmt->streams[nVideo]->codecpar) < 0
        || avcodec_open2(pCtx, pCodec, nullptr) < 0) {
        avcodec_free_context(&pCtx);
        avformat_close_input(&pFmt);
        return false;
    }
    AVPacket *pPkt = av_packet_alloc();
    AVFrame *pFrame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(pCtx, pFrame) == 0) {
            fnFrame(pFrame);
            av_frame_unref(pFrame);
        }
    };
    while (av_read_frame(pFmt, pPkt) >= 0) {
        if (pPkt->stream_index == nVideo && avcodec_send_packet(pCtx, pPkt) >= 0)
            drain();
        av_packet_unref(pPkt);
    }
    avcodec_send_packet(pCtx, nullptr);
    drain();
    av_frame_free(&pFrame);
    av_packet_free(&pPkt);
    avcodec_free_context(&pCtx);
    avformat_close_input(&pFmt);
    return true;
}

QList<int> DecodedIndexes(const QString &strPath)
{
    QList<int> lst;
    DecodeVideo(strPath, [&](const AVFrame *f) {
        lst << fixture::ReadFrameIndexY(f->data[0], f->width, f->height, f->linesize[0]);
    });
    return lst;
}

} // namespace

class tst_ClipMergeDamaged : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void MergeKeepsThePictureShape();
    void LostPesStarts_data();
    void LostPesStarts();
    void ClockGoesBack_data();
    void ClockGoesBack();

private:
    // A whole-file clip, or a merge of the file with itself, of a damaged copy of long.ts: the
    // pictures lost (not in the output, or out of their place), those shown out of their place,
    // and what the library tells (CLIPPRA_GetLostFrames).
    struct Outcome
    {
        int nResult = -1;
        int nPictures = 0;
        int nLost = 0;
        int nWrong = 0;
        int nTold = -1;
    };
    Outcome ClipOrMerge(const QString &strSrc, const QString &strOut, bool bMerge);

    fixture::CMediaDir m_media;   // the sources by name, a folder for every output
};

void tst_ClipMergeDamaged::initTestCase()
{
    av_log_set_level(AV_LOG_QUIET);
    QVERIFY(m_media.IsValid());
    fixture::VideoSpec spec;   // 320x240, 25 fps, keyframe every 25, 2 B-frames
    spec.nFrames = 20;
    spec.strAudio = "aac";
    m_media.Make("part20.mp4", spec);
    spec.nWidth = 352;
    spec.nHeight = 288;
    spec.nFrames = 30;
    spec.strAudio.clear();
    spec.strCodec = "mpeg4";
    m_media.Make("other.mp4", spec);
    spec = fixture::VideoSpec();
    spec.strContainer = "ts";
    spec.nFrames = 500;
    spec.strAudio = "aac";
    m_media.Make("long.ts", spec);
}

// A recording of another shape (352x288, 11:9) merged after 320x240 ones (4:3) keeps its shape: it
// is scaled to fit the output's height, centred, with black borders left and right, instead of
// being stretched to the full width.
void tst_ClipMergeDamaged::MergeKeepsThePictureShape()
{
    Handle handle;
    QCOMPARE(CLIPPRA_ClearMergeList(handle.h), CLIPPRA_OK);
    for (const char *sz : {"part20.mp4", "other.mp4"})
        QCOMPARE(CLIPPRA_AddToMergeList(handle.h, m_media.Path(sz).toUtf8().constData(), 0, 3000), CLIPPRA_OK);
    const QString strOut = m_media.OutDir() + "/shape.mp4";
    QCOMPARE(CLIPPRA_MergeFileInList(handle.h, strOut.toUtf8().constData()), CLIPPRA_OK);

    // 352x288 in 320x240: 240 high and 320 * (352/288) / (320/240) = 293 wide, even: 292 at x 14.
    constexpr int kFitX = 14, kFitW = 292;
    QList<int> lstWhole, lstFitted;
    int nBorderNotBlack = 0;
    QSize szFrame;
    QVERIFY(DecodeVideo(strOut, [&](const AVFrame *f) {
        szFrame = QSize(f->width, f->height);
        if (lstWhole.size() < 20) {
            lstWhole << fixture::ReadFrameIndexY(f->data[0], f->width, f->height, f->linesize[0]);
            return;
        }
        lstFitted << fixture::ReadFrameIndexY(f->data[0] + kFitX, kFitW, 240, f->linesize[0]);
        for (int y = 0; y < f->height; y += 7)
            for (int x : {0, 4, 8, 311, 315, 319})
                if (qAbs(int(f->data[0][y * f->linesize[0] + x]) - 16) > 6)
                    ++nBorderNotBlack;
    }));
    QCOMPARE(szFrame, QSize(320, 240));
    QCOMPARE(lstWhole, Range(0, 19));
    QCOMPARE(lstFitted, Range(0, 29));
    QCOMPARE(nBorderNotBlack, 0);
}

// TS recordings whose video lost PES starts (each picture's bytes are there, its times are gone;
// FFmpeg's own decoder recovers every picture). A whole-file clip and a merge of each damaged copy
// keep every picture in its place; a picture that could still not be kept is counted and told,
// never a plain success with repeats. The table printed is the measurement of the closing note.
void tst_ClipMergeDamaged::LostPesStarts_data()
{
    QTest::addColumn<bool>("bMerge");
    QTest::newRow("whole-file clip") << false;
    QTest::newRow("merge of the copy with itself") << true;
}

tst_ClipMergeDamaged::Outcome tst_ClipMergeDamaged::ClipOrMerge(const QString &strSrc, const QString &strOut, bool bMerge)
{
    constexpr int kFrames = 500;
    Outcome out;
    Handle handle;
    if (bMerge) {
        CLIPPRA_ClearMergeList(handle.h);
        for (int i = 0; i < 2; ++i)
            CLIPPRA_AddToMergeList(handle.h, strSrc.toUtf8().constData(), 0, kFrames * 40);
        out.nResult = CLIPPRA_MergeFileInList(handle.h, strOut.toUtf8().constData());
    } else {
        out.nResult = CLIPPRA_Clip(handle.h, strSrc.toUtf8().constData(), 0, kFrames * 40 + 1000, strOut.toUtf8().constData());
    }
    if (CLIPPRA_GetLostFrames(handle.h, &out.nTold) != CLIPPRA_OK)
        out.nTold = -1;
    const QList<int> lstIndex = DecodedIndexes(strOut);
    // Lost: pictures of the source that are not in the output; wrong: pictures shown out of
    // their place (a repeat, a picture that cannot be read, one out of order).
    const int nExpected = bMerge ? 2 * kFrames : kFrames;
    for (int k = 0; k < lstIndex.size(); ++k) {
        const int nPrev = k > 0 ? lstIndex[k - 1] : -1;
        if (lstIndex[k] < 0 || (lstIndex[k] <= nPrev && !(bMerge && lstIndex[k] == 0)))
            ++out.nWrong;
    }
    out.nPictures = int(lstIndex.size());
    out.nLost = nExpected - out.nPictures + out.nWrong;
    return out;
}

void tst_ClipMergeDamaged::LostPesStarts()
{
    QFETCH(bool, bMerge);
    constexpr int kCopies = 20, kLost = 5;
    int nCopiesWithLoss = 0, nCopiesWrong = 0;
    for (int nCopy = 1; nCopy <= kCopies; ++nCopy) {
        const QString strDir = m_media.OutDir();
        const QString strSrc = strDir + "/damaged.ts";
        QVERIFY(fixture::LoseTsPesStarts(m_media.Path("long.ts").toStdString(), strSrc.toStdString(), kLost,
                                         uint32_t(nCopy)));
        const Outcome out = ClipOrMerge(strSrc, strDir + "/out.mp4", bMerge);
        qInfo("copy %2d (%d PES starts lost): %s, %d pictures, lost %d, wrong %d, told: %s", nCopy, kLost,
              bMerge ? "merge" : "clip", out.nPictures, out.nLost, out.nWrong,
              out.nTold > 0 ? qPrintable(QString("%1 pictures lost").arg(out.nTold)) : "success");
        QCOMPARE(out.nResult, CLIPPRA_OK);
        QVERIFY(out.nTold >= 0);
        if (out.nLost > 0)
            ++nCopiesWithLoss;
        if (out.nWrong > 0)
            ++nCopiesWrong;
        // Whatever was lost is told; nothing is shown in a wrong place.
        QVERIFY2(out.nLost == 0 || out.nTold > 0,
                 qPrintable(QString("copy %1: %2 pictures lost, told success").arg(nCopy).arg(out.nLost)));
        QCOMPARE(out.nWrong, 0);
    }
    qInfo("%d of %d copies lost pictures, %d showed wrong ones", nCopiesWithLoss, kCopies, nCopiesWrong);
    QCOMPARE(nCopiesWithLoss, 0);
}

// TS recordings whose video clock goes back at a few pictures (no other picture refers to them):
// no time can place them after the pictures before, so they are lost, and the clip and the merge
// say how many instead of a plain success; the other pictures stay in their places.
void tst_ClipMergeDamaged::ClockGoesBack_data()
{
    QTest::addColumn<bool>("bMerge");
    QTest::newRow("whole-file clip") << false;
    QTest::newRow("merge of the copy with itself") << true;
}

void tst_ClipMergeDamaged::ClockGoesBack()
{
    QFETCH(bool, bMerge);
    constexpr int kCopies = 3, kBack = 3;
    for (int nCopy = 1; nCopy <= kCopies; ++nCopy) {
        const QString strDir = m_media.OutDir();
        const QString strSrc = strDir + "/damaged.ts";
        QVERIFY(fixture::TsClockGoesBack(m_media.Path("long.ts").toStdString(), strSrc.toStdString(), kBack,
                                         uint32_t(nCopy)));
        const Outcome out = ClipOrMerge(strSrc, strDir + "/out.mp4", bMerge);
        qInfo("copy %d (the clock goes back at %d pictures): %s, %d pictures, lost %d, wrong %d, told: %d lost", nCopy,
              kBack, bMerge ? "merge" : "clip", out.nPictures, out.nLost, out.nWrong, out.nTold);
        QCOMPARE(out.nResult, CLIPPRA_OK);
        QCOMPARE(out.nLost, bMerge ? 2 * kBack : kBack);
        QCOMPARE(out.nTold, out.nLost);
        QCOMPARE(out.nWrong, 0);
    }
}

QTEST_GUILESS_MAIN(tst_ClipMergeDamaged)
#include "tst_clipmergedamaged.moc"
