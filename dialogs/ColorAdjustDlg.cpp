/*
 * Builds a four-slider colour panel and turns slider movement into one signal that carries the
 * complete set of values. Init creates the widgets first, because styling, connecting and
 * captioning work on the stored pointers and skip the null ones. From then on the sliders are the
 * only state: a movement enters the slot of its slider, which refreshes the number beside it and
 * emits the new value with the other three read from their sliders. Loading values and resetting
 * both go through the sliders too, so they take the same path as a drag by the user.
 */
#include "dialogs/ColorAdjustDlg.h"

#include "ui/CSkinButton.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/TextLabel.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QSpacerItem>

#include <algorithm>

namespace {

// Both ends are included, so a slider has 129 positions and the default 64 sits exactly in the
// middle.
constexpr int kColorMin = 0;
constexpr int kColorMax = 128;
constexpr int kColorDefault = 64;
constexpr int kSliderHeight = 46;
const QColor kClrLabelText(152, 158, 160);

// nGroove, 1 to 4, picks the groove image. The handle is 26 px high on a 6 px groove: its top
// margin of -20 px lets it stand 20 px above the groove (6 + 20 = 26) with the lower edges level.
// Its side margins of -6 px let it overhang the groove's ends, and the groove's own 6 px side
// margins leave the room for that.
QString SliderStyleSheet(int nGroove)
{
    // Shared by the normal and the hover/pressed rule, so the handle changes its image but not its
    // size or place under the mouse.
    const QString strHandle = QStringLiteral(
        "margin-top: -20px; margin-bottom: 0px; margin-left: -6px; margin-right: -6px;"
        " width: 13px; height: 26px;");
    return QStringLiteral("QSlider::groove:horizontal{margin-left: 6px; margin-right: 6px; height: 6px;"
                          " border: 0px solid #999999;"
                          " background-image: url(:/Resources/color_adjustment_line_%1.png);}")
               .arg(nGroove)
        + QStringLiteral("QSlider::handle:horizontal{") + strHandle
        + QStringLiteral(" border-image: url(:/Resources/color_adjustment_poine_n.png);}")
        + QStringLiteral("QSlider::handle::horizontal:hover, QSlider::handle::horizontal:pressed{") + strHandle
        + QStringLiteral(" border-image: url(:/Resources/color_adjustment_poine_p.png);}");
}

} // namespace

ColorAdjustDlg::ColorAdjustDlg(QWidget *parent)
    : CustomDialog(parent)
{
}

// The order matters: the sliders get their default before InitConnect, so building the dialog
// emits nothing, and InitDlgText comes last because it fills the number labels from the finished
// sliders.
bool ColorAdjustDlg::Init()
{
    CustomDialog::InitUI(this);
    InitClientUI(m_pClientContainer);
    InitStyle();
    InitConnect();
    CustomDialog::InitText(this);
    InitDlgText();
    return true;
}

// Meant for one call per container, since a QWidget takes only one layout. Labels, sliders and
// button become children of pParent and are freed with it; on a failure the members not reached
// yet stay null.
bool ColorAdjustDlg::InitClientUI(QWidget *pParent)
{
    if (!pParent || !(m_pGridLayout = SafeNew<QGridLayout>(pParent)))
        return false;
    m_pGridLayout->setObjectName(QStringLiteral("gridLayout"));
    const QMargins margins = m_pGridLayout->contentsMargins();
    m_pGridLayout->setContentsMargins(20, margins.top(), 0, 3);
    // The sliders' 46 px rows already space them; further spacing would push the dialog past its 260 px.
    m_pGridLayout->setVerticalSpacing(0);

    // Holds addresses of the members rather than their values, so that the loop below can store
    // each new widget in its member.
    struct Row
    {
        TextLabel **ppName;
        QSlider **ppSlider;
        const char *szSliderName;
        TextLabel **ppValue;
    };
    // The order here is the order on screen, hue first; it differs from the signal's order, which
    // starts with brightness.
    const Row aRows[] = {
        {&m_pLabelHue, &m_pSlider_Hue, "m_pSlider_Hue", &m_pLabelHueValue},
        {&m_pLabelContrast, &m_pSlider_Contrast, "m_pSlider_Contrast", &m_pLabelContrastValue},
        {&m_pLabelSaturation, &m_pSlider_Saturation, "m_pSlider_Saturation", &m_pLabelSaturationValue},
        {&m_pLabelBrightness, &m_pSlider_Brightness, "m_pSlider_Brightness", &m_pLabelBrightnessValue},
    };
    for (int nRow = 0; nRow < 4; ++nRow) {
        const Row &row = aRows[nRow];
        if (!(*row.ppName = SafeNew<TextLabel>(pParent)))
            return false;
        m_pGridLayout->addWidget(*row.ppName, nRow, 0);
        if (!(*row.ppSlider = SafeNew<QSlider>(Qt::Horizontal, pParent)))
            return false;
        QSlider *pSlider = *row.ppSlider;
        pSlider->setObjectName(QLatin1String(row.szSliderName));
        pSlider->setRange(kColorMin, kColorMax);
        pSlider->setValue(kColorDefault);
        pSlider->setFixedHeight(kSliderHeight);
        m_pGridLayout->addWidget(pSlider, nRow, 1);
        if (!(*row.ppValue = SafeNew<TextLabel>(pParent)))
            return false;
        (*row.ppValue)->setAlignment(Qt::AlignCenter);
        m_pGridLayout->addWidget(*row.ppValue, nRow, 2);
    }
    if (!(m_pSpacer = SafeNew<QSpacerItem>(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum)))
        return false;
    // Fills the first two columns of the last row, which leaves the reset button under the numbers
    // in column 2. The layout owns the spacer from here on.
    m_pGridLayout->addItem(m_pSpacer, 4, 0, 1, 2);
    if (!(m_pBtnReset = SafeNew<CSkinButton>(pParent)))
        return false;
    m_pBtnReset->setObjectName(QStringLiteral("m_pBtnReset"));
    m_pGridLayout->addWidget(m_pBtnReset, 4, 2);
    return true;
}

