// The entry widget of one playlist row: its layout, the size and progress texts, the progress bar
// behind the row, the name elided in the middle and shown as plain text, the clip pictures
// (default, "Invalid", thumbnail, the two lock pictures), the record it keeps, the remove button
// under the pointer, and the "Invalid" word following a language switch.
#include "playlist/CPlaylistItem.h"

#include "tests/playlist/PlaylistTestUtil.h"
#include "ui/CSkinButton.h"
#include "ui/TextLabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

using namespace playlisttest;

namespace {

// Expected colours of the row, compared with pixels grabbed from the drawn widget. kBackground
// repeats the rgb(38,48,53) that Layout expects in the style sheet, so the two have to change
// together. The bar and its played part each have a second shade for a selected row.
const QColor kBackground(38, 48, 53);
const QColor kBar(49, 62, 69);
const QColor kBarSelected(65, 82, 90);
const QColor kPlayed(74, 93, 103);
const QColor kPlayedSelected(125, 150, 162);
const QColor kCaption(180, 180, 180);

// Looks the label up by object name, so renaming it in the widget makes this return null. Layout
// checks for that; ShownClip uses the result unchecked.
QLabel *ClipLabel(CPlaylistItem &item)
{
    return item.findChild<QLabel *>(QStringLiteral("m_pLabFirstFrameClip"));
}

CSkinButton *RemoveButton(CPlaylistItem &item)
{
    return item.findChild<CSkinButton *>(QStringLiteral("m_pBtnRemoveItem"));
}

QImage ShownClip(CPlaylistItem &item)
{
    return ClipLabel(item)->pixmap().toImage();
}

// The default 96 x 64 is deliberately not the shape of the 64 x 48 area the thumbnail fills.
// Fitted with its proportions kept it would be only about 43 high, and the corner pixels that
// ClipPicture reads could not both be red.
QImage Solid(const QColor &clr, int nWidth = 96, int nHeight = 64)
{
    QImage img(nWidth, nHeight, QImage::Format_RGB32);
    img.fill(clr);
    return img;
}

// The caption drawn on the default picture (the pixels that differ from it) stays inside the frame
// and clear of the camera drawn on it (the pixels inside the frame unlike its fill).
QString CaptionPlacement(const QImage &imgShown, const QImage &imgDefaultAny)
{
    // Both pictures are brought to one format first, so a difference found below comes from
    // drawing and not from how the formats store a pixel.
    const QImage imgDefault = imgDefaultAny.convertToFormat(imgShown.format());
    // The fill is sampled in the middle column, four rows down. This holds only while that pixel
    // lies inside the frame and above the camera; a new default picture that breaks it would turn
    // the whole inside into "camera".
    const QColor clrFill = imgDefault.pixelColor(imgDefault.width() / 2, 4);
    QRect rcIcon, rcWord;
    for (int y = 0; y < imgDefault.height(); ++y)
        for (int x = 0; x < imgDefault.width(); ++x) {
            // Two pixels on each side count as frame and are skipped: with a width of 68, x runs
            // from 2 to 65. Otherwise the frame itself would be taken for part of the camera.
            const bool bInside = x > 1 && y > 1 && x < imgDefault.width() - 2 && y < imgDefault.height() - 2;
            if (bInside && !Near(imgDefault.pixelColor(x, y), clrFill, 6))
                rcIcon |= QRect(x, y, 1, 1);
            // Any pixel that changed belongs to the caption, wherever it lies, so that a word
            // running into the frame is noticed too. Both rectangles start null, and uniting a
            // null rectangle with a pixel gives just that pixel.
            if (!Near(imgShown.pixelColor(x, y), imgDefault.pixelColor(x, y), 6))
                rcWord |= QRect(x, y, 1, 1);
        }
    // Only the outermost pixel line is forbidden to the caption here, one less than the two lines
    // skipped in the camera scan.
    const QRect rcInner = imgDefault.rect().adjusted(1, 1, -1, -1);
    // This has to come first: contains() is false for a null rectangle, so a missing caption would
    // otherwise be reported as reaching the frame.
    if (rcWord.isNull())
        return QStringLiteral("no caption drawn");
    if (!rcInner.contains(rcWord))
        return QStringLiteral("the caption reaches the frame");
    // Bounding rectangles are compared, not single pixels, so a word passing through an empty
    // corner of the camera's rectangle counts as crossing it. The coordinates go into the text so
    // that a failed comparison shows where both lie.
    if (rcWord.intersects(rcIcon))
        return QStringLiteral("the caption (%1,%2 %3x%4) crosses the camera (%5,%6 %7x%8)")
            .arg(rcWord.x()).arg(rcWord.y()).arg(rcWord.width()).arg(rcWord.height())
            .arg(rcIcon.x()).arg(rcIcon.y()).arg(rcIcon.width()).arg(rcIcon.height());
    // An empty string means the placement is good; callers compare with QString() so that a
    // failure prints the reason.
    return QString();
}

// Base record for the tests: a file whose encryption check is marked as done. Fields not set here
// keep the structure's own defaults, and each test changes what it needs before calling
// SetFileInfo.
Item_FileInfo FileRecord(const QString &strPath)
{
    Item_FileInfo st;
    st.MediaType = MEDIA_TYPE_FILE;
    st.FilePath = strPath;
    st.EncryptChecked = true;
    return st;
}

} // namespace

