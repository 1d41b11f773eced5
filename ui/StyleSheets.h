// Style sheets shared by several windows, compiled in.
#pragma once

#include <QString>

namespace StyleSheets {

// The scroll-bar look of every scroll area the program styles (decryption-key dialog, playlist,
// sync-play rulers): apply to the area's scroll bars.
QString VerticalScrollBar();
QString HorizontalScrollBar();

// The wrappers' own sheets (see StyledControls.h).
QString CheckBoxEx();
QString ComboBoxEx();
QString DoubleSpinBoxEx();
QString LineEditEx();
QString MenuEx();
QString RadioButtonEx();

} // namespace StyleSheets
