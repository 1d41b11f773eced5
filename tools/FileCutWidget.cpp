// FileCutWidget: the widget tree, its look and texts, the ruler with its two handles, and moving
// the handles by mouse and by the trim buttons. The preview, the cut and its worker are in
// FileCutWidget_Cut.cpp.
#include "tools/FileCutWidget.h"

#include "playback/CMainWndQuery.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kPanelHeight = 75;
constexpr int kCursorWidth = 14;
// Half of kCursorWidth, and to be changed with it: a handle points with its centre, so this offset
// converts between its left edge and the ruler position it marks.
constexpr int kCursorHalf = 7;
constexpr int kCursorHeight = 20;
const QColor kClrBackground(0, 22, 30);
const QColor kClrLabelText(163, 167, 169);
// Painted over the ruler left of the begin handle and right of the end handle, so that the kept
// range stands out.
const QColor kClrOutsideRange(40, 58, 65);
const QColor kClrButtonText(193, 196, 200);
const char kCursorSel[] = ":/Resources/FileCutCursor_sel.png";
const char kCursorNor[] = ":/Resources/FileCutCursor_nor.png";
const char kRulerImage[] = ":/Resources/progress_volume_bg_sel.png";

// Splits seconds into hours, minutes and seconds: 3725 gives 01:02:05. The hours are not wrapped
// at 24, and from 100 hours on the field grows wider.
QString HhMmSs(unsigned nSec)
{
    return QString::asprintf("%02u:%02u:%02u", nSec / 3600, (nSec % 3600) / 60, nSec % 60);
}

// Creates the object only when p is still null and then names it. An object that already exists is
// kept and the arguments go unused, so a repeated InitUI goes on from what an earlier one made.
// False means the allocation gave null, and p stays null.
template <class T, class... Args>
bool MakeNamed(T *&p, const char *szName, Args &&...args)
{
    if (!p && !(p = SafeNew<T>(std::forward<Args>(args)...)))
        return false;
    p->setObjectName(QLatin1String(szName));
    return true;
}

} // namespace

// Makes no children; Init does that. Events can reach the panel before then, which is why the
// drawing, text and mouse code checks its pointers.
FileCutWidget::FileCutWidget(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint)
{
}

FileCutWidget::~FileCutWidget()
{
    // The worker reads this panel's handle, paths and range: it must have returned before any of
    // them goes, and no result box may open from a panel that is going away.
    m_bExiting = true;
    StopWorker();
    if (m_pPreviewTimer) {
        m_pPreviewTimer->stop();
        SafeDelete(m_pPreviewTimer);
    }
    if (m_hClipHandle) {
        CLIPPRA_DestroyHandle(m_hClipHandle);
        m_hClipHandle = nullptr;
    }
}

// Casts across from QObject to the query interface, which works only if the object's class
// implements both. A null or unsuitable object gives false and also clears the window set before.
// The panel does not own the window. ResetCursors and the mouse and trim handlers do nothing
// without it.
bool FileCutWidget::SetMainDlg(QObject *pMainDlg)
{
    m_pMainDlg = dynamic_cast<CMainWndQuery *>(pMainDlg);
    return m_pMainDlg != nullptr;
}

