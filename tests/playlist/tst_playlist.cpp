// The playlist's entries without real media: construction settings, adding files and streams with
// their refusals and the limit of 200, duplicates, the open request built from an entry, removal
// (one, selected, invalid, all) with Sig_CloseFile, the remove button, the main window's queries,
// open outcomes, keys, pictures, progress maps, delivered records and pictures, the language
// switch and destruction.
#include "playlist/CPlaylist.h"

#include "tests/playlist/PlaylistTestUtil.h"
#include "ui/CSkinButton.h"
#include "ui/StyleSheets.h"

#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace playlisttest;

namespace {

// MediaType keeps the default OpenInfo gives it, which AddStreamItem refuses as not being a
// stream. A test that needs MEDIA_TYPE_FILE or MEDIA_TYPE_STREAM sets it on the returned request.
OpenInfo FileRequest(const QString &strPath, const QString &strKey = QString())
{
    OpenInfo st;
    st.FilePath = strPath;
    st.DecryptKey = strKey;
    return st;
}

// Mode and port go into the request unchecked. Tests that compare them afterwards pass HTTP with
// 8080, so that a lost value cannot pass for a default one.
OpenInfo StreamRequest(const QString &strUrl, int nMode = TRANSMIT_MODE_TCP, int nPort = 0)
{
    OpenInfo st;
    st.MediaType = MEDIA_TYPE_STREAM;
    st.FilePath = strUrl;
    st.TransmitMode = nMode;
    st.Port = nPort;
    return st;
}

// Stands for what the thumbnail worker reports or what AddItem is given. The default type makes it
// an already classified file; pass MEDIA_TYPE_UNKNOWN for one the worker has yet to look at.
Item_FileInfo Record(const QString &strPath, int nMediaType = MEDIA_TYPE_FILE)
{
    Item_FileInfo st;
    st.MediaType = nMediaType;
    st.FilePath = strPath;
    return st;
}

// Reads the record back from the entry's widget, so the tests see what the entry holds and not
// what was handed in. A row without a widget gives a default record instead of a null dereference.
Item_FileInfo InfoOf(const CPlaylist &list, int nRow)
{
    Item_FileInfo st;
    if (CPlaylistItem *pWidget = list.ItemWidget(nRow))
        pWidget->GetFileInfo(&st);
    return st;
}

// The paths in row order, which makes one comparison check both the content and the order after a
// removal. Each row must have its widget, as the pointer is used without a check.
QStringList Paths(const CPlaylist &list)
{
    QStringList lst;
    for (int i = 0; i < list.count(); ++i)
        lst << list.ItemWidget(i)->GetFilePath();
    return lst;
}

// Size and format are fixed because some tests compare whole pictures with GetThumbImage, and
// QImage equality covers the format as well as the pixels.
QImage Solid(const QColor &clr)
{
    QImage img(96, 64, QImage::Format_RGB32);
    img.fill(clr);
    return img;
}

} // namespace

// Each test builds its own CPlaylist, so no entries carry over from one to the next. Two things
// are shared: m_dir, where files stay until the end and names must therefore not clash between
// tests, and the process-wide CLanguageParser instance, which LanguageSwitch changes.
class tst_Playlist : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // The language directory lies beside the executable, outside m_dir, so the temporary directory
    // does not take it along. Removing it here and not at the end of LanguageSwitch also covers
    // the case where that test stops early at a failed check.
    void cleanupTestCase() { RemoveLanguageFiles(); }

    void Construction();
    void AddFileRefusals_data();
    void AddFileRefusals();
    void AddFileRecord();
    void RowsTakeViewportWidth();
    void Duplicates_data();
    void Duplicates();
    void AddStream();
    void LimitOf200();
    void OpenRequestFromEntry();
    void RemoveOne();
    void RemoveSelectedAndAll();
    void RemoveButtonRemovesEntry();
    void InvalidEntries();
    void LocalFiles();
    void OpenOutcome();
    void DecryptKey();
    void Thumbnail();
    void PlayProgress();
    void DeliveredRecords();
    void DeliveredPictureOfStream();
    void LanguageSwitch();
    void DestructionClosesNothing();

private:
    QTemporaryDir m_dir;
};

