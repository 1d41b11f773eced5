// The play window over the real engine: port life, opening (media types, bad files, keys), the
// state machine, play, pause, steps both ways, reverse, seeks by frame and time, speed and its
// texts, file end (also queued ends that belong to an earlier file) and A-B repeat.
#include "tests/playback/PlayWndTestUtil.h"

#include "engine/tools/EncryptRemux.h"
#include "ui/CLanguageParser.h"
#include "ui/NonModalMessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>

using namespace playwndtest;

class tst_PlayWnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void OpenPlayPauseStopClose();
    void FailedPauseIsNotPaused();
    void OpenByMediaType_data();
    void OpenByMediaType();
    void BadFileLeavesWindowUsable_data();
    void BadFileLeavesWindowUsable();
    void NoFreePort();
    void StopAndCloseResetAfterTheEngine();
    void FailedClose_data();
    void FailedClose();
    void KeyHandOver_data();
    void KeyHandOver();
    void StepsAndSeeks();
    void ReversePlay();
    void SpeedSteps();
    void SpeedWhilePaused();
    void FileEnd();
    void ResumeOnLastFrame_data();
    void ResumeOnLastFrame();
    void StaleQueuedNotices();
    void RepeatPoints();
    void RepeatCheck_data();
    void RepeatCheck();
    void RepeatLoops();
    void SpeedTextIsNoFormat();

private:
    QTemporaryDir m_dir;
    QString m_strClip;    // 75 frames, 320x240
    QString m_strShort;   // 15 frames
    QString m_strEncrypted16;
    QString m_strEncryptedCjk;
    static constexpr const char *kKey16 = "Abcdefghijklmnop";
};

void tst_PlayWnd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_strClip = MakeFixture(m_dir, "clip.mp4", Spec(75));
    QVERIFY(!m_strClip.isEmpty());
    m_strShort = MakeFixture(m_dir, "short.mp4", Spec(15, 320, 240, 5));
    QVERIFY(!m_strShort.isEmpty());
    struct { const char *szKey; QString *pstrOut; const char *szName; } aEnc[] = {
        {kKey16, &m_strEncrypted16, "enc16.mp4"},
        {"监控录像", &m_strEncryptedCjk, "enccjk.mp4"},
    };
    for (auto &e : aEnc) {
        lumivue::KeyBlock block{};
        QCOMPARE(lumivue::KeyBlockFromText(e.szKey, &block, nullptr), lumivue::EncryptStatus::Ok);
        *e.pstrOut = m_dir.filePath(e.szName);
        std::string strErr;
        QVERIFY2(lumivue::EncryptRecording(QFile::encodeName(m_strClip).toStdString(),
                                           QFile::encodeName(*e.pstrOut).toStdString(), block, &strErr) ==
                     lumivue::EncryptStatus::Ok,
                 strErr.c_str());
    }
}

void tst_PlayWnd::cleanupTestCase()
{
    CLanguageParser::DestroyInstance();
}

void tst_PlayWnd::OpenPlayPauseStopClose()
{
    auto pWnd = MakeWnd();
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_IDLE));
    QCOMPARE(pWnd->GetPort(), -1);          // no port before the first open
    QVERIFY(!pWnd->PlayNotSync(false));     // nothing to play
    QVERIFY(pWnd->Stop());                  // idle: nothing to do
    OpenInfo info;
    info.MediaType = MEDIA_TYPE_FILE;
    info.FilePath = QDir::fromNativeSeparators(m_strClip);
    QVERIFY(pWnd->Open(&info));
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_OPENED));
    QCOMPARE(pWnd->GetSourceType(), int(SOURCE_TYPE_FILE));
    QCOMPARE(pWnd->GetFilePath(), QDir::toNativeSeparators(m_strClip));
    QVERIFY(pWnd->GetPort() >= 0);
    QVERIFY(!pWnd->Pause());                // only while playing

    QVERIFY(pWnd->PlayNotSync(false));
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING));
    QVERIFY(!pWnd->PlayNotSync(false));     // already playing
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pWnd) >= 3, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->IsFileRefCreated(), 10000);
    QCOMPARE(pWnd->GetFileTotalFrames(), 75);
    QCOMPARE(pWnd->GetFileTime(), 3);

    QVERIFY(pWnd->Pause());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PAUSED));
    const int nPausedAt = pWnd->GetCurrentFrameNum();
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pWnd), nPausedAt, 15000);

    QVERIFY(pWnd->Stop());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_STOPPED));
    QVERIFY(pWnd->IsFileRefCreated());      // Stop keeps the index flag
    QCOMPARE(pWnd->GetCurrentFrameNum(), 0);   // neither playing nor paused
    // The paused picture stays until Stop's black picture arrives, which may be after Stop returned:
    // the picture of the play below must not be taken for the one left from before the stop.
    QTRY_VERIFY_WITH_TIMEOUT(!pWnd->GetDisplayWnd()->LastImage().isNull() && ShownIndex(*pWnd) < 0, 10000);
    QVERIFY(pWnd->Stop());
    QVERIFY(pWnd->PlayNotSync(false));      // a stopped file plays again from its start
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pWnd) >= 0, 15000);

    QVERIFY(pWnd->Close());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_IDLE));
    QCOMPARE(pWnd->GetSourceType(), int(SOURCE_TYPE_NONE));
    QVERIFY(pWnd->GetFilePath().isEmpty());
    QVERIFY(!pWnd->IsFileRefCreated());
    QVERIFY(pWnd->GetPort() >= 0);          // a fresh port is held at once
    QVERIFY(pWnd->GetDisplayWnd()->LastImage().isNull());
}

