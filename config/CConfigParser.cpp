// Reading: the file's bytes, the TinyXML parse and the walk over the tree.
#include "config/CConfigParser.h"

#include "common/XmlBytes.h"

#include "config/CKeyProtector.h"
#include "config/ConfigFileIo.h"
#include "config/ConfigLocation.h"
#include "config/ConfigValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <climits>
#include <cstring>
#include <tinyxml.h>
#include <utility>

using namespace config_value;

// Turns the bytes of a configuration file into a CONFIG_INFO, keeping each value that reads well
// and leaving the rest as it was. ReadConfig sets the defaults, LoadConfigFile fetches the bytes,
// LoadConfigBytes parses them and passes each section to ReadPlayerSetting or ReadPlaylistFiles,
// which fetch single values through TakeInt, TakeBool and TakeText. Defaults have to come first,
// because a value that is absent or refused is simply not written. One ReadContext travels through
// a load and carries the chain of unfinished elements, the key protector, the report and the
// places for protected texts that did not open.
struct CConfigParser::ReadContext
{
    const OpenChain *pOpen = nullptr;   // set when the parse broke off
    // Must be set for the playlist reader, which refuses to run without it; the settings reader
    // does not use it.
    CKeyProtector *pKeys = nullptr;
    // Null means that dropped values are logged but not counted.
    ConfigLoadReport *pReport = nullptr;
    // Where protected texts that do not open are kept; null: they read as none and are lost.
    QMap<QString, QString> *pKeptKeys = nullptr;
    // Entries whose protected path did not open; they cannot go into the playlist map, which is
    // keyed by the opened path.
    QList<CONFIG_ITEM_INFO> *pKeptItems = nullptr;
};

namespace {

// TinyXML condenses runs of blanks inside texts by default, which would turn "My  Videos" into
// "My Videos"; the switch is global, so it is restored for the language files' reader.
class CondenseWhiteSpaceOff
{
public:
    // The old setting is saved in the initializer, before the body changes the switch, so the
    // destructor puts back what was really there.
    CondenseWhiteSpaceOff() : m_bWas(TiXmlBase::IsWhiteSpaceCondensed()) { TiXmlBase::SetCondenseWhiteSpace(false); }
    ~CondenseWhiteSpaceOff() { TiXmlBase::SetCondenseWhiteSpace(m_bWas); }

private:
    bool m_bWas;
};

// Only logs; the caller counts the drop in its report itself.
void NoteDropped(const char *szFunc, const char *szName, const char *szWhy, const char *szKept)
{
    qWarning("CConfigParser::%s() %s: %s; %s", szFunc, szName, szWhy, szKept);
}

// Exact and case-sensitive: "port" is not taken for "Port".
bool IsName(const TiXmlElement *pElem, const char *szName)
{
    return std::strcmp(pElem->Value(), szName) == 0;
}

} // namespace

// One value of a group: the text as an integer within [nMin, nMax]. Anything else leaves the
// field as it was and is counted and logged.
static bool TakeInt(const TiXmlElement *pElem, const OpenChain *pOpen, ConfigLoadReport *pReport,
                    const char *szFunc, const char *szKept, int nMin, int nMax, int *pnField)
{
    QByteArray ba;
    const char *szWhy = nullptr;
    int nValue = 0;
    bool bTrailing = false;
    // ElementText fails both for an element the parse broke off in and for one without text;
    // membership in the open chain tells the two apart for the log.
    if (!ElementText(pElem, pOpen, &ba)) {
        szWhy = pOpen && pOpen->contains(pElem) ? "cut short" : "no value";
    } else {
        switch (ParseInt(ba, &nValue, &bTrailing)) {
        case IntRead::NoDigits: szWhy = "not a number"; break;
        case IntRead::Overflow: szWhy = "number too large"; break;
        case IntRead::Ok:
            // Both ends belong to the range: with 0 to 65535 for a port, 65535 is taken and 65536
            // is dropped.
            if (nValue < nMin || nValue > nMax)
                szWhy = "out of range";
            break;
        }
    }
    // A non-null reason is the one sign of failure, so every refusal is counted and logged here
    // and the field is written only past this point.
    if (szWhy) {
        if (pReport)
            ++pReport->nDropped;
        // At most 40 bytes of the text go into the log, so a huge value cannot flood it.
        qWarning("CConfigParser::%s() %s \"%s\": %s; %s", szFunc, pElem->Value(), ba.left(40).constData(), szWhy, szKept);
        return false;
    }
    // Text behind a number does not spoil it: the number is taken and the rest is mentioned only
    // at debug level.
    if (bTrailing)
        qDebug("CConfigParser::%s() %s: text after the number %d ignored", szFunc, pElem->Value(), nValue);
    *pnField = nValue;
    return true;
}

