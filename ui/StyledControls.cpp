/*
 * Each constructor sets the object name and then the matching sheet from StyleSheets.cpp. The
 * check box, spin box, menu and radio button sheets select by that name, so giving such a widget
 * another name, as a Designer form's setupUi does, costs it its look.
 */
#include "ui/StyledControls.h"

#include "ui/StyleSheets.h"

QCheckBoxEx::QCheckBoxEx(QWidget *parent)
    : QCheckBox(parent)
{
    setObjectName(QStringLiteral("QCheckBoxEx"));
    setStyleSheet(StyleSheets::CheckBoxEx());
}

QComboBoxEx::QComboBoxEx(QWidget *parent)
    : QComboBox(parent)
{
    setObjectName(QStringLiteral("QComboBoxEx"));
    // This sheet selects by type, so it still applies under another object name.
    setStyleSheet(StyleSheets::ComboBoxEx());
}

QDoubleSpinBoxEx::QDoubleSpinBoxEx(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    setObjectName(QStringLiteral("QDoubleSpinBoxEx"));
    setStyleSheet(StyleSheets::DoubleSpinBoxEx());
}

QLineEditEx::QLineEditEx(QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("QLineEditEx"));
    setStyleSheet(StyleSheets::LineEditEx());
}

QMenuEx::QMenuEx(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("QMenuEx"));
    setStyleSheet(StyleSheets::MenuEx());
}

QRadioButtonEx::QRadioButtonEx(QWidget *parent)
    : QRadioButton(parent)
{
    setObjectName(QStringLiteral("QRadioButtonEx"));
    setStyleSheet(StyleSheets::RadioButtonEx());
}