bool ColorAdjustDlg::InitStyle()
{
    CustomDialog::InitStyle();
    // Without a button bar the dialog ends by its close button or Escape.
    for (QWidget *pHidden : {static_cast<QWidget *>(m_pBtnMinimize), static_cast<QWidget *>(m_pBtnMaximize),
                             static_cast<QWidget *>(m_pLabelSpaceLine_2), m_pModalBtnsContainer})
        if (pHidden)
            pHidden->setVisible(false);
    if (m_pBtnReset)
        m_pBtnReset->SetImage(QStringLiteral(":/Resources/BtnTransBkg_2.png"), true, false);
    // Must keep the row order of InitClientUI: index 0 is hue and takes groove image 1, index 3 is
    // brightness and takes image 4.
    QSlider *apSliders[] = {m_pSlider_Hue, m_pSlider_Contrast, m_pSlider_Saturation, m_pSlider_Brightness};
    for (int i = 0; i < 4; ++i)
        if (apSliders[i])
            apSliders[i]->setStyleSheet(SliderStyleSheet(i + 1));
    for (TextLabel *pLabel : {m_pLabelHue, m_pLabelHueValue, m_pLabelContrast, m_pLabelContrastValue, m_pLabelSaturation,
                              m_pLabelSaturationValue, m_pLabelBrightness, m_pLabelBrightnessValue})
        if (pLabel)
            pLabel->SetTextStyle(kClrLabelText, 12, false);
    return true;
}

// Call it once: the connections are not unique, so a second call would make every movement emit
// twice.
bool ColorAdjustDlg::InitConnect()
{
    CustomDialog::InitConnect();
    if (m_pBtnReset)
        connect(m_pBtnReset, &QPushButton::clicked, this, &ColorAdjustDlg::On_Reset);
    if (m_pSlider_Brightness)
        connect(m_pSlider_Brightness, &QSlider::valueChanged, this, &ColorAdjustDlg::On_ChangeBrightness);
    if (m_pSlider_Hue)
        connect(m_pSlider_Hue, &QSlider::valueChanged, this, &ColorAdjustDlg::On_ChangeHue);
    if (m_pSlider_Contrast)
        connect(m_pSlider_Contrast, &QSlider::valueChanged, this, &ColorAdjustDlg::On_ChangeConstract);
    if (m_pSlider_Saturation)
        connect(m_pSlider_Saturation, &QSlider::valueChanged, this, &ColorAdjustDlg::On_ChangeSaturation);
    return true;
}

// Can run again for a new language: it replaces captions only and leaves the slider positions
// alone.
bool ColorAdjustDlg::InitDlgText()
{
    CustomDialog::InitText(this);
    if (m_pLabelTitle)
        m_pLabelTitle->setText(LangText("IDS_PlaySetDlg_ColorAdjust", QStringLiteral("Color Adjust")));
    if (m_pLabelHue)
        m_pLabelHue->setText(LangText("IDS_PlaySetDlg_Hue", QStringLiteral("Hue")));
    if (m_pLabelContrast)
        m_pLabelContrast->setText(LangText("IDS_PlaySetDlg_Constrast", QStringLiteral("Contrast")));
    if (m_pLabelSaturation)
        m_pLabelSaturation->setText(LangText("IDS_PlaySetDlg_Chromaticity", QStringLiteral("Saturation")));
    if (m_pLabelBrightness)
        m_pLabelBrightness->setText(LangText("IDS_PlaySetDlg_Lightness", QStringLiteral("Brightness")));
    // Gives the number labels their first text, as the defaults were set before any slot was
    // connected.
    UpdateValueLabels();
    if (m_pBtnReset) {
        // The same font draws the caption and is measured for the button height below; change both
        // together.
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(8);
        m_pBtnReset->SetText(LangText("IDS_PlaySetDlg_ResetDefaultSetting", QStringLiteral("Reset Default Setting")),
                             font, QColor(203, 182, 81), QColor(234, 226, 130), QColor(187, 160, 57),
                             QColor(203, 182, 81));
        // The transparent strip's row is lower than one line of the caption, which the button would clip.
        m_pBtnReset->setFixedHeight(std::max(m_pBtnReset->height(), QFontMetrics(font).height()));
    }
    return true;
}

