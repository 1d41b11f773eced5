// The conversion dialog's run on fixture recordings: checked rows converted one after another into
// the chosen folder with the polled progress rising to 100 (the AVIs read back frame by frame), the
// start's notices and the settings dialog, starts during a batch, stop and remove of converting and
// queued rows leaving no partial file, the close question, and failed conversions shown as failed
// rows while the batch goes on.
#include "tests/support/MediaDir.h"
#include "tests/tools/ToolsTestUtil.h"
#include "tools/CheckedHeader.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace toolstest;

namespace {

constexpr int kWaitMs = 60000;

struct ProgressEvent
{
    int nRow;
    int nValue;
};

// Every value each row's bar takes, in the order they come.
QList<ProgressEvent> *WatchBars(CFormatConvertDlg &dlg, QObject *pContext)
{
    auto *plst = new QList<ProgressEvent>;
    QObject::connect(pContext, &QObject::destroyed, [plst] { delete plst; });
    for (int i = 0; i < Table(dlg)->rowCount(); ++i)
        if (QProgressBar *pBar = Row(dlg, i).pProgress)
            QObject::connect(pBar, &QProgressBar::valueChanged, pContext, [plst, i](int n) { plst->append({i, n}); });
    return plst;
}

QStringList Files(const QString &strDir)
{
    return QDir(strDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class tst_ConvertRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ConvertOneAfterAnother();
    void StartNotices_data();
    void StartNotices();
    void StartDuringABatch();
    void StopConvertingRow();
    void StopQueuedRow();
    void RemoveConvertingRow();
    void CloseQuestion();
    void CloseWhenIdle();
    void RefusedStartFailsTheRow();
    void FailureWhileConverting();

private:
    fixture::CMediaDir m_media;   // the sources' folders, a folder for every output
    QString m_strA, m_strA2, m_strU, m_strLong, m_strJunk, m_strAvi;
};

void tst_ConvertRun::initTestCase()
{
    QVERIFY(m_media.IsValid());
    m_strA = m_media.FilePath("one/a.mp4");
    m_strA2 = m_media.FilePath("two.d/a.mp4");
    m_strU = m_media.FilePath("录像.v1/通道 1");
    m_strLong = m_media.FilePath("long/long.mp4");
    QVERIFY(MakeFixture(m_strA, 50, 320, 240, "aac"));
    QVERIFY(MakeFixture(m_strA2, 25));
    QVERIFY(MakeFixture(m_strU, 25));
    // Long enough to be caught converting: 30 s.
    QVERIFY(MakeFixture(m_strLong, 750));
    m_strJunk = m_media.FilePath("one/notes.mp4");
    QFile junk(m_strJunk);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(3000, 'x'));
    junk.close();
    // An AVI source in the folder its output goes to: the output would be the source itself.
    m_strAvi = m_media.FilePath("avi/x.avi");
    QDir().mkpath(m_media.FilePath("avi"));
    fixture::VideoSpec spec;
    spec.strContainer = "avi";
    spec.strCodec = "mpeg4";
    spec.nFrames = 25;
    QVERIFY(fixture::MakeVideo(QFile::encodeName(m_strAvi).toStdString(), spec));
}

void tst_ConvertRun::ConvertOneAfterAnother()
{
    ModalDriver driver;
    FolderCatcher catcher;
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    dlg.AddFiles({m_strA, m_strA2, m_strU, m_strJunk});
    QVERIFY(Measured(dlg));
    QObject context;
    QList<ProgressEvent> *plstEvents = WatchBars(dlg, &context);

    const QString strOut = m_media.OutDir();
    driver.AnswerSettings(strOut);
    Press(dlg, "m_pBtnStart");
    QCOMPARE(driver.SettingsShown(), 1);
    // The invalid row is unchecked and left; the three others are queued, their boxes cleared.
    QCOMPARE(Row(dlg, 3).nStatus, int(CVT_STATE_INVALID));
    for (int i = 0; i < 4; ++i)
        QVERIFY(!Row(dlg, i).pCheckBox->isChecked());
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(Row(dlg, i).nStatus, int(CVT_STATE_QUEUED));
        QCOMPARE(Row(dlg, i).pStatusLabel->toolTip(), QStringLiteral("Waiting"));
    }
    for (int i = 0; i < 3; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(Row(dlg, i).nStatus, int(CVT_STATE_DONE), kWaitMs);
    QCOMPARE(driver.Texts(), QStringList());

    // One file after another, each bar only rising and ending at 100.
    QVERIFY(!plstEvents->isEmpty());
    for (int i = 1; i < plstEvents->size(); ++i) {
        const ProgressEvent &prev = plstEvents->at(i - 1), &cur = plstEvents->at(i);
        QVERIFY(cur.nRow >= prev.nRow);
        if (cur.nRow == prev.nRow)
            QVERIFY(cur.nValue >= prev.nValue);
        else
            QCOMPARE(prev.nValue, 100);
    }
    QCOMPARE(plstEvents->last().nRow, 2);
    QCOMPARE(plstEvents->last().nValue, 100);

    // The outputs: the same name from two folders does not end in one file.
    QCOMPARE(Files(strOut), (QStringList{"a (2).avi", "a.avi", "通道 1.avi"}));
    const QMap<QString, int> mapFrames{{"a.avi", 50}, {"a (2).avi", 25}, {"通道 1.avi", 25}};
    for (auto it = mapFrames.cbegin(); it != mapFrames.cend(); ++it) {
        const AviReadBack rb = ReadAvi(strOut + "/" + it.key());
        QVERIFY2(rb.bOpened, qPrintable(it.key()));
        QCOMPARE(rb.strFormat, QStringLiteral("avi"));
        QCOMPARE(rb.strVideoCodec, QStringLiteral("mpeg4"));
        QCOMPARE(QSize(rb.nWidth, rb.nHeight), QSize(704, 576));
        QCOMPARE(rb.lstIndex, Range(0, it.value() - 1));
    }
    QCOMPARE(Row(dlg, 1).strDstPath, strOut + "/a (2).avi");

    // Completed rows: the complete icon and a link to the folder, index 0 for this folder.
    for (int i = 0; i < 3; ++i) {
        const FORMATCVT_INFO info = Row(dlg, i);
        QCOMPARE(info.pStatusLabel->toolTip(), QStringLiteral("Completed"));
        QCOMPARE(info.pStackedWidget->currentIndex(), 1);
        QCOMPARE(info.pResultLabel->text(), QStringLiteral("Completed <a href = 0>Open Dir</a>"));
    }
    emit Row(dlg, 2).pResultLabel->linkActivated(QStringLiteral("0"));
    QCOMPARE(catcher.m_lstOpened, QStringList{strOut});
    dlg.OnLinkOutputDirClicked(QStringLiteral("7"));
    dlg.OnLinkOutputDirClicked(QStringLiteral("x"));   // read as 0
    QCOMPARE(catcher.m_lstOpened, (QStringList{strOut, strOut}));

    // A completed row checked again is converted again, here into a second folder (index 1); its
    // name is its own, so it replaces nothing of another row.
    const QString strOut2 = m_media.OutDir();
    CheckOnly(dlg, {0});
    driver.AnswerSettings(strOut2);
    Press(dlg, "m_pBtnStart");
    QCOMPARE(Row(dlg, 0).nStatus, int(CVT_STATE_QUEUED));
    QTRY_COMPARE_WITH_TIMEOUT(Row(dlg, 0).nStatus, int(CVT_STATE_DONE), kWaitMs);
    QCOMPARE(Row(dlg, 0).pResultLabel->text(), QStringLiteral("Completed <a href = 1>Open Dir</a>"));
    QCOMPARE(Files(strOut2), QStringList{"a.avi"});
    QCOMPARE(ReadAvi(strOut2 + "/a.avi").lstIndex, Range(0, 49));
    // Stop on a completed row changes nothing.
    CheckOnly(dlg, {0});
    Press(dlg, "m_pBtnStop");
    QCOMPARE(Row(dlg, 0).nStatus, int(CVT_STATE_DONE));
    QCOMPARE(driver.Texts(), QStringList());
}

void tst_ConvertRun::StartNotices_data()
{
    QTest::addColumn<int>("nFiles");            // rows: junk, a, a2 (the first nFiles of them)
    QTest::addColumn<QList<int>>("lstChecked");
    QTest::addColumn<QString>("strSettings");   // "" = settings not answered (not shown)
    QTest::addColumn<QStringList>("lstTexts");
    QTest::addColumn<QList<int>>("lstCheckedAfter");
    QTest::newRow("empty table") << 0 << QList<int>{} << "" << QStringList{"Please Add The File!"} << QList<int>{};
    QTest::newRow("only an invalid row") << 3 << QList<int>{0} << "" << QStringList{"Invalid File"} << QList<int>{};
    QTest::newRow("nothing checked") << 3 << QList<int>{} << "" << QStringList{"Please select the path or file."}
                                     << QList<int>{};
    QTest::newRow("settings cancelled") << 3 << QList<int>{0, 1, 2} << "cancel" << QStringList() << QList<int>{0, 1, 2};
}

void tst_ConvertRun::StartNotices()
{
    QFETCH(int, nFiles);
    QFETCH(QList<int>, lstChecked);
    QFETCH(QString, strSettings);
    QFETCH(QStringList, lstTexts);
    QFETCH(QList<int>, lstCheckedAfter);
    ModalDriver driver;
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    dlg.AddFiles(QStringList{m_strJunk, m_strA, m_strA2}.mid(0, nFiles));
    QVERIFY(Measured(dlg));
    CheckOnly(dlg, lstChecked);
    if (!strSettings.isEmpty())
        driver.AnswerSettings(QString());
    Press(dlg, "m_pBtnStart");
    QCOMPARE(driver.SettingsShown(), strSettings.isEmpty() ? 0 : 1);
    QCOMPARE(driver.Texts(), lstTexts);
    for (int i = 0; i < nFiles; ++i) {
        QCOMPARE(Row(dlg, i).pCheckBox->isChecked(), lstCheckedAfter.contains(i));
        QCOMPARE(Row(dlg, i).nStatus, int(i == 0 ? CVT_STATE_INVALID : CVT_STATE_READY));
    }
}

// While a batch runs: rows already queued are not queued twice; a new row is queued behind.
void tst_ConvertRun::StartDuringABatch()
{
    ModalDriver driver;
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    dlg.AddFile(m_strLong);
    QVERIFY(Measured(dlg));
    const QString strOut = m_media.OutDir();
    driver.AnswerSettings(strOut);
    Press(dlg, "m_pBtnStart");
    QCOMPARE(Row(dlg, 0).nStatus, int(CVT_STATE_QUEUED));

    CheckOnly(dlg, {0});
    Press(dlg, "m_pBtnStart");
    QCOMPARE(driver.Texts(), QStringList{"It is transcoding"});
    QVERIFY(!Row(dlg, 0).pCheckBox->isChecked());
    QCOMPARE(driver.SettingsShown(), 1);

    dlg.AddFile(m_strA);
    QVERIFY(Measured(dlg));
    CheckOnly(dlg, {0, 1});
    driver.AnswerSettings(ModalDriver::kPressConvert);
    Press(dlg, "m_pBtnStart");
    QCOMPARE(driver.SettingsShown(), 2);
    QCOMPARE(Row(dlg, 1).nStatus, int(CVT_STATE_QUEUED));
    QVERIFY(!Row(dlg, 0).pCheckBox->isChecked());

    // The long file is stopped; the queued one converts next.
    CheckOnly(dlg, {0});
    Press(dlg, "m_pBtnStop");
    QCOMPARE(Row(dlg, 0).nStatus, int(CVT_STATE_READY));
    QTRY_COMPARE_WITH_TIMEOUT(Row(dlg, 1).nStatus, int(CVT_STATE_DONE), kWaitMs);
    QCOMPARE(Files(strOut), QStringList{"a.avi"});
    QCOMPARE(driver.Texts(), QStringList{"It is transcoding"});
}

// Stop on the converting row: it returns to "Enable" without an output, the next ones convert.
void tst_ConvertRun::StopConvertingRow()
{
    ModalDriver driver;
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    dlg.AddFiles({m_strLong, m_strA, m_strA2});
    QVERIFY(Measured(dlg));
    const QString strOut = m_media.OutDir();
    driver.AnswerSettings(strOut);
    Press(dlg, "m_pBtnStart");
    QTRY_VERIFY_WITH_TIMEOUT(Row(dlg, 0).pProgress->value() > 0, kWaitMs);
    QCOMPARE(Row(dlg, 0).nStatus, int(CVT_STATE_QUEUED));
    QCOMPARE(Row(dlg, 1).pProgress->value(), 0);

    CheckOnly(dlg, {0});
    Press(dlg, "m_pBtnStop");
    const FORMATCVT_INFO stopped = Row(dlg, 0);
    QCOMPARE(stopped.nStatus, int(CVT_STATE_READY));
    QCOMPARE(stopped.pStatusLabel->toolTip(), QStringLiteral("Enable"));
    QCOMPARE(stopped.pProgress->value(), 0);
    QVERIFY(!stopped.pCheckBox->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(strOut + "/long.avi"), kWaitMs);

    QTRY_COMPARE_WITH_TIMEOUT(Row(dlg, 2).nStatus, int(CVT_STATE_DONE), kWaitMs);
    QCOMPARE(Row(dlg, 1).nStatus, int(CVT_STATE_DONE));
    QCOMPARE(Row(dlg, 0).nStatus, int(CVT_STATE_READY));
    // No partial file of the stopped conversion is left beside the outputs.
    QCOMPARE(Files(strOut), (QStringList{"a (2).avi", "a.avi"}));
    QCOMPARE(driver.Texts(), QStringList());
}

// Stop on a queued row takes it out of the queue; the converting file goes on.
void tst_ConvertRun::StopQueuedRow()
{
    ModalDriver driver;
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    dlg.AddFiles({m_strLong, m_strA});
    QVERIFY(Measured(dlg));
    const QString strOut = m_media.OutDir();
    driver.AnswerSettings(strOut);
    Press(dlg, "m_pBtnStart");
    CheckOnly(dlg, {1});
    Press(dlg, "m_pBtnStop");
    QCOMPARE(Row(dlg, 1).nStatus, int(CVT_STATE_READY));
    QCOMPARE(Row(dlg, 1).pStatusLabel->toolTip(), QStringLiteral("Enable"));
    QCOMPARE(Row(dlg, 0).nStatus, int(CVT_STATE_QUEUED));
    QTRY_VERIFY_WITH_TIMEOUT(Row(dlg, 0).pProgress->value() > 0, kWaitMs);
    QCOMPARE(Row(dlg, 0).nStatus, int(CVT_STATE_QUEUED));

    // Stopping the long file ends the batch: the row taken out of the queue never started.
    CheckOnly(dlg, {0});
    Press(dlg, "m_pBtnStop");
    QCOMPARE(Row(dlg, 0).nStatus, int(CVT_STATE_READY));
    QCOMPARE(Row(dlg, 1).nStatus, int(CVT_STATE_READY));
    QCOMPARE(Row(dlg, 1).pProgress->value(), 0);
    // The stop completes on a worker, which removes the partial output.
    QTRY_COMPARE_WITH_TIMEOUT(Files(strOut), QStringList(), kWaitMs);

    // A stopped row is queued again by the next start.
    CheckOnly(dlg, {1});
    driver.AnswerSettings(ModalDriver::kPressConvert);
    Press(dlg, "m_pBtnStart");
    QTRY_COMPARE_WITH_TIMEOUT(Row(dlg, 1).nStatus, int(CVT_STATE_DONE), kWaitMs);
    QCOMPARE(Files(strOut), QStringList{"a.avi"});
    QCOMPARE(driver.Texts(), QStringList());
}

void tst_ConvertRun::RemoveConvertingRow()
{
    ModalDriver driver;
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    dlg.AddFiles({m_strLong, m_strA});
    QVERIFY(Measured(dlg));
    const QString strOut = m_media.OutDir();
    driver.AnswerSettings(strOut);
    Press(dlg, "m_pBtnStart");
    QTRY_VERIFY_WITH_TIMEOUT(Row(dlg, 0).pProgress->value() > 0, kWaitMs);
    CheckOnly(dlg, {0});
    Press(dlg, "m_pBtnRemove");
    QCOMPARE(Table(dlg)->rowCount(), 1);
    QCOMPARE(Row(dlg, 0).strSrcPath, m_strA);
    QTRY_COMPARE_WITH_TIMEOUT(Row(dlg, 0).nStatus, int(CVT_STATE_DONE), kWaitMs);
    QCOMPARE(Files(strOut), QStringList{"a.avi"});
    // The removed file can be added again.
    dlg.AddFile(m_strLong);
    QVERIFY(Measured(dlg));
    QCOMPARE(Table(dlg)->rowCount(), 2);
    QCOMPARE(Row(dlg, 1).nStatus, int(CVT_STATE_READY));
    QCOMPARE(driver.Texts(), QStringList());
}

// Closing while a file converts asks first; Escape asks the same; OK stops it and leaves nothing.
void tst_ConvertRun::CloseQuestion()
{
    ModalDriver driver;
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg, testwait::Ms(5000)));
    dlg.AddFiles({m_strLong, m_strA});
    QVERIFY(Measured(dlg));
    const QString strOut = m_media.OutDir();
    driver.AnswerSettings(strOut);
    Press(dlg, "m_pBtnStart");
    QTRY_VERIFY_WITH_TIMEOUT(Row(dlg, 0).pProgress->value() > 0, kWaitMs);

    const QString strQuestion = "It is Converting File! Do you close Windows!";
    driver.AnswerBox(0);
    Press(dlg, "m_pBtnExit");
    QCOMPARE(driver.Texts(), QStringList{strQuestion});
    QVERIFY(dlg.isVisible());
    QCOMPARE(Row(dlg, 0).nStatus, int(CVT_STATE_QUEUED));

    driver.AnswerBox(0);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QCOMPARE(driver.Texts(), (QStringList{strQuestion, strQuestion}));
    QVERIFY(dlg.isVisible());
    const int nBefore = Row(dlg, 0).pProgress->value();
    QTRY_VERIFY_WITH_TIMEOUT(Row(dlg, 0).pProgress->value() > nBefore, kWaitMs);

    driver.AnswerBox(1);
    Press(dlg, "m_pBtnExit");
    QCOMPARE(driver.Texts().size(), 3);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(Table(dlg)->rowCount(), 0);
    QVERIFY(!qobject_cast<CheckedHeader *>(Table(dlg)->horizontalHeader())->IsChecked());
    // The stop completes on a worker, which removes the partial output.
    QTRY_COMPARE_WITH_TIMEOUT(Files(strOut), QStringList(), kWaitMs);
    // The rows went with the close: the files can be listed again.
    dlg.AddFiles({m_strLong, m_strA});
    QVERIFY(Measured(dlg));
    QCOMPARE(Table(dlg)->rowCount(), 2);
}

