// The play-window grid: layouts of 1, 4, 9 and 16 windows, selection (by index, by a screen point,
// by double-click) and maximising, the frames, the start page and its pop-up, the owner's one
// question, queries and commands by index and on the selected window, closing by path, and the
// capture worker with the grid's shutdown.
#include "tests/playback/DlgShowTestUtil.h"

#include "playback/CDlgShowOwner.h"
#include "playback/StartPageWnd.h"
#include "ui/CLanguageParser.h"
#include "ui/CSkinButton.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>

#include <functional>

using namespace dlgshowtest;
using playwndtest::MakeFixture;
using playwndtest::Spec;

namespace {

// Stands in for the main window as the grid's owner. It derives from QObject as well as
// CDlgShowOwner because SetMainDlg is handed a QObject pointer and refuses a plain one, as
// DoubleClickRefusedWhileClipping shows. The tests flip m_bCutShown directly to change the answer
// to the owner's one question.
class FakeOwner : public QObject, public CDlgShowOwner
{
public:
    bool IsFileCutWndVisible() const override { return m_bCutShown; }
    bool m_bCutShown = false;
};

// The visible windows, in index order.
QList<int> VisibleWnds(const CDlgShow &grid)
{
    QList<int> lst;
    // Runs over all kMaxWnd windows and not just the current layout's count, so a window left
    // visible beyond the layout shows up in the list and fails the comparison.
    for (int i = 0; i < CDlgShow::kMaxWnd; ++i)
        if (grid.GetPlayWnd(i)->isVisible())
            lst << i;
    return lst;
}

using GridCall = std::function<QVariant(CDlgShow &)>;

} // namespace

// Lets a std::function travel as a QTest data column and come back through QFETCH. It has to stand
// at global scope because it specialises a Qt template; the alias from the unnamed namespace is
// still visible here.
Q_DECLARE_METATYPE(GridCall)

class tst_DlgShow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void Layouts_data();
    void Layouts();
    void SetPlayWndNumKeepsSelectionBelowCount();
    void ChangeSelWnd_data();
    void ChangeSelWnd();
    void SelectByGlobalPos();
    void DoubleClick();
    void DoubleClickRefusedWhileClipping();
    void Frames();
    void StartPage();
    void StartPagePopup();
    void QueriesOutOfRange_data();
    void QueriesOutOfRange();
    void CommandsOnSelected_data();
    void CommandsOnSelected();
    void CloseByFilePath();
    void FileEndRelayed();
    void ConCapWorkerAndShutdown();

private:
    // Opens the fixture in window nIndex and waits for its first picture.
    bool OpenAndShow(CDlgShow &grid, int nIndex, const QString &strPath);

    // A member of the test object, so the folder outlives the grids, which are local to the test
    // functions. Its files are removed when the object is destroyed.
    QTemporaryDir m_dir;
    QString m_strClip;    // 75 frames
};

// The clip is made once and shared by the tests that need a playing file. A failure here makes
// QtTest skip the test functions, so none of them has to check the path again.
void tst_DlgShow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_strClip = MakeFixture(m_dir, "clip.mp4", Spec(75));
    QVERIFY(!m_strClip.isEmpty());
}

// Runs after the last test, when the grids are already gone, since each is local to its test
// function.
void tst_DlgShow::cleanupTestCase()
{
    CLanguageParser::DestroyInstance();
}

// A true result from OpenAndPlay only means that the open was accepted, because a local file opens
// on a worker. So there are three stages: the request is taken, no window is opening any more, and
// a frame index can be read from the label. ShownIndex gives -1 until then. False at whichever
// stage fails.
bool tst_DlgShow::OpenAndShow(CDlgShow &grid, int nIndex, const QString &strPath)
{
    OpenInfo info;
    info.MediaType = MEDIA_TYPE_FILE;
    info.FilePath = strPath;
    if (!grid.OpenAndPlay(nIndex, &info) || !WaitFileOpens(grid))
        return false;
    return testwait::For([&] { return ShownIndex(grid, nIndex) >= 0; }, 5000);
}

void tst_DlgShow::Layouts_data()
{
    QTest::addColumn<int>("nNum");
    QTest::addColumn<bool>("bMax");
    // Each count gives two rows, plain and maximised, so eight rows in all.
    for (int n : {1, 4, 9, 16}) {
        QTest::addRow("%d windows", n) << n << false;
        QTest::addRow("%d windows, maximised", n) << n << true;
    }
}

