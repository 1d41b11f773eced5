// The widget of one playlist row: a 75-pixel strip with the entry's clip picture, its name elided
// in the middle, its play progress and its size, a progress bar painted behind the row and a
// remove button shown while the pointer is over the row. It keeps the entry's Item_FileInfo and
// redraws itself from it. GUI thread only.
#pragma once

#include "playback/PlayerTypes.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class CSkinButton;
class QGridLayout;
class QLabel;
class QListWidgetItem;
class QSpacerItem;
class TextLabel;

class CPlaylistItem : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kItemHeight = 75;
    static constexpr int kClipWidth = 70;
    static constexpr int kClipHeight = 54;
    static constexpr int kNameWidth = 120;

    explicit CPlaylistItem(QWidget *parent = nullptr);
    ~CPlaylistItem() override;

    // Every field but Thumbnail, then a redraw; false for null.
    bool SetFileInfo(const Item_FileInfo *pFileInfo);
    // Every field but Thumbnail; false for null.
    bool GetFileInfo(Item_FileInfo *pFileInfo) const;
    // The decoded first picture (implicitly shared, no pixel copy); a null image clears it.
    bool SetThumbnail(const QImage &imgThumbnail);
    // A copy of the clip picture shown, else of the default picture, else null.
    QPixmap GetThumbPixmap() const;
    QString GetFilePath() const { return m_stFileInfo.FilePath; }
    // Stored without a redraw: the lock picture follows at the next one.
    bool SetDecryptKey(QString strKey);
    bool SetPlayProgress(const PLAY_PROGRESS_INFO *pProgress);
    bool SetListItem(QListWidgetItem *pListItem);
    QListWidgetItem *GetListItem() const { return m_pListItem; }
    void RefreshIfInvalid();

    // What the row shows, for the playlist's drag picture and for tests.
    QImage GetThumbImage() const { return m_stFileInfo.Thumbnail; }
    QString GetNameText() const;
    QString GetProgressText() const;
    QString GetSizeText() const;
    // The word written over the clip picture ("Invalid" in the current language), empty when none.
    QString GetClipCaption() const { return m_strClipCaption; }

    // "1.50 KB": the size text of a byte count; empty for 0.
    static QString FormatFileSize(quint64 nSize);
    // "01:02:05/02:00:00"; empty when the total is 0.
    static QString FormatProgress(quint32 nPlayedSecs, quint32 nTotalSecs);

signals:
    void Sig_DeleteHoverItem(CPlaylistItem *pItem);
    void Sig_UpdateUI();

public slots:
    bool On_DeleteBtnClick();
    bool On_UpdateUI();

protected:
    void enterEvent(QEnterEvent *pEvent) override;
    void leaveEvent(QEvent *pEvent) override;
    void paintEvent(QPaintEvent *pEvent) override;

private:
    void InitUI();
    void UpdateClipPicture();

    Item_FileInfo m_stFileInfo;
    QPixmap m_pixDefaultClip;
    QPixmap m_pixClip;
    quint32 m_nPlayedSecs = 0;
    quint32 m_nTotalSecs = 0;
    QListWidgetItem *m_pListItem = nullptr;
    QString m_strClipCaption;
    int m_nTextLook = 0;   // the label colours last set: 0 valid (as InitUI makes them), 1 invalid

    QGridLayout *m_pGridLayout = nullptr;
    TextLabel *m_pLabelSize = nullptr;
    QSpacerItem *m_pSpacer = nullptr;
    QLabel *m_pLabFirstFrameClip = nullptr;
    TextLabel *m_pLabelName = nullptr;
    TextLabel *m_pLabelProgress = nullptr;
    CSkinButton *m_pBtnRemoveItem = nullptr;
};
