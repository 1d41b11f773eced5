// The configuration file's reader and writer over files written into a temporary folder: every
// field back as written, the defaults, values that do not read or are out of range, missing and
// repeated elements, duplicate and nameless playlist entries, the order of the entries, texts in
// UTF-8 and in the GB18030 of older files, and files that are damaged, cut short or built to
// exhaust the parser.
#include "config/CConfigParser.h"
#include "config/ConfigLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <tinyxml.h>

namespace {

// Start path of the one playlist entry in RoundTrip(). The "Item.FilePath" row must use another
// path, or the check that the new value differs from the old one fails.
const char kFirstPath[] = "/video/first.mp4";

// Serves both as the record a load writes over and as the expected result, so a field the reader
// leaves alone compares equal to its default.
CONFIG_INFO DefaultRecord()
{
    CONFIG_INFO info;
    SetDefaultConfigInfo(&info);
    return info;
}

// Needs a non-empty playlist, since begin() of an empty map has no value to refer to. The
// reference points into the map and dies with the entry, for example on clear().
CONFIG_ITEM_INFO &FirstItem(CONFIG_INFO &info)
{
    return info.PlaylistFiles.begin().value();
}

// Sets one field, named as in the file ("Item." for the record's only playlist entry).
void SetField(CONFIG_INFO &info, const QString &strField, const QVariant &v)
{
    // A name that matches no branch and no hot key changes nothing and reports nothing. The tests
    // notice it when they compare the field afterwards.
    if (strField == "Language") info.Language = v.toInt();
    else if (strField == "ExitKeepPlaylistFiles") info.ExitKeepPlaylistFiles = v.toBool();
    else if (strField == "KeepPlayProgress") info.KeepPlayProgress = v.toBool();
    else if (strField == "AutoAddSimilarFileName") info.AutoAddSimilarFileName = v.toBool();
    else if (strField == "CapPicFolder") info.CapPicFolder = v.toString();
    else if (strField == "CapPicSaveType") info.CapPicSaveType = v.toInt();
    else if (strField == "ConCapPicMode") info.ConCapPicMode = v.toInt();
    else if (strField == "ConCapPicGap") info.ConCapPicGap = v.toInt();
    else if (strField == "MaxConCapPicNum") info.MaxConCapPicNum = v.toInt();
    else if (strField == "Item.MediaType") FirstItem(info).MediaType = v.toInt();
    else if (strField == "Item.IsEncrypt") FirstItem(info).IsEncrypt = v.toBool();
    else if (strField == "Item.DecryptKey") FirstItem(info).DecryptKey = v.toString();
    else if (strField == "Item.TransmitMode") FirstItem(info).TransmitMode = v.toInt();
    else if (strField == "Item.Port") FirstItem(info).Port = v.toInt();
    else if (strField == "Item.FilePlayProgress") FirstItem(info).FilePlayProgress = v.toInt();
    else if (strField == "Item.FilePath") {
        // Copied before clear(), because FirstItem() returns a reference into the map being
        // cleared. The entry is then inserted again under its new path, as the key and FilePath
        // must stay equal.
        CONFIG_ITEM_INFO item = FirstItem(info);
        item.FilePath = v.toString();
        info.PlaylistFiles.clear();
        info.PlaylistFiles.insert(item.FilePath, item);
    } else {
        // Any other name is looked up among the hot key elements, whose position in
        // kHotKeyElementNames is also their index in HotKeys.
        for (int i = 0; i < HOTKEY_COUNT; ++i) {
            if (strField == kHotKeyElementNames[size_t(i)])
                info.HotKeys[size_t(i)] = v.toInt();
        }
    }
}

// Counterpart of SetField() with the same field names. An unknown name, or an "Item." field of an
// empty playlist, gives an invalid QVariant, so the caller's comparison with a real value fails
// instead of the test crashing.
QVariant GetField(const CONFIG_INFO &info, const QString &strField)
{
    if (strField.startsWith("Item.")) {
        // first() may only be called on a map that holds an entry. This is the case when the
        // reader dropped the entry under test.
        if (info.PlaylistFiles.isEmpty())
            return QVariant();
        const CONFIG_ITEM_INFO &item = info.PlaylistFiles.first();
        // Cuts off the five characters of "Item.", so "Item.Port" becomes "Port".
        const QString strName = strField.mid(5);
        if (strName == "MediaType") return item.MediaType;
        if (strName == "FilePath") return item.FilePath;
        if (strName == "IsEncrypt") return item.IsEncrypt;
        if (strName == "DecryptKey") return item.DecryptKey;
        if (strName == "TransmitMode") return item.TransmitMode;
        if (strName == "Port") return item.Port;
        if (strName == "FilePlayProgress") return item.FilePlayProgress;
        return QVariant();
    }
    if (strField == "Language") return info.Language;
    if (strField == "ExitKeepPlaylistFiles") return info.ExitKeepPlaylistFiles;
    if (strField == "KeepPlayProgress") return info.KeepPlayProgress;
    if (strField == "AutoAddSimilarFileName") return info.AutoAddSimilarFileName;
    if (strField == "CapPicFolder") return info.CapPicFolder;
    if (strField == "CapPicSaveType") return info.CapPicSaveType;
    if (strField == "ConCapPicMode") return info.ConCapPicMode;
    if (strField == "ConCapPicGap") return info.ConCapPicGap;
    if (strField == "MaxConCapPicNum") return info.MaxConCapPicNum;
    for (int i = 0; i < HOTKEY_COUNT; ++i) {
        if (strField == kHotKeyElementNames[size_t(i)])
            return info.HotKeys[size_t(i)];
    }
    return QVariant();
}

// GB18030 is not among the encodings built into Qt itself, so this depends on a Qt that finds a
// converter by that name, as builds with ICU do.
QByteArray Gb18030(const QString &str)
{
    QStringEncoder enc("GB18030");
    return enc.encode(str);
}

// Leaves Config open so that callers can append a playlist and then close the root or not.
// Language is 1 because the default is 2: reading 1 back proves that the settings were taken from
// the file.
QByteArray SettingsWithLanguage1()
{
    return "<Config><PlayerSetting><Common><Language>1</Language></Common></PlayerSetting>";
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. The tests share the temporary folder and a single configuration file path.
// initTestCase() sets that path once and init() deletes the file before each run, so no test may
// count on a file left by another. Most tests write a file, load it over a default record and
// compare the record, the return value and the report.
class tst_ConfigParser : public QObject
{
    Q_OBJECT

private:
    // Deletes the folder and what is in it when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_strFile;

    // Returns a new parser on each call, so a save and the load after it share no object. Whatever
    // the load needs to restore a DecryptKey has to come from the disk, under the temporary
    // folder.
    CConfigParser Parser() const { return CConfigParser(m_dir.filePath("keys")); }

    // Writes the bytes unchanged, without the Text flag that would translate line ends on some
    // platforms. A failing QVERIFY returns from this helper only: the test is marked as failed,
    // but its caller runs on.
    void WriteRaw(const QByteArray &ba)
    {
        QFile f(m_strFile);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(ba), ba.size());
    }
    // A file that cannot be opened gives an empty array, which makes the callers' searches for
    // expected content fail.
    QByteArray ReadRaw() const
    {
        QFile f(m_strFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Takes the record by value, so the caller's copy remains the untouched reference to compare
    // with. Returns false if either half fails, and a failed save leaves *pLoaded as it was.
    bool SaveAndLoad(CONFIG_INFO info, CONFIG_INFO *pLoaded)
    {
        // The target is reset to defaults between save and load, because a load only overwrites
        // what it reads. Stale values in *pLoaded could otherwise pass for loaded ones.
        if (!Parser().SaveConfigFile(m_strFile, &info))
            return false;
        *pLoaded = DefaultRecord();
        return Parser().LoadConfigFile(m_strFile, pLoaded);
    }

private slots:
    // Runs once before all tests. It only forms the path; the file itself is made by the tests
    // that need one.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_strFile = m_dir.filePath(kConfigFileName);
    }
    // Runs before each test and each data row. FileThatIsNotAFile() and NullArguments() depend on
    // starting without a file. It removes a file only, not a folder of the same name.
    void init() { QFile::remove(m_strFile); }

    void Defaults()
    {
        QVERIFY(!SetDefaultConfigInfo(nullptr));
        CONFIG_INFO info;
        // Spoils the record first, so the checks below show that the call overwrites old values
        // and empties the playlist, rather than finding them right by chance.
        info.Language = 1;
        info.PlaylistFiles.insert("x", CONFIG_ITEM_INFO());
        QVERIFY(SetDefaultConfigInfo(&info));
        QCOMPARE(info.Language, 2);
        QCOMPARE(info.ExitKeepPlaylistFiles, true);
        QCOMPARE(info.KeepPlayProgress, false);
        QCOMPARE(info.AutoAddSimilarFileName, false);
        // Written as numbers and not taken from kDefaultHotKeys, so that a change to that table
        // fails here. Malformed() compares with the table itself and would follow the change.
        const HotKeyArray aExpected = {67108943, 67108932, 67108949, 32, 67108947, 16777236, 16777234, 83886100,
                                       83886098, 67108946, 16777235, 16777237, 67108939, 67108938, 16777274,
                                       67108934, 67108951};
        QCOMPARE(info.HotKeys, aExpected);
        // Shows how the numbers are made up, modifier plus key: 67108864 for Ctrl and 16777236 for
        // the right arrow add up to 83886100.
        QCOMPARE(info.HotKeys[HOTKEY_FAST], (Qt::CTRL | Qt::Key_Right).toCombined());
        // The expected folder ends in a separator and uses the platform's own separators. It
        // depends on where the test program lies, so it is computed and not spelled out.
        QCOMPARE(info.CapPicFolder, QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/Screenshot/"));
        QCOMPARE(info.CapPicSaveType, 1);
        QCOMPARE(info.ConCapPicMode, 0);
        QCOMPARE(info.ConCapPicGap, 1);
        QCOMPARE(info.MaxConCapPicNum, 100);
        QVERIFY(info.PlaylistFiles.isEmpty());
    }

    // Each row changes one field of a default record with one added entry. The value must differ
    // from what the field already holds, which RoundTrip() checks.
    void RoundTrip_data()
    {
        QTest::addColumn<QString>("strField");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("Language") << "Language" << QVariant(1);
        QTest::newRow("ExitKeepPlaylistFiles") << "ExitKeepPlaylistFiles" << QVariant(false);
        QTest::newRow("KeepPlayProgress") << "KeepPlayProgress" << QVariant(true);
        QTest::newRow("AutoAddSimilarFileName") << "AutoAddSimilarFileName" << QVariant(true);
        for (int i = 0; i < HOTKEY_COUNT; ++i) {
            // Gives each hot key a number of its own, unlike any default: Alt 134217728, Shift
            // 33554432 and F1 16777264 make 184549424 for the first, and one more for each that
            // follows.
            const int nKey = int(Qt::ALT) + int(Qt::SHIFT) + Qt::Key_F1 + i;
            QTest::newRow(kHotKeyElementNames[size_t(i)]) << kHotKeyElementNames[size_t(i)] << QVariant(nKey);
        }
        // Zero has to survive as a value of its own and not be taken for a missing number that
        // brings back the default.
        QTest::newRow("hot key none") << "Exit" << QVariant(0);
        // Hot keys have no range check, so even a negative number comes back as written.
        QTest::newRow("hot key negative") << "Stop" << QVariant(-5);
        // The two blanks in a row matter: an XML reader that condenses white space would return
        // only one.
        QTest::newRow("CapPicFolder") << "CapPicFolder" << QVariant(QString::fromUtf8("/srv/截图  two spaces/"));
        QTest::newRow("CapPicSaveType") << "CapPicSaveType" << QVariant(0);
        QTest::newRow("ConCapPicMode") << "ConCapPicMode" << QVariant(1);
        QTest::newRow("ConCapPicGap") << "ConCapPicGap" << QVariant(25);
        QTest::newRow("MaxConCapPicNum") << "MaxConCapPicNum" << QVariant(200);
        QTest::newRow("Item.MediaType") << "Item.MediaType" << QVariant(2);
        // The ampersand and angle brackets must be escaped on writing, or the file would no longer
        // parse. The path is also the map key, so both have to come back the same.
        QTest::newRow("Item.FilePath") << "Item.FilePath" << QVariant(QString("rtsp://cam/1?a=1&b=<2>"));
        QTest::newRow("Item.IsEncrypt") << "Item.IsEncrypt" << QVariant(true);
        QTest::newRow("Item.DecryptKey") << "Item.DecryptKey" << QVariant(QString::fromUtf8("k3y&<中>"));
        QTest::newRow("Item.TransmitMode") << "Item.TransmitMode" << QVariant(2);
        // The largest port accepted. ItemValues_data() shows 70000 turning into 0.
        QTest::newRow("Item.Port") << "Item.Port" << QVariant(65535);
        QTest::newRow("Item.FilePlayProgress") << "Item.FilePlayProgress" << QVariant(3600);
    }
    void RoundTrip()
    {
        QFETCH(QString, strField);
        QFETCH(QVariant, value);
        CONFIG_INFO info = DefaultRecord();
        CONFIG_ITEM_INFO item;
        item.MediaType = 1;
        item.FilePath = kFirstPath;
        info.PlaylistFiles.insert(item.FilePath, item);
        // Guards the rows: a value equal to the starting one would pass even if the field were
        // neither written nor read.
        QVERIFY(GetField(info, strField) != value);
        SetField(info, strField, value);

        CONFIG_INFO loaded;
        QVERIFY(SaveAndLoad(info, &loaded));
        QCOMPARE(GetField(loaded, strField), value);
        // Compares the whole record, so a value that lands in a second field as well is caught,
        // which the single comparison above would miss.
        QCOMPARE(loaded, info);
        // Writing what was read gives the same record again.
        CONFIG_INFO again;
        QVERIFY(SaveAndLoad(loaded, &again));
        QCOMPARE(again, info);
    }

    // Texts that are easily changed on their way through XML. There is no empty text, because it
    // could not come back: an empty folder keeps its default and an entry with an empty path is
    // dropped.
    void TextRoundTrip_data()
    {
        QTest::addColumn<QString>("strText");
        QTest::newRow("plain") << "plain";
        QTest::newRow("runs of blanks") << "My  Videos   2024";
        QTest::newRow("blanks at both ends") << "  padded name  ";
        // A reader that skips text made of white space alone would see this as empty, and then
        // drop the playlist entry as nameless.
        QTest::newRow("blanks only") << "   ";
        QTest::newRow("tab and inner break") << "a\tb\nc";
        QTest::newRow("leading break") << "\nstarts with a break";
        QTest::newRow("trailing CR LF") << "ends with\r\n";
        // Holds all five characters that XML has entities for, and the sequence that ends a CDATA
        // section.
        QTest::newRow("markup characters") << "<a> & \"b\" 'c' ]]>";
        // Must come back letter for letter. If the ampersands were written unescaped, the reader
        // would decode the text to "aAb&c".
        QTest::newRow("text that looks like an entity") << "a&#x41;b&amp;c";
        // XML 1.0 does not allow U+0007, so this row binds only this reader and writer, not other
        // XML tools. The letter h after \x07 is no hex digit and therefore ends the escape.
        QTest::newRow("control character") << QString("bell\x07here");
        QTest::newRow("Chinese") << QString::fromUtf8("/监控录像/通道01/回放.mp4");
        // The four bytes are one character, U+1F4F9, which a QString holds as two UTF-16 units.
        // Code that converts unit by unit would break it.
        QTest::newRow("beyond the BMP") << QString::fromUtf8("/clips/\xF0\x9F\x93\xB9.mp4");
    }
    // Puts the same text through three fields at once: the folder, the path that doubles as the
    // map key, and the key that is written in encoded form.
    void TextRoundTrip()
    {
        QFETCH(QString, strText);
        CONFIG_INFO info = DefaultRecord();
        info.CapPicFolder = strText;
        CONFIG_ITEM_INFO item;
        item.FilePath = strText;
        item.DecryptKey = strText;
        info.PlaylistFiles.insert(strText, item);
        CONFIG_INFO loaded;
        QVERIFY(SaveAndLoad(info, &loaded));
        QCOMPARE(loaded.CapPicFolder, strText);
        QCOMPARE(loaded.PlaylistFiles.keys(), QStringList{strText});
        QCOMPARE(loaded.PlaylistFiles.first().FilePath, strText);
        QCOMPARE(loaded.PlaylistFiles.first().DecryptKey, strText);
    }

    // Checks the file itself and not just that reader and writer agree, since a round trip would
    // still pass if both made the same mistake.
    void WrittenDocument()
    {
        CONFIG_INFO info = DefaultRecord();
        info.Language = 1;
        info.HotKeys[HOTKEY_STOP] = -5;
        info.CapPicFolder = QString::fromUtf8("/srv/截图/");
        CONFIG_ITEM_INFO item;
        item.MediaType = 1;
        item.FilePath = QString::fromUtf8("/录像/a.mp4");
        info.PlaylistFiles.insert(item.FilePath, item);
        // Reuses the item, so the second entry keeps MediaType 1 and is the only one with a key.
        item.FilePath = "/z.mp4";
        item.DecryptKey = "secret";
        info.PlaylistFiles.insert(item.FilePath, item);
        QVERIFY(Parser().SaveConfigFile(m_strFile, &info));
        const QByteArray ba = ReadRaw();

        QVERIFY(ba.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Config>\n"));
        QVERIFY(ba.contains(QString::fromUtf8("<FilePath>/录像/a.mp4</FilePath>").toUtf8()));
        // Complements the check above: the older encoding must not appear beside the UTF-8 text.
        QVERIFY(!ba.contains(Gb18030(QString::fromUtf8("录像"))));
        // An empty key is written as an empty element, without the enc1: mark that a real key
        // gets.
        QVERIFY(ba.contains("<DecryptKey></DecryptKey>"));
        // The key must not stand in the file as plain text.
        QVERIFY(!ba.contains("secret"));

        // The document is walked with Qt's XML reader instead of the one under test. lstPaths
        // collects the path of each element in document order, lstValues each text as
        // "name=value".
        QStringList lstPaths, lstValues;
        QStringList lstStack;
        QXmlStreamReader xml(ba);
        // lstStack holds the names of the open elements: pushed at a start tag, popped at an end
        // tag. Inside Language it is Config, PlayerSetting, Common, Language, which joins to
        // "Config/PlayerSetting/Common/Language".
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                // The format keeps everything in elements. An attribute on any of them fails the
                // test.
                QVERIFY2(xml.attributes().isEmpty(), qPrintable(xml.name().toString()));
                lstStack << xml.name().toString();
                lstPaths << lstStack.join('/');
            } else if (xml.isEndElement()) {
                lstStack.removeLast();
            } else if (xml.isCharacters() && !xml.isWhitespace()) {
                // Outside the root a well-formed document has only white space, which the
                // condition skips, so last() is not called on an empty stack. An empty DecryptKey
                // yields no entry here.
                lstValues << lstStack.last() + '=' + xml.text().toString();
            }
        }
        // atEnd() is also true after a parse error, so without this check a broken document would
        // look like a short one.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

        // The expected list is in document order and compared as a whole, so a missing, added or
        // moved element fails. Changing the layout of the file means changing this list too.
        QStringList lstExpected = {"Config", "Config/PlayerSetting", "Config/PlayerSetting/Common"};
        for (const char *sz : {"Language", "ExitKeepPlaylistFiles", "KeepPlayProgress", "AutoAddSimilarFileName"})
            lstExpected << QString("Config/PlayerSetting/Common/") + sz;
        lstExpected << "Config/PlayerSetting/HotKeys";
        // The hot key elements are expected in the order of the name table, so reordering the
        // table reorders the file.
        for (const char *sz : kHotKeyElementNames)
            lstExpected << QString("Config/PlayerSetting/HotKeys/") + sz;
        lstExpected << "Config/PlayerSetting/CapPic";
        for (const char *sz : {"CapPicFolder", "CapPicSaveType", "ConCapPicMode", "ConCapPicGap", "MaxConCapPicNum"})
            lstExpected << QString("Config/PlayerSetting/CapPic/") + sz;
        lstExpected << "Config/PlaylistFiles";
        // Both entries must hold all seven elements, including those with default values such as
        // Port.
        for (int i = 0; i < 2; ++i) {
            lstExpected << "Config/PlaylistFiles/Item";
            for (const char *sz : {"MediaType", "FilePath", "IsEncrypt", "DecryptKey", "TransmitMode", "Port", "FilePlayProgress"})
                lstExpected << QString("Config/PlaylistFiles/Item/") + sz;
        }
        QCOMPARE(lstPaths, lstExpected);
        QVERIFY(lstValues.contains("Language=1"));
        QVERIFY(lstValues.contains("ExitKeepPlaylistFiles=1"));
        QVERIFY(lstValues.contains("KeepPlayProgress=0"));
        QVERIFY(lstValues.contains("Stop=-5"));
        QVERIFY(lstValues.contains("OpenFiles=67108943"));
        QVERIFY(lstValues.contains(QString::fromUtf8("CapPicFolder=/srv/截图/")));
        // Exactly one match: the entry with a key. The text after the prefix is not checked here;
        // RoundTrip() shows that it decodes to the original.
        QVERIFY(lstValues.filter(QRegularExpression("^DecryptKey=enc1:")).size() == 1);

        // An empty playlist still writes its (empty) element.
        info.PlaylistFiles.clear();
        // Saves over the existing file, so this also shows that a second save replaces the earlier
        // content.
        QVERIFY(Parser().SaveConfigFile(m_strFile, &info));
        QVERIFY(ReadRaw().contains("<PlaylistFiles />"));
    }

    // The entries go in as b, A, a, B and must be written in the order of their character codes: A
    // 65, B 66, a 97, b 98. This also shows that paths differing only in case remain separate
    // entries.
    void ItemsInPathOrder()
    {
        CONFIG_INFO info = DefaultRecord();
        for (const char *sz : {"b.mp4", "A.mp4", "a.mp4", "B.mp4"}) {
            CONFIG_ITEM_INFO item;
            item.FilePath = sz;
            info.PlaylistFiles.insert(item.FilePath, item);
        }
        QVERIFY(Parser().SaveConfigFile(m_strFile, &info));
        QStringList lstOrder;
        QXmlStreamReader xml(ReadRaw());
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("FilePath"))
                lstOrder << xml.readElementText();
        }
        QCOMPARE(lstOrder, (QStringList{"A.mp4", "B.mp4", "a.mp4", "b.mp4"}));
    }

