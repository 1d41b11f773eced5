// One media policy for the whole engine: the playback, analysis, clip and conversion libraries
// take the same files and refuse the same files: a container we do not read, a video codec we do
// not decode, a picture beyond the size caps, a file that is not media at all. Each row is one
// input, checked against every library. Also runs under ASan and UBSan.
#include "engine/analysis/include/Sondrix.h"
#include "engine/clipmerge/include/Clippra.h"
#include "engine/convert/include/Trevalo.h"
#include "tests/engine/EngineTestUtil.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>

using namespace enginetest;

namespace {

struct FmtIn { void operator()(AVFormatContext *p) const { avformat_close_input(&p); } };
struct FmtOut
{
    void operator()(AVFormatContext *p) const
    {
        if (p && p->pb && !(p->oformat->flags & AVFMT_NOFILE))
            avio_closep(&p->pb);
        avformat_free_context(p);
    }
};

// Every packet of strSrc copied into a new file of the muxer szFormat.
bool Remux(const QString &strSrc, const QString &strDst, const char *szFormat)
{
    AVFormatContext *pRawIn = nullptr;
    if (avformat_open_input(&pRawIn, strSrc.toUtf8().constData(), nullptr, nullptr) < 0)
        return false;
    std::unique_ptr<AVFormatContext, FmtIn> pIn(pRawIn);
    AVFormatContext *pRawOut = nullptr;
    if (avformat_find_stream_info(pIn.get(), nullptr) < 0
        || avformat_alloc_output_context2(&pRawOut, nullptr, szFormat, strDst.toUtf8().constData()) < 0)
        return false;
    std::unique_ptr<AVFormatContext, FmtOut> pOut(pRawOut);
    for (unsigned i = 0; i < pIn->nb_streams; ++i) {
        AVStream *pSt = avformat_new_stream(pOut.get(), nullptr);
        if (!pSt || avcodec_parameters_copy(pSt->codecpar, pIn->streams[i]->codecpar) < 0)
            return false;
        pSt->codecpar->codec_tag = 0;
        pSt->time_base = pIn->streams[i]->time_base;
    }
    if (avio_open(&pOut->pb, strDst.toUtf8().constData(), AVIO_FLAG_WRITE) < 0
        || avformat_write_header(pOut.get(), nullptr) < 0)
        return false;
    AVPacket *pPkt = av_packet_alloc();
    bool bOk = pPkt != nullptr;
    while (bOk && av_read_frame(pIn.get(), pPkt) >= 0) {
        av_packet_rescale_ts(pPkt, pIn->streams[pPkt->stream_index]->time_base,
                             pOut->streams[pPkt->stream_index]->time_base);
        bOk = av_interleaved_write_frame(pOut.get(), pPkt) >= 0;
        av_packet_unref(pPkt);
    }
    av_packet_free(&pPkt);
    return bOk && av_write_trailer(pOut.get()) >= 0;
}

// An AVI of uncompressed 4:2:0 pictures: a container we read holding a codec we do not decode.
bool WriteRawVideoAvi(const QString &strDst)
{
    constexpr int kW = 64, kH = 48, kFrames = 10;
    AVFormatContext *pRawOut = nullptr;
    if (avformat_alloc_output_context2(&pRawOut, nullptr, "avi", strDst.toUtf8().constData()) < 0)
        return false;
    std::unique_ptr<AVFormatContext, FmtOut> pOut(pRawOut);
    AVStream *pSt = avformat_new_stream(pOut.get(), nullptr);
    if (!pSt)
        return false;
    pSt->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    pSt->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
    pSt->codecpar->format = AV_PIX_FMT_YUV420P;
    pSt->codecpar->width = kW;
    pSt->codecpar->height = kH;
    pSt->time_base = AVRational{1, 25};
    if (avio_open(&pOut->pb, strDst.toUtf8().constData(), AVIO_FLAG_WRITE) < 0
        || avformat_write_header(pOut.get(), nullptr) < 0)
        return false;
    QByteArray baFrame(kW * kH * 3 / 2, char(128));
    for (int i = 0; i < kFrames; ++i) {
        AVPacket *pPkt = av_packet_alloc();
        if (!pPkt || av_new_packet(pPkt, int(baFrame.size())) < 0) {
            av_packet_free(&pPkt);
            return false;
        }
        std::memcpy(pPkt->data, baFrame.constData(), size_t(baFrame.size()));
        pPkt->pts = pPkt->dts = i;
        pPkt->duration = 1;
        pPkt->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(pPkt, AVRational{1, 25}, pSt->time_base);
        const bool bOk = av_interleaved_write_frame(pOut.get(), pPkt) >= 0;
        av_packet_free(&pPkt);
        if (!bOk)
            return false;
    }
    return av_write_trailer(pOut.get()) >= 0;
}

} // namespace

