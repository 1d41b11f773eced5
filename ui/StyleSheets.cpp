/*
 * Builds Qt style sheets for the skin's scroll bars and input controls. Each function returns text
 * fixed at compile time and keeps no state, so calls may come in any order. Picture paths under
 * :/Resources/ are resolved at run time, so a renamed picture goes unnoticed by the build. Sheets
 * written with # selectors reach only a widget with that object name, which the constructors in
 * StyledControls.cpp set.
 */
#include "ui/StyleSheets.h"

namespace StyleSheets {

// The 13 px top and bottom margins make room for the two arrow buttons, which are 13 px high and
// placed against the margin edge by subcontrol-origin. A bar 200 px long keeps 174 px between them
// for the track. Change margin and button heights together, or they overlap or leave gaps. The
// min-height keeps the handle easy to grab when the content is very long.
QString VerticalScrollBar()
{
    return QStringLiteral(
        "QScrollBar:vertical{border:2px solid rgb(13, 34, 42);background:rgb(13, 34, 42);width:14px;margin:13px 0 13px 0;}"
        "QScrollBar::handle:vertical{background:rgb(53, 72, 80);min-height:20px;}"
        "QScrollBar::add-line:vertical{border:0px;background:rgb(13, 34, 42);height:13px;subcontrol-position:bottom;subcontrol-origin:margin;}"
        "QScrollBar::sub-line:vertical{border:0px;background:rgb(13, 34, 42);height:13px;subcontrol-position:top;subcontrol-origin:margin;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}"
        "QScrollBar::up-arrow:vertical{image:url(:/Resources/tongbubofang_scroll_up_n.png);}"
        "QScrollBar::up-arrow:vertical:hover{image:url(:/Resources/tongbubofang_scroll_up_h.png);}"
        "QScrollBar::up-arrow:vertical:pressed{image:url(:/Resources/tongbubofang_scroll_up_p.png);}"
        "QScrollBar::down-arrow:vertical{image:url(:/Resources/tongbubofang_scroll_down_n.png);}"
        "QScrollBar::down-arrow:vertical:hover{image:url(:/Resources/tongbubofang_scroll_down_h.png);}"
        "QScrollBar::down-arrow:vertical:pressed{image:url(:/Resources/tongbubofang_scroll_down_p.png);}");
}

// The margin shorthand runs top, right, bottom, left, so the 13 px here sit at the right and left
// ends, where add-line and sub-line go. Keep colours and sizes in step with the vertical sheet,
// since a scroll area can show both bars.
QString HorizontalScrollBar()
{
    return QStringLiteral(
        "QScrollBar:horizontal{border:2px solid rgb(13, 34, 42);background:rgb(13, 34, 42);height:14px;margin:0px 13px 0 13px;}"
        "QScrollBar::handle:horizontal{background:rgb(53, 72, 80);min-width:20px;}"
        "QScrollBar::add-line:horizontal{border:0px;background:rgb(13, 34, 42);width:13px;subcontrol-position:right;subcontrol-origin:margin;}"
        "QScrollBar::sub-line:horizontal{border:0px;background:rgb(13, 34, 42);width:13px;subcontrol-position:left;subcontrol-origin:margin;}"
        "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:none;}"
        "QScrollBar::left-arrow:horizontal{image:url(:/Resources/tongbubofang_scroll_left_n.png);}"
        "QScrollBar::left-arrow:horizontal:hover{image:url(:/Resources/tongbubofang_scroll_left_h.png);}"
        "QScrollBar::left-arrow:horizontal:pressed{image:url(:/Resources/tongbubofang_scroll_left_p.png);}"
        "QScrollBar::right-arrow:horizontal{image:url(:/Resources/tongbubofang_scroll_right_n.png);}"
        "QScrollBar::right-arrow:horizontal:hover{image:url(:/Resources/tongbubofang_scroll_right_h.png);}"
        "QScrollBar::right-arrow:horizontal:pressed{image:url(:/Resources/tongbubofang_scroll_right_p.png);}");
}

// A rule naming more states outranks one naming fewer, and between equals the later one wins, so
// the order hover, pressed, disabled matters. A checked box held down under the mouse matches
// checked, checked:hover and checked:pressed; the last two tie, pressed comes later, and
// controls_check_box_2_p.png is drawn. With hover moved below pressed, the press would no longer
// show.
QString CheckBoxEx()
{
    return QStringLiteral(
        "#QCheckBoxEx{font-family:\"微软雅黑\";font-size:12px;font-weight:normal;color:rgb(168,175,180);}"
        "#QCheckBoxEx:disabled{color:gray;}"
        "#QCheckBoxEx::indicator{width:16px;height:16px;}"
        "#QCheckBoxEx::indicator:unchecked{image:url(:/Resources/controls_check_box_n.png);}"
        "#QCheckBoxEx::indicator:unchecked:hover{image:url(:/Resources/controls_check_box_h.png);}"
        "#QCheckBoxEx::indicator:unchecked:pressed{image:url(:/Resources/controls_check_box_p.png);}"
        "#QCheckBoxEx::indicator:unchecked:disabled{image:url(:/Resources/controls_check_box_d.png);}"
        "#QCheckBoxEx::indicator:checked{image:url(:/Resources/controls_check_box_2_n.png);}"
        "#QCheckBoxEx::indicator:checked:hover{image:url(:/Resources/controls_check_box_2_h.png);}"
        "#QCheckBoxEx::indicator:checked:pressed{image:url(:/Resources/controls_check_box_2_p.png);}"
        "#QCheckBoxEx::indicator:checked:disabled{image:url(:/Resources/controls_check_box_2_d.png);}");
}

// A type selector also matches subclasses, so QComboBox covers QComboBoxEx, and QAbstractItemView
// covers the popup's list view, which gets the sheet as a descendant of the combo box. For the
// frame, hover:focus names two states and so outranks the single-state pressed rule wherever both
// match.
QString ComboBoxEx()
{
    // Type selectors on purpose: they also reach the combo box's popup list.
    return QStringLiteral(
        "QComboBox{font-family:\"微软雅黑\";font-size:12px;font-weight:normal;color:rgb(150,157,163);"
        "border:1px solid gray;border-image:url(:/Resources/controls_input_bg_n.png);}"
        "QComboBox:pressed{border-image:url(:/Resources/controls_input_bg_p.png);}"
        "QComboBox:hover:focus{border-image:url(:/Resources/controls_input_bg_h.png);}"
        "QComboBox:disabled{border-image:url(:/Resources/controls_input_bg_d.png);}"
        "QComboBox::drop-down{width:20px;border:0px;}"
        // The hover and pressed arrow selectors are kept as the skin has always written them.
        "QComboBox::down-arrow{image:url(:/Resources/controls_dropdown_n.png);}"
        "QComboBox:down-arrow:hover{image:url(:/Resources/controls_dropdown_h.png);}"
        "QComboBox:down-arrow:pressed{image:url(:/Resources/controls_dropdown_p.png);}"
        "QComboBox::down-arrow:disabled{image:url(:/Resources/controls_dropdown_d.png);}"
        "QAbstractItemView{border:1px solid rgb(73,93,102);color:rgb(221,223,223);"
        "selection-background-color:rgb(26,51,61);background-color:rgb(0,28,39);}");
}

// The frame changes to controls_input_bg_h.png only when the box has focus and the mouse is over
// it; either alone keeps the normal picture. border-image is given without slice numbers, so each
// picture is stretched over its whole box. The ID selector keeps these rules off the line edit
// inside the spin box.
QString DoubleSpinBoxEx()
{
    return QStringLiteral(
        "#QDoubleSpinBoxEx{font-family:\"微软雅黑\";font-size:12px;font-weight:normal;color:rgb(150,157,163);"
        "border:2px solid gray;border-image:url(:/Resources/controls_input_bg_n.png);}"
        "#QDoubleSpinBoxEx:disabled{border-image:url(:/Resources/controls_input_bg_d.png);}"
        "#QDoubleSpinBoxEx:hover:focus{border-image:url(:/Resources/controls_input_bg_h.png);}"
        "#QDoubleSpinBoxEx::up-button{border-image:url(:/Resources/controls_up_n.png);}"
        "#QDoubleSpinBoxEx::up-button:hover{border-image:url(:/Resources/controls_up_h.png);}"
        "#QDoubleSpinBoxEx::up-button:pressed{border-image:url(:/Resources/controls_up_p.png);}"
        "#QDoubleSpinBoxEx::up-button:disabled{border-image:url(:/Resources/controls_up_d.png);}"
        "#QDoubleSpinBoxEx::down-button{border-image:url(:/Resources/controls_down_n.png);}"
        "#QDoubleSpinBoxEx::down-button:hover{border-image:url(:/Resources/controls_down_h.png);}"
        "#QDoubleSpinBoxEx::down-button:pressed{border-image:url(:/Resources/controls_down_p.png);}"
        "#QDoubleSpinBoxEx::down-button:disabled{border-image:url(:/Resources/controls_down_d.png);}");
}

// readOnly is the widget's Qt property, tested when its rules are worked out, so changing it on a
// box already shown may need a style refresh before the frame follows. A focused read-only box
// matches both :focus and [readOnly="true"]:focus; the second is more specific, so
// controls_input_bg_d.png stays. A rule put in front of this text loses wherever it ties with one
// in it.
QString LineEditEx()
{
    // Type selectors: the merge dialog's line edit prepends its own base rule and reuses these.
    return QStringLiteral(
        "QLineEdit{background-color:rgb(0, 28, 39);border:2px solid gray;"
        "border-image:url(:/Resources/controls_input_bg_n.png);"
        "selection-background-color:rgb(51,153,255);selection-color:white;"
        "font-family:\"微软雅黑\";font-size:12px;font-weight:normal;color:rgb(163,168,171);}"
        "QLineEdit:focus{border-image:url(:/Resources/controls_input_bg_p.png);}"
        "QLineEdit::hover{border-image:url(:/Resources/controls_input_bg_h.png);}"
        "QLineEdit:disabled{border-image:url(:/Resources/controls_input_bg_d.png);}"
        // A box the user cannot type into (a folder chosen with a picker) must not look like one
        // that takes text: the disabled frame, also when hovered or focused.
        "QLineEdit[readOnly=\"true\"],QLineEdit[readOnly=\"true\"]:hover,QLineEdit[readOnly=\"true\"]:focus"
        "{border-image:url(:/Resources/controls_input_bg_d.png);}");
}

// The item's left padding, the indicator width and the separator's left margin share one 29 px
// tick column. Change them together, or the tick runs into the text or the line starts out of step
// with it. Exclusive indicators belong to one-choice action groups, non-exclusive ones to plain
// checkable actions; both show the same tick, also on the highlighted row.
QString MenuEx()
{
    return QStringLiteral(
        "#QMenuEx{background-color:rgb(0,28,39);border:1px solid rgb(0,0,0);margin:0px;"
        "font-family:\"微软雅黑\";font-size:12px;font-weight:normal;color:rgb(221,223,223);}"
        "#QMenuEx::item{border:0px solid transparent;padding-left:29px;padding-right:20px;padding-top:5px;padding-bottom:5px;}"
        "#QMenuEx::item:selected{background-color:rgb(26,51,61);}"
        "#QMenuEx::item:disabled{color:rgb(109,109,109);}"
        "#QMenuEx::separator{height:1px;background-color:rgb(26,51,61);margin-left:29px;margin-right:3px;}"
        "#QMenuEx::indicator{width:29px;height:28px;}"
        "#QMenuEx::indicator:non-exclusive:unchecked{}"
        "#QMenuEx::indicator:non-exclusive:unchecked:selected{}"
        "#QMenuEx::indicator:exclusive:unchecked{}"
        "#QMenuEx::indicator:exclusive:unchecked:selected{}"
        "#QMenuEx::indicator:non-exclusive:checked{image:url(:/Resources/menu_selected.png);}"
        "#QMenuEx::indicator:non-exclusive:checked:selected{image:url(:/Resources/menu_selected.png);}"
        "#QMenuEx::indicator:exclusive:checked{image:url(:/Resources/menu_selected.png);}"
        "#QMenuEx::indicator:exclusive:checked:selected{image:url(:/Resources/menu_selected.png);}");
}

// The state rules depend on their order just as in CheckBoxEx(): hover, pressed and disabled tie,
// so the last match wins.
QString RadioButtonEx()
{
    return QStringLiteral(
        "#QRadioButtonEx{font-family:\"微软雅黑\";font-size:12px;font-weight:normal;color:rgb(150,157,163);}"
        "#QRadioButtonEx:disabled{color:gray;}"
        "#QRadioButtonEx::indicator{width:12px;height:12px;}"
        "#QRadioButtonEx::indicator:unchecked{image:url(:/Resources/controls_radio_btn_n.png);}"
        "#QRadioButtonEx::indicator:unchecked:hover{image:url(:/Resources/controls_radio_btn_h.png);}"
        "#QRadioButtonEx::indicator:unchecked:pressed{image:url(:/Resources/controls_radio_btn_p.png);}"
        "#QRadioButtonEx::indicator:unchecked:disabled{image:url(:/Resources/controls_radio_btn_d.png);}"
        "#QRadioButtonEx::indicator:checked{image:url(:/Resources/controls_radio_btn_2_n.png);}"
        "#QRadioButtonEx::indicator:checked:hover{image:url(:/Resources/controls_radio_btn_2_h.png);}"
        "#QRadioButtonEx::indicator:checked:pressed{image:url(:/Resources/controls_radio_btn_2_p.png);}"
        "#QRadioButtonEx::indicator:checked:disabled{image:url(:/Resources/controls_radio_btn_2_d.png);}");
}

} // namespace StyleSheets