// The slots read the other sliders without a check of their own, so all four must exist before any
// of them emits.
bool ColorAdjustDlg::SlidersReady() const
{
    return m_pSlider_Brightness && m_pSlider_Contrast && m_pSlider_Saturation && m_pSlider_Hue;
}

// Writes the labels straight from the sliders and emits nothing.
void ColorAdjustDlg::UpdateValueLabels()
{
    const std::pair<TextLabel *, QSlider *> aPairs[] = {{m_pLabelBrightnessValue, m_pSlider_Brightness},
                                                        {m_pLabelContrastValue, m_pSlider_Contrast},
                                                        {m_pLabelSaturationValue, m_pSlider_Saturation},
                                                        {m_pLabelHueValue, m_pSlider_Hue}};
    for (const auto &[pLabel, pSlider] : aPairs)
        if (pLabel && pSlider)
            pLabel->setText(QString::number(pSlider->value()));
}

// nValue goes out in the brightness place and the rest comes from the sliders: with all at 64, a
// move to 70 emits (70, 64, 64, 64).
bool ColorAdjustDlg::On_ChangeBrightness(int nValue)
{
    if (!SlidersReady())
        return false;
    if (m_pLabelBrightnessValue)
        m_pLabelBrightnessValue->setText(QString::number(nValue));
    emit Sig_AdjustColor(nValue, m_pSlider_Contrast->value(), m_pSlider_Saturation->value(), m_pSlider_Hue->value());
    return true;
}

bool ColorAdjustDlg::On_ChangeHue(int nValue)
{
    if (!SlidersReady())
        return false;
    if (m_pLabelHueValue)
        m_pLabelHueValue->setText(QString::number(nValue));
    // Hue is the last argument of the signal although its slider is the top row.
    emit Sig_AdjustColor(m_pSlider_Brightness->value(), m_pSlider_Contrast->value(), m_pSlider_Saturation->value(), nValue);
    return true;
}

bool ColorAdjustDlg::On_ChangeConstract(int nValue)
{
    if (!SlidersReady())
        return false;
    if (m_pLabelContrastValue)
        m_pLabelContrastValue->setText(QString::number(nValue));
    // Contrast is the second argument.
    emit Sig_AdjustColor(m_pSlider_Brightness->value(), nValue, m_pSlider_Saturation->value(), m_pSlider_Hue->value());
    return true;
}

bool ColorAdjustDlg::On_ChangeSaturation(int nValue)
{
    if (!SlidersReady())
        return false;
    if (m_pLabelSaturationValue)
        m_pLabelSaturationValue->setText(QString::number(nValue));
    // Saturation is the third argument.
    emit Sig_AdjustColor(m_pSlider_Brightness->value(), m_pSlider_Contrast->value(), nValue, m_pSlider_Hue->value());
    return true;
}

// From brightness 80 and hue 100 with the others at 64, the sliders emit (64, 64, 64, 100) and
// then (64, 64, 64, 64).
bool ColorAdjustDlg::On_Reset()
{
    // Each slider that moves reports on its own; the last report carries all four defaults.
    for (QSlider *pSlider : {m_pSlider_Brightness, m_pSlider_Contrast, m_pSlider_Saturation, m_pSlider_Hue})
        if (pSlider)
            pSlider->setValue(kColorDefault);
    UpdateValueLabels();
    // Sent even when no slider moved, so a reset at the defaults still reaches the receiver once.
    emit Sig_AdjustColor(kColorDefault, kColorDefault, kColorDefault, kColorDefault);
    return true;
}

// A slider already at its value stays silent, and the others emit in turn with partly old values.
// From all 64, (80, 64, 64, 100) emits (80, 64, 64, 64) first and (80, 64, 64, 100) second.
bool ColorAdjustDlg::SetColorValue(int nBrightness, int nContrast, int nSaturation, int nHue)
{
    const std::pair<QSlider *, int> aValues[] = {{m_pSlider_Brightness, nBrightness},
                                                 {m_pSlider_Contrast, nContrast},
                                                 {m_pSlider_Saturation, nSaturation},
                                                 {m_pSlider_Hue, nHue}};
    for (const auto &[pSlider, nValue] : aValues)
        if (pSlider)
            pSlider->setValue(nValue);
    // The labels show what the sliders hold, which is the value bounded to 0..128.
    UpdateValueLabels();
    return true;
}
