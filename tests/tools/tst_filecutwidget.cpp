// The clip panel and its worker over the real clip library and fixtures whose frames carry their
// index, with a main window that answers the panel's queries: the handles by mouse and by the trim
// buttons (range rule, seeks, refusals), the preview, cuts whose output holds exactly the frames
// of the chosen seconds, the message of every library result, and a cut stopped, abandoned by
// closing or by destroying the panel (no box, no file left).
#include "ClipMergeTestUtil.h"

#include "playback/CPlayHelper.h"
#include "tests/support/MediaDir.h"
#include "tools/FileCutWidget.h"
#include "ui/CSkinButton.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

using namespace cliptest;

namespace {

constexpr int kFarLeft = -1000;

quint64 g_nInjectedFree = 0;
bool InjectedFree(const QString &, quint64 *pnFree)
{
    *pnFree = g_nInjectedFree;
    return true;
}
constexpr int kFarRight = 1000;

// Handle drags in order: (the begin handle?, the second to drag it to, or a far end).
using DragList = QList<QPair<bool, int>>;

struct Panel
{
    CFakeMainWnd main;
    FileCutWidget *pPanel = nullptr;

    explicit Panel(unsigned nLength, const QString &strPath = QString(), bool bWithMain = true)
    {
        main.m_nLength = nLength;
        main.m_strPath = strPath;
        pPanel = new FileCutWidget(nullptr);
        if (bWithMain)
            pPanel->SetMainDlg(&main);
        pPanel->Init();
        pPanel->resize(800, 75);
        pPanel->show();
        (void)QTest::qWaitForWindowExposed(pPanel, testwait::Ms(5000));
        pPanel->ShowCuttingWidget(false);
    }
    ~Panel() { delete pPanel; }

    template <class T>
    T *Child(const char *szName) const
    {
        return pPanel->findChild<T *>(QLatin1String(szName));
    }
    QLabel *Ruler() const { return Child<QLabel>("m_pLabelProgress"); }
    int RulerLeft() const { return Ruler()->mapTo(pPanel, QPoint(0, 0)).x(); }
    QString TimeText() const { return Child<QLabel>("m_pLabelTime")->text(); }
    bool ReadyShown() const
    {
        return Child<QWidget>("m_pReadyWidgetContainer")->isVisible() && !Child<QWidget>("m_pCuttingWidgetContainer")->isVisible();
    }

    void Mouse(QEvent::Type eType, QPoint pt, Qt::MouseButtons buttons)
    {
        QMouseEvent ev(eType, QPointF(pt), QPointF(pPanel->mapToGlobal(pt)),
                       eType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(pPanel, &ev);
    }
    // Presses on a handle, drags it to where second nSec lies on the ruler (or far past an end)
    // and lets go.
    void Drag(bool bBegin, int nSec)
    {
        QLabel *pCursor = Child<QLabel>(bBegin ? "m_pLabelCursorBegin" : "m_pLabelCursorEnd");
        const QPoint ptPress = pCursor->geometry().center();
        const int nWidth = Ruler()->width();
        const int nLength = int(main.m_nLength);
        int nX = nSec == kFarLeft ? 0 : nSec == kFarRight ? pPanel->width() + 200
                                                          : RulerLeft() + (nSec * nWidth + nLength - 1) / nLength;
        Mouse(QEvent::MouseButtonPress, ptPress, Qt::LeftButton);
        Mouse(QEvent::MouseMove, QPoint(nX, ptPress.y()), Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, QPoint(nX, ptPress.y()), Qt::NoButton);
    }
    void Click(const char *szButton) { QTest::mouseClick(Child<CSkinButton>(szButton), Qt::LeftButton); }
};

QString TimeLabel(int nSec, int nLength)
{
    auto hms = [](int n) { return QString::asprintf("%02d:%02d:%02d", n / 3600, (n % 3600) / 60, n % 60); };
    return hms(nSec) + " / " + hms(nLength);
}

} // namespace

class tst_FileCutWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ReadyViewOverTheWholeFile();
    void DragHandles_data();
    void DragHandles();
    void Trims_data();
    void Trims();
    void PreviewPlaysTheRange();
    void CutWritesTheRange_data();
    void CutWritesTheRange();
    void DamagedRecordingToldWithItsLoss();
    void ResultOfEveryLibraryCode_data();
    void ResultOfEveryLibraryCode();
    void CutFailures_data();
    void CutFailures();
    void FreeSpaceBoundary_data();
    void FreeSpaceBoundary();
    void CutAbandoned_data();
    void CutAbandoned();
    void RefusalsWithoutMainWindowOrName();

private:
    fixture::CMediaDir m_media;   // the sources by name, a folder for every output
};

