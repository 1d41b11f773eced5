// The small modal "Setting" dialog that a conversion start asks for its output folder: the format
// (fixed, "Standard AVI") and a read-only folder chosen with the folder picker.
//
// Interface (the conversion dialog is the only user; it creates it without a parent on its first
// start, keeps it, and deletes it with its own client area):
//   bool Init()                 false: a build step failed
//   int exec()                  1 when Convert was pressed with a folder shown, 0 otherwise
//   QString GetSavePath() const the folder of the last confirmation (native separators); empty
//                               before the first one. The folder is not tested here: the output
//                               is tested per file when it starts.
#pragma once

#include "ui/CustomDialog.h"

class QFormLayout;
class QHBoxLayout;
class QLineEditEx;
class QVBoxLayout;
class StretchSkinButton;
class TextLabel;

class CConvertCfgDlg : public CustomDialog
{
    Q_OBJECT
public:
    explicit CConvertCfgDlg(QWidget *parent = nullptr);
    ~CConvertCfgDlg() override;

    bool Init();
    bool InitClientUI();
    bool InitDlgText();
    void DestroyClientUI();

    QString GetSavePath() const { return m_strSavePath; }

public slots:
    void OnBtnDirSelClicked();
    void OnBtnConvertClicked();
    void OnBtnCancelClicked();

private:
    TextLabel *m_pLabelFormat = nullptr;
    TextLabel *m_pLabelFormatValue = nullptr;
    TextLabel *m_pLabelSavePath = nullptr;
    QLineEditEx *m_pEditSavePath = nullptr;
    StretchSkinButton *m_pBtnBrowse = nullptr;
    CSkinButton *m_pBtnConvert = nullptr;
    // Hides the frame's Cancel of the same name, whose button bar this dialog does not show.
    CSkinButton *m_pBtnCancel = nullptr;
    QHBoxLayout *m_pPathLayout = nullptr;
    QFormLayout *m_pFormLayout = nullptr;
    QHBoxLayout *m_pBtnLayout = nullptr;
    QVBoxLayout *m_pMainLayout = nullptr;
    QString m_strSavePath;
};
