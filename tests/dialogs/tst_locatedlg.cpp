// The locate dialog: texts of both modes with the range, typing through the validator, the
// positions it hands on (the dialog staying open), and the refusals of empty and out-of-range
// input.
#include "PlayerDlgTestUtil.h"

#include "dialogs/CLocateDlg.h"
#include "ui/StyledControls.h"

#include <QSignalSpy>

using namespace dlgtest;

// The dialog hands positions on through Sig_PlayLocate and stays open, so the tests judge it by
// the recorded signals and the message shown, not by its result.
class tst_CLocateDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { UseDefaultTexts(); }

    void Texts_data()
    {
        QTest::addColumn<int>("nMode");
        QTest::addColumn<int>("nMax");
        QTest::addColumn<QString>("strTitle");
        QTest::addColumn<QString>("strPrompt");
        QTest::addColumn<QString>("strRange");
        // The second number is a count, and positions start at 0, so the range ends one below it:
        // 3600 seconds give 0~3599, 250 frames give 0~249.
        QTest::newRow("time") << 0 << 3600 << "Locate Time" << "Please set input time:" << "(Unit:Second 0~3599)";
        QTest::newRow("frame") << 1 << 250 << "Locate Frame" << "Please enter a frame number:"
                               << "(Unit:Frame index 0~249)";
        // A length of 0 would make the upper end -1. It is held at 0, and so is the -1 of the row
        // below, which would otherwise give -2.
        QTest::newRow("shorter than a second") << 0 << 0 << "Locate Time" << "Please set input time:"
                                               << "(Unit:Second 0~0)";
        QTest::newRow("a failed count") << 1 << -1 << "Locate Frame" << "Please enter a frame number:"
                                        << "(Unit:Frame index 0~0)";
    }
    void Texts()
    {
        QFETCH(int, nMode);
        QFETCH(int, nMax);
        QFETCH(QString, strTitle);
        QFETCH(QString, strPrompt);
        QFETCH(QString, strRange);
        CLocateDlg dlg;
        QVERIFY(dlg.Init());
        dlg.resize(400, 130);
        // Succeeds for all the rows, the failed count of -1 included.
        QVERIFY(dlg.SetLocateInfo(nMode, nMax));
        dlg.show();
        QCOMPARE(TitleText(&dlg), strTitle);
        QCOMPARE(dlg.m_pLabelPrompt->text(), strPrompt);
        QCOMPARE(dlg.m_pLabelRange->text(), strRange);
        QVERIFY(dlg.m_pBtnLocate->isVisible());
        QCOMPARE(dlg.m_pBtnLocate->size(), QSize(60, 24));
        // The usual row of modal buttons and its line are hidden; the dialog's own Locate button
        // takes their place.
        QVERIFY(!dlg.m_pModalBtnsContainer->isVisible());
        QVERIFY(!dlg.m_pLabelSpaceLine_2->isVisible());
        QVERIFY(!FrameButton(&dlg, "m_pBtnMinimize")->isVisible());
        QVERIFY(!FrameButton(&dlg, "m_pBtnMaximize")->isVisible());
        QCOMPARE(dlg.m_pEditInput->contextMenuPolicy(), Qt::NoContextMenu);
    }

    void Locate_data()
    {
        QTest::addColumn<int>("nMode");
        QTest::addColumn<int>("nMax");
        QTest::addColumn<QString>("strTyped");
        QTest::addColumn<QString>("strField");     // what the validator let into the field
        QTest::addColumn<int>("nPos");             // -1: nothing handed on
        QTest::addColumn<QString>("strMessage");
        QTest::addColumn<bool>("bReturn");   // Return in the field instead of a click on the button
        QTest::newRow("time inside") << 0 << 3600 << "1234" << "1234" << 1234 << "" << false;
        QTest::newRow("time start") << 0 << 3600 << "0" << "0" << 0 << "" << false;
        QTest::newRow("time last second") << 0 << 3600 << "3599" << "3599" << 3599 << "" << false;
        // The first value outside the range. It has as many digits as 3599, so it can be typed and
        // is refused only when the button is pressed.
        QTest::newRow("time one past the end") << 0 << 3600 << "3600" << "3600" << -1
                                               << "Please set the time. (Unit:Second 0~3599)" << false;
        // The fifth digit never gets into the field. What remains is 3600, still one too many, so
        // the range message follows.
        QTest::newRow("time five digits refused while typing") << 0 << 3600 << "36000" << "3600" << -1
                                                               << "Please set the time. (Unit:Second 0~3599)" << false;
        // With both letters refused the field is empty, and the message is the one for empty
        // input, without the range.
        QTest::newRow("letters refused while typing") << 0 << 3600 << "ab" << "" << -1 << "Please set the time." << false;
        // Only the minus is dropped. The 5 after it is taken, and the jump goes to second 5.
        QTest::newRow("minus refused while typing") << 0 << 3600 << "-5" << "5" << 5 << "" << false;
        QTest::newRow("time empty") << 0 << 3600 << "" << "" << -1 << "Please set the time." << false;
        QTest::newRow("frame inside") << 1 << 250 << "249" << "249" << 249 << "" << false;
        QTest::newRow("frame past the end") << 1 << 250 << "260" << "260" << -1
                                            << "Please enter a frame number! (Unit:Frame index 0~249)" << false;
        QTest::newRow("frame empty") << 1 << 250 << "" << "" << -1 << "Please enter a frame number!" << false;
        // With a length of 0 the only position is 0: it is accepted here, and 1 is refused in the
        // next row.
        QTest::newRow("short file takes 0") << 0 << 0 << "0" << "0" << 0 << "" << false;
        QTest::newRow("short file refuses 1") << 0 << 0 << "1" << "1" << -1 << "Please set the time. (Unit:Second 0~0)" << false;
        QTest::newRow("time inside, Return") << 0 << 3600 << "1234" << "1234" << 1234 << "" << true;
        QTest::newRow("frame past the end, Return") << 1 << 250 << "260" << "260" << -1
                                                    << "Please enter a frame number! (Unit:Frame index 0~249)" << true;
    }
    void Locate()
    {
        QFETCH(int, nMode);
        QFETCH(int, nMax);
        QFETCH(QString, strTyped);
        QFETCH(QString, strField);
        QFETCH(int, nPos);
        QFETCH(QString, strMessage);
        QFETCH(bool, bReturn);
        CLocateDlg dlg;
        dlg.Init();
        dlg.SetLocateInfo(nMode, nMax);
        QSignalSpy spy(&dlg, &CLocateDlg::Sig_PlayLocate);
        bool bStayedOpen = false;
        QString strShown;
        const int nResult = ExecWith(&dlg, [&] {
            QTest::keyClicks(dlg.m_pEditInput, strTyped);
            QCOMPARE(dlg.m_pEditInput->text(), strField);
            // Made after the typing and before the press, so that the text it holds comes from the
            // press alone.
            MessageCatcher catcher(&dlg);
            if (bReturn)
                QTest::keyClick(dlg.m_pEditInput, Qt::Key_Return);
            else
                QTest::mouseClick(dlg.m_pBtnLocate, Qt::LeftButton);
            strShown = catcher.Text();
            bStayedOpen = dlg.isVisible();
            // Locating does not end the dialog, so the test has to close it. That is why the
            // result is 0 even in the rows where a position was handed on.
            QTest::mouseClick(FrameButton(&dlg, "m_pBtnExit"), Qt::LeftButton);
        });
        QCOMPARE(nResult, 0);
        QVERIFY(bStayedOpen);
        QCOMPARE(strShown, strMessage);
        // A refused input must send no signal at all, while an accepted one sends exactly one,
        // with the mode first and the position second.
        if (nPos < 0) {
            QCOMPARE(spy.count(), 0);
        } else {
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.first().at(0).toInt(), nMode);
            QCOMPARE(spy.first().at(1).toInt(), nPos);
        }
    }

    void SeveralJumpsInOneShowing()
    {
        CLocateDlg dlg;
        dlg.Init();
        dlg.SetLocateInfo(1, 1000);
        QSignalSpy spy(&dlg, &CLocateDlg::Sig_PlayLocate);
        ExecWith(&dlg, [&] {
            QTest::keyClicks(dlg.m_pEditInput, QStringLiteral("10"));
            QTest::mouseClick(dlg.m_pBtnLocate, Qt::LeftButton);
            // The second press with the same number must signal again: the dialog does not
            // suppress a repeated position, so the user can jump back to it after playing on.
            QTest::mouseClick(dlg.m_pBtnLocate, Qt::LeftButton);
            // Without clearing, the new digits would be added to the 10 already there.
            dlg.m_pEditInput->clear();
            QTest::keyClicks(dlg.m_pEditInput, QStringLiteral("999"));
            QTest::mouseClick(dlg.m_pBtnLocate, Qt::LeftButton);
            QVERIFY(dlg.isVisible());
            QTest::keyClick(&dlg, Qt::Key_Escape);
        });
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(0), (QList<QVariant>{1, 10}));
        QCOMPARE(spy.at(1), (QList<QVariant>{1, 10}));
        QCOMPARE(spy.at(2), (QList<QVariant>{1, 999}));
    }

    void ModeChangeReplacesTheRange()
    {
        CLocateDlg dlg;
        dlg.Init();
        // The first range is far wider than the second. 99 would be a good frame number there but
        // lies past 59 seconds, so accepting it would mean the old range was still in force.
        dlg.SetLocateInfo(1, 100000);
        dlg.SetLocateInfo(0, 60);
        QSignalSpy spy(&dlg, &CLocateDlg::Sig_PlayLocate);
        // setText() is not filtered by a validator, so the number is sure to be in the field and
        // the check made on locating is what gets tested.
        dlg.m_pEditInput->setText(QStringLiteral("99"));
        MessageCatcher catcher(&dlg);
        dlg.show();
        QVERIFY(!dlg.On_Locate());
        QCOMPARE(catcher.Text(), QStringLiteral("Please set the time. (Unit:Second 0~59)"));
        QCOMPARE(spy.count(), 0);
        dlg.m_pEditInput->setText(QStringLiteral("59"));
        // The same dialog goes on working after a refusal: the last second, 59, is taken, and the
        // signal carries the new mode 0 and not the earlier 1.
        QVERIFY(dlg.On_Locate());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first(), (QList<QVariant>{0, 59}));
    }
};

QTEST_MAIN(tst_CLocateDlg)
#include "tst_locatedlg.moc"
