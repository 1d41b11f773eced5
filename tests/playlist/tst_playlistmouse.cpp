// The playlist under the mouse: right clicks and the selection they leave, the double-click that
// sends the open request, what a drag of the selection carries (URLs, picture), a drag of its own
// entries dropped back (refused: no reordering, nothing added) and files dropped from elsewhere.
#include "playlist/CPlaylist.h"

#include "tests/playlist/PlaylistTestUtil.h"

#include <QDrag>
#include <QDir>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace playlisttest;

namespace {

QImage Solid(const QColor &clr)
{
    QImage img(96, 64, QImage::Format_RGB32);
    img.fill(clr);
    return img;
}

QStringList Paths(const CPlaylist &list)
{
    QStringList lst;
    for (int i = 0; i < list.count(); ++i)
        lst << list.ItemWidget(i)->GetFilePath();
    return lst;
}

QList<int> SelectedRows(const CPlaylist &list)
{
    QList<int> lst;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->isSelected())
            lst << i;
    return lst;
}

} // namespace

class tst_PlaylistMouse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { m_pList.reset(); }

    void RightClick_data();
    void RightClick();
    void OtherButtonsDoNothing();
    void DoubleClickSendsOpenRequest();
    void DragStartsOncePerPress();
    void DragData();
    void DragPicture_data();
    void DragPicture();
    void OwnEntriesDroppedBack();
    void FilesDroppedFromElsewhere_data();
    void FilesDroppedFromElsewhere();

private:
    QPoint RowPoint(int nRow) const { return m_pList->visualItemRect(m_pList->item(nRow)).center(); }

    QTemporaryDir m_dir;
    std::unique_ptr<CPlaylist> m_pList;
    QStringList m_lstPaths;   // the four entries: file, stream, file, file
};

void tst_PlaylistMouse::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_lstPaths = QStringList{m_dir.filePath(QStringLiteral("a.mp4")), QStringLiteral("rtsp://10.0.0.7:554/ch1"),
                             m_dir.filePath(QStringLiteral("c d.mp4")), m_dir.filePath(QStringLiteral("e.mp4"))};
}

void tst_PlaylistMouse::init()
{
    m_pList = std::make_unique<CPlaylist>();
    for (const QString &strPath : m_lstPaths) {
        Item_FileInfo st;
        st.MediaType = strPath.startsWith(QLatin1String("rtsp")) ? MEDIA_TYPE_STREAM : MEDIA_TYPE_FILE;
        st.FilePath = strPath;
        QVERIFY(m_pList->AddItem(&st));
    }
    m_pList->resize(250, 400);
    m_pList->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pList.get(), testwait::Ms(5000)));
}

void tst_PlaylistMouse::RightClick_data()
{
    QTest::addColumn<QList<int>>("lstBefore");
    QTest::addColumn<int>("nRow");   // -1: below the last row
    QTest::addColumn<QList<int>>("lstAfter");
    QTest::newRow("unselected entry") << QList<int>{0, 2} << 1 << QList<int>{1};
    QTest::newRow("entry of a multiple selection") << QList<int>{0, 2} << 2 << QList<int>{0, 2};
    QTest::newRow("nothing selected") << QList<int>{} << 3 << QList<int>{3};
    QTest::newRow("below the rows") << QList<int>{0} << -1 << QList<int>{0};
}

void tst_PlaylistMouse::RightClick()
{
    QFETCH(QList<int>, lstBefore);
    QFETCH(int, nRow);
    QFETCH(QList<int>, lstAfter);
    for (int n : lstBefore)
        m_pList->item(n)->setSelected(true);
    QSignalSpy spyMenu(m_pList.get(), &CPlaylist::Sig_ListRButtonDown);

    // Pressed on the entry's widget, as the user does: the press reaches the list through it.
    QWidget *pTarget = nRow >= 0 ? static_cast<QWidget *>(m_pList->ItemWidget(nRow)) : m_pList->viewport();
    const QPoint pt = nRow >= 0 ? QPoint(5, 5) : QPoint(20, m_pList->viewport()->height() - 5);
    QTest::mousePress(pTarget, Qt::RightButton, {}, pt);
    QCOMPARE(spyMenu.count(), 1);
    QCOMPARE(spyMenu.first().first().toPoint(), pTarget->mapToGlobal(pt));
    QCOMPARE(SelectedRows(*m_pList), lstAfter);
    if (nRow >= 0 && !lstBefore.contains(nRow))
        QCOMPARE(m_pList->currentRow(), nRow);
}

void tst_PlaylistMouse::OtherButtonsDoNothing()
{
    m_pList->item(2)->setSelected(true);
    QSignalSpy spyMenu(m_pList.get(), &CPlaylist::Sig_ListRButtonDown);
    QTest::mousePress(m_pList->ItemWidget(0), Qt::MiddleButton, {}, QPoint(5, 5));
    QTest::mouseRelease(m_pList->ItemWidget(0), Qt::MiddleButton, {}, QPoint(5, 5));
    QCOMPARE(spyMenu.count(), 0);
    QCOMPARE(SelectedRows(*m_pList), QList<int>{2});
}

