// The settings dialog's construction: widget tree, look, connections and texts.
#include "dialogs/CPlayerSetDlg.h"

#include "ui/CHotKeyEdit.h"
#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/StyledControls.h"
#include "ui/TextLabel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kClrLabel(150, 157, 163);
constexpr int kLabelPx = 12;
constexpr int kPageHeight = 320;
// The lowest control is the HotKey page's reset button, placed at y 270 with a height of 23, so it
// ends at 293 and a body of 300 still shows it whole. A control placed lower needs a larger value
// here.
constexpr int kPageBodyMinHeight = 300;
// The mode combo is built with this width; FitComboWidth treats it as the least width and only
// adds to it.
constexpr int kComboWidth = 101;

// One row of the HotKey page, in the order of the page's table; nIndex is the hot key's place in
// the record.
struct HotKeyRow
{
    // Subscript into m_apLabelHotKey and m_apHotKey. It has to be unique in the table, or a later
    // row would replace the pointers of an earlier one.
    int nIndex;
    // Selects the edit's x, 410 on the right and 130 on the left, and the place of the caption.
    bool bRightColumn;
    int nY;
    const char *szLabelName;
    const char *szTextKey;
    // Caption reads this as Latin-1, so it must not hold other characters.
    const char *szTextDefault;
    const char *szEditName;
};

// The size comes from HOTKEY_COUNT: a surplus row does not compile, but a missing one compiles as
// a zeroed row with index 0 and null names. Every new hot key therefore needs its row here.
constexpr HotKeyRow kHotKeyRows[HOTKEY_COUNT] = {
    {HOTKEY_OPEN_FILES, false, 20, "m_pLabelOpenFiles", "IDS_Global_OpenFile", "Open File", "m_pHotKey_OpenFiles"},
    {HOTKEY_OPEN_FOLDER, false, 50, "m_pLabelOpenFolder", "IDS_Global_OpenFolder", "Open Folder", "m_pHotKey_OpenFolder"},
    {HOTKEY_OPEN_URL, false, 80, "m_pLabelOpenURL", "IDS_Global_OpenURL", "Open URL", "m_pHotKey_OpenURL"},
    {HOTKEY_PLAY_OR_PAUSE, false, 110, "m_pLabelPlayOrPause", "IDS_Global_PlayOrPause", "play Or Pause",
     "m_pHotKey_PlayOrPause"},
    {HOTKEY_STOP, false, 140, "m_pLabelStop", "IDS_Global_Stop", "Stop", "m_pHotKey_Stop"},
    {HOTKEY_FRAME_FORWARD, false, 170, "m_pLabelNextFrame", "IDS_Global_NextFrame", "Next Frame",
     "m_pHotKey_FrameForward"},
    {HOTKEY_FRAME_BACKWARD, false, 200, "m_pLabelLastFrame", "IDS_Global_LastFrame", "Last Frame",
     "m_pHotKey_FrameBackward"},
    {HOTKEY_VOLUME_UP, false, 230, "m_pLabelSoundUp", "IDS_Global_SoundUp", "Volume Up", "m_pHotKey_VolumeUp"},
    {HOTKEY_VOLUME_DOWN, false, 260, "m_pLabelSoundDown", "IDS_Global_SoundDown", "Volume Down", "m_pHotKey_VolumeDown"},
    {HOTKEY_FAST, true, 20, "m_pLabelFast", "IDS_Global_SpeedUp", "Fast", "m_pHotKey_Fast"},
    {HOTKEY_SLOW, true, 50, "m_pLabelSlow", "IDS_Global_SpeedDown", "Slow", "m_pHotKey_Slow"},
    {HOTKEY_RESTORE_SPEED, true, 80, "m_pLabelRestoreSpeed", "IDS_Global_RestoreCommonSpeed", "Restore Common Speed",
     "m_pHotKey_RestoreSpeed"},
    {HOTKEY_GOTO_END, true, 110, "m_pLabelGoToEnd", "IDS_Global_GotoEnd", "Go To End", "m_pHotKey_GoToEnd"},
    {HOTKEY_GOTO_BEGIN, true, 140, "m_pLabelGoToStart", "IDS_Global_GotoStart", "Go To Start", "m_pHotKey_GoToBegin"},
    {HOTKEY_CAP_PIC, true, 170, "m_pLabelCapPic", "IDS_Global_Capture", "Capture", "m_pHotKey_CapPic"},
    {HOTKEY_FULL_SCREEN, true, 200, "m_pLabelFullScreen", "IDS_PlaySetDlg_NormalOrScreen", "Normal/Full Screen",
     "m_pHotKey_FullScreen"},
    {HOTKEY_EXIT, true, 230, "m_pLabelExit", "IDS_Global_Exit", "Exit", "m_pHotKey_Exit"},
};

QFont DlgFont(int nPointSize)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(nPointSize);
    return font;
}