// Accepts the whole int range, so any number but 0 reads as true: 2 and -1 both set the flag. The
// field changes only when a number was read.
static bool TakeBool(const TiXmlElement *pElem, const OpenChain *pOpen, ConfigLoadReport *pReport,
                     const char *szFunc, const char *szKept, bool *pbField)
{
    int nValue = 0;
    if (!TakeInt(pElem, pOpen, pReport, szFunc, szKept, INT_MIN, INT_MAX, &nValue))
        return false;
    *pbField = nValue != 0;
    return true;
}

// False only when the parse broke off inside the element, as half a path or key must not pass for
// a whole one. An empty element succeeds with an empty text, so callers that need content test for
// that too. Nothing is counted or logged here.
static bool TakeText(const TiXmlElement *pElem, const OpenChain *pOpen, QString *pstrField)
{
    QByteArray ba;
    if (!ElementText(pElem, pOpen, &ba)) {
        if (pOpen && pOpen->contains(pElem))
            return false;
        pstrField->clear();   // <X></X> and <X /> both hold an empty text
        return true;
    }
    *pstrField = DecodeText(ba);
    return true;
}

CConfigParser::CConfigParser(QString strKeyFolder)
    : m_strKeyFolder(std::move(strKeyFolder))
{
}

// Runs with an empty context: the element is taken as complete, and refused values are logged but
// not counted.
bool CConfigParser::ReadPlayerSetting(const TiXmlElement *pElem, CONFIG_INFO *pInfo) const
{
    ReadContext ctx;
    return ReadPlayerSetting(pElem, pInfo, ctx);
}

// False only for a null argument; refused values do not change the result. Unknown groups and
// values are passed over silently.
bool CConfigParser::ReadPlayerSetting(const TiXmlElement *pElem, CONFIG_INFO *pInfo, ReadContext &ctx) const
{
    if (!pElem || !pInfo)
        return false;
    static const char kFunc[] = "ReadPlayerSetting";
    static const char kKept[] = "the default stays";
    const OpenChain *pOpen = ctx.pOpen;
    ConfigLoadReport *pRep = ctx.pReport;
    for (const TiXmlElement *pGroup = pElem->FirstChildElement(); pGroup; pGroup = pGroup->NextSiblingElement()) {
        for (const TiXmlElement *pValue = pGroup->FirstChildElement(); pValue; pValue = pValue->NextSiblingElement()) {
            // The group is tested together with the value, so a Language element inside CapPic is
            // ignored.
            if (IsName(pGroup, "Common")) {
                if (IsName(pValue, "Language")) {
                    // The flag is set only when the number was in range; ReadConfig relies on it
                    // to decide whether the system's language is needed.
                    if (TakeInt(pValue, pOpen, pRep, kFunc, kKept, LANGUAGE_TYPE_CHINESE, LANGUAGE_TYPE_ENGLISH, &pInfo->Language)
                        && pRep)
                        pRep->bLanguageRead = true;
                } else if (IsName(pValue, "ExitKeepPlaylistFiles")) {
                    TakeBool(pValue, pOpen, pRep, kFunc, kKept, &pInfo->ExitKeepPlaylistFiles);
                } else if (IsName(pValue, "KeepPlayProgress")) {
                    TakeBool(pValue, pOpen, pRep, kFunc, kKept, &pInfo->KeepPlayProgress);
                } else if (IsName(pValue, "AutoAddSimilarFileName")) {
                    TakeBool(pValue, pOpen, pRep, kFunc, kKept, &pInfo->AutoAddSimilarFileName);
                }
            } else if (IsName(pGroup, "HotKeys")) {
                // A hot key is taken as written: a value no key press makes simply never matches.
                for (int i = 0; i < HOTKEY_COUNT; ++i) {
                    if (IsName(pValue, kHotKeyElementNames[size_t(i)]))
                        TakeInt(pValue, pOpen, pRep, kFunc, kKept, INT_MIN, INT_MAX, &pInfo->HotKeys[size_t(i)]);
                }
            } else if (IsName(pGroup, "CapPic")) {
                // Out-of-range capture settings would make every continuous capture refused.
                if (IsName(pValue, "CapPicFolder")) {
                    QString strFolder;
                    // Read into a local first, so that an empty or broken-off folder leaves the
                    // record's own folder untouched.
                    if (TakeText(pValue, pOpen, &strFolder) && !strFolder.isEmpty()) {
                        pInfo->CapPicFolder = strFolder;
                    } else {
                        if (pRep)
                            ++pRep->nDropped;
                        NoteDropped(kFunc, "CapPicFolder", "empty or cut short", kKept);
                    }
                } else if (IsName(pValue, "CapPicSaveType")) {
                    TakeInt(pValue, pOpen, pRep, kFunc, kKept, CAPTURE_PIC_BMP, CAPTURE_PIC_JPEG, &pInfo->CapPicSaveType);
                } else if (IsName(pValue, "ConCapPicMode")) {
                    TakeInt(pValue, pOpen, pRep, kFunc, kKept, CONCAP_MODE_BY_TIME, CONCAP_MODE_BY_FRAME, &pInfo->ConCapPicMode);
                } else if (IsName(pValue, "ConCapPicGap")) {
                    TakeInt(pValue, pOpen, pRep, kFunc, kKept, kConCapGapMin, kConCapGapMax, &pInfo->ConCapPicGap);
                } else if (IsName(pValue, "MaxConCapPicNum")) {
                    TakeInt(pValue, pOpen, pRep, kFunc, kKept, kMaxConCapPicNumMin, kMaxConCapPicNumMax, &pInfo->MaxConCapPicNum);
                }
            }
        }
    }
    return true;
}

