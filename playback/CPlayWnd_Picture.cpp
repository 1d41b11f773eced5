// CPlayWnd: where the picture sits in the window, partial zoom, rotation, colour, overlays, motion
// flow, the watermark and video facts, the text drawn on the video, sound and volume.
//
// Placement works in an area of F = width + 1 by G = height + 1 pixels; a t by u picture sits at
// ((F - t) / 2, (G - u) / 2). Products are taken in floating point and truncated, ratios compared
// in single precision, so that sizes come out the same on every machine.
#include "playback/CPlayWnd.h"

#include "playback/CPlayWndHost.h"
#include "playback/CVideoSurface.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"

#include <QDebug>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QMutexLocker>
#include <QPainter>
#include <QResizeEvent>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

namespace {

// Zoom is in percent: 100 shows the whole picture, 1600 a sixteenth of its width and height. From
// one end to the other it takes 50 steps of 30.
constexpr int kZoomMin = 100;
constexpr int kZoomMax = 1600;
constexpr int kZoomStep = 30;
constexpr int kHideCtrlMs = 3000;
constexpr int kInfoTextMs = 3000;
// Longer texts are cut in SetInfoText, which bounds the work DrawInfoText does for every picture.
constexpr int kMaxInfoChars = 1024;

bool IsPlayingOrPaused(int nState)
{
    return nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED;
}

} // namespace

// ---- Placement

void CPlayWnd::PlaceDisplayWnd(int nWidth, int nHeight)
{
    // In an area of 801 by 601 a picture of 801 by 450 goes to (0, 75), as (601 - 450) / 2 is 75
    // in whole numbers.
    const int nF = width() + 1, nG = height() + 1;
    const QSize szBefore = m_pDisplayWnd->size();
    m_pDisplayWnd->setGeometry((nF - nWidth) / 2, (nG - nHeight) / 2, nWidth, nHeight);
    // The engine renders at the sink's size when it draws a frame; a paused picture would stay
    // at the old size, stretched, until play goes on, so it is drawn again at the new one.
    if (m_lPort >= 0 && m_nPlayState == PLAY_STATE_PAUSED && m_pDisplayWnd->size() != szBefore)
        Kestra_RefreshPlay(m_lPort);
}

// Fits the picture into the window by shape: mode 1 keeps the frame's own ratio, 2 gives 4:3, 3
// gives 16:9, and other modes fill the area. The mode is stored even while nothing plays, so that
// resizeEvent and On_WidthHeightChange can apply it again later.
bool CPlayWnd::SetDisplayRatio(int nMode)
{
    if (!m_pDisplayWnd)
        return false;
    const int nF = width() + 1, nG = height() + 1;
    const int nFw = m_nFrameWidth, nFh = m_nFrameHeight;
    // Compared with the wanted ratio, this tells which side limits the picture. A wider area takes
    // the full height and a computed width, a narrower one the full width and a computed height.
    const float fArea = float(nF) / float(nG);
    int nT = nF, nU = nG;
    // Without a picture the display window covers the whole area, whatever the mode.
    if (IsPlayingOrPaused(m_nPlayState)) {
        switch (nMode) {
        case 1:
            // Before the frame size is known the area stays filled, and the divisions below are
            // never reached with a zero. A 1920 by 1080 frame in 801 by 601 is limited by the
            // width and becomes 801 by 450, from 450.56 truncated.
            if (nFw > 0 && nFh > 0) {
                if (float(nFw) / float(nFh) <= fArea) {
                    nT = int(double(nG) * nFw / nFh);
                    nU = nG;
                } else {
                    nT = nF;
                    nU = int(double(nF) * nFh / nFw);
                }
            }
            break;
        case 2:
            // The area 801 by 601 is about 1.3328, just under 4:3, so the width limits it: 801 by
            // 600.
            if (fArea >= 1.3333334f) {
                nT = int(double(nG) * 4 / 3);
                nU = nG;
            } else {
                nT = nF;
                nU = int(double(nF) * 3 * 0.25);
            }
            break;
        case 3:
            if (fArea >= 1.7777778f) {
                nT = int(double(nG) * 16 / 9);
                nU = nG;
            } else {
                nT = nF;
                nU = int(double(nF) * 9 * 0.0625);
            }
            break;
        default:
            break;
        }
    }
    PlaceDisplayWnd(nT, nU);
    m_nDisplayRatio = nMode;
    return true;
}

