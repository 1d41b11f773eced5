// Where the configuration lives, its defaults and the system-language rule.
//
// "Beside the executable" holds for a program folder of its own (a build tree, a copied folder)
// where that folder is writable; otherwise the user's own configuration folder
// (QStandardPaths::AppConfigLocation) takes its place. An installed copy always uses the user's
// folders: bin/ is shared by every program of the prefix and every user of the machine, and is
// writable for the superuser or under ~/.local all the same.
#pragma once

#include "config/ConfigTypes.h"

#include <QLocale>
#include <QString>

inline constexpr char kConfigFileName[] = "PlayerConfig.xml";

// Files can be created in the folder (tried, not guessed from permission bits, which the
// superuser and ACLs make unreliable).
bool IsFolderWritable(const QString &strDir);

// The install writes this file into its data folder (share/lumivue of its prefix); an executable
// in bin/ of that prefix is an installed copy. The path from bin/ follows the folders the install
// was configured with.
inline constexpr char kInstalledMarker[] = LUMIVUE_DATA_FROM_BIN "/installed";
bool IsInstalledCopy(const QString &strAppDir);

// strAppDir when it is writable and not an installed copy's, else strUserDir.
QString ChooseConfigFolder(const QString &strAppDir, const QString &strUserDir);

// The user's configuration folder of this program; it holds the key file too.
QString UserConfigFolder();

// The file the next save writes to.
QString ConfigWritePath();
// The file to read at start: the write path when that file exists; else, when the program's
// folder is not writable, a file left beside the executable (a previous run's or an installed
// one) so its settings carry over into the user's folder; else the write path.
QString ConfigReadPath();
// The same choice over given folders (tests).
QString ConfigReadPathFor(const QString &strAppDir, const QString &strUserDir);

// The application folder joined with "Screenshot" and a trailing separator, in native
// separators; the user's pictures folder instead when the application folder is not writable
// or is an installed copy's.
QString DefaultCapPicFolder();
QString DefaultCapPicFolderFor(const QString &strAppDir);

// Every default of the record, an empty playlist map; false for a null record.
bool SetDefaultConfigInfo(CONFIG_INFO *pInfo);

// Simplified Chinese for a Chinese locale of China or of the simplified script, else English.
int LanguageTypeForLocale(const QLocale &locale);
int SystemLanguageType();