// Builds two containers of equal height in one column: the ready one with ruler and buttons, and
// the cutting one with the wait text and the stop button. ShowCuttingWidget shows one at a time,
// so the panel keeps its fixed height. False at the first failed allocation; what was made until
// then stays.
bool FileCutWidget::InitUI(QWidget *pThis)
{
    if (!pThis)
        return false;
    if (!MakeNamed(m_pVerticalLayout, "verticalLayout", pThis))
        return false;
    m_pVerticalLayout->setSpacing(0);
    m_pVerticalLayout->setContentsMargins(0, 0, 0, 0);

    if (!MakeNamed(m_pReadyWidgetContainer, "m_pReadyWidgetContainer", pThis))
        return false;
    m_pReadyWidgetContainer->setFixedHeight(kPanelHeight);
    m_pVerticalLayout->addWidget(m_pReadyWidgetContainer);
    if (!MakeNamed(m_pGridLayout, "gridLayout", m_pReadyWidgetContainer))
        return false;
    m_pGridLayout->setVerticalSpacing(0);
    m_pGridLayout->setContentsMargins(30, 0, 10, 3);

    if (!MakeNamed(m_pRulerContainer, "m_pRulerContainer", m_pReadyWidgetContainer))
        return false;
    // The ruler spans columns 0 to 6 of the top row, above the time label, the spacer and the
    // buttons; column 7 is left for the close button.
    m_pGridLayout->addWidget(m_pRulerContainer, 0, 0, 1, 7);
    if (!MakeNamed(m_pVerticalLayout_2, "verticalLayout_2", m_pRulerContainer))
        return false;
    m_pVerticalLayout_2->setSpacing(0);
    m_pVerticalLayout_2->setContentsMargins(0, 0, 0, 0);
    if (!MakeNamed(m_pCursorContainer, "m_pCursorContainer", m_pRulerContainer))
        return false;
    m_pCursorContainer->setFixedHeight(kCursorHeight);
    m_pVerticalLayout_2->addWidget(m_pCursorContainer);
    // The handles belong to the panel itself, in no layout: they are moved over the ruler.
    if (!MakeNamed(m_pLabelCursorEnd, "m_pLabelCursorEnd", pThis))
        return false;
    m_pLabelCursorEnd->setFixedSize(kCursorWidth, kCursorHeight);
    if (!MakeNamed(m_pLabelCursorBegin, "m_pLabelCursorBegin", pThis))
        return false;
    // The begin handle is made after the end handle, so it lies on top where the two overlap. Both
    // are made after the ready container and therefore lie above it.
    m_pLabelCursorBegin->setFixedSize(kCursorWidth, kCursorHeight);
    if (!MakeNamed(m_pLabelProgress, "m_pLabelProgress", m_pRulerContainer))
        return false;
    m_pLabelProgress->setFixedHeight(4);
    m_pVerticalLayout_2->addWidget(m_pLabelProgress);

    if (!MakeNamed(m_pBtnClose_1, "m_pBtnClose_1", m_pReadyWidgetContainer))
        return false;
    m_pBtnClose_1->setFixedSize(16, 16);
    m_pBtnClose_1->setFocusPolicy(Qt::NoFocus);
    m_pGridLayout->addWidget(m_pBtnClose_1, 0, 7);
    if (!MakeNamed(m_pLabelTime, "m_pLabelTime", m_pReadyWidgetContainer))
        return false;
    m_pGridLayout->addWidget(m_pLabelTime, 1, 0);
    if (!m_pSpacerReady && !(m_pSpacerReady = SafeNew<QSpacerItem>(348, 20, QSizePolicy::Expanding, QSizePolicy::Minimum)))
        return false;
    m_pGridLayout->addItem(m_pSpacerReady, 1, 1);
    if (!MakeNamed(m_pBtnTrimLastSecond, "m_pBtnTrimLastSecond", m_pReadyWidgetContainer))
        return false;
    m_pBtnTrimLastSecond->setFixedWidth(20);
    m_pBtnTrimLastSecond->setFocusPolicy(Qt::NoFocus);
    m_pGridLayout->addWidget(m_pBtnTrimLastSecond, 1, 2);
    if (!MakeNamed(m_pLabelTrim, "m_pLabelTrim", m_pReadyWidgetContainer))
        return false;
    m_pLabelTrim->setAlignment(Qt::AlignCenter);
    m_pGridLayout->addWidget(m_pLabelTrim, 1, 3);
    if (!MakeNamed(m_pBtnTrimNextSecond, "m_pBtnTrimNextSecond", m_pReadyWidgetContainer))
        return false;
    m_pBtnTrimNextSecond->setFixedWidth(20);
    m_pBtnTrimNextSecond->setFocusPolicy(Qt::NoFocus);
    m_pGridLayout->addWidget(m_pBtnTrimNextSecond, 1, 4);
    if (!MakeNamed(m_pBtnPreview, "m_pBtnPreview", m_pReadyWidgetContainer))
        return false;
    m_pBtnPreview->setFocusPolicy(Qt::NoFocus);
    m_pGridLayout->addWidget(m_pBtnPreview, 1, 5);
    if (!MakeNamed(m_pBtnSave, "m_pBtnSave", m_pReadyWidgetContainer))
        return false;
    m_pBtnSave->setFocusPolicy(Qt::NoFocus);
    m_pGridLayout->addWidget(m_pBtnSave, 1, 6);

    if (!MakeNamed(m_pCuttingWidgetContainer, "m_pCuttingWidgetContainer", pThis))
        return false;
    m_pCuttingWidgetContainer->setFixedHeight(kPanelHeight);
    m_pVerticalLayout->addWidget(m_pCuttingWidgetContainer);
    if (!MakeNamed(m_pGridLayout_2, "gridLayout_2", m_pCuttingWidgetContainer))
        return false;
    {
        QMargins margins = m_pGridLayout_2->contentsMargins();
        margins.setRight(10);
        m_pGridLayout_2->setContentsMargins(margins);
    }
    if (!MakeNamed(m_pLabStatus, "m_pLabStatus", m_pCuttingWidgetContainer))
        return false;
    m_pGridLayout_2->addWidget(m_pLabStatus, 1, 2);
    if (!MakeNamed(m_pLabGif, "m_pLabGif", m_pCuttingWidgetContainer))
        return false;
    m_pLabGif->setFixedSize(26, 26);
    m_pGridLayout_2->addWidget(m_pLabGif, 1, 1);
    if (!m_pSpacerCutting_1 && !(m_pSpacerCutting_1 = SafeNew<QSpacerItem>(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum)))
        return false;
    m_pGridLayout_2->addItem(m_pSpacerCutting_1, 1, 0);
    if (!MakeNamed(m_pBtnClose_2, "m_pBtnClose_2", m_pCuttingWidgetContainer))
        return false;
    m_pBtnClose_2->setFixedSize(16, 16);
    m_pBtnClose_2->setFocusPolicy(Qt::NoFocus);
    m_pGridLayout_2->addWidget(m_pBtnClose_2, 0, 6);
    if (!m_pSpacerCutting_2 && !(m_pSpacerCutting_2 = SafeNew<QSpacerItem>(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum)))
        return false;
    m_pGridLayout_2->addItem(m_pSpacerCutting_2, 1, 4);
    if (!MakeNamed(m_pBtnStop, "m_pBtnStop", m_pCuttingWidgetContainer))
        return false;
    m_pGridLayout_2->addWidget(m_pBtnStop, 1, 3);

    pThis->setMinimumHeight(kPanelHeight);
    pThis->setMaximumHeight(kPanelHeight);
    return true;
}

