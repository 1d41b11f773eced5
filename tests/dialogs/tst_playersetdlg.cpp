// The settings dialog: every field of PLAYERSET_INFO through the controls and back, bounded
// values, pages, the unit label, the resets, the hot-key duplicate check, Apply, OK, Cancel and
// the close button, the folder picker, and the texts after a language change.
#include "PlayerDlgTestUtil.h"

#include "config/ConfigLocation.h"
#include "dialogs/CPlayerSetDlg.h"
#include "ui/CHotKeyEdit.h"
#include "ui/StyledControls.h"

#include <QFileDialog>
#include <algorithm>
#include <cstdlib>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace dlgtest;

// Lets the data tables below hold whole records: addColumn and QFETCH carry values by meta-type.
// It has to stand at global scope, outside the unnamed namespace, and before the first such use.
Q_DECLARE_METATYPE(PLAYERSET_INFO)

namespace {

// Makes a failed comparison readable, since comparing two records with == yields only true or
// false. A field added to PLAYERSET_INFO belongs here too, or a mismatch in it would print two
// identical lines.
QString Describe(const PLAYERSET_INFO &st)
{
    QStringList lstKeys;
    // Hexadecimal keeps the key code legible in the low digits with the modifier bits above it:
    // any combination with O ends in 4f.
    for (int n : st.HotKeys)
        lstKeys << QString::number(n, 16);
    // Each arg() fills the lowest-numbered marker left, so the calls must stay in marker order.
    // %10 and %11 are read as two-digit markers, not as %1 followed by a digit.
    return QStringLiteral("top %1 flags %2%3%4%5 folder %6 type %7 mode %8 gap %9 max %10 keys %11")
        .arg(st.TopMode)
        .arg(int(st.ExitKeepPlaylistFiles))
        .arg(int(st.KeepPlayProgress))
        .arg(int(st.AutoAddSimilarFileName))
        .arg(int(st.AutoShowGuide))
        .arg(st.CapPicFolder)
        .arg(st.CapPicSaveType)
        .arg(st.ConCapPicMode)
        .arg(st.ConCapPicGap)
        .arg(st.MaxConCapPicNum)
        .arg(lstKeys.join(QLatin1Char(',')));
}

// A record unlike the defaults in every field.
PLAYERSET_INFO Custom()
{
    PLAYERSET_INFO st;
    st.TopMode = TOP_MODE_PLAYING;
    st.ExitKeepPlaylistFiles = true;
    st.KeepPlayProgress = true;
    st.AutoAddSimilarFileName = true;
    st.AutoShowGuide = true;
    // The angle brackets, ampersand and spaces would come back or show differently if the path
    // were taken for rich text or a mnemonic anywhere on the way through the edit.
    st.CapPicFolder = QStringLiteral("/data/shots/<cam> & 1/");
    st.CapPicSaveType = CAPTURE_PIC_JPEG;
    st.ConCapPicMode = CONCAP_MODE_BY_FRAME;
    // This gap and the 150 below lie inside the dialog's bounds, so RoundTrip can expect them back
    // unchanged.
    st.ConCapPicGap = 7;
    st.MaxConCapPicNum = 150;
    // Gives Alt+A, Alt+B, Alt+C and so on by index. All keys differ, so the duplicate check has
    // nothing to object to and two swapped entries would show up in a comparison.
    for (int i = 0; i < HOTKEY_COUNT; ++i)
        st.HotKeys[size_t(i)] = kHotKeyAlt + Qt::Key_A + i;
    return st;
}

// A key combination typed into a hot-key edit: the main key goes up before the modifiers.
void Type(CHotKeyEdit *pEdit, int nHotKey)
{
    // The events go to the inner line edit, which holds the focus when a user types. sendEvent
    // delivers before it returns, so callers can check the result right after Type.
    QLineEdit *pField = pEdit->findChild<QLineEdit *>();
    // A hot key is one int, the modifier bits plus the key code. Ctrl+O splits into the Ctrl
    // modifier and Qt::Key_O; plain F5 leaves no modifiers.
    const Qt::KeyboardModifiers mods = Qt::KeyboardModifiers(nHotKey & (kHotKeyCtrl | kHotKeyAlt | kHotKeyShift));
    const int nKey = nHotKey & ~(kHotKeyCtrl | kHotKeyAlt | kHotKeyShift);
    QKeyEvent press(QEvent::KeyPress, nKey, mods);
    QCoreApplication::sendEvent(pField, &press);
    // The modifiers are still held when the main key goes up, so this release carries them as the
    // press did.
    QKeyEvent release(QEvent::KeyRelease, nKey, mods);
    QCoreApplication::sendEvent(pField, &release);
    // Ctrl alone gets a release of its own, with no modifier left, because a key event reports the
    // state after it. Combinations with Alt or Shift end at the main key's release.
    if (mods & Qt::ControlModifier) {
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QCoreApplication::sendEvent(pField, &up);
    }
}

} // namespace

