// The skin manifest (resources/skin/strips.txt): which resource images the build draws, from
// which SVG, at which cell size, with how many state rows and which colours per row. The format is
// described at the top of the manifest itself. The generator and the resource test share this
// reader so that both agree on what every image must look like.
#pragma once

#include <QList>
#include <QSize>
#include <QString>

namespace skin {

// Row states of a strip, top to bottom in this order when several are stacked. Image is a plain
// picture that is not a button state (a background, a pointer, a logo).
enum class RowState { Normal, Hover, Pressed, Disabled, Image };

struct RowColours
{
    RowState eState = RowState::Image;
    QString strFg;   // replaces "currentColor" in the drawing: "#rrggbb" or "none"; empty = not given
    QString strBg;   // replaces "backColor"; empty = not given ("none" is used)
};

struct StripEntry
{
    QString strOutput;          // path below Resources/, e.g. "top_close.png"
    QString strSvg;             // file name in the SVG folder
    QSize sizeCell;             // one row
    QList<RowColours> lstRows;  // top to bottom
    int nFrames = 0;            // animations (".gif") only: frames of one turn
    int nDelayMs = 0;           // animations only: time per frame
    QString strMatte;           // animations only: the background the edges are blended with
    QString strSheet;           // backdrop of the contact sheet; empty = the dark player theme
    int nLine = 0;              // line in the manifest, for messages

    int Rows() const { return static_cast<int>(lstRows.size()); }
    QSize StripSize() const { return {sizeCell.width(), sizeCell.height() * Rows()}; }
    bool IsAnimation() const { return strOutput.endsWith(QLatin1String(".gif")); }
};

struct Manifest
{
    QList<StripEntry> lstEntries;
};

QString RowStateName(RowState eState);

// Reads the manifest text. On the first bad line returns false and sets *pstrError to
// "<strFileName>:<line>: <reason>"; *pManifest is then incomplete.
bool ParseManifest(const QString &strText, const QString &strFileName, Manifest *pManifest, QString *pstrError);

// Reads the file and parses it; a file that cannot be read is an error too.
bool LoadManifest(const QString &strPath, Manifest *pManifest, QString *pstrError);

} // namespace skin
