// The file information dialog: its frame and layout, the container and codec names for the
// fixture maker's files and for every code of the probe's record, the size, duration, resolution
// and frame-rate texts, the elided plain-text name and path, the thumbnail, files the probe cannot
// identify or open, and the modal run.
#include "dialogs/CFileInfoDlg.h"
#include "tests/support/MediaFixture.h"
#include "ui/CSkinButton.h"
#include "ui/TextLabel.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The container, video and audio texts, compared as one value so that a mismatch prints the whole
// set. Two results look alike but differ: "no" stands for code 0 (nothing found), an empty string
// for a nonzero code that has no name.
struct Names
{
    QString strSystem, strVideo, strAudio;
    bool operator==(const Names &o) const
    {
        return strSystem == o.strSystem && strVideo == o.strVideo && strAudio == o.strAudio;
    }
};

// QCOMPARE finds this by argument-dependent lookup, so it must stay in the namespace of Names;
// without it a failure would print no values. The returned buffer comes from QTest::toString and
// QtTest frees it. The three-argument arg() fills the places in one pass, so a "%1" inside a name
// would stay as it is.
char *toString(const Names &n)
{
    return QTest::toString(QStringLiteral("{%1 | %2 | %3}").arg(n.strSystem, n.strVideo, n.strAudio));
}

// One file to make and the names expected for it. szName is both the test row's tag and the source
// of the file name; an empty szAudio goes with the expected audio name "no".
struct FixtureRow
{
    const char *szName;
    const char *szContainer;
    const char *szCodec;
    const char *szAudio;
    Names names;
};

// Names must be unique, since two equal ones would share a file. Other tests fetch rows by their
// exact name ("ts h264 aac", "mp4 h264 aac", "ps h264 aac"), so renaming one here means changing
// it there too.
const FixtureRow kFixtures[] = {
    {"mp4 h264 aac", "mp4", "h264", "aac", {"MP4", "corv264/avc264", "AAC"}},
    {"mov mjpeg pcm_alaw", "mov", "mjpeg", "pcm_alaw", {"MP4", "MJPEG", "G711_A"}},
    {"avi mpeg4 pcm_mulaw", "avi", "mpeg4", "pcm_mulaw", {"AVI", "MPEG4", "G711_U"}},
    {"avi mjpeg pcm_s16le", "avi", "mjpeg", "pcm_s16le", {"AVI", "MJPEG", "ADPCM"}},
    {"ts h264 aac", "ts", "h264", "aac", {"TS", "corv264/avc264", "AAC"}},
    {"ts mpeg2video mp2", "ts", "mpeg2video", "mp2", {"TS", "MPEG2", "MPEG"}},
    {"ps h264 aac", "ps", "h264", "aac", {"PS", "corv264/avc264", "AAC"}},
    {"ps mpeg4", "ps", "mpeg4", "", {"PS", "MPEG4", "no"}},
    {"rec-ps h264 aac", "rec-ps", "h264", "aac", {"PS", "corv264/avc264", "AAC"}},
    {"rec-ts mpeg2video mp2", "rec-ts", "mpeg2video", "mp2", {"TS", "MPEG2", "MPEG"}},
    // The recorder header's own code for H.265 has no name.
    {"rec-ts hevc", "rec-ts", "hevc", "", {"TS", "", "no"}},
    // Matroska: what its header and track entries say.
    {"mkv h264", "mkv", "h264", "", {"MKV", "corv264/avc264", "no"}},
    {"mkv h264 aac", "mkv", "h264", "aac", {"MKV", "corv264/avc264", "AAC"}},
    {"mkv mpeg4 mp3", "mkv", "mpeg4", "mp3", {"MKV", "MPEG4", "MPEG"}},
    // Nothing identifies this: "no" everywhere, not the recorders' format a probe claimed on the way.
    {"raw h264", "h264", "h264", "", {"no", "no", "no"}},
};

// Used by the code that makes the files and by the tests that open them, so both agree on the
// path. "ts h264 aac" becomes "ts_h264_aac": with no suffix, the container name cannot come from
// the file's extension.
QString FixturePath(const QTemporaryDir &dir, const char *szName)
{
    return dir.filePath(QString::fromLatin1(szName).replace(' ', '_'));
}