// Every test function, and every row of a data-driven one, runs between init() and cleanup() on a
// fresh dialog, so no test inherits another's controls or record. The tests fill the dialog with
// SetPlayerSetting, work the controls directly or through mouse and key events, and read back with
// GetPlayerSetting, mostly through Applied(). The language texts are the one state shared between
// tests: initTestCase() sets the defaults, and a test that changes them has to restore them.
class tst_CPlayerSetDlg : public QObject
{
    Q_OBJECT

    CPlayerSetDlg *m_pDlg = nullptr;

    // Apply first moves the controls into the dialog's record, and only then is the record read.
    // Without that step GetPlayerSetting gives the values last handed over, except for the hot
    // keys, which it reads from the edits. Each call emits ApplyPlayerSetting once, which matters
    // to a test with a spy.
    PLAYERSET_INFO Applied()
    {
        m_pDlg->On_Apply();
        PLAYERSET_INFO st;
        m_pDlg->GetPlayerSetting(&st);
        return st;
    }

private slots:
    // Runs once before all tests, because the captions compared below are the default English
    // ones.
    void initTestCase() { UseDefaultTexts(); }

    void init()
    {
        m_pDlg = new CPlayerSetDlg;
        // The size is set before Init(), and the coordinates checked in Built() are those of a
        // dialog prepared in this order.
        m_pDlg->resize(560, 470);
        QVERIFY(m_pDlg->Init());
    }
    void cleanup()
    {
        // UnInit() comes before the delete, as the counterpart of Init().
        m_pDlg->UnInit();
        delete m_pDlg;
        m_pDlg = nullptr;
    }

