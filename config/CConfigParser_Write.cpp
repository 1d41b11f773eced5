// Writing: the tree built from the record, printed by TinyXML and put in place atomically.
#include "config/CConfigParser.h"

#include "config/CKeyProtector.h"
#include "config/ConfigFileIo.h"
#include "config/ConfigValue.h"
#include "common/SafeNew.h"
#include "engine/common/UrlMask.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <tinyxml.h>

namespace {

// A null child is a failed allocation: the step fails (the document owns what was appended).
bool Append(TiXmlElement *pParent, TiXmlElement *pChild)
{
    if (!pChild)
        return false;
    pParent->LinkEndChild(pChild);
    return true;
}

// Whether the entry's address holds a secret: the rule the log and the labels mask by. A local
// file's path is no address ("/video/a:b@c.mp4" names a file).
bool AddressHoldsSecret(const CONFIG_ITEM_INFO &item)
{
    if (item.MediaType == MEDIA_TYPE_FILE && !item.FilePath.contains(QLatin1String("://")))
        return false;
    return lumivue::UrlHoldsSecret(item.FilePath.toStdString());
}

} // namespace

TiXmlElement *CConfigParser::AddTextElement(QString strName, QString strText) const
{
    if (strName.isEmpty())
        return nullptr;
    auto *pElem = SafeNew<TiXmlElement>(strName.toStdString());
    if (!pElem)
        return nullptr;
    TiXmlText *pText = nullptr;
    try {
        pText = config_value::MakeTextNode(strText);
    } catch (...) {
        pText = nullptr;
    }
    if (!pText) {
        SafeDelete(pElem);
        return nullptr;
    }
    pElem->LinkEndChild(pText);
    return pElem;
}

TiXmlElement *CConfigParser::AddIntElement(QString strName, int nValue) const
{
    if (strName.isEmpty())
        return nullptr;
    auto *pElem = SafeNew<TiXmlElement>(strName.toStdString());
    auto *pText = SafeNew<TiXmlText>(QByteArray::number(nValue).toStdString());
    if (!pElem || !pText) {
        SafeDelete(pElem);
        SafeDelete(pText);
        return nullptr;
    }
    pElem->LinkEndChild(pText);
    return pElem;
}

bool CConfigParser::WritePlayerSetting(TiXmlElement *pParent, const CONFIG_INFO *pInfo) const
{
    if (!pParent || !pInfo)
        return false;
    auto *pSetting = SafeNew<TiXmlElement>("PlayerSetting");
    auto *pCommon = SafeNew<TiXmlElement>("Common");
    auto *pHotKeys = SafeNew<TiXmlElement>("HotKeys");
    auto *pCapPic = SafeNew<TiXmlElement>("CapPic");
    if (!pSetting || !pCommon || !pHotKeys || !pCapPic) {
        SafeDelete(pSetting);
        SafeDelete(pCommon);
        SafeDelete(pHotKeys);
        SafeDelete(pCapPic);
        return false;
    }
    pParent->LinkEndChild(pSetting);
    pSetting->LinkEndChild(pCommon);
    pSetting->LinkEndChild(pHotKeys);
    pSetting->LinkEndChild(pCapPic);

    bool bOk = Append(pCommon, AddIntElement(QStringLiteral("Language"), pInfo->Language))
        && Append(pCommon, AddIntElement(QStringLiteral("ExitKeepPlaylistFiles"), pInfo->ExitKeepPlaylistFiles ? 1 : 0))
        && Append(pCommon, AddIntElement(QStringLiteral("KeepPlayProgress"), pInfo->KeepPlayProgress ? 1 : 0))
        && Append(pCommon, AddIntElement(QStringLiteral("AutoAddSimilarFileName"), pInfo->AutoAddSimilarFileName ? 1 : 0));
    for (int i = 0; bOk && i < HOTKEY_COUNT; ++i)
        bOk = Append(pHotKeys, AddIntElement(QString::fromLatin1(kHotKeyElementNames[size_t(i)]), pInfo->HotKeys[size_t(i)]));
    return bOk && Append(pCapPic, AddTextElement(QStringLiteral("CapPicFolder"), pInfo->CapPicFolder))
        && Append(pCapPic, AddIntElement(QStringLiteral("CapPicSaveType"), pInfo->CapPicSaveType))
        && Append(pCapPic, AddIntElement(QStringLiteral("ConCapPicMode"), pInfo->ConCapPicMode))
        && Append(pCapPic, AddIntElement(QStringLiteral("ConCapPicGap"), pInfo->ConCapPicGap))
        && Append(pCapPic, AddIntElement(QStringLiteral("MaxConCapPicNum"), pInfo->MaxConCapPicNum));
}

bool CConfigParser::WritePlaylistFiles(TiXmlElement *pParent, const ConfigItemMap *pMap) const
{
    bool bKeysLost = false;
    return WritePlaylistFiles(pParent, pMap, nullptr, &bKeysLost);
}

