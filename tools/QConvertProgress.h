// The progress bar of a conversion row: skinned frame and chunk, range 0 to 100, text centred.
#pragma once

#include <QProgressBar>

class QConvertProgress : public QProgressBar
{
    Q_OBJECT
public:
    explicit QConvertProgress(QWidget *parent = nullptr);
};
