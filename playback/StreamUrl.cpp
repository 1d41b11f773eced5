#include "playback/StreamUrl.h"

#include "engine/common/UrlMask.h"

#include <QRegularExpression>

namespace {

constexpr int kModeHttp = 2;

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
    // One rule for the stream client's log lines and the program's.
    return QString::fromStdString(lumivue::MaskUrlCredentials(strUrl.toStdString()));
}
