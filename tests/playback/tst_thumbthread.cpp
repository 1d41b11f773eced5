// The thumbnail worker over the real playback and analysis libraries: a folder of fixtures (good
// files in several containers and codecs, encrypted ones with the right, a too long and a wrong
// key or none, and bad files) gives one record per file in queue order with the right facts and a
// 96 x 64 picture of frame 0 between black bars; the queue's order, moves and purges; a worker
// without a port does nothing; destroying a busy worker is clean and frees its port.
#include "playback/GetThumbThread.h"

#include "engine/tools/EncryptRemux.h"
#include "tests/support/MediaFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr char kKey[] = "Lumivue-Key-0016";   // 16 characters
constexpr int kWaitMs = 30000;

std::string Str(const QString &s) { return QFile::encodeName(s).toStdString(); }

struct Result
{
    QString strPath;
    QImage img;
    Item_FileInfo stInfo;
};

// Lives on the test's thread, so the worker's signal reaches it queued, as it reaches the playlist.
class Collector : public QObject
{
    Q_OBJECT
public:
    QList<Result> lstResults;

    bool WaitFor(int nCount)
    {
        QSignalSpy spy(this, &Collector::Sig_Got);
        while (lstResults.size() < nCount)
            if (!spy.wait(testwait::Ms(kWaitMs)))
                return false;
        return true;
    }

public slots:
    void On_UpdateThumbnail(QString strFilePath, QImage imgThumbnail, Item_FileInfo stFileInfo)
    {
        lstResults.append(Result{strFilePath, imgThumbnail, stFileInfo});
        emit Sig_Got();
    }

signals:
    void Sig_Got();
};

int CountFreePorts()
{
    QList<int> lstTaken;
    int nPort = -1;
    while (Kestra_GetPort(&nPort) == 1)
        lstTaken.append(nPort);
    for (int n : lstTaken)
        Kestra_FreePort(n);
    return int(lstTaken.size());
}

// One fixture of the folder and what its record must say.
struct Expect
{
    QString strName;
    QString strKey;          // handed with the task
    bool bInvalid;
    bool bEncrypted;
    QRect rcPicture;         // where frame 0 lies in the thumbnail; null: no picture
};

} // namespace

class tst_ThumbThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void FolderOfFixtures();
    void QueueOrderMovesAndPurges();
    void NoPortNoWork();
    void DestroyWhileBusy();

private:
    QString Path(const QString &strName) const { return m_dir.filePath(strName); }
    void Make(const QString &strName, const fixture::VideoSpec &spec);
    void Copy(const QString &strFrom, const QString &strTo) { QVERIFY(QFile::copy(Path(strFrom), Path(strTo))); }

    QTemporaryDir m_dir;
    QList<Expect> m_lstExpect;
};

void tst_ThumbThread::Make(const QString &strName, const fixture::VideoSpec &spec)
{
    std::string strErr;
    QVERIFY2(fixture::MakeVideo(Str(Path(strName)), spec, &strErr), strErr.c_str());
}

