/*
 * Paints a push button entirely from its own pixmaps and text. The setters store what to draw and
 * request a repaint, the enter and leave events keep the hover flag, and paintEvent asks IconState
 * which icon row applies. The size comes from the background strip alone, so neither the caption
 * nor the icon changes it.
 */
#include "tools/SkinMergeButton.h"

#include <QPainter>

SkinMergeButton::SkinMergeButton(QWidget *parent)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

bool SkinMergeButton::SetText(QString strText, QColor color, QFont font)
{
    m_strText = std::move(strText);
    m_clrText = color;
    m_fontText = std::move(font);
    update();
    return true;
}

bool SkinMergeButton::SetBackgroundImage(QString strPath, bool bNoDisableRow, bool bNoHoverRow)
{
    m_pixBackground = QPixmap();
    m_bNoDisableRow = bNoDisableRow;
    m_bNoHoverRow = bNoHoverRow;
    QPixmap pixStrip;
    if (!pixStrip.load(strPath))
        return false;
    // Each absent row shortens the strip by one: a 60 x 96 strip with all four rows gives 96 / 4 =
    // 24, so the button becomes 60 x 24.
    const int nRows = 4 - (bNoDisableRow ? 1 : 0) - (bNoHoverRow ? 1 : 0);
    m_nRowHeight = pixStrip.height() / nRows;
    m_nRowWidth = pixStrip.width();
    // A strip with fewer pixel lines than rows divides to 0 and is refused, which leaves the
    // background empty.
    if (m_nRowHeight <= 0)
        return false;
    m_pixBackground = pixStrip.copy(0, 0, m_nRowWidth, m_nRowHeight);
    setFixedSize(m_nRowWidth, m_nRowHeight);
    m_bSelected = false;
    update();
    return true;
}

bool SkinMergeButton::SetIconImage(QString strPath, bool bNoDisableRow, bool bNoHoverRow)
{
    if (strPath == m_strIconPath)
        return true;
    m_icon = SkinStrip();
    m_bNoDisableRow = bNoDisableRow;
    m_bNoHoverRow = bNoHoverRow;
    SkinStrip icon;
    if (!icon.Load(strPath, bNoDisableRow, bNoHoverRow))
        return false;
    m_icon = icon;
    m_strIconPath = strPath;
    m_bSelected = false;
    update();
    return true;
}

bool SkinMergeButton::SetSelected(bool bSelected)
{
    if (m_bSelected != bSelected) {
        m_bSelected = bSelected;
        update();
    }
    return true;
}

// Disabled wins over hover, and hover over selected. A missing disabled or hover row falls through
// to the next test, while a missing pressed or normal row gives -1.
int SkinMergeButton::IconState() const
{
    if (!isEnabled() && !m_icon.pixDisabled.isNull())
        return SkinStrip::Disabled;
    if (m_bHover && !m_icon.pixHover.isNull())
        return SkinStrip::Hover;
    const int nState = m_bSelected ? SkinStrip::Pressed : SkinStrip::Normal;
    const QPixmap &pix = nState == SkinStrip::Pressed ? m_icon.pixPressed : m_icon.pixNormal;
    return pix.isNull() ? -1 : nState;
}

void SkinMergeButton::enterEvent(QEnterEvent *pEvent)
{
    m_bHover = true;
    update();
    QPushButton::enterEvent(pEvent);
}

void SkinMergeButton::leaveEvent(QEvent *pEvent)
{
    m_bHover = false;
    update();
    QPushButton::leaveEvent(pEvent);
}

void SkinMergeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_pixBackground.isNull())
        painter.drawPixmap(rect(), m_pixBackground);
    // The state is used as an index here, so the order of this array must match the SkinStrip
    // state values; -1 is filtered out before the lookup.
    const QPixmap *apIcon[4] = {&m_icon.pixNormal, &m_icon.pixHover, &m_icon.pixPressed, &m_icon.pixDisabled};
    const int nState = IconState();
    if (nState >= 0)
        painter.drawPixmap(QRect(4, 4, 16, 16), *apIcon[nState]);
    if (!m_strText.isEmpty()) {
        painter.setFont(m_fontText);
        painter.setPen(m_clrText);
        painter.drawText(QPoint(25, 17), m_strText);
    }
}
