/*
 * Builds a frameless dialog frame with title bar, client area and button bar, and handles its
 * clicks and dragging. InitUI creates the widgets and records them in members; InitStyle,
 * InitConnect and InitText then work on those members and skip the null ones, so they must run
 * after it. Clicks reach the On_ handlers, which minimise, toggle maximised, close or end the
 * dialog with a result. The window has no system title bar, so the three mouse handlers move it
 * themselves, sharing a drag flag and offset.
 */
#include "ui/CustomDialog.h"

#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
const QColor kClrOkText(255, 255, 255);
const QColor kClrBarText(193, 196, 201);
}

// Builds nothing: the Init methods are virtual, and called from here they would not reach a
// derived class's overrides.
CustomDialog::CustomDialog(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint)
{
}

// Widgets and layouts get pThis or one of its containers as parent, and the spacers belong to
// their layout once added, so Qt deletes them all with the dialog.
bool CustomDialog::InitUI(QWidget *pThis)
{
    // Each member is made in the order it is stacked; a failure leaves it and the later ones empty.
    if (!(m_pVerticalLayout = SafeNew<QVBoxLayout>(pThis)))
        return false;
    m_pVerticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_pVerticalLayout->setSpacing(0);
    // The one-pixel margin keeps the children off the dialog's edge, where InitStyle draws a 1 px
    // border; without it they would cover the border.
    m_pVerticalLayout->setContentsMargins(1, 1, 1, 1);

    if (!(m_pTitleBarContainer = SafeNew<QWidget>(pThis)))
        return false;
    // The style sheet rule in InitStyle selects the bar by this object name. Changing one without
    // the other loses the background; the same holds for the title label and the other two
    // containers.
    m_pTitleBarContainer->setObjectName(QStringLiteral("m_pTitleBarContainer"));
    m_pTitleBarContainer->setFixedHeight(30);
    if (!(m_pTitleBarLayout = SafeNew<QHBoxLayout>(m_pTitleBarContainer)))
        return false;
    m_pTitleBarLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pTitleBarLayout->setSpacing(6);
    m_pTitleBarLayout->setContentsMargins(15, 0, 5, 0);
    if (!(m_pLabelTitle = SafeNew<QLabel>(m_pTitleBarContainer)))
        return false;
    m_pLabelTitle->setObjectName(QStringLiteral("m_pLabelTitle"));
    m_pTitleBarLayout->addWidget(m_pLabelTitle);
    // The expanding spacer takes the spare width, which keeps the title at the left and pushes the
    // buttons to the right edge.
    if (!(m_pTitleSpacer = SafeNew<QSpacerItem>(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum)))
        return false;
    m_pTitleBarLayout->addItem(m_pTitleSpacer);
    // Addresses of the members, so that the loop can fill them. The array order is the order on
    // screen, left to right, and the names below must stay in step with it.
    CSkinButton **appTitleBtns[] = {&m_pBtnMinimize, &m_pBtnMaximize, &m_pBtnExit};
    const char *aszTitleBtnNames[] = {"m_pBtnMinimize", "m_pBtnMaximize", "m_pBtnExit"};
    for (int i = 0; i < 3; ++i) {
        if (!(*appTitleBtns[i] = SafeNew<CSkinButton>(m_pTitleBarContainer)))
            return false;
        (*appTitleBtns[i])->setObjectName(QLatin1String(aszTitleBtnNames[i]));
        (*appTitleBtns[i])->setFocusPolicy(Qt::NoFocus);
        m_pTitleBarLayout->addWidget(*appTitleBtns[i]);
    }
    m_pVerticalLayout->addWidget(m_pTitleBarContainer);

    if (!(m_pLabelSpaceLine_1 = SafeNew<QLabel>(pThis)))
        return false;
    m_pLabelSpaceLine_1->setObjectName(QStringLiteral("m_pLabelSpaceLine_1"));
    m_pLabelSpaceLine_1->setFixedHeight(1);
    m_pVerticalLayout->addWidget(m_pLabelSpaceLine_1);

    if (!(m_pClientContainer = SafeNew<QWidget>(pThis)))
        return false;
    m_pClientContainer->setObjectName(QStringLiteral("m_pClientContainer"));
    // Only the client area has a stretch factor, so it takes the height the fixed parts leave. In
    // a dialog 150 high that is 150 - 2 (margins) - 30 - 1 - 1 - 35 = 81.
    m_pVerticalLayout->addWidget(m_pClientContainer, 1);

    if (!(m_pLabelSpaceLine_2 = SafeNew<QLabel>(pThis)))
        return false;
    m_pLabelSpaceLine_2->setObjectName(QStringLiteral("m_pLabelSpaceLine_2"));
    m_pLabelSpaceLine_2->setFixedHeight(1);
    m_pVerticalLayout->addWidget(m_pLabelSpaceLine_2);

    if (!(m_pModalBtnsContainer = SafeNew<QWidget>(pThis)))
        return false;
    m_pModalBtnsContainer->setObjectName(QStringLiteral("m_pModalBtnsContainer"));
    m_pModalBtnsContainer->setFixedHeight(35);
    if (!(m_pModalBtnsLayout = SafeNew<QHBoxLayout>(m_pModalBtnsContainer)))
        return false;
    m_pModalBtnsLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_pModalBtnsLayout->setSpacing(6);
    m_pModalBtnsLayout->setContentsMargins(0, 0, 5, 0);
    if (!(m_pModalBtnsSpacer = SafeNew<QSpacerItem>(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum)))
        return false;
    // Added before the buttons, so the spare width lies to their left and they sit at the right
    // end of the bar.
    m_pModalBtnsLayout->addItem(m_pModalBtnsSpacer);
    CSkinButton **appBarBtns[] = {&m_pBtnOK, &m_pBtnCancel, &m_pBtnApply};
    const char *aszBarBtnNames[] = {"m_pBtnOK", "m_pBtnCancel", "m_pBtnApply"};
    for (int i = 0; i < 3; ++i) {
        if (!(*appBarBtns[i] = SafeNew<CSkinButton>(m_pModalBtnsContainer)))
            return false;
        (*appBarBtns[i])->setObjectName(QLatin1String(aszBarBtnNames[i]));
        (*appBarBtns[i])->setFocusPolicy(Qt::NoFocus);
        m_pModalBtnsLayout->addWidget(*appBarBtns[i]);
    }
    m_pVerticalLayout->addWidget(m_pModalBtnsContainer);
    return true;
}