void tst_DlgShow::Layouts()
{
    QFETCH(int, nNum);
    QFETCH(bool, bMax);
    // Starts from 16 windows so that every smaller layout is reached by hiding windows, not from a
    // fresh grid.
    auto pGrid = MakeGrid(16, 802, 602);
    const int nSel = nNum - 1;
    // Selects the last window of the coming layout. On_ChangeSelWnd returns false for the window
    // already selected, which is the case for one window, where nSel is 0.
    QVERIFY(pGrid->On_ChangeSelWnd(nSel) || nSel == 0);
    // False for 16 because that is the count the grid already has; a call that changes nothing
    // reports so.
    QCOMPARE(pGrid->SetPlayWndNum(nNum), nNum != 16);
    QCOMPARE(pGrid->GetPlayWndNum(), nNum);
    if (bMax)
        QVERIFY(pGrid->SwitchMaxSelWnd());
    QCOMPARE(pGrid->IsMaxSelWnd(), bMax);
    QTRY_VERIFY(pGrid->GetPlayWnd(nSel)->isVisible());
    QApplication::processEvents();

    QList<int> lstExpected;
    for (int i = 0; i < nNum; ++i)
        if (!bMax || i == nSel)
            lstExpected << i;
    QCOMPARE(VisibleWnds(*pGrid), lstExpected);

    // The margin depends on the layout and not on how many windows are visible: one window
    // maximised out of four still keeps the 2 pixels, while the one-window layout has none.
    const int nMargin = nNum == 1 ? 0 : 2;
    const QRect rcArea = pGrid->rect().adjusted(nMargin, nMargin, -nMargin, -nMargin);
    if (bMax) {
        QCOMPARE(pGrid->GetPlayWnd(nSel)->geometry(), rcArea);   // alone it fills the area
        return;
    }
    // Row-major on a square; cells of equal size (to a pixel) with 2 pixels between them.
    const int nSide = nNum == 1 ? 1 : nNum == 4 ? 2 : nNum == 9 ? 3 : 4;
    QCOMPARE(pGrid->GetPlayWnd(0)->geometry().topLeft(), rcArea.topLeft());
    // With the first and last corners both pinned, pixels left over by the division must go into
    // the cells and not into a strip at the edge. In the 3 x 3 layout the area is 798 wide, less
    // two gaps makes 794, and 794 / 3 is 264 with 2 left over; hence the tolerance of one pixel
    // below.
    QCOMPARE(pGrid->GetPlayWnd(nNum - 1)->geometry().bottomRight(), rcArea.bottomRight());
    const int nCellW = (rcArea.width() - 2 * (nSide - 1)) / nSide;
    const int nCellH = (rcArea.height() - 2 * (nSide - 1)) / nSide;
    for (int i = 0; i < nNum; ++i) {
        const QRect rc = pGrid->GetPlayWnd(i)->geometry();
        QVERIFY2(qAbs(rc.width() - nCellW) <= 1 && qAbs(rc.height() - nCellH) <= 1, qPrintable(QString::number(i)));
        // QRect::right() is the last pixel inside the rectangle, so a gap of 2 means adding 3.
        // With four windows, window 0 covers columns 2 to 399, the gap is 400 and 401, and window
        // 1 starts at 402. The same holds for bottom() and the rows.
        if (i % nSide)
            QCOMPARE(rc.left(), pGrid->GetPlayWnd(i - 1)->geometry().right() + 3);
        if (i >= nSide)
            QCOMPARE(rc.top(), pGrid->GetPlayWnd(i - nSide)->geometry().bottom() + 3);
    }
}

void tst_DlgShow::SetPlayWndNumKeepsSelectionBelowCount()
{
    auto pGrid = MakeGrid(16);
    QVERIFY(pGrid->On_ChangeSelWnd(5));
    // Both signals append to one list, because two separate spies would give the counts but not
    // the order between them.
    QStringList lstOrder;
    connect(pGrid.get(), &CDlgShow::Sig_ChangeSelWnd, this, [&](int n) { lstOrder << QString("sel %1").arg(n); });
    connect(pGrid.get(), &CDlgShow::Sig_UpdateCtrlStatus, this, [&] { lstOrder << "status"; });
    QVERIFY(pGrid->SwitchMaxSelWnd());
    QVERIFY(pGrid->SetPlayWndNum(4));
    // Window 5 does not exist among four, so the selection falls back to 0. The selection signal
    // comes first, so that whoever refreshes on the status signal already reads the new index. The
    // list also shows that SwitchMaxSelWnd raised neither signal.
    QCOMPARE(lstOrder, (QStringList{"sel 0", "status"}));
    QCOMPARE(pGrid->GetSelWndIndex(), 0);
    QVERIFY(pGrid->IsMaxSelWnd());   // kept
    QCOMPARE(VisibleWnds(*pGrid), QList<int>{0});

    lstOrder.clear();
    // Refused counts, whether the current one or one that is no layout, return false, stay silent
    // and leave the count as it was.
    QVERIFY(!pGrid->SetPlayWndNum(4));   // the current count
    QVERIFY(!pGrid->SetPlayWndNum(2));
    QVERIFY(!pGrid->SetPlayWndNum(0));
    QCOMPARE(lstOrder, QStringList());
    QCOMPARE(pGrid->GetPlayWndNum(), 4);

    QVERIFY(pGrid->On_ChangeSelWnd(3));
    QVERIFY(pGrid->SetPlayWndNum(9));    // a selection below the new count stays
    QCOMPARE(pGrid->GetSelWndIndex(), 3);
}