// Each test builds its own entry, so no widget state passes from one to the next. The loaded
// language is shared by the whole process: InvalidFollowsLanguage is the one test that switches
// it, and it is declared last because Qt Test runs the slots in declaration order and ClipPicture
// expects the English word. A slot ending in _data supplies the rows for the slot of the same name
// without it.
class tst_PlaylistItem : public QObject
{
    Q_OBJECT

private slots:
    // Runs once after the last test, also when a test has failed, so the language files go away
    // even if InvalidFollowsLanguage stops halfway.
    void cleanupTestCase() { RemoveLanguageFiles(); }

    void Layout();
    void SizeText_data();
    void SizeText();
    void Progress_data();
    void Progress();
    void Name_data();
    void Name();
    void TextColours();
    void ClipPicture_data();
    void ClipPicture();
    void KeyShowsAtNextRedraw();
    void RecordCopiesKeepThumbnail();
    void RemoveButtonUnderPointer();
    void InvalidFollowsLanguage();
};

void tst_PlaylistItem::Layout()
{
    CPlaylistItem item;
    QCOMPARE(item.objectName(), QStringLiteral("CPlaylistItem"));
    QCOMPARE(item.styleSheet(), QStringLiteral("#CPlaylistItem{background: rgb(38,48,53);}"));
    QCOMPARE(item.size(), QSize(240, 75));
    // Minimum and maximum height are both 75 while the width is free, so a row can follow the
    // width of its list but keeps its height.
    QCOMPARE(item.minimumSize(), QSize(0, 75));
    QCOMPARE(item.maximumSize(), QSize(QWIDGETSIZE_MAX, 75));

    auto *pLayout = qobject_cast<QGridLayout *>(item.layout());
    QVERIFY(pLayout);
    QCOMPARE(pLayout->objectName(), QStringLiteral("gridLayout"));
    QCOMPARE(pLayout->horizontalSpacing(), 5);
    QCOMPARE(pLayout->verticalSpacing(), 1);
    QCOMPARE(pLayout->contentsMargins(), QMargins(10, 10, 20, 10));

    QLabel *pClip = ClipLabel(item);
    QVERIFY(pClip);
    QCOMPARE(pClip->size(), QSize(70, 54));
    // Equal minimum and maximum mean a fixed size, which keeps the layout from stretching the
    // picture.
    QCOMPARE(pClip->minimumSize(), pClip->maximumSize());
    QCOMPARE(pClip->alignment(), Qt::AlignCenter);
    int nRow, nCol, nRowSpan, nColSpan;
    pLayout->getItemPosition(pLayout->indexOf(pClip), &nRow, &nCol, &nRowSpan, &nColSpan);
    // Row 0, column 0, three rows high and one column wide: the picture stands beside all three
    // text lines.
    QCOMPARE(QList<int>({nRow, nCol, nRowSpan, nColSpan}), QList<int>({0, 0, 3, 1}));

    CSkinButton *pRemove = RemoveButton(item);
    QVERIFY(pRemove);
    QCOMPARE(pRemove->size(), QSize(16, 16));
    QCOMPARE(pRemove->ImagePath(), QStringLiteral(":/Resources/playlist_item_remove.png"));
    QVERIFY(pRemove->isHidden());
    pLayout->getItemPosition(pLayout->indexOf(pRemove), &nRow, &nCol, &nRowSpan, &nColSpan);
    QCOMPARE(QList<int>({nRow, nCol}), QList<int>({1, 3}));

    // Name, progress and size in the column beside the picture; the name 120 wide.
    const QList<TextLabel *> lstLabels = item.findChildren<TextLabel *>();
    QCOMPARE(lstLabels.size(), 3);
    // The labels are told apart by their row, not by name. Sorting makes the check independent of
    // the order in which findChildren returns them, and the result 0, 1, 2 also rules out two
    // labels sharing a row.
    QList<int> lstRows;
    for (TextLabel *pLabel : lstLabels) {
        pLayout->getItemPosition(pLayout->indexOf(pLabel), &nRow, &nCol, &nRowSpan, &nColSpan);
        QCOMPARE(nCol, 1);
        lstRows << nRow;
        if (nRow == 0)
            QCOMPARE(pLabel->width(), 120);
    }
    std::sort(lstRows.begin(), lstRows.end());
    QCOMPARE(lstRows, QList<int>({0, 1, 2}));
}

