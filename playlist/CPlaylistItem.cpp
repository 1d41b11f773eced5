#include "playlist/CPlaylistItem.h"

#include "playback/StreamUrl.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "ui/TextLabel.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QPainter>
#include <QSpacerItem>
#include <QStyleOption>
#include <QTextDocument>

namespace {

const QColor kClrInvalidText(103, 108, 111);
const QColor kClrName(224, 225, 226);
const QColor kClrDetail(191, 193, 196);
const QColor kClrCaption(180, 180, 180);
const QColor kClrBarSelected(65, 82, 90);
const QColor kClrBar(49, 62, 69);
const QColor kClrPlayedSelected(125, 150, 162);
const QColor kClrPlayed(74, 93, 103);
constexpr int kTextPixelSize = 13;

const char kDefaultClip[] = ":/Resources/playlist_clip_default.png";
const char kClipBackground[] = ":/Resources/playlist_clip_bg.png";
const char kLockNoKey[] = ":/Resources/playlist_clip_lock_1.png";
const char kLockKey[] = ":/Resources/playlist_clip_lock_2.png";
const char kRemoveButton[] = ":/Resources/playlist_item_remove.png";

// The default picture's camera sits in its middle; a caption drawn over the whole picture would
// cross it. The caption goes into the band below the camera, centred, in the largest size up to
// 12 px whose ink fits the band (a longer word in another language gets smaller, never cut).
constexpr int kCaptionBandTop = 35;   // below the camera of clip_default.svg (y 19 to 33)
constexpr int kCaptionMaxPx = 12;
constexpr int kCaptionMinPx = 7;

void DrawClipCaption(QPixmap *pPix, const QString &strCaption)
{
    const QRect rcBand(2, kCaptionBandTop, pPix->width() - 4, pPix->height() - 2 - kCaptionBandTop);
    QFont font(QStringLiteral("微软雅黑"));
    for (int nPx = kCaptionMaxPx; nPx >= kCaptionMinPx; --nPx) {
        font.setPixelSize(nPx);
        const QFontMetrics fm(font);
        if (fm.horizontalAdvance(strCaption) <= rcBand.width() && fm.tightBoundingRect(strCaption).height() <= rcBand.height())
            break;
    }
    const QFontMetrics fm(font);
    // Baseline so that the ink (not the line box, whose ascent CJK faces make tall) is centred.
    const QRect rcInk = fm.tightBoundingRect(strCaption);
    const int nBaseline = rcBand.top() + (rcBand.height() - rcInk.height()) / 2 - rcInk.top();
    const int nX = rcBand.left() + (rcBand.width() - fm.horizontalAdvance(strCaption)) / 2;
    QPainter painter(pPix);
    painter.setFont(font);
    painter.setPen(kClrCaption);
    painter.drawText(nX, nBaseline, strCaption);
}

} // namespace

CPlaylistItem::CPlaylistItem(QWidget *parent)
    : QWidget(parent)
{
    RegisterPlayerTypes();
    InitUI();
    connect(m_pBtnRemoveItem, &CSkinButton::clicked, this, &CPlaylistItem::On_DeleteBtnClick);
    connect(this, &CPlaylistItem::Sig_UpdateUI, this, &CPlaylistItem::On_UpdateUI);
}

CPlaylistItem::~CPlaylistItem()
{
    // The layout does not own its widgets: take them out, then delete them and the layout.
    if (m_pGridLayout) {
        for (QWidget *pWidget : {static_cast<QWidget *>(m_pLabFirstFrameClip), static_cast<QWidget *>(m_pLabelName),
                                 static_cast<QWidget *>(m_pLabelProgress), static_cast<QWidget *>(m_pLabelSize),
                                 static_cast<QWidget *>(m_pBtnRemoveItem)})
            m_pGridLayout->removeWidget(pWidget);
    }
    delete m_pLabFirstFrameClip;
    delete m_pLabelName;
    delete m_pLabelProgress;
    delete m_pLabelSize;
    delete m_pBtnRemoveItem;
    delete m_pGridLayout;   // deletes the spacer it holds
    m_pLabFirstFrameClip = nullptr;
    m_pLabelName = m_pLabelProgress = m_pLabelSize = nullptr;
    m_pBtnRemoveItem = nullptr;
    m_pGridLayout = nullptr;
    m_pSpacer = nullptr;
}