void tst_DlgShow::ChangeSelWnd_data()
{
    QTest::addColumn<int>("nIndex");
    QTest::addColumn<bool>("bResult");
    QTest::addColumn<bool>("bMax");
    QTest::newRow("another window") << 3 << true << false;
    QTest::newRow("the selected one") << 1 << false << false;
    QTest::newRow("negative") << -1 << false << false;
    // Window 4 exists in the grid but lies outside the layout of four, so the limit is the current
    // count and not the number of windows made.
    QTest::newRow("the count") << 4 << false << false;
    QTest::newRow("beyond the grid") << 16 << false << false;
    // Maximised, the window shown follows the selection (else the labels and slider speak of a
    // window nobody sees).
    QTest::newRow("maximised, another window") << 3 << true << true;
    QTest::newRow("maximised, the count") << 4 << false << true;
}

void tst_DlgShow::ChangeSelWnd()
{
    QFETCH(int, nIndex);
    QFETCH(bool, bResult);
    QFETCH(bool, bMax);
    auto pGrid = MakeGrid(4);
    QVERIFY(pGrid->On_ChangeSelWnd(1));
    if (bMax)
        QVERIFY(pGrid->SwitchMaxSelWnd());
    // Created after the preparing calls, so it counts only what the call under test emits.
    QSignalSpy spy(pGrid.get(), &CDlgShow::Sig_ChangeSelWnd);
    QCOMPARE(pGrid->On_ChangeSelWnd(nIndex), bResult);
    QCOMPARE(spy.count(), bResult ? 1 : 0);
    QCOMPARE(pGrid->GetSelWndIndex(), bResult ? nIndex : 1);
    if (bMax) {
        QCOMPARE(VisibleWnds(*pGrid), QList<int>{pGrid->GetSelWndIndex()});
        // The margin of 2 stays because the layout is still that of four windows. The geometry is
        // polled, as it may settle only once events have run.
        QTRY_COMPARE(pGrid->GetPlayWnd(pGrid->GetSelWndIndex())->geometry(), pGrid->rect().adjusted(2, 2, -2, -2));
        return;
    }
    // A click in a window selects it through the window's own signal.
    QTest::mouseClick(pGrid->GetPlayWnd(2), Qt::LeftButton);
    // The selection was 1 or 3 before the click in each row that gets here, so 2 can only come
    // from the click.
    QCOMPARE(pGrid->GetSelWndIndex(), 2);
}

void tst_DlgShow::SelectByGlobalPos()
{
    auto pGrid = MakeGrid(4);
    QSignalSpy spy(pGrid.get(), &CDlgShow::Sig_ChangeSelWnd);
    CPlayWnd *pWnd3 = pGrid->GetPlayWnd(3);
    // The bottom-right corner pixel counts as inside.
    pGrid->SelectWndByGlobalPos(pWnd3->mapToGlobal(QPoint(pWnd3->width() - 1, pWnd3->height() - 1)));
    // The point is the last pixel that belongs to the window, one less than its width and height;
    // a comparison that left out the far edge would miss it.
    QCOMPARE(pGrid->GetSelWndIndex(), 3);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.last().at(0).toInt(), 3);
    // The selected window again: no signal.
    pGrid->SelectWndByGlobalPos(pWnd3->mapToGlobal(QPoint(5, 5)));
    QCOMPARE(spy.count(), 1);
    // Outside every window: the unchanged selection is signalled all the same.
    pGrid->SelectWndByGlobalPos(pGrid->mapToGlobal(QPoint(-50, -50)));
    // Unlike On_ChangeSelWnd, which is silent when it changes nothing, a point outside the windows
    // raises the signal with the old index. Receivers must therefore not take the signal as proof
    // of a change.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.last().at(0).toInt(), 3);
}

