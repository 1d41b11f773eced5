// CLumivueDlg: the widget tree (title bar, playlist panel, status bar, play area, control bar),
// the style sheets, the button strips and the label styles.
#include "app/CLumivueDlg.h"

#include "playback/CDlgShow.h"
#include "playlist/CPlaylist.h"
#include "ui/CCustomSlider.h"
#include "ui/CSkinButton.h"
#include "common/SafeNew.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Makes the member once (a second InitUI adds nothing) and names it after the member; false when
// the allocation fails.
template <class T, class... Args>
bool Make(T *&pMember, const char *szName, Args &&...args)
{
    if (pMember)
        return true;
    // The arguments go straight to the constructor. They usually hold the parent, which owns the
    // new object under Qt's rules, so no delete is needed. As pMember is a reference, the class
    // member itself receives the pointer.
    pMember = SafeNew<T>(std::forward<Args>(args)...);
    if (!pMember)
        return false;
    pMember->setObjectName(QString::fromLatin1(szName));
    return true;
}

// The # operator turns the member into text: MAKE(m_pLabelFrame, parent) names the label
// "m_pLabelFrame", a name that style sheets can select. At least one constructor argument is
// needed, because an empty list would leave a stray comma.
#define MAKE(member, ...) Make(member, #member, __VA_ARGS__)

bool AddSpacer(QBoxLayout *pLayout, int nWidth, int nHeight)
{
    // The width and height are only the preferred size. The Expanding policy lets the spacer take
    // the free width of a row, which pushes the widgets after it to the right. The layout owns the
    // item once it is added.
    auto *pSpacer = SafeNew<QSpacerItem>(nWidth, nHeight, QSizePolicy::Expanding, QSizePolicy::Minimum);
    if (!pSpacer)
        return false;
    pLayout->addItem(pSpacer);
    return true;
}

// Appends square buttons in list order, which is their order from left to right. The list holds
// the addresses of the members, not their values, because the members are still null when the list
// is built and Make has to fill them in. None of the buttons takes the keyboard focus. The first
// failed allocation ends the loop, and the caller then gives up too.
bool AddButtons(QBoxLayout *pLayout, QWidget *pParent, std::initializer_list<std::pair<CSkinButton **, const char *>> buttons,
                int nSide)
{
    for (const auto &[ppBtn, szName] : buttons) {
        if (!Make(*ppBtn, szName, pParent))
            return false;
        (*ppBtn)->setFixedSize(nSide, nSide);
        (*ppBtn)->setFocusPolicy(Qt::NoFocus);
        pLayout->addWidget(*ppBtn);
    }
    return true;
}

// Pairs a member's address with its name as text, so that a row of buttons can be written as a
// plain list and the object names can't drift from the members.
#define BTN(member) std::pair<CSkinButton **, const char *>{&member, #member}

// The negative margins let the handle stand out beyond the thin groove: 4 pixels plus 6 above and
// 6 below make it 16 high, which fits the row of 18 that holds the slider. The sub-page is the
// part left of the handle, and the add-page is the part right of it.
const char kProgressSliderStyle[] =
    "QSlider::groove:horizontal{border:1px solid #999999;height:4px;left:6px;right:6px;}"
    "QSlider::handle:horizontal{image:url(:/Resources/progress_point_normal.png);"
    "margin-top:-6px;margin-bottom:-6px;margin-left:-8px;margin-right:-8px;}"
    "QSlider::handle:horizontal:hover{image:url(:/Resources/progress_point.png);"
    "margin-top:-6px;margin-bottom:-6px;margin-left:-8px;margin-right:-8px;}"
    "QSlider::handle:horizontal:pressed{image:url(:/Resources/progress_point.png);"
    "margin-top:-6px;margin-bottom:-6px;margin-left:-8px;margin-right:-8px;}"
    "QSlider::add-page:horizontal{background-image:url(:/Resources/progress_bg.png);}"
    "QSlider::sub-page:horizontal{background-image:url(:/Resources/progress_bg_sel.png);}";

