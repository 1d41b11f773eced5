#include "ui/NonModalMessageBox.h"

#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/TextLabel.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

NonModalMessageBox *NonModalMessageBox::s_pInstance = nullptr;

NonModalMessageBox::NonModalMessageBox()
    : CustomDialog(nullptr)
{
    // A notice never keeps the program running: closing the main window ends it while one shows.
    setAttribute(Qt::WA_QuitOnClose, false);
    CustomDialog::InitUI(this);
    InitClientUI(m_pClientContainer);
    InitStyle();
    InitConnect();
    CustomDialog::InitText(this);
    InitDlgText();
    resize(300, 150);
}

NonModalMessageBox *NonModalMessageBox::GetInstance()
{
    if (!s_pInstance) {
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
    while (m_lstMsgs.size() > 2)
        m_lstMsgs.removeFirst();
    m_lstMsgs.append(std::move(strText));
    emit Sig_UpdateMsgsView();
    return true;
}

bool NonModalMessageBox::On_UpdateMsgsView()
{
    for (int i = 0; i < 3; ++i)
        if (m_apLabelMsg[i])
            m_apLabelMsg[i]->setText(i < m_lstMsgs.size() ? m_lstMsgs.at(i) : QString());
    return true;
}

bool NonModalMessageBox::InitClientUI(QWidget *pParent)
{
    if (!pParent || !(m_pClientLayout = SafeNew<QVBoxLayout>(pParent)))
        return false;
    m_pClientLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_pClientLayout->setSpacing(0);
    m_pClientLayout->setContentsMargins(25, 10, 25, 10);
    for (TextLabel *&pLabel : m_apLabelMsg) {
        if (!(pLabel = SafeNew<TextLabel>(pParent)))
            return false;
        pLabel->setWordWrap(true);
        pLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Messages carry file names and library texts: never interpret them as markup.
        pLabel->setTextFormat(Qt::PlainText);
        pLabel->SetTextStyle(QColor(152, 158, 160), 13, false);
        m_pClientLayout->addWidget(pLabel);
    }
    return true;
}

bool NonModalMessageBox::InitStyle()
{
    CustomDialog::InitStyle();
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pBtnMinimize), static_cast<QWidget *>(m_pBtnMaximize),
                             static_cast<QWidget *>(m_pBtnApply)})
        if (pHidden)
            pHidden->setVisible(false);
    return true;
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
