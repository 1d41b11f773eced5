// A local file opens on a worker (CDlgShow::OpenAndPlay, and every road of the main window that
// ends there): tests that look at a window after such an open wait for it to end first. The
// grid's and the main window's follow-ups (play, sound, the playlist entry) have run by then:
// they are made in the same queued delivery that ends the open.
#pragma once

#include "playback/CDlgShow.h"

#include <QTest>

inline bool WaitFileOpens(const CDlgShow &grid, int nTimeoutMs = 15000)
{
    return testwait::For([&] {
        for (int k = 0; k < CDlgShow::kMaxWnd; ++k)
            if (grid.IsFileOpening(k))
                return false;
        return true;
    }, nTimeoutMs);
}
