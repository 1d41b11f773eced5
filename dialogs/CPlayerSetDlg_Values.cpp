// The settings dialog's values: the exchange through PLAYERSET_INFO, the buttons, the pages,
// the resets and the hot-key duplicate check.
#include "dialogs/CPlayerSetDlg.h"

#include "config/ConfigLocation.h"
#include "playback/CPlayHelper.h"
#include "ui/CHotKeyEdit.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "ui/StyledControls.h"

#include <QButtonGroup>
#include <QDir>

// Copies the whole record before touching any control, so a field whose control does not exist yet
// still comes back unchanged from GetPlayerSetting.
bool CPlayerSetDlg::SetPlayerSetting(const PLAYERSET_INFO *pInfo)
{
    if (!pInfo)
        return false;
    m_stPlayerSetInfo = *pInfo;
    // Any TopMode other than playing or always lands on the "never" button, and the next On_Apply
    // then stores TOP_MODE_NEVER in its place.
    QRadioButtonEx *pTop = m_pRadioNeverTop;
    if (pInfo->TopMode == TOP_MODE_PLAYING)
        pTop = m_pRadioPlayTop;
    else if (pInfo->TopMode == TOP_MODE_ALWAYS)
        pTop = m_pRadioAlwaysTop;
    if (pTop)
        pTop->setChecked(true);
    const std::pair<QCheckBoxEx *, bool> aChecks[] = {{m_pCheckExitSavePlaylistFiles, pInfo->ExitKeepPlaylistFiles},
                                                      {m_pCheckExitSavePlayProgress, pInfo->KeepPlayProgress},
                                                      {m_pCheckAutoShowGuide, pInfo->AutoShowGuide},
                                                      {m_pCheckAutoAddSimilarFiles, pInfo->AutoAddSimilarFileName}};
    for (const auto &[pCheck, bOn] : aChecks)
        if (pCheck)
            pCheck->setChecked(bOn);
    // Every type except BMP selects entry 1, which On_Apply reads back as JPEG. An unknown type
    // therefore becomes JPEG once applied.
    if (m_pComboSaveType)
        m_pComboSaveType->setCurrentIndex(pInfo->CapPicSaveType != CAPTURE_PIC_BMP ? 1 : 0);
    if (m_pEditSaveFolder)
        m_pEditSaveFolder->setText(pInfo->CapPicFolder);
    if (m_pComboConCapMode)
        m_pComboConCapMode->setCurrentIndex(pInfo->ConCapPicMode != CONCAP_MODE_BY_TIME ? 1 : 0);
    if (m_pSpinConCapGap)
        m_pSpinConCapGap->setValue(pInfo->ConCapPicGap);
    if (m_pSpinConCapMaxNum)
        m_pSpinConCapMaxNum->setValue(pInfo->MaxConCapPicNum);
    for (int i = 0; i < HOTKEY_COUNT; ++i)
        if (CHotKeyEdit *pEdit = m_apHotKey[size_t(i)])
            pEdit->SetHotKey(pInfo->HotKeys[size_t(i)]);
    return true;
}

// Reads two sources: the stored record, which changes only in SetPlayerSetting and On_Apply, and
// the hot-key fields themselves. A ticked box is thus not seen here until it is applied, while a
// changed hot key is seen at once.
bool CPlayerSetDlg::GetPlayerSetting(PLAYERSET_INFO *pInfo) const
{
    if (!pInfo)
        return false;
    *pInfo = m_stPlayerSetInfo;
    // Runs after the record copy so that the fields' keys replace the stored ones; an index
    // without an edit keeps its stored key.
    for (int i = 0; i < HOTKEY_COUNT; ++i)
        if (const CHotKeyEdit *pEdit = m_apHotKey[size_t(i)])
            pInfo->HotKeys[size_t(i)] = pEdit->GetHotKey();
    return true;
}