    void Built()
    {
        CPlayerSetDlg &dlg = *m_pDlg;
        // isVisible() is true only if every ancestor is shown as well, so without this call each
        // check for a visible control would fail.
        dlg.show();
        QCOMPARE(TitleText(&dlg), QStringLiteral("Player Setting"));
        // All turns of the loop share one source line, so the object name is passed as the message
        // to tell which button failed.
        for (const char *szShown : {"m_pBtnOK", "m_pBtnCancel", "m_pBtnApply", "m_pBtnExit"})
            QVERIFY2(FrameButton(&dlg, szShown)->isVisible(), szShown);
        for (const char *szHidden : {"m_pBtnMinimize", "m_pBtnMaximize"})
            QVERIFY2(!FrameButton(&dlg, szHidden)->isVisible(), szHidden);
        QVERIFY(!dlg.m_pLabelSpaceLine_1->isVisible());

        // The General page first, with "Exit Save Playlist Files" as its only check box.
        QVERIFY(dlg.m_pCommonConfigPage->isVisible());
        QVERIFY(!dlg.m_pCapPicPage->isVisible());
        QVERIFY(!dlg.m_pHotKeysPage->isVisible());
        QVERIFY(dlg.m_pBtnCommonConfig->IsSelected());
        QVERIFY(dlg.m_pCheckExitSavePlaylistFiles->isVisible());
        // These three boxes stay hidden, yet their flags still travel through the record:
        // RoundTrip sets them to true and expects them back.
        QVERIFY(!dlg.m_pCheckExitSavePlayProgress->isVisible());
        QVERIFY(!dlg.m_pCheckAutoShowGuide->isVisible());
        QVERIFY(!dlg.m_pCheckAutoAddSimilarFiles->isVisible());

        // The section head starts at its place and shows its whole caption: wider than its 80 px
        // and taller than its 12 px where the text needs it, about the same middle.
        const QString strTopMode = QStringLiteral("Top Display :");
        QCOMPARE(dlg.m_pLabelTopMode->text(), strTopMode);
        QCOMPARE(dlg.m_pLabelTopMode->x(), 80);
        QVERIFY(dlg.m_pLabelTopMode->width() >= 80);
        // Text widths depend on the fonts of the machine, so the test measures the caption with
        // the label's own font rather than expecting a fixed width.
        QVERIFY(dlg.m_pLabelTopMode->fontMetrics().horizontalAdvance(strTopMode) <= dlg.m_pLabelTopMode->width());
        QVERIFY(dlg.m_pLabelTopMode->height() >= 12);
        // The design rectangle spans y 20 to 31, and its centre rounds down to 25. One pixel of
        // tolerance allows for that rounding when the label grows, so 24 to 26 pass.
        QVERIFY(std::abs(dlg.m_pLabelTopMode->geometry().center().y() - QRect(80, 20, 80, 12).center().y()) <= 1);
        QCOMPARE(dlg.m_pRadioPlayTop->text(), QStringLiteral("Play Top"));
        QCOMPARE(dlg.m_pLabelSaveFolder->text(), QStringLiteral("Save Path"));
        QCOMPARE(dlg.m_pLabelConCapMaxNum->text(), QStringLiteral("Max Frame Number :"));
        QCOMPARE(dlg.m_apLabelHotKey[HOTKEY_PLAY_OR_PAUSE]->text(), QStringLiteral("play Or Pause :"));
        QCOMPARE(dlg.m_apLabelHotKey[HOTKEY_FULL_SCREEN]->text(), QStringLiteral("Normal/Full Screen :"));
        QCOMPARE(dlg.m_pComboSaveType->count(), 2);
        QCOMPARE(dlg.m_pComboSaveType->itemText(1), QStringLiteral("JPEG"));
        QCOMPARE(dlg.m_pComboConCapMode->itemText(1), QStringLiteral("By frame index"));

        // Sizes the strips give and the places the page tables give.
        QCOMPARE(dlg.m_pBtnCommonConfig->size(), QSize(50, 64));
        // The reset buttons keep their places and strip width and are as high as one caption line,
        // so the caption is not clipped.
        QFont fontReset(QStringLiteral("微软雅黑"));
        fontReset.setPointSize(8);
        // The line height varies with the installed fonts and is therefore computed, with 10 as
        // the floor: a line of 13 gives 13, a line of 8 gives 10.
        const int nResetHeight = std::max(10, QFontMetrics(fontReset).height());
        QCOMPARE(dlg.m_pBtnResetCommon->geometry(), QRect(380, 260, 130, nResetHeight));
        QCOMPARE(dlg.m_pBtnResetCapPic->size(), QSize(130, nResetHeight));
        QCOMPARE(dlg.m_pBtnResetHotKeys->geometry(), QRect(380, 270, 130, nResetHeight));
        QCOMPARE(dlg.m_pBtnCapSaveFolder->geometry(), QRect(350, 80, 40, 24));
        // Name and position together tie the hot-key index to its edit. If the enumeration and the
        // page table fell out of step, the wrong edit would turn up here.
        QCOMPARE(dlg.m_apHotKey[HOTKEY_GOTO_BEGIN]->objectName(), QStringLiteral("m_pHotKey_GoToBegin"));
        QCOMPARE(dlg.m_apHotKey[HOTKEY_GOTO_BEGIN]->pos(), QPoint(410, 140));
        QCOMPARE(dlg.m_apHotKey[HOTKEY_VOLUME_DOWN]->pos(), QPoint(130, 260));
        // The RestoreSpeed label keeps its 140 px and its end at its edit; its caption, wider than
        // that, is broken onto two lines about the row's middle.
        const QRect rcRestore = dlg.m_apLabelHotKey[HOTKEY_RESTORE_SPEED]->geometry();
        QCOMPARE(rcRestore.x(), 260);
        QCOMPARE(rcRestore.width(), 140);
        QVERIFY(rcRestore.height() >= 20);
        // The row spans y 80 to 99 with its centre at 89. The label may grow above 20 px for two
        // lines, but it must grow evenly up and down.
        QVERIFY(std::abs(rcRestore.center().y() - QRect(260, 80, 140, 20).center().y()) <= 1);
        QVERIFY(dlg.m_pEditSaveFolder->isReadOnly());
    }

    void NullRecords()
    {
        // Both directions must refuse a null pointer by returning false rather than touching it.
        QVERIFY(!m_pDlg->SetPlayerSetting(nullptr));
        QVERIFY(!m_pDlg->GetPlayerSetting(nullptr));
    }