// Gives the frame size with the chosen ratio applied: the width is kept and the height changed. A
// frame of 720 by 576 becomes 720 by 540 in mode 2 and 720 by 405 in mode 3. SetDisplaySizeMode
// scales from this size.
bool CPlayWnd::GetRatioPictureSize(int *pnWidth, int *pnHeight)
{
    const int nFw = m_nFrameWidth, nFh = m_nFrameHeight;
    if (!pnWidth || !pnHeight || nFw <= 0 || nFh <= 0)
        return false;
    *pnWidth = nFw;
    if (m_nDisplayRatio == 2)
        *pnHeight = int(double(nFw) * 3 * 0.25);
    else if (m_nDisplayRatio == 3)
        *pnHeight = int(double(nFw) * 9 * 0.0625);
    else
        *pnHeight = nFh;
    return true;
}

// Mode 0 fills the window, 1 shows the picture at its own size, 2 doubles it, 3 halves it and 4
// quarters it. The value is unsigned, so one test covers the whole range.
bool CPlayWnd::SetDisplaySizeMode(unsigned int nMode)
{
    if (nMode > 4 || !m_pDisplayWnd)
        return false;
    m_nDisplaySizeMode = int(nMode);
    int nPw = 0, nPh = 0;
    // With no usable picture size the window is filled, and the call still succeeds with the mode
    // stored.
    if (nMode == 0 || !IsPlayingOrPaused(m_nPlayState) || !GetRatioPictureSize(&nPw, &nPh) || nPw <= 0 || nPh <= 0) {
        PlaceDisplayWnd(width() + 1, height() + 1);
        return true;
    }
    int nT = nPw, nU = nPh;
    switch (nMode) {
    case 2: nT = nPw * 2; nU = nPh * 2; break;
    case 3: nT = nPw / 2; nU = nPh / 2; break;
    case 4: nT = nPw / 4; nU = nPh / 4; break;
    default: break;
    }
    const int nF = width() + 1, nG = height() + 1;
    // A picture larger than the area on either side is shrunk to fit with its ratio kept. In 801
    // by 601, mode 1 of a 1920 by 1080 picture gives 801 by 450, while mode 4 fits as it is with
    // 480 by 270.
    if (nT > nF || nU > nG) {
        if (float(nF) / float(nG) <= float(nPw) / float(nPh)) {
            nT = nF;
            nU = int(double(nPh) * nF / nPw);
        } else {
            nU = nG;
            nT = int(double(nPw) * nG / nPh);
        }
    }
    PlaceDisplayWnd(nT, nU);
    return true;
}

void CPlayWnd::resizeEvent(QResizeEvent *pEvent)
{
    QWidget::resizeEvent(pEvent);
    SetDisplayRatio(m_nDisplayRatio);
    // Puts the zoom control back in its corner and on top, and restarts its hide timer; with zoom
    // off it stays hidden.
    ShowPartZoomCtrl(m_bPartZoom);
    if (m_pLabelConnecting)
        m_pLabelConnecting->setGeometry(rect());
}

bool CPlayWnd::On_WidthHeightChange()
{
    // The exchange takes the request and clears it in one step, so one request resets the zoom
    // once even if it is set from another thread.
    if (m_bZoomResetPending.exchange(false)) {
        if (m_pSliderPartZoom)
            m_pSliderPartZoom->setValue(kZoomMin);
        // The slider signals only when its value changes. If it already stood at 100 no handler
        // ran, so scale and region are set here as well.
        m_nZoomScale = kZoomMin;
        SetDisplayRegion();
    }
    SetDisplayRatio(m_nDisplayRatio);
    return true;
}

// ---- Partial zoom

