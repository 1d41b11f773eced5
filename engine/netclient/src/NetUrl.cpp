#include "NetUrl.h"

#include "engine/common/UrlMask.h"

#include <algorithm>
#include <cctype>

namespace netrova {

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// [begin, end) of the authority (after "://", up to the path or query; the fragment too when no
// user information comes first: a password may hold '#', and the user information is what stands
// before the last '@' ahead of the host); false when the URL has no "://".
bool Authority(const std::string &strUrl, size_t *pBegin, size_t *pEnd)
{
    const size_t nSep = strUrl.find("://");
    if (nSep == std::string::npos)
        return false;
    *pBegin = nSep + 3;
    size_t nEnd = strUrl.find_first_of("/?", *pBegin);
    if (nEnd == std::string::npos)
        nEnd = strUrl.size();
    const size_t nAt = strUrl.rfind('@', nEnd == 0 ? 0 : nEnd - 1);
    const size_t nHost = nAt != std::string::npos && nAt >= *pBegin && nAt < nEnd ? nAt + 1 : *pBegin;
    const size_t nHash = strUrl.find('#', nHost);
    *pEnd = nHash != std::string::npos && nHash < nEnd ? nHash : nEnd;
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
    return lumivue::MaskUrlCredentials(strUrl);
}

std::string RefusedOption(const std::string &strUrl, Scheme eScheme)
{
    if (eScheme == Scheme::Http || eScheme == Scheme::None)
        return {};
    const size_t nQuery = strUrl.find('?');
    if (nQuery == std::string::npos)
        return {};
    size_t nPos = nQuery + 1;
    while (nPos <= strUrl.size()) {
        size_t nAmp = strUrl.find('&', nPos);
        if (nAmp == std::string::npos)
            nAmp = strUrl.size();
        const std::string strParam = strUrl.substr(nPos, nAmp - nPos);
        const std::string strName = Lower(strParam.substr(0, strParam.find('=')));
        bool bRefused = strName == "listen" || strName == "listen_timeout";
        if (eScheme == Scheme::Rtsp)
            bRefused = bRefused || strName == "tcp" || strName == "udp" || strName == "http" || strName == "https" ||
                       strName == "multicast";
        else   // tcp, udp, rtp read their own options
            bRefused = bRefused || strName == "fec" || strName.find("file") != std::string::npos;
        if (bRefused)
            return strName;
        nPos = nAmp + 1;
    }
    return {};
}

std::string HostOf(const std::string &strUrl)
{
    size_t nBegin = 0, nEnd = 0;
    if (!Authority(strUrl, &nBegin, &nEnd))
        return {};
    const size_t nAt = strUrl.rfind('@', nEnd == 0 ? 0 : nEnd - 1);
    if (nAt != std::string::npos && nAt >= nBegin && nAt < nEnd)
        nBegin = nAt + 1;
    if (nBegin < nEnd && strUrl[nBegin] == '[') {
        const size_t nClose = strUrl.find(']', nBegin);
        return nClose != std::string::npos && nClose < nEnd ? strUrl.substr(nBegin + 1, nClose - nBegin - 1) : std::string();
    }
    const size_t nColon = strUrl.find(':', nBegin);
    return strUrl.substr(nBegin, (nColon != std::string::npos && nColon < nEnd ? nColon : nEnd) - nBegin);
}

std::string WithEncodedUserInfo(const std::string &strUrl)
{
    size_t nBegin = 0, nEnd = 0;
    if (!Authority(strUrl, &nBegin, &nEnd))
        return strUrl;
    const size_t nAt = strUrl.rfind('@', nEnd == 0 ? 0 : nEnd - 1);
    if (nAt == std::string::npos || nAt < nBegin || nAt >= nEnd)
        return strUrl;
    std::string strOut = strUrl.substr(0, nBegin);
    for (size_t i = nBegin; i < nAt; ++i) {
        const char c = strUrl[i];
        if (c == '@' || c == '#' || c == '/' || c == '?' || c == ' ') {
            static const char s_szHex[] = "0123456789ABCDEF";
            strOut += '%';
            strOut += s_szHex[(unsigned char)c >> 4];
            strOut += s_szHex[(unsigned char)c & 15];
        } else {
            strOut += c;
        }
    }
    return strOut + strUrl.substr(nAt);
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