// Moves the controls' state into m_stPlayerSetInfo and then signals. Hot keys are not copied here
// because GetPlayerSetting takes them from the fields.
bool CPlayerSetDlg::On_Apply()
{
    PLAYERSET_INFO &st = m_stPlayerSetInfo;
    if (m_pRadioPlayTop && m_pRadioPlayTop->isChecked())
        st.TopMode = TOP_MODE_PLAYING;
    else if (m_pRadioAlwaysTop && m_pRadioAlwaysTop->isChecked())
        st.TopMode = TOP_MODE_ALWAYS;
    else
        st.TopMode = TOP_MODE_NEVER;
    // The hidden boxes are read too, so the values they were given pass through unchanged.
    const std::pair<QCheckBoxEx *, bool *> aChecks[] = {{m_pCheckExitSavePlaylistFiles, &st.ExitKeepPlaylistFiles},
                                                        {m_pCheckExitSavePlayProgress, &st.KeepPlayProgress},
                                                        {m_pCheckAutoShowGuide, &st.AutoShowGuide},
                                                        {m_pCheckAutoAddSimilarFiles, &st.AutoAddSimilarFileName}};
    // A missing box leaves its flag in the record as SetPlayerSetting stored it.
    for (const auto &[pCheck, pbValue] : aChecks)
        if (pCheck)
            *pbValue = pCheck->isChecked();
    if (m_pComboSaveType)
        st.CapPicSaveType = m_pComboSaveType->currentIndex() != 0 ? CAPTURE_PIC_JPEG : CAPTURE_PIC_BMP;
    if (m_pEditSaveFolder)
        st.CapPicFolder = m_pEditSaveFolder->text();
    if (m_pComboConCapMode)
        st.ConCapPicMode = m_pComboConCapMode->currentIndex() != 0 ? CONCAP_MODE_BY_FRAME : CONCAP_MODE_BY_TIME;
    // The spin box works in doubles and the record in integers; the cast drops any fraction, so
    // 2.7 would be stored as 2.
    if (m_pSpinConCapGap)
        st.ConCapPicGap = int(m_pSpinConCapGap->value());
    if (m_pSpinConCapMaxNum)
        st.MaxConCapPicNum = int(m_pSpinConCapMaxNum->value());
    // Must stay last: the receiver calls GetPlayerSetting from its slot, and a signal sent earlier
    // would hand it the previous values.
    emit ApplyPlayerSetting();
    return true;
}

bool CPlayerSetDlg::On_OK()
{
    // Applies first, so the owner has the new values before the base class handles OK.
    On_Apply();
    return CustomDialog::On_OK();
}

bool CPlayerSetDlg::On_Cancel()
{
    // The controls are not rolled back here. The owner's SetPlayerSetting before the next showing
    // is what overwrites abandoned edits, hot keys included.
    return CustomDialog::On_Cancel();
}

bool CPlayerSetDlg::On_ShowPage(QAbstractButton *pBtn)
{
    if (!pBtn)
        return false;
    // A button that matches none of the three leaves the current page as it is, and the result is
    // still true.
    if (pBtn == m_pBtnCommonConfig)
        ShowPage(1);
    else if (pBtn == m_pBtnCapPic)
        ShowPage(2);
    else if (pBtn == m_pBtnHotKeys)
        ShowPage(3);
    return true;
}

void CPlayerSetDlg::ShowPage(int nPage)
{
    // Hides every page and deselects every button first, so the result does not depend on which
    // page was showing before.
    for (QWidget *pPage : {m_pCommonConfigPage, m_pCapPicPage, m_pHotKeysPage})
        if (pPage)
            pPage->setVisible(false);
    for (CSkinButton *pBtn : {m_pBtnCommonConfig, m_pBtnCapPic, m_pBtnHotKeys})
        if (pBtn)
            pBtn->SetSelected(false);
    QWidget *pPage = m_pCommonConfigPage;
    CSkinButton *pBtn = m_pBtnCommonConfig;
    if (nPage == 2) {
        pPage = m_pCapPicPage;
        pBtn = m_pBtnCapPic;
    } else if (nPage == 3) {
        pPage = m_pHotKeysPage;
        pBtn = m_pBtnHotKeys;
    }
    if (pPage)
        pPage->setVisible(true);
    if (pBtn)
        pBtn->SetSelected(true);
    // Compares the page rather than nPage, so numbers that fall back to General, such as 0 or 9,
    // get here too.
    if (pPage == m_pCommonConfigPage) {
        // Of the four flags only "Exit Save Playlist Files" is offered; the others pass through.
        for (QCheckBoxEx *pHidden : {m_pCheckExitSavePlayProgress, m_pCheckAutoAddSimilarFiles, m_pCheckAutoShowGuide})
            if (pHidden)
                pHidden->setVisible(false);
    }
}