// The rows sit on both sides of each change of unit. Zero gives an empty text, bytes have no
// decimals, and larger units have two.
void tst_PlaylistItem::SizeText_data()
{
    QTest::addColumn<quint64>("nSize");
    QTest::addColumn<QString>("strText");
    QTest::newRow("empty file") << quint64(0) << QString();
    QTest::newRow("one byte") << quint64(1) << QStringLiteral("1 B");
    QTest::newRow("just under a KB") << quint64(1023) << QStringLiteral("1023 B");
    QTest::newRow("one KB") << quint64(1024) << QStringLiteral("1.00 KB");
    QTest::newRow("one and a half KB") << quint64(1536) << QStringLiteral("1.50 KB");
    // The unit is chosen before rounding: 1048575 is below 1048576, so it stays in KB, and 1048575
    // / 1024 = 1023.999 is then rounded to 1024.00.
    QTest::newRow("just under a MB") << quint64(1048575) << QStringLiteral("1024.00 KB");
    QTest::newRow("one MB") << quint64(1048576) << QStringLiteral("1.00 MB");
    QTest::newRow("one GB") << quint64(1073741824) << QStringLiteral("1.00 GB");
    // GB is the largest unit, so 5 TB reads 5 x 1024 = 5120 GB. The leading quint64 keeps the
    // whole product in 64 bits; as plain int it would overflow.
    QTest::newRow("five TB in GB") << quint64(5) * 1024 * 1024 * 1024 * 1024 << QStringLiteral("5120.00 GB");
}

// The text is checked by both ways to it, through an entry holding the record and through the
// static formatter, so the two cannot drift apart.
void tst_PlaylistItem::SizeText()
{
    QFETCH(quint64, nSize);
    QFETCH(QString, strText);
    CPlaylistItem item;
    Item_FileInfo st = FileRecord(QStringLiteral("/rec/a.mp4"));
    st.FileSize = nSize;
    QVERIFY(item.SetFileInfo(&st));
    QCOMPARE(item.GetSizeText(), strText);
    QCOMPARE(CPlaylistItem::FormatFileSize(nSize), strText);
}

// Times are written as hours, minutes and seconds: 3725 = 1 x 3600 + 2 x 60 + 5 gives 01:02:05.
// Hours are padded to two digits but may grow longer.
void tst_PlaylistItem::Progress_data()
{
    QTest::addColumn<quint32>("nPlayed");
    QTest::addColumn<quint32>("nTotal");
    QTest::addColumn<bool>("bSelected");
    QTest::addColumn<QString>("strText");
    QTest::addColumn<int>("nPlayedX");   // last column of the played part; -1: no bar
    // 240 x 3725 / 7200 = 124.2
    QTest::newRow("a little over half") << 3725u << 7200u << false << QStringLiteral("01:02:05/02:00:00") << 124;
    QTest::newRow("selected row") << 3725u << 7200u << true << QStringLiteral("01:02:05/02:00:00") << 124;
    // With nothing played, column 0 still has the played colour, since the column computed from
    // 240 x 0 / 60 = 0 belongs to the played part.
    QTest::newRow("at the start") << 0u << 60u << false << QStringLiteral("00:00:00/00:01:00") << 0;
    QTest::newRow("at the end") << 60u << 60u << false << QStringLiteral("00:01:00/00:01:00") << 240;
    // The largest 32-bit value: 4294967295 = 1193046 x 3600 + 28 x 60 + 15. Multiplied by the row
    // width it no longer fits 32 bits, so this row and the next fail if the bar is computed in
    // that width.
    QTest::newRow("longest recording") << 4294967295u << 4294967295u << false
                                       << QStringLiteral("1193046:28:15/1193046:28:15") << 240;
    QTest::newRow("long recording, half") << 2147483647u << 4294967294u << false
                                          << QStringLiteral("596523:14:07/1193046:28:14") << 120;
    // A total of zero would be a division by zero in the bar's formula; the entry shows neither
    // text nor bar, and accepts the call all the same.
    QTest::newRow("no total") << 10u << 0u << false << QString() << -1;
    QTest::newRow("cleared") << 0u << 0u << false << QString() << -1;
    // Text and bar are decided separately: more played than the total is still written out as
    // given, but no bar is drawn.
    QTest::newRow("played above total") << 100u << 50u << false << QStringLiteral("00:01:40/00:00:50") << -1;
}