void tst_PlayWnd::FailedPauseIsNotPaused()
{
    auto pWnd = MakeWnd();
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
    QVERIFY(pWnd->PlayNotSync(false));
    // The library's port is stopped behind the window's back: it refuses the pause.
    QVERIFY(Kestra_Stop(pWnd->GetPort()));
    QVERIFY(!pWnd->Pause());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING));
    QVERIFY(pWnd->PlayNotSync(true));
    QVERIFY(pWnd->Pause());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PAUSED));
}

void tst_PlayWnd::OpenByMediaType_data()
{
    QTest::addColumn<int>("nMediaType");
    QTest::addColumn<QString>("strPath");   // "clip": the fixture
    QTest::addColumn<int>("nSourceType");
    QTest::newRow("file") << int(MEDIA_TYPE_FILE) << "clip" << int(SOURCE_TYPE_FILE);
    QTest::newRow("unknown, a file path") << int(MEDIA_TYPE_UNKNOWN) << "clip" << int(SOURCE_TYPE_FILE);
    // A stream connects on a worker; nothing listens there, so the window ends idle.
    QTest::newRow("unknown, rtsp in capitals") << int(MEDIA_TYPE_UNKNOWN) << "RTSP://127.0.0.1:1/live" << int(SOURCE_TYPE_STREAM);
    QTest::newRow("stream") << int(MEDIA_TYPE_STREAM) << "rtsp://127.0.0.1:1/live" << int(SOURCE_TYPE_STREAM);
}

void tst_PlayWnd::OpenByMediaType()
{
    QFETCH(int, nMediaType);
    QFETCH(QString, strPath);
    QFETCH(int, nSourceType);
    auto pWnd = MakeWnd();
    OpenInfo info;
    info.MediaType = nMediaType;
    info.FilePath = strPath == "clip" ? m_strClip : strPath;
    QVERIFY(pWnd->Open(&info));
    QCOMPARE(pWnd->GetSourceType(), nSourceType);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_OPENED));
    if (nSourceType == SOURCE_TYPE_STREAM) {
        QVERIFY(pWnd->IsNetConnecting());
        QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetPlayState(), int(PLAY_STATE_IDLE), 15000);
        QCOMPARE(pWnd->GetSourceType(), int(SOURCE_TYPE_NONE));
    }
    QVERIFY(!pWnd->Open(nullptr));
}

void tst_PlayWnd::BadFileLeavesWindowUsable_data()
{
    QTest::addColumn<QString>("strKind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("not media") << "garbage";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("empty") << "empty";
}

void tst_PlayWnd::BadFileLeavesWindowUsable()
{
    QFETCH(QString, strKind);
    const QString strBad = m_dir.filePath("bad_" + strKind + ".mp4");
    if (strKind == "garbage") {
        QFile f(strBad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
    } else if (strKind == "truncated") {
        QVERIFY(fixture::Truncate(QFile::encodeName(m_strClip).toStdString(), QFile::encodeName(strBad).toStdString(), 0.02));
    } else if (strKind == "empty") {
        QFile f(strBad);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    auto pWnd = MakeWnd();
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
    QVERIFY(pWnd->PlayNotSync(false));
    OpenInfo info;
    info.MediaType = MEDIA_TYPE_FILE;
    info.FilePath = strBad;
    QVERIFY(!pWnd->Open(&info));
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_IDLE));
    QVERIFY(!pWnd->PlayNotSync(false));
    QVERIFY(!pWnd->Pause());
    QCOMPARE(pWnd->CapturePic(1, m_dir.filePath("shots")), 0);
    // The same window opens and plays the next file.
    info.FilePath = m_strClip;
    QVERIFY(pWnd->Open(&info));
    QVERIFY(pWnd->PlayNotSync(false));
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pWnd) >= 1, 15000);
}

