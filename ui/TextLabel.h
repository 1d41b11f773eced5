// A label whose whole look is one call: colour, pixel size and weight in "微软雅黑".
#pragma once

#include <QColor>
#include <QLabel>

class TextLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TextLabel(QWidget *parent = nullptr);

    // Replaces the label's style; the colour's alpha is not used (the text is always opaque).
    bool SetTextStyle(QColor color, int nPixelSize, bool bBold);
    static QString TextStyleSheet(const QColor &color, int nPixelSize, bool bBold);
};
