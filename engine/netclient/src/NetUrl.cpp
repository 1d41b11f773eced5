#include "NetUrl.h"

#include <algorithm>
#include <cctype>

namespace netrova {

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// [begin, end) of the authority (after "://", up to the path, query or fragment); npos when the
// URL has no "://".
bool Authority(const std::string &strUrl, size_t *pBegin, size_t *pEnd)
{
    const size_t nSep = strUrl.find("://");
    if (nSep == std::string::npos)
        return false;
    *pBegin = nSep + 3;
    const size_t nEnd = strUrl.find_first_of("/?#", *pBegin);
    *pEnd = nEnd == std::string::npos ? strUrl.size() : nEnd;
    return true;
}

} // namespace

Scheme SchemeOf(const std::string &strUrl)
{
    const size_t nSep = strUrl.find("://");
    if (nSep == std::string::npos || nSep == 0)
        return Scheme::None;
    const std::string strScheme = Lower(strUrl.substr(0, nSep));
    if (strScheme == "rtsp")
        return Scheme::Rtsp;
    if (strScheme == "http" || strScheme == "https")
        return Scheme::Http;
    if (strScheme == "udp")
        return Scheme::Udp;
    if (strScheme == "rtp")
        return Scheme::Rtp;
    if (strScheme == "tcp")
        return Scheme::Tcp;
    return Scheme::None;
}

const char *ProtocolWhitelist(Scheme eScheme)
{
    switch (eScheme) {
    case Scheme::Rtsp: return "rtsp,rtp,udp,tcp,http";
    case Scheme::Http: return "http,https,tcp,tls";
    case Scheme::Udp: return "udp";
    case Scheme::Rtp: return "rtp,udp";
    case Scheme::Tcp: return "tcp";
    case Scheme::None: break;
    }
    return "";
}

std::string MaskUrl(const std::string &strUrl)
{
    std::string s = strUrl;
    size_t nBegin = 0, nEnd = 0;
    if (Authority(s, &nBegin, &nEnd)) {
        const size_t nAt = s.rfind('@', nEnd == 0 ? 0 : nEnd - 1);
        if (nAt != std::string::npos && nAt >= nBegin && nAt < nEnd)
            s.replace(nBegin, nAt - nBegin, "***");
    }
    const size_t nQuery = s.find('?');
    if (nQuery == std::string::npos)
        return s;
    std::string strOut = s.substr(0, nQuery + 1);
    size_t nPos = nQuery + 1;
    while (nPos <= s.size()) {
        size_t nAmp = s.find('&', nPos);
        if (nAmp == std::string::npos)
            nAmp = s.size();
        std::string strParam = s.substr(nPos, nAmp - nPos);
        const size_t nEq = strParam.find('=');
        if (nEq != std::string::npos) {
            const std::string strKey = Lower(strParam.substr(0, nEq));
            if (strKey == "password" || strKey == "pwd" || strKey == "passwd" || strKey == "token")
                strParam = strParam.substr(0, nEq + 1) + "***";
        }
        strOut += strParam;
        if (nAmp < s.size())
            strOut += '&';
        nPos = nAmp + 1;
    }
    return strOut;
}

std::string WithPort(const std::string &strUrl, int nPort)
{
    size_t nBegin = 0, nEnd = 0;
    if (!Authority(strUrl, &nBegin, &nEnd) || nPort <= 0)
        return strUrl;
    size_t nHost = nBegin;
    const size_t nAt = strUrl.rfind('@', nEnd == 0 ? 0 : nEnd - 1);
    if (nAt != std::string::npos && nAt >= nBegin && nAt < nEnd)
        nHost = nAt + 1;
    size_t nHostEnd = nEnd;
    if (nHost < nEnd && strUrl[nHost] == '[') {
        const size_t nClose = strUrl.find(']', nHost);
        if (nClose != std::string::npos && nClose < nEnd)
            nHostEnd = nClose + 1;
    } else {
        const size_t nColon = strUrl.find(':', nHost);
        if (nColon != std::string::npos && nColon < nEnd)
            nHostEnd = nColon;
    }
    return strUrl.substr(0, nHostEnd) + ":" + std::to_string(nPort) + strUrl.substr(nEnd);
}

} // namespace netrova
