// The network stream client against a loopback HTTP peer started here: header then TS data,
// the end and the loss of a stream, refused protocols, dead and silent peers, refused
// credentials, and URLs whose credentials never reach a log line.
#include "Netrova.h"
#include "engine/common/RecorderHeader.h"
#include "tests/engine/NetClientGuard.h"
#include "tests/engine/StreamTestPeer.h"
#include "tests/support/MediaFixture.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>

using enginetest::CClientGuard;

namespace {

// What one client handed over, from its receive thread.
struct Received
{
    QMutex mutex;
    QList<int> lstTypes;
    QByteArray baHeader;
    qint64 nTsBytes = 0;
    int nBadTs = 0;            // data packets that are not whole TS packets
    std::atomic<int> nMsg{0};
    std::atomic<int> nMsgType{0};
    std::atomic<int> nMsgCause{0};

    static void OnData(int, int nType, char *pBuf, int nLen, void *pUser)
    {
        auto *p = static_cast<Received *>(pUser);
        QMutexLocker lock(&p->mutex);
        p->lstTypes.append(nType);
        if (nType == NETROVA_DATA_HEADER) {
            p->baHeader = QByteArray(pBuf, nLen);
            return;
        }
        p->nTsBytes += nLen;
        if (nLen % 188 != 0 || static_cast<unsigned char>(pBuf[0]) != 0x47)
            ++p->nBadTs;
    }
    static void OnMsg(int, int nType, const char *, int nCause, void *pUser)
    {
        auto *p = static_cast<Received *>(pUser);
        p->nMsgType = nType;
        p->nMsgCause = nCause;
        ++p->nMsg;
    }
    QList<int> Types()
    {
        QMutexLocker lock(&mutex);
        return QList<int>(lstTypes.cbegin(), lstTypes.cend());   // unshared: the receive thread goes on appending
    }
};

QMutex g_logMutex;
QStringList g_lstLog;

QStringList LogLines(const QString &strPart)
{
    QMutexLocker lock(&g_logMutex);
    return g_lstLog.filter(strPart);
}

// A recorder whose sound clock steps back: the audio PES numbered in lstRepeat (counted from 0)
// carry the presentation time of the audio PES before them.
int RepeatAudioTimes(std::vector<uint8_t> *pvecTs, const QList<int> &lstRepeat)
{
    int nPes = 0, nPatched = 0;
    uint8_t aPrev[5] = {};
    for (size_t n = 0; n + 188 <= pvecTs->size(); n += 188) {
        uint8_t *p = pvecTs->data() + n;
        if (p[0] != 0x47 || !(p[1] & 0x40) || !(p[3] & 0x10))
            continue;
        const size_t nPayload = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
        if (nPayload + 14 > 188)
            continue;
        uint8_t *pPes = p + nPayload;
        if (pPes[0] != 0 || pPes[1] != 0 || pPes[2] != 1 || (pPes[3] & 0xE0) != 0xC0 || !(pPes[7] & 0x80))
            continue;
        if (lstRepeat.contains(nPes) && nPes > 0) {
            std::memcpy(pPes + 9, aPrev, sizeof aPrev);
            ++nPatched;
        }
        std::memcpy(aPrev, pPes + 9, sizeof aPrev);
        ++nPes;
    }
    return nPatched;
}

void OnLog(const char *szLine, void *)
{
    QMutexLocker lock(&g_logMutex);
    g_lstLog.append(QString::fromUtf8(szLine));
}

} // namespace

class tst_NetClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void createAndModeArguments();
    void httpStreamGivesHeaderThenTs();
    void peerEndingOrLosingTheStreamIsReported_data();
    void peerEndingOrLosingTheStreamIsReported();
    void refusedProtocols_data();
    void refusedProtocols();
    void failedOpens_data();
    void failedOpens();
    void closeReturnsWhilePeerHoldsTheConnection();
    void silentPeerIsLostWithinTheTimeout();
    void credentialsNeverLogged();
    void refusedPacketsAreToldOnceAndCounted();

private:
    QTemporaryDir m_dir;
    std::vector<uint8_t> m_vecTs;
};

