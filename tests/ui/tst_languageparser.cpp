// The language lookup over small language files written beside the test executable, where the
// program looks for them ("languages" in the application folder).
#include "ui/CLanguageParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Needs a running QCoreApplication for the executable's path, so it is called from tests and not
// during static initialisation.
QString LanguageDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("languages"));
}

// Only code 1 selects the Chinese file; every other code, 0 included, gives the English one.
QString FileOf(int nCode)
{
    return QDir(LanguageDir()).filePath(nCode == 1 ? QStringLiteral("Language_zh_chs.xml") : QStringLiteral("Language_en.xml"));
}

// A failed QVERIFY here marks the test as failed but returns only from this helper. The file is
// closed when f goes out of scope, so its content is on disk before the parser opens it.
void WriteFile(int nCode, const QByteArray &baContent)
{
    // init() deletes the folder before each test, so it is made again here; mkpath also succeeds
    // when it exists.
    QDir().mkpath(LanguageDir());
    QFile f(FileOf(nCode));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(baContent);
}

// The entries serve the rows of Lookup_data: a repeated key, an empty text, wrong letter case in
// element, attribute and key, a nested element and an entity. The root is called AnyRoot here and
// Language in kChinese, and both files must load, so the root's name does not matter.
const char kEnglish[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<AnyRoot>
  <String Key="IDS_Global_OK">Okay</String>
  <String Key="IDS_Global_Cancel">First cancel</String>
  <String Key="IDS_Global_Cancel">Second cancel</String>
  <String Key="IDS_Global_Empty"></String>
  <string Key="IDS_Global_Lower">lower-case element</string>
  <String key="IDS_Global_LowerAttr">lower-case attribute</String>
  <String>no key at all</String>
  <String Key="ids_global_ok">lower-case key</String>
  <Group><String Key="IDS_Global_Nested">nested</String></Group>
  <String Key="IDS_MainWnd_WHRatio_16_9">16:9 &amp; more</String>
</AnyRoot>
)";

// The text is two characters of three UTF-8 bytes each, written as escapes so that the encoding of
// this source file plays no part.
const char kChinese[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<Language><String Key=\"IDS_Global_OK\">\xE7\xA1\xAE\xE5\xAE\x9A</String></Language>\n";

} // namespace