// The groove here is 2 pixels high, so the margins are 7 instead of 6 to reach the same handle
// height: 2 + 7 + 7 = 16. If the groove height changes, the margins have to change with it.
const char kSoundSliderStyle[] =
    "QSlider::groove:horizontal{border:1px solid #999999;height:2px;left:4px;right:4px;}"
    "QSlider::handle:horizontal{image:url(:/Resources/progress_volume_point_normal.png);"
    "margin-top:-7px;margin-bottom:-7px;margin-left:-8px;margin-right:-8px;}"
    "QSlider::handle:horizontal:hover{image:url(:/Resources/progress_volume_point.png);"
    "margin-top:-7px;margin-bottom:-7px;margin-left:-8px;margin-right:-8px;}"
    "QSlider::handle:horizontal:pressed{image:url(:/Resources/progress_volume_point.png);"
    "margin-top:-7px;margin-bottom:-7px;margin-left:-8px;margin-right:-8px;}"
    "QSlider::add-page:horizontal{background-image:url(:/Resources/progress_volume_bg.png);}"
    "QSlider::sub-page:horizontal{background-image:url(:/Resources/progress_volume_bg_sel.png);}";

} // namespace

// Builds the tree from the outside in, because each widget needs its parent first. It stops with
// false at the first failed allocation. It has to run before InitStyle, which refuses to work
// while a widget it needs is null.
bool CLumivueDlg::InitUI()
{
    resize(kMinWidth, kMinHeight);

    // Outer layout: title bar over the client.
    if (!MAKE(m_pVLayoutMain, this))
        return false;
    // Replaces the name that MAKE has just given. The layouts carry names of their own, while the
    // widgets mostly keep the member's name.
    m_pVLayoutMain->setObjectName(QStringLiteral("verticalLayout_4"));
    m_pVLayoutMain->setSpacing(1);
    m_pVLayoutMain->setContentsMargins(0, 0, 0, 0);

    // Title bar.
    if (!MAKE(m_pTitleBarContainer, this))
        return false;
    m_pTitleBarContainer->setFixedHeight(35);
    m_pTitleBarContainer->setAttribute(Qt::WA_StyledBackground);
    m_pTitleBarContainer->setFocusPolicy(Qt::NoFocus);
    // A widget can have only one layout, so a repeated call picks up the existing one. If that
    // isn't a horizontal box, the cast gives null and the build fails.
    auto *pTitleLayout = m_pTitleBarContainer->layout() ? qobject_cast<QHBoxLayout *>(m_pTitleBarContainer->layout())
                                                        : SafeNew<QHBoxLayout>(m_pTitleBarContainer);
    if (!pTitleLayout)
        return false;
    // Only a fresh layout is empty. The test keeps a repeated call from adding the buttons, the
    // spacer and the title bar itself a second time.
    if (pTitleLayout->isEmpty()) {
        pTitleLayout->setObjectName(QStringLiteral("horizontalLayout"));
        pTitleLayout->setSpacing(1);
        pTitleLayout->setContentsMargins(10, 1, 1, 1);
        if (!MAKE(m_pLabelAppTitle, m_pTitleBarContainer))
            return false;
        m_pLabelAppTitle->setFocusPolicy(Qt::NoFocus);
        pTitleLayout->addWidget(m_pLabelAppTitle);
        // The spacer sits between the title and the buttons, so the buttons stay at the right
        // edge. Five of 30 pixels with gaps of 1 take 154 pixels.
        if (!AddSpacer(pTitleLayout, 40, 20)
            || !AddButtons(pTitleLayout, m_pTitleBarContainer,
                           {BTN(m_pBtnLanguage), BTN(m_pBtnMainMenu), BTN(m_pBtnMin), BTN(m_pBtnMax), BTN(m_pBtnExit)}, 30))
            return false;
        m_pVLayoutMain->addWidget(m_pTitleBarContainer);
    }

    // Client: playlist panel beside the main area.
    if (!m_pHLayoutMainClient) {
        // Make is called directly because this layout has no constructor argument, which the MAKE
        // macro can't express. It has no parent until addLayout below hands it to the outer
        // layout.
        if (!Make(m_pHLayoutMainClient, "m_pHLayoutMainClient"))
            return false;
        m_pHLayoutMainClient->setSpacing(1);
        m_pHLayoutMainClient->setContentsMargins(0, 0, 0, 0);
        m_pVLayoutMain->addLayout(m_pHLayoutMainClient);
    }

    // Playlist panel.
    if (!m_pPlaylistCtrlContainer) {
        if (!MAKE(m_pPlaylistCtrlContainer, this))
            return false;
        // The panel's width is fixed, so widening the window gives the extra room to the main area
        // beside it.
        m_pPlaylistCtrlContainer->setFixedWidth(CPlaylist::kListWidth);
        m_pPlaylistCtrlContainer->setFocusPolicy(Qt::NoFocus);
        auto *pPanelLayout = SafeNew<QVBoxLayout>(m_pPlaylistCtrlContainer);
        if (!pPanelLayout)
            return false;
        pPanelLayout->setObjectName(QStringLiteral("verticalLayout"));
        pPanelLayout->setSpacing(0);
        pPanelLayout->setContentsMargins(0, 0, 0, 0);

        if (!MAKE(m_pListTitleContainer, m_pPlaylistCtrlContainer))
            return false;
        m_pListTitleContainer->setFixedHeight(35);
        m_pListTitleContainer->setAttribute(Qt::WA_StyledBackground);
        auto *pListTitleLayout = SafeNew<QHBoxLayout>(m_pListTitleContainer);
        // The label is made here but placed below, before the button, so that the title stands on
        // the left.
        if (!pListTitleLayout || !MAKE(m_pLabelListTitle, m_pListTitleContainer))
            return false;
        pListTitleLayout->setObjectName(QStringLiteral("horizontalLayout_9"));
        pListTitleLayout->setSpacing(1);
        pListTitleLayout->setContentsMargins(10, 1, 10, 1);
        pListTitleLayout->addWidget(m_pLabelListTitle);
        if (!AddButtons(pListTitleLayout, m_pListTitleContainer, {BTN(m_pBtnPlaylistClose)}, 30))
            return false;
        pPanelLayout->addWidget(m_pListTitleContainer);

        if (!MAKE(m_pPlaylist, m_pPlaylistCtrlContainer))
            return false;
        // The list's style sheet selects its own name.
        m_pPlaylist->setObjectName(QStringLiteral("CPlaylist"));
        m_pPlaylist->setFocusPolicy(Qt::NoFocus);
        // The list needs no stretch factor: its neighbours in the column are fixed at 35, 1 and 35
        // pixels, so it takes what remains. In a panel 600 high that is 529.
        pPanelLayout->addWidget(m_pPlaylist);

        if (!MAKE(m_pLabelListBottomBorder, m_pPlaylistCtrlContainer))
            return false;
        m_pLabelListBottomBorder->setFixedHeight(1);
        // The selector relies on the object name that MAKE took from the member, so renaming the
        // member means changing this text as well.
        m_pLabelListBottomBorder->setStyleSheet(
            QStringLiteral("#m_pLabelListBottomBorder{\n      background: rgb(0, 7, 16);\n}"));
        pPanelLayout->addWidget(m_pLabelListBottomBorder);

        if (!MAKE(m_pListToolBarContainer, m_pPlaylistCtrlContainer))
            return false;
        m_pListToolBarContainer->setFixedHeight(35);
        m_pListToolBarContainer->setAttribute(Qt::WA_StyledBackground);
        auto *pListToolLayout = SafeNew<QHBoxLayout>(m_pListToolBarContainer);
        if (!pListToolLayout)
            return false;
        pListToolLayout->setObjectName(QStringLiteral("horizontalLayout_8"));
        pListToolLayout->setSpacing(1);
        pListToolLayout->setContentsMargins(1, 1, 1, 1);
        // Here the spacer comes last, so the buttons gather on the left, unlike in the title bar.
        if (!AddButtons(pListToolLayout, m_pListToolBarContainer,
                        {BTN(m_pBtnListAdd), BTN(m_pBtnListDelete), BTN(m_pBtnPlayMode)}, 30)
            || !AddSpacer(pListToolLayout, 40, 20))
            return false;
        pPanelLayout->addWidget(m_pListToolBarContainer);
        m_pHLayoutMainClient->addWidget(m_pPlaylistCtrlContainer);
    }

    // Main area: status bar, play area, control bar.
    if (m_pMainWndContainer)
        return m_pDlgShow && m_pCtrlBarContainer;
    // From here on the layouts are local variables with no test for an earlier one. The return
    // above is what keeps a repeated call from putting a second layout on the same widgets.
    if (!MAKE(m_pMainWndContainer, this))
        return false;
    m_pMainWndContainer->setAttribute(Qt::WA_StyledBackground);
    if (!MAKE(m_pVLayoutMainWnd, m_pMainWndContainer))
        return false;
    m_pVLayoutMainWnd->setObjectName(QStringLiteral("verticalLayout_3"));
    m_pVLayoutMainWnd->setSpacing(1);
    m_pVLayoutMainWnd->setContentsMargins(0, 0, 0, 0);

    if (!MAKE(m_pStatusBarContainer, m_pMainWndContainer))
        return false;
    m_pStatusBarContainer->setFixedHeight(35);
    m_pStatusBarContainer->setAttribute(Qt::WA_StyledBackground);
    auto *pStatusLayout = SafeNew<QHBoxLayout>(m_pStatusBarContainer);
    if (!pStatusLayout || !MAKE(m_pLabelPlayStatus, m_pStatusBarContainer) || !MAKE(m_pLabelFileName, m_pStatusBarContainer)
        || !MAKE(m_pLabelFrame, m_pStatusBarContainer))
        return false;
    pStatusLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    pStatusLayout->setSpacing(5);
    pStatusLayout->setContentsMargins(10, 1, 1, 1);
    // The name and the frame numbers come from outside (file names): never read as markup.
    for (QLabel *pLabel : {static_cast<QLabel *>(m_pLabelPlayStatus), static_cast<QLabel *>(m_pLabelFileName),
                           static_cast<QLabel *>(m_pLabelFrame)}) {
        // By default a QLabel guesses the format from the text, so a file called "<b>a</b>.mp4"
        // would show as a bold "a.mp4".
        pLabel->setTextFormat(Qt::PlainText);
        pLabel->setFocusPolicy(Qt::NoFocus);
        // The casts in the loop head give the braced list one element type, which the compiler
        // needs to deduce it. The order of that list is also the order on screen.
        pStatusLayout->addWidget(pLabel);
    }
    if (!AddSpacer(pStatusLayout, 40, 20)
        || !AddButtons(pStatusLayout, m_pStatusBarContainer,
                       {BTN(m_pBtnPartZoom), BTN(m_pBtnFileCut), BTN(m_pBtnCapPic), BTN(m_pBtnConCapPic),
                        BTN(m_pBtnTopMode), BTN(m_pBtnFullScreen)},
                       30))
        return false;
    m_pVLayoutMainWnd->addWidget(m_pStatusBarContainer);

    if (!MAKE(m_pDlgShow, m_pMainWndContainer))
        return false;
    m_pDlgShow->setFocusPolicy(Qt::NoFocus);
    m_pDlgShow->SetMainDlg(this);
    // The stretch of 1 gives the play area all spare height, as the bars above and below it are
    // fixed. Later additions to this column, such as the clip panel, have no stretch and keep to
    // the height they ask for.
    m_pVLayoutMainWnd->addWidget(m_pDlgShow, 1);

    if (!MAKE(m_pCtrlBarContainer, m_pMainWndContainer))
        return false;
    // The bar holds two rows, the progress row of 18 pixels and the button row of 50. That makes
    // 68 of 75, and the layout spreads the other 7.
    m_pCtrlBarContainer->setFixedHeight(75);
    m_pCtrlBarContainer->setAttribute(Qt::WA_StyledBackground);
    auto *pCtrlLayout = SafeNew<QVBoxLayout>(m_pCtrlBarContainer);
    if (!pCtrlLayout)
        return false;
    pCtrlLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    pCtrlLayout->setSpacing(0);
    pCtrlLayout->setContentsMargins(0, 0, 0, 0);

    if (!MAKE(m_pProgressBarContainer, m_pCtrlBarContainer))
        return false;
    m_pProgressBarContainer->setFixedHeight(18);
    auto *pProgressLayout = SafeNew<QHBoxLayout>(m_pProgressBarContainer);
    if (!pProgressLayout || !MAKE(m_pLabelPlayedTime, m_pProgressBarContainer)
        || !MAKE(m_pSliderPlayProgress, m_pProgressBarContainer) || !MAKE(m_pLabelTotalTime, m_pProgressBarContainer))
        return false;
    pProgressLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    pProgressLayout->setContentsMargins(5, 0, 5, 0);
    // Fixed widths for both times keep the slider from changing its length whenever the text gets
    // longer or shorter.
    m_pLabelPlayedTime->setFixedWidth(50);
    m_pLabelTotalTime->setFixedWidth(50);
    m_pLabelTotalTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pSliderPlayProgress->setOrientation(Qt::Horizontal);
    // The range has to come before any value: a new slider runs from 0 to 99 and cuts larger
    // values down to that.
    m_pSliderPlayProgress->setRange(0, 65535);
    m_pSliderPlayProgress->setValue(0);
    for (QWidget *pWidget : {static_cast<QWidget *>(m_pLabelPlayedTime), static_cast<QWidget *>(m_pSliderPlayProgress),
                             static_cast<QWidget *>(m_pLabelTotalTime)}) {
        pWidget->setFocusPolicy(Qt::NoFocus);
        pProgressLayout->addWidget(pWidget);
    }
    pCtrlLayout->addWidget(m_pProgressBarContainer);

    if (!MAKE(m_pCtrlBtnsContainer, m_pCtrlBarContainer))
        return false;
    m_pCtrlBtnsContainer->setFixedHeight(50);
    auto *pBtnsLayout = SafeNew<QHBoxLayout>(m_pCtrlBtnsContainer);
    if (!pBtnsLayout)
        return false;
    pBtnsLayout->setObjectName(QStringLiteral("horizontalLayout_4"));
    pBtnsLayout->setSpacing(5);
    pBtnsLayout->setContentsMargins(15, 0, 15, 0);
    // The two spacers share the free width equally, which keeps the playback buttons between the
    // left and right groups. Those eight buttons of 35 with gaps of 5 take 315 pixels. They are
    // near the middle, not exactly in it, since the outer groups differ in width.
    if (!AddButtons(pBtnsLayout, m_pCtrlBtnsContainer, {BTN(m_pBtnPlaylist), BTN(m_pBtnOpenFiles), BTN(m_pBtnTools)}, 35)
        || !AddSpacer(pBtnsLayout, 40, 20)
        || !AddButtons(pBtnsLayout, m_pCtrlBtnsContainer,
                       {BTN(m_pBtnReversePlay), BTN(m_pBtnSlow), BTN(m_pBtnLastFrame), BTN(m_pBtnPlayOrPause),
                        BTN(m_pBtnStop), BTN(m_pBtnNextFrame), BTN(m_pBtnFast), BTN(m_pBtnSyncPlay)},
                       35)
        || !AddSpacer(pBtnsLayout, 40, 20) || !AddButtons(pBtnsLayout, m_pCtrlBtnsContainer, {BTN(m_pBtnMute)}, 35)
        || !MAKE(m_pSliderSound, m_pCtrlBtnsContainer))
        return false;
    m_pSliderSound->setOrientation(Qt::Horizontal);
    m_pSliderSound->setFixedSize(70, 18);
    m_pSliderSound->setRange(0, 65535);
    // Starts at half of the range. Set before setRange, this value would have been cut down to the
    // default maximum of 99.
    m_pSliderSound->setValue(32767);
    m_pSliderSound->setFocusPolicy(Qt::NoFocus);
    pBtnsLayout->addWidget(m_pSliderSound);
    // This button gets a call of its own because AddButtons only appends, and the sound slider has
    // to stand between the mute button and this one.
    if (!AddButtons(pBtnsLayout, m_pCtrlBtnsContainer, {BTN(m_pBtnLayout)}, 35))
        return false;
    pCtrlLayout->addWidget(m_pCtrlBtnsContainer);
    m_pVLayoutMainWnd->addWidget(m_pCtrlBarContainer);

    // The stretch makes the main area fill the width beside the playlist panel, and the whole
    // width while that panel is hidden.
    m_pHLayoutMainClient->addWidget(m_pMainWndContainer, 1);
    return true;
}

