// The playlist panel's list: up to 200 entries, each a local file or a network stream, one row
// each with a CPlaylistItem that keeps the entry's Item_FileInfo. It refuses duplicates, owns the
// thumbnail worker that classifies each local file and decodes its first picture, turns an entry
// into an open request on double-click, shows each file's play progress, keeps decryption keys,
// lets entries be dragged out as URLs and takes files dropped onto it from elsewhere.
//
// Paths: a file's path is kept with forward slashes (QDir::fromNativeSeparators, which leaves a
// path of this platform as it is), a stream's URL unchanged; comparisons are exact and
// case-sensitive. Every operation reports a refusal by its result and shows no message.
//
// Threads: the list and its widgets belong to the GUI thread. The worker's results arrive queued
// as values (Sig_UpdateThumbnail carries the path, the picture and the record by value).
#pragma once

#include "playback/GetThumbThread.h"
#include "playback/PlayerTypes.h"
#include "playlist/CPlaylistItem.h"

#include <QList>
#include <QListWidget>
#include <QMutex>
#include <QPixmap>
#include <QPoint>
#include <QStringList>

class QMimeData;

class CPlaylist : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxItemCount = 200;
    static constexpr int kItemRowHeight = 70;
    static constexpr int kListWidth = 250;
    // Marks the drag data of this list's own entries, so that a drop back onto it is refused.
    static constexpr char kOwnDragFormat[] = "application/x-lumivue-playlist-entries";

    explicit CPlaylist(QWidget *parent = nullptr);
    // Removes every entry without Sig_CloseFile (see the .cpp), then stops the worker, whose own
    // destruction waits for the file in work and frees its port.
    ~CPlaylist() override;

    // A local file from a request's FilePath and DecryptKey; true for a path already listed.
    bool AddFileItem(const OpenInfo *pOpenInfo);
    // A stream (MediaType 2) with its TransmitMode and Port; true for a URL already listed.
    bool AddStreamItem(const OpenInfo *pOpenInfo);
    // Appends a row for a record (the two above use it).
    bool AddItem(const Item_FileInfo *pFileInfo);
    // Emits Sig_CloseFile(path) first. False for an item that is not one of this list's rows.
    bool RemoveItem(QListWidgetItem *pItem);
    // Each in list order; false for an empty list or when one of them is not a row of this list.
    bool RemoveItems(const QList<QListWidgetItem *> &lstItems);
    // Last row first.
    bool RemoveAll();

    // The path is given forward slashes first; null / -1 for none or an empty path.
    QListWidgetItem *FindItem(QString strPath) const;
    int IndexOfFile(QString strPath) const;
    // A request filled from the entry, field by field of the same name.
    bool GetItemInfo(int nRow, OpenInfo *pOpenInfo) const;
    bool GetItemInfoByItem(QListWidgetItem *pItem, OpenInfo *pOpenInfo) const;
    // The outcome of an open (path compared as given). A successful open of a local file queues it
    // at the head of the worker's queue so that it is classified and drawn again soon.
    bool SetItemState(QString strPath, bool bInvalid);
    bool SetDecryptKey(QString strPath, QString strKey);
    // A copy of the entry's clip picture (or default picture); null for none.
    QPixmap GetThumbnail(QString strPath) const;
    // Paths in ascending order; zeros clear a file's progress. Every listed path is updated; false
    // when some path has no entry.
    bool SetPlayProgress(const PlayProgressMap &mapProgress);
    // Redraws the invalid entries, so that their "Invalid" follows a language switch.
    void UpdateAllItemsUI();

    // For the main window's queries and commands.
    // The paths of the local-file entries (MediaType 1) in row order, appended; false when the
    // list holds no entry at all.
    bool GetLocalFiles(QStringList &lstOut) const;
    // The entries "Remove invalid files" takes, in row order: found unplayable (by the thumbnail
    // worker or a failed open), or a file that no longer exists. Never a stream, never an entry
    // still waiting for the worker.
    QList<QListWidgetItem *> GetInvalidItems() const;
    CPlaylistItem *ItemWidget(int nRow) const;

    // What a drag of the selected entries carries: their URLs (selection order) and our mark.
    QMimeData *MakeDragMimeData() const;
    // The drag picture: the single- or multi-file card with the uppermost selected entry on it.
    QPixmap MakeDragPixmap();

signals:
    // The open request for a double-clicked entry (a value: nothing for the receiver to free).
    void Sig_OpenFileInSelectedWnd(OpenInfo stOpenInfo);
    void Sig_ListRButtonDown(QPoint ptGlobalPos);
    void Sig_CloseFile(QString strFilePath);

public slots:
    bool On_ItemDoubleClick(QListWidgetItem *pCurItem);
    // From the worker (a record of the same path), or from the grid for a stream's first picture
    // (a default record, FilePath empty: only the picture is taken).
    bool On_UpdateThumbnail(QString strFilePath, QImage imgThumbnail, Item_FileInfo stFileInfo);
    bool On_DeleteHoverItem(CPlaylistItem *pItem);

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseMoveEvent(QMouseEvent *pEvent) override;
    void dragEnterEvent(QDragEnterEvent *pEvent) override;
    void dragMoveEvent(QDragMoveEvent *pEvent) override;
    void dropEvent(QDropEvent *pEvent) override;
    // The view's own drag of item data is replaced by StartDrag.
    void startDrag(Qt::DropActions supportedActions) override;
    // A resize of the viewport (the vertical scroll bar coming or going) gives every row its width.
    bool viewportEvent(QEvent *pEvent) override;

private:
    void InitStyle();
    void StartDrag();
    bool IsOwnDrag(const QDropEvent *pEvent) const;
    QByteArray OwnDragMark() const;
    CPlaylistItem *WidgetOf(QListWidgetItem *pItem) const;
    int RowOfItem(const QListWidgetItem *pItem) const;
    // Exact text comparison, no normalisation.
    QListWidgetItem *FindItemExact(const QString &strPath) const;
    bool StartThumbThread();
    // A row's size: the viewport's width, so that no row runs under the vertical scroll bar.
    QSize RowSizeHint() const;

    QPoint m_ptPressPos;
    bool m_bDragArmed = false;   // the left button went down here and no drag has started since
    QPixmap m_pixDrag;
    CPlaylistItem m_DragTemplateItem;
    GetThumbThread m_ThumbThread;
    QMutex m_ThumbMutex;   // held while a delivered thumbnail is applied; no other lock inside
};
