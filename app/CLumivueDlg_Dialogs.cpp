// CLumivueDlg: the player dialogs it opens (settings, about, colour, locate, watermark, file
// information, decryption keys, open URL), the sync-play rulers it keeps, and the kept dialogs'
// share of UnInit and of a language switch.
//
// Kept until exit: the settings dialog, the watermark view and the two sync-play rulers, each made
// on first use with this window as parent (the rulers ahead of it, once the window shows). Every
// other dialog lives on the stack for one modal run.
#include "app/CLumivueDlg.h"

#include "app/CPlayWndLayoutMenu.h"
#include "app/CToolsMenu.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/CFileInfoDlg.h"
#include "dialogs/CGetDecryptKeyDlg.h"
#include "dialogs/CLocateDlg.h"
#include "dialogs/CPlayerSetDlg.h"
#include "dialogs/InputURLDlg.h"
#include "dialogs/CWatermarkDlg.h"
#include "dialogs/ColorAdjustDlg.h"
#include "dialogs/SyncPlayProgressDlg.h"
#include "dialogs/SyncPlayProgressFullScreenDlg.h"
#include "playback/CDlgShow.h"
#include "playlist/CPlaylist.h"
#include "tools/FileCutWidget.h"
#include "ui/NonModalMessageBox.h"
#include "common/SafeNew.h"

#include <QLayout>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

bool IsActiveState(int nState)
{
    return nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED;
}

} // namespace

// ---- The kept dialogs' share of UnInit and of a language switch

void CLumivueDlg::DeleteKeptDialogs()
{
    if (m_pSyncPlayProgressDlg)
        m_pSyncPlayProgressDlg->ResetSyncPlayInfo();
    SafeDelete(m_pSyncPlayProgressDlg);
    if (m_pSyncPlayFullScreenDlg) {
        // Its slide animations are deleted later in the teardown; none may run into the bar after it goes.
        for (QPropertyAnimation *pAnim : {m_pAnimSyncBarShow, m_pAnimSyncBarHide})
            if (pAnim)
                pAnim->stop();
        m_pSyncPlayFullScreenDlg->ResetSyncPlayInfo();
    }
    SafeDelete(m_pSyncPlayFullScreenDlg);
    if (m_pPlayerSetDlg)
        m_pPlayerSetDlg->UnInit();
    SafeDelete(m_pPlayerSetDlg);
}

void CLumivueDlg::RetranslateKeptDialogs()
{
    if (m_pPlayerSetDlg)
        m_pPlayerSetDlg->InitDlgText();
    if (m_pToolsMenu)
        m_pToolsMenu->InitText();
    if (m_pLayoutMenu)
        m_pLayoutMenu->InitText();
    if (m_pWatermarkDlg)
        m_pWatermarkDlg->InitDlgText();
    if (m_pFileCutWidget)
        m_pFileCutWidget->InitText(m_pFileCutWidget);
    if (m_pSyncPlayProgressDlg)
        m_pSyncPlayProgressDlg->InitText();
    if (m_pSyncPlayFullScreenDlg)
        m_pSyncPlayFullScreenDlg->InitText();
    NonModalMessageBox::Retranslate();
}

// ---- Sync-play rulers

namespace {
// After the window's first pictures, so that building the rulers does not hold up the first show.
constexpr int kSyncRulersDelayMs = 300;
} // namespace

bool CLumivueDlg::CreateSyncRulers()
{
    return CreateDockedSyncRuler() && CreateFullScreenSyncBar();
}

bool CLumivueDlg::CreateDockedSyncRuler()
{
    if (m_pSyncPlayProgressDlg)
        return true;
    m_pSyncPlayProgressDlg = SafeNew<SyncPlayProgressDlg>(this);
    if (!m_pSyncPlayProgressDlg)
        return false;
    m_pSyncPlayProgressDlg->hide();
    // The ruler locates through On_SyncPlayLocate of the query interface it is given here.
    m_pSyncPlayProgressDlg->SetMainDlg(this);
    if (!m_pSyncPlayProgressDlg->Init()) {
        qDebug("CLumivueDlg::ShowSyncPlayProgress() SyncPlayProgressDlg::Init fail");
        SafeDelete(m_pSyncPlayProgressDlg);
        return false;
    }
    return true;
}

bool CLumivueDlg::CreateFullScreenSyncBar()
{
    if (m_pSyncPlayFullScreenDlg)
        return true;
    m_pSyncPlayFullScreenDlg = SafeNew<SyncPlayProgressFullScreenDlg>(this);
    if (!m_pSyncPlayFullScreenDlg)
        return false;
    m_pSyncPlayFullScreenDlg->hide();
    m_pSyncPlayFullScreenDlg->SetMainDlg(this);
    if (!m_pSyncPlayFullScreenDlg->Init()) {
        qDebug("CLumivueDlg::ShowSyncPlayProgress() SyncPlayProgressFullScreenDlg::Init fail");
        SafeDelete(m_pSyncPlayFullScreenDlg);
        return false;
    }
    connect(m_pSyncPlayFullScreenDlg, &SyncPlayProgressFullScreenDlg::Sig_CancelSyncPlay, this,
            &CLumivueDlg::On_SyncPlay);
    return true;
}

