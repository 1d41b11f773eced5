// The seventeen hot keys as the configuration's defaults give them, each pressed on the main
// window and on the play area, with what its command does to a real recording; the first equal
// key wins, Escape and the keypad bit.
#include "tests/app/MainWndTestUtil.h"

#include "config/ConfigLocation.h"
#include "ui/CCustomSlider.h"

#include <QDirIterator>
#include <QStandardPaths>

using namespace mainwndtest;

// Drives a real main window through its hot keys and checks the effect of each command. A test
// first calls Fresh(), which writes a configuration and builds a window from it, then Playing() if
// the command needs a recording, and then sends the key. The matching tests instead hand
// combinations straight to FindHotKey(), which answers with the hot key's index or -1. The
// recording, the picture folder and the modal closer are shared by all tests, so what they gather
// is cleared or compared with an earlier count.
class tst_MainWndHotKeys : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_strFile;   // 4 s, 100 frames
    QString m_strCapDir;
    std::unique_ptr<ModalCloser> m_pCloser;
    std::unique_ptr<CLumivueDlg> m_pDlg;

    CDlgShow *Grid() const { return m_pDlg->DlgShow(); }

    // Replaces the window by one that has read the given keys from its configuration file. The old
    // window is uninitialised before the new one is made, and the file is written before
    // MakeMainWnd() gets its path. Clearing the closer last makes its counts start at zero for the
    // test, so one message box later reads as exactly 1.
    void Fresh(const HotKeyArray &keys = kDefaultHotKeys)
    {
        if (m_pDlg)
            m_pDlg->UnInit();
        const QString strConfig = m_dir.filePath(QStringLiteral("hotkeys.xml"));
        CONFIG_INFO stInfo;
        SetDefaultConfigInfo(&stInfo);
        stInfo.HotKeys = keys;
        stInfo.CapPicFolder = m_strCapDir;
        QVERIFY(WriteConfig(strConfig, stInfo));
        m_pDlg = MakeMainWnd(strConfig);
        m_pCloser->Clear();
    }

    // The recording playing, or paused at a frame, in window 0.
    void Playing(int nPausedAt = -1)
    {
        QVERIFY(m_pDlg->OpenFileList({m_strFile}));
        QVERIFY(WaitListOpens(*m_pDlg));
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
        if (nPausedAt < 0)
            return;
        // Paused before the seek, because a running picture would move on past the frame asked
        // for. The wait for the shown index gives the frame steps a fixed start: from 40, one step
        // must show 41 or 39.
        QVERIFY(Grid()->Pause());
        QVERIFY(Grid()->SetFramePos(nPausedAt));
        QTRY_COMPARE(ShownIndex(*Grid(), 0), nPausedAt);
    }

    // Counts the files directly in the capture folder. A folder that does not exist yet counts as
    // 0, so the first capture can be measured too.
    int Pictures() const
    {
        int n = 0;
        for (QDirIterator it(m_strCapDir, QDir::Files); it.hasNext(); it.next())
            ++n;
        return n;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_strFile = MakeFixture(m_dir, QStringLiteral("keys.mp4"), Spec(100));
        QVERIFY(!m_strFile.isEmpty());
        m_strCapDir = m_dir.filePath(QStringLiteral("pictures"));
        m_pCloser = std::make_unique<ModalCloser>();
    }
    void cleanupTestCase()
    {
        if (m_pDlg)
            m_pDlg->UnInit();
        m_pDlg.reset();
    }

    void EachHotKey_data()
    {
        QTest::addColumn<int>("nHotKey");
        QTest::addColumn<bool>("bOnPlayArea");
        // Rows come from the table of names, so a hot key added there gets its rows by itself and
        // fails in the switch's default until it has a case.
        for (int i = 0; i < HOTKEY_COUNT; ++i) {
            const char *szName = kHotKeyElementNames[i];
            QTest::addRow("%s", szName) << i << false;
            // The play area forwards its keys, so they work with the focus there and in full screen.
            if (i != HOTKEY_EXIT)
                QTest::addRow("%s on the play area", szName) << i << true;
        }
    }
    void EachHotKey()
    {
        QFETCH(int, nHotKey);
        QFETCH(bool, bOnPlayArea);
        Fresh();
        const int nCombo = kDefaultHotKeys[nHotKey];
        // A combination holds the key and its modifiers in one number, and the mask parts them.
        // Ctrl+S is 0x04000053: the mask keeps 0x04000000 as Control, and the rest, 0x53, is
        // Key_S.
        const Qt::Key key = Qt::Key(nCombo & ~int(Qt::KeyboardModifierMask));
        const Qt::KeyboardModifiers mods = Qt::KeyboardModifiers(nCombo & int(Qt::KeyboardModifierMask));
        // The target is looked up at each press, so the lambda may be called before or after a
        // file is opened.
        auto press = [&] { QTest::keyClick(bOnPlayArea ? static_cast<QWidget *>(Grid()) : m_pDlg.get(), key, mods); };
        CCustomSlider *pSound = m_pDlg->SliderSound();

        switch (nHotKey) {
        case HOTKEY_OPEN_FILES:
        case HOTKEY_OPEN_FOLDER:
            press();
            QCOMPARE(m_pCloser->Pickers(), QStringList{nHotKey == HOTKEY_OPEN_FILES ? QStringLiteral("files")
                                                                                   : QStringLiteral("folder")});
            break;
        case HOTKEY_OPEN_URL:
            // The full playlist answers before any dialog: the command ran.
            for (int i = 0; i < CPlaylist::kMaxItemCount; ++i) {
                OpenInfo stAdd;
                stAdd.MediaType = MEDIA_TYPE_STREAM;
                stAdd.FilePath = QStringLiteral("rtsp://192.0.2.1/%1").arg(i);
                QVERIFY(m_pDlg->Playlist()->AddStreamItem(&stAdd));
            }
            press();
            QCOMPARE(m_pCloser->Boxes(), 1);
            QCOMPARE(m_pCloser->Texts().last(), QStringLiteral("Playlist is Maximum, can not add!"));
            break;
        case HOTKEY_PLAY_OR_PAUSE:
            Playing();
            press();
            QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PAUSED));
            press();
            QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_PLAYING));
            break;
        case HOTKEY_STOP:
            Playing();
            press();
            QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_STOPPED));
            break;
        case HOTKEY_FRAME_FORWARD:
            Playing(40);
            press();
            QTRY_COMPARE(ShownIndex(*Grid(), 0), 41);
            break;
        case HOTKEY_FRAME_BACKWARD:
            Playing(40);
            // A step back is pressed only once the selected file's frame reference exists; the
            // step forward above does not wait for it.
            QTRY_VERIFY(Grid()->IsSelFileRefCreated());
            press();
            QTRY_COMPARE(ShownIndex(*Grid(), 0), 39);
            break;
        case HOTKEY_FAST:
            Playing();
            press();
            QCOMPARE(Grid()->GetPlaySpeed(), 1);
            break;
        case HOTKEY_SLOW:
            Playing();
            press();
            QCOMPARE(Grid()->GetPlaySpeed(), -1);
            break;
        case HOTKEY_RESTORE_SPEED:
            Playing();
            // Two steps up, so that a restore which merely slowed by one step would leave 1 and
            // fail.
            QVERIFY(Grid()->Fast() && Grid()->Fast());
            press();
            QCOMPARE(Grid()->GetPlaySpeed(), 0);
            break;
        case HOTKEY_VOLUME_UP:
            Playing();
            press();
            // The step is a tenth of the present value in whole numbers: 32767 / 10 is 3276, so
            // the slider goes to 36043.
            QCOMPARE(pSound->value(), 32767 + 3276);
            pSound->setValue(9);
            press();
            QCOMPARE(pSound->value(), 9);   // a tenth of 9 is 0
            pSound->setValue(65000);
            press();
            // A tenth of 65000 is 6500, and 71500 is cut to the slider's top, 65535.
            QCOMPARE(pSound->value(), 65535);
            break;
        case HOTKEY_VOLUME_DOWN:
            Playing();
            press();
            // Down takes the same tenth away: 32767 - 3276 is 29491.
            QCOMPARE(pSound->value(), 32767 - 3276);
            pSound->setValue(9);
            press();
            QCOMPARE(pSound->value(), 9);
            break;
        case HOTKEY_GOTO_BEGIN:
            Playing(60);
            press();
            QTRY_COMPARE(ShownIndex(*Grid(), 0), 0);
            break;
        case HOTKEY_GOTO_END:
            Playing(10);
            press();
            // The fixture has 100 frames, counted from 0, so the last is 99.
            QTRY_COMPARE(ShownIndex(*Grid(), 0), 99);
            break;
        case HOTKEY_CAP_PIC: {
            Playing(20);
            // Both rows of this key write to the same folder, so only the growth by one is
            // checked.
            const int nBefore = Pictures();
            press();
            QTRY_COMPARE(Pictures(), nBefore + 1);
            break;
        }
        case HOTKEY_FULL_SCREEN:
            Playing();
            press();
            QVERIFY(m_pDlg->IsFullScreen());
            // The same key on the full-screen picture brings it back.
            QTest::keyClick(Grid(), key, mods);
            QVERIFY(!m_pDlg->IsFullScreen());
            break;
        case HOTKEY_EXIT:
            press();
            QVERIFY(!m_pDlg->isVisible());
            break;
        default:
            QFAIL("a hot key without a row");
        }
    }

    // Exit gets Stop's combination, so Ctrl+S fits two commands. The stopped recording shows that
    // Stop ran, and the window still visible shows that Exit did not.
    void FirstEqualKeyWins()
    {
        HotKeyArray keys = kDefaultHotKeys;
        keys[HOTKEY_EXIT] = keys[HOTKEY_STOP];
        Fresh(keys);
        Playing();
        QTest::keyClick(m_pDlg.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(Grid()->GetPlayState(0), int(PLAY_STATE_STOPPED));
        QVERIFY(m_pDlg->isVisible());
    }

    void KeyCombos_data()
    {
        QTest::addColumn<int>("nKey");
        QTest::addColumn<int>("nMods");
        QTest::addColumn<int>("nFound");
        QTest::newRow("Space") << int(Qt::Key_Space) << 0 << int(HOTKEY_PLAY_OR_PAUSE);
        QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << int(Qt::ControlModifier) << int(HOTKEY_FAST);
        // The keypad bit is dropped before the search, so this finds the plain Right key. Shift
        // and Meta are kept, which is why the next two rows find nothing.
        QTest::newRow("keypad Right") << int(Qt::Key_Right) << int(Qt::KeypadModifier) << int(HOTKEY_FRAME_FORWARD);
        QTest::newRow("Shift+Right: none") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << -1;
        QTest::newRow("Meta+O: none") << int(Qt::Key_O) << int(Qt::MetaModifier) << -1;
        QTest::newRow("Escape: none") << int(Qt::Key_Escape) << 0 << -1;
    }
    void KeyCombos()
    {
        QFETCH(int, nKey);
        QFETCH(int, nMods);
        QFETCH(int, nFound);
        // The event is only turned into a combination, never sent, so no command runs and one
        // window serves all rows. It may be the one left by FirstEqualKeyWins; its changed Exit
        // key is in none of these rows.
        if (!m_pDlg || !m_pDlg->isVisible())
            Fresh();
        QKeyEvent ev(QEvent::KeyPress, nKey, Qt::KeyboardModifiers(nMods));
        QCOMPARE(m_pDlg->FindHotKey(CLumivueDlg::KeyCombo(&ev)), nFound);
    }

    void UnsetKeysNeverMatch()
    {
        // All entries are 0, the mark of an unset key. An event with key 0 and no modifiers also
        // gives 0, equal to every entry, yet must find nothing.
        HotKeyArray keys{};
        Fresh(keys);
        QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier);
        QCOMPARE(m_pDlg->FindHotKey(CLumivueDlg::KeyCombo(&ev)), -1);
        QTest::keyClick(m_pDlg.get(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY(m_pDlg->isVisible());
    }
};

QTEST_MAIN(tst_MainWndHotKeys)
#include "tst_mainwndhotkeys.moc"
