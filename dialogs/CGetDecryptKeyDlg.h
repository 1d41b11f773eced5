// The decryption-key dialog: one row per encrypted recording (file name, a password field and
// "Apply to all", which copies that row's key into every row). OK is taken only when every row
// holds a key of 1 to 16 characters; the dialog then hands back the map from path to key.
//
// Used by the main window, for a map that is not empty (its values are never shown; every field
// starts empty):
//     CGetDecryptKeyDlg dlg(this);
//     dlg.Init();
//     dlg.SetFileList(mapPathToKey);              // rows in ascending path order
//     dlg.resize(400, n > 6 ? 375 : 30 * n + 185);
//     if (dlg.exec() == 1)
//         dlg.GetKeyList(mapPathToKey);            // the entered keys
//     // 0 (Cancel, the close button, Escape): nothing typed leaves the dialog
//
// The keys are secrets: nothing of them is logged, the fields echo dots and allow no copying, and
// every field is emptied when the dialog ends; after anything but OK the dialog's map is the one
// handed in.
#pragma once

#include "ui/CustomDialog.h"

#include <QList>
#include <QMap>
#include <QString>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QLineEditEx;
class TextLabel;

struct DECRYPT_KEY_ROW
{
    TextLabel *pLabelName = nullptr;       // the file name, also its tool tip
    QLineEditEx *pEditKey = nullptr;       // the key, as password dots
    CSkinButton *pBtnApplyAll = nullptr;   // copies this row's key into every row
    QString strFilePath;                   // the row's key in the file map
};

class CGetDecryptKeyDlg : public CustomDialog
{
    Q_OBJECT
    friend class tst_CGetDecryptKeyDlg;

public:
    explicit CGetDecryptKeyDlg(QWidget *parent = nullptr);
    ~CGetDecryptKeyDlg() override;

    bool Init();
    bool InitStyle() override;
    bool InitConnect() override;
    bool InitDlgText();

    // Keeps the map and builds one row per entry (a second call replaces the rows).
    void SetFileList(const QMap<QString, QString> &mapFiles);
    void GetKeyList(QMap<QString, QString> &mapFiles) const;

    // The longest key the playback library takes, in characters.
    static constexpr int kMaxKeyLength = 16;

public slots:
    bool On_BtnApplyAllPressed(QAbstractButton *pBtn);
    bool On_OK() override;
    bool On_Cancel() override;

protected:
    // Every way out (OK, Cancel, the close button, Escape) passes here.
    void done(int nResult) override;

private:
    bool InitClientUI(QWidget *pParent);
    void ClearRows();
    void BuildRows();
    void ClearKeyFields();

    QMap<QString, QString> m_mapFiles;
    QMap<QString, QString> m_mapHandedIn;
    QList<DECRYPT_KEY_ROW> m_lstRows;
    QVBoxLayout *m_pClientLayout = nullptr;
    QScrollArea *m_pScrollArea = nullptr;
    QWidget *m_pItemsContainer = nullptr;
    QButtonGroup *m_pBtnGroup = nullptr;     // no parent: deleted by the destructor
    QWidget *m_pWarningContainer = nullptr;
    QHBoxLayout *m_pWarningLayout = nullptr;
    QLabel *m_pLabelLockIcon = nullptr;
    TextLabel *m_pLabelWarning = nullptr;
};