void tst_PlaylistMouse::DoubleClickSendsOpenRequest()
{
    QSignalSpy spyOpen(m_pList.get(), &CPlaylist::Sig_OpenFileInSelectedWnd);
    // QTest sends the double-click event alone; the platform sends a click before it.
    QTest::mouseClick(m_pList->ItemWidget(2), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(m_pList->ItemWidget(2), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(spyOpen.count(), 1);
    const OpenInfo st = spyOpen.first().first().value<OpenInfo>();
    QCOMPARE(st.FilePath, m_lstPaths[2]);
    QCOMPARE(st.MediaType, int(MEDIA_TYPE_FILE));
}

void tst_PlaylistMouse::DragStartsOncePerPress()
{
    m_pList->item(0)->setSelected(true);
    m_pList->item(1)->setSelected(true);
    QWidget *pViewport = m_pList->viewport();
    const QPoint ptPress = RowPoint(1);
    const int nStep = QApplication::startDragDistance();
    auto Move = [&](const QPoint &pt, Qt::MouseButtons buttons) {
        QMouseEvent ev(QEvent::MouseMove, pt, pViewport->mapToGlobal(pt), Qt::NoButton, buttons, {});
        QApplication::sendEvent(pViewport, &ev);
    };
    auto Drags = [&] { return m_pList->findChildren<QDrag *>().size(); };

    QTest::mousePress(pViewport, Qt::LeftButton, {}, ptPress);
    Move(ptPress + QPoint(nStep - 1, 0), Qt::LeftButton);   // not far enough
    QCOMPARE(Drags(), 0);
    // Moving without the button held starts nothing.
    Move(ptPress + QPoint(0, 3 * nStep), Qt::NoButton);
    QCOMPARE(Drags(), 0);
    Move(ptPress + QPoint(nStep, 0), Qt::LeftButton);
    QCOMPARE(Drags(), 1);
    // The drag of this press is over; more moves with the button held start no second one, nor
    // does the view start one of its own.
    Move(ptPress + QPoint(2 * nStep, 0), Qt::LeftButton);
    Move(ptPress + QPoint(3 * nStep, nStep), Qt::LeftButton);
    QCOMPARE(Drags(), 1);
    // The list is left as it was: a drag only links, nothing moves.
    QCOMPARE(Paths(*m_pList), m_lstPaths);
}

void tst_PlaylistMouse::DragData()
{
    QVERIFY(!m_pList->MakeDragMimeData());
    m_pList->item(3)->setSelected(true);
    m_pList->item(1)->setSelected(true);
    m_pList->item(0)->setSelected(true);
    QList<QUrl> lstExpected;
    for (QListWidgetItem *pItem : m_pList->selectedItems()) {
        const QString strPath = qobject_cast<CPlaylistItem *>(m_pList->itemWidget(pItem))->GetFilePath();
        lstExpected << (strPath.startsWith(QLatin1String("rtsp")) ? QUrl(strPath) : QUrl::fromLocalFile(strPath));
    }
    std::unique_ptr<QMimeData> pMime(m_pList->MakeDragMimeData());
    QVERIFY(pMime);
    QCOMPARE(pMime->urls(), lstExpected);
    QCOMPARE(pMime->urls().size(), 3);
    QVERIFY(pMime->urls().contains(QUrl(QStringLiteral("rtsp://10.0.0.7:554/ch1"))));
    QVERIFY(pMime->urls().contains(QUrl::fromLocalFile(m_lstPaths[0])));
    QVERIFY(pMime->hasFormat(QString::fromLatin1(CPlaylist::kOwnDragFormat)));
}

void tst_PlaylistMouse::DragPicture_data()
{
    QTest::addColumn<QList<int>>("lstSelect");   // in this order
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("strCard");
    QTest::newRow("one entry") << QList<int>{2} << QSize(242, 69) << QStringLiteral(":/Resources/tuozhanpingmu_single_file.png");
    // The upper entry is drawn, whichever was selected first.
    QTest::newRow("two entries") << QList<int>{3, 2} << QSize(250, 77) << QStringLiteral(":/Resources/tuozhanpingmu_m_file.png");
}

void tst_PlaylistMouse::DragPicture()
{
    QFETCH(QList<int>, lstSelect);
    QFETCH(QSize, size);
    QFETCH(QString, strCard);
    QVERIFY(m_pList->MakeDragPixmap().isNull());
    QVERIFY(m_pList->On_UpdateThumbnail(m_lstPaths[2], Solid(Qt::red), Item_FileInfo()));
    QVERIFY(m_pList->On_UpdateThumbnail(m_lstPaths[3], Solid(Qt::green), Item_FileInfo()));
    for (int n : lstSelect)
        m_pList->item(n)->setSelected(true);

    const QPixmap pix = m_pList->MakeDragPixmap();
    QCOMPARE(pix.size(), size);
    const QImage img = pix.toImage();
    QVERIFY(Shows(img, Qt::red, 20));
    QVERIFY(!Shows(img, Qt::green, 60));
    // The row picture covers (0,0)-(241,68) of the card; beyond it the card shows as drawn.
    const QImage imgCard(strCard);
    if (size.width() > 242)
        QVERIFY(Near(img.pixelColor(size.width() - 2, size.height() - 2),
                     imgCard.pixelColor(size.width() - 2, size.height() - 2), 2));
}

void tst_PlaylistMouse::OwnEntriesDroppedBack()
{
    m_pList->item(0)->setSelected(true);
    m_pList->item(1)->setSelected(true);
    std::unique_ptr<QMimeData> pMime(m_pList->MakeDragMimeData());
    QVERIFY(pMime);

    for (Qt::DropActions actions : {Qt::DropActions(Qt::LinkAction), Qt::DropActions(Qt::MoveAction | Qt::CopyAction)}) {
        QDragEnterEvent evEnter(RowPoint(3), actions, pMime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(m_pList->viewport(), &evEnter);
        QVERIFY(!evEnter.isAccepted());
        QDragMoveEvent evMove(RowPoint(3), actions, pMime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(m_pList->viewport(), &evMove);
        QVERIFY(!evMove.isAccepted());
        // Even delivered, the drop moves nothing and adds nothing.
        QDropEvent evDrop(RowPoint(3), actions, pMime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(m_pList->viewport(), &evDrop);
        QVERIFY(!evDrop.isAccepted());
        QCOMPARE(Paths(*m_pList), m_lstPaths);
    }
}

void tst_PlaylistMouse::FilesDroppedFromElsewhere_data()
{
    QTest::addColumn<QByteArray>("baOwnFormat");   // the entries' own format, as another list wrote it; empty: none
    QTest::newRow("a file manager") << QByteArray();
    // The playlist of another Lumivue (another process) writes the same format.
    QTest::newRow("another Lumivue's playlist") << QByteArray("1:140737488355328");
    QTest::newRow("another playlist of this process") << QByteArray::number(QCoreApplication::applicationPid()) + ":1";
}

void tst_PlaylistMouse::FilesDroppedFromElsewhere()
{
    QFETCH(QByteArray, baOwnFormat);
    const QString strNew1 = m_dir.filePath(QStringLiteral("dropped 1.mp4"));
    const QString strNew2 = m_dir.filePath(QStringLiteral("dropped-2.ts"));
    // A folder among them is not a recording: its files go in by name, as Open Folder lists them.
    const QString strFolder = m_dir.filePath(QStringLiteral("a folder"));
    QVERIFY(QDir().mkpath(strFolder));
    const QStringList lstInFolder{QDir(strFolder).filePath(QStringLiteral("cam2.mp4")),
                                  QDir(strFolder).filePath(QStringLiteral("cam10.mp4"))};
    for (const QString &strPath : {lstInFolder[1], lstInFolder[0]}) {
        QFile f(strPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(strNew1), QUrl(QStringLiteral("http://10.0.0.9/live.ts")),
                  QUrl::fromLocalFile(m_lstPaths[0]), QUrl::fromLocalFile(strFolder), QUrl::fromLocalFile(strNew2),
                  QUrl::fromLocalFile(strNew1)});
    if (!baOwnFormat.isEmpty())
        mime.setData(QString::fromLatin1(CPlaylist::kOwnDragFormat), baOwnFormat);

    QDragEnterEvent evEnter(RowPoint(0), Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(m_pList->viewport(), &evEnter);
    QVERIFY(evEnter.isAccepted());
    QCOMPARE(evEnter.dropAction(), evEnter.proposedAction());
    QDragMoveEvent evMove(RowPoint(1), Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(m_pList->viewport(), &evMove);
    QVERIFY(evMove.isAccepted());
    QDropEvent evDrop(RowPoint(1), Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(m_pList->viewport(), &evDrop);
    QVERIFY(evDrop.isAccepted());

    // Appended in the drop's order; the URL without a local file and the listed files add nothing.
    QCOMPARE(Paths(*m_pList), m_lstPaths + QStringList({strNew1}) + lstInFolder + QStringList({strNew2}));
    OpenInfo st;
    QVERIFY(m_pList->GetItemInfo(4, &st));
    QCOMPARE(st.MediaType, int(MEDIA_TYPE_UNKNOWN));
    QVERIFY(st.DecryptKey.isEmpty());
}

QTEST_MAIN(tst_PlaylistMouse)
#include "tst_playlistmouse.moc"
