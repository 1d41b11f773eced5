// What the main window does while files play: the play-end policy (single, list order, loop
// single, loop list with its give-up rule), a real end that opens the next entry, the one-second
// timer over a real recording, and full screen in and out.
#include "tests/app/MainWndTestUtil.h"

#include "ui/CCustomSlider.h"
#include "ui/CSkinButton.h"
#include "ui/TextLabel.h"

#include <QCursor>
#include <QScreen>
#include <QStandardPaths>

using namespace mainwndtest;

// Builds a window with Fresh() at the start of each test, fills its playlist or opens files, then
// calls the window's handlers or sends it events and reads the outcome back from the grid, the
// playlist and the labels. The recordings are made once in initTestCase and shared by the tests,
// so a test that deletes a file has to work on a copy. Opens run on workers, so the tests wait for
// them before they look at a play state.
class tst_MainWndPlay : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The "ok<i>" names of PlayEndPolicy index this list. 50 frames at 25 per second make 2 s, the
    // total in the expected progress text "00:00:00/00:00:02".
    QStringList m_lstOk;      // four short recordings
    // Two files with different paths, so one playlist can hold two failing entries and the marks
    // can be told apart by row.
    QString m_strJunk1, m_strJunk2;
    QString m_strFive;        // 5 s, 125 frames
    QString m_strLongName;
    std::unique_ptr<ModalCloser> m_pCloser;
    // Null until the first Fresh(), so Grid() and List(), which go through it unchecked, need a
    // Fresh() before them.
    std::unique_ptr<CLumivueDlg> m_pDlg;

    CDlgShow *Grid() const { return m_pDlg->DlgShow(); }
    CPlaylist *List() const { return m_pDlg->Playlist(); }

    // Replaces the window under test with a new one showing nLayout play windows, and forgets the
    // message boxes counted so far.
    void Fresh(int nLayout = 1)
    {
        // The old window must be shut down first: the assignment below builds the new window, on
        // the same play.xml, before it destroys the old one.
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg = MakeMainWnd(m_dir.filePath(QStringLiteral("play.xml")));
        Grid()->SetPlayWndNum(nLayout);
        m_pCloser->Clear();
    }

    // Adds an entry by path alone: a path beginning with the stream scheme goes in as a stream
    // with its type set, anything else as a file whose type is left at the OpenInfo default.
    // Returns the playlist's own answer.
    bool Add(const QString &strPath)
    {
        OpenInfo stOpen;
        if (strPath.startsWith(QLatin1String("rtsp://"))) {
            stOpen.MediaType = MEDIA_TYPE_STREAM;
            stOpen.FilePath = strPath;
            return List()->AddStreamItem(&stOpen);
        }
        stOpen.FilePath = strPath;
        return List()->AddFileItem(&stOpen);
    }

    // Opens playlist row nRow in window nWnd as the entry describes it and waits for the worker.
    // The chain stops at the first step that fails, so false may mean a missing row, a refused
    // open or a wait that ran out.
    bool OpenRow(int nWnd, int nRow)
    {
        OpenInfo stOpen;
        return List()->GetItemInfo(nRow, &stOpen) && m_pDlg->OpenFileInWnd(nWnd, &stOpen) && WaitFileOpens(*m_pDlg->DlgShow());
    }