bool CPlayWnd::CreatePartZoomCtrl()
{
    // Built on first use and kept. Later calls return at once, so the signals are connected only
    // once.
    if (m_pPartZoomWndContainer)
        return true;
    m_pPartZoomWndContainer = SafeNew<QLabel>(this);
    if (!m_pPartZoomWndContainer)
        return false;
    m_pPartZoomWndContainer->setObjectName("m_pPartZoomWndContainer");
    m_pPartZoomWndContainer->setGeometry(0, 0, 22, 98);
    m_pPartZoomWndContainer->setStyleSheet(
        "#m_pPartZoomWndContainer{background-image: url(:/Resources/jubufangda_bg.png);\n}");
    m_pBtnPartZoomPlus = SafeNew<CSkinButton>(m_pPartZoomWndContainer);
    m_pSliderPartZoom = SafeNew<QSlider>(Qt::Vertical, m_pPartZoomWndContainer);
    m_pBtnPartZoomMinus = SafeNew<CSkinButton>(m_pPartZoomWndContainer);
    if (!m_pBtnPartZoomPlus || !m_pSliderPartZoom || !m_pBtnPartZoomMinus) {
        // The container is the Qt parent of the buttons and the slider, so deleting it frees those
        // that were made. Their pointers must then be cleared, or they would dangle and a later
        // null test would pass.
        SafeDelete(m_pPartZoomWndContainer);
        m_pBtnPartZoomPlus = nullptr;
        m_pSliderPartZoom = nullptr;
        m_pBtnPartZoomMinus = nullptr;
        return false;
    }
    m_pBtnPartZoomPlus->SetImage(":/Resources/jubufangda_bg_progress_zoom in.png", true, true);
    m_pBtnPartZoomPlus->move(5, 6);
    m_pSliderPartZoom->setObjectName("m_pSliderPartZoom");
    // Without focus the slider does not take key presses meant for the window.
    m_pSliderPartZoom->setFocusPolicy(Qt::NoFocus);
    m_pSliderPartZoom->setRange(kZoomMin, kZoomMax);
    m_pSliderPartZoom->setSingleStep(kZoomStep);
    m_pSliderPartZoom->setFixedWidth(8);
    m_pSliderPartZoom->setGeometry(7, 22, 8, 61);
    m_pSliderPartZoom->setStyleSheet(
        "QSlider::groove:vertical{background: transparent; width: 8px; margin-top: 4px; margin-bottom: 5px;}"
        "QSlider::handle:vertical{image: url(:/Resources/jubufangda_bg_progress_point.png);"
        " margin-top: -4px; margin-bottom: -5px;}"
        "QSlider::add-page:vertical{border-image: url(:/Resources/jubufangda_bg_progress_2.png);}"
        "QSlider::sub-page:vertical{border-image: url(:/Resources/jubufangda_bg_progress_1.png);}");
    m_pBtnPartZoomMinus->SetImage(":/Resources/jubufangda_bg_progress_zoom out.png", true, true);
    m_pBtnPartZoomMinus->move(5, 83);
    // Connected after setRange, which lifts the slider from 0 to 100 and signals it. Connected
    // earlier, that signal would already run On_PartZoomScaleChange during setup.
    connect(m_pSliderPartZoom, &QSlider::valueChanged, this, &CPlayWnd::On_PartZoomScaleChange);
    connect(m_pBtnPartZoomPlus, &QPushButton::clicked, this, &CPlayWnd::On_PartZoomScalePlus);
    connect(m_pBtnPartZoomMinus, &QPushButton::clicked, this, &CPlayWnd::On_PartZoomScaleMinus);
    m_pPartZoomWndContainer->hide();
    return true;
}

QWidget *CPlayWnd::GetPartZoomCtrl() const
{
    return m_pPartZoomWndContainer;
}

void CPlayWnd::ShowPartZoomCtrl(bool bShow)
{
    if (!m_pPartZoomWndContainer)
        return;
    // The old timer is stopped before a new one starts, so each show gets its full three seconds.
    // An id of 0 means that no timer runs.
    if (m_nZoomCtrlTimerId) {
        killTimer(m_nZoomCtrlTimerId);
        m_nZoomCtrlTimerId = 0;
    }
    if (bShow) {
        m_pPartZoomWndContainer->move(3, 3);
        m_pPartZoomWndContainer->show();
        m_pPartZoomWndContainer->raise();
        m_nZoomCtrlTimerId = startTimer(kHideCtrlMs);
    } else {
        m_pPartZoomWndContainer->hide();
    }
}

