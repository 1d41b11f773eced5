// The one process-wide notice window, always on top, that shows the last three messages it was
// given. Play windows report failures here so that no modal loop stops the other windows.
#pragma once

#include "ui/MessageBoxBase.h"
#include "common/SafeNew.h"

#include <QStringList>

class TextLabel;

class NonModalMessageBox : public MessageBoxBase
{
    Q_OBJECT
public:
    static NonModalMessageBox *GetInstance();
    // Parent and title are ignored: the box has no parent and is titled "Information". A box that
    // was hidden starts again with only this message. 1 when the text was handed over, else 0.
    static int ShowMessage(QWidget *parent, QString strTitle, QString strText);

    // Its frame texts (title, OK, tool tips) in the language now loaded; the box lives across
    // language switches.
    static void Retranslate();

    bool AddMsg(QString strText);
    QStringList Messages() const { return m_lstMsgs; }

    bool InitConnect() override;

signals:
    void Sig_UpdateMsgsView();

public slots:
    bool On_UpdateMsgsView();

private:
    template <class T, class... Args> friend T *SafeNew(Args &&...) noexcept;
    template <class T> friend void SafeDelete(T *&) noexcept;
    NonModalMessageBox();
    bool InitClientUI(QWidget *pParent) override;
    bool InitDlgText() override;

    TextLabel *m_apLabelMsg[3] = {nullptr, nullptr, nullptr};
    QStringList m_lstMsgs;   // oldest first, at most three

    static NonModalMessageBox *s_pInstance;
};
