/*
 * Keeps one flag and shows it as a picture over section 0: a press there or SetChecked changes the
 * flag and asks for a repaint of that section alone, and paintSection then picks the picture from
 * the flag.
 */
#include "tools/CheckedHeader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

CheckedHeader::CheckedHeader(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
    setSectionsClickable(true);
}

void CheckedHeader::SetChecked(bool bChecked)
{
    if (!isEnabled())
        return;
    m_bChecked = bChecked;
    RepaintSection0();
}

void CheckedHeader::RepaintSection0()
{
    // Section 0 by its logical index: the columns may have been moved.
    const int nPos = sectionViewportPosition(0);
    const int nSize = sectionSize(0);
    if (orientation() == Qt::Horizontal)
        viewport()->update(nPos, 0, nSize, viewport()->height());
    else
        viewport()->update(0, nPos, viewport()->width(), nSize);
}

void CheckedHeader::mousePressEvent(QMouseEvent *pEvent)
{
    // The base class does not see a press on section 0, so no section click or resize starts from
    // it; presses elsewhere keep their usual effect.
    if (isEnabled() && logicalIndexAt(pEvent->position().toPoint()) == 0) {
        m_bChecked = !m_bChecked;
        RepaintSection0();
        emit toggled(m_bChecked);
        return;
    }
    QHeaderView::mousePressEvent(pEvent);
}

void CheckedHeader::paintSection(QPainter *pPainter, const QRect &rect, int nLogicalIndex) const
{
    // The base class may leave the painter changed, so its state is restored before the box is
    // drawn on top.
    pPainter->save();
    QHeaderView::paintSection(pPainter, rect, nLogicalIndex);
    pPainter->restore();
    if (nLogicalIndex != 0)
        return;
    const QPixmap pix(m_bChecked ? QStringLiteral(":/Resources/transcoding_checkbox_r.png")
                                 : QStringLiteral(":/Resources/transcoding_checkbox_n.png"));
    style()->drawItemPixmap(pPainter, rect, Qt::AlignCenter, pix);
}
