// What the merge and the conversion dialogs' file tables share: a row's status icon and its tool
// tip, the cell that centres one widget, the size column's text, the import from the playlist and
// the information box.
#pragma once

#include <QString>
#include <QStringList>

class CMainWndQuery;
class QLabel;
class QWidget;

namespace file_rows {

// The icon a row shows, with its tool tip: Ready "Enable", Invalid "Disable", Queued "Waiting",
// Done "Completed".
enum class RowIcon { Ready, Invalid, Queued, Done };
void SetRowIcon(QLabel *pLabel, RowIcon eIcon);

// A parentless cell widget with pContent centred in it, 5 px around; null without memory (then
// pContent is left to the caller).
QWidget *CenteredCell(QWidget *pContent);

// "%lld B" below 1024, then "%.2f KB", "%.2f MB", "%.2f GB" in powers of 1024.
QString FormatSize(qint64 nSize);

// The playlist's files the user checks in the import dialog; empty when there are none (told,
// also for a playlist of streams only: it has no file to add), when cancelled or without pMain.
QStringList PickFromPlaylist(QWidget *pParent, CMainWndQuery *pMain);

// A modal "Information" box with OK.
void ShowInfo(QWidget *pParent, const QString &strText);

} // namespace file_rows
