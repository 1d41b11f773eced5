// The media-header probe over byte layouts built here and over real files of the fixture maker:
// each probe's paths, the order of the probes and what a probe that gave up leaves in the record,
// and damaged or hostile bytes that must never make it read outside its buffer or loop (the test
// also runs under ASan and UBSan, with a work buffer of exactly the size it is given).
#include "dialogs/MediaProbe.h"
#include "tests/dialogs/MediaProbeBytes.h"
#include "tests/support/MediaFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

extern "C" {
#include <libavutil/log.h>
}

using namespace probebytes;

namespace {

// What a probe run gave. -1 in an expectation: not checked.
struct Expect
{
    // The defaults describe a successful probe that found nothing, so a row names just the fields
    // that differ. A row giving only nSystem and nVideo therefore also demands 0 sound channels, a
    // sample rate of 0 and so on; a field escapes the check only if the row sets it to -1.
    int nResult = MEDIA_PROBE_OK;
    int nSystem = 0;
    int nVideo = 0;
    int nAudio = 0;
    int nChannels = 0;
    int nBits = 0;
    qint64 nRate = 0;
    qint64 nBitRate = 0;
    int nFps = 0;
    // Being defaulted, the comparison takes in a newly added field by itself, but Observed() must
    // then copy that field too, or it keeps its default.
    bool operator==(const Expect &) const = default;
};

// QCOMPARE finds this overload through the namespace of Expect and prints both sides with it when
// a row fails. The returned array is allocated, and QtTest frees it.
char *toString(const Expect &e)
{
    return QTest::toString(QString::asprintf(
        "result %d, system %d, video 0x%x, audio 0x%x, %d ch, %d bits, %lld Hz, bit rate %lld, %d fps", e.nResult,
        e.nSystem, unsigned(e.nVideo), unsigned(e.nAudio), e.nChannels, e.nBits, e.nRate, e.nBitRate, e.nFps));
}

// The observed values, with the fields the expectation does not check masked out.
Expect Observed(int nResult, const MEDIA_PROBE_INFO &info, const Expect &mask)
{
    // Where the expectation holds -1 the observed field becomes -1 as well, so both sides compare
    // equal. Otherwise the record's value is converted to the type of the Expect field, int or
    // qint64.
    auto pick = [](auto nMask, auto nValue) { return nMask == -1 ? decltype(nMask)(-1) : decltype(nMask)(nValue); };
    Expect e;
    e.nResult = pick(mask.nResult, nResult);
    e.nSystem = pick(mask.nSystem, info.nSystemFormat);
    e.nVideo = pick(mask.nVideo, info.nVideoFormat);
    e.nAudio = pick(mask.nAudio, info.nAudioFormat);
    e.nChannels = pick(mask.nChannels, info.nChannels);
    e.nBits = pick(mask.nBits, info.nBitsPerSample);
    e.nRate = pick(mask.nRate, info.nSampleRate);
    e.nBitRate = pick(mask.nBitRate, info.nBitRate);
    e.nFps = pick(mask.nFps, info.nFrameRate);
    return e;
}

constexpr int kUnknown = MEDIA_PROBE_UNKNOWN;

QByteArray ToQt(const Bytes &b) { return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size())); }

// The streaming order must match the columns that AddColumns() declares: first the bytes, then the
// expectation. QtTest checks the types as the row is filled.
void Row(const char *szName, const Bytes &b, const Expect &e) { QTest::newRow(szName) << ToQt(b) << e; }

// Works on its own copy, so a shared layout can be damaged in one row without changing the next.
// at() throws when a patch would run past the end; a patch can overwrite bytes but not lengthen
// the data.
Bytes Patched(Bytes b, size_t nAt, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t v : bytes)
        b.at(nAt++) = v;
    return b;
}

// The recorders' files are examined only from 2048 bytes on.
Bytes Corv(const Bytes &b) { return Padded(b, 2048); }

// Null packets after the given ones, to the 1024 bytes the MPEG probe wants.
Bytes TsPad(Bytes b)
{
    // Only whole packets are added, so the regular packet spacing holds up to the end. Two packets
    // of 188 bytes make 376; five null packets bring them to 1316, the first multiple past 1200.
    // This also stays below the 2048 bytes from which the recorders' layouts are examined.
    while (b.size() < 1200)
        Append(b, TsPacket(0x1FFF, false, {}));
    return b;
}
// An association table on packet identifier 0. By default it names one program, number 1, whose
// map is on kPmtPid, which are also the defaults of PmtPacket(), so the two fit together unless a
// row says otherwise.
Bytes PatPacket(const std::vector<std::pair<uint16_t, uint16_t>> &programs = {{1, kPmtPid}})
{
    return TsPacket(0, true, WithPointer(PatSection(programs)));
}
// A program map without program descriptors. A map split over several packets is built by calling
// this once per section, with nSection counting from 0 and nLast the number of the last one, as
// the row with both map sections does.
Bytes PmtPacket(const std::vector<EsEntry> &entries, uint16_t nProgram = 1, uint16_t nPid = kPmtPid,
                uint8_t nSection = 0, uint8_t nLast = 0)
{
    return TsPacket(nPid, true, WithPointer(PmtSection(nProgram, {}, entries, nSection, nLast)));
}
// Stream type 0x1B is H.264 and 0x0F is AAC, which the probe reports as 0x100 and 0x2001. Program
// stream rows use the same list, since the codes come from the type and not from the identifier
// beside it.
const std::vector<EsEntry> kH264Aac = {{0x1B, 0x101, {}}, {0x0F, 0x102, {}}};

// One track with a single sample entry of the given four-character format, for rows where that
// format alone decides the result.
Bytes Mp4Of(const char *szFormat) { return Mp4({Trak(Stsd({szFormat}))}); }

} // namespace

// Lets QtTest store an Expect in a table column. The macro has to stand at global scope, which is
// why it follows the end of the unnamed namespace.
Q_DECLARE_METATYPE(Expect)

class tst_MediaProbe : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the tables and tests, so the fixture files are on disk before a
    // row asks for them.
    void initTestCase();
    void arguments_data();
    void arguments();
    void recorderHeaders_data();
    // The slots that only compare bytes with an expectation share CheckRow(). This works because
    // QFETCH reads from whichever row QtTest is running at that moment.
    void recorderHeaders() { CheckRow(); }
    void blockStream_data();
    void blockStream() { CheckRow(); }
    void programStream_data();
    void programStream() { CheckRow(); }
    void transportStream_data();
    void transportStream() { CheckRow(); }
    void streamTypes_data();
    void streamTypes();
    void avi_data();
    void avi() { CheckRow(); }
    void mp4_data();
    void mp4() { CheckRow(); }
    void mkv_data();
    void mkv() { CheckRow(); }
    void smallBuffer_data();
    void smallBuffer();
    void largerBuffer();
    void fixtureFiles_data();
    void fixtureFiles();
    void damagedFixtures_data();
    void damagedFixtures();

private:
    static void AddColumns();
    void MakeFixtures();
    void CheckRow();
    QString WriteFile(const QByteArray &data);
    int ProbeBytes(const QByteArray &data, MEDIA_PROBE_INFO *pInfo, unsigned nBufSize = MEDIA_PROBE_BUFFER_SIZE);
    static int ProbePath(const QString &strPath, MEDIA_PROBE_INFO *pInfo, unsigned nBufSize = MEDIA_PROBE_BUFFER_SIZE);

    // Holds the byte files, the fixtures and their damaged copies. The folder is deleted with its
    // contents when the test object goes, so nothing is removed in between.
    QTemporaryDir m_dir;
    // Numbers the files of both WriteFile() and damagedFixtures(), so a file name is not used
    // twice in a run.
    int m_nFiles = 0;
};

void tst_MediaProbe::AddColumns()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Expect>("expect");
}

QString tst_MediaProbe::WriteFile(const QByteArray &data)
{
    const QString strPath = m_dir.filePath(QString("bytes-%1").arg(++m_nFiles));
    QFile file(strPath);
    // A short write counts as a failure as well, because a truncated file would be probed as a
    // different layout. On return the QFile destructor closes the file, so the bytes are on disk
    // before the probe opens it.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    return strPath;
}

int tst_MediaProbe::ProbePath(const QString &strPath, MEDIA_PROBE_INFO *pInfo, unsigned nBufSize)
{
    // Exactly nBufSize bytes, so the sanitizer sees a read past them.
    std::unique_ptr<unsigned char[]> pBuf(new unsigned char[nBufSize]);
    // The encoded path is a temporary that lives until the end of the full expression, so the
    // pointer stays valid for the whole call.
    return GetFileMediaInfo(QFile::encodeName(strPath).constData(), pInfo, pBuf.get(), nBufSize);
}

int tst_MediaProbe::ProbeBytes(const QByteArray &data, MEDIA_PROBE_INFO *pInfo, unsigned nBufSize)
{
    const QString strPath = WriteFile(data);
    // A file that could not be written yields a number that no table expects, so the row fails as
    // a mismatch instead of passing for an unidentified file.
    if (strPath.isEmpty())
        return -12345;
    return ProbePath(strPath, pInfo, nBufSize);
}