// Checks what the constructor alone sets up, before any entry exists and without showing the list.
void tst_Playlist::Construction()
{
    CPlaylist list;
    QCOMPARE(list.objectName(), QStringLiteral("CPlaylist"));
    // Equal minimum and maximum make the width fixed, so a layout can stretch the list only in
    // height.
    QCOMPARE(list.minimumWidth(), 250);
    QCOMPARE(list.maximumWidth(), 250);
    QVERIFY(list.acceptDrops());
    QVERIFY(list.dragEnabled());
    QVERIFY(list.hasMouseTracking());
    QCOMPARE(list.dragDropMode(), QAbstractItemView::DragDrop);
    QVERIFY(!list.dragDropOverwriteMode());
    QVERIFY(!list.showDropIndicator());
    QVERIFY(!list.isSortingEnabled());
    QCOMPARE(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The sheet is searched for fragments and not compared as a whole, so rules may be added or
    // reordered. Within a fragment every space counts: "#CPlaylist{" would not match a sheet that
    // puts a space before the brace.
    const QString strStyle = list.styleSheet();
    for (const char *sz : {"#CPlaylist{", "background-color: rgb(38, 48, 53)", "border-top: 1px solid #000710",
                           "border-left: 1px solid #000710", "show-decoration-selected: 1", "#CPlaylist::item:selected:!active",
                           "#CPlaylist::item:hover", "background: rgba(255, 255, 255, 20)", "#CPlaylist::item:selected:active"})
        QVERIFY2(strStyle.contains(QLatin1String(sz)), sz);
    QCOMPARE(list.verticalScrollBar()->styleSheet(), StyleSheets::VerticalScrollBar());
    QCOMPARE(list.horizontalScrollBar()->styleSheet(), StyleSheets::HorizontalScrollBar());
    QCOMPARE(list.count(), 0);
}

// Each row has one ground for refusal: no request at all, a usable path with the stream type, or a
// type that is not a stream with nothing in the path.
void tst_Playlist::AddFileRefusals_data()
{
    QTest::addColumn<bool>("bNull");
    QTest::addColumn<int>("nMediaType");
    QTest::addColumn<QString>("strPath");
    QTest::newRow("no request") << true << 0 << QString();
    QTest::newRow("a stream") << false << int(MEDIA_TYPE_STREAM) << QStringLiteral("rtsp://cam/1");
    QTest::newRow("empty path") << false << 0 << QString();
}

void tst_Playlist::AddFileRefusals()
{
    QFETCH(bool, bNull);
    QFETCH(int, nMediaType);
    QFETCH(QString, strPath);
    CPlaylist list;
    OpenInfo st = FileRequest(strPath);
    st.MediaType = nMediaType;
    // The request is filled in for every row, but the "no request" row passes nullptr in its
    // place, so the other two columns do not matter there.
    QVERIFY(!list.AddFileItem(bNull ? nullptr : &st));
    QCOMPARE(list.count(), 0);
}

void tst_Playlist::AddFileRecord()
{
    CPlaylist list;
    OpenInfo st = FileRequest(QStringLiteral("/rec/cam 1/a.mp4"), QStringLiteral("key-1"));
    // What the request says beyond path and key is learnt again by the worker.
    st.MediaType = MEDIA_TYPE_FILE;
    // These values all differ from what is expected below, so a field copied from the request by
    // mistake would show up in the checks.
    st.IsEncrypt = true;
    st.EncryptChecked = true;
    st.TransmitMode = TRANSMIT_MODE_HTTP;
    st.Port = 80;
    QVERIFY(list.AddFileItem(&st));
    QCOMPARE(list.count(), 1);
    const Item_FileInfo stInfo = InfoOf(list, 0);
    QCOMPARE(stInfo.FilePath, QStringLiteral("/rec/cam 1/a.mp4"));
    QCOMPARE(stInfo.DecryptKey, QStringLiteral("key-1"));
    QCOMPARE(stInfo.MediaType, int(MEDIA_TYPE_UNKNOWN));
    QVERIFY(!stInfo.IsEncrypt && !stInfo.EncryptChecked && !stInfo.Invalid);
    QCOMPARE(stInfo.TransmitMode, 0);
    QCOMPARE(stInfo.Port, 0);
    QCOMPARE(stInfo.FileSize, quint64(0));

    // The link between row and widget has to hold both ways: the list finds the widget by row, and
    // the widget names the item it belongs to. Removal through the hover button starts from the
    // widget and needs that way back.
    QListWidgetItem *pItem = list.item(0);
    CPlaylistItem *pWidget = list.ItemWidget(0);
    QVERIFY(pWidget);
    QCOMPARE(pWidget->GetListItem(), pItem);
    QVERIFY(pWidget->acceptDrops());
    QCOMPARE(pItem->sizeHint(), QSize(list.viewport()->width(), 70));
    QCOMPARE(pWidget->GetNameText(), QStringLiteral("a.mp4"));
}

// Follows the row width through both changes of the viewport: the scroll bar appearing and going
// again. The height of 300 is chosen so that two rows (140 px) fit and ten (700 px) do not.
void tst_Playlist::RowsTakeViewportWidth()
{
    CPlaylist list;
    list.resize(CPlaylist::kListWidth, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list, testwait::Ms(5000)));
    // Checks the widget's real geometry and the item's size hint together, since either could be
    // left at an old width while the other is right. It holds trivially for an empty list, so rows
    // must be added before it is used.
    auto rowsFit = [&list] {
        const int nView = list.viewport()->width();
        for (int i = 0; i < list.count(); ++i) {
            const QRect rc = list.ItemWidget(i)->geometry();
            if (rc.width() != nView || rc.left() != 0 || list.item(i)->sizeHint() != QSize(nView, 70))
                return false;
        }
        return true;
    };
    for (int i = 0; i < 2; ++i) {
        const OpenInfo st = FileRequest(QStringLiteral("/rec/%1.mp4").arg(i));
        QVERIFY(list.AddFileItem(&st));
    }
    // An item view lays out its rows from the event loop, so the widths are waited for and not
    // read straight after adding.
    QTRY_VERIFY(rowsFit());
    QVERIFY(!list.verticalScrollBar()->isVisible());
    // Remembered while no bar is shown; both the narrowing and the return to full width are
    // measured against it.
    const int nFull = list.viewport()->width();
    // Ten rows of 70 px in 300: the scroll bar takes its part of the width, and the rows give it up.
    for (int i = 2; i < 10; ++i) {
        const OpenInfo st = FileRequest(QStringLiteral("/rec/%1.mp4").arg(i));
        QVERIFY(list.AddFileItem(&st));
    }
    QTRY_VERIFY(list.verticalScrollBar()->isVisible());
    QVERIFY(list.viewport()->width() < nFull);
    QTRY_VERIFY(rowsFit());
    // And take it back when the bar goes.
    while (list.count() > 2)
        QVERIFY(list.RemoveItem(list.item(list.count() - 1)));
    // Two rows are left, 140 px in 300, so the bar has no more reason to show. The viewport and
    // the rows then settle one after the other, hence a wait for each.
    QTRY_VERIFY(!list.verticalScrollBar()->isVisible());
    QTRY_COMPARE(list.viewport()->width(), nFull);
    QTRY_VERIFY(rowsFit());
}

// The third column says whether both paths mean one entry. Paths are compared exactly, so a
// difference in case alone makes a second entry.
void tst_Playlist::Duplicates_data()
{
    QTest::addColumn<QString>("strFirst");
    QTest::addColumn<QString>("strSecond");
    QTest::addColumn<bool>("bSameEntry");
    QTest::newRow("same path") << QStringLiteral("/rec/a.mp4") << QStringLiteral("/rec/a.mp4") << true;
    QTest::newRow("one letter in another case") << QStringLiteral("/rec/a.mp4") << QStringLiteral("/rec/A.mp4") << false;
    // Backslashes are name characters here, not separators: kept as written.
    QTest::newRow("backslashes") << QStringLiteral("/rec/a.mp4") << QStringLiteral("\\rec\\a.mp4") << false;
}

