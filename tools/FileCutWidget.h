// The clip panel: cuts one clip out of the recording in the main window's selected play window
// and writes it to a file the user names. A frameless panel, 75 pixels high, that the main window
// shows in place of its control bar. Two views, one visible at a time: the ready view (a ruler of
// the whole file with a begin and an end handle, a time label, two trim buttons that move the
// selected handle by one second, Preview, Cut, close) and the cutting view (loading animation,
// waiting text, Stop, close). The handles hold whole seconds: 0 <= begin < end <= length.
//
// How the main window uses it (its only entry points):
//   - on the first accepted cut request: construct it with the control bar's area as parent, add
//     it to that area's layout, hide it, then SetMainDlg(this) (the main window must implement
//     CMainWndQuery) and Init() once; connect Sig_Close to its own On_CloseFileCutDlg;
//   - on every accepted request: hide the control bar, show the panel, ShowCuttingWidget(false)
//     (back to the ready view with the handles over the whole file);
//   - a request while the panel is visible: On_Exit() (aborts a running cut without a result
//     box, then emits Sig_Close; the main window hides the panel and shows its control bar);
//   - on a language switch: InitText(this) (every showing applies the current language too).
// The panel asks the main window only about the selected play window: its length, played time,
// play state and path, a plain seek (SetSelWndPlayTime), On_PlayLocate(0, second) and
// On_PlayOrPause. Without a main window the trims, the preview and the cut do nothing and
// return false.
//
// The cut runs on the panel's worker (CCutFileThread): one blocking CLIPPRA_Clip on the panel's
// own library handle (the merge tools hold another). Stop and close abort it with CLIPPRA_Stop
// from the GUI thread and wait for the worker; the library leaves no half-written output. The
// result reaches the GUI thread queued (Sig_CutThreadError, then Sig_CutFinish) and is shown in a
// box; a cut the user stopped or abandoned by closing is not a failure and shows no box.
//
// GUI thread only, except CutFile, which is the worker's body.
#pragma once

#include "tools/CCutFileThread.h"

#include "engine/clipmerge/include/Clippra.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <atomic>

class CMainWndQuery;
class CSkinButton;
class QGridLayout;
class QLabel;
class QMovie;
class QSpacerItem;
class QTimer;
class QVBoxLayout;

class FileCutWidget : public QWidget
{
    Q_OBJECT
public:
    // Result codes carried by Sig_CutThreadError and shown by On_CutThreadError.
    enum CutResult {
        CutResult_CreateFileFail = 0,
        CutResult_AllocMemFail = 1,
        CutResult_ReadFileFail = 2,
        CutResult_WriteFileFail = 3,
        CutResult_CutSucc = 4,
        // Written, but some pictures of a damaged recording could not be kept (how many: m_nLostFrames).
        CutResult_CutSuccLost = 100,
        CutResult_CutFail = 5,
        CutResult_None = -1,   // nothing to tell: the cut was stopped
    };

    explicit FileCutWidget(QWidget *parent = nullptr);
    ~FileCutWidget() override;

    // False when the object does not implement CMainWndQuery (the panel then has no main window).
    bool SetMainDlg(QObject *pMainDlg);
    // Once, after SetMainDlg: builds the panel and shows its ready view.
    bool Init();
    // True: the cutting view; false: the ready view with the handles reset to the whole file.
    bool ShowCuttingWidget(bool bCutting);

    virtual bool InitUI(QWidget *pThis);
    virtual bool InitText(QWidget *pThis);
    virtual bool InitConnect();

    // The worker's body, on the worker thread: one clip of the chosen range, then the result.
    bool CutFile();

    // What the panel tells the user about a CLIPPRA_Clip result: a CutResult code.
    static int CutResultOfClip(int nClipResult);
    // The box text of a result code.
    // nLostFrames: for CutResult_CutSuccLost, how many pictures the clip could not keep.
    static QString CutResultText(int nErr, int nLostFrames = 0);

