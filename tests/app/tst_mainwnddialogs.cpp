// The main window's dialog and tool entries over the real dialogs, grid, playlist and engine: which
// dialog each entry opens and when it refuses, what comes back after OK and what does not after
// Cancel (settings into the configuration, keys into the playlist and on into a window, a locate
// moving the selected window, colour on the picture), the watermark view and the file information
// filled from the selected window, the kept dialogs retexted by a language switch, and the
// sync-play rulers fed while synchronous play runs.
#include "tests/app/MainWndTestUtil.h"

#include "dialogs/CPlayerSetDlg.h"
#include "dialogs/CWatermarkDlg.h"
#include "dialogs/SyncPlayProgressDlg.h"
#include "dialogs/SyncPlayProgressFullScreenDlg.h"
#include "engine/common/Watermark.h"
#include "tests/engine/StreamTestPeer.h"
#include "tools/FileCutWidget.h"
#include "ui/CSkinButton.h"
#include "ui/StyledControls.h"
#include "ui/TextLabel.h"

#include <QMenu>
#include <QSlider>
#include <QStandardPaths>
#include <QTableWidget>


using namespace mainwndtest;

namespace {

// Averages the grey level, 0 to 255, over every fourth pixel of every fourth row, enough to tell a
// darkened picture from a bright one without reading it all: a 640 x 480 image gives 160 x 120 =
// 19200 samples. A null image gives -1, a value no real picture has, so a caller can tell "no
// picture yet" from "black".
double MeanGray(const QImage &img)
{
    if (img.isNull())
        return -1;
    double dSum = 0;
    int nCount = 0;
    for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4, ++nCount)
            dSum += qGray(img.pixel(x, y));
    return nCount ? dSum / nCount : -1;
}

} // namespace

// The recordings are made once in initTestCase and shared; each test then builds its own main
// window with Fresh. A ModalScript has to exist before the entry under test is called, because a
// modal dialog keeps that call from returning: the script's steps handle the dialogs in the order
// they come up, and Seen() tells afterwards which classes appeared.
class tst_MainWndDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // At 25 frames a second, which the locate rows rely on: 3 s is frame 75, and the last frame is
    // 124.
    QString m_strFive;        // 5 s, 125 frames
    QString m_strOther;
    QString m_strShort;       // under a second
    QString m_strEnc;         // encrypted under kKey
    QString m_strMark;        // a watermark on every frame
    QString m_strSyncA, m_strSyncB;
    std::vector<uint8_t> m_vecTsBody;   // a recording as a transport stream, served over HTTP
    std::unique_ptr<CLumivueDlg> m_pDlg;
    // Written into every frame of m_strMark and kept here, so the Watermark test can look for the
    // same MAC address and serial number in the view.
    lumivue::WatermarkRecord m_stMark;

    // Used at both ends: the fixture is encrypted with it in initTestCase, and EnterKey types it
    // into the dialog and expects it back from the playlist entry.
    static constexpr const char *kKey = "k3y-0f-cam";

    CDlgShow *Grid() const { return m_pDlg->DlgShow(); }
    CPlaylist *List() const { return m_pDlg->Playlist(); }
    QString ConfigPath() const { return m_dir.filePath(QStringLiteral("dialogs.xml")); }

    // Gives the test a new main window with nLayout play windows. The old one is ended first
    // because UnInit writes the configuration file, and the new window reads that same path: in
    // the reverse order the old window's settings could land on a file already read. Whatever a
    // test leaves in the configuration is therefore what the next one starts with.
    void Fresh(int nLayout = 1)
    {
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg = MakeMainWnd(ConfigPath());
        Grid()->SetPlayWndNum(nLayout);
    }

    // A playlist entry, classified by the thumbnail worker.
    bool AddClassified(const QString &strPath)
    {
        // False when the playlist refuses the file or 30 s pass without a result. The add returns
        // before the worker has looked at the file, so a test that reads IsEncrypt or selects the
        // entry for its key has to come through here first.
        OpenInfo stAdd;
        stAdd.FilePath = strPath;
        if (!List()->AddFileItem(&stAdd))
            return false;
        // The row is looked up and not taken as 0, since the list may hold entries already:
        // EnterKey adds two files one after the other.
        const int nRow = List()->IndexOfFile(strPath);
        // Classified: a file that opened, or one the worker found encrypted (locked until a key comes).
        return testwait::For(
            [&] {
                // Read again on each poll, as the worker fills the entry in while the test waits.
                // An encrypted file needs the second condition, for without a key it would not
                // come to be a plain file entry and the wait would run out.
                const Item_FileInfo st = EntryInfo(*List(), nRow);
                return st.MediaType == MEDIA_TYPE_FILE || (st.EncryptChecked && st.IsEncrypt);
            },
            30000);
    }

    // The selected window plays m_strFive, paused at frame 10.
    bool PausedAtTen()
    {
        // The order matters: On_PlayOrPause toggles, so it pauses only once the open is through
        // and the file plays, and the locate comes after the pause so that playback can't run on
        // past the frame.
        if (!m_pDlg->OpenFileList({m_strFive}) || !WaitListOpens(*m_pDlg) || !m_pDlg->On_PlayOrPause())
            return false;
        // With 1 as the first argument the position is a frame number: 10 here brings up frame 10,
        // which the wait below checks on the picture itself.
        if (!m_pDlg->On_PlayLocate(1, 10))
            return false;
        return testwait::For([&] { return ShownIndex(*Grid(), 0) == 10; }, 20000)
               && Grid()->GetPlayState(0) == PLAY_STATE_PAUSED;
    }

