// The one call form for every user-visible text: the key's text in the current language, or the
// English default written beside the key.
#pragma once

#include "ui/CLanguageParser.h"

inline QString LangText(const char *szKey, const QString &strDefault)
{
    QString strText = strDefault;
    CLanguageParser::GetString(szKey, &strText, strDefault);
    return strText;
}
