// The main window's texts and states: the language switch re-texting the window, its menus and
// its pop-ups, the controls' enabled states and status text by play state, the number formats of
// the language files, and the menus' states as they pop.
#include "tests/app/MainWndTestUtil.h"
#include "tests/engine/StreamTestPeer.h"

#include "app/CPlayWndLayoutMenu.h"
#include "app/CToolsMenu.h"
#include "playback/StartPageWnd.h"
#include "ui/CCustomSlider.h"
#include "ui/CLanguageParser.h"
#include "ui/CSkinButton.h"
#include "ui/NonModalMessageBox.h"
#include "ui/TextLabel.h"

#include <QAction>
#include <QMenu>
#include <QStandardPaths>

using namespace mainwndtest;

namespace {

// Expected texts are looked up by key in these two files through FileText, so the language checks
// compare the window with the files themselves, not with strings copied into the test.
const QString kEn = QStringLiteral("Language_en.xml");
const QString kZh = QStringLiteral("Language_zh_chs.xml");

} // namespace

// The cases drive one main window held in m_pDlg, which lives on the configuration file texts.xml.
// Most cases begin with Fresh, which ends the window before and makes another on that file, so
// what one window saves on exit is what the next one starts from. Qt Test runs the slots in the
// order they are declared, and initTestCase must have written the English configuration first,
// because the tables further down compare with English literals.
class tst_MainWndTexts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_strA, m_strB;
    // A pair made by MakeSyncPair, used where synchronous play must start; m_strA and m_strB serve
    // the cases that only need ordinary files.
    QString m_strSyncA, m_strSyncB;
    // The bytes of a transport stream file, read once in initTestCase and handed to each peer that
    // PlayStream makes.
    std::vector<uint8_t> m_vecTs;
    // Declared before m_pDlg, so even without cleanupTestCase the window would be destroyed before
    // the peer that serves it: members go in reverse order.
    std::unique_ptr<streamtest::CStreamPeer> m_pPeer;
    std::unique_ptr<ModalCloser> m_pCloser;
    std::unique_ptr<CLumivueDlg> m_pDlg;

    CDlgShow *Grid() const { return m_pDlg->DlgShow(); }
    // Searches by object name through all levels of the window's children. It gives null for an
    // unknown name, and the callers use the result directly, so renaming a button in the window
    // breaks them here.
    CSkinButton *Btn(const char *szName) const { return m_pDlg->findChild<CSkinButton *>(QString::fromLatin1(szName)); }

    // Finds an action by the text it shows now, so after a language switch the text must come from
    // the new language's file. With several actions of the same text the first one found is
    // returned, and null when there is none; several checks rely on that null to see that an entry
    // was not re-texted.
    QAction *Action(const QString &strText) const
    {
        for (QAction *pAction : m_pDlg->findChildren<QAction *>())
            if (pAction->text() == strText)
                return pAction;
        return nullptr;
    }

    void Fresh()
    {
        // UnInit writes texts.xml, so it has to run before the next window is made on the same
        // file. The pointer is empty at first use and after the language case, which resets it.
        if (m_pDlg)
            m_pDlg->UnInit();
        // The new window is fully made before the assignment destroys the old one, so for a moment
        // both objects exist, the old one already uninitialised.
        m_pDlg = MakeMainWnd(m_dir.filePath(QStringLiteral("texts.xml")));
        m_pCloser->Clear();
    }