// A recorder file of 2048 bytes whose media header carries the given codes.
QByteArray RecorderHeaderFile(int nSystem, int nVideo, int nAudio)
{
    // Zero filled, so whatever is not set below reads as 0.
    QByteArray ba(2048, '\0');
    // Four bytes replace four bytes; a text of another length would shift the offsets used below
    // and change the file's size.
    ba.replace(0, 4, "IMZQ");
    // Writes the low byte first: 0x7110 at offset 12 puts 0x10 in byte 12 and 0x71 in byte 13. The
    // two masks keep 16 bits, so a larger code would lose its upper part.
    auto put16 = [&ba](int nOffset, int nValue) {
        ba[nOffset] = char(nValue & 0xFF);
        ba[nOffset + 1] = char((nValue >> 8) & 0xFF);
    };
    put16(8, nSystem);
    put16(10, nVideo);
    put16(12, nAudio);
    return ba;
}

} // namespace

// Lets Names travel through a test data column and QFETCH. It has to stand at global scope, after
// the type and before its first use as a column.
Q_DECLARE_METATYPE(Names)

class tst_FileInfoDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void frame();
    void fixtureNames_data();
    void fixtureNames();
    void codeNames_data();
    void codeNames();
    void sizeText_data();
    void sizeText();
    void durationAndVideo_data();
    void durationAndVideo();
    void nameAndPathElidedPlainText();
    void thumbnail();
    void unreadableFile();
    void nullInfoRefused();
    void modalRun();

private:
    // Null when the name is in neither list or the layout does not hold a TextLabel at that place.
    static TextLabel *Label(const CFileInfoDlg &dlg, const char *szName);
    static QString Value(const CFileInfoDlg &dlg, const char *szName);
    static Names NamesOf(const CFileInfoDlg &dlg);
    QString WriteFile(const QString &strName, const QByteArray &ba);

    // Created with the test object and removed with its contents when that object goes, so files
    // written by one test stay there for the later ones.
    QTemporaryDir m_dir;
};

// The labels by name: the three of the top strip and the value column of the grid.
TextLabel *tst_FileInfoDlg::Label(const CFileInfoDlg &dlg, const char *szName)
{
    // The labels are found by their place in the layout, not by object name, so the order of both
    // lists must follow the dialog's layout. "m_pLabelFrameRateValue" is at index 3 of the second
    // list and so is taken from grid row 3, column 1.
    static const QStringList lstTop{"m_pLabelFileName", "m_pLabelFileTime", "m_pLabelFileSize"};
    static const QStringList lstValues{"m_pLabelFileTypeValue",     "m_pLabelResolutionValue",
                                       "m_pLabelVideoFormatValue",  "m_pLabelFrameRateValue",
                                       "m_pLabelAudioFormatValue",  "m_pLabelFilePathValue"};
    QLayoutItem *pItem = nullptr;
    // indexOf gives -1 for a name not in the list, which passes the search on to the value column.
    if (const int nTop = int(lstTop.indexOf(QLatin1String(szName))); nTop >= 0) {
        auto *pBox = dlg.findChild<QVBoxLayout *>(QStringLiteral("verticalLayout_2"));
        pItem = pBox ? pBox->itemAt(nTop) : nullptr;
    } else if (const int nRow = int(lstValues.indexOf(QLatin1String(szName))); nRow >= 0) {
        auto *pGrid = dlg.findChild<QGridLayout *>(QStringLiteral("gridLayout_2"));
        pItem = pGrid ? pGrid->itemAtPosition(nRow, 1) : nullptr;
    }
    return pItem ? qobject_cast<TextLabel *>(pItem->widget()) : nullptr;
}

// A missing label gives a marker and not an empty string, because empty is an expected text in
// several rows and would let a lost label pass.
QString tst_FileInfoDlg::Value(const CFileInfoDlg &dlg, const char *szName)
{
    const TextLabel *pLabel = Label(dlg, szName);
    return pLabel ? pLabel->text() : QStringLiteral("<missing>");
}

