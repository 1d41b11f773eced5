// CLumivueDlg: drag and drop on the main window: what a drag offers (the drop hint), and a drop's
// paths looked at on a worker (the files the library plays, folders read by name), then listed
// and opened one step per turn like a list of files.
#include "app/CLumivueDlg.h"

#include "app/AutoExpandWnd.h"
#include "app/COpenQueue.h"
#include "common/SafeNew.h"
#include "common/WorkerLink.h"
#include "playback/CDlgShow.h"
#include "playback/CPlayHelper.h"
#include "playback/CPlayWnd.h"
#include "playlist/CPlaylist.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMutex>
#include <QUrl>

#include <atomic>
#include <memory>

bool CLumivueDlg::IsDroppable(const QUrl &url) const
{
    const QString strLocal = url.toLocalFile();
    if (!strLocal.isEmpty())
        return QFileInfo(strLocal).isFile();
    return m_pPlaylist && m_pPlaylist->IndexOfFile(url.toString()) >= 0;
}

int CLumivueDlg::CountDroppable(const QList<QUrl> &lstUrls) const
{
    int n = 0;
    for (const QUrl &url : lstUrls)
        if (IsDroppable(url))
            ++n;
    return n;
}

void CLumivueDlg::HideAutoExpandWnd()
{
    if (m_pAutoExpandWnd)
        m_pAutoExpandWnd->hide();
}

void CLumivueDlg::dragEnterEvent(QDragEnterEvent *pEvent)
{
    const QPoint ptPos = pEvent->position().toPoint();
    const bool bOverPlaylist = m_pPlaylist && m_pPlaylist->isVisible()
                               && m_pPlaylist->rect().contains(m_pPlaylist->mapFrom(this, ptPos));
    if (IsSyncPlay() || IsFileCutWndVisible() || bOverPlaylist) {
        pEvent->ignore();
        return;
    }
    if (!pEvent->mimeData() || !pEvent->mimeData()->hasUrls()) {
        pEvent->ignore();
        return;
    }
    const int n = CountDroppable(pEvent->mimeData()->urls());
    if (m_pDlgShow && m_pDlgShow->isVisible() && n > m_pDlgShow->GetPlayWndNum() && m_pDlgShow->GetPlayWndNum() != 16)
        emit Sig_ShowAutoExpandWnd(n, false);
    pEvent->acceptProposedAction();
}

void CLumivueDlg::dragMoveEvent(QDragMoveEvent *pEvent)
{
    if (!pEvent->mimeData() || !pEvent->mimeData()->hasUrls())
        return;
    const int n = CountDroppable(pEvent->mimeData()->urls());
    if (m_pAutoExpandWnd && m_pAutoExpandWnd->isVisible()) {
        const QPoint ptGlobal = mapToGlobal(pEvent->position().toPoint());
        emit Sig_ShowAutoExpandWnd(n, m_pAutoExpandWnd->frameGeometry().contains(ptGlobal));
    }
    pEvent->acceptProposedAction();
}

void CLumivueDlg::dragLeaveEvent(QDragLeaveEvent *pEvent)
{
    Q_UNUSED(pEvent);
    HideAutoExpandWnd();
}

bool CLumivueDlg::On_ShowAutoExpandWnd(int nFileNum, bool bIsHoverWnd)
{
    if (!m_pDlgShow)
        return false;
    if (!m_pAutoExpandWnd) {
        m_pAutoExpandWnd = SafeNew<AutoExpandWnd>(this);
        if (!m_pAutoExpandWnd)
            return false;
        m_pAutoExpandWnd->Init();
    }
    const int nX = (m_pDlgShow->width() - m_pAutoExpandWnd->width()) / 2;
    const int nY = m_pDlgShow->height() - m_pAutoExpandWnd->height() - 2;
    m_pAutoExpandWnd->move(m_pDlgShow->mapToGlobal(QPoint(nX, nY)));
    m_pAutoExpandWnd->show();
    const int nNum = nFileNum <= 4 ? 4 : nFileNum <= 9 ? 9 : 16;
    return m_pAutoExpandWnd->SetExpandInfo(nNum, bIsHoverWnd);
}