// Each ruler takes tens of milliseconds to build (widgets, style sheets, fonts): built in the turn
// that starts synchronous play they would hold the GUI thread for all of it. They are built once
// the window is up, each in its own turn of the event loop; a start before then builds what is
// still missing itself.
void CLumivueDlg::ScheduleSyncRulers()
{
    if (m_bSyncRulersScheduled)
        return;
    m_bSyncRulersScheduled = true;
    QTimer::singleShot(kSyncRulersDelayMs, this, [this] {
        if (m_bUnInitDone)
            return;
        if (CreateDockedSyncRuler()) {
            // At the width it will be shown with (the control bar's), so that its bar picture can
            // be made ahead for a full grid.
            if (m_pCtrlBarContainer)
                m_pSyncPlayProgressDlg->resize(m_pCtrlBarContainer->width(), m_pSyncPlayProgressDlg->height());
            PrepareSyncRulerShow(m_pSyncPlayProgressDlg);
        }
        QTimer::singleShot(0, this, [this] {
            if (!m_bUnInitDone && CreateFullScreenSyncBar())
                PrepareSyncRulerShow(m_pSyncPlayFullScreenDlg);
            QTimer::singleShot(0, this, [this] {
                if (!m_bUnInitDone && m_pSyncPlayProgressDlg)
                    m_pSyncPlayProgressDlg->PrepareBarsPicture(CDlgShow::kMaxWnd);
            });
        });
    });
}

// What a first show would otherwise do in the turn that shows the ruler: the style sheets of the
// window and all its widgets are applied (polish is put off until then) and its layout is set up.
void CLumivueDlg::PrepareSyncRulerShow(QWidget *pRuler)
{
    pRuler->ensurePolished();   // and its children
    if (pRuler->layout())
        pRuler->layout()->activate();
}

void CLumivueDlg::showEvent(QShowEvent *pEvent)
{
    QDialog::showEvent(pEvent);
    ScheduleSyncRulers();
}

void CLumivueDlg::ResetSyncRulers()
{
    if (m_pSyncPlayProgressDlg)
        m_pSyncPlayProgressDlg->ResetSyncPlayInfo();
    if (m_pSyncPlayFullScreenDlg)
        m_pSyncPlayFullScreenDlg->ResetSyncPlayInfo();
}

void CLumivueDlg::SetSyncRulersInfo()
{
    if (!m_pDlgShow)
        return;
    std::vector<SyncWndInfo> vecInfo;
    FileTimeRange stEarliest{};
    FileTimeRange stLatest{};
    if (!m_pDlgShow->GetSyncPlayInfo(vecInfo, &stEarliest, &stLatest))
        return;
    if (m_pSyncPlayProgressDlg)
        m_pSyncPlayProgressDlg->SetSyncPlayInfo(&vecInfo, &stEarliest, &stLatest);
    if (m_pSyncPlayFullScreenDlg)
        m_pSyncPlayFullScreenDlg->SetSyncPlayInfo(&vecInfo, &stEarliest, &stLatest);
}

void CLumivueDlg::RedrawSyncRulers()
{
    if (m_pSyncPlayProgressDlg && m_pSyncPlayProgressDlg->isVisible())
        m_pSyncPlayProgressDlg->DrawTimeRuler();
    if (m_pSyncPlayFullScreenDlg && m_pSyncPlayFullScreenDlg->isVisible())
        m_pSyncPlayFullScreenDlg->DrawTimeRuler();
}

void CLumivueDlg::UpdateSyncRulersTime(double dPrecent, const KESTRA_SYSTEM_TIME &stTime)
{
    Q_UNUSED(dPrecent);
    if (m_pSyncPlayProgressDlg && m_pSyncPlayProgressDlg->isVisible())
        m_pSyncPlayProgressDlg->UpdatePlayTime(&stTime);
    if (m_pSyncPlayFullScreenDlg && m_pSyncPlayFullScreenDlg->isVisible())
        m_pSyncPlayFullScreenDlg->UpdatePlayTime(&stTime);
}

// ---- Stack dialogs of the open roads

