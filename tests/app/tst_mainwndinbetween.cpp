// The main window while something is on its way: a stop while a file opens (by every road), the
// texts shown meanwhile across a language switch, a recorder's folder listed by name, and
// synchronous play after the layout shrank under playing windows. An open is held by keeping
// every worker of the open pool busy, as on a machine that cannot keep up: the open waits its
// turn, and the GUI thread goes on.
#include "tests/app/MainWndTestUtil.h"
#include "tests/support/TestWait.h"

#include "ui/CSkinButton.h"
#include "ui/TextLabel.h"

#include <QLineEdit>
#include <QMimeData>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>

using namespace mainwndtest;

class tst_MainWndInBetween : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_strA, m_strB, m_strC;
    std::unique_ptr<ModalCloser> m_pCloser;
    std::unique_ptr<CLumivueDlg> m_pDlg;

    CDlgShow *Grid() const { return m_pDlg->DlgShow(); }
    CPlaylist *List() const { return m_pDlg->Playlist(); }
    QLabel *BusyLabel(int nWnd) const
    {
        return Grid()->GetPlayWnd(nWnd)->findChild<QLabel *>(QStringLiteral("m_pLabelConnecting"));
    }

    void Fresh(int nWnds)
    {
        QVERIFY(FreshMainWnd(m_pDlg, m_dir.filePath(QStringLiteral("inbetween.xml")), EnglishConfig(), nWnds));
        m_pCloser->Clear();
    }

    // Plays in its window and shows frames that move on.
    bool Plays(int nWnd)
    {
        if (!testwait::For([&] { return Grid()->GetPlayState(nWnd) == PLAY_STATE_PLAYING && ShownIndex(*Grid(), nWnd) >= 0; }, 15000))
            return false;
        const int nFirst = ShownIndex(*Grid(), nWnd);
        return testwait::For([&] { return ShownIndex(*Grid(), nWnd) > nFirst; }, 15000);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QVERIFY(MakeSyncThree(m_dir, &m_strA, &m_strB, &m_strC));
        m_pCloser = std::make_unique<ModalCloser>();
    }
    void cleanup()
    {
        CloseMainWnd(m_pDlg);
        QVERIFY(FileWorkDone());
    }

    // Stop while the window says it is opening: once open, the file is stopped at its start and
    // Play plays it, whichever road brought it.
    void StopWhileOpening_data()
    {
        QTest::addColumn<QString>("strRoad");
        QTest::newRow("the gate") << QStringLiteral("gate");
        QTest::newRow("a list of files (Open File, Open Folder)") << QStringLiteral("list");
        QTest::newRow("the playlist's entry (checked first)") << QStringLiteral("entry");
    }
    void StopWhileOpening()
    {
        QFETCH(QString, strRoad);
        Fresh(4);
        QVERIFY(Grid()->On_ChangeSelWnd(1));
        {
            PoolHold hold;
            PoolHold holdLooks(CLumivueDlg::FileLookPool());   // the entry's check
            QVERIFY(hold.IsHeld() && holdLooks.IsHeld());
            OpenInfo stOpen;
            stOpen.FilePath = m_strA;
            if (strRoad == QLatin1String("gate")) {
                QVERIFY(m_pDlg->OpenFileInWnd(1, &stOpen));
            } else if (strRoad == QLatin1String("list")) {
                QVERIFY(m_pDlg->On_ChangePlayWndNum(4));
                QVERIFY(m_pDlg->OpenFileList({m_strB, m_strA}));
                QTRY_VERIFY_WITH_TIMEOUT(!m_pDlg->IsListOpenPending(), 15000);
            } else {
                QVERIFY(List()->AddFileItem(&stOpen));
                OpenInfo stEntry;
                QVERIFY(List()->GetItemInfo(0, &stEntry));
                QVERIFY(m_pDlg->On_OpenFileInSelWnd(stEntry));
            }
            if (strRoad != QLatin1String("entry")) {
                QVERIFY(Grid()->IsFileOpening(1));
                QVERIFY(BusyLabel(1) && BusyLabel(1)->isVisible());
            }
            QCOMPARE(Grid()->GetSelWndIndex(), 1);
            QVERIFY(ClickStop(*m_pDlg));
        }
        QVERIFY(WaitFileOpens(*Grid()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_pDlg->IsEntryCheckPending() && !Grid()->IsFileOpening(1), 15000);
        QCoreApplication::processEvents();
        // Stopped, not stuck half open; the controls say so.
        QCOMPARE(Grid()->GetPlayState(1), int(PLAY_STATE_STOPPED));
        QCOMPARE(Grid()->GetFilePath(1), QDir::toNativeSeparators(m_strA));
        QCOMPARE(m_pDlg->LabelPlayStatus()->text(), FileText(QStringLiteral("Language_en.xml"), QStringLiteral("IDS_MainWnd_Ready")));
        // Play plays it, from its start.
        List()->clearSelection();
        QVERIFY(m_pDlg->On_PlayOrPause());
        QVERIFY(Plays(1));
        QVERIFY(ShownIndex(*Grid(), 1) < 200);
        if (strRoad == QLatin1String("list"))
            QVERIFY(Plays(0));   // only the window the stop was for
    }

    // "Opening..." and the status text come from the language file, and follow a switch while
    // the file still opens.
    void OpeningTextsFollowLanguage()
    {
        Fresh(4);
        const QString strEn = FileText(QStringLiteral("Language_en.xml"), QStringLiteral("IDS_PlayWnd_Opening"));
        const QString strZh = FileText(QStringLiteral("Language_zh_chs.xml"), QStringLiteral("IDS_PlayWnd_Opening"));
        QVERIFY(!strEn.isEmpty() && !strZh.isEmpty() && strEn != strZh);
        {
            PoolHold hold;
            QVERIFY(hold.IsHeld());
            OpenInfo stOpen;
            stOpen.FilePath = m_strA;
            QVERIFY(m_pDlg->OpenFileInWnd(0, &stOpen));
            QVERIFY(Grid()->IsFileOpening(0));
            QCOMPARE(BusyLabel(0)->text(), strEn);
            QCOMPARE(m_pDlg->LabelPlayStatus()->text(), strEn);
            QVERIFY(m_pDlg->On_ChangeLanguageCN_EN());
            QVERIFY(Grid()->IsFileOpening(0));
            QCOMPARE(BusyLabel(0)->text(), strZh);
            QCOMPARE(m_pDlg->LabelPlayStatus()->text(), strZh);
        }
        QVERIFY(WaitFileOpens(*Grid()));
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING), 15000);
        QVERIFY(!BusyLabel(0)->isVisible());
        QCOMPARE(m_pDlg->LabelPlayStatus()->text(), FileText(QStringLiteral("Language_zh_chs.xml"), QStringLiteral("IDS_Global_Play")));
        QVERIFY(m_pDlg->On_ChangeLanguageCN_EN());
        QCOMPARE(m_pDlg->LabelPlayStatus()->text(), FileText(QStringLiteral("Language_en.xml"), QStringLiteral("IDS_Global_Play")));
    }

    // A recorder's folder, its files written in no order: Open Folder, Add Files and a drop of
    // the folder list them by name, and Open Folder and the drop fill the grid in that order.
    void FolderReadByName_data()
    {
        QTest::addColumn<QString>("strRoad");
        QTest::newRow("Open Folder") << QStringLiteral("folder");
        QTest::newRow("Add Files of the folder") << QStringLiteral("add");
        QTest::newRow("the folder dropped") << QStringLiteral("drop");
    }
    void FolderReadByName()
    {
        QFETCH(QString, strRoad);
        QTemporaryDir dirRec;
        QVERIFY(dirRec.isValid());
        QStringList lstNames;
        for (int i = 1; i <= 12; ++i)
            lstNames << QStringLiteral("cam%1.mp4").arg(i, 2, 10, QLatin1Char('0'));
        QStringList lstShuffled = lstNames;
        std::shuffle(lstShuffled.begin(), lstShuffled.end(), *QRandomGenerator::global());
        std::swap(lstShuffled[0], lstShuffled[lstShuffled.indexOf(QStringLiteral("cam08.mp4"))]);
        for (const QString &strName : std::as_const(lstShuffled))
            QVERIFY(QFile::copy(m_strA, dirRec.filePath(strName)));
        // A name with a bigger number but fewer digits goes after the two-digit ones.
        QVERIFY(QDir(dirRec.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(QFile::copy(m_strA, dirRec.filePath(QStringLiteral("sub/cam9.mp4"))));
        QVERIFY(QFile::copy(m_strA, dirRec.filePath(QStringLiteral("sub/cam10.mp4"))));

        Fresh(9);
        delete m_pCloser.release();   // the picker is answered here
        ModalScript script({[&](QWidget *pWidget) {
            auto *pPicker = qobject_cast<QFileDialog *>(pWidget);
            QVERIFY(pPicker);
            pPicker->setDirectory(dirRec.path());
            if (strRoad != QLatin1String("folder")) {
                QStringList lstQuoted;
                for (const QString &strName : std::as_const(lstShuffled))
                    lstQuoted << QLatin1Char('"') + strName + QLatin1Char('"');
                QLineEdit *pEdit = pPicker->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(pEdit);
                pEdit->setText(lstQuoted.join(QLatin1Char(' ')));
            }
            ModalScript::End(pPicker, true);
        }});
        if (strRoad == QLatin1String("folder")) {
            QVERIFY(m_pDlg->On_OpenFolder());
        } else if (strRoad == QLatin1String("add")) {
            QVERIFY(m_pDlg->On_AddFiles());
        } else {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(dirRec.path())});
            const QPoint ptDrop = m_pDlg->mapFromGlobal(Grid()->mapToGlobal(Grid()->rect().center()));
            QDragEnterEvent enter(ptDrop, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_pDlg.get(), &enter);
            QDropEvent drop(QPointF(ptDrop), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_pDlg.get(), &drop);
            QTRY_VERIFY_WITH_TIMEOUT(!m_pDlg->IsDropPending(), 15000);
        }
        QVERIFY(WaitListOpens(*m_pDlg));
        m_pCloser = std::make_unique<ModalCloser>();
        QStringList lstExpected;
        for (const QString &strName : std::as_const(lstNames))
            lstExpected << QDir::fromNativeSeparators(QFileInfo(dirRec.filePath(strName)).absoluteFilePath());
        if (strRoad != QLatin1String("add"))
            lstExpected << QFileInfo(dirRec.filePath(QStringLiteral("sub/cam9.mp4"))).absoluteFilePath()
                        << QFileInfo(dirRec.filePath(QStringLiteral("sub/cam10.mp4"))).absoluteFilePath();
        QStringList lstListed;
        for (int i = 0; i < List()->count(); ++i)
            lstListed << List()->ItemWidget(i)->GetFilePath();
        QCOMPARE(lstListed, lstExpected);
        for (int k = 0; k < 9; ++k) {
            if (strRoad != QLatin1String("add"))
                QCOMPARE(Grid()->GetFilePath(k), QDir::toNativeSeparators(lstExpected.at(k)));
            else
                QCOMPARE(Grid()->GetPlayState(k), int(PLAY_STATE_IDLE));
        }
        QVERIFY(FileWorkDone());
    }

    // Windows left playing beyond a smaller layout play on unseen, but synchronous play gathers
    // only the windows the layout shows.
    void ShrunkLayoutSync()
    {
        Fresh(4);
        QVERIFY(m_pDlg->OpenFileList({m_strA, m_strB, m_strC}));
        QVERIFY(WaitListOpens(*m_pDlg));
        for (int i = 0; i < 3; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(i), int(PLAY_STATE_PLAYING), 15000);
        auto *pBtnSync = m_pDlg->findChild<CSkinButton *>(QStringLiteral("m_pBtnSyncPlay"));
        QVERIFY(pBtnSync);
        QVERIFY(m_pDlg->On_ChangePlayWndNum(1));
        QCOMPARE(Grid()->GetPlayWndNum(), 1);
        // Two of the three play out of sight: one window shown is no group.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(Grid()->GetPlayState(i), int(PLAY_STATE_PLAYING));
        QVERIFY(m_pDlg->On_UpdateCtrlsState());
        QVERIFY(!pBtnSync->isEnabled());
        QVERIFY(!m_pDlg->On_SyncPlay());
        QVERIFY(!Grid()->IsSyncStarting() && !m_pDlg->IsSyncPlay());
        QVERIFY(m_pDlg->On_ChangePlayWndNum(4));
        // A, B shown and C beyond the layout: the group is A and B, and C plays on alone.
        QVERIFY(m_pDlg->On_ChangePlayWndNum(9));
        OpenInfo stC;
        stC.FilePath = m_strC;
        QVERIFY(m_pDlg->OpenFileInWnd(5, &stC));
        QVERIFY(WaitFileOpens(*Grid()));
        QVERIFY(Grid()->GetPlayWnd(2)->Stop());
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(5), int(PLAY_STATE_PLAYING), 15000);
        QVERIFY(m_pDlg->On_ChangePlayWndNum(4));
        m_pCloser->Clear();
        QVERIFY(StartSyncPlay(*m_pDlg));
        std::vector<SyncWndInfo> vec;
        FileTimeRange stE{}, stL{};
        QVERIFY(Grid()->GetSyncPlayInfo(vec, &stE, &stL));
        QList<int> lstMembers;
        for (const SyncWndInfo &info : vec)
            lstMembers << info.nSubWndIndex;
        QCOMPARE(lstMembers, QList<int>({0, 1}));
        QVERIFY(!Grid()->GetPlayWnd(5)->IsSyncGroup());
        QVERIFY(Plays(5));
        QVERIFY(m_pDlg->On_SyncPlay());
        QCOMPARE(m_pCloser->Boxes(), 0);
    }
};

QTEST_MAIN(tst_MainWndInBetween)
#include "tst_mainwndinbetween.moc"