private slots:
    void initTestCase()
    {
        // Test mode sends the standard locations to separate test folders, so a run does not touch
        // the user's own settings. It must be on before the first window is made.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_strA = MakeFixture(m_dir, QStringLiteral("a.mp4"), Spec(100));
        m_strB = MakeFixture(m_dir, QStringLiteral("b.mp4"), Spec(100));
        QVERIFY(MakeSyncPair(m_dir, 100, &m_strSyncA, &m_strSyncB));
        fixture::VideoSpec specTs = Spec(250);
        specTs.strContainer = "ts";
        const QString strTs = MakeFixture(m_dir, QStringLiteral("live.ts"), specTs);
        QVERIFY(!strTs.isEmpty());
        m_vecTs = streamtest::ReadAll(strTs.toStdString());
        QVERIFY(!m_vecTs.empty());
        m_pCloser = std::make_unique<ModalCloser>();
        // The window's own configuration starts in English.
        CONFIG_INFO stInfo;
        // The status literals in ControlStates_data, such as "Ready" and "Speed * 4", and the
        // action texts in the menu cases hold only in English.
        stInfo.Language = LANGUAGE_TYPE_ENGLISH;
        QVERIFY(WriteConfig(m_dir.filePath(QStringLiteral("texts.xml")), stInfo));
    }
    void cleanupTestCase()
    {
        // The window goes before the peer, so a stream still open in it does not lose its server
        // first.
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg.reset();
        m_pPeer.reset();
    }

    // The selected window playing a stream from a loopback peer, opened as the playlist opens one.
    bool PlayStream()
    {
        // Kept in a member because the stream goes on being served after this returns; a second
        // call replaces the peer of the first. Returning bool keeps Qt Test from running this slot
        // as a case of its own, as it runs only private slots that return void.
        m_pPeer = std::make_unique<streamtest::CStreamPeer>(streamtest::CStreamPeer::Mode::ServeHold, m_vecTs);
        if (!m_pPeer->Start())
            return false;
        OpenInfo stStream;
        stStream.MediaType = MEDIA_TYPE_STREAM;
        stStream.FilePath = QString::fromStdString(m_pPeer->Url());
        // The entry is added to the list first and then opened in the selected window; if adding
        // fails, nothing is opened.
        if (!m_pDlg->Playlist()->AddStreamItem(&stStream) || !m_pDlg->On_OpenFileInSelWnd(stStream))
            return false;
        // A successful open call does not yet mean pictures are shown, so the playing state itself
        // is waited for, up to 20 seconds.
        return testwait::For([&] { return Grid()->GetCurPlayState() == PLAY_STATE_PLAYING; }, 20000);
    }

    // Runs the same check in English, in Chinese after the button's handler, and in English again
    // after the menu entry, always on the objects found at the start: a pop-up that was made in
    // one language has to be re-texted in place. The last part follows the choice into the saved
    // configuration.
    void LanguageSwitchRetextsEverything()
    {
        Fresh();
        // The kept pop-ups exist before the switch.
        QVERIFY(m_pDlg->On_ShowSelectMultiWndsDlg());
        QVERIFY(m_pDlg->On_ShowToolsDlg());
        auto *pLayout = m_pDlg->findChild<CPlayWndLayoutMenu *>();
        auto *pTools = m_pDlg->findChild<CToolsMenu *>();
        QVERIFY(pLayout && pTools);
        // The process-wide notice box is shown through the switch.
        QCOMPARE(NonModalMessageBox::ShowMessage(nullptr, QString(), QStringLiteral("a notice")), 1);
        NonModalMessageBox *pNotice = NonModalMessageBox::GetInstance();
        auto *pStartPage = Grid()->findChild<StartPageWnd *>();
        QVERIFY(pStartPage);
        // A start page button may carry its caption in Text or in RectText, so both are collected.
        // This shows only that a caption is somewhere on the page;
        // StartPageCaptionsFollowTheLanguage ties each one to its button.
        auto startTexts = [&] {
            QStringList lst;
            for (CSkinButton *pBtn : pStartPage->findChildren<CSkinButton *>())
                lst << pBtn->Text() << pBtn->RectText();
            return lst;
        };

        // Takes the language file the window should now be showing and compares one or more texts
        // from each place that holds them: labels, tool tips, menu actions, pop-ups, the notice
        // box and the start page.
        auto check = [&](const QString &strFile) {
            auto text = [&](const char *szKey) { return FileText(strFile, QString::fromLatin1(szKey)); };
            QCOMPARE(m_pDlg->LabelListTitle()->text(), text("IDS_Global_Playlist"));
            QCOMPARE(m_pDlg->LabelPlayStatus()->text(), text("IDS_MainWnd_Ready"));
            QCOMPARE(Btn("m_pBtnStop")->toolTip(), text("IDS_Global_Stop"));
            QCOMPARE(Btn("m_pBtnSyncPlay")->toolTip(), text("IDS_MainWnd_SyncPlay"));
            // The lookup is the check: Action finds nothing unless the menu entry already has this
            // language's text.
            QVERIFY(Action(text("IDS_Global_OpenFile")));
            QVERIFY(Action(text("IDS_MainWnd_ListRepeat")));
            QCOMPARE(pLayout->Button(9)->toolTip(), text("IDS_PlayWnd_9PlayWnd"));
            QCOMPARE(pTools->ConvertButton()->toolTip(), text("IDS_Global_Convert"));
            // The window title is the same in both languages, so it is compared with a literal.
            QCOMPARE(m_pDlg->windowTitle(), QStringLiteral("Lumivue"));
            QCOMPARE(pNotice->findChild<QLabel *>(QStringLiteral("m_pLabelTitle"))->text(), text("IDS_Global_Information"));
            const QStringList lstStart = startTexts();
            for (const char *szKey : {"IDS_Global_OpenFile", "IDS_Global_OpenFolder", "IDS_Global_OpenURL"})
                QVERIFY2(lstStart.contains(text(szKey)), szKey);
        };
        check(kEn);
        // The button's tool tip names the language in use, written in that language's own file, so
        // both the key and the file change with the switch.
        QCOMPARE(Btn("m_pBtnLanguage")->toolTip(), FileText(kEn, QStringLiteral("IDS_MainWnd_LangEnglish")));
        // This handler toggles: from English it goes to Chinese here, and again further down
        // before the exit.
        QVERIFY(m_pDlg->On_ChangeLanguageCN_EN());
        QCOMPARE(m_pDlg->ConfigInfo().Language, int(LANGUAGE_TYPE_CHINESE));
        check(kZh);
        QCOMPARE(Btn("m_pBtnLanguage")->toolTip(), FileText(kZh, QStringLiteral("IDS_MainWnd_LangChinese_SI")));
        // Back through the main menu's language entry.
        QAction *pEnglish = Action(FileText(kZh, QStringLiteral("IDS_MainWnd_LangEnglish")));
        QVERIFY(pEnglish);
        // trigger() runs the entry's handler as a user's choice would, without popping the menu.
        pEnglish->trigger();
        QCOMPARE(m_pDlg->ConfigInfo().Language, int(LANGUAGE_TYPE_ENGLISH));
        check(kEn);
        // The language chosen is what the exit saves.
        QVERIFY(m_pDlg->On_ChangeLanguageCN_EN());
        // The configuration file is read only after UnInit, since it is the exit that saves the
        // language.
        m_pDlg->UnInit();
        QCOMPARE(ReadConfigFile(m_dir.filePath(QStringLiteral("texts.xml"))).Language, int(LANGUAGE_TYPE_CHINESE));
        // With the pointer empty, the next Fresh does not call UnInit again, which would save over
        // the English configuration written just below.
        m_pDlg.reset();
        CONFIG_INFO stInfo;
        stInfo.Language = LANGUAGE_TYPE_ENGLISH;
        QVERIFY(WriteConfig(m_dir.filePath(QStringLiteral("texts.xml")), stInfo));
    }

    // The start page's three captions, each on its own button, in the language switched to by the
    // title bar's button and back by the menu; also with the page's pop-up open.
    void StartPageCaptionsFollowTheLanguage()
    {
        Fresh();
        auto *pStartPage = Grid()->findChild<StartPageWnd *>();
        QVERIFY(pStartPage);
        // The captions are compared and the buttons clicked only once the page is really on
        // screen.
        QTRY_VERIFY_WITH_TIMEOUT(pStartPage->isVisible(), 15000);
        auto button = [&](const char *szName) { return pStartPage->findChild<CSkinButton *>(QString::fromLatin1(szName)); };
        auto check = [&](const QString &strFile) {
            QCOMPARE(button("m_pBtnOpenFile")->Text(), FileText(strFile, QStringLiteral("IDS_Global_OpenFile")));
            QCOMPARE(button("m_pBtnOpenFolder")->RectText(), FileText(strFile, QStringLiteral("IDS_Global_OpenFolder")));
            QCOMPARE(button("m_pBtnOpenURL")->RectText(), FileText(strFile, QStringLiteral("IDS_Global_OpenURL")));
        };
        check(kEn);
        // A mouse click on the button itself, so its connection to the language change is tested
        // too, where the case above calls the handler directly.
        QTest::mouseClick(Btn("m_pBtnLanguage"), Qt::LeftButton);
        QCOMPARE(m_pDlg->ConfigInfo().Language, int(LANGUAGE_TYPE_CHINESE));
        check(kZh);
        QTest::mouseClick(button("m_pBtnOpenMenu"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pStartPage->findChild<QWidget *>(QStringLiteral("m_pWndPopup"))->isVisible(), 15000);
        check(kZh);
        // The menus are in Chinese at this point, so the entry that leads back to English is
        // looked up by its Chinese text.
        QAction *pEnglish = Action(FileText(kZh, QStringLiteral("IDS_MainWnd_LangEnglish")));
        QVERIFY(pEnglish);
        pEnglish->trigger();
        QCOMPARE(m_pDlg->ConfigInfo().Language, int(LANGUAGE_TYPE_ENGLISH));
        check(kEn);
    }

    // Each row names a setup, the status text expected and the buttons to check. A button in
    // neither list is simply not checked, so an empty list claims nothing.
    void ControlStates_data()
    {
        QTest::addColumn<QString>("strSetup");
        QTest::addColumn<QString>("strStatus");
        QTest::addColumn<QStringList>("lstEnabled");
        QTest::addColumn<QStringList>("lstDisabled");
        // The two frame step buttons and reverse play, which are enabled or disabled together in
        // the rows that name them.
        const QStringList steps{QStringLiteral("m_pBtnLastFrame"), QStringLiteral("m_pBtnNextFrame"),
                                QStringLiteral("m_pBtnReversePlay")};
        QTest::newRow("idle") << QStringLiteral("idle") << QStringLiteral("Ready")
                              << QStringList{QStringLiteral("m_pBtnPlayOrPause")}
                              << steps + QStringList{QStringLiteral("m_pBtnStop"), QStringLiteral("m_pBtnSyncPlay"),
                                                     QStringLiteral("m_pBtnCapPic"), QStringLiteral("m_pBtnFullScreen"),
                                                     QStringLiteral("m_pBtnFast"), QStringLiteral("m_pBtnFileCut")};
        // One file playing leaves synchronous play disabled; the next row, with two files, enables
        // it.
        QTest::newRow("one playing") << QStringLiteral("one") << QStringLiteral("Play")
                                     << steps + QStringList{QStringLiteral("m_pBtnStop"), QStringLiteral("m_pBtnFast"),
                                                            QStringLiteral("m_pBtnCapPic"), QStringLiteral("m_pBtnFullScreen"),
                                                            QStringLiteral("m_pBtnPartZoom"), QStringLiteral("m_pBtnFileCut")}
                                     << QStringList{QStringLiteral("m_pBtnSyncPlay")};
        QTest::newRow("two playing") << QStringLiteral("two") << QStringLiteral("Play")
                                     << QStringList{QStringLiteral("m_pBtnSyncPlay")} << QStringList{};
        QTest::newRow("paused") << QStringLiteral("paused") << QStringLiteral("Pause")
                                << QStringList{QStringLiteral("m_pBtnPlayOrPause"), QStringLiteral("m_pBtnStop")}
                                << QStringList{};
        // Each step doubles the factor: two calls of On_Fast give 2 x 2 = 4, and in the next row
        // three calls of On_Slow give 2 x 2 x 2 = 8 as the divisor.
        QTest::newRow("speed 2") << QStringLiteral("fast2") << QStringLiteral("Speed * 4") << QStringList{}
                                 << QStringList{};
        QTest::newRow("speed -3") << QStringLiteral("slow3") << QStringLiteral("Speed / 8") << QStringList{}
                                  << QStringList{};
        QTest::newRow("synchronous play") << QStringLiteral("sync") << QStringLiteral("Play")
                                          << QStringList{QStringLiteral("m_pBtnFast"), QStringLiteral("m_pBtnSlow"),
                                                         QStringLiteral("m_pBtnSyncPlay")}
                                          << steps;
        // The button is the way out of synchronous play, also when a single member is left open.
        QTest::newRow("synchronous play, one member left")
            << QStringLiteral("sync1") << QStringLiteral("Play") << QStringList{QStringLiteral("m_pBtnSyncPlay")}
            << steps;
        QTest::newRow("stopped") << QStringLiteral("stopped") << QStringLiteral("Ready")
                                 << QStringList{QStringLiteral("m_pBtnPlayOrPause")}
                                 << QStringList{QStringLiteral("m_pBtnStop")};
        // A stream plays on: no pause, no steps, no reverse, no speed, no cut; it stops and captures.
        QTest::newRow("stream playing") << QStringLiteral("stream") << QStringLiteral("Play")
                                        << QStringList{QStringLiteral("m_pBtnStop"), QStringLiteral("m_pBtnCapPic"),
                                                       QStringLiteral("m_pBtnFullScreen")}
                                        << steps + QStringList{QStringLiteral("m_pBtnPlayOrPause"), QStringLiteral("m_pBtnFast"),
                                                               QStringLiteral("m_pBtnSlow"), QStringLiteral("m_pBtnFileCut"),
                                                               QStringLiteral("m_pBtnSyncPlay")};
    }
    // Brings a new window into the row's state, then compares the status text twice, with the
    // language file loaded and without it. The button states are compared last, once the file is
    // loaded again.
    void ControlStates()
    {
        QFETCH(QString, strSetup);
        QFETCH(QString, strStatus);
        QFETCH(QStringList, lstEnabled);
        QFETCH(QStringList, lstDisabled);
        Fresh();
        // Four windows leave room for two files to play side by side.
        Grid()->SetPlayWndNum(4);
        // The prefix matches both "sync" and "sync1"; the second then closes one member while the
        // mode stays on.
        if (strSetup.startsWith(QLatin1String("sync"))) {
            QVERIFY(m_pDlg->OpenFileList({m_strSyncA, m_strSyncB}));
            QVERIFY(WaitListOpens(*m_pDlg));
            QVERIFY(StartSyncPlay(*m_pDlg));
            if (strSetup == QLatin1String("sync1"))
                QVERIFY(Grid()->CloseByFilePath(m_strSyncB));
        } else if (strSetup == QLatin1String("stream")) {
            QVERIFY(PlayStream());
        } else if (strSetup != QLatin1String("idle")) {
            // Only "two" opens both files. The setups "one", "paused", "fast2", "slow3" and
            // "stopped" start from A alone and differ in the calls made below.
            QVERIFY(m_pDlg->OpenFileList(strSetup == QLatin1String("two") ? QStringList{m_strA, m_strB} : QStringList{m_strA}));
            // OpenFileList returns before the files are open, and the calls below need a window
            // that is already playing.
            QVERIFY(WaitListOpens(*m_pDlg));
        }
        if (strSetup == QLatin1String("paused"))
            QVERIFY(m_pDlg->On_PlayOrPause());
        if (strSetup == QLatin1String("fast2"))
            QVERIFY(m_pDlg->On_Fast() && m_pDlg->On_Fast());
        if (strSetup == QLatin1String("slow3"))
            QVERIFY(m_pDlg->On_Slow() && m_pDlg->On_Slow() && m_pDlg->On_Slow());
        if (strSetup == QLatin1String("stopped")) {
            QVERIFY(m_pDlg->On_Stop());
            QVERIFY(m_pDlg->LabelFrame()->text().isEmpty());
            QCOMPARE(m_pDlg->LabelPlayedTime()->text(), QStringLiteral("00:00:00"));
            QVERIFY(!m_pDlg->SliderPlayProgress()->isEnabled());
        }
        // Refreshes the controls from the present state at once, so the comparison does not depend
        // on when the window would next do it.
        QVERIFY(m_pDlg->On_UpdateCtrlsState());
        QCOMPARE(m_pDlg->LabelPlayStatus()->text(), strStatus);
        // Without a language file (a fresh lookup with nothing loaded) the texts written beside
        // the keys are shown: the English file's, but for normal play, whose key has two
        // defaults ("Play" on the button, "Playing" in the status and on the window), the file's
        // text serving both when it is there. The window's own speed text too.
        CLanguageParser::DestroyInstance();
        QVERIFY(m_pDlg->On_UpdateCtrlsState());
        // True for the rows whose status is "Play". These must now read "Playing", the default
        // beside the status key, while "Pause" or "Speed * 4" must stay as they were.
        const bool bNormalPlay = strStatus == FileText(kEn, QStringLiteral("IDS_Global_Play"));
        QCOMPARE(m_pDlg->LabelPlayStatus()->text(), bNormalPlay ? QStringLiteral("Playing") : strStatus);
        if (strSetup == QLatin1String("one")) {
            // One step up and one down end at normal speed again, which makes the play window
            // write its text anew while no language file is loaded.
            QVERIFY(m_pDlg->On_Fast() && m_pDlg->On_Slow());
            QCOMPARE(Grid()->GetPlayWnd(0)->GetInfoText(), QStringLiteral("Playing"));
        }
        // The parser is shared by the whole process, so the English file has to be back before the
        // next row or case looks up a text.
        QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_ENGLISH));
        for (const QString &strName : lstEnabled)
            QVERIFY2(Btn(qPrintable(strName))->isEnabled(), qPrintable(strName));
        for (const QString &strName : lstDisabled)
            QVERIFY2(!Btn(qPrintable(strName))->isEnabled(), qPrintable(strName));
        QCOMPARE(Btn("m_pBtnSyncPlay")->IsSelected(), strSetup.startsWith(QLatin1String("sync")));
        // The picture shows what a click would do: pause while the selected window plays, play in
        // any other state. It depends on the play state alone, so a playing stream has the pause
        // picture although its button is disabled.
        QCOMPARE(Btn("m_pBtnPlayOrPause")->ImagePath(),
                 Grid()->GetCurPlayState() == PLAY_STATE_PLAYING ? QStringLiteral(":/Resources/zhugongjulan_middle_pause.png")
                                                                 : QStringLiteral(":/Resources/zhugongjulan_middle_play.png"));
    }

    // Only the first %d is replaced, and the rest of the text is left alone: with 4, "%d/%d"
    // becomes "4/%d", and the %s in "%s at %d" stays.
    void NumberFormats_data()
    {
        QTest::addColumn<QString>("strFormat");
        QTest::addColumn<QString>("strResult");
        QTest::newRow("English") << QStringLiteral("Speed * %d") << QStringLiteral("Speed * 4");
        QTest::newRow("number first") << QStringLiteral("%d倍速") << QStringLiteral("4倍速");
        QTest::newRow("another conversion stays") << QStringLiteral("%s at %d") << QStringLiteral("%s at 4");
        QTest::newRow("only the first is filled") << QStringLiteral("%d/%d") << QStringLiteral("4/%d");
        QTest::newRow("no number") << QStringLiteral("Fast") << QStringLiteral("Fast");
    }
    void NumberFormats()
    {
        QFETCH(QString, strFormat);
        QFETCH(QString, strResult);
        QCOMPARE(CLumivueDlg::FillNumberFormat(strFormat, 4), strResult);
    }

    // Calls UpdatePlayWndRightMenuState after each change and reads the actions' states, without
    // popping the menu. The steps build on each other: no repeat points, A alone, A and B, a
    // maximised window, synchronous play, then a stream.
    void PlayWndMenuStates()
    {
        Fresh();
        Grid()->SetPlayWndNum(4);
        QVERIFY(m_pDlg->OpenFileList({m_strSyncA, m_strSyncB}));
        QVERIFY(WaitListOpens(*m_pDlg));
        QVERIFY(m_pDlg->UpdatePlayWndRightMenuState());
        // The actions are looked up once by their English text; the pointers serve until the end
        // because the window and its language stay the same.
        QAction *pCancelAB = Action(QStringLiteral("Cancel A-B repeat"));
        QAction *pGpu = Action(QStringLiteral("GPU motion flow"));
        QAction *pPrecentMenu = Action(QStringLiteral("Play windows percent"));
        QAction *pLayoutMenu = Action(QStringLiteral("Layout"));
        QAction *pPlayMode = Action(QStringLiteral("Play Mode"));
        QVERIFY(pCancelAB && pGpu && pPrecentMenu && pLayoutMenu && pPlayMode);
        // Starting point with several windows shown and no repeat set: nothing to cancel, and no
        // window percentage to choose.
        QVERIFY(!pCancelAB->isEnabled());
        QVERIFY(!pGpu->isVisible());
        QVERIFY(!pPrecentMenu->isVisible());
        QVERIFY(pLayoutMenu->isVisible());
        // The points are taken at the frame shown (a B point at frame 0 is refused): paused at
        // known frames, never at whatever the first play reached.
        QVERIFY(m_pDlg->On_PlayOrPause());
        QVERIFY(m_pDlg->On_PlayLocate(1, 20));
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetSelCurrentFrameNum(), 20, 20000);
        QVERIFY(m_pDlg->On_SetABRepeatA());
        QVERIFY(m_pDlg->UpdatePlayWndRightMenuState());
        // Point A alone, at frame 20, is not yet a repeat, so there is still nothing to cancel; B
        // at frame 60 completes it.
        QVERIFY(!pCancelAB->isEnabled());
        QVERIFY(m_pDlg->On_PlayLocate(1, 60));
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetSelCurrentFrameNum(), 60, 20000);
        QVERIFY(m_pDlg->On_SetABRepeatB());
        QVERIFY(m_pDlg->UpdatePlayWndRightMenuState());
        QVERIFY(pCancelAB->isEnabled());
        QVERIFY(m_pDlg->On_CancelABRepeat());
        // Toggles the selected window between maximised and the grid. The percentage entry shows
        // only while it is maximised, and the second call below brings the grid back for
        // synchronous play.
        QVERIFY(Grid()->SwitchMaxSelWnd());
        QVERIFY(m_pDlg->UpdatePlayWndRightMenuState());
        QVERIFY(pPrecentMenu->isVisible());
        QVERIFY(Grid()->SwitchMaxSelWnd());
        // Synchronous play: no layout, no play mode.
        QVERIFY(StartSyncPlay(*m_pDlg));
        QVERIFY(m_pDlg->UpdatePlayWndRightMenuState());
        QVERIFY(!pLayoutMenu->isVisible());
        QVERIFY(!pPlayMode->isEnabled());
        // Leaves synchronous play, so that the stream can be opened in a window of its own.
        QVERIFY(m_pDlg->On_SyncPlay());

        // A stream in the selected window: it stops, nothing else of the file controls applies.
        QVERIFY(Grid()->On_ChangeSelWnd(2) || Grid()->GetSelWndIndex() == 2);
        QVERIFY(PlayStream());
        QVERIFY(m_pDlg->UpdatePlayWndRightMenuState());
        QVERIFY(Action(QStringLiteral("Stop"))->isEnabled());
        for (const char *szName : {"Play/Pause", "Reverse Play", "Forward One Frame", "Backward One Frame", "Fast Forward"})
            QVERIFY2(!Action(QString::fromLatin1(szName))->isEnabled(), szName);
        QVERIFY(!Action(QStringLiteral("Cut"))->isEnabled());
        m_pPeer.reset();
    }

    // The numbers are rows of the playlist: 0 and 1 are files, 2 is a stream. Playing needs
    // exactly one file selected, while deleting needs only some selection.
    void PlaylistMenuStates_data()
    {
        QTest::addColumn<QList<int>>("lstSelected");
        QTest::addColumn<bool>("bPlay");
        QTest::addColumn<bool>("bDelete");
        QTest::newRow("nothing selected") << QList<int>{} << false << false;
        QTest::newRow("one file") << QList<int>{0} << true << true;
        QTest::newRow("two files") << QList<int>{0, 1} << false << true;
        QTest::newRow("one stream") << QList<int>{2} << false << true;
    }
    void PlaylistMenuStates()
    {
        QFETCH(QList<int>, lstSelected);
        QFETCH(bool, bPlay);
        QFETCH(bool, bDelete);
        // The data rows share one window, since selecting entries and popping the menu leaves the
        // list as it is. It is built again only if there is none or its list does not hold three
        // entries.
        if (!m_pDlg || m_pDlg->Playlist()->count() != 3) {
            Fresh();
            for (const QString &strPath : {m_strA, m_strB}) {
                OpenInfo stAdd;
                stAdd.FilePath = strPath;
                QVERIFY(m_pDlg->Playlist()->AddFileItem(&stAdd));
            }
            OpenInfo stStream;
            stStream.MediaType = MEDIA_TYPE_STREAM;
            stStream.FilePath = QStringLiteral("rtsp://192.0.2.9/x");
            // The stream is only listed, not opened, so its address need not answer.
            QVERIFY(m_pDlg->Playlist()->AddStreamItem(&stStream));
        }
        CPlaylist *pList = m_pDlg->Playlist();
        // Drops what the row before had selected, so the menu sees this row's selection alone.
        pList->clearSelection();
        for (int nRow : lstSelected)
            pList->item(nRow)->setSelected(true);
        // Sets the entries' visibility for the present selection as it pops the menu, so the
        // selection has to be made first.
        QVERIFY(m_pDlg->On_ShowPlaylistRightMenu(QPoint(10, 10)));
        QCOMPARE(Action(QStringLiteral("Play/Pause"))->isVisible(), bPlay);
        // Opening the folder goes with playing: it is offered for one file, but not for two or for
        // a stream.
        QCOMPARE(Action(QStringLiteral("Open folder of file"))->isVisible(), bPlay);
        QCOMPARE(Action(QStringLiteral("Delete the Selected File"))->isVisible(), bDelete);
        // These two act on the whole list, so they show in every row, even with nothing selected.
        QVERIFY(Action(QStringLiteral("Remove invalid files"))->isVisible());
        QVERIFY(Action(QStringLiteral("Clear the Playlist"))->isVisible());
        QVERIFY(!Action(QStringLiteral("Enter Key"))->isVisible());
        // Closes the menu just popped, so that it does not stay open into the next row.
        for (QMenu *pMenu : m_pDlg->findChildren<QMenu *>())
            pMenu->close();
    }
};

// Makes the application object before the test object and destroys it after, so the widgets held
// by the test's members never outlive the application.
QTEST_MAIN(tst_MainWndTexts)
#include "tst_mainwndtexts.moc"