    void PlaylistEntries()
    {
        // Covers one rule per entry: a duplicate path, an empty path, no path, a child with
        // another name, two paths in one entry, and a path differing only in case.
        WriteRaw("<Config><PlaylistFiles>"
                 "<Item><MediaType>1</MediaType><FilePath>/a.mp4</FilePath><Port>1</Port><IsEncrypt>1</IsEncrypt></Item>"
                 "<Item><FilePath></FilePath><MediaType>1</MediaType></Item>"
                 "<Item><MediaType>2</MediaType></Item>"
                 "<Other><FilePath>/other.mp4</FilePath></Other>"
                 "<Item><FilePath>/b.mp4</FilePath><FilePath>/c.mp4</FilePath></Item>"
                 "<Item><MediaType>2</MediaType><FilePath>/a.mp4</FilePath><Port>2</Port></Item>"
                 "<Item><FilePath>/A.mp4</FilePath></Item>"
                 "</PlaylistFiles></Config>");
        CONFIG_INFO info = DefaultRecord();
        ConfigLoadReport report;
        QVERIFY(Parser().LoadConfigFile(m_strFile, &info, &report));
        // /b.mp4 is absent because a later FilePath in the same entry replaces the earlier one.
        // /other.mp4 is absent because only Item children are read.
        QCOMPARE(info.PlaylistFiles.keys(), (QStringList{"/A.mp4", "/a.mp4", "/c.mp4"}));
        // The later duplicate replaces every field, also those it does not hold.
        const CONFIG_ITEM_INFO a = info.PlaylistFiles.value("/a.mp4");
        QCOMPARE(a.MediaType, 2);
        QCOMPARE(a.Port, 2);
        // The first /a.mp4 had this flag set. False shows that the later entry starts from fresh
        // defaults and is not merged into the first.
        QCOMPARE(a.IsEncrypt, false);
        // Counts the two entries without a usable path. The replaced duplicate and the Other
        // element are not counted.
        QCOMPARE(report.nDropped, 2);
    }

