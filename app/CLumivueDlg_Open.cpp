// CLumivueDlg: every road by which a file or a stream reaches a play window (pickers, folder,
// command line, URL, the playlist's request; a drop's own steps, looked at in _Drop.cpp), the one
// gate they end in, and the bounded workers that look at files first.
#include "app/CLumivueDlg.h"

#include "app/COpenQueue.h"
#include "playback/CDlgShow.h"
#include "playback/CPlayHelper.h"
#include "playback/CPlayWnd.h"
#include "playlist/CPlaylist.h"
#include "playlist/CPlaylistItem.h"
#include "ui/CCustomSlider.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "common/WorkerLink.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>

// The queue's windows are the grid's.
static_assert(COpenQueue::kWndCount == CDlgShow::kMaxWnd);

bool CLumivueDlg::GetOpenFileNames(QStringList &lstOut, int nMaxCount)
{
    if (m_strLastOpenDir.isEmpty())
        m_strLastOpenDir = QDir::currentPath();
    // "*" is this platform's every-file pattern ("*.*" would leave out names without a dot,
    // which recorder files often have).
    QStringList lstChosen = QFileDialog::getOpenFileNames(
        this, LangText("IDS_Global_OpenFile", QStringLiteral("Open File")), m_strLastOpenDir,
        tr("ALL File (*);;Media File (*.mp4 *.264)"));
    // The picker hands them in the order they were picked (or the disk's, for a whole folder
    // picked at once): they go in by name.
    CPlayHelper::SortByName(lstChosen);
    for (const QString &strPath : lstChosen) {
        if (lstOut.size() >= nMaxCount)
            break;
        lstOut << strPath;
    }
    if (lstOut.isEmpty())
        return false;
    m_strLastOpenDir = CPlayHelper::GetFileDir(lstOut.first());
    return true;
}

bool CLumivueDlg::ListFolderFiles(const QString &strDir, QStringList &lstOut, int nMaxCount)
{
    lstOut.clear();
    if (strDir.isEmpty() || !QFileInfo(strDir).isDir())
        return false;
    // Every file, hidden ones too.
    CPlayHelper::ListFolderByName(QDir::toNativeSeparators(strDir), lstOut, nMaxCount);
    return true;
}

bool CLumivueDlg::GetFolderFiles(QStringList &lstOut, int nMaxCount)
{
    const QString strDir = CPlayHelper::BrowseFolder(this, LangText("IDS_Global_OpenFolder", QStringLiteral("Open Folder")),
                                                     m_strLastOpenDir);
    return ListFolderFiles(strDir, lstOut, nMaxCount);
}

bool CLumivueDlg::On_OpenFiles()
{
    if (RefuseOpenRequest())
        return false;
    QStringList lstFiles;
    return GetOpenFileNames(lstFiles, kMaxPickCount) && OpenFileList(lstFiles);
}

bool CLumivueDlg::On_OpenFolder()
{
    if (RefuseOpenRequest())
        return false;
    QStringList lstFiles;
    return GetFolderFiles(lstFiles, kMaxPickCount) && OpenFileList(lstFiles);
}

bool CLumivueDlg::On_AddFiles()
{
    QStringList lstFiles;
    if (!GetOpenFileNames(lstFiles, kMaxPickCount))
        return false;
    // Up to 201 entries: listed one per turn like the files of OpenFileList, none opened.
    return QueueFileList(lstFiles, false);
}

bool CLumivueDlg::OpenFileList(QStringList lstFiles)
{
    return QueueFileList(lstFiles, true);
}

bool CLumivueDlg::QueueFileList(const QStringList &lstFiles, bool bOpen)
{
    if (lstFiles.isEmpty() || !m_pPlaylist || !m_pDlgShow || m_bUnInitDone)
        return false;
    // A relative path (the command line's) names the file only from the folder the program was
    // started in: the entry, saved with the playlist, must name it from anywhere. Made absolute
    // now, while the current folder is the one the caller meant.
    QStringList lstPaths;
    for (QString strPath : lstFiles) {
        if (!strPath.isEmpty() && !strPath.contains(QStringLiteral("://")))
            strPath = QDir::cleanPath(QFileInfo(strPath).absoluteFilePath());
        lstPaths << strPath;
    }
    m_OpenQueue.AddFileList(lstPaths, bOpen);
    // Each entry costs a row widget and each open a port and a worker: done all at once, sixteen
    // of them held the GUI thread for a tenth of a second and more on a loaded machine.
    StartListSteps();
    return true;
}