void tst_Playlist::Duplicates()
{
    QFETCH(QString, strFirst);
    QFETCH(QString, strSecond);
    QFETCH(bool, bSameEntry);
    CPlaylist list;
    // The two keys differ so that the row tells which request it was made from.
    OpenInfo st1 = FileRequest(strFirst, QStringLiteral("first key")), st2 = FileRequest(strSecond, QStringLiteral("second key"));
    QVERIFY(list.AddFileItem(&st1));
    // Adding a listed path again succeeds although no row is added: true means the file is in the
    // list, not that the list grew. The count in the next check tells the two cases apart.
    QVERIFY(list.AddFileItem(&st2));
    QCOMPARE(list.count(), bSameEntry ? 1 : 2);
    QCOMPARE(InfoOf(list, 0).DecryptKey, QStringLiteral("first key"));   // the listed entry is untouched
    // With one entry the second path is the first and is found at row 0; with two it must be found
    // at its own row 1, not at the similar path above it.
    QCOMPARE(list.IndexOfFile(strSecond), bSameEntry ? 0 : 1);
    QCOMPARE(InfoOf(list, list.IndexOfFile(strSecond)).FilePath, bSameEntry ? strFirst : strSecond);
}

void tst_Playlist::AddStream()
{
    CPlaylist list;
    QVERIFY(!list.AddStreamItem(nullptr));
    // An rtsp URL in a request that is not marked as a stream: the type decides, not the look of
    // the path. The next check repeats this with the type set to file.
    OpenInfo stFile = FileRequest(QStringLiteral("rtsp://cam/1"));
    QVERIFY(!list.AddStreamItem(&stFile));
    stFile.MediaType = MEDIA_TYPE_FILE;
    QVERIFY(!list.AddStreamItem(&stFile));
    QCOMPARE(list.count(), 0);

    OpenInfo st = StreamRequest(QStringLiteral("http://10.0.0.9/live.ts"), TRANSMIT_MODE_HTTP, 8080);
    QVERIFY(list.AddStreamItem(&st));
    const Item_FileInfo stInfo = InfoOf(list, 0);
    QCOMPARE(stInfo.MediaType, int(MEDIA_TYPE_STREAM));
    QCOMPARE(stInfo.FilePath, st.FilePath);
    QCOMPARE(stInfo.TransmitMode, int(TRANSMIT_MODE_HTTP));
    QCOMPARE(stInfo.Port, 8080);
    // Only that a stream gets some name is checked; how a URL is turned into a name is left open
    // here.
    QCOMPARE(list.ItemWidget(0)->GetNameText().isEmpty(), false);

    // The same URL again: accepted, nothing added, the first entry's settings stay.
    OpenInfo stAgain = StreamRequest(st.FilePath, TRANSMIT_MODE_UDP, 0);
    QVERIFY(list.AddStreamItem(&stAgain));
    QCOMPARE(list.count(), 1);
    QCOMPARE(InfoOf(list, 0).TransmitMode, int(TRANSMIT_MODE_HTTP));
    // A file request of a listed URL is accepted the same way.
    OpenInfo stAsFile = FileRequest(st.FilePath);
    QVERIFY(list.AddFileItem(&stAsFile));
    QCOMPARE(list.count(), 1);
    // Only the scheme's case differs from the listed URL, and that already makes a second entry,
    // as with file paths in Duplicates.
    OpenInfo stOther = StreamRequest(QStringLiteral("HTTP://10.0.0.9/live.ts"));
    QVERIFY(list.AddStreamItem(&stOther));
    QCOMPARE(list.count(), 2);
}

// The limit must hold on each of the three ways in: AddFileItem, AddStreamItem and AddItem. The
// refused paths are all new, since a repeated path can be accepted without a new row and would
// prove nothing.
void tst_Playlist::LimitOf200()
{
    CPlaylist list;
    for (int i = 0; i < CPlaylist::kMaxItemCount; ++i) {
        // The files do not exist, and adding them succeeds all the same: whether a path can be
        // played is not decided when it is added.
        OpenInfo st = FileRequest(m_dir.filePath(QStringLiteral("missing-%1.mp4").arg(i)));
        QVERIFY(list.AddFileItem(&st));
    }
    QCOMPARE(list.count(), 200);
    OpenInfo stFile = FileRequest(m_dir.filePath(QStringLiteral("one-more.mp4")));
    QVERIFY(!list.AddFileItem(&stFile));
    OpenInfo stStream = StreamRequest(QStringLiteral("rtsp://cam/201"));
    QVERIFY(!list.AddStreamItem(&stStream));
    Item_FileInfo stRecord = Record(QStringLiteral("/rec/201.mp4"));
    QVERIFY(!list.AddItem(&stRecord));
    QCOMPARE(list.count(), 200);

    // One gone, one more fits.
    QVERIFY(list.RemoveItem(list.item(10)));
    // The removal left 199 rows. The stream refused a moment ago takes the free place, so the file
    // after it is refused again at 200.
    QVERIFY(list.AddStreamItem(&stStream));
    QVERIFY(!list.AddFileItem(&stFile));
    QCOMPARE(list.count(), 200);
}