    // Where the handles stand, in seconds, and which one the trim buttons move.
    int BeginSec() const { return m_nBeginSec; }
    int EndSec() const { return m_nEndSec; }
    bool IsBeginSelected() const { return m_bBeginSelected; }
    bool IsCutting() const { return m_bCutting; }
    bool IsPreviewing() const;

signals:
    void Sig_Close();
    void Sig_CutThreadError(int nErr);
    void Sig_CutFinish();

public slots:
    bool On_Exit();
    bool On_TrimLastSecond();
    bool On_TrimNextSecond();
    bool On_Preview();
    bool On_PreviewTimer();
    bool On_CutBtnClick();
    bool On_Stop();
    bool On_CutThreadError(int nErr);

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;
    void mouseMoveEvent(QMouseEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;
    void showEvent(QShowEvent *pEvent) override;

private:
    bool DrawRuler();
    bool ResetCursors();
    // Moves a handle to its ratio on the ruler.
    void PlaceCursor(QLabel *pCursor, double dRatio);
    void PlaceCursors();
    void SetTimeLabel(int nSec);
    void SetSelectedCursor(bool bBegin);
    void StopPreviewIfRunning();
    void SetPreviewCaption(bool bRunning);
    // Stops a running clip and waits for the worker.
    void StopWorker();
    double RatioOf(int nSec) const;
    unsigned FileLength() const;

    bool m_bDragBegin = false;
    bool m_bDragEnd = false;
    CMainWndQuery *m_pMainDlg = nullptr;
    CLIPPRA_HANDLE m_hClipHandle = nullptr;
    int m_nBeginSec = 0;
    int m_nEndSec = 0;
    double m_dBeginRatio = 0.0;
    double m_dEndRatio = 1.0;
    QPixmap m_pixRuler;
    bool m_bBeginSelected = true;
    QTimer *m_pPreviewTimer = nullptr;
    QString m_strSrcPath;
    QString m_strDstPath;
    // The range the worker clips, fixed on the GUI thread when the cut starts. The length is whole
    // seconds rounded down: an end handle at the length means the last frame, not the whole second.
    int m_nClipBeginMs = 0;
    int m_nClipEndMs = 0;
    // Set by a stop or close before the worker may have entered the clip: a stop of the library
    // with nothing running is not remembered, so the worker must not start the clip afterwards.
    std::atomic<bool> m_bStopAsked{false};
    // Pictures the last cut could not keep; set by the worker before it signals.
    std::atomic<int> m_nLostFrames{0};
    CCutFileThread m_CutThread;
    bool m_bCutting = false;
    // Written on the GUI thread before a clip is stopped, read by the worker once it returns.
    std::atomic<bool> m_bExiting{false};
    QMovie *m_pMovie = nullptr;

    QVBoxLayout *m_pVerticalLayout = nullptr;
    QWidget *m_pReadyWidgetContainer = nullptr;
    QGridLayout *m_pGridLayout = nullptr;
    QWidget *m_pRulerContainer = nullptr;
    QVBoxLayout *m_pVerticalLayout_2 = nullptr;
    QWidget *m_pCursorContainer = nullptr;
    QLabel *m_pLabelCursorEnd = nullptr;
    QLabel *m_pLabelCursorBegin = nullptr;
    QLabel *m_pLabelProgress = nullptr;
    CSkinButton *m_pBtnClose_1 = nullptr;
    QLabel *m_pLabelTime = nullptr;
    QSpacerItem *m_pSpacerReady = nullptr;
    CSkinButton *m_pBtnTrimLastSecond = nullptr;
    QLabel *m_pLabelTrim = nullptr;
    CSkinButton *m_pBtnTrimNextSecond = nullptr;
    CSkinButton *m_pBtnPreview = nullptr;
    CSkinButton *m_pBtnSave = nullptr;
    QWidget *m_pCuttingWidgetContainer = nullptr;
    QGridLayout *m_pGridLayout_2 = nullptr;
    QLabel *m_pLabStatus = nullptr;
    QLabel *m_pLabGif = nullptr;
    QSpacerItem *m_pSpacerCutting_1 = nullptr;
    CSkinButton *m_pBtnClose_2 = nullptr;
    QSpacerItem *m_pSpacerCutting_2 = nullptr;
    CSkinButton *m_pBtnStop = nullptr;
};
