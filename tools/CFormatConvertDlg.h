// The modal "Convert" dialog: a table of recordings, each converted into a standard AVI file one
// after another through the conversion library, with a 10 ms progress poll on the GUI thread.
//
// Interface for the main window (CLumivueDlg::On_ShowFileConvertDlg(bool bAddCurWndPlayFile)):
//   CFormatConvertDlg dlg(this);            on the main window's stack
//   if (!dlg.Init()) return false;          a build step failed: the dialog is not shown
//   if (bAddCurWndPlayFile)
//       dlg.AddFile(GetSelWndFilePath());   the selected window's file (empty: nothing added)
//   dlg.m_pMainDlg = this;                  the queries the Import menu uses (GetPlaylistFiles);
//                                           without it Import does nothing
//   dlg.exec();                             destroyed when it returns
// The dialog owns its conversion-library handle and its settings dialog; closing it (the close
// button, which asks while a file converts, or Escape, which asks the same) stops a running
// conversion: the library removes its partial file, finished files stay.
//
// Outputs: the chosen folder, the source's file name without its last extension, ".avi". A second
// source of the same name converted in this dialog gets "name (2).avi" (and so on) instead of
// replacing the first one's output, and no output replaces a file listed as a source.
// File names are shown as plain text.
#pragma once

#include "ui/CustomDialog.h"

#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QHash>
#include <QVector>

class QAbstractButton;
class QAction;
class QColor;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QVBoxLayout;
class CCorvSkinButton;
class CConvertCfgDlg;
class CMainWndQuery;
class CheckedHeader;
class CSkinButton;
class CTrevaloSession;
class CFileMeasurer;
struct MEASURED_FILE;
class QConvertProgress;

// What a row shows; the value of FORMATCVT_INFO::nStatus.
enum ConvertState {
    CVT_STATE_QUEUED = 0,    // queued or converting
    CVT_STATE_READY = 1,
    CVT_STATE_INVALID = 2,   // did not open, or too large; never converted
    CVT_STATE_DONE = 3,
    CVT_STATE_FAILED = 4,
};

// The state of one table row, kept in the user-role data (32) of its file-name item (column 2).
// The pointers name the row's widgets, which the table owns; copies are plain value copies.
struct FORMATCVT_INFO
{
    int nStatus = 0;
    quint32 nTimeLen = 0;           // seconds as the playback library reports them
    qint64 llFileSize = 0;
    QString strSrcPath;             // exactly as added
    QString strDstPath;             // set when queued
    QConvertProgress *pProgress = nullptr;
    QTableWidgetItem *pNameItem = nullptr;
    QAbstractButton *pCheckBox = nullptr;
    QLabel *pStatusLabel = nullptr;
    QLabel *pResultLabel = nullptr;
    QStackedWidget *pStackedWidget = nullptr;
};
Q_DECLARE_METATYPE(FORMATCVT_INFO)

class CFormatConvertDlg : public CustomDialog
{
    Q_OBJECT
public:
    explicit CFormatConvertDlg(QWidget *parent = nullptr);
    ~CFormatConvertDlg() override;

    bool Init();
    bool InitClientUI();
    bool InitDlgText();
    void DestroyClientUI();

    void AddFile(QString strPath);
    // Returns at once: the files are measured (opened, length, size) on a worker and their rows
    // come with the result, in the order asked.
    void AddFiles(const QStringList &files);
    bool IsMeasuring() const;

    bool BuildValidRow(FORMATCVT_INFO *pInfo, int nRow);
    bool BuildInvalidRow(FORMATCVT_INFO *pInfo, int nRow);
    QAbstractButton *CreateItemCheckBox();
    QTableWidgetItem *CreateItem(QString text);
    void RemoveRow(int nRow);

    static QString FormatSize(qint64 size);
    void ShowInfo(QString text);
    bool OpenPath(QString path);

    // The path pieces the table and the outputs use: cut at the last '/' (or the platform's own
    // separator), the extension only within the file name. FileNameOf("/a/b.c/d") is "d";
    // FolderOf of a bare name is empty; MakeOutputPath("/in/cam.1.mp4", "/out") is "/out/cam.1.avi".
    static QString FileNameOf(const QString &strPath);
    static QString FolderOf(const QString &strPath);
    static QString MakeOutputPath(const QString &strSrc, const QString &strDir);