// " :" after a field's caption.
QString Caption(const char *szKey, const char *szDefault)
{
    // SetPlacedText looks for exactly this ending, a space and a colon, so the two have to change
    // together.
    return LangText(szKey, QString::fromLatin1(szDefault)) + QStringLiteral(" :");
}

// Puts a child at fixed pixel coordinates, as the pages have no layout. The result may be null;
// the page builders report that through their return value, and later code tests each pointer
// before use.
template <class T>
T *MakeAt(QWidget *pParent, int nX, int nY, int nW, int nH)
{
    T *p = SafeNew<T>(pParent);
    if (p)
        p->setGeometry(nX, nY, nW, nH);
    return p;
}

// The null tests in both overloads let InitDlgText run through all its controls even when some
// were not created.
void SetText(QAbstractButton *pBtn, const QString &strText)
{
    if (pBtn)
        pBtn->setText(strText);
}

void SetText(QLabel *pLabel, const QString &strText)
{
    if (pLabel)
        pLabel->setText(strText);
}

void SetResetButtonText(CSkinButton *pBtn)
{
    if (!pBtn)
        return;
    // One font object serves both the drawing and the measuring. The button is built 23 px high: a
    // line of 21 px leaves it so, a line of 26 px makes it 26.
    const QFont font = DlgFont(8);
    pBtn->SetText(LangText("IDS_PlaySetDlg_ResetDefaultSetting", QStringLiteral("Reset Default Setting")), font,
                  QColor(203, 182, 81), QColor(234, 226, 130), QColor(187, 160, 57), QColor(203, 182, 81));
    // The strip is fully transparent and its row lower than one line of the caption, which the button
    // would clip; it grows downwards to the line (same place and width, so it covers nothing new).
    pBtn->setFixedHeight(std::max(pBtn->height(), QFontMetrics(font).height()));
}

// The places of the captions as the page lays them out; a caption whose text needs more room
// takes it around its place (SetPlacedText).
struct CaptionPlace
{
    QRect rcPlace;
    int nMaxWidth;   // what the page leaves beside the caption's field or neighbour
};

// Limit for the section headings: one that starts at x 90 may grow to x 490 before it is broken
// onto lines.
constexpr int kHeadMaxWidth = 400;
const QRect kRectTopMode(80, 20, 80, 12);
const QRect kRectOutputType(90, 20, 150, 12);
const QRect kRectConCapSet(90, 120, 200, 12);

// Left labels end 10 px before their edits at x 130 and may reach the page's edge; right labels
// may start 9 px after the left edits' end (x 261), the RestoreSpeed label is already that wide.
CaptionPlace HotKeyLabelPlace(const HotKeyRow &row)
{
    // Tested first, because this row is in the right column too and would otherwise get the
    // narrower place below.
    if (row.nIndex == HOTKEY_RESTORE_SPEED)
        return {QRect(260, row.nY, 140, 20), 140};
    // The place ends at x 400, 10 px before the right edits at 410. At the full 130 px the caption
    // starts at x 270.
    if (row.bRightColumn)
        return {QRect(280, row.nY, 120, 20), 130};
    return {QRect(10, row.nY, 110, 20), 120};
}

// Sets a caption and gives it the room its text needs around its place: wider up to nMaxWidth (a
// right-aligned caption grows to the left, so it keeps its end at its field), past that broken
// onto more lines; taller when its font or its lines need it, about the same middle. Nothing of
// it is cut or elided, in any language.
void SetPlacedText(QLabel *pLabel, const CaptionPlace &place, const QString &strText)
{
    if (!pLabel)
        return;
    // A style sheet's font is applied when the widget is polished, so this has to come before the
    // text is measured.
    pLabel->ensurePolished();
    const QFontMetrics fm(pLabel->font());
    // The geometry is worked out from the fixed place and not from the label's present one, so
    // repeated calls do not add up.
    const QRect &rc = place.rcPlace;
    const int nNeed = fm.horizontalAdvance(strText);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. For a place of 110 px with a limit of 120, a text of 90 gives 110, one of 115
    // gives 115, and one of 150 gives 120 and is wrapped.
    const int nWidth = std::clamp(nNeed, rc.width(), std::max(rc.width(), place.nMaxWidth));
    const bool bWrap = nNeed > nWidth;
    pLabel->setWordWrap(bWrap);
    // Broken onto lines, the " :" stays with the last word.
    QString strShown = strText;
    if (bWrap && strShown.endsWith(QStringLiteral(" :")))
        strShown[strShown.size() - 2] = QChar(QChar::Nbsp);
    pLabel->setText(strShown);
    pLabel->setToolTip(QString());
    // heightForWidth needs the word wrap and the new text already in place, which is why both are
    // set above.
    const int nTextHeight = bWrap ? pLabel->heightForWidth(nWidth) : fm.height();
    const int nHeight = std::max(rc.height(), nTextHeight);
    // A right-aligned label keeps its right edge: a place at x 10 with width 110 ends at 120, so a
    // width of 115 starts at x 5. The alignment is read from the label, so StyleLabels has to run
    // before the captions are set.
    const int nX = (pLabel->alignment() & Qt::AlignRight) ? rc.x() + rc.width() - nWidth : rc.x();
    // Extra height is split above and below the place: one at y 20 with height 12 that needs 16 px
    // starts at y 18.
    pLabel->setGeometry(nX, rc.y() + (rc.height() - nHeight) / 2, nWidth, nHeight);
}

