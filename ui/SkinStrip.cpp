/*
 * Cuts a vertical image strip into one picture per button state. RowOf gives a state's row, or -1
 * when the strip has none, and Load then leaves that picture null.
 */
#include "ui/SkinStrip.h"

#include <QtDebug>

int SkinStrip::RowOf(int nState, bool bNoDisabled, bool bNoHover)
{
    // Without a hover row the later rows move up: pressed from 2 to 1, disabled from 3 to 2.
    const int nPressed = bNoHover ? 1 : 2;
    switch (nState) {
    case Normal: return 0;
    case Hover: return bNoHover ? -1 : 1;
    case Pressed: return nPressed;
    case Disabled: return bNoDisabled ? -1 : nPressed + 1;
    default: return -1;
    }
}

bool SkinStrip::Load(const QString &strPath, bool bNoDisabled, bool bNoHover)
{
    *this = SkinStrip();
    QPixmap pixStrip;
    if (!pixStrip.load(strPath)) {
        qWarning("SkinStrip::Load() cannot load %s", qUtf8Printable(strPath));
        return false;
    }
    const int nRows = 4 - (bNoDisabled ? 1 : 0) - (bNoHover ? 1 : 0);
    // A strip whose height is not a whole number of rows would cut every picture shifted.
    if (pixStrip.height() < nRows || pixStrip.height() % nRows != 0) {
        qWarning("SkinStrip::Load() %s: height %d is not %d rows", qUtf8Printable(strPath), pixStrip.height(), nRows);
        return false;
    }
    // A strip 90 high without a disabled row has three rows of 30, and the pressed picture is
    // copied from y = 60.
    nRowHeight = pixStrip.height() / nRows;
    nWidth = pixStrip.width();
    // Listed in the order of the state values, which index it.
    QPixmap *apPix[4] = {&pixNormal, &pixHover, &pixPressed, &pixDisabled};
    for (int nState = Normal; nState <= Disabled; ++nState) {
        const int nRow = RowOf(nState, bNoDisabled, bNoHover);
        if (nRow >= 0)
            *apPix[nState] = pixStrip.copy(0, nRow * nRowHeight, nWidth, nRowHeight);
    }
    return true;
}