    void RoundTrip_data()
    {
        // stIn goes into SetPlayerSetting. stOut is what the controls must show at once and what
        // Apply must then hand back.
        QTest::addColumn<PLAYERSET_INFO>("stIn");
        QTest::addColumn<PLAYERSET_INFO>("stOut");   // after Apply
        const PLAYERSET_INFO stDefault;
        QTest::newRow("defaults") << stDefault << stDefault;
        QTest::newRow("every field changed") << Custom() << Custom();
        // Covers the values that Custom() leaves out: the other top mode, picture type and capture
        // mode, and hot keys of 0.
        PLAYERSET_INFO stAlways = Custom();
        stAlways.TopMode = TOP_MODE_ALWAYS;
        stAlways.CapPicSaveType = CAPTURE_PIC_BMP;
        stAlways.ConCapPicMode = CONCAP_MODE_BY_TIME;
        // 0 means no key. With the next line two entries hold it at once, and both must survive,
        // so equal zeros do not count as duplicates.
        stAlways.HotKeys[HOTKEY_STOP] = 0;
        stAlways.HotKeys[HOTKEY_EXIT] = 0;
        QTest::newRow("always on top, BMP, by time, two keys none") << stAlways << stAlways;

        // Both start from the same record, so they differ only in the fields set below and the
        // untouched ones must come back as they went in.
        PLAYERSET_INFO stBad = Custom(), stBounded = Custom();
        stBad.TopMode = 7;
        stBounded.TopMode = TOP_MODE_NEVER;
        stBad.CapPicSaveType = 3;
        stBounded.CapPicSaveType = CAPTURE_PIC_JPEG;
        // An unknown mode is not simply clamped to the nearest entry: -2 ends at by frame, the
        // second item of the combo box, not at the first.
        stBad.ConCapPicMode = -2;
        stBounded.ConCapPicMode = CONCAP_MODE_BY_FRAME;
        stBad.ConCapPicGap = 0;
        stBounded.ConCapPicGap = 1;
        stBad.MaxConCapPicNum = 500;
        stBounded.MaxConCapPicNum = 200;
        QTest::newRow("values out of range are shown and handed back bounded") << stBad << stBounded;
        // Any gap the configuration reader takes comes back unchanged: the bound is the same.
        PLAYERSET_INFO stHigh = Custom(), stHighOut = Custom();
        // 250 lies above the 200 that limits the maximum number, so the two spin boxes need
        // separate upper bounds. The maximum is bounded below as well: 0 becomes 1.
        stHigh.ConCapPicGap = 250;
        stHighOut.ConCapPicGap = 250;
        stHigh.MaxConCapPicNum = 0;
        stHighOut.MaxConCapPicNum = 1;
        QTest::newRow("gap of 250 kept, maximum below 1") << stHigh << stHighOut;
        PLAYERSET_INFO stTop = Custom();
        stTop.ConCapPicGap = kConCapGapMax;
        QTest::newRow("gap at the reader's bound kept") << stTop << stTop;
        PLAYERSET_INFO stPast = Custom(), stPastOut = Custom();
        // Together with the row before, this pins the edge: kConCapGapMax itself is kept, and one
        // more is lowered to it.
        stPast.ConCapPicGap = kConCapGapMax + 1;
        stPastOut.ConCapPicGap = kConCapGapMax;
        QTest::newRow("gap past the bound") << stPast << stPastOut;
    }
    void RoundTrip()
    {
        QFETCH(PLAYERSET_INFO, stIn);
        QFETCH(PLAYERSET_INFO, stOut);
        CPlayerSetDlg &dlg = *m_pDlg;
        QVERIFY(dlg.SetPlayerSetting(&stIn));
        // The controls show the bounded values.
        QCOMPARE(dlg.m_pRadioPlayTop->isChecked(), stOut.TopMode == TOP_MODE_PLAYING);
        QCOMPARE(dlg.m_pRadioAlwaysTop->isChecked(), stOut.TopMode == TOP_MODE_ALWAYS);
        QCOMPARE(dlg.m_pRadioNeverTop->isChecked(), stOut.TopMode == TOP_MODE_NEVER);
        QCOMPARE(dlg.m_pEditSaveFolder->text(), stOut.CapPicFolder);
        // Compares the displayed text, so the bounded number must really be in the box and not
        // just in the record.
        QCOMPARE(dlg.m_pSpinConCapGap->text(), QString::number(stOut.ConCapPicGap));
        QCOMPARE(dlg.m_pSpinConCapMaxNum->text(), QString::number(stOut.MaxConCapPicNum));
        QCOMPARE(dlg.m_pLabelConCapUnit->text(),
                 stOut.ConCapPicMode == CONCAP_MODE_BY_FRAME ? QStringLiteral("Frame") : QStringLiteral("Second"));
        // Created after SetPlayerSetting, so the count of 1 below covers just the signal from
        // Apply.
        QSignalSpy spy(&dlg, &CPlayerSetDlg::ApplyPlayerSetting);
        const PLAYERSET_INFO stGot = Applied();
        QCOMPARE(spy.count(), 1);
        QVERIFY2(stGot == stOut, qPrintable(Describe(stGot) + QStringLiteral("\n   expected ") + Describe(stOut)));
    }