void CLumivueDlg::StartListSteps()
{
    if (m_OpenQueue.CanRunStepNow())
        RunListStep();
}

void CLumivueDlg::QueueListStep()
{
    if (!m_OpenQueue.BeginPost())
        return;
    // Queued to this window: dropped with it if it goes first.
    QMetaObject::invokeMethod(this, [this] {
        m_OpenQueue.EndPost();
        RunListStep();
    }, Qt::QueuedConnection);
}

void CLumivueDlg::RunListStep()
{
    if (m_OpenQueue.IsEmpty())
        return;
    if (!m_pPlaylist || !m_pDlgShow || m_bUnInitDone) {
        m_OpenQueue.ClearSteps();
        return;
    }
    const COpenQueue::Step stStep = m_OpenQueue.TakeFront();
    if (stStep.eKind != COpenQueue::Step::DropOpen && IsListFull(stStep)) {
        // The rest of this request goes with the notice, before its nested event loop runs; a
        // drop still opens what it listed.
        m_OpenQueue.EndRequest(stStep.nRequest);
        if (stStep.eKind != COpenQueue::Step::SavedEntry)
            ShowNotice("IDS_MainWnd_PlaylistIsMax", QStringLiteral("Playlist is Maximum, can not add!"));
    } else {
        m_OpenQueue.SetInStep(true);
        if (stStep.eKind == COpenQueue::Step::ListFile)
            RunListFileStep(stStep);
        else if (stStep.eKind == COpenQueue::Step::SavedEntry)
            AddRequestEntry(stStep.stRequest);
        else
            RunDropStep(stStep);
        m_OpenQueue.SetInStep(false);
    }
    QueueListStep();
}

bool CLumivueDlg::IsListFull(const COpenQueue::Step &stStep) const
{
    // A drop that brings no new entry is never refused: its entries are all listed already.
    if (stStep.eKind == COpenQueue::Step::DropEntry)
        return m_pPlaylist->count() > CPlaylist::kMaxItemCount - 1 && stStep.pDrop && stStep.pDrop->bAnyNew;
    return m_pPlaylist->count() >= CPlaylist::kMaxItemCount;
}

void CLumivueDlg::RunListFileStep(const COpenQueue::Step &stStep)
{
    OpenInfo stAdd;
    stAdd.FilePath = stStep.stRequest.FilePath;
    // A path already listed is accepted without a second entry; that entry (and its key) opens.
    m_pPlaylist->AddFileItem(&stAdd);
    const int nRow = m_pPlaylist->IndexOfFile(stAdd.FilePath);
    OpenInfo stOpenInfo;
    // Synchronous play may have begun since the list was given: the file is listed, and the
    // selection stays where the group has it. A playlist entry asked for the window since (its
    // check still on a worker) is the newer request and keeps the window.
    if (nRow >= 0 && stStep.nWnd >= 0 && stStep.nWnd < m_pDlgShow->GetPlayWndNum() && !IsSyncPlay()
        && !m_OpenQueue.IsWndChecking(stStep.nWnd) && m_pPlaylist->GetItemInfo(nRow, &stOpenInfo)) {
        m_pDlgShow->On_ChangeSelWnd(stStep.nWnd);
        OpenFileInWnd(stStep.nWnd, &stOpenInfo);
    }
}