class tst_MediaPolicy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void SameVerdictInEveryLibrary_data();
    void SameVerdictInEveryLibrary();
    void DamagedTablesAreNoShortage_data();
    void DamagedTablesAreNoShortage();
    void DesktopEntryTypes_data();
    void DesktopEntryTypes();
    void DesktopEntryTypesAllChecked();

private:
    QSet<QString> DesktopEntryMimeTypes() const;
    QString Write(const QString &strName, const QByteArray &bytes);
    QString Jpegs(const QString &strName, int nWidth, int nHeight, int nClaimW, int nClaimH);
    QTemporaryDir m_dir;
    QMap<QString, QString> m_mapInputs;
};

QString tst_MediaPolicy::Write(const QString &strName, const QByteArray &bytes)
{
    const QString strPath = m_dir.filePath(strName);
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return strPath;
}

// A raw MJPEG stream (a demuxer we read, a codec we decode) of two real nWidth x nHeight
// pictures whose frame headers then claim nClaimW x nClaimH (0: as encoded).
QString tst_MediaPolicy::Jpegs(const QString &strName, int nWidth, int nHeight, int nClaimW, int nClaimH)
{
    QByteArray yv12(nWidth * nHeight * 3 / 2, char(128));
    const QString strJpeg = m_dir.filePath(strName + ".jpeg");
    if (!Kestra_ConvertToJpegFile(yv12.constData(), int(yv12.size()), nWidth, nHeight, KESTRA_T_YV12,
                                  strJpeg.toUtf8().constData()))
        return QString();
    QFile file(strJpeg);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray jpeg = file.readAll();
    const int nSof = int(jpeg.indexOf(QByteArray("\xFF\xC0", 2)));
    if (nSof < 0)
        return QString();
    if (nClaimW > 0) {
        jpeg[nSof + 5] = char(nClaimH >> 8);
        jpeg[nSof + 6] = char(nClaimH & 0xFF);
        jpeg[nSof + 7] = char(nClaimW >> 8);
        jpeg[nSof + 8] = char(nClaimW & 0xFF);
    }
    return Write(strName, jpeg + jpeg);
}