void tst_MediaProbe::CheckRow()
{
    QFETCH(QByteArray, data);
    QFETCH(Expect, expect);
    MEDIA_PROBE_INFO info;
    const int nResult = ProbeBytes(data, &info);
    // The result code is compared together with the record, so a failing row prints both. Rows
    // that expect a failure check the record too, since an abandoned probe may leave values in it.
    QCOMPARE(Observed(nResult, info, expect), expect);
    // The reserved fields lie outside Expect and must be zero in each row, whether the file was
    // identified or not.
    QCOMPARE(info.nReserved, 0);
    QCOMPARE(info.nReserved2, 0u);
}

void tst_MediaProbe::initTestCase()
{
    // If the folder could not be made, initTestCase fails and QtTest skips the tests, instead of
    // reporting each one for want of a file.
    QVERIFY(m_dir.isValid());
    // Silences FFmpeg's own log before the fixtures are made, so its messages do not mix with the
    // test output.
    av_log_set_level(AV_LOG_QUIET);
    MakeFixtures();
}

// ---- entry point ----

void tst_MediaProbe::arguments_data()
{
    // A table cannot carry the different pointer combinations conveniently, so each row holds a
    // case number and arguments() turns it into the call.
    QTest::addColumn<int>("nCase");
    QTest::addColumn<int>("nResult");
    QTest::newRow("null path") << 0 << MEDIA_PROBE_E_PARAM;
    QTest::newRow("null record") << 1 << MEDIA_PROBE_E_PARAM;
    QTest::newRow("null buffer") << 2 << MEDIA_PROBE_E_PARAM;
    QTest::newRow("buffer size 0") << 3 << MEDIA_PROBE_E_PARAM;
    QTest::newRow("missing file") << 4 << MEDIA_PROBE_E_OPEN;
    QTest::newRow("folder") << 5 << MEDIA_PROBE_E_OPEN;
}

void tst_MediaProbe::arguments()
{
    QFETCH(int, nCase);
    QFETCH(int, nResult);
    // A complete recorder header that the probe would identify. In cases 1 to 3 the one bad
    // argument is thus the only possible reason for an error.
    const QByteArray strFile = QFile::encodeName(WriteFile(ToQt(Corv(MediaHeader(2, 0x100, 0, 0, 0, 0, 0)))));
    const QByteArray strMissing = QFile::encodeName(m_dir.filePath("no such file"));
    // On Linux a folder can be opened for reading and fails only at the first read, yet the
    // expected code is still the one for a file that could not be opened.
    const QByteArray strFolder = QFile::encodeName(m_dir.path());
    std::unique_ptr<unsigned char[]> pBuf(new unsigned char[MEDIA_PROBE_BUFFER_SIZE]);
    MEDIA_PROBE_INFO info;
    // A fill that is neither zero nor likely content shows afterwards whether the record was left
    // alone or cleared.
    std::memset(&info, 0xAB, sizeof info);
    int n = 0;
    switch (nCase) {
    case 0: n = GetFileMediaInfo(nullptr, &info, pBuf.get(), MEDIA_PROBE_BUFFER_SIZE); break;
    case 1: n = GetFileMediaInfo(strFile.constData(), nullptr, pBuf.get(), MEDIA_PROBE_BUFFER_SIZE); break;
    case 2: n = GetFileMediaInfo(strFile.constData(), &info, nullptr, MEDIA_PROBE_BUFFER_SIZE); break;
    case 3: n = GetFileMediaInfo(strFile.constData(), &info, pBuf.get(), 0); break;
    case 4: n = GetFileMediaInfo(strMissing.constData(), &info, pBuf.get(), MEDIA_PROBE_BUFFER_SIZE); break;
    case 5: n = GetFileMediaInfo(strFolder.constData(), &info, pBuf.get(), MEDIA_PROBE_BUFFER_SIZE); break;
    }
    QCOMPARE(n, nResult);
    // The record is zeroed after the argument check, before the file is opened.
    MEDIA_PROBE_INFO untouched, zeroed;
    std::memset(&untouched, 0xAB, sizeof untouched);
    std::memset(&zeroed, 0, sizeof zeroed);
    // The whole record is compared, padding included. After a parameter error it must still hold
    // the 0xAB fill, after an open error nothing but zeros. In case 1 the record was not handed
    // over, so it trivially keeps its fill.
    QVERIFY(std::memcmp(&info, nResult == MEDIA_PROBE_E_OPEN ? &zeroed : &untouched, sizeof info) == 0);
}

// ---- the recorders' headers ----

void tst_MediaProbe::recorderHeaders_data()
{
    AddColumns();
    // The arguments are system, video, audio, channels, bits, sample rate and bit rate, the order
    // in which the next row expects them back.
    const Bytes imzq = MediaHeader(3, 0x100, 0x2001, 2, 16, 44100, 64000);
    Row("media header, 2048 bytes", Padded(imzq, 2048),
        {.nSystem = 3, .nVideo = 0x100, .nAudio = 0x2001, .nChannels = 2, .nBits = 16, .nRate = 44100, .nBitRate = 64000});
    // One byte short of the limit, the same header must leave the whole record at 0, including the
    // system code.
    Row("media header, 2047 bytes: never examined", Padded(imzq, 2047), {.nResult = kUnknown});
    // Implausible values such as 7 channels with 9 bits show that nothing in this header is
    // checked or translated on its way into the record.
    Row("media header codes copied as they stand", Corv(MediaHeader(0x401, 0x200, 0x7262, 7, 9, 1, 2)),
        {.nSystem = 0x401, .nVideo = 0x200, .nAudio = 0x7262, .nChannels = 7, .nBits = 9, .nRate = 1, .nBitRate = 2});
    // The four codes 0x1011, 0x1012, 0x1013 and 0x7221 must all come out as 0x7221, so the rows
    // below share one expectation.
    const Expect g722 = {.nSystem = 1, .nVideo = 1, .nAudio = 0x7221, .nChannels = 1, .nBits = 16, .nRate = 16000};
    Row("4HZQ, code 0x1011", Corv(OldHeader("4HZQ", 1, 16, 16000, 0x1011)), g722);
    Row("4HZQ, code 0x1012", Corv(OldHeader("4HZQ", 1, 16, 16000, 0x1012)), g722);
    Row("4HZQ, code 0x1013", Corv(OldHeader("4HZQ", 1, 16, 16000, 0x1013)), g722);
    Row("4HZQ, code 0x7221", Corv(OldHeader("4HZQ", 1, 16, 16000, 0x7221)), g722);
    // In the older header the video code comes from the four-character mark: 4HZQ gives 1, 2MXQ
    // gives 2, 4MXQ gives 3, and 4MZQ leaves it 0. The audio code is translated separately, here
    // 0x1014 to 0x2000.
    Row("4MZQ, code 0x1014", Corv(OldHeader("4MZQ", 1, 16, 8000, 0x1014)),
        {.nSystem = 1, .nVideo = 0, .nAudio = 0x2000, .nChannels = 1, .nBits = 16, .nRate = 8000});
    Row("2MXQ, code 0x7110", Corv(OldHeader("2MXQ", 1, 8, 8000, 0x7110)),
        {.nSystem = 1, .nVideo = 2, .nAudio = 0x7110, .nChannels = 1, .nBits = 8, .nRate = 8000});
    Row("4MXQ, code 0x7111", Corv(OldHeader("4MXQ", 1, 8, 8000, 0x7111)),
        {.nSystem = 1, .nVideo = 3, .nAudio = 0x7111, .nChannels = 1, .nBits = 8, .nRate = 8000});
    // The code 0x2001 is valid in the newer header but not among those translated here, so the
    // audio code becomes 0. Channels, bits and rate are still taken over.
    Row("older header, unknown audio code", Corv(OldHeader("4HZQ", 2, 16, 32000, 0x2001)),
        {.nSystem = 1, .nVideo = 1, .nAudio = 0, .nChannels = 2, .nBits = 16, .nRate = 32000});
    // Only the low byte of each field counts: 0x0102 becomes 2 channels and 0x0310 becomes 0x10,
    // that is 16 bits.
    Row("older header, low bytes of the 16-bit fields", Corv(OldHeader("4HZQ", 0x0102, 0x0310, 8000, 0x7110)),
        {.nSystem = 1, .nVideo = 1, .nAudio = 0x7110, .nChannels = 2, .nBits = 0x10, .nRate = 8000});
    Row("older header, 2047 bytes", Padded(OldHeader("4HZQ", 1, 16, 16000, 0x1011), 2047), {.nResult = kUnknown});
}

// ---- the block stream ----