// Makes its own key protector but passes no place for kept texts: an entry whose path does not
// open is left out of the map, and a key that does not open is lost.
bool CConfigParser::ReadPlaylistFiles(const TiXmlElement *pElem, ConfigItemMap *pMap) const
{
    CKeyProtector keys(m_strKeyFolder);
    ReadContext ctx;
    ctx.pKeys = &keys;
    return ReadPlaylistFiles(pElem, pMap, ctx);
}

bool CConfigParser::ReadPlaylistFiles(const TiXmlElement *pElem, ConfigItemMap *pMap, ReadContext &ctx) const
{
    if (!pElem || !pMap || !ctx.pKeys)
        return false;
    static const char kFunc[] = "ReadPlaylistFiles";
    static const char kKept[] = "the entry keeps 0";
    const OpenChain *pOpen = ctx.pOpen;
    ConfigLoadReport *pRep = ctx.pReport;
    for (const TiXmlElement *pItem = pElem->FirstChildElement(); pItem; pItem = pItem->NextSiblingElement()) {
        if (!IsName(pItem, "Item"))
            continue;
        CONFIG_ITEM_INFO item;
        for (const TiXmlElement *pValue = pItem->FirstChildElement(); pValue; pValue = pValue->NextSiblingElement()) {
            if (IsName(pValue, "MediaType")) {
                // A refused value resets the field, as an earlier element of the same name may
                // have filled it: a Port of 554 followed by one of 99999 ends as 0, which is what
                // the log line says.
                if (!TakeInt(pValue, pOpen, pRep, kFunc, kKept, MEDIA_TYPE_UNKNOWN, MEDIA_TYPE_STREAM, &item.MediaType))
                    item.MediaType = MEDIA_TYPE_UNKNOWN;
            } else if (IsName(pValue, "FilePath")) {
                if (!TakeText(pValue, pOpen, &item.FilePath))
                    item.FilePath.clear();
            } else if (IsName(pValue, "IsEncrypt")) {
                if (!TakeBool(pValue, pOpen, pRep, kFunc, kKept, &item.IsEncrypt))
                    item.IsEncrypt = false;
            } else if (IsName(pValue, "DecryptKey")) {
                if (!TakeText(pValue, pOpen, &item.DecryptKey))
                    item.DecryptKey.clear();
            } else if (IsName(pValue, "TransmitMode")) {
                if (!TakeInt(pValue, pOpen, pRep, kFunc, kKept, TRANSMIT_MODE_TCP, TRANSMIT_MODE_HTTP, &item.TransmitMode))
                    item.TransmitMode = TRANSMIT_MODE_TCP;
            } else if (IsName(pValue, "Port")) {
                if (!TakeInt(pValue, pOpen, pRep, kFunc, kKept, 0, 65535, &item.Port))
                    item.Port = 0;
            } else if (IsName(pValue, "FilePlayProgress")) {
                if (!TakeInt(pValue, pOpen, pRep, kFunc, kKept, 0, INT_MAX, &item.FilePlayProgress))
                    item.FilePlayProgress = 0;
            }
        }
        // Catches a path that is absent, empty or cut short, since all three leave the field
        // empty. The check waits for the end of the item because its values may come in any order.
        if (item.FilePath.isEmpty()) {
            if (pRep)
                ++pRep->nDropped;
            qWarning("CConfigParser::ReadPlaylistFiles() an Item without a path is dropped");
            continue;
        }
        // A stream URL with credentials is stored protected. One that does not open keeps its
        // whole entry as stored; it is written back unchanged and comes back with its key file.
        QString strStoredPath = item.FilePath;
        // A plain path skips Unprotect; only a protected form that fails to open enters this
        // branch.
        if (CKeyProtector::IsProtectedForm(strStoredPath) && !ctx.pKeys->Unprotect(strStoredPath, &item.FilePath)) {
            if (pRep)
                ++pRep->nKeysNotOpened;
            if (ctx.pKeptItems) {
                CONFIG_ITEM_INFO kept = item;
                // Puts the stored form back, whatever the failed attempt left in the field.
                kept.FilePath = strStoredPath;
                // Only protected texts are kept as they stand: a plain key is never written back
                // next to them.
                if (!kept.DecryptKey.isEmpty() && !CKeyProtector::IsProtectedForm(kept.DecryptKey)) {
                    kept.DecryptKey.clear();
                    if (pRep)
                        ++pRep->nDropped;
                }
                ctx.pKeptItems->append(kept);
            }
            continue;
        }
        // Tested a second time because a protected path may open to an empty text, which cannot
        // serve as a key of the map.
        if (item.FilePath.isEmpty()) {
            if (pRep)
                ++pRep->nDropped;
            qWarning("CConfigParser::ReadPlaylistFiles() an Item without a path is dropped");
            continue;
        }
        // A key that does not open reads as none (the file is asked for its key again when it is
        // opened) and its protected text is kept for the entry until a new key is entered.
        const QString strStoredKey = std::exchange(item.DecryptKey, QString());
        // No stored key counts as opened, so it is neither reported nor kept.
        const bool bKeyOpened = strStoredKey.isEmpty() || ctx.pKeys->Unprotect(strStoredKey, &item.DecryptKey);
        if (!bKeyOpened && pRep)
            ++pRep->nKeysNotOpened;
        // Follows the map's rule that a later duplicate wins: if the first entry's key did not
        // open and a second entry for the same path has one that does, or has none, the text kept
        // for the first is removed.
        if (ctx.pKeptKeys) {
            if (bKeyOpened)
                ctx.pKeptKeys->remove(item.FilePath);
            else
                ctx.pKeptKeys->insert(item.FilePath, strStoredKey);
        }
        pMap->insert(item.FilePath, item);
    }
    return true;
}

