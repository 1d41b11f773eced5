// The play window's picture over the real engine: where the display label sits for each aspect and
// window-size mode, partial zoom (the region the engine crops, the picture it posts, drag, wheel,
// limits), rotation read back from the posted picture, the text drawn on the video, colour,
// overlays, motion flow, video facts and sound.
#include "tests/playback/PlayWndTestUtil.h"

#include "playback/CPlayWndHost.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cstring>

using namespace playwndtest;

namespace {

// The grid's side of the window, as far as the window asks it.
class CTestHost : public QWidget, public CPlayWndHost
{
public:
    bool IsSyncPlay() const override { return m_bSync; }
    int GetSelWndIndex() const override { return m_nSel; }
    bool m_bSync = false;
    int m_nSel = 0;
};

// Mean absolute difference of the grey values of two pictures of the same size.
double MeanGreyDiff(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255.0;
    const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage gb = b.convertToFormat(QImage::Format_Grayscale8);
    qint64 nSum = 0;
    for (int y = 0; y < ga.height(); ++y) {
        const uchar *pa = ga.constScanLine(y), *pb = gb.constScanLine(y);
        for (int x = 0; x < ga.width(); ++x)
            nSum += qAbs(int(pa[x]) - int(pb[x]));
    }
    return double(nSum) / (double(ga.width()) * ga.height());
}

int YellowPixels(const QImage &img, const QRect &rc)
{
    int n = 0;
    for (int y = rc.top(); y <= rc.bottom() && y < img.height(); ++y)
        for (int x = rc.left(); x <= rc.right() && x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80)
                ++n;
        }
    return n;
}

void SendMouse(QWidget *pWnd, QEvent::Type eType, QPoint pt, Qt::MouseButton eButton)
{
    QMouseEvent ev(eType, QPointF(pt), QPointF(pWnd->mapToGlobal(pt)), eButton,
                   eType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
    QApplication::sendEvent(pWnd, &ev);
}

void SendWheel(QWidget *pWnd, int nDelta)
{
    QWheelEvent ev(QPointF(10, 10), QPointF(pWnd->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, nDelta),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pWnd, &ev);
}

} // namespace

class tst_PlayWndPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void DisplayRatio_data();
    void DisplayRatio();
    void DisplaySizeMode_data();
    void DisplaySizeMode();
    void PartZoomRegion();
    void PartZoomLimitsAndWheel();
    void PartZoomRotated();
    void Rotation_data();
    void Rotation();
    void TextOnVideo();
    void SettingsAndStopResets();
    void Sound();
    void SurfaceKeepsTakenPictures();

private:
    // Opens and plays a file in pWnd and waits until the frame size is known; then pauses on nFrame.
    bool PlayAndPause(CPlayWnd &wnd, const QString &strPath, int nFrame);

    QTemporaryDir m_dir;
    QString m_strD1;     // 704x576, 20 frames
    QString m_strClip;   // 320x240, 75 frames
};

void tst_PlayWndPicture::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_strD1 = MakeFixture(m_dir, "d1.mp4", Spec(20, 704, 576, 10));
    QVERIFY(!m_strD1.isEmpty());
    m_strClip = MakeFixture(m_dir, "clip.mp4", Spec(75));
    QVERIFY(!m_strClip.isEmpty());
}

bool tst_PlayWndPicture::PlayAndPause(CPlayWnd &wnd, const QString &strPath, int nFrame)
{
    if (!wnd.OpenFile(strPath, QString()) || !wnd.PlayNotSync(false))
        return false;
    VIDEO_INFO info;
    if (!testwait::For([&] { return wnd.GetVideoInfo(&info) && info.nWidth > 0; }, 5000))
        return false;
    if (!wnd.Pause() || !wnd.SetFramePos(nFrame))
        return false;
    return testwait::For([&] { return ShownIndex(wnd) == nFrame; }, 5000);
}

void tst_PlayWndPicture::DisplayRatio_data()
{
    QTest::addColumn<int>("nMode");
    QTest::addColumn<QRect>("rcLabel");
    // A 200 x 100 window works in a 201 x 101 area.
    QTest::newRow("own ratio") << 1 << QRect(39, 0, 123, 101);
    QTest::newRow("4:3") << 2 << QRect(33, 0, 134, 101);
    QTest::newRow("16:9") << 3 << QRect(11, 0, 179, 101);
    QTest::newRow("fill") << 0 << QRect(0, 0, 201, 101);
}

