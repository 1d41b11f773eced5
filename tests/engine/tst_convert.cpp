// The conversion library over fixtures whose frames carry their own index: the AVI it writes is
// decoded with libavformat/libavcodec and must hold every frame in order at the asked size and
// rate, with its sound; the percentage, polled as the conversion dialog polls it, only rises and
// is 100 only once the file is complete; Stop and Release leave no partial file; bad input and a
// bad parameter block give their codes. Also runs under ASan and UBSan.
#include "engine/convert/include/Trevalo.h"
#include "tests/support/MediaDir.h"
#include "tests/support/MediaFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <thread>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <sys/resource.h>

static_assert(offsetof(TREVALO_PARA, nFrameRate) == 8 && offsetof(TREVALO_PARA, nAudioBitRate) == 32
              && offsetof(TREVALO_PARA, nVideoCodec) == 56 && offsetof(TREVALO_PARA, nAudioChannels) == 64
              && offsetof(TREVALO_PARA, nScaleMode) == 68);

namespace {

struct ReadBack
{
    bool bOpened = false;
    QString strFormat, strVideoCodec, strAudioCodec;
    QList<int> lstIndex;
    int nWidth = 0, nHeight = 0;
    double dFps = 0;
    double dAudioSeconds = 0;
};

ReadBack Decode(const QString &strPath)
{
    ReadBack rb;
    AVFormatContext *pFmt = nullptr;
    if (avformat_open_input(&pFmt, strPath.toUtf8().constData(), nullptr, nullptr) < 0)
        return rb;
    avformat_find_stream_info(pFmt, nullptr);
    rb.bOpened = true;
    rb.strFormat = QString::fromLatin1(pFmt->iformat->name);
    const int anIndex[2] = {av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0),
                            av_find_best_stream(pFmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)};
    AVCodecContext *apCtx[2] = {};
    for (int i = 0; i < 2; ++i) {
        if (anIndex[i] < 0)
            continue;
        const AVStream *pSt = pFmt->streams[anIndex[i]];
        const AVCodec *pCodec = avcodec_find_decoder(pSt->codecpar->codec_id);
        apCtx[i] = avcodec_alloc_context3(pCodec);
        avcodec_parameters_to_context(apCtx[i], pSt->codecpar);
        avcodec_open2(apCtx[i], pCodec, nullptr);
        (i == 0 ? rb.strVideoCodec : rb.strAudioCodec) = QString::fromLatin1(avcodec_get_name(pSt->codecpar->codec_id));
        if (i == 0)
            rb.dFps = av_q2d(pSt->avg_frame_rate);
    }
    AVPacket *pPkt = av_packet_alloc();
    AVFrame *pFrame = av_frame_alloc();
    auto drain = [&](int i) {
        while (avcodec_receive_frame(apCtx[i], pFrame) == 0) {
            if (i == 0) {
                rb.nWidth = pFrame->width;
                rb.nHeight = pFrame->height;
                rb.lstIndex << fixture::ReadFrameIndexY(pFrame->data[0], pFrame->width, pFrame->height, pFrame->linesize[0]);
            } else if (pFrame->sample_rate > 0) {
                rb.dAudioSeconds += double(pFrame->nb_samples) / pFrame->sample_rate;
            }
            av_frame_unref(pFrame);
        }
    };
    while (av_read_frame(pFmt, pPkt) >= 0) {
        for (int i = 0; i < 2; ++i)
            if (apCtx[i] && pPkt->stream_index == anIndex[i] && pPkt->size > 0 && avcodec_send_packet(apCtx[i], pPkt) >= 0)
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

// The block exactly as the conversion dialog builds it: 26 integers, all zero, then these.
TREVALO_PARA ProgramBlock()
{
    int32_t an[26] = {};
    an[0] = 704;
    an[1] = 576;
    an[2] = 25;
    an[3] = 1000000;
    an[8] = 64000;
    an[14] = 0;
    an[15] = 1;
    an[16] = 2;
    an[17] = 0;
    TREVALO_PARA para;
    std::memcpy(&para, an, sizeof para);
    return para;
}

constexpr const char *kChildFlag = "--exit-while-converting";

// The child: starts a conversion, waits until it is under way and returns from main without a
// stop or release: the handle table is left to static destruction.
int RunChild(const char *szSrc, const char *szDst)
{
    TREVALO_HANDLE h = nullptr;
    const TREVALO_PARA para = ProgramBlock();
    if (TREVALO_Create(&h) != TREVALO_OK || TREVALO_Initial(h, szSrc, szDst) != TREVALO_OK
        || TREVALO_SetPara(h, &para) != TREVALO_OK || TREVALO_Start(h) != TREVALO_OK)
        return 2;
    int nPercent = 0;
    bool bRefused = false;
    (void)testwait::ForNoEvents([&] {
        bRefused = TREVALO_GetConvertPerc(h, &nPercent) != TREVALO_OK;
        return bRefused || nPercent >= 1;
    }, 60000);
    if (bRefused)
        return 3;
    return nPercent >= 1 && nPercent < 100 ? 0 : 4;
}

QList<int> Range(int nFirst, int nLast)
{
    QList<int> lst;
    for (int i = nFirst; i <= nLast; ++i)
        lst << i;
    return lst;
}

} // namespace

class tst_Convert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ConvertAll_data();
    void ConvertAll();
    void PercentRisesTo100();
    void StopLeavesNothing_data();
    void StopLeavesNothing();
    void StopAfterCompletionKeepsTheFile();
    void RefusedInput_data();
    void RefusedInput();
    void RefusedBlock_data();
    void RefusedBlock();
    void FailureWhileConverting();
    void ProcessEndStopsTheConversion();
    void DamagedSources_data();
    void DamagedSources();

private:
    // Create, Initial, SetPara, Start; the first code that is not TREVALO_OK, or TREVALO_OK.
    int Begin(TREVALO_HANDLE *ph, const QString &strSrc, const QString &strDst, const TREVALO_PARA &para);
    // Polls every 10 ms, as the dialog does, until 100 or a failure; the codes and percentages seen.
    int PollToEnd(TREVALO_HANDLE h, QList<int> *plstSeen = nullptr);
    fixture::CMediaDir m_media;   // the sources by name, a folder for every output
};