// The order must be that of the members of Names: container, video, audio.
Names tst_FileInfoDlg::NamesOf(const CFileInfoDlg &dlg)
{
    return {Value(dlg, "m_pLabelFileTypeValue"), Value(dlg, "m_pLabelVideoFormatValue"),
            Value(dlg, "m_pLabelAudioFormatValue")};
}

// Returns the full path, or an empty string if the file cannot be opened or is written short;
// callers check for that. The file is closed on return, so the dialog reads it complete. A second
// call with the same name overwrites the first file.
QString tst_FileInfoDlg::WriteFile(const QString &strName, const QByteArray &ba)
{
    const QString strPath = m_dir.filePath(strName);
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(ba) != ba.size())
        return QString();
    return strPath;
}

// Makes the fixture files once, before the first test. One that cannot be made only warns, so the
// remaining rows still run, and its own row then fails in fixtureNames() at the check that the
// file exists.
void tst_FileInfoDlg::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const FixtureRow &r : kFixtures) {
        fixture::VideoSpec spec;
        spec.strContainer = r.szContainer;
        spec.strCodec = r.szCodec;
        spec.strAudio = r.szAudio;
        spec.nWidth = 160;
        spec.nHeight = 96;
        spec.nFrames = 10;
        spec.nGop = 5;
        spec.nBFrames = 1;
        std::string strErr;
        if (!fixture::MakeVideo(QFile::encodeName(FixturePath(m_dir, r.szName)).toStdString(), spec, &strErr))
            qWarning("%s: %s", r.szName, strErr.c_str());
    }
}

void tst_FileInfoDlg::frame()
{
    CFileInfoDlg dlg;
    QVERIFY(dlg.Init());
    dlg.resize(400, 320);
    dlg.show();
    // isVisible() is true only once the window itself is shown, and the layout gives the widgets
    // their sizes by then, so the checks below depend on this wait.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg, testwait::Ms(5000)));

    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("m_pLabelTitle"))->text(), QStringLiteral("File Info"));
    for (const char *szHidden : {"m_pLabelSpaceLine_1", "m_pBtnMinimize", "m_pBtnMaximize", "m_pBtnCancel", "m_pBtnApply"})
        QVERIFY2(!dlg.findChild<QWidget *>(QLatin1String(szHidden))->isVisible(), szHidden);
    for (const char *szShown : {"m_pBtnExit", "m_pBtnOK", "m_pModalBtnsContainer", "m_pLabelSpaceLine_2"})
        QVERIFY2(dlg.findChild<QWidget *>(QLatin1String(szShown))->isVisible(), szShown);

    QCOMPARE(dlg.findChild<QWidget *>(QStringLiteral("m_pFileThumbContainer"))->height(), 100);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("m_pLabelThumb"))->size(), QSize(70, 54));
    QCOMPARE(dlg.findChild<QWidget *>(QStringLiteral("m_pLabelSpaceLine_3"))->height(), 1);
    // The two widths the name and path texts are elided to; nameAndPathElidedPlainText() relies on
    // them being narrower than its long texts.
    QCOMPARE(Label(dlg, "m_pLabelFileName")->width(), 180);
    QCOMPARE(Label(dlg, "m_pLabelFilePathValue")->width(), 220);
    QVERIFY(Label(dlg, "m_pLabelFileName")->styleSheet().contains(
        QStringLiteral("rgb(217,193,84)")));
    QVERIFY(Label(dlg, "m_pLabelFileName")->styleSheet().contains(QStringLiteral("bold")));

    auto *pGrid = dlg.findChild<QGridLayout *>(QStringLiteral("gridLayout_2"));
    QVERIFY(pGrid);
    QCOMPARE(pGrid->contentsMargins(), QMargins(30, 10, 30, 20));
    const QStringList lstCaptions{"File Type", "Resolution", "Video Format", "Frame Rate", "Audio Format", "File Path"};
    for (int r = 0; r < lstCaptions.size(); ++r) {
        // Captions are in column 0, and the value belonging to each is in column 1 of the same
        // row, where Label() looks for it.
        auto *pCaption = qobject_cast<TextLabel *>(pGrid->itemAtPosition(r, 0)->widget());
        QVERIFY(pCaption);
        QCOMPARE(pCaption->text(), lstCaptions[r]);
        QCOMPARE(pCaption->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QVERIFY(pCaption->styleSheet().contains(QStringLiteral("rgb(152,158,160)")));
    }
}

