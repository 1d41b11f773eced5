#include "playback/StreamUrl.h"

#include "engine/common/UrlMask.h"

#include <QRegularExpression>

#include <algorithm>
#include <string>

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

} // namespace

bool StreamUrlHasPort(const QString &strUrl)
{
    const qsizetype nStart = AuthorityStart(strUrl);
    if (nStart == 0)
        return false;
    // In bytes, split as the stream client splits the URL it connects to (the scheme before
    // nStart is ASCII): the user information ends at the last '@' ahead of the host, so a
    // password holding '@', '#', '/' or '?' hides no port and names none.
    const std::string strBytes = strUrl.toStdString();
    const size_t nAt = lumivue::UrlUserInfoEnd(strBytes, size_t(nStart));
    const size_t nHost = nAt != std::string::npos ? nAt + 1 : size_t(nStart);
    const size_t nEnd = std::min(strBytes.find_first_of("/?#", nHost), strBytes.size());
    const std::string strHost = strBytes.substr(nHost, nEnd - nHost);
    size_t nColon = std::string::npos;
    if (!strHost.empty() && strHost.front() == '[') {
        const size_t nClose = strHost.find(']');
        if (nClose == std::string::npos || nClose + 1 >= strHost.size() || strHost[nClose + 1] != ':')
            return false;
        nColon = nClose + 1;
    } else {
        nColon = strHost.rfind(':');
    }
    if (nColon == std::string::npos || nColon + 1 >= strHost.size())
        return false;
    for (size_t i = nColon + 1; i < strHost.size(); ++i)
        if (strHost[i] < '0' || strHost[i] > '9')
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
