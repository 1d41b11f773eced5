/*
 * Draws an icon chosen by state and a caption, without the base class's painting. SetText computes
 * the button's size from values that SetBkImage and SetImage store, so it has to be called after
 * both; a later image change does not resize the button until the next SetText.
 */
#include "ui/CCorvSkinButton.h"

#include <QFontMetrics>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

CCorvSkinButton::CCorvSkinButton(QWidget *parent)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

bool CCorvSkinButton::SetBkImage(QString strPath)
{
    const QSize size = QImageReader(strPath).size();
    if (!size.isValid())
        return false;
    m_nBkRowHeight = size.height() / 4;
    return true;
}

bool CCorvSkinButton::SetImage(QString strPath, bool bNoDisabled, bool bNoHover)
{
    if (strPath == m_strImagePath)
        return true;
    m_strip = SkinStrip();
    m_bNoDisabled = bNoDisabled;
    m_bNoHover = bNoHover;
    SkinStrip strip;
    if (!strip.Load(strPath, bNoDisabled, bNoHover))
        return false;
    m_strip = strip;
    m_strImagePath = strPath;
    m_nIconRowHeight = m_strip.nRowHeight;
    m_nIconStripWidth = m_strip.nWidth;
    m_bSelected = false;
    update();
    return true;
}

bool CCorvSkinButton::SetText(QString strText, QColor color, QFont font)
{
    // Measured first, because the text and the font are moved into the members just below.
    const int nTextWidth = QFontMetrics(font).horizontalAdvance(strText);
    m_strText = std::move(strText);
    m_clrText = color;
    m_fontText = std::move(font);
    // One strip width is added for each side: a 40 pixel caption with a 16 pixel strip gives 40 +
    // 2 * 16 = 72.
    setFixedSize(nTextWidth + 2 * m_nIconStripWidth, m_nBkRowHeight);
    update();
    return true;
}

bool CCorvSkinButton::SetSelected(bool bSelected)
{
    if (bSelected != m_bSelected) {
        m_bSelected = bSelected;
        update();
    }
    return true;
}

// Decides by the flags given to SetImage, not by the pixmaps. A disabled button without a disabled
// row is therefore judged by hover and selection like an enabled one.
int CCorvSkinButton::PaintState() const
{
    if (!isEnabled() && !m_bNoDisabled)
        return SkinStrip::Disabled;
    if (m_bHovered && !m_bNoHover)
        return SkinStrip::Hover;
    if (m_bSelected)
        return SkinStrip::Pressed;
    return SkinStrip::Normal;
}

void CCorvSkinButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPixmap *apPix[4] = {&m_strip.pixNormal, &m_strip.pixHover, &m_strip.pixPressed, &m_strip.pixDisabled};
    const QPixmap &pix = *apPix[PaintState()];
    if (!pix.isNull())
        painter.drawPixmap(QRect(1, 1, 16, 16), pix);
    if (!m_strText.isEmpty()) {
        painter.setFont(m_fontText);
        painter.setPen(m_clrText);
        painter.drawText(QPoint(20, 13), m_strText);
    }
}

void CCorvSkinButton::enterEvent(QEnterEvent *pEvent)
{
    m_bHovered = true;
    update();
    QPushButton::enterEvent(pEvent);
}

void CCorvSkinButton::leaveEvent(QEvent *pEvent)
{
    m_bHovered = false;
    m_bSelected = false;
    update();
    QPushButton::leaveEvent(pEvent);
}

void CCorvSkinButton::mouseReleaseEvent(QMouseEvent *pEvent)
{
    QPushButton::mouseReleaseEvent(pEvent);
    // Set after the base class has emitted clicked(), so this overrides a SetSelected(false) made
    // in a directly connected slot. Hover is dropped as well, since PaintState would otherwise
    // return Hover before it looks at the selection.
    m_bSelected = true;
    m_bHovered = false;
    update();
}
