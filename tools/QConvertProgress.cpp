/*
 * Changes only the look of a QProgressBar; the rules match by object name, which must therefore
 * stay as set here.
 */
#include "tools/QConvertProgress.h"

QConvertProgress::QConvertProgress(QWidget *parent)
    : QProgressBar(parent)
{
    setObjectName(QStringLiteral("QConvertProgress"));
    setStyleSheet(QStringLiteral(
        "#QConvertProgress{border-radius:1px;text-align:center;border-image:url(:/Resources/combine_progress_1.png);}"
        "#QConvertProgress::chunk{background-image:url(:/Resources/combine_progress_2.png);}"));
}