    // Rows of one element in one group, with its raw text and the value the field must have
    // afterwards. Where a text is refused, the expected value is the field's default, such as
    // 67108949 for OpenURL.
    void Values_data()
    {
        QTest::addColumn<QString>("strGroup");
        QTest::addColumn<QString>("strElement");
        QTest::addColumn<QByteArray>("baText");
        QTest::addColumn<QVariant>("expected");
        // Any number other than 0 sets a flag, not just 1.
        QTest::newRow("flag 2 is on") << "Common" << "KeepPlayProgress" << QByteArray("2") << QVariant(true);
        QTest::newRow("flag 0 is off") << "Common" << "ExitKeepPlaylistFiles" << QByteArray("0") << QVariant(false);
        QTest::newRow("flag without a number keeps its default") << "Common" << "ExitKeepPlaylistFiles" << QByteArray("abc") << QVariant(true);
        QTest::newRow("flag with no text keeps its default") << "Common" << "ExitKeepPlaylistFiles" << QByteArray() << QVariant(true);
        // Digits are read up to the first character that does not fit, so "12abc" gives 12, while
        // "abc" gives no number at all.
        QTest::newRow("number followed by text") << "HotKeys" << "OpenURL" << QByteArray("12abc") << QVariant(12);
        QTest::newRow("blanks and a sign") << "HotKeys" << "OpenURL" << QByteArray("\n  +7 \n") << QVariant(7);
        // The sign must be followed directly by a digit. The blank ends the number before it has
        // begun, so the default stays.
        QTest::newRow("sign without digits") << "HotKeys" << "OpenURL" << QByteArray("- 7") << QVariant(67108949);
        // Larger than 2147483647. The value is refused and not cut down to the largest int.
        QTest::newRow("beyond an int") << "HotKeys" << "OpenURL" << QByteArray("99999999999") << QVariant(67108949);
        // The lower end of the range is still accepted, which a reader that parses the digits
        // first and negates them in an int could not manage.
        QTest::newRow("smallest int") << "HotKeys" << "OpenURL" << QByteArray("-2147483648") << QVariant(INT_MIN);
        QTest::newRow("language Chinese") << "Common" << "Language" << QByteArray("1") << QVariant(1);
        QTest::newRow("language unknown") << "Common" << "Language" << QByteArray("3") << QVariant(2);
        QTest::newRow("language 0") << "Common" << "Language" << QByteArray("0") << QVariant(2);
        QTest::newRow("BMP") << "CapPic" << "CapPicSaveType" << QByteArray("0") << QVariant(0);
        QTest::newRow("unknown picture type") << "CapPic" << "CapPicSaveType" << QByteArray("2") << QVariant(1);
        QTest::newRow("negative picture type") << "CapPic" << "CapPicSaveType" << QByteArray("-1") << QVariant(1);
        QTest::newRow("by frames") << "CapPic" << "ConCapPicMode" << QByteArray("1") << QVariant(1);
        QTest::newRow("unknown capture mode") << "CapPic" << "ConCapPicMode" << QByteArray("7") << QVariant(0);
        QTest::newRow("gap 0") << "CapPic" << "ConCapPicGap" << QByteArray("0") << QVariant(1);
        QTest::newRow("negative gap") << "CapPic" << "ConCapPicGap" << QByteArray("-3") << QVariant(1);
        QTest::newRow("large gap") << "CapPic" << "ConCapPicGap" << QByteArray("1000") << QVariant(1000);
        QTest::newRow("gap at the limit") << "CapPic" << "ConCapPicGap" << QByteArray("99999") << QVariant(99999);
        // The accepted gaps end at 99999. One more falls back to the default 1 and is not limited
        // to 99999.
        QTest::newRow("gap past the limit") << "CapPic" << "ConCapPicGap" << QByteArray("100000") << QVariant(1);
        QTest::newRow("maximum 0") << "CapPic" << "MaxConCapPicNum" << QByteArray("0") << QVariant(100);
        QTest::newRow("maximum 200") << "CapPic" << "MaxConCapPicNum" << QByteArray("200") << QVariant(200);
        // Refused, while 200 is accepted, so the upper limit lies somewhere between the two rows
        // and 500 is not reduced to it.
        QTest::newRow("maximum 500") << "CapPic" << "MaxConCapPicNum" << QByteArray("500") << QVariant(100);
        QTest::newRow("empty folder") << "CapPic" << "CapPicFolder" << QByteArray()
                                      << QVariant(DefaultRecord().CapPicFolder);
        // Blanks and line breaks around a text laid out on its own line are dropped.
        // TextRoundTrip() still expects such blanks back, so the writer must put them down in a
        // form that this trimming does not touch.
        QTest::newRow("folder laid out on lines") << "CapPic" << "CapPicFolder" << QByteArray("\n   /srv/shots/\n  ")
                                                  << QVariant(QString("/srv/shots/"));
        // CDATA keeps its outer blanks and its angle brackets, in contrast to the plain text
        // above.
        QTest::newRow("folder in CDATA") << "CapPic" << "CapPicFolder" << QByteArray("<![CDATA[ /srv/<x>/ ]]>")
                                         << QVariant(QString(" /srv/<x>/ "));
        // An element counts only inside its own group, so Language under HotKeys leaves the
        // default 2.
        QTest::newRow("element of the other group") << "HotKeys" << "Language" << QByteArray("1") << QVariant(2);
    }
    void Values()
    {
        QFETCH(QString, strGroup);
        QFETCH(QString, strElement);
        QFETCH(QByteArray, baText);
        QFETCH(QVariant, expected);
        WriteRaw("<Config><PlayerSetting><" + strGroup.toUtf8() + "><" + strElement.toUtf8() + ">" + baText + "</"
                 + strElement.toUtf8() + "></" + strGroup.toUtf8() + "></PlayerSetting></Config>");
        CONFIG_INFO info = DefaultRecord();
        // The load succeeds in every row: a refused value costs its own field and not the file.
        QVERIFY(Parser().LoadConfigFile(m_strFile, &info));
        QCOMPARE(GetField(info, strElement), expected);
        // Nothing else moves.
        SetField(info, strElement, GetField(DefaultRecord(), strElement));
        // With the tested field set back to its default, the record must be fully default again.
        // This catches a reader that also touched a neighbouring field.
        QCOMPARE(info, DefaultRecord());
    }