int tst_Convert::Begin(TREVALO_HANDLE *ph, const QString &strSrc, const QString &strDst, const TREVALO_PARA &para)
{
    *ph = nullptr;
    TREVALO_Create(ph);
    if (!*ph)
        return -1;
    int n = TREVALO_Initial(*ph, strSrc.toUtf8().constData(), strDst.toUtf8().constData());
    if (n == TREVALO_OK)
        n = TREVALO_SetPara(*ph, &para);
    if (n == TREVALO_OK)
        n = TREVALO_Start(*ph);
    return n;
}

int tst_Convert::PollToEnd(TREVALO_HANDLE h, QList<int> *plstSeen)
{
    int nCode = TREVALO_OK, nPercent = 0;
    (void)testwait::For([&] {
        nCode = TREVALO_GetConvertPerc(h, &nPercent);
        if (plstSeen && (plstSeen->isEmpty() || plstSeen->last() != nPercent))
            *plstSeen << nPercent;
        return nCode != TREVALO_OK || nPercent == 100;
    }, 120000);
    return nCode;
}

void tst_Convert::initTestCase()
{
    av_log_set_level(AV_LOG_ERROR);
    QVERIFY(m_media.IsValid());
    fixture::VideoSpec spec;   // 320x240, 25 fps, 75 frames, 2 B-frames
    spec.strAudio = "aac";
    m_media.Make("h264.mp4", spec);
    spec.strContainer = "rec-ps";
    spec.strAudio = "mp2";
    m_media.Make("rec.ps", spec);
    spec.strContainer = "mkv";
    spec.strAudio = "pcm_alaw";
    m_media.Make("alaw.mkv", spec);
    spec.strContainer = "h264";
    spec.strAudio.clear();
    m_media.Make("raw.h264", spec);
    spec.strContainer = "mp4";
    spec.strCodec = "mpeg4";
    spec.nFps = 30;
    spec.nFrames = 60;
    spec.nGop = 30;
    m_media.Make("30fps.mp4", spec);
    spec = fixture::VideoSpec();
    spec.strEncryptKey = "cam-key";
    m_media.Make("enc.mp4", spec);
    spec.strEncryptKey.clear();
    spec.nFrames = 750;   // 30 s: long enough to be stopped half-way
    spec.strAudio = "aac";
    m_media.Make("long.mp4", spec);
}

