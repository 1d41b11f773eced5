// The locate dialog: a position in the selected play window's file by time (seconds) or by frame
// number. Each press of its button that passes the checks announces the position and the dialog
// stays open, so the user can jump several times before closing it.
//
// Used by the main window (only while the selected window plays or is paused a local file):
//     CLocateDlg dlg(this);
//     dlg.Init();
//     dlg.resize(400, 130);
//     connect(&dlg, &CLocateDlg::Sig_PlayLocate, this, &CLumivueDlg::On_PlayLocate);
//     dlg.SetLocateInfo(0, nTotalSeconds);   // or SetLocateInfo(1, nTotalFrames)
//     dlg.exec();             // ended by the close button or Escape; the result carries nothing
//
// Sig_PlayLocate(nMode, nPos): nMode 0 seconds, 1 frame number; nPos lies in 0 .. nMax - 1.
#pragma once

#include "ui/CustomDialog.h"

class QHBoxLayout;
class QIntValidator;
class QSpacerItem;
class QVBoxLayout;
class QLineEditEx;
class TextLabel;

class CLocateDlg : public CustomDialog
{
    Q_OBJECT
    friend class tst_CLocateDlg;

public:
    explicit CLocateDlg(QWidget *parent = nullptr);

    bool Init();
    bool InitStyle() override;
    bool InitConnect() override;
    bool InitDlgText();
    // nMode 0 time, 1 frame; accepted positions are 0 to nMax - 1 (an nMax below 1 accepts 0
    // only). Always true.
    bool SetLocateInfo(int nMode, int nMax);

signals:
    void Sig_PlayLocate(int nMode, int nPos);

public slots:
    bool On_Locate();

private:
    bool InitClientUI(QWidget *pParent);
    QString RangeText() const;

    int m_nMode = 0;
    int m_nMax = 1;
    QVBoxLayout *m_pClientLayout = nullptr;
    QWidget *m_pEditContainer = nullptr;
    QHBoxLayout *m_pEditLayout = nullptr;
    TextLabel *m_pLabelPrompt = nullptr;
    QLineEditEx *m_pEditInput = nullptr;
    QIntValidator *m_pValidator = nullptr;   // child of m_pEditInput
    TextLabel *m_pLabelRange = nullptr;
    QWidget *m_pBtnContainer = nullptr;
    QHBoxLayout *m_pBtnLayout = nullptr;
    QSpacerItem *m_pSpacerLeft = nullptr;
    CSkinButton *m_pBtnLocate = nullptr;
    QSpacerItem *m_pSpacerRight = nullptr;
};