private slots:
    void initTestCase()
    {
        // Comes before any window is built, so that standard paths lead to Qt's test locations and
        // not to the user's own settings and data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_strFive = MakeFixture(m_dir, QStringLiteral("five.mp4"), Spec(125));
        m_strOther = MakeFixture(m_dir, QStringLiteral("other.mp4"), Spec(50));
        // 12 frames at 25 a second last 0.48 s, under the one second the clip panel demands.
        m_strShort = MakeFixture(m_dir, QStringLiteral("short.mp4"), Spec(12));
        QVERIFY(!m_strShort.isEmpty());
        fixture::VideoSpec specEnc = Spec(50);
        specEnc.strEncryptKey = kKey;
        m_strEnc = MakeFixture(m_dir, QStringLiteral("locked.mp4"), specEnc);
        fixture::VideoSpec specMark = Spec(100);
        specMark.eWatermark = fixture::WatermarkPlace::EveryFrame;
        // Six fields packed into 32 bits, each shifted to its lowest bit: the one at bit 22 has
        // four bits, those at 17 and 12 have five, those at 6 and 0 have six. A value has to fit
        // its gap or it spills into the field above; 9 fits in five bits, 32 would not.
        m_stMark.nPackedTime = (uint32_t(24) << 26) | (3u << 22) | (9u << 17) | (10u << 12) | (20u << 6) | 30u;
        m_stMark.nSerial = 4711;
        m_stMark.aMac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
        m_stMark.nChannel = 3;
        m_stMark.nDeviceType = 7;
        m_stMark.nDeviceInfo = 2;
        specMark.stWatermark = m_stMark;
        m_strMark = MakeFixture(m_dir, QStringLiteral("marked.mp4"), specMark);
        QVERIFY(!m_strFive.isEmpty() && !m_strOther.isEmpty() && !m_strEnc.isEmpty() && !m_strMark.isEmpty());
        QVERIFY(MakeSyncPair(m_dir, 100, &m_strSyncA, &m_strSyncB));
        // 250 frames make 10 s of stream, so it doesn't run out at once while
        // OpenUrlAndStreamRefusals goes through its checks. The file is read into memory whole,
        // and the peer serves it from there.
        fixture::VideoSpec specTs = Spec(250);
        specTs.strContainer = "ts";
        const QString strTs = MakeFixture(m_dir, QStringLiteral("live.ts"), specTs);
        QVERIFY(!strTs.isEmpty());
        m_vecTsBody = streamtest::ReadAll(QFile::encodeName(strTs).toStdString());
        // The language is fixed because many checks compare visible English text, such as menu
        // entries, notices and tool tips. It is written once to the path that every window in this
        // class uses, so a test that changes the file has to restore it.
        CONFIG_INFO stInfo;
        stInfo.Language = LANGUAGE_TYPE_ENGLISH;
        QVERIFY(WriteConfig(ConfigPath(), stInfo));
    }
    void cleanupTestCase()
    {
        // The pointer is null when no test built a window, or when Settings ran last, since that
        // test drops its own.
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg.reset();
    }

    void EntryOpens_data()
    {
        // strEntry has to match a key of the table in EntryOpens, and strSetup one of the states
        // handled there. bResult is what the entry returns once the dialog has been ended without
        // input, so a refused and a cancelled entry can both be false; strDialog tells the two
        // apart.
        QTest::addColumn<QString>("strEntry");
        QTest::addColumn<QString>("strSetup");    // idle, playing, encrypted selected, plain selected
        QTest::addColumn<QString>("strDialog");   // empty: nothing opens
        QTest::addColumn<QSize>("size");          // invalid: the dialog's own
        QTest::addColumn<bool>("bResult");
        const QString idle = QStringLiteral("idle"), playing = QStringLiteral("playing");
        QTest::newRow("settings") << "settings" << idle << "CPlayerSetDlg" << QSize(560, 470) << true;
        QTest::newRow("about") << "about" << idle << "AboutDlg" << QSize(350, 200) << true;
        QTest::newRow("colour") << "colour" << playing << "ColorAdjustDlg" << QSize(410, 260) << true;
        QTest::newRow("colour, nothing plays") << "colour" << idle << "" << QSize() << false;
        QTest::newRow("time locate") << "time locate" << playing << "CLocateDlg" << QSize(400, 130) << true;
        QTest::newRow("frame locate") << "frame locate" << playing << "CLocateDlg" << QSize(400, 130) << true;
        QTest::newRow("locate, nothing plays") << "time locate" << idle << "" << QSize() << false;
        QTest::newRow("file information") << "file info" << playing << "CFileInfoDlg" << QSize(400, 320) << true;
        // Unlike colour and locate, this entry returns true with nothing playing although no
        // dialog opens, so its result alone does not show that anything was displayed.
        QTest::newRow("file information, nothing plays") << "file info" << idle << "" << QSize() << true;
        // False here means that the dialog did open and was closed without a key; the next row is
        // false because no dialog came at all.
        QTest::newRow("enter key") << "enter key" << "encrypted selected" << "CGetDecryptKeyDlg" << QSize(400, 215)
                                   << false;
        QTest::newRow("enter key, nothing encrypted") << "enter key" << "plain selected" << "" << QSize() << false;
        QTest::newRow("convert from the tools pop-up") << "convert" << idle << "CFormatConvertDlg" << QSize() << true;
        QTest::newRow("merge from the tools pop-up") << "merge" << idle << "CFileMergeDlg" << QSize() << true;
        QTest::newRow("open URL, cancelled") << "open url" << idle << "InputURLDlg" << QSize(380, 180) << false;
    }
    void EntryOpens()
    {
        QFETCH(QString, strEntry);
        QFETCH(QString, strSetup);
        QFETCH(QString, strDialog);
        // A default QSize is (-1, -1) and counts as invalid, which skips the size check. Otherwise
        // each dimension is raised to the dialog's minimum on its own: 400 x 130 against a minimum
        // of 420 x 120 is expected as 420 x 130.
        QFETCH(QSize, size);
        QFETCH(bool, bResult);
        Fresh();
        if (strSetup == QLatin1String("playing")) {
            QVERIFY(m_pDlg->OpenFileList({m_strFive}));
            QVERIFY(WaitListOpens(*m_pDlg));
        } else if (strSetup.endsWith(QLatin1String("selected"))) {
            const bool bEnc = strSetup.startsWith(QLatin1String("encrypted"));
            QVERIFY(AddClassified(bEnc ? m_strEnc : m_strOther));
            // Checks the setup itself: if the worker had classified the file wrongly, the key
            // entry would open or refuse for the wrong reason.
            QCOMPARE(EntryInfo(*List(), 0).IsEncrypt, bEnc);
            List()->item(0)->setSelected(true);
        }
        // Only the chosen entry is called. The names are looked up at run time, and an unknown one
        // would give an empty std::function, which throws when called, so a new data row needs its
        // key here.
        const QHash<QString, std::function<bool()>> mapEntries{
            {QStringLiteral("settings"), [&] { return m_pDlg->On_ShowPlaySettingDlg(); }},
            {QStringLiteral("about"), [&] { return m_pDlg->On_ShowAboutDlg(); }},
            {QStringLiteral("colour"), [&] { return m_pDlg->On_ShowColorAdjustDlg(); }},
            {QStringLiteral("time locate"), [&] { return m_pDlg->On_ShowTimeLocateDlg(); }},
            {QStringLiteral("frame locate"), [&] { return m_pDlg->On_ShowFrameLocateDlg(); }},
            {QStringLiteral("file info"), [&] { return m_pDlg->On_ShowFileInfoDlg(); }},
            {QStringLiteral("enter key"), [&] { return m_pDlg->On_ShowInputKeyDlg(); }},
            {QStringLiteral("convert"), [&] { return m_pDlg->On_ShowFileConvertDlg(false); }},
            {QStringLiteral("merge"), [&] { return m_pDlg->On_ShowFileMergeDlg(false); }},
            {QStringLiteral("open url"), [&] { return m_pDlg->On_OpenURL(); }},
        };
        // No steps are given: the script only ends whatever dialog comes and records its class and
        // sizes. It has to be in place before the call on the next line, which returns only after
        // the dialog has closed.
        ModalScript script;
        QCOMPARE(mapEntries.value(strEntry)(), bResult);
        QCOMPARE(script.Seen(), strDialog.isEmpty() ? QStringList{} : QStringList{strDialog});
        // The size the entry gives, unless the dialog's own layout needs more.
        if (size.isValid())
            QCOMPARE(script.Sizes().value(0), size.expandedTo(script.MinSizes().value(0)));
        // Only the settings dialog stays; the others lived on the stack for one run.
        QTRY_COMPARE(m_pDlg->findChildren<CustomDialog *>().size(), strEntry == QLatin1String("settings") ? 1 : 0);
    }

    void Settings_data()
    {
        QTest::addColumn<QString>("strEnd");   // ok, cancel, apply then cancel
        QTest::addColumn<bool>("bTaken");
        QTest::newRow("OK") << QStringLiteral("ok") << true;
        QTest::newRow("Cancel") << QStringLiteral("cancel") << false;
        QTest::newRow("Apply, then Cancel") << QStringLiteral("apply") << true;
    }
    void Settings()
    {
        QFETCH(QString, strEnd);
        QFETCH(bool, bTaken);
        Fresh();
        // A copy, since the window's own settings change under the test and the old values are
        // needed to the end, for the Cancel row and for the file.
        const CONFIG_INFO stBefore = m_pDlg->ConfigInfo();
        PLAYERSET_INFO stShown;
        PLAYERSET_INFO stChanged;
        // Runs while the settings dialog is up. It first reads what the dialog shows, then changes
        // a few fields of that same set, so that all other fields go back as they were and a
        // difference found later comes from this step.
        ModalScript script({[&](QWidget *pTop) {
            auto *pSet = qobject_cast<CPlayerSetDlg *>(pTop);
            QVERIFY(pSet);
            pSet->GetPlayerSetting(&stShown);
            stChanged = stShown;
            stChanged.TopMode = TOP_MODE_ALWAYS;
            // Inverted and not set to a fixed value, so it differs from the old setting whatever
            // the default is.
            stChanged.ExitKeepPlaylistFiles = !stShown.ExitKeepPlaylistFiles;
            stChanged.CapPicSaveType = CAPTURE_PIC_BMP;
            stChanged.CapPicFolder = m_dir.filePath(QStringLiteral("shots"));
            stChanged.ConCapPicMode = CONCAP_MODE_BY_FRAME;
            stChanged.ConCapPicGap = 5;
            stChanged.MaxConCapPicNum = 42;
            // A hot key is one number, the modifier flag added to the Qt key code, so Alt+X is
            // compared as a single value in memory and in the file.
            stChanged.HotKeys[HOTKEY_STOP] = kHotKeyAlt + Qt::Key_X;
            pSet->SetPlayerSetting(&stChanged);
            // Three ways out. OK hands the values over and closes; Cancel drops them; in the
            // "apply" row On_Apply has handed them over already, so the Cancel after it takes
            // nothing back and bTaken is true.
            if (strEnd == QLatin1String("ok")) {
                pSet->On_OK();
            } else {
                if (strEnd == QLatin1String("apply"))
                    pSet->On_Apply();
                pSet->On_Cancel();
            }
        }});
        // True in all three rows: the result says that the dialog was shown, not that its values
        // were taken.
        QVERIFY(m_pDlg->On_ShowPlaySettingDlg());
        QCOMPARE(script.Seen(), QStringList{QStringLiteral("CPlayerSetDlg")});
        // It was filled from the window's settings.
        QCOMPARE(stShown.TopMode, int(TOP_MODE_NEVER));
        QCOMPARE(stShown.ExitKeepPlaylistFiles, stBefore.ExitKeepPlaylistFiles);
        QCOMPARE(stShown.CapPicSaveType, stBefore.CapPicSaveType);
        QCOMPARE(stShown.HotKeys, stBefore.HotKeys);

        // The top mode at once, the rest in memory, the file only at exit.
        QCOMPARE(m_pDlg->GetTopMode(), bTaken ? int(TOP_MODE_ALWAYS) : int(TOP_MODE_NEVER));
        // The window flag is checked beside the stored mode, since a mode that never reached the
        // window would leave it behind others.
        QCOMPARE(bool(m_pDlg->windowFlags() & Qt::WindowStaysOnTopHint), bTaken);
        const CONFIG_INFO &stNow = m_pDlg->ConfigInfo();
        QCOMPARE(stNow.ExitKeepPlaylistFiles, bTaken ? stChanged.ExitKeepPlaylistFiles : stBefore.ExitKeepPlaylistFiles);
        QCOMPARE(stNow.CapPicSaveType, bTaken ? int(CAPTURE_PIC_BMP) : stBefore.CapPicSaveType);
        QCOMPARE(stNow.HotKeys[HOTKEY_STOP], bTaken ? kHotKeyAlt + Qt::Key_X : stBefore.HotKeys[HOTKEY_STOP]);
        // Even after OK the file still holds the old keys. It changes with the UnInit further
        // down, where the same key is read again.
        QCOMPARE(ReadConfigFile(ConfigPath()).HotKeys, stBefore.HotKeys);
        // A kept dialog, filled afresh: a second showing offers what the window holds now.
        PLAYERSET_INFO stSecond;
        // Ends the dialog without a change. What it reads has to match the window's values in each
        // row, so after a plain Cancel the rejected edits must be gone from the kept dialog's
        // controls too.
        ModalScript second({[&](QWidget *pTop) {
            if (auto *pSet = qobject_cast<CPlayerSetDlg *>(pTop))
                pSet->GetPlayerSetting(&stSecond);
            ModalScript::End(pTop);
        }});
        QVERIFY(m_pDlg->On_ShowPlaySettingDlg());
        QCOMPARE(m_pDlg->findChildren<CPlayerSetDlg *>().size(), 1);
        QCOMPARE(stSecond.HotKeys[HOTKEY_STOP], m_pDlg->ConfigInfo().HotKeys[HOTKEY_STOP]);
        QCOMPARE(stSecond.TopMode, m_pDlg->GetTopMode());

        // Writes the configuration, so the file can be read right after it. The fields checked
        // below include the picture folder and the continuous capture values, which were not
        // compared in memory above.
        m_pDlg->UnInit();
        const CONFIG_INFO stSaved = ReadConfigFile(ConfigPath());
        QCOMPARE(stSaved.HotKeys[HOTKEY_STOP], bTaken ? kHotKeyAlt + Qt::Key_X : stBefore.HotKeys[HOTKEY_STOP]);
        QCOMPARE(stSaved.CapPicFolder, bTaken ? stChanged.CapPicFolder : stBefore.CapPicFolder);
        QCOMPARE(stSaved.ConCapPicMode, bTaken ? int(CONCAP_MODE_BY_FRAME) : stBefore.ConCapPicMode);
        QCOMPARE(stSaved.ConCapPicGap, bTaken ? 5 : stBefore.ConCapPicGap);
        QCOMPARE(stSaved.MaxConCapPicNum, bTaken ? 42 : stBefore.MaxConCapPicNum);
        QCOMPARE(stSaved.Language, int(LANGUAGE_TYPE_ENGLISH));
        // The window goes first and the file is restored second, so the UnInit in the next Fresh
        // finds no window that could write the changed values back. Without the restored file the
        // next row would not start from TOP_MODE_NEVER, which it expects.
        m_pDlg.reset();
        CONFIG_INFO stInfo;
        stInfo.Language = LANGUAGE_TYPE_ENGLISH;
        QVERIFY(WriteConfig(ConfigPath(), stInfo));
    }

    void EnterKey_data()
    {
        QTest::addColumn<bool>("bOk");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void EnterKey()
    {
        QFETCH(bool, bOk);
        Fresh();
        // One plain and one encrypted entry, both selected below, so that a single row in the
        // dialog proves the plain one was left out.
        QVERIFY(AddClassified(m_strOther));
        QVERIFY(AddClassified(m_strEnc));
        const int nEnc = List()->IndexOfFile(m_strEnc);
        QVERIFY(EntryInfo(*List(), nEnc).IsEncrypt);
        List()->selectAll();
        int nRows = -1;
        // Counts the edits before filling them: each entry that needs a key has one. The key is
        // put into every edit, and only then is the dialog ended, as OK reads what they hold.
        ModalScript script({[&](QWidget *pTop) {
            const QList<QLineEditEx *> lstEdits = pTop->findChildren<QLineEditEx *>();
            nRows = int(lstEdits.size());
            for (QLineEditEx *pEdit : lstEdits)
                pEdit->setText(QString::fromLatin1(kKey));
            auto *pKeyDlg = qobject_cast<CustomDialog *>(pTop);
            QVERIFY(pKeyDlg);
            bOk ? pKeyDlg->On_OK() : pKeyDlg->On_Cancel();
        }});
        QCOMPARE(m_pDlg->On_ShowInputKeyDlg(), bOk);
        // One row: the encrypted entry only.
        QCOMPARE(nRows, 1);
        OpenInfo stEntry;
        QVERIFY(List()->GetItemInfo(nEnc, &stEntry));
        // After Cancel the key has to be empty although it was typed, so text in the dialog does
        // not reach the entry before OK.
        QCOMPARE(stEntry.DecryptKey, bOk ? QString::fromLatin1(kKey) : QString());
        if (!bOk)
            return;
        // The key goes with the entry into a window, without a further question.
        ModalScript none;
        QVERIFY(m_pDlg->On_OpenFileInSelWnd(stEntry));
        QVERIFY(WaitFileOpens(*m_pDlg->DlgShow()));
        QVERIFY(none.Seen().isEmpty());
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
        // The playing state alone does not prove that the key fits. A frame index read from the
        // picture does, because it takes a frame that was decrypted and decoded properly.
        QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*Grid(), 0) >= 0, 20000);
    }

    void Locate_data()
    {
        QTest::addColumn<bool>("bFrames");
        QTest::addColumn<QString>("strInput");   // empty: closed without locating
        QTest::addColumn<int>("nShown");
        QTest::addColumn<bool>("bNotice");
        // 3 s at 25 frames a second is frame 75.
        QTest::newRow("by time") << false << QStringLiteral("3") << 75 << false;
        QTest::newRow("by frame") << true << QStringLiteral("60") << 60 << false;
        // Frames count from 0, so 124 is the last of 125 and 125 is the first to be refused. In
        // time the limit is the length itself: 5 s is refused for the 5 s file. A refused input
        // leaves frame 10 on show.
        QTest::newRow("last frame") << true << QStringLiteral("124") << 124 << false;
        QTest::newRow("past the last frame") << true << QStringLiteral("125") << 10 << true;
        QTest::newRow("past the end in time") << false << QStringLiteral("5") << 10 << true;
        QTest::newRow("closed") << true << QString() << 10 << false;
    }
    void Locate()
    {
        QFETCH(bool, bFrames);
        QFETCH(QString, strInput);
        QFETCH(int, nShown);
        QFETCH(bool, bNotice);
        Fresh();
        QVERIFY(PausedAtTen());
        // The first step serves the locate dialog, the second the notice box. The notice comes up
        // inside the button click, so in the refused rows the second step runs while the first is
        // still waiting in mouseClick. Without a refusal the second step is not used.
        ModalScript script({[&](QWidget *pTop) {
                                if (!strInput.isEmpty()) {
                                    QLineEditEx *pEdit = pTop->findChild<QLineEditEx *>();
                                    QVERIFY(pEdit);
                                    pEdit->setText(strInput);
                                    QTest::mouseClick(pTop->findChild<CSkinButton *>(QStringLiteral("m_pBtnLocate")),
                                                      Qt::LeftButton);
                                }
                                ModalScript::End(pTop);
                            },
                            [](QWidget *pBox) { ModalScript::End(pBox, true); }});
        // True even when nothing was located or the input was refused, so the outcome is judged by
        // the frame and the number of boxes.
        QVERIFY(bFrames ? m_pDlg->On_ShowFrameLocateDlg() : m_pDlg->On_ShowTimeLocateDlg());
        QCOMPARE(script.Seen().size(), bNotice ? 2 : 1);
        QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*Grid(), 0), nShown, 20000);
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PAUSED));
    }

    // A stream through the open-URL dialog lands in the selected window and the playlist; the
    // locate dialogs and the clip panel then refuse it with the stream notice.
    void OpenUrlAndStreamRefusals()
    {
        Fresh();
        streamtest::CStreamPeer peer(streamtest::CStreamPeer::Mode::ServeHold, m_vecTsBody);
        QVERIFY(peer.Start());
        const QString strUrl = QString::fromStdString(peer.Url());
        {
            // The inner block ends this script before the refusals below make their own, so each
            // script sees only the boxes of its own call.
            ModalScript script({[&](QWidget *pTop) {
                // The dialog may hold more than one edit. The first is only a fallback; a visible
                // one replaces it, since the address has to go into the field the user would see.
                QLineEditEx *pEdit = pTop->findChildren<QLineEditEx *>().value(0);
                for (QLineEditEx *p : pTop->findChildren<QLineEditEx *>())
                    if (p->isVisible())
                        pEdit = p;
                QVERIFY(pEdit);
                pEdit->setText(strUrl);
                qobject_cast<CustomDialog *>(pTop)->On_OK();
            }});
            QVERIFY(m_pDlg->On_OpenURL());
            QCOMPARE(script.Seen(), QStringList{QStringLiteral("InputURLDlg")});
        }
        QCOMPARE(List()->count(), 1);
        OpenInfo stEntry;
        QVERIFY(List()->GetItemInfo(0, &stEntry));
        QCOMPARE(stEntry.MediaType, int(MEDIA_TYPE_STREAM));
        QCOMPARE(stEntry.FilePath, strUrl);
        // The test sets no transmit mode, so this is what the dialog gives when left alone.
        QCOMPARE(stEntry.TransmitMode, int(TRANSMIT_MODE_TCP));
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING), 20000);
        QCOMPARE(Grid()->GetSourceType(0), int(SOURCE_TYPE_STREAM));
        const QString strNotice = QStringLiteral("The operation is not supported in open net stream.");
        // The three entries have the same signature and can go through one member pointer. Each
        // pass has its own script, so exactly one notice per entry is required, not three in
        // total.
        for (auto entry : {&CLumivueDlg::On_ShowTimeLocateDlg, &CLumivueDlg::On_ShowFrameLocateDlg,
                           &CLumivueDlg::On_ShowFileCutDlg}) {
            ModalScript script;
            QVERIFY(!(m_pDlg.get()->*entry)());
            QCOMPARE(script.Seen(), QStringList{QStringLiteral("CustomMessageBox")});
            QVERIFY(script.BoxTexts().contains(strNotice));
        }
        QVERIFY(!m_pDlg->IsFileCutWndVisible());

        // The play-window menu with a stream playing: no pause, steps or reverse; Stop works.
        QVERIFY(m_pDlg->UpdatePlayWndRightMenuState());
        // Finds an action by its visible text, which works because the window runs in English. It
        // returns null when there is none, so the lookups are checked before the actions are used.
        auto action = [&](const QString &strText) -> QAction * {
            for (QAction *pAction : m_pDlg->findChildren<QAction *>())
                if (pAction->text() == strText)
                    return pAction;
            return nullptr;
        };
        QAction *pPlayPause = action(QStringLiteral("Play/Pause"));
        QVERIFY(pPlayPause && action(QStringLiteral("Stop")) && action(QStringLiteral("Reverse Play")));
        QVERIFY(!pPlayPause->isEnabled());
        QVERIFY(!action(QStringLiteral("Reverse Play"))->isEnabled());
        QVERIFY(!action(QStringLiteral("Forward One Frame"))->isEnabled());
        QVERIFY(action(QStringLiteral("Stop"))->isEnabled());
        // The playlist's menu shares Play/Pause: for one local file it is there and usable.
        OpenInfo stAdd;
        stAdd.FilePath = m_strFive;
        QVERIFY(List()->AddFileItem(&stAdd));
        // The playlist menu goes by the selected entries. With the stream still selected beside
        // the local file, the menu would not be the one for a single local file.
        List()->clearSelection();
        List()->item(List()->IndexOfFile(m_strFive))->setSelected(true);
        // Returns with the menu still open, which lets the next lines look at it. The same action
        // object that was disabled for the stream has to be enabled now, so its state is set anew
        // for each menu.
        QVERIFY(m_pDlg->On_ShowPlaylistRightMenu(QPoint(10, 10)));
        QVERIFY(pPlayPause->isVisible());
        QVERIFY(pPlayPause->isEnabled());
        for (QMenu *pMenu : m_pDlg->findChildren<QMenu *>())
            pMenu->close();
        // Stops the stream before the peer, a local of this test, is destroyed at the end of the
        // function.
        QVERIFY(m_pDlg->On_Stop());
    }

    void Colour()
    {
        Fresh();
        QVERIFY(PausedAtTen());
        // Taken from a paused picture, so nothing but the colour setting can change it between the
        // two measurements.
        const double dBefore = MeanGray(Grid()->GetPlayWnd(0)->GetDisplayWnd()->LastImage());
        QVERIFY(dBefore > 0);
        // Brightness starts at 64 and goes to 0, a change large enough for the average grey to
        // fall by more than 40. The dialog is then ended without OK, as the slider acts at once.
        ModalScript script({[](QWidget *pTop) {
            auto *pSlider = pTop->findChild<QSlider *>(QStringLiteral("m_pSlider_Brightness"));
            QVERIFY(pSlider);
            QCOMPARE(pSlider->value(), 64);
            pSlider->setValue(0);
            ModalScript::End(pTop);
        }});
        QVERIFY(m_pDlg->On_ShowColorAdjustDlg());
        // Applied while the dialog was up, onto the paused picture.
        QTRY_VERIFY_WITH_TIMEOUT(MeanGray(Grid()->GetPlayWnd(0)->GetDisplayWnd()->LastImage()) < dBefore - 40, 20000);
        // The window keeps the values: the next dialog starts from them, the next open takes them.
        int nShownBrightness = -1;
        // Only reads the slider. It has to show the 0 set before and not the 64 of a new window.
        ModalScript again({[&](QWidget *pTop) {
            if (auto *pSlider = pTop->findChild<QSlider *>(QStringLiteral("m_pSlider_Brightness")))
                nShownBrightness = pSlider->value();
            ModalScript::End(pTop);
        }});
        QVERIFY(m_pDlg->On_ShowColorAdjustDlg());
        QCOMPARE(nShownBrightness, 0);
        QVERIFY(m_pDlg->OpenFileList({m_strOther}));
        QVERIFY(WaitListOpens(*m_pDlg));
        // Paused and moved: the picture of the seek is made under the window's colour now,
        // whatever the frames in flight at the pause carried.
        QVERIFY(m_pDlg->On_PlayOrPause());
        QVERIFY(m_pDlg->On_PlayLocate(1, 20));
        // The check for 0 or more is needed because MeanGray gives -1 without a picture, which
        // would otherwise pass as very dark: with dBefore at 120, -1 is below 80 as well.
        QTRY_VERIFY_WITH_TIMEOUT(MeanGray(Grid()->GetPlayWnd(0)->GetDisplayWnd()->LastImage()) >= 0
                                     && MeanGray(Grid()->GetPlayWnd(0)->GetDisplayWnd()->LastImage()) < dBefore - 40,
                                 20000);
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PAUSED));
        // Nothing plays: the values are not taken.
        QVERIFY(m_pDlg->On_Stop());
        // With no file to apply them to, the entry refuses and returns false.
        QVERIFY(!m_pDlg->On_AdjustSelWndColor(128, 64, 64, 64));
    }

    void Watermark()
    {
        Fresh();
        QVERIFY(m_pDlg->OpenFileList({m_strMark}));
        QVERIFY(WaitListOpens(*m_pDlg));
        // Watches for modal dialogs. The watermark view is not one, so Seen() stays empty and the
        // call returns while the view is still open.
        ModalScript script;
        QVERIFY(m_pDlg->On_ShowWatermarkDlg());
        QVERIFY(script.Seen().isEmpty());
        auto *pView = m_pDlg->findChild<CWatermarkDlg *>();
        QVERIFY(pView && pView->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(pView->size(), QSize(320, 260));
        // On the play area's bottom-left corner.
        const QPoint ptCorner = Grid()->mapToGlobal(QPoint(0, Grid()->height()));
        // QRect counts its bottom row as part of the rectangle, so bottomLeft() lies one pixel
        // above the edge. A view at y = 500 and 260 high ends at 759, and the added 1 gives 760,
        // the height at which the play area ends.
        QCOMPARE(pView->geometry().bottomLeft() + QPoint(0, 1), ptCorner);
        // Reads the labels anew on each call, which the retries below need, since the view is
        // refilled while they wait.
        auto texts = [pView] {
            QStringList lst;
            for (TextLabel *pLabel : pView->findChildren<TextLabel *>())
                lst << pLabel->text();
            return lst;
        };
        // Refreshed from the selected window once a second while shown.
        QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("00:1a:2b:3c:4d:5e")), 20000);
        QVERIFY(texts().contains(QStringLiteral("4711")));
        // A second showing reuses the view.
        QVERIFY(m_pDlg->On_ShowWatermarkDlg());
        QCOMPARE(m_pDlg->findChildren<CWatermarkDlg *>().size(), 1);
        // A window without a watermark empties it.
        Grid()->SetPlayWndNum(4);
        OpenInfo stPlain;
        stPlain.FilePath = m_strOther;
        // Opens by window number. The selection is moved separately below, as the view follows the
        // selected window and not the one opened last.
        QVERIFY(m_pDlg->OpenFileInWnd(1, &stPlain));
        QVERIFY(WaitFileOpens(*m_pDlg->DlgShow()));
        Grid()->On_ChangeSelWnd(1);
        QTRY_VERIFY_WITH_TIMEOUT(!texts().contains(QStringLiteral("00:1a:2b:3c:4d:5e")), 20000);
    }

    void FileInfo_data()
    {
        QTest::addColumn<bool>("bInPlaylist");
        QTest::newRow("the playlist's picture") << true;
        QTest::newRow("not in the playlist: no picture") << false;
    }
    void FileInfo()
    {
        QFETCH(bool, bInPlaylist);
        Fresh();
        if (bInPlaylist) {
            QVERIFY(AddClassified(m_strFive));
            // The picture in the dialog comes from the playlist's thumbnail, which a worker makes,
            // so opening the dialog earlier could find none and fail by chance.
            QTRY_VERIFY_WITH_TIMEOUT(!List()->GetThumbnail(m_strFive).isNull(), 30000);
            OpenInfo stEntry;
            QVERIFY(List()->GetItemInfo(0, &stEntry));
            QVERIFY(m_pDlg->On_OpenFileInSelWnd(stEntry));
            QVERIFY(WaitFileOpens(*m_pDlg->DlgShow()));
        } else {
            OpenInfo stOpen;
            stOpen.FilePath = m_strFive;
            QVERIFY(m_pDlg->OpenFileInWnd(0, &stOpen));
            QVERIFY(WaitFileOpens(*m_pDlg->DlgShow()));
            // Confirms the setup: this open did not pass through the playlist, so there is no
            // thumbnail for the dialog to use.
            QVERIFY(List()->GetThumbnail(m_strFive).isNull());
        }
        QStringList lstTexts;
        bool bPicture = false;
        ModalScript script({[&](QWidget *pTop) {
            // Texts and tool tips go into one list, so a value counts as shown if a label carries
            // it in either place.
            for (QLabel *pLabel : pTop->findChildren<QLabel *>())
                lstTexts << pLabel->text() << pLabel->toolTip();
            if (QLabel *pThumb = pTop->findChild<QLabel *>(QStringLiteral("m_pLabelThumb")))
                bPicture = !pThumb->pixmap().isNull();
            ModalScript::End(pTop, true);
        }});
        QVERIFY(m_pDlg->On_ShowFileInfoDlg());
        QCOMPARE(script.Seen(), QStringList{QStringLiteral("CFileInfoDlg")});
        QVERIFY(lstTexts.contains(QStringLiteral("five.mp4")));
        QVERIFY(lstTexts.contains(QStringLiteral("00:00:05")));
        QCOMPARE(bPicture, bInPlaylist);
    }

    void ConvertAndMergeTakeTheSelectedFile_data()
    {
        QTest::addColumn<QString>("strTool");
        QTest::addColumn<QString>("strDialog");
        QTest::newRow("convert") << QStringLiteral("convert") << QStringLiteral("CFormatConvertDlg");
        QTest::newRow("merge") << QStringLiteral("merge") << QStringLiteral("CFileMergeDlg");
    }
    void ConvertAndMergeTakeTheSelectedFile()
    {
        QFETCH(QString, strTool);
        QFETCH(QString, strDialog);
        Fresh();
        // This entry is in the playlist but not in a window. The first run expects 0 rows, which
        // shows that the tools take the selected window's file and not the playlist's entries.
        QVERIFY(AddClassified(m_strOther));
        QString strSeen;
        auto run = [&](int *pnRows, bool *pbImport) {
            // The steps are nested. The import slot is invoked directly and opens its own modal
            // dialog, so the second step runs and ends that dialog before the invoke returns and
            // the first step ends the tool. The two tools name their slot differently. The results
            // go out through pointers, since the steps hold copies of what they capture.
            ModalScript script({[=](QWidget *pTop) {
                                    // The file is measured on a worker: its row comes when that is done.
                                    (void)testwait::For([pTop] { return !ToolListMeasuring(pTop); }, 15000);
                                    if (QTableWidget *pTable = pTop->findChild<QTableWidget *>())
                                        *pnRows = pTable->rowCount();
                                    // The import asks the main window for the playlist: its dialog shows.
                                    QMetaObject::invokeMethod(pTop,
                                                              strTool == QLatin1String("convert") ? "OnImportFileList"
                                                                                                  : "OnBtnImportListClicked",
                                                              Qt::DirectConnection);
                                    ModalScript::End(pTop);
                                },
                                [=](QWidget *pImport) {
                                    *pbImport = QString::fromLatin1(pImport->metaObject()->className())
                                                == QLatin1String("QImportFilelist");
                                    ModalScript::End(pImport);
                                }});
            const bool bResult = strTool == QLatin1String("convert") ? m_pDlg->On_RightMenuFileConvertClick()
                                                                     : m_pDlg->On_RightMenuFileMergeClick();
            strSeen = script.Seen().value(0);
            return bResult;
        };
        // Stays -1 if the dialog has no table, so a missing table can't pass for an empty list.
        int nRows = -1;
        bool bImport = false;
        // Nothing plays: the dialog starts empty.
        QVERIFY(run(&nRows, &bImport));
        QCOMPARE(strSeen, strDialog);
        QCOMPARE(nRows, 0);
        QVERIFY(bImport);
        // The selected window's file goes in.
        QVERIFY(m_pDlg->OpenFileList({m_strFive}));
        QVERIFY(WaitListOpens(*m_pDlg));
        nRows = -1;
        bImport = false;
        QVERIFY(run(&nRows, &bImport));
        QCOMPARE(strSeen, strDialog);
        QCOMPARE(nRows, 1);
    }

    void ClipPanel()
    {
        Fresh();
        // Nothing plays: refused without a word.
        ModalScript quiet;
        QVERIFY(!m_pDlg->On_ShowFileCutDlg());
        QVERIFY(quiet.Seen().isEmpty());
        QVERIFY(m_pDlg->OpenFileList({m_strFive}));
        QVERIFY(WaitListOpens(*m_pDlg));
        // The entry is asked only once this holds, as a request made too early might be refused
        // although the file is fit for clipping.
        QTRY_VERIFY_WITH_TIMEOUT(Grid()->IsSelFileRefCreated(), 20000);
        QVERIFY(m_pDlg->On_ShowFileCutDlg());
        // The same entry opens and ends the panel. Opening it takes over the window: the control
        // bar goes, the selected play window is enlarged, and playback is paused and moved to
        // frame 0. Ending it has to undo the first two.
        auto *pPanel = m_pDlg->findChild<FileCutWidget *>();
        QVERIFY(pPanel && pPanel->isVisible());
        QVERIFY(m_pDlg->IsFileCutWndVisible());
        QVERIFY(!m_pDlg->CtrlBar()->isVisible());
        QVERIFY(Grid()->IsMaxSelWnd());
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PAUSED));
        QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*Grid(), 0), 0, 20000);
        // A second request ends it.
        QVERIFY(m_pDlg->On_ShowFileCutDlg());
        QTRY_VERIFY(!pPanel->isVisible());
        QVERIFY(m_pDlg->CtrlBar()->isVisible());
        QVERIFY(!Grid()->IsMaxSelWnd());
        // Kept for the next request.
        QVERIFY(m_pDlg->On_ShowFileCutDlg());
        QCOMPARE(m_pDlg->findChildren<FileCutWidget *>().size(), 1);
        // An even number of requests leaves the panel closed when the test ends.
        QVERIFY(m_pDlg->On_ShowFileCutDlg());
    }

    void ClipPanelRefusals_data()
    {
        QTest::addColumn<QString>("strSetup");
        QTest::addColumn<QString>("strNotice");   // empty: refused without a word
        QTest::newRow("nothing plays") << QStringLiteral("idle") << QString();
        QTest::newRow("stopped") << QStringLiteral("stopped") << QString();
        QTest::newRow("under a second")
            << QStringLiteral("short") << QStringLiteral("The file length is shorter than 1 second, you cannot clip it!");
        QTest::newRow("synchronous play")
            << QStringLiteral("sync") << QStringLiteral("The operation is not supported in synchronization mode.");
    }
    void ClipPanelRefusals()
    {
        QFETCH(QString, strSetup);
        QFETCH(QString, strNotice);
        // Four play windows, because synchronous play needs two files open side by side. The other
        // rows use just the first.
        Fresh(4);
        if (strSetup == QLatin1String("sync")) {
            QVERIFY(m_pDlg->OpenFileList({m_strSyncA, m_strSyncB}));
            QVERIFY(WaitListOpens(*m_pDlg));
            QVERIFY(StartSyncPlay(*m_pDlg));
        } else if (strSetup == QLatin1String("stopped")) {
            QVERIFY(m_pDlg->OpenFileList({m_strFive}));
            QVERIFY(WaitListOpens(*m_pDlg));
            QVERIFY(m_pDlg->On_Stop());
        } else if (strSetup == QLatin1String("short")) {
            QVERIFY(m_pDlg->OpenFileList({m_strShort}));
            QVERIFY(WaitListOpens(*m_pDlg));
            // Paused at once: at about half a second the recording would otherwise end while the
            // test still waits, and the refusal would then be the silent one for a stopped window.
            QVERIFY(m_pDlg->On_PlayOrPause());
        }
        // Only for rows with an open file. In the idle and stopped rows the condition could not
        // come true and the wait would fail the test.
        if (strSetup != QLatin1String("idle") && strSetup != QLatin1String("stopped"))
            QTRY_VERIFY_WITH_TIMEOUT(Grid()->IsSelFileRefCreated(), 20000);
        ModalScript script;
        QVERIFY(!m_pDlg->On_ShowFileCutDlg());
        QCOMPARE(script.Seen(), strNotice.isEmpty() ? QStringList{} : QStringList{QStringLiteral("CustomMessageBox")});
        if (!strNotice.isEmpty())
            QVERIFY(script.BoxTexts().contains(strNotice));
        QVERIFY(!m_pDlg->IsFileCutWndVisible());
        QVERIFY(m_pDlg->CtrlBar()->isVisible());
        // On_SyncPlay toggles, so here it ends synchronous play before the next window is built.
        if (strSetup == QLatin1String("sync"))
            QVERIFY(m_pDlg->On_SyncPlay());
    }

    void SyncRulers()
    {
        Fresh(4);
        // Both are there, hidden, before synchronous play is first asked for: the start does not
        // build them.
        QTRY_VERIFY_WITH_TIMEOUT(m_pDlg->findChild<SyncPlayProgressDlg *>()
                                     && m_pDlg->findChild<SyncPlayProgressFullScreenDlg *>(), 15000);
        auto *pRuler = m_pDlg->findChild<SyncPlayProgressDlg *>();
        auto *pBar = m_pDlg->findChild<SyncPlayProgressFullScreenDlg *>();
        QVERIFY(!pRuler->isVisible() && !pBar->isVisible());
        QVERIFY(m_pDlg->OpenFileList({m_strSyncA, m_strSyncB}));
        QVERIFY(WaitListOpens(*m_pDlg));
        QVERIFY(StartSyncPlay(*m_pDlg));
        // The same objects as before the start, not just objects of the same class, so the start
        // did not build new ones.
        QCOMPARE(m_pDlg->findChild<SyncPlayProgressDlg *>(), pRuler);
        QCOMPARE(m_pDlg->findChild<SyncPlayProgressFullScreenDlg *>(), pBar);
        // Docked under the control bar, as wide; the full-screen bar stays hidden.
        QVERIFY(pRuler->isVisible());
        QVERIFY(!pBar->isVisible());
        QCOMPARE(pRuler->width(), m_pDlg->CtrlBar()->width());
        // The ruler is a window of its own, so its position is in screen coordinates and the
        // control bar's lower left corner has to be mapped to them.
        QCOMPARE(pRuler->pos(), m_pDlg->CtrlBar()->mapToGlobal(QPoint(0, m_pDlg->CtrlBar()->height())));
        // Both hold the synchronous set.
        QCOMPARE(int(pRuler->GetRulerState().vecSyncWndInfo.size()), 2);
        QCOMPARE(int(pBar->GetRulerState().vecSyncWndInfo.size()), 2);
        auto *pTitle = pRuler->findChild<QLabel *>(QStringLiteral("m_pLabelSyncPlayTitle"));
        QVERIFY(pTitle);
        QCOMPARE(pTitle->text(), QStringLiteral("  Synchronous Play(2)"));
        // The player timer moves the pointer to the synchronous position.
        const KESTRA_SYSTEM_TIME stStart = pRuler->GetRulerState().stCurPlayTime;
        // Only that the time moves is checked, since how far depends on the speed of the machine.
        // memcmp notices a change in any field of the structure.
        QTRY_VERIFY_WITH_TIMEOUT(std::memcmp(&pRuler->GetRulerState().stCurPlayTime, &stStart, sizeof stStart) != 0, 20000);
        // The selected window's bar is the lighter one.
        // The colour of the first bar pixel across the middle of a row (the recordings span
        // seconds of a day-long scale: a bar is a pixel or two wide).
        auto barColour = [pRuler](int nRow) {
            // Rows are 33 pixels high below an offset of 32, and subtracting 16 gives their
            // middle: y = 16 for row 0 and 49 for row 1. The scan takes the first pixel that is
            // not background. An empty row returns the background colour, which matches neither
            // bar colour and so fails the comparison.
            const QImage img = pRuler->findChild<QLabel *>(QStringLiteral("m_pWndPlayTimes"))->pixmap().toImage();
            const QRgb rgbBackground = QColor(10, 25, 31).rgb();
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, 32 + 33 * nRow - 16) != rgbBackground)
                    return img.pixel(x, 32 + 33 * nRow - 16);
            return rgbBackground;
        };
        const QRgb rgbSel = QColor(140, 215, 245).rgb();
        const QRgb rgbOther = QColor(78, 183, 205).rgb();
        const int nSel = Grid()->GetSelWndIndex();
        // The two recordings lie in windows 0 and 1, so 1 - nSel is always the other of the pair.
        QVERIFY(nSel == 0 || nSel == 1);
        QCOMPARE(barColour(nSel), rgbSel);
        QCOMPARE(barColour(1 - nSel), rgbOther);
        Grid()->On_ChangeSelWnd(1 - nSel);
        // The ruler is redrawn some time after the selection changes, hence the retry. The other
        // row needs none, as it is read from a picture already redrawn.
        QTRY_COMPARE(barColour(1 - nSel), rgbSel);
        QCOMPARE(barColour(nSel), rgbOther);
        // A language switch retexts the kept rulers.
        QVERIFY(m_pDlg->On_ChangeLanguageCN_EN());
        // The expected title is read from the language file, so a changed translation does not
        // break the test. The count in brackets has to survive the switch.
        QCOMPARE(pTitle->text(), QStringLiteral("  %1(2)").arg(FileText(QStringLiteral("Language_zh_chs.xml"),
                                                                       QStringLiteral("IDS_MainWnd_SyncPlay"))));
        // Back to English, which the tool tips compared below need.
        QVERIFY(m_pDlg->On_ChangeLanguageCN_EN());
        // A pause from the main window reaches the full-screen bar's play/pause button.
        auto *pBarPlay = pBar->findChild<CSkinButton *>(QStringLiteral("m_pBtnPlayPause"));
        QVERIFY(pBarPlay);
        // The tool tip names what a click would do, so it reads "Pause" while playing and "Play"
        // while paused.
        QCOMPARE(pBarPlay->toolTip(), QStringLiteral("Pause"));
        QVERIFY(m_pDlg->On_PlayOrPause());
        QCOMPARE(pBarPlay->toolTip(), QStringLiteral("Play"));
        QVERIFY(m_pDlg->On_PlayOrPause());
        QCOMPARE(pBarPlay->toolTip(), QStringLiteral("Pause"));
        // The full-screen bar's exit button ends synchronous play; both rulers are reset and hidden.
        QVERIFY(pBar->On_ExitSyncPlay());
        // The bar's button ends synchronous play for the whole window, not just for the bar, and
        // the emptied sets below show that no old windows remain for the next start.
        QVERIFY(!m_pDlg->IsSyncPlay());
        QVERIFY(!pRuler->isVisible());
        QVERIFY(pRuler->GetRulerState().vecSyncWndInfo.empty());
        QVERIFY(pBar->GetRulerState().vecSyncWndInfo.empty());
        // Made once and kept.
        QVERIFY(StartSyncPlay(*m_pDlg));
        QCOMPARE(m_pDlg->findChildren<SyncPlayProgressDlg *>().size(), 1);
        QVERIFY(pRuler->isVisible());
        QVERIFY(m_pDlg->On_SyncPlay());
    }

    void SyncRulersInFullScreen()
    {
        Fresh(4);
        QVERIFY(m_pDlg->OpenFileList({m_strSyncA, m_strSyncB}));
        QVERIFY(WaitListOpens(*m_pDlg));
        QVERIFY(m_pDlg->On_FullScreen());
        // Synchronous play started in full screen slides the full-screen bar in, never the docked ruler.
        QVERIFY(StartSyncPlay(*m_pDlg));
        auto *pRuler = m_pDlg->findChild<SyncPlayProgressDlg *>();
        auto *pBar = m_pDlg->findChild<SyncPlayProgressFullScreenDlg *>();
        QVERIFY(pRuler && pBar);
        // The bar slides in and may not be visible yet when the start returns, hence the retry.
        QTRY_VERIFY(pBar->isVisible());
        QVERIFY(!pRuler->isVisible());
        // Both rulers are filled, whichever is on show, so leaving full screen can bring up the
        // docked one without gathering the set again.
        QCOMPARE(int(pBar->GetRulerState().vecSyncWndInfo.size()), 2);
        QCOMPARE(int(pRuler->GetRulerState().vecSyncWndInfo.size()), 2);
        // Back to the window: the docked ruler under the control bar, the bar gone.
        QVERIFY(m_pDlg->On_FullScreen());
        QTRY_VERIFY(pRuler->isVisible());
        QVERIFY(!pBar->isVisible());
        QCOMPARE(pRuler->width(), m_pDlg->CtrlBar()->width());
        QVERIFY(m_pDlg->On_SyncPlay());
        QVERIFY(!pRuler->isVisible());
    }

    // In synchronous play nothing new opens: the open-URL entry refuses before its dialog, and
    // the main menu's Open entries are disabled.
    void OpenRefusedInSyncPlay()
    {
        Fresh(4);
        QVERIFY(m_pDlg->OpenFileList({m_strSyncA, m_strSyncB}));
        QVERIFY(WaitListOpens(*m_pDlg));
        QVERIFY(StartSyncPlay(*m_pDlg));
        ModalScript script;
        // Refused before the URL dialog, so the script sees the notice box and no InputURLDlg.
        QVERIFY(!m_pDlg->On_OpenURL());
        QCOMPARE(script.Seen(), QStringList{QStringLiteral("CustomMessageBox")});
        QVERIFY(script.BoxTexts().contains(QStringLiteral("The operation is not supported in synchronization mode.")));
        QVERIFY(m_pDlg->On_ShowMainMenu());
        QMenu *pOpen = nullptr;
        // The submenu is found by its English title. The pointer is used again after synchronous
        // play has ended, so the test depends on the menu being kept between showings.
        for (QMenu *pMenu : m_pDlg->findChildren<QMenu *>())
            if (pMenu->title() == QLatin1String("Open"))
                pOpen = pMenu;
        QVERIFY(pOpen);
        QVERIFY(!pOpen->isEnabled());
        for (QMenu *pMenu : m_pDlg->findChildren<QMenu *>())
            pMenu->close();
        QVERIFY(m_pDlg->On_SyncPlay());
        // The enabled state is brought up to date when the menu is shown, so it has to be shown
        // again before the check.
        QVERIFY(m_pDlg->On_ShowMainMenu());
        QVERIFY(pOpen->isEnabled());
        for (QMenu *pMenu : m_pDlg->findChildren<QMenu *>())
            pMenu->close();
    }

    void LanguageSwitchRetextsKeptDialogs()
    {
        Fresh();
        // Ends the settings dialog when it comes. The object stays as a child of the window, which
        // is what lets findChild reach it below and the language switch retext it while hidden.
        ModalScript script;
        QVERIFY(m_pDlg->On_ShowPlaySettingDlg());
        QVERIFY(m_pDlg->OpenFileList({m_strMark}));
        QVERIFY(WaitListOpens(*m_pDlg));
        QVERIFY(m_pDlg->On_ShowWatermarkDlg());
        auto *pSet = m_pDlg->findChild<CPlayerSetDlg *>();
        auto *pView = m_pDlg->findChild<CWatermarkDlg *>();
        QVERIFY(pSet && pView);
        // Collects every label's text, since the title is a label like the others and is not
        // singled out here.
        auto title = [](QWidget *pDlg) {
            QStringList lst;
            for (QLabel *pLabel : pDlg->findChildren<QLabel *>())
                lst << pLabel->text();
            return lst;
        };
        const QString strSetEn = FileText(QStringLiteral("Language_en.xml"), QStringLiteral("IDS_PlaySetDlg_PlayerSetting"));
        const QString strSetZh = FileText(QStringLiteral("Language_zh_chs.xml"), QStringLiteral("IDS_PlaySetDlg_PlayerSetting"));
        const QString strMarkZh = FileText(QStringLiteral("Language_zh_chs.xml"), QStringLiteral("IDS_Global_Watermark"));
        // An empty expected text would prove nothing, as it could match any empty label.
        QVERIFY(!strSetZh.isEmpty() && !strMarkZh.isEmpty());
        // Makes sure the Chinese title was not there before, so finding it later is due to the
        // switch.
        QVERIFY(!title(pSet).contains(strSetZh));
        QVERIFY(m_pDlg->On_ChangeLanguageCN_EN());
        QVERIFY(title(pSet).contains(strSetZh));
        QVERIFY(title(pView).contains(strMarkZh));
        QVERIFY(m_pDlg->On_ChangeLanguageCN_EN());
        QVERIFY(title(pSet).contains(strSetEn));
    }
};

// The test class is declared in this source file with Q_OBJECT, so the moc output has to be
// included after it; without that include the class's meta-object would be undefined at link time.
QTEST_MAIN(tst_MainWndDialogs)
#include "tst_mainwnddialogs.moc"