// An entry can become an open request in three ways: by row, by item and by double click. All
// three must carry the same values, or a file would open differently depending on how the user
// started it.
void tst_Playlist::OpenRequestFromEntry()
{
    CPlaylist list;
    // Each record fills the fields the other leaves at their defaults: key and encryption flags
    // here, transmit mode and port in the stream. Together they show that each field the loop
    // compares is carried over.
    Item_FileInfo stFile = Record(QStringLiteral("/rec/locked.mp4"));
    stFile.IsEncrypt = true;
    stFile.EncryptChecked = true;
    stFile.DecryptKey = QStringLiteral("Lumivue-Key-0016");
    stFile.FileSize = 4096;
    Item_FileInfo stStream = Record(QStringLiteral("http://10.0.0.9/live.ts"), MEDIA_TYPE_STREAM);
    stStream.TransmitMode = TRANSMIT_MODE_HTTP;
    stStream.Port = 8080;
    QVERIFY(list.AddItem(&stFile));
    QVERIFY(list.AddItem(&stStream));

    QSignalSpy spyOpen(&list, &CPlaylist::Sig_OpenFileInSelectedWnd);
    for (int nRow = 0; nRow < 2; ++nRow) {
        const Item_FileInfo &stExpected = nRow == 0 ? stFile : stStream;
        OpenInfo stByRow, stByItem;
        QVERIFY(list.GetItemInfo(nRow, &stByRow));
        QVERIFY(list.GetItemInfoByItem(list.item(nRow), &stByItem));
        QVERIFY(list.On_ItemDoubleClick(list.item(nRow)));
        // One signal for each double click. The count grows with the row, which also ensures that
        // the last signal read next belongs to this row and not to the one before.
        QCOMPARE(spyOpen.count(), nRow + 1);
        const OpenInfo stSent = spyOpen.last().first().value<OpenInfo>();
        for (const OpenInfo &st : {stByRow, stByItem, stSent}) {
            QCOMPARE(st.MediaType, stExpected.MediaType);
            QCOMPARE(st.FilePath, stExpected.FilePath);
            QCOMPARE(st.IsEncrypt, stExpected.IsEncrypt);
            QCOMPARE(st.DecryptKey, stExpected.DecryptKey);
            QCOMPARE(st.EncryptChecked, stExpected.EncryptChecked);
            QCOMPARE(st.TransmitMode, stExpected.TransmitMode);
            QCOMPARE(st.Port, stExpected.Port);
        }
    }

    OpenInfo stOut;
    // The rows just outside the valid range of 0 to 1, followed by null arguments and an item that
    // belongs to no list. Each is refused with a false result.
    QVERIFY(!list.GetItemInfo(-1, &stOut));
    QVERIFY(!list.GetItemInfo(2, &stOut));
    QVERIFY(!list.GetItemInfo(0, nullptr));
    QVERIFY(!list.GetItemInfoByItem(nullptr, &stOut));
    QVERIFY(!list.GetItemInfoByItem(list.item(0), nullptr));
    QVERIFY(!list.On_ItemDoubleClick(nullptr));
    QListWidgetItem itemForeign;
    QVERIFY(!list.On_ItemDoubleClick(&itemForeign));
    // Still the two signals from the loop: the refused double clicks must not have sent an empty
    // request.
    QCOMPARE(spyOpen.count(), 2);
}

void tst_Playlist::RemoveOne()
{
    CPlaylist list;
    for (const char *sz : {"/rec/a.mp4", "/rec/b.mp4", "/rec/c.mp4"}) {
        Item_FileInfo st = Record(QString::fromLatin1(sz));
        QVERIFY(list.AddItem(&st));
    }
    // Becomes null by itself when the widget is destroyed, so its end can be checked without
    // touching freed memory.
    QPointer<CPlaylistItem> pWidget = list.ItemWidget(1);
    // The main window closes the windows of the path while the entry still exists.
    QStringList lstClosed;
    // The row is looked up inside the signal handler, which runs within RemoveItem. It has to be
    // 1, the row the entry still holds, and would be -1 or another row if the signal came after
    // the removal.
    QList<int> lstRowAtSignal;
    connect(&list, &CPlaylist::Sig_CloseFile, this, [&](QString strPath) {
        lstClosed << strPath;
        lstRowAtSignal << list.IndexOfFile(strPath);
    });
    QVERIFY(list.RemoveItem(list.item(1)));
    QCOMPARE(lstClosed, QStringList{QStringLiteral("/rec/b.mp4")});
    QCOMPARE(lstRowAtSignal, QList<int>{1});
    QCOMPARE(Paths(list), QStringList({QStringLiteral("/rec/a.mp4"), QStringLiteral("/rec/c.mp4")}));
    QVERIFY(!list.FindItem(QStringLiteral("/rec/b.mp4")));
    // The widget may be deleted later than its row, from the event loop, so its end is waited for.
    QTRY_VERIFY(pWidget.isNull());

    QVERIFY(!list.RemoveItem(nullptr));
    // An item that another list owns. RemoveItem must refuse it without deleting it, since the
    // other list would be left with a dangling row, and without sending Sig_CloseFile.
    QListWidget listOther;
    auto *pForeign = new QListWidgetItem(QStringLiteral("x"), &listOther);
    QVERIFY(!list.RemoveItem(pForeign));
    QCOMPARE(listOther.count(), 1);
    QCOMPARE(list.count(), 2);
    QCOMPARE(lstClosed.size(), 1);
}

void tst_Playlist::RemoveSelectedAndAll()
{
    CPlaylist list;
    for (int i = 0; i < 6; ++i) {
        Item_FileInfo st = Record(QStringLiteral("/rec/%1.mp4").arg(i));
        QVERIFY(list.AddItem(&st));
    }
    QStringList lstClosed;
    connect(&list, &CPlaylist::Sig_CloseFile, this, [&](QString strPath) { lstClosed << strPath; });

    // Removing an empty selection reports false, whereas RemoveAll on an empty list reports true
    // at the end of this test. Callers cannot treat the two results alike.
    QVERIFY(!list.RemoveItems({}));
    list.item(4)->setSelected(true);
    list.item(1)->setSelected(true);
    list.item(2)->setSelected(true);
    const QList<QListWidgetItem *> lstSelected = list.selectedItems();
    // The paths are collected before the removal, because the items and widgets are gone
    // afterwards. Taking the order from selectedItems itself avoids assuming how Qt sorts a
    // selection made as 4, 1, 2.
    QStringList lstExpected;
    for (QListWidgetItem *pItem : lstSelected)
        lstExpected << qobject_cast<CPlaylistItem *>(list.itemWidget(pItem))->GetFilePath();
    QVERIFY(list.RemoveItems(lstSelected));
    QCOMPARE(lstClosed, lstExpected);
    QCOMPARE(Paths(list), QStringList({"/rec/0.mp4", "/rec/3.mp4", "/rec/5.mp4"}));

    // A list holding an item that is not a row of this list: the others still go, the result says so.
    QListWidgetItem itemForeign;
    // Row 0 is "/rec/0.mp4" at this point. It goes although the second item is refused, so a false
    // result does not mean that nothing was removed.
    QVERIFY(!list.RemoveItems({list.item(0), &itemForeign}));
    QCOMPARE(Paths(list), QStringList({"/rec/3.mp4", "/rec/5.mp4"}));

    lstClosed.clear();
    QVERIFY(list.RemoveAll());
    // RemoveAll works from the last row to the first, so the signals arrive in reverse row order.
    QCOMPARE(lstClosed, QStringList({"/rec/5.mp4", "/rec/3.mp4"}));
    QCOMPARE(list.count(), 0);
    QVERIFY(list.RemoveAll());
}