void tst_MediaProbe::blockStream_data()
{
    AddColumns();
    // The argument is the start of the picture data, and those four bytes decide the video code.
    // H.264 and MPEG-4 give different codes, 0x100 and 3, which is how later rows tell which group
    // was read.
    const Bytes h264 = VideoGroup({0x00, 0x00, 0x00, 0x01});
    const Bytes mpeg4 = VideoGroup({0x00, 0x00, 0x01, 0xB0});
    const Bytes g711 = AudioGroup(640);
    const Expect h264g711 = {.nSystem = 1, .nVideo = 0x100, .nAudio = 0x7110, .nChannels = 1, .nBits = 16,
                             .nRate = 8000, .nBitRate = 16000};
    const Expect mpeg4g711 = {.nSystem = 1, .nVideo = 3, .nAudio = 0x7110, .nChannels = 1, .nBits = 16,
                              .nRate = 8000, .nBitRate = 16000};
    // The sound fields stay at 0 here, so a row using this also proves that no sound block was
    // taken into account.
    const Expect h264Only = {.nSystem = 1, .nVideo = 0x100};

    Row("H.264 pictures and 640-byte sound blocks", Corv(Cat({h264, g711, h264, g711})), h264g711);
    // Sound comes first here, so the order of the two kinds must not matter. The block size picks
    // the coding: 80 bytes give 0x7221 at 16000 Hz, 640 bytes give 0x7110 at 8000 Hz.
    Row("80-byte sound blocks are G.722", Corv(Cat({AudioGroup(80), VideoGroup({0x00, 0x00, 0x01, 0xB8})})),
        {.nSystem = 1, .nVideo = 2, .nAudio = 0x7221, .nChannels = 1, .nBits = 16, .nRate = 16000, .nBitRate = 16000});
    Row("00 00 01 00 is MPEG-2", Corv(VideoGroup({0x00, 0x00, 0x01, 0x00})), {.nSystem = 1, .nVideo = 2});
    Row("00 00 01 B6 is MPEG-4", Corv(VideoGroup({0x00, 0x00, 0x01, 0xB6})), {.nSystem = 1, .nVideo = 3});
    Row("FF D8 FF FE is MJPEG", Corv(VideoGroup({0xFF, 0xD8, 0xFF, 0xFE})), {.nSystem = 1, .nVideo = 4});
    // The fallback is code 1, not a failure. These bytes would start a pack in a program stream,
    // but inside a picture block they have no such meaning.
    Row("other picture bytes are the recorders' coding", Corv(VideoGroup({0x00, 0x00, 0x01, 0xBA})),
        {.nSystem = 1, .nVideo = 1});
    // The 0x1005 block comes first and must decide. If that type were not taken for a picture, the
    // H.264 group behind it would give 0x100 instead of 4.
    Row("picture block types 0x1004 and 0x1005",
        Corv(Cat({VideoGroup({0xFF, 0xD8, 0xFF, 0xFE}, 0x1005), VideoGroup({0x00, 0x00, 0x00, 0x01}, 0x1004)})),
        {.nSystem = 1, .nVideo = 4});
    Row("the first picture decides", Corv(Cat({mpeg4, h264, g711})), mpeg4g711);
    // The 320-byte block must neither set a coding nor stop the search, so that the 640-byte block
    // after it still decides.
    Row("other sound sizes set nothing", Corv(Cat({AudioGroup(320, 0x1002), AudioGroup(640, 0x1002)})),
        {.nSystem = 1, .nAudio = 0x7110, .nChannels = 1, .nBits = 16, .nRate = 8000, .nBitRate = 16000});
    Row("only video groups: identified when the data runs out", Corv(Cat({h264, h264})), h264Only);
    // An odd number of leading bytes puts the first group mark off every word boundary, so the
    // search has to advance byte by byte.
    Row("bytes before the first group", Corv(Cat({Payload(37, {0xAB}), h264, g711})), h264g711);

    // Invalid group headers are skipped by looking for the next group mark.
    const Bytes h264w95 = Cat({Group(kGroupVideo, 0x1001, 95, 288), Block(0x1003, Payload(600, {0, 0, 0, 1}))});
    // The bad group carries an H.264 picture and the good one behind it MPEG-4. Video code 3
    // proves the skip; 0x100 would mean that the bad group was read.
    Row("width 95 skipped", Corv(Cat({h264w95, mpeg4, g711})), mpeg4g711);
    // Builds the same arrangement with one header field out of range per row. The rows fix the
    // limits from outside: 96 to 2560 for the width, 48 to 1920 for the height.
    auto skipped = [&](uint32_t nKind, uint32_t nCount, uint16_t nW, uint16_t nH, uint32_t nFormat) {
        return Corv(Cat({Group(nKind, nCount, nW, nH, nFormat), Block(0x1003, Payload(600, {0, 0, 0, 1})), mpeg4, g711}));
    };
    Row("width 2561 skipped", skipped(kGroupVideo, 0x1001, 2561, 288, 0x1001), mpeg4g711);
    Row("height 47 skipped", skipped(kGroupVideo, 0x1001, 352, 47, 0x1001), mpeg4g711);
    Row("height 1921 skipped", skipped(kGroupVideo, 0x1001, 352, 1921, 0x1001), mpeg4g711);
    // The block count is stored with 0x1000 added, so 0x1004 announces four blocks, too many for a
    // picture group. A value below 0x1000 lacks the added part and is refused as well.
    Row("four picture blocks skipped", skipped(kGroupVideo, 0x1004, 352, 288, 0x1001), mpeg4g711);
    Row("count field below 0x1000 skipped", skipped(kGroupVideo, 0x0001, 352, 288, 0x1001), mpeg4g711);
    Row("unknown stream kind skipped", skipped(0x1002, 0x1001, 352, 288, 0x1001), mpeg4g711);
    Row("unknown format code skipped", skipped(kGroupVideo, 0x1001, 352, 288, 0x1008), mpeg4g711);
    // Here the roles are turned round: the H.264 group at the lower limits must be read, and the
    // MPEG-4 group behind it would give 3 if it were skipped. The format codes 0x6001 and, in the
    // next row, 0x2001 are accepted too.
    Row("width 96 and height 48 accepted", Corv(Cat({Group(kGroupVideo, 0x1001, 96, 48, 0x6001),
                                                     Block(0x1003, Payload(600, {0, 0, 0, 1})), mpeg4})),
        h264Only);
    Row("width 2560 and height 1920 accepted", Corv(Cat({Group(kGroupVideo, 0x1001, 2560, 1920, 0x2001),
                                                         Block(0x1003, Payload(600, {0, 0, 0, 1})), mpeg4})),
        h264Only);
    // Only the sixth block has 640 bytes; the 100-byte blocks before it set nothing. The sound is
    // found only if the walk really reaches the last block.
    Bytes six = Group(kGroupAudio, 0x1006);
    for (int i = 0; i < 6; ++i)
        Append(six, Block(0x1001, Payload(i == 5 ? 640 : 100)));
    Row("six sound blocks accepted", Corv(Cat({six, h264})), h264g711);
    // Accepted, these 80-byte blocks would give 0x7221. The expected 0x7110 comes from the
    // 640-byte block behind them.
    Bytes seven = Group(kGroupAudio, 0x1007);
    for (int i = 0; i < 7; ++i)
        Append(seven, Block(0x1001, Payload(80)));
    Row("seven sound blocks skipped", Corv(Cat({seven, g711, h264})), h264g711);

    // An invalid block header drops its group.
    auto dropped = [&](uint16_t nType, size_t nSize, uint16_t nW = 352, uint16_t nH = 288) {
        // The group announces two blocks, and the one after the bad block is a good H.264 picture.
        // Skipping just the bad block would therefore give 0x100, while dropping the whole group
        // leads on to the MPEG-4 group and gives 3.
        return Corv(Cat({Group(kGroupVideo, 0x1002, nW, nH), Block(nType, Payload(nSize)),
                         Block(0x1003, Payload(600, {0, 0, 0, 1})), mpeg4, g711}));
    };
    Row("unknown block type drops the group", dropped(0x1006, 100), mpeg4g711);
    Row("3-byte payload drops the group", dropped(0x2001, 3), mpeg4g711);
    // For 96 x 48 the limit is 6912 bytes, so 6913 is refused here and exactly 6912 is accepted in
    // a later row. The limit follows the group's own width and height.
    Row("picture larger than width x height x 3/2", dropped(0x1004, 96 * 48 * 3 / 2 + 1, 96, 48), mpeg4g711);
    // The limit depends on the block type: 1024 bytes for sound and 4096 for the other types, each
    // tested here with one byte more.
    Row("sound block over 1024 bytes", dropped(0x1002, 1025), mpeg4g711);
    Row("other block over 4096 bytes", dropped(0x6003, 4097), mpeg4g711);
    Row("a picture of exactly width x height x 3/2",
        Corv(Cat({Group(kGroupVideo, 0x1001, 96, 48), Block(0x1003, Payload(96 * 48 * 3 / 2, {0, 0, 0, 1})), g711})),
        h264g711);
    // The picture bound of an audio group's (unchecked) 65535 x 65535 must not overflow.
    Row("picture bound of a 65535 x 65535 audio group",
        Corv(Cat({Group(kGroupAudio, 0x1002, 65535, 65535), Block(0x1003, Payload(5000, {0, 0, 0, 1})),
                  Block(0x1001, Payload(640))})),
        {.nSystem = 1, .nAudio = 0x7110, .nChannels = 1, .nBits = 16, .nRate = 8000, .nBitRate = 16000});
    // The block announces 100000 bytes but only 640 and one more group follow. The scan must stop
    // there instead of searching on, or the last group would supply a sound coding.
    Row("a payload longer than the data ends the scan",
        Corv(Cat({h264, Group(kGroupAudio, 0x1001), Block(0x1001, Payload(640), 100000), g711})), h264Only);

    Bytes text;
    while (text.size() < 3000)
        Str(text, "A text file passes through every probe unidentified.\n");
    // The file is unidentified, yet the record keeps system code 1 from the block stream probe.
    // Unidentified files below 2048 bytes in the other tables expect 0, because that probe does
    // not examine them.
    Row("a text file", text, {.nResult = kUnknown, .nSystem = 1});
    // At 1.5 MiB the file is larger than the work buffer, so the scan meets the end of the buffer,
    // not of the file.
    Bytes big;
    while (big.size() < 1536 * 1024)
        Str(big, "Longer than the work buffer, which is read in full.\n");
    Row("text longer than the buffer", big, {.nResult = kUnknown, .nSystem = 1});
    // Each four bytes look like the start of a group whose header is then invalid. The scan must
    // get past every one and finish, and the 100 extra bytes let the marks run right up to the end
    // of the buffer.
    Bytes marks;
    while (marks.size() < 1024 * 1024 + 100)
        Append(marks, {0x01, 0x00, 0x00, 0x00});
    Row("a megabyte of group marks", marks, {.nResult = kUnknown, .nSystem = 1});
    // A count field of 0x1000 means no blocks, so these groups consist of a header alone. The scan
    // must still advance over each of them and come to an end.
    Row("a megabyte of empty groups", [] {
        Bytes b;
        while (b.size() < 1024 * 1024)
            Append(b, Group(kGroupAudio, 0x1000));
        return b;
    }(), {.nResult = kUnknown, .nSystem = 1});
}

