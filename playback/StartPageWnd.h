// The page over the play area while nothing plays in the one-window layout: a dark background,
// two corner pictures and a centred panel with a large Open File button whose arrow opens a small
// pop-up with Open Folder and Open URL. The grid decides when it shows and relays its signals.
#pragma once

#include <QWidget>

class CSkinButton;
class QLabel;

class StartPageWnd : public QWidget
{
    Q_OBJECT
public:
    explicit StartPageWnd(QWidget *parent = nullptr);

    bool Init();
    bool InitUI();
    void InitText();
    bool UpdatePos();
    bool ShowOpenMenu(bool bShow);
    bool IsOpenMenuShown() const;

signals:
    void Sig_OpenFiles();
    void Sig_OpenFolder();
    void Sig_OpenURL();
    void Sig_MousePressEvent(QMouseEvent *ev);

public slots:
    bool On_ShowOpenMenu();
    bool On_OpenFolder();
    bool On_OpenURL();

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;
    void leaveEvent(QEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;

private:
    QLabel *m_pLabelTopLeft = nullptr;
    QLabel *m_pLabelTopRight = nullptr;
    QWidget *m_pWndMiddle = nullptr;
    CSkinButton *m_pBtnOpenFile = nullptr;
    CSkinButton *m_pBtnOpenMenu = nullptr;
    QWidget *m_pWndPopup = nullptr;
    CSkinButton *m_pBtnOpenFolder = nullptr;
    CSkinButton *m_pBtnOpenURL = nullptr;
};
