// Every caption of every dialog fits its place, in English and in Chinese: each dialog is built
// as its owner builds it (the owner's size, the program's fonts and language files), put into
// each of its views, and every text a visible label, button, check box, combo box or table head
// shows is measured in the font it is drawn with against the room it has. A caption that is cut,
// elided or clipped by a neighbour's edge fails with its dialog, widget and text.
//
// LUMIVUE_TEST_SHOTS=FOLDER also saves a picture of each view there, to look at.
#include "PlayerDlgTestUtil.h"

#include "dialogs/AboutDlg.h"
#include "dialogs/CFileInfoDlg.h"
#include "dialogs/CGetDecryptKeyDlg.h"
#include "dialogs/CLocateDlg.h"
#include "dialogs/CPlayerSetDlg.h"
#include "dialogs/CWatermarkDlg.h"
#include "dialogs/ColorAdjustDlg.h"
#include "dialogs/InputURLDlg.h"
#include "tools/CConvertCfgDlg.h"
#include "tools/CFileMergeDlg.h"
#include "tools/CFormatConvertDlg.h"
#include "tools/FileCutWidget.h"
#include "tools/QImportFilelist.h"
#include "ui/LangText.h"
#include "ui/UiFont.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace dlgtest;

namespace {

constexpr int kEnglish = 2;
constexpr int kChinese = 1;

// One view of a dialog: the dialog built and sized as its owner does, then put into the view.
struct View
{
    const char *szName;
    std::function<std::unique_ptr<QWidget>()> fnMake;
};

template <class T>
std::unique_ptr<QWidget> Built(int nWidth, int nHeight, const std::function<void(T &)> &fnAfter = {})
{
    auto pDlg = std::make_unique<T>();
    pDlg->Init();
    if (nWidth > 0)
        pDlg->resize(nWidth, nHeight);
    if (fnAfter)
        fnAfter(*pDlg);
    return pDlg;
}

void ClickPage(CPlayerSetDlg &dlg, const char *szButton)
{
    if (auto *pBtn = FrameButton(&dlg, szButton))
        pBtn->click();
}

const std::vector<View> &Views()
{
    static const std::vector<View> s_views = {
        {"about", [] { return Built<AboutDlg>(350, 200); }},
        {"colour adjustment", [] { return Built<ColorAdjustDlg>(410, 260); }},
        {"locate by time",
         [] { return Built<CLocateDlg>(400, 130, [](CLocateDlg &d) { d.SetLocateInfo(0, 3 * 3600 + 25); }); }},
        {"locate by frame",
         [] { return Built<CLocateDlg>(400, 130, [](CLocateDlg &d) { d.SetLocateInfo(1, 270000); }); }},
        {"decryption keys",
         [] {
             auto pDlg = std::make_unique<CGetDecryptKeyDlg>();
             pDlg->Init();
             QMap<QString, QString> map;
             for (int i = 0; i < 3; ++i)
                 map.insert(QStringLiteral("/recordings/site-%1/channel-0%1-20240614.mp4").arg(i), QString());
             pDlg->SetFileList(map);
             pDlg->resize(400, 30 * 3 + 185);
             return std::unique_ptr<QWidget>(std::move(pDlg));
         }},
        {"open URL, TCP", [] { return Built<InputURLDlg>(380, 180); }},
        {"open URL, HTTP",
         [] {
             return Built<InputURLDlg>(380, 180, [](InputURLDlg &d) {
                 if (auto *pCombo = d.findChild<QComboBox *>())
                     pCombo->setCurrentIndex(2);
             });
         }},
        {"settings, General",
         [] { return Built<CPlayerSetDlg>(560, 470, [](CPlayerSetDlg &d) { ClickPage(d, "m_pBtnCommonConfig"); }); }},
        {"settings, Capture",
         [] { return Built<CPlayerSetDlg>(560, 470, [](CPlayerSetDlg &d) { ClickPage(d, "m_pBtnCapPic"); }); }},
        {"settings, HotKey",
         [] { return Built<CPlayerSetDlg>(560, 470, [](CPlayerSetDlg &d) { ClickPage(d, "m_pBtnHotKeys"); }); }},
        {"watermark", [] { return Built<CWatermarkDlg>(320, 260); }},
        {"file information",
         [] {
             return Built<CFileInfoDlg>(400, 320, [](CFileInfoDlg &d) {
                 VIDEO_INFO stInfo;
                 stInfo.strFilePath = QStringLiteral("/recordings/camera-01.mp4");
                 stInfo.nFrameRate = 25;
                 stInfo.nWidth = 1920;
                 stInfo.nHeight = 1080;
                 d.SetFileInfo(&stInfo, 3600, nullptr);
             });
         }},
        {"conversion", [] { return Built<CFormatConvertDlg>(0, 0); }},
        {"conversion settings", [] { return Built<CConvertCfgDlg>(0, 0); }},
        {"playlist import", [] { return Built<QImportFilelist>(0, 0); }},
        {"merge", [] { return Built<CFileMergeDlg>(0, 0); }},
        {"clip panel", [] { return Built<FileCutWidget>(800, 75); }},
        // The longest texts a box shows, with a long path in them.
        {"message box",
         [] {
             const QString strText = LangText("IDS_MainWnd_ConfigSaveFail",
                                              QStringLiteral("The settings could not be saved to %1 (the disk may be "
                                                             "full or not writable). The settings saved before are kept."))
                                         .arg(QStringLiteral("/home/operator/.config/lumivue/LumivueConfig.xml"));
             return std::unique_ptr<QWidget>(std::make_unique<CustomMessageBox>(
                 LangText("IDS_Global_Information", QStringLiteral("Information")), strText, nullptr, 0));
         }},
    };
    return s_views;
}

QString Where(const QWidget *pWidget)
{
    const QString strName = pWidget->objectName();
    return QStringLiteral("%1 %2").arg(QLatin1String(pWidget->metaObject()->className()),
                                       strName.isEmpty() ? QStringLiteral("(unnamed)") : strName);
}

// The room a label gives its text: the contents less margin and indent.
QRect LabelRoom(const QLabel *pLabel)
{
    QRect rc = pLabel->contentsRect().adjusted(pLabel->margin(), pLabel->margin(), -pLabel->margin(),
                                               -pLabel->margin());
    if (pLabel->indent() > 0)
        rc.adjust(pLabel->indent(), 0, 0, 0);
    return rc;
}

// What of the widget its ancestors leave visible, in its own coordinates.
QRect VisiblePart(const QWidget *pWidget, const QWidget *pTop)
{
    QRect rc = pWidget->rect();
    QPoint ptOffset;
    for (const QWidget *p = pWidget; p && p != pTop; p = p->parentWidget()) {
        ptOffset += p->pos();
        const QWidget *pParent = p->parentWidget();
        if (!pParent)
            break;
        rc &= pParent->rect().translated(-ptOffset);
    }
    return rc;
}

// A text's lines (a caption may hold line breaks) each fit nWidth in fm; with bWrap, its words
// each fit. Lines are placed as the label or button places them (nAlign's vertical part); the ink
// of the first and the last line must lie within the height (a pixel of anti-aliasing spare).
bool TextFits(const QFont &font, const QString &strText, QRect rcRoom, bool bWrap, int nAlign, QString *pstrWhy)
{
    const QFontMetrics fm(font);
    const int nWidth = rcRoom.width();
    int nLines = 0;
    QRect rcInkFirst, rcInkLast;
    for (const QString &strLine : strText.split(QLatin1Char('\n'))) {
        if (!bWrap) {
            const int nNeed = fm.horizontalAdvance(strLine);
            if (nNeed > nWidth) {
                *pstrWhy = QStringLiteral("needs %1 px wide, has %2").arg(nNeed).arg(nWidth);
                return false;
            }
            ++nLines;
        } else {
            // Broken where the label breaks it (between words, between CJK characters); a line
            // that still overflows holds a word wider than the room.
            QTextLayout layout(strLine, font);
            QTextOption opt;
            opt.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(opt);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(nWidth);
                const int nNeed = int(std::ceil(line.naturalTextWidth()));
                if (nNeed > nWidth) {
                    *pstrWhy = QStringLiteral("the line \"%1\" needs %2 px wide, has %3")
                                   .arg(strLine.mid(line.textStart(), line.textLength()))
                                   .arg(nNeed)
                                   .arg(nWidth);
                    return false;
                }
                ++nLines;
            }
            layout.endLayout();
        }
        const QRect rcInk = fm.tightBoundingRect(strLine);
        if (rcInkFirst.isNull())
            rcInkFirst = rcInk;
        rcInkLast = rcInk;
    }
    const int nBlock = nLines * fm.lineSpacing() - fm.leading();
    int nTop = 0;
    if (nAlign & Qt::AlignBottom)
        nTop = rcRoom.height() - nBlock;
    else if (nAlign & Qt::AlignVCenter)
        nTop = (rcRoom.height() - nBlock) / 2;
    const int nInkTop = nTop + fm.ascent() + rcInkFirst.top();
    const int nInkBottom = nTop + (nLines - 1) * fm.lineSpacing() + fm.ascent() + rcInkLast.bottom();
    if (nInkTop < -1 || nInkBottom > rcRoom.height()) {
        *pstrWhy = QStringLiteral("%1 line(s) need %2 px high, have %3")
                       .arg(nLines)
                       .arg(nInkBottom - nInkTop + 1)
                       .arg(rcRoom.height());
        return false;
    }
    return true;
}

