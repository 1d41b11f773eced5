// An icon-and-text button: a 16 x 16 state icon at the left and the caption beside it, sized to
// its caption. It stays drawn pressed after a click until the pointer leaves it.
#pragma once

#include "ui/SkinStrip.h"

#include <QColor>
#include <QFont>
#include <QPushButton>

class CCorvSkinButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CCorvSkinButton(QWidget *parent = nullptr);

    // Only the height of one of its four rows is used: it becomes the button's height.
    bool SetBkImage(QString strPath);
    bool SetImage(QString strPath, bool bNoDisabled = false, bool bNoHover = false);
    bool SetText(QString strText, QColor color, QFont font);
    bool SetSelected(bool bSelected);

    bool IsSelected() const { return m_bSelected; }
    int PaintState() const;

protected:
    void paintEvent(QPaintEvent *pEvent) override;
    void enterEvent(QEnterEvent *pEvent) override;
    void leaveEvent(QEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;

private:
    bool m_bSelected = false;
    bool m_bNoDisabled = false;
    bool m_bNoHover = false;
    SkinStrip m_strip;
    int m_nBkRowHeight = 0;
    QString m_strImagePath;
    QString m_strText;
    QColor m_clrText;
    QFont m_fontText;
    bool m_bHovered = false;
    int m_nIconRowHeight = 0;
    int m_nIconStripWidth = 0;
};