void CLumivueDlg::dropEvent(QDropEvent *pEvent)
{
    if (IsFileCutWndVisible() || !m_pPlaylist || !m_pDlgShow || !pEvent->mimeData()) {
        HideAutoExpandWnd();
        return;
    }
    DropRequest stDrop;
    stDrop.lstUrls = pEvent->mimeData()->urls();
    if (stDrop.lstUrls.isEmpty()) {
        HideAutoExpandWnd();
        return;
    }
    pEvent->acceptProposedAction();
    stDrop.ptGlobal = mapToGlobal(pEvent->position().toPoint());
    stDrop.bOnHint = m_pAutoExpandWnd && m_pAutoExpandWnd->isVisible()
                     && m_pAutoExpandWnd->frameGeometry().contains(stDrop.ptGlobal);
    HideAutoExpandWnd();
    QStringList lstLocal;
    for (const QUrl &url : std::as_const(stDrop.lstUrls))
        if (const QString strLocal = url.toLocalFile(); !strLocal.isEmpty())
            lstLocal << strLocal;
    // Whether the library plays a file is found by opening it (a probe and a decoder for each),
    // and a folder is read: on a worker. The drop is listed and opened when the answer is back.
    m_OpenQueue.DropStarted();
    LookAtDrop(stDrop, lstLocal, 0);
}

// What a drop's worker has found so far; read by the bound when the worker is stuck.
struct CLumivueDlg::DropLook
{
    QMutex mutex;                  // guards stFound and nDone's steps together
    std::atomic<int> nDone{0};     // the paths looked at
    DropRequest stFound;
};

void CLumivueDlg::LookAtDrop(const DropRequest &stDrop, const QStringList &lstLocal, qsizetype nFrom)
{
    auto pLook = std::make_shared<DropLook>();
    pLook->stFound = stDrop;
    const QStringList lstAsk = lstLocal.mid(nFrom);
    RunOnWorker([this, pLook, lstAsk] {
        for (const QString &strLocal : lstAsk) {
            // A folder's files go in by name, as Open Folder lists them. A pipe or a device is not
            // asked of the library (a pipe without a writer would hold the drop for ever): it goes
            // in unclassified, and its window refuses it at once.
            const QFileInfo fi(strLocal);
            const bool bDir = fi.isDir();
            QStringList lstFiles;
            bool bPlayable = false;
            if (bDir)
                ListFolderFiles(strLocal, lstFiles, kMaxPickCount);
            else
                bPlayable = CPlayHelper::IsFilePlayable(strLocal);
            const bool bLink = !bDir && !bPlayable && fi.isSymLink();
            QMutexLocker lock(&pLook->mutex);
            if (bDir)
                pLook->stFound.mapFolders.insert(strLocal, lstFiles);
            if (bPlayable)
                pLook->stFound.setPlayable.insert(strLocal);
            if (bLink)
                pLook->stFound.setLinks.insert(strLocal);
            ++pLook->nDone;
        }
        QMutexLocker lock(&pLook->mutex);
        return std::function<void()>([this, stFound = pLook->stFound] { FinishDrop(stFound); });
    }, [this, pLook, lstLocal, nFrom] {
        DropRequest stFound;
        qsizetype nStuck = 0;
        {
            QMutexLocker lock(&pLook->mutex);
            stFound = pLook->stFound;
            nStuck = nFrom + pLook->nDone.load();
        }
        // The path it is stuck on is given up; the ones after it get a worker of their own.
        if (nStuck < lstLocal.size()) {
            qDebug("CLumivueDlg::LookAtDrop() no answer after %d ms: %s given up", CPlayWnd::OpenBoundMs(),
                   qUtf8Printable(lstLocal.at(nStuck)));
            stFound.setGivenUp.insert(lstLocal.at(nStuck));
        }
        if (nStuck + 1 < lstLocal.size())
            LookAtDrop(stFound, lstLocal, nStuck + 1);
        else
            FinishDrop(stFound);
    }, std::shared_ptr<const std::atomic<int>>(pLook, &pLook->nDone));
}

