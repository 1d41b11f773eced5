// The modal "Import" dialog through which the conversion and merge dialogs pick files out of the
// playlist's local files: one checked row per path, a select-all box in the header, OK hands back
// the checked paths.
//
// Interface (both callers, in this order):
//   QImportFilelist dlg;                  made without a parent, on the caller's stack
//   if (!dlg.Init()) return;              false: a build step failed, import nothing
//   dlg.SetFileList(lstPaths);            fills the empty list, every row checked
//   if (dlg.exec() == 1)                  1 after OK, 0 after the close button or Escape
//       dlg.GetCheckedFileList(lstOut);   appends the checked paths (native separators), top to bottom
// The paths are shown as plain text. A caller with nothing to import shows its own notice instead
// of opening the dialog.
#pragma once

#include "ui/CustomDialog.h"

#include <QMetaType>
#include <QStringList>

class QAbstractButton;
class QHBoxLayout;
class QTableWidget;
class CheckedHeader;

// One row of the list, kept in the user-role data of the row's path item (column 1).
struct FILELIST_INFO
{
    QString strFilePath;
    QAbstractButton *pCheckBox = nullptr;
};
Q_DECLARE_METATYPE(FILELIST_INFO)

class QImportFilelist : public CustomDialog
{
    Q_OBJECT
public:
    explicit QImportFilelist(QWidget *parent = nullptr);
    ~QImportFilelist() override;

    bool Init();
    bool InitClientUI();
    bool InitDlgText();

    void SetFileList(const QStringList &files);
    void GetCheckedFileList(QStringList &out) const;

public slots:
    void OnCheckBoxItemClicked();
    void OnClickSetCheck(bool bCheck);

private:
    QTableWidget *m_pTableWidget = nullptr;
    QHBoxLayout *m_pClientLayout = nullptr;
    CheckedHeader *m_pHeader = nullptr;
};
