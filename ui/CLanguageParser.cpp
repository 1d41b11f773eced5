#include "ui/CLanguageParser.h"

#include "common/SafeNew.h"
#include "common/XmlBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

#include <cstring>
#include <tinyxml.h>

CLanguageParser *CLanguageParser::s_pInstance = nullptr;

namespace {
// A language file holds a few hundred texts; anything far beyond is not one.
constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;
constexpr int kMaxElements = 8192;
} // namespace

CLanguageParser::~CLanguageParser()
{
    SafeDelete(m_pDoc);
}

CLanguageParser *CLanguageParser::GetInstance()
{
    if (!s_pInstance)
        s_pInstance = SafeNew<CLanguageParser>();
    return s_pInstance;
}

bool CLanguageParser::DestroyInstance()
{
    SafeDelete(s_pInstance);
    return true;
}

bool CLanguageParser::GetString(const char *szKey, QString *pstrOut, QString strDefault)
{
    CLanguageParser *pParser = GetInstance();
    if (!pParser)
        return false;
    return pParser->FindString(szKey, pstrOut, std::move(strDefault));
}

QString CLanguageParser::LanguageFolderFor(const QString &strAppDir)
{
    const QString strBeside = QDir(strAppDir).filePath(QStringLiteral("languages"));
    if (QFileInfo(strBeside).isDir())
        return QDir::toNativeSeparators(strBeside);
    const QString strInstalled = QDir::cleanPath(strAppDir + QStringLiteral("/" LUMIVUE_DATA_FROM_BIN "/languages"));
    if (QFileInfo(strInstalled).isDir())
        return QDir::toNativeSeparators(strInstalled);
    const QString strData = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("lumivue/languages"),
                                                   QStandardPaths::LocateDirectory);
    return QDir::toNativeSeparators(strData.isEmpty() ? strBeside : strData);
}

QString CLanguageParser::LanguageFolder()
{
    return LanguageFolderFor(QCoreApplication::applicationDirPath());
}

bool CLanguageParser::LoadStringFile(int nLanguageType)
{
    // The same code again needs no reading, unless a failed switch left an empty document in
    // place of the one loaded (before any load there is no document, and code 0 loads nothing).
    if (nLanguageType == m_nLanguageType && (!m_pDoc || m_pDoc->RootElement()))
        return true;

    const QString strPath = LanguageFolder() + QDir::separator()
        + (nLanguageType == 1 ? QStringLiteral("Language_zh_chs.xml") : QStringLiteral("Language_en.xml"));

    SafeDelete(m_pDoc);
    m_pDoc = SafeNew<TiXmlDocument>();
    if (!m_pDoc)
        return false;

    // The file is read here and handed to the XML reader as bytes made safe for it: regular files
    // only (a folder or a device under the name would block or never end), bounded in size and in
    // elements, and parsed byte by byte when they are not UTF-8 (TinyXML's UTF-8 mode can read past
    // the end of a file that stops inside a character).
    bool bLoaded = false;
    const QFileInfo info(strPath);
    QFile file(strPath);
    if (info.isFile() && info.size() <= kMaxFileSize && file.open(QIODevice::ReadOnly)) {
        const XmlBytes xml = PrepareXmlBytes(file.readAll(), kMaxElements);
        try {
            m_pDoc->Parse(xml.baText.constData(), nullptr, xml.bUtf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY);
            bLoaded = !m_pDoc->Error() && m_pDoc->RootElement() && !xml.bCut;
        } catch (...) {
            bLoaded = false;
        }
    }
    if (!bLoaded) {
        // A failed parse can leave a partial tree behind; lookups must see the empty document.
        SafeDelete(m_pDoc);
        m_pDoc = SafeNew<TiXmlDocument>();
        qDebug("CLanguageParser::LoadStringFile() LoadFile fail");
        return false;
    }
    m_nLanguageType = nLanguageType;
    return true;
}

bool CLanguageParser::FindString(const char *szKey, QString *pstrOut, QString strDefault)
{
    if (!pstrOut)
        return false;
    if (!szKey || !m_pDoc) {
        *pstrOut = strDefault;
        return false;
    }
    const TiXmlElement *pRoot = m_pDoc->RootElement();
    if (!pRoot) {
        *pstrOut = strDefault;
        qDebug("CLanguageParser::FindString() return false 2 doc.RootElement() Fail");
        return false;
    }
    for (const TiXmlElement *pElem = pRoot->FirstChildElement(); pElem; pElem = pElem->NextSiblingElement()) {
        if (std::strcmp(pElem->Value(), "String") != 0)
            continue;
        const char *szAttr = pElem->Attribute("Key");
        if (!szAttr || std::strcmp(szAttr, szKey) != 0)
            continue;
        const TiXmlNode *pFirst = pElem->FirstChild();
        const TiXmlText *pText = pFirst ? pFirst->ToText() : nullptr;
        *pstrOut = pText ? QString::fromUtf8(pText->Value()) : QString();
        return true;
    }
    *pstrOut = strDefault;
    qDebug("CLanguageParser::FindString() return false 3");
    return false;
}