bool CLumivueDlg::RunInputURLDlg(OpenInfo *pOut)
{
    if (!pOut)
        return false;
    InputURLDlg dlg(this);
    dlg.Init();
    dlg.resize(380, 180);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    QString strURL;
    int nTransmitMode = TRANSMIT_MODE_TCP;
    int nPort = 0;
    dlg.GetInputInfo(strURL, nTransmitMode, nPort);
    pOut->MediaType = MEDIA_TYPE_STREAM;
    pOut->FilePath = strURL;
    pOut->TransmitMode = nTransmitMode;
    pOut->Port = nPort;
    return true;
}

bool CLumivueDlg::ShowGetDecryptKeyDlg(QMap<QString, QString> &mapPathToKey)
{
    if (mapPathToKey.isEmpty())
        return false;
    CGetDecryptKeyDlg dlg(this);
    dlg.Init();
    dlg.SetFileList(mapPathToKey);
    const int nFiles = int(mapPathToKey.size());
    dlg.resize(400, nFiles > 6 ? 375 : 30 * nFiles + 185);
    // Entry checks that come back while the prompt is up wait for it (one prompt at a time);
    // they are taken up from the event loop once it has closed.
    const bool bOuter = m_OpenQueue.HoldChecks();
    const int nResult = dlg.exec();
    if (bOuter) {
        m_OpenQueue.ReleaseChecks();
        if (m_OpenQueue.HasChecksBack())
            QMetaObject::invokeMethod(this, [this] { TakeUpEntryChecks(); }, Qt::QueuedConnection);
    }
    if (nResult != QDialog::Accepted)
        return false;
    dlg.GetKeyList(mapPathToKey);
    return true;
}

// ---- Player dialogs

bool CLumivueDlg::On_ShowPlaySettingDlg()
{
    if (!m_pPlayerSetDlg) {
        m_pPlayerSetDlg = SafeNew<CPlayerSetDlg>(this);
        if (!m_pPlayerSetDlg)
            return false;
        connect(m_pPlayerSetDlg, &CPlayerSetDlg::ApplyPlayerSetting, this, &CLumivueDlg::On_ApplyPlayerSetting);
        m_pPlayerSetDlg->resize(560, 470);
        if (!m_pPlayerSetDlg->Init()) {
            qDebug("CLumivueDlg::On_ShowPlaySettingDlg() CPlayerSetDlg::Init fail");
            SafeDelete(m_pPlayerSetDlg);
            return false;
        }
    }
    if (m_pPlayerSetDlg->isVisible())
        return false;
    // Filled afresh each time: what the dialog showed last is not what it starts from.
    PLAYERSET_INFO stInfo;
    stInfo.TopMode = m_nTopMode;
    stInfo.ExitKeepPlaylistFiles = m_stConfigInfo.ExitKeepPlaylistFiles;
    stInfo.KeepPlayProgress = m_stConfigInfo.KeepPlayProgress;
    stInfo.AutoAddSimilarFileName = m_stConfigInfo.AutoAddSimilarFileName;
    stInfo.CapPicFolder = m_stConfigInfo.CapPicFolder;
    stInfo.CapPicSaveType = m_stConfigInfo.CapPicSaveType;
    stInfo.ConCapPicMode = m_stConfigInfo.ConCapPicMode;
    stInfo.ConCapPicGap = m_stConfigInfo.ConCapPicGap;
    stInfo.MaxConCapPicNum = m_stConfigInfo.MaxConCapPicNum;
    stInfo.HotKeys = m_stConfigInfo.HotKeys;
    m_pPlayerSetDlg->SetPlayerSetting(&stInfo);
    m_pPlayerSetDlg->exec();
    return true;
}

bool CLumivueDlg::On_ApplyPlayerSetting()
{
    if (!m_pPlayerSetDlg)
        return false;
    PLAYERSET_INFO stInfo;
    if (!m_pPlayerSetDlg->GetPlayerSetting(&stInfo))
        return false;
    // The guide flag and the language are not the dialog's to change; the file is written at exit.
    m_stConfigInfo.ExitKeepPlaylistFiles = stInfo.ExitKeepPlaylistFiles;
    m_stConfigInfo.KeepPlayProgress = stInfo.KeepPlayProgress;
    m_stConfigInfo.AutoAddSimilarFileName = stInfo.AutoAddSimilarFileName;
    m_stConfigInfo.CapPicFolder = stInfo.CapPicFolder;
    m_stConfigInfo.CapPicSaveType = stInfo.CapPicSaveType;
    m_stConfigInfo.ConCapPicMode = stInfo.ConCapPicMode;
    m_stConfigInfo.ConCapPicGap = stInfo.ConCapPicGap;
    m_stConfigInfo.MaxConCapPicNum = stInfo.MaxConCapPicNum;
    m_stConfigInfo.HotKeys = stInfo.HotKeys;
    SetTopMode(stInfo.TopMode);
    On_UpdateCtrlsState();
    return true;
}

bool CLumivueDlg::On_ShowAboutDlg()
{
    AboutDlg dlg(this);
    dlg.Init();
    dlg.resize(350, 200);
    dlg.exec();
    return true;
}

