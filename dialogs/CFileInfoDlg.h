// The modal "File Info" dialog for the selected play window's file: its thumbnail, name, duration
// and size at the top; below them the container, resolution, video format, frame rate, audio
// format and path. Container and codec names come from the media-header probe run over the file's
// first bytes when the dialog is filled; frame rate and resolution from the play window; the
// duration from the playback library; the size from the file system; the thumbnail from the
// playlist.
//
// For the main window, which builds it on the stack for one modal run:
//   CFileInfoDlg(QWidget *parent)        builds nothing
//   bool Init()                           frame, client area, style, connections, texts
//   bool SetFileInfo(const VIDEO_INFO *pInfo, unsigned nFileSeconds, QPixmap *pThumb)
//                                         fills it; false for a null VIDEO_INFO or when the probe's
//                                         work buffer cannot be had. pThumb may be null (no picture)
//   bool InitDlgText()                    title, captions and label styles
// The owner resizes it to 400 x 320 and runs exec(); only OK and the close button end it.
// GUI thread only; the probe reads at most 1 MiB of the file, synchronously.
#pragma once

#include "playback/PlayerTypes.h"
#include "ui/CustomDialog.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPixmap;
class QVBoxLayout;
class TextLabel;

class CFileInfoDlg : public CustomDialog
{
    Q_OBJECT
public:
    explicit CFileInfoDlg(QWidget *parent = nullptr);

    bool Init();
    bool InitClientUI(QWidget *pParent);
    bool InitStyle() override;
    bool InitConnect() override;
    bool InitDlgText();

    bool SetFileInfo(const VIDEO_INFO *pInfo, unsigned nFileSeconds, QPixmap *pThumb);

    // The names the dialog shows for the probe's codes; an unknown code gives an empty text.
    static QString SystemFormatName(int nCode);
    static QString VideoFormatName(int nCode);
    static QString AudioFormatName(int nCode);
    // "%.2f MB" from 1 MiB, "%.2f KB" from 1 KiB, else "%d B".
    static QString SizeText(quint64 nBytes);
    // "hh:mm:ss"; the hours are not limited to two digits.
    static QString DurationText(unsigned nSeconds);

private:
    QVBoxLayout *m_pVerticalLayout = nullptr;
    QWidget *m_pFileThumbContainer = nullptr;
    QHBoxLayout *m_pThumbLayout = nullptr;
    QLabel *m_pLabelThumb = nullptr;
    QWidget *m_pFileNameContainer = nullptr;
    QVBoxLayout *m_pFileNameLayout = nullptr;
    TextLabel *m_pLabelFileName = nullptr;
    TextLabel *m_pLabelFileTime = nullptr;
    TextLabel *m_pLabelFileSize = nullptr;
    QLabel *m_pLabelSpaceLine_3 = nullptr;
    QWidget *m_pPackageInfoContainer = nullptr;
    QGridLayout *m_pPackageInfoLayout = nullptr;
    static constexpr int kInfoRows = 6;
    // Rows in order: file type, resolution, video format, frame rate, audio format, path.
    TextLabel *m_apLabelCaption[kInfoRows] = {};
    TextLabel *m_apLabelValue[kInfoRows] = {};
};
