// The merge dialog: joins several recordings, in the order the user arranges, into one MP4 file.
// Files are added from disk or imported from the playlist; each is measured once on a temporary
// playback port (length, whether it opens) on a worker, and gets a row when its batch is back:
// status icon, name, length, size. Start is refused while files are still being measured. The
// rows that opened form, in table order, the merge list of the clip library (CClippraSession),
// rebuilt after every change of the rows. The user picks the output (read-only box, save dialog
// "Media File (*.mp4)"), starts the merge, watches rows turn done (polled every 500 ms) and may
// stop it; a stopped or failed merge leaves no output.
//
// How the main window uses it (a modal dialog on the main window's stack):
//   CFileMergeDlg dlg(this);
//   if (!dlg.Init()) return false;      // nothing shown
//   dlg.m_pMainDlg = this;              // the main window implements CMainWndQuery
//   if (bAddCurWndPlayFile) dlg.AddFile(GetSelWndFilePath());
//   dlg.exec();
// The dialog asks the main window only for the playlist's local files (GetPlaylistFiles); without
// m_pMainDlg the import does nothing.
//
// Feature files: CFileMergeDlg.cpp (widget tree, looks, texts), CFileMergeDlg_Rows.cpp (rows and
// the merge list, add, import, remove, move, save path, output folder), CFileMergeDlg_Run.cpp
// (start, progress, stop, end of a run, closing).
//
// GUI thread only; the merge itself runs on the dialog's worker (CClippraProThread). While it
// runs, every control that changes the rows or the save path is disabled, so the list is never
// rebuilt under the library's feet; closing asks first, stops the merge and closes once it ended.
#pragma once

#include "ui/CustomDialog.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QStringList>

class CClippraProThread;
class CFileMeasurer;
class CMainWndQuery;
struct MEASURED_FILE;
class CSkinButton;
class QHBoxLayout;
class QLabel;
class QMergeLineEditEx;
class QSpacerItem;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;
class SkinMergeButton;
class StretchSkinButton;
class TextLabel;

// One row of the table, kept in the user-role data of the row's name item (column 1).
struct FILEMERGE_INFO
{
    bool bValid = false;               // opened in the playback library
    quint32 nTimeLen = 0;              // seconds as the playback library reports them; 0 when not opened
    quint64 llFileSize = 0;            // bytes
    QByteArray szPath;                 // the whole path as the libraries take it (never cut short)
    QLabel *pStatusLabel = nullptr;    // the row's status icon, owned by the row's cell widget
    int nRow = 0;                      // the row's index, rewritten by every BuildMergeList
};
Q_DECLARE_METATYPE(FILEMERGE_INFO)

class CFileMergeDlg : public CustomDialog
{
    Q_OBJECT
public:
    // The most rows a merge accepts, valid or not.
    static constexpr int kMaxMergeRows = 100;
    static constexpr int kProgressPollMs = 500;
    static constexpr unsigned long kStopRepeatMs = 20;   // teardown: how often a stop is asked again

    explicit CFileMergeDlg(QWidget *parent = nullptr);
    ~CFileMergeDlg() override;

    bool Init();
    bool InitStyle() override;
    bool InitConnect() override;

    bool AddFile(QString strPath);
    void AddFiles(const QStringList &lstPaths);
    void BuildMergeList();

    // Rows of the merge whose file is done at a percentage of the whole merge: each file is an
    // equal share of it.
    static int DoneRowCount(int nPercent, int nValidCount);
    // "%d B", "%.2f KB", "%.2f MB", "%.2f GB".
    static QString FormatSize(quint64 nSize);

    // A merge was started and not yet ended, stopped or abandoned by closing.
    bool IsMerging() const { return m_bMerging; }
    // From a start until the end of that run has reached the dialog.
    bool IsRunActive() const { return m_bRunActive; }
    // Files added whose rows have not come yet (they are measured on a worker).
    bool IsMeasuring() const;

