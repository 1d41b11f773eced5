/*
 * Builds a modal dialog that asks for one key per file path and hands back a map from path to key.
 * Init creates the frame, an empty scroll area and the hint below it; SetFileList stores the map,
 * and BuildRows turns its entries into rows of widgets. On_OK checks the rows and replaces
 * m_mapFiles only when all of them pass; done() then empties the fields and, for a result other
 * than 1, puts the handed-in map back. The caller fetches the map with GetKeyList once the dialog
 * has ended.
 */
#include "dialogs/CGetDecryptKeyDlg.h"

#include "playback/CPlayHelper.h"
#include "ui/CSkinButton.h"
#include "ui/CustomMessageBox.h"
#include "ui/LangText.h"
#include "common/SafeNew.h"
#include "ui/StyleSheets.h"
#include "ui/StyledControls.h"
#include "ui/TextLabel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

const QColor kClrRowText(122, 130, 136);
const QColor kClrApplyAllText(192, 196, 200);
// Top edge of the first row; row i starts at 25 + 30 * i, so the third row (i = 2) is at y 85.
constexpr int kRowTop = 25;
constexpr int kRowPitch = 30;

QString ApplyToAllText()
{
    return LangText("IDS_MainWnd_ApplyToAll", QStringLiteral("Apply to all"));
}

QFont ApplyToAllFont()
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(8);
    return font;
}

} // namespace

CGetDecryptKeyDlg::CGetDecryptKeyDlg(QWidget *parent)
    : CustomDialog(parent)
{
}

// The fields are emptied here too, for a dialog that is destroyed without having gone through
// done(). The group goes before its buttons, which the base class destructor deletes with the
// widget tree.
CGetDecryptKeyDlg::~CGetDecryptKeyDlg()
{
    ClearKeyFields();
    // The group has no parent; its buttons belong to the items container.
    SafeDelete(m_pBtnGroup);
}

// InitClientUI has to come before InitConnect, which connects the group made there, and before
// BuildRows, which needs the items container. The results of the steps are not passed on: a widget
// that could not be made stays null, and later code tests for that.
bool CGetDecryptKeyDlg::Init()
{
    CustomDialog::InitUI(this);
    InitClientUI(m_pClientContainer);
    InitStyle();
    InitConnect();
    CustomDialog::InitText(this);
    InitDlgText();
    if (m_pBtnApply)
        m_pBtnApply->setVisible(false);
    // Return in a key field presses OK (the buttons take no focus, so none is the default by itself).
    if (m_pBtnOK)
        m_pBtnOK->setDefault(true);
    // In the usual order the map is still empty here and the call only styles the hint. If
    // SetFileList ran before Init, BuildRows found no container then, and the rows are made now
    // from the stored map.
    BuildRows();
    return true;
}

