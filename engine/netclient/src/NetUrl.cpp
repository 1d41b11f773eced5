/*
 * Pure string work on URLs: nothing here opens a connection or keeps state, so the calls depend on
 * one another only through their arguments. SchemeOf yields the value by which ProtocolWhitelist
 * and RefusedOption choose their rules. HostOf, WithEncodedUserInfo and WithPort all cut the URL
 * through Authority, so they agree on where the host starts. Where the user information ends, and
 * how credentials are masked, is left to the shared lumivue helpers.
 */
#include "NetUrl.h"

#include "engine/common/UrlMask.h"

#include <algorithm>
#include <cctype>

namespace netrova {

namespace {

std::string Lower(std::string s)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 0x7F can be as plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// An authority (after "://", up to the path, query or fragment after the host) split as the log
// masks it (lumivue::UrlUserInfoEnd): the user information is what stands before the last '@'
// ahead of the host, so a password typed with '@', '#', '/' or '?' in it is the password.
struct AuthorityParts
{
    size_t nBegin = 0;
    size_t nAt = std::string::npos;   // the '@' that ends the user information, npos for none
    size_t nHost = 0;
    size_t nEnd = 0;
};

// False when the URL has no "://".
bool Authority(const std::string &strUrl, AuthorityParts *p)
{
    const size_t nSep = strUrl.find("://");
    if (nSep == std::string::npos)
        return false;
    p->nBegin = nSep + 3;
    p->nAt = lumivue::UrlUserInfoEnd(strUrl, p->nBegin);
    p->nHost = p->nAt != std::string::npos ? p->nAt + 1 : p->nBegin;
    p->nEnd = std::min(strUrl.find_first_of("/?#", p->nHost), strUrl.size());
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
    // nPos may equal the size after a trailing '?' or '&': substr then gives an empty parameter,
    // and the next step ends the loop.
    while (nPos <= strUrl.size()) {
        size_t nAmp = strUrl.find('&', nPos);
        if (nAmp == std::string::npos)
            nAmp = strUrl.size();
        const std::string strParam = strUrl.substr(nPos, nAmp - nPos);
        // A parameter without '=' is taken whole, so "Listen" and "listen=1" both give "listen".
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
    AuthorityParts a;
    if (!Authority(strUrl, &a))
        return {};
    // An IPv6 literal contains colons itself, so it is cut at its bracket: "[::1]:554" gives
    // "::1". An unclosed bracket gives an empty host.
    if (a.nHost < a.nEnd && strUrl[a.nHost] == '[') {
        const size_t nClose = strUrl.find(']', a.nHost);
        return nClose != std::string::npos && nClose < a.nEnd ? strUrl.substr(a.nHost + 1, nClose - a.nHost - 1) : std::string();
    }
    const size_t nColon = strUrl.find(':', a.nHost);
    return strUrl.substr(a.nHost, (nColon != std::string::npos && nColon < a.nEnd ? nColon : a.nEnd) - a.nHost);
}

std::string WithEncodedUserInfo(const std::string &strUrl)
{
    AuthorityParts a;
    if (!Authority(strUrl, &a) || a.nAt == std::string::npos)
        return strUrl;
    std::string strOut = strUrl.substr(0, a.nBegin);
    // ':' is left alone because it separates name and password. Each replaced byte becomes two hex
    // digits: '@' is 0x40, hence "%40".
    for (size_t i = a.nBegin; i < a.nAt; ++i) {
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
    return strOut + strUrl.substr(a.nAt);
}

std::string WithPort(const std::string &strUrl, int nPort)
{
    AuthorityParts a;
    if (!Authority(strUrl, &a) || nPort <= 0)
        return strUrl;
    // Without a port in the URL the host ends where the authority does, and the new port is
    // inserted there.
    size_t nHostEnd = a.nEnd;
    if (a.nHost < a.nEnd && strUrl[a.nHost] == '[') {
        const size_t nClose = strUrl.find(']', a.nHost);
        if (nClose != std::string::npos && nClose < a.nEnd)
            nHostEnd = nClose + 1;
    } else {
        const size_t nColon = strUrl.find(':', a.nHost);
        if (nColon != std::string::npos && nColon < a.nEnd)
            nHostEnd = nColon;
    }
    return strUrl.substr(0, nHostEnd) + ":" + std::to_string(nPort) + strUrl.substr(a.nEnd);
}

} // namespace netrova