// Switches partial zoom on or off, and in both cases starts from the whole picture. A request for
// the state it already has returns false, which is why RestorePartZoom tests the state first.
bool CPlayWnd::EnablePartZoom(bool bEnable)
{
    if (!IsPlayingOrPaused(m_nPlayState) || bEnable == m_bPartZoom.load())
        return false;
    if (!CreatePartZoomCtrl())
        return false;
    int nWidth = 0, nHeight = 0;
    if (!GetImageSize(&nWidth, &nHeight))
        return false;
    m_nZoomPicWidth = nWidth;
    m_nZoomPicHeight = nHeight;
    // At 100 percent around the middle the region is the full picture, so switching off also
    // removes the earlier enlargement from the display.
    m_nZoomCenterX = nWidth / 2;
    m_nZoomCenterY = nHeight / 2;
    m_nZoomScale = kZoomMin;
    SetDisplayRegion();
    m_bPartZoom = bEnable;
    ShowPartZoomCtrl(bEnable);
    // The slider may still stand at the scale of an earlier zoom; this brings it in line with
    // m_nZoomScale.
    if (bEnable)
        m_pSliderPartZoom->setValue(kZoomMin);
    return true;
}

// Works out the visible part from centre and scale, moves it inside the picture and hands it to
// the library. A 1920 by 1080 picture at 400 percent shows 480 by 270. A centre of x = 1900 gives
// 1660 to 2140, which is moved left by 220 to 1440 to 1920, with the new centre at 1680.
bool CPlayWnd::SetDisplayRegion()
{
    if (m_lPort == -1)
        return false;
    int nPw = 0, nPh = 0;
    if (!GetImageSize(&nPw, &nPh))
        return false;
    // The region is given in the picture as turned: a quarter turn swaps its extents.
    const int nRotate = m_nRotateAngle;
    const int nX = (nRotate == 0 || nRotate == 1) ? nPh : nPw;
    const int nY = (nRotate == 0 || nRotate == 1) ? nPw : nPh;
    m_nZoomPicWidth = nX;
    m_nZoomPicHeight = nY;
    const int nW = nX * 100 / m_nZoomScale, nH = nY * 100 / m_nZoomScale;
    int nLeft = m_nZoomCenterX - nW / 2, nRight = nLeft + nW;
    int nTop = m_nZoomCenterY - nH / 2, nBottom = nTop + nH;
    // The region is moved, not cut, so its size and thus the scale stay the same. As the scale is
    // at least 100 it is never larger than the picture, and moving it in from one edge cannot push
    // it out at the other.
    if (nBottom > nY) {
        const int d = nBottom - nY;
        nTop -= d;
        nBottom -= d;
        m_nZoomCenterY -= d;
    }
    if (nRight > nX) {
        const int d = nRight - nX;
        nLeft -= d;
        nRight -= d;
        m_nZoomCenterX -= d;
    }
    if (nTop < 0) {
        nTop = 0;
        nBottom = nH;
        m_nZoomCenterY = nH / 2;
    }
    if (nLeft < 0) {
        nLeft = 0;
        nRight = nW;
        m_nZoomCenterX = nW / 2;
    }
    // The corrected centre is stored, so the next zoom step starts from what is on the screen and
    // not from a point too close to the edge.
    m_nZoomCenterX = (nLeft + nRight) / 2;
    m_nZoomCenterY = (nTop + nBottom) / 2;
    const KESTRA_RECT rc{nLeft, nTop, nRight, nBottom};
    m_rcZoomRegion = rc;
    if (Kestra_SetDisplayRegion(m_lPort, 0, &rc, m_pDisplayWnd->SinkHandle(), 1) == 0) {
        qDebug("SetDisplayRegion() Fail, Kestra_GetLastError()=%u", Kestra_GetLastError(m_lPort));
        return false;
    }
    return true;
}

// The one place where a slider movement becomes a zoom. Buttons, wheel and RestorePartZoom only
// set the slider value and arrive here through its signal.
bool CPlayWnd::On_PartZoomScaleChange(int nValue)
{
    if (nValue < kZoomMin || nValue > kZoomMax)
        return false;
    m_nZoomScale = nValue;
    SetDisplayRegion();
    if (m_bPartZoom)
        ShowPartZoomCtrl(true);   // restarts its hide timer
    if (m_pPartZoomWndContainer)
        m_pPartZoomWndContainer->setToolTip(QString::number(nValue) + "%");
    return true;
}