void tst_ThumbThread::initTestCase()
{
    QVERIFY(m_dir.isValid());
    struct Good { const char *szName, *szContainer, *szCodec; int nW, nH; QRect rc; };
    // Fitted by height (bars left and right), by width (bars above and below), or the whole frame.
    const Good aGood[] = {
        {"h264.mp4", "mp4", "h264", 320, 240, QRect(4, 0, 84, 64)},
        {"h264.mkv", "mkv", "h264", 640, 360, QRect(0, 4, 96, 52)},
        {"mpeg2.ts", "ts", "mpeg2video", 352, 288, QRect(8, 0, 78, 64)},
        {"mpeg4.avi", "avi", "mpeg4", 192, 128, QRect(0, 0, 96, 64)},
        {"hevc.mov", "mov", "hevc", 320, 240, QRect(4, 0, 84, 64)},
        {"recorder.mp4", "rec-ps", "h264", 704, 576, QRect(8, 0, 78, 64)},
    };
    for (const Good &g : aGood) {
        fixture::VideoSpec spec;
        spec.strContainer = g.szContainer;
        spec.strCodec = g.szCodec;
        spec.nWidth = g.nW;
        spec.nHeight = g.nH;
        spec.nFrames = 50;
        spec.strAudio = spec.strContainer == "mp4" ? "aac" : "";
        Make(g.szName, spec);
        m_lstExpect.append(Expect{g.szName, QString(), false, false, g.rc});
    }

    // Encrypted copies of the first: the key given, the key with more after its 16 bytes (refused
    // as a play window refuses it, never cut to open the file), wrong, or none.
    lumivue::KeyBlock block{};
    std::string strErr;
    QCOMPARE(lumivue::KeyBlockFromText(kKey, &block, &strErr), lumivue::EncryptStatus::Ok);
    QCOMPARE(lumivue::EncryptRecording(Str(Path("h264.mp4")), Str(Path("encrypted.mp4")), block, &strErr),
             lumivue::EncryptStatus::Ok);
    const QRect rcFirst = m_lstExpect.first().rcPicture;
    m_lstExpect.append(Expect{"encrypted.mp4", kKey, false, true, rcFirst});
    Copy("encrypted.mp4", "encrypted-long-key.mp4");
    m_lstExpect.append(Expect{"encrypted-long-key.mp4", QString(kKey) + "-and-more", true, true, QRect()});
    Copy("encrypted.mp4", "encrypted-wrong-key.mp4");
    m_lstExpect.append(Expect{"encrypted-wrong-key.mp4", "Another-Key-0016", true, true, QRect()});
    Copy("encrypted.mp4", "encrypted-no-key.mp4");
    m_lstExpect.append(Expect{"encrypted-no-key.mp4", QString(), true, true, QRect()});

    // A width that is no multiple of 4 plays but gives no clip picture.
    fixture::VideoSpec specOdd;
    specOdd.nWidth = 330;
    specOdd.nFrames = 25;
    Make("width330.mp4", specOdd);
    m_lstExpect.append(Expect{"width330.mp4", QString(), false, false, QRect()});

    // Bad files, each followed by a good one in the folder's queue order.
    QFile fileZero(Path("zero.mp4"));
    QVERIFY(fileZero.open(QIODevice::WriteOnly));
    fileZero.close();
    QFile fileText(Path("notes.mp4"));
    QVERIFY(fileText.open(QIODevice::WriteOnly));
    fileText.write(QByteArray("not a recording\n").repeated(200));
    fileText.close();
    QVERIFY(fixture::Truncate(Str(Path("h264.mp4")), Str(Path("truncated.mp4")), 0.5));
    for (const QString strBad : {"missing.mp4", "zero.mp4", "notes.mp4", "truncated.mp4"}) {
        m_lstExpect.append(Expect{strBad, QString(), true, false, QRect()});
        const QString strAfter = "after-" + strBad;
        Copy("h264.mp4", strAfter);
        m_lstExpect.append(Expect{strAfter, QString(), false, false, rcFirst});
    }
}

// The tasks of one folder, queued at once: every file gets its record in order, bad files do not
// hold up the ones after them.
void tst_ThumbThread::FolderOfFixtures()
{
    Collector collector;
    GetThumbThread thread;
    connect(&thread, &GetThumbThread::Sig_UpdateThumbnail, &collector, &Collector::On_UpdateThumbnail);
    for (const Expect &e : m_lstExpect)
        QVERIFY(thread.AddFile(Path(e.strName), e.strKey));
    thread.start();
    QVERIFY(collector.WaitFor(int(m_lstExpect.size())));

    for (int i = 0; i < m_lstExpect.size(); ++i) {
        const Expect &e = m_lstExpect[i];
        const Result &r = collector.lstResults[i];
        const QString strWhat = e.strName;
        QCOMPARE(r.strPath, Path(e.strName));
        const Item_FileInfo &st = r.stInfo;
        QCOMPARE(st.FilePath, Path(e.strName));
        QVERIFY2(st.Invalid == e.bInvalid, qPrintable(strWhat));
        QCOMPARE(st.MediaType, e.bInvalid ? int(MEDIA_TYPE_UNKNOWN) : int(MEDIA_TYPE_FILE));
        QVERIFY2(st.IsEncrypt == e.bEncrypted, qPrintable(strWhat));
        QVERIFY(st.EncryptChecked);
        QCOMPARE(st.DecryptKey, e.strKey);
        QCOMPARE(st.FileSize, quint64(QFileInfo(Path(e.strName)).exists() ? QFileInfo(Path(e.strName)).size() : 0));
        QCOMPARE(st.TransmitMode, 0);
        QCOMPARE(st.Port, 0);
        QVERIFY(st.Thumbnail.isNull());

        QVERIFY2(r.img.isNull() == e.rcPicture.isNull(), qPrintable(strWhat));
        if (r.img.isNull())
            continue;
        QCOMPARE(r.img.size(), QSize(96, 64));
        QVERIFY2(fixture::ReadFrameIndex(r.img.copy(e.rcPicture)) == 0, qPrintable(strWhat));
        // The bars around the picture are black.
        const QRegion rgnBars = QRegion(r.img.rect()).subtracted(e.rcPicture);
        for (const QRect &rc : rgnBars)
            for (int y = rc.top(); y <= rc.bottom(); ++y)
                for (int x = rc.left(); x <= rc.right(); ++x)
                    if (qGray(r.img.pixel(x, y)) > 8)
                        QFAIL(qPrintable(QString("%1: bar pixel (%2,%3) is not black").arg(strWhat).arg(x).arg(y)));
    }
}