void tst_FileCutWidget::initTestCase()
{
    av_log_set_level(AV_LOG_ERROR);
    QVERIFY(m_media.IsValid());
    fixture::VideoSpec spec;   // 320x240, 25 fps, keyframe every 25, 2 B-frames
    spec.nFrames = 200;        // 8 s
    spec.strAudio = "aac";
    m_media.Make("clip8.mp4", spec);
    spec.nFrames = 215;        // 8.6 s: the window's length reads 8 whole seconds
    m_media.Make("clip8_6.mp4", spec);
    spec.strEncryptKey = "cam-key";
    spec.nFrames = 200;
    m_media.Make("enc8.mp4", spec);
    spec.strEncryptKey.clear();
    spec.strAudio.clear();
    spec.strCodec = "mpeg4";
    spec.nFrames = 750;        // 30 s: its clip into ".264" is encoded whole and can be stopped
    m_media.Make("long.mp4", spec);
    // An 8 s TS recording whose clock goes back at three pictures no other one refers to.
    spec = fixture::VideoSpec();
    spec.strContainer = "ts";
    spec.nFrames = 200;
    m_media.Make("clean8.ts", spec);
    m_media.Add("damaged8.ts");
    QVERIFY(fixture::TsClockGoesBack(m_media.Path("clean8.ts").toStdString(), m_media.Path("damaged8.ts").toStdString(),
                                     3, 11));
    QFile text(m_media.Add("note.mp4"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a recording");
}

void tst_FileCutWidget::ReadyViewOverTheWholeFile()
{
    Panel p(8, m_media.Path("clip8.mp4"));
    QVERIFY(p.ReadyShown());
    QCOMPARE(p.pPanel->height(), 75);
    QCOMPARE(p.pPanel->BeginSec(), 0);
    QCOMPARE(p.pPanel->EndSec(), 8);
    QVERIFY(p.pPanel->IsBeginSelected());
    QCOMPARE(p.TimeText(), TimeLabel(0, 8));
    // The handles' images are centred on the ruler's ends and stand on it.
    const QLabel *pBegin = p.Child<QLabel>("m_pLabelCursorBegin");
    const QLabel *pEnd = p.Child<QLabel>("m_pLabelCursorEnd");
    QCOMPARE(pBegin->size(), QSize(14, 20));
    QCOMPARE(pBegin->x(), p.RulerLeft() - 7);
    QCOMPARE(pEnd->x(), p.RulerLeft() - 7 + p.Ruler()->width());
    QCOMPARE(pBegin->y() + 20, p.Ruler()->mapTo(p.pPanel, QPoint(0, 0)).y());
    QVERIFY(!p.Ruler()->pixmap().isNull());
    QCOMPARE(p.Ruler()->pixmap().width(), p.Ruler()->width());
}

void tst_FileCutWidget::DragHandles_data()
{
    QTest::addColumn<DragList>("lstDrags");
    QTest::addColumn<int>("nBegin");
    QTest::addColumn<int>("nEnd");
    QTest::addColumn<int>("nLastLocated");
    QTest::addColumn<bool>("bBeginSelected");
    using D = DragList;
    QTest::newRow("begin to 3 s") << D{{true, 3}} << 3 << 8 << 3 << true;
    QTest::newRow("end to 5 s") << D{{false, 5}} << 0 << 5 << 5 << false;
    QTest::newRow("begin beyond the end handle") << D{{false, 5}, {true, kFarRight}} << 4 << 5 << 4 << true;
    QTest::newRow("end before the begin handle") << D{{true, 3}, {false, kFarLeft}} << 3 << 4 << 4 << false;
    QTest::newRow("past the ruler's ends")
        << D{{true, 3}, {false, 5}, {true, kFarLeft}, {false, kFarRight}} << 0 << 8 << 8 << false;
}

// Dragging a handle locates the player at its second; the range rule holds however far it goes.
void tst_FileCutWidget::DragHandles()
{
    QFETCH(DragList, lstDrags);
    QFETCH(int, nBegin);
    QFETCH(int, nEnd);
    QFETCH(int, nLastLocated);
    QFETCH(bool, bBeginSelected);
    Panel p(8, m_media.Path("clip8.mp4"));
    for (const auto &drag : lstDrags)
        p.Drag(drag.first, drag.second);
    QCOMPARE(p.pPanel->BeginSec(), nBegin);
    QCOMPARE(p.pPanel->EndSec(), nEnd);
    QCOMPARE(p.main.m_lstLocated.last(), nLastLocated);
    QCOMPARE(p.pPanel->IsBeginSelected(), bBeginSelected);
    QCOMPARE(p.TimeText(), TimeLabel(nLastLocated, 8));
    const int nWidth = p.Ruler()->width();
    QCOMPARE(p.Child<QLabel>("m_pLabelCursorBegin")->x(), int((p.RulerLeft() - 7) + double(nBegin) / 8 * nWidth));
    QCOMPARE(p.Child<QLabel>("m_pLabelCursorEnd")->x(), int((p.RulerLeft() - 7) + double(nEnd) / 8 * nWidth));
    // Outside the range the ruler is shaded, inside it keeps its colour.
    const QImage img = p.Ruler()->pixmap().toImage();
    const int nInside = int((double(nBegin) + 0.5) / 8 * nWidth);
    QCOMPARE(img.pixelColor(nInside, 1), QColor(0x2f, 0x95, 0xde));
    if (nBegin > 0)
        QCOMPARE(img.pixelColor(0, 1), QColor(40, 58, 65));
    if (nEnd < 8)
        QCOMPARE(img.pixelColor(nWidth - 1, 1), QColor(40, 58, 65));
}

void tst_FileCutWidget::Trims_data()
{
    QTest::addColumn<int>("nLength");
    QTest::addColumn<bool>("bEndSelected");
    QTest::addColumn<QList<int>>("lstSteps");    // -1 back, +1 forward
    QTest::addColumn<QList<bool>>("lstDone");
    QTest::addColumn<int>("nBegin");
    QTest::addColumn<int>("nEnd");
    QTest::addColumn<QList<unsigned>>("lstSeeks");
    QTest::newRow("begin back at 0 refused, then forward")
        << 8 << false << QList<int>{-1, 1, 1} << QList<bool>{false, true, true} << 2 << 8 << QList<unsigned>{1, 2};
    QTest::newRow("end forward at the length refused, then back")
        << 8 << true << QList<int>{1, -1, -1, 1} << QList<bool>{false, true, true, true} << 0 << 7
        << QList<unsigned>{7, 6, 7};
    QTest::newRow("one-second file: nothing moves")
        << 1 << false << QList<int>{-1, 1} << QList<bool>{false, false} << 0 << 1 << QList<unsigned>{};
    QTest::newRow("one-second file, end selected")
        << 1 << true << QList<int>{-1, 1} << QList<bool>{false, false} << 0 << 1 << QList<unsigned>{};
}

// The trim buttons move the selected handle by a second with a plain seek, never breaking the
// range rule.
void tst_FileCutWidget::Trims()
{
    QFETCH(int, nLength);
    QFETCH(bool, bEndSelected);
    QFETCH(QList<int>, lstSteps);
    QFETCH(QList<bool>, lstDone);
    QFETCH(int, nBegin);
    QFETCH(int, nEnd);
    QFETCH(QList<unsigned>, lstSeeks);
    Panel p(unsigned(nLength), m_media.Path("clip8.mp4"));
    if (bEndSelected)
        p.Drag(false, nLength);
    p.main.m_lstSeeks.clear();
    QList<bool> lstResults;
    for (int nStep : lstSteps)
        lstResults << (nStep < 0 ? p.pPanel->On_TrimLastSecond() : p.pPanel->On_TrimNextSecond());
    QCOMPARE(lstResults, lstDone);
    QCOMPARE(p.pPanel->BeginSec(), nBegin);
    QCOMPARE(p.pPanel->EndSec(), nEnd);
    QCOMPARE(p.main.m_lstSeeks, lstSeeks);
    if (!lstSeeks.isEmpty())
        QCOMPARE(p.TimeText(), TimeLabel(int(lstSeeks.last()), nLength));
}

// Preview plays from begin and pauses at end; stopping it sends the window back to begin. A press
// on a handle ends it first.
void tst_FileCutWidget::PreviewPlaysTheRange()
{
    Panel p(8, m_media.Path("clip8.mp4"));
    p.Drag(true, 2);
    p.Drag(false, 4);
    p.main.m_nState = PLAY_STATE_PAUSED;
    p.main.m_lstSeeks.clear();
    CSkinButton *pBtn = p.Child<CSkinButton>("m_pBtnPreview");

    p.Click("m_pBtnPreview");
    QVERIFY(p.pPanel->IsPreviewing());
    QVERIFY(pBtn->IsSelected());
    QCOMPARE(p.main.m_lstSeeks, QList<unsigned>{2});
    QCOMPARE(p.main.m_nState, int(PLAY_STATE_PLAYING));
    p.main.m_nPlayed = 4;   // the played time reaches end: the next tick pauses
    QTRY_COMPARE_WITH_TIMEOUT(p.main.m_nState, int(PLAY_STATE_PAUSED), 15000);
    QVERIFY(p.pPanel->IsPreviewing());

    p.Click("m_pBtnPreview");
    QVERIFY(!p.pPanel->IsPreviewing());
    QVERIFY(!pBtn->IsSelected());
    QCOMPARE(p.main.m_lstSeeks.last(), 2u);
    QCOMPARE(p.main.m_nState, int(PLAY_STATE_PAUSED));

    // A handle pressed while previewing: paused, back at begin, then the handle is taken.
    p.Click("m_pBtnPreview");
    QCOMPARE(p.main.m_nState, int(PLAY_STATE_PLAYING));
    p.Drag(false, 5);
    QVERIFY(!p.pPanel->IsPreviewing());
    QCOMPARE(p.main.m_nState, int(PLAY_STATE_PAUSED));
    QCOMPARE(p.pPanel->EndSec(), 5);
}

void tst_FileCutWidget::CutWritesTheRange_data()
{
    QTest::addColumn<QString>("strSource");
    QTest::addColumn<QString>("strName");
    QTest::addColumn<int>("nBegin");
    QTest::addColumn<int>("nEnd");
    QTest::addColumn<int>("nLastFrame");   // the last frame the clip holds
    QTest::newRow("MP4, 2 to 5 s") << "clip8.mp4" << "clip.mp4" << 2 << 5 << 124;
    QTest::newRow("raw H.264, 1 to 3 s") << "clip8.mp4" << "clip.264" << 1 << 3 << 74;
    QTest::newRow("MP4, the whole file") << "clip8.mp4" << "whole.mp4" << 0 << 8 << 199;
    // The window's length is whole seconds rounded down; the end handle at it means the last frame.
    QTest::newRow("8.6 s file, the whole file") << "clip8_6.mp4" << "whole.mp4" << 0 << 8 << 214;
    QTest::newRow("8.6 s file, 3 s to the end") << "clip8_6.mp4" << "tail.264" << 3 << 8 << 214;
    QTest::newRow("8.6 s file, 3 to 7 s") << "clip8_6.mp4" << "mid.mp4" << 3 << 7 << 174;
    // Typed without an extension: written as MP4 under that name with ".mp4".
    QTest::newRow("name without an extension") << "clip8.mp4" << "noext" << 2 << 5 << 124;
}

// A cut writes exactly the frames of [begin, end) seconds, says so, and returns to the ready view
// over the whole file.
void tst_FileCutWidget::CutWritesTheRange()
{
    QFETCH(QString, strSource);
    QFETCH(QString, strName);
    QFETCH(int, nBegin);
    QFETCH(int, nEnd);
    QFETCH(int, nLastFrame);
    Panel p(8, m_media.Path(strSource));
    if (nEnd < 8)
        p.Drag(false, nEnd);
    if (nBegin > 0)
        p.Drag(true, nBegin);
    QCOMPARE(p.pPanel->BeginSec(), nBegin);
    QCOMPARE(p.pPanel->EndSec(), nEnd);
    const QString strDir = m_media.OutDir();
    const QString strDst = strDir + "/" + strName;
    CModalWatcher watcher;
    watcher.m_lstFileAnswers << strDst;
    p.Click("m_pBtnSave");
    QCOMPARE(watcher.m_lstFileFilters, QStringList{"Media File (*.mp4 *.264);;ALL File (*.*)"});
    QTRY_COMPARE_WITH_TIMEOUT(watcher.m_lstBoxTexts, QStringList{"Cutting succeeded!"}, 30000);
    QCOMPARE(watcher.m_lstBoxTitles, QStringList{"Information"});
    QTRY_VERIFY(!p.pPanel->IsCutting());
    QVERIFY(p.ReadyShown());
    QCOMPARE(p.pPanel->BeginSec(), 0);
    QCOMPARE(p.pPanel->EndSec(), 8);
    const QString strWritten = strName.contains('.') ? strName : strName + ".mp4";
    QCOMPARE(FilesIn(strDir), QStringList{strWritten});
    QCOMPARE(DecodeIndexes(strDir + "/" + strWritten), Range(nBegin * 25, nLastFrame));
}

// A clip of a damaged recording that could not keep every picture says how many it lost, never a
// plain "Cutting succeeded!"; the other pictures are all there, in order.
void tst_FileCutWidget::DamagedRecordingToldWithItsLoss()
{
    Panel p(8, m_media.Path("damaged8.ts"));
    const QString strDir = m_media.OutDir();
    CModalWatcher watcher;
    watcher.m_lstFileAnswers << strDir + "/whole.mp4";
    p.Click("m_pBtnSave");
    QTRY_COMPARE_WITH_TIMEOUT(watcher.m_lstBoxTexts.size(), 1, 30000);
    QCOMPARE(watcher.m_lstBoxTexts, QStringList{"The clip was saved, but 3 frames of the recording could not be kept "
                                                "(the recording is damaged)."});
    QTRY_VERIFY(!p.pPanel->IsCutting());
    QCOMPARE(FilesIn(strDir), QStringList{"whole.mp4"});
    const QList<int> lstIndex = DecodeIndexes(strDir + "/whole.mp4");
    QCOMPARE(lstIndex.size(), 197);
    QVERIFY(std::is_sorted(lstIndex.begin(), lstIndex.end()));
}

void tst_FileCutWidget::ResultOfEveryLibraryCode_data()
{
    QTest::addColumn<int>("nCode");
    QTest::addColumn<QString>("strText");   // empty: no box at all
    QTest::newRow("ok") << CLIPPRA_OK << "Cutting succeeded!";
    QTest::newRow("param") << CLIPPRA_ERR_PARAM << "Cutting failed!";
    QTest::newRow("busy") << CLIPPRA_ERR_BUSY << "Cutting failed!";
    QTest::newRow("open source") << CLIPPRA_ERR_OPEN_SOURCE << "Fail to read file!";
    QTest::newRow("format") << CLIPPRA_ERR_FORMAT << "Fail to read file!";
    QTest::newRow("range") << CLIPPRA_ERR_RANGE << "Cutting failed!";
    QTest::newRow("read") << CLIPPRA_ERR_READ << "Fail to read file!";
    QTest::newRow("write") << CLIPPRA_ERR_WRITE << "Fail to write file!";
    QTest::newRow("disk full") << CLIPPRA_ERR_DISK_FULL << "Fail to write file!";
    QTest::newRow("stopped by the user") << CLIPPRA_ERR_STOPPED << QString();
    QTest::newRow("same file") << CLIPPRA_ERR_SAME_FILE << "Fail to cut the file!";
    QTest::newRow("encode") << CLIPPRA_ERR_ENCODE << "Cutting failed!";
    QTest::newRow("memory") << CLIPPRA_ERR_MEMORY << "Fail to request memory!";
    QTest::newRow("unknown") << 99 << "Cutting failed!";
}

// Each result of the library becomes the message that names it; a stop is not a failure.
void tst_FileCutWidget::ResultOfEveryLibraryCode()
{
    QFETCH(int, nCode);
    QFETCH(QString, strText);
    const int nErr = FileCutWidget::CutResultOfClip(nCode);
    if (strText.isEmpty()) {
        QCOMPARE(nErr, int(FileCutWidget::CutResult_None));
        return;
    }
    QCOMPARE(FileCutWidget::CutResultText(nErr), strText);
    // The box the panel shows for it.
    Panel p(8, m_media.Path("clip8.mp4"));
    CModalWatcher watcher;
    p.pPanel->On_CutThreadError(nErr);
    QCOMPARE(watcher.m_lstBoxTexts, QStringList{strText});
}

void tst_FileCutWidget::CutFailures_data()
{
    QTest::addColumn<QString>("strSource");   // a fixture name, or "missing"
    QTest::addColumn<QString>("strDst");      // "" a new file, "source" the source itself, else relative
    QTest::addColumn<bool>("bFileSizeLimit");
    QTest::addColumn<QString>("strText");
    QTest::newRow("missing source") << "missing" << "" << false << "Fail to read file!";
    QTest::newRow("not media") << "note.mp4" << "" << false << "Fail to read file!";
    // The window holds its key, the clip library does not: the ciphertext is not copied out.
    QTest::newRow("encrypted source") << "enc8.mp4" << "" << false << "Fail to read file!";
    QTest::newRow("window without a file") << "none" << "" << false << "Fail to read file!";
    QTest::newRow("output folder missing") << "clip8.mp4" << "no/such/folder/c.mp4" << false << "Fail to write file!";
    QTest::newRow("output is the source") << "clip8.mp4" << "source" << false << "Fail to cut the file!";
    QTest::newRow("file size limit reached") << "clip8.mp4" << "" << true << "Fail to write file!";
}

// Real failures of the library reach the user with their own message, and leave no file.
void tst_FileCutWidget::CutFailures()
{
    QFETCH(QString, strSource);
    QFETCH(QString, strDst);
    QFETCH(bool, bFileSizeLimit);
    QFETCH(QString, strText);
    const QString strDir = m_media.OutDir();
    QString strSrc = m_media.Path(strSource);
    if (strSource == "missing")
        strSrc = strDir + "/gone.mp4";
    if (strSource == "none")
        strSrc.clear();
    const qint64 nSourceSize = QFileInfo(strSrc).size();
    Panel p(8, strSrc);
    const QString strOut = strDst.isEmpty() ? strDir + "/c.mp4" : strDst == "source" ? strSrc : strDir + "/" + strDst;
    CModalWatcher watcher;
    watcher.m_lstFileAnswers << strOut;
    rlimit stOld{};
    if (bFileSizeLimit) {
        std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &stOld), 0);
        rlimit stSmall = stOld;
        stSmall.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &stSmall), 0);
    }
    p.Click("m_pBtnSave");
    QTRY_COMPARE_WITH_TIMEOUT(watcher.m_lstBoxTexts.size(), 1, 30000);
    if (bFileSizeLimit)
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &stOld), 0);
    QCOMPARE(watcher.m_lstBoxTexts, QStringList{strText});
    QTRY_VERIFY(!p.pPanel->IsCutting());
    QVERIFY(p.ReadyShown());
    QCOMPARE(FilesIn(strDir, {"gone.mp4"}), QStringList());
    if (strDst == "source")
        QCOMPARE(QFileInfo(strSrc).size(), nSourceSize);
}