void tst_ConvertRun::CloseWhenIdle()
{
    ModalDriver driver;
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    dlg.AddFile(m_strA);
    QVERIFY(Measured(dlg));
    QTimer::singleShot(0, &dlg, [&] { Press(dlg, "m_pBtnExit"); });
    QCOMPARE(dlg.exec(), 0);
    QCOMPARE(driver.Texts(), QStringList());
    QCOMPARE(Table(dlg)->rowCount(), 0);

    dlg.AddFile(m_strA);
    QVERIFY(Measured(dlg));
    QTimer::singleShot(0, &dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
    QCOMPARE(dlg.exec(), 0);
    QCOMPARE(driver.Texts(), QStringList());
}

// The library refuses the first file (its output would be its own source): a failed row, no space
// notice (the drive has room), and the next file converts.
void tst_ConvertRun::RefusedStartFailsTheRow()
{
    ModalDriver driver;
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    dlg.AddFiles({m_strAvi, m_strA});
    QVERIFY(Measured(dlg));
    QCOMPARE(Row(dlg, 0).nStatus, int(CVT_STATE_READY));
    QFile avi(m_strAvi);
    QVERIFY(avi.open(QIODevice::ReadOnly));
    const QByteArray baBefore = avi.readAll();
    avi.close();

    const QString strOut = QDir::cleanPath(m_media.FilePath("avi"));
    driver.AnswerSettings(strOut);
    Press(dlg, "m_pBtnStart");
    QTRY_COMPARE_WITH_TIMEOUT(Row(dlg, 1).nStatus, int(CVT_STATE_DONE), kWaitMs);
    const FORMATCVT_INFO failed = Row(dlg, 0);
    QCOMPARE(failed.nStatus, int(CVT_STATE_FAILED));
    QCOMPARE(failed.pStatusLabel->toolTip(), QStringLiteral("Disable"));
    QCOMPARE(Table(dlg)->item(0, 2)->foreground().color(), QColor(255, 0, 0));
    QCOMPARE(failed.pStackedWidget->currentIndex(), 1);
    QCOMPARE(failed.pResultLabel->text(), QStringLiteral("Convert fail"));
    QCOMPARE(failed.pResultLabel->objectName(), QStringLiteral("RedLabel"));
    QCOMPARE(failed.pProgress->value(), 0);
    QCOMPARE(driver.Texts(), QStringList());

    QVERIFY(avi.open(QIODevice::ReadOnly));
    QCOMPARE(avi.readAll(), baBefore);
    QCOMPARE(Files(strOut), (QStringList{"a.avi", "x.avi"}));
}

// A conversion that breaks off (the output may not grow past 64 KiB): the poll reports it, the row
// fails, nothing partial stays; the same row converts once the limit is lifted, shown completed.
void tst_ConvertRun::FailureWhileConverting()
{
    ModalDriver driver;
    CFormatConvertDlg dlg;
    QVERIFY(dlg.Init());
    dlg.AddFile(m_strA);
    QVERIFY(Measured(dlg));
    const QString strOut = m_media.OutDir();

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit stOld{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &stOld), 0);
    rlimit stSmall = stOld;
    stSmall.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &stSmall), 0);
    driver.AnswerSettings(strOut);
    Press(dlg, "m_pBtnStart");
    const bool bFailed = testwait::For([&] { return Row(dlg, 0).nStatus != int(CVT_STATE_QUEUED); }, kWaitMs);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &stOld), 0);
    QVERIFY(bFailed);
    QCOMPARE(Row(dlg, 0).nStatus, int(CVT_STATE_FAILED));
    QCOMPARE(Row(dlg, 0).pResultLabel->text(), QStringLiteral("Convert fail"));
    QCOMPARE(Files(strOut), QStringList());

    CheckOnly(dlg, {0});
    driver.AnswerSettings(ModalDriver::kPressConvert);
    Press(dlg, "m_pBtnStart");
    QTRY_COMPARE_WITH_TIMEOUT(Row(dlg, 0).nStatus, int(CVT_STATE_DONE), kWaitMs);
    QCOMPARE(Row(dlg, 0).pResultLabel->text(), QStringLiteral("Completed <a href = 0>Open Dir</a>"));
    QVERIFY(Row(dlg, 0).pResultLabel->objectName() != QStringLiteral("RedLabel"));
    QCOMPARE(Files(strOut), QStringList{"a.avi"});
    QCOMPARE(driver.Texts(), QStringList());
}

QTEST_MAIN(tst_ConvertRun)
#include "tst_convertrun.moc"