bool CGetDecryptKeyDlg::InitClientUI(QWidget *pParent)
{
    if (!pParent || !(m_pClientLayout = SafeNew<QVBoxLayout>(pParent)))
        return false;
    m_pClientLayout->setContentsMargins(0, 0, 0, 0);

    if (!(m_pScrollArea = SafeNew<QScrollArea>(pParent)))
        return false;
    m_pScrollArea->setObjectName(QStringLiteral("m_pScrollArea"));
    // The container keeps the size BuildRows gives it, and the area scrolls when that is larger
    // than the view. It has no layout, so an area that resized it would lose the height worked out
    // for the rows.
    m_pScrollArea->setWidgetResizable(false);
    m_pScrollArea->setStyleSheet(
        QStringLiteral("#m_pScrollArea{\n\tbackground: rgb(0, 28, 39);\n\tborder: 0px solid rgb(13, 34, 42);\n}"));
    m_pScrollArea->verticalScrollBar()->setStyleSheet(StyleSheets::VerticalScrollBar());
    m_pScrollArea->horizontalScrollBar()->setStyleSheet(StyleSheets::HorizontalScrollBar());
    m_pClientLayout->addWidget(m_pScrollArea);
    if (!(m_pItemsContainer = SafeNew<QWidget>()))
        return false;
    m_pItemsContainer->setObjectName(QStringLiteral("m_pItemsContainer"));
    m_pItemsContainer->setStyleSheet(QStringLiteral("#m_pItemsContainer{background-color: rgb(0, 28, 39);}"));
    m_pScrollArea->setWidget(m_pItemsContainer);   // the area owns it from here

    if (!(m_pBtnGroup = SafeNew<QButtonGroup>()))
        return false;

    if (!(m_pWarningContainer = SafeNew<QWidget>(pParent)))
        return false;
    m_pWarningContainer->setObjectName(QStringLiteral("m_pWarningContainer"));
    // At least 55 px, and as tall as the hint's lines need: with the skin's font the English hint
    // takes three lines and lost the bottom of the last one in a fixed 55.
    m_pWarningContainer->setMinimumHeight(55);
    m_pWarningContainer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_pWarningContainer->setStyleSheet(
        QStringLiteral("#m_pWarningContainer{\n\tbackground: rgb(0, 28, 39);\n\tborder: 0px solid rgb(13, 34, 42);\n}"));
    m_pClientLayout->addWidget(m_pWarningContainer);
    if (!(m_pWarningLayout = SafeNew<QHBoxLayout>(m_pWarningContainer)))
        return false;
    m_pWarningLayout->setContentsMargins(20, 3, 20, 3);
    m_pWarningLayout->setSpacing(20);
    if (!(m_pLabelLockIcon = SafeNew<QLabel>(m_pWarningContainer)))
        return false;
    const QPixmap pixLock(QStringLiteral(":/Resources/playlist_clip_lock_3.png"));
    m_pLabelLockIcon->setPixmap(pixLock);
    m_pLabelLockIcon->setFixedSize(pixLock.size());
    m_pWarningLayout->addWidget(m_pLabelLockIcon);
    if (!(m_pLabelWarning = SafeNew<TextLabel>(m_pWarningContainer)))
        return false;
    m_pLabelWarning->setWordWrap(true);
    m_pWarningLayout->addWidget(m_pLabelWarning);
    return true;
}

bool CGetDecryptKeyDlg::InitStyle()
{
    // The frame's look only: this dialog keeps its minimise and maximise buttons.
    return CustomDialog::InitStyle();
}

// The group is connected once; buttons that BuildRows adds or ClearRows removes later need no
// connection of their own.
bool CGetDecryptKeyDlg::InitConnect()
{
    CustomDialog::InitConnect();
    if (m_pBtnGroup)
        connect(m_pBtnGroup, &QButtonGroup::buttonClicked, this, &CGetDecryptKeyDlg::On_BtnApplyAllPressed);
    return true;
}

bool CGetDecryptKeyDlg::InitDlgText()
{
    CustomDialog::InitText(this);
    if (m_pLabelTitle)
        m_pLabelTitle->setText(LangText("IDS_MainWnd_SetSecret", QStringLiteral("Set Secret")));
    for (const DECRYPT_KEY_ROW &row : std::as_const(m_lstRows))
        if (row.pBtnApplyAll)
            row.pBtnApplyAll->SetText(ApplyToAllText(), ApplyToAllFont(), kClrApplyAllText, kClrApplyAllText,
                                      kClrApplyAllText, kClrApplyAllText);
    if (m_pLabelWarning)
        m_pLabelWarning->setText(LangText(
            "IDS_MainWnd_GetDecryptKeyWarning",
            QStringLiteral("Please enter the correct key of the file. If the file failed to play, contact the provider "
                           "of the video to get the correct key and try again.")));
    return true;
}

void CGetDecryptKeyDlg::SetFileList(const QMap<QString, QString> &mapFiles)
{
    m_mapFiles = mapFiles;
    // A second copy, because On_OK overwrites m_mapFiles; done() goes back to this one when the
    // dialog ends without OK.
    m_mapHandedIn = mapFiles;
    BuildRows();
}

