#include "ui/CustomMessageBox.h"

#include "ui/CSkinButton.h"
#include "ui/TextLabel.h"

#include <QLayout>
#include <QVBoxLayout>

CustomMessageBox::CustomMessageBox(QString strTitle, QString strText, QWidget *parent, int nType)
    : MessageBoxBase(parent)
    , m_strTitle(std::move(strTitle))
    , m_strText(std::move(strText))
    , m_nType(nType)
{
    BuildBox();
    // A wrapped text may need more lines than 150 px hold. A label's height for its width is not
    // a minimum its layout hands on to the box, so it is made one: the box then grows to it. The
    // box is hidden, so its layouts are run here to give the label its width.
    if (m_pLabelText && m_pClientLayout && layout()) {
        layout()->activate();
        m_pClientLayout->setGeometry(m_pClientContainer->rect());
        m_pLabelText->ensurePolished();
        const int nWidth = m_pLabelText->contentsRect().width();
        if (nWidth > 0)
            m_pLabelText->setMinimumHeight(m_pLabelText->heightForWidth(nWidth));
        layout()->activate();
    }
}

int CustomMessageBox::ShowMessage(QWidget *parent, QString strTitle, QString strText, int nType)
{
    CustomMessageBox box(std::move(strTitle), std::move(strText), parent, nType);
    return box.exec() == 1 ? 1 : 0;
}

bool CustomMessageBox::InitClientUI(QWidget *pParent)
{
    return InitMessageLines(pParent, &m_pLabelText, 1);
}

bool CustomMessageBox::InitStyle()
{
    MessageBoxBase::InitStyle();
    if (m_nType == MsgBox_OK && m_pBtnCancel)
        m_pBtnCancel->setVisible(false);
    if (m_nType == MsgBox_Cancel && m_pBtnOK)
        m_pBtnOK->setVisible(false);
    return true;
}

bool CustomMessageBox::InitDlgText()
{
    if (m_pLabelTitle)
        m_pLabelTitle->setText(m_strTitle);
    if (m_pLabelText)
        m_pLabelText->setText(m_strText);
    return true;
}