bool CLumivueDlg::On_ShowColorAdjustDlg()
{
    if (!m_pDlgShow || !IsActiveState(m_pDlgShow->GetCurPlayState()))
        return false;
    ColorAdjustDlg dlg(this);
    dlg.Init();
    dlg.resize(410, 260);
    connect(&dlg, &ColorAdjustDlg::Sig_AdjustColor, this, &CLumivueDlg::On_AdjustSelWndColor);
    dlg.SetColorValue(m_nBrightness, m_nContrast, m_nSaturation, m_nHue);
    dlg.exec();
    return true;
}

bool CLumivueDlg::On_AdjustSelWndColor(int nBrightness, int nContrast, int nSaturation, int nHue)
{
    if (!m_pDlgShow || !IsActiveState(m_pDlgShow->GetCurPlayState()))
        return false;
    m_pDlgShow->SetColor(nBrightness, nContrast, nSaturation, nHue);
    // Later opens apply them too.
    m_nBrightness = nBrightness;
    m_nContrast = nContrast;
    m_nSaturation = nSaturation;
    m_nHue = nHue;
    return true;
}

bool CLumivueDlg::RunLocateDlg(int nMode)
{
    if (!m_pDlgShow)
        return false;
    if (IsSelNetStreamActive()) {
        ShowNotice("IDS_MainWnd_UnSupportInOpenNetStream", QStringLiteral("The operation is not supported in open net stream."));
        return false;
    }
    if (!IsActiveState(m_pDlgShow->GetCurPlayState()))
        return false;
    CLocateDlg dlg(this);
    dlg.Init();
    dlg.resize(400, 130);
    connect(&dlg, &CLocateDlg::Sig_PlayLocate, this, &CLumivueDlg::On_PlayLocate);
    dlg.SetLocateInfo(nMode, nMode == 0 ? int(m_pDlgShow->GetSelFileTime()) : m_pDlgShow->GetSelFileTotalFrames());
    dlg.exec();
    return true;
}

bool CLumivueDlg::On_ShowTimeLocateDlg()
{
    return RunLocateDlg(0);
}

bool CLumivueDlg::On_ShowFrameLocateDlg()
{
    return RunLocateDlg(1);
}

bool CLumivueDlg::On_ShowWatermarkDlg()
{
    if (!m_pWatermarkDlg) {
        m_pWatermarkDlg = SafeNew<CWatermarkDlg>(this);
        if (!m_pWatermarkDlg)
            return false;
        if (!m_pWatermarkDlg->Init()) {
            qDebug("CLumivueDlg::On_ShowWatermarkDlg() CWatermarkDlg::Init fail");
            SafeDelete(m_pWatermarkDlg);
            return false;
        }
        m_pWatermarkDlg->resize(320, 260);
        connect(m_pWatermarkDlg, &CWatermarkDlg::Sig_WatermarkTimer, this, &CLumivueDlg::On_WatermarkTimer);
    }
    // On the play area's bottom-left corner, in screen coordinates.
    if (m_pDlgShow) {
        const QPoint ptBottomLeft = m_pDlgShow->mapToGlobal(QPoint(0, m_pDlgShow->height()));
        m_pWatermarkDlg->move(ptBottomLeft.x(), ptBottomLeft.y() - m_pWatermarkDlg->height());
    }
    m_pWatermarkDlg->show();
    On_WatermarkTimer();
    return true;
}

bool CLumivueDlg::On_WatermarkTimer()
{
    if (!m_pDlgShow || !m_pWatermarkDlg || !m_pWatermarkDlg->isVisible())
        return false;
    WATERMARK_INFO stInfo{};
    m_pDlgShow->GetSelWatermarkInfo(&stInfo);
    return m_pWatermarkDlg->SetWatermarkInfo(&stInfo);
}

bool CLumivueDlg::On_ShowFileInfoDlg()
{
    if (!m_pDlgShow)
        return false;
    const int nSel = m_pDlgShow->GetSelWndIndex();
    if (!IsActiveState(m_pDlgShow->GetPlayState(nSel)))
        return true;
    CFileInfoDlg dlg(this);
    dlg.Init();
    dlg.resize(400, 320);
    VIDEO_INFO stInfo{};
    m_pDlgShow->GetSelVideoInfo(&stInfo);
    // A copy of the playlist's picture: the dialog may outlive a thumbnail update.
    QPixmap pixThumb;
    if (m_pPlaylist)
        pixThumb = m_pPlaylist->GetThumbnail(m_pDlgShow->GetFilePath(nSel));
    dlg.SetFileInfo(&stInfo, m_pDlgShow->GetSelFileTime(), pixThumb.isNull() ? nullptr : &pixThumb);
    dlg.exec();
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
