/*
 * Builds a small information box inside the CustomDialog frame and fills in its texts. Init works
 * in a fixed order: the frame comes first, then the labels in its client container, and only then
 * their styles, connections and texts, which need the labels to exist. InitClientUI can stop half
 * way when an allocation fails, so the later steps test each label for null, and the box shows
 * whatever was built.
 */
#include "dialogs/AboutDlg.h"

#include "engine/playback/include/Kestra.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

const QColor kClrInfoText(152, 158, 160);
constexpr int kInfoTextPx = 12;
constexpr int kIconSize = 64;

// Shared by Init and InitDlgText, so both put the same line into the label.
QString CompanyText()
{
    return LangText("IDS_MainWnd_CompanyInfo",
                    QStringLiteral("Copyright (C) The Lumivue developers. All rights reserved."));
}

} // namespace

AboutDlg::AboutDlg(QWidget *parent)
    : CustomDialog(parent)
{
}

bool AboutDlg::Init()
{
    CustomDialog::InitUI(this);
    InitClientUI(m_pClientContainer);
    InitStyle();
    InitConnect();   // the frame's own: OK and the close button end the box
    CustomDialog::InitText(this);
    InitDlgText();

    // __DATE__ is the day this source file was compiled, so rebuilding other files alone leaves
    // the date as it was. A build on "Jun  3 2014" ends in "Build20140603".
    if (m_pLabelPlayerVision)
        m_pLabelPlayerVision->setText(QStringLiteral("Lumivue, V7.0.0 Build") + FormatBuildDate(QStringLiteral(__DATE__)));
    if (m_pLabelVistrelVision)
        m_pLabelVistrelVision->setText(LibraryVersionText(Kestra_GetSdkVersion()));
    if (m_pLabelCompanyVision) {
        m_pLabelCompanyVision->setText(CompanyText());
        m_pLabelCompanyVision->setWordWrap(true);
    }
    // The picture is forced to the label's fixed 64 by 64 pixels, whatever its own proportions.
    if (m_pLabelPlayerIcon)
        m_pLabelPlayerIcon->setPixmap(QPixmap(QStringLiteral(":/Resources/Lumivue.png"))
                                          .scaled(kIconSize, kIconSize, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return true;
}

bool AboutDlg::InitClientUI(QWidget *pParent)
{
    if (!pParent)
        return false;
    if (!(m_pClientLayout = SafeNew<QHBoxLayout>(pParent)))
        return false;
    m_pClientLayout->setObjectName(QStringLiteral("horizontalLayout"));
    if (!(m_pLabelPlayerIcon = SafeNew<QLabel>(pParent)))
        return false;
    m_pLabelPlayerIcon->setObjectName(QStringLiteral("m_pLabelPlayerIcon"));
    m_pLabelPlayerIcon->setFixedSize(kIconSize, kIconSize);
    m_pClientLayout->addWidget(m_pLabelPlayerIcon);

    if (!(m_pInfoContainer = SafeNew<QWidget>(pParent)))
        return false;
    m_pInfoContainer->setObjectName(QStringLiteral("m_pInfoContainer"));
    m_pClientLayout->addWidget(m_pInfoContainer);
    if (!(m_pInfoLayout = SafeNew<QVBoxLayout>(m_pInfoContainer)))
        return false;
    m_pInfoLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Addresses of the members, so that the loop can store each new label in its field. The order
    // here is the order of the lines from top to bottom.
    TextLabel **appLines[] = {&m_pLabelPlayerVision, &m_pLabelVistrelVision, &m_pLabelCompanyVision};
    for (TextLabel **ppLine : appLines) {
        if (!(*ppLine = SafeNew<TextLabel>(m_pInfoContainer)))
            return false;
        m_pInfoLayout->addWidget(*ppLine);
    }
    return true;
}

bool AboutDlg::InitStyle()
{
    CustomDialog::InitStyle();
    // The casts give the braced list a single element type. Hiding comes after the base style, so
    // the base call cannot undo it.
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pBtnMinimize), static_cast<QWidget *>(m_pBtnMaximize),
                             static_cast<QWidget *>(m_pBtnCancel), static_cast<QWidget *>(m_pBtnApply)})
        if (pHidden)
            pHidden->setVisible(false);
    for (TextLabel *pLine : {m_pLabelPlayerVision, m_pLabelVistrelVision, m_pLabelCompanyVision})
        if (pLine)
            pLine->SetTextStyle(kClrInfoText, kInfoTextPx, false);
    return true;
}

bool AboutDlg::InitDlgText()
{
    // Init has already set the frame's texts; repeating it lets this public method renew the
    // translated texts when called alone.
    CustomDialog::InitText(this);
    if (m_pLabelTitle)
        m_pLabelTitle->setText(LangText("IDS_Global_About", QStringLiteral("About")));
    if (m_pLabelCompanyVision)
        m_pLabelCompanyVision->setText(CompanyText());
    return true;
}

QString AboutDlg::FormatBuildDate(const QString &strDate)
{
    // The compiler writes English month names whatever the locale, so they are compared literally
    // and not through QLocale.
    static const char *const kaszMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A day below 10 is padded with a space, which leaves an empty second part.
    const QStringList lstParts = strDate.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    // "Jun 23 2014" splits into three parts, "Jun  3 2014" into four: "Jun", an empty one, "3" and
    // "2014".
    if (lstParts.size() != 3 && lstParts.size() != 4)
        return QString();
    // A name that matches no month stays in the result as it is.
    QString strMonth = lstParts.first();
    for (int i = 0; i < 12; ++i) {
        if (strMonth == QLatin1String(kaszMonths[i])) {
            strMonth = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
            break;
        }
    }
    // Counting from the end finds the day in both forms, at index 1 of three parts or index 2 of
    // four.
    QString strDay = lstParts.at(lstParts.size() - 2);
    if (strDay.size() == 1)
        strDay.prepend(QLatin1Char('0'));
    return lstParts.last() + strMonth + strDay;
}

QString AboutDlg::LibraryVersionText(unsigned int nVersion)
{
    // Each byte is masked after its shift: 0x07010203 gives 7, 1, 2 and 3.
    return QString::asprintf("Vistrel.dll, V%d.%d.%d.%d", int((nVersion >> 24) & 0xFF), int((nVersion >> 16) & 0xFF),
                             int((nVersion >> 8) & 0xFF), int(nVersion & 0xFF));
}
