/*
 * Shows the properties of one media file: a thumbnail with name, duration and size above a grid of
 * captions and values. Init builds the widgets and sets captions and styles; SetFileInfo comes
 * after it and fills in the values. Path, picture size and frame rate come from the caller's
 * record, while the container and codec codes come from probing the file itself. The helper
 * functions turn those codes and the raw numbers into display text.
 */
#include "dialogs/CFileInfoDlg.h"

#include "dialogs/MediaProbe.h"
#include "playback/CPlayHelper.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/TextLabel.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <memory>
#include <new>

namespace {

const QColor kClrName(217, 193, 84);
// For the captions and values of the grid, and for the duration and size under the name.
const QColor kClrLabel(152, 158, 160);

// Twice what one probe reads; the probes share it.
constexpr unsigned kProbeBufferSize = 2u * 1024u * 1024u;

// Grid rows and, at the same time, indexes into the label arrays. InitDlgText and SetFileInfo list
// their texts in this order without naming the rows, so a new row must be added in all three
// places. RowFilePath has to stay last, because the value loop in SetFileInfo stops one row before
// the end.
enum InfoRow { RowFileType, RowResolution, RowVideoFormat, RowFrameRate, RowAudioFormat, RowFilePath };


} // namespace

CFileInfoDlg::CFileInfoDlg(QWidget *parent)
    : CustomDialog(parent)
{
}

bool CFileInfoDlg::Init()
{
    if (!CustomDialog::InitUI(this))
        return false;
    // The result is held until the end, so the frame still gets its style, connections and texts
    // when the content could not be built completely.
    const bool bClient = InitClientUI(m_pClientContainer);
    InitStyle();
    InitConnect();
    CustomDialog::InitText(this);
    // Runs after the frame's own texts, so the title set here is the one that stays.
    InitDlgText();
    return bClient;
}