// A combo box at least its place's width and as wide as its longest item needs.
void FitComboWidth(QComboBox *pCombo, int nPlaceWidth)
{
    if (!pCombo)
        return;
    // Polished first, so that the font and the style's measures are the final ones.
    pCombo->ensurePolished();
    QStyleOptionComboBox opt;
    opt.initFrom(pCombo);
    // Measured at the place's width and not at the current one, so the combo can become narrower
    // again when the new items are shorter.
    opt.rect = QRect(0, 0, nPlaceWidth, pCombo->height());
    // The style reports how much of that width is left for the text beside the frame and the
    // arrow.
    const int nTextRoom =
        pCombo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, pCombo).width();
    const QFontMetrics fm(pCombo->font());
    int nNeed = 0;
    for (int i = 0; i < pCombo->count(); ++i)
        nNeed = std::max(nNeed, fm.horizontalAdvance(pCombo->itemText(i)));
    // If 101 px leave 78 for the text and the longest item needs 90, the combo becomes 113 px
    // wide. Without items it gets the place's width.
    pCombo->resize(nPlaceWidth + std::max(0, nNeed - nTextRoom), pCombo->height());
}

} // namespace

CPlayerSetDlg::CPlayerSetDlg(QWidget *parent)
    : CustomDialog(parent)
{
}

// buttons() returns a copy of the list, so taking buttons out of the group does not disturb the
// loop. Both groups are gone before the base class destructor deletes the pages with their
// buttons.
CPlayerSetDlg::~CPlayerSetDlg()
{
    // The buttons are widgets of the pages and go with them; the groups have no parent.
    for (QButtonGroup *pGroup : {m_pPageGroup, m_pTopModeGroup})
        if (pGroup)
            for (QAbstractButton *pBtn : pGroup->buttons())
                pGroup->removeButton(pBtn);
    SafeDelete(m_pPageGroup);
    SafeDelete(m_pTopModeGroup);
}

// The order matters. InitClientUI makes the controls the later steps work on; InitCtrl makes the
// groups that InitConnect connects, and fills the combos while no slot listens yet; InitStyle sets
// the fonts and alignments by which InitDlgText measures and places the captions. The results of
// the steps are not passed on.
bool CPlayerSetDlg::Init()
{
    CustomDialog::InitUI(this);
    InitClientUI(m_pClientContainer);
    InitCtrl();
    InitStyle();
    InitConnect();
    CustomDialog::InitText(this);
    InitDlgText();
    ShowPage(1);
    return true;
}

// Nothing is released here; the destructor deletes the button groups.
bool CPlayerSetDlg::UnInit()
{
    return true;
}

