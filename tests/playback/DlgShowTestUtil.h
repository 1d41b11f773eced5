// Shared pieces of the grid and synchronous-play tests: a shown grid, a window's shown frame and
// recorded time, and modal boxes answered from a timer so that no test blocks on one.
#pragma once

#include "playback/CDlgShow.h"
#include "playback/CPlayWnd.h"
#include "playback/CVideoSurface.h"
#include "tests/playback/FileOpenWait.h"
#include "tests/playback/PlayWndTestUtil.h"
#include "ui/CustomMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace dlgshowtest {

inline std::unique_ptr<CDlgShow> MakeGrid(int nNum = 1, int nWidth = 640, int nHeight = 480)
{
    auto pGrid = std::make_unique<CDlgShow>(nullptr);
    pGrid->resize(nWidth, nHeight);
    pGrid->SetPlayWndNum(nNum);
    pGrid->show();
    return pGrid;
}

inline int ShownIndex(const CDlgShow &grid, int nIndex)
{
    CPlayWnd *pWnd = grid.GetPlayWnd(nIndex);
    return pWnd ? fixture::ReadFrameIndex(pWnd->GetDisplayWnd()->LastImage()) : -1;
}

// Turns synchronous play on and waits for the start, which analyses the files and reopens the
// windows on workers, to end: whether it is on. A start refused at once is false too.
inline bool StartSyncPlay(CDlgShow &grid, bool *pbUnderWay = nullptr)
{
    QSignalSpy spy(&grid, &CDlgShow::Sig_SyncPlayStartFinished);
    const bool bUnderWay = grid.SyncPlay();
    if (pbUnderWay)
        *pbUnderWay = bUnderWay;
    if (!bUnderWay || (spy.isEmpty() && !spy.wait(testwait::Ms(20000))))
        return false;
    return spy.takeFirst().at(0).toBool() && grid.IsSyncPlay() && !grid.IsSyncStarting();
}

// Answers the next modal message box (OK) and keeps its text; the box is looked for until it
// shows, so the call that opens it may come after this one.
class ModalBoxCloser : public QObject
{
public:
    ModalBoxCloser()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *pBox = qobject_cast<CustomMessageBox *>(QApplication::activeModalWidget());
            if (!pBox)
                return;
            for (QLabel *pLabel : pBox->findChildren<QLabel *>())
                if (!pLabel->text().isEmpty())
                    m_lstTexts << pLabel->text();
            ++m_nBoxes;
            pBox->accept();
        });
        m_timer.start();
    }
    int Boxes() const { return m_nBoxes; }
    QStringList Texts() const { return m_lstTexts; }

private:
    QTimer m_timer;
    int m_nBoxes = 0;
    QStringList m_lstTexts;
};

} // namespace dlgshowtest
