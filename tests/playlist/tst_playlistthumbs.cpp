// The playlist with its real thumbnail worker over fixture recordings: pictures arriving for good
// files, broken and missing files marked invalid, encrypted recordings with the right key, a wrong
// key and none (shown locked until a key is given and the file is opened), a successful open
// asking for the file again and never for a stream, and entries removed while their tasks wait.
#include "playlist/CPlaylist.h"

#include "engine/tools/EncryptRemux.h"
#include "tests/playlist/PlaylistTestUtil.h"
#include "tests/support/MediaFixture.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace playlisttest;

namespace {

constexpr char kKey[] = "Lumivue-Key-0016";
constexpr int kWaitMs = 30000;

std::string Str(const QString &s) { return QFile::encodeName(s).toStdString(); }

Item_FileInfo InfoOf(const CPlaylist &list, const QString &strPath)
{
    Item_FileInfo st;
    if (CPlaylistItem *pWidget = list.ItemWidget(list.IndexOfFile(strPath)))
        pWidget->GetFileInfo(&st);
    return st;
}

CPlaylistItem *WidgetOf(const CPlaylist &list, const QString &strPath)
{
    return list.ItemWidget(list.IndexOfFile(strPath));
}

// The worker has reported on the file (its records always say that encryption was tested).
bool Classified(const CPlaylist &list, const QString &strPath)
{
    return InfoOf(list, strPath).EncryptChecked;
}

bool AddFile(CPlaylist &list, const QString &strPath, const QString &strKey = QString())
{
    OpenInfo st;
    st.FilePath = strPath;
    st.DecryptKey = strKey;
    return list.AddFileItem(&st);
}

} // namespace

class tst_PlaylistThumbs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void ThumbnailsAndMarks();
    void KeyGivenThenOpened();
    void OpenAsksForFileAgainNeverForStream();
    void RemovedWhileQueued();

private:
    QString Path(const QString &strName) const { return m_dir.filePath(strName); }
    void Copy(const QString &strFrom, const QString &strTo) { QVERIFY(QFile::copy(Path(strFrom), Path(strTo))); }

    QTemporaryDir m_dir;
};

void tst_PlaylistThumbs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    fixture::VideoSpec video;
    video.nFrames = 25;
    std::string strErr;
    QVERIFY2(fixture::MakeVideo(Str(Path("good.mp4")), video, &strErr), strErr.c_str());
    video.strContainer = "ts";
    QVERIFY2(fixture::MakeVideo(Str(Path("good.ts")), video, &strErr), strErr.c_str());

    lumivue::KeyBlock block{};
    QCOMPARE(lumivue::KeyBlockFromText(kKey, &block, &strErr), lumivue::EncryptStatus::Ok);
    QCOMPARE(lumivue::EncryptRecording(Str(Path("good.mp4")), Str(Path("encrypted.mp4")), block, &strErr),
             lumivue::EncryptStatus::Ok);
    Copy("encrypted.mp4", "encrypted-no-key.mp4");
    Copy("encrypted.mp4", "encrypted-wrong-key.mp4");

    QFile fileText(Path("notes.mp4"));
    QVERIFY(fileText.open(QIODevice::WriteOnly));
    fileText.write(QByteArray("not a recording\n").repeated(200));
    fileText.close();
}

