#include "ui/CLanguageParser.h"

#include "ui/SafeNew.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cstring>
#include <tinyxml.h>

CLanguageParser *CLanguageParser::s_pInstance = nullptr;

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

bool CLanguageParser::LoadStringFile(int nLanguageType)
{
    if (nLanguageType == m_nLanguageType)
        return true;

    const QString strPath = QDir::toNativeSeparators(QCoreApplication::applicationDirPath())
        + QDir::separator() + QStringLiteral("languages") + QDir::separator()
        + (nLanguageType == 1 ? QStringLiteral("Language_zh_chs.xml") : QStringLiteral("Language_en.xml"));

    SafeDelete(m_pDoc);
    m_pDoc = SafeNew<TiXmlDocument>();
    if (!m_pDoc)
        return false;

    // The XML reader sizes its buffer from the file's length: hand it regular files only, so a
    // folder or a device under the file's name fails like a missing file.
    const QByteArray baPath = QFile::encodeName(strPath);
    bool bLoaded = false;
    if (QFileInfo(strPath).isFile()) {
        try {
            bLoaded = m_pDoc->LoadFile(baPath.constData());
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
