// Shared pieces of the conversion and import tests: modal boxes and dialogs answered from a timer
// (so no test blocks on one), a main window stand-in that answers the playlist query, folder
// openings caught before they reach a file manager, fixtures, and an AVI read back with
// libavformat.
#pragma once

#include "playback/CMainWndQuery.h"
#include "tests/support/MediaFixture.h"
#include "tools/CConvertCfgDlg.h"
#include "tools/CFormatConvertDlg.h"
#include "tools/QConvertProgress.h"
#include "tools/QImportFilelist.h"
#include "ui/CSkinButton.h"
#include "ui/CustomMessageBox.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <functional>

namespace toolstest {

// The rows of added files come once a worker has measured them (opened each, read its length).
inline bool Measured(const CFormatConvertDlg &dlg)
{
    return testwait::For([&] { return !dlg.IsMeasuring(); }, 15000);
}

// What the driver does with the next modal window of each kind: message boxes get the answer
// queued or OK, and every box text is kept; the settings dialog, the folder picker and the import
// dialog are only answered when an answer is queued (a test that drives one itself queues none).
class ModalDriver : public QObject
{
public:
    ModalDriver()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, &ModalDriver::Tick);
        m_timer.start();
    }
    // 1 presses OK, 0 Cancel.
    void AnswerBox(int nAnswer) { m_dqBox.push_back(nAnswer); }
    // A folder is typed and Convert pressed; an empty text presses Cancel; kPressConvert presses
    // Convert with the folder the dialog shows.
    static inline const QString kPressConvert = QStringLiteral("<convert>");
    void AnswerSettings(const QString &strDir) { m_dqSettings.push_back(strDir); }
    // The folder picker: the folder is chosen (empty: the picker is cancelled).
    void AnswerPicker(const QString &strDir) { m_dqPicker.push_back(strDir); }
    void AnswerImport(std::function<void(QImportFilelist *)> fn) { m_dqImport.push_back(std::move(fn)); }

    QStringList Texts() const { return m_lstTexts; }
    void ClearTexts() { m_lstTexts.clear(); }
    int SettingsShown() const { return m_nSettings; }

private:
    static void Click(QWidget *pDlg, const char *szName)
    {
        if (auto *pBtn = pDlg->findChild<QAbstractButton *>(QLatin1String(szName)))
            pBtn->click();
    }
    void Tick()
    {
        QWidget *pModal = QApplication::activeModalWidget();
        if (!pModal || !pModal->isVisible())
            return;
        if (auto *pBox = qobject_cast<CustomMessageBox *>(pModal)) {
            for (QLabel *pLabel : pBox->findChildren<QLabel *>())
                if (pLabel->objectName() == QLatin1String("TextLabel") && !pLabel->text().isEmpty())
                    m_lstTexts << pLabel->text();
            int nAnswer = 1;
            if (!m_dqBox.empty()) {
                nAnswer = m_dqBox.front();
                m_dqBox.pop_front();
            }
            Click(pBox, nAnswer == 1 ? "m_pBtnOK" : "m_pBtnCancel");
        } else if (auto *pCfg = qobject_cast<CConvertCfgDlg *>(pModal)) {
            if (m_dqSettings.empty())
                return;
            ++m_nSettings;
            const QString strDir = m_dqSettings.front();
            m_dqSettings.pop_front();
            if (strDir.isEmpty()) {
                Click(pCfg, "m_pBtnCfgCancel");
                return;
            }
            if (strDir != kPressConvert)
                if (auto *pEdit = pCfg->findChild<QLineEdit *>(QStringLiteral("m_pEditSavePath")))
                    pEdit->setText(strDir);
            Click(pCfg, "m_pBtnConvert");
        } else if (auto *pPicker = qobject_cast<QFileDialog *>(pModal)) {
            if (m_dqPicker.empty())
                return;
            const QString strDir = m_dqPicker.front();
            m_dqPicker.pop_front();
            if (strDir.isEmpty()) {
                pPicker->reject();
                return;
            }
            pPicker->setDirectory(strDir);
            static_cast<QDialog *>(pPicker)->accept();   // the picker's own accept takes the folder
        } else if (auto *pImport = qobject_cast<QImportFilelist *>(pModal)) {
            if (m_dqImport.empty())
                return;
            auto fn = std::move(m_dqImport.front());
            m_dqImport.pop_front();
            fn(pImport);
        }
    }

    QTimer m_timer;
    std::deque<int> m_dqBox;
    std::deque<QString> m_dqSettings;
    std::deque<QString> m_dqPicker;
    std::deque<std::function<void(QImportFilelist *)>> m_dqImport;
    QStringList m_lstTexts;
    int m_nSettings = 0;
};

// Folders the dialogs open, caught at the desktop-services level (no file manager starts).
class FolderCatcher : public QObject
{
    Q_OBJECT
public:
    FolderCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~FolderCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList m_lstOpened;
public slots:
    void Open(const QUrl &url) { m_lstOpened << QDir::cleanPath(url.toLocalFile()); }
};

// The main window's queries as the tools see them; only the playlist answer matters here.
class FakeMainWnd : public CMainWndQuery
{
public:
    bool m_bHasPlaylist = true;
    QStringList m_lstPlaylist;
    int m_nPlaylistAsked = 0;