bool CPlayerSetDlg::On_BrowserCapPicFolder()
{
    const QString strFolder = CPlayHelper::BrowseFolder(this, LangText("IDS_Global_OpenFolder", QStringLiteral("Open Folder")),
                                                        m_pEditSaveFolder ? m_pEditSaveFolder->text() : QString());
    // An empty result means no folder was chosen; the field keeps its text.
    if (strFolder.isEmpty())
        return false;
    // Only the field changes; the record takes the folder at the next On_Apply. On Windows,
    // C:/Shots is shown as C:\Shots.
    if (m_pEditSaveFolder)
        m_pEditSaveFolder->setText(QDir::toNativeSeparators(strFolder));
    return true;
}

bool CPlayerSetDlg::On_ResetCommon()
{
    if (m_pRadioNeverTop)
        m_pRadioNeverTop->setChecked(true);
    if (m_pCheckExitSavePlaylistFiles)
        m_pCheckExitSavePlaylistFiles->setChecked(true);
    // These boxes are reset although ShowPage hides them. A KeepPlayProgress that came in as true
    // is therefore stored as false by the Apply after a reset.
    for (QCheckBoxEx *pCheck : {m_pCheckExitSavePlayProgress, m_pCheckAutoShowGuide, m_pCheckAutoAddSimilarFiles})
        if (pCheck)
            pCheck->setChecked(false);
    return true;
}

bool CPlayerSetDlg::On_ResetCapPic()
{
    // The enum value serves directly as the entry index, so the order of the entries and the enum
    // must agree; On_Apply reads entry 0 as BMP and any other as JPEG.
    if (m_pComboSaveType)
        m_pComboSaveType->setCurrentIndex(CAPTURE_PIC_JPEG);
    // The configuration's own default, so a reset and a fresh configuration agree.
    if (m_pEditSaveFolder)
        m_pEditSaveFolder->setText(DefaultCapPicFolder());
    // Also an enum value used as an index: On_Apply takes entry 0 as by time.
    if (m_pComboConCapMode)
        m_pComboConCapMode->setCurrentIndex(CONCAP_MODE_BY_TIME);
    if (m_pSpinConCapGap)
        m_pSpinConCapGap->setValue(1);
    if (m_pSpinConCapMaxNum)
        m_pSpinConCapMaxNum->setValue(100);
    return true;
}

bool CPlayerSetDlg::On_ResetHotKeys()
{
    // Relies on kDefaultHotKeys having the same order as the fields, since both are read with one
    // index.
    for (int i = 0; i < HOTKEY_COUNT; ++i)
        if (CHotKeyEdit *pEdit = m_apHotKey[size_t(i)])
            pEdit->SetHotKey(kDefaultHotKeys[size_t(i)]);
    return true;
}

// Compares the new key with what every other field holds. If one field holds F5 and another,
// holding F6, is given F5, the second goes back to F6. pThis is skipped so that a field cannot
// clash with itself. The result is true whether the key was kept or refused, so callers cannot
// tell a refusal from it.
bool CPlayerSetDlg::On_NewHotKey(CHotKeyEdit *pThis, int nNewKey, int nOldKey)
{
    Q_UNUSED(nOldKey)
    if (!pThis)
        return false;
    // A field at rest has its pending key equal to its committed key, so this is the key it holds.
    for (CHotKeyEdit *pEdit : m_apHotKey)
        if (pEdit && pEdit != pThis && pEdit->PendingHotKey() == nNewKey)
            pThis->RestoreHotKey();
    return true;
}

bool CPlayerSetDlg::On_ConCapModeChanged(int nMode)
{
    // Other values leave the unit text alone, for example the -1 that a QComboBox reports when
    // nothing is selected.
    if (nMode == CONCAP_MODE_BY_TIME || nMode == CONCAP_MODE_BY_FRAME)
        SetConCapUnitText(nMode);
    return true;
}