bool CFileInfoDlg::InitClientUI(QWidget *pParent)
{
    // The null test comes first and short-circuits, so no layout is created without a parent.
    if (!pParent || !(m_pVerticalLayout = SafeNew<QVBoxLayout>(pParent)))
        return false;
    m_pVerticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Without spacing or margins the separator line below reaches from edge to edge; each block
    // sets its own inner margins instead.
    m_pVerticalLayout->setSpacing(0);
    m_pVerticalLayout->setContentsMargins(0, 0, 0, 0);

    // Thumbnail, name, duration and size.
    if (!(m_pFileThumbContainer = SafeNew<QWidget>(pParent)))
        return false;
    m_pFileThumbContainer->setObjectName(QStringLiteral("m_pFileThumbContainer"));
    m_pFileThumbContainer->setFixedHeight(100);
    if (!(m_pThumbLayout = SafeNew<QHBoxLayout>(m_pFileThumbContainer)))
        return false;
    m_pThumbLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pThumbLayout->setSpacing(20);
    // Read before they are replaced, so that the right margin keeps the style's default while the
    // other three get fixed values.
    const QMargins defaults = m_pThumbLayout->contentsMargins();
    m_pThumbLayout->setContentsMargins(25, 5, defaults.right(), 10);
    if (!(m_pLabelThumb = SafeNew<QLabel>(m_pFileThumbContainer)))
        return false;
    m_pLabelThumb->setObjectName(QStringLiteral("m_pLabelThumb"));
    // SetFileInfo scales the picture to this label's size, so the size must be settled here and
    // not follow the picture.
    m_pLabelThumb->setFixedSize(70, 54);
    // A picture of other proportions leaves its empty space evenly on both sides.
    m_pLabelThumb->setAlignment(Qt::AlignCenter);
    m_pThumbLayout->addWidget(m_pLabelThumb);
    if (!(m_pFileNameContainer = SafeNew<QWidget>(m_pFileThumbContainer)))
        return false;
    m_pFileNameContainer->setObjectName(QStringLiteral("m_pFileNameContainer"));
    if (!(m_pFileNameLayout = SafeNew<QVBoxLayout>(m_pFileNameContainer)))
        return false;
    m_pFileNameLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    m_pFileNameLayout->setSpacing(3);
    m_pFileNameLayout->setContentsMargins(0, 0, 0, 0);
    // TextLabels carry the object name their text style needs ("TextLabel"); the layouts place them.
    if (!(m_pLabelFileName = SafeNew<TextLabel>(m_pFileNameContainer))
        || !(m_pLabelFileTime = SafeNew<TextLabel>(m_pFileNameContainer))
        || !(m_pLabelFileSize = SafeNew<TextLabel>(m_pFileNameContainer)))
        return false;
    // Keeps a long file name from widening the dialog; SetFileInfo puts the full name in the
    // tooltip.
    m_pLabelFileName->setFixedWidth(180);
    // A file name may look like markup: "a<b>c.mp4" has to appear literally.
    m_pLabelFileName->setTextFormat(Qt::PlainText);
    m_pLabelFileTime->setFixedHeight(20);
    m_pLabelFileSize->setFixedHeight(20);
    m_pFileNameLayout->addWidget(m_pLabelFileName);
    m_pFileNameLayout->addWidget(m_pLabelFileTime);
    m_pFileNameLayout->addWidget(m_pLabelFileSize);
    m_pThumbLayout->addWidget(m_pFileNameContainer);
    m_pVerticalLayout->addWidget(m_pFileThumbContainer);

    if (!(m_pLabelSpaceLine_3 = SafeNew<QLabel>(pParent)))
        return false;
    m_pLabelSpaceLine_3->setObjectName(QStringLiteral("m_pLabelSpaceLine_3"));
    // A label one pixel high with a background colour serves as the separator line.
    m_pLabelSpaceLine_3->setFixedHeight(1);
    m_pLabelSpaceLine_3->setStyleSheet(QStringLiteral("background-color: rgb(26, 51, 61);"));
    m_pVerticalLayout->addWidget(m_pLabelSpaceLine_3);

    // Caption and value rows.
    if (!(m_pPackageInfoContainer = SafeNew<QWidget>(pParent)))
        return false;
    m_pPackageInfoContainer->setObjectName(QStringLiteral("m_pPackageInfoContainer"));
    if (!(m_pPackageInfoLayout = SafeNew<QGridLayout>(m_pPackageInfoContainer)))
        return false;
    m_pPackageInfoLayout->setObjectName(QStringLiteral("gridLayout_2"));
    m_pPackageInfoLayout->setHorizontalSpacing(9);
    m_pPackageInfoLayout->setVerticalSpacing(3);
    m_pPackageInfoLayout->setContentsMargins(30, 10, 30, 20);
    // The loop index is both the array index and the grid row, with captions in column 0 and
    // values in column 1.
    for (int i = 0; i < kInfoRows; ++i) {
        if (!(m_apLabelCaption[i] = SafeNew<TextLabel>(m_pPackageInfoContainer))
            || !(m_apLabelValue[i] = SafeNew<TextLabel>(m_pPackageInfoContainer)))
            return false;
        m_apLabelCaption[i]->setMaximumSize(80, 90);
        // Right alignment sets each caption against its value, whatever the caption's length.
        m_apLabelCaption[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Codec names and the path come from the file: never read them as markup.
        m_apLabelValue[i]->setTextFormat(Qt::PlainText);
        m_pPackageInfoLayout->addWidget(m_apLabelCaption[i], i, 0);
        m_pPackageInfoLayout->addWidget(m_apLabelValue[i], i, 1);
    }
    // Only the path gets a fixed width: a deep folder would otherwise stretch the value column and
    // the dialog with it.
    m_apLabelValue[RowFilePath]->setFixedWidth(220);
    m_pVerticalLayout->addWidget(m_pPackageInfoContainer);
    return true;
}

bool CFileInfoDlg::InitStyle()
{
    // The base goes first, so that nothing it does to these widgets can undo the hiding.
    CustomDialog::InitStyle();
    // Only the close button and OK remain.
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pLabelSpaceLine_1), static_cast<QWidget *>(m_pBtnMinimize),
                             static_cast<QWidget *>(m_pBtnMaximize), static_cast<QWidget *>(m_pBtnCancel),
                             static_cast<QWidget *>(m_pBtnApply)})
        if (pHidden)
            pHidden->setVisible(false);
    return true;
}

bool CFileInfoDlg::InitConnect()
{
    // The content is made of labels only, so the frame's own connections are enough.
    return CustomDialog::InitConnect();
}