void tst_FileCutWidget::FreeSpaceBoundary_data()
{
    QTest::addColumn<int>("nEnd");          // the clip is 0 to nEnd of 8 s
    QTest::addColumn<qint64>("nMargin");    // free space minus the estimate (the source's share)
    QTest::addColumn<QString>("strText");
    QTest::newRow("whole file, free = estimate") << 8 << qint64(0) << "No enough space.";
    QTest::newRow("whole file, one byte more") << 8 << qint64(1) << "Cutting succeeded!";
    QTest::newRow("half, free = estimate") << 4 << qint64(0) << "No enough space.";
    QTest::newRow("half, one byte short") << 4 << qint64(-1) << "No enough space.";
    QTest::newRow("half, one byte more") << 4 << qint64(1) << "Cutting succeeded!";
}

// The cut starts only when the free space is greater than the clip's share of the source.
void tst_FileCutWidget::FreeSpaceBoundary()
{
    QFETCH(int, nEnd);
    QFETCH(qint64, nMargin);
    QFETCH(QString, strText);
    const QString strSrc = m_media.Path("clip8.mp4");
    const quint64 nEstimate = quint64(double(QFileInfo(strSrc).size()) * double(float(nEnd / 8.0)));
    g_nInjectedFree = quint64(qint64(nEstimate) + nMargin);
    CPlayHelper::SetFreeSpaceProbe(&InjectedFree);
    const auto restore = qScopeGuard([] { CPlayHelper::SetFreeSpaceProbe(nullptr); });
    Panel p(8, strSrc);
    if (nEnd < 8)
        p.Drag(false, nEnd);
    QCOMPARE(p.pPanel->EndSec(), nEnd);
    const QString strDir = m_media.OutDir();
    CModalWatcher watcher;
    watcher.m_lstFileAnswers << strDir + "/c.mp4";
    p.Click("m_pBtnSave");
    QTRY_COMPARE_WITH_TIMEOUT(watcher.m_lstBoxTexts.size(), 1, 30000);
    QCOMPARE(watcher.m_lstBoxTexts, QStringList{strText});
    QTRY_VERIFY(!p.pPanel->IsCutting());
    QCOMPARE(FilesIn(strDir), strText == "No enough space." ? QStringList() : QStringList{"c.mp4"});
}