void tst_NetClient::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec spec;
    spec.strContainer = "ts";
    spec.nFrames = 50;
    const std::string strPath = m_dir.filePath("live.ts").toStdString();
    std::string strErr;
    QVERIFY2(fixture::MakeVideo(strPath, spec, &strErr), strErr.c_str());
    m_vecTs = streamtest::ReadAll(strPath);
    QVERIFY(!m_vecTs.empty());
    NETROVA_SetLogCallBack(OnLog, nullptr);
}

void tst_NetClient::init()
{
    QMutexLocker lock(&g_logMutex);
    g_lstLog.clear();
}

void tst_NetClient::cleanupTestCase()
{
    NETROVA_SetLogCallBack(nullptr, nullptr);
}

void tst_NetClient::createAndModeArguments()
{
    QCOMPARE(NETROVA_Create(nullptr, 0), -1);
    QCOMPARE(NETROVA_Create("", 0), -1);
    QCOMPARE(NETROVA_Create(std::string(5000, 'a').c_str(), 0), -1);
    const int nId = NETROVA_Create("rtsp://127.0.0.1/x", 0);
    CClientGuard client(nId);
    QVERIFY(nId >= 0);
    QCOMPARE(NETROVA_SetTransmitMode(nId, 3, 0), -1);
    QCOMPARE(NETROVA_SetTransmitMode(nId, -1, 0), -1);
    QCOMPARE(NETROVA_SetTransmitMode(nId, NETROVA_TRANS_HTTP, 70000), -1);
    QCOMPARE(NETROVA_SetTransmitMode(nId, NETROVA_TRANS_HTTP, 80), 0);
    QCOMPARE(NETROVA_SetTimeout(nId, 10), -1);
    QCOMPARE(client.Destroy(), 0);
    QCOMPARE(NETROVA_Destroy(nId), -1);
    QCOMPARE(NETROVA_Close(-1), -1);
    QCOMPARE(NETROVA_Destroy(-1), -1);
}

void tst_NetClient::httpStreamGivesHeaderThenTs()
{
    streamtest::CStreamPeer peer(streamtest::CStreamPeer::Mode::ServeAll, m_vecTs);
    QVERIFY(peer.Start());
    Received rx;
    const int nId = NETROVA_Create(peer.Url().c_str(), 0);
    CClientGuard client(nId);   // goes before rx, which it calls back into
    QVERIFY(nId >= 0);
    QCOMPARE(NETROVA_SetTransmitMode(nId, NETROVA_TRANS_TCP, 0), 0);
    QCOMPARE(NETROVA_SetMsgCallBack(nId, &Received::OnMsg, &rx), 0);
    QCOMPARE(NETROVA_Open(nId, &Received::OnData, &rx), NETROVA_NOERROR);
    QTRY_COMPARE_WITH_TIMEOUT(rx.nMsg.load(), 1, 20000);
    QCOMPARE(rx.nMsgType.load(), NETROVA_MSG_STREAM_END);
    QCOMPARE(NETROVA_Close(nId), 0);

    const QList<int> lstTypes = rx.Types();
    QVERIFY(lstTypes.size() > 2);
    QCOMPARE(lstTypes.first(), NETROVA_DATA_HEADER);
    QCOMPARE(lstTypes.count(NETROVA_DATA_HEADER), 1);
    QVERIFY(lstTypes.count(NETROVA_DATA_VIDEO) >= 40);
    QCOMPARE(rx.nBadTs, 0);
    lumivue::RecorderHeader hdr;
    QVERIFY(lumivue::ParseRecorderHeader(reinterpret_cast<const uint8_t *>(rx.baHeader.constData()),
                                         size_t(rx.baHeader.size()), &hdr));
    QCOMPARE(int(hdr.nSystemFormat), int(lumivue::RecSystemTs));
    QCOMPARE(int(hdr.nVideoFormat), int(lumivue::RecVideoH264));
    QCOMPARE(client.Destroy(), 0);
}

void tst_NetClient::peerEndingOrLosingTheStreamIsReported_data()
{
    QTest::addColumn<int>("nMode");
    QTest::newRow("peer sends all, then closes") << int(streamtest::CStreamPeer::Mode::ServeAll);
    QTest::newRow("peer closes mid-stream") << int(streamtest::CStreamPeer::Mode::ServeHalf);
}