void CGetDecryptKeyDlg::GetKeyList(QMap<QString, QString> &mapFiles) const
{
    mapFiles = m_mapFiles;
}

void CGetDecryptKeyDlg::ClearRows()
{
    // Each button leaves the group before it is deleted. Deleting a child widget also takes it out
    // of its parent, so the container does not delete it a second time.
    for (DECRYPT_KEY_ROW &row : m_lstRows) {
        if (m_pBtnGroup && row.pBtnApplyAll)
            m_pBtnGroup->removeButton(row.pBtnApplyAll);
        if (row.pEditKey)
            row.pEditKey->clear();
        SafeDelete(row.pLabelName);
        SafeDelete(row.pEditKey);
        SafeDelete(row.pBtnApplyAll);
    }
    m_lstRows.clear();
}

// Works in two passes: the first makes the widgets and collects them in m_lstRows, the second
// places them in the map's path order. A widget that cannot be made leaves a null in its row, and
// the row still counts.
void CGetDecryptKeyDlg::BuildRows()
{
    ClearRows();
    if (!m_pItemsContainer)
        return;
    const QColor clrButton = kClrApplyAllText;
    for (auto it = m_mapFiles.cbegin(); it != m_mapFiles.cend(); ++it) {
        DECRYPT_KEY_ROW row;
        row.strFilePath = it.key();
        row.pLabelName = SafeNew<TextLabel>(m_pItemsContainer);
        row.pEditKey = SafeNew<QLineEditEx>(m_pItemsContainer);
        row.pBtnApplyAll = SafeNew<CSkinButton>(m_pItemsContainer);
        if (row.pLabelName) {
            row.pLabelName->SetTextStyle(kClrRowText, 12, false);
            row.pLabelName->setTextFormat(Qt::PlainText);
        }
        if (row.pEditKey) {
            row.pEditKey->setEchoMode(QLineEdit::Password);
            row.pEditKey->setFocusPolicy(Qt::StrongFocus);
            row.pEditKey->setContextMenuPolicy(Qt::NoContextMenu);
        }
        if (row.pBtnApplyAll) {
            row.pBtnApplyAll->setObjectName(QStringLiteral("m_pBtnApplyAll"));
            row.pBtnApplyAll->SetImage(QStringLiteral(":/Resources/btns_2.png"), false, false);
            row.pBtnApplyAll->setFocusPolicy(Qt::NoFocus);
            if (m_pBtnGroup)
                m_pBtnGroup->addButton(row.pBtnApplyAll);
        }
        m_lstRows.append(row);
    }

    const int nRows = int(m_lstRows.size());
    // The last row ends at 30 * n + 17, which leaves 23 px free below it; three rows give a
    // container 130 px high.
    m_pItemsContainer->resize(370, kRowPitch * nRows + 40);
    for (int i = 0; i < nRows; ++i) {
        const DECRYPT_KEY_ROW &row = m_lstRows.at(i);
        const int nY = kRowTop + kRowPitch * i;
        if (row.pLabelName) {
            const QString strName = CPlayHelper::GetFileName(row.strFilePath);
            row.pLabelName->setGeometry(20, nY, 140, 22);
            // A long name is shortened in its middle, where camera names differ least; the tip
            // holds it whole.
            CPlayHelper::SetElidedText(row.pLabelName, strName);
            // A file name is outside text: the tip shows it as it stands, never as markup.
            row.pLabelName->setToolTip(strName.isEmpty() ? QString()
                                                          : Qt::convertFromPlainText(strName, Qt::WhiteSpaceNoWrap));
        }
        if (row.pEditKey)
            row.pEditKey->setGeometry(165, nY, 130, 22);
        if (row.pBtnApplyAll) {
            row.pBtnApplyAll->move(305, nY);
            row.pBtnApplyAll->SetText(ApplyToAllText(), ApplyToAllFont(), clrButton, clrButton, clrButton, clrButton);
        }
    }
    // With a single file there is no other row to copy the key to. The widened field runs from x
    // 165 to 365, across the button's place at 305, so the two changes belong together.
    if (nRows == 1) {
        if (m_lstRows.first().pBtnApplyAll)
            m_lstRows.first().pBtnApplyAll->setVisible(false);
        if (m_lstRows.first().pEditKey)
            m_lstRows.first().pEditKey->resize(200, 22);
    }
    if (nRows > 0 && m_lstRows.first().pEditKey)
        m_lstRows.first().pEditKey->setFocus();
    if (m_pLabelWarning) {
        m_pLabelWarning->SetTextStyle(kClrRowText, 12, false);
        m_pLabelWarning->setWordWrap(true);
    }
}