// Stops at the first widget that cannot be made and leaves the later members null. The page
// buttons and the pages are created from tables holding the members' addresses, so each pass of a
// loop writes straight into its member.
bool CPlayerSetDlg::InitClientUI(QWidget *pParent)
{
    if (!pParent)
        return false;
    pParent->setAutoFillBackground(false);
    pParent->setStyleSheet(QString());
    if (!(m_pClientLayout = SafeNew<QVBoxLayout>(pParent)))
        return false;
    m_pClientLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_pClientLayout->setContentsMargins(0, 0, 0, 0);

    if (!(m_pConfigPageHead = SafeNew<QWidget>(pParent)))
        return false;
    m_pConfigPageHead->setObjectName(QStringLiteral("m_pConfigPageHead"));
    m_pConfigPageHead->setFixedHeight(85);
    m_pClientLayout->addWidget(m_pConfigPageHead);
    if (!(m_pPageHeadLayout = SafeNew<QHBoxLayout>(m_pConfigPageHead)))
        return false;
    m_pPageHeadLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_pPageHeadLayout->setContentsMargins(0, 0, 0, 0);
    const std::pair<CSkinButton **, const char *> aPageBtns[] = {{&m_pBtnCommonConfig, "m_pBtnCommonConfig"},
                                                                 {&m_pBtnCapPic, "m_pBtnCapPic"},
                                                                 {&m_pBtnHotKeys, "m_pBtnHotKeys"}};
    for (const auto &[ppBtn, szName] : aPageBtns) {
        if (!(*ppBtn = SafeNew<CSkinButton>(m_pConfigPageHead)))
            return false;
        (*ppBtn)->setObjectName(QLatin1String(szName));
        (*ppBtn)->setFixedSize(64, 64);
        (*ppBtn)->setFocusPolicy(Qt::NoFocus);
        m_pPageHeadLayout->addWidget(*ppBtn);
    }

    if (!(m_pConfigPageBody = SafeNew<QWidget>(pParent)))
        return false;
    m_pConfigPageBody->setObjectName(QStringLiteral("m_pConfigPageBody"));
    // The frame's bars and the page head leave the 470 px high dialog a little less than a page's
    // height; every page's controls end above kPageBodyMinHeight, so the body may give up the empty
    // strip under them instead of forcing the dialog taller.
    m_pConfigPageBody->setMinimumHeight(kPageBodyMinHeight);
    m_pClientLayout->addWidget(m_pConfigPageBody);
    if (!(m_pPageBodyLayout = SafeNew<QVBoxLayout>(m_pConfigPageBody)))
        return false;
    m_pPageBodyLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    m_pPageBodyLayout->setSpacing(3);
    m_pPageBodyLayout->setContentsMargins(0, 0, 0, 0);
    const std::pair<QWidget **, const char *> aPages[] = {{&m_pCommonConfigPage, "m_pCommonConfigPage"},
                                                          {&m_pCapPicPage, "m_pCapPicPage"},
                                                          {&m_pHotKeysPage, "m_pHotKeysPage"}};
    // All three pages go into one vertical layout, where a hidden widget takes no room. Shown
    // together they would need 3 * 320 + 2 * 3 = 966 px, so the body fits only while one page at
    // most is visible.
    for (const auto &[ppPage, szName] : aPages) {
        if (!(*ppPage = SafeNew<QWidget>(m_pConfigPageBody)))
            return false;
        (*ppPage)->setObjectName(QLatin1String(szName));
        (*ppPage)->setFixedHeight(kPageHeight);
        m_pPageBodyLayout->addWidget(*ppPage);
    }
    // The results are kept in variables and joined afterwards; a direct && chain would skip the
    // remaining pages after the first failure.
    const bool bCommon = InitCommonPage();
    const bool bCapPic = InitCapPicPage();
    const bool bHotKeys = InitHotKeysPage();
    return bCommon && bCapPic && bHotKeys;
}

bool CPlayerSetDlg::InitCommonPage()
{
    QWidget *pPage = m_pCommonConfigPage;
    // kRectTopMode is used here and again in InitDlgText, so the heading is built and later
    // widened from the same place.
    m_pLabelTopMode = MakeAt<TextLabel>(pPage, kRectTopMode.x(), kRectTopMode.y(), kRectTopMode.width(),
                                        kRectTopMode.height());
    m_pRadioPlayTop = MakeAt<QRadioButtonEx>(pPage, 100, 40, 200, 16);
    m_pRadioNeverTop = MakeAt<QRadioButtonEx>(pPage, 100, 70, 200, 16);
    m_pRadioAlwaysTop = MakeAt<QRadioButtonEx>(pPage, 100, 100, 200, 16);
    m_pCheckExitSavePlaylistFiles = MakeAt<QCheckBoxEx>(pPage, 80, 130, 200, 16);
    m_pCheckExitSavePlayProgress = MakeAt<QCheckBoxEx>(pPage, 80, 160, 250, 16);
    m_pCheckAutoShowGuide = MakeAt<QCheckBoxEx>(pPage, 80, 190, 200, 16);
    m_pCheckAutoAddSimilarFiles = MakeAt<QCheckBoxEx>(pPage, 80, 220, 200, 16);
    m_pBtnResetCommon = MakeAt<CSkinButton>(pPage, 380, 260, 75, 23);
    // Without focus these buttons are left out of the Tab order and a click does not move the
    // focus to them. The casts give the list one element type.
    for (QAbstractButton *pBtn : {static_cast<QAbstractButton *>(m_pRadioPlayTop), static_cast<QAbstractButton *>(m_pRadioNeverTop),
                                  static_cast<QAbstractButton *>(m_pRadioAlwaysTop),
                                  static_cast<QAbstractButton *>(m_pCheckExitSavePlaylistFiles),
                                  static_cast<QAbstractButton *>(m_pCheckExitSavePlayProgress),
                                  static_cast<QAbstractButton *>(m_pCheckAutoShowGuide),
                                  static_cast<QAbstractButton *>(m_pCheckAutoAddSimilarFiles)})
        if (pBtn)
            pBtn->setFocusPolicy(Qt::NoFocus);
    // These three are built and get their texts like the others but stay hidden when the page is
    // shown. Their checked state can still be set and read.
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pCheckExitSavePlayProgress), static_cast<QWidget *>(m_pCheckAutoShowGuide),
                             static_cast<QWidget *>(m_pCheckAutoAddSimilarFiles)})
        if (pHidden)
            pHidden->setVisible(false);
    if (m_pBtnResetCommon)
        m_pBtnResetCommon->setObjectName(QStringLiteral("m_pBtnResetCommon"));
    // The hidden check boxes count as well: the page is reported as built only when each of its
    // controls exists.
    return m_pLabelTopMode && m_pRadioPlayTop && m_pRadioNeverTop && m_pRadioAlwaysTop && m_pCheckExitSavePlaylistFiles
        && m_pCheckExitSavePlayProgress && m_pCheckAutoShowGuide && m_pCheckAutoAddSimilarFiles && m_pBtnResetCommon;
}