// Every text of the visible widgets of pTop that does not fit, one line each.
QStringList Misfits(QWidget *pTop)
{
    QStringList lst;
    auto check = [&](const QWidget *pWidget, const QFont &font, const QString &strText, QRect rcRoom, bool bWrap,
                     int nAlign = Qt::AlignVCenter) {
        if (strText.trimmed().isEmpty())
            return;
        QString strWhy;
        // Only outside text (a file name, shown plain) may be shortened, and then its tip has it whole.
        const auto *pLabel = qobject_cast<const QLabel *>(pWidget);
        const bool bOutsideText = pLabel && pLabel->textFormat() == Qt::PlainText && !pLabel->toolTip().isEmpty();
        if (strText.contains(QChar(0x2026)) && !bOutsideText)
            strWhy = QStringLiteral("elided");
        else if (TextFits(font, strText, rcRoom, bWrap, nAlign, &strWhy)) {
            // What the parents leave of it must hold it too.
            const QRect rcShown = rcRoom & VisiblePart(pWidget, pTop);
            if (rcShown != rcRoom && !TextFits(font, strText, rcShown, bWrap, nAlign, &strWhy))
                strWhy.prepend(QStringLiteral("clipped by a parent: "));
        }
        if (!strWhy.isEmpty())
            lst << QStringLiteral("%1 \"%2\": %3").arg(Where(pWidget), strText, strWhy);
    };
    for (QWidget *pWidget : pTop->findChildren<QWidget *>()) {
        if (!pWidget->isVisibleTo(pTop) || pWidget->width() <= 0)
            continue;
        pWidget->ensurePolished();
        if (auto *pLabel = qobject_cast<QLabel *>(pWidget)) {
            if (!pLabel->pixmap().isNull() || pLabel->textFormat() == Qt::RichText)
                continue;
            check(pLabel, pLabel->font(), pLabel->text(), LabelRoom(pLabel), pLabel->wordWrap(),
                  int(pLabel->alignment()));
        } else if (auto *pSkin = qobject_cast<CSkinButton *>(pWidget)) {
            check(pSkin, pSkin->TextFont(), pSkin->Text(), pSkin->rect(), false);
            check(pSkin, pSkin->RectTextFont(), pSkin->RectText(), pSkin->RectTextRect() & pSkin->rect(), false);
        } else if (qobject_cast<QCheckBox *>(pWidget) || qobject_cast<QRadioButton *>(pWidget)) {
            auto *pBtn = static_cast<QAbstractButton *>(pWidget);
            // The indicator and its gap come first; the text has what the size hint does not
            // take for them.
            const QFontMetrics fm(pBtn->font());
            const int nIndicator = pBtn->sizeHint().width() - fm.horizontalAdvance(pBtn->text());
            check(pBtn, pBtn->font(), pBtn->text(), pBtn->rect().adjusted(nIndicator, 0, 0, 0), false);
        } else if (auto *pBtn = qobject_cast<QAbstractButton *>(pWidget)) {
            check(pBtn, pBtn->font(), pBtn->text(), pBtn->contentsRect().adjusted(2, 0, -2, 0), false);
        } else if (auto *pCombo = qobject_cast<QComboBox *>(pWidget)) {
            // Every item shows in the closed box once chosen; the arrow takes its part.
            QStyleOptionComboBox opt;
            opt.initFrom(pCombo);
            opt.editable = pCombo->isEditable();
            const QRect rcText =
                pCombo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, pCombo);
            for (int i = 0; i < pCombo->count(); ++i)
                check(pCombo, pCombo->font(), pCombo->itemText(i), rcText, false);
        } else if (auto *pHeader = qobject_cast<QHeaderView *>(pWidget)) {
            const QAbstractItemModel *pModel = pHeader->model();
            for (int i = 0; pModel && i < pHeader->count(); ++i) {
                if (pHeader->isSectionHidden(i))
                    continue;
                const QString strText = pModel->headerData(i, pHeader->orientation()).toString();
                const int nPos = pHeader->sectionViewportPosition(i);
                // The style's margin on either side of a section's text.
                const int nMargin = pHeader->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, pHeader);
                const QRect rcSection = pHeader->orientation() == Qt::Horizontal
                                            ? QRect(nPos, 0, pHeader->sectionSize(i), pHeader->height())
                                            : QRect(0, nPos, pHeader->width(), pHeader->sectionSize(i));
                check(pHeader, pHeader->font(), strText, rcSection.adjusted(nMargin, 0, -nMargin, 0), false);
            }
        }
    }
    return lst;
}

} // namespace