void CLumivueDlg::RunDropStep(const COpenQueue::Step &stStep)
{
    if (!stStep.pDrop)
        return;
    const bool bGivenUp = stStep.pDrop->setGivenUp.contains(stStep.stRequest.FilePath);
    if (stStep.eKind == COpenQueue::Step::DropEntry) {
        AddRequestEntry(stStep.stRequest);
        // Its look did not answer: its open would hang the same way. It fails as an open fails.
        if (bGivenUp)
            m_pPlaylist->SetItemState(stStep.stRequest.FilePath, true);
        ++stStep.pDrop->nReached;
        return;
    }
    if (bGivenUp)
        return;
    // The opens follow the whole listing, as for a drop of one entry: when the full playlist let
    // only one of them in, it opens in the window it was dropped on.
    const int nReached = stStep.pDrop->nReached;
    if (stStep.nIndex >= nReached || stStep.nWnd < 0 || IsSyncPlay())
        return;
    OpenInfo stRequest = stStep.stRequest;
    if (nReached == 1) {
        const QRect rcArea(m_pDlgShow->mapToGlobal(QPoint(0, 0)), m_pDlgShow->size());
        if (rcArea.contains(stStep.pDrop->ptGlobal))
            m_pDlgShow->SelectWndByGlobalPos(stStep.pDrop->ptGlobal);
        OpenFileInWnd(m_pDlgShow->GetSelWndIndex(), &stRequest);
    } else if (stStep.nWnd < m_pDlgShow->GetPlayWndNum()) {
        m_pDlgShow->On_ChangeSelWnd(stStep.nWnd);
        OpenFileInWnd(stStep.nWnd, &stRequest);
    }
}

void CLumivueDlg::AddRequestEntry(const OpenInfo &stRequest)
{
    if (stRequest.MediaType == MEDIA_TYPE_STREAM)
        m_pPlaylist->AddStreamItem(&stRequest);
    else
        m_pPlaylist->AddFileItem(&stRequest);
}

void CLumivueDlg::ListPendingEntries()
{
    // The program may end before their turn comes: the files given are saved with the playlist
    // all the same. The opens stay queued (the session may go on); the full playlist stops here
    // without its notice, which the queued step still shows when its turn comes.
    m_OpenQueue.TakeEntrySteps([this](const COpenQueue::Step &stStep) {
        if (m_pPlaylist->count() >= CPlaylist::kMaxItemCount)
            return false;
        if (stStep.eKind == COpenQueue::Step::ListFile) {
            OpenInfo stAdd;
            stAdd.FilePath = stStep.stRequest.FilePath;
            m_pPlaylist->AddFileItem(&stAdd);
        } else if (stStep.eKind == COpenQueue::Step::DropEntry) {
            RunDropStep(stStep);
        } else {
            AddRequestEntry(stStep.stRequest);
        }
        return true;
    });
}

bool CLumivueDlg::On_OpenURL()
{
    if (!m_pDlgShow)
        return false;
    if (RefuseOpenRequest())
        return false;
    if (m_pPlaylist && m_pPlaylist->count() >= CPlaylist::kMaxItemCount) {
        ShowNotice("IDS_MainWnd_PlaylistIsMax", QStringLiteral("Playlist is Maximum, can not add!"));
        return false;
    }
    OpenInfo stOpenInfo;
    if (!RunInputURLDlg(&stOpenInfo))
        return false;
    stOpenInfo.MediaType = MEDIA_TYPE_STREAM;
    // The entry first: an open that fails marks it invalid.
    if (m_pPlaylist)
        m_pPlaylist->AddStreamItem(&stOpenInfo);
    OpenFileInWnd(m_pDlgShow->GetSelWndIndex(), &stOpenInfo);
    On_UpdateCtrlsState();
    return true;
}

bool CLumivueDlg::On_OpenFileInSelWnd(OpenInfo stOpenInfo)
{
    return OpenFileInSelWnd(&stOpenInfo);
}

bool CLumivueDlg::RefuseOpenRequest()
{
    if (IsSyncPlay()) {
        ShowNotice("IDS_PlaySetDlg_UnSupportInSyncMode", QStringLiteral("The operation is not supported in synchronization mode."));
        return true;
    }
    if (IsFileCutWndVisible()) {
        ShowNotice("IDS_MainWnd_UnSupportInFileCut", QStringLiteral("The operation is not supported in file cut."));
        return true;
    }
    return false;
}

bool CLumivueDlg::AskEntryKey(OpenInfo *pOpenInfo)
{
    QMap<QString, QString> mapPathToKey;
    mapPathToKey.insert(pOpenInfo->FilePath, QString());
    if (!ShowGetDecryptKeyDlg(mapPathToKey))
        return false;
    pOpenInfo->IsEncrypt = true;
    pOpenInfo->DecryptKey = mapPathToKey.value(pOpenInfo->FilePath);
    if (m_pPlaylist)
        m_pPlaylist->SetDecryptKey(pOpenInfo->FilePath, pOpenInfo->DecryptKey);
    return true;
}

