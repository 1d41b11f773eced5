/*
 * Keeps a single message window and shows recent notices in it. ShowMessage gets the instance,
 * refreshes its texts, adds the message and shows the window if it was hidden. AddMsg stores the
 * text and emits Sig_UpdateMsgsView, whose slot copies the list into the labels. The shared
 * s_pInstance is not locked, so calls belong on the GUI thread.
 */
#include "ui/NonModalMessageBox.h"

#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/TextLabel.h"

#include <QApplication>

NonModalMessageBox *NonModalMessageBox::s_pInstance = nullptr;

NonModalMessageBox::NonModalMessageBox()
    : MessageBoxBase(nullptr)
{
    // A notice never keeps the program running: closing the main window ends it while one shows.
    setAttribute(Qt::WA_QuitOnClose, false);
    BuildBox();
}

NonModalMessageBox *NonModalMessageBox::GetInstance()
{
    if (!s_pInstance) {
        // When this fails the pointer stays null, and the next call tries again.
        s_pInstance = SafeNew<NonModalMessageBox>();
        // Parentless, so nothing else deletes it; it must go before the application object does.
        if (s_pInstance && qApp)
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { SafeDelete(s_pInstance); });
    }
    return s_pInstance;
}

int NonModalMessageBox::ShowMessage(QWidget *parent, QString strTitle, QString strText)
{
    Q_UNUSED(parent);
    Q_UNUSED(strTitle);
    NonModalMessageBox *pBox = GetInstance();
    if (!pBox)
        return 0;
    Retranslate();
    if (pBox->isVisible()) {
        pBox->AddMsg(std::move(strText));
    } else {
        pBox->m_lstMsgs.clear();
        pBox->AddMsg(std::move(strText));
        pBox->setWindowTitle(QStringLiteral("Lumivue"));
        // Changing the window flags hides a widget, so this comes before show().
        pBox->setWindowFlags(pBox->windowFlags() | Qt::WindowStaysOnTopHint);
        pBox->show();
    }
    return 1;
}

void NonModalMessageBox::Retranslate()
{
    if (!s_pInstance)
        return;
    s_pInstance->CustomDialog::InitText(s_pInstance);
    s_pInstance->InitDlgText();
}

bool NonModalMessageBox::AddMsg(QString strText)
{
    // Trimmed to two so that the append makes three: with A, B, C stored, adding D drops A and
    // leaves B, C, D.
    while (m_lstMsgs.size() > 2)
        m_lstMsgs.removeFirst();
    m_lstMsgs.append(std::move(strText));
    emit Sig_UpdateMsgsView();
    return true;
}

bool NonModalMessageBox::On_UpdateMsgsView()
{
    // Labels beyond the list are blanked, so after a restart with one message the other two lines
    // show no old text.
    for (int i = 0; i < 3; ++i)
        if (m_apLabelMsg[i])
            m_apLabelMsg[i]->setText(i < m_lstMsgs.size() ? m_lstMsgs.at(i) : QString());
    return true;
}

bool NonModalMessageBox::InitClientUI(QWidget *pParent)
{
    return InitMessageLines(pParent, m_apLabelMsg, 3);
}

bool NonModalMessageBox::InitConnect()
{
    CustomDialog::InitConnect();
    connect(this, &NonModalMessageBox::Sig_UpdateMsgsView, this, &NonModalMessageBox::On_UpdateMsgsView);
    return true;
}

bool NonModalMessageBox::InitDlgText()
{
    if (m_pLabelTitle)
        m_pLabelTitle->setText(LangText("IDS_Global_Information", QStringLiteral("Information")));
    return true;
}