// ---- program stream ----

void tst_MediaProbe::programStream_data()
{
    AddColumns();
    Row("H.264 and AAC", ProgramStream({}, {{0x1B, 0xE0, {}}, {0x0F, 0xC0, {}}}),
        {.nSystem = 2, .nVideo = 0x100, .nAudio = 0x2001});
    // The mark stands in the program's descriptor list and the sound parameters in an entry's.
    // Once the mark has been seen, the audio descriptor fills in channels, rate and bit rate, with
    // 16 bits.
    Row("the recorders' mark and audio descriptor",
        ProgramStream(DescMark(), {{0x1B, 0xE0, {}}, {0x91, 0xC0, DescAudio(2, 44100, 64000)}}),
        {.nSystem = 2, .nVideo = 0x100, .nAudio = 0x7110, .nChannels = 2, .nBits = 16, .nRate = 44100, .nBitRate = 64000});
    // The audio descriptor hangs on a video entry and is used all the same, while the audio code
    // stays 0 because no entry has a sound type.
    Row("mark in a 0x41 descriptor", ProgramStream(DescMark(0x41), {{0x02, 0xE0, DescAudio(1, 8000, 16000)}}),
        {.nSystem = 2, .nVideo = 2, .nChannels = 1, .nBits = 16, .nRate = 8000, .nBitRate = 16000});
    // The mark alone already sets 16 bits per sample. In the rows below, 16 or 0 bits therefore
    // tells whether the mark was recognised.
    Row("mark without an audio descriptor", ProgramStream(DescMark(), {{0x10, 0xE0, {}}}),
        {.nSystem = 2, .nVideo = 3, .nBits = 16});
    // Without a mark in the program's own list the audio descriptor is ignored, so only the codes
    // from the stream types are set.
    Row("a mark in an entry is not looked for",
        ProgramStream({}, {{0x1B, 0xE0, DescMark()}, {0x0F, 0xC0, DescAudio(1, 8000, 16000)}}),
        {.nSystem = 2, .nVideo = 0x100, .nAudio = 0x2001});
    // The list is read once from front to back, so an audio descriptor ahead of the mark is passed
    // over. The mark itself still sets the 16 bits.
    Row("audio descriptor before the mark", ProgramStream(Cat({DescAudio(2, 8000, 8000), DescMark()}), {{0x10, 0xE0, {}}}),
        {.nSystem = 2, .nVideo = 3, .nBits = 16});
    // These tags must be stepped over by their lengths. If one length were misread, the mark
    // behind them would be missed and all sound fields would stay 0.
    Row("0x42, 0x44 and other tags stepped over",
        ProgramStream(Cat({Desc(0x42, 14), Desc(0x44, 10), Desc(0x0A, 4), DescMark(), DescAudio(1, 16000, 32000)}),
                      {{0x1B, 0xE0, {}}}),
        {.nSystem = 2, .nVideo = 0x100, .nChannels = 1, .nBits = 16, .nRate = 16000, .nBitRate = 32000});
    // A correct mark has length 14. The length 13 ends this descriptor list, so the good mark
    // behind it goes unseen and the bits stay 0, but the stream entries after the list are still
    // read.
    Row("a mark of the wrong length ends the list", ProgramStream(Cat({DescMark(0x40, "QZ", 13), DescMark()}), {{0x1B, 0xE0, {}}}),
        {.nSystem = 2, .nVideo = 0x100});
    Row("a 0x42 of the wrong length ends the list", ProgramStream(Cat({Desc(0x42, 13), DescMark()}), {{0x1B, 0xE0, {}}}),
        {.nSystem = 2, .nVideo = 0x100});
    Row("another mark text", ProgramStream(DescMark(0x40, "ZQ"), {{0x1B, 0xE0, {}}}), {.nSystem = 2, .nVideo = 0x100});
    // The descriptor announces 14 bytes where the list has 2. Its text matches the mark, so the
    // length must be checked before the text is trusted.
    Row("a descriptor running past its list", ProgramStream({0x40, 14, 'Q', 'Z'}, {{0x1B, 0xE0, {}}}),
        {.nSystem = 2, .nVideo = 0x100});
    // The stuffing makes the pack header 5 bytes longer than its fixed 14, and the next unit is
    // found only if those bytes are counted. The 1100-byte unit at the end brings the data above
    // the 1024 bytes the probe needs.
    Row("pack header with stuffing", Cat({PackHeader(5), SystemHeader(), StreamMap({}, {{0x1B, 0xE0, {}}}), Pes(0xE0, 1100)}),
        {.nSystem = 2, .nVideo = 0x100});

    const Bytes mpeg4Map = StreamMap({}, {{0x10, 0xE0, {}}});
    const Bytes h264Map = StreamMap({}, {{0x1B, 0xE0, {}}});
    // A map counts only after a valid pack header. Code 3 from the early map would show that this
    // condition was missed.
    Row("a map before any pack is only stepped over",
        Cat({mpeg4Map, PackHeader(), SystemHeader(), h264Map, Pes(0xE0, 1100)}), {.nSystem = 2, .nVideo = 0x100});
    Row("a map with no pack at all", Cat({h264Map, Pes(0xE0, 1100)}), {.nResult = kUnknown});
    // The MPEG-4 map follows an MPEG-1 pack and must be ignored; the H.264 map after the second
    // pack is the one to read.
    Row("an MPEG-1 pack does not count", Cat({PackHeader(0, true), SystemHeader(), mpeg4Map, PackHeader(), h264Map, Pes(0xE0, 1100)}),
        {.nSystem = 2, .nVideo = 0x100});
    // The bad system header cancels the pack before it, so the next map is again treated as one
    // without a pack until a new pack header arrives.
    Row("a bad system header invalidates its pack",
        Cat({PackHeader(), SystemHeader(0x00), mpeg4Map, PackHeader(), SystemHeader(), h264Map, Pes(0xE0, 1100)}),
        {.nSystem = 2, .nVideo = 0x100});
    // With a length field of 2 this header covers bytes 0 to 7. Reading byte 11 regardless would
    // take a value from the map behind it.
    Row("a system header too short for byte 11",
        Cat({PackHeader(), Bytes{0x00, 0x00, 0x01, 0xBB, 0x00, 0x02, 0x7F, 0x7F}, mpeg4Map, PackHeader(), h264Map,
             Pes(0xE0, 1100)}),
        {.nSystem = 2, .nVideo = 0x100});
    // Around the 1004 descriptor bytes the length field counts 14 more: 2 of flags, two lengths of
    // 2 each, 4 for the entry's own header and 4 of checksum, together 1018. With 1005 bytes in
    // the next row it reaches 1019.
    Row("map length field 1018 read", Cat({PackHeader(), StreamMap({}, {{0x1B, 0xE0, Bytes(1004, 0)}}), Pes(0xE0, 200)}),
        {.nSystem = 2, .nVideo = 0x100});
    // The oversized map is passed over without cancelling the pack, so the following map is read
    // and gives MPEG-4.
    Row("map length field 1019 invalid",
        Cat({PackHeader(), StreamMap({}, {{0x1B, 0xE0, Bytes(1005, 0)}}), mpeg4Map, Pes(0xE0, 200)}),
        {.nSystem = 2, .nVideo = 3});
    // The first entry takes bytes 12 to 15 of the map and the second 16 to 19, so offset 18 is the
    // second entry's descriptor length. It becomes 64, far beyond the map. The video entry already
    // read is kept.
    Row("an entry running past the map ends the entries",
        Cat({PackHeader(), Patched(StreamMap({}, kH264Aac), 18, {0x00, 0x40}), Pes(0xE0, 1100)}),
        {.nSystem = 2, .nVideo = 0x100, .nAudio = 0});
    // Offset 4 is the unit's length field, set here to 65535 with only about 1100 bytes present.
    Row("a unit longer than the data fails", Cat({PackHeader(), SystemHeader(), Patched(Pes(0xE0, 1100), 4, {0xFF, 0xFF})}),
        {.nResult = kUnknown});
    // A pack alone does not settle the system. The transport stream probe then has to find its
    // first packet behind the two headers.
    Row("no map: the transport stream probe runs on the same data",
        Cat({PackHeader(), SystemHeader(), TransportStream({}, kH264Aac)}), {.nSystem = 3, .nVideo = 0x100, .nAudio = 0x2001});
}

