// The watermark view: its frame and rows, the values decoded from a watermark record (packed
// time, serial number, MAC address, device type and information, channel), plain-text values,
// and the refresh request that is asked only while the view is visible.
#include "dialogs/CWatermarkDlg.h"
#include "ui/CSkinButton.h"
#include "ui/TextLabel.h"

#include <QGridLayout>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cstring>

namespace {

uint32_t Pack(unsigned nYearField, unsigned nMonth, unsigned nDay, unsigned nHour, unsigned nMinute, unsigned nSecond)
{
    return (nYearField << 26) | (nMonth << 22) | (nDay << 17) | (nHour << 12) | (nMinute << 6) | nSecond;
}

WATERMARK_INFO Record(uint32_t dwTime, uint32_t dwSerial, QByteArray baMac, int nType, int nInfo, int nChannel)
{
    WATERMARK_INFO st;
    std::memset(&st, 0, sizeof(st));
    st.dwPackedTime = dwTime;
    st.dwSerialNumber = dwSerial;
    std::memcpy(st.byMacAddr, baMac.constData(), 6);
    st.byDeviceType = uint8_t(nType);
    st.byDeviceInfo = uint8_t(nInfo);
    st.byChannel = uint8_t(nChannel);
    return st;
}

} // namespace

class tst_WatermarkDlg : public QObject
{
    Q_OBJECT

private slots:
    void frame();
    void values_data();
    void values();
    void zeroTimeEmptiesEveryValue();
    void nullRecordRefused();
    void valuesArePlainText();
    void refreshOnlyWhileVisible();

private:
    static QStringList Values(const CWatermarkDlg &dlg);
    static TextLabel *ValueLabel(const CWatermarkDlg &dlg, int nRow);
};

TextLabel *tst_WatermarkDlg::ValueLabel(const CWatermarkDlg &dlg, int nRow)
{
    const auto *pGrid = dlg.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    QLayoutItem *pItem = pGrid ? pGrid->itemAtPosition(nRow, 1) : nullptr;
    return pItem ? qobject_cast<TextLabel *>(pItem->widget()) : nullptr;
}

// The six values in row order: MAC, serial, channel, time, device info, device type.
QStringList tst_WatermarkDlg::Values(const CWatermarkDlg &dlg)
{
    QStringList lst;
    for (int r = 0; r < CWatermarkDlg::kRowCount; ++r) {
        const TextLabel *pLabel = ValueLabel(dlg, r);
        lst << (pLabel ? pLabel->text() : QStringLiteral("<missing>"));
    }
    return lst;
}

void tst_WatermarkDlg::frame()
{
    CWatermarkDlg dlg;
    QVERIFY(dlg.Init());
    dlg.resize(320, 260);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg, testwait::Ms(5000)));

    // Only the title bar with its close button and the client area.
    for (const char *szHidden : {"m_pBtnMinimize", "m_pBtnMaximize", "m_pLabelSpaceLine_2", "m_pModalBtnsContainer"})
        QVERIFY2(!dlg.findChild<QWidget *>(QLatin1String(szHidden))->isVisible(), szHidden);
    QVERIFY(dlg.findChild<CSkinButton *>(QStringLiteral("m_pBtnExit"))->isVisible());
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("m_pLabelTitle"))->text(), QStringLiteral("Watermark"));

    auto *pGrid = dlg.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    QVERIFY(pGrid);
    QCOMPARE(pGrid->contentsMargins(), QMargins(30, 25, 30, 25));
    const QStringList lstNames{"MAC", "DeviceSN", "Chan", "GTime", "DeviceInfo", "DeviceType"};
    for (int r = 0; r < lstNames.size(); ++r) {
        auto *pName = qobject_cast<TextLabel *>(pGrid->itemAtPosition(r, 0)->widget());
        auto *pValue = qobject_cast<TextLabel *>(pGrid->itemAtPosition(r, 1)->widget());
        QVERIFY(pName && pValue);
        QCOMPARE(pName->text(), lstNames[r]);
        QVERIFY(pName->styleSheet().contains(QStringLiteral("rgb(152,158,160)")));
        QVERIFY(pValue->styleSheet().contains(QStringLiteral("font-size: 12px")));
    }
    auto *pFirst = pGrid->itemAtPosition(0, 0)->widget();
    QCOMPARE(pFirst->minimumWidth(), 120);
    QCOMPARE(pFirst->maximumWidth(), 120);
    QCOMPARE(pFirst->width(), 120);

    // The refresh timer runs from Init on.
    auto *pTimer = dlg.findChild<QTimer *>();
    QVERIFY(pTimer);
    QVERIFY(pTimer->isActive());
    QCOMPARE(pTimer->interval(), 1000);
}

