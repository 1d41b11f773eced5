#include "tools/QMergeLineEditEx.h"

#include "ui/StyleSheets.h"

QMergeLineEditEx::QMergeLineEditEx(QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("QMergeLineEditEx"));
    // Its own base rule, then the focus, hover and disabled rules of QLineEditEx, which only
    // change the border image; the base rule that sheet starts with is overridden by ours first.
    setStyleSheet(QStringLiteral(
                      "QLineEdit{background-color:rgb(255, 255, 255);border:2px solid gray;"
                      "border-image:url(:/Resources/controls_input_bg_n.png);"
                      "selection-background-color:rgb(51,153,255);selection-color:white;"
                      "font-family:\"微软雅黑\";font-size:12px;font-weight:normal;color:rgb(10,10,10);}")
                  + StyleSheets::LineEditEx().section(QLatin1Char('}'), 1));
}