void tst_PlaylistThumbs::ThumbnailsAndMarks()
{
    CPlaylist list;
    QVERIFY(AddFile(list, Path("good.mp4")));
    QVERIFY(AddFile(list, Path("encrypted.mp4"), kKey));
    QVERIFY(AddFile(list, Path("encrypted-no-key.mp4")));
    QVERIFY(AddFile(list, Path("encrypted-wrong-key.mp4"), QStringLiteral("Another-Key-0016")));
    QVERIFY(AddFile(list, Path("notes.mp4")));
    QVERIFY(AddFile(list, Path("missing.mp4")));
    QVERIFY(AddFile(list, Path("good.ts")));
    const QStringList lstAll{Path("good.mp4"), Path("encrypted.mp4"), Path("encrypted-no-key.mp4"),
                             Path("encrypted-wrong-key.mp4"), Path("notes.mp4"), Path("missing.mp4"), Path("good.ts")};
    for (const QString &strPath : lstAll)
        QTRY_VERIFY_WITH_TIMEOUT(Classified(list, strPath), kWaitMs);

    const QImage imgDefault(QStringLiteral(":/Resources/playlist_clip_default.png"));
    // Good files: playable, their size, frame 0 between the bars (320 x 240 fits by height).
    for (const QString &strName : {QStringLiteral("good.mp4"), QStringLiteral("good.ts")}) {
        const Item_FileInfo st = InfoOf(list, Path(strName));
        QCOMPARE(st.MediaType, int(MEDIA_TYPE_FILE));
        QVERIFY(!st.Invalid && !st.IsEncrypt);
        QCOMPARE(st.FileSize, quint64(QFileInfo(Path(strName)).size()));
        CPlaylistItem *pWidget = WidgetOf(list, Path(strName));
        QCOMPARE(pWidget->GetSizeText(), CPlaylistItem::FormatFileSize(st.FileSize));
        const QImage img = pWidget->GetThumbImage();
        QCOMPARE(img.size(), QSize(96, 64));
        QCOMPARE(fixture::ReadFrameIndex(img.copy(4, 0, 84, 64)), 0);
        const QImage imgClip = list.GetThumbnail(Path(strName)).toImage();
        QVERIFY(imgClip != imgDefault.convertToFormat(imgClip.format()));
        QVERIFY(!Shows(imgClip, kLockKeyColour) && !Shows(imgClip, kLockNoKeyColour));
    }

    // Encrypted with its key: the picture, under the lock with the key.
    Item_FileInfo st = InfoOf(list, Path("encrypted.mp4"));
    QVERIFY(!st.Invalid && st.IsEncrypt);
    QCOMPARE(st.DecryptKey, QString::fromLatin1(kKey));
    QVERIFY(!WidgetOf(list, Path("encrypted.mp4"))->GetThumbImage().isNull());
    QVERIFY(Near(list.GetThumbnail(Path("encrypted.mp4")).toImage().pixelColor(kLockX + 1, kLockY + 1), kLockKeyColour, 10));

    // Encrypted without a key: locked, not broken; the request it gives makes the main window ask.
    st = InfoOf(list, Path("encrypted-no-key.mp4"));
    QVERIFY(!st.Invalid && st.IsEncrypt);
    QCOMPARE(st.MediaType, int(MEDIA_TYPE_FILE));
    QVERIFY(WidgetOf(list, Path("encrypted-no-key.mp4"))->GetThumbImage().isNull());
    QVERIFY(Near(list.GetThumbnail(Path("encrypted-no-key.mp4")).toImage().pixelColor(kLockX, kLockY), kLockNoKeyColour, 10));
    OpenInfo stRequest;
    QVERIFY(list.GetItemInfo(list.IndexOfFile(Path("encrypted-no-key.mp4")), &stRequest));
    QVERIFY(stRequest.EncryptChecked && stRequest.IsEncrypt && stRequest.DecryptKey.isEmpty());

    // A wrong key, a file that is no recording, a missing file: invalid.
    for (const QString &strName : {QStringLiteral("encrypted-wrong-key.mp4"), QStringLiteral("notes.mp4"), QStringLiteral("missing.mp4")}) {
        st = InfoOf(list, Path(strName));
        QVERIFY2(st.Invalid, qPrintable(strName));
        QCOMPARE(st.MediaType, int(MEDIA_TYPE_UNKNOWN));
        QCOMPARE(WidgetOf(list, Path(strName))->GetClipCaption(), QStringLiteral("Invalid"));
    }
    QCOMPARE(InfoOf(list, Path("missing.mp4")).FileSize, quint64(0));
    QCOMPARE(InfoOf(list, Path("notes.mp4")).FileSize, quint64(QFileInfo(Path("notes.mp4")).size()));
    QVERIFY(InfoOf(list, Path("encrypted-wrong-key.mp4")).IsEncrypt);

    QStringList lstInvalid;
    for (QListWidgetItem *pItem : list.GetInvalidItems())
        lstInvalid << qobject_cast<CPlaylistItem *>(list.itemWidget(pItem))->GetFilePath();
    QCOMPARE(lstInvalid, QStringList({Path("encrypted-wrong-key.mp4"), Path("notes.mp4"), Path("missing.mp4")}));
}

// The main window's road for a locked entry: the key goes into the entry, the open succeeds, and
// the entry is examined again with the key.
void tst_PlaylistThumbs::KeyGivenThenOpened()
{
    CPlaylist list;
    const QString strPath = Path("encrypted-no-key.mp4");
    QVERIFY(AddFile(list, strPath));
    QTRY_VERIFY_WITH_TIMEOUT(Classified(list, strPath), kWaitMs);
    QVERIFY(WidgetOf(list, strPath)->GetThumbImage().isNull());

    QVERIFY(list.SetDecryptKey(strPath, QString::fromLatin1(kKey)));
    QVERIFY(list.SetItemState(strPath, false));
    QTRY_VERIFY_WITH_TIMEOUT(!WidgetOf(list, strPath)->GetThumbImage().isNull(), kWaitMs);
    const Item_FileInfo st = InfoOf(list, strPath);
    QVERIFY(!st.Invalid && st.IsEncrypt);
    QCOMPARE(st.DecryptKey, QString::fromLatin1(kKey));
    QCOMPARE(fixture::ReadFrameIndex(WidgetOf(list, strPath)->GetThumbImage().copy(4, 0, 84, 64)), 0);
    QVERIFY(Near(list.GetThumbnail(strPath).toImage().pixelColor(kLockX + 1, kLockY + 1), kLockKeyColour, 10));
}