void tst_DlgShow::DoubleClick()
{
    auto pGrid = MakeGrid(1);
    QSignalSpy spyDb(pGrid.get(), &CDlgShow::Sig_DbClickPlayWnd);
    QTest::mouseDClick(pGrid->GetPlayWnd(0), Qt::LeftButton);
    // With a single window there is nothing to maximise: the double-click is passed on with the
    // window's index, and the maximised state stays off.
    QCOMPARE(spyDb.count(), 1);
    QCOMPARE(spyDb.at(0).at(0).toInt(), 0);
    QVERIFY(!pGrid->IsMaxSelWnd());

    QVERIFY(pGrid->SetPlayWndNum(4));
    // Lets the new layout take effect before the click, since window 2 was hidden until now.
    QApplication::processEvents();
    QSignalSpy spySel(pGrid.get(), &CDlgShow::Sig_ChangeSelWnd);
    QTest::mouseDClick(pGrid->GetPlayWnd(2), Qt::LeftButton);
    QCOMPARE(pGrid->GetSelWndIndex(), 2);
    QVERIFY(pGrid->IsMaxSelWnd());
    QCOMPARE(VisibleWnds(*pGrid), QList<int>{2});
    // Window 2 is already selected and the call still returns true: the result tells whether the
    // double-click was acted on, not whether the selection moved. A second double-click undoes the
    // first.
    QVERIFY(pGrid->On_DbClickPlayWnd(2));
    QVERIFY(!pGrid->IsMaxSelWnd());
    QCOMPARE(VisibleWnds(*pGrid), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(spyDb.count(), 1);   // only the one-window layout asks the owner for full screen
}

void tst_DlgShow::DoubleClickRefusedWhileClipping()
{
    auto pGrid = MakeGrid(4);
    QObject notOwner;
    // An object without the owner interface is refused, and so is null.
    QVERIFY(!pGrid->SetMainDlg(&notOwner));
    QVERIFY(!pGrid->SetMainDlg(nullptr));
    FakeOwner owner;
    QVERIFY(pGrid->SetMainDlg(&owner));

    owner.m_bCutShown = true;
    // Must exist before the double-click, because the message box is modal and the call does not
    // return until it is closed. The closer's timer fires inside the box's own event loop.
    ModalBoxCloser closer;
    QVERIFY(!pGrid->On_DbClickPlayWnd(1));
    QCOMPARE(closer.Boxes(), 1);
    QVERIFY(closer.Texts().contains("File clipping."));
    // The refusal comes before any selecting: window 1 was double-clicked, yet window 0 stays
    // selected.
    QCOMPARE(pGrid->GetSelWndIndex(), 0);
    QVERIFY(!pGrid->IsMaxSelWnd());

    owner.m_bCutShown = false;
    // The same call succeeds once the flag is off, so the owner is asked at each double-click and
    // its answer is not kept.
    QVERIFY(pGrid->On_DbClickPlayWnd(1));
    QVERIFY(pGrid->IsMaxSelWnd());
    QCOMPARE(closer.Boxes(), 1);
}

void tst_DlgShow::Frames()
{
    auto pGrid = MakeGrid(1, 400, 300);
    QApplication::processEvents();
    const QColor clrSel(230, 192, 19), clrOther(0, 25, 30);
    // The offscreen backing store may keep fewer bits per channel than the pen's colour.
    auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) <= 4 && qAbs(a.green() - b.green()) <= 4 && qAbs(a.blue() - b.blue()) <= 4;
    };
    // Counts over the whole picture, so that a frame drawn anywhere would be found, not just one
    // at an expected place.
    auto countColour = [&](const QImage &img, const QColor &clr) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += near(img.pixelColor(x, y), clr);
        return n;
    };
    QImage img = pGrid->grab().toImage();
    QCOMPARE(countColour(img, clrSel), 0);   // no frames around one window

    QVERIFY(pGrid->SetPlayWndNum(4));
    QVERIFY(pGrid->UpdateStartPageWnd());   // the owner's refresh takes the start page away
    QVERIFY(pGrid->On_ChangeSelWnd(1));
    QApplication::processEvents();
    img = pGrid->grab().toImage();
    // At 400 pixels wide the cells are (396 - 2) / 2 = 197 wide: window 0 covers columns 2 to 198,
    // the gap is 199 and 200, and window 1 covers 201 to 397. The points probed below are thus
    // columns 1, 200 and 398, each next to a window and outside it.
    const QRect rc0 = pGrid->GetPlayWnd(0)->geometry();
    const QRect rc1 = pGrid->GetPlayWnd(1)->geometry();
    // Each frame lies one pixel outside its window; the gap between windows 0 and 1 belongs to
    // the selected window's frame, drawn last.
    QVERIFY(near(img.pixelColor(rc0.left() - 1, rc0.center().y()), clrOther));
    QVERIFY(near(img.pixelColor(rc1.right() + 1, rc1.center().y()), clrSel));
    QVERIFY(near(img.pixelColor(rc1.left() - 1, rc1.center().y()), clrSel));
    QVERIFY(near(img.pixelColor(rc0.center().x(), rc0.bottom() + 1), clrOther));
    // The row above window 0 must not carry the selection colour, which shows that the selected
    // frame goes round window 1 alone and not round the whole grid.
    QVERIFY(!near(img.pixelColor(rc0.center().x(), rc0.top() - 1), clrSel));
}