// ---- transport stream ----

void tst_MediaProbe::transportStream_data()
{
    AddColumns();
    const Expect h264Aac = {.nSystem = 3, .nVideo = 0x100, .nAudio = 0x2001};
    Row("H.264 and AAC", TransportStream({}, kH264Aac), h264Aac);
    // As in the program stream, the mark is in the program's descriptor list and the sound
    // parameters hang on the entry.
    Row("the recorders' mark and audio descriptor",
        TransportStream(DescMark(), {{0x1B, 0x101, {}}, {0x0F, 0x102, DescAudio(2, 48000, 128000)}}),
        {.nSystem = 3, .nVideo = 0x100, .nAudio = 0x2001, .nChannels = 2, .nBits = 16, .nRate = 48000, .nBitRate = 128000});
    Row("a mark in an entry is not looked for",
        TransportStream({}, {{0x1B, 0x101, DescMark()}, {0x0F, 0x102, DescAudio(1, 8000, 16000)}}), h264Aac);
    // The packets start at offset 100, so their position has to be found from the repeating sync
    // bytes and cannot be assumed to be a multiple of 188.
    Row("bytes before the first packet", Cat({Payload(100), TransportStream({}, kH264Aac)}), h264Aac);
    Row("adaptation field before the section",
        TsPad(Cat({PatPacket(), TsPacket(kPmtPid, true, WithPointer(PmtSection(1, {}, kH264Aac)), 3, 10)})), h264Aac);
    // A packet has 184 bytes after its 4-byte header. The adaptation field uses them all, which
    // leaves no section to read, and the map comes in the next packet.
    Row("adaptation field of 184 bytes ignores the packet",
        TsPad(Cat({PatPacket(), TsPacket(kPmtPid, true, {}, 3, 184), PmtPacket(kH264Aac)})), h264Aac);
    // This map names MPEG-4 and is placed in packets whose control bits say that they carry no
    // payload. Reading it anyway could show up as video code 3.
    const Bytes mpeg4Pmt = WithPointer(PmtSection(1, {}, {{0x10, 0x101, {}}}));
    Row("adaptation only: ignored", TsPad(Cat({PatPacket(), TsPacket(kPmtPid, true, mpeg4Pmt, 2), PmtPacket(kH264Aac)})), h264Aac);
    Row("control 0: ignored", TsPad(Cat({PatPacket(), TsPacket(kPmtPid, true, mpeg4Pmt, 0), PmtPacket(kH264Aac)})), h264Aac);
    Row("pointer fields skipped",
        TsPad(Cat({TsPacket(0, true, WithPointer(PatSection({{1, kPmtPid}}), 5)),
                   TsPacket(kPmtPid, true, WithPointer(PmtSection(1, {}, kH264Aac), 3))})),
        h264Aac);
    // The pointer value 200 is beyond the 184 bytes of the payload. With the association table
    // rejected, the map's packet identifier is unknown and the good map behind it is not used.
    Row("a pointer field past the payload rejects the packet",
        TsPad(Cat({TsPacket(0, true, WithPointer(PatSection({{1, kPmtPid}}), 200)), PmtPacket(kH264Aac)})),
        {.nResult = kUnknown});
    // Program 0 names the network table, not a program, so it is passed over. Of programs 1 and 2
    // the later one is followed, and the MPEG-4 map of program 1 must not be taken although it
    // arrives first.
    Row("the last non-zero program wins",
        TsPad(Cat({PatPacket({{0, 0x10}, {1, 0x200}, {2, kPmtPid}}), PmtPacket({{0x10, 0x101, {}}}, 1, 0x200),
                   PmtPacket(kH264Aac, 2)})),
        h264Aac);
    // The packet identifier fits but the section says program 7 where the association table named
    // 1. Both have to agree.
    Row("a map of another program is ignored", TsPad(Cat({PatPacket(), PmtPacket(kH264Aac, 7)})), {.nResult = kUnknown});
    // The early map is not kept for later. Only the one after the association table counts, which
    // gives H.264 and not MPEG-4.
    Row("a map before the association table is ignored", TsPad(Cat({PmtPacket({{0x10, 0x101, {}}}), PatPacket(), PmtPacket(kH264Aac)})),
        h264Aac);
    // Section 0 says that a section 1 follows, and it does not come. The file stays unidentified,
    // and the codes seen in the first section must not show in the record.
    Row("first of two map sections", TsPad(Cat({PatPacket(), PmtPacket(kH264Aac, 1, kPmtPid, 0, 1)})), {.nResult = kUnknown});
    // Each section contributes one code, so the expected pair appears only if the findings of both
    // are combined.
    Row("both map sections",
        TsPad(Cat({PatPacket(), PmtPacket({{0x1B, 0x101, {}}}, 1, kPmtPid, 0, 1),
                   PmtPacket({{0x0F, 0x102, {}}}, 1, kPmtPid, 1, 1)})),
        h264Aac);
    // In the packet the section begins at byte 5, after the 4-byte header and the pointer, so
    // bytes 6 and 7 hold its length and flags. 0xB0 becomes 0xF0, which sets the bit that is 0 in
    // a proper table.
    Row("association table with bit 6 set", TsPad(Cat({Patched(PatPacket(), 6, {0xF0}), PmtPacket(kH264Aac)})),
        {.nResult = kUnknown});
    // The length becomes 0x0FF, or 255 bytes, more than a whole packet holds.
    Row("association table longer than the packet", TsPad(Cat({Patched(PatPacket(), 6, {0xB0, 0xFF}), PmtPacket(kH264Aac)})),
        {.nResult = kUnknown});
    // Five bytes follow the length field up to and including the last section number. A length of
    // 4 cuts that one off.
    Row("association table too short for its section numbers",
        TsPad(Cat({Patched(PatPacket(), 6, {0xB0, 0x04}), PmtPacket(kH264Aac)})), {.nResult = kUnknown});
    // The first entry starts at byte 17 of the packet, with its descriptor length at bytes 20 and
    // 21, here 80. Unlike in a program stream map, a bad entry discards the whole section, so the
    // video code is not kept.
    Row("an entry running past the section rejects it",
        TsPad(Cat({PatPacket(), Patched(PmtPacket({{0x1B, 0x101, {}}}), 20, {0xF0, 0x50})})), {.nResult = kUnknown});
    // Bytes 15 and 16 hold the length of the program descriptors, here 240, which would put the
    // first entry outside the section.
    Row("program descriptors longer than the section",
        TsPad(Cat({PatPacket(), Patched(PmtPacket(kH264Aac), 15, {0xF0, 0xF0})})), {.nResult = kUnknown});
}

void tst_MediaProbe::streamTypes_data()
{
    QTest::addColumn<int>("nType");
    QTest::addColumn<int>("nVideo");
    QTest::addColumn<int>("nAudio");
    // Each triple is stream type, expected video code and expected audio code. A 0 means that the
    // type does not set that kind; the last three types set neither.
    const int kTable[][3] = {
        {0x01, 2, 0}, {0x02, 2, 0}, {0x10, 3, 0}, {0x1B, 0x100, 0}, {0xB0, 1, 0}, {0xB1, 4, 0},
        {0x03, 0, 0x2000}, {0x04, 0, 0x2000}, {0x0F, 0, 0x2001}, {0x90, 0, 0x7111}, {0x91, 0, 0x7110},
        {0x92, 0, 0x7221}, {0x93, 0, 0x7231}, {0x96, 0, 0x7260}, {0x99, 0, 0x7290}, {0x9C, 0, 0x7001},
        {0x9D, 0, 0x7000}, {0x24, 0, 0}, {0x06, 0, 0}, {0x11, 0, 0},
    };
    for (const auto &t : kTable)
        QTest::addRow("type 0x%02x", t[0]) << t[0] << t[1] << t[2];
}

void tst_MediaProbe::streamTypes()
{
    QFETCH(int, nType);
    QFETCH(int, nVideo);
    QFETCH(int, nAudio);
    // Every entry of a listed type replaces the remembered one of its kind; others change nothing.
    const std::vector<EsEntry> entries = {{0x02, 0x101, {}}, {0x03, 0x102, {}}, {uint8_t(nType), 0x103, {}}};
    // The first two entries give video 2 and audio 0x2000, and the type under test may replace one
    // of them. Type 0x1B leads to 0x100 and 0x2000; type 0x24 leaves 2 and 0x2000.
    const int nWantVideo = nVideo ? nVideo : 2, nWantAudio = nAudio ? nAudio : 0x2000;
    // Both stream probes must translate the types alike, so the same entries go through each
    // container.
    for (int nSystem : {2, 3}) {
        const Bytes b = nSystem == 2 ? ProgramStream({}, entries) : TransportStream({}, entries);
        MEDIA_PROBE_INFO info;
        const Expect want = {.nSystem = nSystem, .nVideo = nWantVideo, .nAudio = nWantAudio};
        QCOMPARE(Observed(ProbeBytes(ToQt(b), &info), info, want), want);
    }
}

// ---- AVI ----