// Uses a real mouse click on a shown list, because the point is the way from the button through
// its widget to the list. Here the removal begins inside an event handler of the very widget that
// is to be destroyed.
void tst_Playlist::RemoveButtonRemovesEntry()
{
    CPlaylist list;
    for (const char *sz : {"/rec/a.mp4", "/rec/b.mp4"}) {
        Item_FileInfo st = Record(QString::fromLatin1(sz));
        QVERIFY(list.AddItem(&st));
    }
    list.resize(250, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list, testwait::Ms(5000)));
    QPointer<CPlaylistItem> pWidget = list.ItemWidget(0);
    auto *pRemove = pWidget->findChild<CSkinButton *>(QStringLiteral("m_pBtnRemoveItem"));
    // The remove button is reached by hovering over the entry. The enter event is sent directly,
    // so the test does not depend on where the real pointer is.
    QEnterEvent evEnter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(pWidget, &evEnter);
    QVERIFY(pRemove->isVisible());

    QSignalSpy spyClose(&list, &CPlaylist::Sig_CloseFile);
    // The button's own click removes the row; the widget goes once the click is over.
    QTest::mouseClick(pRemove, Qt::LeftButton);
    // Checked without waiting: the signal and the removal of the row happen during the click. Only
    // the deletion of the widget is left for the event loop.
    QCOMPARE(spyClose.count(), 1);
    QCOMPARE(spyClose.first().first().toString(), QStringLiteral("/rec/a.mp4"));
    QCOMPARE(Paths(list), QStringList{QStringLiteral("/rec/b.mp4")});
    QTRY_VERIFY(pWidget.isNull());

    QVERIFY(!list.On_DeleteHoverItem(nullptr));
    // A widget that was never put in a list. It must be refused like a null pointer, and the
    // remaining row must stay.
    CPlaylistItem widgetForeign;
    QVERIFY(!list.On_DeleteHoverItem(&widgetForeign));
    QCOMPARE(list.count(), 1);
}

void tst_Playlist::InvalidEntries()
{
    const QString strExisting = m_dir.filePath(QStringLiteral("existing.mp4"));
    QFile file(strExisting);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();

    CPlaylist list;
    // The flag goes into the record that is added; bTaken says whether GetInvalidItems must return
    // the row.
    struct Row { QString strPath; int nType; bool bInvalidFlag; bool bTaken; };
    // The rows show which facts count. A missing file is taken whatever its type; an existing one
    // only if marked invalid; a stream is not taken even when marked, since there is no file whose
    // absence could be checked.
    const QList<Row> lstRows = {
        {strExisting, MEDIA_TYPE_FILE, false, false},
        {m_dir.filePath(QStringLiteral("deleted.mp4")), MEDIA_TYPE_FILE, false, true},
        {m_dir.filePath(QStringLiteral("not-yet-classified-gone.mp4")), MEDIA_TYPE_UNKNOWN, false, true},
        // The worker has not reached it: the user's file, still waiting.
        {strExisting + QStringLiteral(".waiting"), MEDIA_TYPE_UNKNOWN, false, false},
        // The worker found it unplayable.
        {strExisting + QStringLiteral(".bad"), MEDIA_TYPE_UNKNOWN, true, true},
        {QStringLiteral("rtsp://cam/gone"), MEDIA_TYPE_STREAM, true, false},
    };
    // These copies must be on disk before the query. Without them the waiting file would count as
    // missing, and the bad one would be taken for the wrong reason.
    QVERIFY(QFile::copy(strExisting, strExisting + QStringLiteral(".waiting")));
    QVERIFY(QFile::copy(strExisting, strExisting + QStringLiteral(".bad")));
    QStringList lstExpected;
    for (const Row &r : lstRows) {
        Item_FileInfo st = Record(r.strPath, r.nType);
        st.Invalid = r.bInvalidFlag;
        QVERIFY(list.AddItem(&st));
        if (r.bTaken)
            lstExpected << r.strPath;
    }
    // The file is there and was classified playable, but its open failed: known bad.
    Item_FileInfo stFailedOpen = Record(strExisting + QStringLiteral(".2"), MEDIA_TYPE_FILE);
    QVERIFY(QFile::copy(strExisting, stFailedOpen.FilePath));
    QVERIFY(list.AddItem(&stFailedOpen));
    // The mark comes from the open outcome here and not from the record, and must lead to the same
    // result.
    QVERIFY(list.SetItemState(stFailedOpen.FilePath, true));
    lstExpected << stFailedOpen.FilePath;

    const QList<QListWidgetItem *> lstInvalid = list.GetInvalidItems();
    QStringList lstGot;
    for (QListWidgetItem *pItem : lstInvalid)
        lstGot << qobject_cast<CPlaylistItem *>(list.itemWidget(pItem))->GetFilePath();
    // Four of the seven rows, in row order: the two missing files, the one marked bad and the one
    // whose open failed. The expected list was filled in the same order as the rows.
    QCOMPARE(lstGot, lstExpected);
    QVERIFY(list.RemoveItems(lstInvalid));
    QCOMPARE(Paths(list), QStringList({strExisting, strExisting + QStringLiteral(".waiting"), QStringLiteral("rtsp://cam/gone")}));
    QVERIFY(list.GetInvalidItems().isEmpty());
}

