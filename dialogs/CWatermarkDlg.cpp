#include "dialogs/CWatermarkDlg.h"

#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/TextLabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QTimer>

namespace {

const QColor kClrLabel(152, 158, 160);
constexpr int kLabelPixelSize = 12;

// The name column's words are the recorders' own field names, shown untranslated.
const char *const kaszRowNames[CWatermarkDlg::kRowCount] = {"MAC", "DeviceSN", "Chan", "GTime", "DeviceInfo",
                                                            "DeviceType"};
enum Row { RowMac, RowSerial, RowChannel, RowTime, RowDeviceInfo, RowDeviceType };

} // namespace

CWatermarkDlg::CWatermarkDlg(QWidget *parent)
    : CustomDialog(parent)
{
}

bool CWatermarkDlg::Init()
{
    if (!CustomDialog::InitUI(this))
        return false;
    if (!InitClientUI(m_pClientContainer))
        return false;
    InitStyle();
    InitConnect();
    InitDlgText();

    if (!m_pRefreshTimer && !(m_pRefreshTimer = SafeNew<QTimer>(this)))
        return false;
    // The timer runs for the view's whole life; ticks while the view is hidden do nothing.
    if (!connect(m_pRefreshTimer, &QTimer::timeout, this, &CWatermarkDlg::On_WatermarkTimer, Qt::UniqueConnection))
        return false;
    m_pRefreshTimer->start(kRefreshMs);
    return true;
}

bool CWatermarkDlg::InitClientUI(QWidget *pParent)
{
    if (!pParent || !(m_pGridLayout = SafeNew<QGridLayout>(pParent)))
        return false;
    m_pGridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_pGridLayout->setContentsMargins(30, 25, 30, 25);
    // The labels carry the object name their text style needs ("TextLabel"); the grid places them.
    for (int i = 0; i < kRowCount; ++i) {
        if (!(m_apLabelName[i] = SafeNew<TextLabel>(pParent)) || !(m_apLabelValue[i] = SafeNew<TextLabel>(pParent)))
            return false;
        // Everything here comes from the recording: never read it as markup.
        m_apLabelName[i]->setTextFormat(Qt::PlainText);
        m_apLabelValue[i]->setTextFormat(Qt::PlainText);
        m_pGridLayout->addWidget(m_apLabelName[i], i, 0);
        m_pGridLayout->addWidget(m_apLabelValue[i], i, 1);
    }
    // The first name label fixes the width of the name column.
    m_apLabelName[0]->setMinimumWidth(120);
    m_apLabelName[0]->setMaximumWidth(120);
    m_apLabelName[0]->setLineWidth(1);
    return true;
}

bool CWatermarkDlg::InitStyle()
{
    CustomDialog::InitStyle();
    // Only the title bar with its close button and the client area remain.
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pBtnMinimize), static_cast<QWidget *>(m_pBtnMaximize),
                             static_cast<QWidget *>(m_pLabelSpaceLine_2), m_pModalBtnsContainer})
        if (pHidden)
            pHidden->setVisible(false);
    return true;
}

bool CWatermarkDlg::InitConnect()
{
    return CustomDialog::InitConnect();
}

bool CWatermarkDlg::InitDlgText()
{
    CustomDialog::InitText(this);
    if (m_pLabelTitle)
        m_pLabelTitle->setText(LangText("IDS_Global_Watermark", QStringLiteral("Watermark")));
    for (int i = 0; i < kRowCount; ++i) {
        if (m_apLabelName[i]) {
            m_apLabelName[i]->setText(QLatin1String(kaszRowNames[i]));
            m_apLabelName[i]->SetTextStyle(kClrLabel, kLabelPixelSize, false);
        }
        if (m_apLabelValue[i])
            m_apLabelValue[i]->SetTextStyle(kClrLabel, kLabelPixelSize, false);
    }
    return true;
}

QString CWatermarkDlg::PackedTimeText(uint32_t dwPackedTime)
{
    const unsigned nYear = 2000 + ((dwPackedTime >> 26) & 0x3F);
    const unsigned nMonth = (dwPackedTime >> 22) & 0x0F;
    const unsigned nDay = (dwPackedTime >> 17) & 0x1F;
    const unsigned nHour = (dwPackedTime >> 12) & 0x1F;
    const unsigned nMinute = (dwPackedTime >> 6) & 0x3F;
    const unsigned nSecond = dwPackedTime & 0x3F;
    return QString::asprintf("%04u-%02u-%02u %02u:%02u:%02u", nYear, nMonth, nDay, nHour, nMinute, nSecond);
}

bool CWatermarkDlg::SetWatermarkInfo(const WATERMARK_INFO *pInfo)
{
    if (!pInfo)
        return false;
    QString astrValue[kRowCount];
    // A packed time of 0 means the picture carries no watermark: nothing of the record is shown.
    if (pInfo->dwPackedTime != 0) {
        const uint8_t *pMac = pInfo->byMacAddr;
        astrValue[RowMac] = QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", pMac[0], pMac[1], pMac[2], pMac[3],
                                              pMac[4], pMac[5]);
        astrValue[RowSerial] = QString::number(int32_t(pInfo->dwSerialNumber));
        astrValue[RowChannel] = QString::number(pInfo->byChannel);
        astrValue[RowTime] = PackedTimeText(pInfo->dwPackedTime);
        astrValue[RowDeviceInfo] = QString::number(pInfo->byDeviceInfo);
        astrValue[RowDeviceType] = QString::number(pInfo->byDeviceType);
    }
    for (int i = 0; i < kRowCount; ++i)
        if (m_apLabelValue[i])
            m_apLabelValue[i]->setText(astrValue[i]);
    return true;
}

bool CWatermarkDlg::On_WatermarkTimer()
{
    if (!isVisible())
        return false;
    emit Sig_WatermarkTimer();
    return true;
}