bool CLumivueDlg::OpenFileInSelWnd(OpenInfo *pOpenInfo)
{
    if (!m_pDlgShow || !pOpenInfo)
        return false;
    if (RefuseOpenRequest())
        return false;
    const int nSel = m_pDlgShow->GetSelWndIndex();
    if (pOpenInfo->MediaType != MEDIA_TYPE_STREAM && m_pPlaylist && m_pPlaylist->IndexOfFile(pOpenInfo->FilePath) >= 0) {
        if (!pOpenInfo->EncryptChecked && COpenQueue::IsWnd(nSel)) {
            // Whether the file is encrypted is found by analysing it: on a worker. The window
            // selected now takes the file when the answer is back (OpenCheckedEntry).
            COpenQueue::EntryCheck stCheck = m_OpenQueue.NewCheck(nSel, *pOpenInfo);
            RunOnWorker([this, stCheck]() mutable {
                stCheck.bAnalysed = CPlayHelper::IsFileEncrypted(stCheck.stOpenInfo.FilePath, &stCheck.bEncrypted);
                return std::function<void()>([this, stCheck] { On_EntryChecked(stCheck); });
            }, [this, stCheck] { On_EntryCheckGivenUp(stCheck); });
            On_UpdateCtrlsState();   // Stop is offered while the entry is checked
            return true;
        }
        if (pOpenInfo->EncryptChecked && pOpenInfo->IsEncrypt && pOpenInfo->DecryptKey.isEmpty() && !AskEntryKey(pOpenInfo))
            return false;
    }
    return OpenFileInWnd(nSel, pOpenInfo);
}

void CLumivueDlg::On_EntryChecked(const COpenQueue::EntryCheck &stCheck)
{
    m_OpenQueue.CheckBack(stCheck);
    TakeUpEntryChecks();
}

void CLumivueDlg::On_EntryCheckGivenUp(const COpenQueue::EntryCheck &stCheck)
{
    // The file did not answer its check (a network folder that hangs): its open would hang the
    // same way. It fails as an open fails, and the window waits for it no more.
    const bool bCurrent = m_OpenQueue.EndCheck(stCheck);
    if (bCurrent)
        m_OpenQueue.TakeStopWhenOpen(stCheck.nWnd);
    if (m_bUnInitDone || !m_pPlaylist || !m_pDlgShow)
        return;
    m_pPlaylist->SetItemState(stCheck.stOpenInfo.FilePath, true);
    if (bCurrent && stCheck.nWnd == m_pDlgShow->GetSelWndIndex())
        On_UpdateCtrlsState();
    if (bCurrent && stCheck.stAdvance.bActive)
        AdvanceList(stCheck.nWnd, stCheck.stAdvance.strEnded, stCheck.stAdvance.strTried, stCheck.stAdvance.nArrivals);
}

void CLumivueDlg::TakeUpEntryChecks()
{
    // A prompt shown meanwhile takes them up again when it closes (ShowGetDecryptKeyDlg).
    COpenQueue::EntryCheck stCheck;
    while (m_OpenQueue.TakeCheckBack(&stCheck))
        OpenCheckedEntry(stCheck);
}

