// What the playlist tests share: colour checks on pictures, the program's language files put
// beside the test executable, and the child labels of an entry widget.
#pragma once

#include "ui/CLanguageParser.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>

namespace playlisttest {

inline bool Near(const QColor &a, const QColor &b, int nTolerance = 6)
{
    return qAbs(a.red() - b.red()) <= nTolerance && qAbs(a.green() - b.green()) <= nTolerance
        && qAbs(a.blue() - b.blue()) <= nTolerance;
}

inline QColor PixelOf(const QPixmap &pix, int x, int y)
{
    return pix.toImage().pixelColor(x, y);
}

// Whether a colour appears anywhere in the picture.
inline bool Shows(const QImage &img, const QColor &clr, int nTolerance = 6)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (Near(img.pixelColor(x, y), clr, nTolerance))
                return true;
    return false;
}

inline QString LanguageDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("languages"));
}

// The program's own files, where the lookup looks for them; the lookup starts unloaded.
inline bool InstallLanguageFiles()
{
    CLanguageParser::DestroyInstance();
    QDir().mkpath(LanguageDir());
    for (const char *szName : {"Language_en.xml", "Language_zh_chs.xml"}) {
        const QString strTo = QDir(LanguageDir()).filePath(QString::fromLatin1(szName));
        QFile::remove(strTo);
        if (!QFile::copy(QStringLiteral(LUMIVUE_SOURCE_DIR "/languages/") + QString::fromLatin1(szName), strTo))
            return false;
    }
    return true;
}

inline void RemoveLanguageFiles()
{
    CLanguageParser::DestroyInstance();
    QDir(LanguageDir()).removeRecursively();
}

// The colours of a lock picture's padlock (resources/skin/strips.txt) and where it lies in the
// 60 x 50 overlay.
const QColor kLockNoKeyColour(0xe0, 0xa0, 0x30);
const QColor kLockKeyColour(0x3f, 0xa9, 0xf5);
constexpr int kLockX = 50;
constexpr int kLockY = 42;

} // namespace playlisttest