    // The same idea for the fields of a playlist entry. An entry has no earlier value to keep, so
    // refused numbers give 0: port 70000 becomes 0 and not 65535.
    void ItemValues_data()
    {
        QTest::addColumn<QString>("strElement");
        QTest::addColumn<QByteArray>("baText");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("stream") << "MediaType" << QByteArray("2") << QVariant(2);
        QTest::newRow("unknown media type") << "MediaType" << QByteArray("3") << QVariant(0);
        QTest::newRow("encrypted 7") << "IsEncrypt" << QByteArray("7") << QVariant(true);
        QTest::newRow("HTTP") << "TransmitMode" << QByteArray("2") << QVariant(2);
        QTest::newRow("unknown transmit mode") << "TransmitMode" << QByteArray("5") << QVariant(0);
        QTest::newRow("port 80") << "Port" << QByteArray("80") << QVariant(80);
        QTest::newRow("port beyond 65535") << "Port" << QByteArray("70000") << QVariant(0);
        QTest::newRow("negative port") << "Port" << QByteArray("-1") << QVariant(0);
        QTest::newRow("progress") << "FilePlayProgress" << QByteArray("59") << QVariant(59);
        QTest::newRow("negative progress") << "FilePlayProgress" << QByteArray("-10") << QVariant(0);
        QTest::newRow("progress without a number") << "FilePlayProgress" << QByteArray("x") << QVariant(0);
        QTest::newRow("empty key") << "DecryptKey" << QByteArray() << QVariant(QString());
    }
    void ItemValues()
    {
        QFETCH(QString, strElement);
        QFETCH(QByteArray, baText);
        QFETCH(QVariant, expected);
        // The path is needed although it is not under test. Without it the entry would be dropped
        // and GetField() would have nothing to read.
        WriteRaw("<Config><PlaylistFiles><Item><FilePath>/a.mp4</FilePath><" + strElement.toUtf8() + ">" + baText
                 + "</" + strElement.toUtf8() + "></Item></PlaylistFiles></Config>");
        CONFIG_INFO info = DefaultRecord();
        QVERIFY(Parser().LoadConfigFile(m_strFile, &info));
        QCOMPARE(GetField(info, "Item." + strElement), expected);
    }

