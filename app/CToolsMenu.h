// The tools pop-up under the control bar's tools button: "Convert" and "Merge". It only emits
// which tool to open (without the selected window's file); the main window opens it. Kept by the
// main window from its first use until exit; it hides itself when it loses the focus.
#pragma once

#include <QDialog>

class CSkinButton;
class QHBoxLayout;

class CToolsMenu : public QDialog
{
    Q_OBJECT
public:
    explicit CToolsMenu(QWidget *parent = nullptr);

    bool Init();
    virtual bool InitUI(QWidget *pParent);
    virtual bool InitText();
    virtual bool InitConnect();
    CSkinButton *ConvertButton() const { return m_pBtnConvert; }
    CSkinButton *MergeButton() const { return m_pBtnMerge; }

signals:
    void Sig_ShowFileConvertDlg(bool bAddCurWndPlayFile);
    void Sig_ShowFileMergeDlg(bool bAddCurWndPlayFile);

public slots:
    bool On_ShowFileConvertDlg();
    bool On_ShowFileMergeDlg();

protected:
    void focusOutEvent(QFocusEvent *pEvent) override;

private:
    QHBoxLayout *m_pLayout = nullptr;
    CSkinButton *m_pBtnConvert = nullptr;
    CSkinButton *m_pBtnMerge = nullptr;
};