void tst_NetClient::peerEndingOrLosingTheStreamIsReported()
{
    QFETCH(int, nMode);
    streamtest::CStreamPeer peer(streamtest::CStreamPeer::Mode(nMode), m_vecTs);
    QVERIFY(peer.Start());
    Received rx;
    const int nId = NETROVA_Create(peer.Url().c_str(), 0);
    CClientGuard client(nId);
    NETROVA_SetMsgCallBack(nId, &Received::OnMsg, &rx);
    QCOMPARE(NETROVA_Open(nId, &Received::OnData, &rx), NETROVA_NOERROR);
    QTRY_COMPARE_WITH_TIMEOUT(rx.nMsg.load(), 1, 20000);
    QVERIFY(rx.nMsgType.load() == NETROVA_MSG_STREAM_END || rx.nMsgType.load() == NETROVA_MSG_STREAM_LOST);
    QCOMPARE(client.Destroy(), 0);
    QCOMPARE(rx.nMsg.load(), 1);   // one report per stream, none from the close
}

void tst_NetClient::refusedProtocols_data()
{
    QTest::addColumn<QString>("strUrl");
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("bare path") << "/etc/passwd";
    QTest::newRow("pipe") << "pipe:0";
    QTest::newRow("concat") << "concat:/etc/passwd|/etc/hosts";
    QTest::newRow("subfile") << "subfile,,start,0,end,0,,:/etc/passwd";
    QTest::newRow("data") << "data:video/mp2t;base64,AAAA";
    QTest::newRow("ftp") << "ftp://127.0.0.1/x.ts";
    QTest::newRow("unknown scheme") << "mystery://host/x";
    // Options that would make the client listen for others, or change the protocol or transport.
    QTest::newRow("tcp listen=1") << "tcp://127.0.0.1:18554?listen=1";
    QTest::newRow("tcp listen") << "tcp://127.0.0.1:18554?timeout=1&listen";
    QTest::newRow("tcp LISTEN=2") << "tcp://0.0.0.0:18554?LISTEN=2";
    QTest::newRow("udp listen_timeout") << "udp://127.0.0.1:18554?listen_timeout=1";
    QTest::newRow("rtp fec") << "rtp://127.0.0.1:18554?fec=prompeg=l=5:d=5";
    QTest::newRow("rtsp over https") << "rtsp://127.0.0.1:18554/live?https";
    QTest::newRow("rtsp multicast") << "rtsp://127.0.0.1:18554/live?multicast";
    QTest::newRow("rtsp transport") << "rtsp://127.0.0.1:18554/live?udp";
    QTest::newRow("udp file option") << "udp://127.0.0.1:18554?cert_file=/etc/passwd";
}

void tst_NetClient::refusedProtocols()
{
    QFETCH(QString, strUrl);
    Received rx;
    const int nId = NETROVA_Create(strUrl.toUtf8().constData(), 0);
    CClientGuard client(nId);
    QVERIFY(nId >= 0);
    QCOMPARE(NETROVA_Open(nId, &Received::OnData, &rx), NETROVA_ERR_PROTOCOL);
    QVERIFY(rx.Types().isEmpty());
    QCOMPARE(client.Destroy(), 0);
}

void tst_NetClient::failedOpens_data()
{
    QTest::addColumn<int>("nPeer");   // -1 a dead port, else a peer mode
    QTest::addColumn<int>("nResult");
    QTest::newRow("nothing listens") << -1 << NETROVA_ERR_CONNECT;
    QTest::newRow("peer never answers") << int(streamtest::CStreamPeer::Mode::Silent) << NETROVA_ERR_TIMEOUT;
    QTest::newRow("peer refuses the credentials") << int(streamtest::CStreamPeer::Mode::Unauthorized) << NETROVA_ERR_AUTH;
}

void tst_NetClient::failedOpens()
{
    QFETCH(int, nPeer);
    QFETCH(int, nResult);
    std::unique_ptr<streamtest::CStreamPeer> pPeer;
    std::string strUrl;
    if (nPeer < 0) {
        strUrl = "http://127.0.0.1:" + std::to_string(streamtest::CStreamPeer::DeadPort()) + "/live.ts";
    } else {
        pPeer = std::make_unique<streamtest::CStreamPeer>(streamtest::CStreamPeer::Mode(nPeer), m_vecTs);
        QVERIFY(pPeer->Start());
        strUrl = pPeer->Url();
    }
    Received rx;
    const int nId = NETROVA_Create(strUrl.c_str(), 0);
    CClientGuard client(nId);
    QCOMPARE(NETROVA_SetTimeout(nId, 1500), 0);
    NETROVA_SetMsgCallBack(nId, &Received::OnMsg, &rx);
    QCOMPARE(NETROVA_Open(nId, &Received::OnData, &rx), nResult);
    QVERIFY(rx.Types().isEmpty());
    QCOMPARE(rx.nMsg.load(), 0);
    QCOMPARE(NETROVA_Close(nId), 0);
    QCOMPARE(client.Destroy(), 0);
}

