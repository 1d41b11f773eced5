// The open-URL dialog: a stream's URL, its transmit mode (TCP, UDP, HTTP) and, for HTTP, a port.
// Before it accepts, it tries the connection with the stream client (at most 1500 ms, on a
// worker: the dialog stays responsive and OK waits for the result) and tells the user why a
// connection failed; it never closes on a failed try.
//
// Used by the main window:
//     InputURLDlg dlg(this);
//     dlg.Init();
//     dlg.resize(380, 180);
//     if (dlg.exec() == QDialog::Accepted) {
//         QString strUrl; int nMode = 0, nPort = 0;
//         dlg.GetInputInfo(strUrl, nMode, nPort);   // nPort is 0 unless nMode is 2 (HTTP)
//     }
#pragma once

#include "ui/CustomDialog.h"

#include <memory>

template <class Owner>
class CWorkerLink;
class QGridLayout;
class QVBoxLayout;
class QComboBoxEx;
class QLineEditEx;
class TextLabel;

class InputURLDlg : public CustomDialog
{
    Q_OBJECT
    friend class tst_InputURLDlg;

public:
    explicit InputURLDlg(QWidget *parent = nullptr);
    ~InputURLDlg() override;
    bool Init();
    bool InitStyle() override;
    bool InitConnect() override;
    bool InitDlgText();
    bool GetInputInfo(QString &strURL, int &nTransmitMode, int &nPort);
    // 0 when the client connected; -1 for bad input, else the client's result. Waits for the peer:
    // On_OK runs it on a worker.
    static int TestOpenURL(QString strURL, int nTransmitMode, int nPort);
    // A trial connection started by OK has not reported yet.
    bool IsTrying() const { return m_pTrial != nullptr; }

public slots:
    bool On_OK() override;
    bool On_TransmitModeChanged(int nMode);
    bool On_TrialResult(int nResult);

private:
    bool InitClientUI(QWidget *pParent);
    static void IgnoreData(int nClient, int nDataType, char *pBuf, int nLen, void *pUser);
    void SetTrying(bool bTrying);

    // The trial's way back to the dialog; its worker outlives a dialog cancelled meanwhile.
    std::shared_ptr<CWorkerLink<InputURLDlg>> m_pTrial;

    QVBoxLayout *m_pClientLayout = nullptr;
    QWidget *m_pClientWnd = nullptr;
    QGridLayout *m_pGridLayout = nullptr;
    QLineEditEx *m_pEditPort = nullptr;
    QComboBoxEx *m_pComboTransmitMode = nullptr;
    TextLabel *m_pLabelURL = nullptr;
    TextLabel *m_pLabelTransmitMode = nullptr;
    TextLabel *m_pLabelPort = nullptr;
    QLineEditEx *m_pEditURL = nullptr;
};