void tst_MediaProbe::avi_data()
{
    AddColumns();
    // The arguments are format tag, channels, sample rate, bytes per second and bits. The probe
    // reports the bytes per second as the bit rate: 16000 Hz with 2 bytes per sample gives 32000.
    const Bytes pcm = AudioStrl(WaveFormat(1, 1, 16000, 32000, 16));
    Row("H.264 and PCM", Avi({VideoStrl(Tag("H264")), pcm}),
        {.nSystem = 7, .nVideo = 0x100, .nAudio = 0x1000, .nChannels = 1, .nBits = 16, .nRate = 16000, .nBitRate = 32000, .nFps = 25});
    // The comparison depends on letter case: MP4V is known and mp4v is not, while H264 and S264
    // are accepted in capitals and small letters. An unknown handler still counts as identified,
    // with video code 0 and its frame rate.
    const std::pair<const char *, int> kHandlers[] = {
        {"MJPG", 4}, {"MP4V", 3}, {"DIVX", 3}, {"XVID", 3}, {"FMP4", 3}, {"H264", 0x100}, {"h264", 0x100},
        {"S264", 0x100}, {"s264", 0x100}, {"avc1", 0x100}, {"mpg2", 0}, {"HEVC", 0}, {"mp4v", 0},
    };
    for (const auto &[szTag, nVideo] : kHandlers) {
        QTest::addRow("handler %s", szTag) << ToQt(Avi({VideoStrl(Tag(szTag))}))
                                           << Expect{.nSystem = 7, .nVideo = nVideo, .nFps = 25};
    }
    // Rate divided by scale is 29.97, and the fraction is cut off, not rounded.
    Row("30000 / 1001 frames", Avi({VideoStrl(Tag("H264"), 1001, 30000)}), {.nSystem = 7, .nVideo = 0x100, .nFps = 29});
    // A scale of 0 must not be divided by; a fixed 25 takes the place of the quotient.
    Row("scale 0 gives 25", Avi({VideoStrl(Tag("H264"), 0, 30)}), {.nSystem = 7, .nVideo = 0x100, .nFps = 25});
    // Code and frame rate both come from the last video stream, so the 4 and 12 of the first must
    // be gone.
    Row("a later video stream replaces both", Avi({VideoStrl(Tag("MJPG"), 1, 12), VideoStrl(Tag("XVID"), 1, 30)}),
        {.nSystem = 7, .nVideo = 3, .nFps = 30});
    const std::pair<uint16_t, int> kWaveTags[] = {{6, 0x7111}, {7, 0x7110}, {0x50, 0x2000}, {0x55, 0x2000}};
    for (const auto &[nTag, nAudio] : kWaveTags) {
        QTest::addRow("format tag 0x%x", nTag) << ToQt(Avi({AudioStrl(WaveFormat(nTag, 2, 8000, 16000, 8))}))
                                               << Expect{.nSystem = 7, .nAudio = nAudio, .nChannels = 2, .nBits = 8,
                                                         .nRate = 8000, .nBitRate = 16000};
    }
    // Channels, rate and bits are taken over only with a known format tag, although they are
    // present and readable here.
    Row("other format tags leave the parameters 0", Avi({AudioStrl(WaveFormat(0xFF, 2, 16000, 4000, 16))}),
        {.nSystem = 7, .nAudio = 0});
    Row("a format block longer than 40 bytes", Avi({AudioStrl(WaveFormat(1, 2, 44100, 176400, 16, 60))}),
        {.nSystem = 7, .nAudio = 0x1000, .nChannels = 2, .nBits = 16, .nRate = 44100, .nBitRate = 176400});
    // The bit count would start at byte 14, just behind this block. It must stay 0 and not be
    // filled from whatever follows.
    Row("a format block of 14 bytes has no bit count", Avi({AudioStrl(WaveFormat(1, 1, 8000, 16000, 16, 14))}),
        {.nSystem = 7, .nAudio = 0x1000, .nChannels = 1, .nBits = 0, .nRate = 8000, .nBitRate = 16000});
    Row("no streams", Avi({}), {.nSystem = 7});
    Row("RIFF after leading bytes", Cat({Payload(30), Avi({VideoStrl(Tag("MJPG"))})}), {.nSystem = 7, .nVideo = 4, .nFps = 25});

    // The main header announces two streams. The probe fails when the second is missing and does
    // not settle for the one it found.
    Row("two streams announced, one present", Avi({VideoStrl(Tag("H264"))}, 2), {.nResult = kUnknown});
    Row("a RIFF form other than AVI", Patched(Avi({VideoStrl(Tag("H264"))}), 8, {'W', 'A', 'V', 'E'}), {.nResult = kUnknown});
    // Offset 16 is the size of the header list, here 0x10000 or 65536 bytes, which the small file
    // does not have.
    Row("header list larger than the data", Patched(Avi({VideoStrl(Tag("H264"))}), 16, {0x00, 0x00, 0x01, 0x00}),
        {.nResult = kUnknown});
    // Offset 28 is the size of the main header chunk, which is normally 56.
    Row("main header of 52 bytes", Patched(Avi({VideoStrl(Tag("H264"))}), 28, {52}), {.nResult = kUnknown});
    Row("stream header of 48 bytes", Patched(Avi({VideoStrl(Tag("H264"))}), 100, {48}), {.nResult = kUnknown});
    // One byte less than the 40 of a bitmap header, so reading it in full would run past the
    // chunk.
    Row("video format block of 39 bytes",
        Avi({List("strl", Cat({StreamHeader("vids", Tag("H264"), 1, 25), Chunk("strf", Payload(39))}))}), {.nResult = kUnknown});
    // A stream that is neither video nor sound makes the whole file unidentified; it is not
    // skipped.
    Row("a text stream", Avi({List("strl", Cat({StreamHeader("txts", 0, 1, 25), Chunk("strf", Payload(8))}))}),
        {.nResult = kUnknown});
    Row("an audio format block past the data",
        Avi({List("strl", Cat({StreamHeader("auds", 0, 1, 8000), Chunk("strf", WaveFormat(1, 1, 8000, 16000, 16), 100000)}))}),
        {.nResult = kUnknown});
    // 32-bit arithmetic would bring the next stream list back to this one, four billion times.
    Row("a stream list size that wraps 32 bits",
        Avi({List("strl", Cat({StreamHeader("vids", Tag("H264"), 1, 25), Chunk("strf", BitmapInfo(0))}), 0xFFFFFFF8)}, 0xFFFFFFFF),
        {.nResult = kUnknown});
}

// ---- MP4 ----

void tst_MediaProbe::mp4_data()
{
    AddColumns();
    const Bytes avc1 = Trak(Stsd({"avc1"}));
    Row("H.264 and AAC tracks", Mp4({avc1, Trak(Stsd({"mp4a"}))}), {.nSystem = 5, .nVideo = 0x100, .nAudio = 0x2001});
    Row("mp4v", Mp4Of("mp4v"), {.nSystem = 5, .nVideo = 3});
    Row("jpeg", Mp4Of("jpeg"), {.nSystem = 5, .nVideo = 4});
    // The fixed parameters are set for this format only; the rows for the other sound formats
    // expect channels, bits and rate to stay 0.
    Row("samr", Mp4Of("samr"), {.nSystem = 5, .nAudio = 0x3000, .nChannels = 1, .nBits = 16, .nRate = 8000});
    Row("alaw", Mp4Of("alaw"), {.nSystem = 5, .nAudio = 0x7111});
    Row("ulaw", Mp4Of("ulaw"), {.nSystem = 5, .nAudio = 0x7110});
    // An unlisted format is not an error. The file is still identified as MP4, with no video code.
    Row("hvc1 sets nothing", Mp4Of("hvc1"), {.nSystem = 5});
    Row("a later track overwrites", Mp4({avc1, Trak(Stsd({"mp4v"}))}), {.nSystem = 5, .nVideo = 3});
    // The top-level boxes are walked by size, so the 3000 data bytes are stepped over. The file is
    // long enough for the block stream probe to run as well, and its system code must be replaced
    // by 5.
    Row("moov after mdat", Cat({Ftyp(), Box("mdat", Payload(3000)), Box("moov", avc1)}), {.nSystem = 5, .nVideo = 0x100});
    Row("mdat with a 64-bit size", Cat({Ftyp(), Box64("mdat", Payload(3000)), Box("moov", avc1)}),
        {.nSystem = 5, .nVideo = 0x100});
    // Eight bytes are just one box header, the least that can be identified; a moov without
    // children is valid.
    Row("an empty moov of 8 bytes", {0, 0, 0, 8, 'm', 'o', 'o', 'v'}, {.nSystem = 5});
    // A 64-bit size makes the header 16 bytes long instead of 8, and the children are found only
    // if their start is moved accordingly.
    Row("a trak child with a 64-bit size",
        Mp4({Box("trak", Cat({Box("tkhd", Bytes(84, 0)), Box64("mdia", Box("minf", Box("stbl", Stsd({"jpeg"}))))}))}),
        {.nSystem = 5, .nVideo = 4});

    Row("two sample entries fail", Mp4({Trak(Stsd({"avc1", "mp4a"}))}), {.nResult = kUnknown});
    // The failed probe does not clean up: the video code of the first track remains while the
    // system code is still 0. The fields of an unidentified file therefore cannot be relied on as
    // empty.
    Row("what an earlier track set stays after a failure", Mp4({avc1, Trak(Stsd({"mp4a", "mp4a"}))}),
        {.nResult = kUnknown, .nVideo = 0x100});
    Row("7 bytes", {0, 0, 0, 7, 'm', 'o', 'o'}, {.nResult = kUnknown});
    Row("no moov", Cat({Ftyp(), Box("mdat", Payload(100))}), {.nResult = kUnknown});
    // The children are all present, but moov announces 100 bytes more than the file has, and that
    // alone makes it fail.
    Row("moov cut short", Cat({Ftyp(), Box("moov", avc1, int64_t(8 + avc1.size() + 100))}), {.nResult = kUnknown});
    // In the format a size of 0 means that the box reaches to the end of the file. The moov behind
    // it is accordingly not looked at.
    Row("top-level size 0", Cat({Ftyp(), Box("free", {}, 0), Box("moov", avc1)}), {.nResult = kUnknown});
    // A size below the 8 bytes of its own header would move the walk into that header, so it ends
    // there.
    Row("top-level size 4", Cat({Ftyp(), Box("free", Payload(8), 4), Box("moov", avc1)}), {.nResult = kUnknown});
    // Cut to its low 32 bits, this size would step into the box and read the moov planted in it.
    Row("a 64-bit size above 4 GiB is not cut to 32 bits",
        Cat({Ftyp(), Box64("mdat", Box("moov", avc1), (int64_t(1) << 32) + 16)}), {.nResult = kUnknown});
    // Skipped by its size less the 16 header bytes, a 64-bit size of 0 would walk onto the same box
    // for ever, and one of 8 into its own header.
    Row("a 64-bit size of 0", Cat({Ftyp(), Box64("free", {}, 0), Box("moov", avc1)}), {.nResult = kUnknown});
    Row("a 64-bit size below its header", Cat({Ftyp(), Box64("free", {}, 8), Box("moov", avc1)}), {.nResult = kUnknown});
    Row("a moov child of size 0", Mp4({Box("udta", {}, 0), avc1}), {.nResult = kUnknown});
    Row("a moov child of size 4", Mp4({Box("udta", Payload(8), 4), avc1}), {.nResult = kUnknown});
    // The inner box announces 500 bytes while its parent holds 16, so a child has to be checked
    // against its parent and not only against the file.
    Row("a child running past its parent", Mp4({Box("trak", Box("mdia", Payload(8), 500))}), {.nResult = kUnknown});
    // The eight bytes hold the version, flags and entry count; no room is left for a sample entry.
    Row("an stsd too short for its entry", Mp4({Trak(Box("stsd", Bytes(8, 0)))}), {.nResult = kUnknown});
}

