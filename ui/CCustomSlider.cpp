#include "ui/CCustomSlider.h"

#include <QMouseEvent>

#include <algorithm>

CCustomSlider::CCustomSlider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::NoFocus);
}

int CCustomSlider::PositionAt(int nX) const
{
    // A collapsed slider (width 0) has no position to offer; dividing by it would crash.
    if (width() <= 0)
        return -1;
    return int((qint64(maximum() - minimum()) * nX) / width());
}

void CCustomSlider::MoveTo(int nX)
{
    // A slider without width has no position at all.
    if (width() <= 0)
        return;
    // Past either end the position is that end: a value beyond it would mean nothing to the
    // receivers (no frame to seek to, a volume they refuse), and a fast drag released beyond the
    // left end must still reach the first frame or silence.
    const int nPos = std::clamp(PositionAt(nX), 0, maximum());
    setValue(nPos);
    emit Sig_ChangeValue(nPos);
}

void CCustomSlider::mousePressEvent(QMouseEvent *)
{
    emit Sig_MousePress();
}

void CCustomSlider::mouseMoveEvent(QMouseEvent *pEvent)
{
    if (pEvent->buttons() != Qt::NoButton)
        MoveTo(int(pEvent->position().x()));
}

void CCustomSlider::mouseReleaseEvent(QMouseEvent *pEvent)
{
    MoveTo(int(pEvent->position().x()));
    emit Sig_MouseRelease();
}