// The captions left of the fields all end at x 165 (85 + 80, 65 + 100, 15 + 150), and the fields
// start at 190. A changed caption width needs a changed x to keep that edge.
bool CPlayerSetDlg::InitCapPicPage()
{
    QWidget *pPage = m_pCapPicPage;
    m_pLabelOutputType = MakeAt<TextLabel>(pPage, kRectOutputType.x(), kRectOutputType.y(), kRectOutputType.width(),
                                           kRectOutputType.height());
    m_pLabelSaveType = MakeAt<TextLabel>(pPage, 85, 40, 80, 20);
    m_pComboSaveType = MakeAt<QComboBoxEx>(pPage, 190, 40, 101, 22);
    m_pLabelSaveFolder = MakeAt<TextLabel>(pPage, 85, 80, 80, 20);
    // The edit ends at x 351 and the button beside it starts at 350, so the two join without a
    // gap.
    m_pEditSaveFolder = MakeAt<QLineEditEx>(pPage, 190, 80, 161, 24);
    m_pBtnCapSaveFolder = MakeAt<CSkinButton>(pPage, 350, 80, 61, 24);
    m_pLabelConCapSet = MakeAt<TextLabel>(pPage, kRectConCapSet.x(), kRectConCapSet.y(), kRectConCapSet.width(),
                                          kRectConCapSet.height());
    m_pLabelConCapMode = MakeAt<TextLabel>(pPage, 65, 150, 100, 20);
    m_pComboConCapMode = MakeAt<QComboBoxEx>(pPage, 190, 150, kComboWidth, 22);
    m_pLabelConCapSpace = MakeAt<TextLabel>(pPage, 85, 190, 80, 20);
    m_pSpinConCapGap = MakeAt<QDoubleSpinBoxEx>(pPage, 190, 190, 101, 22);
    m_pLabelConCapUnit = MakeAt<TextLabel>(pPage, 300, 192, 100, 20);
    m_pLabelConCapMaxNum = MakeAt<TextLabel>(pPage, 15, 230, 150, 20);
    m_pSpinConCapMaxNum = MakeAt<QDoubleSpinBoxEx>(pPage, 190, 230, 101, 22);
    m_pBtnResetCapPic = MakeAt<CSkinButton>(pPage, 380, 260, 75, 23);
    if (m_pEditSaveFolder) {
        // Read-only, so a path cannot be typed here; setText from code still works.
        m_pEditSaveFolder->setReadOnly(true);
        m_pEditSaveFolder->setContextMenuPolicy(Qt::NoContextMenu);
    }
    // Whole numbers first: the range is rounded to the decimals. The bound is the one the
    // configuration reader holds a stored gap to: a bound of its own would rewrite a stored gap
    // on the next Apply or OK.
    if (m_pSpinConCapGap) {
        m_pSpinConCapGap->setDecimals(0);
        m_pSpinConCapGap->setRange(kConCapGapMin, kConCapGapMax);
        m_pSpinConCapGap->setContextMenuPolicy(Qt::NoContextMenu);
    }
    if (m_pSpinConCapMaxNum) {
        m_pSpinConCapMaxNum->setDecimals(0);
        m_pSpinConCapMaxNum->setRange(kMaxConCapPicNumMin, kMaxConCapPicNumMax);
        // Set after the range, because a spin box forces a new value into the range in force at
        // that moment.
        m_pSpinConCapMaxNum->setValue(100);
        m_pSpinConCapMaxNum->setContextMenuPolicy(Qt::NoContextMenu);
    }
    if (m_pBtnCapSaveFolder)
        m_pBtnCapSaveFolder->setObjectName(QStringLiteral("m_pBtnCapSaveFolder"));
    if (m_pBtnResetCapPic)
        m_pBtnResetCapPic->setObjectName(QStringLiteral("m_pBtnResetCapPic"));
    return m_pLabelOutputType && m_pLabelSaveType && m_pComboSaveType && m_pLabelSaveFolder && m_pEditSaveFolder
        && m_pBtnCapSaveFolder && m_pLabelConCapSet && m_pLabelConCapMode && m_pComboConCapMode && m_pLabelConCapSpace
        && m_pSpinConCapGap && m_pLabelConCapUnit && m_pLabelConCapMaxNum && m_pSpinConCapMaxNum && m_pBtnResetCapPic;
}