void tst_Playlist::LocalFiles()
{
    CPlaylist list;
    // Starts with an entry of its own to show that GetLocalFiles appends and does not clear the
    // caller's list.
    QStringList lst{QStringLiteral("kept")};
    QVERIFY(!list.GetLocalFiles(lst));
    QCOMPARE(lst, QStringList{QStringLiteral("kept")});

    Item_FileInfo stStream = Record(QStringLiteral("rtsp://cam/1"), MEDIA_TYPE_STREAM);
    QVERIFY(list.AddItem(&stStream));
    // True although no file was appended: the result is false for an empty list only, so a caller
    // has to look at the list to learn whether there are files.
    QVERIFY(list.GetLocalFiles(lst));
    QCOMPARE(lst, QStringList{QStringLiteral("kept")});

    for (const auto &[szPath, nType] : {std::pair{"/rec/b.mp4", 1}, std::pair{"/rec/unclassified.mp4", 0}, std::pair{"/rec/a.mp4", 1}}) {
        Item_FileInfo st = Record(QString::fromLatin1(szPath), nType);
        QVERIFY(list.AddItem(&st));
    }
    QVERIFY(list.GetLocalFiles(lst));
    // The files come in row order, "b" before "a", without sorting. The stream and the
    // unclassified entry are left out.
    QCOMPARE(lst, QStringList({"kept", "/rec/b.mp4", "/rec/a.mp4"}));
}

void tst_Playlist::OpenOutcome()
{
    CPlaylist list;
    Item_FileInfo st = Record(QStringLiteral("/rec/a.mp4"));
    QVERIFY(list.AddItem(&st));
    QVERIFY(!list.SetItemState(QString(), true));
    QVERIFY(!list.SetItemState(QStringLiteral("/rec/b.mp4"), true));
    // The case of the letter matters in this lookup too. The record is read after the three
    // refusals to show that none of them marked the entry.
    QVERIFY(!list.SetItemState(QStringLiteral("/rec/A.mp4"), true));
    QVERIFY(!InfoOf(list, 0).Invalid);

    QVERIFY(list.SetItemState(QStringLiteral("/rec/a.mp4"), true));
    QVERIFY(InfoOf(list, 0).Invalid);
    QCOMPARE(list.ItemWidget(0)->GetClipCaption(), QStringLiteral("Invalid"));
    // The failed open sets only the Invalid mark and leaves the type alone. Clearing the mark
    // therefore brings the entry back in full, without another classification.
    QCOMPARE(InfoOf(list, 0).MediaType, int(MEDIA_TYPE_FILE));
    QVERIFY(list.SetItemState(QStringLiteral("/rec/a.mp4"), false));
    QVERIFY(!InfoOf(list, 0).Invalid);
    QCOMPARE(list.ItemWidget(0)->GetClipCaption(), QString());
}

void tst_Playlist::DecryptKey()
{
    CPlaylist list;
    Item_FileInfo st = Record(QStringLiteral("/rec/locked.mp4"));
    // Both flags are set so that the entry is drawn with a padlock, whose colour tells whether a
    // key is stored.
    st.IsEncrypt = true;
    st.EncryptChecked = true;
    QVERIFY(list.AddItem(&st));
    QVERIFY(!list.SetDecryptKey(QString(), QStringLiteral("k")));
    QVERIFY(!list.SetDecryptKey(QStringLiteral("/rec/other.mp4"), QStringLiteral("k")));
    QVERIFY(list.SetDecryptKey(QStringLiteral("/rec/locked.mp4"), QStringLiteral("Lumivue-Key-0016")));
    // The key must reach the next open request at once, even though the picture has not changed
    // yet.
    OpenInfo stOut;
    QVERIFY(list.GetItemInfo(0, &stOut));
    QCOMPARE(stOut.DecryptKey, QStringLiteral("Lumivue-Key-0016"));
    // Stored without a redraw: the first lock picture stays until the entry is drawn again.
    const QImage imgShown = list.GetThumbnail(QStringLiteral("/rec/locked.mp4")).toImage();
    QVERIFY(Near(imgShown.pixelColor(kLockX, kLockY), kLockNoKeyColour, 10));
    list.ItemWidget(0)->On_UpdateUI();
    QVERIFY(Near(list.GetThumbnail(QStringLiteral("/rec/locked.mp4")).toImage().pixelColor(kLockX, kLockY),
                 kLockKeyColour, 10));
}

void tst_Playlist::Thumbnail()
{
    CPlaylist list;
    QVERIFY(list.GetThumbnail(QStringLiteral("/rec/a.mp4")).isNull());
    QVERIFY(list.GetThumbnail(QString()).isNull());
    Item_FileInfo st = Record(QStringLiteral("/rec/a.mp4"));
    QVERIFY(list.AddItem(&st));
    const QImage imgDefault(QStringLiteral(":/Resources/playlist_clip_default.png"));
    QImage img = list.GetThumbnail(QStringLiteral("/rec/a.mp4")).toImage();
    // The resource picture is converted to the format the pixmap hands back, since QImages of
    // different formats are not equal even with the same pixels.
    QCOMPARE(img, imgDefault.convertToFormat(img.format()));

    // The record is a default one with an empty path. It does not match the entry, so only the
    // picture is taken.
    QVERIFY(list.On_UpdateThumbnail(QStringLiteral("/rec/a.mp4"), Solid(Qt::red), Item_FileInfo()));
    img = list.GetThumbnail(QStringLiteral("/rec/a.mp4")).toImage();
    QVERIFY(Near(img.pixelColor(30, 30), Qt::red, 2));
    // The copy is the caller's: painting on it leaves the entry's picture alone.
    QPixmap pixCopy = list.GetThumbnail(QStringLiteral("/rec/a.mp4"));
    pixCopy.fill(Qt::green);
    QVERIFY(Near(list.GetThumbnail(QStringLiteral("/rec/a.mp4")).toImage().pixelColor(30, 30), Qt::red, 2));
}

