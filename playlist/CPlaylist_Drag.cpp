// The playlist's mouse: the right-click menu request, dragging entries out as URLs, taking files
// dropped from elsewhere. Entries cannot be moved inside the list.
#include "playlist/CPlaylist.h"

#include "playback/CPlayHelper.h"

#include "common/SafeNew.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace {

const char kDragOneFile[] = ":/Resources/tuozhanpingmu_single_file.png";
const char kDragFiles[] = ":/Resources/tuozhanpingmu_m_file.png";
constexpr int kDragCardWidth = 242;
constexpr int kDragCardHeight = 69;

} // namespace

void CPlaylist::mousePressEvent(QMouseEvent *pEvent)
{
    if (pEvent->button() == Qt::LeftButton) {
        m_ptPressPos = pEvent->position().toPoint();
        m_bDragArmed = true;
        QListWidget::mousePressEvent(pEvent);
        return;
    }
    if (pEvent->button() == Qt::RightButton) {
        // A right click inside a selection keeps it, so that the menu acts on all of it.
        QListWidgetItem *pItem = itemAt(pEvent->position().toPoint());
        if (pItem && !pItem->isSelected()) {
            setCurrentItem(pItem);
            clearSelection();
            pItem->setSelected(true);
        }
        emit Sig_ListRButtonDown(pEvent->globalPosition().toPoint());
    }
}

void CPlaylist::mouseMoveEvent(QMouseEvent *pEvent)
{
    if ((pEvent->buttons() & Qt::LeftButton) && m_bDragArmed
        && (pEvent->position().toPoint() - m_ptPressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // One drag per press, however the platform's drag loop ends.
        m_bDragArmed = false;
        StartDrag();
    }
    QListWidget::mouseMoveEvent(pEvent);
}

void CPlaylist::startDrag(Qt::DropActions supportedActions)
{
    // The view's own drag would carry the model's item data a second time; StartDrag has run.
    Q_UNUSED(supportedActions);
}

bool CPlaylist::IsOwnDrag(const QDropEvent *pEvent) const
{
    if (!pEvent)
        return false;
    if (pEvent->source() == this || pEvent->source() == viewport())
        return true;
    // The format alone does not tell: another Lumivue's playlist writes it too, and its entries
    // are files to add. Only this list's own mark (process and list) makes it this list's drag.
    const QMimeData *pMime = pEvent->mimeData();
    return pMime && pMime->data(QString::fromLatin1(kOwnDragFormat)) == OwnDragMark();
}

QByteArray CPlaylist::OwnDragMark() const
{
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' + QByteArray::number(quintptr(this));
}

void CPlaylist::dragEnterEvent(QDragEnterEvent *pEvent)
{
    if (IsOwnDrag(pEvent)) {
        pEvent->ignore();
        return;
    }
    pEvent->acceptProposedAction();
}

void CPlaylist::dragMoveEvent(QDragMoveEvent *pEvent)
{
    if (IsOwnDrag(pEvent)) {
        pEvent->ignore();
        return;
    }
    pEvent->acceptProposedAction();
}

void CPlaylist::dropEvent(QDropEvent *pEvent)
{
    if (IsOwnDrag(pEvent) || !pEvent->mimeData()) {
        pEvent->ignore();
        return;
    }
    // Refusals (the limit, a duplicate, a URL without a local file) are silent.
    const QList<QUrl> lstUrls = pEvent->mimeData()->urls();
    for (const QUrl &url : lstUrls) {
        const QString strPath = url.toLocalFile();
        if (strPath.isEmpty())
            continue;
        // A folder is no recording: its files go in, by name, as Open Folder lists them.
        QStringList lstFiles;
        if (QFileInfo(strPath).isDir())
            CPlayHelper::ListFolderByName(strPath, lstFiles, kMaxItemCount);
        else
            lstFiles << strPath;
        for (const QString &strFile : std::as_const(lstFiles)) {
            OpenInfo stOpenInfo;
            stOpenInfo.FilePath = strFile;
            AddFileItem(&stOpenInfo);
        }
    }
    pEvent->acceptProposedAction();
}

QMimeData *CPlaylist::MakeDragMimeData() const
{
    const QList<QListWidgetItem *> lstSelected = selectedItems();
    QList<QUrl> lstUrls;
    Item_FileInfo stInfo;
    for (QListWidgetItem *pItem : lstSelected) {
        const CPlaylistItem *pWidget = WidgetOf(pItem);
        if (!pWidget || !pWidget->GetFileInfo(&stInfo))
            continue;
        lstUrls.append(stInfo.MediaType == MEDIA_TYPE_STREAM ? QUrl(stInfo.FilePath) : QUrl::fromLocalFile(stInfo.FilePath));
    }
    if (lstUrls.isEmpty())
        return nullptr;
    auto *pMime = SafeNew<QMimeData>();
    if (!pMime)
        return nullptr;
    pMime->setUrls(lstUrls);
    pMime->setData(QString::fromLatin1(kOwnDragFormat), OwnDragMark());
    return pMime;
}

QPixmap CPlaylist::MakeDragPixmap()
{
    const QList<QListWidgetItem *> lstSelected = selectedItems();
    QListWidgetItem *pTop = nullptr;
    for (QListWidgetItem *pItem : lstSelected)
        if (!pTop || row(pItem) < row(pTop))
            pTop = pItem;
    const CPlaylistItem *pWidget = WidgetOf(pTop);
    Item_FileInfo stInfo;
    if (!pWidget || !pWidget->GetFileInfo(&stInfo))
        return QPixmap();

    // The hidden template draws the row without its progress; the entry's own clip picture goes
    // where the template shows its default one.
    m_DragTemplateItem.resize(kDragCardWidth, kDragCardHeight);
    m_DragTemplateItem.SetFileInfo(&stInfo);
    if (m_DragTemplateItem.layout())
        m_DragTemplateItem.layout()->activate();
    QPixmap pixGrab = m_DragTemplateItem.grab(QRect(QPoint(0, 0), pWidget->size()));
    {
        QPainter painter(&pixGrab);
        const QPixmap pixClip = pWidget->GetThumbPixmap();
        painter.drawPixmap(10, 10, pixClip);
    }

    m_pixDrag.load(QString::fromLatin1(lstSelected.size() == 1 ? kDragOneFile : kDragFiles));
    if (m_pixDrag.isNull()) {
        m_pixDrag = QPixmap(kDragCardWidth, kDragCardHeight);
        m_pixDrag.fill(Qt::transparent);
    }
    QPainter painter(&m_pixDrag);
    painter.drawPixmap(QRect(0, 0, kDragCardWidth, kDragCardHeight), pixGrab);
    painter.end();
    return m_pixDrag;
}

void CPlaylist::StartDrag()
{
    if (selectedItems().isEmpty())
        return;
    QMimeData *pMime = MakeDragMimeData();
    if (!pMime)
        return;
    MakeDragPixmap();
    // The drag owns the data; the toolkit deletes the drag once it has ended.
    auto *pDrag = SafeNew<QDrag>(this);
    if (!pDrag) {
        SafeDelete(pMime);
        return;
    }
    pDrag->setMimeData(pMime);
    pDrag->setPixmap(m_pixDrag);
    pDrag->exec(Qt::LinkAction);
}
