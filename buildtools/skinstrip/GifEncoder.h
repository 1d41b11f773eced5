// A small GIF89a writer for the loading animation: Qt reads GIF but has no writer.
//
// All frames share one global colour table built from their pixels. GIF has one transparent
// index and no partial alpha: pixels that are almost transparent become transparent, all others
// are blended with the matte colour, which should be the background the animation is shown on, so
// that antialiased edges and faint parts look right there. The animation loops forever; every frame replaces the
// whole picture (disposal "restore to background").
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

namespace skin {

// Frames must be non-empty and all of one size; nDelayMs is rounded to GIF's 1/100 s.
// Returns an empty array when the frames are unusable.
QByteArray EncodeGif(const QList<QImage> &lstFrames, int nDelayMs, QColor colMatte);

// GIF's variable-length LZW over palette indices below 2^nMinCodeSize, as the image data block
// wants it (before its split into sub-blocks).
QByteArray LzwEncode(const QByteArray &byIndices, int nMinCodeSize);

} // namespace skin