void tst_PlaylistItem::Progress()
{
    QFETCH(quint32, nPlayed);
    QFETCH(quint32, nTotal);
    QFETCH(bool, bSelected);
    QFETCH(QString, strText);
    QFETCH(int, nPlayedX);

    // The list is declared before the entry, so it is destroyed after it, and the list item it
    // owns outlives the entry that was given the pointer.
    QListWidget list;
    auto *pListItem = new QListWidgetItem(&list);
    CPlaylistItem item;
    item.SetListItem(pListItem);
    // The selection is made on the list item, not on the entry; the entry has to take its bar
    // colours from the item passed to SetListItem.
    pListItem->setSelected(bSelected);
    Item_FileInfo st = FileRecord(QStringLiteral("/rec/a.mp4"));
    item.SetFileInfo(&st);
    // The expected columns are worked out for a width of 240, so the size is set explicitly before
    // the grab.
    item.resize(240, 75);
    item.show();

    QVERIFY(!item.SetPlayProgress(nullptr));
    PLAY_PROGRESS_INFO stProgress{nPlayed, nTotal};
    QVERIFY(item.SetPlayProgress(&stProgress));
    QCOMPARE(item.GetProgressText(), strText);

    // Row 3 lies inside the bar (rows 2 to height - 6) and above every label.
    const QPixmap pix = item.grab();
    // Without a bar the background must show near both ends of the row, which excludes a full bar
    // as well as a short played part.
    if (nPlayedX < 0) {
        QVERIFY(Near(PixelOf(pix, 5, 3), kBackground, 1));
        QVERIFY(Near(PixelOf(pix, 235, 3), kBackground, 1));
        return;
    }
    const QColor clrPlayed = bSelected ? kPlayedSelected : kPlayed;
    const QColor clrBar = bSelected ? kBarSelected : kBar;
    // The first and last rows of the bar: with a height of 75 the last one is 75 - 6 = 69.
    QVERIFY(Near(PixelOf(pix, 0, 2), clrPlayed, 1));
    QVERIFY(Near(PixelOf(pix, 0, 69), clrPlayed, 1));
    // For 124, column 124 must be played and column 125 plain bar. At 240 the edge lies beyond the
    // last column, 239, so there is no neighbour to read and only that last column is checked.
    if (nPlayedX < 240) {
        QVERIFY(Near(PixelOf(pix, nPlayedX, 3), clrPlayed, 1));
        QVERIFY(Near(PixelOf(pix, nPlayedX + 1, 3), clrBar, 1));
        QVERIFY(Near(PixelOf(pix, 239, 69), clrBar, 1));
    } else {
        QVERIFY(Near(PixelOf(pix, 239, 3), clrPlayed, 1));
    }
}