// QtTest calls this after initTestCase(), so the files exist by the time the rows are used.
void tst_FileInfoDlg::fixtureNames_data()
{
    QTest::addColumn<QString>("strPath");
    QTest::addColumn<Names>("expected");
    for (const FixtureRow &r : kFixtures)
        QTest::newRow(r.szName) << FixturePath(m_dir, r.szName) << r.names;
}

void tst_FileInfoDlg::fixtureNames()
{
    QFETCH(QString, strPath);
    QFETCH(Names, expected);
    QVERIFY2(QFile::exists(strPath), "the fixture maker could not make it");
    CFileInfoDlg dlg;
    QVERIFY(dlg.Init());
    const VIDEO_INFO info{strPath, 25, 160, 96};
    QVERIFY(dlg.SetFileInfo(&info, 0, nullptr));
    QCOMPARE(NamesOf(dlg), expected);
    QCOMPARE(Value(dlg, "m_pLabelResolutionValue"), QStringLiteral("160 * 96"));
    QCOMPARE(Value(dlg, "m_pLabelFrameRateValue"), QStringLiteral("25"));
    // The encoded size is not known beforehand, so the dialog's text is compared with SizeText()
    // of the real size; sizeText() checks the wording against fixed strings.
    QCOMPARE(Value(dlg, "m_pLabelFileSize"), CFileInfoDlg::SizeText(quint64(QFileInfo(strPath).size())));
}

void tst_FileInfoDlg::codeNames_data()
{
    QTest::addColumn<int>("nSystem");
    QTest::addColumn<int>("nVideo");
    QTest::addColumn<int>("nAudio");
    QTest::addColumn<Names>("expected");
    // Code 0 reads "no" in each of the three places, unlike the unnamed codes further down, which
    // read as empty.
    QTest::newRow("none") << 0 << 0 << 0 << Names{"no", "no", "no"};
    QTest::newRow("corv own adpcm") << 1 << 1 << 0x1000 << Names{"corv", "corv264/avc264", "ADPCM"};
    QTest::newRow("ps h264 mpeg") << 2 << 0x100 << 0x2000 << Names{"PS", "corv264/avc264", "MPEG"};
    QTest::newRow("ts mpeg2 aac") << 3 << 2 << 0x2001 << Names{"TS", "MPEG2", "AAC"};
    QTest::newRow("rtp 4 mpeg4 amr") << 4 << 3 << 0x3000 << Names{"RTP", "MPEG4", "AMR_NB"};
    // Shares the name RTP with code 4 in the row above; both must be kept.
    QTest::newRow("rtp 0x401 mjpeg raw8") << 0x401 << 4 << 0x7000 << Names{"RTP", "MJPEG", "RAW_DATA8"};
    QTest::newRow("mp4 h265 raw16") << 5 << 0x200 << 0x7001 << Names{"MP4", "", "RAW_UDATA16"};
    QTest::newRow("avi 5 g711u") << 7 << 5 << 0x7110 << Names{"AVI", "", "G711_U"};
    QTest::newRow("6 0x101 g711a") << 6 << 0x101 << 0x7111 << Names{"", "", "G711_A"};
    QTest::newRow("g722") << 2 << 0 << 0x7221 << Names{"PS", "no", "G722"};
    QTest::newRow("g723") << 2 << 0 << 0x7231 << Names{"PS", "no", "G723"};
    QTest::newRow("g726 0") << 2 << 0 << 0x7260 << Names{"PS", "no", "G726"};
    QTest::newRow("g726 1") << 2 << 0 << 0x7261 << Names{"PS", "no", "G726"};
    QTest::newRow("g726 2") << 2 << 0 << 0x7262 << Names{"PS", "no", "G726"};
    // The first code after the G726 range 0x7260 to 0x7262, which shows that the range ends there.
    QTest::newRow("past g726") << 2 << 0 << 0x7263 << Names{"PS", "no", ""};
    QTest::newRow("g729") << 2 << 0 << 0x7290 << Names{"PS", "no", "G729"};
    QTest::newRow("unknown audio") << 0x402 << 0x1234 << 0x1234 << Names{"", "", ""};
}