bool CLumivueDlg::OpenCheckedEntry(const COpenQueue::EntryCheck &stCheck)
{
    if (m_bUnInitDone || !m_pDlgShow || !m_pPlaylist) {
        m_OpenQueue.EndCheck(stCheck);
        return false;
    }
    // The entry may have been removed while its file was looked at: then nothing opens.
    CPlaylistItem *pItem = m_pPlaylist->ItemWidget(m_pPlaylist->IndexOfFile(stCheck.stOpenInfo.FilePath));
    Item_FileInfo stEntry;
    const bool bListed = pItem && pItem->GetFileInfo(&stEntry);
    // What was found is kept with the entry, so that its next open asks the file no more; also
    // when this open was replaced meanwhile.
    if (bListed && stCheck.bAnalysed) {
        stEntry.IsEncrypt = stCheck.bEncrypted;
        stEntry.EncryptChecked = true;
        pItem->SetFileInfo(&stEntry);
    }
    // A file that failed to open and is not known to be encrypted is invalid, whatever happens to
    // this open; an encrypted one waits for its key.
    if (bListed && stCheck.bAfterFailedOpen && !(stCheck.bAnalysed && stCheck.bEncrypted))
        m_pPlaylist->SetItemState(stCheck.stOpenInfo.FilePath, true);
    // A later open of the window replaced this one.
    if (!m_OpenQueue.EndCheck(stCheck))
        return false;
    const bool bStop = m_OpenQueue.TakeStopWhenOpen(stCheck.nWnd);
    if (!bListed)
        return false;
    OpenInfo stOpen = stCheck.stOpenInfo;
    if (stCheck.bAnalysed) {
        stOpen.IsEncrypt = stCheck.bEncrypted;
        stOpen.EncryptChecked = true;
    }
    // A key given to the entry since the request (the key prompt of the menu) is the one to use.
    if (!stEntry.DecryptKey.isEmpty())
        stOpen.DecryptKey = stEntry.DecryptKey;
    // A file that failed to open and is not encrypted fails the same way again; the list that went
    // on to it goes on past it.
    if (stCheck.bAfterFailedOpen && !stOpen.IsEncrypt) {
        if (stCheck.stAdvance.bActive)
            AdvanceList(stCheck.nWnd, stCheck.stAdvance.strEnded, stCheck.stAdvance.strTried, stCheck.stAdvance.nArrivals);
        return false;
    }
    // Synchronous play or the cut panel may have begun while the file was looked at.
    if (RefuseOpenRequest())
        return false;
    if (stOpen.IsEncrypt && stOpen.DecryptKey.isEmpty()) {
        // The window stays claimed while the prompt is up: an open of it meanwhile replaces this one.
        m_OpenQueue.RenewCheck(stCheck);
        const bool bKey = AskEntryKey(&stOpen);
        if (!m_OpenQueue.EndCheck(stCheck))
            return false;
        if (!bKey || m_bUnInitDone || RefuseOpenRequest())
            return false;
    }
    // A smaller layout may have hidden the window: the file goes to the window selected now,
    // unless that one waits for a check of its own, which was asked later.
    int nWnd = stCheck.nWnd;
    if (nWnd >= m_pDlgShow->GetPlayWndNum()) {
        nWnd = m_pDlgShow->GetSelWndIndex();
        if (!COpenQueue::IsWnd(nWnd) || m_OpenQueue.IsWndChecking(nWnd))
            return false;
    }
    if (!OpenFileInWnd(nWnd, &stOpen))
        return false;
    // The stop came during the check: the window opening now takes it as a stop during its open.
    if (bStop) {
        m_pDlgShow->Stop(nWnd);
        if (nWnd == m_pDlgShow->GetSelWndIndex())
            On_UpdateCtrlsState();
    }
    return true;
}

bool CLumivueDlg::OpenFileInWnd(int nWnd, OpenInfo *pOpenInfo)
{
    if (!m_pDlgShow || nWnd < 0 || nWnd >= CDlgShow::kMaxWnd || !m_pPlaylist || !pOpenInfo)
        return false;
    const int nSel = m_pDlgShow->GetSelWndIndex();
    if ((IsFileCutWndVisible() && nWnd == nSel) || m_pDlgShow->IsSyncPlay())
        return false;
    // What is opened here now is not replaced by a file of a list still being opened; an open
    // this window was waiting for is replaced: the list does not go on from it, and an entry still
    // being checked for it does not open.
    m_OpenQueue.OpenInWnd(nWnd);

    // The progress of what the window showed goes unless another open window still shows it;
    // also when the open below fails.
    const QString strOldPath = m_pDlgShow->GetFilePath(nWnd);
    if (!strOldPath.isEmpty() && !OtherWndShows(nWnd, strOldPath))
        ClearPlayProgress(strOldPath);
    if (!m_pDlgShow->OpenAndPlay(nWnd, pOpenInfo)) {
        m_pPlaylist->SetItemState(pOpenInfo->FilePath, true);
        if (nWnd == nSel)
            On_UpdateCtrlsState();
        return false;
    }
    // A file opens on a worker: the rest follows its result (On_PlayWndOpenFinished). Until then
    // the window is idle and its controls say so.
    if (m_pDlgShow->IsFileOpening(nWnd)) {
        if (nWnd == nSel)
            On_UpdateCtrlsState();
        return true;
    }
    FinishOpenInWnd(nWnd, pOpenInfo->FilePath);
    return true;
}

