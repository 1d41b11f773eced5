// The merge dialog's Add button: a push button drawn from the top row of a background strip, a
// 16 x 16 icon at (4, 4) cut from an icon strip (normal, hover, pressed, disabled rows; the hover or
// disabled row may be absent) and a caption whose base line starts at (25, 17). The button's own
// pressed state does not change the drawing; the selected flag draws the icon's pressed row.
// GUI thread only.
//
// Set-up as the merge dialog does it:
//   SetText("Add", rgb(193,196,200), "微软雅黑" 10 pt);
//   SetBackgroundImage(":/Resources/btns_2.png", false, false);   // fixes the size to 60 x 24
//   SetIconImage(":/Resources/transcoding_add.png", false, false);
// clicked() is the signal to connect.
#pragma once

#include "ui/SkinStrip.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPushButton>
#include <QString>

class SkinMergeButton : public QPushButton
{
    Q_OBJECT
public:
    explicit SkinMergeButton(QWidget *parent = nullptr);

    bool SetText(QString strText, QColor color, QFont font);
    // False when the strip does not load (the background is then empty).
    bool SetBackgroundImage(QString strPath, bool bNoDisableRow, bool bNoHoverRow);
    // The same path as the current icon strip: true, nothing else. False when the strip does not
    // load (the icon rows are then empty). The button's size is not changed.
    bool SetIconImage(QString strPath, bool bNoDisableRow, bool bNoHoverRow);
    bool SetSelected(bool bSelected);

    bool IsSelected() const { return m_bSelected; }
    QString Caption() const { return m_strText; }
    // The icon row the next paint draws: SkinStrip::Normal, Hover, Pressed or Disabled; -1 none.
    int IconState() const;

protected:
    void enterEvent(QEnterEvent *pEvent) override;
    void leaveEvent(QEvent *pEvent) override;
    void paintEvent(QPaintEvent *pEvent) override;

private:
    bool m_bSelected = false;
    bool m_bNoDisableRow = false;
    bool m_bNoHoverRow = false;
    SkinStrip m_icon;
    QPixmap m_pixBackground;
    QString m_strIconPath;
    QString m_strText;
    QColor m_clrText;
    QFont m_fontText;
    bool m_bHover = false;
    int m_nRowHeight = 0;
    int m_nRowWidth = 0;
};