// strName is the full name before shortening. Files, and entries not classified yet, show what
// follows the last slash; a stream shows its whole URL. bElided tells whether that is too wide for
// the label.
void tst_PlaylistItem::Name_data()
{
    QTest::addColumn<QString>("strPath");
    QTest::addColumn<int>("nMediaType");
    QTest::addColumn<QString>("strName");
    QTest::addColumn<bool>("bElided");
    QTest::newRow("file") << QStringLiteral("/rec/cam1.mp4") << int(MEDIA_TYPE_FILE) << QStringLiteral("cam1.mp4") << false;
    QTest::newRow("not classified yet") << QStringLiteral("/rec/cam2.ts") << int(MEDIA_TYPE_UNKNOWN) << QStringLiteral("cam2.ts") << false;
    QTest::newRow("long file name")
        << QStringLiteral("/rec/front_door_camera_channel_07_2024-05-17_08-00-00.mp4") << int(MEDIA_TYPE_FILE)
        << QStringLiteral("front_door_camera_channel_07_2024-05-17_08-00-00.mp4") << true;
    QTest::newRow("stream shows its URL")
        << QStringLiteral("rtsp://192.168.100.200:554/Streaming/Channels/101") << int(MEDIA_TYPE_STREAM)
        << QStringLiteral("rtsp://192.168.100.200:554/Streaming/Channels/101") << true;
    // The tags contain no slash on purpose: a closing tag would be cut off as if it were a folder,
    // and the name would no longer hold markup to test.
    QTest::newRow("markup in the name") << QStringLiteral("/rec/<b>x<br>y.mp4") << int(MEDIA_TYPE_FILE)
                                        << QStringLiteral("<b>x<br>y.mp4") << false;
    QTest::newRow("entity in the name") << QStringLiteral("/rec/a&amp;b.mp4") << int(MEDIA_TYPE_FILE)
                                        << QStringLiteral("a&amp;b.mp4") << false;
    // A backslash is a name character on this platform, not a separator.
    QTest::newRow("backslash") << QStringLiteral("/rec/a\\b.mp4") << int(MEDIA_TYPE_FILE) << QStringLiteral("a\\b.mp4") << false;
}

void tst_PlaylistItem::Name()
{
    QFETCH(QString, strPath);
    QFETCH(int, nMediaType);
    QFETCH(QString, strName);
    QFETCH(bool, bElided);
    CPlaylistItem item;
    Item_FileInfo st = FileRecord(strPath);
    st.MediaType = nMediaType;
    QVERIFY(item.SetFileInfo(&st));

    const QString strShown = item.GetNameText();
    TextLabel *pNameLabel = nullptr;
    // The label is found by the text it shows, which also proves that GetNameText returns what is
    // really on the label, shortened or not.
    for (TextLabel *pLabel : item.findChildren<TextLabel *>())
        if (pLabel->text() == strShown)
            pNameLabel = pLabel;
    QVERIFY(pNameLabel);
    QCOMPARE(pNameLabel->textFormat(), Qt::PlainText);
    if (bElided) {
        // Shortening in the middle has to keep both ends: the URL still begins with "rts" and ends
        // with "01", with the ellipsis character U+2026 somewhere between.
        QVERIFY2(strShown != strName, qPrintable(strShown));
        QVERIFY(strShown.contains(QChar(0x2026)));
        QVERIFY(strShown.startsWith(strName.left(3)));
        QVERIFY(strShown.endsWith(strName.right(2)));
        // Measured with the font the label draws with (its style sheet's 13 px).
        pNameLabel->ensurePolished();
        QCOMPARE(pNameLabel->font().pixelSize(), 13);
        QVERIFY(QFontMetrics(pNameLabel->font()).horizontalAdvance(strShown) <= 120);
    } else {
        QCOMPARE(strShown, strName);
    }
    // The tool tip holds the whole name, as written.
    QTextDocument doc;
    doc.setHtml(item.toolTip());
    QCOMPARE(doc.toPlainText(), strName);
}

void tst_PlaylistItem::TextColours()
{
    CPlaylistItem item;
    Item_FileInfo st = FileRecord(QStringLiteral("/rec/cam1.mp4"));
    st.FileSize = 2048;
    item.SetFileInfo(&st);
    PLAY_PROGRESS_INFO stProgress{10, 20};
    item.SetPlayProgress(&stProgress);
    // Finds a label's style by its text, so the three texts must differ and not be empty; the size
    // of 2048 and the progress of 10 out of 20 see to that. An unknown text gives an empty style,
    // which fails the contains() checks.
    auto StyleOf = [&](const QString &strText) {
        for (TextLabel *pLabel : item.findChildren<TextLabel *>())
            if (pLabel->text() == strText)
                return pLabel->styleSheet();
        return QString();
    };
    QVERIFY(StyleOf(item.GetNameText()).contains(TextLabel::TextStyleSheet(QColor(224, 225, 226), 13, false)));
    QVERIFY(StyleOf(item.GetSizeText()).contains(TextLabel::TextStyleSheet(QColor(191, 193, 196), 13, false)));
    QVERIFY(StyleOf(item.GetProgressText()).contains(TextLabel::TextStyleSheet(QColor(191, 193, 196), 13, false)));

    // An invalid record turns all three lines the same grey, replacing the lighter name colour and
    // the shared colour of the other two.
    st.Invalid = true;
    item.SetFileInfo(&st);
    const QString strGrey = TextLabel::TextStyleSheet(QColor(103, 108, 111), 13, false);
    for (const QString &strText : {item.GetNameText(), item.GetSizeText(), item.GetProgressText()})
        QVERIFY(StyleOf(strText).contains(strGrey));
}