bool CFileInfoDlg::InitDlgText()
{
    if (m_pLabelTitle)
        m_pLabelTitle->setText(LangText("IDS_Global_FileInfo", QStringLiteral("File Info")));
    // Listed in InfoRow order, since the loop below pairs texts and labels by index.
    const QString astrCaption[kInfoRows] = {
        LangText("IDS_FileInfoDlg_FileType", QStringLiteral("File Type")),
        LangText("IDS_FileInfoDlg_Resolution", QStringLiteral("Resolution")),
        LangText("IDS_FileInfoDlg_VideoFormat", QStringLiteral("Video Format")),
        LangText("IDS_FileInfoDlg_VideoFrameRate", QStringLiteral("Frame Rate")),
        LangText("IDS_FileInfoDlg_AudioFormat", QStringLiteral("Audio Format")),
        LangText("IDS_FileInfoDlg_FilePath", QStringLiteral("File Path")),
    };
    for (int i = 0; i < kInfoRows; ++i) {
        if (m_apLabelCaption[i]) {
            m_apLabelCaption[i]->setText(astrCaption[i]);
            m_apLabelCaption[i]->SetTextStyle(kClrLabel, 12, false);
        }
        // Values get only their style here; their text arrives with SetFileInfo.
        if (m_apLabelValue[i])
            m_apLabelValue[i]->SetTextStyle(kClrLabel, 12, false);
    }
    if (m_pLabelFileName)
        m_pLabelFileName->SetTextStyle(kClrName, 14, true);
    for (TextLabel *pLabel : {m_pLabelFileTime, m_pLabelFileSize})
        if (pLabel)
            pLabel->SetTextStyle(kClrLabel, 12, false);
    return true;
}

// Names the container for a probe code. A code not listed gives an empty string and so a blank
// cell, which differs from the "no" of MEDIA_SYSTEM_NONE.
QString CFileInfoDlg::SystemFormatName(int nCode)
{
    switch (nCode) {
    case MEDIA_SYSTEM_NONE: return tr("no");
    case MEDIA_SYSTEM_CORV: return tr("corv");
    case MEDIA_SYSTEM_PS: return tr("PS");
    case MEDIA_SYSTEM_TS: return tr("TS");
    // Two separate codes share this name.
    case 4:
    case 0x401: return tr("RTP");
    // The probe tells MP4 and AVI apart like any other container: the dialog names them too.
    case MEDIA_SYSTEM_MP4: return tr("MP4");
    case MEDIA_SYSTEM_AVI: return tr("AVI");
    case MEDIA_SYSTEM_MKV: return tr("MKV");
    default: return QString();
    }
}

QString CFileInfoDlg::VideoFormatName(int nCode)
{
    switch (nCode) {
    case MEDIA_VIDEO_NONE: return tr("no");
    // Both codes lead to one combined label, so the dialog does not tell them apart.
    case MEDIA_VIDEO_CORV:
    case MEDIA_VIDEO_H264: return tr("corv264/avc264");
    case MEDIA_VIDEO_MPEG2: return tr("MPEG2");
    case MEDIA_VIDEO_MPEG4: return tr("MPEG4");
    case MEDIA_VIDEO_MJPEG: return tr("MJPEG");
    default: return QString();
    }
}

QString CFileInfoDlg::AudioFormatName(int nCode)
{
    switch (nCode) {
    case MEDIA_AUDIO_NONE: return tr("no");
    case MEDIA_AUDIO_ADPCM: return tr("ADPCM");
    case MEDIA_AUDIO_MPEG: return tr("MPEG");
    case MEDIA_AUDIO_AAC: return tr("AAC");
    case MEDIA_AUDIO_AMR_NB: return tr("AMR_NB");
    case MEDIA_AUDIO_RAW8: return tr("RAW_DATA8");
    case MEDIA_AUDIO_RAW_U16: return tr("RAW_UDATA16");
    case MEDIA_AUDIO_G711_U: return tr("G711_U");
    case MEDIA_AUDIO_G711_A: return tr("G711_A");
    case MEDIA_AUDIO_G722: return tr("G722");
    case MEDIA_AUDIO_G723: return tr("G723");
    // The three codes differ only in their last digit, and that difference is not shown.
    case 0x7260:
    case 0x7261:
    case 0x7262: return tr("G726");
    case MEDIA_AUDIO_G729: return tr("G729");
    default: return QString();
    }
}

// Uses steps of 1024 with two decimals: 1536 bytes give "1.50 KB" and 1048576 give "1.00 MB". MB
// is the largest unit, so 3 GiB reads "3072.00 MB". Rounding can show the top of a range as
// "1024.00 KB", as for 1048575 bytes.
QString CFileInfoDlg::SizeText(quint64 nBytes)
{
    if (nBytes >= 1024u * 1024u)
        return QString::asprintf("%.2f MB", double(nBytes) / (1024.0 * 1024.0));
    if (nBytes >= 1024u)
        return QString::asprintf("%.2f KB", double(nBytes) / 1024.0);
    // Below 1024 here, so the cast to int loses nothing.
    return QString::asprintf("%d B", int(nBytes));
}

