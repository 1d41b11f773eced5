// The modal colour dialog: hue, contrast, saturation and brightness of the selected play window,
// each 0 to 128 (64 is the unchanged picture). Every slider movement is announced at once; a reset
// puts all four back to 64. The dialog keeps no values of its own beyond its sliders.
//
// Used by the main window (only while the selected window plays or is paused):
//     ColorAdjustDlg dlg(this);
//     dlg.Init();
//     dlg.resize(410, 260);
//     connect(&dlg, &ColorAdjustDlg::Sig_AdjustColor, this, &CLumivueDlg::On_AdjustSelWndColor);
//     dlg.SetColorValue(m_nBrightness, m_nContrast, m_nSaturation, m_nHue);   // emits for each change
//     dlg.exec();             // ended by the close button or Escape; the result carries nothing
#pragma once

#include "ui/CustomDialog.h"

class QGridLayout;
class QSlider;
class QSpacerItem;
class TextLabel;

class ColorAdjustDlg : public CustomDialog
{
    Q_OBJECT
    friend class tst_ColorAdjustDlg;

public:
    explicit ColorAdjustDlg(QWidget *parent = nullptr);

    bool Init();
    bool InitStyle() override;
    bool InitConnect() override;
    bool InitDlgText();

    // Sets the sliders in the order brightness, contrast, saturation, hue (values outside 0..128
    // stop at the nearer end); each slider that moves announces itself. Always true.
    bool SetColorValue(int nBrightness, int nContrast, int nSaturation, int nHue);

signals:
    void Sig_AdjustColor(int nBrightness, int nContrast, int nSaturation, int nHue);

public slots:
    bool On_ChangeBrightness(int nValue);
    bool On_ChangeHue(int nValue);
    bool On_ChangeConstract(int nValue);
    bool On_ChangeSaturation(int nValue);
    bool On_Reset();

private:
    bool InitClientUI(QWidget *pParent);
    bool SlidersReady() const;
    void UpdateValueLabels();

    QGridLayout *m_pGridLayout = nullptr;
    TextLabel *m_pLabelHue = nullptr;
    QSlider *m_pSlider_Hue = nullptr;
    TextLabel *m_pLabelHueValue = nullptr;
    TextLabel *m_pLabelContrast = nullptr;
    QSlider *m_pSlider_Contrast = nullptr;
    TextLabel *m_pLabelContrastValue = nullptr;
    TextLabel *m_pLabelSaturation = nullptr;
    QSlider *m_pSlider_Saturation = nullptr;
    TextLabel *m_pLabelSaturationValue = nullptr;
    TextLabel *m_pLabelBrightness = nullptr;
    QSlider *m_pSlider_Brightness = nullptr;
    TextLabel *m_pLabelBrightnessValue = nullptr;
    QSpacerItem *m_pSpacer = nullptr;
    CSkinButton *m_pBtnReset = nullptr;
};