    void MissingAndRepeatedElements()
    {
        // Only a playlist: every setting keeps its default, English included.
        WriteRaw("<Config><PlaylistFiles><Item><FilePath>/a.mp4</FilePath></Item></PlaylistFiles></Config>");
        CONFIG_INFO info = DefaultRecord();
        ConfigLoadReport report;
        QVERIFY(Parser().LoadConfigFile(m_strFile, &info, &report));
        // The record alone cannot tell a file without a language from one that says 2, as both end
        // with 2. This flag makes the difference visible to the caller.
        QVERIFY(!report.bLanguageRead);
        CONFIG_INFO expected = DefaultRecord();
        CONFIG_ITEM_INFO item;
        item.FilePath = "/a.mp4";
        expected.PlaylistFiles.insert(item.FilePath, item);
        QCOMPARE(info, expected);

        // A root of any name; unknown children ignored; a repeated group and element read in turn.
        WriteRaw("<Settings><Unknown><Language>1</Language></Unknown>"
                 "<PlayerSetting><Common><Language>1</Language><Language>2</Language><Bogus>5</Bogus></Common>"
                 "<HotKeys><Stop>1</Stop></HotKeys></PlayerSetting>"
                 "<PlayerSetting><HotKeys><Stop>2</Stop></HotKeys><CapPic><ConCapPicGap>9</ConCapPicGap></CapPic></PlayerSetting>"
                 "<playersetting><Common><Language>1</Language></Common></playersetting>"
                 "</Settings>");
        // Reset by hand, because LoadConfigFile() writes over the record it is given and would
        // otherwise keep the entry from the first file.
        info = DefaultRecord();
        QVERIFY(Parser().LoadConfigFile(m_strFile, &info));
        // Of the repeated elements the later one wins. The Language 1 under Unknown and the one
        // under the lower-case playersetting do not count, since names must match exactly.
        QCOMPARE(info.Language, 2);
        // The second PlayerSetting group is read on top of the first, so its 2 replaces the 1.
        QCOMPARE(info.HotKeys[HOTKEY_STOP], 2);
        QCOMPARE(info.ConCapPicGap, 9);

        // A root holding nothing known still loads.
        WriteRaw("<Config/>");
        info = DefaultRecord();
        QVERIFY(Parser().LoadConfigFile(m_strFile, &info));
        QCOMPARE(info, DefaultRecord());
    }