void tst_Convert::ConvertAll_data()
{
    QTest::addColumn<QString>("strSource");
    QTest::addColumn<int>("nBlock");        // 0 the dialog's block, 1 MJPEG + PCM at the source's size
    QTest::addColumn<QString>("strVideo");
    QTest::addColumn<QString>("strAudio");
    QTest::addColumn<int>("nWidth");
    QTest::addColumn<QList<int>>("lstIndex");
    QTest::newRow("MP4, dialog's block") << "h264.mp4" << 0 << "mpeg4" << "mp3" << 704 << Range(0, 74);
    QTest::newRow("recorder PS") << "rec.ps" << 0 << "mpeg4" << "mp3" << 704 << Range(0, 74);
    QTest::newRow("G.711 in MKV") << "alaw.mkv" << 0 << "mpeg4" << "mp3" << 704 << Range(0, 74);
    QTest::newRow("raw H.264, no sound") << "raw.h264" << 0 << "mpeg4" << "" << 704 << Range(0, 74);
    QTest::newRow("MJPEG and PCM") << "h264.mp4" << 1 << "mjpeg" << "pcm_s16le" << 320 << Range(0, 74);
}

void tst_Convert::ConvertAll()
{
    QFETCH(QString, strSource);
    QFETCH(int, nBlock);
    QFETCH(QString, strVideo);
    QFETCH(QString, strAudio);
    QFETCH(int, nWidth);
    QFETCH(QList<int>, lstIndex);
    TREVALO_PARA para = ProgramBlock();
    if (nBlock == 1) {
        para.nWidth = para.nHeight = para.nFrameRate = para.nVideoBitRate = 0;
        para.nVideoCodec = 1;
        para.nAudioCodec = 2;
    }
    const QString strDst = m_media.OutDir() + "/out.avi";
    TREVALO_HANDLE h = nullptr;
    QCOMPARE(Begin(&h, m_media.Path(strSource), strDst, para), TREVALO_OK);
    QCOMPARE(PollToEnd(h), TREVALO_OK);
    QCOMPARE(TREVALO_Stop(h), TREVALO_OK);
    QCOMPARE(TREVALO_Release(h), TREVALO_OK);
    const ReadBack rb = Decode(strDst);
    QVERIFY(rb.bOpened);
    QCOMPARE(rb.strFormat, QString("avi"));
    QCOMPARE(rb.strVideoCodec, strVideo);
    QCOMPARE(rb.strAudioCodec, strAudio);
    QCOMPARE(rb.nWidth, nWidth);
    QCOMPARE(rb.dFps, 25.0);
    QCOMPARE(rb.lstIndex, lstIndex);
    if (!strAudio.isEmpty())
        QVERIFY2(qAbs(rb.dAudioSeconds - 3.0) < 0.2, qPrintable(QString("%1 s of sound").arg(rb.dAudioSeconds)));
}

