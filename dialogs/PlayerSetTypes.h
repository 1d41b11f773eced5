// The record the settings dialog and the main window exchange: the main window fills one from its
// settings before each showing, and reads one back when the dialog announces Apply or OK. The
// language is not part of it. A plain value, copied field by field.
#pragma once

#include "config/ConfigTypes.h"
#include "playback/PlayerTypes.h"

#include <QDir>
#include <QString>

struct PLAYERSET_INFO
{
    int TopMode = TOP_MODE_NEVER;            // 0 never, 1 only while playing, 2 always
    bool ExitKeepPlaylistFiles = false;
    bool KeepPlayProgress = false;
    bool AutoAddSimilarFileName = false;
    bool AutoShowGuide = false;              // the dialog's own flag; the main window neither fills nor keeps it
    QString CapPicFolder = QDir::toNativeSeparators(QDir::rootPath());   // the root of the file system
    int CapPicSaveType = CAPTURE_PIC_BMP;    // 0 BMP, 1 JPEG
    int ConCapPicMode = CONCAP_MODE_BY_TIME; // 0 by time, 1 by frame index
    int ConCapPicGap = 1;                    // seconds or frames between two continuous captures
    int MaxConCapPicNum = 100;               // most pictures of one continuous capture
    HotKeyArray HotKeys = kDefaultHotKeys;   // in HotKeyIndex order

    bool operator==(const PLAYERSET_INFO &) const = default;
};