void tst_PlayWndPicture::DisplayRatio()
{
    QFETCH(int, nMode);
    QFETCH(QRect, rcLabel);
    auto pWnd = MakeWnd(0, 200, 100);
    QVERIFY(pWnd->OpenFile(m_strD1, QString()));
    QVERIFY(pWnd->SetDisplayRatio(nMode));
    QCOMPARE(pWnd->GetDisplayWnd()->geometry(), QRect(0, 0, 201, 101));   // not playing: whole area
    QVERIFY(PlayAndPause(*pWnd, m_strD1, 3));
    QVERIFY(pWnd->SetDisplayRatio(nMode));
    QCOMPARE(pWnd->GetDisplayWnd()->geometry(), rcLabel);
    QCOMPARE(pWnd->GetDisplayRatio(), nMode);
    // The engine renders to the label's size.
    QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetDisplayWnd()->LastImage().size(), rcLabel.size(), 15000);
    // A resize applies the mode again.
    pWnd->resize(400, 100);
    QCOMPARE(pWnd->GetDisplayWnd()->geometry().height(), 101);
    if (nMode == 0)
        QCOMPARE(pWnd->GetDisplayWnd()->geometry().width(), 401);
    else
        QVERIFY(pWnd->GetDisplayWnd()->geometry().left() > rcLabel.left());
}

void tst_PlayWndPicture::DisplaySizeMode_data()
{
    QTest::addColumn<int>("nMode");
    QTest::addColumn<int>("nRatio");
    QTest::addColumn<QRect>("rcLabel");
    // An 800 x 700 window (801 x 701 area), a 704 x 576 video.
    QTest::newRow("native") << 1 << 1 << QRect(48, 62, 704, 576);
    QTest::newRow("double, fitted") << 2 << 1 << QRect(0, 23, 801, 655);
    QTest::newRow("half") << 3 << 1 << QRect(224, 206, 352, 288);
    QTest::newRow("quarter") << 4 << 1 << QRect(312, 278, 176, 144);
    QTest::newRow("native, 4:3") << 1 << 2 << QRect(48, 86, 704, 528);
}

void tst_PlayWndPicture::DisplaySizeMode()
{
    QFETCH(int, nMode);
    QFETCH(int, nRatio);
    QFETCH(QRect, rcLabel);
    auto pWnd = MakeWnd(0, 800, 700);
    QVERIFY(PlayAndPause(*pWnd, m_strD1, 2));
    QVERIFY(pWnd->SetDisplayRatio(nRatio));
    QVERIFY(!pWnd->SetDisplaySizeMode(5));
    QVERIFY(pWnd->SetDisplaySizeMode(unsigned(nMode)));
    QCOMPARE(pWnd->GetDisplayWnd()->geometry(), rcLabel);
    QCOMPARE(pWnd->GetDisplaySizeMode(), nMode);
    int nW = 0, nH = 0;
    QVERIFY(pWnd->GetRatioPictureSize(&nW, &nH));
    QCOMPARE(nW, 704);
    QCOMPARE(nH, nRatio == 2 ? 528 : 576);
}