// Looks each text up afresh and only replaces what is set, so it can run again after a language
// switch, as NonModalMessageBox::Retranslate does.
bool CustomDialog::InitText(QWidget *pThis)
{
    Q_UNUSED(pThis);
    if (m_pBtnMinimize)
        m_pBtnMinimize->SetToolTip(LangText("IDS_MainWnd_Minimize", QStringLiteral("Minimize")));
    if (m_pBtnMaximize)
        m_pBtnMaximize->SetToolTip(isMaximized() ? LangText("IDS_MainWnd_RestoreWindow", QStringLiteral("Restore window"))
                                                 : LangText("IDS_MainWnd_Maximize", QStringLiteral("Maximize")));
    if (m_pBtnExit)
        m_pBtnExit->SetToolTip(LangText("IDS_Global_Exit", QStringLiteral("Exit")));

    // One font serves the three bar buttons. Each gets the same colour for all four states, so
    // only the picture changes on hover or press.
    QFont fontBar(QStringLiteral("微软雅黑"));
    fontBar.setPointSize(10);
    if (m_pBtnOK)
        m_pBtnOK->SetText(LangText("IDS_Global_OK", QStringLiteral("OK")), fontBar, kClrOkText, kClrOkText, kClrOkText,
                          kClrOkText);
    if (m_pBtnCancel)
        m_pBtnCancel->SetText(LangText("IDS_Global_Cancel", QStringLiteral("Cancel")), fontBar, kClrBarText,
                              kClrBarText, kClrBarText, kClrBarText);
    if (m_pBtnApply)
        m_pBtnApply->SetText(LangText("IDS_Global_Apply", QStringLiteral("Apply")), fontBar, kClrBarText, kClrBarText,
                             kClrBarText, kClrBarText);
    return true;
}

// Run it once per dialog: a second call would connect every signal again, and one click would then
// run its handler twice.
bool CustomDialog::InitConnect()
{
    if (m_pBtnMinimize)
        connect(m_pBtnMinimize, &QPushButton::clicked, this, &CustomDialog::On_ShowMinimized);
    if (m_pBtnMaximize)
        connect(m_pBtnMaximize, &QPushButton::clicked, this, &CustomDialog::On_ShowMaximized);
    // The handlers are virtual: a dialog's override runs through these same connections.
    if (m_pBtnExit)
        connect(m_pBtnExit, &QPushButton::clicked, this, &CustomDialog::On_Exit);
    if (m_pBtnOK)
        connect(m_pBtnOK, &QPushButton::clicked, this, &CustomDialog::On_OK);
    if (m_pBtnCancel)
        connect(m_pBtnCancel, &QPushButton::clicked, this, &CustomDialog::On_Cancel);
    if (m_pBtnApply)
        connect(m_pBtnApply, &QPushButton::clicked, this, &CustomDialog::On_Apply);
    return true;
}