void tst_NetClient::closeReturnsWhilePeerHoldsTheConnection()
{
    streamtest::CStreamPeer peer(streamtest::CStreamPeer::Mode::ServeHold, m_vecTs);
    QVERIFY(peer.Start());
    Received rx;
    const int nId = NETROVA_Create(peer.Url().c_str(), 0);
    CClientGuard client(nId);
    NETROVA_SetTimeout(nId, 60000);   // the close must not wait for the time-out either
    NETROVA_SetMsgCallBack(nId, &Received::OnMsg, &rx);
    QCOMPARE(NETROVA_Open(nId, &Received::OnData, &rx), NETROVA_NOERROR);
    QTRY_VERIFY_WITH_TIMEOUT(rx.Types().count(NETROVA_DATA_VIDEO) >= 40, 20000);
    QCOMPARE(NETROVA_Close(nId), 0);
    const int nAfterClose = rx.Types().size();
    QCOMPARE(client.Destroy(), 0);
    QCOMPARE(rx.Types().size(), nAfterClose);
    QCOMPARE(rx.nMsg.load(), 0);   // our own close is no loss
}

// A peer that sent its data and then says nothing while holding the connection: a loss (never a
// normal end), told once, the time-out after the last packet.
void tst_NetClient::silentPeerIsLostWithinTheTimeout()
{
    streamtest::CStreamPeer peer(streamtest::CStreamPeer::Mode::ServeHold, m_vecTs);
    QVERIFY(peer.Start());
    Received rx;
    constexpr int kTimeoutMs = 1500;
    const int nId = NETROVA_Create(peer.Url().c_str(), 0);
    CClientGuard client(nId);
    QCOMPARE(NETROVA_SetTimeout(nId, kTimeoutMs), 0);
    NETROVA_SetMsgCallBack(nId, &Received::OnMsg, &rx);
    QElapsedTimer clock;
    clock.start();
    qint64 nLastDataMs = -1;
    int nTypes = 0;
    QCOMPARE(NETROVA_Open(nId, &Received::OnData, &rx), NETROVA_NOERROR);
    // The last packet's arrival, seen from here: the count of packets stops rising.
    QVERIFY(testwait::For([&] {
        const int n = rx.Types().size();
        if (n != nTypes) {
            nTypes = n;
            nLastDataMs = clock.elapsed();
        }
        return rx.nMsg.load() > 0;
    }, 15000));
    const qint64 nReportMs = clock.elapsed();
    QCOMPARE(rx.nMsgType.load(), int(NETROVA_MSG_STREAM_LOST));
    QCOMPARE(rx.nMsgCause.load(), NETROVA_ERR_TIMEOUT);
    QVERIFY(nLastDataMs >= 0);
    // Within the time-out and half a second of the last packet (one more second of headroom
    // for a loaded machine, grown with the time factor, still tells it from twice the time-out).
    QVERIFY2(nReportMs - nLastDataMs <= kTimeoutMs + testwait::Ms(500 + 1000), qPrintable(QString::number(nReportMs - nLastDataMs)));
    QCOMPARE(client.Destroy(), 0);
    QCOMPARE(rx.nMsg.load(), 1);
}