void CLumivueDlg::FinishDrop(const DropRequest &stDrop)
{
    m_OpenQueue.DropFinished();
    // The cut panel may have opened since the drop.
    if (IsFileCutWndVisible() || !m_pPlaylist || !m_pDlgShow)
        return;
    QList<OpenInfo> lstRequests;
    bool bAnyNew = false;
    auto entryRequest = [this](const QString &strPath, OpenInfo *pOut) {
        OpenInfo stEntry;
        const int nRow = m_pPlaylist->IndexOfFile(strPath);
        if (nRow < 0 || !m_pPlaylist->GetItemInfo(nRow, &stEntry))
            return false;
        pOut->MediaType = stEntry.MediaType;
        pOut->DecryptKey = stEntry.DecryptKey;
        pOut->IsEncrypt = stEntry.IsEncrypt;
        pOut->TransmitMode = stEntry.TransmitMode;
        pOut->Port = stEntry.Port;
        pOut->FilePath = strPath;
        return true;
    };
    for (const QUrl &url : stDrop.lstUrls) {
        const QString strLocal = url.toLocalFile();
        OpenInfo stRequest;
        if (!strLocal.isEmpty()) {
            if (const auto it = stDrop.mapFolders.constFind(strLocal); it != stDrop.mapFolders.cend()) {
                // A folder's files, each only its path until the thumbnail worker comes to it, as
                // Open Folder lists them; a file listed already opens as its entry (with its key).
                for (const QString &strFile : it.value()) {
                    OpenInfo stFile;
                    if (!entryRequest(strFile, &stFile)) {
                        stFile.FilePath = strFile;
                        bAnyNew = true;
                    }
                    lstRequests << stFile;
                }
                continue;
            }
            const bool bListed = m_pPlaylist->IndexOfFile(strLocal) >= 0;
            if (stDrop.setPlayable.contains(strLocal)) {
                if (!bListed) {
                    stRequest.MediaType = MEDIA_TYPE_FILE;
                    stRequest.FilePath = strLocal;
                    bAnyNew = true;
                } else {
                    entryRequest(strLocal, &stRequest);
                }
            } else {
                if (stDrop.setLinks.contains(strLocal))
                    continue;
                stRequest.MediaType = MEDIA_TYPE_UNKNOWN;
                stRequest.FilePath = strLocal;
                bAnyNew = bAnyNew || !bListed;
            }
            lstRequests << stRequest;
        } else if (entryRequest(url.toString(), &stRequest)) {
            lstRequests << stRequest;
        } else {
            // Neither a file nor an entry: nothing to add or open, but it counts against the room.
            bAnyNew = true;
        }
    }

    const int nWndNum = m_pDlgShow->GetPlayWndNum();
    const int nCount = int(lstRequests.size());
    if (stDrop.bOnHint && nCount > nWndNum && nWndNum != 16)
        On_ChangePlayWndNum(nCount >= 10 ? 16 : nCount >= 5 ? 9 : 4);   // shows every window of the new layout

    // Listed first, then opened, like a drop of one entry; one entry or open per turn of the
    // event loop, so that a drop of many files never holds the GUI thread (RunDropStep).
    if (!lstRequests.isEmpty()) {
        const quint64 nRequest = m_OpenQueue.AddDrop(lstRequests, bAnyNew, stDrop.ptGlobal, stDrop.setGivenUp);
        if (m_OpenQueue.CanRunStepNow()) {
            // A drop of one entry is listed and opened at once, as before.
            RunListStep();
            while (lstRequests.size() == 1 && m_OpenQueue.FrontIsOf(nRequest))
                RunListStep();
        }
    }
    HideAutoExpandWnd();
}
