// Hot-key capture: sequences of key presses and releases turned into hot-key integers and texts.
#include "ui/CHotKeyEdit.h"
#include "ui/StyledControls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QtTest>

namespace {

// The same bits as Qt's ControlModifier, AltModifier and ShiftModifier. A hot key is one integer,
// modifiers plus key code; key codes stay below these bits, so the sum never carries: Ctrl+O is
// 0x04000000 + 0x4F = 0x0400004F.
constexpr int kCtrl = 0x04000000;
constexpr int kAlt = 0x08000000;
constexpr int kShift = 0x02000000;

// One step: press (true) or release (false) of a key, with the modifiers held at that moment and
// its native scan code (Linux: evdev + 8; the digit row "1".."0" is 10..19).
struct KeyStep
{
    bool bPress;
    int nKey;
    int nModifiers;
    // Rows that do not depend on the scan code leave it out and get 0.
    quint32 nScanCode = 0;
};

} // namespace
// Lets QList<KeyStep> be stored as a column of the test table. The macro must stand at global
// scope, outside the unnamed namespace, and before the first addColumn that uses the type.
Q_DECLARE_METATYPE(QList<KeyStep>)

class tst_CHotKeyEdit : public QObject
{
    Q_OBJECT

    static void Send(CHotKeyEdit &edit, const KeyStep &step)
    {
        // The events go straight to the line edit inside the control, so no window has to be shown
        // or focused.
        QLineEdit *pField = edit.findChild<QLineEdit *>();
        // This longer constructor is the one that carries a native scan code; the native virtual
        // key and native modifiers are left at 0.
        QKeyEvent ev(step.bPress ? QEvent::KeyPress : QEvent::KeyRelease, step.nKey,
                     Qt::KeyboardModifiers(step.nModifiers), step.nScanCode, 0, 0);
        QCoreApplication::sendEvent(pField, &ev);
    }

private slots:
    // Each row sets nStartKey, plays lstSteps and then states how many signals came and what key
    // and text remain. A refused combination leaves the start key in place with no signal.
    void Capture_data()
    {
        QTest::addColumn<int>("nStartKey");
        QTest::addColumn<QList<KeyStep>>("lstSteps");
        QTest::addColumn<int>("nSignals");
        QTest::addColumn<int>("nExpectedKey");
        QTest::addColumn<QString>("strExpectedText");

        const int nF3 = Qt::Key_F3;
        // O goes up while Ctrl is still held, and that commits the combination: one signal with
        // the new key. The next row makes the same presses and differs only in the order of
        // release.
        QTest::newRow("Ctrl+O, O released first")
            << nF3
            << QList<KeyStep>{{true, Qt::Key_Control, kCtrl}, {true, Qt::Key_O, kCtrl}, {false, Qt::Key_O, kCtrl}, {false, Qt::Key_Control, 0}}
            << 1 << (kCtrl + Qt::Key_O) << QStringLiteral("Ctrl+O");
        QTest::newRow("Ctrl released first drops the candidate")
            << nF3
            << QList<KeyStep>{{true, Qt::Key_Control, kCtrl}, {true, Qt::Key_O, kCtrl}, {false, Qt::Key_Control, 0}, {false, Qt::Key_O, 0}}
            << 0 << nF3 << QStringLiteral("F3");
        // No modifier key is pressed as a step of its own, so Ctrl and Alt can be known only from
        // the modifiers of the F5 events.
        QTest::newRow("Ctrl+Alt+F5")
            << 0
            << QList<KeyStep>{{true, Qt::Key_F5, kCtrl | kAlt}, {false, Qt::Key_F5, kCtrl | kAlt}}
            << 1 << (kCtrl + kAlt + Qt::Key_F5) << QStringLiteral("Ctrl+Alt+F5");
        QTest::newRow("lone digit refused") << nF3 << QList<KeyStep>{{true, Qt::Key_5, 0}, {false, Qt::Key_5, 0}}
                                            << 0 << nF3 << QStringLiteral("F3");
        QTest::newRow("Ctrl+5 accepted") << nF3 << QList<KeyStep>{{true, Qt::Key_5, kCtrl}, {false, Qt::Key_5, kCtrl}}
                                         << 1 << (kCtrl + Qt::Key_5) << QStringLiteral("Ctrl+5");
        // With Shift held the key arrives as an exclamation mark. The integer keeps that key code,
        // while the text is read from scan code 10, the first of the digit row, and shows "1".
        QTest::newRow("Shift+1 reads the digit row")
            << 0 << QList<KeyStep>{{true, Qt::Key_Exclam, kShift, 10}, {false, Qt::Key_Exclam, kShift, 10}}
            << 1 << (kShift + Qt::Key_Exclam) << QStringLiteral("Shift+1");
        // The far end of the row: codes 10 to 18 are the digits 1 to 9, and 19 is 0 rather than
        // 10.
        QTest::newRow("Shift+0 reads the digit row")
            << 0 << QList<KeyStep>{{true, Qt::Key_ParenRight, kShift, 19}, {false, Qt::Key_ParenRight, kShift, 19}}
            << 1 << (kShift + Qt::Key_ParenRight) << QStringLiteral("Shift+0");
        QTest::newRow("Caps Lock unsupported") << nF3 << QList<KeyStep>{{true, Qt::Key_CapsLock, 0}, {false, Qt::Key_CapsLock, 0}}
                                               << 0 << nF3 << QStringLiteral("F3");
        QTest::newRow("Print unsupported with Ctrl") << nF3 << QList<KeyStep>{{true, Qt::Key_Print, kCtrl}, {false, Qt::Key_Print, kCtrl}}
                                                     << 0 << nF3 << QStringLiteral("F3");
        // The one row where the key changes without a signal: F3 becomes 0, and GetHotKey() is how
        // the owner learns of it.
        QTest::newRow("Backspace removes the key") << nF3 << QList<KeyStep>{{true, Qt::Key_Backspace, 0}, {false, Qt::Key_Backspace, 0}}
                                                   << 0 << 0 << QString();
        // The int() matters because the table wants the column's exact type, and a bare Qt::Key is
        // an enum. Sums with kCtrl, kAlt or kShift are int already.
        QTest::newRow("F12 alone") << 0 << QList<KeyStep>{{true, Qt::Key_F12, 0}, {false, Qt::Key_F12, 0}}
                                   << 1 << int(Qt::Key_F12) << QStringLiteral("F12");
        QTest::newRow("named keys") << 0 << QList<KeyStep>{{true, Qt::Key_PageDown, kAlt}, {false, Qt::Key_PageDown, kAlt}}
                                    << 1 << (kAlt + Qt::Key_PageDown) << QStringLiteral("Alt+PageDown");
        QTest::newRow("Space") << 0 << QList<KeyStep>{{true, Qt::Key_Space, 0}, {false, Qt::Key_Space, 0}}
                               << 1 << int(Qt::Key_Space) << QStringLiteral("Space");
        QTest::newRow("Escape") << 0 << QList<KeyStep>{{true, Qt::Key_Escape, 0}, {false, Qt::Key_Escape, 0}}
                                << 1 << int(Qt::Key_Escape) << QStringLiteral("Esc");
        QTest::newRow("modifiers only never commit")
            << nF3
            << QList<KeyStep>{{true, Qt::Key_Control, kCtrl}, {true, Qt::Key_Alt, kCtrl | kAlt}, {false, Qt::Key_Alt, kCtrl}, {false, Qt::Key_Control, 0}}
            << 0 << nF3 << QStringLiteral("F3");
        // Committing the key that is already set is no change, so nothing is emitted.
        QTest::newRow("same combination again") << int(Qt::Key_F12) << QList<KeyStep>{{true, Qt::Key_F12, 0}, {false, Qt::Key_F12, 0}}
                                                << 0 << int(Qt::Key_F12) << QStringLiteral("F12");
    }
    void Capture()
    {
        QFETCH(int, nStartKey);
        QFETCH(QList<KeyStep>, lstSteps);
        QFETCH(int, nSignals);
        QFETCH(int, nExpectedKey);
        QFETCH(QString, strExpectedText);

        CHotKeyEdit edit;
        edit.SetHotKey(nStartKey);
        // Created after SetHotKey, so only what the key steps cause is counted.
        QSignalSpy spy(&edit, &CHotKeyEdit::Sig_NewHotKey);
        for (const KeyStep &step : lstSteps)
            Send(edit, step);
        QCOMPARE(spy.count(), nSignals);
        // An empty spy has no first entry, so the arguments are read only where a signal is
        // expected. Argument 0 is the sender, 1 the new key and 2 the one it replaces.
        if (nSignals) {
            QCOMPARE(spy.first().at(1).toInt(), nExpectedKey);
            QCOMPARE(spy.first().at(2).toInt(), nStartKey);
        }
        QCOMPARE(edit.GetHotKey(), nExpectedKey);
        QCOMPARE(edit.Text(), strExpectedText);
    }

