// The "Player Setting" dialog: stay-on-top mode, keeping the playlist at exit, snapshot and
// continuous-capture settings and the seventeen hot keys, on three pages (General, Capture,
// HotKey). It exchanges its values through PLAYERSET_INFO only and never touches the
// configuration or the main window's settings itself.
//
// Used by the main window, which makes it once and keeps it until exit:
//     m_pPlayerSetDlg = new CPlayerSetDlg(this);
//     connect(m_pPlayerSetDlg, &CPlayerSetDlg::ApplyPlayerSetting, this, &CLumivueDlg::On_ApplyPlayerSetting);
//     m_pPlayerSetDlg->resize(560, 470);
//     m_pPlayerSetDlg->Init();
//   each showing (nothing when it is visible):
//     PLAYERSET_INFO st;  ...filled from the main window's settings...
//     m_pPlayerSetDlg->SetPlayerSetting(&st);
//     m_pPlayerSetDlg->exec();   // 1 OK, 0 Cancel or the close button; not needed by the owner
//   in On_ApplyPlayerSetting (Apply and OK; the dialog stays open on Apply):
//     PLAYERSET_INFO st;
//     m_pPlayerSetDlg->GetPlayerSetting(&st);
//   on a language change: m_pPlayerSetDlg->InitDlgText();
//   at exit: m_pPlayerSetDlg->UnInit(); delete m_pPlayerSetDlg;
//
// Hot keys: a new key that another of the seventeen fields holds is refused silently, the field
// keeps its previous key. A reset changes only its page's controls; nothing is handed over until
// Apply or OK. Cancel hands over nothing (what an earlier Apply handed over stays).
#pragma once

#include "dialogs/PlayerSetTypes.h"
#include "ui/CustomDialog.h"

#include <array>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QVBoxLayout;
class CHotKeyEdit;
class QCheckBoxEx;
class QComboBoxEx;
class QDoubleSpinBoxEx;
class QLineEditEx;
class QRadioButtonEx;
class TextLabel;

class CPlayerSetDlg : public CustomDialog
{
    Q_OBJECT
    friend class tst_CPlayerSetDlg;

public:
    explicit CPlayerSetDlg(QWidget *parent = nullptr);
    ~CPlayerSetDlg() override;

    bool Init();
    bool InitCtrl();
    bool InitConnect() override;
    bool InitStyle() override;
    bool InitDlgText();
    bool UnInit();

    // False for a null record. Copies it and sets every control from it; values outside a
    // control's range show the control's nearer bound (and Apply hands that back).
    bool SetPlayerSetting(const PLAYERSET_INFO *pInfo);
    // False for a null record. The dialog's record as last applied, with the hot keys the fields
    // hold now.
    bool GetPlayerSetting(PLAYERSET_INFO *pInfo) const;

    // 2 the Capture page, 3 the HotKey page, anything else the General page.
    void ShowPage(int nPage);

signals:
    void ApplyPlayerSetting();

public slots:
    bool On_OK() override;
    bool On_Cancel() override;
    bool On_Apply() override;
    bool On_ShowPage(QAbstractButton *pBtn);
    bool On_BrowserCapPicFolder();
    bool On_ResetCommon();
    bool On_ResetCapPic();
    bool On_ResetHotKeys();
    bool On_NewHotKey(CHotKeyEdit *pThis, int nNewKey, int nOldKey);
    bool On_ConCapModeChanged(int nMode);

private:
    bool InitClientUI(QWidget *pParent);
    bool InitCommonPage();
    bool InitCapPicPage();
    bool InitHotKeysPage();
    void StyleLabels();
    void SetConCapModeItems();
    void SetConCapUnitText(int nMode);

    PLAYERSET_INFO m_stPlayerSetInfo;
    QButtonGroup *m_pPageGroup = nullptr;       // no parent: deleted by the destructor
    QButtonGroup *m_pTopModeGroup = nullptr;    // no parent: deleted by the destructor

    QVBoxLayout *m_pClientLayout = nullptr;
    QWidget *m_pConfigPageHead = nullptr;
    QHBoxLayout *m_pPageHeadLayout = nullptr;
    CSkinButton *m_pBtnCommonConfig = nullptr;
    CSkinButton *m_pBtnCapPic = nullptr;
    CSkinButton *m_pBtnHotKeys = nullptr;
    QWidget *m_pConfigPageBody = nullptr;
    QVBoxLayout *m_pPageBodyLayout = nullptr;
    QWidget *m_pCommonConfigPage = nullptr;
    QWidget *m_pCapPicPage = nullptr;
    QWidget *m_pHotKeysPage = nullptr;

    // General page
    TextLabel *m_pLabelTopMode = nullptr;
    QRadioButtonEx *m_pRadioPlayTop = nullptr;
    QRadioButtonEx *m_pRadioNeverTop = nullptr;
    QRadioButtonEx *m_pRadioAlwaysTop = nullptr;
    QCheckBoxEx *m_pCheckExitSavePlaylistFiles = nullptr;
    QCheckBoxEx *m_pCheckExitSavePlayProgress = nullptr;
    QCheckBoxEx *m_pCheckAutoShowGuide = nullptr;
    QCheckBoxEx *m_pCheckAutoAddSimilarFiles = nullptr;
    CSkinButton *m_pBtnResetCommon = nullptr;

    // Capture page
    TextLabel *m_pLabelOutputType = nullptr;
    TextLabel *m_pLabelSaveType = nullptr;
    QComboBoxEx *m_pComboSaveType = nullptr;
    TextLabel *m_pLabelSaveFolder = nullptr;
    QLineEditEx *m_pEditSaveFolder = nullptr;
    CSkinButton *m_pBtnCapSaveFolder = nullptr;
    TextLabel *m_pLabelConCapSet = nullptr;
    TextLabel *m_pLabelConCapMode = nullptr;
    QComboBoxEx *m_pComboConCapMode = nullptr;
    TextLabel *m_pLabelConCapSpace = nullptr;
    QDoubleSpinBoxEx *m_pSpinConCapGap = nullptr;
    TextLabel *m_pLabelConCapUnit = nullptr;
    TextLabel *m_pLabelConCapMaxNum = nullptr;
    QDoubleSpinBoxEx *m_pSpinConCapMaxNum = nullptr;
    CSkinButton *m_pBtnResetCapPic = nullptr;

    // HotKey page: one label and one edit per hot key, in HotKeyIndex order (object names
    // m_pLabelOpenFiles / m_pHotKey_OpenFiles and so on).
    std::array<TextLabel *, HOTKEY_COUNT> m_apLabelHotKey{};
    std::array<CHotKeyEdit *, HOTKEY_COUNT> m_apHotKey{};
    CSkinButton *m_pBtnResetHotKeys = nullptr;
};