    // bLoaded is the return value and bSalvaged the report's flag. Both are false where no root
    // element is found; only the second is true where a broken file still has a root. The other
    // columns show which values were taken: 1 and false come from the file, 2 and true are the
    // defaults.
    void Malformed_data()
    {
        QTest::addColumn<QByteArray>("baFile");
        QTest::addColumn<bool>("bLoaded");
        QTest::addColumn<bool>("bSalvaged");
        QTest::addColumn<int>("nLanguage");
        QTest::addColumn<bool>("bExitKeep");
        QTest::addColumn<QStringList>("lstPaths");

        // Deliberately ends inside Common, so that rows can break off at that point or close the
        // group themselves.
        const QByteArray baCommon = "<Config><PlayerSetting><Common><Language>1</Language>"
                                    "<ExitKeepPlaylistFiles>0</ExitKeepPlaylistFiles>";
        const QByteArray baSettings = baCommon + "</Common></PlayerSetting>";
        const QByteArray baTwoItems = "<PlaylistFiles><Item><FilePath>/a.mp4</FilePath></Item>"
                                      "<Item><FilePath>/b.mp4</FilePath><Port>8</Port></Item>";
        QTest::newRow("empty") << QByteArray() << false << false << 2 << true << QStringList();
        QTest::newRow("blanks") << QByteArray(" \r\n\t") << false << false << 2 << true << QStringList();
        QTest::newRow("text") << QByteArray("Language=1") << false << false << 2 << true << QStringList();
        QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>") << false << false
                                          << 2 << true << QStringList();
        QTest::newRow("comment only") << QByteArray("<!-- <Config/> -->") << false << false << 2 << true << QStringList();
        QTest::newRow("binary") << QByteArray("\xFF\xFE\x01\x80<\x90\xFF>", 8) << false << false << 2 << true << QStringList();
        // Counts as salvaged although there was nothing to take: a root was found, but the
        // document is not complete.
        QTest::newRow("root never closed") << QByteArray("<Config>") << false << true << 2 << true << QStringList();
        // Here ExitKeepPlaylistFiles keeps the 0 from the file, because another element had begun
        // after it. In the next row it is the last value before the break and goes back to its
        // default.
        QTest::newRow("cut inside a value") << baCommon + "<KeepPlayProgress>1" << false << true << 1 << false << QStringList();
        // The value being read when the file broke off is never trusted, even when it looks whole.
        QTest::newRow("cut after a group") << baCommon + "</Common>" << false << true << 1 << true << QStringList();
        // The mismatched end tag costs the value it belongs to, so the flag stays true, while the
        // Language finished before it is kept.
        QTest::newRow("wrong end tag") << QByteArray("<Config><PlayerSetting><Common><Language>1</Language>"
                                                     "<ExitKeepPlaylistFiles>0</Exit></Common></PlayerSetting></Config>")
                                       << false << true << 1 << true << QStringList();
        // The two finished entries survive. The third is left out entirely, because a cut path
        // would name a different file.
        QTest::newRow("cut inside the third entry") << baSettings + baTwoItems + "<Item><MediaType>1</MediaType><FilePath>/c.m"
                                                    << false << true << 1 << false << QStringList{"/a.mp4", "/b.mp4"};
        // UTF-8 mode would read past the end of the text here; such bytes are parsed one by one.
        QTest::newRow("cut inside a UTF-8 character") << baSettings + baTwoItems + "<Item><FilePath>/x\xE9"
                                                      << false << true << 1 << false << QStringList{"/a.mp4", "/b.mp4"};
        QTest::newRow("end tag with a blank") << baSettings + "</Config >" << true << false << 1 << false << QStringList();
        QTest::newRow("text after the root") << baSettings + "</Config>garbage<<<" << true << false << 1 << false << QStringList();
        // The length must be given, since a plain literal would end at the NUL: 9 bytes of end
        // tag, the NUL and 5 bytes of text make 15. Change the number with the text.
        QTest::newRow("NUL after the root") << baSettings + QByteArray("</Config>\0<junk", 15) << true << false << 1 << false
                                            << QStringList();
        // Unlike a NUL after the root, this one breaks off the document, and the entry holding it
        // is lost. Again the length counts the NUL: 41 bytes.
        QTest::newRow("NUL inside a value") << baSettings + baTwoItems + QByteArray("<Item><FilePath>/c\0.mp4</FilePath></Item>", 41)
                                            << false << true << 1 << false << QStringList{"/a.mp4", "/b.mp4"};
        QTest::newRow("byte-order mark and CR LF") << "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n" + baSettings + "\r\n</Config>\r\n"
                                                   << true << false << 1 << false << QStringList();
        // The angle brackets inside the quotes are part of the attribute. A scan for tags that
        // ignores quotes would see an element b that is never closed.
        QTest::newRow("attribute holding markup") << QByteArray("<Config note=\"a<b>c\"><PlayerSetting><Common>"
                                                                "<Language>1</Language></Common></PlayerSetting></Config>")
                                                  << true << false << 1 << true << QStringList();
    }
    void Malformed()
    {
        QFETCH(QByteArray, baFile);
        QFETCH(bool, bLoaded);
        QFETCH(bool, bSalvaged);
        QFETCH(int, nLanguage);
        QFETCH(bool, bExitKeep);
        QFETCH(QStringList, lstPaths);
        WriteRaw(baFile);
        CONFIG_INFO info = DefaultRecord();
        ConfigLoadReport report;
        QCOMPARE(Parser().LoadConfigFile(m_strFile, &info, &report), bLoaded);
        // Holds even for the empty file: the flag says that the file could be read, not that it
        // had any content.
        QVERIFY(report.bFileRead);
        QCOMPARE(report.bSalvaged, bSalvaged);
        QCOMPARE(info.Language, nLanguage);
        QCOMPARE(info.ExitKeepPlaylistFiles, bExitKeep);
        QCOMPARE(info.PlaylistFiles.keys(), lstPaths);
        // None of the rows contains a hot key, so damage elsewhere must leave them all at their
        // defaults.
        QCOMPARE(info.HotKeys, kDefaultHotKeys);
    }