void tst_PlayWnd::NoFreePort()
{
    QList<int> lstTaken;
    int nPort = -1;
    while (Kestra_GetPort(&nPort) == 1)
        lstTaken.append(nPort);
    auto pWnd = MakeWnd();
    const bool bOpened = pWnd->OpenFile(m_strClip, QString());
    const QStringList lstMsgs = NonModalMessageBox::GetInstance()->Messages();
    for (int n : lstTaken)
        Kestra_FreePort(n);
    QVERIFY(!bOpened);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_IDLE));
    QVERIFY(!lstMsgs.isEmpty());
    QCOMPARE(lstMsgs.last(), QString("Get port fail!"));
    NonModalMessageBox::GetInstance()->hide();
    // Once ports are free again, the next open takes one.
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
}

// The values a callback writes (the frame size, "index built") are reset only once the engine's
// Stop or Close has returned, so none is written back afterwards or carried to the next file.
void tst_PlayWnd::StopAndCloseResetAfterTheEngine()
{
    auto pWnd = MakeWnd();
    for (int nCycle = 0; nCycle < 12; ++nCycle) {
        QVERIFY(pWnd->OpenFile(m_strClip, QString()));
        QVERIFY(pWnd->PlayNotSync(false));
        QTRY_VERIFY_WITH_TIMEOUT(pWnd->GetFrameSize() == QSize(320, 240), 15000);
        if (nCycle % 2 == 0) {
            QVERIFY(pWnd->Stop());
            QCOMPARE(pWnd->GetFrameSize(), QSize(0, 0));
        }
        QVERIFY(pWnd->Close());
        QCOMPARE(pWnd->GetFrameSize(), QSize(0, 0));
        QVERIFY(!pWnd->IsFileRefCreated());
        QCoreApplication::processEvents();
        QCOMPARE(pWnd->GetFrameSize(), QSize(0, 0));
        QVERIFY(!pWnd->IsFileRefCreated());
    }
}

// The engine refuses the close (its port was freed behind the window's back, so Kestra_Stop,
// Kestra_CloseFile and Kestra_FreePort all fail): the window gives the port up and is stopped,
// without a port, file or index, never half open; the next open takes a fresh port and plays.
void tst_PlayWnd::FailedClose_data()
{
    QTest::addColumn<int>("nState");
    QTest::newRow("opened") << int(PLAY_STATE_OPENED);
    QTest::newRow("playing") << int(PLAY_STATE_PLAYING);
    QTest::newRow("paused") << int(PLAY_STATE_PAUSED);
    QTest::newRow("stopped") << int(PLAY_STATE_STOPPED);
}

void tst_PlayWnd::FailedClose()
{
    QFETCH(int, nState);
    auto pWnd = MakeWnd();
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
    if (nState != PLAY_STATE_OPENED) {
        QVERIFY(pWnd->PlayNotSync(false));
        QTRY_VERIFY_WITH_TIMEOUT(pWnd->GetFrameSize() == QSize(320, 240), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(pWnd->IsFileRefCreated(), 15000);
    }
    if (nState == PLAY_STATE_PAUSED)
        QVERIFY(pWnd->Pause());
    if (nState == PLAY_STATE_STOPPED)
        QVERIFY(pWnd->Stop());
    QCOMPARE(pWnd->GetPlayState(), nState);

    const int nPort = pWnd->GetPort();
    QVERIFY(Kestra_FreePort(nPort));
    QVERIFY(!pWnd->Close());
    QCOMPARE(pWnd->GetPort(), -1);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_STOPPED));
    QCOMPARE(pWnd->GetSourceType(), int(SOURCE_TYPE_NONE));
    QVERIFY(pWnd->GetFilePath().isEmpty());
    QVERIFY(!pWnd->IsFileRefCreated());
    QCOMPARE(pWnd->GetFrameSize(), QSize(0, 0));
    QCoreApplication::processEvents();
    QVERIFY(!pWnd->IsFileRefCreated());
    QCOMPARE(pWnd->GetFrameSize(), QSize(0, 0));

    // Without a port nothing plays, stops or closes again, and nothing is asked of the engine.
    QVERIFY(!pWnd->PlayNotSync(false));
    QVERIFY(pWnd->Stop());
    QVERIFY(!pWnd->Close());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_STOPPED));

    OpenInfo info;
    info.MediaType = MEDIA_TYPE_FILE;
    info.FilePath = m_strShort;
    QVERIFY(pWnd->Open(&info));
    QVERIFY(pWnd->GetPort() >= 0);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_OPENED));
    QCOMPARE(pWnd->GetSourceType(), int(SOURCE_TYPE_FILE));
    QVERIFY(pWnd->PlayNotSync(false));
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pWnd) >= 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->IsFileRefCreated(), 15000);
    QCOMPARE(pWnd->GetFileTotalFrames(), 15);
    QVERIFY(pWnd->Close());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_IDLE));
}