// Runs from Init and again at every show, so the texts are looked up anew each time the panel
// appears. The preview caption is chosen from the current preview state, so a refresh does not put
// back the wrong one.
bool FileCutWidget::InitText(QWidget *pThis)
{
    Q_UNUSED(pThis);
    QFont fontBtn(QStringLiteral("微软雅黑"));
    fontBtn.setPointSize(10);
    const QColor clrWhite(255, 255, 255);
    SetPreviewCaption(IsPreviewing());
    if (m_pBtnSave)
        m_pBtnSave->SetText(LangText("IDS_Global_Cut", QStringLiteral("Cut")), fontBtn, clrWhite, clrWhite, clrWhite,
                            clrWhite);
    if (m_pLabelTrim)
        m_pLabelTrim->setText(LangText("IDS_FileCutDlg_Trimming", QStringLiteral("Trim")));
    if (m_pBtnStop)
        m_pBtnStop->SetText(LangText("IDS_Global_Stop", QStringLiteral("Stop")), fontBtn, kClrButtonText,
                            kClrButtonText, kClrButtonText, kClrButtonText);
    if (m_pLabStatus)
        m_pLabStatus->setText(LangText("IDS_FileCutDlg_FileCutWait", QStringLiteral("File cutting,please wait......")));
    return true;
}

// To be run once for a panel: connect does not look for duplicates, and a second run would call
// each slot twice for one click. The end of a cut and the stop button share On_Stop, and both
// close buttons share On_Exit.
bool FileCutWidget::InitConnect()
{
    if (m_pBtnClose_1)
        connect(m_pBtnClose_1, &QPushButton::clicked, this, &FileCutWidget::On_Exit);
    if (m_pBtnClose_2)
        connect(m_pBtnClose_2, &QPushButton::clicked, this, &FileCutWidget::On_Exit);
    if (m_pBtnTrimLastSecond)
        connect(m_pBtnTrimLastSecond, &QPushButton::clicked, this, &FileCutWidget::On_TrimLastSecond);
    if (m_pBtnTrimNextSecond)
        connect(m_pBtnTrimNextSecond, &QPushButton::clicked, this, &FileCutWidget::On_TrimNextSecond);
    if (m_pBtnPreview)
        connect(m_pBtnPreview, &QPushButton::clicked, this, &FileCutWidget::On_Preview);
    if (m_pBtnSave)
        connect(m_pBtnSave, &QPushButton::clicked, this, &FileCutWidget::On_CutBtnClick);
    if (m_pBtnStop)
        connect(m_pBtnStop, &QPushButton::clicked, this, &FileCutWidget::On_Stop);
    // Emitted on the worker thread: delivered queued, the result before the finish.
    connect(this, &FileCutWidget::Sig_CutThreadError, this, &FileCutWidget::On_CutThreadError);
    connect(this, &FileCutWidget::Sig_CutFinish, this, &FileCutWidget::On_Stop);
    return true;
}

