// A horizontal slider that jumps to the point clicked or dragged to and reports it by its own
// signals; a click never moves it by a page step. Its minimum is always 0.
#pragma once

#include <QSlider>

class CCustomSlider : public QSlider
{
    Q_OBJECT
public:
    explicit CCustomSlider(QWidget *parent = nullptr);

    // The position under x: maximum x x / width, truncated (negative left of the slider); -1 for a
    // slider without width. The signals report it within 0 and the maximum.
    int PositionAt(int nX) const;

signals:
    void Sig_ChangeValue(int nPos);
    void Sig_MousePress();
    void Sig_MouseRelease();

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseMoveEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;

private:
    void MoveTo(int nX);
};