    // The main window, written by it before the dialog runs.
    CMainWndQuery *m_pMainDlg = nullptr;

public slots:
    void OnBtnAddFileClicked();
    void OnBtnImportListClicked();
    void OnBtnDelFileClicked();
    void OnBtnUpClicked();
    void OnBtnDownClicked();
    void OnBtnDirSelectClicked();
    void OnBtnDirOpenClicked();
    void OnBtnMergeClicked();
    void OnProThreadFinished(bool bState);
    void On_FilesMeasured(const QList<MEASURED_FILE> &lstFiles);
    bool IsSelectOneItem();
    bool On_Exit() override;

protected:
    void closeEvent(QCloseEvent *pEvent) override;
    void timerEvent(QTimerEvent *pEvent) override;
    // Escape ends a modal dialog without the close button: while a merge runs it must ask and
    // stop like the close button does.
    void reject() override;

private:
    struct RowContent
    {
        QTableWidgetItem *apItems[3] = {};   // columns 1, 2, 3
        QLabel *pStatusLabel = nullptr;
    };

    bool InitClientUI(QWidget *pParent);
    bool InitDlgText();
    void DestroyClientUI();
    bool StartMerge();
    void StopMerge();
    void EnableControls(bool bEnable);
    void ResetStatusIcons();
    bool HasEnoughSpace(QString strPath);
    void SetEditButtonsEnabled(bool bEnable);
    void RemoveRow(int nRow);
    QTableWidgetItem *TakePooledItem(const QString &strText);
    RowContent TakeRow(int nRow);
    void PutRow(int nRow, const RowContent &content);
    void ShowInfo(const QString &strText);
    QString MergeFailText(int nResult) const;

    QWidget *m_pClientWidget = nullptr;
    QWidget *m_pBottomWidget = nullptr;
    QVBoxLayout *m_pContainerLayout = nullptr;
    QHBoxLayout *m_pBottomLayout = nullptr;
    QVBoxLayout *m_pClientLayout = nullptr;
    QHBoxLayout *m_pToolLayout = nullptr;
    QHBoxLayout *m_pStatusLayout = nullptr;
    QVBoxLayout *m_pOutputLayout = nullptr;
    QHBoxLayout *m_pSaveLayout = nullptr;
    SkinMergeButton *m_pBtnAddFile = nullptr;
    CSkinButton *m_pBtnImportList = nullptr;
    CSkinButton *m_pBtnDelFile = nullptr;
    CSkinButton *m_pBtnUp = nullptr;
    CSkinButton *m_pBtnDown = nullptr;
    QTableWidget *m_pTableWidget = nullptr;
    TextLabel *m_pLabelStatus = nullptr;
    TextLabel *m_pLabelOutputSetting = nullptr;
    TextLabel *m_pLabelFormat = nullptr;
    TextLabel *m_pLabelSavePath = nullptr;
    QMergeLineEditEx *m_pEditSavePath = nullptr;
    StretchSkinButton *m_pBtnDirSelect = nullptr;
    CSkinButton *m_pBtnDirOpen = nullptr;
    CSkinButton *m_pBtnMerge = nullptr;

    QList<QTableWidgetItem *> m_listItemPool;
    QList<QTableWidgetItem *> m_listValidItems;
    QList<QLabel *> m_listValidIcons;
    CClippraProThread *m_pProThread = nullptr;
    CFileMeasurer *m_pMeasurer = nullptr;
    QStringList m_listMeasuring;   // added, not yet measured
    bool m_bHasInvalid = false;
    quint64 m_nTotalSize = 0;
    bool m_bMerging = false;
    bool m_bStopping = false;
    int m_nTimerId = 0;
    QStringList m_listFiles;
    int m_nValidCount = 0;
    QString m_strOutputPath;
    QString m_strOpenDir;
    QString m_strSaveDir;
    bool m_bClosing = false;
    // From the start of a run until its end reached the dialog (the worker may still be ending).
    bool m_bRunActive = false;
};
