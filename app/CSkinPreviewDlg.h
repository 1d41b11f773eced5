// The window `lumivue` opens until the main window exists: a dialog on the skinned frame with one
// of each control, so that the look can be seen and tried.
#pragma once

#include "ui/CustomDialog.h"

class CCustomSlider;
class CHotKeyEdit;
class TextLabel;

class CSkinPreviewDlg : public CustomDialog
{
    Q_OBJECT
public:
    explicit CSkinPreviewDlg(QWidget *parent = nullptr);
    bool Init();

    bool InitStyle() override;
    bool InitConnect() override;

public slots:
    bool On_OK() override;

private:
    bool InitClientUI(QWidget *pParent);
    bool InitDlgText();

    TextLabel *m_pLabelInfo = nullptr;
    TextLabel *m_pLabelHotKey = nullptr;
    TextLabel *m_pLabelPosition = nullptr;
    CHotKeyEdit *m_pHotKeyEdit = nullptr;
    CCustomSlider *m_pSlider = nullptr;
};