void tst_PlayWnd::KeyHandOver_data()
{
    QTest::addColumn<QString>("strFile");   // "16" or "cjk"
    QTest::addColumn<QString>("strKey");
    QTest::addColumn<bool>("bOpens");
    QTest::newRow("16 characters, right") << "16" << QString(kKey16) << true;
    QTest::newRow("16 characters, one wrong") << "16" << QString("Abcdefghijklmnoq") << false;
    QTest::newRow("17 characters, not handed over") << "16" << QString(kKey16) + "q" << false;
    QTest::newRow("no key") << "16" << QString() << false;
    QTest::newRow("GB18030 bytes, right") << "cjk" << QString("监控录像") << true;
    QTest::newRow("GB18030, a prefix of the key") << "cjk" << QString("监控录") << false;
}

void tst_PlayWnd::KeyHandOver()
{
    QFETCH(QString, strFile);
    QFETCH(QString, strKey);
    QFETCH(bool, bOpens);
    auto pWnd = MakeWnd();
    OpenInfo info;
    info.MediaType = MEDIA_TYPE_FILE;
    info.FilePath = strFile == "16" ? m_strEncrypted16 : m_strEncryptedCjk;
    info.IsEncrypt = true;
    info.DecryptKey = strKey;
    QCOMPARE(pWnd->Open(&info), bOpens);
    if (!bOpens) {
        QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_IDLE));
        // A wrong key leaves the window usable: the clear file opens in it.
        QVERIFY(pWnd->OpenFile(m_strClip, QString()));
        return;
    }
    QCOMPARE(pWnd->GetSecretKey(), strKey);
    QVERIFY(pWnd->PlayNotSync(false));
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pWnd) >= 2, 15000);   // decrypted pictures, not garbage
    QVERIFY(pWnd->Close());
    QVERIFY(pWnd->GetSecretKey().isEmpty());
}

void tst_PlayWnd::StepsAndSeeks()
{
    auto pWnd = MakeWnd();
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
    QVERIFY(pWnd->FrameForward());          // from opened: paused on the first frame
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PAUSED));
    QCOMPARE(pWnd->GetCurrentFrameNum(), 0);
    // The library knows the display label from the open: a window that never played shows its steps.
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pWnd), 0, 15000);
    QVERIFY(pWnd->FrameForward());
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pWnd), 1, 15000);
    QVERIFY(pWnd->SetFramePos(30));
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pWnd), 30, 15000);
    QCOMPARE(pWnd->GetCurrentFrameNum(), 30);
    QVERIFY(pWnd->FrameForward());
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pWnd), 31, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->IsFileRefCreated(), 10000);
    QVERIFY(pWnd->FrameBackward());
    QVERIFY(pWnd->FrameBackward());
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pWnd), 29, 15000);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PAUSED));
    QVERIFY(pWnd->SetTimePos(2));           // 25 fps
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pWnd), 50, 15000);
    QCOMPARE(pWnd->GetPlayedTime(), 2);
    QVERIFY(pWnd->GoToEnd());
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pWnd), 74, 15000);
    QVERIFY(pWnd->GoToStart());
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pWnd), 0, 15000);
    QVERIFY(!pWnd->SetTimePos(-1));
    QVERIFY(!pWnd->SetFramePos(75));        // past the end: the library refuses
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PAUSED));   // seeks keep the state
    // The sync group refuses steps.
    QVERIFY(pWnd->SetSyncGroup(true));
    QVERIFY(!pWnd->FrameForward());
    QVERIFY(!pWnd->BackPlay(true));
    QVERIFY(pWnd->SetSyncGroup(false));
    QVERIFY(pWnd->FrameForward());
}