void tst_DlgShow::StartPage()
{
    auto pGrid = MakeGrid(1, 700, 500);
    StartPageWnd *pPage = pGrid->GetStartPageWnd();
    QVERIFY(pPage);
    QTRY_VERIFY(pPage->isVisible());   // set by the first resize
    QCOMPARE(pPage->geometry(), pGrid->rect());
    QCOMPARE(pPage->palette().color(QPalette::Window), QColor(0, 12, 17));
    // The panel is reached as the parent of a button that can be found by its object name.
    auto *pPanel = pPage->findChild<CSkinButton *>("m_pBtnOpenFile")->parentWidget();
    QCOMPARE(pPanel->size(), QSize(520, 328));
    // The panel is centred in the page: (700 - 520) / 2 = 90 and (500 - 328) / 2 = 86.
    QCOMPARE(pPanel->pos(), QPoint(90, 86));

    // Relayed presses and choices.
    QSignalSpy spyFiles(pGrid.get(), &CDlgShow::Sig_OpenFiles);
    QSignalSpy spyPress(pGrid.get(), &CDlgShow::Sig_MousePressEvent);
    QTest::mouseClick(pPage->findChild<CSkinButton *>("m_pBtnOpenFile"), Qt::LeftButton);
    QCOMPARE(spyFiles.count(), 1);
    // Column 5 lies left of the panel, which starts at 90, so the press reaches the page itself
    // and not one of the panel's children.
    QTest::mousePress(pPage, Qt::LeftButton, {}, QPoint(5, 200));
    QCOMPARE(spyPress.count(), 1);

    // A page narrower than the panel clips it on both sides.
    pGrid->resize(400, 300);
    QTRY_COMPARE(pPage->width(), 400);
    // The same centring with a negative result: (400 - 520) / 2 = -60 and (300 - 328) / 2 = -14.
    // The panel keeps its size and is not pushed back to 0.
    QCOMPARE(pPanel->pos(), QPoint(-60, -14));

    // Playing in window 0 hides the page; so does a layout of more windows.
    QVERIFY(OpenAndShow(*pGrid, 0, m_strClip));
    // True here although the page is hidden by it: the result does not say whether the page is
    // shown, so visibility is checked separately after each refresh.
    QVERIFY(pGrid->UpdateStartPageWnd());
    QVERIFY(!pPage->isVisible());
    // A paused file still counts as playing, so the page must not come back over its picture.
    QVERIFY(pGrid->Pause());
    QVERIFY(pGrid->UpdateStartPageWnd());
    QVERIFY(!pPage->isVisible());
    QVERIFY(pGrid->SyncStop());
    QVERIFY(pGrid->UpdateStartPageWnd());
    QVERIFY(pPage->isVisible());   // stopped counts as nothing playing
    QVERIFY(pGrid->SetPlayWndNum(4));
    QVERIFY(pGrid->UpdateStartPageWnd());
    QVERIFY(!pPage->isVisible());
}

void tst_DlgShow::StartPagePopup()
{
    auto pGrid = MakeGrid(1, 700, 500);
    StartPageWnd *pPage = pGrid->GetStartPageWnd();
    QTRY_VERIFY(pPage->isVisible());
    auto *pArrow = pPage->findChild<CSkinButton *>("m_pBtnOpenMenu");
    auto *pOpenFile = pPage->findChild<CSkinButton *>("m_pBtnOpenFile");
    auto *pPopup = pPage->findChild<QWidget *>("m_pWndPopup");
    // findChild returns null when no child has the name, so the pointers are checked before they
    // are used.
    QVERIFY(pArrow && pOpenFile && pPopup);
    QCOMPARE(pOpenFile->size(), QSize(171, 38));
    QCOMPARE(pArrow->size(), QSize(33, 38));

    QTest::mouseClick(pArrow, Qt::LeftButton);
    QVERIFY(pPopup->isVisible());
    // The position is in page coordinates, under the left edge of Open File with one free row
    // between: the button takes rows 0 to 37, row 38 is free and the pop-up starts at 39.
    QCOMPARE(pPopup->pos(), pOpenFile->mapTo(pPage, QPoint(0, pOpenFile->height() + 1)));
    QTest::mouseClick(pArrow, Qt::LeftButton);   // showing is no toggle
    QVERIFY(pPopup->isVisible());
    QTest::mouseClick(pOpenFile, Qt::LeftButton);   // Open File leaves the pop-up open
    QVERIFY(pPopup->isVisible());

    QSignalSpy spyFolder(pGrid.get(), &CDlgShow::Sig_OpenFolder);
    QSignalSpy spyUrl(pGrid.get(), &CDlgShow::Sig_OpenURL);
    QTest::mouseClick(pPopup->findChild<CSkinButton *>("m_pBtnOpenFolder"), Qt::LeftButton);
    QCOMPARE(spyFolder.count(), 1);
    QVERIFY(!pPopup->isVisible());

    // The pop-up has to be opened again, as the choice before has hidden it.
    QTest::mouseClick(pArrow, Qt::LeftButton);
    QTest::mouseClick(pPopup->findChild<CSkinButton *>("m_pBtnOpenURL"), Qt::LeftButton);
    QCOMPARE(spyUrl.count(), 1);
    QVERIFY(!pPopup->isVisible());

    // Leaving the page hides the pop-up; a press on the page does too.
    QTest::mouseClick(pArrow, Qt::LeftButton);
    QEvent leave(QEvent::Leave);
    // sendEvent delivers before it returns, so the pop-up can be checked at once without waiting
    // and without moving a real pointer.
    QApplication::sendEvent(pPage, &leave);
    QVERIFY(!pPopup->isVisible());
    QTest::mouseClick(pArrow, Qt::LeftButton);
    // Again a point left of the panel, so that the page gets the press.
    QTest::mousePress(pPage, Qt::LeftButton, {}, QPoint(3, 300));
    QVERIFY(!pPopup->isVisible());
}

