// The merge dialog's read-only save-path box: styled like QLineEditEx, but dark text on white.
#pragma once

#include <QLineEdit>

class QMergeLineEditEx : public QLineEdit
{
    Q_OBJECT
public:
    explicit QMergeLineEditEx(QWidget *parent = nullptr);
};