void tst_PlayWnd::ReversePlay()
{
    auto pWnd = MakeWnd();
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
    QVERIFY(pWnd->PlayNotSync(false));
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->IsFileRefCreated(), 10000);
    QVERIFY(pWnd->Pause());
    QVERIFY(pWnd->SetFramePos(60));
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pWnd), 60, 15000);
    QVERIFY(pWnd->Fast());
    QCOMPARE(pWnd->GetPlaySpeed(), 1);
    // Paused: the direction changes and the window stays paused.
    QVERIFY(pWnd->BackPlay(true));
    QVERIFY(pWnd->IsBackPlay());
    QCOMPARE(pWnd->GetPlaySpeed(), 0);      // a new direction starts at normal speed
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PAUSED));
    QVERIFY(pWnd->PlayNotSync(false));
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pWnd) >= 0 && ShownIndex(*pWnd) <= 55, 15000);
    QVERIFY(pWnd->BackPlay(false));
    const int nTurn = pWnd->GetCurrentFrameNum();
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pWnd) >= nTurn + 3, 15000);
    QVERIFY(!pWnd->IsBackPlay());
}

void tst_PlayWnd::SpeedSteps()
{
    auto pWnd = MakeWnd();
    QVERIFY(!pWnd->Fast());                 // no file
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
    QVERIFY(!pWnd->Fast());                 // opened, not playing
    QVERIFY(pWnd->PlayNotSync(false));
    const QStringList lstUp{"Speed * 2", "Speed * 4", "Speed * 8", "Speed * 16", "Speed * 16"};
    for (int i = 0; i < lstUp.size(); ++i) {
        QVERIFY(pWnd->Fast());
        QCOMPARE(pWnd->GetInfoText(), lstUp[i]);
        QCOMPARE(pWnd->GetThrowBFrameNum(), 2);
    }
    QCOMPARE(pWnd->GetPlaySpeed(), 4);
    const QStringList lstDown{"Speed * 8", "Speed * 4", "Speed * 2", "Playing", "Speed / 2", "Speed / 4",
                              "Speed / 8", "Speed / 16", "Speed / 16"};
    for (int i = 0; i < lstDown.size(); ++i) {
        QVERIFY(pWnd->Slow());
        QCOMPARE(pWnd->GetInfoText(), lstDown[i]);
    }
    QCOMPARE(pWnd->GetPlaySpeed(), -4);
    QCOMPARE(pWnd->GetThrowBFrameNum(), 0);
    // The text goes after three seconds.
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->GetInfoText().isEmpty(), 15000);
    QVERIFY(pWnd->Stop());
    QCOMPARE(pWnd->GetPlaySpeed(), 0);
}

void tst_PlayWnd::SpeedWhilePaused()
{
    auto pWnd = MakeWnd();
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
    QVERIFY(pWnd->PlayNotSync(false));
    QVERIFY(pWnd->Pause());
    QVERIFY(pWnd->Slow());
    QVERIFY(pWnd->Slow());
    QCOMPARE(pWnd->GetPlaySpeed(), -2);
    QCOMPARE(pWnd->GetInfoText(), QString("Speed / 4"));
    // The count survives the pause and is applied again by the next play: the library then
    // refuses only the steps past its lower limit of 1/16.
    QVERIFY(pWnd->PlayNotSync(false));
    QCOMPARE(pWnd->GetPlaySpeed(), -2);
    QVERIFY(Kestra_Slow(pWnd->GetPort()));
    QVERIFY(Kestra_Slow(pWnd->GetPort()));
    QVERIFY(!Kestra_Slow(pWnd->GetPort()));
}

void tst_PlayWnd::FileEnd()
{
    auto pWnd = MakeWnd(3);
    QSignalSpy spyEnd(pWnd.get(), &CPlayWnd::Sig_FileEnd);
    QVERIFY(pWnd->OpenFile(m_strShort, QString()));
    QVERIFY(pWnd->PlayNotSync(false));
    QVERIFY(spyEnd.wait(testwait::Ms(5000)));
    QCOMPARE(spyEnd.count(), 1);
    QCOMPARE(spyEnd.at(0).at(0).toInt(), 3);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING));
}