bool CPlayerSetDlg::InitHotKeysPage()
{
    // A failed control is only remembered here; the loop goes on, so the other rows are still
    // built.
    bool bOk = true;
    for (const HotKeyRow &row : kHotKeyRows) {
        // Only the basic place is used at this point; InitDlgText widens or wraps the caption once
        // its text is known.
        const QRect rc = HotKeyLabelPlace(row).rcPlace;
        TextLabel *pLabel = MakeAt<TextLabel>(m_pHotKeysPage, rc.x(), rc.y(), rc.width(), rc.height());
        // Left edits run from x 130 to 261 and right ones from 410 to 541; at 21 px height and a
        // row pitch of 30 they stay 9 px apart.
        CHotKeyEdit *pEdit = MakeAt<CHotKeyEdit>(m_pHotKeysPage, row.bRightColumn ? 410 : 130, row.nY, 131, 21);
        if (pLabel)
            pLabel->setObjectName(QLatin1String(row.szLabelName));
        if (pEdit) {
            pEdit->setObjectName(QLatin1String(row.szEditName));
            pEdit->setStyleSheet(QStringLiteral("background-color: rgb(168, 168, 168);"));
        }
        // Stored by hot key index and not by table position, so InitDlgText finds each label again
        // through the same nIndex.
        m_apLabelHotKey[size_t(row.nIndex)] = pLabel;
        m_apHotKey[size_t(row.nIndex)] = pEdit;
        bOk = bOk && pLabel && pEdit;
    }
    if ((m_pBtnResetHotKeys = MakeAt<CSkinButton>(m_pHotKeysPage, 380, 270, 75, 23)))
        m_pBtnResetHotKeys->setObjectName(QStringLiteral("m_pBtnResetHotKeys"));
    return bOk && m_pBtnResetHotKeys;
}

// Needs the controls from InitClientUI and is meant to run once, since the combo items are
// appended on each call.
bool CPlayerSetDlg::InitCtrl()
{
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pBtnMinimize), static_cast<QWidget *>(m_pBtnMaximize)})
        if (pHidden)
            pHidden->setVisible(false);
    if (!m_pPageGroup)
        m_pPageGroup = SafeNew<QButtonGroup>();
    if (!m_pTopModeGroup)
        m_pTopModeGroup = SafeNew<QButtonGroup>();
    if (m_pPageGroup)
        for (CSkinButton *pBtn : {m_pBtnCommonConfig, m_pBtnCapPic, m_pBtnHotKeys})
            if (pBtn)
                m_pPageGroup->addButton(pBtn);
    if (m_pTopModeGroup) {
        // Checking one of the three modes clears the other two.
        m_pTopModeGroup->setExclusive(true);
        for (QRadioButtonEx *pRadio : {m_pRadioPlayTop, m_pRadioNeverTop, m_pRadioAlwaysTop})
            if (pRadio)
                m_pTopModeGroup->addButton(pRadio);
    }
    // BMP gets index 0 and JPEG index 1; code that works with the index depends on this order.
    if (m_pComboSaveType) {
        m_pComboSaveType->addItem(QStringLiteral("BMP"));
        m_pComboSaveType->addItem(QStringLiteral("JPEG"));
    }
    // Adding the first item moves the current index from -1 to 0. InitConnect has not run yet, so
    // On_ConCapModeChanged is not called for it.
    SetConCapModeItems();
    return m_pPageGroup && m_pTopModeGroup;
}

// Only appends, so a caller that refills the combo has to clear it first. InitDlgText passes the
// item's index to SetConCapUnitText as the mode, so the item order has to follow the mode values.
void CPlayerSetDlg::SetConCapModeItems()
{
    if (!m_pComboConCapMode)
        return;
    m_pComboConCapMode->addItem(LangText("IDS_MainWnd_ConCapPicMode_ByTime", QStringLiteral("By time")));
    m_pComboConCapMode->addItem(LangText("IDS_MainWnd_ConCapPicMode_ByFrame", QStringLiteral("By frame index")));
}

bool CPlayerSetDlg::InitStyle()
{
    // The base class goes first, so that the settings below replace its look for the same widgets.
    CustomDialog::InitStyle();
    if (m_pLabelSpaceLine_1)
        m_pLabelSpaceLine_1->setVisible(false);
    // The title bar and the page head get the same colour and, with the line hidden above, read as
    // one band.
    if (m_pTitleBarContainer)
        m_pTitleBarContainer->setStyleSheet(QStringLiteral("#m_pTitleBarContainer{background-color: rgb(5, 33, 43);}"));
    if (m_pConfigPageHead)
        m_pConfigPageHead->setStyleSheet(QStringLiteral("#m_pConfigPageHead{background-color: rgb(5, 33, 43);}"));

    const std::pair<CSkinButton *, const char *> aPageStrips[] = {
        {m_pBtnCommonConfig, ":/Resources/settings_general.png"},
        {m_pBtnCapPic, ":/Resources/settings_snapshot.png"},
        {m_pBtnHotKeys, ":/Resources/settings_hotkey.png"}};
    for (const auto &[pBtn, szStrip] : aPageStrips)
        if (pBtn)
            pBtn->SetImage(QLatin1String(szStrip), true, false);
    // The transparent strip has three rows; cut into four it is refused and the button would keep
    // no picture, so the HotKey page's reset button is cut like the other two.
    for (CSkinButton *pBtn : {m_pBtnResetCommon, m_pBtnResetCapPic, m_pBtnResetHotKeys})
        if (pBtn)
            pBtn->SetImage(QStringLiteral(":/Resources/BtnTransBkg_2.png"), true, false);
    if (m_pBtnCapSaveFolder)
        m_pBtnCapSaveFolder->SetImage(QStringLiteral(":/Resources/btns_5_select.png"), false, false);
    // Has to be done before InitDlgText, which measures the captions with these fonts.
    StyleLabels();
    return true;
}