void tst_FileInfoDlg::codeNames()
{
    QFETCH(int, nSystem);
    QFETCH(int, nVideo);
    QFETCH(int, nAudio);
    QFETCH(Names, expected);
    // The codes appear in decimal, so 1, 1, 0x1000 gives "codes_1_1_4096.rec" and each row writes
    // its own file.
    const QString strPath = WriteFile(QStringLiteral("codes_%1_%2_%3.rec").arg(nSystem).arg(nVideo).arg(nAudio),
                                      RecorderHeaderFile(nSystem, nVideo, nAudio));
    QVERIFY(!strPath.isEmpty());
    CFileInfoDlg dlg;
    QVERIFY(dlg.Init());
    const VIDEO_INFO info{strPath, 25, 704, 576};
    QVERIFY(dlg.SetFileInfo(&info, 60, nullptr));
    QCOMPARE(NamesOf(dlg), expected);
}

void tst_FileInfoDlg::sizeText_data()
{
    QTest::addColumn<int>("nSize");
    QTest::addColumn<QString>("strExpected");
    QTest::newRow("exactly 1 MiB") << 1048576 << QStringLiteral("1.00 MB");
    // The unit is chosen before rounding: 1048575 is below 1048576 and stays in KB, and 1048575 /
    // 1024 = 1023.999 then rounds to 1024.00.
    QTest::newRow("one byte less") << 1048575 << QStringLiteral("1024.00 KB");
    QTest::newRow("1.5 MiB") << 1572864 << QStringLiteral("1.50 MB");
    QTest::newRow("1 KiB") << 1024 << QStringLiteral("1.00 KB");
    // Below 1024 the size is a whole number of bytes without decimals.
    QTest::newRow("1023 bytes") << 1023 << QStringLiteral("1023 B");
    QTest::newRow("empty file") << 0 << QStringLiteral("0 B");
}

void tst_FileInfoDlg::sizeText()
{
    QFETCH(int, nSize);
    QFETCH(QString, strExpected);
    const QString strPath = WriteFile(QStringLiteral("size_%1.bin").arg(nSize), QByteArray(nSize, 'x'));
    QVERIFY(!strPath.isEmpty());
    CFileInfoDlg dlg;
    QVERIFY(dlg.Init());
    const VIDEO_INFO info{strPath, 25, 1, 1};
    QVERIFY(dlg.SetFileInfo(&info, 0, nullptr));
    QCOMPARE(Value(dlg, "m_pLabelFileSize"), strExpected);
}

void tst_FileInfoDlg::durationAndVideo_data()
{
    QTest::addColumn<uint>("nSeconds");
    QTest::addColumn<int>("nFrameRate");
    QTest::addColumn<int>("nWidth");
    QTest::addColumn<int>("nHeight");
    QTest::addColumn<QString>("strDuration");
    QTest::addColumn<QString>("strFrameRate");
    QTest::addColumn<QString>("strResolution");
    const QString strBelow1 = QStringLiteral("Frame rate is less than 1 fps.");
    // 3725 = 1 * 3600 + 2 * 60 + 5.
    QTest::newRow("1h 2m 5s") << 3725u << 25 << 704 << 576 << "01:02:05" << "25" << "704 * 576";
    // 360000 / 3600 = 100: hours neither wrap at 24 nor stop at two digits.
    QTest::newRow("100 hours") << 360000u << 30 << 1920 << 1080 << "100:00:00" << "30" << "1920 * 1080";
    // 1 is the lowest rate shown as a number; the next two rows, 0 and -1, get the sentence
    // instead.
    QTest::newRow("zero") << 0u << 1 << 0 << 0 << "00:00:00" << "1" << "0 * 0";
    QTest::newRow("frame rate 0") << 59u << 0 << 352 << 288 << "00:00:59" << strBelow1 << "352 * 288";
    QTest::newRow("negative frame rate") << 3600u << -1 << 352 << 288 << "01:00:00" << strBelow1 << "352 * 288";
}