    // Written by the main window before exec().
    CMainWndQuery *m_pMainDlg = nullptr;

public slots:
    void OnBtnAddFileClicked();
    void OnBtnAddFromListClicked();
    void OnImportFileList();
    void OnBtnOpenDirClicked();
    void OnCheckBoxItemClicked();
    void OnClickSetCheck(bool bCheck);

    void OnBtnStartClicked();
    void OnBtnStopClicked();
    void OnBtnRemoveClicked();
    void OnLinkOutputDirClicked(QString strPath);
    void On_FilesMeasured(const QList<MEASURED_FILE> &lstFiles);
    bool On_Exit() override;
    bool IsDiskFul(QString strSrc, QString strDst);
    // Escape takes the close button's way, question included.
    void reject() override;

protected:
    void timerEvent(QTimerEvent *pEvent) override;
    void closeEvent(QCloseEvent *pEvent) override;

private:
    FORMATCVT_INFO RowInfo(int nRow) const;
    void SetRowInfo(const FORMATCVT_INFO &info);
    void SetStatusIcon(QLabel *pLabel, int nStatus);
    // A row's check box (checked), status icon, length and size; the check box and the icon go
    // into pInfo.
    bool BuildRowCells(FORMATCVT_INFO *pInfo, int nRow, bool bValid);
    // The name cell comes last: it carries the row's record, complete by then.
    bool PutNameItem(FORMATCVT_INFO *pInfo, int nRow, const QColor &clrText);
    void StartNextConversion();
    void On_ConversionStarted(bool bStarted);
    // Marks the current file failed after a refused start; false when the batch must wait.
    bool FailCurrentStart();
    void MarkCurrentFailed();
    void StopOrRemove(bool bRemove);
    void BuildPendingRows();
    void RecheckSkipped();
    QString ClaimOutputPath(const QString &strSrc, const QString &strDst);

    QWidget *m_pClientWidget = nullptr;
    CCorvSkinButton *m_pBtnAddFile = nullptr;
    CSkinButton *m_pBtnImport = nullptr;
    CCorvSkinButton *m_pBtnStart = nullptr;
    CCorvSkinButton *m_pBtnStop = nullptr;
    CCorvSkinButton *m_pBtnRemove = nullptr;
    CCorvSkinButton *m_pBtnOpenDir = nullptr;
    QTableWidget *m_pTableWidget = nullptr;
    QHBoxLayout *m_pAddLayout = nullptr;
    QHBoxLayout *m_pToolLayout = nullptr;
    QVBoxLayout *m_pClientLayout = nullptr;
    QVBoxLayout *m_pContainerLayout = nullptr;
    QFrame *m_pSeparator = nullptr;
    QList<QTableWidgetItem *> m_listItemPool;
    QMenu *m_pImportMenu = nullptr;
    QAction *m_pImportAction = nullptr;
    CTrevaloSession *m_pSession = nullptr;
    CFileMeasurer *m_pMeasurer = nullptr;

    int m_nTimerId = 0;
    QList<FORMATCVT_INFO> m_listQueue;
    FORMATCVT_INFO m_curInfo;
    CConvertCfgDlg *m_pCfgDlg = nullptr;
    QVector<QString> m_vecOutputDirs;
    QSet<QString> m_setBatchFiles;
    bool m_bConverting = false;
    bool m_bDropStart = false;   // the file starting on the worker is no longer wanted
    QVector<FORMATCVT_INFO> m_vecSkipped;
    // Output path -> the source converted into it, for the dialog's whole life.
    QHash<QString, QString> m_hashOutputOwner;

    QSet<QString> m_setFiles;
    // Measured files whose rows are not built yet: a few rows a turn of the event loop.
    QList<MEASURED_FILE> m_listPendingRows;
    QTimer *m_pRowTimer = nullptr;
    QString m_strLastDir;
    CheckedHeader *m_pHeader = nullptr;
};
