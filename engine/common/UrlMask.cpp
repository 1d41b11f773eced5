#include "engine/common/UrlMask.h"

#include <algorithm>
#include <cctype>

namespace lumivue {

namespace {

constexpr std::string_view kMask = "***";

std::string Lower(std::string_view sv)
{
    std::string s(sv);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A name as a server reads it: "%70assword" is "password".
std::string Unescaped(std::string_view sv)
{
    std::string s;
    for (size_t i = 0; i < sv.size(); ++i) {
        if (sv[i] == '%' && i + 2 < sv.size() && HexDigit(sv[i + 1]) >= 0 && HexDigit(sv[i + 2]) >= 0) {
            s += char(HexDigit(sv[i + 1]) * 16 + HexDigit(sv[i + 2]));
            i += 2;
        } else {
            s += sv[i];
        }
    }
    return s;
}

bool SecretName(std::string_view svName)
{
    const std::string s = Lower(Unescaped(svName));
    if (s == "pw" || s == "p" || s == "pin" || s == "sig" || s == "session" || s == "sid")
        return true;
    static constexpr std::string_view s_aParts[] = {"pass", "pwd", "key", "token", "auth", "secret", "signature",
                                                    "credential", "cred"};
    return std::any_of(std::begin(s_aParts), std::end(s_aParts),
                       [&](std::string_view svPart) { return s.find(svPart) != std::string::npos; });
}

// Where the authority begins: after "scheme://", and also after a mistyped "scheme:/",
// "scheme:" (a scheme we know) or leading slashes; 0 for a URL without any of them.
size_t AuthorityStart(std::string_view s)
{
    size_t n = 0;
    while (n < s.size() && (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '+' || s[n] == '-' || s[n] == '.'))
        ++n;
    size_t nStart = 0;
    if (n > 0 && n < s.size() && s[n] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
        const std::string strScheme = Lower(s.substr(0, n));
        static constexpr std::string_view s_aKnown[] = {"rtsp", "rtsps", "rtspt", "http", "https", "udp", "rtp", "tcp",
                                                        "rtmp", "rtmps", "srt", "ftp", "sftp", "ws", "wss", "mms", "tls"};
        const bool bKnown = std::find(std::begin(s_aKnown), std::end(s_aKnown), strScheme) != std::end(s_aKnown);
        const bool bSlash = n + 1 < s.size() && (s[n + 1] == '/' || s[n + 1] == '\\');
        // "user:pass@host" has the shape of "scheme:rest" too: only a known scheme or a slash
        // after the colon makes the part before it a scheme.
        if (bKnown || bSlash)
            nStart = n + 1;
    }
    while (nStart < s.size() && (s[nStart] == '/' || s[nStart] == '\\'))
        ++nStart;
    return nStart;
}

// A host, "[v6]" or a name, with an optional port, running to the end or to '/', '?', '#', ';'.
// The name may be left out before a port ("udp://@:1234" listens on every address).
bool HostFollows(std::string_view s, size_t n)
{
    size_t i = n;
    if (i < s.size() && s[i] == '[') {
        const size_t nClose = s.find(']', i);
        if (nClose == std::string_view::npos)
            return false;
        i = nClose + 1;
    } else {
        const size_t nBegin = i;
        while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '-' || s[i] == '_'))
            ++i;
        if (i == nBegin && !(i < s.size() && s[i] == ':'))
            return false;
    }
    if (i < s.size() && s[i] == ':') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i;
    }
    return i == s.size() || s[i] == '/' || s[i] == '?' || s[i] == '#' || s[i] == ';' || s[i] == '\\';
}

