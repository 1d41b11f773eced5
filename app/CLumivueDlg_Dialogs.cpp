// CLumivueDlg: the entry points of the player dialogs and the file tools, the tools and layout
// pop-ups, the main and Open menus' pops, the language and play-mode switches and the playlist
// commands.
#include "app/CLumivueDlg.h"

#include "app/CPlayWndLayoutMenu.h"
#include "app/CToolsMenu.h"
#include "playback/CDlgShow.h"
#include "playback/CPlayHelper.h"
#include "playlist/CPlaylist.h"
#include "ui/CSkinButton.h"
#include "ui/SafeNew.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

namespace {

// A dialog or tool this build does not hold yet: the entry stays, and says so.
void LogNotAvailable(const char *szEntry, const char *szClass)
{
    qDebug("CLumivueDlg::%s() %s is not available yet", szEntry, szClass);
}

} // namespace

// ---- The kept dialogs' share of UnInit and of a language switch

void CLumivueDlg::DeleteKeptDialogs()
{
    SafeDelete(m_pSyncPlayProgressDlg);
    SafeDelete(m_pSyncPlayFullScreenDlg);
    SafeDelete(m_pPlayerSetDlg);
}

void CLumivueDlg::RetranslateKeptDialogs()
{
    if (m_pToolsMenu)
        m_pToolsMenu->InitText();
    if (m_pLayoutMenu)
        m_pLayoutMenu->InitText();
}

// ---- Sync-play rulers

bool CLumivueDlg::CreateSyncRulers()
{
    if (m_pSyncPlayProgressDlg && m_pSyncPlayFullScreenDlg)
        return true;
    LogNotAvailable("ShowSyncPlayProgress", "SyncPlayProgressDlg");
    return false;
}

void CLumivueDlg::ResetSyncRulers()
{
}

void CLumivueDlg::SetSyncRulersInfo()
{
}

void CLumivueDlg::RedrawSyncRulers()
{
}

void CLumivueDlg::UpdateSyncRulersTime(double dPrecent, const KESTRA_SYSTEM_TIME &stTime)
{
    Q_UNUSED(dPrecent);
    Q_UNUSED(stTime);
}

// ---- Stack dialogs of the open roads

bool CLumivueDlg::RunInputURLDlg(OpenInfo *pOut)
{
    Q_UNUSED(pOut);
    LogNotAvailable("On_OpenURL", "InputURLDlg");
    return false;
}

bool CLumivueDlg::ShowGetDecryptKeyDlg(QMap<QString, QString> &mapPathToKey)
{
    if (mapPathToKey.isEmpty())
        return false;
    LogNotAvailable("ShowGetDecryptKeyDlg", "CGetDecryptKeyDlg");
    return false;
}

// ---- Player dialogs

bool CLumivueDlg::On_ShowPlaySettingDlg()
{
    LogNotAvailable("On_ShowPlaySettingDlg", "CPlayerSetDlg");
    return false;
}

bool CLumivueDlg::On_ApplyPlayerSetting()
{
    return false;
}

bool CLumivueDlg::On_ShowAboutDlg()
{
    LogNotAvailable("On_ShowAboutDlg", "AboutDlg");
    return false;
}

bool CLumivueDlg::On_ShowColorAdjustDlg()
{
    if (!m_pDlgShow)
        return false;
    const int nState = m_pDlgShow->GetCurPlayState();
    if (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED)
        return false;
    LogNotAvailable("On_ShowColorAdjustDlg", "ColorAdjustDlg");
    return false;
}

bool CLumivueDlg::On_AdjustSelWndColor(int nBrightness, int nContrast, int nSaturation, int nHue)
{
    if (!m_pDlgShow)
        return false;
    const int nState = m_pDlgShow->GetCurPlayState();
    if (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED)
        return false;
    m_pDlgShow->SetColor(nBrightness, nContrast, nSaturation, nHue);
    // Later opens apply them too.
    m_nBrightness = nBrightness;
    m_nContrast = nContrast;
    m_nSaturation = nSaturation;
    m_nHue = nHue;
    return true;
}