void tst_PlaylistThumbs::OpenAsksForFileAgainNeverForStream()
{
    CPlaylist list;
    const QString strFile = Path("good.mp4");
    QVERIFY(AddFile(list, strFile));
    QTRY_VERIFY_WITH_TIMEOUT(Classified(list, strFile), kWaitMs);
    const quint64 nSize = InfoOf(list, strFile).FileSize;

    // Spoil what the entry knows; a successful open has the worker look at the file again.
    Item_FileInfo stSpoilt = InfoOf(list, strFile);
    stSpoilt.FileSize = 1;
    QVERIFY(list.On_UpdateThumbnail(strFile, QImage(), stSpoilt));
    QVERIFY(WidgetOf(list, strFile)->GetThumbImage().isNull());
    QVERIFY(list.SetItemState(strFile, false));
    QTRY_VERIFY_WITH_TIMEOUT(!WidgetOf(list, strFile)->GetThumbImage().isNull(), kWaitMs);
    QCOMPARE(InfoOf(list, strFile).FileSize, nSize);

    // Streams of any scheme opened successfully: nothing for the worker. A file queued after them
    // arrives; had they been put at the head of the queue, they would have been examined first and
    // the worker's empty picture would have replaced the one their play window sent.
    OpenInfo stHttp;
    stHttp.MediaType = MEDIA_TYPE_STREAM;
    stHttp.FilePath = QStringLiteral("http://10.0.0.9/live.ts");
    stHttp.TransmitMode = TRANSMIT_MODE_HTTP;
    stHttp.Port = 8080;
    OpenInfo stRtsp = stHttp;
    stRtsp.FilePath = QStringLiteral("RTSP://10.0.0.7:554/ch1");
    stRtsp.TransmitMode = TRANSMIT_MODE_UDP;
    stRtsp.Port = 0;
    QVERIFY(list.AddStreamItem(&stHttp));
    QVERIFY(list.AddStreamItem(&stRtsp));
    QImage imgFromWindow(96, 64, QImage::Format_RGB32);
    imgFromWindow.fill(Qt::red);
    QVERIFY(list.On_UpdateThumbnail(stHttp.FilePath, imgFromWindow, Item_FileInfo()));
    QVERIFY(list.On_UpdateThumbnail(stRtsp.FilePath, imgFromWindow, Item_FileInfo()));
    QVERIFY(list.SetItemState(stHttp.FilePath, false));
    QVERIFY(list.SetItemState(stRtsp.FilePath, false));
    QVERIFY(AddFile(list, Path("good.ts")));
    QTRY_VERIFY_WITH_TIMEOUT(Classified(list, Path("good.ts")), kWaitMs);
    for (const OpenInfo &stStream : {stHttp, stRtsp}) {
        const Item_FileInfo st = InfoOf(list, stStream.FilePath);
        QCOMPARE(st.MediaType, int(MEDIA_TYPE_STREAM));
        QCOMPARE(st.TransmitMode, stStream.TransmitMode);
        QCOMPARE(st.Port, stStream.Port);
        QVERIFY(!st.Invalid && !st.EncryptChecked);
        QCOMPARE(WidgetOf(list, stStream.FilePath)->GetThumbImage(), imgFromWindow);
    }
}

void tst_PlaylistThumbs::RemovedWhileQueued()
{
    CPlaylist list;
    for (int i = 0; i < 3; ++i) {
        Copy("good.mp4", QStringLiteral("queued-%1.mp4").arg(i));
        QVERIFY(AddFile(list, Path(QStringLiteral("queued-%1.mp4").arg(i))));
    }
    // The first may already be in work; its picture then finds no entry.
    QVERIFY(list.RemoveItem(list.item(0)));
    QVERIFY(list.RemoveItem(list.item(0)));
    const QString strLast = Path("queued-2.mp4");
    QTRY_VERIFY_WITH_TIMEOUT(Classified(list, strLast), kWaitMs);
    QCOMPARE(list.count(), 1);
    QVERIFY(!WidgetOf(list, strLast)->GetThumbImage().isNull());

    // Destroyed with a file in work: the worker finishes it and stops.
    Copy("good.mp4", "last.mp4");
    QVERIFY(AddFile(list, Path("last.mp4")));
}

QTEST_MAIN(tst_PlaylistThumbs)
#include "tst_playlistthumbs.moc"