// InitUI must succeed first, since the styling below uses the widgets without checks. SetMainDlg
// belongs before this call: the ResetCursors at the end does nothing without a window, and its
// result is not looked at.
bool FileCutWidget::Init()
{
    if (!InitUI(this))
        return false;
    InitText(this);
    InitConnect();
    if (!m_pMovie) {
        // The label is the movie's parent, so Qt deletes the movie together with it.
        if (!(m_pMovie = SafeNew<QMovie>(m_pLabGif)))
            return false;
        m_pMovie->setFileName(QStringLiteral(":/Resources/loading.gif"));
        m_pLabGif->setMovie(m_pMovie);
    }

    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, kClrBackground);
    setPalette(pal);
    // A child widget does not paint its Window colour by itself; without this the background set
    // above would not show.
    setAutoFillBackground(true);

    m_pBtnClose_1->SetImage(QStringLiteral(":/Resources/playlist_close.png"), true, false);
    m_pBtnClose_2->SetImage(QStringLiteral(":/Resources/playlist_close.png"), true, false);
    m_pBtnTrimLastSecond->SetImage(QStringLiteral(":/Resources/FileCut_TrimLast.png"));
    m_pBtnTrimNextSecond->SetImage(QStringLiteral(":/Resources/FileCut_TrimNext.png"));
    m_pBtnPreview->SetImage(QStringLiteral(":/Resources/btns_2.png"));
    m_pBtnSave->SetImage(QStringLiteral(":/Resources/btns_1.png"));
    m_pBtnStop->SetImage(QStringLiteral(":/Resources/btns_6.png"));

    auto styleLabel = [](QLabel *pLabel, int nPoints) {
        QFont font = pLabel->font();
        font.setPointSize(nPoints);
        pLabel->setFont(font);
        QPalette palLabel = pLabel->palette();
        palLabel.setColor(QPalette::WindowText, kClrLabelText);
        pLabel->setPalette(palLabel);
    };
    styleLabel(m_pLabelTime, 8);
    styleLabel(m_pLabelTrim, 10);
    styleLabel(m_pLabStatus, 10);
    SetSelectedCursor(true);

    DrawRuler();
    m_pLabelCursorBegin->show();
    m_pLabelCursorEnd->show();
    m_pMovie->stop();
    m_pCuttingWidgetContainer->hide();
    m_pReadyWidgetContainer->show();
    ResetCursors();
    return true;
}

// Swaps the two containers. The handles are hidden and shown separately because they are children
// of the panel, not of the ready container. Coming back from the cutting view resets the range to
// the whole file, so the earlier selection is gone. Before InitUI there is nothing to swap, and
// that also counts as success.
bool FileCutWidget::ShowCuttingWidget(bool bCutting)
{
    if (!m_pReadyWidgetContainer || !m_pCuttingWidgetContainer)
        return true;
    if (bCutting) {
        m_pLabelCursorBegin->hide();
        m_pLabelCursorEnd->hide();
        m_pReadyWidgetContainer->hide();
        m_pCuttingWidgetContainer->show();
        if (m_pMovie)
            m_pMovie->start();
    } else {
        m_pLabelCursorBegin->show();
        m_pLabelCursorEnd->show();
        if (m_pMovie)
            m_pMovie->stop();
        m_pCuttingWidgetContainer->hide();
        m_pReadyWidgetContainer->show();
        ResetCursors();
    }
    return true;
}

// Length in seconds of the file in the selected window, asked for at each call and not stored, so
// it can change between two calls. Without a window it is 0.
unsigned FileCutWidget::FileLength() const
{
    return m_pMainDlg ? m_pMainDlg->GetSelWndFileTime() : 0;
}