// A map is applied path by path, and the result tells whether every path in it was found. Entries
// the map does not name keep their text.
void tst_Playlist::PlayProgress()
{
    CPlaylist list;
    for (const char *sz : {"/rec/b.mp4", "/rec/c.mp4", "rtsp://cam/1"}) {
        Item_FileInfo st = Record(QString::fromLatin1(sz), QString::fromLatin1(sz).startsWith("rtsp") ? 2 : 1);
        QVERIFY(list.AddItem(&st));
    }
    QVERIFY(!list.SetPlayProgress({}));

    PlayProgressMap map;
    // 3725 s is 3600 + 2 x 60 + 5, shown as 01:02:05; 7200 s is 02:00:00. The stream has neither
    // position nor length, and its two zeros give an empty text instead of 00:00:00/00:00:00.
    map.insert(QStringLiteral("/rec/b.mp4"), PLAY_PROGRESS_INFO{3725, 7200});
    map.insert(QStringLiteral("/rec/c.mp4"), PLAY_PROGRESS_INFO{5, 10});
    map.insert(QStringLiteral("rtsp://cam/1"), PLAY_PROGRESS_INFO{0, 0});
    QVERIFY(list.SetPlayProgress(map));
    QCOMPARE(list.ItemWidget(0)->GetProgressText(), QStringLiteral("01:02:05/02:00:00"));
    QCOMPARE(list.ItemWidget(1)->GetProgressText(), QStringLiteral("00:00:05/00:00:10"));
    QCOMPARE(list.ItemWidget(2)->GetProgressText(), QString());

    // "/rec/a.mp4" comes first in key order and has no entry: the others still move on.
    map.insert(QStringLiteral("/rec/a.mp4"), PLAY_PROGRESS_INFO{1, 2});
    map[QStringLiteral("/rec/b.mp4")] = PLAY_PROGRESS_INFO{3726, 7200};
    map[QStringLiteral("/rec/c.mp4")] = PLAY_PROGRESS_INFO{6, 10};
    // False because of the one unknown path, yet the other entries have been updated. The result
    // must not be read as "nothing changed".
    QVERIFY(!list.SetPlayProgress(map));
    QCOMPARE(list.ItemWidget(0)->GetProgressText(), QStringLiteral("01:02:06/02:00:00"));
    QCOMPARE(list.ItemWidget(1)->GetProgressText(), QStringLiteral("00:00:06/00:00:10"));

    // Zeros clear one file's progress (the open gate's map of one path).
    QVERIFY(list.SetPlayProgress({{QStringLiteral("/rec/c.mp4"), PLAY_PROGRESS_INFO{0, 0}}}));
    QCOMPARE(list.ItemWidget(1)->GetProgressText(), QString());
    QCOMPARE(list.ItemWidget(0)->GetProgressText(), QStringLiteral("01:02:06/02:00:00"));
    QVERIFY(!list.SetPlayProgress({{QString(), PLAY_PROGRESS_INFO{0, 0}}}));
}