void tst_WatermarkDlg::values_data()
{
    QTest::addColumn<WATERMARK_INFO>("stInfo");
    QTest::addColumn<QStringList>("lstExpected");   // MAC, serial, channel, time, device info, device type

    QTest::newRow("typical")
        << Record(Pack(14, 3, 5, 8, 7, 6), 123456, QByteArray::fromHex("0a1b2c3d4e5f"), 3, 2, 7)
        << QStringList{"0a:1b:2c:3d:4e:5f", "123456", "7", "2014-03-05 08:07:06", "2", "3"};
    QTest::newRow("top bits of every field")
        << Record(Pack(63, 12, 31, 23, 59, 59), 0x80000000u, QByteArray::fromHex("ffeeddccbbaa"), 255, 254, 253)
        << QStringList{"ff:ee:dd:cc:bb:aa", "-2147483648", "253", "2063-12-31 23:59:59", "254", "255"};
    QTest::newRow("serial with the top bit set is negative")
        << Record(Pack(20, 1, 1, 0, 0, 0), 0xFFFFFFFEu, QByteArray::fromHex("000000000001"), 0, 0, 0)
        << QStringList{"00:00:00:00:00:01", "-2", "0", "2020-01-01 00:00:00", "0", "0"};
    // Decoded as stored, without range checks.
    QTest::newRow("out-of-range fields shown as they are")
        << Record(Pack(0, 15, 0, 31, 63, 63), 1, QByteArray::fromHex("010203040506"), 1, 1, 1)
        << QStringList{"01:02:03:04:05:06", "1", "1", "2000-15-00 31:63:63", "1", "1"};
    QTest::newRow("only the seconds set") << Record(1, 5, QByteArray(6, '\0'), 0, 0, 0)
                                          << QStringList{"00:00:00:00:00:00", "5", "0", "2000-00-00 00:00:01", "0", "0"};
}

void tst_WatermarkDlg::values()
{
    QFETCH(WATERMARK_INFO, stInfo);
    QFETCH(QStringList, lstExpected);
    CWatermarkDlg dlg;
    QVERIFY(dlg.Init());
    QVERIFY(dlg.SetWatermarkInfo(&stInfo));
    QCOMPARE(Values(dlg), lstExpected);
}

void tst_WatermarkDlg::zeroTimeEmptiesEveryValue()
{
    CWatermarkDlg dlg;
    QVERIFY(dlg.Init());
    const WATERMARK_INFO stFull = Record(Pack(14, 3, 5, 8, 7, 6), 99, QByteArray::fromHex("0a1b2c3d4e5f"), 1, 2, 3);
    QVERIFY(dlg.SetWatermarkInfo(&stFull));
    QCOMPARE(Values(dlg)[3], QStringLiteral("2014-03-05 08:07:06"));

    // The other fields are set, but a packed time of 0 means no watermark.
    const WATERMARK_INFO stNoTime = Record(0, 99, QByteArray::fromHex("0a1b2c3d4e5f"), 1, 2, 3);
    QVERIFY(dlg.SetWatermarkInfo(&stNoTime));
    QCOMPARE(Values(dlg), QStringList(6, QString()));

    // The window without a watermark: the owner's zeroed buffer.
    unsigned char abyZero[kWatermarkBufSize] = {};
    QVERIFY(dlg.SetWatermarkInfo(&stFull));
    QVERIFY(dlg.SetWatermarkInfo(reinterpret_cast<const WATERMARK_INFO *>(abyZero)));
    QCOMPARE(Values(dlg), QStringList(6, QString()));
}

void tst_WatermarkDlg::nullRecordRefused()
{
    CWatermarkDlg dlg;
    QVERIFY(dlg.Init());
    const WATERMARK_INFO st = Record(Pack(14, 3, 5, 8, 7, 6), 1, QByteArray(6, '\1'), 1, 1, 1);
    QVERIFY(dlg.SetWatermarkInfo(&st));
    const QStringList lstBefore = Values(dlg);
    QVERIFY(!dlg.SetWatermarkInfo(nullptr));
    QCOMPARE(Values(dlg), lstBefore);

    // Before Init there is nothing to fill, and nothing breaks.
    CWatermarkDlg dlgBare;
    QVERIFY(dlgBare.SetWatermarkInfo(&st));
    QVERIFY(!dlgBare.On_WatermarkTimer());
}

void tst_WatermarkDlg::valuesArePlainText()
{
    CWatermarkDlg dlg;
    QVERIFY(dlg.Init());
    for (int r = 0; r < CWatermarkDlg::kRowCount; ++r)
        QCOMPARE(ValueLabel(dlg, r)->textFormat(), Qt::PlainText);
}

void tst_WatermarkDlg::refreshOnlyWhileVisible()
{
    CWatermarkDlg dlg;
    QVERIFY(dlg.Init());
    QSignalSpy spy(&dlg, &CWatermarkDlg::Sig_WatermarkTimer);

    // Hidden: a tick asks for nothing.
    QVERIFY(!dlg.On_WatermarkTimer());
    QCOMPARE(spy.count(), 0);

    // Visible: the running timer asks once a second.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg, testwait::Ms(5000)));
    QVERIFY(spy.wait(testwait::Ms(3000)));

    // Closed by its close button: hidden again, the timer keeps running, ticks ask for nothing.
    QTest::mouseClick(dlg.findChild<CSkinButton *>(QStringLiteral("m_pBtnExit")), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QVERIFY(dlg.findChild<QTimer *>()->isActive());
    spy.clear();
    QVERIFY(!dlg.On_WatermarkTimer());
    QCOMPARE(spy.count(), 0);

    // Shown again by the next request.
    dlg.show();
    QVERIFY(dlg.On_WatermarkTimer());
    QCOMPARE(spy.count(), 1);
}

QTEST_MAIN(tst_WatermarkDlg)
#include "tst_watermarkdlg.moc"
