// Shared pieces of the clip panel and merge dialog tests: a main window that answers the tools'
// queries and records the play commands they send, a watcher that answers the modal boxes and
// file dialogs the tools open (recording what they said), and reading a written clip back.
#pragma once

#include "playback/CMainWndQuery.h"
#include "playback/PlayerTypes.h"
#include "tests/support/MediaFixture.h"
#include "ui/CustomMessageBox.h"
#include "ui/TextLabel.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPair>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace cliptest {

// The main window as the tools see it: one selected window showing m_strPath.
class CFakeMainWnd : public QObject, public CMainWndQuery
{
    Q_OBJECT
public:
    QString m_strPath;
    unsigned m_nLength = 0;          // seconds
    unsigned m_nPlayed = 0;
    int m_nState = PLAY_STATE_PAUSED;
    bool m_bFileCutVisible = false;
    QStringList m_lstPlaylist;
    bool m_bHasPlaylist = true;
    QList<int> m_lstLocated;         // seconds of every On_PlayLocate(0, s)
    QList<unsigned> m_lstSeeks;      // seconds of every SetSelWndPlayTime
    int m_nToggles = 0;

    bool IsFileCutWndVisible() const override { return m_bFileCutVisible; }
    int GetSelWndIndex() const override { return 0; }
    int GetSelWndPlayState() const override { return m_nState; }
    bool IsSyncPlay() const override { return false; }
    unsigned GetSelWndFileTime() const override { return m_nLength; }
    unsigned GetSelWndPlayedTime() const override { return m_nPlayed; }
    bool SetSelWndPlayTime(unsigned nSeconds) override
    {
        m_lstSeeks << nSeconds;
        m_nPlayed = nSeconds;
        return true;
    }
    QString GetSelWndFilePath() const override { return m_strPath; }
    bool GetPlaylistFiles(QStringList &lstOut) const override
    {
        lstOut << m_lstPlaylist;
        return m_bHasPlaylist;
    }
    bool On_PlayLocate(int nMode, int nPos) override
    {
        if (nMode != 0)
            return false;
        m_lstLocated << nPos;
        if (m_nState != PLAY_STATE_PLAYING && m_nState != PLAY_STATE_PAUSED)
            m_nState = PLAY_STATE_PLAYING;
        m_nPlayed = unsigned(nPos);
        return true;
    }
    bool On_PlayOrPause() override
    {
        ++m_nToggles;
        m_nState = m_nState == PLAY_STATE_PLAYING ? PLAY_STATE_PAUSED : PLAY_STATE_PLAYING;
        return true;
    }
    bool On_SyncPlayLocate(double, KESTRA_SYSTEM_TIME) override { return false; }
};

// Answers every modal window the code under test opens, from the event loop it runs: message
// boxes by a rule (OK unless told otherwise), file dialogs with the next queued answer (an empty
// answer cancels), other dialogs by a handler. What each box said is kept in order.
class CModalWatcher : public QObject
{
    Q_OBJECT
public:
    CModalWatcher()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &CModalWatcher::Poll);
        m_timer.start();
    }

    QStringList m_lstBoxTexts;
    QStringList m_lstBoxTitles;
    // Box text -> answer; texts not listed get OK.
    QMap<QString, bool> m_mapAnswers;
    QStringList m_lstFileAnswers;
    QStringList m_lstFileFilters;    // the name filters of each file dialog seen
    // Called with any other modal dialog; must end it.
    std::function<void(QDialog *)> m_fnOther;
    // Called with each box before it is answered (the box is still open).
    std::function<void(const QString &)> m_fnOnBox;

    void Clear()
    {
        m_lstBoxTexts.clear();
        m_lstBoxTitles.clear();
    }

