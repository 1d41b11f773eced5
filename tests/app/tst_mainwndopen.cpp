// The roads to a play window: a list of files (the command line, the pickers), the folder walk,
// the playlist's request with its refusals, the gate's side effects, and drag and drop with the
// drop hint.
#include "tests/app/MainWndTestUtil.h"

#include "app/AutoExpandWnd.h"
#include "playback/CPlayHelper.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

using namespace mainwndtest;

// Checks each way of opening files by its visible results: the playlist rows, the state and path
// of the grid windows, the selection and the message boxes counted by m_pCloser. The recordings
// are made once in initTestCase and shared, while tests that need a main window build their own
// through Fresh(). Opens end on workers, so a test first makes its request, then waits with
// WaitListOpens, WaitFileOpens or WaitDrop, and only then compares paths and play states. Checks
// placed before the wait are deliberate: they pin down what must already hold when the call
// returns.
class tst_MainWndOpen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_lstFiles;   // six recordings
    QString m_strJunk;
    QString m_strSyncA;
    QString m_strSyncB;
    std::unique_ptr<ModalCloser> m_pCloser;
    // Declared after m_dir and m_pCloser, so it is destroyed before them: the window keeps its
    // configuration file in m_dir, and the folder has to outlive it.
    std::unique_ptr<CLumivueDlg> m_pDlg;

    // Asks the dialog each time instead of keeping a pointer, because Fresh() replaces the dialog
    // and its grid between tests.
    CDlgShow *Grid() const { return m_pDlg->DlgShow(); }
    CPlaylist *List() const { return m_pDlg->Playlist(); }

    // Gives a test a new main window with nLayout windows in the grid. Each call uses the same
    // open.xml.
    void Fresh(int nLayout)
    {
        // The assignment below builds the new dialog before unique_ptr deletes the old one, so
        // both exist for a moment. The old one is shut down first and is no longer active while
        // its successor is set up.
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg = MakeMainWnd(m_dir.filePath(QStringLiteral("open.xml")));
        Grid()->SetPlayWndNum(nLayout);
        // Forgets boxes raised so far, so that the counts in a test start at 0.
        m_pCloser->Clear();
    }

    QList<QUrl> Urls(const QStringList &lstPaths) const
    {
        QList<QUrl> lstUrls;
        for (const QString &strPath : lstPaths)
            lstUrls << QUrl::fromLocalFile(strPath);
        return lstUrls;
    }

    // A drop is listed once a worker has looked at its files, one entry per turn of the event
    // loop when it brings several, and its files open on workers.
    bool WaitDrop() const
    {
        // The order matters: until the drop has been listed there may be no list opens to wait
        // for, and WaitListOpens alone could return too early. A drop still pending after the time
        // limit gives false without the second wait.
        return testwait::For([&] { return !m_pDlg->IsDropPending(); }, 15000) && WaitListOpens(*m_pDlg);
    }

    // A drag that enters at a point of the main window and, when bDrop, drops there.
    bool DragAndDrop(const QList<QUrl> &lstUrls, QPoint ptLocal, bool bDrop)
    {
        // The events hold only a pointer to this local object. That is enough because sendEvent
        // handles them before it returns.
        QMimeData mime;
        mime.setUrls(lstUrls);
        QDragEnterEvent enter(ptLocal, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_pDlg.get(), &enter);
        // A refused drag ends here and no drop is sent, as a real drag source would behave. False
        // can therefore mean either a refusal or, with bDrop, a wait that ran out.
        if (!enter.isAccepted())
            return false;
        if (bDrop) {
            QDropEvent drop(QPointF(ptLocal), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_pDlg.get(), &drop);
            return WaitDrop();
        }
        return true;
    }

    // Goes through global coordinates because the drag events are sent to the dialog and need its
    // coordinates, whatever widgets lie between it and the play window.
    QPoint WndCentre(int nWnd) const
    {
        CPlayWnd *pWnd = Grid()->GetPlayWnd(nWnd);
        return m_pDlg->mapFromGlobal(pWnd->mapToGlobal(pWnd->rect().center()));
    }

