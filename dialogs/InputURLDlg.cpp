#include "dialogs/InputURLDlg.h"

#include "Netrova.h"
#include "common/SafeNew.h"
#include "common/WorkerLink.h"
#include "playback/NetStreamText.h"
#include "playback/StreamUrl.h"
#include "ui/CSkinButton.h"
#include "ui/CustomMessageBox.h"
#include "ui/LangText.h"
#include "ui/StyledControls.h"
#include "ui/TextLabel.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kTestTimeoutMs = 1500;
constexpr int kModeHttp = 2;
constexpr int kCaptionWidth = 80;
constexpr int kCaptionMaxWidth = 120;

// Trials still running; the program's end waits for them all (each ends within its time-out),
// before the stream client's own tables go (a call on no client makes them, so they are made
// before the pool and outlive it).
CWorkerPool &TrialPool()
{
    static const int s_nTablesMade = NETROVA_Close(-1);
    Q_UNUSED(s_nTablesMade);
    static CWorkerPool s_pool(QThread::idealThreadCount(), -1, 30000);
    return s_pool;
}

} // namespace

InputURLDlg::InputURLDlg(QWidget *parent) : CustomDialog(parent) {}

InputURLDlg::~InputURLDlg()   // the members are children of the client container
{
    if (m_pTrial)
        m_pTrial->Release();
}

bool InputURLDlg::Init()
{
    CustomDialog::InitUI(this);
    InitClientUI(m_pClientContainer);
    InitStyle();
    InitConnect();
    InitDlgText();
    // Return in the URL or port field presses OK (the buttons take no focus, so none is the
    // default by itself).
    if (m_pBtnOK)
        m_pBtnOK->setDefault(true);
    if (m_pComboTransmitMode) {
        m_pComboTransmitMode->addItems({QStringLiteral("TCP"), QStringLiteral("UDP"), QStringLiteral("HTTP")});
        connect(m_pComboTransmitMode, &QComboBox::currentIndexChanged, this, &InputURLDlg::On_TransmitModeChanged);
    }
    if (m_pLabelPort)
        m_pLabelPort->hide();
    if (m_pEditPort)
        m_pEditPort->hide();
    return true;
}

bool InputURLDlg::InitClientUI(QWidget *pParent)
{
    if (!pParent || !(m_pClientLayout = SafeNew<QVBoxLayout>(pParent)))
        return false;
    m_pClientLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_pClientLayout->setSpacing(0);
    m_pClientLayout->setContentsMargins(0, 0, 0, 0);
    if (!(m_pClientWnd = SafeNew<QWidget>(pParent)))
        return false;
    m_pClientWnd->setObjectName(QStringLiteral("m_pClientWnd"));
    m_pClientLayout->addWidget(m_pClientWnd);
    if (!(m_pGridLayout = SafeNew<QGridLayout>(m_pClientWnd)))
        return false;
    m_pGridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_pGridLayout->setHorizontalSpacing(10);
    m_pGridLayout->setVerticalSpacing(5);
    const QMargins m = m_pGridLayout->contentsMargins();
    m_pGridLayout->setContentsMargins(m.left(), 15, 30, 15);
    m_pLabelURL = SafeNew<TextLabel>(m_pClientWnd);
    m_pEditURL = SafeNew<QLineEditEx>(m_pClientWnd);
    m_pLabelTransmitMode = SafeNew<TextLabel>(m_pClientWnd);
    m_pComboTransmitMode = SafeNew<QComboBoxEx>(m_pClientWnd);
    m_pLabelPort = SafeNew<TextLabel>(m_pClientWnd);
    m_pEditPort = SafeNew<QLineEditEx>(m_pClientWnd);
    if (!m_pLabelURL || !m_pEditURL || !m_pLabelTransmitMode || !m_pComboTransmitMode || !m_pLabelPort || !m_pEditPort)
        return false;
    m_pEditURL->setMinimumWidth(180);
    m_pComboTransmitMode->setFixedHeight(24);
    const int nMax = QWIDGETSIZE_MAX;
    m_pComboTransmitMode->setMinimumWidth(0);
    m_pComboTransmitMode->setMaximumWidth(nMax);
    m_pEditPort->setValidator(new QIntValidator(0, 65535, m_pEditPort));
    int nRow = 0;
    for (auto [pLabel, pField] : {std::pair<TextLabel *, QWidget *>{m_pLabelURL, m_pEditURL},
                                  {m_pLabelTransmitMode, m_pComboTransmitMode},
                                  {m_pLabelPort, m_pEditPort}}) {
        pLabel->setFixedWidth(kCaptionWidth);
        pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A caption wider than its column breaks onto a second line instead of losing its start.
        pLabel->setWordWrap(true);
        m_pGridLayout->addWidget(pLabel, nRow, 0);
        m_pGridLayout->addWidget(pField, nRow, 1);
        ++nRow;
    }
    m_pEditURL->setFocus();
    return true;
}

bool InputURLDlg::InitStyle()
{
    CustomDialog::InitStyle();
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pBtnMinimize), static_cast<QWidget *>(m_pBtnMaximize),
                             static_cast<QWidget *>(m_pBtnApply)})
        if (pHidden)
            pHidden->hide();
    return true;
}

bool InputURLDlg::InitConnect()
{
    return CustomDialog::InitConnect();
}

