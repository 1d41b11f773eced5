#include "playback/CVideoSurface.h"

#include <QMutexLocker>
#include <QPainter>
#include <QResizeEvent>

#include <cstring>

CVideoSurface::CVideoSurface(QWidget *parent) : QLabel(parent)
{
    m_sink.pUser = this;
    m_sink.fnGetSize = &CVideoSurface::GetSizeCallBack;
    m_sink.fnPostFrame = &CVideoSurface::PostFrameCallBack;
    m_nSinkWidth = width();
    m_nSinkHeight = height();
}

CVideoSurface::~CVideoSurface() = default;

QImage CVideoSurface::LastImage() const
{
    QMutexLocker lock(&m_mutex);
    return m_imgLatest;
}

void CVideoSurface::Clear()
{
    {
        QMutexLocker lock(&m_mutex);
        m_imgLatest = QImage();
    }
    m_nNewestSerial = 0;
    update();
}

void CVideoSurface::GetSizeCallBack(void *pUser, int *pnWidth, int *pnHeight)
{
    auto *pSurface = static_cast<CVideoSurface *>(pUser);
    if (pnWidth)
        *pnWidth = pSurface->m_nSinkWidth.load();
    if (pnHeight)
        *pnHeight = pSurface->m_nSinkHeight.load();
}

void CVideoSurface::PostFrameCallBack(void *pUser, const KESTRA_PICTURE *pPicture, unsigned int nSerial)
{
    static_cast<CVideoSurface *>(pUser)->PostFrame(pPicture, nSerial);
}

// Play thread.
void CVideoSurface::PostFrame(const KESTRA_PICTURE *pPicture, unsigned int nSerial)
{
    if (!pPicture || !pPicture->pBgra || pPicture->nWidth <= 0 || pPicture->nHeight <= 0 ||
        pPicture->nStride < pPicture->nWidth * 4)
        return;
    unsigned int nNewest = m_nNewestSerial.load();
    do {
        if (nSerial < nNewest)
            return;   // rendered before the last open, seek, step or stop
    } while (!m_nNewestSerial.compare_exchange_weak(nNewest, nSerial));
    // The library's pixels are valid only during this call: copy them once, here, so the GUI
    // thread only ever shares the copy.
    QMutexLocker lockSpare(&m_mutexSpare);
    QImage img = std::move(m_imgSpare);
    m_imgSpare = QImage();
    const QSize sz(pPicture->nWidth, pPicture->nHeight);
    if (img.size() != sz || !img.isDetached())
        img = QImage(sz, QImage::Format_RGB32);
    if (img.isNull())
        return;
    const qsizetype nRowBytes = qsizetype(pPicture->nWidth) * 4;
    for (int y = 0; y < pPicture->nHeight; ++y)
        std::memcpy(img.scanLine(y), pPicture->pBgra + qsizetype(y) * pPicture->nStride, size_t(nRowBytes));
    {
        QMutexLocker lock(&m_mutex);
        std::swap(m_imgLatest, img);
    }
    m_imgSpare = std::move(img);   // the picture replaced, shared by a paint under way or not
    lockSpare.unlock();
    ++m_nPosted;
    if (!m_bUpdatePending.exchange(true))
        QMetaObject::invokeMethod(this, [this] {
            m_bUpdatePending = false;
            update();
            emit Sig_FrameShown();
        }, Qt::QueuedConnection);
}

void CVideoSurface::paintEvent(QPaintEvent *pEvent)
{
    QImage img;
    {
        QMutexLocker lock(&m_mutex);
        img = m_imgLatest;   // implicit sharing: no pixel copy under the lock
    }
    if (img.isNull()) {
        QLabel::paintEvent(pEvent);   // the style sheet's dark background
        return;
    }
    QPainter painter(this);
    painter.drawImage(rect(), img);   // already scaled to this size on the play thread
}

void CVideoSurface::resizeEvent(QResizeEvent *pEvent)
{
    QLabel::resizeEvent(pEvent);
    m_nSinkWidth = pEvent->size().width();
    m_nSinkHeight = pEvent->size().height();
}
