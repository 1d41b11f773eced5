// Every image the program loads must exist in the linked resources with the shape the program
// cuts it into: the names come from the program's own sources (scanned at test time, so a typo in
// a literal fails here) and from the skin manifest (sizes and rows).
#include "buildtools/skinstrip/SkinManifest.h"
#include "resources/SkinResources.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QMovie>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kSourceDir = QStringLiteral(LUMIVUE_SOURCE_DIR);

// The folders of the program's code, and the style sheets kept beside the skin.
const QStringList kScannedFolders = {
    QStringLiteral("ui"), QStringLiteral("playback"), QStringLiteral("playlist"), QStringLiteral("config"),
    QStringLiteral("dialogs"), QStringLiteral("tools"), QStringLiteral("app"), QStringLiteral("resources/qss"),
};
const QStringList kScannedSuffixes = {
    QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.hpp"), QStringLiteral("*.cc"),
    QStringLiteral("*.qss"), QStringLiteral("*.ui"),
};

// Names the code may put together from a stem and a state, a number or a mode, so that no
// literal holds them whole: a family is listed here in full.
QStringList NamesBuiltFromPrefixes()
{
    struct Family { const char *szStem; QStringList lstParts; const char *szExt; };
    const QStringList lstNhp = {"n", "h", "p"};
    const QStringList lstNhpd = {"n", "h", "p", "d"};
    const QList<Family> lstFamilies = {
        {"tongbubofang_scroll_up_", lstNhp, ".png"},     {"tongbubofang_scroll_down_", lstNhp, ".png"},
        {"tongbubofang_scroll_left_", lstNhp, ".png"},   {"tongbubofang_scroll_right_", lstNhp, ".png"},
        {"controls_check_box_", lstNhpd, ".png"},        {"controls_check_box_2_", lstNhpd, ".png"},
        {"controls_radio_btn_", lstNhpd, ".png"},        {"controls_radio_btn_2_", lstNhpd, ".png"},
        {"controls_input_bg_", lstNhpd, ".png"},         {"controls_dropdown_", lstNhpd, ".png"},
        {"controls_up_", lstNhpd, ".png"},               {"controls_down_", lstNhpd, ".png"},
        {"color_adjustment_line_", {"1", "2", "3", "4"}, ".png"},
        {"color_adjustment_poine_", {"n", "p"}, ".png"},
        {"dingbugongjulan_front", {"", "_n", "_ shizhongzhiding"}, ".png"},
        {"multiple_screen_", {"1", "4", "9", "16"}, ".png"},
        {"tuozhaipingmu_bg_icon_", {"4", "9", "16"}, ".png"},
        {"tuozhaipingmu_bg_", {"n", "f"}, ".png"},
        {"playlist_clip_lock_", {"1", "2", "3"}, ".png"},
        {"progress_cycle_", {"1", "2"}, ".png"},
        {"FileCutCursor_", {"nor", "sel"}, ".png"},
        {"transcoding_checkbox_", {"n", "h", "r"}, ".png"},
        {"chushihuamian_btn_open_2_3_pop_", {"1", "2"}, ".png"},
        {"menu_selected", {""}, ".png"},
        {"loading", {""}, ".gif"},
    };
    QStringList lstNames;
    for (const Family &family : lstFamilies)
        for (const QString &strPart : family.lstParts)
            lstNames.append(QLatin1String(family.szStem) + strPart + QLatin1String(family.szExt));
    return lstNames;
}

// A resource path inside a string or a style-sheet url(): blanks belong to the name (some names
// hold one); a quote, a bracket, a backslash escape or the line's end close it. Names still
// holding a placeholder (%1) are made at run time and listed above instead.
QStringList ResourceNamesIn(const QString &strText)
{
    static const QRegularExpression s_rePath(QStringLiteral(":/Resources/([^\"'()\\\\\\n]*?\\.(?:png|gif))"));
    QStringList lstNames;
    for (auto it = s_rePath.globalMatch(strText); it.hasNext();) {
        const QString strName = it.next().captured(1);
        if (!strName.contains(QLatin1Char('%')))
            lstNames.append(strName);
    }
    return lstNames;
}