void tst_MediaPolicy::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.nFrames = 25;
    spec.nGop = 5;
    m_mapInputs["mp4"] = MakeFixture(m_dir, "clean.mp4", spec);
    QVERIFY(!m_mapInputs["mp4"].isEmpty());
    spec.strContainer = "rec-ts";
    m_mapInputs["rec-ts"] = MakeFixture(m_dir, "clean.rec", spec);
    QVERIFY(!m_mapInputs["rec-ts"].isEmpty());

    // The same H.264 pictures in FLV, a container no library reads.
    m_mapInputs["flv"] = m_dir.filePath("refused.flv");
    QVERIFY(Remux(m_mapInputs["mp4"], m_mapInputs["flv"], "flv"));
    // A sample of each type a desktop entry may offer, with the codec such files carry.
    const struct { const char *szKey, *szName, *szContainer, *szCodec; } kinds[] = {
        {"mov", "sample.mov", "mov", "h264"},   {"mkv", "sample.mkv", "mkv", "h264"},
        {"avi", "sample.avi", "avi", "mpeg4"},  {"ps", "sample.mpg", "ps", "mpeg2video"},
        {"ts", "sample.ts", "ts", "h264"},
    };
    for (const auto &kind : kinds) {
        fixture::VideoSpec spec2 = spec;
        spec2.strContainer = kind.szContainer;
        spec2.strCodec = kind.szCodec;
        m_mapInputs[kind.szKey] = MakeFixture(m_dir, kind.szName, spec2);
    }
    m_mapInputs["3gp"] = m_dir.filePath("sample.3gp");
    QVERIFY(Remux(m_mapInputs["mp4"], m_mapInputs["3gp"], "3gp"));
    m_mapInputs["asf"] = m_dir.filePath("sample.asf");
    QVERIFY(Remux(m_mapInputs["mp4"], m_mapInputs["asf"], "asf"));
    // WebM carries VP8/VP9 (the muxer takes nothing else).
    m_mapInputs["webm"] = m_dir.filePath("sample.webm");
    QCOMPARE(QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=size=160x120:rate=25", "-t", "1", "-c:v", "libvpx-vp9",
                                          "-deadline", "realtime", m_mapInputs["webm"]}), 0);
    m_mapInputs["rawvideo"] = m_dir.filePath("rawvideo.avi");
    QVERIFY(WriteRawVideoAvi(m_mapInputs["rawvideo"]));
    m_mapInputs["mjpeg"] = Jpegs("small.mjpeg", 64, 48, 0, 0);
    // Wider than any picture we decode, though few pixels in all.
    m_mapInputs["wide"] = Jpegs("wide.mjpeg", 8200, 16, 0, 0);
    // A header claiming 65,000 x 65,000 pixels.
    m_mapInputs["huge"] = Jpegs("huge.mjpeg", 32, 32, 65000, 65000);
    m_mapInputs["text"] = Write("notes.mp4", QByteArray("These are notes, not a recording.\n").repeated(200));
    m_mapInputs["empty"] = Write("empty.ts", QByteArray());
    m_mapInputs["missing"] = m_dir.filePath("no such file.mp4");
    for (auto it = m_mapInputs.cbegin(); it != m_mapInputs.cend(); ++it)
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
}

void tst_MediaPolicy::SameVerdictInEveryLibrary_data()
{
    QTest::addColumn<QString>("strInput");
    QTest::addColumn<bool>("bRead");
    QTest::newRow("mp4 h264") << "mp4" << true;
    QTest::newRow("recorder ts h264") << "rec-ts" << true;
    QTest::newRow("raw mjpeg") << "mjpeg" << true;
    QTest::newRow("refused container (flv)") << "flv" << false;
    QTest::newRow("refused codec (rawvideo in avi)") << "rawvideo" << false;
    QTest::newRow("picture wider than the cap") << "wide" << false;
    QTest::newRow("picture beyond the pixel cap") << "huge" << false;
    QTest::newRow("text file") << "text" << false;
    QTest::newRow("empty file") << "empty" << false;
    QTest::newRow("missing file") << "missing" << false;
}

