// Encrypted recordings (MP4 cenc, key ID derived from the key block): the right key set before the
// open plays exact frames; a wrong or missing key fails the open with KESTRA_ERR_KEY; a key
// applies to one open only.
#include "tests/engine/EngineTestUtil.h"

#include "engine/common/Encryption.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QTest>

using namespace enginetest;

// initTestCase makes a clear MP4 and an encrypted copy of it, and both tests open these with a key
// block built by the same helper that fed the encryption. A key has to be set on a port after the
// port is taken and before the open it is meant for.
class tst_PortEncrypted : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void OpenWithKey_data();
    void OpenWithKey();
    void KeyAppliesToOneOpen();

private:
    QTemporaryDir m_dir;
    // Both paths are set once in initTestCase and only read afterwards.
    QString m_strClear, m_strEncrypted;
};

namespace {

// The block starts zeroed, so a short key is padded with zeros and a longer one is cut at the
// block size. No terminator is stored. The encryption and the tests both go through here, so the
// same text gives the same key bytes.
lumivue::KeyBlock Block(const char *szKey)
{
    lumivue::KeyBlock block{};
    std::memcpy(block.data(), szKey, std::min(std::strlen(szKey), block.size()));
    return block;
}

// Stream copy into an MP4 that libavformat encrypts (cenc-aes-ctr) with our key ID.
bool Encrypt(const QString &strIn, const QString &strOut, const lumivue::KeyBlock &block)
{
    // After the open, each step runs only while bOk holds, and a failure falls through to the
    // cleanup at the end. The early return below leaks nothing, as a failed avformat_open_input
    // leaves no context behind.
    AVFormatContext *pIn = nullptr, *pOut = nullptr;
    if (avformat_open_input(&pIn, strIn.toUtf8().constData(), nullptr, nullptr) < 0)
        return false;
    bool bOk = avformat_find_stream_info(pIn, nullptr) >= 0 &&
               avformat_alloc_output_context2(&pOut, nullptr, "mp4", strOut.toUtf8().constData()) >= 0;
    for (unsigned i = 0; bOk && i < pIn->nb_streams; ++i) {
        AVStream *s = avformat_new_stream(pOut, nullptr);
        bOk = s && avcodec_parameters_copy(s->codecpar, pIn->streams[i]->codecpar) >= 0;
        if (bOk) {
            // The tag copied from the input may not suit the output container; 0 lets the muxer
            // choose its own.
            s->codecpar->codec_tag = 0;
            s->time_base = pIn->streams[i]->time_base;
        }
    }
    // The ID written into the file comes from the same block as the key, so it belongs to the key
    // that encrypted the samples.
    const lumivue::KeyId kid = lumivue::DeriveKeyId(block);
    AVDictionary *pOpts = nullptr;
    // av_dict_set copies its strings, so the temporary hex strings may go at the end of each line.
    av_dict_set(&pOpts, "encryption_scheme", "cenc-aes-ctr", 0);
    av_dict_set(&pOpts, "encryption_key", lumivue::KeyToHex(block.data(), block.size()).c_str(), 0);
    av_dict_set(&pOpts, "encryption_kid", lumivue::KeyToHex(kid.data(), kid.size()).c_str(), 0);
    bOk = bOk && avio_open(&pOut->pb, strOut.toUtf8().constData(), AVIO_FLAG_WRITE) >= 0 &&
          avformat_write_header(pOut, &pOpts) >= 0;
    // The muxer takes out the options it knows; this releases whatever is left, also when the
    // header was never written.
    av_dict_free(&pOpts);
    AVPacket *pPkt = av_packet_alloc();
    // Ends at the end of the input or at a read error alike; both leave bOk true.
    while (bOk && av_read_frame(pIn, pPkt) >= 0) {
        // avformat_write_header may replace the time base suggested above, so timestamps are
        // converted to the one the output stream has now.
        av_packet_rescale_ts(pPkt, pIn->streams[pPkt->stream_index]->time_base,
                             pOut->streams[pPkt->stream_index]->time_base);
        // The call takes over the packet's data and leaves the packet blank, so the unref after it
        // does no harm.
        bOk = av_interleaved_write_frame(pOut, pPkt) >= 0;
        av_packet_unref(pPkt);
    }
    av_packet_free(&pPkt);
    if (bOk)
        bOk = av_write_trailer(pOut) >= 0;
    // Null if the output context was never allocated. Freeing the context does not close its file,
    // so the file is closed first.
    if (pOut) {
        avio_closep(&pOut->pb);
        avformat_free_context(pOut);
    }
    avformat_close_input(&pIn);
    return bOk;
}

} // namespace