void tst_Playlist::DeliveredRecords()
{
    // The locked recording exists: "Remove invalid files" looks at the disk.
    const QString strLocked = m_dir.filePath(QStringLiteral("locked.mp4"));
    QFile file(strLocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    CPlaylist list;
    for (const QString &strPath : {QStringLiteral("/rec/a.mp4"), strLocked, QStringLiteral("/rec/wrong-key.mp4")}) {
        // Unclassified, the state in which AddFileItem leaves a new entry until the worker's
        // record arrives.
        Item_FileInfo st = Record(strPath, MEDIA_TYPE_UNKNOWN);
        QVERIFY(list.AddItem(&st));
    }
    QVERIFY(!list.On_UpdateThumbnail(QString(), Solid(Qt::red), Record(QString())));
    // A result can arrive after its entry was removed. It is refused and must not bring the entry
    // back, so the count stays at 3.
    QVERIFY(!list.On_UpdateThumbnail(QStringLiteral("/rec/removed.mp4"), Solid(Qt::red), Record(QStringLiteral("/rec/removed.mp4"))));
    QCOMPARE(list.count(), 3);

    // A classified file: the record and the picture are taken.
    Item_FileInfo stA = Record(QStringLiteral("/rec/a.mp4"));
    stA.EncryptChecked = true;
    // 1536 / 1024 = 1.5, shown with two decimals as "1.50 KB".
    stA.FileSize = 1536;
    QVERIFY(list.On_UpdateThumbnail(stA.FilePath, Solid(Qt::red), stA));
    Item_FileInfo stGot = InfoOf(list, 0);
    QCOMPARE(stGot.MediaType, int(MEDIA_TYPE_FILE));
    QVERIFY(stGot.EncryptChecked && !stGot.Invalid);
    QCOMPARE(list.ItemWidget(0)->GetSizeText(), QStringLiteral("1.50 KB"));
    QCOMPARE(list.ItemWidget(0)->GetThumbImage(), Solid(Qt::red));

    // An encrypted recording tried without a key: shown locked and playable, not invalid.
    Item_FileInfo stLocked = Record(strLocked, MEDIA_TYPE_UNKNOWN);
    // The record says invalid and of unknown type because nothing could be decoded without a key.
    // The list turns it into a valid file: encrypted with an empty key means that a key is still
    // wanted, not that the recording is bad.
    stLocked.Invalid = true;
    stLocked.IsEncrypt = true;
    stLocked.EncryptChecked = true;
    stLocked.FileSize = 4096;
    QVERIFY(list.On_UpdateThumbnail(stLocked.FilePath, QImage(), stLocked));
    stGot = InfoOf(list, 1);
    QVERIFY(!stGot.Invalid);
    QCOMPARE(stGot.MediaType, int(MEDIA_TYPE_FILE));
    QVERIFY(stGot.IsEncrypt);
    QCOMPARE(list.ItemWidget(1)->GetClipCaption(), QString());
    QVERIFY(Near(list.GetThumbnail(stLocked.FilePath).toImage().pixelColor(kLockX, kLockY), kLockNoKeyColour, 10));
    QVERIFY(!list.GetInvalidItems().contains(list.item(1)));

    // A key given while the keyless task was on its way stays, and the lock shows it.
    QVERIFY(list.SetDecryptKey(stLocked.FilePath, QStringLiteral("Lumivue-Key-0016")));
    QVERIFY(list.On_UpdateThumbnail(stLocked.FilePath, QImage(), stLocked));
    // The record delivered a second time has an empty key. Copying it over whole would wipe out
    // the key the user has just entered.
    QCOMPARE(InfoOf(list, 1).DecryptKey, QStringLiteral("Lumivue-Key-0016"));
    QVERIFY(Near(list.GetThumbnail(stLocked.FilePath).toImage().pixelColor(kLockX, kLockY), kLockKeyColour, 10));

    // Tried with a key that does not open it: invalid.
    Item_FileInfo stWrong = stLocked;
    stWrong.FilePath = QStringLiteral("/rec/wrong-key.mp4");
    stWrong.DecryptKey = QStringLiteral("Another-Key-0016");
    QVERIFY(list.On_UpdateThumbnail(stWrong.FilePath, QImage(), stWrong));
    stGot = InfoOf(list, 2);
    QVERIFY(stGot.Invalid);
    QCOMPARE(stGot.MediaType, int(MEDIA_TYPE_UNKNOWN));
    QCOMPARE(list.ItemWidget(2)->GetClipCaption(), QStringLiteral("Invalid"));

    // A record of another path is not taken, only the picture.
    QVERIFY(list.On_UpdateThumbnail(QStringLiteral("/rec/a.mp4"), Solid(Qt::blue), Record(QStringLiteral("/rec/x.mp4"), 0)));
    // The foreign record has type 0 and another path. Had it been taken, both this check and the
    // next would fail.
    QCOMPARE(InfoOf(list, 0).MediaType, int(MEDIA_TYPE_FILE));
    QCOMPARE(InfoOf(list, 0).FilePath, QStringLiteral("/rec/a.mp4"));
    QCOMPARE(list.ItemWidget(0)->GetThumbImage(), Solid(Qt::blue));
}

// A play window sends a picture without facts, and a record made for the same URL may describe it
// as a bad file. Neither may change the stream's type, mode or port, as the entry could then no
// longer be opened as it was entered.
void tst_Playlist::DeliveredPictureOfStream()
{
    CPlaylist list;
    OpenInfo st = StreamRequest(QStringLiteral("http://10.0.0.9/live.ts"), TRANSMIT_MODE_HTTP, 8080);
    QVERIFY(list.AddStreamItem(&st));
    // From the play window, with no record.
    QVERIFY(list.On_UpdateThumbnail(st.FilePath, Solid(Qt::red), Item_FileInfo()));
    Item_FileInfo stGot = InfoOf(list, 0);
    QCOMPARE(stGot.MediaType, int(MEDIA_TYPE_STREAM));
    QCOMPARE(stGot.TransmitMode, int(TRANSMIT_MODE_HTTP));
    QCOMPARE(stGot.Port, 8080);
    QCOMPARE(list.ItemWidget(0)->GetThumbImage(), Solid(Qt::red));
    // A file-like record of the URL (what the worker says of a URL) leaves the stream as it is.
    Item_FileInfo stAsFile = Record(st.FilePath, MEDIA_TYPE_UNKNOWN);
    // With unknown type, port 0 and this mark, the record contradicts the entry in each field
    // checked below.
    stAsFile.Invalid = true;
    QVERIFY(list.On_UpdateThumbnail(st.FilePath, QImage(), stAsFile));
    stGot = InfoOf(list, 0);
    QCOMPARE(stGot.MediaType, int(MEDIA_TYPE_STREAM));
    QCOMPARE(stGot.Port, 8080);
    QVERIFY(!stGot.Invalid);
}

void tst_Playlist::LanguageSwitch()
{
    // Also drops the language parser's instance, so this test begins with nothing loaded whatever
    // ran before. The "Invalid" checked before the first LoadStringFile does not depend on an
    // earlier test.
    QVERIFY(InstallLanguageFiles());
    CPlaylist list;
    for (const char *sz : {"/rec/good.mp4", "/rec/bad.mp4"}) {
        Item_FileInfo st = Record(QString::fromLatin1(sz));
        st.Invalid = QByteArray(sz).contains("bad");
        QVERIFY(list.AddItem(&st));
    }
    QCOMPARE(list.ItemWidget(1)->GetClipCaption(), QStringLiteral("Invalid"));
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(1));
    list.UpdateAllItemsUI();
    // Written as UTF-8 bytes, so the result does not depend on the encoding in which the compiler
    // reads this source.
    QCOMPARE(list.ItemWidget(1)->GetClipCaption(), QString::fromUtf8("\xE6\x97\xA0\xE6\x95\x88"));
    QCOMPARE(list.ItemWidget(0)->GetClipCaption(), QString());
    // Switches back, which shows that the caption follows the language each time, not just once.
    // It also leaves the shared parser with the English texts.
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(2));
    list.UpdateAllItemsUI();
    QCOMPARE(list.ItemWidget(1)->GetClipCaption(), QStringLiteral("Invalid"));
}

void tst_Playlist::DestructionClosesNothing()
{
    int nClosed = 0;
    // Declared outside the block so that the pointers outlive the list and can be checked after
    // its destruction.
    QList<QPointer<CPlaylistItem>> lstWidgets;
    {
        CPlaylist list;
        for (int i = 0; i < 3; ++i) {
            OpenInfo st = FileRequest(m_dir.filePath(QStringLiteral("gone-%1.mp4").arg(i)));
            QVERIFY(list.AddFileItem(&st));
            lstWidgets << list.ItemWidget(i);
        }
        // Connected after the entries were added and still connected while the list is destroyed,
        // so a signal sent from the destructor would be counted.
        connect(&list, &CPlaylist::Sig_CloseFile, this, [&] { ++nClosed; });
    }
    // The owner is being destroyed when its playlist goes: nothing may call back into it.
    QCOMPARE(nClosed, 0);
    // Checked without waiting: the widgets have to be gone when the destructor returns, not at
    // some later turn of the event loop.
    for (const QPointer<CPlaylistItem> &p : lstWidgets)
        QVERIFY(p.isNull());
}

// Creates a full QApplication, which the widgets, pixmaps and mouse events of these tests need;
// the guiless variant would not do.
QTEST_MAIN(tst_Playlist)
#include "tst_playlist.moc"