void tst_MediaPolicy::SameVerdictInEveryLibrary()
{
    QFETCH(QString, strInput);
    QFETCH(bool, bRead);
    const QByteArray baPath = m_mapInputs.value(strInput).toUtf8();
    static int s_nOut = 0;
    const QByteArray baOut = m_dir.filePath(QStringLiteral("out%1").arg(++s_nOut)).toUtf8();

    // Playback: the file opens on a port (success is exactly 1).
    int nPort = -1;
    CPortGuard ports;
    QCOMPARE(ports.Take(&nPort), 1);
    const int nOpen = Kestra_OpenFile(nPort, baPath.constData());
    QCOMPARE(ports.Free(nPort), 1);
    QVERIFY2((nOpen == 1) == bRead, qPrintable(QStringLiteral("playback open gave %1").arg(nOpen)));

    // Analysis: the file's span.
    const int nAnalysis = SONDRIX_CreateHandle();
    QVERIFY(nAnalysis >= 0);
    SONDRIX_FILE_INFO info{};
    const int nSpan = SONDRIX_AnalyzeFile(nAnalysis, baPath.constData(), &info);
    QCOMPARE(SONDRIX_DestroyHandle(nAnalysis), SONDRIX_OK);
    QVERIFY2((nSpan == SONDRIX_OK) == bRead, qPrintable(QStringLiteral("analysis gave %1").arg(nSpan)));

    // Clip: the first half second into an MP4.
    CLIPPRA_HANDLE hClip = CLIPPRA_CreateHandle();
    QVERIFY(hClip);
    const QByteArray baClip = baOut + ".mp4";
    const int nClip = CLIPPRA_Clip(hClip, baPath.constData(), 0, 500, baClip.constData());
    QCOMPARE(CLIPPRA_DestroyHandle(hClip), CLIPPRA_OK);
    QVERIFY2((nClip == CLIPPRA_OK) == bRead, qPrintable(QStringLiteral("clip gave %1").arg(nClip)));
    if (!bRead) {
        QVERIFY(nClip == CLIPPRA_ERR_FORMAT || nClip == CLIPPRA_ERR_OPEN_SOURCE);
        QVERIFY(!QFile::exists(QString::fromUtf8(baClip)));
    }

    // Conversion: the source is opened when the job is prepared.
    TREVALO_HANDLE hConvert = nullptr;
    QCOMPARE(TREVALO_Create(&hConvert), TREVALO_OK);
    const QByteArray baAvi = baOut + ".avi";
    const int nInitial = TREVALO_Initial(hConvert, baPath.constData(), baAvi.constData());
    QCOMPARE(TREVALO_Release(hConvert), TREVALO_OK);
    QVERIFY2((nInitial == TREVALO_OK) == bRead, qPrintable(QStringLiteral("conversion gave %1").arg(nInitial)));
    if (!bRead)
        QVERIFY(nInitial == TREVALO_ERR_FORMAT || nInitial == TREVALO_ERR_OPEN_SOURCE);
}

void tst_MediaPolicy::DamagedTablesAreNoShortage_data()
{
    QTest::addColumn<QString>("strBox");
    for (const char *szBox : {"stsz", "stco", "stsc", "stts"})
        QTest::newRow(szBox) << QString::fromLatin1(szBox);
}

// An MP4 whose sample table claims more entries than any file of its size holds: the demuxer's
// allocation for it fails, and every library that reads it tells a damaged file, not a machine
// out of memory.
void tst_MediaPolicy::DamagedTablesAreNoShortage()
{
    QFETCH(QString, strBox);
    const QString strPath = m_dir.filePath("huge-" + strBox + ".mp4");
    QVERIFY(fixture::HugeEntryCount(m_mapInputs.value("mp4").toStdString(), strPath.toStdString(),
                                    strBox.toLatin1().constData(), 0x3FFFFFF0u));
    const QByteArray baPath = strPath.toUtf8();
    const QByteArray baOut = m_dir.filePath("huge-" + strBox + "-out").toUtf8();

    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    const bool bOpened = Kestra_OpenFile(nPort, baPath.constData());
    const unsigned nPlayErr = Kestra_GetLastError(nPort);
    QVERIFY(ports.Free(nPort));
    QVERIFY(!bOpened);
    QCOMPARE(nPlayErr, unsigned(KESTRA_ERR_FORMAT));

    const int nAnalysis = SONDRIX_CreateHandle();
    QVERIFY(nAnalysis >= 0);
    SONDRIX_FILE_INFO info{};
    const int nSpan = SONDRIX_AnalyzeFile(nAnalysis, baPath.constData(), &info);
    QCOMPARE(SONDRIX_DestroyHandle(nAnalysis), SONDRIX_OK);
    QCOMPARE(nSpan, SONDRIX_ERR_FORMAT);

    CLIPPRA_HANDLE hClip = CLIPPRA_CreateHandle();
    QVERIFY(hClip);
    const int nClip = CLIPPRA_Clip(hClip, baPath.constData(), 0, 500, (baOut + ".mp4").constData());
    QCOMPARE(CLIPPRA_DestroyHandle(hClip), CLIPPRA_OK);
    QCOMPARE(nClip, CLIPPRA_ERR_FORMAT);

    TREVALO_HANDLE hConvert = nullptr;
    QCOMPARE(TREVALO_Create(&hConvert), TREVALO_OK);
    const int nInitial = TREVALO_Initial(hConvert, baPath.constData(), (baOut + ".avi").constData());
    QCOMPARE(TREVALO_Release(hConvert), TREVALO_OK);
    QCOMPARE(nInitial, TREVALO_ERR_FORMAT);
}