bool CLumivueDlg::On_ShowTimeLocateDlg()
{
    if (!m_pDlgShow)
        return false;
    if (IsSelNetStreamActive()) {
        ShowNotice("IDS_MainWnd_UnSupportInOpenNetStream", QStringLiteral("The operation is not supported in open net stream."));
        return false;
    }
    const int nState = m_pDlgShow->GetCurPlayState();
    if (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED)
        return false;
    LogNotAvailable("On_ShowTimeLocateDlg", "CLocateDlg");
    return false;
}

bool CLumivueDlg::On_ShowFrameLocateDlg()
{
    if (!m_pDlgShow)
        return false;
    if (IsSelNetStreamActive()) {
        ShowNotice("IDS_MainWnd_UnSupportInOpenNetStream", QStringLiteral("The operation is not supported in open net stream."));
        return false;
    }
    const int nState = m_pDlgShow->GetCurPlayState();
    if (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED)
        return false;
    LogNotAvailable("On_ShowFrameLocateDlg", "CLocateDlg");
    return false;
}

bool CLumivueDlg::On_ShowWatermarkDlg()
{
    LogNotAvailable("On_ShowWatermarkDlg", "CWatermarkDlg");
    return false;
}

bool CLumivueDlg::On_WatermarkTimer()
{
    return false;
}

bool CLumivueDlg::On_ShowFileInfoDlg()
{
    if (!m_pDlgShow)
        return false;
    LogNotAvailable("On_ShowFileInfoDlg", "CFileInfoDlg");
    return true;
}

bool CLumivueDlg::On_ShowInputKeyDlg()
{
    if (!m_pPlaylist || !m_pDlgShow)
        return false;
    // The selected encrypted entries, without their current keys.
    QMap<QString, QString> mapPathToKey;
    for (QListWidgetItem *pItem : m_pPlaylist->selectedItems()) {
        OpenInfo stInfo;
        if (m_pPlaylist->GetItemInfoByItem(pItem, &stInfo) && stInfo.IsEncrypt)
            mapPathToKey.insert(stInfo.FilePath, QString());
    }
    if (!ShowGetDecryptKeyDlg(mapPathToKey))
        return false;
    for (auto it = mapPathToKey.cbegin(); it != mapPathToKey.cend(); ++it)
        m_pPlaylist->SetDecryptKey(it.key(), it.value());
    return true;
}

// ---- File tools

bool CLumivueDlg::On_ShowFileCutDlg()
{
    LogNotAvailable("On_ShowFileCutDlg", "FileCutWidget");
    return false;
}

bool CLumivueDlg::On_CloseFileCutDlg()
{
    if (!m_pFileCutWidget || !m_pCtrlBarContainer)
        return false;
    m_pFileCutWidget->hide();
    m_pCtrlBarContainer->show();
    if (m_pDlgShow && m_pDlgShow->IsMaxSelWnd())
        m_pDlgShow->SwitchMaxSelWnd();
    On_UpdateCtrlsState();
    return true;
}

bool CLumivueDlg::On_ShowFileConvertDlg(bool bAddCurWndPlayFile)
{
    Q_UNUSED(bAddCurWndPlayFile);
    LogNotAvailable("On_ShowFileConvertDlg", "CFormatConvertDlg");
    return false;
}

bool CLumivueDlg::On_ShowFileMergeDlg(bool bAddCurWndPlayFile)
{
    Q_UNUSED(bAddCurWndPlayFile);
    LogNotAvailable("On_ShowFileMergeDlg", "CFileMergeDlg");
    return false;
}

bool CLumivueDlg::On_RightMenuFileConvertClick()
{
    return On_ShowFileConvertDlg(AnyOpenWnd() && m_pDlgShow && !IsSelNetStreamActive()
                                 && (m_pDlgShow->GetPlayState(m_pDlgShow->GetSelWndIndex()) == PLAY_STATE_PLAYING
                                     || m_pDlgShow->GetPlayState(m_pDlgShow->GetSelWndIndex()) == PLAY_STATE_PAUSED));
}

bool CLumivueDlg::On_RightMenuFileMergeClick()
{
    return On_ShowFileMergeDlg(AnyOpenWnd() && m_pDlgShow && !IsSelNetStreamActive()
                               && (m_pDlgShow->GetPlayState(m_pDlgShow->GetSelWndIndex()) == PLAY_STATE_PLAYING
                                   || m_pDlgShow->GetPlayState(m_pDlgShow->GetSelWndIndex()) == PLAY_STATE_PAUSED));
}