void CPlaylistItem::InitUI()
{
    resize(240, kItemHeight);
    setMinimumSize(0, kItemHeight);
    setMaximumSize(QWIDGETSIZE_MAX, kItemHeight);
    setObjectName(QStringLiteral("CPlaylistItem"));
    setStyleSheet(QStringLiteral("#CPlaylistItem{background: rgb(38,48,53);}"));

    m_pGridLayout = new QGridLayout(this);
    m_pGridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_pGridLayout->setHorizontalSpacing(5);
    m_pGridLayout->setVerticalSpacing(1);
    m_pGridLayout->setContentsMargins(10, 10, 20, 10);

    m_pLabelSize = new TextLabel(this);
    m_pSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_pLabFirstFrameClip = new QLabel(this);
    m_pLabFirstFrameClip->setObjectName(QStringLiteral("m_pLabFirstFrameClip"));
    m_pLabFirstFrameClip->setFixedSize(kClipWidth, kClipHeight);
    m_pLabFirstFrameClip->setAlignment(Qt::AlignCenter);
    m_pLabelName = new TextLabel(this);
    m_pLabelName->setFixedWidth(kNameWidth);
    m_pLabelProgress = new TextLabel(this);
    m_pBtnRemoveItem = new CSkinButton(this);
    m_pBtnRemoveItem->setObjectName(QStringLiteral("m_pBtnRemoveItem"));
    // Three rows: normal, hover, pressed (no disabled row).
    m_pBtnRemoveItem->SetImage(QString::fromLatin1(kRemoveButton), true, false);
    m_pBtnRemoveItem->setFixedSize(16, 16);
    m_pBtnRemoveItem->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_pBtnRemoveItem->hide();

    // Our own texts as well as the outside name: never read as markup. The look of a valid
    // entry from the start: a sheet set again after the row is shown re-polishes the label, and
    // most entries never change their look.
    for (TextLabel *pLabel : {m_pLabelName, m_pLabelProgress, m_pLabelSize}) {
        pLabel->setTextFormat(Qt::PlainText);
        pLabel->SetTextStyle(pLabel == m_pLabelName ? kClrName : kClrDetail, kTextPixelSize, false);
    }

    m_pGridLayout->addWidget(m_pLabFirstFrameClip, 0, 0, 3, 1);
    m_pGridLayout->addWidget(m_pLabelName, 0, 1);
    m_pGridLayout->addWidget(m_pLabelProgress, 1, 1);
    m_pGridLayout->addWidget(m_pLabelSize, 2, 1);
    m_pGridLayout->addItem(m_pSpacer, 1, 2);
    m_pGridLayout->addWidget(m_pBtnRemoveItem, 1, 3);
}

bool CPlaylistItem::SetFileInfo(const Item_FileInfo *pFileInfo)
{
    if (!pFileInfo)
        return false;
    const QImage imgKeep = m_stFileInfo.Thumbnail;
    m_stFileInfo = *pFileInfo;
    m_stFileInfo.Thumbnail = imgKeep;
    On_UpdateUI();
    return true;
}

bool CPlaylistItem::GetFileInfo(Item_FileInfo *pFileInfo) const
{
    if (!pFileInfo)
        return false;
    const QImage imgKeep = pFileInfo->Thumbnail;
    *pFileInfo = m_stFileInfo;
    pFileInfo->Thumbnail = imgKeep;
    return true;
}

bool CPlaylistItem::SetThumbnail(const QImage &imgThumbnail)
{
    m_stFileInfo.Thumbnail = imgThumbnail;
    emit Sig_UpdateUI();
    return true;
}

QPixmap CPlaylistItem::GetThumbPixmap() const
{
    if (!m_pixClip.isNull())
        return m_pixClip.copy();
    if (!m_pixDefaultClip.isNull())
        return m_pixDefaultClip.copy();
    return QPixmap();
}

bool CPlaylistItem::SetDecryptKey(QString strKey)
{
    m_stFileInfo.DecryptKey = std::move(strKey);
    return true;
}

bool CPlaylistItem::SetPlayProgress(const PLAY_PROGRESS_INFO *pProgress)
{
    if (!pProgress)
        return false;
    m_nPlayedSecs = pProgress->nPlayedTime;
    m_nTotalSecs = pProgress->nTotalTime;
    m_pLabelProgress->setText(FormatProgress(m_nPlayedSecs, m_nTotalSecs));
    update();
    return true;
}

bool CPlaylistItem::SetListItem(QListWidgetItem *pListItem)
{
    m_pListItem = pListItem;
    return true;
}

void CPlaylistItem::RefreshIfInvalid()
{
    if (m_stFileInfo.Invalid)
        On_UpdateUI();
}

QString CPlaylistItem::GetNameText() const { return m_pLabelName->text(); }

QString CPlaylistItem::GetProgressText() const { return m_pLabelProgress->text(); }

QString CPlaylistItem::GetSizeText() const { return m_pLabelSize->text(); }

QString CPlaylistItem::FormatFileSize(quint64 nSize)
{
    constexpr quint64 kKB = 1024;
    constexpr quint64 kMB = kKB * 1024;
    constexpr quint64 kGB = kMB * 1024;
    if (nSize == 0)
        return QString();
    if (nSize >= kGB)
        return QString::asprintf("%.2f GB", double(nSize) / double(kGB));
    if (nSize >= kMB)
        return QString::asprintf("%.2f MB", double(nSize) / double(kMB));
    if (nSize >= kKB)
        return QString::asprintf("%.2f KB", double(nSize) / double(kKB));
    return QString::asprintf("%d B", int(nSize));
}

