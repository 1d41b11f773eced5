// Click-to-position: the value under the pointer, including the ends and points outside.
#include "ui/CCustomSlider.h"

#include <QtTest>

class tst_CCustomSlider : public QObject
{
    Q_OBJECT

private slots:
    void Release_data()
    {
        QTest::addColumn<int>("nX");
        QTest::addColumn<bool>("bEmits");
        QTest::addColumn<int>("nEmitted");
        QTest::addColumn<int>("nValue");
        QTest::newRow("middle") << 100 << true << 32767 << 32767;
        QTest::newRow("left end") << 0 << true << 0 << 0;
        QTest::newRow("right end") << 200 << true << 65535 << 65535;
        // Past the end the slider reports its maximum: a value above it would mean no position
        // at all to the progress bar's and the volume bar's receivers.
        QTest::newRow("beyond the right end") << 250 << true << 65535 << 65535;
        // Before the start likewise its minimum: a fast drag to the far left ends on the first
        // frame, or silence, not where the last move left it.
        QTest::newRow("left of the slider") << -5 << true << 0 << 0;
        QTest::newRow("far left of the slider") << -4000 << true << 0 << 0;
    }
    void Release()
    {
        QFETCH(int, nX);
        QFETCH(bool, bEmits);
        QFETCH(int, nEmitted);
        QFETCH(int, nValue);

        CCustomSlider slider;
        slider.setRange(0, 65535);
        slider.setValue(1000);
        slider.setFixedSize(200, 20);
        QSignalSpy spyPress(&slider, &CCustomSlider::Sig_MousePress);
        QSignalSpy spyValue(&slider, &CCustomSlider::Sig_ChangeValue);
        QSignalSpy spyRelease(&slider, &CCustomSlider::Sig_MouseRelease);

        // The press only reports itself: no page step.
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(150, 10));
        QCOMPARE(spyPress.count(), 1);
        QCOMPARE(slider.value(), 1000);

        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(nX, 10));
        QCOMPARE(spyValue.count(), bEmits ? 1 : 0);
        if (bEmits)
            QCOMPARE(spyValue.first().first().toInt(), nEmitted);
        QCOMPARE(slider.value(), nValue);
        QCOMPARE(spyRelease.count(), 1);
    }

    void DragFollowsPointer()
    {
        CCustomSlider slider;
        slider.setRange(0, 100);
        slider.setFixedSize(100, 20);
        QSignalSpy spyValue(&slider, &CCustomSlider::Sig_ChangeValue);
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(10, 10));
        for (int x : {20, 40, 60}) {
            QMouseEvent ev(QEvent::MouseMove, QPointF(x, 10), slider.mapToGlobal(QPointF(x, 10)), Qt::NoButton,
                           Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&slider, &ev);
        }
        // A drag that leaves by the left end follows it to the minimum.
        QMouseEvent evOut(QEvent::MouseMove, QPointF(-30, 10), slider.mapToGlobal(QPointF(-30, 10)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &evOut);
        QCOMPARE(spyValue.last().first().toInt(), 0);
        QCOMPARE(slider.value(), 0);
        QMouseEvent evBack(QEvent::MouseMove, QPointF(60, 10), slider.mapToGlobal(QPointF(60, 10)), Qt::NoButton,
                           Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &evBack);
        // A move without a button is ignored.
        QMouseEvent evHover(QEvent::MouseMove, QPointF(90, 10), slider.mapToGlobal(QPointF(90, 10)), Qt::NoButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &evHover);
        QCOMPARE(spyValue.count(), 5);
        QCOMPARE(spyValue.last().first().toInt(), 60);
        QCOMPARE(slider.value(), 60);
    }

    void CollapsedSliderReportsNothing()
    {
        CCustomSlider slider;
        slider.setRange(0, 100);
        slider.setFixedSize(0, 0);
        QSignalSpy spyValue(&slider, &CCustomSlider::Sig_ChangeValue);
        QSignalSpy spyRelease(&slider, &CCustomSlider::Sig_MouseRelease);
        QMouseEvent ev(QEvent::MouseButtonRelease, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &ev);
        QCOMPARE(spyValue.count(), 0);
        QCOMPARE(spyRelease.count(), 1);
    }
};

QTEST_MAIN(tst_CCustomSlider)
#include "tst_customslider.moc"