bool CustomDialog::InitStyle()
{
    setObjectName(QStringLiteral("CustomDialog"));
    // The rule names the dialog by the object name set just above, so the border applies to it
    // alone and does not spread to the child widgets.
    setStyleSheet(QStringLiteral("#CustomDialog{\n     border: 1px solid rgb(0,0,0);\n}"));
    if (m_pTitleBarContainer)
        m_pTitleBarContainer->setStyleSheet(QStringLiteral("#m_pTitleBarContainer{\nbackground-color: rgb(0, 28, 39);\n}"));
    if (m_pLabelTitle)
        m_pLabelTitle->setStyleSheet(QStringLiteral(
            "#m_pLabelTitle{\n   font: bold normal large \"微软雅黑\"; \n\tfont-size: 14px;   \n\tcolor: rgb(206,207,208);   \n}"));
    // The title bar strips are loaded as three rows, without a disabled one (bNoDisabled is true);
    // the OK, Cancel and Apply strips below as four.
    if (m_pBtnMinimize)
        m_pBtnMinimize->SetImage(QStringLiteral(":/Resources/top_minimize.png"), true, false);
    if (m_pBtnMaximize)
        m_pBtnMaximize->SetImage(QStringLiteral(":/Resources/top_max.png"), true, false);
    if (m_pBtnExit)
        m_pBtnExit->SetImage(QStringLiteral(":/Resources/top_close.png"), true, false);
    for (QLabel *pLine : {m_pLabelSpaceLine_1, m_pLabelSpaceLine_2})
        if (pLine)
            pLine->setStyleSheet(QStringLiteral("background-color: rgb(26, 51, 61);"));
    if (m_pClientContainer)
        m_pClientContainer->setStyleSheet(QStringLiteral("#m_pClientContainer{\nbackground-color: rgb(0, 28, 39);\n}"));
    if (m_pModalBtnsContainer)
        m_pModalBtnsContainer->setStyleSheet(
            QStringLiteral("#m_pModalBtnsContainer{\nbackground-color: rgb(0, 28, 39);\n}"));
    if (m_pBtnOK)
        m_pBtnOK->SetImage(QStringLiteral(":/Resources/btns_1.png"), false, false);
    if (m_pBtnCancel)
        m_pBtnCancel->SetImage(QStringLiteral(":/Resources/btns_2.png"), false, false);
    if (m_pBtnApply)
        m_pBtnApply->SetImage(QStringLiteral(":/Resources/btns_2.png"), false, false);
    return true;
}

bool CustomDialog::On_ShowMinimized()
{
    showMinimized();
    return true;
}

bool CustomDialog::On_ShowMaximized()
{
    // The picture shows what the next click will do: top_restore while maximised, top_max
    // otherwise. The two paths differ, so SetImage does not take its same-path shortcut.
    if (isMaximized()) {
        showNormal();
        if (m_pBtnMaximize)
            m_pBtnMaximize->SetImage(QStringLiteral(":/Resources/top_max.png"), true, false);
    } else {
        showMaximized();
        if (m_pBtnMaximize)
            m_pBtnMaximize->SetImage(QStringLiteral(":/Resources/top_restore.png"), true, false);
    }
    return true;
}

bool CustomDialog::On_Exit()
{
    // Closing a dialog in a modal loop rejects it: exec returns 0, as for Cancel.
    close();
    return true;
}

bool CustomDialog::On_OK()
{
    // Hides the dialog and makes exec return 1, the value CustomMessageBox::ShowMessage tests for;
    // Cancel gives 0.
    done(1);
    return true;
}

bool CustomDialog::On_Cancel()
{
    done(0);
    return true;
}

// Does nothing here and leaves the dialog open; a dialog with settings to apply overrides it.
bool CustomDialog::On_Apply()
{
    return true;
}

void CustomDialog::mousePressEvent(QMouseEvent *pEvent)
{
    if (pEvent->button() == Qt::LeftButton && !m_bDragging && m_pTitleBarContainer) {
        // Compared in global coordinates, since the bar is a child with its own origin. A press on
        // the title label is passed up to the dialog, while a button keeps its own left press, so
        // clicking a button starts no drag.
        const QRect rectTitle(m_pTitleBarContainer->mapToGlobal(QPoint(0, 0)), m_pTitleBarContainer->size());
        const QPoint ptGlobal = pEvent->globalPosition().toPoint();
        if (rectTitle.contains(ptGlobal)) {
            // The offset from the window's corner to the mouse stays constant during the drag.
            // Pressed at (130, 210) with the corner at (100, 200) it is (30, 10); a move to (180,
            // 260) then puts the corner at (150, 250).
            const QPoint ptOffset = ptGlobal - normalGeometry().topLeft();
            m_nDragOffsetX = ptOffset.x();
            m_nDragOffsetY = ptOffset.y();
            m_bDragging = true;
        }
    }
    QDialog::mousePressEvent(pEvent);
}

void CustomDialog::mouseMoveEvent(QMouseEvent *pEvent)
{
    // The button state is checked as well as the flag, so a move without the left button held
    // leaves the window where it is.
    if (m_bDragging && (pEvent->buttons() & Qt::LeftButton))
        move(pEvent->globalPosition().toPoint() - QPoint(m_nDragOffsetX, m_nDragOffsetY));
    QDialog::mouseMoveEvent(pEvent);
}

void CustomDialog::mouseReleaseEvent(QMouseEvent *pEvent)
{
    // Releasing any button ends the drag. The check that follows runs on every release that
    // reaches the dialog: a top of -12 becomes 1, and x is kept.
    m_bDragging = false;
    // A title bar dragged above the screen could never be grabbed again.
    if (normalGeometry().top() < 0)
        move(x(), 1);
    QDialog::mouseReleaseEvent(pEvent);
}