    void ControlsReachTheRecord()
    {
        CPlayerSetDlg &dlg = *m_pDlg;
        // Starting from the defaults makes the expected record the defaults plus the changes made
        // here. A control that wrote into a neighbour's field would show as an extra difference.
        const PLAYERSET_INFO stDefault;
        dlg.SetPlayerSetting(&stDefault);
        dlg.show();
        // Opens the capture page so that its spin box is visible when keys are typed into it. The
        // General page is hidden from here on, but setChecked() works on its controls all the
        // same.
        QTest::mouseClick(dlg.m_pBtnCapPic, Qt::LeftButton);
        dlg.m_pRadioAlwaysTop->setChecked(true);
        dlg.m_pCheckExitSavePlaylistFiles->setChecked(true);
        dlg.m_pComboSaveType->setCurrentIndex(1);
        dlg.m_pComboConCapMode->setCurrentIndex(1);
        // The typed digits must replace the old number. With a 1 still in the box, typing 12 could
        // give 121 or 112.
        dlg.m_pSpinConCapGap->selectAll();
        QTest::keyClicks(dlg.m_pSpinConCapGap, QStringLiteral("12"));
        dlg.m_pSpinConCapMaxNum->setValue(55);
        Type(dlg.m_apHotKey[HOTKEY_CAP_PIC], Qt::Key_F5);
        const PLAYERSET_INFO st = Applied();
        PLAYERSET_INFO stExpected = stDefault;
        stExpected.TopMode = TOP_MODE_ALWAYS;
        stExpected.ExitKeepPlaylistFiles = true;
        stExpected.CapPicSaveType = CAPTURE_PIC_JPEG;
        stExpected.ConCapPicMode = CONCAP_MODE_BY_FRAME;
        stExpected.ConCapPicGap = 12;
        stExpected.MaxConCapPicNum = 55;
        stExpected.HotKeys[HOTKEY_CAP_PIC] = Qt::Key_F5;
        QVERIFY2(st == stExpected, qPrintable(Describe(st) + QStringLiteral("\n   expected ") + Describe(stExpected)));
    }

