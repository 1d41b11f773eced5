// A horizontal table header that draws a check box in section 0 and reports clicks on it: the
// select-all control of the conversion table and of the playlist import list.
//
// Interface:
//   CheckedHeader(Qt::Orientation, QWidget *parent)   unchecked, sections clickable
//   void SetChecked(bool)        sets the mark without a signal; ignored while the header is disabled
//   bool IsChecked() const
//   signal toggled(bool)         after a press in section 0 (enabled header only), the new mark
// The owner keeps the rows' boxes and the mark consistent: toggled sets every row's box, and each
// box change puts the mark back with SetChecked (which never emits, so nothing loops).
#pragma once

#include <QHeaderView>

class CheckedHeader : public QHeaderView
{
    Q_OBJECT
public:
    CheckedHeader(Qt::Orientation orientation, QWidget *parent = nullptr);

    void SetChecked(bool bChecked);
    bool IsChecked() const { return m_bChecked; }

signals:
    void toggled(bool checked);

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;
    void paintSection(QPainter *pPainter, const QRect &rect, int nLogicalIndex) const override;

private:
    void RepaintSection0();

    bool m_bChecked = false;
};