    void Gb18030FileOfAnEarlierWriter()
    {
        // Texts as GB18030 bytes under a declaration naming UTF-8. The last character of the
        // path has a lead byte that UTF-8 would take for a three-byte sequence.
        const QString strFolder = QString::fromUtf8("D:\\截图\\唷");
        const QString strPath = QString::fromUtf8("/录像/监控唰");
        // Makes sure the sample does what it is chosen for. Taken as UTF-8, the lead byte 0xE0
        // claims three bytes, and as the character has only two here, the "<" of the end tag would
        // be swallowed.
        QCOMPARE(quint8(Gb18030(QString::fromUtf8("唰")).at(0)), quint8(0xE0));
        WriteRaw("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Config><PlayerSetting><CapPic><CapPicFolder>"
                 + Gb18030(strFolder) + "</CapPicFolder><CapPicSaveType>0</CapPicSaveType></CapPic></PlayerSetting>"
                 "<PlaylistFiles><Item><MediaType>1</MediaType><FilePath>" + Gb18030(strPath)
                 + "</FilePath><DecryptKey>" + Gb18030(QString::fromUtf8("密钥")) + "</DecryptKey></Item></PlaylistFiles></Config>");
        CONFIG_INFO info = DefaultRecord();
        QVERIFY(Parser().LoadConfigFile(m_strFile, &info));
        QCOMPARE(info.CapPicFolder, strFolder);
        QCOMPARE(info.CapPicSaveType, 0);
        QCOMPARE(info.PlaylistFiles.keys(), QStringList{strPath});
        // The key stands in the file without the enc1: prefix and must be read as plain text.
        QCOMPARE(info.PlaylistFiles.first().DecryptKey, QString::fromUtf8("密钥"));

        // Written again it is UTF-8, and reads back the same.
        QVERIFY(Parser().SaveConfigFile(m_strFile, &info));
        QVERIFY(ReadRaw().contains(strPath.toUtf8()));
        CONFIG_INFO again = DefaultRecord();
        QVERIFY(Parser().LoadConfigFile(m_strFile, &again));
        QCOMPARE(again, info);
    }

