/*
 * Skins a plain QCheckBox through its style sheet alone, leaving its behaviour to Qt.
 */
#include "tools/QConvertCheckBoxEx.h"

QConvertCheckBoxEx::QConvertCheckBoxEx(QWidget *parent)
    : QCheckBox(parent)
{
    // The # selectors below match this object name, so renaming an instance loses the look. A
    // checked box shows the same image when hovered, pressed or disabled; disabling it greys only
    // its text.
    setObjectName(QStringLiteral("QConvertCheckBoxEx"));
    setStyleSheet(QStringLiteral(
        "#QConvertCheckBoxEx{font-family:\"微软雅黑\";font-size:12px;font-weight:normal;color:rgb(168,175,180);}"
        "#QConvertCheckBoxEx:disabled{color:grey;}"
        "#QConvertCheckBoxEx::indicator{width:16px;height:16px;}"
        "#QConvertCheckBoxEx::indicator:unchecked{image:url(:/Resources/transcoding_checkbox_n.png);}"
        "#QConvertCheckBoxEx::indicator:unchecked:hover{image:url(:/Resources/transcoding_checkbox_h.png);}"
        "#QConvertCheckBoxEx::indicator:unchecked:pressed{image:url(:/Resources/transcoding_checkbox_n.png);}"
        "#QConvertCheckBoxEx::indicator:unchecked:disabled{image:url(:/Resources/controls_check_box_d.png);}"
        "#QConvertCheckBoxEx::indicator:checked{image:url(:/Resources/transcoding_checkbox_r.png);}"));
}
