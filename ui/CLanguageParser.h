// The process-wide lookup of translated texts by IDS_ key, over the language file of the current
// language. GUI thread only: it is not locked.
#pragma once

#include "common/SafeNew.h"

#include <QString>

class TiXmlDocument;

class CLanguageParser
{
public:
    static CLanguageParser *GetInstance();
    static bool DestroyInstance();
    // GetInstance, then FindString; false and the output untouched when no instance can be had.
    static bool GetString(const char *szKey, QString *pstrOut, QString strDefault);

    // Loads "Language_zh_chs.xml" for 1 and "Language_en.xml" for any other code from
    // LanguageFolder(). The same code as the current one loads nothing.
    bool LoadStringFile(int nLanguageType);
    // The folder of the language files: "languages" beside the executable when it is there (the
    // build tree, a copied program folder); else the installed one, "share/lumivue/languages" of
    // the program's own prefix (reached from bin/ as the install's folders lead), then of the XDG
    // data folders; else the one beside the
    // executable, where a missing file is reported.
    static QString LanguageFolder();
    // The same choice from a given application folder (tests).
    static QString LanguageFolderFor(const QString &strAppDir);
    // The text of the key, or the default; true only when the key was found.
    bool FindString(const char *szKey, QString *pstrOut, QString strDefault);

    int CurrentLanguage() const { return m_nLanguageType; }

private:
    template <class T, class... Args> friend T *SafeNew(Args &&...) noexcept;
    template <class T> friend void SafeDelete(T *&) noexcept;
    CLanguageParser() = default;
    ~CLanguageParser();
    CLanguageParser(const CLanguageParser &) = delete;
    CLanguageParser &operator=(const CLanguageParser &) = delete;

    int m_nLanguageType = 0;             // code of the file last loaded successfully; 0 until then
    TiXmlDocument *m_pDoc = nullptr;     // none until the first load attempt

    static CLanguageParser *s_pInstance;
};