// A 30 fps source into 25 fps: each output slot shows the source frame nearest to it, in order.
void tst_Convert::PercentRisesTo100()
{
    const QString strDst = m_media.OutDir() + "/out.avi";
    TREVALO_HANDLE h = nullptr;
    QCOMPARE(Begin(&h, m_media.Path("30fps.mp4"), strDst, ProgramBlock()), TREVALO_OK);
    QList<int> lstSeen;
    QCOMPARE(PollToEnd(h, &lstSeen), TREVALO_OK);
    QCOMPARE(lstSeen.last(), 100);
    for (int i = 1; i < lstSeen.size(); ++i)
        QVERIFY(lstSeen[i] > lstSeen[i - 1]);
    // 100 means done: the file is complete and in place the moment it is reported.
    const ReadBack rb = Decode(strDst);
    QCOMPARE(TREVALO_Release(h), TREVALO_OK);
    QCOMPARE(rb.lstIndex.size(), 50);
    QCOMPARE(rb.lstIndex.first(), 0);
    QCOMPARE(rb.lstIndex.last(), 59);
    for (int i = 1; i < rb.lstIndex.size(); ++i)
        QVERIFY(rb.lstIndex[i] > rb.lstIndex[i - 1]);
}

void tst_Convert::StopLeavesNothing_data()
{
    QTest::addColumn<bool>("bRelease");   // the dialog's teardown releases without a stop
    QTest::newRow("stop") << false;
    QTest::newRow("release while converting") << true;
}

void tst_Convert::StopLeavesNothing()
{
    QFETCH(bool, bRelease);
    const QString strDir = m_media.OutDir();
    TREVALO_HANDLE h = nullptr;
    QCOMPARE(Begin(&h, m_media.Path("long.mp4"), strDir + "/out.avi", ProgramBlock()), TREVALO_OK);
    int nPercent = 0, nCode = TREVALO_OK;
    QVERIFY(testwait::For([&] { nCode = TREVALO_GetConvertPerc(h, &nPercent); return nPercent >= 1 || nCode != TREVALO_OK; }, 60000));
    QCOMPARE(nCode, TREVALO_OK);
    QVERIFY2(nPercent < 100, "the conversion ended before it could be stopped");
    if (!bRelease) {
        QCOMPARE(TREVALO_Stop(h), TREVALO_OK);
        QCOMPARE(TREVALO_GetConvertPerc(h, &nPercent), TREVALO_ERR_STOPPED);
        QVERIFY(nPercent < 100);
    }
    QCOMPARE(TREVALO_Release(h), TREVALO_OK);
    QCOMPARE(QDir(strDir).entryList(QDir::Files), QStringList());
    QCOMPARE(TREVALO_GetConvertPerc(h, &nPercent), TREVALO_ERR_PARAM);
}

// A process that ends (main returns, exit) while a conversion runs: the conversion is stopped and
// its thread joined, the process ends normally, and no temporary file is left.
void tst_Convert::ProcessEndStopsTheConversion()
{
    const QString strDir = m_media.OutDir();
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {kChildFlag, m_media.Path("long.mp4"), strDir + "/out.avi"});
    QVERIFY(child.waitForStarted(testwait::Ms(30000)));
    QVERIFY(child.waitForFinished(testwait::Ms(120000)));
    const QByteArray baErr = child.readAllStandardError();
    QVERIFY2(!baErr.contains("Sanitizer"), baErr.constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QDir(strDir).entryList(QDir::Files), QStringList());
}

// The dialog stops and releases a handle whose percentage reached 100: the file stays.
void tst_Convert::StopAfterCompletionKeepsTheFile()
{
    const QString strDir = m_media.OutDir();
    TREVALO_HANDLE h = nullptr;
    QCOMPARE(Begin(&h, m_media.Path("h264.mp4"), strDir + "/out.avi", ProgramBlock()), TREVALO_OK);
    QCOMPARE(PollToEnd(h), TREVALO_OK);
    QCOMPARE(TREVALO_Stop(h), TREVALO_OK);
    int nPercent = 0;
    QCOMPARE(TREVALO_GetConvertPerc(h, &nPercent), TREVALO_OK);
    QCOMPARE(nPercent, 100);
    QCOMPARE(TREVALO_Release(h), TREVALO_OK);
    QCOMPARE(QDir(strDir).entryList(QDir::Files), QStringList{"out.avi"});
    QCOMPARE(Decode(strDir + "/out.avi").lstIndex, Range(0, 74));
}