double FileCutWidget::RatioOf(int nSec) const
{
    // The panel is shown only for files of a second or more, but the window may have lost its
    // file meanwhile: a length of 0 must not put a handle at infinity.
    const unsigned nLength = FileLength();
    // Dividing as double keeps the fraction: second 30 of 120 gives 0.25, where an integer
    // division would give 0.
    return nLength > 0 ? double(nSec) / double(nLength) : 0.0;
}

// Shows the given second before the file's length, for example 00:00:30 / 00:02:00. Callers pass
// the position of the handle just touched, not the length of the range.
void FileCutWidget::SetTimeLabel(int nSec)
{
    if (m_pLabelTime)
        m_pLabelTime->setText(HhMmSs(unsigned(nSec)) + QStringLiteral(" / ") + HhMmSs(FileLength()));
}

// Exactly one handle is selected at a time. The flag decides which one the trim buttons move, and
// the two pictures are swapped to show it.
void FileCutWidget::SetSelectedCursor(bool bBegin)
{
    m_bBeginSelected = bBegin;
    if (m_pLabelCursorBegin)
        m_pLabelCursorBegin->setPixmap(QPixmap(QLatin1String(bBegin ? kCursorSel : kCursorNor)));
    if (m_pLabelCursorEnd)
        m_pLabelCursorEnd->setPixmap(QPixmap(QLatin1String(bBegin ? kCursorNor : kCursorSel)));
}

// Puts the handle's centre on the given share of the ruler's width. With the ruler at x 30 and 600
// wide, a ratio of 0.5 gives 30 - 7 + 300 = 323, whose centre is 330, the middle of the ruler. The
// handle's bottom edge rests on the ruler's top edge.
void FileCutWidget::PlaceCursor(QLabel *pCursor, double dRatio)
{
    if (!pCursor || !m_pLabelProgress)
        return;
    // The ruler label is nested in two containers while the handles are children of the panel, so
    // its position is converted to panel coordinates first.
    const QPoint ptRuler = m_pLabelProgress->mapTo(this, QPoint(0, 0));
    const int nX = int((ptRuler.x() - kCursorHalf) + dRatio * m_pLabelProgress->width());
    pCursor->move(nX, ptRuler.y() - kCursorHeight);
}

void FileCutWidget::PlaceCursors()
{
    PlaceCursor(m_pLabelCursorBegin, m_dBeginRatio);
    PlaceCursor(m_pLabelCursorEnd, m_dEndRatio);
}

