// A modal box with one word-wrapped text and OK, Cancel or both, made on the stack by ShowMessage.
#pragma once

#include "ui/MessageBoxBase.h"

class TextLabel;

// 0 shows OK only (notices), 1 Cancel only, any other value both (confirmations pass 2).
enum MsgBoxType { MsgBox_OK = 0, MsgBox_Cancel = 1, MsgBox_OKCancel = 2 };

class CustomMessageBox : public MessageBoxBase
{
    Q_OBJECT
public:
    CustomMessageBox(QString strTitle, QString strText, QWidget *parent, int nType);

    // 1 when OK ended the box; 0 for Cancel, the close button or Escape.
    static int ShowMessage(QWidget *parent, QString strTitle, QString strText, int nType);

    bool InitStyle() override;

private:
    bool InitClientUI(QWidget *pParent) override;
    bool InitDlgText() override;

    QString m_strTitle;
    QString m_strText;
    int m_nType;
    TextLabel *m_pLabelText = nullptr;
};