// The rows fix which state wins: invalid hides both thumbnail and lock, and a thumbnail replaces
// the default picture but keeps the lock of an encrypted file.
void tst_PlaylistItem::ClipPicture_data()
{
    QTest::addColumn<bool>("bInvalid");
    QTest::addColumn<bool>("bEncrypt");
    QTest::addColumn<QString>("strKey");
    QTest::addColumn<bool>("bThumbnail");
    QTest::addColumn<QString>("strCaption");
    QTest::addColumn<QColor>("clrLock");   // invalid: no lock
    QTest::newRow("plain, no picture yet") << false << false << QString() << false << QString() << QColor();
    QTest::newRow("encrypted, no key") << false << true << QString() << false << QString() << kLockNoKeyColour;
    QTest::newRow("encrypted, key stored") << false << true << QStringLiteral("k") << false << QString() << kLockKeyColour;
    QTest::newRow("thumbnail") << false << false << QString() << true << QString() << QColor();
    QTest::newRow("encrypted thumbnail") << false << true << QStringLiteral("k") << true << QString() << kLockKeyColour;
    // With a thumbnail the lock has the "key" colour even though the stored key is empty; the "no
    // key" lock belongs to the default picture only.
    QTest::newRow("encrypted thumbnail, no key") << false << true << QString() << true << QString() << kLockKeyColour;
    QTest::newRow("invalid") << true << false << QString() << false << QStringLiteral("Invalid") << QColor();
    QTest::newRow("invalid with a thumbnail") << true << true << QString() << true << QStringLiteral("Invalid") << QColor();
}

void tst_PlaylistItem::ClipPicture()
{
    QFETCH(bool, bInvalid);
    QFETCH(bool, bEncrypt);
    QFETCH(QString, strKey);
    QFETCH(bool, bThumbnail);
    QFETCH(QString, strCaption);
    QFETCH(QColor, clrLock);

    CPlaylistItem item;
    QVERIFY(item.GetThumbPixmap().isNull());   // nothing drawn yet
    Item_FileInfo st = FileRecord(QStringLiteral("/rec/a.mp4"));
    st.Invalid = bInvalid;
    st.IsEncrypt = bEncrypt;
    st.DecryptKey = strKey;
    // The thumbnail is set before the record, so the picture checked below also proves that
    // SetFileInfo does not drop it.
    if (bThumbnail)
        QVERIFY(item.SetThumbnail(Solid(Qt::red)));
    QVERIFY(item.SetFileInfo(&st));

    const QImage img = ShownClip(item);
    const QImage imgDefault(QStringLiteral(":/Resources/playlist_clip_default.png"));
    const QImage imgBackground(QStringLiteral(":/Resources/playlist_clip_bg.png"));
    QCOMPARE(img.size(), imgDefault.size());
    QCOMPARE(item.GetClipCaption(), strCaption);
    // GetThumbPixmap returns the finished picture with frame, lock or word, unlike GetThumbImage,
    // which returns the thumbnail as it was set.
    QCOMPARE(item.GetThumbPixmap().toImage(), img);

    if (bInvalid) {
        // The word over the default picture, no thumbnail and no lock.
        QVERIFY(img != imgDefault.convertToFormat(img.format()));
        QVERIFY(Shows(img, kCaption, 40));
        QVERIFY(!Shows(img, Qt::red, 40));
        QVERIFY(!Shows(img, kLockNoKeyColour) && !Shows(img, kLockKeyColour));
        QCOMPARE(CaptionPlacement(img, imgDefault), QString());
        return;
    }
    if (bThumbnail) {
        // The thumbnail fills (2,2)-(65,49) of the frame picture; the lock is drawn into (1,1)-(60,50).
        QVERIFY(Near(img.pixelColor(2, 2), Qt::red, 2));
        QVERIFY(Near(img.pixelColor(65, 49), Qt::red, 2));
        QVERIFY(Near(img.pixelColor(0, 0), imgBackground.pixelColor(0, 0), 2));
        QVERIFY(Near(img.pixelColor(67, 51), imgBackground.pixelColor(67, 51), 2));
        if (clrLock.isValid())
            QVERIFY(Near(img.pixelColor(kLockX + 1, kLockY + 1), clrLock, 10));
        else
            QVERIFY(!Shows(img, kLockKeyColour));
        return;
    }
    if (clrLock.isValid()) {
        QVERIFY(Near(img.pixelColor(kLockX, kLockY), clrLock, 10));
        // A pixel away from the lock must equal the default picture exactly, so the lock is
        // painted over it and does not replace it.
        QCOMPARE(img.pixelColor(20, 20), imgDefault.pixelColor(20, 20));
    } else {
        QCOMPARE(img, imgDefault.convertToFormat(img.format()));
    }
}