void tst_PlayWnd::ResumeOnLastFrame_data()
{
    QTest::addColumn<bool>("bRepeat");
    QTest::newRow("plain") << false;
    QTest::newRow("A and B set") << true;
}

void tst_PlayWnd::ResumeOnLastFrame()
{
    QFETCH(bool, bRepeat);
    auto pWnd = MakeWnd(2);
    QVERIFY(pWnd->OpenFile(m_strShort, QString()));
    QVERIFY(pWnd->PlayNotSync(false));
    QVERIFY(pWnd->Pause());
    QVERIFY(pWnd->SetFramePos(14));
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pWnd), 14, 15000);
    if (bRepeat) {
        QVERIFY(pWnd->SetRepeatAPoint(2));
        QVERIFY(pWnd->SetRepeatBPoint(14));
    }
    QSignalSpy spyEnd(pWnd.get(), &CPlayWnd::Sig_FileEnd);
    QVERIFY(pWnd->PlayNotSync(false));
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING));
    QCOMPARE(spyEnd.count(), bRepeat ? 0 : 1);
}

void tst_PlayWnd::StaleQueuedNotices()
{
    auto pWnd = MakeWnd(5);
    QSignalSpy spyEnd(pWnd.get(), &CPlayWnd::Sig_FileEnd);
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
    QVERIFY(pWnd->PlayNotSync(false));
    const quint32 nOld = pWnd->GetOpenSerial();
    // The next file replaces the first one before the first one's queued notices arrive.
    OpenInfo info;
    info.MediaType = MEDIA_TYPE_FILE;
    info.FilePath = m_strClip;
    QVERIFY(pWnd->Open(&info));
    QVERIFY(pWnd->PlayNotSync(false));
    QVERIFY(pWnd->GetOpenSerial() != nOld);
    emit pWnd->Sig_FileEndReached(nOld);
    emit pWnd->Sig_NetStreamDisconnect(nOld);
    QCoreApplication::processEvents();
    QCOMPARE(spyEnd.count(), 0);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING));
    QCOMPARE(pWnd->GetSourceType(), int(SOURCE_TYPE_FILE));
    // A stream's loss never closes a file, even with the current serial.
    emit pWnd->Sig_NetStreamDisconnect(pWnd->GetOpenSerial());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING));
    // The current file's end goes through.
    emit pWnd->Sig_FileEndReached(pWnd->GetOpenSerial());
    QCOMPARE(spyEnd.count(), 1);
    // An end queued before a stop and a replay belongs to the earlier run.
    const quint32 nBeforeStop = pWnd->GetOpenSerial();
    QVERIFY(pWnd->Stop());
    QVERIFY(pWnd->PlayNotSync(false));
    emit pWnd->Sig_FileEndReached(nBeforeStop);
    QCOMPARE(spyEnd.count(), 1);
}

void tst_PlayWnd::RepeatPoints()
{
    auto pWnd = MakeWnd();
    QVERIFY(!pWnd->SetRepeatBPoint(10));    // no file
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
    QVERIFY(!pWnd->SetRepeatAPoint(10));    // opened, not playing
    QVERIFY(pWnd->PlayNotSync(false));
    QVERIFY(pWnd->Pause());
    bool bSet = true;
    int nFrame = -1;
    QVERIFY(!pWnd->SetRepeatBPoint(0));
    QVERIFY(!pWnd->SetRepeatBPoint(76));
    QVERIFY(!pWnd->SetRepeatBPoint(75));    // the frame count lies past the last frame (74)
    QVERIFY(!pWnd->SetRepeatAPoint(75));
    QVERIFY(pWnd->SetRepeatBPoint(40));     // A unset: A becomes 0
    QVERIFY(pWnd->GetRepeatA(&bSet, &nFrame));
    QVERIFY(bSet);
    QCOMPARE(nFrame, 0);
    QVERIFY(pWnd->SetRepeatAPoint(50));
    QVERIFY(pWnd->SetRepeatBPoint(45));     // A not below B: A becomes 0
    QVERIFY(pWnd->GetRepeatA(&bSet, &nFrame));
    QCOMPARE(nFrame, 0);
    QVERIFY(pWnd->GetRepeatB(&bSet, &nFrame));
    QVERIFY(bSet);
    QCOMPARE(nFrame, 45);
    QVERIFY(pWnd->CancelRepeatAB());
    QVERIFY(pWnd->GetRepeatA(&bSet, &nFrame));
    QVERIFY(!bSet);
    QVERIFY(!pWnd->On_RepeatABTimer());
    QVERIFY(!pWnd->GetRepeatA(nullptr, &nFrame));
    // Stop clears both points.
    QVERIFY(pWnd->SetRepeatBPoint(20));
    QVERIFY(pWnd->Stop());
    QVERIFY(pWnd->GetRepeatB(&bSet, &nFrame));
    QVERIFY(!bSet);
}

