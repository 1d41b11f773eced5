// The row check box of the conversion table and of the playlist import list: a 16 x 16 skinned
// indicator in the light tool dialogs' grey.
#pragma once

#include <QCheckBox>

class QConvertCheckBoxEx : public QCheckBox
{
    Q_OBJECT
public:
    explicit QConvertCheckBoxEx(QWidget *parent = nullptr);
};
