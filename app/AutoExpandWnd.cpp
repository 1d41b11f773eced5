/*
 * Builds and updates a fixed-size strip with a background picture, a thumbnail and two texts
 * naming a window count. Init lays out the widgets once and then writes the texts; from then on
 * SetExpandInfo swaps the pictures for a new count or hover state and runs InitText again. The
 * stored count links the two, since InitText picks the second text from it. The widgets sit on the
 * background label, not directly on the dialog.
 */
#include "app/AutoExpandWnd.h"

#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>

// Transparent for input: a drag over the hint must still reach the main window below (on X11 the
// drop target is the window under the cursor that takes input), and showing it must not take the
// focus from the window the user drags onto.
AutoExpandWnd::AutoExpandWnd(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
}

AutoExpandWnd::~AutoExpandWnd()
{
    // The widgets leave the layout before it is deleted, so it holds just the spacer by then and
    // deletes that with itself. The outer layout and the background label are not deleted here: as
    // children of the dialog they go in its base destructor, after this body has run.
    if (m_pInnerLayout) {
        for (QWidget *pWidget : {static_cast<QWidget *>(m_pLabelThumb), static_cast<QWidget *>(m_pLabelTextInfo1),
                                 static_cast<QWidget *>(m_pLabelTextInfo2)})
            if (pWidget)
                m_pInnerLayout->removeWidget(pWidget);
    }
    SafeDelete(m_pInnerLayout);
    SafeDelete(m_pLabelThumb);
    SafeDelete(m_pLabelTextInfo1);
    SafeDelete(m_pLabelTextInfo2);
}

bool AutoExpandWnd::Init()
{
    InitUI();
    InitText();
    setObjectName(QStringLiteral("m_pAutoExpandWnd"));
    return true;
}

bool AutoExpandWnd::InitUI()
{
    // The outer layout marks the strip as built. A second pass would create duplicate labels, and
    // a QWidget takes only one layout.
    if (m_pOuterLayout)
        return true;
    setMinimumSize(kWidth, kHeight);
    setMaximumSize(kWidth, kHeight);
    m_pOuterLayout = SafeNew<QHBoxLayout>(this);
    m_pLabelBkg = SafeNew<QLabel>(this);
    if (!m_pOuterLayout || !m_pLabelBkg)
        return false;
    m_pOuterLayout->setContentsMargins(0, 0, 0, 0);
    m_pOuterLayout->addWidget(m_pLabelBkg);
    m_pLabelBkg->setPixmap(QPixmap(QStringLiteral(":/Resources/tuozhaipingmu_bg_n.png")));
    m_pInnerLayout = SafeNew<QHBoxLayout>(m_pLabelBkg);
    m_pLabelThumb = SafeNew<QLabel>(m_pLabelBkg);
    m_pLabelTextInfo1 = SafeNew<TextLabel>(m_pLabelBkg);
    m_pLabelTextInfo2 = SafeNew<TextLabel>(m_pLabelBkg);
    auto *pSpacer = SafeNew<QSpacerItem>(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    if (!m_pInnerLayout || !m_pLabelThumb || !m_pLabelTextInfo1 || !m_pLabelTextInfo2 || !pSpacer)
        return false;
    m_pInnerLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pInnerLayout->setSpacing(10);
    const QMargins margins = m_pInnerLayout->contentsMargins();
    // Of the 494 pixels of width, the side margins 90 and 30 leave 374. The thumbnail's 33, the
    // second text's 80 and two gaps of 10 leave 241 for the first text and the spacer.
    m_pInnerLayout->setContentsMargins(90, margins.top(), 30, margins.bottom());
    m_pLabelThumb->setObjectName(QStringLiteral("m_pLabelThumb"));
    m_pLabelThumb->setFixedSize(33, 33);
    m_pLabelTextInfo1->setObjectName(QStringLiteral("m_pLabelTextInfo1"));
    m_pLabelTextInfo2->setObjectName(QStringLiteral("m_pLabelTextInfo2"));
    m_pLabelTextInfo2->setFixedWidth(80);
    m_pInnerLayout->addWidget(m_pLabelThumb);
    m_pInnerLayout->addWidget(m_pLabelTextInfo1);
    m_pInnerLayout->addWidget(m_pLabelTextInfo2);
    m_pInnerLayout->addItem(pSpacer);
    return true;
}

bool AutoExpandWnd::InitText()
{
    // Called before the labels exist, this counts as success; the stored count is used when Init
    // runs later.
    if (!m_pLabelTextInfo1 || !m_pLabelTextInfo2)
        return true;
    m_pLabelTextInfo1->SetTextStyle(QColor(242, 242, 242), 14, false);
    m_pLabelTextInfo1->setText(LangText("IDS_AutoExpandWnd_Info1", QStringLiteral("Drag the file here, expand to")));
    m_pLabelTextInfo2->SetTextStyle(QColor(237, 209, 24), 16, false);
    switch (m_nWndNum) {
    case 4: m_pLabelTextInfo2->setText(LangText("IDS_PlayWnd_4PlayWnd", QStringLiteral("4-window"))); break;
    case 9: m_pLabelTextInfo2->setText(LangText("IDS_PlayWnd_9PlayWnd", QStringLiteral("9-window"))); break;
    case 16: m_pLabelTextInfo2->setText(LangText("IDS_PlayWnd_16PlayWnd", QStringLiteral("16-window"))); break;
    // The count starts at 0, so the second text stays blank until SetExpandInfo accepts a count.
    default: m_pLabelTextInfo2->clear(); break;
    }
    return true;
}

bool AutoExpandWnd::SetExpandInfo(int nWndNum, bool bIsHoverWnd)
{
    if (nWndNum != 4 && nWndNum != 9 && nWndNum != 16)
        return false;
    if (m_pLabelThumb)
        m_pLabelThumb->setPixmap(QPixmap(QStringLiteral(":/Resources/tuozhaipingmu_bg_icon_%1.png").arg(nWndNum)));
    // Must be stored before InitText runs: with 9 the thumbnail comes from the picture ending in
    // icon_9 and the text becomes "9-window", while a late store would show the previous count's
    // text.
    m_nWndNum = nWndNum;
    m_bHover = bIsHoverWnd;
    if (m_pLabelBkg)
        m_pLabelBkg->setPixmap(QPixmap(bIsHoverWnd ? QStringLiteral(":/Resources/tuozhaipingmu_bg_f.png")
                                                   : QStringLiteral(":/Resources/tuozhaipingmu_bg_n.png")));
    setAttribute(Qt::WA_TranslucentBackground);
    return InitText();
}
