// Captures a key combination as a hot key: the toolkit's key code plus 0x04000000 for Ctrl,
// 0x08000000 for Alt and 0x02000000 for Shift (Meta and keypad are not recorded; 0 = none), shown as
// text such as "Ctrl+Alt+F5". A combination is taken when its main key is released before its
// modifiers; before it is committed the owner may refuse it (Sig_NewHotKey, then RestoreHotKey).
#pragma once

#include <QWidget>

class QLineEditEx;

class CHotKeyEdit : public QWidget
{
    Q_OBJECT
public:
    explicit CHotKeyEdit(QWidget *parent = nullptr);

    bool SetHotKey(int nHotKey);
    int GetHotKey() const { return m_nHotKey; }
    // Drops the candidate being committed: called by a receiver of Sig_NewHotKey.
    bool RestoreHotKey();

    int PendingHotKey() const { return m_nPendingKey; }
    QString Text() const;

    // The readable text of one key during capture; empty for a key that is not supported.
    static QString KeyText(int nKey, quint32 nNativeScanCode);

signals:
    void Sig_NewHotKey(CHotKeyEdit *pThis, int nNewKey, int nOldKey);

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    void OnKeyPress(QKeyEvent *pEvent);
    void OnKeyRelease(QKeyEvent *pEvent);
    void DropCandidate();
    void ClearHotKey();
    void ShowRefusal(const QString &strTip);

    QString m_strHotKey;        // committed text
    QString m_strBuilding;      // put together during one key press
    QString m_strPending;       // decided at the press, committed or dropped at the release
    QLineEditEx *m_pEdit = nullptr;
    int m_nHotKey = 0;
    int m_nPendingKey = 0;
};
