/*
 * Assembles a message box on top of the CustomDialog frame. BuildBox makes the frame, lets the
 * derived class fill the client area, then applies style, connections and texts; InitMessageLines
 * is the helper that makes the labels.
 */
#include "ui/MessageBoxBase.h"

#include "ui/CSkinButton.h"
#include "ui/TextLabel.h"
#include "common/SafeNew.h"

#include <QVBoxLayout>

MessageBoxBase::MessageBoxBase(QWidget *parent)
    : CustomDialog(parent)
{
}

// Call it from the derived constructor's body: only there do the virtual calls reach that class's
// overrides. The frame comes first because it creates m_pClientContainer.
void MessageBoxBase::BuildBox()
{
    CustomDialog::InitUI(this);
    InitClientUI(m_pClientContainer);
    InitStyle();
    InitConnect();
    CustomDialog::InitText(this);
    InitDlgText();
    resize(300, 150);
}

bool MessageBoxBase::InitMessageLines(QWidget *pParent, TextLabel **apLabels, int nLines)
{
    // pParent is null when the frame could not be built that far.
    if (!pParent || !(m_pClientLayout = SafeNew<QVBoxLayout>(pParent)))
        return false;
    m_pClientLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_pClientLayout->setSpacing(0);
    m_pClientLayout->setContentsMargins(25, 10, 25, 10);
    for (int i = 0; i < nLines; ++i) {
        TextLabel *pLabel = apLabels[i] = SafeNew<TextLabel>(pParent);
        if (!pLabel)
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

bool MessageBoxBase::InitStyle()
{
    // The base style comes first, then the unused buttons are hidden; a hidden widget takes no
    // room in its layout.
    CustomDialog::InitStyle();
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pBtnMinimize), static_cast<QWidget *>(m_pBtnMaximize),
                             static_cast<QWidget *>(m_pBtnApply)})
        if (pHidden)
            pHidden->setVisible(false);
    return true;
}