bool CLumivueDlg::On_PlayWndOpenFinished(int nWnd, QString strFilePath, bool bOpened)
{
    if (!m_pDlgShow || !m_pPlaylist)
        return false;
    const COpenQueue::ListAdvance stAdvance = m_OpenQueue.TakeAdvance(nWnd);
    if (!bOpened) {
        // Opened without its key (the pickers, the command line, a drop, the list's next file):
        // asked for as the playlist's own road asks, then opened again in this window. Such a
        // file is locked, not broken: the entry is marked invalid only when the check finds it
        // is not encrypted (OpenCheckedEntry), so that a prompt cancelled leaves it listed.
        const bool bAdvancing = stAdvance.bActive && stAdvance.strTried == strFilePath;
        const bool bAsking = AskKeyAfterFailedOpen(nWnd, strFilePath, bAdvancing ? stAdvance : COpenQueue::ListAdvance{});
        if (!bAsking)
            m_pPlaylist->SetItemState(strFilePath, true);
        if (nWnd == m_pDlgShow->GetSelWndIndex())
            On_UpdateCtrlsState();
        if (bAsking)
            return true;
        // The list went on to this entry when the file before it ended: it goes on past it.
        if (bAdvancing)
            AdvanceList(nWnd, stAdvance.strEnded, stAdvance.strTried, stAdvance.nArrivals);
        return true;
    }
    FinishOpenInWnd(nWnd, strFilePath);
    return true;
}

bool CLumivueDlg::AskKeyAfterFailedOpen(int nWnd, const QString &strFilePath, const COpenQueue::ListAdvance &stAdvance)
{
    const int nRow = m_pPlaylist->IndexOfFile(strFilePath);
    CPlaylistItem *pItem = m_pPlaylist->ItemWidget(nRow);
    Item_FileInfo stEntry;
    OpenInfo stOpen;
    // An open given up after the bound hung on the file: a check of it would hang the same way.
    if (m_bUnInitDone || !COpenQueue::IsWnd(nWnd) || m_pDlgShow->IsOpenGivenUp(nWnd) || !pItem || !pItem->GetFileInfo(&stEntry)
        || !m_pPlaylist->GetItemInfo(nRow, &stOpen) || stOpen.MediaType == MEDIA_TYPE_STREAM
        || !stEntry.DecryptKey.isEmpty() || (stEntry.EncryptChecked && !stEntry.IsEncrypt)
        || !QFileInfo(strFilePath).isFile())   // only a regular file can be an encrypted recording
        return false;
    // Once per entry: the check leaves its finding with the entry, and a key given that still does
    // not open is the play window's own failure.
    COpenQueue::EntryCheck stCheck = m_OpenQueue.NewCheck(nWnd, stOpen);
    stCheck.stOpenInfo.EncryptChecked = false;
    stCheck.bAfterFailedOpen = true;
    stCheck.stAdvance = stAdvance;
    if (stEntry.EncryptChecked) {
        stCheck.bAnalysed = true;
        stCheck.bEncrypted = true;
        // After this slot: the prompt is modal.
        QMetaObject::invokeMethod(this, [this, stCheck] { On_EntryChecked(stCheck); }, Qt::QueuedConnection);
        return true;
    }
    RunOnWorker([this, stCheck]() mutable {
        stCheck.bAnalysed = CPlayHelper::IsFileEncrypted(stCheck.stOpenInfo.FilePath, &stCheck.bEncrypted);
        return std::function<void()>([this, stCheck] { On_EntryChecked(stCheck); });
    }, [this, stCheck] { On_EntryCheckGivenUp(stCheck); });
    return true;
}

