/*
 * Watches the key events of a read-only line edit and turns them into a hot key in two steps.
 * OnKeyPress builds a candidate as text and code, and OnKeyRelease announces it with Sig_NewHotKey
 * and then commits it, or drops it. The committed pair changes only on commit, on SetHotKey or on
 * clearing, and the edit goes on showing the committed text while keys are held. RestoreHotKey
 * works as a refusal because it runs inside the signal, before the pending values are copied.
 */
#include "ui/CHotKeyEdit.h"

#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/StyledControls.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QToolTip>
#include <QtDebug>

namespace {

// These equal Qt's own modifier values, which lets SetHotKey pass a stored code straight to
// QKeySequence to get its text.
constexpr int kCtrlBit = 0x04000000;
constexpr int kAltBit = 0x08000000;
constexpr int kShiftBit = 0x02000000;

// The main keyboard's digit row by its hardware key: Linux reports evdev codes plus 8, and evdev
// numbers these keys 2 ("1") to 11 ("0"), as the PC scan codes do.
QString DigitRowText(quint32 nNativeScanCode)
{
    // Scan code 10 gives 2 and so "1", and 19 gives 11 and so "0". This names a digit key typed
    // with Shift, which arrives as its symbol, such as '!' on a US layout, and not as Key_1.
    const int nCode = int(nNativeScanCode) - 8;
    if (nCode >= 2 && nCode <= 10)
        return QString::number(nCode - 1);
    if (nCode == 11)
        return QStringLiteral("0");
    return QString();
}

} // namespace

CHotKeyEdit::CHotKeyEdit(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QLineEditEx"));
    setStyleSheet(QStringLiteral("#QLineEditEx{ background-color: rgb(0, 28, 39);}"));
    resize(120, 20);
    if ((m_pEdit = SafeNew<QLineEditEx>(this))) {
        m_pEdit->setGeometry(0, 0, 120, 20);
        m_pEdit->setReadOnly(true);
        m_pEdit->setContextMenuPolicy(Qt::NoContextMenu);
        m_pEdit->installEventFilter(this);
    }
}

QString CHotKeyEdit::Text() const
{
    return m_pEdit ? m_pEdit->text() : QString();
}

// Sets committed, building and pending values together, so no old candidate survives, and emits no
// signal. A code of 0 shows an empty box.
bool CHotKeyEdit::SetHotKey(int nHotKey)
{
    m_nHotKey = m_nPendingKey = nHotKey;
    m_strHotKey = nHotKey ? QKeySequence(nHotKey).toString(QKeySequence::NativeText) : QString();
    m_strBuilding = m_strPending = m_strHotKey;
    if (m_pEdit)
        m_pEdit->setText(m_strHotKey);
    return true;
}

bool CHotKeyEdit::RestoreHotKey()
{
    m_nPendingKey = m_nHotKey;
    m_strPending = m_strBuilding = m_strHotKey;
    if (m_pEdit)
        m_pEdit->setText(m_strHotKey);
    return true;
}

QString CHotKeyEdit::KeyText(int nKey, quint32 nNativeScanCode)
{
    // Qt's codes for digits and letters equal their character codes, so the key converts directly.
    if (nKey >= Qt::Key_0 && nKey <= Qt::Key_9)
        return QString(QChar(nKey));
    if (nKey >= Qt::Key_A && nKey <= Qt::Key_Z)
        return QString(QChar(nKey));
    // The F keys are numbered consecutively: Key_F5 - Key_F1 + 1 gives 5, so "F5".
    if (nKey >= Qt::Key_F1 && nKey <= Qt::Key_F35)
        return QStringLiteral("F") + QString::number(nKey - Qt::Key_F1 + 1);
    switch (nKey) {
    case Qt::Key_Space: return QStringLiteral("Space");
    case Qt::Key_Escape: return QStringLiteral("Esc");
    case Qt::Key_Insert: return QStringLiteral("Ins");
    case Qt::Key_Delete: return QStringLiteral("Del");
    case Qt::Key_Home: return QStringLiteral("Home");
    case Qt::Key_End: return QStringLiteral("End");
    case Qt::Key_Left: return QStringLiteral("Left");
    case Qt::Key_Up: return QStringLiteral("Up");
    case Qt::Key_Right: return QStringLiteral("Right");
    case Qt::Key_Down: return QStringLiteral("Down");
    case Qt::Key_PageUp: return QStringLiteral("PageUp");
    case Qt::Key_PageDown: return QStringLiteral("PageDown");
    default: break;
    }
    return DigitRowText(nNativeScanCode);
}