// Storing a key changes the record at once but not the picture. The lock is read three times:
// before the key, after it with the old colour still showing, and after On_UpdateUI with the new
// one.
void tst_PlaylistItem::KeyShowsAtNextRedraw()
{
    CPlaylistItem item;
    Item_FileInfo st = FileRecord(QStringLiteral("/rec/locked.mp4"));
    st.IsEncrypt = true;
    item.SetFileInfo(&st);
    QVERIFY(Near(ShownClip(item).pixelColor(kLockX, kLockY), kLockNoKeyColour, 10));

    QVERIFY(item.SetDecryptKey(QStringLiteral("Lumivue-Key-0016")));
    Item_FileInfo stOut;
    QVERIFY(item.GetFileInfo(&stOut));
    QCOMPARE(stOut.DecryptKey, QStringLiteral("Lumivue-Key-0016"));
    QVERIFY(Near(ShownClip(item).pixelColor(kLockX, kLockY), kLockNoKeyColour, 10));
    QVERIFY(item.On_UpdateUI());
    QVERIFY(Near(ShownClip(item).pixelColor(kLockX, kLockY), kLockKeyColour, 10));
}

// The thumbnail lives apart from the record: only SetThumbnail changes it, and copying a record in
// or out passes it by. Red, blue and green mark the entry's, the incoming and the outgoing
// picture, so a mix-up shows by its colour.
void tst_PlaylistItem::RecordCopiesKeepThumbnail()
{
    CPlaylistItem item;
    QVERIFY(!item.SetFileInfo(nullptr));
    QVERIFY(!item.GetFileInfo(nullptr));

    const QImage imgRed = Solid(Qt::red);
    // The spy is created before the call so that it catches the signal, and its count is read
    // without running an event loop, so the signal has to be emitted during SetThumbnail.
    QSignalSpy spyUpdate(&item, &CPlaylistItem::Sig_UpdateUI);
    QVERIFY(item.SetThumbnail(imgRed));
    QCOMPARE(spyUpdate.count(), 1);

    Item_FileInfo st;
    st.MediaType = MEDIA_TYPE_FILE;
    st.FilePath = QStringLiteral("/rec/a.mp4");
    st.TransmitMode = TRANSMIT_MODE_UDP;
    st.Port = 8000;
    st.IsEncrypt = true;
    st.EncryptChecked = true;
    // Larger than 4294967295, so a copy that passes through 32 bits would lose the upper part.
    st.FileSize = 123456789012ull;
    st.DecryptKey = QStringLiteral("key");
    st.Thumbnail = Solid(Qt::blue);   // a record's picture is never taken
    QVERIFY(item.SetFileInfo(&st));
    QCOMPARE(item.GetThumbImage(), imgRed);
    QCOMPARE(item.GetFilePath(), st.FilePath);

    Item_FileInfo stOut;
    stOut.Thumbnail = Solid(Qt::green);   // nor is the entry's picture handed out
    QVERIFY(item.GetFileInfo(&stOut));
    QCOMPARE(stOut.Thumbnail, Solid(Qt::green));
    QCOMPARE(stOut.MediaType, st.MediaType);
    QCOMPARE(stOut.FilePath, st.FilePath);
    QCOMPARE(stOut.TransmitMode, st.TransmitMode);
    QCOMPARE(stOut.Port, st.Port);
    QCOMPARE(stOut.IsEncrypt, st.IsEncrypt);
    QCOMPARE(stOut.EncryptChecked, st.EncryptChecked);
    QCOMPARE(stOut.FileSize, st.FileSize);
    QCOMPARE(stOut.DecryptKey, st.DecryptKey);
    QCOMPARE(stOut.Invalid, st.Invalid);

    // A null picture clears the thumbnail.
    QVERIFY(item.SetThumbnail(QImage()));
    QVERIFY(item.GetThumbImage().isNull());
    // The pixel lies within the area the red thumbnail had filled. The whole picture cannot be
    // compared, because the record is encrypted and a lock is drawn on it.
    QCOMPARE(ShownClip(item).pixelColor(20, 20), QImage(QStringLiteral(":/Resources/playlist_clip_default.png")).pixelColor(20, 20));
}

