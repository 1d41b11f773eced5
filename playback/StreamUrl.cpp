#include "playback/StreamUrl.h"

#include <QRegularExpression>

namespace {

constexpr int kModeHttp = 2;
const QString kMask = QStringLiteral("***");

// Where the authority starts: after "scheme:" and the slashes that follow it, or at 0 when the
// text does not start with a scheme followed by a slash (then no part of it is taken for one).
qsizetype AuthorityStart(const QString &strUrl)
{
    static const QRegularExpression s_reScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:/+"));
    const QRegularExpressionMatch m = s_reScheme.match(strUrl);
    return m.hasMatch() ? m.capturedEnd() : 0;
}

qsizetype AuthorityEnd(const QString &strUrl, qsizetype nStart)
{
    qsizetype n = nStart;
    while (n < strUrl.size() && strUrl[n] != u'/' && strUrl[n] != u'?' && strUrl[n] != u'#')
        ++n;
    return n;
}

bool IsSecretName(QString strName)
{
    strName = strName.trimmed().toLower();
    static const char *const s_aszWords[] = {"pass", "pwd", "token", "auth", "key", "secret", "sig", "cred", "session"};
    for (const char *szWord : s_aszWords)
        if (strName.contains(QLatin1String(szWord)))
            return true;
    return false;
}

// Masks the values of secret-named "name=value" parameters; parameters are separated by '&'
// or ';' (and '?' that starts the query).
QString MaskParameters(const QString &strPart)
{
    QString strOut;
    qsizetype nAt = 0;
    while (nAt <= strPart.size()) {
        qsizetype nEnd = nAt;
        while (nEnd < strPart.size() && strPart[nEnd] != u'&' && strPart[nEnd] != u';' && strPart[nEnd] != u'?'
               && strPart[nEnd] != u'#')
            ++nEnd;
        const QString strParam = strPart.mid(nAt, nEnd - nAt);
        const qsizetype nEq = strParam.indexOf(u'=');
        if (nEq > 0 && IsSecretName(strParam.left(nEq)))
            strOut += strParam.left(nEq + 1) + kMask;
        else
            strOut += strParam;
        if (nEnd < strPart.size())
            strOut += strPart[nEnd];
        nAt = nEnd + 1;
    }
    return strOut;
}

} // namespace

bool StreamUrlHasPort(const QString &strUrl)
{
    const qsizetype nStart = AuthorityStart(strUrl);
    if (nStart == 0)
        return false;
    QString strHost = strUrl.mid(nStart, AuthorityEnd(strUrl, nStart) - nStart);
    const qsizetype nAt = strHost.lastIndexOf(u'@');
    if (nAt >= 0)
        strHost = strHost.mid(nAt + 1);
    qsizetype nColon = -1;
    if (strHost.startsWith(u'[')) {
        const qsizetype nClose = strHost.indexOf(u']');
        if (nClose < 0 || nClose + 1 >= strHost.size() || strHost[nClose + 1] != u':')
            return false;
        nColon = nClose + 1;
    } else {
        nColon = strHost.lastIndexOf(u':');
    }
    if (nColon < 0 || nColon + 1 >= strHost.size())
        return false;
    for (qsizetype i = nColon + 1; i < strHost.size(); ++i)
        if (!strHost[i].isDigit())
            return false;
    return true;
}

int StreamConnectPort(const QString &strUrl, int nTransmitMode, int nPort)
{
    return nTransmitMode == kModeHttp && StreamUrlHasPort(strUrl) ? 0 : nPort;
}

QString MaskStreamUrl(const QString &strUrl)
{
    const qsizetype nStart = AuthorityStart(strUrl);
    qsizetype nEnd = AuthorityEnd(strUrl, nStart);
    QString strOut = strUrl.left(nStart);
    // The user information ends at the last '@' before the query: a password may hold a '/'
    // that a user typed unescaped, and masking a path's '@' too costs nothing in a log.
    qsizetype nQuery = nStart;
    while (nQuery < strUrl.size() && strUrl[nQuery] != u'?' && strUrl[nQuery] != u'#')
        ++nQuery;
    const qsizetype nAt = strUrl.lastIndexOf(u'@', nQuery - 1);
    if (nAt >= nStart && nQuery > nStart) {
        strOut += kMask;
        nEnd = AuthorityEnd(strUrl, nAt);
        strOut += strUrl.mid(nAt, nEnd - nAt);
    } else {
        strOut += strUrl.mid(nStart, nEnd - nStart);
    }
    QString strRest = strUrl.mid(nEnd);
    // A fragment never goes to the peer; one that is no list of parameters is hidden whole.
    QString strFragment;
    const qsizetype nHash = strRest.indexOf(u'#');
    if (nHash >= 0) {
        strFragment = strRest.mid(nHash + 1);
        strRest = strRest.left(nHash);
        strFragment = strFragment.contains(u'=') ? MaskParameters(strFragment) : (strFragment.isEmpty() ? QString() : kMask);
    }
    // Path parameters (";password=") and the query alike.
    strOut += MaskParameters(strRest);
    if (nHash >= 0)
        strOut += u'#' + strFragment;
    return strOut;
}
