// What the clip panel, the sync-play rulers and the conversion and merge dialogs may ask of the
// main window, and the few play commands they call back. The main window implements it; the
// callers never reach into its members. GUI thread only.
#pragma once

#include "playback/CDlgShowOwner.h"

#include <QString>
#include <QStringList>

#include "engine/playback/include/Kestra.h"

class CMainWndQuery : public CDlgShowOwner
{
public:
    ~CMainWndQuery() override = default;

    // Neutral answers (0, false, empty) when the grid or the playlist does not exist.
    virtual int GetSelWndIndex() const = 0;
    virtual int GetSelWndPlayState() const = 0;
    virtual bool IsSyncPlay() const = 0;
    virtual unsigned GetSelWndFileTime() const = 0;
    virtual unsigned GetSelWndPlayedTime() const = 0;
    virtual bool SetSelWndPlayTime(unsigned nSeconds) = 0;
    virtual QString GetSelWndFilePath() const = 0;
    // Appends the playlist's local files in row order; false when the playlist is missing or empty.
    virtual bool GetPlaylistFiles(QStringList &lstOut) const = 0;

    // Play commands of the main window that dialogs call: nMode 0 seconds, 1 frame number.
    virtual bool On_PlayLocate(int nMode, int nPos) = 0;
    virtual bool On_PlayOrPause() = 0;
    // The sync-play rulers locate by a fraction of the common range; the time travels by value.
    virtual bool On_SyncPlayLocate(double dPrecent, KESTRA_SYSTEM_TIME stTime) = 0;
};