private:
    // Answers are queued: an answer may open the next modal window (the file dialog's question
    // before it replaces a file), whose loop must not run inside this timer's own slot, where
    // the timer could not fire again.
    void Poll()
    {
        QWidget *pModal = QApplication::activeModalWidget();
        if (!pModal || pModal == m_pLast)
            return;
        if (auto *pBox = qobject_cast<CustomMessageBox *>(pModal)) {
            m_pLast = pModal;
            QString strText;
            for (TextLabel *pLabel : pBox->findChildren<TextLabel *>())
                strText = pLabel->text();
            const QLabel *pTitle = pBox->findChild<QLabel *>(QStringLiteral("m_pLabelTitle"));
            m_lstBoxTexts << strText;
            m_lstBoxTitles << (pTitle ? pTitle->text() : QString());
            if (m_fnOnBox)
                m_fnOnBox(strText);
            const int nResult = m_mapAnswers.value(strText, true) ? 1 : 0;
            Later(pBox, [pBox, nResult] { pBox->done(nResult); });
        } else if (auto *pFile = qobject_cast<QFileDialog *>(pModal)) {
            m_pLast = pModal;
            m_lstFileFilters << pFile->nameFilters().join(QStringLiteral(";;"));
            const QString strAnswer = m_lstFileAnswers.isEmpty() ? QString() : m_lstFileAnswers.takeFirst();
            Later(pFile, [pFile, strAnswer] {
                if (strAnswer.isEmpty()) {
                    pFile->reject();
                } else {
                    // Typed as a user would: selectFile() takes effect only once the folder is read.
                    if (QLineEdit *pName = pFile->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                        pName->setText(strAnswer);
                    else
                        pFile->selectFile(strAnswer);
                    static_cast<QDialog *>(pFile)->accept();   // QFileDialog's own, through the public base
                }
            });
        } else if (auto *pMsg = qobject_cast<QMessageBox *>(pModal)) {
            // The file dialog's own question before it replaces a file.
            m_pLast = pModal;
            Later(pMsg, [pMsg] {
                if (QAbstractButton *pYes = pMsg->button(QMessageBox::Yes))
                    pYes->click();
                else
                    pMsg->accept();
            });
        } else if (auto *pDlg = qobject_cast<QDialog *>(pModal); pDlg && m_fnOther) {
            m_pLast = pModal;
            Later(pDlg, [this, pDlg] { m_fnOther(pDlg); });
        }
    }

    template <class F>
    static void Later(QObject *pContext, F fn)
    {
        QMetaObject::invokeMethod(pContext, std::move(fn), Qt::QueuedConnection);
    }

    QTimer m_timer;
    QPointer<QWidget> m_pLast;
};

// The frame index of every picture of a file, in display order, decoded as any FFmpeg-based
// player does (edit lists applied). Empty when the file does not open.
inline QList<int> DecodeIndexes(const QString &strPath)
{
    QList<int> lst;
    AVFormatContext *pFmt = nullptr;
    if (avformat_open_input(&pFmt, QFile::encodeName(strPath).constData(), nullptr, nullptr) < 0)
        return lst;
    avformat_find_stream_info(pFmt, nullptr);
    const int nVideo = av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVCodecContext *pCtx = nullptr;
    if (nVideo >= 0) {
        const AVCodecParameters *pPar = pFmt->streams[nVideo]->codecpar;
        const AVCodec *pCodec = avcodec_find_decoder(pPar->codec_id);
        pCtx = avcodec_alloc_context3(pCodec);
        avcodec_parameters_to_context(pCtx, pPar);
        pCtx->pkt_timebase = pFmt->streams[nVideo]->time_base;
        if (avcodec_open2(pCtx, pCodec, nullptr) < 0)
            avcodec_free_context(&pCtx);
    }
    AVPacket *pPkt = av_packet_alloc();
    AVFrame *pFrame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(pCtx, pFrame) == 0) {
            lst << fixture::ReadFrameIndexY(pFrame->data[0], pFrame->width, pFrame->height, pFrame->linesize[0]);
            av_frame_unref(pFrame);
        }
    };
    while (pCtx && av_read_frame(pFmt, pPkt) >= 0) {
        if (pPkt->stream_index == nVideo && avcodec_send_packet(pCtx, pPkt) >= 0)
            drain();
        av_packet_unref(pPkt);
    }
    if (pCtx) {
        avcodec_send_packet(pCtx, nullptr);
        drain();
        avcodec_free_context(&pCtx);
    }
    av_frame_free(&pFrame);
    av_packet_free(&pPkt);
    avformat_close_input(&pFmt);
    return lst;
}

inline QList<int> Range(int nFirst, int nLast)
{
    QList<int> lst;
    for (int i = nFirst; i <= nLast; ++i)
        lst << i;
    return lst;
}

// Files of a folder other than the ones named: what a job left behind.
inline QStringList FilesIn(const QString &strDir, const QStringList &lstExcept = {})
{
    QStringList lst = QDir(strDir).entryList(QDir::Files);
    for (const QString &s : lstExcept)
        lst.removeAll(s);
    return lst;
}

inline bool HasPartFile(const QString &strDir)
{
    return !QDir(strDir).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty();
}

} // namespace cliptest