// Redraws the ruler from the two ratios. False, with the label unchanged, while the picture is
// missing or the label has no size yet.
bool FileCutWidget::DrawRuler()
{
    if (!m_pLabelProgress)
        return false;
    if (m_pixRuler.isNull())
        m_pixRuler = QPixmap(QLatin1String(kRulerImage));
    const int nWidth = m_pLabelProgress->width();
    const int nHeight = m_pLabelProgress->height();
    if (m_pixRuler.isNull() || nWidth <= 0 || nHeight <= 0)
        return false;
    // Scaled from the stored original each time, so shading of an earlier range never remains and
    // repeated scaling does not blur the picture.
    QPixmap pix = m_pixRuler.scaled(nWidth, nHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    {
        // The painter has to end before the pixmap is given to the label, hence the inner block.
        QPainter painter(&pix);
        // With a width of 600 and ratios 0.25 and 0.75, the pixels 0 to 149 and 450 to 599 are
        // shaded. For the whole file both rectangles are empty.
        const int nBeginX = int(nWidth * m_dBeginRatio);
        const int nEndX = int(m_dEndRatio * nWidth);
        painter.fillRect(QRect(0, 0, nBeginX, nHeight), kClrOutsideRange);
        painter.fillRect(QRect(nEndX, 0, nWidth - nEndX, nHeight), kClrOutsideRange);
    }
    m_pLabelProgress->setPixmap(pix);
    return true;
}

// Selects the whole file again and makes the begin handle the selected one. A drag under way ends
// here, otherwise the next mouse move would change the fresh range. False without a window, with
// nothing changed.
bool FileCutWidget::ResetCursors()
{
    if (!m_pMainDlg)
        return false;
    m_bDragBegin = m_bDragEnd = false;
    SetSelectedCursor(true);
    m_nBeginSec = 0;
    m_nEndSec = int(FileLength());
    m_dBeginRatio = 0.0;
    // Set directly and not through RatioOf, so the end handle stands at the right edge even when
    // the length is 0.
    m_dEndRatio = 1.0;
    SetTimeLabel(0);
    DrawRuler();
    PlaceCursors();
    return true;
}

void FileCutWidget::resizeEvent(QResizeEvent *pEvent)
{
    QWidget::resizeEvent(pEvent);
    // The range is kept as seconds and ratios, so a new width needs only a redraw and new pixel
    // positions; the selection itself does not change.
    DrawRuler();
    PlaceCursors();
}

void FileCutWidget::showEvent(QShowEvent *pEvent)
{
    QWidget::showEvent(pEvent);
    InitText(this);
}

// The labels do not take mouse presses, so these arrive at the panel, which tests the handles
// itself. A press on a handle selects it for the trim buttons and takes the playback window to its
// second, even if no drag follows; its second stays as it was.
void FileCutWidget::mousePressEvent(QMouseEvent *pEvent)
{
    QWidget::mousePressEvent(pEvent);
    if (pEvent->button() != Qt::LeftButton || !m_pMainDlg || !m_pLabelCursorBegin || !m_pLabelCursorEnd)
        return;
    const QPoint ptGlobal = pEvent->globalPosition().toPoint();
    auto hit = [&](QLabel *pCursor) {
        // Hidden handles are not hit, so a press in the cutting view starts no drag.
        return pCursor->isVisible() && QRect(pCursor->mapToGlobal(QPoint(0, 0)), pCursor->size()).contains(ptGlobal);
    };
    if (hit(m_pLabelCursorBegin)) {
        StopPreviewIfRunning();
        m_bDragBegin = true;
        SetSelectedCursor(true);
        m_pMainDlg->On_PlayLocate(0, m_nBeginSec);
        m_dBeginRatio = RatioOf(m_nBeginSec);
        SetTimeLabel(m_nBeginSec);
    }
    if (hit(m_pLabelCursorEnd)) {
        StopPreviewIfRunning();
        m_bDragEnd = true;
        SetSelectedCursor(false);
        m_pMainDlg->On_PlayLocate(0, m_nEndSec);
        m_dEndRatio = RatioOf(m_nEndSec);
        SetTimeLabel(m_nEndSec);
    }
}

void FileCutWidget::mouseReleaseEvent(QMouseEvent *pEvent)
{
    QWidget::mouseReleaseEvent(pEvent);
    m_bDragBegin = m_bDragEnd = false;
}

// While the button is held the panel receives moves from outside its own area too, so the mouse
// can be far beyond the ruler. Each branch therefore limits the handle in pixels first and then in
// whole seconds, keeping 0 <= begin < end <= length for a file of at least one second.
void FileCutWidget::mouseMoveEvent(QMouseEvent *pEvent)
{
    QWidget::mouseMoveEvent(pEvent);
    // A move event carries no single button, so the set of held buttons is tested.
    if (!m_pMainDlg || !m_pLabelProgress || !(pEvent->buttons() & Qt::LeftButton))
        return;
    if (!m_bDragBegin && !m_bDragEnd)
        return;
    const int nWidth = m_pLabelProgress->width();
    if (nWidth <= 0)
        return;
    const int nLength = int(FileLength());
    const int nMouseX = int(pEvent->position().x());
    const int nRulerLeft = m_pLabelProgress->mapTo(this, QPoint(0, 0)).x();
    const int nRulerRight = nRulerLeft + nWidth;
    // The inverse of PlaceCursor: from a handle's left edge to a second, rounded down. With the
    // ruler at 30, a width of 600 and 120 seconds, a left edge of 323 gives offset 300 and second
    // 60. At the right end the offset equals the width, which gives exactly the full length.
    auto secondAt = [&](int nLeft) {
        const int nOffset = std::max(0, nLeft + kCursorHalf - nRulerLeft);
        return int((unsigned(nOffset) * unsigned(nLength)) / unsigned(nWidth));
    };

    if (m_bDragBegin) {
        StopPreviewIfRunning();
        int nLeft = std::max(nMouseX - kCursorHalf, nRulerLeft - kCursorHalf);
        const int nEndLeft = m_pLabelCursorEnd->x();
        // The begin handle's centre may go no further than the left edge of the end handle.
        if (nLeft + kCursorHalf >= nEndLeft)
            nLeft = nEndLeft - kCursorHalf;
        // The pixel limit alone is not enough: in a long file one pixel covers several seconds and
        // in a short one rounding can give equal values, so begin is also held a second below end.
        // The test for 0 comes last and has the final word.
        int nBegin = secondAt(nLeft);
        if (nBegin >= m_nEndSec)
            nBegin = m_nEndSec - 1;
        if (nBegin < 0)
            nBegin = 0;
        m_nBeginSec = nBegin;
        m_pMainDlg->On_PlayLocate(0, m_nBeginSec);
        m_dBeginRatio = RatioOf(m_nBeginSec);
        DrawRuler();
        // Placed again from the rounded second, not from the mouse, so in a short file the handle
        // moves in steps and always stands where its second is.
        PlaceCursor(m_pLabelCursorBegin, m_dBeginRatio);
        SetTimeLabel(m_nBeginSec);
        SetSelectedCursor(true);
    } else {
        StopPreviewIfRunning();
        int nLeft = nMouseX - kCursorHalf;
        const int nBeginLeft = m_pLabelCursorBegin->x();
        // The mirror of the begin limit: the end handle's left edge may go no further left than
        // the centre of the begin handle.
        if (nMouseX - 2 * kCursorHalf <= nBeginLeft)
            nLeft = nBeginLeft + kCursorHalf;
        // Applied after the limit at the begin handle, so the right end of the ruler wins if the
        // two disagree.
        nLeft = std::min(nLeft, nRulerRight - kCursorHalf);
        int nEnd = secondAt(nLeft);
        // At least one second is kept after begin; the limit to the file's length comes last and
        // overrides it.
        if (nEnd <= m_nBeginSec)
            nEnd = m_nBeginSec + 1;
        if (nEnd > nLength)
            nEnd = nLength;
        m_nEndSec = nEnd;
        m_pMainDlg->On_PlayLocate(0, m_nEndSec);
        m_dEndRatio = RatioOf(m_nEndSec);
        DrawRuler();
        PlaceCursor(m_pLabelCursorEnd, m_dEndRatio);
        SetTimeLabel(m_nEndSec);
        SetSelectedCursor(false);
    }
}

// Moves the selected handle one second back and takes the window and the label along. At its limit
// it returns false with the range unchanged, though a running preview has been stopped by then.
bool FileCutWidget::On_TrimLastSecond()
{
    if (!m_pMainDlg || !m_pLabelProgress)
        return false;
    StopPreviewIfRunning();
    int nSec = 0;
    if (m_bBeginSelected) {
        if (m_nBeginSec == 0)
            return false;
        nSec = --m_nBeginSec;
        m_dBeginRatio = RatioOf(nSec);
        PlaceCursor(m_pLabelCursorBegin, m_dBeginRatio);
    } else {
        // The end may not reach the begin: with begin 10 and end 11 the step is refused, so a
        // second always remains to be cut.
        if (m_nEndSec == m_nBeginSec + 1)
            return false;
        nSec = --m_nEndSec;
        m_dEndRatio = RatioOf(nSec);
        PlaceCursor(m_pLabelCursorEnd, m_dEndRatio);
    }
    m_pMainDlg->SetSelWndPlayTime(unsigned(nSec));
    SetTimeLabel(nSec);
    DrawRuler();
    return true;
}

// The counterpart of On_TrimLastSecond with the limits exchanged: here the begin handle is stopped
// by the end handle, and the end handle by the end of the file.
bool FileCutWidget::On_TrimNextSecond()
{
    if (!m_pMainDlg || !m_pLabelProgress)
        return false;
    StopPreviewIfRunning();
    int nSec = 0;
    if (m_bBeginSelected) {
        if (m_nEndSec == m_nBeginSec + 1)
            return false;
        nSec = ++m_nBeginSec;
        m_dBeginRatio = RatioOf(nSec);
        PlaceCursor(m_pLabelCursorBegin, m_dBeginRatio);
    } else {
        // The length is asked for anew, so the limit is that of the file now in the window, not
        // the one seen at the last reset.
        if (unsigned(m_nEndSec) >= FileLength())
            return false;
        nSec = ++m_nEndSec;
        m_dEndRatio = RatioOf(nSec);
        PlaceCursor(m_pLabelCursorEnd, m_dEndRatio);
    }
    m_pMainDlg->SetSelWndPlayTime(unsigned(nSec));
    SetTimeLabel(nSec);
    // The handle was already placed above; this moves the edge of the shaded part to the same
    // ratio.
    DrawRuler();
    return true;
}