void tst_NetClient::credentialsNeverLogged()
{
    const std::string strUrl = "http://admin:s3cretPw@127.0.0.1:" + std::to_string(streamtest::CStreamPeer::DeadPort()) +
                               "/live.ts?user=admin&password=p4ssWord&ch=1";
    Received rx;
    const int nId = NETROVA_Create(strUrl.c_str(), 0);
    CClientGuard client(nId);
    QCOMPARE(NETROVA_Open(nId, &Received::OnData, &rx), NETROVA_ERR_CONNECT);
    client.Destroy();
    const int nRefused = NETROVA_Create("file://admin:s3cretPw@localhost/etc/passwd", 0);
    CClientGuard refused(nRefused);
    QCOMPARE(NETROVA_Open(nRefused, &Received::OnData, &rx), NETROVA_ERR_PROTOCOL);
    refused.Destroy();
    // Mistyped (one slash: not a URL we open) and with the password in path parameters.
    for (const char *szUrl : {"rtsp:/admin:s3cretPw@127.0.0.1/live", "rtsp://127.0.0.1:1/live;password=p4ssWord?https"}) {
        const int nMistyped = NETROVA_Create(szUrl, 0);
        CClientGuard mistyped(nMistyped);
        QCOMPARE(NETROVA_Open(nMistyped, &Received::OnData, &rx), NETROVA_ERR_PROTOCOL);
        mistyped.Destroy();
    }

    QMutexLocker lock(&g_logMutex);
    QCOMPARE(g_lstLog.size(), 4);
    for (const QString &strLine : std::as_const(g_lstLog)) {
        QVERIFY2(!strLine.contains("s3cretPw") && !strLine.contains("p4ssWord"), qPrintable(strLine));
        QVERIFY2(strLine.contains("***"), qPrintable(strLine));
    }
    QVERIFY(g_lstLog.first().contains("127.0.0.1"));
    QVERIFY(g_lstLog.first().contains("ch=1"));
}

// A packet the MPEG-TS muxer refuses (its time steps back) is dropped alone: told once with the
// kind of packet, then only counted, and the total told when the stream ends; everything else
// goes on.
void tst_NetClient::refusedPacketsAreToldOnceAndCounted()
{
    fixture::VideoSpec spec;
    spec.strContainer = "ts";
    spec.nFrames = 50;
    spec.strAudio = "mp2";
    const std::string strPath = m_dir.filePath("steps-back.ts").toStdString();
    std::string strErr;
    QVERIFY2(fixture::MakeVideo(strPath, spec, &strErr), strErr.c_str());
    std::vector<uint8_t> vecTs = streamtest::ReadAll(strPath);
    QCOMPARE(RepeatAudioTimes(&vecTs, {10, 20}), 2);
    streamtest::CStreamPeer peer(streamtest::CStreamPeer::Mode::ServeAll, vecTs);
    QVERIFY(peer.Start());
    Received rx;
    const int nId = NETROVA_Create(peer.Url().c_str(), 0);
    CClientGuard client(nId);
    QVERIFY(nId >= 0);
    QCOMPARE(NETROVA_SetMsgCallBack(nId, &Received::OnMsg, &rx), 0);
    QCOMPARE(NETROVA_Open(nId, &Received::OnData, &rx), NETROVA_NOERROR);
    QTRY_COMPARE_WITH_TIMEOUT(rx.nMsg.load(), 1, 20000);
    QCOMPARE(rx.nMsgType.load(), NETROVA_MSG_STREAM_END);
    QCOMPARE(client.Destroy(), 0);

    const QStringList lstRefused = LogLines(QStringLiteral("refused a"));
    QVERIFY2(lstRefused.size() == 1, qPrintable(LogLines(QString()).join('\n')));
    QVERIFY2(lstRefused.first().contains(QLatin1String("refused an audio packet")), qPrintable(lstRefused.first()));
    const QStringList lstTotal = LogLines(QStringLiteral("refused by the MPEG-TS muxer in all"));
    QVERIFY2(lstTotal.size() == 1, qPrintable(LogLines(QString()).join('\n')));
    static const QRegularExpression s_reTotal(QStringLiteral(": (\\d+) audio packets refused"));
    const QRegularExpressionMatch m = s_reTotal.match(lstTotal.first());
    QVERIFY2(m.hasMatch() && m.captured(1).toInt() >= 2, qPrintable(lstTotal.first()));
    const QList<int> lstTypes = rx.Types();
    QVERIFY(lstTypes.count(NETROVA_DATA_VIDEO) >= 40);
    QVERIFY(lstTypes.count(NETROVA_DATA_AUDIO) >= 20);
    QCOMPARE(rx.nBadTs, 0);
}

QTEST_GUILESS_MAIN(tst_NetClient)
#include "tst_netclient.moc"