skin::Manifest LoadManifestOrFail(bool *pbOk)
{
    skin::Manifest manifest;
    QString strError;
    *pbOk = skin::LoadManifest(kSourceDir + QStringLiteral("/resources/skin/strips.txt"), &manifest, &strError);
    if (!*pbOk)
        qWarning("%s", qPrintable(strError));
    return manifest;
}

} // namespace

class tst_SkinResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ScannerFindsNames_data();
    void ScannerFindsNames();
    void ProgramNameIsResource_data();
    void ProgramNameIsResource();
    void ManifestEntryHasItsShape_data();
    void ManifestEntryHasItsShape();
    void EveryResourceIsListed();
    void LoadingAnimationPlays();

private:
    skin::Manifest m_manifest;
};

void tst_SkinResources::initTestCase()
{
    bool bOk = false;
    m_manifest = LoadManifestOrFail(&bOk);
    QVERIFY2(bOk, "the skin manifest does not parse");
    QVERIFY2(!SkinResources::ImageNames().isEmpty(), "no image under :/Resources: the resources are not linked");
}

// The scan below is only as good as its pattern: these are the forms the code writes paths in.
void tst_SkinResources::ScannerFindsNames_data()
{
    QTest::addColumn<QString>("strCode");
    QTest::addColumn<QStringList>("lstExpected");
    QTest::newRow("plain literal") << QStringLiteral("SetImage(QStringLiteral(\":/Resources/top_max.png\"), true, false);")
                                   << QStringList{"top_max.png"};
    QTest::newRow("style sheet url") << QStringLiteral("\"#a{background-image: url(:/Resources/jubufangda_bg.png);\\n}\"")
                                     << QStringList{"jubufangda_bg.png"};
    QTest::newRow("blank in the name") << QStringLiteral("\":/Resources/dingbugongjulan_front_ shizhongzhiding.png\"")
                                       << QStringList{"dingbugongjulan_front_ shizhongzhiding.png"};
    QTest::newRow("two on a line") << QStringLiteral("b ? \":/Resources/a.png\" : \":/Resources/b c.gif\"")
                                   << QStringList{"a.png", "b c.gif"};
    QTest::newRow("placeholder left to the list") << QStringLiteral("QString(\":/Resources/x_%1.png\").arg(n)") << QStringList{};
    QTest::newRow("prefix only") << QStringLiteral("QString(\":/Resources/\") + strName") << QStringList{};
}

void tst_SkinResources::ScannerFindsNames()
{
    QFETCH(QString, strCode);
    QFETCH(QStringList, lstExpected);
    QCOMPARE(ResourceNamesIn(strCode), lstExpected);
}

