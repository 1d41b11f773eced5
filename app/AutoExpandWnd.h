// The drop hint: while more files are dragged over the main window than the grid shows windows,
// a strip at the bottom of the play area offers a larger layout ("Drag the file here, expand to"
// 4, 9 or 16 windows) and lights up while the cursor is over it. A window of its own, placed in
// screen coordinates; the drag passes through it to the main window underneath.
#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class TextLabel;

class AutoExpandWnd : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 494;
    static constexpr int kHeight = 56;

    explicit AutoExpandWnd(QWidget *parent = nullptr);
    ~AutoExpandWnd() override;

    bool Init();
    bool InitUI();
    bool InitText();
    // 4, 9 or 16 windows; any other count changes nothing and returns false.
    bool SetExpandInfo(int nWndNum, bool bIsHoverWnd);
    int WndNum() const { return m_nWndNum; }
    bool IsHover() const { return m_bHover; }

private:
    int m_nWndNum = 0;
    bool m_bHover = false;
    QHBoxLayout *m_pOuterLayout = nullptr;
    QLabel *m_pLabelBkg = nullptr;
    QHBoxLayout *m_pInnerLayout = nullptr;
    QLabel *m_pLabelThumb = nullptr;
    TextLabel *m_pLabelTextInfo1 = nullptr;
    TextLabel *m_pLabelTextInfo2 = nullptr;
};