void tst_PortEncrypted::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.nFrames = 30;
    spec.nGop = 10;
    // With sound added, the encrypted copy has an audio stream to carry as well as the video.
    spec.strAudio = "aac";
    m_strClear = MakeFixture(m_dir, "clear.mp4", spec);
    QVERIFY(!m_strClear.isEmpty());
    m_strEncrypted = m_dir.filePath("secret.mp4");
    QVERIFY(Encrypt(m_strClear, m_strEncrypted, Block("opensesame")));
}

void tst_PortEncrypted::OpenWithKey_data()
{
    QTest::addColumn<bool>("bEncrypted");
    QTest::addColumn<QString>("strKey");   // empty: no key set
    QTest::addColumn<bool>("bOpens");
    QTest::newRow("right key") << true << "opensesame" << true;
    // Differs from the right key in its last letter only, so a near miss has to be refused too.
    QTest::newRow("wrong key") << true << "opensesamf" << false;
    QTest::newRow("no key") << true << "" << false;
    // A key that the file does not need must not stop it from opening.
    QTest::newRow("clear file, key set") << false << "opensesame" << true;
}

void tst_PortEncrypted::OpenWithKey()
{
    QFETCH(bool, bEncrypted);
    QFETCH(QString, strKey);
    QFETCH(bool, bOpens);
    CCallbackLog log;
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    log.Register(nPort);
    if (!strKey.isEmpty()) {
        const lumivue::KeyBlock block = Block(strKey.toUtf8().constData());
        QVERIFY(Kestra_SetSecretKey(nPort, 1, reinterpret_cast<const char *>(block.data()), 128));
    }
    const QString strPath = bEncrypted ? m_strEncrypted : m_strClear;
    // The cast gives QCOMPARE the same type on both sides.
    QCOMPARE(bool(Kestra_OpenFile(nPort, strPath.toUtf8().constData())), bOpens);
    if (bOpens) {
        QVERIFY(Kestra_OneByOne(nPort));
        ENGINE_WAIT_COMPARE(log.LastDisplayed(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(log.IndexReady(), 10000);
        // With 10 frames to a group, 17 lies inside the group that starts at 10, so showing it
        // takes decrypted frames from the middle of the file, not just the first picture.
        QVERIFY(Kestra_SetCurrentFrameNum(nPort, 17));
        ENGINE_WAIT_COMPARE(log.LastDisplayed(), 17);
    } else {
        QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_KEY));
    }
    QVERIFY(ports.Free(nPort));
}

void tst_PortEncrypted::KeyAppliesToOneOpen()
{
    int nPort = -1;
    CPortGuard ports;
    QVERIFY(ports.Take(&nPort));
    const lumivue::KeyBlock block = Block("opensesame");
    QVERIFY(Kestra_SetSecretKey(nPort, 1, reinterpret_cast<const char *>(block.data()), 128));
    // The call with 2 is refused and must leave the key set just before in place, since the open
    // below still needs it.
    QVERIFY(!Kestra_SetSecretKey(nPort, 2, reinterpret_cast<const char *>(block.data()), 128));
    QVERIFY(Kestra_OpenFile(nPort, m_strEncrypted.toUtf8().constData()));
    QVERIFY(Kestra_CloseFile(nPort));
    // Same port and same file, but no new key: the first open used the key up, and closing does
    // not bring it back.
    QVERIFY(!Kestra_OpenFile(nPort, m_strEncrypted.toUtf8().constData()));
    QCOMPARE(Kestra_GetLastError(nPort), unsigned(KESTRA_ERR_KEY));
    QVERIFY(ports.Free(nPort));
}

QTEST_GUILESS_MAIN(tst_PortEncrypted)
#include "tst_portencrypted.moc"