void CPlayerSetDlg::StyleLabels()
{
    for (TextLabel *pHead : {m_pLabelTopMode, m_pLabelOutputType, m_pLabelConCapSet})
        if (pHead)
            pHead->SetTextStyle(kClrLabel, kLabelPx, true);
    for (TextLabel *pField : {m_pLabelSaveType, m_pLabelSaveFolder, m_pLabelConCapMode, m_pLabelConCapSpace,
                              m_pLabelConCapMaxNum}) {
        if (!pField)
            continue;
        pField->SetTextStyle(kClrLabel, kLabelPx, false);
        // Keeps the captions' ends next to their fields, whatever the length of the text.
        pField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        pField->setLayoutDirection(Qt::RightToLeft);
    }
    if (m_pLabelConCapUnit) {
        // The unit follows its spin box: the box ends at x 291, the label starts at 300 and is
        // therefore left-aligned.
        m_pLabelConCapUnit->SetTextStyle(kClrLabel, kLabelPx, false);
        m_pLabelConCapUnit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    for (TextLabel *pLabel : m_apLabelHotKey) {
        if (!pLabel)
            continue;
        pLabel->SetTextStyle(kClrLabel, kLabelPx, false);
        // SetPlacedText reads this flag and lets a long caption grow to the left, away from its
        // edit.
        pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
}

// Runs after InitClientUI and InitCtrl, because a button, combo, edit or group that is still null
// is passed over without a connection.
bool CPlayerSetDlg::InitConnect()
{
    CustomDialog::InitConnect();
    if (m_pPageGroup)
        connect(m_pPageGroup, &QButtonGroup::buttonClicked, this, &CPlayerSetDlg::On_ShowPage);
    // The table holds member function pointers of one type, so a slot added here has to take no
    // arguments and return bool.
    const std::pair<CSkinButton *, bool (CPlayerSetDlg::*)()> aClicks[] = {
        {m_pBtnCapSaveFolder, &CPlayerSetDlg::On_BrowserCapPicFolder},
        {m_pBtnResetCommon, &CPlayerSetDlg::On_ResetCommon},
        {m_pBtnResetCapPic, &CPlayerSetDlg::On_ResetCapPic},
        {m_pBtnResetHotKeys, &CPlayerSetDlg::On_ResetHotKeys}};
    for (const auto &[pBtn, pfnSlot] : aClicks)
        if (pBtn)
            connect(pBtn, &QPushButton::clicked, this, pfnSlot);
    if (m_pComboConCapMode)
        connect(m_pComboConCapMode, &QComboBox::currentIndexChanged, this, &CPlayerSetDlg::On_ConCapModeChanged);
    // All the edits share one slot.
    for (CHotKeyEdit *pEdit : m_apHotKey)
        if (pEdit)
            connect(pEdit, &CHotKeyEdit::Sig_NewHotKey, this, &CPlayerSetDlg::On_NewHotKey);
    return true;
}

// Sets the texts and then the sizes that depend on them. It can be repeated for a new language, as
// the captions are placed from fixed rectangles and the mode combo is emptied before it is filled.
bool CPlayerSetDlg::InitDlgText()
{
    CustomDialog::InitText(this);
    SetText(m_pLabelTitle, LangText("IDS_PlaySetDlg_PlayerSetting", QStringLiteral("Player Setting")));

    SetPlacedText(m_pLabelTopMode, {kRectTopMode, kHeadMaxWidth}, Caption("IDS_MainWnd_TopDiaplay", "Top Display"));
    SetText(m_pRadioPlayTop, LangText("IDS_MainWnd_PlayTop", QStringLiteral("Play Top")));
    SetText(m_pRadioNeverTop, LangText("IDS_MainWnd_NeverTop", QStringLiteral("Never Top")));
    SetText(m_pRadioAlwaysTop, LangText("IDS_MainWnd_AlwaysTop", QStringLiteral("Always Top")));
    SetText(m_pCheckExitSavePlaylistFiles,
            LangText("IDS_PlaySetDlg_ExitSavePlaylistFiles", QStringLiteral("Exit Save Playlist Files")));
    SetText(m_pCheckExitSavePlayProgress,
            LangText("IDS_PlaySetDlg_ExitSavePlayProgress", QStringLiteral("Exit Save Play Progress")));
    SetText(m_pCheckAutoShowGuide, LangText("IDS_PlaySetDlg_AutoShowGuide", QStringLiteral("Auto Show Guide")));
    SetText(m_pCheckAutoAddSimilarFiles,
            LangText("IDS_PlaySetDlg_AutoAddSimilarFiles", QStringLiteral("Auto Add Similar Files")));

    SetPlacedText(m_pLabelOutputType, {kRectOutputType, kHeadMaxWidth},
                  Caption("IDS_PlaySetDlg_OutputConfig", "Output Config"));
    SetText(m_pLabelSaveType, Caption("IDS_PlaySetDlg_Format", "Format"));
    SetText(m_pLabelSaveFolder, LangText("IDS_PlaySetDlg_SavePath", QStringLiteral("Save Path")));
    SetPlacedText(m_pLabelConCapSet, {kRectConCapSet, kHeadMaxWidth},
                  Caption("IDS_PlaySetDlg_ConCapConfig", "Continuous Capture Config"));
    SetText(m_pLabelConCapMode, Caption("IDS_MainWnd_ConCapPicMode", "Mode"));
    SetText(m_pLabelConCapSpace, Caption("IDS_PlaySetDlg_ConCapGap", "Gap"));
    SetText(m_pLabelConCapMaxNum, Caption("IDS_PlaySetDlg_ConCapMaxNum", "Max Frame Number"));
    if (m_pBtnCapSaveFolder) {
        const QColor clr(193, 196, 200);
        m_pBtnCapSaveFolder->SetText(LangText("IDS_Global_Browse", QStringLiteral("Browse")), DlgFont(8), clr, clr, clr,
                                     clr);
    }
    if (m_pComboConCapMode) {
        // The items are refilled in the new language; the choice shown stays the same.
        const int nIndex = m_pComboConCapMode->currentIndex();
        // By now the combo is connected, so clearing and refilling it also calls
        // On_ConCapModeChanged, first with index -1.
        m_pComboConCapMode->clear();
        SetConCapModeItems();
        // Index 0 needs no restoring, since the refill already selects the first item; -1 means
        // that nothing was selected before.
        if (nIndex > 0 && nIndex < m_pComboConCapMode->count())
            m_pComboConCapMode->setCurrentIndex(nIndex);
        // Set once more from the final index, so the unit matches the item shown whatever happened
        // during the refill.
        SetConCapUnitText(m_pComboConCapMode->currentIndex());
        // Comes after the refill, because the width is taken from the items now in the combo.
        FitComboWidth(m_pComboConCapMode, kComboWidth);
    }

    // Building and text setting take the place from the same function, so a caption starts from
    // the rectangle it was created with.
    for (const HotKeyRow &row : kHotKeyRows)
        SetPlacedText(m_apLabelHotKey[size_t(row.nIndex)], HotKeyLabelPlace(row), Caption(row.szTextKey, row.szTextDefault));

    for (CSkinButton *pBtn : {m_pBtnResetCommon, m_pBtnResetCapPic, m_pBtnResetHotKeys})
        SetResetButtonText(pBtn);

    const QColor clrPageText(88, 88, 88);
    const QColor clrPageActive(215, 148, 25);
    const std::pair<CSkinButton *, QString> aPageNames[] = {
        {m_pBtnCommonConfig, LangText("IDS_PlaySetDlg_Basic", QStringLiteral("General"))},
        {m_pBtnCapPic, LangText("IDS_Global_Capture", QStringLiteral("Capture"))},
        {m_pBtnHotKeys, LangText("IDS_PlaySetDlg_HotKeys", QStringLiteral("HotKey"))}};
    for (const auto &[pBtn, strName] : aPageNames) {
        if (!pBtn)
            continue;
        pBtn->SetToolTip(strName);
        // The name takes the button's lower part: at 64 x 64 the rectangle starts at y 36 and is
        // 28 px high.
        pBtn->SetRectText(strName, QRect(0, 36, pBtn->width(), pBtn->height() - 36), DlgFont(10), clrPageText,
                          clrPageActive, clrPageActive, clrPageText);
    }
    return true;
}

void CPlayerSetDlg::SetConCapUnitText(int nMode)
{
    if (!m_pLabelConCapUnit)
        return;
    // A mode other than by time shows the frame unit; that includes -1, the index of an empty
    // combo.
    m_pLabelConCapUnit->setText(nMode == CONCAP_MODE_BY_TIME
                                    ? LangText("IDS_MainWnd_Locate_UnitSecond", QStringLiteral("Second"))
                                    : LangText("IDS_MainWnd_Locate_UnitFrameIndex", QStringLiteral("Frame")));
}
