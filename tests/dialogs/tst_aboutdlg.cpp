// The About box: the build date in eight digits, the playback library's version from the engine,
// the maker's line, the icon and the frame parts it keeps.
#include "PlayerDlgTestUtil.h"

#include "dialogs/AboutDlg.h"
#include "engine/playback/include/Kestra.h"

#include <QDate>
#include <QRegularExpression>

using namespace dlgtest;

// Two static formatters are tested on plain input first, then the built dialog whose lines show
// such texts, then the ways it ends and the language it takes. Qt Test runs the slots in order and
// repeats a test for each row of its _data partner. The language parser is one shared instance, so
// a test that depends on its state resets it before making the dialog. Init runs before any label
// or button is looked up.
class tst_AboutDlg : public QObject
{
    Q_OBJECT

private slots:
    void FormatBuildDate_data()
    {
        QTest::addColumn<QString>("strDate");
        QTest::addColumn<QString>("strExpected");
        QTest::newRow("two-digit day") << "Jun 23 2014" << "20140623";
        // The compiler's date pads a one-digit day with a space, so the double gap must not count
        // as an extra part, and the day gets its zero back: 3 becomes 03.
        QTest::newRow("one-digit day after two spaces") << "Jun  3 2014" << "20140603";
        QTest::newRow("January") << "Jan 31 2025" << "20250131";
        QTest::newRow("December") << "Dec 10 1999" << "19991210";
        // Only the month is translated; the parts are still reordered to year, month, day, giving
        // 2020 + Foo + 12.
        QTest::newRow("unknown month passes through") << "Foo 12 2020" << "2020Foo12";
        // Anything but three parts gives an empty string rather than a partial date.
        QTest::newRow("two parts") << "Jun 2014" << "";
        QTest::newRow("five parts") << "Jun 1 2 3 4" << "";
        QTest::newRow("empty") << "" << "";
    }
    void FormatBuildDate()
    {
        QFETCH(QString, strDate);
        QFETCH(QString, strExpected);
        QCOMPARE(AboutDlg::FormatBuildDate(strDate), strExpected);
    }

    void LibraryVersionText_data()
    {
        QTest::addColumn<uint>("nVersion");
        QTest::addColumn<QString>("strExpected");
        QTest::newRow("7.1.2.3") << 0x07010203u << "Vistrel.dll, V7.1.2.3";
        // The top byte 0xFF must print as 255; a signed shift would carry the sign down and print
        // a negative number.
        QTest::newRow("bytes above 127 stay positive") << 0xFF80FE01u << "Vistrel.dll, V255.128.254.1";
        QTest::newRow("zero") << 0u << "Vistrel.dll, V0.0.0.0";
    }
    void LibraryVersionText()
    {
        QFETCH(uint, nVersion);
        QFETCH(QString, strExpected);
        QCOMPARE(AboutDlg::LibraryVersionText(nVersion), strExpected);
    }

    void Built()
    {
        UseDefaultTexts();
        AboutDlg dlg;
        QVERIFY(dlg.Init());
        dlg.resize(350, 200);
        dlg.show();

        QCOMPARE(TitleText(&dlg), QStringLiteral("About"));
        // The program line carries a real calendar date of this build.
        const QString strProgram = dlg.m_pLabelPlayerVision->text();
        // The anchors and the eight digits reject an untranslated month, and the date parse below
        // rejects digits that form no calendar day, such as month 13.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^Lumivue, V7\\.0\\.0 Build(\\d{8})$")).match(strProgram);
        QVERIFY2(match.hasMatch(), qPrintable(strProgram));
        QVERIFY(QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd")).isValid());

        // The expected text is taken from the engine's own number, high byte first, so a new
        // library version needs no change here.
        const unsigned int nVersion = Kestra_GetSdkVersion();
        QVERIFY(nVersion != 0);
        QCOMPARE(dlg.m_pLabelVistrelVision->text(),
                 QString::asprintf("Vistrel.dll, V%u.%u.%u.%u", nVersion >> 24, (nVersion >> 16) & 0xFF,
                                   (nVersion >> 8) & 0xFF, nVersion & 0xFF));
        QCOMPARE(dlg.m_pLabelCompanyVision->text(),
                 QStringLiteral("Copyright (C) The Lumivue developers. All rights reserved."));
        QVERIFY(dlg.m_pLabelCompanyVision->wordWrap());

        const QPixmap pix = dlg.m_pLabelPlayerIcon->pixmap();
        QVERIFY(!pix.isNull());
        QCOMPARE(pix.size(), QSize(64, 64));
        QCOMPARE(dlg.m_pLabelPlayerIcon->size(), QSize(64, 64));

        QVERIFY(FrameButton(&dlg, "m_pBtnOK")->isVisible());
        // A child counts as visible only once its window is shown, so without the show() above
        // these checks would pass for any button.
        for (const char *szHidden : {"m_pBtnMinimize", "m_pBtnMaximize", "m_pBtnCancel", "m_pBtnApply"})
            QVERIFY2(!FrameButton(&dlg, szHidden)->isVisible(), szHidden);
        QVERIFY(FrameButton(&dlg, "m_pBtnExit")->isVisible());
    }

    void Ends_data()
    {
        QTest::addColumn<QByteArray>("baButton");
        QTest::addColumn<int>("nResult");
        QTest::newRow("OK") << QByteArray("m_pBtnOK") << 1;
        QTest::newRow("close button") << QByteArray("m_pBtnExit") << 0;
    }
    void Ends()
    {
        QFETCH(QByteArray, baButton);
        QFETCH(int, nResult);
        AboutDlg dlg;
        dlg.Init();
        // The click has to come from inside exec's loop: exec blocks until the dialog ends, and a
        // click made before it would not end that run.
        const int nGot = ExecWith(&dlg, [&] { QTest::mouseClick(FrameButton(&dlg, baButton.constData()), Qt::LeftButton); });
        QCOMPARE(nGot, nResult);
    }

    void FollowsLanguage()
    {
        QVERIFY(InstallLanguageFiles());
        UseDefaultTexts();
        QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(1));
        AboutDlg dlg;
        dlg.Init();
        QString strTitle, strCompany;
        QVERIFY(CLanguageParser::GetInstance()->FindString("IDS_Global_About", &strTitle, QString()));
        QVERIFY(CLanguageParser::GetInstance()->FindString("IDS_MainWnd_CompanyInfo", &strCompany, QString()));
        QCOMPARE(TitleText(&dlg), strTitle);
        QCOMPARE(dlg.m_pLabelCompanyVision->text(), strCompany);
        // Both sides above come from the parser, so they would also agree if English had stayed in
        // use; this proves that the language really changed.
        QVERIFY(strTitle != QStringLiteral("About"));
        UseDefaultTexts();
    }
};

QTEST_MAIN(tst_AboutDlg)
#include "tst_aboutdlg.moc"