// Adds to the report it is given without clearing it; LoadConfigFile does the clearing. False does
// not mean that nothing was read: a damaged document still fills the record with its complete
// part.
bool CConfigParser::LoadConfigBytes(const QByteArray &baFile, CONFIG_INFO *pInfo, ConfigLoadReport *pReport) const
{
    ConfigLoadReport localReport;
    ConfigLoadReport &report = pReport ? *pReport : localReport;
    if (!pInfo)
        return false;

    // The bytes TinyXML can parse safely: byte by byte when they are not UTF-8 (texts are then
    // decoded one by one, DecodeText), and cut after the element limit.
    const XmlBytes xml = PrepareXmlBytes(baFile, kMaxElements);
    const QByteArray &ba = xml.baText;
    const bool bUtf8 = xml.bUtf8;
    if (xml.bCut)
        qWarning("CConfigParser::LoadConfigBytes() more than %d elements; the rest of the file is not read", kMaxElements);

    // Must stand before the parse, and lives to the end of the function so that each return
    // restores the global switch.
    CondenseWhiteSpaceOff whiteSpace;
    TiXmlDocument doc;
    try {
        doc.Parse(ba.constData(), nullptr, bUtf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY);
    } catch (...) {
        qWarning("CConfigParser::LoadConfigBytes() out of memory");
        return false;
    }
    const TiXmlElement *pRoot = doc.RootElement();
    // A document that broke off still has its root if the parse got that far, so only one without
    // any element ends here.
    if (!pRoot) {
        qWarning("CConfigParser::LoadConfigBytes() no element (%s)", doc.Error() ? doc.ErrorDesc() : "empty");
        return false;
    }

    // A parse that breaks off leaves the nodes it was inside as each one's last child, from the
    // document down; everything before them is complete.
    OpenChain open;
    report.bWellFormed = !doc.Error();
    if (doc.Error()) {
        // For a file that ends inside CapPicFolder, this collects Config, PlayerSetting, CapPic
        // and CapPicFolder. The readers still walk through the outer ones, and only a value
        // element found in the chain is refused as cut short.
        for (const TiXmlNode *pNode = doc.LastChild(); pNode; pNode = pNode->LastChild())
            open.insert(pNode);
        report.bSalvaged = true;
        qWarning("CConfigParser::LoadConfigBytes() not well-formed (%s, line %d column %d); only the values "
                 "complete before that point are read",
                 doc.ErrorDesc(), doc.ErrorRow(), doc.ErrorCol());
    }

    CKeyProtector keys(m_strKeyFolder);
    ReadContext ctx;
    // Null after a complete parse, so no element is then taken for a broken one.
    ctx.pOpen = doc.Error() ? &open : nullptr;
    ctx.pKeys = &keys;
    ctx.pReport = &report;
    ctx.pKeptKeys = &pInfo->KeptDecryptKeys;
    ctx.pKeptItems = &pInfo->KeptItems;
    // The root's own name is not checked. Sections may come in any order, and a repeated one is
    // read over the earlier.
    for (const TiXmlElement *pChild = pRoot->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement()) {
        if (IsName(pChild, "PlayerSetting"))
            ReadPlayerSetting(pChild, pInfo, ctx);
        else if (IsName(pChild, "PlaylistFiles"))
            ReadPlaylistFiles(pChild, &pInfo->PlaylistFiles, ctx);
    }
    return report.bWellFormed;
}