// ---- Matroska ----

void tst_MediaProbe::mkv_data()
{
    AddColumns();
    // The arguments are track number, track type and codec name. Type 1 is video and 2 is sound.
    const Bytes avc = MkvTrack(1, 1, "V_MPEG4/ISO/AVC");
    const Bytes tracks = MkvElement(kMkvTracks, avc);
    Row("H.264 and AAC tracks", Mkv({avc, MkvTrack(2, 2, "A_AAC")}), {.nSystem = 8, .nVideo = 0x100, .nAudio = 0x2001});
    // A segment without a known size is walked as usual, and the tracks in it are found.
    Row("a segment of unknown size", Mkv({MkvTrack(1, 1, "V_MJPEG"), MkvTrack(2, 2, "A_PCM/INT/LIT")}, kMkvUnknownSize),
        {.nSystem = 8, .nVideo = 4, .nAudio = 0x7001});
    // The size fields are one byte long in the track list and two in the segment, so the position
    // of the content depends on the width actually read. The sound track also comes first here.
    Row("one- and two-byte sizes",
        Cat({MkvHeader(), MkvElement(kMkvSegment, MkvElement(kMkvTracks, Cat({MkvTrack(1, 2, "A_MPEG/L2"), MkvTrack(2, 1, "V_MPEG2")}), -1, 1), -1, 2)}),
        {.nSystem = 8, .nVideo = 2, .nAudio = 0x2000});
    // The opposite of AVI and MP4, where a later video track replaces the earlier one.
    Row("the first video track counts", Mkv({avc, MkvTrack(2, 1, "V_MJPEG")}), {.nSystem = 8, .nVideo = 0x100});
    // The segment claims 5000 bytes more than the file has. An incomplete segment like this is
    // still read as far as it goes.
    Row("tracks past the end of the file", Cat({MkvHeader(), MkvElement(kMkvSegment, tracks, int64_t(tracks.size() + 5000))}),
        {.nSystem = 8, .nVideo = 0x100});
    // The largest size there is: skipped, it ends the segment's walk instead of wrapping onto the
    // tracks behind it.
    Row("an element of the largest size", Cat({MkvHeader(), MkvElement(kMkvSegment, Cat({MkvElement(kMkvVoid, {}, 0xFFFFFFFFFFFFFE), tracks}))}),
        {.nSystem = 8});
    // The tracks behind the cluster are not reached, yet the document type and the segment are
    // enough to identify the system.
    Row("a cluster ends the walk", Cat({MkvHeader(), MkvElement(kMkvSegment, Cat({MkvElement(kMkvCluster, Payload(50)), tracks}))}),
        {.nSystem = 8});
    // Only the segment may have an unknown size. Track lists of unknown size are not entered, so
    // no codes are set.
    Row("a tracks element of unknown size", Cat({MkvHeader(), MkvElement(kMkvSegment, MkvElement(kMkvTracks, avc, kMkvUnknownSize))}),
        {.nSystem = 8});

    Row("another document type", Cat({MkvHeader("matroskb"), MkvElement(kMkvSegment, tracks)}), {.nResult = kUnknown});
    Row("a header of unknown size", Cat({MkvElement(kMkvEbml, {}, kMkvUnknownSize), MkvElement(kMkvSegment, tracks)}),
        {.nResult = kUnknown});
    Row("no segment", MkvHeader(), {.nResult = kUnknown});
    // The position of the highest set bit in the first size byte tells how long the size is. A
    // byte of 0 has no such bit, so the segment cannot be opened and the file fails.
    Row("a size byte of 0 is no header", Cat({MkvHeader(), {0x18, 0x53, 0x80, 0x67, 0x00}, tracks}), {.nResult = kUnknown});
}

// ---- the work buffer ----

void tst_MediaProbe::smallBuffer_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("bFound");
    QTest::newRow("recorder header") << ToQt(Corv(MediaHeader(2, 0x100, 0, 0, 0, 0, 0))) << false;
    QTest::newRow("program stream") << ToQt(ProgramStream({}, kH264Aac)) << false;
    QTest::newRow("transport stream") << ToQt(TransportStream({}, kH264Aac)) << false;
    QTest::newRow("AVI") << ToQt(Avi({VideoStrl(Tag("H264"))})) << false;
    // The only row that succeeds with a short buffer, because the MP4 boxes are read from the file
    // directly. The others would be identified with a buffer of full size.
    QTest::newRow("MP4 is read from the file") << ToQt(Mp4Of("avc1")) << true;
}

void tst_MediaProbe::smallBuffer()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, bFound);
    // One byte and one byte less than required are treated the same: the probes that need the
    // buffer do not run on part of it.
    for (unsigned nSize : {1u, MEDIA_PROBE_BUFFER_SIZE - 1}) {
        MEDIA_PROBE_INFO info;
        const int nResult = ProbeBytes(data, &info, nSize);
        // The unidentified rows expect an empty record as well, even for the recorder header of
        // 2048 bytes.
        const Expect want = bFound ? Expect{.nSystem = 5, .nVideo = 0x100} : Expect{.nResult = kUnknown};
        QCOMPARE(Observed(nResult, info, want), want);
    }
}

void tst_MediaProbe::largerBuffer()
{
    // The dialog hands over 2 MiB; the probes use the first one only.
    const unsigned nSize = 2 * MEDIA_PROBE_BUFFER_SIZE;
    std::unique_ptr<unsigned char[]> pBuf(new unsigned char[nSize]);
    // The text is plain ASCII, so a byte copied from the file to the second half cannot pass for
    // the 0xC3 fill.
    std::memset(pBuf.get(), 0xC3, nSize);
    Bytes text;
    while (text.size() < 1536 * 1024)
        Str(text, "more than a megabyte\n");
    const QByteArray strPath = QFile::encodeName(WriteFile(ToQt(text)));
    MEDIA_PROBE_INFO info;
    QCOMPARE(GetFileMediaInfo(strPath.constData(), &info, pBuf.get(), nSize), kUnknown);
    // The last byte of the first half equals the file's byte at that position, which shows that
    // the first part of the buffer was filled to its end.
    QCOMPARE(pBuf[MEDIA_PROBE_BUFFER_SIZE - 1], text[MEDIA_PROBE_BUFFER_SIZE - 1]);
    for (unsigned i = MEDIA_PROBE_BUFFER_SIZE; i < nSize; ++i) {
        // Reports the position of the first changed byte; QFAIL leaves the function, so later ones
        // are not listed.
        if (pBuf[i] != 0xC3)
            QFAIL(qPrintable(QString("byte %1 of the buffer was written").arg(i)));
    }
}

// ---- real files ----

