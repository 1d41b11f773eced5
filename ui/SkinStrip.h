// A button's state pictures stacked vertically in one image: normal, hover, pressed, disabled, where
// the hover or the disabled row may be absent.
#pragma once

#include <QPixmap>
#include <QString>

struct SkinStrip
{
    QPixmap pixNormal, pixHover, pixPressed, pixDisabled;   // an absent row stays null
    int nRowHeight = 0;
    int nWidth = 0;

    // Row numbers of the states for the two flags; -1 for an absent row.
    static int RowOf(int nState, bool bNoDisabled, bool bNoHover);
    // Cuts the strip at strPath; false when the image cannot be loaded or is shorter than its rows.
    bool Load(const QString &strPath, bool bNoDisabled, bool bNoHover);

    enum State { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };
};