// The key is looked up first and written in a second pass. With A, B and C in three rows, pressing
// the second row's button leaves B in all three. The key is not checked here; On_OK does that row
// by row.
bool CGetDecryptKeyDlg::On_BtnApplyAllPressed(QAbstractButton *pBtn)
{
    QString strKey;
    for (const DECRYPT_KEY_ROW &row : std::as_const(m_lstRows))
        if (row.pBtnApplyAll && row.pBtnApplyAll == pBtn && row.pEditKey)
            strKey = row.pEditKey->text();
    for (const DECRYPT_KEY_ROW &row : std::as_const(m_lstRows))
        if (row.pEditKey)
            row.pEditKey->setText(strKey);
    return true;
}

bool CGetDecryptKeyDlg::On_OK()
{
    // Collected in a local map, so that a bad key in a later row leaves m_mapFiles as it was.
    QMap<QString, QString> mapKeys;
    for (const DECRYPT_KEY_ROW &row : std::as_const(m_lstRows)) {
        // A row without a field reads as empty, so OK is refused instead of a path being returned
        // without a key.
        const QString strKey = row.pEditKey ? row.pEditKey->text() : QString();
        const char *szKey = nullptr;
        QString strDefault;
        if (strKey.isEmpty()) {
            szKey = "IDS_MainWnd_KeyCannotBlank";
            strDefault = QStringLiteral("The key cannot be empty!");
        } else if (const int nBytes = CPlayHelper::GetKeyByteLength(strKey); nBytes < 0 || nBytes > kMaxKeyLength) {
            // Counted in the bytes of the key block: a Chinese character takes two of its 16.
            szKey = "IDS_MainWnd_KeyTooLong";
            strDefault = QStringLiteral("The key length exceeds the limit!");
        }
        // A null szKey means the row passed. The first bad row ends the check, so one press shows
        // one message and the dialog stays open with the typed text. A negative byte count gets
        // the same message as one above 16.
        if (szKey) {
            CustomMessageBox::ShowMessage(this, LangText("IDS_Global_Information", QStringLiteral("Information")),
                                          LangText(szKey, strDefault), MsgBox_OK);
            return false;
        }
        mapKeys.insert(row.strFilePath, strKey);
    }
    // Stored before the base class ends the dialog, because done() empties the fields and the keys
    // could not be read from them afterwards.
    m_mapFiles = mapKeys;
    return CustomDialog::On_OK();
}

bool CGetDecryptKeyDlg::On_Cancel()
{
    return CustomDialog::On_Cancel();
}

void CGetDecryptKeyDlg::ClearKeyFields()
{
    // setText also drops the field's undo history, which would otherwise keep the typed key.
    for (const DECRYPT_KEY_ROW &row : std::as_const(m_lstRows))
        if (row.pEditKey)
            row.pEditKey->setText(QString());
}

void CGetDecryptKeyDlg::done(int nResult)
{
    ClearKeyFields();
    // This also undoes the keys of an earlier OK on the same object: cancelling a second run gives
    // the handed-in values again.
    if (nResult != 1)
        m_mapFiles = m_mapHandedIn;
    CustomDialog::done(nResult);
}