private slots:
    void initTestCase()
    {
        // Sends QStandardPaths to test locations, so the run does not touch the user's own
        // settings and data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        fixture::VideoSpec specSound = Spec(50);
        specSound.strAudio = "aac";
        for (int i = 0; i < 6; ++i) {
            m_lstFiles << MakeFixture(m_dir, QStringLiteral("f%1.mp4").arg(i), specSound);
            QVERIFY(!m_lstFiles.last().isEmpty());
        }
        m_strJunk = MakeJunk(m_dir, QStringLiteral("junk.mp4"));
        QVERIFY(MakeSyncPair(m_dir, 100, &m_strSyncA, &m_strSyncB));
        // Has to exist before the first test, since Fresh() calls Clear() on it without a null
        // check.
        m_pCloser = std::make_unique<ModalCloser>();
    }
    void cleanupTestCase()
    {
        // Qt Test runs this even when initTestCase failed, and then there may be no dialog yet.
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg.reset();
    }

    void OpenFileList_data()
    {
        // nOpened is the smaller of nLayout and nFiles: 6 files over 4 windows list 6 entries but
        // open 4, and the last two stay in the playlist only.
        QTest::addColumn<int>("nLayout");
        QTest::addColumn<int>("nFiles");
        QTest::addColumn<int>("nOpened");
        QTest::addColumn<bool>("bMax");
        QTest::newRow("3 files, 9 windows") << 9 << 3 << 3 << false;
        QTest::newRow("6 files, 4 windows") << 4 << 6 << 4 << false;
        QTest::newRow("2 files, 1 window") << 1 << 2 << 1 << false;
        QTest::newRow("3 files, 4 windows, one maximised") << 4 << 3 << 3 << true;
    }
    void OpenFileList()
    {
        QFETCH(int, nLayout);
        QFETCH(int, nFiles);
        QFETCH(int, nOpened);
        QFETCH(bool, bMax);
        Fresh(nLayout);
        if (bMax)
            QVERIFY(Grid()->SwitchMaxSelWnd());
        QVERIFY(m_pDlg->OpenFileList(m_lstFiles.mid(0, nFiles)));
        QVERIFY(WaitListOpens(*m_pDlg));
        QCOMPARE(List()->count(), nFiles);
        // Runs over all windows the grid can have, not just those in the layout, so a file opened
        // in a hidden window beyond the layout fails the test too.
        for (int k = 0; k < CDlgShow::kMaxWnd; ++k) {
            if (k < nOpened) {
                QCOMPARE(Grid()->GetPlayState(k), int(PLAY_STATE_PLAYING));
                QCOMPARE(Grid()->GetFilePath(k), m_lstFiles.at(k));
            } else {
                QCOMPARE(Grid()->GetPlayState(k), int(PLAY_STATE_IDLE));
            }
        }
        // The selection ends on the last window that was given a file, not on the last file: 6
        // files over 4 windows select index 3.
        QCOMPARE(Grid()->GetSelWndIndex(), nOpened - 1);
        // The window shown is the one the labels, slider and commands speak of.
        for (int k = 0; k < nLayout; ++k)
            QCOMPARE(Grid()->GetPlayWnd(k)->isVisible(), !bMax || k == nOpened - 1);
        // Only the selected window sounds.
        for (int k = 0; k < nOpened; ++k)
            QCOMPARE(Grid()->GetPlayWnd(k)->GetSoundState() == 1, k == nOpened - 1);
        // Having more files than windows is no error, so even the 6-file row must raise no box.
        QCOMPARE(m_pCloser->Boxes(), 0);
    }

    // A list of files is listed and handed to its windows one file per turn of the event loop:
    // something queued when an entry appears runs before the next entry appears, and by then
    // that entry's window has its file and the next window has none yet. A drop of several
    // files is listed the same way, and opened once all of it is listed.
    void ListOpensOneFilePerTurn_data()
    {
        QTest::addColumn<bool>("bDrop");
        QTest::newRow("a list of files") << false;
        QTest::newRow("a drop of files") << true;
    }
    void ListOpensOneFilePerTurn()
    {
        QFETCH(bool, bDrop);
        Fresh(9);
        const int nFiles = 6;
        QList<int> lstRowsSeen;
        // Faults are collected as text because a QVERIFY inside the lambdas would return from the
        // lambda only, and the test would run on.
        QStringList lstFaults;
        int nMarksRun = 0;
        // Receiver of both the connection and the queued calls. It is declared after the locals
        // that the lambdas capture, so it is destroyed first, and with it go any calls still
        // waiting that would use them.
        QObject ctx;
        connect(List()->model(), &QAbstractItemModel::rowsInserted, &ctx, [&](const QModelIndex &, int nFirst, int) {
            // Each row seen so far queued one mark, and all of them must have run before the next
            // row comes. When row 2 is inserted, lstRowsSeen holds 0 and 1, so nMarksRun must be
            // 2; a value of 1 means rows 1 and 2 came in the same turn.
            if (nMarksRun != int(lstRowsSeen.size()))
                lstFaults << QStringLiteral("row %1 listed before the turn after row %2").arg(nFirst).arg(nFirst - 1);
            lstRowsSeen << nFirst;
            // Queued, so it runs only after control is back in the event loop. Called directly, it
            // would look at the grid in the middle of the insertion, before the window could get
            // its file.
            QMetaObject::invokeMethod(&ctx, [&, nFirst] {
                ++nMarksRun;
                if (bDrop) {
                    for (int k = 0; k < 9; ++k)
                        if (Grid()->IsFileOpening(k) || Grid()->GetPlayState(k) != PLAY_STATE_IDLE)
                            lstFaults << QStringLiteral("window %1 was given a file before the drop was listed").arg(k);
                    return;
                }
                // A quick worker may have finished by now, so opening and playing both count as
                // having the file. Row, window and file share the index nFirst because the list
                // started empty and the files go to the windows from 0 up.
                const bool bHasFile = Grid()->IsFileOpening(nFirst) || Grid()->GetPlayState(nFirst) == PLAY_STATE_PLAYING;
                if (!bHasFile || Grid()->GetFilePath(nFirst) != m_lstFiles.at(nFirst))
                    lstFaults << QStringLiteral("window %1 was not given its file with its entry").arg(nFirst);
                if (nFirst + 1 < 9 && (Grid()->IsFileOpening(nFirst + 1) || Grid()->GetPlayState(nFirst + 1) != PLAY_STATE_IDLE))
                    lstFaults << QStringLiteral("window %1 was given its file in the turn of entry %2").arg(nFirst + 1).arg(nFirst);
            }, Qt::QueuedConnection);
        });
        if (bDrop) {
            QVERIFY(DragAndDrop(Urls(m_lstFiles.mid(0, nFiles)), WndCentre(0), true));
        } else {
            QVERIFY(m_pDlg->OpenFileList(m_lstFiles.mid(0, nFiles)));
            // The first file at once: a caller of one file finds it listed and opening.
            QCOMPARE(List()->count(), 1);
            QVERIFY(Grid()->IsFileOpening(0));
            QVERIFY(m_pDlg->IsListOpenPending());
            QVERIFY(WaitListOpens(*m_pDlg));
        }
        // The mark of the last row may still be queued when the opens are done, so the count is
        // polled. The faults are read only after all six marks have run.
        QTRY_COMPARE(nMarksRun, nFiles);
        QVERIFY2(lstFaults.isEmpty(), qPrintable(lstFaults.join(QStringLiteral("; "))));
        QCOMPARE(lstRowsSeen, (QList<int>{0, 1, 2, 3, 4, 5}));
        for (int k = 0; k < nFiles; ++k) {
            QCOMPARE(List()->ItemWidget(k)->GetFilePath(), m_lstFiles.at(k));
            QCOMPARE(Grid()->GetPlayState(k), int(PLAY_STATE_PLAYING));
            QCOMPARE(Grid()->GetFilePath(k), m_lstFiles.at(k));
        }
        QCOMPARE(Grid()->GetSelWndIndex(), nFiles - 1);
    }

    // What the user does while a list is still being opened wins over the files still waiting.
    void ListOpenMeetsLaterActions_data()
    {
        QTest::addColumn<QString>("strAction");
        QTest::addColumn<QList<int>>("lstEntries");   // file index of each row
        QTest::addColumn<QList<int>>("lstWnds");      // file index each of the 4 windows shows, -1 none
        // Clearing drops the waiting files along with the rows, and the window that had already
        // been given file 0 ends idle.
        QTest::newRow("playlist cleared") << "clear" << QList<int>{} << QList<int>{-1, -1, -1, -1};
        // File 5 is put in window 2 before the list gets there. The list then passes over that
        // window: file 2 keeps its row but is not shown, file 3 still goes to window 3, and file 5
        // gets no row because OpenFileInWnd adds none.
        QTest::newRow("another file opened in a window not reached yet")
            << "open" << QList<int>{0, 1, 2, 3} << QList<int>{0, 1, 5, 3};
        // The second list brings files 4 and 5 and starts again at window 0, so they replace files
        // 0 and 1. Files 2 and 3 of the first list still reach windows 2 and 3, and all six rows
        // stay in order.
        QTest::newRow("a later list") << "list" << QList<int>{0, 1, 2, 3, 4, 5} << QList<int>{4, 5, 2, 3};
    }
    void ListOpenMeetsLaterActions()
    {
        QFETCH(QString, strAction);
        QFETCH(QList<int>, lstEntries);
        QFETCH(QList<int>, lstWnds);
        Fresh(4);
        QVERIFY(m_pDlg->OpenFileList(m_lstFiles.mid(0, 4)));
        // Precondition of every row: the first file is handled inside the call, and the other
        // three must still be waiting when the action comes.
        QVERIFY(m_pDlg->IsListOpenPending());
        if (strAction == QLatin1String("clear")) {
            QVERIFY(m_pDlg->On_ClearPlaylist());
        } else if (strAction == QLatin1String("open")) {
            OpenInfo stOpen;
            stOpen.FilePath = m_lstFiles.at(5);
            QVERIFY(m_pDlg->OpenFileInWnd(2, &stOpen));
        } else {
            QVERIFY(m_pDlg->OpenFileList(m_lstFiles.mid(4, 2)));
        }
        QVERIFY(WaitListOpens(*m_pDlg));
        QCOMPARE(List()->count(), lstEntries.size());
        for (int nRow = 0; nRow < lstEntries.size(); ++nRow)
            QCOMPARE(List()->ItemWidget(nRow)->GetFilePath(), m_lstFiles.at(lstEntries.at(nRow)));
        for (int k = 0; k < 4; ++k) {
            if (lstWnds.at(k) < 0) {
                QCOMPARE(Grid()->GetPlayState(k), int(PLAY_STATE_IDLE));
            } else {
                QCOMPARE(Grid()->GetPlayState(k), int(PLAY_STATE_PLAYING));
                QCOMPARE(Grid()->GetFilePath(k), m_lstFiles.at(lstWnds.at(k)));
            }
        }
        QCOMPARE(m_pCloser->Boxes(), 0);
    }

    // The window goes (the program's exit) while a list is still being opened: every file of it
    // is saved with the playlist, and nothing of the list reaches the window afterwards.
    void MainWindowGoesWhileListOpens()
    {
        Fresh(9);
        QVERIFY(m_pDlg->OpenFileList(m_lstFiles));
        QVERIFY(m_pDlg->IsListOpenPending());
        // Only one of the six files has its row at this point, so the other five can reach the
        // saved playlist only if UnInit takes them from the waiting list.
        QCOMPARE(List()->count(), 1);
        m_pDlg->UnInit();
        QVERIFY(!m_pDlg->IsListOpenPending());
        const CONFIG_INFO stSaved = ReadConfigFile(m_dir.filePath(QStringLiteral("open.xml")));
        QStringList lstSaved = stSaved.PlaylistFiles.keys();
        QStringList lstExpected = m_lstFiles;
        // The saved files are the keys of a map, whose order need not be the playlist's, so both
        // sides are sorted before they are compared.
        lstSaved.sort();
        lstExpected.sort();
        QCOMPARE(lstSaved, lstExpected);
        // Delivers what the list had queued before UnInit, which must no longer open anything.
        QCoreApplication::sendPostedEvents();
        // Starts at 1 because window 0 was given its file within the call. After UnInit the grid
        // may be gone, which also counts as nothing opened.
        for (int k = 1; k < CDlgShow::kMaxWnd; ++k)
            QVERIFY(!Grid() || (!Grid()->IsFileOpening(k) && Grid()->GetPlayState(k) == PLAY_STATE_IDLE));
        // The same again with the dialog deleted: a queued call that outlived it would now run on
        // a destroyed object.
        m_pDlg.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        Fresh(1);
        QVERIFY(m_pDlg->OpenFileList({m_lstFiles.at(0)}));
        QVERIFY(WaitListOpens(*m_pDlg));
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
    }

    // A path already in the playlist gets no second row; its existing entry is opened, so the
    // count stays 1.
    void ListedFileOpensItsEntry()
    {
        Fresh(1);
        OpenInfo stAdd;
        stAdd.FilePath = m_lstFiles.at(0);
        QVERIFY(List()->AddFileItem(&stAdd));
        QVERIFY(m_pDlg->OpenFileList({m_lstFiles.at(0)}));
        QVERIFY(WaitListOpens(*m_pDlg));
        QCOMPARE(List()->count(), 1);
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
    }

    // A path relative to the folder the program started in (the command line's) is listed and
    // opened as the absolute path of that file, so the saved entry names it from anywhere.
    void RelativePathBecomesAbsolute()
    {
        Fresh(1);
        const QString strAbs = QDir::cleanPath(QFileInfo(m_lstFiles.at(0)).absoluteFilePath());
        const QString strOld = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QFileInfo(strAbs).path()));
        const bool bOpened = m_pDlg->OpenFileList({QFileInfo(strAbs).fileName()});
        // The folder is restored before bOpened is checked, because a failing QVERIFY returns at
        // once and would leave the later tests in the wrong folder. It also means the waiting
        // happens in the old folder, so the path must have been made absolute within the call.
        QVERIFY(QDir::setCurrent(strOld));
        QVERIFY(bOpened);
        QVERIFY(WaitListOpens(*m_pDlg));
        QCOMPARE(List()->count(), 1);
        QCOMPARE(List()->ItemWidget(0)->GetFilePath(), strAbs);
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
    }

    void PlaylistLimit_data()
    {
        QTest::addColumn<bool>("bDrop");
        QTest::newRow("a list of files") << false;
        QTest::newRow("a drop of files") << true;
    }
    void PlaylistLimit()
    {
        QFETCH(bool, bDrop);
        Fresh(1);
        // Leaves room for exactly two entries, so of the five files that follow, files 0 and 1 fit
        // and 2, 3 and 4 do not. The filler paths name no real files; listing them does not need
        // the files to exist.
        for (int i = 0; i < CPlaylist::kMaxItemCount - 2; ++i) {
            OpenInfo stAdd;
            stAdd.FilePath = m_dir.filePath(QStringLiteral("absent/%1.mp4").arg(i));
            QVERIFY(List()->AddFileItem(&stAdd));
        }
        if (bDrop) {
            QVERIFY(DragAndDrop(Urls(m_lstFiles.mid(0, 5)), WndCentre(0), true));
        } else {
            QVERIFY(m_pDlg->OpenFileList(m_lstFiles.mid(0, 5)));
            QVERIFY(WaitListOpens(*m_pDlg));
        }
        QCOMPARE(List()->count(), CPlaylist::kMaxItemCount);
        // Three files are turned away, but the user is told once.
        QTRY_COMPARE(m_pCloser->Boxes(), 1);
        QCOMPARE(m_pCloser->Texts().last(), QStringLiteral("Playlist is Maximum, can not add!"));
        QCOMPARE(Grid()->GetFilePath(0), m_lstFiles.at(0));
        // File 1 took the last free row, at index kMaxItemCount - 1, after file 0 took the one
        // before it.
        QCOMPARE(List()->ItemWidget(CPlaylist::kMaxItemCount - 1)->GetFilePath(), m_lstFiles.at(1));
    }

    void FolderWalk()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub/deeper")));
        for (const char *szName : {"a.mp4", "noext", ".hidden.mp4", "sub/b.264", "sub/deeper/c.mp4"})
            MakeJunk(dir, QString::fromLatin1(szName));
        // Links are not followed: link.mp4 is left out of the expected list, and sub/loop points
        // back to the top folder, so a walk that entered it would go round or list files twice.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("a.mp4")), dir.filePath(QStringLiteral("link.mp4"))));
        QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("sub/loop"))));
        // The old content must be gone afterwards, which shows that the walk replaces the list
        // instead of adding to it.
        QStringList lst{QStringLiteral("stale")};
        QVERIFY(CLumivueDlg::ListFolderFiles(dir.path(), lst, CLumivueDlg::kMaxPickCount));
        lst.sort();
        QStringList lstExpected;
        for (const char *szName : {".hidden.mp4", "a.mp4", "noext", "sub/b.264", "sub/deeper/c.mp4"})
            lstExpected << QFileInfo(dir.filePath(QString::fromLatin1(szName))).absoluteFilePath();
        lstExpected.sort();
        QCOMPARE(lst, lstExpected);
        // Reaching the limit is a success: the walk stops at 2 of the 5 files and still returns
        // true. Only a folder that does not exist gives false.
        QVERIFY(CLumivueDlg::ListFolderFiles(dir.path(), lst, 2));
        QCOMPARE(lst.size(), 2);
        QVERIFY(!CLumivueDlg::ListFolderFiles(dir.filePath(QStringLiteral("missing")), lst, 5));
    }

    void DoubleClickPlaysInSelectedWindow()
    {
        Fresh(4);
        for (const QString &strPath : m_lstFiles.mid(0, 2)) {
            OpenInfo stAdd;
            stAdd.FilePath = strPath;
            QVERIFY(List()->AddFileItem(&stAdd));
        }
        // Window 2 is neither the first nor the one matching the row, so a file opened by row
        // index or in the first free window would be noticed.
        QVERIFY(Grid()->On_ChangeSelWnd(2));
        QSignalSpy spy(List(), &CPlaylist::Sig_OpenFileInSelectedWnd);
        QVERIFY(List()->On_ItemDoubleClick(List()->item(1)));
        QCOMPARE(spy.count(), 1);
        // An entry the thumbnail worker has not classified yet is analysed on a worker first.
        QTRY_VERIFY_WITH_TIMEOUT(!m_pDlg->IsEntryCheckPending(), 15000);
        QVERIFY(WaitFileOpens(*Grid()));
        QCOMPARE(Grid()->GetPlayState(2), int(PLAY_STATE_PLAYING));
        QCOMPARE(Grid()->GetFilePath(2), m_lstFiles.at(1));
        QTRY_VERIFY(ShownIndex(*Grid(), 2) >= 0);
        QVERIFY(!EntryInfo(*List(), 1).Invalid);
        for (int k : {0, 1, 3})
            QCOMPARE(Grid()->GetPlayState(k), int(PLAY_STATE_IDLE));
    }

    void RequestRefusedInSyncPlay()
    {
        Fresh(4);
        QVERIFY(m_pDlg->OpenFileList({m_strSyncA, m_strSyncB, m_lstFiles.at(0)}));
        QVERIFY(WaitListOpens(*m_pDlg));
        // Leaves only the two recordings of the pair playing, in windows 0 and 1, before
        // synchronous play is started.
        Grid()->Stop(2);
        QVERIFY(Grid()->On_ChangeSelWnd(0));
        QVERIFY(StartSyncPlay(*m_pDlg));
        QVERIFY(m_pDlg->IsSyncPlay());
        m_pCloser->Clear();
        QVERIFY(Grid()->On_ChangeSelWnd(2));
        List()->On_ItemDoubleClick(List()->item(2));
        QTRY_COMPARE(m_pCloser->Boxes(), 1);
        QCOMPARE(m_pCloser->Texts().last(), QStringLiteral("The operation is not supported in synchronization mode."));
        // Starting synchronous play closed the stopped window; the request opened nothing in it.
        QCOMPARE(Grid()->GetPlayState(2), int(PLAY_STATE_IDLE));
        // The gate refuses any open in synchronous play, without a word.
        OpenInfo stOpen;
        stOpen.FilePath = m_lstFiles.at(1);
        QVERIFY(!m_pDlg->OpenFileInWnd(3, &stOpen));
        // Still the one box from the double click. The playlist's request explains its refusal,
        // while the gate only returns false.
        QCOMPARE(m_pCloser->Boxes(), 1);
        QCOMPARE(Grid()->GetPlayState(3), int(PLAY_STATE_IDLE));
        // Ending it gives the roads back.
        QVERIFY(m_pDlg->On_SyncPlay());
        QVERIFY(!m_pDlg->IsSyncPlay());
        QVERIFY(m_pDlg->OpenFileInWnd(3, &stOpen));
        QVERIFY(WaitFileOpens(*Grid()));
    }

    void GateRefusesBadIndexAndMarksFailures()
    {
        Fresh(4);
        OpenInfo stOpen;
        stOpen.FilePath = m_lstFiles.at(0);
        QVERIFY(!m_pDlg->OpenFileInWnd(16, &stOpen));
        QVERIFY(!m_pDlg->OpenFileInWnd(-1, &stOpen));
        QVERIFY(!m_pDlg->OpenFileInWnd(0, nullptr));
        OpenInfo stJunk;
        stJunk.FilePath = m_strJunk;
        // The entry has to be listed before the open, as the failure is recorded on the playlist
        // row with that path.
        QVERIFY(List()->AddFileItem(&stJunk));
        // The file opens on a worker: the gate takes the request, and the failure marks the entry.
        QSignalSpy spyOpened(Grid(), &CDlgShow::Sig_OpenFinished);
        // True means only that the request was taken. The result comes later through
        // Sig_OpenFinished, whose third argument is the success flag, and the row must not be
        // marked before that.
        QVERIFY(m_pDlg->OpenFileInWnd(0, &stJunk));
        QVERIFY(!EntryInfo(*List(), 0).Invalid);
        QVERIFY(spyOpened.wait(testwait::Ms(15000)));
        QCOMPARE(spyOpened.first().at(2).toBool(), false);
        // Invalid once a worker has found it is no encrypted recording waiting for its key.
        QTRY_VERIFY_WITH_TIMEOUT(EntryInfo(*List(), 0).Invalid, 15000);
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_IDLE));
    }

    void GateClearsProgressOfReplacedFile_data()
    {
        QTest::addColumn<bool>("bOtherWindowShowsIt");
        QTest::newRow("no other window shows it: cleared") << false;
        QTest::newRow("a paused window still shows it: kept") << true;
    }
    void GateClearsProgressOfReplacedFile()
    {
        QFETCH(bool, bOtherWindowShowsIt);
        Fresh(4);
        QVERIFY(m_pDlg->OpenFileList(m_lstFiles.mid(0, 2)));
        QVERIFY(WaitListOpens(*m_pDlg));
        if (bOtherWindowShowsIt) {
            OpenInfo stSame;
            // Takes the entry's own data, so window 1 opens exactly the file that window 0 is
            // showing.
            List()->GetItemInfo(0, &stSame);
            QVERIFY(m_pDlg->OpenFileInWnd(1, &stSame));
            QVERIFY(WaitFileOpens(*Grid()));
            // Pause() acts on the selected window. Opening two files left the selection at index
            // 1, so it is the second window showing file 0 that gets paused.
            QCOMPARE(Grid()->GetSelWndIndex(), 1);
            QVERIFY(Grid()->Pause());
        }
        // Called directly so that the progress texts are written now, without waiting for the
        // timer.
        QVERIFY(m_pDlg->On_PlayerTimer());
        CPlaylistItem *pItem = List()->ItemWidget(0);
        QVERIFY(!pItem->GetProgressText().isEmpty());
        OpenInfo stOther;
        List()->GetItemInfo(1, &stOther);
        QVERIFY(m_pDlg->OpenFileInWnd(0, &stOther));
        // Checked before the wait on purpose: the gate clears the text when it takes the request,
        // not when the new file has opened. A window still showing file 0, even paused, keeps the
        // text.
        QCOMPARE(pItem->GetProgressText().isEmpty(), !bOtherWindowShowsIt);
        QVERIFY(WaitFileOpens(*Grid()));
    }

    void OpenInOtherWindowStaysSilent()
    {
        Fresh(4);
        QVERIFY(m_pDlg->OpenFileList({m_lstFiles.at(0)}));
        QVERIFY(WaitListOpens(*m_pDlg));
        OpenInfo stOpen;
        stOpen.FilePath = m_lstFiles.at(1);
        QVERIFY(List()->AddFileItem(&stOpen));
        QVERIFY(m_pDlg->OpenFileInWnd(3, &stOpen));
        QVERIFY(WaitFileOpens(*Grid()));
        QCOMPARE(Grid()->GetSelWndIndex(), 0);
        // Neither the selection nor the sound moves: only opening in the selected window may be
        // heard.
        QVERIFY(Grid()->GetPlayWnd(3)->GetSoundState() != 1);
        QCOMPARE(Grid()->GetPlayWnd(0)->GetSoundState(), 1);
    }

    void DropOneFileOnAWindow()
    {
        Fresh(9);
        // A single file goes to the window under the pointer, here 5, and selects it, whereas a
        // drop of several fills the windows from 0 up.
        QVERIFY(DragAndDrop(Urls({m_lstFiles.at(0)}), WndCentre(5), true));
        QVERIFY(WaitFileOpens(*Grid()));
        QCOMPARE(Grid()->GetSelWndIndex(), 5);
        QCOMPARE(Grid()->GetPlayState(5), int(PLAY_STATE_PLAYING));
        QCOMPARE(List()->count(), 1);
    }

    void DropOnTheHintGrowsTheLayout_data()
    {
        QTest::addColumn<int>("nLayout");
        QTest::addColumn<int>("nFiles");
        QTest::addColumn<bool>("bOnHint");
        QTest::addColumn<int>("nOffered");
        QTest::addColumn<int>("nLayoutAfter");
        QTest::addColumn<bool>("bMax");
        // nOffered is the layout named by the hint, the next one with room for all the files: 6
        // files need 9 windows, 3 files need 4. It is 0 when the present layout already holds
        // them.
        QTest::newRow("6 files on the hint over 4 windows") << 4 << 6 << true << 9 << 9 << false;
        QTest::newRow("3 files on the hint over 1 window") << 1 << 3 << true << 4 << 4 << false;
        // The hint offers 9, but the drop lands beside it, so the layout stays at 1: all five
        // files are listed and only the first is opened.
        QTest::newRow("5 files beside the hint over 1 window") << 1 << 5 << false << 9 << 1 << false;
        QTest::newRow("3 files over 4 windows: no hint") << 4 << 3 << false << 0 << 4 << false;
        // The grown layout shows all its windows, as a layout chosen from the menu does.
        QTest::newRow("6 files on the hint over 4 windows, one maximised") << 4 << 6 << true << 9 << 9 << true;
    }
    void DropOnTheHintGrowsTheLayout()
    {
        QFETCH(int, nLayout);
        QFETCH(int, nFiles);
        QFETCH(bool, bOnHint);
        QFETCH(int, nOffered);
        QFETCH(int, nLayoutAfter);
        QFETCH(bool, bMax);
        Fresh(nLayout);
        if (bMax)
            QVERIFY(Grid()->SwitchMaxSelWnd());
        const QList<QUrl> lstUrls = Urls(m_lstFiles.mid(0, nFiles));
        // Only enters the drag. The hint has to be visible before the drop point can be taken from
        // it.
        QVERIFY(DragAndDrop(lstUrls, WndCentre(0), false));
        auto *pHint = m_pDlg->findChild<AutoExpandWnd *>();
        if (nOffered == 0) {
            QVERIFY(!pHint || !pHint->isVisible());
        } else {
            QVERIFY(pHint && pHint->isVisible());
            QCOMPARE(pHint->WndNum(), nOffered);
            QVERIFY(!pHint->IsHover());
        }
        // pHint is used here only for rows with bOnHint set, and those all have a non-zero
        // nOffered, so the branch above has already checked the pointer.
        const QPoint ptDrop = bOnHint ? m_pDlg->mapFromGlobal(pHint->frameGeometry().center()) : WndCentre(0);
        QMimeData mime;
        mime.setUrls(lstUrls);
        // Hover is decided by the move: after the enter at window 0 it must still be off, and a
        // move onto the hint turns it on.
        QDragMoveEvent move(ptDrop, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_pDlg.get(), &move);
        if (pHint && nOffered)
            QCOMPARE(pHint->IsHover(), bOnHint);
        QDropEvent drop(QPointF(ptDrop), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_pDlg.get(), &drop);
        QVERIFY(WaitDrop());
        QCOMPARE(Grid()->GetPlayWndNum(), nLayoutAfter);
        if (nLayoutAfter != nLayout) {
            QVERIFY(!Grid()->IsMaxSelWnd());
            for (int k = 0; k < nLayoutAfter; ++k)
                QVERIFY2(Grid()->GetPlayWnd(k)->isVisible(), qPrintable(QString::number(k)));
        }
        QCOMPARE(List()->count(), nFiles);
        // Files beyond the final layout have no window to compare. Five files beside the hint over
        // 1 window check window 0 alone.
        for (int i = 0; i < qMin(nFiles, nLayoutAfter); ++i)
            QCOMPARE(Grid()->GetFilePath(i), m_lstFiles.at(i));
        QVERIFY(!pHint || !pHint->isVisible());
    }

    void DropRefusals()
    {
        Fresh(1);
        // A folder is no entry of its own: its files are listed (by name, as Open Folder lists
        // them), and a folder without any adds nothing.
        QTemporaryDir dirEmpty;
        QVERIFY(dirEmpty.isValid());
        // The drag itself is accepted, because a folder may hold files; that it holds none shows
        // only in the unchanged list.
        QVERIFY(DragAndDrop({QUrl::fromLocalFile(dirEmpty.path())}, WndCentre(0), true));
        QCOMPARE(List()->count(), 0);
        // In synchronous play a drag is not taken at all.
        Grid()->SetPlayWndNum(4);
        QVERIFY(m_pDlg->OpenFileList({m_strSyncA, m_strSyncB}));
        QVERIFY(WaitListOpens(*m_pDlg));
        QVERIFY(StartSyncPlay(*m_pDlg));
        // The drag is refused on entering, so DragAndDrop returns false without sending a drop,
        // and the list keeps just the two synchronised recordings.
        QVERIFY(!DragAndDrop(Urls({m_lstFiles.at(0)}), WndCentre(2), true));
        QCOMPARE(List()->count(), 2);
        QVERIFY(m_pDlg->On_SyncPlay());
    }
};

QTEST_MAIN(tst_MainWndOpen)
#include "tst_mainwndopen.moc"