QString CPlaylistItem::FormatProgress(quint32 nPlayedSecs, quint32 nTotalSecs)
{
    if (nTotalSecs == 0)
        return QString();
    // Hours of a 32-bit count of seconds stay below 2^31: the int conversions cannot wrap.
    return QString::asprintf("%02d:%02d:%02d/%02d:%02d:%02d", int(nPlayedSecs / 3600), int(nPlayedSecs % 3600 / 60),
                             int(nPlayedSecs % 60), int(nTotalSecs / 3600), int(nTotalSecs % 3600 / 60),
                             int(nTotalSecs % 60));
}

bool CPlaylistItem::On_DeleteBtnClick()
{
    m_pBtnRemoveItem->hide();
    emit Sig_DeleteHoverItem(this);
    return true;
}

bool CPlaylistItem::On_UpdateUI()
{
    // A stream's URL is shown without its credentials.
    const QString strName = m_stFileInfo.MediaType == MEDIA_TYPE_STREAM ? MaskStreamUrl(m_stFileInfo.FilePath)
                                                                         : QFileInfo(m_stFileInfo.FilePath).fileName();

    const bool bInvalid = m_stFileInfo.Invalid;
    // A new style sheet re-polishes the label: set it only when the look changes.
    if (m_nTextLook != int(bInvalid)) {
        m_nTextLook = int(bInvalid);
        m_pLabelName->SetTextStyle(bInvalid ? kClrInvalidText : kClrName, kTextPixelSize, false);
        m_pLabelProgress->SetTextStyle(bInvalid ? kClrInvalidText : kClrDetail, kTextPixelSize, false);
        m_pLabelSize->SetTextStyle(bInvalid ? kClrInvalidText : kClrDetail, kTextPixelSize, false);
    }

    // The style sheet decides the font the elision must measure with.
    m_pLabelName->ensurePolished();
    CPlayHelper::SetElidedText(m_pLabelName, strName);
    // A name is outside text: the tool tip shows it as written, never as markup.
    setToolTip(strName.isEmpty() ? QString() : Qt::convertFromPlainText(strName, Qt::WhiteSpaceNoWrap));
    m_pLabelSize->setText(FormatFileSize(m_stFileInfo.FileSize));

    UpdateClipPicture();
    return true;
}

void CPlaylistItem::UpdateClipPicture()
{
    if (m_pixDefaultClip.isNull())
        m_pixDefaultClip.load(QString::fromLatin1(kDefaultClip));
    m_strClipCaption.clear();

    if (m_stFileInfo.Invalid) {
        m_pixClip = m_pixDefaultClip.copy();
        m_strClipCaption = LangText("IDS_Global_Invalid", QStringLiteral("Invalid"));
        if (!m_pixClip.isNull())
            DrawClipCaption(&m_pixClip, m_strClipCaption);
    } else if (m_stFileInfo.Thumbnail.isNull()) {
        m_pixClip = m_pixDefaultClip.copy();
        if (m_stFileInfo.IsEncrypt && !m_pixClip.isNull()) {
            QPainter painter(&m_pixClip);
            painter.drawPixmap(0, 0,
                               QPixmap(QString::fromLatin1(m_stFileInfo.DecryptKey.isEmpty() ? kLockNoKey : kLockKey)));
        }
    } else {
        m_pixClip.load(QString::fromLatin1(kClipBackground));
        if (m_pixClip.isNull())
            m_pixClip = QPixmap(kClipWidth - 2, kClipHeight - 2);
        QPainter painter(&m_pixClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(2, 2, 64, 48), m_stFileInfo.Thumbnail);
        if (m_stFileInfo.IsEncrypt)
            painter.drawPixmap(QRect(1, 1, 60, 50), QPixmap(QString::fromLatin1(kLockKey)));
    }
    m_pLabFirstFrameClip->setPixmap(m_pixClip);
}

void CPlaylistItem::enterEvent(QEnterEvent *pEvent)
{
    m_pBtnRemoveItem->show();
    QWidget::enterEvent(pEvent);
}

void CPlaylistItem::leaveEvent(QEvent *pEvent)
{
    m_pBtnRemoveItem->hide();
    QWidget::leaveEvent(pEvent);
}

void CPlaylistItem::paintEvent(QPaintEvent *pEvent)
{
    Q_UNUSED(pEvent);
    QPainter painter(this);
    if (m_nTotalSecs != 0 && m_nTotalSecs >= m_nPlayedSecs) {
        const bool bSelected = m_pListItem && m_pListItem->isSelected();
        painter.fillRect(QRect(QPoint(0, 2), QPoint(width() - 1, height() - 6)), bSelected ? kClrBarSelected : kClrBar);
        // In 64 bits: width x played passes 2^32 for long recordings.
        const int nPlayedX = int(quint64(width()) * m_nPlayedSecs / m_nTotalSecs);
        painter.fillRect(QRect(QPoint(0, 2), QPoint(nPlayedX, height() - 6)),
                         bSelected ? kClrPlayedSelected : kClrPlayed);
        return;
    }
    // A plain QWidget draws its style-sheet background only through the style.
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
}