void tst_PlayWndPicture::PartZoomRegion()
{
    auto pWnd = MakeWnd(0, 352, 288);
    QVERIFY(pWnd->SetDisplayRatio(0));
    QVERIFY(PlayAndPause(*pWnd, m_strD1, 5));
    QVERIFY(pWnd->EnablePartZoom(true));
    QVERIFY(pWnd->IsPartZoom());
    QVERIFY(!pWnd->EnablePartZoom(true));   // already on
    QVERIFY(pWnd->GetPartZoomCtrl() && pWnd->GetPartZoomCtrl()->isVisible());
    QCOMPARE(pWnd->GetPartZoomCtrl()->pos(), QPoint(3, 3));
    const KESTRA_RECT rcAll = pWnd->GetZoomRegion();
    QCOMPARE(QRect(QPoint(rcAll.left, rcAll.top), QPoint(rcAll.right - 1, rcAll.bottom - 1)), QRect(0, 0, 704, 576));

    QVERIFY(pWnd->On_PartZoomScaleChange(200));
    KESTRA_RECT rc = pWnd->GetZoomRegion();
    QCOMPARE(QList<int>({rc.left, rc.top, rc.right, rc.bottom}), QList<int>({176, 144, 528, 432}));
    // Dragging moves the centre against the mouse: from (352, 288) to (10, 10), then the region
    // is kept inside the picture.
    SendMouse(pWnd.get(), QEvent::MouseButtonPress, QPoint(400, 300), Qt::LeftButton);
    SendMouse(pWnd.get(), QEvent::MouseMove, QPoint(742, 578), Qt::NoButton);
    SendMouse(pWnd.get(), QEvent::MouseButtonRelease, QPoint(742, 578), Qt::LeftButton);
    rc = pWnd->GetZoomRegion();
    QCOMPARE(QList<int>({rc.left, rc.top, rc.right, rc.bottom}), QList<int>({0, 0, 352, 288}));
    QCOMPARE(pWnd->GetZoomCenter(), QPoint(176, 144));
    // The engine posts the top-left quarter of frame 5, stretched to the label.
    const QImage imgExpected = fixture::MakeFrameImage(5, 704, 576).copy(0, 0, 352, 288)
                                   .scaled(pWnd->GetDisplayWnd()->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage imgWhole = fixture::MakeFrameImage(5, 704, 576)
                                .scaled(pWnd->GetDisplayWnd()->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QTRY_VERIFY_WITH_TIMEOUT(MeanGreyDiff(pWnd->GetDisplayWnd()->LastImage(), imgExpected) < 12.0, 15000);
    QVERIFY(MeanGreyDiff(imgWhole, imgExpected) > 24.0);   // the comparison tells the two apart

    // Off: the whole picture again, and Stop switches zoom off.
    QVERIFY(pWnd->EnablePartZoom(false));
    QVERIFY(!pWnd->GetPartZoomCtrl()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pWnd), 5, 15000);
    QVERIFY(pWnd->EnablePartZoom(true));
    QVERIFY(pWnd->Stop());
    QVERIFY(!pWnd->IsPartZoom());
    QVERIFY(!pWnd->EnablePartZoom(true));   // stopped
}

void tst_PlayWndPicture::PartZoomLimitsAndWheel()
{
    CTestHost host;
    host.resize(400, 300);
    CPlayWnd *pWnd = new CPlayWnd(1, &host);
    pWnd->resize(352, 288);
    host.show();
    QVERIFY(PlayAndPause(*pWnd, m_strD1, 1));
    QVERIFY(pWnd->EnablePartZoom(true));
    QVERIFY(!pWnd->On_PartZoomScaleMinus());   // at 100
    QVERIFY(!pWnd->On_PartZoomScaleChange(99));
    QVERIFY(!pWnd->On_PartZoomScaleChange(1601));
    host.m_nSel = 0;                            // another window is selected: the wheel does nothing
    SendWheel(pWnd, 120);
    QCOMPARE(pWnd->GetZoomScale(), 100);
    host.m_nSel = 1;
    SendWheel(pWnd, 120);
    QCOMPARE(pWnd->GetZoomScale(), 130);
    SendWheel(pWnd, -120);
    QCOMPARE(pWnd->GetZoomScale(), 100);
    QVERIFY(pWnd->On_PartZoomScaleChange(1590));
    QVERIFY(pWnd->On_PartZoomScalePlus());
    QCOMPARE(pWnd->GetZoomScale(), 1600);
    QVERIFY(!pWnd->On_PartZoomScalePlus());
    QCOMPARE(pWnd->GetPartZoomCtrl()->toolTip(), QString("1600%"));
    KESTRA_RECT rc = pWnd->GetZoomRegion();
    QCOMPARE(rc.right - rc.left, 704 * 100 / 1600);
    // The control hides itself three seconds after the last use.
    QTRY_VERIFY_WITH_TIMEOUT(!pWnd->GetPartZoomCtrl()->isVisible(), 15000);
}

void tst_PlayWndPicture::PartZoomRotated()
{
    auto pWnd = MakeWnd(0, 352, 288);
    QVERIFY(PlayAndPause(*pWnd, m_strD1, 1));
    QVERIFY(pWnd->EnablePartZoom(true));
    QVERIFY(pWnd->SetRotateAngle(0));   // left 90 degrees: x runs along the picture's height
    KESTRA_RECT rc = pWnd->GetZoomRegion();
    QCOMPARE(QList<int>({rc.left, rc.top, rc.right, rc.bottom}), QList<int>({0, 0, 576, 704}));
    QVERIFY(pWnd->On_PartZoomScaleChange(400));
    rc = pWnd->GetZoomRegion();
    QCOMPARE(rc.right - rc.left, 144);
    QCOMPARE(rc.bottom - rc.top, 176);
}

void tst_PlayWndPicture::Rotation_data()
{
    QTest::addColumn<int>("nAngle");
    QTest::addColumn<int>("nClockwise");
    QTest::newRow("none") << -1 << 0;
    QTest::newRow("left 90") << 0 << 270;
    QTest::newRow("right 90") << 1 << 90;
    QTest::newRow("180") << 2 << 180;
}

void tst_PlayWndPicture::Rotation()
{
    QFETCH(int, nAngle);
    QFETCH(int, nClockwise);
    auto pWnd = MakeWnd(0, 320, 320);
    QVERIFY(PlayAndPause(*pWnd, m_strClip, 10));
    QVERIFY(pWnd->SetRotateAngle(nAngle));
    QCOMPARE(pWnd->GetRotateAngle(), nAngle);
    QTRY_COMPARE_WITH_TIMEOUT(fixture::ReadRotation(pWnd->GetDisplayWnd()->LastImage()), nClockwise, 15000);
    QVERIFY(!pWnd->SetRotateAngle(3));
    QCOMPARE(pWnd->GetRotateAngle(), nAngle);
}

void tst_PlayWndPicture::TextOnVideo()
{
    auto pWnd = MakeWnd(0, 320, 240);
    QVERIFY(pWnd->SetDisplayRatio(0));
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
    QVERIFY(pWnd->PlayNotSync(false));
    const QRect rcText(5, 5, 150, 30);
    QTRY_VERIFY_WITH_TIMEOUT(ShownIndex(*pWnd) >= 1, 15000);
    QCOMPARE(YellowPixels(pWnd->GetDisplayWnd()->LastImage(), rcText), 0);
    QVERIFY(pWnd->Slow());   // half speed: the clip outlasts the text
    // The draw callback paints the speed text in yellow on the pictures that follow.
    QTRY_VERIFY_WITH_TIMEOUT(YellowPixels(pWnd->GetDisplayWnd()->LastImage(), rcText) > 20, 15000);
    QCOMPARE(YellowPixels(pWnd->GetDisplayWnd()->LastImage(), QRect(0, 120, 320, 120)), 0);
    // Three seconds later it is gone from the pictures too.
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->GetInfoText().isEmpty(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(YellowPixels(pWnd->GetDisplayWnd()->LastImage(), rcText), 0, 15000);

    // While paused no new picture comes: the text still appears and goes with the picture redrawn.
    QVERIFY(pWnd->Pause());
    QVERIFY(pWnd->Fast());
    QTRY_VERIFY_WITH_TIMEOUT(YellowPixels(pWnd->GetDisplayWnd()->LastImage(), rcText) > 20, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->GetInfoText().isEmpty(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(YellowPixels(pWnd->GetDisplayWnd()->LastImage(), rcText), 0, 15000);
}

void tst_PlayWndPicture::SettingsAndStopResets()
{
    auto pWnd = MakeWnd();
    QVERIFY(!pWnd->SetColor(64, 64, 64, 64));   // no port yet
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
    QVERIFY(pWnd->PlayNotSync(false));
    QVERIFY(pWnd->SetColor(80, 70, 60, 50));
    QVERIFY(!pWnd->SetColor(129, 64, 64, 64));
    QCOMPARE(pWnd->GetRenderPrivateData(), 7);
    QVERIFY(!pWnd->RenderPrivateData(3, true));
    QVERIFY(pWnd->RenderPrivateData(2, false));
    QCOMPARE(pWnd->GetRenderPrivateData(), 5);
    QVERIFY(pWnd->RenderPrivateData(2, true));
    QVERIFY(pWnd->RenderPrivateData(4, false));
    QCOMPARE(pWnd->GetRenderPrivateData(), 3);
    QVERIFY(pWnd->SetMotionFlow(1));
    QCOMPARE(pWnd->GetMotionFlow(), 1);
    QVERIFY(pWnd->ThrowBFrameNum(1));
    QVERIFY(!pWnd->ThrowBFrameNum(3));
    QCOMPARE(pWnd->GetThrowBFrameNum(), 1);
    QVERIFY(pWnd->SetRotateAngle(2));
    VIDEO_INFO info;
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->GetVideoInfo(&info) && info.nFrameRate == 25, 15000);
    QCOMPARE(info.nWidth, 320);
    QCOMPARE(info.nHeight, 240);
    QCOMPARE(info.strFilePath, m_strClip);
    QVERIFY(!pWnd->GetVideoInfo(nullptr));
    unsigned char by[kWatermarkBufSize];
    std::memset(by, 0xee, sizeof by);
    QVERIFY(pWnd->GetWatermarkInfo(by));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(by), sizeof by), QByteArray(kWatermarkBufSize, '\0'));
    QVERIFY(!pWnd->GetWatermarkInfo(nullptr));
    QVERIFY(pWnd->SetDisplayRatio(3));

    QVERIFY(pWnd->Stop());
    QCOMPARE(pWnd->GetRenderPrivateData(), 7);
    QCOMPARE(pWnd->GetMotionFlow(), 0);
    QCOMPARE(pWnd->GetThrowBFrameNum(), 0);
    QCOMPARE(pWnd->GetRotateAngle(), -1);
    QVERIFY(pWnd->GetVideoInfo(&info));
    QCOMPARE(info.nWidth, 0);
    QCOMPARE(info.nFrameRate, 0);
    QCOMPARE(pWnd->GetDisplayRatio(), 3);   // the aspect mode survives stop and close
    QVERIFY(pWnd->Close());
    QCOMPARE(pWnd->GetDisplayRatio(), 3);
}

void tst_PlayWndPicture::Sound()
{
    auto pWnd = MakeWnd();
    QVERIFY(pWnd->OpenFile(m_strClip, QString()));
    QVERIFY(!pWnd->SetVolume(true, 30000));   // opened, not playing
    QVERIFY(pWnd->PlayNotSync(false));
    QCOMPARE(pWnd->GetSoundState(), -1);
    QVERIFY(pWnd->SetVolume(false, 30000));
    QCOMPARE(pWnd->GetSoundState(), 0);
    QVERIFY(pWnd->SetVolume(true, 65535));
    QCOMPARE(pWnd->GetSoundState(), 1);
    QVERIFY(pWnd->EnableSound(false));
    QCOMPARE(pWnd->GetSoundState(), 0);
    QVERIFY(pWnd->Stop());
    QCOMPARE(pWnd->GetSoundState(), -1);
}

void tst_PlayWndPicture::SurfaceKeepsTakenPictures()
{
    // The display label copies each posted picture into the memory of the one it replaced, unless
    // someone still holds that one: a picture taken from it (a snapshot, a paint under way) stays
    // as it was while later pictures come, each shown as posted (row padding of the library's
    // buffer left out), stale serials dropped, a new size taken.
    CVideoSurface surface;
    KESTRA_RENDER_SINK *pSink = surface.SinkHandle();
    auto post = [&](int nW, int nH, uchar byValue, unsigned nSerial) {
        const int nStride = nW * 4 + 16;
        QByteArray ba(nStride * nH, char(0x77));   // the padding must not show
        for (int y = 0; y < nH; ++y)
            std::memset(ba.data() + y * nStride, byValue, size_t(nW) * 4);
        KESTRA_PICTURE pic{reinterpret_cast<unsigned char *>(ba.data()), nStride, nW, nH};
        pSink->fnPostFrame(pSink->pUser, &pic, nSerial);
    };
    auto uniform = [](const QImage &img, QSize sz, uchar byValue) {
        if (img.size() != sz)
            return false;
        for (int y = 0; y < img.height(); ++y) {
            const uchar *p = img.constScanLine(y);
            for (int x = 0; x < img.width() * 4; ++x)
                if (p[x] != byValue)
                    return false;
        }
        return true;
    };
    const QSize sz(64, 48);
    post(64, 48, 10, 1);
    QVERIFY(uniform(surface.LastImage(), sz, 10));
    const QImage imgHeld = surface.LastImage();
    for (int n = 2; n <= 6; ++n) {
        post(64, 48, uchar(10 * n), unsigned(n));
        QVERIFY(uniform(surface.LastImage(), sz, uchar(10 * n)));
        QVERIFY(uniform(imgHeld, sz, 10));
    }
    post(64, 48, 200, 5);   // older than the last one shown: dropped
    QVERIFY(uniform(surface.LastImage(), sz, 60));
    post(96, 40, 70, 7);
    QVERIFY(uniform(surface.LastImage(), QSize(96, 40), 70));
    post(64, 48, 80, 8);
    QVERIFY(uniform(surface.LastImage(), sz, 80));
    QCOMPARE(surface.PostedCount(), quint64(8));
    QVERIFY(uniform(imgHeld, sz, 10));
}

QTEST_MAIN(tst_PlayWndPicture)
#include "tst_playwndpicture.moc"
