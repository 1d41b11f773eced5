// The conversion settings dialog: the empty folder refused, a folder from the picker accepted,
// the folder shown again at the next run, Cancel and a cancelled picker, the texts it shows.
#include "tests/tools/ToolsTestUtil.h"
#include "tools/CConvertCfgDlg.h"
#include "ui/StyledControls.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace toolstest;

class tst_ConvertCfgDlg : public QObject
{
    Q_OBJECT

private slots:
    void Build()
    {
        CConvertCfgDlg dlg;
        QVERIFY(dlg.Init());
        QCOMPARE(dlg.size(), QSize(330, 210));
        auto *pEdit = dlg.findChild<QLineEdit *>(QStringLiteral("m_pEditSavePath"));
        QVERIFY(pEdit && pEdit->isReadOnly());
        QVERIFY(pEdit->text().isEmpty());
        // Shown as read-only: no text cursor, no focus, drawn like a box that takes no text (the
        // frame of a disabled one), not like an editable one.
        QCOMPARE(pEdit->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(pEdit->focusPolicy(), Qt::NoFocus);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, testwait::Ms(5000)));
        QLineEditEx editable, disabled;
        for (QLineEditEx *pOther : {&editable, &disabled})
            pOther->setFixedSize(pEdit->size());
        disabled.setEnabled(false);
        auto picture = [](QWidget *pWidget) { return pWidget->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        const QImage imgEdit = picture(pEdit);
        QCOMPARE(imgEdit, picture(&disabled));
        QVERIFY(imgEdit != picture(&editable));
        QStringList lstLabels;
        for (QLabel *pLabel : dlg.findChildren<QLabel *>(QStringLiteral("TextLabel")))
            lstLabels << pLabel->text();
        QVERIFY2(lstLabels.contains("Format :") && lstLabels.contains("Standard AVI") && lstLabels.contains("Save Path:"),
                 qPrintable(lstLabels.join('|')));
        QVERIFY(!dlg.findChild<QWidget *>(QStringLiteral("m_pModalBtnsContainer"))->isVisibleTo(&dlg));
        auto *pBrowse = dlg.findChild<QWidget *>(QStringLiteral("m_pBtnBrowse"));
        QCOMPARE(pBrowse->size(), QSize(50, 23));
        QCOMPARE(dlg.GetSavePath(), QString());
    }

    void FolderAcrossRuns()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strFirst = QDir::cleanPath(dir.filePath("first"));
        const QString strSecond = QDir::cleanPath(dir.filePath("second"));
        QVERIFY(QDir().mkpath(strFirst) && QDir().mkpath(strSecond));

        ModalDriver driver;
        CConvertCfgDlg dlg;
        QVERIFY(dlg.Init());
        auto *pEdit = dlg.findChild<QLineEdit *>(QStringLiteral("m_pEditSavePath"));

        // First run: Convert with no folder is refused and the dialog stays; then a folder is
        // browsed and accepted.
        QTimer::singleShot(0, &dlg, [&] {
            Press(dlg, "m_pBtnConvert");
            QVERIFY(dlg.isVisible());
            driver.AnswerPicker(strFirst);
            Press(dlg, "m_pBtnBrowse");
            QCOMPARE(pEdit->text(), QDir::toNativeSeparators(strFirst));
            Press(dlg, "m_pBtnConvert");
        });
        QCOMPARE(dlg.exec(), 1);
        QCOMPARE(driver.Texts(), QStringList{"The save path can not be empty!"});
        QCOMPARE(dlg.GetSavePath(), QDir::toNativeSeparators(strFirst));

        // Second run: the folder is still shown and accepted at once.
        driver.AnswerSettings(ModalDriver::kPressConvert);
        QCOMPARE(dlg.exec(), 1);
        QCOMPARE(dlg.GetSavePath(), QDir::toNativeSeparators(strFirst));

        // A cancelled picker changes nothing; a folder browsed and then cancelled is shown at the
        // next run but not handed out before a confirmation.
        QTimer::singleShot(0, &dlg, [&] {
            driver.AnswerPicker(QString());
            Press(dlg, "m_pBtnBrowse");
            QCOMPARE(pEdit->text(), QDir::toNativeSeparators(strFirst));
            driver.AnswerPicker(strSecond);
            Press(dlg, "m_pBtnBrowse");
            Press(dlg, "m_pBtnCfgCancel");
        });
        QCOMPARE(dlg.exec(), 0);
        QCOMPARE(pEdit->text(), QDir::toNativeSeparators(strSecond));
        QCOMPARE(dlg.GetSavePath(), QDir::toNativeSeparators(strFirst));

        // The close button ends with 0 as well.
        QTimer::singleShot(0, &dlg, [&] { Press(dlg, "m_pBtnExit"); });
        QCOMPARE(dlg.exec(), 0);
        QCOMPARE(dlg.GetSavePath(), QDir::toNativeSeparators(strFirst));

        driver.AnswerSettings(ModalDriver::kPressConvert);
        QCOMPARE(dlg.exec(), 1);
        QCOMPARE(dlg.GetSavePath(), QDir::toNativeSeparators(strSecond));
        QCOMPARE(driver.Texts(), QStringList{"The save path can not be empty!"});
    }
};

QTEST_MAIN(tst_ConvertCfgDlg)
#include "tst_convertcfgdlg.moc"