void tst_DlgShow::QueriesOutOfRange_data()
{
    QTest::addColumn<int>("nIndex");
    QTest::newRow("-1") << -1;
    QTest::newRow("16") << 16;
    // The extreme value catches a range check that negates the index or takes its absolute value,
    // which overflows here.
    QTest::newRow("INT_MIN") << INT_MIN;
}

void tst_DlgShow::QueriesOutOfRange()
{
    QFETCH(int, nIndex);
    // The largest layout, so that 16 is the first index past the grid itself and not merely past a
    // smaller layout.
    auto pGrid = MakeGrid(16);
    QVERIFY(OpenAndShow(*pGrid, 0, m_strClip));   // something to find, were the index wrapped
    QCOMPARE(pGrid->GetPlayWnd(nIndex), nullptr);
    QCOMPARE(pGrid->GetPlayState(nIndex), 0);
    QCOMPARE(pGrid->GetSourceType(nIndex), 0);
    QCOMPARE(pGrid->GetFilePath(nIndex), QString());
    QCOMPARE(pGrid->GetPlayedTime(nIndex), 0u);
    QCOMPARE(pGrid->GetFileTime(nIndex), 0u);
    QCOMPARE(pGrid->GetRenderPrivateData(nIndex), 0);
    // Values no query would give, so an output written despite the refusal can be told from one
    // left alone.
    int nMode = -7, nW = -7, nH = -7;
    QVERIFY(!pGrid->GetDisplayRatio(nIndex, &nMode));
    QVERIFY(!pGrid->GetRatioPictureSize(nIndex, &nW, &nH));
    QCOMPARE(nMode, -7);

    QSignalSpy spy(pGrid.get(), &CDlgShow::Sig_UpdateCtrlStatus);
    OpenInfo info;
    info.MediaType = MEDIA_TYPE_FILE;
    info.FilePath = m_strClip;
    QVERIFY(!pGrid->OpenAndPlay(nIndex, &info));
    QVERIFY(!pGrid->Play(nIndex));
    QVERIFY(!pGrid->Stop(nIndex));
    QVERIFY(!pGrid->SetWndTimePos(nIndex, 1));
    QVERIFY(!pGrid->SetVolume(nIndex, true, 100));
    QVERIFY(!pGrid->RenderPrivateData(nIndex, 1, true));
    QVERIFY(!pGrid->SetDisplayRatio(nIndex, 1));
    QVERIFY(!pGrid->SetDisplaySizeMode(nIndex, 1));
    QVERIFY(!pGrid->On_ConCapPicFail(nIndex));
    QVERIFY(!pGrid->On_FileEnd(nIndex));
    // A refused command must not make the owner refresh, and the line below shows that none of
    // them landed on window 0 instead.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(pGrid->GetPlayState(0), int(PLAY_STATE_PLAYING));
}