void tst_FileInfoDlg::durationAndVideo()
{
    QFETCH(uint, nSeconds);
    QFETCH(int, nFrameRate);
    QFETCH(int, nWidth);
    QFETCH(int, nHeight);
    CFileInfoDlg dlg;
    QVERIFY(dlg.Init());
    // The fixture is 160 x 96, yet the rows expect the sizes given here, so resolution and frame
    // rate are shown from the record passed in and not from the file.
    const VIDEO_INFO info{FixturePath(m_dir, "ts h264 aac"), nFrameRate, nWidth, nHeight};
    QVERIFY(dlg.SetFileInfo(&info, nSeconds, nullptr));
    // QTEST fetches the expected column by its name, which is why the three text columns have no
    // QFETCH above.
    QTEST(Value(dlg, "m_pLabelFileTime"), "strDuration");
    QTEST(Value(dlg, "m_pLabelFrameRateValue"), "strFrameRate");
    QTEST(Value(dlg, "m_pLabelResolutionValue"), "strResolution");
}

void tst_FileInfoDlg::nameAndPathElidedPlainText()
{
    // The tags would vanish from the text if a label took it as rich text, and the 60 letters make
    // the name too wide for its 180 px.
    const QString strName = QStringLiteral("<b>camera<b>_%1.mp4").arg(QString(60, QLatin1Char('x')));
    const QString strPath = WriteFile(strName, QByteArray(10, 'x'));
    QVERIFY(!strPath.isEmpty());
    CFileInfoDlg dlg;
    QVERIFY(dlg.Init());
    const VIDEO_INFO info{strPath, 25, 1, 1};
    QVERIFY(dlg.SetFileInfo(&info, 0, nullptr));

    auto *pName = Label(dlg, "m_pLabelFileName");
    auto *pPath = Label(dlg, "m_pLabelFilePathValue");
    QCOMPARE(pName->textFormat(), Qt::PlainText);
    QCOMPARE(pPath->textFormat(), Qt::PlainText);
    // The tips keep the full texts, which the labels themselves no longer show.
    QCOMPARE(pName->toolTip(), strName);
    QCOMPARE(pPath->toolTip(), strPath);
    // Elided in the middle: both ends stay, the text fits its fixed width in the font the label
    // is drawn with (its style sheet's, once shown).
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg, testwait::Ms(5000)));
    for (auto [pLabel, strFull] : {std::pair{pName, strName}, std::pair{pPath, strPath}}) {
        // Shows that the text really was shortened; a text that fits would meet the width check
        // without testing anything.
        QVERIFY(pLabel->text() != strFull);
        QVERIFY(pLabel->text().contains(QChar(0x2026)));
        QVERIFY(pLabel->text().endsWith(QStringLiteral(".mp4")));
        QVERIFY(QFontMetrics(pLabel->font()).horizontalAdvance(pLabel->text()) <= pLabel->width());
    }
    // Checked for the name alone, since the path begins with its folder.
    QVERIFY(pName->text().startsWith(QStringLiteral("<b>")));
}

void tst_FileInfoDlg::thumbnail()
{
    CFileInfoDlg dlg;
    QVERIFY(dlg.Init());
    auto *pThumb = dlg.findChild<QLabel *>(QStringLiteral("m_pLabelThumb"));
    const VIDEO_INFO info{FixturePath(m_dir, "mp4 h264 aac"), 25, 160, 96};

    // The playlist's picture is shown whole inside the 70 x 54 box.
    QPixmap pix(96, 64);
    // A new QPixmap has undefined contents, so it needs a known colour for the pixel check below.
    pix.fill(Qt::red);
    QVERIFY(dlg.SetFileInfo(&info, 3, &pix));
    QVERIFY(!pThumb->pixmap().isNull());
    // The aspect ratio is kept and the width is the limit: at height 54 the picture would be 54 *
    // 96 / 64 = 81 wide, over 70. At width 70 the height is 70 * 64 / 96 = 46.67, cut to 46.
    QCOMPARE(pThumb->pixmap().size(), QSize(70, 46));
    QCOMPARE(pThumb->pixmap().toImage().pixelColor(35, 23), QColor(Qt::red));

    // A window opened from outside the playlist: no picture.
    QVERIFY(dlg.SetFileInfo(&info, 3, nullptr));
    // The same dialog showed the red picture a moment ago, so this also proves that an earlier
    // picture is cleared.
    QVERIFY(pThumb->pixmap().isNull());
    QPixmap pixNull;
    // A pointer to an empty pixmap must act like no pointer at all.
    QVERIFY(dlg.SetFileInfo(&info, 3, &pixNull));
    QVERIFY(pThumb->pixmap().isNull());
}

