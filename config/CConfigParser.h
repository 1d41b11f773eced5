// Reader and writer of "PlayerConfig.xml": the settings and the saved playlist of CONFIG_INFO.
//
//   <?xml version="1.0" encoding="UTF-8" ?>
//   <Config>
//       <PlayerSetting> <Common>...</Common> <HotKeys>...</HotKeys> <CapPic>...</CapPic> </PlayerSetting>
//       <PlaylistFiles> <Item>...</Item> ... </PlaylistFiles>
//   </Config>
//
// Every value is the text of its own element: integers in decimal, flags 0 or 1, texts as UTF-8
// (what the declaration says). Files of earlier writers, whose texts are GB18030 bytes, are read
// too: a text that is not valid UTF-8 is decoded as GB18030. Items are written in ascending order
// of their paths and read back keyed by path, a later duplicate replacing an earlier one. A
// decryption key, and a stream URL that carries credentials, are stored protected (CKeyProtector);
// the plain key or URL of an older file is still read and is protected at the next save. A
// protected text that does not open is kept as stored and written back unchanged.
//
// Reading keeps every value that reads well and leaves the caller's defaults for the rest,
// logging each value it drops: absent or empty text, no number, a number out of its range. A file
// that breaks off or goes wrong part-way still gives every value that was complete before the
// damage. Saving writes a private temporary file beside the old one and renames it over, so a
// failed or interrupted save leaves the previous file as it was. A path that is a symbolic link
// is neither read nor written.
//
// The object holds no state between calls; GUI thread (TinyXML's white-space switch is global).
#pragma once

#include "config/ConfigTypes.h"

#include <QByteArray>
#include <QString>

class TiXmlElement;

// What one load found.
struct ConfigLoadReport
{
    bool bFileRead = false;       // the file's bytes were read
    bool bWellFormed = false;     // the whole document parsed
    bool bSalvaged = false;       // it did not, and the complete part before the damage was read
    bool bLanguageRead = false;   // a Language value was taken from the file
    int nDropped = 0;             // values or items not taken
    int nKeysNotOpened = 0;       // protected keys or addresses that did not open (kept as stored)
};

class CConfigParser
{
public:
    // strKeyFolder: the folder of the key file that protects decryption keys; empty means the
    // user's configuration folder.
    explicit CConfigParser(QString strKeyFolder = QString());

    // False for an empty path or a null record, and when the file is missing, unreadable, not
    // well-formed or holds no element; true otherwise, also when the root holds nothing known.
    // Values found are written over the record's in either case (a damaged file's complete part).
    bool LoadConfigFile(QString strPath, CONFIG_INFO *pInfo, ConfigLoadReport *pReport = nullptr) const;
    // False for an empty path or a null record and when the file could not be written (the
    // previous file then stays as it was). A key that cannot be protected is left out (logged).
    bool SaveConfigFile(QString strPath, CONFIG_INFO *pInfo) const;

    // What the main window does at start: every default, then the file; when the file could
    // not be loaded and gave no language, the system's language. Returns LoadConfigFile's result.
    bool ReadConfig(const QString &strPath, CONFIG_INFO *pInfo, ConfigLoadReport *pReport = nullptr) const;

    // The same over bytes in memory (the fuzzer, tests).
    bool LoadConfigBytes(const QByteArray &baFile, CONFIG_INFO *pInfo, ConfigLoadReport *pReport = nullptr) const;
    // The whole document as written; false when pInfo is null.
    bool MakeConfigBytes(const CONFIG_INFO *pInfo, QByteArray *pbaOut) const;

    // The steps, each over one element of the tree; false when either argument is null.
    bool ReadPlayerSetting(const TiXmlElement *pElem, CONFIG_INFO *pInfo) const;
    bool ReadPlaylistFiles(const TiXmlElement *pElem, ConfigItemMap *pMap) const;
    // Append PlayerSetting / PlaylistFiles to the given parent (the root).
    bool WritePlayerSetting(TiXmlElement *pParent, const CONFIG_INFO *pInfo) const;
    bool WritePlaylistFiles(TiXmlElement *pParent, const ConfigItemMap *pMap) const;

    // A new element holding one text node (the text as UTF-8, or the value as "%d"); null for an
    // empty name. The caller appends it to its parent.
    TiXmlElement *AddTextElement(QString strName, QString strText) const;
    TiXmlElement *AddIntElement(QString strName, int nValue) const;

    // Files larger than this are not configurations this program wrote; they are not read.
    static constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;
    // TinyXML parses nesting by recursion; past this many elements the rest of a file is left
    // unread (a full playlist needs under 2000), so no file can exhaust the stack.
    static constexpr int kMaxElements = 8192;

private:
    struct ReadContext;
    bool ReadPlayerSetting(const TiXmlElement *pElem, CONFIG_INFO *pInfo, ReadContext &ctx) const;
    bool ReadPlaylistFiles(const TiXmlElement *pElem, ConfigItemMap *pMap, ReadContext &ctx) const;
    bool WritePlaylistFiles(TiXmlElement *pParent, const ConfigItemMap *pMap, const CONFIG_INFO *pKept,
                            bool *pbKeysLost) const;
    bool WriteItem(TiXmlElement *pFiles, const CONFIG_ITEM_INFO &item, const QString &strStoredPath,
                   const QString &strStoredKey) const;

    QString m_strKeyFolder;
};
