// Push buttons drawn from an image strip (see SkinStrip.h) with a centred caption and an optional
// second text in its own rectangle; both texts take the colour of the state shown.
#pragma once

#include "ui/SkinStrip.h"

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QRect>

class CSkinButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CSkinButton(QWidget *parent = nullptr);

    // The same path again changes nothing (the flags are not compared). The button's size becomes
    // strip width x row height (StretchSkinButton: its current width x row height).
    bool SetImage(QString strPath, bool bNoDisabled = false, bool bNoHover = false);
    bool SetText(QString strText, QFont font, QColor clrNormal, QColor clrHover, QColor clrPressed, QColor clrDisabled);
    bool SetRectText(QString strText, QRect rect, QFont font, QColor clrNormal, QColor clrHover, QColor clrPressed,
                     QColor clrDisabled, int nAlignFlags = Qt::AlignCenter);
    // An empty tip keeps the last non-empty one.
    void SetToolTip(QString strTip);
    bool SetSelected(bool bSelected);

    bool IsSelected() const { return m_bSelected; }
    QString Text() const { return m_strText; }
    QString RectText() const { return m_strRectText; }
    QFont TextFont() const { return m_fontText; }
    QFont RectTextFont() const { return m_fontRectText; }
    QRect RectTextRect() const { return m_rectText; }
    QString ImagePath() const { return m_strImagePath; }
    // The state the next paint draws: SkinStrip::Normal, Hover, Pressed or Disabled.
    int PaintState() const;

protected:
    virtual QSize StripSize(const SkinStrip &strip) const;

    void paintEvent(QPaintEvent *pEvent) override;
    void enterEvent(QEnterEvent *pEvent) override;
    void leaveEvent(QEvent *pEvent) override;
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;

private:
    bool m_bSelected = false;
    bool m_bNoDisabled = false;
    bool m_bNoHover = false;
    SkinStrip m_strip;
    QString m_strImagePath;
    QString m_strText;
    QFont m_fontText;
    QColor m_aclrText[4];
    QString m_strRectText;
    QRect m_rectText;
    int m_nRectTextAlign = Qt::AlignCenter;
    QFont m_fontRectText;
    QColor m_aclrRectText[4];
    bool m_bHovered = false;
    bool m_bPressed = false;
    QString m_strToolTip;
};

// Keeps its width when a strip is loaded; the picture is stretched to it.
class StretchSkinButton : public CSkinButton
{
    Q_OBJECT
public:
    explicit StretchSkinButton(QWidget *parent = nullptr);

protected:
    QSize StripSize(const SkinStrip &strip) const override;
};
