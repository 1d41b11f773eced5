#include "playlist/CPlaylist.h"

#include "common/SafeNew.h"
#include "ui/StyleSheets.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMutexLocker>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {

const char kListStyle[] = R"(#CPlaylist{
    background-color: rgb(38, 48, 53);
    border-top: 1px solid #000710;
    border-left: 1px solid #000710;
    border-bottom: 0px solid #000710;
    border-right: 0px solid #000710;
    show-decoration-selected: 1;
}
#CPlaylist::item:selected, #CPlaylist::item:selected:!active, #CPlaylist::item:hover{
    border: 1px solid rgb(38, 48, 53);
    background: rgba(255, 255, 255, 20);
}
#CPlaylist::item:selected:active{
    border: 1px solid rgb(38, 48, 53);
    background-color: rgb(38, 48, 53);
})";

} // namespace

CPlaylist::CPlaylist(QWidget *parent)
    : QListWidget(parent)
    , m_DragTemplateItem(this)
{
    RegisterPlayerTypes();
    m_DragTemplateItem.hide();

    setAcceptDrops(true);
    setDragEnabled(true);
    setMouseTracking(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragDropOverwriteMode(false);
    setDropIndicatorShown(false);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFixedWidth(kListWidth);
    setObjectName(QStringLiteral("CPlaylist"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    InitStyle();

    connect(this, &QListWidget::itemDoubleClicked, this, &CPlaylist::On_ItemDoubleClick);
    // Emitted on the worker's thread: delivered queued to this list on the GUI thread.
    connect(&m_ThumbThread, &GetThumbThread::Sig_UpdateThumbnail, this, &CPlaylist::On_UpdateThumbnail);
}

CPlaylist::~CPlaylist()
{
    // No Sig_CloseFile from here. When the list goes with its parent window, that window's own
    // destructor has already run and its slots must not be called; the grid closes its windows
    // itself when it is destroyed.
    disconnect(&m_ThumbThread, nullptr, this, nullptr);
    {
        const QSignalBlocker blocker(this);
        RemoveAll();
    }
    // The member's destructor waits for the file in work and frees the worker's port.
    m_ThumbThread.Stop();
}

void CPlaylist::InitStyle()
{
    setStyleSheet(QString::fromUtf8(kListStyle));
    verticalScrollBar()->setStyleSheet(StyleSheets::VerticalScrollBar());
    horizontalScrollBar()->setStyleSheet(StyleSheets::HorizontalScrollBar());
}

bool CPlaylist::StartThumbThread()
{
    if (!m_ThumbThread.isRunning())
        m_ThumbThread.start(QThread::InheritPriority);
    return true;
}

// ---- Adding and removing

bool CPlaylist::AddFileItem(const OpenInfo *pOpenInfo)
{
    if (count() >= kMaxItemCount || !pOpenInfo || pOpenInfo->MediaType == MEDIA_TYPE_STREAM)
        return false;
    const QString strPath = QDir::fromNativeSeparators(pOpenInfo->FilePath);
    if (strPath.isEmpty())
        return false;
    if (FindItemExact(strPath))
        return true;

    // Classified by the worker: until then MediaType 0 and nothing known but the path and key.
    Item_FileInfo stInfo;
    stInfo.FilePath = strPath;
    stInfo.DecryptKey = pOpenInfo->DecryptKey;
    StartThumbThread();
    m_ThumbThread.AddFile(strPath, stInfo.DecryptKey);
    return AddItem(&stInfo);
}

bool CPlaylist::AddStreamItem(const OpenInfo *pOpenInfo)
{
    if (count() >= kMaxItemCount || !pOpenInfo || pOpenInfo->MediaType != MEDIA_TYPE_STREAM)
        return false;
    if (FindItemExact(pOpenInfo->FilePath))
        return true;
    // No thumbnail task: a stream's picture comes from the play window that shows it.
    Item_FileInfo stInfo;
    stInfo.MediaType = MEDIA_TYPE_STREAM;
    stInfo.FilePath = pOpenInfo->FilePath;
    stInfo.TransmitMode = pOpenInfo->TransmitMode;
    stInfo.Port = pOpenInfo->Port;
    return AddItem(&stInfo);
}

bool CPlaylist::AddItem(const Item_FileInfo *pFileInfo)
{
    if (count() >= kMaxItemCount || !pFileInfo || pFileInfo->FilePath.isEmpty())
        return false;
    auto *pItem = SafeNew<QListWidgetItem>();
    if (!pItem)
        return false;
    auto *pWidget = SafeNew<CPlaylistItem>(this);
    if (!pWidget) {
        SafeDelete(pItem);
        return false;
    }
    addItem(pItem);
    pWidget->SetListItem(pItem);
    pWidget->setAcceptDrops(true);
    setItemWidget(pItem, pWidget);
    pWidget->SetFileInfo(pFileInfo);
    connect(pWidget, &CPlaylistItem::Sig_DeleteHoverItem, this, &CPlaylist::On_DeleteHoverItem);
    pItem->setSizeHint(RowSizeHint());
    return true;
}

QSize CPlaylist::RowSizeHint() const
{
    return QSize(viewport()->width(), kItemRowHeight);
}

bool CPlaylist::viewportEvent(QEvent *pEvent)
{
    if (pEvent->type() == QEvent::Resize) {
        const QSize sizeRow = RowSizeHint();
        for (int i = 0; i < count(); ++i)
            if (QListWidgetItem *pItem = item(i); pItem->sizeHint() != sizeRow)
                pItem->setSizeHint(sizeRow);
    }
    return QListWidget::viewportEvent(pEvent);
}

bool CPlaylist::RemoveItem(QListWidgetItem *pItem)
{
    if (RowOfItem(pItem) < 0)
        return false;
    CPlaylistItem *pWidget = WidgetOf(pItem);
    const QString strPath = pWidget ? pWidget->GetFilePath() : QString();
    emit Sig_CloseFile(strPath);
    m_ThumbThread.RemoveFile(strPath);

    // The receiver of Sig_CloseFile may have changed the list: look the row up again.
    const int nRow = RowOfItem(pItem);
    if (nRow < 0)
        return true;
    if (pWidget) {
        disconnect(pWidget, nullptr, this, nullptr);
        pWidget->SetListItem(nullptr);
        pWidget->hide();
    }
    // The view deletes the detached widget once control is back in the event loop: the remove
    // button that asked for this is still inside its click.
    removeItemWidget(pItem);
    QListWidgetItem *pTaken = takeItem(nRow);
    SafeDelete(pTaken);
    return true;
}

bool CPlaylist::RemoveItems(const QList<QListWidgetItem *> &lstItems)
{
    if (lstItems.isEmpty())
        return false;
    bool bAll = true;
    for (QListWidgetItem *pItem : lstItems)
        bAll = RemoveItem(pItem) && bAll;
    return bAll;
}

bool CPlaylist::RemoveAll()
{
    for (int nRow = count() - 1; nRow >= 0; --nRow)
        RemoveItem(item(nRow));
    return true;
}

bool CPlaylist::On_DeleteHoverItem(CPlaylistItem *pItem)
{
    if (!pItem)
        return false;
    for (int nRow = 0; nRow < count(); ++nRow)
        if (itemWidget(item(nRow)) == pItem)
            return RemoveItem(item(nRow));
    return false;
}

// ---- Lookups

CPlaylistItem *CPlaylist::WidgetOf(QListWidgetItem *pItem) const
{
    return pItem ? qobject_cast<CPlaylistItem *>(itemWidget(pItem)) : nullptr;
}

CPlaylistItem *CPlaylist::ItemWidget(int nRow) const
{
    return (nRow >= 0 && nRow < count()) ? WidgetOf(item(nRow)) : nullptr;
}

int CPlaylist::RowOfItem(const QListWidgetItem *pItem) const
{
    // By address only: an item that is not (or no longer) one of ours is never dereferenced.
    if (!pItem)
        return -1;
    for (int nRow = 0; nRow < count(); ++nRow)
        if (item(nRow) == pItem)
            return nRow;
    return -1;
}

QListWidgetItem *CPlaylist::FindItemExact(const QString &strPath) const
{
    if (strPath.isEmpty())
        return nullptr;
    for (int nRow = 0; nRow < count(); ++nRow) {
        QListWidgetItem *pItem = item(nRow);
        const CPlaylistItem *pWidget = WidgetOf(pItem);
        if (pWidget && pWidget->GetFilePath() == strPath)
            return pItem;
    }
    return nullptr;
}

QListWidgetItem *CPlaylist::FindItem(QString strPath) const
{
    return FindItemExact(QDir::fromNativeSeparators(strPath));
}

int CPlaylist::IndexOfFile(QString strPath) const
{
    QListWidgetItem *pItem = FindItem(strPath);
    return pItem ? row(pItem) : -1;
}

bool CPlaylist::GetItemInfo(int nRow, OpenInfo *pOpenInfo) const
{
    if (nRow < 0 || nRow >= count() || !pOpenInfo)
        return false;
    return GetItemInfoByItem(item(nRow), pOpenInfo);
}

bool CPlaylist::GetItemInfoByItem(QListWidgetItem *pItem, OpenInfo *pOpenInfo) const
{
    const CPlaylistItem *pWidget = WidgetOf(pItem);
    Item_FileInfo stInfo;
    if (!pOpenInfo || !pWidget || !pWidget->GetFileInfo(&stInfo))
        return false;
    pOpenInfo->MediaType = stInfo.MediaType;
    pOpenInfo->FilePath = stInfo.FilePath;
    pOpenInfo->IsEncrypt = stInfo.IsEncrypt;
    pOpenInfo->DecryptKey = stInfo.DecryptKey;
    pOpenInfo->EncryptChecked = stInfo.EncryptChecked;
    pOpenInfo->TransmitMode = stInfo.TransmitMode;
    pOpenInfo->Port = stInfo.Port;
    return true;
}

bool CPlaylist::GetLocalFiles(QStringList &lstOut) const
{
    if (count() == 0)
        return false;
    Item_FileInfo stInfo;
    for (int nRow = 0; nRow < count(); ++nRow) {
        const CPlaylistItem *pWidget = ItemWidget(nRow);
        if (pWidget && pWidget->GetFileInfo(&stInfo) && stInfo.MediaType == MEDIA_TYPE_FILE)
            lstOut.append(stInfo.FilePath);
    }
    return true;
}

QList<QListWidgetItem *> CPlaylist::GetInvalidItems() const
{
    QList<QListWidgetItem *> lstItems;
    Item_FileInfo stInfo;
    for (int nRow = 0; nRow < count(); ++nRow) {
        const CPlaylistItem *pWidget = ItemWidget(nRow);
        if (!pWidget || !pWidget->GetFileInfo(&stInfo))
            continue;
        // Only what is known to be bad: the worker or an open found it unplayable, or the file is
        // gone. An entry the worker has not reached yet is the user's file still waiting.
        if (stInfo.MediaType != MEDIA_TYPE_STREAM && (stInfo.Invalid || !QFile::exists(stInfo.FilePath)))
            lstItems.append(item(nRow));
    }
    return lstItems;
}

// ---- Open results, keys, pictures and progress

bool CPlaylist::On_ItemDoubleClick(QListWidgetItem *pCurItem)
{
    OpenInfo stOpenInfo;
    if (!GetItemInfoByItem(pCurItem, &stOpenInfo))
        return false;
    emit Sig_OpenFileInSelectedWnd(stOpenInfo);
    return true;
}

bool CPlaylist::SetItemState(QString strPath, bool bInvalid)
{
    CPlaylistItem *pWidget = WidgetOf(FindItemExact(strPath));
    Item_FileInfo stInfo;
    if (!pWidget || !pWidget->GetFileInfo(&stInfo))
        return false;
    // A stream never goes to the worker, whatever its scheme: the worker would take its URL for a
    // missing file and its record would overwrite the stream's type, transmit mode and port.
    if (!bInvalid && stInfo.MediaType != MEDIA_TYPE_STREAM && !strPath.contains(QStringLiteral("rtsp:"), Qt::CaseInsensitive)) {
        StartThumbThread();
        m_ThumbThread.AddFileToHead(strPath, stInfo.DecryptKey);
    }
    stInfo.Invalid = bInvalid;
    pWidget->SetFileInfo(&stInfo);
    return true;
}

bool CPlaylist::SetDecryptKey(QString strPath, QString strKey)
{
    CPlaylistItem *pWidget = WidgetOf(FindItem(strPath));
    if (!pWidget)
        return false;
    return pWidget->SetDecryptKey(std::move(strKey));
}

QPixmap CPlaylist::GetThumbnail(QString strPath) const
{
    const CPlaylistItem *pWidget = WidgetOf(FindItem(strPath));
    return pWidget ? pWidget->GetThumbPixmap() : QPixmap();
}

bool CPlaylist::On_UpdateThumbnail(QString strFilePath, QImage imgThumbnail, Item_FileInfo stFileInfo)
{
    if (strFilePath.isEmpty())
        return false;
    QMutexLocker lock(&m_ThumbMutex);
    bool bTaken = false;
    for (int nRow = 0; nRow < count(); ++nRow) {
        CPlaylistItem *pWidget = ItemWidget(nRow);
        Item_FileInfo stCur;
        if (!pWidget || pWidget->GetFilePath() != strFilePath || !pWidget->GetFileInfo(&stCur))
            continue;
        bTaken = true;
        // Only a record of this very path is taken (a stream's picture comes with none), and a
        // stream entry keeps its own.
        if (stFileInfo.FilePath == strFilePath && stCur.MediaType != MEDIA_TYPE_STREAM) {
            Item_FileInfo stNew = stFileInfo;
            // The record carries the key its task was queued with; a key given to the entry since
            // then is newer and stays.
            stNew.DecryptKey = stCur.DecryptKey;
            // An encrypted recording tried without a key is not broken, only locked: the library
            // refuses to open it without its key. It stays a playable file that asks for the key.
            if (stNew.Invalid && stNew.IsEncrypt && stFileInfo.DecryptKey.isEmpty()) {
                stNew.Invalid = false;
                stNew.MediaType = MEDIA_TYPE_FILE;
            }
            pWidget->SetFileInfo(&stNew);
        }
        pWidget->SetThumbnail(imgThumbnail);
    }
    return bTaken;
}

bool CPlaylist::SetPlayProgress(const PlayProgressMap &mapProgress)
{
    if (mapProgress.isEmpty())
        return false;
    // A path without an entry does not keep the others from showing their progress.
    bool bAllFound = true;
    for (auto it = mapProgress.cbegin(); it != mapProgress.cend(); ++it) {
        CPlaylistItem *pWidget = WidgetOf(FindItem(it.key()));
        if (!pWidget) {
            bAllFound = false;
            continue;
        }
        pWidget->SetPlayProgress(&it.value());
    }
    return bAllFound;
}

void CPlaylist::UpdateAllItemsUI()
{
    for (int nRow = 0; nRow < count(); ++nRow)
        if (CPlaylistItem *pWidget = ItemWidget(nRow))
            pWidget->RefreshIfInvalid();
}