// ---- Pop-ups

void CLumivueDlg::PlacePopup(QWidget *pPopup, QWidget *pButton)
{
    const QScreen *pScreen = pButton->screen() ? pButton->screen() : QGuiApplication::primaryScreen();
    const QRect rcAvail = pScreen ? pScreen->availableGeometry() : QRect(0, 0, kMinWidth, kMinHeight);
    const int nPopupW = pPopup->width();
    const int nPopupH = pPopup->height();
    const QPoint ptAnchor = pButton->mapToGlobal(QPoint(pButton->width() / 2, pButton->height()));
    int x = ptAnchor.x() - nPopupW / 2;
    if (x < rcAvail.left())
        x = rcAvail.left();
    if (ptAnchor.x() + nPopupW / 2 > rcAvail.right() + 1)
        x = rcAvail.right() + 1 - nPopupW;
    int y = ptAnchor.y();
    if (ptAnchor.y() + nPopupH > rcAvail.bottom() + 1)
        y = pButton->mapToGlobal(QPoint(0, 0)).y() - nPopupH;
    pPopup->move(x, y);
}

bool CLumivueDlg::On_ShowToolsDlg()
{
    if (!m_pBtnTools)
        return false;
    if (!m_pToolsMenu) {
        m_pToolsMenu = SafeNew<CToolsMenu>(this);
        if (!m_pToolsMenu)
            return false;
        m_pToolsMenu->Init();
        connect(m_pToolsMenu, &CToolsMenu::Sig_ShowFileConvertDlg, this, &CLumivueDlg::On_ShowFileConvertDlg);
        connect(m_pToolsMenu, &CToolsMenu::Sig_ShowFileMergeDlg, this, &CLumivueDlg::On_ShowFileMergeDlg);
    }
    PlacePopup(m_pToolsMenu, m_pBtnTools);
    if (m_pToolsMenu->isVisible()) {
        m_pToolsMenu->hide();
    } else {
        m_pToolsMenu->show();
        // It hides when it loses the focus, so it must have it first.
        m_pToolsMenu->activateWindow();
        m_pToolsMenu->setFocus(Qt::PopupFocusReason);
    }
    return true;
}

bool CLumivueDlg::On_ShowSelectMultiWndsDlg()
{
    if (!m_pBtnLayout)
        return false;
    if (!m_pLayoutMenu) {
        m_pLayoutMenu = SafeNew<CPlayWndLayoutMenu>(this);
        if (!m_pLayoutMenu)
            return false;
        m_pLayoutMenu->Init();
        connect(m_pLayoutMenu, &CPlayWndLayoutMenu::Sig_ChangePlayWndNum, this, &CLumivueDlg::On_ChangePlayWndNum);
    }
    if (m_pDlgShow)
        m_pLayoutMenu->SetCurLayout(m_pDlgShow->GetPlayWndNum());
    PlacePopup(m_pLayoutMenu, m_pBtnLayout);
    if (m_pLayoutMenu->isVisible()) {
        m_pLayoutMenu->hide();
    } else {
        m_pLayoutMenu->show();
        m_pLayoutMenu->activateWindow();
        m_pLayoutMenu->setFocus(Qt::PopupFocusReason);
    }
    return true;
}

// ---- Main and Open menus, language, play mode

bool CLumivueDlg::On_ShowMainMenu()
{
    if (!m_pBtnMainMenu || !m_pMainMenu || !m_pOpenMenu)
        return false;
    m_pOpenMenu->setEnabled(!IsFileCutWndVisible() && !IsSyncPlay());
    if (m_pActLangChinese && m_pActLangEnglish)
        (m_stConfigInfo.Language == LANGUAGE_TYPE_CHINESE ? m_pActLangChinese : m_pActLangEnglish)->setChecked(true);
    m_pMainMenu->popup(m_pBtnMainMenu->mapToGlobal(QPoint(0, m_pBtnMainMenu->height())));
    return true;
}

bool CLumivueDlg::On_ShowOpenMenu_OpenBtn()
{
    if (!m_pBtnOpenFiles)
        return false;
    return On_PopOpenMenu(m_pBtnOpenFiles->mapToGlobal(QPoint(0, m_pBtnOpenFiles->height() + 1)));
}

