/*
 * Styles a label through a sheet rebuilt from colour, size and weight; a new label starts with
 * white, 10 px, normal weight.
 */
#include "ui/TextLabel.h"

TextLabel::TextLabel(QWidget *parent)
    : QLabel(parent)
{
    SetTextStyle(QColor(255, 255, 255), 10, false);
}

QString TextLabel::TextStyleSheet(const QColor &color, int nPixelSize, bool bBold)
{
    // Red, 12 and true give font-size: 12px, font-weight: bold and color: rgb(255,0,0).
    return QStringLiteral("#TextLabel {\n\tfont-family: \"微软雅黑\";\n\tfont-size: ") + QString::number(nPixelSize)
        + QStringLiteral("px; \n   font-weight: ") + (bBold ? QStringLiteral("bold") : QStringLiteral("normal"))
        + QStringLiteral("; \n\tcolor: rgb(") + QString::number(color.red()) + QLatin1Char(',')
        + QString::number(color.green()) + QLatin1Char(',') + QString::number(color.blue()) + QStringLiteral("); \n}");
}

// Setting the name on each call keeps the #TextLabel selector matching even if the label was
// renamed in between.
bool TextLabel::SetTextStyle(QColor color, int nPixelSize, bool bBold)
{
    // Every label carries the same object name; each one's own sheet applies to itself only.
    setObjectName(QStringLiteral("TextLabel"));
    setStyleSheet(TextStyleSheet(color, nPixelSize, bBold));
    return true;
}
