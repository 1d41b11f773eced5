// Shared pieces of the play-window tests: fixtures made into the test's folder, the frame index of
// the picture the window's display label shows, and a window opened and shown at a given size.
#pragma once

#include "playback/CPlayWnd.h"
#include "playback/CVideoSurface.h"
#include "tests/support/MediaFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace playwndtest {

inline QString MakeFixture(const QTemporaryDir &dir, const QString &strName, const fixture::VideoSpec &spec)
{
    const QString strPath = dir.filePath(strName);
    std::string strErr;
    if (!fixture::MakeVideo(QFile::encodeName(strPath).toStdString(), spec, &strErr)) {
        qWarning("fixture %s: %s", qPrintable(strName), strErr.c_str());
        return QString();
    }
    return strPath;
}

inline fixture::VideoSpec Spec(int nFrames, int nWidth = 320, int nHeight = 240, int nGop = 25)
{
    fixture::VideoSpec spec;
    spec.nFrames = nFrames;
    spec.nWidth = nWidth;
    spec.nHeight = nHeight;
    spec.nGop = nGop;
    return spec;
}

// Frame index of the picture on the window's display label; -1 when none can be read.
inline int ShownIndex(CPlayWnd &wnd)
{
    return fixture::ReadFrameIndex(wnd.GetDisplayWnd()->LastImage());
}

// A shown window of the given size (offscreen), not opened.
inline std::unique_ptr<CPlayWnd> MakeWnd(int nIndex = 0, int nWidth = 320, int nHeight = 240)
{
    auto pWnd = std::make_unique<CPlayWnd>(nIndex, nullptr);
    pWnd->resize(nWidth, nHeight);
    pWnd->show();
    return pWnd;
}

} // namespace playwndtest