void tst_Convert::RefusedInput_data()
{
    QTest::addColumn<QString>("strSource");   // fixture, or "missing", "text"
    QTest::addColumn<QString>("strDst");      // "" new file, "source", or a path
    QTest::addColumn<int>("nCode");
    QTest::newRow("missing source") << "missing" << "" << TREVALO_ERR_OPEN_SOURCE;
    QTest::newRow("not media") << "text" << "" << TREVALO_ERR_FORMAT;
    // Without its key the samples are ciphertext: converted, they would be garbage.
    QTest::newRow("encrypted source") << "enc.mp4" << "" << TREVALO_ERR_FORMAT;
    QTest::newRow("output is the source") << "h264.mp4" << "source" << TREVALO_ERR_SAME_FILE;
    QTest::newRow("folder missing") << "h264.mp4" << "/no/such/folder/out.avi" << TREVALO_ERR_WRITE;
}

void tst_Convert::RefusedInput()
{
    QFETCH(QString, strSource);
    QFETCH(QString, strDst);
    QFETCH(int, nCode);
    const QString strDir = m_media.OutDir();
    QString strSrc = m_media.Path(strSource);
    if (strSource == "missing")
        strSrc = strDir + "/missing.mp4";
    if (strSource == "text") {
        strSrc = strDir + "/note.mp4";
        QFile file(strSrc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a recording");
    }
    const QString strOut = strDst.isEmpty() ? strDir + "/out.avi" : strDst == "source" ? strSrc : strDst;
    TREVALO_HANDLE h = nullptr;
    QCOMPARE(Begin(&h, strSrc, strOut, ProgramBlock()), nCode);
    int nPercent = 0;
    QVERIFY(TREVALO_GetConvertPerc(h, &nPercent) != TREVALO_OK);
    QCOMPARE(TREVALO_Stop(h), TREVALO_OK);
    QCOMPARE(TREVALO_Release(h), TREVALO_OK);
    QStringList lstLeft = QDir(strDir).entryList(QDir::Files);
    lstLeft.removeAll("note.mp4");
    QCOMPARE(lstLeft, QStringList());
}

void tst_Convert::RefusedBlock_data()
{
    QTest::addColumn<int>("nField");
    QTest::addColumn<int>("nValue");
    QTest::newRow("odd width") << 0 << 705;
    QTest::newRow("width too large") << 0 << 5000;
    QTest::newRow("height negative") << 1 << -576;
    QTest::newRow("61 fps") << 2 << 61;
    QTest::newRow("video bit rate too low") << 3 << 1000;
    QTest::newRow("audio bit rate too high") << 8 << 640000;
    QTest::newRow("video codec 2") << 14 << 2;
    QTest::newRow("audio codec 3") << 15 << 3;
    QTest::newRow("3 channels") << 16 << 3;
    QTest::newRow("scale mode 2") << 17 << 2;
}

// A block out of range is refused by SetPara, and Start then refuses too: nothing is written.
void tst_Convert::RefusedBlock()
{
    QFETCH(int, nField);
    QFETCH(int, nValue);
    TREVALO_PARA para = ProgramBlock();
    reinterpret_cast<int32_t *>(&para)[nField] = nValue;
    const QString strDir = m_media.OutDir();
    TREVALO_HANDLE h = nullptr;
    QCOMPARE(TREVALO_Create(&h), TREVALO_OK);
    QCOMPARE(TREVALO_Initial(h, m_media.Path("h264.mp4").toUtf8().constData(), (strDir + "/out.avi").toUtf8().constData()),
             TREVALO_OK);
    QCOMPARE(TREVALO_Start(h), TREVALO_ERR_ORDER);
    QCOMPARE(TREVALO_SetPara(h, &para), TREVALO_ERR_PARAM);
    QCOMPARE(TREVALO_Start(h), TREVALO_ERR_ORDER);
    QCOMPARE(TREVALO_Release(h), TREVALO_OK);
    QCOMPARE(QDir(strDir).entryList(QDir::Files), QStringList());
    QCOMPARE(TREVALO_SetPara(nullptr, &para), TREVALO_ERR_PARAM);
    QCOMPARE(TREVALO_Create(nullptr), TREVALO_ERR_PARAM);
}

// The disk filling up while converting (a file size limit here): the poll reports the failure,
// which the dialog shows as a failed row, and no partial file stays.
void tst_Convert::FailureWhileConverting()
{
    const QString strDir = m_media.OutDir();
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit stOld{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &stOld), 0);
    rlimit stSmall = stOld;
    stSmall.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &stSmall), 0);
    TREVALO_HANDLE h = nullptr;
    const int nStart = Begin(&h, m_media.Path("h264.mp4"), strDir + "/out.avi", ProgramBlock());
    const int nEnd = nStart == TREVALO_OK ? PollToEnd(h) : nStart;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &stOld), 0);
    QCOMPARE(nEnd, TREVALO_ERR_DISK_FULL);
    QCOMPARE(TREVALO_Release(h), TREVALO_OK);
    QCOMPARE(QDir(strDir).entryList(QDir::Files), QStringList());
}

