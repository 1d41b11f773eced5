// The decryption-key dialog: rows in path order at their places, entry one by one and for all,
// the refusals of empty and too-long keys, the map handed back, and what is left of the keys after
// the dialog ends.
#include "PlayerDlgTestUtil.h"

#include "dialogs/CGetDecryptKeyDlg.h"
#include "ui/StyledControls.h"
#include "ui/UiFont.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>

using namespace dlgtest;

using KeyMap = QMap<QString, QString>;

namespace {

// QMap keeps its entries sorted by key, so the order of the list passed in is lost and rows built
// from the map come in path order. The empty value stands for a file with no key yet.
KeyMap Files(const QStringList &lstPaths)
{
    KeyMap map;
    for (const QString &strPath : lstPaths)
        map.insert(strPath, QString());
    return map;
}

} // namespace

// Each test builds its own dialog on the stack, so nothing typed in one test can reach the next.
// The tests read the dialog's rows and widgets directly, and go through real clicks and key
// presses where the user's path matters.
class tst_CGetDecryptKeyDlg : public QObject
{
    Q_OBJECT

    static void Build(CGetDecryptKeyDlg &dlg, const KeyMap &map)
    {
        dlg.Init();
        dlg.SetFileList(map);
        const int n = int(map.size());
        // Each row takes 30 px on top of a fixed 185: one row gives 215, three give 275, six give
        // 365. Seven would need 395 but get 375, so from there on the rows have to scroll.
        dlg.resize(400, n > 6 ? 375 : 30 * n + 185);
    }
    // Fills the rows from the top, one key per row; the list must not be longer than the rows,
    // since it is used to index them. Each field is cleared first, so it ends up holding just the
    // given key, and an empty string leaves it empty.
    static void TypeKeys(CGetDecryptKeyDlg &dlg, const QStringList &lstKeys)
    {
        for (int i = 0; i < lstKeys.size(); ++i) {
            QLineEdit *pField = dlg.m_lstRows[i].pEditKey;
            pField->clear();
            // Text beyond ASCII arrives committed at once, as from an input method.
            bool bAscii = true;
            for (QChar ch : lstKeys[i])
                bAscii = bAscii && ch.unicode() < 0x80;
            // keyClicks sends one key event per character, so ASCII keys pass through the field's
            // own key handling. insert() puts the whole text in at the cursor in one step.
            if (bAscii)
                QTest::keyClicks(pField, lstKeys[i]);
            else
                pField->insert(lstKeys[i]);
        }
    }
    // Reads text(), not displayText(): in password mode the latter gives only mask characters, and
    // a leftover key could not be told from another of the same length.
    static QStringList FieldTexts(const CGetDecryptKeyDlg &dlg)
    {
        QStringList lst;
        for (const DECRYPT_KEY_ROW &row : dlg.m_lstRows)
            lst << row.pEditKey->text();
        return lst;
    }

private slots:
    // The fonts as the program has them (the skin's font name resolved to an installed face).
    void initTestCase()
    {
        // Has to come before the first dialog is built: the checks of the hint's height and of the
        // shortened file name measure text, and the result depends on the face in use.
        InstallUiFontSubstitutions();
        UseDefaultTexts();
    }