namespace {

struct FixtureRow
{
    // Serves as row name, as file name through FixturePath() and as the key by which kDamaged
    // refers to the file, so renaming an entry means renaming it there too.
    const char *szName;
    const char *szContainer;
    const char *szCodec;
    // An empty string stands for a file without a sound track.
    const char *szAudio;
    Expect expect;
};

// What the probe's rules give for what the fixture maker writes (FFmpeg's muxers, our PS writer,
// our recorder header). Audio defaults: 16000 Hz mono, G.711 at 8000 Hz; AAC 32 kbit/s, MP2 64.
const FixtureRow kFixtures[] = {
    {"mp4 h264 aac", "mp4", "h264", "aac", {.nSystem = 5, .nVideo = 0x100, .nAudio = 0x2001}},
    {"mp4 mpeg4 mp2", "mp4", "mpeg4", "mp2", {.nSystem = 5, .nVideo = 3, .nAudio = 0x2001}},   // mp2 is "mp4a" too
    {"mp4 mjpeg", "mp4", "mjpeg", "", {.nSystem = 5, .nVideo = 3}},                            // MP4 stores it as "mp4v"
    {"mp4 mpeg2video", "mp4", "mpeg2video", "", {.nSystem = 5, .nVideo = 3}},                  // likewise
    {"mov mjpeg pcm_alaw", "mov", "mjpeg", "pcm_alaw", {.nSystem = 5, .nVideo = 4, .nAudio = 0x7111}},
    {"avi h264 pcm_alaw", "avi", "h264", "pcm_alaw",
     {.nSystem = 7, .nVideo = 0x100, .nAudio = 0x7111, .nChannels = 1, .nBits = 8, .nRate = 8000, .nBitRate = 8000, .nFps = 25}},
    {"avi mpeg4 pcm_mulaw", "avi", "mpeg4", "pcm_mulaw",
     {.nSystem = 7, .nVideo = 3, .nAudio = 0x7110, .nChannels = 1, .nBits = 8, .nRate = 8000, .nBitRate = 8000, .nFps = 25}},
    {"avi mjpeg pcm_s16le", "avi", "mjpeg", "pcm_s16le",
     {.nSystem = 7, .nVideo = 4, .nAudio = 0x1000, .nChannels = 1, .nBits = 16, .nRate = 16000, .nBitRate = 32000, .nFps = 25}},
    {"avi mpeg2video mp2", "avi", "mpeg2video", "mp2",
     {.nSystem = 7, .nVideo = 0, .nAudio = 0x2000, .nChannels = 1, .nBits = -1, .nRate = 16000, .nBitRate = 8000, .nFps = 25}},
    {"avi h264 aac", "avi", "h264", "aac", {.nSystem = 7, .nVideo = 0x100, .nAudio = 0, .nFps = 25}},
    {"ts h264 aac", "ts", "h264", "aac", {.nSystem = 3, .nVideo = 0x100, .nAudio = 0x2001}},
    {"ts mpeg2video mp2", "ts", "mpeg2video", "mp2", {.nSystem = 3, .nVideo = 2, .nAudio = 0x2000}},
    {"ts mpeg4", "ts", "mpeg4", "", {.nSystem = 3, .nVideo = 3}},
    {"ts hevc", "ts", "hevc", "", {.nSystem = 3, .nVideo = 0}},
    {"ps h264 aac", "ps", "h264", "aac", {.nSystem = 2, .nVideo = 0x100, .nAudio = 0x2001}},
    {"ps mpeg2video mp2", "ps", "mpeg2video", "mp2", {.nSystem = 2, .nVideo = 2, .nAudio = 0x2000}},
    {"ps mpeg4", "ps", "mpeg4", "", {.nSystem = 2, .nVideo = 3}},
    {"rec-ps h264 aac", "rec-ps", "h264", "aac",
     {.nSystem = 2, .nVideo = 0x100, .nAudio = 0x2001, .nChannels = 1, .nBits = 16, .nRate = 16000, .nBitRate = 32000}},
    {"rec-ts mpeg2video mp2", "rec-ts", "mpeg2video", "mp2",
     {.nSystem = 3, .nVideo = 2, .nAudio = 0x2000, .nChannels = 1, .nBits = 16, .nRate = 16000, .nBitRate = 64000}},
    {"rec-ps mpeg4", "rec-ps", "mpeg4", "", {.nSystem = 2, .nVideo = 3}},
    {"rec-ts hevc", "rec-ts", "hevc", "", {.nSystem = 3, .nVideo = 0x200}},   // the header's own code
    {"mkv h264", "mkv", "h264", "", {.nSystem = 8, .nVideo = 0x100}},
    {"mkv mpeg4 aac", "mkv", "mpeg4", "aac", {.nSystem = 8, .nVideo = 3, .nAudio = 0x2001}},
    {"raw h264", "h264", "h264", "", {.nResult = kUnknown, .nSystem = 1}},
};

// The files the damage is done to.
const char *const kDamaged[] = {"mp4 h264 aac", "mov mjpeg pcm_alaw", "avi h264 pcm_alaw", "ts h264 aac",
                                "ps h264 aac", "rec-ps h264 aac", "rec-ts mpeg2video mp2"};

QString FixturePath(const QTemporaryDir &dir, const char *szName)
{
    // "mp4 h264 aac" becomes "mp4_h264_aac" in the test folder. The maker and the tests both come
    // through here, so they agree on the name.
    return dir.filePath(QString(szName).replace(' ', '_'));
}

} // namespace

void tst_MediaProbe::MakeFixtures()
{
    for (const FixtureRow &r : kFixtures) {
        fixture::VideoSpec spec;
        spec.strContainer = r.szContainer;
        spec.strCodec = r.szCodec;
        spec.strAudio = r.szAudio;
        // A tiny picture, and below only ten frames in groups of five, keep the files small; the
        // probe looks at headers, not at the pictures.
        spec.nWidth = 160;
        spec.nHeight = 96;
        spec.nFrames = 10;
        spec.nGop = 5;
        spec.nBFrames = 1;
        std::string strErr;
        // A file that cannot be made only gives a warning here. Its own rows fail later on the
        // missing file, and the other fixtures can still be tested.
        if (!fixture::MakeVideo(QFile::encodeName(FixturePath(m_dir, r.szName)).toStdString(), spec, &strErr))
            qWarning("%s: %s", r.szName, strErr.c_str());
    }
}

void tst_MediaProbe::fixtureFiles_data()
{
    QTest::addColumn<QString>("strPath");
    QTest::addColumn<Expect>("expect");
    for (const FixtureRow &r : kFixtures)
        QTest::newRow(r.szName) << FixturePath(m_dir, r.szName) << r.expect;
}

void tst_MediaProbe::fixtureFiles()
{
    QFETCH(QString, strPath);
    QFETCH(Expect, expect);
    // Tells a fixture that was not made apart from one that the probe got wrong.
    QVERIFY2(QFile::exists(strPath), "the fixture maker could not make it");
    MEDIA_PROBE_INFO info;
    const int nResult = ProbePath(strPath, &info);
    QCOMPARE(Observed(nResult, info, expect), expect);
}

void tst_MediaProbe::damagedFixtures_data()
{
    QTest::addColumn<QString>("strSource");
    QTest::addColumn<double>("dKeep");    // below 1: truncate to this fraction; 1: flip bits
    QTest::addColumn<int>("nFlips");
    for (const char *szName : kDamaged) {
        const QString strSource = FixturePath(m_dir, szName);
        // The cuts range from little more than the first bytes to files that lose only their end,
        // where some containers keep the index the probe needs.
        for (double dKeep : {0.01, 0.3, 0.75})
            QTest::addRow("%s, %g kept", szName, dKeep) << strSource << dKeep << 0;
        // A fraction of 1 together with a flip count marks the rows that change bits and keep the
        // length.
        for (int nFlips : {8, 64, 512})
            QTest::addRow("%s, %d bits flipped", szName, nFlips) << strSource << 1.0 << nFlips;
    }
}

void tst_MediaProbe::damagedFixtures()
{
    QFETCH(QString, strSource);
    QFETCH(double, dKeep);
    QFETCH(int, nFlips);
    QVERIFY(QFile::exists(strSource));
    const std::string strFrom = QFile::encodeName(strSource).toStdString();
    // Flipping is repeated with seeds 1 to 8, so the same bits are hit in each run and a failure
    // can be reproduced. Truncation has nothing random in it and runs once.
    for (uint32_t nSeed = 1; nSeed <= (nFlips ? 8u : 1u); ++nSeed) {
        const QString strCopy = m_dir.filePath(QString("damaged-%1").arg(++m_nFiles));
        const std::string strTo = QFile::encodeName(strCopy).toStdString();
        QVERIFY(nFlips ? fixture::FlipBits(strFrom, strTo, nFlips, nSeed) : fixture::Truncate(strFrom, strTo, dKeep));
        MEDIA_PROBE_INFO info;
        const int nResult = ProbePath(strCopy, &info);
        // Damage may or may not hit something the probe reads, so both outcomes are right and the
        // codes are not compared. What counts is that the call returns, reports neither a
        // parameter nor an open error and leaves the reserved fields at 0.
        QVERIFY2(nResult == MEDIA_PROBE_OK || nResult == kUnknown, qPrintable(QString::number(nResult)));
        QCOMPARE(info.nReserved, 0);
        QCOMPARE(info.nReserved2, 0u);
    }
}

// Creates a main() with a core application only, so the test runs without a display. The include
// after it brings in the code generated for Q_OBJECT, needed because the class is defined in a
// source file.
QTEST_GUILESS_MAIN(tst_MediaProbe)
#include "tst_mediaprobe.moc"