void tst_PlayWnd::RepeatCheck_data()
{
    QTest::addColumn<bool>("bReverse");
    QTest::addColumn<int>("nAt");
    QTest::addColumn<int>("nExpected");
    QTest::newRow("forward, at B") << false << 20 << 10;
    QTest::newRow("forward, past B") << false << 40 << 10;
    QTest::newRow("forward, before A") << false << 5 << 10;
    QTest::newRow("forward, at A") << false << 10 << 10;
    QTest::newRow("reverse, at A") << true << 10 << 20;
    QTest::newRow("reverse, at B") << true << 20 << 20;
    QTest::newRow("reverse, inside") << true << 15 << 15;
}

void tst_PlayWnd::RepeatCheck()
{
    QFETCH(bool, bReverse);
    QFETCH(int, nAt);
    QFETCH(int, nExpected);
    auto pWnd = MakeWnd();
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
    QVERIFY(pWnd->PlayNotSync(false));
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->IsFileRefCreated(), 10000);
    QVERIFY(pWnd->Pause());
    if (bReverse)
        QVERIFY(pWnd->BackPlay(true));
    QVERIFY(pWnd->SetRepeatAPoint(10));
    QVERIFY(pWnd->SetRepeatBPoint(20));
    QVERIFY(pWnd->SetFramePos(nAt));
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pWnd), nAt, 15000);
    QVERIFY(pWnd->On_RepeatABTimer());
    QCOMPARE(pWnd->GetCurrentFrameNum(), nExpected);
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pWnd), nExpected, 15000);
}

void tst_PlayWnd::RepeatLoops()
{
    auto pWnd = MakeWnd();
    QSignalSpy spyEnd(pWnd.get(), &CPlayWnd::Sig_FileEnd);
    QVERIFY(pWnd->OpenFile(m_strShort, QString()));
    QVERIFY(pWnd->PlayNotSync(false));
    QVERIFY(pWnd->SetRepeatAPoint(2));
    QVERIFY(pWnd->SetRepeatBPoint(8));
    // The 500 ms check brings the position back to A again and again, past the file's end.
    int nWraps = 0, nLast = -1;
    const auto Wrapped = [&] {
        const int n = ShownIndex(*pWnd);
        if (n >= 0 && nLast >= 0 && n < nLast)
            ++nWraps;
        if (n >= 0)
            nLast = n;
        return nWraps >= 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(Wrapped(), 8000);
    QCOMPARE(spyEnd.count(), 0);
    QVERIFY(pWnd->CancelRepeatAB());
}

void tst_PlayWnd::SpeedTextIsNoFormat()
{
    // A language file whose speed text carries other '%' sequences: they are shown as written.
    const QString strLangDir = QCoreApplication::applicationDirPath() + "/languages";
    QVERIFY(QDir().mkpath(strLangDir));
    QFile file(strLangDir + "/Language_en.xml");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Strings>\n"
               "<String Key=\"IDS_MainWnd_SpeedUp\">%s%n Speed * %d %d</String>\n"
               "<String Key=\"IDS_MainWnd_SpeedDown\">Speed / %x</String>\n</Strings>\n");
    file.close();
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(2));
    auto pWnd = MakeWnd();
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
    QVERIFY(pWnd->PlayNotSync(false));
    QVERIFY(pWnd->Fast());
    QCOMPARE(pWnd->GetInfoText(), QString("%s%n Speed * 2 %d"));
    QVERIFY(pWnd->Slow());
    QVERIFY(pWnd->Slow());
    QCOMPARE(pWnd->GetInfoText(), QString("Speed / %x"));
    QFile::remove(file.fileName());
    CLanguageParser::DestroyInstance();
}

QTEST_MAIN(tst_PlayWnd)
#include "tst_playwnd.moc"
