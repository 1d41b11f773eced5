// The play window's display label and the playback library's render sink in one: the library
// renders on its play thread to this label's pixel size and posts the finished BGRA picture here.
//
// Handoff rules: the play thread never waits for the GUI thread. A posted picture goes into a
// single-slot mailbox (the latest wins); a picture whose serial is below the newest one seen is
// dropped (it was rendered before an open, seek, step, stop or close); at most one repaint is
// queued at a time. The size the library asks for is kept in atomics written by resizeEvent.
#pragma once

#include "engine/playback/include/Kestra.h"

#include <QImage>
#include <QLabel>
#include <QMutex>

#include <atomic>

class CVideoSurface : public QLabel
{
    Q_OBJECT
public:
    explicit CVideoSurface(QWidget *parent = nullptr);
    ~CVideoSurface() override;

    // The "native window" handed to Kestra_Play and Kestra_SetDisplayRegion; valid while this
    // label lives. The port that holds it must be stopped or freed before the label is deleted.
    KESTRA_RENDER_SINK *SinkHandle() { return &m_sink; }

    // The picture on screen (null before the first one, and after Clear).
    QImage LastImage() const;
    // Pictures taken into the mailbox so far (dropped ones not counted).
    quint64 PostedCount() const { return m_nPosted.load(); }
    // Forgets the picture and the newest serial seen. Called once the port that posted here is
    // stopped or freed: a fresh port numbers its pictures from the start again.
    void Clear();

signals:
    // The picture on screen changed (emitted on the GUI thread, once per repaint).
    void Sig_FrameShown();

protected:
    void paintEvent(QPaintEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;

private:
    static void GetSizeCallBack(void *pUser, int *pnWidth, int *pnHeight);
    static void PostFrameCallBack(void *pUser, const KESTRA_PICTURE *pPicture, unsigned int nSerial);
    void PostFrame(const KESTRA_PICTURE *pPicture, unsigned int nSerial);

    KESTRA_RENDER_SINK m_sink;
    std::atomic<int> m_nSinkWidth{0};
    std::atomic<int> m_nSinkHeight{0};
    std::atomic<unsigned int> m_nNewestSerial{0};   // serials below it are stale
    std::atomic<bool> m_bUpdatePending{false};
    std::atomic<quint64> m_nPosted{0};
    mutable QMutex m_mutex;                         // guards m_imgLatest only
    QImage m_imgLatest;
    // The picture replaced by the last post, written again by the next one unless the GUI thread
    // still shares it: posting then copies into memory already in use instead of fresh memory
    // (a 1920x1080 picture is 8 MB, some 2,000 page faults, while the library waits for the post
    // to end). Only the posting thread touches it; m_mutexSpare keeps two posts apart.
    QMutex m_mutexSpare;
    QImage m_imgSpare;
};