bool CHotKeyEdit::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == m_pEdit) {
        if (pEvent->type() == QEvent::KeyPress) {
            OnKeyPress(static_cast<QKeyEvent *>(pEvent));
            // Returning true keeps the key from the line edit, so neither its own editing keys nor
            // focus keys act during capture.
            return true;
        }
        if (pEvent->type() == QEvent::KeyRelease) {
            OnKeyRelease(static_cast<QKeyEvent *>(pEvent));
            return true;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CHotKeyEdit::ShowRefusal(const QString &strTip)
{
    if (m_pEdit)
        QToolTip::showText(m_pEdit->mapToGlobal(QPoint(0, 0)), strTip, m_pEdit);
}

void CHotKeyEdit::ClearHotKey()
{
    m_strBuilding.clear();
    m_strHotKey.clear();
    m_strPending.clear();
    m_nHotKey = m_nPendingKey = 0;
    if (m_pEdit)
        m_pEdit->setText(QString());
}

void CHotKeyEdit::OnKeyPress(QKeyEvent *pEvent)
{
    const int nKey = pEvent->key();
    const Qt::KeyboardModifiers mods = pEvent->modifiers();
    // Each press starts again from nothing and reads the modifiers from the event. Ctrl+Alt+F5
    // adds 0x04000000, 0x08000000 and 0x01000034 to 0x0D000034.
    m_nPendingKey = 0;
    m_strBuilding.clear();
    if (mods & Qt::ControlModifier) {
        m_strBuilding += QStringLiteral("Ctrl+");
        m_nPendingKey += kCtrlBit;
    }
    if (mods & Qt::AltModifier) {
        m_strBuilding += QStringLiteral("Alt+");
        m_nPendingKey += kAltBit;
    }
    if (mods & Qt::ShiftModifier) {
        m_strBuilding += QStringLiteral("Shift+");
        m_nPendingKey += kShiftBit;
    }
    m_nPendingKey += nKey;

    if (nKey != Qt::Key_Shift) {
        // An empty prefix means no Ctrl, Alt or Shift is held. Putting the committed text back
        // makes the release see no change, so the lone digit is never committed.
        if (nKey >= Qt::Key_0 && nKey <= Qt::Key_9 && m_strBuilding.isEmpty()) {
            ShowRefusal(LangText("IDS_HotKeyEdit_Number", QStringLiteral("Can't define a single number")));
            m_strBuilding = m_strHotKey;
        } else if (nKey == Qt::Key_Backspace) {
            // Clears at the press, with or without modifiers, and emits no signal; the release
            // then finds both texts empty and returns.
            ClearHotKey();
        } else if (nKey == Qt::Key_Control || nKey == Qt::Key_Alt) {
            // A modifier on its own adds only its prefix.
        } else {
            const QString strKey = KeyText(nKey, pEvent->nativeScanCode());
            if (strKey.isEmpty()) {
                m_strBuilding = m_strHotKey;
                m_nPendingKey = m_nHotKey;
                ShowRefusal(LangText("IDS_HotKeyEdit_UnSupport", QStringLiteral("Does not support hotkey")));
            } else {
                m_strBuilding += strKey;
            }
        }
    }
    m_strPending = m_strBuilding;
    qDebug("CHotKeyEdit::KeyPress key=0x%x modifiers=0x%x text=%s", unsigned(nKey), unsigned(mods.toInt()),
           qUtf8Printable(m_strPending));
}

void CHotKeyEdit::DropCandidate()
{
    if (m_pEdit)
        m_pEdit->setText(m_strHotKey);
    m_nPendingKey = m_nHotKey;
    m_strPending = m_strBuilding = m_strHotKey;
}

void CHotKeyEdit::OnKeyRelease(QKeyEvent *pEvent)
{
    const int nKey = pEvent->key();
    // Letting go of a modifier first abandons the combination. After a commit this changes
    // nothing, because the candidate already equals the committed key.
    if (nKey == Qt::Key_Shift || nKey == Qt::Key_Control || nKey == Qt::Key_Alt) {
        DropCandidate();
        return;
    }
    // The texts decide whether anything is new, so repeating the current combination or pressing a
    // refused key ends here without a signal.
    if (m_strPending == m_strHotKey)
        return;
    if (m_strPending.isEmpty()) {
        ClearHotKey();
        return;
    }
    // The slot has to be connected directly: only then does its RestoreHotKey run before the lines
    // below read the pending values.
    emit Sig_NewHotKey(this, m_nPendingKey, m_nHotKey);
    // The receiver may have restored the old key, which puts the committed text back as pending.
    if (m_strPending.endsWith(QLatin1Char('+'))) {
        // A trailing plus means a prefix without a main key, as when F5 is held, Ctrl is pressed
        // and F5 is released: the pending text is then "Ctrl+".
        DropCandidate();
        return;
    }
    // After a refusal the pending values are the old ones, so this copy leaves the hot key as it
    // was.
    m_strHotKey = m_strPending;
    m_nHotKey = m_nPendingKey;
    m_strBuilding = m_strHotKey;
    if (m_pEdit)
        m_pEdit->setText(m_strHotKey);
    qDebug("CHotKeyEdit::KeyRelease committed=%s pending=%s building=%s", qUtf8Printable(m_strHotKey),
           qUtf8Printable(m_strPending), qUtf8Printable(m_strBuilding));
}