    void DeepNesting_data()
    {
        QTest::addColumn<bool>("bClosed");
        QTest::newRow("never closed") << false;
        QTest::newRow("closed") << true;
    }
    void DeepNesting()
    {
        // Far deeper than the parser's recursion could take on any stack.
        QFETCH(bool, bClosed);
        const int nDepth = 300000;
        QByteArray ba = SettingsWithLanguage1() + "<PlaylistFiles>";
        // The entries have no FilePath, so the playlist must be empty even for what the reader
        // does get to see.
        ba += QByteArray("<Item>").repeated(nDepth);
        if (bClosed)
            ba += QByteArray("</Item>").repeated(nDepth) + "</PlaylistFiles></Config>";
        WriteRaw(ba);
        CONFIG_INFO info = DefaultRecord();
        ConfigLoadReport report;
        // Fails for the closed row too, although that document is well formed: the depth alone
        // rules out a normal load. The settings in front of the nesting are still recovered.
        QVERIFY(!Parser().LoadConfigFile(m_strFile, &info, &report));
        QVERIFY(report.bSalvaged);
        QCOMPARE(info.Language, 1);
        QVERIFY(info.PlaylistFiles.isEmpty());
    }

    void TooManyElements()
    {
        QByteArray ba = SettingsWithLanguage1() + "<PlaylistFiles>";
        // As many entries as the limit allows elements, so the file exceeds it about eight times
        // whatever value the constant has.
        const int nItems = CConfigParser::kMaxElements;   // eight elements each: far past the limit
        for (int i = 0; i < nItems; ++i)
            ba += "<Item><MediaType>1</MediaType><FilePath>/v/" + QByteArray::number(100000 + i)
                + ".mp4</FilePath><IsEncrypt>0</IsEncrypt><DecryptKey></DecryptKey><TransmitMode>0</TransmitMode>"
                  "<Port>0</Port><FilePlayProgress>5</FilePlayProgress></Item>";
        ba += "</PlaylistFiles></Config>";
        WriteRaw(ba);
        CONFIG_INFO info = DefaultRecord();
        ConfigLoadReport report;
        // The document is well formed, so the failure comes from its size alone. What was read up
        // to the limit is still delivered and reported as salvaged.
        QVERIFY(!Parser().LoadConfigFile(m_strFile, &info, &report));
        QVERIFY(report.bSalvaged);
        QCOMPARE(info.Language, 1);
        QVERIFY(info.PlaylistFiles.contains("/v/100000.mp4"));
        // The 501st entry, and FilePlayProgress is its last element, so the entry was read in
        // full. value() would give 0 for a missing entry. The limit must leave room for some 4000
        // elements for this to hold.
        QCOMPARE(info.PlaylistFiles.value("/v/100500.mp4").FilePlayProgress, 5);
        // The last entry lies far past the limit. Finding it would mean that the limit had not
        // stopped the reader.
        QVERIFY(!info.PlaylistFiles.contains(QString("/v/%1.mp4").arg(100000 + nItems - 1)));
    }

    void FileThatIsNotAFile()
    {
        CONFIG_INFO info = DefaultRecord();
        ConfigLoadReport report;
        QVERIFY(!Parser().LoadConfigFile(m_strFile, &info, &report));   // missing
        QVERIFY(!report.bFileRead);
        QVERIFY(QDir().mkpath(m_strFile));                                  // a folder of that name
        QVERIFY(!Parser().LoadConfigFile(m_strFile, &info, &report));
        QVERIFY(!report.bFileRead);
        // Has to be done here, as init() removes only files and the folder would get in the way of
        // the tests that follow.
        QVERIFY(QDir().rmdir(m_strFile));
        // Neither failed load may have changed the record, so a caller can go on with its
        // defaults.
        QCOMPARE(info, DefaultRecord());
    }

    void NullArguments()
    {
        CONFIG_INFO info = DefaultRecord();
        const CConfigParser parser = Parser();
        QVERIFY(!parser.LoadConfigFile(QString(), &info));
        QVERIFY(!parser.LoadConfigFile(m_strFile, nullptr));
        QVERIFY(!parser.SaveConfigFile(QString(), &info));
        QVERIFY(!parser.SaveConfigFile(m_strFile, nullptr));
        // The refused save with a valid path must not leave an empty file behind.
        QVERIFY(!QFile::exists(m_strFile));
        QVERIFY(!parser.ReadPlayerSetting(nullptr, &info));
        QVERIFY(!parser.ReadPlaylistFiles(nullptr, &info.PlaylistFiles));
        QVERIFY(!parser.WritePlayerSetting(nullptr, &info));
        QVERIFY(!parser.WritePlaylistFiles(nullptr, &info.PlaylistFiles));
        // A real element, so that the null record or list is the only reason left for the calls to
        // fail.
        TiXmlElement elem("Config");
        QVERIFY(!parser.ReadPlayerSetting(&elem, nullptr));
        QVERIFY(!parser.WritePlaylistFiles(&elem, nullptr));
        QVERIFY(!parser.AddTextElement(QString(), "x"));
        QVERIFY(!parser.AddIntElement(QString(), 1));
        // The element belongs to the caller until it is linked into a document. It is not linked
        // here, hence the delete below.
        TiXmlElement *pElem = parser.AddIntElement("Port", -12);
        QVERIFY(pElem);
        // Wrapped in QByteArray so that the characters are compared and not the two pointers.
        QCOMPARE(QByteArray(pElem->GetText()), QByteArray("-12"));
        delete pElem;
    }
};

// Creates a QCoreApplication without any GUI, which applicationDirPath() in the default folder
// needs. The .moc file is included below because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_GUILESS_MAIN(tst_ConfigParser)
#include "tst_configparser.moc"
