// Where the configuration lives, its defaults and the system-language rule.
//
// "Beside the executable" holds where that folder is writable; otherwise the user's own
// configuration folder (QStandardPaths::AppConfigLocation) takes its place, so an installed,
// read-only program still keeps its settings.
#pragma once

#include "config/ConfigTypes.h"

#include <QLocale>
#include <QString>

inline constexpr char kConfigFileName[] = "PlayerConfig.xml";

// Files can be created in the folder (tried, not guessed from permission bits, which the
// superuser and ACLs make unreliable).
bool IsFolderWritable(const QString &strDir);

// strAppDir when it is writable, else strUserDir.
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
// separators; the user's pictures folder instead when the application folder is not writable.
QString DefaultCapPicFolder();

// Every default of the record, an empty playlist map; false for a null record.
bool SetDefaultConfigInfo(CONFIG_INFO *pInfo);

// Simplified Chinese for a Chinese locale of China or of the simplified script, else English.
int LanguageTypeForLocale(const QLocale &locale);
int SystemLanguageType();