void CLumivueDlg::FinishOpenInWnd(int nWnd, const QString &strFilePath)
{
    const int nSel = m_pDlgShow->GetSelWndIndex();
    m_pPlaylist->SetItemState(strFilePath, false);
    // Only the selected window sounds.
    const bool bSound = nWnd == nSel && !m_bMute;
    m_pDlgShow->SetVolume(nWnd, bSound, bSound && m_pSliderSound ? m_pSliderSound->value() : 0);
    const int nOverlays = m_pDlgShow->GetRenderPrivateData(nWnd);
    for (int nBit : {1, 2, 4})
        m_pDlgShow->RenderPrivateData(nWnd, nBit, (nOverlays & nBit) != 0);
    // Resumed when the window opened a local file. The request's own MediaType is not asked: an
    // entry stays unclassified (0) until the thumbnail worker reaches it, which is usually after
    // a file given on the command line has opened.
    if (m_pDlgShow->GetSourceType(nWnd) == SOURCE_TYPE_FILE && m_stConfigInfo.KeepPlayProgress
        && m_stConfigInfo.PlaylistFiles.contains(strFilePath))
        m_pDlgShow->SetWndTimePos(nWnd, m_stConfigInfo.PlaylistFiles.value(strFilePath).FilePlayProgress);
    if (nWnd == nSel) {
        On_UpdateCtrlsState();
        On_PlayerTimer();
    }
    m_pDlgShow->SetColor(m_nBrightness, m_nContrast, m_nSaturation, m_nHue);
    if (m_nTopMode == TOP_MODE_PLAYING)
        ApplyTopModePlaying();
    if (!m_pPlayerTimer) {
        m_pPlayerTimer = SafeNew<QTimer>();
        if (m_pPlayerTimer)
            connect(m_pPlayerTimer, &QTimer::timeout, this, &CLumivueDlg::On_PlayerTimer);
    }
    if (m_pPlayerTimer && !m_pPlayerTimer->isActive())
        m_pPlayerTimer->start(1000);
}

// ---- Workers

// Made on first use, after the engine's own tables (the grid's windows take their ports first), so
// it is waited for before they go. At most as many threads as it had on the open pool.
CWorkerPool &CLumivueDlg::FileLookPool()
{
    static CWorkerPool s_pool(32, CPlayWnd::FileReadExitBound());
    return s_pool;
}

void CLumivueDlg::RunOnWorker(std::function<std::function<void()>()> fnWork, std::function<void()> fnGivenUp,
                              std::shared_ptr<const std::atomic<int>> pnSteps)
{
    // A link per task: one given up is let go of alone, and its thread is lent until it ends.
    auto pLink = std::make_shared<CWorkerLink<CLumivueDlg>>(this);
    m_lstWorkerLinks << pLink;
    const std::weak_ptr<CWorkerLink<CLumivueDlg>> wpLink = pLink;
    pLink->Run(FileLookPool(), 0, std::move(fnWork),
               [wpLink](CLumivueDlg *pDlg, const std::function<void()> &fnDone) {
                   if (pDlg->EndWorkerLink(wpLink.lock()))
                       fnDone();
               });
    ArmWorkerBound(wpLink, fnGivenUp, pnSteps, pnSteps ? pnSteps->load() : 0);
}

void CLumivueDlg::ArmWorkerBound(const std::weak_ptr<CWorkerLink<CLumivueDlg>> &wpLink,
                                 const std::function<void()> &fnGivenUp,
                                 const std::shared_ptr<const std::atomic<int>> &pnSteps, int nSteps)
{
    // Bound to this window: dropped with it.
    QTimer::singleShot(CPlayWnd::OpenBoundMs(), this, [this, wpLink, fnGivenUp, pnSteps, nSteps] {
        const std::shared_ptr<CWorkerLink<CLumivueDlg>> pLink = wpLink.lock();
        if (!pLink || !m_lstWorkerLinks.contains(pLink))
            return;   // back already
        if (pnSteps && pnSteps->load() != nSteps) {
            ArmWorkerBound(wpLink, fnGivenUp, pnSteps, pnSteps->load());
            return;
        }
        pLink->GiveUp();
        EndWorkerLink(pLink);
        fnGivenUp();
    });
}

bool CLumivueDlg::EndWorkerLink(const std::shared_ptr<CWorkerLink<CLumivueDlg>> &pLink)
{
    if (!pLink || !m_lstWorkerLinks.removeOne(pLink))
        return false;
    pLink->Release();
    return true;
}