// 3725 seconds give "01:02:05". Hours do not wrap into days and may take more than two digits:
// 360000 seconds give "100:00:00".
QString CFileInfoDlg::DurationText(unsigned nSeconds)
{
    return QString::asprintf("%02u:%02u:%02u", nSeconds / 3600, (nSeconds % 3600) / 60, nSeconds % 60);
}

// Fills every value for one file. A null record or a failed buffer allocation returns false before
// any label changes; a failed probe or an unreadable size still counts as success and shows
// substitutes.
bool CFileInfoDlg::SetFileInfo(const VIDEO_INFO *pInfo, unsigned nFileSeconds, QPixmap *pThumb)
{
    if (!pInfo)
        return false;

    // Two megabytes are too much to place on the stack, and the nothrow form turns a lack of
    // memory into a false return instead of an exception.
    std::unique_ptr<unsigned char[]> pBuf(new (std::nothrow) unsigned char[kProbeBufferSize]);
    if (!pBuf)
        return false;
    MEDIA_PROBE_INFO stProbe{};
    // The probe takes a char path, so the name is converted to the encoding the file system calls
    // use. The array is a named variable because constData() points into it during the call.
    const QByteArray baPath = QFile::encodeName(pInfo->strFilePath);
    const int nProbe = GetFileMediaInfo(baPath.constData(), &stProbe, pBuf.get(), kProbeBufferSize);
    // Only the codes in stProbe are needed from here on, so the buffer is released early.
    pBuf.reset();
    // A probe that gave up may have left codes behind (the block-stream scan claims the recorders'
    // format before it looks): an unidentified file shows "no", not a guess.
    if (nProbe != MEDIA_PROBE_OK)
        stProbe = MEDIA_PROBE_INFO{};

    quint64 nSize = 0;
    // A file whose size cannot be read shows "0 B".
    if (!CPlayHelper::GetFileSize(pInfo->strFilePath, &nSize))
        nSize = 0;

    const QString strName = CPlayHelper::GetFileName(pInfo->strFilePath);
    if (m_pLabelFileName) {
        // The label may hold a shortened name, so the tooltip carries the whole one.
        CPlayHelper::SetElidedText(m_pLabelFileName, strName);
        m_pLabelFileName->setToolTip(strName);
    }
    // The duration is the caller's number; the probe plays no part in it.
    if (m_pLabelFileTime)
        m_pLabelFileTime->setText(DurationText(nFileSeconds));
    if (m_pLabelFileSize)
        m_pLabelFileSize->setText(SizeText(nSize));

    // One entry fewer than there are rows: the path is set separately below because it is
    // shortened and has a tooltip. A frame rate below 1, including 0 for an unknown one, shows a
    // sentence instead of a number.
    const QString astrValue[kInfoRows - 1] = {
        SystemFormatName(stProbe.nSystemFormat),
        QString::asprintf("%d * %d", pInfo->nWidth, pInfo->nHeight),
        VideoFormatName(stProbe.nVideoFormat),
        pInfo->nFrameRate < 1 ? LangText("IDS_FileInfoDlg_FrameRateLessThan1", QStringLiteral("Frame rate is less than 1 fps."))
                              : QString::number(pInfo->nFrameRate),
        AudioFormatName(stProbe.nAudioFormat),
    };
    for (int i = 0; i < kInfoRows - 1; ++i)
        if (m_apLabelValue[i])
            m_apLabelValue[i]->setText(astrValue[i]);
    if (m_apLabelValue[RowFilePath]) {
        CPlayHelper::SetElidedText(m_apLabelValue[RowFilePath], pInfo->strFilePath);
        m_apLabelValue[RowFilePath]->setToolTip(pInfo->strFilePath);
    }

    // The playlist's pictures are larger than the box: shown whole, not cropped.
    if (m_pLabelThumb) {
        // Scaling keeps the proportions: a 320 by 180 picture becomes 70 by 39 in the 70 by 54
        // label. Without a usable picture the label is cleared, so that a thumbnail from an
        // earlier call does not remain beside the new name.
        if (pThumb && !pThumb->isNull())
            m_pLabelThumb->setPixmap(pThumb->scaled(m_pLabelThumb->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        else
            m_pLabelThumb->clear();
    }
    return true;
}
