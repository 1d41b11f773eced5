// Writing: the tree built from the record, printed by TinyXML and put in place atomically.
#include "config/CConfigParser.h"

#include "config/CKeyProtector.h"
#include "config/ConfigValue.h"
#include "ui/SafeNew.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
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
    return WritePlaylistFiles(pParent, pMap, &bKeysLost);
}

bool CConfigParser::WritePlaylistFiles(TiXmlElement *pParent, const ConfigItemMap *pMap, bool *pbKeysLost) const
{
    if (!pParent || !pMap)
        return false;
    auto *pFiles = SafeNew<TiXmlElement>("PlaylistFiles");
    if (!pFiles)
        return false;
    pParent->LinkEndChild(pFiles);
    CKeyProtector keys(m_strKeyFolder);
    // QMap iterates in ascending key order: the order of the file.
    for (auto it = pMap->cbegin(); it != pMap->cend(); ++it) {
        const CONFIG_ITEM_INFO &item = it.value();
        auto *pItem = SafeNew<TiXmlElement>("Item");
        if (!pItem)
            return false;
        pFiles->LinkEndChild(pItem);
        // Never the plain key: one that cannot be protected is left out, and the file is asked
        // for its key again when it is next opened.
        QString strStored;
        if (!keys.Protect(item.DecryptKey, &strStored)) {
            *pbKeysLost = true;
            strStored.clear();
        }
        // The map key is not written; a reader rebuilds it from FilePath, which for every entry
        // the program makes is the same string.
        const bool bOk = Append(pItem, AddIntElement(QStringLiteral("MediaType"), item.MediaType))
            && Append(pItem, AddTextElement(QStringLiteral("FilePath"), item.FilePath))
            && Append(pItem, AddIntElement(QStringLiteral("IsEncrypt"), item.IsEncrypt ? 1 : 0))
            && Append(pItem, AddTextElement(QStringLiteral("DecryptKey"), strStored))
            && Append(pItem, AddIntElement(QStringLiteral("TransmitMode"), item.TransmitMode))
            && Append(pItem, AddIntElement(QStringLiteral("Port"), item.Port))
            && Append(pItem, AddIntElement(QStringLiteral("FilePlayProgress"), item.FilePlayProgress));
        if (!bOk)
            return false;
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
        if (!WritePlayerSetting(pRoot, pInfo) || !WritePlaylistFiles(pRoot, &pInfo->PlaylistFiles, &bKeysLost))
            return false;
        if (bKeysLost)
            qWarning("CConfigParser::MakeConfigBytes() decryption keys could not be protected and are not stored");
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

    // The new text goes to a temporary file beside the old one and is renamed over it only
    // once it is complete on disk: a full disk, a crash or a cut power leaves the old file.
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("CConfigParser::SaveConfigFile() %s: %s", qUtf8Printable(strPath), qUtf8Printable(file.errorString()));
        return false;
    }
    if (file.write(baDoc) != baDoc.size()) {
        qWarning("CConfigParser::SaveConfigFile() %s: %s", qUtf8Printable(strPath), qUtf8Printable(file.errorString()));
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        qWarning("CConfigParser::SaveConfigFile() %s: %s", qUtf8Printable(strPath), qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}