void tst_FileInfoDlg::unreadableFile()
{
    // A file that cannot be opened: "0 B", and the names of nothing found.
    CFileInfoDlg dlg;
    QVERIFY(dlg.Init());
    // Never written to the folder. Its suffix must not lead to a container name either: "no" is
    // expected below.
    const VIDEO_INFO info{m_dir.filePath(QStringLiteral("gone.mp4")), 25, 320, 240};
    QVERIFY(dlg.SetFileInfo(&info, 10, nullptr));
    QCOMPARE(Value(dlg, "m_pLabelFileSize"), QStringLiteral("0 B"));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(NamesOf(dlg), (Names{"no", "no", "no"}));
    // The name comes from the path, so it shows even though the file cannot be opened.
    QCOMPARE(Value(dlg, "m_pLabelFileName"), QStringLiteral("gone.mp4"));

    // A text file passes every probe unidentified.
    const QString strText = WriteFile(QStringLiteral("notes.txt"), QByteArray(4096, 'a'));
    const VIDEO_INFO infoText{strText, 25, 1, 1};
    QVERIFY(dlg.SetFileInfo(&infoText, 0, nullptr));
    QCOMPARE(NamesOf(dlg), (Names{"no", "no", "no"}));

    // An empty path.
    const VIDEO_INFO infoEmpty;
    QVERIFY(dlg.SetFileInfo(&infoEmpty, 0, nullptr));
    QCOMPARE(Value(dlg, "m_pLabelFileSize"), QStringLiteral("0 B"));
}

void tst_FileInfoDlg::nullInfoRefused()
{
    CFileInfoDlg dlg;
    QVERIFY(dlg.Init());
    QPixmap pix(10, 10);
    // The other arguments are valid, so the empty time and picture below show that a refused call
    // changes neither, instead of filling in part of the dialog.
    QVERIFY(!dlg.SetFileInfo(nullptr, 100, &pix));
    QCOMPARE(Value(dlg, "m_pLabelFileTime"), QString());
    QVERIFY(dlg.findChild<QLabel *>(QStringLiteral("m_pLabelThumb"))->pixmap().isNull());
}

void tst_FileInfoDlg::modalRun()
{
    for (const char *szButton : {"m_pBtnOK", "m_pBtnExit"}) {
        // A new dialog for each button, so the second run does not start from the state the first
        // one left.
        CFileInfoDlg dlg;
        QVERIFY(dlg.Init());
        dlg.resize(400, 320);
        const VIDEO_INFO info{FixturePath(m_dir, "ps h264 aac"), 25, 160, 96};
        QVERIFY(dlg.SetFileInfo(&info, 3, nullptr));
        // Set before exec(), which blocks until the dialog closes: the zero timer fires inside
        // exec()'s event loop and clicks there. With &dlg as context the call is dropped if the
        // dialog is gone.
        QTimer::singleShot(0, &dlg, [&dlg, szButton] {
            QTest::mouseClick(dlg.findChild<CSkinButton *>(QLatin1String(szButton)), Qt::LeftButton);
        });
        // exec() gives 1 for the OK button and 0 for the exit button.
        QCOMPARE(dlg.exec(), QString(szButton) == "m_pBtnOK" ? 1 : 0);
    }
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_MAIN(tst_FileInfoDlg)
#include "tst_fileinfodlg.moc"