void tst_DlgShow::CommandsOnSelected_data()
{
    // Each row: a command on the selected window (window 1, playing the 75-frame clip), its
    // result, whether it tells the owner to refresh, and the state and frame it leaves (-1: any).
    QTest::addColumn<GridCall>("call");
    QTest::addColumn<QVariant>("vResult");
    QTest::addColumn<bool>("bSignal");
    QTest::addColumn<int>("nState");
    QTest::addColumn<int>("nFrame");
    auto row = [](const char *szName, GridCall call, QVariant v, bool bSignal, int nState, int nFrame) {
        QTest::newRow(szName) << call << v << bSignal << nState << nFrame;
    };
    row("Pause", [](CDlgShow &g) { return QVariant(g.Pause()); }, true, true, PLAY_STATE_PAUSED, -1);
    row("PlayOrPause pauses", [](CDlgShow &g) { return QVariant(g.PlayOrPause()); }, true, true, PLAY_STATE_PAUSED, -1);
    // Resume and Play both return false while the file plays, but Resume still tells the owner to
    // refresh and Play does not.
    row("Resume while playing", [](CDlgShow &g) { return QVariant(g.Resume()); }, false, true, PLAY_STATE_PLAYING, -1);
    row("Play while playing", [](CDlgShow &g) { return QVariant(g.Play(1)); }, false, false, PLAY_STATE_PLAYING, -1);
    row("FrameForward", [](CDlgShow &g) { return QVariant(g.FrameForward()); }, true, true, PLAY_STATE_PAUSED, -1);
    // The rows that expect an exact frame pause first; otherwise play would carry the picture past
    // the target before it is checked.
    row("SetFramePos", [](CDlgShow &g) { g.Pause(); return QVariant(g.SetFramePos(40)); }, true, true,
        PLAY_STATE_PAUSED, 40);
    // The clip runs at 25 frames a second, so second 2 is frame 50, and second 1 in the next row
    // is frame 25.
    row("SetTimePos", [](CDlgShow &g) { g.Pause(); return QVariant(g.SetTimePos(2)); }, true, true,
        PLAY_STATE_PAUSED, 50);
    row("SetWndTimePos", [](CDlgShow &g) { g.Pause(); return QVariant(g.SetWndTimePos(1, 1)); }, true, true,
        PLAY_STATE_PAUSED, 25);
    // Frames count from 0, so the last of 75 is 74.
    row("GoToEnd", [](CDlgShow &g) { g.Pause(); return QVariant(g.GoToEnd()); }, true, true, PLAY_STATE_PAUSED, 74);
    row("GoToStart", [](CDlgShow &g) {
            // Away from frame 0 first: the first picture of play is frame 0 already.
            g.Pause(); g.SetFramePos(30);
            (void)testwait::For([&] { return ShownIndex(g, 1) == 30; }, 15000);
            return QVariant(g.GoToStart()); }, true, true,
        PLAY_STATE_PAUSED, 0);
    // Stop with an index works quietly; SyncStop in the next row also ends in the stopped state
    // but makes the owner refresh.
    row("Stop", [](CDlgShow &g) { return QVariant(g.Stop(1)); }, true, false, PLAY_STATE_STOPPED, -1);
    row("SyncStop outside sync play", [](CDlgShow &g) { return QVariant(g.SyncStop()); }, true, true,
        PLAY_STATE_STOPPED, -1);
    row("Play after Stop", [](CDlgShow &g) { g.Stop(1); return QVariant(g.Play(1)); }, true, false,
        PLAY_STATE_PLAYING, -1);
    // The speed is a signed number of steps from normal play at 0: one Fast gives 1, and two Slow
    // give -2.
    row("Fast", [](CDlgShow &g) { g.Fast(); return QVariant(g.GetPlaySpeed()); }, 1, true, PLAY_STATE_PLAYING, -1);
    row("Slow twice", [](CDlgShow &g) { g.Slow(); g.Slow(); return QVariant(g.GetPlaySpeed()); }, -2, true,
        PLAY_STATE_PLAYING, -1);
    // The points are taken from the current frame, and a jump takes time to arrive. Without the
    // wait for 10 and then 60, a point could be set on the frame before the jump. The result packs
    // flag and frame of A, then of B: 1 10 1 60.
    row("Repeat points", [](CDlgShow &g) {
            g.Pause(); g.SetFramePos(10);
            (void)testwait::For([&] { return g.GetSelCurrentFrameNum() == 10; }, 5000);
            g.SetRepeatAPoint(); g.SetFramePos(60);
            (void)testwait::For([&] { return g.GetSelCurrentFrameNum() == 60; }, 5000);
            g.SetRepeatBPoint();
            bool bA = false, bB = false; int nA = -1, nB = -1;
            g.GetRepeatA(&bA, &nA); g.GetRepeatB(&bB, &nB);
            return QVariant(QString("%1 %2 %3 %4").arg(bA).arg(nA).arg(bB).arg(nB)); },
        QString("1 10 1 60"), true, PLAY_STATE_PAUSED, 60);
    // The flag starts as true, so only GetRepeatB reporting a cancelled point can turn it false.
    row("CancelRepeatAB", [](CDlgShow &g) {
            g.Pause(); g.SetRepeatBPoint(); g.CancelRepeatAB();
            bool bB = true; int nB = -1; g.GetRepeatB(&bB, &nB);
            return QVariant(bB); }, false, true, PLAY_STATE_PAUSED, -1);
    row("Rotate", [](CDlgShow &g) { g.SetSelRotateAngle(2); return QVariant(g.GetSelRotateAngle()); }, 2, false,
        PLAY_STATE_PLAYING, -1);
    row("B-frame skipping", [](CDlgShow &g) { g.SetSelThrowBFrameNum(1); return QVariant(g.GetSelThrowBFrameNum()); },
        1, false, PLAY_STATE_PLAYING, -1);
    // The structure is filled with a non-zero pattern first, so a zero time proves that the call
    // wrote it. A null pointer must be refused.
    row("Watermark of a file without one", [](CDlgShow &g) {
            WATERMARK_INFO st; std::memset(&st, 0xAB, sizeof st);
            const bool b = g.GetSelWatermarkInfo(&st);
            return QVariant(b && st.dwPackedTime == 0 && !g.GetSelWatermarkInfo(nullptr)); },
        true, false, PLAY_STATE_PLAYING, -1);
    row("Video info", [](CDlgShow &g) {
            VIDEO_INFO st; g.GetSelVideoInfo(&st);
            return QVariant(QString("%1x%2 %3").arg(st.nWidth).arg(st.nHeight).arg(st.strFilePath == g.GetSelFilePath())); },
        QString("320x240 1"), false, PLAY_STATE_PLAYING, -1);
    // A null request is refused before the window is touched: the file already open goes on
    // playing.
    row("OpenAndPlay without a request", [](CDlgShow &g) { return QVariant(g.OpenAndPlay(1, nullptr)); }, false,
        false, PLAY_STATE_PLAYING, -1);
}

