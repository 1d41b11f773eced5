// The frameless, skinned dialog base: a title bar (title, minimise, maximise, close), a client
// container that each dialog fills, and an OK / Cancel / Apply bar. Moved by dragging the title bar.
//
// Every dialog builds itself in one order: InitUI(this), its own InitClientUI(m_pClientContainer),
// InitStyle(), InitConnect(), InitText(this), its own InitDlgText(), then its size. Overrides of
// InitStyle and InitConnect call the base first.
#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class CSkinButton;

class CustomDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CustomDialog(QWidget *parent = nullptr);

    virtual bool InitUI(QWidget *pThis);
    virtual bool InitText(QWidget *pThis);
    virtual bool InitConnect();
    virtual bool InitStyle();

public slots:
    bool On_ShowMinimized();
    bool On_ShowMaximized();
    virtual bool On_Exit();
    virtual bool On_OK();
    virtual bool On_Cancel();
    virtual bool On_Apply();

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseMoveEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;

    QVBoxLayout *m_pVerticalLayout = nullptr;
    QWidget *m_pTitleBarContainer = nullptr;
    QHBoxLayout *m_pTitleBarLayout = nullptr;
    QLabel *m_pLabelTitle = nullptr;
    QSpacerItem *m_pTitleSpacer = nullptr;
    CSkinButton *m_pBtnMinimize = nullptr;
    CSkinButton *m_pBtnMaximize = nullptr;
    CSkinButton *m_pBtnExit = nullptr;
    QLabel *m_pLabelSpaceLine_1 = nullptr;
    QWidget *m_pClientContainer = nullptr;
    QLabel *m_pLabelSpaceLine_2 = nullptr;
    QWidget *m_pModalBtnsContainer = nullptr;
    QHBoxLayout *m_pModalBtnsLayout = nullptr;
    QSpacerItem *m_pModalBtnsSpacer = nullptr;
    CSkinButton *m_pBtnOK = nullptr;
    CSkinButton *m_pBtnCancel = nullptr;
    CSkinButton *m_pBtnApply = nullptr;
    int m_nDragOffsetX = 0;
    int m_nDragOffsetY = 0;
    bool m_bDragging = false;
};