bool InputURLDlg::InitDlgText()
{
    CustomDialog::InitText(this);
    if (m_pLabelTitle)
        m_pLabelTitle->setText(LangText("IDS_Global_OpenURL", QStringLiteral("Open URL")));
    const QColor clrText(152, 158, 160);
    const std::pair<TextLabel *, QString> aCaptions[] = {
        {m_pLabelURL, LangText("IDS_Global_URL", QStringLiteral("URL"))},
        {m_pLabelTransmitMode, LangText("IDS_Global_TransmitMode", QStringLiteral("Transmit Mode"))},
        {m_pLabelPort, LangText("IDS_Global_Port", QStringLiteral("Port"))}};
    // The caption column is 80 px, or as wide as its longest caption needs up to kCaptionMaxWidth
    // (the URL field keeps well over its 180 px); a caption longer still breaks onto more lines,
    // and its row grows to hold them: the dialog's layout then raises the dialog's height.
    int nWidth = kCaptionWidth;
    for (const auto &[pLabel, strText] : aCaptions) {
        if (!pLabel)
            continue;
        pLabel->SetTextStyle(clrText, 12, false);
        pLabel->setText(strText + QStringLiteral(":"));
        pLabel->ensurePolished();
        nWidth = std::max(nWidth, QFontMetrics(pLabel->font()).horizontalAdvance(pLabel->text()));
    }
    nWidth = std::min(nWidth, kCaptionMaxWidth);
    for (const auto &[pLabel, strText] : aCaptions) {
        if (!pLabel)
            continue;
        pLabel->setFixedWidth(nWidth);
        pLabel->setMinimumHeight(pLabel->heightForWidth(nWidth));
    }
    return true;
}

bool InputURLDlg::GetInputInfo(QString &strURL, int &nTransmitMode, int &nPort)
{
    strURL = m_pEditURL ? m_pEditURL->text() : QString();
    nTransmitMode = m_pComboTransmitMode ? m_pComboTransmitMode->currentIndex() : 0;
    nPort = (nTransmitMode == kModeHttp && m_pEditPort) ? m_pEditPort->text().toInt() : 0;
    return true;
}

bool InputURLDlg::On_TransmitModeChanged(int nMode)
{
    const bool bHttp = nMode == kModeHttp;
    if (m_pLabelPort)
        m_pLabelPort->setVisible(bHttp);
    if (m_pEditPort) {
        m_pEditPort->setVisible(bHttp);
        if (bHttp)
            m_pEditPort->setText(QStringLiteral("80"));
    }
    if (m_pEditURL)
        m_pEditURL->setFocus();
    return true;
}

void InputURLDlg::IgnoreData(int, int, char *, int, void *) {}

int InputURLDlg::TestOpenURL(QString strURL, int nTransmitMode, int nPort)
{
    if (strURL.isEmpty() || nTransmitMode < 0 || nTransmitMode > 2 || nPort < 0)
        return -1;
    const int nId = NETROVA_Create(strURL.toUtf8().constData(), 0);
    if (nId == -1)
        return -1;
    NETROVA_SetTimeout(nId, kTestTimeoutMs);
    if (NETROVA_SetTransmitMode(nId, nTransmitMode, StreamConnectPort(strURL, nTransmitMode, nPort)) == -1) {
        NETROVA_Destroy(nId);
        return -1;
    }
    const int r = NETROVA_Open(nId, &InputURLDlg::IgnoreData, nullptr);
    NETROVA_Close(nId);
    NETROVA_Destroy(nId);
    return r;
}

bool InputURLDlg::On_OK()
{
    if (m_pTrial)
        return false;   // the trial started by the last OK decides
    QString strURL;
    int nMode = 0, nPort = 0;
    GetInputInfo(strURL, nMode, nPort);
    if (strURL.isEmpty()) {
        CustomMessageBox::ShowMessage(this, LangText("IDS_Global_Information", QStringLiteral("Information")),
                                      LangText("IDS_NetStream_URLIsEmpty", QStringLiteral("URL is empty!")), 0);
        return false;
    }
    // The trial waits for the peer (up to its 1500 ms): on a worker, never on the GUI thread.
    m_pTrial = std::make_shared<CWorkerLink<InputURLDlg>>(this);
    SetTrying(true);
    m_pTrial->Run(TrialPool(), 0, [strURL, nMode, nPort] { return TestOpenURL(strURL, nMode, nPort); },
                  [](InputURLDlg *pDlg, int nResult) { pDlg->On_TrialResult(nResult); });
    return false;
}

bool InputURLDlg::On_TrialResult(int nResult)
{
    if (!m_pTrial)
        return false;
    m_pTrial.reset();
    SetTrying(false);
    if (nResult == 0)
        return CustomDialog::On_OK();
    const QString strText = NetStreamCodeText(nResult, LangText("IDS_NetStream_ConnectFail", QStringLiteral("Connect Fail")));
    CustomMessageBox::ShowMessage(this, LangText("IDS_Global_Information", QStringLiteral("Information")), strText, 0);
    return false;
}

void InputURLDlg::SetTrying(bool bTrying)
{
    // While the trial runs the input stays as it was tried; Cancel still ends the dialog.
    for (QWidget *pWidget : {static_cast<QWidget *>(m_pEditURL), static_cast<QWidget *>(m_pComboTransmitMode),
                             static_cast<QWidget *>(m_pEditPort), static_cast<QWidget *>(m_pBtnOK)})
        if (pWidget)
            pWidget->setEnabled(!bTrying);
    if (bTrying)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}
