// The playlist import dialog and the check-box header: rows and their order, the header's mark
// against the rows' boxes, clicks inside and outside section 0, OK and the close button.
#include "tools/CheckedHeader.h"
#include "tools/QImportFilelist.h"
#include "tests/tools/ToolsTestUtil.h"

#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

namespace {

// The lookup gives no object name, so it relies on the dialog holding one table. The helpers below
// build on it and dereference the result unchecked.
QTableWidget *ImportTable(QImportFilelist &dlg)
{
    return dlg.findChild<QTableWidget *>();
}

// The cast gives null when the table still has a plain QHeaderView, and the tests use the pointer
// directly.
CheckedHeader *Header(QImportFilelist &dlg)
{
    return qobject_cast<CheckedHeader *>(ImportTable(dlg)->horizontalHeader());
}

// The box is reached through the record stored under Qt::UserRole in the column 1 item, not
// through a cell widget. The row must exist, because item() returns null outside the table.
QAbstractButton *Box(QImportFilelist &dlg, int nRow)
{
    return ImportTable(dlg)->item(nRow, 1)->data(Qt::UserRole).value<FILELIST_INFO>().pCheckBox;
}

void ClickSection(QHeaderView *pHeader, int nLogical)
{
    // Section positions are viewport coordinates and the viewport receives the mouse events, so
    // the click goes there and not to the header itself. A section starting at 100 and 80 wide is
    // clicked at x = 140.
    const int nX = pHeader->sectionViewportPosition(nLogical) + pHeader->sectionSize(nLogical) / 2;
    QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(nX, pHeader->height() / 2));
}

} // namespace

class tst_ImportFilelist : public QObject
{
    Q_OBJECT

private slots:
    void RowsInListOrder()
    {
        QImportFilelist dlg;
        QVERIFY(dlg.Init());
        // The names are deliberately out of alphabetical order, so sorted rows would fail the
        // comparison; one path also holds a space.
        const QStringList lst{"/rec/b.mp4", "/rec/a.mp4", "/other/x y.mp4"};
        dlg.SetFileList(lst);
        QCOMPARE(ImportTable(dlg)->rowCount(), 3);
        QVERIFY(Header(dlg)->IsChecked());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(Box(dlg, i)->isChecked());
            QCOMPARE(ImportTable(dlg)->item(i, 1)->text(), QDir::toNativeSeparators(lst.at(i)));
        }
        // The list starts with an entry to show that the checked files are appended and the
        // caller's contents stay in front.
        QStringList lstOut{"kept"};
        dlg.GetCheckedFileList(lstOut);
        QCOMPARE(lstOut, QStringList{"kept"} + lst);
        QCOMPARE(dlg.size(), QSize(400, 500));
    }

    void EmptyListLeavesTheMarkOff()
    {
        QImportFilelist dlg;
        QVERIFY(dlg.Init());
        dlg.SetFileList({});
        QCOMPARE(ImportTable(dlg)->rowCount(), 0);
        // With no rows, "every box is checked" would hold trivially, yet the mark has to stay off.
        QVERIFY(!Header(dlg)->IsChecked());
    }

    // The header sets every box; every box change puts the mark back without a signal.
    void HeaderAndBoxesAgree()
    {
        QImportFilelist dlg;
        QVERIFY(dlg.Init());
        dlg.resize(400, 500);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, testwait::Ms(5000)));
        dlg.SetFileList({"/r/1.mp4", "/r/2.mp4", "/r/3.mp4"});
        CheckedHeader *pHeader = Header(dlg);
        QSignalSpy spy(pHeader, &CheckedHeader::toggled);

        // One cleared box out of three is enough to take the mark off.
        Box(dlg, 1)->setChecked(false);
        QVERIFY(!pHeader->IsChecked());
        QCOMPARE(spy.count(), 0);

        // The mark is off here, so this click switches it on: row 1 becomes checked, while rows 0
        // and 2 already were.
        ClickSection(pHeader, 0);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).toBool(), true);
        for (int i = 0; i < 3; ++i)
            QVERIFY(Box(dlg, i)->isChecked());
        QVERIFY(pHeader->IsChecked());

        ClickSection(pHeader, 0);
        QCOMPARE(spy.last().at(0).toBool(), false);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!Box(dlg, i)->isChecked());
        QStringList lstOut;
        dlg.GetCheckedFileList(lstOut);
        QCOMPARE(lstOut, QStringList());

        // Checking the last unchecked row sets the mark again.
        Box(dlg, 0)->setChecked(true);
        Box(dlg, 1)->setChecked(true);
        // Two of three boxes are checked at this point, which is not yet enough for the mark.
        QVERIFY(!pHeader->IsChecked());
        Box(dlg, 2)->setChecked(true);
        QVERIFY(pHeader->IsChecked());
        // The two signals are those of the two header clicks; the three box changes since then
        // added none.
        QCOMPARE(spy.count(), 2);

        // The "File Name" section is no check box.
        ClickSection(pHeader, 1);
        QCOMPARE(spy.count(), 2);
        QVERIFY(pHeader->IsChecked());
    }

    void DisabledHeaderIgnoresAll()
    {
        QTableWidget table(0, 2);
        auto *pHeader = new CheckedHeader(Qt::Horizontal, &table);
        // The table takes ownership of the header, so it is not deleted here.
        table.setHorizontalHeader(pHeader);
        table.resize(300, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table, testwait::Ms(5000)));
        QSignalSpy spy(pHeader, &CheckedHeader::toggled);
        pHeader->setEnabled(false);
        // While disabled, the header refuses the call from code as well as the click below.
        pHeader->SetChecked(true);
        QVERIFY(!pHeader->IsChecked());
        ClickSection(pHeader, 0);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!pHeader->IsChecked());
        pHeader->setEnabled(true);
        pHeader->SetChecked(true);
        QVERIFY(pHeader->IsChecked());
        QCOMPARE(spy.count(), 0);
    }

    void Result_data()
    {
        QTest::addColumn<QByteArray>("baButton");
        QTest::addColumn<int>("nResult");
        QTest::newRow("OK") << QByteArray("m_pBtnOK") << 1;
        QTest::newRow("close button") << QByteArray("m_pBtnExit") << 0;
    }
    void Result()
    {
        QFETCH(QByteArray, baButton);
        QFETCH(int, nResult);
        QImportFilelist dlg;
        QVERIFY(dlg.Init());
        // The dialog has not been shown yet, so isVisible() would be false for each child;
        // isVisibleTo() tells whether the button would appear along with the dialog.
        dlg.SetFileList({"/r/1.mp4"});
        // The bar shows OK only.
        QVERIFY(!dlg.findChild<QWidget *>(QStringLiteral("m_pBtnCancel"))->isVisibleTo(&dlg));
        QVERIFY(!dlg.findChild<QWidget *>(QStringLiteral("m_pBtnApply"))->isVisibleTo(&dlg));
        // exec() blocks, so the press is queued beforehand and runs once the dialog's own event
        // loop starts. The captured locals outlive that call.
        QTimer::singleShot(0, &dlg, [&] { toolstest::Press(dlg, baButton.constData()); });
        QCOMPARE(dlg.exec(), nResult);
    }
};

QTEST_MAIN(tst_ImportFilelist)
#include "tst_importfilelist.moc"