void tst_FileCutWidget::CutAbandoned_data()
{
    QTest::addColumn<QString>("strHow");
    QTest::newRow("Stop button") << "m_pBtnStop";
    // Before the worker has entered the clip, or while the library still opens the source: the
    // stop must not be lost, nor be told as a file that cannot be read.
    QTest::newRow("Stop button at once") << "m_pBtnStop at once";
    QTest::newRow("close button") << "m_pBtnClose_2";
    QTest::newRow("panel destroyed") << "destroy";
}

// A cut the user stops, abandons by closing the panel or that ends with the panel: the clip
// returns early, no box is shown and no file (nor a part of one) is left.
void tst_FileCutWidget::CutAbandoned()
{
    QFETCH(QString, strHow);
    const QString strDir = m_media.OutDir();
    auto *pPanel = new Panel(30, m_media.Path("long.mp4"));
    QSignalSpy spyClose(pPanel->pPanel, &FileCutWidget::Sig_Close);
    CModalWatcher watcher;
    watcher.m_lstFileAnswers << strDir + "/long.264";
    pPanel->Click("m_pBtnSave");
    QVERIFY(pPanel->pPanel->IsCutting());
    QVERIFY(pPanel->Child<QWidget>("m_pCuttingWidgetContainer")->isVisible());
    QVERIFY(!pPanel->Child<QLabel>("m_pLabelCursorBegin")->isVisible());
    const bool bAtOnce = strHow.endsWith(" at once");
    strHow.remove(" at once");
    if (!bAtOnce) {
        QTRY_VERIFY_WITH_TIMEOUT(HasPartFile(strDir) || !watcher.m_lstBoxTexts.isEmpty(), 30000);
        QVERIFY2(watcher.m_lstBoxTexts.isEmpty(), "the cut ended before it could be stopped");
    }
    if (strHow == "destroy") {
        delete pPanel;
        pPanel = nullptr;
    } else {
        pPanel->Click(strHow.toLatin1().constData());
        QVERIFY(!pPanel->pPanel->IsCutting());
        QVERIFY(pPanel->ReadyShown());
        QCOMPARE(pPanel->pPanel->BeginSec(), 0);
        QCOMPARE(pPanel->pPanel->EndSec(), 30);
        QCOMPARE(spyClose.size(), strHow == "m_pBtnClose_2" ? 1 : 0);
    }
    // What the worker posted before it ended is delivered now: it must hold no result box.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(watcher.m_lstBoxTexts, QStringList());
    QCOMPARE(FilesIn(strDir), QStringList());
    if (pPanel) {
        QVERIFY(pPanel->ReadyShown());
        delete pPanel;
    }
}