bool CPlayWnd::RestorePartZoom(int nScale, QPoint ptCenter)
{
    if (!m_bPartZoom.load() && !EnablePartZoom(true))
        return false;
    // The centre is set after EnablePartZoom, which would overwrite it with the middle of the
    // picture. SetDisplayRegion still moves it if it lies too close to an edge.
    m_nZoomCenterX = ptCenter.x();
    m_nZoomCenterY = ptCenter.y();
    if (m_pSliderPartZoom && nScale >= kZoomMin && nScale <= kZoomMax && nScale != m_nZoomScale)
        m_pSliderPartZoom->setValue(nScale);   // takes the scale and places the region
    else
        SetDisplayRegion();
    return true;
}

bool CPlayWnd::On_PartZoomScalePlus()
{
    if (!IsPlayingOrPaused(m_nPlayState) || !m_pSliderPartZoom || m_nZoomScale >= kZoomMax)
        return false;
    // Moves the slider only; its signal updates m_nZoomScale. The last step is shortened: from
    // 1590 it goes to 1600, not 1620.
    m_pSliderPartZoom->setValue(std::min(m_nZoomScale + kZoomStep, kZoomMax));
    ShowPartZoomCtrl(true);
    return true;
}

bool CPlayWnd::On_PartZoomScaleMinus()
{
    if (!IsPlayingOrPaused(m_nPlayState) || !m_pSliderPartZoom || m_nZoomScale <= kZoomMin)
        return false;
    // From 110 the next step would be 80, so it stops at 100.
    m_pSliderPartZoom->setValue(std::max(m_nZoomScale - kZoomStep, kZoomMin));
    ShowPartZoomCtrl(true);
    return true;
}

void CPlayWnd::wheelEvent(QWheelEvent *pEvent)
{
    if (!IsSelectedWnd() || !m_bPartZoom)
        return;
    // Qt reports 120 for a usual wheel notch. Only the sign of the result counts, so an event of
    // 240 still zooms by one step.
    const int nNotches = pEvent->angleDelta().y() / 120;
    if (nNotches > 0)
        On_PartZoomScalePlus();
    else if (nNotches < 0)
        On_PartZoomScaleMinus();
    // Shown again even when the zoom is at its limit, so the user can see why nothing changes.
    ShowPartZoomCtrl(true);
}

// ---- Rotation, colour, overlays, motion flow