void tst_Convert::DamagedSources_data()
{
    QTest::addColumn<QString>("strSource");
    QTest::addColumn<int>("nFlips");   // 0: cut to 60 %
    for (const char *sz : {"h264.mp4", "rec.ps", "alaw.mkv"}) {
        QTest::newRow(qPrintable(QString("%1 cut to 60%").arg(sz))) << QString(sz) << 0;
        QTest::newRow(qPrintable(QString("%1 with 40 bits flipped").arg(sz))) << QString(sz) << 40;
    }
}

// A damaged recording converts up to the damage or is refused with a code; a refusal or a failure
// leaves no file, a success a file that plays; nothing crashes or hangs.
void tst_Convert::DamagedSources()
{
    QFETCH(QString, strSource);
    QFETCH(int, nFlips);
    const QString strDir = m_media.OutDir();
    const QString strSrc = strDir + "/damaged-" + strSource;
    const std::string strFrom = m_media.Path(strSource).toStdString();
    QVERIFY(nFlips > 0 ? fixture::FlipBits(strFrom, strSrc.toStdString(), nFlips, 77u)
                       : fixture::Truncate(strFrom, strSrc.toStdString(), 0.6));
    const QString strDst = strDir + "/out.avi";
    TREVALO_HANDLE h = nullptr;
    int nCode = Begin(&h, strSrc, strDst, ProgramBlock());
    if (nCode == TREVALO_OK)
        nCode = PollToEnd(h);
    QCOMPARE(TREVALO_Release(h), TREVALO_OK);
    QStringList lstLeft = QDir(strDir).entryList(QDir::Files);
    lstLeft.removeAll(QFileInfo(strSrc).fileName());
    if (nCode == TREVALO_OK) {
        QCOMPARE(lstLeft, QStringList{"out.avi"});
        QVERIFY(!Decode(strDst).lstIndex.isEmpty());
    } else {
        QVERIFY2(QList<int>({TREVALO_ERR_FORMAT, TREVALO_ERR_EMPTY}).contains(nCode), qPrintable(QString("code %1").arg(nCode)));
        QCOMPARE(lstLeft, QStringList());
    }
}

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0)
        return RunChild(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    tst_Convert test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_convert.moc"