bool CLumivueDlg::On_PopOpenMenu(QPoint pt)
{
    if (!m_pOpenMenu)
        return false;
    m_pOpenMenu->setEnabled(!IsFileCutWndVisible() && !IsSyncPlay());
    m_pOpenMenu->popup(pt);
    return true;
}

bool CLumivueDlg::On_ChangeLanguageCN_EN()
{
    if (m_stConfigInfo.Language == LANGUAGE_TYPE_CHINESE)
        m_stConfigInfo.Language = LANGUAGE_TYPE_ENGLISH;
    else if (m_stConfigInfo.Language == LANGUAGE_TYPE_ENGLISH)
        m_stConfigInfo.Language = LANGUAGE_TYPE_CHINESE;
    ApplyLanguage();
    return true;
}

bool CLumivueDlg::On_SwitchLanguage(QAction *pAction)
{
    if (!pAction || pAction->actionGroup() != m_pGroupLanguage)
        return false;
    const int nLanguage = pAction->data().toInt();
    if (nLanguage != m_stConfigInfo.Language) {
        m_stConfigInfo.Language = nLanguage;
        ApplyLanguage();
    }
    return true;
}

bool CLumivueDlg::On_SwitchPlayMode(QAction *pAction)
{
    if (!pAction || pAction->actionGroup() != m_pGroupPlayMode)
        return false;
    m_nPlayMode = pAction->data().toInt();
    return true;
}

// ---- Playlist commands

bool CLumivueDlg::On_CloseByFilePath(QString strFilePath)
{
    if (!m_pDlgShow)
        return false;
    if (m_pDlgShow->IsSyncPlay()) {
        const QString strNative = QDir::toNativeSeparators(strFilePath);
        for (int i = 0; i < CDlgShow::kMaxWnd; ++i)
            if (m_pDlgShow->GetFilePath(i) == strNative) {
                // Synchronous play ends before its windows close.
                On_SyncPlay();
                break;
            }
    }
    return m_pDlgShow->CloseByFilePath(strFilePath);
}

bool CLumivueDlg::On_DelSelFiles()
{
    if (!m_pPlaylist || !m_pDlgShow)
        return false;
    const QList<QListWidgetItem *> lstSelected = m_pPlaylist->selectedItems();
    for (QListWidgetItem *pItem : lstSelected) {
        OpenInfo stInfo;
        if (m_pPlaylist->GetItemInfoByItem(pItem, &stInfo))
            On_CloseByFilePath(stInfo.FilePath);
    }
    const bool bResult = m_pPlaylist->RemoveItems(lstSelected);
    On_UpdateCtrlsState();
    return bResult;
}

bool CLumivueDlg::On_ClearPlaylist()
{
    if (!m_pPlaylist || !m_pDlgShow)
        return false;
    for (int nRow = 0; nRow < m_pPlaylist->count(); ++nRow) {
        OpenInfo stInfo;
        if (m_pPlaylist->GetItemInfo(nRow, &stInfo))
            On_CloseByFilePath(stInfo.FilePath);
    }
    const bool bResult = m_pPlaylist->RemoveAll();
    On_UpdateCtrlsState();
    return bResult;
}

bool CLumivueDlg::On_ClearInvalidFiles()
{
    if (!m_pPlaylist || !m_pDlgShow)
        return false;
    const QList<QListWidgetItem *> lstInvalid = m_pPlaylist->GetInvalidItems();
    if (lstInvalid.isEmpty())
        return true;
    // Removal closes the windows that show them (Sig_CloseFile).
    const bool bResult = m_pPlaylist->RemoveItems(lstInvalid);
    On_UpdateCtrlsState();
    return bResult;
}

bool CLumivueDlg::On_OpenCurFileFolder()
{
    if (!m_pPlaylist || !m_pDlgShow)
        return false;
    const QList<QListWidgetItem *> lstSelected = m_pPlaylist->selectedItems();
    if (lstSelected.size() != 1)
        return false;
    OpenInfo stInfo;
    if (!m_pPlaylist->GetItemInfoByItem(lstSelected.first(), &stInfo) || stInfo.FilePath.isEmpty())
        return false;
    // The file manager with the file selected, started with an argument list (no shell).
    return CPlayHelper::ShowInFolder(QDir::toNativeSeparators(stInfo.FilePath));
}