void tst_SkinResources::ProgramNameIsResource_data()
{
    QTest::addColumn<QString>("strName");
    QTest::addColumn<QString>("strWhere");

    QMap<QString, QString> mapNames;   // name -> first place it is used
    for (const QString &strFolder : kScannedFolders) {
        QDirIterator it(kSourceDir + QLatin1Char('/') + strFolder, kScannedSuffixes, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QStringList lstLines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (int i = 0; i < lstLines.size(); ++i)
                for (const QString &strName : ResourceNamesIn(lstLines[i]))
                    if (!mapNames.contains(strName))
                        mapNames.insert(strName, QStringLiteral("%1:%2").arg(QDir(kSourceDir).relativeFilePath(file.fileName())).arg(i + 1));
        }
    }
    for (const QString &strName : NamesBuiltFromPrefixes())
        if (!mapNames.contains(strName))
            mapNames.insert(strName, QStringLiteral("a name built from a prefix"));
    for (auto it = mapNames.cbegin(); it != mapNames.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
}

void tst_SkinResources::ProgramNameIsResource()
{
    QFETCH(QString, strName);
    QFETCH(QString, strWhere);
    const QString strPath = QLatin1String(SkinResources::kRoot) + strName;
    QVERIFY2(QFile::exists(strPath), qPrintable(QStringLiteral("%1 (used at %2) is not a resource").arg(strPath, strWhere)));
    QVERIFY2(!QImage(strPath).isNull(), qPrintable(QStringLiteral("%1 (used at %2) does not load as an image").arg(strPath, strWhere)));
}

void tst_SkinResources::ManifestEntryHasItsShape_data()
{
    QTest::addColumn<QString>("strName");
    QTest::addColumn<QSize>("sizeCell");
    QTest::addColumn<int>("nRows");
    QTest::addColumn<int>("nFrames");
    for (const skin::StripEntry &entry : m_manifest.lstEntries)
        QTest::newRow(qPrintable(entry.strOutput)) << entry.strOutput << entry.sizeCell << entry.Rows() << entry.nFrames;
}

void tst_SkinResources::ManifestEntryHasItsShape()
{
    QFETCH(QString, strName);
    QFETCH(QSize, sizeCell);
    QFETCH(int, nRows);
    QFETCH(int, nFrames);
    QImageReader reader(QLatin1String(SkinResources::kRoot) + strName);
    const QImage img = reader.read();
    QVERIFY2(!img.isNull(), qPrintable(strName + QStringLiteral(": ") + reader.errorString()));
    // A button cuts its strip into rows of height / rows and takes the width as it is.
    QCOMPARE(img.width(), sizeCell.width());
    QCOMPARE(img.height(), sizeCell.height() * nRows);
    if (nFrames > 0)
        QCOMPARE(reader.imageCount(), nFrames);
}

// An image in the resources that the manifest does not list would be a leftover nobody draws.
void tst_SkinResources::EveryResourceIsListed()
{
    QStringList lstListed;
    for (const skin::StripEntry &entry : m_manifest.lstEntries)
        lstListed.append(entry.strOutput);
    lstListed.sort();
    QCOMPARE(SkinResources::ImageNames(), lstListed);
}

void tst_SkinResources::LoadingAnimationPlays()
{
    const QString strName = QStringLiteral("loading.gif");
    const auto it = std::find_if(m_manifest.lstEntries.cbegin(), m_manifest.lstEntries.cend(),
                                 [&](const skin::StripEntry &entry) { return entry.strOutput == strName; });
    QVERIFY(it != m_manifest.lstEntries.cend());

    QMovie movie(QLatin1String(SkinResources::kRoot) + strName);
    QVERIFY(movie.isValid());
    QCOMPARE(movie.frameCount(), it->nFrames);
    QVERIFY2(movie.frameCount() >= 8, "a spinner needs several frames");
    QCOMPARE(movie.loopCount(), -1);   // forever
    QList<QImage> lstFrames;
    // The stored delay is read from the file itself: QMovie's nextFrameDelay() takes off the time its
    // own decoding took, which on a busy machine is a millisecond or more.
    QImageReader reader(QLatin1String(SkinResources::kRoot) + strName);
    for (int i = 0; i < movie.frameCount(); ++i) {
        QVERIFY(movie.jumpToFrame(i));
        QImage imgRead;
        QVERIFY(reader.read(&imgRead));
        QCOMPARE(reader.nextImageDelay(), it->nDelayMs);
        const QImage img = movie.currentImage();
        QCOMPARE(img.size(), it->sizeCell);
        lstFrames.append(img);
    }
    for (int i = 0; i < lstFrames.size(); ++i)
        QVERIFY2(lstFrames[i] != lstFrames[(i + 1) % lstFrames.size()], qPrintable(QStringLiteral("frame %1 repeats the next one").arg(i)));
    // Its corners stay clear, so it sits on any panel colour without a box around it.
    const QImage &imgFirst = lstFrames.first();
    QCOMPARE(qAlpha(imgFirst.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(imgFirst.pixel(imgFirst.width() - 1, imgFirst.height() - 1)), 0);
}

QTEST_MAIN(tst_SkinResources)
#include "tst_skinresources.moc"
