/*
 * Draws a push button from one row of an image strip plus up to two texts. The mouse handlers,
 * SetSelected and Qt's enabled flag feed PaintState, and paintEvent uses the index it returns for
 * both the picture and the text colours. SetImage loads the strip and fixes the widget's size
 * through the virtual StripSize, so a subclass can choose another width.
 */
#include "ui/CSkinButton.h"

#include <QMouseEvent>
#include <QPainter>

CSkinButton::CSkinButton(QWidget *parent)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("CSkinButton"));
    for (int i = 0; i < 4; ++i)
        m_aclrText[i] = m_aclrRectText[i] = QColor(255, 255, 255);
}

bool CSkinButton::SetImage(QString strPath, bool bNoDisabled, bool bNoHover)
{
    // The stored path starts empty, so an empty path before the first load also returns true and
    // loads nothing. A repeated path leaves the selection as it is, while a new one clears it
    // below.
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
    // A strip 60 wide and 80 high with four rows makes the button 60 x 20.
    setFixedSize(StripSize(m_strip));
    m_bSelected = false;
    update();
    return true;
}

QSize CSkinButton::StripSize(const SkinStrip &strip) const
{
    return QSize(strip.nWidth, strip.nRowHeight);
}

bool CSkinButton::SetText(QString strText, QFont font, QColor clrNormal, QColor clrHover, QColor clrPressed,
                          QColor clrDisabled)
{
    m_strText = std::move(strText);
    m_fontText = std::move(font);
    m_aclrText[SkinStrip::Normal] = clrNormal;
    m_aclrText[SkinStrip::Hover] = clrHover;
    m_aclrText[SkinStrip::Pressed] = clrPressed;
    m_aclrText[SkinStrip::Disabled] = clrDisabled;
    update();
    return true;
}

bool CSkinButton::SetRectText(QString strText, QRect rect, QFont font, QColor clrNormal, QColor clrHover,
                              QColor clrPressed, QColor clrDisabled, int nAlignFlags)
{
    // Refused before any member changes, so the previous text and rectangle stay in use.
    if (rect.width() <= 0 || rect.height() <= 0)
        return false;
    m_strRectText = std::move(strText);
    m_rectText = rect;
    m_fontRectText = std::move(font);
    m_aclrRectText[SkinStrip::Normal] = clrNormal;
    m_aclrRectText[SkinStrip::Hover] = clrHover;
    m_aclrRectText[SkinStrip::Pressed] = clrPressed;
    m_aclrRectText[SkinStrip::Disabled] = clrDisabled;
    m_nRectTextAlign = nAlignFlags;
    update();
    return true;
}

void CSkinButton::SetToolTip(QString strTip)
{
    if (!strTip.isEmpty())
        m_strToolTip = std::move(strTip);
    if (!m_strToolTip.isEmpty())
        setToolTip(m_strToolTip);
}

bool CSkinButton::SetSelected(bool bSelected)
{
    if (bSelected != m_bSelected) {
        m_bSelected = bSelected;
        update();
    }
    return true;
}

int CSkinButton::PaintState() const
{
    // A strip without a disabled row draws a disabled button by the other rules.
    if (!isEnabled() && !m_bNoDisabled)
        return SkinStrip::Disabled;
    // Selected or pressed wins over hover: a selected button under the mouse keeps the pressed
    // picture.
    if (m_bSelected || m_bPressed)
        return SkinStrip::Pressed;
    if (m_bHovered && !m_bNoHover)
        return SkinStrip::Hover;
    return SkinStrip::Normal;
}

void CSkinButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int nState = PaintState();
    const QPixmap *apPix[4] = {&m_strip.pixNormal, &m_strip.pixHover, &m_strip.pixPressed, &m_strip.pixDisabled};
    // drawPixmap scales the picture to the whole widget. Without a picture the texts are still
    // drawn.
    if (!apPix[nState]->isNull())
        painter.drawPixmap(rect(), *apPix[nState]);
    if (!m_strText.isEmpty()) {
        painter.setFont(m_fontText);
        painter.setPen(m_aclrText[nState]);
        painter.drawText(rect(), Qt::AlignCenter, m_strText);
    }
    if (!m_strRectText.isEmpty()) {
        painter.setFont(m_fontRectText);
        painter.setPen(m_aclrRectText[nState]);
        painter.drawText(m_rectText, m_nRectTextAlign, m_strRectText);
    }
}

void CSkinButton::enterEvent(QEnterEvent *pEvent)
{
    m_bHovered = true;
    update();
    QPushButton::enterEvent(pEvent);
}

void CSkinButton::leaveEvent(QEvent *pEvent)
{
    m_bHovered = false;
    m_bPressed = false;
    update();
    QPushButton::leaveEvent(pEvent);
}

void CSkinButton::mousePressEvent(QMouseEvent *pEvent)
{
    // Set before the base handler, whose repaint for a left press then already finds the new
    // state.
    m_bPressed = true;
    QPushButton::mousePressEvent(pEvent);
}

void CSkinButton::mouseReleaseEvent(QMouseEvent *pEvent)
{
    // Cleared before the base handler, because that emits clicked: a slot that runs a modal dialog
    // would otherwise leave the button drawn as pressed meanwhile.
    m_bPressed = false;
    QPushButton::mouseReleaseEvent(pEvent);
}

StretchSkinButton::StretchSkinButton(QWidget *parent)
    : CSkinButton(parent)
{
}

QSize StretchSkinButton::StripSize(const SkinStrip &strip) const
{
    // The width is read when SetImage runs and fixed there, so it has to be set first: a button
    // 200 wide with 20 px rows stays 200 x 20.
    return QSize(width(), strip.nRowHeight);
}