bool CPlayWnd::SetRotateAngle(int nAngle)
{
    if (m_lPort == -1)
        return false;
    if (Kestra_SetRotateAngle(m_lPort, 0, nAngle) == 0) {
        qDebug("CPlayWnd::SetRotateAngle() Kestra_SetRotateAngle Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
        return false;
    }
    // Stored before the region is placed, because SetDisplayRegion reads the angle to decide
    // whether width and height are swapped.
    m_nRotateAngle = nAngle;
    if (m_bPartZoom)
        SetDisplayRegion();
    return true;
}

bool CPlayWnd::SetColor(int nBrightness, int nContrast, int nSaturation, int nHue)
{
    if (m_lPort == -1)
        return false;
    if (Kestra_SetColor(m_lPort, 0, nBrightness, nContrast, nSaturation, nHue) == 0) {
        qDebug("Kestra_SetColor dwErr=%u", Kestra_GetLastError(m_lPort));
        return false;
    }
    return true;
}

// Accepts three kinds of overlay and switches one per call; another flag is refused before it
// reaches the library.
bool CPlayWnd::RenderPrivateData(int nFlag, bool bOn)
{
    if ((nFlag != KESTRA_RENDER_ANA_INTEL_DATA && nFlag != KESTRA_RENDER_MD && nFlag != KESTRA_RENDER_ADD_POS) ||
        m_lPort == -1)
        return false;
    if (Kestra_RenderPrivateData(m_lPort, nFlag, bOn ? 1 : 0) == 0) {
        const unsigned int nErr = Kestra_GetLastError(m_lPort);
        if (nFlag == KESTRA_RENDER_ANA_INTEL_DATA)
            qDebug("Kestra_RenderPrivateData KESTRA_RENDER_ANA_INTEL_DATA dwErr=%u", nErr);
        else if (nFlag == KESTRA_RENDER_MD)
            qDebug("Kestra_RenderPrivateData KESTRA_RENDER_MD dwErr=%u", nErr);
        else
            qDebug("Kestra_RenderPrivateData KESTRA_RENDER_ADD_POS dwErr=%u", nErr);
        return false;
    }
    // The mask records which overlays are on. It changes only after the library has agreed, and
    // the other bits stay as they are.
    if (bOn)
        m_nRenderPrivateFlags |= nFlag;
    else
        m_nRenderPrivateFlags &= ~nFlag;
    return true;
}

bool CPlayWnd::SetMotionFlow(int n)
{
    if (m_lPort == -1)
        return false;
    if (Kestra_MotionFlow(m_lPort, n) == 0) {
        qDebug("CPlayWnd::SetMotionFlow() Kestra_MotionFlow Fail dwErr=%u", Kestra_GetLastError(m_lPort));
        return false;
    }
    m_nMotionFlow = n;
    return true;
}

// ---- Picture facts

bool CPlayWnd::GetImageSize(int *pnWidth, int *pnHeight)
{
    if (m_lPort == -1 || !pnWidth || !pnHeight) {
        qDebug("GetImageSize fail 1");
        return false;
    }
    // Locals take the answer, so a failed call changes neither the caller's values nor the stored
    // picture size.
    int nWidth = 0, nHeight = 0;
    if (Kestra_GetPictureSize(m_lPort, &nWidth, &nHeight) == 0) {
        qDebug("GetImageSize fail 2");
        return false;
    }
    m_nPictureWidth = nWidth;
    m_nPictureHeight = nHeight;
    *pnWidth = nWidth;
    *pnHeight = nHeight;
    return true;
}

// The caller's buffer must hold at least sizeof m_byWatermark bytes, as no size is passed. The
// lock keeps the bytes from changing during the copy, provided that the writer takes it too.
bool CPlayWnd::GetWatermarkInfo(void *pBuf)
{
    if (!pBuf)
        return false;
    QMutexLocker lock(&m_mutexShared);
    std::memcpy(pBuf, m_byWatermark, sizeof m_byWatermark);
    return true;
}

bool CPlayWnd::GetVideoInfo(VIDEO_INFO *pInfo)
{
    if (!pInfo)
        return false;
    pInfo->strFilePath = m_strFilePath;
    pInfo->nFrameRate = m_nFrameRate;
    pInfo->nWidth = m_nFrameWidth;
    pInfo->nHeight = m_nFrameHeight;
    return true;
}

// ---- Sound

bool CPlayWnd::EnableSound(bool bSound)
{
    if (m_lPort == -1)
        return false;
    // m_nSoundState follows only after the library call succeeds, so SetVolume can rely on it to
    // tell whether the sound still has to be switched.
    if (bSound) {
        if (Kestra_PlaySoundShare(m_lPort) == 0) {
            qDebug("CPlayWnd::EnableSound() Kestra_PlaySoundShare Fail dwErr=%u", Kestra_GetLastError(m_lPort));
            return false;
        }
    } else if (Kestra_StopSoundShare(m_lPort) == 0) {
        qDebug("CPlayWnd::EnableSound() Kestra_StopSoundShare Fail dwErr=%u", Kestra_GetLastError(m_lPort));
        return false;
    }
    m_nSoundState = bSound ? 1 : 0;
    return true;
}

// Brings the sound switch to the wanted state first and then sets the volume. With bSound false
// the volume is not touched, so the level is there again when the sound comes back.
bool CPlayWnd::SetVolume(bool bSound, int nVolume)
{
    if (m_lPort == -1 || !IsPlayingOrPaused(m_nPlayState))
        return false;
    if (m_nSoundState == -1 || m_nSoundState != (bSound ? 1 : 0))
        EnableSound(bSound);
    if (!bSound)
        return true;
    // Clamped before the cast: 70000 would otherwise wrap round to 4464 and sound much quieter
    // than asked.
    if (Kestra_SetVolume(m_lPort, (unsigned short)std::clamp(nVolume, 0, 65535)) == 0) {
        qDebug("CPlayWnd::SetVolume() Kestra_SetVolume Fail dwErr=%u", Kestra_GetLastError(m_lPort));
        return false;
    }
    return true;
}

// ---- The text on the video

void CPlayWnd::SetInfoText(const QString &strText, bool bClickable, const QString &strCapFilePath)
{
    {
        // Text and picture path change under one lock, because DrawInfoText reads the text on the
        // render thread.
        QMutexLocker lock(&m_mutexShared);
        m_strInfoText = strText.left(kMaxInfoChars);
        m_strCapFilePath = strCapFilePath;
    }
    m_bInfoTextClickable = bClickable;
    // A height of 0 leaves no clickable strip, without waiting for the next picture to be drawn.
    if (!bClickable)
        m_nInfoTextHeight = 0;
    // A paused or ended picture is drawn again, so the text appears or goes at once; while stopped
    // there is no picture and the call fails harmlessly.
    if (m_lPort >= 0)
        Kestra_RefreshPlay(m_lPort);
}

QString CPlayWnd::GetInfoText() const
{
    QMutexLocker lock(&m_mutexShared);
    return m_strInfoText;
}

QString CPlayWnd::GetCapFilePath() const
{
    QMutexLocker lock(&m_mutexShared);
    return m_strCapFilePath;
}

void CPlayWnd::RestartInfoTimer()
{
    // Stopping the old timer gives a new text its full time; otherwise the timer of the text
    // before it could end it early.
    if (m_nInfoTimerId)
        killTimer(m_nInfoTimerId);
    m_nInfoTimerId = startTimer(kInfoTextMs);
}

bool CPlayWnd::On_DelayDisplayInfoTimer(bool bEnable)
{
    // The exchange takes a waiting notice and clears it together, so each is shown once. 1 and 2
    // choose the text, and with 0 the current text stays.
    const int nNotice = m_nPendingNotice.exchange(0);
    if (nNotice == 1)
        SetInfoText(LangText("IDS_MainWnd_ConCapCompleted", "Continuous shooting completed."), false, QString());
    else if (nNotice == 2)
        SetInfoText(LangText("IDS_Global_DiskNotEnough", "No enough space."), false, QString());
    if (bEnable) {
        RestartInfoTimer();
        return m_nInfoTimerId != 0;
    }
    if (m_nInfoTimerId) {
        killTimer(m_nInfoTimerId);
        m_nInfoTimerId = 0;
    }
    return true;
}

// Render thread: paints onto the library's picture before it is posted to the label.
void CPlayWnd::DrawInfoText(KESTRA_PICTURE *pPicture)
{
    // The text is copied under the lock and drawn from the copy, so SetInfoText on another thread
    // does not wait for the painting.
    QString strText;
    {
        QMutexLocker lock(&m_mutexShared);
        strText = m_strInfoText;
    }
    // The text starts 5 pixels in from the left and top, so a picture of 5 pixels or less has no
    // room for it.
    if (strText.isEmpty() || !pPicture || !pPicture->pBgra || pPicture->nWidth <= 5 || pPicture->nHeight <= 5)
        return;
    // The image wraps the library's buffer without copying, so the painter writes straight into
    // the picture. The stride is passed because rows may be longer than width times 4 bytes, and
    // the image must not outlive the buffer.
    QImage img(pPicture->pBgra, pPicture->nWidth, pPicture->nHeight, pPicture->nStride, QImage::Format_RGB32);
    QPainter painter(&img);
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPixelSize(20);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    // In a picture of 640 by 480 this is 635 by 475 at (5, 5), ending exactly at the right and
    // bottom edges.
    const QRect rcText(5, 5, pPicture->nWidth - 5, pPicture->nHeight - 5);
    const int nFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    // The text wraps at the picture's width, so its height is known only after measuring with this
    // font and rectangle. It is measured again for each picture, as the size may change.
    if (m_bInfoTextClickable)
        m_nInfoTextHeight = painter.boundingRect(rcText, nFlags, strText).height();
    else
        m_nInfoTextHeight = 0;
    painter.setPen(QColor(255, 255, 0));
    painter.drawText(rcText, nFlags, strText);
}