void tst_DlgShow::CommandsOnSelected()
{
    QFETCH(GridCall, call);
    QFETCH(QVariant, vResult);
    QFETCH(bool, bSignal);
    QFETCH(int, nState);
    QFETCH(int, nFrame);
    auto pGrid = MakeGrid(4);
    QVERIFY(pGrid->On_ChangeSelWnd(1));
    QVERIFY(OpenAndShow(*pGrid, 1, m_strClip));
    // The first picture can show before this turns true, so the rows start only once it has, with
    // the frame total known.
    QTRY_VERIFY_WITH_TIMEOUT(pGrid->IsSelFileRefCreated(), 10000);
    QCOMPARE(pGrid->GetCurPlayState(), int(PLAY_STATE_PLAYING));
    QCOMPARE(pGrid->GetSelFileTotalFrames(), 75);

    // Created after the open, whose own refresh signals would otherwise count for the command.
    QSignalSpy spy(pGrid.get(), &CDlgShow::Sig_UpdateCtrlStatus);
    QCOMPARE(call(*pGrid), vResult);
    // Only whether a signal came is compared, not how many, as some rows make several calls.
    QCOMPARE(spy.count() > 0, bSignal);
    QCOMPARE(pGrid->GetPlayState(1), nState);
    if (nFrame >= 0) {
        // The command returns before the picture changes, so the label is polled; once it shows
        // the frame, the reported frame number must agree with it.
        QTRY_COMPARE_WITH_TIMEOUT(ShownIndex(*pGrid, 1), nFrame, 15000);
        QCOMPARE(pGrid->GetSelCurrentFrameNum(), nFrame);
    }
    // Nothing reached the other windows.
    for (int i : {0, 2, 3})
        QCOMPARE(pGrid->GetPlayState(i), int(PLAY_STATE_IDLE));
}

void tst_DlgShow::CloseByFilePath()
{
    auto pGrid = MakeGrid(4);
    QVERIFY(OpenAndShow(*pGrid, 0, m_strClip));
    QVERIFY(OpenAndShow(*pGrid, 2, m_strClip));
    // Together the windows cover three states: 0 is playing, 2 is stopped and 3 is opened only.
    QVERIFY(pGrid->Stop(2));
    OpenInfo info;
    info.MediaType = MEDIA_TYPE_FILE;
    info.FilePath = m_strClip;
    // Opens on the window itself and not through the grid, whose OpenAndPlay would start play as
    // well.
    QVERIFY(pGrid->GetPlayWnd(3)->Open(&info));   // opened, never played: not closed by path
    QSignalSpy spy(pGrid.get(), &CDlgShow::Sig_UpdateCtrlStatus);

    // True even when no window has the path; the missing signal is what tells that nothing was
    // closed.
    QVERIFY(pGrid->CloseByFilePath(m_dir.filePath("other.mp4")));
    QCOMPARE(spy.count(), 0);
    // The same file written another way round still matches.
    QVERIFY(pGrid->CloseByFilePath(QDir::fromNativeSeparators(m_strClip)));
    // Two windows are closed but the owner is told once, after the whole pass.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(pGrid->GetPlayState(0), int(PLAY_STATE_IDLE));
    QCOMPARE(pGrid->GetPlayState(2), int(PLAY_STATE_IDLE));
    QCOMPARE(pGrid->GetPlayState(3), int(PLAY_STATE_OPENED));
}

void tst_DlgShow::FileEndRelayed()
{
    // Ten frames last 0.4 seconds at 25 frames a second, so the end comes well within the wait.
    const QString strShort = MakeFixture(m_dir, "short.mp4", Spec(10, 320, 240, 5));
    QVERIFY(!strShort.isEmpty());
    auto pGrid = MakeGrid(4);
    QSignalSpy spy(pGrid.get(), &CDlgShow::Sig_FileEnd);
    QVERIFY(OpenAndShow(*pGrid, 2, strShort));
    QVERIFY(spy.wait(testwait::Ms(5000)));
    // The relayed signal carries the index of the window that ended, which here is neither the
    // selected window nor the first.
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
}

void tst_DlgShow::ConCapWorkerAndShutdown()
{
    const QString strDir = m_dir.filePath("caps/deeper");
    {
        auto pGrid = MakeGrid(4);
        for (int i = 0; i < 4; ++i)
            QVERIFY(OpenAndShow(*pGrid, i, m_strClip));
        // The worker does not run from the start; turning capture on starts it.
        QVERIFY(!pGrid->GetConCapThread()->isRunning());
        QVERIFY(pGrid->SetConCap(true, CONCAP_MODE_BY_FRAME, 1, 200, strDir, CAPTURE_PIC_BMP) != 0);
        QVERIFY(pGrid->GetConCapThread()->isRunning());
        QVERIFY(QDir(strDir).exists());   // made with its missing parents
        QVERIFY(pGrid->IsSelConCapturing());
        // SetConCap returns before a picture is on disk, since the worker writes them, so the
        // folder is polled.
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(strDir).entryList(QDir::Files).isEmpty(), 15000);
        // The grid goes while four windows play and a capture is under way.
    }
    // Getting here is the main check: the grid's destructor had to end the playing windows and the
    // running worker without hanging or crashing. The captured folder stays.
    QVERIFY(QDir(strDir).exists());
}

// The widgets need an application object with a user interface, which this macro creates before it
// runs the tests. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(tst_DlgShow)
#include "tst_dlgshow.moc"