    void ReceiverRefusesWithRestore()
    {
        CHotKeyEdit edit;
        edit.SetHotKey(Qt::Key_F3);
        // The lambda runs inside the emission, before Send returns, so the restored F3 must also
        // survive whatever the edit does after emitting.
        connect(&edit, &CHotKeyEdit::Sig_NewHotKey, this, [](CHotKeyEdit *pSender, int, int) { pSender->RestoreHotKey(); });
        Send(edit, {true, Qt::Key_O, kCtrl});
        Send(edit, {false, Qt::Key_O, kCtrl});
        QCOMPARE(edit.GetHotKey(), int(Qt::Key_F3));
        QCOMPARE(edit.Text(), QStringLiteral("F3"));
    }

    void SetHotKeyShowsNativeText()
    {
        CHotKeyEdit edit;
        // The size the control gives itself, read before any call that could change it.
        QCOMPARE(edit.size(), QSize(120, 20));
        edit.SetHotKey(kCtrl + Qt::Key_P);
        QCOMPARE(edit.Text(), QStringLiteral("Ctrl+P"));
        QCOMPARE(edit.GetHotKey(), kCtrl + Qt::Key_P);
        // 0 stands for no hot key and shows as an empty text.
        edit.SetHotKey(0);
        QCOMPARE(edit.Text(), QString());
        QCOMPARE(edit.GetHotKey(), 0);
        QLineEdit *pField = edit.findChild<QLineEdit *>();
        // Read-only, so typed characters are not inserted by the field itself and its text comes
        // from the capture alone.
        QVERIFY(pField->isReadOnly());
        QCOMPARE(pField->contextMenuPolicy(), Qt::NoContextMenu);
    }
};

QTEST_MAIN(tst_CHotKeyEdit)
#include "tst_hotkeyedit.moc"