    void Pages_data()
    {
        QTest::addColumn<int>("nButton");   // 0 General, 1 Capture, 2 HotKey
        QTest::newRow("Capture") << 1;
        QTest::newRow("HotKey") << 2;
        QTest::newRow("back to General") << 0;
    }
    void Pages()
    {
        QFETCH(int, nButton);
        CPlayerSetDlg &dlg = *m_pDlg;
        dlg.show();
        // The two arrays run in parallel: index i names a page button and the page it opens. This
        // index counts from 0, whereas ShowPage() counts from 1.
        CSkinButton *apBtns[] = {dlg.m_pBtnCommonConfig, dlg.m_pBtnCapPic, dlg.m_pBtnHotKeys};
        QWidget *apPages[] = {dlg.m_pCommonConfigPage, dlg.m_pCapPicPage, dlg.m_pHotKeysPage};
        // Opens another page first, so that the second click has to switch. General is the
        // starting page, and without this its row would pass even if clicks did nothing. Row 2
        // starts from (2 + 1) % 3 = 0.
        QTest::mouseClick(apBtns[(nButton + 1) % 3], Qt::LeftButton);
        QTest::mouseClick(apBtns[nButton], Qt::LeftButton);
        // Exactly one page may be visible and exactly one button selected, so the two previously
        // active ones must be switched off too.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(apPages[i]->isVisible(), i == nButton);
            QCOMPARE(apBtns[i]->IsSelected(), i == nButton);
        }
        // The extra parentheses keep the commas of the list from being read as separate macro
        // arguments.
        QCOMPARE(apBtns[nButton]->toolTip(), (QStringList{"General", "Capture", "HotKey"}[nButton]));
        QVERIFY(!dlg.m_pCheckExitSavePlayProgress->isVisible());
        // A null button is refused. A button that belongs to no page, such as OK, returns true but
        // leaves the current page up.
        QVERIFY(!dlg.On_ShowPage(nullptr));
        QVERIFY(dlg.On_ShowPage(FrameButton(&dlg, "m_pBtnOK")));
        QVERIFY(apPages[nButton]->isVisible());
    }

    void UnitFollowsMode()
    {
        CPlayerSetDlg &dlg = *m_pDlg;
        // A dialog that has had no SetPlayerSetting call starts in by-time mode.
        QCOMPARE(dlg.m_pLabelConCapUnit->text(), QStringLiteral("Second"));
        dlg.m_pComboConCapMode->setCurrentIndex(1);
        QCOMPARE(dlg.m_pLabelConCapUnit->text(), QStringLiteral("Frame"));
        // QComboBox reports -1 when it has no current item. The handler accepts that and keeps the
        // unit it had, here Frame.
        QVERIFY(dlg.On_ConCapModeChanged(-1));
        QCOMPARE(dlg.m_pLabelConCapUnit->text(), QStringLiteral("Frame"));
        dlg.m_pComboConCapMode->setCurrentIndex(0);
        QCOMPARE(dlg.m_pLabelConCapUnit->text(), QStringLiteral("Second"));
    }

    void Resets_data()
    {
        QTest::addColumn<int>("nPage");   // 1 General, 2 Capture, 3 HotKey
        QTest::newRow("General") << 1;
        QTest::newRow("Capture") << 2;
        QTest::newRow("HotKey") << 3;
    }
    void Resets()
    {
        QFETCH(int, nPage);
        CPlayerSetDlg &dlg = *m_pDlg;
        // Starts from values unlike the defaults, so a reset is visible, and so is one that
        // reaches into another page's fields.
        const PLAYERSET_INFO stIn = Custom();
        dlg.SetPlayerSetting(&stIn);
        dlg.show();
        dlg.ShowPage(nPage);
        QSignalSpy spy(&dlg, &CPlayerSetDlg::ApplyPlayerSetting);
        // ShowPage() takes 1 to 3 while this array starts at 0, hence nPage - 1: the hot-key page
        // 3 uses apReset[2].
        CSkinButton *apReset[] = {dlg.m_pBtnResetCommon, dlg.m_pBtnResetCapPic, dlg.m_pBtnResetHotKeys};
        QTest::mouseClick(apReset[nPage - 1], Qt::LeftButton);
        // Nothing reaches the owner before Apply.
        QCOMPARE(spy.count(), 0);
        PLAYERSET_INFO stBefore;
        dlg.GetPlayerSetting(&stBefore);
        // Only the fields of the page being reset are changed below; the rest must still equal the
        // input after Apply.
        PLAYERSET_INFO stExpected = stIn;
        if (nPage == 1) {
            stExpected.TopMode = TOP_MODE_NEVER;
            // Expected true, though a default-constructed record has false. Resetting this page is
            // therefore not the same as loading a default record.
            stExpected.ExitKeepPlaylistFiles = true;
            stExpected.KeepPlayProgress = false;
            stExpected.AutoAddSimilarFileName = false;
            stExpected.AutoShowGuide = false;
        } else if (nPage == 2) {
            stExpected.CapPicSaveType = CAPTURE_PIC_JPEG;
            // The expected folder is asked for at run time, since a fixed path would not hold on
            // every machine.
            stExpected.CapPicFolder = DefaultCapPicFolder();
            stExpected.ConCapPicMode = CONCAP_MODE_BY_TIME;
            stExpected.ConCapPicGap = 1;
            stExpected.MaxConCapPicNum = 100;
        } else {
            stExpected.HotKeys = kDefaultHotKeys;
            // The edits are read when the owner asks, so the defaults show at once.
            QCOMPARE(stBefore.HotKeys, kDefaultHotKeys);
            // Native text differs by platform, so the expected caption is built the same way
            // instead of being written out.
            QCOMPARE(dlg.m_apHotKey[HOTKEY_OPEN_FILES]->Text(), QKeySequence(kHotKeyCtrl + Qt::Key_O).toString(QKeySequence::NativeText));
        }
        const PLAYERSET_INFO st = Applied();
        QVERIFY2(st == stExpected, qPrintable(Describe(st) + QStringLiteral("\n   expected ") + Describe(stExpected)));
    }

    void DuplicateHotKeys_data()
    {
        // nKept is what the edit must hold after typing: its old key if the typed one belongs to
        // another edit, the typed key if it is free.
        QTest::addColumn<int>("nEdit");
        QTest::addColumn<int>("nTyped");
        QTest::addColumn<int>("nKept");
        // Values streamed into a row must have exactly the column's type, so the enumerators are
        // cast to int.
        QTest::newRow("Stop takes Open File's Ctrl+O") << int(HOTKEY_STOP) << (kHotKeyCtrl + Qt::Key_O)
                                                       << kDefaultHotKeys[HOTKEY_STOP];
        QTest::newRow("Exit takes Play/Pause's Space") << int(HOTKEY_EXIT) << int(Qt::Key_Space)
                                                       << kDefaultHotKeys[HOTKEY_EXIT];
        QTest::newRow("Fast takes Next Frame's Right") << int(HOTKEY_FAST) << int(Qt::Key_Right)
                                                       << kDefaultHotKeys[HOTKEY_FAST];
        QTest::newRow("a free key is taken") << int(HOTKEY_STOP) << (kHotKeyCtrl + Qt::Key_Q) << (kHotKeyCtrl + Qt::Key_Q);
        // The search for duplicates must leave out the edit being typed into, or it would find its
        // own Ctrl+O and treat it as taken.
        QTest::newRow("its own key again") << int(HOTKEY_OPEN_FILES) << (kHotKeyCtrl + Qt::Key_O)
                                           << kDefaultHotKeys[HOTKEY_OPEN_FILES];
    }
    void DuplicateHotKeys()
    {
        QFETCH(int, nEdit);
        QFETCH(int, nTyped);
        QFETCH(int, nKept);
        CPlayerSetDlg &dlg = *m_pDlg;
        PLAYERSET_INFO st;
        dlg.SetPlayerSetting(&st);
        dlg.show();
        dlg.ShowPage(3);
        CHotKeyEdit *pEdit = dlg.m_apHotKey[size_t(nEdit)];
        QSignalSpy spyNew(pEdit, &CHotKeyEdit::Sig_NewHotKey);
        Type(pEdit, nTyped);
        QCOMPARE(pEdit->GetHotKey(), nKept);
        QCOMPARE(pEdit->Text(), QKeySequence(nKept).toString(QKeySequence::NativeText));
        // Every other edit keeps its key.
        for (int i = 0; i < HOTKEY_COUNT; ++i)
            if (i != nEdit)
                QCOMPARE(dlg.m_apHotKey[size_t(i)]->GetHotKey(), kDefaultHotKeys[size_t(i)]);
        PLAYERSET_INFO stOut;
        // Read without Apply: hot keys come straight from the edits, so a refused key must already
        // be gone from there.
        dlg.GetPlayerSetting(&stOut);
        QCOMPARE(stOut.HotKeys[size_t(nEdit)], nKept);
        // A refused key raises the signal once, just as an accepted one does. The row that retypes
        // its own key is not held to a count.
        if (nTyped != kDefaultHotKeys[size_t(nEdit)])
            QCOMPARE(spyNew.count(), 1);
    }

    void ClearedKeysMayRepeat()
    {
        CPlayerSetDlg &dlg = *m_pDlg;
        PLAYERSET_INFO st;
        dlg.SetPlayerSetting(&st);
        // Backspace clears an edit to 0. The second turn brings in a second 0, which must not be
        // rejected as a repeat of the first.
        for (int nIndex : {int(HOTKEY_STOP), int(HOTKEY_EXIT)}) {
            Type(dlg.m_apHotKey[size_t(nIndex)], Qt::Key_Backspace);
            QCOMPARE(dlg.m_apHotKey[size_t(nIndex)]->GetHotKey(), 0);
        }
        // A key freed by clearing is free for another edit.
        Type(dlg.m_apHotKey[HOTKEY_EXIT], kDefaultHotKeys[HOTKEY_STOP]);
        // Stop's former key can move to Exit because Stop no longer holds it. Had Stop kept it,
        // this would be the refused case of DuplicateHotKeys.
        QCOMPARE(dlg.m_apHotKey[HOTKEY_EXIT]->GetHotKey(), kDefaultHotKeys[HOTKEY_STOP]);
    }

    void ApplyOkCancel()
    {
        CPlayerSetDlg &dlg = *m_pDlg;
        const PLAYERSET_INFO stIn;
        dlg.SetPlayerSetting(&stIn);
        QSignalSpy spy(&dlg, &CPlayerSetDlg::ApplyPlayerSetting);

        // Apply hands over and stays open; a later Cancel does not take it back.
        bool bOpenAfterApply = false;
        // The lambda works the buttons while the dialog is open. Visibility after Apply has to be
        // noted inside it, because the dialog is closed by the time the result is back.
        int nResult = ExecWith(&dlg, [&] {
            dlg.m_pRadioPlayTop->setChecked(true);
            QTest::mouseClick(FrameButton(&dlg, "m_pBtnApply"), Qt::LeftButton);
            bOpenAfterApply = dlg.isVisible();
            // Changed after Apply and then cancelled, so it must not reach the record: the check
            // below still finds TOP_MODE_PLAYING.
            dlg.m_pRadioAlwaysTop->setChecked(true);
            QTest::mouseClick(FrameButton(&dlg, "m_pBtnCancel"), Qt::LeftButton);
        });
        QVERIFY(bOpenAfterApply);
        QCOMPARE(nResult, 0);
        QCOMPARE(spy.count(), 1);
        PLAYERSET_INFO st;
        dlg.GetPlayerSetting(&st);
        QCOMPARE(st.TopMode, int(TOP_MODE_PLAYING));

        // The close button hands over nothing either.
        nResult = ExecWith(&dlg, [&] {
            dlg.m_pCheckExitSavePlaylistFiles->setChecked(true);
            QTest::mouseClick(FrameButton(&dlg, "m_pBtnExit"), Qt::LeftButton);
        });
        QCOMPARE(nResult, 0);
        // Still the one signal from Apply; closing must add none, and the box ticked just before
        // must not show in the record.
        QCOMPARE(spy.count(), 1);
        dlg.GetPlayerSetting(&st);
        QVERIFY(!st.ExitKeepPlaylistFiles);

        // OK hands over and ends with 1.
        nResult = ExecWith(&dlg, [&] {
            dlg.m_pCheckExitSavePlaylistFiles->setChecked(true);
            QTest::mouseClick(FrameButton(&dlg, "m_pBtnOK"), Qt::LeftButton);
        });
        QCOMPARE(nResult, 1);
        QCOMPARE(spy.count(), 2);
        dlg.GetPlayerSetting(&st);
        QVERIFY(st.ExitKeepPlaylistFiles);
        QCOMPARE(st.TopMode, int(TOP_MODE_ALWAYS));   // what the cancelled showing left in the controls

        // The next showing starts from the record handed over.
        dlg.SetPlayerSetting(&stIn);
        // Cancel and close do not roll the controls back, so the owner must call SetPlayerSetting
        // before each showing. Here that replaces the leftover always-on-top and the ticked box
        // with the defaults.
        QVERIFY(dlg.m_pRadioNeverTop->isChecked());
        QVERIFY(!dlg.m_pCheckExitSavePlaylistFiles->isChecked());
    }

    void BrowseFolder_data()
    {
        QTest::addColumn<bool>("bChoose");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void BrowseFolder()
    {
        QFETCH(bool, bChoose);
        CPlayerSetDlg &dlg = *m_pDlg;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        PLAYERSET_INFO st;
        // A recognisable old value, so that the cancelled row can prove the edit was left alone.
        st.CapPicFolder = QStringLiteral("/before/");
        dlg.SetPlayerSetting(&st);
        dlg.show();
        dlg.ShowPage(2);
        bool bPicked = false;
        // Queued before the click, because the click opens a modal picker and returns only after
        // it closes. The picker's own event loop runs this lambda, so the locals captured by
        // reference are still alive.
        QTimer::singleShot(0, this, [&] {
            QFileDialog *pPicker = ActiveModal<QFileDialog>();
            QVERIFY(pPicker);
            QCOMPARE(pPicker->windowTitle(), QStringLiteral("Open Folder"));
            // A failed check inside the lambda leaves only the lambda, so this flag lets the test
            // function confirm that the picker was really handled.
            bPicked = true;
            if (bChoose) {
                pPicker->setDirectory(dir.path());
                pPicker->selectFile(dir.path());
                // accept() is protected in QFileDialog but public in QDialog, hence the cast.
                static_cast<QDialog *>(pPicker)->accept();   // QFileDialog::accept runs, through the virtual
            } else {
                pPicker->reject();
            }
        });
        QTest::mouseClick(dlg.m_pBtnCapSaveFolder, Qt::LeftButton);
        QVERIFY(bPicked);
        // The chosen path is shown with the platform's separators. A cancelled picker leaves the
        // old text unchanged, trailing slash included.
        QCOMPARE(dlg.m_pEditSaveFolder->text(), bChoose ? QDir::toNativeSeparators(dir.path()) : QStringLiteral("/before/"));
        QCOMPARE(Applied().CapPicFolder, dlg.m_pEditSaveFolder->text());
    }

    void FollowsLanguage()
    {
        QVERIFY(InstallLanguageFiles());
        CPlayerSetDlg &dlg = *m_pDlg;
        PLAYERSET_INFO st;
        // By frame is the second item, so a language change that refills the combo box and falls
        // back to the first would be noticed.
        st.ConCapPicMode = CONCAP_MODE_BY_FRAME;
        dlg.SetPlayerSetting(&st);
        UseDefaultTexts();
        QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(1));
        // Loading a string file does not by itself show that the dialog follows; InitDlgText() is
        // the call that has to renew its captions.
        QVERIFY(dlg.InitDlgText());
        // The expected texts are looked up in the loaded language, so the test need not repeat any
        // translation.
        auto text = [](const char *szKey) {
            QString str;
            CLanguageParser::GetInstance()->FindString(szKey, &str, QString());
            return str;
        };
        QCOMPARE(TitleText(&dlg), text("IDS_PlaySetDlg_PlayerSetting"));
        QCOMPARE(dlg.m_pComboConCapMode->itemText(0), text("IDS_MainWnd_ConCapPicMode_ByTime"));
        QCOMPARE(dlg.m_pComboConCapMode->itemText(1), text("IDS_MainWnd_ConCapPicMode_ByFrame"));
        // Renewing the items must keep the selection. At index 0 the unit would turn to seconds
        // and Apply would hand over by time.
        QCOMPARE(dlg.m_pComboConCapMode->currentIndex(), 1);
        QCOMPARE(dlg.m_pLabelConCapUnit->text(), text("IDS_MainWnd_Locate_UnitFrameIndex"));
        QCOMPARE(dlg.m_apLabelHotKey[HOTKEY_STOP]->text(), text("IDS_Global_Stop") + QStringLiteral(" :"));
        QCOMPARE(dlg.m_pBtnHotKeys->toolTip(), text("IDS_PlaySetDlg_HotKeys"));
        // Proves that the language really changed: with the default texts still loaded, the
        // comparisons above would pass as well.
        QVERIFY(dlg.m_pComboConCapMode->itemText(1) != QStringLiteral("By frame index"));
        QCOMPARE(Applied().ConCapPicMode, int(CONCAP_MODE_BY_FRAME));
        // The language parser is a shared instance, so the default texts are put back for whatever
        // runs next.
        UseDefaultTexts();
    }
};

// Supplies a main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_CPlayerSetDlg)
#include "tst_playersetdlg.moc"