private slots:
    void initTestCase()
    {
        // Makes QStandardPaths answer with its test folders, so the run does not touch the user's
        // own settings. It has to come before a window is built.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        for (int i = 0; i < 4; ++i) {
            m_lstOk << MakeFixture(m_dir, QStringLiteral("ok%1.mp4").arg(i), Spec(50));
            QVERIFY(!m_lstOk.last().isEmpty());
        }
        m_strJunk1 = MakeJunk(m_dir, QStringLiteral("junk1.mp4"));
        m_strJunk2 = MakeJunk(m_dir, QStringLiteral("junk2.mp4"));
        // At 25 frames per second a whole second s starts at frame 25 * s; TimerShowsPosition
        // relies on this when it goes to frames 50 and 100.
        m_strFive = MakeFixture(m_dir, QStringLiteral("five.mp4"), Spec(125));
        // The name has 7 + 110 + 4 = 121 characters, too wide for the file name label, while its
        // start and its extension remain easy to recognise.
        m_strLongName = MakeFixture(m_dir, QStringLiteral("camera-") + QString(110, QLatin1Char('x')) + QStringLiteral(".mp4"),
                                    Spec(50));
        QVERIFY(!m_strFive.isEmpty() && !m_strLongName.isEmpty());
        m_pCloser = std::make_unique<ModalCloser>();
    }
    // Runs even when no test got as far as Fresh(), hence the null check.
    void cleanupTestCase()
    {
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg.reset();
    }

    // In each row the entry nEndedRow plays in window 0 and its end is then handled under nMode.
    // lstInvalid names the rows that must be marked as not opening afterwards.
    void PlayEndPolicy_data()
    {
        // Entries: "ok<i>" a recording, "junk" a file that does not open, "stream" a URL entry,
        // "gone" a recording deleted before its end is handled.
        QTest::addColumn<int>("nMode");
        QTest::addColumn<QStringList>("lstEntries");
        QTest::addColumn<int>("nEndedRow");
        QTest::addColumn<int>("nStateAfter");
        QTest::addColumn<int>("nShownRow");   // the entry the window shows afterwards, -1 none
        QTest::addColumn<QList<int>>("lstInvalid");
        const QStringList two{QStringLiteral("ok0"), QStringLiteral("ok1")};
        const QStringList three{QStringLiteral("ok0"), QStringLiteral("ok1"), QStringLiteral("ok2")};
        // A stopped window still shows its file: the state changes but the path of row 0 stays.
        QTest::newRow("single: stops") << int(PLAY_MODE_SINGLE) << two << 0 << int(PLAY_STATE_STOPPED) << 0 << QList<int>{};
        QTest::newRow("unknown mode: as single") << 7 << two << 0 << int(PLAY_STATE_STOPPED) << 0 << QList<int>{};
        QTest::newRow("loop single: plays again")
            << int(PLAY_MODE_LOOP_SINGLE) << two << 0 << int(PLAY_STATE_PLAYING) << 0 << QList<int>{};
        QTest::newRow("list: the next entry") << int(PLAY_MODE_LIST) << three << 0 << int(PLAY_STATE_PLAYING) << 1 << QList<int>{};
        // Row 1 of two has nothing after it, and list mode does not wrap, so the window stops on
        // the entry that ended.
        QTest::newRow("list: the last entry stops")
            << int(PLAY_MODE_LIST) << two << 1 << int(PLAY_STATE_STOPPED) << 1 << QList<int>{};
        // From row 0 the search passes the stream in row 1 without marking it, fails on the junk
        // in row 2 and marks it, then opens row 3.
        QTest::newRow("list: streams skipped, failures marked")
            << int(PLAY_MODE_LIST)
            << QStringList{QStringLiteral("ok0"), QStringLiteral("stream"), QStringLiteral("junk"), QStringLiteral("ok3")} << 0
            << int(PLAY_STATE_PLAYING) << 3 << QList<int>{2};
        // Row 2 is the last of three, so the entry after it is row 0.
        QTest::newRow("loop list: wraps to the first")
            << int(PLAY_MODE_LOOP_LIST) << three << 2 << int(PLAY_STATE_PLAYING) << 0 << QList<int>{};
        // With one entry the next one is the ended entry itself.
        QTest::newRow("loop list: one entry replays")
            << int(PLAY_MODE_LOOP_LIST) << QStringList{QStringLiteral("ok0")} << 0 << int(PLAY_STATE_PLAYING) << 0
            << QList<int>{};
        // Rows 1 and 2 fail and are marked, then the search comes round to row 0, which still
        // opens.
        QTest::newRow("loop list: the others fail, the ended entry is tried again")
            << int(PLAY_MODE_LOOP_LIST) << QStringList{QStringLiteral("ok0"), QStringLiteral("junk"), QStringLiteral("junk2")}
            << 0 << int(PLAY_STATE_PLAYING) << 0 << QList<int>{1, 2};
        // Row 0 plays, is deleted and ends. Rows 1 and 3 fail, row 2 is a stream and is passed
        // over, and row 0 fails too when its turn comes. Having been round once, the search must
        // end with an idle window instead of circling for ever.
        QTest::newRow("loop list: nothing opens, the search gives up")
            << int(PLAY_MODE_LOOP_LIST)
            << QStringList{QStringLiteral("gone"), QStringLiteral("junk"), QStringLiteral("stream"), QStringLiteral("junk2")} << 0
            << int(PLAY_STATE_IDLE) << -1 << QList<int>{0, 1, 3};
    }
    // Turns the entry names into real paths, plays the ended row, calls the play-end handler
    // directly and compares the window and the playlist with the expected row.
    void PlayEndPolicy()
    {
        QFETCH(int, nMode);
        QFETCH(QStringList, lstEntries);
        QFETCH(int, nEndedRow);
        QFETCH(int, nStateAfter);
        QFETCH(int, nShownRow);
        QFETCH(QList<int>, lstInvalid);
        Fresh();
        // A folder for this data row alone, so the "gone" recording is a copy and deleting it
        // leaves m_lstOk whole for the later tests.
        QTemporaryDir dirGone;
        const QString strGone = dirGone.filePath(QStringLiteral("gone.mp4"));
        QVERIFY(QFile::copy(m_lstOk.at(0), strGone));
        QStringList lstPaths;
        // Paths are added in the order of the names, so an index in lstPaths is also the playlist
        // row; the path check further down depends on it.
        for (const QString &strKind : lstEntries) {
            if (strKind.startsWith(QLatin1String("ok")))
                lstPaths << m_lstOk.at(strKind.mid(2).toInt());
            else if (strKind == QLatin1String("junk"))
                lstPaths << m_strJunk1;
            else if (strKind == QLatin1String("junk2"))
                lstPaths << m_strJunk2;
            else if (strKind == QLatin1String("stream"))
                lstPaths << QStringLiteral("rtsp://192.0.2.7/live");
            else
                lstPaths << strGone;
            QVERIFY(Add(lstPaths.last()));
        }
        m_pDlg->SetPlayMode(nMode);
        QVERIFY(OpenRow(0, nEndedRow));
        // One tick by hand puts a progress text on the playing entry. Without it the later check
        // that the text was cleared would pass for an entry that never had one.
        QVERIFY(m_pDlg->On_PlayerTimer());
        QVERIFY(!List()->ItemWidget(nEndedRow)->GetProgressText().isEmpty());
        // Removed only after it was opened: the recording must play first and fail when it is
        // opened again.
        if (lstEntries.at(nEndedRow) == QLatin1String("gone"))
            QVERIFY(QFile::remove(strGone));

        QVERIFY(m_pDlg->On_FilePlayEnd(0));
        // The next entry opens on a worker; one that fails is checked for a key (on a worker too)
        // and hands the search on to the entry after it.
        QVERIFY(WaitOpensAndChecks(*m_pDlg));
        QCOMPARE(Grid()->GetPlayState(0), nStateAfter);
        // -1 means the window shows no file, so there is no path to compare.
        if (nShownRow >= 0)
            QCOMPARE(Grid()->GetFilePath(0), lstPaths.at(nShownRow));
        // The ended file's progress goes (no other window shows it), unless it opened again and the
        // open's own tick set it anew.
        if (nShownRow != nEndedRow || nStateAfter != PLAY_STATE_PLAYING || nMode == PLAY_MODE_LOOP_SINGLE)
            QVERIFY(List()->ItemWidget(nEndedRow)->GetProgressText().isEmpty());
        else
            QCOMPARE(List()->ItemWidget(nEndedRow)->GetProgressText(), QStringLiteral("00:00:00/00:00:02"));
        // Compared in both directions: a listed row must be marked and an unlisted one must not,
        // which is how a skipped stream is shown to stay unmarked.
        for (int nRow = 0; nRow < lstEntries.size(); ++nRow)
            QVERIFY2(EntryInfo(*List(), nRow).Invalid == lstInvalid.contains(nRow), qPrintable(QString::number(nRow)));
        QVERIFY(!m_pDlg->IsFullScreen());
    }

    // A loop is the same file going on: rotation, overlays and partial zoom survive the stop and
    // replay, on the selected window and on another.
    void LoopSingleKeepsThePicture_data()
    {
        QTest::addColumn<bool>("bSelected");
        QTest::newRow("selected window") << true;
        QTest::newRow("another window") << false;
    }
    // Gives window 1 a zoom, a rotation and a changed overlay mask, handles its end in loop single
    // mode and expects all three unchanged.
    void LoopSingleKeepsThePicture()
    {
        QFETCH(bool, bSelected);
        // With four windows the two recordings go to windows 0 and 1, and the selection ends on
        // window 1. The calls that set the zoom and the rotation act on the selection, so that is
        // checked first.
        Fresh(4);
        QVERIFY(m_pDlg->OpenFileList({m_lstOk.at(0), m_lstOk.at(1)}));
        QVERIFY(WaitListOpens(*m_pDlg));
        CPlayWnd *pWnd = Grid()->GetPlayWnd(1);
        QCOMPARE(Grid()->GetSelWndIndex(), 1);
        // The zoom needs the picture's size, known once a picture was decoded.
        QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*Grid(), 1) >= 0, 15000);
        QVERIFY(Grid()->EnableSelPartZoom(true));
        QVERIFY(pWnd->On_PartZoomScalePlus());
        QVERIFY(Grid()->SetSelRotateAngle(1));
        // Switches off the overlay with value 2. An untouched window has mask 7, as window 0 shows
        // at the end, so 7 without 2 leaves the 5 expected after the replay.
        QVERIFY(Grid()->RenderPrivateData(1, 2, false));
        // The zoom values are read here and compared later, so the test does not depend on the
        // size of one zoom step.
        const int nScale = pWnd->GetZoomScale();
        const QPoint ptCenter = pWnd->GetZoomCenter();
        // With window 0 selected, the picture settings must be kept for the window that ended and
        // not for the selected one.
        if (!bSelected)
            QVERIFY(Grid()->On_ChangeSelWnd(0));
        m_pDlg->SetPlayMode(PLAY_MODE_LOOP_SINGLE);
        // No wait follows: in this mode the window is expected to be playing again when the
        // handler returns.
        QVERIFY(m_pDlg->On_FilePlayEnd(1));
        QCOMPARE(Grid()->GetPlayState(1), int(PLAY_STATE_PLAYING));
        QCOMPARE(pWnd->GetRotateAngle(), 1);
        QCOMPARE(pWnd->GetRenderPrivateData(), 5);
        QVERIFY(pWnd->IsPartZoom());
        QCOMPARE(pWnd->GetZoomScale(), nScale);
        QCOMPARE(pWnd->GetZoomCenter(), ptCenter);
        // The other window was left as it was.
        QCOMPARE(Grid()->GetPlayWnd(0)->GetRotateAngle(), -1);
        QCOMPARE(Grid()->GetPlayWnd(0)->GetRenderPrivateData(), 7);
    }

    // A file without an entry has no place in the list to go on from. The handler must return
    // false and leave the window alone, although the list holds another entry that could be
    // opened.
    void PlayEndOfFileNotInPlaylist()
    {
        Fresh();
        m_pDlg->SetPlayMode(PLAY_MODE_LIST);
        QVERIFY(Add(m_lstOk.at(1)));
        OpenInfo stOpen;
        // This file has no playlist entry to take its type from, so the type is set by hand.
        stOpen.MediaType = MEDIA_TYPE_FILE;
        stOpen.FilePath = m_lstOk.at(0);
        QVERIFY(m_pDlg->OpenFileInWnd(0, &stOpen));
        QVERIFY(WaitFileOpens(*m_pDlg->DlgShow()));
        QVERIFY(!m_pDlg->On_FilePlayEnd(0));
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
        QCOMPARE(Grid()->GetFilePath(0), m_lstOk.at(0));
    }

    // Lets the file really run out, so the signal from the grid has to reach the window's handler
    // by its own connection.
    void RealEndOpensTheNextEntry()
    {
        Fresh();
        m_pDlg->SetPlayMode(PLAY_MODE_LIST);
        QVERIFY(Add(m_lstOk.at(0)));
        QVERIFY(Add(m_lstOk.at(1)));
        QVERIFY(OpenRow(0, 0));
        // The spy is attached before the jump to the end, or a quick end signal could be missed.
        QSignalSpy spyEnd(Grid(), &CDlgShow::Sig_FileEnd);
        QVERIFY(m_pDlg->On_GoToEnd());
        QVERIFY(spyEnd.wait(testwait::Ms(5000)));
        QTRY_COMPARE(Grid()->GetFilePath(0), m_lstOk.at(1));
        QVERIFY(WaitFileOpens(*Grid()));   // the next entry opens on its worker, then plays
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
    }

    // Follows one paused recording through the labels, the slider, seeking and the volume bar,
    // then checks that a stop resets the display.
    void TimerShowsPosition()
    {
        Fresh();
        QVERIFY(m_pDlg->OpenFileList({m_strFive}));
        QVERIFY(WaitListOpens(*m_pDlg));
        // Paused, the position stays where SetFramePos puts it, so the exact values below hold
        // however late a tick comes.
        QVERIFY(m_pDlg->On_PlayOrPause());
        QCOMPARE(Grid()->GetCurPlayState(), int(PLAY_STATE_PAUSED));
        QVERIFY(Grid()->SetFramePos(50));
        QTRY_COMPARE(ShownIndex(*Grid(), 0), 50);
        // The timer's own ticks.
        QTRY_COMPARE_WITH_TIMEOUT(m_pDlg->LabelFrame()->text(), QStringLiteral("50/125"), 15000);
        QCOMPARE(m_pDlg->LabelPlayedTime()->text(), QStringLiteral("00:00:02"));
        QCOMPARE(m_pDlg->LabelTotalTime()->text(), QStringLiteral("00:00:05"));
        // The slider runs from 0 to 65535 over the whole file: 2 s of 5 s is 131070 / 5 = 26214.
        QCOMPARE(m_pDlg->SliderPlayProgress()->value(), 2 * 65535 / 5);
        QCOMPARE(m_pDlg->LabelFileName()->text(), QStringLiteral("five.mp4"));
        QCOMPARE(List()->ItemWidget(0)->GetProgressText(), QStringLiteral("00:00:02/00:00:05"));

        // Held down, the slider is left alone; released, the next tick moves it.
        QVERIFY(m_pDlg->On_PlayProgressSliderMousePress());
        QVERIFY(Grid()->SetFramePos(100));
        // The time label goes on following the picture while the slider is held. Waiting for
        // 00:00:04 proves that a tick has passed, so the unchanged slider on the next line means
        // something.
        QTRY_COMPARE_WITH_TIMEOUT(m_pDlg->LabelPlayedTime()->text(), QStringLiteral("00:00:04"), 15000);
        QCOMPARE(m_pDlg->SliderPlayProgress()->value(), 2 * 65535 / 5);
        QVERIFY(m_pDlg->On_PlayProgressSliderMouseRelease());
        QTRY_COMPARE_WITH_TIMEOUT(m_pDlg->SliderPlayProgress()->value(), 4 * 65535 / 5, 15000);

        // The slider seeks by its fraction of the frames.
        QVERIFY(m_pDlg->On_SetPlayProgress(65535 / 5));
        // 65535 / 5 is a fifth of the range, and a fifth of 125 frames is frame 25.
        QTRY_COMPARE(ShownIndex(*Grid(), 0), 25);
        // A drag released beyond the bar's right end goes to the last frame.
        CCustomSlider *pProgress = m_pDlg->SliderPlayProgress();
        // Real mouse events this time: pressed in the middle of the bar and released 40 pixels to
        // the right of it.
        QTest::mousePress(pProgress, Qt::LeftButton, {}, QPoint(pProgress->width() / 2, pProgress->height() / 2));
        QTest::mouseRelease(pProgress, Qt::LeftButton, {}, QPoint(pProgress->width() + 40, pProgress->height() / 2));
        QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*Grid(), 0), 124, 15000);
        // The full value would be frame 125, but frames count from 0, so it must be held at 124.
        QVERIFY(m_pDlg->On_SetPlayProgress(65535));
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetSelCurrentFrameNum(), 124, 15000);
        // The same beyond the volume bar's end: full volume, which also ends the mute.
        QVERIFY(m_pDlg->On_Mute());
        QVERIFY(m_pDlg->IsMute());
        CCustomSlider *pSound = m_pDlg->SliderSound();
        QTest::mousePress(pSound, Qt::LeftButton, {}, QPoint(pSound->width() / 2, pSound->height() / 2));
        QTest::mouseRelease(pSound, Qt::LeftButton, {}, QPoint(pSound->width() + 40, pSound->height() / 2));
        QCOMPARE(pSound->value(), 65535);
        QVERIFY(!m_pDlg->IsMute());
        QCOMPARE(Grid()->GetPlayWnd(0)->GetSoundState(), 1);

        QVERIFY(m_pDlg->On_Stop());
        // A tick by hand, so the cleared display can be checked at once without waiting for the
        // timer.
        QVERIFY(m_pDlg->On_PlayerTimer());
        QVERIFY(m_pDlg->LabelFrame()->text().isEmpty());
        QVERIFY(m_pDlg->LabelFileName()->text().isEmpty());
        QCOMPARE(m_pDlg->LabelPlayedTime()->text(), QStringLiteral("00:00:00"));
        QCOMPARE(m_pDlg->LabelTotalTime()->text(), QStringLiteral("00:00:00"));
        QCOMPARE(m_pDlg->SliderPlayProgress()->value(), 0);
        QVERIFY(!m_pDlg->SliderPlayProgress()->isEnabled());
    }

    // The label shows a shortened name that keeps both ends, while the tool tip holds the whole
    // one.
    void LongNameElidedInTheMiddle()
    {
        Fresh();
        QVERIFY(m_pDlg->OpenFileList({m_strLongName}));
        QVERIFY(WaitListOpens(*m_pDlg));
        const QString strName = QFileInfo(m_strLongName).fileName();
        QCOMPARE(m_pDlg->LabelFileName()->toolTip(), strName);
        const QString strShown = m_pDlg->LabelFileName()->text();
        QVERIFY(strShown.size() < strName.size());
        QVERIFY(strShown.startsWith(QLatin1String("camera-")));
        QVERIFY(strShown.endsWith(QLatin1String(".mp4")));
        // Measured in the label's own font, since the limit of 300 is in pixels and not in
        // characters.
        QVERIFY(QFontMetrics(m_pDlg->LabelFileName()->font()).horizontalAdvance(strShown) <= 300);
    }

    // Goes through entering, calling the bars with the cursor, and the ways out. On the way in,
    // the play area and both bars become windows of their own; on the way out they must be
    // children again.
    void FullScreenInAndOut()
    {
        Fresh();
        QVERIFY2(!m_pDlg->On_FullScreen(), "full screen with nothing playing");
        QVERIFY(m_pDlg->OpenFileList({m_strFive}));
        QVERIFY(WaitListOpens(*m_pDlg));
        QWidget *pStatus = m_pDlg->StatusBar();
        QWidget *pCtrl = m_pDlg->CtrlBar();
        // Kept so the way out can be checked to put the play area back exactly where it was.
        const QRect rcGridBefore = Grid()->geometry();

        QVERIFY(m_pDlg->On_FullScreen());
        QVERIFY(m_pDlg->IsFullScreen());
        QVERIFY(Grid()->isWindow());
        QVERIFY(Grid()->isFullScreen());
        QVERIFY(pStatus->isWindow() && pCtrl->isWindow());
        QVERIFY(!pStatus->isVisible() && !pCtrl->isVisible());
        QVERIFY(m_pDlg->findChild<CSkinButton *>(QStringLiteral("m_pBtnFullScreen"))->isEnabled());
        QVERIFY(!m_pDlg->findChild<CSkinButton *>(QStringLiteral("m_pBtnTopMode"))->isEnabled());

        // The cursor at the top edge calls both bars; away from them, they slide out again.
        const QRect rcScreen = m_pDlg->screen()->geometry();
        QCursor::setPos(rcScreen.center().x(), rcScreen.top() + 2);
        QTRY_VERIFY_WITH_TIMEOUT(pStatus->isVisible() && pStatus->geometry().top() == rcScreen.top(), 15000);
        // A QRect's bottom() is its last row of pixels, so equality means the bar is flush with
        // the screen's edge and has finished sliding.
        QTRY_VERIFY_WITH_TIMEOUT(pCtrl->isVisible() && pCtrl->geometry().bottom() == rcScreen.bottom(), 15000);
        QCOMPARE(pStatus->width(), rcScreen.width());
        QCursor::setPos(rcScreen.center());
        // A bar counts as gone by its position beyond the screen's edge, not by being hidden.
        QTRY_VERIFY_WITH_TIMEOUT(pStatus->geometry().bottom() < rcScreen.top(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(pCtrl->geometry().top() > rcScreen.bottom(), 15000);

        // Escape leaves; everything is back inside the main window.
        QTest::keyClick(m_pDlg.get(), Qt::Key_Escape);
        QVERIFY(!m_pDlg->IsFullScreen());
        QVERIFY(!Grid()->isWindow() && !pStatus->isWindow() && !pCtrl->isWindow());
        QVERIFY(pStatus->isVisible() && pCtrl->isVisible() && Grid()->isVisible());
        // Polled, because the layout may settle only after further events have run.
        QTRY_COMPARE(Grid()->geometry(), rcGridBefore);
        QVERIFY(m_pDlg->isVisible());

        // Stopping the last playing window leaves full screen too; so does a second double-click.
        QVERIFY(m_pDlg->On_FullScreen());
        QVERIFY(m_pDlg->On_Stop());
        QVERIFY(!m_pDlg->IsFullScreen());
        QVERIFY(!Grid()->isWindow());
        // Stop left nothing playing, and full screen is refused then, so the file is opened again
        // before the double-click.
        QVERIFY(m_pDlg->OpenFileList({m_strFive}));
        QVERIFY(WaitListOpens(*m_pDlg));
        QVERIFY(m_pDlg->On_DbClickPlayWnd(0));
        QVERIFY(m_pDlg->IsFullScreen());
        QVERIFY(m_pDlg->On_DbClickPlayWnd(0));
        QVERIFY(!m_pDlg->IsFullScreen());
    }

    // The play area is a window of its own in full screen and can be closed by itself. That must
    // close the main window, not leave it running without a picture.
    void ClosingTheFullScreenPictureEndsTheProgram()
    {
        Fresh();
        QVERIFY(m_pDlg->OpenFileList({m_strFive}));
        QVERIFY(WaitListOpens(*m_pDlg));
        QVERIFY(m_pDlg->On_FullScreen());
        // close() returns false because the play area refuses its own close event; the main window
        // goes a little later, hence the polling below.
        QVERIFY(!Grid()->close());
        QTRY_VERIFY(!m_pDlg->isVisible());
        QVERIFY(!m_pDlg->IsFullScreen());
        QVERIFY(!Grid()->isWindow());
    }
};

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(tst_MainWndPlay)
#include "tst_mainwndplay.moc"