// Before the worker starts: a path queued twice keeps its last place, a path put at the head moves
// there, a removed path never arrives, empty paths are refused.
void tst_ThumbThread::QueueOrderMovesAndPurges()
{
    Collector collector;
    GetThumbThread thread;
    connect(&thread, &GetThumbThread::Sig_UpdateThumbnail, &collector, &Collector::On_UpdateThumbnail);
    QStringList lst;
    for (int i = 1; i <= 6; ++i)
        lst << Path(QString("queued-%1.mp4").arg(i));   // missing files: quick records
    QVERIFY(!thread.AddFile(QString(), QString()));
    QVERIFY(!thread.AddFileToHead(QString(), QString()));
    QVERIFY(!thread.RemoveFile(QString()));
    for (int i = 0; i < 5; ++i)
        QVERIFY(thread.AddFile(lst[i], QString()));
    QVERIFY(thread.AddFile(lst[1], "second add"));   // to the back, with its new key
    QVERIFY(thread.AddFileToHead(lst[3], QString()));
    QVERIFY(thread.RemoveFile(lst[2]));
    QVERIFY(thread.RemoveFile(Path("never-queued.mp4")));
    QVERIFY(thread.AddFileToHead(Path("h264.mp4"), QString()));
    thread.start();
    // The last task added while the worker runs comes after everything queued before it.
    QVERIFY(collector.WaitFor(1));
    QVERIFY(thread.AddFile(lst[5], QString()));
    QVERIFY(collector.WaitFor(6));

    const QStringList lstExpected{Path("h264.mp4"), lst[3], lst[0], lst[4], lst[1], lst[5]};
    QStringList lstGot;
    for (const Result &r : collector.lstResults)
        lstGot << r.strPath;
    QCOMPARE(lstGot, lstExpected);
    QCOMPARE(collector.lstResults[4].stInfo.DecryptKey, QString("second add"));
    QVERIFY(!collector.lstResults[0].img.isNull());
    QVERIFY(collector.lstResults[1].stInfo.Invalid);
}

void tst_ThumbThread::NoPortNoWork()
{
    QList<int> lstTaken;
    int nPort = -1;
    while (Kestra_GetPort(&nPort) == 1)
        lstTaken.append(nPort);
    Collector collector;
    {
        GetThumbThread thread;
        connect(&thread, &GetThumbThread::Sig_UpdateThumbnail, &collector, &Collector::On_UpdateThumbnail);
        QVERIFY(thread.AddFile(Path("h264.mp4"), QString()));
        thread.start();
        QVERIFY(thread.wait(testwait::Ms(kWaitMs)));
        QCoreApplication::processEvents();
    }
    for (int n : lstTaken)
        Kestra_FreePort(n);
    QVERIFY(collector.lstResults.isEmpty());
}

// Destroying the worker while it decodes waits for that file and frees the port; nothing arrives
// for files it did not get to.
void tst_ThumbThread::DestroyWhileBusy()
{
    fixture::VideoSpec spec;
    spec.nWidth = 1920;
    spec.nHeight = 1080;
    spec.nFrames = 50;
    Make("busy-1080p.mp4", spec);
    const int nFreeBefore = CountFreePorts();

    Collector collector;
    auto pThread = std::make_unique<GetThumbThread>();
    connect(pThread.get(), &GetThumbThread::Sig_UpdateThumbnail, &collector, &Collector::On_UpdateThumbnail);
    QCOMPARE(CountFreePorts(), nFreeBefore - 1);
    const int nFiles = 8;
    for (int i = 0; i < nFiles; ++i) {
        const QString strCopy = Path(QString("busy-%1.mp4").arg(i));
        QVERIFY(QFile::copy(Path("busy-1080p.mp4"), strCopy));
        QVERIFY(pThread->AddFile(strCopy, QString()));
    }
    pThread->start();
    QVERIFY(collector.WaitFor(1));
    pThread.reset();
    // What was sent before the end arrives, in queue order; nothing after.
    QCoreApplication::processEvents();
    for (int i = 0; i < collector.lstResults.size(); ++i)
        QCOMPARE(collector.lstResults[i].strPath, Path(QString("busy-%1.mp4").arg(i)));
    QCOMPARE(CountFreePorts(), nFreeBefore);
    QCOMPARE(collector.lstResults.first().img.size(), QSize(96, 64));
}

QTEST_GUILESS_MAIN(tst_ThumbThread)
#include "tst_thumbthread.moc"