bool CConfigParser::WriteItem(TiXmlElement *pFiles, const CONFIG_ITEM_INFO &item, const QString &strStoredPath,
                              const QString &strStoredKey) const
{
    auto *pItem = SafeNew<TiXmlElement>("Item");
    if (!pItem)
        return false;
    pFiles->LinkEndChild(pItem);
    return Append(pItem, AddIntElement(QStringLiteral("MediaType"), item.MediaType))
        && Append(pItem, AddTextElement(QStringLiteral("FilePath"), strStoredPath))
        && Append(pItem, AddIntElement(QStringLiteral("IsEncrypt"), item.IsEncrypt ? 1 : 0))
        && Append(pItem, AddTextElement(QStringLiteral("DecryptKey"), strStoredKey))
        && Append(pItem, AddIntElement(QStringLiteral("TransmitMode"), item.TransmitMode))
        && Append(pItem, AddIntElement(QStringLiteral("Port"), item.Port))
        && Append(pItem, AddIntElement(QStringLiteral("FilePlayProgress"), item.FilePlayProgress));
}

bool CConfigParser::WritePlaylistFiles(TiXmlElement *pParent, const ConfigItemMap *pMap, const CONFIG_INFO *pKept,
                                       bool *pbKeysLost) const
{
    if (!pParent || !pMap)
        return false;
    auto *pFiles = SafeNew<TiXmlElement>("PlaylistFiles");
    if (!pFiles)
        return false;
    pParent->LinkEndChild(pFiles);
    CKeyProtector keys(m_strKeyFolder);
    // Texts that did not open are under another key file, which the user may put back over the
    // one the keys below are protected with.
    keys.SetKeepKeyApart(pKept && (!pKept->KeptDecryptKeys.isEmpty() || !pKept->KeptItems.isEmpty()));
    // QMap iterates in ascending key order: the order of the file.
    for (auto it = pMap->cbegin(); it != pMap->cend(); ++it) {
        const CONFIG_ITEM_INFO &item = it.value();
        // An address's secrets are as secret as a key: such an address is stored protected, and
        // an entry whose address cannot be protected is left out.
        QString strStoredPath = item.FilePath;
        if (AddressHoldsSecret(item) && !keys.Protect(item.FilePath, &strStoredPath)) {
            *pbKeysLost = true;
            continue;
        }
        // Never the plain key: one that cannot be protected is left out, and the file is asked
        // for its key again when it is next opened. Without a key now, the protected text read
        // from the file that did not open goes back as it was.
        const QString strKept = pKept ? pKept->KeptDecryptKeys.value(item.FilePath) : QString();
        QString strStoredKey;
        if (item.DecryptKey.isEmpty()) {
            strStoredKey = strKept;
        } else if (!keys.Protect(item.DecryptKey, &strStoredKey)) {
            *pbKeysLost = true;
            strStoredKey = strKept;
        }
        // The map key is not written; a reader rebuilds it from FilePath, which for every entry
        // the program makes is the same string.
        if (!WriteItem(pFiles, item, strStoredPath, strStoredKey))
            return false;
    }
    // Entries whose protected address did not open, exactly as they were read.
    if (pKept) {
        for (const CONFIG_ITEM_INFO &kept : pKept->KeptItems) {
            if (!WriteItem(pFiles, kept, kept.FilePath, kept.DecryptKey))
                return false;
        }
    }
    return true;
}

bool CConfigParser::MakeConfigBytes(const CONFIG_INFO *pInfo, QByteArray *pbaOut) const
{
    if (!pInfo || !pbaOut)
        return false;
    try {
        TiXmlDocument doc;
        doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
        auto *pRoot = new TiXmlElement("Config");
        doc.LinkEndChild(pRoot);
        bool bKeysLost = false;
        if (!WritePlayerSetting(pRoot, pInfo) || !WritePlaylistFiles(pRoot, &pInfo->PlaylistFiles, pInfo, &bKeysLost))
            return false;
        if (bKeysLost)
            qWarning("CConfigParser::MakeConfigBytes() decryption keys or addresses with credentials could not be "
                     "protected and are not stored");
        TiXmlPrinter printer;
        doc.Accept(&printer);
        *pbaOut = QByteArray(printer.CStr(), qsizetype(printer.Size()));
        return true;
    } catch (...) {
        qWarning("CConfigParser::MakeConfigBytes() out of memory");
        return false;
    }
}

bool CConfigParser::SaveConfigFile(QString strPath, CONFIG_INFO *pInfo) const
{
    if (strPath.isEmpty() || !pInfo)
        return false;
    strPath = QDir::toNativeSeparators(strPath);
    QByteArray baDoc;
    if (!MakeConfigBytes(pInfo, &baDoc))
        return false;

    QDir().mkpath(QFileInfo(strPath).absolutePath());
    QString strWhy;
    if (!config_io::ReplaceFile(strPath, baDoc, &strWhy)) {
        qWarning("CConfigParser::SaveConfigFile() %s: %s; the previous file is kept", qUtf8Printable(strPath),
                 qUtf8Printable(strWhy));
        return false;
    }
    return true;
}