bool CConfigParser::LoadConfigFile(QString strPath, CONFIG_INFO *pInfo, ConfigLoadReport *pReport) const
{
    ConfigLoadReport localReport;
    ConfigLoadReport &report = pReport ? *pReport : localReport;
    // Cleared before the first return, so a report used for an earlier load carries nothing over,
    // even when the path is empty.
    report = ConfigLoadReport();
    if (strPath.isEmpty() || !pInfo)
        return false;
    strPath = QDir::toNativeSeparators(strPath);
    QByteArray ba;
    QString strWhy;
    if (!config_io::ReadConfigBytes(strPath, kMaxFileSize, &ba, &strWhy)) {
        qWarning("CConfigParser::LoadConfigFile() %s: %s; defaults kept", qUtf8Printable(strPath), qUtf8Printable(strWhy));
        return false;
    }
    report.bFileRead = true;
    const bool bLoaded = LoadConfigBytes(ba, pInfo, &report);
    // Both summaries are logged for a damaged file too, as its complete part has been read by
    // then.
    if (report.nDropped > 0)
        qWarning("CConfigParser::LoadConfigFile() %s: %d values not taken", qUtf8Printable(strPath), report.nDropped);
    if (report.nKeysNotOpened > 0)
        qWarning("CConfigParser::LoadConfigFile() %s: %d protected keys or addresses did not open; kept as stored",
                 qUtf8Printable(strPath), report.nKeysNotOpened);
    return bLoaded;
}

// The defaults are set before the file is read, because loading writes only the values it accepts.
bool CConfigParser::ReadConfig(const QString &strPath, CONFIG_INFO *pInfo, ConfigLoadReport *pReport) const
{
    if (!SetDefaultConfigInfo(pInfo))
        return false;
    ConfigLoadReport localReport;
    ConfigLoadReport &report = pReport ? *pReport : localReport;
    const bool bLoaded = LoadConfigFile(strPath, pInfo, &report);
    // A damaged file whose Language was complete keeps that language, and a well-formed file
    // without one keeps the default; only a failed load that gave no language falls back to the
    // system's.
    if (!bLoaded && !report.bLanguageRead)
        pInfo->Language = SystemLanguageType();
    return bLoaded;
}