    bool IsFileCutWndVisible() const override { return false; }
    int GetSelWndIndex() const override { return 0; }
    int GetSelWndPlayState() const override { return 0; }
    bool IsSyncPlay() const override { return false; }
    unsigned GetSelWndFileTime() const override { return 0; }
    unsigned GetSelWndPlayedTime() const override { return 0; }
    bool SetSelWndPlayTime(unsigned) override { return false; }
    QString GetSelWndFilePath() const override { return QString(); }
    bool GetPlaylistFiles(QStringList &lstOut) const override
    {
        ++const_cast<FakeMainWnd *>(this)->m_nPlaylistAsked;
        lstOut << m_lstPlaylist;
        return m_bHasPlaylist;
    }
    bool On_PlayLocate(int, int) override { return false; }
    bool On_PlayOrPause() override { return false; }
    bool On_SyncPlayLocate(double, KESTRA_SYSTEM_TIME) override { return false; }
};

inline bool MakeFixture(const QString &strPath, int nFrames, int nWidth = 320, int nHeight = 240,
                        const std::string &strAudio = std::string())
{
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    fixture::VideoSpec spec;
    spec.nFrames = nFrames;
    spec.nWidth = nWidth;
    spec.nHeight = nHeight;
    spec.strAudio = strAudio;
    std::string strErr;
    if (!fixture::MakeVideo(QFile::encodeName(strPath).toStdString(), spec, &strErr)) {
        qWarning("fixture %s: %s", qPrintable(strPath), strErr.c_str());
        return false;
    }
    return true;
}

inline QTableWidget *Table(CFormatConvertDlg &dlg)
{
    return dlg.findChild<QTableWidget *>(QStringLiteral("m_pTableWidget"));
}

inline FORMATCVT_INFO Row(CFormatConvertDlg &dlg, int nRow)
{
    QTableWidgetItem *pItem = Table(dlg) ? Table(dlg)->item(nRow, 2) : nullptr;
    return pItem ? pItem->data(Qt::UserRole).value<FORMATCVT_INFO>() : FORMATCVT_INFO();
}

inline int RowOf(CFormatConvertDlg &dlg, const QString &strSrc)
{
    for (int i = 0; Table(dlg) && i < Table(dlg)->rowCount(); ++i)
        if (Row(dlg, i).strSrcPath == strSrc)
            return i;
    return -1;
}

inline void Press(QWidget &dlg, const char *szName)
{
    auto *pBtn = dlg.findChild<QAbstractButton *>(QLatin1String(szName));
    QVERIFY2(pBtn, szName);
    pBtn->click();
}

inline void CheckOnly(CFormatConvertDlg &dlg, const QList<int> &lstRows)
{
    for (int i = 0; i < Table(dlg)->rowCount(); ++i)
        if (QAbstractButton *pBox = Row(dlg, i).pCheckBox)
            pBox->setChecked(lstRows.contains(i));
}

// The AVI read back: its container, video codec, size and the frame index of every picture.
struct AviReadBack
{
    bool bOpened = false;
    QString strFormat;
    QString strVideoCodec;
    int nWidth = 0;
    int nHeight = 0;
    QList<int> lstIndex;
};

inline AviReadBack ReadAvi(const QString &strPath)
{
    AviReadBack rb;
    AVFormatContext *pFmt = nullptr;
    if (avformat_open_input(&pFmt, QFile::encodeName(strPath).constData(), nullptr, nullptr) < 0)
        return rb;
    avformat_find_stream_info(pFmt, nullptr);
    rb.bOpened = true;
    rb.strFormat = QString::fromLatin1(pFmt->iformat->name);
    const int nVideo = av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVCodecContext *pCtx = nullptr;
    if (nVideo >= 0) {
        const AVCodecParameters *pPar = pFmt->streams[nVideo]->codecpar;
        const AVCodec *pCodec = avcodec_find_decoder(pPar->codec_id);
        rb.strVideoCodec = QString::fromLatin1(avcodec_get_name(pPar->codec_id));
        pCtx = avcodec_alloc_context3(pCodec);
        avcodec_parameters_to_context(pCtx, pPar);
        if (avcodec_open2(pCtx, pCodec, nullptr) < 0)
            avcodec_free_context(&pCtx);
    }
    AVPacket *pPkt = av_packet_alloc();
    AVFrame *pFrame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(pCtx, pFrame) == 0) {
            rb.nWidth = pFrame->width;
            rb.nHeight = pFrame->height;
            rb.lstIndex << fixture::ReadFrameIndexY(pFrame->data[0], pFrame->width, pFrame->height, pFrame->linesize[0]);
            av_frame_unref(pFrame);
        }
    };
    while (pCtx && av_read_frame(pFmt, pPkt) >= 0) {
        if (pPkt->stream_index == nVideo && pPkt->size > 0 && avcodec_send_packet(pCtx, pPkt) >= 0)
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
    return rb;
}

inline QList<int> Range(int nFirst, int nLast)
{
    QList<int> lst;
    for (int i = nFirst; i <= nLast; ++i)
        lst << i;
    return lst;
}

} // namespace toolstest