QSet<QString> tst_MediaPolicy::DesktopEntryMimeTypes() const
{
    QFile file(QStringLiteral(LUMIVUE_SOURCE_DIR "/resources/desktop/lumivue.desktop"));
    QSet<QString> setTypes;
    if (!file.open(QIODevice::ReadOnly))
        return setTypes;
    for (const QByteArray &baLine : file.readAll().split('\n'))
        if (baLine.startsWith("MimeType="))
            for (const QString &strType : QString::fromUtf8(baLine.mid(9)).split(';', Qt::SkipEmptyParts))
                setTypes.insert(strType.trimmed());
    return setTypes;
}

// The types the desktop entry offers are exactly those whose files the player opens: a type whose
// sample is refused must not be offered (the file manager would hand the player files it
// refuses), one that opens may be.
namespace {
// Each type a desktop entry may offer and the sample of it made in initTestCase.
const struct { const char *szType, *szInput; } kDesktopTypes[] = {
    {"video/mp4", "mp4"},      {"video/quicktime", "mov"}, {"video/x-matroska", "mkv"},
    {"video/x-msvideo", "avi"}, {"video/vnd.avi", "avi"},   {"video/mpeg", "ps"},
    {"video/mp2t", "ts"},       {"video/3gpp", "3gp"},      {"video/x-flv", "flv"},
    {"video/webm", "webm"},     {"video/x-ms-asf", "asf"},  {"video/x-ms-wmv", "asf"},
};
} // namespace

void tst_MediaPolicy::DesktopEntryTypes_data()
{
    QTest::addColumn<QString>("strType");
    QTest::addColumn<QString>("strInput");
    for (const auto &type : kDesktopTypes)
        QTest::newRow(type.szType) << QString::fromLatin1(type.szType) << QString::fromLatin1(type.szInput);
}

void tst_MediaPolicy::DesktopEntryTypes()
{
    QFETCH(QString, strType);
    QFETCH(QString, strInput);
    const QByteArray baPath = m_mapInputs.value(strInput).toUtf8();
    QVERIFY2(QFile::exists(QString::fromUtf8(baPath)), qPrintable(strInput));
    int nPort = -1;
    QCOMPARE(Kestra_GetPort(&nPort), 1);
    const bool bOpens = Kestra_OpenFile(nPort, baPath.constData()) == 1;
    QCOMPARE(Kestra_FreePort(nPort), 1);
    const bool bOffered = DesktopEntryMimeTypes().contains(strType);
    if (bOffered)
        QVERIFY2(bOpens, qPrintable(strType + " is offered by the desktop entry, but its files are refused"));
    // The types the player reads are offered.
    if (bOpens)
        QVERIFY2(bOffered, qPrintable(strType + " opens but the desktop entry does not offer it"));
}

void tst_MediaPolicy::DesktopEntryTypesAllChecked()
{
    QStringList lstChecked;
    for (const auto &type : kDesktopTypes)
        lstChecked << QString::fromLatin1(type.szType);
    const QSet<QString> setOffered = DesktopEntryMimeTypes();
    QVERIFY(!setOffered.isEmpty());
    for (const QString &strType : setOffered)
        QVERIFY2(lstChecked.contains(strType), qPrintable(strType + " is offered but no sample of it is checked here"));
}

QTEST_GUILESS_MAIN(tst_MediaPolicy)
#include "tst_mediapolicy.moc"
