// The layout pop-up under the control bar's layout button: four picture buttons for 1, 4, 9 and
// 16 play windows. It only emits the choice; the main window changes the layout and hides it.
// Kept by the main window from its first use until exit; it hides itself when it loses the focus.
#pragma once

#include <QDialog>

class CSkinButton;
class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

class CPlayWndLayoutMenu : public QDialog
{
    Q_OBJECT
public:
    explicit CPlayWndLayoutMenu(QWidget *parent = nullptr);

    bool Init();
    virtual bool InitUI(QWidget *pParent);
    virtual bool InitText();
    virtual bool InitConnect();
    // The button of 1, 4, 9 or 16 windows shows the selected look; another count selects none.
    bool SetCurLayout(int nWndNum);
    CSkinButton *Button(int nWndNum) const;

signals:
    void Sig_ChangePlayWndNum(int nWndNum);

public slots:
    bool On_ChangePlayWndNum(QAbstractButton *pBtn);

protected:
    void focusOutEvent(QFocusEvent *pEvent) override;

private:
    QButtonGroup *m_pButtonGroup = nullptr;
    QHBoxLayout *m_pLayout = nullptr;
    CSkinButton *m_pBtn1 = nullptr;
    CSkinButton *m_pBtn4 = nullptr;
    CSkinButton *m_pBtn9 = nullptr;
    CSkinButton *m_pBtn16 = nullptr;
};