// Without a main window nothing works on the player; a cancelled save dialog starts nothing and
// leaves the handles where they were.
void tst_FileCutWidget::RefusalsWithoutMainWindowOrName()
{
    {
        Panel p(8, m_media.Path("clip8.mp4"), false);
        QVERIFY(!p.pPanel->SetMainDlg(new QObject(p.pPanel)));
        QVERIFY(!p.pPanel->On_TrimLastSecond());
        QVERIFY(!p.pPanel->On_TrimNextSecond());
        QVERIFY(!p.pPanel->On_Preview());
        QVERIFY(!p.pPanel->On_CutBtnClick());
        QVERIFY(!p.pPanel->CutFile());
    }
    Panel p(8, m_media.Path("clip8.mp4"));
    p.Drag(true, 3);
    CModalWatcher watcher;
    watcher.m_lstFileAnswers << QString();
    QVERIFY(!p.pPanel->On_CutBtnClick());
    QCOMPARE(watcher.m_lstFileFilters.size(), 1);
    QVERIFY(!p.pPanel->IsCutting());
    QVERIFY(p.ReadyShown());
    QCOMPARE(p.pPanel->BeginSec(), 3);
    QCOMPARE(watcher.m_lstBoxTexts, QStringList());
}

QTEST_MAIN(tst_FileCutWidget)
#include "tst_filecutwidget.moc"