bool CLumivueDlg::InitStyle()
{
    // Lists the widgets used without a further test below. Checking them all before the first
    // change means that a failure leaves the window's look untouched, not half styled. A widget
    // added to the table of strips belongs here too.
    const QWidget *apRequired[] = {m_pTitleBarContainer, m_pStatusBarContainer, m_pCtrlBarContainer, m_pListTitleContainer,
                                   m_pListToolBarContainer, m_pMainWndContainer, m_pSliderPlayProgress, m_pSliderSound,
                                   m_pBtnLanguage, m_pBtnMainMenu, m_pBtnMin, m_pBtnMax, m_pBtnExit, m_pBtnPlaylistClose,
                                   m_pBtnListAdd, m_pBtnListDelete, m_pBtnPlayMode, m_pBtnPartZoom, m_pBtnFileCut,
                                   m_pBtnCapPic, m_pBtnConCapPic, m_pBtnTopMode, m_pBtnFullScreen, m_pBtnPlaylist,
                                   m_pBtnOpenFiles, m_pBtnTools, m_pBtnReversePlay, m_pBtnSlow, m_pBtnLastFrame,
                                   m_pBtnPlayOrPause, m_pBtnStop, m_pBtnNextFrame, m_pBtnFast, m_pBtnSyncPlay, m_pBtnMute,
                                   m_pBtnLayout};
    for (const QWidget *pWidget : apRequired)
        if (!pWidget)
            return false;

    // The style sheet below selects this name with #Lumivue. Without a matching name the rule
    // would have no effect.
    setObjectName(QStringLiteral("Lumivue"));
    // These names have to match the # selectors below letter for letter. They repeat what MAKE
    // gave, so the styles don't depend on how InitUI named the containers.
    m_pMainWndContainer->setObjectName(QStringLiteral("m_pMainWndContainer"));
    m_pTitleBarContainer->setObjectName(QStringLiteral("m_pTitleBarContainer"));
    m_pStatusBarContainer->setObjectName(QStringLiteral("m_pStatusBarContainer"));
    m_pCtrlBarContainer->setObjectName(QStringLiteral("m_pCtrlBarContainer"));
    m_pListTitleContainer->setObjectName(QStringLiteral("m_pListTitleContainer"));
    m_pListToolBarContainer->setObjectName(QStringLiteral("m_pListToolBarContainer"));

    // A style sheet also reaches the child widgets. The # selector limits the background to the
    // window itself; a bare background-color would spread to the labels and buttons inside.
    setStyleSheet(QStringLiteral("#Lumivue{background-color: rgb(0, 7, 10);}"));
    m_pMainWndContainer->setStyleSheet(QStringLiteral("#m_pMainWndContainer{background-color: rgb(0, 0, 0);}"));
    m_pTitleBarContainer->setStyleSheet(QStringLiteral("#m_pTitleBarContainer{background-color: rgb(0, 34, 46);}"));
    m_pStatusBarContainer->setStyleSheet(QStringLiteral("#m_pStatusBarContainer{background-color: rgb(0, 28, 39);}"));
    m_pCtrlBarContainer->setStyleSheet(QStringLiteral("#m_pCtrlBarContainer{background-color: rgb(0, 22, 30);}"));
    m_pListTitleContainer->setStyleSheet(QStringLiteral("#m_pListTitleContainer{background-color: rgb(27, 42, 49);}"));
    m_pListToolBarContainer->setStyleSheet(QStringLiteral("#m_pListToolBarContainer{background-color: rgb(27, 42, 49);}"));
    // The sliders' rules select by class and not by name, so each sheet is set on its own slider.
    // Set on a shared parent, one would restyle both.
    m_pSliderPlayProgress->setStyleSheet(QString::fromLatin1(kProgressSliderStyle));
    m_pSliderSound->setStyleSheet(QString::fromLatin1(kSoundSliderStyle));

    // The four window buttons and the list's close button have no disabled row.
    const struct {
        // The table copies the pointers as they are now, which is why it comes after the null
        // check. In InitUI the addresses are stored instead, because the buttons don't exist yet
        // at that point.
        CSkinButton *pBtn;
        const char *szStrip;
        bool bNoDisabled;
    } strips[] = {
        {m_pBtnLanguage, ":/Resources/BtnTransBkg.png", false},
        {m_pBtnMainMenu, ":/Resources/top_more.png", true},
        {m_pBtnMin, ":/Resources/top_minimize.png", true},
        {m_pBtnMax, ":/Resources/top_max.png", true},
        {m_pBtnExit, ":/Resources/top_close.png", true},
        {m_pBtnPlaylistClose, ":/Resources/playlist_close.png", true},
        {m_pBtnListAdd, ":/Resources/playlist_add.png", false},
        {m_pBtnListDelete, ":/Resources/playlist_remove.png", false},
        {m_pBtnPlayMode, ":/Resources/playlist_cycle.png", false},
        {m_pBtnPartZoom, ":/Resources/dingbugongjulan_zoom.png", false},
        {m_pBtnFileCut, ":/Resources/dingbugongjulan_cut.png", false},
        {m_pBtnCapPic, ":/Resources/dingbugongjulan_snapshot.png", false},
        {m_pBtnConCapPic, ":/Resources/dingbugongjulan_snapshot_multiple.png", false},
        {m_pBtnTopMode, ":/Resources/dingbugongjulan_front.png", false},
        {m_pBtnFullScreen, ":/Resources/dingbugongjulan_fullscreen.png", false},
        {m_pBtnPlaylist, ":/Resources/zhugongjulan_left_playlist_folder.png", false},
        {m_pBtnOpenFiles, ":/Resources/zhugongjulan_left_open.png", false},
        {m_pBtnTools, ":/Resources/zhugongjulan_left_tools.png", false},
        {m_pBtnReversePlay, ":/Resources/zhugongjulan_middle_backwards.png", false},
        {m_pBtnSlow, ":/Resources/zhugongjulan_middle_slow_down.png", false},
        {m_pBtnLastFrame, ":/Resources/zhugongjulan_middle_butui.png", false},
        {m_pBtnPlayOrPause, ":/Resources/zhugongjulan_middle_play.png", false},
        {m_pBtnStop, ":/Resources/zhugongjulan_middle_stop.png", false},
        {m_pBtnNextFrame, ":/Resources/zhugongjulan_middle_bujin.png", false},
        {m_pBtnFast, ":/Resources/zhugongjulan_middle_speedup.png", false},
        {m_pBtnSyncPlay, ":/Resources/zhugongjulan_middle_play_sync.png", false},
        {m_pBtnMute, ":/Resources/zhugongjulan_right_volume.png", false},
        {m_pBtnLayout, ":/Resources/zhugongjulan_right_multiple_screen.png", false},
    };
    // The flag travels with the path because SetImage has to know whether the picture has a row
    // for the disabled state. Swapping a picture for one with a different set of rows means
    // changing its flag too.
    for (const auto &s : strips)
        s.pBtn->SetImage(QString::fromLatin1(s.szStrip), s.bNoDisabled);
    return true;
}

bool CLumivueDlg::InitLabelStyle()
{
    // One row per label: colour, size in pixels and weight. The sizes are in pixels to suit the
    // bars, whose heights are fixed in pixels as well.
    const struct {
        TextLabel *pLabel;
        QColor color;
        int nPixelSize;
        bool bBold;
    } styles[] = {
        {m_pLabelAppTitle, QColor(208, 211, 222), 14, true},
        {m_pLabelListTitle, QColor(206, 207, 208), 12, true},
        {m_pLabelPlayedTime, QColor(163, 167, 169), 10, false},
        {m_pLabelTotalTime, QColor(163, 167, 169), 10, false},
        {m_pLabelPlayStatus, QColor(141, 147, 150), 12, false},
        {m_pLabelFileName, QColor(141, 147, 150), 10, false},
        {m_pLabelFrame, QColor(88, 99, 104), 10, false},
    };
    // A label that doesn't exist is skipped, so this method succeeds even before InitUI, but then
    // styles nothing. InitStyle is stricter and returns false for a null widget.
    for (const auto &s : styles)
        if (s.pLabel)
            s.pLabel->SetTextStyle(s.color, s.nPixelSize, s.bBold);
    return true;
}
