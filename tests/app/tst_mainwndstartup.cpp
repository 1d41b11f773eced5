// The main window's start and end: the configuration read at Init (language, the saved playlist,
// the resume position of a file), the saved playlist rebuilt and written at UnInit (protected
// keys, progress, the two settings), and the exits that save it once, also with the non-modal
// notice up, and that write every queued picture of continuous capture first; a failed save told,
// and saved keys that did not open told once and kept.
#include "tests/app/MainWndTestUtil.h"

#include "config/CKeyProtector.h"
#include "config/ConfigLocation.h"
#include "ui/CSkinButton.h"
#include "ui/NonModalMessageBox.h"
#include "ui/TextLabel.h"

#include <QCloseEvent>
#include <QRegularExpression>
#include <QSlider>
#include <QStandardPaths>

using namespace mainwndtest;

// Checks what goes from the configuration file into the window and back. The tests that need saved
// settings write them with WriteConfig, build a window on that file with MakeMainWnd, and shut it
// down with UnInit or by a real exit from the event loop; what was saved is then read from disk.
// Data rows of one test share a configuration file, so a row that needs it absent removes it
// first.
class tst_MainWndStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_strFile5s;     // 125 frames at 25 fps
    QString m_strFileB;
    QString m_strFileC;
    // 20 s long, so ExitDrainsCapture can take its 60 pictures at raised speed without reaching
    // the end of the file.
    QString m_strFile20s;    // 500 frames

    // Only makes the path; whether a file exists there is up to the test.
    QString ConfigPath(const char *szName) const { return m_dir.filePath(QString::fromLatin1(szName)); }
    // Takes the keys from the raw text in file order, still in their stored form, because
    // ReadConfigFile would hand them back opened. An entry with an empty key counts too and gives
    // an empty string.
    static QStringList StoredKeys(const QByteArray &baFile)
    {
        QStringList lst;
        const QRegularExpression re(QStringLiteral("<DecryptKey>([^<]*)</DecryptKey>"));
        // The loop has no step of its own: next() in the body moves the iterator on.
        for (auto it = re.globalMatch(QString::fromUtf8(baFile)); it.hasNext();)
            lst << it.next().captured(1);
        return lst;
    }
    // A file that cannot be opened gives the same empty result as an empty one, so callers compare
    // with something that is not empty.
    static QByteArray ReadAll(const QString &strPath)
    {
        QFile f(strPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        // Makes QStandardPaths answer with its test folders, so the run stays away from the user's
        // own. It comes before the first window and the first key use.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_strFile5s = MakeFixture(m_dir, QStringLiteral("five.mp4"), Spec(125));
        m_strFileB = MakeFixture(m_dir, QStringLiteral("b.mp4"));
        m_strFileC = MakeFixture(m_dir, QStringLiteral("c.mp4"));
        m_strFile20s = MakeFixture(m_dir, QStringLiteral("twenty.mp4"), Spec(500));
        QVERIFY(!m_strFile5s.isEmpty() && !m_strFileB.isEmpty() && !m_strFileC.isEmpty() && !m_strFile20s.isEmpty());
    }

    // nSaved entries are written and nRestored are expected in the playlist. In the row without a
    // file nLanguage is not used, as the system's language is expected there.
    void StartUp_data()
    {
        QTest::addColumn<bool>("bFile");
        QTest::addColumn<int>("nLanguage");
        QTest::addColumn<bool>("bKeepFiles");
        QTest::addColumn<int>("nSaved");
        QTest::addColumn<int>("nRestored");
        QTest::newRow("no file: defaults, nothing restored") << false << 0 << true << 0 << 0;
        QTest::newRow("Chinese, three saved entries") << true << int(LANGUAGE_TYPE_CHINESE) << true << 3 << 3;
        // Entries in the file are ignored when the setting to keep them is off: three saved, none
        // restored.
        QTest::newRow("English, keeping files off") << true << int(LANGUAGE_TYPE_ENGLISH) << false << 3 << 0;
        // The playlist takes 200 entries, so the last five of 205 are dropped.
        QTest::newRow("more than the playlist holds") << true << int(LANGUAGE_TYPE_ENGLISH) << true << 205 << 200;
    }
    // Writes a configuration, starts a window on it and compares the language, the playlist and
    // the play windows with what was written.
    void StartUp()
    {
        QFETCH(bool, bFile);
        QFETCH(int, nLanguage);
        QFETCH(bool, bKeepFiles);
        QFETCH(int, nSaved);
        QFETCH(int, nRestored);
        const QString strConfig = ConfigPath("startup.xml");
        // A file left by the row before would turn the "no file" case into an ordinary start.
        QFile::remove(strConfig);
        QStringList lstSaved;
        if (bFile) {
            CONFIG_INFO stInfo;
            SetDefaultConfigInfo(&stInfo);
            stInfo.Language = nLanguage;
            stInfo.ExitKeepPlaylistFiles = bKeepFiles;
            // Counts down, so the saved order differs from the order the entries are made in, and
            // the order expected below cannot come from insertion.
            for (int i = nSaved - 1; i >= 0; --i) {
                CONFIG_ITEM_INFO stItem;
                stItem.MediaType = MEDIA_TYPE_FILE;
                // Padded to three digits, so sorting as text equals sorting by number: 002 comes
                // before 010, while 2 would come after 10. The test makes no recordings at these
                // paths, as restoring is not meant to open them.
                stItem.FilePath = m_dir.filePath(QStringLiteral("saved/%1.mp4").arg(i, 3, 10, QLatin1Char('0')));
                stInfo.PlaylistFiles.insert(stItem.FilePath, stItem);
                lstSaved << stItem.FilePath;
            }
            QVERIFY(WriteConfig(strConfig, stInfo));
        }
        // The expected rows are the first nRestored of this sorted list: with 205 saved, 000 to
        // 199.
        lstSaved.sort();

        auto pDlg = MakeMainWnd(strConfig);
        QVERIFY(pDlg->RestorePlaylist());
        // One entry per turn of the event loop, the first at once.
        QCOMPARE(pDlg->Playlist()->count(), qMin(nRestored, 1));
        // Waits for the entries that come in the later turns of the event loop.
        QVERIFY(WaitListOpens(*pDlg));
        const int nExpectLanguage = bFile ? nLanguage : SystemLanguageType();
        QCOMPARE(pDlg->ConfigInfo().Language, nExpectLanguage);
        const QString strLangFile = nExpectLanguage == LANGUAGE_TYPE_CHINESE ? QStringLiteral("Language_zh_chs.xml")
                                                                              : QStringLiteral("Language_en.xml");
        TextLabel *pTitle = pDlg->LabelListTitle();
        QVERIFY(pTitle);
        // The expected title is read from the language file itself, so this shows that the chosen
        // language reached the widgets and not only the settings.
        QCOMPARE(pTitle->text(), FileText(strLangFile, QStringLiteral("IDS_Global_Playlist")));

        CPlaylist *pList = pDlg->Playlist();
        QCOMPARE(pList->count(), nRestored);
        // In key order, and nothing opened.
        for (int nRow = 0; nRow < nRestored; ++nRow) {
            OpenInfo stInfo;
            QVERIFY(pList->GetItemInfo(nRow, &stInfo));
            QCOMPARE(stInfo.FilePath, lstSaved.at(nRow));
        }
        // Restoring fills the list only; no play window may have started a file.
        for (int i = 0; i < CDlgShow::kMaxWnd; ++i)
            QCOMPARE(pDlg->DlgShow()->GetPlayState(i), int(PLAY_STATE_IDLE));
        pDlg->UnInit();
    }

    // The command line: a folder stands for its files as Open Folder lists them (no "Invalid"
    // row of the folder itself), files around it keep their places; the first ones open.
    void CommandLineFolderListsItsFiles()
    {
        QTemporaryDir dirArgs;
        QVERIFY(dirArgs.isValid());
        // The second recording lies one folder deeper, so the folder has to be read with its
        // subfolders to give two files.
        QVERIFY(QDir().mkpath(dirArgs.filePath(QStringLiteral("cam/sub"))));
        QVERIFY(QFile::copy(m_strFileB, dirArgs.filePath(QStringLiteral("cam/1.mp4"))));
        QVERIFY(QFile::copy(m_strFileC, dirArgs.filePath(QStringLiteral("cam/sub/2.mp4"))));
        QStringList lstFolder;
        // The expected order comes from the listing function itself, so the test does not assume
        // one of its own.
        QVERIFY(CLumivueDlg::ListFolderFiles(dirArgs.filePath(QStringLiteral("cam")), lstFolder, CLumivueDlg::kMaxPickCount));
        QCOMPARE(lstFolder.size(), 2);

        auto pDlg = MakeMainWnd(ConfigPath("cmdline.xml"));
        // Three files need three windows. With four, row n of the list is also the file in window
        // n, which the loop below checks.
        pDlg->DlgShow()->SetPlayWndNum(4);
        QVERIFY(pDlg->OpenCommandLine({m_strFile5s, dirArgs.filePath(QStringLiteral("cam"))}));
        QVERIFY(WaitListOpens(*pDlg));
        CPlaylist *pList = pDlg->Playlist();
        const QStringList lstExpected = QStringList{m_strFile5s} + lstFolder;
        QCOMPARE(pList->count(), lstExpected.size());
        for (int nRow = 0; nRow < lstExpected.size(); ++nRow) {
            OpenInfo stInfo;
            QVERIFY(pList->GetItemInfo(nRow, &stInfo));
            QCOMPARE(stInfo.FilePath, lstExpected.at(nRow));
            QCOMPARE(pDlg->DlgShow()->GetFilePath(nRow), lstExpected.at(nRow));
        }
        // The folder's own path must not have become an entry.
        QCOMPARE(pList->IndexOfFile(dirArgs.filePath(QStringLiteral("cam"))), -1);
        pDlg->UnInit();
    }

    void ResumesSavedProgress_data()
    {
        QTest::addColumn<bool>("bKeepProgress");
        QTest::newRow("keeping progress: starts at the saved second") << true;
        QTest::newRow("not keeping it: starts at 0") << false;
    }
    // Saves a position of 3 s for a 5 s recording and looks at the frame where playing starts. At
    // 25 frames per second 3 s is frame 75, so the two cases lie on either side of it.
    void ResumesSavedProgress()
    {
        QFETCH(bool, bKeepProgress);
        const QString strConfig = ConfigPath("resume.xml");
        CONFIG_INFO stInfo;
        SetDefaultConfigInfo(&stInfo);
        stInfo.KeepPlayProgress = bKeepProgress;
        CONFIG_ITEM_INFO stItem;
        stItem.MediaType = MEDIA_TYPE_FILE;
        stItem.FilePath = m_strFile5s;
        stItem.FilePlayProgress = 3;
        stInfo.PlaylistFiles.insert(stItem.FilePath, stItem);
        QVERIFY(WriteConfig(strConfig, stInfo));

        auto pDlg = MakeMainWnd(strConfig);
        // The saved entry is in the playlist before the file is opened, as in an ordinary start.
        pDlg->RestorePlaylist();
        QVERIFY(pDlg->OpenFileList({m_strFile5s}));
        QVERIFY(WaitListOpens(*pDlg));
        CDlgShow *pGrid = pDlg->DlgShow();
        QCOMPARE(pGrid->GetPlayState(0), int(PLAY_STATE_PLAYING));
        // Paused at once: a file started at 0 would otherwise reach frame 75 by itself after 3 s
        // and look like a resumed one.
        QVERIFY(pDlg->On_PlayOrPause());
        QTRY_VERIFY(pGrid->GetSelCurrentFrameNum() >= 0);
        // At least 75 and not exactly, because a few frames may play between the open and the
        // pause.
        if (bKeepProgress)
            QTRY_VERIFY(pGrid->GetSelCurrentFrameNum() >= 75);
        else
            QVERIFY(pGrid->GetSelCurrentFrameNum() < 75);
        pDlg->UnInit();
    }

    // The two settings are independent: progress concerns files shown in windows, keeping files
    // concerns the playlist's entries.
    void UnInitWritesPlaylist_data()
    {
        QTest::addColumn<bool>("bKeepProgress");
        QTest::addColumn<bool>("bKeepFiles");
        QTest::newRow("both on") << true << true;
        QTest::newRow("progress only") << true << false;
        QTest::newRow("files only") << false << true;
        QTest::newRow("both off: no entry written") << false << false;
    }
    // Sets up a file that is both listed and shown, two entries that are only listed and one file
    // that is only shown. Which of them reach the saved file depends on the two settings.
    void UnInitWritesPlaylist()
    {
        QFETCH(bool, bKeepProgress);
        QFETCH(bool, bKeepFiles);
        const QString strConfig = ConfigPath("uninit.xml");
        CONFIG_INFO stInfo;
        SetDefaultConfigInfo(&stInfo);
        stInfo.KeepPlayProgress = bKeepProgress;
        stInfo.ExitKeepPlaylistFiles = bKeepFiles;
        QVERIFY(WriteConfig(strConfig, stInfo));
        const QString strUrl = QStringLiteral("rtsp://192.0.2.1/stream1");
        // A text that occurs nowhere else, so the file can be searched for it.
        const QString strKey = QStringLiteral("k3y-plain-9");

        auto pDlg = MakeMainWnd(strConfig);
        CDlgShow *pGrid = pDlg->DlgShow();
        CPlaylist *pList = pDlg->Playlist();
        // Window 5 is used below, which needs the nine-window layout.
        pGrid->SetPlayWndNum(9);
        // A in the playlist and in windows 2 and 5 (paused at 1 s and 2 s), B with a key, a
        // stream, and C shown in window 3 without an entry.
        OpenInfo stA;
        stA.FilePath = m_strFile5s;
        QVERIFY(pList->AddFileItem(&stA));
        OpenInfo stB;
        stB.FilePath = m_strFileB;
        QVERIFY(pList->AddFileItem(&stB));
        QVERIFY(pList->SetDecryptKey(m_strFileB, strKey));
        OpenInfo stStream;
        stStream.MediaType = MEDIA_TYPE_STREAM;
        stStream.FilePath = strUrl;
        // Transport and port are set so they can be compared after the round trip.
        stStream.TransmitMode = TRANSMIT_MODE_HTTP;
        stStream.Port = 8080;
        QVERIFY(pList->AddStreamItem(&stStream));
        // The same file in two windows at different seconds, opened in the order 2 then 5. The
        // saved progress must be the 2 s of window 5.
        for (auto [nWnd, nSecond] : {std::pair{2, 1}, std::pair{5, 2}}) {
            OpenInfo stOpen;
            pList->GetItemInfo(0, &stOpen);
            QVERIFY(pDlg->OpenFileInWnd(nWnd, &stOpen));
            QVERIFY(WaitFileOpens(*pDlg->DlgShow()));
            // Pause acts on the selected window, while SetWndTimePos is given its window, so the
            // selection has to move first.
            pGrid->On_ChangeSelWnd(nWnd);
            QVERIFY(pGrid->Pause());
            QVERIFY(pGrid->SetWndTimePos(nWnd, nSecond));
        }
        OpenInfo stC;
        stC.MediaType = MEDIA_TYPE_FILE;
        stC.FilePath = m_strFileC;
        QVERIFY(pDlg->OpenFileInWnd(3, &stC));
        QVERIFY(WaitFileOpens(*pDlg->DlgShow()));
        pGrid->On_ChangeSelWnd(3);
        QVERIFY(pGrid->Pause());
        // The worker classifies the entries; the records take their MediaType from them.
        QTRY_COMPARE(EntryInfo(*pList, 0).MediaType, int(MEDIA_TYPE_FILE));
        QTRY_COMPARE(EntryInfo(*pList, 1).MediaType, int(MEDIA_TYPE_FILE));
        // Progress is taken from the windows at UnInit, so both seeks must have arrived before it.
        QTRY_COMPARE(pGrid->GetPlayedTime(5), 2u);
        QTRY_COMPARE(pGrid->GetPlayedTime(2), 1u);

        QVERIFY(pDlg->UnInit());
        QFile f(strConfig);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray baFile = f.readAll();
        // Searched in the raw bytes, because ReadConfigFile gives the key back in plain form and
        // would not show how it was stored.
        QVERIFY2(!baFile.contains(strKey.toUtf8()), "a key was written in plain text");
        const ConfigItemMap mapItems = ReadConfigFile(strConfig).PlaylistFiles;

        // The paths expected in the file. With both settings on, the 5 s file comes from both
        // lists and must count once: four entries, the two recordings with progress, the one with
        // the key and the stream. The sort matches the key order of the map.
        QStringList lstExpected;
        if (bKeepProgress)
            lstExpected << m_strFile5s << m_strFileC;
        if (bKeepFiles)
            lstExpected << m_strFile5s << m_strFileB << strUrl;
        lstExpected.removeDuplicates();
        lstExpected.sort();
        QCOMPARE(mapItems.keys(), lstExpected);
        if (bKeepProgress) {
            // The later window showing A wins; C has only what the window knows.
            QCOMPARE(mapItems.value(m_strFile5s).FilePlayProgress, 2);
            QCOMPARE(mapItems.value(m_strFile5s).MediaType, int(MEDIA_TYPE_FILE));
            const CONFIG_ITEM_INFO stItemC = mapItems.value(m_strFileC);
            QCOMPARE(stItemC.MediaType, int(MEDIA_TYPE_UNKNOWN));
            // C was paused wherever it had got to, so no exact second can be expected.
            QVERIFY(stItemC.FilePlayProgress >= 0);
            QVERIFY(stItemC.DecryptKey.isEmpty());
        }
        if (bKeepFiles) {
            // With progress off the entry itself is kept but must not carry the position, although
            // the file stood at 2 s in a window.
            if (!bKeepProgress)
                QCOMPARE(mapItems.value(m_strFile5s).FilePlayProgress, 0);
            // The key comes back in plain form here, though the bytes checked above did not
            // contain it: stored protected, opened on reading.
            QCOMPARE(mapItems.value(m_strFileB).DecryptKey, strKey);
            QCOMPARE(mapItems.value(m_strFileB).FilePlayProgress, 0);
            const CONFIG_ITEM_INFO stItemS = mapItems.value(strUrl);
            QCOMPARE(stItemS.MediaType, int(MEDIA_TYPE_STREAM));
            QCOMPARE(stItemS.TransmitMode, int(TRANSMIT_MODE_HTTP));
            QCOMPARE(stItemS.Port, 8080);
            QCOMPARE(stItemS.FilePlayProgress, 0);
        }
    }

    void ExitSavesOnce_data()
    {
        QTest::addColumn<QString>("strHow");
        QTest::newRow("close button") << QStringLiteral("button");
        QTest::newRow("close event from the window manager") << QStringLiteral("close");
        QTest::newRow("Exit hot key") << QStringLiteral("hotkey");
    }
    // Ends the real event loop in one of three ways and checks that the configuration is on disk
    // when it returns, and that the later UnInit does not write it again.
    void ExitSavesOnce()
    {
        QFETCH(QString, strHow);
        const QString strConfig = ConfigPath("exit.xml");
        QFile::remove(strConfig);
        auto pDlg = MakeMainWnd(strConfig);
        OpenInfo stA;
        stA.FilePath = m_strFileB;
        QVERIFY(pDlg->Playlist()->AddFileItem(&stA));
        CLumivueDlg *pRaw = pDlg.get();
        // Queued, so it fires once exec() below is running: a quit asked for before the loop
        // starts has no effect, and the test would hang. With the window as context, the call is
        // dropped if the window goes first.
        QTimer::singleShot(0, pRaw, [pRaw, strHow] {
            // The click and the key press go through the widgets. The close event is posted, as a
            // window manager's would arrive from the queue, and has to be on the heap because the
            // queue takes ownership of it.
            if (strHow == QLatin1String("button"))
                QTest::mouseClick(pRaw->findChild<CSkinButton *>(QStringLiteral("m_pBtnExit")), Qt::LeftButton);
            else if (strHow == QLatin1String("close"))
                QCoreApplication::postEvent(pRaw, new QCloseEvent);
            else
                QTest::keyClick(pRaw, Qt::Key_W, Qt::ControlModifier);
        });
        // The event loop ends as the program's does: the last window closed, the quit signal.
        QApplication::exec();
        QVERIFY(!pDlg->isVisible());
        QVERIFY2(QFile::exists(strConfig), "quitting did not save the configuration");
        QCOMPARE(ReadConfigFile(strConfig).PlaylistFiles.keys(), QStringList{m_strFileB});
        // Saved once: UnInit after the quit writes nothing more.
        QVERIFY(QFile::remove(strConfig));
        // The file was removed just above, so a second save would show itself by bringing it back.
        QVERIFY(pDlg->UnInit());
        QVERIFY(!QFile::exists(strConfig));
    }

    // Exit ends the program while the non-modal notice shows, windows playing.
    void ExitWithNoticeShown()
    {
        const QString strConfig = ConfigPath("exit-notice.xml");
        QFile::remove(strConfig);
        auto pDlg = MakeMainWnd(strConfig);
        QVERIFY(pDlg->OpenFileList({m_strFile5s}));
        QVERIFY(WaitListOpens(*pDlg));
        QTRY_COMPARE_WITH_TIMEOUT(pDlg->GetSelWndPlayState(), int(PLAY_STATE_PLAYING), 15000);
        QCOMPARE(NonModalMessageBox::ShowMessage(nullptr, "Information", "a notice"), 1);
        // A guarded pointer, as the notice may be deleted during the exit; it then reads as null
        // and the check after the loop accepts that too.
        QPointer<NonModalMessageBox> pNotice = NonModalMessageBox::GetInstance();
        QVERIFY(pNotice->isVisible());
        CLumivueDlg *pRaw = pDlg.get();
        // Fires inside exec(), since a quit before the loop runs would be lost.
        QTimer::singleShot(0, pRaw, [pRaw] {
            QTest::mouseClick(pRaw->findChild<CSkinButton *>(QStringLiteral("m_pBtnExit")), Qt::LeftButton);
        });
        // Only a program that keeps running meets this: the loop would not end otherwise.
        QTimer guard;
        // Turns a hang into a failure: after 15 s the loop is ended with code 7, and the
        // comparison with 0 below fails.
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(15000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!pDlg->isVisible());
        // Deleted or hidden are both good; still on screen is not.
        QVERIFY(pNotice.isNull() || !pNotice->isVisible());
        QVERIFY(QFile::exists(strConfig));
        QVERIFY(pDlg->UnInit());
    }

    // Exit during continuous capture: the pictures still queued are all written before the
    // program ends, the window says so in the non-modal notice meanwhile, and the exit then ends
    // the program with the notice up.
    void ExitDrainsCapture()
    {
        const QString strConfig = ConfigPath("exit-capture.xml");
        const QString strShots = m_dir.filePath(QStringLiteral("exit-shots"));
        // The files are counted exactly at the end, so the folder must start empty.
        QDir(strShots).removeRecursively();
        QVERIFY(QDir().mkpath(strShots));
        CONFIG_INFO stInfo;
        SetDefaultConfigInfo(&stInfo);
        stInfo.CapPicFolder = strShots;
        stInfo.CapPicSaveType = CAPTURE_PIC_BMP;
        stInfo.ConCapPicMode = CONCAP_MODE_BY_FRAME;
        stInfo.ConCapPicGap = 1;
        // The capture ends by itself at this number, which makes it the exact count of files
        // expected on disk.
        constexpr int kPictures = 60;
        stInfo.MaxConCapPicNum = kPictures;
        QVERIFY(WriteConfig(strConfig, stInfo));
        auto pDlg = MakeMainWnd(strConfig);
        QVERIFY(pDlg->OpenFileList({m_strFile20s}));
        QVERIFY(WaitListOpens(*pDlg));
        QTRY_COMPARE_WITH_TIMEOUT(pDlg->GetSelWndPlayState(), int(PLAY_STATE_PLAYING), 15000);
        // Twice as fast: pictures are queued quicker than the worker writes them (one per 50 ms).
        QVERIFY(pDlg->On_Fast());
        // At double speed 25 frames per second become 50, one in 20 ms, against one written in 50
        // ms. The 60 pictures are queued in about 1.2 s, when some 24 are written, so roughly 36
        // should still wait at the exit.
        QVERIFY(pDlg->On_ConCapPic());
        CDlgShow *pGrid = pDlg->DlgShow();
        QVERIFY(pGrid->IsSelConCapturing());
        // Every picture is queued when the capture ends by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!pGrid->IsSelConCapturing(), 15000);
        // The pointer is used again after the loop has ended, which is possible because the window
        // and its grid live until this test is over.
        CConCapThread *pWorker = pGrid->GetConCapThread();
        const int nQueuedAtExit = pWorker->QueuedCount();
        qInfo("%d of %d pictures still queued at the exit", nQueuedAtExit, kPictures);
        // A notice left by an earlier test would otherwise be mistaken for the one about saving.
        if (NonModalMessageBox *pBox = NonModalMessageBox::GetInstance())
            pBox->hide();
        CLumivueDlg *pRaw = pDlg.get();
        // The worker goes on writing meanwhile: what is queued when Exit is pressed is at most
        // what was queued a moment ago, and the notice can only count fewer still.
        int nQueuedAtClick = 0;
        // The count is read right before the click, inside the loop. It goes into a local variable
        // by reference, which is valid because exec() runs within this same function.
        QTimer::singleShot(0, pRaw, [pRaw, pWorker, &nQueuedAtClick] {
            nQueuedAtClick = pWorker->QueuedCount();
            QTest::mouseClick(pRaw->findChild<CSkinButton *>(QStringLiteral("m_pBtnExit")), Qt::LeftButton);
        });
        // Longer than the guard of the test above, because the exit has to wait for the writing:
        // 60 pictures at 50 ms are 3 s already.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(30000);
        // What the notice says while the loop runs, and whether the window is still up then.
        QStringList lstShown;
        bool bWindowUpWithNotice = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            NonModalMessageBox *pBox = NonModalMessageBox::GetInstance();
            if (pBox && pBox->isVisible()) {
                // Overwritten at each sighting, so after the loop it holds the last text seen.
                lstShown = pBox->Messages();
                // Stays true once the window and the notice were seen together, even though the
                // window is hidden later.
                bWindowUpWithNotice = bWindowUpWithNotice || pRaw->isVisible();
            }
        });
        // Looks every 5 ms, well below the 50 ms of one picture, so a notice that stands for more
        // than a moment is not missed.
        watch.start(5);
        QCOMPARE(QApplication::exec(), 0);
        watch.stop();
        QVERIFY(!pDlg->isVisible());
        // The worker has to be finished and its queue empty when the loop returns; the UnInit at
        // the end comes too late to count.
        QVERIFY(!pWorker->isRunning());
        QCOMPARE(pWorker->QueuedCount(), 0);
        if (NonModalMessageBox *pBox = NonModalMessageBox::GetInstance())
            QVERIFY(!pBox->isVisible());
        // The capture was over before the first reading, so the queue can only have become
        // shorter.
        QVERIFY(nQueuedAtClick <= nQueuedAtExit);
        // With two pictures or fewer the notice may be gone before it is seen, so its text is
        // checked only above that.
        if (nQueuedAtClick > 2) {
            QVERIFY(bWindowUpWithNotice);
            // Anchored at the start and capturing the number, so that the number told can be
            // compared and not only the wording.
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Saving (\\d+) pictures"))
                                                  .match(lstShown.isEmpty() ? QString() : lstShown.last());
            QVERIFY2(m.hasMatch(), qPrintable(lstShown.join('\n')));
            // The number told must lie between 1 and the count at the click, since the worker may
            // have written some before the notice came up.
            const int nTold = m.captured(1).toInt();
            QVERIFY2(nTold > 0 && nTold <= nQueuedAtClick, qPrintable(QString("%1 of %2").arg(nTold).arg(nQueuedAtClick)));
        }
        // Written when the loop ended, before the grid's end: every picture, each one whole.
        const QFileInfoList lstFiles = QDir(strShots).entryInfoList(QDir::Files);
        QCOMPARE(lstFiles.size(), kPictures);
        for (const QFileInfo &fi : lstFiles) {
            const QImage img(fi.filePath());
            // A file that was cut short does not load and gives a null image, and the size check
            // then rules out a wrong picture.
            QVERIFY2(!img.isNull(), qPrintable(fi.fileName()));
            QCOMPARE(img.size(), QSize(320, 240));
        }
        QVERIFY(pDlg->UnInit());
    }

    // A save that cannot be written is told; the file saved before stays as it was.
    void SaveFailureIsTold()
    {
        // A plain file stands where the configuration's folder would have to be. The save then
        // fails whatever rights the user has, which a write-protected folder would not ensure.
        const QString strBlocker = ConfigPath("not-a-folder");
        QFile blocker(strBlocker);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("x");
        // Closed so that its content is on disk before the saves are tried; the last check
        // compares it.
        blocker.close();
        const QString strConfig = QDir(strBlocker).filePath(QStringLiteral("PlayerConfig.xml"));
        auto pDlg = MakeMainWnd(strConfig);
        ModalCloser closer;
        QVERIFY(!pDlg->SaveConfiguration(true));
        QCOMPARE(closer.Boxes(), 1);
        // The message has to name the file, written with the system's own separators.
        QVERIFY2(closer.Texts().join('\n').contains(QDir::toNativeSeparators(strConfig)), qPrintable(closer.Texts().join('\n')));
        // Exit tells it too, once.
        closer.Clear();
        // Shutting down still succeeds when the save fails, and shows one box, counted afresh
        // after the Clear() above.
        QVERIFY(pDlg->UnInit());
        QCOMPARE(closer.Boxes(), 1);
        QCOMPARE(ReadAll(strBlocker), QByteArray("x"));
    }

    // The user's key file is away at start: the user is told once how many saved keys did not
    // open, the exit writes their protected texts back unchanged, and they open once it is back.
    void StoredKeysNotOpenedToldOnce()
    {
        // Runs three stages on one configuration: keys saved with the key file present, a start
        // and exit with it moved away, and a read after it is back.
        const QString strConfig = ConfigPath("keys-away.xml");
        CONFIG_INFO stInfo;
        SetDefaultConfigInfo(&stInfo);
        for (const QString &strPath : {m_strFileB, m_strFileC}) {
            CONFIG_ITEM_INFO stItem;
            stItem.MediaType = MEDIA_TYPE_FILE;
            stItem.FilePath = strPath;
            stItem.IsEncrypt = true;
            // A different key for each file, so an exchange between the two entries would show at
            // the end.
            stItem.DecryptKey = QStringLiteral("key-of-") + QFileInfo(strPath).baseName();
            stInfo.PlaylistFiles.insert(strPath, stItem);
        }
        QVERIFY(WriteConfig(strConfig, stInfo));
        // The protected texts as first written, kept to be compared with what the exit writes.
        const QStringList lstStored = StoredKeys(ReadAll(strConfig));
        QCOMPARE(lstStored.size(), 2);
        QVERIFY(lstStored.at(0).startsWith(QStringLiteral("enc1:")));
        // Moved away only after WriteConfig has protected the keys with it; before that there
        // would be nothing stored that needs it.
        const QString strKeyFile = CKeyProtector().KeyFilePath();
        const QString strAway = ConfigPath("key-away");
        // QFile::rename does not replace an existing file, so a leftover target would make it
        // fail.
        QFile::remove(strAway);
        QVERIFY(QFile::rename(strKeyFile, strAway));

        // Hidden first, so the single message counted below belongs to this start.
        if (NonModalMessageBox *pBox = NonModalMessageBox::GetInstance())
            pBox->hide();
        auto pDlg = MakeMainWnd(strConfig);
        QVERIFY(pDlg->RestorePlaylist());
        QVERIFY(WaitListOpens(*pDlg));
        QCOMPARE(pDlg->Playlist()->count(), 2);
        NonModalMessageBox *pNotice = NonModalMessageBox::GetInstance();
        QVERIFY(pNotice->isVisible());
        QCOMPARE(pNotice->Messages().size(), 1);
        // The message starts with the count: two saved keys, both of which failed.
        QVERIFY2(pNotice->Messages().first().startsWith(QStringLiteral("2 ")), qPrintable(pNotice->Messages().first()));
        // A second restore must add neither entries nor another message.
        QVERIFY(pDlg->RestorePlaylist());
        QVERIFY(WaitListOpens(*pDlg));
        QCOMPARE(pDlg->Playlist()->count(), 2);
        QCOMPARE(pNotice->Messages().size(), 1);
        QVERIFY(pDlg->UnInit());
        pNotice->hide();
        // The exit could not open the keys, so it has to carry their stored texts over as they
        // were; writing them empty or protected anew would lose them.
        QCOMPARE(StoredKeys(ReadAll(strConfig)), lstStored);
        // The exit must not have made a new key file: it could not open the old texts, and the
        // rename below would fail on it.
        QVERIFY(!QFile::exists(strKeyFile));

        QVERIFY(QFile::rename(strAway, strKeyFile));
        const CONFIG_INFO stBack = ReadConfigFile(strConfig);
        // With the key file back, the texts that went through the exit open to the keys given at
        // the start.
        for (const CONFIG_ITEM_INFO &stItem : stInfo.PlaylistFiles)
            QCOMPARE(stBack.PlaylistFiles.value(stItem.FilePath).DecryptKey, stItem.DecryptKey);
    }

    // The widget tree as it stands after Init: the window, the bars, the panel and the play area
    // between them, the buttons at the sizes of their pictures, the sliders' ranges.
    void WidgetTree()
    {
        // The sizes fit together with the one-pixel gaps: 250 + 1 + 663 = 914 across and 35 + 1 +
        // 529 = 565 down. A change to one bar therefore changes several of the expected numbers
        // below.
        auto pDlg = MakeMainWnd(ConfigPath("tree.xml"));
        // Finds a widget by its object name and gives null when there is none, which the loops
        // check before they use it.
        auto widget = [&](const char *szName) { return pDlg->findChild<QWidget *>(QString::fromLatin1(szName)); };
        QCOMPARE(pDlg->objectName(), QStringLiteral("Lumivue"));
        QCOMPARE(pDlg->size(), QSize(914, 565));
        QVERIFY(pDlg->windowFlags() & Qt::FramelessWindowHint);

        // Widths and heights the bars are fixed at; the play area takes what is left, with the
        // layouts' one-pixel spacing between the parts.
        const struct { const char *szName; int nWidth; int nHeight; } bars[] = {
            {"m_pTitleBarContainer", 914, 35},
            {"m_pPlaylistCtrlContainer", 250, 529},
            {"m_pListTitleContainer", 250, 35},
            {"m_pLabelListBottomBorder", 250, 1},
            {"m_pListToolBarContainer", 250, 35},
            {"m_pMainWndContainer", 663, 529},
            {"m_pStatusBarContainer", 663, 35},
            {"m_pCtrlBarContainer", 663, 75},
            {"m_pProgressBarContainer", 663, 18},
            {"m_pCtrlBtnsContainer", 663, 50},
        };
        // The name goes along as the message, so a missing widget is reported by name and not only
        // by the line.
        for (const auto &b : bars) {
            QWidget *pWidget = widget(b.szName);
            QVERIFY2(pWidget, b.szName);
            QCOMPARE(pWidget->size(), QSize(b.nWidth, b.nHeight));
        }
        // What the two bars and two gaps leave of the height: 529 - 35 - 75 - 2 = 417.
        QCOMPARE(pDlg->DlgShow()->size(), QSize(663, 417));
        // Top to bottom and left to right, in window coordinates.
        auto top = [&](QWidget *p) { return p->mapTo(pDlg.get(), QPoint(0, 0)); };
        // Each position follows from the sizes: the right part starts at 250 + 1 = 251, the play
        // area at 36 + 35 + 1 = 72 and the control bar at 72 + 417 + 1 = 490.
        QCOMPARE(top(widget("m_pTitleBarContainer")), QPoint(0, 0));
        QCOMPARE(top(widget("m_pPlaylistCtrlContainer")), QPoint(0, 36));
        QCOMPARE(top(widget("m_pStatusBarContainer")), QPoint(251, 36));
        QCOMPARE(top(pDlg->DlgShow()), QPoint(251, 72));
        QCOMPARE(top(widget("m_pCtrlBarContainer")), QPoint(251, 490));
        QCOMPARE(top(pDlg->Playlist()).y(), 71);
        // Flush with the bottom of the panel: 36 + 529 - 35 = 530.
        QCOMPARE(top(widget("m_pListToolBarContainer")).y(), 530);

        const struct { const char *szName; int nSide; } buttons[] = {
            {"m_pBtnMainMenu", 24}, {"m_pBtnMin", 24}, {"m_pBtnMax", 24}, {"m_pBtnExit", 24},
            {"m_pBtnPlaylistClose", 16},
            {"m_pBtnListAdd", 26}, {"m_pBtnListDelete", 26}, {"m_pBtnPlayMode", 26},
            {"m_pBtnPartZoom", 26}, {"m_pBtnFileCut", 26}, {"m_pBtnCapPic", 26}, {"m_pBtnConCapPic", 26},
            {"m_pBtnTopMode", 26}, {"m_pBtnFullScreen", 26},
            {"m_pBtnPlaylist", 26}, {"m_pBtnOpenFiles", 26}, {"m_pBtnTools", 26},
            {"m_pBtnReversePlay", 26}, {"m_pBtnSlow", 26}, {"m_pBtnLastFrame", 26}, {"m_pBtnPlayOrPause", 50},
            {"m_pBtnStop", 26}, {"m_pBtnNextFrame", 26}, {"m_pBtnFast", 26}, {"m_pBtnSyncPlay", 26},
            {"m_pBtnMute", 26}, {"m_pBtnLayout", 26},
        };
        for (const auto &b : buttons) {
            QWidget *pBtn = widget(b.szName);
            QVERIFY2(pBtn, b.szName);
            QVERIFY2(pBtn->size() == QSize(b.nSide, b.nSide), b.szName);
            // A button that took the keyboard focus would draw key presses away from the window
            // and its hot keys.
            QVERIFY2(pBtn->focusPolicy() == Qt::NoFocus, b.szName);
        }
        QCOMPARE(widget("m_pBtnLanguage")->size(), QSize(80, 15));
        // The control bar's buttons sit in its button row, the title bar's in the title bar.
        QVERIFY(widget("m_pCtrlBtnsContainer")->isAncestorOf(widget("m_pBtnPlayOrPause")));
        QVERIFY(widget("m_pStatusBarContainer")->isAncestorOf(widget("m_pBtnFullScreen")));
        QVERIFY(widget("m_pTitleBarContainer")->isAncestorOf(widget("m_pBtnExit")));
        QVERIFY(widget("m_pListToolBarContainer")->isAncestorOf(widget("m_pBtnPlayMode")));

        // The cast gives null when the widget is missing or is not a slider, so one check below
        // covers both.
        auto *pProgress = qobject_cast<QSlider *>(widget("m_pSliderPlayProgress"));
        auto *pSound = qobject_cast<QSlider *>(widget("m_pSliderSound"));
        QVERIFY(pProgress && pSound);
        QCOMPARE(QList<int>({pProgress->minimum(), pProgress->maximum(), pProgress->value()}), QList<int>({0, 65535, 0}));
        // The volume starts at half of the range: 65535 / 2, rounded down, is 32767.
        QCOMPARE(QList<int>({pSound->minimum(), pSound->maximum(), pSound->value()}), QList<int>({0, 65535, 32767}));
        QCOMPARE(pSound->size(), QSize(70, 18));
        QCOMPARE(pDlg->LabelPlayedTime()->width(), 50);
        QCOMPARE(pDlg->LabelTotalTime()->width(), 50);

        // A second build adds nothing.
        const int nWidgets = pDlg->findChildren<QWidget *>().size();
        // InitUI has already run for this window, so a repeated call must succeed and leave the
        // number of widgets as it was.
        QVERIFY(pDlg->InitUI());
        QCOMPARE(pDlg->findChildren<QWidget *>().size(), nWidgets);
        pDlg->UnInit();
    }

    // Outside full screen Escape has nothing to leave, and it must not be taken as a request to
    // close the window.
    void EscapeDoesNotClose()
    {
        auto pDlg = MakeMainWnd(ConfigPath("escape.xml"));
        QTest::keyClick(pDlg.get(), Qt::Key_Escape);
        QVERIFY(pDlg->isVisible());
        pDlg->UnInit();
    }

    // Uses a bare object that has not been through MakeMainWnd. The queries must answer with zero,
    // empty or false when there is no grid or playlist behind them to ask.
    void QueriesWithoutWidgets()
    {
        CLumivueDlg dlg;
        QCOMPARE(dlg.GetSelWndIndex(), 0);
        QCOMPARE(dlg.GetSelWndPlayState(), 0);
        QVERIFY(!dlg.IsSyncPlay());
        QCOMPARE(dlg.GetSelWndFileTime(), 0u);
        QCOMPARE(dlg.GetSelWndPlayedTime(), 0u);
        // A call that would change something has to report failure here, not pretend that it
        // worked.
        QVERIFY(!dlg.SetSelWndPlayTime(3));
        QVERIFY(dlg.GetSelWndFilePath().isEmpty());
        QVERIFY(!dlg.IsFileCutWndVisible());
        QStringList lst;
        QVERIFY(!dlg.GetPlaylistFiles(lst));
    }
};

QTEST_MAIN(tst_MainWndStartup)
#include "tst_mainwndstartup.moc"