// The tests share two things, the single parser instance and the folder on disk, and init() resets
// both.
class tst_LanguageParser : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row, so each starts with no
    // files and no loaded document.
    void init()
    {
        QDir(LanguageDir()).removeRecursively();
        CLanguageParser::DestroyInstance();
    }
    // Runs once after the last test, so neither the folder nor the instance is left behind.
    void cleanupTestCase()
    {
        QDir(LanguageDir()).removeRecursively();
        CLanguageParser::DestroyInstance();
    }

    void Lookup_data()
    {
        QTest::addColumn<QByteArray>("baKey");
        QTest::addColumn<bool>("bFound");
        QTest::addColumn<QString>("strExpected");
        QTest::newRow("translated") << QByteArray("IDS_Global_OK") << true << QStringLiteral("Okay");
        QTest::newRow("first of two equal keys") << QByteArray("IDS_Global_Cancel") << true << QStringLiteral("First cancel");
        // Found with an empty text is not the same as missing: the result is true and the output
        // is empty, not the default.
        QTest::newRow("empty text is found") << QByteArray("IDS_Global_Empty") << true << QString();
        QTest::newRow("element name is case-sensitive") << QByteArray("IDS_Global_Lower") << false << QStringLiteral("default");
        QTest::newRow("attribute name is case-sensitive") << QByteArray("IDS_Global_LowerAttr") << false << QStringLiteral("default");
        // The file holds IDS_Global_OK and ids_global_ok; this spelling matches neither.
        QTest::newRow("key is case-sensitive") << QByteArray("IDS_GLOBAL_OK") << false << QStringLiteral("default");
        QTest::newRow("nested elements are not read") << QByteArray("IDS_Global_Nested") << false << QStringLiteral("default");
        QTest::newRow("underscores in the name, entities") << QByteArray("IDS_MainWnd_WHRatio_16_9") << true << QStringLiteral("16:9 & more");
        QTest::newRow("missing key") << QByteArray("IDS_Global_Nowhere") << false << QStringLiteral("default");
    }
    void Lookup()
    {
        QFETCH(QByteArray, baKey);
        QFETCH(bool, bFound);
        QFETCH(QString, strExpected);
        WriteFile(2, kEnglish);
        QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(2));
        // Must be set before the lookup. Qt Test fails the test if the announced message does not
        // come, so this also checks that a miss in a loaded document is logged.
        if (!bFound)
            QTest::ignoreMessage(QtDebugMsg, "CLanguageParser::FindString() return false 3");
        // A start value that no row expects, which proves that the lookup writes its output on a
        // hit and on a miss.
        QString strOut = QStringLiteral("untouched");
        QCOMPARE(CLanguageParser::GetString(baKey.constData(), &strOut, QStringLiteral("default")), bFound);
        QCOMPARE(strOut, strExpected);
    }

    void NoDocumentGivesDefaultsSilently()
    {
        // A fresh instance has no document: every lookup yields its default and logs nothing.
        QString strOut;
        // The default is "OK" and the English file says "Okay", so the result tells which of the
        // two was used; other tests below rely on the same difference.
        QVERIFY(!CLanguageParser::GetString("IDS_Global_OK", &strOut, QStringLiteral("OK")));
        QCOMPARE(strOut, QStringLiteral("OK"));
        QVERIFY(!CLanguageParser::GetString(nullptr, &strOut, QStringLiteral("null key")));
        QCOMPARE(strOut, QStringLiteral("null key"));
        // Code 0 is the initial code: nothing is loaded.
        QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(0));
        // The load above succeeded although init() had removed the folder, so no file was needed
        // for it.
        QCOMPARE(CLanguageParser::GetInstance()->CurrentLanguage(), 0);
    }

    void BadFiles_data()
    {
        QTest::addColumn<QByteArray>("baContent");
        QTest::addColumn<bool>("bWrite");
        QTest::newRow("no languages folder") << QByteArray() << false;
        QTest::newRow("not well-formed") << QByteArray("<Root><String Key=\"IDS_Global_OK\">Okay</Root>") << true;
        QTest::newRow("empty file") << QByteArray() << true;
        // The length is given because the data begins with a zero byte; without it the array would
        // end there and repeat the empty file row.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe<\x01\x02", 6) << true;
    }
    void BadFiles()
    {
        QFETCH(QByteArray, baContent);
        QFETCH(bool, bWrite);
        if (bWrite)
            WriteFile(2, baContent);
        QTest::ignoreMessage(QtDebugMsg, "CLanguageParser::LoadStringFile() LoadFile fail");
        QVERIFY(!CLanguageParser::GetInstance()->LoadStringFile(2));
        // A failed load must not store its code, so the parser still reports 0 and not 2.
        QCOMPARE(CLanguageParser::GetInstance()->CurrentLanguage(), 0);
        // The failed load leaves an empty document: defaults, with the "no root" log line.
        QTest::ignoreMessage(QtDebugMsg, "CLanguageParser::FindString() return false 2 doc.RootElement() Fail");
        QString strOut;
        QVERIFY(!CLanguageParser::GetString("IDS_Global_OK", &strOut, QStringLiteral("OK")));
        QCOMPARE(strOut, QStringLiteral("OK"));
    }

    void HostileFiles_data()
    {
        QTest::addColumn<QByteArray>("baContent");
        QTest::addColumn<bool>("bLoads");
        // The last character starts with a byte that announces three, but only two are there, so a
        // reader that trusts the announcement would run past the end.
        QTest::newRow("ends inside a UTF-8 character")
            << QByteArray("<R><String Key=\"IDS_Global_OK\">ok</String><String Key=\"\xE7\xA1") << false;
        // Expected to load although the text is not valid UTF-8; what it decodes to is left open.
        QTest::newRow("GB18030 texts under a UTF-8 declaration")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><R><String Key=\"IDS_Global_OK\">\xC8\xB7\xB6\xA8</String></R>") << true;
        // 200000 open elements inside one another and not one end tag: a reader that recurses for
        // each level without a limit would exhaust the stack.
        QTest::newRow("nesting far beyond any language file")
            << QByteArray("<R>") + QByteArray("<a>").repeated(200000) << false;
    }
    void HostileFiles()
    {
        // Under the sanitizers these would read past the buffer or overflow the stack in the XML reader.
        QFETCH(QByteArray, baContent);
        QFETCH(bool, bLoads);
        WriteFile(2, baContent);
        if (!bLoads)
            QTest::ignoreMessage(QtDebugMsg, "CLanguageParser::LoadStringFile() LoadFile fail");
        QCOMPARE(CLanguageParser::GetInstance()->LoadStringFile(2), bLoads);
        QString strOut;
        // The return value is not checked, since a hit and a miss are both acceptable here. Either
        // way the output must hold something: the file's text or the default.
        CLanguageParser::GetString("IDS_Global_OK", &strOut, QStringLiteral("OK"));
        QVERIFY(!strOut.isEmpty());
    }

    void FolderInPlaceOfFile()
    {
        // Creates a folder that bears the language file's name, so the path exists but cannot be
        // read as a file. init() clears it away before the next test.
        QDir().mkpath(FileOf(2));
        QTest::ignoreMessage(QtDebugMsg, "CLanguageParser::LoadStringFile() LoadFile fail");
        QVERIFY(!CLanguageParser::GetInstance()->LoadStringFile(2));
    }

    void FailedSwitchKeepsPreviousCode()
    {
        WriteFile(2, kEnglish);
        // One pointer serves the whole test, because nothing here destroys the instance.
        CLanguageParser *pParser = CLanguageParser::GetInstance();
        QVERIFY(pParser->LoadStringFile(2));

        // Chinese is missing: the switch fails, the code stays English, texts fall back to defaults.
        QTest::ignoreMessage(QtDebugMsg, "CLanguageParser::LoadStringFile() LoadFile fail");
        QVERIFY(!pParser->LoadStringFile(1));
        // Code and document now disagree: the code is still 2 while the document is empty. A
        // parser that compared only codes would skip the reload of English below and keep giving
        // defaults.
        QCOMPARE(pParser->CurrentLanguage(), 2);
        QString strOut;
        QTest::ignoreMessage(QtDebugMsg, "CLanguageParser::FindString() return false 2 doc.RootElement() Fail");
        pParser->FindString("IDS_Global_OK", &strOut, QStringLiteral("OK"));
        QCOMPARE(strOut, QStringLiteral("OK"));

        // Back to English reads its file again: the failed switch left no document to keep.
        QVERIFY(pParser->LoadStringFile(2));
        QCOMPARE(pParser->CurrentLanguage(), 2);
        pParser->FindString("IDS_Global_OK", &strOut, QStringLiteral("OK"));
        QCOMPARE(strOut, QStringLiteral("Okay"));
        // The same code again with its document in place reads nothing.
        QFile::remove(FileOf(2));
        // The file has just been deleted, so success here can only come from the document already
        // in memory.
        QVERIFY(pParser->LoadStringFile(2));
        pParser->FindString("IDS_Global_OK", &strOut, QStringLiteral("OK"));
        QCOMPARE(strOut, QStringLiteral("Okay"));
        // Put back for the last step, where code 0 reads the English file again.
        WriteFile(2, kEnglish);

        // Once Chinese exists it loads, decoded from UTF-8.
        WriteFile(1, kChinese);
        QVERIFY(pParser->LoadStringFile(1));
        QCOMPARE(pParser->CurrentLanguage(), 1);
        pParser->FindString("IDS_Global_OK", &strOut, QStringLiteral("OK"));
        QCOMPARE(strOut, QString::fromUtf8("\xE7\xA1\xAE\xE5\xAE\x9A"));

        // Code 0 after a load reads the English file again and stores 0.
        QVERIFY(pParser->LoadStringFile(0));
        // The stored code is the one asked for, 0, although the document is the same as for code
        // 2.
        QCOMPARE(pParser->CurrentLanguage(), 0);
        pParser->FindString("IDS_Global_OK", &strOut, QStringLiteral("OK"));
        QCOMPARE(strOut, QStringLiteral("Okay"));
    }

    // Where the files are looked for: the build tree and a copied program folder keep them beside
    // the executable; an installed program under its prefix's share folder or the XDG data folders.
    void FolderChoice_data()
    {
        QTest::addColumn<QStringList>("lstFolders");
        QTest::addColumn<QString>("strExpected");
        const QString strBeside = QStringLiteral("prefix/bin/languages");
        // The macro is a string literal joined to its neighbours, a path that leads from the bin
        // folder to the data folder. cleanPath resolves any ".." in it: "prefix/bin/../share"
        // would become "prefix/share".
        const QString strPrefix = QDir::cleanPath(QStringLiteral("prefix/bin/" LUMIVUE_DATA_FROM_BIN "/languages"));
        const QString strData = QStringLiteral("data/lumivue/languages");
        // The rows drop one folder at a time from the front, so each shows which place comes next
        // in the search: beside the executable, then the prefix, then the XDG data folders.
        QTest::newRow("beside the executable first") << QStringList{strBeside, strPrefix, strData} << strBeside;
        QTest::newRow("installed under the program's prefix") << QStringList{strPrefix, strData} << strPrefix;
        QTest::newRow("installed in an XDG data folder") << QStringList{strData} << strData;
        QTest::newRow("nowhere: beside, where the missing file is reported") << QStringList{} << strBeside;
    }
    void FolderChoice()
    {
        QFETCH(QStringList, lstFolders);
        QFETCH(QString, strExpected);
        // Everything is created below this folder, which is deleted with its content when the
        // function returns.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("prefix/bin"))));
        for (const QString &strFolder : lstFolders)
            QVERIFY(QDir().mkpath(root.filePath(strFolder)));
        // Points at a folder that is never created, so language files in the user's own data
        // folder cannot affect the result.
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("nowhere")).toLocal8Bit());
        // Makes root/data the one system data folder, where the third candidate,
        // data/lumivue/languages, is found.
        qputenv("XDG_DATA_DIRS", root.filePath(QStringLiteral("data")).toLocal8Bit());
        QCOMPARE(CLanguageParser::LanguageFolderFor(root.filePath(QStringLiteral("prefix/bin"))),
                 QDir::toNativeSeparators(root.filePath(strExpected)));
        // The variables belong to the whole process, so they are removed before later tests run;
        // earlier values are not put back.
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
    }

    void DestroyGivesFreshInstance()
    {
        WriteFile(2, kEnglish);
        QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(2));
        QVERIFY(CLanguageParser::DestroyInstance());
        // GetInstance() builds a new parser here, with the initial code 0 instead of the 2 loaded
        // before.
        QCOMPARE(CLanguageParser::GetInstance()->CurrentLanguage(), 0);
        QString strOut;
        // The English file is still on disk, so getting "OK" and not "Okay" shows that a new
        // instance loads nothing by itself.
        QVERIFY(!CLanguageParser::GetString("IDS_Global_OK", &strOut, QStringLiteral("OK")));
        QCOMPARE(strOut, QStringLiteral("OK"));
    }
};

// A QCoreApplication is enough, since the parser needs no widgets; the test therefore runs without
// a display.
QTEST_GUILESS_MAIN(tst_LanguageParser)
#include "tst_languageparser.moc"
