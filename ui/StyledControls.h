// Thin wrappers that name themselves and apply the skin's style sheet at construction; they add no
// behaviour of their own.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>

class QCheckBoxEx : public QCheckBox
{
    Q_OBJECT
public:
    explicit QCheckBoxEx(QWidget *parent = nullptr);
};

class QComboBoxEx : public QComboBox
{
    Q_OBJECT
public:
    explicit QComboBoxEx(QWidget *parent = nullptr);
};

class QDoubleSpinBoxEx : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit QDoubleSpinBoxEx(QWidget *parent = nullptr);
};

class QLineEditEx : public QLineEdit
{
    Q_OBJECT
public:
    explicit QLineEditEx(QWidget *parent = nullptr);
};

class QMenuEx : public QMenu
{
    Q_OBJECT
public:
    explicit QMenuEx(QWidget *parent = nullptr);
};

class QRadioButtonEx : public QRadioButton
{
    Q_OBJECT
public:
    explicit QRadioButtonEx(QWidget *parent = nullptr);
};