// "10.1.2.3:554", "[::1]:554", "cam.local:8554", "localhost:554": a host that cannot be a user
// name (an address, a dotted name) and a port, nothing else.
bool HostAndPort(std::string_view s)
{
    const size_t nColon = s.rfind(':');
    if (nColon == std::string_view::npos || nColon == 0 || nColon + 1 == s.size())
        return false;
    for (size_t i = nColon + 1; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    const std::string_view svHost = s.substr(0, nColon);
    if (svHost.front() == '[')
        return svHost.back() == ']';
    for (const char c : svHost)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    return svHost.find('.') != std::string_view::npos || Lower(svHost) == "localhost";
}

// Whether a host and port ending at a '/', '?', '#' or '\\' start the text or follow an '@' in it.
bool AuthorityInside(std::string_view svUser)
{
    for (size_t nFrom = 0;;) {
        const std::string_view svRest = svUser.substr(nFrom);
        const size_t nPathChar = svRest.find_first_of("/?#\\");
        if (nPathChar != std::string_view::npos && HostAndPort(svRest.substr(0, nPathChar)))
            return true;
        const size_t nAt = svUser.find('@', nFrom);
        if (nAt == std::string_view::npos)
            return false;
        nFrom = nAt + 1;
    }
}

// The user information: up to the last '@' that a host follows, so a password may hold '@',
// '/', '?' and '#' as typed. A '/', '?' or '#' before that '@' counts only with a ':' before the
// '@' too (user:password), and not after a host and port ("10.1.2.3:554/a@b",
// "u:p@10.1.2.3:554/a@b"): there the '@' is the path's or a parameter's.
size_t UserInfoEnd(std::string_view s, size_t nStart)
{
    for (size_t nAt = s.rfind('@'); nAt != std::string_view::npos && nAt >= nStart; nAt = nAt ? s.rfind('@', nAt - 1) : std::string_view::npos) {
        if (!HostFollows(s, nAt + 1))
            continue;
        const std::string_view svUser = s.substr(nStart, nAt - nStart);
        if (svUser.find_first_of("/?#\\") == std::string_view::npos)
            return nAt;
        if (svUser.find(':') != std::string_view::npos && !AuthorityInside(svUser))
            return nAt;
        if (nAt == 0)
            break;
    }
    return std::string_view::npos;
}

// In the path '_' and ',' part parameters; in a query they are part of a name ("api_key").
bool NameChar(char c, bool bInPath = true)
{
    if (c == '_' || c == ',')
        return !bInPath;
    return c != '=' && c != ':' && c != '&' && c != ';' && c != '?' && c != '#' && c != '/';
}

// In the path, a parameter's value ends at the next '/', ';', '&', '?', '#', or a '_' that the
// next "name=" follows (recorders' "/user=admin_password=X_channel=1.sdp").
size_t PathValueEnd(std::string_view s, size_t nFrom, size_t nLimit)
{
    for (size_t i = nFrom; i < nLimit; ++i) {
        const char c = s[i];
        if (c == '/' || c == ';' || c == '&' || c == '?' || c == '#')
            return i;
        if (c == '_') {
            size_t j = i + 1;
            while (j < nLimit && NameChar(s[j]))
                ++j;
            if (j > i + 1 && j < nLimit && s[j] == '=')
                return i;
        }
    }
    return nLimit;
}

} // namespace

std::vector<UrlSecretPart> FindUrlSecrets(std::string_view s)
{
    std::vector<UrlSecretPart> vecParts;
    const size_t nStart = AuthorityStart(s);
    size_t nAfterUser = nStart;
    if (const size_t nAt = UserInfoEnd(s, nStart); nAt != std::string_view::npos) {
        if (nAt > nStart)
            vecParts.push_back({nStart, nAt - nStart});
        nAfterUser = nAt + 1;
    }
    // Where the authority (host and port) ends, the path begins.
    size_t nPath = nAfterUser;
    while (nPath < s.size() && s[nPath] != '/' && s[nPath] != '\\' && s[nPath] != '?' && s[nPath] != '#' && s[nPath] != ';')
        ++nPath;
    const size_t nQuery = std::min(s.find('?', nPath), s.size());
    size_t nHash = std::min(s.find('#', nPath), s.size());
    // A fragment that is no list of parameters says nothing a log needs: a secret whole.
    const bool bFragmentText = nHash + 1 < s.size() && s.find_first_of("=:", nHash) == std::string_view::npos;
    if (bFragmentText)
        vecParts.push_back({nHash + 1, s.size() - nHash - 1});
    const size_t nEnd = bFragmentText ? nHash : s.size();

    // Parameters: "name=value" (in a query or fragment also "name:value") after '?', '&', ';',
    // '#', and in the path also after '/' and '_'.
    for (size_t i = nPath; i < nEnd; ++i) {
        const char cBefore = i > 0 ? s[i - 1] : '\0';
        const bool bInPath = i <= nQuery && i <= nHash;
        const bool bStart = cBefore == '?' || cBefore == '&' || cBefore == ';' || cBefore == '#' ||
                            (bInPath && (cBefore == '/' || cBefore == '_' || cBefore == ','));
        if (!bStart)
            continue;
        size_t j = i;
        while (j < nEnd && NameChar(s[j], bInPath))
            ++j;
        if (j == i || j >= nEnd || !(s[j] == '=' || (!bInPath && s[j] == ':')))
            continue;
        if (!SecretName(s.substr(i, j - i)))
            continue;
        const size_t nValue = j + 1;
        const size_t nValueEnd = bInPath ? PathValueEnd(s, nValue, std::min(nEnd, nQuery))
                                         : std::min(s.find_first_of("&;#", nValue), nEnd);
        if (nValueEnd > nValue)
            vecParts.push_back({nValue, nValueEnd - nValue});
        i = std::max(i, nValueEnd > 0 ? nValueEnd - 1 : 0);
    }
    std::sort(vecParts.begin(), vecParts.end(), [](const UrlSecretPart &a, const UrlSecretPart &b) { return a.nBegin < b.nBegin; });
    return vecParts;
}

size_t UrlUserInfoEnd(std::string_view svUrl, size_t nStart)
{
    return UserInfoEnd(svUrl, nStart);
}

bool UrlHoldsSecret(std::string_view svUrl)
{
    return !FindUrlSecrets(svUrl).empty();
}

std::string MaskUrlCredentials(std::string_view svUrl)
{
    std::string s;
    size_t nFrom = 0;
    for (const UrlSecretPart &part : FindUrlSecrets(svUrl)) {
        if (part.nBegin < nFrom)
            continue;
        s.append(svUrl.substr(nFrom, part.nBegin - nFrom));
        s.append(kMask);
        nFrom = part.nBegin + part.nLen;
    }
    s.append(svUrl.substr(std::min(nFrom, svUrl.size())));
    return s;
}

} // namespace lumivue