// Enter and leave events are sent straight to the entry, so the first half needs neither a visible
// window nor a real pointer.
void tst_PlaylistItem::RemoveButtonUnderPointer()
{
    CPlaylistItem item;
    Item_FileInfo st = FileRecord(QStringLiteral("/rec/a.mp4"));
    item.SetFileInfo(&st);
    CSkinButton *pRemove = RemoveButton(item);
    QVERIFY(pRemove->isHidden());

    QEnterEvent evEnter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&item, &evEnter);
    // isHidden() gives the button's own state; isVisible() would be false here in any case,
    // because the row itself is not shown yet.
    QVERIFY(!pRemove->isHidden());
    QEvent evLeave(QEvent::Leave);
    QApplication::sendEvent(&item, &evLeave);
    QVERIFY(pRemove->isHidden());

    item.show();
    QVERIFY(QTest::qWaitForWindowExposed(&item, testwait::Ms(5000)));
    // The leave event hid the button again, so it has to be brought back before the click: a user
    // can only press a button that is showing.
    QApplication::sendEvent(&item, &evEnter);
    QSignalSpy spyDelete(&item, &CPlaylistItem::Sig_DeleteHoverItem);
    // Hidden by the time the playlist hears of it (the pointer, still over the row, may show it
    // again afterwards when the row is not removed).
    bool bShownAtSignal = true;
    // The spy only records arguments, so a separate connection notes the button's state at the
    // moment of the signal. Sender and receiver share a thread, so it runs inside the click and
    // the locals it refers to are still alive.
    connect(&item, &CPlaylistItem::Sig_DeleteHoverItem, this, [&] { bShownAtSignal = !pRemove->isHidden(); });
    QTest::mouseClick(pRemove, Qt::LeftButton);
    QCOMPARE(spyDelete.count(), 1);
    // The signal carries the entry itself, which lets one receiver serve many rows.
    QCOMPARE(spyDelete.first().first().value<CPlaylistItem *>(), &item);
    QVERIFY(!bShownAtSignal);
}

void tst_PlaylistItem::InvalidFollowsLanguage()
{
    // Has to come before the LoadStringFile calls below, which read the strings by number.
    QVERIFY(InstallLanguageFiles());
    // Two entries, because RefreshIfInvalid must redraw the invalid one and leave the valid one
    // without a caption.
    CPlaylistItem itemInvalid, itemValid;
    Item_FileInfo st = FileRecord(QStringLiteral("/rec/broken.mp4"));
    st.Invalid = true;
    itemInvalid.SetFileInfo(&st);
    Item_FileInfo stValid = FileRecord(QStringLiteral("/rec/good.mp4"));
    itemValid.SetFileInfo(&stValid);
    QCOMPARE(itemInvalid.GetClipCaption(), QStringLiteral("Invalid"));
    const QImage imgEnglish = ShownClip(itemInvalid);

    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(1));
    // The shown word changes only at the redraw that the language switch asks for.
    QCOMPARE(itemInvalid.GetClipCaption(), QStringLiteral("Invalid"));
    itemInvalid.RefreshIfInvalid();
    itemValid.RefreshIfInvalid();
    // The translated word is written as UTF-8 bytes, so the test does not depend on the encoding
    // the compiler assumes for the source.
    QCOMPARE(itemInvalid.GetClipCaption(), QString::fromUtf8("\xE6\x97\xA0\xE6\x95\x88"));
    QVERIFY(ShownClip(itemInvalid) != imgEnglish);
    // The translated word has another width and shape, so its place clear of the camera is checked
    // again.
    QCOMPARE(CaptionPlacement(ShownClip(itemInvalid), QImage(QStringLiteral(":/Resources/playlist_clip_default.png"))),
             QString());
    QCOMPARE(itemValid.GetClipCaption(), QString());

    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(2));
    itemInvalid.RefreshIfInvalid();
    QCOMPARE(itemInvalid.GetClipCaption(), QStringLiteral("Invalid"));
    // Switching back must give exactly the first picture. This holds only if each redraw starts
    // from the untouched default picture; drawing over the previous one would leave traces of the
    // other word.
    QCOMPARE(ShownClip(itemInvalid), imgEnglish);
}

// Creates the QApplication that widgets need and runs the slots. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_PlaylistItem)
#include "tst_playlistitem.moc"