class tst_DialogTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void CaptionsFit_data();
    void CaptionsFit();
};

void tst_DialogTexts::initTestCase()
{
    InstallUiFontSubstitutions();
    QVERIFY(InstallLanguageFiles());
}

void tst_DialogTexts::cleanupTestCase()
{
    UseDefaultTexts();
}

void tst_DialogTexts::CaptionsFit_data()
{
    QTest::addColumn<int>("nView");
    QTest::addColumn<int>("nLanguage");
    for (int i = 0; i < int(Views().size()); ++i) {
        QTest::addRow("%s, English", Views()[size_t(i)].szName) << i << kEnglish;
        QTest::addRow("%s, Chinese", Views()[size_t(i)].szName) << i << kChinese;
    }
}

void tst_DialogTexts::CaptionsFit()
{
    QFETCH(int, nView);
    QFETCH(int, nLanguage);
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(nLanguage));
    QCOMPARE(CLanguageParser::GetInstance()->CurrentLanguage(), nLanguage);

    std::unique_ptr<QWidget> pDlg = Views()[size_t(nView)].fnMake();
    QVERIFY(pDlg);
    pDlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(pDlg.get(), testwait::Ms(5000)));
    // Layouts settle on the first show; style sheets give the fonts.
    QApplication::processEvents();

    const QString strShots = qEnvironmentVariable("LUMIVUE_TEST_SHOTS");
    if (!strShots.isEmpty()) {
        QDir().mkpath(strShots);
        pDlg->grab().save(QDir(strShots).filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')
                                                  .remove(',') + QStringLiteral(".png")));
    }
    const QStringList lstMisfits = Misfits(pDlg.get());
    QVERIFY2(lstMisfits.isEmpty(), qPrintable(lstMisfits.join(QStringLiteral("\n    "))));
}

QTEST_MAIN(tst_DialogTexts)
#include "tst_dialogtexts.moc"