    void Rows_data()
    {
        QTest::addColumn<QStringList>("lstOpened");
        QTest::addColumn<QStringList>("lstNames");   // in row order
        QTest::newRow("one file") << QStringList{"/rec/cam1/a.mp4"} << QStringList{"a.mp4"};
        // By full path the order is /rec/a, /rec/m, /rec/z, which gives zzz, b, 001. Sorting by
        // the bare file name would put 001.mp4 first, so this row tells the two orders apart.
        QTest::newRow("three files sorted by full path")
            << QStringList{"/rec/z/001.mp4", "/rec/a/zzz.mp4", "/rec/m/b.mp4"} << QStringList{"zzz.mp4", "b.mp4", "001.mp4"};
        // Seven is the first count past the limit of six, where the height stops growing and the
        // scroll bar gets a range. The paths come in reverse to show that the order of opening
        // does not matter.
        QTest::newRow("seven files") << QStringList{"/r/7", "/r/6", "/r/5", "/r/4", "/r/3", "/r/2", "/r/1"}
                                     << QStringList{"1", "2", "3", "4", "5", "6", "7"};
    }
    void Rows()
    {
        QFETCH(QStringList, lstOpened);
        QFETCH(QStringList, lstNames);
        CGetDecryptKeyDlg dlg;
        // The held key goes to the first entry in path order, which is the top row. Its field must
        // still be empty in the loop below.
        KeyMap map = Files(lstOpened);
        // Keys the owner already holds are never shown.
        map.first() = QStringLiteral("held-key");
        Build(dlg, map);
        // isVisible() is true only when the parents are shown as well, so the visibility checks
        // that follow need the dialog on screen.
        dlg.show();

        QCOMPARE(TitleText(&dlg), QStringLiteral("Set Secret"));
        QVERIFY(FrameButton(&dlg, "m_pBtnMinimize")->isVisible());
        QVERIFY(FrameButton(&dlg, "m_pBtnMaximize")->isVisible());
        QVERIFY(FrameButton(&dlg, "m_pBtnOK")->isVisible());
        QVERIFY(FrameButton(&dlg, "m_pBtnCancel")->isVisible());
        QVERIFY(!FrameButton(&dlg, "m_pBtnApply")->isVisible());
        QCOMPARE(dlg.m_pLabelWarning->text(),
                 QStringLiteral("Please enter the correct key of the file. If the file failed to play, contact the "
                                "provider of the video to get the correct key and try again."));

        const int n = int(lstNames.size());
        QCOMPARE(dlg.m_lstRows.size(), n);
        // The 40 px beyond the rows are the 25 above the first one and 15 more below. Three rows
        // give a height of 130, seven give 250.
        QCOMPARE(dlg.m_pItemsContainer->size(), QSize(370, 30 * n + 40));
        QCOMPARE(dlg.height(), n > 6 ? 375 : 30 * n + 185);
        for (int i = 0; i < n; ++i) {
            const DECRYPT_KEY_ROW &row = dlg.m_lstRows[i];
            // Rows start at 25 and follow every 30 px: 25, 55, 85. With a height of 22 that leaves
            // 8 px between neighbours.
            const int nY = 25 + 30 * i;
            QCOMPARE(row.pLabelName->text(), lstNames[i]);
            QCOMPARE(row.pLabelName->geometry(), QRect(20, nY, 140, 22));
            QCOMPARE(row.pEditKey->echoMode(), QLineEdit::Password);
            QCOMPARE(row.pEditKey->text(), QString());
            QCOMPARE(row.pEditKey->contextMenuPolicy(), Qt::NoContextMenu);
            QCOMPARE(row.pBtnApplyAll->isVisible(), n > 1);
            // With several files the field ends at 165 + 130 = 295, 10 px before the button at
            // 305. A single file has no visible button, and the field widens to end at 365, still
            // inside the 370 px container.
            QCOMPARE(row.pEditKey->geometry(), QRect(165, nY, n > 1 ? 130 : 200, 22));
            QCOMPARE(row.pBtnApplyAll->pos(), QPoint(305, nY));
        }
        // focusWidget() names the child that holds the focus within the dialog even when the
        // window is not active, so the check does not depend on the window manager activating it.
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget *>(dlg.m_lstRows.first().pEditKey));
        // Every line of the hint shows, the last one whole.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, testwait::Ms(5000)));
        QLabel *pHint = dlg.m_pLabelWarning;
        // heightForWidth gives the height the wrapped text needs at the width it really has. If
        // that exceeds the contents height, the last line is cut off.
        QVERIFY2(pHint->heightForWidth(pHint->contentsRect().width()) <= pHint->contentsRect().height(),
                 qPrintable(QStringLiteral("the hint needs %1 px, it has %2")
                                .arg(pHint->heightForWidth(pHint->contentsRect().width()))
                                .arg(pHint->contentsRect().height())));
        // QRect::bottom() is top + height - 1, the last pixel row still covered, so "less than the
        // container's height" means the label ends inside it.
        QVERIFY(pHint->geometry().bottom() < dlg.m_pWarningContainer->height());
        // Seven rows do not fit: they scroll; fewer do not.
        QCOMPARE(dlg.m_pScrollArea->verticalScrollBar()->maximum() > 0, n > 6);
    }

    void FileNameIsPlainText()
    {
        CGetDecryptKeyDlg dlg;
        Build(dlg, Files({QStringLiteral("/rec/<b>bold<i> &amp;.mp4")}));
        const DECRYPT_KEY_ROW &row = dlg.m_lstRows.first();
        QCOMPARE(row.pLabelName->textFormat(), Qt::PlainText);
        // As written, shortened in the middle where it does not fit its 140 px.
        const QString strName = QStringLiteral("<b>bold<i> &amp;.mp4");
        // The expected text is worked out with the label's own metrics, so the test holds for
        // whatever face is installed. Eliding in the middle keeps the start of the name, which is
        // why the next check can look for the leading tag.
        QCOMPARE(row.pLabelName->text(), row.pLabelName->fontMetrics().elidedText(strName, Qt::ElideMiddle, 140));
        QVERIFY(row.pLabelName->text().startsWith(QStringLiteral("<b>")));
        QVERIFY(row.pLabelName->fontMetrics().horizontalAdvance(row.pLabelName->text()) <= 140);
        // A tool tip that looks like rich text is rendered as such, so the name has to be escaped
        // there. The "&amp;" in the name is itself text, hence the doubled "&amp;amp;".
        QVERIFY(row.pLabelName->toolTip().contains(QStringLiteral("&lt;b&gt;bold&lt;i&gt; &amp;amp;.mp4")));
    }

    void Accepted_data()
    {
        QTest::addColumn<QStringList>("lstKeys");          // typed, row by row
        QTest::addColumn<int>("nApplyAllRow");            // -1: no "Apply to all"; -2: none, and Return instead of OK
        QTest::addColumn<QStringList>("lstHandedBack");
        QTest::newRow("one by one") << QStringList{"k1", "second", "3"} << -1 << QStringList{"k1", "second", "3"};
        // Return in a key field presses OK, as in every dialog.
        QTest::newRow("one by one, Return") << QStringList{"k1", "second", "3"} << -2 << QStringList{"k1", "second", "3"};
        QTest::newRow("sixteen characters") << QStringList{"0123456789abcdef", "x", "y"} << -1
                                            << QStringList{"0123456789abcdef", "x", "y"};
        // The button copies the text of its own row, here index 1, into all the rows, including
        // the empty ones above and below it.
        QTest::newRow("for all from the middle row") << QStringList{"", "shared", ""} << 1
                                                     << QStringList{"shared", "shared", "shared"};
        QTest::newRow("for all overwrites typed keys") << QStringList{"own", "", "last"} << 2
                                                       << QStringList{"last", "last", "last"};
        QTest::newRow("Chinese key") << QStringList{QString::fromUtf8("\xE5\xAF\x86\xE9\x92\xA5"), "b", "c"} << -1
                                     << QStringList{QString::fromUtf8("\xE5\xAF\x86\xE9\x92\xA5"), "b", "c"};
        // Eight characters at two bytes each fill the 16 bytes exactly. In UTF-8 they would take
        // 24 and be refused, so this row also pins down which encoding is counted.
        QTest::newRow("eight Chinese characters: 16 bytes")
            << QStringList{QString::fromUtf8("密钥密钥密钥密钥"), "b", "c"} << -1
            << QStringList{QString::fromUtf8("密钥密钥密钥密钥"), "b", "c"};
    }
    void Accepted()
    {
        QFETCH(QStringList, lstKeys);
        QFETCH(int, nApplyAllRow);
        QFETCH(QStringList, lstHandedBack);
        const QStringList lstPaths{"/rec/1.mp4", "/rec/2.mp4", "/rec/3.mp4"};
        CGetDecryptKeyDlg dlg;
        Build(dlg, Files(lstPaths));
        const int nResult = ExecWith(&dlg, [&] {
            TypeKeys(dlg, lstKeys);
            // Pressed after typing, because the button hands round what its row holds at that
            // moment. Both -1 and -2 skip it.
            if (nApplyAllRow >= 0)
                QTest::mouseClick(dlg.m_lstRows[nApplyAllRow].pBtnApplyAll, Qt::LeftButton);
            if (nApplyAllRow == -2)
                QTest::keyClick(dlg.m_lstRows.last().pEditKey, Qt::Key_Return);
            else
                QTest::mouseClick(FrameButton(&dlg, "m_pBtnOK"), Qt::LeftButton);
        });
        QCOMPARE(nResult, 1);
        // The map handed in already has an entry, to show that GetKeyList replaces the contents
        // and does not merge: a leftover "stale" would make four entries instead of three.
        KeyMap mapOut{{QStringLiteral("stale"), QStringLiteral("x")}};
        dlg.GetKeyList(mapOut);
        // The keys go back under the full paths, not under the file names the rows show.
        KeyMap mapExpected;
        for (int i = 0; i < lstPaths.size(); ++i)
            mapExpected.insert(lstPaths[i], lstHandedBack[i]);
        QCOMPARE(mapOut, mapExpected);
        // The fields keep nothing once the dialog has ended.
        QCOMPARE(FieldTexts(dlg), (QStringList{"", "", ""}));
    }

    void Refused_data()
    {
        QTest::addColumn<QStringList>("lstKeys");
        QTest::addColumn<QString>("strMessage");
        QTest::newRow("one empty") << QStringList{"a", "", "c"} << "The key cannot be empty!";
        QTest::newRow("all empty") << QStringList{"", "", ""} << "The key cannot be empty!";
        QTest::newRow("seventeen characters") << QStringList{"a", "b", "0123456789abcdefg"}
                                              << "The key length exceeds the limit!";
        // The limit is the key block's 16 bytes, counted in its encoding: a Chinese character takes two.
        QTest::newRow("nine Chinese characters") << QStringList{"a", QString::fromUtf8("密钥密钥密钥密钥密"), "c"}
                                                 << "The key length exceeds the limit!";
        // Rows 1 and 2 are both bad, for different reasons. The message belongs to row 1, so the
        // rows are checked from the top and the first failure ends the check.
        QTest::newRow("first bad row decides") << QStringList{"a", "0123456789abcdefghij", ""}
                                               << "The key length exceeds the limit!";
        // The counterpart of the row above: here the empty key comes first and wins. Together the
        // two rule out one kind of failure being looked for in all rows before the other.
        QTest::newRow("empty before too long") << QStringList{"", "0123456789abcdefghij", "c"}
                                               << "The key cannot be empty!";
    }
    void Refused()
    {
        QFETCH(QStringList, lstKeys);
        QFETCH(QString, strMessage);
        CGetDecryptKeyDlg dlg;
        Build(dlg, Files({QStringLiteral("/a.mp4"), QStringLiteral("/b.mp4"), QStringLiteral("/c.mp4")}));
        QString strShown;
        QStringList lstAfter;
        bool bStayedOpen = false;
        const int nResult = ExecWith(&dlg, [&] {
            TypeKeys(dlg, lstKeys);
            // The catcher must be in place before the click, because the message appears while the
            // click is being handled.
            MessageCatcher catcher(&dlg);
            QTest::mouseClick(FrameButton(&dlg, "m_pBtnOK"), Qt::LeftButton);
            strShown = catcher.Text();
            bStayedOpen = dlg.isVisible();
            // Read before Cancel, since ending the dialog empties the fields. Afterwards there
            // would be nothing left to compare with the typed keys.
            lstAfter = FieldTexts(dlg);
            QTest::mouseClick(FrameButton(&dlg, "m_pBtnCancel"), Qt::LeftButton);
        });
        QCOMPARE(strShown, strMessage);
        QVERIFY(bStayedOpen);
        QCOMPARE(lstAfter, lstKeys);   // the typed texts stay for correcting
        QCOMPARE(nResult, 0);
    }

    // An empty source row is copied like any other, so it wipes what the other rows hold. No
    // message is shown for it here; emptiness is refused only on OK.
    void ApplyToAllFromAnEmptyRow()
    {
        CGetDecryptKeyDlg dlg;
        Build(dlg, Files({QStringLiteral("/a"), QStringLiteral("/b")}));
        TypeKeys(dlg, {QString(), QStringLiteral("typed")});
        QVERIFY(dlg.On_BtnApplyAllPressed(dlg.m_lstRows[0].pBtnApplyAll));
        QCOMPARE(FieldTexts(dlg), (QStringList{"", ""}));
    }

    void NotAccepted_data()
    {
        // Either the name of the frame button to click or the word "Escape" for the key.
        QTest::addColumn<QByteArray>("baWay");
        QTest::newRow("Cancel") << QByteArray("m_pBtnCancel");
        QTest::newRow("close button") << QByteArray("m_pBtnExit");
        QTest::newRow("Escape") << QByteArray("Escape");
    }
    void NotAccepted()
    {
        QFETCH(QByteArray, baWay);
        // One entry comes with a key of its own. After a cancelled dialog the map must come back
        // as it went in: "old" stays, and neither typed secret appears.
        const KeyMap mapIn{{QStringLiteral("/rec/a.mp4"), QString()}, {QStringLiteral("/rec/b.mp4"), QStringLiteral("old")}};
        CGetDecryptKeyDlg dlg;
        Build(dlg, mapIn);
        const int nResult = ExecWith(&dlg, [&] {
            TypeKeys(dlg, {QStringLiteral("secret1"), QStringLiteral("secret2")});
            if (baWay == "Escape")
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                QTest::mouseClick(FrameButton(&dlg, baWay.constData()), Qt::LeftButton);
        });
        QCOMPARE(nResult, 0);
        QCOMPARE(FieldTexts(dlg), (QStringList{"", ""}));
        KeyMap mapOut;
        dlg.GetKeyList(mapOut);
        QCOMPARE(mapOut, mapIn);
    }

    void KeysCannotBeCopiedOut()
    {
        CGetDecryptKeyDlg dlg;
        Build(dlg, Files({QStringLiteral("/a.mp4")}));
        dlg.show();
        QLineEdit *pField = dlg.m_lstRows.first().pEditKey;
        // A known text goes in first, so that "unchanged" can be checked.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClicks(pField, QStringLiteral("topsecret"));
        // Without a selection there would be nothing to copy and the test would pass for the wrong
        // reason. The shortcut and copy() are both tried; QLineEdit copies only in the normal echo
        // mode.
        pField->selectAll();
        QTest::keyClick(pField, Qt::Key_C, Qt::ControlModifier);
        pField->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QVERIFY(!pField->displayText().contains(QStringLiteral("topsecret")));
    }

    void SecondFileListReplacesTheRows()
    {
        CGetDecryptKeyDlg dlg;
        Build(dlg, Files({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}));
        dlg.SetFileList(Files({QStringLiteral("/d")}));
        QCOMPARE(dlg.m_lstRows.size(), 1);
        // Counts the fields that still exist in the container, not those in the list, so old rows
        // that were dropped from the list but left alive would show up here.
        QCOMPARE(dlg.m_pItemsContainer->findChildren<QLineEditEx *>().size(), 1);
        QCOMPARE(dlg.m_lstRows.first().pLabelName->text(), QStringLiteral("d"));
        TypeKeys(dlg, {QStringLiteral("k")});
        QTest::mouseClick(FrameButton(&dlg, "m_pBtnOK"), Qt::LeftButton);
        KeyMap mapOut;
        dlg.GetKeyList(mapOut);
        QCOMPARE(mapOut, (KeyMap{{QStringLiteral("/d"), QStringLiteral("k")}}));
    }
};

// The test class is declared in a .cpp, so the moc output has to be included below for its
// Q_OBJECT code to be built.
QTEST_MAIN(tst_CGetDecryptKeyDlg)
#include "tst_getdecryptkeydlg.moc"
