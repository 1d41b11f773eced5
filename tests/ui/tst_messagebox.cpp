// Modal notices and confirmations, and the non-modal box that keeps the last three messages.
#include "ui/CSkinButton.h"
#include "ui/CustomMessageBox.h"
#include "ui/NonModalMessageBox.h"
#include "ui/TextLabel.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtTest>

namespace {

// Gives null both when no modal widget is active and when the active one is of another class, so a
// caller tests one pointer for either case.
CustomMessageBox *ActiveBox()
{
    return qobject_cast<CustomMessageBox *>(QApplication::activeModalWidget());
}

// Lists the labels in findChildren order and keeps those with empty text, so a comparison with the
// result checks the order of the messages and the number of labels at once.
QStringList MessageLabels(NonModalMessageBox *pBox)
{
    QStringList lst;
    for (TextLabel *pLabel : pBox->findChildren<TextLabel *>())
        lst << pLabel->text();
    return lst;
}

} // namespace

class tst_MessageBox : public QObject
{
    Q_OBJECT

private slots:
    void Modal_data()
    {
        QTest::addColumn<int>("nType");
        QTest::addColumn<QByteArray>("baAction");   // a button's object name, or "Escape"
        QTest::addColumn<bool>("bOkShown");
        QTest::addColumn<bool>("bCancelShown");
        QTest::addColumn<int>("nResult");
        QTest::newRow("notice OK") << 0 << QByteArray("m_pBtnOK") << true << false << 1;
        QTest::newRow("notice Escape") << 0 << QByteArray("Escape") << true << false << 0;
        QTest::newRow("confirmation OK") << 2 << QByteArray("m_pBtnOK") << true << true << 1;
        QTest::newRow("confirmation Cancel") << 2 << QByteArray("m_pBtnCancel") << true << true << 0;
        QTest::newRow("confirmation close button") << 2 << QByteArray("m_pBtnExit") << true << true << 0;
        QTest::newRow("cancel only") << 1 << QByteArray("m_pBtnCancel") << false << true << 0;
        // Type 7 stands for the values outside 0 to 2: it must behave like type 2, with both
        // buttons shown.
        QTest::newRow("any other type shows both") << 7 << QByteArray("m_pBtnOK") << true << true << 1;
    }
    void Modal()
    {
        QFETCH(int, nType);
        QFETCH(QByteArray, baAction);
        QFETCH(bool, bOkShown);
        QFETCH(bool, bCancelShown);
        QFETCH(int, nResult);

        // A failed QVERIFY or QCOMPARE inside the lambda returns from the lambda alone. The flag
        // is set after those checks, so the test body can tell that they were reached and passed.
        bool bChecked = false;
        // Queued before ShowMessage, which blocks until the box closes: the zero timer fires
        // inside the box's own event loop, when the box is already the active modal widget.
        // Capturing by reference works because this function's locals outlive that call.
        QTimer::singleShot(0, this, [&] {
            CustomMessageBox *pBox = ActiveBox();
            QVERIFY(pBox);
            auto btn = [&](const char *sz) { return pBox->findChild<CSkinButton *>(QLatin1String(sz)); };
            QCOMPARE(btn("m_pBtnOK")->isVisible(), bOkShown);
            QCOMPARE(btn("m_pBtnCancel")->isVisible(), bCancelShown);
            QVERIFY(!btn("m_pBtnApply")->isVisible());
            QVERIFY(!btn("m_pBtnMinimize")->isVisible());
            QVERIFY(!btn("m_pBtnMaximize")->isVisible());
            QCOMPARE(pBox->findChild<QLabel *>(QStringLiteral("m_pLabelTitle"))->text(), QStringLiteral("Information"));
            bChecked = true;
            if (baAction == "Escape")
                QTest::keyClick(pBox, Qt::Key_Escape);
            else
                QTest::mouseClick(btn(baAction.constData()), Qt::LeftButton);
        });
        QCOMPARE(CustomMessageBox::ShowMessage(nullptr, QStringLiteral("Information"), QStringLiteral("File <b>a.mp4</b> is missing"), nType),
                 nResult);
        QVERIFY(bChecked);
    }

    void NonModalKeepsLastThree()
    {
        NonModalMessageBox *pBox = NonModalMessageBox::GetInstance();
        QVERIFY(pBox);
        // The same instance must come back on a second call, since the messages collect in one
        // box.
        QCOMPARE(NonModalMessageBox::GetInstance(), pBox);
        QCOMPARE(pBox->parentWidget(), nullptr);

        // Four messages go into three places, so "one" drops out and "two" moves to the front. The
        // title passed here is not used: the title label still reads "Information" below.
        for (const char *sz : {"one", "two", "three", "four"})
            QCOMPARE(NonModalMessageBox::ShowMessage(nullptr, QStringLiteral("ignored"), QLatin1String(sz)), 1);
        QVERIFY(pBox->isVisible());
        QVERIFY(pBox->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(pBox->windowTitle(), QStringLiteral("Lumivue"));
        QCOMPARE(pBox->findChild<QLabel *>(QStringLiteral("m_pLabelTitle"))->text(), QStringLiteral("Information"));
        QCOMPARE(MessageLabels(pBox), (QStringList{"two", "three", "four"}));

        // Closed by the user (OK only hides it); the next message starts a fresh list.
        QTest::mouseClick(pBox->findChild<CSkinButton *>(QStringLiteral("m_pBtnOK")), Qt::LeftButton);
        QVERIFY(!pBox->isVisible());
        NonModalMessageBox::ShowMessage(nullptr, QString(), QStringLiteral("five"));
        QVERIFY(pBox->isVisible());
        // Places without a message stay in the box as labels with empty text, so the list still
        // has three entries after a single message.
        QCOMPARE(MessageLabels(pBox), (QStringList{"five", "", ""}));

        // The close button hides it as well.
        QTest::mouseClick(pBox->findChild<CSkinButton *>(QStringLiteral("m_pBtnExit")), Qt::LeftButton);
        QVERIFY(!pBox->isVisible());
    }
};

QTEST_MAIN(tst_MessageBox)
#include "tst_messagebox.moc"
